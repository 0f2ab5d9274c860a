#pragma once
// What the thumbnail factory reads from and writes into JPEG files: the header walk up to the
// start of scan, the EXIF and MPF directories (orientation, embedded previews, image size), and
// the APP1 segment that records a thumbnail's source in JPEG thumbnails. Everything here works
// on untrusted bytes and never reads outside what it was given.

#include <glib.h>

G_BEGIN_DECLS

/* Bytes of a header the readers look at, at most (larger headers are treated as truncated). */
#define FOLVAN_VFS_JPEG_HEADER_MAX (8 * 1024 * 1024)

/* The image record of a JPEG source: five 32-bit integers, 20 bytes. */
typedef struct {
  gint32 width;
  gint32 height;
  gint32 n_components;    /* 3 when not found */
  gint32 bits_per_sample; /* 8 when not found */
  gint32 valid;           /* set by the thumbnail generator once the record is known */
} FolvanVfsImageMetaData;

G_END_DECLS
