/*
 * Gives the toolkit's tree view single-click activation, selection by hovering, and presses that
 * leave a multiple selection intact. Motion over the rows records the row under the pointer and
 * arms a single timer, which selects that row according to the modifiers held when the pointer
 * reached it. A press only notes that the coming release may activate a row; leaving the view or
 * starting a drag withdraws the note. This state sits in the private struct, and the overridden
 * handlers chain up, except for double and triple presses in single-click mode. The timer holds a
 * bare pointer to the view, so it must be stopped before the view is freed.
 */
#include "widgets/qel-tree-view.h"

#include <utility>

// The additions to the toolkit's tree view run in its own handlers before (or around) the
// toolkit's: a press that would reduce a multiple selection to one row is undone so that the
// selection can be dragged, and the release that ends a plain click reduces it instead.

namespace
{

enum { PROP_0, PROP_SINGLE_CLICK, PROP_SINGLE_CLICK_TIMEOUT };

} // namespace

struct _QelTreeViewPrivate {
  // Set by a plain left press in single-click mode and used up by the release. Every press in the
  // view clears it first, as do a leave and the start of a drag.
  gboolean activate_on_release;
  gboolean single_click;
  guint single_click_timeout;
  guint hover_timer_id; /* 0: none */
  // Modifiers at the moment the timer was armed, so a key pressed while the pointer rests on the
  // row has no effect on the hover selection.
  GdkModifierType hover_state;
  GtkTreePath *hover_path; /* owned, or NULL */
  /* TRUE while the toolkit handles a press in single-click mode: its own double-click
   * detection would activate the row a second time */
  gboolean in_press;
};

G_DEFINE_TYPE_WITH_PRIVATE(QelTreeView, qel_tree_view, GTK_TYPE_TREE_VIEW)

static void stop_hover_timer(QelTreeView *view)
{
  // The id is zeroed together with the removal, so repeated calls are harmless; dispose and
  // finalize both depend on that.
  if (view->priv->hover_timer_id != 0)
    g_source_remove(std::exchange(view->priv->hover_timer_id, 0));
}

static void set_pointer(QelTreeView *view, gboolean hand)
{
  GtkWidget *widget = GTK_WIDGET(view);
  // The bin window exists only while the view is realized, and drop_hover can be reached before
  // that through the single-click setter.
  if (!gtk_widget_get_realized(widget))
    return;
  GdkCursor *cursor =
      hand ? gdk_cursor_new_for_display(gtk_widget_get_display(widget), GDK_HAND2) : nullptr;
  // A null cursor makes the window use its parent window's pointer again. The window takes its own
  // reference to a real cursor, so ours is dropped right after.
  gdk_window_set_cursor(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view)), cursor);
  if (cursor != nullptr)
    gdk_cursor_unref(cursor);
}

/* Forgets the row under the pointer: the timer stops and the pointer looks as usual. */
static void drop_hover(QelTreeView *view)
{
  stop_hover_timer(view);
  g_clear_pointer(&view->priv->hover_path, gtk_tree_path_free);
  set_pointer(view, FALSE);
}

// The list and the paths in it belong to the caller, who releases both with free_rows.
static GList *selected_rows(GtkTreeSelection *selection)
{
  return gtk_tree_selection_get_selected_rows(selection, nullptr);
}

// In multiple mode this adds to what is selected already. In single mode selecting a row replaces
// the previous one, which hover_timer has to allow for after restoring the old rows.
static void select_rows(GtkTreeSelection *selection, GList *rows)
{
  for (GList *l = rows; l != nullptr; l = l->next)
    gtk_tree_selection_select_path(selection, static_cast<GtkTreePath *>(l->data));
}

static void free_rows(GList *rows)
{
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
}

