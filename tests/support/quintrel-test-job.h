#pragma once
// Running a VFS job to its end in a test: errors and questions are recorded, questions get a
// fixed answer, and the new files it reports are kept.

#include <functional>
#include <string>
#include <vector>

#include "vfs/jobs/folvan-vfs-job.h"

namespace qtest
{

struct JobOutcome {
  std::vector<std::string> errors;    /* messages of "error" */
  std::vector<std::string> questions; /* texts of "ask" */
  std::vector<std::string> new_files; /* file names of "new-files" */
  std::vector<std::string> new_uris;  /* the same paths as URIs */
  bool new_files_emitted = false;     /* "new-files" came (an empty list counts) */
  double last_percent = 0;            /* of the last "percent" */
};

/* Answers a question (its text, the choices offered) with a FolvanVfsJobResponse. */
using Answerer = std::function<guint(const std::string &message, guint choices)>;

/* Runs the main loop until job (consumed) finishes; every question is answered by answer.
 * A null job is a failure of the test. */
JobOutcome run_job(FolvanVfsJob *job, const Answerer &answer);
/* The same with one fixed answer to every question (the default cancels, as a missing
 * dialog does). */
JobOutcome run_job(FolvanVfsJob *job, guint answer = FOLVAN_VFS_JOB_RESPONSE_CANCEL);

/* Runs the main loop until job (borrowed) emits "finished", and a little longer so that a
 * second emission would be seen too; how often it came. */
int run_until_finished(FolvanVfsJob *job);

} // namespace qtest
