// The detailed list as a user meets it in the installed program: Control+Alt+D shows it, a
// click on the Size header orders the rows by size (the last row copied to the clipboard
// tells which file ends the list), and the column editor, reached by a preset key, hides and
// moves columns so that the header looks the same after a restart. Judged by the clipboard,
// the preferences file and pictures of the header.

#include <gtest/gtest.h>
#include <glib.h>
#include <sstream>
#include <string>
#include <vector>

#include "tests/gui/scenario/scenario-fixture.h"

namespace
{

using qtest::run;
using qtest::trim;

/* Every window a native one, so that the header of the list is an X window of its own. */
constexpr const char *kNative = "GDK_NATIVE_WINDOWS=1";

struct XWindow {
  std::string id;
  int width = 0, height = 0, x = 0, y = 0;
};

class DetailsScenario : public qtest::ScenarioTest
{
protected:
  void SetUp() override
  {
    qtest::ScenarioTest::SetUp();
    qtest::write_file(home_ + "/Docs/aaa-big.bin", std::string(9000, 'b'));
    qtest::write_file(home_ + "/Docs/mmm-small.txt", "abc");
    qtest::write_file(home_ + "/Docs/zzz-mid.txt", std::string(500, 'm'));
    /* widths of the user's own, so that the headers sit where the test clicks */
    g_mkdir_with_parents((home_ + "/.config/Folvan").c_str(), 0755);
    qtest::write_file(rc(), "[Configuration]\n"
                            "LastDetailsViewColumnWidths=50,120,50,50,200,50,50,80,120,50\n"
                            "LastDetailsViewFixedColumns=TRUE\n");
    qtest::write_file(home_ + "/.config/Folvan/accels.scm",
                      "(gtk_accel_path \"<Actions>/FolvanStandardView/setup-columns\" "
                      "\"<Control><Alt>c\")\n");
  }

  std::string rc() const { return home_ + "/.config/Folvan/folvanrc"; }

  /* Waits until the preferences file holds line. */
  bool rc_has(const std::string &line)
  {
    for (int i = 0; i < 100; ++i, g_usleep(50 * 1000))
      if (qtest::exists(rc()) && qtest::read_file(rc()).find(line) != std::string::npos)
        return true;
    ADD_FAILURE() << "no \"" << line << "\" in\n" << qtest::read_file(rc());
    return false;
  }

  /* The header window of the tree view inside w: a short window right above another one
   * of the same width. */
  XWindow header_of(const std::string &w)
  {
    for (int attempt = 0; attempt < 60; ++attempt, g_usleep(100 * 1000)) {
      std::vector<XWindow> all;
      for (const std::string &line : qtest::split_lines(run({"xwininfo", "-tree", "-id", w}).out)) {
        std::istringstream in(line);
        XWindow x;
        in >> x.id;
        if (x.id.rfind("0x", 0) != 0)
          continue;
        /* "...  WxH+rx+ry  +ax+ay" */
        int rx, ry;
        if (line.rfind(')') == std::string::npos ||
            sscanf(line.c_str() + line.rfind(')') + 1, " %dx%d+%d+%d +%d+%d", &x.width, &x.height,
                   &rx, &ry, &x.x, &x.y) != 6)
          continue;
        all.push_back(x);
      }
      for (const XWindow &h : all)
        if (h.height >= 15 && h.height <= 45 && h.width > 300)
          for (const XWindow &b : all)
            if (b.id != h.id && b.x == h.x && b.width == h.width && b.y == h.y + h.height &&
                b.height > h.height)
              return h;
    }
    ADD_FAILURE() << "no tree view header in " << w;
    return {};
  }

  /* Saves the window (the header, or any other) as name.png once it is drawn; the file. */
  std::string shoot(const XWindow &header, const std::string &name)
  {
    g_mkdir_with_parents(QUINTREL_TEST_BINARY_DIR "/screenshots", 0755);
    const std::string file = std::string(QUINTREL_TEST_BINARY_DIR "/screenshots/") + name + ".png";
    std::string previous;
    for (int i = 0; i < 20; ++i) {
      g_usleep(150 * 1000);
      EXPECT_EQ(run({"timeout", "20", "import", "-window", header.id, file}).status, 0);
      std::string sum = run({"md5sum", file}).out.substr(0, 32);
      if (sum == previous)
        break;
      previous = sum;
    }
    return file;
  }

