#pragma once
// FolvanVfsTransferJob: copies or moves files and folders, recursively, with byte progress,
// replace questions for existing targets and skip questions for errors. A move renames where
// it can and otherwise copies, removing each source only once it was copied completely. The
// trash is reached through trash paths (moving a file onto a child of the trash root trashes
// it, moving a trashed item out restores it). Signals arrive on the main thread.

#include "vfs/jobs/folvan-vfs-interactive-job.h"
#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

typedef struct _FolvanVfsTransferJob FolvanVfsTransferJob;
typedef struct _FolvanVfsTransferJobClass FolvanVfsTransferJobClass;

#define FOLVAN_VFS_TYPE_TRANSFER_JOB (folvan_vfs_transfer_job_get_type())
#define FOLVAN_VFS_TRANSFER_JOB(obj)                                                               \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_TRANSFER_JOB, FolvanVfsTransferJob))
#define FOLVAN_VFS_IS_TRANSFER_JOB(obj)                                                            \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_TRANSFER_JOB))

GType folvan_vfs_transfer_job_get_type(void) G_GNUC_CONST;

/* Launched copy of each source to its target (lists of equal length): the caller owns one
 * reference, NULL with error when it cannot start. A copy onto itself is a duplicate
 * ("copy of …"); an existing folder at the target is merged into. Main thread. */
FolvanVfsJob *folvan_vfs_copy_files(FolvanVfsPathList *source_path_list,
                                    FolvanVfsPathList *target_path_list, GError **error);
FolvanVfsJob *folvan_vfs_copy_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                   GError **error);
/* Launched move of each source to its target; as the copy otherwise. */
FolvanVfsJob *folvan_vfs_move_files(FolvanVfsPathList *source_path_list,
                                    FolvanVfsPathList *target_path_list, GError **error);
FolvanVfsJob *folvan_vfs_move_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                   GError **error);

G_END_DECLS
