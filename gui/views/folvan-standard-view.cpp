/*
 * Runs a folder's view around a child widget that a subclass supplies: it owns the list model, the
 * renderers and the action group, and reaches the child's selection and cursor through class
 * hooks. Setting the current directory hands a folder to the model; selection changes rebuild the
 * held file list, from which action states, statusbar text and menus follow. Actions that create
 * files pass on a closure that selects the results, at once or when loading ends. The drag
 * handlers share flags that tie motion, data and drop together across separate signals. The child
 * must exist when construction ends.
 */
#include "gui/views/folvan-standard-view.h"

#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <unistd.h>
#include <gdk/gdkkeysyms.h>
#include <algorithm>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-menu-provider.h"
#include "folvanx/folvanx-provider-factory.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/dialogs/folvan-dnd.h"
#include "gui/dialogs/folvan-properties-dialog.h"
#include "gui/dialogs/folvan-renamer-dialog.h"
#include "gui/model/folvan-folder.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/navigation/folvan-shortcuts-model.h"
#include "gui/views/folvan-application.h"
#include "gui/views/folvan-clipboard-manager.h"
#include "gui/views/folvan-icon-renderer.h"
#include "gui/views/folvan-meta-renderer.h"
#include "gui/views/folvan-templates-action.h"
#include "vfs/core/folvan-vfs-info.h"
#include "widgets/qel-binding.h"
#include "widgets/qel-icon-view.h"

// The common part of the folder views. The child widget reports selection changes; the view
// turns them into the held file list, the actions' sensitivity and the statusbar text, in one
// pass per change (bulk selections run that pass once, not once per row).

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::PathListPtr;
using folvan::PathPtr;

namespace
{

// These are overrides of interface properties except PROP_LOADING, which class_init installs
// itself.
enum {
  PROP_0,
  PROP_CURRENT_DIRECTORY,
  PROP_LOADING,
  PROP_SELECTED_FILES,
  PROP_SHOW_HIDDEN,
  PROP_STATUSBAR_TEXT,
  PROP_UI_MANAGER,
  PROP_ZOOM_LEVEL,
  PROP_VIEW_FLAGS,
};

enum { START_OPEN_LOCATION, DELETE_SELECTED_FILES, LAST_SIGNAL };
guint signals[LAST_SIGNAL];

// These numbers come back as info in drag_data_received, which tells the kinds of data apart by
// them; drag_motion and drag_drop look at the target atom instead.
enum { TARGET_URI_LIST, TARGET_XDS, TARGET_NETSCAPE_URL };

const GtkTargetEntry drop_targets[] = {
    {const_cast<gchar *>("text/uri-list"), 0, TARGET_URI_LIST},
    {const_cast<gchar *>("XdndDirectSave0"), 0, TARGET_XDS},
    {const_cast<gchar *>("_NETSCAPE_URL"), 0, TARGET_NETSCAPE_URL},
};
const GtkTargetEntry drag_targets[] = {
    {const_cast<gchar *>("text/uri-list"), 0, TARGET_URI_LIST},
};
constexpr auto kDndActions =
    GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_ASK);

// Names here must match those in the action group. The view's own group supplies the file
// operations and the two popups; file-menu, edit-menu, empty-trash and the zoom items are not in
// it and have to come from another group of the same UI manager. The placeholders are slots where
// other merges put their items, as merge_custom_actions does with the folder menu's custom
// actions.
constexpr const char *kUi =
    "<ui>"
    "<menubar name=\"main-menu\">"
    "<menu action=\"file-menu\">"
    "<placeholder name=\"placeholder-create-actions\">"
    "<menuitem action=\"create-folder\"/><menuitem action=\"create-document\"/>"
    "</placeholder>"
    "<placeholder name=\"placeholder-file-properties\"><menuitem action=\"properties\"/>"
    "</placeholder>"
    "</menu>"
    "<menu action=\"edit-menu\">"
    "<placeholder name=\"placeholder-edit-clipboard-actions\">"
    "<menuitem action=\"cut\"/><menuitem action=\"copy\"/><menuitem action=\"paste\"/>"
    "<menuitem action=\"paste-links\"/><menuitem action=\"delete\"/>"
    "</placeholder>"
    "<placeholder name=\"placeholder-edit-select-actions\">"
    "<menuitem action=\"select-all-files\"/><menuitem action=\"invert-selection\"/>"
    "<menuitem action=\"select-by-pattern\"/>"
    "</placeholder>"
    "<placeholder name=\"placeholder-edit-alter-actions\">"
    "<menuitem action=\"duplicate\"/><menuitem action=\"make-link\"/>"
    "<menuitem action=\"rename\"/><menuitem action=\"restore\"/>"
    "</placeholder>"
    "</menu>"
    "</menubar>"
    "<popup action=\"file-context-menu\">"
    "<placeholder name=\"placeholder-clipboard-actions\">"
    "<menuitem action=\"cut\"/><menuitem action=\"copy\"/>"
    "<menuitem action=\"paste-into-folder\"/><menuitem action=\"delete\"/>"
    "</placeholder>"
    "<placeholder name=\"placeholder-edit-actions\">"
    "<menuitem action=\"rename\"/><menuitem action=\"restore\"/>"
    "</placeholder>"
    "<placeholder name=\"placeholder-file-actions\">"
    "<menuitem action=\"properties\"/><menuitem action=\"add-folder-bookmark\"/>"
    "</placeholder>"
    "</popup>"
    "<popup action=\"folder-context-menu\">"
    "<menuitem action=\"create-folder\"/><menuitem action=\"create-document\"/>"
    "<menuitem action=\"empty-trash\"/>"
    "<separator/><menuitem action=\"paste\"/><separator/>"
    "<placeholder name=\"placeholder-custom-actions\"/><separator/>"
    "<placeholder name=\"placeholder-view-items-actions\"/><separator/>"
    "<menuitem action=\"zoom-in\"/><menuitem action=\"zoom-out\"/>"
    "<menuitem action=\"zoom-reset\"/><separator/>"
    "<menuitem action=\"properties\"/>"
    "</popup>"
    "</ui>";

/* The views of the process, so that the icon renderer's cut test is installed while any of
 * them lives. */
guint n_views;

// The test is installed once for the process and gets no view, so it finds the clipboard manager
// through the display of the widget being drawn.
gboolean renderer_is_cut(GtkWidget *widget, FolvanFile *file)
{
  FolvanClipboardManager *manager =
      folvan_clipboard_manager_get_for_display(gtk_widget_get_display(widget));
  const gboolean cut = folvan_clipboard_manager_has_cutted_file(manager, file);
  g_object_unref(manager);
  return cut;
}

} // namespace

// State kept between signals. The clipboard and the icon factory exist from realize to unrealize,
// so code that can run outside that span tests them for null.
struct _FolvanStandardViewPrivate {
  FolvanClipboardManager *clipboard; /* owned, while realized */
  FolvanIconFactory *icon_factory;   /* owned, while realized */
  gchar *statusbar_text;             /* owned, NULL when stale */
  GList *selected_files;             /* owned FolvanFiles */
  // Zero while no UI manager is connected.
  guint ui_merge_id;
  // Null when no folder is shown or once the binding has gone; the callback given to the binding
  // clears it.
  QelBinding *loading_binding; /* borrowed */
  gboolean loading;
  FolvanZoomLevel zoom_level;
  gint view_flags;

  /* bulk selection changes run the selection-changed steps once */
  gint selection_batch;
  // Set when a selection change arrives while selection_batch is above zero, and cleared when the
  // outermost batch ends and runs the steps.
  gboolean selection_dirty;

  GList *drag_path_list; /* owned FolvanVfsPathList */
  // One timer serves the whole drag: the first motion starts it, and leave, drag end or dispose
  // stops it. Zero means that none runs.
  guint drag_scroll_timer_id;
  guint popup_timer_id;
  // Where button 3 went down on the child; popup_motion measures the drag threshold from here.
  gint press_x, press_y;
  guint press_button;
  gulong press_release_id, press_motion_id;

  // TRUE once this drag's URI list has arrived. drop_path_list can still be null then, when the
  // text held no usable path.
  gboolean drop_data_ready;
  // TRUE while child_expose draws a frame round the whole view because the drop would go to the
  // folder shown.
  gboolean drop_highlight;
  // Set between drag_drop and the arrival of its data. It tells drag_data_received that the data
  // is for a drop and not for a motion, and makes drag_leave keep the paths.
  gboolean drop_occurred;
  GList *drop_path_list; /* owned FolvanVfsPathList */
  GdkDragAction reported_action;

  GClosure *new_files_closure; /* owned */
  // Files reported as created while the folder was loading; set_loading selects them when it ends.
  GList *pending_selection;    /* owned FolvanVfsPathList */
  // The file of the last scroll request made during loading; the select and align fields below are
  // that request's arguments.
  FolvanFile *scroll_file;     /* owned */
  gboolean scroll_select, scroll_use_align;
  gfloat scroll_row_align, scroll_col_align;
  // TRUE while the folder menu is up over an existing selection: the actions are then set as if
  // nothing were selected, and "properties" means the folder.
  gboolean folder_popup_mode;
  // Lives only between the two row-deleted handlers: the row to select once the child has dealt
  // with the deletion.
  GtkTreePath *select_after_delete; /* owned */
  /* the extensions' actions of the last context menu */
  GtkActionGroup *custom_actions; /* owned */
  // Zero when no extension items are merged.
  guint custom_merge_id;
};

static void navigator_init(FolvanNavigatorIface *iface);
static void component_init(FolvanComponentIface *iface);
static void view_init(FolvanViewIface *iface);

// Abstract, because the child widget and the hooks for its selection, cursor and positions come
// from a subclass.
G_DEFINE_ABSTRACT_TYPE_WITH_CODE(FolvanStandardView, folvan_standard_view, GTK_TYPE_SCROLLED_WINDOW,
                                 G_ADD_PRIVATE(FolvanStandardView)
                                     G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_NAVIGATOR, navigator_init)
                                         G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_COMPONENT,
                                                               component_init)
                                             G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_VIEW, view_init))

/* ---- small helpers ---------------------------------------------------------------------- */

static GtkWidget *child_of(FolvanStandardView *view)
{
  return gtk_bin_get_child(GTK_BIN(view));
}

// Null while the model has no folder, which callers must expect: the view exists before its first
// directory is set and may have it cleared again.
static FolvanFile *current_directory(FolvanStandardView *view)
{
  FolvanFolder *folder = folvan_list_model_get_folder(view->model);
  return folder != nullptr ? folvan_folder_get_corresponding_file(folder) : nullptr;
}

static GtkAction *action(FolvanStandardView *view, const char *name)
{
  return gtk_action_group_get_action(view->action_group, name);
}

static void free_path_list(GList **list)
{
  folvan_vfs_path_list_free(*list);
  *list = nullptr;
}

// The caller owns the list and its paths and frees them with free_tree_paths.
static GList *selected_paths(FolvanStandardView *view)
{
  return FOLVAN_STANDARD_VIEW_GET_CLASS(view)->get_selected_items(view);
}

static void free_tree_paths(GList *paths)
{
  g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
}

// Empty when no folder is shown; callers test for that before they use it.
static PathPtr current_path(FolvanStandardView *view)
{
  FolvanFile *dir = current_directory(view);
  return folvan::ref_path(dir != nullptr ? folvan_file_get_path(dir) : nullptr);
}

/* ---- new-files closure ------------------------------------------------------------------ */

static void select_files_now(FolvanStandardView *view, GList *path_list)
{
  // Only files the cache knows can be selected, and the rest are passed over. When none is known,
  // both the selection and the focus stay as they are.
  GList *files = nullptr;
  for (GList *l = path_list; l != nullptr; l = l->next)
    if (FolvanFile *file = folvan_file_cache_lookup(static_cast<FolvanVfsPath *>(l->data)))
      files = g_list_append(files, file);
  if (files != nullptr) {
    folvan_component_set_selected_files(FOLVAN_COMPONENT(view), files);
    gtk_widget_grab_focus(child_of(view));
  }
  g_list_free(files); /* the cache's files are borrowed */
}

// Receives the files an operation has made. During loading their rows may not be in the model yet,
// so a copy waits for set_loading; a newer report replaces one still waiting.
static void new_files(gpointer, FolvanVfsPathList *path_list, FolvanStandardView *view)
{
  free_path_list(&view->priv->pending_selection);
  if (view->priv->loading)
    view->priv->pending_selection = folvan_vfs_path_list_copy(path_list);
  else
    select_files_now(view, path_list);
}

static void drop_new_files_closure(FolvanStandardView *view)
{
  if (GClosure *closure = std::exchange(view->priv->new_files_closure, nullptr)) {
    // Dropping the reference alone would not do: a running operation may hold the closure too and
    // call it later. An invalidated closure does nothing when called, so neither a finished
    // selection nor a disposed view is touched.
    g_closure_invalidate(closure);
    g_closure_unref(closure);
  }
}

/* Borrowed: a fresh closure for an operation that creates files; the previous one is void. */
static GClosure *new_files_closure(FolvanStandardView *view)
{
  drop_new_files_closure(view);
  // With a swapped closure the user data comes first and the emitting job last, hence the lambda
  // that puts the arguments in the order new_files takes. The view is not referenced, so dispose
  // has to invalidate the closure.
  GClosure *closure =
      g_cclosure_new_swap(G_CALLBACK(+[](FolvanStandardView *v, FolvanVfsPathList *list,
                                         gpointer job) { new_files(job, list, v); }),
                          view, nullptr);
  // A new closure is floating; ref followed by sink leaves exactly one real reference, which the
  // view holds until drop_new_files_closure.
  g_closure_ref(closure);
  g_closure_sink(closure);
  view->priv->new_files_closure = closure;
  return closure;
}

/* ---- actions ---------------------------------------------------------------------------- */

static void set_action(FolvanStandardView *view, const char *name, gboolean sensitive,
                       const char *tooltip = nullptr)
{
  GtkAction *a = action(view, name);
  gtk_action_set_sensitive(a, sensitive);
  /* a new tooltip goes to every menu item and tool button of the action: only when it differs */
  if (tooltip != nullptr && g_strcmp0(gtk_action_get_tooltip(a), tooltip) != 0)
    gtk_action_set_tooltip(a, tooltip);
}

