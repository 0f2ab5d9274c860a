// FolvanVfsMonitor: kernel (inotify) and fed events for watched files and folders, queued,
// de-duplicated and delivered on the main loop with the toolkit lock held.
//
// Every lookup is a hash lookup so that a burst of thousands of events in one folder costs
// linear time: handles by id and by path, kernel watches by descriptor (several handles may
// share one, since the kernel gives one descriptor per watched inode), queued notifications
// by content for the de-duplication. Fed notifications overtake queued kernel ones: they are
// inserted at the end of the "fed zone" (the leading fed notifications, the first kernel one
// after them and the fed ones behind it), which keeps fed events in their own order.

#include "vfs/io/folvan-vfs-monitor.h"
#include "vfs/io/folvan-vfs-monitor-private.h"
#include "vfs/core/folvan-vfs-private.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{

// Turns inotify events and events fed by other code into callbacks on registered handles.
// folvan_vfs_monitor_add_fso() indexes a handle and tries to arm a kernel watch. kernel_ready()
// drains the descriptor through process_event_locked(), while folvan_vfs_monitor_feed() looks up
// handles by path; both end in queue_locked(), which starts a timer. deliver() then empties the
// queue and calls back with the monitor's lock released. The monitor's lock guards all this state,
// and functions ending in _locked expect it to be held.
constexpr guint32 kWatchMask =
    IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
// The delay gives repeated events time to collapse into one queued notification; fed ones wait
// less.
constexpr guint kFedDelay = 10;     /* ms */
constexpr guint kKernelDelay = 200; /* ms */
constexpr gsize kReadBufferSize = 8226;
constexpr gint64 kWaitSlice = 2 * G_TIME_SPAN_SECOND;

enum class Origin { Kernel, Fed };

// Refers to its handle by id, not by pointer, so a notification may outlive the handle: deliver()
// drops it when the id is no longer known.
struct Notification {
  gint handle_id;
  Origin origin;
  FolvanVfsMonitorEvent event;
  std::string name; /* empty: the handle's own path; else absolute or a bare child name */
};

// Hashes what the pointer refers to, so a queued notification must not change while it is in the
// set.
struct NotificationHash {
  size_t operator()(const Notification *n) const noexcept
  {
    size_t h = std::hash<std::string>{}(n->name);
    return h ^ ((size_t)n->handle_id * 0x9e3779b97f4a7c15ull) ^ ((size_t)n->event << 1) ^
           (size_t)n->origin;
  }
};

// Origin is part of the comparison: a fed and a kernel notification with otherwise equal content
// are both queued.
struct NotificationEqual {
  bool operator()(const Notification *a, const Notification *b) const noexcept
  {
    return a->handle_id == b->handle_id && a->origin == b->origin && a->event == b->event &&
           a->name == b->name;
  }
};

struct PathHash {
  size_t operator()(FolvanVfsPath *path) const noexcept { return folvan_vfs_path_hash(path); }
};

struct PathEqual {
  bool operator()(FolvanVfsPath *a, FolvanVfsPath *b) const noexcept
  {
    return folvan_vfs_path_equal(a, b);
  }
};

} // namespace

// One registration. path and id stay as set when the handle is added, while wd changes as the
// watch is lost, renewed or shared.
struct _FolvanVfsMonitorHandle {
  FolvanVfsMonitorCallback callback;
  gpointer user_data;
  FolvanVfsPath *path; /* owned */
  gboolean directory;
  gint id;
  gint wd; /* kernel watch descriptor, -1 when none */
};

// GObject allocates and zeroes this struct without running C++ constructors, so the containers are
// pointers, created in the instance init and deleted in finalize.
struct _FolvanVfsMonitor {
  GObject __parent__;

  GMutex lock; /* guards everything below */
  GCond cond;

  std::unordered_set<FolvanVfsMonitorHandle *> *handles;
  std::unordered_map<gint, FolvanVfsMonitorHandle *> *handles_by_id;
  /* path (one reference per key) → its handles, newest first */
  std::unordered_map<FolvanVfsPath *, std::vector<FolvanVfsMonitorHandle *>, PathHash, PathEqual>
      *handles_by_path;
  std::unordered_map<gint, std::vector<FolvanVfsMonitorHandle *>> *watches; /* wd → handles */

