// Launchers the user makes by typing a command, removing them, and the command form they
// are written with.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <cerrno>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test.h"
#include "vfs/apps/folvan-vfs-exec.h"
#include "vfs/apps/folvan-vfs-mime-database-apps.h"
#include "vfs/core/folvan-vfs.h"

namespace {

using Words = std::vector<std::string>;
using qtest::spin_until;

/* Typed commands, some with quoting that the desktop-entry format spells differently. */
const char *const kCommands[] = {
    "/bin/true %f",
    "/bin/true --x 'a b' %U",
    "/bin/true -c 'echo %f | tr a b; exit' x",
    "/bin/true \"it's\" $HOME `x` %F",
    "/bin/true 100% 50%% %z %f",
    "/bin/true a\\ b \\\"q\\\" 'x'\"y\"%u",
    "/bin/true '' \"\" %k %c %i",
    "/bin/true \"back\\\\slash\" '%f' # comment %F",
    "/bin/true %f # a code letter may be the newline that would end this: %\n%F",
    "/bin/true \\%f 100%",
};

class MimeDatabaseApps : public testing::Test
{
protected:
  void SetUp() override
  {
    folvan_vfs_init();
    database_.reset(folvan_vfs_mime_database_get_default());
    info_.reset(folvan_vfs_mime_database_get_info(database_.get(), "text/x-qtest"));
    apps_ = std::string(g_getenv("XDG_DATA_HOME")) + "/applications";
  }
  void TearDown() override
  {
    info_.reset();
    database_.reset();
    folvan_vfs_shutdown();
  }

  static Words parse(const std::string &command, FolvanVfsPathList *paths)
  {
    gint argc = 0;
    gchar **argv = nullptr;
    folvan::ErrorPtr err;
    if (!folvan_vfs_exec_parse(command.c_str(), FALSE, paths, "ic", "Nm", "/d.desktop", FALSE,
                               &argc, &argv, err.out()))
      return {std::string("ERROR ") + err->message};
    Words w(argv, argv + argc);
    g_strfreev(argv);
    return w;
  }

