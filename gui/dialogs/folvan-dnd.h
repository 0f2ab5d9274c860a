#pragma once
// The menu that asks what to do with dropped files.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

/* The menu for files (a list of FolvanVfsPath) dropped on folder: "Copy here", "Move here" and
 * "Link here" for the allowed actions, the extensions' drop actions when widget is in a window
 * and every file is known, and Cancel. An activated item stores its action (0 for the others)
 * in *action_return, which must outlive the menu. A floating reference. */
GtkWidget *folvan_dnd_menu_new(GtkWidget *widget, FolvanFile *folder, GList *path_list,
                               GdkDragAction actions, GdkDragAction *action_return);

/* Pops the menu up at the pointer and returns the chosen copy, move or link, or 0. */
GdkDragAction folvan_dnd_ask(GtkWidget *widget, FolvanFile *folder, GList *path_list,
                             guint32 time, GdkDragAction actions);

G_END_DECLS
