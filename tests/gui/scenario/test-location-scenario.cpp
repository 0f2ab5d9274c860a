// The location selectors of the installed program as a user meets them: Control+L and a path
// typed with Tab completion, BackSpace in the entry, path buttons clicked and scrolled on a
// deep path, and a file dragged onto a path button. Judged by the window title, the file
// system, and screenshots of both selectors.

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/gui/scenario/scenario-fixture.h"

namespace
{

using qtest::run;
using qtest::trim;

class LocationScenario : public qtest::ScenarioTest
{
protected:
  void SetUp() override
  {
    qtest::ScenarioTest::SetUp();
    rc_ = home_ + "/gtkrc";
    // the system's icon theme and a fixed font keep layouts alike; a short hover delay keeps
    // the drag scenario quick
    qtest::write_file(rc_, "gtk-icon-theme-name = \"Adwaita\"\ngtk-font-name = \"DejaVu Sans 9\"\n"
                           "gtk-menu-popdown-delay = 300\n"
                           "gtk-cursor-blink = 0\n"); // pictures settle at once
    g_mkdir_with_parents(QUINTREL_TEST_BINARY_DIR "/screenshots", 0755);
  }
  void preferences(const std::string &lines)
  {
    g_mkdir_with_parents((home_ + "/.config/Folvan").c_str(), 0755);
    // no side pane: the clicks aim at the buttons' places from the window's left edge
    qtest::write_file(home_ + "/.config/Folvan/folvanrc", "[Configuration]\nLastSidePane=void\n" + lines);
  }
  std::string open(const std::string &folder, const std::string &title)
  {
    start({folder}, {"GTK2_RC_FILES=" + rc_, "XDG_DATA_DIRS=/usr/local/share:/usr/share"});
    std::string w = window(title_for(title));
    if (!w.empty())
      run({"timeout", "10", "xdotool", "windowfocus", "--sync", w});
    return w;
  }
  void keys(const std::string &keys)
  {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "40"};
    folvan::StrvPtr names(g_strsplit(keys.c_str(), " ", -1));
    for (gchar **k = names.get(); *k != nullptr; ++k)
      argv.push_back(*k);
    run(argv);
  }
  void type(const std::string &text) { run({"xdotool", "type", "--delay", "40", text}); }
  bool title_becomes(const std::string &id, const std::string &name, int seconds = 10)
  {
    for (int i = 0; i < seconds * 20; ++i, g_usleep(50 * 1000))
      if (title_of(id) == title_for(name))
        return true;
    return false;
  }
  bool wait_for(const std::function<bool()> &pred, int seconds = 10)
  {
    for (int i = 0; i < seconds * 20; ++i, g_usleep(50 * 1000))
      if (pred())
        return true;
    return false;
  }
  // The title's folder name.
  std::string folder_of(const std::string &id)
  {
    std::string t = title_of(id);
    const size_t dash = t.rfind(" - File Manager");
    return dash == std::string::npos ? t : t.substr(0, dash);
  }
  // A screenshot once the window has stopped changing.
  std::string shot(const std::string &id, const std::string &name)
  {
    const std::string file = std::string(QUINTREL_TEST_BINARY_DIR "/screenshots/") + name + ".png";
    std::string previous;
    for (int i = 0; i < 30; ++i) {
      g_usleep(150 * 1000);
      EXPECT_EQ(run({"timeout", "20", "import", "-window", id, file}).status, 0);
      std::string sum = run({"md5sum", file}).out.substr(0, 32);
      if (sum == previous)
        break;
      previous = sum;
    }
    return file;
  }
  void click(const std::string &id, int x, int y)
  {
    run({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y)});
    run({"xdotool", "click", "1"});
  }

  std::string rc_;
};

// A screenshot's pixels, read through a binary PPM copy.
struct Picture {
  std::string data; // RGB rows
  int w = 0, h = 0;
  bool ok = false;
  explicit Picture(const std::string &file)
  {
    const std::string ppm = file + ".ppm";
    if (run({"convert", file, "-depth", "8", ppm}).status != 0)
      return;
    std::string raw = qtest::read_file(ppm);
    g_remove(ppm.c_str());
    int maxval = 0, consumed = 0;
    if (sscanf(raw.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &consumed) != 3 || maxval != 255)
      return;
    data = raw.substr(size_t(consumed) + 1);
    ok = data.size() >= size_t(w) * size_t(h) * 3;
  }
  int width() const { return w; }
  int height() const { return h; }
  bool white(int x, int y) const
  {
    const auto *p = reinterpret_cast<const unsigned char *>(data.data()) + (size_t(y) * w + x) * 3;
    return p[0] > 250 && p[1] > 250 && p[2] > 250;
  }
  // The first row of the topmost white field, the entry or else the folder view: four rows
  // white nearly across the window. Rows, not one column: a column through the entry crosses
  // the typed path, and where its glyphs fall depends on the names of the test's folders, so
  // a glyph's lower edge could be taken for the field's top (and the clicks aimed above it
  // then landed in the gap under the path buttons).
  int view_top() const
  {
    auto white_row = [&](int y) {
      int n = 0;
      for (int x = 0; x < width(); ++x)
        n += white(x, y);
      return n * 10 >= width() * 9;
    };
    for (int y = 10; y + 4 < height(); ++y) {
      bool run = true;
      for (int k = 0; k < 4 && run; ++k)
        run = white_row(y + k);
      if (run)
        return y;
    }
    return -1;
  }
};

