#pragma once
// FolvanVfsJob: the base of every asynchronous VFS operation. A job runs its execute
// operation once on a worker of the job pool (at most 8 at a time) and talks to the GUI only
// through signals, all emitted on the main thread: questions, errors and results
// synchronously while the worker waits; "percent" and "info-message" queued, coalesced and
// delivered at most every 200 ms; "finished" exactly once, after everything else.

#include <glib-object.h>
#include "vfs/core/folvan-vfs-enum-types.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

typedef struct _FolvanVfsJob FolvanVfsJob;
typedef struct _FolvanVfsJobClass FolvanVfsJobClass;
typedef struct _FolvanVfsJobPrivate FolvanVfsJobPrivate;

#define FOLVAN_VFS_TYPE_JOB (folvan_vfs_job_get_type())
#define FOLVAN_VFS_JOB(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_JOB, FolvanVfsJob))
#define FOLVAN_VFS_JOB_CLASS(klass)                                                                \
  (G_TYPE_CHECK_CLASS_CAST((klass), FOLVAN_VFS_TYPE_JOB, FolvanVfsJobClass))
#define FOLVAN_VFS_IS_JOB(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_JOB))
#define FOLVAN_VFS_JOB_GET_CLASS(obj)                                                              \
  (G_TYPE_INSTANCE_GET_CLASS((obj), FOLVAN_VFS_TYPE_JOB, FolvanVfsJobClass))

struct _FolvanVfsJobClass {
  GObjectClass __parent__;

  /* the work; runs on a worker thread */
  void (*execute)(FolvanVfsJob *job);

  /* default handlers */
  FolvanVfsJobResponse (*ask)(FolvanVfsJob *job, const gchar *message,
                              FolvanVfsJobResponse choices);
  FolvanVfsJobResponse (*ask_replace)(FolvanVfsJob *job, FolvanVfsInfo *source_info,
                                      FolvanVfsInfo *target_info);
};

struct _FolvanVfsJob {
  GObject __parent__;

  /* atomic: written by any thread through folvan_vfs_job_cancel, polled by the worker */
  gint cancelled;

  FolvanVfsJobPrivate *priv;
};

GType folvan_vfs_job_get_type(void) G_GNUC_CONST;

/* Starts job on the pool; returns job (borrowed), or NULL when it cannot start. */
FolvanVfsJob *folvan_vfs_job_launch(FolvanVfsJob *job);
/* Asks the job to stop; it still emits "finished". Any thread. */
void folvan_vfs_job_cancel(FolvanVfsJob *job);
/* TRUE once the job was cancelled. Any thread. */
gboolean folvan_vfs_job_cancelled(const FolvanVfsJob *job);

/* Worker side: emits "error" (the main loop runs the handlers; error stays the caller's). */
void folvan_vfs_job_error(FolvanVfsJob *job, GError *error);

/* TRUE when a handler took over info_list (of FolvanVfsInfo); otherwise the caller frees it. */
gboolean folvan_vfs_job_infos_ready(FolvanVfsJob *job, GList *info_list);

G_END_DECLS
