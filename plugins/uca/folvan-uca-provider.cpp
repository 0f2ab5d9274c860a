// FolvanUcaProvider: builds one GtkAction per matching custom action; activating it runs the
// expanded command under /bin/sh and, when that child ends, has open views reload its folder.

#include "plugins/uca/folvan-uca-provider.h"

#include <glib/gi18n-lib.h>

#include <utility>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-file-info.h"
#include "folvanx/folvanx-menu-provider.h"
#include "folvanx/folvanx-preferences-provider.h"
#include "folvanx/folvanx-provider-factory.h"
#include "folvanx/folvanx-provider-module.h"
#include "plugins/uca/folvan-uca-private.h"
#include "vfs/io/folvan-vfs-monitor.h"

using folvan::CharPtr;

namespace
{

/* What the actions of one request share: the files and the window (held weakly). */
struct Context {
  // Starts at one for the creator; the count is a plain integer, so a context must be handled on
  // one thread only.
  gint ref_count = 1;
  GList *files = nullptr;
  GtkWidget *window = nullptr;
};

void context_window_gone(gpointer data, GObject *)
{
  static_cast<Context *>(data)->window = nullptr;
}

// Copies the list because the actions built from it can be activated long after the caller's list
// is gone. The window gets only a weak reference, so a pending action does not keep a closed
// window alive.
Context *context_new(GtkWidget *window, GList *files)
{
  Context *context = new Context();
  context->files = folvanx_file_info_list_copy(files);
  context->window = window;
  if (window != nullptr)
    g_object_weak_ref(G_OBJECT(window), context_window_gone, context);
  return context;
}

Context *context_ref(Context *context)
{
  ++context->ref_count;
  return context;
}

void context_unref(gpointer data)
{
  Context *context = static_cast<Context *>(data);
  if (--context->ref_count > 0)
    return;
  // A window that is already gone has cleared this pointer and used up its weak reference. One
  // that still lives must forget the context here, or its later destruction would write into freed
  // memory.
  if (context->window != nullptr)
    g_object_weak_unref(G_OBJECT(context->window), context_window_gone, context);
  folvanx_file_info_list_free(context->files);
  delete context;
}

/* One child watch; refresh stays set only for the provider's latest child. */
struct Watch {
  gchar *folder = nullptr;
  bool refresh = true;
};

void watch_free(gpointer data)
{
  Watch *watch = static_cast<Watch *>(data);
  g_free(watch->folder);
  delete watch;
}

} // namespace

struct FolvanUcaProvider {
  GObject parent;
  // A reference taken in init and dropped in finalize.
  FolvanUcaModel *model;
  gint last_action_id;
  Watch *watch; /* the child watch that refreshes its folder, or NULL */
};

struct FolvanUcaProviderClass {
  GObjectClass parent_class;
};

FOLVAN_UCA_DEFINE_TYPE(FolvanUcaProvider, folvan_uca_provider, G_TYPE_OBJECT)

/* The provider whose latest watch is this one; cleared when the provider goes. */
static FolvanUcaProvider *watch_owner;

// GObject hands out zero-filled instances, so last_action_id starts at 0 and watch at NULL without
// being set here.
static void folvan_uca_provider_init(FolvanUcaProvider *provider)
{
  provider->model = folvan_uca_model_get_default();
}

static void provider_finalize(GObject *object)
{
  FolvanUcaProvider *provider = reinterpret_cast<FolvanUcaProvider *>(object);
  /* a child still running only releases its process handle when it ends */
  if (provider->watch != nullptr)
    provider->watch->refresh = false;
  // child_ended reads this global after the provider may be gone, so it must not keep pointing at
  // freed memory.
  if (watch_owner == provider)
    watch_owner = nullptr;
  g_object_unref(provider->model);
  G_OBJECT_CLASS(folvan_uca_provider_parent_class)->finalize(object);
}

static void folvan_uca_provider_class_init(FolvanUcaProviderClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = provider_finalize;
}

// Runs when the shell exits. The exit status is ignored, so the folder is reported as changed even
// after a failing command, which may still have altered files.
static void child_ended(GPid pid, gint, gpointer data)
{
  Watch *watch = static_cast<Watch *>(data);
  if (watch->refresh && watch->folder != nullptr) {
    // GLib calls child watches without the GDK lock, so it is taken around the monitor feed, which
    // can reach views.
    gdk_threads_enter();
    folvan::ErrorPtr error;
    folvan::PathPtr path(folvan_vfs_path_new(watch->folder, error.out()));
    if (path)
      folvan_vfs_monitor_feed(folvan_vfs_monitor_get_default(), FOLVAN_VFS_MONITOR_EVENT_CHANGED,
                              path.get());
    gdk_threads_leave();
  }
  // An earlier child may end while a newer one runs: with children 1 and 2 started in that order,
  // the end of 1 finds watch 2 here and leaves it in place.
  if (watch_owner != nullptr && watch_owner->watch == watch)
    watch_owner->watch = nullptr;
  g_spawn_close_pid(pid);
}

