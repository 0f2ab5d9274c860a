#pragma once
// What the layer's units share of folvan-vfs-trash; not part of its interface.

#include "vfs/trash/folvan-vfs-trash.h"
#include "vfs/io/folvan-vfs-io-transfer-private.h"

G_BEGIN_DECLS

/* Start and stop (from folvan_vfs_init / folvan_vfs_shutdown). */
void _folvan_vfs_io_trash_init(void);
void _folvan_vfs_io_trash_shutdown(void);

/* Notices changes of the trash made by other programs ("changed" for the trash root);
 * also the function of the five-second timer that the first use starts. Returns TRUE. */
gboolean _folvan_vfs_io_trash_rescan(void);

/* Splits a trash path below the root into trash index, file id and the rest below it
 * (newly allocated; rest NULL for a trashed item itself). */
gboolean _folvan_vfs_io_trash_path_parse(FolvanVfsPath *path, guint *trash_index_return,
                                         gchar **file_id_return, gchar **rest_return,
                                         GError **error);
/* Newly allocated local file name that stores path, or NULL with an error. */
gchar *_folvan_vfs_io_trash_path_resolve(FolvanVfsPath *path, GError **error);
/* New path trash:///INDEX-ID[/REST]. */
FolvanVfsPath *_folvan_vfs_io_trash_path_new(guint trash_index, const gchar *file_id,
                                             const gchar *rest);

/* Reads the record of a trashed item: the former absolute name (newly allocated, with the
 * rest of path appended) and the deletion date as stored; either out may be NULL. */
gboolean _folvan_vfs_io_trash_get_trash_info(FolvanVfsPath *path, gchar **former_path_return,
                                             gchar **deletion_date_return, GError **error);
/* Writes a record for source (owner-only, never over another) and returns its id. */
gboolean _folvan_vfs_io_trash_new_trash_info(FolvanVfsPath *source_path, guint *trash_index_return,
                                             gchar **file_id_return, GError **error);

/* New info for a trash path (the root, a trashed item shown under its former name, or a file
 * inside a trashed folder). */
FolvanVfsInfo *_folvan_vfs_io_trash_info_new(FolvanVfsPath *path, gboolean quick, GError **error);
/* New list of the children of a trash path (see _folvan_vfs_io_list_names). */
FolvanVfsPathList *_folvan_vfs_io_trash_list_names(FolvanVfsPath *path, gboolean follow,
                                                   FolvanVfsPathList **subfolders, GError **error);
/* New list of quick infos of the children of a trash path. */
GList *_folvan_vfs_io_trash_list_infos(FolvanVfsPath *path, GError **error);

/* Removes the stored file (a missing one is fine) and, for a trashed item, its record.
 * Never follows a link inside the trash, so nothing outside "files" is removed. */
gboolean _folvan_vfs_io_trash_remove(FolvanVfsPath *path, GError **error);
/* Moves into the trash (target: a child of the trash root; the actual target gets a fresh
 * id), into a trashed folder, or out of the trash (restore). */
gboolean _folvan_vfs_io_trash_move_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                        FolvanVfsPath **actual_target_return, GError **error);
/* The same cases as the move, copying. */
gboolean _folvan_vfs_io_trash_copy_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                        FolvanVfsPath **actual_target_return,
                                        FolvanVfsIOProgressFunc progress, gpointer progress_data,
                                        FolvanVfsIOCopyResult *result, GError **error);

/* TRUE when the folder holds nothing or cannot be opened. */
gboolean _folvan_vfs_io_is_empty_folder(const gchar *filename);

/* Borrowed: the trash folder of index 0 (the data folder's "Trash"). */
const gchar *_folvan_vfs_io_trash_get_folder(void);

G_END_DECLS
