// The icon-theme test handed to the VFS layer's icon-name lookups.

#include "gui/model/folvan-icon-theme.h"

gboolean folvan_icon_theme_has_icon(const gchar *icon_name, gpointer icon_theme)
{
  g_return_val_if_fail(GTK_IS_ICON_THEME(icon_theme), FALSE);
  return gtk_icon_theme_has_icon(GTK_ICON_THEME(icon_theme), icon_name);
}
