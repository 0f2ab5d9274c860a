// The icon factory: one image per name and size while it is held, the ring of recent images
// and the sweep, theme changes, thumbnail classes and frames, thumbnails found, requested and
// dropped when their file changed, and every legacy icon name visible on the installed themes.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <utime.h>
#include <string>
#include <vector>

#include "gui/model/folvan-icon-factory.h"
#include "gui/model/folvan-thumbnail-generator.h"
#include "tests/gui/model/model-test-util.h"

using folvan::FilePtr;
using mtest::file_of;

namespace
{

using PixbufPtr = folvan::ObjectPtr<GdkPixbuf>;
using FactoryPtr = folvan::ObjectPtr<FolvanIconFactory>;

/* A theme of the machine's icon folders (the test's own XDG folders hold none). */
folvan::ObjectPtr<GtkIconTheme> installed_theme(const char *name)
{
  // GTK refuses a custom theme name on the theme object it shares per screen, so a new object is
  // made here; the caller owns it.
  folvan::ObjectPtr<GtkIconTheme> theme(gtk_icon_theme_new());
  const gchar *search[] = {"/usr/share/icons"};
  // This replaces the default search path instead of adding to it, so the environment's data
  // folders have no say in which theme is found. The array needs no terminator because its length
  // is passed.
  gtk_icon_theme_set_search_path(theme.get(), search, 1);
  gtk_icon_theme_set_custom_theme(theme.get(), name);
  return theme;
}

/* TRUE when some pixel is visible: not transparent, and not all the same colour. */
bool visible(GdkPixbuf *p)
{
  // Rows may be padded, so the distance between two rows can exceed width times channels; pixels
  // are addressed through the stride.
  const int n = gdk_pixbuf_get_n_channels(p), stride = gdk_pixbuf_get_rowstride(p);
  const guchar *px = gdk_pixbuf_get_pixels(p);
  bool opaque = false, varied = false;
  for (int y = 0; y < gdk_pixbuf_get_height(p); y++)
    for (int x = 0; x < gdk_pixbuf_get_width(p); x++) {
      const guchar *q = px + y * stride + x * n;
      // An image without an alpha channel has no fourth byte to read and counts as opaque from its
      // first pixel on.
      opaque |= n < 4 || q[3] > 0;
      // The three colour bytes are compared with those of the top left pixel, so a solid square
      // leaves this false and is reported as not visible.
      varied |= memcmp(q, px, 3) != 0;
    }
  return opaque && varied;
}

// Compares by content, for equal pictures that may be separate objects. Size and channel count
// have to match first, because the loop reads both buffers with the dimensions of the first image.
bool same_pixels(GdkPixbuf *a, GdkPixbuf *b)
{
  const int w = gdk_pixbuf_get_width(a), h = gdk_pixbuf_get_height(a);
  if (w != gdk_pixbuf_get_width(b) || h != gdk_pixbuf_get_height(b) ||
      gdk_pixbuf_get_n_channels(a) != gdk_pixbuf_get_n_channels(b))
    return false;
  // Rows are compared one by one because the strides may differ and padding bytes have no defined
  // content. For a 48 pixel wide image with alpha, 192 bytes per row count.
  for (int y = 0; y < h; y++)
    if (memcmp(gdk_pixbuf_get_pixels(a) + y * gdk_pixbuf_get_rowstride(a),
               gdk_pixbuf_get_pixels(b) + y * gdk_pixbuf_get_rowstride(b),
               (size_t)w * gdk_pixbuf_get_n_channels(a)) != 0)
      return false;
  return true;
}

// The colour reads 0xRRGGBBAA, so the default has the red byte 0x33 that the frame test looks for.
// Without alpha the last byte has no effect.
PixbufPtr solid(int w, int h, bool alpha = false, guint32 rgba = 0x336699ff)
{
  PixbufPtr p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h));
  gdk_pixbuf_fill(p.get(), rgba);
  return p;
}

