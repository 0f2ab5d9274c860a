#pragma once
// What the layer's units share of folvan-vfs-info; not part of its interface.

#include "vfs/core/folvan-vfs-info.h"

G_BEGIN_DECLS

/* New info for path (trash paths go to the trash store), or NULL with a file error.
 * quick: no system call when the path's type hint is known, no access tests. */
FolvanVfsInfo *_folvan_vfs_info_new_for_path_any(FolvanVfsPath *path, gboolean quick,
                                                 GError **error);
/* New info for the local file path, examined as name relative to the open folder dirfd
 * (AT_FDCWD with an absolute name); filename is its absolute name (for MIME typing). Used
 * by folder listing and the trash store; never changes the working folder. */
FolvanVfsInfo *_folvan_vfs_info_new_internal(FolvanVfsPath *path, int dirfd, const gchar *name,
                                             const gchar *filename, gboolean quick,
                                             GError **error);

/* Sets key of group "Desktop Entry" (the first of the user's languages the file already has,
 * else the plain key), writing through a temporary file and a rename. */
gboolean _folvan_vfs_desktop_file_set_value(const gchar *filename, const gchar *key,
                                            const gchar *value, GError **error);

/* What a launcher contributes to its info; read by the info construction. */
typedef struct {
  gchar *custom_icon;  /* newly allocated or NULL */
  gchar *display_name; /* newly allocated or NULL */
  gboolean executable;
} FolvanVfsDesktopEntryFacts;

/* Reads the launcher at filename; FALSE when it cannot be read. */
gboolean _folvan_vfs_desktop_entry_read_facts(const gchar *filename,
                                              FolvanVfsDesktopEntryFacts *facts);
/* Newly allocated icon name for an "Icon" value: absolute names stay, a known image
 * extension (.png, .xpm, .svg, .svgz) is dropped; NULL for an empty value. */
gchar *_folvan_vfs_desktop_entry_icon_name(const gchar *value);

G_END_DECLS
