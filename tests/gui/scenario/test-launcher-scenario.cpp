// Opening files in the installed program as a user does, with xdotool: a double-click and
// Return start the default application, the context menu's "Open With" another one, the
// chooser turns a typed command into a launcher, and folders open here or, with
// Shift+Control+O, in a new window. Fixture applications record their arguments.

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <algorithm>
#include <string>
#include <vector>

#include "tests/gui/scenario/scenario-fixture.h"
#include "tests/vfs/argv-dump.h"

namespace
{

using qtest::run;

const char kPackage[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-qtest"><comment>test document</comment><glob pattern="*.qt"/></mime-type>
  <mime-type type="application/x-none"><comment>unhandled document</comment><glob pattern="*.none"/></mime-type>
</mime-info>
)";

class LauncherScenario : public qtest::ScenarioTest
{
protected:
  static void SetUpTestSuite()
  {
    const std::string data = qtest::sandbox() + "/system/share";
    if (!qtest::exists(data + "/mime/mime.cache"))
      qtest::compile_mime_package(data, kPackage);
  }
  void SetUp() override
  {
    qtest::ScenarioTest::SetUp();
    dump_ = qtest::make_temp_dir("dump");
    const std::string apps = home_ + "/.local/applications";
    const std::string dump = qtest::argv_dump_program();
    for (const char *id : {"alpha", "beta", "gamma", "delta"}) {
      std::string name(id);
      name[0] = char(g_ascii_toupper(name[0]));
      qtest::write_file(apps + "/" + id + ".desktop",
                        "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + dump + " " +
                            id + (name == "Gamma" ? " %U" : " %F") +
                            "\nMimeType=application/x-qtest;\n");
    }
    qtest::write_file(apps + "/defaults.list",
                      "[Default Applications]\napplication/x-qtest=beta.desktop\n");
    qtest::Result r = run({"update-desktop-database", apps});
    ASSERT_EQ(r.status, 0) << r.err;
    g_mkdir_with_parents((home_ + "/Apps").c_str(), 0755);
    g_mkdir_with_parents((home_ + "/Odd").c_str(), 0755);
    qtest::write_file(home_ + "/Apps/report.qt", "report\n");
    qtest::write_file(home_ + "/Odd/plain.none", "plain\n");
    g_mkdir_with_parents(QUINTREL_TEST_BINARY_DIR "/screenshots", 0755);
  }

  /* The window on home_/folder, focused. */
  std::string open(const std::string &folder)
  {
    // no volumes of the machine: the menus show only what the test made
    start({home_ + "/" + folder}, {"QUINTREL_DUMP_DIR=" + dump_, "QUINTREL_VOLUME_MANAGER=none"});
    std::string w = window(title_for(folder));
    if (!w.empty())
      run({"timeout", "10", "xdotool", "windowfocus", "--sync", w});
    return w;
  }
  /* Sends keys until the one file of the window is selected and the program has read it. */
  void select_first(const std::string &w)
  {
    run({"xdotool", "key", "--window", w, "Home"});
    g_usleep(300 * 1000);
  }
  std::vector<qtest::DumpedRun> runs(size_t count) { return qtest::wait_for_runs(dump_, count); }
  void shot(const char *name)
  {
    run({"timeout", "20", "import", "-window", "root",
         std::string(QUINTREL_TEST_BINARY_DIR "/screenshots/") + name + ".png"});
  }

  std::string dump_;
};

TEST_F(LauncherScenario, DoubleClickAndReturnOpenTheFileWithItsDefault)
{
  std::string w = open("Apps");
  ASSERT_FALSE(w.empty());
  const std::string report = home_ + "/Apps/report.qt";
  // the one item lies somewhere in the view: double-click across it until the program
  // starts something (a double-click on empty space does nothing)
  // (nearest the middle first)
  std::vector<std::pair<int, int>> points;
  for (int y = 60; y < 440; y += 30)
    for (int x = 40; x < 600; x += 50)
      points.emplace_back(x, y);
  std::sort(points.begin(), points.end(), [](auto a, auto b) {
    auto d = [](std::pair<int, int> p) {
      return (p.first - 320) * (p.first - 320) + (p.second - 240) * (p.second - 240);
    };
    return d(a) < d(b);
  });
  bool opened = false;
  for (size_t i = 0; i < points.size() && !opened; ++i) {
    run({"xdotool", "mousemove", "--window", w, std::to_string(points[i].first),
         std::to_string(points[i].second), "click", "--repeat", "2", "--delay", "60", "1"});
    opened = !qtest::wait_for_runs(dump_, 1, 0, 150).empty();
  }
  ASSERT_TRUE(opened) << "no double-click reached the file";
  std::vector<qtest::DumpedRun> r = runs(1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].argv, (std::vector<std::string>{"beta", report}));