  std::list<Notification> *queue;
  // Points into the elements of queue, whose list nodes never move. An entry has to leave this set
  // before its node is changed or freed.
  std::unordered_set<const Notification *, NotificationHash, NotificationEqual> *queued;
  std::list<Notification>::iterator fed_end; /* first notification after the fed zone */
  // TRUE while the fed zone contains its one kernel notification.
  gboolean zone_has_kernel;

  guint timer; /* pending delivery, 0 when none */
  // Set while deliver() runs, also during callbacks when the lock is free;
  // folvan_vfs_monitor_wait() depends on it.
  gboolean delivering;
  gint next_handle_id;

  gboolean kernel_active;
  gint fd;        /* inotify descriptor, -1 when none */
  guint watch_id; /* main-loop watch on fd, 0 when none */
};

struct _FolvanVfsMonitorClass {
  GObjectClass __parent__;
};

G_DEFINE_TYPE(FolvanVfsMonitor, folvan_vfs_monitor, G_TYPE_OBJECT)

namespace
{

G_LOCK_DEFINE_STATIC(singleton);
FolvanVfsMonitor *the_monitor = nullptr; /* the layer's reference */

gboolean deliver(gpointer user_data);
gboolean kernel_ready(GIOChannel *, GIOCondition condition, gpointer user_data);

// Starts the delivery timer unless one is pending. The first request sets the delay: a fed event
// that arrives during a 200 ms kernel wait does not shorten it.
void schedule_locked(FolvanVfsMonitor *monitor, Origin origin)
{
  if (monitor->timer != 0)
    return;
  // The source holds its own reference, so the monitor cannot be finalized while a delivery is
  // pending.
  monitor->timer =
      g_timeout_add_full(G_PRIORITY_DEFAULT, origin == Origin::Fed ? kFedDelay : kKernelDelay,
                         deliver, g_object_ref(monitor), g_object_unref);
}

// Adds a notification unless an equal one is still waiting. Example: kernel events K1 and K2, then
// fed F1 and F2, give the queue K1, F1, F2, K2. K1 joined the zone, K2 became fed_end, and each
// fed one goes in just before fed_end.
void queue_locked(FolvanVfsMonitor *monitor, gint handle_id, Origin origin,
                  FolvanVfsMonitorEvent event, std::string name)
{
  Notification probe{handle_id, origin, event, std::move(name)};
  // Looking up the address of a local works because hash and equality compare contents.
  if (monitor->queued->count(&probe) != 0)
    return;
  auto *queue = monitor->queue;
  std::list<Notification>::iterator it;
  if (origin == Origin::Kernel) {
    it = queue->insert(queue->end(), std::move(probe));
    // While the zone is the whole queue, the first kernel notification joins it and the
    // next one starts the part behind it.
    if (monitor->fed_end == queue->end()) {
      if (monitor->zone_has_kernel)
        monitor->fed_end = it;
      else
        monitor->zone_has_kernel = TRUE;
    }
  } else {
    it = queue->insert(monitor->fed_end, std::move(probe));
  }
  // The set gets the address of the list's own element, not of the probe, which has been moved
  // from.
  monitor->queued->insert(&*it);
  schedule_locked(monitor, origin);
}

// Takes the first notification off the queue and keeps the fed zone right.
Notification pop_locked(FolvanVfsMonitor *monitor)
{
  auto *queue = monitor->queue;
  // This has to come before the move: the set hashes the name, and a moved-from name would no
  // longer find the entry.
  monitor->queued->erase(&queue->front());
  Notification n = std::move(queue->front());
  queue->pop_front();
  // The front is always in the zone, so a kernel notification there was the zone's own: the
  // zone now reaches the next kernel notification (everything behind the zone is kernel).
  if (n.origin == Origin::Kernel) {
    // With K1, F1, K2, K3 queued, fed_end is K2. Once K1 is popped the zone takes in K2 and
    // fed_end becomes K3, so the zone still has one kernel notification.
    if (monitor->fed_end != queue->end())
      ++monitor->fed_end;
    else
      monitor->zone_has_kernel = FALSE;
  }
  if (queue->empty()) {
    monitor->fed_end = queue->end();
    monitor->zone_has_kernel = FALSE;
  }
  return n;
}

// ---- kernel watches ------------------------------------------------------------------------

void kernel_off_locked(FolvanVfsMonitor *monitor)
{
  // Makes a second call harmless, for instance from finalize after a read error has already
  // switched the kernel side off.
  if (!monitor->kernel_active)
    return;
  monitor->kernel_active = FALSE;
  // The source goes before the descriptor is closed, so the main loop does not poll a closed or
  // reused number.
  if (monitor->watch_id != 0)
    g_source_remove(monitor->watch_id);
  monitor->watch_id = 0;
  if (monitor->fd >= 0)
    close(monitor->fd);
  monitor->fd = -1;
  // The handles stay registered and still receive fed events; they just have no watch any more.
  for (FolvanVfsMonitorHandle *handle : *monitor->handles)
    handle->wd = -1;
  monitor->watches->clear();
}

// Arms a kernel watch for handle; FALSE when the path cannot be watched (missing, limits).
bool arm_locked(FolvanVfsMonitor *monitor, FolvanVfsMonitorHandle *handle)
{
  if (!monitor->kernel_active ||
      folvan_vfs_path_get_scheme(handle->path) != FOLVAN_VFS_PATH_SCHEME_FILE)
    return false;
  gchar buffer[FOLVAN_VFS_PATH_MAXSTRLEN];
  if (folvan_vfs_path_to_string(handle->path, buffer, sizeof buffer, nullptr) < 0)
    return false;
  // Adding a path whose inode is already watched returns the existing descriptor and replaces its
  // mask. Every call uses the same mask, so handles that share a watch do not disturb each other.
  gint wd = inotify_add_watch(monitor->fd, buffer, kWatchMask);
  if (wd < 0)
    return false;
  handle->wd = wd;
  (*monitor->watches)[wd].push_back(handle);
  return true;
}

// Forgets handle's share of its kernel watch; the watch goes when its last handle does.
void disarm_locked(FolvanVfsMonitor *monitor, FolvanVfsMonitorHandle *handle)
{
  if (handle->wd < 0)
    return;
  auto it = monitor->watches->find(handle->wd);
  if (it != monitor->watches->end()) {
    auto &sharing = it->second;
    // Only this handle leaves the group. The kernel watch has to stay while others use the same
    // descriptor.
    sharing.erase(std::remove(sharing.begin(), sharing.end(), handle), sharing.end());
    if (sharing.empty()) {
      monitor->watches->erase(it);
      // EINVAL: the kernel dropped the watch already (its file went away).
      if (inotify_rm_watch(monitor->fd, handle->wd) < 0 && errno != EINVAL)
        g_debug("cannot remove a kernel watch: %s", g_strerror(errno));
    }
  }
  handle->wd = -1;
}

// The kernel dropped watch wd (or it now follows a moved inode): re-arm every handle on its
// path, which survives files replaced by rename. Returns the handles that could not be re-armed.
std::vector<FolvanVfsMonitorHandle *> rearm_locked(FolvanVfsMonitor *monitor, gint wd,
                                                   bool remove_from_kernel)
{
  std::vector<FolvanVfsMonitorHandle *> lost;
  auto it = monitor->watches->find(wd);
  if (it == monitor->watches->end())
    return lost;
  // The group is moved out and its entry erased first, because arm_locked() inserts into the same
  // map and may invalidate the iterator.
  std::vector<FolvanVfsMonitorHandle *> sharing = std::move(it->second);
  monitor->watches->erase(it);
  // Needed after a move: the old watch would go on reporting the inode under its new name.
  if (remove_from_kernel)
    inotify_rm_watch(monitor->fd, wd);
  for (FolvanVfsMonitorHandle *handle : sharing) {
    // Cleared before arming, so a handle that cannot be armed is left with -1 and not with the
    // dead descriptor.
    handle->wd = -1;
    if (!arm_locked(monitor, handle))
      lost.push_back(handle);
  }
  return lost;
}

void process_event_locked(FolvanVfsMonitor *monitor, const struct inotify_event *event)
{
  // Tested first because an overflow event belongs to no watch, so the lookup further down would
  // discard it.
  if ((event->mask & IN_Q_OVERFLOW) != 0) {
    // Events were lost: every watcher has to look again.
    for (FolvanVfsMonitorHandle *handle : *monitor->handles)
      queue_locked(monitor, handle->id, Origin::Kernel, FOLVAN_VFS_MONITOR_EVENT_CHANGED, {});
    return;
  }
  if ((event->mask & IN_IGNORED) != 0) {
    // After a self-delete or unmount event the branch below has already taken this descriptor out
    // of watches, and the call finds nothing to do.
    rearm_locked(monitor, event->wd, false);
    return;
  }
  auto it = monitor->watches->find(event->wd);
  if (it == monitor->watches->end())
    return;

  if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
    // A copy, since rearm_locked() erases the entry that the iterator refers to.
    std::vector<FolvanVfsMonitorHandle *> sharing = it->second;
    std::vector<FolvanVfsMonitorHandle *> lost =
        rearm_locked(monitor, event->wd, (event->mask & IN_MOVE_SELF) != 0);
    for (FolvanVfsMonitorHandle *handle : sharing) {
      // A path that could be watched again was replaced, not removed.
      bool gone = std::find(lost.begin(), lost.end(), handle) != lost.end();
      // When a file is replaced by renaming another over it, its path can be armed again and the
      // handles get CHANGED. When nothing is at the path any more, they get DELETED.
      queue_locked(monitor, handle->id, Origin::Kernel,
                   gone ? FOLVAN_VFS_MONITOR_EVENT_DELETED : FOLVAN_VFS_MONITOR_EVENT_CHANGED, {});
    }
    return;
  }

