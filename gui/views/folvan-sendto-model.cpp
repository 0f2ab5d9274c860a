/*
 * Keeps one shared list of send-to handlers and answers which of them can take a given selection.
 * The list is read when a selection is first asked about, and watches on the folders empty it
 * again, so that the next question reads the folders anew. Matching reduces the selection to a few
 * representative files and tests the handlers' flags and types against those. The shared pointer
 * holds no reference: the model lives as long as its callers hold it, and finalizing clears the
 * pointer.
 */
#include "gui/views/folvan-sendto-model.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-file-info.h"
#include "gui/model/folvan-file.h"
#include "pexa/pexa-resource.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/io/folvan-vfs-monitor.h"

// The mail recipient is built in; a desktop file of that name would only duplicate it.
constexpr const char kSendtoFolder[] = "Folvan/sendto/";
constexpr const char kEmailDesktopFile[] = "Folvan/sendto/folvan-sendto-email.desktop";

struct _FolvanSendtoModelClass {
  GObjectClass __parent__;
};

struct _FolvanSendtoModel {
  GObject __parent__;
  GList *handlers;           /* owned references to FolvanVfsMimeApplication */
  gboolean loaded;           /* handlers reflect the folders */
  FolvanVfsMonitor *monitor; /* owned */
  GList *watches;            /* FolvanVfsMonitorHandle, owned by the monitor */
};

G_DEFINE_TYPE(FolvanSendtoModel, folvan_sendto_model, G_TYPE_OBJECT)

static FolvanSendtoModel *the_model; /* borrowed: the shared model while it lives */

// Lists already given out by folvan_sendto_model_get_matching stay valid, as they carry references
// of their own.
static void clear_handlers(FolvanSendtoModel *model)
{
  g_list_free_full(model->handlers, g_object_unref);
  model->handlers = nullptr;
  model->loaded = FALSE;
}

// Any change in a folder: the list is read again when next asked for.
static void folder_changed(FolvanVfsMonitor *, FolvanVfsMonitorHandle *, FolvanVfsMonitorEvent,
                           FolvanVfsPath *, FolvanVfsPath *, gpointer data)
{
  clear_handlers(FOLVAN_SENDTO_MODEL(data));
}

// Folders are watched without a test whether they exist. The model is passed as plain callback
// data without a reference, which is why the handles are kept: finalize must remove them before
// the model goes.
static void watch_folders(FolvanSendtoModel *model)
{
  model->monitor = folvan_vfs_monitor_get_default();
  folvan::StrvPtr dirs(pexa_resource_dirs(PEXA_RESOURCE_DATA));
  for (gchar **d = dirs.get(); *d != nullptr; ++d) {
    folvan::CharPtr folder(g_build_filename(*d, kSendtoFolder, nullptr));
    folvan::PathPtr path(folvan_vfs_path_new(folder.get(), nullptr));
    if (!path)
      continue;
    if (FolvanVfsMonitorHandle *handle =
            folvan_vfs_monitor_add_directory(model->monitor, path.get(), folder_changed, model))
      model->watches = g_list_prepend(model->watches, handle);
  }
}

static void load(FolvanSendtoModel *model)
{
  // The watches are set once in the model's life, before the first reading. The monitor pointer
  // stays set afterwards, so this is not repeated even when no folder could be watched.
  if (model->watches == nullptr && model->monitor == nullptr)
    watch_folders(model);
  GList *handlers = nullptr;
  if (FolvanVfsMimeApplication *email = folvan_vfs_mime_application_new_sendto_email())
    handlers = g_list_prepend(handlers, email);
  folvan::StrvPtr names(pexa_resource_match(PEXA_RESOURCE_DATA, "Folvan/sendto/*.desktop", TRUE));
  for (gchar **n = names.get(); n != nullptr && *n != nullptr; ++n) {
    if (strcmp(*n, kEmailDesktopFile) == 0)
      continue;
    /* the first folder that has the name is the user's when the user has it */
    folvan::CharPtr path(pexa_resource_lookup(PEXA_RESOURCE_DATA, *n));
    if (!path)
      continue;
    // The id is the name without the folder part: "Folvan/sendto/print.desktop" loses its first 14
    // characters and becomes "print.desktop". This relies on the names starting with
    // kSendtoFolder, as the pattern above demands.
    const gchar *id = *n + strlen(kSendtoFolder);
    if (FolvanVfsMimeApplication *handler =
            folvan_vfs_mime_application_new_from_file(path.get(), id))
      handlers = g_list_prepend(handlers, handler);
  }
  // The new list is complete before the old one is released. An empty result still counts as
  // loaded, so the folders are not read again until something in them changes.
  g_list_free_full(model->handlers, g_object_unref);
  model->handlers = g_list_reverse(handlers);
  model->loaded = TRUE;
}