// Derives the state of the view's actions from the folder, the selection and the clipboard, so it
// has to run after a change in one of them. It keeps nothing between calls and can be repeated
// freely.
static void update_actions(FolvanStandardView *view)
{
  FolvanStandardViewPrivate *p = view->priv;
  FolvanFile *dir = current_directory(view);
  // In folder popup mode the selection counts as empty, which turns off cut, copy and the like and
  // lets "properties" stand for the folder.
  GList *files = p->folder_popup_mode ? nullptr : p->selected_files;
  const guint n = g_list_length(files);
  const gboolean writable = dir != nullptr && folvan_file_is_writable(dir);
  const gboolean in_trash = dir != nullptr && folvan_file_is_trashed(dir);
  // Starting from n > 0 makes both FALSE for an empty selection, where "all" would otherwise hold
  // trivially. The loop stops once both are FALSE: an untrashed folder followed by an untrashed
  // text file settles it after two files, however many follow.
  gboolean all_trashed = n > 0, all_dirs = n > 0;
  for (GList *l = files; l != nullptr && (all_trashed || all_dirs); l = l->next) {
    all_trashed = all_trashed && folvan_file_is_trashed(static_cast<FolvanFile *>(l->data));
    all_dirs = all_dirs && folvan_file_is_directory(static_cast<FolvanFile *>(l->data));
  }
  // Before realize there is no clipboard manager and pasting is off; realize runs these steps
  // again with one.
  const gboolean can_paste =
      p->clipboard != nullptr && folvan_clipboard_manager_get_can_paste(p->clipboard);
  // The count is tested first, so files->data is not touched when the list is empty.
  const gboolean one_writable_dir =
      n == 1 && all_dirs && folvan_file_is_writable(FOLVAN_FILE(files->data));
  // The plural form follows the rules of the user's language; in English one file takes the first
  // text, while none or several take the second.
  auto pick = [n](const char *one, const char *many) { return ngettext(one, many, n); };

  set_action(view, "create-folder", writable && !in_trash);
  set_action(view, "create-document", writable && !in_trash);
  gtk_action_set_visible(action(view, "create-folder"), !in_trash);
  gtk_action_set_visible(action(view, "create-document"), !in_trash);
  /* the properties of the one selected file, or of the folder shown when none is selected */
  set_action(view, "properties", n == 1 || (n == 0 && dir != nullptr));
  set_action(view, "add-folder-bookmark", all_dirs && !in_trash,
             pick("Bookmark the selected folder", "Bookmark the selected folders"));
  set_action(view, "cut", n > 0 && writable,
             pick("Prepare the selected file to be moved with a Paste command",
                  "Prepare the selected files to be moved with a Paste command"));
  set_action(view, "copy", n > 0,
             pick("Prepare the selected file to be copied with a Paste command",
                  "Prepare the selected files to be copied with a Paste command"));
  set_action(view, "paste", writable && can_paste);
  set_action(view, "paste-links", writable && can_paste);
  set_action(view, "delete", n > 0 && writable,
             pick("Delete the selected file", "Delete the selected files"));
  // Sensitivity and visibility answer different questions: the item appears only for a single
  // writable folder, and is greyed there while the clipboard has nothing to paste.
  set_action(view, "paste-into-folder", can_paste);
  gtk_action_set_visible(action(view, "paste-into-folder"), one_writable_dir);
  set_action(view, "duplicate", n > 0 && writable && !all_trashed,
             pick("Duplicate the selected file", "Duplicate each selected file"));
  set_action(view, "make-link", n > 0 && writable && !all_trashed,
             pick("Create a symbolic link for the selected file",
                  "Create a symbolic link for each selected file"));
  const char *link_label = pick("Ma_ke Link", "Ma_ke Links");
  if (g_strcmp0(gtk_action_get_label(action(view, "make-link")), link_label) != 0)
    gtk_action_set_label(action(view, "make-link"), link_label);
  /* several files go to the bulk renamer */
  set_action(view, "rename", n > 0 && writable && !all_trashed,
             pick("Rename the selected file", "Rename the selected files"));
  gtk_action_set_visible(action(view, "rename"), !in_trash);
  // One selected file outside the trash is enough to turn this off. The item shows only while the
  // folder itself is in the trash, where it takes the place of "rename".
  set_action(view, "restore", all_trashed,
             pick("Restore the selected file", "Restore the selected files"));
  gtk_action_set_visible(action(view, "restore"), in_trash);
}

/* ---- selection -------------------------------------------------------------------------- */

static void selection_changed_steps(FolvanStandardView *view)
{
  // Rebuilds the held file list from the child's selection and then brings actions, statusbar text
  // and listeners up to date, in that order, so that a listener called at the end finds the rest
  // already settled. It also serves changes of folder and clipboard.
  FolvanStandardViewPrivate *p = view->priv;
  // Inside a batch the change is only noted; selection_batch runs the steps at its end.
  if (p->selection_batch > 0) {
    p->selection_dirty = TRUE;
    return;
  }
  // A new selection voids the closure of a running operation, so that files finished later do not
  // take the selection away from what was chosen since. This also happens while that very closure
  // selects its files; GLib holds a reference during the call, so it stays valid.
  drop_new_files_closure(view);
  folvan_file_list_free(p->selected_files);
  p->selected_files = nullptr;
  /* the rows come in model order: a row that follows the last one is the next iter, which
   * spares a search of the model per row when all of 100,000 are selected */
  GtkTreeModel *model = GTK_TREE_MODEL(view->model);
  GtkTreeIter iter;
  // No row has index -1, so the first row is always searched for. For the rows 4, 5 and 9, row 4
  // is looked up, row 5 is reached with one step to the next iter, and row 9 is looked up again.
  gint last = -2;
  auto take = [&](gint index, GtkTreePath *path) {
    const bool found = index == last + 1 ? gtk_tree_model_iter_next(model, &iter)
                       : path != nullptr ? gtk_tree_model_get_iter(model, &iter, path)
                                         : gtk_tree_model_iter_nth_child(model, &iter, nullptr, index);
    // A failed lookup leaves the iter invalid, and -2 keeps the next row from stepping on from it.
    last = found ? index : -2;
    if (found)
      p->selected_files =
          g_list_prepend(p->selected_files, folvan_list_model_peek_file(view->model, &iter));
  };
  auto *klass = FOLVAN_STANDARD_VIEW_GET_CLASS(view);
  if (klass->next_selected_row != nullptr) {
    // The optional hook gives the first selected row at or after the index passed, and a negative
    // number when there is none. It spares building a tree path for each selected row.
    for (gint i = klass->next_selected_row(view, 0); i >= 0; i = klass->next_selected_row(view, i + 1))
      take(i, nullptr);
  } else {
    GList *paths = selected_paths(view);
    for (GList *l = paths; l != nullptr; l = l->next) {
      auto *path = static_cast<GtkTreePath *>(l->data);
      // The short cut counts top-level rows only. A deeper path gets -3, which never follows a
      // previous index, so it is looked up by its path.
      take(gtk_tree_path_get_depth(path) == 1 ? gtk_tree_path_get_indices(path)[0] : -3, path);
    }
    free_tree_paths(paths);
  }
  // The files were only peeked at. Their references are taken before listeners run, since a
  // listener could change the model and release them.
  folvan_file_list_take_references(p->selected_files);
  update_actions(view);
  // The text is made again on demand, so it must be dropped before the notification: a listener
  // reads it at once and would get the old one.
  g_clear_pointer(&p->statusbar_text, g_free);
  g_object_notify(G_OBJECT(view), "statusbar-text");
  g_object_notify(G_OBJECT(view), "selected-files");
}

void folvan_standard_view_selection_changed(FolvanStandardView *view)
{
  g_return_if_fail(FOLVAN_IS_STANDARD_VIEW(view));
  selection_changed_steps(view);
}

/* Runs a bulk change of the selection with the steps above once at its end. */
template <typename F> static void selection_batch(FolvanStandardView *view, F &&change)
{
  // Batches may nest, as the counter shows: an inner one ends without running the steps, and they
  // run when the outermost returns to zero. A change that touched no row leaves the dirty flag
  // unset and costs nothing.
  view->priv->selection_batch++;
  change();
  if (--view->priv->selection_batch == 0 && std::exchange(view->priv->selection_dirty, FALSE))
    selection_changed_steps(view);
}

static void select_paths(FolvanStandardView *view, GList *paths)
{
  auto *klass = FOLVAN_STANDARD_VIEW_GET_CLASS(view);
  // Selecting comes last, so that whatever moving the cursor does to the selection is made good by
  // the loop. An empty list simply clears the selection.
  selection_batch(view, [&] {
    klass->unselect_all(view);
    /* the list comes last row first: its end is the row that comes first in the view */
    if (GList *first = g_list_last(paths))
      klass->set_cursor(view, static_cast<GtkTreePath *>(first->data), FALSE);
    for (GList *l = paths; l != nullptr; l = l->next)
      klass->select_path(view, static_cast<GtkTreePath *>(l->data));
  });
}

static void invert_selection(FolvanStandardView *view)
{
  auto *klass = FOLVAN_STANDARD_VIEW_GET_CLASS(view);
  selection_batch(view, [&] {
    GtkTreeModel *model = GTK_TREE_MODEL(view->model);
    const gint n = gtk_tree_model_iter_n_children(model, nullptr);
    // Each row is visited once and judged by its state at that moment, so rows 0 and 2 selected
    // out of four become 1 and 3. Without the batch every toggle would rebuild the file list.
    for (gint i = 0; i < n; ++i) {
      GtkTreePath *path = gtk_tree_path_new_from_indices(i, -1);
      if (klass->path_is_selected(view, path))
        klass->unselect_path(view, path);
      else
        klass->select_path(view, path);
      gtk_tree_path_free(path);
    }
  });
}

/* ---- create dialog ---------------------------------------------------------------------- */

static PathListPtr child_path_list(FolvanStandardView *view, const gchar *name)
{
  // Gives an empty list when no folder is shown, or when the name is null, empty or contains a
  // slash; callers then do nothing. "notes" gives a list with one path directly below the folder,
  // while "a/b" is refused because it would reach into another one.
  PathPtr dir = current_path(view);
  if (!dir || name == nullptr || *name == '\0' || strchr(name, '/'))
    return PathListPtr();
  PathPtr path(folvan_vfs_path_relative(dir.get(), name));
  return PathListPtr(folvan_vfs_path_list_append(nullptr, path.get()));
}

static void create_folder(FolvanStandardView *view)
{
  // The folder is looked up after the dialog returns, so the new folder is made in the one shown
  // at that time. No name from the dialog means that nothing is created.
  CharPtr name(folvan_dialogs_show_create(view, _("Create New Folder"), _("New Folder")));
  PathListPtr list = child_path_list(view, name.get());
  if (list) {
    FolvanApplication *app = folvan_application_get();
    folvan_application_mkdir(app, view, list.get(), new_files_closure(view));
    g_object_unref(app);
  }
}

static void create_empty_file(FolvanStandardView *view)
{
  CharPtr name(folvan_dialogs_show_create(view, _("New Empty File..."), _("New Empty File")));
  PathListPtr list = child_path_list(view, name.get());
  if (list) {
    FolvanApplication *app = folvan_application_get();
    folvan_application_creat(app, view, list.get(), new_files_closure(view));
    g_object_unref(app);
  }
}

static void create_template(FolvanStandardView *view, FolvanVfsInfo *info)
{
  // The display name serves three purposes: the dialog's title, the proposed name and the fallback
  // to the template's own file name when it has none.
  const gchar *display =
      info->display_name != nullptr ? info->display_name : folvan_vfs_path_get_name(info->path);
  CharPtr title(g_strdup_printf(_("Create Document from template \"%s\""), display));
  CharPtr name(folvan_dialogs_show_create(view, title.get(), display));
  PathListPtr targets = child_path_list(view, name.get());
  if (targets) {
    // Sources and targets go in pairs, here one of each, which is how the copy can get a name
    // different from the template's.
    PathListPtr sources(folvan_vfs_path_list_append(nullptr, info->path));
    FolvanApplication *app = folvan_application_get();
    folvan_application_copy_to(app, view, sources.get(), targets.get(), new_files_closure(view));
    g_object_unref(app);
  }
}

/* ---- rename in place -------------------------------------------------------------------- */

static void name_edited(FolvanStandardView *view, const gchar *path_string, const gchar *text)
{
  // Ends the editing begun by folvan_standard_view_rename_selected. The row comes as a path string
  // and may no longer exist, so it is looked up again before use.
  GtkTreeIter iter;
  GtkTreePath *path = gtk_tree_path_new_from_string(path_string);
  const gboolean found =
      path != nullptr && gtk_tree_model_get_iter(GTK_TREE_MODEL(view->model), &iter, path);
  if (path != nullptr)
    gtk_tree_path_free(path);
  if (!found || text == nullptr || *text == '\0')
    return;
  // The file is held with a reference of its own: renaming can move or replace the row, after
  // which the iter can no longer be trusted to lead to it.
  folvan::FilePtr file(folvan_list_model_get_file(view->model, &iter));
  // Leaving the editor without a change must not reach the file system.
  if (g_strcmp0(folvan_file_get_display_name(file.get()), text) == 0)
    return;
  ErrorPtr err;
  if (!folvan_file_rename(file.get(), text, err.out())) {
    folvan_dialogs_show_error(view, err.get(), _("Failed to rename \"%s\""),
                              folvan_file_get_display_name(file.get()));
    return;
  }
  // The new name can sort to another place, so the file is selected and scrolled to by identity,
  // not by its old row. During loading the request waits until the end.
  folvan_view_scroll_to_file(FOLVAN_VIEW(view), file.get(), TRUE, FALSE, 0.0f, 0.0f);
}

