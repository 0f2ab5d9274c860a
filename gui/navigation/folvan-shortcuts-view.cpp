/*
 * Shows the shared shortcuts model in a one-column tree view and turns clicks, keys, menu choices
 * and drops into actions on it. Clicks, the menu's open items and row activation meet in
 * open_iter, which mounts a volume first and then emits shortcut-activated or opens a window. For
 * dragged files the paths are fetched while the pointer hovers and kept in the view; the drop is
 * carried out when data arrives with drop_occurred set. Hovering and dropping turn the pointer
 * position into a folder or a row index with the same helpers, so the marker matches the result.
 */
#include "gui/navigation/folvan-shortcuts-view.h"

#include <glib/gi18n-lib.h>

#include "gui/dialogs/folvan-dialogs.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/model/folvan-preferences.h"
#include "gui/navigation/folvan-pane-util.h"
#include "gui/navigation/folvan-shortcuts-icon-renderer.h"
#include "gui/navigation/folvan-shortcuts-model.h"
#include "gui/views/folvan-application.h"
#include "widgets/qel-binding.h"

namespace {

enum { SHORTCUT_ACTIVATED, LAST_SIGNAL };
guint view_signals[LAST_SIGNAL];

// These numbers come back as info in drag_data_received, which tells a moved row from dropped
// files by them.
enum { TARGET_ROW, TARGET_URI_LIST };
// GTK_TARGET_SAME_WIDGET keeps a dragged row inside this view, since a row path means nothing to
// another widget.
const GtkTargetEntry kSourceTargets[] = {
    {const_cast<gchar *>("GTK_TREE_MODEL_ROW"), GTK_TARGET_SAME_WIDGET, TARGET_ROW}};
const GtkTargetEntry kDropTargets[] = {
    {const_cast<gchar *>("GTK_TREE_MODEL_ROW"), GTK_TARGET_SAME_WIDGET, TARGET_ROW},
    {const_cast<gchar *>("text/uri-list"), 0, TARGET_URI_LIST}};

} // namespace

// One view's hold on the model and settings, the renderers it adjusts later, and the progress of
// one drag. drop_paths has a meaning once drop_data_ready is set, and drop_occurred tells
// drag_data_received whether data was asked for by hovering or by the drop.
struct _FolvanShortcutsView {
  GtkTreeView parent;
  FolvanShortcutsModel *model;     /* owned */
  FolvanPreferences *preferences;  /* owned */
  // Borrowed, like text_renderer and column: the tree view owns its column and the column its
  // renderers, so finalize does not release them.
  GtkCellRenderer *icon_renderer;
  GtkCellRenderer *text_renderer;
  GtkTreeViewColumn *column;
  GList *drop_paths;               /* owned path list */
  // Set once the uri list of the current drag has been parsed, even when it gave no paths, so that
  // drag_motion does not ask for it again.
  gboolean drop_data_ready;
  gboolean drop_occurred;
  // Button of a plain press on a row that waits for its release, 1 or 2, or -1 for none.
  gint pressed_button;
};

struct _FolvanShortcutsViewClass {
  GtkTreeViewClass parent_class;
  // Class handler of the signal; with G_SIGNAL_RUN_LAST it runs after the handlers connected with
  // g_signal_connect.
  void (*shortcut_activated)(FolvanShortcutsView *view, FolvanFile *file);
};

G_DEFINE_TYPE(FolvanShortcutsView, folvan_shortcuts_view, GTK_TYPE_TREE_VIEW)

static GtkTreeModel *tree_model(FolvanShortcutsView *view) { return GTK_TREE_MODEL(view->model); }

/* ---- opening ---- */

