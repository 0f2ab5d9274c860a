// The installed program with the user's own actions and the preferences dialog, driven by
// keys and clicks sent with xdotool: an action runs only from the menu of a file it fits, and
// settings changed in the dialog are stored and taken by the open window at once.

#include <gtest/gtest.h>
#include <glib.h>
#include <string>
#include <vector>

#include "tests/gui/scenario/scenario-fixture.h"

namespace
{

using qtest::run;

class ActionsScenario : public qtest::ScenarioTest
{
protected:
  static void SetUpTestSuite()
  {
    /* the program types files with the tests' MIME data, inherited through XDG_DATA_DIRS */
    const std::string data = qtest::sandbox() + "/system/share";
    if (!qtest::exists(data + "/mime/mime.cache"))
      qtest::compile_mime_package(data, qtest::read_file(qtest::fixture("mime/quintrel-test.xml")));
  }

  bool wait_for_file(const std::string &path, int seconds = 10)
  {
    for (int i = 0; i < seconds * 20; ++i, g_usleep(50 * 1000))
      if (qtest::exists(path))
        return true;
    return false;
  }

  std::string rc_value(const std::string &key)
  {
    const std::string rc = home_ + "/.config/Folvan/folvanrc";
    if (!qtest::exists(rc))
      return "";
    for (const std::string &line : qtest::split_lines(qtest::read_file(rc)))
      if (line.rfind(key + "=", 0) == 0)
        return line.substr(key.size() + 1);
    return "";
  }

  bool wait_for_rc(const std::string &key, const std::string &value)
  {
    for (int i = 0; i < 200; ++i, g_usleep(50 * 1000))
      if (rc_value(key) == value)
        return true;
    ADD_FAILURE() << key << " is \"" << rc_value(key) << "\", not \"" << value << "\"";
    return false;
  }

  void shoot(const std::string &id, const std::string &name)
  {
    const std::string dir = QUINTREL_TEST_BINARY_DIR "/screenshots";
    g_mkdir_with_parents(dir.c_str(), 0755);
    run({"timeout", "20", "import", "-window", id, dir + "/" + name + ".png"});
  }

