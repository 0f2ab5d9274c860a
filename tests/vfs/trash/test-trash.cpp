// The trash store: ids, records, listing, information, restore, removal and the rescan, on
// the test process's own home trash (HOME and XDG_DATA_HOME point into the sandbox).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-log-capture.h"
#include "tests/support/quintrel-test-job.h"
#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test.h"
#include "vfs/jobs/folvan-vfs-io-jobs.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-local-private.h"
#include "vfs/io/folvan-vfs-monitor.h"
#include "vfs/jobs/folvan-vfs-transfer-job.h"
#include "vfs/trash/folvan-vfs-trash-info.h"
#include "vfs/trash/folvan-vfs-trash-info-private.h"
#include "vfs/trash/folvan-vfs-trash.h"
#include "vfs/trash/folvan-vfs-trash-private.h"
#include "vfs/core/folvan-vfs.h"
#include "vfs/io/folvan-vfs-io-transfer-private.h"

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::InfoListPtr;
using folvan::InfoPtr;
using folvan::PathListPtr;
using folvan::PathPtr;

namespace
{

PathPtr path(const std::string &name)
{
  ErrorPtr err;
  PathPtr p(folvan_vfs_path_new(name.c_str(), err.out()));
  EXPECT_TRUE(p) << name << ": " << (err ? err->message : "");
  return p;
}

// The temporary CharPtr lives until the end of the return expression, so the text is copied into
// the string before it is freed.
std::string uri(const FolvanVfsPath *p)
{
  return CharPtr(folvan_vfs_path_dup_uri(p)).get();
}

// Uses lstat so that a symbolic link counts as present even when its target is missing; the
// dangling record in the last test depends on that. Any lstat failure counts as absent.
bool present(const std::string &name)
{
  struct stat st;
  return lstat(name.c_str(), &st) == 0;
}

// Keeps the permission bits and the set-id and sticky bits, and drops the file type. The zeroed
// struct makes the result 0 when lstat fails, so the comparison fails too instead of reading
// garbage.
mode_t mode_of(const std::string &name)
{
  struct stat st {
  };
  EXPECT_EQ(lstat(name.c_str(), &st), 0) << name;
  return st.st_mode & 07777;
}

using Outcome = qtest::JobOutcome;

// The answer is what the job gets if it asks something. Tests that expect a question name their
// answer; the others keep the cancel default and usually check that no errors or questions came
// up.
Outcome run(FolvanVfsJob *job, guint answer = FOLVAN_VFS_JOB_RESPONSE_CANCEL)
{
  return qtest::run_job(job, answer);
}

class Trash : public testing::Test
{
protected:
  // The old trash is deleted before the library starts, so no state left on disk by an earlier
  // test can be loaded. Ids are then predictable: the first file called a.txt gets 0-a.txt.
  void SetUp() override
  {
    trash_ = qtest::home() + "/.local/share/Trash";
    qtest::run({"rm", "-rf", trash_});
    folvan_vfs_init();
    dir_ = qtest::make_temp_dir("trash");
  }
  // Shutting down after each test pairs with the init in SetUp, so the next test starts the
  // library again on a fresh trash folder.
  void TearDown() override { folvan_vfs_shutdown(); }

  /* Trashes the files with a move job; returns the trash URIs it reported. */
  std::vector<std::string> trash(const std::vector<std::string> &names)
  {
    // The targets are plain names below the trash root, without an id prefix. The store picks the
    // real id while moving, so callers must use the returned URIs and not the targets built here.
    PathListPtr sources, targets;
    PathPtr root(folvan_vfs_path_get_for_trash());
    for (const auto &n : names) {
      PathPtr p = path(n);
      PathPtr t(folvan_vfs_path_relative(root.get(), folvan_vfs_path_get_name(p.get())));
      // Appending may give the list a new head. The old head is released first and the returned
      // one is taken over, so the list has one owner throughout.
      sources.reset(folvan_vfs_path_list_append(sources.release(), p.get()));
      targets.reset(folvan_vfs_path_list_append(targets.release(), t.get()));
    }
    Outcome o = run(folvan_vfs_move_files(sources.get(), targets.get(), nullptr));
    // The streamed message is evaluated only if the check fails, so at(0) is never reached on an
    // empty list. The same pattern is used further down, also with err->message.
    EXPECT_TRUE(o.errors.empty()) << o.errors.at(0);
    return o.new_uris;
  }

  /* The trash root's listing: trash-path name -> display name. */
  std::map<std::string, std::string> listing()
  {
    // Keys keep their prefix, as in 0-a.txt. A map would silently merge an item that is listed
    // twice, so the test with concurrent workers looks for duplicates in the raw name list
    // instead.
    ErrorPtr err;
    PathPtr root(folvan_vfs_path_get_for_trash());
    InfoListPtr infos(_folvan_vfs_io_list_infos(root.get(), FALSE, err.out()));
    EXPECT_FALSE(err) << err->message;
    std::map<std::string, std::string> names;
    for (GList *l = infos.get(); l != nullptr; l = l->next) {
      auto *info = static_cast<FolvanVfsInfo *>(l->data);
      names[folvan_vfs_path_get_name(info->path)] = info->display_name;
    }
    return names;
  }

