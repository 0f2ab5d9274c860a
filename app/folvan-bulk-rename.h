#pragma once
// The program started as the bulk renamer alone ("-B"): its dialog until it is closed.

#include <glib.h>

G_BEGIN_DECLS

/* Shows the bulk renamer for files (file names or URIs, borrowed), names relative to
 * working_directory, stand-alone or as if opened from a window; runs the main loop until it
 * closes. Returns the exit status: 1, after a message and without a dialog, when an argument
 * names no file. */
int folvan_bulk_rename_run(GList *files, const gchar *working_directory, gboolean standalone);

G_END_DECLS
