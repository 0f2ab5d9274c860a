// The tree widget. Its cursor follows the current folder through a low-priority idle that walks
// down from the top-level row holding it, expanding (and so reading) one level per run until
// the folder's own row is there. Delete and Shift+Delete act on the selected folder as the
// menu's Delete does, and like the menu never on a top-level row: Home or a medium would go
// as a whole.

#include "gui/navigation/folvan-tree-view.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>

#include "gui/dialogs/folvan-dialogs.h"
#include "gui/dialogs/folvan-properties-dialog.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/model/folvan-preferences.h"
#include "gui/navigation/folvan-pane-util.h"
#include "gui/navigation/folvan-shortcuts-icon-renderer.h"
#include "gui/navigation/folvan-tree-model.h"
#include "gui/views/folvan-application.h"
#include "gui/views/folvan-clipboard-manager.h"
#include "vfs/io/folvan-vfs-volume.h"
#include "widgets/qel-binding.h"

namespace {

enum { PROP_0, PROP_CURRENT_DIRECTORY, PROP_SHOW_HIDDEN, N_PROPS };
enum { DELETE_SELECTED_FILES, LAST_SIGNAL };
guint view_signals[LAST_SIGNAL];

// Milliseconds. drop_motion restarts this timer at each motion over a row, so a folder opens only
// under a resting pointer: with motions at 0 and 400 ms it expands at 1150 ms, not at 750.
constexpr guint kExpandDelay = 750;
constexpr guint kScrollInterval = 50;

} // namespace

struct _FolvanTreeView {
  GtkTreeView parent;
  FolvanFile *current_directory; /* owned */
  gboolean show_hidden;
  FolvanTreeModel *model;        /* owned */
  FolvanPreferences *preferences; /* owned */
  // Borrowed: the column it is packed into owns it. It is kept so that set_drop_highlight can tell
  // it which folder to draw as the drop target.
  GtkCellRenderer *icon_renderer;
  FolvanClipboardManager *clipboard; /* owned while realized */
  GList *drop_paths;             /* owned path list */
  // TRUE once the URI list of the present drag has arrived. drop_paths can still be NULL then,
  // when the data was empty or gave no paths.
  gboolean drop_data_ready;
  // TRUE from the drop until its data arrives; it tells drag_data_received to carry out the drop
  // and not just store the paths.
  gboolean drop_occurred;
  // The button of a plain left or middle press on a row that waits for its release; -1 when there
  // is none.
  gint pressed_button;
  // Source ids, here and in the two timers below; 0 means that no such source exists.
  guint cursor_idle_id;
  guint scroll_timer_id;
  guint expand_timer_id;
  GtkTreePath *drop_path;        /* owned: the row the drag is over */
  // Set by the latest Create Folder request. Invalidating it keeps that request from moving the
  // view to its new folder.
  GClosure *new_files_closure;   /* owned */
};

struct _FolvanTreeViewClass {
  GtkTreeViewClass parent_class;
  // Default handler of the delete-selected-files signal; TRUE means the key was dealt with.
  gboolean (*delete_selected_files)(FolvanTreeView *view);
};

static void navigator_init(FolvanNavigatorIface *iface);

G_DEFINE_TYPE_WITH_CODE(FolvanTreeView, folvan_tree_view, GTK_TYPE_TREE_VIEW,
                        G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_NAVIGATOR, navigator_init))

/* ---- helpers ---- */

static FolvanFile *file_at(FolvanTreeView *view, GtkTreeIter *iter)
{
  FolvanFile *file = nullptr;
  gtk_tree_model_get(GTK_TREE_MODEL(view->model), iter, FOLVAN_TREE_MODEL_COLUMN_FILE, &file, -1);
  return file; /* new reference or NULL */
}

static FolvanVfsVolume *volume_at(FolvanTreeView *view, GtkTreeIter *iter)
{
  FolvanVfsVolume *volume = nullptr;
  // As in file_at, reading an object column yields a new reference, which the caller has to
  // release.
  gtk_tree_model_get(GTK_TREE_MODEL(view->model), iter, FOLVAN_TREE_MODEL_COLUMN_VOLUME, &volume, -1);
  return volume;
}

static gboolean selected_iter(FolvanTreeView *view, GtkTreeIter *iter)
{
  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
  // Works because init puts the selection in single mode; GTK does not allow this call with
  // multiple selection. On FALSE iter must not be used.
  return gtk_tree_selection_get_selected(selection, nullptr, iter);
}

static gboolean is_ancestor_or_self(FolvanFile *ancestor, FolvanFile *file)
{
  FolvanVfsPath *a = folvan_file_get_path(ancestor), *f = folvan_file_get_path(file);
  // folvan_vfs_path_is_ancestor takes the path first and the ancestor second, the reverse of this
  // function's own order.
  return folvan_vfs_path_equal(a, f) || folvan_vfs_path_is_ancestor(f, a);
}

/* ---- following the current folder ---- */

