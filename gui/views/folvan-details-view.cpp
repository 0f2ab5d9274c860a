#include "gui/views/folvan-details-view.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <algorithm>
#include <utility>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-column-editor.h"
#include "gui/model/folvan-column-model.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/views/folvan-text-renderer.h"
#include "widgets/qel-binding.h"
#include "widgets/qel-tree-view.h"

// The tree view always runs in fixed-height mode with fixed-width columns: the toolkit then
// sizes the rows from one of them and never walks the whole folder to measure, which is what
// keeps loading and re-sorting 100,000 rows cheap. "Automatically expand columns" is done on
// top of that: an idle step measures only the rows in view and widens a column when its
// cells need more room, never narrowing it.
//
// A new order of the rows is taken in place when that is safe (see rows_reordered below): the
// toolkit's own handling of it rearranges its per-row records by sorting them twice, which on
// 100,000 rows costs as much again as the model's sort.

namespace
{

enum { PROP_0, PROP_FIXED_COLUMNS };

constexpr gint kN = FOLVAN_N_VISIBLE_COLUMNS;

constexpr const char *kUi = "<ui><menubar name=\"main-menu\"><menu action=\"view-menu\">"
                            "<placeholder name=\"placeholder-view-items-actions\">"
                            "<menuitem action=\"setup-columns\"/>"
                            "</placeholder></menu></menubar></ui>";

} // namespace

struct _FolvanDetailsViewClass {
  FolvanStandardViewClass __parent__;
};

struct _FolvanDetailsView {
  FolvanStandardView __parent__;
  FolvanColumnModel *column_model;     /* owned */
  GtkTreeViewColumn *columns[kN];      /* owned, by column value */
  GtkCellRenderer *name_cell;          /* owned: the name column's text */
  gboolean fixed_columns;
  guint ui_merge_id;
  guint grow_idle_id;
  guint zoom_scroll_idle_id;
  GtkTreePath *zoom_centre;            /* owned, or NULL */
  GtkAdjustment *vadjustment;          /* owned: its changes ask the columns to grow */
  GtkTreeModel *reorder_model;         /* the tree view's reorder handler is blocked on it, */
  GtkTreeView *reorder_tree;           /* ... this tree view's; both borrowed */
  gboolean disposed;                   /* no more idle work */
};

G_DEFINE_TYPE(FolvanDetailsView, folvan_details_view, FOLVAN_TYPE_STANDARD_VIEW)

static GtkTreeView *tree_of(FolvanStandardView *view)
{
  return GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(view)));
}

/* The first tree-view column in display order, shown or not (borrowed), or NULL. */
static GtkTreeViewColumn *first_column(FolvanStandardView *view)
{
  GList *columns = gtk_tree_view_get_columns(tree_of(view));
  GtkTreeViewColumn *first = columns != nullptr ? GTK_TREE_VIEW_COLUMN(columns->data) : nullptr;
  g_list_free(columns);
  return first;
}

/* ---- path operations -------------------------------------------------------------------- */

static GList *get_selected_items(FolvanStandardView *view)
{
  return gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(tree_of(view)),
                                              nullptr);
}
static void select_all(FolvanStandardView *view)
{
  gtk_tree_selection_select_all(gtk_tree_view_get_selection(tree_of(view)));
}
static void unselect_all(FolvanStandardView *view)
{
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(tree_of(view)));
}
static void select_path(FolvanStandardView *view, GtkTreePath *path)
{
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(tree_of(view)), path);
}
static void unselect_path(FolvanStandardView *view, GtkTreePath *path)
{
  gtk_tree_selection_unselect_path(gtk_tree_view_get_selection(tree_of(view)), path);
}
static gboolean path_is_selected(FolvanStandardView *view, GtkTreePath *path)
{
  return gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(tree_of(view)), path);
}

static void set_cursor(FolvanStandardView *view, GtkTreePath *path, gboolean start_editing)
{
  /* The name's own column, wherever the user moved it: the name renderer lives there, and a
   * focus cell outside the cursor's column would never start editing. */
  GtkTreeViewColumn *column = FOLVAN_DETAILS_VIEW(view)->columns[FOLVAN_COLUMN_NAME];
  GtkCellRenderer *cell = FOLVAN_DETAILS_VIEW(view)->name_cell;
  /* editable only for this call, so that clicks on a name never start editing */
  cell->mode = GTK_CELL_RENDERER_MODE_EDITABLE;
  gtk_tree_view_set_cursor_on_cell(tree_of(view), path, column, cell, start_editing);
  cell->mode = GTK_CELL_RENDERER_MODE_INERT;
}