  FolvanVfsMonitorEvent kind = FOLVAN_VFS_MONITOR_EVENT_CHANGED;
  if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0)
    kind = FOLVAN_VFS_MONITOR_EVENT_CREATED;
  else if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0)
    kind = FOLVAN_VFS_MONITOR_EVENT_DELETED;
  // Create, delete and move events in a watched folder name the child concerned. A modification is
  // reported on the handle's own path, even when the kernel supplies a child name.
  bool on_entry = (event->mask & IN_MODIFY) == 0 && event->len > 0 && event->name[0] != '\0';
  std::string name = on_entry ? std::string(event->name) : std::string();
  for (FolvanVfsMonitorHandle *handle : it->second)
    queue_locked(monitor, handle->id, Origin::Kernel, kind, name);
}

// Reads until the descriptor has nothing more to give. It also runs from
// folvan_vfs_monitor_remove(), so kernel_ready() may find its events already taken.
void read_kernel_locked(FolvanVfsMonitor *monitor)
{
  alignas(struct inotify_event) gchar buffer[kReadBufferSize];
  while (monitor->kernel_active) {
    ssize_t n = read(monitor->fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    // The descriptor is non-blocking, so this is the normal way out.
    if (n < 0 && errno == EAGAIN)
      return;
    if (n <= 0) {
      // End of file or any other error switches kernel watching off for good in this monitor; fed
      // events go on working.
      kernel_off_locked(monitor);
      return;
    }
    for (ssize_t offset = 0; offset + (ssize_t)sizeof(struct inotify_event) <= n;) {
      const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
      // Records vary in length: the fixed header is followed by len bytes of name. The offset
      // moves on first, so the check below covers the name before it is read.
      offset += (ssize_t)(sizeof(struct inotify_event) + event->len);
      if (offset > n)
        break;
      process_event_locked(monitor, event);
    }
  }
}

gboolean kernel_ready(GIOChannel *, GIOCondition condition, gpointer user_data)
{
  auto *monitor = FOLVAN_VFS_MONITOR(user_data);
  g_mutex_lock(&monitor->lock);
  if ((condition & (G_IO_ERR | G_IO_HUP)) != 0) {
    // Cleared first so that kernel_off_locked() does not also remove the source that is being
    // dispatched.
    monitor->watch_id = 0; /* this source ends as we return FALSE */
    kernel_off_locked(monitor);
    g_mutex_unlock(&monitor->lock);
    return FALSE;
  }
  read_kernel_locked(monitor);
  // A read failure may have switched the kernel side off; returning FALSE then ends this source.
  gboolean keep = monitor->kernel_active;
  if (!keep)
    monitor->watch_id = 0;
  g_mutex_unlock(&monitor->lock);
  return keep;
}

// ---- delivery ------------------------------------------------------------------------------

FolvanVfsPath *event_path_for(FolvanVfsMonitorHandle *handle, const std::string &name)
{
  // Gives the caller a reference to release, or NULL when no path could be made. For a handle on
  // /a the name "b" becomes /a/b and an empty name /a itself.
  if (name.empty())
    return folvan_vfs_path_ref(handle->path);
  if (name[0] == '/')
    return folvan_vfs_path_new(name.c_str(), nullptr);
  return folvan_vfs_path_relative(handle->path, name.c_str());
}

// Runs on the main loop and empties the queue. The queue is looked at again under the lock after
// each callback, so notifications added meanwhile are delivered in the same run.
gboolean deliver(gpointer user_data)
{
  auto *monitor = FOLVAN_VFS_MONITOR(user_data);
  g_object_ref(monitor);
  g_mutex_lock(&monitor->lock);
  // Cleared before the loop, so an event queued during a callback can start a new timer. If this
  // run delivers that event too, the new timer finds an empty queue.
  monitor->timer = 0;
  monitor->delivering = TRUE;
  while (!monitor->queue->empty()) {
    Notification n = pop_locked(monitor);
    auto it = monitor->handles_by_id->find(n.handle_id);
    if (it == monitor->handles_by_id->end())
      continue;
    FolvanVfsMonitorHandle *handle = it->second;
    FolvanVfsPath *event_path = event_path_for(handle, n.name);
    if (event_path == nullptr)
      continue;
    // Everything the callback needs is taken while the lock is held. Once it is released the
    // handle can be removed and freed, even by the callback itself.
    FolvanVfsPath *handle_path = folvan_vfs_path_ref(handle->path);
    FolvanVfsMonitorCallback callback = handle->callback;
    gpointer data = handle->user_data;
    // The lock is not recursive, and callbacks may add or remove handles or feed events, each of
    // which takes it.
    g_mutex_unlock(&monitor->lock);
    _folvan_vfs_main_lock_enter();
    callback(monitor, handle, n.event, handle_path, event_path, data);
    _folvan_vfs_main_lock_leave();
    g_mutex_lock(&monitor->lock);
    folvan_vfs_path_unref(handle_path);
    folvan_vfs_path_unref(event_path);
  }
  monitor->delivering = FALSE;
  // Wakes the threads in folvan_vfs_monitor_wait(), which then check both conditions again.
  g_cond_broadcast(&monitor->cond);
  g_mutex_unlock(&monitor->lock);
  g_object_unref(monitor);
  return G_SOURCE_REMOVE;
}

void free_handle(FolvanVfsMonitorHandle *handle)
{
  folvan_vfs_path_unref(handle->path);
  g_free(handle);
}

// Enters the handle in all three indexes. The path index holds a reference of its own for its key,
// so the key survives the handle that first brought it.
void index_handle_locked(FolvanVfsMonitor *monitor, FolvanVfsMonitorHandle *handle)
{
  monitor->handles->insert(handle);
  monitor->handles_by_id->emplace(handle->id, handle);
  auto it = monitor->handles_by_path->find(handle->path);
  if (it == monitor->handles_by_path->end())
    it = monitor->handles_by_path
             ->emplace(folvan_vfs_path_ref(handle->path), std::vector<FolvanVfsMonitorHandle *>())
             .first;
  it->second.insert(it->second.begin(), handle);
}

void unindex_handle_locked(FolvanVfsMonitor *monitor, FolvanVfsMonitorHandle *handle)
{
  monitor->handles->erase(handle);
  monitor->handles_by_id->erase(handle->id);
  auto it = monitor->handles_by_path->find(handle->path);
  if (it == monitor->handles_by_path->end())
    return;
  auto &list = it->second;
  list.erase(std::remove(list.begin(), list.end(), handle), list.end());
  if (list.empty()) {
    // The key is saved and its entry erased before the reference is dropped, so the map never
    // holds a path that may have been freed.
    FolvanVfsPath *key = it->first;
    monitor->handles_by_path->erase(it);
    folvan_vfs_path_unref(key);
  }
}

// Tells whether folvan_vfs_monitor_add_fso() should refuse the path outright. Paths of other
// schemes are not refused; they get a handle without a kernel watch.
bool is_unwatchable(FolvanVfsPath *path)
{
  if (folvan_vfs_path_get_scheme(path) != FOLVAN_VFS_PATH_SCHEME_FILE)
    return false;
  gchar buffer[FOLVAN_VFS_PATH_MAXSTRLEN];
  if (folvan_vfs_path_to_string(path, buffer, sizeof buffer, nullptr) < 0)
    return false;
  // The trailing slash limits this to what lies below: /proc/stat matches, while /proc itself and
  // /process do not.
  return g_str_has_prefix(buffer, "/proc/") || g_str_has_prefix(buffer, "/dev/");
}

} // namespace

