// Applications and actions from desktop entries, and finding a desktop file by its id.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/apps/folvan-vfs-mime-application-private.h"
#include "vfs/core/folvan-vfs.h"

namespace {

// Loads small desktop entries and checks the objects made from them: command, flags, icon, MIME
// types, actions, equality and lookup by id. Most tests write the entry to one file in a temporary
// folder, read it back through the fixture and compare what the handler getters return; others
// write below XDG_DATA_HOME or build objects without a file. The fixture starts the library before
// each test, collects its warnings and puts PATH back afterwards, so a test may change PATH. The
// callback here lets the icon test answer lookups from its own GTK theme.
gboolean theme_has_icon(const gchar *name, gpointer theme)
{
  return gtk_icon_theme_has_icon(GTK_ICON_THEME(theme), name);
}

using folvan::MimeApplicationPtr;

class MimeApplication : public testing::Test
{
protected:
  void SetUp() override
  {
    folvan_vfs_init();
    dir_ = qtest::make_temp_dir("apps");
    bin_ = qtest::make_temp_dir("bin");
    qtest::write_file(bin_ + "/qprog", "#!/bin/sh\n", 0755);
    handler_ = g_log_set_handler("folvan-vfs", G_LOG_LEVEL_WARNING, record_warning, &warnings_);
    // Copied into a string because a later g_setenv may invalidate the pointer from g_getenv. PATH
    // has to be set, since a std::string cannot be built from null.
    path_ = g_getenv("PATH");
  }
  void TearDown() override
  {
    g_setenv("PATH", path_.c_str(), TRUE);
    // The handler holds a pointer to warnings_, so it must be gone before the fixture is
    // destroyed.
    g_log_remove_handler("folvan-vfs", handler_);
    folvan_vfs_shutdown();
  }

  // Static because GLib calls a plain function pointer; the fixture's vector arrives through data.
  // The message is copied, as GLib owns it.
  static void record_warning(const gchar *, GLogLevelFlags, const gchar *message, gpointer data)
  {
    static_cast<std::vector<std::string> *>(data)->push_back(message);
  }

  /* Loads a desktop file with the given body below "[Desktop Entry]". */
  MimeApplicationPtr load(const std::string &body, const std::string &more = "")
  {
    const std::string path = dir_ + "/t.desktop";
    qtest::write_file(path, "[Desktop Entry]\nType=Application\n" + body + more);
    return MimeApplicationPtr(folvan_vfs_mime_application_new_from_file(path.c_str(), "t.desktop"));
  }

  static std::string command(FolvanVfsMimeApplication *app)
  {
    return folvan_vfs_mime_handler_get_command(FOLVAN_VFS_MIME_HANDLER(app));
  }
  static guint flags(FolvanVfsMimeApplication *app)
  {
    return folvan_vfs_mime_handler_get_flags(FOLVAN_VFS_MIME_HANDLER(app));
  }
  static std::string icon(gpointer handler)
  {
    gchar *icon = nullptr;
    g_object_get(handler, "icon", &icon, nullptr);
    std::string s = icon != nullptr ? icon : "<none>";
    g_free(icon);
    return s;
  }

