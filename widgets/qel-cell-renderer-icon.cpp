// The icon renderer of item lists and grids that are not files (applications, theme icons,
// image files chosen as icons).

#include "widgets/qel-cell-renderer-icon.h"

#include <glib/gi18n-lib.h>
#include <algorithm>

#include "base/folvan-owned.h"
#include "widgets/qel-gdk-pixbuf.h"

// Paints one icon per cell from a name or path and a size, both held as properties. get_size works
// from the size property alone and loads nothing. render loads the image anew at each call through
// qel_cell_renderer_icon_load, then shrinks it to the cell, applies the selection, hover and
// insensitive looks in that order, and draws the exposed part in the middle of the cell. The
// loader is public, so other code can get the same image without a cell.
struct _QelCellRendererIcon {
  GtkCellRenderer parent;
  gboolean follow_state;
  // NULL until the property is set, and render then draws nothing.
  gchar *icon; /* owned */
  // In pixels, at least 1; the loader refuses anything smaller.
  gint size;
};

struct _QelCellRendererIconClass {
  GtkCellRendererClass parent_class;
};

namespace
{

enum { PROP_0, PROP_FOLLOW_STATE, PROP_ICON, PROP_SIZE, N_PROPS };
GParamSpec *props[N_PROPS];

/* Of the sizes the theme offers for name, the largest at or below size; size itself for a
 * scalable icon or when none is that small. */
gint theme_size_for(GtkIconTheme *theme, const gchar *name, gint size)
{
  // The array ends with 0 and marks a scalable icon by -1; it belongs to the caller.
  gint *sizes = gtk_icon_theme_get_icon_sizes(theme, name);
  gint best = 0;
  bool scalable = false;
  for (gint *s = sizes; s != nullptr && *s != 0; s++) {
    if (*s == -1)
      scalable = true;
    else if (*s <= size)
      best = MAX(best, *s);
  }
  g_free(sizes);
  // With 16, 32 and 48 on offer, a size of 40 gives 32. With only 48 and 64, a size of 32 finds
  // nothing small enough and stays 32.
  return scalable || best == 0 ? size : best;
}

/* Multiplies each colour channel by colour's channel (as 0 to 257). */
GdkPixbuf *colorize(GdkPixbuf *source, const GdkColor &color)
{
  // The source may be the theme's own image, held only by reference, so its pixels must not be
  // written to.
  GdkPixbuf *result = gdk_pixbuf_copy(source);
  // A full channel gives 65535 / 255 = 257, and (p * 257) >> 8 is p again, so white changes
  // nothing. A half channel of 0x8080 gives 129 and turns 200 into 100. The result never exceeds
  // 255.
  const guint factors[3] = {color.red / 255u, color.green / 255u, color.blue / 255u};
  const gint width = gdk_pixbuf_get_width(result), height = gdk_pixbuf_get_height(result);
  const gint stride = gdk_pixbuf_get_rowstride(result), channels = gdk_pixbuf_get_n_channels(result);
  guchar *pixels = gdk_pixbuf_get_pixels(result);
  for (gint y = 0; y < height; y++) {
    guchar *p = pixels + (gsize)y * stride;
    for (gint x = 0; x < width; x++, p += channels)
      for (int i = 0; i < 3; i++)
        p[i] = (guchar)((p[i] * factors[i]) >> 8);
  }
  return result;
}

} // namespace

G_DEFINE_TYPE(QelCellRendererIcon, qel_cell_renderer_icon, GTK_TYPE_CELL_RENDERER)

