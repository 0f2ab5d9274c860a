// The bulk renamer as a user meets it: started alone with -B on files, or from a window's
// Rename on several files, driven by keys sent with xdotool; judged by the folder, the
// settings file, the window's title and process, and screenshots.

#include <gtest/gtest.h>
#include <glib.h>
#include <string>
#include <vector>

#include "tests/gui/scenario/scenario-fixture.h"

namespace
{

using qtest::run;
using qtest::trim;

class RenamerScenario : public qtest::ScenarioTest
{
protected:
  void SetUp() override
  {
    qtest::ScenarioTest::SetUp();
    g_mkdir_with_parents(dir().c_str(), 0755);
  }

  /* a folder of the renamed files alone, so that selecting all selects just them */
  std::string dir() const { return home_ + "/Ren"; }

  bool listed(const std::vector<std::string> &names)
  {
    for (const std::string &name : names)
      if (!qtest::exists(dir() + "/" + name))
        return false;
    return true;
  }

  bool wait_listed(const std::vector<std::string> &names)
  {
    for (int i = 0; i < 200 && !listed(names); ++i)
      g_usleep(50 * 1000);
    return listed(names);
  }

  void keys(const std::string &w, const std::vector<std::string> &names)
  {
    for (const std::string &key : names) {
      EXPECT_EQ(run({"xdotool", "key", "--window", w, key}).status, 0);
      g_usleep(150 * 1000);
    }
  }

  /* Saves the window as screenshots/renamer-NAME.png once it shows more than the
   * background, and returns the file. */
  std::string screenshot(const std::string &w, const std::string &name)
  {
    g_mkdir_with_parents(QUINTREL_TEST_BINARY_DIR "/screenshots", 0755);
    const std::string shot = QUINTREL_TEST_BINARY_DIR "/screenshots/renamer-" + name + ".png";
    std::string colours;
    for (int i = 0; i < 60; ++i) {
      if (run({"timeout", "20", "import", "-window", w, shot}).status == 0) {
        colours = trim(run({"identify", "-format", "%k", shot}).out);
        if (!colours.empty() && std::stoi(colours) > 8)
          break;
      }
      g_usleep(100 * 1000);
    }
    EXPECT_GT(colours.empty() ? 0 : std::stoi(colours), 8) << "a blank window: " << shot;
    return shot;
  }

  std::string pid_of(const std::string &w) { return trim(run({"xdotool", "getwindowpid", w}).out); }