static void open_iter(FolvanShortcutsView *view, GtkTreeIter *iter, gboolean new_window)
{
  // gtk_tree_model_get returns new references for object columns, so the volume and the file go
  // straight into holders that release them on each return path.
  FolvanVfsVolume *volume = nullptr;
  gtk_tree_model_get(tree_model(view), iter, FOLVAN_SHORTCUTS_MODEL_COLUMN_VOLUME, &volume, -1);
  folvan::ObjectPtr<FolvanVfsVolume> hold(volume);
  // A row without a volume skips the mount; when _folvan_pane_mount returns FALSE nothing is
  // opened.
  if (volume != nullptr && !_folvan_pane_mount(GTK_WIDGET(view), volume))
    return;
  // Read after the mount, so that it is the file the row holds once the volume is mounted.
  FolvanFile *file = nullptr;
  gtk_tree_model_get(tree_model(view), iter, FOLVAN_SHORTCUTS_MODEL_COLUMN_FILE, &file, -1);
  folvan::FilePtr file_hold(file);
  if (file == nullptr)
    return;
  // In place, the opening is left to the listeners of the signal; file_hold keeps the file alive
  // until they are done.
  if (!new_window) {
    g_signal_emit(view, view_signals[SHORTCUT_ACTIVATED], 0, file);
    return;
  }
  FolvanApplication *app = folvan_application_get();
  GError *error = nullptr;
  folvan_application_open_window_or_new_process(app, file, gtk_widget_get_screen(GTK_WIDGET(view)), &error);
  if (error != nullptr) {
    folvan_dialogs_show_error(view, error, _("Failed to open new window"));
    g_error_free(error);
  }
  g_object_unref(app);
}

// FALSE when no row is selected. gtk_tree_selection_get_selected does not work with
// GTK_SELECTION_MULTIPLE, so the view has to keep a selection of at most one row.
static gboolean selected_iter(FolvanShortcutsView *view, GtkTreeIter *iter)
{
  return gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), nullptr, iter);
}

// The menu callbacks are given just the view and act on whatever row is selected when they run.
static void open_selected(FolvanShortcutsView *view)
{
  GtkTreeIter iter;
  if (selected_iter(view, &iter))
    open_iter(view, &iter, FALSE);
}

static void open_selected_in_new_window(FolvanShortcutsView *view)
{
  GtkTreeIter iter;
  if (selected_iter(view, &iter))
    open_iter(view, &iter, TRUE);
}

/* ---- the context menu ---- */

static void remove_selected(FolvanShortcutsView *view)
{
  GtkTreeIter iter;
  if (!selected_iter(view, &iter))
    return;
  GtkTreePath *path = gtk_tree_model_get_path(tree_model(view), &iter);
  folvan_shortcuts_model_remove(view->model, path);
  gtk_tree_path_free(path);
}

// Starts an edit in place. The renderer is made editable for this one edit, and text_edited or
// editing_canceled turns that off again; left on, an ordinary click on the text could start an
// edit.
static void rename_selected(FolvanShortcutsView *view)
{
  GtkTreeIter iter;
  if (!selected_iter(view, &iter))
    return;
  GtkTreePath *path = gtk_tree_model_get_path(tree_model(view), &iter);
  g_object_set(view->text_renderer, "editable", TRUE, nullptr);
  gtk_tree_view_set_cursor_on_cell(GTK_TREE_VIEW(view), path, view->column, view->text_renderer, TRUE);
  gtk_tree_path_free(path);
}

static void text_edited(GtkCellRendererText *renderer, const gchar *path_string, const gchar *text,
                        FolvanShortcutsView *view)
{
  g_object_set(renderer, "editable", FALSE, nullptr);
  // If the path names no row any more, the new text is dropped.
  GtkTreeIter iter;
  if (gtk_tree_model_get_iter_from_string(tree_model(view), &iter, path_string))
    folvan_shortcuts_model_rename(view->model, &iter, text);
}

static void editing_canceled(GtkCellRenderer *renderer, FolvanShortcutsView *)
{
  g_object_set(renderer, "editable", FALSE, nullptr);
}

static void on_empty_trash(FolvanShortcutsView *view)
{
  FolvanApplication *app = folvan_application_get();
  folvan_application_empty_trash(app, view);
  g_object_unref(app);
}