// Gives a test its own theme object and the factory belonging to it, so images cached and settings
// switched on by one test do not reach the next. Picture files go into the folder dir_ of the base
// fixture.
class IconFactory : public mtest::VfsTest
{
protected:
  static void SetUpTestSuite()
  {
    mtest::VfsTest::SetUpTestSuite();
  }
  // A fatal failure here keeps the test body from running, but TearDown still runs, which is why
  // it has to cope with pointers that were never set.
  void SetUp() override
  {
    /* a missing display fails every test rather than skipping them */
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
    mtest::VfsTest::SetUp();
    theme_ = installed_theme("gnome");
    factory_.reset(folvan_icon_factory_get_for_icon_theme(theme_.get()));
  }
  void TearDown() override
  {
    // Released in the reverse order of SetUp: the factory before the theme it was made for, and
    // both before the base fixture cleans up.
    factory_.reset();
    theme_.reset();
    mtest::VfsTest::TearDown();
  }

  // Writes a one-coloured picture into the test folder and returns its path. An existing file of
  // that name is overwritten, which the test of a changing picture uses.
  std::string png(const std::string &name, int w, int h)
  {
    const std::string path = dir_ + "/" + name;
    PixbufPtr p = solid(w, h);
    EXPECT_TRUE(gdk_pixbuf_save(p.get(), path.c_str(), "png", nullptr, nullptr));
    return path;
  }

  /* Runs the main loop until the generators have nothing left to do. */
  void drain()
  {
    // There is one generator per thumbnail class, 0 to 2, each with its own queue. A timeout ends
    // this helper with a fatal failure but does not by itself stop the calling test.
    for (int c = 0; c < 3; c++) {
      FolvanThumbnailGenerator *g = _folvan_icon_factory_get_generator(factory_.get(), c);
      ASSERT_TRUE(mtest::spin_until([&] { return _folvan_thumbnail_generator_queue_length(g) == 0; }));
    }
    // An empty queue does not prove that the replies have been handled, so the loop runs a little
    // longer to let pending callbacks change the file states that the tests check next.
    mtest::spin_for(30);
  }

  // Kept by the fixture because a test emits "changed" on it to make the factory drop its images.
  folvan::ObjectPtr<GtkIconTheme> theme_;
  FactoryPtr factory_;
};

TEST_F(IconFactory, OneFactoryPerThemeAndOneImagePerNameAndSize)
{
  FactoryPtr again(folvan_icon_factory_get_for_icon_theme(theme_.get()));
  EXPECT_EQ(again.get(), factory_.get());

  // The pointers are compared, not the pixels: an equal name and size must give the very same
  // object while it is held, and another size a different one.
  PixbufPtr a(folvan_icon_factory_load_icon(factory_.get(), "gnome-fs-directory", 48, 48, FALSE));
  PixbufPtr b(folvan_icon_factory_load_icon(factory_.get(), "gnome-fs-directory", 48, 48, FALSE));
  PixbufPtr c(folvan_icon_factory_load_icon(factory_.get(), "gnome-fs-directory", 32, 32, FALSE));
  ASSERT_TRUE(a && c);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_NE(a.get(), c.get());
  EXPECT_EQ(gdk_pixbuf_get_width(c.get()), 32);

  EXPECT_FALSE(folvan_icon_factory_load_icon(factory_.get(), "no-such-icon-anywhere", 48, 48, FALSE));
  PixbufPtr fallback(folvan_icon_factory_load_icon(factory_.get(), "", 40, 40, TRUE));
  ASSERT_TRUE(fallback);
  EXPECT_TRUE(visible(fallback.get()));
  // An upper bound, not an exact size: the image may be smaller than asked for but must fit the 40
  // pixels.
  EXPECT_LE(gdk_pixbuf_get_width(fallback.get()), 40);
}

