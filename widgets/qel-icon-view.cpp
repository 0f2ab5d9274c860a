// QelIconView. Items live in model order in a deque (the list model drops its rows from the
// front and adds them at the back, both O(1) here); everything else refers to items by index.
//
// Layout keeps, besides each item's box, one record per laid-out line (a row in rows layout, a
// column in columns layout): its first item and its extent across the lines. Lines and the
// items of a line are both ordered along their axis, so the item at a point, the items of an
// exposed area and every keyboard move are binary searches. When every renderer has a fixed
// size the item size is measured once for all items; a layout is then a walk that only
// assigns boxes. Layouts run from one idle callback; until then exposes draw nothing and
// geometry queries run the pending layout first.
//
// "selection-changed" is emitted once per gesture: every change inside an event handler,
// action signal or public call only marks the selection dirty, and the outermost one emits.
// Changes that come in streams (rubber-band motion, rows deleted by the model) emit from an
// idle callback instead, once per main-loop turn.

#include "widgets/qel-icon-view.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/folvan-owned.h"
#include "widgets/qel-cell-renderer-ellipsized-text.h"

namespace
{

// GLib runs sources with lower priority numbers first, so a pending layout at 200 goes ahead of
// the hover and search timers at 300. GTK redraws have a lower number still and can run before the
// layout, which is why expose_bin has to check layout_idle.
constexpr gint kLayoutPriority = 200;
constexpr gint kTimerPriority = 300;
// Milliseconds between two ticks of the edge scroll while a rubber band is held beyond the view.
// band_step is counted in pixels per tick, so a change here also changes the scrolling speed.
constexpr guint kBandScrollInterval = 30;
// Milliseconds without search activity after which the search popup closes. Typing, stepping to
// another match and opening the popup start the count again through search_restart_timer.
constexpr guint kSearchTimeout = 5000;

// One cell's measured size. The negative width tells a hidden cell from one measured as 0 by 0,
// which still counts as visible and still gets spacing before or after it.
struct Size {
  gint w;
  gint h; /* w < 0: the cell is hidden in this item */
};

// One model row. Its place in the deque is its row number, so nothing here stores an index. A new
// item is all defaults: its box, row and col mean something only after the next layout, and
// geometry code has to call ensure_layout or check layout_idle before it reads them.
struct Item {
  GdkRectangle box = {0, 0, 0, 0}; /* bin-window coordinates */
  gint row = 0;
  gint col = 0;
  // Set back to -1 by invalidate_sizes and row_changed, which makes the next measure() compute
  // this item again. While the cells are uniform it may stay -1 for good, because the shared size
  // is used instead.
  gint nat_w = -1; /* natural size; nat_w < 0 until measured (measured mode only) */
  gint nat_h = 0;
  std::unique_ptr<Size[]> cells; /* natural size per cell (measured mode only) */
  bool selected = false;
  // Snapshot taken by band_start. band_update combines it with what the band covers now, so an
  // item goes back to its earlier state when the band shrinks away from it.
  bool before_band = false; /* the selection before the current rubber band */
};

// A packed renderer with its column mapping. There is no destructor: free_cell must run before a
// cell is dropped, or the renderer reference and the callback data leak. For the same reason cells
// can be moved about in the vector without touching reference counts.
struct Cell {
  GtkCellRenderer *renderer = nullptr; /* owned */
  bool expand = false;
  bool pack_end = false;
  // Marks cells made by update_builtin_cells. cell_layout_reorder uses it to find the icon and
  // text cells again after their indexes have changed.
  bool is_builtin = false;
  // Pairs of renderer property name and model column. set_attribute keeps a name unique by
  // replacing its column, so set_cell_data does not set one property twice.
  std::vector<std::pair<std::string, gint>> attributes;
  GtkCellLayoutDataFunc func = nullptr;
  gpointer func_data = nullptr;
  GDestroyNotify destroy = nullptr;
};

/* One row (rows layout) or column (columns layout) of the last layout. */
struct Line {
  // Lines cover the items without gaps: the next line's first is this first + count. Inserted or
  // deleted rows make the numbers stale until the next layout.
  gint first;  /* index of its first item */
  gint count;  /* items in it */
  gint start;  /* across the lines: where it begins (its items sit focus-line-width further) */
  gint extent; /* across the lines: its largest item */
};

enum {
  // GObject property ids start at 1, so slot 0 of props stays unused and
  // g_object_class_install_properties skips it.
  PROP_0,
  PROP_PIXBUF_COLUMN,
  PROP_TEXT_COLUMN,
  PROP_MARKUP_COLUMN,
  PROP_SELECTION_MODE,
  PROP_LAYOUT_MODE,
  PROP_ORIENTATION,
  PROP_MODEL,
  PROP_COLUMNS,
  PROP_ITEM_WIDTH,
  PROP_SPACING,
  PROP_ROW_SPACING,
  PROP_COLUMN_SPACING,
  PROP_MARGIN,
  PROP_REORDERABLE,
  PROP_SINGLE_CLICK,
  PROP_SINGLE_CLICK_TIMEOUT,
  PROP_ENABLE_SEARCH,
  PROP_SEARCH_COLUMN,
  N_PROPS
};

enum {
  ITEM_ACTIVATED,
  SELECTION_CHANGED,
  SET_SCROLL_ADJUSTMENTS,
  SELECT_ALL,
  UNSELECT_ALL,
  SELECT_CURSOR_ITEM,
  TOGGLE_CURSOR_ITEM,
  MOVE_CURSOR,
  ACTIVATE_CURSOR_ITEM,
  START_INTERACTIVE_SEARCH,
  N_SIGNALS
};

GParamSpec *props[N_PROPS];
guint signals[N_SIGNALS];

// The built-in reordering uses this single target. GTK_TARGET_SAME_WIDGET limits it to drops on
// the view the drag began in, so rows do not travel between two views this way.
const GtkTargetEntry kRowTargets[] = {{const_cast<gchar *>("GTK_TREE_MODEL_ROW"),
                                       GTK_TARGET_SAME_WIDGET, 0}};

} // namespace

// All state of one view, created with new in qel_icon_view_init and deleted in finalize, so the
// C++ members get their constructors and destructors. Item and cell indexes use -1 for none. Each
// stored item index has to be adjusted in row_inserted, row_deleted and rows_reordered.
struct _QelIconViewPrivate {
  GtkTreeModel *model = nullptr; /* owned */
  std::deque<Item> items;
  std::vector<Cell> cells;
  // Holds indexes into cells, not renderers. It must be rebuilt by update_cell_order after cells
  // are added, removed or moved; cells_changed does that.
  std::vector<gint> cell_order; /* visible order: start-packed cells, then end-packed ones */

  gint pixbuf_column = -1, text_column = -1, markup_column = -1;
  gint pixbuf_cell = -1, text_cell = -1; /* the built-in cells, or -1 */
  GtkSelectionMode selection_mode = GTK_SELECTION_SINGLE;
  QelIconViewLayoutMode layout_mode = QEL_ICON_VIEW_LAYOUT_ROWS;
  GtkOrientation orientation = GTK_ORIENTATION_VERTICAL;
  gint columns = -1, item_width = -1, spacing = 0, row_spacing = 6, column_spacing = 6;
  gint margin = 6;
  bool reorderable = false, single_click = false, enable_search = true;
  guint single_click_timeout = 0;
  gint search_column = -1;

  // cursor_cell counts in cells and belongs to the cursor item. anchor is the fixed end of a Shift
  // range, prelit the item under the pointer, and first_pressed the item a single-click release
  // must match before it activates.
  gint cursor = -1, cursor_cell = -1, anchor = -1, prelit = -1, first_pressed = -1;
  gint pressed_button = -1, press_x = 0, press_y = 0;
  // Switched on by keyboard movement and off by a mouse press, so that the focus look does not
  // show for somebody who works with the mouse.
  bool draw_focus = false;

  bool band = false;
  // The first corner stays where the press happened and the second follows the pointer. Both are
  // in bin-window coordinates, so the band keeps its start on the content while the view scrolls.
  // band_rect sorts the corners.
  gint band_x1 = 0, band_y1 = 0, band_x2 = 0, band_y2 = 0;
  GdkColor band_fill = {0, 0, 0, 0};
  GdkColor band_outline = {0, 0, 0, 0};
  guint band_timer = 0;
  // Pixels per tick, negative towards the start. It is refreshed by pointer motion and not by the
  // timer itself, so a pointer held still outside the view keeps its speed.
  gint band_step = 0;

  guint hover_timer = 0;
  // Modifier keys of the latest pointer motion. The hover timer fires without an event of its own
  // and takes Shift and Control from here.
  GdkModifierType hover_state = (GdkModifierType)0;

  GtkWidget *search_window = nullptr, *search_entry = nullptr;
  guint search_timer = 0;
  gulong search_changed_id = 0;
  QelIconViewSearchEqualFunc equal_func = nullptr;
  gpointer equal_data = nullptr;
  GDestroyNotify equal_destroy = nullptr;
  QelIconViewSearchPositionFunc position_func = nullptr;
  gpointer position_data = nullptr;
  GDestroyNotify position_destroy = nullptr;

  gint dest_item = -1;
  QelIconViewDropPosition dest_pos = QEL_ICON_VIEW_NO_DROP;

  // A scroll that has been asked for but not carried out. A row reference is used because rows may
  // come and go before the layout runs, and it follows its row where an index would not.
  GtkTreeRowReference *scroll_row = nullptr;
  bool scroll_use_align = false;
  gfloat scroll_row_align = 0, scroll_col_align = 0;
  guint scroll_idle = 0;

  bool source_set = false, dest_set = false;
  GdkModifierType source_mask = (GdkModifierType)0;
  GtkTargetList *source_targets = nullptr, *dest_targets = nullptr;
  GdkDragAction source_actions = (GdkDragAction)0, dest_actions = (GdkDragAction)0;
  // The row being dragged. It lives from maybe_start_drag to drag_end and keeps pointing at the
  // same row when the drop inserts a copy before it, so that drag_data_delete removes the
  // original.
  GtkTreeRowReference *drag_row = nullptr;

  // Never null between init and dispose, since set_adjustments puts fresh ones in place of null
  // arguments.
  GtkAdjustment *hadjustment = nullptr, *vadjustment = nullptr; /* owned */
  // The window that holds the items, at least as large as the view and moved about inside
  // widget->window to scroll. It exists while the widget is realized.
  GdkWindow *bin_window = nullptr;
  GtkWidget *editable = nullptr; /* the in-place editor, a child */
  gint edited_item = -1;

  /* the selected items all lie in [sel_lo, sel_hi], so that a key that moves the selection
   * in a large folder looks at a few items instead of all */
  gint n_selected = 0, sel_lo = 0, sel_hi = -1;

  guint layout_idle = 0;
  guint scroll_timer = 0; /* a scroll that waits for the next display frame */
  gint64 scrolled_at = 0; /* monotonic time the content last moved */
  bool uniform = false;       /* every cell has a fixed size: one measure for all items */
  // Cleared by invalidate_sizes and by a change of model. Row changes leave it alone, because a
  // fixed size does not depend on the row's data.
  bool uniform_valid = false; /* uniform_size below is current */
  gint uniform_w = 0, uniform_h = 0;
  std::vector<Size> uniform_cells;
  std::vector<Line> lines;
  std::vector<Size> line_max; /* per line and cell: the largest cell size in the line */
  gint width = 0, height = 0; /* laid-out content */
  gint layout_width = 0;      /* the allocation width the layout mirrored in */
  // Kept from one layout to the next so that layout() can notice a line that grew by just one
  // item. It is -1 when there is no earlier layout to compare with, as after a new model or layout
  // mode.
  gint per_line = -1;         /* items in the first line of the last layout */
  gint prev_height = 0;

  // Nesting depth of Batch objects. While it is above 0 flush_selection emits nothing.
  gint batch = 0;
  bool selection_dirty = false;
  guint selection_idle = 0;
  std::vector<gulong> model_handlers;
};

namespace
{

using Priv = QelIconViewPrivate;

// Reads the style property at each use, so a theme change needs no cache to be cleared. The start
// value 1 stands in case the style gives nothing.
gint focus_line_width(QelIconView *view)
{
  gint width = 1;
  gtk_widget_style_get(GTK_WIDGET(view), "focus-line-width", &width, NULL);
  return width;
}

gint n_items(const Priv *p)
{
  return (gint)p->items.size();
}

bool rows_layout(const Priv *p)
{
  return p->layout_mode == QEL_ICON_VIEW_LAYOUT_ROWS;
}

/* Along a line: x in rows layout, y in columns layout; "across" is the other axis. */
gint along_pos(const Priv *p, const GdkRectangle &r)
{
  return rows_layout(p) ? r.x : r.y;
}
gint along_len(const Priv *p, const GdkRectangle &r)
{
  return rows_layout(p) ? r.width : r.height;
}
gint across_pos(const Priv *p, const GdkRectangle &r)
{
  return rows_layout(p) ? r.y : r.x;
}
gint across_len(const Priv *p, const GdkRectangle &r)
{
  return rows_layout(p) ? r.height : r.width;
}

// The line number an item got in the last layout; it indexes p->lines. An item inserted since then
// still has 0 here, so run the pending layout before relying on it.
gint line_of(const Priv *p, gint index)
{
  const Item &item = p->items[index];
  return rows_layout(p) ? item.row : item.col;
}
// The place within the line, counted in grid cells and not in items. An item that spans two cells
// pushes the next one on by two, so places in a line rise but may skip numbers.
gint grid_of(const Priv *p, gint index)
{
  const Item &item = p->items[index];
  return rows_layout(p) ? item.col : item.row;
}

// Right-to-left text mirrors rows layout alone; columns are laid out from the left in either
// direction. The mirroring is applied to the boxes at the end of layout(), so searches along a
// line must go through logical_start and logical_point.
bool mirrored(QelIconView *view)
{
  return rows_layout(view->priv) && gtk_widget_get_direction(GTK_WIDGET(view)) == GTK_TEXT_DIR_RTL;
}

/* Along-line coordinate in the order the line fills (mirrored lines fill from the right). */
gint logical_start(QelIconView *view, const GdkRectangle &r)
{
  Priv *p = view->priv;
  // In a layout 400 wide, a mirrored box at x 293 with width 100 has the logical start 400 - 393 =
  // 7. These values rise with the item index, which the binary searches depend on.
  if (mirrored(view))
    return p->layout_width - (r.x + r.width);
  return along_pos(p, r);
}
gint logical_point(QelIconView *view, gint x, gint y)
{
  Priv *p = view->priv;
  if (mirrored(view))
    return p->layout_width - x;
  return rows_layout(p) ? x : y;
}

GtkTreePath *path_of(gint index)
{
  return gtk_tree_path_new_from_indices(index, -1);
}

// Uses the path's first index alone, since the model is a flat list. A null path, an empty one or
// a row outside the known items gives -1, so callers can use a result that is not negative as an
// index straight away.
gint index_of(const Priv *p, GtkTreePath *path)
{
  if (path == nullptr || gtk_tree_path_get_depth(path) < 1)
    return -1;
  gint index = gtk_tree_path_get_indices(path)[0];
  return index >= 0 && index < n_items(p) ? index : -1;
}

// Needs a model. The result must be checked before the iter is used, because the lookup fails for
// a row the model does not have.
bool iter_of(const Priv *p, gint index, GtkTreeIter *iter)
{
  GtkTreePath *path = path_of(index);
  bool ok = gtk_tree_model_get_iter(p->model, iter, path);
  gtk_tree_path_free(path);
  return ok;
}

// Loads one row into the shared renderers. They are reused for all items, so this has to run for
// the right row just before measuring, painting, activating or editing; whatever another row left
// behind is otherwise what gets used.
void set_cell_data(QelIconView *view, GtkTreeIter *iter)
{
  Priv *p = view->priv;
  for (Cell &cell : p->cells) {
    GObject *object = G_OBJECT(cell.renderer);
    // Holds back property notifications until the attributes and the data function are done, so
    // listeners see the finished state of the row and not the steps to it.
    g_object_freeze_notify(object);
    for (const auto &[name, column] : cell.attributes) {
      GValue value = G_VALUE_INIT;
      gtk_tree_model_get_value(p->model, iter, column, &value);
      g_object_set_property(object, name.c_str(), &value);
      g_value_unset(&value);
    }
    // Runs after the attributes, so a data function can override a value that came from a column.
    if (cell.func != nullptr)
      cell.func(GTK_CELL_LAYOUT(view), cell.renderer, p->model, iter, cell.func_data);
    g_object_thaw_notify(object);
  }
}

// In measured mode an item without sizes counts as having no visible cells. That covers rows
// inserted since the last layout and keeps cell_natural from being reached with a null array.
bool cell_visible(const Priv *p, gint index, gint cell)
{
  if (p->uniform)
    return p->uniform_cells[cell].w >= 0;
  const Item &item = p->items[index];
  return item.cells != nullptr && item.cells[cell].w >= 0;
}

// Call it after cell_visible has returned true for the same item and cell: in measured mode it
// reads the item's size array without checking that there is one.
Size cell_natural(const Priv *p, gint index, gint cell)
{
  return p->uniform ? p->uniform_cells[cell] : p->items[index].cells[cell];
}

} // namespace

static void qel_icon_view_cell_layout_init(GtkCellLayoutIface *iface);

G_DEFINE_TYPE_WITH_CODE(QelIconView, qel_icon_view, GTK_TYPE_CONTAINER,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_CELL_LAYOUT,
                                              qel_icon_view_cell_layout_init))

