#pragma once
// What the layer's units share of folvan-vfs-monitor; not part of its interface.

#include "vfs/io/folvan-vfs-monitor.h"

G_BEGIN_DECLS

/* Start and stop of the singleton (from folvan_vfs_init/_shutdown). */
void _folvan_vfs_monitor_init(void);
void _folvan_vfs_monitor_shutdown(void);

G_END_DECLS