TEST_F(IconFactory, TheRingKeepsTheLast32AndTheSweepFreesTheRest)
{
  // Has to exceed the ring size by more than one, so that some images fall out of the ring besides
  // the first, which the test holds. With a ring of 32, images 1 to 7 fall out and 8 to 39 stay.
  constexpr int kLoaded = 40;
  // Sized once and never grown, because the addresses of its elements are registered as weak
  // pointers and a reallocation would leave GObject writing to freed memory.
  std::vector<GdkPixbuf *> weak(kLoaded);
  for (int i = 0; i < kLoaded; i++) {
    GdkPixbuf *p = folvan_icon_factory_load_icon(factory_.get(), "gnome-fs-regular", 16 + i, 16 + i, FALSE);
    ASSERT_NE(p, nullptr);
    weak[i] = p;
    // GObject sets the element to null when the image is destroyed, so the vector shows which
    // images are alive without keeping them alive.
    g_object_add_weak_pointer(G_OBJECT(p), reinterpret_cast<gpointer *>(&weak[i]));
    if (i != 0) /* the test keeps showing the first */
      g_object_unref(p);
  }
  // Images that have left the ring are still counted here; it takes the sweep to remove their
  // entries.
  EXPECT_EQ(_folvan_icon_factory_cache_size(factory_.get()), (guint)kLoaded);
  ASSERT_TRUE(_folvan_icon_factory_sweep_now(factory_.get())) << "the sweep was scheduled";

  EXPECT_NE(weak[0], nullptr) << "still shown: it survives";
  for (int i = 1; i < kLoaded - FOLVAN_ICON_FACTORY_RING_SIZE; i++)
    EXPECT_EQ(weak[i], nullptr) << "image " << i << " left the ring and nobody holds it";
  for (int i = kLoaded - FOLVAN_ICON_FACTORY_RING_SIZE; i < kLoaded; i++)
    EXPECT_NE(weak[i], nullptr) << "image " << i << " is in the ring";
  // The 32 images of the ring and the first one, which the test holds: 33 entries.
  EXPECT_EQ(_folvan_icon_factory_cache_size(factory_.get()), 1u + FOLVAN_ICON_FACTORY_RING_SIZE);
  EXPECT_FALSE(_folvan_icon_factory_sweep_now(factory_.get())) << "one sweep per scheduling";

  /* touching an image already in the ring does not push another out */
  PixbufPtr again(folvan_icon_factory_load_icon(factory_.get(), "gnome-fs-regular", 16 + kLoaded - 1,
                                                16 + kLoaded - 1, FALSE));
  // Image 39 was the last one loaded, so it is already in the ring. Were it entered a second time,
  // the oldest, image 8, would be pushed out and the next sweep would free it.
  EXPECT_EQ(again.get(), weak[kLoaded - 1]);
  _folvan_icon_factory_sweep_now(factory_.get());
  EXPECT_NE(weak[kLoaded - FOLVAN_ICON_FACTORY_RING_SIZE], nullptr);
  // Given back before the theme change, since the test's own reference would keep image 39 alive
  // and fail the loop below.
  again.reset();

  g_signal_emit_by_name(theme_.get(), "changed");
  EXPECT_EQ(_folvan_icon_factory_cache_size(factory_.get()), 0u) << "a theme change empties the cache";
  for (int i = 1; i < kLoaded; i++)
    EXPECT_EQ(weak[i], nullptr) << "and the ring";
  // This is the test's own reference. The image must die with it, which proves that the factory
  // has kept none.
  g_object_unref(weak[0]);
  EXPECT_EQ(weak[0], nullptr);
}

