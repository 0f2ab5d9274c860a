#pragma once
// FolvanTreePane: the side pane that holds the folder tree (FolvanTreeView) in a scrolled
// window. Main thread.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_TREE_PANE (folvan_tree_pane_get_type())
#define FOLVAN_TREE_PANE(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_TREE_PANE, FolvanTreePane))
#define FOLVAN_IS_TREE_PANE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_TREE_PANE))

typedef struct _FolvanTreePane FolvanTreePane;
typedef struct _FolvanTreePaneClass FolvanTreePaneClass;

GType folvan_tree_pane_get_type(void) G_GNUC_CONST;

/* Borrowed: the pane's tree view. */
GtkWidget *folvan_tree_pane_get_view(FolvanTreePane *pane);

G_END_DECLS
