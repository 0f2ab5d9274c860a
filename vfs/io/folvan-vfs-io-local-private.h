#pragma once
// What the layer's units share of folvan-vfs-io-local; not part of its interface.

#include "vfs/io/folvan-vfs-io-local.h"

G_BEGIN_DECLS

/* New list of the child paths of folder (file name given), in reverse reading order, with
 * type hints; subfolders, when given, receives those that are folders. The raw index is
 * read in place of the folder only when use_index is set and no subfolder list is asked. */
FolvanVfsPathList *_folvan_vfs_io_list_names(FolvanVfsPath *folder_path,
                                             const gchar *folder_filename, gboolean follow,
                                             gboolean use_index, FolvanVfsPathList **subfolders,
                                             GError **error);
/* New list of infos of folder's entries (entries that vanish meanwhile are left out). */
GList *_folvan_vfs_io_list_infos(FolvanVfsPath *folder_path, gboolean quick, GError **error);
/* New list of the entries below path (descendants before their folders); cancelled, when
 * given, is polled atomically between folders. The raw index is never used. */
FolvanVfsPathList *_folvan_vfs_io_scandir(FolvanVfsPath *path, const gint *cancelled,
                                          guint flags, GError **error);
/* The list of everything a recursive operation touches: each path's descendants, then the
 * path, children before their folders. "Preparing..." is shown on job. */
FolvanVfsPathList *_folvan_vfs_io_collect_nofollow(FolvanVfsJob *job,
                                                   FolvanVfsPathList *base_path_list,
                                                   GError **error);
gboolean _folvan_vfs_io_remove(FolvanVfsPath *path, guint flags, GError **error);
gboolean _folvan_vfs_io_make_directory(FolvanVfsPath *path, guint mode, guint flags,
                                       GError **error);
/* Links target to source; a link onto itself gets a "link to" name. actual_target_return,
 * when given, receives a new reference to the link made. */
gboolean _folvan_vfs_io_link(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                             FolvanVfsPath **actual_target_return, GError **error);

/* The path of the n-th duplicate name ("link to x", "copy of x", ...) of source in folder
 * (n >= 1); new reference, or NULL with a conversion error. */
FolvanVfsPath *_folvan_vfs_io_duplicate_name(FolvanVfsPath *source_path,
                                             FolvanVfsPath *folder_path, guint n,
                                             gboolean link, GError **error);

/* Tells the monitor of a change the program made. */
void _folvan_vfs_io_feed(FolvanVfsMonitorEvent event, FolvanVfsPath *path);

/* One entry of a raw index: the name and whether it names a folder. */
typedef void (*FolvanVfsRawIndexFunc)(const gchar *name, gsize length, gboolean is_folder,
                                      gpointer user_data);
/* Calls func for each usable line of an index text; lines that are empty, ".", "..", or
 * hold "/" other than at their end are skipped (they would name something outside the
 * folder). Returns the number of entries. */
guint _folvan_vfs_raw_index_parse(const gchar *data, gsize length, FolvanVfsRawIndexFunc func,
                                  gpointer user_data);

/* Operations on trash paths, installed by the trash store when it starts; without it every
 * trash path fails with "Operation not supported". */
typedef struct {
  FolvanVfsInfo *(*info_new)(FolvanVfsPath *path, gboolean quick, GError **error);
  FolvanVfsPathList *(*list_names)(FolvanVfsPath *path, gboolean follow,
                                   FolvanVfsPathList **subfolders, GError **error);
  GList *(*list_infos)(FolvanVfsPath *path, GError **error);
  gboolean (*remove)(FolvanVfsPath *path, GError **error);
  gboolean (*get_trash_info)(FolvanVfsPath *path, gchar **former_path_return,
                             gchar **deletion_date_return, GError **error);
} FolvanVfsTrashOps;
/* ops must stay valid until replaced; NULL removes them. */
void _folvan_vfs_io_set_trash_ops(const FolvanVfsTrashOps *ops);
/* Borrowed: the installed operations, or NULL. */
const FolvanVfsTrashOps *_folvan_vfs_io_get_trash_ops(void);

/* Removes the thumbnails of a deleted file; installed by the thumbnail store. */
typedef void (*FolvanVfsThumbnailRemover)(FolvanVfsPath *path);
void _folvan_vfs_io_set_thumbnail_remover(FolvanVfsThumbnailRemover remover);
/* Deletes the thumbnails of a file that moved away or was deleted, through the installed
 * remover (nothing without one). */
void _folvan_vfs_io_remove_thumbnails(FolvanVfsPath *path);

G_END_DECLS
