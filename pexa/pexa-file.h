#pragma once
// Reading data files that others may have put in place: a file where one is expected may
// be a FIFO, a device, a link to one, or grow without end. These helpers open without
// blocking, insist on a regular file and read no more than a limit fitted to the kind of
// data, so that a hostile or broken data folder costs a warning, never a hang.

#include <glib.h>

G_BEGIN_DECLS

/* Size limits of the kinds of data the program reads whole. */
#define PEXA_FILE_LIMIT_TRASH_INFO (64u * 1024u)          /* one trash record */
#define PEXA_FILE_LIMIT_MIME_DATA (64u * 1024u * 1024u)   /* MIME cache, text data and XML */
#define PEXA_FILE_LIMIT_KEY_FILE (16u * 1024u * 1024u)    /* desktop entries, rc files */
#define PEXA_FILE_LIMIT_IMAGE (256u * 1024u * 1024u)      /* thumbnail sources read whole */

typedef enum {
  PEXA_FILE_NOFOLLOW = 1 << 0, /* a symbolic link at the end of the name is refused */
} PexaFileFlags;

/* New descriptor (the caller closes it) of the regular file at filename, opened read-only
 * and without blocking, with its size in *size; -1 with error when it cannot be opened, is
 * not a regular file (G_FILE_ERROR_INVAL) or is larger than max_size (G_FILE_ERROR_FAILED).
 * Refusals other than a missing file are logged as a warning naming the file. */
int pexa_file_open_data(const gchar *filename, gsize max_size, guint flags, gsize *size,
                        GError **error);

/* Reads the regular file at filename whole, as pexa_file_open_data allows it: TRUE with a
 * newly allocated NUL-terminated buffer in *contents and its length, or FALSE with error. */
gboolean pexa_file_get_contents(const gchar *filename, gsize max_size, guint flags,
                                gchar **contents, gsize *length, GError **error);

G_END_DECLS
