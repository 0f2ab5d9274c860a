#pragma once
// QelIconChooserDialog: picks an icon by name from the icon theme, by context, or an image
// file through a file chooser with thumbnail previews.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define QEL_TYPE_ICON_CHOOSER_DIALOG (qel_icon_chooser_dialog_get_type())
#define QEL_ICON_CHOOSER_DIALOG(obj)                                                               \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), QEL_TYPE_ICON_CHOOSER_DIALOG, QelIconChooserDialog))
#define QEL_IS_ICON_CHOOSER_DIALOG(obj)                                                            \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), QEL_TYPE_ICON_CHOOSER_DIALOG))

typedef struct _QelIconChooserDialog QelIconChooserDialog;
typedef struct _QelIconChooserDialogClass QelIconChooserDialogClass;

/* The combo box's entries after the contexts. */
enum {
  QEL_ICON_CHOOSER_COMBO_ALL = 13,
  QEL_ICON_CHOOSER_COMBO_FILES = 15,
};

GType qel_icon_chooser_dialog_get_type(void) G_GNUC_CONST;

/* New dialog titled title over parent (or none) with the (button text, response) pairs
 * that follow first_button_text, ending with NULL. */
GtkWidget *qel_icon_chooser_dialog_new(const gchar *title, GtkWindow *parent,
                                       const gchar *first_button_text, ...) G_GNUC_NULL_TERMINATED;

/* New text: the chosen icon name or image file name; NULL when nothing fitting is chosen. */
gchar *qel_icon_chooser_dialog_get_icon(QelIconChooserDialog *icon_chooser_dialog);

/* Selects icon (a theme icon name or an absolute image file name); FALSE when not found. */
gboolean qel_icon_chooser_dialog_set_icon(QelIconChooserDialog *icon_chooser_dialog,
                                          const gchar *icon);

/* Borrowed internals, for callers that drive the dialog without a pointer. */
GtkWidget *qel_icon_chooser_dialog_get_combo(QelIconChooserDialog *icon_chooser_dialog);
GtkWidget *qel_icon_chooser_dialog_get_icon_view(QelIconChooserDialog *icon_chooser_dialog);
GtkWidget *qel_icon_chooser_dialog_get_file_chooser(QelIconChooserDialog *icon_chooser_dialog);

G_END_DECLS
