// The font thumbnailer. "A" and "a" are drawn in gray on white at a pixel height of N, the
// picture is cut down to the ink plus a margin and scaled to fit N × N. Messages follow the
// form "PROGRAM: WHAT: WHY" so that the calling factory's log tells what went wrong.

#include "thumbnailers/folvan-vfs-font-thumbnailer.h"
#include "thumbnailers/folvan-vfs-font-thumbnailer-private.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/folvan-owned.h"

namespace
{

/* FreeType's own list of error codes and their standard messages. */
// clang-format off
#undef FTERRORS_H_
// FreeType's error header lists its codes through these macros. Defined this way they turn the
// list into initialisers of code and message, dropping the symbolic value v. The include guard is
// undefined above because freetype.h may already have pulled the header in.
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
// Ends the list with a NULL message and also closes the array with its semicolon, which is why
// none follows the include below.
#define FT_ERROR_END_LIST {0, nullptr}};
const struct {
  int code;
  const char *message;
} kFreetypeErrors[] =
#include FT_ERRORS_H
// clang-format on

constexpr gint kMargin = 8;

using PixbufPtr = folvan::ObjectPtr<GdkPixbuf>;

// Returns 1, so that callers can report and leave with the exit status in one statement.
int fail(const char *program, const char *what)
{
  fprintf(stderr, "%s: %s\n", program, what);
  return 1;
}

int fail_ft(const char *program, const char *what, FT_Error error)
{
  fprintf(stderr, "%s: %s: %s\n", program, what, _folvan_vfs_freetype_error_text(error));
  return 1;
}

// Any shade off pure white counts, even 254, so the faint rim of a smoothed glyph is kept by the
// crop.
bool is_ink(const guchar *p)
{
  return p[0] != 255 || p[1] != 255 || p[2] != 255;
}

// A borrowed view of an 8-bit pixbuf: the pixbuf has to outlive it. at() does not check its
// coordinates, so callers stay within width and height.
struct Canvas {
  guchar *pixels;
  gint width, height, rowstride, channels;
  const guchar *at(gint x, gint y) const { return pixels + y * rowstride + x * channels; }
  bool column_has_ink(gint x) const
  {
    for (gint y = 0; y < height; y++)
      if (is_ink(at(x, y)))
        return true;
    return false;
  }
  bool row_has_ink(gint y) const
  {
    for (gint x = 0; x < width; x++)
      if (is_ink(at(x, y)))
        return true;
    return false;
  }
};

Canvas canvas_of(GdkPixbuf *p)
{
  return Canvas{gdk_pixbuf_get_pixels(p), gdk_pixbuf_get_width(p), gdk_pixbuf_get_height(p),
                gdk_pixbuf_get_rowstride(p), gdk_pixbuf_get_n_channels(p)};
}

/* Copies the rendered glyph with its top-left corner at (x, y); gray replaces the canvas. */
void draw_bitmap(const Canvas &c, const FT_Bitmap &bitmap, gint x, gint y)
{
  for (guint row = 0; row < bitmap.rows; row++) {
    // A negative pitch means that the rows are stored from the bottom up. With 10 rows and a pitch
    // of -4, the top row starts at byte (10 - 1 - 0) * 4 = 36.
    const unsigned char *line =
        bitmap.pitch >= 0 ? bitmap.buffer + (gsize)row * bitmap.pitch
                          : bitmap.buffer + (gsize)(bitmap.rows - 1 - row) * (gsize)-bitmap.pitch;
    gint py = y + (gint)row;
    // Glyphs can reach beyond the canvas, above it or to the left as well; such rows, and such
    // columns below, are skipped, since writing them would leave the pixel buffer.
    if (py < 0 || py >= c.height)
      continue;
    for (guint col = 0; col < bitmap.width; col++) {
      gint px = x + (gint)col;
      if (px < 0 || px >= c.width)
        continue;
      // Coverage is inverted into darkness: 255 gives black and 0 gives white. One-bit bitmaps
      // hold eight pixels per byte, highest bit first, so column 10 is tested in byte 1 with mask
      // 0x20. Other pixel modes come out white.
      guchar gray;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        gray = (line[col / 8] & (0x80 >> (col % 8))) ? 0 : 255;
      else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
        gray = (guchar)(255 - line[col]);
      else
        gray = 255;
      guchar *p = const_cast<guchar *>(c.at(px, py));
      p[0] = p[1] = p[2] = gray;
    }
  }
}

// Index 0 is FreeType's answer for a character the font lacks. The code then serves as a glyph
// index itself, capped at the last glyph, so that symbol fonts still show something: with 80
// glyphs, 65 stays 65 and 97 becomes 79.
FT_UInt glyph_for(FT_Face face, FT_ULong code)
{
  FT_UInt index = FT_Get_Char_Index(face, code);
  if (index != 0)
    return index;
  return (FT_UInt)std::min<FT_Long>(face->num_glyphs - 1, (FT_Long)code);
}

// Owns both handles, so each early return in render() releases what was opened so far. The face
// has to go first, because closing the library destroys the faces that belong to it.
struct FreeType {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeType()
  {
    if (face != nullptr)
      FT_Done_Face(face);
    if (library != nullptr)
      FT_Done_FreeType(library);
  }
};

int render(const char *program, const char *input, const char *output, gint size)
{
  FreeType ft;
  FT_Error error = FT_Init_FreeType(&ft.library);
  if (error != 0)
    return fail_ft(program, "Could not initialize freetype", error);
  error = FT_New_Face(ft.library, input, 0, &ft.face);
  if (error != 0)
    return fail_ft(program, "Could not open the input file", error);
  // A width of 0 tells FreeType to use the height for both directions.
  error = FT_Set_Pixel_Sizes(ft.face, 0, (FT_UInt)size);
  if (error != 0)
    return fail_ft(program, "Could not set the pixel size", error);

  // The first character map with one of these three encodings is taken. If there is none, the loop
  // ends without an error and the face keeps the map FreeType chose on opening it.
  for (FT_Int i = 0; i < ft.face->num_charmaps; i++) {
    FT_Encoding e = ft.face->charmaps[i]->encoding;
    if (e != FT_ENCODING_APPLE_ROMAN && e != FT_ENCODING_ADOBE_LATIN_1 && e != FT_ENCODING_UNICODE)
      continue;
    error = FT_Set_Charmap(ft.face, ft.face->charmaps[i]);
    if (error != 0)
      return fail_ft(program, "Could not set the character map", error);
    break;
  }
  FT_UInt glyphs[2] = {glyph_for(ft.face, 65), glyph_for(ft.face, 97)};

  // For N = 64 the canvas is 192 x 96, with the pen starting at x = 32 and the baseline at y = 64,
  // which leaves room around both letters.
  PixbufPtr canvas(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3 * size, 3 * size / 2));
  if (!canvas)
    return fail(program, "The specified size is invalid");
  // The background must be exactly white before anything is drawn, because is_ink() takes every
  // other colour for ink.
  gdk_pixbuf_fill(canvas.get(), 0xFFFFFFFF);
  Canvas c = canvas_of(canvas.get());
  gint pen_x = size / 2, baseline = size;
  for (FT_UInt glyph : glyphs) {
    error = FT_Load_Glyph(ft.face, glyph, FT_LOAD_DEFAULT);
    if (error != 0)
      return fail_ft(program, "Could not load glyph", error);
    error = FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL);
    if (error != 0)
      return fail_ft(program, "Could not render glyph", error);
    // The face has a single glyph slot that the next load overwrites, so each bitmap is drawn
    // before the loop goes on. bitmap_top counts upwards from the baseline while canvas rows count
    // downwards, hence the subtraction.
    FT_GlyphSlot slot = ft.face->glyph;
    draw_bitmap(c, slot->bitmap, pen_x + slot->bitmap_left, baseline - slot->bitmap_top);
    // The advance is in 1/64 pixel, so 2752 moves the pen by 43.
    pen_x += (gint)(slot->advance.x >> 6);
  }

  FolvanVfsFontCrop crop = _folvan_vfs_font_thumbnailer_crop(canvas.get());
  PixbufPtr result(gdk_pixbuf_new_subpixbuf(canvas.get(), crop.x, crop.y, crop.width, crop.height));
  // A crop that fits already is saved as it is; small glyphs are not enlarged.
  if (crop.width > size || crop.height > size) {
    gint w, h;
    _folvan_vfs_font_thumbnailer_fit(crop.width, crop.height, size, &w, &h);
    result.reset(gdk_pixbuf_scale_simple(result.get(), w, h, GDK_INTERP_HYPER));
  }
  folvan::ErrorPtr err;
  // The scaling above may give NULL, so result is tested before saving. In that case err is still
  // empty and the message falls back to "out of memory".
  if (!result || !gdk_pixbuf_save(result.get(), output, "png", err.out(), nullptr)) {
    fprintf(stderr, "%s: %s: %s\n", program, "Could not save thumbnail",
            err ? err->message : "out of memory");
    return 1;
  }
  return 0;
}

} // namespace

