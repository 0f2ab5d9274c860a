#pragma once
// FolvanRenamerProgress: the progress bar of a bulk rename, which also runs it. A failed
// rename asks whether to skip the file, revert the renames done so far, or stop.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_RENAMER_PROGRESS (folvan_renamer_progress_get_type())
#define FOLVAN_RENAMER_PROGRESS(obj)                                                               \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_RENAMER_PROGRESS, FolvanRenamerProgress))
#define FOLVAN_IS_RENAMER_PROGRESS(obj)                                                            \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_RENAMER_PROGRESS))

typedef struct _FolvanRenamerProgress FolvanRenamerProgress;
typedef struct _FolvanRenamerProgressClass FolvanRenamerProgressClass;

GType folvan_renamer_progress_get_type(void) G_GNUC_CONST;

GtkWidget *folvan_renamer_progress_new(void);
/* Renames pairs (FolvanRenamerPair list, borrowed); returns when done or cancelled. */
void folvan_renamer_progress_run(FolvanRenamerProgress *progress, GList *pairs);
/* Stops a run after the current file. */
void folvan_renamer_progress_cancel(FolvanRenamerProgress *progress);
gboolean folvan_renamer_progress_running(FolvanRenamerProgress *progress);

G_END_DECLS