static gboolean cursor_idle(gpointer data)
{
  // GLib calls this without the GDK lock, and folvan_tree_model_load_row below needs it held. The
  // walk reaches the folder in a single run as long as each level can be read at once. Otherwise
  // the function returns TRUE, and the next run starts again at the top-level rows and gets
  // further down as more rows have arrived.
  gdk_threads_enter();
  FolvanTreeView *view = FOLVAN_TREE_VIEW(data);
  GtkTreeModel *model = GTK_TREE_MODEL(view->model);
  FolvanFile *dir = view->current_directory;
  gboolean again = FALSE;
  GtkTreeIter iter, best;
  gboolean have_best = FALSE;
  /* the deepest top-level row holding the folder: Home before the file system */
  FolvanVfsPath *best_path = nullptr;
  // Say the current folder is /home/u/docs and the top level has /home/u and then /. Both hold the
  // folder; /home/u is taken first, and / does not replace it because /home/u is no ancestor of /.
  // In the opposite order / is taken first and gives way to /home/u. Without a match, or without a
  // current folder, have_best stays FALSE and the idle ends.
  for (gboolean ok = dir != nullptr && gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    folvan::FilePtr file(file_at(view, &iter));
    if (!file || !is_ancestor_or_self(file.get(), dir))
      continue;
    if (!have_best || folvan_vfs_path_is_ancestor(folvan_file_get_path(file.get()), best_path)) {
      best = iter;
      best_path = folvan_file_get_path(file.get());
      have_best = TRUE;
    }
  }
  while (have_best) {
    folvan::FilePtr file(file_at(view, &best));
    GtkTreePath *path = gtk_tree_model_get_path(model, &best);
    // The way ends at the folder's own row. Just its parent is expanded, which makes the row
    // visible, while the folder itself stays expanded or collapsed as it was. A top-level row has
    // depth 1 and no parent to expand.
    if (file.get() == dir) {
      if (gtk_tree_path_get_depth(path) > 1) {
        GtkTreePath *parent = gtk_tree_path_copy(path);
        gtk_tree_path_up(parent);
        gtk_tree_view_expand_to_path(GTK_TREE_VIEW(view), parent);
        gtk_tree_path_free(parent);
      }
      // This selects the row but does not open it: open_iter runs from clicks, activation and the
      // menu, so following a folder does not ask for another change of folder.
      gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
      gtk_tree_path_free(path);
      break;
    }
    // Expanding also runs test_expand_row. For a volume that cannot be mounted it refuses, removes
    // this very source and sets cursor_idle_id to 0.
    gtk_tree_view_expand_to_path(GTK_TREE_VIEW(view), path);
    /* read this level now rather than in another turn of the main loop: a deep folder is
     * reached in one run instead of one per level */
    folvan_tree_model_load_row(view->model, &best);
    GtkTreeIter child;
    gboolean found = FALSE;
    // Siblings cannot both hold the folder, so the first match ends the search. A placeholder row
    // has no file and is passed over.
    for (gboolean ok = gtk_tree_model_iter_children(model, &child, &best); ok;
         ok = gtk_tree_model_iter_next(model, &child)) {
      folvan::FilePtr f(file_at(view, &child));
      if (f && is_ancestor_or_self(f.get(), dir)) {
        found = TRUE;
        break;
      }
    }
    if (found) {
      gtk_tree_path_free(path);
      best = child;
      continue;
    }
    // No child leads further for now, so the cursor rests on the deepest row reached. If the
    // folder is still being read, a later run moves it on.
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
    gtk_tree_path_free(path);
    /* wait for the folder to be read; a folder that is read and lacks the way ends it */
    again = !folvan_tree_model_iter_is_loaded(view->model, &best);
    break;
  }
  // While the source lives its id stays set, which keeps set_current_directory from adding a
  // second one; each run reads current_directory afresh and so picks up a folder set in between.
  // When the source ends the id must become 0, or no later change of folder would start a walk and
  // finalize would try to remove a source that is gone.
  if (!again)
    view->cursor_idle_id = 0;
  gdk_threads_leave();
  return again;
}

static gboolean visible_func(FolvanTreeModel *, FolvanFile *file, gpointer data)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(data);
  // Even with hidden folders off, those on the way to the current folder get rows, or cursor_idle
  // could not reach it. For /home/u/.config/app the folder .config is accepted, while a hidden
  // sibling such as .cache is refused.
  if (view->show_hidden || !folvan_file_is_hidden(file))
    return TRUE;
  return view->current_directory != nullptr && is_ancestor_or_self(file, view->current_directory);
}

static gboolean hidden_on_the_way(FolvanFile *dir)
{
  // Looks at the folder's own name and at those of its ancestors, since one dot name on the way is
  // enough: /home/u/.config/app gives TRUE because of .config, although app itself is not hidden.
  // A path without a name is passed over.
  for (FolvanVfsPath *p = folvan_file_get_path(dir); p != nullptr; p = folvan_vfs_path_get_parent(p)) {
    const gchar *name = folvan_vfs_path_get_name(p);
    if (name != nullptr && name[0] == '.')
      return TRUE;
  }
  return FALSE;
}

static void set_current_directory(FolvanNavigator *navigator, FolvanFile *dir)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(navigator);
  if (view->current_directory == dir)
    return;
  if (view->current_directory != nullptr)
    g_object_unref(view->current_directory);
  view->current_directory = dir != nullptr ? FOLVAN_FILE(g_object_ref(dir)) : nullptr;
  // visible_func reads current_directory, so the new folder has to be stored before the rows are
  // tested again. A refilter goes over every row, so it is done only when a hidden folder lies on
  // the way and hidden folders are not shown anyway.
  if (dir != nullptr && !view->show_hidden && hidden_on_the_way(dir))
    folvan_tree_model_refilter(view->model);
  // A Create Folder request may still be running and would take the view to its new folder when
  // done. As the view has moved elsewhere by now, its closure is invalidated and
  // new_folder_created is not called.
  if (view->new_files_closure != nullptr) {
    g_closure_invalidate(view->new_files_closure);
    g_closure_unref(view->new_files_closure);
    view->new_files_closure = nullptr;
  }
  g_object_notify(G_OBJECT(view), "current-directory");
  // An idle that is already waiting serves the new folder as well. The low priority lets pending
  // events and redraws go first; a NULL folder starts no walk and leaves the cursor where it is.
  if (view->cursor_idle_id == 0 && dir != nullptr)
    view->cursor_idle_id = g_idle_add_full(G_PRIORITY_LOW, cursor_idle, view, nullptr);
}

static FolvanFile *get_current_directory(FolvanNavigator *navigator)
{
  return FOLVAN_TREE_VIEW(navigator)->current_directory;
}

static void navigator_init(FolvanNavigatorIface *iface)
{
  iface->get_current_directory = get_current_directory;
  iface->set_current_directory = set_current_directory;
}

/* ---- opening ---- */

