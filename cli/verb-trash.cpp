// Verbs "trash", "restore" and "empty-trash": the home trash on the command line. "trash"
// prints the trash URI of each trashed file (trash:///0-ID); "restore" puts trashed items back
// where their records say they came from (or into --to FOLDER) and prints where they went;
// "list trash:///" shows what is in the trash.

#include <cstdio>

#include "base/folvan-owned.h"
#include "cli/cli-job.h"
#include "cli/quintrel-vfs-cli.h"
#include "vfs/jobs/folvan-vfs-io-jobs.h"
#include "vfs/jobs/folvan-vfs-transfer-job.h"
#include "vfs/trash/folvan-vfs-trash.h"

namespace
{

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::PathListPtr;
using folvan::PathPtr;

// Shared last step of "trash" and "restore". The callers build targets in step with sources, one
// target for each source in the same order. Both lists stay owned by the callers' PathListPtr
// variables, which outlive the run.
int run_move(const char *verb, cli::JobOptions &options, FolvanVfsPathList *sources,
             FolvanVfsPathList *targets)
{
  ErrorPtr err;
  FolvanVfsJob *job = folvan_vfs_move_files(sources, targets, err.out());
  // A null job can come without an error set, so err is tested before its message is used.
  if (job == nullptr)
    return cli::fail(verb, "%s", err ? err->message : "cannot start");
  // Connected before the job is run, so that names reported during the run are printed.
  g_signal_connect(job, "new-files", G_CALLBACK(cli::print_new_files), nullptr);
  cli::JobRunner runner(verb, options);
  return runner.run(job) ? 0 : 1;
}

// Checks every argument first and starts a single job at the end: one bad argument among many
// makes the verb return before anything has been moved.
int verb_trash(int argc, char **argv)
{
  cli::JobOptions options;
  // GOption reads entries up to the first one without a long name. Zeroing the array makes the
  // slots that stay unused serve as that end mark.
  GOptionEntry entries[8] = {};
  cli::add_job_option_entries(entries, G_N_ELEMENTS(entries), &options);
  options.report_skips = TRUE;
  if (!cli::parse_options("trash", entries, &argc, &argv))
    return 2;
  if (argc < 2)
    return cli::usage("trash", "no file given");
  PathListPtr sources;
  if (!cli::parse_paths("trash", argc - 1, argv + 1, sources.out()))
    return 1;
  PathPtr root(folvan_vfs_path_get_for_trash());
  PathListPtr targets;
  for (GList *l = sources.get(); l != nullptr; l = l->next) {
    auto *source = static_cast<FolvanVfsPath *>(l->data);
    // g_list_position counts from 0 while argv[0] is not a file, hence the 1 added: the second
    // source has position 1 and was typed as argv[2].
    if (folvan_vfs_path_get_scheme(source) == FOLVAN_VFS_PATH_SCHEME_TRASH)
      return cli::fail("trash", "\"%s\" is in the trash already",
                       argv[1 + g_list_position(sources.get(), l)]);
    if (folvan_vfs_path_is_root(source))
      return cli::fail("trash", "cannot trash the root folder");
    /* the store picks the id; the name only says "into the trash" */
    PathPtr target(folvan_vfs_path_relative(root.get(), folvan_vfs_path_get_name(source)));
    // release() gives up the list without freeing it and reset() takes the result back, because
    // appending to an empty list yields a new head.
    targets.reset(folvan_vfs_path_list_append(targets.release(), target.get()));
  }
  return run_move("trash", options, sources.get(), targets.get());
}

// Like "trash", it works out all targets before the job starts, so an item that cannot be restored
// stops the verb while everything is still in place.
int verb_restore(int argc, char **argv)
{
  cli::JobOptions options;
  gchar *to = nullptr;
  // "--to" takes the first slot, so this array has nine slots where the other two verbs have
  // eight.
  GOptionEntry entries[9] = {
      {"to", 't', 0, G_OPTION_ARG_FILENAME, &to, "Restore into FOLDER instead", "FOLDER"},
  };
  cli::add_job_option_entries(entries, G_N_ELEMENTS(entries), &options);
  options.report_skips = TRUE;
  bool parsed = cli::parse_options("restore", entries, &argc, &argv);
  // Takes ownership before the parse result is looked at, so the early returns below also free
  // whatever the parser left in to.
  CharPtr to_owner(to);
  if (!parsed)
    return 2;
  if (argc < 2)
    return cli::usage("restore", "no trash URI given");
  PathListPtr sources, folder;
  if (!cli::parse_paths("restore", argc - 1, argv + 1, sources.out()))
    return 1;
  // The address of to serves as an argument array of length one, which sends the folder through
  // the same parsing as the sources.
  if (to != nullptr && !cli::parse_paths("restore", 1, &to, folder.out()))
    return 1;
  // Borrowed from folder, which has to live as long as the loop below uses it. It is null without
  // "--to".
  auto *folder_path = folder ? static_cast<FolvanVfsPath *>(folder.get()->data) : nullptr;

  PathListPtr targets;
  for (GList *l = sources.get(); l != nullptr; l = l->next) {
    auto *source = static_cast<FolvanVfsPath *>(l->data);
    // The trash root has the trash scheme too but is not an item in it, so the scheme test alone
    // would let it through.
    if (folvan_vfs_path_get_scheme(source) != FOLVAN_VFS_PATH_SCHEME_TRASH ||
        folvan_vfs_path_is_root(source))
      return cli::fail("restore", "\"%s\" is no trashed item",
                       argv[1 + g_list_position(sources.get(), l)]);
    ErrorPtr err;
    PathPtr target(folvan_vfs_io_trash_get_restore_path(source, folder_path, err.out()));
    if (!target)
      return cli::fail("restore", "%s", err->message);
    targets.reset(folvan_vfs_path_list_append(targets.release(), target.get()));
  }
  return run_move("restore", options, sources.get(), targets.get());
}

// Runs a delete job instead of a move, so it needs no target list and does not go through
// run_move.
int verb_empty_trash(int argc, char **argv)
{
  cli::JobOptions options;
  GOptionEntry entries[8] = {};
  cli::add_job_option_entries(entries, G_N_ELEMENTS(entries), &options);
  options.report_skips = TRUE;
  if (!cli::parse_options("empty-trash", entries, &argc, &argv))
    return 2;
  // After parsing only argv[0] may be left. A stray file name is refused and not ignored, since
  // the verb would otherwise delete the whole trash.
  if (argc != 1)
    return cli::usage("empty-trash", "takes no arguments");
  /* the delete job removes everything below the trash root and leaves the root */
  PathPtr root(folvan_vfs_path_get_for_trash());
  PathListPtr paths(folvan_vfs_path_list_append(nullptr, root.get()));
  ErrorPtr err;
  FolvanVfsJob *job = folvan_vfs_unlink_files(paths.get(), err.out());
  if (job == nullptr)
    return cli::fail("empty-trash", "%s", err ? err->message : "cannot start");
  cli::JobRunner runner("empty-trash", options);
  return runner.run(job) ? 0 : 1;
}

} // namespace

QUINTREL_VFS_VERB(trash, "trash", "FILE…", "Move files and folders into the trash", verb_trash);
QUINTREL_VFS_VERB(restore, "restore", "[--to FOLDER] TRASH-URI…",
                  "Put trashed items back where they came from", verb_restore);
// The first argument is written with an underscore because a dash cannot be part of an identifier;
// the string after it is the name typed by the user.
QUINTREL_VFS_VERB(empty_trash, "empty-trash", "", "Delete everything in the trash",
                  verb_empty_trash);
