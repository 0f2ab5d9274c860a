// Files handled as a user handles them in the installed program: opened by double-click,
// selected with the band, the keys and Control+A, renamed, copied, cut and pasted between
// windows and other programs, dragged onto folders and into another window, trashed and
// restored, and copied over existing files. Each is judged on the file system, the window
// title or the clipboard as other programs read it.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/gui/scenario/scenario-fixture.h"

namespace
{

using qtest::run;
using qtest::Box;
using qtest::eventually;
using qtest::trim;

class FilesScenario : public qtest::ScenarioTest
{
protected:
  void SetUp() override
  {
    qtest::ScenarioTest::SetUp();
    // a fixed font and theme keep the layout the same from run to run
    rc_ = home_ + "/gtkrc";
    qtest::write_file(rc_, "gtk-icon-theme-name = \"Adwaita\"\ngtk-font-name = \"DejaVu Sans 9\"\n");
  }
  void TearDown() override
  {
    for (GPid pid : helpers_) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    qtest::ScenarioTest::TearDown();
  }

  // Starts the program on folders (below home) and returns their windows, focused on the first.
  std::vector<std::string> open(const std::vector<std::string> &folders)
  {
    std::vector<std::string> args;
    for (const std::string &f : folders)
      args.push_back(f.rfind("trash:", 0) == 0 ? f : home_ + "/" + f);
    start(args, {"GTK2_RC_FILES=" + rc_, "XDG_DATA_DIRS=/usr/local/share:/usr/share"});
    std::vector<std::string> ids;
    for (const std::string &f : folders) {
      folvan::CharPtr base(g_path_get_basename(f.c_str()));
      ids.push_back(window(title_for(f.rfind("trash:", 0) == 0 ? "Trash" : base.get())));
    }
    // side by side: without a window manager every window would stand at the origin
    for (size_t i = 1; i < ids.size(); ++i)
      run({"xdotool", "windowmove", ids[i], std::to_string(660 * i), "0"});
    if (!ids.empty() && !ids[0].empty())
      focus(ids[0]);
    return ids;
  }
  void focus(const std::string &w)
  {
    run({"xdotool", "windowraise", w});
    run({"timeout", "10", "xdotool", "windowfocus", "--sync", w});
  }
  void keys(const std::string &w, std::vector<std::string> names)
  {
    names.insert(names.begin(), {"xdotool", "key", "--window", w});
    run(names);
  }
  void xdo(std::vector<std::string> argv)
  {
    argv.insert(argv.begin(), "xdotool");
    run(argv);
    g_usleep(60 * 1000);
  }

  // The clipboard as a program reads it in the given form.
  std::string clipboard(const std::string &target = {})
  {
    std::vector<std::string> argv = {"timeout", "5", "xclip", "-o", "-selection", "clipboard"};
    if (!target.empty())
      argv.insert(argv.end(), {"-t", target});
    return run(argv).out;
  }
  // The base names of the file:// URIs of a text/uri-list, sorted.
  static std::vector<std::string> names_in(const std::string &uri_list)
  {
    std::vector<std::string> names;
    gchar **uris = g_uri_list_extract_uris(uri_list.c_str());
    for (gchar **u = uris; u != nullptr && *u != nullptr; ++u) {
      folvan::CharPtr file(g_filename_from_uri(*u, nullptr, nullptr));
      folvan::CharPtr base(g_path_get_basename(file ? file.get() : *u));
      names.push_back(base.get());
    }
    g_strfreev(uris);
    std::sort(names.begin(), names.end());
    return names;
  }
  // Copies the selection of w and expects the clipboard to hold exactly the named files.
  void expect_copied(const std::string &w, const std::vector<std::string> &expected)
  {
    keys(w, {"ctrl+c"});
    std::vector<std::string> names;
    eventually([&] {
      names = names_in(clipboard("text/uri-list"));
      return names == expected;
    }, 5);
    EXPECT_EQ(names, expected);
  }

