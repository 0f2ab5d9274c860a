#pragma once
// FolvanVfsMonitor: tells its handles that a watched file or folder changed, was created or
// deleted. Two sources feed it: the kernel (inotify) for changes of other programs, and the
// program's own jobs (folvan_vfs_monitor_feed) right after they changed something. Events are
// de-duplicated and delivered on the main loop, 10 ms after a fed and 200 ms after a kernel
// event, with the toolkit lock held. Handles are added and removed on the main thread; feeding
// works from any thread.

#include <glib-object.h>
#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

#define FOLVAN_VFS_TYPE_MONITOR (folvan_vfs_monitor_get_type())
#define FOLVAN_VFS_MONITOR(obj)                                                                    \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_MONITOR, FolvanVfsMonitor))
#define FOLVAN_VFS_IS_MONITOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_MONITOR))

typedef struct _FolvanVfsMonitor FolvanVfsMonitor;
typedef struct _FolvanVfsMonitorClass FolvanVfsMonitorClass;
typedef struct _FolvanVfsMonitorHandle FolvanVfsMonitorHandle;

typedef enum {
  FOLVAN_VFS_MONITOR_EVENT_CHANGED = 0,
  FOLVAN_VFS_MONITOR_EVENT_CREATED = 1,
  FOLVAN_VFS_MONITOR_EVENT_DELETED = 2,
} FolvanVfsMonitorEvent;

/* handle_path is the watched path, event_path the file the event is about (both borrowed). */
typedef void (*FolvanVfsMonitorCallback)(FolvanVfsMonitor *monitor, FolvanVfsMonitorHandle *handle,
                                         FolvanVfsMonitorEvent event, FolvanVfsPath *handle_path,
                                         FolvanVfsPath *event_path, gpointer user_data);

GType folvan_vfs_monitor_get_type(void) G_GNUC_CONST;

/* New reference to the singleton. */
FolvanVfsMonitor *folvan_vfs_monitor_get_default(void);

/* Handle owned by the monitor until removed, or NULL for paths below /proc and /dev. A path
 * the kernel cannot watch still gets fed events. */
FolvanVfsMonitorHandle *folvan_vfs_monitor_add_fso(FolvanVfsMonitor *monitor, FolvanVfsPath *path,
                                                   FolvanVfsMonitorCallback callback,
                                                   gboolean directory, gpointer user_data);
FolvanVfsMonitorHandle *folvan_vfs_monitor_add_directory(FolvanVfsMonitor *monitor,
                                                         FolvanVfsPath *path,
                                                         FolvanVfsMonitorCallback callback,
                                                         gpointer user_data);
FolvanVfsMonitorHandle *folvan_vfs_monitor_add_file(FolvanVfsMonitor *monitor, FolvanVfsPath *path,
                                                    FolvanVfsMonitorCallback callback,
                                                    gpointer user_data);
/* Removes and frees a handle; NULL is ignored. Queued events for it are dropped. */
void folvan_vfs_monitor_remove(FolvanVfsMonitor *monitor, FolvanVfsMonitorHandle *handle);

/* Reports a change the program made itself to the handles of path and of its folder; any
 * thread. */
void folvan_vfs_monitor_feed(FolvanVfsMonitor *monitor, FolvanVfsMonitorEvent event,
                             FolvanVfsPath *path);
/* Blocks until no delivery is pending; any thread but the main thread. */
void folvan_vfs_monitor_wait(FolvanVfsMonitor *monitor);

/* Borrowed: "changed", "created" or "deleted". */
const gchar *folvan_vfs_monitor_event_to_string(FolvanVfsMonitorEvent event);

/* TRUE while the kernel reports changes (off when inotify failed or gave up). */
gboolean folvan_vfs_monitor_is_kernel_active(FolvanVfsMonitor *monitor);

G_END_DECLS
