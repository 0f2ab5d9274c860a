#pragma once
// FolvanShortcutsView: the list of places, volumes and bookmarks of the shared
// FolvanShortcutsModel. A click opens a row ("shortcut-activated"); bookmarks are reordered by
// dragging, renamed in place and removed from the context menu; dropped folders become
// bookmarks and files dropped onto a row go into its folder. Main thread.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_SHORTCUTS_VIEW (folvan_shortcuts_view_get_type())
#define FOLVAN_SHORTCUTS_VIEW(obj)                                                                 \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_SHORTCUTS_VIEW, FolvanShortcutsView))
#define FOLVAN_IS_SHORTCUTS_VIEW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_SHORTCUTS_VIEW))

typedef struct _FolvanShortcutsView FolvanShortcutsView;
typedef struct _FolvanShortcutsViewClass FolvanShortcutsViewClass;

GType folvan_shortcuts_view_get_type(void) G_GNUC_CONST;

GtkWidget *folvan_shortcuts_view_new(void);
/* Selects the row of file, or none when it has no row. */
void folvan_shortcuts_view_select_by_file(FolvanShortcutsView *view, FolvanFile *file);
/* Adds the dropped or given paths as bookmarks from the row index position on; FALSE with
 * error at the first path that is not a folder (the ones before it stay added). */
gboolean folvan_shortcuts_view_add_paths(FolvanShortcutsView *view, GList *path_list, gint position,
                                         GError **error);

G_END_DECLS