// Builds the menu for one row, runs it and destroys it. The two open items are the same for each
// row; the volume items or the trash item depend on what the row holds, and the last two items are
// given the row's mutable flag.
static void popup_menu_for(FolvanShortcutsView *view, GtkTreeIter *iter, guint button, guint32 time)
{
  FolvanFile *file = nullptr;
  FolvanVfsVolume *volume = nullptr;
  gboolean mutable_row = FALSE;
  gtk_tree_model_get(tree_model(view), iter, FOLVAN_SHORTCUTS_MODEL_COLUMN_FILE, &file,
                     FOLVAN_SHORTCUTS_MODEL_COLUMN_VOLUME, &volume, FOLVAN_SHORTCUTS_MODEL_COLUMN_MUTABLE,
                     &mutable_row, -1);
  folvan::FilePtr file_hold(file);
  folvan::ObjectPtr<FolvanVfsVolume> volume_hold(volume);
  GtkWidget *menu = gtk_menu_new();
  _folvan_pane_append_item(menu, _("_Open"), GTK_STOCK_OPEN, TRUE, G_CALLBACK(open_selected), view);
  _folvan_pane_append_item(menu, _("Open in New Window"), nullptr, TRUE,
                           G_CALLBACK(open_selected_in_new_window), view);
  _folvan_pane_append_separator(menu);
  if (volume != nullptr) {
    _folvan_pane_append_volume_items(menu, GTK_WIDGET(view), volume);
    _folvan_pane_append_separator(menu);
  } else if (file != nullptr) {
    // The trash is recognised by comparing paths. A row with a volume does not get here, even if
    // it has a file.
    folvan::PathPtr trash(folvan_vfs_path_get_for_trash());
    if (folvan_vfs_path_equal(folvan_file_get_path(file), trash.get())) {
      _folvan_pane_append_item(menu, _("_Empty Trash"), nullptr, folvan_file_get_size(file) > 0,
                               G_CALLBACK(on_empty_trash), view);
      _folvan_pane_append_separator(menu);
    }
  }
  // The separator follows only if the call returns TRUE; a trashed file skips both.
  if (file != nullptr && !folvan_file_is_trashed(file)
      && _folvan_pane_append_extension_items(menu, GTK_WIDGET(view), file, FALSE))
    _folvan_pane_append_separator(menu);
  _folvan_pane_append_item(menu, _("_Remove Shortcut"), GTK_STOCK_REMOVE, mutable_row,
                           G_CALLBACK(remove_selected), view);
  _folvan_pane_append_item(menu, _("Re_name Shortcut"), nullptr, mutable_row,
                           G_CALLBACK(rename_selected), view);
  // A new menu has a floating reference. Sinking it gives this function a reference of its own, so
  // the object stays valid through the run and gtk_widget_destroy until the unref.
  g_object_ref_sink(menu);
  folvan_gtk_menu_run(GTK_MENU(menu), view, nullptr, nullptr, button, time);
  gtk_widget_destroy(menu);
  g_object_unref(menu);
}

/* ---- mouse and keys ---- */

static gboolean folvan_shortcuts_view_button_press_event(GtkWidget *widget, GdkEventButton *event)
{
  // A plain press is only noted here and the row opens at the release, which leaves a press free
  // to begin a drag. pressed_button carries the button from one handler to the other.
  FolvanShortcutsView *view = FOLVAN_SHORTCUTS_VIEW(widget);
  // GTK sends a double click as two presses and then GDK_2BUTTON_PRESS. The tree view would answer
  // the last with row-activated, on top of the clicks that the release handler opens.
  if (event->type == GDK_2BUTTON_PRESS)
    return TRUE;
  view->pressed_button = -1;
  GtkTreePath *path = nullptr;
  // Looked up before the parent handler runs. Off the rows path stays null, which
  // gtk_tree_path_free accepts.
  const gboolean on_row = gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), gint(event->x), gint(event->y),
                                                        &path, nullptr, nullptr, nullptr);
  gboolean handled = GTK_WIDGET_CLASS(folvan_shortcuts_view_parent_class)->button_press_event(widget, event);
  if (on_row && event->type == GDK_BUTTON_PRESS) {
    // The default mask leaves out the lock keys, so Caps Lock or Num Lock does not stop a click
    // from being plain, while Ctrl or Shift does.
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    if ((event->button == 1 || event->button == 2) && mods == 0)
      view->pressed_button = gint(event->button);
    if (event->button == 3) {
      // The cursor moves before the menu opens, because the menu's callbacks read the selection.
      gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
      GtkTreeIter iter;
      if (gtk_tree_model_get_iter(tree_model(view), &iter, path))
        popup_menu_for(view, &iter, event->button, event->time);
      handled = TRUE;
    }
  }
  gtk_tree_path_free(path);
  return handled;
}

