// The launcher of a window. Its entries are rebuilt whenever the selection, the UI manager or
// the volumes change: the static ones get their texts, the per-selection ones (applications,
// desktop actions, send-to targets) are merged under a merge id of their own. Every entry that
// runs something carries what it runs under kHandlerKey. Main thread.

#include "gui/views/folvan-launcher.h"

#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-chooser-dialog.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/model/folvan-icon-theme.h"
#include "gui/model/folvan-preferences.h"
#include "gui/views/folvan-application.h"
#include "gui/views/folvan-component.h"
#include "gui/views/folvan-sendto-model.h"
#include "vfs/apps/folvan-vfs-launch.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/io/folvan-vfs-volume-manager.h"
#include "vfs/mime/folvan-vfs-mime-database.h"

using folvan::CharPtr;
using folvan::ErrorPtr;

namespace
{

// Decides what an entry does: action_open runs the handler found under this key, and falls back to
// the types' own rules when there is none.
constexpr const char kHandlerKey[] = "folvan-launcher-handler";
// Actions made for a selection are found again by name prefix when they are removed. The fixed
// entries in kActionEntries must not start with either prefix, or a refresh would remove them.
constexpr const char kAddonPrefix[] = "folvan-launcher-addon-";
constexpr const char kSendtoPrefix[] = "folvan-launcher-sendto";
// In GLib a larger number is a lower priority, so this runs after default idle work, which has
// 200.
constexpr gint kSendtoPriority = 300;
// A right click selects its row and pops the menu up in the same handler: for selections this
// small the Send To entries are made at once, so the menu never shows the previous selection's.
// Larger ones (Control+A in a big folder) wait for an idle moment.
constexpr guint kSendtoAtOnce = 64;

// The two menus the launcher fills, and the parts of each.
constexpr const char *kMenuRoots[] = {"/main-menu/file-menu", "/file-context-menu"};

// Both roots hold the same placeholders, because merge_item appends one relative path to each of
// them. Renaming a placeholder here means changing the paths in the functions that fill it.
constexpr const char kUi[] =
    "<ui>"
    "<menubar name=\"main-menu\"><menu action=\"file-menu\">"
    "<placeholder name=\"placeholder-launcher\">"
    "<menuitem action=\"open\"/>"
    "<menuitem action=\"open-in-new-window\"/>"
    "<menuitem action=\"open-in-same-window\"/>"
    "<placeholder name=\"placeholder-applications\"/>"
    "<menuitem action=\"open-with-other\"/>"
    "<menu action=\"open-with-menu\">"
    "<placeholder name=\"placeholder-applications\"/>"
    "<separator/>"
    "<menuitem action=\"open-with-other-in-menu\"/>"
    "</menu>"
    "<placeholder name=\"placeholder-actions\"/>"
    "</placeholder>"
    "<menu action=\"sendto-menu\"><placeholder name=\"placeholder-sendto-actions\">"
    "<menuitem action=\"sendto-desktop\"/>"
    "</placeholder></menu>"
    "</menu></menubar>"
    "<popup action=\"file-context-menu\">"
    "<placeholder name=\"placeholder-launcher\">"
    "<menuitem action=\"open\"/>"
    "<menuitem action=\"open-in-new-window\"/>"
    "<menuitem action=\"open-in-same-window\"/>"
    "<placeholder name=\"placeholder-applications\"/>"
    "<menuitem action=\"open-with-other\"/>"
    "<menu action=\"open-with-menu\">"
    "<placeholder name=\"placeholder-applications\"/>"
    "<separator/>"
    "<menuitem action=\"open-with-other-in-menu\"/>"
    "</menu>"
    "<placeholder name=\"placeholder-actions\"/>"
    "</placeholder>"
    "<menu action=\"sendto-menu\"><placeholder name=\"placeholder-sendto-actions\">"
    "<menuitem action=\"sendto-desktop\"/>"
    "</placeholder></menu>"
    "</popup>"
    "</ui>";

} // namespace

struct _FolvanLauncherClass {
  GObjectClass __parent__;
};

struct _FolvanLauncher {
  GObject __parent__;

  FolvanFile *current_directory; /* owned, or NULL */
  // Replaced as a whole list by set_selected_files. Entries read it when they are activated, not
  // when they are made.
  GList *selected_files;         /* owned references */
  GtkUIManager *ui_manager;      /* owned, or NULL */
  // Id of the fixed menus in kUi, 0 while no UI manager is set.
  guint ui_merge_id;
  // Shared by the application, desktop action and Send To items, so removing it clears them
  // together. It is 0 when none are merged.
  guint ui_addons_merge_id;
  GtkActionGroup *action_group;           /* owned */
  GtkIconFactory *icon_factory;           /* owned; one of the defaults while the launcher lives */
  FolvanVfsVolumeManager *volume_manager; /* owned */
  FolvanSendtoModel *sendto_model;        /* owned */
  // The idle source that fills Send To for a large selection, 0 when none is waiting. It holds no
  // reference to the launcher, so dispose must remove it.
  guint sendto_idle_id;
  GtkWidget *widget; /* borrowed, dropped on "destroy" */
  GdkScreen *screen; /* owned, or NULL */
  // Set at construction. When TRUE, folders open in new windows even if a current directory is
  // known.
  gboolean cannot_change_folder;
  /* what the menus were last made from (empty: made for a large selection, or not yet), and
   * a reference to each object in it, so that no other object takes its address meanwhile */
  std::vector<gconstpointer> *menu_key; /* owned */
  // Filled and emptied together with menu_key by set_menu_key.
  GList *menu_key_objects;              /* owned references */
};

enum {
  PROP_0,
  PROP_CURRENT_DIRECTORY,
  PROP_SELECTED_FILES,
  PROP_UI_MANAGER,
  PROP_WIDGET,
  PROP_CANNOT_CHANGE_FOLDER,
  PROP_SCREEN,
};

static void navigator_init(FolvanNavigatorIface *iface);
static void component_init(FolvanComponentIface *iface);

G_DEFINE_TYPE_WITH_CODE(FolvanLauncher, folvan_launcher, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_NAVIGATOR, navigator_init)
                            G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_COMPONENT, component_init))

static void update(FolvanLauncher *launcher);
static void action_open(GtkAction *action, FolvanLauncher *launcher);
static void action_open_in_new_window(GtkAction *action, FolvanLauncher *launcher);
static void action_open_in_same_window(GtkAction *action, FolvanLauncher *launcher);
static void action_open_with_other(GtkAction *action, FolvanLauncher *launcher);
static void action_sendto_desktop(GtkAction *action, FolvanLauncher *launcher);
static void action_sendto_volume(GtkAction *action, FolvanLauncher *launcher);

// The N_() texts are translated by the action group. The desktop entry starts with an empty label
// that update_sendto fills, and the submenu entry needs no callback.
static const GtkActionEntry kActionEntries[] = {
    {"open", GTK_STOCK_OPEN, N_("_Open"), "<control>O", nullptr, G_CALLBACK(action_open)},
    {"open-in-new-window", nullptr, N_("Open in New Window"), "<control><shift>O",
     N_("Open the selected directory in a new window"), G_CALLBACK(action_open_in_new_window)},
    {"open-in-same-window", nullptr, N_("Open in Same Window"), nullptr,
     N_("Open the selected directory in the same window"), G_CALLBACK(action_open_in_same_window)},
    {"open-with-other", nullptr, N_("Open With Other _Application..."), nullptr,
     N_("Choose another application with which to open the selected file"),
     G_CALLBACK(action_open_with_other)},
    {"open-with-menu", nullptr, N_("Open With"), nullptr, nullptr, nullptr},
    {"open-with-other-in-menu", nullptr, N_("Open With Other _Application..."), nullptr,
     N_("Choose another application with which to open the selected file"),
     G_CALLBACK(action_open_with_other)},
    {"sendto-desktop", "folvan-desktop", "", nullptr, nullptr, G_CALLBACK(action_sendto_desktop)},
};

