#pragma once
// Waiting on the default main loop in a test: until a condition holds (never a fixed sleep
// alone), or for a while when the point is that nothing more arrives.

#include <glib.h>

#include <functional>

namespace qtest
{

/* Runs the default main loop until pred holds or seconds pass; pred's last answer. The loop
 * wakes at least every 10 ms, so a condition that no source announces is seen too. */
bool spin_until(const std::function<bool()> &pred, int seconds = 10);

/* Runs the default main loop for ms milliseconds. */
void spin_for(int ms);

} // namespace qtest