namespace
{

/* ---- selection bookkeeping ------------------------------------------------------------- */

void flush_selection(QelIconView *view)
{
  Priv *p = view->priv;
  // The flag is cleared before the signal goes out. A handler that changes the selection therefore
  // marks it dirty again and gets an emission of its own.
  if (p->batch == 0 && p->selection_dirty) {
    p->selection_dirty = false;
    g_signal_emit(view, signals[SELECTION_CHANGED], 0);
  }
}

/* Holds back "selection-changed" until the outermost gesture or call is done. */
struct Batch {
  explicit Batch(QelIconView *view) : view_(view) { view_->priv->batch++; }
  ~Batch()
  {
    // The count drops first, so that flush_selection sees 0 in the outermost Batch. In a nested
    // one it sees a higher count and leaves the emission to the outer scope.
    view_->priv->batch--;
    flush_selection(view_);
  }
  Batch(const Batch &) = delete;
  Batch &operator=(const Batch &) = delete;
  QelIconView *view_;
};

gboolean selection_idle_cb(gpointer data)
{
  auto *view = QEL_ICON_VIEW(data);
  // The id is cleared before anything is emitted, so a handler that causes more streamed changes
  // can queue a new idle. If an ordinary Batch has flushed in the meantime the dirty flag is off
  // and nothing is sent twice.
  view->priv->selection_idle = 0;
  flush_selection(view);
  return G_SOURCE_REMOVE;
}

/* For streams of changes: one "selection-changed" for all of this main-loop turn's. */
void defer_selection(QelIconView *view)
{
  Priv *p = view->priv;
  // The flag is set at once and the emission waits. If a Batch closes before the idle runs, it
  // emits for these changes too.
  p->selection_dirty = true;
  if (p->selection_idle == 0)
    p->selection_idle =
        gdk_threads_add_idle_full(G_PRIORITY_HIGH_IDLE, selection_idle_cb, view, nullptr);
}

// Accepts -1 and indexes out of range, which lets callers pass the old cursor, prelit or drop item
// without a check. The box comes from the last layout; with a layout pending this matters little,
// because layout() redraws the whole widget.
void queue_draw_item(QelIconView *view, gint index)
{
  Priv *p = view->priv;
  if (p->bin_window == nullptr || index < 0 || index >= n_items(p))
    return;
  /* the bin window is as large as the content: items out of sight get drawn when scrolled in,
   * and selecting all of 100,000 items must not invalidate each */
  const GtkAllocation &alloc = GTK_WIDGET(view)->allocation;
  const gint view_x = p->hadjustment != nullptr ? (gint)p->hadjustment->value : 0;
  const gint view_y = p->vadjustment != nullptr ? (gint)p->vadjustment->value : 0;
  const gint slack = 16;
  GdkRectangle r = p->items[index].box;
  if (r.x > view_x + alloc.width + slack || r.x + r.width < view_x - slack ||
      r.y > view_y + alloc.height + slack || r.y + r.height < view_y - slack)
    return;
  // The focus line and the drop indicator reach past the item's box, so the area is widened on
  // each side. With a focus line of 1 the box grows by 3 pixels left, right, above and below.
  const gint flw = focus_line_width(view);
  r.x -= flw + 2;
  r.y -= flw + 2;
  r.width += 2 * flw + 4;
  r.height += 2 * flw + 4;
  gdk_window_invalidate_rect(p->bin_window, &r, TRUE);
}

// Call it once per real change of an item's flag, or n_selected goes wrong. Adding widens the
// range, while removing leaves it as it is until the count reaches 0. The range is therefore a
// bound and not exact: after selecting 3 and 9 and dropping 9 it is still [3, 9].
void note_selected(Priv *p, gint index, bool selected)
{
  if (selected) {
    if (p->n_selected++ == 0) {
      p->sel_lo = p->sel_hi = index;
    } else {
      p->sel_lo = MIN(p->sel_lo, index);
      p->sel_hi = MAX(p->sel_hi, index);
    }
  } else if (--p->n_selected == 0) {
    p->sel_lo = 0;
    p->sel_hi = -1;
  }
}

// For use when the items themselves are thrown away. It touches no flags and emits nothing.
void forget_selection_range(Priv *p)
{
  p->n_selected = 0;
  p->sel_lo = 0;
  p->sel_hi = -1;
}

// Changes one flag and marks the selection dirty without emitting. Callers hold a Batch, whose end
// sends the signal. Setting the state an item already has does nothing, so repeated calls cause no
// extra signal.
void set_selected(QelIconView *view, gint index, bool selected)
{
  Item &item = view->priv->items[index];
  if (item.selected == selected)
    return;
  item.selected = selected;
  note_selected(view->priv, index, selected);
  view->priv->selection_dirty = true;
  queue_draw_item(view, index);
}

void unselect_all_internal(QelIconView *view)
{
  Priv *p = view->priv;
  // The upper bound is copied before the loop, since set_selected resets the range when the last
  // selected item goes. The test on n_selected then ends the loop without a walk over the rest.
  const gint hi = MIN(p->sel_hi, n_items(p) - 1);
  for (gint i = p->sel_lo; i <= hi && p->n_selected > 0; i++)
    if (p->items[i].selected)
      set_selected(view, i, false);
}

/* Selects the block of grid positions between the items a and b (lines and places in line). */
void select_between(QelIconView *view, gint a, gint b)
{
  Priv *p = view->priv;
  // With four items in each row, a = 1 and b = 6 are row 0, column 1 and row 1, column 2. Items 1,
  // 2, 5 and 6 get selected, while 3 and 4 lie outside the columns. Nothing is unselected here, so
  // callers clear the old selection first when the block should replace it.
  const gint line0 = MIN(line_of(p, a), line_of(p, b));
  const gint line1 = MAX(line_of(p, a), line_of(p, b));
  const gint grid0 = MIN(grid_of(p, a), grid_of(p, b));
  const gint grid1 = MAX(grid_of(p, a), grid_of(p, b));
  for (gint l = line0; l <= line1 && l < (gint)p->lines.size(); l++) {
    const Line &line = p->lines[l];
    for (gint i = line.first; i < line.first + line.count; i++) {
      const gint g = grid_of(p, i);
      if (g >= grid0 && g <= grid1)
        set_selected(view, i, true);
    }
  }
}

/* ---- measuring ---------------------------------------------------------------------------- */

bool renderer_has_fixed_size(GtkCellRenderer *renderer)
{
  gint width, height;
  gtk_cell_renderer_get_fixed_size(renderer, &width, &height);
  return width >= 0 && height >= 0;
}

/* Every cell fixed and none made visible per row: one size fits every item. */
bool cells_are_uniform(const Priv *p)
{
  if (p->cells.empty())
    return false;
  // One cell without a fixed size sends the whole view to measuring each item. A "visible"
  // attribute does the same, as the cell could then take space in one row and none in another.
  for (const Cell &cell : p->cells) {
    if (!renderer_has_fixed_size(cell.renderer))
      return false;
    for (const auto &attribute : cell.attributes)
      if (attribute.first == "visible")
        return false;
  }
  return true;
}

// Vertical orientation takes the widest cell and adds up the heights; horizontal does the reverse.
// A 48x48 icon above 90x30 text with spacing 4 gives 90x82. A hidden cell adds neither size nor
// spacing.
void item_size_from_cells(const Priv *p, const Size *cells, gint *width, gint *height)
{
  gint w = 0, h = 0, visible = 0;
  for (gint c : p->cell_order) {
    if (cells[c].w < 0)
      continue;
    if (p->orientation == GTK_ORIENTATION_VERTICAL) {
      w = MAX(w, cells[c].w);
      h += cells[c].h + (visible > 0 ? p->spacing : 0);
    } else {
      w += cells[c].w + (visible > 0 ? p->spacing : 0);
      h = MAX(h, cells[c].h);
    }
    visible++;
  }
  *width = w;
  *height = h;
}

// The caller must have loaded the row with set_cell_data, and out needs room for one entry per
// cell. Sizes are stored by index in cells, not in visible order.
void measure_cells(QelIconView *view, Size *out)
{
  Priv *p = view->priv;
  for (gsize c = 0; c < p->cells.size(); c++) {
    GtkCellRenderer *renderer = p->cells[c].renderer;
    if (!renderer->visible) {
      out[c] = {-1, 0};
      continue;
    }
    gint w = 0, h = 0;
    gtk_cell_renderer_get_size(renderer, GTK_WIDGET(view), nullptr, nullptr, nullptr, &w, &h);
    out[c] = {w, h};
  }
}

/* Measures what has no size yet: the shared size, or every unmeasured item. */
void measure(QelIconView *view)
{
  Priv *p = view->priv;
  // Decided anew at each layout, since a renderer's fixed size or a cell's attributes may have
  // changed. When the view falls back from uniform to measured mode, items with nat_w still at -1
  // are measured below.
  p->uniform = cells_are_uniform(p);
  const gsize nc = p->cells.size();
  if (p->uniform) {
    if (p->uniform_valid)
      return;
    GtkTreeIter iter;
    // The first row's data is loaded so that the renderers hold real content when they are asked.
    // An empty model is measured without it, and the result stays valid when rows arrive because
    // the sizes are fixed.
    if (n_items(p) > 0 && iter_of(p, 0, &iter))
      set_cell_data(view, &iter);
    p->uniform_cells.assign(nc, Size{-1, 0});
    measure_cells(view, p->uniform_cells.data());
    item_size_from_cells(p, p->uniform_cells.data(), &p->uniform_w, &p->uniform_h);
    p->uniform_valid = true;
    return;
  }
  GtkTreeIter iter;
  if (n_items(p) == 0 || !gtk_tree_model_get_iter_first(p->model, &iter))
    return;
  for (gint i = 0; i < n_items(p); i++) {
    Item &item = p->items[i];
    if (item.nat_w < 0) {
      set_cell_data(view, &iter);
      // At least one entry is allocated, so that cells is not null even for a view without
      // renderers.
      item.cells.reset(new Size[MAX(nc, (gsize)1)]);
      measure_cells(view, item.cells.get());
      item_size_from_cells(p, item.cells.get(), &item.nat_w, &item.nat_h);
    }
    // Steps along the model together with the items, which avoids a path lookup per row. It relies
    // on both having the same rows in the same order, which the model signal handlers maintain.
    if (!gtk_tree_model_iter_next(p->model, &iter))
      break;
  }
}

// The natural size in the direction the line fills. In measured mode the item must have been
// through measure(), because an unmeasured one would report -1.
gint natural_along(const Priv *p, gint index)
{
  if (p->uniform)
    return rows_layout(p) ? p->uniform_w : p->uniform_h;
  const Item &item = p->items[index];
  return rows_layout(p) ? item.nat_w : item.nat_h;
}

/* The grid cell along the lines: "item-width", or the largest item. */
gint grid_size(const Priv *p)
{
  // The "item-width" property applies to rows layout alone; in columns layout the grid runs along
  // the height. The result is at least 1, which keeps layout_pass from dividing by zero.
  if (rows_layout(p) && p->item_width > 0)
    return p->item_width;
  if (p->uniform)
    return MAX(1, rows_layout(p) ? p->uniform_w : p->uniform_h);
  gint size = 1;
  for (gint i = 0; i < n_items(p); i++)
    size = MAX(size, natural_along(p, i));
  return size;
}

/* ---- layout --------------------------------------------------------------------------------- */

struct Pass {
  gint margin; /* at both ends of each line */
  // Gaps for one walk. layout_columns fills them from the properties. layout_spread uses 0 along
  // the line for its first count and then the share it worked out, so "margin" and
  // "column-spacing" do not place items in rows layout.
  gint spacing_along;
  gint spacing_across;
  gint max_per_line;  /* <= 0: no limit */
  gint margin_across; /* before the first line and after the last */
};

/* One layout walk. With only_first it stops after the first line and returns the space that
 * line takes along the lines (margins included); it returns the first line's count in *count. */
gint layout_pass(QelIconView *view, const Pass &pass, gint grid, bool only_first, gint *count)
{
  Priv *p = view->priv;
  const bool rows = rows_layout(p);
  const gint flw = focus_line_width(view);
  const GtkAllocation &alloc = GTK_WIDGET(view)->allocation;
  const gint limit = rows ? alloc.width : alloc.height;
  const gsize nc = p->cells.size();
  const gint n = n_items(p);
  // Old lines go first, and the walk writes new ones as it proceeds. After a call with only_first
  // the list stays empty, so a full walk has to follow before anything queries geometry.
  p->lines.clear();
  p->line_max.clear();
  gint across = pass.margin_across, max_along = 2 * pass.margin, first_used = 0;
  *count = 0;
  for (gint i = 0; i < n;) {
    Line line = {i, 0, across, 0};
    gint current = 2 * (pass.margin + flw), pos = pass.margin + flw, grid_index = 0, end = 0;
    const gint line_index = (gint)p->lines.size();
    for (; i < n; i++) {
      const gint natural = natural_along(p, i);
      // Items wider than the grid take several cells. With grid 100 and spacing 6, a natural width
      // of 150 gives 149 / 106 + 1 = 2 cells, and the box becomes 2 * 100 + 6 = 206 wide. A size
      // of 0 or less still takes one cell.
      const gint span = natural <= 0 ? 1 : (natural - 1) / (grid + pass.spacing_along) + 1;
      const gint size = span * grid + (span - 1) * pass.spacing_along;
      current += size;
      // The first item of a line is accepted whatever its size, because an item larger than the
      // view would otherwise leave empty lines for ever. The "columns" limit counts grid cells,
      // while max_per_line counts items.
      if (line.count > 0 && (current > limit || (rows && p->columns > 0 && grid_index >= p->columns) ||
                             (pass.max_per_line > 0 && line.count >= pass.max_per_line)))
        break;
      current += pass.spacing_along + 2 * flw;
      Item &item = p->items[i];
      if (rows) {
        item.box.x = pos;
        item.box.width = size;
        item.row = line_index;
        item.col = grid_index;
      } else {
        item.box.y = pos;
        item.box.height = size;
        item.col = line_index;
        item.row = grid_index;
      }
      end = pos + size + flw;
      // current already holds both outer margins, so taking one of them away gives the start of
      // the next box.
      pos = current - (pass.margin + flw);
      grid_index += span;
      line.count++;
    }
    if (line_index == 0) {
      // The space used ends at the last item and not at the view's edge. layout_spread subtracts
      // it from the width to find what is left for gaps.
      first_used = end + pass.margin;
      *count = line.count;
      if (only_first)
        return first_used;
    }
    /* every cell index takes the largest size it has in the line, so icons and labels line up */
    p->line_max.resize(p->line_max.size() + nc, Size{0, 0});
    // Taken after the resize above, which may move the table; a pointer kept from an earlier line
    // would be stale.
    Size *max = p->line_max.data() + (gsize)line_index * nc;
    if (p->uniform) {
      for (gsize c = 0; c < nc; c++)
        max[c] = {MAX(0, p->uniform_cells[c].w), p->uniform_cells[c].h};
    } else {
      for (gint j = line.first; j < i; j++)
        for (gsize c = 0; c < nc; c++)
          if (p->items[j].cells[c].w >= 0) {
            max[c].w = MAX(max[c].w, p->items[j].cells[c].w);
            max[c].h = MAX(max[c].h, p->items[j].cells[c].h);
          }
    }
    for (gint j = line.first; j < i; j++) {
      gint w = 0, h = 0, visible = 0;
      for (gint c : p->cell_order) {
        // Hidden cells take no room and no spacing. Items of one line that show different cells
        // can therefore differ in size across it, and the line's extent follows the largest.
        if (!cell_visible(p, j, c))
          continue;
        const bool stack = p->orientation == GTK_ORIENTATION_VERTICAL;
        const gint gap = visible > 0 ? p->spacing : 0;
        // The sizes come from the line's largest cells and not from the item's own. In a row where
        // one label needs 30 pixels and another 15, both items reserve 30, so their boxes are
        // equally high.
        if (rows)
          h = stack ? h + max[c].h + gap : MAX(h, max[c].h);
        else
          w = stack ? MAX(w, max[c].w) : w + max[c].w + gap;
        visible++;
      }
      Item &item = p->items[j];
      if (rows) {
        // line.start is the outer edge and the box begins one focus line further in. The same
        // width is left on the far side, which is why the next line starts 2 * flw plus the
        // spacing after this extent.
        item.box.y = across + flw;
        item.box.height = h;
      } else {
        item.box.x = across + flw;
        item.box.width = w;
      }
      line.extent = MAX(line.extent, rows ? h : w);
    }
    max_along = MAX(max_along, end + pass.margin);
    across += line.extent + 2 * flw + pass.spacing_across;
    p->lines.push_back(line);
  }
  // The walk adds spacing after the last line too, so it is taken off again before the closing
  // margin goes on.
  const gint content_across = p->lines.empty()
                                   ? 2 * pass.margin_across
                                   : across - pass.spacing_across + pass.margin_across;
  if (rows) {
    p->width = max_along;
    p->height = content_across;
  } else {
    p->width = content_across;
    p->height = max_along;
  }
  return first_used;
}

/* Rows layout: the items of a row spread evenly over the width, equal gaps at the edges. */
gint layout_spread(QelIconView *view, gint grid, gint max_per_line)
{
  Priv *p = view->priv;
  gint count = 0;
  const gint used = layout_pass(view, {0, 0, p->row_spacing, max_per_line, 0}, grid, true, &count);
  const gint extra = GTK_WIDGET(view)->allocation.width - used;
  const gint share = count > 0 ? extra / (count + 1) : 0;
  // Nothing to hand out: the row is full to within a few pixels, or its one item is wider than the
  // view. The walk is repeated without gaps, because the counting pass stopped after the first
  // row.
  if (share <= 0) {
    layout_pass(view, {0, 0, p->row_spacing, max_per_line, 0}, grid, false, &count);
    return count;
  }
  // The count is passed as a limit so that later rows take no more items than the gaps were worked
  // out for. The same share goes between the items, at both ends, and above and below the rows.
  layout_pass(view, {share, share, p->row_spacing, count, share}, grid, false, &count);
  /* The gaps above and below follow the width. Rows that fit only without them keep smaller
   * ones: else the vertical scroll bar they call for narrows the view, the gaps shrink, the
   * bar goes, and so on for ever. */
  const gint height = GTK_WIDGET(view)->allocation.height;
  // Example: with share 11 the content is 312 high, so the rows alone need 290. In a view 300 high
  // they fit, and the gap above and below becomes (300 - 290) / 2 = 5, which ends at 300 with no
  // scroll bar.
  const gint rows_only = p->height - 2 * share;
  if (p->height > height && rows_only <= height)
    layout_pass(view, {share, share, p->row_spacing, count, (height - rows_only) / 2}, grid,
                false, &count);
  return count;
}

gint layout_columns(QelIconView *view, gint grid, gint max_per_line)
{
  Priv *p = view->priv;
  gint count = 0;
  // Columns layout uses the properties directly: "row-spacing" separates the items down a column,
  // "column-spacing" separates the columns, and "margin" surrounds the whole.
  layout_pass(view, {p->margin, p->row_spacing, p->column_spacing, max_per_line, p->margin},
              grid, false, &count);
  return count;
}

void update_adjustment(GtkAdjustment *adjustment, gint upper, gint page)
{
  if (adjustment == nullptr)
    return;
  // The fields are written directly, so "changed" goes out once for all of them. "value-changed"
  // follows just when the content has shrunk below the current position and the value had to be
  // pulled back.
  adjustment->lower = 0;
  adjustment->upper = upper;
  adjustment->page_size = page;
  adjustment->page_increment = page * 0.9;
  adjustment->step_increment = page * 0.1;
  const gdouble max_value = MAX(0, upper - page);
  gtk_adjustment_changed(adjustment);
  if (adjustment->value > max_value) {
    adjustment->value = max_value;
    gtk_adjustment_value_changed(adjustment);
  }
}

void scroll_to_item(QelIconView *view, gint index);
void carry_out_scroll(QelIconView *view);

void layout(QelIconView *view)
{
  Priv *p = view->priv;
  // Cancels the idle when a geometry query has forced the layout early, so it does not run a
  // second time. Clearing the id first also makes ensure_layout a no-op for code called from in
  // here.
  if (p->layout_idle != 0) {
    g_source_remove(p->layout_idle);
    p->layout_idle = 0;
  }
  if (p->model == nullptr) {
    p->lines.clear();
    p->width = p->height = 0;
    return;
  }
  GtkWidget *widget = GTK_WIDGET(view);
  // Sizes have to be known before grid_size, which takes the largest item as the grid cell when no
  // width is set.
  measure(view);
  const gint grid = grid_size(p);
  const bool rows = rows_layout(p);
  auto run = [&](gint max) { return rows ? layout_spread(view, grid, max) : layout_columns(view, grid, max); };
  const gint alloc_across = rows ? widget->allocation.height : widget->allocation.width;
  gint count = run(0);
  /* a scroll bar that comes and goes must not make the layout flip between two forms */
  gint content_across = rows ? p->height : p->width;
  // Example: four items a row fitted the height last time, so the bar went away and the wider view
  // now takes five. If five with their larger gaps are too high, the bar would return and the
  // cycle begin again. Running with a limit of four breaks it.
  if (p->per_line >= 0 && count == p->per_line + 1 && content_across > alloc_across &&
      p->prev_height <= alloc_across) {
    count = run(p->per_line);
    content_across = rows ? p->height : p->width;
  }
  p->per_line = count;
  p->prev_height = content_across;

  // Mirroring uses the larger of view and content, so that short rows start at the right edge of
  // the view and rows that overflow at the right edge of the content. logical_start must use the
  // same width to undo it.
  p->layout_width = MAX(widget->allocation.width, p->width);
  if (mirrored(view))
    for (Item &item : p->items)
      item.box.x = p->layout_width - item.box.x - item.box.width;

  update_adjustment(p->hadjustment, p->width, widget->allocation.width);
  update_adjustment(p->vadjustment, p->height, widget->allocation.height);
  // The bin window covers at least the view, so the empty area beside or below the items still
  // gets its presses and exposes.
  if (p->bin_window != nullptr)
    gdk_window_resize(p->bin_window, MAX(p->width, widget->allocation.width),
                      MAX(p->height, widget->allocation.height));
  // The edited cell may have moved; a new size allocation lets allocate_editable put the editor
  // over it again.
  if (p->editable != nullptr && p->edited_item >= 0)
    gtk_widget_queue_resize(p->editable);
  gtk_widget_queue_draw(widget);
  // Scrolling comes last because it needs the new boxes and the new adjustment limits. A request
  // made while the layout was pending is carried out here.
  if (p->scroll_row != nullptr)
    carry_out_scroll(view);
}

gboolean layout_idle_cb(gpointer data)
{
  auto *view = QEL_ICON_VIEW(data);
  view->priv->layout_idle = 0;
  layout(view);
  return G_SOURCE_REMOVE;
}

// Any number of changes before the idle runs cost one layout. Inserting 1,000 rows in a loop calls
// this 1,000 times and queues a single source.
void queue_layout(QelIconView *view)
{
  Priv *p = view->priv;
  if (p->layout_idle == 0)
    p->layout_idle = gdk_threads_add_idle_full(kLayoutPriority, layout_idle_cb, view, nullptr);
}

/* Geometry queries see the layout of the current items, never a stale one. */
void ensure_layout(QelIconView *view)
{
  if (view->priv->layout_idle != 0)
    layout(view);
}

// For changes that can alter what cells measure, such as style, direction, attributes or spacing.
// It drops the shared size and the per-item ones. Where one row alone changed, row_changed resets
// just that item.
void invalidate_sizes(QelIconView *view)
{
  Priv *p = view->priv;
  p->uniform_valid = false;
  for (Item &item : p->items) {
    item.nat_w = -1;
    item.cells.reset();
  }
  queue_layout(view);
}

/* ---- geometry ------------------------------------------------------------------------------- */

/* Fills boxes (one per cell, bin-window coordinates) of the item; hidden cells get width -1. */
void cell_boxes(QelIconView *view, gint index, GdkRectangle *boxes)
{
  Priv *p = view->priv;
  const Item &item = p->items[index];
  const gsize nc = p->cells.size();
  const gint line = line_of(p, index);
  // The lines may be fewer than the item's line number suggests when the layout is out of date. In
  // that case max is null and the cells are reported as hidden, which avoids a read beyond the
  // table.
  const Size *max = (gsize)line * nc < p->line_max.size() ? p->line_max.data() + (gsize)line * nc
                                                           : nullptr;
  const bool vertical = p->orientation == GTK_ORIENTATION_VERTICAL;
  gint offset = vertical ? item.box.y : item.box.x;
  for (gsize c = 0; c < nc; c++)
    boxes[c] = {0, 0, -1, -1};
  for (gint c : p->cell_order) {
    if (!cell_visible(p, index, c) || max == nullptr)
      continue;
    if (vertical) {
      // Each cell in a stack gets the full width of the item and the height of the line's largest
      // such cell, so labels start at the same height along a row even under icons of different
      // sizes.
      boxes[c] = {item.box.x, offset, item.box.width, max[c].h};
      offset += max[c].h + p->spacing;
    } else {
      // Side by side in rows layout, a cell keeps its own width and the label follows its icon
      // closely. In columns layout it takes the column's largest width, so that labels line up
      // below each other.
      const gint w = rows_layout(p) ? cell_natural(p, index, c).w : max[c].w;
      boxes[c] = {offset, item.box.y, w, item.box.height};
      offset += w + p->spacing;
    }
  }
  // Flips the cells around the item's box. In a box at x 100 with width 80, a cell at 100 with
  // width 20 moves to 100 + 80 - 0 - 20 = 160.
  if (!vertical && !rows_layout(p) && gtk_widget_get_direction(GTK_WIDGET(view)) == GTK_TEXT_DIR_RTL)
    for (gsize c = 0; c < nc; c++)
      if (boxes[c].width >= 0)
        boxes[c].x = item.box.x + item.box.width - (boxes[c].x - item.box.x) - boxes[c].width;
}

// The near edges belong to the rectangle and the far ones do not, so two boxes that touch do not
// both claim a point.
bool contains(const GdkRectangle &r, gint x, gint y)
{
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

/* Index of the first line whose far edge lies beyond c (clamped to the last line). */
gint line_at(QelIconView *view, gint c, gint slack)
{
  Priv *p = view->priv;
  const gint flw = focus_line_width(view);
  auto it = std::partition_point(p->lines.begin(), p->lines.end(), [&](const Line &line) {
    return line.start + line.extent + 2 * flw + slack <= c;
  });
  if (it == p->lines.end())
    return (gint)p->lines.size() - 1;
  return (gint)(it - p->lines.begin());
}

/* Index of the last item of line whose logical start lies at or before c, or its first. */
gint item_in_line_at(QelIconView *view, const Line &line, gint c)
{
  Priv *p = view->priv;
  // Narrows down to the first item that starts after c and returns the one before it. The clamp
  // handles a point in front of the first item. Starts are compared in logical order, so mirrored
  // rows need no case of their own.
  gint lo = line.first, hi = line.first + line.count; /* first item starting beyond c */
  while (lo < hi) {
    const gint mid = lo + (hi - lo) / 2;
    if (logical_start(view, p->items[mid].box) <= c)
      lo = mid + 1;
    else
      hi = mid;
  }
  return MAX(line.first, lo - 1);
}

/* The first item, in model order, whose box (widened by half the spacings) holds the
 * bin-window point and, with need_cell, one of whose visible cells holds it; -1 for none. */
gint item_at(QelIconView *view, gint x, gint y, bool need_cell, gint *cell_out)
{
  Priv *p = view->priv;
  if (cell_out != nullptr)
    *cell_out = -1;
  if (p->lines.empty())
    return -1;
  const bool rows = rows_layout(p);
  const gint half_x = p->column_spacing / 2, half_y = p->row_spacing / 2;
  const gint half_along = rows ? half_x : half_y;
  const gint across = rows ? y : x;
  const gint along = logical_point(view, x, y);
  // Items are widened by half the spacing, so a point can belong to a neighbour of the line or
  // item that the binary searches name. Looking one further on each side covers that and still
  // leaves at most nine boxes to test.
  const gint l = line_at(view, across, rows ? half_y : half_x);
  std::vector<GdkRectangle> boxes(p->cells.size());
  for (gint li = MAX(0, l - 1); li <= MIN((gint)p->lines.size() - 1, l + 1); li++) {
    const Line &line = p->lines[li];
    const gint j = item_in_line_at(view, line, along + half_along);
    for (gint i = MAX(line.first, j - 1); i <= MIN(line.first + line.count - 1, j + 1); i++) {
      GdkRectangle wide = p->items[i].box;
      wide.x -= half_x;
      wide.width += 2 * half_x;
      wide.y -= half_y;
      wide.height += 2 * half_y;
      if (!contains(wide, x, y))
        continue;
      // Drop positions accept the whole widened box. Clicks and hovering need a visible cell, so
      // empty space beside a short label does not count as the item and a rubber band can start
      // there.
      if (!need_cell)
        return i;
      cell_boxes(view, i, boxes.data());
      for (gint c : p->cell_order)
        if (boxes[c].width >= 0 && contains(boxes[c], x, y)) {
          if (cell_out != nullptr)
            *cell_out = c;
          return i;
        }
    }
  }
  return -1;
}

/* Calls fn(index) for the items whose boxes may meet area (bin-window coordinates), in order. */
template <typename Fn> void for_items_in(QelIconView *view, const GdkRectangle &area, Fn fn)
{
  Priv *p = view->priv;
  if (p->lines.empty())
    return;
  const bool rows = rows_layout(p);
  const gint flw = focus_line_width(view);
  const gint across0 = across_pos(p, area), across1 = across0 + across_len(p, area);
  gint along0, along1;
  // In a mirrored layout the right edge of the area is its logical start. With a width of 400, an
  // area from x 100 to 160 becomes 240 to 300.
  if (mirrored(view)) {
    along0 = p->layout_width - (area.x + area.width);
    along1 = p->layout_width - area.x;
  } else {
    along0 = along_pos(p, area);
    along1 = along0 + along_len(p, area);
  }
  for (gint l = line_at(view, across0, 0); l < (gint)p->lines.size(); l++) {
    const Line &line = p->lines[l];
    // Lines are ordered, so the first one that begins after the area ends the search. The inner
    // loop stops in the same way, and an expose costs about as much as the items it shows.
    if (line.start > across1)
      break;
    for (gint i = item_in_line_at(view, line, along0 - flw); i < line.first + line.count; i++) {
      const GdkRectangle &box = p->items[i].box;
      const gint start = logical_start(view, box);
      if (start - flw > along1)
        break;
      // Items that stop short of the area are passed over, with the focus line counted as part of
      // the item. The result can include items that just miss the area, so callers that need an
      // exact answer test again.
      if (start + (rows ? box.width : box.height) + flw >= along0)
        fn(i);
    }
  }
}

GdkRectangle band_rect(const Priv *p)
{
  GdkRectangle r;
  r.x = MIN(p->band_x1, p->band_x2);
  r.y = MIN(p->band_y1, p->band_y2);
  // Both corner pixels belong to the band: from 10 to 14 is 5 pixels wide. A press without
  // movement thus gives a band of 1 by 1 and not an empty one.
  r.width = ABS(p->band_x1 - p->band_x2) + 1;
  r.height = ABS(p->band_y1 - p->band_y2) + 1;
  return r;
}

} // namespace

namespace
{

/* ---- drawing ---------------------------------------------------------------------------------- */

/* Renders the item's cells into drawable, offset by (dx, dy) from bin-window coordinates. */
void paint_item(QelIconView *view, GdkDrawable *drawable, gint index, const GdkRectangle *area,
                gint dx, gint dy, bool states)
{
  Priv *p = view->priv;
  GtkTreeIter iter;
  // Returns without drawing when the model no longer has the row.
  if (!iter_of(p, index, &iter))
    return;
  set_cell_data(view, &iter);
  const Item &item = p->items[index];
  guint flags = 0;
  // The drag icon passes false, so that the dragged picture shows the plain item without its
  // selected, hovered or focused look.
  if (states) {
    if (item.selected)
      flags |= GTK_CELL_RENDERER_SELECTED;
    if (index == p->prelit)
      flags |= GTK_CELL_RENDERER_PRELIT;
    if (index == p->cursor && p->draw_focus && gtk_widget_has_focus(GTK_WIDGET(view)))
      flags |= GTK_CELL_RENDERER_FOCUSED;
  }
  std::vector<GdkRectangle> boxes(p->cells.size());
  cell_boxes(view, index, boxes.data());
  for (gint c : p->cell_order) {
    if (boxes[c].width < 0)
      continue;
    GdkRectangle box = boxes[c];
    // The offsets are 0 when painting into the bin window. For a drag icon they move the item's
    // box to the corner of the pixmap.
    box.x += dx;
    box.y += dy;
    gtk_cell_renderer_render(p->cells[c].renderer, GDK_WINDOW(drawable), GTK_WIDGET(view), &box,
                             &box, const_cast<GdkRectangle *>(area), (GtkCellRendererState)flags);
  }
}

void paint_drop_indicator(QelIconView *view, const GdkRectangle &box, const GdkRectangle *area)
{
  Priv *p = view->priv;
  GtkWidget *widget = GTK_WIDGET(view);
  GdkRectangle r = box;
  // The edge positions are drawn as a focus frame 2 pixels thick that straddles the box edge;
  // dropping into an item frames the whole box.
  switch (p->dest_pos) {
  case QEL_ICON_VIEW_DROP_INTO:
    break;
  case QEL_ICON_VIEW_DROP_LEFT:
    r = {box.x - 1, box.y, 2, box.height};
    break;
  case QEL_ICON_VIEW_DROP_RIGHT:
    r = {box.x + box.width - 1, box.y, 2, box.height};
    break;
  case QEL_ICON_VIEW_DROP_ABOVE:
    r = {box.x, box.y - 1, box.width, 2};
    break;
  case QEL_ICON_VIEW_DROP_BELOW:
    r = {box.x, box.y + box.height - 1, box.width, 2};
    break;
  default:
    return;
  }
  gtk_paint_focus(widget->style, p->bin_window, gtk_widget_get_state(widget),
                  const_cast<GdkRectangle *>(area), widget, "iconview-drop-indicator", r.x, r.y,
                  r.width, r.height);
}

void draw_band(QelIconView *view, const GdkRectangle *area, bool fill)
{
  Priv *p = view->priv;
  GdkRectangle r = band_rect(p), clip;
  // Skips making a graphics context when the exposed area does not touch the band.
  if (!gdk_rectangle_intersect(&r, area, &clip))
    return;
  GdkGC *gc = gdk_gc_new(p->bin_window);
  gdk_gc_set_clip_rectangle(gc, &clip);
  if (fill) {
    gdk_gc_set_rgb_fg_color(gc, &p->band_fill);
    gdk_draw_rectangle(p->bin_window, gc, TRUE, r.x, r.y, r.width, r.height);
  } else {
    gdk_gc_set_rgb_fg_color(gc, &p->band_outline);
    // An unfilled GDK rectangle covers one pixel more than the width and height given, so 1 is
    // taken off to make the outline end where the filled area ends.
    gdk_draw_rectangle(p->bin_window, gc, FALSE, r.x, r.y, r.width - 1, r.height - 1);
  }
  g_object_unref(gc);
}

gboolean scroll_idle_cb(gpointer data)
{
  auto *view = QEL_ICON_VIEW(data);
  view->priv->scroll_idle = 0;
  carry_out_scroll(view);
  return G_SOURCE_REMOVE;
}

gboolean expose_bin(QelIconView *view, GdkEventExpose *event)
{
  Priv *p = view->priv;
  // While a layout is pending the boxes may belong to rows that are gone. Nothing is lost by
  // drawing nothing, since layout() ends with a redraw of the widget.
  if (p->layout_idle != 0 || p->model == nullptr)
    return TRUE;
  // Drawing now would flash the old position just before the jump. The scroll runs from an idle,
  // not from inside the expose, and queues the redraw that replaces this one.
  if (p->scroll_row != nullptr && gtk_tree_row_reference_valid(p->scroll_row)) {
    if (p->scroll_idle == 0)
      p->scroll_idle = gdk_threads_add_idle(scroll_idle_cb, view);
    return TRUE;
  }
  // The fill goes below the items and the outline above them, which is why the band is drawn in
  // two calls around the item loop.
  if (p->band)
    draw_band(view, &event->area, true);
  for_items_in(view, event->area, [&](gint i) {
    const GdkRectangle &box = p->items[i].box;
    // The area is the bounding box of the exposed region. When two far corners are exposed it
    // includes much that needs no drawing, and this test leaves those items out.
    if (gdk_region_rect_in(event->region, const_cast<GdkRectangle *>(&box)) ==
        GDK_OVERLAP_RECTANGLE_OUT)
      return;
    paint_item(view, p->bin_window, i, &event->area, 0, 0, true);
    if (i == p->dest_item)
      paint_drop_indicator(view, box, &event->area);
  });
  if (p->band)
    draw_band(view, &event->area, false);
  return TRUE;
}

/* ---- scrolling ---------------------------------------------------------------------------- */

void clamp_set(GtkAdjustment *adjustment, gdouble value)
{
  if (adjustment == nullptr)
    return;
  // The inner MAX covers content smaller than the page, where upper - page_size lies below lower;
  // the value then goes to lower. An unchanged value is not set again.
  value = CLAMP(value, adjustment->lower, MAX(adjustment->lower, adjustment->upper - adjustment->page_size));
  if (value != adjustment->value)
    gtk_adjustment_set_value(adjustment, value);
}

/* Moves each adjustment by the least amount that shows the whole item. */
void scroll_to_item(QelIconView *view, gint index)
{
  Priv *p = view->priv;
  if (index < 0 || index >= n_items(p))
    return;
  const gint flw = focus_line_width(view);
  const GdkRectangle &box = p->items[index].box;
  auto show = [&](GtkAdjustment *adjustment, gint start, gint length) {
    if (adjustment == nullptr)
      return;
    // Example: the value is 100, the page 300, and a box runs from 390 to 440. With a focus line
    // of 1 its end at 441 is beyond 400, so the value becomes 141. If the item starts before the
    // visible part, its start decides.
    if (start - flw < adjustment->value)
      clamp_set(adjustment, start - flw);
    else if (start + length + flw > adjustment->value + adjustment->page_size)
      clamp_set(adjustment, start + length + flw - adjustment->page_size);
  };
  show(p->vadjustment, box.y, box.height);
  show(p->hadjustment, box.x, box.width);
}

// True when nothing of the item is inside the page in at least one direction. button_press uses it
// so that clicking an item that is partly visible does not make the content jump.
bool item_completely_hidden(QelIconView *view, gint index)
{
  Priv *p = view->priv;
  if (p->hadjustment == nullptr || p->vadjustment == nullptr)
    return false;
  const GdkRectangle &box = p->items[index].box;
  return box.y + box.height <= p->vadjustment->value ||
         box.y >= p->vadjustment->value + p->vadjustment->page_size ||
         box.x + box.width <= p->hadjustment->value ||
         box.x >= p->hadjustment->value + p->hadjustment->page_size;
}

void carry_out_scroll(QelIconView *view)
{
  Priv *p = view->priv;
  // The request is taken out before anything moves, because expose_bin holds back drawing for as
  // long as scroll_row is set.
  GtkTreeRowReference *row = std::exchange(p->scroll_row, nullptr);
  GtkTreePath *path = row != nullptr ? gtk_tree_row_reference_get_path(row) : nullptr;
  // A row deleted since the request gives no path and so -1. The request is then dropped, but the
  // reference is still freed and the redraw still queued.
  const gint index = index_of(p, path);
  if (index >= 0) {
    if (!p->scroll_use_align) {
      scroll_to_item(view, index);
    } else {
      const gint flw = focus_line_width(view);
      const GdkRectangle &box = p->items[index].box;
      const GtkAllocation &alloc = GTK_WIDGET(view)->allocation;
      // The alignment splits the free room around the item. With alignment 0.5, a view 300 high
      // and a box 100 high at y 1000, the value is 1000 - 0.5 * 200 - 1 = 899. clamp_set keeps
      // results near the ends within range.
      clamp_set(p->vadjustment, box.y - p->scroll_row_align * (alloc.height - box.height) - flw);
      clamp_set(p->hadjustment, box.x - p->scroll_col_align * (alloc.width - box.width) - flw);
    }
  }
  if (path != nullptr)
    gtk_tree_path_free(path);
  if (row != nullptr)
    gtk_tree_row_reference_free(row);
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

/* The content follows the adjustments at most once a display frame: a burst of scrolling
 * keys or wheel steps (faster than a screen can show them) moves it to where the burst has got
 * to, once a frame, and draws that page instead of each one passed. A scroll after a quiet
 * frame moves at once. The uncovered part is drawn with the main loop's next redraw. */
constexpr gint64 kFrameUs = 16000;

void move_content(QelIconView *view)
{
  Priv *p = view->priv;
  p->scrolled_at = g_get_monotonic_time();
  // Scrolling moves the whole bin window by the negative adjustment values, so item boxes stay the
  // same and the window system uncovers the new part.
  gdk_window_move(p->bin_window, p->hadjustment != nullptr ? -(gint)p->hadjustment->value : 0,
                  p->vadjustment != nullptr ? -(gint)p->vadjustment->value : 0);
}

gboolean scroll_timer_cb(gpointer data)
{
  auto *view = QEL_ICON_VIEW(data);
  view->priv->scroll_timer = 0;
  // The position is read when the timer fires, not when it was set, so the move goes to the latest
  // value however many changes came in between.
  if (view->priv->bin_window != nullptr)
    move_content(view);
  return G_SOURCE_REMOVE;
}

void adjustment_changed(GtkAdjustment *, QelIconView *view)
{
  Priv *p = view->priv;
  // With a timer running there is nothing to do: it will pick up the new value itself.
  if (p->bin_window == nullptr || p->scroll_timer != 0)
    return;
  const gint64 since = g_get_monotonic_time() - p->scrolled_at;
  if (since >= kFrameUs) {
    move_content(view);
    return;
  }
  // If the content moved 5,000 microseconds ago, 11,000 remain and the timer is set to 11 + 1 = 12
  // ms. The added millisecond makes up for the division rounding down, so the timer does not fire
  // early.
  p->scroll_timer = gdk_threads_add_timeout(guint((kFrameUs - since) / 1000 + 1), scroll_timer_cb, view);
}

void set_adjustments(QelIconView *view, GtkAdjustment *hadj, GtkAdjustment *vadj)
{
  Priv *p = view->priv;
  // A null argument gets a private adjustment, so geometry code has values to read even when the
  // view sits in no scrolled window.
  if (hadj == nullptr)
    hadj = GTK_ADJUSTMENT(gtk_adjustment_new(0, 0, 0, 0, 0, 0));
  if (vadj == nullptr)
    vadj = GTK_ADJUSTMENT(gtk_adjustment_new(0, 0, 0, 0, 0, 0));
  for (auto [slot, adj] : {std::pair{&p->hadjustment, hadj}, std::pair{&p->vadjustment, vadj}}) {
    if (*slot == adj)
      continue;
    if (*slot != nullptr) {
      // Handlers are removed before the reference is dropped. An adjustment shared with a scroll
      // bar can live on, and its signals would otherwise keep calling a view that no longer
      // follows it.
      g_signal_handlers_disconnect_by_func(*slot, (gpointer)adjustment_changed, view);
      g_object_unref(*slot);
    }
    *slot = GTK_ADJUSTMENT(g_object_ref_sink(adj));
    g_signal_connect(adj, "value-changed", G_CALLBACK(adjustment_changed), view);
  }
  queue_layout(view);
}

/* ---- rubber band ------------------------------------------------------------------------------ */

void band_update(QelIconView *view, gint x, gint y)
{
  Priv *p = view->priv;
  const GdkRectangle old_rect = band_rect(p);
  // The moving corner is kept out of the negative range. There is no upper limit, so the band can
  // run past the content, where there are no items to hit.
  p->band_x2 = MAX(x, 0);
  p->band_y2 = MAX(y, 0);
  const GdkRectangle new_rect = band_rect(p);
  GdkRectangle both;
  gdk_rectangle_union(&old_rect, &new_rect, &both);
  gdk_window_invalidate_rect(p->bin_window, &both, TRUE);

  /* only items under the old or the new band can change */
  std::vector<GdkRectangle> boxes(p->cells.size());
  bool changed = false;
  for_items_in(view, both, [&](gint i) {
    cell_boxes(view, i, boxes.data());
    bool covered = false;
    GdkRectangle dummy;
    // An item counts as covered when the band meets one of its visible cells. Crossing the empty
    // part of its box is not enough.
    for (gint c : p->cell_order)
      if (boxes[c].width >= 0 && gdk_rectangle_intersect(&boxes[c], &new_rect, &dummy))
        covered = true;
    Item &item = p->items[i];
    // The two flags are combined as exclusive or. After a plain press nothing was selected before,
    // so covered items become selected. When Control kept the old selection, covering a selected
    // item unselects it, and pulling the band back selects it again.
    const bool selected = item.before_band != covered;
    if (item.selected != selected) {
      // Written here without set_selected because the signal is to come from the idle callback;
      // note_selected and the redraw still have to be done by hand.
      item.selected = selected;
      note_selected(p, i, selected);
      queue_draw_item(view, i);
      changed = true;
    }
  });
  if (changed)
    defer_selection(view);
}

void band_stop_timer(Priv *p)
{
  if (p->band_timer != 0) {
    g_source_remove(p->band_timer);
    p->band_timer = 0;
  }
}

gboolean band_scroll_cb(gpointer data)
{
  auto *view = QEL_ICON_VIEW(data);
  Priv *p = view->priv;
  GtkAdjustment *adjustment = rows_layout(p) ? p->vadjustment : p->hadjustment;
  if (adjustment != nullptr)
    clamp_set(adjustment, adjustment->value + p->band_step);
  gint x, y;
  // Scrolling moves the content under a pointer that may not move at all. Asking for its position
  // in the bin window again lets the band grow with the scroll.
  gdk_window_get_pointer(p->bin_window, &x, &y, nullptr);
  band_update(view, x, y);
  return G_SOURCE_CONTINUE;
}

/* The band scrolls while the pointer is beyond the view along the scroll direction; when the
 * content fits there is nothing to scroll and the step is 0. */
gint band_scroll_step(QelIconView *view, gint x, gint y)
{
  Priv *p = view->priv;
  const bool rows = rows_layout(p);
  GtkAdjustment *adjustment = rows ? p->vadjustment : p->hadjustment;
  if (adjustment == nullptr || adjustment->upper - adjustment->page_size <= 0)
    return 0;
  // Turns a content coordinate into one relative to the view. With the value at 500, y 480 is 20
  // above the view and gives -20; y 830 in a view 300 high is 30 below and gives 30. The further
  // out the pointer, the faster the scroll.
  const gint pointer = (rows ? y : x) - (gint)adjustment->value;
  const gint extent = rows ? GTK_WIDGET(view)->allocation.height : GTK_WIDGET(view)->allocation.width;
  if (pointer < 0)
    return pointer;
  if (pointer > extent)
    return pointer - extent;
  return 0;
}

void band_motion(QelIconView *view, gint x, gint y)
{
  Priv *p = view->priv;
  band_update(view, x, y);
  // The band is updated first and the step is worked out afterwards. The timer runs just while the
  // step is not 0 and is not restarted by each motion, which would keep putting off its next tick.
  p->band_step = band_scroll_step(view, x, y);
  if (p->band_step == 0)
    band_stop_timer(p);
  else if (p->band_timer == 0)
    p->band_timer = gdk_threads_add_timeout_full(G_PRIORITY_DEFAULT, kBandScrollInterval,
                                                 band_scroll_cb, view, nullptr);
}

GdkColor mix(const GdkColor &box, const GdkColor &base, guchar alpha)
{
  // A straight blend of the two colours: alpha 255 gives box, 0 gives base, and 64 about a quarter
  // of box. The pixel field stays 0 because the colour is set through the RGB call.
  const double a = alpha / 255.0;
  GdkColor c;
  c.pixel = 0;
  c.red = (guint16)(a * box.red + (1 - a) * base.red);
  c.green = (guint16)(a * box.green + (1 - a) * base.green);
  c.blue = (guint16)(a * box.blue + (1 - a) * base.blue);
  return c;
}

void band_start(QelIconView *view, gint x, gint y, guint32 time)
{
  Priv *p = view->priv;
  GtkWidget *widget = GTK_WIDGET(view);
  // Must come after button_press has cleared the old selection, since the snapshot decides what
  // band_update goes back to.
  for (Item &item : p->items)
    item.before_band = item.selected;
  p->band = true;
  p->band_x1 = p->band_x2 = MAX(x, 0);
  p->band_y1 = p->band_y2 = MAX(y, 0);
  GdkColor *box_color = nullptr;
  guchar alpha = 64;
  gtk_widget_style_get(widget, "selection-box-color", &box_color, "selection-box-alpha", &alpha,
                       NULL);
  // Without a themed colour the outline takes the one for selected items. The fill is that colour
  // mixed into the normal background, as the drawing calls here have no transparency.
  p->band_outline = box_color != nullptr ? *box_color : widget->style->base[GTK_STATE_SELECTED];
  if (box_color != nullptr)
    gdk_color_free(box_color);
  p->band_fill = mix(p->band_outline, widget->style->base[GTK_STATE_NORMAL], alpha);
  // Both grabs are needed to follow the pointer outside the view: GTK's sends the events to this
  // widget, and the server's keeps them coming from other windows. band_end gives both back.
  gtk_grab_add(widget);
  gdk_pointer_grab(p->bin_window, FALSE,
                   (GdkEventMask)(GDK_POINTER_MOTION_MASK | GDK_BUTTON_RELEASE_MASK), nullptr,
                   nullptr, time);
}

void band_end(QelIconView *view, guint32 time)
{
  Priv *p = view->priv;
  // Called at each release and when the model changes, so it has to do nothing when no band is
  // active; otherwise it would remove a grab that was not made here.
  if (!p->band)
    return;
  // Taken while the corners are still those last drawn, so that the final redraw wipes the whole
  // band.
  const GdkRectangle r = band_rect(p);
  p->band = false;
  band_stop_timer(p);
  gtk_grab_remove(GTK_WIDGET(view));
  gdk_display_pointer_ungrab(gtk_widget_get_display(GTK_WIDGET(view)), time);
  if (p->bin_window != nullptr)
    gdk_window_invalidate_rect(p->bin_window, &r, TRUE);
}

} // namespace

namespace
{

/* ---- cursor, editing, activation ------------------------------------------------------------- */

bool cell_focusable(const Cell &cell)
{
  // Inert cells can be seen but not acted on. The others can hold the cell cursor and react to a
  // press or to the activation key.
  return cell.renderer->mode != GTK_CELL_RENDERER_MODE_INERT;
}

void set_cursor_item(QelIconView *view, gint index, gint cell)
{
  Priv *p = view->priv;
  if (p->cursor == index && p->cursor_cell == cell)
    return;
  // Both the old and the new place are redrawn, because the focus look moves. The selection is
  // left as it is, and so are anchor and scroll position, which callers set as they need.
  queue_draw_item(view, p->cursor);
  p->cursor = index;
  p->cursor_cell = cell;
  queue_draw_item(view, index);
}

void emit_item_activated(QelIconView *view, gint index)
{
  // The path belongs to this function and is freed right after the emission, so handlers that want
  // to keep it need a copy.
  GtkTreePath *path = path_of(index);
  g_signal_emit(view, signals[ITEM_ACTIVATED], 0, path);
  gtk_tree_path_free(path);
}

void stop_editing(QelIconView *view, bool cancel)
{
  Priv *p = view->priv;
  if (p->editable == nullptr)
    return;
  // The pointer is copied because the renderer call below can run handlers that take the editor
  // away and clear p->editable. The comparison afterwards finds out whether there is still an
  // editor to close.
  GtkWidget *editable = p->editable;
  if (p->edited_item >= 0 && p->cursor_cell >= 0)
    gtk_cell_renderer_stop_editing(p->cells[p->cursor_cell].renderer, cancel);
  if (p->editable == editable) {
    gtk_cell_editable_editing_done(GTK_CELL_EDITABLE(editable));
    gtk_cell_editable_remove_widget(GTK_CELL_EDITABLE(editable));
  }
}

void editable_remove_widget(GtkCellEditable *editable, QelIconView *view)
{
  Priv *p = view->priv;
  // Ignores a signal from an editor that is no longer the current one.
  if (p->editable != GTK_WIDGET(editable))
    return;
  g_signal_handlers_disconnect_by_func(editable, (gpointer)editable_remove_widget, view);
  // Read before the removal, since the editor cannot keep the focus once it has left the
  // container. The view takes the focus over, so that arrow keys go on working after an edit.
  const bool had_focus = gtk_widget_has_focus(GTK_WIDGET(editable));
  p->editable = nullptr;
  p->edited_item = -1;
  gtk_container_remove(GTK_CONTAINER(view), GTK_WIDGET(editable));
  if (had_focus)
    gtk_widget_grab_focus(GTK_WIDGET(view));
}

/* Activates an activatable cell or starts editing an editable one; TRUE when it did. */
bool activate_or_edit(QelIconView *view, gint index, gint cell, GdkEvent *event)
{
  Priv *p = view->priv;
  if (cell < 0 || index < 0)
    return false;
  GtkCellRenderer *renderer = p->cells[cell].renderer;
  std::vector<GdkRectangle> boxes(p->cells.size());
  cell_boxes(view, index, boxes.data());
  GtkTreeIter iter;
  // A hidden cell can be neither activated nor edited, and without an iter there is no row to
  // load. A false result lets real_activate_cursor_item activate the item instead.
  if (boxes[cell].width < 0 || !iter_of(p, index, &iter))
    return false;
  // The shared renderers may hold another row's data, left there by drawing or measuring, so this
  // row is loaded before its cell is asked to act.
  set_cell_data(view, &iter);
  folvan::CharPtr path(g_strdup_printf("%d", index));
  const GtkCellRendererState flags =
      p->items[index].selected ? GTK_CELL_RENDERER_SELECTED : (GtkCellRendererState)0;
  if (renderer->mode == GTK_CELL_RENDERER_MODE_ACTIVATABLE)
    return gtk_cell_renderer_activate(renderer, event, GTK_WIDGET(view), path.get(), &boxes[cell],
                                      &boxes[cell], flags);
  if (renderer->mode != GTK_CELL_RENDERER_MODE_EDITABLE)
    return false;
  // At most one editor exists at a time, so the old one is closed before the renderer makes a new
  // one.
  stop_editing(view, true);
  GtkCellEditable *editable = gtk_cell_renderer_start_editing(
      renderer, event, GTK_WIDGET(view), path.get(), &boxes[cell], &boxes[cell], flags);
  if (editable == nullptr)
    return false;
  p->editable = GTK_WIDGET(editable);
  p->edited_item = index;
  p->cursor_cell = cell;
  // The parent window must be set before the parent, because gaining a parent can realize the
  // editor at once. As a child of the bin window it scrolls with the items.
  if (p->bin_window != nullptr)
    gtk_widget_set_parent_window(p->editable, p->bin_window);
  gtk_widget_set_parent(p->editable, GTK_WIDGET(view));
  gtk_widget_show(p->editable);
  g_signal_connect(editable, "remove-widget", G_CALLBACK(editable_remove_widget), view);
  gtk_cell_editable_start_editing(editable, event);
  gtk_widget_grab_focus(p->editable);
  return true;
}

/* ---- hover timer --------------------------------------------------------------------------- */

void stop_hover(Priv *p)
{
  if (p->hover_timer != 0) {
    g_source_remove(p->hover_timer);
    p->hover_timer = 0;
  }
}

/* Selects item as a press with state would (Shift extends, Control toggles). */
void select_as_press(QelIconView *view, gint index, guint state)
{
  Priv *p = view->priv;
  const bool shift = state & GDK_SHIFT_MASK, control = state & GDK_CONTROL_MASK;
  const bool selected = p->items[index].selected;
  switch (p->selection_mode) {
  case GTK_SELECTION_NONE:
    return;
  case GTK_SELECTION_SINGLE:
    // In single mode Control on the selected item clears it. Another press on it without Control
    // changes nothing, so no signal is sent.
    if (selected && control) {
      set_selected(view, index, false);
    } else if (!selected) {
      unselect_all_internal(view);
      set_selected(view, index, true);
    }
    return;
  default:
    break;
  }
  // In multiple mode Shift selects the block from anchor to index and drops the rest, unless
  // Control asks to keep it. Without an anchor the item becomes its own, and the block is that one
  // item.
  if (p->selection_mode == GTK_SELECTION_MULTIPLE && shift) {
    if (!control)
      unselect_all_internal(view);
    if (p->anchor < 0)
      p->anchor = index;
    select_between(view, p->anchor, index);
  } else if (control) {
    set_selected(view, index, !selected);
  } else if (!selected) {
    unselect_all_internal(view);
    set_selected(view, index, true);
  }
}

gboolean hover_cb(gpointer data)
{
  auto *view = QEL_ICON_VIEW(data);
  Priv *p = view->priv;
  p->hover_timer = 0;
  // Conditions may have changed while the timer ran: the option may be off, the focus elsewhere or
  // the item deleted. In those cases the hover selects nothing.
  if (!p->single_click || !gtk_widget_has_focus(GTK_WIDGET(view)) || p->prelit < 0)
    return G_SOURCE_REMOVE;
  Batch batch(view);
  set_cursor_item(view, p->prelit, -1);
  select_as_press(view, p->prelit, p->hover_state);
  if (!(p->selection_mode == GTK_SELECTION_MULTIPLE && (p->hover_state & GDK_SHIFT_MASK)))
    p->anchor = p->prelit;
  return G_SOURCE_REMOVE;
}

void set_prelit(QelIconView *view, gint index)
{
  Priv *p = view->priv;
  // Returning here for the same item lets the hover timer run on while the pointer moves within
  // it. Otherwise small movements would keep starting it anew.
  if (p->prelit == index)
    return;
  queue_draw_item(view, p->prelit);
  p->prelit = index;
  queue_draw_item(view, index);
  if (p->single_click && p->bin_window != nullptr) {
    GdkCursor *cursor = index >= 0 ? gdk_cursor_new_for_display(
                                         gtk_widget_get_display(GTK_WIDGET(view)), GDK_HAND2)
                                   : nullptr;
    gdk_window_set_cursor(p->bin_window, cursor);
    // The window holds its own reference to the cursor, so ours can go straight away.
    if (cursor != nullptr)
      gdk_cursor_unref(cursor);
  }
  // Leaving an item cancels its timer even if the pointer now rests on nothing, so an item that
  // was just brushed past is not selected later.
  stop_hover(p);
  if (p->single_click && p->single_click_timeout > 0 && index >= 0)
    p->hover_timer = gdk_threads_add_timeout_full(kTimerPriority, p->single_click_timeout,
                                                  hover_cb, view, nullptr);
}

/* ---- mouse ---------------------------------------------------------------------------------- */

gboolean button_press(GtkWidget *widget, GdkEventButton *event)
{
  auto *view = QEL_ICON_VIEW(widget);
  Priv *p = view->priv;
  // Presses in the in-place editor arrive with a window of their own and must not be taken as
  // presses on items.
  if (event->window != p->bin_window)
    return FALSE;
  stop_hover(p);
  if (!gtk_widget_has_focus(widget))
    gtk_widget_grab_focus(widget);
  if (event->button != 1)
    return FALSE;
  // A press can arrive between a model change and the idle layout. item_at searches lines and
  // boxes, so they are brought up to date first.
  ensure_layout(view);
  Batch batch(view);
  gint cell = -1;
  // After a rows insert or delete the index found here is right for the current items, and the
  // Batch above sends a single "selection-changed" for whatever this press does.
  const gint index = item_at(view, (gint)event->x, (gint)event->y, true, &cell);
  if (event->type == GDK_BUTTON_PRESS) {
    stop_editing(view, false);
    if (index >= 0) {
      const bool focusable = cell >= 0 && cell_focusable(p->cells[cell]);
      // A press on an inert cell puts the cursor on the item as a whole, so the activation key
      // later activates the item and not a cell.
      set_cursor_item(view, index, focusable ? cell : -1);
      if (item_completely_hidden(view, index))
        scroll_to_item(view, index);
      const bool extend = p->selection_mode == GTK_SELECTION_MULTIPLE && (event->state & GDK_SHIFT_MASK);
      select_as_press(view, index, event->state);
      // A Shift press keeps the anchor, so that several of them in a row all extend from the same
      // item. Other presses start a new range here.
      if (!extend || p->anchor < 0)
        p->anchor = index;
      if (p->first_pressed < 0)
        p->first_pressed = index;
      p->pressed_button = (gint)event->button;
      // Kept for maybe_start_drag, which measures the distance from this point and drags the item
      // that was under it, not the one reached by then.
      p->press_x = (gint)event->x;
      p->press_y = (gint)event->y;
      // Comes after cursor and selection are set, since the renderer is told whether the item is
      // selected and the editor is placed by the cursor cell.
      if (focusable)
        activate_or_edit(view, index, cell, (GdkEvent *)event);
    } else {
      // A press on empty space clears the selection, except in browse mode or with Control held.
      // With Control the band that may follow adds to or takes from what was selected.
      if (p->selection_mode != GTK_SELECTION_BROWSE && !(event->state & GDK_CONTROL_MASK))
        unselect_all_internal(view);
      if (p->selection_mode == GTK_SELECTION_MULTIPLE)
        band_start(view, (gint)event->x, (gint)event->y, event->time);
    }
    p->draw_focus = false;
  } else if (event->type == GDK_2BUTTON_PRESS) {
    if (!p->single_click && index >= 0)
      emit_item_activated(view, index);
    // GDK sends ordinary presses before the double one. Forgetting them keeps the release that
    // follows from counting as a click and a small movement from starting a drag.
    p->first_pressed = -1;
    p->pressed_button = -1;
  }
  return TRUE;
}

gboolean button_release(GtkWidget *widget, GdkEventButton *event)
{
  auto *view = QEL_ICON_VIEW(widget);
  Priv *p = view->priv;
  if (event->window != p->bin_window)
    return FALSE;
  Batch batch(view);
  // Activation on one click needs press and release on the same item with neither Shift nor
  // Control held. A drag has already set pressed_button to -1, so its release does not activate
  // anything.
  if (p->pressed_button == (gint)event->button) {
    if (p->single_click && !(event->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK))) {
      const gint index = item_at(view, (gint)event->x, (gint)event->y, true, nullptr);
      if (index >= 0 && index == p->first_pressed)
        emit_item_activated(view, index);
    }
    p->first_pressed = -1;
    p->pressed_button = -1;
  }
  band_end(view, event->time);
  return TRUE;
}

void maybe_start_drag(QelIconView *view, GdkEventMotion *event);

gboolean motion_notify(GtkWidget *widget, GdkEventMotion *event)
{
  auto *view = QEL_ICON_VIEW(widget);
  Priv *p = view->priv;
  if (event->window != p->bin_window)
    return FALSE;
  if (p->source_set && p->pressed_button >= 0) {
    maybe_start_drag(view, event);
    // maybe_start_drag sets this to -1 once the pointer has gone far enough. The press is then
    // used up, and this motion must not also move a band or a highlight.
    if (p->pressed_button < 0)
      return TRUE;
  }
  if (p->band) {
    band_motion(view, (gint)event->x, (gint)event->y);
    return TRUE;
  }
  // Without a current layout the item under the pointer is unknown; the next motion after the
  // layout sets the highlight.
  if (p->layout_idle != 0)
    return FALSE;
  // Stored before set_prelit, which may start the timer that reads it.
  p->hover_state = (GdkModifierType)event->state;
  set_prelit(view, item_at(view, (gint)event->x, (gint)event->y, true, nullptr));
  return TRUE;
}

gboolean leave_notify(GtkWidget *widget, GdkEventCrossing *)
{
  Priv *p = QEL_ICON_VIEW(widget)->priv;
  if (p->bin_window != nullptr)
    gdk_window_set_cursor(p->bin_window, nullptr);
  return FALSE;
}

gboolean scroll_event(GtkWidget *widget, GdkEventScroll *event)
{
  Priv *p = QEL_ICON_VIEW(widget)->priv;
  // In columns layout the content runs sideways, so an ordinary vertical wheel is turned into a
  // horizontal scroll. Other cases return FALSE and leave the event to the parent widgets.
  if (rows_layout(p) || p->hadjustment == nullptr ||
      (event->direction != GDK_SCROLL_UP && event->direction != GDK_SCROLL_DOWN))
    return FALSE;
  // The step grows more slowly than the view: a page of 1,000 pixels gives 1000^(2/3) = 100 per
  // wheel click, and one of 125 gives 25.
  const gdouble delta = std::pow(p->hadjustment->page_size, 2.0 / 3.0);
  clamp_set(p->hadjustment,
            p->hadjustment->value + (event->direction == GDK_SCROLL_UP ? -delta : delta));
  return TRUE;
}

/* ---- keyboard ------------------------------------------------------------------------------- */

/* The item of line whose grid place is at or before grid (the line's last when it is shorter). */
gint item_in_line_by_grid(const Priv *p, gint line_index, gint grid)
{
  const Line &line = p->lines[line_index];
  // Example: a line has grid places 0, 2 and 3 because its first item spans two cells. Looking for
  // place 1 finds the item at 0, which covers it, and place 9 finds the last item.
  gint lo = line.first, hi = line.first + line.count;
  while (lo < hi) {
    const gint mid = lo + (hi - lo) / 2;
    if (grid_of(p, mid) <= grid)
      lo = mid + 1;
    else
      hi = mid;
  }
  return MAX(line.first, lo - 1);
}

/* The item count lines away in the same grid place, or -1 beyond the first or last line. */
gint move_lines(const Priv *p, gint from, gint count)
{
  const gint target = line_of(p, from) + count;
  // Going beyond the ends gives -1 rather than a clamped line; real_move_cursor turns that into
  // the error bell.
  if (target < 0 || target >= (gint)p->lines.size())
    return -1;
  return item_in_line_by_grid(p, target, grid_of(p, from));
}

/* Steps the cursor cell among the focusable cells; TRUE when it moved. */
bool move_cell(QelIconView *view, gint count)
{
  Priv *p = view->priv;
  std::vector<gint> focusable;
  for (gint c : p->cell_order)
    if (cell_focusable(p->cells[c]) && cell_visible(p, p->cursor, c))
      focusable.push_back(c);
  // With fewer than two cells to choose from, the key moves between items instead.
  if (focusable.size() < 2)
    return false;
  auto it = std::find(focusable.begin(), focusable.end(), p->cursor_cell);
  // When the cursor is on no cell, going forwards enters at the first and going backwards at the
  // last, because the start position lies one step outside the list. Stepping past either end
  // returns false, and the key then moves on to the next item.
  gint pos = it == focusable.end() ? (count > 0 ? -1 : (gint)focusable.size()) : (gint)(it - focusable.begin());
  pos += count > 0 ? 1 : -1;
  if (pos < 0 || pos >= (gint)focusable.size())
    return false;
  p->cursor_cell = focusable[pos];
  queue_draw_item(view, p->cursor);
  return true;
}

gint target_of_move(QelIconView *view, GtkMovementStep step, gint count)
{
  Priv *p = view->priv;
  const gint last = n_items(p) - 1;
  const gint from = p->cursor;
  const bool rows = rows_layout(p);
  switch (step) {
  case GTK_MOVEMENT_LOGICAL_POSITIONS:
  case GTK_MOVEMENT_VISUAL_POSITIONS:
    // In a mirrored row the next item is to the left, so the Right key has to step back by one
    // index.
    if (gtk_widget_get_direction(GTK_WIDGET(view)) == GTK_TEXT_DIR_RTL)
      count = -count;
    if (rows)
      return CLAMP(from + count, 0, last);
    return move_lines(p, from, count);
  case GTK_MOVEMENT_DISPLAY_LINES:
    if (rows)
      return move_lines(p, from, count);
    return CLAMP(from + count, 0, last);
  case GTK_MOVEMENT_PAGES: {
    GtkAdjustment *adjustment = rows ? p->vadjustment : p->hadjustment;
    // Without a page size MAX(page, 1) below still moves the target, so the direction of the key
    // is not lost.
    const gint page = adjustment != nullptr ? (gint)adjustment->page_size : 0;
    const GdkRectangle &box = p->items[from].box;
    /* the line whose items start nearest a page away */
    const gint target = (rows ? box.y : box.x) + count * MAX(page, 1);
    const gint flw = focus_line_width(view);
    const gint found = line_at(view, target, 0);
    gint line = found;
    // line_at gives the line that contains the target, but one of its neighbours may begin closer
    // to it. Strict comparison keeps the found line when the distances are equal.
    for (gint l = MAX(0, found - 1); l <= MIN((gint)p->lines.size() - 1, found + 1); l++)
      if (ABS(p->lines[l].start + flw - target) < ABS(p->lines[line].start + flw - target))
        line = l;
    return item_in_line_by_grid(p, line, grid_of(p, from));
  }
  case GTK_MOVEMENT_BUFFER_ENDS:
    return count < 0 ? 0 : last;
  default:
    return -1;
  }
}

gboolean real_move_cursor(QelIconView *view, GtkMovementStep step, gint count)
{
  Priv *p = view->priv;
  // Returning FALSE tells the key binding that the key was not used, so it can go on to other
  // handlers.
  if (!gtk_widget_has_focus(GTK_WIDGET(view)) || p->model == nullptr)
    return FALSE;
  ensure_layout(view);
  if (n_items(p) == 0 || p->lines.empty())
    return TRUE;
  Batch batch(view);
  stop_editing(view, false);
  // The old value matters further down: if the focus look was off, the current cursor item has to
  // be redrawn even when the cursor stays where it is.
  const bool focus_was_drawn = std::exchange(p->draw_focus, true);
  // Preset to 0, because a move started from code rather than from a key has no current event and
  // counts as unmodified.
  GdkModifierType state = (GdkModifierType)0;
  gtk_get_current_event_state(&state);
  const bool modify = state & GDK_CONTROL_MASK, extend = state & GDK_SHIFT_MASK;

  gint target;
  if (p->cursor < 0) {
    // With no cursor yet, Home and the forward keys land on the first item, End and the backward
    // keys on the last. count is negative for Home, hence the separate test.
    const bool forward = step == GTK_MOVEMENT_BUFFER_ENDS ? count < 0 : count > 0;
    target = forward ? 0 : n_items(p) - 1;
  } else {
    const bool cell_axis =
        (step == GTK_MOVEMENT_DISPLAY_LINES && p->orientation == GTK_ORIENTATION_VERTICAL) ||
        (step == GTK_MOVEMENT_VISUAL_POSITIONS && p->orientation == GTK_ORIENTATION_HORIZONTAL);
    // Along the axis on which an item's cells follow each other, the key goes through its
    // focusable cells first. Just when there is no further cell does it leave the item.
    if (cell_axis && move_cell(view, count))
      return TRUE;
    target = target_of_move(view, step, count);
    if (target < 0) {
      gtk_widget_error_bell(GTK_WIDGET(view));
      return TRUE;
    }
  }
  if (!focus_was_drawn)
    queue_draw_item(view, p->cursor);
  set_cursor_item(view, target, -1);
  const bool multiple = p->selection_mode == GTK_SELECTION_MULTIPLE;
  // The anchor stays put while Shift extends a range and otherwise follows the cursor. A move with
  // Control also carries it along, although the selection does not change.
  if (!(extend && multiple && p->anchor >= 0))
    p->anchor = target;
  scroll_to_item(view, target);
  if (!modify && p->selection_mode != GTK_SELECTION_NONE) {
    if (extend && multiple) {
      // The range is rebuilt from the anchor at each step, so moving back towards it makes the
      // range smaller. The Batch hides the moment at which nothing is selected.
      unselect_all_internal(view);
      select_between(view, p->anchor, target);
    } else if (p->n_selected != 1 || !p->items[target].selected) {
      /* a move that ends where it began (Page Down on the last item) changes nothing */
      unselect_all_internal(view);
      set_selected(view, target, true);
    }
  }
  return TRUE;
}

void real_toggle_cursor_item(QelIconView *view)
{
  Priv *p = view->priv;
  if (p->cursor < 0)
    return;
  Batch batch(view);
  switch (p->selection_mode) {
  case GTK_SELECTION_NONE:
    break;
  case GTK_SELECTION_BROWSE:
    set_selected(view, p->cursor, true);
    break;
  case GTK_SELECTION_SINGLE:
    // Others are cleared first when this item is about to become selected. If it is the selected
    // one there are no others, and the next line unselects it.
    if (!p->items[p->cursor].selected)
      unselect_all_internal(view);
    set_selected(view, p->cursor, !p->items[p->cursor].selected);
    break;
  default:
    set_selected(view, p->cursor, !p->items[p->cursor].selected);
    break;
  }
}

void real_select_cursor_item(QelIconView *view)
{
  Priv *p = view->priv;
  if (p->cursor < 0 || p->selection_mode == GTK_SELECTION_NONE)
    return;
  // In the modes for one item the old selection goes before the new one is set, and the Batch
  // joins both into one signal.
  Batch batch(view);
  if (p->selection_mode != GTK_SELECTION_MULTIPLE)
    unselect_all_internal(view);
  set_selected(view, p->cursor, true);
}

gboolean real_activate_cursor_item(QelIconView *view)
{
  Priv *p = view->priv;
  if (p->cursor < 0)
    return FALSE;
  // The event may be null when the signal was sent from code. gtk_get_current_event returns a
  // copy, which has to be freed here.
  GdkEvent *event = gtk_get_current_event();
  if (!activate_or_edit(view, p->cursor, p->cursor_cell, event))
    emit_item_activated(view, p->cursor);
  if (event != nullptr)
    gdk_event_free(event);
  return TRUE;
}

void real_select_all(QelIconView *view)
{
  Priv *p = view->priv;
  // Modes that allow at most one selected item ignore the request.
  if (p->selection_mode != GTK_SELECTION_MULTIPLE)
    return;
  Batch batch(view);
  for (gint i = 0; i < n_items(p); i++)
    set_selected(view, i, true);
}

void real_unselect_all(QelIconView *view)
{
  // Browse mode keeps its item selected, so the request is ignored there.
  if (view->priv->selection_mode == GTK_SELECTION_BROWSE)
    return;
  Batch batch(view);
  unselect_all_internal(view);
}

} // namespace

namespace
{

/* ---- interactive search --------------------------------------------------------------------- */

gint search_column_of(const Priv *p)
{
  // Falls back to the plain text column when none was chosen. A view with just a markup column has
  // no search column until one is set, and searching then stays off.
  return p->search_column >= 0 ? p->search_column : p->text_column;
}

gchar *search_key(const gchar *text)
{
  // G_NORMALIZE_ALL folds compatibility forms, such as full-width letters, into plain ones, and
  // casefold removes the difference of case. Text that is not valid UTF-8 gives null, which
  // callers treat as no match.
  folvan::CharPtr normalized(g_utf8_normalize(text, -1, G_NORMALIZE_ALL));
  return normalized ? g_utf8_casefold(normalized.get(), -1) : nullptr;
}

/* The row's value in column, as text, begins with key (compatibility forms, any case). */
gboolean default_search_equal(GtkTreeModel *model, gint column, const gchar *key, GtkTreeIter *iter,
                              gpointer)
{
  GValue value = G_VALUE_INIT, text = G_VALUE_INIT;
  gtk_tree_model_get_value(model, iter, column, &value);
  g_value_init(&text, G_TYPE_STRING);
  gboolean match = FALSE;
  // The transform lets number columns be searched by their digits. A column type that cannot
  // become text does not match.
  if (g_value_transform(&value, &text) && g_value_get_string(&text) != nullptr) {
    folvan::CharPtr row_key(search_key(g_value_get_string(&text)));
    folvan::CharPtr wanted(search_key(key));
    match = row_key && wanted && g_str_has_prefix(row_key.get(), wanted.get());
  }
  g_value_unset(&value);
  g_value_unset(&text);
  return match;
}

/* The first matching row from index from in direction step (+1 or -1), or -1. */
gint find_match(QelIconView *view, const gchar *key, gint from, gint step)
{
  Priv *p = view->priv;
  const gint column = search_column_of(p);
  if (column < 0 || p->model == nullptr)
    return -1;
  // A search function returns TRUE for a match, the opposite of the convention in GtkTreeView. A
  // function taken over from there has to be inverted.
  QelIconViewSearchEqualFunc equal = p->equal_func != nullptr ? p->equal_func : default_search_equal;
  GtkTreeIter iter;
  for (gint i = from; i >= 0 && i < n_items(p); i += step) {
    if (!iter_of(p, i, &iter))
      return -1;
    // A forward search takes a single path lookup, and this loop then runs to the end of the list.
    // The outer loop goes on to further rows only when searching backwards, where each row costs a
    // lookup.
    if (step > 0) {
      /* walk forwards with the model's own successor instead of a lookup per row */
      do {
        if (equal(p->model, column, key, &iter, p->equal_data))
          return i;
        i++;
      } while (i < n_items(p) && gtk_tree_model_iter_next(p->model, &iter));
      return -1;
    }
    if (equal(p->model, column, key, &iter, p->equal_data))
      return i;
  }
  return -1;
}

void search_select(QelIconView *view, gint index)
{
  Batch batch(view);
  unselect_all_internal(view);
  // With no match, or an empty entry, the selection is cleared while cursor and scroll position
  // stay. search_step can then still go on from the cursor.
  if (index < 0)
    return;
  set_selected(view, index, true);
  set_cursor_item(view, index, -1);
  view->priv->anchor = index;
  ensure_layout(view);
  scroll_to_item(view, index);
}

void search_hide(QelIconView *view);

gboolean search_timeout_cb(gpointer data)
{
  auto *view = QEL_ICON_VIEW(data);
  view->priv->search_timer = 0;
  search_hide(view);
  return G_SOURCE_REMOVE;
}

void search_restart_timer(QelIconView *view)
{
  Priv *p = view->priv;
  if (p->search_timer != 0)
    g_source_remove(p->search_timer);
  p->search_timer =
      gdk_threads_add_timeout_full(kTimerPriority, kSearchTimeout, search_timeout_cb, view, nullptr);
}

void search_changed(GtkEditable *, QelIconView *view)
{
  Priv *p = view->priv;
  const gchar *text = gtk_entry_get_text(GTK_ENTRY(p->search_entry));
  // A key offered by search_forward_key can change the text as well. The popup is shown off screen
  // at that moment, so the timer is started for it too.
  if (gtk_widget_get_visible(p->search_window))
    search_restart_timer(view);
  if (*text == '\0') {
    search_select(view, -1);
    return;
  }
  // Each change of the text searches from the first row again, so the result depends on the text
  // alone and not on where the cursor was.
  search_select(view, find_match(view, text, 0, 1));
}

void send_focus_change(GtkWidget *widget, bool in)
{
  GdkEvent *event = gdk_event_new(GDK_FOCUS_CHANGE);
  // The popup is not given the keyboard focus by the window manager. Setting the flag and sending
  // the event by hand makes the entry show its cursor and accept input as if it had it.
  if (in)
    GTK_WIDGET_SET_FLAGS(widget, GTK_HAS_FOCUS);
  else
    GTK_WIDGET_UNSET_FLAGS(widget, GTK_HAS_FOCUS);
  event->focus_change.type = GDK_FOCUS_CHANGE;
  // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
  event->focus_change.window = widget->window != nullptr ? GDK_WINDOW(g_object_ref(widget->window)) : nullptr;
  event->focus_change.in = in;
  gtk_widget_event(widget, event);
  g_object_notify(G_OBJECT(widget), "has-focus");
  gdk_event_free(event);
}

void search_hide(QelIconView *view)
{
  Priv *p = view->priv;
  if (p->search_timer != 0) {
    g_source_remove(p->search_timer);
    p->search_timer = 0;
  }
  if (p->search_window == nullptr || !gtk_widget_get_visible(p->search_window))
    return;
  send_focus_change(p->search_entry, false);
  gtk_widget_hide(p->search_window);
  // The text is emptied with the handler blocked. Otherwise search_changed would see the empty
  // entry and clear the selection the search has just made.
  g_signal_handler_block(p->search_entry, p->search_changed_id);
  gtk_entry_set_text(GTK_ENTRY(p->search_entry), "");
  g_signal_handler_unblock(p->search_entry, p->search_changed_id);
}

void search_step(QelIconView *view, gint step)
{
  Priv *p = view->priv;
  const gchar *text = gtk_entry_get_text(GTK_ENTRY(p->search_entry));
  if (*text != '\0' && p->cursor >= 0) {
    // Starts beside the cursor so that the present match is not found again. If there is no
    // further match, the selection stays and the search does not wrap around.
    const gint match = find_match(view, text, p->cursor + step, step);
    if (match >= 0)
      search_select(view, match);
  }
  search_restart_timer(view);
}

gboolean search_key_press(GtkWidget *, GdkEventKey *event, QelIconView *view)
{
  Priv *p = view->priv;
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  switch (event->keyval) {
  case GDK_Escape:
  case GDK_Tab:
  case GDK_KP_Tab:
  case GDK_ISO_Left_Tab:
    search_hide(view);
    return TRUE;
  case GDK_Up:
  case GDK_KP_Up:
    search_step(view, -1);
    return TRUE;
  case GDK_Down:
  case GDK_KP_Down:
    search_step(view, 1);
    return TRUE;
  case GDK_Return:
  case GDK_ISO_Enter:
  case GDK_KP_Enter: {
    // Read before the popup is hidden. The item is activated just when it is still selected, so
    // Enter after a search without a match does nothing but close the popup.
    const gint cursor = p->cursor;
    search_hide(view);
    if (cursor >= 0 && p->items[cursor].selected)
      emit_item_activated(view, cursor);
    return TRUE;
  }
  case GDK_g:
  case GDK_G:
    if (mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) {
      search_step(view, -1);
      return TRUE;
    }
    if (mods == GDK_CONTROL_MASK) {
      search_step(view, 1);
      return TRUE;
    }
    // A plain g belongs to the search text: returning FALSE passes it on to the entry. Control
    // with g steps to the next match, and Shift as well to the previous one.
    return FALSE;
  default:
    return FALSE;
  }
}

gboolean search_button_press(GtkWidget *window, GdkEventButton *event, QelIconView *view)
{
  // The popup is modal, so presses elsewhere in the application are delivered here too. One
  // outside its window closes the search and is used up by doing so.
  if (event->window != window->window)
    search_hide(view);
  return event->window != window->window;
}

gboolean search_scroll(GtkWidget *, GdkEventScroll *event, QelIconView *view)
{
  if (event->direction == GDK_SCROLL_UP)
    search_step(view, -1);
  else if (event->direction == GDK_SCROLL_DOWN)
    search_step(view, 1);
  return TRUE;
}

void search_ensure_window(QelIconView *view)
{
  Priv *p = view->priv;
  GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // Made on first use and kept until dispose. The lines after this block run at each call, since
  // the view may have moved to another screen or toplevel since then.
  if (p->search_window == nullptr) {
    p->search_window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_modal(GTK_WINDOW(p->search_window), TRUE);
    g_signal_connect(p->search_window, "key-press-event", G_CALLBACK(search_key_press), view);
    g_signal_connect(p->search_window, "button-press-event", G_CALLBACK(search_button_press), view);
    g_signal_connect(p->search_window, "scroll-event", G_CALLBACK(search_scroll), view);
    GtkWidget *frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
    gtk_container_add(GTK_CONTAINER(p->search_window), frame);
    GtkWidget *box = gtk_vbox_new(FALSE, 0);
    gtk_container_set_border_width(GTK_CONTAINER(box), 3);
    gtk_container_add(GTK_CONTAINER(frame), box);
    p->search_entry = gtk_entry_new();
    p->search_changed_id =
        g_signal_connect(p->search_entry, "changed", G_CALLBACK(search_changed), view);
    gtk_box_pack_start(GTK_BOX(box), p->search_entry, TRUE, TRUE, 0);
    gtk_widget_show_all(frame);
    gtk_widget_grab_focus(p->search_entry);
  }
  gtk_window_set_screen(GTK_WINDOW(p->search_window), gtk_widget_get_screen(GTK_WIDGET(view)));
  // The modal grab has effect within a window group, so the popup joins that of the view's
  // toplevel.
  if (GTK_IS_WINDOW(toplevel))
    gtk_window_group_add_window(gtk_window_get_group(GTK_WINDOW(toplevel)),
                                GTK_WINDOW(p->search_window));
}

/* Under the widget, right-aligned with it, inside the screen. */
void default_search_position(QelIconView *view, GtkWidget *popup, gpointer)
{
  GtkWidget *widget = GTK_WIDGET(view);
  GdkScreen *screen = gtk_widget_get_screen(widget);
  gint x = 0, y = 0, width = widget->allocation.width, height = widget->allocation.height;
  if (widget->window != nullptr) {
    gdk_window_get_origin(widget->window, &x, &y);
    gdk_drawable_get_size(widget->window, &width, &height);
  }
  GtkRequisition req;
  gtk_widget_size_request(popup, &req);
  const gint sw = gdk_screen_get_width(screen), sh = gdk_screen_get_height(screen);
  // Example: a view that ends at x 900 and a popup 200 wide give 700. The clamp keeps the popup on
  // the screen, and for one wider than the screen the inner MAX makes it start at 0.
  gint px = CLAMP(x + width - req.width, 0, MAX(0, sw - req.width));
  gint py = CLAMP(y + height, 0, MAX(0, sh - req.height));
  gtk_window_move(GTK_WINDOW(popup), px, py);
}

void search_show(QelIconView *view)
{
  Priv *p = view->priv;
  search_ensure_window(view);
  if (p->position_func != nullptr)
    p->position_func(view, p->search_window, p->position_data);
  else
    default_search_position(view, p->search_window, nullptr);
  gtk_widget_show(p->search_window);
  gtk_widget_grab_focus(p->search_entry);
  /* the focus selects the entry's text; typing must add to it, not replace it */
  gtk_editable_set_position(GTK_EDITABLE(p->search_entry), -1);
  // Comes after the popup is shown, as the entry has to have a window for the focus event to refer
  // to.
  send_focus_change(p->search_entry, true);
  search_restart_timer(view);
}

gboolean real_start_interactive_search(QelIconView *view)
{
  Priv *p = view->priv;
  // Returning FALSE leaves Control+F to other handlers when there is nothing to search.
  if (!p->enable_search || search_column_of(p) < 0 || p->model == nullptr)
    return FALSE;
  search_ensure_window(view);
  if (gtk_widget_get_visible(p->search_window))
    return TRUE;
  // Blocked so that opening the search does not clear the current selection through
  // search_changed.
  g_signal_handler_block(p->search_entry, p->search_changed_id);
  gtk_entry_set_text(GTK_ENTRY(p->search_entry), "");
  g_signal_handler_unblock(p->search_entry, p->search_changed_id);
  search_show(view);
  return TRUE;
}

/* Offers an unbound key to the hidden search entry; TRUE when it started a search. */
bool search_forward_key(QelIconView *view, GdkEventKey *event)
{
  Priv *p = view->priv;
  if (!p->enable_search || search_column_of(p) < 0 || p->model == nullptr)
    return false;
  search_ensure_window(view);
  if (gtk_widget_get_visible(p->search_window))
    return false;
  // Compared with the text afterwards, which is how a key that types something is told from one
  // that does not. The entry itself has to decide, because input methods can turn keys into text
  // in their own way.
  folvan::CharPtr old_text(g_strdup(gtk_entry_get_text(GTK_ENTRY(p->search_entry))));
  GdkScreen *screen = gtk_widget_get_screen(GTK_WIDGET(view));
  // One pixel beyond the screen: the popup has to be shown for the entry to handle the key, but
  // must not flash up for keys that turn out to be no text.
  gtk_window_move(GTK_WINDOW(p->search_window), gdk_screen_get_width(screen) + 1,
                  gdk_screen_get_height(screen) + 1);
  gtk_widget_realize(p->search_window);
  GdkEvent *copy = gdk_event_copy((GdkEvent *)event);
  // The copy holds a reference to the view's window. It is swapped for one to the popup's window,
  // which gdk_event_free then releases.
  g_object_unref(copy->key.window);
  copy->key.window = GDK_WINDOW(g_object_ref(p->search_window->window));
  gtk_widget_show(p->search_window);
  const gboolean handled = gtk_widget_event(p->search_window, copy);
  gtk_widget_hide(p->search_window);
  gdk_event_free(copy);
  const bool changed = strcmp(old_text.get(), gtk_entry_get_text(GTK_ENTRY(p->search_entry))) != 0;
  if (handled && changed) {
    // The popup is shown again at its real place. The character is already in the entry and the
    // first match already selected, since search_changed ran during the event above.
    search_show(view);
    return true;
  }
  return false;
}

gboolean key_press(GtkWidget *widget, GdkEventKey *event)
{
  auto *view = QEL_ICON_VIEW(widget);
  // The parent class runs the key bindings, so bound keys such as space and the arrows act on the
  // view and do not start a search.
  if (GTK_WIDGET_CLASS(qel_icon_view_parent_class)->key_press_event(widget, event))
    return TRUE;
  return search_forward_key(view, event);
}

/* ---- drag and drop for reordering ----------------------------------------------------------- */

void maybe_start_drag(QelIconView *view, GdkEventMotion *event)
{
  Priv *p = view->priv;
  GtkWidget *widget = GTK_WIDGET(view);
  // Small movements during a click are ignored: until GTK's drag threshold is passed the press
  // stays a click.
  if (!gtk_drag_check_threshold(widget, p->press_x, p->press_y, (gint)event->x, (gint)event->y))
    return;
  const gint index = item_at(view, p->press_x, p->press_y, true, nullptr);
  const gint button = p->pressed_button;
  // Cleared before it is known whether the drag will start, so one press makes one attempt, and
  // its release does not activate the item.
  p->pressed_button = -1;
  p->first_pressed = -1;
  if (index < 0 || p->model == nullptr || !(event->state & (p->source_mask | GDK_BUTTON1_MASK)))
    return;
  GtkTreePath *path = path_of(index);
  /* a model that is no drag source leaves the data to the view's owner (drag-data-get) */
  if (!GTK_IS_TREE_DRAG_SOURCE(p->model) ||
      gtk_tree_drag_source_row_draggable(GTK_TREE_DRAG_SOURCE(p->model), path)) {
    if (p->drag_row != nullptr)
      gtk_tree_row_reference_free(p->drag_row);
    // Made before gtk_drag_begin, because the "drag-begin" handler takes its path from it to draw
    // the icon.
    p->drag_row = gtk_tree_row_reference_new(p->model, path);
    gtk_drag_begin(widget, p->source_targets, p->source_actions, button, (GdkEvent *)event);
  }
  gtk_tree_path_free(path);
}

GtkTreePath *drag_path(Priv *p)
{
  return p->drag_row != nullptr ? gtk_tree_row_reference_get_path(p->drag_row) : nullptr;
}

void drag_begin(GtkWidget *widget, GdkDragContext *context)
{
  auto *view = QEL_ICON_VIEW(widget);
  GtkTreePath *path = drag_path(view->priv);
  if (path == nullptr)
    return;
  GdkPixmap *icon = qel_icon_view_create_drag_icon(view, path);
  gtk_tree_path_free(path);
  if (icon != nullptr) {
    gtk_drag_set_icon_pixmap(context, gtk_widget_get_colormap(widget), icon, nullptr, 2, 2);
    g_object_unref(icon);
  }
}

void drag_data_get(GtkWidget *widget, GdkDragContext *, GtkSelectionData *selection, guint, guint)
{
  Priv *p = QEL_ICON_VIEW(widget)->priv;
  GtkTreePath *path = drag_path(p);
  if (path == nullptr)
    return;
  // The row target is handled by GTK's own helper, which packs model and path. Other targets are
  // left to the model when it is a drag source.
  if (selection->target == gdk_atom_intern_static_string("GTK_TREE_MODEL_ROW"))
    gtk_tree_set_row_drag_data(selection, p->model, path);
  else if (GTK_IS_TREE_DRAG_SOURCE(p->model))
    gtk_tree_drag_source_drag_data_get(GTK_TREE_DRAG_SOURCE(p->model), path, selection);
  gtk_tree_path_free(path);
}

// Runs on the source after a successful move. The row reference has followed the original row past
// the inserted copy, so this path names the old row and not the new one.
void drag_data_delete(GtkWidget *widget, GdkDragContext *)
{
  Priv *p = QEL_ICON_VIEW(widget)->priv;
  GtkTreePath *path = drag_path(p);
  if (path != nullptr && GTK_IS_TREE_DRAG_SOURCE(p->model))
    gtk_tree_drag_source_drag_data_delete(GTK_TREE_DRAG_SOURCE(p->model), path);
  if (path != nullptr)
    gtk_tree_path_free(path);
}

void drag_end(GtkWidget *widget, GdkDragContext *)
{
  Priv *p = QEL_ICON_VIEW(widget)->priv;
  if (p->drag_row != nullptr) {
    gtk_tree_row_reference_free(p->drag_row);
    p->drag_row = nullptr;
  }
}

void drag_leave(GtkWidget *widget, GdkDragContext *, guint)
{
  qel_icon_view_set_drag_dest_item(QEL_ICON_VIEW(widget), nullptr, QEL_ICON_VIEW_NO_DROP);
}

gboolean drag_motion(GtkWidget *widget, GdkDragContext *context, gint x, gint y, guint time)
{
  auto *view = QEL_ICON_VIEW(widget);
  Priv *p = view->priv;
  if (!p->dest_set)
    return FALSE;
  GtkTreePath *path = nullptr;
  QelIconViewDropPosition pos = QEL_ICON_VIEW_NO_DROP;
  // The coordinates are those of the widget; the call converts them to content coordinates and
  // runs a pending layout first.
  const bool found = qel_icon_view_get_dest_item_at_pos(view, x, y, &path, &pos);
  qel_icon_view_set_drag_dest_item(view, found ? path : nullptr, found ? pos : QEL_ICON_VIEW_NO_DROP);
  if (path != nullptr)
    gtk_tree_path_free(path);
  // A drag within this view is a move, since it reorders rows. For one from elsewhere the action
  // GTK suggests is taken, and over no item a status of 0 refuses the drop.
  const bool own = gtk_drag_get_source_widget(context) == widget;
  gdk_drag_status(context, found ? (own ? GDK_ACTION_MOVE : context->suggested_action) : (GdkDragAction)0,
                  time);
  return TRUE;
}

gboolean drag_drop(GtkWidget *widget, GdkDragContext *context, gint, gint, guint time)
{
  Priv *p = QEL_ICON_VIEW(widget)->priv;
  // Without a highlighted item there is no row to insert at. drag_data_received does the rest when
  // the data arrives.
  if (!p->dest_set || p->dest_item < 0)
    return FALSE;
  GdkAtom target = gtk_drag_dest_find_target(widget, context, p->dest_targets);
  if (target == GDK_NONE)
    return FALSE;
  gtk_drag_get_data(widget, context, target, time);
  return TRUE;
}

void drag_data_received(GtkWidget *widget, GdkDragContext *context, gint, gint,
                        GtkSelectionData *selection, guint, guint time)
{
  auto *view = QEL_ICON_VIEW(widget);
  Priv *p = view->priv;
  /* data for a view that is no model drop site is its owner's (who may ask for it during
   * motion): finishing here would end the owner's drag at its first look at the data */
  if (!p->dest_set)
    return;
  gboolean ok = FALSE;
  if (p->dest_item >= 0 && GTK_IS_TREE_DRAG_DEST(p->model)) {
    // The model inserts before the path it is given. A drop to the right of item 4 therefore names
    // row 5, and one to its left row 4. Rows of a flat list have no children, so dropping into an
    // item places the row after it.
    const bool after = p->dest_pos == QEL_ICON_VIEW_DROP_RIGHT ||
                       p->dest_pos == QEL_ICON_VIEW_DROP_BELOW ||
                       p->dest_pos == QEL_ICON_VIEW_DROP_INTO;
    GtkTreePath *dest = path_of(p->dest_item + (after ? 1 : 0));
    ok = gtk_tree_drag_dest_drag_data_received(GTK_TREE_DRAG_DEST(p->model), dest, selection);
    gtk_tree_path_free(dest);
  }
  qel_icon_view_set_drag_dest_item(view, nullptr, QEL_ICON_VIEW_NO_DROP);
  // Asking for deletion in a move is what makes the source drop the old row; without it the row
  // would appear twice.
  gtk_drag_finish(context, ok, ok && context->action == GDK_ACTION_MOVE, time);
}

} // namespace

namespace
{

/* ---- widget ----------------------------------------------------------------------------------- */

void realize(GtkWidget *widget)
{
  auto *view = QEL_ICON_VIEW(widget);
  Priv *p = view->priv;
  gtk_widget_set_realized(widget, TRUE);
  GdkWindowAttr attributes = {};
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.x = widget->allocation.x;
  attributes.y = widget->allocation.y;
  attributes.width = widget->allocation.width;
  attributes.height = widget->allocation.height;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.visual = gtk_widget_get_visual(widget);
  attributes.colormap = gtk_widget_get_colormap(widget);
  attributes.event_mask = GDK_VISIBILITY_NOTIFY_MASK;
  const gint mask = GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL | GDK_WA_COLORMAP;
  // Two windows are nested: this one has the size of the allocation and cuts off what lies
  // outside, and the bin window inside it carries the content and takes the input events.
  widget->window = gdk_window_new(gtk_widget_get_parent_window(widget), &attributes, mask);
  gdk_window_set_user_data(widget->window, widget);

  // Starts at the current scroll position, so a view that is hidden and shown again does not jump
  // to its beginning.
  attributes.x = p->hadjustment != nullptr ? -(gint)p->hadjustment->value : 0;
  attributes.y = p->vadjustment != nullptr ? -(gint)p->vadjustment->value : 0;
  attributes.width = MAX(p->width, widget->allocation.width);
  attributes.height = MAX(p->height, widget->allocation.height);
  attributes.event_mask =
      gtk_widget_get_events(widget) | GDK_EXPOSURE_MASK | GDK_SCROLL_MASK |
      GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
      GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK;
  p->bin_window = gdk_window_new(widget->window, &attributes, mask);
  gdk_window_set_user_data(p->bin_window, widget);

  widget->style = gtk_style_attach(widget->style, widget->window);
  gdk_window_set_background(widget->window, &widget->style->base[widget->state]);
  gdk_window_set_background(p->bin_window, &widget->style->base[widget->state]);
  if (p->editable != nullptr)
    gtk_widget_set_parent_window(p->editable, p->bin_window);
  gdk_window_show(p->bin_window);
  queue_layout(view);
}

void unrealize(GtkWidget *widget)
{
  Priv *p = QEL_ICON_VIEW(widget)->priv;
  // The timer would move a window that is about to go. scroll_timer_cb also checks for the window,
  // but a leftover id would keep adjustment_changed from moving the content after the next
  // realize.
  if (p->scroll_timer != 0)
    g_source_remove(std::exchange(p->scroll_timer, 0));
  gdk_window_set_user_data(p->bin_window, nullptr);
  gdk_window_destroy(p->bin_window);
  p->bin_window = nullptr;
  GTK_WIDGET_CLASS(qel_icon_view_parent_class)->unrealize(widget);
}

void size_request(GtkWidget *widget, GtkRequisition *requisition)
{
  /* One grid cell, not the content: a view that asked for its content could never shrink. */
  Priv *p = QEL_ICON_VIEW(widget)->priv;
  const gint flw = focus_line_width(QEL_ICON_VIEW(widget));
  const Item *first = p->items.empty() || p->lines.empty() ? nullptr : &p->items.front();
  requisition->width = 2 * (p->margin + flw) + (first != nullptr ? first->box.width : 0);
  requisition->height = 2 * (p->margin + flw) + (first != nullptr ? first->box.height : 0);
  if (p->editable != nullptr) {
    GtkRequisition child;
    // The result is not used here. GTK 2 expects a child to be asked for its size before it is
    // given one, and the editor is a child of this container.
    gtk_widget_size_request(p->editable, &child);
  }
}

void allocate_editable(QelIconView *view)
{
  Priv *p = view->priv;
  if (p->editable == nullptr || p->edited_item < 0 || p->cursor_cell < 0)
    return;
  std::vector<GdkRectangle> boxes(p->cells.size());
  cell_boxes(view, p->edited_item, boxes.data());
  GtkRequisition req;
  gtk_widget_size_request(p->editable, &req);
  GdkRectangle box = boxes[p->cursor_cell];
  // The editor gets at least the size it asks for, so it can cover neighbouring items when the
  // cell is smaller than an entry field.
  box.width = MAX(box.width, req.width);
  box.height = MAX(box.height, req.height);
  gtk_widget_size_allocate(p->editable, &box);
}

void size_allocate(GtkWidget *widget, GtkAllocation *allocation)
{
  auto *view = QEL_ICON_VIEW(widget);
  Priv *p = view->priv;
  // Compared before the allocation is overwritten. A mere move of the widget needs no new layout.
  const bool resized = allocation->width != widget->allocation.width ||
                       allocation->height != widget->allocation.height;
  widget->allocation = *allocation;
  if (gtk_widget_get_realized(widget)) {
    gdk_window_move_resize(widget->window, allocation->x, allocation->y, allocation->width,
                           allocation->height);
    gdk_window_resize(p->bin_window, MAX(p->width, allocation->width),
                      MAX(p->height, allocation->height));
  }
  allocate_editable(view);
  // The page size is updated at once although the layout runs later, so that scroll bars match the
  // new view in the meantime.
  update_adjustment(p->hadjustment, p->width, allocation->width);
  update_adjustment(p->vadjustment, p->height, allocation->height);
  if (resized)
    queue_layout(view);
}

void style_set(GtkWidget *widget, GtkStyle *previous)
{
  auto *view = QEL_ICON_VIEW(widget);
  if (gtk_widget_get_realized(widget)) {
    gdk_window_set_background(widget->window, &widget->style->base[widget->state]);
    gdk_window_set_background(view->priv->bin_window, &widget->style->base[widget->state]);
  }
  // Fonts and the focus line width come from the style, so every measured size may be out of date.
  invalidate_sizes(view);
  (void)previous;
}

void direction_changed(GtkWidget *widget, GtkTextDirection)
{
  invalidate_sizes(QEL_ICON_VIEW(widget));
}

gboolean expose_event(GtkWidget *widget, GdkEventExpose *event)
{
  auto *view = QEL_ICON_VIEW(widget);
  if (event->window != view->priv->bin_window)
    return FALSE;
  return expose_bin(view, event);
}

gboolean focus_change(GtkWidget *widget, GdkEventFocus *)
{
  Priv *p = QEL_ICON_VIEW(widget)->priv;
  // queue_draw_item leaves out what is not in sight, so the loop over the items costs little
  // drawing even in a long list.
  queue_draw_item(QEL_ICON_VIEW(widget), p->cursor);
  for (gint i = 0; i < n_items(p); i++)
    if (p->items[i].selected) /* the selected look follows the focus */
      queue_draw_item(QEL_ICON_VIEW(widget), i);
  return FALSE;
}

// The in-place editor is the container's single child; items are drawn and are not widgets.
void forall(GtkContainer *container, gboolean, GtkCallback callback, gpointer data)
{
  Priv *p = QEL_ICON_VIEW(container)->priv;
  if (p->editable != nullptr)
    callback(p->editable, data);
}

void container_remove(GtkContainer *container, GtkWidget *child)
{
  Priv *p = QEL_ICON_VIEW(container)->priv;
  if (child == p->editable) {
    // Cleared before the widget is unparented, so nothing started by the unparenting finds an
    // editor that is on its way out.
    p->editable = nullptr;
    p->edited_item = -1;
  }
  gtk_widget_unparent(child);
}

/* ---- model ------------------------------------------------------------------------------------ */

/* Index bookkeeping when an item comes in at index. */
void shift_up(gint &ref, gint index)
{
  // An insertion in front of or at the referenced item moves it up by one. The value -1 for none
  // stays, because index is at least 0.
  if (ref >= index)
    ref++;
}

/* When the item at index goes: roles that move on take the next item (the previous one when it
 * was the last); others end. */
void shift_down(gint &ref, gint index, gint remaining, bool moves_on)
{
  // With 5 items left, deleting item 2 leaves a cursor there on 2, the former item 3; deleting the
  // last one, 5, moves it to 4. When nothing remains the result is 0 - 1 = -1, which means none.
  if (ref == index)
    ref = moves_on ? (index < remaining ? index : remaining - 1) : -1;
  else if (ref > index)
    ref--;
}

void row_changed(GtkTreeModel *, GtkTreePath *path, GtkTreeIter *, QelIconView *view)
{
  Priv *p = view->priv;
  const gint index = index_of(p, path);
  if (index < 0)
    return;
  if (p->uniform && p->uniform_valid) {
    /* a fixed size does not depend on the row: only its drawing changed */
    queue_draw_item(view, index);
    return;
  }
  Item &item = p->items[index];
  // Resetting this item alone makes the next measure() load a single row again, while the others
  // keep their sizes.
  item.nat_w = -1;
  item.cells.reset();
  queue_layout(view);
}

void row_inserted(GtkTreeModel *, GtkTreePath *path, GtkTreeIter *, QelIconView *view)
{
  Priv *p = view->priv;
  if (gtk_tree_path_get_depth(path) < 1)
    return;
  const gint index = CLAMP(gtk_tree_path_get_indices(path)[0], 0, n_items(p));
  p->items.emplace(p->items.begin() + index);
  // The range moves with its items. For [3, 7], an insertion at 3 gives [4, 8], one at 5 gives [3,
  // 8], and one at 8 changes nothing.
  if (p->n_selected > 0 && index <= p->sel_hi) {
    if (index <= p->sel_lo)
      p->sel_lo++;
    p->sel_hi++;
  }
  // Each index that refers to an item has to be in this list and in those of row_deleted and
  // rows_reordered. One left out would silently point at a neighbouring item.
  for (gint *ref : {&p->cursor, &p->anchor, &p->prelit, &p->first_pressed, &p->dest_item,
                    &p->edited_item})
    shift_up(*ref, index);
  queue_layout(view);
}

void row_deleted(GtkTreeModel *, GtkTreePath *path, QelIconView *view)
{
  Priv *p = view->priv;
  const gint index = index_of(p, path);
  if (index < 0)
    return;
  // Must happen while the item still exists, since closing the editor uses its indexes.
  if (p->edited_item == index)
    stop_editing(view, true);
  if (p->prelit == index) {
    stop_hover(p);
    if (p->bin_window != nullptr)
      gdk_window_set_cursor(p->bin_window, nullptr);
  }
  const bool was_selected = p->items[index].selected;
  // The cursor moves on to another item, where the old cell choice has no meaning.
  if (p->cursor == index)
    p->cursor_cell = -1;
  p->items.erase(p->items.begin() + index);
  if (was_selected)
    note_selected(p, index, false);
  // Runs after the count is corrected, as that may already have emptied the range. For [3, 7],
  // deleting row 1 gives [2, 6] and deleting row 5 gives [3, 6].
  if (p->n_selected > 0 && index <= p->sel_hi) {
    if (index < p->sel_lo)
      p->sel_lo--;
    p->sel_hi = MAX(p->sel_lo, p->sel_hi - 1);
  }
  const gint remaining = n_items(p);
  // Cursor and anchor move on to the next item, so that keyboard work continues nearby. The others
  // belong to one certain item and end with it.
  shift_down(p->cursor, index, remaining, true);
  shift_down(p->anchor, index, remaining, true);
  shift_down(p->prelit, index, remaining, false);
  shift_down(p->first_pressed, index, remaining, false);
  shift_down(p->dest_item, index, remaining, false);
  shift_down(p->edited_item, index, remaining, false);
  queue_layout(view);
  // Deferred, because models often delete many rows in a row and each could be selected; handlers
  // then hear about it once.
  if (was_selected)
    defer_selection(view);
}

void rows_reordered(GtkTreeModel *, GtkTreePath *, GtkTreeIter *, gint *new_order, QelIconView *view)
{
  Priv *p = view->priv;
  const gint n = n_items(p);
  std::deque<Item> items(n);
  std::vector<gint> new_index(n);
  for (gint i = 0; i < n; i++) {
    // new_order[i] is the old place of the row now at i. For {2, 0, 1}, old row 2 comes first, and
    // new_index, the inverse table, is {1, 2, 0}: a cursor on 2 goes to 0.
    items[i] = std::move(p->items[new_order[i]]);
    new_index[new_order[i]] = i;
  }
  p->items.swap(items);
  if (p->n_selected > 0) {
    // The selected items may now be anywhere, so the range is opened to the full list. Later
    // searches are slower but correct, until the selection is next emptied.
    p->sel_lo = 0;
    p->sel_hi = n - 1;
  }
  for (gint *ref : {&p->cursor, &p->anchor, &p->prelit, &p->first_pressed, &p->dest_item,
                    &p->edited_item})
    if (*ref >= 0 && *ref < n)
      *ref = new_index[*ref];
  queue_layout(view);
}

/* ---- cells ------------------------------------------------------------------------------------ */

void update_cell_order(Priv *p)
{
  p->cell_order.clear();
  // Two passes, the first for start-packed cells and the second for end-packed ones, each keeping
  // the order of packing.
  for (int pass = 0; pass < 2; pass++)
    for (gsize c = 0; c < p->cells.size(); c++)
      if (p->cells[c].pack_end == (pass == 1))
        p->cell_order.push_back((gint)c);
}

void cells_changed(QelIconView *view)
{
  Priv *p = view->priv;
  update_cell_order(p);
  // Cell indexes have shifted, so the old one could now name a different cell or none.
  p->cursor_cell = -1;
  invalidate_sizes(view);
}

gint find_cell(const Priv *p, GtkCellRenderer *renderer)
{
  for (gsize c = 0; c < p->cells.size(); c++)
    if (p->cells[c].renderer == renderer)
      return (gint)c;
  return -1;
}

void free_cell(Cell &cell)
{
  // The callback data is released before the renderer. The cell must then be removed from the
  // vector, as its pointers are not cleared.
  if (cell.destroy != nullptr)
    cell.destroy(cell.func_data);
  g_object_unref(cell.renderer);
}

void pack(QelIconView *view, GtkCellRenderer *renderer, gboolean expand, bool end, bool builtin)
{
  Priv *p = view->priv;
  // Closing the editor uses cursor_cell as an index into cells, so it has to happen before the
  // vector changes.
  stop_editing(view, true);
  Cell cell;
  // Takes over the floating reference of a new renderer or adds one to a renderer that is already
  // owned; free_cell gives it back in either case.
  cell.renderer = GTK_CELL_RENDERER(g_object_ref_sink(renderer));
  cell.expand = expand;
  cell.pack_end = end;
  cell.is_builtin = builtin;
  p->cells.push_back(std::move(cell));
  cells_changed(view);
}

void remove_cell(QelIconView *view, gint index)
{
  Priv *p = view->priv;
  stop_editing(view, true);
  free_cell(p->cells[index]);
  p->cells.erase(p->cells.begin() + index);
  // The positions of the built-in cells are indexes too: the removed one becomes -1 and those
  // behind it move down by one.
  for (gint *ref : {&p->pixbuf_cell, &p->text_cell})
    if (*ref == index)
      *ref = -1;
    else if (*ref > index)
      (*ref)--;
  cells_changed(view);
}

void set_attribute(Cell &cell, const gchar *name, gint column)
{
  // Replacing a name that is already mapped follows the usual meaning of adding an attribute
  // twice: the later column counts.
  for (auto &attribute : cell.attributes)
    if (attribute.first == name) {
      attribute.second = column;
      return;
    }
  cell.attributes.emplace_back(name, column);
}

/* The built-in icon and text cells that the "-column" properties ask for. */
void update_builtin_cells(QelIconView *view)
{
  // Compares what the column properties ask for with the built-in cells that exist, adding or
  // removing as needed. It can be called after any change of these properties.
  Priv *p = view->priv;
  if (p->pixbuf_column < 0 && p->pixbuf_cell >= 0)
    remove_cell(view, p->pixbuf_cell);
  if (p->pixbuf_column >= 0 && p->pixbuf_cell < 0) {
    GtkCellRenderer *renderer = gtk_cell_renderer_pixbuf_new();
    g_object_set(renderer, "follow-state", TRUE, NULL);
    pack(view, renderer, FALSE, false, true);
    p->pixbuf_cell = (gint)p->cells.size() - 1;
  }
  // Plain text and markup share one cell, and markup goes first when both columns are set.
  const gint text_source = p->markup_column >= 0 ? p->markup_column : p->text_column;
  if (text_source < 0 && p->text_cell >= 0)
    remove_cell(view, p->text_cell);
  if (text_source >= 0 && p->text_cell < 0) {
    GtkCellRenderer *renderer = qel_cell_renderer_ellipsized_text_new();
    g_object_set(renderer, "follow-state", TRUE, "xalign", 0.5, "wrap-mode", PANGO_WRAP_WORD_CHAR,
                 "wrap-width", p->item_width > 0 ? p->item_width : 100, NULL);
    pack(view, renderer, FALSE, false, true);
    p->text_cell = (gint)p->cells.size() - 1;
  }
  if (p->pixbuf_cell >= 0) {
    p->cells[p->pixbuf_cell].attributes.clear();
    set_attribute(p->cells[p->pixbuf_cell], "pixbuf", p->pixbuf_column);
  }
  if (p->text_cell >= 0) {
    // Cleared first, so that switching between text and markup does not leave the other property
    // mapped and have both set for each row.
    p->cells[p->text_cell].attributes.clear();
    set_attribute(p->cells[p->text_cell], p->markup_column >= 0 ? "markup" : "text", text_source);
  }
  invalidate_sizes(view);
}

} // namespace

/* ---- object --------------------------------------------------------------------------------- */

static void qel_icon_view_get_property(GObject *object, guint prop_id, GValue *value,
                                       GParamSpec *pspec)
{
  Priv *p = QEL_ICON_VIEW(object)->priv;
  switch (prop_id) {
  case PROP_PIXBUF_COLUMN: g_value_set_int(value, p->pixbuf_column); break;
  case PROP_TEXT_COLUMN: g_value_set_int(value, p->text_column); break;
  case PROP_MARKUP_COLUMN: g_value_set_int(value, p->markup_column); break;
  case PROP_SELECTION_MODE: g_value_set_enum(value, p->selection_mode); break;
  case PROP_LAYOUT_MODE: g_value_set_enum(value, p->layout_mode); break;
  case PROP_ORIENTATION: g_value_set_enum(value, p->orientation); break;
  case PROP_MODEL: g_value_set_object(value, p->model); break;
  case PROP_COLUMNS: g_value_set_int(value, p->columns); break;
  case PROP_ITEM_WIDTH: g_value_set_int(value, p->item_width); break;
  case PROP_SPACING: g_value_set_int(value, p->spacing); break;
  case PROP_ROW_SPACING: g_value_set_int(value, p->row_spacing); break;
  case PROP_COLUMN_SPACING: g_value_set_int(value, p->column_spacing); break;
  case PROP_MARGIN: g_value_set_int(value, p->margin); break;
  case PROP_REORDERABLE: g_value_set_boolean(value, p->reorderable); break;
  case PROP_SINGLE_CLICK: g_value_set_boolean(value, p->single_click); break;
  case PROP_SINGLE_CLICK_TIMEOUT: g_value_set_uint(value, p->single_click_timeout); break;
  case PROP_ENABLE_SEARCH: g_value_set_boolean(value, p->enable_search); break;
  case PROP_SEARCH_COLUMN: g_value_set_int(value, p->search_column); break;
  default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec); break;
  }
}

