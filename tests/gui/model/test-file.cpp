// The file object: one object per path, records replaced and completed, the derived texts,
// emblems for the super-user and for an unprivileged user, metadata, renaming and watching,
// destruction, the drop test, the two-step refresh and the natural order of names.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gui/model/folvan-file-monitor.h"
#include "gui/model/folvan-file.h"
#include "gui/model/folvan-metafile.h"
#include "tests/gui/model/model-test-util.h"
#include "tests/vfs/argv-dump.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/io/folvan-vfs-io-local.h"

using folvan::FilePtr;
using mtest::file_of;
using mtest::path_of;

namespace
{

// Exercises the file object against real files made under dir_ and compares what the object
// reports with what was written. Objects come from a cache keyed by path, so the owning pointers a
// test holds decide whether a second request gives the same object or a new one. Signal handlers
// write into local counters, which show what was announced and how often. The launch tests extend
// the fixture with a small application database and a program that records its arguments. The name
// comparison tests at the end need no fixture and check against a table, the sort command and
// random names.
class File : public mtest::VfsTest
{
protected:
  /* Counts emissions of a signal of file. */
  struct Counter {
    int n = 0;
    std::vector<std::string> order;
  };
  // Fits signals without arguments, whose handlers receive the instance and then the user data. On
  // a signal that carries an argument the second parameter would be that argument, not the
  // Counter, so those signals need count_with_arg.
  static void count(gpointer, gpointer data) { static_cast<Counter *>(data)->n++; }
  static void count_with_arg(gpointer, gpointer, gpointer data)
  {
    static_cast<Counter *>(data)->n++;
  }

  /* Files of a quick listing of dir_, by name, as the folder makes them. */
  std::vector<FilePtr> listed_files()
  {
    // The quick listing yields placeholder records, which is what the tests of late reading start
    // from. Each record is handed to the file cache before the list is freed, and the returned
    // pointers keep the objects alive for the caller.
    folvan::PathPtr dir = path_of(dir_);
    GList *infos = folvan_vfs_io_list_infos_quick(dir.get(), nullptr);
    std::vector<FilePtr> files;
    for (GList *l = infos; l != nullptr; l = l->next)
      files.emplace_back(folvan_file_get_for_info(static_cast<FolvanVfsInfo *>(l->data)));
    folvan_vfs_info_list_free(infos);
    return files;
  }
  // The result is borrowed from the vector and lives only as long as something holds a reference
  // to that object. A name that is not listed records a test failure and gives null.
  FolvanFile *find(std::vector<FilePtr> &files, const char *name)
  {
    for (auto &f : files)
      if (strcmp(folvan_file_get_name(f.get()), name) == 0)
        return f.get();
    ADD_FAILURE() << "no file " << name;
    return nullptr;
  }
};

TEST_F(File, OnePathOneObjectUntilTheLastReferenceGoes)
{
  qtest::write_file(dir_ + "/a.txt", "text");
  FolvanFile *weak = nullptr;
  {
    // Two requests by path and one by URI must all meet in the same object. The inner block exists
    // so that these three references are gone before the checks after it.
    FilePtr a = file_of(dir_ + "/a.txt");
    FilePtr b = file_of(dir_ + "/a.txt");
    folvan::CharPtr uri(g_filename_to_uri((dir_ + "/a.txt").c_str(), nullptr, nullptr));
    FilePtr c(folvan_file_get_for_uri(uri.get(), nullptr));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.get(), c.get());
    EXPECT_EQ(folvan_file_cache_lookup(path_of(dir_ + "/a.txt").get()), a.get());
    weak = a.get();
    // GObject sets weak to null when the object goes away, so the test can see the end of the
    // object without touching freed memory.
    g_object_add_weak_pointer(G_OBJECT(weak), reinterpret_cast<gpointer *>(&weak));
    gchar *representation = nullptr;
    g_object_get(a.get(), "string-representation", &representation, nullptr);
    EXPECT_STREQ(representation, uri.get());
    g_free(representation);
  }
  EXPECT_EQ(weak, nullptr) << "the last reference finalises the file";
  // The cache must not own its entries. A reference held by the cache would keep the object alive
  // past the block, and an entry left behind would point at a finalised object.
  EXPECT_EQ(folvan_file_cache_lookup(path_of(dir_ + "/a.txt").get()), nullptr);