static void scroll_to_path(FolvanStandardView *view, GtkTreePath *path, gboolean use_align,
                           gfloat row_align, gfloat col_align)
{
  GtkTreeViewColumn *column = first_column(view);
  if (column != nullptr && !gtk_tree_view_column_get_visible(column))
    column = nullptr;
  gtk_tree_view_scroll_to_cell(tree_of(view), path, column, use_align, row_align, col_align);
}

static GtkTreePath *get_path_at_pos(FolvanStandardView *view, gint x, gint y)
{
  GtkTreePath *path = nullptr;
  if (gtk_tree_view_get_dest_row_at_pos(tree_of(view), x, y, &path, nullptr))
    return path;
  return nullptr;
}

/* The window keeps no scroll position for this view. */
static gboolean get_visible_range(FolvanStandardView *, GtkTreePath **, GtkTreePath **)
{
  return FALSE;
}

static void highlight_path(FolvanStandardView *view, GtkTreePath *path)
{
  gtk_tree_view_set_drag_dest_row(tree_of(view), path, GTK_TREE_VIEW_DROP_INTO_OR_AFTER);
}

static void connect_ui_manager(FolvanStandardView *view, GtkUIManager *ui_manager)
{
  auto *details = FOLVAN_DETAILS_VIEW(view);
  GError *error = nullptr;
  details->ui_merge_id = gtk_ui_manager_add_ui_from_string(ui_manager, kUi, -1, &error);
  if (error != nullptr)
    g_error("Failed to merge FolvanDetailsView menus: %s", error->message);
}

static void disconnect_ui_manager(FolvanStandardView *view, GtkUIManager *ui_manager)
{
  auto *details = FOLVAN_DETAILS_VIEW(view);
  if (details->ui_merge_id != 0)
    gtk_ui_manager_remove_ui(ui_manager, std::exchange(details->ui_merge_id, 0));
}

/* ---- columns ---------------------------------------------------------------------------- */

static void columns_changed(FolvanDetailsView *view)
{
  for (gint c = 0; c < kN; ++c)
    gtk_tree_view_column_set_visible(
        view->columns[c],
        folvan_column_model_get_column_visible(view->column_model, FolvanColumn(c)));
  GtkTreeView *tree = tree_of(FOLVAN_STANDARD_VIEW(view));
  for (gint p = 1; p < kN; ++p)
    gtk_tree_view_move_column_after(
        tree, view->columns[folvan_column_model_get_column_at(view->column_model, p)],
        view->columns[folvan_column_model_get_column_at(view->column_model, p - 1)]);
}

static void column_width_changed(GtkTreeViewColumn *column, GParamSpec *, FolvanDetailsView *view)
{
  for (gint c = 0; c < kN; ++c)
    if (view->columns[c] == column) {
      const gint width = gtk_tree_view_column_get_width(column);
      if (width > 0)
        folvan_column_model_set_column_width(view->column_model, FolvanColumn(c), width);
    }
}

