#pragma once
// What the layer's units share of folvan-vfs-mime-cache; not part of its interface.

#include "vfs/mime/folvan-vfs-mime-cache.h"

G_BEGIN_DECLS

/* New provider over a copy of an in-memory cache image (for checks and fuzzing), or NULL. */
FolvanVfsMimeProvider *_folvan_vfs_mime_cache_new_from_data(gconstpointer data, gsize length);

G_END_DECLS