  qtest::remove_tree(dump_);
  g_mkdir(dump_.c_str(), 0700);
  select_first(w);
  run({"xdotool", "key", "--window", w, "Return"});
  r = runs(1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].argv, (std::vector<std::string>{"beta", report}));
}

TEST_F(LauncherScenario, TheContextMenusOpenWithStartsTheChosenApplication)
{
  std::string w = open("Apps");
  ASSERT_FALSE(w.empty());
  select_first(w);
  // the menu holds the default ("Beta"), then "Open With" with the three others
  run({"xdotool", "key", "--window", w, "Menu"});
  g_usleep(400 * 1000);
  run({"xdotool", "key", "Down", "Down", "Right"});
  g_usleep(400 * 1000);
  shot("launcher-open-with");
  run({"xdotool", "key", "Down", "Down", "Return"});
  std::vector<qtest::DumpedRun> r = runs(1);
  ASSERT_EQ(r.size(), 1u);
  folvan::CharPtr uri(g_filename_to_uri((home_ + "/Apps/report.qt").c_str(), nullptr, nullptr));
  EXPECT_EQ(r[0].argv, (std::vector<std::string>{"gamma", uri.get()}));

  // "Send To" offers the desktop and the mail recipient
  run({"xdotool", "key", "--window", w, "Menu"});
  g_usleep(400 * 1000);
  run({"xdotool", "key", "Down", "Down", "Down", "Right"});
  g_usleep(400 * 1000);
  shot("launcher-send-to");
  run({"xdotool", "key", "Return"}); // the first entry: a link on the desktop
  bool linked = false;
  for (int i = 0; i < 100 && !linked; ++i, g_usleep(50 * 1000))
    linked = g_file_test((home_ + "/Desktop/report.qt").c_str(), G_FILE_TEST_IS_SYMLINK);
  EXPECT_TRUE(linked) << "no link on the desktop";
}

TEST_F(LauncherScenario, TheChooserTurnsATypedCommandIntoALauncherThatOpensTheFile)
{
  std::string w = open("Odd");
  ASSERT_FALSE(w.empty());
  select_first(w);
  run({"xdotool", "key", "--window", w, "Return"}); // no application: the chooser asks
  std::string dialog = window("Open With");
  ASSERT_FALSE(dialog.empty());
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", dialog});
  run({"xdotool", "key", "--window", dialog, "alt+c", "space"});
  g_usleep(300 * 1000);
  run({"xdotool", "type", "--window", dialog, qtest::argv_dump_program() + " custom %f"});
  run({"xdotool", "key", "--window", dialog, "Return"});
  std::vector<qtest::DumpedRun> r = runs(1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].argv, (std::vector<std::string>{"custom", home_ + "/Odd/plain.none"}));
  EXPECT_TRUE(qtest::exists(home_ + "/.local/applications/argv-dump-usercreated.desktop"));
}

TEST_F(LauncherScenario, AFolderOpensHereOrWithShiftControlOInANewWindow)
{
  std::string w = open("Docs");
  ASSERT_FALSE(w.empty());
  // folders come first: Home is on Sub
  select_first(w);
  run({"xdotool", "key", "--window", w, "ctrl+shift+o"});
  std::string sub = window(title_for("Sub"));
  ASSERT_FALSE(sub.empty());
  EXPECT_NE(sub, w);
  EXPECT_EQ(title_of(w), title_for("Docs"));
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", w});
  EXPECT_TRUE(key_until_title(w, "Return", title_for("Sub")));
}

} // namespace
