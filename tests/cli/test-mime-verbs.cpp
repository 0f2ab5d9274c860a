// quintrel-vfs mime and monitor, run as child processes over a fixture MIME package; the
// typing is compared with the desktop's own tool on the same data.

#include <gtest/gtest.h>
#include <csignal>
#include <glib/gstdio.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"

namespace
{

// Runs the "mime" and "monitor" verbs as child processes and checks what they print. The typing
// tests go through vfs(), which puts the staged program in front of the arguments and waits for
// the end; their answers are compared with fixed types or with those of "gio info" on the same
// files. The monitor tests keep the child running and collect its output from a pipe. They first
// wait for the "watching" line, then change the folder step by step and look for the line of each
// change.
qtest::Result vfs(std::vector<std::string> args, const std::vector<std::string> &env = {})
{
  args.insert(args.begin(), qtest::stage_bin("quintrel-vfs"));
  return qtest::run(args, env);
}

class CliMime : public testing::Test
{
protected:
  // Runs once, before the first test of this suite. The monitor tests use no fixture class and do
  // without the package.
  static void SetUpTestSuite()
  {
    qtest::compile_mime_package(qtest::sandbox() + "/system/share",
                                qtest::read_file(qtest::fixture("mime/quintrel-test.xml")));
  }
};

// The length is passed because the literal contains zero bytes, at the first of which a plain C
// string would end. The literal is split after "\x7f" because E is a hex digit and would be taken
// into the escape.
const std::string kElf = std::string("\x7f"
                                     "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0",
                                     20) +
                         std::string(100, '\0');

TEST_F(CliMime, TypesFilesOneALine)
{
  std::string dir = qtest::make_temp_dir("typed");
  // Each path is typed on different grounds: the JPG by its name in spite of its contents,
  // "picture" by its contents for want of an extension, the missing file by its name alone, and
  // the folder as a folder. The capitals show that the case of an extension does not matter.
  qtest::write_file(dir + "/photo.JPG", "not really");
  qtest::write_file(dir + "/picture", "\x89PNG\r\n\x1a\n");
  auto r = vfs({"mime", dir + "/photo.JPG", dir + "/picture", dir + "/missing.Tar.GZ", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, dir + "/photo.JPG\timage/jpeg\n" + dir + "/picture\timage/png\n" + dir +
                       "/missing.Tar.GZ\tapplication/x-compressed-tar\n" + dir +
                       "\tinode/directory\n");
  // With --quick the contents are not used, so a name without an extension gets only the general
  // type.
  r = vfs({"mime", "--quick", dir + "/picture"});
  EXPECT_EQ(r.out, dir + "/picture\tapplication/octet-stream\n");
  r = vfs({"mime", "--list", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(dir + "/picture\timage/png\n"), std::string::npos) << r.out;
  EXPECT_EQ(vfs({"mime"}).status, 2);
}

TEST_F(CliMime, InfoShowsCommentsInTheUsersLanguage)
{
  // Three outcomes: Austrian German has a text of its own, Swiss German gets the plain German one,
  // and French falls back to the English one.
  struct {
    const char *locale;
    const char *comment;
  } cases[] = {
      {"de_AT.UTF-8", "PNG-Bild aus Österreich"},
      {"de_CH.UTF-8", "PNG-Bild"},
      {"fr_FR.UTF-8", "PNG image"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.locale);
    // LANGUAGE is set along with LC_MESSAGES because it comes first when message languages are
    // chosen. LC_ALL is listed without a value, as a set one would override LC_MESSAGES.
    auto r = vfs({"mime", "--info", "image/png"}, {"LC_ALL", std::string("LC_MESSAGES=") + c.locale,
                                                   std::string("LANGUAGE=") + c.locale});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("comment\t") + c.comment + "\n"), std::string::npos) << r.out;
  }
  // Asked for an alias, the program answers with the real type's name and lists the alias at the
  // end.
  auto r = vfs({"mime", "--info", "text/x-c"});
  EXPECT_EQ(r.out, "name\ttext/x-csrc\ncomment\tC source code\nicon\ttext-x-generic\n"
                   "parents\ttext/plain;application/octet-stream\naliases\ttext/x-c\n");
}

// The type the desktop's tool gives a file, or "" when it is not there.
std::string desktop_type(const std::string &path)
{
  folvan::CharPtr gio(g_find_program_in_path("gio"));
  if (!gio)
    return {};
  auto r = qtest::run({gio.get(), "info", "-a", "standard::content-type", path});
  auto at = r.out.find("standard::content-type: ");
  if (at == std::string::npos)
    return {};
  // 24 is the length of "standard::content-type: ", so the rest starts at the value and is then
  // cut at the line's end.
  std::string rest = r.out.substr(at + 24);
  return rest.substr(0, rest.find('\n'));
}

TEST_F(CliMime, ContentTypesAgreeWithTheDesktop)
{
  folvan::CharPtr gio(g_find_program_in_path("gio"));
  ASSERT_TRUE(gio) << "gio (libglib2.0-bin) is needed to compare with the desktop";
  std::string dir = qtest::make_temp_dir("sniffed");
  std::string random;
  // A fixed seed makes the noise the same bytes in every run, so a disagreement can be repeated.
  // The 32-bit sum wraps; the first step gives 3554416254, and its bits 16 to 23 give the byte
  // 0xdc.
  guint32 seed = 12345;
  for (int i = 0; i < 200; i++) {
    seed = seed * 1103515245u + 12345u;
    random += (char)(seed >> 16);
  }
  // The cases set name, contents and mode against each other: scripts with and without the execute
  // bit, a PNG with and without its extension, a name known as a whole, and a .png that holds only
  // "x".
  struct {
    const char *name;
    std::string contents;
    int mode;
  } files[] = {
      {"program", kElf, 0755},
      {"script", "#!/bin/sh\necho hello\n", 0755},
      {"bash-script", "#!/bin/bash\nexit 0\n", 0644},
      {"image", "\x89PNG\r\n\x1a\n" + std::string(40, 'x'), 0644},
      {"packed", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10), 0644},
      {"letter", "Dear reader,\nthis is plain text.\n", 0644},
      {"noise", random, 0644},
      {"photo.png", "\x89PNG\r\n\x1a\n", 0644},
      {"Makefile", "all:\n", 0644},
      {"notes.png", "x", 0644},
  };
  std::vector<std::string> args = {"mime"};
  for (const auto &f : files) {
    qtest::write_file(dir + "/" + f.name, f.contents, f.mode);
    args.push_back(dir + "/" + f.name);
  }
  // One call types all the files; each answer is then found by its path and the tab after it.
  auto r = vfs(args);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const auto &f : files) {
    SCOPED_TRACE(f.name);
    std::string path = dir + "/" + f.name;
    std::string ours = r.out.substr(r.out.find(path + "\t") + path.size() + 1);
    ours = ours.substr(0, ours.find('\n'));
    EXPECT_EQ(ours, desktop_type(path));
  }
}

