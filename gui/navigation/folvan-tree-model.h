#pragma once
// FolvanTreeModel: the folder tree every tree pane of the process shows. The top level holds
// the home folder, the trash, the removable volumes and the file-system root; a folder is
// read only once a view references its rows (a "Loading..." placeholder stands for it until
// then) and is given back again when no view references them any more. Main thread only.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_TREE_MODEL (folvan_tree_model_get_type())
#define FOLVAN_TREE_MODEL(obj)                                                                     \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_TREE_MODEL, FolvanTreeModel))
#define FOLVAN_IS_TREE_MODEL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_TREE_MODEL))

typedef struct _FolvanTreeModel FolvanTreeModel;
typedef struct _FolvanTreeModelClass FolvanTreeModelClass;

typedef enum {
  FOLVAN_TREE_MODEL_COLUMN_FILE,
  FOLVAN_TREE_MODEL_COLUMN_NAME,
  FOLVAN_TREE_MODEL_COLUMN_ATTR,
  FOLVAN_TREE_MODEL_COLUMN_VOLUME,
  FOLVAN_TREE_MODEL_N_COLUMNS,
} FolvanTreeModelColumn;

/* Whether the tree shows file (a sub-folder). */
typedef gboolean (*FolvanTreeModelVisibleFunc)(FolvanTreeModel *model, FolvanFile *file,
                                               gpointer data);

GType folvan_tree_model_get_type(void) G_GNUC_CONST;

/* New reference to the process's model (made on first request). */
FolvanTreeModel *folvan_tree_model_get_default(void);

gboolean folvan_tree_model_get_case_sensitive(FolvanTreeModel *model);
void folvan_tree_model_set_case_sensitive(FolvanTreeModel *model, gboolean case_sensitive);

/* The test that decides which sub-folders get rows (NULL: all of them). */
void folvan_tree_model_set_visible_func(FolvanTreeModel *model, FolvanTreeModelVisibleFunc func,
                                        gpointer data);
/* Removes the test when data is its data (another view's test stays). */
void folvan_tree_model_unset_visible_func(FolvanTreeModel *model, gpointer data);
/* Runs the test over every row again: rows it now refuses go, rows it now accepts come back. */
void folvan_tree_model_refilter(FolvanTreeModel *model);
/* Gives back, soon, the folders of rows no view references. */
void folvan_tree_model_cleanup(FolvanTreeModel *model);

/* TRUE while a top-level row is at iter (home, trash, volumes, file system). */
gboolean folvan_tree_model_iter_is_toplevel(FolvanTreeModel *model, GtkTreeIter *iter);
/* Reads the row's folder now instead of in an idle callback (a small one is merged at once
 * too; the rows of a large one still arrive in slices); TRUE when it is loaded. Call with
 * the toolkit lock held. */
gboolean folvan_tree_model_load_row(FolvanTreeModel *model, GtkTreeIter *iter);
/* TRUE while the row of iter has read its folder and has nothing left to add. */
gboolean folvan_tree_model_iter_is_loaded(FolvanTreeModel *model, GtkTreeIter *iter);

G_END_DECLS
