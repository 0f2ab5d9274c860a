#pragma once
// QelThumbnailPreview: the preview of a file chooser: a thumbnail of the file under the
// pointer (taken from or added to the shared thumbnail cache), its name and its size.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define QEL_TYPE_THUMBNAIL_PREVIEW (qel_thumbnail_preview_get_type())
#define QEL_THUMBNAIL_PREVIEW(obj)                                                                 \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), QEL_TYPE_THUMBNAIL_PREVIEW, QelThumbnailPreview))
#define QEL_IS_THUMBNAIL_PREVIEW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), QEL_TYPE_THUMBNAIL_PREVIEW))

typedef struct _QelThumbnailPreview QelThumbnailPreview;
typedef struct _QelThumbnailPreviewClass QelThumbnailPreviewClass;

GType qel_thumbnail_preview_get_type(void) G_GNUC_CONST;

/* Makes a new preview the preview widget of chooser and follows its preview URI. */
void qel_thumbnail_preview_attach(GtkFileChooser *chooser);

/* Shows uri (NULL: nothing selected). */
void qel_thumbnail_preview_set_uri(QelThumbnailPreview *preview, const gchar *uri);

/* The texts shown now (borrowed), for callers that report what the preview says. */
const gchar *qel_thumbnail_preview_get_name_text(QelThumbnailPreview *preview);
const gchar *qel_thumbnail_preview_get_size_text(QelThumbnailPreview *preview);

/* New text: the path of uri's thumbnail in the "normal" folder of the home's thumbnail cache. */
gchar *qel_thumbnail_preview_thumbnail_path(const gchar *uri);

G_END_DECLS