  // The trash folder on disk, with "files" and "info" below it, and a scratch folder for the files
  // that a test trashes.
  std::string trash_, dir_;
};

TEST_F(Trash, TwoFilesOfOneNameGetTwoIdsAndShowTheirFormerName)
{
  qtest::write_file(dir_ + "/one/a.txt", "first");
  qtest::write_file(dir_ + "/two/a.txt", "second");
  auto uris = trash({dir_ + "/one/a.txt", dir_ + "/two/a.txt"});
  // The part after "0-" is also the name on disk: a.txt$1 is stored as files/a.txt$1 and recorded
  // in info/a.txt$1.trashinfo. The suffix comes after the extension and is not part of the display
  // name.
  EXPECT_EQ(uris, (std::vector<std::string>{"trash:///0-a.txt", "trash:///0-a.txt$1"}));
  EXPECT_EQ(qtest::read_file(trash_ + "/files/a.txt"), "first");
  EXPECT_EQ(qtest::read_file(trash_ + "/files/a.txt$1"), "second");
  EXPECT_FALSE(present(dir_ + "/one/a.txt"));
  EXPECT_EQ(listing(),
            (std::map<std::string, std::string>{{"0-a.txt", "a.txt"}, {"0-a.txt$1", "a.txt"}}));

  /* the record says where it came from and when, privately */
  std::string record = qtest::read_file(trash_ + "/info/a.txt$1.trashinfo");
  // rfind with position 0 can only match at the very start, so this is a prefix test: the header,
  // the path and the date must come in this order.
  EXPECT_EQ(record.rfind("[Trash Info]\nPath=" + dir_ + "/two/a.txt\nDeletionDate=", 0), 0u)
      << record;
  // Only the shape of the date is checked, because the moment of trashing isn't known to the test.
  EXPECT_TRUE(g_regex_match_simple("DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n$",
                                   record.c_str(), (GRegexCompileFlags)0, (GRegexMatchFlags)0))
      << record;
  EXPECT_EQ(mode_of(trash_ + "/info/a.txt$1.trashinfo"), 0600u);
  for (const char *folder : {"", "/files", "/info"})
    EXPECT_EQ(mode_of(trash_ + folder), 0700u) << folder;

  ErrorPtr err;
  InfoPtr info(folvan_vfs_info_new_for_path(path("trash:///0-a.txt$1").get(), err.out()));
  ASSERT_TRUE(info) << err->message;
  // Six bytes is the length of "second", which shows that the information comes from the second
  // stored file and not from "first", which has five.
  EXPECT_EQ(info->size, 6);
  CharPtr former(
      folvan_vfs_info_get_metadata(info.get(), FOLVAN_VFS_METADATA_TRASH_FORMER_PATH, err.out()));
  EXPECT_EQ(std::string(former.get()), dir_ + "/two/a.txt");
  CharPtr date(
      folvan_vfs_info_get_metadata(info.get(), FOLVAN_VFS_METADATA_TRASH_DELETION_DATE, err.out()));
  // The deletion date handed out as metadata must be the same text that stands in the record.
  EXPECT_NE(record.find(std::string("DeletionDate=") + date.get()), std::string::npos);
}

TEST_F(Trash, RecordsEscapeTheFormerNameAndReadItBack)
{
  // Each name stresses one rule. The accented name appears as two UTF-8 bytes and as the single
  // byte E9, which is not valid UTF-8, so escaping must work on bytes. A raw newline would split
  // the Path line, and a bare percent sign would be taken for an escape when read back.
  const std::string names[] = {"x y#", "caf\xc3\xa9", "caf\xe9", "new\nline", "100%"};
  const char *escaped[] = {"x%20y%23", "caf%C3%A9", "caf%E9", "new%0Aline", "100%25"};
  for (size_t i = 0; i < G_N_ELEMENTS(names); ++i) {
    SCOPED_TRACE(escaped[i]);
    std::string file = dir_ + "/" + names[i];
    qtest::write_file(file, "odd");
    auto uris = trash({file});
    ASSERT_EQ(uris.size(), 1u);
    // The record's file name needs the unescaped id. For "x y#" the URI contains escapes, while
    // the file in the info folder uses the raw bytes, so the id is parsed out of the path first.
    CharPtr id_raw;
    ASSERT_TRUE(_folvan_vfs_io_trash_path_parse(path(uris[0]).get(), nullptr, id_raw.out(), nullptr,
                                                nullptr));
    std::string record = qtest::read_file(trash_ + "/info/" + id_raw.get() + ".trashinfo");
    EXPECT_NE(record.find("Path=" + dir_ + "/" + escaped[i] + "\n"), std::string::npos) << record;
    // This closes the circle: the name is read from the record, unescaped and compared byte for
    // byte with the file that was trashed.
    PathPtr restore(folvan_vfs_io_trash_get_restore_path(path(uris[0]).get(), nullptr, nullptr));
    ASSERT_TRUE(restore);
    EXPECT_EQ(CharPtr(folvan_vfs_path_dup_string(restore.get())).get(), file);
  }
}

TEST_F(Trash, AnIdIsFreeOnlyWhenNeitherRecordNorStoredFileExists)
{
  /* leftovers of another program: a stored file without record, a record without file */
  qtest::write_file(trash_ + "/files/b.txt", "orphan file", 0600);
  qtest::write_file(trash_ + "/info/c.txt.trashinfo", "[Trash Info]\nPath=/elsewhere/c.txt\n",
                    0600);
  qtest::write_file(dir_ + "/b.txt", "mine b");
  qtest::write_file(dir_ + "/c.txt", "mine c");
  auto uris = trash({dir_ + "/b.txt", dir_ + "/c.txt"});
  // b.txt is taken by a stored file alone and c.txt by a record alone. Either one is enough to
  // make the store go on to $1, so neither leftover is overwritten or joined to a file it doesn't
  // belong to.
  EXPECT_EQ(uris, (std::vector<std::string>{"trash:///0-b.txt$1", "trash:///0-c.txt$1"}));
  EXPECT_EQ(qtest::read_file(trash_ + "/files/b.txt"), "orphan file");
  EXPECT_EQ(qtest::read_file(trash_ + "/files/b.txt$1"), "mine b");
  EXPECT_EQ(qtest::read_file(trash_ + "/info/c.txt.trashinfo"),
            "[Trash Info]\nPath=/elsewhere/c.txt\n");
  EXPECT_FALSE(present(trash_ + "/info/b.txt.trashinfo")) << "no record for the orphan";
}

TEST_F(Trash, RestoreRefusesAnOccupiedPlaceAndThenPutsItBack)
{
  std::string file = dir_ + "/report.pdf";
  qtest::write_file(file, "report");
  auto uris = trash({file});
  ASSERT_EQ(uris.size(), 1u);
  // A new file now occupies the former place, so putting the trashed one back would overwrite it.
  qtest::write_file(file, "newer");

  PathPtr item = path(uris[0]);
  ErrorPtr err;
  // Called directly, the move reports the conflict as an error and changes nothing. The job below
  // meets the same conflict but turns it into a question.
  EXPECT_FALSE(_folvan_vfs_io_move_file(item.get(), path(file).get(), nullptr, err.out()));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->code, G_FILE_ERROR_EXIST);
  /* the job asks to replace; "no" keeps both */
  Outcome kept =
      run(folvan_vfs_move_file(item.get(), path(file).get(), nullptr), FOLVAN_VFS_JOB_RESPONSE_NO);
  EXPECT_EQ(kept.questions.size(), 1u);
  EXPECT_EQ(qtest::read_file(file), "newer");
  EXPECT_EQ(qtest::read_file(trash_ + "/files/report.pdf"), "report");
  // The stored file and its record must stay together after a refused restore; without the record
  // the item would lose its former place.
  EXPECT_TRUE(present(trash_ + "/info/report.pdf.trashinfo"));