static void qel_icon_view_set_property(GObject *object, guint prop_id, const GValue *value,
                                       GParamSpec *pspec)
{
  QelIconView *view = QEL_ICON_VIEW(object);
  switch (prop_id) {
  case PROP_PIXBUF_COLUMN: qel_icon_view_set_pixbuf_column(view, g_value_get_int(value)); break;
  case PROP_TEXT_COLUMN: qel_icon_view_set_text_column(view, g_value_get_int(value)); break;
  case PROP_MARKUP_COLUMN: qel_icon_view_set_markup_column(view, g_value_get_int(value)); break;
  case PROP_SELECTION_MODE:
    qel_icon_view_set_selection_mode(view, (GtkSelectionMode)g_value_get_enum(value));
    break;
  case PROP_LAYOUT_MODE:
    qel_icon_view_set_layout_mode(view, (QelIconViewLayoutMode)g_value_get_enum(value));
    break;
  case PROP_ORIENTATION:
    qel_icon_view_set_orientation(view, (GtkOrientation)g_value_get_enum(value));
    break;
  case PROP_MODEL: qel_icon_view_set_model(view, GTK_TREE_MODEL(g_value_get_object(value))); break;
  case PROP_COLUMNS: qel_icon_view_set_columns(view, g_value_get_int(value)); break;
  case PROP_ITEM_WIDTH: qel_icon_view_set_item_width(view, g_value_get_int(value)); break;
  case PROP_SPACING: qel_icon_view_set_spacing(view, g_value_get_int(value)); break;
  case PROP_ROW_SPACING: qel_icon_view_set_row_spacing(view, g_value_get_int(value)); break;
  case PROP_COLUMN_SPACING: qel_icon_view_set_column_spacing(view, g_value_get_int(value)); break;
  case PROP_MARGIN: qel_icon_view_set_margin(view, g_value_get_int(value)); break;
  case PROP_REORDERABLE: qel_icon_view_set_reorderable(view, g_value_get_boolean(value)); break;
  case PROP_SINGLE_CLICK: qel_icon_view_set_single_click(view, g_value_get_boolean(value)); break;
  case PROP_SINGLE_CLICK_TIMEOUT:
    qel_icon_view_set_single_click_timeout(view, g_value_get_uint(value));
    break;
  case PROP_ENABLE_SEARCH: qel_icon_view_set_enable_search(view, g_value_get_boolean(value)); break;
  case PROP_SEARCH_COLUMN: qel_icon_view_set_search_column(view, g_value_get_int(value)); break;
  default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec); break;
  }
}