/* Widens the shown columns to what the rows in view need (and their titles). */
static void grow_columns(FolvanDetailsView *view)
{
  auto *sv = FOLVAN_STANDARD_VIEW(view);
  GtkTreeView *tree = tree_of(sv);
  GtkTreeModel *model = gtk_tree_view_get_model(tree);
  if (view->fixed_columns || model == nullptr || !gtk_widget_get_realized(GTK_WIDGET(tree)))
    return;
  gint need[kN] = {};
  gint separator = 2;
  gtk_widget_style_get(GTK_WIDGET(tree), "horizontal-separator", &separator, nullptr);
  for (gint c = 0; c < kN; ++c)
    if (gtk_tree_view_column_get_visible(view->columns[c]) && view->columns[c]->button != nullptr) {
      GtkRequisition req;
      gtk_widget_size_request(view->columns[c]->button, &req);
      need[c] = req.width;
    }
  GtkTreePath *start = nullptr, *end = nullptr;
  if (gtk_tree_view_get_visible_range(tree, &start, &end)) {
    GtkTreeIter iter;
    gint rows = 0;
    for (gboolean ok = gtk_tree_model_get_iter(model, &iter, start); ok && rows < 400;
         ok = gtk_tree_model_iter_next(model, &iter), ++rows) {
      for (gint c = 0; c < kN; ++c) {
        if (!gtk_tree_view_column_get_visible(view->columns[c]))
          continue;
        gtk_tree_view_column_cell_set_cell_data(view->columns[c], model, &iter, FALSE, FALSE);
        gint width = 0;
        gtk_tree_view_column_cell_get_size(view->columns[c], nullptr, nullptr, nullptr, &width,
                                           nullptr);
        need[c] = std::max(need[c], width + separator);
      }
      GtkTreePath *path = gtk_tree_model_get_path(model, &iter);
      const bool last = gtk_tree_path_compare(path, end) >= 0;
      gtk_tree_path_free(path);
      if (last)
        break;
    }
    gtk_tree_path_free(start);
    gtk_tree_path_free(end);
  }
  for (gint c = 0; c < kN; ++c)
    if (need[c] > gtk_tree_view_column_get_fixed_width(view->columns[c]))
      gtk_tree_view_column_set_fixed_width(view->columns[c], need[c]);
}

static gboolean grow_idle(gpointer data)
{
  GDK_THREADS_ENTER();
  auto *view = FOLVAN_DETAILS_VIEW(data);
  view->grow_idle_id = 0;
  grow_columns(view);
  GDK_THREADS_LEAVE();
  return FALSE;
}

static void queue_grow(FolvanDetailsView *view)
{
  if (!view->fixed_columns && !view->disposed && view->grow_idle_id == 0)
    view->grow_idle_id = g_idle_add_full(G_PRIORITY_LOW, grow_idle, view, nullptr);
}

/* ---- re-sorting ------------------------------------------------------------------------- */

static void unblock_reorder(FolvanDetailsView *view)
{
  if (GtkTreeModel *model = std::exchange(view->reorder_model, nullptr))
    g_signal_handlers_unblock_matched(
        model, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
        g_signal_lookup("rows-reordered", GTK_TYPE_TREE_MODEL), 0, nullptr, nullptr,
        std::exchange(view->reorder_tree, nullptr));
}

/* Gives the rows selected before a new order the places new_order gives them, without a
 * "changed" of the selection: the same files stay selected. The selection calls also move the
 * anchor of range selections, which ends on the cursor row. */
static void move_selection(GtkTreeView *tree, GList *selected, gint n, const gint *new_order)
{
  std::vector<char> was(size_t(n), 0), now(size_t(n), 0);
  for (GList *l = selected; l != nullptr; l = l->next)
    was[size_t(gtk_tree_path_get_indices(static_cast<GtkTreePath *>(l->data))[0])] = 1;
  for (gint i = 0; i < n; ++i)
    now[size_t(i)] = was[size_t(new_order[i])];
  GtkTreeSelection *selection = gtk_tree_view_get_selection(tree);
  const guint changed = g_signal_lookup("changed", GTK_TYPE_TREE_SELECTION);
  /* every handler, whoever connected it (matching by signal alone blocks none) */
  std::vector<gulong> blocked;
  while (const gulong id = g_signal_handler_find(
             selection, GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED), changed, 0,
             nullptr, nullptr, nullptr)) {
    g_signal_handler_block(selection, id);
    blocked.push_back(id);
  }
  /* change applied where a row is in one set and not in the other */
  auto each = [&](const std::vector<char> &in, const std::vector<char> &out, auto change) {
    for (gint i = 0; i < n; ++i)
      if (in[size_t(i)] && !out[size_t(i)]) {
        GtkTreePath *path = gtk_tree_path_new_from_indices(i, -1);
        change(selection, path);
        gtk_tree_path_free(path);
      }
  };
  each(was, now, gtk_tree_selection_unselect_path);
  each(now, was, gtk_tree_selection_select_path);
  GtkTreePath *cursor = nullptr;
  gtk_tree_view_get_cursor(tree, &cursor, nullptr);
  if (cursor != nullptr) {
    if (gtk_tree_selection_path_is_selected(selection, cursor)) {
      gtk_tree_selection_unselect_path(selection, cursor);
      gtk_tree_selection_select_path(selection, cursor);
    } else {
      gtk_tree_selection_select_path(selection, cursor);
      gtk_tree_selection_unselect_path(selection, cursor);
    }
    gtk_tree_path_free(cursor);
  }
  for (const gulong id : blocked)
    g_signal_handler_unblock(selection, id);
}

