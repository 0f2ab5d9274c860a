/*
 * Draws and measures text cells for a GTK view and edits them in place with a GtkEntry. Sizing and
 * drawing both start in set_widget, which keeps one layout and the font's measurements in the
 * private struct. get_size then takes the cheapest path that fits (an estimate, a sum of cached
 * advances or a full layout), while render lays the text out in full. Measuring and drawing share
 * that layout, so each user sets it up again before reading it. An edit runs from start_editing to
 * end_editing, which reports the text through "edited" unless the entry was canceled.
 */
#include <math.h>
#include <string.h>
#include <algorithm>
#include <string>

#include "gui/views/folvan-text-renderer.h"

// The layout and the font's metrics belong to the widget last drawn on and are measured again
// only when the widget or its style changes. Editing puts an entry without frame over the
// cell; it ends on "editing-done" or when the entry loses the focus to anything but its own
// context menu.

typedef struct _FolvanTextRendererPrivate FolvanTextRendererPrivate;
struct _FolvanTextRendererPrivate {
  // Underlines the text while the cell is drawn as prelit.
  gboolean follow_prelit;
  // Draws the selection background and the focus ring round the text; focus_width is then reserved
  // on each side.
  gboolean follow_state;
  gchar *text; /* owned, or NULL */
  PangoWrapMode wrap_mode;
  // In pixels: -1 means one unwrapped line sized from the font, 0 or more means text wrapped at
  // that width.
  gint wrap_width;
  gint max_lines; /* > 0: wrapped text stops after this many lines, the last one ellipsized */

  GtkWidget *widget;     /* held; the widget last drawn on */
  PangoLayout *layout;   /* owned, for widget */
  gint char_width;       /* approximate, pixels */
  gint char_height;      /* ascent plus descent, pixels */
  gint focus_width;
  /* the advance of each printable ASCII character in pango units, -1 until measured, and the
   * height of one line: plain names are measured by adding these up */
  gint ascii_advance[0x7f - 0x20];
  gint line_height;

  GtkWidget *entry; /* borrowed while editing */
  // TRUE from the filling of the context menu until its unmapping; on_focus_out ignores a lost
  // focus in between.
  gboolean entry_menu_active;
  guint entry_menu_timer; /* 0 when none */
};

using Private = FolvanTextRendererPrivate;

namespace {

// How long after the context menu closes the entry's focus is looked at.
constexpr guint kPopupCloseDelayMs = 500;
// A larger number is a lower priority in GLib: 300 ranks behind G_PRIORITY_DEFAULT_IDLE (200), so
// pending events, a returning focus among them, are handled before the check.
constexpr gint kPopupClosePriority = 300;
// Both keys name data stored on the entry itself, so a new edit never sees the values of an
// earlier one.
constexpr const char kPathKey[] = "folvan-text-renderer-path";
constexpr const char kSelectEndKey[] = "folvan-text-renderer-select-end";


enum {
  PROP_0,
  PROP_FOLLOW_PRELIT,
  PROP_FOLLOW_STATE,
  PROP_TEXT,
  PROP_WRAP_MODE,
  PROP_WRAP_WIDTH,
  N_PROPS,
};
// Slot 0 stays NULL, because property ids start at 1 and g_object_class_install_properties skips
// the first element.
GParamSpec *props[N_PROPS];

enum { EDITED, N_SIGNALS };
guint signals[N_SIGNALS];

} // namespace

// Stands outside the anonymous namespaces because the header declares the get_type function it
// defines for other code.
G_DEFINE_TYPE_WITH_PRIVATE(FolvanTextRenderer, folvan_text_renderer, GTK_TYPE_CELL_RENDERER)

