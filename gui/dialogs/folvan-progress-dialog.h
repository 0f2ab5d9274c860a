#pragma once
// FolvanProgressDialog: one job's progress with an estimate of the time left; it relays the
// job's questions and errors to the dialogs and cancels the job on any response but "accept".

#include <gtk/gtk.h>

#include "vfs/jobs/folvan-vfs-job.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_PROGRESS_DIALOG (folvan_progress_dialog_get_type())
#define FOLVAN_PROGRESS_DIALOG(obj)                                                                \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_PROGRESS_DIALOG, FolvanProgressDialog))
#define FOLVAN_IS_PROGRESS_DIALOG(obj)                                                             \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_PROGRESS_DIALOG))

typedef struct _FolvanProgressDialog FolvanProgressDialog;
typedef struct _FolvanProgressDialogClass FolvanProgressDialogClass;

GType folvan_progress_dialog_get_type(void) G_GNUC_CONST;

/* New dialog (not shown) for job, which may be NULL. */
GtkWidget *folvan_progress_dialog_new_with_job(FolvanVfsJob *job);

/* Borrowed: the job, or NULL. */
FolvanVfsJob *folvan_progress_dialog_get_job(FolvanProgressDialog *dialog);
void folvan_progress_dialog_set_job(FolvanProgressDialog *dialog, FolvanVfsJob *job);

/* The remaining-time text after elapsed_ms at percent (0 to 100): a single space when nothing
 * can be said yet. New string; for tests. */
gchar *folvan_progress_dialog_remaining_text(gulong elapsed_ms, gdouble percent);

G_END_DECLS
