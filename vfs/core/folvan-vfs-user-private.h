#pragma once
// What the layer's units share of folvan-vfs-user; not part of its interface.

#include "vfs/core/folvan-vfs-user.h"

G_BEGIN_DECLS

/* Drops the cached records now, as the ten-minute flush does. */
void _folvan_vfs_user_manager_flush(FolvanVfsUserManager *manager);

/* Newly allocated real name for a GECOS text and login ("&" becomes the capitalised login),
 * or NULL when the text gives none. */
gchar *_folvan_vfs_user_real_name_from_gecos(const gchar *gecos, const gchar *login);

G_END_DECLS
