// See quintrel-test-loop.h.

#include "tests/support/quintrel-test-loop.h"

namespace qtest
{

bool spin_until(const std::function<bool()> &pred, int seconds)
{
  const gint64 end = g_get_monotonic_time() + seconds * G_TIME_SPAN_SECOND;
  guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  /* the answer the loop saw: a predicate that itself runs the loop (one that asks whether
     anything is pending) need not give it twice */
  bool ok = pred();
  while (!ok && g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, TRUE);
    ok = pred();
  }
  g_source_remove(tick);
  return ok;
}

void spin_for(int ms)
{
  gboolean done = FALSE;
  g_timeout_add(
      ms,
      [](gpointer flag) -> gboolean {
        *static_cast<gboolean *>(flag) = TRUE;
        return G_SOURCE_REMOVE;
      },
      &done);
  while (!done)
    g_main_context_iteration(nullptr, TRUE);
}

} // namespace qtest
