#pragma once
// The reader of the per-type XML files ("mime/TYPE.xml") that carry a type's comment in
// several languages.

#include <glib.h>

G_BEGIN_DECLS

/* Newly allocated comment of the file in the language closest to the current LC_MESSAGES
 * locale (possibly empty), or NULL with error when it cannot be read or parsed. */
gchar *folvan_vfs_mime_parser_parse_comment(const gchar *filename, GError **error);

G_END_DECLS
