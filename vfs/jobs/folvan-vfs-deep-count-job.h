#pragma once
// FolvanVfsDeepCountJob: counts the files, folders, unreadable folders and total size below
// a path; reports "status-ready" (size, files, folders, unreadable folders) at most every
// 250 ms and once at the end.

#include "vfs/jobs/folvan-vfs-job.h"

G_BEGIN_DECLS

typedef struct _FolvanVfsDeepCountJob FolvanVfsDeepCountJob;
typedef struct _FolvanVfsDeepCountJobClass FolvanVfsDeepCountJobClass;

#define FOLVAN_VFS_TYPE_DEEP_COUNT_JOB (folvan_vfs_deep_count_job_get_type())
#define FOLVAN_VFS_DEEP_COUNT_JOB(obj)                                                             \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_DEEP_COUNT_JOB, FolvanVfsDeepCountJob))
#define FOLVAN_VFS_IS_DEEP_COUNT_JOB(obj)                                                          \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_DEEP_COUNT_JOB))

GType folvan_vfs_deep_count_job_get_type(void) G_GNUC_CONST;

/* New, not yet launched job. */
FolvanVfsJob *folvan_vfs_deep_count_job_new(FolvanVfsPath *path, FolvanVfsDeepCountFlags flags);

G_END_DECLS
