// The applications of the "Open With" dialog. Reading a thousand desktop files takes long
// enough to freeze a dialog, so a thread of the model reads them and asks the database for
// the recommended ones; the main thread only inserts the rows once the thread is done. The
// thread never touches the store, and a model dropped early stops the thread between folders
// and waits for it.

#include "gui/dialogs/folvan-chooser-model.h"

#include <glib/gi18n-lib.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/folvan-owned.h"
#include "vfs/apps/folvan-vfs-mime-database-apps.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/mime/folvan-vfs-mime-database.h"

namespace {

/* What the thread hands to the main thread: owned references. */
struct Collected {
  std::vector<FolvanVfsMimeApplication *> recommended; /* default first */
  std::vector<FolvanVfsMimeApplication *> all;         /* sorted by name */

  // An application can be in both vectors, through the database and through the folder scan. Each
  // vector holds a reference of its own, so each entry is released once per vector.
  ~Collected()
  {
    for (auto *a : recommended)
      g_object_unref(a);
    for (auto *a : all)
      g_object_unref(a);
  }
};

/* What the model and its thread share; the thread never holds the model itself. */
struct Shared {
  // Set by finalize and polled by the thread without the lock. It only shortens the work, and the
  // thread still returns a Collected that has to be joined and freed.
  std::atomic<bool> stop{false};
  // Guards the model pointer below. The thread holds it while it tests the pointer and queues the
  // idle, so finalize clears the pointer either before that test or after the idle is queued, not
  // in between.
  std::mutex lock;
  FolvanChooserModel *model = nullptr; /* borrowed; cleared by finalize (main thread) */
};

} // namespace

// GObject zero-fills the instance and runs no C++ constructors, so the members are plain pointers
// and the shared_ptr itself sits on the heap, created in init and deleted in finalize.
struct _FolvanChooserModel {
  GtkTreeStore __parent__;
  FolvanVfsMimeInfo *mime_info;     /* owned */
  // Doubles as the loading state: non-NULL from start() until join(), even if the thread has
  // already finished its work.
  GThread *thread;                  /* owned until joined */
  std::shared_ptr<Shared> *shared;  /* owned */
  Collected *collected;             /* owned, set when the thread is joined */
};

struct _FolvanChooserModelClass {
  GtkTreeStoreClass __parent__;
};

enum { PROP_0, PROP_LOADING, PROP_MIME_INFO, N_PROPS };
static GParamSpec *props[N_PROPS];

G_DEFINE_TYPE(FolvanChooserModel, folvan_chooser_model, GTK_TYPE_TREE_STORE)

namespace {

// Everything the thread gets. It carries its own reference to the type and its own share of
// Shared, so the thread needs nothing from the model's memory.
struct ThreadData {
  FolvanVfsMimeInfo *mime_info; /* owned */
  std::shared_ptr<Shared> shared;
};

// Walks a folder recursively and appends an owned reference for each usable desktop file. The id
// is built from the path below the top folder with slashes turned into dashes: for
// "kde/viewer.desktop" the recursion passes the prefix "kde-" and the id becomes
// "kde-viewer.desktop". A folder that can't be opened adds nothing.
void scan_folder(const std::string &folder, const std::string &prefix,
                 std::vector<FolvanVfsMimeApplication *> &found)
{
  GDir *dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (dir == nullptr)
    return;
  for (const gchar *name = g_dir_read_name(dir); name != nullptr; name = g_dir_read_name(dir)) {
    const std::string path = folder + "/" + name;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      scan_folder(path, prefix + name + "-", found);
    } else if (g_str_has_suffix(name, ".desktop")
               && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
      const std::string id = prefix + name;
      FolvanVfsMimeApplication *application =
          folvan_vfs_mime_application_new_from_file(path.c_str(), id.c_str());
      if (application == nullptr)
        continue;
      // Applications that declare no MIME types are left out of the dialog.
      if (folvan_vfs_mime_application_get_mime_types(application) == nullptr) {
        g_object_unref(application);
        continue;
      }
      found.push_back(application);
    }
  }
  g_dir_close(dir);
}

gboolean take_in(gpointer data);