namespace {

Private *priv(gpointer self)
{
  return static_cast<Private *>(folvan_text_renderer_get_instance_private(FOLVAN_TEXT_RENDERER(self)));
}

// Drops the cached widget with everything measured for it; harmless when there is none. With
// widget NULL the next set_widget finds a difference and measures again, which is how a style or
// wrap width change takes effect.
void forget_widget(FolvanTextRenderer *self)
{
  Private *p = priv(self);
  if (p->widget == nullptr)
    return;
  // The handlers must go before the reference does: they carry self as plain data and would
  // otherwise outlive this renderer on a widget that lives on.
  g_signal_handlers_disconnect_by_data(p->widget, self);
  g_clear_object(&p->layout);
  g_clear_object(&p->widget);
}

// The held reference would keep a destroyed widget in memory, so it is given up on "destroy".
void on_widget_gone(GtkWidget *, gpointer self)
{
  forget_widget(FOLVAN_TEXT_RENDERER(self));
}

void on_style_set(GtkWidget *, GtkStyle *, gpointer self)
{
  forget_widget(FOLVAN_TEXT_RENDERER(self));
}

/* Measures the widget's font once per widget and style. */
void set_widget(FolvanTextRenderer *self, GtkWidget *widget)
{
  Private *p = priv(self);
  // The held reference makes comparing pointers enough: no new widget can turn up at the same
  // address while this one is cached.
  if (p->widget == widget)
    return;
  forget_widget(self);
  if (widget == nullptr)
    return;
  p->widget = GTK_WIDGET(g_object_ref(widget));
  g_signal_connect(widget, "destroy", G_CALLBACK(on_widget_gone), self);
  g_signal_connect(widget, "style-set", G_CALLBACK(on_style_set), self);

  // In single paragraph mode a newline in a name does not start a new line, so an unwrapped text
  // keeps to one row.
  p->layout = gtk_widget_create_pango_layout(widget, nullptr);
  pango_layout_set_auto_dir(p->layout, FALSE);
  pango_layout_set_single_paragraph_mode(p->layout, TRUE);

  PangoContext *context = gtk_widget_get_pango_context(widget);
  PangoFontMetrics *metrics = pango_context_get_metrics(context, widget->style->font_desc,
                                                        pango_context_get_language(context));
  p->char_width = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics));
  p->char_height = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) +
                                pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);

  // Only the height is fixed, to one line of this font; the width stays -1 and get_size still
  // supplies it for each text.
  if (p->wrap_width < 0)
    gtk_cell_renderer_set_fixed_size(GTK_CELL_RENDERER(self), -1, p->char_height);

  gint line_width = 0, padding = 0;
  gtk_widget_style_get(widget, "focus-line-width", &line_width, "focus-padding", &padding, nullptr);
  p->focus_width = line_width + padding;
  // The advances belong to the old font, so each one is marked unmeasured and ascii_width fills
  // them in as characters turn up.
  std::fill(std::begin(p->ascii_advance), std::end(p->ascii_advance), -1);
  p->line_height = -1;
}

/* The width in pixels of a text of printable ASCII characters on one line, from the advances
 * of its characters, or -1 for any other text. Shaping a name with pango costs about a hundred
 * times more, and the compact view measures every name of a folder. Kerning would only make
 * the text narrower than the sum (by a pixel or so), so the sum is the cell's width. */
gint ascii_width(Private *p, const gchar *text)
{
  /* one unwrapped line of text, in pango units */
  auto measure = [p](const gchar *one_line, gint *width, gint *height) {
    // layout_text may have left a wrap width, a line limit, an ellipsis or an underline on the
    // shared layout; any of the first three could distort the measurement.
    pango_layout_set_width(p->layout, -1);
    pango_layout_set_height(p->layout, -1);
    pango_layout_set_ellipsize(p->layout, PANGO_ELLIPSIZE_NONE);
    pango_layout_set_attributes(p->layout, nullptr);
    pango_layout_set_text(p->layout, one_line, -1);
    pango_layout_get_size(p->layout, width, height);
  };
  if (p->line_height < 0) {
    // line_height first receives pango units and is then turned into whole pixels in place,
    // rounded up so that no row of the glyphs is cut.
    measure("X", nullptr, &p->line_height);
    p->line_height = PANGO_PIXELS_CEIL(p->line_height);
  }
  gint width = 0;
  for (const guchar *c = reinterpret_cast<const guchar *>(text); *c != '\0'; c++) {
    // Control characters such as a newline or tab, and each byte of a multibyte UTF-8 character,
    // end up here, and the caller falls back to a real layout. An empty text passes and gives 0.
    if (*c < 0x20 || *c >= 0x7f)
      return -1;
    // A reference into the cache, so the measurement below is stored for later texts. 'A' (0x41)
    // uses slot 0x41 - 0x20 = 33.
    gint &advance = p->ascii_advance[*c - 0x20];
    if (advance < 0) {
      const gchar one[2] = {gchar(*c), '\0'};
      measure(one, &advance, nullptr);
    }
    width += advance;
  }
  // Rounded once for the whole text, not per character: advances of 7168 and 7300 units add up to
  // 14468, which is 14.1 pixels and becomes 15.
  return PANGO_PIXELS_CEIL(width);
}