  /* Focuses the window and sends keys, separated by spaces. */
  void select_with(const std::string &w, const std::string &keys)
  {
    run({"timeout", "10", "xdotool", "windowfocus", "--sync", w});
    std::vector<std::string> argv = {"xdotool", "key", "--window", w, "--delay", "150"};
    folvan::StrvPtr each(g_strsplit(keys.c_str(), " ", -1));
    for (gchar **k = each.get(); *k != nullptr; ++k)
      argv.push_back(*k);
    run(argv);
  }
};

TEST_F(ActionsScenario, AnActionRunsFromTheMenuOfAFileItFitsAndIsMissingElsewhere)
{
  qtest::write_file(home_ + "/.config/Folvan/uca.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>"
                    "<action><name>_Zap text</name><command>touch zapped-%n</command>"
                    "<patterns>*.txt</patterns><text-files/></action>"
                    "<action><name>_Quote folder</name><command>touch folder-%n</command>"
                    "<patterns>*</patterns><directories/></action>"
                    "</actions>\n");
  start({home_ + "/Docs"});
  std::string w = window(title_for("Docs"));
  ASSERT_FALSE(w.empty());
  g_usleep(500 * 1000);

  /* keys go again until the view has read the folder and takes them */
  auto until_file = [&](const std::string &keys, const std::string &file) {
    for (int i = 0; i < 20; ++i) {
      select_with(w, keys);
      if (wait_for_file(file, 1))
        return true;
    }
    return false;
  };
  /* notes.txt (after the folder Sub) gets the text action */
  EXPECT_TRUE(until_file("Home End shift+F10 z Escape", home_ + "/Docs/zapped-notes.txt"))
      << "the text action did not run";
  /* ... and not the folder one */
  select_with(w, "Home End shift+F10 q Escape");
  /* Sub gets the folder action */
  EXPECT_TRUE(until_file("Home shift+F10 q Escape", home_ + "/Docs/folder-Sub"))
      << "the folder action did not run";
  /* ... and not the text one */
  select_with(w, "Home shift+F10 z Escape");
  g_usleep(500 * 1000);
  shoot(w, "actions-scenario");
  EXPECT_FALSE(qtest::exists(home_ + "/Docs/folder-notes.txt")) << "a folder action ran for a text file";
  EXPECT_FALSE(qtest::exists(home_ + "/Docs/zapped-Sub")) << "a text action ran for a folder";
}

TEST_F(ActionsScenario, PreferencesChangedInTheDialogAreStoredAndTheWindowFollows)
{
  /* a fixed theme keeps the view white, where the items are looked for */
  const std::string gtkrc = home_ + "/gtkrc";
  qtest::write_file(gtkrc, "gtk-icon-theme-name = \"Adwaita\"\ngtk-font-name = \"DejaVu Sans 9\"\n");
  /* wide enough for both items in one row once their names stand beside the icons */
  g_mkdir_with_parents((home_ + "/.config/Folvan").c_str(), 0755);
  qtest::write_file(home_ + "/.config/Folvan/folvanrc", "[Configuration]\nLastWindowWidth=800\n");
  start({home_ + "/Docs"}, {"GTK2_RC_FILES=" + gtkrc});
  std::string w = window(title_for("Docs"));
  ASSERT_FALSE(w.empty());
  g_usleep(500 * 1000);
  const std::string before = QUINTREL_TEST_BINARY_DIR "/screenshots/preferences-scenario-before.png";
  shoot(w, "preferences-scenario-before");
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", w});
  /* Edit > Preferences..., the menu's last item */
  run({"xdotool", "key", "--window", w, "--delay", "200", "alt+e", "Up", "Return"});
  std::string dialog = window("File Manager Preferences");
  ASSERT_FALSE(dialog.empty());
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", dialog});
  shoot(dialog, "preferences-scenario");

  /* Display: text beside icons, then the next date format */
  run({"xdotool", "key", "--window", dialog, "alt+t"});
  EXPECT_TRUE(wait_for_rc("MiscTextBesideIcons", "TRUE"));
  run({"xdotool", "key", "--window", dialog, "--delay", "100", "alt+n", "Tab", "Tab", "Tab", "Tab",
       "Down"});
  EXPECT_TRUE(wait_for_rc("MiscDateStyle", "FOLVAN_DATE_STYLE_SHORT"));
  /* Behavior: single click */
  run({"xdotool", "key", "--window", dialog, "--delay", "100", "ctrl+Page_Down", "ctrl+Page_Down",
       "alt+s"});
  EXPECT_TRUE(wait_for_rc("MiscSingleClick", "TRUE"));

  /* Control+W closes the dialog */
  key_closing(dialog, "ctrl+w");
  bool closed = false;
  for (int i = 0; i < 100 && !closed; ++i, g_usleep(50 * 1000))
    closed = run({"xdotool", "search", "--name", "^File Manager Preferences$"}).status != 0;
  EXPECT_TRUE(closed);
  g_usleep(500 * 1000);
  EXPECT_EQ(rc_value("MiscSingleClick"), "TRUE") << "closing the dialog kept the choice";

  /* the open window took the new layout: names beside the icons */
  shoot(w, "preferences-scenario-window");
  EXPECT_NE(qtest::read_file(before),
            qtest::read_file(QUINTREL_TEST_BINARY_DIR "/screenshots/preferences-scenario-window.png"));

  /* single click took effect in the open window: one click on the folder Sub opens it */
  /* icon and name of each item stand apart: four runs of ink, the first Sub's icon */
  std::vector<qtest::Box> b = items(w, 4);
  ASSERT_EQ(b.size(), 4u);
  run({"xdotool", "mousemove", "--window", w, std::to_string(b[0].cx()), std::to_string(b[0].cy())});
  g_usleep(100 * 1000);
  run({"xdotool", "click", "1"});
  EXPECT_TRUE(qtest::eventually([&] { return title_of(w) == title_for("Sub"); })) << title_of(w);
}

TEST_F(ActionsScenario, TheSettingsModeShowsOnlyTheDialogAndEndsWithIt)
{
  start({"-S"});
  std::string dialog = window("File Manager Preferences");
  ASSERT_FALSE(dialog.empty());
  EXPECT_NE(run({"xdotool", "search", "--name", " - File Manager$"}).status, 0) << "no folder window";
  EXPECT_EQ(wait_exit(0), -1);
  key_closing(dialog, "ctrl+w");
  EXPECT_EQ(wait_exit(20), 0);
}

} // namespace
