// The local primitives and the simple operations: raw index, listing, scans, removal,
// links, mode and owner changes, and the deep count.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-job.h"
#include "tests/support/quintrel-test.h"
#include "vfs/jobs/folvan-vfs-io-jobs.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-local-private.h"
#include "vfs/core/folvan-vfs.h"

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::InfoListPtr;
using folvan::ObjectPtr;
using folvan::PathListPtr;
using folvan::PathPtr;

namespace {

// Gives each test a running VFS and a temporary folder. Most tests build a tree below dir_, hand a
// job to run() and then compare the recorded questions, errors and new files with what is on the
// disk.
class IO : public testing::Test
{
protected:
  void SetUp() override
  {
    folvan_vfs_init();
    dir_ = qtest::make_temp_dir("io");
  }
  void TearDown() override { folvan_vfs_shutdown(); }

  static PathPtr path(const std::string &name)
  {
    PathPtr p(folvan_vfs_path_new(name.c_str(), nullptr));
    EXPECT_TRUE(p) << name;
    return p;
  }
  // The duplicated string is copied into the result before the temporary owner frees it at the end
  // of the statement.
  static std::string str(const FolvanVfsPath *p)
  {
    return CharPtr(folvan_vfs_path_dup_string(p)).get();
  }
  using Outcome = qtest::JobOutcome;
  // Runs the job and returns what it reported. The given answer is used for its questions; a test
  // that expects none keeps the default, so a surprising question is met with cancel and not with
  // consent.
  static Outcome run(FolvanVfsJob *job, guint answer = FOLVAN_VFS_JOB_RESPONSE_CANCEL)
  {
    return qtest::run_job(job, answer);
  }
  // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky, so
  // the result compares directly with an octal mode.
  static mode_t mode_of(const std::string &name, bool follow = true)
  {
    struct stat st;
    EXPECT_EQ(follow ? stat(name.c_str(), &st) : lstat(name.c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  }

  std::string dir_;
};

TEST_F(IO, RawIndexListsOnlyNamesInsideTheFolder)
{
  struct Entry {
    std::string name;
    bool folder;
  };
  // Of these eleven lines three are accepted: "a", "b/" as the folder b, and "last", which needs
  // no newline after it. The empty line, the dot names with or without slashes, and the names with
  // a slash inside or in front are dropped.
  const std::string index = "a\nb/\n\n.\n..\n../up\nx/y\n/etc/passwd\n./\n..//\nlast";
  std::vector<Entry> seen;
  guint n = _folvan_vfs_raw_index_parse(
      index.data(), index.size(),
      [](const gchar *name, gsize len, gboolean folder, gpointer data) {
        // The name comes with a length and is built from it, so no terminating zero is assumed.
        // The lambda captures nothing, as a C callback requires, and reaches the vector through
        // data.
        static_cast<std::vector<Entry> *>(data)->push_back({std::string(name, len), folder != 0});
      },
      &seen);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(seen[0].name, "a");
  EXPECT_FALSE(seen[0].folder);
  EXPECT_EQ(seen[1].name, "b");
  EXPECT_TRUE(seen[1].folder);
  EXPECT_EQ(seen[2].name, "last");

  /* the listing shows what the index names, with its type hints, not what the folder has */
  qtest::write_file(dir_ + "/" FOLVAN_VFS_RAW_INDEX_NAME, "a\nb/\n../escape\n");
  qtest::write_file(dir_ + "/a", "x");
  qtest::write_file(dir_ + "/unlisted", "y");
  ErrorPtr err;
  PathPtr folder = path(dir_);
  // The index decides here: b is listed as a folder although the disk has none, unlisted is absent
  // although it exists, and ../escape is dropped.
  InfoListPtr infos(folvan_vfs_io_list_infos_quick(folder.get(), err.out()));
  std::map<std::string, guint> types;
  for (GList *l = infos.get(); l != nullptr; l = l->next) {
    auto *info = static_cast<FolvanVfsInfo *>(l->data);
    types[folvan_vfs_path_get_name(info->path)] = info->type;
  }
  EXPECT_EQ(types, (std::map<std::string, guint>{{"a", FOLVAN_VFS_FILE_TYPE_REGULAR},
                                                 {"b", FOLVAN_VFS_FILE_TYPE_DIRECTORY}}));

  /* operations that must see every entry read the real folder */
  PathListPtr all(_folvan_vfs_io_scandir(folder.get(), nullptr, FOLVAN_VFS_IO_SCANDIR_RECURSIVE,
                                         err.out()));
  // b is not among them, because it stands in the index but not on the disk.
  EXPECT_EQ(g_list_length(all.get()), 3u); /* a, unlisted, the index itself */
}

TEST_F(IO, ListingFollowsALinkedFolderButAScanWithoutFollowRefusesIt)
{
  ASSERT_EQ(mkdir((dir_ + "/real").c_str(), 0755), 0);
  qtest::write_file(dir_ + "/real/f.txt", "1");
  // The target is relative and is resolved from the folder that holds the link, so it leads to
  // real beside it.
  ASSERT_EQ(symlink("real", (dir_ + "/alias").c_str()), 0);
  PathPtr alias = path(dir_ + "/alias");
  ErrorPtr err;
  InfoListPtr infos(_folvan_vfs_io_list_infos(alias.get(), FALSE, err.out()));
  ASSERT_FALSE(err) << err->message;
  // Checked with ASSERT because the next line reads the first element, which an empty list does
  // not have.
  ASSERT_EQ(g_list_length(infos.get()), 1u);
  EXPECT_EQ(static_cast<FolvanVfsInfo *>(infos.get()->data)->size, 1);

  // With no flags set the scan does not go through the link, and the link itself is not a folder,
  // hence NOTDIR. The listing above accepts the same path.
  PathListPtr scan(_folvan_vfs_io_scandir(alias.get(), nullptr, 0, err.out()));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code, G_FILE_ERROR_NOTDIR);
}

TEST_F(IO, DeleteRemovesTheDeepestFilesFirstAndTheFolderLast)
{
  for (const char *f : {"t/a/b/c.txt", "t/a/d.txt", "t/e.txt", "t/a/b/f/g.txt"})
    qtest::write_file(dir_ + "/" + f, "x");
  // This link would lead a removal that follows links out of the temporary tree. It has to be
  // collected as a single entry.
  ASSERT_EQ(symlink("/etc", (dir_ + "/t/a/etc-link").c_str()), 0);
  PathPtr top = path(dir_ + "/t");

  /* the collected order: every entry before the folder that holds it */
  ObjectPtr<FolvanVfsJob> probe(folvan_vfs_deep_count_job_new(top.get(), FOLVAN_VFS_DEEP_COUNT_FLAGS_NONE));
  PathListPtr single(folvan_vfs_path_list_append(nullptr, top.get()));
  ErrorPtr err;
  PathListPtr order(_folvan_vfs_io_collect_nofollow(probe.get(), single.get(), err.out()));
  std::vector<std::string> names;
  for (GList *l = order.get(); l != nullptr; l = l->next)
    names.push_back(str(static_cast<FolvanVfsPath *>(l->data)));
  // Four files, the link, and the folders t, t/a, t/a/b and t/a/b/f make nine. Anything found
  // behind the link would raise the number.
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names.back(), dir_ + "/t");
  // Gives the place of a name in the collected order; a name that is missing gets the size of the
  // list, one past the last place.
  auto pos = [&](const std::string &n) {
    return std::find(names.begin(), names.end(), dir_ + "/" + n) - names.begin();
  };
  // A folder can be removed only when it is empty, so each child has to stand before its parent.
  EXPECT_LT(pos("t/a/b/f/g.txt"), pos("t/a/b/f"));
  EXPECT_LT(pos("t/a/b/f"), pos("t/a/b"));
  EXPECT_LT(pos("t/a/b"), pos("t/a"));