  ASSERT_EQ(unlink(file.c_str()), 0);
  // With the place free again, the same move runs without a conflict and must take the record away
  // along with the stored file.
  Outcome back = run(folvan_vfs_move_file(item.get(), path(file).get(), nullptr));
  EXPECT_TRUE(back.errors.empty());
  EXPECT_EQ(back.new_uris, std::vector<std::string>{"file://" + dir_ + "/report.pdf"});
  EXPECT_EQ(qtest::read_file(file), "report");
  EXPECT_FALSE(present(trash_ + "/files/report.pdf"));
  EXPECT_FALSE(present(trash_ + "/info/report.pdf.trashinfo"));
  EXPECT_TRUE(listing().empty());
}

TEST_F(Trash, InvalidTrashNamesAreRefused)
{
  PathPtr root(folvan_vfs_path_get_for_trash());
  // Names are given as separate components so that "." and ".." can stand below a valid item.
  // Malformed names give INVAL. 7-a is well formed but belongs to a trash that doesn't exist,
  // hence NOENT, while 99999999999 is too large for a 32-bit number and counts as malformed.
  struct Case {
    std::vector<const char *> names; /* below the trash root */
    gint code;
  } cases[] = {
      {{"0-"}, G_FILE_ERROR_INVAL},        {{"-a"}, G_FILE_ERROR_INVAL},
      {{"x-a"}, G_FILE_ERROR_INVAL},       {{"0a"}, G_FILE_ERROR_INVAL},
      {{"0-."}, G_FILE_ERROR_INVAL},       {{"0-.."}, G_FILE_ERROR_INVAL},
      {{"0-a", ".."}, G_FILE_ERROR_INVAL}, {{"0-a", "b", "."}, G_FILE_ERROR_INVAL},
      {{"7-a"}, G_FILE_ERROR_NOENT},       {{"99999999999-a"}, G_FILE_ERROR_INVAL},
  };
  for (const auto &c : cases) {
    PathPtr p = folvan::ref_path(root.get());
    std::string shown;
    for (const char *n : c.names) {
      // The longer path is built from the old one before reset lets the old one go.
      p.reset(folvan_vfs_path_relative(p.get(), n));
      shown += std::string("/") + n;
    }
    SCOPED_TRACE(shown);
    ErrorPtr err;
    CharPtr local(_folvan_vfs_io_trash_path_resolve(p.get(), err.out()));
    EXPECT_FALSE(local) << local.get();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, c.code) << err->message;
    // Removal must refuse the same names by itself, since a caller need not have resolved the path
    // first.
    EXPECT_FALSE(_folvan_vfs_io_remove(p.get(), 0, nullptr));
  }
  /* a valid one resolves into "files" */
  PathPtr ok(_folvan_vfs_io_trash_path_new(0, "a b$1", "x/y"));
  EXPECT_EQ(uri(ok.get()), "trash:///0-a%20b$1/x/y");
  EXPECT_EQ(CharPtr(_folvan_vfs_io_trash_path_resolve(ok.get(), nullptr)).get(),
            trash_ + "/files/a b$1/x/y");
}

