#pragma once
// FolvanTreeView: the folder tree widget over the shared FolvanTreeModel. Its cursor follows
// the current folder (expanding the rows down to it), activating a row navigates, and it has a
// context menu for folder operations and takes dropped files. Main thread.

#include <gtk/gtk.h>

#include "gui/navigation/folvan-navigator.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_TREE_VIEW (folvan_tree_view_get_type())
#define FOLVAN_TREE_VIEW(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_TREE_VIEW, FolvanTreeView))
#define FOLVAN_IS_TREE_VIEW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_TREE_VIEW))

typedef struct _FolvanTreeView FolvanTreeView;
typedef struct _FolvanTreeViewClass FolvanTreeViewClass;

GType folvan_tree_view_get_type(void) G_GNUC_CONST;

GtkWidget *folvan_tree_view_new(void);

G_END_DECLS
