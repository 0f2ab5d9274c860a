// Screenshots of the icon, thumbnails, compact and details views at the normal and the largest zoom
// level on a folder of every kind of entry: folders, text files, images with thumbnails, a
// symbolic link, an unreadable file and a cut file. Saved into view-screenshots/ of the
// build's test folder for a person to look at; each must show more than a blank area.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>

#include "gui/views/folvan-clipboard-manager.h"
#include "gui/views/folvan-compact-view.h"
#include "gui/views/folvan-details-view.h"
#include "gui/views/folvan-icon-view.h"
#include "gui/views/folvan-thumbnails-view.h"
#include "tests/gui/views/view-test-util.h"

namespace
{

class Screenshots : public vtest::ViewTest
{
protected:
  void SetUp() override
  {
    vtest::ViewTest::SetUp();
    /* a fixed theme, whatever the machine's settings */
    GtkIconTheme *theme = gtk_icon_theme_get_default();
    const gchar *search[] = {"/usr/share/icons"};
    gtk_icon_theme_set_search_path(theme, search, 1);
    g_object_set(gtk_settings_get_default(), "gtk-icon-theme-name", "gnome", nullptr);
    gtk_rc_parse_string("gtk-font-name = \"DejaVu Sans 10\"\n");

    folder_ = dir_ + "/Fixture";
    g_mkdir(folder_.c_str(), 0755);
    for (const char *d : {"Music", "Projects"})
      g_mkdir((folder_ + "/" + d).c_str(), 0755);
    qtest::write_file(folder_ + "/notes.txt", "some notes\n");
    qtest::write_file(folder_ + "/cut-me.txt", "moved soon\n");
    qtest::write_file(folder_ + "/secret.txt", "hidden\n");
    chmod((folder_ + "/secret.txt").c_str(), 0);
    symlink("notes.txt", (folder_ + "/link-to-notes").c_str());
    image("sunset.png", 240, 160, 0xff8020);
    image("sea.png", 160, 240, 0x2060e0);
  }
  void TearDown() override
  {
    chmod((folder_ + "/secret.txt").c_str(), 0644);
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    vtest::ViewTest::TearDown();
  }

  /* A gradient image of width x height towards rgb. */
  void image(const char *name, int width, int height, guint32 rgb)
  {
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar *pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        guchar *px = pixels + y * stride + x * 3;
        px[0] = guchar(((rgb >> 16) & 0xff) * y / height);
        px[1] = guchar(((rgb >> 8) & 0xff) * x / width);
        px[2] = guchar((rgb & 0xff) * (x + y) / (width + height));
      }
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, (folder_ + "/" + name).c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
  }

  /* Saves the toplevel as name.png; the number of distinct colours in it. */
  size_t shoot(const std::string &name)
  {
    gtk_widget_queue_draw(window_);
    gdk_window_process_all_updates();
    mtest::spin_for(150);
    gint w, h;
    gdk_drawable_get_size(window_->window, &w, &h);
    GdkPixbuf *shot = gdk_pixbuf_get_from_drawable(nullptr, window_->window, nullptr, 0, 0, 0, 0,
                                                   w, h);
    EXPECT_NE(shot, nullptr);
    if (shot == nullptr)
      return 0;
    folvan::CharPtr cwd(g_get_current_dir());
    const std::string dir = std::string(cwd.get()) + "/view-screenshots";
    g_mkdir_with_parents(dir.c_str(), 0755);
    EXPECT_TRUE(gdk_pixbuf_save(shot, (dir + "/" + name + ".png").c_str(), "png", nullptr,
                                nullptr));
    std::set<guint32> colours;
    const guchar *pixels = gdk_pixbuf_get_pixels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const guchar *px = pixels + y * stride + x * n;
        colours.insert(guint32(px[0]) << 16 | guint32(px[1]) << 8 | px[2]);
      }
    g_object_unref(shot);
    return colours.size();
  }

  std::string folder_;
};

TEST_F(Screenshots, EveryViewAtNormalAndLargestZoom)
{
  struct Case {
    const char *name;
    GtkWidget *(*make)();
    gint flags;
  } cases[] = {
      {"icon", folvan_icon_view_new, 3},
      {"thumbnails", folvan_thumbnails_view_new, 15},
      {"compact", folvan_compact_view_new, 3},
      {"details", folvan_details_view_new, 3},
  };
  for (const auto &c : cases) {
    GtkWidget *view = c.make();
    g_object_set(view, "view-flags", c.flags, nullptr);
    show(view, folder_, 8, 720, 480);
    select({"notes.txt"});
    folvan::ObjectPtr<FolvanClipboardManager> clipboard(
        folvan_clipboard_manager_get_for_display(gdk_display_get_default()));
    folvan::FilePtr cut = mtest::file_of(folder_ + "/cut-me.txt");
    GList cut_list = {cut.get(), nullptr, nullptr};
    folvan_clipboard_manager_cut_files(clipboard.get(), &cut_list);
    for (FolvanZoomLevel zoom : {FOLVAN_ZOOM_LEVEL_NORMAL, FOLVAN_ZOOM_LEVEL_LARGEST}) {
      folvan_view_set_zoom_level(FOLVAN_VIEW(view_), zoom);
      if (c.flags & 8) /* the thumbnails come from the generator's thread */
        mtest::spin_for(1500);
      const std::string name =
          std::string(c.name) + (zoom == FOLVAN_ZOOM_LEVEL_NORMAL ? "-normal" : "-largest");
      EXPECT_GT(shoot(name), 30u) << name << " looks blank";
    }
    gtk_widget_destroy(window_);
    window_ = nullptr;
    mtest::spin_for(50);
  }
}

} // namespace
