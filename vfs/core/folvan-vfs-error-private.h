#pragma once
// The error helpers every VFS unit shares: one place turns errno into a GError.

#include <glib.h>
#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

/* File-error domain, code for errno, message the system's text. */
void _folvan_vfs_set_g_error_from_errno(GError **error, gint serrno);
/* Same, with the current errno (read first thing). */
void _folvan_vfs_set_g_error_from_errno3(GError **error);
/* File-error domain, code for serrno, message "<format>: <system text>". */
void _folvan_vfs_set_g_error_from_errno_message(GError **error, gint serrno, const gchar *format,
                                                ...) G_GNUC_PRINTF(3, 4);
/* G_FILE_ERROR_NOSYS, "Operation not supported". */
void _folvan_vfs_set_g_error_not_supported(GError **error);
/* FALSE with "Operation not supported" when a path of the list is a trash path. */
gboolean _folvan_vfs_check_only_local(FolvanVfsPathList *path_list, GError **error);
/* Newly allocated decoded text, NULL with "Invalidly escaped characters" on a bad escape
 * (NULL input: NULL, no error). length -1 means up to the NUL. */
gchar *_folvan_vfs_unescape_uri_string(const gchar *escaped, gint length,
                                       const gchar *illegal_characters,
                                       gboolean ascii_must_not_be_escaped, GError **error);

G_END_DECLS
