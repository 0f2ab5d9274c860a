// PexaHeading draws itself into a window of its own so that the base colour fills the whole
// strip, not only the part under the text.

#include "widgets/pexa-heading.h"
#include "widgets/qel-gdk-pixbuf.h"

#include <cstring>

namespace
{

// Serves both as the gap between icon and text and as the total outer padding per axis, half of it
// (6 pixels) on each side.
constexpr gint kSpacing = 12;
// Requested size for icons looked up by name, and also the minimum content height. A pixbuf set
// directly is drawn at its own size and may be larger.
constexpr gint kIconSize = 48;

// GObject reserves property id 0, so PROP_0 only takes up that value and the real ids start at 1.
enum { PROP_0, PROP_ICON, PROP_ICON_NAME, PROP_SUBTITLE, PROP_TITLE };

} // namespace

// The parent instance must stay first, because the GObject cast macros reinterpret the same
// pointer. The instance owns one reference on the icon and its own copy of each string, and any of
// the four may be null.
struct _PexaHeading {
  GtkWidget parent;
  GdkPixbuf *icon;
  // Used only while icon is null; an explicit pixbuf takes precedence.
  gchar *icon_name;
  gchar *subtitle;
  gchar *title;
};

struct _PexaHeadingClass {
  GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(PexaHeading, pexa_heading, GTK_TYPE_WIDGET)

static GdkPixbuf *heading_make_pixbuf(PexaHeading *heading)
{
  // Both branches give the caller a reference to drop, so size request and expose can unref the
  // result without knowing where it came from. Null means there is no icon to lay out.
  if (heading->icon != nullptr)
    return GDK_PIXBUF(g_object_ref(heading->icon));
  if (heading->icon_name == nullptr)
    return nullptr;
  // The lookup runs on every call and nothing is cached, so each measurement or redraw uses the
  // theme of the widget's current screen.
  GtkIconTheme *theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(heading)));
  return qel_gdk_pixbuf_new_from_theme(theme, heading->icon_name, kIconSize,
                                       GTK_ICON_LOOKUP_USE_BUILTIN, nullptr);
}

// Builds the one text block that is both measured and drawn, so the requested size and the painted
// text agree. The caller owns the returned layout.
static PangoLayout *heading_make_layout(PexaHeading *heading)
{
  GString *text = g_string_new(nullptr);
  if (heading->title != nullptr)
    g_string_append(text, heading->title);
  if (heading->subtitle != nullptr && *heading->subtitle != '\0') {
    // The line break is added only when there is a title to separate, so a subtitle alone stays on
    // the first line.
    if (heading->title != nullptr)
      g_string_append_c(text, '\n');
    g_string_append(text, heading->subtitle);
  }
  PangoLayout *layout = gtk_widget_create_pango_layout(GTK_WIDGET(heading), text->str);
  if (heading->title != nullptr) {
    // Pango attribute ranges count bytes, not characters, so strlen gives the right end: "Été" is
    // 3 characters but 5 bytes in UTF-8, giving the range 0 to 5. The subtitle after it keeps the
    // normal weight and size.
    const guint end = guint(strlen(heading->title));
    PangoAttrList *attrs = pango_attr_list_new();
    PangoAttribute *weight = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
    weight->start_index = 0;
    weight->end_index = end;
    // The list takes ownership of the attribute, so it must not be freed here.
    pango_attr_list_insert(attrs, weight);
    PangoAttribute *scale = pango_attr_scale_new(PANGO_SCALE_LARGE);
    scale->start_index = 0;
    scale->end_index = end;
    pango_attr_list_insert(attrs, scale);
    pango_layout_set_attributes(layout, attrs);
    // The layout holds its own reference to the list; this drops only the local one.
    pango_attr_list_unref(attrs);
  }
  g_string_free(text, TRUE);
  return layout;
}

// With a 48x48 icon and 200x40 text, the width is 48 + 12 + 200 + 12 = 272 and the height is 48 +
// 12 = 60. Without an icon the gap goes too, but the height still allows for 48 pixels. The sums
// must match the offsets used in heading_expose.
static void heading_size_request(GtkWidget *widget, GtkRequisition *requisition)
{
  PexaHeading *heading = PEXA_HEADING(widget);
  gint width = 0, height = 0;
  PangoLayout *layout = heading_make_layout(heading);
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  gint icon_width = 0, icon_height = 0;
  if (GdkPixbuf *pixbuf = heading_make_pixbuf(heading)) {
    icon_width = gdk_pixbuf_get_width(pixbuf) + kSpacing;
    icon_height = gdk_pixbuf_get_height(pixbuf);
    g_object_unref(pixbuf);
  }
  requisition->width = icon_width + width + kSpacing;
  requisition->height = MAX(MAX(height, kIconSize), icon_height) + kSpacing;
}

