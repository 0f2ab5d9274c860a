/*
 * A scrolled window that holds the shortcuts view and keeps a menu action for bookmarking the
 * selected folders. It is driven from outside through three interfaces (navigator, component, side
 * pane), and writes to the object properties go through the same setters as interface calls. A new
 * selection is kept only when it is all folders, and update_action then derives the menu item's
 * state from it and from the shared shortcuts model. Running the action adds the folders to that
 * model and derives the state again. In the other direction, a shortcut activated in the view
 * becomes a request to the navigator to change directory.
 */
#include "gui/navigation/folvan-shortcuts-pane.h"

#include <glib/gi18n-lib.h>

#include "folvanx/folvanx-file-info.h"
#include "gui/navigation/folvan-shortcuts-model.h"
#include "gui/navigation/folvan-shortcuts-view.h"
#include "gui/navigation/folvan-side-pane.h"

namespace {

// GObject reserves property id 0, so PROP_0 fills that slot and the real ids start at 1.
enum { PROP_0, PROP_CURRENT_DIRECTORY, PROP_SELECTED_FILES, PROP_UI_MANAGER, PROP_SHOW_HIDDEN };

// Puts the item in the Send To menu of both the menu bar and the file popup. Both entries name one
// action, so a single change in update_action reaches both. The name must match the entry
// registered in folvan_shortcuts_pane_init.
const char kUi[] =
    "<ui><menubar name=\"main-menu\"><menu action=\"file-menu\"><menu action=\"sendto-menu\">"
    "<placeholder name=\"placeholder-sendto-sidepane\"><menuitem action=\"sendto-shortcuts\"/>"
    "</placeholder></menu></menu></menubar>"
    "<popup name=\"file-context-menu\"><menu action=\"sendto-menu\">"
    "<placeholder name=\"placeholder-sendto-sidepane\"><menuitem action=\"sendto-shortcuts\"/>"
    "</placeholder></menu></popup></ui>";

} // namespace

struct _FolvanShortcutsPane {
  // Must stay the first member: GObject casts between this struct and its parent rely on a shared
  // start address.
  GtkScrolledWindow parent;
  FolvanFile *current_directory; /* owned */
  GList *selected_files;         /* owned: the selection while it is all folders, or NULL */
  GtkUIManager *ui_manager;      /* owned */
  // Belongs to the current ui_manager and has meaning only while that is not NULL.
  guint ui_merge_id;
  GtkActionGroup *action_group;  /* owned */
  // Not owned separately: the container holds the reference, so finalize does not release it.
  GtkWidget *view;
};

struct _FolvanShortcutsPaneClass {
  GtkScrolledWindowClass parent_class;
};

// Declared ahead because the type definition below names them before their bodies appear.
static void navigator_init(FolvanNavigatorIface *iface);
static void component_init(FolvanComponentIface *iface);
static void side_pane_init(FolvanSidePaneIface *iface);

G_DEFINE_TYPE_WITH_CODE(FolvanShortcutsPane, folvan_shortcuts_pane, GTK_TYPE_SCROLLED_WINDOW,
                        G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_NAVIGATOR, navigator_init)
                            G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_COMPONENT, component_init)
                                G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_SIDE_PANE, side_pane_init))

static FolvanFile *get_current_directory(FolvanNavigator *navigator)
{
  return FOLVAN_SHORTCUTS_PANE(navigator)->current_directory;
}

// Setting the same pointer again returns early, with no new selection in the view and no
// notification. NULL clears the directory and is passed on to the view as well.
static void set_current_directory(FolvanNavigator *navigator, FolvanFile *dir)
{
  FolvanShortcutsPane *pane = FOLVAN_SHORTCUTS_PANE(navigator);
  if (pane->current_directory == dir)
    return;
  if (pane->current_directory != nullptr)
    g_object_unref(pane->current_directory);
  pane->current_directory = dir != nullptr ? FOLVAN_FILE(g_object_ref(dir)) : nullptr;
  folvan_shortcuts_view_select_by_file(FOLVAN_SHORTCUTS_VIEW(pane->view), dir);
  g_object_notify(G_OBJECT(pane), "current-directory");
}

