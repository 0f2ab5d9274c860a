// The job framework: delivery of signals on the main loop, coalescing, the question helpers
// and their lasting answers, cancellation, and a stress run of many jobs.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-job.h"
#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test.h"
#include "vfs/jobs/folvan-vfs-io-jobs.h"
#include "vfs/jobs/folvan-vfs-simple-job.h"
#include "vfs/core/folvan-vfs.h"
#include "vfs/jobs/folvan-vfs-job-private.h"

using folvan::ErrorPtr;
using folvan::ObjectPtr;
using folvan::PathPtr;

namespace {

class Job : public testing::Test
{
protected:
  void SetUp() override { folvan_vfs_init(); }
  void TearDown() override { folvan_vfs_shutdown(); }
};

using qtest::run_until_finished;

/* Signals a job saw, in order. */
struct Recorder {
  std::vector<std::string> events;
  std::vector<double> percents;

  // The recorder is passed as a bare pointer, so it must stay in place until the job has emitted
  // its last signal. Each test ensures this by running the job to "finished" before it returns.
  void connect(FolvanVfsJob *job)
  {
    g_signal_connect(job, "percent",
                     G_CALLBACK(+[](FolvanVfsJob *, gdouble p, Recorder *r) {
                       r->events.push_back("percent");
                       r->percents.push_back(p);
                     }),
                     this);
    g_signal_connect(job, "info-message",
                     G_CALLBACK(+[](FolvanVfsJob *, const gchar *, Recorder *r) {
                       r->events.push_back("info-message");
                     }),
                     this);
    g_signal_connect(job, "error",
                     G_CALLBACK(+[](FolvanVfsJob *, GError *, Recorder *r) {
                       r->events.push_back("error");
                     }),
                     this);
    g_signal_connect(job, "finished",
                     G_CALLBACK(+[](FolvanVfsJob *, Recorder *r) { r->events.push_back("finished"); }),
                     this);
  }
};

/* A simple job whose work is a C++ lambda (passed as a pointer parameter). */
using Work = std::function<gboolean(FolvanVfsJob *, GError **)>;

gboolean run_work(FolvanVfsJob *job, GValue *values, guint, GError **error)
{
  // The single parameter holds the address of the Work, not a copy. The std::function and whatever
  // it captures by reference must outlive the job's run.
  return (*static_cast<Work *>(g_value_get_pointer(values + 0)))(job, error);
}

// The 1 counts the type and value pairs that follow. Work may begin on the worker thread at once,
// yet connecting handlers after this call loses no signal, because they are delivered by the main
// loop and the tests have not run it yet.
ObjectPtr<FolvanVfsJob> launch(Work *work)
{
  return ObjectPtr<FolvanVfsJob>(folvan_vfs_simple_job_launch(run_work, 1, G_TYPE_POINTER, work));
}

// Percent and info-message are only noted by the worker and delivered later. If the job has ended
// before the main loop looks, "finished" must be all that a listener sees.
TEST_F(Job, NotificationsLeftWhenTheJobEndsAreDropped)
{
  std::atomic<bool> done{false};
  Work work = [&](FolvanVfsJob *job, GError **) {
    _folvan_vfs_job_percent(job, 50.0);
    _folvan_vfs_job_info_message(job, "late");
    done = true;
    return TRUE;
  };
  auto job = launch(&work);
  Recorder rec;
  rec.connect(job.get());
  /* the main loop does not look until the worker is long gone */
  while (!done)
    g_usleep(1000);
  // The flag is set inside the work function, before it returns. The extra 50 ms give the worker
  // time to leave it and report its end.
  g_usleep(50000);
  EXPECT_EQ(run_until_finished(job.get()), 1);
  EXPECT_EQ(rec.events, std::vector<std::string>{"finished"});
}

TEST_F(Job, NotificationsAreCoalescedAndComeBeforeTheNextEmission)
{
  // Four percent values are posted without a pause and then the job fails. The pending
  // notification has to be flushed ahead of "error", so a listener sees one "percent", then
  // "error", then "finished". The last value posted is 140, which arrives as 100.
  Work work = [](FolvanVfsJob *job, GError **error) {
    for (double p : {10.0, 20.0, 30.0, 140.0})
      _folvan_vfs_job_percent(job, p);
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_IO, "stop");
    return FALSE;
  };
  auto job = launch(&work);
  Recorder rec;
  rec.connect(job.get());
  EXPECT_EQ(run_until_finished(job.get()), 1);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"percent", "error", "finished"}));
  EXPECT_EQ(rec.percents, std::vector<double>{100.0}); /* the latest value, clamped */
}