/* Runs before the tree view's own handler of the model's new order. In fixed-height mode the
 * rows of the flat list are alike to the tree view but for their selection, which is moved
 * here unless many rows are selected: at two selection calls a row, moving 1,500 of 100,000
 * costs about half of the toolkit's rearranging. What follows rows (the cursor, the
 * drop row) is moved, the tree view's handler is skipped for this emission, and a scroll by
 * one pixel and back makes the tree view take the row now at the top as the one it keeps in
 * place, as its own handler would. Otherwise (a name being edited, nothing to scroll, many
 * rows selected) the toolkit does it all. */
static void rows_reordered(GtkTreeModel *model, GtkTreePath *path, GtkTreeIter *iter,
                           gint *new_order, FolvanDetailsView *view)
{
  unblock_reorder(view); /* left over if an emission was stopped before its end */
  GtkTreeView *tree = tree_of(FOLVAN_STANDARD_VIEW(view));
  GtkWidget *widget = GTK_WIDGET(tree);
  if (gtk_tree_view_get_model(tree) != model || gtk_tree_path_get_depth(path) != 0 ||
      !gtk_tree_view_get_fixed_height_mode(tree) || !gtk_widget_get_realized(widget))
    return;
  /* the entry of a rename in place is the tree view's child; its handler ends the editing */
  if (GList *children = gtk_container_get_children(GTK_CONTAINER(tree))) {
    g_list_free(children);
    return;
  }
  const gint n = gtk_tree_model_iter_n_children(model, nullptr);
  if (n < 2)
    return;
  GtkTreeSelection *selection = gtk_tree_view_get_selection(tree);
  const gint selected = gtk_tree_selection_count_selected_rows(selection);
  const bool move = selected != 0 && selected != n;
  if (move && selected > n / 64 + 16)
    return;
  GtkAdjustment *vadjustment = gtk_tree_view_get_vadjustment(tree);
  const gdouble value = gtk_adjustment_get_value(vadjustment);
  const gdouble lower = gtk_adjustment_get_lower(vadjustment);
  const gdouble last =
      gtk_adjustment_get_upper(vadjustment) - gtk_adjustment_get_page_size(vadjustment);
  if (last - lower < 1)
    return;
  /* the rows' old places, before anything selects */
  GList *rows = move ? gtk_tree_selection_get_selected_rows(selection, nullptr) : nullptr;
  if (g_signal_handlers_block_matched(model,
                                      GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
                                      g_signal_lookup("rows-reordered", GTK_TYPE_TREE_MODEL), 0,
                                      nullptr, nullptr, tree) == 0) {
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return;
  }
  view->reorder_model = model;
  view->reorder_tree = tree;
  gtk_tree_row_reference_reordered(G_OBJECT(tree), path, iter, new_order);
  if (rows != nullptr) {
    move_selection(tree, rows, n, new_order);
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  }
  gtk_adjustment_set_value(vadjustment, value + 1 <= last ? value + 1 : value - 1);
  gtk_adjustment_set_value(vadjustment, value);
  gtk_widget_queue_draw(widget);
}

/* ---- opening ---------------------------------------------------------------------------- */

static GtkAction *ui_action(FolvanStandardView *view, const char *name)
{
  return view->ui_manager != nullptr
             ? folvan_gtk_ui_manager_get_action_by_name(view->ui_manager, name)
             : nullptr;
}

/* Opens the file of path: the launcher's "open", or for a folder with new_window its
 * "open-in-new-window". Without a launcher a folder is still entered. */
