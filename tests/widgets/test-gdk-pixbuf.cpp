// The image helpers: scaling with and without the aspect ratio, translucency, brightening,
// framing, and loading at a maximum size with its errors.

#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <string>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "widgets/qel-gdk-pixbuf.h"

using folvan::ErrorPtr;
using Pixbuf = folvan::ObjectPtr<GdkPixbuf>;

namespace
{

// The colour is packed as 0xRRGGBBAA. Without an alpha channel the last byte has no place to go
// and is ignored.
Pixbuf solid(int w, int h, guint32 rgba, bool alpha = true)
{
  Pixbuf p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, w, h));
  gdk_pixbuf_fill(p.get(), rgba);
  return p;
}

const guchar *pixel(GdkPixbuf *p, int x, int y)
{
  // Rows lie rowstride bytes apart, which can be more than width * channels because of padding.
  // The pointer is borrowed from the pixbuf and the coordinates are not checked.
  return gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * gdk_pixbuf_get_n_channels(p);
}

} // namespace

TEST(GdkPixbuf, ScalesDownIntoTheBox)
{
  const struct {
    int w, h;
    bool keep;
    int box_w, box_h, want_w, want_h;
  } cases[] = {
      {100, 50, true, 40, 40, 40, 20},  /* aspect kept */
      {100, 50, false, 40, 40, 40, 40}, /* box filled */
      {30, 20, true, 40, 40, 30, 20},   /* fits: unscaled */
      {1000, 1, true, 10, 10, 10, 1},   /* never below one pixel */
  };
  // With the aspect kept, the tighter side decides: 100 x 50 into 40 x 40 shrinks by 0.4 to 40 x
  // 20. For 1000 x 1 into 10 x 10 the factor is 0.01, and the height of 0.01 is raised to 1.
  for (const auto &c : cases) {
    Pixbuf src = solid(c.w, c.h, 0xff0000ff);
    Pixbuf out(qel_gdk_pixbuf_scale_down(src.get(), c.keep, c.box_w, c.box_h));
    ASSERT_TRUE(out);
    EXPECT_EQ(gdk_pixbuf_get_width(out.get()), c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(gdk_pixbuf_get_height(out.get()), c.want_h) << c.w << "x" << c.h;
    // Both smart pointers own a reference, so the function has to hand out a new one even when it
    // returns its argument; otherwise the image would be released twice.
    if (c.want_w == c.w && c.want_h == c.h) {
      EXPECT_EQ(out.get(), src.get()) << "an image that fits is returned itself";
    }
  }
  Pixbuf tall = solid(50, 100, 0xff0000ff);
  // Unlike the calls above, this one enlarges: the height of 100, the longer side, becomes 200 and
  // the width doubles with it from 50 to 100.
  Pixbuf up(qel_gdk_pixbuf_scale_ratio(tall.get(), 200));
  EXPECT_EQ(gdk_pixbuf_get_width(up.get()), 100);
  EXPECT_EQ(gdk_pixbuf_get_height(up.get()), 200);
}

TEST(GdkPixbuf, LucentScalesAlphaAndBrightenLiftsColours)
{
  // Made without alpha, so the helper has to add the channel itself and treat the missing alpha as
  // fully opaque.
  Pixbuf opaque = solid(4, 4, 0x80402000, false);
  Pixbuf none(qel_gdk_pixbuf_lucent(opaque.get(), 0));
  Pixbuf half(qel_gdk_pixbuf_lucent(opaque.get(), 50));
  Pixbuf full(qel_gdk_pixbuf_lucent(opaque.get(), 100));
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(none.get()));
  EXPECT_EQ(pixel(none.get(), 1, 1)[3], 0);
  // 255 * 50 / 100 is 127.5, cut down to 127 rather than rounded up.
  EXPECT_EQ(pixel(half.get(), 1, 1)[3], 127);
  EXPECT_EQ(pixel(full.get(), 1, 1)[3], 255);
  EXPECT_EQ(pixel(full.get(), 1, 1)[0], 0x80) << "colours unchanged";

  Pixbuf src = solid(2, 2, 0x10f0807f);
  Pixbuf bright(qel_gdk_pixbuf_brighten(src.get()));
  const guchar *p = pixel(bright.get(), 0, 0);
  // An eighth of the value plus 24 is added to each colour: 16 + 2 + 24 = 42.
  EXPECT_EQ(p[0], 0x10 + 0x10 / 8 + 24);
  // 240 + 30 + 24 = 294 does not fit into a byte; without the clamp it would wrap to a dark 38.
  EXPECT_EQ(p[1], 255) << "clamped";
  EXPECT_EQ(p[2], 0x80 + 0x80 / 8 + 24);
  EXPECT_EQ(p[3], 0x7f) << "alpha unchanged";
}

