#pragma once
// FolvanVfsMimeProvider: the shared MIME data of one data folder, as the MIME database asks
// it. Two kinds exist: the mapped "mime.cache" (FolvanVfsMimeCache) and the older text files
// (FolvanVfsMimeLegacy). Every returned text is owned by the provider and lives as long as
// it. Providers have no lock: the database calls them with its own mutex held.

#include <glib-object.h>

G_BEGIN_DECLS

#define FOLVAN_VFS_TYPE_MIME_PROVIDER (folvan_vfs_mime_provider_get_type())
#define FOLVAN_VFS_MIME_PROVIDER(obj)                                                              \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_MIME_PROVIDER, FolvanVfsMimeProvider))
#define FOLVAN_VFS_IS_MIME_PROVIDER(obj)                                                           \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_MIME_PROVIDER))
#define FOLVAN_VFS_MIME_PROVIDER_CLASS(klass)                                                      \
  (G_TYPE_CHECK_CLASS_CAST((klass), FOLVAN_VFS_TYPE_MIME_PROVIDER, FolvanVfsMimeProviderClass))
#define FOLVAN_VFS_MIME_PROVIDER_GET_CLASS(obj)                                                    \
  (G_TYPE_INSTANCE_GET_CLASS((obj), FOLVAN_VFS_TYPE_MIME_PROVIDER, FolvanVfsMimeProviderClass))

typedef struct _FolvanVfsMimeProvider FolvanVfsMimeProvider;
typedef struct _FolvanVfsMimeProviderClass FolvanVfsMimeProviderClass;

struct _FolvanVfsMimeProvider {
  GObject __parent__;
};

struct _FolvanVfsMimeProviderClass {
  GObjectClass __parent__;

  const gchar *(*lookup_data)(FolvanVfsMimeProvider *provider, gconstpointer data, gsize length,
                              gint *priority);
  const gchar *(*lookup_literal)(FolvanVfsMimeProvider *provider, const gchar *filename);
  const gchar *(*lookup_suffix)(FolvanVfsMimeProvider *provider, const gchar *suffix,
                                gboolean ignore_case);
  const gchar *(*lookup_glob)(FolvanVfsMimeProvider *provider, const gchar *filename);
  const gchar *(*unalias)(FolvanVfsMimeProvider *provider, const gchar *mime_type);
  guint (*get_parents)(FolvanVfsMimeProvider *provider, const gchar *mime_type,
                       const gchar **parents, guint max_parents);
  GList *(*get_stop_characters)(FolvanVfsMimeProvider *provider);
  gsize (*get_max_buffer_extents)(FolvanVfsMimeProvider *provider);
  /* After the eight lookups of the database: the aliases naming mime_type. */
  void (*collect_aliases)(FolvanVfsMimeProvider *provider, const gchar *mime_type,
                          GPtrArray *aliases);
  /* Optional: every type whose rule for the suffix has the top weight, lookup_suffix's first. */
  guint (*lookup_suffix_ties)(FolvanVfsMimeProvider *provider, const gchar *suffix,
                              gboolean ignore_case, const gchar **types, guint max_types);
};

GType folvan_vfs_mime_provider_get_type(void) G_GNUC_CONST;

/* Borrowed: the type the first length bytes of data match by magic, or NULL; priority gets
 * the rule's priority. */
const gchar *folvan_vfs_mime_provider_lookup_data(FolvanVfsMimeProvider *provider,
                                                  gconstpointer data, gsize length, gint *priority);
/* Borrowed: the type of a literal file-name rule (exact case), or NULL. */
const gchar *folvan_vfs_mime_provider_lookup_literal(FolvanVfsMimeProvider *provider,
                                                     const gchar *filename);
/* Borrowed: the type of the suffix rule for the whole text (which starts at a stop character),
 * or NULL. With ignore_case the text is lower-cased, so it finds lower-case rules only. */
const gchar *folvan_vfs_mime_provider_lookup_suffix(FolvanVfsMimeProvider *provider,
                                                    const gchar *suffix, gboolean ignore_case);
/* Borrowed: the type of the first glob rule matching the whole name, or NULL. */
const gchar *folvan_vfs_mime_provider_lookup_glob(FolvanVfsMimeProvider *provider,
                                                  const gchar *filename);
/* Borrowed: the canonical name of an alias, or NULL. */
const gchar *folvan_vfs_mime_provider_unalias(FolvanVfsMimeProvider *provider,
                                              const gchar *mime_type);
/* Stores up to max_parents borrowed parent names; returns how many. */
guint folvan_vfs_mime_provider_get_parents(FolvanVfsMimeProvider *provider, const gchar *mime_type,
                                           const gchar **parents, guint max_parents);
/* New list of the characters (GUINT_TO_POINTER, at most 127) at which a suffix may start. */
GList *folvan_vfs_mime_provider_get_stop_characters(FolvanVfsMimeProvider *provider);
/* How many leading bytes the magic rules can examine. */
gsize folvan_vfs_mime_provider_get_max_buffer_extents(FolvanVfsMimeProvider *provider);

G_END_DECLS