/* Lays the text out as the properties say; with attributes, when given. */
void layout_text(Private *p, PangoAttrList *attrs)
{
  if (p->wrap_width < 0) {
    pango_layout_set_width(p->layout, -1);
    pango_layout_set_wrap(p->layout, PANGO_WRAP_CHAR);
  } else {
    pango_layout_set_width(p->layout, p->wrap_width * PANGO_SCALE);
    pango_layout_set_wrap(p->layout, p->wrap_mode);
  }
  // A negative height tells pango to count lines instead of units, so max_lines 3 becomes -3. It
  // works only together with an ellipsize mode, so both are set from the same condition, and an
  // unwrapped text ignores max_lines.
  const bool limited = p->max_lines > 0 && p->wrap_width >= 0;
  pango_layout_set_height(p->layout, limited ? -p->max_lines : -1);
  pango_layout_set_ellipsize(p->layout, limited ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
  pango_layout_set_attributes(p->layout, attrs);
  pango_layout_set_text(p->layout, p->text != nullptr ? p->text : "", -1);
}

// Turns the cell's alignment into offsets inside area. The caller passes width and height with the
// focus border but without the padding, which is taken off here. With an area 100 wide, text 40
// wide, xpad 2 and xalign 0.5 the free space is 56 and the offset 28.
void offsets(GtkCellRenderer *cell, GtkWidget *widget, const GdkRectangle *area, gint width,
             gint height, gint *x_offset, gint *y_offset)
{
  gfloat xalign = cell->xalign;
  if (gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL)
    xalign = 1.0f - xalign;
  // The padding is unsigned in GTK, and the cast keeps the sum signed: text wider than the area
  // gives a negative result, which becomes 0 so that it starts at the area's edge.
  if (x_offset != nullptr)
    *x_offset = std::max(0, (gint)lround(xalign * (area->width - width - 2 * (gint)cell->xpad)));
  if (y_offset != nullptr)
    *y_offset =
        std::max(0, (gint)lround(cell->yalign * (area->height - height - 2 * (gint)cell->ypad)));
}

} // namespace