// Thread body. It builds the full list from the folders first, then the recommended list from the
// database, queues take_in, and returns the Collected through g_thread_join. It touches neither
// the store nor any GTK object.
gpointer collect(gpointer data)
{
  auto *td = static_cast<ThreadData *>(data);
  auto *collected = new Collected;
  folvan::StrvPtr folders(extra_resource_lookup_all(PEXA_RESOURCE_DATA, "applications/"));
  std::unordered_set<std::string> seen;
  // The folder order decides which file wins for an id, so it has to stay as the lookup returns
  // it. The stop flag is read once per folder, and a folder already begun is scanned to its end.
  for (gchar **f = folders.get(); f != nullptr && *f != nullptr && !td->shared->stop.load(); ++f) {
    std::string folder(*f);
    // scan_folder adds its own slash, so trailing ones are cut: "/usr/share/applications/" becomes
    // "/usr/share/applications". The size test keeps a bare "/" intact.
    while (folder.size() > 1 && folder.back() == '/')
      folder.pop_back();
    std::vector<FolvanVfsMimeApplication *> found;
    scan_folder(folder, "", found);
    for (FolvanVfsMimeApplication *application : found) {
      const gchar *id = folvan_vfs_mime_application_get_desktop_id(application);
      const bool hidden = (folvan_vfs_mime_handler_get_flags(FOLVAN_VFS_MIME_HANDLER(application))
                           & FOLVAN_VFS_MIME_HANDLER_HIDDEN)
                          != 0;
      /* an id seen in an earlier folder is that folder's application, hidden or not */
      if (!seen.insert(id).second || hidden)
        g_object_unref(application);
      else
        collected->all.push_back(application);
    }
  }
  // The comparison is by bytes, not by locale, so "Zoom" sorts before "archive". Being stable, the
  // sort leaves applications of the same name in folder order.
  std::stable_sort(collected->all.begin(), collected->all.end(),
                   [](FolvanVfsMimeApplication *a, FolvanVfsMimeApplication *b) {
                     return strcmp(folvan_vfs_mime_handler_get_name(FOLVAN_VFS_MIME_HANDLER(a)),
                                   folvan_vfs_mime_handler_get_name(FOLVAN_VFS_MIME_HANDLER(b)))
                            < 0;
                   });

  /* The database serialises its own loads, so the recommended ones are looked up here too:
   * on a big system they are desktop files read for the first time. */
  if (!td->shared->stop.load()) {
    folvan::ObjectPtr<FolvanVfsMimeDatabase> database(folvan_vfs_mime_database_get_default());
    // Despite its name, this is the default application of the type, and it may be NULL. The smart
    // pointer gives up its reference at the end of the block, which is why the vector takes
    // another one.
    folvan::MimeApplicationPtr fallback(
        folvan_vfs_mime_database_get_default_application(database.get(), td->mime_info));
    GList *list = folvan_vfs_mime_database_get_applications(database.get(), td->mime_info);
    if (fallback)
      collected->recommended.push_back(FOLVAN_VFS_MIME_APPLICATION(g_object_ref(fallback.get())));
    // The list's references are owned here: each one either moves into the vector or is dropped.
    // The default is skipped because it already stands first; with default B and list A, B, C the
    // result is B, A, C.
    for (GList *l = list; l != nullptr; l = l->next) {
      auto *application = static_cast<FolvanVfsMimeApplication *>(l->data);
      if (fallback && folvan_vfs_mime_application_equal(application, fallback.get()))
        g_object_unref(application);
      else
        collected->recommended.push_back(application);
    }
    g_list_free(list);
  }
  folvan_vfs_mime_info_unref(td->mime_info);

  /* wake the main thread now rather than at a polling tick */
  {
    std::lock_guard<std::mutex> guard(td->shared->lock);
    if (td->shared->model != nullptr)
      g_idle_add_full(300, take_in, new std::shared_ptr<Shared>(td->shared), nullptr);
  }
  delete td;
  return collected;
}

// Callback for the handler's icon lookup, accepting a name only if the current icon theme has it.
gboolean has_icon(const gchar *name, gpointer theme)
{
  return gtk_icon_theme_has_icon(GTK_ICON_THEME(theme), name);
}

// Adds one top-level row and its applications as children. The store copies the strings and takes
// its own references to the applications, so the vector can be freed afterwards. Main thread only,
// as it uses the store and the icon theme.
void append_group(GtkTreeStore *store, const gchar *title, const gchar *icon,
                  const std::vector<FolvanVfsMimeApplication *> &applications)
{
  GtkTreeIter parent, child;
  gtk_tree_store_append(store, &parent, nullptr);
  gtk_tree_store_set(store, &parent, FOLVAN_CHOOSER_MODEL_COLUMN_NAME, title,
                     FOLVAN_CHOOSER_MODEL_COLUMN_ICON, icon, FOLVAN_CHOOSER_MODEL_COLUMN_WEIGHT,
                     PANGO_WEIGHT_SEMIBOLD, FOLVAN_CHOOSER_MODEL_COLUMN_WEIGHT_SET, TRUE, -1);
  GtkIconTheme *theme = gtk_icon_theme_get_default();
  for (FolvanVfsMimeApplication *application : applications) {
    FolvanVfsMimeHandler *handler = FOLVAN_VFS_MIME_HANDLER(application);
    gtk_tree_store_append(store, &child, &parent);
    gtk_tree_store_set(store, &child, FOLVAN_CHOOSER_MODEL_COLUMN_NAME,
                       folvan_vfs_mime_handler_get_name(handler), FOLVAN_CHOOSER_MODEL_COLUMN_ICON,
                       folvan_vfs_mime_handler_lookup_icon_name(handler, has_icon, theme),
                       FOLVAN_CHOOSER_MODEL_COLUMN_APPLICATION, application, -1);
  }
  // A placeholder keeps an empty group from being childless. Its application column stays NULL, so
  // folvan_chooser_model_remove doesn't go to the database for it.
  if (applications.empty()) {
    gtk_tree_store_append(store, &child, &parent);
    gtk_tree_store_set(store, &child, FOLVAN_CHOOSER_MODEL_COLUMN_NAME, _("None available"),
                       FOLVAN_CHOOSER_MODEL_COLUMN_STYLE, PANGO_STYLE_ITALIC,
                       FOLVAN_CHOOSER_MODEL_COLUMN_STYLE_SET, TRUE, -1);
  }
}