static void open_iter(FolvanTreeView *view, GtkTreeIter *iter, gboolean new_window)
{
  // Mounting comes first, because an unmounted volume has no folder to open. If it fails, neither
  // the folder nor a new window is opened.
  folvan::ObjectPtr<FolvanVfsVolume> volume(volume_at(view, iter));
  if (volume && !_folvan_pane_mount(GTK_WIDGET(view), volume.get()))
    return;
  folvan::FilePtr file(file_at(view, iter));
  // The row may not carry a file although the volume is mounted now, so the folder is taken from
  // the mount point instead. With no mount point either, nothing is opened.
  if (!file && volume) {
    if (FolvanVfsPath *point = folvan_vfs_volume_get_mount_point(volume.get()))
      file.reset(folvan_file_get_for_path(point, nullptr));
  }
  if (!file)
    return;
  // In the same window the view only asks for the change; its own current_directory follows when
  // the property is set.
  if (!new_window) {
    folvan_navigator_change_directory(FOLVAN_NAVIGATOR(view), file.get());
    return;
  }
  FolvanApplication *app = folvan_application_get();
  GError *error = nullptr;
  folvan_application_open_window_or_new_process(app, file.get(), gtk_widget_get_screen(GTK_WIDGET(view)), &error);
  if (error != nullptr) {
    folvan_dialogs_show_error(view, error, _("Failed to open new window"));
    g_error_free(error);
  }
  g_object_unref(app);
}

static void open_selected(FolvanTreeView *view)
{
  GtkTreeIter iter;
  if (selected_iter(view, &iter))
    open_iter(view, &iter, FALSE);
}

static void open_selected_in_new_window(FolvanTreeView *view)
{
  GtkTreeIter iter;
  if (selected_iter(view, &iter))
    open_iter(view, &iter, TRUE);
}

/* ---- deleting ---- */

/* The rule of the menu's Delete: a folder that is not a top-level row, whose parent can be
 * written. */
static gboolean may_delete(FolvanTreeView *view, GtkTreeIter *iter, FolvanFile *file)
{
  // Tests for a file first, so rows without one, such as the placeholder, are refused before
  // folvan_file_is_parent_writable is asked. The Delete key, the menu item and its callback share
  // this test.
  return file != nullptr && !folvan_tree_model_iter_is_toplevel(view->model, iter)
         && folvan_file_is_parent_writable(file);
}

static gboolean delete_selected_files(FolvanTreeView *view)
{
  GtkAccelKey key;
  GdkModifierType state;
  const gboolean shift = gtk_get_current_event_state(&state) && (state & GDK_SHIFT_MASK);
  // The keys of this handler are fixed in class_init. If the menu's Delete has an accelerator with
  // a modifier, say Ctrl+D, the fixed key is declined with FALSE and may be handled elsewhere. An
  // accelerator without a modifier changes nothing here, and with Shift held the check is skipped.
  if (!shift && gtk_accel_map_lookup_entry("<Actions>/FolvanStandardView/delete", &key)
      && key.accel_key != 0 && key.accel_mods != 0)
    return FALSE;
  GtkTreeIter iter;
  if (!selected_iter(view, &iter))
    return TRUE;
  folvan::FilePtr file(file_at(view, &iter));
  /* handled either way: the key must not reach the view's files instead */
  if (!may_delete(view, &iter, file.get()))
    return TRUE;
  FolvanApplication *app = folvan_application_get();
  // A list of one element on the stack, which lasts for the call and needs no freeing. The menu
  // callbacks below do the same.
  GList one = {file.get(), nullptr, nullptr};
  folvan_application_unlink_files(app, view, &one);
  g_object_unref(app);
  return TRUE;
}

/* ---- the context menu ---- */

static FolvanFile *selected_file(FolvanTreeView *view)
{
  // The menu callbacks read the selection when an item is chosen and keep no iter of their own.
  // The row must therefore be selected before popup_menu_for runs: the right button sets the
  // cursor first, and the menu key starts from the selection. The result is a new reference, or
  // NULL without a selection or a file.
  GtkTreeIter iter;
  return selected_iter(view, &iter) ? file_at(view, &iter) : nullptr;
}

static void on_empty_trash(FolvanTreeView *view)
{
  FolvanApplication *app = folvan_application_get();
  folvan_application_empty_trash(app, view);
  g_object_unref(app);
}

static void on_cut(FolvanTreeView *view)
{
  folvan::FilePtr file(selected_file(view));
  GList one = {file.get(), nullptr, nullptr};
  // The clipboard is NULL while the view is not realized. The list above may hold a NULL file, but
  // it is not used in that case.
  if (file && view->clipboard != nullptr)
    folvan_clipboard_manager_cut_files(view->clipboard, &one);
}

static void on_copy(FolvanTreeView *view)
{
  folvan::FilePtr file(selected_file(view));
  GList one = {file.get(), nullptr, nullptr};
  if (file && view->clipboard != nullptr)
    folvan_clipboard_manager_copy_files(view->clipboard, &one);
}

static void on_paste(FolvanTreeView *view)
{
  folvan::FilePtr file(selected_file(view));
  if (file && view->clipboard != nullptr)
    folvan_clipboard_manager_paste_files(view->clipboard, folvan_file_get_path(file.get()),
                                         GTK_WIDGET(view), nullptr, FALSE);
}

static void on_delete(FolvanTreeView *view)
{
  GtkTreeIter iter;
  if (!selected_iter(view, &iter))
    return;
  folvan::FilePtr file(file_at(view, &iter));
  // Asked again although the item was greyed when this failed: the selection or the parent's
  // permissions can have changed while the menu was open.
  if (!may_delete(view, &iter, file.get()))
    return;
  FolvanApplication *app = folvan_application_get();
  GList one = {file.get(), nullptr, nullptr};
  folvan_application_unlink_files(app, view, &one);
  g_object_unref(app);
}

static void on_rename(FolvanTreeView *view)
{
  folvan::FilePtr file(selected_file(view));
  if (file)
    folvan_dialogs_show_rename_file(gtk_widget_get_toplevel(GTK_WIDGET(view)), file.get());
}

static void on_properties(FolvanTreeView *view)
{
  folvan::FilePtr file(selected_file(view));
  if (file)
    folvan_show_properties_dialog(GTK_WIDGET(view), file.get());
}

