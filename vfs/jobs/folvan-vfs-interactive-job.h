#pragma once
// FolvanVfsInteractiveJob: the base of jobs that ask questions. The question helpers live on
// FolvanVfsJob; this type lets the GUI tell jobs that may ask from those that never do.

#include "vfs/jobs/folvan-vfs-job.h"

G_BEGIN_DECLS

typedef struct _FolvanVfsInteractiveJob FolvanVfsInteractiveJob;
typedef struct _FolvanVfsInteractiveJobClass FolvanVfsInteractiveJobClass;

#define FOLVAN_VFS_TYPE_INTERACTIVE_JOB (folvan_vfs_interactive_job_get_type())
#define FOLVAN_VFS_INTERACTIVE_JOB(obj)                                                            \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_INTERACTIVE_JOB, FolvanVfsInteractiveJob))
#define FOLVAN_VFS_IS_INTERACTIVE_JOB(obj)                                                         \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_INTERACTIVE_JOB))

struct _FolvanVfsInteractiveJobClass {
  FolvanVfsJobClass __parent__;
};

struct _FolvanVfsInteractiveJob {
  FolvanVfsJob __parent__;
};

GType folvan_vfs_interactive_job_get_type(void) G_GNUC_CONST;

G_END_DECLS
