#pragma once
// What the layer's units share of folvan-vfs-mime-database-apps; not part of its interface.

#include "vfs/apps/folvan-vfs-mime-database-apps.h"

G_BEGIN_DECLS


/* The text of a value in a desktop entry (backslash, newline, tab, return and a leading
 * space escaped), newly allocated. */
gchar *_folvan_vfs_desktop_entry_escape(const gchar *value);

G_END_DECLS
