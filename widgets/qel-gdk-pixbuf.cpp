// Pixel-buffer helpers. All of them work on 8-bit RGB(A) buffers, the only kind the image
// library makes; sizes computed from ratios are rounded and never drop below one pixel.

#include "widgets/qel-gdk-pixbuf.h"

#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/folvan-owned.h"

namespace
{

// Derives new pixel buffers from given ones and decodes image files into them, leaving the pixels
// of the inputs untouched. The colour and alpha changes copy the buffer first and then run a small
// function over each pixel of the copy. File loading feeds a loader that calls back into
// size_prepared during decoding, so large images are reduced before a full-size buffer exists.
// Errors of opening and reading go through file_error, which ties the message to a saved errno.
gint round_size(double value)
{
  // A 1000 x 2 image fitted to a width of 100 has a height of 0.2, which rounds to 0 and is raised
  // to 1.
  return MAX(1, (gint)std::lround(value));
}

/* New: an RGBA copy of src, whatever its channels. */
GdkPixbuf *copy_with_alpha(GdkPixbuf *src)
{
  // FALSE turns off the transparent colour, so the three zeros have no effect. Existing alpha is
  // kept, and a buffer without any becomes opaque.
  return gdk_pixbuf_add_alpha(src, FALSE, 0, 0, 0);
}

/* Calls fn(pixel) for every pixel of an RGB(A) buffer. */
template <typename Fn> void for_each_pixel(GdkPixbuf *pixbuf, Fn fn)
{
  const gint width = gdk_pixbuf_get_width(pixbuf);
  const gint height = gdk_pixbuf_get_height(pixbuf);
  const gint stride = gdk_pixbuf_get_rowstride(pixbuf);
  const gint channels = gdk_pixbuf_get_n_channels(pixbuf);
  guchar *pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (gint y = 0; y < height; y++) {
    // Rows can be padded, so each start is taken from the stride and not from where the last row
    // ended. The cast keeps the product from overflowing an int in large buffers.
    guchar *p = pixels + (gsize)y * stride;
    for (gint x = 0; x < width; x++, p += channels)
      fn(p);
  }
}

// The format needs two %s, for the name and then the reason. The errno is passed in because calls
// made in between could change it.
GError *file_error(const gchar *format, const gchar *filename, int saved_errno)
{
  folvan::CharPtr display(g_filename_display_name(filename));
  return g_error_new(G_FILE_ERROR, g_file_error_from_errno(saved_errno), format, display.get(),
                     g_strerror(saved_errno));
}

// Lives on the stack of the loading function and is lent to size_prepared, so it must outlast the
// loader.
struct MaxSize {
  gint width;
  gint height;
  gboolean keep_aspect;
};

/* Chooses the decoding size once the loader knows the image's own size. */
void size_prepared(GdkPixbufLoader *loader, gint width, gint height, MaxSize *max)
{
  GdkPixbufFormat *format = gdk_pixbuf_loader_get_format(loader);
  const gboolean scalable = format != nullptr && gdk_pixbuf_format_is_scalable(format);
  // Leaving the size unset decodes at the natural size, so small bitmaps are not enlarged.
  // Scalable images go on and are fitted to the box even when smaller.
  if (!scalable && width <= max->width && height <= max->height)
    return;
  if (max->keep_aspect) {
    // The tighter side decides: 400 x 200 in 128 x 128 gives a scale of 0.32 and 128 x 64. A
    // scalable 16 x 16 gets a scale of 8 and fills the box.
    const double scale = MIN((double)max->width / width, (double)max->height / height);
    width = round_size(width * scale);
    height = round_size(height * scale);
  } else if (scalable) {
    width = max->width;
    height = max->height;
  } else {
    // Each side is capped alone: 400 x 100 in 128 x 128 becomes 128 x 100.
    width = MIN(width, max->width);
    height = MIN(height, max->height);
  }
  gdk_pixbuf_loader_set_size(loader, width, height);
}

/* Feeds the file behind fd to loader; FALSE and error set on a read or decode failure. */
gboolean feed_loader(GdkPixbufLoader *loader, int fd, gsize size, const gchar *filename,
                     GError **error)
{
  // An empty mapping is an error, so size 0 goes straight to reading. That also serves files that
  // report 0 but have content, as those under /proc do.
  if (size > 0) {
    void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // A failed mapping is not reported: the file offset has not moved, so the loop below reads
    // from the start.
    if (map != MAP_FAILED) {
      gboolean ok = gdk_pixbuf_loader_write(loader, static_cast<const guchar *>(map), size, error);
      munmap(map, size);
      return ok;
    }
  }
  guchar buffer[8192];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data came; it is simply repeated.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      g_propagate_error(error, file_error(_("Failed to read file \"%s\": %s"), filename, errno));
      return FALSE;
    }
    if (n == 0)
      return TRUE;
    if (!gdk_pixbuf_loader_write(loader, buffer, (gsize)n, error))
      return FALSE;
  }
}