  std::string dir_, bin_, path_;
  std::vector<std::string> warnings_;
  guint handler_ = 0;
};

// A command with no file code gets " %f" appended. The flags follow the code: %F gives MULTI, %u
// gives URIS, %U gives both and %f neither. They are compared exactly, so an extra flag fails too.
TEST_F(MimeApplication, CommandsGetAFileCodeAndTheirFlags)
{
  constexpr guint MULTI = FOLVAN_VFS_MIME_HANDLER_SUPPORTS_MULTI;
  constexpr guint URIS = FOLVAN_VFS_MIME_HANDLER_SUPPORTS_URIS;
  struct {
    const char *body;
    const char *command;
    guint flags;
  } cases[] = {
      {"Exec=/bin/true\n", "/bin/true %f", 0},
      {"Exec=/bin/true %U\n", "/bin/true %U", MULTI | URIS},
      {"Exec=/bin/true %F\n", "/bin/true %F", MULTI},
      {"Exec=/bin/true %u\n", "/bin/true %u", URIS},
      {"Exec=/bin/true 100%%F\n", "/bin/true 100%%F %f", 0}, /* "%%F" is text */
      {"Exec=/bin/true %f\nTerminal=true\nNoDisplay=true\n", "/bin/true %f",
       FOLVAN_VFS_MIME_HANDLER_REQUIRES_TERMINAL | FOLVAN_VFS_MIME_HANDLER_HIDDEN},
      {"Exec=/bin/true\nHidden=true\nX-KDE-StartupNotify=true\n", "/bin/true %f",
       FOLVAN_VFS_MIME_HANDLER_HIDDEN | FOLVAN_VFS_MIME_HANDLER_SUPPORTS_STARTUP_NOTIFY},
      {"Exec=/bin/true\nStartupNotify=true\n", "/bin/true %f",
       FOLVAN_VFS_MIME_HANDLER_SUPPORTS_STARTUP_NOTIFY},
      /* the program's own keys come before the standard one, in this order */
      {"Exec=/bin/false\nX-Quintrel-Env-Exec=/bin/true e\n", "/bin/true e %f", 0},
      {"Exec=/bin/false\nX-Quintrel-Env-Exec=/bin/true e\nX-Quintrel-Command-Exec=/bin/true c\n",
       "/bin/true c %f", 0},
  };
  for (const auto &c : cases) {
    MimeApplicationPtr app = load(std::string("Name=T\n") + c.body);
    // ASSERT leaves the whole test at the first entry that does not load, which keeps the getters
    // below from being called with null.
    ASSERT_TRUE(app) << c.body;
    EXPECT_EQ(command(app.get()), c.command) << c.body;
    EXPECT_EQ(flags(app.get()), c.flags) << c.body;
    EXPECT_STREQ(folvan_vfs_mime_application_get_desktop_id(app.get()), "t.desktop");
  }
}

// There are three outcomes: the entry loads quietly, is dropped with a warning because its program
// is not found, or is dropped quietly because its name or command is missing or unusable.
TEST_F(MimeApplication, EntriesThatDoNotDescribeARunnableApplicationAreDropped)
{
  g_setenv("QTEST_BIN", bin_.c_str(), TRUE);
  // bin_ holds qprog and comes first, so the bare name in Exec or TryExec can be found.
  // QTEST_UNSET_VAR must really be unset for its case to hold.
  g_setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), TRUE);
  struct {
    const char *body;
    bool loads;
    bool warns;
  } cases[] = {
      {"Name=T\nExec=qprog %f\n", true, false},                          /* found in PATH */
      {"Name=T\nExec=no-such-program %f\n", false, true},
      {"Name=T\nExec=qprog\nTryExec=no-such-program\n", false, true},    /* TryExec decides */
      {"Name=T\nExec=no-such-program\nTryExec=qprog\n", true, false},
      {"Name=T\nExec=x\nTryExec=$QTEST_BIN/qprog\n", true, false},       /* expanded first */
      {"Name=T\nExec=x\nTryExec=${QTEST_BIN}/qprog\n", true, false},
      {"Name=T\nExec=x\nTryExec=$QTEST_UNSET_VAR/qprog\n", false, true},
      {"Name=T\nExec=quintrel-vfs-mime-cleaner-1\n", true, false},       /* an internal command */
      {"Name=T\nExec=\"unclosed %f\n", true, false},                     /* cannot tell: kept */
      {"Exec=qprog\n", false, false},                                    /* no name */
      {"Name=T\n", false, false},                                        /* no command */
      {"Name=\xff\xfe\nExec=qprog\n", false, false},                     /* name not UTF-8 */
  };
  for (const auto &c : cases) {
    // The vector gathers warnings across loads. Without this, the one from no-such-program would
    // count against the next quiet case.
    warnings_.clear();
    MimeApplicationPtr app = load(c.body);
    EXPECT_EQ(static_cast<bool>(app), c.loads) << c.body;
    EXPECT_EQ(!warnings_.empty(), c.warns) << c.body;
    // EXPECT carries on after a failure, so the vector is checked again before its first element
    // is read.
    if (c.warns && !warnings_.empty()) {
      EXPECT_NE(warnings_[0].find("points to inexistent executable name"), std::string::npos)
          << warnings_[0];
    }
  }
}