/* ---- helpers ----------------------------------------------------------------------------- */

static GtkAction *action_of(FolvanLauncher *launcher, const char *name)
{
  return gtk_action_group_get_action(launcher->action_group, name);
}

static GdkScreen *screen_of(FolvanLauncher *launcher)
{
  // The screen given at construction wins over the widget's, and the default screen is the last
  // resort, so dialogs and started programs have a screen even without a widget.
  if (launcher->screen != nullptr)
    return launcher->screen;
  if (launcher->widget != nullptr)
    return gtk_widget_get_screen(launcher->widget);
  return gdk_screen_get_default();
}

// What dialogs are given as their parent: the widget, else the screen.
static gpointer parent_of(FolvanLauncher *launcher)
{
  return launcher->widget != nullptr ? static_cast<gpointer>(launcher->widget)
                                     : static_cast<gpointer>(screen_of(launcher));
}

static GtkWindow *toplevel_of(FolvanLauncher *launcher)
{
  if (launcher->widget == nullptr)
    return nullptr;
  // For a widget that is not inside a window, GTK returns the topmost ancestor, which need not be
  // a window; hence the type test before the cast.
  GtkWidget *toplevel = gtk_widget_get_toplevel(launcher->widget);
  return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

// Removes every action of the launcher's group whose name starts with prefix.
static void remove_actions_with_prefix(FolvanLauncher *launcher, const char *prefix)
{
  // The group returns a new list, so actions can be removed from the group while the list is
  // walked. The list owns its cells but not the actions.
  GList *actions = gtk_action_group_list_actions(launcher->action_group);
  for (GList *l = actions; l != nullptr; l = l->next)
    if (g_str_has_prefix(gtk_action_get_name(GTK_ACTION(l->data)), prefix))
      gtk_action_group_remove_action(launcher->action_group, GTK_ACTION(l->data));
  g_list_free(actions);
}

static guint addons_merge_id(FolvanLauncher *launcher)
{
  // Made on first use after update has reset it to 0. It needs a UI manager, which update and
  // update_sendto check before they add items.
  if (launcher->ui_addons_merge_id == 0)
    launcher->ui_addons_merge_id = gtk_ui_manager_new_merge_id(launcher->ui_manager);
  return launcher->ui_addons_merge_id;
}

// Adds an item (or a separator, action NULL) for action to the part below both menu roots.
static void merge_item(FolvanLauncher *launcher, const char *part, GtkAction *action)
{
  for (const char *root : kMenuRoots) {
    // The part starts with a slash, so "/file-context-menu" and
    // "/sendto-menu/placeholder-sendto-actions" join into one complete path.
    CharPtr path(g_strconcat(root, part, nullptr));
    // The action's name also serves as the item's name, so names have to be unique within the
    // placeholder. FALSE adds the item after those already there.
    if (action != nullptr)
      gtk_ui_manager_add_ui(launcher->ui_manager, addons_merge_id(launcher), path.get(),
                            gtk_action_get_name(action), gtk_action_get_name(action),
                            GTK_UI_MANAGER_MENUITEM, FALSE);
    else
      gtk_ui_manager_add_ui(launcher->ui_manager, addons_merge_id(launcher), path.get(), "",
                            nullptr, GTK_UI_MANAGER_SEPARATOR, FALSE);
  }
}

// The icon name of a handler in the widget's icon theme, or NULL.
static const gchar *handler_icon_name(FolvanLauncher *launcher, FolvanVfsMimeHandler *handler)
{
  // Looks in the theme of the screen the launcher shows on, so the name returned is one that theme
  // can draw.
  GtkIconTheme *theme = gtk_icon_theme_get_for_screen(screen_of(launcher));
  return folvan_vfs_mime_handler_lookup_icon_name(handler, folvan_icon_theme_has_icon, theme);
}

// A new action that runs handler (a FolvanVfsMimeHandler or a FolvanVfsVolume) when activated.
static GtkAction *handler_action(FolvanLauncher *launcher, const char *name, const char *label,
                                 const char *tooltip, const char *icon_name, GObject *handler,
                                 GCallback callback)
{
  // The icon is registered under the action's own name, which then doubles as its stock id.
  // Without an icon name the action gets no stock id.
  if (icon_name != nullptr)
    folvan_gtk_icon_factory_insert_icon(launcher->icon_factory, name, icon_name);
  GtkAction *action = gtk_action_new(name, label, tooltip, icon_name != nullptr ? name : nullptr);
  // The action owns a reference to its handler, so the handler lives at least as long as the entry
  // that runs it.
  g_object_set_data_full(G_OBJECT(action), kHandlerKey, g_object_ref(handler), g_object_unref);
  g_signal_connect(action, "activate", callback, launcher);
  gtk_action_group_add_action(launcher->action_group, action);
  // The group now holds the action. The pointer returned is borrowed and stays valid until the
  // action is removed from the group.
  g_object_unref(action);
  return action;
}

static gchar *open_tooltip(const gchar *name, guint n)
{
  // The count picks the plural form and does not appear in the text. The caller frees the result.
  return g_strdup_printf(
      ngettext("Use \"%s\" to open the selected file", "Use \"%s\" to open the selected files", n),
      name);
}

/* ---- opening ----------------------------------------------------------------------------- */

// Questions run a loop of their own, in which the window (and with it the launcher) may go:
// every entry holds the launcher until it is done.
namespace
{
struct Hold {
  explicit Hold(FolvanLauncher *launcher) : launcher(FOLVAN_LAUNCHER(g_object_ref(launcher))) {}
  ~Hold() { g_object_unref(launcher); }
  // A copy would drop the same reference twice, so copying is ruled out.
  Hold(const Hold &) = delete;
  Hold &operator=(const Hold &) = delete;
  FolvanLauncher *launcher;
};
} // namespace

// Runs handler once on the paths of files, with an error dialog when it fails.
static void open_files_with(FolvanLauncher *launcher, FolvanVfsMimeHandler *handler, GList *files)
{
  // The handler works on paths, so the files are converted once and handed over together; a
  // failure is reported once for the whole list.
  folvan::PathListPtr paths(folvan_file_list_to_path_list(files));
  ErrorPtr error;
  if (folvan_vfs_mime_handler_exec(handler, screen_of(launcher), paths.get(), error.out()))
    return;
  const guint n = g_list_length(files);
  if (n == 1)
    folvan_dialogs_show_error(parent_of(launcher), error.get(), _("Failed to open file \"%s\""),
                              folvan_file_get_display_name(FOLVAN_FILE(files->data)));
  else
    folvan_dialogs_show_error(parent_of(launcher), error.get(),
                              ngettext("Failed to open %d file", "Failed to open %d files", n),
                              gint(n));
}

// Opens each folder of folders in a new window (or process), asking first for several.
static void open_in_new_windows(FolvanLauncher *launcher, GList *folders)
{
  const guint n = g_list_length(folders);
  if (n == 0)
    return;
  // One folder opens without a question. Three folders first ask, with a button reading "Open 3
  // New Windows".
  if (n > 1) {
    GtkWidget *dialog = gtk_message_dialog_new(
        toplevel_of(launcher), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
        _("Are you sure you want to open all folders?"));
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog),
        ngettext("This will open %d separate file manager window.",
                 "This will open %d separate file manager windows.", n),
        gint(n));
    CharPtr label(
        g_strdup_printf(ngettext("Open %d New Window", "Open %d New Windows", n), gint(n)));
    gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), label.get(), GTK_RESPONSE_YES);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    // Set explicitly because the launcher may have no toplevel window from which the dialog could
    // take its screen.
    gtk_window_set_screen(GTK_WINDOW(dialog), screen_of(launcher));
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Closing the dialog or pressing Escape gives a response other than YES, so it counts as a
    // refusal and opens nothing.
    if (response != GTK_RESPONSE_YES)
      return;
  }
  // Returns a reference that is released after the loop. A NULL last argument is passed for each
  // folder.
  FolvanApplication *application = folvan_application_get();
  for (GList *l = folders; l != nullptr; l = l->next)
    folvan_application_open_window_or_new_process(application, FOLVAN_FILE(l->data),
                                                  screen_of(launcher), nullptr);
  g_object_unref(application);
}

