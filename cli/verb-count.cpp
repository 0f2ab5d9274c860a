// Verb "count": the deep count of each folder (or file), one line each:
// "NAME<TAB>FILES<TAB>FOLDERS<TAB>UNREADABLE-FOLDERS<TAB>SIZE".

#include <cstdio>

#include "base/folvan-owned.h"
#include "cli/cli-job.h"
#include "cli/quintrel-vfs-cli.h"
#include "vfs/jobs/folvan-vfs-io-jobs.h"

namespace {

// Counts what lies below each path given, one job after another, and prints a line for each job
// that succeeds. verb_count starts the job, connects on_status_ready to it and runs it; the
// handler keeps the latest figures in a Totals that belongs to that pass of the loop, and the line
// is printed from there once the run has returned. A path that fails loses only its own line: the
// loop goes on and the failure stays in the exit status.
struct Totals {
  guint64 size = 0;
  guint files = 0, folders = 0, unreadable = 0;
  bool progress = false;
};

void on_status_ready(FolvanVfsJob *, guint64 size, guint files, guint folders, guint unreadable,
                     gpointer data)
{
  // Each report replaces the figures rather than adding to them: 10 files followed by 25 leaves
  // 25. The whole struct is rewritten, so progress has to be carried over, and the values must
  // stand in the order of the fields in Totals.
  auto *t = static_cast<Totals *>(data);
  *t = Totals{size, files, folders, unreadable, t->progress};
  if (t->progress)
    fprintf(stderr, "status: %u files, %u folders, %u unreadable, %" G_GUINT64_FORMAT " bytes\n",
            files, folders, unreadable, size);
}

int verb_count(int argc, char **argv)
{
  cli::JobOptions options;
  gboolean follow = FALSE;
  GOptionEntry entries[8] = {
      {"follow", 'L', 0, G_OPTION_ARG_NONE, &follow, "Follow symbolic links to folders", nullptr},
  };
  cli::add_job_option_entries(entries, G_N_ELEMENTS(entries), &options);
  if (!cli::parse_options("count", entries, &argc, &argv))
    return 2;
  if (argc < 2)
    return cli::usage("count", "no folder given");
  folvan::PathListPtr paths;
  if (!cli::parse_paths("count", argc - 1, argv + 1, paths.out()))
    return 1;

  int status = 0;
  // i keeps step with the path list so that the line shows the argument as typed; it is advanced
  // in the loop header, so the passes cut short by continue count too.
  int i = 1;
  for (GList *l = paths.get(); l != nullptr; l = l->next, i++) {
    Totals totals;
    totals.progress = options.progress;
    folvan::ErrorPtr err;
    FolvanVfsJob *job = folvan_vfs_deep_count(
        static_cast<FolvanVfsPath *>(l->data),
        follow ? FOLVAN_VFS_DEEP_COUNT_FLAGS_FOLLOW_SYMLINKS : FOLVAN_VFS_DEEP_COUNT_FLAGS_NONE,
        err.out());
    if (job == nullptr) {
      status = cli::fail("count", "%s", err->message);
      continue;
    }
    // Connected before the run, since the figures arrive during it; totals must stay alive until
    // run returns.
    g_signal_connect(job, "status-ready", G_CALLBACK(on_status_ready), &totals);
    cli::JobRunner runner("count", options);
    if (!runner.run(job)) {
      status = 1;
      continue;
    }
    printf("%s\t%u\t%u\t%u\t%" G_GUINT64_FORMAT "\n", argv[i], totals.files, totals.folders,
           totals.unreadable, totals.size);
  }
  return status;
}

} // namespace

QUINTREL_VFS_VERB(count, "count", "[--follow] DIR…",
                  "Count files, folders, unreadable folders and the total size below each folder",
                  verb_count);