static void show_launch_error(Context *context, const gchar *label, const GError *error)
{
  GtkWidget *dialog = gtk_message_dialog_new(
      context->window != nullptr ? GTK_WINDOW(context->window) : nullptr,
      GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_ERROR,
      GTK_BUTTONS_CLOSE, _("Failed to launch action \"%s\"."), label != nullptr ? label : "");
  // The message goes in as an argument, not as the format, so a percent sign in it is printed as
  // it is.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s.", error->message);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

// Expands the command at activation, not when the menu was built, so an action edited in between
// runs with its new command. The steps are: find the row, expand, choose the working folder,
// spawn, watch the child.
static void action_activated(GtkAction *action, FolvanUcaProvider *provider)
{
  GtkTreeRowReference *row =
      static_cast<GtkTreeRowReference *>(g_object_get_data(G_OBJECT(action), "folvan-uca-row"));
  Context *context = static_cast<Context *>(g_object_get_data(G_OBJECT(action), "folvan-uca-context"));
  if (row == nullptr || !gtk_tree_row_reference_valid(row) || context == nullptr)
    return;
  // The row reference follows changes to the list: an action built for row 2 yields path 1 once
  // row 0 has been removed. If its own row was removed, the reference is invalid and the check
  // above has returned.
  GtkTreePath *path = gtk_tree_row_reference_get_path(row);
  GtkTreeIter iter;
  const gboolean found = gtk_tree_model_get_iter(GTK_TREE_MODEL(provider->model), &iter, path);
  gtk_tree_path_free(path);
  if (!found)
    return;
  folvan::ErrorPtr error;
  gchar **argv = nullptr;
  gint argc = 0;
  if (!folvan_uca_model_parse_argv(provider->model, &iter, context->files, &argc, &argv,
                                   error.out())) {
    show_launch_error(context, gtk_action_get_label(action), error.get());
    return;
  }
  // The first file decides the working folder: for /home/a/b.txt it is /home/a, while a folder
  // action on /home/a uses /home/a itself. A URI with no local path leaves it NULL; the child then
  // inherits the program's current directory and nothing is refreshed afterwards.
  CharPtr folder;
  if (context->files != nullptr) {
    CharPtr uri(folvanx_file_info_get_uri(FOLVANX_FILE_INFO(context->files->data)));
    CharPtr local(g_filename_from_uri(uri.get(), nullptr, nullptr));
    if (local) {
      if (g_object_get_data(G_OBJECT(action), "folvan-uca-folder") != nullptr)
        folder = std::move(local);
      else
        folder.reset(g_path_get_dirname(local.get()));
    }
  }
  GPid pid = 0;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would reap the child itself and the watch below could
  // not work. A failure here means the shell could not be started; a command the shell cannot find
  // shows up only in the shell's exit status.
  const gboolean started =
      g_spawn_async(folder.get(), argv, nullptr,
                    GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                    nullptr, &pid, error.out());
  g_strfreev(argv);
  if (!started) {
    show_launch_error(context, gtk_action_get_label(action), error.get());
    return;
  }
  /* only the latest child's folder is refreshed */
  if (provider->watch != nullptr)
    provider->watch->refresh = false;
  Watch *watch = new Watch();
  // Ownership moves to the watch only now, since the spawn above still needed the string.
  watch->folder = folder.release();
  provider->watch = watch;
  watch_owner = provider;
  // A larger number means a lower priority: 300 comes after default idle work at 200, so the
  // refresh waits for more urgent events.
  g_child_watch_add_full(300, pid, child_ended, watch, watch_free);
}

// Shared by file and folder requests. Each matching action carries all it needs as object data: a
// row reference, the shared context and, for folders, a marker. The returned list keeps the
// model's order and holds the references from gtk_action_new.
static GList *file_actions(FolvanUcaProvider *provider, GtkWidget *window, GList *files,
                           bool folder)
{
  GList *paths = folvan_uca_model_match(provider->model, files);
  GList *actions = nullptr;
  Context *context = nullptr;
  GtkTreeModel *model = GTK_TREE_MODEL(provider->model);
  for (GList *l = paths; l != nullptr; l = l->next) {
    GtkTreePath *path = static_cast<GtkTreePath *>(l->data);
    GtkTreeIter iter;
    if (!gtk_tree_model_get_iter(model, &iter, path))
      continue;
    CharPtr label, tooltip, stock_id;
    gtk_tree_model_get(model, &iter, FOLVAN_UCA_MODEL_COLUMN_NAME, label.out(),
                       FOLVAN_UCA_MODEL_COLUMN_DESCRIPTION, tooltip.out(),
                       FOLVAN_UCA_MODEL_COLUMN_STOCK_ID, stock_id.out(), -1);
    // The counter runs on across requests, so names do not repeat within one provider: two actions
    // now give action-1 and action-2, and the next request starts at action-3.
    CharPtr name(g_strdup_printf("FolvanUca::action-%d", ++provider->last_action_id));
    GtkAction *action = gtk_action_new(name.get(), label.get(), tooltip.get(), stock_id.get());
    g_object_set_data_full(G_OBJECT(action), "folvan-uca-row", gtk_tree_row_reference_new(model, path),
                           reinterpret_cast<GDestroyNotify>(gtk_tree_row_reference_free));
    // Created at the first usable match, so a request without matches copies nothing. The first
    // action takes over the initial reference and later ones add their own: three actions give a
    // count of 3, and the last one destroyed frees the context.
    if (context == nullptr)
      context = context_new(window, files);
    else
      context_ref(context);
    g_object_set_data_full(G_OBJECT(action), "folvan-uca-context", context, context_unref);
    if (folder)
      g_object_set_data(G_OBJECT(action), "folvan-uca-folder", GINT_TO_POINTER(TRUE));
    // Tied to the provider's lifetime: an action that outlives it is disconnected instead of
    // calling the handler with a freed provider.
    g_signal_connect_object(action, "activate", G_CALLBACK(action_activated), provider,
                            GConnectFlags(0));
    actions = g_list_append(actions, action);
  }
  g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  return actions;
}

namespace
{

GList *get_file_actions(FolvanxMenuProvider *provider, GtkWidget *window, GList *files)
{
  return file_actions(reinterpret_cast<FolvanUcaProvider *>(provider), window, files, false);
}

GList *get_folder_actions(FolvanxMenuProvider *provider, GtkWidget *window, FolvanxFileInfo *folder)
{
  // A one-element list on the stack is enough, because the context keeps its own copy after this
  // function returns.
  GList files = {folder, nullptr, nullptr};
  return file_actions(reinterpret_cast<FolvanUcaProvider *>(provider), window, &files, true);
}

void manage_actions(GtkAction *action)
{
  // NULL when the action was requested without a window; the dialog is then shown without a
  // parent.
  GtkWidget *window = GTK_WIDGET(g_object_get_data(G_OBJECT(action), "folvan-uca-window"));
  GtkWidget *dialog = GTK_WIDGET(g_object_new(folvan_uca_chooser_get_type(), nullptr));
  if (window != nullptr)
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window));
  // Does not block: the handler returns while the dialog stays open.
  gtk_widget_show(dialog);
}