// An executable file starts a program with the user's rights, whatever its name or icon
// pretend: it runs only after the user said so, and the dialog's default is not to.
static gboolean confirm_execute(FolvanLauncher *launcher, GList *files)
{
  const guint n = g_list_length(files);
  GtkWidget *dialog;
  if (n == 1) {
    dialog = gtk_message_dialog_new(
        toplevel_of(launcher), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, _("Do you want to run \"%s\"?"),
        folvan_file_get_display_name(FOLVAN_FILE(files->data)));
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), "%s",
        _("It is an executable file: running it starts a program with your rights."));
  } else {
    dialog = gtk_message_dialog_new(
        toplevel_of(launcher), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
        ngettext("Do you want to run the %d selected file?",
                 "Do you want to run the %d selected files?", n),
        gint(n));
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), "%s",
        _("They are executable files: running them starts programs with your rights."));
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_EXECUTE, GTK_RESPONSE_YES);
  // Pressing Enter at once cancels; running needs a deliberate choice of the other button.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  gtk_window_set_screen(GTK_WINDOW(dialog), screen_of(launcher));
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Closing the dialog counts as no, like Cancel.
  return response == GTK_RESPONSE_YES;
}

// Executes files one after another, stopping at the first that fails.
static void execute_files(FolvanLauncher *launcher, GList *files)
{
  // One answer covers the whole list, and an empty list asks nothing.
  if (files == nullptr || !confirm_execute(launcher, files))
    return;
  for (GList *l = files; l != nullptr; l = l->next) {
    FolvanFile *file = FOLVAN_FILE(l->data);
    ErrorPtr error;
    if (!folvan_file_execute(file, screen_of(launcher), nullptr, error.out())) {
      // The files after this one are not started; the ones before it have already been run.
      folvan_dialogs_show_error(parent_of(launcher), error.get(),
                                _("Failed to execute file \"%s\""), folvan_file_get_name(file));
      return;
    }
  }
}

// Opens files with their types' default applications: one run per application with all of
// its files (the handler starts one process for them when its command takes several).
static void open_with_defaults(FolvanLauncher *launcher, GList *files)
{
  struct Group {
    FolvanVfsMimeApplication *application; /* owned */
    GList *files;                          /* borrowed, in selection order */
  };
  // Groups keep the order in which their applications first appear. For a.txt, b.png and c.txt
  // with an editor and a viewer, the editor is run once with a.txt and c.txt, then the viewer with
  // b.png.
  std::vector<Group> groups;
  folvan::MimeDatabasePtr database(folvan_vfs_mime_database_get_default());
  for (GList *l = files; l != nullptr; l = l->next) {
    FolvanFile *file = FOLVAN_FILE(l->data);
    FolvanVfsMimeApplication *application = folvan_vfs_mime_database_get_default_application(
        database.get(), folvan_file_get_mime_info(file));
    // A type without a default application ends the walk with a chooser for that file. The groups
    // gathered so far are still opened below; the files after it are not.
    if (application == nullptr) {
      folvan_show_chooser_dialog(parent_of(launcher), file, TRUE);
      break;
    }
    // Applications are compared by desktop id and not by address, so two objects for the same
    // application share a group.
    const gchar *id = folvan_vfs_mime_application_get_desktop_id(application);
    auto it = groups.begin();
    while (it != groups.end() &&
           strcmp(folvan_vfs_mime_application_get_desktop_id(it->application), id) != 0)
      ++it;
    if (it == groups.end()) {
      // The new group takes over the reference from the lookup. When a group already exists, the
      // surplus reference is dropped instead.
      groups.push_back({application, g_list_append(nullptr, file)});
    } else {
      it->files = g_list_append(it->files, file);
      g_object_unref(application);
    }
  }
  for (Group &g : groups) {
    open_files_with(launcher, FOLVAN_VFS_MIME_HANDLER(g.application), g.files);
    g_list_free(g.files);
    g_object_unref(g.application);
  }
}

static void open_selection(FolvanLauncher *launcher, GList *files)
{
  // A single folder is the one case that may change this window's folder; the preference decides
  // between this window and a new one.
  if (files != nullptr && files->next == nullptr &&
      folvan_file_is_directory(FOLVAN_FILE(files->data))) {
    folvan_launcher_open_file(launcher, FOLVAN_FILE(files->data),
                              !folvan_preferences_get_boolean("always-new-window"));
    return;
  }
  // Both lists borrow their files from the caller's list, which must outlive this call. Appending
  // keeps the selection order.
  GList *folders = nullptr, *others = nullptr;
  gboolean all_executable = TRUE;
  for (GList *l = files; l != nullptr; l = l->next) {
    FolvanFile *file = FOLVAN_FILE(l->data);
    if (folvan_file_is_directory(file)) {
      folders = g_list_append(folders, file);
    } else {
      others = g_list_append(others, file);
      all_executable = all_executable && folvan_file_is_executable(file);
    }
  }
  // Folders and files are handled separately: refusing to open several folders does not stop the
  // files below from being opened.
  open_in_new_windows(launcher, folders);
  // Programs are run only if every file that is not a folder is executable. A script selected with
  // a text file is opened by its default application like the text file.
  if (others != nullptr && all_executable)
    execute_files(launcher, others);
  else if (others != nullptr)
    open_with_defaults(launcher, others);
  g_list_free(folders);
  g_list_free(others);
}

// Actions run with their own reference and a copy of the selection: what they start may
// change the selection and with it the launcher's actions.
static void action_open(GtkAction *action, FolvanLauncher *launcher)
{
  // Serves Open itself as well as the application, desktop action and Send To handler entries; the
  // handler attached to the action tells them apart.
  Hold hold(launcher);
  // An update during the call may remove this action from its group, which could drop the last
  // other reference to it.
  g_object_ref(action);
  folvan::FileListPtr files(folvan_file_list_copy(launcher->selected_files));
  if (auto *handler = static_cast<GObject *>(g_object_get_data(G_OBJECT(action), kHandlerKey))) {
    // Held apart from the action, because update clears the data on Open and with it the reference
    // kept there.
    g_object_ref(handler);
    if (files)
      open_files_with(launcher, FOLVAN_VFS_MIME_HANDLER(handler), files.get());
    g_object_unref(handler);
  } else if (files) {
    // No handler means executables, a selection without a common application, or one with folders
    // in it; open_selection sorts these out.
    open_selection(launcher, files.get());
  }
  g_object_unref(action);
}

