#pragma once
// What the layer's units share of folvan-vfs-thumb-jpeg; not part of its interface.

#include <string>
#include "vfs/thumb/folvan-vfs-thumb-jpeg.h"

G_BEGIN_DECLS

/* What the header of a JPEG file tells about it. */
typedef struct {
  gint orientation;      /* EXIF orientation 1 to 8 (1 when absent or out of range) */
  gint64 preview_offset; /* file offset of an embedded JPEG preview, -1 when there is none */
  gint64 preview_length; /* its length in bytes */
  gboolean preview_from_mpf;
  FolvanVfsImageMetaData meta; /* valid when width and height are positive */
} FolvanVfsJpegHeader;

/* Reads the header of JPEG data in memory. With want_mpf the MPF segment is read too and its
 * preview takes precedence. FALSE when the data is not a JPEG (header stays at its defaults). */
gboolean _folvan_vfs_jpeg_read_header(const guint8 *data, gsize length, gboolean want_mpf,
                                      FolvanVfsJpegHeader *header);
/* Same for an open file, read from its start; reads only the segments before the scan. */
gboolean _folvan_vfs_jpeg_read_header_fd(int fd, gboolean want_mpf, FolvanVfsJpegHeader *header);

/* Offset of the start-of-image marker within the first 1024 bytes of data, or -1. */
gssize _folvan_vfs_jpeg_find_soi(const guint8 *data, gsize length);

/* Outcome of checking a JPEG thumbnail's APP1 record against its source. */
typedef enum {
  FOLVAN_VFS_JPEG_RECORD_NONE = 0,  /* no record: nothing to contradict the thumbnail */
  FOLVAN_VFS_JPEG_RECORD_MATCH = 1, /* every recorded value equals the source's */
  FOLVAN_VFS_JPEG_RECORD_STALE = 2, /* a recorded value differs */
} FolvanVfsJpegRecord;

/* Checks the URI (tag A001), size (A002) and modification time (A003) strings recorded in the
 * APP1 segments of a JPEG held in memory. */
FolvanVfsJpegRecord _folvan_vfs_jpeg_check_record(const guint8 *data, gsize length, const char *uri,
                                                  const char *size, const char *mtime);
/* Same for a JPEG file; NONE when it cannot be read. */
FolvanVfsJpegRecord _folvan_vfs_jpeg_check_record_file(const char *filename, const char *uri,
                                                       const char *size, const char *mtime);

G_END_DECLS

/* The APP1 segment that names a thumbnail's source (marker included). Empty when the strings
 * do not fit into one segment. */
std::string _folvan_vfs_jpeg_build_app1(const char *uri, const char *size, const char *mtime);
/* Inserts segment right before the first quantisation table of the JPEG in jpeg. FALSE (jpeg
 * unchanged) when the data is not a JPEG or has no such table before the scan. */
gboolean _folvan_vfs_jpeg_insert_segment(std::string &jpeg, const std::string &segment);