  // Another program that owns the clipboard with the given form until the test ends.
  void offer_clipboard(const std::string &target, const std::string &text)
  {
    const std::string file = home_ + "/offer";
    qtest::write_file(file, text);
    const gchar *argv[] = {"xclip", "-quiet", "-selection", "clipboard", "-t", target.c_str(),
                           "-i", file.c_str(), nullptr};
    GPid pid = 0;
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar **>(argv), nullptr,
                              GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                          G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                              nullptr, nullptr, &pid, nullptr));
    helpers_.push_back(pid);
    ASSERT_TRUE(eventually([&] { return clipboard(target) == text; }, 5));
  }

  // Drags with button from a point of one window to a point of another (or the same),
  // through enough steps for the toolkit to see a drag start and motion over the target.
  void drag(const std::string &from, int fx, int fy, const std::string &to, int tx, int ty,
            int button = 1)
  {
    const std::string b = std::to_string(button);
    xdo({"mousemove", "--window", from, std::to_string(fx), std::to_string(fy)});
    xdo({"mousedown", b});
    for (int i = 1; i <= 4; ++i)
      xdo({"mousemove", "--window", from, std::to_string(fx + 5 * i), std::to_string(fy + 5 * i)});
    for (int i = 1; i <= 6; ++i) {
      xdo({"mousemove", "--window", to, std::to_string(tx - 12 + 2 * i),
           std::to_string(ty - 12 + 2 * i)});
      g_usleep(40 * 1000);
    }
    g_usleep(200 * 1000);
    xdo({"mouseup", b});
  }
  void click(const std::string &w, const Box &b, int repeat = 1)
  {
    xdo({"mousemove", "--window", w, std::to_string(b.cx()), std::to_string(b.cy())});
    xdo({"click", "--repeat", std::to_string(repeat), "--delay", "80", "1"});
  }

  bool is_file(const std::string &relative) { return qtest::exists(home_ + "/" + relative); }
  std::string contents(const std::string &relative)
  {
    return is_file(relative) ? qtest::read_file(home_ + "/" + relative) : "(missing)";
  }

  std::string rc_;
  std::vector<GPid> helpers_;
};

TEST_F(FilesScenario, ADoubleClickOnAFolderOpensIt)
{
  std::string w = open({"Docs"})[0];
  ASSERT_FALSE(w.empty());
  // folders come first: Sub, then notes.txt
  std::vector<Box> b = items(w, 2);
  ASSERT_EQ(b.size(), 2u);
  click(w, b[0], 2);
  EXPECT_TRUE(eventually([&] { return title_of(w) == title_for("Sub"); })) << title_of(w);
}