const gchar *_folvan_vfs_freetype_error_text(int code)
{
  // The closing entry has a NULL message and is skipped, so the function does not return NULL for
  // any code.
  for (const auto &e : kFreetypeErrors)
    if (e.message != nullptr && e.code == code)
      return e.message;
  return "unknown";
}

FolvanVfsFontCrop _folvan_vfs_font_thumbnailer_crop(GdkPixbuf *canvas)
{
  g_return_val_if_fail(GDK_IS_PIXBUF(canvas), (FolvanVfsFontCrop{0, 0, 1, 1}));
  Canvas c = canvas_of(canvas);
  // On a blank canvas both scans run to the end. For 192 x 96, left is 192 and x0 becomes 184, x1
  // then 191, and likewise y0 is 88 and y1 is 95, so a white 7 x 7 picture results.
  gint left = 0, top = 0;
  while (left < c.width && !c.column_has_ink(left))
    left++;
  while (top < c.height && !c.row_has_ink(top))
    top++;
  gint x0 = std::max(std::min(c.width, left) - kMargin, 0);
  gint y0 = std::max(std::min(c.height, top) - kMargin, 0);
  // A starting value for the case that the scan below finds no ink.
  gint x1 = std::min(x0 + kMargin, c.width - 1);
  // Scans from the right and stops at the first column with ink. With ink in columns 40..100, x0
  // is 32 and x1 is 108, a width of 76; column x1 itself lies outside the crop.
  for (gint x = c.width - 1; x >= x0; x--)
    if (c.column_has_ink(x)) {
      x1 = std::min(x + kMargin, c.width - 1);
      break;
    }
  gint y1 = std::min(y0 + kMargin, c.height - 1);
  for (gint y = c.height - 1; y >= y0; y--)
    if (c.row_has_ink(y)) {
      y1 = std::min(y + kMargin, c.height - 1);
      break;
    }
  /* an empty or one-pixel canvas still gives a picture */
  x0 = std::min(x0, c.width - 1);
  y0 = std::min(y0, c.height - 1);
  return FolvanVfsFontCrop{x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1)};
}