static void folvan_vfs_monitor_finalize(GObject *object)
{
  auto *monitor = FOLVAN_VFS_MONITOR(object);
  g_mutex_lock(&monitor->lock);
  kernel_off_locked(monitor);
  if (monitor->timer != 0)
    g_source_remove(monitor->timer);
  monitor->timer = 0;
  // The set goes before the list because its pointers refer to the list's elements.
  monitor->queued->clear();
  monitor->queue->clear();
  // Handles nobody removed are freed here, so their pointers must not be used after the last
  // reference to the monitor is gone.
  for (FolvanVfsMonitorHandle *handle : *monitor->handles)
    free_handle(handle);
  for (auto &[path, list] : *monitor->handles_by_path)
    folvan_vfs_path_unref(path);
  g_mutex_unlock(&monitor->lock);
  delete monitor->handles;
  delete monitor->handles_by_id;
  delete monitor->handles_by_path;
  delete monitor->watches;
  delete monitor->queued;
  delete monitor->queue;
  g_cond_clear(&monitor->cond);
  g_mutex_clear(&monitor->lock);
  G_OBJECT_CLASS(folvan_vfs_monitor_parent_class)->finalize(object);
}

static void folvan_vfs_monitor_class_init(FolvanVfsMonitorClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_monitor_finalize;
}

