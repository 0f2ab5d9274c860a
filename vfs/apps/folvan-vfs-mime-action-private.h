#pragma once
// What the layer's units share of folvan-vfs-mime-action; not part of its interface.

#include "vfs/apps/folvan-vfs-mime-action.h"

G_BEGIN_DECLS

/* New action with a UTF-8 name and a command (nothing is appended to it). */
FolvanVfsMimeAction *_folvan_vfs_mime_action_new(const gchar *command, const gchar *name,
                                                 const gchar *icon,
                                                 FolvanVfsMimeHandlerFlags flags);

G_END_DECLS