static gboolean folvan_shortcuts_view_button_release_event(GtkWidget *widget, GdkEventButton *event)
{
  FolvanShortcutsView *view = FOLVAN_SHORTCUTS_VIEW(widget);
  // At -1 no button matches, so a release after a press off the rows or with a modifier opens
  // nothing. The row opened is the one under the pointer now; the middle button, 2, asks for a new
  // window.
  if (view->pressed_button == gint(event->button)) {
    GtkTreePath *path = nullptr;
    if (gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), gint(event->x), gint(event->y), &path, nullptr,
                                      nullptr, nullptr)) {
      GtkTreeIter iter;
      if (gtk_tree_model_get_iter(tree_model(view), &iter, path))
        open_iter(view, &iter, event->button == 2);
      gtk_tree_path_free(path);
    }
  }
  // Cleared whether or not a row was opened, so one press leads to at most one opening.
  view->pressed_button = -1;
  return GTK_WIDGET_CLASS(folvan_shortcuts_view_parent_class)->button_release_event(widget, event);
}

static gboolean folvan_shortcuts_view_popup_menu(GtkWidget *widget)
{
  FolvanShortcutsView *view = FOLVAN_SHORTCUTS_VIEW(widget);
  GtkTreeIter iter;
  // The keyboard menu needs a selected row; FALSE lets GTK treat the key as not handled.
  if (!selected_iter(view, &iter))
    return FALSE;
  // Button 0 tells GTK that no mouse button started the menu.
  popup_menu_for(view, &iter, 0, gtk_get_current_event_time());
  return TRUE;
}

// Reached from the keyboard, for instance by Enter on the cursor row, since double clicks are
// swallowed in button_press_event.
static void folvan_shortcuts_view_row_activated(GtkTreeView *tree_view, GtkTreePath *path, GtkTreeViewColumn *)
{
  FolvanShortcutsView *view = FOLVAN_SHORTCUTS_VIEW(tree_view);
  GtkTreeIter iter;
  if (gtk_tree_model_get_iter(tree_model(view), &iter, path))
    open_iter(view, &iter, FALSE);
}

/* ---- dragging and dropping ---- */

/* The row index a bookmark dropped at (x, y) goes to: before the row under the pointer, after
 * it in its lower half, never above the first bookmark; past the last row at the end. */
static gint drop_position(FolvanShortcutsView *view, gint x, gint y, GtkTreeViewDropPosition *where)
{
  // With 6 rows, the upper half of row 1 gives index 1 and its lower half 2. If the model refuses
  // 1 and 2 but takes 3, both end at 3. Below the last row the index starts at 6 and the loop does
  // not run.
  const gint n = gtk_tree_model_iter_n_children(tree_model(view), nullptr);
  GtkTreePath *path = nullptr;
  GtkTreeViewDropPosition position = GTK_TREE_VIEW_DROP_AFTER;
  gint index = n;
  if (gtk_tree_view_get_dest_row_at_pos(GTK_TREE_VIEW(view), x, y, &path, &position)) {
    index = gtk_tree_path_get_indices(path)[0];
    if (position == GTK_TREE_VIEW_DROP_AFTER || position == GTK_TREE_VIEW_DROP_INTO_OR_AFTER)
      ++index;
    gtk_tree_path_free(path);
  }
  if (where != nullptr)
    *where = position;
  /* past rows that are not bookmarks */
  while (index < n) {
    // If the model accepts no remaining index, the search ends at n, the place after the last row.
    GtkTreePath *p = gtk_tree_path_new_from_indices(index, -1);
    const gboolean ok = folvan_shortcuts_model_drop_possible(view->model, p);
    gtk_tree_path_free(p);
    if (ok)
      break;
    ++index;
  }
  return index;
}

static void show_drop_line(FolvanShortcutsView *view, gint index)
{
  const gint n = gtk_tree_model_iter_n_children(tree_model(view), nullptr);
  if (n == 0)
    return;
  // Index n has no row to draw before, so its line goes below row n - 1: with 6 rows, index 6 is
  // drawn after row 5 and index 2 before row 2.
  GtkTreePath *path = gtk_tree_path_new_from_indices(MIN(index, n - 1), -1);
  gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(view), path,
                                  index >= n ? GTK_TREE_VIEW_DROP_AFTER : GTK_TREE_VIEW_DROP_BEFORE);
  gtk_tree_path_free(path);
}

