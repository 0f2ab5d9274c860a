#pragma once
// FolvanVfsMimeInfo: the shared record of one MIME type. The MIME database makes exactly one
// per type name, so two infos are the same type exactly when they are the same pointer. The
// record is immutable apart from its lazily filled comment and icon name; references are
// atomic and the record may be used from any thread (the icon name on the main thread only).

#include <glib-object.h>
#include "base/folvan-owned.h"

G_BEGIN_DECLS

typedef struct _FolvanVfsMimeInfo FolvanVfsMimeInfo;

/* TRUE when the icon theme in use (user_data says which) has an icon called icon_name; the
 * program's display side answers it for the layer, which has no icon themes of its own. */
typedef gboolean (*FolvanVfsIconTest)(const gchar *icon_name, gpointer user_data);

struct _FolvanVfsMimeInfo {
  gint ref_count;         /* atomic */
  gchar *comment;         /* owned unless it is the name itself; filled on first request */
  const gchar *icon_name; /* owned unless one of the fixed names; filled on first request */
  /* the NUL-terminated type name follows the struct, see folvan_vfs_mime_info_get_name() */
};

#define FOLVAN_VFS_TYPE_MIME_INFO (folvan_vfs_mime_info_get_type())

GType folvan_vfs_mime_info_get_type(void) G_GNUC_CONST;

/* Returns info with one more reference. */
FolvanVfsMimeInfo *folvan_vfs_mime_info_ref(FolvanVfsMimeInfo *info);
/* Drops one reference; NULL is ignored. */
void folvan_vfs_mime_info_unref(FolvanVfsMimeInfo *info);
/* Drops the reference of every element and frees the list. */
void folvan_vfs_mime_info_list_free(GList *info_list);

/* Borrowed: the type name, such as "text/plain". */
static inline const gchar *folvan_vfs_mime_info_get_name(const FolvanVfsMimeInfo *info)
{
  return reinterpret_cast<const gchar *>(info + 1);
}
/* Borrowed (owned by the record): the comment in the user's language, else a fallback. */
const gchar *folvan_vfs_mime_info_get_comment(FolvanVfsMimeInfo *info);
/* Newly allocated part of the name before "/". */
gchar *folvan_vfs_mime_info_get_media(const FolvanVfsMimeInfo *info);
/* Newly allocated part after "/" (the whole name when there is none). */
gchar *folvan_vfs_mime_info_get_subtype(const FolvanVfsMimeInfo *info);

/* Hash and equality by name, for GHashTable. */
guint folvan_vfs_mime_info_hash(gconstpointer info);
gboolean folvan_vfs_mime_info_equal(gconstpointer a, gconstpointer b);

/* Borrowed (owned by the record): the icon name of the type in the theme has_icon asks (the
 * first answer is kept until invalidated); main thread. */
const gchar *folvan_vfs_mime_info_lookup_icon_name(FolvanVfsMimeInfo *info,
                                                   FolvanVfsIconTest has_icon, gpointer user_data);

G_END_DECLS

namespace folvan
{
/* One reference on a MIME info. */
using MimeInfoPtr = Owned<FolvanVfsMimeInfo, folvan_vfs_mime_info_unref>;
inline void free_mime_info_list(GList *l)
{
  folvan_vfs_mime_info_list_free(l);
}
/* Owner of a list of MIME info references. */
using MimeInfoListPtr = Owned<GList, free_mime_info_list>;
} // namespace folvan