static void action_open_in_new_window(GtkAction *, FolvanLauncher *launcher)
{
  Hold hold(launcher);
  folvan::FileListPtr files(folvan_file_list_copy(launcher->selected_files));
  // Other files in the selection are passed over. The list borrows from the copy above, which
  // lives until the function returns.
  GList *folders = nullptr;
  for (GList *l = files.get(); l != nullptr; l = l->next)
    if (folvan_file_is_directory(FOLVAN_FILE(l->data)))
      folders = g_list_append(folders, l->data);
  open_in_new_windows(launcher, folders);
  g_list_free(folders);
}

static void action_open_in_same_window(GtkAction *, FolvanLauncher *launcher)
{
  Hold hold(launcher);
  folvan::FileListPtr files(folvan_file_list_copy(launcher->selected_files));
  // One file goes through folvan_launcher_open_file, which still opens a new window if this one
  // cannot change its folder. Several cannot share a window, so they take the new-window path.
  if (files && files.get()->next == nullptr)
    folvan_launcher_open_file(launcher, FOLVAN_FILE(files.get()->data), TRUE);
  else
    action_open_in_new_window(nullptr, launcher);
}

static void action_open_with_other(GtkAction *, FolvanLauncher *launcher)
{
  // The entries that lead here are shown for exactly one selected file, so the first file is the
  // whole selection.
  if (launcher->selected_files != nullptr)
    folvan_show_chooser_dialog(parent_of(launcher), FOLVAN_FILE(launcher->selected_files->data),
                               TRUE);
}

static void action_sendto_desktop(GtkAction *, FolvanLauncher *launcher)
{
  if (launcher->selected_files == nullptr)
    return;
  CharPtr desktop(g_build_filename(g_get_home_dir(), "Desktop", nullptr));
  /* the links need a place; a missing folder is made, anything else is the job's error */
  if (!g_file_test(desktop.get(), G_FILE_TEST_EXISTS))
    g_mkdir(desktop.get(), 0755);
  folvan::PathPtr target(folvan_vfs_path_new(desktop.get(), nullptr));
  // The paths are taken from the selection at this moment; the application then links them into
  // the target folder.
  folvan::PathListPtr paths(folvan_file_list_to_path_list(launcher->selected_files));
  FolvanApplication *application = folvan_application_get();
  folvan_application_link_into(application, parent_of(launcher), paths.get(), target.get(),
                               nullptr);
  g_object_unref(application);
}

static void action_sendto_volume(GtkAction *action, FolvanLauncher *launcher)
{
  auto *volume = static_cast<FolvanVfsVolume *>(g_object_get_data(G_OBJECT(action), kHandlerKey));
  if (volume == nullptr || launcher->selected_files == nullptr)
    return;
  // Mounting can change the volume list, which rebuilds the entries and drops the action's
  // reference to the volume. This reference keeps it usable to the end.
  folvan::ObjectPtr<FolvanVfsVolume> keep(FOLVAN_VFS_VOLUME(g_object_ref(volume)));
  // Collected before mounting, so the files copied are those selected when the entry was chosen,
  // even if the selection changes meanwhile.
  folvan::PathListPtr paths(folvan_file_list_to_path_list(launcher->selected_files));
  // A volume that is already mounted is used as it is; otherwise a failed mount shows its error
  // and nothing is copied.
  if (!folvan_vfs_volume_is_mounted(volume)) {
    ErrorPtr error;
    if (!folvan_vfs_volume_mount(volume, toplevel_of(launcher), error.out())) {
      folvan_dialogs_show_error(parent_of(launcher), error.get(), _("Failed to mount \"%s\""),
                                folvan_vfs_volume_get_name(volume));
      return;
    }
  }
  FolvanVfsPath *mount_point = folvan_vfs_volume_get_mount_point(volume);
  // Without a mount point there is no target folder, so nothing is copied.
  if (mount_point == nullptr)
    return;
  FolvanApplication *application = folvan_application_get();
  folvan_application_copy_into(application, parent_of(launcher), paths.get(), mount_point, nullptr);
  g_object_unref(application);
}

/* ---- refreshing the entries ---------------------------------------------------------------- */

static void update_folder_entries(FolvanLauncher *launcher, guint n_selected, guint n_folders)
{
  // Handles an empty selection, folders alone, and folders mixed with files. A selection of files
  // alone goes to update_file_entries.
  GtkAction *open = action_of(launcher, "open");
  // Open is one lasting action, so the icon that an earlier file selection gave it has to be put
  // back.
  g_object_set(open, "stock-id", GTK_STOCK_OPEN, nullptr);
  // Several folders and nothing else: three of them label the entry "Open in 3 New Windows". A
  // mixed selection takes the other branch.
  if (n_selected > 1 && n_folders == n_selected) {
    CharPtr label(g_strdup_printf(
        ngettext("Open in %d New Window", "Open in %d New Windows", n_selected), gint(n_selected)));
    CharPtr tooltip(
        g_strdup_printf(ngettext("Open the selected directory in %d new window",
                                 "Open the selected directories in %d new windows", n_selected),
                        gint(n_selected)));
    g_object_set(open, "label", label.get(), "tooltip", tooltip.get(), nullptr);
    gtk_action_set_sensitive(open, TRUE);
  } else {
    g_object_set(open, "tooltip",
                 ngettext("Open the selected file", "Open the selected files", n_selected),
                 nullptr);
    gtk_action_set_sensitive(open, n_selected > 0);
    // Without a current directory there is no folder view to change, so a single folder will open
    // in a new window and the label says so.
    const gboolean new_window_label =
        n_selected == 1 && n_folders == 1 && launcher->current_directory == nullptr;
    g_object_set(open, "label", new_window_label ? _("_Open in New Window") : _("_Open"), nullptr);
  }

  GtkAction *new_window = action_of(launcher, "open-in-new-window");
  GtkAction *same_window = action_of(launcher, "open-in-same-window");
  // Also true for an empty selection, where both counts are 0: the fitting entry then stays
  // visible but greyed out.
  if (n_folders == n_selected) {
    const gboolean always_new = folvan_preferences_get_boolean("always-new-window");
    const gboolean can_show = n_selected <= 1 && launcher->current_directory != nullptr &&
                              !launcher->cannot_change_folder;
    gtk_action_set_sensitive(new_window, n_folders == 1);
    // The entry shown is the alternative to what Open does: when Open uses this window it offers a
    // new one, and when the preference makes Open use a new window it offers this one.
    gtk_action_set_visible(new_window, can_show && !always_new);
    gtk_action_set_sensitive(same_window, n_folders == 1);
    gtk_action_set_visible(same_window, can_show && always_new);
  } else {
    gtk_action_set_visible(new_window, FALSE);
    gtk_action_set_visible(same_window, FALSE);
  }
  // Choosing an application is offered for files alone, so a selection with folders hides both
  // variants.
  gtk_action_set_visible(action_of(launcher, "open-with-other"), FALSE);
  gtk_action_set_visible(action_of(launcher, "open-with-other-in-menu"), FALSE);
}

// Adds the entries of the desktop actions of applications, in order, after a separator.
static void add_desktop_actions(FolvanLauncher *launcher, GList *applications)
{
  // Counts across all applications, so names do not repeat and the separator is added once, before
  // the first entry. Without desktop actions no separator appears.
  gint n = 0;
  for (GList *a = applications; a != nullptr; a = a->next) {
    GList *actions = folvan_vfs_mime_application_get_actions(FOLVAN_VFS_MIME_APPLICATION(a->data));
    for (GList *l = actions; l != nullptr; l = l->next) {
      auto *handler = FOLVAN_VFS_MIME_HANDLER(l->data);
      if (n == 0)
        merge_item(launcher, "/placeholder-launcher/placeholder-actions", nullptr);
      // The launcher's address is part of the name, which keeps the entries of two launchers
      // apart.
      CharPtr name(g_strdup_printf("%saction%d-%p", kAddonPrefix, n++, (void *)launcher));
      GtkAction *action = handler_action(
          launcher, name.get(), folvan_vfs_mime_handler_get_name(handler), nullptr,
          handler_icon_name(launcher, handler), G_OBJECT(handler), G_CALLBACK(action_open));
      merge_item(launcher, "/placeholder-launcher/placeholder-actions", action);
    }
    // The new actions hold their own references to the handlers, so the list and its objects can
    // go.
    g_list_free_full(actions, g_object_unref);
  }
}

