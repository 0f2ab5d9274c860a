// quintrel-vfs on a terminal: names and texts holding control characters are shown escaped,
// so they cannot move the cursor, retitle the window or fake lines; through a pipe the bytes
// stay as they are for scripts.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/quintrel-test.h"

namespace
{

/* Runs argv on a new pseudo-terminal (standard output and error both); what it printed, with
 * the terminal's carriage returns removed, and its exit status. */
qtest::Result run_on_terminal(const std::vector<std::string> &argv)
{
  qtest::Result result;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0)
    return result;
  if (pid == 0) {
    std::vector<char *> args;
    for (const auto &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  char buf[4096];
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0)
      break;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0)
      break; /* EIO once the child has closed its side */
    result.out.append(buf, (size_t)n);
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::string clean;
  for (char c : result.out)
    if (c != '\r')
      clean += c;
  result.out = clean;
  return result;
}

class TerminalOutput : public testing::Test
{
protected:
  void SetUp() override { dir_ = qtest::make_temp_dir("tty"); }
  static std::string vfs() { return qtest::stage_bin("quintrel-vfs"); }
  std::string dir_;
};

struct Case {
  const char *why;
  std::string name;  /* as created */
  std::string shown; /* as a terminal must show it */
};
const Case kCases[] = {
    {"a title sequence", "\033]0;owned\007x", "\\033]0;owned\\ax"},
    {"a faked line", "real\nfake\tline", "real\\nfake\\tline"},
    {"a backslash stays unambiguous", "back\\033slash", "back\\\\033slash"},
    {"a C1 control sequence introducer",
     "c1\xc2\x9b"
     "2J",
     "c1\\302\\2332J"},
    {"a byte that is no UTF-8", "raw\xff", "raw\\377"},
    {"delete", "del\x7f", "del\\177"},
    {"UTF-8 text is kept", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
};

TEST_F(TerminalOutput, ListLsInfoAndErrorsEscapeNames)
{
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.why);
    std::string dir = qtest::make_temp_dir("tty");
    qtest::write_file(dir + "/" + c.name, "x");

    auto r = run_on_terminal({vfs(), "list", dir});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
    EXPECT_EQ(qtest::split_lines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(r.out.substr(0, c.shown.size() + 1), c.shown + "\t") << r.out;

    r = run_on_terminal({vfs(), "info", dir + "/" + c.name});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("file: " + dir + "/" + c.shown + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;

    // The error names the missing file as the terminal shows it (messages are converted to
    // the locale's character set, ASCII here, so the UTF-8 row is not compared).
    r = run_on_terminal({vfs(), "info", dir + "/no-" + c.name});
    EXPECT_EQ(r.status, 1);
    if (g_str_is_ascii(c.shown.c_str())) {
      EXPECT_NE(r.out.find("no-" + c.shown + ":"), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
  }
}

TEST_F(TerminalOutput, LsRowsAreEscaped)
{
  qtest::write_file(dir_ + "/\033[2Jwipe", "x");
  qtest::write_file(dir_ + "/two\nlines", "x");
  auto r = run_on_terminal({vfs(), "ls", "--columns", "name", dir_});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
  auto lines = qtest::split_lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out; /* two rows and the statusbar */
  EXPECT_EQ(lines[0], "\\033[2Jwipe");
  EXPECT_EQ(lines[1], "two\\nlines");
}

TEST_F(TerminalOutput, PipesGetTheBytesAsTheyAre)
{
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.why);
    std::string dir = qtest::make_temp_dir("pipe");
    qtest::write_file(dir + "/" + c.name, "x");
    auto r = qtest::run({vfs(), "list", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, c.name.size() + 1), c.name + "\t");
  }
}

} // namespace
