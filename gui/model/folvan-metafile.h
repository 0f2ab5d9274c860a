#pragma once
// FolvanMetafile: short texts attached to paths (user emblems, saved folder view settings) in
// the per-user database "Folvan/metafile.tdb". A path's record for itself, for its children
// and for all its descendants; lookups fall back to what the ancestors saved. Main thread.

#include <glib-object.h>

#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

/* The key numbers are stored in the database: never renumber them. */
typedef enum {
  FOLVAN_METAFILE_KEY_EMBLEMS = 0,    /* emblem names joined with ";", default "" */
  FOLVAN_METAFILE_KEY_VIEW_TYPE = 1,  /* type name of the view class, default "void" */
  FOLVAN_METAFILE_KEY_ICON_SIZE = 2,  /* icon size of the zoom level, default "32" */
  FOLVAN_METAFILE_KEY_GEOMETRY = 3,   /* window position and size "%dx%d,%dx%d", default "" */
  FOLVAN_METAFILE_KEY_VIEW_FLAGS = 4, /* view flags in decimal, default "3" */
  FOLVAN_METAFILE_N_KEYS,
} FolvanMetafileKey;

typedef enum {
  FOLVAN_METAFILE_SCOPE_SELF = 1 << 0,
  FOLVAN_METAFILE_SCOPE_CHILDREN = 1 << 1,
  FOLVAN_METAFILE_SCOPE_DESCENDANTS = 1 << 2,
} FolvanMetafileScope;

#define FOLVAN_TYPE_METAFILE (folvan_metafile_get_type())
#define FOLVAN_METAFILE(obj)                                                                       \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_METAFILE, FolvanMetafile))
#define FOLVAN_IS_METAFILE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_METAFILE))
#define FOLVAN_TYPE_METAFILE_KEY (folvan_metafile_key_get_type())
#define FOLVAN_TYPE_METAFILE_SCOPE (folvan_metafile_scope_get_type())

typedef struct _FolvanMetafile FolvanMetafile;
typedef struct _FolvanMetafileClass FolvanMetafileClass;

GType folvan_metafile_get_type(void) G_GNUC_CONST;
/* Nicks "emblems", "view-type", "icon-size", "geometry", "view-flags". */
GType folvan_metafile_key_get_type(void) G_GNUC_CONST;
GType folvan_metafile_scope_get_type(void) G_GNUC_CONST;

/* New reference to the process's metafile; the database closes with the last reference. */
FolvanMetafile *folvan_metafile_get_default(void);

/* Borrowed: the value of key for path (with the fallbacks), or default_value. The text lives
 * until the next fetch on this metafile. */
const gchar *folvan_metafile_fetch(FolvanMetafile *metafile, FolvanVfsPath *path,
                                   FolvanMetafileKey key, const gchar *default_value);
/* Stores value under key in each record of path named by the scope bits; a value equal to
 * default_value removes the entry. */
void folvan_metafile_store(FolvanMetafile *metafile, FolvanVfsPath *path, FolvanMetafileKey key,
                           const gchar *value, const gchar *default_value, guint scopes);
/* The same; FALSE with error when there is no database or it refused the write (read-only,
 * damaged). Scopes stored before the failure stay stored. */
gboolean folvan_metafile_store_checked(FolvanMetafile *metafile, FolvanVfsPath *path,
                                       FolvanMetafileKey key, const gchar *value,
                                       const gchar *default_value, guint scopes, GError **error);

/* Borrowed: the value that counts as nothing stored for key ("" for an unknown key). */
const gchar *folvan_metafile_key_default(FolvanMetafileKey key);

/* The packed record format, exposed for the tests and the fuzzer. A record is valid when it
 * is at least 4 bytes, a multiple of 4 long and ends in a 0 byte. */
gboolean _folvan_metafile_record_is_valid(const guint8 *data, gsize length);
/* Borrowed: the text of the first entry of key in a valid record, or NULL. */
const gchar *_folvan_metafile_record_lookup(const guint8 *data, gsize length, guint key);
/* New record (g_free, *new_length bytes, NULL when empty): the entry key = value first
 * unless value equals default_value, then the other entries of the old valid record (or
 * none) unchanged and in order. */
guint8 *_folvan_metafile_record_replace(const guint8 *data, gsize length, guint key,
                                        const gchar *value, const gchar *default_value,
                                        gsize *new_length);

G_END_DECLS