void folvan_standard_view_rename_selected(FolvanStandardView *view)
{
  g_return_if_fail(FOLVAN_IS_STANDARD_VIEW(view));
  // Several rows go to the bulk renamer; a single one is edited in place, through set_cursor with
  // TRUE as its last argument, and finished by name_edited. With nothing selected the call has no
  // effect.
  GList *paths = selected_paths(view);
  if (paths != nullptr && paths->next != nullptr) {
    /* in the order the view shows them, which numbering follows */
    paths = g_list_sort(paths, [](gconstpointer a, gconstpointer b) {
      return gtk_tree_path_compare(static_cast<const GtkTreePath *>(a),
                                   static_cast<const GtkTreePath *>(b));
    });
    GList *files = nullptr;
    for (GList *l = paths; l != nullptr; l = l->next) {
      GtkTreeIter iter;
      // A row that cannot be found is left out. The list holds new references, released after the
      // dialog call.
      if (gtk_tree_model_get_iter(GTK_TREE_MODEL(view->model), &iter,
                                  static_cast<GtkTreePath *>(l->data)))
        files = g_list_prepend(files, folvan_list_model_get_file(view->model, &iter));
    }
    files = g_list_reverse(files);
    folvan_show_renamer_dialog(view, current_directory(view), files, FALSE, TRUE);
    g_list_free_full(files, g_object_unref);
  } else if (paths != nullptr) {
    gtk_widget_grab_focus(child_of(view));
    FOLVAN_STANDARD_VIEW_GET_CLASS(view)->set_cursor(view, static_cast<GtkTreePath *>(paths->data),
                                                     TRUE);
  }
  free_tree_paths(paths);
}

/* ---- action handlers -------------------------------------------------------------------- */

static void paste(FolvanStandardView *view, gboolean link)
{
  // Needs both a folder and the clipboard manager, which exists only while the view is realized.
  // The closure selects the pasted files here when they arrive.
  PathPtr dir = current_path(view);
  if (dir && view->priv->clipboard != nullptr)
    folvan_clipboard_manager_paste_files(view->priv->clipboard, dir.get(), GTK_WIDGET(view),
                                         new_files_closure(view), link);
}

static void copy_or_link_selection(FolvanStandardView *view, gboolean link)
{
  // Duplicating is a copy of the selected files into the folder already shown, and linking works
  // the same way; finding free names is left to the application's operation.
  PathPtr dir = current_path(view);
  PathListPtr sources(folvan_file_list_to_path_list(view->priv->selected_files));
  if (!dir || !sources)
    return;
  FolvanApplication *app = folvan_application_get();
  if (link)
    folvan_application_link_into(app, view, sources.get(), dir.get(), new_files_closure(view));
  else
    folvan_application_copy_into(app, view, sources.get(), dir.get(), new_files_closure(view));
  g_object_unref(app);
}

static void select_by_pattern(FolvanStandardView *view)
{
  GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // The dialog gets a parent only when the view really sits in a toplevel window; an unplaced view
  // returns some other widget, which must not be cast to a window.
  GtkWidget *dialog = gtk_dialog_new_with_buttons(
      _("Select by Pattern"), GTK_WIDGET_TOPLEVEL(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
      GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_NO_SEPARATOR),
      GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, _("_Select"), GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 290, -1);
  GtkWidget *hbox = gtk_hbox_new(FALSE, 10);
  gtk_container_set_border_width(GTK_CONTAINER(hbox), 6);
  GtkWidget *label = gtk_label_new_with_mnemonic(_("_Pattern:"));
  GtkWidget *entry = gtk_entry_new();
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
  // Together with the default response above this makes Enter in the entry act like the Select
  // button.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(hbox), entry, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), hbox, TRUE, TRUE, 0);
  gtk_widget_show_all(hbox);
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    // The entry's text is read before the dialog is destroyed, as the entry owns it. OK replaces
    // the selection even when nothing matches, because select_paths clears it first.
    GList *paths =
        folvan_list_model_get_paths_for_pattern(view->model, gtk_entry_get_text(GTK_ENTRY(entry)));
    select_paths(view, paths);
    free_tree_paths(paths);
  }
  gtk_widget_destroy(dialog);
}

/* The properties dialog of the one selected file, or of the folder shown. */
static void show_properties(FolvanStandardView *view)
{
  // Follows the same rule as the sensitivity in update_actions: one selected file, or the folder
  // when none counts as selected. Several selected files give no dialog.
  GList *selected = view->priv->folder_popup_mode ? nullptr : view->priv->selected_files;
  FolvanFile *file = selected != nullptr
                         ? (selected->next == nullptr ? FOLVAN_FILE(selected->data) : nullptr)
                         : current_directory(view);
  if (file != nullptr)
    folvan_show_properties_dialog(GTK_WIDGET(view), file);
}

/* Each selected folder becomes a bookmark at the end of the list. */
static void add_folder_bookmarks(GList *files)
{
  FolvanShortcutsModel *model = folvan_shortcuts_model_get_default();
  for (GList *l = files; l != nullptr; l = l->next) {
    if (!folvan_file_is_directory(FOLVAN_FILE(l->data)))
      continue;
    // The end is worked out again in each pass because the addition before it may have lengthened
    // the list: with five rows the first bookmark goes to position 5 and the next to 6. That keeps
    // the order of the files given.
    GtkTreePath *end = gtk_tree_path_new_from_indices(
        gtk_tree_model_iter_n_children(GTK_TREE_MODEL(model), nullptr), -1);
    folvan_shortcuts_model_add(model, end, FOLVAN_FILE(l->data));
    gtk_tree_path_free(end);
  }
  g_object_unref(model);
}

static void on_action(GtkAction *a, FolvanStandardView *view)
{
  // One handler serves the entries of action_entries and branches on the action's name; a name
  // without a branch does nothing, so a new entry needs one here as well. The conditions inside
  // the branches repeat what sensitivity implies, because an action can be activated when the view
  // has no clipboard or selection.
  const std::string name = gtk_action_get_name(a);
  FolvanStandardViewPrivate *p = view->priv;
  // Holds the application only for the length of the one call.
  auto with_app = [&](auto &&f) {
    FolvanApplication *app = folvan_application_get();
    f(app);
    g_object_unref(app);
  };
  if (name == "create-folder") {
    create_folder(view);
  } else if (name == "cut" || name == "copy") {
    if (p->clipboard != nullptr && p->selected_files != nullptr) {
      if (name == "cut")
        folvan_clipboard_manager_cut_files(p->clipboard, p->selected_files);
      else
        folvan_clipboard_manager_copy_files(p->clipboard, p->selected_files);
    }
  } else if (name == "paste" || name == "paste-links") {
    paste(view, name == "paste-links");
  } else if (name == "paste-into-folder") {
    // No closure is passed: the files land in another folder, so they would have no rows here to
    // select.
    if (p->clipboard != nullptr && p->selected_files != nullptr &&
        folvan_file_is_directory(FOLVAN_FILE(p->selected_files->data)))
      folvan_clipboard_manager_paste_files(
          p->clipboard, folvan_file_get_path(FOLVAN_FILE(p->selected_files->data)),
          GTK_WIDGET(view), nullptr, FALSE);
  } else if (name == "delete") {
    if (p->selected_files != nullptr)
      with_app([&](FolvanApplication *app) {
        folvan_application_unlink_files(app, view, p->selected_files);
      });
  } else if (name == "add-folder-bookmark") {
    add_folder_bookmarks(p->selected_files);
  } else if (name == "select-all-files") {
    gtk_widget_grab_focus(child_of(view));
    // The batch turns the child's selection of all rows into a single run of the steps.
    selection_batch(view, [&] { FOLVAN_STANDARD_VIEW_GET_CLASS(view)->select_all(view); });
  } else if (name == "invert-selection") {
    invert_selection(view);
  } else if (name == "select-by-pattern") {
    select_by_pattern(view);
  } else if (name == "duplicate" || name == "make-link") {
    copy_or_link_selection(view, name == "make-link");
  } else if (name == "properties") {
    show_properties(view);
  } else if (name == "rename") {
    folvan_standard_view_rename_selected(view);
  } else if (name == "restore") {
    if (p->selected_files != nullptr)
      with_app([&](FolvanApplication *app) {
        folvan_application_restore_files(app, view, p->selected_files, new_files_closure(view));
      });
  }
}

// The first field is the key that ties an entry to kUi, to set_action and to the branches of
// on_action, so renaming one means changing all of these. Apart from the two popups, entries
// without a tooltip get one from update_actions, worded for the number of files.
static const GtkActionEntry action_entries[] = {
    {"file-context-menu", nullptr, N_("File Context Menu"), nullptr, nullptr, nullptr},
    {"folder-context-menu", nullptr, N_("Folder Context Menu"), nullptr, nullptr, nullptr},
    {"create-folder", nullptr, N_("Create _Folder..."), "<control><shift>N",
     N_("Create an empty folder within the current folder"), G_CALLBACK(on_action)},
    {"properties", GTK_STOCK_PROPERTIES, N_("_Properties..."), "<alt>Return",
     N_("View the properties of the selected file"), G_CALLBACK(on_action)},
    {"add-folder-bookmark", GTK_STOCK_ADD, N_("_Bookmark"), "",
     N_("Add selected folders to bookmarks"), G_CALLBACK(on_action)},
    {"cut", GTK_STOCK_CUT, N_("Cu_t"), nullptr, nullptr, G_CALLBACK(on_action)},
    {"copy", GTK_STOCK_COPY, N_("_Copy"), nullptr, nullptr, G_CALLBACK(on_action)},
    {"paste", GTK_STOCK_PASTE, N_("_Paste"), nullptr,
     N_("Move or copy files previously selected by a Cut or Copy command"), G_CALLBACK(on_action)},
    {"paste-links", GTK_STOCK_PASTE, N_("Paste _links"), "<control>K",
     N_("Create symbolic links to files previously selected by a Cut or Copy command"),
     G_CALLBACK(on_action)},
    {"delete", GTK_STOCK_DELETE, N_("_Delete"), nullptr, nullptr, G_CALLBACK(on_action)},
    {"paste-into-folder", GTK_STOCK_PASTE, N_("Paste Into Folder"), nullptr,
     N_("Move or copy files previously selected by a Cut or Copy command into the selected "
        "folder"),
     G_CALLBACK(on_action)},
    {"select-all-files", nullptr, N_("Select _all Files"), nullptr,
     N_("Select all files in this window"), G_CALLBACK(on_action)},
    {"invert-selection", nullptr, N_("Invert _selection"), nullptr,
     N_("Invert selected and unselected files in this window"), G_CALLBACK(on_action)},
    {"select-by-pattern", nullptr, N_("Select _by Pattern..."), "<control>S",
     N_("Select all files that match a certain pattern"), G_CALLBACK(on_action)},
    {"duplicate", nullptr, N_("Du_plicate"), nullptr, nullptr, G_CALLBACK(on_action)},
    {"make-link", nullptr, N_("Ma_ke Link"), nullptr, nullptr, G_CALLBACK(on_action)},
    {"rename", nullptr, N_("_Rename..."), "F2", nullptr, G_CALLBACK(on_action)},
    {"restore", nullptr, N_("_Restore"), nullptr, nullptr, G_CALLBACK(on_action)},
};

/* ---- context menus ---------------------------------------------------------------------- */

static void remove_custom_actions(FolvanStandardView *view, GtkUIManager *ui_manager)
{
  // The menu items go before the group they draw their actions from. The UI manager is a parameter
  // because replace_ui_manager has already cleared the view's own pointer when it calls this. With
  // nothing merged the call does nothing.
  FolvanStandardViewPrivate *p = view->priv;
  if (p->custom_merge_id != 0)
    gtk_ui_manager_remove_ui(ui_manager, std::exchange(p->custom_merge_id, 0));
  if (p->custom_actions != nullptr) {
    gtk_ui_manager_remove_action_group(ui_manager, p->custom_actions);
    g_object_unref(std::exchange(p->custom_actions, nullptr));
  }
}

/* The extensions' actions for the selection (file menu) or the current folder (folder menu),
 * merged into the menu at path. */
static void merge_custom_actions(FolvanStandardView *view, const char *path)
{
  FolvanStandardViewPrivate *p = view->priv;
  // The actions of the previous menu are dropped only now, when the next one is about to open, so
  // they were still alive when an item of that menu was activated.
  remove_custom_actions(view, view->ui_manager);
  const bool folder_menu = strcmp(path, "/folder-context-menu") == 0;
  FolvanFile *dir = current_directory(view);
  if ((folder_menu && dir == nullptr) || (!folder_menu && p->selected_files == nullptr))
    return;
  GtkWidget *window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!GTK_IS_WINDOW(window))
    return;
  FolvanxProviderFactory *factory = folvanx_provider_factory_get_default();
  // The list and its providers belong to this function; each provider is released once it has been
  // asked.
  GList *providers = folvanx_provider_factory_list_providers(factory, FOLVANX_TYPE_MENU_PROVIDER);
  g_object_unref(factory);
  GList *actions = nullptr;
  for (GList *l = providers; l != nullptr; l = l->next) {
    FolvanxMenuProvider *provider = FOLVANX_MENU_PROVIDER(l->data);
    GList *more =
        folder_menu
            ? folvanx_menu_provider_get_folder_actions(provider, window, FOLVANX_FILE_INFO(dir))
            : folvanx_menu_provider_get_file_actions(provider, window, p->selected_files);
    // The concatenation takes over the provider's list, and a null one adds nothing.
    actions = g_list_concat(actions, more);
    g_object_unref(provider);
  }
  g_list_free(providers);
  if (actions == nullptr)
    return;
  // A fresh group for each menu keeps the extensions' action names apart from the view's own and
  // lets them be removed in one step.
  p->custom_actions = gtk_action_group_new("folvan-standard-view-custom-actions");
  gtk_ui_manager_insert_action_group(view->ui_manager, p->custom_actions, -1);
  p->custom_merge_id = gtk_ui_manager_new_merge_id(view->ui_manager);
  const std::string placeholder = std::string(path) + "/placeholder-custom-actions";
  for (GList *l = actions; l != nullptr; l = l->next) {
    GtkAction *a = GTK_ACTION(l->data);
    gtk_action_group_add_action(p->custom_actions, a);
    // The item is named after its action. The merge id ties the items together, so that
    // remove_custom_actions can take them all out at once.
    gtk_ui_manager_add_ui(view->ui_manager, p->custom_merge_id, placeholder.c_str(),
                          gtk_action_get_name(a), gtk_action_get_name(a), GTK_UI_MANAGER_MENUITEM,
                          FALSE);
    // The group holds its own reference from here on, so the one received from the provider is
    // given up.
    g_object_unref(a);
  }
  g_list_free(actions);
  // The UI manager normally rebuilds its menus later, from an idle handler; without the forced
  // update the menu fetched next would lack the new items.
  gtk_ui_manager_ensure_update(view->ui_manager);
}

