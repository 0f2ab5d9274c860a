// The tree pane's view over real folders below $HOME, in a shown window. tree.sh calls it with
//
//   --expand NAME RUNS   expands the home row, then the row of $HOME/NAME, and waits until
//                        all its sub-folders have rows; prints the median seconds of that,
//                        the longest time the main loop went without running meanwhile
//                        (seconds, max over the runs), and the number of rows
//   --follow PATH RUNS   makes PATH (a folder deep below $HOME) the current folder and waits
//                        until the cursor is on its row (every level read and expanded on
//                        the way); prints median seconds, longest main-loop wait, depth
//
// Each run uses a fresh process-wide model, so nothing is read before it starts.

#include <gtk/gtk.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/navigation/folvan-navigator.h"
#include "gui/navigation/folvan-tree-model.h"
#include "gui/navigation/folvan-tree-pane.h"
#include "vfs/core/folvan-vfs.h"

namespace {

struct Run {
  double seconds = 0;
  double stall = 0;
  int count = 0;
};

/* Runs the main loop until done() holds; the time and the longest gap between iterations. */
template <typename Done> Run spin(Done done)
{
  Run r;
  const gint64 start = g_get_monotonic_time();
  gint64 last = start;
  while (!done()) {
    g_main_context_iteration(nullptr, FALSE);
    const gint64 now = g_get_monotonic_time();
    r.stall = std::max(r.stall, (now - last) / 1e6);
    last = now;
  }
  r.seconds = (g_get_monotonic_time() - start) / 1e6;
  return r;
}

GtkWidget *new_window(GtkWidget **view)
{
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 600);
  GtkWidget *pane = GTK_WIDGET(g_object_new(FOLVAN_TYPE_TREE_PANE, nullptr));
  gtk_container_add(GTK_CONTAINER(window), pane);
  gtk_widget_show_all(window);
  *view = folvan_tree_pane_get_view(FOLVAN_TREE_PANE(pane));
  while (gtk_events_pending())
    gtk_main_iteration();
  return window;
}

bool child_named(GtkTreeModel *model, GtkTreeIter *parent, const char *name, GtkTreeIter *out)
{
  for (gboolean ok = gtk_tree_model_iter_children(model, out, parent); ok; ok = gtk_tree_model_iter_next(model, out)) {
    gchar *n = nullptr;
    gtk_tree_model_get(model, out, FOLVAN_TREE_MODEL_COLUMN_NAME, &n, -1);
    const bool match = g_strcmp0(n, name) == 0;
    g_free(n);
    if (match)
      return true;
  }
  return false;
}

void expand(GtkWidget *view, GtkTreeIter *iter)
{
  GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  GtkTreePath *path = gtk_tree_model_get_path(model, iter);
  gtk_tree_view_expand_row(GTK_TREE_VIEW(view), path, FALSE);
  gtk_tree_path_free(path);
}

Run expand_once(const char *name)
{
  GtkWidget *view = nullptr;
  GtkWidget *window = new_window(&view);
  GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  GtkTreeIter home, row;
  gtk_tree_model_get_iter_first(model, &home);
  expand(view, &home);
  spin([&] { return folvan_tree_model_iter_is_loaded(FOLVAN_TREE_MODEL(model), &home); });
  if (!child_named(model, &home, name, &row)) {
    fprintf(stderr, "no row %s below home\n", name);
    exit(1);
  }
  expand(view, &row);
  Run r = spin([&] { return folvan_tree_model_iter_is_loaded(FOLVAN_TREE_MODEL(model), &row); });
  r.count = gtk_tree_model_iter_n_children(model, &row);
  gtk_widget_destroy(window);
  while (gtk_events_pending())
    gtk_main_iteration();
  return r;
}

Run follow_once(const char *path)
{
  GtkWidget *view = nullptr;
  GtkWidget *window = new_window(&view);
  folvan::PathPtr vpath(folvan_vfs_path_new(path, nullptr));
  folvan::FilePtr file(folvan_file_get_for_path(vpath.get(), nullptr));
  GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
  folvan_navigator_set_current_directory(FOLVAN_NAVIGATOR(view), file.get());
  Run r = spin([&] {
    GtkTreePath *cursor = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(view), &cursor, nullptr);
    if (cursor == nullptr)
      return false;
    GtkTreeIter iter;
    FolvanFile *at = nullptr;
    if (gtk_tree_model_get_iter(model, &iter, cursor))
      gtk_tree_model_get(model, &iter, FOLVAN_TREE_MODEL_COLUMN_FILE, &at, -1);
    r.count = gtk_tree_path_get_depth(cursor);
    gtk_tree_path_free(cursor);
    const bool done = at == file.get();
    if (at != nullptr)
      g_object_unref(at);
    return done;
  });
  gtk_widget_destroy(window);
  while (gtk_events_pending())
    gtk_main_iteration();
  return r;
}

template <typename Once> int report(Once once, int runs)
{
  std::vector<double> seconds;
  double worst = 0;
  int count = 0;
  for (int i = 0; i < runs; ++i) {
    Run r = once();
    seconds.push_back(r.seconds);
    worst = std::max(worst, r.stall);
    count = r.count;
  }
  std::sort(seconds.begin(), seconds.end());
  printf("%.4f %.4f %d\n", seconds[seconds.size() / 2], worst, count);
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  g_setenv("QUINTREL_VOLUME_MANAGER", "none", TRUE);
  gtk_init(&argc, &argv);
  folvan_vfs_init();
  if (argc == 4 && strcmp(argv[1], "--expand") == 0)
    return report([&] { return expand_once(argv[2]); }, atoi(argv[3]));
  if (argc == 4 && strcmp(argv[1], "--follow") == 0)
    return report([&] { return follow_once(argv[2]); }, atoi(argv[3]));
  fprintf(stderr, "usage: %s --expand NAME RUNS | --follow PATH RUNS\n", argv[0]);
  return 2;
}
