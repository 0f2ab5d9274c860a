// quintrel-vfs ls as a child process: rows in the model's order with its texts and the
// statusbar line, the options, failures, and --watch following another program's changes.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <regex>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"

namespace
{

// Runs "quintrel-vfs ls" as a child process on a new temporary folder for each test and compares
// its exit status, standard output and standard error with fixed expectations. One-shot listings
// go through ls(), which hands back the finished result, and lines() splits that into the rows
// with the statusbar last. The watch tests use Watcher instead, which keeps the child running and
// gathers its output in one growing text. They wait for the first statusbar before touching the
// folder, so that later changes arrive as events and not as part of the first listing.
class Ls : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    std::string data = qtest::sandbox() + "/system/share";
    // The package is compiled only when its cache is absent, so a sandbox that already holds one
    // keeps it.
    if (!qtest::exists(data + "/mime/mime.cache"))
      qtest::compile_mime_package(data, qtest::read_file(qtest::fixture("mime/quintrel-test.xml")));
  }
  void SetUp() override { dir_ = qtest::make_temp_dir("ls"); }

  static qtest::Result ls(std::vector<std::string> args)
  {
    args.insert(args.begin(), {qtest::stage_bin("quintrel-vfs"), "ls"});
    return qtest::run(args);
  }
  /* The lines of out without the last one (the statusbar), and that one. */
  static std::vector<std::string> lines(const std::string &out)
  {
    std::vector<std::string> result;
    folvan::StrvPtr split(g_strsplit(out.c_str(), "\n", -1));
    // Empty pieces are dropped: the newline that ends the output leaves one after the split, and
    // it would count as a row. "a\nb\n" gives two strings.
    for (gchar **l = split.get(); *l != nullptr; l++)
      if (**l != '\0')
        result.emplace_back(*l);
    return result;
  }

  std::string dir_;
};

TEST_F(Ls, RowsInTheModelsOrderThenTheStatusbar)
{
  // The sizes add up to the statusbar's total: 2048 + 4 + 0 and 4096 for the folder make 6148
  // bytes, shown as 6.0 kB in units of 1024. The folder's share relies on a file system that gives
  // a new folder 4096 bytes.
  qtest::write_file(dir_ + "/a10.txt", std::string(2048, 'x'));
  qtest::write_file(dir_ + "/a9.txt", "nine");
  qtest::write_file(dir_ + "/B.txt", "");
  qtest::write_file(dir_ + "/.hidden", "h");
  ASSERT_EQ(g_mkdir((dir_ + "/zdir").c_str(), 0755), 0);
  // Access and modification time both go to a fixed day in 2011, so this row must show a date
  // while the others, just written, show "Today".
  struct timespec times[2] = {{1300000000, 0}, {1300000000, 0}};
  utimensat(AT_FDCWD, (dir_ + "/a9.txt").c_str(), times, 0);

  qtest::Result r = ls({dir_});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out = lines(r.out);
  // Four visible entries and the statusbar; ".hidden" is left out until --hidden is given.
  ASSERT_EQ(out.size(), 5u) << r.out;
  char date[32];
  time_t t = 1300000000;
  // "%x" is rendered in this process's locale and time zone, so the child has to run under the
  // same ones for the texts to match.
  strftime(date, sizeof date, "%x", localtime(&t));
  // The default order puts the capital B before the small a, 9 before 10 by number, and the folder
  // among the files by its name.
  EXPECT_EQ(out[0], "B.txt\t0 B\tplain text document\tToday");
  EXPECT_EQ(out[1], std::string("a9.txt\t4 B\tplain text document\t") + date);
  EXPECT_EQ(out[2], "a10.txt\t2.0 kB\tplain text document\tToday");
  EXPECT_EQ(out[3], "zdir\t4.0 kB\tfolder\tToday");
  EXPECT_TRUE(std::regex_match(out[4], std::regex("4 items \\(6.0 kB\\), Free space: .+")))
      << out[4];

  // By falling size the files are 2048, 4, 1 and 0 bytes, with the folder ahead of them. The
  // hidden file now counts, which makes five items and six lines.
  r = ls({"--sort", "size", "--descending", "--folders-first", "--hidden", "--date-style", "iso",
          "--columns", "name,size,permissions,date-modified", dir_});
  ASSERT_EQ(r.status, 0) << r.err;
  out = lines(r.out);
  ASSERT_EQ(out.size(), 6u) << r.out;
  char iso[32];
  strftime(iso, sizeof iso, "%Y-%m-%d %H:%M:%S", localtime(&t));
  EXPECT_TRUE(g_str_has_prefix(out[0].c_str(), "zdir\t4.0 kB\tdrwxr-xr-x\t")) << out[0];
  EXPECT_TRUE(g_str_has_prefix(out[1].c_str(), "a10.txt\t")) << out[1];
  // Only this row has a known time, so it is compared whole; the others are compared up to the
  // columns that do not depend on when the test runs.
  EXPECT_EQ(out[2], std::string("a9.txt\t4 B\t-rw-r--r--\t") + iso);
  EXPECT_TRUE(g_str_has_prefix(out[3].c_str(), ".hidden\t1 B\t")) << out[3];
  EXPECT_TRUE(g_str_has_prefix(out[4].c_str(), "B.txt\t0 B\t")) << out[4];
  EXPECT_TRUE(g_str_has_prefix(out[5].c_str(), "5 items (")) << out[5];

  r = ls({"--sort", "none", "--columns", "name", dir_});
  ASSERT_EQ(r.status, 0) << r.err;
  qtest::Result peer = qtest::run({"ls", "-U", dir_});
  // Cuts off the statusbar: the search starts before the final newline and finds the one that ends
  // the last row, which is kept. "a\nb\n2 items\n" becomes "a\nb\n".
  EXPECT_EQ(r.out.substr(0, r.out.rfind('\n', r.out.size() - 2) + 1), peer.out)
      << "natural order is the order the folder is read in";
}

