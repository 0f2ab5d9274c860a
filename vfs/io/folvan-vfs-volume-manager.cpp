// The volume list and its signals, the "none" backend, and the choice of the backend.

#include "vfs/io/folvan-vfs-volume-manager.h"

#include "vfs/io/folvan-vfs-volume-mountinfo.h"
#include "vfs/io/folvan-vfs-volume-private.h"

namespace {

// Keeps the volume list and answers which volume holds a given file. A backend derives from the
// abstract manager and fills the list through add, which takes a reference and hooks the volume's
// signals; remove undoes both. From then on a volume's own signal travels through forward and
// comes out on the manager, so a listener connects once instead of to each volume. The list is
// changed before the added or removed signal goes out, so handlers see the new state.
enum {
  VOLUMES_ADDED,
  VOLUMES_REMOVED,
  VOLUME_MOUNTED,
  VOLUME_PRE_UNMOUNT,
  VOLUME_UNMOUNTED,
  LAST_SIGNAL
};
// Indexed by the enum above and filled in class_init, which GObject runs before the first instance
// exists.
guint manager_signals[LAST_SIGNAL];

FolvanVfsVolumeManager *g_default_manager = nullptr; /* weak */

/* A volume's own signal, re-emitted on the manager with the volume. */
template <int Signal> void forward(FolvanVfsVolume *volume, FolvanVfsVolumeManager *manager)
{
  // The parameter order is that of a signal handler, emitter first and user data last, so the same
  // function serves as a callback and for direct calls.
  g_signal_emit(manager, manager_signals[Signal], 0, volume);
}

} // namespace

G_DEFINE_ABSTRACT_TYPE(FolvanVfsVolumeManager, folvan_vfs_volume_manager, G_TYPE_OBJECT)

static FolvanVfsVolume *real_get_volume_by_info(FolvanVfsVolumeManager *manager,
                                                const FolvanVfsInfo *info)
{
  /* a trashed file lies on the volume that stores it */
  folvan::PathPtr path;
  // A file path is used as it is; other schemes must first translate to a local path, and one that
  // has none lies on no volume.
  if (folvan_vfs_path_get_scheme(info->path) == FOLVAN_VFS_PATH_SCHEME_FILE) {
    path = folvan::ref_path(info->path);
  } else {
    folvan::CharPtr local(folvan_vfs_path_dup_local_string(info->path, nullptr));
    if (!local)
      return nullptr;
    path.reset(folvan_vfs_path_new(local.get(), nullptr));
    if (!path)
      return nullptr;
  }
  FolvanVfsVolume *answer = nullptr;
  FolvanVfsPath *answer_point = nullptr;
  for (GList *l = manager->volumes; l != nullptr; l = l->next) {
    FolvanVfsVolume *volume = FOLVAN_VFS_VOLUME(l->data);
    if (!folvan_vfs_volume_is_mounted(volume))
      continue;
    FolvanVfsPath *point = folvan_vfs_volume_get_mount_point(volume);
    if (point == nullptr)
      continue;
    // The volume qualifies when its mount point is the file itself or a folder above it.
    if (!folvan_vfs_path_equal(point, path.get()) && !folvan_vfs_path_is_ancestor(path.get(), point))
      continue;
    // Qualifying points all lie on the one path up from the file, so any two are equal or nested.
    // For /media/usb/a.txt, a volume at /media/usb replaces an earlier match at /media, whatever
    // their order in the list.
    if (answer == nullptr || folvan_vfs_path_equal(point, answer_point)
        || folvan_vfs_path_is_ancestor(point, answer_point)) {
      answer = volume;
      answer_point = point;
    }
  }
  return answer;
}

static void folvan_vfs_volume_manager_finalize(GObject *object)
{
  FolvanVfsVolumeManager *manager = FOLVAN_VFS_VOLUME_MANAGER(object);
  // Each remove unlinks the head, so the loop reads the head afresh until the list is empty.
  while (manager->volumes != nullptr) {
    FolvanVfsVolume *volume = FOLVAN_VFS_VOLUME(manager->volumes->data);
    // One reference is the list's own; a higher count means someone else still holds the volume,
    // which then outlives the manager.
    if (G_OBJECT(volume)->ref_count > 1)
      g_warning("Attempt detected to finalize the FolvanVfsVolumeManager, while there are still "
                "FolvanVfsVolume instances with a reference count of 2 or more. This usually "
                "presents a bug in the application.");
    folvan_vfs_volume_manager_remove(manager, volume);
  }
  // The pointer holds no reference, so it must be cleared here; the next get_default then makes a
  // new manager.
  if (g_default_manager == manager)
    g_default_manager = nullptr;
  G_OBJECT_CLASS(folvan_vfs_volume_manager_parent_class)->finalize(object);
}

