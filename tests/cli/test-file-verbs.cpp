// The file verbs of quintrel-vfs against the system's own tools (stat, getent, df, find),
// their questions on the command line, and permission cases run as an unprivileged user.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"

namespace
{

using Lines = std::vector<std::string>;

// Cuts a line at each sep. Two separators in a row give an empty field, so later fields keep their
// index, but a separator at the very end adds none: "a::b:" gives "a", "" and "b". An empty line
// gives no fields at all.
std::vector<std::string> split(const std::string &line, char sep)
{
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, sep))
    fields.push_back(field);
  return fields;
}

/* The "key: value" records of "quintrel-vfs info", by file. */
std::map<std::string, std::map<std::string, std::string>> parse_info(const std::string &out)
{
  // A "file" line opens a record and the keys after it are stored there until the next "file"
  // line, so the order of the output matters. Lines without ": " are passed over. The cut is made
  // at the first ": ", so a value that holds the same two characters stays whole.
  std::map<std::string, std::map<std::string, std::string>> records;
  std::string file;
  for (const auto &line : qtest::split_lines(out)) {
    auto colon = line.find(": ");
    if (colon == std::string::npos)
      continue;
    std::string key = line.substr(0, colon), value = line.substr(colon + 2);
    if (key == "file")
      file = value;
    records[file][key] = value;
  }
  return records;
}

// Gives each test a new folder of its own and removes it afterwards, also when an assertion ended
// the test early. Verbs are run on it both as the user of the suite and as an unprivileged one, so
// tests set the modes they depend on with chmod.
class FileVerbs : public testing::Test
{
protected:
  void SetUp() override
  {
    shared_ = qtest::make_shared_temp_dir("quintrel-verbs");
    ASSERT_FALSE(shared_.empty());
  }
  void TearDown() override { qtest::remove_tree(shared_); }

  static std::string vfs() { return qtest::stage_bin("quintrel-vfs"); }

  /* argv run as an unprivileged user: nobody when we are root, else ourselves. */

  std::string shared_;
};

