#pragma once
#include <glib.h>
// The table of tools compiled into the program, installed into the VFS layer at start.

G_BEGIN_DECLS

/* Installs the program's internal-command table (both executables call it first). */
void folvan_internal_command_table_install(void);

G_END_DECLS
