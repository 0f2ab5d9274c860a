#pragma once
// FolvanLauncher: the part of a window that opens its selected files: "Open", the folder
// entries, "Open With" with every application that takes the whole selection, executing,
// and "Send To" (desktop links, removable volumes, the send-to handlers). It merges its
// actions into the window's UI manager and keeps their texts in step with the selection.
// Main thread.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_LAUNCHER (folvan_launcher_get_type())
#define FOLVAN_LAUNCHER(obj)                                                                       \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_LAUNCHER, FolvanLauncher))
#define FOLVAN_IS_LAUNCHER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_LAUNCHER))

typedef struct _FolvanLauncher FolvanLauncher;
typedef struct _FolvanLauncherClass FolvanLauncherClass;

GType folvan_launcher_get_type(void) G_GNUC_CONST;

/* New launcher. cannot_change_folder: its window shows one folder for good (the desktop);
 * screen: where new windows open (NULL: the widget's screen). */
FolvanLauncher *folvan_launcher_new(gboolean cannot_change_folder, GdkScreen *screen);

/* Borrowed: the widget whose window dialogs belong to, or NULL. */
GtkWidget *folvan_launcher_get_widget(FolvanLauncher *launcher);
/* Sets the widget (borrowed; dropped when it is destroyed). */
void folvan_launcher_set_widget(FolvanLauncher *launcher, GtkWidget *widget);

/* Opens the folder file in the launcher's window (in_same_window, when it can change folder)
 * or in a new one, as the window entries do. */
void folvan_launcher_open_file(FolvanLauncher *launcher, FolvanFile *file, gboolean in_same_window);

G_END_DECLS