static void folvan_vfs_volume_manager_class_init(FolvanVfsVolumeManagerClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_volume_manager_finalize;
  // Derived classes start with a copy of this class, so both backends inherit this lookup without
  // setting it.
  klass->get_volume_by_info = real_get_volume_by_info;
  const GType type = G_TYPE_FROM_CLASS(klass);
  // The argument travels as a bare pointer to a list of volumes, which GObject neither copies nor
  // references.
  manager_signals[VOLUMES_ADDED] =
      g_signal_new("volumes-added", type, G_SIGNAL_RUN_FIRST,
                   G_STRUCT_OFFSET(FolvanVfsVolumeManagerClass, volumes_added), nullptr, nullptr,
                   g_cclosure_marshal_VOID__POINTER, G_TYPE_NONE, 1, G_TYPE_POINTER);
  manager_signals[VOLUMES_REMOVED] =
      g_signal_new("volumes-removed", type, G_SIGNAL_RUN_FIRST,
                   G_STRUCT_OFFSET(FolvanVfsVolumeManagerClass, volumes_removed), nullptr, nullptr,
                   g_cclosure_marshal_VOID__POINTER, G_TYPE_NONE, 1, G_TYPE_POINTER);
  const struct {
    int id;
    const char *name;
    glong offset;
  } volume_signals[] = {
      {VOLUME_MOUNTED, "volume-mounted",
       G_STRUCT_OFFSET(FolvanVfsVolumeManagerClass, volume_mounted)},
      {VOLUME_PRE_UNMOUNT, "volume-pre-unmount",
       G_STRUCT_OFFSET(FolvanVfsVolumeManagerClass, volume_pre_unmount)},
      {VOLUME_UNMOUNTED, "volume-unmounted",
       G_STRUCT_OFFSET(FolvanVfsVolumeManagerClass, volume_unmounted)},
  };
  for (const auto &s : volume_signals)
    manager_signals[s.id] =
        g_signal_new(s.name, type, G_SIGNAL_RUN_FIRST, s.offset, nullptr, nullptr,
                     g_cclosure_marshal_VOID__OBJECT, G_TYPE_NONE, 1, FOLVAN_VFS_TYPE_VOLUME);
}

// GObject zero-fills new instances, so the list starts out empty.
static void folvan_vfs_volume_manager_init(FolvanVfsVolumeManager *) {}

/* The backend that never finds a volume. */
typedef FolvanVfsVolumeManager FolvanVfsVolumeManagerNone;
// This backend adds no fields, so it borrows the parent's structs under the names G_DEFINE_TYPE
// expects.
typedef FolvanVfsVolumeManagerClass FolvanVfsVolumeManagerNoneClass;
G_DEFINE_TYPE(FolvanVfsVolumeManagerNone, folvan_vfs_volume_manager_none,
              FOLVAN_VFS_TYPE_VOLUME_MANAGER)
static void folvan_vfs_volume_manager_none_class_init(FolvanVfsVolumeManagerNoneClass *) {}
static void folvan_vfs_volume_manager_none_init(FolvanVfsVolumeManagerNone *) {}

FolvanVfsVolumeManager *folvan_vfs_volume_manager_get_default(void)
{
  if (g_default_manager != nullptr)
    return FOLVAN_VFS_VOLUME_MANAGER(g_object_ref(g_default_manager));
  const gchar *choice = g_getenv("QUINTREL_VOLUME_MANAGER");
  // g_strcmp0 accepts NULL, so an unset variable selects the mount table.
  const GType type = g_strcmp0(choice, "none") == 0 ? FOLVAN_VFS_TYPE_VOLUME_MANAGER_NONE
                                                    : FOLVAN_VFS_TYPE_VOLUME_MANAGER_MOUNTINFO;
  // The mount-table backend fills its list while being constructed, before a caller can connect;
  // volumes present at the start must be read with get_volumes.
  g_default_manager = FOLVAN_VFS_VOLUME_MANAGER(g_object_new(type, nullptr));
  return g_default_manager;
}