static void qel_icon_view_dispose(GObject *object)
{
  QelIconView *view = QEL_ICON_VIEW(object);
  Priv *p = view->priv;
  // Dispose may run more than once, so whatever is released here is also set to null or emptied.
  // The editor goes first, since closing it needs the cells and the parent link.
  stop_editing(view, true);
  qel_icon_view_set_model(view, nullptr);
  // Comes after the model is dropped, because qel_icon_view_set_model queues a layout. Sources
  // left behind would call back into a freed view.
  for (guint *id : {&p->layout_idle, &p->band_timer, &p->hover_timer, &p->search_timer,
                    &p->scroll_idle, &p->selection_idle, &p->scroll_timer})
    if (*id != 0) {
      g_source_remove(*id);
      *id = 0;
    }
  if (p->search_window != nullptr) {
    gtk_widget_destroy(p->search_window);
    p->search_window = p->search_entry = nullptr;
  }
  for (Cell &cell : p->cells)
    free_cell(cell);
  p->cells.clear();
  p->cell_order.clear();
  for (GtkAdjustment **slot : {&p->hadjustment, &p->vadjustment})
    if (*slot != nullptr) {
      g_signal_handlers_disconnect_by_func(*slot, (gpointer)adjustment_changed, view);
      g_object_unref(*slot);
      *slot = nullptr;
    }
  for (GtkTargetList **list : {&p->source_targets, &p->dest_targets})
    if (*list != nullptr) {
      gtk_target_list_unref(*list);
      *list = nullptr;
    }
  if (p->drag_row != nullptr) {
    gtk_tree_row_reference_free(p->drag_row);
    p->drag_row = nullptr;
  }
  if (p->scroll_row != nullptr) {
    gtk_tree_row_reference_free(p->scroll_row);
    p->scroll_row = nullptr;
  }
  G_OBJECT_CLASS(qel_icon_view_parent_class)->dispose(object);
}