TEST_F(LocationScenario, ControlLAndATabCompletedPathOpenTheFolder)
{
  preferences("ShowToolbar=TRUE\n");
  std::string w = open(home_, home_name_);
  ASSERT_FALSE(w.empty());
  keys("ctrl+l");
  type(home_ + "/");
  g_usleep(600 * 1000); // the home folder is read for the completion meanwhile
  type("Do");
  g_usleep(300 * 1000);
  keys("Tab");
  type("Su");
  g_usleep(300 * 1000);
  keys("Tab");
  const std::string picture = shot(w, "location-entry-completed");
  EXPECT_EQ(title_of(w), title_for(home_name_)) << "nothing opens before Return";
  keys("Return");
  EXPECT_TRUE(title_becomes(w, "Sub")) << title_of(w);
  Picture p(picture);
  ASSERT_TRUE(p.ok);
  EXPECT_GT(p.view_top(), 40) << "menus, toolbar and entry stand above the view";
}

TEST_F(LocationScenario, BackSpaceInTheEntryEditsTheTextNotTheWindow)
{
  preferences("RoxBackspace=TRUE\n");
  std::string w = open(home_ + "/Docs/Sub/Deep", "Deep");
  ASSERT_FALSE(w.empty());
  keys("ctrl+l");
  keys("End");
  keys("BackSpace BackSpace");
  g_usleep(400 * 1000);
  shot(w, "location-entry-backspace");
  EXPECT_EQ(title_of(w), title_for("Deep")) << "BackSpace went past the entry to the window";
  keys("Return");
  EXPECT_TRUE(title_becomes(w, "Docs")) << "two components deleted: " << title_of(w);

  // and a plain character goes one at a time
  keys("ctrl+l");
  keys("End");
  type("Subx");
  keys("BackSpace");
  keys("Return");
  EXPECT_TRUE(title_becomes(w, "Sub")) << title_of(w);
}

TEST_F(LocationScenario, PathButtonsAreClickedAndScrolledOnADeepPath)
{
  std::string deepest = home_ + "/Docs/Sub/Deep";
  std::vector<std::string> path_names = {"Docs", "Sub", "Deep"};
  for (int i = 1; i <= 8; ++i) {
    path_names.push_back("level-" + std::to_string(i));
    deepest += "/" + path_names.back();
  }
  g_mkdir_with_parents(deepest.c_str(), 0755);
  preferences("ShowButtonsLocationBar=TRUE\nShowEntryLocationBar=FALSE\n"
              "LastWindowWidth=420\nLastWindowHeight=300\n");
  std::string w = open(deepest, "level-8");
  ASSERT_FALSE(w.empty());
  const std::string picture = shot(w, "location-buttons-deep");
  Picture p(picture);
  ASSERT_TRUE(p.ok);
  const int top = p.view_top();
  ASSERT_GT(top, 30) << "no view below the buttons";
  const int y = top - 6 - 10;
  const int width = p.width();
  auto depth = [&](const std::string &name) {
    auto it = std::find(path_names.begin(), path_names.end(), name);
    return it == path_names.end() ? -1 : int(it - path_names.begin());
  };

  // the leftmost button in sight, just right of the scroll button toward the root
  click(w, 34, y);
  ASSERT_TRUE(wait_for([&] { return folder_of(w) != "level-8"; })) << "no button at 34";
  const std::string first = folder_of(w);
  ASSERT_GE(depth(first), 0) << first;
  // the deeper buttons stay: Alt+Down goes back down one level at a time
  keys("alt+Down");
  EXPECT_TRUE(title_becomes(w, path_names[size_t(depth(first) + 1)])) << title_of(w);

  // scrolling toward the root brings shallower folders under the pointer
  for (int i = 0; i < 3; ++i)
    click(w, 8, y);
  g_usleep(300 * 1000);
  click(w, 34, y);
  g_usleep(500 * 1000);
  const std::string shallower = folder_of(w);
  EXPECT_LT(depth(shallower), depth(first)) << shallower << " is not above " << first;
  shot(w, "location-buttons-scrolled");

  // and toward the deepest folder, deeper ones again
  for (int i = 0; i < 6; ++i)
    click(w, width - 8, y);
  g_usleep(300 * 1000);
  click(w, 34, y);
  g_usleep(500 * 1000);
  EXPECT_GT(depth(folder_of(w)), depth(shallower)) << folder_of(w);
}

