// The file monitor. Its signals are emitted on the main thread, synchronously from the report
// that caused them.

#include "gui/model/folvan-file-monitor.h"

#include <utility>

#include "base/folvan-owned.h"
#include "gui/model/folvan-file.h"

// Collects reports about changed and vanishing files and passes them to whoever connected to one
// shared object. That object is made on first request and found again through a pointer that
// GObject clears when it dies. A change report is emitted at once or, while the block count is
// above zero, kept with a reference per file until the last unblock sends all of them as one list.
// Destruction reports are not held back by a block.
enum {
  FILE_CHANGED,
  FILES_CHANGED,
  FILE_DESTROYED,
  N_SIGNALS,
};

struct _FolvanFileMonitor {
  GObject parent;
  guint block_count;
  GList *pending; /* owned references, most recent first; a file may occur more than once */
};

struct _FolvanFileMonitorClass {
  GObjectClass parent_class;
};

G_DEFINE_TYPE(FolvanFileMonitor, folvan_file_monitor, G_TYPE_OBJECT)

namespace
{

guint signals[N_SIGNALS];
FolvanFileMonitor *default_monitor; /* weak pointer */

/* Borrowed: the monitor when one exists; reports made without one are dropped. */
FolvanFileMonitor *existing_monitor()
{
  return default_monitor;
}

} // namespace

static void folvan_file_monitor_finalize(GObject *object)
{
  auto *monitor = FOLVAN_FILE_MONITOR(object);
  // Files still waiting when the last holder lets go are released without being announced.
  g_list_free_full(monitor->pending, g_object_unref);
  G_OBJECT_CLASS(folvan_file_monitor_parent_class)->finalize(object);
}

static void folvan_file_monitor_init(FolvanFileMonitor *) {}

static void folvan_file_monitor_class_init(FolvanFileMonitorClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_file_monitor_finalize;
  auto flags = GSignalFlags(G_SIGNAL_RUN_LAST | G_SIGNAL_NO_HOOKS);
  signals[FILE_CHANGED] =
      g_signal_new("file-changed", G_TYPE_FROM_CLASS(klass), flags, 0, nullptr, nullptr,
                   g_cclosure_marshal_VOID__OBJECT, G_TYPE_NONE, 1, FOLVAN_TYPE_FILE);
  signals[FILES_CHANGED] =
      g_signal_new("files-changed", G_TYPE_FROM_CLASS(klass), flags, 0, nullptr, nullptr,
                   g_cclosure_marshal_VOID__POINTER, G_TYPE_NONE, 1, G_TYPE_POINTER);
  signals[FILE_DESTROYED] =
      g_signal_new("file-destroyed", G_TYPE_FROM_CLASS(klass), flags, 0, nullptr, nullptr,
                   g_cclosure_marshal_VOID__OBJECT, G_TYPE_NONE, 1, FOLVAN_TYPE_FILE);
}

FolvanFileMonitor *folvan_file_monitor_get_default(void)
{
  if (default_monitor != nullptr)
    return FOLVAN_FILE_MONITOR(g_object_ref(default_monitor));
  default_monitor = FOLVAN_FILE_MONITOR(g_object_new(FOLVAN_TYPE_FILE_MONITOR, nullptr));
  g_object_add_weak_pointer(G_OBJECT(default_monitor),
                            reinterpret_cast<gpointer *>(&default_monitor));
  return default_monitor;
}

void folvan_file_monitor_block(void)
{
  // This reference ends with the function, so the count lasts only as long as somebody else holds
  // the monitor.
  folvan::ObjectPtr<FolvanFileMonitor> monitor(folvan_file_monitor_get_default());
  monitor->block_count++;
}

void folvan_file_monitor_unblock(void)
{
  folvan::ObjectPtr<FolvanFileMonitor> monitor(folvan_file_monitor_get_default());
  // An unblock that meets a count of zero, for example on a monitor made after the block, must not
  // wrap the unsigned count.
  if (monitor->block_count == 0)
    return;
  if (--monitor->block_count > 0 || monitor->pending == nullptr)
    return;
  // The list is detached before the emission, so a handler that blocks or reports again starts a
  // new list instead of changing the one being walked.
  GList *pending = std::exchange(monitor->pending, nullptr);
  g_signal_emit(monitor.get(), signals[FILES_CHANGED], 0, pending);
  g_list_free_full(pending, g_object_unref);
}

void folvan_file_monitor_file_changed(FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  FolvanFileMonitor *monitor = existing_monitor();
  if (monitor == nullptr)
    return;
  if (monitor->block_count > 0) {
    monitor->pending = g_list_prepend(monitor->pending, g_object_ref(file));
    return;
  }
  folvan::ObjectPtr<FolvanFileMonitor> hold = folvan::ref_object(monitor);
  g_signal_emit(monitor, signals[FILE_CHANGED], 0, file);
  // This list node lives on the stack: a handler that needs the list after the emission has to
  // copy it.
  GList one = {file, nullptr, nullptr};
  g_signal_emit(monitor, signals[FILES_CHANGED], 0, &one);
}

void folvan_file_monitor_files_changed(GList *files)
{
  FolvanFileMonitor *monitor = existing_monitor();
  if (monitor == nullptr || files == nullptr)
    return;
  if (monitor->block_count > 0) {
    // Each file gets a reference of its own here; the list nodes stay the caller's.
    for (GList *l = files; l != nullptr; l = l->next)
      monitor->pending = g_list_prepend(monitor->pending, g_object_ref(l->data));
    return;
  }
  // A handler may drop the last outside reference, so the monitor is held until the emission is
  // over.
  folvan::ObjectPtr<FolvanFileMonitor> hold = folvan::ref_object(monitor);
  g_signal_emit(monitor, signals[FILES_CHANGED], 0, files);
}

void folvan_file_monitor_file_destroyed(FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  FolvanFileMonitor *monitor = existing_monitor();
  if (monitor == nullptr)
    return;
  folvan::ObjectPtr<FolvanFileMonitor> hold = folvan::ref_object(monitor);
  g_signal_emit(monitor, signals[FILE_DESTROYED], 0, file);
}