// Tells the icon renderer which file is the drop target, null for none. Setting a renderer
// property redraws nothing by itself, hence the queued draw.
static void set_drop_file(FolvanShortcutsView *view, FolvanFile *file)
{
  g_object_set(view->icon_renderer, "drop-file", file, nullptr);
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

/* For a uri drop at (x, y): the folder the files go into (new reference) or NULL to add them
 * as bookmarks; the action shown. */
static GdkDragAction uri_motion(FolvanShortcutsView *view, GdkDragContext *context, gint x, gint y,
                                FolvanFile **into, GdkDragAction *allowed)
{
  *into = nullptr;
  *allowed = GdkDragAction(0);
  // Used for hovering and for the drop itself. drop_paths has to be filled before, as
  // folvan_file_accepts_drop is given those paths.
  GtkTreePath *path = nullptr;
  GtkTreeViewDropPosition position;
  if (gtk_tree_view_get_dest_row_at_pos(GTK_TREE_VIEW(view), x, y, &path, &position)) {
    // GTK reports an INTO position for the middle of a row and BEFORE or AFTER near its edges, so
    // the middle aims at the row's folder and the edges at the gap between rows.
    if (position == GTK_TREE_VIEW_DROP_INTO_OR_BEFORE || position == GTK_TREE_VIEW_DROP_INTO_OR_AFTER) {
      GtkTreeIter iter;
      FolvanFile *file = nullptr;
      if (gtk_tree_model_get_iter(tree_model(view), &iter, path))
        gtk_tree_model_get(tree_model(view), &iter, FOLVAN_SHORTCUTS_MODEL_COLUMN_FILE, &file, -1);
      GdkDragAction suggested = GdkDragAction(0);
      // A row without a file leaves allowed at 0 and is treated like a folder that refuses the
      // drop: the paths are to become bookmarks.
      if (file != nullptr)
        *allowed = folvan_file_accepts_drop(file, view->drop_paths, context, &suggested);
      if (*allowed != 0) {
        gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(view), path, GTK_TREE_VIEW_DROP_INTO_OR_BEFORE);
        // The reference from gtk_tree_model_get passes to the caller through into; when the drop
        // is refused it is released here instead.
        set_drop_file(view, file);
        *into = file;
        gtk_tree_path_free(path);
        return suggested;
      }
      if (file != nullptr)
        g_object_unref(file);
    }
    gtk_tree_path_free(path);
  }
  // No folder takes the files, so a mark that an earlier motion left on an icon is removed and the
  // gap is shown.
  set_drop_file(view, nullptr);
  show_drop_line(view, drop_position(view, x, y, nullptr));
  // A bookmark leaves the files where they are, so link is preferred, then copy: a source that
  // offers copy and move gets copy.
  const GdkDragAction offered = context->actions;
  return (offered & GDK_ACTION_LINK) ? GDK_ACTION_LINK
         : (offered & GDK_ACTION_COPY) ? GDK_ACTION_COPY
                                       : GDK_ACTION_MOVE;
}

static gboolean folvan_shortcuts_view_drag_motion(GtkWidget *widget, GdkDragContext *context, gint x, gint y,
                                                  guint time)
{
  FolvanShortcutsView *view = FOLVAN_SHORTCUTS_VIEW(widget);
  const GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
  if (target == gdk_atom_intern_static_string("GTK_TREE_MODEL_ROW")) {
    show_drop_line(view, drop_position(view, x, y, nullptr));
    // This view starts its row drags with GDK_ACTION_MOVE alone, so for them the choice ends at
    // move.
    const GdkDragAction offered = context->actions;
    gdk_drag_status(context,
                    (offered & GDK_ACTION_LINK)   ? GDK_ACTION_LINK
                    : (offered & GDK_ACTION_COPY) ? GDK_ACTION_COPY
                                                  : GDK_ACTION_MOVE,
                    time);
    return TRUE;
  }
  if (target != gdk_atom_intern_static_string("text/uri-list"))
    return FALSE;
  // The first motion asks for the uri list and answers with action 0, as nothing can be judged
  // yet. The data arrives in drag_data_received, and later motions find it ready.
  if (!view->drop_data_ready) {
    gtk_drag_get_data(widget, context, target, time);
    gdk_drag_status(context, GdkDragAction(0), time);
    return TRUE;
  }
  // Hovering needs just the marker and the action, so the folder's reference is given back at
  // once.
  FolvanFile *into = nullptr;
  GdkDragAction allowed;
  gdk_drag_status(context, uri_motion(view, context, x, y, &into, &allowed), time);
  if (into != nullptr)
    g_object_unref(into);
  return TRUE;
}

