/*
 * Shows a small busy animation by drawing one frame at a time from a sheet of pictures. Class
 * setup draws the built-in sheet and hands it to the icon theme; realizing a widget loads the
 * sheet the theme offers, and unrealizing drops it. set_animated starts a timer whose ticks
 * advance index and queue a redraw, and the expose handler turns index into a position on the
 * sheet. Turning the animation off only clears a flag, and the timer stops itself at its next
 * tick, so timer_id rather than animated tells whether frames are moving.
 */
#include "gui/views/folvan-throbber.h"

#include <cmath>

// The frames are registered as the theme icon "process-working" so that a theme can bring
// its own; the built-in one is drawn once at class initialisation: frame 0 is a dim ring at
// rest, frames 1..31 a ring of twelve dots whose bright dot walks round.

namespace
{

constexpr int kFrameSize = 16;
constexpr int kColumns = 8;
constexpr int kRows = 4;
constexpr guint kFrameInterval = 25;
constexpr int kDots = 12;

// Returns a new pixbuf of 128 by 64 pixels, owned by the caller, with the 32 frames in rows of
// eight.
GdkPixbuf *draw_builtin_frames()
{
  cairo_surface_t *surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kFrameSize * kColumns, kFrameSize * kRows);
  cairo_t *cr = cairo_create(surface);
  for (int frame = 0; frame < kColumns * kRows; ++frame) {
    // The centre of the frame's square: frame 10 is column 2 of row 1, so its centre is (40, 24).
    const double cx = (frame % kColumns) * kFrameSize + kFrameSize / 2.0;
    const double cy = (frame / kColumns) * kFrameSize + kFrameSize / 2.0;
    for (int dot = 0; dot < kDots; ++dot) {
      const double angle = 2 * M_PI * dot / kDots;
      double alpha = 0.25;
      if (frame > 0) {
        const int lead = (frame - 1) % kDots;
        // Adding kDots keeps the remainder from going negative: with lead 0, dot 11 gives (0 - 11
        // + 12) % 12 = 1, one step behind.
        const int behind = (lead - dot + kDots) % kDots;
        // The tail fades from 1.0 at the lead through 0.87 to 0.35 five steps behind; the
        // remaining dots stay at 0.2.
        alpha = behind < 6 ? 1.0 - behind * 0.13 : 0.2;
      }
      cairo_set_source_rgba(cr, 0.2, 0.2, 0.2, alpha);
      // The dots reach 5.5 + 1.5 = 7 pixels from the centre, less than half a frame, so none
      // spills into the neighbouring picture.
      cairo_arc(cr, cx + 5.5 * std::cos(angle), cy + 5.5 * std::sin(angle), 1.5, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  }
  cairo_destroy(cr);
  // Cairo has to finish pending drawing before its pixel memory is read directly.
  cairo_surface_flush(surface);

  // Cairo keeps premultiplied native-endian ARGB; a pixbuf wants straight RGBA bytes.
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  const guchar *src = cairo_image_surface_get_data(surface);
  // Both images may pad their rows, so each one is walked by its own stride.
  const int src_stride = cairo_image_surface_get_stride(surface);
  guchar *dst = gdk_pixbuf_get_pixels(pixbuf);
  const int dst_stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    const guint32 *s = reinterpret_cast<const guint32 *>(src + y * src_stride);
    guchar *d = dst + y * dst_stride;
    for (int x = 0; x < width; ++x, d += 4) {
      const guint32 p = s[x];
      const guint a = p >> 24;
      // Divides the alpha out again, rounding to nearest: alpha 64 with a stored 13 gives (3315 +
      // 32) / 64 = 52. Fully transparent pixels become 0 instead of dividing by zero.
      auto un = [a](guint c) { return a == 0 ? 0u : (c * 255 + a / 2) / a; };
      d[0] = guchar(un((p >> 16) & 0xff));
      d[1] = guchar(un((p >> 8) & 0xff));
      d[2] = guchar(un(p & 0xff));
      d[3] = guchar(a);
    }
  }
  cairo_surface_destroy(surface);
  return pixbuf;
}

} // namespace

