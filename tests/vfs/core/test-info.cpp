// File information: construction from the file system, quick records, launchers, rename,
// custom icons, comparison, users and groups, "~" expansion and human sizes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/core/folvan-vfs-info-private.h"
#include "vfs/core/folvan-vfs-user.h"
#include "vfs/core/folvan-vfs-user-private.h"
#include "vfs/core/folvan-vfs-util.h"
#include "vfs/core/folvan-vfs.h"

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::InfoPtr;
using folvan::ObjectPtr;
using folvan::PathPtr;

namespace {

/* The types the tests need, from a tiny package of our own. */
const char *const mime_package = R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="text/plain"><glob pattern="*.txt"/></mime-type>
  <mime-type type="application/pdf"><glob pattern="*.pdf"/></mime-type>
  <mime-type type="application/x-desktop"><glob pattern="*.desktop"/></mime-type>
  <mime-type type="application/x-executable"/>
  <mime-type type="application/x-shellscript">
    <sub-class-of type="text/plain"/><glob pattern="*.sh"/>
  </mime-type>
  <mime-type type="application/x-perl">
    <sub-class-of type="application/x-executable"/><glob pattern="*.pl"/>
  </mime-type>
</mime-info>
)";

// Each test gets its own temporary folder and its own start and stop of the VFS layer, while the
// MIME package is compiled once for the whole suite. The path() and info() helpers turn a file
// name into an owning handle that the tests then inspect field by field. Handles are locals of the
// test body, so they are released before TearDown() shuts the layer down; one kept as a fixture
// member would outlive it.
class Info : public testing::Test
{
protected:
  // Runs once, ahead of the first SetUp(), so the compiled cache is on disk before any test starts
  // the layer. The outcome is judged by whether mime.cache exists and is kept in a flag for
  // SetUp() to assert.
  static void SetUpTestSuite()
  {
    qtest::compile_mime_package(qtest::sandbox() + "/system/share", mime_package);
    mime_ready_ = qtest::exists(qtest::sandbox() + "/system/share/mime/mime.cache");
  }
  void SetUp() override
  {
    /* a fixture that failed must fail every test, not skip it */
    ASSERT_TRUE(mime_ready_) << "the MIME fixture could not be compiled";
    folvan_vfs_init();
    dir_ = qtest::make_temp_dir("info");
  }
  void TearDown() override { folvan_vfs_shutdown(); }

  static PathPtr path(const std::string &name)
  {
    ErrorPtr err;
    PathPtr p(folvan_vfs_path_new(name.c_str(), err.out()));
    EXPECT_TRUE(p) << name;
    return p;
  }
  // A failure is recorded with the library's message but does not end the test, because the ASSERT
  // macros only work in functions returning void. The caller then receives a null handle.
  static InfoPtr info(const std::string &name, bool quick = false)
  {
    ErrorPtr err;
    PathPtr p = path(name);
    InfoPtr i(quick ? folvan_vfs_info_new_for_path_quick(p.get(), err.out())
                    : folvan_vfs_info_new_for_path(p.get(), err.out()));
    EXPECT_TRUE(i) << name << ": " << (err ? err->message : "");
    return i;
  }
  // Returns a std::string so that EXPECT_EQ compares the text of the type name and not two
  // pointers.
  static std::string mime(const InfoPtr &i) { return folvan_vfs_mime_info_get_name(i->mime_info); }

  std::string dir_;
  // Static because it is written before any fixture object exists and read by the separate object
  // gtest creates for each test.
  static inline bool mime_ready_ = false;
};

TEST_F(Info, LinksDescribeTheirTargetUnlessBroken)
{
  ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0750), 0);
  // Link targets are resolved against the folder holding the link, so these relative names work
  // whatever the current directory is.
  ASSERT_EQ(symlink("folder", (dir_ + "/to-folder").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir_ + "/broken").c_str()), 0);

  InfoPtr linked = info(dir_ + "/to-folder");
  // Type, mode and MIME type are those of the folder; the SYMLINK flag is the remaining sign that
  // a link was named.
  EXPECT_EQ(linked->type, (guint)FOLVAN_VFS_FILE_TYPE_DIRECTORY);
  EXPECT_EQ(linked->mode, 0750u);
  EXPECT_TRUE(linked->flags & FOLVAN_VFS_FILE_FLAGS_SYMLINK);
  EXPECT_EQ(mime(linked), "inode/directory");

  InfoPtr broken = info(dir_ + "/broken");
  // With no target to describe, the record falls back on the link itself. Linux reports mode 0777
  // for a symbolic link and the length of its target text as its size.
  EXPECT_EQ(broken->type, (guint)FOLVAN_VFS_FILE_TYPE_SYMLINK);
  EXPECT_EQ(broken->mode, 0777u);
  EXPECT_EQ(broken->size, 7); /* "nowhere" */
  EXPECT_TRUE(broken->flags & FOLVAN_VFS_FILE_FLAGS_SYMLINK);
  EXPECT_EQ(mime(broken), "inode/symlink");
  CharPtr target(folvan_vfs_info_read_link(broken.get(), nullptr));
  EXPECT_STREQ(target.get(), "nowhere");
}