static gboolean folvan_shortcuts_view_drag_drop(GtkWidget *widget, GdkDragContext *context, gint, gint,
                                                guint time)
{
  FolvanShortcutsView *view = FOLVAN_SHORTCUTS_VIEW(widget);
  const GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
  // FALSE tells GTK that this is no place to drop. TRUE commits the view to calling
  // gtk_drag_finish, which drag_data_received does.
  if (target == GDK_NONE)
    return FALSE;
  // Set before the data is requested, because drag_data_received carries out a drop only when it
  // finds this flag.
  view->drop_occurred = TRUE;
  gtk_drag_get_data(widget, context, target, time);
  return TRUE;
}

// Returns the drag state to where the next drag starts: no marked icon, no line, no paths, data to
// be fetched anew. drop_occurred is cleared by the caller beforehand.
static void forget_drop(FolvanShortcutsView *view)
{
  set_drop_file(view, nullptr);
  gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(view), nullptr, GTK_TREE_VIEW_DROP_BEFORE);
  folvan_vfs_path_list_free(view->drop_paths);
  view->drop_paths = nullptr;
  view->drop_data_ready = FALSE;
}

static void folvan_shortcuts_view_drag_data_received(GtkWidget *widget, GdkDragContext *context, gint x,
                                                     gint y, GtkSelectionData *data, guint info, guint time)
{
  FolvanShortcutsView *view = FOLVAN_SHORTCUTS_VIEW(widget);
  if (info == TARGET_ROW) {
    if (!view->drop_occurred)
      return;
    view->drop_occurred = FALSE;
    GtkTreeModel *src_model = nullptr;
    GtkTreePath *src = nullptr;
    gboolean done = FALSE;
    // A row of another model is not moved, and the drag is finished as failed.
    if (gtk_tree_get_row_drag_data(data, &src_model, &src) && src_model == tree_model(view)) {
      gint to = drop_position(view, x, y, nullptr);
      const gint from = gtk_tree_path_get_indices(src)[0];
      // Row 2 dropped in the gap before row 5 gives 5; once row 2 has been taken out, that gap is
      // index 4.
      if (to > from)
        --to; /* the row leaves its own place first */
      GtkTreePath *dst = gtk_tree_path_new_from_indices(to, -1);
      folvan_shortcuts_model_move(view->model, src, dst);
      gtk_tree_path_free(dst);
      done = TRUE;
    }
    if (src != nullptr)
      gtk_tree_path_free(src);
    // The delete argument is FALSE even after a successful move: the model has moved the row
    // already, and TRUE would ask the source to delete it.
    gtk_drag_finish(context, done, FALSE, time);
    forget_drop(view);
    return;
  }
  if (!view->drop_data_ready) {
    folvan_vfs_path_list_free(view->drop_paths);
    view->drop_paths = nullptr;
    // Copied by length because the parser takes a terminated string. Empty data or another format
    // leaves the list null, which still counts as ready.
    if (data->format == 8 && data->length > 0) {
      folvan::CharPtr text(g_strndup(reinterpret_cast<const gchar *>(data->data), data->length));
      view->drop_paths = folvan_vfs_path_list_from_string(text.get(), nullptr);
    }
    view->drop_data_ready = TRUE;
  }
  // Data requested by drag_motion stops here and waits for the next motion.
  if (!view->drop_occurred)
    return;
  view->drop_occurred = FALSE;
  FolvanFile *into = nullptr;
  GdkDragAction allowed;
  GdkDragAction action = uri_motion(view, context, x, y, &into, &allowed);
  gboolean done = FALSE;
  if (into != nullptr) {
    // The suggestion from uri_motion would otherwise replace the ask action that the drag context
    // carries.
    if (context->action == GDK_ACTION_ASK)
      action = GDK_ACTION_ASK;
    done = _folvan_pane_drop(widget, into, view->drop_paths, action, allowed);
    g_object_unref(into);
  } else {
    GError *error = nullptr;
    // An empty list adds nothing and counts as success.
    done = folvan_shortcuts_view_add_paths(view, view->drop_paths, drop_position(view, x, y, nullptr), &error);
    if (!done) {
      folvan_dialogs_show_error(view, error, _("Failed to add new shortcut"));
      g_clear_error(&error);
    }
  }
  gtk_drag_finish(context, done, FALSE, time);
  forget_drop(view);
}

