// Hot paths of the thumbnail factory: reading a camera file's header, checking a JPEG
// thumbnail's record, expanding a thumbnailer template. With "--make-jpeg" the program instead
// writes the photograph-like JPEG files the side-by-side script (thumbnail.sh) works on.

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-jpeg.h"
#include "vfs/thumb/folvan-vfs-thumb-jpeg.h"
#include "vfs/thumb/folvan-vfs-thumb-jpeg-private.h"
#include "vfs/thumb/folvan-vfs-thumb.h"
#include "vfs/thumb/folvan-vfs-thumb-private.h"

namespace
{

namespace jpeg = qtest::jpeg;

/* A picture with a photograph's detail: gradients under deterministic noise, so that it
 * compresses (and decodes) like a camera's, not like a flat test card. */
std::string photo(int width, int height, int quality)
{
  GdkPixbuf *p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar *px = gdk_pixbuf_get_pixels(p);
  // Rows may be padded, so a pixel's address is worked out from the row stride and not from width
  // * 3.
  int rs = gdk_pixbuf_get_rowstride(p);
  guint32 seed = 12345;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      // The unsigned product wraps around by definition, and the seed is fixed, so the same size
      // gives the same pixels on each run.
      seed = seed * 1103515245u + 12345u;
      // Six bits give 0 to 63, shifted to -32 to 31.
      int noise = (int)((seed >> 16) & 0x3F) - 32;
      guchar *q = px + y * rs + x * 3;
      // Without the clamp, noise of -32 at x = 0 would wrap to 224 in the cast and turn a dark
      // edge bright.
      q[0] = (guchar)CLAMP(255 * x / width + noise, 0, 255);
      q[1] = (guchar)CLAMP(255 * y / height - noise, 0, 255);
      // Squares of 40 pixels alternate between 60 and 180, so with noise blue stays within 28 to
      // 91 or 148 to 211.
      q[2] = (guchar)CLAMP(((x / 40 + y / 40) % 2) * 120 + 60 + noise, 0, 255);
    }
  gchar *buf = nullptr;
  gsize len = 0;
  std::string q = std::to_string(quality);
  gdk_pixbuf_save_to_buffer(p, &buf, &len, "jpeg", nullptr, "quality", q.c_str(), nullptr);
  // The length is given because JPEG data can hold zero bytes, which would cut a plain C string
  // short.
  std::string s(buf, len);
  g_free(buf);
  g_object_unref(p);
  return s;
}

/* --make-jpeg OUT WIDTH HEIGHT [PREVIEW_WIDTH PREVIEW_HEIGHT] */
int make_jpeg(int argc, char **argv)
{
  // Program name, option, OUT, WIDTH and HEIGHT make 5; a preview needs both of its sizes, which
  // makes 7.
  if (argc != 5 && argc != 7) {
    fprintf(stderr, "usage: %s --make-jpeg OUT WIDTH HEIGHT [PREVIEW_WIDTH PREVIEW_HEIGHT]\n",
            argv[0]);
    return 2;
  }
  std::string data = photo(atoi(argv[3]), atoi(argv[4]), 92);
  if (argc == 7)
    data = jpeg::with_segments(
        data, jpeg::exif_segment(1, jpeg::encode(atoi(argv[5]), atoi(argv[6]), 85)));
  // The result is the exit status: 0 when written, 1 when writing failed, and 2 above for wrong
  // usage.
  return g_file_set_contents(argv[2], data.data(), (gssize)data.size(), nullptr) ? 0 : 1;
}

// A 64x48 picture with a 160x120 preview in its EXIF segment and a 320x240 one added as the MPF
// preview. It is built on the first call, which the benchmark makes before its loop.
const std::string &camera_header()
{
  static const std::string data = [] {
    std::string main = jpeg::encode(64, 48);
    std::string preview = jpeg::encode(160, 120);
    return jpeg::with_mpf_preview(jpeg::with_segments(main, jpeg::exif_segment(6, preview)),
                                  jpeg::encode(320, 240));
  }();
  return data;
}

void BM_ReadCameraHeader(benchmark::State &state)
{
  const std::string &data = camera_header();
  for (auto _ : state) {
    FolvanVfsJpegHeader h;
    _folvan_vfs_jpeg_read_header(reinterpret_cast<const guint8 *>(data.data()), data.size(), TRUE,
                                 &h);
    benchmark::DoNotOptimize(h);
  }
}
BENCHMARK(BM_ReadCameraHeader);

// The check gets the same three strings that were put into the record, so the case timed is a
// thumbnail whose record agrees.
void BM_CheckThumbnailRecord(benchmark::State &state)
{
  std::string data = jpeg::encode(128, 96);
  _folvan_vfs_jpeg_insert_segment(
      data,
      _folvan_vfs_jpeg_build_app1("file:///home/u/Pictures/IMG_0001.JPG", "4123456", "1700000000"));
  for (auto _ : state)
    benchmark::DoNotOptimize(_folvan_vfs_jpeg_check_record(
        reinterpret_cast<const guint8 *>(data.data()), data.size(),
        "file:///home/u/Pictures/IMG_0001.JPG", "4123456", "1700000000"));
}
BENCHMARK(BM_CheckThumbnailRecord);

// The path has spaces and an apostrophe, which a command line must quote. Freeing the result is
// part of the time.
void BM_ExpandTemplate(benchmark::State &state)
{
  for (auto _ : state) {
    folvan::CharPtr line(_folvan_vfs_thumb_expand_template(
        "quintrel-vfs-pixbuf-thumbnailer-1 %s %i %o %h", 128, 128,
        "/home/u/Pictures/it's a photo.jpg", "/home/u/.cache/thumbnails/normal/x.png.AbCdEf",
        "file:///home/u/Pictures/it's%20a%20photo.jpg"));
    benchmark::DoNotOptimize(line.get());
  }
}
BENCHMARK(BM_ExpandTemplate);

} // namespace

// The --make-jpeg mode is handled first, so that its arguments never reach Google Benchmark's
// parser.
int main(int argc, char **argv)
{
  if (argc > 1 && strcmp(argv[1], "--make-jpeg") == 0)
    return make_jpeg(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
