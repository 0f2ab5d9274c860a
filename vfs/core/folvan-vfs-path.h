#pragma once
// FolvanVfsPath: the one name of a file. An immutable, atomically counted chain of name nodes
// with shared prefixes; the home folder's nodes are interned. Usable from any thread.

#include <glib-object.h>
#include "base/folvan-owned.h"

G_BEGIN_DECLS

typedef enum {
  FOLVAN_VFS_PATH_SCHEME_FILE = 0,
  FOLVAN_VFS_PATH_SCHEME_TRASH = 0x40000000,
} FolvanVfsPathScheme;

#define FOLVAN_VFS_PATH_SCHEME_MASK (0x40000000)
#define FOLVAN_VFS_PATH_MAXSTRLEN ((gint)(4096 + 1))
#define FOLVAN_VFS_PATH_MAXURILEN ((gint)(4096 * 3 + 1 + 9))

typedef struct _FolvanVfsPath FolvanVfsPath;

struct _FolvanVfsPath {
  gint ref_count;          /* atomic; bits 0-29 the count, bit 30 the scheme */
  guint type_hint : 8;     /* d_type seen by folder reading, 0 when unknown */
  guint prefix_hash : 24;  /* hash of the whole name, fixed at creation */
  FolvanVfsPath *parent;   /* owned reference, NULL for a root */
  /* the NUL-padded name follows the struct, see folvan_vfs_path_get_name() */
};

#define FOLVAN_VFS_TYPE_PATH (folvan_vfs_path_get_type())
#define FOLVAN_VFS_TYPE_PATH_LIST (folvan_vfs_path_list_get_type())

GType folvan_vfs_path_get_type(void) G_GNUC_CONST;
GType folvan_vfs_path_list_get_type(void) G_GNUC_CONST;

/* New path for an absolute file name, a file URI or a trash URI; NULL with a convert error. */
FolvanVfsPath *folvan_vfs_path_new(const gchar *identifier, GError **error);
/* New path of the child name of parent. */
FolvanVfsPath *folvan_vfs_path_relative(FolvanVfsPath *parent, const gchar *name);
/* New references to the file-system root, the home folder and the trash root. */
FolvanVfsPath *folvan_vfs_path_get_for_root(void);
FolvanVfsPath *folvan_vfs_path_get_for_home(void);
FolvanVfsPath *folvan_vfs_path_get_for_trash(void);

/* Returns path with one more reference. */
FolvanVfsPath *folvan_vfs_path_ref(FolvanVfsPath *path);
void folvan_vfs_path_unref(FolvanVfsPath *path);

/* Borrowed: the last component (in the file-system encoding); "/" for a root. */
static inline const gchar *folvan_vfs_path_get_name(const FolvanVfsPath *path)
{
  return reinterpret_cast<const gchar *>(path + 1);
}
/* Borrowed: the parent, NULL for a root. */
static inline FolvanVfsPath *folvan_vfs_path_get_parent(const FolvanVfsPath *path)
{
  return path->parent;
}
static inline FolvanVfsPathScheme folvan_vfs_path_get_scheme(const FolvanVfsPath *path)
{
  return (FolvanVfsPathScheme)(g_atomic_int_get(&path->ref_count) & FOLVAN_VFS_PATH_SCHEME_MASK);
}
static inline gboolean folvan_vfs_path_is_root(const FolvanVfsPath *path)
{
  return path->parent == NULL;
}
gboolean folvan_vfs_path_is_home(const FolvanVfsPath *path);
/* TRUE when ancestor is a proper ancestor of path. */
gboolean folvan_vfs_path_is_ancestor(const FolvanVfsPath *path, const FolvanVfsPath *ancestor);

guint folvan_vfs_path_hash(gconstpointer path);
gboolean folvan_vfs_path_equal(gconstpointer a, gconstpointer b);

/* Newly allocated UTF-8 form of the last component, for display. */
gchar *folvan_vfs_path_dup_display_name(const FolvanVfsPath *path);

/* Writes the absolute file name; bytes written with the NUL, or -1 (NAMETOOLONG). */
gint folvan_vfs_path_to_string(const FolvanVfsPath *path, gchar *buffer, gsize bufsize,
                               GError **error);
/* Newly allocated absolute file name. */
gchar *folvan_vfs_path_dup_string(const FolvanVfsPath *path);
/* Writes the URI; bytes written with the NUL, or -1 (NAMETOOLONG). */
gint folvan_vfs_path_to_uri(const FolvanVfsPath *path, gchar *buffer, gsize bufsize,
                            GError **error);
/* Newly allocated URI ("file:///..." or "trash:///..."). */
gchar *folvan_vfs_path_dup_uri(const FolvanVfsPath *path);

/* A path list is a GList whose elements each hold a reference to a FolvanVfsPath. */
typedef GList FolvanVfsPathList;

/* New list from newline-separated file names or text/uri-list. NULL is the empty list when
 * error stays unset; on a bad line NULL with that line's error. */
FolvanVfsPathList *folvan_vfs_path_list_from_string(const gchar *text, GError **error);
/* Newly allocated text form, one entry a line. */
gchar *folvan_vfs_path_list_to_string(FolvanVfsPathList *list);
/* Each returns the new head and takes a reference on path. */
FolvanVfsPathList *folvan_vfs_path_list_append(FolvanVfsPathList *list, FolvanVfsPath *path);
FolvanVfsPathList *folvan_vfs_path_list_prepend(FolvanVfsPathList *list, FolvanVfsPath *path);
/* New list with a new reference on each path. */
FolvanVfsPathList *folvan_vfs_path_list_copy(FolvanVfsPathList *list);
void folvan_vfs_path_list_free(FolvanVfsPathList *list);

/* Newly allocated canonical form of a file name ("//", "." and ".." resolved textually). */
gchar *folvan_vfs_canonicalize_filename(const gchar *filename);

/* Resolves a trash path to the local file that stores it: newly allocated name or NULL with
 * error. Installed by the trash store when it starts; without one, trash paths fail. */
typedef gchar *(*FolvanVfsTrashResolver)(FolvanVfsPath *path, GError **error);

/* Newly allocated local file name of path; a trash path gives the file that stores it.
 * NULL with error. */
gchar *folvan_vfs_path_dup_local_string(FolvanVfsPath *path, GError **error);

G_END_DECLS

namespace folvan {
/* One reference on a path. */
using PathPtr = Owned<FolvanVfsPath, folvan_vfs_path_unref>;
/* Takes a new reference on path and returns its owner. */
inline PathPtr ref_path(FolvanVfsPath *path)
{
  return PathPtr(path != nullptr ? folvan_vfs_path_ref(path) : nullptr);
}
inline void free_path_list(FolvanVfsPathList *l) { folvan_vfs_path_list_free(l); }
/* Owner of a whole path list. */
using PathListPtr = Owned<FolvanVfsPathList, free_path_list>;
} // namespace folvan
