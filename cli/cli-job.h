#pragma once
// Running a VFS job from a verb: its questions are answered by --yes, --no and
// --skip-errors, else on the terminal, else the verb fails with the question's text; its
// errors are printed; with --progress, "percent" and "info-message" go to standard error.

#include <glib.h>
#include <string>

#include "vfs/jobs/folvan-vfs-job.h"

namespace cli {

struct JobOptions {
  gboolean yes = FALSE;         /* overwrite questions: yes to all */
  gboolean no = FALSE;          /* overwrite questions: no to all */
  gboolean skip_errors = FALSE; /* skip questions: skip all */
  gboolean progress = FALSE;
  /* skip questions answered by --skip-errors are each printed ("skipped: …") and make run()
   * fail, so that a script learns what was left out */
  gboolean report_skips = FALSE;
};

/* The option entries of JobOptions, terminated; append them to a verb's own. */
void add_job_option_entries(GOptionEntry *entries, gsize capacity, JobOptions *options);

class JobRunner
{
public:
  JobRunner(const char *verb, const JobOptions &options) : verb_(verb), options_(options) {}

  /* Runs job (a new reference, which this takes) until "finished"; TRUE when it reported no
   * error and no question went unanswered. NULL (a job that did not start) is FALSE. */
  bool run(FolvanVfsJob *job);

  const char *verb() const { return verb_; }

private:
  static guint on_ask(FolvanVfsJob *job, const gchar *message, guint choices, gpointer data);
  static void on_error(FolvanVfsJob *job, GError *error, gpointer data);
  static void on_percent(FolvanVfsJob *job, gdouble percent, gpointer data);
  static void on_info_message(FolvanVfsJob *job, const gchar *message, gpointer data);

  guint answer(const gchar *message, guint choices);

  const char *verb_;
  JobOptions options_;
  bool failed_ = false;
  guint skipped_ = 0;
};

/* Absolute form of a file name given on the command line (URIs stay as they are). */
std::string absolute_identifier(const char *arg);

/* Newly allocated text a verb prints for a path: the file name, or the URI of a trash path
 * (which has no file name of its own). */
gchar *dup_printable_path(const FolvanVfsPath *path);

/* A "new-files" handler that prints each new path on a line of its own. */
void print_new_files(FolvanVfsJob *job, FolvanVfsPathList *paths, gpointer user_data);

/* The paths of args[0..n); FALSE after printing the failure for a bad one. */
bool parse_paths(const char *verb, int n, char **args, FolvanVfsPathList **paths_return);

} // namespace cli
