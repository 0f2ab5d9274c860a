#pragma once
// Reading what tests/fixtures/bin/argv-dump recorded: one run per folder below a dump folder.

#include <glib.h>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/quintrel-test.h"

namespace qtest {

struct DumpedRun {
  std::vector<std::string> argv; /* without the program itself */
  std::string cwd;
  std::string display;
  bool has_startup_id = false;
  std::string startup_id;
};

inline std::string argv_dump_program() { return fixture("bin/argv-dump"); }

/* The complete runs recorded in dir so far, sorted by their arguments. */
inline std::vector<DumpedRun> read_runs(const std::string &dir)
{
  std::vector<DumpedRun> runs;
  GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
  if (d == nullptr)
    return runs;
  for (const gchar *name = g_dir_read_name(d); name != nullptr; name = g_dir_read_name(d)) {
    const std::string run = dir + "/" + name;
    if (!exists(run + "/argc"))
      continue;
    DumpedRun r;
    const int argc = std::stoi(read_file(run + "/argc"));
    for (int i = 0; i < argc; i++)
      r.argv.push_back(read_file(run + "/arg." + std::to_string(i)));
    r.cwd = read_file(run + "/cwd");
    if (!r.cwd.empty() && r.cwd.back() == '\n')
      r.cwd.pop_back();
    r.display = read_file(run + "/display");
    r.has_startup_id = exists(run + "/startup-id");
    r.startup_id = read_file(run + "/startup-id");
    runs.push_back(std::move(r));
  }
  g_dir_close(d);
  std::sort(runs.begin(), runs.end(),
            [](const DumpedRun &a, const DumpedRun &b) { return a.argv < b.argv; });
  return runs;
}

/* Waits up to timeout_ms for at least count complete runs, then settle_ms longer for runs
 * that should not come, and returns all of them. */
inline std::vector<DumpedRun> wait_for_runs(const std::string &dir, size_t count,
                                            int settle_ms = 150, int timeout_ms = 10000)
{
  for (int waited = 0; waited < timeout_ms && read_runs(dir).size() < count; waited += 10)
    g_usleep(10 * 1000);
  g_usleep(settle_ms * 1000);
  return read_runs(dir);
}

} // namespace qtest
