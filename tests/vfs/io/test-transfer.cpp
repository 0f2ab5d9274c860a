// The copy primitive and the transfer job: faithful copies of every file kind, duplicate
// names, and the fault matrix (stop, read and write errors, truncated sources, same file
// through links, folders into themselves, cancels, moves across file systems, odd names,
// long paths, a 4 GiB sparse file). Each fault checks that nothing was lost, nothing
// half-made remains, and that the job said what happened.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-job.h"
#include "tests/support/quintrel-test.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-transfer.h"
#include "vfs/io/folvan-vfs-io-transfer-private.h"
#include "vfs/jobs/folvan-vfs-transfer-job.h"
#include "vfs/core/folvan-vfs.h"

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::PathListPtr;
using folvan::PathPtr;

namespace
{

// A name that makes no path is reported as a failure with that name, yet the empty pointer is
// still returned and the test goes on.
PathPtr path(const std::string &name)
{
  PathPtr p(folvan_vfs_path_new(name.c_str(), nullptr));
  EXPECT_TRUE(p) << name;
  return p;
}

// The entry itself is examined, so a link reports as a link. The struct starts zeroed: after a
// failed lstat the caller compares zeros, not leftover memory.
struct stat lstat_of(const std::string &name)
{
  struct stat st {
  };
  EXPECT_EQ(lstat(name.c_str(), &st), 0) << name;
  return st;
}

// Uses lstat, so a link whose target is missing still counts as present.
bool present(const std::string &name)
{
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

/* The temporary files beside target (hidden names that end in ".part"). */
std::vector<std::string> temporaries(const std::string &target)
{
  // Cuts at the last slash, so "/x/copy" is searched for in "/x". The target has to contain a
  // slash.
  std::string folder = target.substr(0, target.rfind('/'));
  std::vector<std::string> found;
  GDir *dir = g_dir_open(folder.c_str(), 0, nullptr);
  // A folder that cannot be opened skips the loop and gives an empty list.
  for (const gchar *n; dir != nullptr && (n = g_dir_read_name(dir)) != nullptr;)
    if (n[0] == '.' && g_str_has_suffix(n, ".part"))
      found.push_back(folder + "/" + n);
  if (dir != nullptr)
    g_dir_close(dir);
  return found;
}

using Outcome = qtest::JobOutcome;
using qtest::run_job;

PathListPtr list_of(const std::vector<std::string> &names)
{
  PathListPtr l;
  // The list is released to the append call, which returns the new head for l to own again. Order
  // is kept, because sources and targets are matched by position.
  for (const auto &n : names)
    l.reset(folvan_vfs_path_list_append(l.release(), path(n).get()));
  return l;
}

FolvanVfsJob *copy_job(const std::vector<std::string> &sources,
                       const std::vector<std::string> &targets)
{
  return folvan_vfs_copy_files(list_of(sources).get(), list_of(targets).get(), nullptr);
}

FolvanVfsJob *move_job(const std::vector<std::string> &sources,
                       const std::vector<std::string> &targets)
{
  return folvan_vfs_move_files(list_of(sources).get(), list_of(targets).get(), nullptr);
}

/* Writes size bytes of a pattern that differs per mebibyte, so that misplaced data shows. */
void write_pattern(const std::string &name, size_t size)
{
  // A failed ASSERT leaves this helper only; the calling test carries on after it.
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string block(1 << 20, '\0');
  for (size_t done = 0, i = 0; done < size; ++i) {
    // Every 64th byte gets a letter and the rest stay zero. Mebibyte 0 starts with 'a', then 'b'
    // at offset 64; mebibyte 1 starts with 'b'. A block copied to a neighbouring place therefore
    // differs at its first byte; the pattern repeats after 26 MiB.
    for (size_t k = 0; k < block.size(); k += 64)
      block[k] = (char)('a' + (i + k / 64) % 26);
    // The last block is cut to what is left, so sizes that are not whole mebibytes come out exact.
    size_t n = std::min(block.size(), size - done);
    ASSERT_EQ(write(fd, block.data(), n), (ssize_t)n);
    done += n;
  }
  close(fd);
}

// Gives each test its own folder and removes it afterwards. The path is kept as text, and the
// tests build all their names below it.
class Transfer : public testing::Test
{
protected:
  void SetUp() override
  {
    folvan_vfs_init();
    dir_ = qtest::make_temp_dir("xfer");
  }
  void TearDown() override
  {
    /* big files go at once: other tests watch the free space of this disk */
    qtest::run({"chmod", "-R", "u+rwx", dir_});
    // rm can empty a folder only if its owner may write to and enter it, which is why the modes
    // are opened up first.
    qtest::run({"rm", "-rf", dir_});
    folvan_vfs_shutdown();
  }

  std::string dir_;
};

TEST_F(Transfer, CopiesEveryKindWithItsModeTimesAndLinkTarget)
{
  std::string src = dir_ + "/src", dst = dir_ + "/dst";
  qtest::write_file(src + "/plain", "plain text", 0644);
  qtest::write_file(src + "/private", "secret", 0600);
  qtest::write_file(src + "/script", "#!/bin/sh\n", 0750);
  qtest::write_file(src + "/readonly", "ro", 0444);
  qtest::write_file(src + "/empty", "", 0640);
  ASSERT_EQ(mkdir((src + "/closed").c_str(), 0700), 0);
  qtest::write_file(src + "/closed/inner", "in", 0600);
  ASSERT_EQ(symlink("plain", (src + "/link").c_str()), 0);
  // The target does not exist, so the copy can succeed only by reading the link and not by
  // following it.
  ASSERT_EQ(symlink("/nowhere/at/all", (src + "/broken").c_str()), 0);
  ASSERT_EQ(mkfifo((src + "/fifo").c_str(), 0620), 0);
  // The first entry is the access time, the second the modification time. Its nanoseconds are
  // checked below, so a copy that keeps whole seconds only would fail.
  const struct timespec old[2] = {{1000000000, 123456789}, {1234567890, 987654321}};
  ASSERT_EQ(utimensat(AT_FDCWD, (src + "/plain").c_str(), old, 0), 0);
  // Making a device node takes privileges. Without them devices is false and the check at the end
  // is left out.
  bool devices = mknod((src + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

  Outcome o = run_job(copy_job({src}, {dst}));
  // The message is evaluated only when the check fails, so at(0) is not reached with an empty
  // list.
  EXPECT_TRUE(o.errors.empty()) << o.errors.at(0);
  EXPECT_TRUE(o.questions.empty());
  // Only the top of the copied tree is announced as new, not each file in it.
  EXPECT_EQ(o.new_files, std::vector<std::string>{dst});
  EXPECT_DOUBLE_EQ(o.last_percent, 100.0);

  for (const char *name : {"plain", "private", "script", "readonly", "empty", "closed/inner"}) {
    SCOPED_TRACE(name);
    struct stat s = lstat_of(src + "/" + name), d = lstat_of(dst + "/" + name);
    EXPECT_TRUE(S_ISREG(d.st_mode));
    EXPECT_EQ(d.st_mode & 07777, s.st_mode & 07777);
    EXPECT_EQ(d.st_mtim.tv_sec, s.st_mtim.tv_sec);
    EXPECT_EQ(d.st_mtim.tv_nsec, s.st_mtim.tv_nsec);
    EXPECT_EQ(qtest::read_file(dst + "/" + name), qtest::read_file(src + "/" + name));
  }
  EXPECT_EQ(lstat_of(dst + "/plain").st_mtim.tv_nsec, 987654321);
  EXPECT_EQ(lstat_of(dst + "/closed").st_mode & 07777, 0700u);
  for (const char *name : {"link", "broken"}) {
    // readlink adds no terminator. The zeroed buffer and the one byte held back keep the text
    // terminated.
    char target[256] = {};
    ASSERT_GT(readlink((dst + "/" + name).c_str(), target, sizeof target - 1), 0) << name;
    // The std::string makes this compare characters; two plain pointers would be compared by
    // address.
    EXPECT_STREQ(target, name == std::string("link") ? "plain" : "/nowhere/at/all");
  }
  EXPECT_TRUE(S_ISFIFO(lstat_of(dst + "/fifo").st_mode));
  // Unlike the regular files above, the pipe's mode passes through the umask: with a umask of 022,
  // 0620 becomes 0600.
  EXPECT_EQ(lstat_of(dst + "/fifo").st_mode & 07777, 0620u & ~_folvan_vfs_io_get_umask());
  if (devices) {
    struct stat d = lstat_of(dst + "/null");
    EXPECT_TRUE(S_ISCHR(d.st_mode));
    EXPECT_EQ(d.st_rdev, makedev(1, 3));
  }
}

TEST_F(Transfer, SocketsCannotBeCopiedAndAreAskedAbout)
{
  std::string src = dir_ + "/src";
  ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  g_strlcpy(addr.sun_path, (src + "/sock").c_str(), sizeof addr.sun_path);
  // Binding creates the socket's entry in the folder, and closing the descriptor leaves it there
  // for the job to meet.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  close(fd);
  qtest::write_file(src + "/after", "a");

  // Yes answers "skip it?", so the job has to pass over the socket and still copy the file
  // "after".
  Outcome o = run_job(copy_job({src}, {dir_ + "/dst"}), FOLVAN_VFS_JOB_RESPONSE_YES);
  ASSERT_EQ(o.questions.size(), 1u);
  EXPECT_NE(o.questions[0].find("Special files cannot be copied.\n\nDo you want to skip it?"),
            std::string::npos)
      << o.questions[0];
  EXPECT_FALSE(present(dir_ + "/dst/sock"));
  EXPECT_EQ(qtest::read_file(dir_ + "/dst/after"), "a");
}

TEST_F(Transfer, CopiesOntoThemselvesCountUpTheirDuplicateNames)
{
  std::string a = dir_ + "/a b.txt";
  qtest::write_file(a, "data");
  const char *expected[] = {"copy of a b.txt", "another copy of a b.txt", "third copy of a b.txt",
                            "4th copy of a b.txt", "5th copy of a b.txt"};
  // Each round finds the names of the earlier rounds taken and moves on to the next one, so the
  // order of this table matters.
  for (const char *name : expected) {
    Outcome o = run_job(copy_job({a}, {a}));
    EXPECT_EQ(o.new_files, std::vector<std::string>{dir_ + "/" + name});
    EXPECT_EQ(qtest::read_file(dir_ + "/" + name), "data");
  }
  /* a copy of a copy is named after the original; a folder duplicates with its contents */
  Outcome again = run_job(copy_job({dir_ + "/copy of a b.txt"}, {dir_ + "/copy of a b.txt"}));
  // "copy of " is recognised and not stacked up as "copy of copy of". With the first five names in
  // use, the next free one is the 6th.
  EXPECT_EQ(again.new_files, std::vector<std::string>{dir_ + "/6th copy of a b.txt"});
  qtest::write_file(dir_ + "/d/x", "x");
  Outcome folder = run_job(copy_job({dir_ + "/d"}, {dir_ + "/d"}));
  EXPECT_EQ(qtest::read_file(dir_ + "/copy of d/x"), "x");
}

TEST_F(Transfer, TargetsStayOwnerOnlyUntilTheyAreComplete)
{
  std::string src = dir_ + "/public", dst = dir_ + "/copy";
  write_pattern(src, 24 << 20);
  chmod(src.c_str(), 0644);
  // Handed to the progress callback, which looks at the target's folder on each call and collects
  // the modes of the temporary files found there.
  struct Seen {
    std::string target;
    std::vector<mode_t> modes;
  } seen{dst, {}};
  ErrorPtr err;
  ASSERT_TRUE(_folvan_vfs_io_local_copy(
      path(src).get(), path(dst).get(),
      [](guint64, gpointer data) -> gboolean {
        /* meanwhile the data lies under a temporary name beside the target */
        auto *s = static_cast<Seen *>(data);
        EXPECT_FALSE(present(s->target)) << "the target's name is taken before it is complete";
        // Finding nothing here is fine too: a file without a name cannot be listed, and then modes
        // stays empty and the loop below has nothing to check.
        for (const auto &name : temporaries(s->target))
          s->modes.push_back(lstat_of(name).st_mode & 07777);
        return TRUE;
      },
      &seen, FALSE, nullptr, err.out()))
      << err->message;
  /* a file being written has no name at all, or a temporary one that only its owner may
   * open */
  for (mode_t m : seen.modes)
    EXPECT_EQ(m, 0600u);
  EXPECT_EQ(lstat_of(dst).st_mode & 07777, 0644u);

  /* a copy of someone else's read-only file is writable by the one who copied it */
  std::string theirs = dir_ + "/theirs";
  qtest::write_file(theirs, "theirs", 0444);
  // Giving a file away needs root, so other users skip this part. 65534 just has to be an owner
  // other than the one who copies.
  if (geteuid() == 0 && chown(theirs.c_str(), 65534, 65534) == 0) {
    ASSERT_TRUE(_folvan_vfs_io_local_copy(path(theirs).get(), path(dir_ + "/mine").get(), nullptr,
                                          nullptr, FALSE, nullptr, err.out()));
    // The source's 0444 gains the owner's write bit 0200, which makes 0644.
    EXPECT_EQ(lstat_of(dir_ + "/mine").st_mode & 07777, 0644u);
    EXPECT_EQ(lstat_of(dir_ + "/mine").st_uid, 0u);
  }

  /* a folder is owner-only while its contents come in, then gets its mode */
  ASSERT_EQ(mkdir((dir_ + "/shared").c_str(), 0755), 0);
  // Carries what the copy step learned about the folder over to the finishing step, so the same
  // struct has to go to both calls.
  FolvanVfsIOCopyResult result{};
  ASSERT_TRUE(_folvan_vfs_io_local_copy(path(dir_ + "/shared").get(),
                                        path(dir_ + "/shared-copy").get(), nullptr, nullptr, FALSE,
                                        &result, err.out()));
  EXPECT_TRUE(result.created_folder);
  // The copy call makes the folder but leaves it at 0700. The source's 0755 arrives with the
  // finishing call, which belongs after the contents are in.
  EXPECT_EQ(lstat_of(dir_ + "/shared-copy").st_mode & 07777, 0700u);
  EXPECT_TRUE(_folvan_vfs_io_finish_folder(path(dir_ + "/shared-copy").get(), &result, TRUE,
                                           nullptr));
  EXPECT_EQ(lstat_of(dir_ + "/shared-copy").st_mode & 07777, 0755u);
}

TEST_F(Transfer, AFailedOrStoppedCopyLeavesNoPartialTarget)
{
  // One row per way to fail. Rows with an empty source get a file of their own, on_progress may
  // interfere while the copy runs, and code and message say which error must come back.
  struct Case {
    const char *what;
    std::string source; /* empty: a 17 MiB file made for the case */
    bool sparse;        /* the made source has holes */
    std::function<bool(const std::string &)> on_progress; /* FALSE stops */
    rlim_t file_size_limit;                               /* 0: none */
    gint code;
    const char *message;
  };
  const Case cases[] = {
      /* the progress callback says stop: cancelled mid-file */
      {"stopped", "", false, [](const std::string &) { return false; }, 0, G_FILE_ERROR_INTR,
       "Interrupted system call"},
      /* the source shrinks while it is read, with and without holes */
      {"truncated", "", false,
       [](const std::string &s) { return truncate(s.c_str(), 1 << 20) == 0; }, 0, G_FILE_ERROR_IO,
       "was truncated while it was copied"},
      {"truncated-sparse", "", true,
       [](const std::string &s) { return truncate(s.c_str(), 1 << 20) == 0; }, 0, G_FILE_ERROR_IO,
       "was truncated while it was copied"},
      /* reading fails: this process's own memory at address 0 */
      {"read-error", "/proc/self/mem", false, {}, 0, G_FILE_ERROR_IO, "Failed to read data from"},
      /* writing fails past a file-size limit */
      {"write-error", "", false, {}, 64 << 10, G_FILE_ERROR_FAILED, "Failed to write data to"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string source = c.source, target = dir_ + "/target-" + c.what;
    // At 17 MiB the copy is still under way when the callback first runs, so stopping or
    // truncating hits it in the middle.
    const size_t size = 17 << 20; /* more than one kernel copy call */
    if (source.empty()) {
      source = dir_ + "/source-" + c.what;
      if (c.sparse) {
        int fd = open(source.c_str(), O_WRONLY | O_CREAT, 0644);
        // Four bytes at each end with nothing written between them leave a hole of almost the
        // whole 17 MiB.
        ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(pwrite(fd, "tail", 4, size - 4), 4);
        close(fd);
      } else {
        write_pattern(source, size);
      }
    }
    struct Ctx {
      const Case *c;
      std::string source;
    } ctx{&c, source};
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going past the file-size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // the write fails with an error instead, and that error is what the case is about.
    sighandler_t old_handler = signal(SIGXFSZ, SIG_IGN);
    if (c.file_size_limit != 0) {
      // Only the soft limit goes down, here to 65536 bytes. With the hard limit untouched, an
      // unprivileged process can raise it again afterwards.
      struct rlimit limit = {c.file_size_limit, saved.rlim_max};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    ErrorPtr err;
    gboolean ok = _folvan_vfs_io_local_copy(
        path(source).get(), path(target).get(),
        [](guint64, gpointer data) -> gboolean {
          auto *x = static_cast<Ctx *>(data);
          // A case without a callback counts as "go on". The truncating cases return true as well
          // once the source is cut, so there the copy has to notice by itself.
          return (gboolean)(!x->c->on_progress || x->c->on_progress(x->source));
        },
        &ctx, FALSE, nullptr, err.out());
    // The limit holds for the whole process, so it is put back before any check can leave the test
    // early.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(ok);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->domain, G_FILE_ERROR);
    EXPECT_EQ(err->code, c.code) << err->message;
    EXPECT_NE(std::string(err->message).find(c.message), std::string::npos) << err->message;
    EXPECT_FALSE(present(target)) << "a partial target was left";
    // Removes the files made here; a path from the table, such as the one under /proc, is left
    // alone.
    if (c.source.empty())
      unlink(source.c_str());
  }
}

TEST_F(Transfer, SparseFileOfFourGibibytesStaysSparseAndComplete)
{
  std::string src = dir_ + "/sparse", dst = dir_ + "/sparse-copy";
  // The cast comes before the shift, since 4 << 30 does not fit in an int.
  const off_t size = (off_t)4 << 30;
  int fd = open(src.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(pwrite(fd, "start", 5, 0), 5);
  ASSERT_EQ(pwrite(fd, "middle", 6, size / 2), 6);
  ASSERT_EQ(pwrite(fd, "end", 3, size - 3), 3);
  close(fd);

  Outcome o = run_job(copy_job({src}, {dst}));
  ASSERT_TRUE(o.errors.empty()) << o.errors.at(0);
  EXPECT_DOUBLE_EQ(o.last_percent, 100.0);
  struct stat st = lstat_of(dst);
  EXPECT_EQ(st.st_size, size);
  // st_blocks counts units of 512 bytes. The file holds a few bytes of data in 4 GiB, so 16 MiB is
  // ample for real blocks and far below what filled holes would take.
  EXPECT_LT(st.st_blocks * 512, (off_t)16 << 20) << "the holes were filled";
  fd = open(dst.c_str(), O_RDONLY);
  char buf[8] = {};
  EXPECT_EQ(pread(fd, buf, 5, 0), 5);
  // The buffer is still zero behind the five bytes, so it can be compared as a C string. Later
  // reads leave old bytes behind ("end" over "middle" gives "enddle"), so those compare by length.
  EXPECT_STREQ(buf, "start");
  EXPECT_EQ(pread(fd, buf, 6, size / 2), 6);
  EXPECT_EQ(std::string(buf, 6), "middle");
  EXPECT_EQ(pread(fd, buf, 3, size - 3), 3);
  EXPECT_EQ(std::string(buf, 3), "end");
  // A quarter of the way in, at 1 GiB, lies a hole, which must read as zeros.
  EXPECT_EQ(pread(fd, buf, 4, size / 4), 4);
  EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
  close(fd);
}

TEST_F(Transfer, ReplacingAFileWithItselfIsRefusedThroughLinksAndHardLinks)
{
  std::string real = dir_ + "/real";
  qtest::write_file(real + "/f", "precious");
  // Gives the file a second path through a linked folder. The hard link below gives it a second
  // name in the same folder, so neither target has the source's path text.
  ASSERT_EQ(symlink(real.c_str(), (dir_ + "/via-link").c_str()), 0);
  ASSERT_EQ(link((real + "/f").c_str(), (real + "/hard").c_str()), 0);
  struct Case {
    const char *what;
    std::string target;
  } cases[] = {
      {"through a linked folder", dir_ + "/via-link/f"},
      {"onto a hard link", real + "/hard"},
  };
  for (const auto &c : cases) {
    for (bool move : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (move ? " (move)" : " (copy)"));
      /* replace everything: the job must still not remove the source */
      int replace_questions = 0;
      // The answers are as eager as can be: yes to everything, and yes to the skip question, which
      // is told apart by the choices it offers.
      Outcome o =
          run_job(move ? move_job({real + "/f"}, {c.target}) : copy_job({real + "/f"}, {c.target}),
              [&](const std::string &m, guint choices) -> guint {
                if (m.find("Would you like to replace it?") != std::string::npos)
                  ++replace_questions;
                return (choices & FOLVAN_VFS_JOB_RESPONSE_RETRY) ? FOLVAN_VFS_JOB_RESPONSE_YES
                                                                 : FOLVAN_VFS_JOB_RESPONSE_YES_ALL;
              });
      // The same-file check has to come before the replace question. A yes to that one would
      // remove the target, which is also the only data of the source.
      EXPECT_EQ(replace_questions, 0);
      ASSERT_EQ(o.questions.size(), 1u);
      EXPECT_NE(o.questions[0].find("it is the same file.\n\nDo you want to skip it?"),
                std::string::npos)
          << o.questions[0];
      EXPECT_EQ(qtest::read_file(real + "/f"), "precious");
      EXPECT_EQ(qtest::read_file(c.target), "precious");
    }
  }
}

TEST_F(Transfer, AFolderIsNeverCopiedOrMovedIntoItself)
{
  std::string d = dir_ + "/d";
  qtest::write_file(d + "/sub/deep/f", "keep");
  ASSERT_EQ(symlink((d + "/sub").c_str(), (dir_ + "/to-sub").c_str()), 0);
  // Four ways in: a new name directly below, a deeper one, one through a link, and one through a
  // link with a folder "new" that does not exist yet. "/to-sub/d" really lies in d/sub, which
  // comparing the path text alone would miss.
  const std::string targets[] = {d + "/sub/d", d + "/sub/deep/x", dir_ + "/to-sub/d",
                                 dir_ + "/to-sub/new/d"};
  for (const auto &target : targets) {
    for (bool move : {false, true}) {
      SCOPED_TRACE(target + (move ? " (move)" : " (copy)"));
      Outcome o = run_job(move ? move_job({d}, {target}) : copy_job({d}, {target}),
                      FOLVAN_VFS_JOB_RESPONSE_YES_ALL);
      // This is an error and not a question, so the yes-to-all answer has no chance to override
      // it.
      ASSERT_EQ(o.errors.size(), 1u);
      EXPECT_EQ(o.errors[0], std::string(move ? "Cannot move" : "Cannot copy") + " the folder \"" +
                                 d + "\" into itself");
      EXPECT_TRUE(o.questions.empty());
      EXPECT_FALSE(o.new_files_emitted);
      // The refusal must come before anything is created; a target made first would become part of
      // the tree being copied.
      EXPECT_FALSE(present(target));
      EXPECT_EQ(qtest::read_file(d + "/sub/deep/f"), "keep");
    }
  }
  /* a folder beside itself is a duplicate, not a copy into itself */
  Outcome dup = run_job(copy_job({d}, {d}));
  EXPECT_TRUE(dup.errors.empty());
  EXPECT_EQ(qtest::read_file(dir_ + "/copy of d/sub/deep/f"), "keep");
}

TEST_F(Transfer, ReplaceAsksOncePerConflictAndMergesFolders)
{
  std::string src = dir_ + "/src", dst = dir_ + "/dst";
  qtest::write_file(src + "/same/a", "new a");
  qtest::write_file(src + "/same/b", "new b");
  qtest::write_file(src + "/fresh", "fresh");
  qtest::write_file(dst + "/same/a", "old a");
  qtest::write_file(dst + "/same/b", "old b");
  qtest::write_file(dst + "/same/mine", "mine");
  std::vector<std::string> asked;
  // Both sides have a folder "same", so it is merged: "mine" exists in the target only and must
  // survive.
  Outcome o = run_job(copy_job({src + "/same", src + "/fresh"}, {dst + "/same", dst + "/fresh"}),
                  [&](const std::string &m, guint) -> guint {
                    asked.push_back(m);
                    /* replace a, keep b */
                    return m.find("/same/a\"") != std::string::npos ? FOLVAN_VFS_JOB_RESPONSE_YES
                                                                    : FOLVAN_VFS_JOB_RESPONSE_NO;
                  });
  // One question each for a and b. Neither the folder that exists on both sides nor the file
  // "fresh" is asked about.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(qtest::read_file(dst + "/same/a"), "new a");
  EXPECT_EQ(qtest::read_file(dst + "/same/b"), "old b");
  EXPECT_EQ(qtest::read_file(dst + "/same/mine"), "mine");
  EXPECT_EQ(qtest::read_file(dst + "/fresh"), "fresh");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(o.new_files, (std::vector<std::string>{dst + "/same", dst + "/fresh"}));

  /* "no to all" is asked once for the whole job */
  asked.clear();
  // Both a and b conflict again, but the first answer also settles the second.
  run_job(copy_job({src + "/same"}, {dst + "/same"}), [&](const std::string &m, guint) -> guint {
    asked.push_back(m);
    return FOLVAN_VFS_JOB_RESPONSE_NO_ALL;
  });
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(qtest::read_file(dst + "/same/b"), "old b");
}

TEST_F(Transfer, CancelsMidTreeAndMidFileLeaveOnlyCompleteFiles)
{
  /* mid-tree: a conflict on the second of three files is answered "cancel" */
  std::string src = dir_ + "/src", dst = dir_ + "/dst";
  for (const char *n : {"1", "2", "3"})
    qtest::write_file(src + "/" + n, std::string("file ") + n);
  qtest::write_file(dst + "/2", "theirs");
  PathListPtr sources = list_of({src + "/1", src + "/2", src + "/3"});
  PathListPtr targets = list_of({dst + "/1", dst + "/2", dst + "/3"});
  // File 1 has no conflict and is finished by the time file 2 asks. The cancel therefore keeps
  // file 1, leaves the old file 2 and stops before file 3.
  Outcome o = run_job(folvan_vfs_copy_files(sources.get(), targets.get(), nullptr),
                  FOLVAN_VFS_JOB_RESPONSE_CANCEL);
  EXPECT_EQ(o.questions.size(), 1u);
  EXPECT_TRUE(o.errors.empty()) << "a cancel is no error";
  EXPECT_FALSE(o.new_files_emitted);
  EXPECT_EQ(qtest::read_file(dst + "/1"), "file 1");
  EXPECT_EQ(qtest::read_file(dst + "/2"), "theirs");
  EXPECT_FALSE(present(dst + "/3"));

  /* mid-file: another thread cancels once the target holds some but not all of the data
   * (in memory, so that the free space of the disk stays put for other tests) */
  std::string shm = "/dev/shm/quintrel-cancel-" + std::to_string(getpid());
  ASSERT_EQ(mkdir(shm.c_str(), 0700), 0);
  std::string big = shm + "/big", copy = shm + "/big-copy";
  const size_t size = 256 << 20;
  write_pattern(big, size);
  FolvanVfsJob *job = copy_job({big}, {copy});
  // Both flags are shared by the watcher and this thread while the job runs, so they are atomic.
  std::atomic<bool> stop{false}, saw_partial{false};
  std::thread watcher([&] {
    /* the copy has no name while it is written: the space it takes tells how far it is */
    struct statvfs start, now;
    statvfs(shm.c_str(), &start);
    while (!stop) {
      statvfs(shm.c_str(), &now);
      // Used space is the drop in free blocks times the block size: with 4096-byte blocks, 2048
      // blocks make the 8 MiB. Out of 256 MiB that is early enough to cancel, and the missing name
      // shows that the copy is not complete.
      if ((start.f_bfree - now.f_bfree) * now.f_frsize >= (8u << 20) && !present(copy)) {
        saw_partial = true;
        folvan_vfs_job_cancel(job);
        return;
      }
    }
  });
  Outcome big_o = run_job(job);
  // Ends the watcher if the copy got through before it could cancel; the join would wait for ever
  // otherwise.
  stop = true;
  watcher.join();
  // Looked up before the folder is deleted, while the checks follow after it: a failed ASSERT then
  // cannot leave 256 MiB behind in memory.
  bool left = present(copy) || !temporaries(copy).empty();
  qtest::run({"rm", "-rf", shm});
  ASSERT_TRUE(saw_partial) << "the copy finished before it could be cancelled";
  EXPECT_TRUE(big_o.errors.empty());
  EXPECT_FALSE(big_o.new_files_emitted);
  EXPECT_FALSE(left);
}

// Adds a second folder in /dev/shm, so a move between the two cannot be a plain rename and has to
// copy and then delete. cross_ tells whether the two really are on different file systems.
class CrossDevice : public Transfer
{
protected:
  void SetUp() override
  {
    Transfer::SetUp();
    other_ = "/dev/shm/quintrel-xfer-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(other_.c_str(), 0700), 0);
    // Equal device numbers mean one file system.
    cross_ = lstat_of(other_).st_dev != lstat_of(dir_).st_dev;
  }
  void TearDown() override
  {
    qtest::run({"rm", "-rf", other_});
    Transfer::TearDown();
  }
  std::string other_;
  bool cross_ = false;
};

TEST_F(CrossDevice, MoveCopiesThenRemovesOnlyWhatArrivedCompletely)
{
  /* the sandbox and /dev/shm are different file systems here; a rename would prove nothing */
  if (!cross_)
    GTEST_SKIP() << "/dev/shm is on the sandbox's file system: no second file system";
  std::string src = dir_ + "/tree";
  qtest::write_file(src + "/a", "a");
  qtest::write_file(src + "/sub/b", "b");
  qtest::write_file(src + "/sub/conflict", "mine");
  qtest::write_file(src + "/whole/c", "c");
  ASSERT_EQ(symlink("sub/b", (src + "/link").c_str()), 0);
  ASSERT_EQ(symlink("/etc", (src + "/outside").c_str()), 0);
  std::string dst = other_ + "/tree";
  // The target tree exists already with this one file, so the move has to merge into it and meets
  // exactly one conflict.
  qtest::write_file(dst + "/sub/conflict", "theirs");

  // No keeps the target's file, so the source's "conflict" has not arrived and must not be
  // deleted.
  Outcome o = run_job(move_job({src}, {dst}), FOLVAN_VFS_JOB_RESPONSE_NO);
  EXPECT_EQ(o.questions.size(), 1u);
  EXPECT_TRUE(o.errors.empty());
  for (const char *n : {"a", "sub/b", "whole/c"}) {
    // Each file holds the last letter of its own path: "sub/b" holds "b", "whole/c" holds "c".
    EXPECT_EQ(qtest::read_file(dst + "/" + n), std::string(1, n[strlen(n) - 1])) << n;
    EXPECT_FALSE(present(src + "/" + n)) << n << " was not removed after it arrived";
  }
  /* links move as links, never as their targets */
  char target[64] = {};
  ASSERT_GT(readlink((dst + "/outside").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/etc");
  EXPECT_TRUE(S_ISLNK(lstat_of(dst + "/link").st_mode));
  /* the folder with a skipped entry stays, with that entry, and was not asked about */
  EXPECT_EQ(qtest::read_file(src + "/sub/conflict"), "mine");
  EXPECT_EQ(qtest::read_file(dst + "/sub/conflict"), "theirs");
  // "whole" arrived with everything in it and is removed, while "sub" still holds the skipped file
  // and has to stay.
  EXPECT_FALSE(present(src + "/whole"));
  EXPECT_TRUE(present(src + "/sub"));
  EXPECT_EQ(o.new_files, std::vector<std::string>{dst});
}

TEST_F(Transfer, OddNamesSurviveCopyAndMove)
{
  // Two of the names are not valid UTF-8 and two hold control characters. All are legal file
  // names, since a name excludes only the slash and the zero byte.
  const std::string names[] = {"caf\xe9 latin-1", "line\nbreak", "tab\tand space ", "\xff\xfe"};
  for (const auto &name : names) {
    // Escaped for the trace, so that raw bytes and line breaks do not garble the test output.
    SCOPED_TRACE(CharPtr(g_strescape(name.c_str(), nullptr)).get());
    std::string src = dir_ + "/" + name, copied = dir_ + "/copied-" + name,
                moved = dir_ + "/moved-" + name;
    qtest::write_file(src, "odd");
    Outcome c = run_job(copy_job({src}, {copied}));
    EXPECT_TRUE(c.errors.empty());
    EXPECT_EQ(c.new_files, std::vector<std::string>{copied});
    // Moves the copy and not the original, so the content read at the end has been through both
    // operations.
    Outcome m = run_job(move_job({copied}, {moved}));
    EXPECT_TRUE(m.errors.empty());
    EXPECT_EQ(qtest::read_file(moved), "odd");
    EXPECT_FALSE(present(copied));
  }
}

TEST_F(Transfer, PathsNearTheLimitCopyOrFailWithoutMakingTruncatedNames)
{
  /* a tree whose deepest file name is just under the 4096-byte limit */
  std::string deep = dir_ + "/s";
  // Each round adds 101 bytes and the loop ends at 3976 or more, so the folder path is at most
  // 3975 + 101 = 4076 bytes long. With "/f" that is 4078, still under the limit.
  while (deep.size() < 4096 - 120)
    deep += "/" + std::string(100, 'd');
  qtest::write_file(deep + "/f", "deep");
  // "t" is as long as "s", so every copied path keeps its length. The 200 letters add 199 bytes:
  // even the shortest case, 3976 + 199 + 2 = 4177, is over the limit.
  std::string src = dir_ + "/s", fits = dir_ + "/t", too_long = dir_ + "/" + std::string(200, 'L');

  Outcome ok = run_job(copy_job({src}, {fits}));
  EXPECT_TRUE(ok.errors.empty()) << ok.errors.at(0);
  // Puts the target's prefix in place of the source's and keeps the rest of the deep path.
  std::string copied_deep = fits + deep.substr(src.size());
  EXPECT_EQ(qtest::read_file(copied_deep + "/f"), "deep");

  /* the longer target prefix pushes the deepest names over the limit: asked, never cut */
  Outcome over = run_job(copy_job({src}, {too_long}), FOLVAN_VFS_JOB_RESPONSE_YES);
  ASSERT_FALSE(over.questions.empty());
  EXPECT_NE(over.questions[0].find("too long"), std::string::npos) << over.questions[0];
  // The deepest file is the only one in the tree, so any file found here would be one under a
  // wrong, shortened name.
  qtest::Result found = qtest::run({"find", too_long, "-type", "f"});
  EXPECT_EQ(found.out, "") << "no file below the over-long target";
}

TEST_F(Transfer, LinkLoopsAreCopiedAsLinks)
{
  std::string src = dir_ + "/loop";
  ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
  // Followed, "self" would lead back into the same folder without end, and "a" and "b" point at
  // each other and reach no file.
  ASSERT_EQ(symlink(".", (src + "/self").c_str()), 0);
  ASSERT_EQ(symlink("b", (src + "/a").c_str()), 0);
  ASSERT_EQ(symlink("a", (src + "/b").c_str()), 0);
  Outcome o = run_job(copy_job({src}, {dir_ + "/copy"}));
  EXPECT_TRUE(o.errors.empty()) << o.errors.at(0);
  EXPECT_TRUE(o.questions.empty());
  for (const char *n : {"self", "a", "b"})
    EXPECT_TRUE(S_ISLNK(lstat_of(dir_ + "/copy/" + n).st_mode)) << n;
}

TEST_F(Transfer, RootsAreRefusedAndAMoveOntoItselfDoesNothing)
{
  ErrorPtr err;
  PathPtr root(folvan_vfs_path_get_for_root());
  // Appending to a null list starts a new one.
  PathListPtr roots(folvan_vfs_path_list_append(nullptr, root.get()));
  PathListPtr there = list_of({dir_ + "/x"});
  // The refusal comes while the job is being made: there is no job to run, just a null pointer and
  // the error.
  EXPECT_EQ(folvan_vfs_copy_files(roots.get(), there.get(), err.out()), nullptr);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code, G_FILE_ERROR_NOSYS);

  qtest::write_file(dir_ + "/same", "same");
  // A copy onto itself makes a duplicate name, but a move has nothing to do: the file stays,
  // without an error or a question.
  Outcome o = run_job(move_job({dir_ + "/same"}, {dir_ + "/same"}));
  EXPECT_TRUE(o.errors.empty());
  EXPECT_TRUE(o.questions.empty());
  EXPECT_EQ(qtest::read_file(dir_ + "/same"), "same");
}

} // namespace
