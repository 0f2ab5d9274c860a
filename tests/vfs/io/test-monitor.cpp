// The file-system monitor: kernel and fed events, de-duplication, shared and dropped kernel
// watches, lost events and waiting.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test.h"
#include "vfs/io/folvan-vfs-monitor.h"
#include "vfs/io/folvan-vfs-monitor-private.h"
#include "vfs/core/folvan-vfs.h"

using folvan::CharPtr;
using folvan::PathPtr;
using qtest::spin_for;
using qtest::spin_until;

namespace
{

// One delivery as the callback saw it. The handle is kept as a plain pointer for comparing, so
// entries of a handle that was removed later can still be looked up.
struct Event {
  FolvanVfsMonitorHandle *handle;
  std::string kind;
  std::string path;
};

// Every handle passes this fixture as user data, so deliveries end up in events_ and the tests
// poll that vector while the main loop runs. handles_ holds the handles still registered; one that
// is removed early has to leave it, or TearDown would remove it a second time.
class Monitor : public testing::Test
{
protected:
  void SetUp() override
  {
    folvan_vfs_init();
    monitor_ = folvan_vfs_monitor_get_default();
    dir_ = qtest::make_temp_dir("watched");
  }
  void TearDown() override
  {
    // Handles go before the monitor reference, and the monitor before the shutdown: each step
    // still needs what the next one takes away.
    for (FolvanVfsMonitorHandle *h : handles_)
      folvan_vfs_monitor_remove(monitor_, h);
    g_object_unref(monitor_);
    folvan_vfs_shutdown();
  }

  // Stores the path the event is about, not the watched path. The two differ when a folder handle
  // reports a child.
  static void record(FolvanVfsMonitor *, FolvanVfsMonitorHandle *handle,
                     FolvanVfsMonitorEvent event, FolvanVfsPath *, FolvanVfsPath *event_path,
                     gpointer user_data)
  {
    auto *self = static_cast<Monitor *>(user_data);
    CharPtr name(folvan_vfs_path_dup_string(event_path));
    // The tests compare kinds as text: "created", "changed" and "deleted".
    self->events_.push_back({handle, folvan_vfs_monitor_event_to_string(event), name.get()});
  }

  static PathPtr path(const std::string &name)
  {
    return PathPtr(folvan_vfs_path_new(name.c_str(), nullptr));
  }

  // Registers this fixture's callback for a folder, or for a single file if directory is false. A
  // refused path gives NULL, which is returned but not stored, so TearDown sees real handles only.
  FolvanVfsMonitorHandle *watch(const std::string &name, bool directory = true)
  {
    FolvanVfsMonitorHandle *h =
        folvan_vfs_monitor_add_fso(monitor_, path(name).get(), record, directory, this);
    if (h != nullptr)
      handles_.push_back(h);
    return h;
  }
  // The handle must still be in handles_: find would otherwise return end(), which erase may not
  // be given.
  void unwatch(FolvanVfsMonitorHandle *h)
  {
    folvan_vfs_monitor_remove(monitor_, h);
    handles_.erase(std::find(handles_.begin(), handles_.end(), h));
  }

  bool seen(FolvanVfsMonitorHandle *h, const std::string &kind, const std::string &name) const
  {
    for (const auto &e : events_)
      if (e.handle == h && e.kind == kind && e.path == name)
        return true;
    return false;
  }
  size_t count(FolvanVfsMonitorHandle *h, const std::string &kind, const std::string &name) const
  {
    // Each match is a bool that adds 0 or 1, so this counts repeats where seen() stops at the
    // first hit.
    size_t n = 0;
    for (const auto &e : events_)
      n += e.handle == h && e.kind == kind && e.path == name;
    return n;
  }