static void popup_menu(FolvanStandardView *view, const char *path, guint button, guint32 time)
{
  if (view->ui_manager == nullptr)
    return;
  // The merge comes before the menu is fetched, so that the widget already contains the
  // extensions' items.
  merge_custom_actions(view, path);
  GtkWidget *menu = gtk_ui_manager_get_widget(view->ui_manager, path);
  if (menu == nullptr)
    return;
  /* the UI manager keeps the menu; the run takes and drops a reference of its own */
  folvan_gtk_menu_run(GTK_MENU(menu), view, nullptr, nullptr, button, time);
}

static void folder_menu(FolvanStandardView *view, guint button, guint32 time)
{
  const gboolean had_selection = view->priv->selected_files != nullptr;
  if (had_selection) {
    // The mode must cover the whole time the menu is up, which relies on popup_menu returning only
    // after it has closed. The actions are set before it opens and put back afterwards, so the
    // selection keeps its normal action states.
    view->priv->folder_popup_mode = TRUE;
    update_actions(view);
  }
  popup_menu(view, "/folder-context-menu", button, time);
  if (had_selection) {
    view->priv->folder_popup_mode = FALSE;
    update_actions(view);
  }
}

void folvan_standard_view_context_menu(FolvanStandardView *view, guint button, guint32 time)
{
  g_return_if_fail(FOLVAN_IS_STANDARD_VIEW(view));
  // The selection chooses the menu and the pointer's position plays no part, so a caller that
  // wants the menu of the row under the pointer has to select that row first.
  if (view->priv->selected_files != nullptr)
    popup_menu(view, "/file-context-menu", button, time);
  else
    folder_menu(view, button, time);
}

static void stop_popup_timer(FolvanStandardView *view)
{
  // Ends a waiting button press in whatever state it is: ids that are zero are skipped, so it can
  // be called twice. The child must still exist when handlers are connected, which dispose checks
  // before it calls this.
  FolvanStandardViewPrivate *p = view->priv;
  if (p->popup_timer_id != 0)
    g_source_remove(std::exchange(p->popup_timer_id, 0));
  GtkWidget *child = child_of(view);
  if (p->press_release_id != 0)
    g_signal_handler_disconnect(child, std::exchange(p->press_release_id, 0));
  if (p->press_motion_id != 0)
    g_signal_handler_disconnect(child, std::exchange(p->press_motion_id, 0));
}

static gboolean popup_timer(gpointer data)
{
  auto *view = FOLVAN_STANDARD_VIEW(data);
  // A plain GLib timeout runs without the GDK lock, which GTK calls need in a threaded program.
  GDK_THREADS_ENTER();
  // The source ends by returning FALSE, so its id is cleared first and stop_popup_timer is left
  // with only the two signal handlers to drop.
  view->priv->popup_timer_id = 0;
  stop_popup_timer(view);
  folvan_standard_view_context_menu(view, 3, gtk_get_current_event_time());
  GDK_THREADS_LEAVE();
  return FALSE;
}

static gboolean popup_release(GtkWidget *, GdkEventButton *event, FolvanStandardView *view)
{
  // The button came up before the delay ran out, so the menu opens with button 0, as none is held
  // any more. The timer passes 3 because there the button is still down.
  stop_popup_timer(view);
  folvan_standard_view_context_menu(view, 0, event->time);
  return TRUE;
}

static gboolean popup_motion(GtkWidget *child, GdkEventMotion *event, FolvanStandardView *view)
{
  FolvanStandardViewPrivate *p = view->priv;
  // Small movements of the hand leave the popup waiting. Beyond the threshold the press becomes a
  // drag, and the timer and handlers are dropped so that no menu opens in the middle of it.
  if (!gtk_drag_check_threshold(child, p->press_x, p->press_y, gint(event->x), gint(event->y)))
    return FALSE;
  stop_popup_timer(view);
  /* a drag with button 3 lets the drop side ask for the action */
  GtkTargetList *targets = gtk_target_list_new(drag_targets, G_N_ELEMENTS(drag_targets));
  gtk_drag_begin(child, targets, kDndActions, 3, reinterpret_cast<GdkEvent *>(event));
  gtk_target_list_unref(targets);
  return TRUE;
}

void folvan_standard_view_queue_popup(FolvanStandardView *view, GdkEventButton *event)
{
  g_return_if_fail(FOLVAN_IS_STANDARD_VIEW(view));
  g_return_if_fail(event != nullptr);
  FolvanStandardViewPrivate *p = view->priv;
  // A press while another is waiting is ignored. A waiting press ends in one of three ways: held
  // past the delay it opens the menu, released it opens it at once, and moved far enough it
  // becomes a drag. Each of them calls stop_popup_timer, which cancels the other two.
  if (p->popup_timer_id != 0)
    return;
  p->press_x = gint(event->x);
  p->press_y = gint(event->y);
  gint delay = 225;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(view)), "gtk-menu-popup-delay", &delay, nullptr);
  gboolean mouseup = FALSE;
  g_object_get(view->preferences, "mouseup-menu", &mouseup, nullptr);
  // With the mouse-up preference the delay is 2147483647 ms, nearly 25 days, so in practice only
  // the release opens the menu. The low priority 300 lets a release or motion that is already
  // waiting be handled before the timer.
  p->popup_timer_id =
      g_timeout_add_full(300, mouseup ? G_MAXINT32 : guint(delay), popup_timer, view, nullptr);
  GtkWidget *child = child_of(view);
  p->press_release_id =
      g_signal_connect(child, "button-release-event", G_CALLBACK(popup_release), view);
  p->press_motion_id =
      g_signal_connect(child, "motion-notify-event", G_CALLBACK(popup_motion), view);
}

/* ---- keys, buttons and the wheel on the child ------------------------------------------- */

static void activate_ui_path(FolvanStandardView *view, const char *path)
{
  // These paths belong to the window's menus; without a UI manager or such an action the call does
  // nothing.
  if (view->ui_manager != nullptr)
    if (GtkAction *a = gtk_ui_manager_get_action(view->ui_manager, path))
      gtk_action_activate(a);
}

static gboolean child_key_press(GtkWidget *, GdkEventKey *event, FolvanStandardView *view)
{
  // Shift is masked out because many keyboards need it for the tilde, and the default mask already
  // leaves out the lock keys. Shift with tilde therefore gives 0 and opens the location entry,
  // while Ctrl with slash does not and is passed on.
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK;
  if (mods == 0 && (event->keyval == GDK_slash || event->keyval == GDK_asciitilde ||
                    event->keyval == GDK_dead_tilde)) {
    // The text is where the location starts. A dead tilde, which by itself produces no character,
    // also starts it with "~".
    g_signal_emit(view, signals[START_OPEN_LOCATION], 0, event->keyval == GDK_slash ? "/" : "~");
    return TRUE;
  }
  return FALSE;
}

static gboolean child_button_press(GtkWidget *, GdkEventButton *event, FolvanStandardView *view)
{
  // A double click sends two plain presses and then an event of its own type. Ignoring the latter
  // makes two clicks go two steps back and not three.
  if (event->type != GDK_BUTTON_PRESS)
    return FALSE;
  // Buttons 8 and 9 are the usual back and forward buttons of a mouse under X.
  if (event->button == 8 || event->button == 9) {
    activate_ui_path(view,
                     event->button == 8 ? "/main-menu/go-menu/back" : "/main-menu/go-menu/forward");
    return TRUE;
  }
  return FALSE;
}

static gboolean child_scroll(GtkWidget *, GdkEventScroll *event, FolvanStandardView *view)
{
  gboolean wheel_navigates = FALSE, sane = FALSE;
  g_object_get(view->preferences, "misc-horizontal-wheel-navigates", &wheel_navigates,
               "sane-wheel-zoom", &sane, nullptr);
  // Tested before zooming, so a sideways turn navigates even with Ctrl held. With the preference
  // off it is left to normal scrolling.
  if (wheel_navigates &&
      (event->direction == GDK_SCROLL_LEFT || event->direction == GDK_SCROLL_RIGHT)) {
    activate_ui_path(view, event->direction == GDK_SCROLL_LEFT ? "/main-menu/go-menu/back"
                                                               : "/main-menu/go-menu/forward");
    return TRUE;
  }
  if ((event->state & GDK_CONTROL_MASK) &&
      (event->direction == GDK_SCROLL_UP || event->direction == GDK_SCROLL_DOWN)) {
    // With the sane setting on, turning up zooms in; with it off, turning up zooms out. The cast
    // brings the gboolean to true or false, so the comparison holds for any non-zero value.
    const gboolean in = (event->direction == GDK_SCROLL_UP) == bool(sane);
    const gint z = gint(view->priv->zoom_level) + (in ? 1 : -1);
    // At the smallest or largest level nothing changes, but the event still counts as handled, so
    // Ctrl with the wheel does not start to scroll there.
    if (z >= FOLVAN_ZOOM_LEVEL_SMALLEST && z < FOLVAN_ZOOM_N_LEVELS)
      folvan_view_set_zoom_level(FOLVAN_VIEW(view), FolvanZoomLevel(z));
    return TRUE;
  }
  return FALSE;
}

static gboolean delete_selected_files(FolvanStandardView *view)
{
  // Default handler of the key binding signal. When "delete" has an accelerator with a modifier,
  // say Ctrl+D, a plain Delete key returns FALSE and removes nothing; with Shift held, or with an
  // accelerator without modifiers, the action is activated.
  GtkAction *a = action(view, "delete");
  GtkAccelKey key;
  GdkModifierType state;
  // The state is read only when an event was found, since otherwise it has no value.
  const gboolean shift = gtk_get_current_event_state(&state) && (state & GDK_SHIFT_MASK);
  if (!shift && gtk_accel_map_lookup_entry(gtk_action_get_accel_path(a), &key) &&
      key.accel_key != 0 && key.accel_mods != 0)
    return FALSE;
  gtk_action_activate(a);
  return TRUE;
}

/* ---- drag source ------------------------------------------------------------------------ */

gchar *folvan_standard_view_uri_list_text(GList *path_list)
{
  // Each URI ends with a carriage return and a line feed, the last one too, as the text/uri-list
  // format wants it. Paths without a URI are left out, and an empty list gives an empty string,
  // not null. The caller frees the result.
  GString *text = g_string_new(nullptr);
  for (GList *l = path_list; l != nullptr; l = l->next) {
    CharPtr uri(folvan_vfs_path_dup_uri(static_cast<FolvanVfsPath *>(l->data)));
    if (uri) {
      g_string_append(text, uri.get());
      g_string_append(text, "\r\n");
    }
  }
  return g_string_free(text, FALSE);
}

static void drag_begin(GtkWidget *, GdkDragContext *context, FolvanStandardView *view)
{
  FolvanStandardViewPrivate *p = view->priv;
  // The paths are fixed when the drag starts, so a selection change during the drag does not alter
  // what is delivered.
  free_path_list(&p->drag_path_list);
  p->drag_path_list = folvan_file_list_to_path_list(p->selected_files);
  if (p->selected_files == nullptr || p->icon_factory == nullptr)
    return;
  FolvanIconSize size;
  // The drag icon has the size the renderer currently draws, which follows the zoom level.
  g_object_get(view->icon_renderer, "size", &size, nullptr);
  GdkPixbuf *icon = folvan_icon_factory_load_file_icon_at_size(
      p->icon_factory, FOLVAN_FILE(p->selected_files->data), FOLVAN_FILE_ICON_STATE_DEFAULT,
      gint(size));
  if (icon != nullptr) {
    // GTK takes a reference of its own, so the one from the factory can be dropped at once.
    gtk_drag_set_icon_pixbuf(context, icon, 0, 0);
    g_object_unref(icon);
  }
}

static void drag_data_get(GtkWidget *, GdkDragContext *, GtkSelectionData *data, guint, guint,
                          FolvanStandardView *view)
{
  FolvanStandardViewPrivate *p = view->priv;
  PathListPtr fallback;
  GList *list = p->drag_path_list;
  // Without paths recorded at the start of the drag, the current selection is sent; the fallback
  // frees itself on return.
  if (list == nullptr) {
    fallback.reset(folvan_file_list_to_path_list(p->selected_files));
    list = fallback.get();
  }
  CharPtr text(folvan_standard_view_uri_list_text(list));
  // The data is sent as 8-bit units with its length, without the terminating zero.
  gtk_selection_data_set(data, data->target, 8, reinterpret_cast<const guchar *>(text.get()),
                         gint(strlen(text.get())));
}

static void drag_end(GtkWidget *, GdkDragContext *, FolvanStandardView *view)
{
  // Also stops the scroll timer, in case the drag ends without a leave signal reaching this view.
  if (view->priv->drag_scroll_timer_id != 0)
    g_source_remove(std::exchange(view->priv->drag_scroll_timer_id, 0));
  free_path_list(&view->priv->drag_path_list);
}

/* ---- drop target ------------------------------------------------------------------------ */

/* New reference: the file a drop at (x, y) goes to (a folder or an executable under the
 * pointer, else the current folder); *path_return the row to highlight (NULL for the view). */
static FolvanFile *drop_target(FolvanStandardView *view, gint x, gint y, GtkTreePath **path_return)
{
  *path_return = nullptr;
  // A row that can take nothing, such as a text document, counts like empty space: its path is
  // freed and the current folder becomes the target. When a path is returned, the caller has to
  // free it.
  if (GtkTreePath *path = FOLVAN_STANDARD_VIEW_GET_CLASS(view)->get_path_at_pos(view, x, y)) {
    GtkTreeIter iter;
    if (gtk_tree_model_get_iter(GTK_TREE_MODEL(view->model), &iter, path)) {
      FolvanFile *file = folvan_list_model_get_file(view->model, &iter);
      if (folvan_file_is_directory(file) || folvan_file_is_executable(file)) {
        *path_return = path;
        return file;
      }
      g_object_unref(file);
    }
    gtk_tree_path_free(path);
  }
  FolvanFile *dir = current_directory(view);
  return dir != nullptr ? FOLVAN_FILE(g_object_ref(dir)) : nullptr;
}

