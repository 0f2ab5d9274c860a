#pragma once
// What the layer's units share of folvan-vfs-mime-provider; not part of its interface.

#include "vfs/mime/folvan-vfs-mime-provider.h"

G_BEGIN_DECLS

/* Appends to aliases (borrowed texts) every alias whose canonical name is mime_type. */
void _folvan_vfs_mime_provider_collect_aliases(FolvanVfsMimeProvider *provider,
                                               const gchar *mime_type, GPtrArray *aliases);

G_END_DECLS