TEST(CliMonitor, PrintsEventsUntilInterrupted)
{
  std::string dir = qtest::make_temp_dir("monitored");
  std::string program = qtest::stage_bin("quintrel-vfs");
  gchar *argv[] = {program.data(), const_cast<gchar *>("monitor"), dir.data(), nullptr};
  GPid pid;
  gint out_fd;
  folvan::ErrorPtr err;
  // The child is left for the test to collect, since the waitpid at the end needs its exit status.
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                       nullptr, &pid, nullptr, &out_fd, nullptr, err.out()))
      << err->message;
  std::string out;
  auto read_until = [&](const std::string &wanted) {
    // Polls in steps of 100 ms so that the five-second limit is checked even when nothing comes.
    // The text is never emptied, so a line that came along with an earlier one is still found; end
    // of file stops the wait early.
    gint64 end = g_get_monotonic_time() + 5 * G_TIME_SPAN_SECOND;
    while (out.find(wanted) == std::string::npos && g_get_monotonic_time() < end) {
      GPollFD fd = {out_fd, G_IO_IN, 0};
      if (g_poll(&fd, 1, 100) <= 0)
        continue;
      char buf[4096];
      ssize_t n = read(out_fd, buf, sizeof buf);
      if (n <= 0)
        break;
      out.append(buf, (size_t)n);
    }
    return out.find(wanted) != std::string::npos;
  };
  ASSERT_TRUE(read_until("watching\t1\n")) << out;
  qtest::write_file(dir + "/new", "x");
  EXPECT_TRUE(read_until("created\t" + dir + "/new\n")) << out;
  // A rename inside the folder is reported as a deletion of the old name and a creation of the new
  // one.
  g_rename((dir + "/new").c_str(), (dir + "/renamed").c_str());
  EXPECT_TRUE(read_until("deleted\t" + dir + "/new\n")) << out;
  EXPECT_TRUE(read_until("created\t" + dir + "/renamed\n")) << out;
  g_unlink((dir + "/renamed").c_str());
  EXPECT_TRUE(read_until("deleted\t" + dir + "/renamed\n")) << out;
  // An interrupt must lead to an orderly exit with status 0; death by the signal itself would fail
  // WIFEXITED.
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  close(out_fd);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