TEST_F(Trash, RecordsThatNameNoPlaceCannotBeRestored)
{
  // A restorable row without an expected value is the relative one. Its result depends on the home
  // folder, which is known only at run time, so the loop fills it in.
  struct Case {
    const char *path_value;
    bool restorable;
    const char *expected; /* former name, for the good ones */
  } cases[] = {
      {"/", false, nullptr},
      {"", false, nullptr},
      {"/tmp/..", false, nullptr},
      {"/tmp/.", false, nullptr},
      {"/tmp/x/", false, nullptr},
      {"/tmp/../etc/passwd", false, nullptr},
      {"%2Fetc%2Fpasswd", false, nullptr}, /* an escaped "/" */
      {"/tmp/bad%zz", false, nullptr},
      {"/tmp/nul%00", false, nullptr},
      {"/tmp/a%20b", true, "/tmp/a b"},
      {"Documents/r.txt", true, nullptr}, /* relative: below the home folder */
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path_value);
    // Every row gets its own id, item0, item1 and so on, so no row can see the record of another.
    std::string id = "item" + std::to_string(n++);
    qtest::write_file(trash_ + "/files/" + id, "x", 0600);
    qtest::write_file(trash_ + "/info/" + id + ".trashinfo",
                      std::string("[Trash Info]\nPath=") + c.path_value +
                          "\nDeletionDate=2020-01-01T00:00:00\n",
                      0600);
    ErrorPtr err;
    PathPtr item(_folvan_vfs_io_trash_path_new(0, id.c_str(), nullptr));
    PathPtr target(folvan_vfs_io_trash_get_restore_path(item.get(), nullptr, err.out()));
    // Checks the verdict in both directions: a bad record must give no target, and a good one must
    // give one. The name itself is compared only when there is a target.
    EXPECT_EQ((bool)target, c.restorable) << (err ? err->message : "");
    if (target) {
      std::string expected =
          c.expected != nullptr ? c.expected : qtest::home() + "/Documents/r.txt";
      EXPECT_EQ(CharPtr(folvan_vfs_path_dup_string(target.get())).get(), expected);
    }
  }
}

TEST_F(Trash, NothingOutsideTheStoredFilesIsRemovedOrRestored)
{
  std::string outside = dir_ + "/outside";
  qtest::write_file(outside + "/victim", "keep me");
  qtest::write_file(dir_ + "/d/inner", "inner");
  // The trashed folder will hold a link that leads out of the store. A path such as 0-d/out/victim
  // looks like it lies inside the item but names a file in the outside folder.
  ASSERT_EQ(symlink(outside.c_str(), (dir_ + "/d/out").c_str()), 0);
  auto uris = trash({dir_ + "/d"});
  ASSERT_EQ(uris, std::vector<std::string>{"trash:///0-d"});

  PathPtr through = path("trash:///0-d/out/victim");
  ErrorPtr err;
  // Both removal and moving out must notice the link in the middle of the path. If either followed
  // it, the victim would be deleted or would turn up as "stolen".
  EXPECT_FALSE(_folvan_vfs_io_remove(through.get(), 0, err.out()));
  EXPECT_FALSE(
      _folvan_vfs_io_move_file(through.get(), path(dir_ + "/stolen").get(), nullptr, err.out()));
  EXPECT_EQ(qtest::read_file(outside + "/victim"), "keep me");
  EXPECT_FALSE(present(dir_ + "/stolen"));

  /* deleting the whole item removes the link, not what it points to */
  PathListPtr all(folvan_vfs_path_list_append(nullptr, path("trash:///0-d").get()));
  Outcome o = run(folvan_vfs_unlink_files(all.get(), nullptr));
  EXPECT_TRUE(o.errors.empty());
  EXPECT_TRUE(o.questions.empty()) << o.questions.at(0);
  EXPECT_FALSE(present(trash_ + "/files/d"));
  EXPECT_FALSE(present(trash_ + "/info/d.trashinfo"));
  EXPECT_EQ(qtest::read_file(outside + "/victim"), "keep me");
}

