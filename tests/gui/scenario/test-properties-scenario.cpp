// The properties dialog in the installed program, as a user meets it: Alt+Return on a file
// opens it, typing renames the file, and a launcher's icon button changes its icon to a
// theme icon and to an image file, which the folder's view then draws.

#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/gui/scenario/scenario-fixture.h"

namespace
{

using qtest::run;

void save_png(const std::string &path, int size, guint32 rgba)
{
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
  gdk_pixbuf_fill(pixbuf, rgba);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, NULL)) << path;
  g_object_unref(pixbuf);
}

/* Pixels of the screenshot shot whose channel strong (0 red, 2 blue) is bright and the two
 * others dark: the test's icons, also when the view tints them as selected. */
int pixels_near(const std::string &shot, int strong)
{
  GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
  if (pixbuf == nullptr)
    return -1;
  const gint w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const gint stride = gdk_pixbuf_get_rowstride(pixbuf), n = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar *p = gdk_pixbuf_get_pixels(pixbuf);
  int count = 0;
  for (gint y = 0; y < h; y++)
    for (gint x = 0; x < w; x++) {
      const guchar *q = p + (gsize)y * stride + x * n;
      bool match = q[strong] > 110;
      for (int c = 0; c < 3; c++)
        if (c != strong && q[c] * 2 > q[strong])
          match = false;
      count += match;
    }
  g_object_unref(pixbuf);
  return count;
}

class PropertiesScenario : public qtest::ScenarioTest
{
protected:
  void SetUp() override
  {
    ScenarioTest::SetUp();
    qtest::use_system_mime_data();
    /* a theme of our own, so the icons the test looks for are known colours */
    const std::string apps = home_ + "/.local/icons/qtest/48/apps";
    g_mkdir_with_parents(apps.c_str(), 0755);
    save_png(apps + "/qtest-app.png", 48, 0x2040e0ff);
    qtest::write_file(home_ + "/.local/icons/qtest/index.theme",
                      "[Icon Theme]\nName=qtest\nInherits=hicolor\nDirectories=48/apps\n"
                      "[48/apps]\nSize=48\nType=Fixed\nContext=Applications\n");
    qtest::write_file(home_ + "/.gtkrc-2.0", "gtk-icon-theme-name = \"qtest\"\n"
                                             "gtk-font-name = \"DejaVu Sans 9\"\n");
    g_mkdir_with_parents(QUINTREL_TEST_BINARY_DIR "/screenshots", 0755);
  }

  /* The window of folder, focused for keys. */
  std::string open_folder(const std::string &folder)
  {
    start({home_ + "/" + folder});
    std::string w = window(title_for(folder));
    EXPECT_FALSE(w.empty());
    run({"timeout", "10", "xdotool", "windowfocus", "--sync", w});
    return w;
  }

  /* Presses Home then Alt+Return until the dialog titled title shows. The keys go again only
   * when no dialog came within seconds (the folder may not have been read when they came):
   * sent again while a slow dialog is being built, they open a second one over the view. */
  std::string open_properties(const std::string &w, const std::string &title)
  {
    for (int i = 0; i < 10; ++i) {
      run({"xdotool", "key", "--window", w, "Home", "alt+Return"});
      for (int j = 0; j < 60; ++j, g_usleep(50 * 1000)) {
        qtest::Result r = run({"xdotool", "search", "--name", "^" + title + "$"});
        if (r.status == 0)
          return qtest::split_lines(r.out).front();
      }
    }
    ADD_FAILURE() << "no window " << title;
    return {};
  }

  bool wait_for(const std::function<bool()> &pred, int seconds = 10)
  {
    for (int i = 0; i < seconds * 20; ++i, g_usleep(50 * 1000))
      if (pred())
        return true;
    return false;
  }

  std::string shoot(const std::string &w, const std::string &name)
  {
    const std::string shot = QUINTREL_TEST_BINARY_DIR "/screenshots/" + name + ".png";
    EXPECT_EQ(run({"timeout", "20", "import", "-window", w, shot}).status, 0);
    return shot;
  }
};

} // namespace

