#pragma once
// FolvanFile: the user-interface object of one file, at most one per path in the process, so
// that a reload, rename or deletion noticed anywhere reaches every view of the file. It wraps
// the file's information record (often a placeholder from a folder listing, completed when
// an attribute needs it), derives the texts and icons the views show, keeps the file's
// metadata and performs the per-file actions. Main thread, except the load step of the
// two-step refresh.

#include <gtk/gtk.h>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-file-info.h"
#include "gui/model/folvan-enum-types.h"
#include "gui/model/folvan-metafile.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/core/folvan-vfs-path.h"
#include "vfs/core/folvan-vfs-user.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_FILE (folvan_file_get_type())
#define FOLVAN_FILE(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_FILE, FolvanFile))
#define FOLVAN_IS_FILE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_FILE))

typedef struct _FolvanFile FolvanFile;
typedef struct _FolvanFileClass FolvanFileClass;

/* The date kinds of folvan_file_get_date. */
typedef enum {
  FOLVAN_FILE_DATE_ACCESSED = 0,
  FOLVAN_FILE_DATE_CHANGED = 1,
  FOLVAN_FILE_DATE_MODIFIED = 2,
} FolvanFileDateType;

/* The states an icon is asked for. */
typedef enum {
  FOLVAN_FILE_ICON_STATE_DEFAULT = 0,
  FOLVAN_FILE_ICON_STATE_DROP = 1,
  FOLVAN_FILE_ICON_STATE_OPEN = 2,
} FolvanFileIconState;

/* The thumbnail state kept by the icon factory and the thumbnail generator; every "changed"
 * returns it to unknown. */
typedef enum {
  FOLVAN_FILE_THUMB_STATE_UNKNOWN = 0,
  FOLVAN_FILE_THUMB_STATE_NONE = 1,
  FOLVAN_FILE_THUMB_STATE_READY = 2,
  FOLVAN_FILE_THUMB_STATE_LOADING = 3,
} FolvanFileThumbState;

/* The image dimensions the thumbnail generator records on a file. */
typedef struct {
  gint width;
  gint height;
  gboolean valid;
} FolvanFileImageMetaData;

/* Read-only outside folvan-file.cpp. */
struct _FolvanFile {
  GObject __parent__;
  FolvanVfsInfo *info; /* owned; replaced as a whole */
  guint32 load_time;   /* tenths of a second since the epoch, modulo 2^32 */
  guint flags : 8;     /* thumbnail state (bits 0-1) and private flags */
};

GType folvan_file_get_type(void) G_GNUC_CONST;

/* New reference: the file of path, read from the disk when it is not cached; NULL with the
 * information layer's error. */
FolvanFile *folvan_file_get_for_path(FolvanVfsPath *path, GError **error);
/* New reference: the file of an absolute file name or URI; NULL with a parse or read error. */
FolvanFile *folvan_file_get_for_uri(const gchar *uri, GError **error);
/* New reference: the file of info's path, wrapping info (its record replaced, and "changed"
 * emitted, when the cached one does not match). */
FolvanFile *folvan_file_get_for_info(FolvanVfsInfo *info);
/* Borrowed: the cached file of path, or NULL. */
FolvanFile *folvan_file_cache_lookup(FolvanVfsPath *path);
/* New reference: the file of the parent folder; NULL with an error for the root. */
FolvanFile *folvan_file_get_parent(FolvanFile *file, GError **error);

/* Borrowed: the wrapped record (it may be a placeholder). */
static inline FolvanVfsInfo *folvan_file_get_info(const FolvanFile *file)
{
  return file->info;
}
/* Borrowed: the path. */
static inline FolvanVfsPath *folvan_file_get_path(const FolvanFile *file)
{
  return file->info->path;
}
/* Borrowed: the last component of the path (file-system encoding). */
static inline const gchar *folvan_file_get_name(const FolvanFile *file)
{
  return folvan_vfs_path_get_name(file->info->path);
}
/* Borrowed: the name to show (UTF-8). */
static inline const gchar *folvan_file_get_display_name(const FolvanFile *file)
{
  return file->info->display_name;
}
static inline gboolean folvan_file_is_hidden(const FolvanFile *file)
{
  return (file->info->flags & FOLVAN_VFS_FILE_FLAGS_HIDDEN) != 0;
}
static inline gboolean folvan_file_is_trashed(const FolvanFile *file)
{
  return folvan_vfs_path_get_scheme(file->info->path) == FOLVAN_VFS_PATH_SCHEME_TRASH;
}
/* TRUE while the record is a placeholder from a folder listing. */
static inline gboolean folvan_file_is_placeholder(const FolvanFile *file)
{
  return (file->info->flags & FOLVAN_VFS_FILE_FLAGS_QUICK) != 0;
}

