#pragma once
// What the layer's units share of folvan-vfs-io-transfer; not part of its interface.

#include "vfs/io/folvan-vfs-io-transfer.h"

G_BEGIN_DECLS

/* Told the bytes just copied; FALSE stops the copy (the partial target is removed). */
typedef gboolean (*FolvanVfsIOProgressFunc)(guint64 n_bytes, gpointer user_data);

/* What one copy made, for the steps its caller takes after copying a folder's contents. */
typedef struct {
  gboolean created_folder; /* a folder was made, not merged into: its mode is still due */
  guint folder_mode;       /* the mode it gets once its contents are in */
} FolvanVfsIOCopyResult;

/* Copies the local file source to target: regular files (data, final mode, times), folders
 * (merged into an existing one when merge is set), symbolic links (as links), named pipes
 * and devices (where the system permits). A failed or stopped copy leaves no partial target.
 * With result NULL a new folder gets its final mode at once; otherwise the caller applies
 * it with _folvan_vfs_io_finish_folder() after copying the folder's contents. */
gboolean _folvan_vfs_io_local_copy(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                   FolvanVfsIOProgressFunc progress, gpointer progress_data,
                                   gboolean merge, FolvanVfsIOCopyResult *result, GError **error);
/* Gives a folder that a copy made (result->created_folder) its final mode. */
void _folvan_vfs_io_finish_folder(FolvanVfsPath *target_path, const FolvanVfsIOCopyResult *result);

/* Copies source to target; a copy onto itself gets the first free "copy of" name.
 * actual_target_return, when given, receives a new reference to what was made. */
gboolean _folvan_vfs_io_copy_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                  FolvanVfsPath **actual_target_return,
                                  FolvanVfsIOProgressFunc progress, gpointer progress_data,
                                  FolvanVfsIOCopyResult *result, GError **error);
/* Renames source to target, never replacing anything at target (EEXIST). */
gboolean _folvan_vfs_io_move_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                  FolvanVfsPath **actual_target_return, GError **error);

/* Local rename that never replaces the target (EEXIST when something is there); -1 with
 * errno on failure, as rename(2). */
int _folvan_vfs_io_rename_noreplace(int from_dirfd, const gchar *from, int to_dirfd,
                                    const gchar *to);

/* TRUE when both name one existing file (same device and inode: a hard link, a name through
 * a linked folder or a bind mount); links at a and b are not followed. */
gboolean _folvan_vfs_io_same_file(FolvanVfsPath *a, FolvanVfsPath *b);
/* FALSE with G_FILE_ERROR_INVAL when source is a folder and target is that folder or lies
 * inside it (by device and inode, so also through links and bind mounts). */
gboolean _folvan_vfs_io_check_not_inside(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                         gboolean move, GError **error);

/* The file-creation mask of the process (read without changing it). */
guint _folvan_vfs_io_get_umask(void);

G_END_DECLS
