// The bulk renamer's model on a large list. Run without arguments it times working out the
// new names of 10,000 files with Google Benchmark; bench/rename.sh calls it with
//
//   --recompute DIR RUNS   median seconds to work out every new name (and clash) of the
//                          files of DIR again after a change of the numbering's settings

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-provider-factory.h"
#include "folvanx/folvanx-renamer-provider.h"
#include "gui/dialogs/folvan-renamer-model.h"
#include "gui/model/folvan-file.h"
#include "plugins/sbr/folvan-sbr-provider.h"
#include "vfs/core/folvan-vfs.h"

namespace
{

/* New reference: the numbering renamer. */
FolvanxRenamer *numbering()
{
  // Comes before the factory is asked for its providers, so that the built-in ones can be in the
  // list.
  folvan_sbr_register_builtin();
  folvan::ObjectPtr<FolvanxProviderFactory> factory(folvanx_provider_factory_get_default());
  GList *providers =
      folvanx_provider_factory_list_providers(factory.get(), FOLVANX_TYPE_RENAMER_PROVIDER);
  FolvanxRenamer *found = nullptr;
  for (GList *p = providers; p != nullptr; p = p->next) {
    GList *list = folvanx_renamer_provider_get_renamers(FOLVANX_RENAMER_PROVIDER(p->data));
    for (GList *r = list; r != nullptr; r = r->next) {
      // Takes over a floating reference if there is one, so that the unref below lets go of
      // renamers that are not wanted. The match gets a reference of its own and outlives the list.
      g_object_ref_sink(r->data);
      if (found == nullptr && strcmp(G_OBJECT_TYPE_NAME(r->data), "FolvanSbrNumberRenamer") == 0)
        found = FOLVANX_RENAMER(g_object_ref(r->data));
      g_object_unref(r->data);
    }
    g_list_free(list);
  }
  g_list_free_full(providers, g_object_unref);
  return found;
}

/* New model of the files of dir, renamed by renamer. */
FolvanRenamerModel *load(const std::string &dir, FolvanxRenamer *renamer)
{
  FolvanRenamerModel *model = folvan_renamer_model_new();
  GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
  std::vector<std::string> names;
  // A folder that can't be opened ends this loop at once and leaves the model empty.
  while (const gchar *name = d != nullptr ? g_dir_read_name(d) : nullptr)
    names.push_back(name);
  if (d != nullptr)
    g_dir_close(d);
  // g_dir_read_name gives names in no fixed order; sorting makes the numbering the same from run
  // to run.
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    folvan::PathPtr path(folvan_vfs_path_new((dir + "/" + name).c_str(), nullptr));
    folvan::FilePtr file(folvan_file_get_for_path(path.get(), nullptr));
    if (file)
      folvan_renamer_model_append(model, file.get());
  }
  // The first full computation happens here, once all files are in, so it stays out of the times
  // taken by recompute.
  folvan_renamer_model_set_renamer(model, renamer);
  folvan_renamer_model_update_now(model);
  return model;
}

// Returns the seconds taken by one change of the start number and the update after it. Callers
// pass a different start each time, so that there is a real change to work out.
double recompute(FolvanRenamerModel *model, FolvanxRenamer *renamer, guint start)
{
  const gint64 begin = g_get_monotonic_time();
  folvan::CharPtr text(g_strdup_printf("%u", start));
  // Set inside the timed span, so work done in answer to the property change counts too.
  g_object_set(renamer, "start", text.get(), nullptr);
  folvan_renamer_model_update_now(model);
  return (double)(g_get_monotonic_time() - begin) / 1e6;
}

// Uses the starts 2, 3, 4 and so on, then prints the middle time: with 5 runs the third smallest,
// with 4 runs also the third, the upper of the two middle ones.
int recompute_main(const char *dir, int runs)
{
  folvan::ObjectPtr<FolvanxRenamer> renamer(numbering());
  folvan::ObjectPtr<FolvanRenamerModel> model(load(dir, renamer.get()));
  std::vector<double> times;
  for (int i = 0; i < runs; i++)
    times.push_back(recompute(model.get(), renamer.get(), 2 + (guint)i));
  std::sort(times.begin(), times.end());
  printf("%.6f\n", times[times.size() / 2]);
  return 0;
}

// Making the 10,000 empty files and loading the model happen before the loop and are not timed.
void BM_Recompute10k(benchmark::State &state)
{
  gchar *dir = g_dir_make_tmp("quintrel-bench-renamer-XXXXXX", nullptr);
  for (int i = 0; i < 10000; i++) {
    folvan::CharPtr name(g_strdup_printf("%s/IMG_%05d.jpg", dir, i));
    g_file_set_contents(name.get(), "", 0, nullptr);
  }
  folvan::ObjectPtr<FolvanxRenamer> renamer(numbering());
  folvan::ObjectPtr<FolvanRenamerModel> model(load(dir, renamer.get()));
  guint start = 2;
  for (auto _ : state)
    benchmark::DoNotOptimize(recompute(model.get(), renamer.get(), start++));
  // Lets go of the model before its files are deleted; otherwise the reference would last until
  // the function ends.
  model.reset();
  std::string command = std::string("rm -rf '") + dir + "'";
  if (system(command.c_str()) != 0)
    state.SkipWithError("cleanup failed");
  g_free(dir);
}
BENCHMARK(BM_Recompute10k)->Unit(benchmark::kMillisecond);

} // namespace

// The layer is started for both modes. The --recompute mode returns before Google Benchmark gets
// to see the arguments.
int main(int argc, char **argv)
{
  folvan_vfs_init();
  if (argc == 4 && strcmp(argv[1], "--recompute") == 0)
    return recompute_main(argv[2], atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
