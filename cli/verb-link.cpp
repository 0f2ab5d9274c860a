// Verb "link": symbolic links to SOURCE… at TARGET (a new name for one source, or an
// existing folder that receives links named like the sources); prints each link made.

#include <cstdio>
#include <glib/gstdio.h>

#include "base/folvan-owned.h"
#include "cli/cli-job.h"
#include "cli/quintrel-vfs-cli.h"
#include "vfs/jobs/folvan-vfs-io-jobs.h"

namespace {

// Makes symbolic links through a single job and prints the new files as the job announces them.
// The last operand is the target and those before it are the sources; from these a second list is
// built that matches the sources position by position, as the job takes the two lists side by
// side. The printer is connected before the run so that no announcement is missed.
int verb_link(int argc, char **argv)
{
  cli::JobOptions options;
  GOptionEntry entries[8] = {};
  cli::add_job_option_entries(entries, G_N_ELEMENTS(entries), &options);
  if (!cli::parse_options("link", entries, &argc, &argv))
    return 2;
  if (argc < 3)
    return cli::usage("link", "give a source and a target");
  folvan::PathListPtr sources, target;
  // For "link a b dir" argc is 4: two sources from argv[1] on, and argv[3] as the target.
  if (!cli::parse_paths("link", argc - 2, argv + 1, sources.out()) ||
      !cli::parse_paths("link", 1, argv + argc - 1, target.out()))
    return 1;

  auto *target_path = static_cast<FolvanVfsPath *>(target.get()->data);
  folvan::CharPtr target_name(folvan_vfs_path_dup_string(target_path));
  // Several sources always count as going into a folder, even if the target is none, since they
  // could not share one name. Sources /a/x and /b/y with target /d give /d/x and /d/y.
  bool into_folder = argc > 3 || g_file_test(target_name.get(), G_FILE_TEST_IS_DIR);
  folvan::PathListPtr targets;
  for (GList *l = sources.get(); l != nullptr; l = l->next) {
    auto *source = static_cast<FolvanVfsPath *>(l->data);
    folvan::PathPtr t(into_folder
                          ? folvan_vfs_path_relative(target_path, folvan_vfs_path_get_name(source))
                          : folvan_vfs_path_ref(target_path));
    // The old list is released first, or reset would free it after the append has extended it.
    targets.reset(folvan_vfs_path_list_append(targets.release(), t.get()));
  }
  folvan::ErrorPtr err;
  FolvanVfsJob *job = folvan_vfs_link_files(sources.get(), targets.get(), err.out());
  if (job == nullptr)
    return cli::fail("link", "%s", err ? err->message : "cannot start");
  g_signal_connect(job, "new-files", G_CALLBACK(cli::print_new_files), nullptr);
  cli::JobRunner runner("link", options);
  return runner.run(job) ? 0 : 1;
}

} // namespace

QUINTREL_VFS_VERB(link, "link", "SOURCE… TARGET",
                  "Make symbolic links; a link onto its own source gets a \"link to\" name",
                  verb_link);