// Fires once for each arming: every way out returns FALSE, which removes the source. The id is
// cleared first so that stop_hover_timer, if reached from a signal handler below, does not remove
// a source that is already ending.
static gboolean hover_timer(gpointer data)
{
  auto *view = QEL_TREE_VIEW(data);
  QelTreeViewPrivate *p = view->priv;
  p->hover_timer_id = 0;
  GtkTreeView *tree = GTK_TREE_VIEW(view);
  GtkTreeModel *model = gtk_tree_view_get_model(tree);
  GtkTreeIter iter;
  // The row may have gone from the model while the timer ran, so the path is resolved again; the
  // iterator itself is not used further.
  if (!gtk_widget_has_focus(GTK_WIDGET(view)) || !p->single_click || p->hover_path == nullptr ||
      model == nullptr || !gtk_tree_model_get_iter(model, &iter, p->hover_path))
    return FALSE;

  // A copy is used because the cursor and selection calls below emit signals, and a handler that
  // leads to drop_hover would free hover_path.
  GtkTreePath *hover = gtk_tree_path_copy(p->hover_path);
  GtkTreePath *cursor = nullptr;
  GtkTreeViewColumn *column = nullptr;
  gtk_tree_view_get_cursor(tree, &cursor, &column);
  // Without alignment the view scrolls only as far as needed to show the row.
  gtk_tree_view_scroll_to_cell(tree, hover, column, FALSE, 0.0f, 0.0f);

  GtkTreeSelection *selection = gtk_tree_view_get_selection(tree);
  const GtkSelectionMode mode = gtk_tree_selection_get_mode(selection);
  if (mode == GTK_SELECTION_NONE) {
    gtk_tree_view_set_cursor(tree, hover, column, FALSE);
  } else if (mode == GTK_SELECTION_MULTIPLE && (p->hover_state & GDK_SHIFT_MASK)) {
    // Shift selects the range between the cursor row and the hovered one, replacing the old
    // selection. With the cursor on row 2 and the pointer resting on row 5, rows 2 to 5 end up
    // selected. A hovered row that is already selected changes nothing.
    if (!gtk_tree_selection_path_is_selected(selection, hover)) {
      gtk_tree_selection_unselect_all(selection);
      if (cursor != nullptr)
        gtk_tree_selection_select_range(selection, hover, cursor);
      else
        gtk_tree_view_set_cursor(tree, hover, column, FALSE);
    }
  } else {
    // Setting the cursor also reduces the selection to the hovered row, so the old rows and the
    // hovered row's state are saved before it and the rows are put back after it.
    GList *rows = selected_rows(selection);
    const gboolean was_selected = gtk_tree_selection_path_is_selected(selection, hover);
    gtk_tree_view_set_cursor(tree, hover, column, FALSE);
    select_rows(selection, rows);
    free_rows(rows);
    // Control toggles the hovered row. In multiple mode with rows 1 and 2 selected, resting on 4
    // gives 1, 2 and 4, while resting on 2 leaves only 1. Single mode comes here only to deselect
    // its one row.
    if ((mode == GTK_SELECTION_MULTIPLE || (mode == GTK_SELECTION_SINGLE && was_selected)) &&
        (p->hover_state & GDK_CONTROL_MASK)) {
      if (was_selected)
        gtk_tree_selection_unselect_path(selection, hover);
      else
        gtk_tree_selection_select_path(selection, hover);
    } else if (!was_selected) {
      // Without Control a newly hovered row becomes the only selection; this also undoes the
      // restored rows. A row that was selected before falls through, so resting on part of a
      // multiple selection keeps all of it.
      gtk_tree_selection_unselect_all(selection);
      gtk_tree_selection_select_path(selection, hover);
    }
  }
  if (cursor != nullptr)
    gtk_tree_path_free(cursor);
  gtk_tree_path_free(hover);
  return FALSE;
}

// Returns a path the caller must free, or null when no row lies there. The coordinates have to be
// relative to the bin window, which is why the callers compare event->window first.
static GtkTreePath *path_at(GtkTreeView *tree, gdouble x, gdouble y,
                            GtkTreeViewColumn **column = nullptr)
{
  GtkTreePath *path = nullptr;
  if (!gtk_tree_view_get_path_at_pos(tree, gint(x), gint(y), &path, column, nullptr, nullptr))
    return nullptr;
  return path;
}