GList *get_preferences_actions(FolvanxPreferencesProvider *, GtkWidget *window)
{
  GtkAction *action = gtk_action_new("FolvanUca::manage-actions", _("Configure c_ustom actions..."),
                                     _("Setup custom actions that will appear in the file managers "
                                       "context menus"),
                                     nullptr);
  /* the window owns its actions, so it outlives this one's handler */
  g_object_set_data(G_OBJECT(action), "folvan-uca-window", window);
  g_signal_connect(action, "activate", G_CALLBACK(manage_actions), nullptr);
  return g_list_append(nullptr, action);
}

void menu_provider_init(gpointer iface, gpointer)
{
  FolvanxMenuProviderIface *menu = static_cast<FolvanxMenuProviderIface *>(iface);
  menu->get_file_actions = get_file_actions;
  menu->get_folder_actions = get_folder_actions;
}

void preferences_provider_init(gpointer iface, gpointer)
{
  static_cast<FolvanxPreferencesProviderIface *>(iface)->get_actions = get_preferences_actions;
}

// Static storage, since extension_list_types hands out a pointer to it; the entry is 0 until
// extension_initialize has run.
GType provider_types[1];

// The types come first, because the calls below need the provider's registered type and its init
// needs the model's. Both interfaces are added before the type is published in provider_types, so
// an instance created from that list supports them.
void extension_initialize(FolvanxProviderPlugin *plugin)
{
  folvan_uca_chooser_register_type(plugin);
  folvan_uca_editor_register_type(plugin);
  folvan_uca_model_register_type(plugin);
  folvan_uca_provider_register_type(plugin);
  static const GInterfaceInfo menu_info = {menu_provider_init, nullptr, nullptr};
  folvanx_provider_plugin_add_interface(plugin, folvan_uca_provider_get_type(),
                                        FOLVANX_TYPE_MENU_PROVIDER, &menu_info);
  static const GInterfaceInfo preferences_info = {preferences_provider_init, nullptr, nullptr};
  folvanx_provider_plugin_add_interface(plugin, folvan_uca_provider_get_type(),
                                        FOLVANX_TYPE_PREFERENCES_PROVIDER, &preferences_info);
  provider_types[0] = folvan_uca_provider_get_type();
}

void extension_shutdown(void) {}

void extension_list_types(const GType **types, gint *n_types)
{
  *types = provider_types;
  *n_types = G_N_ELEMENTS(provider_types);
}

} // namespace

void folvan_uca_register_builtin(void)
{
  // Makes repeated calls harmless. Only the callbacks are recorded here; the types are registered
  // when extension_initialize is called.
  static bool registered = false;
  if (std::exchange(registered, true))
    return;
  folvanx_provider_factory_register_builtin("uca", extension_initialize, extension_shutdown,
                                            extension_list_types);
}