TEST_F(IconFactory, ThumbnailClassesAndFrames)
{
  // Sizes beyond the largest class stay in class 2, as 2000 × 2000 shows.
  const struct {
    int w, h, klass;
  } classes[] = {{48, 48, 0}, {160, 120, 0}, {200, 200, 1}, {600, 400, 2}, {2000, 2000, 2}};
  for (const auto &c : classes)
    EXPECT_EQ(_folvan_icon_factory_thumb_class(c.w, c.h), c.klass) << c.w << "x" << c.h;

  PixbufPtr big = solid(160, 120);
  PixbufPtr framed(_folvan_icon_factory_frame_thumbnail(big.get()));
  // The frame adds 9 pixels each way, so 160 × 120 becomes 169 × 129: 3 before the image and 6
  // after it.
  EXPECT_EQ(gdk_pixbuf_get_width(framed.get()), 169);
  EXPECT_EQ(gdk_pixbuf_get_height(framed.get()), 129);
  /* the image sits at (3, 3), the outline around it */
  const guchar *px = gdk_pixbuf_get_pixels(framed.get());
  const int stride = gdk_pixbuf_get_rowstride(framed.get());
  // The framed image has alpha, hence 4 bytes per pixel. This is the red byte of pixel (3, 3), the
  // first one of the picture itself.
  EXPECT_EQ(px[3 * stride + 3 * 4 + 0], 0x33);
  EXPECT_EQ(px[2 * stride + 2 * 4 + 3], 0xff) << "opaque outline";

  // A small image is returned as it is, without a copy. Both pointers give up a reference at the
  // end, so the function has to return one of its own.
  PixbufPtr small = solid(100, 75);
  PixbufPtr unframed(_folvan_icon_factory_frame_thumbnail(small.get()));
  EXPECT_EQ(unframed.get(), small.get());

  PixbufPtr corner = solid(160, 120, true);
  // Byte 3 is the alpha of the top left pixel. One transparent corner is enough for the picture to
  // be left without a frame.
  gdk_pixbuf_get_pixels(corner.get())[3] = 0; /* a transparent corner pixel */
  PixbufPtr kept(_folvan_icon_factory_frame_thumbnail(corner.get()));
  EXPECT_EQ(kept.get(), corner.get());
}

TEST_F(IconFactory, ThumbnailFilesOfTheCacheAreFramedOthersAreNot)
{
  const std::string cache = qtest::home() + "/.cache/thumbnails/normal";
  const std::string legacy = qtest::home() + "/.thumbnails/normal";
  g_mkdir_with_parents(cache.c_str(), 0700);
  g_mkdir_with_parents(legacy.c_str(), 0700);
  // The pictures are saved and requested at 160 × 120, a size that gets a frame when framed at
  // all, so the width alone tells the cases apart: 169 or 160.
  const struct {
    std::string file;
    int width; /* as loaded at 160 × 120 */
  } cases[] = {
      {cache + "/a.png", 169},
      {legacy + "/b.png", 169},
      /* a folder merely named like one is not the cache */
      {dir_ + "/.thumbnails/c.png", 160},
      {dir_ + "/plain.png", 160},
  };
  for (const auto &c : cases) {
    folvan::CharPtr parent(g_path_get_dirname(c.file.c_str()));
    g_mkdir_with_parents(parent.get(), 0700);
    PixbufPtr p = solid(160, 120);
    ASSERT_TRUE(gdk_pixbuf_save(p.get(), c.file.c_str(), "png", nullptr, nullptr));
    PixbufPtr loaded(folvan_icon_factory_load_icon(factory_.get(), c.file.c_str(), 160, 120, FALSE));
    ASSERT_TRUE(loaded) << c.file;
    EXPECT_EQ(gdk_pixbuf_get_width(loaded.get()), c.width) << c.file;
  }
}