// Empty items, print/x and the x-directory default handler are left out of the MIME list, and the
// rest keep their order: five written items, the first of them empty, leave text/plain and
// image/png.
TEST_F(MimeApplication, MimeTypesAndIcons)
{
  MimeApplicationPtr app = load("Name=T\nExec=/bin/true\nIcon=foo.png\n",
                                "MimeType=;text/plain;print/x;x-directory/gnome-default-handler;"
                                "image/png;\n");
  ASSERT_TRUE(app);
  const gchar *const *types = folvan_vfs_mime_application_get_mime_types(app.get());
  ASSERT_NE(types, nullptr);
  EXPECT_STREQ(types[0], "text/plain");
  EXPECT_STREQ(types[1], "image/png");
  EXPECT_EQ(types[2], nullptr);

  // When no type is left the getter returns null, not an empty array, so callers must check before
  // indexing.
  app = load("Name=T\nExec=/bin/true\n", "MimeType=;print/x;x-directory/gnome-default-handler\n");
  ASSERT_TRUE(app);
  EXPECT_EQ(folvan_vfs_mime_application_get_mime_types(app.get()), nullptr);

  // Only a bare name loses ".png": "a.png" becomes "a". An absolute path keeps it because it names
  // a file, and ".png" alone stays because nothing would be left.
  struct {
    const char *icon;
    const char *stored;
  } icons[] = {
      {"foo.png", "foo"},   {"/abs/foo.png", "/abs/foo.png"}, {"a.png", "a"},
      {".png", ".png"},     {"foo.svg", "foo.svg"},           {"foo", "foo"},
  };
  for (const auto &i : icons) {
    app = load(std::string("Name=T\nExec=/bin/true\nIcon=") + i.icon + "\n");
    ASSERT_TRUE(app);
    EXPECT_EQ(icon(app.get()), i.stored) << i.icon;
  }
}

// Of four listed names two survive: "missing" has no group and "broken" has no Exec. An action
// takes over the application's hidden flag, and its icon if it has none, but not its startup
// notification. MULTI and URIS come from the action's own Exec, so the application's %U does not
// reach "one".
TEST_F(MimeApplication, ActionsComeFromTheirGroupsInOrder)
{
  MimeApplicationPtr app = load(
      "Name=T\nExec=/bin/true %U\nIcon=app\nNoDisplay=true\nStartupNotify=true\n"
      "Actions=one;missing;two;broken;\n",
      "[Desktop Action one]\nName=One\nExec=/bin/true --one\nIcon=one\n"
      "[Desktop Action two]\nName=Two\nExec=/bin/true --two %F\n"
      "[Desktop Action broken]\nName=Broken\n");
  ASSERT_TRUE(app);
  GList *actions = folvan_vfs_mime_application_get_actions(app.get());
  // Checked before the first two elements are read, as a shorter list would make those reads
  // invalid.
  ASSERT_EQ(g_list_length(actions), 2u);
  auto *one = FOLVAN_VFS_MIME_HANDLER(actions->data);
  auto *two = FOLVAN_VFS_MIME_HANDLER(actions->next->data);
  EXPECT_TRUE(FOLVAN_VFS_IS_MIME_ACTION(one));
  EXPECT_STREQ(folvan_vfs_mime_handler_get_name(one), "One");
  EXPECT_STREQ(folvan_vfs_mime_handler_get_command(one), "/bin/true --one"); /* nothing added */
  EXPECT_EQ(icon(one), "one");
  EXPECT_EQ(folvan_vfs_mime_handler_get_flags(one), FOLVAN_VFS_MIME_HANDLER_HIDDEN);
  EXPECT_EQ(icon(two), "app"); /* the application's icon */
  EXPECT_EQ(folvan_vfs_mime_handler_get_flags(two),
            FOLVAN_VFS_MIME_HANDLER_HIDDEN | FOLVAN_VFS_MIME_HANDLER_SUPPORTS_MULTI);
  // The caller owns both the list and a reference to each action.
  g_list_free_full(actions, g_object_unref);
}

