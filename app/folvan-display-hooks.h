#pragma once
// What the VFS layer needs from the display, installed by the programs that open one: the
// toolkit's lock around the layer's main-loop handlers, the icon themes' changes (types work
// out their icon names again), the screen side of launching (DISPLAY names and startup
// notification), and volumes' icon themes and busy cursor.

#include <glib.h>

G_BEGIN_DECLS

/* Installs them into the VFS layer (once; later calls do nothing); before folvan_vfs_init. */
void folvan_display_hooks_install(void);

G_END_DECLS