// Single click taken from folvanrc at start, or written there by another process while the
// window is open: either way one click on a folder opens it.
TEST_F(FilesScenario, OneClickOpensAFolderOnceSingleClickIsOn)
{
  const std::string rc = home_ + "/.config/Folvan/folvanrc";
  for (const bool at_start : {true, false}) {
    SCOPED_TRACE(at_start ? "set at start" : "set while open");
    g_mkdir_with_parents((home_ + "/.config/Folvan").c_str(), 0755);
    qtest::write_file(rc, std::string("[Configuration]\nMiscSingleClick=") +
                              (at_start ? "TRUE" : "FALSE") + "\n");
    std::string w = open({"Docs"})[0];
    ASSERT_FALSE(w.empty());
    std::vector<Box> b = items(w, 2);
    ASSERT_EQ(b.size(), 2u);
    if (!at_start) {
      // with double click one click only selects
      click(w, b[0]);
      g_usleep(500 * 1000);
      EXPECT_EQ(title_of(w), title_for("Docs"));
      const std::string tmp = rc + ".new";
      qtest::write_file(tmp, "[Configuration]\nMiscSingleClick=TRUE\n");
      ASSERT_EQ(g_rename(tmp.c_str(), rc.c_str()), 0);
      g_usleep(1000 * 1000);
    }
    click(w, b[0]);
    EXPECT_TRUE(eventually([&] { return title_of(w) == title_for("Sub"); })) << title_of(w);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
}

TEST_F(FilesScenario, TheBandShiftArrowsAndControlASelectWhatCopyThenTakes)
{
  g_mkdir((home_ + "/Sel").c_str(), 0755);
  for (const char *name : {"aa1.txt", "aa2.txt", "aa3.txt", "aa4.txt"})
    qtest::write_file(home_ + "/Sel/" + name, name);
  std::string w = open({"Sel"})[0];
  ASSERT_FALSE(w.empty());
  std::vector<Box> b = items(w, 4);
  ASSERT_EQ(b.size(), 4u);

  // a band from the empty space below the row up to the middle of the second item
  xdo({"mousemove", "--window", w, std::to_string(b[0].x0 - 4), std::to_string(b[0].y1 + 60)});
  xdo({"mousedown", "1"});
  for (int i = 1; i <= 5; ++i)
    xdo({"mousemove", "--window", w, std::to_string(b[0].x0 - 4 + i * (b[1].cx() - b[0].x0) / 5),
         std::to_string(b[0].y1 + 60 - i * (b[0].y1 + 60 - b[1].cy()) / 5)});
  xdo({"mouseup", "1"});
  expect_copied(w, {"aa1.txt", "aa2.txt"});

  // a click on the second item, then two steps right with Shift
  click(w, b[1]);
  keys(w, {"shift+Right", "shift+Right"});
  expect_copied(w, {"aa2.txt", "aa3.txt", "aa4.txt"});

  keys(w, {"ctrl+a"});
  expect_copied(w, {"aa1.txt", "aa2.txt", "aa3.txt", "aa4.txt"});
  // a text-only client gets the plain paths
  std::vector<std::string> lines = qtest::split_lines(clipboard());
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), home_ + "/Sel/aa3.txt"), lines.end())
      << clipboard();
}

TEST_F(FilesScenario, F2RenamesTheSelectedFileInPlace)
{
  std::string w = open({"Docs"})[0];
  ASSERT_FALSE(w.empty());
  std::vector<Box> b = items(w, 2);
  ASSERT_EQ(b.size(), 2u);
  click(w, b[1]);
  keys(w, {"F2"});
  g_usleep(300 * 1000);
  keys(w, {"ctrl+a"});
  run({"xdotool", "type", "--window", w, "--delay", "20", "renamed.txt"});
  keys(w, {"Return"});
  EXPECT_TRUE(eventually([&] { return is_file("Docs/renamed.txt"); }));
  EXPECT_FALSE(is_file("Docs/notes.txt"));
  EXPECT_EQ(contents("Docs/renamed.txt"), "notes\n");
}

TEST_F(FilesScenario, CopiedAndCutFilesPasteIntoAnotherWindow)
{
  qtest::write_file(home_ + "/Docs/moved.txt", "moved\n");
  std::vector<std::string> ws = open({"Docs", "Desk"});
  ASSERT_EQ(ws.size(), 2u);
  ASSERT_FALSE(ws[0].empty() || ws[1].empty());
  // folders first, then moved.txt and notes.txt
  std::vector<Box> b = items(ws[0], 3);
  ASSERT_EQ(b.size(), 3u);

  click(ws[0], b[2]);
  keys(ws[0], {"ctrl+c"});
  focus(ws[1]);
  keys(ws[1], {"ctrl+v"});
  EXPECT_TRUE(eventually([&] { return is_file("Desk/notes.txt"); }));
  EXPECT_TRUE(is_file("Docs/notes.txt")) << "a copy keeps its source";

  focus(ws[0]);
  click(ws[0], b[1]);
  keys(ws[0], {"ctrl+x"});
  focus(ws[1]);
  keys(ws[1], {"ctrl+v"});
  EXPECT_TRUE(eventually([&] { return is_file("Desk/moved.txt") && !is_file("Docs/moved.txt"); }))
      << "the cut file moves";
  EXPECT_EQ(contents("Desk/moved.txt"), "moved\n");
}

