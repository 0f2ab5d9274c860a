// The command line's answerer of job questions and printer of job errors and progress.

#include "cli/cli-job.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/folvan-owned.h"
#include "cli/quintrel-vfs-cli.h"

namespace cli {

// Answers a job's questions from the command-line options or the terminal, reports its errors and
// progress, and turns arguments into paths. JobRunner::run owns the job, connects static callbacks
// that find the runner through their data pointer, and drives the job to its end. The callbacks
// leave the outcome in failed_ and skipped_, from which run works out its result. The option
// entries point straight into the JobOptions given, so that struct must still exist when the
// options are parsed.
void add_job_option_entries(GOptionEntry *entries, gsize capacity, JobOptions *options)
{
  const GOptionEntry job_entries[] = {
      {"yes", 'y', 0, G_OPTION_ARG_NONE, &options->yes, "Answer yes to every overwrite question",
       nullptr},
      {"no", 'n', 0, G_OPTION_ARG_NONE, &options->no, "Answer no to every overwrite question",
       nullptr},
      {"skip-errors", 's', 0, G_OPTION_ARG_NONE, &options->skip_errors,
       "Skip every file that fails", nullptr},
      {"progress", 'p', 0, G_OPTION_ARG_NONE, &options->progress,
       "Print progress to standard error", nullptr},
  };
  // The caller's own entries end at the first one without a long name; the job options go from
  // there on.
  gsize n = 0;
  while (n < capacity && entries[n].long_name != nullptr)
    ++n;
  // Keeps one slot for the terminator: with capacity 6 and 3 entries present, two options fit at 3
  // and 4, and the terminator goes to 5.
  for (const auto &e : job_entries)
    if (n + 1 < capacity)
      entries[n++] = e;
  entries[n] = GOptionEntry{};
}

namespace {

// The response is tested as a bit of the offered choices, so each must be a separate flag.
struct Choice {
  guint response;
  char key;
  const char *label;
};

// The order here is the order in the prompt. Keys are compared exactly: n is one no, N is no to
// all.
constexpr Choice choice_table[] = {
    {FOLVAN_VFS_JOB_RESPONSE_YES, 'y', "yes"},
    {FOLVAN_VFS_JOB_RESPONSE_YES_ALL, 'a', "yes to all"},
    {FOLVAN_VFS_JOB_RESPONSE_NO, 'n', "no"},
    {FOLVAN_VFS_JOB_RESPONSE_NO_ALL, 'N', "no to all"},
    {FOLVAN_VFS_JOB_RESPONSE_RETRY, 'r', "retry"},
    {FOLVAN_VFS_JOB_RESPONSE_CANCEL, 'c', "cancel"},
};

/* One line of text: the question's message with its paragraphs joined. */
std::string one_line(const gchar *message)
{
  std::string s;
  // Only the last newline of a row becomes a space, so "a\n\nb" gives "a b". Reading p[1] is
  // within bounds because the text ends in a zero.
  for (const gchar *p = message; *p != '\0'; ++p) {
    if (*p != '\n')
      s += *p;
    else if (p[1] != '\n')
      s += ' ';
  }
  return s;
}

} // namespace

// Options are tried first, then the terminal. The yes and no options leave skip questions alone,
// skip_errors leaves overwrite questions alone, and yes wins when both yes and no are set.
guint JobRunner::answer(const gchar *message, guint choices)
{
  /* a skip question offers retry; an overwrite question offers no */
  bool skip_question = (choices & FOLVAN_VFS_JOB_RESPONSE_RETRY) != 0;
  if (skip_question && options_.skip_errors && options_.report_skips) {
    /* one answer per question, so that every skipped file is told */
    skipped_++;
    fail(verb_, "skipped: %s", one_line(message).c_str());
    return FOLVAN_VFS_JOB_RESPONSE_YES;
  }
  // Yes to a skip question means skip the file. These skips are not counted in skipped_, so they
  // don't make run return false.
  if (skip_question && options_.skip_errors)
    return (choices & FOLVAN_VFS_JOB_RESPONSE_YES_ALL) ? FOLVAN_VFS_JOB_RESPONSE_YES_ALL
                                                       : FOLVAN_VFS_JOB_RESPONSE_YES;
  if (!skip_question && options_.yes)
    return (choices & FOLVAN_VFS_JOB_RESPONSE_YES_ALL) ? FOLVAN_VFS_JOB_RESPONSE_YES_ALL
                                                       : FOLVAN_VFS_JOB_RESPONSE_YES;
  // No to all is preferred, then a single no. If neither is offered, the question goes on to the
  // terminal.
  if (!skip_question && options_.no && (choices & FOLVAN_VFS_JOB_RESPONSE_NO_ALL))
    return FOLVAN_VFS_JOB_RESPONSE_NO_ALL;
  if (!skip_question && options_.no && (choices & FOLVAN_VFS_JOB_RESPONSE_NO))
    return FOLVAN_VFS_JOB_RESPONSE_NO;

  if (!isatty(STDIN_FILENO)) {
    /* nobody to ask: the job stops and the verb fails with the question */
    failed_ = true;
    fail(verb_, "%s", one_line(message).c_str());
    return FOLVAN_VFS_JOB_RESPONSE_CANCEL;
  }
  // Asks again until the first character of the line is the key of an offered choice; an empty
  // line picks nothing.
  for (;;) {
    fprintf(stderr, "%s\n", shown(one_line(message), stderr).c_str());
    for (const auto &c : choice_table)
      if (choices & c.response)
        fprintf(stderr, " [%c] %s", c.key, c.label);
    fprintf(stderr, "? ");
    fflush(stderr);
    char line[64];
    // End of input can't be asked again, so it cancels the job and counts as a failure.
    if (fgets(line, sizeof line, stdin) == nullptr) {
      failed_ = true;
      return FOLVAN_VFS_JOB_RESPONSE_CANCEL;
    }
    for (const auto &c : choice_table)
      if ((choices & c.response) && line[0] == c.key)
        return c.response;
  }
}

guint JobRunner::on_ask(FolvanVfsJob *, const gchar *message, guint choices, gpointer data)
{
  return static_cast<JobRunner *>(data)->answer(message, choices);
}

// Only records and prints the error; the job itself goes on or ends as it sees fit.
void JobRunner::on_error(FolvanVfsJob *, GError *error, gpointer data)
{
  auto *self = static_cast<JobRunner *>(data);
  self->failed_ = true;
  fail(self->verb_, "%s", error->message);
}

void JobRunner::on_percent(FolvanVfsJob *, gdouble percent, gpointer)
{
  fprintf(stderr, "percent: %.1f\n", percent);
}

void JobRunner::on_info_message(FolvanVfsJob *, const gchar *message, gpointer)
{
  fprintf(stderr, "info-message: %s\n", shown(message, stderr).c_str());
}

namespace {

/* A terminating signal seen while a job ran: the job is cancelled (it removes what it had
 * started and gives the folders it made their modes), and the signal is raised again once
 * the job has finished, so that the caller sees how the program ended. */
struct Interrupt {
  FolvanVfsJob *job;
  int signo;
  // Shared by the entries of all three signals, so that the first one to arrive is the one
  // remembered.
  int *seen;
};

// GLib calls this from the main loop and not inside the signal handler, so it can call ordinary
// functions. The source stays installed, so a second Ctrl+C while the job cleans up doesn't kill
// the program.
gboolean on_terminating_signal(gpointer data)
{
  auto *interrupt = static_cast<Interrupt *>(data);
  if (*interrupt->seen == 0)
    *interrupt->seen = interrupt->signo;
  folvan_vfs_job_cancel(interrupt->job);
  return G_SOURCE_CONTINUE;
}

} // namespace

// Takes over the caller's reference to job. A null job counts as failure, which lets a failed
// constructor's result be passed straight in.
bool JobRunner::run(FolvanVfsJob *job)
{
  if (job == nullptr)
    return false;
  folvan::ObjectPtr<FolvanVfsJob> owner(job);
  g_signal_connect(job, "ask", G_CALLBACK(on_ask), this);
  g_signal_connect(job, "error", G_CALLBACK(on_error), this);
  if (options_.progress) {
    g_signal_connect(job, "percent", G_CALLBACK(on_percent), this);
    g_signal_connect(job, "info-message", G_CALLBACK(on_info_message), this);
  }
  int seen = 0;
  Interrupt interrupts[] = {{job, SIGINT, &seen}, {job, SIGTERM, &seen}, {job, SIGHUP, &seen}};
  guint sources[G_N_ELEMENTS(interrupts)];
  for (gsize i = 0; i < G_N_ELEMENTS(interrupts); ++i)
    sources[i] = g_unix_signal_add(interrupts[i].signo, on_terminating_signal, &interrupts[i]);
  run_until_finished(job);
  // The sources point at interrupts and seen on this stack, so they must be gone before the
  // function returns.
  for (guint id : sources)
    g_source_remove(id);
  g_signal_handlers_disconnect_by_data(job, this);
  if (seen != 0) {
    fail(verb_, "interrupted by %s", strsignal(seen));
    // The raised signal ends the process without the usual flush at exit, so buffered output would
    // be lost.
    fflush(stdout);
    signal(seen, SIG_DFL);
    raise(seen);
    return false;
  }
  return !failed_ && skipped_ == 0;
}

// In /home/u, "a/b" becomes "/home/u/a/b"; URIs and absolute paths come back unchanged.
std::string absolute_identifier(const char *arg)
{
  folvan::CharPtr scheme(g_uri_parse_scheme(arg));
  if (scheme || g_str_has_prefix(arg, "trash:") || arg[0] == '/')
    return arg;
  folvan::CharPtr cwd(g_get_current_dir());
  return std::string(cwd.get()) + "/" + arg;
}

// Trash paths are given as URIs, others as plain strings. The caller frees the result.
gchar *dup_printable_path(const FolvanVfsPath *path)
{
  return folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH
             ? folvan_vfs_path_dup_uri(path)
             : folvan_vfs_path_dup_string(path);
}

void print_new_files(FolvanVfsJob *, FolvanVfsPathList *paths, gpointer)
{
  for (GList *l = paths; l != nullptr; l = l->next) {
    folvan::CharPtr text(dup_printable_path(static_cast<FolvanVfsPath *>(l->data)));
    printf("%s\n", shown(text.get()).c_str());
  }
}

// All or nothing: the first bad argument is reported, the paths gathered so far are freed, and
// *paths_return is left untouched.
bool parse_paths(const char *verb, int n, char **args, FolvanVfsPathList **paths_return)
{
  folvan::PathListPtr paths;
  for (int i = 0; i < n; i++) {
    folvan::ErrorPtr err;
    folvan::PathPtr path(folvan_vfs_path_new(absolute_identifier(args[i]).c_str(), err.out()));
    if (!path) {
      fail(verb, "%s", err->message);
      return false;
    }
    // Appending can change the head of the list, so the list is handed over and the returned head
    // taken back.
    paths.reset(folvan_vfs_path_list_append(paths.release(), path.get()));
  }
  *paths_return = paths.release();
  return true;
}

} // namespace cli
