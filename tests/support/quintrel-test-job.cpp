// See quintrel-test-job.h.

#include "tests/support/quintrel-test-job.h"

#include <gtest/gtest.h>

#include "base/folvan-owned.h"
#include "vfs/core/folvan-vfs-path.h"

namespace qtest
{

JobOutcome run_job(FolvanVfsJob *job, guint answer)
{
  JobOutcome o;
  EXPECT_NE(job, nullptr);
  if (job == nullptr)
    return o;
  struct Ctx {
    JobOutcome *o;
    guint answer;
    bool done;
  } ctx{&o, answer, false};
  g_signal_connect(job, "error", G_CALLBACK(+[](FolvanVfsJob *, GError *e, Ctx *c) {
                     c->o->errors.push_back(e->message);
                   }),
                   &ctx);
  g_signal_connect(job, "ask", G_CALLBACK(+[](FolvanVfsJob *, const gchar *m, guint, Ctx *c) {
                     c->o->questions.push_back(m);
                     return c->answer;
                   }),
                   &ctx);
  g_signal_connect(job, "new-files", G_CALLBACK(+[](FolvanVfsJob *, GList *l, Ctx *c) {
                     for (; l != nullptr; l = l->next) {
                       auto *p = static_cast<FolvanVfsPath *>(l->data);
                       c->o->new_files.push_back(
                           folvan::CharPtr(folvan_vfs_path_dup_string(p)).get());
                       c->o->new_uris.push_back(folvan::CharPtr(folvan_vfs_path_dup_uri(p)).get());
                     }
                   }),
                   &ctx);
  g_signal_connect(job, "finished", G_CALLBACK(+[](FolvanVfsJob *, Ctx *c) { c->done = true; }),
                   &ctx);
  while (!ctx.done)
    g_main_context_iteration(nullptr, TRUE);
  g_signal_handlers_disconnect_by_data(job, &ctx);
  g_object_unref(job);
  return o;
}

} // namespace qtest
