#pragma once
// FolvanShortcutsPane: the side pane of places, volumes and bookmarks (a FolvanShortcutsView in
// a scrolled window). It adds "Send To > Side Pane" for the selected folders to the window's
// menus. Main thread.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_SHORTCUTS_PANE (folvan_shortcuts_pane_get_type())
#define FOLVAN_SHORTCUTS_PANE(obj)                                                                 \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_SHORTCUTS_PANE, FolvanShortcutsPane))
#define FOLVAN_IS_SHORTCUTS_PANE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_SHORTCUTS_PANE))

typedef struct _FolvanShortcutsPane FolvanShortcutsPane;
typedef struct _FolvanShortcutsPaneClass FolvanShortcutsPaneClass;

GType folvan_shortcuts_pane_get_type(void) G_GNUC_CONST;

/* Borrowed: the pane's view. */
GtkWidget *folvan_shortcuts_pane_get_view(FolvanShortcutsPane *pane);

G_END_DECLS