TEST_F(FilesScenario, FilesAnotherProgramPutOnTheClipboardArePasted)
{
  const std::string outside = qtest::make_temp_dir("outside");
  qtest::write_file(outside + "/from outside.txt", "outside\n");
  std::string w = open({"Desk"})[0];
  ASSERT_FALSE(w.empty());
  folvan::CharPtr uri(g_filename_to_uri((outside + "/from outside.txt").c_str(), nullptr, nullptr));
  // the URI list of another program, ended as some of them do with a line break
  offer_clipboard("text/uri-list", std::string(uri.get()) + "\r\n");
  focus(w);
  keys(w, {"ctrl+v"});
  // Paste waits for the window to learn the clipboard's types from the other program; a key
  // that came first (under load it can) is pressed once more
  if (!eventually([&] { return is_file("Desk/from outside.txt"); }, 3))
    keys(w, {"ctrl+v"});
  EXPECT_TRUE(eventually([&] { return is_file("Desk/from outside.txt"); }));
  EXPECT_EQ(contents("Desk/from outside.txt"), "outside\n");
  g_usleep(500 * 1000);
  qtest::Result listed = qtest::run({"ls", home_ + "/Desk"});
  EXPECT_EQ(listed.out.find("copy"), std::string::npos) << "pasted twice:\n" << listed.out;
  EXPECT_TRUE(qtest::exists(outside + "/from outside.txt"));
}

TEST_F(FilesScenario, AFileDraggedOntoAFolderMovesIntoIt)
{
  std::string w = open({"Docs"})[0];
  ASSERT_FALSE(w.empty());
  std::vector<Box> b = items(w, 2);
  ASSERT_EQ(b.size(), 2u);
  drag(w, b[1].cx(), b[1].cy(), w, b[0].cx(), b[0].cy());
  EXPECT_TRUE(eventually([&] { return is_file("Docs/Sub/notes.txt"); }));
  EXPECT_FALSE(is_file("Docs/notes.txt"));
}

TEST_F(FilesScenario, DeleteTrashesAFileAndRestoreBringsItBack)
{
  std::vector<std::string> ws = open({"Docs", "trash:///"});
  ASSERT_EQ(ws.size(), 2u);
  ASSERT_FALSE(ws[0].empty() || ws[1].empty());
  std::vector<Box> b = items(ws[0], 2);
  ASSERT_EQ(b.size(), 2u);
  click(ws[0], b[1]);
  keys(ws[0], {"Delete"});
  EXPECT_TRUE(eventually([&] { return !is_file("Docs/notes.txt"); }));
  EXPECT_EQ(contents(".local/Trash/files/notes.txt"), "notes\n");

  // the trash window shows it; its context menu restores it
  focus(ws[1]);
  std::vector<Box> t = items(ws[1], 1);
  ASSERT_EQ(t.size(), 1u);
  click(ws[1], t[0]);
  xdo({"click", "3"});
  g_usleep(300 * 1000);
  xdo({"key", "r"});
  EXPECT_TRUE(eventually([&] { return is_file("Docs/notes.txt"); }));
  EXPECT_EQ(contents("Docs/notes.txt"), "notes\n");
  EXPECT_FALSE(is_file(".local/Trash/files/notes.txt"));
}

// A drag from one window into another: the plain drag moves (same file system), the drag with
// the third button asks with the drop menu, whose "Copy here" copies.
TEST_F(FilesScenario, DragsBetweenWindowsMoveOrAskWhatToDo)
{
  qtest::write_file(home_ + "/Docs/copied.txt", "copied\n");
  std::vector<std::string> ws = open({"Docs", "Desk"});
  ASSERT_EQ(ws.size(), 2u);
  ASSERT_FALSE(ws[0].empty() || ws[1].empty());
  // Sub, copied.txt, notes.txt
  std::vector<Box> b = items(ws[0], 3);
  ASSERT_EQ(b.size(), 3u);
  drag(ws[0], b[2].cx(), b[2].cy(), ws[1], 300, 300);
  EXPECT_TRUE(eventually([&] { return is_file("Desk/notes.txt"); }));
  EXPECT_FALSE(is_file("Docs/notes.txt"));

  b = items(ws[0], 2); // Sub, copied.txt
  ASSERT_EQ(b.size(), 2u);
  drag(ws[0], b[1].cx(), b[1].cy(), ws[1], 300, 300, 3);
  std::string menu_shot = QUINTREL_TEST_BINARY_DIR "/screenshots/drop-menu.png";
  g_mkdir_with_parents(QUINTREL_TEST_BINARY_DIR "/screenshots", 0755);
  g_usleep(400 * 1000);
  run({"timeout", "20", "import", "-window", "root", "-crop", "1280x600+0+0", menu_shot});
  // the menu opens at the pointer with "Copy here" first
  xdo({"mousemove_relative", "30", "12"});
  xdo({"click", "1"});
  EXPECT_TRUE(eventually([&] { return is_file("Desk/copied.txt"); })) << menu_shot;
  EXPECT_EQ(contents("Docs/copied.txt"), "copied\n");
}