static void qel_icon_view_finalize(GObject *object)
{
  Priv *p = QEL_ICON_VIEW(object)->priv;
  // The user data of the callbacks is released here and not in dispose, so that the functions stay
  // usable until the object's last reference is gone.
  if (p->equal_destroy != nullptr)
    p->equal_destroy(p->equal_data);
  if (p->position_destroy != nullptr)
    p->position_destroy(p->position_data);
  delete p;
  G_OBJECT_CLASS(qel_icon_view_parent_class)->finalize(object);
}

static void qel_icon_view_init(QelIconView *view)
{
  view->priv = new QelIconViewPrivate;
  gtk_widget_set_can_focus(GTK_WIDGET(view), TRUE);
  // A new allocation does not redraw everything by itself; size_allocate queues a layout when the
  // size changed, and that ends in a redraw.
  gtk_widget_set_redraw_on_allocate(GTK_WIDGET(view), FALSE);
  // Gives the view its own adjustments from the start, so coordinates can be converted before it
  // is put into a scrolled window.
  set_adjustments(view, nullptr, nullptr);
  /* assistive tools see a pane of items, as they do for the toolkit's own grid */
  atk_object_set_role(gtk_widget_get_accessible(GTK_WIDGET(view)), ATK_ROLE_LAYERED_PANE);
}