static void open_path(FolvanStandardView *view, GtkTreePath *path, gboolean new_window)
{
  GtkTreeIter iter;
  if (!gtk_tree_model_get_iter(GTK_TREE_MODEL(view->model), &iter, path))
    return;
  folvan::FilePtr file(folvan_list_model_get_file(view->model, &iter));
  const gboolean folder = folvan_file_is_directory(file.get());
  GtkAction *action = ui_action(view, folder && new_window ? "open-in-new-window" : "open");
  if (action != nullptr)
    gtk_action_activate(action);
  else if (folder && ui_action(view, "open") == nullptr)
    folvan_navigator_change_directory(FOLVAN_NAVIGATOR(view), file.get());
}

static void row_activated(GtkTreeView *tree, GtkTreePath *path, GtkTreeViewColumn *,
                          FolvanStandardView *view)
{
  GtkTreeSelection *selection = gtk_tree_view_get_selection(tree);
  gtk_tree_selection_unselect_all(selection);
  gtk_tree_selection_select_path(selection, path);
  open_path(view, path, FALSE);
}

static gboolean button_press(GtkTreeView *tree, GdkEventButton *event, FolvanStandardView *view)
{
  if (event->window != gtk_tree_view_get_bin_window(tree))
    return FALSE;
  GtkTreeSelection *selection = gtk_tree_view_get_selection(tree);
  GtkTreePath *path = nullptr;
  if (!gtk_tree_view_get_path_at_pos(tree, gint(event->x), gint(event->y), &path, nullptr,
                                     nullptr, nullptr))
    path = nullptr;
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (mods == 0 && path == nullptr)
    gtk_tree_selection_unselect_all(selection);

  gboolean handled = FALSE;
  if (event->type == GDK_BUTTON_PRESS && event->button == 3) {
    if (path != nullptr) {
      if (!gtk_tree_selection_path_is_selected(selection, path)) {
        if (!(mods & GDK_CONTROL_MASK))
          gtk_tree_selection_unselect_all(selection);
        gtk_tree_selection_select_path(selection, path);
      }
      folvan_standard_view_queue_popup(view, event);
    } else {
      folvan_standard_view_context_menu(view, 3, event->time);
    }
    handled = TRUE;
  } else if ((event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS) &&
             event->button == 2) {
    if (path != nullptr) {
      gtk_tree_selection_unselect_all(selection);
      gtk_tree_selection_select_path(selection, path);
      if (event->type == GDK_2BUTTON_PRESS || qel_tree_view_get_single_click(QEL_TREE_VIEW(tree)))
        open_path(view, path, TRUE);
    }
    handled = TRUE;
  }
  if (path != nullptr)
    gtk_tree_path_free(path);
  return handled;
}

static gboolean key_press(GtkWidget *, GdkEventKey *event, FolvanStandardView *view)
{
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_Menu || (event->keyval == GDK_F10 && mods == GDK_SHIFT_MASK)) {
    folvan_standard_view_context_menu(view, 0, event->time);
    return TRUE;
  }
  return FALSE;
}

/* ---- zoom --------------------------------------------------------------------------------- */

static gboolean zoom_scroll_idle(gpointer data)
{
  GDK_THREADS_ENTER();
  auto *view = FOLVAN_DETAILS_VIEW(data);
  view->zoom_scroll_idle_id = 0;
  if (GtkTreePath *path = std::exchange(view->zoom_centre, nullptr)) {
    gtk_tree_view_scroll_to_cell(tree_of(FOLVAN_STANDARD_VIEW(view)), path, nullptr, TRUE, 0.5f,
                                 0.5f);
    gtk_tree_path_free(path);
  }
  GDK_THREADS_LEAVE();
  return FALSE;
}

