// quintrel-vfs tried as a hostile or careless user would: a folder swapped for a link to the
// outside while recursive operations run, replacing on a full disk, interrupts in the middle
// of copies, a rename that fails for a reason of its own, and a move into a bind mount of
// its own descendant. Each case checks what must never happen: a file outside changed or
// gone, an old file lost, a truncated file under a final name.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"

namespace
{

bool contains(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

bool present(const std::string &name)
{
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

std::string vfs()
{
  return qtest::stage_bin("quintrel-vfs");
}

std::string quote(const std::string &s)
{
  return folvan::CharPtr(g_shell_quote(s.c_str())).get();
}

/* Every file below dir with its mode and owner, then the checksums of their contents. */
std::string fingerprint(const std::string &dir)
{
  qtest::Result r = qtest::run({"bash", "-c",
                                "cd " + quote(dir) + " && find . -printf '%p %m %u:%g\\n' | sort && "
                                "find . -type f -print0 | sort -z | xargs -0 md5sum"});
  return r.out;
}

/* Swaps two names (a folder and a link) as fast as it can until stopped. */
class Racer
{
public:
  Racer(const std::string &a, const std::string &b)
      : thread_([=, this] {
          while (!stop_)
            renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        })
  {
  }
  ~Racer()
  {
    stop_ = true;
    thread_.join();
  }

private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

/* A command line run in a private mount namespace (as root, or as the namespace's root). */
qtest::Result in_mount_namespace(const std::string &script)
{
  return qtest::run({"unshare", geteuid() == 0 ? "-m" : "-rm", "--propagation", "private", "bash",
                     "-c", script});
}

class Faults : public testing::Test
{
protected:
  void SetUp() override
  {
    /* a folder another user can reach (the sandbox is private to us) */
    gchar *d = g_strdup("/tmp/quintrel-faults-XXXXXX");
    ASSERT_NE(g_mkdtemp(d), nullptr);
    dir_ = d;
    g_free(d);
    chmod(dir_.c_str(), 0755);
  }
  void TearDown() override
  {
    qtest::run({"chmod", "-R", "u+rwx", dir_});
    qtest::run({"rm", "-rf", dir_});
  }

  bool can_mount()
  {
    return in_mount_namespace("mount -t tmpfs -o size=64k tmpfs " + quote(dir_)).status == 0;
  }

  std::string dir_;
};

TEST_F(Faults, AFolderSwappedForALinkNeverLetsARecursiveOperationOutOfTheTree)
{
  /* tree/sub and the link tree/lnk -> outside trade places all the time the verb runs; the
   * outside folder holds files of the same names, owned by someone else, with other modes */
  std::string other = "/dev/shm/quintrel-faults-" + std::to_string(getpid());
  bool cross = false;
  struct Case {
    const char *name;
    std::vector<std::string> (*argv)(const std::string &tree, const std::string &other);
  };
  const Case cases[] = {
      /* the mode change must not reach the outside files through the link */
      {"chmod -R", [](const std::string &t, const std::string &) -> std::vector<std::string> {
         return {vfs(), "chmod", "-R", "--skip-errors", "0700", t};
       }},
      /* chown to ourselves: only who owns the outside files tells whether it got there */
      {"chown -R", [](const std::string &t, const std::string &) -> std::vector<std::string> {
         return {vfs(), "chown", "-R", "--skip-errors",
                 std::to_string(geteuid()) + ":" + std::to_string(getegid()), t};
       }},
      {"delete", [](const std::string &t, const std::string &) -> std::vector<std::string> {
         return {vfs(), "delete", "--skip-errors", t};
       }},
      /* across file systems: copied, then the sources removed */
      {"move to another file system",
       [](const std::string &t, const std::string &o) -> std::vector<std::string> {
         return {vfs(), "move", "--skip-errors", t, o + "/moved"};
       }},
  };
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  struct stat a, b;
  cross = stat(other.c_str(), &a) == 0 && stat(dir_.c_str(), &b) == 0 && a.st_dev != b.st_dev;

  std::string outside = dir_ + "/outside";
  for (int i = 0; i < 120; ++i)
    qtest::write_file(outside + "/f" + std::to_string(i), "outside " + std::to_string(i), 0640);
  qtest::write_file(outside + "/deeper/g", "outside g", 0640);
  if (geteuid() == 0)
    qtest::run({"chown", "-R", "nobody:nogroup", outside});
  const auto before = fingerprint(outside);

  for (const auto &c : cases) {
    if (std::string(c.name) == "move to another file system" && !cross) {
      ADD_FAILURE() << "/dev/shm is on the sandbox's file system: the move case is not run";
      continue;
    }
    for (int trial = 0; trial < 3; ++trial) {
      SCOPED_TRACE(std::string(c.name) + ", trial " + std::to_string(trial));
      std::string tree = dir_ + "/tree";
      qtest::run({"rm", "-rf", tree, other + "/moved"});
      for (int i = 0; i < 120; ++i)
        qtest::write_file(tree + "/sub/f" + std::to_string(i), "inside", 0644);
      qtest::write_file(tree + "/sub/deeper/g", "inside g", 0644);
      ASSERT_EQ(symlink(outside.c_str(), (tree + "/lnk").c_str()), 0);
      {
        Racer racer(tree + "/sub", tree + "/lnk");
        qtest::run(c.argv(tree, other));
      }
      EXPECT_EQ(fingerprint(outside), before) << "a file outside the tree was changed or removed";
    }
  }
  qtest::run({"rm", "-rf", other});
}

TEST_F(Faults, ReplacingOnAFullDiskKeepsTheOldFile)
{
  if (!can_mount())
    GTEST_SKIP() << "no private mount namespace here (needs root, or unshare with user "
                    "namespaces): a full disk cannot be made";
  std::string disk = dir_ + "/disk", src = dir_ + "/src";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  qtest::write_file(src + "/big", std::string(15 << 20, 'n'));
  qtest::write_file(src + "/small", "small and new");
  /* an 8 MiB disk holding a 4 MiB file: the 15 MiB that replace it do not fit */
  std::string d = quote(disk), big = quote(src + "/big"), small = quote(src + "/small");
  std::string script = "mount -t tmpfs -o size=8m tmpfs " + d + " || exit 99\n"
                       "head -c 4194304 /dev/urandom > " + d + "/big\n"
                       "echo old-small > " + d + "/small\n"
                       "sum=$(md5sum < " + d + "/big)\n"
                       "check() { [ \"$(md5sum < " + d + "/big)\" = \"$sum\" ] && echo \"$1 intact\"; "
                       "ls -A " + d + " | tr '\\n' ' '; echo; }\n" +
                       quote(vfs()) + " copy --replace-all " + big + " " + d + " >/dev/null; echo copy=$?\n"
                       "check copy\n" +
                       quote(vfs()) + " move --replace-all " + big + " " + d + " >/dev/null; echo move=$?\n"
                       "check move\n" +
                       quote(vfs()) + " copy --replace-all --skip-errors " + big + " " + small +
                       " " + d + " >/dev/null; echo skip=$?\n"
                       "check skip\n"
                       "cat " + d + "/small; echo\n";
  qtest::Result r = in_mount_namespace(script);
  ASSERT_NE(r.status, 99) << r.err;
  std::vector<std::string> out = qtest::split_lines(r.out);
  ASSERT_EQ(out.size(), 10u) << r.out << r.err;
  for (int i = 0; i < 3; ++i) {
    const char *what[] = {"copy", "move", "skip"};
    SCOPED_TRACE(what[i]);
    EXPECT_EQ(out[3 * i], std::string(what[i]) + "=1");
    EXPECT_EQ(out[3 * i + 1], std::string(what[i]) + " intact") << "the old file was lost";
    EXPECT_EQ(out[3 * i + 2], "big small ") << "a temporary file was left behind";
  }
  EXPECT_EQ(out[9], "small and new") << "the job did not go on after the failed replace";
  EXPECT_TRUE(contains(r.err, "No space left on device")) << r.err;
  EXPECT_EQ(qtest::read_file(src + "/big").size(), 15u << 20) << "the move lost its source";
}

/* Starts argv; returns its pid (standard output and error discarded). */
pid_t spawn(const std::vector<std::string> &argv)
{
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char *> args;
    for (const auto &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

/* Bytes in use on the file system of dir: a copy being written has no name to measure. */
off_t used_on(const std::string &dir)
{
  struct statvfs sv;
  return statvfs(dir.c_str(), &sv) == 0 ? (off_t)((sv.f_blocks - sv.f_bfree) * sv.f_frsize) : 0;
}

TEST_F(Faults, AnInterruptedCopyLeavesOnlyCompleteFilesUnderFinalNames)
{
  /* in memory, so that the copy is fast and the disk stays free for other tests */
  std::string base = "/dev/shm/quintrel-interrupt-" + std::to_string(getpid());
  std::string src = base + "/src";
  ASSERT_EQ(qtest::run({"mkdir", "-p", src + "/folder"}).status, 0);
  for (int i = 0; i < 4; ++i)
    qtest::run({"bash", "-c", "head -c 64M < <(yes quintrel" + std::to_string(i) + ") > " +
                                  quote(src + "/folder/part" + std::to_string(i))});
  chmod((src + "/folder").c_str(), 0755);
  const off_t total = 4 * (64 << 20);

  struct Case {
    int signo;
    double at; /* the share of the data written when the signal is sent */
  };
  const Case cases[] = {{SIGINT, 0.1}, {SIGTERM, 0.4}, {SIGHUP, 0.6}, {SIGINT, 0.8}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signo)) + " at " + std::to_string(c.at));
    std::string dst = base + "/dst";
    int status = 0;
    bool exited = false;
    /* a loaded machine may let the copy run past the mark between two looks: try again */
    for (int attempt = 0; attempt < 5; ++attempt) {
      qtest::run({"rm", "-rf", dst});
      const off_t start = used_on(base);
      pid_t pid = spawn({vfs(), "copy", src, dst});
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      exited = false;
      while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
          exited = true;
          break;
        }
        if (used_on(base) - start >= (off_t)(c.at * total)) {
          kill(pid, c.signo);
          break;
        }
      }
      if (!exited) {
        waitpid(pid, &status, 0);
        break;
      }
    }
    ASSERT_FALSE(exited) << "the copy ended before it could be interrupted";
    /* late in the copy the last file may complete before the signal is handled: then the
     * copy ends as finished, and what it left must still be whole */
    const bool by_signal = WIFSIGNALED(status) && WTERMSIG(status) == c.signo;
    const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(by_signal || finished)
        << "the program did not end by the signal it was sent (status " << status << ")";
    /* every name is complete, nothing half-made stays, folders have their modes */
    qtest::Result files = qtest::run({"find", dst, "-mindepth", "1", "-printf", "%P %y %m\n"});
    for (const auto &line : qtest::split_lines(files.out)) {
      std::string name = line.substr(0, line.find(' '));
      EXPECT_FALSE(contains(name, ".part")) << "a temporary file was left: " << name;
      if (contains(line, " d ")) {
        EXPECT_TRUE(g_str_has_suffix(line.c_str(), " 755")) << line;
      } else if (!contains(name, ".part")) {
        EXPECT_EQ(qtest::run({"cmp", "-s", src + "/" + name, dst + "/" + name}).status, 0)
            << name << " is under its final name but not complete";
      }
    }
  }
  qtest::run({"rm", "-rf", base});
}

TEST_F(Faults, ARenameThatFailsForItsOwnReasonIsReportedAndNotCopied)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run the move as another user";
  /* nobody may read the file but not take it out of root's folder: the rename fails with
   * EACCES, which copying cannot mend */
  std::string src = dir_ + "/src", dst = dir_ + "/dst";
  qtest::write_file(src + "/f", "stays", 0644);
  ASSERT_EQ(mkdir(dst.c_str(), 0777), 0);
  chmod(dst.c_str(), 0777);
  qtest::Result r =
      qtest::run(qtest::as_nobody({vfs(), "move", src + "/f", dst + "/f"}), qtest::home_env(dir_));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "Failed to move \"" + src + "/f\" to \"" + dst + "/f\"") &&
              contains(r.err, "Permission denied"))
      << r.err;
  EXPECT_FALSE(contains(r.err, "Failed to copy")) << r.err;
  EXPECT_FALSE(present(dst + "/f")) << "the move copied what it could not move";
  EXPECT_EQ(qtest::read_file(src + "/f"), "stays");
}

