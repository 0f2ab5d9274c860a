/*
 * Lays out the instance and class structs behind the opaque volume and manager types, so that a
 * backend can subclass them and fill in the function slots. The public volume calls dispatch
 * through these slots, while the members under "signals" are class handlers that run when the
 * signal of that name is emitted. A backend reports a change of state through
 * _folvan_vfs_volume_changed.
 */
#pragma once
// The volume and manager classes as backends see them.

#include "vfs/io/folvan-vfs-volume-manager.h"
#include "vfs/io/folvan-vfs-volume.h"

G_BEGIN_DECLS

struct _FolvanVfsVolume {
  GObject parent;
};

// The public wrappers call every slot but lookup_icon_name without testing it, so a concrete
// backend must set all the others.
struct _FolvanVfsVolumeClass {
  GObjectClass parent_class;

  /* slots a backend fills; lookup_icon_name may stay NULL */
  FolvanVfsVolumeKind (*get_kind)(FolvanVfsVolume *volume);
  const gchar *(*get_name)(FolvanVfsVolume *volume);
  FolvanVfsVolumeStatus (*get_status)(FolvanVfsVolume *volume);
  FolvanVfsPath *(*get_mount_point)(FolvanVfsVolume *volume);
  gboolean (*is_ejectable)(FolvanVfsVolume *volume);
  const gchar *(*lookup_icon_name)(FolvanVfsVolume *volume, FolvanVfsIconTest has_icon,
                                   gpointer user_data);
  // The wrappers emit "mounted", "pre-unmount" and "unmounted" around these three; a backend that
  // emitted them too would notify listeners twice.
  gboolean (*eject)(FolvanVfsVolume *volume, gpointer window, GError **error);
  gboolean (*mount)(FolvanVfsVolume *volume, gpointer window, GError **error);
  gboolean (*unmount)(FolvanVfsVolume *volume, gpointer window, GError **error);

  /* signals */
  void (*changed)(FolvanVfsVolume *volume);
  void (*mounted)(FolvanVfsVolume *volume);
  void (*pre_unmount)(FolvanVfsVolume *volume);
  void (*unmounted)(FolvanVfsVolume *volume);
};

struct _FolvanVfsVolumeManager {
  GObject parent;
  GList *volumes; /* one reference on each */
};

struct _FolvanVfsVolumeManagerClass {
  GObjectClass parent_class;

  FolvanVfsVolume *(*get_volume_by_info)(FolvanVfsVolumeManager *manager,
                                         const FolvanVfsInfo *info);

  void (*volumes_added)(FolvanVfsVolumeManager *manager, GList *volumes);
  void (*volumes_removed)(FolvanVfsVolumeManager *manager, GList *volumes);
  void (*volume_mounted)(FolvanVfsVolumeManager *manager, FolvanVfsVolume *volume);
  void (*volume_pre_unmount)(FolvanVfsVolumeManager *manager, FolvanVfsVolume *volume);
  void (*volume_unmounted)(FolvanVfsVolumeManager *manager, FolvanVfsVolume *volume);
};

/* Emits "changed" on volume (for backends). */
void _folvan_vfs_volume_changed(FolvanVfsVolume *volume);

G_END_DECLS
