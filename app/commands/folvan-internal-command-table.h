#pragma once
#include <glib.h>

#include "vfs/core/folvan-vfs-internal-command.h"
// The table of tools compiled into the program, installed into the VFS layer at start.

G_BEGIN_DECLS

/* Installs the program's internal-command table (both executables call it first). */
void folvan_internal_command_table_install(void);

/* Installs the entry of a tool of the table that needs more than the plain client links (the
 * toolkit, the image libraries; name with dashes), in a program that has it. Where none is
 * installed, the tool is run by the executable that has it: the file manager for the mail
 * tool, libexec/quintrel-vfs-image for the thumbnailers. */
void folvan_internal_command_table_set_entry(const gchar *name, FolvanVfsInternalCommandFunc entry);

G_END_DECLS
