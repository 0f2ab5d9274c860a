#pragma once
// FolvanVfsVolumeManager: the process's list of volumes with change signals. The backend is
// chosen when the singleton is made: QUINTREL_VOLUME_MANAGER=none lists nothing (tests), any
// other value or none at all lists the removable and user-mounted file systems of the mount
// table (FolvanVfsVolumeManagerMountinfo).

#include <glib-object.h>

#include "vfs/core/folvan-vfs-info.h"
#include "vfs/io/folvan-vfs-volume.h"

G_BEGIN_DECLS

#define FOLVAN_VFS_TYPE_VOLUME_MANAGER (folvan_vfs_volume_manager_get_type())
#define FOLVAN_VFS_VOLUME_MANAGER(obj)                                                             \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_VOLUME_MANAGER, FolvanVfsVolumeManager))
#define FOLVAN_VFS_IS_VOLUME_MANAGER(obj)                                                          \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_VOLUME_MANAGER))
#define FOLVAN_VFS_VOLUME_MANAGER_GET_CLASS(obj)                                                   \
  (G_TYPE_INSTANCE_GET_CLASS((obj), FOLVAN_VFS_TYPE_VOLUME_MANAGER, FolvanVfsVolumeManagerClass))

#define FOLVAN_VFS_TYPE_VOLUME_MANAGER_NONE (folvan_vfs_volume_manager_none_get_type())

typedef struct _FolvanVfsVolumeManager FolvanVfsVolumeManager;
typedef struct _FolvanVfsVolumeManagerClass FolvanVfsVolumeManagerClass;

GType folvan_vfs_volume_manager_get_type(void) G_GNUC_CONST;
/* The backend that never finds a volume. */
GType folvan_vfs_volume_manager_none_get_type(void) G_GNUC_CONST;

/* New reference to the singleton (made on first use, gone with its last reference). */
FolvanVfsVolumeManager *folvan_vfs_volume_manager_get_default(void);
/* Borrowed list of borrowed volumes, newest first. */
GList *folvan_vfs_volume_manager_get_volumes(FolvanVfsVolumeManager *manager);
/* Borrowed volume that holds the file of info (the deepest mount point wins), or NULL. */
FolvanVfsVolume *folvan_vfs_volume_manager_get_volume_by_info(FolvanVfsVolumeManager *manager,
                                                              const FolvanVfsInfo *info);

/* For backends: list a new volume (emits "volumes-added"), drop a listed one. */
void folvan_vfs_volume_manager_add(FolvanVfsVolumeManager *manager, FolvanVfsVolume *volume);
void folvan_vfs_volume_manager_remove(FolvanVfsVolumeManager *manager, FolvanVfsVolume *volume);
/* For backends: re-emit a listed volume's signal on the manager. */
void folvan_vfs_volume_manager_volume_mounted(FolvanVfsVolumeManager *manager,
                                              FolvanVfsVolume *volume);
void folvan_vfs_volume_manager_volume_pre_unmount(FolvanVfsVolumeManager *manager,
                                                  FolvanVfsVolume *volume);
void folvan_vfs_volume_manager_volume_unmounted(FolvanVfsVolumeManager *manager,
                                                FolvanVfsVolume *volume);

G_END_DECLS