TEST_F(Trash, TheRootIsEmptyOrFullAndTellsTheMonitor)
{
  // Joins icon and size into one string so that one comparison covers both. The root reports size
  // 0 when empty and 4096 when something is in it; its name, type and mode are the same in both
  // states.
  auto root_icon = [] {
    PathPtr root(folvan_vfs_path_get_for_trash());
    InfoPtr info(folvan_vfs_info_new_for_path(root.get(), nullptr));
    EXPECT_TRUE(info);
    EXPECT_STREQ(info->display_name, "Trash");
    EXPECT_EQ(info->type, (guint)FOLVAN_VFS_FILE_TYPE_DIRECTORY);
    EXPECT_EQ(info->mode, 0700u);
    return std::string(info->custom_icon) + " " + std::to_string(info->size);
  };
  EXPECT_EQ(root_icon(), "gnome-fs-trash-empty 0");
  qtest::write_file(dir_ + "/f", "f");
  trash({dir_ + "/f"});
  EXPECT_EQ(root_icon(), "gnome-fs-trash-full 4096");

  /* another program empties the trash: the rescan notices and says so */
  folvan::ObjectPtr<FolvanVfsMonitor> monitor(folvan_vfs_monitor_get_default());
  int changed = 0;
  PathPtr root(folvan_vfs_path_get_for_trash());
  // The callback has no captures, so that it can serve as a plain function pointer; the counter
  // reaches it through the data argument. Only a change event for the trash root itself counts.
  FolvanVfsMonitorHandle *handle = folvan_vfs_monitor_add_directory(
      monitor.get(), root.get(),
      [](FolvanVfsMonitor *, FolvanVfsMonitorHandle *, FolvanVfsMonitorEvent event, FolvanVfsPath *,
         FolvanVfsPath *event_path, gpointer data) {
        if (event == FOLVAN_VFS_MONITOR_EVENT_CHANGED && folvan_vfs_path_is_root(event_path))
          ++*static_cast<int *>(data);
      },
      &changed);
  // Deletes the stored file behind the library's back and leaves its record, as another program
  // might.
  ASSERT_EQ(unlink((trash_ + "/files/f").c_str()), 0);
  _folvan_vfs_io_trash_rescan();
  // The event may arrive after the rescan has returned, so the test waits for it.
  EXPECT_TRUE(qtest::spin_until([&] { return changed > 0; }));
  // The handle is removed before the counter it points to goes out of scope.
  folvan_vfs_monitor_remove(monitor.get(), handle);
  EXPECT_EQ(root_icon(), "gnome-fs-trash-empty 0");
}

TEST_F(Trash, MovingOntoATrashedFolderRenamesIntoItsStoredCopy)
{
  qtest::write_file(dir_ + "/photos/2009/a.jpg", "a");
  qtest::write_file(dir_ + "/new.jpg", "new");
  trash({dir_ + "/photos"});
  // The target lies inside an item that already has an id, so the file goes straight to
  // files/photos/new.jpg under its own name.
  Outcome o = run(folvan_vfs_move_file(path(dir_ + "/new.jpg").get(),
                                       path("trash:///0-photos/new.jpg").get(), nullptr));
  EXPECT_TRUE(o.errors.empty());
  EXPECT_EQ(qtest::read_file(trash_ + "/files/photos/new.jpg"), "new");
  EXPECT_FALSE(present(dir_ + "/new.jpg"));

  /* names inside trashed folders list and count like any folder */
  ErrorPtr err;
  PathListPtr names(
      _folvan_vfs_io_trash_list_names(path("trash:///0-photos").get(), FALSE, nullptr, err.out()));
  std::vector<std::string> listed;
  for (GList *l = names.get(); l != nullptr; l = l->next)
    listed.push_back(uri(static_cast<FolvanVfsPath *>(l->data)));
  // The order of a listing is not part of what is tested, so the names are sorted before they are
  // compared.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed,
            (std::vector<std::string>{"trash:///0-photos/2009", "trash:///0-photos/new.jpg"}));

  /* copies within the trash are refused; a copy out of it leaves the item there */
  Outcome within = run(folvan_vfs_copy_file(path("trash:///0-photos/new.jpg").get(),
                                            path("trash:///0-photos/2009/n.jpg").get(), nullptr),
                       FOLVAN_VFS_JOB_RESPONSE_YES);
  // The refusal reaches the user as one question that carries the error text.
  ASSERT_EQ(within.questions.size(), 1u);
  EXPECT_NE(within.questions[0].find("Cannot move or copy files within the trash"),
            std::string::npos);
  Outcome out = run(
      folvan_vfs_copy_file(path("trash:///0-photos").get(), path(dir_ + "/back").get(), nullptr));
  EXPECT_TRUE(out.errors.empty());
  EXPECT_EQ(qtest::read_file(dir_ + "/back/2009/a.jpg"), "a");
  EXPECT_TRUE(present(trash_ + "/files/photos/2009/a.jpg"));
}