static void navigator_init(FolvanNavigatorIface *iface)
{
  iface->get_current_directory = get_current_directory;
  iface->set_current_directory = set_current_directory;
}

// Shows the action only for a non-empty selection made up of folders, and enables it when at least
// one of them has no row in the model yet. For three folders of which two are already listed, the
// action is visible and enabled, and its text is chosen for a count of 3, not 1.
static void update_action(FolvanShortcutsPane *pane)
{
  GtkAction *action = gtk_action_group_get_action(pane->action_group, "sendto-shortcuts");
  guint folders = 0;
  gboolean all_folders = pane->selected_files != nullptr;
  gboolean some_new = FALSE;
  FolvanShortcutsModel *model = folvan_shortcuts_model_get_default();
  for (GList *l = pane->selected_files; l != nullptr; l = l->next) {
    FolvanFile *file = static_cast<FolvanFile *>(l->data);
    if (!folvan_file_is_directory(file)) {
      all_folders = FALSE;
      break;
    }
    ++folders;
    // Only the answer is wanted, so no iter is passed. After the first folder without a row the
    // lookup is skipped, but the loop goes on to count folders and check their type.
    some_new = some_new || !folvan_shortcuts_model_iter_for_file(model, file, nullptr);
  }
  g_object_unref(model);
  gtk_action_set_visible(action, all_folders);
  // A hidden action keeps its old label and sensitivity. Past this point folders is at least 1.
  if (!all_folders)
    return;
  gtk_action_set_sensitive(action, some_new);
  g_object_set(action, "label",
               ngettext("Side Pane (Create Shortcut)", "Side Pane (Create Shortcuts)", folders), "tooltip",
               ngettext("Add the selected folder to the shortcuts side pane",
                        "Add the selected folders to the shortcuts side pane", folders),
               nullptr);
}

// The list stays the pane's and is replaced at the next set_selected_files. NULL can mean an empty
// selection or one that contains something other than a folder.
static GList *get_selected_files(FolvanComponent *component)
{
  return FOLVAN_SHORTCUTS_PANE(component)->selected_files;
}

static void set_selected_files(FolvanComponent *component, GList *files)
{
  FolvanShortcutsPane *pane = FOLVAN_SHORTCUTS_PANE(component);
  folvan_file_list_free(pane->selected_files);
  /* the pane acts on selected folders only: a selection with a file in it is not copied (all
   * of 100,000 files selected would be, at each change) */
  gboolean all_folders = files != nullptr;
  for (GList *l = files; l != nullptr && all_folders; l = l->next)
    all_folders = folvan_file_is_directory(static_cast<FolvanFile *>(l->data));
  pane->selected_files = all_folders ? folvan_file_list_copy(files) : nullptr;
  // Has to follow the assignment, since it reads the stored list and not the argument.
  update_action(pane);
  g_object_notify(G_OBJECT(pane), "selected-files");
}

static GtkUIManager *get_ui_manager(FolvanComponent *component)
{
  return FOLVAN_SHORTCUTS_PANE(component)->ui_manager;
}

// Moves the menu items and the action group from the old manager to the new one. NULL only
// detaches, which is how dispose uses it.
static void set_ui_manager(FolvanComponent *component, GtkUIManager *ui_manager)
{
  FolvanShortcutsPane *pane = FOLVAN_SHORTCUTS_PANE(component);
  if (pane->ui_manager == ui_manager)
    return;
  if (pane->ui_manager != nullptr) {
    // The merge id was issued by the old manager, so it must be used there before the new merge
    // overwrites it.
    gtk_ui_manager_remove_ui(pane->ui_manager, pane->ui_merge_id);
    gtk_ui_manager_remove_action_group(pane->ui_manager, pane->action_group);
    // Only the manager is released. The action group remains the pane's, ready to be inserted into
    // the next one.
    g_object_unref(pane->ui_manager);
    pane->ui_manager = nullptr;
  }
  if (ui_manager != nullptr) {
    pane->ui_manager = GTK_UI_MANAGER(g_object_ref(ui_manager));
    gtk_ui_manager_insert_action_group(ui_manager, pane->action_group, -1);
    GError *error = nullptr;
    pane->ui_merge_id = gtk_ui_manager_add_ui_from_string(ui_manager, kUi, -1, &error);
    // A merge id of 0 reports failure. g_error ends the process, so a mistake in kUi shows up at
    // the first attach.
    if (pane->ui_merge_id == 0)
      g_error("Failed to merge FolvanShortcutsPane menus: %s", error->message);
  }
  g_object_notify(G_OBJECT(pane), "ui-manager");
}

