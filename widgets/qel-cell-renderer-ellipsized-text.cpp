// The label renderer of item grids. With "follow-state" the cell keeps a border of the focus
// padding and line width around the text for the focus rectangle, fills the text's own
// rectangle (corners cut) in the selected colour and draws the focus itself, so the text
// renderer below never paints a whole-cell background.

#include "widgets/qel-cell-renderer-ellipsized-text.h"

#include <glib/gi18n-lib.h>

// Measures and paints a text cell by handing the work to the GTK text renderer, with a margin
// added around it. With follow_state set, get_size adds the margin on both sides and render takes
// it off again before asking the parent where the text lies, so both must go on using focus_border
// alike. render paints from back to front: fill, focus rectangle, text. With follow_state off,
// both methods return just what the parent does.
struct _QelCellRendererEllipsizedText {
  GtkCellRendererText parent;
  gboolean follow_state;
};

struct _QelCellRendererEllipsizedTextClass {
  GtkCellRendererTextClass parent_class;
};

namespace
{

// GObject reserves property id 0, so PROP_0 only holds that place and props[0] stays NULL.
enum { PROP_0, PROP_FOLLOW_STATE, N_PROPS };
GParamSpec *props[N_PROPS];

/* Focus padding plus focus line width of the widget's style. */
gint focus_border(GtkWidget *widget)
{
  gint padding = 0, line_width = 0;
  gtk_widget_style_get(widget, "focus-padding", &padding, "focus-line-width", &line_width, NULL);
  return padding + line_width;
}

} // namespace

G_DEFINE_TYPE(QelCellRendererEllipsizedText, qel_cell_renderer_ellipsized_text,
              GTK_TYPE_CELL_RENDERER_TEXT)