/* A 6 x 6 frame with margins of 2: corners red, edges green, middle blue. */
TEST(GdkPixbuf, FramePlacesCornersTilesEdgesAndTheSource)
{
  Pixbuf frame = solid(6, 6, 0x00ff00ff);
  // A sub-pixbuf shares its parent's pixels, so filling the four temporary 2 x 2 views paints the
  // corners of the frame itself. The frame's centre stays green, so blue in the result can come
  // from the source alone.
  for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {0, 4}, {4, 4}})
    gdk_pixbuf_fill(Pixbuf(gdk_pixbuf_new_subpixbuf(frame.get(), x, y, 2, 2)).get(), 0xff0000ff);
  Pixbuf src = solid(7, 5, 0x0000ffff, false);
  Pixbuf out(qel_gdk_pixbuf_frame(src.get(), frame.get(), 2, 2, 2, 2));
  ASSERT_TRUE(out);
  // The source's size plus both margins: 7 + 2 + 2 = 11 wide and 5 + 2 + 2 = 9 high.
  EXPECT_EQ(gdk_pixbuf_get_width(out.get()), 11);
  EXPECT_EQ(gdk_pixbuf_get_height(out.get()), 9);
  // Points chosen at the seams. The source covers x 2..8 and y 2..6, so (8, 1) is the last column
  // of the top edge, where a tile of width 2 has to be cut to fill 7 pixels, and (9, 0) is the
  // first column of the right corner.
  const struct {
    int x, y;
    guint32 rgb;
  } expect[] = {{0, 0, 0xff0000}, {10, 8, 0xff0000}, {9, 0, 0xff0000}, {5, 0, 0x00ff00},
                {8, 1, 0x00ff00}, {0, 5, 0x00ff00},  {5, 4, 0x0000ff}};
  for (const auto &e : expect) {
    const guchar *p = pixel(out.get(), e.x, e.y);
    // Three bytes are packed as 0xRRGGBB; alpha is left out, so the check holds whether or not the
    // result has that channel.
    EXPECT_EQ((guint32)(p[0] << 16 | p[1] << 8 | p[2]), e.rgb) << e.x << "," << e.y;
  }
}

TEST(GdkPixbuf, LoadsNoLargerThanTheBox)
{
  /* the image library recognises SVG by content through the system's MIME data, which the
   * sandbox's XDG_DATA_DIRS hides; read it from the system folder, as the program does */
  g_setenv("XDG_DATA_DIRS", (qtest::sandbox() + "/system/share:/usr/share").c_str(), TRUE);
  const std::string dir = qtest::make_temp_dir("pixbuf");
  const std::string svg = dir + "/wide.svg";
  qtest::write_file(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                         "<rect width='200' height='100' fill='red'/></svg>");
  const std::string png = dir + "/small.png";
  ASSERT_TRUE(gdk_pixbuf_save(solid(30, 20, 0xff00ffff).get(), png.c_str(), "png", nullptr, NULL));
  // The 200 x 100 drawing shrinks by 0.24 to 48 x 24, or fills the box when the aspect is dropped.
  // The 30 x 20 picture fits already and must not grow.
  const struct {
    const std::string *file;
    bool keep;
    int want_w, want_h;
  } cases[] = {{&svg, true, 48, 24}, {&svg, false, 48, 48}, {&png, true, 30, 20}};
  for (const auto &c : cases) {
    ErrorPtr error;
    Pixbuf p(qel_gdk_pixbuf_new_from_file_at_max_size(c.file->c_str(), 48, 48, c.keep, error.out()));
    ASSERT_TRUE(p) << *c.file << ": " << (error ? error->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(p.get()), c.want_w) << *c.file;
    EXPECT_EQ(gdk_pixbuf_get_height(p.get()), c.want_h) << *c.file;
  }
}

TEST(GdkPixbuf, LoadFailuresSayWhy)
{
  const std::string dir = qtest::make_temp_dir("pixbuf");
  // The eight bytes are the genuine PNG signature, so the file is recognised as PNG and the
  // failure comes from decoding what follows.
  qtest::write_file(dir + "/broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage");
  qtest::write_file(dir + "/empty.png", "");
  const struct {
    std::string file;
    GQuark domain;
    // -1 means that just the domain is checked. Such rows also have an empty text, which find()
    // locates in any message.
    int code;
    const char *text;
  } cases[] = {
      {dir + "/missing.png", G_FILE_ERROR, G_FILE_ERROR_NOENT, "Failed to open file"},
      {dir, G_FILE_ERROR, G_FILE_ERROR_INVAL, "Failed to open file"},
      {dir + "/broken.png", GDK_PIXBUF_ERROR, -1, ""},
      {dir + "/empty.png", GDK_PIXBUF_ERROR, -1, ""},
  };
  for (const auto &c : cases) {
    ErrorPtr error;
    Pixbuf p(qel_gdk_pixbuf_new_from_file_at_max_size(c.file.c_str(), 48, 48, TRUE, error.out()));
    EXPECT_FALSE(p) << c.file;
    // Fatal on purpose: the lines below read through the error pointer.
    ASSERT_TRUE(error) << c.file;
    EXPECT_EQ(error->domain, c.domain) << c.file << ": " << error->message;
    if (c.code >= 0) {
      EXPECT_EQ(error->code, c.code) << c.file;
    }
    EXPECT_NE(std::string(error->message).find(c.text), std::string::npos) << error->message;
  }
}
