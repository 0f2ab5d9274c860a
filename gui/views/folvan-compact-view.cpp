/*
 * Sets up an icon view inherited from the abstract icon view: the instance initializer lays out
 * the child widget and the cell renderers, and a zoom handler sizes the font. The handler runs
 * once during construction and again on each zoom notification, so the text follows the zoom
 * level.
 */
#include "gui/views/folvan-compact-view.h"

#include <algorithm>

#include "widgets/qel-icon-view.h"

// The compact view: columns of small items, the name beside the icon and the meta-info to
// the right; its rows sit without spacing.

G_DEFINE_TYPE(FolvanCompactView, folvan_compact_view, FOLVAN_TYPE_ABSTRACT_ICON_VIEW)

static void zoom_changed(FolvanCompactView *view)
{
  const gint z = gint(folvan_view_get_zoom_level(FOLVAN_VIEW(view)));
  PangoFontDescription *font = pango_font_description_from_string("Sans,normal,10");
  // Pango sizes count in PANGO_SCALE units per point. The text grows two points a level and stops
  // at level 4: level 0 gives 10 points, level 3 gives 16, and level 4 or above gives 18.
  pango_font_description_set_size(font, (2 * std::min(z, 4) + 10) * PANGO_SCALE);
  gtk_widget_modify_font(gtk_bin_get_child(GTK_BIN(view)), font);
  pango_font_description_free(font);
}

static void folvan_compact_view_init(FolvanCompactView *view)
{
  auto *sv = FOLVAN_STANDARD_VIEW(view);
  // GObject runs the parent types' initializers first, so the child is already there to configure.
  auto *icon_view = QEL_ICON_VIEW(gtk_bin_get_child(GTK_BIN(view)));
  qel_icon_view_set_margin(icon_view, 3);
  qel_icon_view_set_layout_mode(icon_view, QEL_ICON_VIEW_LAYOUT_COLS);
  qel_icon_view_set_orientation(icon_view, GTK_ORIENTATION_HORIZONTAL);
  g_object_set(sv->icon_renderer, "ypad", 2, nullptr);
  g_object_set(sv->name_renderer, "wrap-mode", PANGO_WRAP_WORD_CHAR, "wrap-width", 1280,
               "xalign", 0.0f, "yalign", 0.0f, nullptr);
  g_object_set(sv->meta_renderer, "wrap-mode", PANGO_WRAP_WORD_CHAR, "wrap-width", 256,
               "xalign", 1.0f, "yalign", 0.0f, nullptr);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(+[](GObject *o, GParamSpec *) {
                     zoom_changed(FOLVAN_COMPACT_VIEW(o));
                   }),
                   nullptr);
  // The signal reports only later changes, so the starting level is applied by hand.
  zoom_changed(view);
}

static void folvan_compact_view_class_init(FolvanCompactViewClass *klass)
{
  FOLVAN_STANDARD_VIEW_CLASS(klass)->zoom_level_property_name = "last-compact-view-zoom-level";
  gtk_rc_parse_string("style\"folvan-compact-view-style\"{FolvanCompactView::row-spacing=0}\n"
                      "class\"FolvanCompactView\"style\"folvan-compact-view-style\"\n");
}

GtkWidget *folvan_compact_view_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_COMPACT_VIEW, nullptr));
}