static void component_init(FolvanComponentIface *iface)
{
  iface->get_selected_files = get_selected_files;
  iface->set_selected_files = set_selected_files;
  iface->get_ui_manager = get_ui_manager;
  iface->set_ui_manager = set_ui_manager;
}

/* Hidden folders are always listed here as bookmarks or places. */
static gboolean get_show_hidden(FolvanSidePane *) { return FALSE; }
// The pane stores no such state: a new value is dropped and the getter goes on answering FALSE.
static void set_show_hidden(FolvanSidePane *, gboolean) {}

static void side_pane_init(FolvanSidePaneIface *iface)
{
  iface->get_show_hidden = get_show_hidden;
  iface->set_show_hidden = set_show_hidden;
}

// Adds the selected folders in selection order at the end of the list. Folders that already have a
// row are left to the model, which ignores them.
static void action_sendto_shortcuts(GtkAction *, FolvanShortcutsPane *pane)
{
  FolvanShortcutsModel *model = folvan_shortcuts_model_get_default();
  for (GList *l = pane->selected_files; l != nullptr; l = l->next) {
    FolvanFile *file = FOLVAN_FILE(l->data);
    if (!folvan_file_is_directory(file))
      continue;
    // The path one past the last row, worked out afresh each time because an add can lengthen the
    // list. With 8 rows the path is 8; if that folder is added, the next path is 9, otherwise it
    // is 8 again. The -1 ends the index list.
    GtkTreePath *end = gtk_tree_path_new_from_indices(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(model), nullptr), -1);
    folvan_shortcuts_model_add(model, end, file);
    gtk_tree_path_free(end);
  }
  g_object_unref(model);
  // The selection is the same but the rows may not be: once all the selected folders are listed,
  // the action becomes insensitive.
  update_action(pane);
}

// Only passes the request on. current_directory is not touched here; it changes in
// set_current_directory, which also moves the view's selection.
static void shortcut_activated(FolvanShortcutsView *, FolvanFile *file, FolvanShortcutsPane *pane)
{
  folvan_navigator_change_directory(FOLVAN_NAVIGATOR(pane), file);
}

static void folvan_shortcuts_pane_init(FolvanShortcutsPane *pane)
{
  // Passing NULL makes GTK create a new adjustment.
  gtk_scrolled_window_set_hadjustment(GTK_SCROLLED_WINDOW(pane), nullptr);
  gtk_scrolled_window_set_vadjustment(GTK_SCROLLED_WINDOW(pane), nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(pane), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(pane), GTK_SHADOW_IN);
  pane->action_group = gtk_action_group_new("FolvanShortcutsPane");
  gtk_action_group_set_translation_domain(pane->action_group, GETTEXT_PACKAGE);
  // update_action supplies the label and tooltip, since they depend on the number of folders.
  static const GtkActionEntry entries[] = {
      {"sendto-shortcuts", "folvan-shortcuts", "", nullptr, nullptr, G_CALLBACK(action_sendto_shortcuts)}};
  gtk_action_group_add_actions(pane->action_group, entries, G_N_ELEMENTS(entries), pane);
  // Matches the initial state, in which no files are selected; update_action shows the item later.
  gtk_action_set_visible(gtk_action_group_get_action(pane->action_group, "sendto-shortcuts"), FALSE);
  pane->view = folvan_shortcuts_view_new();
  gtk_container_add(GTK_CONTAINER(pane), pane->view);
  gtk_widget_show(pane->view);
  g_signal_connect(pane->view, "shortcut-activated", G_CALLBACK(shortcut_activated), pane);
}

