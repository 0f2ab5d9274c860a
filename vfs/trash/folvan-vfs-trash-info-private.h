#pragma once
// What the layer's units share of folvan-vfs-trash-info; not part of its interface.

#include "vfs/trash/folvan-vfs-trash-info.h"

G_BEGIN_DECLS

/* Newly allocated record text "[Trash Info]\nPath=...\nDeletionDate=...\n" for a file that
 * was at the absolute filename and was deleted at deletion_time (local time). */
gchar *_folvan_vfs_trash_info_format(const gchar *filename, time_t deletion_time);

/* Reads a record's text. former_path_return, when given, receives the newly allocated
 * absolute name the file had, with rest (a name below it, or NULL) appended; a relative
 * "Path" is taken below top_folder. deletion_date_return receives the "DeletionDate" as
 * stored. FALSE with a key-file or convert error ("Invalidly escaped characters"). */
gboolean _folvan_vfs_trash_info_parse(const gchar *data, gsize length, const gchar *top_folder,
                                      const gchar *rest, gchar **former_path_return,
                                      gchar **deletion_date_return, GError **error);

/* TRUE when a former name may be restored to: absolute, not "/", not ending in "/", and
 * without "." or ".." components (those would put the file somewhere else than where it
 * came from, or onto a folder that exists). */
gboolean _folvan_vfs_trash_info_is_restorable(const gchar *former_path);

G_END_DECLS
