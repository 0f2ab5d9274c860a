#pragma once
// FolvanShortcutsIconRenderer: the icon renderer of the side panes. A row with a volume shows
// the volume's icon, faded while the volume is not mounted; every other row is drawn as the
// file icon renderer draws its file. Main thread.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_SHORTCUTS_ICON_RENDERER (folvan_shortcuts_icon_renderer_get_type())

GType folvan_shortcuts_icon_renderer_get_type(void) G_GNUC_CONST;

/* New floating renderer. */
GtkCellRenderer *folvan_shortcuts_icon_renderer_new(void);

G_END_DECLS
