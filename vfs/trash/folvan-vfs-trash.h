#pragma once
// The trash store: the trash scheme of FolvanVfsPath on the home trash (the data folder's
// "Trash", with "files" and "info" as every desktop trash has them). Trashed items are
// trash:///0-ID, where ID names the stored file; deeper paths name what is inside a trashed
// folder. Every operation on a trash path, and every info about one, comes through here.
// Any thread, except that the rescan timer runs on the main loop.

#include <glib.h>
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/io/folvan-vfs-io-transfer.h"
#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

/* New path where path would be restored: its former name, or the child of folder (when
 * given) with the former name's last component. Refuses former names that are not a plain
 * absolute file name (see _folvan_vfs_trash_info_is_restorable). */
FolvanVfsPath *folvan_vfs_io_trash_get_restore_path(FolvanVfsPath *path, FolvanVfsPath *folder,
                                                     GError **error);

G_END_DECLS