TEST_F(Ls, Failures)
{
  qtest::write_file(dir_ + "/plain", "");
  // Status 1 stands for a folder that could not be listed, status 2 for a wrong command line.
  const struct {
    std::vector<std::string> args;
    int status;
    const char *message;
  } cases[] = {
      {{dir_ + "/missing"}, 1, "quintrel-vfs: ls: "},
      {{dir_ + "/plain"}, 1, "quintrel-vfs: ls: \""},
      {{"--sort", "colour", dir_}, 2, "unknown sort column \"colour\""},
      {{"--date-style", "fancy", dir_}, 2, "unknown date style \"fancy\""},
      {{"--columns", "name,none", dir_}, 2, "bad column list"},
      {{}, 2, "give exactly one folder"},
  };
  for (const auto &c : cases) {
    qtest::Result r = ls(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(c.status != 1 || r.out.empty()) << "nothing printed on failure: " << r.out;
  }
  /* a folder the user may not read: the listing's failure, not an empty folder */
  if (geteuid() == 0) {
    // Root may read any folder, so the check has to run the program as another user, and switching
    // user takes root. For other users this part is skipped.
    gchar *tmp = g_strdup("/tmp/quintrel-ls-XXXXXX");
    ASSERT_NE(g_mkdtemp(tmp), nullptr);
    std::string locked = std::string(tmp) + "/locked";
    g_free(tmp);
    // g_mkdtemp makes the folder with mode 0700. Opening it lets "nobody" reach "locked", so that
    // the refusal comes from the listed folder itself and not from its parent.
    chmod((locked.substr(0, locked.rfind('/'))).c_str(), 0755);
    ASSERT_EQ(g_mkdir(locked.c_str(), 0700), 0);
    qtest::Result r = qtest::run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                  "--", qtest::stage_bin("quintrel-vfs"), "ls", locked},
                                 {"HOME=/tmp", "XDG_CACHE_HOME=/tmp/.quintrel-none"});
    // The result is already held in r, so the folder can go before the checks.
    qtest::run({"rm", "-rf", locked.substr(0, locked.rfind('/'))});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
  }
}