static gboolean button_press(GtkWidget *widget, GdkEventButton *event)
{
  auto *view = QEL_TREE_VIEW(widget);
  QelTreeViewPrivate *p = view->priv;
  GtkTreeView *tree = GTK_TREE_VIEW(widget);
  auto *parent = GTK_WIDGET_CLASS(qel_tree_view_parent_class);
  p->activate_on_release = FALSE;
  stop_hover_timer(view);
  // Presses on the view's other windows carry coordinates that do not refer to rows, so they go
  // straight to the toolkit.
  if (event->window != gtk_tree_view_get_bin_window(tree))
    return parent->button_press_event(widget, event);

  // Masking leaves out lock keys and mouse buttons, so a click with Num Lock on still counts as
  // plain.
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  GtkTreeSelection *selection = gtk_tree_view_get_selection(tree);
  GtkTreePath *path = path_at(tree, event->x, event->y);
  if (mods == 0 && path == nullptr)
    gtk_tree_selection_unselect_all(selection);
  // A double click arrives as press, release, press, double press, release. The first release
  // activates the row; the double press has cleared activate_on_release above, so the last release
  // does not activate it again.
  if (p->single_click && (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS)) {
    if (path != nullptr)
      gtk_tree_path_free(path);
    return TRUE;
  }
  if (p->single_click && event->type == GDK_BUTTON_PRESS && event->button == 1 && mods == 0)
    p->activate_on_release = TRUE;

  gboolean handled;
  p->in_press = p->single_click;
  // With rows 1, 2 and 3 selected, a plain press on 2 makes the toolkit keep only 2; the saved
  // rows are then selected again so that a drag takes all three. If the toolkit's handler left the
  // pressed row unselected, its result stands.
  if (event->type == GDK_BUTTON_PRESS && mods == 0 && path != nullptr &&
      gtk_tree_selection_path_is_selected(selection, path)) {
    GList *rows = selected_rows(selection);
    handled = parent->button_press_event(widget, event);
    if (gtk_tree_selection_path_is_selected(selection, path))
      select_rows(selection, rows);
    free_rows(rows);
  } else {
    handled = parent->button_press_event(widget, event);
  }
  p->in_press = FALSE;
  if (path != nullptr)
    gtk_tree_path_free(path);
  return handled;
}

static gboolean button_release(GtkWidget *widget, GdkEventButton *event)
{
  auto *view = QEL_TREE_VIEW(widget);
  QelTreeViewPrivate *p = view->priv;
  GtkTreeView *tree = GTK_TREE_VIEW(widget);
  if (event->window == gtk_tree_view_get_bin_window(tree)) {
    GtkTreeViewColumn *column = nullptr;
    GtkTreePath *path = path_at(tree, event->x, event->y, &column);
    // The flag is cleared before the signal goes out, so one press yields at most one activation.
    if (p->single_click && p->activate_on_release) {
      p->activate_on_release = FALSE;
      if (path != nullptr)
        gtk_tree_view_row_activated(tree, path, column);
    } else if ((event->state & gtk_accelerator_get_default_mod_mask()) == 0 && path != nullptr &&
               gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(tree), path)) {
      // The press kept the multiple selection in case a drag followed. Since none cleared the way
      // here, the click now leaves just the row under the pointer: 1, 2 and 3 become 2.
      gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(tree));
      gtk_tree_view_set_cursor(tree, path, nullptr, FALSE);
    }
    if (path != nullptr)
      gtk_tree_path_free(path);
  }
  return GTK_WIDGET_CLASS(qel_tree_view_parent_class)->button_release_event(widget, event);
}

