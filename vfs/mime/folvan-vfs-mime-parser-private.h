#pragma once
// What the layer's units share of folvan-vfs-mime-parser; not part of its interface.

#include "vfs/mime/folvan-vfs-mime-parser.h"

G_BEGIN_DECLS

/* Same over text in memory, for a given locale (NULL: the current one). */
gchar *_folvan_vfs_mime_parser_parse_comment_data(const gchar *text, gsize length,
                                                  const gchar *locale, GError **error);

G_END_DECLS
