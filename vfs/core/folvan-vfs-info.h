#pragma once
// FolvanVfsInfo: an immutable, atomically counted snapshot of one file (type, mode, flags,
// owner, size, times, device, MIME type, display name, custom icon). Built on any thread;
// the few operations that change a record (rename, set custom icon) run on the main thread.

#include <glib-object.h>
#include "base/folvan-owned.h"
#include "vfs/core/folvan-vfs-enum-types.h"
#include "vfs/mime/folvan-vfs-mime-info.h"
#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

typedef enum {
  FOLVAN_VFS_METADATA_LINK_TARGET = 0,
  FOLVAN_VFS_METADATA_TRASH_FORMER_PATH = 64,
  FOLVAN_VFS_METADATA_TRASH_DELETION_DATE = 65,
} FolvanVfsMetadataKind;

typedef struct _FolvanVfsInfo FolvanVfsInfo;

struct _FolvanVfsInfo {
  /* type, mode and flags share one word so that infos of large folders stay small */
  guint type : 8;   /* FolvanVfsFileType */
  guint mode : 12;  /* FolvanVfsFileMode */
  guint flags : 12; /* FolvanVfsFileFlags, plus FOLVAN_VFS_FILE_FLAGS_QUICK */
  guint32 uid;
  guint32 gid;
  gint64 size;
  /* seconds since the epoch; 64 bits so that dates after 2038 are right */
  gint64 atime;
  gint64 mtime;
  gint64 ctime;
  guint64 device;
  FolvanVfsMimeInfo *mime_info; /* owned reference; always set */
  FolvanVfsPath *path;          /* owned reference */
  gchar *custom_icon;           /* owned, or NULL */
  gchar *display_name;          /* owned unless it is the path node's own name */
  gint ref_count;               /* atomic */
};

#define FOLVAN_VFS_TYPE_INFO (folvan_vfs_info_get_type())
GType folvan_vfs_info_get_type(void) G_GNUC_CONST;

/* New full info, or NULL with a file error. */
FolvanVfsInfo *folvan_vfs_info_new_for_path(FolvanVfsPath *path, GError **error);
/* New quick info (placeholders may stand for owner, size, times and access flags). */
FolvanVfsInfo *folvan_vfs_info_new_for_path_quick(FolvanVfsPath *path, GError **error);
/* New full info for the local file path, examined as name relative to the open folder dirfd
 * (AT_FDCWD with an absolute name); filename is its absolute name (for MIME typing). Never
 * changes the working folder; NULL with a file error. */
FolvanVfsInfo *folvan_vfs_info_new_at(FolvanVfsPath *path, int dirfd, const gchar *name,
                                      const gchar *filename, GError **error);

/* How many times the calling thread examined a file for a record or a free-space figure:
 * lets a caller show that a path of its own never waits for the file system. */
guint64 folvan_vfs_info_get_n_examined(void);

/* Returns info with one more reference. */
FolvanVfsInfo *folvan_vfs_info_ref(FolvanVfsInfo *info);
void folvan_vfs_info_unref(FolvanVfsInfo *info);
/* New record (count 1) with the same contents. */
FolvanVfsInfo *folvan_vfs_info_copy(const FolvanVfsInfo *info);
/* Releases every info of list and the list. */
void folvan_vfs_info_list_free(GList *info_list);

/* TRUE when a and b describe the same state of the same file. */
gboolean folvan_vfs_info_matches(const FolvanVfsInfo *a, const FolvanVfsInfo *b);
/* Bytes available to unprivileged users on info's file system; FALSE when unknown. */
gboolean folvan_vfs_info_get_free_space(const FolvanVfsInfo *info, guint64 *free_space_return);
/* Newly allocated metadata text of kind, or NULL with an error. */
gchar *folvan_vfs_info_get_metadata(const FolvanVfsInfo *info, FolvanVfsMetadataKind kind,
                                    GError **error);
/* Newly allocated target of a symbolic link, or NULL with an error. */
gchar *folvan_vfs_info_read_link(const FolvanVfsInfo *info, GError **error);
/* Writes "Icon" into the launcher info names and updates info; main thread. */
gboolean folvan_vfs_info_set_custom_icon(FolvanVfsInfo *info, const gchar *custom_icon,
                                         GError **error);
/* Renames the file (a launcher gets a new "Name") and updates info; main thread. */
gboolean folvan_vfs_info_rename(FolvanVfsInfo *info, const gchar *name, GError **error);

G_END_DECLS

namespace folvan {
/* One reference on an info. */
using InfoPtr = Owned<FolvanVfsInfo, folvan_vfs_info_unref>;
inline void free_info_list(GList *l) { folvan_vfs_info_list_free(l); }
/* Owner of a list of infos. */
using InfoListPtr = Owned<GList, free_info_list>;
} // namespace folvan
