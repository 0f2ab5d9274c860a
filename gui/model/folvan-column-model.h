#pragma once
// FolvanColumnModel: the ten columns of the detailed list with their display order,
// visibility and widths, one model shared by every details view and column editor of the
// process and kept in step with the preferences. As a tree model it is the column editor's
// list: ten top-level rows, one per position (title, may be hidden, visible). Main thread.

#include <gtk/gtk.h>

#include "gui/model/folvan-enum-types.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_COLUMN_MODEL (folvan_column_model_get_type())
#define FOLVAN_COLUMN_MODEL(obj)                                                                   \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_COLUMN_MODEL, FolvanColumnModel))
#define FOLVAN_IS_COLUMN_MODEL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_COLUMN_MODEL))

typedef struct _FolvanColumnModel FolvanColumnModel;
typedef struct _FolvanColumnModelClass FolvanColumnModelClass;

/* The columns of the tree model. */
enum {
  FOLVAN_COLUMN_MODEL_COLUMN_NAME,    /* string: the column's title */
  FOLVAN_COLUMN_MODEL_COLUMN_MUTABLE, /* boolean: the column may be hidden */
  FOLVAN_COLUMN_MODEL_COLUMN_VISIBLE, /* boolean */
  FOLVAN_COLUMN_MODEL_N_COLUMNS,
};

/* The number of table columns (FolvanColumn values 0 to 9). */
#define FOLVAN_N_VISIBLE_COLUMNS 10

GType folvan_column_model_get_type(void) G_GNUC_CONST;

/* New reference to the process's model; made again after the last holder let it go. */
FolvanColumnModel *folvan_column_model_get_default(void);

/* The column shown at the row iter. */
FolvanColumn folvan_column_model_get_column_for_iter(FolvanColumnModel *model, GtkTreeIter *iter);
/* The translated title of column, "Unknown" for no table column (borrowed). */
const gchar *folvan_column_model_get_column_name(FolvanColumnModel *model, FolvanColumn column);
gboolean folvan_column_model_get_column_visible(FolvanColumnModel *model, FolvanColumn column);
/* Shows or hides column (the name column always stays visible) and stores the choice. */
void folvan_column_model_set_column_visible(FolvanColumnModel *model, FolvanColumn column,
                                            gboolean visible);
gint folvan_column_model_get_column_width(FolvanColumnModel *model, FolvanColumn column);
/* Stores width for column when it differs; emits no "columns-changed". */
void folvan_column_model_set_column_width(FolvanColumnModel *model, FolvanColumn column,
                                          gint width);
/* Swaps the columns of two rows and stores the order. */
void folvan_column_model_exchange(FolvanColumnModel *model, GtkTreeIter *iter1,
                                  GtkTreeIter *iter2);
/* The column shown at position (0 to 9). */
FolvanColumn folvan_column_model_get_column_at(FolvanColumnModel *model, gint position);

G_END_DECLS
