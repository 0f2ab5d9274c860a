#pragma once
// PexaTitledDialog: a dialog with a heading above its content that follows the window's
// icon and title; Control+W closes it as the window manager's close button would.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define PEXA_TYPE_TITLED_DIALOG (pexa_titled_dialog_get_type())
#define PEXA_TITLED_DIALOG(obj)                                                                    \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), PEXA_TYPE_TITLED_DIALOG, PexaTitledDialog))
#define PEXA_IS_TITLED_DIALOG(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), PEXA_TYPE_TITLED_DIALOG))

typedef struct _PexaTitledDialog PexaTitledDialog;
typedef struct _PexaTitledDialogClass PexaTitledDialogClass;

struct _PexaTitledDialog {
  GtkDialog parent;
  GtkWidget *heading; /* the PexaHeading, owned by the dialog's box */
  gchar *subtitle;
};

struct _PexaTitledDialogClass {
  GtkDialogClass parent_class;
};

GType pexa_titled_dialog_get_type(void) G_GNUC_CONST;

/* flags: GTK_DIALOG_MODAL, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_DIALOG_NO_SEPARATOR (the
 * separator is never shown anyway); then pairs of button text and response, ending with
 * NULL. */
GtkWidget *pexa_titled_dialog_new_with_buttons(const gchar *title, GtkWindow *parent,
                                               GtkDialogFlags flags,
                                               const gchar *first_button_text,
                                               ...) G_GNUC_NULL_TERMINATED;

const gchar *pexa_titled_dialog_get_subtitle(PexaTitledDialog *titled_dialog);
void pexa_titled_dialog_set_subtitle(PexaTitledDialog *titled_dialog, const gchar *subtitle);

G_END_DECLS
