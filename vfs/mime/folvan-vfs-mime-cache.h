#pragma once
// FolvanVfsMimeCache: a folder's "mime.cache" (format 1.0), mapped read-only and answered in
// place. Every offset read from the file is checked against the mapping; a corrupt file is
// refused as a whole when it is opened.

#include "vfs/mime/folvan-vfs-mime-provider.h"

G_BEGIN_DECLS

#define FOLVAN_VFS_TYPE_MIME_CACHE (folvan_vfs_mime_cache_get_type())
#define FOLVAN_VFS_MIME_CACHE(obj)                                                                 \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_MIME_CACHE, FolvanVfsMimeCache))
#define FOLVAN_VFS_IS_MIME_CACHE(obj)                                                              \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_MIME_CACHE))

typedef struct _FolvanVfsMimeCache FolvanVfsMimeCache;
typedef struct _FolvanVfsMimeCacheClass FolvanVfsMimeCacheClass;

GType folvan_vfs_mime_cache_get_type(void) G_GNUC_CONST;

/* New provider for directory/mime.cache, or NULL when it is missing, not version 1.0 or
 * corrupt. */
FolvanVfsMimeProvider *folvan_vfs_mime_cache_new(const gchar *directory);

G_END_DECLS
