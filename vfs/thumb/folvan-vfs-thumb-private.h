#pragma once
// What the layer's units share of folvan-vfs-thumb; not part of its interface.

#include "vfs/thumb/folvan-vfs-thumb.h"

G_BEGIN_DECLS

/* Installs and removes the removal of thumbnails for deleted files (folvan_vfs_init). */
void _folvan_vfs_thumb_init(void);
void _folvan_vfs_thumb_shutdown(void);
/* What the factory needs to know about a file; the strings are borrowed. */
typedef struct {
  const gchar *uri;
  const gchar *filename; /* local file name, or NULL */
  const gchar *mime_type;
  gint64 size;
  gint64 mtime;
  gboolean regular;
  FolvanVfsPath *path; /* borrowed */
} FolvanVfsThumbSource;

gchar *_folvan_vfs_thumb_factory_lookup_source(FolvanVfsThumbFactory *factory,
                                               const FolvanVfsThumbSource *source,
                                               gboolean validate, GdkPixbuf **pixbuf);
gboolean _folvan_vfs_thumb_factory_has_failed_source(FolvanVfsThumbFactory *factory,
                                                     const FolvanVfsThumbSource *source);
gboolean _folvan_vfs_thumb_factory_can_thumbnail_source(FolvanVfsThumbFactory *factory,
                                                        const FolvanVfsThumbSource *source);
GdkPixbuf *_folvan_vfs_thumb_factory_generate_source(FolvanVfsThumbFactory *factory,
                                                     const FolvanVfsThumbSource *source,
                                                     const gchar *opath, gpointer meta,
                                                     gsize meta_size);
gboolean _folvan_vfs_thumb_factory_store_source(FolvanVfsThumbFactory *factory, GdkPixbuf *pixbuf,
                                                const FolvanVfsThumbSource *source, gint width,
                                                gint height, const gchar *opath, GError **error);
gchar *_folvan_vfs_get_thumb_path_for_uri(gint width, gint height, gboolean failed,
                                          gboolean temporary, const gchar *uri, GError **error);

/* The folder of the failure records of this program's thumbnailers. */
#define FOLVAN_VFS_THUMB_FAIL_FOLDER "fail/folvan-vfs"
/* 0, 1 or 2 for the shared "normal", "large" and "larger" sizes, -1 for any other size. */
gint _folvan_vfs_thumb_size_category(gint width, gint height);
/* JPEG sources, known by their URI, get JPEG thumbnails. */
gboolean _folvan_vfs_thumb_uri_is_jpeg(const gchar *uri);

/* Newly allocated folder name of a size: "normal", "large", "larger" or "WxH". */
gchar *_folvan_vfs_thumb_folder_name(gint width, gint height);
/* Newly allocated root of the cache ($XDG_CACHE_HOME/thumbnails), or of the legacy cache. */
gchar *_folvan_vfs_thumb_root(gboolean legacy);

/* Newly allocated command of the factory's thumbnailer table for a MIME type, or NULL. */
gchar *_folvan_vfs_thumb_factory_get_command(FolvanVfsThumbFactory *factory,
                                             const gchar *mime_type);
/* Newly allocated command line for a template: field codes expanded and quoted for the place
 * they stand in. */
gchar *_folvan_vfs_thumb_expand_template(const gchar *script, gint width, gint height,
                                         const gchar *filename, const gchar *opath,
                                         const gchar *uri);
/* Newly allocated argument vector that starts the internal command of a template directly
 * (self path, "--internal-command", the template's words with the field codes expanded), or
 * NULL when the template names no internal command or the values cannot be placed. */
gchar **_folvan_vfs_thumb_internal_argv(const gchar *script, gint width, gint height,
                                        const gchar *filename, const gchar *opath,
                                        const gchar *uri);
/* Runs a thumbnailer command line through the shell at lowered priority; TRUE for exit
 * status 0. A run longer than timeout_ms is killed and fails. */
gboolean _folvan_vfs_thumb_run_command(const gchar *command_line, gint timeout_ms);
/* The same for a program and its arguments, started without a shell. */
gboolean _folvan_vfs_thumb_run_argv(gchar **argv, gint timeout_ms);
/* Changes the thumbnailer timeout of the process (the tests shorten it). */
void _folvan_vfs_thumb_set_timeout(gint timeout_ms);

/* Newly allocated command of one thumbnailer entry and its MIME types (new array), or NULL
 * when the entry is not a usable thumbnailer. */
gchar *_folvan_vfs_thumb_read_entry(const gchar *filename, gchar ***mime_types);

/* Applies an EXIF orientation (1 to 8) to a new image. */
GdkPixbuf *_folvan_vfs_thumb_apply_orientation(GdkPixbuf *pixbuf, gint orientation);

G_END_DECLS

#ifdef __cplusplus
#include <string>
#include <vector>
/* The names a thumbnail of uri may have in a size folder, the current one first. */
std::vector<std::string> _folvan_vfs_thumb_file_names(const gchar *uri);
#endif