  std::string rc() const { return home_ + "/.config/Folvan/renamerrc"; }
};

TEST_F(RenamerScenario, BulkRenameListsChoosesWithKeysRenamesOnReturnAndKeepsTheSettings)
{
  for (const char *name : {"apple", "pear", "fig"})
    qtest::write_file(dir() + "/" + name, name);
  start({"-B", dir() + "/apple", dir() + "/pear", dir() + "/fig"});
  const std::string w = window("Bulk Rename - Rename Multiple Files");
  ASSERT_FALSE(w.empty());
  screenshot(w, "listed");
  /* the methods are sorted by name: two down from the first is numbering */
  keys(w, {"Down", "Down"});
  screenshot(w, "numbered");
  EXPECT_TRUE(listed({"apple", "pear", "fig"})) << "nothing moves before Return";
  keys(w, {"Return"});
  EXPECT_TRUE(wait_listed({"1. apple", "2. pear", "3. fig"})) << run({"ls", dir()}).out;
  EXPECT_EQ(qtest::read_file(dir() + "/2. pear"), "pear");
  const std::string saved = qtest::read_file(rc());
  EXPECT_NE(saved.find("LastActiveMode=FOLVAN_RENAMER_MODE_NAME"), std::string::npos) << saved;
  EXPECT_NE(saved.find("LastActiveRenamer=FolvanSbrNumberRenamer"), std::string::npos) << saved;
  EXPECT_NE(saved.find("[FolvanSbrNumberRenamer]"), std::string::npos) << saved;
  /* stand-alone, it stays open for more files */
  g_usleep(300 * 1000);
  EXPECT_EQ(title_of(w), "Bulk Rename - Rename Multiple Files");
  kill(pid_, SIGTERM);
  wait_exit(10);

  /* the next start comes back to numbering with the stored settings, the blank after the
   * dot included, and the suffix-only mode */
  std::string changed = saved;
  changed.replace(changed.find("Start=1"), 7, "Start=7");
  changed.replace(changed.find("FOLVAN_RENAMER_MODE_NAME"), 24, "FOLVAN_RENAMER_MODE_SUFFIX");
  qtest::write_file(rc(), changed);
  for (const char *name : {"x.a", "y.b"})
    qtest::write_file(dir() + "/" + name, name);
  start({"-B", dir() + "/x.a", dir() + "/y.b"});
  const std::string w2 = window("Bulk Rename - Rename Multiple Files");
  ASSERT_FALSE(w2.empty());
  /* drawn before the key comes: a Return sent to a window still being built was lost */
  screenshot(w2, "restarted");
  keys(w2, {"Return"});
  EXPECT_TRUE(wait_listed({"x.7. a", "y.8. b"})) << run({"ls", dir()}).out;
}

TEST_F(RenamerScenario, AnArgumentThatNamesNoFileStopsBeforeAnyDialog)
{
  qtest::write_file(dir() + "/real", "");
  start({"-B", dir() + "/real", dir() + "/missing"});
  EXPECT_EQ(wait_exit(20), 1);
  EXPECT_NE(run({"xdotool", "search", "--name", "Rename Multiple Files"}).status, 0);
}

TEST_F(RenamerScenario, RenameOnSeveralFilesOpensTheRenamerInTheWindowsProcessOrANewOne)
{
  for (const char *name : {"a.txt", "b.txt"})
    qtest::write_file(dir() + "/" + name, name);
  struct {
    const char *what;
    bool new_process;
  } cases[] = {{"same process", false}, {"new process", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    qtest::write_file(home_ + "/.config/Folvan/folvanrc",
                      std::string("[Configuration]\nInNewProcess=") +
                          (c.new_process ? "TRUE" : "FALSE") + "\n");
    start({dir()});
    const std::string w = window(title_for("Ren"));
    ASSERT_FALSE(w.empty());
    run({"timeout", "10", "xdotool", "windowfocus", "--sync", w});
    /* the keys go again until the folder has been read and they take effect; a renamer in a
     * new process takes its time to start, and keys sent again meanwhile start a second one */
    std::string dialog;
    for (int i = 0; i < 10 && dialog.empty(); ++i) {
      run({"xdotool", "key", "--window", w, "ctrl+a", "F2"});
      qtest::Result found = run({"xdotool", "search", "--name", "^Rename Multiple Files$"});
      for (int j = 0; j < 60 && found.status != 0; ++j, g_usleep(50 * 1000))
        found = run({"xdotool", "search", "--name", "^Rename Multiple Files$"});
      if (found.status == 0)
        dialog = qtest::split_lines(found.out).front();
    }
    ASSERT_FALSE(dialog.empty()) << "no renamer after Control+A, F2";
    if (c.new_process)
      EXPECT_NE(pid_of(dialog), pid_of(w));
    else
      EXPECT_EQ(pid_of(dialog), pid_of(w));
    /* numbering the first time; the second time the renamer comes back to it */
    const std::string renamer_pid = pid_of(dialog);
    run({"timeout", "10", "xdotool", "windowfocus", "--sync", dialog});
    if (!c.new_process) {
      keys(dialog, {"Down", "Down"});
      screenshot(dialog, "from-window");
    }
    keys(dialog, {"Return"});
    EXPECT_TRUE(wait_listed({"1. a.txt", "2. b.txt"})) << run({"ls", dir()}).out;
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i, g_usleep(50 * 1000))
      gone = run({"xdotool", "search", "--name", "^Rename Multiple Files$"}).status != 0;
    EXPECT_TRUE(gone) << "the window's renamer closes after renaming";
    /* back to the two names for the next case */
    ASSERT_EQ(run({"mv", dir() + "/1. a.txt", dir() + "/a.txt"}).status, 0);
    ASSERT_EQ(run({"mv", dir() + "/2. b.txt", dir() + "/b.txt"}).status, 0);
    kill(pid_, SIGTERM);
    wait_exit(10);
    if (c.new_process && !gone && !renamer_pid.empty())
      kill(std::stoi(renamer_pid), SIGTERM);
  }
}

} // namespace