TEST_F(Trash, EmptyingDeletesEveryItemAndRecord)
{
  for (const char *n : {"a", "b", "c"})
    qtest::write_file(dir_ + "/" + n + "/deep/file", n);
  trash({dir_ + "/a", dir_ + "/b", dir_ + "/c"});
  // A record whose stored file is gone (removed by hand, another program's unfinished work)
  // goes too; a record of another kind of file is left alone.
  qtest::write_file(trash_ + "/info/orphan.trashinfo", "[Trash Info]\nPath=/tmp/orphan\n");
  // Its name doesn't end in .trashinfo, so it isn't a record and the sweep must not touch it.
  qtest::write_file(trash_ + "/info/notes.txt", "not a record");
  PathPtr root(folvan_vfs_path_get_for_trash());
  // Deleting the trash root means emptying it: the items go, but the root and its "files" folder
  // stay, as the checks below confirm.
  PathListPtr all(folvan_vfs_path_list_append(nullptr, root.get()));
  Outcome o = run(folvan_vfs_unlink_files(all.get(), nullptr));
  EXPECT_TRUE(o.errors.empty());
  EXPECT_TRUE(o.questions.empty());
  EXPECT_TRUE(listing().empty());
  EXPECT_TRUE(_folvan_vfs_io_is_empty_folder((trash_ + "/files").c_str()));
  EXPECT_FALSE(present(trash_ + "/info/orphan.trashinfo"));
  EXPECT_TRUE(present(trash_ + "/info/notes.txt"));
  EXPECT_TRUE(present(trash_ + "/files"));
}

// Jobs run on several workers at once: trashing, listing, the rescan and emptying meet in the
// trash table and its folders, and no item may be lost, shown twice or left behind.
TEST_F(Trash, TrashingListingAndEmptyingAtOnceKeepEveryItemOnce)
{
  constexpr int kWorkers = 4, kEach = 25;
  // Gives names like 2-13, unique across the workers. The trash name becomes 0-2-13, so the parser
  // also has to split at the first dash and leave the second one in the id.
  auto name_of = [](int w, int i) { return std::to_string(w) + "-" + std::to_string(i); };
  for (int w = 0; w < kWorkers; w++)
    for (int i = 0; i < kEach; i++)
      qtest::write_file(dir_ + "/" + name_of(w, i), "x");

  std::atomic<bool> done{false};
  std::atomic<int> listings{0};
  // Lists and rescans in a loop while the workers change the trash. A listing may show any number
  // of items from 0 to 100, because it can fall at any moment, but no item twice.
  auto lister = [&] {
    PathPtr root(folvan_vfs_path_get_for_trash());
    while (!done.load()) {
      ErrorPtr err;
      PathListPtr names(_folvan_vfs_io_trash_list_names(root.get(), FALSE, nullptr, err.out()));
      std::set<std::string> seen;
      for (GList *l = names.get(); l != nullptr; l = l->next)
        EXPECT_TRUE(
            seen.insert(folvan_vfs_path_get_name(static_cast<FolvanVfsPath *>(l->data))).second)
            << "listed twice";
      EXPECT_LE(seen.size(), (size_t)(kWorkers * kEach));
      _folvan_vfs_io_trash_rescan();
      listings++;
    }
  };
  // Runs one phase: four workers and one watcher. The work and the shared counters are held by
  // reference, which is fine because every thread is joined before this returns.
  auto each_worker = [&](auto work) {
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; w++)
      workers.emplace_back(work, w);
    std::thread watcher(lister);
    for (std::thread &t : workers)
      t.join();
    // The workers may finish before the watcher has got going, so it is given time for at least
    // two full passes before it is stopped.
    while (listings.load() < 2)
      g_usleep(1000);
    done = true;
    watcher.join();
    // The flags are reset only after the watcher has ended. Done earlier, the watcher could miss
    // the stop signal and the join would never return; not done at all, the second phase would
    // have no real watcher.
    done = false;
    listings = 0;
  };

  PathPtr root(folvan_vfs_path_get_for_trash());
  each_worker([&](int w) {
    for (int i = 0; i < kEach; i++) {
      PathPtr source = path(dir_ + "/" + name_of(w, i));
      PathPtr target(folvan_vfs_path_relative(root.get(), name_of(w, i).c_str()));
      ErrorPtr err;
      // Calls the store directly from each thread, without a job. EXPECT is used because a failed
      // ASSERT would only leave this lambda and skip the worker's remaining items.
      EXPECT_TRUE(_folvan_vfs_io_trash_move_file(source.get(), target.get(), nullptr, err.out()))
          << name_of(w, i) << ": " << (err ? err->message : "");
    }
  });
  std::map<std::string, std::string> listed = listing();
  // All 100 items must be there, and since no two source names are equal, each one keeps its name
  // as its id without a $ suffix.
  ASSERT_EQ(listed.size(), (size_t)(kWorkers * kEach));
  for (int w = 0; w < kWorkers; w++)
    for (int i = 0; i < kEach; i++)
      EXPECT_EQ(listed["0-" + name_of(w, i)], name_of(w, i));

  /* each worker empties its own items; the first also sweeps orphan records meanwhile */
  each_worker([&](int w) {
    for (int i = 0; i < kEach; i++) {
      ErrorPtr err;
      PathPtr item = path("trash:///0-" + name_of(w, i));
      EXPECT_TRUE(_folvan_vfs_io_trash_remove(item.get(), err.out()))
          << name_of(w, i) << ": " << (err ? err->message : "");
      // Removing the root at this level sweeps records without a stored file and leaves the items.
      // It runs 25 times while other workers still have items, and their own removals must still
      // succeed afterwards.
      if (w == 0) {
        ErrorPtr sweep;
        EXPECT_TRUE(_folvan_vfs_io_trash_remove(root.get(), sweep.out())) << sweep->message;
      }
    }
  });
  EXPECT_TRUE(listing().empty());
  EXPECT_TRUE(_folvan_vfs_io_is_empty_folder((trash_ + "/files").c_str()));
  // An empty info folder shows that no record outlived its stored file.
  EXPECT_TRUE(_folvan_vfs_io_is_empty_folder((trash_ + "/info").c_str()));
}