static void folvan_shortcuts_view_drag_leave(GtkWidget *widget, GdkDragContext *, guint)
{
  FolvanShortcutsView *view = FOLVAN_SHORTCUTS_VIEW(widget);
  set_drop_file(view, nullptr);
  gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(view), nullptr, GTK_TREE_VIEW_DROP_BEFORE);
  // GTK sends drag-leave before drag-drop too. The paths fetched while hovering are then freed
  // here, and the request made by drag_drop brings them again.
  if (!view->drop_occurred) {
    folvan_vfs_path_list_free(view->drop_paths);
    view->drop_paths = nullptr;
    view->drop_data_ready = FALSE;
  }
}

/* ---- the object ---- */

static gboolean separator_func(GtkTreeModel *model, GtkTreeIter *iter, gpointer)
{
  gboolean separator = FALSE;
  gtk_tree_model_get(model, iter, FOLVAN_SHORTCUTS_MODEL_COLUMN_SEPARATOR, &separator, -1);
  return separator;
}

// The binding updates the renderer, but the rows on screen keep their old look until the view is
// drawn again.
static void emblems_changed(GObject *, GParamSpec *, FolvanShortcutsView *view)
{
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

static void folvan_shortcuts_view_init(FolvanShortcutsView *view)
{
  view->pressed_button = -1;
  view->preferences = folvan_preferences_get();
  view->model = folvan_shortcuts_model_get_default();
  gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(view->model));
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
  gtk_tree_view_set_row_separator_func(GTK_TREE_VIEW(view), separator_func, nullptr, nullptr);

  view->column = gtk_tree_view_column_new();
  gtk_tree_view_column_set_reorderable(view->column, FALSE);
  gtk_tree_view_column_set_resizable(view->column, FALSE);
  gtk_tree_view_column_set_sizing(view->column, GTK_TREE_VIEW_COLUMN_AUTOSIZE);
  gtk_tree_view_column_set_spacing(view->column, 2);
  view->icon_renderer = folvan_shortcuts_icon_renderer_new();
  gtk_tree_view_column_pack_start(view->column, view->icon_renderer, FALSE);
  gtk_tree_view_column_set_attributes(view->column, view->icon_renderer, "file",
                                      FOLVAN_SHORTCUTS_MODEL_COLUMN_FILE, "volume",
                                      FOLVAN_SHORTCUTS_MODEL_COLUMN_VOLUME, nullptr);
  qel_binding_new(G_OBJECT(view->preferences), "shortcuts-icon-size", G_OBJECT(view->icon_renderer), "size");
  qel_binding_new(G_OBJECT(view->preferences), "shortcuts-icon-emblems", G_OBJECT(view->icon_renderer),
                  "emblems");
  g_signal_connect(view->preferences, "notify::shortcuts-icon-emblems", G_CALLBACK(emblems_changed), view);

  view->text_renderer = gtk_cell_renderer_text_new();
  g_object_set(view->text_renderer, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  /* at least as wide as the widest place name */
  PangoLayout *layout = gtk_widget_create_pango_layout(GTK_WIDGET(view), _("File System"));
  // Measured in the view's own font and in the current language, so the width follows both.
  gint width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  g_object_unref(layout);
  g_object_set(view->text_renderer, "width-chars", -1, "width", width, nullptr);
  g_signal_connect(view->text_renderer, "edited", G_CALLBACK(text_edited), view);
  g_signal_connect(view->text_renderer, "editing-canceled", G_CALLBACK(editing_canceled), view);
  gtk_tree_view_column_pack_start(view->column, view->text_renderer, TRUE);
  gtk_tree_view_column_set_attributes(view->column, view->text_renderer, "text",
                                      FOLVAN_SHORTCUTS_MODEL_COLUMN_NAME, nullptr);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view), view->column);

  gtk_tree_view_enable_model_drag_source(GTK_TREE_VIEW(view), GDK_BUTTON1_MASK, kSourceTargets,
                                         G_N_ELEMENTS(kSourceTargets), GDK_ACTION_MOVE);
  // No default handling is requested, so the marker, the status and the finish are the work of
  // this class's drag handlers.
  gtk_drag_dest_set(GTK_WIDGET(view), GtkDestDefaults(0), kDropTargets, G_N_ELEMENTS(kDropTargets),
                    GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
}

