#pragma once
// FolvanThumbnailsView: the icon view laid out for thumbnails, with a zoom level of its own. Main thread only.

#include "gui/views/folvan-icon-view.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_THUMBNAILS_VIEW (folvan_thumbnails_view_get_type())
#define FOLVAN_THUMBNAILS_VIEW(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_THUMBNAILS_VIEW, FolvanThumbnailsView))
#define FOLVAN_IS_THUMBNAILS_VIEW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_THUMBNAILS_VIEW))

typedef struct _FolvanThumbnailsView FolvanThumbnailsView;
typedef struct _FolvanThumbnailsViewClass FolvanThumbnailsViewClass;

GType folvan_thumbnails_view_get_type(void) G_GNUC_CONST;

/* New floating view (the window gives it its folder). */
GtkWidget *folvan_thumbnails_view_new(void);

G_END_DECLS

G_BEGIN_DECLS
struct _FolvanThumbnailsView {
  FolvanIconView __parent__;
};
struct _FolvanThumbnailsViewClass {
  FolvanIconViewClass __parent__;
};
G_END_DECLS