TEST_F(Trash, AFileOnAnotherFileSystemIsCopiedInAndBack)
{
  // The process id keeps parallel runs of the test apart.
  std::string other = "/dev/shm/quintrel-trash-" + std::to_string(getpid());
  ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
  struct stat a, b;
  ASSERT_EQ(stat(other.c_str(), &a), 0);
  ASSERT_EQ(stat(qtest::home().c_str(), &b), 0);
  // On a single file system a plain rename would do and the copying path would not be tested. The
  // folder is removed first because the skip leaves the test at once.
  if (a.st_dev == b.st_dev) {
    rmdir(other.c_str());
    GTEST_SKIP() << "/dev/shm is on the home folder's file system: no second file system";
  }
  qtest::write_file(other + "/d/f", "far away");
  auto uris = trash({other + "/d"});
  ASSERT_EQ(uris, std::vector<std::string>{"trash:///0-d"});
  EXPECT_FALSE(present(other + "/d"));
  EXPECT_EQ(qtest::read_file(trash_ + "/files/d/f"), "far away");
  EXPECT_NE(qtest::read_file(trash_ + "/info/d.trashinfo").find("Path=" + other + "/d\n"),
            std::string::npos);

  // The target comes from the record, so the restore has to cross back to the other file system,
  // again with a copy.
  PathPtr target(folvan_vfs_io_trash_get_restore_path(path(uris[0]).get(), nullptr, nullptr));
  ASSERT_TRUE(target);
  Outcome back = run(folvan_vfs_move_file(path(uris[0]).get(), target.get(), nullptr));
  EXPECT_TRUE(back.errors.empty()) << back.errors.at(0);
  EXPECT_EQ(qtest::read_file(other + "/d/f"), "far away");
  EXPECT_FALSE(present(trash_ + "/files/d"));
  EXPECT_FALSE(present(trash_ + "/info/d.trashinfo"));
  qtest::run({"rm", "-rf", other});
}

TEST_F(Trash, RecordTextRoundTrips)
{
  CharPtr text(_folvan_vfs_trash_info_format("/home/u/a b#%.txt", 0));
  std::string t(text.get());
  EXPECT_EQ(t.rfind("[Trash Info]\nPath=/home/u/a%20b%23%25.txt\nDeletionDate=", 0), 0u) << t;
  CharPtr former, date;
  // The last name argument is a path inside the item and is added to the former name, giving the
  // old place of something within a trashed folder. The "/top" folder plays no part here because
  // the recorded path is absolute.
  ASSERT_TRUE(_folvan_vfs_trash_info_parse(t.data(), t.size(), "/top", "in/side", former.out(),
                                           date.out(), nullptr));
  EXPECT_STREQ(former.get(), "/home/u/a b#%.txt/in/side");
  // "DeletionDate=" is 13 bytes and the newline one more, which makes the 14. With a date of 19
  // characters the line takes 33 bytes, so it must start 33 bytes before the end: it is the last
  // line of the record.
  EXPECT_EQ(t.find(std::string("DeletionDate=") + date.get() + "\n"),
            t.size() - strlen(date.get()) - 14);
  ErrorPtr err;
  // The 16 bytes are the whole text, and its Path line is valid, so the wrong group header alone
  // must cause the failure.
  EXPECT_FALSE(_folvan_vfs_trash_info_parse("[Other]\nPath=/x\n", 16, "/top", nullptr, former.out(),
                                            nullptr, err.out()));
  EXPECT_TRUE(err);
}

} // namespace

namespace
{

/* Runs f and returns how long it took, in seconds. */
template <typename F> double seconds(F f)
{
  // The monotonic clock counts microseconds and is not moved by changes to the system time, hence
  // the division by 1e6.
  const gint64 start = g_get_monotonic_time();
  f();
  return (g_get_monotonic_time() - start) / 1e6;
}

} // namespace

