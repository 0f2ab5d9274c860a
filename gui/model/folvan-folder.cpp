// The folder object. "files-added", "files-removed" and "destroy" are emitted on the main
// thread, from the listing, from the file-system monitor's events (delivered on the main
// loop) and from the file monitor's reports.
//
// A folder may hold many thousands of files and receive an event per file in a burst, so the
// files are a list (in the order the signals announced them) with a table from file to list
// link: membership, removal and the comparison of a new listing with the old one are hash
// lookups, never walks of the list.

#include "gui/model/folvan-folder.h"

#include <unordered_set>
#include <utility>

#include "gui/model/folvan-file-monitor.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-monitor.h"

enum {
  FILES_ADDED,
  FILES_REMOVED,
  ERROR,
  N_SIGNALS,
};

enum {
  PROP_0,
  PROP_LOADING,
  N_PROPS,
};

struct _FolvanFolder {
  GtkObject __parent__;

  FolvanFile *corresponding_file; /* owned reference */
  GList *files;                   /* owned references */
  GHashTable *links;              /* file (borrowed) -> its link in files */
  GError *error;                  /* owned: why the last listing failed, or NULL */
  gboolean loading;

  FolvanFileMonitor *file_monitor; /* owned */
  gulong file_changed_id;
  gulong file_destroyed_id;

  FolvanVfsMonitor *vfs_monitor;  /* owned */
  FolvanVfsMonitorHandle *handle; /* owned by vfs_monitor, or NULL */
};

struct _FolvanFolderClass {
  GtkObjectClass __parent__;
};

G_DEFINE_TYPE(FolvanFolder, folvan_folder, GTK_TYPE_OBJECT)

