#pragma once
// What the layer's units share of folvan-vfs-mime-info; not part of its interface.

#include "vfs/mime/folvan-vfs-mime-info.h"

G_BEGIN_DECLS

/* New record with one reference for the first length bytes of name (-1: all of it). Only the
 * MIME database creates infos; everyone else asks it. */
FolvanVfsMimeInfo *_folvan_vfs_mime_info_new(const gchar *name, gssize length);
/* Forgets the cached icon name (the icon theme changed). */
void _folvan_vfs_mime_info_invalidate_icon_name(FolvanVfsMimeInfo *info);

G_END_DECLS
