#pragma once
// FolvanIconFactory: icon names and files turned into images of a wanted size, one factory
// per icon theme. Loaded images are shared by every view through a cache; the 32 most
// recently used stay even when nobody shows them, the others go 30 seconds later. Files get
// their custom icon, their thumbnail (asked for in the background when missing) or their
// themed icon, and always some image. Main thread only.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"
#include "gui/model/folvan-thumbnail-generator.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_ICON_FACTORY (folvan_icon_factory_get_type())
G_DECLARE_FINAL_TYPE(FolvanIconFactory, folvan_icon_factory, FOLVAN, ICON_FACTORY, GObject)

/* The number of recently used images always kept. */
#define FOLVAN_ICON_FACTORY_RING_SIZE 32

/* New reference: the factory of icon_theme (made and recorded on the theme on first use). */
FolvanIconFactory *folvan_icon_factory_get_for_icon_theme(GtkIconTheme *icon_theme);
/* New reference: the factory of the default icon theme. */
FolvanIconFactory *folvan_icon_factory_get_default(void);
/* Borrowed: the theme. */
GtkIconTheme *folvan_icon_factory_get_icon_theme(FolvanIconFactory *factory);

gboolean folvan_icon_factory_get_show_thumbnails(FolvanIconFactory *factory);
void folvan_icon_factory_set_show_thumbnails(FolvanIconFactory *factory, gboolean show_thumbnails);

/* New reference: the image of an icon name, an absolute icon file or a thumbnail file at
 * width × height; NULL when it cannot be found and wants_default is FALSE, else the fallback
 * picture. */
GdkPixbuf *folvan_icon_factory_load_icon(FolvanIconFactory *factory, const gchar *name,
                                         gint width, gint height, gboolean wants_default);
GdkPixbuf *folvan_icon_factory_load_icon_at_size(FolvanIconFactory *factory, const gchar *name,
                                                 gint size, gboolean wants_default);

/* New reference: the image to show for file (never NULL). It may be larger than width ×
 * height; callers scale it to their cell. queue_limit > 0 bounds the waiting thumbnail
 * requests. */
GdkPixbuf *folvan_icon_factory_load_file_icon(FolvanIconFactory *factory, FolvanFile *file,
                                              FolvanFileIconState icon_state, gint width,
                                              gint height, gint queue_limit);
GdkPixbuf *folvan_icon_factory_load_file_icon_at_size(FolvanIconFactory *factory,
                                                      FolvanFile *file,
                                                      FolvanFileIconState icon_state, gint size);

/* New image scaled (bilinear) to fit into width × height, keeping its aspect; enlarges too. */
GdkPixbuf *folvan_gdk_pixbuf_scale_ratio(GdkPixbuf *pixbuf, gint width, gint height);

/* -- the factory's parts, for the renderers and the tests -- */

/* The thumbnail class (0 to 2) of a wanted size. */
gint _folvan_icon_factory_thumb_class(gint width, gint height);
/* The image framed as a thumbnail when it qualifies, else a new reference to it. */
GdkPixbuf *_folvan_icon_factory_frame_thumbnail(GdkPixbuf *pixbuf);
/* Borrowed: the standard names to try after a legacy name (NULL-terminated), or NULL. */
const gchar *const *_folvan_icon_factory_standard_names(const gchar *legacy_name);
/* The legacy names the program asks for, NULL-terminated. */
const gchar *const *_folvan_icon_factory_legacy_names(void);
/* The number of cached images. */
guint _folvan_icon_factory_cache_size(FolvanIconFactory *factory);
/* Runs the pending sweep now; FALSE when none was pending. */
gboolean _folvan_icon_factory_sweep_now(FolvanIconFactory *factory);
/* The generator of a thumbnail class (borrowed). */
FolvanThumbnailGenerator *_folvan_icon_factory_get_generator(FolvanIconFactory *factory, gint thumb_class);

G_END_DECLS
