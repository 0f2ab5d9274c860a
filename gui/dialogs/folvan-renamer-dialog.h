#pragma once
// FolvanRenamerDialog: the bulk renamer's window. It lists files, shows the new names the
// chosen renaming method gives them, and renames them all at once.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_RENAMER_DIALOG (folvan_renamer_dialog_get_type())
#define FOLVAN_RENAMER_DIALOG(obj)                                                                 \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_RENAMER_DIALOG, FolvanRenamerDialog))
#define FOLVAN_IS_RENAMER_DIALOG(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_RENAMER_DIALOG))

typedef struct _FolvanRenamerDialog FolvanRenamerDialog;
typedef struct _FolvanRenamerDialogClass FolvanRenamerDialogClass;

GType folvan_renamer_dialog_get_type(void) G_GNUC_CONST;

/* Opens the dialog for files (FolvanFile list, borrowed), its chooser starting in
 * current_directory (or NULL); parent is a widget, a screen or NULL. Borrowed: the dialog,
 * shown, destroyed when closed. With may_use_new_process and the preference
 * "in-new-process" on, a new process of the program opens it instead and NULL is returned. */
GtkWidget *folvan_show_renamer_dialog(gpointer parent, FolvanFile *current_directory,
                                      GList *files, gboolean standalone,
                                      gboolean may_use_new_process);

/* Borrowed: the dialog's list of files (a FolvanRenamerModel). */
GtkTreeModel *folvan_renamer_dialog_get_model(FolvanRenamerDialog *dialog);

G_END_DECLS