gboolean folvan_file_is_directory(FolvanFile *file);
gboolean folvan_file_is_executable(FolvanFile *file);
gboolean folvan_file_is_readable(FolvanFile *file);
gboolean folvan_file_is_writable(FolvanFile *file);
gboolean folvan_file_is_symlink(FolvanFile *file);
/* Borrowed: the file's MIME type. */
FolvanVfsMimeInfo *folvan_file_get_mime_info(FolvanFile *file);
gboolean folvan_file_is_desktop_file(FolvanFile *file);
gboolean folvan_file_is_home(const FolvanFile *file);
/* TRUE for the "Desktop" folder of the home folder. */
gboolean folvan_file_is_desktop(const FolvanFile *file);
/* TRUE when the effective user may change the file's permissions. */
gboolean folvan_file_is_chmodable(FolvanFile *file);
gboolean folvan_file_is_parent_writable(FolvanFile *file);

/* The size in bytes. */
gint64 folvan_file_get_size(FolvanFile *file);
/* Seconds since the epoch of the date kind, -1 for an unknown kind. */
gint64 folvan_file_get_date(FolvanFile *file, FolvanFileDateType date_type);
/* Newly allocated texts: a date in a style, the size, the permissions ("drwxr-xr-x"). */
gchar *folvan_file_get_date_string(FolvanFile *file, FolvanFileDateType date_type,
                                   FolvanDateStyle date_style);
gchar *folvan_file_get_size_string(FolvanFile *file);
gchar *folvan_file_get_mode_string(FolvanFile *file);
/* Writes the ten-character permissions text and its NUL into buffer. */
void folvan_file_format_mode(const FolvanVfsInfo *info, gchar buffer[11]);
/* New references: the owner and the group. */
FolvanVfsUser *folvan_file_get_user(FolvanFile *file);
FolvanVfsGroup *folvan_file_get_group(FolvanFile *file);
/* New reference: where a file in the trash was deleted from, or NULL. */
FolvanVfsPath *folvan_file_get_original_path(FolvanFile *file);
/* Newly allocated deletion date of a file in the trash in a style, or NULL. */
gchar *folvan_file_get_deletion_date(FolvanFile *file, FolvanDateStyle date_style);
/* Newly allocated meta-info text: image dimensions and size. */
gchar *folvan_file_get_meta_info_string(FolvanFile *file);

/* Borrowed (until the next metafile fetch): the file's value of key, or default_value. */
const gchar *folvan_file_get_metadata(FolvanFile *file, FolvanMetafileKey key,
                                      const gchar *default_value);
void folvan_file_set_metadata(FolvanFile *file, FolvanMetafileKey key, const gchar *value,
                              const gchar *default_value, guint scopes);

/* Borrowed: the icon name for icon_theme in a state. */
const gchar *folvan_file_get_icon_name(FolvanFile *file, FolvanFileIconState icon_state,
                                       GtkIconTheme *icon_theme);
/* New list (g_list_free) of borrowed emblem names, valid until the emblems are set again. */
GList *folvan_file_get_emblem_names(FolvanFile *file);
/* Stores the user emblems of names (the automatic emblems are left out). */
void folvan_file_set_emblem_names(FolvanFile *file, GList *emblem_names);

FolvanFileThumbState folvan_file_get_thumb_state(const FolvanFile *file);
void folvan_file_set_thumb_state(FolvanFile *file, FolvanFileThumbState thumb_state);
/* Borrowed: the image dimensions record, or NULL. */
const FolvanFileImageMetaData *folvan_file_get_image_meta_data(FolvanFile *file);
void folvan_file_set_image_meta_data(FolvanFile *file, const FolvanFileImageMetaData *data);

/* Opens the file: a folder through the application, anything else with its default
 * application (or the application chooser when it has none). parent: a GtkWidget, a
 * GdkScreen or NULL. FALSE with error. */
gboolean folvan_file_launch(FolvanFile *file, gpointer parent, GError **error);
/* Runs the file with path_list as its arguments; FALSE with error. */
gboolean folvan_file_execute(FolvanFile *file, GdkScreen *screen, FolvanVfsPathList *path_list,
                             GError **error);
