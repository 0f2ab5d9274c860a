#pragma once
// QelTreeView: the toolkit's tree view with single-click activation (a release without
// modifiers on a row activates it, the pointer becomes a hand over rows) and hover selection
// (in single-click mode, resting on a row for the timeout selects it while the view has the
// focus). A press on a selected row keeps a multiple selection, so that it can be dragged.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define QEL_TYPE_TREE_VIEW (qel_tree_view_get_type())
#define QEL_TREE_VIEW(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), QEL_TYPE_TREE_VIEW, QelTreeView))
#define QEL_IS_TREE_VIEW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), QEL_TYPE_TREE_VIEW))

typedef struct _QelTreeView QelTreeView;
typedef struct _QelTreeViewClass QelTreeViewClass;
typedef struct _QelTreeViewPrivate QelTreeViewPrivate;

struct _QelTreeViewClass {
  GtkTreeViewClass __parent__;
};

struct _QelTreeView {
  GtkTreeView __parent__;
  QelTreeViewPrivate *priv;
};

GType qel_tree_view_get_type(void) G_GNUC_CONST;

/* A new tree view without a model (floating reference). */
GtkWidget *qel_tree_view_new(void);

gboolean qel_tree_view_get_single_click(QelTreeView *tree_view);
void qel_tree_view_set_single_click(QelTreeView *tree_view, gboolean single_click);
/* Milliseconds of hovering after which a row is selected in single-click mode; 0: never. */
guint qel_tree_view_get_single_click_timeout(QelTreeView *tree_view);
void qel_tree_view_set_single_click_timeout(QelTreeView *tree_view, guint timeout);

G_END_DECLS
