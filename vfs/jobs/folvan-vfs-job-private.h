#pragma once
// What the layer's units share of folvan-vfs-job; not part of its interface.

#include "vfs/jobs/folvan-vfs-job.h"

G_BEGIN_DECLS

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
/* TRUE once the user chose to skip every further error (they are no longer asked). */
gboolean _folvan_vfs_job_skips_all_errors(FolvanVfsJob *job);
/* YES (skip), CANCEL, RETRY, or 0 for any other answer. */
FolvanVfsJobResponse _folvan_vfs_job_ask_skip(FolvanVfsJob *job, const gchar *format, ...)
    G_GNUC_PRINTF(2, 3);

void _folvan_vfs_job_info_message(FolvanVfsJob *job, const gchar *message);
void _folvan_vfs_job_percent(FolvanVfsJob *job, gdouble percent);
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
