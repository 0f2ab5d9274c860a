#pragma once
// FolvanLocationDialog: "Open Location", a path entry on its own for windows that show no
// typed location bar. Open is offered only while the text names an existing file. Main thread.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_LOCATION_DIALOG (folvan_location_dialog_get_type())
#define FOLVAN_LOCATION_DIALOG(obj)                                                                \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_LOCATION_DIALOG, FolvanLocationDialog))
#define FOLVAN_IS_LOCATION_DIALOG(obj)                                                             \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_LOCATION_DIALOG))

typedef struct _FolvanLocationDialog FolvanLocationDialog;
typedef struct _FolvanLocationDialogClass FolvanLocationDialogClass;

GType folvan_location_dialog_get_type(void) G_GNUC_CONST;

GtkWidget *folvan_location_dialog_new(void);
/* Borrowed: the file the entry names, or NULL. */
FolvanFile *folvan_location_dialog_get_selected_file(FolvanLocationDialog *dialog);
/* Puts file's text form into the entry. */
void folvan_location_dialog_set_selected_file(FolvanLocationDialog *dialog, FolvanFile *file);
/* Borrowed: the dialog's path entry (a FolvanPathEntry). */
GtkWidget *folvan_location_dialog_get_entry(FolvanLocationDialog *dialog);

G_END_DECLS