// Three files copied onto a folder that holds two of them: each answer's effect exactly.
TEST_F(FilesScenario, TheReplaceDialogsAnswersDecideWhatIsOverwritten)
{
  g_mkdir((home_ + "/From").c_str(), 0755);
  g_mkdir((home_ + "/To").c_str(), 0755);
  for (const char *name : {"one.txt", "two.txt", "zz-new.txt"})
    qtest::write_file(home_ + "/From/" + name, std::string("new ") + name);
  struct Case {
    const char *answer; // the button's mnemonic key
    const char *one, *two;
    bool fresh_copied; // else it may have gone before the question, but whole
  } cases[] = {
      {"alt+a", "new one.txt", "new two.txt", true}, // Replace All
      {"alt+k", "old", "old", true},                 // Skip All
      {"Escape", "old", "old", false},               // Cancel
  };
  std::vector<std::string> ws = open({"From", "To"});
  ASSERT_EQ(ws.size(), 2u);
  ASSERT_FALSE(ws[0].empty() || ws[1].empty());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    qtest::write_file(home_ + "/To/one.txt", "old");
    qtest::write_file(home_ + "/To/two.txt", "old");
    g_unlink((home_ + "/To/zz-new.txt").c_str());
    // keys sent while the last copy's window still held the focus may be lost: again
    const std::vector<std::string> all = {"one.txt", "two.txt", "zz-new.txt"};
    bool copied = false;
    for (int attempt = 0; attempt < 3 && !copied; ++attempt) {
      focus(ws[0]);
      keys(ws[0], {"ctrl+a", "ctrl+c"});
      copied = eventually([&] { return names_in(clipboard("text/uri-list")) == all; }, 5);
    }
    ASSERT_TRUE(copied) << "the three files never reached the clipboard";
    focus(ws[1]);
    keys(ws[1], {"ctrl+v"});
    std::string dialog = window("Confirm to replace files");
    ASSERT_FALSE(dialog.empty());
    focus(dialog);
    keys(dialog, {c.answer});
    ASSERT_TRUE(eventually([&] {
      return run({"xdotool", "search", "--onlyvisible", "--name", "^Confirm to replace files$"})
                 .status != 0;
    })) << "the dialog stays after one answer";
    // the copy goes on after the answer: wait for its effect, then see that it stays
    // and that nothing more is asked (one answer covered both clashes, or cancelled)
    auto settled = [&] {
      return contents("To/one.txt") == c.one && contents("To/two.txt") == c.two &&
             (!c.fresh_copied || is_file("To/zz-new.txt"));
    };
    eventually(settled, 10);
    g_usleep(500 * 1000);
    EXPECT_NE(run({"xdotool", "search", "--onlyvisible", "--name", "^Confirm to replace files$"})
                  .status,
              0);
    if (c.fresh_copied || is_file("To/zz-new.txt")) {
      EXPECT_EQ(contents("To/zz-new.txt"), "new zz-new.txt");
    }
    EXPECT_EQ(contents("To/one.txt"), c.one);
    EXPECT_EQ(contents("To/two.txt"), c.two);
  }
}

} // namespace
