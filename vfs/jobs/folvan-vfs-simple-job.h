#pragma once
// FolvanVfsSimpleJob: runs one plain function with a vector of parameter values on the job
// pool; a failure it returns is emitted as "error".

#include "vfs/jobs/folvan-vfs-interactive-job.h"

G_BEGIN_DECLS

typedef struct _FolvanVfsSimpleJob FolvanVfsSimpleJob;
typedef struct _FolvanVfsSimpleJobClass FolvanVfsSimpleJobClass;

#define FOLVAN_VFS_TYPE_SIMPLE_JOB (folvan_vfs_simple_job_get_type())
#define FOLVAN_VFS_SIMPLE_JOB(obj)                                                                 \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_SIMPLE_JOB, FolvanVfsSimpleJob))
#define FOLVAN_VFS_IS_SIMPLE_JOB(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_SIMPLE_JOB))

/* The work of a simple job, on the worker thread; FALSE with error on failure. */
typedef gboolean (*FolvanVfsSimpleJobFunc)(FolvanVfsJob *job, GValue *param_values,
                                           guint n_param_values, GError **error);

GType folvan_vfs_simple_job_get_type(void) G_GNUC_CONST;

/* Launched job (the caller owns one reference): func with n_param_values parameters, each
 * given as its GType followed by its value, as for g_object_new's varargs. */
FolvanVfsJob *folvan_vfs_simple_job_launch(FolvanVfsSimpleJobFunc func, guint n_param_values,
                                           ...);

G_END_DECLS