/* Answers each "ask" with the next scripted answer and counts the questions. */
struct Answerer {
  std::vector<guint> answers;
  std::vector<std::string> messages;
  std::vector<guint> choices;

  // Static so that it fits the C callback signature, with the Answerer as trailing user data. It
  // runs on the main loop while the worker waits.
  static guint on_ask(FolvanVfsJob *, const gchar *message, guint choices, Answerer *a)
  {
    a->messages.push_back(message);
    a->choices.push_back(choices);
    // An exhausted script answers CANCEL, so an unexpected question shows up in the results and
    // the job can still end.
    guint answer = a->answers.empty() ? (guint)FOLVAN_VFS_JOB_RESPONSE_CANCEL : a->answers.front();
    if (!a->answers.empty())
      a->answers.erase(a->answers.begin());
    return answer;
  }
  void connect(FolvanVfsJob *job) { g_signal_connect(job, "ask", G_CALLBACK(on_ask), this); }
};

TEST_F(Job, AnswersToAllLastForTheRestOfTheJob)
{
  // The script is what the user answers and the results are what the job's code gets back. In
  // "yes-all" one YES_ALL yields YES three times after a single question: the lasting form is
  // remembered by the job and never reaches the caller.
  struct Case {
    const char *name;
    std::vector<guint> script;
    std::vector<guint> results; /* of three overwrite questions */
    size_t questions;
  } cases[] = {
      {"yes-all", {FOLVAN_VFS_JOB_RESPONSE_YES_ALL},
       {FOLVAN_VFS_JOB_RESPONSE_YES, FOLVAN_VFS_JOB_RESPONSE_YES, FOLVAN_VFS_JOB_RESPONSE_YES}, 1},
      {"no-all", {FOLVAN_VFS_JOB_RESPONSE_NO_ALL},
       {FOLVAN_VFS_JOB_RESPONSE_NO, FOLVAN_VFS_JOB_RESPONSE_NO, FOLVAN_VFS_JOB_RESPONSE_NO}, 1},
      {"one-by-one", {FOLVAN_VFS_JOB_RESPONSE_YES, FOLVAN_VFS_JOB_RESPONSE_NO,
                      FOLVAN_VFS_JOB_RESPONSE_YES},
       {FOLVAN_VFS_JOB_RESPONSE_YES, FOLVAN_VFS_JOB_RESPONSE_NO, FOLVAN_VFS_JOB_RESPONSE_YES}, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Filled on the worker thread and read here only after the job has finished, so it needs no
    // lock.
    std::vector<guint> results;
    Work work = [&](FolvanVfsJob *job, GError **) {
      for (int i = 0; i < 3; ++i)
        results.push_back(_folvan_vfs_job_ask_overwrite(job, "The file \"%s\" already exists", "x"));
      return TRUE;
    };
    auto job = launch(&work);
    Answerer a{c.script};
    a.connect(job.get());
    run_until_finished(job.get());
    EXPECT_EQ(results, c.results);
    // An ASSERT, because the lines below index the first message and would be out of bounds if
    // nothing had been asked.
    ASSERT_EQ(a.messages.size(), c.questions);
    EXPECT_EQ(a.messages[0], "The file \"x\" already exists.\n\nDo you want to overwrite it?");
    EXPECT_EQ(a.choices[0], 0x1Fu);
  }
}

TEST_F(Job, SkipQuestionsAnswerYesRetryCancelOrNothing)
{
  std::vector<guint> results;
  // Four questions meet three scripted answers. RETRY comes back as it is, NO as 0, YES_ALL as
  // YES, and the fourth gets YES from the remembered answer, so three messages are counted. The 0
  // must not cancel the job either.
  Work work = [&](FolvanVfsJob *job, GError **) {
    for (int i = 0; i < 4; ++i)
      results.push_back(_folvan_vfs_job_ask_skip(job, "%s", "Failed"));
    return TRUE;
  };
  auto job = launch(&work);
  /* NO is not a skip answer: it becomes 0; YES_ALL then answers every later question */
  Answerer a{{FOLVAN_VFS_JOB_RESPONSE_RETRY, FOLVAN_VFS_JOB_RESPONSE_NO,
              FOLVAN_VFS_JOB_RESPONSE_YES_ALL}};
  a.connect(job.get());
  run_until_finished(job.get());
  EXPECT_EQ(results, (std::vector<guint>{FOLVAN_VFS_JOB_RESPONSE_RETRY, 0,
                                         FOLVAN_VFS_JOB_RESPONSE_YES, FOLVAN_VFS_JOB_RESPONSE_YES}));
  EXPECT_EQ(a.messages.size(), 3u);
  EXPECT_EQ(a.choices[0], 0x2Bu);
  EXPECT_FALSE(folvan_vfs_job_cancelled(job.get()));
}

TEST_F(Job, AQuestionNobodyAnswersCancelsTheJob)
{
  guint result = 0;
  bool cancelled_after = false;
  // No "ask" handler is connected. The helper must then return CANCEL by itself, and the job must
  // already count as cancelled when the worker gets the answer.
  Work work = [&](FolvanVfsJob *job, GError **) {
    result = _folvan_vfs_job_ask_skip(job, "%s", "Failed");
    cancelled_after = folvan_vfs_job_cancelled(job);
    return TRUE;
  };
  auto job = launch(&work);
  EXPECT_EQ(run_until_finished(job.get()), 1);
  EXPECT_EQ(result, (guint)FOLVAN_VFS_JOB_RESPONSE_CANCEL);
  EXPECT_TRUE(cancelled_after);
}

TEST_F(Job, AskReplaceWithoutAHandlerAsksNamingTheTarget)
{
  std::string dir = qtest::make_temp_dir("replace");
  qtest::write_file(dir + "/source", "s");
  qtest::write_file(dir + "/target", "t");
  ErrorPtr err;
  PathPtr source(folvan_vfs_path_new((dir + "/source").c_str(), err.out()));
  PathPtr target(folvan_vfs_path_new((dir + "/target").c_str(), err.out()));
  // Never created on disk; it plays the target that disappears between the conflict and the
  // question.
  PathPtr gone(folvan_vfs_path_new((dir + "/gone").c_str(), err.out()));
  std::vector<guint> results;
  Work work = [&](FolvanVfsJob *job, GError **) {
    results.push_back(_folvan_vfs_job_ask_replace(job, source.get(), target.get()));
    results.push_back(_folvan_vfs_job_ask_replace(job, source.get(), gone.get()));
    return TRUE;
  };
  auto job = launch(&work);
  // Only one answer is scripted. A second question would have been answered CANCEL, so the RETRY
  // among the results comes from the helper itself.
  Answerer a{{FOLVAN_VFS_JOB_RESPONSE_NO}};
  a.connect(job.get());
  run_until_finished(job.get());
  /* a target that vanished is retried without asking */
  EXPECT_EQ(results, (std::vector<guint>{FOLVAN_VFS_JOB_RESPONSE_NO, FOLVAN_VFS_JOB_RESPONSE_RETRY}));
  ASSERT_EQ(a.messages.size(), 1u);
  EXPECT_NE(a.messages[0].find("The file \"" + dir + "/target\" already exists."), std::string::npos)
      << a.messages[0];
}

TEST_F(Job, AQuestionBlocksTheWorkerUntilTheMainLoopAnswers)
{
  // The worker sets 1 before the question and 3 after it. The value is atomic because the handler
  // reads it on the main thread.
  std::atomic<int> stage{0};
  Work work = [&](FolvanVfsJob *job, GError **) {
    stage = 1;
    _folvan_vfs_job_ask_skip(job, "%s", "Failed");
    stage = 3;
    return TRUE;
  };
  auto job = launch(&work);
  int stage_seen_in_handler = -1;
  // A signal handler has a single user data pointer, so the two addresses it needs travel
  // together.
  struct Probe {
    std::atomic<int> *stage;
    int *seen;
  } probe{&stage, &stage_seen_in_handler};
  auto on_ask = +[](FolvanVfsJob *, const gchar *, guint, Probe *p) -> guint {
    // A worker that did not wait would have 100 ms to move on to stage 3, and the handler would
    // then see 3 instead of 1.
    g_usleep(100000); /* the worker must still be waiting */
    *p->seen = p->stage->load();
    return FOLVAN_VFS_JOB_RESPONSE_YES;
  };
  g_signal_connect(job.get(), "ask", G_CALLBACK(on_ask), &probe);
  run_until_finished(job.get());
  EXPECT_EQ(stage_seen_in_handler, 1);
  EXPECT_EQ(stage.load(), 3);
}

TEST_F(Job, RefusedOperationsReturnNullAndLaunchNothing)
{
  ErrorPtr err;
  PathPtr trash(folvan_vfs_path_get_for_trash());
  FolvanVfsPathList *list = folvan_vfs_path_list_append(nullptr, trash.get());
  // Later counts are compared with this one, so the test does not assume that the counter starts
  // at zero.
  guint before = _folvan_vfs_job_n_launched();
  EXPECT_EQ(folvan_vfs_create_files(list, err.out()), nullptr);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->domain, G_FILE_ERROR);
  EXPECT_EQ(err->code, G_FILE_ERROR_NOSYS);
  EXPECT_STREQ(err->message, "Operation not supported");
  EXPECT_EQ(_folvan_vfs_job_n_launched(), before);

  /* lists of different lengths are a caller's bug: a warning and no job */
  int criticals = 0;
  // Counts the criticals of this log domain in place of the default handler. It holds the address
  // of a local and therefore has to be removed before the test returns.
  guint handler = g_log_set_handler(
      "folvan-vfs", G_LOG_LEVEL_CRITICAL,
      [](const gchar *, GLogLevelFlags, const gchar *, gpointer n) { ++*static_cast<int *>(n); },
      &criticals);
  PathPtr root(folvan_vfs_path_get_for_root());
  // The copy leaves the original list at one entry while this one gets two, the mismatch that the
  // call must refuse.
  FolvanVfsPathList *two = folvan_vfs_path_list_append(folvan_vfs_path_list_copy(list), root.get());
  EXPECT_EQ(folvan_vfs_link_files(list, two, nullptr), nullptr);
  g_log_remove_handler("folvan-vfs", handler);
  EXPECT_EQ(criticals, 1);
  EXPECT_EQ(_folvan_vfs_job_n_launched(), before);
  folvan_vfs_path_list_free(two);
  folvan_vfs_path_list_free(list);
}

