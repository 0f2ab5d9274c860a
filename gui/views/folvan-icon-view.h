#pragma once
// FolvanIconView: files as icons with their names below or beside them. Main thread only.

#include "gui/views/folvan-abstract-icon-view.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_ICON_VIEW (folvan_icon_view_get_type())
#define FOLVAN_ICON_VIEW(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_ICON_VIEW, FolvanIconView))
#define FOLVAN_IS_ICON_VIEW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_ICON_VIEW))

typedef struct _FolvanIconView FolvanIconView;
typedef struct _FolvanIconViewClass FolvanIconViewClass;

GType folvan_icon_view_get_type(void) G_GNUC_CONST;

/* New floating view (the window gives it its folder). */
GtkWidget *folvan_icon_view_new(void);

G_END_DECLS

G_BEGIN_DECLS
struct _FolvanIconView {
  FolvanAbstractIconView __parent__;
  gboolean text_beside_icons;
};
struct _FolvanIconViewClass {
  FolvanAbstractIconViewClass __parent__;
};
/* The font size in points and the wrap width in pixels of the names at zoom_level. */
void folvan_icon_view_layout_for_zoom(FolvanZoomLevel zoom_level, gboolean text_beside_icons,
                                      gint *font_points, gint *wrap_width);
G_END_DECLS