TEST_F(IconFactory, AThumbnailIsRequestedThenShownAndDroppedWhenItsFileChanges)
{
  folvan_icon_factory_set_show_thumbnails(factory_.get(), TRUE);
  const std::string name = png("photo.png", 640, 480);
  FilePtr file = file_of(name);
  // Held through the whole test, so that the factory hands out this same object whenever a
  // thumbnail is still loading and the pointers can be compared.
  PixbufPtr loading(folvan_icon_factory_load_icon(factory_.get(), "gnome-fs-loading-icon", 96, 96, FALSE));
  ASSERT_TRUE(loading);

  PixbufPtr first(folvan_icon_factory_load_file_icon(factory_.get(), file.get(),
                                                     FOLVAN_FILE_ICON_STATE_DEFAULT, 96, 96, 0));
  EXPECT_EQ(first.get(), loading.get()) << "loading until the thumbnail arrives";
  EXPECT_EQ(folvan_file_get_thumb_state(file.get()), FOLVAN_FILE_THUMB_STATE_LOADING);
  drain();
  EXPECT_EQ(folvan_file_get_thumb_state(file.get()), FOLVAN_FILE_THUMB_STATE_UNKNOWN)
      << "the reply's \"changed\"";

  // The state went back to unknown, so this call looks for the thumbnail again and finds the file
  // made meanwhile. The 640 × 480 picture gives 160 × 120, plus 9 for the frame.
  PixbufPtr thumb(folvan_icon_factory_load_file_icon(factory_.get(), file.get(),
                                                     FOLVAN_FILE_ICON_STATE_DEFAULT, 96, 96, 0));
  ASSERT_TRUE(thumb);
  EXPECT_EQ(gdk_pixbuf_get_width(thumb.get()), 169) << "the class image, framed";
  EXPECT_EQ(gdk_pixbuf_get_height(thumb.get()), 129);
  PixbufPtr again(folvan_icon_factory_load_file_icon(factory_.get(), file.get(),
                                                     FOLVAN_FILE_ICON_STATE_DEFAULT, 128, 128, 0));
  EXPECT_EQ(again.get(), thumb.get()) << "every size of a class shares the image";

  /* the picture changes: the cached thumbnail must not be shown for it */
  png("photo.png", 320, 320);
  // A modification time far in the past differs from the first picture's even when both were
  // written within the same second.
  struct utimbuf times = {1000000000, 1000000000};
  ASSERT_EQ(utime(name.c_str(), &times), 0);
  // The file object still has the old modification time until it is reloaded, and the thumbnail
  // would still match it.
  folvan_file_reload(file.get());
  PixbufPtr stale(folvan_icon_factory_load_file_icon(factory_.get(), file.get(),
                                                     FOLVAN_FILE_ICON_STATE_DEFAULT, 96, 96, 0));
  EXPECT_EQ(stale.get(), loading.get());
  drain();
  PixbufPtr fresh(folvan_icon_factory_load_file_icon(factory_.get(), file.get(),
                                                     FOLVAN_FILE_ICON_STATE_DEFAULT, 96, 96, 0));
  ASSERT_TRUE(fresh);
  // The old image is still held, so the new one cannot have been given the same address by chance.
  EXPECT_NE(fresh.get(), thumb.get());
  // A 320 × 320 picture is scaled to fit 160 × 120 and becomes 120 × 120, which is too small for a
  // frame.
  EXPECT_EQ(gdk_pixbuf_get_width(fresh.get()), 120) << "the square picture's thumbnail, unframed";
}

TEST_F(IconFactory, ALargeRequestGetsTheSmallThumbnailEnlargedAndAsksForItsOwn)
{
  folvan_icon_factory_set_show_thumbnails(factory_.get(), TRUE);
  FilePtr file = file_of(png("wide.png", 800, 600));
  // Loaded just to have the class 0 thumbnail made, which the larger request then finds.
  PixbufPtr p(folvan_icon_factory_load_file_icon(factory_.get(), file.get(),
                                                 FOLVAN_FILE_ICON_STATE_DEFAULT, 96, 96, 0));
  drain();
  PixbufPtr big(folvan_icon_factory_load_file_icon(factory_.get(), file.get(),
                                                   FOLVAN_FILE_ICON_STATE_DEFAULT, 512, 512, 0));
  ASSERT_TRUE(big);
  EXPECT_EQ(gdk_pixbuf_get_width(big.get()), 512);
  // The framed image of 169 × 129 is what gets enlarged: 129 × 512 / 169 is 390.8, rounded to 391.
  EXPECT_EQ(gdk_pixbuf_get_height(big.get()), 391);
  EXPECT_EQ(folvan_file_get_thumb_state(file.get()), FOLVAN_FILE_THUMB_STATE_LOADING)
      << "a class 1 thumbnail is on its way";
  drain();
  PixbufPtr own(folvan_icon_factory_load_file_icon(factory_.get(), file.get(),
                                                   FOLVAN_FILE_ICON_STATE_DEFAULT, 512, 512, 0));
  // The thumbnail made for this class is 512 wide and gets its 9 frame pixels on top, so the
  // result is wider than the size asked for.
  EXPECT_EQ(gdk_pixbuf_get_width(own.get()), 512 + 9);
}