static void qel_cell_renderer_ellipsized_text_get_property(GObject *object, guint prop_id,
                                                           GValue *value, GParamSpec *pspec)
{
  auto *renderer = QEL_CELL_RENDERER_ELLIPSIZED_TEXT(object);
  switch (prop_id) {
  case PROP_FOLLOW_STATE:
    g_value_set_boolean(value, renderer->follow_state);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void qel_cell_renderer_ellipsized_text_set_property(GObject *object, guint prop_id,
                                                           const GValue *value, GParamSpec *pspec)
{
  auto *renderer = QEL_CELL_RENDERER_ELLIPSIZED_TEXT(object);
  switch (prop_id) {
  case PROP_FOLLOW_STATE:
    // Nothing here asks for a new size or a redraw, so a change shows at the next get_size and
    // render calls.
    renderer->follow_state = g_value_get_boolean(value);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void qel_cell_renderer_ellipsized_text_get_size(GtkCellRenderer *cell, GtkWidget *widget,
                                                       GdkRectangle *cell_area, gint *x_offset,
                                                       gint *y_offset, gint *width, gint *height)
{
  GTK_CELL_RENDERER_CLASS(qel_cell_renderer_ellipsized_text_parent_class)
      ->get_size(cell, widget, cell_area, x_offset, y_offset, width, height);
  if (!QEL_CELL_RENDERER_ELLIPSIZED_TEXT(cell)->follow_state)
    return;
  // One border for each side: a padding of 1 and a line width of 1 give 2, so the cell grows by 4
  // both ways.
  const gint border = 2 * focus_border(widget);
  if (width != nullptr)
    *width += border;
  if (height != nullptr)
    *height += border;
}

namespace
{

GtkStateType state_of(GtkWidget *widget, GtkCellRendererState flags)
{
  // Selection is tested first and so wins over hover and insensitivity. ACTIVE is the selection
  // look of a widget without the keyboard focus.
  if (flags & GTK_CELL_RENDERER_SELECTED)
    return gtk_widget_has_focus(widget) ? GTK_STATE_SELECTED : GTK_STATE_ACTIVE;
  // The hover flag counts only while the widget itself is prelit too; otherwise the tests below
  // decide.
  if ((flags & GTK_CELL_RENDERER_PRELIT) && gtk_widget_get_state(widget) == GTK_STATE_PRELIGHT)
    return GTK_STATE_PRELIGHT;
  if (gtk_widget_get_state(widget) == GTK_STATE_INSENSITIVE)
    return GTK_STATE_INSENSITIVE;
  return GTK_STATE_NORMAL;
}

/* Fills the rectangle with its corners cut by 2 pixels. */
void fill_octagon(GdkDrawable *drawable, GdkGC *gc, gint x, gint y, gint w, gint h)
{
  // The points run clockwise from the top edge: a 40 x 20 box at (10, 10) starts (12, 10), (48,
  // 10), (50, 12), (50, 28).
  GdkPoint points[8] = {{x + 2, y},         {x + w - 2, y},     {x + w, y + 2}, {x + w, y + h - 2},
                        {x + w - 2, y + h}, {x + 2, y + h},     {x, y + h - 2}, {x, y + 2}};
  gdk_draw_polygon(drawable, gc, TRUE, points, G_N_ELEMENTS(points));
}

} // namespace

static void qel_cell_renderer_ellipsized_text_render(GtkCellRenderer *cell, GdkWindow *window,
                                                     GtkWidget *widget,
                                                     GdkRectangle *background_area,
                                                     GdkRectangle *cell_area,
                                                     GdkRectangle *expose_area,
                                                     GtkCellRendererState flags)
{
  auto *renderer = QEL_CELL_RENDERER_ELLIPSIZED_TEXT(cell);
  auto *parent = GTK_CELL_RENDERER_CLASS(qel_cell_renderer_ellipsized_text_parent_class);
  if (!renderer->follow_state) {
    parent->render(cell, window, widget, background_area, cell_area, expose_area, flags);
    return;
  }
  const GtkStateType state = state_of(widget, flags);
  const gint border = focus_border(widget);
  // A copy, so that the caller's rectangle stays as it was.
  GdkRectangle area = *cell_area;
  area.x += border;
  area.y += border;
  // A cell narrower than both borders would go negative: width 3 with border 2 gives -1, kept at
  // 0.
  area.width = MAX(0, area.width - 2 * border);
  area.height = MAX(0, area.height - 2 * border);

  gint x_offset = 0, y_offset = 0, text_width = 0, text_height = 0;
  // The parent's method is called directly, since this class's own get_size would add the border a
  // second time.
  parent->get_size(cell, widget, &area, &x_offset, &y_offset, &text_width, &text_height);
  /* the text's own rectangle, without the renderer's padding */
  const gint x = area.x + x_offset + (gint)cell->xpad;
  const gint y = area.y + y_offset + (gint)cell->ypad;
  // The parent's measure includes the padding on both sides: 60 with an xpad of 2 leaves 56. Text
  // measured wider than the room is held to the area, so the fill stays inside it.
  const gint w = MIN(area.width, text_width - 2 * (gint)cell->xpad);
  const gint h = MIN(area.height, text_height - 2 * (gint)cell->ypad);

  // Filled before the text is drawn, or it would cover the text. The GC is new for each call, so
  // the clip set on it affects no other drawing.
  if (flags & GTK_CELL_RENDERER_SELECTED) {
    GdkGC *gc = gdk_gc_new(window);
    gdk_gc_set_rgb_fg_color(gc, &widget->style->base[state]);
    if (expose_area != nullptr)
      gdk_gc_set_clip_rectangle(gc, expose_area);
    fill_octagon(window, gc, x, y, w, h);
    g_object_unref(gc);
  }
  // The rectangle grows by the border that was taken off area, so it surrounds the fill without
  // touching the text: x 12 and w 56 with border 2 become 10 and 60.
  if (flags & GTK_CELL_RENDERER_FOCUSED) {
    gtk_paint_focus(widget->style, window, state, expose_area, widget, "icon_view", x - border,
                    y - border, w + 2 * border, h + 2 * border);
    // Cleared so that the parent is not told to show a focus that is already painted.
    flags = (GtkCellRendererState)(flags & ~GTK_CELL_RENDERER_FOCUSED);
  }
  // Takes the same shrunken area that was measured above, so the text lands on the fill.
  parent->render(cell, window, widget, background_area, &area, expose_area, flags);
}

// Empty because GObject zero-fills new instances: follow_state starts FALSE, which matches the
// default declared in class_init.
static void qel_cell_renderer_ellipsized_text_init(QelCellRendererEllipsizedText *)
{
}

static void qel_cell_renderer_ellipsized_text_class_init(QelCellRendererEllipsizedTextClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = qel_cell_renderer_ellipsized_text_get_property;
  object_class->set_property = qel_cell_renderer_ellipsized_text_set_property;
  GtkCellRendererClass *renderer_class = GTK_CELL_RENDERER_CLASS(klass);
  renderer_class->get_size = qel_cell_renderer_ellipsized_text_get_size;
  renderer_class->render = qel_cell_renderer_ellipsized_text_render;
  props[PROP_FOLLOW_STATE] = g_param_spec_boolean(
      "follow-state", "follow-state", _("Render differently based on the selection state."), FALSE,
      (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_properties(object_class, N_PROPS, props);
}

GtkCellRenderer *qel_cell_renderer_ellipsized_text_new(void)
{
  return GTK_CELL_RENDERER(g_object_new(QEL_TYPE_CELL_RENDERER_ELLIPSIZED_TEXT, NULL));
}