/* Copies the w x h block of src at (sx, sy) to (dx, dy) of dst, cut at dst's edges. */
void copy_block(GdkPixbuf *src, gint sx, gint sy, gint w, gint h, GdkPixbuf *dst, gint dx, gint dy)
{
  w = MIN(w, gdk_pixbuf_get_width(dst) - dx);
  h = MIN(h, gdk_pixbuf_get_height(dst) - dy);
  // A margin of 0 makes an empty block, which is skipped here so that callers need not test for
  // it.
  if (w > 0 && h > 0)
    gdk_pixbuf_copy_area(src, sx, sy, w, h, dst, dx, dy);
}

} // namespace

GdkPixbuf *qel_gdk_pixbuf_lucent(GdkPixbuf *src, gint percent)
{
  g_return_val_if_fail(GDK_IS_PIXBUF(src), NULL);
  g_return_val_if_fail(percent >= 0 && percent <= 100, NULL);
  GdkPixbuf *dst = copy_with_alpha(src);
  // The copy has four channels, so p[3] exists. The division drops the fraction: 255 at 50 percent
  // becomes 127.
  for_each_pixel(dst, [percent](guchar *p) { p[3] = (guchar)(p[3] * percent / 100); });
  return dst;
}

GdkPixbuf *qel_gdk_pixbuf_brighten(GdkPixbuf *src)
{
  g_return_val_if_fail(GDK_IS_PIXBUF(src), NULL);
  GdkPixbuf *dst = gdk_pixbuf_copy(src);
  // The fixed 24 lifts even black, which has nothing to multiply, while 240 would reach 294 and
  // stops at 255. Only three channels are touched, with or without alpha.
  for_each_pixel(dst, [](guchar *p) {
    for (int i = 0; i < 3; i++)
      p[i] = (guchar)MIN(255, p[i] + p[i] / 8 + 24);
  });
  return dst;
}

GdkPixbuf *qel_gdk_pixbuf_scale_down(GdkPixbuf *source, gboolean keep_aspect, gint dest_width,
                                     gint dest_height)
{
  g_return_val_if_fail(GDK_IS_PIXBUF(source), NULL);
  g_return_val_if_fail(dest_width > 0, NULL);
  g_return_val_if_fail(dest_height > 0, NULL);
  const gint width = gdk_pixbuf_get_width(source);
  const gint height = gdk_pixbuf_get_height(source);
  // The result can be the source itself, so a caller that wants to write to the pixels must copy
  // it first.
  if (width <= dest_width && height <= dest_height)
    return GDK_PIXBUF(g_object_ref(source));
  if (keep_aspect) {
    // The smaller ratio fits both sides: 200 x 100 into 50 x 50 gives 0.25 and 50 x 25.
    const double scale = MIN((double)dest_width / width, (double)dest_height / height);
    dest_width = round_size(width * scale);
    dest_height = round_size(height * scale);
  }
  return gdk_pixbuf_scale_simple(source, dest_width, dest_height, GDK_INTERP_BILINEAR);
}

