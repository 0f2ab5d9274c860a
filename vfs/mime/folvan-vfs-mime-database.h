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

/* Newly allocated NULL-terminated sorted list of the aliases that name info's type. */
gchar **folvan_vfs_mime_database_get_aliases(FolvanVfsMimeDatabase *database,
                                              FolvanVfsMimeInfo *info);

/* Makes every type of the default database work out its icon name again (an icon theme
 * changed; the display side calls it); main thread. */
void folvan_vfs_mime_database_forget_icon_names(void);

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

/* The same lines of a desktop key file (mimeapps.list) with the group each stands in:
 * each(group, type, ids), where group is the name inside the last "[…]" header above the
 * line ("" before the first); blanks around the "=" are ignored, as key files allow. */
void for_each_grouped_id_line(
    std::string_view text,
    const std::function<void(std::string_view group, std::string type, std::vector<std::string> ids)>
        &each);
} // namespace folvan
