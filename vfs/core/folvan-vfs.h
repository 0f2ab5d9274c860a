#pragma once
// Start and stop of the VFS layer. Reference-counted: only the first init and the matching
// last shutdown do the work.

#include <glib.h>

G_BEGIN_DECLS

void folvan_vfs_init(void);
void folvan_vfs_shutdown(void);
/* TRUE between the first init and the last shutdown. */
gboolean folvan_vfs_is_initialized(void);

/* The lock that handlers called from the main loop run under, so that they may touch what the
 * program's other main-loop code guards with it (the toolkit's lock in the file manager).
 * Jobs, the monitor and the user cache take it around each handler they call. Installed once
 * at start-up, before the first init; without it handlers run with no lock. */
void folvan_vfs_set_main_lock(void (*enter)(void), void (*leave)(void));

G_END_DECLS
