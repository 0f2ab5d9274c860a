#pragma once
// The local file-system primitives shared by listing, counting, the simple operations, the
// transfers and the trash: reading a folder (or its raw index), recursive collection,
// removal, folder creation and symbolic links. Any thread; errors in the file-error domain.

#include <glib.h>
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/io/folvan-vfs-monitor.h"
#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

typedef struct _FolvanVfsJob FolvanVfsJob;

/* Name of the file whose lines list a folder's entries in place of reading the folder. */
#define FOLVAN_VFS_RAW_INDEX_NAME "this-directory-raw-index"

typedef enum {
  FOLVAN_VFS_IO_SCANDIR_RECURSIVE = 1 << 0,
  FOLVAN_VFS_IO_SCANDIR_FOLLOW_LINKS = 1 << 1,
} FolvanVfsIOScandirFlags;

typedef enum {
  FOLVAN_VFS_IO_REMOVE_NONE = 0,
  FOLVAN_VFS_IO_REMOVE_IGNORE_ENOENT = 1 << 1,
} FolvanVfsIORemoveFlags;

typedef enum {
  FOLVAN_VFS_IO_MKDIR_NONE = 0,
  FOLVAN_VFS_IO_MKDIR_IGNORE_EEXIST = 1 << 0,
} FolvanVfsIOMkdirFlags;

/* New list of quick infos of folder's entries (entries that vanish meanwhile are left out). */
GList *folvan_vfs_io_list_infos_quick(FolvanVfsPath *folder_path, GError **error);

G_END_DECLS
