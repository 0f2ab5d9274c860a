#pragma once
// What the layer's units share of folvan-vfs-helpers; not part of its interface.

#include "vfs/apps/folvan-vfs-helpers.h"

G_BEGIN_DECLS

/* The terminal emulator: TRUE with a newly allocated full program path and option (NULL
 * when the emulator takes none); FALSE, both NULL, when none is installed. */
gboolean _folvan_vfs_find_terminal_emulator(gchar **program, gchar **option);

/* Newly allocated argument vector that runs program (a helper name) on uri, or NULL when the
 * program, a needed terminal or a safe mail composition cannot be had. */
gchar **_folvan_vfs_helper_argv_for_uri(const gchar *program, const gchar *uri);

G_END_DECLS
