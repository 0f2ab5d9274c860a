#pragma once
// FolvanPropertiesDialog: one file's name, kind, size, dates, default application, emblems
// and permissions, changed on the spot; extensions add pages of their own.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_PROPERTIES_DIALOG (folvan_properties_dialog_get_type())
#define FOLVAN_PROPERTIES_DIALOG(obj)                                                              \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_PROPERTIES_DIALOG, FolvanPropertiesDialog))
#define FOLVAN_IS_PROPERTIES_DIALOG(obj)                                                           \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_PROPERTIES_DIALOG))

typedef struct _FolvanPropertiesDialog FolvanPropertiesDialog;
typedef struct _FolvanPropertiesDialogClass FolvanPropertiesDialogClass;

struct _FolvanPropertiesDialogClass {
  GtkDialogClass parent_class;
  gboolean (*reload)(FolvanPropertiesDialog *dialog);
};

GType folvan_properties_dialog_get_type(void) G_GNUC_CONST;

/* New dialog without a file; the caller sets "file" and shows it. */
GtkWidget *folvan_properties_dialog_new(void);
/* Borrowed: the file shown, or NULL. */
FolvanFile *folvan_properties_dialog_get_file(FolvanPropertiesDialog *dialog);
void folvan_properties_dialog_set_file(FolvanPropertiesDialog *dialog, FolvanFile *file);

/* Shows a new properties dialog of file over parent (a widget or NULL). */
void folvan_show_properties_dialog(GtkWidget *parent, FolvanFile *file);

/* Borrowed internals for the callers that drive the dialog without a pointer. */
GtkWidget *_folvan_properties_dialog_get_notebook(FolvanPropertiesDialog *dialog);
GtkWidget *_folvan_properties_dialog_get_name_entry(FolvanPropertiesDialog *dialog);
GtkWidget *_folvan_properties_dialog_get_value(FolvanPropertiesDialog *dialog, const gchar *row);
GtkWidget *_folvan_properties_dialog_get_icon_button(FolvanPropertiesDialog *dialog);

G_END_DECLS