/* applications: owned, the applications of the selected files */
static void update_file_entries(FolvanLauncher *launcher, guint n_selected, guint n_executable,
                                GList *applications)
{
  // Called with at least one file and no folders. Takes over the list of applications and frees it
  // at the end.
  GtkAction *open = action_of(launcher, "open");
  gtk_action_set_sensitive(open, TRUE);
  gtk_action_set_visible(action_of(launcher, "open-in-new-window"), FALSE);
  gtk_action_set_visible(action_of(launcher, "open-in-same-window"), FALSE);

  // The applications that get an entry of their own; the first is taken out below when Open itself
  // stands for it.
  GList *offered = applications;
  GList *with_actions = nullptr; /* borrowed: the default first, then the offered ones */
  const gboolean all_executable = n_executable == n_selected;
  // Open keeps no handler here, so activating it reaches execute_files and its question. The
  // applications are all still offered, in the submenu.
  if (all_executable) {
    g_object_set(open, "label", _("_Execute"), "stock-id", GTK_STOCK_EXECUTE, "tooltip",
                 ngettext("Execute the selected file", "Execute the selected files", n_selected),
                 nullptr);
  } else if (applications != nullptr) {
    auto *handler = FOLVAN_VFS_MIME_HANDLER(applications->data);
    const gchar *name = folvan_vfs_mime_handler_get_name(handler);
    CharPtr tooltip(open_tooltip(name, n_selected));
    const gchar *icon_name = handler_icon_name(launcher, handler);
    // Named after the icon and not the application, so applications with the same icon share one
    // stock entry.
    CharPtr stock_id(icon_name != nullptr ? g_strdup_printf("icon-with-name-%s", icon_name)
                                          : g_strdup(GTK_STOCK_OPEN));
    if (icon_name != nullptr)
      folvan_gtk_icon_factory_insert_icon(launcher->icon_factory, stock_id.get(), icon_name);
    g_object_set(open, "label", name, "tooltip", tooltip.get(), "stock-id", stock_id.get(),
                 nullptr);
    // From here on action_open runs this application directly, without looking up the types'
    // defaults. Setting the data again releases the handler stored before.
    g_object_set_data_full(G_OBJECT(open), kHandlerKey, g_object_ref(handler), g_object_unref);
    with_actions = g_list_append(with_actions, handler);
    // The first application is on Open already, so it is not listed a second time.
    offered = applications->next;
  } else if (n_selected == 1) {
    // Open carries no handler; without a default application for the type, open_with_defaults
    // shows the chooser that the label promises.
    g_object_set(open, "label", _("_Open With Other Application..."), "stock-id", GTK_STOCK_OPEN,
                 "tooltip", _("Choose another application with which to open the selected file"),
                 nullptr);
  } else {
    // Several files without a common application: Open starts the default application of each
    // type.
    g_object_set(open, "label", _("_Open With Default Applications"), "stock-id", GTK_STOCK_OPEN,
                 "tooltip",
                 ngettext("Open the selected file with the default application",
                          "Open the selected files with the default applications", n_selected),
                 nullptr);
  }

  const guint n_offered = g_list_length(offered);
  // With three applications one is on Open and two stand beside it in the menu. A fourth leaves
  // three to offer, and all three move to the submenu.
  const gboolean in_submenu = n_offered > 2 || all_executable;
  const char *part = in_submenu ? "/placeholder-launcher/open-with-menu/placeholder-applications"
                                : "/placeholder-launcher/placeholder-applications";
  // Without applications Open itself leads to the chooser, so a second entry for it would be a
  // repetition.
  gtk_action_set_visible(action_of(launcher, "open-with-other"),
                         !in_submenu && n_selected == 1 && applications != nullptr);
  gtk_action_set_visible(action_of(launcher, "open-with-other-in-menu"),
                         in_submenu && n_selected == 1);
  // Separates the listed applications from the entries above; in the submenu kUi already has its
  // own separator.
  if (!in_submenu && n_offered > 0)
    merge_item(launcher, part, nullptr);
  gint n = 0;
  for (GList *l = offered; l != nullptr; l = l->next) {
    auto *handler = FOLVAN_VFS_MIME_HANDLER(l->data);
    CharPtr name(g_strdup_printf("%sapplication%d-%p", kAddonPrefix, n++, (void *)launcher));
    CharPtr tooltip(open_tooltip(folvan_vfs_mime_handler_get_name(handler), n_selected));
    GtkAction *action = handler_action(
        launcher, name.get(), folvan_vfs_mime_handler_get_name(handler), tooltip.get(),
        handler_icon_name(launcher, handler), G_OBJECT(handler), G_CALLBACK(action_open));
    merge_item(launcher, part, action);
    // Appended after the default, so the desktop actions come in the same order as the
    // applications.
    with_actions = g_list_append(with_actions, handler);
  }
  add_desktop_actions(launcher, with_actions);
  g_list_free(with_actions);
  // Freed last, because offered and with_actions borrow from this list. The menu actions have
  // references of their own.
  g_list_free_full(applications, g_object_unref);
}

static gboolean sendto_idle(gpointer data);
static void update_sendto(FolvanLauncher *launcher, GList *handlers);

static void set_menu_key(FolvanLauncher *launcher, std::vector<gconstpointer> key,
                         std::initializer_list<GList *> objects)
{
  // The field is emptied before the references are dropped. Objects that appear in the old and the
  // new key survive through the references the caller still holds.
  g_list_free_full(std::exchange(launcher->menu_key_objects, nullptr), g_object_unref);
  *launcher->menu_key = std::move(key);
  // An empty key matches no later one, since a key made in update has at least nine elements.
  // Storing it therefore forces the next update to rebuild.
  if (launcher->menu_key->empty())
    return;
  if (launcher->current_directory != nullptr)
    launcher->menu_key_objects =
        g_list_prepend(nullptr, g_object_ref(launcher->current_directory));
  // The key compares addresses, so each object in it is kept alive; a freed one could be replaced
  // by another at the same address and look unchanged.
  for (GList *list : objects)
    for (GList *l = list; l != nullptr; l = l->next)
      launcher->menu_key_objects = g_list_prepend(launcher->menu_key_objects, g_object_ref(l->data));
}

/* Makes the menus for the selection anew, unless they would come out as they are: moving the
 * cursor from file to file of one type (Page Down through a folder of photographs) leaves the
 * entries alone. Large selections are made anew each time, their Send To entries when idle. */
