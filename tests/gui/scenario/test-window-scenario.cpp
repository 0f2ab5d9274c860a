// The installed program as a user meets it: started on a folder under this program's own X
// server with a home of its own, driven by keys sent with xdotool, and judged by the window
// title, the window's type, the program's exit and a screenshot.

#include <gtest/gtest.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "tests/gui/scenario/scenario-fixture.h"

namespace
{

using qtest::run;
using qtest::trim;
using WindowScenario = qtest::ScenarioTest;

TEST_F(WindowScenario, AltUpAndBackSpaceOpenTheParentAndAltArrowsWalkTheHistory)
{
  start({home_ + "/Docs/Sub/Deep"});
  std::string w = window(title_for("Deep"));
  ASSERT_FALSE(w.empty());
  ASSERT_TRUE(key_until_title(w, "alt+Up", title_for("Sub")));
  ASSERT_TRUE(key_until_title(w, "BackSpace", title_for("Docs")));
  ASSERT_TRUE(key_until_title(w, "alt+Up", title_for(home_name_)));
  EXPECT_TRUE(key_until_title(w, "alt+Left", title_for("Docs")));
  EXPECT_TRUE(key_until_title(w, "alt+Left", title_for("Sub")));
  EXPECT_TRUE(key_until_title(w, "alt+Right", title_for("Docs")));
  // a new visit from the middle of the history drops what lay ahead
  EXPECT_TRUE(key_until_title(w, "alt+Home", title_for(home_name_)));
  run({"xdotool", "key", "--window", w, "alt+Right"});
  EXPECT_TRUE(key_until_title(w, "alt+Left", title_for("Docs")));
}

TEST_F(WindowScenario, ReturnOpensAFolderAndShiftControlNCreatesOne)
{
  start({home_ + "/Docs"});
  std::string w = window(title_for("Docs"));
  ASSERT_FALSE(w.empty());
  // folders come first, so Home puts the cursor on Sub; the keys go again until the folder
  // has been read and they take effect
  // keys for the view reach it only with the window focused (no window manager gives focus)
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", w});
  bool opened = false;
  for (int i = 0; i < 40 && !opened; ++i) {
    run({"xdotool", "key", "--window", w, "Home", "Return"});
    for (int j = 0; j < 10 && !opened; ++j, g_usleep(50 * 1000))
      opened = title_of(w) == title_for("Sub");
  }
  if (!opened)
    run({"timeout", "20", "import", "-window", w, QUINTREL_TEST_BINARY_DIR "/screenshots/return-failed.png"});
  ASSERT_TRUE(opened) << title_of(w);
  ASSERT_TRUE(key_until_title(w, "alt+Up", title_for("Docs")));

  run({"xdotool", "key", "--window", w, "ctrl+shift+n"});
  std::string dialog = window("Create New Folder");
  ASSERT_FALSE(dialog.empty());
  run({"xdotool", "key", "--window", dialog, "ctrl+a"});
  run({"xdotool", "type", "--window", dialog, "Fresh"});
  run({"xdotool", "key", "--window", dialog, "Return"});
  bool made = false;
  for (int i = 0; i < 200 && !made; ++i, g_usleep(50 * 1000))
    made = g_file_test((home_ + "/Docs/Fresh").c_str(), G_FILE_TEST_IS_DIR);
  EXPECT_TRUE(made) << "no folder Fresh in Docs";
}

TEST_F(WindowScenario, TheProgramEndsWithItsLastWindow)
{
  start({home_ + "/Docs", home_ + "/Desk"});
  std::string docs = window(title_for("Docs"));
  std::string desk = window(title_for("Desk"));
  ASSERT_FALSE(docs.empty());
  ASSERT_FALSE(desk.empty());
  EXPECT_EQ(wait_exit(0), -1);
  run({"xdotool", "key", "--window", docs, "ctrl+shift+w"}); // close all windows
  EXPECT_EQ(wait_exit(20), 0);
}

TEST_F(WindowScenario, TheDesktopOptionMakesADesktopWindowWithoutMenus)
{
  start({"-D", home_ + "/Desk"});
  std::string w = window(title_for("Desk"));
  ASSERT_FALSE(w.empty());
  std::string type = run({"xprop", "-id", w, "_NET_WM_WINDOW_TYPE"}).out;
  EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_DESKTOP"), std::string::npos) << type;
  // its actions are inert: the parent's key does nothing there
  run({"xdotool", "key", "--window", w, "alt+Up"});
  g_usleep(300 * 1000);
  EXPECT_EQ(title_of(w), title_for("Desk"));
}

TEST_F(WindowScenario, TheWindowOnAFolderIsDrawnWithItsMenus)
{
  start({home_ + "/Docs"});
  std::string w = window(title_for("Docs"));
  ASSERT_FALSE(w.empty());
  // the window is mapped and painted once its geometry is known
  std::string info;
  for (int i = 0; i < 100 && info.find("IsViewable") == std::string::npos; ++i) {
    info = run({"xwininfo", "-id", w}).out;
    g_usleep(50 * 1000);
  }
  ASSERT_NE(info.find("IsViewable"), std::string::npos) << info;
  g_mkdir_with_parents(QUINTREL_TEST_BINARY_DIR "/screenshots", 0755);
  const std::string shot = QUINTREL_TEST_BINARY_DIR "/screenshots/window-docs.png";
  // painting follows mapping: wait until the picture has more than the background
  std::string colours;
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(run({"timeout", "20", "import", "-window", w, shot}).status, 0);
    colours = trim(run({"identify", "-format", "%k", shot}).out);
    if (!colours.empty() && std::stoi(colours) > 8)
      break;
    g_usleep(100 * 1000);
  }
  EXPECT_GT(std::stoi(colours), 8) << "a blank window: " << shot;
  std::string size = trim(run({"identify", "-format", "%wx%h", shot}).out);
  EXPECT_NE(size, "1x1");
}