  folvan::ErrorPtr err;
  // A path with nothing behind it gives no object at all: the call returns null and reports NOENT
  // rather than handing out an empty file.
  FilePtr missing(folvan_file_get_for_path(path_of(dir_ + "/missing").get(), err.out()));
  EXPECT_FALSE(missing);
  ASSERT_TRUE(err);
  EXPECT_TRUE(g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
}

TEST_F(File, ADifferentRecordReplacesTheCachedOneAndIsAnnounced)
{
  qtest::write_file(dir_ + "/a.txt", "text");
  FilePtr file = file_of(dir_ + "/a.txt");
  Counter changed;
  g_signal_connect(file.get(), "changed", G_CALLBACK(count), &changed);

  // A full record read again from the untouched file equals the cached one, so handing it in
  // returns the same object and emits nothing.
  folvan::InfoPtr same(folvan_vfs_info_new_for_path(path_of(dir_ + "/a.txt").get(), nullptr));
  FilePtr again(folvan_file_get_for_info(same.get()));
  EXPECT_EQ(again.get(), file.get());
  EXPECT_EQ(changed.n, 0) << "a matching record is not news";

  // The file on disk grows from 4 to 11 bytes, but the object is not told. The quick record that
  // follows must not push out the full one, so the object still says 4.
  qtest::write_file(dir_ + "/a.txt", "longer text");
  folvan::InfoPtr quick(
      folvan_vfs_info_new_for_path_quick(path_of(dir_ + "/a.txt").get(), nullptr));
  again.reset(folvan_file_get_for_info(quick.get()));
  EXPECT_EQ(changed.n, 0) << "a placeholder matches any record of its path";
  EXPECT_EQ(folvan_file_get_info(file.get())->size, 4);

  // This full record differs from the cached one in its size, 11 against 4, so it takes its place
  // and "changed" is emitted once. The pointer comparison at the end shows that the object holds
  // this very record, not a copy of it.
  folvan::InfoPtr longer(folvan_vfs_info_new_for_path(path_of(dir_ + "/a.txt").get(), nullptr));
  again.reset(folvan_file_get_for_info(longer.get()));
  EXPECT_EQ(again.get(), file.get());
  EXPECT_EQ(changed.n, 1);
  EXPECT_EQ(folvan_file_get_info(file.get()), longer.get());
}

TEST_F(File, TheParentOfTheRootIsAnError)
{
  qtest::write_file(dir_ + "/a.txt", "text");
  FilePtr file = file_of(dir_ + "/a.txt");
  FilePtr parent(folvan_file_get_parent(file.get(), nullptr));
  ASSERT_TRUE(parent);
  // The parent comes from the same cache as any other file, so a lookup of the folder's path finds
  // the object that was just returned.
  EXPECT_EQ(parent.get(), folvan_file_cache_lookup(path_of(dir_).get()));
  EXPECT_TRUE(folvan_file_is_directory(parent.get()));

  FilePtr root = file_of("/");
  folvan::ErrorPtr err;
  EXPECT_FALSE(folvan_file_get_parent(root.get(), err.out()));
  ASSERT_TRUE(err);
  EXPECT_TRUE(g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
  EXPECT_STREQ(err->message, "The root folder has no parent");
  // With no parent folder there is nothing to write into, so the answer for the root is false,
  // also when the tests run as the super-user.
  EXPECT_FALSE(folvan_file_is_parent_writable(root.get()));
  EXPECT_TRUE(folvan_file_is_parent_writable(file.get()));
}

TEST_F(File, PlaceholdersAreCompletedWhenTheirAttributesAreAsked)
{
  qtest::write_file(dir_ + "/data.bin", std::string(5000, 'x'));
  ASSERT_EQ(g_mkdir((dir_ + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink((dir_ + "/sub").c_str(), (dir_ + "/to-sub").c_str()), 0);
  // The listing holds a regular file, a folder and a link to that folder, because the three differ
  // in how much a placeholder can already answer about them.
  std::vector<FilePtr> files = listed_files();
  FolvanFile *data = find(files, "data.bin"), *sub = find(files, "sub"),
             *link = find(files, "to-sub");
  for (FolvanFile *f : {data, sub, link})
    ASSERT_TRUE(folvan_file_is_placeholder(f)) << folvan_file_get_name(f);
  EXPECT_EQ(folvan_file_get_info(data)->size, 0) << "a placeholder knows no size";

  Counter changed;
  g_signal_connect(data, "changed", G_CALLBACK(count), &changed);
  // Asking for the size is what makes the object read the full record: the placeholder said 0, the
  // answer is 5000, and the object is no placeholder afterwards.
  EXPECT_EQ(folvan_file_get_size(data), 5000);
  EXPECT_FALSE(folvan_file_is_placeholder(data));
  EXPECT_EQ(changed.n, 0) << "completing a record is no change";

  /* a folder is a folder even as a placeholder; a link is followed first */
  EXPECT_TRUE(folvan_file_is_directory(sub));
  // The listing already told the type, so the question is answered without reading and the record
  // stays incomplete.
  EXPECT_TRUE(folvan_file_is_placeholder(sub));
  EXPECT_TRUE(folvan_file_is_directory(link));
  // The type of a link's target is not in the placeholder, so this question forces the full read.
  // The record then describes the folder the link leads to, while the file still counts as a
  // symbolic link.
  EXPECT_FALSE(folvan_file_is_placeholder(link));
  EXPECT_TRUE(folvan_file_is_symlink(link));

  /* marking: only a placeholder of unknown or link type, and without reading */
  ASSERT_EQ(symlink("nowhere", (dir_ + "/dangling").c_str()), 0);
  // The new listing is built while the old vector still holds its references, so data.bin comes
  // back as the same object and the pointer in data stays valid. Its complete record also
  // survives, since a placeholder does not replace it.
  files = listed_files();
  FolvanFile *dangling = find(files, "dangling");
  // The link leads nowhere, so its type could not be found by reading. Marking sets the type to
  // directory in the placeholder and leaves it a placeholder.
  folvan_file_mark_as_directory(dangling);
  EXPECT_EQ(folvan_file_get_info(dangling)->type, (guint)FOLVAN_VFS_FILE_TYPE_DIRECTORY);
  EXPECT_TRUE(folvan_file_is_placeholder(dangling));
  // This file has a complete record of a regular file by now, so the mark is ignored and the type
  // stays as it was read.
  folvan_file_mark_as_directory(data);
  EXPECT_EQ(folvan_file_get_info(data)->type, (guint)FOLVAN_VFS_FILE_TYPE_REGULAR);
}

TEST_F(File, ALinksRecordIsReadAgainAfterNineTenthsOfASecond)
{
  qtest::write_file(dir_ + "/note.txt", "text");
  ASSERT_EQ(g_mkdir((dir_ + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink("note.txt", (dir_ + "/link").c_str()), 0);
  FilePtr link = file_of(dir_ + "/link");
  EXPECT_STREQ(folvan_vfs_mime_info_get_name(folvan_file_get_mime_info(link.get())), "text/plain");
  // The same path now leads to a folder instead of a text file. The file object is not being
  // watched and gets no notice, so only the age of its record can make it look again.
  mtest::shell("ln -sfn sub '" + dir_ + "/link'");
  // This check has to run within nine tenths of a second of the record being read, because only
  // then is the old answer still given.
  EXPECT_STREQ(folvan_vfs_mime_info_get_name(folvan_file_get_mime_info(link.get())), "text/plain")
      << "a fresh record is trusted";
  // One full second is longer than the 0.9 seconds a link's record is trusted, so the next
  // question about the type reads the link again and finds the folder.
  g_usleep(1000 * 1000);
  EXPECT_STREQ(folvan_vfs_mime_info_get_name(folvan_file_get_mime_info(link.get())),
               "inode/directory");
  EXPECT_TRUE(folvan_file_is_directory(link.get()));
}

TEST_F(File, PermissionsTexts)
{
  // Each row is one type letter followed by three groups of three. Mode 02640 shows how a special
  // bit enters: 6 gives "rw-", 4 gives "r--" whose last place becomes "s" for set-group-ID, and 0
  // gives "---", together "-rw-r-s---". The letter stays lower case although execute is not set.
  const struct {
    FolvanVfsFileType type;
    guint mode;
    const char *text;
  } cases[] = {
      {FOLVAN_VFS_FILE_TYPE_REGULAR, 0644, "-rw-r--r--"},
      {FOLVAN_VFS_FILE_TYPE_DIRECTORY, 0755, "drwxr-xr-x"},
      // the special bits show whether or not execute is set under them
      {FOLVAN_VFS_FILE_TYPE_REGULAR, 04644, "-rwsr--r--"},
      {FOLVAN_VFS_FILE_TYPE_REGULAR, 04755, "-rwsr-xr-x"},
      {FOLVAN_VFS_FILE_TYPE_REGULAR, 02640, "-rw-r-s---"},
      {FOLVAN_VFS_FILE_TYPE_DIRECTORY, 01777, "drwxrwxrwt"},
      {FOLVAN_VFS_FILE_TYPE_DIRECTORY, 07000, "d--s--s--t"},
      {FOLVAN_VFS_FILE_TYPE_FIFO, 0600, "frw-------"},
      {FOLVAN_VFS_FILE_TYPE_CHARDEV, 0666, "crw-rw-rw-"},
      {FOLVAN_VFS_FILE_TYPE_BLOCKDEV, 0660, "brw-rw----"},
      {FOLVAN_VFS_FILE_TYPE_SYMLINK, 0777, "lrwxrwxrwx"},
      {FOLVAN_VFS_FILE_TYPE_SOCKET, 0755, "srwxr-xr-x"},
      {FOLVAN_VFS_FILE_TYPE_DOOR, 0444, "Dr--r--r--"},
      {FOLVAN_VFS_FILE_TYPE_PORT, 0, "P---------"},
      {FOLVAN_VFS_FILE_TYPE_UNKNOWN, 0, " ---------"},
  };
  for (const auto &c : cases) {
    // The record is zeroed and only type and mode are filled in, which is enough for the text. No
    // file on disk is needed, so types such as doors and ports can be tested on any system.
    FolvanVfsInfo info = {};
    info.type = c.type;
    info.mode = c.mode;
    // One type letter, nine permission characters and the terminating zero make 11 bytes, so a
    // caller's buffer must not be smaller.
    gchar text[11];
    folvan_file_format_mode(&info, text);
    EXPECT_STREQ(text, c.text) << "mode " << std::oct << c.mode;
  }
  qtest::write_file(dir_ + "/s", "", 0644);
  // chmod is not subject to the umask, so the file has exactly the mode 04644. The text of a real
  // file must then follow the same rule as the table.
  chmod((dir_ + "/s").c_str(), 04644);
  FilePtr file = file_of(dir_ + "/s");
  folvan::CharPtr text(folvan_file_get_mode_string(file.get()));
  EXPECT_STREQ(text.get(), "-rwsr--r--");
}

TEST_F(File, DatesByKindAndSizes)
{
  qtest::write_file(dir_ + "/d", std::string(1536, 'x'));
  // Access and modification get different values, so a mix-up between the two kinds of date would
  // show.
  struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}}; /* access, modification */
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ + "/d").c_str(), times, 0), 0);
  FilePtr file = file_of(dir_ + "/d");
  struct stat st;
  // The change time cannot be set by a program; the system updates it, also on the call above. It
  // is therefore read back from the disk after that call instead of being compared with a
  // constant.
  ASSERT_EQ(stat((dir_ + "/d").c_str(), &st), 0);
  EXPECT_EQ(folvan_file_get_date(file.get(), FOLVAN_FILE_DATE_ACCESSED), 1000000000);
  EXPECT_EQ(folvan_file_get_date(file.get(), FOLVAN_FILE_DATE_CHANGED), st.st_ctime);
  EXPECT_EQ(folvan_file_get_date(file.get(), FOLVAN_FILE_DATE_MODIFIED), 1200000000);
  // A kind of date outside the enumeration gives -1, not one of the file's real times.
  EXPECT_EQ(folvan_file_get_date(file.get(), (FolvanFileDateType)7), -1);
  folvan::CharPtr iso(
      folvan_file_get_date_string(file.get(), FOLVAN_FILE_DATE_MODIFIED, FOLVAN_DATE_STYLE_ISO));
  char expected[32];
  time_t t = 1200000000;
  // The expected text is built with localtime, so the comparison holds in whatever time zone the
  // tests run.
  strftime(expected, sizeof expected, "%Y-%m-%d %H:%M:%S", localtime(&t));
  EXPECT_STREQ(iso.get(), expected);
  folvan::CharPtr size(folvan_file_get_size_string(file.get()));
  // 1536 / 1024 = 1.5, so the text counts in units of 1024 bytes although it is labelled kB.
  EXPECT_STREQ(size.get(), "1.5 kB");
}

TEST_F(File, HomeAndDesktop)
{
  g_mkdir_with_parents((qtest::home() + "/Desktop").c_str(), 0755);
  FilePtr home = file_of(qtest::home());
  FilePtr desktop = file_of(qtest::home() + "/Desktop");
  EXPECT_TRUE(folvan_file_is_home(home.get()));
  EXPECT_FALSE(folvan_file_is_desktop(home.get()));
  EXPECT_TRUE(folvan_file_is_desktop(desktop.get()));
  EXPECT_FALSE(folvan_file_is_home(desktop.get()));
  ASSERT_EQ(g_mkdir((dir_ + "/Desktop").c_str(), 0755), 0);
  // The temporary pointer lives until the end of the full expression, so the object is valid
  // during the call. A matching base name is not enough; the folder must lie in the home folder.
  EXPECT_FALSE(folvan_file_is_desktop(file_of(dir_ + "/Desktop").get()))
      << "only the home folder's Desktop";
}

/* The emblem names of file as one text, "a,b,c". */
std::string emblems(FolvanFile *file)
{
  GList *names = folvan_file_get_emblem_names(file);
  std::string text;
  for (GList *l = names; l != nullptr; l = l->next)
    text += (text.empty() ? "" : ",") + std::string(static_cast<const char *>(l->data));
  // Only the list cells are freed. The names were copied into text and do not belong to the
  // caller.
  g_list_free(names);
  return text;
}

void set_emblems(FolvanFile *file, std::vector<const char *> names)
{
  // The list borrows the caller's string constants, which is why only its cells are freed below.
  // An empty vector leaves the list null, and setting that clears the file's emblems.
  GList *list = nullptr;
  for (const char *n : names)
    list = g_list_append(list, const_cast<char *>(n));
  folvan_file_set_emblem_names(file, list);
  g_list_free(list);
}

TEST_F(File, SettingEmblemsKeepsOnlyTheUsersOwn)
{
  qtest::write_file(dir_ + "/f", "");
  {
    FilePtr file = file_of(dir_ + "/f");
    Counter changed;
    g_signal_connect(file.get(), "changed", G_CALLBACK(count), &changed);
    // Four of the six names are emblems that the file's own state decides: nowrite, symbolic-link,
    // desktop and noread. They are dropped, and the two chosen by the user stay in the order
    // given. The whole call is announced as one change.
    set_emblems(file.get(), {"emblem-nowrite", "emblem-favorite", "emblem-symbolic-link",
                             "emblem-important", "emblem-desktop", "emblem-noread"});
    EXPECT_EQ(changed.n, 1);
    EXPECT_EQ(emblems(file.get()), "emblem-favorite,emblem-important");
  }
  folvan::ObjectPtr<FolvanMetafile> metafile(folvan_metafile_get_default());
  // The metafile holds the names joined with ";". The last argument of the fetch is the answer for
  // a key that is not stored.
  EXPECT_STREQ(folvan_metafile_fetch(metafile.get(), path_of(dir_ + "/f").get(),
                                     FOLVAN_METAFILE_KEY_EMBLEMS, ""),
               "emblem-favorite;emblem-important");
  /* a new object of the path reads them back, in their order */
  FilePtr file = file_of(dir_ + "/f");
  EXPECT_EQ(emblems(file.get()), "emblem-favorite,emblem-important");
  set_emblems(file.get(), {});
  EXPECT_EQ(emblems(file.get()), "");
  // Because the default "none" comes back, the key is gone from the metafile. An empty value left
  // in the store would have come back as an empty text.
  EXPECT_STREQ(folvan_metafile_fetch(metafile.get(), path_of(dir_ + "/f").get(),
                                     FOLVAN_METAFILE_KEY_EMBLEMS, "none"),
               "none")
      << "no emblems stores nothing";
}

/* The emblem cases of an unprivileged user, in a folder that user can reach. With foreign
 * set, the folder also holds folders the super-user made for other owners and groups. */
void check_unprivileged_emblems(const std::string &d, bool foreign)
{
  /* a link to an unreadable file, with a user emblem */
  qtest::write_file(d + "/secret", "", 0000);
  ASSERT_EQ(symlink("secret", (d + "/link").c_str()), 0);
  qtest::write_file(d + "/read-only", "", 0444);
  qtest::write_file(d + "/plain", "", 0644);
  ASSERT_EQ(g_mkdir((d + "/no-search").c_str(), 0600), 0);
  FilePtr link = file_of(d + "/link");
  set_emblems(link.get(), {"emblem-favorite"});
  // The emblems derived from the file come first and the user's own last. Noread comes from the
  // target's mode, since the link is followed, and an unreadable file does not get nowrite as
  // well, although 0000 has no write bit either.
  EXPECT_EQ(emblems(link.get()), "emblem-noread,emblem-symbolic-link,emblem-favorite");
  EXPECT_EQ(emblems(file_of(d + "/read-only").get()), "emblem-nowrite");
  EXPECT_EQ(emblems(file_of(d + "/plain").get()), "");
  // Mode 0600 lets the owner list the folder but not enter it, and a folder that cannot be entered
  // counts as unreadable.
  EXPECT_EQ(emblems(file_of(d + "/no-search").get()), "emblem-noread")
      << "the owner's execute bit decides";
  EXPECT_TRUE(folvan_file_is_chmodable(file_of(d + "/plain").get()));
  if (!foreign)
    return;
  // Only one permission class applies to a user. For group-no-search, mode 0745, the user is in
  // the folder's group, so the group digit 4 counts: read but no search, hence noread. The 5 for
  // others would allow the search but is not consulted.
  const struct {
    const char *name;
    const char *emblems;
  } cases[] = {
      {"group-search", ""},                 // root:our group 0750
      {"group-no-search", "emblem-noread"}, // root:our group 0745: the group's bit decides
      {"other-search", ""},                 // root:root 0705
      {"other-no-search", "emblem-noread"}, // root:root 0774
      {"foreign-read-only", ""},            // root's 0444 file: not ours, so no nowrite
  };
  for (const auto &c : cases)
    EXPECT_EQ(emblems(file_of(d + "/" + c.name).get()), c.emblems) << c.name;
  // The folder can be searched, yet its mode cannot be changed, because it belongs to the
  // super-user and not to the user running this half.
  EXPECT_FALSE(folvan_file_is_chmodable(file_of(d + "/other-search").get()));
}

TEST_F(File, EmblemsOfAnUnprivilegedUser)
{
  // The variable tells the two processes of this test apart. The first run, as the super-user,
  // builds the folder and starts the test program again with the variable set to that folder, and
  // the second run ends here.
  if (const char *fixture = g_getenv("QUINTREL_TEST_EMBLEM_FIXTURE")) {
    /* the half of the test that runs as the unprivileged user */
    ASSERT_NE(geteuid(), 0u);
    check_unprivileged_emblems(fixture, true);
    return;
  }
  if (geteuid() != 0) {
    check_unprivileged_emblems(dir_, false); /* no other owners can be made: own files only */
    return;
  }
  /* as the super-user: lay out files of other owners, then run this test again as nobody */
  gchar *tmp = g_strdup("/tmp/quintrel-emblems-XXXXXX");
  ASSERT_NE(g_mkdtemp(tmp), nullptr);
  std::string shared = tmp;
  g_free(tmp);
  struct passwd *nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // mkdtemp creates the folder with mode 0700. The unprivileged half has to enter it and create
  // files of its own there, so it is opened to everyone.
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  // The group of the first two folders is the one the second process will run with, so their group
  // bits apply to it. The last two belong to group 0, so for that process the bits for others
  // apply.
  const struct {
    const char *name;
    gid_t gid;
    mode_t mode;
  } dirs[] = {
      {"group-search", nobody->pw_gid, 0750},
      {"group-no-search", nobody->pw_gid, 0745},
      {"other-search", 0, 0705},
      {"other-no-search", 0, 0774},
  };
  for (const auto &d : dirs) {
    std::string name = shared + "/" + d.name;
    ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
    ASSERT_EQ(chown(name.c_str(), 0, d.gid), 0);
    // The mode is set last and with chmod, because the mode given to mkdir is cut by the umask
    // while chmod sets exactly the bits asked for.
    ASSERT_EQ(chmod(name.c_str(), d.mode), 0);
  }
  qtest::write_file(shared + "/foreign-read-only", "", 0444);

  // The link names the running test program itself, so the second process runs the same build of
  // this test.
  gchar *self = g_file_read_link("/proc/self/exe", nullptr);
  // Clearing the supplementary groups matters: if the process kept group 0, the group digit of the
  // root:root folders would decide instead of the digit for others, and mode 0705 would refuse the
  // search that the case expects to work.
  qtest::Result r =
      qtest::run({"setpriv", "--reuid=nobody", "--regid=" + std::to_string(nobody->pw_gid),
                  "--clear-groups", "--", self, "--gtest_filter=File.EmblemsOfAnUnprivilegedUser"},
                 {"QUINTREL_TEST_EMBLEM_FIXTURE=" + shared, "TMPDIR=/tmp"});
  g_free(self);
  // Removed before the assertions below, since a failing ASSERT returns at once and would leave
  // the folder in /tmp.
  qtest::run({"rm", "-rf", shared});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The exit status alone is not enough, because a filter that matches no test also ends with
  // status 0. The text proves that the one test really ran.
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;

  /* and for the super-user the folder search test is skipped (a file without write bits is
   * read-only even for the super-user) */
  ASSERT_EQ(g_mkdir((dir_ + "/no-search").c_str(), 0600), 0);
  qtest::write_file(dir_ + "/read-only", "", 0444);
  EXPECT_EQ(emblems(file_of(dir_ + "/no-search").get()), "");
  EXPECT_EQ(emblems(file_of(dir_ + "/read-only").get()), "emblem-nowrite");
}

TEST_F(File, RenamingMovesTheCacheEntryAndTheWatch)
{
  qtest::write_file(dir_ + "/old", "1");
  FilePtr file = file_of(dir_ + "/old");
  // The watch is set before the rename on purpose: it starts on the old path and has to follow the
  // file to the new one.
  folvan_file_watch(file.get());
  std::vector<std::string> order;
  // The unary plus turns the lambda, which captures nothing, into a plain function pointer, the
  // form that the cast in G_CALLBACK needs. The vector therefore arrives as user data.
  auto record = +[](FolvanFile *, gpointer data) {
    static_cast<std::vector<std::string> *>(data)->push_back("renamed");
  };
  auto record_changed = +[](FolvanFile *, gpointer data) {
    static_cast<std::vector<std::string> *>(data)->push_back("changed");
  };
  g_signal_connect(file.get(), "renamed", G_CALLBACK(record), &order);
  g_signal_connect(file.get(), "changed", G_CALLBACK(record_changed), &order);
  ASSERT_TRUE(folvan_file_rename(file.get(), "new", nullptr));
  // Listeners learn of the new name before the general change, so a handler of "changed" can rely
  // on "renamed" having been emitted already.
  EXPECT_EQ(order, (std::vector<std::string>{"renamed", "changed"}));
  EXPECT_TRUE(qtest::exists(dir_ + "/new"));
  EXPECT_EQ(folvan_file_cache_lookup(path_of(dir_ + "/old").get()), nullptr);
  EXPECT_EQ(folvan_file_cache_lookup(path_of(dir_ + "/new").get()), file.get());
  EXPECT_STREQ(folvan_file_get_display_name(file.get()), "new");

  /* a failing rename leaves everything as it was */
  qtest::write_file(dir_ + "/taken", "");
  folvan::ErrorPtr err;
  // An existing name is refused with EXIST rather than overwritten, and the object stays in the
  // cache under its present path.
  EXPECT_FALSE(folvan_file_rename(file.get(), "taken", err.out()));
  EXPECT_TRUE(g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_EXIST));
  EXPECT_EQ(folvan_file_cache_lookup(path_of(dir_ + "/new").get()), file.get());

