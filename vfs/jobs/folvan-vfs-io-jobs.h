#pragma once
// The public constructors of the simple file operations. Each runs on the job pool and
// returns the launched job (the caller owns one reference), or NULL with error when it
// cannot start. Main thread.

#include "vfs/jobs/folvan-vfs-deep-count-job.h"
#include "vfs/jobs/folvan-vfs-job.h"
#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

/* Lists the folder's entries with full infos ("infos-ready"). */
FolvanVfsJob *folvan_vfs_listdir(FolvanVfsPath *path, GError **error);
/* Creates empty files (overwrite questions for existing ones); local paths only. */
FolvanVfsJob *folvan_vfs_create_files(FolvanVfsPathList *path_list, GError **error);
FolvanVfsJob *folvan_vfs_create_file(FolvanVfsPath *path, GError **error);
/* Makes folders; local paths only. */
FolvanVfsJob *folvan_vfs_make_directories(FolvanVfsPathList *path_list, GError **error);
FolvanVfsJob *folvan_vfs_make_directory(FolvanVfsPath *path, GError **error);
/* Deletes files and folders with everything in them. */
FolvanVfsJob *folvan_vfs_unlink_files(FolvanVfsPathList *path_list, GError **error);
FolvanVfsJob *folvan_vfs_unlink_file(FolvanVfsPath *path, GError **error);
/* Makes a symbolic link at each target to the matching source (lists of equal length). */
FolvanVfsJob *folvan_vfs_link_files(FolvanVfsPathList *source_path_list,
                                    FolvanVfsPathList *target_path_list, GError **error);
FolvanVfsJob *folvan_vfs_link_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                   GError **error);
/* new mode = (mode | (old & ~mask)) & 07777, folders and other files separately. */
FolvanVfsJob *folvan_vfs_change_mode(FolvanVfsPath *path, FolvanVfsFileMode dir_mask,
                                     FolvanVfsFileMode dir_mode, FolvanVfsFileMode file_mask,
                                     FolvanVfsFileMode file_mode, gboolean recursive,
                                     GError **error);
FolvanVfsJob *folvan_vfs_change_group(FolvanVfsPath *path, gint gid, gboolean recursive,
                                      GError **error);
FolvanVfsJob *folvan_vfs_change_owner(FolvanVfsPath *path, gint uid, gboolean recursive,
                                      GError **error);
/* Counts the tree below path ("status-ready"). */
FolvanVfsJob *folvan_vfs_deep_count(FolvanVfsPath *path, FolvanVfsDeepCountFlags flags,
                                    GError **error);

G_END_DECLS
