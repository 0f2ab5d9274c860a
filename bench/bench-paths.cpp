// Paths for a realistic home tree: 1,000,000 names created and put in a hash table, side by
// side with GIO's GFile doing the same. Prints time and memory medians and their ratios.

#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "vfs/core/folvan-vfs-path.h"
#include "vfs/core/folvan-vfs.h"

namespace {

constexpr int kPaths = 1000000;

// A home folder as a recursive walk sees it: every folder, then its files and subfolders,
// depth first, with the names people have (photos, sources, documents, caches).
class HomeTree
{
public:
  std::vector<std::string> out;
  explicit HomeTree(size_t n) : limit_(n)
  {
    out.reserve(n);
    const char *tops[] = {"Documents", "Pictures", "Music", "src", ".cache", ".local/share", "Downloads", "Videos"};
    for (int round = 0; out.size() < limit_; round++)
      folder(std::string("/home/bench/") + tops[round % 8] + (round >= 8 ? "-" + std::to_string(round) : ""), 1);
  }

private:
  size_t limit_;
  std::mt19937 rng_{20261223};

  std::string file_name(int i)
  {
    static const char *ext[] = {"jpg", "c", "h", "txt", "odt", "pdf", "flac", "png", "md", "json"};
    static const char *stem[] = {"IMG_2023%04d_%06d", "module_%d_%d", "report %d (%d)", "notes-%d-%d",
                                 "Track %02d - Song %d", "%08x%08x", "caf\xc3\xa9 menu %d-%d"};
    char buf[96];
    snprintf(buf, sizeof buf, stem[rng_() % 7], (int)(rng_() % 10000), i);
    return std::string(buf) + "." + ext[rng_() % 10];
  }

  std::string dir_name(int i)
  {
    static const char *stem[] = {"project-%d", "2023-%02d", "src", "include", "tests", "lib%d", "Album %d", "v%d"};
    char buf[64];
    snprintf(buf, sizeof buf, stem[rng_() % 8], i);
    return std::string(buf) + (i > 0 ? "-" + std::to_string(i) : "");
  }

  void folder(const std::string &dir, int depth)
  {
    if (out.size() >= limit_)
      return;
    out.push_back(dir);
    int files = depth < 2 ? 4 : (int)(rng_() % 48);
    int subs = depth >= 7 ? 0 : (int)(rng_() % (depth < 3 ? 9 : 4));
    for (int i = 0; i < files && out.size() < limit_; i++)
      out.push_back(dir + "/" + file_name(i));
    for (int i = 0; i < subs; i++)
      folder(dir + "/" + dir_name(i), depth + 1);
  }
};

const std::vector<std::string> &names()
{
  static HomeTree tree(kPaths);
  return tree.out;
}

// Resident memory of this process in bytes.
size_t resident_bytes()
{
  long pages = 0, resident = 0;
  FILE *f = fopen("/proc/self/statm", "r");
  if (f != nullptr) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
      resident = 0;
    fclose(f);
  }
  return (size_t)resident * (size_t)sysconf(_SC_PAGESIZE);
}

// The memory a table of all names costs, measured in a fresh child process so that neither
// side reuses what the other freed, and whatever allocator each side uses is counted.
template <typename Build> double memory_of(Build build)
{
  int fds[2];
  if (pipe(fds) != 0)
    return 0;
  pid_t pid = fork();
  if (pid == 0) {
    size_t before = resident_bytes();
    build();
    double delta = (double)(resident_bytes() - before);
    if (write(fds[1], &delta, sizeof delta) != (ssize_t)sizeof delta)
      _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double delta = 0;
  if (read(fds[0], &delta, sizeof delta) != (ssize_t)sizeof delta)
    delta = 0;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return delta;
}

GHashTable *quintrel_table()
{
  GHashTable *table = g_hash_table_new_full(folvan_vfs_path_hash, folvan_vfs_path_equal,
                                            (GDestroyNotify)folvan_vfs_path_unref, nullptr);
  for (const auto &name : names())
    g_hash_table_add(table, folvan_vfs_path_new(name.c_str(), nullptr));
  return table;
}

GHashTable *gio_table()
{
  GHashTable *table = g_hash_table_new_full(g_file_hash, (GEqualFunc)g_file_equal, g_object_unref, nullptr);
  for (const auto &name : names())
    g_hash_table_add(table, g_file_new_for_path(name.c_str()));
  return table;
}

void BM_QuintrelPaths(benchmark::State &state)
{
  for (auto _ : state) {
    GHashTable *table = quintrel_table();
    state.PauseTiming();
    g_hash_table_destroy(table);
    state.ResumeTiming();
  }
}

void BM_GioPaths(benchmark::State &state)
{
  for (auto _ : state) {
    GHashTable *table = gio_table();
    state.PauseTiming();
    g_hash_table_destroy(table);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_QuintrelPaths)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GioPaths)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

// Keeps the medians so that the ratios can be printed after the usual report.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
  std::map<std::string, double> medians; /* name -> ms */
  void ReportRuns(const std::vector<Run> &runs) override
  {
    for (const auto &r : runs)
      if (r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

} // namespace

int main(int argc, char **argv)
{
  g_setenv("HOME", "/home/bench", TRUE);
  folvan_vfs_init();
  names();
  // Warm GIO's type system and VFS once so neither side pays start-up costs in the loop.
  g_object_unref(g_file_new_for_path("/home/bench"));
  // Memory first: children forked before any table was built and freed in this process.
  std::vector<double> qm, gm;
  for (int i = 0; i < 3; i++) {
    qm.push_back(memory_of([] { quintrel_table(); }));
    gm.push_back(memory_of([] { gio_table(); }));
  }
  std::sort(qm.begin(), qm.end());
  std::sort(gm.begin(), gm.end());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double qt = reporter.medians["BM_QuintrelPaths"], gt = reporter.medians["BM_GioPaths"];
  size_t chars = 0;
  for (const auto &n : names())
    chars += n.size();
  printf("\nnames: %zu, mean length %.1f\n", names().size(), (double)chars / (double)names().size());
  if (gt > 0 && gm[1] > 0) {
    printf("%-28s %12s %12s %8s\n", "1,000,000 paths in a table", "quintrel", "gio", "ratio");
    printf("%-28s %9.1f ms %9.1f ms %8.2f  (goal <= 0.33)\n", "time (median of 5)", qt, gt, qt / gt);
    printf("%-28s %8.1f MiB %8.1f MiB %8.2f  (goal <= 0.50)\n", "resident memory (median of 3)",
           qm[1] / 1048576.0, gm[1] / 1048576.0, qm[1] / gm[1]);
  }
  benchmark::Shutdown();
  folvan_vfs_shutdown();
  return 0;
}