static void new_folder_created(FolvanTreeView *view, FolvanVfsPathList *paths, gpointer)
{
  // No paths means that there is no new folder to go to. Otherwise the first one is enough, as
  // on_create_folder asks for a single folder. The path is looked up and tested again, so that the
  // view moves only to something that is a folder.
  if (paths == nullptr)
    return;
  folvan::FilePtr file(folvan_file_get_for_path(static_cast<FolvanVfsPath *>(paths->data), nullptr));
  if (file && folvan_file_is_directory(file.get()))
    folvan_navigator_change_directory(FOLVAN_NAVIGATOR(view), file.get());
}

static void on_create_folder(FolvanTreeView *view)
{
  folvan::FilePtr folder(selected_file(view));
  if (!folder)
    return;
  folvan::CharPtr name(folvan_dialogs_show_create(view, _("Create New Folder"), _("New Folder")));
  // No name, no folder: this is how a cancelled dialog ends.
  if (!name)
    return;
  FolvanVfsPath *path = folvan_vfs_path_relative(folvan_file_get_path(folder.get()), name.get());
  GList one = {path, nullptr, nullptr};
  // A second request replaces the first one. The first folder is still created, but its closure is
  // invalidated, so the view goes only to the one asked for last.
  if (view->new_files_closure != nullptr) {
    g_closure_invalidate(view->new_files_closure);
    g_closure_unref(view->new_files_closure);
  }
  // The swap variant passes view as the first argument. A new closure has a floating reference,
  // and ref followed by sink turns it into one the view owns. Without that the closure could be
  // gone when set_current_directory or finalize wants to invalidate it.
  view->new_files_closure = g_cclosure_new_swap(G_CALLBACK(new_folder_created), view, nullptr);
  g_closure_ref(view->new_files_closure);
  g_closure_sink(view->new_files_closure);
  FolvanApplication *app = folvan_application_get();
  folvan_application_mkdir(app, view, &one, view->new_files_closure);
  g_object_unref(app);
  folvan_vfs_path_unref(path);
}

static void popup_menu_for(FolvanTreeView *view, GtkTreeIter *iter, guint button, guint32 time)
{
  folvan::FilePtr file(file_at(view, iter));
  folvan::ObjectPtr<FolvanVfsVolume> volume(volume_at(view, iter));
  GtkWidget *menu = gtk_menu_new();
  // Either one is enough, since Open mounts a volume that has no folder yet. A placeholder row has
  // neither, so both items are greyed.
  const gboolean openable = file || volume;
  _folvan_pane_append_item(menu, _("_Open"), GTK_STOCK_OPEN, openable, G_CALLBACK(open_selected), view);
  _folvan_pane_append_item(menu, _("Open in New Window"), nullptr, openable,
                           G_CALLBACK(open_selected_in_new_window), view);
  _folvan_pane_append_separator(menu);
  // Greys Cut and Rename on a top-level row; Delete gets the same rule from may_delete.
  const gboolean toplevel = folvan_tree_model_iter_is_toplevel(view->model, iter);
  gboolean trash_root = FALSE;
  if (file) {
    // No column of the model marks the trash row, so it is recognized by its path.
    folvan::PathPtr trash(folvan_vfs_path_get_for_trash());
    trash_root = folvan_vfs_path_equal(folvan_file_get_path(file.get()), trash.get());
  }
  // A volume row gets the volume's own items. Cut, Copy, Delete and Rename are left out further
  // down, as they would act on the medium as a whole.
  if (volume) {
    _folvan_pane_append_volume_items(menu, GTK_WIDGET(view), volume.get());
    _folvan_pane_append_separator(menu);
  } else if (trash_root) {
    _folvan_pane_append_item(menu, _("_Empty Trash"), nullptr, folvan_file_get_size(file.get()) > 0,
                             G_CALLBACK(on_empty_trash), view);
    _folvan_pane_append_separator(menu);
  }
  if (file) {
    const gboolean trashed = folvan_file_is_trashed(file.get());
    const gboolean writable = folvan_file_is_writable(file.get());
    if (!trashed) {
      _folvan_pane_append_item(menu, _("Create _Folder..."), nullptr, writable,
                               G_CALLBACK(on_create_folder), view);
      _folvan_pane_append_separator(menu);
    }
    const gboolean parent_writable = folvan_file_is_parent_writable(file.get());
    if (!volume) {
      _folvan_pane_append_item(menu, _("Cu_t"), GTK_STOCK_CUT, parent_writable && !toplevel,
                               G_CALLBACK(on_cut), view);
      // Copy is greyed only where the path has no parent, as at the file-system root. Unlike Cut
      // it stays available on other top-level rows such as Home.
      _folvan_pane_append_item(menu, _("_Copy"), GTK_STOCK_COPY,
                               folvan_vfs_path_get_parent(folvan_file_get_path(file.get())) != nullptr,
                               G_CALLBACK(on_copy), view);
    }
    const gboolean can_paste = view->clipboard != nullptr && folvan_clipboard_manager_get_can_paste(view->clipboard);
    _folvan_pane_append_item(menu, _("_Paste Into Folder"), GTK_STOCK_PASTE, writable && can_paste,
                             G_CALLBACK(on_paste), view);
    if (!volume)
      _folvan_pane_append_item(menu, _("_Delete"), GTK_STOCK_DELETE, may_delete(view, iter, file.get()),
                               G_CALLBACK(on_delete), view);
    if (!trashed && !volume) {
      _folvan_pane_append_separator(menu);
      _folvan_pane_append_item(menu, _("_Rename..."), nullptr, writable && !toplevel,
                               G_CALLBACK(on_rename), view);
    }
    _folvan_pane_append_separator(menu);
    // The separator follows only if the extensions added items, so that two separators do not end
    // up next to each other.
    if (!trashed && _folvan_pane_append_extension_items(menu, GTK_WIDGET(view), file.get(), FALSE))
      _folvan_pane_append_separator(menu);
  }
  /* the dialog goes with a window; a tree packed elsewhere has none to stand over */
  if (GTK_WIDGET_TOPLEVEL(gtk_widget_get_toplevel(GTK_WIDGET(view))))
    _folvan_pane_append_item(menu, _("P_roperties..."), GTK_STOCK_PROPERTIES, file ? TRUE : FALSE,
                             G_CALLBACK(on_properties), view);
  // A new menu has only a floating reference and no parent to own it. Taking a real one keeps it
  // valid through the run call, after which it is destroyed and released here.
  g_object_ref_sink(menu);
  folvan_gtk_menu_run(GTK_MENU(menu), view, nullptr, nullptr, button, time);
  gtk_widget_destroy(menu);
  g_object_unref(menu);
}