// This is the live list: add and remove change its nodes, so a caller that removes while walking
// should collect the volumes first, as manager_update does.
GList *folvan_vfs_volume_manager_get_volumes(FolvanVfsVolumeManager *manager)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME_MANAGER(manager), nullptr);
  return manager->volumes;
}

FolvanVfsVolume *folvan_vfs_volume_manager_get_volume_by_info(FolvanVfsVolumeManager *manager,
                                                              const FolvanVfsInfo *info)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME_MANAGER(manager), nullptr);
  g_return_val_if_fail(info != nullptr, nullptr);
  return FOLVAN_VFS_VOLUME_MANAGER_GET_CLASS(manager)->get_volume_by_info(manager, info);
}

void folvan_vfs_volume_manager_add(FolvanVfsVolumeManager *manager, FolvanVfsVolume *volume)
{
  g_return_if_fail(FOLVAN_VFS_IS_VOLUME_MANAGER(manager));
  g_return_if_fail(FOLVAN_VFS_IS_VOLUME(volume));
  // A second entry would connect the handlers twice and forward each signal twice.
  g_return_if_fail(g_list_find(manager->volumes, volume) == nullptr);
  // The list takes its own reference; the caller keeps and releases its own.
  manager->volumes = g_list_prepend(manager->volumes, g_object_ref(volume));
  g_signal_connect(volume, "mounted", G_CALLBACK(forward<VOLUME_MOUNTED>), manager);
  g_signal_connect(volume, "pre-unmount", G_CALLBACK(forward<VOLUME_PRE_UNMOUNT>), manager);
  g_signal_connect(volume, "unmounted", G_CALLBACK(forward<VOLUME_UNMOUNTED>), manager);
  // A one-node list on the stack, valid only during the emission; a handler must not keep or free
  // it.
  GList one = {volume, nullptr, nullptr};
  g_signal_emit(manager, manager_signals[VOLUMES_ADDED], 0, &one);
}

void folvan_vfs_volume_manager_remove(FolvanVfsVolumeManager *manager, FolvanVfsVolume *volume)
{
  g_return_if_fail(FOLVAN_VFS_IS_VOLUME_MANAGER(manager));
  g_return_if_fail(FOLVAN_VFS_IS_VOLUME(volume));
  g_return_if_fail(g_list_find(manager->volumes, volume) != nullptr);
  manager->volumes = g_list_remove(manager->volumes, volume);
  // Matches the manager passed as user data in add, so all three handlers go at once.
  g_signal_handlers_disconnect_by_data(volume, manager);
  GList one = {volume, nullptr, nullptr};
  g_signal_emit(manager, manager_signals[VOLUMES_REMOVED], 0, &one);
  // The list's reference is dropped last, which keeps the volume alive for the handlers.
  g_object_unref(volume);
}

// Emits on the manager only. A volume that emits its own "mounted" already gets here through the
// handler from add, so doing both would report the mount twice.
void folvan_vfs_volume_manager_volume_mounted(FolvanVfsVolumeManager *manager,
                                              FolvanVfsVolume *volume)
{
  g_return_if_fail(FOLVAN_VFS_IS_VOLUME_MANAGER(manager));
  g_return_if_fail(g_list_find(manager->volumes, volume) != nullptr);
  forward<VOLUME_MOUNTED>(volume, manager);
}

void folvan_vfs_volume_manager_volume_pre_unmount(FolvanVfsVolumeManager *manager,
                                                  FolvanVfsVolume *volume)
{
  g_return_if_fail(FOLVAN_VFS_IS_VOLUME_MANAGER(manager));
  // The search compares pointers only, so a NULL or unlisted volume is turned away without being
  // read.
  g_return_if_fail(g_list_find(manager->volumes, volume) != nullptr);
  forward<VOLUME_PRE_UNMOUNT>(volume, manager);
}

void folvan_vfs_volume_manager_volume_unmounted(FolvanVfsVolumeManager *manager,
                                                FolvanVfsVolume *volume)
{
  g_return_if_fail(FOLVAN_VFS_IS_VOLUME_MANAGER(manager));
  g_return_if_fail(g_list_find(manager->volumes, volume) != nullptr);
  forward<VOLUME_UNMOUNTED>(volume, manager);
}
