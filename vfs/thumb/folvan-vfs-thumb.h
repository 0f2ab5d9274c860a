#pragma once
// FolvanVfsThumbFactory: finds, validates, generates and stores thumbnails in the per-user
// thumbnail cache shared with the rest of the desktop. Thumbnails are filed per size below
// "thumbnails" in the user's cache folder under the MD5 digest of the file's URI, and carry the
// URI and modification time of their file so that stale ones are recognised. Each caller uses
// factories of its own; a factory may be used from any one thread at a time.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib-object.h>

#include "vfs/core/folvan-vfs-enum-types.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/core/folvan-vfs-path.h"
#include "vfs/thumb/folvan-vfs-thumb-jpeg.h"

G_BEGIN_DECLS

/* The key under which the generator attaches a FolvanVfsImageMetaData to a file. */
#define FOLVAN_VFS_IMAGE_META_DATA_KEY "folvan-vfs-image-meta-data"

/* Pictures of more pixels than this are not decoded in full (JPEG decodes scaled down). */
#define FOLVAN_VFS_THUMB_MAX_PIXELS ((gint64)1 << 27)

/* A thumbnailer that runs longer than this is killed and the file gets a failure marker. */
#define FOLVAN_VFS_THUMBNAILER_TIMEOUT_MS 30000

#define FOLVAN_VFS_TYPE_THUMB_FACTORY (folvan_vfs_thumb_factory_get_type())
G_DECLARE_FINAL_TYPE(FolvanVfsThumbFactory, folvan_vfs_thumb_factory, FOLVAN_VFS, THUMB_FACTORY,
                     GObject)

/* New factory for exactly width × height (each 1 to 8192); with no_delegation it neither
 * takes embedded previews nor runs thumbnailer programs. */
FolvanVfsThumbFactory *folvan_vfs_thumb_factory_new_for_size(gint width, gint height,
                                                             gboolean no_delegation);
/* New factory for a size category (128 × 2^size pixels square). */
FolvanVfsThumbFactory *folvan_vfs_thumb_factory_new(FolvanVfsThumbSize size);

/* Newly allocated thumbnail path of info for the factory's size; the file is not examined. */
gchar *folvan_vfs_thumb_factory_lookup_thumbnail(FolvanVfsThumbFactory *factory,
                                                 const FolvanVfsInfo *info);
/* Newly allocated path of a thumbnail of info that loads (and, with validate, belongs to the
 * file's current state), or NULL. pixbuf, when given, receives the loaded image (new
 * reference), scaled down to the factory's size. The legacy cache is searched too. */
gchar *folvan_vfs_thumb_factory_lookup_thumbnail_any(FolvanVfsThumbFactory *factory,
                                                     const FolvanVfsInfo *info, gboolean validate,
                                                     GdkPixbuf **pixbuf);
/* TRUE when a failure marker for the file's current state exists. */
gboolean folvan_vfs_thumb_factory_has_failed_thumbnail(FolvanVfsThumbFactory *factory,
                                                       const FolvanVfsInfo *info);
/* TRUE when generating a thumbnail of info is worth trying. */
gboolean folvan_vfs_thumb_factory_can_thumbnail(FolvanVfsThumbFactory *factory,
                                                const FolvanVfsInfo *info);

/* Generates and stores the thumbnail of info; returns it (new reference) or NULL, in which
 * case a failure marker was stored. opath, when given, receives the thumbnail file instead of
 * the cache; meta, when given, receives up to meta_size bytes of the image record of a JPEG. */
GdkPixbuf *folvan_vfs_thumb_factory_generate_thumbnail_wmeta_at(FolvanVfsThumbFactory *factory,
                                                                const FolvanVfsInfo *info,
                                                                const gchar *opath, gpointer meta,
                                                                gsize meta_size);
GdkPixbuf *folvan_vfs_thumb_factory_generate_thumbnail(FolvanVfsThumbFactory *factory,
                                                       const FolvanVfsInfo *info);
GdkPixbuf *folvan_vfs_thumb_factory_generate_thumbnail_at(FolvanVfsThumbFactory *factory,
                                                          const FolvanVfsInfo *info,
                                                          const gchar *opath);

/* Stores pixbuf as the thumbnail of info for the factory's size, or a failure marker when
 * pixbuf is NULL. */
gboolean folvan_vfs_thumb_factory_store_thumbnail(FolvanVfsThumbFactory *factory, GdkPixbuf *pixbuf,
                                                  const FolvanVfsInfo *info, GError **error);
/* Same for width × height, into opath when given instead of the cache. */
gboolean folvan_vfs_thumb_factory_store_thumbnail_at(FolvanVfsThumbFactory *factory,
                                                     GdkPixbuf *pixbuf, const FolvanVfsInfo *info,
                                                     gint width, gint height, const gchar *opath,
                                                     GError **error);

/* Deletes every thumbnail and the failure marker of the file at path (after it was moved or
 * deleted), in the cache and in the legacy cache. */
void folvan_vfs_thumbnail_remove_for_path(FolvanVfsPath *path);

/* Newly allocated thumbnail path of info for width × height (the failure marker's with
 * failed; with temporary, a new empty file next to it), or NULL with the system error when
 * the folder cannot be made. */
gchar *folvan_vfs_get_thumb_path(gint width, gint height, gboolean failed, gboolean temporary,
                                 const FolvanVfsInfo *info, GError **error);

/* New image scaled to fit into width × height with its aspect ratio kept (bilinear, each side
 * at least 1 pixel). */
GdkPixbuf *folvan_vfs_gdk_pixbuf_scale_ratio(GdkPixbuf *pixbuf, gint width, gint height);

/* -- below: the factory's parts, for the built-in thumbnailers and the tests -- */

/* Newly allocated root of the shared thumbnail cache ($XDG_CACHE_HOME/thumbnails), or of the
 * legacy one (~/.thumbnails). */
gchar *folvan_vfs_thumb_get_root(gboolean legacy);

G_END_DECLS
