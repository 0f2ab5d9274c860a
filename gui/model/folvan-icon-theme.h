#pragma once
// The toolkit's icon themes as the VFS layer asks them (FolvanVfsIconTest).

#include <gtk/gtk.h>

G_BEGIN_DECLS

/* TRUE when icon_theme (a GtkIconTheme*) has an icon called icon_name. */
gboolean folvan_icon_theme_has_icon(const gchar *icon_name, gpointer icon_theme);

G_END_DECLS
