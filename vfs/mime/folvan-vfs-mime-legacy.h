#pragma once
// FolvanVfsMimeLegacy: a folder's older MIME text files ("globs", "aliases", "subclasses",
// "magic") read into memory once.

#include "vfs/mime/folvan-vfs-mime-provider.h"

G_BEGIN_DECLS

#define FOLVAN_VFS_TYPE_MIME_LEGACY (folvan_vfs_mime_legacy_get_type())
#define FOLVAN_VFS_MIME_LEGACY(obj)                                                                \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_MIME_LEGACY, FolvanVfsMimeLegacy))
#define FOLVAN_VFS_IS_MIME_LEGACY(obj)                                                             \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_MIME_LEGACY))

typedef struct _FolvanVfsMimeLegacy FolvanVfsMimeLegacy;
typedef struct _FolvanVfsMimeLegacyClass FolvanVfsMimeLegacyClass;

GType folvan_vfs_mime_legacy_get_type(void) G_GNUC_CONST;

/* New provider for the text files of directory, or NULL when it has no readable "globs". */
FolvanVfsMimeProvider *folvan_vfs_mime_legacy_new(const gchar *directory);

G_END_DECLS