namespace
{

guint signals[N_SIGNALS];
GParamSpec *props[N_PROPS];
GQuark q_folder;

void watch_event(FolvanVfsMonitor *, FolvanVfsMonitorHandle *, FolvanVfsMonitorEvent event,
                 FolvanVfsPath *, FolvanVfsPath *event_path, gpointer user_data);

void remove_watch(FolvanFolder *folder)
{
  if (folder->handle != nullptr)
    folvan_vfs_monitor_remove(folder->vfs_monitor, std::exchange(folder->handle, nullptr));
}

void add_watch(FolvanFolder *folder)
{
  folder->handle = folvan_vfs_monitor_add_directory(
      folder->vfs_monitor, folvan_file_get_path(folder->corresponding_file), watch_event, folder);
}

/* Takes the reference of file into the folder's files, at their front. */
void prepend_file(FolvanFolder *folder, FolvanFile *file)
{
  folder->files = g_list_prepend(folder->files, file);
  g_hash_table_insert(folder->links, file, folder->files);
}

/* Unlinks file and returns its reference. */
FolvanFile *unlink_file(FolvanFolder *folder, GList *link)
{
  auto *file = FOLVAN_FILE(link->data);
  g_hash_table_remove(folder->links, file);
  folder->files = g_list_delete_link(folder->files, link);
  return file;
}

void emit_removed(FolvanFolder *folder, GList *removed)
{
  if (removed == nullptr)
    return;
  g_signal_emit(folder, signals[FILES_REMOVED], 0, removed);
  folvan_file_list_free(removed);
}

void finish_loading(FolvanFolder *folder)
{
  folder->loading = FALSE;
  g_object_notify_by_pspec(G_OBJECT(folder), props[PROP_LOADING]);
}

/* Lists the folder: the first time its result becomes the files, later it is compared with
 * them. A listing that fails leaves the files as they are and the folder unwatched. A watch
 * that is there stays through a listing: the events it has queued for files (a file replaced
 * just after the change that made us list again) must still arrive. */
void load(FolvanFolder *folder)
{
  folvan::ObjectPtr<FolvanFolder> hold = folvan::ref_object(folder);
  folder->loading = TRUE;
  g_clear_error(&folder->error);
  GList *infos = folvan_vfs_io_list_infos_quick(folvan_file_get_path(folder->corresponding_file),
                                                 &folder->error);
  if (folder->error != nullptr) {
    remove_watch(folder);
    finish_loading(folder);
    return;
  }

  if (folder->files == nullptr) {
    /* first load: the listing order, announced at once */
    for (GList *l = g_list_last(infos); l != nullptr; l = l->prev) {
      FolvanFile *file = folvan_file_get_for_info(static_cast<FolvanVfsInfo *>(l->data));
      if (g_hash_table_contains(folder->links, file))
        g_object_unref(file); /* a listing names each entry once; be safe anyway */
      else
        prepend_file(folder, file);
    }
    folvan_vfs_info_list_free(infos);
    if (folder->files != nullptr) {
      /* handlers may change the folder's list (a file destroyed in one): give them a copy */
      GList *added = g_list_copy(folder->files);
      g_signal_emit(folder, signals[FILES_ADDED], 0, added);
      g_list_free(added);
    }
  } else {
    std::unordered_set<FolvanFile *> listed;
    listed.reserve(g_list_length(infos));
    GList *added = nullptr;
    for (GList *l = infos; l != nullptr; l = l->next) {
      FolvanFile *file = folvan_file_get_for_info(static_cast<FolvanVfsInfo *>(l->data));
      if (!listed.insert(file).second || g_hash_table_contains(folder->links, file)) {
        g_object_unref(file);
        continue;
      }
      prepend_file(folder, file);
      added = g_list_prepend(added, file);
    }
    folvan_vfs_info_list_free(infos);
    GList *removed = nullptr;
    for (GList *l = folder->files; l != nullptr;) {
      GList *next = l->next;
      if (listed.count(FOLVAN_FILE(l->data)) == 0)
        removed = g_list_prepend(removed, unlink_file(folder, l));
      l = next;
    }
    if (added != nullptr) {
      added = g_list_reverse(added);
      g_signal_emit(folder, signals[FILES_ADDED], 0, added);
      g_list_free(added);
    }
    emit_removed(folder, g_list_reverse(removed));
  }
  if (folder->handle == nullptr)
    add_watch(folder);
  finish_loading(folder);
}

void watch_event(FolvanVfsMonitor *, FolvanVfsMonitorHandle *, FolvanVfsMonitorEvent event,
                 FolvanVfsPath *, FolvanVfsPath *event_path, gpointer user_data)
{
  auto *folder = FOLVAN_FOLDER(user_data);
  folvan::ObjectPtr<FolvanFolder> hold = folvan::ref_object(folder);
  FolvanFile *own = folder->corresponding_file;
  if (folvan_vfs_path_equal(event_path, folvan_file_get_path(own))) {
    if (event == FOLVAN_VFS_MONITOR_EVENT_DELETED)
      folvan_file_destroy(own);
    else
      folvan_file_reload(own);
    return;
  }
  FolvanFile *file = folvan_file_cache_lookup(event_path);
  if (file != nullptr && g_hash_table_contains(folder->links, file)) {
    if (event == FOLVAN_VFS_MONITOR_EVENT_DELETED)
      folvan_file_destroy(file);
    else
      folvan_file_reload(file);
    return;
  }
  if (event == FOLVAN_VFS_MONITOR_EVENT_DELETED)
    return;
  /* a file that vanished again before we looked is no news */
  file = folvan_file_get_for_path(event_path, nullptr);
  if (file == nullptr)
    return;
  prepend_file(folder, file);
  GList one = {file, nullptr, nullptr};
  g_signal_emit(folder, signals[FILES_ADDED], 0, &one);
}

void file_changed(FolvanFileMonitor *, FolvanFile *file, gpointer user_data)
{
  auto *folder = FOLVAN_FOLDER(user_data);
  if (file == folder->corresponding_file)
    load(folder);
}

void file_destroyed(FolvanFileMonitor *, FolvanFile *file, gpointer user_data)
{
  auto *folder = FOLVAN_FOLDER(user_data);
  if (file == folder->corresponding_file) {
    gtk_object_destroy(GTK_OBJECT(folder));
    return;
  }
  auto *link = static_cast<GList *>(g_hash_table_lookup(folder->links, file));
  if (link == nullptr)
    return;
  folvan::ObjectPtr<FolvanFolder> hold = folvan::ref_object(folder);
  GList *removed = g_list_prepend(nullptr, unlink_file(folder, link));
  emit_removed(folder, removed);
}

} // namespace