TEST_F(IconFactory, AFileThatCannotBeThumbnailedGetsItsIconWithoutAnotherRequest)
{
  folvan_icon_factory_set_show_thumbnails(factory_.get(), TRUE);
  qtest::write_file(dir_ + "/notes.txt", "hello");
  FilePtr file = file_of(dir_ + "/notes.txt");
  PixbufPtr p(folvan_icon_factory_load_file_icon(factory_.get(), file.get(),
                                                 FOLVAN_FILE_ICON_STATE_DEFAULT, 48, 48, 0));
  ASSERT_TRUE(p);
  EXPECT_TRUE(visible(p.get()));
  // This state records that no thumbnail can be had, so later loads need not ask a generator.
  EXPECT_EQ(folvan_file_get_thumb_state(file.get()), FOLVAN_FILE_THUMB_STATE_NONE);
  for (int c = 0; c < 3; c++)
    EXPECT_EQ(_folvan_thumbnail_generator_queue_length(_folvan_icon_factory_get_generator(factory_.get(), c)), 0u);
}

TEST_F(IconFactory, EveryLegacyNameIsVisibleOnEveryInstalledTheme)
{
  g_mkdir_with_parents((qtest::home() + "/Desktop").c_str(), 0755);
  g_mkdir((dir_ + "/folder").c_str(), 0755);
  qtest::write_file(dir_ + "/text.txt", "text");
  qtest::write_file(dir_ + "/tool", "#!/bin/sh\n", 0755);
  qtest::write_file(dir_ + "/blob.unknown-type", std::string("\x01\x02\x03", 3));
  const std::string files[] = {qtest::home(), qtest::home() + "/Desktop", dir_ + "/folder",
                               dir_ + "/text.txt", dir_ + "/tool", dir_ + "/blob.unknown-type"};
  /* a theme with no icons at all must still show files */
  for (const char *theme_name : {"gnome", "Adwaita", "hicolor"}) {
    auto theme = installed_theme(theme_name);
    FactoryPtr factory(folvan_icon_factory_get_for_icon_theme(theme.get()));
    // The bare hicolor theme is not expected to have the legacy icons or any icon that differs
    // from the fallback; for it, a visible image is enough.
    const bool full_theme = strcmp(theme_name, "hicolor") != 0;
    if (full_theme)
      for (const gchar *const *name = _folvan_icon_factory_legacy_names(); *name != nullptr; name++) {
        PixbufPtr p(folvan_icon_factory_load_icon(factory.get(), *name, 48, 48, FALSE));
        EXPECT_TRUE(p && visible(p.get())) << theme_name << ": " << *name;
      }
    // The image for a name that leads nowhere, kept to recognise files that got no icon of their
    // own.
    PixbufPtr fallback(folvan_icon_factory_load_icon(factory.get(), nullptr, 48, 48, TRUE));
    for (const auto &f : files) {
      FilePtr file = file_of(f);
      for (auto state : {FOLVAN_FILE_ICON_STATE_DEFAULT, FOLVAN_FILE_ICON_STATE_DROP}) {
        PixbufPtr p(folvan_icon_factory_load_file_icon(factory.get(), file.get(), state, 48, 48, 0));
        ASSERT_TRUE(p) << theme_name << ": " << f;
        EXPECT_TRUE(visible(p.get())) << theme_name << ": " << f;
        if (full_theme) {
          // Pixels are compared because the fallback reached through a file could be another
          // object with the same picture.
          EXPECT_FALSE(same_pixels(p.get(), fallback.get()))
              << theme_name << ": " << f << " has an icon of the theme";
        }
      }
    }
  }
}

} // namespace
