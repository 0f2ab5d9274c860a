#include "gui/views/folvan-thumbnails-view.h"

// The thumbnails view is the icon view with a zoom level of its own; the window gives it the
// flags that show thumbnails and meta-info.

G_DEFINE_TYPE(FolvanThumbnailsView, folvan_thumbnails_view, FOLVAN_TYPE_ICON_VIEW)

static void folvan_thumbnails_view_init(FolvanThumbnailsView *) {}

static void folvan_thumbnails_view_class_init(FolvanThumbnailsViewClass *klass)
{
  FOLVAN_STANDARD_VIEW_CLASS(klass)->zoom_level_property_name = "last-thumbnails-view-zoom-level";
}

GtkWidget *folvan_thumbnails_view_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_THUMBNAILS_VIEW, nullptr));
}