TEST_F(MimeApplication, DesktopIdsAreFoundInVendorFolders)
{
  // The test environment must have set XDG_DATA_HOME; the entries go where a lookup by id
  // searches.
  const std::string apps = std::string(g_getenv("XDG_DATA_HOME")) + "/applications";
  const std::string entry = "[Desktop Entry]\nType=Application\nName=V\nExec=/bin/true\n";
  qtest::write_file(apps + "/plain.desktop", entry);
  qtest::write_file(apps + "/kde4/foo-bar.desktop", entry);
  qtest::write_file(apps + "/a/b/c.desktop", entry);
  struct {
    const char *id;
    const char *file; /* below applications, or nullptr */
  } cases[] = {
      {"plain.desktop", "plain.desktop"},
      {"kde4-foo-bar.desktop", "kde4/foo-bar.desktop"}, /* first "-" only */
      {"a-b-c.desktop", "a/b/c.desktop"},               /* both, from the left */
      {"no-such.desktop", nullptr},
  };
  for (const auto &c : cases) {
    // Building the object and finding the path are separate calls, and they must agree on whether
    // the id exists.
    MimeApplicationPtr app(folvan_vfs_mime_application_new_from_desktop_id(c.id));
    folvan::CharPtr file(folvan_vfs_mime_application_find_desktop_file(c.id));
    if (c.file == nullptr) {
      EXPECT_FALSE(app) << c.id;
      EXPECT_FALSE(file) << c.id;
      continue;
    }
    ASSERT_TRUE(app) << c.id;
    // The object keeps the id that was asked for, dashes included, even when the file lies in a
    // subfolder.
    EXPECT_STREQ(folvan_vfs_mime_application_get_desktop_id(app.get()), c.id);
    EXPECT_EQ(std::string(file.get()), apps + "/" + c.file);
  }
}

// All three objects read the same file. Only the id differs for c, and that alone makes it unequal
// and user-created, so neither path nor contents count.
TEST_F(MimeApplication, IdentityIsTheDesktopId)
{
  MimeApplicationPtr a = load("Name=A\nExec=/bin/true\n");
  const std::string path = dir_ + "/t.desktop";
  MimeApplicationPtr b(folvan_vfs_mime_application_new_from_file(path.c_str(), "t.desktop"));
  MimeApplicationPtr c(folvan_vfs_mime_application_new_from_file(path.c_str(),
                                                                 "x-usercreated-2.desktop"));
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(folvan_vfs_mime_application_equal(a.get(), b.get()));
  // Equal objects must hash alike, or a hash table keyed on them would miss entries.
  EXPECT_EQ(folvan_vfs_mime_application_hash(a.get()), folvan_vfs_mime_application_hash(b.get()));
  EXPECT_FALSE(folvan_vfs_mime_application_equal(a.get(), c.get()));
  EXPECT_FALSE(folvan_vfs_mime_application_is_usercreated(a.get()));
  EXPECT_TRUE(folvan_vfs_mime_application_is_usercreated(c.get()));
}