namespace
{

void add_move_binding(GtkBindingSet *set, guint keyval, guint mods, GtkMovementStep step, gint count)
{
  auto bind = [&](guint m) {
    gtk_binding_entry_add_signal(set, keyval, (GdkModifierType)m, "move-cursor", 2, G_TYPE_ENUM,
                                 step, G_TYPE_INT, count);
  };
  bind(mods);
  // Plain movement keys are bound with each mix of Shift and Control, and real_move_cursor reads
  // the keys from the event. A key that already needs Control, such as Control+P, gets its one
  // binding.
  if (mods & GDK_CONTROL_MASK)
    return;
  bind(GDK_SHIFT_MASK);
  bind(GDK_CONTROL_MASK);
  bind(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
}

GParamSpec *int_prop(const gchar *name, gint min, gint value, const gchar *blurb)
{
  return g_param_spec_int(name, name, blurb, min, G_MAXINT, value,
                          (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
}

GParamSpec *bool_prop(const gchar *name, gboolean value, const gchar *blurb)
{
  return g_param_spec_boolean(name, name, blurb, value,
                              (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
}

} // namespace

GType qel_icon_view_layout_mode_get_type(void)
{
  static gsize type = 0;
  // Registers the type on first use; g_once_init_enter lets one thread do it while others wait for
  // the result.
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {
        {QEL_ICON_VIEW_LAYOUT_ROWS, "QEL_ICON_VIEW_LAYOUT_ROWS", "rows"},
        {QEL_ICON_VIEW_LAYOUT_COLS, "QEL_ICON_VIEW_LAYOUT_COLS", "cols"},
        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static("QelIconViewLayoutMode", values));
  }
  return type;
}

GType qel_icon_view_drop_position_get_type(void)
{
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {
        {QEL_ICON_VIEW_NO_DROP, "QEL_ICON_VIEW_NO_DROP", "no-drop"},
        {QEL_ICON_VIEW_DROP_INTO, "QEL_ICON_VIEW_DROP_INTO", "drop-into"},
        {QEL_ICON_VIEW_DROP_LEFT, "QEL_ICON_VIEW_DROP_LEFT", "drop-left"},
        {QEL_ICON_VIEW_DROP_RIGHT, "QEL_ICON_VIEW_DROP_RIGHT", "drop-right"},
        {QEL_ICON_VIEW_DROP_ABOVE, "QEL_ICON_VIEW_DROP_ABOVE", "drop-above"},
        {QEL_ICON_VIEW_DROP_BELOW, "QEL_ICON_VIEW_DROP_BELOW", "drop-below"},
        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static("QelIconViewDropPosition", values));
  }
  return type;
}

static void qel_icon_view_class_init(QelIconViewClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = qel_icon_view_get_property;
  object_class->set_property = qel_icon_view_set_property;
  object_class->dispose = qel_icon_view_dispose;
  object_class->finalize = qel_icon_view_finalize;

  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->realize = realize;
  widget_class->unrealize = unrealize;
  widget_class->size_request = size_request;
  widget_class->size_allocate = size_allocate;
  widget_class->style_set = style_set;
  widget_class->direction_changed = direction_changed;
  widget_class->expose_event = expose_event;
  widget_class->button_press_event = button_press;
  widget_class->button_release_event = button_release;
  widget_class->motion_notify_event = motion_notify;
  widget_class->leave_notify_event = leave_notify;
  widget_class->scroll_event = scroll_event;
  widget_class->key_press_event = key_press;
  widget_class->focus_in_event = focus_change;
  widget_class->focus_out_event = focus_change;
  widget_class->drag_begin = drag_begin;
  widget_class->drag_end = drag_end;
  widget_class->drag_data_get = drag_data_get;
  widget_class->drag_data_delete = drag_data_delete;
  widget_class->drag_leave = drag_leave;
  widget_class->drag_motion = drag_motion;
  widget_class->drag_drop = drag_drop;
  widget_class->drag_data_received = drag_data_received;

  GtkContainerClass *container_class = GTK_CONTAINER_CLASS(klass);
  container_class->forall = forall;
  container_class->remove = container_remove;

  // These are the default handlers of the action signals. The public functions for selecting call
  // some of them directly, without going through the signal.
  klass->set_scroll_adjustments = set_adjustments;
  klass->select_all = real_select_all;
  klass->unselect_all = real_unselect_all;
  klass->select_cursor_item = real_select_cursor_item;
  klass->toggle_cursor_item = real_toggle_cursor_item;
  klass->move_cursor = real_move_cursor;
  klass->activate_cursor_item = real_activate_cursor_item;
  klass->start_interactive_search = real_start_interactive_search;

  props[PROP_PIXBUF_COLUMN] = int_prop("pixbuf-column", -1, -1, "Model column of the icon");
  props[PROP_TEXT_COLUMN] = int_prop("text-column", -1, -1, "Model column of plain text");
  props[PROP_MARKUP_COLUMN] = int_prop("markup-column", -1, -1, "Model column of markup text");
  props[PROP_SELECTION_MODE] = g_param_spec_enum(
      "selection-mode", "selection-mode", "The selection mode", GTK_TYPE_SELECTION_MODE,
      GTK_SELECTION_SINGLE, (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  props[PROP_LAYOUT_MODE] = g_param_spec_enum(
      "layout-mode", "layout-mode", "Items in rows or in columns", QEL_TYPE_ICON_VIEW_LAYOUT_MODE,
      QEL_ICON_VIEW_LAYOUT_ROWS, (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  props[PROP_ORIENTATION] = g_param_spec_enum(
      "orientation", "orientation", "The cells of an item above each other or side by side",
      GTK_TYPE_ORIENTATION, GTK_ORIENTATION_VERTICAL,
      (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  props[PROP_MODEL] = g_param_spec_object("model", "model", "The list model", GTK_TYPE_TREE_MODEL,
                                          (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  props[PROP_COLUMNS] = int_prop("columns", -1, -1, "Grid columns; as many as fit when <= 0");
  props[PROP_ITEM_WIDTH] = int_prop("item-width", -1, -1, "Grid cell width; -1 the widest item");
  props[PROP_SPACING] = int_prop("spacing", 0, 0, "Space between the cells of an item");
  props[PROP_ROW_SPACING] = int_prop("row-spacing", 0, 6, "Space between rows");
  props[PROP_COLUMN_SPACING] = int_prop("column-spacing", 0, 6, "Space between columns");
  props[PROP_MARGIN] = int_prop("margin", 0, 6, "Space at the edges");
  props[PROP_REORDERABLE] = bool_prop("reorderable", FALSE, "Rows can be moved by dragging");
  props[PROP_SINGLE_CLICK] = bool_prop("single-click", FALSE, "Activate items with one click");
  props[PROP_SINGLE_CLICK_TIMEOUT] = g_param_spec_uint(
      "single-click-timeout", "single-click-timeout", "Hover time that selects, 0 for never", 0,
      G_MAXUINT, 0, (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  props[PROP_ENABLE_SEARCH] = bool_prop("enable-search", TRUE, "Type-ahead search");
  props[PROP_SEARCH_COLUMN] = int_prop("search-column", -1, -1, "Model column searched");
  g_object_class_install_properties(object_class, N_PROPS, props);

  gtk_widget_class_install_style_property(
      widget_class, g_param_spec_boxed("selection-box-color", "selection-box-color",
                                       "Colour of the rubber band", GDK_TYPE_COLOR,
                                       (GParamFlags)(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
  gtk_widget_class_install_style_property(
      widget_class, g_param_spec_uchar("selection-box-alpha", "selection-box-alpha",
                                       "Opacity of the rubber band's fill", 0, 255, 64,
                                       (GParamFlags)(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));

  const GType type = G_TYPE_FROM_CLASS(klass);
  const auto action = (GSignalFlags)(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION);
  signals[ITEM_ACTIVATED] = g_signal_new(
      "item-activated", type, G_SIGNAL_RUN_LAST, G_STRUCT_OFFSET(QelIconViewClass, item_activated),
      nullptr, nullptr, nullptr, G_TYPE_NONE, 1, GTK_TYPE_TREE_PATH);
  // RUN_FIRST puts the class handler before the connected ones, so a subclass is up to date when
  // outside handlers run.
  signals[SELECTION_CHANGED] =
      g_signal_new("selection-changed", type, G_SIGNAL_RUN_FIRST,
                   G_STRUCT_OFFSET(QelIconViewClass, selection_changed), nullptr, nullptr, nullptr,
                   G_TYPE_NONE, 0);
  signals[SET_SCROLL_ADJUSTMENTS] = g_signal_new(
      "set-scroll-adjustments", type, G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET(QelIconViewClass, set_scroll_adjustments), nullptr, nullptr, nullptr,
      G_TYPE_NONE, 2, GTK_TYPE_ADJUSTMENT, GTK_TYPE_ADJUSTMENT);
  // This is how a GtkScrolledWindow recognises a widget that scrolls by itself and hands it the
  // adjustments of its scroll bars.
  widget_class->set_scroll_adjustments_signal = signals[SET_SCROLL_ADJUSTMENTS];
  signals[SELECT_ALL] = g_signal_new("select-all", type, action,
                                     G_STRUCT_OFFSET(QelIconViewClass, select_all), nullptr,
                                     nullptr, nullptr, G_TYPE_NONE, 0);
  signals[UNSELECT_ALL] = g_signal_new("unselect-all", type, action,
                                       G_STRUCT_OFFSET(QelIconViewClass, unselect_all), nullptr,
                                       nullptr, nullptr, G_TYPE_NONE, 0);
  signals[SELECT_CURSOR_ITEM] = g_signal_new(
      "select-cursor-item", type, action, G_STRUCT_OFFSET(QelIconViewClass, select_cursor_item),
      nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  signals[TOGGLE_CURSOR_ITEM] = g_signal_new(
      "toggle-cursor-item", type, action, G_STRUCT_OFFSET(QelIconViewClass, toggle_cursor_item),
      nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  signals[MOVE_CURSOR] = g_signal_new("move-cursor", type, action,
                                      G_STRUCT_OFFSET(QelIconViewClass, move_cursor), nullptr,
                                      nullptr, nullptr, G_TYPE_BOOLEAN, 2,
                                      GTK_TYPE_MOVEMENT_STEP, G_TYPE_INT);
  signals[ACTIVATE_CURSOR_ITEM] = g_signal_new(
      "activate-cursor-item", type, action, G_STRUCT_OFFSET(QelIconViewClass, activate_cursor_item),
      nullptr, nullptr, nullptr, G_TYPE_BOOLEAN, 0);
  signals[START_INTERACTIVE_SEARCH] = g_signal_new(
      "start-interactive-search", type, action,
      G_STRUCT_OFFSET(QelIconViewClass, start_interactive_search), nullptr, nullptr, nullptr,
      G_TYPE_BOOLEAN, 0);

  GtkBindingSet *set = gtk_binding_set_by_class(klass);
  gtk_binding_entry_add_signal(set, GDK_a, GDK_CONTROL_MASK, "select-all", 0);
  gtk_binding_entry_add_signal(set, GDK_a, (GdkModifierType)(GDK_CONTROL_MASK | GDK_SHIFT_MASK),
                               "unselect-all", 0);
  // Control+space changes the selection, while plain space activates the cursor item. Movement
  // with Control leaves the selection alone, so together they pick scattered items by keyboard.
  gtk_binding_entry_add_signal(set, GDK_space, GDK_CONTROL_MASK, "toggle-cursor-item", 0);
  for (guint key : {GDK_space, GDK_Return, GDK_ISO_Enter, GDK_KP_Enter})
    gtk_binding_entry_add_signal(set, key, (GdkModifierType)0, "activate-cursor-item", 0);
  gtk_binding_entry_add_signal(set, GDK_f, GDK_CONTROL_MASK, "start-interactive-search", 0);
  gtk_binding_entry_add_signal(set, GDK_F, GDK_CONTROL_MASK, "start-interactive-search", 0);
  const struct {
    guint key;
    guint mods;
    GtkMovementStep step;
    gint count;
  } moves[] = {
      {GDK_Up, 0, GTK_MOVEMENT_DISPLAY_LINES, -1},
      {GDK_KP_Up, 0, GTK_MOVEMENT_DISPLAY_LINES, -1},
      {GDK_Down, 0, GTK_MOVEMENT_DISPLAY_LINES, 1},
      {GDK_KP_Down, 0, GTK_MOVEMENT_DISPLAY_LINES, 1},
      {GDK_p, GDK_CONTROL_MASK, GTK_MOVEMENT_DISPLAY_LINES, -1},
      {GDK_n, GDK_CONTROL_MASK, GTK_MOVEMENT_DISPLAY_LINES, 1},
      {GDK_Home, 0, GTK_MOVEMENT_BUFFER_ENDS, -1},
      {GDK_KP_Home, 0, GTK_MOVEMENT_BUFFER_ENDS, -1},
      {GDK_End, 0, GTK_MOVEMENT_BUFFER_ENDS, 1},
      {GDK_KP_End, 0, GTK_MOVEMENT_BUFFER_ENDS, 1},
      {GDK_Page_Up, 0, GTK_MOVEMENT_PAGES, -1},
      {GDK_KP_Page_Up, 0, GTK_MOVEMENT_PAGES, -1},
      {GDK_Page_Down, 0, GTK_MOVEMENT_PAGES, 1},
      {GDK_KP_Page_Down, 0, GTK_MOVEMENT_PAGES, 1},
      {GDK_Left, 0, GTK_MOVEMENT_VISUAL_POSITIONS, -1},
      {GDK_KP_Left, 0, GTK_MOVEMENT_VISUAL_POSITIONS, -1},
      {GDK_Right, 0, GTK_MOVEMENT_VISUAL_POSITIONS, 1},
      {GDK_KP_Right, 0, GTK_MOVEMENT_VISUAL_POSITIONS, 1},
  };
  for (const auto &m : moves)
    add_move_binding(set, m.key, m.mods, m.step, m.count);
}

/* ---- public operations -------------------------------------------------------------------- */

GtkWidget *qel_icon_view_new(void)
{
  return GTK_WIDGET(g_object_new(QEL_TYPE_ICON_VIEW, NULL));
}

GtkWidget *qel_icon_view_new_with_model(GtkTreeModel *model)
{
  return GTK_WIDGET(g_object_new(QEL_TYPE_ICON_VIEW, "model", model, NULL));
}

void qel_icon_view_widget_to_icon_coords(QelIconView *icon_view, gint wx, gint wy, gint *ix,
                                         gint *iy)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  // Adds the scroll position: with the vertical value at 500, widget y 20 is content y 520. Either
  // result pointer may be null.
  if (ix != nullptr)
    *ix = wx + (gint)p->hadjustment->value;
  if (iy != nullptr)
    *iy = wy + (gint)p->vadjustment->value;
}

void qel_icon_view_icon_to_widget_coords(QelIconView *icon_view, gint ix, gint iy, gint *wx,
                                         gint *wy)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  if (wx != nullptr)
    *wx = ix - (gint)p->hadjustment->value;
  if (wy != nullptr)
    *wy = iy - (gint)p->vadjustment->value;
}

GtkTreePath *qel_icon_view_get_path_at_pos(QelIconView *icon_view, gint x, gint y)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), NULL);
  GtkTreePath *path = nullptr;
  qel_icon_view_get_item_at_pos(icon_view, x, y, &path, nullptr);
  return path;
}

gboolean qel_icon_view_get_item_at_pos(QelIconView *icon_view, gint x, gint y, GtkTreePath **path,
                                       GtkCellRenderer **cell)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), FALSE);
  Priv *p = icon_view->priv;
  ensure_layout(icon_view);
  gint ix = 0, iy = 0, c = -1;
  // item_at works in bin-window coordinates, so the caller's widget coordinates are shifted by the
  // scroll position.
  qel_icon_view_widget_to_icon_coords(icon_view, x, y, &ix, &iy);
  const gint index = item_at(icon_view, ix, iy, true, &c);
  if (path != nullptr)
    *path = index >= 0 ? path_of(index) : nullptr;
  // The renderer is lent, not given: no reference is added. The path, on the other hand, is new
  // and has to be freed by the caller.
  if (cell != nullptr)
    *cell = c >= 0 ? p->cells[c].renderer : nullptr;
  return index >= 0;
}

gboolean qel_icon_view_get_visible_range(QelIconView *icon_view, GtkTreePath **start_path,
                                         GtkTreePath **end_path)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), FALSE);
  Priv *p = icon_view->priv;
  ensure_layout(icon_view);
  GdkRectangle visible = {(gint)p->hadjustment->value, (gint)p->vadjustment->value,
                          GTK_WIDGET(icon_view)->allocation.width,
                          GTK_WIDGET(icon_view)->allocation.height};
  gint first = -1, last = -1;
  for_items_in(icon_view, visible, [&](gint i) {
    GdkRectangle dummy;
    // for_items_in may name items that miss the view by a focus line's width, so each box is
    // tested again.
    if (gdk_rectangle_intersect(&p->items[i].box, &visible, &dummy)) {
      first = first < 0 ? i : MIN(first, i);
      last = MAX(last, i);
    }
  });
  if (start_path != nullptr)
    *start_path = first >= 0 ? path_of(first) : nullptr;
  if (end_path != nullptr)
    *end_path = last >= 0 ? path_of(last) : nullptr;
  return first >= 0;
}

GtkTreeModel *qel_icon_view_get_model(QelIconView *icon_view)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), NULL);
  return icon_view->priv->model;
}

void qel_icon_view_set_model(QelIconView *icon_view, GtkTreeModel *model)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  g_return_if_fail(model == NULL || GTK_IS_TREE_MODEL(model));
  Priv *p = icon_view->priv;
  if (p->model == model)
    return;
  // The new model is checked before anything of the old one is touched, so a refused model leaves
  // the view as it was. Just flat lists are accepted, as items are found by their row number.
  if (model != nullptr) {
    g_return_if_fail(gtk_tree_model_get_flags (model) & GTK_TREE_MODEL_LIST_ONLY);
    if (icon_view->priv->pixbuf_column != -1)
      g_return_if_fail(gtk_tree_model_get_column_type (model, icon_view->priv->pixbuf_column) == GDK_TYPE_PIXBUF);
    if (icon_view->priv->text_column != -1)
      g_return_if_fail(gtk_tree_model_get_column_type (model, icon_view->priv->text_column) == G_TYPE_STRING);
  }
  // Editor, search, band and hover timer refer to items of the old model, so they end before the
  // items are cleared.
  stop_editing(icon_view, true);
  search_hide(icon_view);
  band_end(icon_view, GDK_CURRENT_TIME);
  stop_hover(p);
  if (p->model != nullptr) {
    // The handlers are removed before the model is released, because others may hold it and go on
    // changing it.
    for (gulong id : p->model_handlers)
      g_signal_handler_disconnect(p->model, id);
    p->model_handlers.clear();
    g_object_unref(p->model);
  }
  p->items.clear();
  forget_selection_range(p);
  p->lines.clear();
  p->line_max.clear();
  // These indexes belong to the old rows and would point at unrelated items of the new model.
  p->cursor = p->cursor_cell = p->anchor = p->prelit = p->first_pressed = p->dest_item = -1;
  p->pressed_button = -1;
  p->per_line = -1;
  p->uniform_valid = false;
  if (p->scroll_row != nullptr) {
    gtk_tree_row_reference_free(p->scroll_row);
    p->scroll_row = nullptr;
  }
  p->model = model;
  if (model != nullptr) {
    g_object_ref(model);
    p->model_handlers = {
        g_signal_connect(model, "row-changed", G_CALLBACK(row_changed), icon_view),
        g_signal_connect(model, "row-inserted", G_CALLBACK(row_inserted), icon_view),
        g_signal_connect(model, "row-deleted", G_CALLBACK(row_deleted), icon_view),
        g_signal_connect(model, "rows-reordered", G_CALLBACK(rows_reordered), icon_view),
    };
    // Rows already in the model send no "row-inserted", so one unmeasured item is made for each
    // here. Later rows come through the signal handlers.
    p->items.resize(gtk_tree_model_iter_n_children(model, nullptr));
  }
  queue_layout(icon_view);
  g_object_notify_by_pspec(G_OBJECT(icon_view), props[PROP_MODEL]);
}

namespace
{

/* Stores an integer property that changes the layout. */
void set_layout_int(QelIconView *view, gint *slot, gint value, gint prop)
{
  // Returning on an equal value avoids a measuring of all items and a notification for nothing.
  if (*slot == value)
    return;
  *slot = value;
  invalidate_sizes(view);
  g_object_notify_by_pspec(G_OBJECT(view), props[prop]);
}

bool column_type_is(QelIconView *view, gint column, GType type)
{
  GtkTreeModel *model = view->priv->model;
  // Accepts -1 for no column, and any column while there is no model; icon and text columns set in
  // advance are checked when the model arrives.
  return column < 0 || model == nullptr || gtk_tree_model_get_column_type(model, column) == type;
}

} // namespace

gint qel_icon_view_get_pixbuf_column(QelIconView *icon_view)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), -1);
  return icon_view->priv->pixbuf_column;
}

void qel_icon_view_set_pixbuf_column(QelIconView *icon_view, gint column)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  g_return_if_fail(column_type_is(icon_view, column, GDK_TYPE_PIXBUF));
  if (icon_view->priv->pixbuf_column == column)
    return;
  icon_view->priv->pixbuf_column = column;
  update_builtin_cells(icon_view);
  g_object_notify_by_pspec(G_OBJECT(icon_view), props[PROP_PIXBUF_COLUMN]);
}

