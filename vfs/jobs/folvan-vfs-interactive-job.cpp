// FolvanVfsInteractiveJob: an abstract marker type between the job base and the jobs that
// ask questions; all of its behaviour is the base's.

#include "vfs/jobs/folvan-vfs-interactive-job.h"

G_DEFINE_ABSTRACT_TYPE(FolvanVfsInteractiveJob, folvan_vfs_interactive_job, FOLVAN_VFS_TYPE_JOB)

static void folvan_vfs_interactive_job_init(FolvanVfsInteractiveJob *) {}

static void folvan_vfs_interactive_job_class_init(FolvanVfsInteractiveJobClass *) {}