static void heading_size_allocate(GtkWidget *widget, GtkAllocation *allocation)
{
  // The parent handler is not called, so the allocation has to be stored here. Before realization
  // that is enough, since heading_realize creates the window from it.
  widget->allocation = *allocation;
  if (GTK_WIDGET_REALIZED(widget))
    gdk_window_move_resize(widget->window, allocation->x, allocation->y, allocation->width,
                           allocation->height);
}

static void heading_realize(GtkWidget *widget)
{
  GTK_WIDGET_SET_FLAGS(widget, GTK_REALIZED);
  GdkWindowAttr attributes = {};
  attributes.x = widget->allocation.x;
  attributes.y = widget->allocation.y;
  attributes.width = widget->allocation.width;
  attributes.height = widget->allocation.height;
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.visual = gtk_widget_get_visual(widget);
  attributes.colormap = gtk_widget_get_colormap(widget);
  // Without the exposure bit the window would get no expose events and heading_expose would not
  // run.
  attributes.event_mask = gtk_widget_get_events(widget) | GDK_EXPOSURE_MASK;
  widget->window = gdk_window_new(gtk_widget_get_parent_window(widget), &attributes,
                                  GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL | GDK_WA_COLORMAP);
  // Ties the window to the widget so that GTK delivers the window's events to it.
  gdk_window_set_user_data(widget->window, widget);
  // Attaching needs an existing window and may return a different style object, so the result is
  // stored before its colours are read on the next line.
  widget->style = gtk_style_attach(widget->style, widget->window);
  gdk_window_set_background(widget->window, &widget->style->base[GTK_STATE_NORMAL]);
}

static void heading_style_set(GtkWidget *widget, GtkStyle *previous)
{
  // Before realization there is no window to update; heading_realize sets the background itself.
  if (GTK_WIDGET_REALIZED(widget))
    gdk_window_set_background(widget->window, &widget->style->base[GTK_STATE_NORMAL]);
  GTK_WIDGET_CLASS(pexa_heading_parent_class)->style_set(widget, previous);
}

static gboolean heading_expose(GtkWidget *widget, GdkEventExpose *event)
{
  PexaHeading *heading = PEXA_HEADING(widget);
  const bool rtl = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
  const gint width = widget->allocation.width, height = widget->allocation.height;
  // x is the leading edge of the next item, in coordinates of the widget's own window, so the
  // allocation's origin is not added. It moves right in left-to-right locales and left in
  // right-to-left ones. At width 272 with a 48 pixel icon and 200 pixel text, left-to-right puts
  // the icon at 6 and the text at 66; right-to-left starts at 266, with the icon at 218 and the
  // text at 6.
  gint x = rtl ? width - kSpacing / 2 : kSpacing / 2;
  if (GdkPixbuf *pixbuf = heading_make_pixbuf(heading)) {
    const gint w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const gint left = rtl ? x - w : x;
    gdk_draw_pixbuf(event->window, nullptr, pixbuf, 0, 0, left, (height - h) / 2, w, h,
                    GDK_RGB_DITHER_NORMAL, 0, 0);
    x = rtl ? x - w - kSpacing : x + w + kSpacing;
    g_object_unref(pixbuf);
  }
  PangoLayout *layout = heading_make_layout(heading);
  gint tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  gtk_paint_layout(widget->style, event->window, GtkStateType(GTK_WIDGET_STATE(widget)), TRUE, &event->area,
                   widget, "heading", rtl ? x - tw : x, (height - th) / 2, layout);
  g_object_unref(layout);
  return FALSE;
}