  /* the watch went with the file: another program's changes reach it */
  order.clear();
  mtest::shell("echo more >> '" + dir_ + "/new'");
  ASSERT_TRUE(mtest::spin_until([&] { return !order.empty(); }));
  // The file held "1", one byte, and echo appended "more" with a newline, five bytes. A size of 6
  // shows that the record was read again when the change arrived.
  EXPECT_EQ(folvan_file_get_info(file.get())->size, 6);
  Counter destroyed;
  g_signal_connect(file.get(), "destroy", G_CALLBACK(count), &destroyed);
  // The deletion goes around the file object, so its "destroy" can only come from the watch.
  g_unlink((dir_ + "/new").c_str());
  ASSERT_TRUE(mtest::spin_until([&] { return destroyed.n > 0; }));
  EXPECT_TRUE(folvan_file_is_destroyed(file.get()));
  EXPECT_EQ(folvan_file_cache_lookup(path_of(dir_ + "/new").get()), nullptr)
      << "a destroyed file leaves the cache at once";
  folvan_file_unwatch(file.get()); /* a holder's late unwatch is harmless */
}

TEST_F(File, DestructionIsAnnouncedOnceAndReachesTheFileMonitor)
{
  qtest::write_file(dir_ + "/f", "");
  folvan::ObjectPtr<FolvanFileMonitor> monitor(folvan_file_monitor_get_default());
  Counter destroyed, reported;
  g_signal_connect(monitor.get(), "file-destroyed", G_CALLBACK(count_with_arg), &reported);
  {
    FilePtr file = file_of(dir_ + "/f");
    g_signal_connect(file.get(), "destroy", G_CALLBACK(count), &destroyed);
    // The second call must find the file already destroyed and do nothing, so both the file's own
    // signal and the monitor's report stay at one.
    folvan_file_destroy(file.get());
    folvan_file_destroy(file.get());
    EXPECT_EQ(destroyed.n, 1);
    EXPECT_EQ(reported.n, 1);
    /* the path now gives a new object */
    FilePtr fresh = file_of(dir_ + "/f");
    EXPECT_NE(fresh.get(), file.get());
    EXPECT_FALSE(folvan_file_is_destroyed(fresh.get()));
  }
  EXPECT_EQ(destroyed.n, 1) << "finalising a destroyed file does not announce it again";

  /* a file that simply loses its last reference says "destroy" too, but reports nothing */
  FolvanFile *file = file_of(dir_ + "/f").release();
  g_signal_connect(file, "destroy", G_CALLBACK(count), &destroyed);
  g_object_unref(file);
  EXPECT_EQ(destroyed.n, 2);
  EXPECT_EQ(reported.n, 1);
}