static void folvan_text_renderer_get_property(GObject *object, guint prop_id, GValue *value,
                                              GParamSpec *pspec)
{
  Private *p = priv(object);
  switch (prop_id) {
  case PROP_FOLLOW_PRELIT:
    g_value_set_boolean(value, p->follow_prelit);
    break;
  case PROP_FOLLOW_STATE:
    g_value_set_boolean(value, p->follow_state);
    break;
  case PROP_TEXT:
    g_value_set_string(value, p->text);
    break;
  case PROP_WRAP_MODE:
    g_value_set_enum(value, p->wrap_mode);
    break;
  case PROP_WRAP_WIDTH:
    g_value_set_int(value, p->wrap_width);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void folvan_text_renderer_set_property(GObject *object, guint prop_id, const GValue *value,
                                              GParamSpec *pspec)
{
  Private *p = priv(object);
  switch (prop_id) {
  case PROP_FOLLOW_PRELIT:
    p->follow_prelit = g_value_get_boolean(value);
    break;
  case PROP_FOLLOW_STATE:
    p->follow_state = g_value_get_boolean(value);
    break;
  case PROP_TEXT:
    // The value holds its own string, so a private copy is taken; it may be NULL, which the other
    // methods treat as empty text.
    g_free(p->text);
    p->text = g_value_dup_string(value);
    break;
  case PROP_WRAP_MODE:
    p->wrap_mode = (PangoWrapMode)g_value_get_enum(value);
    break;
  case PROP_WRAP_WIDTH:
    p->wrap_width = g_value_get_int(value);
    /* a wrapped text has a height of its own; the next widget change fixes it again */
    if (p->wrap_width >= 0)
      gtk_cell_renderer_set_fixed_size(GTK_CELL_RENDERER(object), -1, -1);
    // Makes the next size request or drawing go through set_widget in full, which fixes the
    // one-line height again if the width is now -1.
    forget_widget(FOLVAN_TEXT_RENDERER(object));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void folvan_text_renderer_finalize(GObject *object)
{
  Private *p = priv(object);
  forget_widget(FOLVAN_TEXT_RENDERER(object));
  // The timeout carries self without a reference and would fire on freed memory.
  if (p->entry_menu_timer != 0)
    g_source_remove(p->entry_menu_timer);
  g_free(p->text);
  G_OBJECT_CLASS(folvan_text_renderer_parent_class)->finalize(object);
}

static void folvan_text_renderer_get_size(GtkCellRenderer *cell, GtkWidget *widget,
                                          GdkRectangle *cell_area, gint *x_offset, gint *y_offset,
                                          gint *width, gint *height)
{
  auto *self = FOLVAN_TEXT_RENDERER(cell);
  set_widget(self, widget);
  Private *p = priv(self);
  gint text_width, text_height;
  // The sum of advances serves only wrapping cells without a line limit. The first request for a
  // new font measures each character once, later ones only add.
  const gint plain = p->wrap_width >= 0 && p->max_lines == 0 && p->text != nullptr
                         ? ascii_width(p, p->text)
                         : -1;
  // The sum holds only while the text stays on one line. At a wrap width of 100 a name of 80
  // pixels is finished here, one of 120 has to be broken by pango.
  if (plain >= 0 && plain <= p->wrap_width) {
    text_width = plain;
    text_height = p->line_height;
  } else if (p->wrap_width >= 0) {
    layout_text(p, nullptr);
    pango_layout_get_pixel_size(p->layout, &text_width, &text_height);
  } else {
    // An estimate that never touches the layout: characters, not bytes, plus two spare ones to
    // allow for wide letters. Ten characters at 7 pixels give (10 + 2) * 7 = 84.
    const glong n = p->text != nullptr ? g_utf8_strlen(p->text, -1) : 0;
    text_width = (gint)(n + 2) * p->char_width;
    text_height = p->char_height;
  }
  // Must match the border render adds, or the selection background and the focus ring would not
  // fit into the cell.
  if (p->follow_state) {
    text_width += 2 * p->focus_width;
    text_height += 2 * p->focus_width;
  }
  if (width != nullptr)
    *width = text_width + 2 * (gint)cell->xpad;
  if (height != nullptr)
    *height = text_height + 2 * (gint)cell->ypad;
  // Handed over without the padding, since offsets subtracts it itself.
  if (cell_area != nullptr) {
    offsets(cell, widget, cell_area, text_width, text_height, x_offset, y_offset);
  } else {
    if (x_offset != nullptr)
      *x_offset = 0;
    if (y_offset != nullptr)
      *y_offset = 0;
  }
}

static void folvan_text_renderer_render(GtkCellRenderer *cell, GdkWindow *window, GtkWidget *widget,
                                        GdkRectangle *, GdkRectangle *cell_area,
                                        GdkRectangle *expose_area, GtkCellRendererState flags)
{
  auto *self = FOLVAN_TEXT_RENDERER(cell);
  set_widget(self, widget);
  Private *p = priv(self);

  GtkStateType state;
  // A selected cell in a view without the focus uses the ACTIVE colours. Prelight needs both the
  // cell's flag and the widget's own prelight state.
  if ((flags & GTK_CELL_RENDERER_SELECTED) != 0)
    state = gtk_widget_has_focus(widget) ? GTK_STATE_SELECTED : GTK_STATE_ACTIVE;
  else if ((flags & GTK_CELL_RENDERER_PRELIT) != 0 && gtk_widget_get_state(widget) == GTK_STATE_PRELIGHT)
    state = GTK_STATE_PRELIGHT;
  else
    state = gtk_widget_is_sensitive(widget) ? GTK_STATE_NORMAL : GTK_STATE_INSENSITIVE;

  PangoAttrList *attrs = nullptr;
  if (p->follow_prelit && (flags & GTK_CELL_RENDERER_PRELIT) != 0) {
    attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  }
  layout_text(p, attrs);
  // The layout took its own reference in layout_text; this one is ours from pango_attr_list_new.
  if (attrs != nullptr)
    pango_attr_list_unref(attrs);

  gint text_width, text_height;
  // The size is read from the layout just made, not from get_size, whose unwrapped width is only
  // an estimate; so the background hugs the real text.
  pango_layout_get_pixel_size(p->layout, &text_width, &text_height);
  const gint focus = p->follow_state ? p->focus_width : 0;
  text_width += 2 * focus;
  text_height += 2 * focus;
  gint x_offset, y_offset;
  offsets(cell, widget, cell_area, text_width, text_height, &x_offset, &y_offset);

  gint x0 = cell_area->x + x_offset, y0 = cell_area->y + y_offset;
  gint x1 = x0 + text_width, y1 = y0 + text_height;
  if (p->follow_state && (flags & GTK_CELL_RENDERER_SELECTED) != 0) {
    GdkGC *gc = gdk_gc_new(window);
    gdk_gc_set_rgb_fg_color(gc, &widget->style->base[state]);
    gdk_gc_set_clip_rectangle(gc, expose_area);
    // A rectangle with each corner cut by 2 pixels, which looks rounded. A box of 40 by 16 at the
    // origin runs (2,0), (38,0), (40,2), (40,14) and on round to (0,2).
    GdkPoint points[8] = {{x0 + 2, y0}, {x1 - 2, y0}, {x1, y0 + 2}, {x1, y1 - 2},
                          {x1 - 2, y1}, {x0 + 2, y1}, {x0, y1 - 2}, {x0, y0 + 2}};
    gdk_draw_polygon(window, gc, TRUE, points, 8);
    g_object_unref(gc);
  }
  if (p->follow_state) {
    if ((flags & GTK_CELL_RENDERER_FOCUSED) != 0)
      gtk_paint_focus(widget->style, window, state, expose_area, widget, "icon_view", x0, y0,
                      x1 - x0, y1 - y0);
    // The box included the border, so the text moves inwards by it after the background and the
    // ring are drawn.
    x0 += focus;
    y0 += focus;
  }
  gtk_paint_layout(widget->style, window, state, TRUE, expose_area, widget, "cellrenderertext",
                   x0 + (gint)cell->xpad, y0 + (gint)cell->ypad, p->layout);
}

namespace {

void end_editing(FolvanTextRenderer *self, GtkWidget *entry);

void on_editing_done(GtkCellEditable *entry, gpointer self)
{
  end_editing(FOLVAN_TEXT_RENDERER(self), GTK_WIDGET(entry));
}

// A lost focus commits the text just as Enter does, unless the entry's own context menu took the
// focus.
gboolean on_focus_out(GtkWidget *entry, GdkEventFocus *, gpointer self)
{
  if (priv(self)->entry_menu_active)
    return FALSE;
  // First "editing-done", while the entry still has its text and path, then the removal.
  // end_editing has disconnected this handler by then, so a further focus loss during the removal
  // does not end the edit twice.
  gtk_cell_editable_editing_done(GTK_CELL_EDITABLE(entry));
  gtk_cell_editable_remove_widget(GTK_CELL_EDITABLE(entry));
  return FALSE;
}

/* The first focus selects the name without its last extension, so typing keeps ".txt". */
gboolean on_first_focus(GtkWidget *entry, GdkEventFocus *, gpointer)
{
  // Once is enough: later focus changes, for instance after the context menu, must leave the
  // user's selection alone.
  g_signal_handlers_disconnect_by_func(entry, reinterpret_cast<gpointer>(on_first_focus), nullptr);
  const gchar *text = gtk_entry_get_text(GTK_ENTRY(entry));
  const gchar *dot = strrchr(text, '.');
  // "notes.txt" selects "notes" and "archive.tar.gz" selects "archive.tar". A name without a dot,
  // or with its only dot in front like ".profile", stays selected as a whole.
  if (dot != nullptr && dot != text) {
    // GtkEditable counts characters while strrchr gives a byte position, and the two differ as
    // soon as the name has a non-ASCII letter.
    const glong end = g_utf8_pointer_to_offset(text, dot);
    g_object_set_data(G_OBJECT(entry), kSelectEndKey, GINT_TO_POINTER((gint)end));
    /* after the entry's own focus handling, which selects everything */
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          const gint end = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(data), kSelectEndKey));
          gtk_editable_select_region(GTK_EDITABLE(data), 0, end);
          return G_SOURCE_REMOVE;
        },
        g_object_ref(entry), g_object_unref);
  }
  return FALSE;
}

gboolean on_popup_closed_timeout(gpointer self)
{
  // GLib timeouts run without the GDK lock, unlike signal handlers, so it is taken here.
  gdk_threads_enter();
  Private *p = priv(self);
  // Cleared first, because this source ends with the return below and nobody may try to remove it
  // by its id any more.
  p->entry_menu_timer = 0;
  if (p->entry != nullptr && !gtk_widget_has_focus(p->entry)) {
    gtk_cell_editable_editing_done(GTK_CELL_EDITABLE(p->entry));
    gtk_cell_editable_remove_widget(GTK_CELL_EDITABLE(p->entry));
  }
  gdk_threads_leave();
  return G_SOURCE_REMOVE;
}

void on_popup_unmap(GtkWidget *, gpointer self)
{
  Private *p = priv(self);
  p->entry_menu_active = FALSE;
  // One timer at most: a menu closed again restarts the wait.
  if (p->entry_menu_timer != 0)
    g_source_remove(p->entry_menu_timer);
  p->entry_menu_timer = g_timeout_add_full(kPopupClosePriority, kPopupCloseDelayMs,
                                           on_popup_closed_timeout, self, nullptr);
}

void on_populate_popup(GtkEntry *, GtkMenu *menu, gpointer self)
{
  Private *p = priv(self);
  // A menu opened again within the delay cancels the check that the previous one left pending.
  if (p->entry_menu_timer != 0) {
    g_source_remove(p->entry_menu_timer);
    p->entry_menu_timer = 0;
  }
  // Set while the menu is being filled, which is before it is shown and takes the focus from the
  // entry.
  p->entry_menu_active = TRUE;
  g_signal_connect(menu, "unmap", G_CALLBACK(on_popup_unmap), self);
}

// The common end of an edit, reached through "editing-done". It detaches the renderer from the
// entry first and tells the outside last, so handlers of "edited" find the renderer ready for
// another edit.
void end_editing(FolvanTextRenderer *self, GtkWidget *entry)
{
  Private *p = priv(self);
  if (p->entry_menu_timer != 0) {
    g_source_remove(p->entry_menu_timer);
    p->entry_menu_timer = 0;
  }
  g_signal_handlers_disconnect_by_data(entry, self);
  p->entry = nullptr;
  gboolean canceled = FALSE;
  // GtkEntry sets this property when Escape ends the edit.
  g_object_get(entry, "editing-canceled", &canceled, nullptr);
  gtk_cell_renderer_stop_editing(GTK_CELL_RENDERER(self), canceled);
  if (!canceled) {
    auto *path = static_cast<const gchar *>(g_object_get_data(G_OBJECT(entry), kPathKey));
    // Path and text both belong to the entry, which the running "editing-done" emission keeps
    // alive. The signal also comes when the text is unchanged, so handlers have to compare it
    // themselves.
    g_signal_emit(self, signals[EDITED], 0, path, gtk_entry_get_text(GTK_ENTRY(entry)));
  }
}

} // namespace

