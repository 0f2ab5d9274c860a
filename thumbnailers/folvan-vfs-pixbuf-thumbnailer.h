#pragma once
// The image thumbnailer: any image the image library reads becomes a PNG of at most
// width × height pixels; JPEG files go through the thumbnail factory, which honours their
// orientation and records the source. Run as an internal command.

#include <glib.h>

G_BEGIN_DECLS

/* The internal command "quintrel-vfs-pixbuf-thumbnailer-1": WIDTH INPUT OUTPUT [HEIGHT]. */
int folvan_vfs_pixbuf_thumbnailer_main(int argc, char **argv);

G_END_DECLS
