#pragma once
// What the layer's units share of folvan-vfs-mime-legacy; not part of its interface.

#include "vfs/mime/folvan-vfs-mime-legacy.h"

G_BEGIN_DECLS

/* The readers one by one, over text already in memory (for checks and fuzzing): a new
 * provider with nothing but what the given texts define (NULL texts are empty files). */
FolvanVfsMimeProvider *_folvan_vfs_mime_legacy_new_from_data(
    const gchar *globs, gsize globs_length, const gchar *aliases, gsize aliases_length,
    const gchar *subclasses, gsize subclasses_length, const gchar *magic, gsize magic_length);

G_END_DECLS