/* A folder a direct-save or URL drop may write into: local, not in the trash, writable. */
static gboolean writable_local_folder(FolvanFile *file)
{
  return file != nullptr && folvan_file_is_directory(file) && !folvan_file_is_trashed(file) &&
         folvan_vfs_path_get_scheme(folvan_file_get_path(file)) == FOLVAN_VFS_PATH_SCHEME_FILE &&
         folvan_file_is_writable(file);
}

static void highlight(FolvanStandardView *view, FolvanFile *file, GtkTreePath *path,
                      gboolean whole_view)
{
  // Keeps three marks in step: the icon drawn for the target file, the highlighted row and the
  // frame round the whole view. Passing nulls and FALSE clears all of them. The frame is redrawn
  // only when it changes, because motion events come many times a second.
  g_object_set(view->icon_renderer, "drop-file", path != nullptr ? file : nullptr, nullptr);
  FOLVAN_STANDARD_VIEW_GET_CLASS(view)->highlight_path(view, path);
  if (whole_view != view->priv->drop_highlight) {
    view->priv->drop_highlight = whole_view;
    gtk_widget_queue_draw(GTK_WIDGET(view));
  }
}

// Scrolls while the pointer rests near an edge during a drag. It goes on by returning TRUE until
// one of the drag handlers or dispose removes it.
static gboolean drag_scroll_timer(gpointer data)
{
  auto *view = FOLVAN_STANDARD_VIEW(data);
  GDK_THREADS_ENTER();
  GtkWidget *child = child_of(view);
  if (GTK_WIDGET_REALIZED(child)) {
    gint x, y, w, h;
    gdk_window_get_pointer(child->window, &x, &y, nullptr);
    gdk_drawable_get_size(child->window, &w, &h);
    // The outer 40 pixels at each end scroll, faster towards the edge. With a height of 500, y =
    // 10 gives -30, y = 250 gives 0 and y = 480 gives 20; move doubles these, so the view goes 60
    // up, stays, or goes 40 down at each tick.
    auto offset = [](gint v, gint size) { return v <= 40 ? v - 40 : std::max(v + 40 - size, 0); };
    auto move = [](GtkAdjustment *adj, gint d) {
      if (adj == nullptr || d == 0)
        return;
      // When the contents are smaller than the page, upper minus page_size falls below lower. The
      // inner max keeps the limits in order, which std::clamp requires.
      const gdouble v = std::clamp(adj->value + 2 * d, adj->lower,
                                   std::max(adj->lower, adj->upper - adj->page_size));
      gtk_adjustment_set_value(adj, v);
    };
    move(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(view)), offset(y, h));
    move(gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(view)), offset(x, w));
  }
  GDK_THREADS_LEAVE();
  return TRUE;
}

static GdkDragAction uri_list_actions(FolvanStandardView *view, FolvanFile *target,
                                      GdkDragContext *context, GdkDragAction *suggested)
{
  *suggested = GdkDragAction(0);
  // Both results are zero by now, so callers may pass an uninitialised variable and read "refused"
  // when there is no target or no path.
  if (target == nullptr || view->priv->drop_path_list == nullptr)
    return GdkDragAction(0);
  return folvan_file_accepts_drop(target, view->priv->drop_path_list, context, suggested);
}

static gboolean drag_motion(GtkWidget *child, GdkDragContext *context, gint x, gint y, guint time,
                            FolvanStandardView *view)
{
  FolvanStandardViewPrivate *p = view->priv;
  // Started by the first motion and run every 50 ms, so scrolling goes on while the pointer is
  // held still and no motion arrives.
  if (p->drag_scroll_timer_id == 0)
    p->drag_scroll_timer_id = g_timeout_add_full(300, 50, drag_scroll_timer, view, nullptr);
  GdkAtom target = gtk_drag_dest_find_target(child, context, nullptr);
  // No common data type: the status says that a drop would be refused, and TRUE stops GTK from
  // offering the motion to a parent widget.
  if (target == GDK_NONE) {
    gdk_drag_status(context, GdkDragAction(0), time);
    return TRUE;
  }
  GtkTreePath *path = nullptr;
  folvan::FilePtr file(drop_target(view, x, y, &path));
  CharPtr name(gdk_atom_name(target));
  GdkDragAction suggested = GdkDragAction(0);
  // What may be done with a URI list depends on the files in it, so the paths have to be here
  // before an answer is possible. The first motion therefore asks for them and reports no action,
  // and drag_data_received sends the real answer.
  if (g_str_equal(name.get(), "text/uri-list")) {
    if (!p->drop_data_ready) {
      /* the answer arrives as drag-data-received before any drop */
      gtk_drag_get_data(child, context, target, time);
      gdk_drag_status(context, GdkDragAction(0), time);
      if (path != nullptr)
        gtk_tree_path_free(path);
      return TRUE;
    }
    const GdkDragAction actions = uri_list_actions(view, file.get(), context, &suggested);
    // Marks appear only for a drop that would be accepted: the row when there is one, else the
    // frame round the view.
    highlight(view, file.get(), actions != 0 ? path : nullptr, actions != 0 && path == nullptr);
  } else if (writable_local_folder(file.get())) {
    // For a direct save or a URL only the target folder matters, so the source's own suggestion is
    // accepted. For other targets suggested stays zero and the drop is refused.
    suggested = context->suggested_action;
    highlight(view, file.get(), path, path == nullptr);
  }
  p->reported_action = suggested;
  gdk_drag_status(context, suggested, time);
  if (path != nullptr)
    gtk_tree_path_free(path);
  return TRUE;
}

static void drag_leave(GtkWidget *, GdkDragContext *, guint, FolvanStandardView *view)
{
  FolvanStandardViewPrivate *p = view->priv;
  if (p->drag_scroll_timer_id != 0)
    g_source_remove(std::exchange(p->drag_scroll_timer_id, 0));
  highlight(view, nullptr, nullptr, FALSE);
  /* a drop still to come keeps its data: leave is sent before the drop */
  if (!p->drop_occurred) {
    // These paths belong to the drag that has just left; the next one has to ask for its own.
    p->drop_data_ready = FALSE;
    free_path_list(&p->drop_path_list);
  }
}

gboolean folvan_standard_view_xds_name_is_valid(const gchar *name, gsize length)
{
  // The name must be exactly one component: "a.txt" passes, while ".", ".." and "a/b" do not. A
  // zero byte inside is refused too, because the path functions stop there and would use a shorter
  // name than the one tested.
  if (name == nullptr || length == 0 || memchr(name, '\0', length) != nullptr)
    return FALSE;
  const std::string_view n(name, length);
  return n != "." && n != ".." && n.find('/') == std::string_view::npos;
}

/* The proposed name of a direct-save source, read to the property's exact length; empty when
 * the property is missing. */
static std::string xds_read_name(GdkDragContext *context)
{
  guchar *data = nullptr;
  gint length = 0;
  GdkAtom type;
  gint format;
  std::string name;
  // Reads at most 1024 bytes and accepts only 8-bit text/plain. Anything else leaves the name
  // empty, which the name check in drag_drop then refuses.
  if (gdk_property_get(context->source_window, gdk_atom_intern_static_string("XdndDirectSave0"),
                       gdk_atom_intern_static_string("text/plain"), 0, 1024, FALSE, &type, &format,
                       &length, &data) &&
      data != nullptr && format == 8)
    name.assign(reinterpret_cast<const char *>(data), size_t(length));
  g_free(data);
  return name;
}

static void xds_set_property(GdkDragContext *context, const std::string &value)
{
  // The value goes out with its length and without a terminating zero; an empty string leaves the
  // property present but empty.
  gdk_property_change(context->source_window, gdk_atom_intern_static_string("XdndDirectSave0"),
                      gdk_atom_intern_static_string("text/plain"), 8, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar *>(value.data()), gint(value.size()));
}

static gboolean drag_drop(GtkWidget *child, GdkDragContext *context, gint x, gint y, guint time,
                          FolvanStandardView *view)
{
  GdkAtom target = gtk_drag_dest_find_target(child, context, nullptr);
  GtkTreePath *path = nullptr;
  folvan::FilePtr file(drop_target(view, x, y, &path));
  if (path != nullptr)
    gtk_tree_path_free(path);
  // FALSE tells GTK that this is no place to drop, and no data is asked for.
  if (target == GDK_NONE || !file)
    return FALSE;
  // In a direct save the source proposes a file name in a property on its window, the target
  // answers there with the full URI, and the source then writes the file itself. The name comes
  // from another program, so it is checked before it becomes part of a path.
  if (target == gdk_atom_intern_static_string("XdndDirectSave0")) {
    if (!writable_local_folder(file.get()))
      return FALSE;
    const std::string name = xds_read_name(context);
    if (!folvan_standard_view_xds_name_is_valid(name.data(), name.size())) {
      folvan_dialogs_show_error(view, nullptr, _("Invalid filename provided by XDS drag site"));
      return FALSE;
    }
    PathPtr dest(folvan_vfs_path_relative(folvan_file_get_path(file.get()), name.c_str()));
    CharPtr uri(folvan_vfs_path_dup_uri(dest.get()));
    // Must be in place before the data is requested, as that request is the source's sign to read
    // the URI and save.
    xds_set_property(context, uri.get());
  }
  // Set before the request, so that the handler of the reply takes it for the drop and not for
  // another motion.
  view->priv->drop_occurred = TRUE;
  gtk_drag_get_data(child, context, target, time);
  return TRUE;
}

/* The title of a URL drop as one file-name component. */
static std::string url_link_base(const gchar *title)
{
  // "News/Today" becomes "News_Today"; a null or empty title and the names "." and ".." become
  // "link", as none of them can name a new file.
  std::string base = title != nullptr ? title : "";
  for (char &c : base)
    if (c == '/')
      c = '_';
  if (base.empty() || base == "." || base == "..")
    base = "link";
  return base;
}

gchar *folvan_standard_view_create_url_link(const gchar *folder, const gchar *url,
                                            const gchar *title, GError **error)
{
  g_return_val_if_fail(folder != nullptr && url != nullptr, nullptr);
  const std::string base = url_link_base(title);
  GKeyFile *key_file = g_key_file_new();
  const char *group = "Desktop Entry";
  g_key_file_set_string(key_file, group, "Version", "1.0");
  g_key_file_set_string(key_file, group, "Encoding", "UTF-8");
  g_key_file_set_string(key_file, group, "Type", "Link");
  // The entry keeps the title as it came, slashes included; only the file name uses the cleaned
  // form.
  g_key_file_set_string(key_file, group, "Name", title != nullptr ? title : base.c_str());
  g_key_file_set_string(key_file, group, "Icon", "gnome-fs-bookmark");
  g_key_file_set_string(key_file, group, "URL", url);
  gsize length = 0;
  CharPtr text(g_key_file_to_data(key_file, &length, nullptr));
  g_key_file_free(key_file);

  // Tries the plain name first and then numbers: for "Home" these are Home.desktop, Home0.desktop
  // and so on to Home99.desktop, 101 names in all. Only an existing file leads to the next name;
  // another error, such as a missing permission, ends the search at once.
  for (int i = -1; i < 100; ++i) {
    std::string name = base + (i < 0 ? std::string() : std::to_string(i)) + ".desktop";
    CharPtr file(g_build_filename(folder, name.c_str(), nullptr));
    /* exclusive: an existing file, or a link planted under the name, is never written */
    const int fd = g_open(file.get(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST)
      continue;
    if (fd < 0) {
      const int e = errno;
      g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(e), "%s", g_strerror(e));
      return nullptr;
    }
    // A write that stores fewer bytes than asked for counts as a failure, so that no shortened
    // entry is left behind.
    const gboolean ok = write(fd, text.get(), length) == ssize_t(length);
    // Saved at once, because close and unlink may set errno anew before the error is reported.
    const int e = errno;
    close(fd);
    if (!ok) {
      g_unlink(file.get());
      g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(e), "%s", g_strerror(e));
      return nullptr;
    }
    // The path passes to the caller, who frees it.
    return file.release();
  }
  // Reached only when all the names were taken.
  g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_EXIST, "%s", g_strerror(EEXIST));
  return nullptr;
}

gboolean folvan_standard_view_drop_uri_list(FolvanStandardView *view, FolvanFile *target,
                                            const gchar *data, GdkDragAction action)
{
  g_return_val_if_fail(FOLVAN_IS_STANDARD_VIEW(view), FALSE);
  g_return_val_if_fail(FOLVAN_IS_FILE(target), FALSE);
  g_return_val_if_fail(data != nullptr, FALSE);
  // Text without a usable path ends here, before the target is looked at.
  PathListPtr paths(folvan_vfs_path_list_from_string(data, nullptr));
  if (!paths)
    return FALSE;
  FolvanVfsPath *target_path = folvan_file_get_path(target);
  if (!folvan_file_is_directory(target)) {
    /* an executable gets the files as its arguments */
    return folvan_file_execute(target, gtk_widget_get_screen(GTK_WIDGET(view)), paths.get(),
                               nullptr);
  }
  FolvanApplication *app = folvan_application_get();
  // The new files can be selected only if they appear in this view, so the closure is made just
  // for drops on the folder shown. For another target the closure of an earlier operation also
  // stays valid.
  GClosure *closure = current_directory(view) == target ? new_files_closure(view) : nullptr;
  gboolean ok = TRUE;
  switch (action) {
  case GDK_ACTION_COPY:
    folvan_application_copy_into(app, view, paths.get(), target_path, closure);
    break;
  case GDK_ACTION_MOVE:
    folvan_application_move_into(app, view, paths.get(), target_path, closure);
    break;
  case GDK_ACTION_LINK:
    folvan_application_link_into(app, view, paths.get(), target_path, closure);
    break;
  // Expects one settled action. A combination, or an ASK that nobody has answered, starts nothing
  // and reports failure.
  default:
    ok = FALSE;
  }
  g_object_unref(app);
  return ok;
}