// Waits for the thread and takes over its result. Clearing the pointer makes a second call do
// nothing, so both take_in and finalize can call it.
void join(FolvanChooserModel *model)
{
  if (model->thread == nullptr)
    return;
  model->collected = static_cast<Collected *>(g_thread_join(model->thread));
  model->thread = nullptr;
}

// Idle callback that fills the store. It owns the heap-allocated shared_ptr in data, which keeps
// Shared alive even if the model was finalized after the idle was queued; in that case the model
// pointer is NULL and nothing else happens.
gboolean take_in(gpointer data)
{
  auto *shared = static_cast<std::shared_ptr<Shared> *>(data);
  FolvanChooserModel *model;
  {
    std::lock_guard<std::mutex> guard((*shared)->lock);
    model = (*shared)->model;
  }
  delete shared;
  if (model == nullptr)
    return G_SOURCE_REMOVE;
  if (model->thread != nullptr) {
    // GLib runs plain idles without the GDK lock, so it is taken here around the store changes and
    // the notification.
    gdk_threads_enter();
    // The thread queues this idle shortly before it returns, so the wait is at most for its last
    // few statements.
    join(model);
    Collected *c = model->collected;
    // Matched by desktop id, since the database and the folder scan may hold different objects for
    // the same application. With B recommended and A, B, C installed, the second group shows A and
    // C.
    std::unordered_set<std::string> recommended;
    for (auto *a : c->recommended)
      recommended.insert(folvan_vfs_mime_application_get_desktop_id(a));
    // Borrows its pointers from c->all, so it must not be used once the Collected is deleted.
    std::vector<FolvanVfsMimeApplication *> others;
    for (auto *a : c->all)
      if (recommended.count(folvan_vfs_mime_application_get_desktop_id(a)) == 0)
        others.push_back(a);
    GtkTreeStore *store = GTK_TREE_STORE(model);
    append_group(store, _("Recommended Applications"), "preferences-desktop-default-applications",
                 c->recommended);
    append_group(store, _("Other Applications"), "gnome-applications", others);
    delete model->collected;
    model->collected = nullptr;
    // Comes last: the rows are in place and "loading" already reads FALSE when handlers run, and
    // the model isn't touched afterwards.
    g_object_notify_by_pspec(G_OBJECT(model), props[PROP_LOADING]);
    gdk_threads_leave();
  }
  return G_SOURCE_REMOVE;
}

void start(FolvanChooserModel *model)
{
  auto *td = new ThreadData{folvan_vfs_mime_info_ref(model->mime_info), *model->shared};
  model->thread = g_thread_new("folvan-chooser-model", collect, td);
}

} // namespace

