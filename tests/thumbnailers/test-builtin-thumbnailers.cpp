// The two thumbnailers compiled into the program, run as the factory runs them: as internal
// commands of the staged executable, in child processes.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-jpeg.h"
#include "tests/support/quintrel-test.h"
#include "thumbnailers/folvan-vfs-font-thumbnailer.h"
#include "thumbnailers/folvan-vfs-font-thumbnailer-private.h"

namespace
{

using PixbufPtr = folvan::ObjectPtr<GdkPixbuf>;
// Checks the image and font thumbnailers by their exit status, error text and written images, and
// the font helpers for cropping, fitting and error texts by direct calls. The command tests share
// a fixture: the suite setup links the MIME data before the first child starts, internal runs one
// command in the staged program, and the results are read back from a folder made for that test.
// The crop tests need no child; they draw their own canvas in memory.
const char *kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char *kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
const char *kOpenType = "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf";
// These names select the internal command and also begin its error messages. The expected texts
// below spell them out again, so a renamed command needs both changed.
const char *kPixbuf = "quintrel-vfs-pixbuf-thumbnailer-1";
const char *kFont = "quintrel-vfs-font-thumbnailer-1";

class BuiltinThumbnailers : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // File types and the image library's format detection come from the system's MIME data.
    qtest::use_system_mime_data();
  }

  // gtest builds a new fixture object for each test, so this folder starts empty and a check that
  // no output exists cannot meet another test's file.
  std::string dir = qtest::make_temp_dir("in");

  static qtest::Result internal(const char *command, std::vector<std::string> args)
  {
    // args is the function's own copy, so putting the program and command in front leaves the
    // caller's case table unchanged.
    args.insert(args.begin(), {qtest::stage_bin("quintrel-vfs"), "--internal-command", command});
    return qtest::run(args);
  }
  std::string png(const std::string &name, int w, int h)
  {
    PixbufPtr p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h));
    // The colour is in RGBA order, so its last byte, 0x80, makes the picture half transparent.
    gdk_pixbuf_fill(p.get(), 0x10ff2080);
    std::string path = dir + "/" + name;
    EXPECT_TRUE(gdk_pixbuf_save(p.get(), path.c_str(), "png", nullptr, nullptr));
    return path;
  }
  static std::pair<int, int> size_of(const std::string &file)
  {
    // The -1 values remain when the file is missing, so such a file matches no expected size.
    int w = -1, h = -1;
    gdk_pixbuf_get_file_info(file.c_str(), &w, &h);
    return {w, h};
  }
};