// The store at its edges (fault table): each case failed before its fix.
TEST_F(Trash, ANameOfTheLongestLengthIsTrashedUnderAShorterIdAndComesBackWhole)
{
  // The record's name is the id plus ".trashinfo", ten more bytes. With a limit of 255 bytes per
  // name, the id can have at most 245, so this name cannot serve as its own id.
  const std::string name = std::string(245, 'n') + ".extension"; /* 255 bytes */
  const std::string file = dir_ + "/" + name;
  // The name is handed to the shell as $1 and not pasted into the command; the "sh" before it only
  // fills $0.
  ASSERT_EQ(qtest::run({"sh", "-c", "printf long > \"$1\"", "sh", file}).status, 0);
  auto uris = trash({file});
  ASSERT_EQ(uris.size(), 1u);
  EXPECT_FALSE(present(file));
  auto names = listing();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names.begin()->second, name); /* shown under its own name */
  // Drops the two characters "0-" and leaves the id as it is used on disk.
  const std::string id = names.begin()->first.substr(2);
  EXPECT_LE(id.size() + strlen(".trashinfo"), 255u);
  // The id must be shortened before the extension, so that the stored file still shows its kind.
  EXPECT_TRUE(g_str_has_suffix(id.c_str(), ".extension")) << id;
  EXPECT_EQ(qtest::read_file(trash_ + "/files/" + id), "long");

  Outcome back = run(folvan_vfs_move_file(path(uris[0]).get(), path(file).get(), nullptr));
  EXPECT_TRUE(back.errors.empty()) << back.errors.at(0);
  EXPECT_EQ(qtest::read_file(file), "long");
  EXPECT_TRUE(listing().empty());
}

TEST_F(Trash, RecordsThatAreNoRegularFilesAreNeverReadNorFollowed)
{
  const std::string secret = dir_ + "/secret";
  // The marker word makes leaks easy to find. The bad escape %zz makes the record invalid, so code
  // that did read it would fail on this very path and might quote it in an error or a warning.
  qtest::write_file(secret, "[Trash Info]\nPath=/SECRET-CONTENT\x01%zz\nDeletionDate=x\n");
  // The link would lead to the secret, opening the fifo for reading would block as it has no
  // writer, the huge file would be loaded in full, and a folder cannot be read as a file.
  struct {
    const char *id;
    std::string make; /* shell command run in the info folder */
  } rows[] = {
      {"link", "ln -s " + secret + " link.trashinfo"},
      {"fifo", "mkfifo fifo.trashinfo"},
      {"huge", "truncate -s 300M huge.trashinfo"},
      {"folder", "mkdir folder.trashinfo"},
  };
  for (const auto &r : rows) {
    qtest::write_file(trash_ + "/files/" + r.id, "stored");
    const std::string info = trash_ + "/info";
    ASSERT_EQ(qtest::run({"sh", "-c", "mkdir -p '" + info + "' && cd '" + info + "' && " + r.make})
                  .status,
              0);
  }
  qtest::LogCapture log;
  std::map<std::string, std::string> names;
  // The time limit catches work that depends on the record's size, such as reading all 300 MB.
  EXPECT_LT(seconds([&] { names = listing(); }), 1.0);
  for (const auto &r : rows) {
    SCOPED_TRACE(r.id);
    /* without a record to read, the item is shown under its trash name */
    EXPECT_EQ(names[std::string("0-") + r.id], std::string("0-") + r.id);
    ErrorPtr err;
    gchar *former = nullptr;
    // Asking for a single item's information must refuse the record just as the listing does,
    // quickly and with an error that quotes nothing from the linked file.
    EXPECT_LT(seconds([&] {
                EXPECT_FALSE(_folvan_vfs_io_trash_get_trash_info(
                    path(std::string("trash:///0-") + r.id).get(), &former, nullptr, err.out()));
              }),
              1.0);
    g_free(former);
    ASSERT_TRUE(err);
    EXPECT_EQ(std::string(err->message).find("SECRET"), std::string::npos) << err->message;
  }
  for (const auto &m : log.messages())
    EXPECT_EQ(m.find("SECRET"), std::string::npos) << m;
}

TEST_F(Trash, EmptyingSkipsRecordsOfTheWrongKindAndNamesNoRootFolder)
{
  qtest::write_file(dir_ + "/a", "a");
  trash({dir_ + "/a"});
  // Going by their names, this folder and the link below are records without a stored file, which
  // emptying normally deletes. Their kind must keep them from being removed.
  ASSERT_EQ(g_mkdir_with_parents((trash_ + "/info/X.trashinfo/inner").c_str(), 0700), 0);
  ASSERT_EQ(symlink("/nowhere", (trash_ + "/info/dangling.trashinfo").c_str()), 0);
  qtest::LogCapture log;
  PathPtr root(folvan_vfs_path_get_for_trash());
  PathListPtr all(folvan_vfs_path_list_append(nullptr, root.get()));
  // Entries of the wrong kind must not make emptying fail or stop to ask; the real item and its
  // record still go.
  Outcome o = run(folvan_vfs_unlink_files(all.get(), nullptr));
  EXPECT_TRUE(o.errors.empty()) << o.errors.at(0);
  EXPECT_TRUE(o.questions.empty()) << o.questions.at(0);
  EXPECT_TRUE(listing().empty());
  EXPECT_FALSE(present(trash_ + "/info/a.trashinfo"));
  /* the wrong kinds stay, each with a warning that names it */
  EXPECT_TRUE(present(trash_ + "/info/X.trashinfo/inner"));
  EXPECT_TRUE(present(trash_ + "/info/dangling.trashinfo"));
  EXPECT_TRUE(log.contains("X.trashinfo"));
  EXPECT_TRUE(log.contains("dangling.trashinfo"));
  // No message may give the trash root as a bare "/", which a reader would take for the root of
  // the file system.
  for (const auto &m : log.messages())
    EXPECT_EQ(m.find("\"/\""), std::string::npos) << m;
}
