#pragma once
// What the layer's units share of folvan-vfs-mime-provider; not part of its interface.

#include "vfs/mime/folvan-vfs-mime-provider.h"

G_BEGIN_DECLS

/* Stores up to max_types borrowed types whose suffix rules for the text tie (same top weight;
 * the first is lookup_suffix's answer); returns how many, 1 or 0 for a provider that cannot
 * tell ties. */
guint _folvan_vfs_mime_provider_lookup_suffix_ties(FolvanVfsMimeProvider *provider,
                                                   const gchar *suffix, gboolean ignore_case,
                                                   const gchar **types, guint max_types);
/* Appends to aliases (borrowed texts) every alias whose canonical name is mime_type. */
void _folvan_vfs_mime_provider_collect_aliases(FolvanVfsMimeProvider *provider,
                                               const gchar *mime_type, GPtrArray *aliases);

G_END_DECLS
