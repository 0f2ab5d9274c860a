#pragma once
// What the layer's units share of folvan-vfs-io-transfer; not part of its interface.

#include "vfs/io/folvan-vfs-io-transfer.h"

G_BEGIN_DECLS

/* Told the bytes just copied; FALSE stops the copy (the partial target is removed). */
typedef gboolean (*FolvanVfsIOProgressFunc)(guint64 n_bytes, gpointer user_data);

typedef enum {
  FOLVAN_VFS_IO_COPY_MERGE = 1 << 0,   /* a folder onto an existing folder merges into it */
  FOLVAN_VFS_IO_COPY_REPLACE = 1 << 1, /* what exists at the target is replaced */
} FolvanVfsIOCopyFlags;

/* Replaced small files waiting for one flush of their file system before they take their
 * names (so that replacing many files does not cost one flush each). */
typedef struct _FolvanVfsIOBatch FolvanVfsIOBatch;

/* What one copy made, for the steps its caller takes after copying a folder's contents.
 * Zero it before the first use; _folvan_vfs_io_finish_folder() ends each use. */
typedef struct {
  FolvanVfsIOBatch *batch; /* in, borrowed, may be NULL: where replaced files wait */
  gboolean created_folder; /* a folder was made, not merged into: its mode is still due */
  guint folder_mode;       /* the mode it gets once its contents are in */
  gchar *temporary;        /* owned: the folder being built to replace a file, or NULL */
  /* in: the source as its caller last examined it, when that was a regular file (spares the
   * copy its own look; a source that is something else now is examined again) */
  gboolean source_regular;
  guint64 source_dev, source_ino;
} FolvanVfsIOCopyResult;

/* Copies the local file source to target: regular files (data, final mode, times), folders
 * (merged into an existing one with FOLVAN_VFS_IO_COPY_MERGE), symbolic links (as links),
 * named pipes and devices (where the system permits). Files are written under a temporary
 * name and take the target's name when complete; with FOLVAN_VFS_IO_COPY_REPLACE the old
 * item stays until then (a folder replacing a file is built under result->temporary, whose
 * contents the caller copies there). A failed or stopped copy leaves nothing behind. With
 * result NULL a new folder gets its final mode at once; otherwise the caller applies it with
 * _folvan_vfs_io_finish_folder() after copying the folder's contents. */
gboolean _folvan_vfs_io_local_copy(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                   FolvanVfsIOProgressFunc progress, gpointer progress_data,
                                   guint flags, FolvanVfsIOCopyResult *result, GError **error);
/* Ends a folder's copy: gives a folder the copy made its final mode (also when incomplete,
 * after an interrupt); a temporary folder replaces the old item when complete, else goes. */
gboolean _folvan_vfs_io_finish_folder(FolvanVfsPath *target_path, FolvanVfsIOCopyResult *result,
                                      gboolean complete, GError **error);

FolvanVfsIOBatch *_folvan_vfs_io_batch_new(void);
/* Flushes and renames everything waiting; FALSE with the first failure (what failed is
 * removed, the old files it would have replaced stay). */
gboolean _folvan_vfs_io_batch_commit(FolvanVfsIOBatch *batch, GError **error);
/* Removes what still waits (a cancelled or failed transfer) and frees the batch. */
void _folvan_vfs_io_batch_free(FolvanVfsIOBatch *batch);

/* Copies source to target (flags: FOLVAN_VFS_IO_COPY_REPLACE); a copy onto itself gets the
 * first free "copy of" name. actual_target_return, when given, receives a new reference to
 * what was made. */
gboolean _folvan_vfs_io_copy_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                  FolvanVfsPath **actual_target_return,
                                  FolvanVfsIOProgressFunc progress, gpointer progress_data,
                                  guint flags, FolvanVfsIOCopyResult *result, GError **error);
/* Renames source to target, never replacing anything at target (EEXIST). */
gboolean _folvan_vfs_io_move_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                  FolvanVfsPath **actual_target_return, GError **error);
/* As _folvan_vfs_io_move_file; with replace a file at target is replaced in the same step.
 * On failure *copy_instead_return tells whether copy-and-delete can do the move instead
 * (another file system, an existing target, an item of another kind to replace); any
 * other failure is the move's own. */
gboolean _folvan_vfs_io_try_move_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                      gboolean replace, FolvanVfsPath **actual_target_return,
                                      gboolean *copy_instead_return, GError **error);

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
