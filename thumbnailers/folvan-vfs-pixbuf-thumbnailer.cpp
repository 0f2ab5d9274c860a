// The image thumbnailer. JPEG files go through a thumbnail factory that never delegates, so
// that the orientation is applied and the JPEG thumbnail carries its record; everything else
// the image library reads is scaled down into the wanted size and written as PNG.

#include "thumbnailers/folvan-vfs-pixbuf-thumbnailer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/folvan-owned.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/mime/folvan-vfs-mime-info.h"
#include "vfs/thumb/folvan-vfs-thumb.h"
#include "vfs/core/folvan-vfs.h"

namespace
{

using PixbufPtr = folvan::ObjectPtr<GdkPixbuf>;
constexpr long kMaxSize = 8192;

/* A decimal argument; anything else reads as 0, which no size accepts. */
long read_size(const char *text)
{
  char *end = nullptr;
  long v = strtol(text, &end, 10);
  return (end == text || *end != '\0') ? 0 : v;
}

bool has_suffix_nocase(const char *s, const char *suffix)
{
  size_t n = strlen(s), m = strlen(suffix);
  return n >= m && g_ascii_strcasecmp(s + n - m, suffix) == 0;
}

/* The thumbnail of a JPEG file by the factory, or NULL. */
GdkPixbuf *thumbnail_jpeg(const char *input, const char *output, gint width, gint height)
{
  folvan::CharPtr absolute(g_path_is_absolute(input) ? g_strdup(input)
                                                     : g_canonicalize_filename(input, nullptr));
  folvan::PathPtr path(folvan_vfs_path_new(absolute.get(), nullptr));
  if (!path)
    return nullptr;
  folvan::InfoPtr info(folvan_vfs_info_new_for_path(path.get(), nullptr));
  if (!info || strcmp(folvan_vfs_mime_info_get_name(info->mime_info), "image/jpeg") != 0)
    return nullptr;
  folvan::ObjectPtr<FolvanVfsThumbFactory> factory(
      folvan_vfs_thumb_factory_new_for_size(width, height, TRUE));
  if (!factory)
    return nullptr;
  return folvan_vfs_thumb_factory_generate_thumbnail_at(factory.get(), info.get(), output);
}

/* The image at input scaled down (never up) to fit width × height, or NULL with error.
 * Most loaders decode the whole picture before it is scaled, into whatever canvas the file
 * declares: a few bytes can ask for gigabytes, so such canvases are refused up front. JPEG
 * decodes at a reduced scale and needs no such limit. */
GdkPixbuf *load_scaled_down(const char *input, gint width, gint height, GError **error)
{
  gint w = 0, h = 0;
  GdkPixbufFormat *format = gdk_pixbuf_get_file_info(input, &w, &h);
  if (format != nullptr) {
    folvan::CharPtr name(gdk_pixbuf_format_get_name(format));
    if (g_strcmp0(name.get(), "jpeg") != 0 && (gint64)w * h > FOLVAN_VFS_THUMB_MAX_PIXELS) {
      g_set_error(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                  "Image of %d × %d pixels is too large", w, h);
      return nullptr;
    }
    if (w <= width && h <= height)
      return gdk_pixbuf_new_from_file(input, error);
  }
  return gdk_pixbuf_new_from_file_at_size(input, width, height, error);
}

} // namespace

int folvan_vfs_pixbuf_thumbnailer_main(int argc, char **argv)
{
  const char *program = argc > 0 ? argv[0] : "quintrel-vfs-pixbuf-thumbnailer-1";
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "Usage: %s <width> <input-file> <output-file> [<height>]\n", program);
    return 1;
  }
  long width = read_size(argv[1]);
  long height = argc == 5 ? read_size(argv[4]) : width;
  if (width < 1 || width > kMaxSize || height < 1 || height > kMaxSize) {
    fprintf(stderr, "%s: Invalid size %ldx%ld.\n", program, width, height);
    return 1;
  }
  const char *input = argv[2], *output = argv[3];

  /* The factory makes JPEG thumbnails of files named as JPEG only (it goes by the URI); for
   * any other file the VFS layer need not start. */
  if (has_suffix_nocase(input, ".jpg") || has_suffix_nocase(input, ".jpeg")) {
    folvan_vfs_init();
    PixbufPtr thumbnail(thumbnail_jpeg(input, output, (gint)width, (gint)height));
    folvan_vfs_shutdown();
    if (thumbnail)
      return 0;
  }

  folvan::ErrorPtr err;
  PixbufPtr image(load_scaled_down(input, (gint)width, (gint)height, err.out()));
  if (!image) {
    fprintf(stderr, "%s: %s.\n", program, err ? err->message : "Cannot load the image");
    return 1;
  }
  if (!gdk_pixbuf_save(image.get(), output, "png", err.out(), nullptr)) {
    fprintf(stderr,
            "%s: Failed to write PNG thumb of size %dx%d (aim was %ldx%ld) in file %s generated "
            "from file %s: %s\n",
            program, gdk_pixbuf_get_width(image.get()), gdk_pixbuf_get_height(image.get()), width,
            height, output, input, err->message);
    return 1;
  }
  return 0;
}
