// Verbs "copy", "move" and "duplicate": the transfer job on the command line. SOURCE… DEST
// works as cp and mv do: into DEST when it is a folder (or the trash root) or when several
// sources are given, else onto the new name DEST. Each file made is printed, one a line
// (file names, or URIs in the trash). Existing targets: --replace-all, --skip-all, else asked
// on the terminal.

#include <cstdio>

#include "base/folvan-owned.h"
#include "cli/cli-job.h"
#include "cli/quintrel-vfs-cli.h"
#include "vfs/jobs/folvan-vfs-transfer-job.h"

namespace
{

using folvan::CharPtr;
using folvan::PathListPtr;
using folvan::PathPtr;

/* Parses the options shared by the transfer verbs; FALSE on a usage error. */
bool parse_transfer_options(const char *verb, cli::JobOptions &options, int *argc, char ***argv)
{
  GOptionEntry entries[10] = {
      {"replace-all", 'r', 0, G_OPTION_ARG_NONE, &options.yes, "Replace every existing target",
       nullptr},
      {"skip-all", 'k', 0, G_OPTION_ARG_NONE, &options.no, "Leave every existing target alone",
       nullptr},
  };
  cli::add_job_option_entries(entries, G_N_ELEMENTS(entries), &options);
  options.report_skips = TRUE;
  return cli::parse_options(verb, entries, argc, argv);
}

int run_job(const char *verb, const cli::JobOptions &options, FolvanVfsJob *job, GError *error)
{
  if (job == nullptr)
    return cli::fail(verb, "%s", error != nullptr ? error->message : "cannot start");
  g_signal_connect(job, "new-files", G_CALLBACK(cli::print_new_files), nullptr);
  cli::JobRunner runner(verb, options);
  return runner.run(job) ? 0 : 1;
}

bool is_folder(FolvanVfsPath *path)
{
  if (folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH)
    return folvan_vfs_path_is_root(path);
  CharPtr name(folvan_vfs_path_dup_string(path));
  return g_file_test(name.get(), G_FILE_TEST_IS_DIR);
}

int transfer(const char *verb, bool move, int argc, char **argv)
{
  cli::JobOptions options;
  if (!parse_transfer_options(verb, options, &argc, &argv))
    return 2;
  if (argc < 3)
    return cli::usage(verb, "give at least one source and a destination");
  PathListPtr sources, dest;
  if (!cli::parse_paths(verb, argc - 2, argv + 1, sources.out()) ||
      !cli::parse_paths(verb, 1, argv + argc - 1, dest.out()))
    return 1;

  auto *dest_path = static_cast<FolvanVfsPath *>(dest.get()->data);
  bool into = is_folder(dest_path);
  if (argc > 3 && !into)
    return cli::usage(verb, "several sources need a folder as destination");
  PathListPtr targets;
  for (GList *l = sources.get(); l != nullptr; l = l->next) {
    auto *source = static_cast<FolvanVfsPath *>(l->data);
    if (into && folvan_vfs_path_is_root(source))
      return cli::fail(verb, "cannot %s a root folder", move ? "move" : "copy");
    PathPtr target(into ? folvan_vfs_path_relative(dest_path, folvan_vfs_path_get_name(source))
                        : folvan_vfs_path_ref(dest_path));
    targets.reset(folvan_vfs_path_list_append(targets.release(), target.get()));
  }
  folvan::ErrorPtr err;
  FolvanVfsJob *job = move ? folvan_vfs_move_files(sources.get(), targets.get(), err.out())
                           : folvan_vfs_copy_files(sources.get(), targets.get(), err.out());
  return run_job(verb, options, job, err.get());
}

int verb_copy(int argc, char **argv)
{
  return transfer("copy", false, argc, argv);
}

int verb_move(int argc, char **argv)
{
  return transfer("move", true, argc, argv);
}

int verb_duplicate(int argc, char **argv)
{
  cli::JobOptions options;
  if (!parse_transfer_options("duplicate", options, &argc, &argv))
    return 2;
  if (argc < 2)
    return cli::usage("duplicate", "no file given");
  PathListPtr sources;
  if (!cli::parse_paths("duplicate", argc - 1, argv + 1, sources.out()))
    return 1;
  /* a copy onto itself is what makes a "copy of" name */
  folvan::ErrorPtr err;
  FolvanVfsJob *job = folvan_vfs_copy_files(sources.get(), sources.get(), err.out());
  return run_job("duplicate", options, job, err.get());
}

} // namespace

QUINTREL_VFS_VERB(copy, "copy", "[--replace-all|--skip-all] SOURCE… DEST",
                  "Copy files and folders (into DEST when it is a folder)", verb_copy);
QUINTREL_VFS_VERB(move, "move", "[--replace-all|--skip-all] SOURCE… DEST",
                  "Move files and folders (into DEST when it is a folder)", verb_move);
QUINTREL_VFS_VERB(duplicate, "duplicate", "FILE…", "Copy each file beside itself as \"copy of …\"",
                  verb_duplicate);
