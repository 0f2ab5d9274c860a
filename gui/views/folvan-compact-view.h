#pragma once
// FolvanCompactView: columns of small items, names beside the icons. Main thread only.

#include "gui/views/folvan-abstract-icon-view.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_COMPACT_VIEW (folvan_compact_view_get_type())
#define FOLVAN_COMPACT_VIEW(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_COMPACT_VIEW, FolvanCompactView))
#define FOLVAN_IS_COMPACT_VIEW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_COMPACT_VIEW))

typedef struct _FolvanCompactView FolvanCompactView;
typedef struct _FolvanCompactViewClass FolvanCompactViewClass;

GType folvan_compact_view_get_type(void) G_GNUC_CONST;

/* New floating view (the window gives it its folder). */
GtkWidget *folvan_compact_view_new(void);

G_END_DECLS

G_BEGIN_DECLS
struct _FolvanCompactView {
  FolvanAbstractIconView __parent__;
};
struct _FolvanCompactViewClass {
  FolvanAbstractIconViewClass __parent__;
};
G_END_DECLS