static void zoom_changed(FolvanDetailsView *view)
{
  GtkTreeView *tree = tree_of(FOLVAN_STANDARD_VIEW(view));
  GtkWidget *widget = GTK_WIDGET(tree);
  const gint z = gint(folvan_view_get_zoom_level(FOLVAN_VIEW(view)));
  PangoFontDescription *font = pango_font_description_from_string("Sans,normal,10");
  pango_font_description_set_size(font, (2 * z + 10) * PANGO_SCALE);
  gtk_widget_modify_font(widget, font);
  pango_font_description_free(font);

  GtkTreePath *centre = nullptr;
  if (gtk_widget_get_realized(widget) &&
      !gtk_tree_view_get_path_at_pos(tree, widget->allocation.width / 2,
                                     widget->allocation.height / 2, &centre, nullptr, nullptr,
                                     nullptr))
    centre = nullptr;
  /* new font and icon sizes: the row height and the columns are measured again */
  for (GtkTreeViewColumn *column : view->columns)
    gtk_tree_view_column_queue_resize(column);
  queue_grow(view);
  if (centre != nullptr) {
    g_clear_pointer(&view->zoom_centre, gtk_tree_path_free);
    view->zoom_centre = centre;
    /* after the new sizes are laid out */
    if (view->zoom_scroll_idle_id == 0 && !view->disposed)
      view->zoom_scroll_idle_id = g_idle_add_full(GTK_PRIORITY_RESIZE + 10, zoom_scroll_idle,
                                                  view, nullptr);
  }
}

/* ---- fixed columns ------------------------------------------------------------------------ */

void folvan_details_view_set_fixed_columns(FolvanDetailsView *view, gboolean fixed_columns)
{
  g_return_if_fail(FOLVAN_IS_DETAILS_VIEW(view));
  fixed_columns = fixed_columns != FALSE;
  if (view->fixed_columns == fixed_columns)
    return;
  view->fixed_columns = fixed_columns;
  if (fixed_columns) {
    for (gint c = 0; c < kN; ++c) {
      gint width = gtk_tree_view_column_get_width(view->columns[c]);
      if (width <= 0)
        width = folvan_column_model_get_column_width(view->column_model, FolvanColumn(c));
      gtk_tree_view_column_set_fixed_width(view->columns[c], std::max(width, 1));
    }
  } else {
    queue_grow(view);
  }
  g_object_notify(G_OBJECT(view), "fixed-columns");
}

gboolean folvan_details_view_get_fixed_columns(FolvanDetailsView *view)
{
  g_return_val_if_fail(FOLVAN_IS_DETAILS_VIEW(view), FALSE);
  return view->fixed_columns;
}

GtkTreeViewColumn *folvan_details_view_get_column(FolvanDetailsView *view, gint column)
{
  g_return_val_if_fail(FOLVAN_IS_DETAILS_VIEW(view), nullptr);
  g_return_val_if_fail(column >= 0 && column < kN, nullptr);
  return view->columns[column];
}

/* ---- object ------------------------------------------------------------------------------- */

static void setup_columns(GtkAction *, FolvanDetailsView *view)
{
  folvan_show_column_editor(view);
}

