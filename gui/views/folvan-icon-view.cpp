#include "gui/views/folvan-icon-view.h"

#include "gui/views/folvan-icon-renderer.h"
#include "gui/views/folvan-text-renderer.h"
#include "widgets/qel-binding.h"
#include "widgets/qel-icon-view.h"

// The icon view: text below the icons, or beside them by preference; the font and the width
// of the names grow with the zoom level.

namespace
{
enum { PROP_0, PROP_TEXT_BESIDE_ICONS };
} // namespace

G_DEFINE_TYPE(FolvanIconView, folvan_icon_view, FOLVAN_TYPE_ABSTRACT_ICON_VIEW)

void folvan_icon_view_layout_for_zoom(FolvanZoomLevel zoom_level, gboolean text_beside_icons,
                                      gint *font_points, gint *wrap_width)
{
  const gint z = gint(zoom_level);
  if (text_beside_icons) {
    *font_points = 2 * z + 10;
    *wrap_width = 26 * z + 130;
    return;
  }
  *font_points = z <= 2 ? 8 : z <= 6 ? 10 : 2 * z;
  static const gint small_widths[] = {48, 64, 72, 112, 112, 112};
  *wrap_width = z < 6 ? small_widths[z] : gint(folvan_zoom_level_to_icon_size(zoom_level));
}

/* Every item gets the same size at a zoom level: the icon's box, and names wrapped to the wrap
 * width in a fixed number of lines. The widget then measures one item for all, and a zoom in
 * a folder of 100,000 files costs no text layout of each name. Below the icons a name has
 * three lines, which most names fill at most; beside them as many as the icon is tall. */
static void relayout(FolvanIconView *view)
{
  auto *sv = FOLVAN_STANDARD_VIEW(view);
  auto *icon_view = QEL_ICON_VIEW(gtk_bin_get_child(GTK_BIN(view)));
  const FolvanZoomLevel z = folvan_view_get_zoom_level(FOLVAN_VIEW(view));
  gint points, wrap;
  folvan_icon_view_layout_for_zoom(z, view->text_beside_icons, &points, &wrap);
  PangoFontDescription *font = pango_font_description_from_string("Sans,normal,10");
  pango_font_description_set_size(font, points * PANGO_SCALE);
  gtk_widget_modify_font(GTK_WIDGET(icon_view), font);
  if (!view->text_beside_icons) {
    const bool small = z <= FOLVAN_ZOOM_LEVEL_SMALL;
    qel_icon_view_set_margin(icon_view, small ? 1 : 2);
    qel_icon_view_set_column_spacing(icon_view, small ? 1 : 2);
    qel_icon_view_set_row_spacing(icon_view, small ? 0 : 1);
  }
  g_object_set(sv->name_renderer, "wrap-width", wrap, nullptr);
  g_object_set(sv->meta_renderer, "wrap-width", wrap, nullptr);
  gint icon_w, icon_h;
  folvan_icon_renderer_get_box(gint(folvan_zoom_level_to_icon_size(z)), &icon_w, &icon_h);
  GtkCellRenderer *icon = sv->icon_renderer;
  gtk_cell_renderer_set_fixed_size(icon, icon_w + 2 * (gint)icon->xpad,
                                   icon_h + 2 * (gint)icon->ypad);
  gint name_lines = 3, meta_lines = 2;
  if (view->text_beside_icons) {
    PangoContext *context = gtk_widget_get_pango_context(GTK_WIDGET(icon_view));
    PangoFontMetrics *metrics =
        pango_context_get_metrics(context, font, pango_context_get_language(context));
    const gint line = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) +
                                   pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    name_lines = CLAMP(icon_h / MAX(line, 1), 1, 3);
    meta_lines = 1;
  }
  folvan_text_renderer_set_lines(FOLVAN_TEXT_RENDERER(sv->name_renderer), GTK_WIDGET(icon_view),
                                 font, name_lines);
  folvan_text_renderer_set_lines(FOLVAN_TEXT_RENDERER(sv->meta_renderer), GTK_WIDGET(icon_view),
                                 font, meta_lines);
  pango_font_description_free(font);
  qel_icon_view_invalidate_sizes(icon_view);
}

static void set_text_beside_icons(FolvanIconView *view, gboolean beside)
{
  auto *sv = FOLVAN_STANDARD_VIEW(view);
  view->text_beside_icons = beside;
  qel_icon_view_set_orientation(QEL_ICON_VIEW(gtk_bin_get_child(GTK_BIN(view))),
                                beside ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
  /* beside the icon a name starts next to it, whatever the width its box has */
  g_object_set(sv->name_renderer, "xalign", beside ? 0.0f : 0.5f, "yalign", beside ? 0.5f : 0.0f,
               nullptr);
  g_object_set(sv->meta_renderer, "xalign", beside ? 0.0f : 0.5f, "yalign", beside ? 0.5f : 0.0f,
               nullptr);
  relayout(view);
}

static void set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  if (prop_id == PROP_TEXT_BESIDE_ICONS)
    set_text_beside_icons(FOLVAN_ICON_VIEW(object), g_value_get_boolean(value));
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void folvan_icon_view_init(FolvanIconView *view)
{
  auto *sv = FOLVAN_STANDARD_VIEW(view);
  g_object_set(sv->icon_renderer, "ypad", 3, nullptr);
  g_object_set(sv->name_renderer, "wrap-mode", PANGO_WRAP_WORD_CHAR, nullptr);
  g_object_set(sv->meta_renderer, "wrap-mode", PANGO_WRAP_WORD_CHAR, nullptr);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(+[](GObject *o, GParamSpec *) {
                     relayout(FOLVAN_ICON_VIEW(o));
                   }),
                   nullptr);
  qel_binding_new(G_OBJECT(sv->preferences), "misc-text-beside-icons", G_OBJECT(view),
                  "text-beside-icons");
  relayout(view);
}

static void folvan_icon_view_class_init(FolvanIconViewClass *klass)
{
  G_OBJECT_CLASS(klass)->set_property = set_property;
  FOLVAN_STANDARD_VIEW_CLASS(klass)->zoom_level_property_name = "last-icon-view-zoom-level";
  g_object_class_install_property(
      G_OBJECT_CLASS(klass), PROP_TEXT_BESIDE_ICONS,
      g_param_spec_boolean("text-beside-icons", "text-beside-icons", "text-beside-icons", FALSE,
                           GParamFlags(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
}

GtkWidget *folvan_icon_view_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_ICON_VIEW, nullptr));
}