static void folvan_vfs_monitor_init(FolvanVfsMonitor *monitor)
{
  g_mutex_init(&monitor->lock);
  g_cond_init(&monitor->cond);
  monitor->handles = new std::unordered_set<FolvanVfsMonitorHandle *>();
  monitor->handles_by_id = new std::unordered_map<gint, FolvanVfsMonitorHandle *>();
  monitor->handles_by_path =
      new std::unordered_map<FolvanVfsPath *, std::vector<FolvanVfsMonitorHandle *>, PathHash,
                             PathEqual>();
  monitor->watches = new std::unordered_map<gint, std::vector<FolvanVfsMonitorHandle *>>();
  monitor->queue = new std::list<Notification>();
  monitor->queued =
      new std::unordered_set<const Notification *, NotificationHash, NotificationEqual>();
  // An empty queue has an empty zone, and its end is the list's end.
  monitor->fed_end = monitor->queue->end();
  monitor->zone_has_kernel = FALSE;
  // Non-blocking because read_kernel_locked() reads until EAGAIN; a blocking read would hang with
  // the lock held. If this fails, the monitor serves fed events only.
  monitor->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  monitor->kernel_active = monitor->fd >= 0;
  if (monitor->kernel_active) {
    GIOChannel *channel = g_io_channel_unix_new(monitor->fd);
    // The source takes no reference to the monitor, which would otherwise never be finalized;
    // kernel_off_locked() removes it instead.
    monitor->watch_id = g_io_add_watch(channel, (GIOCondition)(G_IO_IN | G_IO_ERR | G_IO_HUP),
                                       kernel_ready, monitor);
    // The source keeps its own reference to the channel. Releasing ours does not close the
    // descriptor, which the monitor closes itself.
    g_io_channel_unref(channel);
  }
}

