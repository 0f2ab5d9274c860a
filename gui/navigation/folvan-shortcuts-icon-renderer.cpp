// The parent's instance is private to its unit, so this type is registered with the sizes the
// type system reports and keeps its own field in instance-private data.

#include "gui/navigation/folvan-shortcuts-icon-renderer.h"

#include "gui/model/folvan-icon-factory.h"
#include "gui/model/folvan-icon-theme.h"
#include "gui/views/folvan-icon-renderer.h"
#include "vfs/io/folvan-vfs-volume.h"
#include "widgets/qel-gdk-pixbuf.h"

namespace {

// Draws the icon of a volume centred in its cell while the volume property is set, and hands the
// cell to the parent renderer while it is not. The type function registers the type and reserves
// room for the private field, and class_init then corrects the offset, which has to happen before
// priv is used on an instance. The reference taken by the property setter is read at each render
// and dropped when the volume is replaced or the renderer is finalized.
struct Private {
  FolvanVfsVolume *volume; /* owned, or NULL */
};

// Holds what g_type_add_instance_private returned until class_init adjusts it; from then on it is
// the distance from an instance to its Private.
gint g_private_offset;
GtkCellRendererClass *g_parent_class;
enum { PROP_0, PROP_VOLUME };

Private *priv(gpointer self) { return static_cast<Private *>(G_STRUCT_MEMBER_P(self, g_private_offset)); }

void renderer_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  if (id == PROP_VOLUME)
    g_value_set_object(value, priv(object)->volume);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

void renderer_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  if (id != PROP_VOLUME) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  Private *p = priv(object);
  // Private memory starts zeroed, so the first set finds no old volume. The GValue holds a
  // reference of its own, so setting the same volume again survives this unref.
  if (p->volume != nullptr)
    g_object_unref(p->volume);
  p->volume = static_cast<FolvanVfsVolume *>(g_value_dup_object(value));
}

void renderer_finalize(GObject *object)
{
  Private *p = priv(object);
  if (p->volume != nullptr)
    g_object_unref(p->volume);
  G_OBJECT_CLASS(g_parent_class)->finalize(object);
}

void renderer_render(GtkCellRenderer *cell, GdkWindow *window, GtkWidget *widget,
                     GdkRectangle *background_area, GdkRectangle *cell_area,
                     GdkRectangle *expose_area, GtkCellRendererState flags)
{
  FolvanVfsVolume *volume = priv(cell)->volume;
  if (volume == nullptr) {
    g_parent_class->render(cell, window, widget, background_area, cell_area, expose_area, flags);
    return;
  }
  gint size = 16;
  g_object_get(cell, "size", &size, nullptr);
  GtkIconTheme *theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(widget));
  const gchar *name = folvan_vfs_volume_lookup_icon_name_with(volume, folvan_icon_theme_has_icon, theme);
  folvan::ObjectPtr<FolvanIconFactory> factory(folvan_icon_factory_get_for_icon_theme(theme));
  GdkPixbuf *icon = folvan_icon_factory_load_icon_at_size(factory.get(), name, size, TRUE);
  if (icon == nullptr)
    return;
  const gint w = cell_area->width - 2 * gint(cell->xpad), h = cell_area->height - 2 * gint(cell->ypad);
  // The padding counts on both sides: a cell 20 wide with xpad 2 leaves 16, so a 24 pixel icon is
  // scaled down. MAX keeps the target at 1 or more when the padding eats up the cell.
  if (gdk_pixbuf_get_width(icon) > w || gdk_pixbuf_get_height(icon) > h) {
    GdkPixbuf *smaller = qel_gdk_pixbuf_scale_down(icon, TRUE, MAX(w, 1), MAX(h, 1));
    g_object_unref(icon);
    icon = smaller;
  }
  if (!folvan_vfs_volume_is_mounted(volume)) {
    GdkPixbuf *faded = qel_gdk_pixbuf_lucent(icon, 50);
    g_object_unref(icon);
    icon = faded;
  }
  const gint iw = gdk_pixbuf_get_width(icon), ih = gdk_pixbuf_get_height(icon);
  // Centred in the whole cell: with x 10, width 24 and an icon 16 wide, the left edge is 10 + 4 =
  // 14.
  GdkRectangle area = {cell_area->x + (cell_area->width - iw) / 2,
                       cell_area->y + (cell_area->height - ih) / 2, iw, ih};
  GdkRectangle draw;
  // Fills just the exposed part, while the pixbuf's origin stays at the icon's own corner, so a
  // partial redraw lines up with what is already on screen.
  if (gdk_rectangle_intersect(expose_area, &area, &draw)) {
    cairo_t *cr = gdk_cairo_create(window);
    gdk_cairo_set_source_pixbuf(cr, icon, area.x, area.y);
    gdk_cairo_rectangle(cr, &draw);
    cairo_fill(cr);
    cairo_destroy(cr);
  }
  g_object_unref(icon);
}

void renderer_class_init(gpointer klass, gpointer)
{
  g_parent_class = GTK_CELL_RENDERER_CLASS(g_type_class_peek_parent(klass));
  g_type_class_adjust_private_offset(klass, &g_private_offset);
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = renderer_get_property;
  object_class->set_property = renderer_set_property;
  object_class->finalize = renderer_finalize;
  GTK_CELL_RENDERER_CLASS(klass)->render = renderer_render;
  g_object_class_install_property(
      object_class, PROP_VOLUME,
      g_param_spec_object("volume", "volume", "volume", FOLVAN_VFS_TYPE_VOLUME,
                          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
}

} // namespace

GType folvan_shortcuts_icon_renderer_get_type(void)
{
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    GTypeQuery query;
    g_type_query(FOLVAN_TYPE_ICON_RENDERER, &query);
    const GType t = g_type_register_static_simple(
        FOLVAN_TYPE_ICON_RENDERER, g_intern_static_string("FolvanShortcutsIconRenderer"),
        query.class_size, renderer_class_init, query.instance_size, nullptr, GTypeFlags(0));
    // The offset is stored before g_once_init_leave publishes the type, because class_init reads
    // it when the first instance is made.
    g_private_offset = g_type_add_instance_private(t, sizeof(Private));
    g_once_init_leave(&type, t);
  }
  return type;
}

GtkCellRenderer *folvan_shortcuts_icon_renderer_new(void)
{
  return GTK_CELL_RENDERER(g_object_new(FOLVAN_TYPE_SHORTCUTS_ICON_RENDERER, nullptr));
}