static void update(FolvanLauncher *launcher)
{
  // There are no menus to fill yet. set_ui_manager calls update again once it has a manager.
  if (launcher->ui_manager == nullptr)
    return;
  /* the executables are counted only while every file is one: only "all of them" matters */
  guint n_selected = 0, n_folders = 0, n_executable = 0;
  gboolean any_trashed = FALSE; /* for the key of a selection made at once */
  for (GList *l = launcher->selected_files; l != nullptr; l = l->next, ++n_selected) {
    FolvanFile *file = static_cast<FolvanFile *>(l->data);
    if (folvan_file_is_directory(file))
      ++n_folders;
    else if (n_folders == 0 && n_executable == n_selected && folvan_file_is_executable(file))
      ++n_executable;
    if (n_selected <= kSendtoAtOnce)
      any_trashed = any_trashed || folvan_file_is_trashed(file);
  }
  // One folder in the selection is enough to use the folder entries, so applications are looked up
  // for files alone.
  const bool file_entries = n_selected > 0 && n_folders == 0;
  GList *applications =
      file_entries ? folvan_file_list_get_applications(launcher->selected_files) : nullptr;
  // 64 files are handled at once, 65 wait for the idle callback.
  const bool sendto_now = n_selected <= kSendtoAtOnce;
  GList *sendto = sendto_now && n_selected > 0
                      ? folvan_sendto_model_get_matching(launcher->sendto_model,
                                                         launcher->selected_files)
                      : nullptr;
  std::vector<gconstpointer> key;
  if (sendto_now) {
    auto number = [](guintptr n) { return reinterpret_cast<gconstpointer>(n); };
    // The key lists whatever can change the entries, but not the files. One file with applications
    // A and B and no Send To handler gives 1, 0, 0, 0, 0, 0, the directory, NULL, A, B, NULL, if
    // it is not trashed and both settings are off.
    key = {number(n_selected), number(n_folders), number(n_executable), number(any_trashed),
           number(launcher->cannot_change_folder),
           number(folvan_preferences_get_boolean("always-new-window")),
           launcher->current_directory};
    for (GList *lists[] = {applications, sendto}; GList *list : lists) {
      // The NULL marks where a list starts, so A as an application and B as a Send To handler
      // differ from A and B both as applications.
      key.push_back(nullptr);
      for (GList *l = list; l != nullptr; l = l->next)
        key.push_back(l->data);
    }
    // Leaving the entries alone is correct although the files differ, because the actions read the
    // selection when activated. No Send To idle can be waiting here: a key that is not empty comes
    // from a small selection, which cancelled it.
    if (key == *launcher->menu_key) {
      g_list_free_full(applications, g_object_unref);
      g_list_free_full(sendto, g_object_unref);
      return;
    }
  }
  // A large selection stores the empty key, so the update after it rebuilds in any case.
  set_menu_key(launcher, std::move(key), {applications, sendto});

  // The old items go before their actions, and the UI manager is made to finish that at once, so
  // new items with the same names do not meet the old ones.
  if (launcher->ui_addons_merge_id != 0) {
    gtk_ui_manager_remove_ui(launcher->ui_manager, launcher->ui_addons_merge_id);
    gtk_ui_manager_ensure_update(launcher->ui_manager);
    launcher->ui_addons_merge_id = 0;
  }
  // Otherwise Open would go on running the previous selection's application when the new one sets
  // none.
  g_object_set_data(G_OBJECT(action_of(launcher, "open")), kHandlerKey, nullptr);
  // The Send To actions stay until update_sendto replaces them, but their items went with the
  // shared merge id. After a large selection that part of the menu is therefore empty until the
  // idle callback runs.
  remove_actions_with_prefix(launcher, kAddonPrefix);
  if (file_entries)
    update_file_entries(launcher, n_selected, n_executable, applications);
  else
    update_folder_entries(launcher, n_selected, n_folders);

  if (sendto_now) {
    // A waiting callback belongs to an earlier large selection and would only repeat the work done
    // here.
    if (launcher->sendto_idle_id != 0)
      g_source_remove(std::exchange(launcher->sendto_idle_id, 0));
    update_sendto(launcher, sendto);
  } else if (launcher->sendto_idle_id == 0) {
    // One waiting callback is enough for a series of large selections, because it reads the
    // selection when it runs.
    launcher->sendto_idle_id = g_idle_add_full(kSendtoPriority, sendto_idle, launcher, nullptr);
  }
}

/* handlers: owned, the send-to handlers that take the selected files */
static void update_sendto(FolvanLauncher *launcher, GList *handlers)
{
  // Reached from update and from the idle callback, so it takes the selection from the launcher
  // and works out the counts itself.
  GList *files = launcher->selected_files;
  const guint n = g_list_length(files);
  gboolean any_trashed = FALSE;
  for (GList *l = files; l != nullptr; l = l->next)
    any_trashed = any_trashed || folvan_file_is_trashed(static_cast<FolvanFile *>(l->data));
  GtkAction *desktop = action_of(launcher, "sendto-desktop");
  // The MAX gives an empty selection the singular text; the entry is hidden in that case.
  g_object_set(desktop, "label",
               ngettext("Desktop (Create Link)", "Desktop (Create Links)", MAX(n, 1u)), "tooltip",
               ngettext("Create a link to the selected file on the desktop",
                        "Create links to the selected files on the desktop", MAX(n, 1u)),
               nullptr);
  // A single trashed file hides the entry, since the links would point into the trash.
  gtk_action_set_visible(desktop, n > 0 && !any_trashed);
  remove_actions_with_prefix(launcher, kSendtoPrefix);
  // The handlers belong to this function, so they are released on this early way out too. The
  // manager may have been removed while the idle callback was waiting.
  if (n == 0 || launcher->ui_manager == nullptr) {
    g_list_free_full(handlers, g_object_unref);
    return;
  }

  auto tooltip_for = [n](const gchar *name) {
    return g_strdup_printf(
        ngettext("Send the selected file to \"%s\"", "Send the selected files to \"%s\"", n), name);
  };
  const char *part = "/sendto-menu/placeholder-sendto-actions";
  // Numbers volumes and handlers in one sequence. Skipped volumes use up a number as well: with
  // three volumes the first handler is number 3, whatever was left out.
  gint i = 0;
  GtkIconTheme *theme = gtk_icon_theme_get_for_screen(screen_of(launcher));
  // The list is borrowed from the manager and is not freed here.
  for (GList *l = folvan_vfs_volume_manager_get_volumes(launcher->volume_manager); l != nullptr;
       l = l->next, ++i) {
    auto *volume = FOLVAN_VFS_VOLUME(l->data);
    // Only removable volumes that are not discs are offered as a place to copy files to.
    if (!folvan_vfs_volume_is_removable(volume) || folvan_vfs_volume_is_disc(volume))
      continue;
    CharPtr name(g_strdup_printf("%s%d-%p", kSendtoPrefix, i, (void *)launcher));
    CharPtr tooltip(tooltip_for(folvan_vfs_volume_get_name(volume)));
    // The volume takes the place of a handler under kHandlerKey, so this action needs
    // action_sendto_volume; action_open would treat it as a program to run.
    GtkAction *action =
        handler_action(launcher, name.get(), folvan_vfs_volume_get_name(volume), tooltip.get(),
                       folvan_vfs_volume_lookup_icon_name(volume, theme), G_OBJECT(volume),
                       G_CALLBACK(action_sendto_volume));
    merge_item(launcher, part, action);
  }
  for (GList *l = handlers; l != nullptr; l = l->next, ++i) {
    auto *handler = FOLVAN_VFS_MIME_HANDLER(l->data);
    CharPtr name(g_strdup_printf("%s%d-%p", kSendtoPrefix, i, (void *)launcher));
    CharPtr tooltip(tooltip_for(folvan_vfs_mime_handler_get_name(handler)));
    // A Send To target is a handler like an application, so action_open runs it on the selected
    // files.
    GtkAction *action = handler_action(
        launcher, name.get(), folvan_vfs_mime_handler_get_name(handler), tooltip.get(),
        handler_icon_name(launcher, handler), G_OBJECT(handler), G_CALLBACK(action_open));
    merge_item(launcher, part, action);
  }
  g_list_free_full(handlers, g_object_unref);
}