// The file is named in the typed location and dragged by the entry's icon.
TEST_F(LocationScenario, AFileDraggedOntoAPathButtonIsCopiedThere)
{
  g_mkdir_with_parents((home_ + "/Drop").c_str(), 0755);
  qtest::write_file(home_ + "/Drop/payload.txt", "payload\n");
  preferences("ShowButtonsLocationBar=TRUE\n");
  std::string w = open(home_ + "/Drop", "Drop");
  ASSERT_FALSE(w.empty());
  keys("ctrl+l");
  type(home_ + "/Drop/payload.txt");
  g_usleep(400 * 1000);
  keys("Escape"); // the completion's popup holds the pointer while it is up
  // the buttons above, the entry (the first white row) below them; under load the window
  // may still be settling, so the picture is taken again until two agree on where it is
  Picture p(shot(w, "location-both-selectors"));
  ASSERT_TRUE(p.ok);
  int entry_top = p.view_top();
  // (each picture waits for two equal frames, which the entry's blinking cursor can delay)
  for (int i = 0; i < 2; ++i) {
    g_usleep(300 * 1000);
    p = Picture(shot(w, "location-both-selectors"));
    ASSERT_TRUE(p.ok);
    const int again = p.view_top();
    if (again == entry_top && again > 30)
      break;
    entry_top = again;
  }
  ASSERT_GT(entry_top, 30);
  const int y = entry_top - 14;
  std::string geometry = run({"xdotool", "getwindowgeometry", "--shell", w}).out;
  int ox = 0, oy = 0;
  for (const std::string &line : qtest::split_lines(geometry)) {
    if (line.rfind("X=", 0) == 0)
      ox = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0)
      oy = std::stoi(line.substr(2));
  }
  auto move = [&](int x, int yy) {
    run({"xdotool", "mousemove", std::to_string(ox + x), std::to_string(oy + yy)});
  };

  // Where the home folder's button is: a click on a path button opens its folder at once,
  // and the deeper buttons stay; Alt+Down then comes back to Drop. Found so, the drag goes
  // straight there, where a walk along the row under a drag needed a hover timeout per step.
  int home_x = -1;
  // a pass can miss the button when a click lands while the row is still being rebuilt for
  // the folder the previous click opened: up to three passes. The steps are well below the
  // width of the home button, whose label alone (home-XXXXXX) is wider than 60 pixels.
  for (int pass = 0; pass < 3 && home_x < 0; ++pass) {
    for (int x = 20; x < p.width() - 20 && home_x < 0; x += 30) {
      const std::string before = title_of(w);
      move(x, y);
      run({"xdotool", "click", "1"});
      // a click on the button of the folder shown changes nothing: a second is enough then
      for (int i = 0; i < 20; ++i, g_usleep(50 * 1000))
        if (title_of(w) != before)
          break;
      if (title_of(w) == title_for(home_name_))
        home_x = x;
    }
    if (home_x < 0 && pass == 0)
      shot(w, "location-home-button-missing");
  }
  ASSERT_GE(home_x, 0) << "no path button opens the home folder (row at y " << y << ")";
  keys("alt+Down");
  ASSERT_TRUE(title_becomes(w, "Drop"));
  keys("ctrl+l");
  type(home_ + "/Drop/payload.txt");
  g_usleep(400 * 1000);
  keys("Escape");

  move(12, entry_top + 9); // the icon
  run({"xdotool", "mousedown", "1"});
  for (int step = 1; step <= 4; ++step) {
    move(12 + step * 5, entry_top + 9 - step * 3);
    g_usleep(50 * 1000);
  }
  // onto the home button, until its hover opens the home folder
  move(home_x, y);
  g_usleep(60 * 1000);
  move(home_x + 1, y);
  const bool over_home = title_becomes(w, home_name_, 5);
  EXPECT_TRUE(over_home) << "hovering a drag over the home button did not open it";
  run({"xdotool", "keydown", "ctrl"});
  run({"xdotool", "mousemove_relative", "--", "1", "0"});
  g_usleep(200 * 1000);
  run({"xdotool", "mouseup", "1"});
  run({"xdotool", "keyup", "ctrl"});

  bool copied = false;
  for (int i = 0; i < 200 && !copied; ++i, g_usleep(50 * 1000))
    copied = g_file_test((home_ + "/payload.txt").c_str(), G_FILE_TEST_EXISTS);
  EXPECT_TRUE(copied) << "no payload.txt in the home folder";
  EXPECT_TRUE(g_file_test((home_ + "/Drop/payload.txt").c_str(), G_FILE_TEST_EXISTS))
      << "the source went: moved, not copied";
  if (copied) {
    EXPECT_EQ(qtest::read_file(home_ + "/payload.txt"), "payload\n");
  }
}

} // namespace