// Icon, thumbnails and compact views at the normal and the largest zoom, on the system's
// icon theme and MIME data with a fixed font, saved for looking at; each picture must show
// more than a blank window and differ from the others.
TEST_F(WindowScenario, ViewsAndZoomLevelsAreDrawnDifferently)
{
  const std::string rc = home_ + "/gtkrc";
  qtest::write_file(rc, "gtk-icon-theme-name = \"Adwaita\"\ngtk-font-name = \"DejaVu Sans 9\"\n");
  for (const char *name : {"red", "green", "blue"})
    ASSERT_EQ(run({"convert", "-size", "96x64", std::string("xc:") + name,
                   home_ + "/Docs/" + name + ".png"})
                  .status,
              0);
  start({home_ + "/Docs"}, {"GTK2_RC_FILES=" + rc, "XDG_DATA_DIRS=/usr/local/share:/usr/share"});
  std::string w = window(title_for("Docs"));
  ASSERT_FALSE(w.empty());
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", w});
  g_mkdir_with_parents(QUINTREL_TEST_BINARY_DIR "/screenshots", 0755);

  // zooming in stops at the largest level, which ten steps from normal always reach
  const char *largest = "ctrl+plus ctrl+plus ctrl+plus ctrl+plus ctrl+plus ctrl+plus ctrl+plus "
                        "ctrl+plus ctrl+plus ctrl+plus";
  struct Shot {
    const char *keys; // sent before the picture
    const char *name;
  } shots[] = {
      {"", "icons-normal"},
      {largest, "icons-largest"},
      {"ctrl+alt+t ctrl+equal", "thumbnails-normal"},
      {largest, "thumbnails-largest"},
      {"ctrl+alt+l ctrl+equal", "compact-normal"},
      {largest, "compact-largest"},
  };
  std::vector<std::string> files;
  for (const Shot &shot : shots) {
    if (*shot.keys != '\0') {
      std::vector<std::string> argv = {"xdotool", "key", "--window", w};
      gchar **keys = g_strsplit(shot.keys, " ", -1);
      for (gchar **k = keys; *k != nullptr; ++k)
        argv.push_back(*k);
      g_strfreev(keys);
      run(argv);
    }
    const std::string file =
        std::string(QUINTREL_TEST_BINARY_DIR "/screenshots/window-") + shot.name + ".png";
    // the view redraws after the keys; take pictures until two in a row agree
    std::string previous;
    for (int i = 0; i < 30; ++i) {
      g_usleep(150 * 1000);
      ASSERT_EQ(run({"timeout", "20", "import", "-window", w, file}).status, 0);
      std::string sum = run({"md5sum", file}).out.substr(0, 32);
      if (sum == previous)
        break;
      previous = sum;
    }
    EXPECT_EQ(title_of(w), title_for("Docs")) << shot.name;
    std::string colours = trim(run({"identify", "-format", "%k", file}).out);
    EXPECT_GT(std::stoi(colours.empty() ? "0" : colours), 16) << "blank: " << file;
    files.push_back(file);
  }
  for (size_t i = 1; i < files.size(); ++i) {
    qtest::Result r = run({"compare", "-metric", "AE", "-fuzz", "5%", files[i - 1], files[i],
                           "null:"});
    EXPECT_NE(trim(r.err), "0") << files[i - 1] << " and " << files[i] << " look the same";
  }
}

} // namespace