/* ---- mouse and keys ---- */

static gboolean folvan_tree_view_button_press_event(GtkWidget *widget, GdkEventButton *event)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(widget);
  GtkTreePath *path = nullptr;
  const gboolean on_row = gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), gint(event->x),
                                                        gint(event->y), &path, nullptr, nullptr, nullptr);
  // Each press starts afresh. GTK reports a double click as press, release, press, double press,
  // release; the double press resets the field, so the last release opens nothing. A middle double
  // click thus opens one new window, not two.
  view->pressed_button = -1;
  if (event->type == GDK_2BUTTON_PRESS && event->button == 2) {
    gtk_tree_path_free(path);
    return TRUE;
  }
  // GTK's handler goes first, as it moves the selection and works the expanders. The path was
  // taken before it and is still that of the pressed row.
  gboolean handled = GTK_WIDGET_CLASS(folvan_tree_view_parent_class)->button_press_event(widget, event);
  if (on_row && event->type == GDK_BUTTON_PRESS) {
    // The default mask leaves out Caps Lock and Num Lock, so they do not stop a click from opening
    // a row, while Ctrl or Shift does.
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    if ((event->button == 1 || event->button == 2) && mods == 0)
      view->pressed_button = gint(event->button);
    if (event->button == 3) {
      // Selects the row before the menu opens, because the menu items act on the selection and not
      // on iter.
      gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
      GtkTreeIter iter;
      if (gtk_tree_model_get_iter(GTK_TREE_MODEL(view->model), &iter, path))
        popup_menu_for(view, &iter, event->button, event->time);
      handled = TRUE;
    }
  }
  gtk_tree_path_free(path);
  return handled;
}

static gboolean folvan_tree_view_button_release_event(GtkWidget *widget, GdkEventButton *event)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(widget);
  // Opening waits for the release of the button that was pressed on a row. The row is looked up
  // again under the pointer, so it is the one at the release point that opens.
  if (view->pressed_button == gint(event->button)) {
    GtkTreePath *path = nullptr;
    GtkTreeViewColumn *column = nullptr;
    if (gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), gint(event->x), gint(event->y), &path,
                                      &column, nullptr, nullptr)) {
      /* a click on the expander only expands */
      GdkRectangle cell;
      gtk_tree_view_get_cell_area(GTK_TREE_VIEW(view), path, column, &cell);
      GtkTreeIter iter;
      // In the column with the expanders the cell area begins after the indentation and the arrow.
      // If it starts at x = 40, a release at 25 hits the arrow and opens nothing, while one at 60
      // opens the row.
      if (gint(event->x) >= cell.x && gtk_tree_model_get_iter(GTK_TREE_MODEL(view->model), &iter, path)) {
        // The middle button does not select by itself, so the cursor is moved here before the new
        // window opens.
        if (event->button == 2)
          gtk_tree_view_set_cursor(GTK_TREE_VIEW(view), path, nullptr, FALSE);
        open_iter(view, &iter, event->button == 2);
      }
      gtk_tree_path_free(path);
    }
  }
  view->pressed_button = -1;
  return GTK_WIDGET_CLASS(folvan_tree_view_parent_class)->button_release_event(widget, event);
}

static gboolean folvan_tree_view_popup_menu(GtkWidget *widget)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(widget);
  GtkTreeIter iter;
  if (!selected_iter(view, &iter))
    return FALSE;
  // Button 0 tells GTK that no mouse button opened the menu.
  popup_menu_for(view, &iter, 0, gtk_get_current_event_time());
  return TRUE;
}

static void folvan_tree_view_row_activated(GtkTreeView *tree_view, GtkTreePath *path, GtkTreeViewColumn *column)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(tree_view);
  if (GTK_TREE_VIEW_CLASS(folvan_tree_view_parent_class)->row_activated != nullptr)
    GTK_TREE_VIEW_CLASS(folvan_tree_view_parent_class)->row_activated(tree_view, path, column);
  // Activation toggles the row and also opens its folder, so a double click or Enter on a
  // collapsed folder shows its sub-folders and goes there.
  if (gtk_tree_view_row_expanded(tree_view, path))
    gtk_tree_view_collapse_row(tree_view, path);
  else
    gtk_tree_view_expand_row(tree_view, path, FALSE);
  GtkTreeIter iter;
  if (gtk_tree_model_get_iter(GTK_TREE_MODEL(view->model), &iter, path))
    open_iter(view, &iter, FALSE);
}

static gboolean folvan_tree_view_test_expand_row(GtkTreeView *tree_view, GtkTreeIter *iter, GtkTreePath *)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(tree_view);
  folvan::ObjectPtr<FolvanVfsVolume> volume(volume_at(view, iter));
  // TRUE forbids the expansion. The waiting cursor walk is dropped as well, or its next run would
  // expand the same row and ask for the mount again.
  if (volume && !_folvan_pane_mount(GTK_WIDGET(view), volume.get())) {
    if (view->cursor_idle_id != 0) {
      g_source_remove(view->cursor_idle_id);
      view->cursor_idle_id = 0;
    }
    return TRUE;
  }
  return FALSE;
}

static void folvan_tree_view_row_collapsed(GtkTreeView *tree_view, GtkTreeIter *, GtkTreePath *)
{
  // The view no longer references the rows below, so the model can give their folders back.
  folvan_tree_model_cleanup(FOLVAN_TREE_VIEW(tree_view)->model);
}

/* ---- dropping ---- */