static void folvan_shortcuts_pane_dispose(GObject *object)
{
  FolvanShortcutsPane *pane = FOLVAN_SHORTCUTS_PANE(object);
  // Needs the action group, which is why that is released only in finalize. Dispose can run more
  // than once; the second time ui_manager is already NULL and the setter returns at once.
  set_ui_manager(FOLVAN_COMPONENT(pane), nullptr);
  G_OBJECT_CLASS(folvan_shortcuts_pane_parent_class)->dispose(object);
}

// Releases what dispose left. The UI manager is not among it, because detaching has already
// dropped that reference.
static void folvan_shortcuts_pane_finalize(GObject *object)
{
  FolvanShortcutsPane *pane = FOLVAN_SHORTCUTS_PANE(object);
  if (pane->current_directory != nullptr)
    g_object_unref(pane->current_directory);
  folvan_file_list_free(pane->selected_files);
  g_object_unref(pane->action_group);
  G_OBJECT_CLASS(folvan_shortcuts_pane_parent_class)->finalize(object);
}

static void folvan_shortcuts_pane_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  FolvanShortcutsPane *pane = FOLVAN_SHORTCUTS_PANE(object);
  switch (id) {
  case PROP_CURRENT_DIRECTORY:
    g_value_set_object(value, pane->current_directory);
    break;
  case PROP_SELECTED_FILES:
    // Copies the boxed list, so the reader owns its own and may keep it after the selection
    // changes.
    g_value_set_boxed(value, pane->selected_files);
    break;
  case PROP_UI_MANAGER:
    g_value_set_object(value, pane->ui_manager);
    break;
  case PROP_SHOW_HIDDEN:
    g_value_set_boolean(value, FALSE);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

// Goes through the interface setters so that a property write also updates the view, the action
// and the menus.
static void folvan_shortcuts_pane_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  FolvanShortcutsPane *pane = FOLVAN_SHORTCUTS_PANE(object);
  switch (id) {
  case PROP_CURRENT_DIRECTORY:
    set_current_directory(FOLVAN_NAVIGATOR(pane), FOLVAN_FILE(g_value_get_object(value)));
    break;
  case PROP_SELECTED_FILES:
    set_selected_files(FOLVAN_COMPONENT(pane), static_cast<GList *>(g_value_get_boxed(value)));
    break;
  case PROP_UI_MANAGER:
    set_ui_manager(FOLVAN_COMPONENT(pane), GTK_UI_MANAGER(g_value_get_object(value)));
    break;
  // Accepted without effect; the case keeps a valid id from reaching the warning below.
  case PROP_SHOW_HIDDEN:
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void folvan_shortcuts_pane_class_init(FolvanShortcutsPaneClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = folvan_shortcuts_pane_dispose;
  object_class->finalize = folvan_shortcuts_pane_finalize;
  object_class->get_property = folvan_shortcuts_pane_get_property;
  object_class->set_property = folvan_shortcuts_pane_set_property;
  // These properties are declared by the interfaces. Overriding ties each one to a local id, and
  // the names must match those given to g_object_notify in the setters.
  g_object_class_override_property(object_class, PROP_CURRENT_DIRECTORY, "current-directory");
  g_object_class_override_property(object_class, PROP_SELECTED_FILES, "selected-files");
  g_object_class_override_property(object_class, PROP_UI_MANAGER, "ui-manager");
  g_object_class_override_property(object_class, PROP_SHOW_HIDDEN, "show-hidden");
}

// The widget is borrowed: a caller that wants to keep it takes its own reference.
GtkWidget *folvan_shortcuts_pane_get_view(FolvanShortcutsPane *pane)
{
  g_return_val_if_fail(FOLVAN_IS_SHORTCUTS_PANE(pane), nullptr);
  return pane->view;
}
