#pragma once
// FolvanVfsMimeDatabase: the process-wide answer to "what type is this file" (by name, the
// "user.mime_type" attribute, the first bytes, the permissions) and "which applications
// handle this type" (defaults.list and mimeinfo.cache of every data folder). Created by
// folvan_vfs_init; every function may be called from any thread (one mutex guards the
// tables). Every info or application returned is a new reference for the caller.

#include <glib-object.h>
#include "vfs/mime/folvan-vfs-mime-info.h"

G_BEGIN_DECLS

#define FOLVAN_VFS_TYPE_MIME_DATABASE (folvan_vfs_mime_database_get_type())
#define FOLVAN_VFS_MIME_DATABASE(obj)                                                              \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_MIME_DATABASE, FolvanVfsMimeDatabase))
#define FOLVAN_VFS_IS_MIME_DATABASE(obj)                                                           \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_MIME_DATABASE))

typedef struct _FolvanVfsMimeDatabase FolvanVfsMimeDatabase;
typedef struct _FolvanVfsMimeDatabaseClass FolvanVfsMimeDatabaseClass;
/* Defined by the desktop-application unit. */
typedef struct _FolvanVfsMimeApplication FolvanVfsMimeApplication;

GType folvan_vfs_mime_database_get_type(void) G_GNUC_CONST;

/* New reference to the singleton (made on first request; folvan_vfs_init does that). */
FolvanVfsMimeDatabase *folvan_vfs_mime_database_get_default(void);

/* New reference: the info of a type name (aliases resolved). A well-formed name that no data
 * knows still gets its own info; a malformed one gives "application/octet-stream". */
FolvanVfsMimeInfo *folvan_vfs_mime_database_get_info(FolvanVfsMimeDatabase *database,
                                                     const gchar *mime_type);
/* New reference: the type of length bytes of content by magic or the text test; never NULL. */
FolvanVfsMimeInfo *folvan_vfs_mime_database_get_info_for_data(FolvanVfsMimeDatabase *database,
                                                              gconstpointer data, gsize length);
/* New reference: the type of a UTF-8 file name (no "/") by literal, suffix and glob rules;
 * "application/octet-stream" when none fits. */
FolvanVfsMimeInfo *folvan_vfs_mime_database_get_info_for_name(FolvanVfsMimeDatabase *database,
                                                              const gchar *name);
/* New reference: the type of the file at path, named name for display (NULL: the path's last
 * component). quick types by name only and never opens the file; otherwise an inconclusive
 * name is followed by the extended attribute, magic, the execute bits and the extension. */
FolvanVfsMimeInfo *folvan_vfs_mime_database_get_info_for_file_po(FolvanVfsMimeDatabase *database,
                                                                 const gchar *path,
                                                                 const gchar *name, gboolean quick);
/* Same as _po with quick FALSE. */
FolvanVfsMimeInfo *folvan_vfs_mime_database_get_info_for_file(FolvanVfsMimeDatabase *database,
                                                              const gchar *path, const gchar *name);
/* New list of new references: info, its direct parents, then "text/plain" for text types and
 * "application/octet-stream" (each type once). */
GList *folvan_vfs_mime_database_get_infos_for_info(FolvanVfsMimeDatabase *database,
                                                   FolvanVfsMimeInfo *info);

/* New list of new references: the applications for info and its parents, the defaults of
 * every data folder first, then the mimeinfo.cache entries; one per command. */
GList *folvan_vfs_mime_database_get_applications(FolvanVfsMimeDatabase *database,
                                                 FolvanVfsMimeInfo *info);
/* New reference: the default application of info, else the first of get_applications, or NULL. */
FolvanVfsMimeApplication *
folvan_vfs_mime_database_get_default_application(FolvanVfsMimeDatabase *database,
                                                 FolvanVfsMimeInfo *info);

/* Newly allocated NULL-terminated list of the desktop ids the application stores list for
 * info and its parents (defaults.list entries of every folder first, then mimeinfo.cache),
 * each id once. Ids that name no application are still listed. */
gchar **_folvan_vfs_mime_database_get_desktop_ids(FolvanVfsMimeDatabase *database,
                                                  FolvanVfsMimeInfo *info);

/* Newly allocated NULL-terminated sorted list of the aliases that name info's type. */
gchar **_folvan_vfs_mime_database_get_aliases(FolvanVfsMimeDatabase *database,
                                              FolvanVfsMimeInfo *info);

/* What the database needs from the desktop-application unit, which installs it when the VFS
 * layer starts, so that the database does not link against application objects (they are
 * GObjects; the database holds them with g_object_ref). Until a loader is installed the
 * database knows desktop ids but lists no applications. */
typedef struct {
  /* New reference: the application of a desktop id, or NULL when none loads. */
  FolvanVfsMimeApplication *(*new_from_desktop_id)(const gchar *desktop_id);
  /* Borrowed: the application's desktop id. */
  const gchar *(*get_desktop_id)(FolvanVfsMimeApplication *application);
  /* Borrowed: the application's command line (applications with equal commands are one). */
  const gchar *(*get_command)(FolvanVfsMimeApplication *application);
} FolvanVfsMimeApplicationLoader;

/* Installs the loader (static storage; NULL removes it); applications made so far are dropped. */
void _folvan_vfs_mime_database_set_application_loader(const FolvanVfsMimeApplicationLoader *loader);

/* The infos the VFS layer holds from folvan_vfs_init to folvan_vfs_shutdown, for identity
 * comparisons (borrowed; NULL outside that time). */
extern FolvanVfsMimeInfo *_folvan_vfs_mime_inode_directory;
extern FolvanVfsMimeInfo *_folvan_vfs_mime_application_x_desktop;
extern FolvanVfsMimeInfo *_folvan_vfs_mime_application_x_executable;
extern FolvanVfsMimeInfo *_folvan_vfs_mime_application_x_shellscript;
extern FolvanVfsMimeInfo *_folvan_vfs_mime_application_octet_stream;

/* Start and stop of the singleton and the five held infos (from folvan_vfs_init/_shutdown). */
void _folvan_vfs_mime_database_init(void);
void _folvan_vfs_mime_database_shutdown(void);

G_END_DECLS

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace folvan
{
/* One reference on the database. */
using MimeDatabasePtr = ObjectPtr<FolvanVfsMimeDatabase>;

/* Calls each(type, ids) for every "type=id;id;…" line of an application store's text
 * (defaults.list, mimeinfo.cache), in the file's order. Leading space is skipped; a line
 * that does not start with a lower-case letter or has no "=" (group headers, comments) is
 * passed over, and so is one without ids; a value ends at its first character that is not
 * printable ASCII. */
void for_each_id_line(std::string_view text,
                      const std::function<void(std::string type, std::vector<std::string> ids)> &each);
} // namespace folvan
