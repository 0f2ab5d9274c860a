// See quintrel-test-job.h.

#include "tests/support/quintrel-test-job.h"

#include <gtest/gtest.h>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-loop.h"
#include "vfs/core/folvan-vfs-path.h"

namespace qtest
{

JobOutcome run_job(FolvanVfsJob *job, guint answer)
{
  return run_job(job, [answer](const std::string &, guint) { return answer; });
}

// Handlers are connected before the main loop turns, so signals delivered by the loop are
// recorded. The loop then runs until "finished" sets done.
JobOutcome run_job(FolvanVfsJob *job, const Answerer &answer)
{
  JobOutcome o;
  EXPECT_NE(job, nullptr);
  if (job == nullptr)
    return o;
  // Lives on this stack frame and is shared by all handlers through its address, so none may stay
  // connected after the return.
  struct Ctx {
    JobOutcome *o;
    const Answerer &answer;
    bool done;
  } ctx{&o, answer, false};
  g_signal_connect(job, "error", G_CALLBACK(+[](FolvanVfsJob *, GError *e, Ctx *c) {
                     c->o->errors.push_back(e->message);
                   }),
                   &ctx);
  g_signal_connect(job, "ask",
                   G_CALLBACK(+[](FolvanVfsJob *, const gchar *m, guint choices, Ctx *c) {
                     c->o->questions.push_back(m);
                     // The handler's return value is the signal's result, which is how the answer
                     // gets back to the job.
                     return c->answer(m, choices);
                   }),
                   &ctx);
  g_signal_connect(job, "new-files", G_CALLBACK(+[](FolvanVfsJob *, GList *l, Ctx *c) {
                     c->o->new_files_emitted = true;
                     for (; l != nullptr; l = l->next) {
                       auto *p = static_cast<FolvanVfsPath *>(l->data);
                       // The temporary CharPtr frees the duplicated string at the end of the
                       // statement, after the vector has made its own copy.
                       c->o->new_files.push_back(
                           folvan::CharPtr(folvan_vfs_path_dup_string(p)).get());
                       c->o->new_uris.push_back(folvan::CharPtr(folvan_vfs_path_dup_uri(p)).get());
                     }
                   }),
                   &ctx);
  g_signal_connect(job, "percent", G_CALLBACK(+[](FolvanVfsJob *, gdouble p, Ctx *c) {
                     c->o->last_percent = p;
                   }),
                   &ctx);
  g_signal_connect(job, "finished", G_CALLBACK(+[](FolvanVfsJob *, Ctx *c) { c->done = true; }),
                   &ctx);
  // TRUE makes each turn sleep until a source is ready. A job that does not emit "finished" keeps
  // the test waiting here.
  while (!ctx.done)
    g_main_context_iteration(nullptr, TRUE);
  // Comes before the unref: another holder could keep the job alive, and a later signal would then
  // write to a dead ctx.
  g_signal_handlers_disconnect_by_data(job, &ctx);
  g_object_unref(job);
  return o;
}

int run_until_finished(FolvanVfsJob *job)
{
  int finished = 0;
  // The swapped form passes the counter as the first argument, so the handler needs no job
  // parameter.
  gulong id = g_signal_connect_swapped(job, "finished", G_CALLBACK(+[](int *n) { ++*n; }),
                                       &finished);
  while (finished == 0)
    g_main_context_iteration(nullptr, TRUE);
  spin_for(20);
  g_signal_handler_disconnect(job, id);
  return finished;
}

} // namespace qtest