TEST_F(File, BlockedChangesArriveAsOneList)
{
  folvan::ObjectPtr<FolvanFileMonitor> monitor(folvan_file_monitor_get_default());
  qtest::write_file(dir_ + "/a", "");
  qtest::write_file(dir_ + "/b", "");
  FilePtr a = file_of(dir_ + "/a"), b = file_of(dir_ + "/b");
  // single counts the one-file signal, and lists keeps the length of each list that arrives with
  // the other signal, in order of arrival.
  struct Seen {
    int single = 0;
    std::vector<size_t> lists;
  } seen;
  g_signal_connect(monitor.get(), "file-changed",
                   G_CALLBACK(+[](FolvanFileMonitor *, FolvanFile *, Seen *s) { s->single++; }),
                   &seen);
  g_signal_connect(monitor.get(), "files-changed",
                   G_CALLBACK(+[](FolvanFileMonitor *, GList *l, Seen *s) {
                     s->lists.push_back(g_list_length(l));
                   }),
                   &seen);
  folvan_file_changed(a.get());
  // Without a block, one change is reported in both ways: by itself and as a list of length 1.
  EXPECT_EQ(seen.single, 1);
  EXPECT_EQ(seen.lists, std::vector<size_t>{1});

  // Blocks are counted. After two of them a single unblock releases nothing; only the second one
  // delivers what was collected.
  folvan_file_monitor_block();
  folvan_file_monitor_block();
  folvan_file_changed(a.get());
  folvan_file_changed(b.get());
  folvan_file_changed(a.get());
  folvan_file_monitor_unblock();
  EXPECT_EQ(seen.lists.size(), 1u) << "still blocked once";
  folvan_file_monitor_unblock();
  EXPECT_EQ(seen.single, 1) << "blocked changes never arrive one by one";
  // The three changes a, b, a arrive as a list of three: the repeated file is kept and not merged
  // with its first entry.
  EXPECT_EQ(seen.lists, (std::vector<size_t>{1, 3}));
  folvan_file_monitor_unblock(); /* not blocked: nothing happens */
  EXPECT_EQ(seen.lists.size(), 2u);
}

