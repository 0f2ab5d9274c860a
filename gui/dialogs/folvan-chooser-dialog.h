#pragma once
// FolvanChooserDialog: "Open With", picking the application for a file's type from those
// installed, or turning a typed command into a launcher of its own; optionally making it the
// type's default and opening the file with it. Main thread.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"
#include "vfs/apps/folvan-vfs-mime-application.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_CHOOSER_DIALOG (folvan_chooser_dialog_get_type())
#define FOLVAN_CHOOSER_DIALOG(obj)                                                                 \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_CHOOSER_DIALOG, FolvanChooserDialog))
#define FOLVAN_IS_CHOOSER_DIALOG(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_CHOOSER_DIALOG))

typedef struct _FolvanChooserDialog FolvanChooserDialog;
typedef struct _FolvanChooserDialogClass FolvanChooserDialogClass;

GType folvan_chooser_dialog_get_type(void) G_GNUC_CONST;

/* Borrowed: the file the dialog chooses for, or NULL. */
FolvanFile *folvan_chooser_dialog_get_file(FolvanChooserDialog *dialog);
void folvan_chooser_dialog_set_file(FolvanChooserDialog *dialog, FolvanFile *file);
/* Whether accepting also opens the file. */
gboolean folvan_chooser_dialog_get_open(FolvanChooserDialog *dialog);
void folvan_chooser_dialog_set_open(FolvanChooserDialog *dialog, gboolean open);

/* Shows the dialog for file without waiting; parent is a GtkWidget (the dialog is then modal
 * and transient for its window), a GdkScreen or NULL. Any response destroys it. Returns the
 * dialog, borrowed (the application holds it while it is open). */
GtkWidget *folvan_show_chooser_dialog(gpointer parent, FolvanFile *file, gboolean open);

/* The file object's "choose application" operation for launch ops (folvan-file.h). */
void folvan_chooser_dialog_choose_application(FolvanFile *file, GdkScreen *screen);

/* Emits "changed" on file once the MIME database answers application as the default of
 * file's type (it takes in its own writes from the monitor, a moment later), or after a
 * second at the latest. */
void _folvan_chooser_announce_default(FolvanFile *file, FolvanVfsMimeApplication *application);

G_END_DECLS
