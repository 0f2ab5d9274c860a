#pragma once
// The error helpers the VFS units share (a failed system call becomes a GError through
// pexa_set_error_from_errno).

#include <glib.h>
#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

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
