// The side panes and bookmarks as a user meets them: the installed program on a home of its
// own, driven with xdotool, judged by the window title, the bookmarks file, the home folder's
// contents and screenshots. Rows are reached with the keyboard after a click on the first row
// (which focuses the pane); the first row of both panes is the home folder.

#include <gtest/gtest.h>
#include <algorithm>
#include <glib.h>
#include <glib/gstdio.h>
#include <string>
#include <vector>

#include "tests/gui/scenario/scenario-fixture.h"
#include "tests/support/quintrel-test-namespace.h"

namespace
{

using qtest::run;

class PanesScenario : public qtest::ScenarioTest
{
protected:
  // Sends keys again and again until the title reads expected (for changes that arrive
  // through the file monitor, whose delay we do not know).
  bool keys_until_title(const std::string &id, const std::vector<std::string> &keys,
                        const std::string &expected)
  {
    for (int i = 0; i < 40; ++i) {
      for (const std::string &k : keys)
        run({"xdotool", "key", "--window", id, k});
      for (int j = 0; j < 5; ++j, g_usleep(50 * 1000))
        if (title_of(id) == expected)
          return true;
    }
    ADD_FAILURE() << "title is \"" << title_of(id) << "\", not \"" << expected << "\"";
    return false;
  }
  // Home, then a click on the first row of the side pane (the home folder): it focuses the
  // pane, and since the window is there already the focus stays (a move would give it to the
  // view).
  void click_first_row(const std::string &id)
  {
    run({"timeout", "10", "xdotool", "windowfocus", "--sync", id});
    ASSERT_TRUE(key_until_title(id, "alt+Home", title_for(home_name_)));
    run({"xdotool", "mousemove", "--window", id, "60", "42", "click", "1"});
    g_usleep(200 * 1000);
  }
  // Opens the first folder below Home in the tree. The home row reads its folder when it is
  // expanded, so a Down sent before the rows arrived lands elsewhere and its Return opens some
  // other folder: every attempt starts again from the home row and waits longer before Down.
  bool open_first_in_home(const std::string &id, const std::string &expected)
  {
    for (int attempt = 1; attempt <= 10; ++attempt) {
      click_first_row(id);
      run({"xdotool", "key", "--window", id, "Home", "plus"});
      g_usleep(attempt * 150 * 1000);
      run({"xdotool", "key", "--window", id, "Down", "Return"});
      for (int j = 0; j < 10; ++j, g_usleep(50 * 1000))
        if (title_of(id) == expected)
          return true;
    }
    ADD_FAILURE() << "title is \"" << title_of(id) << "\", not \"" << expected << "\"";
    return false;
  }
  void screenshot(const std::string &id, const std::string &name)
  {
    g_mkdir_with_parents(QUINTREL_TEST_BINARY_DIR "/screenshots", 0755);
    run({"timeout", "20", "import", "-window", id, std::string(QUINTREL_TEST_BINARY_DIR "/screenshots/") + name + ".png"});
  }
  // The machine's own media would add rows; only the medium test lists media.
  void start_without_media(const std::vector<std::string> &args)
  {
    start(args, {"QUINTREL_VOLUME_MANAGER=none"});
  }
  std::string bookmarks() { return qtest::read_file(home_ + "/.gtk-bookmarks"); }
  std::string uri(const std::string &relative) { return "file://" + home_ + relative; }
};

TEST_F(PanesScenario, ControlDAddsABookmarkThatControlOneOpens)
{
  start_without_media({home_ + "/Docs/Sub"});
  std::string w = window(title_for("Sub"));
  ASSERT_FALSE(w.empty());
  run({"xdotool", "key", "--window", w, "ctrl+d"});
  for (int i = 0; i < 100 && bookmarks().empty(); ++i)
    g_usleep(50 * 1000);
  EXPECT_EQ(bookmarks(), uri("/Docs/Sub") + "\n");
  ASSERT_TRUE(key_until_title(w, "alt+Home", title_for(home_name_)));
  EXPECT_TRUE(key_until_title(w, "ctrl+1", title_for("Sub")));
  // the same folder twice is one bookmark
  run({"xdotool", "key", "--window", w, "ctrl+d"});
  g_usleep(300 * 1000);
  EXPECT_EQ(bookmarks(), uri("/Docs/Sub") + "\n");
}

TEST_F(PanesScenario, ABookmarkAnotherProgramAppendsOpensWithoutARestart)
{
  // a line the list does not show stays where it is
  qtest::write_file(home_ + "/.gtk-bookmarks", "sftp://host/srv\n" + uri("/Docs") + " Papers\n");
  start_without_media({home_});
  std::string w = window(title_for(home_name_));
  ASSERT_FALSE(w.empty());
  ASSERT_TRUE(key_until_title(w, "ctrl+1", title_for("Docs")));
  ASSERT_EQ(run({"sh", "-c", "echo '" + uri("/Desk") + "' >> \"$HOME/.gtk-bookmarks\""},
                {"HOME=" + home_}).status, 0);
  EXPECT_TRUE(keys_until_title(w, {"ctrl+2"}, title_for("Desk")));
  g_usleep(300 * 1000);
  screenshot(w, "panes-shortcuts");
}

TEST_F(PanesScenario, DraggingABookmarkAboveAnotherReordersTheFile)
{
  qtest::write_file(home_ + "/.gtk-bookmarks", "smb://server/share\n" + uri("/Docs") + "\n" + uri("/Desk") + "\n");
  start_without_media({home_});
  std::string w = window(title_for(home_name_));
  ASSERT_FALSE(w.empty());
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", w});
  g_usleep(300 * 1000);
  screenshot(w, "panes-shortcuts-before-drag");
  // rows of 28 pixels from y = 28: home, trash, file system, the separator, Docs, Desk; Desk is
  // dragged into the upper half of Docs
  const std::string desk_y = "158";
  run({"xdotool", "mousemove", "--window", w, "60", desk_y, "mousedown", "1"});
  for (int y = 150; y >= 122; y -= 4) {
    run({"xdotool", "mousemove", "--window", w, "60", std::to_string(y)});
    g_usleep(30 * 1000);
  }
  run({"xdotool", "mouseup", "1"});
  const std::string expected = "smb://server/share\n" + uri("/Desk") + "\n" + uri("/Docs") + "\n";
  for (int i = 0; i < 100 && bookmarks() != expected; ++i)
    g_usleep(50 * 1000);
  EXPECT_EQ(bookmarks(), expected) << "the other program's line stays first";
  screenshot(w, "panes-shortcuts-after-drag");
  EXPECT_TRUE(key_until_title(w, "ctrl+1", title_for("Desk")));
}

TEST_F(PanesScenario, TheToolkitsFileChooserAndWeShareBookmarks)
{
  qtest::write_file(home_ + "/.gtk-bookmarks", uri("/Docs") + " Papers\n");
  start_without_media({home_ + "/Desk"});
  std::string w = window(title_for("Desk"));
  ASSERT_FALSE(w.empty());
  run({"xdotool", "key", "--window", w, "ctrl+d"});
  for (int i = 0; i < 100 && bookmarks().find("/Desk") == std::string::npos; ++i)
    g_usleep(50 * 1000);
  std::vector<std::string> env = qtest::home_env(home_);
  // the helper only runs the toolkit's own file chooser, whose leaks and thread races are
  // not ours to report in the sanitizer builds
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  env.push_back("TSAN_OPTIONS=report_bugs=0");
  const std::string chooser = QUINTREL_TEST_BINARY_DIR "/chooser-places";
  qtest::Result listed = run({chooser}, env);
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> places = qtest::split_lines(listed.out);
  for (const char *name : {"Papers", "Desk"})
    EXPECT_NE(std::find(places.begin(), places.end(), name), places.end()) << name << " in\n" << listed.out;

  // (a folder without sub-folders: the chooser adds a selected sub-folder instead of it)
  qtest::Result added = run({chooser, "--add", home_ + "/Docs/Sub/Deep"}, env);
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_NE(bookmarks().find(uri("/Docs/Sub/Deep")), std::string::npos) << bookmarks();
  // the third bookmark, added by the chooser, opens here without a restart
  EXPECT_TRUE(keys_until_title(w, {"ctrl+3"}, title_for("Deep")));
}

TEST_F(PanesScenario, TheTreeReadsAFolderWhenExpandedAndFollowsOtherPrograms)
{
  start_without_media({home_});
  std::string w = window(title_for(home_name_));
  ASSERT_FALSE(w.empty());
  run({"xdotool", "key", "--window", w, "ctrl+t"});
  // expanded, the home row shows its own folders: Desk is the first ("plus" expands, Return
  // would collapse the home row again)
  EXPECT_TRUE(open_first_in_home(w, title_for("Desk")));
  screenshot(w, "panes-tree");

  ASSERT_EQ(g_mkdir((home_ + "/Aaa").c_str(), 0755), 0);
  EXPECT_TRUE(open_first_in_home(w, title_for("Aaa")));
  screenshot(w, "panes-tree-new-folder");

  ASSERT_EQ(g_rmdir((home_ + "/Aaa").c_str()), 0);
  EXPECT_TRUE(open_first_in_home(w, title_for("Desk")));
}

TEST_F(PanesScenario, DeleteKeysOnTheHomeRowLeaveHomeAlone)
{
  start_without_media({home_});
  std::string w = window(title_for(home_name_));
  ASSERT_FALSE(w.empty());
  run({"xdotool", "key", "--window", w, "ctrl+t"});
  click_first_row(w);
  for (const char *keys : {"Delete", "shift+Delete", "ctrl+BackSpace", "KP_Delete"})
    run({"xdotool", "key", "--window", w, keys});
  g_usleep(1000 * 1000);
  for (const char *path : {"/Docs/Sub/Deep", "/Docs/notes.txt", "/Docs/.hidden", "/Desk"})
    EXPECT_TRUE(g_file_test((home_ + path).c_str(), G_FILE_TEST_EXISTS)) << path;
  EXPECT_FALSE(g_file_test((home_ + "/.local/Trash/files").c_str(), G_FILE_TEST_EXISTS))
      << "something went to the trash";
  qtest::Result dialogs = run({"xdotool", "search", "--name", "Delete|Trash|Confirm"});
  EXPECT_TRUE(qtest::split_lines(dialogs.out).empty()) << "a question came up";
  EXPECT_EQ(title_of(w), title_for(home_name_));
}

TEST_F(PanesScenario, AMountedMediumIsListedAndItsWindowGoesHomeWhenItIsUnmounted)
{
  std::string reason;
  switch (qtest::in_private_mount_namespace(&reason)) {
  case qtest::MountNamespace::kUnavailable:
    GTEST_SKIP() << reason;
  case qtest::MountNamespace::kRan:
    return;
  case qtest::MountNamespace::kInside:
    break;
  }
  // a fixture /media of this namespace's own; media the machine has mounted elsewhere may be
  // listed too, so the medium's rows are found from the ends of the lists
  ASSERT_EQ(run({"mount", "-t", "tmpfs", "-o", "size=1m", "fixture", "/media"}).status, 0);
  ASSERT_EQ(g_mkdir("/media/Stick", 0755), 0);
  qtest::write_file(home_ + "/.gtk-bookmarks", uri("/Docs") + "\n");
  start({home_});
  std::string w = window(title_for(home_name_));
  ASSERT_FALSE(w.empty());
  ASSERT_EQ(run({"mount", "-t", "tmpfs", "-o", "size=1m", "stick", "/media/Stick"}).status, 0);
  qtest::write_file("/media/Stick/readme", "x");

  // shortcuts (the pane a new window shows): the newest medium is the row above the
  // separator, above the one bookmark
  click_first_row(w);
  EXPECT_TRUE(keys_until_title(w, {"End", "Up", "Return"}, title_for("Stick")));
  screenshot(w, "panes-shortcuts-medium");
  // tree: the newest medium is the row above the file system
  run({"xdotool", "key", "--window", w, "ctrl+t"});
  click_first_row(w);
  EXPECT_TRUE(keys_until_title(w, {"End", "Up", "Return"}, title_for("Stick")));
  screenshot(w, "panes-tree-medium");

  ASSERT_EQ(run({"umount", "/media/Stick"}).status, 0);
  for (int i = 0; i < 100 && title_of(w) != title_for(home_name_); ++i)
    g_usleep(50 * 1000);
  EXPECT_EQ(title_of(w), title_for(home_name_)) << "the window stayed on the medium's folder";
  // gone from the tree: the third row no longer opens it
  click_first_row(w);
  for (const char *k : {"End", "Up", "Return"})
    run({"xdotool", "key", "--window", w, k});
  g_usleep(1000 * 1000);
  EXPECT_NE(title_of(w), title_for("Stick"));
  screenshot(w, "panes-tree-medium-gone");
}

} // namespace
