// The folder and list model on large folders. Run without arguments it times the hot paths
// with Google Benchmark (name comparison, sorted insertion, re-sorting). bench-list-model.sh
// calls it with one of these instead, each printing one number:
//
//   --resort DIR COLUMN RUNS   median seconds to re-sort the loaded rows into COLUMN (name,
//                              size or date), from another order each time
//   --memory DIR EMPTY         heap bytes per file of DIR loaded into a sorted model, above
//                              the same for the empty folder EMPTY
//   --live N RUNS              median CPU seconds this process spends while another program
//                              creates, then removes, N files in a folder open in a model
//   --phases DIR               (for profiling) the seconds of each step of loading DIR

#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <malloc.h>
#include <sys/resource.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gui/model/folvan-file.h"
#include "gui/model/folvan-folder.h"
#include "gui/model/folvan-list-model.h"
#include "vfs/core/folvan-vfs.h"

namespace
{

double now()
{
  return (double)g_get_monotonic_time() / 1e6;
}

double cpu_seconds()
{
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

FolvanFolder *open_folder(const char *dir)
{
  FolvanFile *file = folvan_file_get_for_uri(dir, nullptr);
  if (file == nullptr) {
    fprintf(stderr, "bench-list-model: cannot read %s\n", dir);
    exit(1);
  }
  FolvanFolder *folder = folvan_folder_get_for_file(file);
  g_object_unref(file);
  return folder;
}

void sort(FolvanListModel *model, FolvanColumn column)
{
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(model), column, GTK_SORT_ASCENDING);
}

FolvanColumn column_named(const char *name)
{
  if (strcmp(name, "size") == 0)
    return FOLVAN_COLUMN_SIZE;
  if (strcmp(name, "date") == 0)
    return FOLVAN_COLUMN_DATE_MODIFIED;
  return FOLVAN_COLUMN_NAME;
}

int resort(const char *dir, const char *column_name, int runs)
{
  FolvanFolder *folder = open_folder(dir);
  FolvanListModel *model = folvan_list_model_new_with_folder(folder);
  const FolvanColumn column = column_named(column_name);
  /* complete every record first (in the background, as the views see it): the measure is the
   * sort, not the reading */
  sort(model, FOLVAN_COLUMN_SIZE);
  while (folvan_list_model_get_completing(model))
    g_main_context_iteration(nullptr, TRUE);
  std::vector<double> times;
  for (int i = 0; i < runs; i++) {
    sort(model, column == FOLVAN_COLUMN_NAME ? FOLVAN_COLUMN_DATE_ACCESSED : FOLVAN_COLUMN_NAME);
    double start = now();
    sort(model, column);
    times.push_back(now() - start);
  }
  printf("%.6f\n", median(times));
  g_object_unref(model);
  g_object_unref(folder);
  return 0;
}

/* Heap bytes in use after loading dir into a model sorted by name and then by size. */
gint64 loaded_heap(const char *dir, FolvanFolder **folder_out, FolvanListModel **model_out)
{
  *folder_out = open_folder(dir);
  *model_out = folvan_list_model_new_with_folder(*folder_out);
  sort(*model_out, FOLVAN_COLUMN_SIZE); /* complete records, as the views do */
  while (folvan_list_model_get_completing(*model_out))
    g_main_context_iteration(nullptr, TRUE);
  sort(*model_out, FOLVAN_COLUMN_NAME);
  malloc_trim(0);
  return (gint64)mallinfo2().uordblks;
}

int memory(const char *dir, const char *empty)
{
  FolvanFolder *empty_folder, *folder;
  FolvanListModel *empty_model, *model;
  gint64 base = loaded_heap(empty, &empty_folder, &empty_model);
  gint64 full = loaded_heap(dir, &folder, &model);
  gint n = folvan_list_model_get_num_files(model);
  printf("%.1f\n", (double)(full - base) / (n > 0 ? n : 1));
  g_object_unref(model);
  g_object_unref(folder);
  g_object_unref(empty_model);
  g_object_unref(empty_folder);
  return 0;
}

void spin_until_rows(FolvanListModel *model, gint rows)
{
  while (folvan_list_model_get_num_files(model) != rows)
    g_main_context_iteration(nullptr, TRUE);
}

int live(int n, int runs)
{
  gchar *dir = g_dir_make_tmp("quintrel-live-XXXXXX", nullptr);
  FolvanFolder *folder = open_folder(dir);
  FolvanListModel *model = folvan_list_model_new_with_folder(folder);
  guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  std::string create = std::string("cd '") + dir + "' && seq -f 'file-%06g.txt' " +
                       std::to_string(n) + " | xargs touch";
  std::string remove = std::string("cd '") + dir + "' && seq -f 'file-%06g.txt' " +
                       std::to_string(n) + " | xargs rm";
  std::vector<double> times;
  for (int i = 0; i < runs; i++) {
    double start = cpu_seconds();
    if (system(create.c_str()) != 0)
      return 1;
    spin_until_rows(model, n);
    if (system(remove.c_str()) != 0)
      return 1;
    spin_until_rows(model, 0);
    times.push_back(cpu_seconds() - start);
  }
  g_source_remove(tick);
  printf("%.6f\n", median(times));
  g_object_unref(model);
  g_object_unref(folder);
  g_rmdir(dir);
  g_free(dir);
  return 0;
}

int phases(const char *dir)
{
  double t0 = now();
  FolvanFolder *folder = open_folder(dir);
  double t1 = now();
  FolvanListModel *model = folvan_list_model_new_with_folder(folder);
  double t2 = now();
  /* the statusbar's records are read in the background: the phase ends with the final text */
  g_free(folvan_list_model_get_statusbar_text(model, nullptr));
  while (folvan_list_model_get_completing(model))
    g_main_context_iteration(nullptr, TRUE);
  gchar *status = folvan_list_model_get_statusbar_text(model, nullptr);
  double t3 = now();
  GtkTreeIter iter;
  GtkTreeModel *m = GTK_TREE_MODEL(model);
  gsize bytes = 0;
  for (gboolean ok = gtk_tree_model_get_iter_first(m, &iter); ok;
       ok = gtk_tree_model_iter_next(m, &iter)) {
    for (gint column : {FOLVAN_COLUMN_NAME, FOLVAN_COLUMN_SIZE, FOLVAN_COLUMN_TYPE,
                        FOLVAN_COLUMN_DATE_MODIFIED}) {
      gchar *text = nullptr;
      gtk_tree_model_get(m, &iter, column, &text, -1);
      bytes += strlen(text);
      g_free(text);
    }
  }
  double t4 = now();
  g_object_unref(model);
  g_object_unref(folder);
  double t5 = now();
  printf("folder %.3f  model %.3f  status %.3f  cells %.3f (%zu bytes)  release %.3f  (%s)\n",
         t1 - t0, t2 - t1, t3 - t2, t4 - t3, bytes, t5 - t4, status);
  g_free(status);
  return 0;
}

/* ---- micro benchmarks ------------------------------------------------------------------ */

std::vector<std::string> sample_names(size_t n)
{
  static const char *kinds[] = {"IMG_%05d.jpg", "report-%d.pdf", "notes %d.txt", "src_%d.c",
                                "track%d.mp3",  "Page%d.html",   "data-%d.csv",  "README%d"};
  std::vector<std::string> names;
  std::mt19937 random(3);
  for (size_t i = 0; i < n; i++) {
    char buf[64];
    snprintf(buf, sizeof buf, kinds[random() % 8], (int)(random() % 100000));
    names.emplace_back(buf);
  }
  return names;
}

void BM_CompareNames(benchmark::State &state)
{
  std::vector<std::string> names = sample_names(1024);
  gsize i = 0;
  for (auto _ : state) {
    const std::string &a = names[i % 1024], &b = names[(i * 7 + 1) % 1024];
    benchmark::DoNotOptimize(folvan_file_compare_names(a.c_str(), b.c_str(), state.range(0)));
    i++;
  }
}
BENCHMARK(BM_CompareNames)->Arg(1)->Arg(0);

void BM_SortNames(benchmark::State &state)
{
  std::vector<std::string> names = sample_names((size_t)state.range(0));
  for (auto _ : state) {
    std::vector<const char *> v;
    for (const auto &n : names)
      v.push_back(n.c_str());
    std::stable_sort(v.begin(), v.end(), [](const char *a, const char *b) {
      return folvan_file_compare_names(a, b, TRUE) < 0;
    });
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_SortNames)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
  folvan_vfs_init();
  int status = 0;
  if (argc == 5 && strcmp(argv[1], "--resort") == 0) {
    status = resort(argv[2], argv[3], atoi(argv[4]));
  } else if (argc == 4 && strcmp(argv[1], "--memory") == 0) {
    status = memory(argv[2], argv[3]);
  } else if (argc == 4 && strcmp(argv[1], "--live") == 0) {
    status = live(atoi(argv[2]), atoi(argv[3]));
  } else if (argc == 3 && strcmp(argv[1], "--phases") == 0) {
    status = phases(argv[2]);
  } else {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  folvan_vfs_shutdown();
  return status;
}