/* Many jobs, cancelled at random moments, some asking questions: each finishes once. */
TEST_F(Job, ThousandJobsCancelledAtRandomFinishOnceEach)
{
  constexpr int N = 1000;
  // All jobs share this one function object, which is fine because it captures nothing. An
  // uncancelled run makes 40 rounds, reports 0 to 97.5 percent and asks at rounds 15 and 31.
  Work work = [](FolvanVfsJob *job, GError **) {
    for (int i = 0; i < 40 && !folvan_vfs_job_cancelled(job); ++i) {
      _folvan_vfs_job_percent(job, i * 2.5);
      if (i % 16 == 15)
        _folvan_vfs_job_ask_skip(job, "%s", "question");
      g_usleep(50);
    }
    return TRUE;
  };
  std::map<FolvanVfsJob *, int> finished;
  // The fixed seed repeats the same delays on every run; how the threads interleave still varies.
  GRand *rand = g_rand_new_with_seed(4);
  std::vector<FolvanVfsJob *> jobs;
  for (int i = 0; i < N; ++i) {
    FolvanVfsJob *job = folvan_vfs_simple_job_launch(run_work, 1, G_TYPE_POINTER, &work);
    ASSERT_NE(job, nullptr);
    // Entered as zero first, so a job that never finishes fails the final check instead of being
    // absent from it. The vector of jobs keeps every reference until all are launched, so no
    // address can be reused and overwrite an earlier entry.
    finished[job] = 0;
    using FinishedMap = std::map<FolvanVfsJob *, int>;
    g_signal_connect(job, "finished", G_CALLBACK(+[](FolvanVfsJob *j, FinishedMap *f) { (*f)[j]++; }),
                     &finished);
    // Without a handler a question would cancel its job, and the random timers would no longer be
    // what decides the cancellations.
    g_signal_connect(job, "ask",
                     G_CALLBACK(+[](FolvanVfsJob *, const gchar *, guint, gpointer) -> guint {
                       return FOLVAN_VFS_JOB_RESPONSE_YES;
                     }),
                     nullptr);
    /* cancel it after a random time, holding a reference until then */
    g_timeout_add_full(G_PRIORITY_DEFAULT, g_rand_int_range(rand, 0, 8),
                       [](gpointer j) -> gboolean {
                         folvan_vfs_job_cancel(FOLVAN_VFS_JOB(j));
                         return G_SOURCE_REMOVE;
                       },
                       g_object_ref(job), g_object_unref);
    jobs.push_back(job);
    // One non-blocking turn of the loop every 50 launches lets signals and cancels mix with jobs
    // still being started.
    if (i % 50 == 0)
      g_main_context_iteration(nullptr, FALSE);
  }
  g_rand_free(rand);
  for (FolvanVfsJob *job : jobs)
    g_object_unref(job); /* the jobs' sources keep them alive until "finished" */
  // Waits for the framework's own count to fall to zero, as the pointers in the map are no longer
  // held by the test and serve only as keys.
  ASSERT_TRUE(qtest::spin_until([] { return _folvan_vfs_job_n_launched() == 0; }));
  /* the remaining cancel timers still hold their jobs */
  qtest::spin_for(100);
  // The handler's increment would insert an entry for an unknown job, so the size is checked as
  // well as each count.
  ASSERT_EQ(finished.size(), (size_t)N);
  for (const auto &f : finished)
    ASSERT_EQ(f.second, 1);
}

} // namespace