GdkPixbuf *qel_gdk_pixbuf_scale_ratio(GdkPixbuf *source, gint dest_size)
{
  g_return_val_if_fail(GDK_IS_PIXBUF(source), NULL);
  g_return_val_if_fail(dest_size > 0, NULL);
  const gint width = gdk_pixbuf_get_width(source);
  const gint height = gdk_pixbuf_get_height(source);
  // Enlarges as well as shrinks: 64 x 32 with a dest_size of 128 becomes 128 x 64.
  const double scale = (double)dest_size / MAX(width, height);
  return gdk_pixbuf_scale_simple(source, round_size(width * scale), round_size(height * scale),
                                 GDK_INTERP_BILINEAR);
}

GdkPixbuf *qel_gdk_pixbuf_frame(GdkPixbuf *src, GdkPixbuf *frame, gint left_offset,
                                gint top_offset, gint right_offset, gint bottom_offset)
{
  g_return_val_if_fail(GDK_IS_PIXBUF(src), NULL);
  g_return_val_if_fail(GDK_IS_PIXBUF(frame), NULL);
  const gint src_w = gdk_pixbuf_get_width(src), src_h = gdk_pixbuf_get_height(src);
  const gint frame_w = gdk_pixbuf_get_width(frame), frame_h = gdk_pixbuf_get_height(frame);
  const gint dst_w = left_offset + src_w + right_offset;
  const gint dst_h = top_offset + src_h + bottom_offset;
  /* the frame's middle part is the tile of each edge strip */
  const gint mid_w = frame_w - left_offset - right_offset;
  const gint mid_h = frame_h - top_offset - bottom_offset;
  // The loops below advance by these two values, so margins that use up the whole frame would
  // leave them without a step forward.
  g_return_val_if_fail(mid_w > 0 && mid_h > 0, NULL);

  GdkPixbuf *dst = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, dst_w, dst_h);
  /* a transparent source would show the uninitialised middle through its holes */
  gdk_pixbuf_fill(dst, gdk_pixbuf_get_has_alpha(src) ? 0xffffffff : 0x00000000);

  // Where the right and bottom margins begin in the result; the corners are copied there once,
  // unscaled.
  const gint right_x = dst_w - right_offset, bottom_y = dst_h - bottom_offset;
  copy_block(frame, 0, 0, left_offset, top_offset, dst, 0, 0);
  copy_block(frame, frame_w - right_offset, 0, right_offset, top_offset, dst, right_x, 0);
  copy_block(frame, 0, frame_h - bottom_offset, left_offset, bottom_offset, dst, 0, bottom_y);
  copy_block(frame, frame_w - right_offset, frame_h - bottom_offset, right_offset, bottom_offset,
             dst, right_x, bottom_y);
  // The strips are tiled and the last tile is cut. A frame 30 wide with margins of 5 has a middle
  // of 20; around a source 50 wide, tiles start at 5, 25 and 45, the last one 10 wide.
  for (gint x = left_offset; x < right_x; x += mid_w) {
    const gint w = MIN(mid_w, right_x - x);
    copy_block(frame, left_offset, 0, w, top_offset, dst, x, 0);
    copy_block(frame, left_offset, frame_h - bottom_offset, w, bottom_offset, dst, x, bottom_y);
  }
  for (gint y = top_offset; y < bottom_y; y += mid_h) {
    const gint h = MIN(mid_h, bottom_y - y);
    copy_block(frame, 0, top_offset, left_offset, h, dst, 0, y);
    copy_block(frame, frame_w - right_offset, top_offset, right_offset, h, dst, right_x, y);
  }
  // The source exactly fills the room between the margins, so it covers no part of the frame.
  gdk_pixbuf_copy_area(src, 0, 0, src_w, src_h, dst, left_offset, top_offset);
  return dst;
}