static void qel_cell_renderer_icon_get_property(GObject *object, guint prop_id, GValue *value,
                                                GParamSpec *pspec)
{
  auto *renderer = QEL_CELL_RENDERER_ICON(object);
  switch (prop_id) {
  case PROP_FOLLOW_STATE:
    g_value_set_boolean(value, renderer->follow_state);
    break;
  case PROP_ICON:
    g_value_set_string(value, renderer->icon);
    break;
  case PROP_SIZE:
    g_value_set_int(value, renderer->size);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void qel_cell_renderer_icon_set_property(GObject *object, guint prop_id, const GValue *value,
                                                GParamSpec *pspec)
{
  auto *renderer = QEL_CELL_RENDERER_ICON(object);
  switch (prop_id) {
  case PROP_FOLLOW_STATE:
    renderer->follow_state = g_value_get_boolean(value);
    break;
  case PROP_ICON:
    // The old string is released before its pointer is overwritten. A NULL value is copied as NULL
    // and means no icon.
    g_free(renderer->icon);
    renderer->icon = g_value_dup_string(value);
    break;
  case PROP_SIZE:
    // GObject checks the value against the declared range first, so 0 or less does not get here.
    renderer->size = g_value_get_int(value);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void qel_cell_renderer_icon_finalize(GObject *object)
{
  // The string goes before chaining up, because the parent's finalize ends the life of the
  // instance.
  g_free(QEL_CELL_RENDERER_ICON(object)->icon);
  G_OBJECT_CLASS(qel_cell_renderer_icon_parent_class)->finalize(object);
}

static void qel_cell_renderer_icon_get_size(GtkCellRenderer *cell, GtkWidget *widget,
                                            GdkRectangle *cell_area, gint *x_offset,
                                            gint *y_offset, gint *width, gint *height)
{
  auto *renderer = QEL_CELL_RENDERER_ICON(cell);
  // The full size is reserved whatever the image measures, so cells keep one size even when an
  // image turns out smaller or fails to load.
  const gint w = renderer->size + 2 * (gint)cell->xpad;
  const gint h = renderer->size + 2 * (gint)cell->ypad;
  if (cell_area != nullptr) {
    // Right-to-left text mirrors the alignment: 0.2 becomes 0.8.
    const gfloat xalign = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL ? 1.0f - cell->xalign
                                                                               : cell->xalign;
    // The offset includes the padding: in a cell 100 wide, a size of 48 with xpad 2 makes w 52,
    // and an xalign of 0.5 gives 24 + 2 = 26. MAX keeps a cell that is too small from giving a
    // negative offset.
    if (x_offset != nullptr)
      *x_offset = MAX(0, (gint)(xalign * (cell_area->width - w))) + (gint)cell->xpad;
    if (y_offset != nullptr)
      *y_offset = MAX(0, (gint)(cell->yalign * (cell_area->height - h))) + (gint)cell->ypad;
  } else {
    if (x_offset != nullptr)
      *x_offset = 0;
    if (y_offset != nullptr)
      *y_offset = 0;
  }
  if (width != nullptr)
    *width = w;
  if (height != nullptr)
    *height = h;
}

GdkPixbuf *qel_cell_renderer_icon_load(const gchar *icon, gint size, GdkScreen *screen,
                                       GError **error)
{
  g_return_val_if_fail(icon != NULL, NULL);
  g_return_val_if_fail(size > 0, NULL);
  g_return_val_if_fail(GDK_IS_SCREEN(screen), NULL);
  /* files are read at the thumbnail sizes of the shared cache: normal, or large above 128 */
  const gint file_size = size <= 128 ? 128 : 256;
  // A path bypasses the theme. The size only picks the decoding box here, so a size of 48 can
  // return an image up to 128 pixels wide, which render then shrinks.
  if (g_path_is_absolute(icon))
    return qel_gdk_pixbuf_new_from_file_at_max_size(icon, file_size, file_size, TRUE, error);
  GtkIconTheme *theme = gtk_icon_theme_get_for_screen(screen);
  // Asking for a size the theme really has avoids resampling: a 32 pixel image is used as it is
  // for a size of 40.
  const gint lookup = theme_size_for(theme, icon, size);
  GtkIconInfo *info = gtk_icon_theme_lookup_icon(theme, icon, lookup, (GtkIconLookupFlags)0);
  if (info == nullptr) {
    g_set_error(error, GTK_ICON_THEME_ERROR, GTK_ICON_THEME_NOT_FOUND,
                _("Icon \"%s\" not present in theme"), icon);
    return nullptr;
  }
  GdkPixbuf *pixbuf = nullptr;
  /* the file is read here rather than through the icon information, whose loading keeps a
   * few bytes of every image it loads */
  const gchar *filename = gtk_icon_info_get_filename(info);
  // Vector files are drawn at the larger file_size and left for render to shrink; other files are
  // fitted to the lookup size.
  if (filename != nullptr && g_str_has_suffix(filename, ".svg"))
    pixbuf = qel_gdk_pixbuf_new_from_file_at_max_size(filename, file_size, file_size, TRUE, error);
  else if (filename != nullptr)
    pixbuf = gdk_pixbuf_new_from_file_at_size(filename, lookup, lookup, error);
  else if (GdkPixbuf *builtin = gtk_icon_info_get_builtin_pixbuf(info))
    pixbuf = GDK_PIXBUF(g_object_ref(builtin)); /* borrowed from the theme */
  else
    g_set_error(error, GTK_ICON_THEME_ERROR, GTK_ICON_THEME_FAILED, _("Icon \"%s\" has no image"),
                icon);
  // filename and builtin belong to info, so it is freed only after the image is read or
  // referenced.
  gtk_icon_info_free(info);
  return pixbuf;
}

static void qel_cell_renderer_icon_render(GtkCellRenderer *cell, GdkWindow *window,
                                          GtkWidget *widget, GdkRectangle *,
                                          GdkRectangle *cell_area, GdkRectangle *expose_area,
                                          GtkCellRendererState flags)
{
  auto *renderer = QEL_CELL_RENDERER_ICON(cell);
  if (renderer->icon == nullptr)
    return;
  folvan::ErrorPtr error;
  folvan::ObjectPtr<GdkPixbuf> icon(qel_cell_renderer_icon_load(
      renderer->icon, renderer->size, gtk_widget_get_screen(widget), error.out()));
  // A failed load leaves the cell empty and warns at each render. A file name may not be UTF-8 and
  // is converted for the message; a themed name is used as it is.
  if (!icon) {
    folvan::CharPtr display(g_path_is_absolute(renderer->icon)
                                ? g_filename_display_name(renderer->icon)
                                : g_strdup(renderer->icon));
    g_warning("Failed to load \"%s\": %s", display.get(), error ? error->message : "");
    return;
  }
  // The lower limit of 1 is for cells without any room, as the scaling refuses a box of 0. A 128 x
  // 64 image in a 48 x 48 cell becomes 48 x 24.
  if (gdk_pixbuf_get_width(icon.get()) > cell_area->width ||
      gdk_pixbuf_get_height(icon.get()) > cell_area->height)
    icon.reset(qel_gdk_pixbuf_scale_down(icon.get(), TRUE, MAX(1, cell_area->width),
                                         MAX(1, cell_area->height)));
  if (renderer->follow_state) {
    // The tint comes before the brightening, and the order shows: with a factor of 129, a value of
    // 200 becomes 100 and then 136, while the other way round it would end at 125.
    if (flags & GTK_CELL_RENDERER_SELECTED) {
      const GtkStateType state = gtk_widget_has_focus(widget) ? GTK_STATE_SELECTED : GTK_STATE_ACTIVE;
      icon.reset(colorize(icon.get(), widget->style->base[state]));
    }
    if (flags & GTK_CELL_RENDERER_PRELIT)
      icon.reset(qel_gdk_pixbuf_brighten(icon.get()));
  }
  // Either the widget or the cell being insensitive is enough. The icon size of -1 asks the style
  // not to scale, so the image keeps the size fitted above while the style greys it.
  if (!gtk_widget_is_sensitive(widget) || !cell->sensitive) {
    GtkIconSource *source = gtk_icon_source_new();
    gtk_icon_source_set_pixbuf(source, icon.get());
    gtk_icon_source_set_size(source, GTK_ICON_SIZE_SMALL_TOOLBAR);
    gtk_icon_source_set_size_wildcarded(source, FALSE);
    icon.reset(gtk_style_render_icon(widget->style, source, gtk_widget_get_direction(widget),
                                     GTK_STATE_INSENSITIVE, (GtkIconSize)-1, widget,
                                     "gtkcellrendererpixbuf"));
    gtk_icon_source_free(source);
  }
  // An image 48 wide in a cell at x 10 and 100 wide starts at 10 + 26 = 36.
  GdkRectangle box = {cell_area->x + (cell_area->width - gdk_pixbuf_get_width(icon.get())) / 2,
                      cell_area->y + (cell_area->height - gdk_pixbuf_get_height(icon.get())) / 2,
                      gdk_pixbuf_get_width(icon.get()), gdk_pixbuf_get_height(icon.get())};
  GdkRectangle draw = box;
  // Only the exposed part is drawn, and nothing when the two do not meet. With the box at 36 and
  // the exposure starting at 50, drawing starts at column 14 of the image.
  if (expose_area != nullptr && !gdk_rectangle_intersect(expose_area, &box, &draw))
    return;
  gdk_draw_pixbuf(window, widget->style->black_gc, icon.get(), draw.x - box.x, draw.y - box.y,
                  draw.x, draw.y, draw.width, draw.height, GDK_RGB_DITHER_NORMAL, 0, 0);
}

static void qel_cell_renderer_icon_init(QelCellRendererIcon *renderer)
{
  // These must match the defaults declared in class_init, since GObject does not apply those by
  // itself to properties that are not set at construction.
  renderer->follow_state = TRUE;
  renderer->size = 48;
}

static void qel_cell_renderer_icon_class_init(QelCellRendererIconClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = qel_cell_renderer_icon_get_property;
  object_class->set_property = qel_cell_renderer_icon_set_property;
  object_class->finalize = qel_cell_renderer_icon_finalize;
  GtkCellRendererClass *renderer_class = GTK_CELL_RENDERER_CLASS(klass);
  renderer_class->get_size = qel_cell_renderer_icon_get_size;
  renderer_class->render = qel_cell_renderer_icon_render;
  const auto flags = (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  props[PROP_FOLLOW_STATE] =
      g_param_spec_boolean("follow-state", "follow-state",
                           _("Render differently based on the selection state."), TRUE, flags);
  props[PROP_ICON] = g_param_spec_string("icon", "icon", _("The icon to render."), nullptr, flags);
  // The minimum of 1 is what upholds the loader's demand for a positive size.
  props[PROP_SIZE] = g_param_spec_int("size", "size", _("The size of the icon to render in pixels."),
                                      1, G_MAXINT, 48, flags);
  g_object_class_install_properties(object_class, N_PROPS, props);
}

GtkCellRenderer *qel_cell_renderer_icon_new(void)
{
  return GTK_CELL_RENDERER(g_object_new(QEL_TYPE_CELL_RENDERER_ICON, NULL));
}