// Creates the monitor on first use and returns a new reference, which the caller has to release.
FolvanVfsMonitor *folvan_vfs_monitor_get_default(void)
{
  G_LOCK(singleton);
  if (the_monitor == nullptr)
    the_monitor = static_cast<FolvanVfsMonitor *>(g_object_new(FOLVAN_VFS_TYPE_MONITOR, nullptr));
  auto *monitor = static_cast<FolvanVfsMonitor *>(g_object_ref(the_monitor));
  G_UNLOCK(singleton);
  return monitor;
}

// Registers callback for path. The returned handle belongs to the monitor and is valid until
// folvan_vfs_monitor_remove(). NULL means a bad argument or a path below /proc or /dev.
FolvanVfsMonitorHandle *folvan_vfs_monitor_add_fso(FolvanVfsMonitor *monitor, FolvanVfsPath *path,
                                                   FolvanVfsMonitorCallback callback,
                                                   gboolean directory, gpointer user_data)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MONITOR(monitor), NULL);
  g_return_val_if_fail(callback != NULL, NULL);
  g_return_val_if_fail(path != NULL, NULL);
  if (is_unwatchable(path))
    return nullptr;
  g_mutex_lock(&monitor->lock);
  auto *handle = g_new0(FolvanVfsMonitorHandle, 1);
  handle->callback = callback;
  handle->user_data = user_data;
  handle->path = folvan_vfs_path_ref(path);
  handle->directory = directory;
  handle->id = monitor->next_handle_id++;
  handle->wd = -1;
  // The result is ignored on purpose: a path that is missing or cannot be watched still gets a
  // handle, which fed events reach.
  arm_locked(monitor, handle);
  index_handle_locked(monitor, handle);
  g_mutex_unlock(&monitor->lock);
  return handle;
}

