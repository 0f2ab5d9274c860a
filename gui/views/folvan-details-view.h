#pragma once
// FolvanDetailsView: the folder as a table, one row per file and one column per kind of
// information, in the order, visibility and widths of the shared column model. A click on a
// header sorts by that column; rows have one fixed height, so large folders are laid out,
// scrolled and re-sorted without measuring every row. Main thread only.

#include "gui/views/folvan-standard-view.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_DETAILS_VIEW (folvan_details_view_get_type())
#define FOLVAN_DETAILS_VIEW(obj)                                                                   \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_DETAILS_VIEW, FolvanDetailsView))
#define FOLVAN_IS_DETAILS_VIEW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_DETAILS_VIEW))

typedef struct _FolvanDetailsView FolvanDetailsView;
typedef struct _FolvanDetailsViewClass FolvanDetailsViewClass;

GType folvan_details_view_get_type(void) G_GNUC_CONST;

/* New floating view (the window gives it its folder). */
GtkWidget *folvan_details_view_new(void);

gboolean folvan_details_view_get_fixed_columns(FolvanDetailsView *view);
/* TRUE: every column keeps its user-defined width; FALSE: columns grow to fit the rows in
 * view. */
void folvan_details_view_set_fixed_columns(FolvanDetailsView *view, gboolean fixed_columns);

/* Borrowed: the tree-view column that shows column (a FolvanColumn from 0 to 9). */
GtkTreeViewColumn *folvan_details_view_get_column(FolvanDetailsView *view, gint column);

G_END_DECLS