static GtkCellEditable *folvan_text_renderer_start_editing(GtkCellRenderer *cell, GdkEvent *,
                                                           GtkWidget *, const gchar *path,
                                                           GdkRectangle *, GdkRectangle *,
                                                           GtkCellRendererState)
{
  if (cell->mode != GTK_CELL_RENDERER_MODE_EDITABLE)
    return nullptr;
  auto *self = FOLVAN_TEXT_RENDERER(cell);
  Private *p = priv(self);
  GtkWidget *entry = gtk_entry_new();
  gtk_entry_set_has_frame(GTK_ENTRY(entry), FALSE);
  gtk_entry_set_text(GTK_ENTRY(entry), p->text != nullptr ? p->text : "");
  gtk_entry_set_alignment(GTK_ENTRY(entry), cell->xalign);
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
  // The caller's path is only valid during this call, but "edited" needs it when the edit ends.
  g_object_set_data_full(G_OBJECT(entry), kPathKey, g_strdup(path), g_free);

  // Connected without self, so end_editing's disconnecting by data does not reach it; it removes
  // itself.
  g_signal_connect(entry, "focus-in-event", G_CALLBACK(on_first_focus), nullptr);
  g_signal_connect(entry, "editing-done", G_CALLBACK(on_editing_done), self);
  // Runs after the entry's own handler, so the entry has finished its focus handling before it is
  // taken down.
  g_signal_connect_after(entry, "focus-out-event", G_CALLBACK(on_focus_out), self);
  g_signal_connect(entry, "populate-popup", G_CALLBACK(on_populate_popup), self);
  p->entry = entry;
  p->entry_menu_active = FALSE;
  gtk_widget_show(entry);
  return GTK_CELL_EDITABLE(entry);
}