static void folvan_chooser_model_get_property(GObject *object, guint prop_id, GValue *value,
                                              GParamSpec *pspec)
{
  FolvanChooserModel *model = FOLVAN_CHOOSER_MODEL(object);
  switch (prop_id) {
  case PROP_LOADING:
    g_value_set_boolean(value, folvan_chooser_model_get_loading(model));
    break;
  case PROP_MIME_INFO:
    g_value_set_boxed(value, model->mime_info);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_chooser_model_set_property(GObject *object, guint prop_id, const GValue *value,
                                              GParamSpec *pspec)
{
  FolvanChooserModel *model = FOLVAN_CHOOSER_MODEL(object);
  switch (prop_id) {
  case PROP_MIME_INFO:
    // The property is construct-only, so this runs once per model and there is no earlier value to
    // release.
    model->mime_info = static_cast<FolvanVfsMimeInfo *>(g_value_dup_boxed(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_chooser_model_constructed(GObject *object)
{
  G_OBJECT_CLASS(folvan_chooser_model_parent_class)->constructed(object);
  FolvanChooserModel *model = FOLVAN_CHOOSER_MODEL(object);
  // Construct-only properties are set by now, which they are not yet in init. A model created
  // without a type starts no thread and stays empty, with "loading" FALSE.
  if (model->mime_info != nullptr)
    start(model);
}

static void folvan_chooser_model_finalize(GObject *object)
{
  FolvanChooserModel *model = FOLVAN_CHOOSER_MODEL(object);
  {
    // The pointer is cleared first so that the thread queues no further idle and one already
    // queued finds NULL. Only then is the thread told to stop and joined.
    std::lock_guard<std::mutex> guard((*model->shared)->lock);
    (*model->shared)->model = nullptr;
  }
  (*model->shared)->stop.store(true);
  join(model);
  // Holds a result only if the thread was joined just above; after a normal take_in it is NULL,
  // and deleting that does nothing.
  delete model->collected;
  // Drops only the model's share; a pending idle still holds its own.
  delete model->shared;
  if (model->mime_info != nullptr)
    folvan_vfs_mime_info_unref(model->mime_info);
  G_OBJECT_CLASS(folvan_chooser_model_parent_class)->finalize(object);
}

static void folvan_chooser_model_init(FolvanChooserModel *model)
{
  // One type per FolvanChooserModelColumn, in the order of that enum; a new column has to be added
  // in both places.
  GType types[] = {G_TYPE_STRING, G_TYPE_STRING,  FOLVAN_VFS_TYPE_MIME_APPLICATION,
                   PANGO_TYPE_STYLE, G_TYPE_BOOLEAN, PANGO_TYPE_WEIGHT, G_TYPE_BOOLEAN};
  gtk_tree_store_set_column_types(GTK_TREE_STORE(model), G_N_ELEMENTS(types), types);
  model->shared = new std::shared_ptr<Shared>(std::make_shared<Shared>());
  (*model->shared)->model = model;
}

static void folvan_chooser_model_class_init(FolvanChooserModelClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = folvan_chooser_model_get_property;
  gobject_class->set_property = folvan_chooser_model_set_property;
  gobject_class->constructed = folvan_chooser_model_constructed;
  gobject_class->finalize = folvan_chooser_model_finalize;
  props[PROP_LOADING] = g_param_spec_boolean("loading", "loading", "loading", FALSE,
                                             static_cast<GParamFlags>(G_PARAM_READABLE
                                                                      | G_PARAM_STATIC_STRINGS));
  props[PROP_MIME_INFO] = g_param_spec_boxed(
      "mime-info", "mime-info", "mime-info", FOLVAN_VFS_TYPE_MIME_INFO,
      static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS));
  g_object_class_install_properties(gobject_class, N_PROPS, props);
}

FolvanChooserModel *folvan_chooser_model_new(FolvanVfsMimeInfo *mime_info)
{
  g_return_val_if_fail(mime_info != NULL, NULL);
  return FOLVAN_CHOOSER_MODEL(g_object_new(FOLVAN_TYPE_CHOOSER_MODEL, "mime-info", mime_info, NULL));
}

gboolean folvan_chooser_model_get_loading(FolvanChooserModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_CHOOSER_MODEL(model), FALSE);
  return model->thread != nullptr;
}

FolvanVfsMimeInfo *folvan_chooser_model_get_mime_info(FolvanChooserModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_CHOOSER_MODEL(model), NULL);
  return model->mime_info;
}

// The launcher goes first and the row only after that succeeds, so on failure the row stays and
// the error comes from the database. On success GTK moves iter to the next row at the same level
// or invalidates it, so the caller must not take it for the old row.
gboolean folvan_chooser_model_remove(FolvanChooserModel *model, GtkTreeIter *iter, GError **error)
{
  g_return_val_if_fail(FOLVAN_IS_CHOOSER_MODEL(model), FALSE);
  g_return_val_if_fail(iter != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  FolvanVfsMimeApplication *application = nullptr;
  // Returns a new reference, released below before the result is checked so that both outcomes
  // free it.
  gtk_tree_model_get(GTK_TREE_MODEL(model), iter, FOLVAN_CHOOSER_MODEL_COLUMN_APPLICATION,
                     &application, -1);
  if (application != nullptr) {
    folvan::ObjectPtr<FolvanVfsMimeDatabase> database(folvan_vfs_mime_database_get_default());
    const gboolean removed = folvan_vfs_mime_database_remove_application(database.get(),
                                                                         application, error);
    g_object_unref(application);
    if (!removed)
      return FALSE;
  }
  gtk_tree_store_remove(GTK_TREE_STORE(model), iter);
  return TRUE;
}