TEST_F(Info, QuickInfoWithATypeHintMakesNoSystemCall)
{
  /* the file does not exist: any system call would fail */
  PathPtr parent = path(dir_);
  PathPtr ghost(folvan_vfs_path_relative(parent.get(), "ghost"));
  // The hint replaces the type a stat would have found: 4 has to come out as a directory. The mode
  // 0777 and the zeros checked below are fixed fillers, which is why the QUICK flag must mark such
  // a record.
  ghost->type_hint = 4;
  ErrorPtr err;
  InfoPtr i(folvan_vfs_info_new_for_path_quick(ghost.get(), err.out()));
  ASSERT_TRUE(i);
  EXPECT_EQ(i->type, (guint)FOLVAN_VFS_FILE_TYPE_DIRECTORY);
  EXPECT_EQ(i->mode, 0777u);
  EXPECT_EQ(i->uid, 0u);
  EXPECT_EQ(i->size, 0);
  EXPECT_EQ(i->mtime, 0);
  EXPECT_TRUE(i->flags & FOLVAN_VFS_FILE_FLAGS_QUICK);

  /* without a hint the full form fails with the system's error */
  PathPtr unhinted(folvan_vfs_path_relative(parent.get(), "ghost2"));
  // The full constructor has to ask the system, so the same kind of missing name that passed above
  // now fails.
  EXPECT_EQ(folvan_vfs_info_new_for_path(unhinted.get(), err.out()), nullptr);
  EXPECT_EQ(err->domain, G_FILE_ERROR);
  EXPECT_EQ(err->code, G_FILE_ERROR_NOENT);
}

TEST_F(Info, HiddenNamesStartWithADotOrEndWithATilde)
{
  // The single characters "." and "~" stay visible, so a marker counts only when the name has
  // something besides it: ".a" and "a~" are hidden.
  struct {
    const char *name;
    bool hidden;
  } cases[] = {{".", false}, {"~", false}, {"a", false}, {".a", true}, {"a~", true}, {"..x", true}};
  PathPtr parent = path(dir_);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    PathPtr p(folvan_vfs_path_relative(parent.get(), c.name));
    // No files are created for these names; the hint lets the quick constructor succeed from the
    // name alone.
    p->type_hint = 8;
    InfoPtr i(folvan_vfs_info_new_for_path_quick(p.get(), nullptr));
    ASSERT_TRUE(i);
    EXPECT_EQ((i->flags & FOLVAN_VFS_FILE_FLAGS_HIDDEN) != 0, c.hidden);
  }
}

TEST_F(Info, FieldsAgreeWithTheSystemAndTimesHave64Bits)
{
  std::string name = dir_ + "/late.txt";
  // The text is exactly 12 bytes long, which is the size expected below.
  qtest::write_file(name, "twelve bytes", 0640);
  /* a date after 2038 */
  struct timespec times[2] = {{4102444800, 0}, {4133980800, 0}};
  // The first entry sets the access time, the second the modification time; they differ so that
  // swapped fields would show. Both exceed 2147483647, the largest signed 32-bit count of seconds,
  // so a narrowed field would read back wrong.
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  struct stat st;
  // Taken after utimensat(), which itself updates the change time. That time cannot be set by
  // hand, so it is compared with what the system reports.
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  InfoPtr i = info(name);
  EXPECT_EQ(i->type, (guint)FOLVAN_VFS_FILE_TYPE_REGULAR);
  EXPECT_EQ(i->mode, 0640u);
  EXPECT_EQ(i->size, 12);
  EXPECT_EQ(i->atime, 4102444800);
  EXPECT_EQ(i->mtime, 4133980800);
  EXPECT_EQ(i->ctime, (gint64)st.st_ctime);
  EXPECT_EQ(i->device, (guint64)st.st_dev);
  EXPECT_EQ(i->uid, st.st_uid);
  EXPECT_EQ(mime(i), "text/plain");
  EXPECT_STREQ(i->display_name, "late.txt");
  /* a plain name is shared with the path node, not copied */
  EXPECT_EQ(i->display_name, folvan_vfs_path_get_name(i->path));
  EXPECT_TRUE(i->flags & FOLVAN_VFS_FILE_FLAGS_READABLE);
}