static gboolean received_netscape_url(FolvanStandardView *view, FolvanFile *target,
                                      const gchar *data)
{
  gchar **parts = g_strsplit(data, "\n", -1);
  gboolean ok = FALSE;
  // The data has to be exactly two lines, the URL and then the title. The folder must be a local
  // one, as the link file is written with plain file calls.
  if (g_strv_length(parts) == 2 && writable_local_folder(target)) {
    CharPtr folder(folvan_vfs_path_dup_string(folvan_file_get_path(target)));
    ErrorPtr err;
    CharPtr file(folvan_standard_view_create_url_link(folder.get(), parts[0], parts[1], err.out()));
    ok = bool(file);
    if (!ok)
      folvan_dialogs_show_error(view, err.get(), _("Failed to create a link for the URL \"%s\""),
                                parts[0]);
  }
  g_strfreev(parts);
  return ok;
}

static void drag_data_received(GtkWidget *, GdkDragContext *context, gint x, gint y,
                               GtkSelectionData *data, guint info, guint time,
                               FolvanStandardView *view)
{
  FolvanStandardViewPrivate *p = view->priv;
  // Serves two requests, the one from a motion and the one from the drop, told apart by
  // drop_occurred. The paths are stored once per drag, at the first answer.
  if (info == TARGET_URI_LIST && !p->drop_data_ready && data->format == 8 && data->length > 0) {
    std::string text(reinterpret_cast<const char *>(data->data), size_t(data->length));
    p->drop_path_list = folvan_vfs_path_list_from_string(text.c_str(), nullptr);
    // Set even when no path could be read, so that the motions do not ask again and again;
    // uri_list_actions then refuses for want of paths.
    p->drop_data_ready = TRUE;
  }
  if (!std::exchange(p->drop_occurred, FALSE)) {
    /* answer the motion that asked for the data now, so that a drop without further motion
     * is not refused */
    if (info == TARGET_URI_LIST && p->drop_data_ready) {
      GtkTreePath *path = nullptr;
      folvan::FilePtr file(drop_target(view, x, y, &path));
      GdkDragAction suggested;
      const GdkDragAction actions = uri_list_actions(view, file.get(), context, &suggested);
      highlight(view, file.get(), actions != 0 ? path : nullptr, actions != 0 && path == nullptr);
      p->reported_action = suggested;
      gdk_drag_status(context, suggested, time);
      if (path != nullptr)
        gtk_tree_path_free(path);
    }
    return;
  }
  GtkTreePath *path = nullptr;
  folvan::FilePtr file(drop_target(view, x, y, &path));
  // The row was highlighted during the motion; from here on only the file matters.
  if (path != nullptr)
    gtk_tree_path_free(path);
  gboolean success = FALSE;
  if (file && info == TARGET_URI_LIST) {
    GdkDragAction suggested;
    const GdkDragAction actions = uri_list_actions(view, file.get(), context, &suggested);
    // The target is asked again, since the pointer may have moved since the last motion. ASK alone
    // among the answers is not enough: one real operation has to be possible.
    if (actions & (GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK)) {
      GdkDragAction chosen = context->action;
      // The user picks from a menu; zero means that nothing was chosen, and then the drop ends
      // without success.
      if (chosen == GDK_ACTION_ASK)
        chosen = folvan_dnd_ask(GTK_WIDGET(view), file.get(), p->drop_path_list, time, actions);
      if (chosen != 0 && data->length > 0) {
        std::string text(reinterpret_cast<const char *>(data->data), size_t(data->length));
        success = folvan_standard_view_drop_uri_list(view, file.get(), text.c_str(), chosen);
      }
    }
  } else if (file && info == TARGET_XDS) {
    // The source replies with one byte. S means that it has saved the file, so the folder is read
    // again to show it; F means that it could not, and the emptied property tells it that this
    // side does not save the file either.
    if (data->format == 8 && data->length == 1 && data->data[0] == 'F')
      xds_set_property(context, std::string());
    else if (data->format == 8 && data->length == 1 && data->data[0] == 'S' &&
             folvan_file_is_directory(file.get())) {
      FolvanFolder *folder = folvan_folder_get_for_file(file.get());
      folvan_folder_reload(folder);
      g_object_unref(folder);
    }
    success = TRUE;
  } else if (file && info == TARGET_NETSCAPE_URL && data->format == 8 && data->length > 0) {
    std::string text(reinterpret_cast<const char *>(data->data), size_t(data->length));
    success = received_netscape_url(view, file.get(), text.c_str());
  }
  // The delete argument is FALSE even for a move, because the operation started here moves the
  // files itself and the source must not remove anything.
  gtk_drag_finish(context, success, FALSE, time);
  p->drop_occurred = FALSE;
  // drop_occurred is FALSE again by now, so the leave handler clears the marks and the timer and
  // frees the paths too. The next drag starts without old data.
  drag_leave(nullptr, context, time, view);
  p->drop_data_ready = FALSE;
  free_path_list(&p->drop_path_list);
}

static gboolean child_expose(GtkWidget *child, GdkEventExpose *, FolvanStandardView *view)
{
  // Connected to run after the child's own drawing, so the frame lies on top of the rows.
  if (!view->priv->drop_highlight)
    return FALSE;
  GtkAllocation *a = &child->allocation;
  // A widget without a window of its own draws in its parent's, where its place is its allocation;
  // with its own window the drawing starts at 0.
  const gint x = GTK_WIDGET_NO_WINDOW(child) ? a->x : 0;
  const gint y = GTK_WIDGET_NO_WINDOW(child) ? a->y : 0;
  GdkWindow *window = child->window;
  gtk_paint_shadow(child->style, window, GTK_STATE_NORMAL, GTK_SHADOW_OUT, nullptr, child, "dnd", x,
                   y, a->width, a->height);
  // An unfilled GDK rectangle covers one pixel more than its width. For a child 100 wide at 0 it
  // starts at 1 with width 97 and ends at 98, one pixel inside the shadow on both sides.
  gdk_draw_rectangle(window, child->style->black_gc, FALSE, x + 1, y + 1, a->width - 3,
                     a->height - 3);
  return FALSE;
}

/* ---- zoom, flags, loading --------------------------------------------------------------- */

static void set_zoom_level(FolvanView *v, FolvanZoomLevel zoom_level)
{
  auto *view = FOLVAN_STANDARD_VIEW(v);
  // An unchanged level returns early, so neither the bindings nor the preferences are touched.
  if (view->priv->zoom_level == zoom_level)
    return;
  view->priv->zoom_level = zoom_level;
  // The notification does the visible work: a binding made in init passes the level on to the icon
  // renderer's size.
  g_object_notify(G_OBJECT(view), "zoom-level");
  FolvanFile *dir = current_directory(view);
  // When the folder has a stored icon size of its own, the level counts as that folder's matter
  // and the general preference keeps its value.
  const gboolean folder_has_zoom =
      dir != nullptr &&
      folvan_file_get_metadata(dir, FOLVAN_METAFILE_KEY_ICON_SIZE, nullptr) != nullptr;
  const gchar *pref = FOLVAN_STANDARD_VIEW_GET_CLASS(view)->zoom_level_property_name;
  if (!folder_has_zoom && pref != nullptr)
    g_object_set(view->preferences, pref, zoom_level, nullptr);
}

static void reset_zoom(FolvanView *v)
{
  auto *view = FOLVAN_STANDARD_VIEW(v);
  const gchar *pref = FOLVAN_STANDARD_VIEW_GET_CLASS(view)->zoom_level_property_name;
  // The default is taken from the definition of the preference itself, so it is not written down a
  // second time here. A subclass that names no preference gets the normal level.
  GParamSpec *spec = pref != nullptr
                         ? g_object_class_find_property(G_OBJECT_GET_CLASS(view->preferences), pref)
                         : nullptr;
  const FolvanZoomLevel level = spec != nullptr
                                    ? FolvanZoomLevel(G_PARAM_SPEC_ENUM(spec)->default_value)
                                    : FOLVAN_ZOOM_LEVEL_NORMAL;
  folvan_view_set_zoom_level(v, level);
}

static void apply_thumbnails(FolvanStandardView *view)
{
  // There is no factory until the view is realized; realize calls this again, so flags set earlier
  // are not lost.
  if (view->priv->icon_factory != nullptr)
    folvan_icon_factory_set_show_thumbnails(
        view->priv->icon_factory, (view->priv->view_flags & FOLVAN_VIEW_FLAG_THUMBNAILS) != 0);
}

static void set_view_flags(FolvanStandardView *view, gint flags)
{
  // Flags that show neither icons nor names are refused as a whole: the old ones stay and nobody
  // is notified.
  if ((flags & (FOLVAN_VIEW_FLAG_ICONS | FOLVAN_VIEW_FLAG_NAMES)) == 0)
    return;
  view->priv->view_flags = flags;
  g_object_set(view->icon_renderer, "visible", (flags & FOLVAN_VIEW_FLAG_ICONS) != 0, nullptr);
  g_object_set(view->name_renderer, "visible", (flags & FOLVAN_VIEW_FLAG_NAMES) != 0, nullptr);
  g_object_set(view->meta_renderer, "visible", (flags & FOLVAN_VIEW_FLAG_META) != 0, nullptr);
  apply_thumbnails(view);
  // Init sets the first flags before the subclass has added its child, so there may be nothing to
  // redraw yet.
  if (GtkWidget *child = child_of(view))
    gtk_widget_queue_draw(child);
  g_object_notify(G_OBJECT(view), "view-flags");
}

static void scroll_to_file_now(FolvanStandardView *view, FolvanFile *file, gboolean select,
                               gboolean use_align, gfloat row_align, gfloat col_align)
{
  GtkTreeIter iter;
  // A file without a row, for instance a hidden one, is passed over silently and the selection
  // stays as it was.
  if (!folvan_list_model_get_iter_for_file(view->model, file, &iter))
    return;
  GtkTreePath *path = gtk_tree_model_get_path(GTK_TREE_MODEL(view->model), &iter);
  auto *klass = FOLVAN_STANDARD_VIEW_GET_CLASS(view);
  klass->scroll_to_path(view, path, use_align, row_align, col_align);
  if (select)
    selection_batch(view, [&] {
      klass->unselect_all(view);
      klass->select_path(view, path);
    });
  gtk_tree_path_free(path);
}

static void set_loading(FolvanStandardView *view, gboolean loading)
{
  FolvanStandardViewPrivate *p = view->priv;
  // Brought to 0 or 1, so the comparison does not take two different true values for a change.
  loading = loading != FALSE;
  if (p->loading == loading)
    return;
  // Stored before the waiting requests run, because the paths they take must already find the view
  // as loaded.
  p->loading = loading;
  if (!loading) {
    // The field is emptied before the file is used, so a request made from within cannot handle it
    // twice. Scrolling comes before the waiting selection, and files just created therefore have
    // the last word on what is selected.
    if (FolvanFile *file = std::exchange(p->scroll_file, nullptr)) {
      scroll_to_file_now(view, file, p->scroll_select, p->scroll_use_align, p->scroll_row_align,
                         p->scroll_col_align);
      g_object_unref(file);
    }
    if (GList *pending = std::exchange(p->pending_selection, nullptr)) {
      select_files_now(view, pending);
      folvan_vfs_path_list_free(pending);
    }
  }
  // The text depends on the loading state, so it is stale in both directions.
  g_clear_pointer(&p->statusbar_text, g_free);
  // Both notifications are held until the end, so listeners of either find the two properties
  // agreeing.
  g_object_freeze_notify(G_OBJECT(view));
  g_object_notify(G_OBJECT(view), "loading");
  g_object_notify(G_OBJECT(view), "statusbar-text");
  g_object_thaw_notify(G_OBJECT(view));
}

/* ---- interfaces ------------------------------------------------------------------------- */

static FolvanFile *get_current_directory(FolvanNavigator *navigator)
{
  return current_directory(FOLVAN_STANDARD_VIEW(navigator));
}

static void set_current_directory(FolvanNavigator *navigator, FolvanFile *dir)
{
  auto *view = FOLVAN_STANDARD_VIEW(navigator);
  FolvanStandardViewPrivate *p = view->priv;
  GtkWidget *child = child_of(view);
  // The old folder is cut off first, or the end of its loading would still change this view.
  // Ending the loading state here also settles requests that waited for the old folder, while its
  // rows are still in the model.
  if (p->loading_binding != nullptr) {
    qel_binding_unbind(std::exchange(p->loading_binding, nullptr));
    set_loading(view, FALSE);
  }
  // The child lets go of the model while the rows are exchanged, so it does not have to follow
  // each removed and added row; it gets the model back below.
  g_object_set(child, "model", nullptr, nullptr);
  if (dir == nullptr) {
    folvan_list_model_set_folder(view->model, nullptr);
  } else {
    // A new folder starts at its top left corner and not where the last one was scrolled to.
    gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(view)), 0);
    gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(view)), 0);
    FolvanFolder *folder = folvan_folder_get_for_file(dir);
    // Passes the folder's loading state on to this view's property. The callback clears the
    // borrowed pointer and ends the loading state when the binding goes, so nothing later unbinds
    // a binding that no longer exists.
    p->loading_binding = qel_binding_new_full(
        G_OBJECT(folder), "loading", G_OBJECT(view), "loading", nullptr,
        +[](gpointer data) {
          auto *v = FOLVAN_STANDARD_VIEW(data);
          v->priv->loading_binding = nullptr;
          set_loading(v, FALSE);
        },
        view);
    // The binding is made before the rows arrive, so that the view already follows the folder's
    // loading state while the model fills.
    folvan_list_model_set_folder(view->model, folder);
    g_object_unref(folder);
  }
  g_object_set(child, "model", view->model, nullptr);
  // Whether the folder is writable or in the trash may differ from the last one, even if nothing
  // was selected in either.
  update_actions(view);
  g_object_notify(G_OBJECT(view), "current-directory");
}

static void navigator_init(FolvanNavigatorIface *iface)
{
  iface->get_current_directory = get_current_directory;
  iface->set_current_directory = set_current_directory;
  /* a location selector asks for the folder menu, whatever is selected */
  iface->popup_folder_menu = [](FolvanNavigator *navigator) {
    folder_menu(FOLVAN_STANDARD_VIEW(navigator), 0, gtk_get_current_event_time());
  };
}

