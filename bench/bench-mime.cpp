// Hot paths of MIME typing and the monitor, on the machine's own MIME data: typing names in
// quick and full mode, the database start-up, and delivery of event bursts of growing size
// (which must stay linear).

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

#include "vfs/mime/folvan-vfs-mime-database.h"
#include "vfs/io/folvan-vfs-monitor.h"
#include "vfs/core/folvan-vfs.h"

namespace
{

// Times name typing, layer start-up and monitor delivery with Google Benchmark. The two typing
// benchmarks share one loop over a fixed list of 4096 generated paths and differ in the lookup
// they call. Work runs between folvan_vfs_init and folvan_vfs_shutdown, and the references to the
// database or monitor are dropped before the shutdown. The start-up benchmark repeats that whole
// cycle inside its timed loop; the others keep it outside, so that only lookups or deliveries are
// measured.
const std::vector<std::string> &names()
{
  // Built once, on the first call, which type_names makes before its timed loop.
  static const std::vector<std::string> list = [] {
    const char *patterns[] = {
        "IMG_%d.JPG",    "photo-%d.jpeg",   "screenshot %d.png", "report-%d.pdf",
        "notes-%d.txt",  "module_%d.c",     "backup-%d.tar.gz",  "song %d.mp3",
        "index-%d.html", "Document %d.odt", "letter.%d.docx",    "README-%d.md",
        "v1.2.%d.log",   "Makefile",        "core-%d",           "payload-%d.bin"};
    std::vector<std::string> out;
    for (int i = 0; i < 4096; i++) {
      char buffer[64];
      // The pattern is picked by i modulo 16, so i = 17 gives photo-17.jpeg. Makefile has no %d
      // and ignores i, so that name comes up again every 16 entries.
      g_snprintf(buffer, sizeof buffer, patterns[i % G_N_ELEMENTS(patterns)], i);
      out.push_back(std::string("/home/bench/Pictures/") + buffer);
    }
    return out;
  }();
  return list;
}

void type_names(benchmark::State &state, bool quick)
{
  folvan_vfs_init();
  FolvanVfsMimeDatabase *db = folvan_vfs_mime_database_get_default();
  const auto &list = names();
  size_t i = 0;
  for (auto _ : state) {
    const std::string &path = list[i++ % list.size()];
    // Every path holds the folder prefix, so strrchr finds a slash, and name points into path
    // without a copy.
    const char *name = strrchr(path.c_str(), '/') + 1;
    FolvanVfsMimeInfo *info =
        quick ? folvan_vfs_mime_database_get_info_for_file_po(db, path.c_str(), name, TRUE)
              : folvan_vfs_mime_database_get_info_for_name(db, name);
    benchmark::DoNotOptimize(info);
    folvan_vfs_mime_info_unref(info);
  }
  state.SetItemsProcessed((int64_t)state.iterations());
  g_object_unref(db);
  folvan_vfs_shutdown();
}

void BM_TypeQuick(benchmark::State &state)
{
  type_names(state, true);
}
void BM_TypeName(benchmark::State &state)
{
  type_names(state, false);
}
BENCHMARK(BM_TypeQuick);
BENCHMARK(BM_TypeName);

// Start the layer (monitor and database on the machine's data), type one file, stop.
void BM_DatabaseStartup(benchmark::State &state)
{
  for (auto _ : state) {
    folvan_vfs_init();
    FolvanVfsMimeDatabase *db = folvan_vfs_mime_database_get_default();
    FolvanVfsMimeInfo *info =
        folvan_vfs_mime_database_get_info_for_file(db, "/etc/passwd", nullptr);
    benchmark::DoNotOptimize(info);
    folvan_vfs_mime_info_unref(info);
    g_object_unref(db);
    folvan_vfs_shutdown();
  }
}
BENCHMARK(BM_DatabaseStartup)->Unit(benchmark::kMillisecond);

void ignore(FolvanVfsMonitor *, FolvanVfsMonitorHandle *, FolvanVfsMonitorEvent, FolvanVfsPath *,
            FolvanVfsPath *, gpointer delivered)
{
  ++*static_cast<int *>(delivered);
}

// A burst of N distinct events in one watched folder, each fed twice, until all are delivered.
void BM_MonitorBurst(benchmark::State &state)
{
  folvan_vfs_init();
  FolvanVfsMonitor *monitor = folvan_vfs_monitor_get_default();
  FolvanVfsPath *folder = folvan_vfs_path_new("/nonexistent/bench-folder", nullptr);
  int delivered = 0;
  FolvanVfsMonitorHandle *handle =
      folvan_vfs_monitor_add_directory(monitor, folder, ignore, &delivered);
  const int n = (int)state.range(0);
  std::vector<FolvanVfsPath *> paths;
  for (int i = 0; i < n; i++)
    paths.push_back(folvan_vfs_path_relative(folder, ("file-" + std::to_string(i)).c_str()));
  for (auto _ : state) {
    // Without the reset the previous pass's count would end the wait below at once.
    delivered = 0;
    for (int round = 0; round < 2; round++)
      for (FolvanVfsPath *p : paths)
        folvan_vfs_monitor_feed(monitor, FOLVAN_VFS_MONITOR_EVENT_CREATED, p);
    // Waits for n callbacks although 2n events were fed. TRUE lets an iteration sleep until a
    // source is ready instead of spinning.
    while (delivered < n)
      g_main_context_iteration(nullptr, TRUE);
  }
  state.SetComplexityN(n);
  for (FolvanVfsPath *p : paths)
    folvan_vfs_path_unref(p);
  // The handle carries the address of the local counter, so it has to go before this function
  // returns.
  folvan_vfs_monitor_remove(monitor, handle);
  folvan_vfs_path_unref(folder);
  g_object_unref(monitor);
  folvan_vfs_shutdown();
}
// Runs with 5000, 8192, 16384, 32768 and 40000 files; Complexity then fits a growth curve to the
// times.
BENCHMARK(BM_MonitorBurst)
    ->RangeMultiplier(2)
    ->Range(5000, 40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