static void folvan_folder_get_property(GObject *object, guint prop_id, GValue *value,
                                       GParamSpec *pspec)
{
  auto *folder = FOLVAN_FOLDER(object);
  switch (prop_id) {
  case PROP_LOADING:
    g_value_set_boolean(value, folder->loading);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_folder_finalize(GObject *object)
{
  auto *folder = FOLVAN_FOLDER(object);
  g_signal_handler_disconnect(folder->file_monitor, folder->file_changed_id);
  g_signal_handler_disconnect(folder->file_monitor, folder->file_destroyed_id);
  g_object_unref(folder->file_monitor);
  remove_watch(folder);
  g_object_unref(folder->vfs_monitor);
  if (folder->corresponding_file != nullptr) {
    g_object_set_qdata(G_OBJECT(folder->corresponding_file), q_folder, nullptr);
    g_object_unref(folder->corresponding_file);
  }
  g_hash_table_destroy(folder->links);
  folvan_file_list_free(folder->files);
  g_clear_error(&folder->error);
  G_OBJECT_CLASS(folvan_folder_parent_class)->finalize(object);
}

static void folvan_folder_init(FolvanFolder *folder)
{
  folder->links = g_hash_table_new(g_direct_hash, g_direct_equal);
  folder->file_monitor = folvan_file_monitor_get_default();
  folder->file_changed_id =
      g_signal_connect(folder->file_monitor, "file-changed", G_CALLBACK(file_changed), folder);
  folder->file_destroyed_id =
      g_signal_connect(folder->file_monitor, "file-destroyed", G_CALLBACK(file_destroyed), folder);
  folder->vfs_monitor = folvan_vfs_monitor_get_default();
}

static void folvan_folder_class_init(FolvanFolderClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_folder_get_property;
  object_class->finalize = folvan_folder_finalize;

  props[PROP_LOADING] =
      g_param_spec_boolean("loading", "loading", "Whether the folder is being listed", FALSE,
                           GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_properties(object_class, N_PROPS, props);

  auto flags = GSignalFlags(G_SIGNAL_RUN_LAST);
  signals[FILES_ADDED] =
      g_signal_new("files-added", G_TYPE_FROM_CLASS(klass), flags, 0, nullptr, nullptr,
                   g_cclosure_marshal_VOID__POINTER, G_TYPE_NONE, 1, G_TYPE_POINTER);
  signals[FILES_REMOVED] =
      g_signal_new("files-removed", G_TYPE_FROM_CLASS(klass), flags, 0, nullptr, nullptr,
                   g_cclosure_marshal_VOID__POINTER, G_TYPE_NONE, 1, G_TYPE_POINTER);
  signals[ERROR] = g_signal_new("error", G_TYPE_FROM_CLASS(klass), flags, 0, nullptr, nullptr,
                                g_cclosure_marshal_VOID__POINTER, G_TYPE_NONE, 1, G_TYPE_POINTER);
  q_folder = g_quark_from_static_string("folvan-folder");
}

FolvanFolder *folvan_folder_get_for_file(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  if (q_folder != 0) {
    if (gpointer attached = g_object_get_qdata(G_OBJECT(file), q_folder))
      return FOLVAN_FOLDER(g_object_ref(attached));
  }
  auto *folder = FOLVAN_FOLDER(g_object_new(FOLVAN_TYPE_FOLDER, nullptr));
  g_object_ref_sink(folder);
  folder->corresponding_file = FOLVAN_FILE(g_object_ref(file));
  g_object_set_qdata(G_OBJECT(file), q_folder, folder);
  load(folder);
  return folder;
}

FolvanFile *folvan_folder_get_corresponding_file(FolvanFolder *folder)
{
  g_return_val_if_fail(FOLVAN_IS_FOLDER(folder), NULL);
  return folder->corresponding_file;
}

GList *folvan_folder_get_files(FolvanFolder *folder)
{
  g_return_val_if_fail(FOLVAN_IS_FOLDER(folder), NULL);
  return folder->files;
}

guint folvan_folder_get_n_files(FolvanFolder *folder)
{
  g_return_val_if_fail(FOLVAN_IS_FOLDER(folder), 0);
  return g_hash_table_size(folder->links);
}

gboolean folvan_folder_has_file(FolvanFolder *folder, FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FOLDER(folder), FALSE);
  return g_hash_table_contains(folder->links, file);
}

gboolean folvan_folder_get_loading(FolvanFolder *folder)
{
  g_return_val_if_fail(FOLVAN_IS_FOLDER(folder), FALSE);
  return folder->loading;
}

const GError *folvan_folder_get_error(FolvanFolder *folder)
{
  g_return_val_if_fail(FOLVAN_IS_FOLDER(folder), NULL);
  return folder->error;
}

void folvan_folder_reload(FolvanFolder *folder)
{
  g_return_if_fail(FOLVAN_IS_FOLDER(folder));
  load(folder);
}
