// The details view on large folders. Run without arguments it times, with Google Benchmark, a
// click on the Size header of a shown view of 10,000 files until the view is drawn again.
// details-view.sh calls it with
//
//   --resort DIR RUNS   median CPU seconds of the main thread from a click on the Size header of a shown details
//                       view of DIR (loaded, records complete, sorted by name) until the view
//                       has handled every event and drawn again, names compared with case
//                       as the list model's benchmark compares them; then the median of a
//                       model of DIR on its own re-sorted the same way, in turn with the view
//
// The settings live in a temporary home, so the user's own are neither read nor changed.

#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/model/folvan-file.h"
#include "gui/model/folvan-list-model.h"
#include "gui/model/folvan-preferences.h"
#include "gui/views/folvan-details-view.h"
#include "vfs/core/folvan-vfs.h"

namespace
{

/* The main thread's own: the work of the click, not what other threads happen to do. */
double cpu_seconds()
{
  struct rusage usage;
  getrusage(RUSAGE_THREAD, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/* Runs the main loop and the drawing until nothing is left to do. */
void settle()
{
  for (int i = 0; i < 3; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    gdk_window_process_all_updates();
    gdk_flush();
  }
}

/* A details view of dir, 800 x 600 in a window, loaded and sorted by name. */
struct Shown {
  GtkWidget *window;
  FolvanStandardView *view;

  explicit Shown(const std::string &dir)
  {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view = FOLVAN_STANDARD_VIEW(folvan_details_view_new());
    gtk_widget_set_size_request(GTK_WIDGET(view), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    FolvanFile *file = folvan_file_get_for_uri(dir.c_str(), nullptr);
    if (file == nullptr) {
      fprintf(stderr, "bench-details-view: cannot read %s\n", dir.c_str());
      exit(1);
    }
    folvan_navigator_set_current_directory(FOLVAN_NAVIGATOR(view), file);
    g_object_unref(file);
    while (folvan_view_get_loading(FOLVAN_VIEW(view)) ||
           folvan_list_model_get_completing(view->model))
      g_main_context_iteration(nullptr, TRUE);
    settle();
  }
  ~Shown()
  {
    gtk_widget_destroy(window);
    settle();
  }

  void click(gint column)
  {
    gtk_tree_view_column_clicked(folvan_details_view_get_column(FOLVAN_DETAILS_VIEW(view), column));
  }

  /* The CPU seconds of a click on the Size header, from the view sorted by name. */
  double resort_by_size()
  {
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(view->model), FOLVAN_COLUMN_NAME,
                                         GTK_SORT_ASCENDING);
    settle();
    const double start = cpu_seconds();
    click(FOLVAN_COLUMN_SIZE);
    settle();
    return cpu_seconds() - start;
  }
};

std::string make_folder(int n)
{
  gchar *dir = g_dir_make_tmp("bench-details-XXXXXX", nullptr);
  std::string folder = dir;
  g_free(dir);
  for (int i = 0; i < n; ++i) {
    const std::string name = folder + "/file-" + std::to_string(i) + ".txt";
    const std::string body(size_t(i % 300), 'x');
    g_file_set_contents(name.c_str(), body.data(), gssize(body.size()), nullptr);
  }
  return folder;
}

std::string g_folder;

void BM_HeaderClickResort10k(benchmark::State &state)
{
  if (g_folder.empty())
    g_folder = make_folder(10000);
  Shown shown(g_folder);
  for (auto _ : state) {
    state.PauseTiming();
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(shown.view->model),
                                         FOLVAN_COLUMN_NAME, GTK_SORT_ASCENDING);
    settle();
    state.ResumeTiming();
    shown.click(FOLVAN_COLUMN_SIZE);
    settle();
  }
}
BENCHMARK(BM_HeaderClickResort10k)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int resort(const char *dir, int runs)
{
  /* names compared as bench-list-model's model compares them, so that the re-sorts do the
   * same work and the difference is the view's */
  FolvanPreferences *preferences = folvan_preferences_get();
  g_object_set(preferences, "misc-case-sensitive", TRUE, nullptr);
  Shown shown(dir);
  shown.resort_by_size(); /* warm: the last background work of loading ends meanwhile */
  /* a model of the same folder on its own, re-sorted in turn with the view, so that a busy
   * machine slows both alike */
  FolvanListModel *bare = folvan_list_model_new_with_folder(
      folvan_list_model_get_folder(shown.view->model));
  std::vector<double> view_times, model_times;
  for (int i = 0; i < runs; ++i) {
    view_times.push_back(shown.resort_by_size());
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(bare), FOLVAN_COLUMN_NAME,
                                         GTK_SORT_ASCENDING);
    const double start = cpu_seconds();
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(bare), FOLVAN_COLUMN_SIZE,
                                         GTK_SORT_ASCENDING);
    model_times.push_back(cpu_seconds() - start);
  }
  printf("%.6f %.6f\n", median(view_times), median(model_times));
  g_object_unref(bare);
  g_object_unref(preferences);
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  gchar *home = g_dir_make_tmp("bench-details-home-XXXXXX", nullptr);
  const std::string config = std::string(home) + "/.config";
  g_setenv("HOME", home, TRUE);
  g_setenv("XDG_CONFIG_HOME", config.c_str(), TRUE);
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "bench-details-view: needs an X server\n");
    return 1;
  }
  folvan_preferences_register_transformations();
  folvan_vfs_init();
  int status = 0;
  if (argc == 4 && strcmp(argv[1], "--resort") == 0) {
    status = resort(argv[2], atoi(argv[3]));
  } else {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  folvan_vfs_shutdown();
  for (const std::string &d : {g_folder, std::string(home)})
    if (!d.empty()) {
      const std::string rm = "rm -rf '" + d + "'";
      if (system(rm.c_str()) != 0)
        status = 1;
    }
  g_free(home);
  return status;
}
