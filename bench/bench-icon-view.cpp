// The icon view on large models: layout after a width change, the expose of one screen at
// the top, middle and end, and the item at a point, at 1,000, 10,000 and 100,000 items; and
// a full layout of 100,000 items beside loading a folder of 100,000 files into the list
// model. Needs an X server (DISPLAY).

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <cstdio>
#include <string>

#include "gui/model/folvan-file.h"
#include "gui/model/folvan-folder.h"
#include "gui/model/folvan-list-model.h"
#include "vfs/core/folvan-vfs.h"
#include "widgets/qel-icon-view.h"

namespace
{

// Returns as soon as no event or idle work is ready: the FALSE keeps it from waiting, so a timeout
// not yet due is not waited for.
void spin()
{
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

/* A mapped view of n items of fixed 96 x 72 cells in an 800 x 600 scrolled window. */
struct View {
  GtkWidget *window;
  GtkWidget *scrolled;
  QelIconView *view;
  GtkListStore *store;

  explicit View(int n)
  {
    // Filled before the view exists, so the view meets all n rows at once instead of handling n
    // insertions.
    store = gtk_list_store_new(1, G_TYPE_STRING);
    for (int i = 0; i < n; i++)
      gtk_list_store_insert_with_values(store, nullptr, -1, 0, "file name.txt", -1);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    // The vertical scrollbar is shown at every size, so the width left for items does not depend
    // on n.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_ALWAYS);
    view = QEL_ICON_VIEW(qel_icon_view_new_with_model(GTK_TREE_MODEL(store)));
    GtkCellRenderer *icon = gtk_cell_renderer_pixbuf_new();
    g_object_set(icon, "icon-name", "text-x-generic", NULL);
    // Icon 48 plus text 24 gives the 72 of the cell height; both are 96 wide.
    gtk_cell_renderer_set_fixed_size(icon, 96, 48);
    gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(view), icon, FALSE);
    GtkCellRenderer *text = gtk_cell_renderer_text_new();
    gtk_cell_renderer_set_fixed_size(text, 96, 24);
    gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(view), text, FALSE);
    gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(view), text, "text", 0);
    gtk_container_add(GTK_CONTAINER(scrolled), GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_widget_set_size_request(scrolled, 800, 600);
    gtk_widget_show_all(window);
    spin();
  }
  ~View()
  {
    // Destroying the window takes the scrolled window and the view with it; the store's creation
    // reference is still ours and is dropped last.
    gtk_widget_destroy(window);
    g_object_unref(store);
  }
  GtkAdjustment *vadj() { return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled)); }
};

void BM_LayoutAfterWidthChange(benchmark::State &state)
{
  View v((int)state.range(0));
  int width = 800;
  for (auto _ : state) {
    // Alternates 640, 800, 640 and so on, so each pass brings a width different from the last and
    // the old layout cannot serve.
    width = width == 800 ? 640 : 800;
    GtkAllocation alloc = GTK_WIDGET(v.view)->allocation;
    alloc.width = width;
    gtk_widget_size_allocate(GTK_WIDGET(v.view), &alloc);
    /* a geometry query runs the pending layout at once */
    GtkTreePath *path = qel_icon_view_get_path_at_pos(v.view, 10, 10);
    if (path != nullptr)
      gtk_tree_path_free(path);
  }
}
BENCHMARK(BM_LayoutAfterWidthChange)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

/* One screen drawn at the top (0), middle (1) or end (2). */
void BM_ExposeScreen(benchmark::State &state)
{
  View v((int)state.range(0));
  GtkAdjustment *adj = v.vadj();
  // The largest scroll value is upper - page_size: with upper 10000 and a page of 600, the three
  // positions are 0, 4700 and 9400.
  const double at[] = {0, (adj->upper - adj->page_size) / 2, adj->upper - adj->page_size};
  gtk_adjustment_set_value(adj, at[state.range(1)]);
  // Lets the scrolling and its own redraw finish before the timing starts.
  spin();
  GdkWindow *window = GTK_WIDGET(v.view)->window;
  for (auto _ : state) {
    // A null rectangle marks the whole window, and TRUE its child windows too; the next call then
    // draws at once instead of leaving it to the main loop.
    gdk_window_invalidate_rect(window, nullptr, TRUE);
    gdk_window_process_updates(window, TRUE);
  }
  gdk_flush();
}
// Three sizes by three positions, nine runs; the first argument is the item count, the second the
// index into at[].
BENCHMARK(BM_ExposeScreen)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

