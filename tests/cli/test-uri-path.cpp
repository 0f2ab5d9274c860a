// quintrel-vfs uri and path, run as a real child process on hostile names.

#include <gtest/gtest.h>
#include <string>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"

namespace {

// Runs the quintrel-vfs binary as a child process and checks its exit status, output and error
// text. A name turned into a URI must come back byte for byte. Dots and relative names are
// resolved on the way, and a bad argument spoils only its own line. Nothing here creates the files
// named.
qtest::Result vfs(std::vector<std::string> args)
{
  args.insert(args.begin(), qtest::stage_bin("quintrel-vfs"));
  return qtest::run(args);
}

TEST(CliUriPath, HostileNamesRoundTrip)
{
  // Spaces, URI delimiters, control bytes and non-ASCII bytes become %XX in upper case, even the
  // invalid UTF-8 byte 0xff.
  struct {
    const char *name; /* below /tmp */
    const char *escaped;
  } cases[] = {
      {"a b", "a%20b"},      {"h#1", "h%231"},     {"100%", "100%25"},    {"a;b", "a%3Bb"},
      {"q?x", "q%3Fx"},      {"\xc3\xa9t\xc3\xa9", "%C3%A9t%C3%A9"},   {"raw\xff", "raw%FF"},
      {"line\nfeed", "line%0Afeed"}, {"-lead", "-lead"}, {"..x", "..x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = std::string("/tmp/") + c.name;
    std::string uri = std::string("file:///tmp/") + c.escaped;
    auto r = vfs({"uri", "--", name});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, uri + "\n");
    r = vfs({"path", "--", uri});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, name + "\n");
  }
}

TEST(CliUriPath, DotDotIsResolvedNotKept)
{
  auto r = vfs({"uri", "/tmp/a/../b", "/tmp/.."});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "file:///tmp/b\nfile:///\n");
  // In the last argument the empty segment, the dot, "c/.." and the trailing slash all drop out,
  // leaving /a/b/d.
  r = vfs({"path", "file:///tmp/../etc", "trash:///x/y", "/a//b/./c/../d/"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "/etc\ntrash:///x/y\n/a/b/d\n");
}

TEST(CliUriPath, RelativeNamesAreBelowTheWorkingFolder)
{
  std::string dir = qtest::make_temp_dir("cwd");
  // dir goes into the expected URI unescaped, so its path must hold nothing that needs escaping.
  auto r = qtest::run({qtest::stage_bin("quintrel-vfs"), "uri", "sub/x y"}, {}, {}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "file://" + dir + "/sub/x%20y\n");
}

TEST(CliUriPath, FailuresAndUsage)
{
  // Status 1 means an argument failed, 2 that the command line itself was wrong.
  auto r = vfs({"path", "trash:///a/../b", "/ok"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quintrel-vfs: path: The URI \"trash:///a/../b\" is invalid\n");
  EXPECT_EQ(r.out, "/ok\n"); /* the good identifier is still printed */
  r = vfs({"path", "http://x/y"});
  EXPECT_EQ(r.status, 1);
  r = vfs({"uri"});
  EXPECT_EQ(r.status, 2);
  r = vfs({"nosuchverb"});
  EXPECT_EQ(r.status, 2);
  r = vfs({"uri", "--bogus", "/x"});
  EXPECT_EQ(r.status, 2);
  r = vfs({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "quintrel-vfs 1.0.2\n");
  r = vfs({"help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("  uri"), std::string::npos);
}

} // namespace