static void folvan_details_view_init(FolvanDetailsView *view)
{
  auto *sv = FOLVAN_STANDARD_VIEW(view);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(+[](GObject *o, GParamSpec *) {
                     zoom_changed(FOLVAN_DETAILS_VIEW(o));
                   }),
                   nullptr);
  static const GtkActionEntry entries[] = {
      {"setup-columns", nullptr, N_("Configure _Columns..."), nullptr,
       N_("Configure the columns in the detailed list view"), G_CALLBACK(setup_columns)},
  };
  gtk_action_group_add_actions(sv->action_group, entries, G_N_ELEMENTS(entries), view);

  GtkWidget *tree_widget = qel_tree_view_new();
  GtkTreeView *tree = GTK_TREE_VIEW(tree_widget);
  g_signal_connect(tree_widget, "notify::model", G_CALLBACK(+[](GtkTreeView *t, GParamSpec *) {
                     gtk_tree_view_set_search_column(t, FOLVAN_COLUMN_NAME);
                   }),
                   nullptr);
  g_signal_connect(tree_widget, "button-press-event", G_CALLBACK(button_press), view);
  g_signal_connect(tree_widget, "key-press-event", G_CALLBACK(key_press), view);
  g_signal_connect(tree_widget, "row-activated", G_CALLBACK(row_activated), view);
  gtk_container_add(GTK_CONTAINER(view), tree_widget);
  gtk_widget_show(tree_widget);
  gtk_tree_view_set_rules_hint(tree, TRUE);
  gtk_tree_view_set_enable_search(tree, TRUE);

  view->column_model = folvan_column_model_get_default();
  g_signal_connect_swapped(view->column_model, "columns-changed", G_CALLBACK(columns_changed),
                           view);

  /* The names are a text cell of their own: the toolkit's tree view reads a cell's "mode"
   * as a property, which the name renderer of the icon views redefines, so it would never
   * start editing there. Its edits go on to the standard view's name renderer. */
  view->name_cell = GTK_CELL_RENDERER(g_object_ref_sink(folvan_text_renderer_new()));
  g_object_set(view->name_cell, "xalign", 0.0f, nullptr);
  qel_binding_new(G_OBJECT(sv->preferences), "misc-single-click", G_OBJECT(view->name_cell),
                  "follow-prelit");
  g_signal_connect(view->name_cell, "edited",
                   G_CALLBACK(+[](GtkCellRenderer *, const gchar *path, const gchar *text,
                                  FolvanStandardView *v) {
                     g_signal_emit_by_name(v->name_renderer, "edited", path, text);
                   }),
                   view);

  GtkCellRenderer *right = folvan_text_renderer_new();
  g_object_set(right, "xalign", 1.0f, nullptr);
  GtkCellRenderer *left = folvan_text_renderer_new();
  g_object_set(left, "xalign", 0.0f, nullptr);
  g_object_ref_sink(right);
  g_object_ref_sink(left);

  for (gint c = 0; c < kN; ++c) {
    GtkTreeViewColumn *column = gtk_tree_view_column_new();
    view->columns[c] = GTK_TREE_VIEW_COLUMN(g_object_ref_sink(column));
    gtk_tree_view_column_set_min_width(column, 50);
    gtk_tree_view_column_set_resizable(column, TRUE);
    gtk_tree_view_column_set_sort_column_id(column, c);
    gtk_tree_view_column_set_title(
        column, folvan_column_model_get_column_name(view->column_model, FolvanColumn(c)));
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(
        column,
        std::max(folvan_column_model_get_column_width(view->column_model, FolvanColumn(c)), 1));
    if (c == FOLVAN_COLUMN_NAME) {
      gtk_tree_view_column_set_spacing(column, 2);
      gtk_tree_view_column_pack_start(column, sv->icon_renderer, FALSE);
      gtk_tree_view_column_add_attribute(column, sv->icon_renderer, "file", FOLVAN_COLUMN_FILE);
      gtk_tree_view_column_pack_start(column, view->name_cell, TRUE);
      gtk_tree_view_column_add_attribute(column, view->name_cell, "text", FOLVAN_COLUMN_NAME);
    } else {
      GtkCellRenderer *renderer = c == FOLVAN_COLUMN_SIZE ? right : left;
      gtk_tree_view_column_pack_start(column, renderer, TRUE);
      gtk_tree_view_column_add_attribute(column, renderer, "text", c);
    }
    gtk_tree_view_append_column(tree, column);
    g_signal_connect(column, "notify::width", G_CALLBACK(column_width_changed), view);
  }
  g_object_unref(right);
  g_object_unref(left);
  gtk_tree_view_set_fixed_height_mode(tree, TRUE);

  GtkTreeSelection *selection = gtk_tree_view_get_selection(tree);
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
  g_signal_connect_swapped(selection, "changed",
                           G_CALLBACK(folvan_standard_view_selection_changed), view);

  columns_changed(view);

  /* the rows in view decide how wide automatic columns grow */
  auto grow = +[](FolvanDetailsView *v) { queue_grow(v); };
  view->vadjustment = GTK_ADJUSTMENT(g_object_ref(gtk_tree_view_get_vadjustment(tree)));
  g_signal_connect_swapped(view->vadjustment, "changed", G_CALLBACK(grow), view);
  g_signal_connect_swapped(view->vadjustment, "value-changed", G_CALLBACK(grow), view);
  g_signal_connect_swapped(sv->model, "row-changed", G_CALLBACK(grow), view);
  /* before the tree view's own handler, which connects whenever it is given the model */
  g_signal_connect(sv->model, "rows-reordered", G_CALLBACK(rows_reordered), view);
  g_signal_connect_data(sv->model, "rows-reordered", G_CALLBACK(unblock_reorder), view, nullptr,
                        GConnectFlags(G_CONNECT_AFTER | G_CONNECT_SWAPPED));
  g_signal_connect_swapped(view->column_model, "columns-changed", G_CALLBACK(grow), view);
  g_signal_connect_swapped(tree_widget, "realize", G_CALLBACK(grow), view);

  qel_binding_new(G_OBJECT(sv->preferences), "last-details-view-fixed-columns", G_OBJECT(view),
                  "fixed-columns");
  if (view->fixed_columns)
    for (gint c = 0; c < kN; ++c)
      gtk_tree_view_column_set_fixed_width(
          view->columns[c],
          std::max(folvan_column_model_get_column_width(view->column_model, FolvanColumn(c)), 1));

  AtkObject *accessible = gtk_widget_get_accessible(GTK_WIDGET(view));
  atk_object_set_name(accessible, _("Details view"));
  atk_object_set_description(accessible, _("Detailed directory listing"));
  atk_object_set_role(accessible, ATK_ROLE_DIRECTORY_PANE);
}