FolvanVfsMonitorHandle *folvan_vfs_monitor_add_directory(FolvanVfsMonitor *monitor,
                                                         FolvanVfsPath *path,
                                                         FolvanVfsMonitorCallback callback,
                                                         gpointer user_data)
{
  return folvan_vfs_monitor_add_fso(monitor, path, callback, TRUE, user_data);
}

FolvanVfsMonitorHandle *folvan_vfs_monitor_add_file(FolvanVfsMonitor *monitor, FolvanVfsPath *path,
                                                    FolvanVfsMonitorCallback callback,
                                                    gpointer user_data)
{
  return folvan_vfs_monitor_add_fso(monitor, path, callback, FALSE, user_data);
}

void folvan_vfs_monitor_remove(FolvanVfsMonitor *monitor, FolvanVfsMonitorHandle *handle)
{
  g_return_if_fail(FOLVAN_VFS_IS_MONITOR(monitor));
  if (handle == nullptr)
    return;
  g_mutex_lock(&monitor->lock);
  // The pointer is only looked up, not followed, so a handle that was removed before leads to a
  // warning and not to a read of freed memory.
  if (monitor->handles->count(handle) == 0) {
    g_mutex_unlock(&monitor->lock);
    g_return_if_fail_warning(G_LOG_DOMAIN, G_STRFUNC,
                             "handle == NULL || g_slist_find (monitor->handles, handle) != NULL");
    return;
  }
  if (handle->wd >= 0) {
    // Events already waiting in the kernel still reach the other handles.
    read_kernel_locked(monitor);
    // The read above may have re-armed this handle or lost its watch. disarm_locked() therefore
    // goes by the present wd and does nothing when it is -1.
    disarm_locked(monitor, handle);
  }
  unindex_handle_locked(monitor, handle);
  g_mutex_unlock(&monitor->lock);
  // Notifications for this handle may still be queued; deliver() skips them because the id is gone
  // from the index.
  free_handle(handle);
}