/* A running "ls --watch": its output read line by line as it comes. */
class Watcher
{
public:
  explicit Watcher(const std::string &dir)
  {
    std::string vfs = qtest::stage_bin("quintrel-vfs");
    const char *argv[] = {vfs.c_str(), "ls",        "--watch", "--columns",
                          "name,size", dir.c_str(), nullptr};
    // The child must not be reaped by GLib, because wait_exit(), stop() and the destructor collect
    // it with waitpid themselves.
    started_ = g_spawn_async_with_pipes(nullptr, const_cast<char **>(argv), nullptr,
                                        G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_, nullptr,
                                        &out_, &err_, nullptr);
    if (started_)
      fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  // Acts only while the child is still owned. wait_exit() and stop() clear started_ when they have
  // collected it, so no process is signalled and no pipe closed twice.
  ~Watcher()
  {
    if (started_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      close(out_);
      close(err_);
    }
  }
  bool started() const { return started_; }
  /* Reads until a line equal to line arrives (or ten seconds pass); TRUE when it did. */
  bool wait_for(const std::string &line)
  {
    // Text from earlier reads counts too, so a line that has already come is found without
    // reading.
    gint64 end = g_get_monotonic_time() + 10 * G_TIME_SPAN_SECOND;
    while (g_get_monotonic_time() < end) {
      if (seen(line))
        return true;
      read_some();
    }
    return seen(line);
  }
  /* Reads until a line starting with prefix arrives. */
  bool wait_for_prefix(const std::string &prefix)
  {
    gint64 end = g_get_monotonic_time() + 10 * G_TIME_SPAN_SECOND;
    // The added newlines tie the prefix to the start of a line, the first one included. The rest
    // of that line may still be on its way.
    while (("\n" + text_).find("\n" + prefix) == std::string::npos && g_get_monotonic_time() < end)
      read_some();
    return ("\n" + text_).find("\n" + prefix) != std::string::npos;
  }
  /* Waits (up to ten seconds) for the program to end by itself; its exit status, -1 when it
   * did not end. Its standard error is kept. */
  int wait_exit()
  {
    int status = -1;
    pid_t done = 0;
    // 1000 rounds of 10 ms make the ten seconds; waitpid gives 0 as long as the child runs.
    for (int i = 0; i < 1000 && (done = waitpid(pid_, &status, WNOHANG)) == 0; i++)
      g_usleep(10000);
    if (done != pid_)
      return -1;
    started_ = false;
    close(out_);
    char buf[4096];
    ssize_t n;
    // This pipe still blocks, which is fine once the child has ended: the read returns what is
    // left and then end of file. Standard output is closed unread, so wait for expected lines
    // before calling this.
    while ((n = read(err_, buf, sizeof buf)) > 0)
      err_text_.append(buf, (size_t)n);
    close(err_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string &err_text() const { return err_text_; }
  int count(const std::string &line) const
  {
    int n = 0;
    std::string all = "\n" + text_;
    // Moves on by one character only, so the newline that ends one match can begin the next:
    // "x\nx\n" counts two.
    for (size_t at = 0; (at = all.find("\n" + line + "\n", at)) != std::string::npos; at++)
      n++;
    return n;
  }
  /* Ends the watch as an interrupt would; its exit status. */
  int stop()
  {
    kill(pid_, SIGINT);
    int status = -1;
    // Waits without a time limit, so the program has to react to the interrupt. Death by a signal
    // gives -1, not a status.
    waitpid(pid_, &status, 0);
    started_ = false;
    close(out_);
    close(err_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string &text() const { return text_; }

private:
  // The pipe does not block, so with nothing to read this sleeps 10 ms; the waiting loops neither
  // spin nor hang past their deadline.
  void read_some()
  {
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n > 0)
      text_.append(buf, (size_t)n);
    else
      g_usleep(10000);
  }
  bool seen(const std::string &line) const
  {
    // The closing newline demands a complete line, so a half-read one does not match.
    return ("\n" + text_).find("\n" + line + "\n") != std::string::npos;
  }

  GPid pid_ = 0;
  gint out_ = -1;
  gint err_ = -1;
  // TRUE while the child is uncollected and both pipes are open.
  bool started_ = false;
  std::string text_;
  std::string err_text_;
};

TEST_F(Ls, WatchFollowsAnotherProgramUntilInterrupted)
{
  qtest::write_file(dir_ + "/b", "bb");
  qtest::write_file(dir_ + "/d", "");
  Watcher watcher(dir_);
  ASSERT_TRUE(watcher.started());
  ASSERT_TRUE(watcher.wait_for_prefix("2 items (2 B), Free space: ")) << watcher.text();
  // The rows start as b, d. "a" comes in at 0, d leaves from 2 and e enters at 2, then b leaves
  // from 1, which gives the positions expected below.
  qtest::Result r = qtest::run({"sh", "-c", "cd '" + dir_ + "' && : > a && mv d e && rm b"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(watcher.wait_for("removed\t1\tb\t2 B")) << watcher.text();
  g_usleep(400 * 1000);
  ASSERT_TRUE(watcher.wait_for("removed\t1\tb\t2 B"));
  for (const char *line :
       {"added\t0\ta\t0 B", "removed\t2\td\t0 B", "added\t2\te\t0 B", "removed\t1\tb\t2 B"})
    EXPECT_EQ(watcher.count(line), 1) << line << "\n" << watcher.text();
  /* a file replaced the way editors save: a change of its row */
  r = qtest::run({"sh", "-c", "cd '" + dir_ + "' && printf 12345 > .new && mv .new a"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(watcher.wait_for("changed\t0\ta\t5 B")) << watcher.text();
  EXPECT_EQ(watcher.text().find(".new"), std::string::npos) << "hidden files stay hidden";
  // An interrupt is the normal way to end a watch, hence status 0.
  EXPECT_EQ(watcher.stop(), 0);
}

TEST_F(Ls, WatchEndsWhenTheFolderGoes)
{
  std::string d = dir_ + "/gone";
  ASSERT_EQ(g_mkdir(d.c_str(), 0755), 0);
  Watcher watcher(d);
  ASSERT_TRUE(watcher.wait_for_prefix("0 items, Free space: ")) << watcher.text();
  qtest::run({"rm", "-rf", d});
  // Must come before wait_exit(), which reads no more standard output.
  ASSERT_TRUE(watcher.wait_for("deleted\t" + d)) << watcher.text();
  EXPECT_EQ(watcher.wait_exit(), 1) << "a watch that ended by itself is not a success";
  EXPECT_EQ(watcher.err_text(),
            "quintrel-vfs: ls: the folder \"" + d + "\" was deleted; the watch ended\n");
}

} // namespace
