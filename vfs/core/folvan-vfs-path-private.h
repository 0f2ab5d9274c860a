#pragma once
// What the layer's units share of folvan-vfs-path; not part of its interface.

#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

/* Scheme translation; trash to file asks the trash store. New reference, or NULL. */
FolvanVfsPath *_folvan_vfs_path_translate(FolvanVfsPath *path, FolvanVfsPathScheme dest,
                                          GError **error);
/* Newly allocated local file name of path in scheme dest (file scheme only), or NULL. */
gchar *_folvan_vfs_path_translate_dup_string(FolvanVfsPath *path, FolvanVfsPathScheme dest,
                                             GError **error);
void _folvan_vfs_path_set_trash_resolver(FolvanVfsTrashResolver resolver);

void _folvan_vfs_path_init(void);
void _folvan_vfs_path_shutdown(void);

G_END_DECLS
