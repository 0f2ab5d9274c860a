#pragma once
// FolvanVfsVolumeManagerMountinfo: the volumes of the process's mount table. It lists what a
// person mounted or plugged in: mounts below /media, /run/media/USER and /mnt, and every mount
// of a removable block device. It follows the table through the kernel's change notice on
// /proc/self/mountinfo on the main loop, and unmounts and ejects through udisksctl when that
// is installed (without it the volumes are not mountable and both are refused).

#include <glib-object.h>

G_BEGIN_DECLS

#define FOLVAN_VFS_TYPE_VOLUME_MANAGER_MOUNTINFO (folvan_vfs_volume_manager_mountinfo_get_type())
#define FOLVAN_VFS_TYPE_VOLUME_MOUNTINFO (folvan_vfs_volume_mountinfo_get_type())

GType folvan_vfs_volume_manager_mountinfo_get_type(void) G_GNUC_CONST;
GType folvan_vfs_volume_mountinfo_get_type(void) G_GNUC_CONST;

G_END_DECLS
