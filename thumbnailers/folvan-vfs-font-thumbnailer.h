#pragma once
// The font thumbnailer: renders "Aa" of a font file with FreeType onto a white canvas, crops
// it to the ink and writes a PNG of at most N × N pixels. Run as an internal command.

#include <glib.h>

G_BEGIN_DECLS

/* The internal command "quintrel-vfs-font-thumbnailer-1": -i FILE -o FILE [-s N]. */
int folvan_vfs_font_thumbnailer_main(int argc, char **argv);

G_END_DECLS
