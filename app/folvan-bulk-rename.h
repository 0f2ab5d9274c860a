#pragma once
// The program started as the bulk renamer alone ("-B"): its dialog until it is closed.

#include <glib.h>

G_BEGIN_DECLS

/* Shows the stand-alone bulk renamer for files (file names or URIs, borrowed), names relative
 * to working_directory; runs the main loop until it closes. Returns the exit status. */
int folvan_bulk_rename_run(GList *files, const gchar *working_directory);

G_END_DECLS
