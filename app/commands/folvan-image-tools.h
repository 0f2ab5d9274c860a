#pragma once
// The thumbnailers of the internal-command table, for the programs that link the image and
// font libraries.

#include <glib.h>

G_BEGIN_DECLS

/* Runs the built-in thumbnailers in this process from now on (after the table's install). */
void folvan_image_tools_install(void);

G_END_DECLS