void BM_ItemAtPoint(benchmark::State &state)
{
  View v((int)state.range(0));
  GtkAdjustment *adj = v.vadj();
  gtk_adjustment_set_value(adj, (adj->upper - adj->page_size) / 2);
  spin();
  int i = 0;
  for (auto _ : state) {
    // Steps the point over x 20 to 779 and y 20 to 579, so successive lookups hit different
    // places: (20, 20), (57, 73), (94, 126).
    GtkTreePath *path = qel_icon_view_get_path_at_pos(v.view, 20 + (i * 37) % 760, 20 + (i * 53) % 560);
    benchmark::DoNotOptimize(path);
    if (path != nullptr)
      gtk_tree_path_free(path);
    i++;
  }
}
BENCHMARK(BM_ItemAtPoint)->Arg(1000)->Arg(10000)->Arg(100000);

/* The same folder of 100,000 files: loaded into the list model, and laid out in the view. */
std::string g_folder;

const std::string &folder_of_files()
{
  // Made on first use and kept for later calls, since the library may call a benchmark function
  // more than once; main removes it.
  if (g_folder.empty()) {
    gchar *dir = g_dir_make_tmp("quintrel-bench-iv-XXXXXX", nullptr);
    g_folder = dir;
    g_free(dir);
    // Names run from file-000001.txt to file-100000.txt; xargs splits them over several touch
    // calls to stay within the command line limit. If cd fails, nothing is created elsewhere.
    const std::string make = "cd '" + g_folder + "' && seq -f 'file-%06g.txt' 100000 | xargs touch";
    if (system(make.c_str()) != 0)
      abort();
  }
  return g_folder;
}

void BM_LoadFolderIntoListModel(benchmark::State &state)
{
  const std::string &dir = folder_of_files();
  for (auto _ : state) {
    FolvanFile *file = folvan_file_get_for_uri(dir.c_str(), nullptr);
    FolvanFolder *folder = folvan_folder_get_for_file(file);
    FolvanListModel *model = folvan_list_model_new_with_folder(folder);
    benchmark::DoNotOptimize(folvan_list_model_get_num_files(model));
    // Releasing the model, folder and file, and the main loop work that follows, stay out of the
    // measured time.
    state.PauseTiming();
    g_object_unref(model);
    g_object_unref(folder);
    g_object_unref(file);
    spin();
    state.ResumeTiming();
  }
}
// A fixed five loads, instead of a count chosen by the library.
BENCHMARK(BM_LoadFolderIntoListModel)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FullLayoutOfFolder(benchmark::State &state)
{
  View v(100000);
  for (auto _ : state) {
    // Drops the sizes so that the query below has to lay out everything again; the view itself is
    // built only once, untimed.
    qel_icon_view_invalidate_sizes(v.view);
    GtkTreePath *path = qel_icon_view_get_path_at_pos(v.view, 10, 10);
    if (path != nullptr)
      gtk_tree_path_free(path);
  }
}
BENCHMARK(BM_FullLayoutOfFolder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
  // Reports a missing display instead of ending the program, and takes GTK's own options out of
  // argv before the benchmark library parses the rest.
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "bench-icon-view: needs an X server\n");
    return 1;
  }
  folvan_vfs_init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Empty when no benchmark that needs the folder was run, for instance under a filter; then there
  // is nothing to remove.
  if (!g_folder.empty()) {
    const std::string rm = "rm -rf '" + g_folder + "'";
    if (system(rm.c_str()) != 0)
      return 1;
  }
  folvan_vfs_shutdown();
  return 0;
}