TEST_F(Faults, AMoveIntoABindMountOfItsOwnDescendantIsRefused)
{
  if (!can_mount())
    GTEST_SKIP() << "no private mount namespace here (needs root, or unshare with user "
                    "namespaces): a bind mount cannot be made";
  std::string top = dir_ + "/top", bm = dir_ + "/bm";
  qtest::write_file(top + "/mid/low/leaf", "leaf");
  ASSERT_EQ(mkdir(bm.c_str(), 0755), 0);
  std::string script = "mount --bind " + quote(top + "/mid/low") + " " + quote(bm) +
                       " || exit 99\n" + quote(vfs()) + " move " + quote(top) + " " + quote(bm) +
                       "; echo move=$?\n" + quote(vfs()) + " copy " + quote(top) + " " +
                       quote(bm) + "; echo copy=$?\n" + "find " + quote(top) +
                       " -mindepth 1 | wc -l\n";
  qtest::Result r = in_mount_namespace(script);
  ASSERT_NE(r.status, 99) << r.err;
  EXPECT_EQ(r.out, "move=1\ncopy=1\n3\n") << r.err;
  EXPECT_TRUE(contains(r.err, "Cannot move the folder \"" + top + "\" into itself")) << r.err;
  EXPECT_TRUE(contains(r.err, "Cannot copy the folder \"" + top + "\" into itself")) << r.err;
  EXPECT_EQ(qtest::read_file(top + "/mid/low/leaf"), "leaf");
}

} // namespace
