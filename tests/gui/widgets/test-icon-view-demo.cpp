// The demonstration program on a folder of every kind of entry (folders, text files, an
// image with its thumbnail, a symbolic link, an unreadable file, a cut file), at the normal
// and the largest zoom. The
// screenshots stay in the build folder (tests/screenshots) for people to look at.

#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

#include "base/folvan-owned.h"
#include "gui/model/folvan-enum-types.h"
#include "tests/support/quintrel-test.h"

namespace
{

std::string make_fixture()
{
  const std::string dir = qtest::make_temp_dir("demo");
  for (const char *folder : {"/Documents", "/Music"})
    g_mkdir((dir + folder).c_str(), 0755);
  qtest::write_file(dir + "/notes.txt", "a few notes\n");
  qtest::write_file(dir + "/readme.md", "# read me\n");
  GdkPixbuf *photo = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 400, 300); /* larger than an icon: it gets a thumbnail */
  gdk_pixbuf_fill(photo, 0xe08020ff);
  EXPECT_TRUE(gdk_pixbuf_save(photo, (dir + "/photo.png").c_str(), "png", nullptr, NULL));
  g_object_unref(photo);
  EXPECT_EQ(symlink("notes.txt", (dir + "/link-to-notes").c_str()), 0);
  qtest::write_file(dir + "/private.txt", "secret\n", 0000);
  return dir;
}

/* Share of pixels that are not the background colour of the top-left corner. */
double drawn_share(GdkPixbuf *shot)
{
  const int n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guchar *pixels = gdk_pixbuf_get_pixels(shot);
  int drawn = 0;
  const int w = gdk_pixbuf_get_width(shot), h = gdk_pixbuf_get_height(shot);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (memcmp(pixels + y * stride + x * n, pixels, 3) != 0)
        drawn++;
  return (double)drawn / (w * h);
}

/* New: the PNG in file. By type: the sandbox has no MIME data to recognise it by content. */
GdkPixbuf *load_png(const std::string &file)
{
  const std::string data = qtest::read_file(file);
  GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GdkPixbuf *pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, (const guchar *)data.data(), data.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr))
    pixbuf = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
  else
    gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  return pixbuf;
}

} // namespace

TEST(IconViewDemo, ScreenshotsAtNormalAndLargestZoom)
{
  const std::string dir = make_fixture();
  const std::string rc = qtest::sandbox() + "/demo-gtkrc";
  qtest::write_file(rc, "gtk-icon-theme-name = \"Adwaita\"\ngtk-font-name = \"DejaVu Sans 9\"\n");
  const std::string shots = std::string(QUINTREL_TEST_BINARY_DIR) + "/screenshots";
  g_mkdir_with_parents(shots.c_str(), 0755);
  const struct {
    FolvanZoomLevel zoom;
    const char *name;
  } zooms[] = {{FOLVAN_ZOOM_LEVEL_NORMAL, "icon-view-demo-normal.png"},
               {(FolvanZoomLevel)(FOLVAN_ZOOM_N_LEVELS - 1), "icon-view-demo-largest.png"}};
  for (const auto &z : zooms) {
    const std::string size = std::to_string((int)folvan_zoom_level_to_icon_size(z.zoom));
    const std::string file = shots + "/" + z.name;
    g_unlink(file.c_str());
    /* the icon theme lives in the system's data folder, which the sandbox hides */
    qtest::Result r = qtest::run(
        {std::string(QUINTREL_TEST_BINARY_DIR) + "/qel-icon-view-demo", dir, size, file,
         "readme.md" /* shown as cut */},
        {"GTK2_RC_FILES=" + rc, "XDG_DATA_DIRS=/usr/local/share:/usr/share"});
    ASSERT_EQ(r.status, 0) << r.err;
    folvan::ObjectPtr<GdkPixbuf> shot(load_png(file));
    ASSERT_TRUE(shot) << file;
    EXPECT_EQ(gdk_pixbuf_get_width(shot.get()), 800);
    EXPECT_EQ(gdk_pixbuf_get_height(shot.get()), 600);
    /* icons and labels, not an empty window */
    EXPECT_GT(drawn_share(shot.get()), 0.01) << file;
  }
}