  folvan::MimeDatabasePtr database_;
  folvan::MimeInfoPtr info_;
  std::string apps_;
};

TEST_F(MimeDatabaseApps, DesktopFormOfACommandExpandsTheSame)
{
  folvan::PathListPtr paths;
  for (const char *n : {"/x/a b", "/x/it's", "/x/$(touch PW)", "/x/\"q\""}) {
    folvan::PathPtr p(folvan_vfs_path_new(n, nullptr));
    paths.reset(folvan_vfs_path_list_append(paths.release(), p.get()));
  }
  for (const char *command : kCommands) {
    folvan::CharPtr desktop(folvan_vfs_exec_quote_for_desktop(command));
    ASSERT_TRUE(desktop) << command;
    EXPECT_EQ(parse(desktop.get(), paths.get()), parse(command, paths.get()))
        << command << " written as " << desktop.get();
  }
  EXPECT_EQ(folvan::CharPtr(folvan_vfs_exec_quote_for_desktop("a 'b")).get(), nullptr);
  // A "#" as the very last character cannot be split either (found by fuzzing).
  EXPECT_EQ(folvan::CharPtr(folvan_vfs_exec_quote_for_desktop("a %f #")).get(), nullptr);
  EXPECT_STREQ(folvan::CharPtr(folvan_vfs_exec_quote_for_desktop("a  'b c'  %f")).get(),
               "a \"b c\" %f");
}

TEST_F(MimeDatabaseApps, UserLaunchersAreValidDesktopEntries)
{
  int n = 0;
  for (const char *command : kCommands) {
    folvan::ErrorPtr err;
    folvan::MimeApplicationPtr app(folvan_vfs_mime_database_add_application(
        database_.get(), info_.get(), "My App", command, err.out()));
    ASSERT_TRUE(app) << command << ": " << err->message;
    const std::string id = folvan_vfs_mime_application_get_desktop_id(app.get());
    EXPECT_EQ(id, n == 0 ? "My_App-usercreated.desktop"
                         : "My_App-usercreated-" + std::to_string(n) + ".desktop");
    ++n;
    EXPECT_TRUE(folvan_vfs_mime_application_is_usercreated(app.get()));
    qtest::Result v = qtest::run({"desktop-file-validate", apps_ + "/" + id});
    EXPECT_EQ(v.status, 0) << command << ": " << v.out;
    EXPECT_EQ(v.out.find("error"), std::string::npos) << command << ": " << v.out;
  }
  const std::string text = qtest::read_file(apps_ + "/My_App-usercreated.desktop");
  EXPECT_EQ(text, "[Desktop Entry]\nEncoding=UTF-8\nType=Application\nNoDisplay=true\n"
                  "Name=My App\nExec=/bin/true %f\nMimeType=text/x-qtest\n");
  // The database tool indexed the folder.
  EXPECT_NE(qtest::read_file(apps_ + "/mimeinfo.cache").find("My_App-usercreated.desktop;"),
            std::string::npos);
}

TEST_F(MimeDatabaseApps, NamesAndTextCannotEscapeTheirPlace)
{
  folvan::ErrorPtr err;
  folvan::MimeApplicationPtr app(folvan_vfs_mime_database_add_application(
      database_.get(), info_.get(), "../up\nExec=evil", "/bin/true %f", err.out()));
  // A program name outside ASCII still makes an id the application lists can carry.
  folvan::MimeApplicationPtr accented(folvan_vfs_mime_database_add_application(
      database_.get(), info_.get(), "\xc3\xa9" "diteur;x", "/bin/true %f", err.out()));
  ASSERT_TRUE(accented);
  EXPECT_STREQ(folvan_vfs_mime_application_get_desktop_id(accented.get()),
               "__diteur_x-usercreated.desktop");
  ASSERT_TRUE(app) << err->message;
  const std::string id = folvan_vfs_mime_application_get_desktop_id(app.get());
  EXPECT_EQ(id, ".._up_Exec=evil-usercreated.desktop");
  const std::string text = qtest::read_file(apps_ + "/" + id);
  EXPECT_NE(text.find("Name=../up\\nExec=evil\n"), std::string::npos) << text;
  EXPECT_STREQ(folvan_vfs_mime_handler_get_command(FOLVAN_VFS_MIME_HANDLER(app.get())),
               "/bin/true %f");
  EXPECT_STREQ(folvan_vfs_mime_handler_get_name(FOLVAN_VFS_MIME_HANDLER(app.get())),
               "../up\nExec=evil");

  // A command whose quotes do not close is refused and nothing is written.
  err.reset();
  EXPECT_FALSE(folvan_vfs_mime_database_add_application(database_.get(), info_.get(), "Bad",
                                                        "/bin/true 'x", err.out()));
  EXPECT_TRUE(g_error_matches(err.get(), G_SHELL_ERROR, G_SHELL_ERROR_BAD_QUOTING));
  EXPECT_FALSE(qtest::exists(apps_ + "/Bad-usercreated.desktop"));
}

TEST_F(MimeDatabaseApps, OnlyUserLaunchersCanBeRemoved)
{
  qtest::write_file(apps_ + "/system.desktop",
                    "[Desktop Entry]\nType=Application\nName=S\nExec=/bin/true\n");
  folvan::MimeApplicationPtr system(folvan_vfs_mime_application_new_from_desktop_id("system.desktop"));
  ASSERT_TRUE(system);
  folvan::ErrorPtr err;
  EXPECT_FALSE(folvan_vfs_mime_database_remove_application(database_.get(), system.get(), err.out()));
  EXPECT_TRUE(g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_INVAL));
  EXPECT_TRUE(qtest::exists(apps_ + "/system.desktop"));

  err.reset();
  folvan::MimeApplicationPtr mine(folvan_vfs_mime_database_add_application(
      database_.get(), info_.get(), "Gone", "/bin/true %F", err.out()));
  ASSERT_TRUE(mine);
  ASSERT_TRUE(qtest::exists(apps_ + "/Gone-usercreated.desktop"));
  EXPECT_TRUE(folvan_vfs_mime_database_remove_application(database_.get(), mine.get(), err.out()));
  EXPECT_FALSE(qtest::exists(apps_ + "/Gone-usercreated.desktop"));
  // Twice: the file is already gone, and the error says so.
  EXPECT_FALSE(folvan_vfs_mime_database_remove_application(database_.get(), mine.get(), err.out()));
  ASSERT_TRUE(g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
  EXPECT_STREQ(err->message, ("Failed to remove \"" + apps_ + "/Gone-usercreated.desktop\": " +
                              g_strerror(ENOENT)).c_str());
}

TEST_F(MimeDatabaseApps, TheDatabaseFollowsWhatIsWritten)
{
  qtest::write_file(apps_ + "/one.desktop",
                    "[Desktop Entry]\nType=Application\nName=One\nExec=/bin/true one\nMimeType=text/x-qtest;\n");
  qtest::write_file(apps_ + "/two.desktop",
                    "[Desktop Entry]\nType=Application\nName=Two\nExec=/bin/true two\nMimeType=text/x-qtest;\n");
  ASSERT_EQ(qtest::run({"update-desktop-database", apps_}).status, 0);
  TearDown();
  SetUp(); /* a database that reads the folder as it is now */
  auto default_id = [&]() -> std::string {
    folvan::MimeApplicationPtr app(
        folvan_vfs_mime_database_get_default_application(database_.get(), info_.get()));
    return app ? folvan_vfs_mime_application_get_desktop_id(app.get()) : "";
  };
  auto ids = [&]() {
    std::vector<std::string> out;
    GList *apps = folvan_vfs_mime_database_get_applications(database_.get(), info_.get());
    for (GList *l = apps; l != nullptr; l = l->next)
      out.push_back(folvan_vfs_mime_application_get_desktop_id(
          static_cast<FolvanVfsMimeApplication *>(l->data)));
    g_list_free_full(apps, g_object_unref);
    return out;
  };
  ASSERT_FALSE(default_id().empty());

  folvan::MimeApplicationPtr two(folvan_vfs_mime_application_new_from_desktop_id("two.desktop"));
  folvan::ErrorPtr err;
  ASSERT_TRUE(folvan_vfs_mime_database_set_default_application(database_.get(), info_.get(),
                                                               two.get(), err.out()));
  EXPECT_TRUE(spin_until([&] { return default_id() == "two.desktop"; }));
  EXPECT_EQ(qtest::read_file(apps_ + "/defaults.list"),
            "[Default Applications]\ntext/x-qtest=two.desktop\n");

  folvan::MimeApplicationPtr added(folvan_vfs_mime_database_add_application(
      database_.get(), info_.get(), "Typed", "/bin/true typed %f", err.out()));
  ASSERT_TRUE(added) << err->message;
  auto listed = [&](const std::string &id) {
    for (const auto &i : ids())
      if (i == id)
        return true;
    return false;
  };
  EXPECT_TRUE(spin_until([&] { return listed("Typed-usercreated.desktop"); }));
  ASSERT_TRUE(folvan_vfs_mime_database_remove_application(database_.get(), added.get(), err.out()));
  EXPECT_TRUE(spin_until([&] { return !listed("Typed-usercreated.desktop"); }));
}

} // namespace