// Queues an event without the kernel, for handles on the path itself and for folder handles on its
// parent. Feeding DELETED for /a/b reaches a handle on /a/b with an empty name and a folder handle
// on /a with the name "b"; both callbacks see /a/b as the event path.
void folvan_vfs_monitor_feed(FolvanVfsMonitor *monitor, FolvanVfsMonitorEvent event,
                             FolvanVfsPath *path)
{
  g_return_if_fail(FOLVAN_VFS_IS_MONITOR(monitor));
  g_return_if_fail(event == FOLVAN_VFS_MONITOR_EVENT_CHANGED ||
                   event == FOLVAN_VFS_MONITOR_EVENT_CREATED ||
                   event == FOLVAN_VFS_MONITOR_EVENT_DELETED);
  g_return_if_fail(path != NULL);
  g_mutex_lock(&monitor->lock);
  auto it = monitor->handles_by_path->find(path);
  if (it != monitor->handles_by_path->end())
    for (FolvanVfsMonitorHandle *handle : it->second)
      queue_locked(monitor, handle->id, Origin::Fed, event, {});
  FolvanVfsPath *parent = folvan_vfs_path_get_parent(path);
  if (parent != nullptr) {
    it = monitor->handles_by_path->find(parent);
    if (it != monitor->handles_by_path->end())
      for (FolvanVfsMonitorHandle *handle : it->second)
        if (handle->directory)
          queue_locked(monitor, handle->id, Origin::Fed, event, folvan_vfs_path_get_name(path));
  }
  g_mutex_unlock(&monitor->lock);
}

// Blocks until no delivery is pending or running. The thread that runs the main loop must not wait
// here while one is pending, since deliver() could then never run.
void folvan_vfs_monitor_wait(FolvanVfsMonitor *monitor)
{
  g_return_if_fail(FOLVAN_VFS_IS_MONITOR(monitor));
  g_mutex_lock(&monitor->lock);
  while (monitor->timer != 0 || monitor->delivering) {
    // Each wait is bounded, so the conditions are checked again every two seconds even without a
    // wake-up.
    gint64 deadline = g_get_monotonic_time() + kWaitSlice;
    g_cond_wait_until(&monitor->cond, &monitor->lock, deadline);
  }
  g_mutex_unlock(&monitor->lock);
}

const gchar *folvan_vfs_monitor_event_to_string(FolvanVfsMonitorEvent event)
{
  switch (event) {
  case FOLVAN_VFS_MONITOR_EVENT_CHANGED:
    return "changed";
  case FOLVAN_VFS_MONITOR_EVENT_CREATED:
    return "created";
  case FOLVAN_VFS_MONITOR_EVENT_DELETED:
    return "deleted";
  }
  // Reached for a value outside the enumeration, so the result is never NULL.
  return "unknown";
}

gboolean folvan_vfs_monitor_is_kernel_active(FolvanVfsMonitor *monitor)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MONITOR(monitor), FALSE);
  g_mutex_lock(&monitor->lock);
  gboolean active = monitor->kernel_active;
  g_mutex_unlock(&monitor->lock);
  return active;
}

void _folvan_vfs_monitor_init(void)
{
  // Creates the singleton if needed and gives back the reference this call received.
  g_object_unref(folvan_vfs_monitor_get_default()); /* the singleton keeps the layer's reference */
}

void _folvan_vfs_monitor_shutdown(void)
{
  G_LOCK(singleton);
  FolvanVfsMonitor *monitor = the_monitor;
  // Detached under the lock and released outside it. A later folvan_vfs_monitor_get_default()
  // would create a new monitor, while holders of the old one keep it alive.
  the_monitor = nullptr;
  G_UNLOCK(singleton);
  if (monitor != nullptr)
    g_object_unref(monitor);
}
