#pragma once
// What the layer's units share of folvan-vfs-font-thumbnailer; not part of its interface.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include "thumbnailers/folvan-vfs-font-thumbnailer.h"

G_BEGIN_DECLS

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
