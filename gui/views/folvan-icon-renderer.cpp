/*
 * Turns one cell's file into pixels: it loads the icon for the nominal size, shrinks it to the
 * cell, centres it, changes it for the file's and widget's state, and then lays emblems over its
 * corners. The view sets the file and the other properties before a cell is measured or drawn, and
 * the instance keeps them until they are set again. Measuring and drawing share one box
 * calculation, so the space asked for matches the icon requested. Pixel effects work on images
 * owned by the drawing code, and each step hands its result on in place of its input.
 */
#include <algorithm>
#include <utility>

#include "base/folvan-owned.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/views/folvan-icon-renderer.h"

#include "widgets/qel-gdk-pixbuf.h"

// The renderer asks the icon factory of the widget's screen for every cell it draws; the
// factory's cache makes that cheap. Its queue limit is about the number of cells of this size
// that fit in the window, so thumbnails of files scrolled away are dropped from the queue.

namespace {

// Cap for wide icons. It meets the two-thirds rule in draw_emblems without a jump: a width of 53
// gives 35, a width of 54 gives 36.
constexpr gint kMaxEmblemSize = 36;

/* The selection tint; the other state effects are the widget library's image utilities. */
GdkPixbuf *with_alpha_copy(GdkPixbuf *src)
{
  // Both branches return a new pixbuf, so colorize can write into the result without touching the
  // source, which other code may still be showing.
  return gdk_pixbuf_get_has_alpha(src) ? gdk_pixbuf_copy(src)
                                       : gdk_pixbuf_add_alpha(src, FALSE, 0, 0, 0);
}

template <typename F> void for_each_pixel(GdkPixbuf *p, F f)
{
  const gint w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
  // Rows may be padded, so a row starts at y * stride and not at y * w * n; f receives the address
  // of the pixel's first channel.
  const gint stride = gdk_pixbuf_get_rowstride(p), n = gdk_pixbuf_get_n_channels(p);
  guchar *pixels = gdk_pixbuf_get_pixels(p);
  for (gint y = 0; y < h; y++)
    for (gint x = 0; x < w; x++)
      f(pixels + y * stride + x * n);
}

GdkPixbuf *colorize(GdkPixbuf *src, const GdkColor *color)
{
  GdkPixbuf *dst = with_alpha_copy(src);
  // GdkColor channels have 16 bits, so the division gives factors from 0 to 257: 65535 becomes 257
  // and 32768 becomes 128.
  const guint k[3] = {color->red / 255u, color->green / 255u, color->blue / 255u};
  for_each_pixel(dst, [&k](guchar *p) {
    // Multiplies the three colour channels and leaves alpha alone, so transparent parts stay
    // transparent. With a factor of 128 a channel of 200 becomes 100; with 257 it stays 200.
    for (int i = 0; i < 3; i++)
      p[i] = (guchar)std::min(255u, p[i] * k[i] / 256u);
  });
  return dst;
}

/* Replaces *image with effect(*image). */
template <typename F> void apply(GdkPixbuf **image, F effect)
{
  GdkPixbuf *changed = effect(*image);
  // The old image is released after the effect has read it. The effect must therefore return a
  // reference of its own.
  g_object_unref(*image);
  *image = changed;
}

// One hook for the whole process. While it is NULL, state_effects treats no file as cut.
FolvanIconRendererCutFunc cut_func;

} // namespace

struct _FolvanIconRenderer {
  GtkCellRenderer __parent__;
  // Compared with file by address, so the drop highlight needs both properties to hold the same
  // object.
  FolvanFile *drop_file; /* owned, or NULL */
  FolvanFile *file;      /* owned, or NULL */
  gboolean emblems;
  // Gates the selection tint and the brightening; cut, hidden and insensitive effects are applied
  // regardless of it.
  gboolean follow_state;
  // An icon size enum value that is also used directly as a number of pixels by
  // folvan_icon_renderer_get_box.
  gint size;
};

enum {
  PROP_0,
  PROP_DROP_FILE,
  PROP_FILE,
  PROP_EMBLEMS,
  PROP_FOLLOW_STATE,
  PROP_SIZE,
  N_PROPS,
};
static GParamSpec *props[N_PROPS];

G_DEFINE_TYPE(FolvanIconRenderer, folvan_icon_renderer, GTK_TYPE_CELL_RENDERER)

