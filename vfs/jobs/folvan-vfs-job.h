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

/* Worker side: synchronous emission; waits until the main loop has run the handlers.
 * Arguments as for g_signal_emit, a return location last for signals that return. */
void _folvan_vfs_job_emit(FolvanVfsJob *job, guint signal_id, GQuark signal_detail, ...);
/* Worker side: queued notification; replaces a queued one of the same signal and detail. */
void _folvan_vfs_job_notify(FolvanVfsJob *job, guint signal_id, GQuark signal_detail, ...);
void _folvan_vfs_job_notify_valist(FolvanVfsJob *job, guint signal_id, GQuark signal_detail,
                                   va_list var_args);

/* Worker side: the question helpers. Each honours the job's lasting "… to all" answers. */
FolvanVfsJobResponse _folvan_vfs_job_ask_valist(FolvanVfsJob *job, const gchar *format,
                                                va_list var_args, const gchar *question,
                                                FolvanVfsJobResponse choices);
/* YES, NO or CANCEL (YES_ALL / NO_ALL are remembered and answered as YES / NO). */
FolvanVfsJobResponse _folvan_vfs_job_ask_overwrite(FolvanVfsJob *job, const gchar *format, ...)
    G_GNUC_PRINTF(2, 3);
/* YES, NO, CANCEL or RETRY. */
FolvanVfsJobResponse _folvan_vfs_job_ask_replace(FolvanVfsJob *job, FolvanVfsPath *source_path,
                                                 FolvanVfsPath *target_path);
/* YES (skip), CANCEL, RETRY, or 0 for any other answer. */
FolvanVfsJobResponse _folvan_vfs_job_ask_skip(FolvanVfsJob *job, const gchar *format, ...)
    G_GNUC_PRINTF(2, 3);

void _folvan_vfs_job_error(FolvanVfsJob *job, GError *error);
void _folvan_vfs_job_info_message(FolvanVfsJob *job, const gchar *message);
void _folvan_vfs_job_percent(FolvanVfsJob *job, gdouble percent);
/* TRUE when a handler took over info_list (of FolvanVfsInfo); otherwise the caller frees it. */
gboolean _folvan_vfs_job_infos_ready(FolvanVfsJob *job, GList *info_list);
/* Waits for pending monitor events, then emits "new-files" for a non-empty list. */
void _folvan_vfs_job_new_files(FolvanVfsJob *job, FolvanVfsPathList *path_list);
/* The list (borrowed, it must outlive the job's use) whose elements process_path gets. */
void _folvan_vfs_job_set_total_paths(FolvanVfsJob *job, FolvanVfsPathList *total_paths);
/* Reports progress for the element of the total list now being processed. */
void _folvan_vfs_job_process_path(FolvanVfsJob *job, FolvanVfsPathList *current_path);

/* Start and stop of the job system (from folvan_vfs_init / folvan_vfs_shutdown); the
 * shutdown runs the main loop until every launched job has emitted "finished". */
void _folvan_vfs_job_init(void);
void _folvan_vfs_job_shutdown(void);
/* Number of launched jobs whose main-loop part has not ended yet. */
guint _folvan_vfs_job_n_launched(void);

G_END_DECLS
