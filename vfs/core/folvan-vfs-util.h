#pragma once
// Small file-name and size helpers shared by the VFS and the GUI; any thread.

#include <glib.h>

G_BEGIN_DECLS

/* Newly allocated absolute name for a typed name with "~" or "~user", a copy of anything
 * else; NULL with G_FILE_ERROR_INVAL for the empty text or an unknown user. */
gchar *folvan_vfs_expand_filename(const gchar *filename, GError **error);

/* Formats size with units of 1024 ("1.0 kB") into buffer, or into a newly allocated 32-byte
 * buffer when buffer is NULL; returns the buffer. */
gchar *folvan_vfs_humanize_size(gint64 size, gchar *buffer, gsize buflen);

G_END_DECLS