static void folvan_shortcuts_view_finalize(GObject *object)
{
  FolvanShortcutsView *view = FOLVAN_SHORTCUTS_VIEW(object);
  folvan_vfs_path_list_free(view->drop_paths);
  // The preferences may live longer than the view, and a handler left connected would be called
  // with a freed view.
  g_signal_handlers_disconnect_by_data(view->preferences, view);
  g_object_unref(view->preferences);
  g_object_unref(view->model);
  G_OBJECT_CLASS(folvan_shortcuts_view_parent_class)->finalize(object);
}

// The button handlers chain up to GtkTreeView. The drop handlers replace its own and do not, so
// the whole reaction to a drop is in this class.
static void folvan_shortcuts_view_class_init(FolvanShortcutsViewClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_shortcuts_view_finalize;
  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->button_press_event = folvan_shortcuts_view_button_press_event;
  widget_class->button_release_event = folvan_shortcuts_view_button_release_event;
  widget_class->popup_menu = folvan_shortcuts_view_popup_menu;
  widget_class->drag_motion = folvan_shortcuts_view_drag_motion;
  widget_class->drag_drop = folvan_shortcuts_view_drag_drop;
  widget_class->drag_data_received = folvan_shortcuts_view_drag_data_received;
  widget_class->drag_leave = folvan_shortcuts_view_drag_leave;
  GTK_TREE_VIEW_CLASS(klass)->row_activated = folvan_shortcuts_view_row_activated;
  view_signals[SHORTCUT_ACTIVATED] = g_signal_new(
      "shortcut-activated", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET(FolvanShortcutsViewClass, shortcut_activated), nullptr, nullptr,
      g_cclosure_marshal_VOID__OBJECT, G_TYPE_NONE, 1, FOLVAN_TYPE_FILE);
}

GtkWidget *folvan_shortcuts_view_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_SHORTCUTS_VIEW, nullptr));
}

void folvan_shortcuts_view_select_by_file(FolvanShortcutsView *view, FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_SHORTCUTS_VIEW(view));
  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
  GtkTreeIter iter;
  // A null file is treated like one without a row: the selection is cleared.
  if (file != nullptr && folvan_shortcuts_model_iter_for_file(view->model, file, &iter))
    gtk_tree_selection_select_iter(selection, &iter);
  else
    gtk_tree_selection_unselect_all(selection);
}

gboolean folvan_shortcuts_view_add_paths(FolvanShortcutsView *view, GList *path_list, gint position,
                                         GError **error)
{
  g_return_val_if_fail(FOLVAN_IS_SHORTCUTS_VIEW(view), FALSE);
  // The list stays the caller's. position moves on only after a path has passed both checks, so
  // two folders added at 3 land at 3 and 4.
  for (GList *l = path_list; l != nullptr; l = l->next) {
    FolvanVfsPath *path = static_cast<FolvanVfsPath *>(l->data);
    folvan::FilePtr file(folvan_file_get_for_path(path, error));
    if (!file)
      return FALSE;
    if (!folvan_file_is_directory(file.get())) {
      folvan::CharPtr name(folvan_vfs_path_dup_display_name(path));
      g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_NOTDIR, _("The path \"%s\" does not refer to a directory"),
                  name.get());
      return FALSE;
    }
    GtkTreePath *at = gtk_tree_path_new_from_indices(position++, -1);
    folvan_shortcuts_model_add(view->model, at, file.get());
    gtk_tree_path_free(at);
  }
  return TRUE;
}