static void set_drop_highlight(FolvanTreeView *view, FolvanFile *file)
{
  // The renderer draws the highlight, but changing its property does not repaint the tree, so a
  // redraw is queued. NULL takes the highlight away.
  g_object_set(view->icon_renderer, "drop-file", file, nullptr);
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

static void stop_timer(guint *id)
{
  // Serves the cursor idle as well, since g_source_remove takes the id of any source. Because of
  // the 0 a second call does nothing.
  if (*id != 0) {
    g_source_remove(*id);
    *id = 0;
  }
}

static gboolean expand_timer(gpointer data)
{
  gdk_threads_enter();
  FolvanTreeView *view = FOLVAN_TREE_VIEW(data);
  // The source ends with this run. Its id is cleared first so that stop_timer does not later try
  // to remove a source that is gone.
  view->expand_timer_id = 0;
  GtkTreePath *path = nullptr;
  gtk_tree_view_get_drag_dest_row(GTK_TREE_VIEW(view), &path, nullptr);
  if (path != nullptr) {
    gtk_tree_view_expand_row(GTK_TREE_VIEW(view), path, FALSE);
    gtk_tree_path_free(path);
  }
  // Stops scrolling so that the newly opened rows do not slide away from under the pointer. The
  // next motion starts the timer again, as drag_motion finds its id at 0.
  stop_timer(&view->scroll_timer_id);
  gdk_threads_leave();
  return G_SOURCE_REMOVE;
}

static gboolean scroll_timer(gpointer data)
{
  gdk_threads_enter();
  FolvanTreeView *view = FOLVAN_TREE_VIEW(data);
  GdkWindow *bin = gtk_tree_view_get_bin_window(GTK_TREE_VIEW(view));
  if (gtk_widget_get_realized(GTK_WIDGET(view)) && bin != nullptr) {
    gint y = 0, h = 0;
    gdk_window_get_pointer(bin, nullptr, &y, nullptr);
    gdk_drawable_get_size(GDK_DRAWABLE(bin), nullptr, &h);
    const gint d = y <= 40 ? y - 40 : MAX(0, y + 40 - h);
    GtkAdjustment *adj = gtk_tree_view_get_vadjustment(GTK_TREE_VIEW(view));
    if (d != 0 && adj != nullptr) {
      const gdouble v = CLAMP(adj->value + 2 * d, adj->lower, adj->upper - adj->page_size);
      gtk_adjustment_set_value(adj, v);
    }
  }
  gdk_threads_leave();
  return G_SOURCE_CONTINUE;
}

static GdkAtom uri_list_atom(void) { return gdk_atom_intern_static_string("text/uri-list"); }

/* The drop target and its action at (x, y), and the row highlighted. */
static GdkDragAction drop_motion(FolvanTreeView *view, GdkDragContext *context, gint x, gint y,
                                 FolvanFile **target, GdkDragAction *allowed)
{
  // Starts the resting time again; it is set anew below if the pointer is over a row and stays off
  // over empty space.
  stop_timer(&view->expand_timer_id);
  GtkTreePath *path = nullptr;
  GtkTreeViewDropPosition position;
  GdkDragAction suggested = GdkDragAction(0);
  GdkDragAction actions = GdkDragAction(0);
  folvan::FilePtr file;
  if (gtk_tree_view_get_dest_row_at_pos(GTK_TREE_VIEW(view), x, y, &path, &position)) {
    GtkTreeIter iter;
    if (gtk_tree_model_get_iter(GTK_TREE_MODEL(view->model), &iter, path))
      file.reset(file_at(view, &iter));
    // The row's folder decides, by the dragged paths and the drag context, which actions it
    // accepts and which one it suggests. A row without a file leaves actions at 0 and takes no
    // drop.
    if (file)
      actions = folvan_file_accepts_drop(file.get(), view->drop_paths, context, &suggested);
    // Before or after a row would mean a place between two rows. Drops go into a folder here, so
    // the row itself is marked instead.
    gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(view), path,
                                    position == GTK_TREE_VIEW_DROP_BEFORE || position == GTK_TREE_VIEW_DROP_AFTER
                                        ? GTK_TREE_VIEW_DROP_INTO_OR_BEFORE : position);
    view->expand_timer_id = g_timeout_add_full(G_PRIORITY_LOW, kExpandDelay, expand_timer, view, nullptr);
    gtk_tree_path_free(path);
  } else {
    gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(view), nullptr, GTK_TREE_VIEW_DROP_BEFORE);
  }
  set_drop_highlight(view, actions != 0 ? file.get() : nullptr);
  // file is released on return, so the caller gets a reference of its own and has to release it.
  // It is NULL when the drop is refused.
  if (target != nullptr)
    *target = actions != 0 ? FOLVAN_FILE(g_object_ref(file.get())) : nullptr;
  if (allowed != nullptr)
    *allowed = actions;
  return actions != 0 ? suggested : GdkDragAction(0);
}

static gboolean folvan_tree_view_drag_motion(GtkWidget *widget, GdkDragContext *context, gint x, gint y, guint time)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(widget);
  // Data other than a URI list is not taken. FALSE tells GTK that this is no drop site.
  if (gtk_drag_dest_find_target(widget, context, nullptr) != uri_list_atom()) {
    set_drop_highlight(view, nullptr);
    return FALSE;
  }
  if (view->scroll_timer_id == 0)
    view->scroll_timer_id = g_timeout_add_full(G_PRIORITY_LOW, kScrollInterval, scroll_timer, view, nullptr);
  // Whether a folder accepts the drop depends on the paths, and the drag source delivers them
  // later. Until drag_data_received has stored them the status is 0, which refuses a drop for the
  // moment, and TRUE keeps the widget in play. A motion after that gets the real answer.
  if (!view->drop_data_ready) {
    set_drop_highlight(view, nullptr);
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
    gdk_drag_status(context, GdkDragAction(0), time);
    return TRUE;
  }
  gdk_drag_status(context, drop_motion(view, context, x, y, nullptr, nullptr), time);
  return TRUE;
}

static gboolean folvan_tree_view_drag_drop(GtkWidget *widget, GdkDragContext *context, gint, gint, guint time)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(widget);
  if (gtk_drag_dest_find_target(widget, context, nullptr) != uri_list_atom())
    return FALSE;
  // Set before the data is requested, as data from within the same process can arrive inside that
  // very call. The request is needed because GTK sends a leave before the drop, and drag_leave has
  // then thrown the paths away.
  view->drop_occurred = TRUE;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