namespace {

// How the user's mimeapps.list is edited when a default is chosen: our three lines change,
// every other byte stays.
TEST(MimeappsEdit, OnlyTheChosenTypesLinesChange)
{
  struct Case {
    const char *before;
    const char *after; /* with x/y made y.desktop's */
  } cases[] = {
      // An empty file gets the groups it needs.
      {"", "[Default Applications]\nx/y=y.desktop\n\n[Added Associations]\nx/y=y.desktop;\n"},
      // A line for the type is replaced in place; the other types, comments and groups stay.
      {"# mine\n[Default Applications]\na/b=b.desktop\nx/y=old.desktop\n\n[Other]\nk=v\n"
       "[Added Associations]\nx/y=old.desktop;y.desktop;\n",
       "# mine\n[Default Applications]\na/b=b.desktop\nx/y=y.desktop\n\n[Other]\nk=v\n"
       "[Added Associations]\nx/y=y.desktop;old.desktop;\n"},
      // A new line goes after the group's last line, not after its trailing blank lines.
      {"[Default Applications]\na/b=b.desktop\n\n\n[Added Associations]\na/b=b.desktop;",
       "[Default Applications]\na/b=b.desktop\nx/y=y.desktop\n\n\n[Added Associations]\n"
       "a/b=b.desktop;\nx/y=y.desktop;\n"},
      // A removal of the chosen one is undone; the line goes when nothing is left on it.
      {"[Removed Associations]\nx/y=y.desktop;\n  x/z = y.desktop\n",
       "[Removed Associations]\n  x/z = y.desktop\n\n[Default Applications]\nx/y=y.desktop\n\n"
       "[Added Associations]\nx/y=y.desktop;\n"},
      {"[Removed Associations]\nx/y=z.desktop;y.desktop;w.desktop\n",
       "[Removed Associations]\nx/y=z.desktop;w.desktop;\n\n[Default Applications]\n"
       "x/y=y.desktop\n\n[Added Associations]\nx/y=y.desktop;\n"},
      // Blanks around "=" as key files allow them: the line is the type's and is replaced.
      {"[Added Associations]\nx/y = a.desktop;y.desktop\n",
       "[Added Associations]\nx/y=y.desktop;a.desktop;\n\n[Default Applications]\n"
       "x/y=y.desktop\n"},
      // Repeated groups and lines are read with the last one winning: one line stays.
      {"[Default Applications]\nx/y=a.desktop\nx/y=b.desktop\n[Other]\n"
       "[Default Applications]\nx/y=c.desktop\nk/l=m.desktop\n",
       "[Default Applications]\nx/y=y.desktop\n[Other]\n[Default Applications]\n"
       "k/l=m.desktop\n\n[Added Associations]\nx/y=y.desktop;\n"},
      // A key that only begins like the type is another type.
      {"[Default Applications]\nx/yz=a.desktop\n",
       "[Default Applications]\nx/yz=a.desktop\nx/y=y.desktop\n\n[Added Associations]\n"
       "x/y=y.desktop;\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(folvan::set_default_in_mimeapps(c.before, "x/y", "y.desktop"), c.after)
        << "from:\n" << c.before;
}

} // namespace