GdkPixbuf *qel_gdk_pixbuf_new_from_file_at_max_size(const gchar *filename, gint max_width,
                                                    gint max_height, gboolean keep_aspect,
                                                    GError **error)
{
  g_return_val_if_fail(filename != NULL, NULL);
  g_return_val_if_fail(max_width > 0, NULL);
  g_return_val_if_fail(max_height > 0, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);

  int fd = g_open(filename, O_RDONLY | O_CLOEXEC, 0);
  // One variable gathers each way of failing, and st is read further on only when it stayed 0.
  // Anything but a regular file, such as a directory, counts as EINVAL.
  int reason = fd < 0 ? errno : 0;
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) < 0)
    reason = errno;
  else if (fd >= 0 && !S_ISREG(st.st_mode))
    reason = EINVAL;
  if (reason != 0) {
    if (fd >= 0)
      close(fd);
    g_propagate_error(error, file_error(_("Failed to open file \"%s\": %s"), filename, reason));
    return nullptr;
  }

  MaxSize max = {max_width, max_height, keep_aspect};
  GdkPixbufLoader *loader = gdk_pixbuf_loader_new();
  // Connected before any data is fed, because the signal comes during the writes, as soon as the
  // header is decoded.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(size_prepared), &max);
  // Keeps the first failure: when feeding fails, the close below gets no place for an error and
  // cannot set a second one over it.
  GError *feed_error = nullptr;
  gboolean fed = feed_loader(loader, fd, (gsize)st.st_size, filename, &feed_error);
  close(fd);
  /* close even after a failure: the loader warns when finalised open */
  gboolean closed = gdk_pixbuf_loader_close(loader, fed ? &feed_error : nullptr);
  GdkPixbuf *pixbuf = nullptr;
  // An image decoded only in part is dropped, even if the loader has something to show.
  if (fed && closed) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) {
      // The loader owns the image, so a reference is taken before the loader is released.
      g_object_ref(pixbuf);
    } else {
      folvan::CharPtr display(g_filename_display_name(filename));
      g_set_error(&feed_error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                  _("Failed to load image \"%s\": Unknown reason, probably a corrupt image file"),
                  display.get());
    }
  }
  g_object_unref(loader);
  // Without an image feed_error is set, and it is handed over, or freed when the caller passed no
  // place for it.
  if (pixbuf == nullptr)
    g_propagate_error(error, feed_error);
  return pixbuf;
}

GdkPixbuf *qel_gdk_pixbuf_new_from_theme(GtkIconTheme *theme, const gchar *name, gint size,
                                         GtkIconLookupFlags flags, GError **error)
{
  g_return_val_if_fail(GTK_IS_ICON_THEME(theme), nullptr);
  g_return_val_if_fail(name != NULL && size > 0, nullptr);
  GtkIconInfo *info = gtk_icon_theme_lookup_icon(theme, name, size, flags);
  if (info == nullptr) {
    g_set_error(error, GTK_ICON_THEME_ERROR, GTK_ICON_THEME_NOT_FOUND,
                _("Icon \"%s\" not present in theme"), name);
    return nullptr;
  }
  GdkPixbuf *pixbuf = nullptr;
  const gchar *filename = gtk_icon_info_get_filename(info);
  const gint base = gtk_icon_info_get_base_size(info);
  if (filename == nullptr) {
    if (GdkPixbuf *builtin = gtk_icon_info_get_builtin_pixbuf(info))
      pixbuf = GDK_PIXBUF(g_object_ref(builtin));
    else
      g_set_error(error, GTK_ICON_THEME_ERROR, GTK_ICON_THEME_FAILED,
                  _("Icon \"%s\" has no image"), name);
  } else if (base <= 0) {
    pixbuf = gdk_pixbuf_new_from_file_at_size(filename, size, size, error);
  } else if (GdkPixbuf *natural = gdk_pixbuf_new_from_file(filename, error)) {
    // An image from a folder of the requested size is returned unscaled, even if its own pixels
    // measure something else.
    if (base == size) {
      pixbuf = natural;
    } else {
      // The scale comes from the folder's size and not the image's: a 64 pixel image in a 48
      // folder, asked for at 24, becomes 32 and so keeps its overhang.
      const double scale = double(size) / base;
      pixbuf = gdk_pixbuf_scale_simple(natural,
                                       MAX(1, (gint)std::lround(gdk_pixbuf_get_width(natural) * scale)),
                                       MAX(1, (gint)std::lround(gdk_pixbuf_get_height(natural) * scale)),
                                       GDK_INTERP_BILINEAR);
      g_object_unref(natural);
    }
  }
  // The file name and the built-in image belong to info, so it is freed last, on success and
  // failure alike.
  gtk_icon_info_free(info);
  return pixbuf;
}