void _folvan_vfs_font_thumbnailer_fit(gint width, gint height, gint size, gint *fit_width,
                                      gint *fit_height)
{
  g_return_if_fail(size > 0 && fit_width != NULL && fit_height != NULL);
  // The larger ratio decides which side becomes exactly size. For 76 x 50 into 64, fw is 1.1875
  // and fh about 0.78, so the width is 64 and the height 50 / 1.1875, rounded to 42. Very flat
  // shapes would round to 0 and are raised to 1.
  double fh = (double)height / size, fw = (double)width / size;
  if (fh > fw) {
    *fit_width = std::max(1, (gint)lround(width / fh));
    *fit_height = size;
  } else {
    *fit_width = size;
    *fit_height = std::max(1, (gint)lround(height / fw));
  }
}

int folvan_vfs_font_thumbnailer_main(int argc, char **argv)
{
  // Taken before the parsing, which rewrites argc and argv.
  const char *program = argc > 0 ? argv[0] : "quintrel-vfs-font-thumbnailer-1";
  gchar *input = nullptr, *output = nullptr;
  gint size = 64;
  GOptionEntry entries[] = {
      {"input", 'i', 0, G_OPTION_ARG_FILENAME, &input,
       "Name of file for which to create a thumbnail", "filename"},
      {"output", 'o', 0, G_OPTION_ARG_FILENAME, &output, "Name of the file to put the thumbnail",
       "filename"},
      {"size", 's', 0, G_OPTION_ARG_INT, &size,
       "Size of thumbnail in pixels; the thumbnail will be at most N*N pixels large", "N"},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  GOptionContext *context = g_option_context_new("- Create font thumbnails");
  g_option_context_set_help_enabled(context, TRUE);
  g_option_context_add_main_entries(context, entries, nullptr);
  folvan::ErrorPtr err;
  gboolean parsed = g_option_context_parse(context, &argc, &argv, err.out());
  g_option_context_free(context);
  // Ownership starts after the parser has stored its strings; from here each return frees them,
  // while input and output stay valid as plain pointers until the end.
  folvan::CharPtr own_input(input), own_output(output);

  if (!parsed)
    return fail(program, err->message);
  if (input == nullptr)
    return fail(program, "No input file specified");
  if (output == nullptr)
    return fail(program, "No output file specified");
  // render() relies on this: the canvas size and the ratios in the fit need a positive size.
  if (size <= 0)
    return fail(program, "The specified size is invalid");
  return render(program, input, output, size);
}
