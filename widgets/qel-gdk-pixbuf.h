#pragma once
// Pixel-buffer helpers of the widget library: translucency for cut files, brightening for
// hovered icons, down-scaling, framing thumbnails and loading an image no larger than a box.
// Every result is a new pixel buffer (or a new reference) owned by the caller.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

G_BEGIN_DECLS

/* New: a copy with alpha whose alpha values are scaled by percent (0 to 100) / 100. */
GdkPixbuf *qel_gdk_pixbuf_lucent(GdkPixbuf *src, gint percent);
/* New: a copy whose colour values c become c + c / 8 + 24 (at most 255); alpha unchanged. */
GdkPixbuf *qel_gdk_pixbuf_brighten(GdkPixbuf *src);
/* New reference: source itself when it fits dest_width x dest_height, else scaled into that
 * box (keeping its aspect ratio when keep_aspect). */
GdkPixbuf *qel_gdk_pixbuf_scale_down(GdkPixbuf *source, gboolean keep_aspect, gint dest_width,
                                     gint dest_height);
/* New: source scaled so that its longer side is dest_size, keeping its aspect ratio. */
GdkPixbuf *qel_gdk_pixbuf_scale_ratio(GdkPixbuf *source, gint dest_size);
/* New: src surrounded by frame, cut into nine parts by the four margins. */
GdkPixbuf *qel_gdk_pixbuf_frame(GdkPixbuf *src, GdkPixbuf *frame, gint left_offset,
                                gint top_offset, gint right_offset, gint bottom_offset);
/* New: the theme's icon name at size as the theme's own loading gives it (an image of a fixed
 * size scaled by size over its folder's size, a scalable one drawn at size), read from its
 * file: the theme's own loading keeps a few bytes of every image it loads. NULL with error
 * when the theme has no such icon or its file cannot be read. */
GdkPixbuf *qel_gdk_pixbuf_new_from_theme(GtkIconTheme *theme, const gchar *name, gint size,
                                         GtkIconLookupFlags flags, GError **error);
/* New: the image of filename decoded no larger than max_width x max_height, or NULL and
 * error set. */
GdkPixbuf *qel_gdk_pixbuf_new_from_file_at_max_size(const gchar *filename, gint max_width,
                                                    gint max_height, gboolean keep_aspect,
                                                    GError **error);

G_END_DECLS
