#pragma once
// What the thumbnail factory reads from and writes into JPEG files: the header walk up to the
// start of scan, the EXIF and MPF directories (orientation, embedded previews, image size), and
// the APP1 segment that records a thumbnail's source in JPEG thumbnails. Everything here works
// on untrusted bytes and never reads outside what it was given.

#include <glib.h>

G_BEGIN_DECLS

/* Bytes of a header the readers look at, at most (larger headers are treated as truncated). */
#define FOLVAN_VFS_JPEG_HEADER_MAX (8 * 1024 * 1024)

G_END_DECLS