static gboolean sendto_idle(gpointer data)
{
  auto *launcher = FOLVAN_LAUNCHER(data);
  // GLib calls idle functions without the GDK lock, which the work on actions and menus needs.
  GDK_THREADS_ENTER();
  // The source ends when this function returns, so its id is forgotten first; a later update can
  // then queue a new one and will not try to remove this one.
  launcher->sendto_idle_id = 0;
  update_sendto(launcher,
                folvan_sendto_model_get_matching(launcher->sendto_model, launcher->selected_files));
  GDK_THREADS_LEAVE();
  return G_SOURCE_REMOVE;
}

static void volumes_changed(FolvanVfsVolumeManager *, GList *, FolvanLauncher *launcher)
{
  // The volumes are not part of the key, so without emptying it update could find the menus
  // unchanged and keep entries for volumes that are gone.
  set_menu_key(launcher, {}, {});
  update(launcher);
}

/* ---- the interfaces ------------------------------------------------------------------------ */

static FolvanFile *get_current_directory(FolvanNavigator *navigator)
{
  return FOLVAN_LAUNCHER(navigator)->current_directory;
}

static void set_current_directory(FolvanNavigator *navigator, FolvanFile *current_directory)
{
  auto *launcher = FOLVAN_LAUNCHER(navigator);
  // Setting the same object again neither rebuilds the menus nor notifies.
  if (launcher->current_directory == current_directory)
    return;
  if (current_directory != nullptr)
    g_object_ref(current_directory);
  if (launcher->current_directory != nullptr)
    g_object_unref(launcher->current_directory);
  launcher->current_directory = current_directory;
  // The menus are brought up to date before the notification, so listeners find both in the new
  // state.
  update(launcher);
  g_object_notify(G_OBJECT(launcher), "current-directory");
}

static GList *get_selected_files(FolvanComponent *component)
{
  return FOLVAN_LAUNCHER(component)->selected_files;
}

// Compares objects in order, so the same files in another order count as a change.
static gboolean same_files(GList *a, GList *b)
{
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
    if (a->data != b->data)
      return FALSE;
  // Both are NULL only when the lists ended together; if one is longer, its remaining cells make
  // the result FALSE.
  return a == b;
}

static void set_selected_files(FolvanComponent *component, GList *selected_files)
{
  auto *launcher = FOLVAN_LAUNCHER(component);
  if (same_files(launcher->selected_files, selected_files))
    return;
  // The new copy is in place before the old list is freed, so files that are in both lists keep a
  // reference throughout.
  GList *old = std::exchange(launcher->selected_files, folvan_file_list_copy(selected_files));
  folvan_file_list_free(old);
  update(launcher);
  g_object_notify(G_OBJECT(launcher), "selected-files");
}

static GtkUIManager *get_ui_manager(FolvanComponent *component)
{
  return FOLVAN_LAUNCHER(component)->ui_manager;
}

static void set_ui_manager(FolvanComponent *component, GtkUIManager *ui_manager)
{
  auto *launcher = FOLVAN_LAUNCHER(component);
  if (launcher->ui_manager == ui_manager)
    return;
  // The key describes menus merged into the old manager. The new one starts without the
  // per-selection entries, so they have to be built again.
  set_menu_key(launcher, {}, {});
  // Undoes the set-up below: the per-selection items go first, then the fixed menus, then the
  // action group they refer to, and the reference last.
  if (GtkUIManager *old = std::exchange(launcher->ui_manager, nullptr)) {
    if (launcher->ui_addons_merge_id != 0)
      gtk_ui_manager_remove_ui(old, std::exchange(launcher->ui_addons_merge_id, 0));
    gtk_ui_manager_remove_ui(old, std::exchange(launcher->ui_merge_id, 0));
    gtk_ui_manager_remove_action_group(old, launcher->action_group);
    g_object_unref(old);
  }
  if (ui_manager != nullptr) {
    launcher->ui_manager = GTK_UI_MANAGER(g_object_ref(ui_manager));
    // The group goes in before the menus that name its actions. The -1 puts it after the groups
    // already there.
    gtk_ui_manager_insert_action_group(ui_manager, launcher->action_group, -1);
    ErrorPtr error;
    launcher->ui_merge_id = gtk_ui_manager_add_ui_from_string(ui_manager, kUi, -1, error.out());
    // A merge id of 0 means that kUi could not be parsed. g_error ends the program, since the
    // launcher cannot work without its menus.
    if (launcher->ui_merge_id == 0)
      g_error("Failed to merge FolvanLauncher menus: %s", error->message);
    update(launcher);
  }
  g_object_notify(G_OBJECT(launcher), "ui-manager");
}

static void navigator_init(FolvanNavigatorIface *iface)
{
  iface->get_current_directory = get_current_directory;
  iface->set_current_directory = set_current_directory;
}

static void component_init(FolvanComponentIface *iface)
{
  iface->get_selected_files = get_selected_files;
  iface->set_selected_files = set_selected_files;
  iface->get_ui_manager = get_ui_manager;
  iface->set_ui_manager = set_ui_manager;
}

/* ---- object ------------------------------------------------------------------------------ */

static void widget_destroyed(GtkWidget *, FolvanLauncher *launcher)
{
  // The widget is borrowed, so its pointer has to be dropped when it is destroyed. Going through
  // the setter also notifies listeners.
  folvan_launcher_set_widget(launcher, nullptr);
}