gint qel_icon_view_get_text_column(QelIconView *icon_view)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), -1);
  return icon_view->priv->text_column;
}

void qel_icon_view_set_text_column(QelIconView *icon_view, gint column)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  g_return_if_fail(column_type_is(icon_view, column, G_TYPE_STRING));
  if (icon_view->priv->text_column == column)
    return;
  icon_view->priv->text_column = column;
  update_builtin_cells(icon_view);
  g_object_notify_by_pspec(G_OBJECT(icon_view), props[PROP_TEXT_COLUMN]);
}

gint qel_icon_view_get_markup_column(QelIconView *icon_view)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), -1);
  return icon_view->priv->markup_column;
}

void qel_icon_view_set_markup_column(QelIconView *icon_view, gint column)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  g_return_if_fail(column_type_is(icon_view, column, G_TYPE_STRING));
  if (icon_view->priv->markup_column == column)
    return;
  icon_view->priv->markup_column = column;
  update_builtin_cells(icon_view);
  g_object_notify_by_pspec(G_OBJECT(icon_view), props[PROP_MARKUP_COLUMN]);
}

GtkSelectionMode qel_icon_view_get_selection_mode(QelIconView *icon_view)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), GTK_SELECTION_SINGLE);
  return icon_view->priv->selection_mode;
}