static GList *get_selected_files(FolvanComponent *component)
{
  // Borrowed: the next selection change frees this list, so a caller that wants to keep it has to
  // copy it.
  return FOLVAN_STANDARD_VIEW(component)->priv->selected_files;
}

static void set_selected_files(FolvanComponent *component, GList *files)
{
  auto *view = FOLVAN_STANDARD_VIEW(component);
  // Files without a row are left out by the model. A null list clears the selection.
  GList *paths = folvan_list_model_get_paths_for_files(view->model, files);
  select_paths(view, paths);
  free_tree_paths(paths);
  if (files != nullptr) {
    GtkTreeIter iter;
    // The first file of the list given is brought into view, whatever its place among the rows.
    if (folvan_list_model_get_iter_for_file(view->model, FOLVAN_FILE(files->data), &iter)) {
      GtkTreePath *path = gtk_tree_model_get_path(GTK_TREE_MODEL(view->model), &iter);
      FOLVAN_STANDARD_VIEW_GET_CLASS(view)->scroll_to_path(view, path, FALSE, 0.0f, 0.0f);
      gtk_tree_path_free(path);
    }
  }
}

static GtkUIManager *get_ui_manager(FolvanComponent *component)
{
  return FOLVAN_STANDARD_VIEW(component)->ui_manager;
}

/* update_now: apply the removal to the menus at once; not while the view goes, when the
 * window's menus may already be destroyed and the UI manager goes with them. */
static void replace_ui_manager(FolvanStandardView *view, GtkUIManager *ui_manager,
                               gboolean update_now)
{
  auto *klass = FOLVAN_STANDARD_VIEW_GET_CLASS(view);
  // The same manager again changes nothing, so the menus are not taken down and built up for no
  // reason.
  if (view->ui_manager == ui_manager)
    return;
  // The view's pointer is cleared before the removal starts, so code called on the way finds no
  // manager. What was merged on top comes off first: the extensions' items, then the group and the
  // subclass's part, then the view's own menus.
  if (GtkUIManager *old = std::exchange(view->ui_manager, nullptr)) {
    remove_custom_actions(view, old);
    gtk_ui_manager_remove_action_group(old, view->action_group);
    if (klass->disconnect_ui_manager != nullptr)
      klass->disconnect_ui_manager(view, old);
    gtk_ui_manager_remove_ui(old, std::exchange(view->priv->ui_merge_id, 0));
    if (update_now)
      gtk_ui_manager_ensure_update(old);
    g_object_unref(old);
  }
  if (ui_manager != nullptr) {
    view->ui_manager = GTK_UI_MANAGER(g_object_ref(ui_manager));
    // The group goes in before the menu description that names its actions, and the subclass adds
    // its part last, when the placeholders exist.
    gtk_ui_manager_insert_action_group(ui_manager, view->action_group, -1);
    ErrorPtr err;
    view->priv->ui_merge_id = gtk_ui_manager_add_ui_from_string(ui_manager, kUi, -1, err.out());
    // An error in the description leaves the view without its menus but otherwise working; the
    // merge id is then 0.
    if (err)
      g_warning("the view's menus: %s", err->message);
    if (klass->connect_ui_manager != nullptr)
      klass->connect_ui_manager(view, ui_manager);
  }
  g_object_notify(G_OBJECT(view), "ui-manager");
}

static void set_ui_manager(FolvanComponent *component, GtkUIManager *ui_manager)
{
  replace_ui_manager(FOLVAN_STANDARD_VIEW(component), ui_manager, TRUE);
}

static void component_init(FolvanComponentIface *iface)
{
  iface->get_selected_files = get_selected_files;
  iface->set_selected_files = set_selected_files;
  iface->get_ui_manager = get_ui_manager;
  iface->set_ui_manager = set_ui_manager;
}

static gboolean get_loading(FolvanView *v)
{
  return FOLVAN_STANDARD_VIEW(v)->priv->loading;
}

static const gchar *get_statusbar_text(FolvanView *v)
{
  auto *view = FOLVAN_STANDARD_VIEW(v);
  FolvanStandardViewPrivate *p = view->priv;
  // The text stays cached until a change of selection, file count or loading clears it. It belongs
  // to the view, so callers must not free it or keep it past such a change.
  if (p->statusbar_text != nullptr)
    return p->statusbar_text;
  // This text is not stored in the cache, since it belongs to the translation catalogue and must
  // not be freed. With files selected, their description is shown even during loading.
  if (p->selected_files == nullptr && p->loading)
    return _("Loading folder contents...");
  /* the selected files are at hand: no list of 100,000 paths made again for the text */
  p->statusbar_text =
      folvan_list_model_get_statusbar_text_for_files(view->model, p->selected_files);
  return p->statusbar_text;
}

static gboolean get_show_hidden(FolvanView *v)
{
  return folvan_list_model_get_show_hidden(FOLVAN_STANDARD_VIEW(v)->model);
}

static void set_show_hidden(FolvanView *v, gboolean show_hidden)
{
  folvan_list_model_set_show_hidden(FOLVAN_STANDARD_VIEW(v)->model, show_hidden);
  g_object_notify(G_OBJECT(v), "show-hidden");
}

static FolvanZoomLevel get_zoom_level(FolvanView *v)
{
  return FOLVAN_STANDARD_VIEW(v)->priv->zoom_level;
}

static void reload(FolvanView *v)
{
  if (FolvanFolder *folder = folvan_list_model_get_folder(FOLVAN_STANDARD_VIEW(v)->model))
    folvan_folder_reload(folder);
}

static gboolean get_visible_range(FolvanView *v, FolvanFile **start_file, FolvanFile **end_file)
{
  auto *view = FOLVAN_STANDARD_VIEW(v);
  GtkTreePath *start = nullptr, *end = nullptr;
  // On TRUE the hook has filled both paths, and they are freed here. The files returned are new
  // references for the caller, and either output may be null when it is not wanted.
  if (!FOLVAN_STANDARD_VIEW_GET_CLASS(view)->get_visible_range(view, &start, &end))
    return FALSE;
  auto file_at = [view](GtkTreePath *path) -> FolvanFile * {
    GtkTreeIter iter;
    return gtk_tree_model_get_iter(GTK_TREE_MODEL(view->model), &iter, path)
               ? folvan_list_model_get_file(view->model, &iter)
               : nullptr;
  };
  if (start_file != nullptr)
    *start_file = file_at(start);
  if (end_file != nullptr)
    *end_file = file_at(end);
  gtk_tree_path_free(start);
  gtk_tree_path_free(end);
  return TRUE;
}

static void scroll_to_file(FolvanView *v, FolvanFile *file, gboolean select, gboolean use_align,
                           gfloat row_align, gfloat col_align)
{
  auto *view = FOLVAN_STANDARD_VIEW(v);
  FolvanStandardViewPrivate *p = view->priv;
  // Rows may still be missing, so the request is kept with a reference to the file, and
  // set_loading carries it out. Only the latest request survives.
  if (p->loading) {
    if (p->scroll_file != nullptr)
      g_object_unref(p->scroll_file);
    p->scroll_file = FOLVAN_FILE(g_object_ref(file));
    p->scroll_select = select;
    p->scroll_use_align = use_align;
    p->scroll_row_align = row_align;
    p->scroll_col_align = col_align;
    return;
  }
  scroll_to_file_now(view, file, select, use_align, row_align, col_align);
}

static void view_init(FolvanViewIface *iface)
{
  iface->get_loading = get_loading;
  iface->get_statusbar_text = get_statusbar_text;
  iface->get_show_hidden = get_show_hidden;
  iface->set_show_hidden = set_show_hidden;
  iface->get_zoom_level = get_zoom_level;
  iface->set_zoom_level = set_zoom_level;
  iface->reset_zoom = reset_zoom;
  iface->reload = reload;
  iface->get_visible_range = get_visible_range;
  iface->scroll_to_file = scroll_to_file;
}

/* ---- object ----------------------------------------------------------------------------- */