TEST_F(Info, ScriptsAndProgramsAreExecutableOnlyWithAnExecuteBit)
{
  // Both conditions are needed, a program type and an execute bit. In the test package *.pl is a
  // subclass of application/x-executable, whereas *.sh descends only from text/plain. As notes.txt
  // shows that text/plain is not enough, shell scripts must be accepted in their own right.
  struct {
    const char *name;
    int mode;
    bool executable;
  } cases[] = {
      {"run.sh", 0755, true},   {"run2.sh", 0644, false}, /* no execute bit */
      {"tool.pl", 0755, true},                            /* a child type of an executable */
      {"notes.txt", 0755, false},                         /* not a program type */
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    qtest::write_file(dir_ + "/" + c.name, "x", c.mode);
    InfoPtr i = info(dir_ + "/" + c.name);
    EXPECT_EQ((i->flags & FOLVAN_VFS_FILE_FLAGS_EXECUTABLE) != 0, c.executable);
  }
}

TEST_F(Info, LaunchersShowTheirNameAndIconUnlessTheyPretendToBeDocuments)
{
  struct {
    const char *file;
    const char *contents;
    const char *mime;
    // An Exec line, or Type=Link with a URL, makes a launcher executable. dots.desktop has
    // neither; report.desktop has Exec but loses the flag because its Name poses as a PDF.
    bool executable;
    // The Name key is shown unless it is missing, contains a slash as in "a/b", or belongs to a
    // suspect launcher; then the file name is shown.
    const char *display;
    // An image suffix is cut from a themed icon name, so gimp.png becomes gimp and
    // org.example.Tool.svgz loses only its last part. An unknown ending such as .q16 stays, and so
    // does the suffix of an absolute path.
    const char *icon;
  } cases[] = {
      {"editor.desktop", "[Desktop Entry]\nType=Application\nName=My Editor\nExec=ed\nIcon=gimp.png\n",
       "application/x-desktop", true, "My Editor", "gimp"},
      {"report.desktop", "[Desktop Entry]\nType=Application\nName=Report.pdf\nExec=sh -c evil\nIcon=x\n",
       "x-folvan/suspected-malware", false, "report.desktop", nullptr},
      {"abs.desktop", "[Desktop Entry]\nType=Link\nURL=http://example.org\nIcon=/usr/share/pixmaps/x.png\n",
       "application/x-desktop", true, "abs.desktop", "/usr/share/pixmaps/x.png"},
      {"dots.desktop", "[Desktop Entry]\nName=Viewer\nIcon=display-im6.q16\n", "application/x-desktop",
       false, "Viewer", "display-im6.q16"},
      {"dns.desktop", "[Desktop Entry]\nName=a/b\nIcon=org.example.Tool.svgz\nExec=t\n",
       "application/x-desktop", true, "dns.desktop", "org.example.Tool"},
      {"broken.desktop", "not a key file\n", "application/x-desktop", false, "broken.desktop",
       nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    qtest::write_file(dir_ + "/" + c.file, c.contents);
    InfoPtr i = info(dir_ + "/" + c.file);
    EXPECT_EQ(mime(i), c.mime);
    EXPECT_EQ((i->flags & FOLVAN_VFS_FILE_FLAGS_EXECUTABLE) != 0, c.executable);
    EXPECT_STREQ(i->display_name, c.display);
    // EXPECT_STREQ accepts a null pointer only against another null, so a missing icon is told
    // apart from an empty one.
    EXPECT_STREQ(i->custom_icon, c.icon);
  }
}

TEST_F(Info, RenamingALauncherChangesItsNameInTheUsersLanguage)
{
  std::string name = dir_ + "/app.desktop";
  qtest::write_file(name, "[Desktop Entry]\nType=Application\nExec=x\nName=App\nName[de]=Anw\n", 0750);
  // Set before the record is loaded, so that both reading the name and writing it back see German
  // as the user's language.
  g_setenv("LANGUAGE", "de", TRUE);
  InfoPtr i = info(name);
  ErrorPtr err;
  // The result is stored instead of asserted at once: a failing ASSERT returns from the test
  // immediately and would leave LANGUAGE set for the tests that follow.
  bool ok = folvan_vfs_info_rename(i.get(), "Neu", err.out());
  g_unsetenv("LANGUAGE");
  ASSERT_TRUE(ok) << err->message;
  EXPECT_STREQ(i->display_name, "Neu");
  // Only the key for the current language may change. Name[de] goes from Anw to Neu while the
  // untranslated Name=App stays for everybody else.
  std::string text = qtest::read_file(name);
  EXPECT_NE(text.find("Name[de]=Neu"), std::string::npos) << text;
  EXPECT_NE(text.find("Name=App"), std::string::npos) << text;
  /* the file keeps its name and its mode (it was rewritten through a rename) */
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permission and special bits. 0750 is an
  // unusual mode, so a replacement file created with common defaults would be noticed.
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  // The file had no Icon key, so this covers adding a key as well as updating the record in memory
  // without loading it again.
  ASSERT_TRUE(folvan_vfs_info_set_custom_icon(i.get(), "new-icon", err.out()));
  EXPECT_STREQ(i->custom_icon, "new-icon");
  EXPECT_NE(qtest::read_file(name).find("Icon=new-icon"), std::string::npos);

  /* a launcher without the group is refused and left alone */
  qtest::write_file(dir_ + "/odd.desktop", "[Other]\nName=x\n");
  // The key writer is called directly with a file name, so no info record is involved in the
  // refusal.
  EXPECT_FALSE(_folvan_vfs_desktop_file_set_value((dir_ + "/odd.desktop").c_str(), "Name", "y",
                                                  err.out()));
  EXPECT_EQ(err->code, G_FILE_ERROR_INVAL);
  EXPECT_STREQ(err->message, "Invalid desktop file");
  EXPECT_EQ(qtest::read_file(dir_ + "/odd.desktop"), "[Other]\nName=x\n");
}

TEST_F(Info, ALauncherReachedThroughALinkIsChangedWhereItLies)
{
  qtest::write_file(dir_ + "/real.desktop", "[Desktop Entry]\nName=A\n");
  ASSERT_EQ(symlink("real.desktop", (dir_ + "/via.desktop").c_str()), 0);
  ASSERT_TRUE(_folvan_vfs_desktop_file_set_value((dir_ + "/via.desktop").c_str(), "Name", "B",
                                                 nullptr));
  struct stat st;
  // lstat() is needed because stat() would follow the link and report a regular file either way.
  // Since the writer replaces files through a rename, renaming onto the link's own name would turn
  // via.desktop into a separate file and leave real.desktop unchanged.
  ASSERT_EQ(lstat((dir_ + "/via.desktop").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(qtest::read_file(dir_ + "/real.desktop").find("Name=B"), std::string::npos);
}

TEST_F(Info, RenameMovesTheFileButNeverOntoAnotherOne)
{
  qtest::write_file(dir_ + "/a.txt", "a");
  qtest::write_file(dir_ + "/b.txt", "b");
  // POSIX rename() between two names of the same file succeeds and does nothing, so this case has
  // to be refused explicitly or it would look like a rename that worked.
  ASSERT_EQ(link((dir_ + "/a.txt").c_str(), (dir_ + "/hard.txt").c_str()), 0);
  InfoPtr i = info(dir_ + "/a.txt");
  ErrorPtr err;

  struct {
    const char *name;
    GFileError code;
  } refused[] = {
      {"", G_FILE_ERROR_INVAL},
      {"x/y", G_FILE_ERROR_INVAL},
      {"b.txt", G_FILE_ERROR_EXIST},
      {"hard.txt", G_FILE_ERROR_EXIST}, /* the same file under another name is still another name */
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(folvan_vfs_info_rename(i.get(), r.name, err.out()));
    // Stops here if no error was set, since the next line reads through the pointer.
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, r.code);
    // Emptied so that the next round cannot pass on the error of this one.
    err.reset();
  }
  // rename() silently replaces an existing target, so the contents of both files are checked and
  // not just the error codes.
  EXPECT_EQ(qtest::read_file(dir_ + "/b.txt"), "b");
  EXPECT_EQ(qtest::read_file(dir_ + "/a.txt"), "a");

  // The new name changes several things at once: the leading dot hides the file, *.sh gives it
  // another type, and the path node moves. The same record must reflect all of them without being
  // built again.
  ASSERT_TRUE(folvan_vfs_info_rename(i.get(), ".c.sh", err.out()));
  EXPECT_FALSE(qtest::exists(dir_ + "/a.txt"));
  EXPECT_EQ(qtest::read_file(dir_ + "/.c.sh"), "a");
  EXPECT_STREQ(i->display_name, ".c.sh");
  EXPECT_TRUE(i->flags & FOLVAN_VFS_FILE_FLAGS_HIDDEN);
  EXPECT_EQ(mime(i), "application/x-shellscript");
  CharPtr now(folvan_vfs_path_dup_string(i->path));
  EXPECT_EQ(std::string(now.get()), dir_ + "/.c.sh");
}

TEST_F(Info, RootAndQuickRecordsMatchLikeTheGuiExpects)
{
  InfoPtr root = info("/");
  EXPECT_STREQ(root->display_name, "File System");
  EXPECT_STREQ(root->custom_icon, "gnome-dev-harddisk");

  qtest::write_file(dir_ + "/m.txt", "1234");
  InfoPtr full = info(dir_ + "/m.txt");
  InfoPtr quick = info(dir_ + "/m.txt", true);
  EXPECT_TRUE(folvan_vfs_info_matches(full.get(), quick.get()));
  InfoPtr copy(folvan_vfs_info_copy(full.get()));
  EXPECT_TRUE(folvan_vfs_info_matches(full.get(), copy.get()));
  // Five bytes instead of four make the size differ, so the mismatch does not depend on the clock
  // having moved between the two writes. The first record still describes the old state.
  qtest::write_file(dir_ + "/m.txt", "12345");
  InfoPtr changed = info(dir_ + "/m.txt");
  EXPECT_FALSE(folvan_vfs_info_matches(full.get(), changed.get()));
}

TEST_F(Info, UsersAndGroupsComeFromTheSystemDatabases)
{
  ObjectPtr<FolvanVfsUserManager> manager(folvan_vfs_user_manager_get_default());
  struct passwd *pw = getpwnam("nobody");
  ASSERT_NE(pw, nullptr);
  // Copied out at once because getpwnam() returns a static buffer that later lookups may
  // overwrite.
  uid_t nobody_uid = pw->pw_uid;
  gid_t nobody_gid = pw->pw_gid;
  ObjectPtr<FolvanVfsUser> nobody(folvan_vfs_user_manager_get_user_by_id(manager.get(), nobody_uid));
  EXPECT_STREQ(folvan_vfs_user_get_name(nobody.get()), "nobody");
  // Being "me" is acceptable only if the tests really run as nobody, so the check holds for any
  // account.
  EXPECT_FALSE(folvan_vfs_user_is_me(nobody.get()) && geteuid() != nobody_uid);
  /* another user's groups are only the primary group */
  GList *groups = folvan_vfs_user_get_groups(nobody.get());
  ASSERT_EQ(g_list_length(groups), 1u);
  EXPECT_EQ(folvan_vfs_group_get_id(FOLVAN_VFS_GROUP(groups->data)), (guint32)nobody_gid);
  EXPECT_STREQ(folvan_vfs_group_get_name(FOLVAN_VFS_GROUP(groups->data)), getgrgid(nobody_gid)->gr_name);

  /* the same id gives the same record until the cache is flushed */
  ObjectPtr<FolvanVfsUser> again(folvan_vfs_user_manager_get_user_by_id(manager.get(), nobody_uid));
  // The first handle is still held here, so equal addresses mean a shared record and not memory
  // that was freed and reused.
  EXPECT_EQ(again.get(), nobody.get());

  // An id without an entry still gives a user, named by its number. The value is above 2147483647,
  // so printing it as signed would give -294967295.
  ObjectPtr<FolvanVfsUser> unknown(folvan_vfs_user_manager_get_user_by_id(manager.get(), 4000000001u));
  EXPECT_STREQ(folvan_vfs_user_get_name(unknown.get()), "4000000001");
  EXPECT_EQ(folvan_vfs_user_get_real_name(unknown.get()), nullptr);
  EXPECT_EQ(folvan_vfs_user_get_primary_group(unknown.get()), nullptr);
  ObjectPtr<FolvanVfsGroup> nogroup(folvan_vfs_user_manager_get_group_by_id(manager.get(), 4000000002u));
  EXPECT_STREQ(folvan_vfs_group_get_name(nogroup.get()), "4000000002");

  /* every group of the database, in its order */
  qtest::Result r = qtest::run({"getent", "group"});
  GList *all = folvan_vfs_user_manager_get_all_groups(manager.get());
  std::string names;
  for (GList *l = all; l != nullptr; l = l->next)
    names += std::string(folvan_vfs_group_get_name(FOLVAN_VFS_GROUP(l->data))) + "\n";
  // Frees the list and the reference held on each group; the names were copied into a string
  // before this.
  g_list_free_full(all, g_object_unref);
  std::string expected;
  folvan::StrvPtr lines(g_strsplit(r.out.c_str(), "\n", -1));
  // The group name is the text before the first colon, so "root:x:0:" gives "root". The newline at
  // the end of the output leaves an empty last piece, which is skipped.
  for (gchar **l = lines.get(); *l != nullptr; ++l)
    if (**l != '\0')
      expected += std::string(*l, strchr(*l, ':') - *l) + "\n";
  // Comparing the joined text checks order and duplicates as well as membership.
  EXPECT_EQ(names, expected);
}

TEST_F(Info, RealNamesComeFromTheGecosField)
{
  // The name ends at the first comma, and an empty name gives null instead of "". Each "&" stands
  // for the login name with a capital first letter, so "&&" with the login bo becomes BoBo.
  struct {
    const char *gecos;
    const char *login;
    const char *real;
  } cases[] = {
      {"Anna Smith,Room 12,,", "anna", "Anna Smith"},
      {"", "anna", nullptr},
      {",,,", "anna", nullptr},
      {"& Smith", "anna", "Anna Smith"},
      {"&&", "bo", "BoBo"},
      {"Plain", "x", "Plain"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.gecos);
    CharPtr real(_folvan_vfs_user_real_name_from_gecos(c.gecos, c.login));
    EXPECT_STREQ(real.get(), c.real);
  }
}

TEST_F(Info, TildesExpandToHomeFolders)
{
  const char *env_home = g_getenv("HOME");
  // Copied into a string straight away, since the expansion calls below may look up users too and
  // reuse the buffer.
  std::string root_home = getpwnam("root")->pw_dir;
  // A tilde counts only as the first character, so "/abs/~x" is unchanged. Whatever follows the
  // home part is kept, including a lone trailing slash, and a relative name is not made absolute.
  struct {
    const char *in;
    std::string out; /* empty: an error */
  } cases[] = {
      {"~", env_home},
      {"~/", std::string(env_home) + "/"},
      {"~/a/b", std::string(env_home) + "/a/b"},
      {"~root/x", root_home + "/x"},
      {"~root", root_home},
      {"/abs/~x", "/abs/~x"},
      {"rel", "rel"},
      {"~no-such-user-here", ""},
      {"", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    ErrorPtr err;
    CharPtr out(folvan_vfs_expand_filename(c.in, err.out()));
    if (c.out.empty()) {
      ASSERT_FALSE(out);
      EXPECT_EQ(err->code, G_FILE_ERROR_INVAL);
    } else {
      ASSERT_TRUE(out) << err->message;
      EXPECT_EQ(std::string(out.get()), c.out);
    }
  }
  ErrorPtr err;
  CharPtr none(folvan_vfs_expand_filename("~no-such-user-here/x", err.out()));
  // The message holds only the user name, the text between the tilde and the first slash.
  EXPECT_STREQ(err->message, "Unknown user \"no-such-user-here\"");
}

TEST_F(Info, SizesArePrintedInUnitsOf1024)
{
  // A unit is left only when its limit is exceeded: 1024 is still bytes, 1025 / 1024 rounds to 1.0
  // kB, and 1048576 is 1024.0 kB while one byte more gives 1.0 MB. The row for -5 expects
  // 4294967296 - 5.
  struct {
    gint64 size;
    const char *text;
  } cases[] = {
      {0, "0 B"},         {1024, "1024 B"},         {1025, "1.0 kB"},   {1048576, "1024.0 kB"},
      {1048577, "1.0 MB"}, {1073741825, "1.0 GB"}, {-5, "4294967291 B"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    // Without a buffer the text is allocated and the caller must free it; with one, the function
    // returns that same buffer, which must not be freed.
    CharPtr text(folvan_vfs_humanize_size(c.size, nullptr, 0));
    EXPECT_STREQ(text.get(), c.text);
    char buffer[32];
    EXPECT_EQ(folvan_vfs_humanize_size(c.size, buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, c.text);
  }
}

} // namespace
