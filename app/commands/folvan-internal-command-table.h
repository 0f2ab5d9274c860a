#pragma once
#include <glib.h>

#include "vfs/core/folvan-vfs-internal-command.h"
// The table of tools compiled into the program, installed into the VFS layer at start.

G_BEGIN_DECLS

/* Installs the program's internal-command table (both executables call it first). */
void folvan_internal_command_table_install(void);

/* Installs the entry of a tool of the table that needs the toolkit (name with dashes), in a
 * program that has the toolkit. Where none is installed, the tool is run by the file
 * manager's executable instead. */
void folvan_internal_command_table_set_toolkit_entry(const gchar *name,
                                                     FolvanVfsInternalCommandFunc entry);

G_END_DECLS
