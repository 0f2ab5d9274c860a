// Verbs "delete", "mkdir" and "touch": the simple operations on a list of files.

#include "base/folvan-owned.h"
#include "cli/cli-job.h"
#include "cli/quintrel-vfs-cli.h"
#include "vfs/jobs/folvan-vfs-io-jobs.h"

namespace {

using Launch = FolvanVfsJob *(*)(FolvanVfsPathList *, GError **);

// Common body of the three verbs, which differ only in the name used in messages and in the
// function that starts the job. All paths are parsed before launch is called, so one bad argument
// stops the verb before any file is touched.
int run_on_list(const char *verb, Launch launch, int argc, char **argv)
{
  cli::JobOptions options;
  // Zeroed because GLib reads an option table up to the first entry without a name; at least one
  // slot has to stay empty.
  GOptionEntry entries[8] = {};
  cli::add_job_option_entries(entries, G_N_ELEMENTS(entries), &options);
  if (!cli::parse_options(verb, entries, &argc, &argv))
    return 2;
  if (argc < 2)
    return cli::usage(verb, "no file given");
  folvan::PathListPtr paths;
  if (!cli::parse_paths(verb, argc - 1, argv + 1, paths.out()))
    return 1;
  folvan::ErrorPtr err;
  FolvanVfsJob *job = launch(paths.get(), err.out());
  // err may still be unset when there is no job, hence the fallback text.
  if (job == nullptr)
    return cli::fail(verb, "%s", err ? err->message : "cannot start");
  cli::JobRunner runner(verb, options);
  return runner.run(job) ? 0 : 1;
}

int verb_delete(int argc, char **argv)
{
  return run_on_list("delete", folvan_vfs_unlink_files, argc, argv);
}

int verb_mkdir(int argc, char **argv)
{
  return run_on_list("mkdir", folvan_vfs_make_directories, argc, argv);
}

int verb_touch(int argc, char **argv)
{
  return run_on_list("touch", folvan_vfs_create_files, argc, argv);
}

} // namespace

QUINTREL_VFS_VERB(delete_, "delete", "FILE…", "Delete files and folders with everything in them",
                  verb_delete);
QUINTREL_VFS_VERB(mkdir, "mkdir", "DIR…", "Make folders", verb_mkdir);
QUINTREL_VFS_VERB(touch, "touch", "FILE…", "Create empty files (asks before replacing one)",
                  verb_touch);