static void folvan_details_view_dispose(GObject *object)
{
  auto *view = FOLVAN_DETAILS_VIEW(object);
  /* the adjustment may outlive the view */
  if (GtkAdjustment *adjustment = std::exchange(view->vadjustment, nullptr)) {
    g_signal_handlers_disconnect_matched(adjustment, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         view);
    g_object_unref(adjustment);
  }
  unblock_reorder(view);
  if (view->grow_idle_id != 0)
    g_source_remove(std::exchange(view->grow_idle_id, 0));
  if (view->zoom_scroll_idle_id != 0)
    g_source_remove(std::exchange(view->zoom_scroll_idle_id, 0));
  view->disposed = TRUE;
  G_OBJECT_CLASS(folvan_details_view_parent_class)->dispose(object);
}

static void folvan_details_view_finalize(GObject *object)
{
  auto *view = FOLVAN_DETAILS_VIEW(object);
  g_clear_pointer(&view->zoom_centre, gtk_tree_path_free);
  for (GtkTreeViewColumn *&column : view->columns) {
    g_signal_handlers_disconnect_matched(column, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         view);
    g_object_unref(std::exchange(column, nullptr));
  }
  g_signal_handlers_disconnect_matched(view->column_model, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                       nullptr, view);
  g_object_unref(view->column_model);
  g_signal_handlers_disconnect_matched(view->name_cell, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                       nullptr, view);
  g_object_unref(view->name_cell);
  g_signal_handlers_disconnect_matched(FOLVAN_STANDARD_VIEW(view)->model, G_SIGNAL_MATCH_DATA, 0,
                                       0, nullptr, nullptr, view);
  G_OBJECT_CLASS(folvan_details_view_parent_class)->finalize(object);
}

static void get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  if (id == PROP_FIXED_COLUMNS)
    g_value_set_boolean(value, FOLVAN_DETAILS_VIEW(object)->fixed_columns);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  if (id == PROP_FIXED_COLUMNS)
    folvan_details_view_set_fixed_columns(FOLVAN_DETAILS_VIEW(object), g_value_get_boolean(value));
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void folvan_details_view_class_init(FolvanDetailsViewClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = folvan_details_view_dispose;
  object_class->finalize = folvan_details_view_finalize;
  object_class->get_property = get_property;
  object_class->set_property = set_property;

  auto *sv_class = FOLVAN_STANDARD_VIEW_CLASS(klass);
  sv_class->zoom_level_property_name = "last-details-view-zoom-level";
  sv_class->connect_ui_manager = connect_ui_manager;
  sv_class->disconnect_ui_manager = disconnect_ui_manager;
  sv_class->get_selected_items = get_selected_items;
  sv_class->select_all = select_all;
  sv_class->unselect_all = unselect_all;
  sv_class->select_path = select_path;
  sv_class->unselect_path = unselect_path;
  sv_class->path_is_selected = path_is_selected;
  sv_class->set_cursor = set_cursor;
  sv_class->scroll_to_path = scroll_to_path;
  sv_class->get_path_at_pos = get_path_at_pos;
  sv_class->get_visible_range = get_visible_range;
  sv_class->highlight_path = highlight_path;

  g_object_class_install_property(
      object_class, PROP_FIXED_COLUMNS,
      g_param_spec_boolean("fixed-columns", "fixed-columns", "fixed-columns", FALSE,
                           GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
}

GtkWidget *folvan_details_view_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_DETAILS_VIEW, nullptr));
}