  Outcome o = run(folvan_vfs_unlink_file(top.get(), nullptr));
  EXPECT_TRUE(o.errors.empty());
  EXPECT_TRUE(o.questions.empty());
  EXPECT_FALSE(qtest::exists(dir_ + "/t"));
  EXPECT_TRUE(qtest::exists("/etc/passwd")); /* the link went, not what it points to */
}

TEST_F(IO, CreateAsksBeforeReplacingAndMakeFoldersFailsOnTheFirstError)
{
  qtest::write_file(dir_ + "/exists", "keep");
  PathListPtr files(folvan_vfs_path_list_append(nullptr, path(dir_ + "/exists").get()));
  // The owner lets go of the old head before the append. Otherwise reset would free nodes that the
  // returned list still uses.
  files.reset(folvan_vfs_path_list_append(files.release(), path(dir_ + "/new").get()));
  // A refusal concerns one file and does not end the job: exists keeps its text and new is still
  // created. Both names are reported as new files, the refused one too.
  Outcome no = run(folvan_vfs_create_files(files.get(), nullptr), FOLVAN_VFS_JOB_RESPONSE_NO);
  ASSERT_EQ(no.questions.size(), 1u);
  EXPECT_EQ(no.questions[0], "The file \"exists\" already exists.\n\nDo you want to overwrite it?");
  EXPECT_EQ(qtest::read_file(dir_ + "/exists"), "keep");
  EXPECT_TRUE(qtest::exists(dir_ + "/new"));
  EXPECT_EQ(no.new_files, (std::vector<std::string>{dir_ + "/exists", dir_ + "/new"}));

  // The first run created new, so now both files exist and each brings a question. Yes leaves
  // exists empty.
  Outcome yes = run(folvan_vfs_create_files(files.get(), nullptr), FOLVAN_VFS_JOB_RESPONSE_YES);
  EXPECT_EQ(yes.questions.size(), 2u);
  EXPECT_EQ(qtest::read_file(dir_ + "/exists"), "");

  PathListPtr folders(folvan_vfs_path_list_append(nullptr, path(dir_ + "/d1").get()));
  folders.reset(folvan_vfs_path_list_append(folders.release(), path(dir_ + "/exists").get()));
  folders.reset(folvan_vfs_path_list_append(folders.release(), path(dir_ + "/d3").get()));
  // The second name is taken by a file, so the job ends there with an error and asks nothing. d1
  // was made before and stays, while d3 is not reached.
  Outcome mk = run(folvan_vfs_make_directories(folders.get(), nullptr));
  ASSERT_EQ(mk.errors.size(), 1u);
  EXPECT_NE(mk.errors[0].find("Failed to create directory \"exists\": "), std::string::npos);
  EXPECT_TRUE(g_file_test((dir_ + "/d1").c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_FALSE(qtest::exists(dir_ + "/d3"));
}

TEST_F(IO, TheMonitorHearsOfNewFilesBeforeTheJobReportsThem)
{
  ObjectPtr<FolvanVfsMonitor> monitor(folvan_vfs_monitor_get_default());
  PathPtr folder = path(dir_);
  std::vector<std::string> order;
  // The plus turns the lambda into a plain function pointer, so it cannot capture and gets the
  // vector through data. The signal handler further down does the same, which puts both kinds of
  // report into one sequence.
  auto on_event = +[](FolvanVfsMonitor *, FolvanVfsMonitorHandle *, FolvanVfsMonitorEvent event,
                      FolvanVfsPath *, FolvanVfsPath *file, gpointer data) {
    if (event == FOLVAN_VFS_MONITOR_EVENT_CREATED)
      static_cast<std::vector<std::string> *>(data)->push_back("created " + str(file));
  };
  FolvanVfsMonitorHandle *handle =
      folvan_vfs_monitor_add_directory(monitor.get(), folder.get(), on_event, &order);
  FolvanVfsJob *job = folvan_vfs_create_file(path(dir_ + "/n").get(), nullptr);
  // The handler is connected before run() drives the job, so the report cannot be missed.
  g_signal_connect(job, "new-files", G_CALLBACK(+[](FolvanVfsJob *, GList *, gpointer data) {
                     static_cast<std::vector<std::string> *>(data)->push_back("new-files");
                   }),
                   &order);
  run(job);
  // The handle still points to order through its data, so it is removed while that vector exists.
  folvan_vfs_monitor_remove(monitor.get(), handle);
  // A lower bound, because the monitor may tell of the file more than once; the job's own report
  // is counted exactly below.
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "created " + dir_ + "/n");
  EXPECT_EQ(std::count(order.begin(), order.end(), "new-files"), 1);
  EXPECT_NE(order.front(), "new-files");
}

TEST_F(IO, LinkingAFileOntoItselfPicksTheNextFreeLinkName)
{
  qtest::write_file(dir_ + "/x", "1");
  PathPtr x = path(dir_ + "/x");
  // When source and target are the same path the job asks nothing and looks for a free name beside
  // the source. The first run takes "link to x", so the second has to move on to "another link to
  // x".
  Outcome first = run(folvan_vfs_link_file(x.get(), x.get(), nullptr));
  Outcome second = run(folvan_vfs_link_file(x.get(), x.get(), nullptr));
  EXPECT_EQ(first.new_files, std::vector<std::string>{dir_ + "/link to x"});
  EXPECT_EQ(second.new_files, std::vector<std::string>{dir_ + "/another link to x"});
  CharPtr target(g_file_read_link((dir_ + "/another link to x").c_str(), nullptr));
  // The link holds the full path of the source, not a relative one.
  EXPECT_EQ(std::string(target.get()), dir_ + "/x");

  /* an existing target is replaced only on yes */
  qtest::write_file(dir_ + "/taken", "t");
  Outcome kept = run(folvan_vfs_link_file(x.get(), path(dir_ + "/taken").get(), nullptr),
                     FOLVAN_VFS_JOB_RESPONSE_NO);
  ASSERT_EQ(kept.questions.size(), 1u);
  // The question carries the failure of the link attempt, so the taken name is noticed by trying
  // and not by a check beforehand.
  EXPECT_NE(kept.questions[0].find("Failed to link"), std::string::npos) << kept.questions[0];
  EXPECT_EQ(qtest::read_file(dir_ + "/taken"), "t");
  run(folvan_vfs_link_file(x.get(), path(dir_ + "/taken").get(), nullptr),
      FOLVAN_VFS_JOB_RESPONSE_YES);
  EXPECT_EQ(std::string(CharPtr(g_file_read_link((dir_ + "/taken").c_str(), nullptr)).get()), dir_ + "/x");

  // n is the ordinal that the new name shall show: words up to third, then figures as in 4th. A
  // copy of a copy replaces the old prefix, so "third copy of x" with 4 gives "4th copy of x" and
  // prefixes do not pile up. A link keeps the copy prefix as part of the name and puts its own
  // before it.
  struct {
    guint n;
    bool link;
    const char *source;
    const char *name;
  } names[] = {
      {3, true, "a", "third link to a"},     {4, true, "a", "4th link to a"},
      {1, false, "a", "copy of a"},          {2, false, "copy of a b.txt", "another copy of a b.txt"},
      {4, false, "third copy of x", "4th copy of x"}, {5, false, "4th copy of x", "5th copy of x"},
      /* a name that is not valid text keeps its bytes */
      {1, false, "caf\xe9.txt", "copy of caf\xe9.txt"}, {2, true, "copy of \xff", "another link to copy of \xff"},
      {2, false, "copy of \xff", "another copy of \xff"},
  };
  PathPtr folder = path(dir_);
  for (const auto &c : names) {
    SCOPED_TRACE(c.name);
    PathPtr src(folvan_vfs_path_relative(folder.get(), c.source));
    PathPtr dup(_folvan_vfs_io_duplicate_name(src.get(), folder.get(), c.n, c.link, nullptr));
    // A null result ends the test here, since the name is read from it on the next line.
    ASSERT_TRUE(dup);
    EXPECT_STREQ(folvan_vfs_path_get_name(dup.get()), c.name);
  }
}

// The mode calls take a mask and a value for folders, then the same pair for files: the mask picks
// the bits to change and the value gives their new state. The flag after them asks for the whole
// tree.
TEST_F(IO, RecursiveModeAndOwnerChangesNeverFollowLinksInsideTheTree)
{
  std::string outside = dir_ + "/secret";
  qtest::write_file(outside, "key", 0600);
  qtest::write_file(dir_ + "/tree/sub/file", "f", 0600);
  // The target is outside the tree and has mode 0600, so a change that followed the link would
  // show there as 0640.
  ASSERT_EQ(symlink(outside.c_str(), (dir_ + "/tree/sub/link").c_str()), 0);
  ASSERT_EQ(symlink("tree", (dir_ + "/top-link").c_str()), 0);

  /* files get 0640, folders 0750 */
  Outcome o = run(folvan_vfs_change_mode(path(dir_ + "/tree").get(), (FolvanVfsFileMode)07777,
                                         (FolvanVfsFileMode)0750, (FolvanVfsFileMode)07777,
                                         (FolvanVfsFileMode)0640, TRUE, nullptr));
  EXPECT_TRUE(o.questions.empty());
  EXPECT_EQ(mode_of(outside), 0600u) << "a link inside the tree was followed";
  EXPECT_EQ(mode_of(dir_ + "/tree/sub/file"), 0640u);
  EXPECT_EQ(mode_of(dir_ + "/tree/sub"), 0750u);
  EXPECT_EQ(mode_of(dir_ + "/tree"), 0750u);
  /* a link given by the caller is followed; only its folder changes, a+rwx minus others */
  run(folvan_vfs_change_mode(path(dir_ + "/top-link").get(), (FolvanVfsFileMode)0007,
                             (FolvanVfsFileMode)0005, (FolvanVfsFileMode)0007,
                             (FolvanVfsFileMode)0, FALSE, nullptr));
  // The mask 0007 touches the bits for others and the value 0005 sets two of them, so 0750 becomes
  // 0755. The change is not recursive, so sub keeps 0750.
  EXPECT_EQ(mode_of(dir_ + "/tree"), 0755u);
  EXPECT_EQ(mode_of(dir_ + "/tree/sub"), 0750u);

  // Giving files to another user needs root, so this part is left out for other users.
  if (geteuid() == 0) {
    Outcome c = run(folvan_vfs_change_owner(path(dir_ + "/tree").get(), 65534, TRUE, nullptr));
    EXPECT_TRUE(c.questions.empty());
    struct stat st;
    // lstat looks at the link itself: its own owner changes, while the file it points to, read
    // with stat below, stays with root.
    ASSERT_EQ(lstat((dir_ + "/tree/sub/link").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    ASSERT_EQ(stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "chown followed a link inside the tree";
    ASSERT_EQ(stat((dir_ + "/tree/sub/file").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
  }

  /* a file that vanished is skipped without a question */
  Outcome gone = run(folvan_vfs_change_mode(path(dir_ + "/gone").get(), (FolvanVfsFileMode)0777,
                                            (FolvanVfsFileMode)0, (FolvanVfsFileMode)0777,
                                            (FolvanVfsFileMode)0, FALSE, nullptr));
  EXPECT_TRUE(gone.questions.empty());
  EXPECT_TRUE(gone.errors.empty());
}

/* "Skip all" stops the questions, not the reports: the files left unchanged after it are
 * listed together when the change ends. Immutable files (root only) cannot be changed. */
TEST_F(IO, RecursiveChangeReportsEveryFileItCouldNotChange)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "immutable files need root (chattr +i)";
  const std::vector<std::string> stuck = {dir_ + "/t/a", dir_ + "/t/b", dir_ + "/t/s/c"};
  // The files must be written before the flag is set, because an immutable file cannot be written
  // or have its mode changed, even by root.
  for (const auto &name : stuck)
    qtest::write_file(name, "x", 0600);
  qtest::write_file(dir_ + "/t/ok", "x", 0600);
  for (const auto &name : stuck)
    if (qtest::run({"chattr", "+i", name}).status != 0)
      GTEST_SKIP() << "this file system has no immutable flag";
  guint asked = 0;
  // Folders have an empty mask and stay as they are. Files get the mask 0077 with the value 0044,
  // which turns 0600 into 0644. The callback answers the first question with yes to all, so a
  // second one would show in asked.
  Outcome o = qtest::run_job(
      folvan_vfs_change_mode(path(dir_ + "/t").get(), (FolvanVfsFileMode)0, (FolvanVfsFileMode)0,
                             (FolvanVfsFileMode)0077, (FolvanVfsFileMode)0044, TRUE, nullptr),
      [&](const std::string &, guint) {
        asked++;
        return (guint)FOLVAN_VFS_JOB_RESPONSE_YES_ALL;
      });
  // The flag is taken off before the checks, since a failing ASSERT would leave the test and
  // immutable files cannot be deleted with the folder.
  for (const auto &name : stuck)
    qtest::run({"chattr", "-i", name});
  EXPECT_EQ(asked, 1u);
  EXPECT_EQ(mode_of(dir_ + "/t/ok"), 0644u);
  ASSERT_EQ(o.errors.size(), 1u);
  // Three files are stuck and one was named in the question, so two are left for the report.
  EXPECT_NE(o.errors[0].find("2 more files could not be changed:"), std::string::npos) << o.errors[0];
  /* the question named one file and the report the two others: together all three */
  std::string all = o.questions.empty() ? std::string() : o.questions[0];
  all += o.errors[0];
  // The order in which the folder is read is not fixed, so it is open which file the question
  // names. The names are therefore looked for in both texts joined.
  for (const char *name : {"\"a\"", "\"b\"", "\"c\""})
    EXPECT_NE(all.find(name), std::string::npos) << name << " in " << all;
}

TEST_F(IO, DeepCountSumsEveryNonFolderEntry)
{
  // The sizes differ, so a wrong total hints at the entry that was missed or counted twice.
  qtest::write_file(dir_ + "/c/a.txt", std::string(100, 'a'));
  qtest::write_file(dir_ + "/c/s/b.txt", std::string(20, 'b'));
  qtest::write_file(dir_ + "/c/s/t/u/v.txt", std::string(3, 'c'));
  ASSERT_EQ(symlink("a.txt", (dir_ + "/c/to-a").c_str()), 0);     /* counts its target: 100 */
  ASSERT_EQ(symlink("missing", (dir_ + "/c/broken").c_str()), 0); /* counts itself: 7 */
  ASSERT_EQ(symlink(".", (dir_ + "/c/s/loop").c_str()), 0);       /* a link to a folder */
  ASSERT_EQ(mkfifo((dir_ + "/c/fifo").c_str(), 0644), 0);

  // Without following, the entries a.txt, b.txt, v.txt, to-a, broken, loop and fifo make 7 files,
  // and s, t and u make 3 folders; the top folder is not counted. With following, loop moves from
  // the files to the folders, which gives 6 and 4.
  struct {
    FolvanVfsDeepCountFlags flags;
    guint files, folders;
  } cases[] = {
      {FOLVAN_VFS_DEEP_COUNT_FLAGS_NONE, 7, 3},
      /* following links: the loop is counted as a folder once and never walked round */
      {FOLVAN_VFS_DEEP_COUNT_FLAGS_FOLLOW_SYMLINKS, 6, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.flags);
    struct Totals {
      guint64 size = 0;
      guint files = 0, folders = 0, unreadable = 0, reports = 0;
    } t;
    FolvanVfsJob *job = folvan_vfs_deep_count(path(dir_ + "/c").get(), c.flags, nullptr);
    ASSERT_NE(job, nullptr);
    // Each signal brings running totals, not differences, so the handler overwrites the old values
    // and carries on only the number of reports. After the run t holds the last report.
    auto on_status = +[](FolvanVfsJob *, guint64 size, guint f, guint d, guint u, Totals *t) {
      *t = Totals{size, f, d, u, t->reports + 1};
    };
    // t belongs to this round of the loop and the handler writes into it, so the job has to be
    // finished before the round ends, which run() sees to.
    g_signal_connect(job, "status-ready", G_CALLBACK(on_status), &t);
    Outcome o = run(job);
    EXPECT_TRUE(o.errors.empty());
    EXPECT_GE(t.reports, 1u);
    EXPECT_EQ(t.files, c.files);
    EXPECT_EQ(t.folders, c.folders);
    EXPECT_EQ(t.unreadable, 0u);
    /* without following, the link to a folder is an entry of the folder's size */
    struct stat s;
    ASSERT_EQ(stat((dir_ + "/c/s").c_str(), &s), 0);
    // In order: a.txt, b.txt, v.txt, the target of to-a, and the seven letters of "missing" for
    // the broken link. The fifo adds nothing, so the sum is 230.
    guint64 expected = 100 + 20 + 3 + 100 + 7;
    // loop points to the folder s that holds it, so its share is the size stat gives for s. That
    // number depends on the file system and is read from the disk instead of being written down.
    if (c.flags == FOLVAN_VFS_DEEP_COUNT_FLAGS_NONE)
      expected += s.st_size;
    EXPECT_EQ(t.size, expected);
  }

  // A missing top folder is an error of the job, not an empty count with zeros.
  Outcome missing = run(folvan_vfs_deep_count(path(dir_ + "/none").get(),
                                              FOLVAN_VFS_DEEP_COUNT_FLAGS_NONE, nullptr));
  ASSERT_EQ(missing.errors.size(), 1u);
  EXPECT_EQ(missing.errors[0], "No such file or directory");
}

} // namespace