TEST_F(File, TheTwoStepRefreshReadsOnAnotherThread)
{
  qtest::write_file(dir_ + "/img", std::string(300, 'x'));
  std::vector<FilePtr> files = listed_files();
  FolvanFile *file = find(files, "img");
  ASSERT_TRUE(folvan_file_is_placeholder(file));
  // The refresh is split so that the slow read can leave the main thread: prepare and finish work
  // with the file object, while load is given only the refresh object.
  FolvanFileRefresh *refresh = folvan_file_refresh_prepare(file);
  GThread *worker = g_thread_new(
      "refresh",
      [](gpointer r) -> gpointer {
        folvan_file_refresh_load(static_cast<FolvanFileRefresh *>(r));
        return nullptr;
      },
      refresh);
  // The join makes sure that loading is complete before finish looks at the result. Without it
  // both threads would use the refresh at the same time.
  g_thread_join(worker);
  // TRUE means that a record was read and taken over, so the placeholder is complete afterwards.
  EXPECT_TRUE(folvan_file_refresh_finish(file, refresh));
  EXPECT_FALSE(folvan_file_is_placeholder(file));
  EXPECT_EQ(folvan_file_get_info(file)->size, 300);

  /* nothing to read for a complete record */
  refresh = folvan_file_refresh_prepare(file);
  folvan_file_refresh_load(refresh);
  // The same three steps are allowed on a complete file. Finish then returns FALSE, which tells
  // the caller that the file got nothing new.
  EXPECT_FALSE(folvan_file_refresh_finish(file, refresh));
}

TEST_F(File, MetaInfoText)
{
  qtest::write_file(dir_ + "/pic", std::string(2048, 'x'));
  FilePtr file = file_of(dir_ + "/pic");
  folvan::CharPtr text(folvan_file_get_meta_info_string(file.get()));
  EXPECT_STREQ(text.get(), "2.0 kB");
  // Width, height and the valid flag. Once set, the text gains "1024x768 " in front of the size,
  // and 2048 bytes read as 2.0 kB.
  FolvanFileImageMetaData image = {1024, 768, TRUE};
  folvan_file_set_image_meta_data(file.get(), &image);
  text.reset(folvan_file_get_meta_info_string(file.get()));
  EXPECT_STREQ(text.get(), "1024x768 2.0 kB");
  image.valid = FALSE;
  folvan_file_set_image_meta_data(file.get(), &image);
  text.reset(folvan_file_get_meta_info_string(file.get()));
  // Data marked invalid differs from data never set: the dimensions are left out but the
  // separating space stays, so the text begins with a blank.
  EXPECT_STREQ(text.get(), " 2.0 kB");
}

TEST_F(File, IconNamesFromTheTheme)
{
  /* a theme of empty icons: having the name is all the lookup asks */
  std::string theme = dir_ + "/icons/quintrel-test";
  qtest::write_file(theme + "/index.theme", "[Icon Theme]\nName=quintrel-test\n"
                                            "Directories=48x48/places\n\n"
                                            "[48x48/places]\nSize=48\nType=Fixed\n");
  for (const char *icon : {"gnome-fs-home", "gnome-fs-desktop", "gnome-fs-directory",
                           "gnome-fs-directory-accept", "tool", "text-plain"})
    qtest::write_file(theme + "/48x48/places/" + icon + ".png", "");
  // A separate icon theme object that searches only the folder made here, so the result does not
  // depend on the icons installed on the machine.
  folvan::ObjectPtr<GtkIconTheme> icons(gtk_icon_theme_new());
  const std::string folder = dir_ + "/icons";
  const gchar *search[] = {folder.c_str()};
  gtk_icon_theme_set_search_path(icons.get(), search, 1);
  gtk_icon_theme_set_custom_theme(icons.get(), "quintrel-test");

  g_mkdir_with_parents((qtest::home() + "/Desktop").c_str(), 0755);
  ASSERT_EQ(g_mkdir((dir_ + "/sub").c_str(), 0755), 0);
  // Both scripts are executable, but only "tool" has an icon of its own name in the theme. The
  // pair shows when the file name is used as the icon name and when it is not.
  qtest::write_file(dir_ + "/tool", "#!/bin/sh\n", 0755);
  qtest::write_file(dir_ + "/other-tool.sh", "#!/bin/sh\n", 0755);
  qtest::write_file(dir_ + "/a.txt", "");
  // The state matters only for folders: drop and open both give the accepting folder, while the
  // text file keeps its type icon under the drop state.
  const struct {
    std::string file;
    FolvanFileIconState state;
    const char *icon;
  } cases[] = {
      {qtest::home(), FOLVAN_FILE_ICON_STATE_DEFAULT, "gnome-fs-home"},
      {qtest::home() + "/Desktop", FOLVAN_FILE_ICON_STATE_DEFAULT, "gnome-fs-desktop"},
      {dir_ + "/sub", FOLVAN_FILE_ICON_STATE_DEFAULT, "gnome-fs-directory"},
      {dir_ + "/sub", FOLVAN_FILE_ICON_STATE_DROP, "gnome-fs-directory-accept"},
      {dir_ + "/sub", FOLVAN_FILE_ICON_STATE_OPEN, "gnome-fs-directory-accept"},
      {dir_ + "/tool", FOLVAN_FILE_ICON_STATE_DEFAULT, "tool"}, // a program's own icon
      {dir_ + "/a.txt", FOLVAN_FILE_ICON_STATE_DROP, "text-plain"},
  };
  for (const auto &c : cases) {
    FilePtr file = file_of(c.file);
    EXPECT_STREQ(folvan_file_get_icon_name(file.get(), c.state, icons.get()), c.icon) << c.file;
  }
  FilePtr other = file_of(dir_ + "/other-tool.sh");
  EXPECT_STRNE(folvan_file_get_icon_name(other.get(), FOLVAN_FILE_ICON_STATE_DEFAULT, icons.get()),
               "other-tool.sh")
      << "no icon of its name: the type's";
}

TEST_F(File, ACustomIconIsWrittenIntoTheLauncher)
{
  qtest::write_file(dir_ + "/app.desktop",
                    "[Desktop Entry]\nType=Application\nName=App\nExec=true\nIcon=old\n");
  qtest::write_file(dir_ + "/plain.txt", "text");
  FilePtr app = file_of(dir_ + "/app.desktop"), plain = file_of(dir_ + "/plain.txt");
  EXPECT_STREQ(folvan_file_get_info(app.get())->custom_icon, "old");
  Counter changed;
  g_signal_connect(app.get(), "changed", G_CALLBACK(count), &changed);
  // Both files share one counter, so the later check that it is still 1 also proves that the
  // failed call announced nothing for the plain file.
  g_signal_connect(plain.get(), "changed", G_CALLBACK(count), &changed);
  ASSERT_TRUE(folvan_file_set_custom_icon(app.get(), "new-icon", nullptr));
  // The new name has to appear both in the record held by the object and, as the next check shows,
  // in the launcher on disk.
  EXPECT_STREQ(folvan_file_get_info(app.get())->custom_icon, "new-icon");
  EXPECT_NE(qtest::read_file(dir_ + "/app.desktop").find("Icon=new-icon"), std::string::npos);
  EXPECT_EQ(changed.n, 1);
  folvan::ErrorPtr err;
  EXPECT_FALSE(folvan_file_set_custom_icon(plain.get(), "x", err.out()));
  EXPECT_TRUE(err);
  EXPECT_EQ(changed.n, 1) << "a failure changes nothing";
  // The refused call left no trace in the record either. A file that is not a launcher has no
  // place to keep a custom icon.
  EXPECT_EQ(folvan_file_get_info(plain.get())->custom_icon, nullptr);
  EXPECT_TRUE(folvan_file_is_desktop_file(app.get()));
  EXPECT_FALSE(folvan_file_is_desktop_file(plain.get()));
}