/* Renames the file (a launcher gets a new "Name"); FALSE with error, the file unchanged. */
gboolean folvan_file_rename(FolvanFile *file, const gchar *name, GError **error);
gboolean folvan_file_set_custom_icon(FolvanFile *file, const gchar *custom_icon, GError **error);
/* Makes a placeholder of unknown or link type a folder without reading anything. */
void folvan_file_mark_as_directory(FolvanFile *file);

/* Counted watches of the file's own path; the file reloads or destroys itself on events. */
void folvan_file_watch(FolvanFile *file);
void folvan_file_unwatch(FolvanFile *file);
/* Reads the information again ("changed"), or destroys the file when it is gone. */
void folvan_file_reload(FolvanFile *file);
/* Announces that the file went away: "destroy" once; holders drop it. */
void folvan_file_destroy(FolvanFile *file);
gboolean folvan_file_is_destroyed(const FolvanFile *file);
/* Emits "changed". */
void folvan_file_changed(FolvanFile *file);

/* Completes a placeholder record (a failed read leaves it as it is) without announcing a
 * change: its attributes were unknown, not different. TRUE when the record is complete. */
gboolean _folvan_file_make_real(FolvanFile *file);
/* The same for n files at once, faster for many files of one folder. */
void _folvan_file_make_real_all(FolvanFile *const *files, gsize n);
/* Reads the complete records of n paths into records (new references, NULL where a read
 * failed), faster for many paths of one folder. Any thread: it touches no file object. */
void _folvan_file_read_records(FolvanVfsPath *const *paths, gsize n, FolvanVfsInfo **records);
/* Puts info (whose reference it takes) in place of the file's placeholder, silently as
 * _folvan_file_make_real does; TRUE when the file was still a placeholder of that path. */
gboolean _folvan_file_complete(FolvanFile *file, FolvanVfsInfo *info);

/* The two-step refresh of worker threads: prepare (main thread), load (any thread), finish
 * (main thread: TRUE when a new record was installed; frees refresh). */
typedef struct _FolvanFileRefresh FolvanFileRefresh;
FolvanFileRefresh *folvan_file_refresh_prepare(FolvanFile *file);
void folvan_file_refresh_load(FolvanFileRefresh *refresh);
gboolean folvan_file_refresh_finish(FolvanFile *file, FolvanFileRefresh *refresh);
/* Borrowed: the record the load step read, or NULL when nothing was read (yet). */
FolvanVfsInfo *folvan_file_refresh_get_info(const FolvanFileRefresh *refresh);
/* Frees refresh without installing what it read. */
void folvan_file_refresh_free(FolvanFileRefresh *refresh);

/* The actions allowed when dropping path_list onto file in a drag of context, and in
 * suggested_action_return (may be NULL) the one to suggest. */
GdkDragAction folvan_file_accepts_drop(FolvanFile *file, GList *path_list, GdkDragContext *context,
                                       GdkDragAction *suggested_action_return);

/* New list of new references: the applications that handle every file of file_list. */
GList *folvan_file_list_get_applications(GList *file_list);
/* New path list of the files' paths, in order. */
FolvanVfsPathList *folvan_file_list_to_path_list(GList *file_list);
/* New list holding a new reference on each file. */
GList *folvan_file_list_copy(GList *file_list);
/* Takes a reference on each file of file_list, a list of borrowed files, which then holds
 * them as folvan_file_list_copy's lists do. */
void folvan_file_list_take_references(GList *file_list);
/* Releases every file of the list and the list. */
void folvan_file_list_free(GList *file_list);

/* Natural order of the display names: negative, 0 or positive. Without case sensitivity
 * names that differ only in case are equal. */
gint folvan_file_compare_by_name(const FolvanFile *file_a, const FolvanFile *file_b,
                                 gboolean case_sensitive);
/* The same order of two UTF-8 names. */
gint folvan_file_compare_names(const gchar *name_a, const gchar *name_b, gboolean case_sensitive);

/* What opening needs from the application, installed by it: opening a folder in a window
 * (or a new process), and the application chooser for a file without default application. */
typedef struct {
  gboolean (*open_folder)(FolvanFile *folder, GdkScreen *screen, GError **error);
  void (*choose_application)(FolvanFile *file, GdkScreen *screen);
} FolvanFileLaunchOps;
/* ops must stay valid until replaced; NULL removes them. */
void _folvan_file_set_launch_ops(const FolvanFileLaunchOps *ops);

G_END_DECLS

namespace folvan
{
/* One reference on a file. */
using FilePtr = ObjectPtr<FolvanFile>;
/* Owner of a list of file references. */
inline void free_file_list(GList *l)
{
  folvan_file_list_free(l);
}
using FileListPtr = Owned<GList, free_file_list>;
} // namespace folvan
