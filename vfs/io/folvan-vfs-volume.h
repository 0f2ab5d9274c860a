#pragma once
// FolvanVfsVolume: a mountable medium (disc, stick, card, disk) with its kind, name, status
// and mount point, mounted, unmounted and ejected through its backend. The layer knows no
// toolkit: icon themes and windows are opaque pointers that the program's display hooks
// (folvan_vfs_volume_set_hooks) understand.

#include <glib-object.h>

#include "vfs/core/folvan-vfs-enum-types.h"
#include "vfs/core/folvan-vfs-path.h"
#include "vfs/mime/folvan-vfs-mime-info.h"

G_BEGIN_DECLS

#define FOLVAN_VFS_TYPE_VOLUME (folvan_vfs_volume_get_type())
#define FOLVAN_VFS_VOLUME(obj)                                                                     \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_VOLUME, FolvanVfsVolume))
#define FOLVAN_VFS_IS_VOLUME(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_VOLUME))
#define FOLVAN_VFS_VOLUME_GET_CLASS(obj)                                                           \
  (G_TYPE_INSTANCE_GET_CLASS((obj), FOLVAN_VFS_TYPE_VOLUME, FolvanVfsVolumeClass))

typedef struct _FolvanVfsVolume FolvanVfsVolume;
typedef struct _FolvanVfsVolumeClass FolvanVfsVolumeClass;

/* What the layer needs from the display for volumes; installed by the programs that open
 * one. has_icon gets the icon theme given to folvan_vfs_volume_lookup_icon_name as its
 * user data; set_busy shows (busy) or removes the watch cursor on a realised window. */
typedef struct {
  FolvanVfsIconTest has_icon;
  void (*set_busy)(gpointer window, gboolean busy);
} FolvanVfsVolumeHooks;

/* Installs hooks (copied; NULL removes them). Main thread, at start-up. */
void folvan_vfs_volume_set_hooks(const FolvanVfsVolumeHooks *hooks);

GType folvan_vfs_volume_get_type(void) G_GNUC_CONST;

FolvanVfsVolumeKind folvan_vfs_volume_get_kind(FolvanVfsVolume *volume);
/* Borrowed (owned by the volume). */
const gchar *folvan_vfs_volume_get_name(FolvanVfsVolume *volume);
FolvanVfsVolumeStatus folvan_vfs_volume_get_status(FolvanVfsVolume *volume);
/* Borrowed, or NULL while the volume has none. */
FolvanVfsPath *folvan_vfs_volume_get_mount_point(FolvanVfsVolume *volume);
gboolean folvan_vfs_volume_is_ejectable(FolvanVfsVolume *volume);
gboolean folvan_vfs_volume_is_mounted(FolvanVfsVolume *volume);
gboolean folvan_vfs_volume_is_present(FolvanVfsVolume *volume);
gboolean folvan_vfs_volume_is_mountable(FolvanVfsVolume *volume);
/* TRUE for the CD and DVD kinds and audio CDs. */
gboolean folvan_vfs_volume_is_disc(FolvanVfsVolume *volume);
/* TRUE for every kind but unknown and hard disk. */
gboolean folvan_vfs_volume_is_removable(FolvanVfsVolume *volume);

/* Borrowed icon name for the volume in icon_theme (an opaque theme the installed has_icon
 * hook asks; without the hook every name counts as present). */
const gchar *folvan_vfs_volume_lookup_icon_name(FolvanVfsVolume *volume, gpointer icon_theme);
/* The same with an explicit test of the theme (has_icon (name, user_data)). */
const gchar *folvan_vfs_volume_lookup_icon_name_with(FolvanVfsVolume *volume,
                                                     FolvanVfsIconTest has_icon,
                                                     gpointer user_data);

/* Each: TRUE on success, else FALSE with the backend's error. window is an opaque toplevel
 * (or NULL) that shows the busy cursor meanwhile. */
gboolean folvan_vfs_volume_mount(FolvanVfsVolume *volume, gpointer window, GError **error);
gboolean folvan_vfs_volume_unmount(FolvanVfsVolume *volume, gpointer window, GError **error);
gboolean folvan_vfs_volume_eject(FolvanVfsVolume *volume, gpointer window, GError **error);

G_END_DECLS