TEST_F(PropertiesScenario, AltReturnOpensTheDialogAndTypingRenamesTheFile)
{
  g_mkdir_with_parents((home_ + "/Letters").c_str(), 0755);
  qtest::write_file(home_ + "/Letters/draft.txt", "dear\n");
  std::string w = open_folder("Letters");
  ASSERT_FALSE(w.empty());
  std::string d = open_properties(w, "draft.txt - Properties");
  ASSERT_FALSE(d.empty());
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", d});
  /* the name without its extension is selected when the dialog opens (tests/gui/dialogs
   * checks that); here the keys select it themselves: under load the selection was once
   * gone by the time the keys arrived ("draftletter.txt"), as a toolkit entry drops it when
   * another widget takes the primary selection */
  run({"xdotool", "key", "--window", d, "Home", "shift+ctrl+Right"});
  run({"xdotool", "type", "--window", d, "letter"});
  run({"xdotool", "key", "--window", d, "Return"});
  EXPECT_TRUE(wait_for([&] { return qtest::exists(home_ + "/Letters/letter.txt"); }))
      << "no letter.txt";
  EXPECT_FALSE(qtest::exists(home_ + "/Letters/draft.txt"));
  EXPECT_TRUE(wait_for([&] { return title_of(d) == "letter.txt - Properties"; })) << title_of(d);
  shoot(d, "scenario-properties-renamed");
}

TEST_F(PropertiesScenario, LauncherIconComesFromTheThemeAndFromAnImageFile)
{
  g_mkdir_with_parents((home_ + "/Apps").c_str(), 0755);
  const std::string launcher = home_ + "/Apps/tool.desktop";
  qtest::write_file(launcher, "[Desktop Entry]\nType=Application\nName=Tool\nExec=true\n"
                              "Icon=no-such-icon\n");
  const std::string image = home_ + "/red.png";
  save_png(image, 48, 0xe01010ff);
  std::string w = open_folder("Apps");
  ASSERT_FALSE(w.empty());
  g_usleep(500 * 1000);
  const std::string before = shoot(w, "scenario-icon-before");
  EXPECT_EQ(pixels_near(before, 2), 0);

  /* the theme's application icon: the chooser opens on "Application Icons" */
  std::string d = open_properties(w, "Tool - Properties");
  ASSERT_FALSE(d.empty());
  /* no window manager places windows: move the dialog off the view for the screenshots */
  move_window(d, 660, 0);
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", d});
  run({"xdotool", "key", "--window", d, "shift+Tab", "space"}); /* the icon button */
  std::string c = window("Select an Icon for \"Tool\"");
  ASSERT_FALSE(c.empty());
  move_window(c, 300, 0);
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", c});
  shoot(c, "scenario-icon-chooser-theme");
  run({"xdotool", "key", "--window", c, "Tab", "Home", "Return"});
  ASSERT_TRUE(wait_for([&] {
    return qtest::read_file(launcher).find("Icon=qtest-app\n") != std::string::npos;
  })) << qtest::read_file(launcher);
  /* the view draws the new icon */
  EXPECT_TRUE(wait_for([&] { return pixels_near(shoot(w, "scenario-icon-theme"), 2) > 500; }))
      << "the view still draws the old icon";

  /* an image file: "Image Files" is the last entry of the combo box; the file is typed. The
   * icon button kept the focus. */
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", d});
  run({"xdotool", "key", "--window", d, "space"});
  c = window("Select an Icon for \"Tool\"");
  ASSERT_FALSE(c.empty());
  move_window(c, 300, 0);
  run({"timeout", "10", "xdotool", "windowfocus", "--sync", c});
  run({"xdotool", "key", "--window", c, "alt+i", "End"});
  g_usleep(300 * 1000);
  /* into the file chooser, whose location entry takes the name: pasted, as typing it key by
   * key raced the entry's completion under load (its list pops up over the dialog and takes
   * the keyboard, and the keys after "/tmp/quintrel-test-" were lost) */
  const std::string clip = home_ + "/clip";
  qtest::write_file(clip, image);
  ASSERT_EQ(run({"xclip", "-selection", "clipboard", "-i", clip}).status, 0);
  run({"xdotool", "key", "--window", c, "Tab", "ctrl+l", "ctrl+a", "ctrl+v"});
  g_usleep(300 * 1000);
  shoot(c, "scenario-icon-chooser-file");
  /* OK by the mouse: a first click may only close the completion's list */
  for (int i = 0; i < 10 && !run({"xdotool", "search", "--name", "^Select an Icon"}).out.empty(); ++i) {
    run({"xdotool", "mousemove", "--window", c, "730", "536", "click", "1"});
    g_usleep(500 * 1000);
  }
  ASSERT_TRUE(wait_for([&] {
    return qtest::read_file(launcher).find("Icon=" + image + "\n") != std::string::npos;
  })) << qtest::read_file(launcher);
  EXPECT_TRUE(wait_for([&] { return pixels_near(shoot(w, "scenario-icon-file"), 0) > 500; }))
      << "the view does not draw the image";
}
