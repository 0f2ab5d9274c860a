// FolvanVfsSimpleJob: a job whose work is one plain function over a vector of GValues, so
// that every simple operation needs no class of its own. The values are owned by the job and
// released with it, on the main thread.

#include "vfs/jobs/folvan-vfs-simple-job.h"

#include <gobject/gvaluecollector.h>

struct _FolvanVfsSimpleJobClass {
  FolvanVfsInteractiveJobClass __parent__;
};

struct _FolvanVfsSimpleJob {
  FolvanVfsInteractiveJob __parent__;
  FolvanVfsSimpleJobFunc func;
  GValue *param_values; /* owned */
  guint n_param_values;
};

G_DEFINE_TYPE(FolvanVfsSimpleJob, folvan_vfs_simple_job, FOLVAN_VFS_TYPE_INTERACTIVE_JOB)

static void folvan_vfs_simple_job_execute(FolvanVfsJob *job)
{
  FolvanVfsSimpleJob *simple = FOLVAN_VFS_SIMPLE_JOB(job);
  folvan::ErrorPtr error;
  if (!simple->func(job, simple->param_values, simple->n_param_values, error.out())) {
    if (error)
      folvan_vfs_job_error(job, error.get());
  }
}

static void folvan_vfs_simple_job_finalize(GObject *object)
{
  FolvanVfsSimpleJob *simple = FOLVAN_VFS_SIMPLE_JOB(object);
  for (guint n = 0; n < simple->n_param_values; ++n)
    g_value_unset(simple->param_values + n);
  g_free(simple->param_values);
  G_OBJECT_CLASS(folvan_vfs_simple_job_parent_class)->finalize(object);
}

static void folvan_vfs_simple_job_init(FolvanVfsSimpleJob *) {}

static void folvan_vfs_simple_job_class_init(FolvanVfsSimpleJobClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_simple_job_finalize;
  FOLVAN_VFS_JOB_CLASS(klass)->execute = folvan_vfs_simple_job_execute;
}

FolvanVfsJob *folvan_vfs_simple_job_launch(FolvanVfsSimpleJobFunc func, guint n_param_values,
                                           ...)
{
  g_return_val_if_fail(func != NULL, NULL);

  auto *simple =
      static_cast<FolvanVfsSimpleJob *>(g_object_new(FOLVAN_VFS_TYPE_SIMPLE_JOB, nullptr));
  simple->func = func;
  simple->n_param_values = n_param_values;
  simple->param_values = g_new0(GValue, n_param_values);

  va_list var_args;
  va_start(var_args, n_param_values);
  for (guint n = 0; n < n_param_values; ++n) {
    GType type = va_arg(var_args, GType);
    gchar *error = nullptr;
    G_VALUE_COLLECT_INIT(simple->param_values + n, type, var_args, 0, &error);
    /* a value that cannot be collected is a programming error */
    if (G_UNLIKELY(error != nullptr))
      g_error("%s: %s", G_STRLOC, error);
  }
  va_end(var_args);

  if (folvan_vfs_job_launch(FOLVAN_VFS_JOB(simple)) == nullptr) {
    g_object_unref(simple);
    return nullptr;
  }
  return FOLVAN_VFS_JOB(simple);
}
