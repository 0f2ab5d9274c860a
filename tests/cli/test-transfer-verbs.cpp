// The transfer and trash verbs of quintrel-vfs against the system: copies agree with cp -r,
// a full disk (a tmpfs mounted in a private mount namespace) and a bind mount in real child
// processes, permission cases as an unprivileged user, and the desktop's trash (trash-cli
// and gio) reading what we trash and us reading what they trash.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"

namespace
{

using Lines = std::vector<std::string>;

// Runs the copy, move, duplicate, trash, restore, delete and empty-trash verbs of quintrel-vfs as
// child processes and compares the outcome with cp, trash-cli, gio and the file system itself.
// Each test builds its files below shared_, which TearDown removes, while SetUp clears the trash
// in the test home so that listings can be compared exactly. Tests that need a mount send a whole
// shell script to in_mount_namespace, since the mount exists only there, and read the results from
// its printed lines. Permission tests run the verb through as_nobody, because root would pass the
// checks.
bool contains(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

// Uses lstat, so a symbolic link counts as present even when its target does not exist. Any
// failure of lstat counts as absent.
bool present(const std::string &name)
{
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

std::string vfs()
{
  return qtest::stage_bin("quintrel-vfs");
}

/* Sorted lines of find's output for a tree. */
std::string find_listing(const std::string &dir, const char *format)
{
  // -mindepth 1 leaves out the top folder itself, so two trees with different names can be
  // compared. find prints in directory order, which may differ between equal trees, hence the
  // sorting.
  qtest::Result r = qtest::run({"find", dir, "-mindepth", "1", "-printf", format});
  Lines lines = qtest::split_lines(r.out);
  std::sort(lines.begin(), lines.end());
  std::string joined;
  for (const auto &l : lines)
    joined += l + "\n";
  return joined;
}

/* The output of diff -r --no-dereference with the two folder names taken out. Its notes on
 * pipes and devices (which it does not compare, and reports depending on their numbers) are
 * left out: the listing compares those. */
std::string diff_of(const std::string &a, const std::string &b)
{
  // Links are compared as links, so a dangling one causes no error. The exit status is not used:
  // an empty text is what stands for equal trees.
  qtest::Result r = qtest::run({"diff", "-r", "--no-dereference", a, b});
  std::string out;
  for (auto line : qtest::split_lines(r.out)) {
    if (contains(line, " is a fifo while ") || contains(line, " special file while "))
      continue;
    // Every occurrence of both paths is replaced, so what remains does not depend on where the
    // trees lie. The loop ends because each round removes one occurrence and puts in a plain X.
    for (const auto &name : {a, b})
      for (size_t at; (at = line.find(name)) != std::string::npos;)
        line.replace(at, name.size(), "X");
    out += line + "\n";
  }
  return out;
}

/* A command line run in a private mount namespace (as root, or as the namespace's root). */
qtest::Result in_mount_namespace(const std::string &script)
{
  // An ordinary user may not mount, so -r also makes a user namespace in which the caller is
  // mapped to root. Private propagation keeps the mounts from reaching the host, and they vanish
  // with the namespace when the script ends.
  std::vector<std::string> argv = {
      "unshare", geteuid() == 0 ? "-m" : "-rm", "--propagation", "private", "bash", "-c", script};
  return qtest::run(argv);
}

std::string quote(const std::string &s)
{
  // g_shell_quote returns memory that the caller must free. The CharPtr temporary owns it until
  // the returned string has been built from it.
  return folvan::CharPtr(g_shell_quote(s.c_str())).get();
}

// Fixture that gives each test a shared folder and an empty trash.
class TransferVerbs : public testing::Test
{
protected:
  void SetUp() override
  {
    shared_ = qtest::make_shared_temp_dir("quintrel-xfer-verbs");
    ASSERT_FALSE(shared_.empty());
    // The tests expect exact item names and complete trash listings, so an item left by an earlier
    // test would break them.
    trash_ = qtest::home() + "/.local/share/Trash";
    qtest::run({"rm", "-rf", trash_});
  }
  void TearDown() override { qtest::remove_tree(shared_); }

  // Finds out by really mounting a small tmpfs, since being root or having user namespaces does
  // not by itself mean that mounting is allowed. The mount covers shared_ only inside the
  // namespace, so the files outside are not touched.
  bool can_mount()
  {
    return in_mount_namespace("mount -t tmpfs -o size=64k tmpfs " + quote(shared_)).status == 0;
  }

  std::string shared_, trash_;
};

TEST_F(TransferVerbs, CopiesAgreeWithCpOnEveryFileKind)
{
  std::string src = shared_ + "/src";
  qtest::write_file(src + "/plain.txt", "plain", 0644);
  qtest::write_file(src + "/private", "secret", 0600);
  qtest::write_file(src + "/tool", "#!/bin/sh\nexit 0\n", 0755);
  qtest::write_file(src + "/readonly", "ro", 0444);
  qtest::write_file(src + "/empty", "", 0640);
  qtest::write_file(src + "/nested/deeper/leaf", std::string(100000, 'z'), 0644);
  qtest::write_file(src + "/closed/inside", "in", 0600);
  // The source mixes file modes, a folder closed to others, relative, upward and dangling links
  // and a pipe, so a copy that follows links, reads from the pipe or drops mode bits shows up in
  // the comparisons.
  chmod((src + "/closed").c_str(), 0700);
  ASSERT_EQ(symlink("plain.txt", (src + "/link").c_str()), 0);
  ASSERT_EQ(symlink("../nested", (src + "/nested/deeper/up").c_str()), 0);
  ASSERT_EQ(symlink("/no/such/target", (src + "/dangling").c_str()), 0);
  ASSERT_EQ(mkfifo((src + "/pipe").c_str(), 0640), 0);
  // Making a device node takes root, so this kind is left out for other users.
  if (geteuid() == 0) {
    ASSERT_EQ(mknod((src + "/zero").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
  }

  std::string ours = shared_ + "/ours", theirs = shared_ + "/theirs";
  qtest::Result copied = qtest::run({vfs(), "copy", src, ours});
  ASSERT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(copied.out, ours + "\n");
  ASSERT_EQ(qtest::run({"cp", "-r", src, theirs}).status, 0);

  EXPECT_EQ(diff_of(src, ours), "");
  EXPECT_EQ(diff_of(ours, theirs), "");
  // Path below the top, type, octal mode, link target and size. A pipe has no link target, so its
  // line below has two blanks between 640 and 0.
  const char *kinds = "%P %y %m %l %s\n";
  EXPECT_EQ(find_listing(ours, kinds), find_listing(theirs, kinds));
  EXPECT_TRUE(contains(find_listing(ours, kinds), "pipe p 640  0\n"));
  if (geteuid() == 0) {
    struct stat a, b;
    ASSERT_EQ(lstat((ours + "/zero").c_str(), &a), 0);
    ASSERT_EQ(lstat((theirs + "/zero").c_str(), &b), 0);
    EXPECT_TRUE(S_ISCHR(a.st_mode));
    // The device number is compared separately, because neither the listing nor the filtered diff
    // shows it.
    EXPECT_EQ(a.st_rdev, b.st_rdev);
  }
  /* unlike cp -r, the copies keep the modification times of the files */
  qtest::Result times = qtest::run(
      {"bash", "-c", "cd " + quote(src) + " && find . -type f -printf '%P %T@\\n' | sort"});
  qtest::Result our_times = qtest::run(
      {"bash", "-c", "cd " + quote(ours) + " && find . -type f -printf '%P %T@\\n' | sort"});
  EXPECT_EQ(our_times.out, times.out);
  // Without this, two commands that both printed nothing would count as agreeing.
  EXPECT_FALSE(times.out.empty());

  /* where the two differ on purpose: a copied folder stays writable for its owner */
  ASSERT_EQ(mkdir((shared_ + "/locked").c_str(), 0555), 0);
  ASSERT_EQ(qtest::run({vfs(), "copy", shared_ + "/locked", shared_ + "/locked-copy"}).status, 0);
  struct stat st;
  ASSERT_EQ(stat((shared_ + "/locked-copy").c_str(), &st), 0);
  // The source folder has mode 0555; adding the owner's write bit, 0200, gives 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(TransferVerbs, AFullDiskEndsTheTransferAndLeavesNothingHalfWritten)
{
  if (!can_mount())
    GTEST_SKIP() << "no private mount namespace here (needs root or user namespaces)";
  std::string src = shared_ + "/src", disk = shared_ + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  // Sizes are chosen for a 1 MiB disk: a takes 200 KiB and fits, big needs 3 MiB and cannot, and z
  // with 100 KiB would still fit beside a. So a missing z shows that the run stopped at big
  // instead of going on.
  qtest::write_file(src + "/a", std::string(200 << 10, 'a'));
  qtest::write_file(src + "/big", std::string(3 << 20, 'b'));
  qtest::write_file(src + "/z", std::string(100 << 10, 'z'));
  /* copy and move into a 1 MiB tmpfs; the listing and a check of the bytes are taken
   * inside the namespace, where the tmpfs lives */
  std::string script =
      "mount -t tmpfs -o size=1m tmpfs " + quote(disk) + " || exit 99\n" + quote(vfs()) + " copy " +
      quote(src + "/a") + " " + quote(src + "/big") + " " + quote(src + "/z") + " " + quote(disk) +
      " >/dev/null; echo \"copy=$?\"\n" + "ls -A " + quote(disk) + " | tr '\\n' ' '; echo\n" +
      "cmp -s " + quote(src + "/a") + " " + quote(disk + "/a") + " && echo a-complete\n" +
      "rm -f " + quote(disk) + "/*\n" + quote(vfs()) + " move " + quote(src + "/a") + " " +
      quote(src + "/big") + " " + quote(disk) + " >/dev/null; echo \"move=$?\"\n" + "ls -A " +
      quote(disk) + " | tr '\\n' ' '; echo\n" + "df -B1 --output=used " + quote(disk) +
      " | tail -n1\n";
  qtest::Result r = in_mount_namespace(script);
  // The script exits with 99 only when its mount failed, which keeps that apart from a failing
  // verb, whose status is printed as text.
  ASSERT_NE(r.status, 99) << r.err;
  Lines out = qtest::split_lines(r.out);
  // One line each for the copy status, the listing, the comparison of a, the move status, the
  // second listing and the used bytes. The listing has its newlines turned into blanks, which is
  // why it reads "a " with a blank at the end.
  ASSERT_GE(out.size(), 6u) << r.out << r.err;
  EXPECT_EQ(out[0], "copy=1");
  EXPECT_EQ(out[1], "a ") << "z was copied after the disk was full, or big was left partial";
  EXPECT_EQ(out[2], "a-complete");
  EXPECT_EQ(out[3], "move=1");
  EXPECT_EQ(out[4], "a ");
  // A complete a accounts for about 200 KiB. The limit of 400 KiB leaves room for overhead but not
  // for a disk filled with part of big.
  EXPECT_LT(std::stoull(out[5]), 400ull << 10) << "space of a partial file was not given back";
  EXPECT_TRUE(contains(r.err, "No space left on device")) << r.err;
  EXPECT_FALSE(contains(r.err, "Do you want to skip it?")) << "a full disk is not a question";
  /* the moved file left its source; the one that did not fit is still whole */
  EXPECT_FALSE(present(src + "/a"));
  EXPECT_EQ(qtest::read_file(src + "/big"), std::string(3 << 20, 'b'));
  EXPECT_EQ(qtest::read_file(src + "/z").size(), 100u << 10);
}

TEST_F(TransferVerbs, TheSameFileThroughABindMountIsNeverReplaced)
{
  if (!can_mount())
    GTEST_SKIP() << "no private mount namespace here (needs root or user namespaces)";
  std::string d = shared_ + "/d", e = shared_ + "/e";
  qtest::write_file(d + "/f", "precious");
  qtest::write_file(d + "/sub/g", "g");
  // The mount point has to exist first. After the bind mount d/f and e/f are one file under two
  // paths, so comparing path names cannot reveal it.
  ASSERT_EQ(mkdir(e.c_str(), 0755), 0);
  // --replace-all answers the question about replacing in advance, so the refusal must come from
  // noticing the same file. The folder copy aims at e/sub/copy, which is d/sub/copy and so lies
  // inside its own source.
  std::string script = "mount --bind " + quote(d) + " " + quote(e) + " || exit 99\n" +
                       quote(vfs()) + " copy --replace-all " + quote(d + "/f") + " " +
                       quote(e + "/f") + "; echo \"file=$?\"\n" + quote(vfs()) +
                       " move --replace-all " + quote(d + "/f") + " " + quote(e + "/f") +
                       "; echo \"move=$?\"\n" + quote(vfs()) + " copy " + quote(d) + " " +
                       quote(e + "/sub/copy") + "; echo \"folder=$?\"\n";
  qtest::Result r = in_mount_namespace(script);
  ASSERT_NE(r.status, 99) << r.err;
  EXPECT_EQ(r.out, "file=1\nmove=1\nfolder=1\n") << r.err;
  EXPECT_TRUE(contains(r.err, "it is the same file")) << r.err;
  EXPECT_TRUE(contains(r.err, "Cannot copy the folder \"" + d + "\" into itself")) << r.err;
  EXPECT_EQ(qtest::read_file(d + "/f"), "precious");
  // The bind mount shows the same directory, so a folder made through e would remain visible under
  // d after the namespace is gone.
  EXPECT_FALSE(present(d + "/sub/copy"));
}

TEST_F(TransferVerbs, PermissionDeniedMidTreeAsAnUnprivilegedUser)
{
  std::string src = shared_ + "/src";
  qtest::write_file(src + "/a", "a", 0644);
  qtest::write_file(src + "/locked", "not yours", 0600);
  qtest::write_file(src + "/z/inner", "z", 0644);
  // Under root the verb runs as nobody, who must own the tree to move files out of it, and locked
  // is then given back to root with mode 0600. Without root the file belongs to the caller, so its
  // mode has to go down to 0 to make it unreadable.
  if (geteuid() == 0) {
    qtest::run({"chown", "-R", "nobody:nogroup", src});
    chown((src + "/locked").c_str(), 0, 0); /* unreadable for nobody */
  } else {
    chmod((src + "/locked").c_str(), 0);
  }
  std::string dst = shared_ + "/dst";
  ASSERT_EQ(mkdir(dst.c_str(), 0777), 0);
  // mkdir trims its mode by the umask, so the write permission for others is set again here.
  chmod(dst.c_str(), 0777);

  /* without an answer the copy stops at the unreadable file with its question */
  qtest::Result asked =
      qtest::run(qtest::as_nobody({vfs(), "copy", src, dst + "/asked"}), qtest::home_env(shared_));
  EXPECT_EQ(asked.status, 1);
  EXPECT_TRUE(
      contains(asked.err, "Failed to open \"" + src + "/locked\" for reading: Permission denied"))
      << asked.err;
  EXPECT_FALSE(present(dst + "/asked/locked"));

  /* skipping copies the rest, says what was left out, and fails the verb */
  qtest::Result skipped =
      qtest::run(qtest::as_nobody({vfs(), "copy", "--skip-errors", src, dst + "/copy"}),
                 qtest::home_env(shared_));
  // Skipping an error still makes the verb fail, so a caller can tell that the copy is not
  // complete.
  EXPECT_EQ(skipped.status, 1);
  EXPECT_TRUE(contains(skipped.err, "skipped: Failed to copy")) << skipped.err;
  EXPECT_EQ(qtest::read_file(dst + "/copy/a"), "a");
  EXPECT_EQ(qtest::read_file(dst + "/copy/z/inner"), "z");
  EXPECT_FALSE(present(dst + "/copy/locked")) << "an empty file stands in for the unreadable one";

  /* a move to another file system keeps the folder that still holds the skipped file */
  std::string other = "/dev/shm/quintrel-verbs-" + std::to_string(getpid());
  ASSERT_EQ(mkdir(other.c_str(), 0777), 0);
  chmod(other.c_str(), 0777);
  qtest::Result moved =
      qtest::run(qtest::as_nobody({vfs(), "move", "--skip-errors", src, other + "/moved"}),
                 qtest::home_env(shared_));
  EXPECT_EQ(moved.status, 1) << moved.err;
  EXPECT_EQ(qtest::read_file(other + "/moved/a"), "a");
  EXPECT_FALSE(present(src + "/a"));
  EXPECT_FALSE(present(src + "/z"));
  // a and the emptied folder z are gone from the source, but locked was not copied and so must
  // remain, and with it the folder src.
  EXPECT_TRUE(present(src + "/locked"));
  // This folder lies outside shared_, so TearDown would not remove it.
  qtest::run({"rm", "-rf", other});

  /* a folder that cannot be read ends the copy before anything is made */
  std::string closed = shared_ + "/closed";
  qtest::write_file(closed + "/open/x", "x", 0644);
  qtest::write_file(closed + "/shut/y", "y", 0644);
  qtest::run({"chmod", "-R", "go+rX", closed});
  // Has to follow the recursive chmod, which would otherwise open the folder to others again. As
  // above, a caller who is not root owns the folder and needs mode 0.
  chmod((closed + "/shut").c_str(), 0700);
  if (geteuid() != 0)
    chmod((closed + "/shut").c_str(), 0);
  qtest::Result refused =
      qtest::run(qtest::as_nobody({vfs(), "copy", "--skip-errors", closed, dst + "/closed"}),
                 qtest::home_env(shared_));
  // --skip-errors does not help here: a folder that cannot be read refuses the whole copy, unlike
  // the unreadable file above, which is skipped by itself.
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(
      contains(refused.err, "Failed to read the folder \"" + closed + "/shut\": Permission denied"))
      << refused.err;
  EXPECT_FALSE(present(dst + "/closed"));
}

TEST_F(TransferVerbs, ConflictsAreAnsweredByOptionsOrAskedWithTheirText)
{
  std::string a = shared_ + "/a", b = shared_ + "/b";
  qtest::write_file(a, "new");
  qtest::write_file(b, "old");
  // There is no option and no terminal to answer the question, so it goes to standard error, the
  // verb fails and b keeps its contents.
  qtest::Result asked = qtest::run({vfs(), "copy", a, b});
  EXPECT_EQ(asked.status, 1);
  EXPECT_TRUE(contains(asked.err, "quintrel-vfs: copy: The file \"" + b +
                                      "\" already exists. Would you like to replace it?"))
      << asked.err;
  EXPECT_EQ(qtest::read_file(b), "old");

  qtest::Result kept = qtest::run({vfs(), "copy", "--skip-all", a, b});
  // Leaving out a file because of --skip-all is a chosen answer and not an error, so the status is
  // 0, unlike with --skip-errors after a failure.
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(qtest::read_file(b), "old");

  qtest::Result replaced = qtest::run({vfs(), "copy", "--replace-all", "--progress", a, b});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(qtest::read_file(b), "new");
  EXPECT_TRUE(contains(replaced.err, "percent: 100.0")) << replaced.err;

  /* on a terminal the question is asked there */
  qtest::write_file(a, "newest");
  // script runs the command on a pseudo-terminal and passes "n" on as typed input. Its -e option
  // hands back the command's own status, so the 0 below shows that answering no is not a failure.
  // b still holds "new" because "newest" was refused.
  qtest::Result typed = qtest::run(
      {"script", "-qec", quote(vfs()) + " copy " + quote(a) + " " + quote(b), "/dev/null"}, {},
      "n\n");
  EXPECT_EQ(typed.status, 0) << typed.err;
  EXPECT_TRUE(contains(typed.out, "Would you like to replace it?")) << typed.out;
  EXPECT_TRUE(contains(typed.out, "[n] no")) << typed.out;
  EXPECT_EQ(qtest::read_file(b), "new");

  /* duplicates count up beside their original */
  qtest::Result dup = qtest::run({vfs(), "duplicate", a, a});
  EXPECT_EQ(dup.status, 0) << dup.err;
  EXPECT_EQ(dup.out, shared_ + "/copy of a\n" + shared_ + "/another copy of a\n");
  qtest::Result moved =
      qtest::run({vfs(), "move", shared_ + "/copy of a", shared_ + "/another copy of a", b});
  // b is a file, so two sources cannot both go there. That is a usage error with status 2, not a
  // failed move.
  EXPECT_EQ(moved.status, 2) << "two sources need a folder: " << moved.err;
}

TEST_F(TransferVerbs, TrashedFilesAreSeenAndRestoredByTheDesktopsTools)
{
  std::string work = shared_ + "/work";
  qtest::write_file(work + "/report 1.txt", "mine");
  qtest::Result trashed = qtest::run({vfs(), "trash", work + "/report 1.txt"});
  ASSERT_EQ(trashed.status, 0) << trashed.err;
  // The item's address has "0-" before the name, and the blank is percent-encoded as %20.
  EXPECT_EQ(trashed.out, "trash:///0-report%201.txt\n");

  qtest::Result listed = qtest::run({"trash-list"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::string record = qtest::read_file(trash_ + "/info/report 1.txt.trashinfo");
  auto date_at = record.find("DeletionDate=");
  ASSERT_NE(date_at, std::string::npos);
  // "DeletionDate=" is 13 characters long, and the date after it takes 19, as in
  // 2024-01-02T03:04:05. The T at index 10 becomes a blank because trash-list prints the date that
  // way.
  std::string date = record.substr(date_at + 13, 19);
  date[10] = ' ';
  EXPECT_EQ(listed.out, date + " " + work + "/report 1.txt\n");

  // trash-restore offers the items trashed from the working folder and reads a number. The trash
  // was empty before, so 0 is the one item.
  qtest::Result restored = qtest::run({"trash-restore"}, {}, "0\n", work);
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(qtest::read_file(work + "/report 1.txt"), "mine");
  EXPECT_EQ(qtest::run({"trash-list"}).out, "");
}

TEST_F(TransferVerbs, WhatTheDesktopsToolsTrashIsListedRestoredAndDeleted)
{
  std::string work = shared_ + "/work";
  qtest::write_file(work + "/by-trash-put", "put");
  qtest::write_file(work + "/sub/by-gio", "gio");
  ASSERT_EQ(qtest::run({"trash-put", work + "/by-trash-put"}).status, 0);
  // GIO_USE_VFS=local makes gio work on the files directly, without going through a gvfs daemon.
  qtest::Result gio = qtest::run({"gio", "trash", work + "/sub/by-gio"}, {"GIO_USE_VFS=local"});
  ASSERT_EQ(gio.status, 0) << gio.err;
  // A folder in files without a record in info. It has to be listed like the others and is what
  // empty-trash finds at the end.
  ASSERT_EQ(mkdir((trash_ + "/files/orphan-dir").c_str(), 0700), 0);

  qtest::Result listed = qtest::run({vfs(), "list", "trash:///"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  Lines names;
  for (const auto &line : qtest::split_lines(listed.out))
    names.push_back(line.substr(0, line.find('\t')));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Lines{"0-by-gio", "0-by-trash-put", "0-orphan-dir"}));

  qtest::Result info = qtest::run({vfs(), "info", "trash:///0-by-gio"});
  EXPECT_TRUE(contains(info.out, "display-name: by-gio\n")) << info.out;
  EXPECT_TRUE(contains(info.out, "trash-former-path: " + work + "/sub/by-gio\n")) << info.out;
  std::string record = qtest::read_file(trash_ + "/info/by-gio.trashinfo");
  auto date_at = record.find("DeletionDate=");
  ASSERT_NE(date_at, std::string::npos) << record;
  // The date is expected exactly as the record has it, with the T between day and time.
  EXPECT_TRUE(contains(info.out, "trash-deletion-date: " + record.substr(date_at + 13, 19) + "\n"))
      << info.out;

  qtest::Result restored =
      qtest::run({vfs(), "restore", "trash:///0-by-gio", "trash:///0-by-trash-put"});
  ASSERT_EQ(restored.status, 0) << restored.err;
  // One original path for each item, in the order of the arguments.
  EXPECT_EQ(restored.out, work + "/sub/by-gio\n" + work + "/by-trash-put\n");
  EXPECT_EQ(qtest::read_file(work + "/sub/by-gio"), "gio");
  EXPECT_EQ(qtest::read_file(work + "/by-trash-put"), "put");
  EXPECT_FALSE(present(trash_ + "/info/by-gio.trashinfo"));

  /* restoring into another folder, deleting one item, emptying the rest */
  ASSERT_EQ(qtest::run({"gio", "trash", work + "/by-trash-put"}, {"GIO_USE_VFS=local"}).status, 0);
  std::string elsewhere = shared_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  qtest::Result moved =
      qtest::run({vfs(), "restore", "--to", elsewhere, "trash:///0-by-trash-put"});
  EXPECT_EQ(moved.status, 0) << moved.err;
  EXPECT_EQ(qtest::read_file(elsewhere + "/by-trash-put"), "put");
  // sub still holds the restored by-gio, so this trashes a folder with contents, and the delete
  // below must remove the tree and its record.
  ASSERT_EQ(qtest::run({"trash-put", work + "/sub"}).status, 0);
  qtest::Result deleted = qtest::run({vfs(), "delete", "trash:///0-sub"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_FALSE(present(trash_ + "/files/sub"));
  EXPECT_FALSE(present(trash_ + "/info/sub.trashinfo"));
  // Only orphan-dir is left by now, so emptying has to work for an item without a record as well.
  qtest::Result emptied = qtest::run({vfs(), "empty-trash"});
  EXPECT_EQ(emptied.status, 0) << emptied.err;
  EXPECT_EQ(qtest::run({vfs(), "list", "trash:///"}).out, "");
  EXPECT_EQ(qtest::run({"trash-list"}).out, "");
}

} // namespace