TEST_F(File, TheExtensionInterface)
{
  qtest::write_file(dir_ + "/run.sh", "#!/bin/sh\n", 0755);
  FilePtr file = file_of(dir_ + "/run.sh");
  // The same object seen through the extension interface, not a new one. No reference is added, so
  // info is valid as long as file is.
  FolvanxFileInfo *info = FOLVANX_FILE_INFO(file.get());
  folvan::CharPtr uri(g_filename_to_uri((dir_ + "/run.sh").c_str(), nullptr, nullptr));
  folvan::CharPtr parent_uri(g_filename_to_uri(dir_.c_str(), nullptr, nullptr));
  folvan::CharPtr text(folvanx_file_info_get_name(info));
  EXPECT_STREQ(text.get(), "run.sh");
  text.reset(folvanx_file_info_get_uri(info));
  EXPECT_STREQ(text.get(), uri.get());
  text.reset(folvanx_file_info_get_parent_uri(info));
  EXPECT_STREQ(text.get(), parent_uri.get());
  text.reset(folvanx_file_info_get_uri_scheme(info));
  EXPECT_STREQ(text.get(), "file");
  text.reset(folvanx_file_info_get_mime_type(info));
  EXPECT_STREQ(text.get(), "application/x-shellscript");
  EXPECT_TRUE(folvanx_file_info_has_mime_type(info, "application/x-shellscript"));
  EXPECT_TRUE(folvanx_file_info_has_mime_type(info, "text/plain")) << "a parent type";
  // A type matches itself and the types it descends from. A shell script is both a kind of text
  // and a kind of executable, so three different names are accepted here and an image type is not.
  EXPECT_TRUE(folvanx_file_info_has_mime_type(info, "application/x-executable"));
  EXPECT_FALSE(folvanx_file_info_has_mime_type(info, "image/png"));
  EXPECT_FALSE(folvanx_file_info_is_directory(info));
  // The interface hands out the object's own record together with a reference, which the owning
  // pointer drops at the end of the test.
  folvan::InfoPtr vfs_info(folvanx_file_info_get_vfs_info(info));
  EXPECT_EQ(vfs_info.get(), folvan_file_get_info(file.get()));
  FilePtr root = file_of("/");
  // For the root there is no parent URI, and the answer is null rather than an empty text.
  EXPECT_EQ(folvanx_file_info_get_parent_uri(FOLVANX_FILE_INFO(root.get())), nullptr);
  EXPECT_TRUE(folvanx_file_info_is_directory(FOLVANX_FILE_INFO(root.get())));

  /* "changed" forgets the thumbnail state and reaches the file monitor */
  folvan::ObjectPtr<FolvanFileMonitor> monitor(folvan_file_monitor_get_default());
  Counter reported;
  g_signal_connect(monitor.get(), "file-changed", G_CALLBACK(count_with_arg), &reported);
  // The state is moved away from UNKNOWN first, as otherwise the reset below could not be seen.
  folvan_file_set_thumb_state(file.get(), FOLVAN_FILE_THUMB_STATE_LOADING);
  EXPECT_EQ(folvan_file_get_thumb_state(file.get()), FOLVAN_FILE_THUMB_STATE_LOADING);
  folvanx_file_info_changed(info);
  EXPECT_EQ(folvan_file_get_thumb_state(file.get()), FOLVAN_FILE_THUMB_STATE_UNKNOWN);
  EXPECT_EQ(reported.n, 1);
}

/* ---- drops ------------------------------------------------------------------------------- */

TEST_F(File, DropTest)
{
  ASSERT_EQ(g_mkdir((dir_ + "/target").c_str(), 0755), 0);
  ASSERT_EQ(g_mkdir((dir_ + "/other").c_str(), 0755), 0);
  qtest::write_file(dir_ + "/a", "");
  qtest::write_file(dir_ + "/b", "");
  qtest::write_file(dir_ + "/tool", "#!/bin/sh\n", 0755);
  qtest::write_file(dir_ + "/plain.txt", "");
  // a gets a file object and b deliberately does not. The drop test judges the sources by what the
  // cache knows about them, and one row below depends on b being unknown.
  FilePtr target = file_of(dir_ + "/target"), tool = file_of(dir_ + "/tool"),
          plain = file_of(dir_ + "/plain.txt"), a = file_of(dir_ + "/a"), holder = file_of(dir_);
  // No real drag takes place. The context is created bare, and the loop fills in the two fields
  // that the drop test reads, the offered actions and the suggested one.
  folvan::ObjectPtr<GdkDragContext> context(
      GDK_DRAG_CONTEXT(g_object_new(GDK_TYPE_DRAG_CONTEXT, nullptr)));
  const guint all =
      GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_ASK | GDK_ACTION_PRIVATE;
  auto paths = [](std::vector<std::string> names) {
    FolvanVfsPathList *list = nullptr;
    for (const auto &n : names)
      list = folvan_vfs_path_list_append(list, path_of(n).get());
    return folvan::PathListPtr(list);
  };
  // The answer narrows what the drag offers to what the target can do. A folder offered LINK and
  // PRIVATE allows LINK only, and since the suggested COPY is not among these, LINK is suggested
  // as well. Where nothing is allowed, the result is 0 and the suggestion PRIVATE.
  const struct {
    const char *what;
    FolvanFile *onto;
    std::vector<std::string> sources;
    guint offered;
    GdkDragAction suggested;
    guint allowed;
    GdkDragAction suggestion;
  } cases[] = {
      {"no sources", target.get(), {}, all, GDK_ACTION_COPY, 0, GDK_ACTION_PRIVATE},
      {"cached files of ours on the same disk: move",
       target.get(),
       {dir_ + "/a"},
       all,
       GDK_ACTION_COPY,
       GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_ASK,
       GDK_ACTION_MOVE},
      {"a source without a file object: copy",
       target.get(),
       {dir_ + "/a", dir_ + "/b"},
       all,
       GDK_ACTION_COPY,
       GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_ASK,
       GDK_ACTION_COPY},
      {"into the folder that holds it",
       holder.get(),
       {dir_ + "/a"},
       all,
       GDK_ACTION_COPY,
       0,
       GDK_ACTION_PRIVATE},
      {"onto itself",
       target.get(),
       {dir_ + "/target"},
       all,
       GDK_ACTION_COPY,
       0,
       GDK_ACTION_PRIVATE},
      {"only what the drag offers",
       target.get(),
       {dir_ + "/a"},
       GDK_ACTION_LINK | GDK_ACTION_PRIVATE,
       GDK_ACTION_COPY,
       GDK_ACTION_LINK,
       GDK_ACTION_LINK},
      {"suggestion not offered: ask first",
       target.get(),
       {dir_ + "/a"},
       GDK_ACTION_ASK | GDK_ACTION_LINK,
       GDK_ACTION_MOVE,
       GDK_ACTION_ASK | GDK_ACTION_LINK,
       GDK_ACTION_ASK},
      {"onto a program: never ask",
       tool.get(),
       {dir_ + "/a"},
       all,
       GDK_ACTION_ASK,
       GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_PRIVATE,
       GDK_ACTION_COPY},
      {"onto a document", plain.get(), {dir_ + "/a"}, all, GDK_ACTION_COPY, 0, GDK_ACTION_PRIVATE},
  };
  for (const auto &c : cases) {
    context->actions = (GdkDragAction)c.offered;
    context->suggested_action = c.suggested;
    folvan::PathListPtr sources = paths(c.sources);
    // No row expects 0 as the suggestion, so a call that failed to fill it in would be noticed,
    // also in the rows where no action is allowed.
    GdkDragAction suggestion = (GdkDragAction)0;
    GdkDragAction allowed =
        folvan_file_accepts_drop(c.onto, sources.get(), context.get(), &suggestion);
    EXPECT_EQ((guint)allowed, c.allowed) << c.what;
    EXPECT_EQ(suggestion, c.suggestion) << c.what;
  }
}

/* ---- opening, executing, applications ---------------------------------------------------- */