static gboolean motion_notify(GtkWidget *widget, GdkEventMotion *event)
{
  auto *view = QEL_TREE_VIEW(widget);
  QelTreeViewPrivate *p = view->priv;
  GtkTreeView *tree = GTK_TREE_VIEW(widget);
  if (p->single_click && event->window == gtk_tree_view_get_bin_window(tree)) {
    GtkTreePath *path = path_at(tree, event->x, event->y);
    // Moving within one row, or within the empty area, counts as no change, so small movements
    // neither restart the timer nor reset the pointer.
    const bool same = (path == nullptr && p->hover_path == nullptr) ||
                      (path != nullptr && p->hover_path != nullptr &&
                       gtk_tree_path_compare(path, p->hover_path) == 0);
    if (!same) {
      if (p->hover_path != nullptr)
        gtk_tree_path_free(p->hover_path);
      // Ownership of the path passes to hover_path; nulling the local keeps the free at the end
      // from releasing it.
      p->hover_path = path;
      path = nullptr;
      set_pointer(view, p->hover_path != nullptr);
      // When the pointer moves onto the empty area a running timer is left alone; hover_timer then
      // finds no hover_path and does nothing.
      if (p->hover_path != nullptr && p->single_click_timeout != 0) {
        stop_hover_timer(view);
        p->hover_state = GdkModifierType(event->state);
        p->hover_timer_id = gdk_threads_add_timeout_full(G_PRIORITY_LOW, p->single_click_timeout,
                                                         hover_timer, view, nullptr);
      }
    }
    if (path != nullptr)
      gtk_tree_path_free(path);
  }
  return GTK_WIDGET_CLASS(qel_tree_view_parent_class)->motion_notify_event(widget, event);
}

static gboolean leave_notify(GtkWidget *widget, GdkEventCrossing *event)
{
  auto *view = QEL_TREE_VIEW(widget);
  drop_hover(view);
  // A press whose pointer leaves the view before the release no longer activates anything.
  view->priv->activate_on_release = FALSE;
  return GTK_WIDGET_CLASS(qel_tree_view_parent_class)->leave_notify_event(widget, event);
}

static void drag_begin(GtkWidget *widget, GdkDragContext *context)
{
  // The button release that ends a drag must not count as a click on the row.
  QEL_TREE_VIEW(widget)->priv->activate_on_release = FALSE;
  GTK_WIDGET_CLASS(qel_tree_view_parent_class)->drag_begin(widget, context);
}

static gboolean move_cursor(GtkTreeView *tree, GtkMovementStep step, gint count)
{
  // Once the cursor is moved by keyboard, a pending hover timer must not pull the selection back
  // to the row under the pointer.
  drop_hover(QEL_TREE_VIEW(tree));
  return GTK_TREE_VIEW_CLASS(qel_tree_view_parent_class)->move_cursor(tree, step, count);
}

static void qel_tree_view_init(QelTreeView *view)
{
  view->priv = static_cast<QelTreeViewPrivate *>(qel_tree_view_get_instance_private(view));
  /* the first handler of the instance, so that it runs before everyone else's */
  g_signal_connect(view, "row-activated",
                   G_CALLBACK(+[](GtkTreeView *tree, GtkTreePath *, GtkTreeViewColumn *) {
                     // Only activations emitted during the toolkit's own press handling are
                     // stopped. The one from button_release comes when in_press is FALSE and
                     // reaches the other handlers.
                     if (QEL_TREE_VIEW(tree)->priv->in_press)
                       g_signal_stop_emission_by_name(tree, "row-activated");
                   }),
                   nullptr);
}

static void qel_tree_view_finalize(GObject *object)
{
  auto *view = QEL_TREE_VIEW(object);
  // The private data goes away with the instance, so the timer and the path are released before
  // chaining up.
  stop_hover_timer(view);
  g_clear_pointer(&view->priv->hover_path, gtk_tree_path_free);
  G_OBJECT_CLASS(qel_tree_view_parent_class)->finalize(object);
}

static void qel_tree_view_dispose(GObject *object)
{
  // Stopping here already keeps the timer from firing on a view that is being taken apart.
  stop_hover_timer(QEL_TREE_VIEW(object));
  G_OBJECT_CLASS(qel_tree_view_parent_class)->dispose(object);
}