static void folvan_launcher_get_property(GObject *object, guint prop_id, GValue *value,
                                         GParamSpec *pspec)
{
  auto *launcher = FOLVAN_LAUNCHER(object);
  switch (prop_id) {
  case PROP_CURRENT_DIRECTORY:
    g_value_set_object(value, launcher->current_directory);
    break;
  case PROP_SELECTED_FILES:
    g_value_set_boxed(value, launcher->selected_files);
    break;
  case PROP_UI_MANAGER:
    g_value_set_object(value, launcher->ui_manager);
    break;
  case PROP_WIDGET:
    g_value_set_object(value, launcher->widget);
    break;
  case PROP_CANNOT_CHANGE_FOLDER:
    g_value_set_boolean(value, launcher->cannot_change_folder);
    break;
  case PROP_SCREEN:
    g_value_set_object(value, launcher->screen);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_launcher_set_property(GObject *object, guint prop_id, const GValue *value,
                                         GParamSpec *pspec)
{
  auto *launcher = FOLVAN_LAUNCHER(object);
  switch (prop_id) {
  case PROP_CURRENT_DIRECTORY:
    // Uses the interface's setter, so setting the property refreshes the menus just as a direct
    // call does.
    set_current_directory(FOLVAN_NAVIGATOR(launcher), FOLVAN_FILE(g_value_get_object(value)));
    break;
  case PROP_SELECTED_FILES:
    set_selected_files(FOLVAN_COMPONENT(launcher), static_cast<GList *>(g_value_get_boxed(value)));
    break;
  case PROP_UI_MANAGER:
    set_ui_manager(FOLVAN_COMPONENT(launcher), GTK_UI_MANAGER(g_value_get_object(value)));
    break;
  case PROP_WIDGET:
    folvan_launcher_set_widget(launcher, GTK_WIDGET(g_value_get_object(value)));
    break;
  case PROP_CANNOT_CHANGE_FOLDER:
    // Stored without an update: the property is construct-only, so there are no menus to refresh
    // yet.
    launcher->cannot_change_folder = g_value_get_boolean(value);
    break;
  case PROP_SCREEN:
    // Takes its own reference. Being construct-only it is set once, so there is no earlier screen
    // to release.
    launcher->screen = static_cast<GdkScreen *>(g_value_dup_object(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_launcher_dispose(GObject *object)
{
  auto *launcher = FOLVAN_LAUNCHER(object);
  // GObject may run dispose more than once, so each step leaves its field empty for the next run.
  // The idle source goes first because it would call back with this launcher.
  if (launcher->sendto_idle_id != 0)
    g_source_remove(std::exchange(launcher->sendto_idle_id, 0));
  // Done before the directory is cleared: with no UI manager, the update that
  // set_current_directory triggers returns at once and builds nothing.
  set_ui_manager(FOLVAN_COMPONENT(launcher), nullptr);
  folvan_launcher_set_widget(launcher, nullptr);
  set_current_directory(FOLVAN_NAVIGATOR(launcher), nullptr);
  // Freed directly and not through set_selected_files, so no notification is sent for it.
  folvan_file_list_free(std::exchange(launcher->selected_files, nullptr));
  G_OBJECT_CLASS(folvan_launcher_parent_class)->dispose(object);
}

static void folvan_launcher_finalize(GObject *object)
{
  auto *launcher = FOLVAN_LAUNCHER(object);
  // The volume manager is shared and can outlive the launcher. Matching by function and data, this
  // one call disconnects both of the handlers connected in init.
  g_signal_handlers_disconnect_by_func(launcher->volume_manager, (gpointer)volumes_changed,
                                       launcher);
  g_object_unref(launcher->volume_manager);
  g_object_unref(launcher->sendto_model);
  // Taken off GTK's list of default factories while the launcher still has its reference.
  gtk_icon_factory_remove_default(launcher->icon_factory);
  g_object_unref(launcher->icon_factory);
  g_object_unref(launcher->action_group);
  if (launcher->screen != nullptr)
    g_object_unref(launcher->screen);
  g_list_free_full(launcher->menu_key_objects, g_object_unref);
  // The vector was made with new in init, and GObject does not run C++ destructors on its fields.
  delete launcher->menu_key;
  G_OBJECT_CLASS(folvan_launcher_parent_class)->finalize(object);
}

static void folvan_launcher_init(FolvanLauncher *launcher)
{
  launcher->action_group = gtk_action_group_new("FolvanLauncher");
  // Set before the entries are added, because their texts are translated as they go in.
  gtk_action_group_set_translation_domain(launcher->action_group, GETTEXT_PACKAGE);
  // The launcher is passed to the callbacks as plain data, without a reference; the callbacks that
  // may run a dialog of their own take one.
  gtk_action_group_add_actions(launcher->action_group, kActionEntries, G_N_ELEMENTS(kActionEntries),
                               launcher);
  launcher->icon_factory = gtk_icon_factory_new();
  // As a default factory it lets the menus find the stock ids that handler_action and
  // update_file_entries register.
  gtk_icon_factory_add_default(launcher->icon_factory);
  launcher->volume_manager = folvan_vfs_volume_manager_get_default();
  // Both signals lead to the same handler, which rebuilds everything instead of working out what
  // changed.
  g_signal_connect(launcher->volume_manager, "volumes-added", G_CALLBACK(volumes_changed),
                   launcher);
  g_signal_connect(launcher->volume_manager, "volumes-removed", G_CALLBACK(volumes_changed),
                   launcher);
  launcher->sendto_model = folvan_sendto_model_get_default();
  // GObject hands out zeroed memory and runs no C++ constructor, so the vector is kept behind a
  // pointer and created here.
  launcher->menu_key = new std::vector<gconstpointer>;
}

static void folvan_launcher_class_init(FolvanLauncherClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_launcher_get_property;
  object_class->set_property = folvan_launcher_set_property;
  object_class->dispose = folvan_launcher_dispose;
  object_class->finalize = folvan_launcher_finalize;

  // These three properties are declared by the navigator and component interfaces; overriding ties
  // them to this class's ids.
  g_object_class_override_property(object_class, PROP_CURRENT_DIRECTORY, "current-directory");
  g_object_class_override_property(object_class, PROP_SELECTED_FILES, "selected-files");
  g_object_class_override_property(object_class, PROP_UI_MANAGER, "ui-manager");
  g_object_class_install_property(
      object_class, PROP_WIDGET,
      g_param_spec_object("widget", "widget", "widget", GTK_TYPE_WIDGET,
                          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  g_object_class_install_property(
      object_class, PROP_CANNOT_CHANGE_FOLDER,
      g_param_spec_boolean(
          "cannot-change-folder", "cannot-change-folder", "cannot-change-folder", FALSE,
          GParamFlags(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
  g_object_class_install_property(
      object_class, PROP_SCREEN,
      g_param_spec_object(
          "screen", "screen", "screen", GDK_TYPE_SCREEN,
          GParamFlags(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
}

/* ---- public ------------------------------------------------------------------------------ */

FolvanLauncher *folvan_launcher_new(gboolean cannot_change_folder, GdkScreen *screen)
{
  // A NULL screen is allowed and leaves screen_of to use the widget's screen or the default one.
  // The caller owns the launcher returned.
  g_return_val_if_fail(screen == nullptr || GDK_IS_SCREEN(screen), nullptr);
  return FOLVAN_LAUNCHER(g_object_new(FOLVAN_TYPE_LAUNCHER, "cannot-change-folder",
                                      cannot_change_folder, "screen", screen, nullptr));
}

GtkWidget *folvan_launcher_get_widget(FolvanLauncher *launcher)
{
  g_return_val_if_fail(FOLVAN_IS_LAUNCHER(launcher), nullptr);
  return launcher->widget;
}

void folvan_launcher_set_widget(FolvanLauncher *launcher, GtkWidget *widget)
{
  g_return_if_fail(FOLVAN_IS_LAUNCHER(launcher));
  g_return_if_fail(widget == nullptr || GTK_IS_WIDGET(widget));
  if (launcher->widget == widget)
    return;
  // Without this the old widget's destruction would later clear the widget that replaced it.
  if (launcher->widget != nullptr)
    g_signal_handlers_disconnect_by_func(launcher->widget, (gpointer)widget_destroyed, launcher);
  launcher->widget = widget;
  // No reference is taken; this signal is what keeps the borrowed pointer valid. The menus are not
  // rebuilt here, and the next update reads the new widget's screen.
  if (widget != nullptr)
    g_signal_connect(widget, "destroy", G_CALLBACK(widget_destroyed), launcher);
  g_object_notify(G_OBJECT(launcher), "widget");
}

void folvan_launcher_open_file(FolvanLauncher *launcher, FolvanFile *file, gboolean in_same_window)
{
  g_return_if_fail(FOLVAN_IS_LAUNCHER(launcher));
  g_return_if_fail(FOLVAN_IS_FILE(file));
  // The question or the folder change below may drop the window's own reference to the launcher.
  Hold hold(launcher);
  // Files that are not folders are ignored here; open_selection sorts those out before it calls
  // this.
  if (!folvan_file_is_directory(file))
    return;
  // Changing the folder needs one to change and permission to do so; failing either, the folder
  // opens in a new window even when the caller asked for the same one.
  if (in_same_window && launcher->current_directory != nullptr && !launcher->cannot_change_folder) {
    folvan_navigator_change_directory(FOLVAN_NAVIGATOR(launcher), file);
    return;
  }
  // A list of one element on the stack. It works because open_in_new_windows only reads the list,
  // and it must not be freed. With a single folder no question is asked.
  GList single = {file, nullptr, nullptr};
  open_in_new_windows(launcher, &single);
}
