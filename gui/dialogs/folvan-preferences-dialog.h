#pragma once
// FolvanPreferencesDialog: every shared preference in four pages, each control bound both
// ways to its property, so a change applies at once in every window. Main thread only.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_PREFERENCES_DIALOG (folvan_preferences_dialog_get_type())
#define FOLVAN_PREFERENCES_DIALOG(obj)                                                             \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_PREFERENCES_DIALOG, FolvanPreferencesDialog))
#define FOLVAN_IS_PREFERENCES_DIALOG(obj)                                                          \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_PREFERENCES_DIALOG))

typedef struct _FolvanPreferencesDialog FolvanPreferencesDialog;
typedef struct _FolvanPreferencesDialogClass FolvanPreferencesDialogClass;

GType folvan_preferences_dialog_get_type(void) G_GNUC_CONST;

/* A new dialog on parent's screen, centred over parent and kept on parent's monitor; parent
 * may be NULL (nothing is positioned then). */
GtkWidget *folvan_preferences_dialog_new(GtkWindow *parent);

G_END_DECLS