struct _FolvanThrobber {
  GtkWidget __parent__;
  GdkPixbuf *icon; /* owned, while realized */
  gboolean animated;
  // Counts ticks and is reduced to a frame only when drawn, since the number of frames depends on
  // the loaded icon.
  guint index;
  // 0 while no timer runs; this is what keeps a second one from being started.
  guint timer_id;
};

struct _FolvanThrobberClass {
  GtkWidgetClass __parent__;
};

enum {
  PROP_0,
  PROP_ANIMATED,
};

G_DEFINE_TYPE(FolvanThrobber, folvan_throbber, GTK_TYPE_WIDGET)

static gboolean throbber_tick(gpointer data)
{
  gdk_threads_enter();
  FolvanThrobber *throbber = FOLVAN_THROBBER(data);
  // Also the return value: FALSE makes GLib drop the source, which is why timer_id is cleared in
  // that branch.
  gboolean again = throbber->animated;
  if (again) {
    throbber->index++;
  } else {
    throbber->index = 0;
    throbber->timer_id = 0;
  }
  // Needed in the last tick too, to replace the moving picture by the one at rest.
  gtk_widget_queue_draw(GTK_WIDGET(throbber));
  gdk_threads_leave();
  return again;
}

static void folvan_throbber_get_property(GObject *object, guint prop_id, GValue *value,
                                         GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_ANIMATED:
    g_value_set_boolean(value, FOLVAN_THROBBER(object)->animated);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_throbber_set_property(GObject *object, guint prop_id, const GValue *value,
                                         GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_ANIMATED:
    folvan_throbber_set_animated(FOLVAN_THROBBER(object), g_value_get_boolean(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_throbber_destroy(GtkObject *object)
{
  FolvanThrobber *throbber = FOLVAN_THROBBER(object);
  // The timer holds no reference to the widget. The id is cleared because "destroy" can be emitted
  // more than once.
  if (throbber->timer_id != 0) {
    g_source_remove(throbber->timer_id);
    throbber->timer_id = 0;
  }
  GTK_OBJECT_CLASS(folvan_throbber_parent_class)->destroy(object);
}

static void folvan_throbber_realize(GtkWidget *widget)
{
  GTK_WIDGET_CLASS(folvan_throbber_parent_class)->realize(widget);
  GtkIconTheme *theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(widget));
  // Errors are not reported: the icon is then NULL and the expose handler draws nothing.
  FOLVAN_THROBBER(widget)->icon =
      gtk_icon_theme_load_icon(theme, "process-working", kFrameSize, GtkIconLookupFlags(0), nullptr);
}

static void folvan_throbber_unrealize(GtkWidget *widget)
{
  FolvanThrobber *throbber = FOLVAN_THROBBER(widget);
  if (throbber->icon != nullptr) {
    g_object_unref(throbber->icon);
    throbber->icon = nullptr;
  }
  GTK_WIDGET_CLASS(folvan_throbber_parent_class)->unrealize(widget);
}

static void folvan_throbber_size_request(GtkWidget *, GtkRequisition *requisition)
{
  requisition->width = kFrameSize;
  requisition->height = kFrameSize;
}

static gboolean folvan_throbber_expose_event(GtkWidget *widget, GdkEventExpose *event)
{
  FolvanThrobber *throbber = FOLVAN_THROBBER(widget);
  if (throbber->icon == nullptr)
    return TRUE;
  // Counted from the loaded icon, because a theme's sheet can have another grid than the built-in
  // one. One smaller than a single frame is refused below, which also avoids a remainder by zero.
  const int columns = gdk_pixbuf_get_width(throbber->icon) / kFrameSize;
  const int rows = gdk_pixbuf_get_height(throbber->icon) / kFrameSize;
  if (columns < 1 || rows < 1)
    return TRUE;
  guint frame = throbber->index % guint(columns * rows);
  // Frame 0 is the picture at rest, so while the timer runs frame 1 stands in for it and the ring
  // does not blink once per round.
  if (throbber->timer_id != 0 && frame == 0)
    frame = 1;
  // The widget draws on its parent's window, so positions start at its allocation, not at 0.
  GdkRectangle area = {widget->allocation.x, widget->allocation.y, kFrameSize, kFrameSize};
  GdkRectangle clip;
  if (!gdk_rectangle_intersect(&area, &event->area, &clip))
    return TRUE;
  cairo_t *cr = gdk_cairo_create(widget->window);
  gdk_cairo_rectangle(cr, &clip);
  cairo_clip(cr);
  // Shifts the whole sheet so that the wanted frame lies under the clip: frame 10 of eight columns
  // moves it 32 pixels left and 16 up. The casts keep the negative offsets from wrapping as
  // unsigned numbers.
  gdk_cairo_set_source_pixbuf(cr, throbber->icon, area.x - int(frame % columns) * kFrameSize,
                              area.y - int(frame / columns) * kFrameSize);
  cairo_paint(cr);
  cairo_destroy(cr);
  return TRUE;
}

static void folvan_throbber_init(FolvanThrobber *throbber)
{
  // Required by realize, which relies on GtkWidget's own handler, and that one serves only widgets
  // without a window.
  gtk_widget_set_has_window(GTK_WIDGET(throbber), FALSE);
}

static void folvan_throbber_class_init(FolvanThrobberClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = folvan_throbber_get_property;
  gobject_class->set_property = folvan_throbber_set_property;
  GTK_OBJECT_CLASS(klass)->destroy = folvan_throbber_destroy;
  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->realize = folvan_throbber_realize;
  widget_class->unrealize = folvan_throbber_unrealize;
  widget_class->size_request = folvan_throbber_size_request;
  widget_class->expose_event = folvan_throbber_expose_event;
  g_object_class_install_property(
      gobject_class, PROP_ANIMATED,
      g_param_spec_boolean("animated", "animated", "animated", FALSE,
                           GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

  GdkPixbuf *frames = draw_builtin_frames();
  gtk_icon_theme_add_builtin_icon("process-working", kFrameSize, frames);
  // The icon theme keeps its own reference to the pixbuf.
  g_object_unref(frames);
}

GtkWidget *folvan_throbber_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_THROBBER, nullptr));
}

gboolean folvan_throbber_get_animated(const FolvanThrobber *throbber)
{
  g_return_val_if_fail(FOLVAN_IS_THROBBER(throbber), FALSE);
  return throbber->animated;
}

void folvan_throbber_set_animated(FolvanThrobber *throbber, gboolean animated)
{
  g_return_if_fail(FOLVAN_IS_THROBBER(throbber));
  // Any nonzero value counts as TRUE; without this, 2 would differ from a stored 1 and announce a
  // change that is none.
  animated = !!animated;
  if (throbber->animated == animated)
    return;
  throbber->animated = animated;
  // Turning off lets the running timer notice at its next tick and come to rest there.
  if (animated && throbber->timer_id == 0)
    throbber->timer_id = g_timeout_add_full(300, kFrameInterval, throbber_tick, throbber, nullptr);
  g_object_notify(G_OBJECT(throbber), "animated");
}

// Applies the expose handler's rule to the built-in sheet of 32 frames: 0 at rest, otherwise 1 to
// 31, so an index of 32 gives 1.
guint _folvan_throbber_get_frame(const FolvanThrobber *throbber)
{
  g_return_val_if_fail(FOLVAN_IS_THROBBER(throbber), 0);
  if (throbber->timer_id == 0)
    return 0;
  const guint frame = throbber->index % guint(kColumns * kRows);
  return frame == 0 ? 1 : frame;
}
