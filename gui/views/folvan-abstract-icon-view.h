#pragma once
// FolvanAbstractIconView: the base of the views that show files in the icon view widget (icon,
// thumbnails and compact views): the widget with the standard view's renderers, the Arrange
// Items menu, mouse buttons, the Return and menu keys, type-ahead search, and the centre item
// kept in view when the zoom changes. Main thread only.

#include "gui/views/folvan-standard-view.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_ABSTRACT_ICON_VIEW (folvan_abstract_icon_view_get_type())
#define FOLVAN_ABSTRACT_ICON_VIEW(obj)                                                             \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_ABSTRACT_ICON_VIEW, FolvanAbstractIconView))
#define FOLVAN_IS_ABSTRACT_ICON_VIEW(obj)                                                          \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_ABSTRACT_ICON_VIEW))

typedef struct _FolvanAbstractIconView FolvanAbstractIconView;
typedef struct _FolvanAbstractIconViewClass FolvanAbstractIconViewClass;
typedef struct _FolvanAbstractIconViewPrivate FolvanAbstractIconViewPrivate;

struct _FolvanAbstractIconViewClass {
  FolvanStandardViewClass __parent__;
};

struct _FolvanAbstractIconView {
  FolvanStandardView __parent__;
  FolvanAbstractIconViewPrivate *priv;
};

GType folvan_abstract_icon_view_get_type(void) G_GNUC_CONST;

/* TRUE when the row name matches the type-ahead key as the views search: a key with a
 * capital letter matches case-sensitively, otherwise case-insensitively; either way as a
 * prefix, after compatibility normalisation. */
gboolean folvan_abstract_icon_view_search_matches(const gchar *key, const gchar *name);

G_END_DECLS