static void drag_leave_now(FolvanTreeView *view)
{
  // Ends the drag completely. Clearing drop_data_ready makes the next drag ask for its own paths
  // instead of using these.
  stop_timer(&view->scroll_timer_id);
  stop_timer(&view->expand_timer_id);
  set_drop_highlight(view, nullptr);
  folvan_vfs_path_list_free(view->drop_paths);
  view->drop_paths = nullptr;
  view->drop_data_ready = FALSE;
}

static void folvan_tree_view_drag_data_received(GtkWidget *widget, GdkDragContext *context, gint x, gint y,
                                                GtkSelectionData *data, guint, guint time)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(widget);
  // Answers to both requests arrive here. One from drag_motion just fills in the paths; one from
  // drag_drop fills them in if they are missing and then goes on to the drop.
  if (!view->drop_data_ready) {
    folvan_vfs_path_list_free(view->drop_paths);
    view->drop_paths = nullptr;
    // The length is negative when the source could not supply the data. The bytes need not end in
    // a zero, so they are copied into a terminated string before parsing.
    if (data->format == 8 && data->length > 0) {
      folvan::CharPtr text(g_strndup(reinterpret_cast<const gchar *>(data->data), data->length));
      view->drop_paths = folvan_vfs_path_list_from_string(text.get(), nullptr);
    }
    view->drop_data_ready = TRUE;
  }
  if (!view->drop_occurred)
    return;
  view->drop_occurred = FALSE;
  FolvanFile *target = nullptr;
  GdkDragAction allowed = GdkDragAction(0);
  // Target and actions are worked out again for the drop point, as the paths may only just have
  // arrived.
  GdkDragAction action = drop_motion(view, context, x, y, &target, &allowed);
  gboolean done = FALSE;
  if (target != nullptr && (allowed & (GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK)) != 0) {
    // context->action holds the action last set by gdk_drag_status. If that was to ask, the
    // question replaces the action suggested now.
    if (context->action == GDK_ACTION_ASK)
      action = GDK_ACTION_ASK;
    done = _folvan_pane_drop(widget, target, view->drop_paths, action, allowed);
  }
  if (target != nullptr)
    g_object_unref(target);
  // Called for refused drops too, with done FALSE, so that the source learns that the drag is
  // over. The second FALSE asks it to delete nothing, even after a move.
  gtk_drag_finish(context, done, FALSE, time);
  drag_leave_now(view);
}

static void folvan_tree_view_drag_leave(GtkWidget *widget, GdkDragContext *, guint)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(widget);
  stop_timer(&view->scroll_timer_id);
  stop_timer(&view->expand_timer_id);
  set_drop_highlight(view, nullptr);
  // While a dropped list is still awaited its paths belong to drag_data_received, which clears
  // them through drag_leave_now.
  if (!view->drop_occurred) {
    folvan_vfs_path_list_free(view->drop_paths);
    view->drop_paths = nullptr;
    view->drop_data_ready = FALSE;
  }
}

/* ---- the object ---- */

static void emblems_changed(GObject *, GParamSpec *, FolvanTreeView *view)
{
  // Changing the renderer's emblems property, as the binding in init does, repaints nothing by
  // itself.
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

static gboolean select_func(GtkTreeSelection *, GtkTreeModel *model, GtkTreePath *path,
                            gboolean selected, gpointer)
{
  // selected is the row's present state, so this lets a selected row be deselected, whatever it
  // holds.
  if (selected)
    return TRUE;
  GtkTreeIter iter;
  if (!gtk_tree_model_get_iter(model, &iter, path))
    return FALSE;
  FolvanFile *file = nullptr;
  FolvanVfsVolume *volume = nullptr;
  gtk_tree_model_get(model, &iter, FOLVAN_TREE_MODEL_COLUMN_FILE, &file,
                     FOLVAN_TREE_MODEL_COLUMN_VOLUME, &volume, -1);
  // A row with neither file nor volume, such as the placeholder, cannot be selected, so the menu
  // and the keys find nothing there to act on.
  const gboolean ok = file != nullptr || volume != nullptr;
  if (file != nullptr)
    g_object_unref(file);
  if (volume != nullptr)
    g_object_unref(volume);
  return ok;
}

static void folvan_tree_view_init(FolvanTreeView *view)
{
  view->pressed_button = -1;
  view->preferences = folvan_preferences_get();
  view->model = folvan_tree_model_get_default();
  // The model is shared by the tree panes and works with a single test, so this takes the place of
  // one set by another view.
  folvan_tree_model_set_visible_func(view->model, visible_func, view);
  gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(view->model));
  gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);

  GtkTreeViewColumn *column = gtk_tree_view_column_new();
  gtk_tree_view_column_set_reorderable(column, FALSE);
  gtk_tree_view_column_set_resizable(column, FALSE);
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_AUTOSIZE);
  gtk_tree_view_column_set_spacing(column, 2);
  view->icon_renderer = folvan_shortcuts_icon_renderer_new();
  gtk_tree_view_column_pack_start(column, view->icon_renderer, FALSE);
  gtk_tree_view_column_set_attributes(column, view->icon_renderer, "file", FOLVAN_TREE_MODEL_COLUMN_FILE,
                                      "volume", FOLVAN_TREE_MODEL_COLUMN_VOLUME, nullptr);
  qel_binding_new(G_OBJECT(view->preferences), "tree-icon-size", G_OBJECT(view->icon_renderer), "size");
  qel_binding_new(G_OBJECT(view->preferences), "tree-icon-emblems", G_OBJECT(view->icon_renderer), "emblems");
  g_signal_connect(view->preferences, "notify::tree-icon-emblems", G_CALLBACK(emblems_changed), view);
  GtkCellRenderer *text = gtk_cell_renderer_text_new();
  gtk_tree_view_column_pack_start(column, text, TRUE);
  gtk_tree_view_column_set_attributes(column, text, "attributes", FOLVAN_TREE_MODEL_COLUMN_ATTR, "text",
                                      FOLVAN_TREE_MODEL_COLUMN_NAME, nullptr);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);

  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
  // Keeps the "Loading..." rows out of the selection.
  gtk_tree_selection_set_select_function(selection, select_func, nullptr, nullptr);

  static const GtkTargetEntry targets[] = {{const_cast<gchar *>("text/uri-list"), 0, 0}};
  // With no defaults GTK handles neither motion nor drop itself: the handlers here have to set the
  // drag status, fetch the data and finish the drag.
  gtk_drag_dest_set(GTK_WIDGET(view), GtkDestDefaults(0), targets, G_N_ELEMENTS(targets),
                    GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
}