  void click_at(int x, int y)
  {
    run({"timeout", "10", "xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
    run({"xdotool", "click", "1"});
  }

  /* The name of the last row: End, then copy, read back from the clipboard (waiting a while
   * for it to change from the last one read). */
  std::string last_row(const std::string &w, const XWindow &header)
  {
    /* a click on empty space below the rows gives the list the keyboard again */
    click_at(header.x + 20, header.y + header.height + 300);
    run({"xdotool", "key", "--window", w, "End", "ctrl+c"});
    std::string text;
    for (int i = 0; i < 40; ++i, g_usleep(50 * 1000)) {
      text = trim(run({"timeout", "5", "xclip", "-o", "-selection", "clipboard"}).out);
      if (!text.empty() && text != last_clipboard_)
        break;
    }
    last_clipboard_ = text;
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
  }

  std::string last_clipboard_;


  /* Waits until the colour count of file shows more than a blank strip. */
  int colours(const std::string &file)
  {
    const std::string k = trim(run({"identify", "-format", "%k", file}).out);
    return k.empty() ? 0 : std::stoi(k);
  }
};

TEST_F(DetailsScenario, ControlAltDShowsTheListAndTheSizeHeaderSortsBySize)
{
  start({home_ + "/Docs"}, {kNative});
  std::string w = window(title_for("Docs"));
  ASSERT_FALSE(w.empty());
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", w});
  run({"xdotool", "key", "--window", w, "ctrl+alt+d"});
  ASSERT_TRUE(rc_has("LastView=FolvanDetailsView"));
  const XWindow header = header_of(w);
  ASSERT_FALSE(header.id.empty());
  const std::string shot = shoot(header, "details-header-docs");
  EXPECT_GT(colours(shot), 4) << "a blank header: " << shot;

  /* sorted by name the list ends with zzz-mid.txt; the folder comes first either way */
  EXPECT_EQ(last_row(w, header), "zzz-mid.txt");
  /* Name is 200 pixels wide, Size 80 after it */
  click_at(header.x + 240, header.y + header.height / 2);
  EXPECT_TRUE(rc_has("LastSortColumn=FOLVAN_COLUMN_SIZE"));
  EXPECT_EQ(last_row(w, header), "aaa-big.bin");
  click_at(header.x + 240, header.y + header.height / 2);
  EXPECT_TRUE(rc_has("LastSortOrder=GTK_SORT_DESCENDING"));
  EXPECT_EQ(last_row(w, header), "mmm-small.txt");

  /* the whole window at the normal and the largest zoom, for looking at */
  std::string previous;
  for (const char *zoom : {"ctrl+equal", "ctrl+plus ctrl+plus ctrl+plus"}) {
    std::vector<std::string> argv = {"xdotool", "key", "--window", w};
    gchar **keys = g_strsplit(zoom, " ", -1);
    for (gchar **k = keys; *k != nullptr; ++k)
      argv.push_back(*k);
    g_strfreev(keys);
    run(argv);
    XWindow whole;
    whole.id = w;
    const std::string file = shoot(
        whole, previous.empty() ? "window-details-normal" : "window-details-largest");
    EXPECT_GT(colours(file), 16) << "blank: " << file;
    if (!previous.empty()) {
      qtest::Result r = run({"compare", "-metric", "AE", "-fuzz", "5%", previous, file, "null:"});
      EXPECT_NE(trim(r.err), "0") << "the zoom changed nothing";
    }
    previous = file;
  }
}

TEST_F(DetailsScenario, TheColumnEditorHidesAndMovesAColumnAndItStaysAfterARestart)
{
  start({home_ + "/Docs"}, {kNative});
  std::string w = window(title_for("Docs"));
  ASSERT_FALSE(w.empty());
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", w});
  run({"xdotool", "key", "--window", w, "ctrl+alt+d"});
  ASSERT_TRUE(rc_has("LastView=FolvanDetailsView"));
  XWindow header = header_of(w);
  ASSERT_FALSE(header.id.empty());
  const std::string before = shoot(header, "details-header-default");

  run({"xdotool", "key", "--window", w, "ctrl+alt+c"});
  std::string editor = window("Configure Columns in the Detailed List View");
  ASSERT_FALSE(editor.empty());
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", editor});
  /* Name is selected: down to Size and hide it, down to Type and move it up */
  run({"xdotool", "key", "--window", editor, "Down", "alt+d", "Down", "alt+u"});
  EXPECT_TRUE(rc_has("LastDetailsViewColumnOrder=FOLVAN_COLUMN_NAME,FOLVAN_COLUMN_TYPE,"
                     "FOLVAN_COLUMN_SIZE,FOLVAN_COLUMN_DATE_MODIFIED,"));
  EXPECT_TRUE(rc_has("LastDetailsViewVisibleColumns=FOLVAN_COLUMN_DATE_MODIFIED,"
                     "FOLVAN_COLUMN_NAME,FOLVAN_COLUMN_TYPE\n"));
  run({"xdotool", "key", "--window", editor, "Escape"});
  for (int i = 0; i < 100 && !trim(run({"xdotool", "search", "--name",
                                        "^Configure Columns in the Detailed List View$"})
                                       .out)
                                   .empty();
       ++i)
    g_usleep(50 * 1000);
  const std::string edited = shoot(header, "details-header-edited");
  qtest::Result diff = run({"compare", "-metric", "AE", "-fuzz", "5%", before, edited, "null:"});
  EXPECT_NE(trim(diff.err), "0") << "the header did not change";

  run({"xdotool", "key", "--window", w, "ctrl+shift+w"});
  ASSERT_EQ(wait_exit(20), 0);

  start({home_ + "/Docs"}, {kNative});
  w = window(title_for("Docs"));
  ASSERT_FALSE(w.empty());
  header = header_of(w);
  ASSERT_FALSE(header.id.empty()) << "the restarted window has no detailed list";
  const std::string again = shoot(header, "details-header-restarted");
  diff = run({"compare", "-metric", "AE", "-fuzz", "5%", edited, again, "null:"});
  EXPECT_EQ(trim(diff.err), "0") << edited << " and " << again << " differ";
  EXPECT_GT(colours(again), 4) << "a blank header: " << again;
}

} // namespace