TEST_F(BuiltinThumbnailers, ImageThumbnailerChecksItsArguments)
{
  std::string in = png("in.png", 400, 200), out = dir + "/out.png";
  // Sizes from 1 to 8192 pass, and the height defaults to the width, hence 8193x8193 from a single
  // number. A number with trailing characters, "12x", is reported as 0, not read as 12. The
  // accepted size is the one case that writes out, which is measured after the loop.
  const struct {
    std::vector<std::string> args;
    int status;
    const char *err;
  } cases[] = {
      {{"0", in, out}, 1, "quintrel-vfs-pixbuf-thumbnailer-1: Invalid size 0x0.\n"},
      {{"8193", in, out}, 1, "quintrel-vfs-pixbuf-thumbnailer-1: Invalid size 8193x8193.\n"},
      {{"100", in, out, "8193"}, 1, "quintrel-vfs-pixbuf-thumbnailer-1: Invalid size 100x8193.\n"},
      {{"12x", in, out}, 1, "quintrel-vfs-pixbuf-thumbnailer-1: Invalid size 0x0.\n"},
      {{"100", in},
       1,
       "Usage: quintrel-vfs-pixbuf-thumbnailer-1 <width> <input-file> <output-file> [<height>]\n"},
      {{"100", in, out, "1", "2"},
       1,
       "Usage: quintrel-vfs-pixbuf-thumbnailer-1 <width> <input-file> <output-file> [<height>]\n"},
      {{"8192", in, out}, 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto r = internal(kPixbuf, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
  // 8192 does not enlarge the image.
  EXPECT_EQ(size_of(out), std::make_pair(400, 200));
}

TEST_F(BuiltinThumbnailers, ImageThumbnailerScalesDownIntoWidthAndHeight)
{
  std::string in = png("wide.png", 400, 200), out = dir + "/t.png";
  // The picture of 400 × 200 keeps its proportions. A box of 100 × 100 scales it by 1/4 to 100 ×
  // 50, and one of 100 × 20 by 1/10 to 40 × 20. A box larger than the picture leaves its size
  // alone.
  const struct {
    std::vector<std::string> size;
    int w, h;
  } cases[] = {{{"100"}, 100, 50} /* the width is the height too */,
               {{"100", "20"}, 40, 20},
               {{"1000", "1000"}, 400, 200}};
  for (const auto &c : cases) {
    std::vector<std::string> args = {c.size[0], in, out};
    if (c.size.size() > 1)
      args.push_back(c.size[1]);
    auto r = internal(kPixbuf, args);
    // The cases write to the same file, so a failed run must stop here, or the previous case's
    // picture would be measured.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(size_of(out), std::make_pair(c.w, c.h));
  }
  std::string bad = dir + "/bad.gif";
  // The signature is that of a GIF but the rest is not, so the failure comes from the content.
  // Only the start and the end of the message are compared.
  qtest::write_file(bad, "GIF89a broken");
  auto r = internal(kPixbuf, {"64", bad, dir + "/bad-out.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("quintrel-vfs-pixbuf-thumbnailer-1: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - 2), ".\n") << r.err;
  EXPECT_FALSE(qtest::exists(dir + "/bad-out.png"));
}

TEST_F(BuiltinThumbnailers, ImageThumbnailerRefusesCanvasesTooLargeToDecode)
{
  // Found by fuzzing: a GIF of a few bytes whose canvas asks the image library for 17 GB.
  gint64 start = g_get_monotonic_time();
  std::string out = dir + "/huge.png";
  auto r = internal(kPixbuf, {"128", qtest::fixture("thumbnails/huge-canvas.gif"), out});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is too large."), std::string::npos) << r.err;
  EXPECT_FALSE(qtest::exists(out));
  // The limit is wall-clock time and includes starting the child; it catches a refusal that comes
  // only after long decoding work.
  EXPECT_LT(g_get_monotonic_time() - start, 5 * G_USEC_PER_SEC);
}

TEST_F(BuiltinThumbnailers, FontThumbnailerRendersTrueTypeAndOpenTypeAsRgbWithinTheSize)
{
  for (const char *font : {kDejaVu, kDejaVuBold, kOpenType})
    for (int size : {32, 64, 128}) {
      SCOPED_TRACE(testing::Message() << font << " at " << size);
      std::string out = dir + "/font.png";
      // Without this, the picture of the previous round could pass for this one's.
      g_unlink(out.c_str());
      auto r = internal(kFont, {"-i", font, "-o", out, "-s", std::to_string(size)});
      ASSERT_EQ(r.status, 0) << r.err;
      PixbufPtr p(gdk_pixbuf_new_from_file(out.c_str(), nullptr));
      ASSERT_TRUE(p);
      EXPECT_FALSE(gdk_pixbuf_get_has_alpha(p.get()));
      // The pixel loop below steps by three bytes, which holds only for RGB without alpha.
      EXPECT_EQ(gdk_pixbuf_get_n_channels(p.get()), 3);
      EXPECT_LE(gdk_pixbuf_get_width(p.get()), size);
      EXPECT_LE(gdk_pixbuf_get_height(p.get()), size);
      // Ink: dark pixels where the letters are.
      const guchar *px = gdk_pixbuf_get_pixels(p.get());
      // Rows may be padded, so each one starts at a multiple of the rowstride, not of width × 3.
      int rs = gdk_pixbuf_get_rowstride(p.get()), dark = 0;
      for (int y = 0; y < gdk_pixbuf_get_height(p.get()); y++)
        for (int x = 0; x < gdk_pixbuf_get_width(p.get()); x++)
          dark += px[y * rs + x * 3] < 64;
      // The threshold grows with the size: more than 16 dark pixels at 32, more than 64 at 128. A
      // blank picture fails.
      EXPECT_GT(dark, size / 2);
    }
}

TEST_F(BuiltinThumbnailers, FontThumbnailerFailsCleanly)
{
  std::string text = dir + "/not-a-font.ttf", out = dir + "/none.png";
  qtest::write_file(text, "hello");
  // The first two texts end in the messages for FreeType codes 0x02 and 0x01, which the last test
  // checks directly. Every case must fail before anything is written to out.
  const struct {
    std::vector<std::string> args;
    const char *err;
  } cases[] = {
      {{"-i", text, "-o", out},
       "quintrel-vfs-font-thumbnailer-1: Could not open the input file: unknown file format\n"},
      {{"-i", dir + "/missing.ttf", "-o", out},
       "quintrel-vfs-font-thumbnailer-1: Could not open the input file: cannot open resource\n"},
      {{"-o", out}, "quintrel-vfs-font-thumbnailer-1: No input file specified\n"},
      {{"-i", kDejaVu}, "quintrel-vfs-font-thumbnailer-1: No output file specified\n"},
      {{"-i", kDejaVu, "-o", out, "-s", "0"},
       "quintrel-vfs-font-thumbnailer-1: The specified size is invalid\n"},
      {{"-i", kDejaVu, "-o", out, "-s", "-4"},
       "quintrel-vfs-font-thumbnailer-1: The specified size is invalid\n"},
      {{"--frobnicate"}, "quintrel-vfs-font-thumbnailer-1: Unknown option --frobnicate\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto r = internal(kFont, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(qtest::exists(out));
  }
  // With a valid font the run gets as far as saving, and fails there because the command does not
  // create the missing folders.
  auto r = internal(kFont, {"-i", kDejaVu, "-o", dir + "/no/such/folder/x.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("quintrel-vfs-font-thumbnailer-1: Could not save thumbnail: ", 0), 0u)
      << r.err;
}

/* A white canvas with a black rectangle of ink. */
PixbufPtr canvas(int w, int h, int x, int y, int iw, int ih)
{
  PixbufPtr p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h));
  gdk_pixbuf_fill(p.get(), 0xFFFFFFFF);
  guchar *px = gdk_pixbuf_get_pixels(p.get());
  int rs = gdk_pixbuf_get_rowstride(p.get());
  // Nothing is clipped, so the rectangle must lie within the canvas. A width or height of 0 leaves
  // it all white.
  for (int j = y; j < y + ih; j++)
    for (int i = x; i < x + iw; i++)
      px[j * rs + i * 3] = px[j * rs + i * 3 + 1] = px[j * rs + i * 3 + 2] = 0;
  return p;
}

TEST(FontThumbnailerCrop, CropKeepsAMarginOfEightAndScalesToFit)
{
  // The crop starts 8 before the ink, but not below 0, and ends at the last ink column plus 8, but
  // at most w − 1. In the first case the ink spans columns 83 to 182, so x is 75, the end is 190
  // and the width 115. Without ink the start is w − 8 = 184 and the end 191, giving 7. Rows work
  // alike, and a size of 0 becomes 1.
  const struct {
    int w, h, x, y, iw, ih;
    FolvanVfsFontCrop crop;
  } cases[] = {
      // size 64: ink of 100 × 60, 8 pixels from the left and top, 9 from the right and bottom
      {192, 96, 83, 27, 100, 60, {75, 19, 115, 75}},
      {192, 96, 8, 8, 175, 79, {0, 0, 190, 94}},
      // edge to edge: the whole canvas less the last row and column
      {192, 96, 0, 0, 192, 96, {0, 0, 191, 95}},
      // no ink at all
      {192, 96, 0, 0, 0, 0, {184, 88, 7, 7}},
      // a canvas too small for the margin still gives at least one pixel
      {3, 1, 0, 0, 0, 0, {0, 0, 2, 1}},
      {1, 1, 0, 0, 1, 1, {0, 0, 1, 1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " ink " << c.iw << "x" << c.ih);
    PixbufPtr p = canvas(c.w, c.h, c.x, c.y, c.iw, c.ih);
    FolvanVfsFontCrop crop = _folvan_vfs_font_thumbnailer_crop(p.get());
    EXPECT_EQ(crop.x, c.crop.x);
    EXPECT_EQ(crop.y, c.crop.y);
    EXPECT_EQ(crop.width, c.crop.width);
    EXPECT_EQ(crop.height, c.crop.height);
  }
  int w = 0, h = 0;
  // The longer side becomes 64 and the other follows: 75 × 64 / 115 is 41.7 and gives 42, and 40 ×
  // 64 / 300 is 8.5 and gives 9. For 1000 × 1 the result would be 0.064, but a side is at least 1.
  _folvan_vfs_font_thumbnailer_fit(115, 75, 64, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 42);
  _folvan_vfs_font_thumbnailer_fit(40, 300, 64, &w, &h);
  EXPECT_EQ(w, 9);
  EXPECT_EQ(h, 64);
  _folvan_vfs_font_thumbnailer_fit(1000, 1, 64, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 1);
}

TEST(FontThumbnailerCrop, FreetypeMessagesAreTheLibrarysOwn)
{
  EXPECT_STREQ(_folvan_vfs_freetype_error_text(0x00), "no error");
  EXPECT_STREQ(_folvan_vfs_freetype_error_text(0x01), "cannot open resource");
  EXPECT_STREQ(_folvan_vfs_freetype_error_text(0x02), "unknown file format");
  // A code without a message still gives a string, so callers can put the result into their error
  // text without a null check.
  EXPECT_STREQ(_folvan_vfs_freetype_error_text(0x7FFF), "unknown");
}

} // namespace