TEST_F(FileVerbs, InfoAgreesWithStatGetentAndDf)
{
  std::string d = shared_;
  qtest::write_file(d + "/plain.txt", "some text\n", 0640);
  ASSERT_EQ(mkdir((d + "/folder").c_str(), 0711), 0);
  ASSERT_EQ(symlink("plain.txt", (d + "/link").c_str()), 0);
  ASSERT_EQ(symlink("missing", (d + "/broken").c_str()), 0);
  ASSERT_EQ(mkfifo((d + "/pipe").c_str(), 0600), 0);
  /* info reads a file after examining it (its type, a link's target); with the access time
   * after the change time a relatime mount leaves it as it was, however slow the run */
  const time_t now = time(nullptr);
  const struct timespec times[2] = {{now + 3600, 0}, {now - 20, 0}};
  // The times are set on the link itself, because following "broken" would fail for want of a
  // target.
  for (const char *name : {"plain.txt", "broken"})
    ASSERT_EQ(utimensat(AT_FDCWD, (d + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

  // A link that leads somewhere is reported with its target's attributes, hence stat -L for it.
  // The broken one has no target to describe, so it is compared with what stat says of the link
  // itself.
  struct {
    const char *name;
    bool follow; /* compare with stat -L */
  } files[] = {
      {"plain.txt", false}, {"folder", false}, {"link", true}, {"broken", false}, {"pipe", false}};
  std::vector<std::string> argv = {vfs(), "info"};
  for (const auto &f : files)
    argv.push_back(d + "/" + f.name);
  qtest::Result r = qtest::run(argv);
  ASSERT_EQ(r.status, 0) << r.err;
  auto records = parse_info(r.out);

  for (const auto &f : files) {
    SCOPED_TRACE(f.name);
    std::string file = d + "/" + f.name;
    auto &rec = records[file];
    std::vector<std::string> stat_argv = {"stat"};
    if (f.follow)
      stat_argv.push_back("-L");
    // The order of this format fixes the indexes into want below: raw mode in hex, permissions in
    // octal, uid, gid, size, the access, change of content and change of status times, then the
    // device.
    stat_argv.insert(stat_argv.end(), {"-c", "%f %a %u %g %s %X %Y %Z %d", file});
    qtest::Result s = qtest::run(stat_argv);
    ASSERT_EQ(s.status, 0) << s.err;
    auto want = split(qtest::split_lines(s.out)[0], ' ');

    // These are the file type bits of st_mode moved down by 12. Put back above the permissions
    // they give the raw mode: a regular file with 0640 is (8 << 12) | 0640, which is 81a0 in hex.
    // A type name missing from the table makes at() throw and fails the test.
    static const std::map<std::string, unsigned> types = {
        {"fifo", 1},    {"chardev", 2},  {"directory", 4}, {"blockdev", 6},
        {"regular", 8}, {"symlink", 10}, {"socket", 12}};
    unsigned mode = std::stoul(rec["mode"], nullptr, 8);
    unsigned raw = (types.at(rec["type"]) << 12) | mode;
    EXPECT_EQ(raw, std::stoul(want[0], nullptr, 16)) << "raw mode";
    EXPECT_EQ(mode, std::stoul(want[1], nullptr, 8));
    EXPECT_EQ(rec["uid"], want[2]);
    EXPECT_EQ(rec["gid"], want[3]);
    EXPECT_EQ(rec["size"], want[4]);
    EXPECT_EQ(rec["atime"], want[5]);
    EXPECT_EQ(rec["mtime"], want[6]);
    EXPECT_EQ(rec["ctime"], want[7]);
    EXPECT_EQ(rec["device"], want[8]);

    qtest::Result pw = qtest::run({"getent", "passwd", rec["uid"]});
    EXPECT_EQ(rec["owner"], split(pw.out, ':')[0]);
    qtest::Result gr = qtest::run({"getent", "group", rec["gid"]});
    EXPECT_EQ(rec["group"], split(gr.out, ':')[0]);
  }
  // A position of 0 means that "symlink" comes first among the flags; others may follow it.
  EXPECT_EQ(records[d + "/link"]["flags"].find("symlink"), 0u);
  EXPECT_EQ(records[d + "/link"]["link-target"], "plain.txt");
  EXPECT_EQ(records[d + "/broken"]["mime-type"], "inode/symlink");
  EXPECT_EQ(records[d + "/pipe"]["mime-type"], "inode/fifo");
  EXPECT_EQ(records[d + "/folder"]["mime-type"], "inode/directory");

  /* free space, as df sees it (the disk may move a little between the two calls) */
  qtest::Result df = qtest::run({"df", "-B1", "--output=avail", d + "/plain.txt"});
  ASSERT_EQ(df.status, 0) << df.err;
  // The first line of df is the column heading, so the figure is on the second. With -B1 it is in
  // bytes, like the value it is compared with.
  double want = std::stod(qtest::split_lines(df.out).at(1));
  double got = std::stod(records[d + "/plain.txt"]["free-space"]);
  EXPECT_NEAR(got, want, 512.0 * 1024 * 1024); /* builds beside the suite write a lot */

  /* access flags are the system's tests for whoever runs the verb */
  if (geteuid() == 0) {
    // The file was made with 0640, which would shut nobody out. The records read earlier are still
    // good for the last check of this block, as root may read and write whatever these bits say.
    chmod((d + "/plain.txt").c_str(), 0644);
    qtest::Result other =
        qtest::run(qtest::as_nobody({vfs(), "info", d + "/plain.txt", d + "/folder"}),
                   qtest::home_env(shared_));
    ASSERT_EQ(other.status, 0) << other.err;
    auto seen = parse_info(other.out);
    EXPECT_EQ(seen[d + "/plain.txt"]["flags"], "readable");
    EXPECT_EQ(seen[d + "/folder"]["flags"], "none"); /* 0711: searchable, not readable */
    EXPECT_EQ(records[d + "/plain.txt"]["flags"], "readable,writable");
  }

  qtest::Result missing = qtest::run({vfs(), "info", d + "/nothing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("quintrel-vfs: info: " + d + "/nothing: No such file or directory"),
            std::string::npos)
      << missing.err;
}

TEST_F(FileVerbs, ListAgreesWithFind)
{
  std::string d = shared_ + "/l";
  // Sizes run from 0 to 49 and modes from 0600 to 0607, so neighbouring files differ in both
  // columns: file13.txt has 13 bytes and mode 0605. A row matched to the wrong name would show.
  for (int i = 0; i < 50; ++i)
    qtest::write_file(d + "/file" + std::to_string(i) + ".txt", std::string(i, 'x'), 0600 + i % 8);
  qtest::write_file(d + "/.hidden", "h");
  ASSERT_EQ(mkdir((d + "/sub").c_str(), 0700), 0);

  qtest::Result list = qtest::run({vfs(), "list", "--all", d});
  ASSERT_EQ(list.status, 0) << list.err;
  qtest::Result find =
      qtest::run({"find", d, "-mindepth", "1", "-maxdepth", "1", "-printf", "%f\t%s\t%m\t%T@\n"});
  ASSERT_EQ(find.status, 0);
  std::map<std::string, std::string> want, got;
  for (const auto &line : qtest::split_lines(find.out)) {
    auto f = split(line, '\t');
    // find prints the mode without a leading zero and the time with a fraction. Both are brought
    // to the form the verb uses: 600 becomes 0600, and the time is cut at the point to whole
    // seconds.
    unsigned mode = std::stoul(f[2], nullptr, 8);
    char m[8];
    snprintf(m, sizeof m, "%04o", mode);
    want[f[0]] = f[1] + " " + m + " " + f[3].substr(0, f[3].find('.'));
  }
  for (const auto &line : qtest::split_lines(list.out)) {
    auto f = split(line, '\t');
    ASSERT_EQ(f.size(), 6u) << line;
    got[f[0]] = f[2] + " " + f[3] + " " + f[4];
  }
  // Comparing whole maps also catches a name that one side has and the other lacks, including
  // .hidden and the folder sub.
  EXPECT_EQ(got, want);

  qtest::Result visible = qtest::run({vfs(), "list", d});
  EXPECT_EQ(qtest::split_lines(visible.out).size(), 51u); /* no .hidden */
  EXPECT_EQ(visible.out.find(".hidden"), std::string::npos);
}

TEST_F(FileVerbs, CountAgreesWithFindAsAnUnprivilegedUser)
{
  std::string d = shared_ + "/tree";
  for (int i = 0; i < 30; ++i)
    qtest::write_file(d + "/a/b" + std::to_string(i % 3) + "/f" + std::to_string(i),
                      std::string(i * 7, 'z'));
  qtest::write_file(d + "/top.bin", std::string(1000, 'q'));
  qtest::write_file(d + "/locked/inside", "secret", 0600);
  chmod((d + "/locked").c_str(), 0700); /* the unprivileged user cannot open it */
  ASSERT_EQ(symlink("top.bin", (d + "/to-top").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (d + "/broken").c_str()), 0);
  // The capital X gives search permission to folders without making the plain files executable.
  // Together with the two chmod calls below it leaves "locked" as the one folder closed to others,
  // whatever the umask was.
  qtest::run({"chmod", "-R", "go+rX", d + "/a"});
  chmod(d.c_str(), 0755);
  chmod((d + "/top.bin").c_str(), 0644);

  qtest::Result count = qtest::run(qtest::as_nobody({vfs(), "count", d}), qtest::home_env(shared_));
  ASSERT_EQ(count.status, 0) << count.err;
  auto f = split(qtest::split_lines(count.out).at(0), '\t');
  ASSERT_EQ(f.size(), 5u);

  // Runs find as the same user as the verb, so both meet the same closed folder. Each entry prints
  // one line, so counting lines counts entries.
  auto find = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {"find"};
    argv.insert(argv.end(), args.begin(), args.end());
    return qtest::run(qtest::as_nobody(argv), qtest::home_env(shared_));
  };
  // Links are not followed here and count as files: 30 in the b folders, top.bin and the two links
  // make 33.
  qtest::Result files = find({d, "-mindepth", "1", "!", "-type", "d", "-printf", ".\n"});
  qtest::Result folders = find({d, "-mindepth", "1", "-type", "d", "-printf", ".\n"});
  // With -L a link counts with the size of its target, and a broken one with its own, the length
  // of "nowhere". The sum is 3045 for the small files, 1000 for top.bin, 1000 again through to-top
  // and 7 for the broken link: 5052.
  qtest::Result sizes = find({"-L", d, "-mindepth", "1", "!", "-type", "d", "-printf", "%s\n"});
  unsigned long long total = 0;
  for (const auto &line : qtest::split_lines(sizes.out))
    total += std::stoull(line);
  /* find lists the locked folder but cannot enter it: it says so once */
  size_t unreadable = qtest::split_lines(folders.err).size();
  EXPECT_EQ(unreadable, 1u) << folders.err;

  EXPECT_EQ(f[1], std::to_string(qtest::split_lines(files.out).size())) << "files";
  // find prints five folders: a, its three b folders and locked. The verb reports the one it
  // cannot open in a column of its own, so four remain here.
  EXPECT_EQ(f[2], std::to_string(qtest::split_lines(folders.out).size() - unreadable)) << "folders";
  EXPECT_EQ(f[3], std::to_string(unreadable)) << "unreadable folders";
  EXPECT_EQ(f[4], std::to_string(total)) << "size";
}

TEST_F(FileVerbs, QuestionsAreAnsweredByOptionsOrFailWithTheirText)
{
  std::string file = shared_ + "/exists";
  qtest::write_file(file, "keep");
  // With no option to answer it, the question itself becomes the error text and the file is left
  // alone.
  qtest::Result asked = qtest::run({vfs(), "touch", file});
  EXPECT_EQ(asked.status, 1);
  EXPECT_NE(asked.err.find("quintrel-vfs: touch: The file \"exists\" already exists. "
                           "Do you want to overwrite it?"),
            std::string::npos)
      << asked.err;
  EXPECT_EQ(qtest::read_file(file), "keep");

  // Declining is not a failure: the status is 0 and the job goes on to the next name, which is why
  // "fresh" must appear.
  qtest::Result no = qtest::run({vfs(), "touch", "--no", file, shared_ + "/fresh"});
  EXPECT_EQ(no.status, 0) << no.err;
  EXPECT_EQ(qtest::read_file(file), "keep");
  EXPECT_TRUE(qtest::exists(shared_ + "/fresh"));
  // Agreeing to overwrite empties the file, unlike the usual touch, which would keep its contents.
  qtest::Result yes = qtest::run({vfs(), "touch", "--yes", file});
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(qtest::read_file(file), "");

  /* a file the unprivileged user may not remove: a skip question */
  std::string locked = shared_ + "/locked";
  qtest::write_file(locked + "/f", "x");
  // Removing a file takes write permission on its folder, not on the file. With 0755 others can
  // reach f but not unlink it.
  chmod(locked.c_str(), 0755);
  qtest::Result refused =
      qtest::run(qtest::as_nobody({vfs(), "delete", locked + "/f"}), qtest::home_env(shared_));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Failed to remove \"f\": Permission denied. Do you want to skip it?"),
            std::string::npos)
      << refused.err;
  // Skipping gives status 0 although nothing was removed, so the file's presence is checked
  // separately. The message proves that the verb did get as far as f.
  qtest::Result skipped =
      qtest::run(qtest::as_nobody({vfs(), "delete", "--skip-errors", "--progress", locked + "/f"}),
                 qtest::home_env(shared_));
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_NE(skipped.err.find("info-message: f"), std::string::npos) << skipped.err;
  EXPECT_TRUE(qtest::exists(locked + "/f"));

  // Changing a mode depends on owning the file, so the system's reason here is EPERM, not the
  // EACCES of the refused removal.
  qtest::Result chmod_refused = qtest::run(
      qtest::as_nobody({vfs(), "chmod", "0777", locked + "/f"}), qtest::home_env(shared_));
  EXPECT_EQ(chmod_refused.status, 1);
  EXPECT_NE(
      chmod_refused.err.find("Failed to change permissions of \"f\": Operation not permitted"),
      std::string::npos)
      << chmod_refused.err;

  // Run as the owner, the verb takes a folder with its contents and needs no recursive option.
  qtest::Result deleted = qtest::run({vfs(), "delete", locked});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_FALSE(qtest::exists(locked));
}

TEST_F(FileVerbs, MkdirLinkChmodAndChownDoWhatTheySay)
{
  std::string d = shared_;
  qtest::Result mk = qtest::run({vfs(), "mkdir", d + "/m1", d + "/m2"});
  ASSERT_EQ(mk.status, 0) << mk.err;
  EXPECT_TRUE(g_file_test((d + "/m2").c_str(), G_FILE_TEST_IS_DIR));

  qtest::write_file(d + "/m1/x", "1", 0644);
  // Source and destination are the same name, which is taken already. The link is made beside it
  // as "link to x", and the path printed is how a caller learns the name.
  qtest::Result ln = qtest::run({vfs(), "link", d + "/m1/x", d + "/m1/x"});
  ASSERT_EQ(ln.status, 0) << ln.err;
  EXPECT_EQ(ln.out, d + "/m1/link to x\n");

  // The clauses apply from left to right: 0644 loses all bits of group and others to become 0600,
  // then u+x makes it 0700. Looking at x and not at m1 shows that -R went into the folder.
  qtest::Result ch = qtest::run({vfs(), "chmod", "-R", "go-rwx,u+x", d + "/m1"});
  ASSERT_EQ(ch.status, 0) << ch.err;
  struct stat st;
  ASSERT_EQ(stat((d + "/m1/x").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  if (geteuid() == 0) {
    qtest::Result own = qtest::run({vfs(), "chown", "-R", "nobody:nogroup", d + "/m1"});
    ASSERT_EQ(own.status, 0) << own.err;
    // lstat looks at the link itself; stat would report the owner of x and could not tell whether
    // the link was changed too.
    ASSERT_EQ(lstat((d + "/m1/link to x").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, getpwnam("nobody")->pw_uid);
  }
  // The letter q is no permission, so the mode cannot be parsed. Status 2 sets a wrong command
  // line apart from an operation that failed, which gives 1.
  qtest::Result bad = qtest::run({vfs(), "chmod", "u+q", d + "/m1"});
  EXPECT_EQ(bad.status, 2);
}

} // namespace