static void folvan_icon_renderer_get_property(GObject *object, guint prop_id, GValue *value,
                                              GParamSpec *pspec)
{
  auto *self = FOLVAN_ICON_RENDERER(object);
  switch (prop_id) {
  case PROP_DROP_FILE:
    g_value_set_object(value, self->drop_file);
    break;
  case PROP_FILE:
    g_value_set_object(value, self->file);
    break;
  case PROP_EMBLEMS:
    g_value_set_boolean(value, self->emblems);
    break;
  case PROP_FOLLOW_STATE:
    g_value_set_boolean(value, self->follow_state);
    break;
  case PROP_SIZE:
    g_value_set_enum(value, self->size);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void folvan_icon_renderer_set_property(GObject *object, guint prop_id, const GValue *value,
                                              GParamSpec *pspec)
{
  auto *self = FOLVAN_ICON_RENDERER(object);
  switch (prop_id) {
  case PROP_DROP_FILE:
    // Takes the new reference before dropping the old one and accepts NULL, which makes the cell
    // draw nothing. The setters just store; they queue no redraw.
    g_set_object(&self->drop_file, static_cast<FolvanFile *>(g_value_get_object(value)));
    break;
  case PROP_FILE:
    g_set_object(&self->file, static_cast<FolvanFile *>(g_value_get_object(value)));
    break;
  case PROP_EMBLEMS:
    self->emblems = g_value_get_boolean(value);
    break;
  case PROP_FOLLOW_STATE:
    self->follow_state = g_value_get_boolean(value);
    break;
  case PROP_SIZE:
    self->size = g_value_get_enum(value);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void folvan_icon_renderer_finalize(GObject *object)
{
  auto *self = FOLVAN_ICON_RENDERER(object);
  g_clear_object(&self->drop_file);
  g_clear_object(&self->file);
  G_OBJECT_CLASS(folvan_icon_renderer_parent_class)->finalize(object);
}

static void folvan_icon_renderer_get_size(GtkCellRenderer *cell, GtkWidget *widget,
                                          GdkRectangle *cell_area, gint *x_offset, gint *y_offset,
                                          gint *width, gint *height)
{
  auto *self = FOLVAN_ICON_RENDERER(cell);
  gint w, h;
  folvan_icon_renderer_get_box(self->size, &w, &h);
  if (cell_area != nullptr) {
    // Right-to-left layouts mirror the alignment, so 0.25 becomes 0.75.
    gfloat xalign = cell->xalign;
    if (gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL)
      xalign = 1.0f - xalign;
    // The free space is shared out by the alignment: an area of 100, an icon of 48 and an
    // alignment of 0.5 give 26 plus the padding. A cell smaller than the icon gives the padding
    // alone.
    if (x_offset != nullptr)
      *x_offset = (gint)cell->xpad + std::max(0, (gint)(xalign * (cell_area->width - w)));
    if (y_offset != nullptr)
      *y_offset = (gint)cell->ypad + std::max(0, (gint)(cell->yalign * (cell_area->height - h)));
  } else {
    if (x_offset != nullptr)
      *x_offset = 0;
    if (y_offset != nullptr)
      *y_offset = 0;
  }
  // The size includes padding on both sides: a nominal 128 with an xpad of 2 reports a width of
  // 164.
  if (width != nullptr)
    *width = w + 2 * (gint)cell->xpad;
  if (height != nullptr)
    *height = h + 2 * (gint)cell->ypad;
}

namespace {

GdkPixbuf *state_effects(FolvanIconRenderer *self, GtkWidget *widget, GdkPixbuf *image,
                         GtkCellRendererState flags)
{
  // Takes over the caller's reference to image and returns one in its place. Cut is tested first,
  // so a file that is both cut and hidden is faded once, by the cut value.
  if (cut_func != nullptr && cut_func(widget, self->file))
    apply(&image, [](GdkPixbuf *p) { return qel_gdk_pixbuf_lucent(p, 50); });
  else if (folvan_file_is_hidden(self->file))
    apply(&image, [](GdkPixbuf *p) { return qel_gdk_pixbuf_lucent(p, 75); });

  if (self->follow_state) {
    if ((flags & GTK_CELL_RENDERER_SELECTED) != 0) {
      // A selected row in an unfocused widget uses the style's ACTIVE colour, so it looks
      // different from one with the focus.
      const GtkStateType state = gtk_widget_has_focus(widget) ? GTK_STATE_SELECTED : GTK_STATE_ACTIVE;
      const GdkColor *color = &widget->style->base[state];
      apply(&image, [color](GdkPixbuf *p) { return colorize(p, color); });
    }
    // Runs after the tint, so a selected file under the pointer is tinted and then brightened.
    if ((flags & GTK_CELL_RENDERER_PRELIT) != 0 || (self->drop_file != nullptr && self->drop_file == self->file))
      apply(&image, qel_gdk_pixbuf_brighten);
  }

  GtkCellRenderer *cell = GTK_CELL_RENDERER(self);
  if (!gtk_widget_is_sensitive(widget) || !cell->sensitive) {
    GtkIconSource *source = gtk_icon_source_new();
    gtk_icon_source_set_pixbuf(source, image);
    // The style applies its insensitive look to the source; passing -1 as the size below makes it
    // render without scaling.
    gtk_icon_source_set_size(source, GTK_ICON_SIZE_SMALL_TOOLBAR);
    gtk_icon_source_set_size_wildcarded(source, FALSE);
    GdkPixbuf *insensitive = gtk_style_render_icon(widget->style, source, gtk_widget_get_direction(widget),
                                                   GTK_STATE_INSENSITIVE, (GtkIconSize)-1, widget,
                                                   "gtkcellrendererpixbuf");
    gtk_icon_source_free(source);
    g_object_unref(image);
    image = insensitive;
  }
  return image;
}

void draw_pixbuf(GdkWindow *window, GdkPixbuf *pixbuf, const GdkRectangle &where,
                 const GdkRectangle *expose_area)
{
  GdkRectangle clip;
  // Limits drawing to the exposed part. An image at x 10 with an exposed area from x 30 is read
  // from its column 20 and drawn at 30.
  if (!gdk_rectangle_intersect(&where, expose_area, &clip))
    return;
  gdk_draw_pixbuf(window, nullptr, pixbuf, clip.x - where.x, clip.y - where.y, clip.x, clip.y,
                  clip.width, clip.height, GDK_RGB_DITHER_NORMAL, 0, 0);
}

void draw_emblems(FolvanIconRenderer *self, FolvanIconFactory *factory, GdkWindow *window,
                  gint w, const GdkRectangle &icon, const GdkRectangle *cell_area,
                  const GdkRectangle *expose_area)
{
  GList *names = folvan_file_get_emblem_names(self->file);
  // Icons narrower than 48 have room for two emblems, which take the two bottom corners.
  const gint max_emblems = w < 48 ? 2 : 4;
  const gint limit = 2 * w <= 107 ? 2 * w / 3 : kMaxEmblemSize;
  gint position = 0;
  gint box_w, box_h;
  folvan_icon_renderer_get_box(self->size, &box_w, &box_h);
  for (GList *l = names; l != nullptr && position < max_emblems; l = l->next) {
    GdkPixbuf *emblem = folvan_icon_factory_load_icon(factory, static_cast<const gchar *>(l->data),
                                                      box_w, box_h, FALSE);
    // A missing emblem does not advance position, so the next one takes its corner and no gap is
    // left.
    if (emblem == nullptr)
      continue;
    const gint ew0 = gdk_pixbuf_get_width(emblem), eh0 = gdk_pixbuf_get_height(emblem);
    if (std::max(ew0, eh0) > limit) {
      GdkPixbuf *scaled = folvan_gdk_pixbuf_scale_ratio(emblem, limit, limit);
      g_object_unref(emblem);
      emblem = scaled;
    }
    // Measured again because scaling may have changed the size that the placement needs.
    const gint ew = gdk_pixbuf_get_width(emblem), eh = gdk_pixbuf_get_height(emblem);
    // An emblem is centred on the icon's corner but kept inside the cell: an icon at x 10 of width
    // 48 puts a 16 wide emblem at 50, or at 44 when the cell ends at 60.
    const gint right = std::min(icon.x + icon.width - ew / 2, cell_area->x + cell_area->width - ew);
    const gint left = std::max(icon.x - ew / 2, cell_area->x);
    const gint bottom = std::min(icon.y + icon.height - eh / 2, cell_area->y + cell_area->height - eh);
    const gint top = std::max(icon.y - eh / 2, cell_area->y);
    const GdkRectangle places[4] = {
        {right, bottom, ew, eh}, {left, bottom, ew, eh}, {left, top, ew, eh}, {right, top, ew, eh}};
    draw_pixbuf(window, emblem, places[position++], expose_area);
    g_object_unref(emblem);
  }
  // Frees the list cells; the name strings are left alone.
  g_list_free(names);
}

} // namespace

static void folvan_icon_renderer_render(GtkCellRenderer *cell, GdkWindow *window, GtkWidget *widget,
                                        GdkRectangle *background_area, GdkRectangle *cell_area,
                                        GdkRectangle *expose_area, GtkCellRendererState flags)
{
  auto *self = FOLVAN_ICON_RENDERER(cell);
  if (self->file == nullptr)
    return;
  folvan::ObjectPtr<FolvanIconFactory> factory(
      folvan_icon_factory_get_for_icon_theme(gtk_icon_theme_get_for_screen(gtk_widget_get_screen(widget))));

  const gint limit = _folvan_icon_renderer_queue_limit(widget, background_area);
  FolvanFileIconState state = FOLVAN_FILE_ICON_STATE_DEFAULT;
  // Being the drop target wins over being expanded, so an open folder under a drag shows the drop
  // icon.
  if (self->drop_file != nullptr && self->drop_file == self->file)
    state = FOLVAN_FILE_ICON_STATE_DROP;
  else if (cell->is_expanded)
    state = FOLVAN_FILE_ICON_STATE_OPEN;

  gint w, h;
  folvan_icon_renderer_get_box(self->size, &w, &h);
  GdkPixbuf *loaded = folvan_icon_factory_load_file_icon(factory.get(), self->file, state, w, h, limit);
  // Without an icon there is no rectangle to hang emblems on, so they are skipped too.
  if (loaded == nullptr)
    return;
  // The lower bound of 1 keeps a collapsed cell from asking for an image of zero or negative size.
  GdkPixbuf *image =
      qel_gdk_pixbuf_scale_down(loaded, TRUE, std::max(cell_area->width, 1), std::max(cell_area->height, 1));
  g_object_unref(loaded);

  GdkRectangle icon = {0, 0, gdk_pixbuf_get_width(image), gdk_pixbuf_get_height(image)};
  icon.x = cell_area->x + (cell_area->width - icon.width) / 2;
  icon.y = cell_area->y + (cell_area->height - icon.height) / 2;
  GdkRectangle clip;
  // The effects work on whole images, so they are skipped when no part of the icon is exposed.
  if (gdk_rectangle_intersect(&icon, expose_area, &clip)) {
    image = state_effects(self, widget, image, flags);
    draw_pixbuf(window, image, icon, expose_area);
  }
  // Releases whichever image is current: the scaled one, or the one state_effects returned for it.
  g_object_unref(image);

  // Comes after the icon so that emblems lie on top, and outside the test above because they can
  // reach past the icon into an exposed area.
  if (self->emblems)
    draw_emblems(self, factory.get(), window, w, icon, cell_area, expose_area);
}

static void folvan_icon_renderer_init(FolvanIconRenderer *self)
{
  self->emblems = TRUE;
  self->size = FOLVAN_ICON_SIZE_SMALL;
}

static void folvan_icon_renderer_class_init(FolvanIconRendererClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_icon_renderer_get_property;
  object_class->set_property = folvan_icon_renderer_set_property;
  object_class->finalize = folvan_icon_renderer_finalize;
  GtkCellRendererClass *cell_class = GTK_CELL_RENDERER_CLASS(klass);
  cell_class->get_size = folvan_icon_renderer_get_size;
  cell_class->render = folvan_icon_renderer_render;

  const auto rw = (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  // Construct properties receive their default while the object is being made, so their defaults
  // here should match the values in init.
  const auto rwc = (GParamFlags)(rw | G_PARAM_CONSTRUCT);
  props[PROP_DROP_FILE] = g_param_spec_object("drop-file", "drop-file", "drop-file", FOLVAN_TYPE_FILE, rw);
  props[PROP_FILE] = g_param_spec_object("file", "file", "file", FOLVAN_TYPE_FILE, rw);
  props[PROP_EMBLEMS] = g_param_spec_boolean("emblems", "emblems", "emblems", TRUE, rwc);
  props[PROP_FOLLOW_STATE] =
      g_param_spec_boolean("follow-state", "follow-state", "follow-state", FALSE, rw);
  props[PROP_SIZE] = g_param_spec_enum("size", "size", "size", FOLVAN_TYPE_ICON_SIZE,
                                       FOLVAN_ICON_SIZE_SMALL, rwc);
  g_object_class_install_properties(object_class, N_PROPS, props);
}

GtkCellRenderer *folvan_icon_renderer_new(void)
{
  return GTK_CELL_RENDERER(g_object_new(FOLVAN_TYPE_ICON_RENDERER, nullptr));
}

void folvan_icon_renderer_get_box(gint size, gint *width, gint *height)
{
  gint w = size, h = size;
  // From 128 up the box is wider than high: 128 gives 160 by 120 and 256 gives 256 by 192, while
  // 64 gives 64 by 64.
  if (size == 128) {
    w = 160;
    h = 120;
  } else if (size > 128) {
    h = 3 * size / 4;
  }
  if (width != nullptr)
    *width = w;
  if (height != nullptr)
    *height = h;
}

void _folvan_icon_renderer_set_cut_func(FolvanIconRendererCutFunc func)
{
  cut_func = func;
}

gint _folvan_icon_renderer_queue_limit(GtkWidget *widget, const GdkRectangle *background_area)
{
  // Stands in for the window size while the widget has no window yet.
  gint ww = 1920, wh = 1080;
  if (widget != nullptr && widget->window != nullptr)
    gdk_drawable_get_size(GDK_DRAWABLE(widget->window), &ww, &wh);
  // The floor of 256 prevents a division by zero for an empty area. A 1920 by 1080 window with 100
  // by 100 cells gives 207; the result is at least 8.
  const gint cell = std::max(256, background_area->width * background_area->height);
  return std::max(8, (ww * wh) / cell);
}