static void get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  auto *view = QEL_TREE_VIEW(object);
  switch (id) {
  case PROP_SINGLE_CLICK:
    g_value_set_boolean(value, view->priv->single_click);
    break;
  case PROP_SINGLE_CLICK_TIMEOUT:
    g_value_set_uint(value, view->priv->single_click_timeout);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

// Goes through the public setters, so that a property write has the same side effects on the timer
// and the pointer as a direct call.
static void set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  auto *view = QEL_TREE_VIEW(object);
  switch (id) {
  case PROP_SINGLE_CLICK:
    qel_tree_view_set_single_click(view, g_value_get_boolean(value));
    break;
  case PROP_SINGLE_CLICK_TIMEOUT:
    qel_tree_view_set_single_click_timeout(view, g_value_get_uint(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void qel_tree_view_class_init(QelTreeViewClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = qel_tree_view_dispose;
  object_class->finalize = qel_tree_view_finalize;
  object_class->get_property = get_property;
  object_class->set_property = set_property;

  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->button_press_event = button_press;
  widget_class->button_release_event = button_release;
  widget_class->motion_notify_event = motion_notify;
  widget_class->leave_notify_event = leave_notify;
  widget_class->drag_begin = drag_begin;
  GTK_TREE_VIEW_CLASS(klass)->move_cursor = move_cursor;

  // Neither property is set at construction; the defaults below match the zero-filled private
  // struct. With the timeout at 0, hover selection stays off until a caller sets one.
  const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      object_class, PROP_SINGLE_CLICK,
      g_param_spec_boolean("single-click", "Single Click",
                           "Whether the items in the view can be activated with single clicks",
                           FALSE, flags));
  g_object_class_install_property(
      object_class, PROP_SINGLE_CLICK_TIMEOUT,
      g_param_spec_uint("single-click-timeout", "Single Click Timeout",
                        "The amount of time after which the item under the mouse cursor will be "
                        "selected automatically in single click mode",
                        0, G_MAXUINT, 0, flags));
}

GtkWidget *qel_tree_view_new(void) { return GTK_WIDGET(g_object_new(QEL_TYPE_TREE_VIEW, nullptr)); }

gboolean qel_tree_view_get_single_click(QelTreeView *tree_view)
{
  g_return_val_if_fail(QEL_IS_TREE_VIEW(tree_view), FALSE);
  return tree_view->priv->single_click;
}

void qel_tree_view_set_single_click(QelTreeView *tree_view, gboolean single_click)
{
  g_return_if_fail(QEL_IS_TREE_VIEW(tree_view));
  // Reduced to TRUE or FALSE so that the comparison below does not take two different nonzero
  // values for a change.
  single_click = single_click != FALSE;
  if (tree_view->priv->single_click == single_click)
    return;
  tree_view->priv->single_click = single_click;
  // Motion is ignored once the mode is off, so the hand pointer and the remembered row would
  // otherwise linger.
  if (!single_click)
    drop_hover(tree_view);
  g_object_notify(G_OBJECT(tree_view), "single-click");
}

guint qel_tree_view_get_single_click_timeout(QelTreeView *tree_view)
{
  g_return_val_if_fail(QEL_IS_TREE_VIEW(tree_view), 0);
  return tree_view->priv->single_click_timeout;
}

void qel_tree_view_set_single_click_timeout(QelTreeView *tree_view, guint timeout)
{
  g_return_if_fail(QEL_IS_TREE_VIEW(tree_view));
  if (tree_view->priv->single_click_timeout == timeout)
    return;
  tree_view->priv->single_click_timeout = timeout;
  // A timer already running with the old delay is dropped. The new delay applies from the next
  // time the pointer enters a different row.
  stop_hover_timer(tree_view);
  g_object_notify(G_OBJECT(tree_view), "single-click-timeout");
}