static void heading_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  PexaHeading *heading = PEXA_HEADING(object);
  switch (prop_id) {
  case PROP_ICON:
    // The GValue takes its own reference, and the string cases below copy, so the caller never
    // shares the heading's ownership.
    g_value_set_object(value, heading->icon);
    break;
  case PROP_ICON_NAME:
    g_value_set_string(value, heading->icon_name);
    break;
  case PROP_SUBTITLE:
    g_value_set_string(value, heading->subtitle);
    break;
  case PROP_TITLE:
    g_value_set_string(value, heading->title);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void heading_set_property(GObject *object, guint prop_id, const GValue *value,
                                 GParamSpec *pspec)
{
  PexaHeading *heading = PEXA_HEADING(object);
  switch (prop_id) {
  case PROP_ICON:
    // Property writes go through the public setters, so g_object_set gets the same checks, resize
    // and notification as a direct call.
    pexa_heading_set_icon(heading, GDK_PIXBUF(g_value_get_object(value)));
    break;
  case PROP_ICON_NAME:
    pexa_heading_set_icon_name(heading, g_value_get_string(value));
    break;
  case PROP_SUBTITLE:
    pexa_heading_set_subtitle(heading, g_value_get_string(value));
    break;
  case PROP_TITLE:
    pexa_heading_set_title(heading, g_value_get_string(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void heading_finalize(GObject *object)
{
  PexaHeading *heading = PEXA_HEADING(object);
  if (heading->icon != nullptr)
    g_object_unref(heading->icon);
  g_free(heading->icon_name);
  g_free(heading->subtitle);
  g_free(heading->title);
  G_OBJECT_CLASS(pexa_heading_parent_class)->finalize(object);
}

static AtkObject *heading_get_accessible(GtkWidget *widget)
{
  AtkObject *object = GTK_WIDGET_CLASS(pexa_heading_parent_class)->get_accessible(widget);
  // The parent implementation keeps ownership of the accessible, so it is returned without an
  // extra reference.
  atk_object_set_role(object, ATK_ROLE_HEADER);
  return object;
}

static void pexa_heading_class_init(PexaHeadingClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->finalize = heading_finalize;
  gobject_class->get_property = heading_get_property;
  gobject_class->set_property = heading_set_property;
  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->realize = heading_realize;
  widget_class->size_request = heading_size_request;
  widget_class->size_allocate = heading_size_allocate;
  widget_class->style_set = heading_style_set;
  widget_class->expose_event = heading_expose;
  widget_class->get_accessible = heading_get_accessible;
  // The names, nicks and blurbs are string literals, so GObject can keep the pointers instead of
  // copying them.
  const GParamFlags flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      gobject_class, PROP_ICON,
      g_param_spec_object("icon", "icon", "icon", GDK_TYPE_PIXBUF, flags));
  g_object_class_install_property(
      gobject_class, PROP_ICON_NAME,
      g_param_spec_string("icon-name", "icon-name", "icon-name", nullptr, flags));
  g_object_class_install_property(
      gobject_class, PROP_SUBTITLE,
      g_param_spec_string("subtitle", "subtitle", "subtitle", nullptr, flags));
  g_object_class_install_property(gobject_class, PROP_TITLE,
                                  g_param_spec_string("title", "title", "title", nullptr, flags));
}

// GObject zero-fills new instances, so all four fields already start as null.
static void pexa_heading_init(PexaHeading *) {}

GtkWidget *pexa_heading_new(void) { return GTK_WIDGET(g_object_new(PEXA_TYPE_HEADING, nullptr)); }

GdkPixbuf *pexa_heading_get_icon(PexaHeading *heading)
{
  g_return_val_if_fail(PEXA_IS_HEADING(heading), nullptr);
  return heading->icon;
}

void pexa_heading_set_icon(PexaHeading *heading, GdkPixbuf *icon)
{
  g_return_if_fail(PEXA_IS_HEADING(heading));
  g_return_if_fail(icon == NULL || GDK_IS_PIXBUF(icon));
  // Setting the same pixbuf again causes neither a resize nor a notification. The string setters
  // have no such shortcut and notify even for equal text.
  if (heading->icon == icon)
    return;
  if (icon != nullptr)
    g_object_ref(icon);
  if (heading->icon != nullptr)
    g_object_unref(heading->icon);
  heading->icon = icon;
  gtk_widget_queue_resize(GTK_WIDGET(heading));
  g_object_notify(G_OBJECT(heading), "icon");
}

const gchar *pexa_heading_get_icon_name(PexaHeading *heading)
{
  g_return_val_if_fail(PEXA_IS_HEADING(heading), nullptr);
  return heading->icon_name;
}

// Shared by the three string setters; name must be the installed property name. A null text clears
// the field, as g_strdup returns null for null.
static void replace_text(PexaHeading *heading, gchar **field, const gchar *text, const char *name)
{
  // Copy before freeing: text may be the field's own pointer, for example one returned by
  // pexa_heading_get_title.
  gchar *copy = g_strdup(text);
  g_free(*field);
  *field = copy;
  gtk_widget_queue_resize(GTK_WIDGET(heading));
  g_object_notify(G_OBJECT(heading), name);
}

void pexa_heading_set_icon_name(PexaHeading *heading, const gchar *icon_name)
{
  g_return_if_fail(PEXA_IS_HEADING(heading));
  replace_text(heading, &heading->icon_name, icon_name, "icon-name");
}

const gchar *pexa_heading_get_subtitle(PexaHeading *heading)
{
  g_return_val_if_fail(PEXA_IS_HEADING(heading), nullptr);
  return heading->subtitle;
}

void pexa_heading_set_subtitle(PexaHeading *heading, const gchar *subtitle)
{
  g_return_if_fail(PEXA_IS_HEADING(heading));
  // Pango needs valid UTF-8, so other text is refused with a warning and the old subtitle stays.
  g_return_if_fail(subtitle == NULL || g_utf8_validate(subtitle, -1, NULL));
  replace_text(heading, &heading->subtitle, subtitle, "subtitle");
}

const gchar *pexa_heading_get_title(PexaHeading *heading)
{
  g_return_val_if_fail(PEXA_IS_HEADING(heading), nullptr);
  return heading->title;
}

void pexa_heading_set_title(PexaHeading *heading, const gchar *title)
{
  g_return_if_fail(PEXA_IS_HEADING(heading));
  g_return_if_fail(title == NULL || g_utf8_validate(title, -1, NULL));
  replace_text(heading, &heading->title, title, "title");
}