void qel_icon_view_set_selection_mode(QelIconView *icon_view, GtkSelectionMode mode)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  if (p->selection_mode == mode)
    return;
  // A smaller mode may not allow the old selection, so it is dropped when leaving multiple mode
  // and when nothing may be selected any more. Handlers run after the new mode is in place.
  Batch batch(icon_view);
  if (mode == GTK_SELECTION_NONE || p->selection_mode == GTK_SELECTION_MULTIPLE)
    unselect_all_internal(icon_view);
  p->selection_mode = mode;
  g_object_notify_by_pspec(G_OBJECT(icon_view), props[PROP_SELECTION_MODE]);
}

QelIconViewLayoutMode qel_icon_view_get_layout_mode(QelIconView *icon_view)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), QEL_ICON_VIEW_LAYOUT_ROWS);
  return icon_view->priv->layout_mode;
}

void qel_icon_view_set_layout_mode(QelIconView *icon_view, QelIconViewLayoutMode layout_mode)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  if (p->layout_mode == layout_mode)
    return;
  p->layout_mode = layout_mode;
  // The count of a row says nothing about a column, so the check against flipping in layout()
  // starts afresh.
  p->per_line = -1;
  invalidate_sizes(icon_view);
  g_object_notify_by_pspec(G_OBJECT(icon_view), props[PROP_LAYOUT_MODE]);
}

GtkOrientation qel_icon_view_get_orientation(QelIconView *icon_view)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), GTK_ORIENTATION_VERTICAL);
  return icon_view->priv->orientation;
}

void qel_icon_view_set_orientation(QelIconView *icon_view, GtkOrientation orientation)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  if (icon_view->priv->orientation == orientation)
    return;
  icon_view->priv->orientation = orientation;
  invalidate_sizes(icon_view);
  g_object_notify_by_pspec(G_OBJECT(icon_view), props[PROP_ORIENTATION]);
}

#define QEL_INT_ACCESSORS(name, field, prop)                                                       \
  gint qel_icon_view_get_##name(QelIconView *icon_view)                                            \
  {                                                                                                \
    g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), -1);                                         \
    return icon_view->priv->field;                                                                 \
  }                                                                                                \
  void qel_icon_view_set_##name(QelIconView *icon_view, gint value)                                \
  {                                                                                                \
    g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));                                                 \
    set_layout_int(icon_view, &icon_view->priv->field, value, prop);                               \
  }

QEL_INT_ACCESSORS(columns, columns, PROP_COLUMNS)
QEL_INT_ACCESSORS(item_width, item_width, PROP_ITEM_WIDTH)
QEL_INT_ACCESSORS(spacing, spacing, PROP_SPACING)
QEL_INT_ACCESSORS(row_spacing, row_spacing, PROP_ROW_SPACING)
QEL_INT_ACCESSORS(column_spacing, column_spacing, PROP_COLUMN_SPACING)
QEL_INT_ACCESSORS(margin, margin, PROP_MARGIN)

gboolean qel_icon_view_get_single_click(QelIconView *icon_view)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), FALSE);
  return icon_view->priv->single_click;
}

void qel_icon_view_set_single_click(QelIconView *icon_view, gboolean single_click)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  if (p->single_click == (bool)single_click)
    return;
  p->single_click = single_click;
  // A timer started under the old setting must not select an item afterwards. The next item the
  // pointer enters starts a new one.
  stop_hover(p);
  if (!single_click && p->bin_window != nullptr)
    gdk_window_set_cursor(p->bin_window, nullptr);
  g_object_notify_by_pspec(G_OBJECT(icon_view), props[PROP_SINGLE_CLICK]);
}

guint qel_icon_view_get_single_click_timeout(QelIconView *icon_view)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), 0);
  return icon_view->priv->single_click_timeout;
}

void qel_icon_view_set_single_click_timeout(QelIconView *icon_view, guint timeout)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  if (p->single_click_timeout == timeout)
    return;
  p->single_click_timeout = timeout;
  stop_hover(p);
  g_object_notify_by_pspec(G_OBJECT(icon_view), props[PROP_SINGLE_CLICK_TIMEOUT]);
}

gboolean qel_icon_view_get_enable_search(QelIconView *icon_view)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), FALSE);
  return icon_view->priv->enable_search;
}

void qel_icon_view_set_enable_search(QelIconView *icon_view, gboolean enable_search)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  if (icon_view->priv->enable_search == (bool)enable_search)
    return;
  icon_view->priv->enable_search = enable_search;
  // Hiding an open search also stops its timer and empties its entry.
  if (!enable_search)
    search_hide(icon_view);
  g_object_notify_by_pspec(G_OBJECT(icon_view), props[PROP_ENABLE_SEARCH]);
}

gint qel_icon_view_get_search_column(QelIconView *icon_view)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), -1);
  return icon_view->priv->search_column;
}

void qel_icon_view_set_search_column(QelIconView *icon_view, gint column)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  g_return_if_fail(column >= -1);
  if (icon_view->priv->search_column == column)
    return;
  icon_view->priv->search_column = column;
  g_object_notify_by_pspec(G_OBJECT(icon_view), props[PROP_SEARCH_COLUMN]);
}

gboolean qel_icon_view_get_reorderable(QelIconView *icon_view)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), FALSE);
  return icon_view->priv->reorderable;
}

void qel_icon_view_set_reorderable(QelIconView *icon_view, gboolean reorderable)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  if (icon_view->priv->reorderable == (bool)reorderable)
    return;
  icon_view->priv->reorderable = reorderable;
  if (reorderable) {
    // Reordering is the general drag support with one row target in both directions. Switching it
    // on replaces targets set earlier through the drag functions, and switching it off removes
    // them.
    qel_icon_view_enable_model_drag_source(icon_view, GDK_BUTTON1_MASK, kRowTargets,
                                           G_N_ELEMENTS(kRowTargets), GDK_ACTION_MOVE);
    qel_icon_view_enable_model_drag_dest(icon_view, kRowTargets, G_N_ELEMENTS(kRowTargets),
                                         GDK_ACTION_MOVE);
  } else {
    qel_icon_view_unset_model_drag_source(icon_view);
    qel_icon_view_unset_model_drag_dest(icon_view);
  }
  g_object_notify_by_pspec(G_OBJECT(icon_view), props[PROP_REORDERABLE]);
}

void qel_icon_view_select_path(QelIconView *icon_view, GtkTreePath *path)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  g_return_if_fail(path != NULL);
  Priv *p = icon_view->priv;
  const gint index = index_of(p, path);
  if (index < 0 || p->selection_mode == GTK_SELECTION_NONE)
    return;
  Batch batch(icon_view);
  // Modes for a single item replace the selection, while multiple mode adds to it.
  if (p->selection_mode != GTK_SELECTION_MULTIPLE)
    unselect_all_internal(icon_view);
  set_selected(icon_view, index, true);
}

void qel_icon_view_unselect_path(QelIconView *icon_view, GtkTreePath *path)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  g_return_if_fail(path != NULL);
  const gint index = index_of(icon_view->priv, path);
  if (index < 0)
    return;
  Batch batch(icon_view);
  set_selected(icon_view, index, false);
}

gboolean qel_icon_view_path_is_selected(QelIconView *icon_view, GtkTreePath *path)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), FALSE);
  g_return_val_if_fail(path != NULL, FALSE);
  const gint index = index_of(icon_view->priv, path);
  return index >= 0 && icon_view->priv->items[index].selected;
}

GList *qel_icon_view_get_selected_items(QelIconView *icon_view)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), NULL);
  Priv *p = icon_view->priv;
  GList *list = nullptr;
  // Goes backwards and prepends, which gives a list in model order without walking it for each
  // addition. The caller frees both the paths and the list.
  for (gint i = MIN(p->sel_hi, n_items(p) - 1); i >= p->sel_lo; i--)
    if (p->items[i].selected)
      list = g_list_prepend(list, path_of(i));
  return list;
}

gint qel_icon_view_next_selected(QelIconView *icon_view, gint from)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), -1);
  Priv *p = icon_view->priv;
  const gint hi = MIN(p->sel_hi, n_items(p) - 1);
  // Visits the selection without building a list: start with from = 0 and go on with the last
  // result + 1 until -1 comes back. The stored range keeps the search away from rows that cannot
  // be selected.
  for (gint i = MAX(from, p->sel_lo); i <= hi; i++)
    if (p->items[i].selected)
      return i;
  return -1;
}

void qel_icon_view_select_all(QelIconView *icon_view)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  real_select_all(icon_view);
}

void qel_icon_view_unselect_all(QelIconView *icon_view)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  real_unselect_all(icon_view);
}

void qel_icon_view_item_activated(QelIconView *icon_view, GtkTreePath *path)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  g_return_if_fail(path != NULL);
  // Sends the signal and nothing else; cursor and selection stay as they are.
  g_signal_emit(icon_view, signals[ITEM_ACTIVATED], 0, path);
}

gboolean qel_icon_view_get_cursor(QelIconView *icon_view, GtkTreePath **path,
                                  GtkCellRenderer **cell)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), FALSE);
  Priv *p = icon_view->priv;
  if (path != nullptr)
    *path = p->cursor >= 0 ? path_of(p->cursor) : nullptr;
  if (cell != nullptr)
    *cell = p->cursor >= 0 && p->cursor_cell >= 0 ? p->cells[p->cursor_cell].renderer : nullptr;
  return p->cursor >= 0;
}

void qel_icon_view_set_cursor(QelIconView *icon_view, GtkTreePath *path, GtkCellRenderer *cell,
                              gboolean start_editing)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  g_return_if_fail(path != NULL);
  g_return_if_fail(cell == NULL || GTK_IS_CELL_RENDERER(cell));
  Priv *p = icon_view->priv;
  const gint index = index_of(p, path);
  if (index < 0)
    return;
  stop_editing(icon_view, false);
  const gint c = cell != nullptr ? find_cell(p, cell) : -1;
  // Moves the cursor without selecting the item. A renderer that is not packed here counts as no
  // cell, and editing is then not started.
  set_cursor_item(icon_view, index, c);
  ensure_layout(icon_view);
  scroll_to_item(icon_view, index);
  if (start_editing && c >= 0)
    activate_or_edit(icon_view, index, c, nullptr);
}

void qel_icon_view_scroll_to_path(QelIconView *icon_view, GtkTreePath *path, gboolean use_align,
                                  gfloat row_align, gfloat col_align)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  g_return_if_fail(path != NULL);
  g_return_if_fail(row_align >= 0.0 && row_align <= 1.0);
  g_return_if_fail(col_align >= 0.0 && col_align <= 1.0);
  Priv *p = icon_view->priv;
  if (p->model == nullptr)
    return;
  if (p->scroll_row != nullptr)
    gtk_tree_row_reference_free(p->scroll_row);
  // For a path that is not in the model GTK returns null here, and carry_out_scroll then does
  // nothing but redraw.
  p->scroll_row = gtk_tree_row_reference_new(p->model, path);
  p->scroll_use_align = use_align;
  p->scroll_row_align = row_align;
  p->scroll_col_align = col_align;
  // Scrolls now if the boxes are current. Otherwise the request waits: layout() carries it out
  // when it has finished, so a view can be told to scroll before it is shown.
  if (gtk_widget_get_realized(GTK_WIDGET(icon_view)) && p->layout_idle == 0)
    carry_out_scroll(icon_view);
}

void qel_icon_view_set_search_equal_func(QelIconView *icon_view, QelIconViewSearchEqualFunc func,
                                         gpointer data, GDestroyNotify destroy)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  // Releases the data of the function being replaced. A null func brings back the default search
  // by prefix.
  if (p->equal_destroy != nullptr)
    p->equal_destroy(p->equal_data);
  p->equal_func = func;
  p->equal_data = data;
  p->equal_destroy = destroy;
}

void qel_icon_view_set_search_position_func(QelIconView *icon_view,
                                            QelIconViewSearchPositionFunc func, gpointer data,
                                            GDestroyNotify destroy)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  if (p->position_destroy != nullptr)
    p->position_destroy(p->position_data);
  p->position_func = func;
  p->position_data = data;
  p->position_destroy = destroy;
}

void qel_icon_view_enable_model_drag_source(QelIconView *icon_view,
                                            GdkModifierType start_button_mask,
                                            const GtkTargetEntry *targets, gint n_targets,
                                            GdkDragAction actions)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  // Calling it again replaces the earlier targets, so the old list is released first.
  if (p->source_targets != nullptr)
    gtk_target_list_unref(p->source_targets);
  p->source_targets = gtk_target_list_new(targets, n_targets);
  p->source_mask = start_button_mask;
  p->source_actions = actions;
  p->source_set = true;
}

void qel_icon_view_enable_model_drag_dest(QelIconView *icon_view, const GtkTargetEntry *targets,
                                          gint n_targets, GdkDragAction actions)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  // No default behaviour is requested from GTK, so drag_motion, drag_drop and drag_data_received
  // have to give the status, fetch the data and finish the drag themselves.
  gtk_drag_dest_set(GTK_WIDGET(icon_view), (GtkDestDefaults)0, targets, n_targets, actions);
  if (p->dest_targets != nullptr)
    gtk_target_list_unref(p->dest_targets);
  p->dest_targets = gtk_target_list_new(targets, n_targets);
  p->dest_actions = actions;
  p->dest_set = true;
}

void qel_icon_view_unset_model_drag_source(QelIconView *icon_view)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  if (p->source_targets != nullptr)
    gtk_target_list_unref(p->source_targets);
  p->source_targets = nullptr;
  p->source_set = false;
}

void qel_icon_view_unset_model_drag_dest(QelIconView *icon_view)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  // Undone just when this view had set it up, so a drop site that the owner registered by other
  // means is left alone.
  if (p->dest_set)
    gtk_drag_dest_unset(GTK_WIDGET(icon_view));
  if (p->dest_targets != nullptr)
    gtk_target_list_unref(p->dest_targets);
  p->dest_targets = nullptr;
  p->dest_set = false;
}

void qel_icon_view_set_drag_dest_item(QelIconView *icon_view, GtkTreePath *path,
                                      QelIconViewDropPosition pos)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  const gint index = path != nullptr ? index_of(p, path) : -1;
  if (p->dest_item == index && p->dest_pos == pos)
    return;
  // Both places are redrawn, the old one to wipe the indicator and the new one to show it.
  // drag_motion calls this for each movement, and the check above keeps that free of cost while
  // nothing changes.
  queue_draw_item(icon_view, p->dest_item);
  p->dest_item = index;
  p->dest_pos = index >= 0 ? pos : QEL_ICON_VIEW_NO_DROP;
  queue_draw_item(icon_view, index);
}

void qel_icon_view_get_drag_dest_item(QelIconView *icon_view, GtkTreePath **path,
                                      QelIconViewDropPosition *pos)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  Priv *p = icon_view->priv;
  if (path != nullptr)
    *path = p->dest_item >= 0 ? path_of(p->dest_item) : nullptr;
  if (pos != nullptr)
    *pos = p->dest_pos;
}

gboolean qel_icon_view_get_dest_item_at_pos(QelIconView *icon_view, gint drag_x, gint drag_y,
                                            GtkTreePath **path, QelIconViewDropPosition *pos)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), FALSE);
  Priv *p = icon_view->priv;
  ensure_layout(icon_view);
  gint x = 0, y = 0;
  qel_icon_view_widget_to_icon_coords(icon_view, drag_x, drag_y, &x, &y);
  const gint index = item_at(icon_view, x, y, false, nullptr);
  if (path != nullptr)
    *path = index >= 0 ? path_of(index) : nullptr;
  if (index < 0)
    return FALSE;
  if (pos != nullptr) {
    const GdkRectangle &box = p->items[index].box;
    // Left and right are tested before above and below. For a box at x 100 with width 80, x below
    // 120 is left and above 160 is right; between them the same quarters of the height decide, and
    // the middle is a drop into the item.
    if (x < box.x + box.width / 4)
      *pos = QEL_ICON_VIEW_DROP_LEFT;
    else if (x > box.x + box.width * 3 / 4)
      *pos = QEL_ICON_VIEW_DROP_RIGHT;
    else if (y < box.y + box.height / 4)
      *pos = QEL_ICON_VIEW_DROP_ABOVE;
    else if (y > box.y + box.height * 3 / 4)
      *pos = QEL_ICON_VIEW_DROP_BELOW;
    else
      *pos = QEL_ICON_VIEW_DROP_INTO;
  }
  return TRUE;
}

GdkPixmap *qel_icon_view_create_drag_icon(QelIconView *icon_view, GtkTreePath *path)
{
  g_return_val_if_fail(QEL_IS_ICON_VIEW(icon_view), NULL);
  g_return_val_if_fail(path != NULL, NULL);
  GtkWidget *widget = GTK_WIDGET(icon_view);
  Priv *p = icon_view->priv;
  if (!gtk_widget_get_realized(widget))
    return nullptr;
  ensure_layout(icon_view);
  const gint index = index_of(p, path);
  if (index < 0)
    return nullptr;
  const GdkRectangle &box = p->items[index].box;
  // The pixmap is one pixel larger than the box on each side, and the caller owns it. It needs the
  // bin window for its depth, hence the check for a realized widget above.
  GdkPixmap *pixmap = gdk_pixmap_new(p->bin_window, box.width + 2, box.height + 2, -1);
  gdk_draw_rectangle(pixmap, widget->style->base_gc[gtk_widget_get_state(widget)], TRUE, 0, 0,
                     box.width + 2, box.height + 2);
  GdkRectangle area = {0, 0, box.width + 2, box.height + 2};
  // The offsets move the box's corner to (1, 1) of the pixmap, wherever in the content the item
  // lies.
  paint_item(icon_view, pixmap, index, &area, 1 - box.x, 1 - box.y, false);
  gdk_draw_rectangle(pixmap, widget->style->black_gc, FALSE, 1, 1, box.width + 1, box.height + 1);
  return pixmap;
}

void qel_icon_view_invalidate_sizes(QelIconView *icon_view)
{
  g_return_if_fail(QEL_IS_ICON_VIEW(icon_view));
  invalidate_sizes(icon_view);
}

/* ---- GtkCellLayout ------------------------------------------------------------------------ */

static void cell_layout_pack_start(GtkCellLayout *layout, GtkCellRenderer *renderer, gboolean expand)
{
  g_return_if_fail(GTK_IS_CELL_RENDERER(renderer));
  // A renderer can be packed once. Cells are looked up by their renderer, and a second entry could
  // not be told from the first.
  g_return_if_fail(find_cell(QEL_ICON_VIEW(layout)->priv, renderer) < 0);
  pack(QEL_ICON_VIEW(layout), renderer, expand, false, false);
}

static void cell_layout_pack_end(GtkCellLayout *layout, GtkCellRenderer *renderer, gboolean expand)
{
  g_return_if_fail(GTK_IS_CELL_RENDERER(renderer));
  g_return_if_fail(find_cell(QEL_ICON_VIEW(layout)->priv, renderer) < 0);
  pack(QEL_ICON_VIEW(layout), renderer, expand, true, false);
}

static void cell_layout_add_attribute(GtkCellLayout *layout, GtkCellRenderer *renderer,
                                      const gchar *attribute, gint column)
{
  Priv *p = QEL_ICON_VIEW(layout)->priv;
  const gint c = find_cell(p, renderer);
  g_return_if_fail(c >= 0);
  // A "visible" attribute, once added, also takes the view out of uniform mode; the next measure()
  // notices that.
  set_attribute(p->cells[c], attribute, column);
  invalidate_sizes(QEL_ICON_VIEW(layout));
}

static void cell_layout_clear_attributes(GtkCellLayout *layout, GtkCellRenderer *renderer)
{
  Priv *p = QEL_ICON_VIEW(layout)->priv;
  const gint c = find_cell(p, renderer);
  g_return_if_fail(c >= 0);
  p->cells[c].attributes.clear();
  invalidate_sizes(QEL_ICON_VIEW(layout));
}

static void cell_layout_set_cell_data_func(GtkCellLayout *layout, GtkCellRenderer *renderer,
                                           GtkCellLayoutDataFunc func, gpointer func_data,
                                           GDestroyNotify destroy)
{
  Priv *p = QEL_ICON_VIEW(layout)->priv;
  const gint c = find_cell(p, renderer);
  g_return_if_fail(c >= 0);
  Cell &cell = p->cells[c];
  // The old function's data goes before the new is stored, so that setting a function twice does
  // not leak.
  if (cell.destroy != nullptr)
    cell.destroy(cell.func_data);
  cell.func = func;
  cell.func_data = func_data;
  cell.destroy = destroy;
  invalidate_sizes(QEL_ICON_VIEW(layout));
}

static void cell_layout_clear(GtkCellLayout *layout)
{
  QelIconView *view = QEL_ICON_VIEW(layout);
  Priv *p = view->priv;
  // Closed while the cells still exist, since the renderer being edited is found through them.
  stop_editing(view, true);
  for (Cell &cell : p->cells)
    free_cell(cell);
  p->cells.clear();
  p->pixbuf_cell = p->text_cell = -1;
  cells_changed(view);
}

static void cell_layout_reorder(GtkCellLayout *layout, GtkCellRenderer *renderer, gint position)
{
  Priv *p = QEL_ICON_VIEW(layout)->priv;
  const gint c = find_cell(p, renderer);
  g_return_if_fail(c >= 0);
  position = CLAMP(position, 0, (gint)p->cells.size() - 1);
  // The cell is taken out and put back with its reference, attributes and callback, so nothing is
  // released or taken again.
  Cell cell = std::move(p->cells[c]);
  p->cells.erase(p->cells.begin() + c);
  p->cells.insert(p->cells.begin() + position, std::move(cell));
  p->pixbuf_cell = p->text_cell = -1;
  // Both positions are worked out anew instead of being shifted. The built-in cells are told apart
  // by their type: the pixbuf renderer is the icon and the other one the text.
  for (gsize i = 0; i < p->cells.size(); i++)
    if (p->cells[i].is_builtin)
      (GTK_IS_CELL_RENDERER_PIXBUF(p->cells[i].renderer) ? p->pixbuf_cell : p->text_cell) = (gint)i;
  cells_changed(QEL_ICON_VIEW(layout));
}

static GList *cell_layout_get_cells(GtkCellLayout *layout)
{
  Priv *p = QEL_ICON_VIEW(layout)->priv;
  GList *list = nullptr;
  // Walks backwards and prepends, so the list has the order of packing. The caller frees the list,
  // but the renderers in it stay owned by the view.
  for (auto it = p->cells.rbegin(); it != p->cells.rend(); ++it)
    list = g_list_prepend(list, it->renderer);
  return list;
}

static void qel_icon_view_cell_layout_init(GtkCellLayoutIface *iface)
{
  iface->pack_start = cell_layout_pack_start;
  iface->pack_end = cell_layout_pack_end;
  iface->clear = cell_layout_clear;
  iface->add_attribute = cell_layout_add_attribute;
  iface->set_cell_data_func = cell_layout_set_cell_data_func;
  iface->clear_attributes = cell_layout_clear_attributes;
  iface->reorder = cell_layout_reorder;
  iface->get_cells = cell_layout_get_cells;
}