static void folvan_text_renderer_init(FolvanTextRenderer *self)
{
  Private *p = priv(self);
  // GObject does not apply the defaults of these properties by itself, so the ones that differ
  // from zero are set here and must agree with class_init.
  p->wrap_mode = PANGO_WRAP_CHAR;
  p->wrap_width = -1;
}

static void folvan_text_renderer_class_init(FolvanTextRendererClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_text_renderer_get_property;
  object_class->set_property = folvan_text_renderer_set_property;
  object_class->finalize = folvan_text_renderer_finalize;
  GtkCellRendererClass *cell_class = GTK_CELL_RENDERER_CLASS(klass);
  cell_class->get_size = folvan_text_renderer_get_size;
  cell_class->render = folvan_text_renderer_render;
  cell_class->start_editing = folvan_text_renderer_start_editing;

  const auto rw = (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  props[PROP_FOLLOW_PRELIT] =
      g_param_spec_boolean("follow-prelit", "follow-prelit", "follow-prelit", FALSE, rw);
  props[PROP_FOLLOW_STATE] =
      g_param_spec_boolean("follow-state", "follow-state", "follow-state", FALSE, rw);
  props[PROP_TEXT] = g_param_spec_string("text", "text", "text", nullptr, rw);
  props[PROP_WRAP_MODE] = g_param_spec_enum("wrap-mode", "wrap-mode", "wrap-mode",
                                            PANGO_TYPE_WRAP_MODE, PANGO_WRAP_CHAR, rw);
  props[PROP_WRAP_WIDTH] =
      g_param_spec_int("wrap-width", "wrap-width", "wrap-width", -1, G_MAXINT, -1, rw);
  g_object_class_install_properties(object_class, N_PROPS, props);

  signals[EDITED] = g_signal_new("edited", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST,
                                 G_STRUCT_OFFSET(FolvanTextRendererClass, edited), nullptr, nullptr,
                                 nullptr, G_TYPE_NONE, 2, G_TYPE_STRING, G_TYPE_STRING);
}

GtkCellRenderer *folvan_text_renderer_new(void)
{
  return GTK_CELL_RENDERER(g_object_new(FOLVAN_TYPE_TEXT_RENDERER, nullptr));
}

void folvan_text_renderer_set_lines(FolvanTextRenderer *renderer, GtkWidget *widget,
                                    const PangoFontDescription *font, gint lines)
{
  g_return_if_fail(FOLVAN_IS_TEXT_RENDERER(renderer));
  g_return_if_fail(GTK_IS_WIDGET(widget));
  g_return_if_fail(font != NULL);
  Private *p = priv(renderer);
  auto *cell = GTK_CELL_RENDERER(renderer);
  // Stored even for an unwrapped renderer, where it has no effect until a wrap width is set.
  p->max_lines = MAX(lines, 0);
  if (p->wrap_width < 0)
    return;
  if (p->max_lines == 0) {
    gtk_cell_renderer_set_fixed_size(cell, -1, -1);
    return;
  }
  /* the height of that many lines as the layout sets them, leading included */
  std::string sample = "X";
  for (gint i = 1; i < p->max_lines; i++)
    sample += "\nX";
  // A layout of its own, because the cached one may belong to another widget and its single
  // paragraph mode would put the sample's lines into one.
  PangoLayout *layout = gtk_widget_create_pango_layout(widget, sample.c_str());
  pango_layout_set_font_description(layout, font);
  gint height = 0;
  pango_layout_get_pixel_size(layout, nullptr, &height);
  g_object_unref(layout);
  gint width = p->wrap_width;
  if (p->follow_state) {
    // Read from the given widget: p->focus_width is that of the widget last drawn on and may not
    // be measured yet.
    gint line_width = 0, padding = 0;
    gtk_widget_style_get(widget, "focus-line-width", &line_width, "focus-padding", &padding,
                         nullptr);
    width += 2 * (line_width + padding);
    height += 2 * (line_width + padding);
  }
  gtk_cell_renderer_set_fixed_size(cell, width + 2 * (gint)cell->xpad,
                                   height + 2 * (gint)cell->ypad);
}

GtkWidget *_folvan_text_renderer_get_entry(FolvanTextRenderer *renderer)
{
  g_return_val_if_fail(FOLVAN_IS_TEXT_RENDERER(renderer), NULL);
  return priv(renderer)->entry;
}
