#pragma once
// What the layer's units share of folvan-vfs-mime-handler; not part of its interface.

#include "vfs/apps/folvan-vfs-mime-handler.h"

G_BEGIN_DECLS

/* The flags a command implies: supports-multi for "%F"/"%U", supports-uris for "%u"/"%U". */
FolvanVfsMimeHandlerFlags _folvan_vfs_mime_handler_command_flags(const gchar *command);

G_END_DECLS
