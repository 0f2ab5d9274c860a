/*
 * Defines the GObject interface of a folder view: its properties and one thin function for each
 * slot of the method table. A call checks its arguments with the g_return macros, which log and
 * return a neutral value, and then jumps through the slot of the view's own class. The slots are
 * not tested for NULL, so an implementing class must fill every one that gets called.
 */
#include "gui/views/folvan-view.h"

// The code block runs while the type is being registered, which adds FolvanComponent to the
// GtkWidget prerequisite named above. A class has to satisfy both before it can implement the
// interface.
G_DEFINE_INTERFACE_WITH_CODE(FolvanView, folvan_view, GTK_TYPE_WIDGET,
                             g_type_interface_add_prerequisite(g_define_type_id,
                                                               FOLVAN_TYPE_COMPONENT))

static void folvan_view_default_init(FolvanViewIface *iface)
{
  const auto ro = GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  const auto rw = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_interface_install_property(
      iface, g_param_spec_boolean("loading", "loading", "loading", FALSE, ro));
  g_object_interface_install_property(
      iface, g_param_spec_string("statusbar-text", "statusbar-text", "statusbar-text", nullptr, ro));
  g_object_interface_install_property(
      iface, g_param_spec_boolean("show-hidden", "show-hidden", "show-hidden", FALSE, rw));
  g_object_interface_install_property(
      iface, g_param_spec_enum("zoom-level", "zoom-level", "zoom-level", FOLVAN_TYPE_ZOOM_LEVEL,
                               FOLVAN_ZOOM_LEVEL_NORMAL, rw));
  g_object_interface_install_property(
      iface, g_param_spec_int("view-flags", "view-flags", "view-flags", 0, FOLVAN_VIEW_FLAGS_MAX,
                              FOLVAN_VIEW_FLAGS_DEFAULT, rw));
}

gboolean folvan_view_get_loading(FolvanView *view)
{
  g_return_val_if_fail(FOLVAN_IS_VIEW(view), FALSE);
  return FOLVAN_VIEW_GET_IFACE(view)->get_loading(view);
}

const gchar *folvan_view_get_statusbar_text(FolvanView *view)
{
  g_return_val_if_fail(FOLVAN_IS_VIEW(view), nullptr);
  return FOLVAN_VIEW_GET_IFACE(view)->get_statusbar_text(view);
}

gboolean folvan_view_get_show_hidden(FolvanView *view)
{
  g_return_val_if_fail(FOLVAN_IS_VIEW(view), FALSE);
  return FOLVAN_VIEW_GET_IFACE(view)->get_show_hidden(view);
}

void folvan_view_set_show_hidden(FolvanView *view, gboolean show_hidden)
{
  g_return_if_fail(FOLVAN_IS_VIEW(view));
  FOLVAN_VIEW_GET_IFACE(view)->set_show_hidden(view, show_hidden);
}

FolvanZoomLevel folvan_view_get_zoom_level(FolvanView *view)
{
  g_return_val_if_fail(FOLVAN_IS_VIEW(view), FOLVAN_ZOOM_LEVEL_NORMAL);
  return FOLVAN_VIEW_GET_IFACE(view)->get_zoom_level(view);
}

void folvan_view_set_zoom_level(FolvanView *view, FolvanZoomLevel zoom_level)
{
  g_return_if_fail(FOLVAN_IS_VIEW(view));
  // Implementations get only levels from the smallest up to, not including, FOLVAN_ZOOM_N_LEVELS;
  // any other value is logged and dropped here.
  g_return_if_fail(zoom_level >= FOLVAN_ZOOM_LEVEL_SMALLEST && zoom_level < FOLVAN_ZOOM_N_LEVELS);
  FOLVAN_VIEW_GET_IFACE(view)->set_zoom_level(view, zoom_level);
}

void folvan_view_reset_zoom(FolvanView *view)
{
  g_return_if_fail(FOLVAN_IS_VIEW(view));
  FOLVAN_VIEW_GET_IFACE(view)->reset_zoom(view);
}

void folvan_view_reload(FolvanView *view)
{
  g_return_if_fail(FOLVAN_IS_VIEW(view));
  FOLVAN_VIEW_GET_IFACE(view)->reload(view);
}

gboolean folvan_view_get_visible_range(FolvanView *view, FolvanFile **start_file,
                                       FolvanFile **end_file)
{
  g_return_val_if_fail(FOLVAN_IS_VIEW(view), FALSE);
  return FOLVAN_VIEW_GET_IFACE(view)->get_visible_range(view, start_file, end_file);
}

void folvan_view_scroll_to_file(FolvanView *view, FolvanFile *file, gboolean select_file,
                                gboolean use_align, gfloat row_align, gfloat col_align)
{
  g_return_if_fail(FOLVAN_IS_VIEW(view));
  g_return_if_fail(FOLVAN_IS_FILE(file));
  // Both alignments are checked even when use_align is FALSE, so a caller that does not align must
  // still pass values from 0 to 1, such as 0.0f.
  g_return_if_fail(row_align >= 0.0f && row_align <= 1.0f);
  g_return_if_fail(col_align >= 0.0f && col_align <= 1.0f);
  FOLVAN_VIEW_GET_IFACE(view)->scroll_to_file(view, file, select_file, use_align, row_align,
                                              col_align);
}
