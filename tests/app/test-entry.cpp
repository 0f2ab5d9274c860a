// The quintrel executable: options, version block, exit statuses and internal commands.

#include <gtest/gtest.h>
#include <string>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"

namespace {

qtest::Result quintrel(std::vector<std::string> args, std::vector<std::string> env = {})
{
  args.insert(args.begin(), qtest::stage_bin("quintrel"));
  return qtest::run(args, env);
}

TEST(Entry, VersionBlock)
{
  for (const char *opt : {"--version", "-V"}) {
    auto r = quintrel({opt});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Quintrel 1.0.2 (Pexa ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(")\n\n"), std::string::npos);
    EXPECT_NE(r.out.find("Please report bugs to <"), std::string::npos);
    EXPECT_EQ(r.out.back(), '\n');
  }
  // -N implies -B, but the version still wins; no display is needed for it.
  auto r = quintrel({"-N", "-V"}, {"DISPLAY"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Quintrel 1.0.2", 0), 0u);
}

TEST(Entry, InternalCommandStatuses)
{
  // The tool's status is 1000 for an unknown name: the shell sees its low eight bits.
  auto r = quintrel({"--internal-command", "nosuch"});
  EXPECT_EQ(r.status, 232);
  EXPECT_EQ(r.out, "");
  // Stored names have underscores; only the dashed form is looked up.
  r = quintrel({"--internal-command", "quintrel_sendto_email"});
  EXPECT_EQ(r.status, 232);
  // Alone, the option reaches the parser, which wants its value.
  r = quintrel({"--internal-command"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Folvan: ", 0), 0u) << r.err;
  // The "=" form is not the dispatch form: the parser takes it and it has no effect.
  r = quintrel({"--internal-command=nosuch", "--version"});
  EXPECT_EQ(r.status, 0);
}

TEST(Entry, OptionErrorsAndMissingDisplay)
{
  auto r = quintrel({"--no-such-option"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("Folvan: ", 0), 0u) << r.err;
  r = quintrel({}, {"DISPLAY"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Folvan: Failed to open display:  \n");
  r = quintrel({"--display", ":4711"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Folvan: Failed to open display: :4711\n");
}

TEST(Entry, DaemonWithoutFilesEndsAtOnce)
{
  ASSERT_NE(g_getenv("DISPLAY"), nullptr) << "run through scripts/run-tests, which starts Xvfb";
  auto r = quintrel({"--daemon"});
  EXPECT_EQ(r.status, 0) << r.err;
}

} // namespace