static void folvan_tree_view_realize(GtkWidget *widget)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(widget);
  GTK_WIDGET_CLASS(folvan_tree_view_parent_class)->realize(widget);
  // The clipboard manager belongs to a display, which is certain once the widget is realized.
  // unrealize gives it back, so a view that moves to another display gets that one's.
  view->clipboard = folvan_clipboard_manager_get_for_display(gtk_widget_get_display(widget));
}

static void folvan_tree_view_unrealize(GtkWidget *widget)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(widget);
  if (view->clipboard != nullptr) {
    g_object_unref(view->clipboard);
    view->clipboard = nullptr;
  }
  GTK_WIDGET_CLASS(folvan_tree_view_parent_class)->unrealize(widget);
}

static void folvan_tree_view_finalize(GObject *object)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(object);
  folvan_vfs_path_list_free(view->drop_paths);
  // The sources hold a bare pointer to the view and would run on freed memory if they outlived it.
  stop_timer(&view->cursor_idle_id);
  stop_timer(&view->scroll_timer_id);
  stop_timer(&view->expand_timer_id);
  if (view->current_directory != nullptr)
    g_object_unref(view->current_directory);
  // The preferences object can live on after the view, with a handler that still points to it.
  g_signal_handlers_disconnect_by_data(view->preferences, view);
  g_object_unref(view->preferences);
  // Before the model is released: other views can keep it alive, and it would go on calling
  // visible_func with this view. Passing view as the data leaves a test set by another view in
  // place.
  folvan_tree_model_unset_visible_func(view->model, view);
  g_object_unref(view->model);
  // A folder request may still be running. Invalidating the closure keeps it from calling back
  // into the view that is going away.
  if (view->new_files_closure != nullptr) {
    g_closure_invalidate(view->new_files_closure);
    g_closure_unref(view->new_files_closure);
  }
  G_OBJECT_CLASS(folvan_tree_view_parent_class)->finalize(object);
}

static void folvan_tree_view_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(object);
  switch (id) {
  case PROP_CURRENT_DIRECTORY:
    g_value_set_object(value, view->current_directory);
    break;
  case PROP_SHOW_HIDDEN:
    g_value_set_boolean(value, view->show_hidden);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void folvan_tree_view_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  FolvanTreeView *view = FOLVAN_TREE_VIEW(object);
  switch (id) {
  case PROP_CURRENT_DIRECTORY:
    set_current_directory(FOLVAN_NAVIGATOR(view), FOLVAN_FILE(g_value_get_object(value)));
    break;
  case PROP_SHOW_HIDDEN:
    // The flag is stored before the refilter, because visible_func reads it for each row.
    if (view->show_hidden != g_value_get_boolean(value)) {
      view->show_hidden = g_value_get_boolean(value);
      folvan_tree_model_refilter(view->model);
      g_object_notify(object, "show-hidden");
    }
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void folvan_tree_view_class_init(FolvanTreeViewClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->finalize = folvan_tree_view_finalize;
  object_class->get_property = folvan_tree_view_get_property;
  object_class->set_property = folvan_tree_view_set_property;
  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->realize = folvan_tree_view_realize;
  widget_class->unrealize = folvan_tree_view_unrealize;
  widget_class->button_press_event = folvan_tree_view_button_press_event;
  widget_class->button_release_event = folvan_tree_view_button_release_event;
  widget_class->popup_menu = folvan_tree_view_popup_menu;
  widget_class->drag_motion = folvan_tree_view_drag_motion;
  widget_class->drag_drop = folvan_tree_view_drag_drop;
  widget_class->drag_data_received = folvan_tree_view_drag_data_received;
  widget_class->drag_leave = folvan_tree_view_drag_leave;
  GtkTreeViewClass *tree_class = GTK_TREE_VIEW_CLASS(klass);
  tree_class->row_activated = folvan_tree_view_row_activated;
  tree_class->test_expand_row = folvan_tree_view_test_expand_row;
  tree_class->row_collapsed = folvan_tree_view_row_collapsed;
  klass->delete_selected_files = delete_selected_files;

  g_object_class_override_property(object_class, PROP_CURRENT_DIRECTORY, "current-directory");
  g_object_class_install_property(
      object_class, PROP_SHOW_HIDDEN,
      g_param_spec_boolean("show-hidden", "show-hidden", "show-hidden", FALSE,
                           GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

  // The accumulator stops at the first handler that returns TRUE. A key binding counts a FALSE
  // result as not handled, which is how delete_selected_files passes a key on.
  view_signals[DELETE_SELECTED_FILES] = g_signal_new(
      "delete-selected-files", G_TYPE_FROM_CLASS(klass), GSignalFlags(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
      G_STRUCT_OFFSET(FolvanTreeViewClass, delete_selected_files), g_signal_accumulator_true_handled,
      nullptr, nullptr, G_TYPE_BOOLEAN, 0);
  GtkBindingSet *set = gtk_binding_set_by_class(klass);
  const struct {
    guint key;
    GdkModifierType mods;
  } keys[] = {{GDK_BackSpace, GDK_CONTROL_MASK}, {GDK_Delete, GdkModifierType(0)},
              {GDK_Delete, GDK_SHIFT_MASK},      {GDK_KP_Delete, GdkModifierType(0)},
              {GDK_KP_Delete, GDK_SHIFT_MASK}};
  // A binding matches its modifiers exactly, so Delete and Shift+Delete need an entry each, and so
  // do both on the keypad.
  for (const auto &k : keys)
    gtk_binding_entry_add_signal(set, k.key, k.mods, "delete-selected-files", 0);
}

GtkWidget *folvan_tree_view_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_TREE_VIEW, nullptr));
}