class FileLaunch : public File
{
protected:
  void SetUp() override
  {
    File::SetUp();
    // The started program finds this folder through the environment variable and writes its
    // arguments there, which is how a test learns what was really run.
    dump_ = qtest::make_temp_dir("dump");
    g_setenv("QUINTREL_DUMP_DIR", dump_.c_str(), TRUE);
    const std::string apps = std::string(g_getenv("XDG_DATA_HOME")) + "/applications";
    const std::string exec = qtest::argv_dump_program();
    qtest::write_file(apps + "/qview.desktop", "[Desktop Entry]\nType=Application\nName=View\n"
                                               "MimeType=text/plain;image/png;\nExec=" +
                                                   exec + " --view %f\n");
    qtest::write_file(apps + "/qedit.desktop", "[Desktop Entry]\nType=Application\nName=Edit\n"
                                               "MimeType=text/plain;\nExec=" +
                                                   exec + " --edit %f\n");
    // For plain text the cache names the editor before the viewer, while the defaults file written
    // next names the viewer. The two orders differ on purpose, so a test can tell whether the
    // default was respected.
    qtest::write_file(apps + "/mimeinfo.cache",
                      "[MIME Cache]\ntext/plain=qedit.desktop;qview.desktop;\n"
                      "image/png=qview.desktop;\n");
    qtest::write_file(apps + "/defaults.list",
                      "[Default Applications]\ntext/plain=qview.desktop\n");
    // The restart comes after the four files are written. A database already loaded by an earlier
    // step would not know these applications.
    folvan_vfs_shutdown(); /* the database reads its stores afresh */
    folvan_vfs_init();
  }
  void TearDown() override
  {
    // The launch operations are shared by the whole process. If they stayed set, a later test that
    // expects to run without an application would reach these callbacks.
    _folvan_file_set_launch_ops(nullptr);
    g_unsetenv("QUINTREL_DUMP_DIR");
    File::TearDown();
  }

  /* What the application was asked to do. */
  struct Asked {
    std::vector<std::string> folders, choosers;
  };
  // Static, because the callbacks receive no user data through which a test could pass its own
  // object.
  static Asked asked_;
  static gboolean open_folder(FolvanFile *folder, GdkScreen *, GError **)
  {
    asked_.folders.push_back(folvan_file_get_name(folder));
    return TRUE;
  }
  static void choose_application(FolvanFile *file, GdkScreen *)
  {
    asked_.choosers.push_back(folvan_file_get_name(file));
  }

  std::string dump_;
};

FileLaunch::Asked FileLaunch::asked_;

TEST_F(FileLaunch, OpeningAFileStartsItsDefaultApplicationOrAsksTheApplication)
{
  qtest::write_file(dir_ + "/doc.txt", "text");
  // The length is given because the text starts with a zero byte and would otherwise be taken as
  // empty. No application in the small database handles the content, so opening this file has to
  // end in the chooser.
  qtest::write_file(dir_ + "/data", std::string("\0\1\2", 3));
  ASSERT_EQ(g_mkdir((dir_ + "/folder").c_str(), 0755), 0);
  FilePtr doc = file_of(dir_ + "/doc.txt"), data = file_of(dir_ + "/data"),
          folder = file_of(dir_ + "/folder");

  /* without the application there is no window to open and no chooser to show */
  folvan::ErrorPtr err;
  // Opening a folder needs a window and the data file needs a chooser. With no operations
  // installed both end in NOSYS instead of doing nothing silently.
  EXPECT_FALSE(folvan_file_launch(folder.get(), nullptr, err.out()));
  EXPECT_TRUE(g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_NOSYS));
  EXPECT_FALSE(folvan_file_launch(data.get(), nullptr, err.out()));
  EXPECT_TRUE(g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_NOSYS)) << err->message;

  // The table is static because it stays installed until TearDown, which runs after the locals of
  // this test are gone.
  static const FolvanFileLaunchOps ops = {open_folder, choose_application};
  _folvan_file_set_launch_ops(&ops);
  // The record is shared between tests, so entries from an earlier one are cleared before the
  // counting starts.
  asked_ = {};
  EXPECT_TRUE(folvan_file_launch(folder.get(), nullptr, nullptr));
  EXPECT_TRUE(folvan_file_launch(data.get(), nullptr, nullptr));
  EXPECT_EQ(asked_.folders, std::vector<std::string>{"folder"});
  EXPECT_EQ(asked_.choosers, std::vector<std::string>{"data"});

  ASSERT_TRUE(folvan_file_launch(doc.get(), nullptr, err.out())) << err->message;
  // The application runs as a separate process, so its record may appear some time after the
  // launch call has returned.
  std::vector<qtest::DumpedRun> runs = qtest::wait_for_runs(dump_, 1);
  ASSERT_EQ(runs.size(), 1u);
  // The viewer was started, not the editor, so the default decided. The %f of its command line
  // became the plain local path.
  EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"--view", dir_ + "/doc.txt"}));
}

TEST_F(FileLaunch, ExecutingAProgramPassesThePaths)
{
  // The program that records its arguments is copied into the test folder and made executable, so
  // the file being executed is the recorder itself and no launcher is involved.
  qtest::write_file(dir_ + "/tool", qtest::read_file(qtest::argv_dump_program()), 0755);
  FilePtr tool = file_of(dir_ + "/tool");
  ASSERT_TRUE(folvan_file_is_executable(tool.get()));
  // The first path contains a space and must still arrive as a single argument. Neither argument
  // is opened by the recorder, so "a b" need not exist.
  folvan::PathListPtr args(folvan_vfs_path_list_append(
      folvan_vfs_path_list_append(nullptr, path_of(dir_ + "/a b").get()), path_of("/tmp").get()));
  folvan::ErrorPtr err;
  ASSERT_TRUE(folvan_file_execute(tool.get(), nullptr, args.get(), err.out())) << err->message;
  std::vector<qtest::DumpedRun> runs = qtest::wait_for_runs(dump_, 1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].argv, (std::vector<std::string>{dir_ + "/a b", "/tmp"}));
}

TEST_F(FileLaunch, ApplicationsForSeveralFilesAreThoseOfEveryType)
{
  qtest::write_file(dir_ + "/a.txt", "a");
  qtest::write_file(dir_ + "/b.txt", "b");
  qtest::write_file(dir_ + "/c.png", "\x89PNG");
  FilePtr a = file_of(dir_ + "/a.txt"), b = file_of(dir_ + "/b.txt"), c = file_of(dir_ + "/c.png");
  auto ids = [](std::vector<FolvanFile *> files) {
    GList *list = nullptr;
    for (FolvanFile *f : files)
      list = g_list_append(list, f);
    // The input list only borrows the files. The returned applications carry references of their
    // own, so that list is freed together with them.
    GList *applications = folvan_file_list_get_applications(list);
    std::vector<std::string> result;
    for (GList *l = applications; l != nullptr; l = l->next)
      result.emplace_back(
          folvan_vfs_mime_application_get_desktop_id(FOLVAN_VFS_MIME_APPLICATION(l->data)));
    g_list_free_full(applications, g_object_unref);
    g_list_free(list);
    return result;
  };
  // Both applications handle plain text. The default viewer comes first, although the cache lists
  // the editor before it.
  EXPECT_EQ(ids({a.get(), b.get()}), (std::vector<std::string>{"qview.desktop", "qedit.desktop"}));
  // Text allows the viewer and the editor, the image only the viewer; what both types share is the
  // viewer alone. An empty list of files gives no applications.
  EXPECT_EQ(ids({a.get(), c.get()}), std::vector<std::string>{"qview.desktop"});
  EXPECT_EQ(ids({}), std::vector<std::string>{});

  GList *files = g_list_append(g_list_append(nullptr, a.get()), c.get());
  // The paths keep the order of the files, and the list of files can be freed before they are
  // used.
  folvan::PathListPtr paths(folvan_file_list_to_path_list(files));
  g_list_free(files);
  ASSERT_EQ(g_list_length(paths.get()), 2u);
  EXPECT_TRUE(folvan_vfs_path_equal(paths->data, folvan_file_get_path(a.get())));
  EXPECT_TRUE(folvan_vfs_path_equal(paths->next->data, folvan_file_get_path(c.get())));
}

/* ---- names ------------------------------------------------------------------------------- */

int sign(int v)
{
  // Comparison functions promise only the sign of their result. This reduces it to -1, 0 or 1, so
  // two results can be compared directly: for 5 it gives 1 - 0 = 1, for -3 it gives 0 - 1 = -1.
  return (v > 0) - (v < 0);
}