  FolvanVfsMonitor *monitor_ = nullptr;
  std::string dir_;
  std::vector<FolvanVfsMonitorHandle *> handles_;
  std::vector<Event> events_;
};

TEST_F(Monitor, KernelEventsOfAWatchedFolder)
{
  FolvanVfsMonitorHandle *h = watch(dir_);
  ASSERT_NE(h, nullptr);
  std::string a = dir_ + "/a", b = dir_ + "/b";
  qtest::write_file(a, "one");
  ASSERT_TRUE(spin_until([&] { return seen(h, "created", a); }));
  // Append mode reopens the existing file, so this step modifies it and does not create it again.
  FILE *f = fopen(a.c_str(), "a");
  fputs("more", f);
  fclose(f);
  // Changes of entries are reported on the folder itself.
  ASSERT_TRUE(spin_until([&] { return seen(h, "changed", dir_); }));
  ASSERT_EQ(g_rename(a.c_str(), b.c_str()), 0);
  // A rename inside the folder shows up as a pair, the old name deleted and the new one created.
  // Both have to arrive, in either order.
  ASSERT_TRUE(spin_until([&] { return seen(h, "deleted", a) && seen(h, "created", b); }));
  ASSERT_EQ(g_unlink(b.c_str()), 0);
  ASSERT_TRUE(spin_until([&] { return seen(h, "deleted", b); }));
}

TEST_F(Monitor, BurstsOfEqualEventsCollapse)
{
  std::string file = dir_ + "/f";
  // The file exists before it is watched, so the writes below are changes to a known file and not
  // its creation.
  qtest::write_file(file, "");
  FolvanVfsMonitorHandle *h = watch(file, false);
  // Ten separate open, write and close rounds run without the main loop in between, so their
  // events pile up before anything is delivered.
  for (int i = 0; i < 10; i++) {
    FILE *f = fopen(file.c_str(), "a");
    fputs("x", f);
    fclose(f);
  }
  ASSERT_TRUE(spin_until([&] { return seen(h, "changed", file); }));
  // Extra loop time after the first delivery gives a second "changed" the chance to arrive;
  // without it the count could be 1 merely because it was read too early.
  spin_for(300);
  EXPECT_EQ(count(h, "changed", file), 1u);
}

TEST_F(Monitor, FedEventsArriveQuicklyAndOnce)
{
  FolvanVfsMonitorHandle *folder = watch(dir_);
  std::string child = dir_ + "/made-by-a-job";
  // No such file is ever made on disk, so what this handle and the folder handle receive for it
  // comes from the feeds alone.
  FolvanVfsMonitorHandle *file = watch(child, false);
  PathPtr p = path(child);
  gint64 start = g_get_monotonic_time();
  // Five equal events are queued before the loop runs. Each of the two handles must get one of
  // them, not five, and not one shared between them.
  for (int i = 0; i < 5; i++)
    folvan_vfs_monitor_feed(monitor_, FOLVAN_VFS_MONITOR_EVENT_CREATED, p.get());
  ASSERT_TRUE(
      spin_until([&] { return seen(folder, "created", child) && seen(file, "created", child); }));
  // The clock counts microseconds, so the bound is 150 ms, which leaves room for a slow machine
  // above the 10 ms wait.
  EXPECT_LT(g_get_monotonic_time() - start, 150 * 1000) << "fed events wait for 10 ms only";
  spin_for(50);
  EXPECT_EQ(count(folder, "created", child), 1u);
  EXPECT_EQ(count(file, "created", child), 1u);
  // A file handle is not told about its children.
  PathPtr grandchild(folvan_vfs_path_relative(p.get(), "inner"));
  folvan_vfs_monitor_feed(monitor_, FOLVAN_VFS_MONITOR_EVENT_DELETED, grandchild.get());
  spin_for(50);
  EXPECT_FALSE(seen(file, "deleted", child + "/inner"));
}

TEST_F(Monitor, FedEventsKeepTheirOrderAndOvertakeKernelEvents)
{
  FolvanVfsMonitorHandle *h = watch(dir_);
  qtest::write_file(dir_ + "/k1", "");
  qtest::write_file(dir_ + "/k2", "");
  qtest::write_file(dir_ + "/k3", "");
  // Let the kernel events reach the queue without delivering them.
  g_usleep(50000);
  // FALSE makes each iteration return at once instead of blocking, so this handles what is ready
  // now and then goes on to the feeds.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  std::vector<std::string> fed = {"f1", "f2", "f3", "f4"};
  // f1 and f3 are fed as created, f2 and f4 as deleted, so the order must hold across different
  // kinds of event.
  for (size_t i = 0; i < fed.size(); i++) {
    PathPtr p = path(dir_ + "/" + fed[i]);
    folvan_vfs_monitor_feed(
        monitor_, i % 2 ? FOLVAN_VFS_MONITOR_EVENT_DELETED : FOLVAN_VFS_MONITOR_EVENT_CREATED,
        p.get());
  }
  // Three files and four fed events make seven entries; k3 is the last of the files.
  ASSERT_TRUE(spin_until([&] { return seen(h, "created", dir_ + "/k3") && events_.size() >= 7; }));
  std::vector<std::string> order;
  for (const auto &e : events_)
    order.push_back(e.path.substr(dir_.size() + 1));
  // A name that never arrived gets the position order.size(), behind all others, so a missing f4
  // fails the last comparison as well.
  auto pos = [&order](const std::string &n) {
    return std::find(order.begin(), order.end(), n) - order.begin();
  };
  EXPECT_LT(pos("f1"), pos("f2"));
  EXPECT_LT(pos("f2"), pos("f3"));
  EXPECT_LT(pos("f3"), pos("f4"));
  EXPECT_LT(pos("f4"), pos("k3")) << "fed events overtake all but the first kernel event";
}

TEST_F(Monitor, TwoHandlesOnOneFolderShareTheKernelWatch)
{
  FolvanVfsMonitorHandle *first = watch(dir_);
  FolvanVfsMonitorHandle *second = watch(dir_);
  qtest::write_file(dir_ + "/both", "");
  ASSERT_TRUE(spin_until([&] {
    return seen(first, "created", dir_ + "/both") && seen(second, "created", dir_ + "/both");
  }));
  // The second handle still depends on the shared kernel watch, so removing the first may not take
  // that watch away.
  unwatch(first);
  qtest::write_file(dir_ + "/after", "");
  ASSERT_TRUE(spin_until([&] { return seen(second, "created", dir_ + "/after"); }));
  // Checked only once the second handle has the event, so the first had the same chance to be
  // told.
  EXPECT_FALSE(seen(first, "created", dir_ + "/after"));
  EXPECT_TRUE(folvan_vfs_monitor_is_kernel_active(monitor_));
}

TEST_F(Monitor, ADeletedFolderDoesNotStopOtherWatches)
{
  std::string doomed = dir_ + "/doomed", kept = dir_ + "/kept";
  g_mkdir(doomed.c_str(), 0700);
  g_mkdir(kept.c_str(), 0700);
  FolvanVfsMonitorHandle *gone = watch(doomed);
  FolvanVfsMonitorHandle *stays = watch(kept);
  ASSERT_EQ(rmdir(doomed.c_str()), 0);
  ASSERT_TRUE(spin_until([&] { return seen(gone, "deleted", doomed); }));
  // Its kernel watch is gone; removing the handle must not end kernel monitoring.
  unwatch(gone);
  EXPECT_TRUE(folvan_vfs_monitor_is_kernel_active(monitor_));
  qtest::write_file(kept + "/still", "");
  ASSERT_TRUE(spin_until([&] { return seen(stays, "created", kept + "/still"); }));
  // Fed events keep working for handles without a kernel watch.
  std::string missing = dir_ + "/missing";
  FolvanVfsMonitorHandle *unwatched = watch(missing);
  ASSERT_NE(unwatched, nullptr);
  PathPtr p = path(missing + "/x");
  folvan_vfs_monitor_feed(monitor_, FOLVAN_VFS_MONITOR_EVENT_CREATED, p.get());
  ASSERT_TRUE(spin_until([&] { return seen(unwatched, "created", missing + "/x"); }));
}

TEST_F(Monitor, AFileReplacedByRenameStaysWatched)
{
  std::string file = dir_ + "/settings.rc";
  qtest::write_file(file, "a=1\n");
  FolvanVfsMonitorHandle *h = watch(file, false);
  // The new content is written beside the file, so the rename swaps it in as one step. The name
  // then leads to a different inode, while an inotify watch stays with the old one.
  qtest::write_file(file + ".new", "a=2\n");
  ASSERT_EQ(g_rename((file + ".new").c_str(), file.c_str()), 0);
  ASSERT_TRUE(spin_until([&] { return seen(h, "changed", file); }));
  EXPECT_FALSE(seen(h, "deleted", file)) << "the file is still there";
  // Without this the next wait would be met by the "changed" from the rename and would say nothing
  // about the new file being watched.
  events_.clear();
  FILE *f = fopen(file.c_str(), "a");
  fputs("b=3\n", f);
  fclose(f);
  ASSERT_TRUE(spin_until([&] { return seen(h, "changed", file); }));
  ASSERT_EQ(g_unlink(file.c_str()), 0);
  ASSERT_TRUE(spin_until([&] { return seen(h, "deleted", file); }));
}

TEST_F(Monitor, LostKernelEventsMakeWatchersLookAgain)
{
  FolvanVfsMonitorHandle *h = watch(dir_);
  gchar *limit = nullptr;
  ASSERT_TRUE(
      g_file_get_contents("/proc/sys/fs/inotify/max_queued_events", &limit, nullptr, nullptr));
  // Each new file queues at least one event, so going 100 past the limit must overflow: a limit of
  // 16384 gives 16484 files.
  int n = atoi(limit) + 100;
  g_free(limit);
  // Nothing reads the kernel queue while the loop does not run, so it overflows.
  for (int i = 0; i < n; i++)
    close(open((dir_ + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644));
  // Which names were lost cannot be known, so the report is a change of the folder itself, telling
  // the watcher to read it again.
  ASSERT_TRUE(spin_until([&] { return seen(h, "changed", dir_); }));
  EXPECT_TRUE(folvan_vfs_monitor_is_kernel_active(monitor_));
}

TEST_F(Monitor, BigBurstsAreDeliveredWhole)
{
  FolvanVfsMonitorHandle *h = watch(dir_);
  const int n = 20000;
  std::vector<PathPtr> paths;
  for (int i = 0; i < n; i++)
    paths.push_back(path(dir_ + "/n" + std::to_string(i)));
  for (auto &p : paths)
    folvan_vfs_monitor_feed(monitor_, FOLVAN_VFS_MONITOR_EVENT_CREATED, p.get());
  for (auto &p : paths) /* repeats collapse */
    folvan_vfs_monitor_feed(monitor_, FOLVAN_VFS_MONITOR_EVENT_CREATED, p.get());
  ASSERT_TRUE(spin_until([&] { return events_.size() >= (size_t)n; }));
  spin_for(30);
  // 40000 feeds must give exactly 20000 deliveries: fewer would be a loss, more a repeat that did
  // not collapse.
  ASSERT_EQ(events_.size(), (size_t)n);
  // Samples the order at 0, 997, 1994 and so on up to 19940, which finds shifted entries without
  // 20000 comparisons.
  for (int i = 0; i < n; i += 997)
    EXPECT_EQ(events_[i].path, dir_ + "/n" + std::to_string(i));
  EXPECT_EQ(events_.back().handle, h);
}

TEST_F(Monitor, SpecialFilesAndNullHandles)
{
  // A refusal is a NULL handle and not an abort, and watch() keeps it out of handles_.
  EXPECT_EQ(watch("/proc/cpuinfo", false), nullptr);
  EXPECT_EQ(watch("/dev/null", false), nullptr);
  folvan_vfs_monitor_remove(monitor_, nullptr);
}

TEST_F(Monitor, WaitReturnsWhenDeliveryIsDone)
{
  folvan_vfs_monitor_wait(monitor_); /* nothing queued: at once */
  FolvanVfsMonitorHandle *h = watch(dir_);
  struct Job {
    FolvanVfsMonitor *monitor;
    std::string name;
    // Written by the thread and read by the test, hence the atomic calls on both sides.
    gint done = 0;
  } job{monitor_, dir_ + "/from-thread"};
  GThread *thread = g_thread_new(
      "job",
      [](gpointer data) -> gpointer {
        auto *j = static_cast<Job *>(data);
        PathPtr p(folvan_vfs_path_new(j->name.c_str(), nullptr));
        folvan_vfs_monitor_feed(j->monitor, FOLVAN_VFS_MONITOR_EVENT_CREATED, p.get());
        folvan_vfs_monitor_wait(j->monitor);
        g_atomic_int_set(&j->done, 1);
        return nullptr;
      },
      &job);
  // The loop has to run here, since delivery happens on it. Joining the thread first would leave
  // its wait without anyone to deliver the event.
  ASSERT_TRUE(spin_until([&] { return g_atomic_int_get(&job.done) == 1; }));
  g_thread_join(thread);
  // The job's wait ended only after the GUI side had the event.
  EXPECT_TRUE(seen(h, "created", job.name));
}

} // namespace
