#pragma once
// What the layer's units share of folvan-vfs-mime-application; not part of its interface.

#include "vfs/apps/folvan-vfs-mime-application.h"

G_BEGIN_DECLS

/* Installs the loader of the MIME database (from folvan_vfs_init) and removes it. */
void _folvan_vfs_mime_application_init(void);
void _folvan_vfs_mime_application_shutdown(void);

G_END_DECLS