TEST(NameOrder, TheTableOfTheNameComparison)
{
  // Runs of digits are compared by value first: in "a2b" and "a10a" 2 < 10 decides before the
  // letters after them are looked at. Only when the values are equal do leading zeros count, as
  // with "a01b" before "a001b".
  const struct {
    const char *a;
    const char *b;
    bool case_sensitive;
    int expected; /* sign of compare(a, b) */
  } cases[] = {
      {"a9", "a10", true, -1},
      {"x10", "x100", true, -1},
      {"file1", "file01", true, -1}, // equal numbers: fewer leading zeros first
      {"B", "a", true, -1},          // code order with case
      {"B", "a", false, 1},          // lower-case forms without
      {"README", "readme", false, 0},
      {"README", "readme", true, -1},
      {"abc", "abc", true, 0},
      {"", "a", true, -1},
      {"a", "a1", true, -1},
      {"a2b", "a10a", true, -1},   // numbers decide before what follows them
      {"a12", "a1b", true, 1},     // a number is one piece: 12 > 1
      {"a01b", "a001b", true, -1}, // leading zeros decide where the numbers are equal
      {"a1", "a-", true, 1},       // ASCII order between a digit and punctuation
      {"photo 9.jpg", "photo 10.jpg", true, -1},
      {"v1.2.10", "v1.2.9", true, 1},
      {"x0", "x00", true, -1},
      {"e", "é", true, -1}, // é right after e ...
      {"é", "f", true, -1}, // ... and before f
      {"Z", "é", true, -1},
      {"É", "é", false, 0},
      {"z", "ß", true, -1},      // letters not written on an ASCII letter come after ASCII
      {"Ä9", "Ä10", true, -1},   // numbers after non-ASCII text
      {"K", "\u212A", false, 0}, // KELVIN SIGN is k without case
  };
  for (const auto &c : cases) {
    EXPECT_EQ(sign(folvan_file_compare_names(c.a, c.b, c.case_sensitive)), c.expected)
        << c.a << " vs " << c.b << (c.case_sensitive ? " with case" : " without case");
    // The swapped pair must give the opposite sign, and 0 must stay 0. This catches a rule that is
    // applied to only one of the two names.
    EXPECT_EQ(sign(folvan_file_compare_names(c.b, c.a, c.case_sensitive)), -c.expected)
        << c.b << " vs " << c.a << " (reversed)";
  }
}

/* Sorts names in our natural order (with case). */
std::vector<std::string> natural_sorted(std::vector<std::string> names)
{
  // The comparator returns true only for "less than", as the sort requires. Names that compare
  // equal keep their given order.
  std::stable_sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    return folvan_file_compare_names(a.c_str(), b.c_str(), TRUE) < 0;
  });
  return names;
}

std::vector<std::string> sort_v(const std::vector<std::string> &names)
{
  std::string input;
  for (const auto &n : names)
    input += n + "\n";
  // The names go in one per line, so none may contain a newline. The fixed locale keeps the result
  // independent of the language settings of the machine.
  qtest::Result r = qtest::run({"sort", "-V"}, {"LC_ALL=C.UTF-8"}, input);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> sorted;
  folvan::StrvPtr lines(g_strsplit(r.out.c_str(), "\n", -1));
  // The output ends with a newline, so the split leaves an empty last piece, which is skipped
  // here.
  for (gchar **l = lines.get(); *l != nullptr; l++)
    if (**l != '\0')
      sorted.emplace_back(*l);
  return sorted;
}

TEST(NameOrder, AgreesWithSortVWhereTheRulesCoincide)
{
  /* Letters and numbers without leading zeros, with case: both compare numbers by value and
   * letters by code, and both put a name before its longer forms. */
  std::vector<std::string> names = {
      "a10",       "a9",        "a",        "a1",   "A2",      "b",        "B",
      "abc10def2", "abc9def10", "abc9def9", "x100", "x10",     "track7",   "track12",
      "track1",    "v2",        "v10",      "v1",   "Zoo",     "zoo",      "zoo10",
      "zoo2",      "ab",        "a1b",      "a12",  "photo1x", "photo10x", "photo2x",
  };
  // Sorting the reversed list as well shows that the result comes from the comparison and not from
  // the order in which the names were given.
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  EXPECT_EQ(natural_sorted(names), sort_v(names));
  EXPECT_EQ(natural_sorted(reversed), sort_v(names));
}

TEST(NameOrder, WhereItDiffersFromSortV)
{
  // Both orders are written down and checked separately, so it is clear which side moved if a row
  // fails. Several rows agree with sort -V only in the result, and the last column says why.
  const struct {
    std::vector<std::string> names;
    std::vector<std::string> ours;
    std::vector<std::string> sort_v;
    const char *why;
  } cases[] = {
      {{"file01", "file1"},
       {"file1", "file01"},
       {"file01", "file1"},
       "equal numbers: we put fewer leading zeros first; sort -V falls back to byte order"},
      {{"a-1", "ab"},
       {"a-1", "ab"},
       {"ab", "a-1"},
       "sort -V puts every letter before every other character; we keep ASCII order"},
      {{"a.b", "a1"},
       {"a.b", "a1"},
       {"a.b", "a1"},
       "agree here, but for a different reason: sort -V sets file suffixes apart"},
      {{"a1.txt", "a.txt"},
       {"a.txt", "a1.txt"},
       {"a.txt", "a1.txt"},
       "agree: '.' sorts before digits for us, the suffix is set apart by sort -V"},
      {{"b", ".a"},
       {".a", "b"},
       {".a", "b"},
       "agree: '.' is low in ASCII; sort -V puts hidden names first"},
      {{"a~", "a"},
       {"a", "a~"},
       {"a~", "a"},
       "sort -V puts '~' before everything, even the end of a name (release candidates)"},
      {{"a1b.tar.gz", "a1.tar.gz"},
       {"a1.tar.gz", "a1b.tar.gz"},
       {"a1.tar.gz", "a1b.tar.gz"},
       "agree"},
      {{"x.10", "x-2"}, {"x-2", "x.10"}, {"x-2", "x.10"}, "agree: '-' before '.' in both"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(natural_sorted(c.names), c.ours) << c.why;
    EXPECT_EQ(sort_v(c.names), c.sort_v) << c.why;
  }
}

TEST(NameOrder, IsAStrictWeakOrderingWithAndWithoutCase)
{
  /* names from an alphabet that mixes case, digits, zeros, punctuation and non-ASCII */
  const std::vector<std::string> pieces = {"a", "A", "b", "0", "1", "01", "9", "10",
                                           "-", ".", "é", "É", "ß", "z",  " "};
  // The fixed seed gives the same names on each run, so a failure can be repeated. The remainder
  // is taken directly because the generator's numbers are set by the standard, while the library's
  // distributions may differ between implementations.
  std::mt19937 random(20240611);
  std::vector<std::string> names;
  for (int i = 0; i < 70; i++) {
    std::string name;
    // One to five pieces per name. Pieces can join into new numbers, for example "0" and "1" into
    // "01" or "9" and "10" into "910", which brings in longer digit runs than the alphabet itself
    // holds.
    int n = 1 + (int)(random() % 5);
    for (int k = 0; k < n; k++)
      name += pieces[random() % pieces.size()];
    names.push_back(name);
  }
  // The properties are checked separately for each mode, as folding case changes which names are
  // equal. With 70 names each mode goes through 343,000 triples.
  for (gboolean cs : {(gboolean)TRUE, (gboolean)FALSE}) {
    auto cmp = [cs](const std::string &a, const std::string &b) {
      return sign(folvan_file_compare_names(a.c_str(), b.c_str(), cs));
    };
    for (const auto &a : names) {
      ASSERT_EQ(cmp(a, a), 0) << a;
      for (const auto &b : names) {
        // Swapping the arguments must flip the sign. A sort relies on this, and its behaviour is
        // undefined with a comparison that contradicts itself.
        ASSERT_EQ(cmp(a, b), -cmp(b, a)) << a << " / " << b;
        for (const auto &c : names) {
          // If a is not after b and b is not after c, then a may not come after c. Mixed rules for
          // numbers, letters and leading zeros are where such a cycle could arise.
          if (cmp(a, b) <= 0 && cmp(b, c) <= 0) {
            ASSERT_LE(cmp(a, c), 0) << a << " / " << b << " / " << c << " case " << cs;
          }
          // Being equal must carry over too, which matters most without case, where different
          // spellings such as "É" and "é" compare as equal.
          if (cmp(a, b) == 0 && cmp(b, c) == 0) {
            ASSERT_EQ(cmp(a, c), 0) << a << " / " << b << " / " << c << " case " << cs;
          }
        }
      }
    }
    // Even names whose numbers have the same value, such as "1" and "01", must not compare as 0
    // here. Random names can repeat, so the check compares the texts and not their positions.
    if (cs) { /* with case only equal names are equal */
      for (const auto &a : names)
        for (const auto &b : names)
          ASSERT_EQ(cmp(a, b) == 0, a == b) << a << " / " << b;
    }
  }
}

} // namespace
