#pragma once
// The font thumbnailer: renders "Aa" of a font file with FreeType onto a white canvas, crops
// it to the ink and writes a PNG of at most N × N pixels. Run as an internal command.

#include <gdk-pixbuf/gdk-pixbuf.h>

G_BEGIN_DECLS

/* The internal command "quintrel-vfs-font-thumbnailer-1": -i FILE -o FILE [-s N]. */
int folvan_vfs_font_thumbnailer_main(int argc, char **argv);

typedef struct {
  gint x;
  gint y;
  gint width;
  gint height;
} FolvanVfsFontCrop;

/* The part of an RGB canvas that holds the ink, with a margin of 8 pixels (at least 1 × 1). */
FolvanVfsFontCrop _folvan_vfs_font_thumbnailer_crop(GdkPixbuf *canvas);
/* The size a crop of width × height is scaled to so that it fits into size × size. */
void _folvan_vfs_font_thumbnailer_fit(gint width, gint height, gint size, gint *fit_width,
                                      gint *fit_height);
/* Borrowed: FreeType's standard message for an error code, "unknown" for other codes. */
const gchar *_folvan_vfs_freetype_error_text(int code);

G_END_DECLS
