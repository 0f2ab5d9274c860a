#pragma once
// Start and stop of the VFS layer. Reference-counted: only the first init and the matching
// last shutdown do the work.

#include <glib.h>

G_BEGIN_DECLS

void folvan_vfs_init(void);
void folvan_vfs_shutdown(void);
/* TRUE between the first init and the last shutdown. */
gboolean folvan_vfs_is_initialized(void);

G_END_DECLS
