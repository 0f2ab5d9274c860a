#pragma once
// FolvanChooserButton: the "Open With:" row of the properties dialog; shows the default
// application of a file's type and changes it from a drop-down menu or the chooser dialog.
// Main thread.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_CHOOSER_BUTTON (folvan_chooser_button_get_type())
#define FOLVAN_CHOOSER_BUTTON(obj)                                                                 \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_CHOOSER_BUTTON, FolvanChooserButton))
#define FOLVAN_IS_CHOOSER_BUTTON(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_CHOOSER_BUTTON))

typedef struct _FolvanChooserButton FolvanChooserButton;
typedef struct _FolvanChooserButtonClass FolvanChooserButtonClass;

GType folvan_chooser_button_get_type(void) G_GNUC_CONST;

/* New floating button, without file. */
GtkWidget *folvan_chooser_button_new(void);
/* Borrowed: the file whose type the button shows, or NULL. */
FolvanFile *folvan_chooser_button_get_file(FolvanChooserButton *button);
void folvan_chooser_button_set_file(FolvanChooserButton *button, FolvanFile *file);

/* New menu of what pressing the button offers (applications, default first, then "Other
 * Application..."), or NULL when the type has no default; for tests. */
GtkWidget *_folvan_chooser_button_build_menu(FolvanChooserButton *button);

G_END_DECLS
