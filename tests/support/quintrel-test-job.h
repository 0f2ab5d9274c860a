#pragma once
// Running a VFS job to its end in a test: errors and questions are recorded, questions get a
// fixed answer, and the new files it reports are kept.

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
};

/* Runs the main loop until job (consumed) finishes; every question is answered with answer.
 * A null job is a failure of the test. */
JobOutcome run_job(FolvanVfsJob *job, guint answer = FOLVAN_VFS_JOB_RESPONSE_CANCEL);

} // namespace qtest
