#pragma once
// What both side panes do alike: drop files into a folder (asking for the action when the drag
// leaves it open), mount a volume before a row opens, and the menu items of a volume row.
// Main thread.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"
#include "vfs/io/folvan-vfs-volume.h"

G_BEGIN_DECLS

/* Copies, moves or links path_list into folder (action GDK_ACTION_ASK asks first, offering
 * actions); TRUE when an operation started. */
gboolean _folvan_pane_drop(GtkWidget *widget, FolvanFile *folder, GList *path_list,
                           GdkDragAction action, GdkDragAction actions);
/* Mounts volume when it is not mounted; FALSE after showing "Failed to mount". */
gboolean _folvan_pane_mount(GtkWidget *widget, FolvanVfsVolume *volume);
/* Appends Mount and Unmount (or Eject) for volume to menu. */
void _folvan_pane_append_volume_items(GtkWidget *menu, GtkWidget *widget, FolvanVfsVolume *volume);
/* Appends a menu item (stock may be NULL) calling func (widget) on activation. */
GtkWidget *_folvan_pane_append_item(GtkWidget *menu, const gchar *label, const gchar *stock,
                                    gboolean sensitive, GCallback func, gpointer data);
void _folvan_pane_append_separator(GtkWidget *menu);
/* Appends the folder actions every extension's menu provider has for folder (after a separator
 * with separator_before); TRUE when there were any. */
gboolean _folvan_pane_append_extension_items(GtkWidget *menu, GtkWidget *widget, FolvanFile *folder,
                                             gboolean separator_before);

G_END_DECLS