static void get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  auto *view = FOLVAN_STANDARD_VIEW(object);
  switch (prop_id) {
  case PROP_CURRENT_DIRECTORY:
    g_value_set_object(value, current_directory(view));
    break;
  case PROP_LOADING:
    g_value_set_boolean(value, view->priv->loading);
    break;
  case PROP_SELECTED_FILES:
    /* lent, not copied: the bindings hand it on at once, and g_object_get still copies it */
    g_value_set_static_boxed(value, view->priv->selected_files);
    break;
  case PROP_SHOW_HIDDEN:
    g_value_set_boolean(value, get_show_hidden(FOLVAN_VIEW(view)));
    break;
  case PROP_STATUSBAR_TEXT:
    g_value_set_static_string(value, get_statusbar_text(FOLVAN_VIEW(view)));
    break;
  case PROP_UI_MANAGER:
    g_value_set_object(value, view->ui_manager);
    break;
  case PROP_ZOOM_LEVEL:
    g_value_set_enum(value, view->priv->zoom_level);
    break;
  case PROP_VIEW_FLAGS:
    g_value_set_int(value, view->priv->view_flags);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  auto *view = FOLVAN_STANDARD_VIEW(object);
  switch (prop_id) {
  case PROP_CURRENT_DIRECTORY:
    set_current_directory(FOLVAN_NAVIGATOR(view), FOLVAN_FILE(g_value_get_object(value)));
    break;
  case PROP_LOADING:
    // Writable because the binding to the folder sets the loading state through this property.
    set_loading(view, g_value_get_boolean(value));
    break;
  case PROP_SELECTED_FILES:
    set_selected_files(FOLVAN_COMPONENT(view), static_cast<GList *>(g_value_get_boxed(value)));
    break;
  case PROP_SHOW_HIDDEN:
    set_show_hidden(FOLVAN_VIEW(view), g_value_get_boolean(value));
    break;
  case PROP_UI_MANAGER:
    set_ui_manager(FOLVAN_COMPONENT(view), GTK_UI_MANAGER(g_value_get_object(value)));
    break;
  case PROP_ZOOM_LEVEL:
    set_zoom_level(FOLVAN_VIEW(view), FolvanZoomLevel(g_value_get_enum(value)));
    break;
  case PROP_VIEW_FLAGS:
    set_view_flags(view, g_value_get_int(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void row_deleted_before(GtkTreeModel *, GtkTreePath *path, FolvanStandardView *view)
{
  auto *klass = FOLVAN_STANDARD_VIEW_GET_CLASS(view);
  FolvanStandardViewPrivate *p = view->priv;
  // Connected before the child gets the model, so it runs while the child's selection still
  // includes the row. Only a single selected row is followed; with several, the selection simply
  // shrinks.
  if (p->selected_files == nullptr || p->selected_files->next != nullptr ||
      !klass->path_is_selected(view, path))
    return;
  g_clear_pointer(&p->select_after_delete, gtk_tree_path_free);
  p->select_after_delete = gtk_tree_path_copy(path);
  // Deleting row 7 leads to row 6. For row 0 the step back fails and the path stays at 0, which
  // after the deletion is the row that came next.
  gtk_tree_path_prev(p->select_after_delete);
}

static void row_deleted_after(GtkTreeModel *model, GtkTreePath *, FolvanStandardView *view)
{
  // Runs after the other handlers of the deletion, so the child has already dropped the row. The
  // field is emptied first, and the lookup fails harmlessly when the last row has gone.
  GtkTreePath *path = std::exchange(view->priv->select_after_delete, nullptr);
  if (path == nullptr)
    return;
  GtkTreeIter iter;
  if (gtk_tree_model_get_iter(model, &iter, path)) {
    auto *klass = FOLVAN_STANDARD_VIEW_GET_CLASS(view);
    klass->set_cursor(view, path, FALSE);
    klass->select_path(view, path);
  }
  gtk_tree_path_free(path);
}

static void model_error(FolvanListModel *, const GError *error, FolvanStandardView *view)
{
  FolvanFile *dir = current_directory(view);
  folvan_dialogs_show_error(view, error, _("Failed to open directory \"%s\""),
                            dir != nullptr ? folvan_file_get_display_name(dir) : "");
}

static void sort_column_changed(GtkTreeSortable *sortable, FolvanStandardView *view)
{
  gint column;
  GtkSortType order;
  // FALSE means that no particular column is sorted by, and then the stored preference stays.
  if (gtk_tree_sortable_get_sort_column_id(sortable, &column, &order))
    g_object_set(view->preferences, "last-sort-column", column, "last-sort-order", order, nullptr);
}

static void folvan_standard_view_init(FolvanStandardView *view)
{
  view->priv =
      static_cast<FolvanStandardViewPrivate *>(folvan_standard_view_get_instance_private(view));
  FolvanStandardViewPrivate *p = view->priv;
  p->zoom_level = FOLVAN_ZOOM_LEVEL_NORMAL;
  p->view_flags = FOLVAN_VIEW_FLAGS_DEFAULT;
  view->preferences = folvan_preferences_get();

  // Given null, GTK makes the adjustments itself.
  gtk_scrolled_window_set_hadjustment(GTK_SCROLLED_WINDOW(view), nullptr);
  gtk_scrolled_window_set_vadjustment(GTK_SCROLLED_WINDOW(view), nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(view), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(view), GTK_SHADOW_IN);

  view->action_group = gtk_action_group_new("FolvanStandardView");
  // Set before the entries are added, because labels and tooltips are translated at that point.
  gtk_action_group_set_translation_domain(view->action_group, GETTEXT_PACKAGE);
  gtk_action_group_add_actions(view->action_group, action_entries, G_N_ELEMENTS(action_entries),
                               view);
  // Not one of action_entries: it reports the choice through two signals of its own, so it is
  // added to the group by hand under the name that kUi and update_actions use.
  GtkAction *templates = folvan_templates_action_new("create-document", _("Create _Document"));
  g_signal_connect_swapped(templates, "create-empty-file", G_CALLBACK(create_empty_file), view);
  g_signal_connect_swapped(templates, "create-template", G_CALLBACK(create_template), view);
  gtk_action_group_add_action(view->action_group, templates);
  g_object_unref(templates);

  view->model = folvan_list_model_new();
  // The pair surrounds a deletion: the first handler notes the neighbouring row, and the second,
  // connected to run after the others, selects it.
  g_signal_connect(view->model, "row-deleted", G_CALLBACK(row_deleted_before), view);
  g_signal_connect_after(view->model, "row-deleted", G_CALLBACK(row_deleted_after), view);
  g_signal_connect(view->model, "error", G_CALLBACK(model_error), view);
  // These bindings let a changed preference reach the model without a handler here.
  qel_binding_new(G_OBJECT(view->preferences), "misc-case-sensitive", G_OBJECT(view->model),
                  "case-sensitive");
  qel_binding_new(G_OBJECT(view->preferences), "misc-date-style", G_OBJECT(view->model),
                  "date-style");
  qel_binding_new(G_OBJECT(view->preferences), "misc-folders-first", G_OBJECT(view->model),
                  "folders-first");

  // Renderers start with a floating reference; sinking it makes the view an owner, so they outlive
  // their removal from the child and are released in finalize.
  view->icon_renderer = GTK_CELL_RENDERER(g_object_ref_sink(folvan_icon_renderer_new()));
  qel_binding_new(G_OBJECT(view), "zoom-level", G_OBJECT(view->icon_renderer), "size");
  view->name_renderer = GTK_CELL_RENDERER(
      g_object_ref_sink(folvan_meta_renderer_new(FOLVAN_META_RENDERER_MODE_NAME)));
  qel_binding_new(G_OBJECT(view->preferences), "misc-single-click", G_OBJECT(view->name_renderer),
                  "follow-prelit");
  // Swapped, so name_edited receives the view first, then the row's path string and the new text.
  g_signal_connect_swapped(view->name_renderer, "edited", G_CALLBACK(name_edited), view);
  view->meta_renderer = GTK_CELL_RENDERER(
      g_object_ref_sink(folvan_meta_renderer_new(FOLVAN_META_RENDERER_MODE_METADATA)));
  set_view_flags(view, FOLVAN_VIEW_FLAGS_DEFAULT);

  // The selected files belong to the old folder, so the list is rebuilt even if the child reports
  // no change.
  g_signal_connect_swapped(view->model, "notify::folder", G_CALLBACK(selection_changed_steps),
                           view);
  // A new number of files affects only the statusbar text, so the costlier selection steps are not
  // run.
  g_signal_connect_swapped(view->model, "notify::num-files", G_CALLBACK(+[](FolvanStandardView *v) {
                             g_clear_pointer(&v->priv->statusbar_text, g_free);
                             g_object_notify(G_OBJECT(v), "statusbar-text");
                           }),
                           view);
  // The first view of the process installs the test for cut files, and finalizing the last one
  // takes it out.
  if (n_views++ == 0)
    _folvan_icon_renderer_set_cut_func(renderer_is_cut);
}

static void folvan_standard_view_constructed(GObject *object)
{
  G_OBJECT_CLASS(folvan_standard_view_parent_class)->constructed(object);
  auto *view = FOLVAN_STANDARD_VIEW(object);
  // The subclass must have added its child by now, since the connections below all hang on it.
  GtkWidget *child = child_of(view);
  g_return_if_fail(child != nullptr);

  const gchar *pref = FOLVAN_STANDARD_VIEW_GET_CLASS(view)->zoom_level_property_name;
  if (pref != nullptr) {
    FolvanZoomLevel level = FOLVAN_ZOOM_LEVEL_NORMAL;
    g_object_get(view->preferences, pref, &level, nullptr);
    /* applied even when it equals the default, and not written back where it came from */
    view->priv->zoom_level = level;
    // Brings the icon renderer to the stored size through its binding.
    g_object_notify(G_OBJECT(view), "zoom-level");
  }
  g_object_set(child, "model", view->model, nullptr);
  qel_binding_new(G_OBJECT(view->preferences), "misc-single-click", G_OBJECT(child),
                  "single-click");
  qel_binding_new(G_OBJECT(view->preferences), "misc-single-click-timeout", G_OBJECT(child),
                  "single-click-timeout");

  gint column = FOLVAN_COLUMN_NAME;
  GtkSortType order = GTK_SORT_ASCENDING;
  g_object_get(view->preferences, "last-sort-column", &column, "last-sort-order", &order, nullptr);
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(view->model), column, order);
  // Connected only after the stored order has been applied, so restoring it is not written back as
  // if the user had chosen it.
  g_signal_connect(view->model, "sort-column-changed", G_CALLBACK(sort_column_changed), view);

  g_signal_connect(child, "scroll-event", G_CALLBACK(child_scroll), view);
  g_signal_connect(child, "button-press-event", G_CALLBACK(child_button_press), view);
  g_signal_connect(child, "key-press-event", G_CALLBACK(child_key_press), view);
  g_signal_connect_after(child, "expose-event", G_CALLBACK(child_expose), view);

  // Without the default behaviours GTK neither answers motions nor accepts drops by itself, so the
  // handlers below must send each status and finish each drop.
  gtk_drag_dest_set(child, GtkDestDefaults(0), drop_targets, G_N_ELEMENTS(drop_targets),
                    kDndActions);
  /* the icon view starts drags on items only, so that a band from empty space selects */
  if (QEL_IS_ICON_VIEW(child))
    qel_icon_view_enable_model_drag_source(QEL_ICON_VIEW(child), GDK_BUTTON1_MASK, drag_targets,
                                           G_N_ELEMENTS(drag_targets), kDndActions);
  else
    gtk_drag_source_set(child, GDK_BUTTON1_MASK, drag_targets, G_N_ELEMENTS(drag_targets),
                        kDndActions);
  g_signal_connect(child, "drag-drop", G_CALLBACK(drag_drop), view);
  g_signal_connect(child, "drag-data-received", G_CALLBACK(drag_data_received), view);
  g_signal_connect(child, "drag-leave", G_CALLBACK(drag_leave), view);
  g_signal_connect(child, "drag-motion", G_CALLBACK(drag_motion), view);
  g_signal_connect(child, "drag-begin", G_CALLBACK(drag_begin), view);
  g_signal_connect(child, "drag-data-get", G_CALLBACK(drag_data_get), view);
  // The default reaction to a finished move would be to delete the dragged rows from the model.
  // The rows mirror the folder, and vanish when the files do.
  g_signal_connect(child, "drag-data-delete", G_CALLBACK(+[](GtkWidget *w, GdkDragContext *) {
                     g_signal_stop_emission_by_name(w, "drag-data-delete");
                   }),
                   nullptr);
  g_signal_connect(child, "drag-end", G_CALLBACK(drag_end), view);
  update_actions(view);
}

static void folvan_standard_view_dispose(GObject *object)
{
  auto *view = FOLVAN_STANDARD_VIEW(object);
  FolvanStandardViewPrivate *p = view->priv;
  // Dispose can run more than once, so each step leaves its field empty for the next time. Timers,
  // closure and binding hold the view without a reference and have to be gone before it is.
  if (p->loading_binding != nullptr)
    qel_binding_unbind(std::exchange(p->loading_binding, nullptr));
  if (p->drag_scroll_timer_id != 0)
    g_source_remove(std::exchange(p->drag_scroll_timer_id, 0));
  // The popup handlers hang on the child, which the parent's dispose destroys, so they are dropped
  // while it is still there.
  if (child_of(view) != nullptr)
    stop_popup_timer(view);
  if (view->ui_manager != nullptr)
    replace_ui_manager(view, nullptr, FALSE);
  // An operation still running keeps its closure, but calling it no longer reaches this view.
  drop_new_files_closure(view);
  G_OBJECT_CLASS(folvan_standard_view_parent_class)->dispose(object);
}

static void folvan_standard_view_finalize(GObject *object)
{
  auto *view = FOLVAN_STANDARD_VIEW(object);
  FolvanStandardViewPrivate *p = view->priv;
  g_object_unref(view->icon_renderer);
  g_object_unref(view->name_renderer);
  g_object_unref(view->meta_renderer);
  g_object_unref(view->action_group);
  free_path_list(&p->pending_selection);
  free_path_list(&p->drag_path_list);
  free_path_list(&p->drop_path_list);
  if (p->scroll_file != nullptr)
    g_object_unref(p->scroll_file);
  g_clear_pointer(&p->select_after_delete, gtk_tree_path_free);
  folvan_file_list_free(p->selected_files);
  // The model may be held by others and outlive the view, so the handlers that carry the view as
  // data go before the reference does.
  g_signal_handlers_disconnect_matched(view->model, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       view);
  g_object_unref(view->model);
  g_object_unref(view->preferences);
  g_free(p->statusbar_text);
  if (--n_views == 0)
    _folvan_icon_renderer_set_cut_func(nullptr);
  G_OBJECT_CLASS(folvan_standard_view_parent_class)->finalize(object);
}

static void thumbnails_changed(FolvanStandardView *view)
{
  if (GtkWidget *child = child_of(view))
    gtk_widget_queue_draw(child);
}

static void folvan_standard_view_realize(GtkWidget *widget)
{
  // The parent comes first, as the rest works on a realized widget.
  GTK_WIDGET_CLASS(folvan_standard_view_parent_class)->realize(widget);
  auto *view = FOLVAN_STANDARD_VIEW(widget);
  FolvanStandardViewPrivate *p = view->priv;
  p->clipboard = folvan_clipboard_manager_get_for_display(gtk_widget_get_display(widget));
  // Whether pasting is possible is one of the inputs of update_actions, which the selection steps
  // run at their end.
  g_signal_connect_swapped(p->clipboard, "changed", G_CALLBACK(selection_changed_steps), view);
  /* cut files look different */
  g_signal_connect_swapped(p->clipboard, "changed", G_CALLBACK(thumbnails_changed), view);
  // Before this the actions were set without a clipboard, and so with pasting off.
  selection_changed_steps(view);
  p->icon_factory = folvan_icon_factory_get_for_icon_theme(
      gtk_icon_theme_get_for_screen(gtk_widget_get_screen(widget)));
  // Applies the flags set before realize. The handler for changes is connected afterwards, so this
  // does not cause a redraw of its own.
  apply_thumbnails(view);
  g_signal_connect_swapped(p->icon_factory, "notify::show-thumbnails",
                           G_CALLBACK(thumbnails_changed), view);
}

static void folvan_standard_view_unrealize(GtkWidget *widget)
{
  auto *view = FOLVAN_STANDARD_VIEW(widget);
  FolvanStandardViewPrivate *p = view->priv;
  // The clipboard manager and the icon factory can outlive this view, so its handlers are removed
  // before the references are dropped. The fields become null again, which turns off the code that
  // tests them.
  g_signal_handlers_disconnect_matched(p->clipboard, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       view);
  g_clear_object(&p->clipboard);
  g_signal_handlers_disconnect_matched(p->icon_factory, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       view);
  g_clear_object(&p->icon_factory);
  GTK_WIDGET_CLASS(folvan_standard_view_parent_class)->unrealize(widget);
}

static void folvan_standard_view_grab_focus(GtkWidget *widget)
{
  // The scrolled window passes the focus on to the child, where the key handlers and the cursor
  // are.
  if (GtkWidget *child = child_of(FOLVAN_STANDARD_VIEW(widget)))
    gtk_widget_grab_focus(child);
}

static void folvan_standard_view_class_init(FolvanStandardViewClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->constructed = folvan_standard_view_constructed;
  object_class->dispose = folvan_standard_view_dispose;
  object_class->finalize = folvan_standard_view_finalize;
  object_class->get_property = get_property;
  object_class->set_property = set_property;

  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->realize = folvan_standard_view_realize;
  widget_class->unrealize = folvan_standard_view_unrealize;
  widget_class->grab_focus = folvan_standard_view_grab_focus;

  // Default handler of the signal installed below, reached through the class so that a subclass
  // can replace it.
  klass->delete_selected_files = delete_selected_files;

  g_object_class_override_property(object_class, PROP_CURRENT_DIRECTORY, "current-directory");
  g_object_class_install_property(
      object_class, PROP_LOADING,
      g_param_spec_boolean("loading", "loading", "loading", FALSE,
                           GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  g_object_class_override_property(object_class, PROP_SELECTED_FILES, "selected-files");
  g_object_class_override_property(object_class, PROP_SHOW_HIDDEN, "show-hidden");
  g_object_class_override_property(object_class, PROP_STATUSBAR_TEXT, "statusbar-text");
  g_object_class_override_property(object_class, PROP_UI_MANAGER, "ui-manager");
  g_object_class_override_property(object_class, PROP_ZOOM_LEVEL, "zoom-level");
  g_object_class_override_property(object_class, PROP_VIEW_FLAGS, "view-flags");

  signals[START_OPEN_LOCATION] =
      g_signal_new("start-open-location", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST,
                   G_STRUCT_OFFSET(FolvanStandardViewClass, start_open_location), nullptr, nullptr,
                   g_cclosure_marshal_VOID__STRING, G_TYPE_NONE, 1, G_TYPE_STRING);
  // The action flag lets key bindings emit the signal. The accumulator stops at the first handler
  // that returns TRUE, and FALSE tells the binding that the key was not used.
  signals[DELETE_SELECTED_FILES] =
      g_signal_new("delete-selected-files", G_TYPE_FROM_CLASS(klass),
                   GSignalFlags(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
                   G_STRUCT_OFFSET(FolvanStandardViewClass, delete_selected_files),
                   g_signal_accumulator_true_handled, nullptr, nullptr, G_TYPE_BOOLEAN, 0);

  GtkBindingSet *binding_set = gtk_binding_set_by_class(klass);
  // Bindings match the modifiers exactly, so Delete with and without Shift needs two entries, and
  // the keypad's key two more.
  const struct {
    guint key;
    GdkModifierType mods;
  } keys[] = {{GDK_BackSpace, GDK_CONTROL_MASK},
              {GDK_Delete, GdkModifierType(0)},
              {GDK_Delete, GDK_SHIFT_MASK},
              {GDK_KP_Delete, GdkModifierType(0)},
              {GDK_KP_Delete, GDK_SHIFT_MASK}};
  for (const auto &k : keys)
    gtk_binding_entry_add_signal(binding_set, k.key, k.mods, "delete-selected-files", 0);
}

gboolean _folvan_standard_view_cut_func_installed(void)
{
  // Worked out from the number of views, because the function is installed exactly while that is
  // above zero.
  return n_views > 0;
}