static void folvan_sendto_model_finalize(GObject *object)
{
  FolvanSendtoModel *model = FOLVAN_SENDTO_MODEL(object);
  // The watches go first, while the monitor that owns the handles is still held; a change reported
  // later would call folder_changed with a dead model.
  for (GList *l = model->watches; l != nullptr; l = l->next)
    folvan_vfs_monitor_remove(model->monitor, static_cast<FolvanVfsMonitorHandle *>(l->data));
  g_list_free(model->watches);
  if (model->monitor != nullptr)
    g_object_unref(model->monitor);
  clear_handlers(model);
  // Without this the next folvan_sendto_model_get_default would add a reference to a freed object.
  if (the_model == model)
    the_model = nullptr;
  G_OBJECT_CLASS(folvan_sendto_model_parent_class)->finalize(object);
}

static void folvan_sendto_model_init(FolvanSendtoModel *) {}

static void folvan_sendto_model_class_init(FolvanSendtoModelClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_sendto_model_finalize;
}

FolvanSendtoModel *folvan_sendto_model_get_default(void)
{
  if (the_model != nullptr)
    return FOLVAN_SENDTO_MODEL(g_object_ref(the_model));
  // The one reference of the new object goes to the caller and the static pointer only remembers
  // the address, so the last unref by a caller ends the model.
  the_model = FOLVAN_SENDTO_MODEL(g_object_new(FOLVAN_TYPE_SENDTO_MODEL, nullptr));
  return the_model;
}

// A handler without types takes anything; otherwise the file's type or one of its parents
// must be among them.
static gboolean takes_type(FolvanVfsMimeApplication *handler, FolvanFile *file)
{
  const gchar *const *types = folvan_vfs_mime_application_get_mime_types(handler);
  if (types == nullptr || types[0] == nullptr)
    return TRUE;
  for (const gchar *const *t = types; *t != nullptr; ++t)
    if (folvanx_file_info_has_mime_type(FOLVANX_FILE_INFO(file), *t))
      return TRUE;
  return FALSE;
}

GList *folvan_sendto_model_get_matching(FolvanSendtoModel *sendto_model, GList *files)
{
  g_return_val_if_fail(FOLVAN_IS_SENDTO_MODEL(sendto_model), nullptr);
  if (files == nullptr)
    return nullptr;
  // An empty selection has returned by now, so it never causes the folders to be read.
  if (!sendto_model->loaded)
    load(sendto_model);
  const gboolean several = files->next != nullptr;
  /* the answer depends on the type alone: one file of each type stands for all of its type
     (a selection of 100,000 files holds a few dozen types, mixed in any order) */
  gboolean any_trashed = FALSE;
  std::vector<FolvanVfsMimeInfo *> taken;
  std::vector<FolvanFile *> askers;
  FolvanVfsMimeInfo *last = nullptr;
  for (GList *l = files; l != nullptr; l = l->next) {
    auto *file = static_cast<FolvanFile *>(l->data);
    // Being in the trash belongs to the file and not to its type, so it is tested before files of
    // a known type are skipped.
    any_trashed = any_trashed || folvan_file_is_trashed(file);
    FolvanVfsMimeInfo *type = folvan_file_get_mime_info(file);
    // With the types A, B, A, A the first two files become askers, the third is found in taken and
    // the fourth equals last. A file without a type is always asked, since nothing can stand for
    // it.
    if (type != nullptr && (type == last || std::find(taken.begin(), taken.end(), type) != taken.end()))
      continue;
    askers.push_back(file);
    last = type;
    // The limit bounds the linear search above. Types beyond the first 256 are skipped only when
    // they repeat directly; otherwise they add further askers, which costs time but does not
    // change the answer.
    if (type != nullptr && taken.size() < 256)
      taken.push_back(type);
  }

  GList *matching = nullptr;
  for (GList *h = sendto_model->handlers; h != nullptr; h = h->next) {
    auto *handler = FOLVAN_VFS_MIME_APPLICATION(h->data);
    const FolvanVfsMimeHandlerFlags flags =
        folvan_vfs_mime_handler_get_flags(FOLVAN_VFS_MIME_HANDLER(handler));
    if (several && (flags & FOLVAN_VFS_MIME_HANDLER_SUPPORTS_MULTI) == 0)
      continue;
    if (any_trashed && (flags & FOLVAN_VFS_MIME_HANDLER_SUPPORTS_URIS) == 0)
      continue;
    // The list gets its own reference, so a handler outlives a folder change that empties the
    // model while a menu still shows it.
    if (std::all_of(askers.begin(), askers.end(),
                    [&](FolvanFile *file) { return takes_type(handler, file); }))
      matching = g_list_prepend(matching, g_object_ref(handler));
  }
  return g_list_sort(matching, [](gconstpointer a, gconstpointer b) {
    return strcmp(folvan_vfs_mime_application_get_desktop_id(FOLVAN_VFS_MIME_APPLICATION(a)),
                  folvan_vfs_mime_application_get_desktop_id(FOLVAN_VFS_MIME_APPLICATION(b)));
  });
}