// Objects built without a desktop file follow the same rules: %F sets MULTI alone, and the virtual
// entry's "v" becomes "v %f" and loses print/x.
TEST_F(MimeApplication, BuiltInMailRecipientTakesAllFilesAtOnce)
{
  MimeApplicationPtr app(folvan_vfs_mime_application_new_sendto_email());
  ASSERT_TRUE(app);
  EXPECT_STREQ(folvan_vfs_mime_application_get_desktop_id(app.get()),
               "quintrel-sendto-email.desktop");
  EXPECT_EQ(command(app.get()), "quintrel-sendto-email %F");
  EXPECT_EQ(flags(app.get()), (guint)FOLVAN_VFS_MIME_HANDLER_SUPPORTS_MULTI);
  EXPECT_STREQ(folvan_vfs_mime_handler_get_name(FOLVAN_VFS_MIME_HANDLER(app.get())),
               "Mail Recipient");
  EXPECT_EQ(icon(app.get()), "internet-mail");
  EXPECT_EQ(folvan_vfs_mime_application_get_mime_types(app.get()), nullptr);

  FolvanVfsVirtualDesktopFile mdf = {"V", nullptr, "v", "text/plain;print/x"};
  MimeApplicationPtr v(folvan_vfs_mime_application_new_from_file_virtual(nullptr, "v.desktop", &mdf));
  ASSERT_TRUE(v);
  EXPECT_EQ(command(v.get()), "v %f");
  EXPECT_STREQ(folvan_vfs_mime_application_get_mime_types(v.get())[0], "text/plain");
  EXPECT_EQ(folvan_vfs_mime_application_get_mime_types(v.get())[1], nullptr);
}

TEST_F(MimeApplication, IconLookupFallsBackToTheProgramName)
{
  const std::string theme_dir = qtest::make_temp_dir("icons") + "/qtheme";
  qtest::write_file(theme_dir + "/index.theme",
                    "[Icon Theme]\nName=qtheme\nDirectories=48x48/apps\n\n"
                    "[48x48/apps]\nSize=48\nType=Fixed\n");
  // Just the PNG signature, as the theme is only asked whether an icon exists and no image is
  // decoded. The size leaves out the terminating null.
  const char png[] = "\x89PNG\r\n\x1a\n";
  qtest::write_file(theme_dir + "/48x48/apps/themed.png", std::string(png, sizeof png - 1));
  qtest::write_file(theme_dir + "/48x48/apps/qprog.png", std::string(png, sizeof png - 1));
  GtkIconTheme *theme = gtk_icon_theme_new();
  // GTK looks for a folder named after the theme inside each search path, so the path is the
  // parent of qtheme.
  folvan::CharPtr parent(g_path_get_dirname(theme_dir.c_str()));
  const gchar *search[] = {parent.get(), nullptr};
  gtk_icon_theme_set_search_path(theme, search, 1);
  gtk_icon_theme_set_custom_theme(theme, "qtheme");

  // Without bin_ in PATH the qprog entries would be dropped on loading and never reach the icon
  // lookup.
  g_setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), TRUE);
  // An absolute path is returned although the theme does not have it. "unknown" falls back to
  // qprog, which is themed; for /bin/true there is no icon named "true" either, so the result is
  // null.
  struct {
    const char *body;
    const char *icon; /* nullptr: none */
  } cases[] = {
      {"Exec=qprog\nIcon=themed\n", "themed"},
      {"Exec=qprog\nIcon=/abs/file.png\n", "/abs/file.png"},
      {"Exec=qprog\nIcon=unknown\n", "qprog"}, /* the program's icon */
      {"Exec=/bin/true\nIcon=unknown\n", nullptr},
  };
  for (const auto &c : cases) {
    MimeApplicationPtr app = load(std::string("Name=T\n") + c.body);
    ASSERT_TRUE(app) << c.body;
    // The name is not freed here and is read while app is still alive.
    const gchar *found = folvan_vfs_mime_handler_lookup_icon_name(FOLVAN_VFS_MIME_HANDLER(app.get()),
                                                                  theme_has_icon, theme);
    if (c.icon == nullptr)
      EXPECT_EQ(found, nullptr) << c.body;
    else
      EXPECT_STREQ(found, c.icon) << c.body;
  }
  g_object_unref(theme);
}

} // namespace
