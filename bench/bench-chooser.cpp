// The Open With dialog's model on a system with many applications. Run without arguments it
// times filling the model in this process with Google Benchmark. chooser.sh calls it with
//
//   --fill TYPE           fills one model for TYPE and ends (a whole run, as gio's is)
//   --stall TYPE RUNS     median seconds until the model is filled, the longest time the
//                         main loop went without running while it filled (seconds, max),
//                         and the number of application rows
//
// The applications come from the XDG folders of the environment.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-chooser-model.h"
#include "vfs/core/folvan-vfs.h"
#include "vfs/mime/folvan-vfs-mime-database.h"

namespace {

struct Fill {
  double seconds = 0;
  double stall = 0;
  int rows = 0; /* application rows */
};

Fill fill_once(const char *type)
{
  folvan::ObjectPtr<FolvanVfsMimeDatabase> db(folvan_vfs_mime_database_get_default());
  folvan::MimeInfoPtr info(folvan_vfs_mime_database_get_info(db.get(), type));
  Fill f;
  const gint64 start = g_get_monotonic_time();
  folvan::ObjectPtr<FolvanChooserModel> model(folvan_chooser_model_new(info.get()));
  gint64 last = g_get_monotonic_time();
  f.stall = (last - start) / 1e6; /* creating it counts as a stall too */
  while (folvan_chooser_model_get_loading(model.get())) {
    g_main_context_iteration(nullptr, FALSE);
    const gint64 now = g_get_monotonic_time();
    f.stall = std::max(f.stall, (now - last) / 1e6);
    last = now;
    g_usleep(200);
  }
  f.seconds = (g_get_monotonic_time() - start) / 1e6;
  GtkTreeModel *tm = GTK_TREE_MODEL(model.get());
  GtkTreeIter group;
  for (gboolean ok = gtk_tree_model_get_iter_first(tm, &group); ok; ok = gtk_tree_model_iter_next(tm, &group))
    f.rows += gtk_tree_model_iter_n_children(tm, &group);
  return f;
}

void BM_FillModel(benchmark::State &state)
{
  const char *type = getenv("QUINTREL_BENCH_TYPE");
  for (auto _ : state)
    benchmark::DoNotOptimize(fill_once(type != nullptr ? type : "text/plain").seconds);
}
BENCHMARK(BM_FillModel)->Unit(benchmark::kMillisecond);

int stall(const char *type, int runs)
{
  std::vector<double> seconds;
  double worst = 0;
  int rows = 0;
  for (int i = 0; i < runs; ++i) {
    Fill f = fill_once(type);
    rows = f.rows;
    seconds.push_back(f.seconds);
    worst = std::max(worst, f.stall);
  }
  std::sort(seconds.begin(), seconds.end());
  printf("%.4f %.4f %d\n", seconds[seconds.size() / 2], worst, rows);
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "bench-chooser: needs an X display\n");
    return 1;
  }
  folvan_vfs_init();
  int status = 0;
  if (argc == 3 && strcmp(argv[1], "--fill") == 0) {
    fill_once(argv[2]);
  } else if (argc == 4 && strcmp(argv[1], "--stall") == 0) {
    status = stall(argv[2], atoi(argv[3]));
  } else {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  folvan_vfs_shutdown();
  return status;
}