/* A running "monitor" child and what it printed so far. */
struct MonitorChild {
  // 0 means that no child was started; the test checks for it, and the destructor then has nothing
  // to end or close.
  GPid pid = 0;
  gint out_fd = -1;
  std::string out;

  explicit MonitorChild(std::vector<std::string> names)
  {
    std::vector<std::string> args = {qtest::stage_bin("quintrel-vfs"), "monitor"};
    args.insert(args.end(), names.begin(), names.end());
    // The pointers lead into the strings of args, so they are taken only after args is complete;
    // adding to it later could move them.
    std::vector<gchar *> argv;
    for (auto &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid, nullptr, &out_fd, nullptr, nullptr))
      pid = 0;
  }
  // Kills and collects the child also when a failed ASSERT leaves the test early, so none is left
  // running.
  ~MonitorChild()
  {
    if (pid != 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      g_spawn_close_pid(pid);
      close(out_fd);
    }
  }
  // Searches all the output so far, not just the new part, and gives up after five seconds or at
  // end of file.
  bool read_until(const std::string &wanted)
  {
    gint64 end = g_get_monotonic_time() + 5 * G_TIME_SPAN_SECOND;
    while (out.find(wanted) == std::string::npos && g_get_monotonic_time() < end) {
      GPollFD fd = {out_fd, G_IO_IN, 0};
      if (g_poll(&fd, 1, 100) <= 0)
        continue;
      char buf[4096];
      ssize_t n = read(out_fd, buf, sizeof buf);
      if (n <= 0)
        break;
      out.append(buf, (size_t)n);
    }
    return out.find(wanted) != std::string::npos;
  }
};

TEST(CliMonitor, AFolderDeletedAndMadeAgainIsWatchedAgain)
{
  std::string top = qtest::make_temp_dir("monitored");
  std::string dir = top + "/again", later = top + "/later";
  ASSERT_EQ(g_mkdir(dir.c_str(), 0755), 0);
  // One folder that exists, one that does not yet.
  MonitorChild child({dir, later});
  ASSERT_NE(child.pid, 0);
  // Both names count as watched, although "later" does not exist yet.
  ASSERT_TRUE(child.read_until("watching\t2\n")) << child.out;

  ASSERT_EQ(g_rmdir(dir.c_str()), 0);
  // The deletion is awaited before the folder is made again, so that the two steps are seen as
  // separate events.
  EXPECT_TRUE(child.read_until("deleted\t" + dir + "\n")) << child.out;
  ASSERT_EQ(g_mkdir(dir.c_str(), 0755), 0);
  EXPECT_TRUE(child.read_until("created\t" + dir + "\n")) << child.out;
  // The new folder is a different one under the same name. An event from inside it shows that the
  // watch was set up again, not merely that the name came back.
  qtest::write_file(dir + "/inside", "x");
  EXPECT_TRUE(child.read_until("created\t" + dir + "/inside\n")) << child.out;

  ASSERT_EQ(g_mkdir(later.c_str(), 0755), 0);
  EXPECT_TRUE(child.read_until("created\t" + later + "\n")) << child.out;
  // Written only after the folder's own creation was waited for, and it shows that a folder
  // missing at the start is watched inside once it appears.
  qtest::write_file(later + "/x", "x");
  EXPECT_TRUE(child.read_until("created\t" + later + "/x\n")) << child.out;
}

} // namespace
