#pragma once
// FolvanListModel: the files of one folder as the flat, sorted row model every folder view
// shows. Sorted by any column in either order (folders first on request), hidden files only
// on request, following the folder's additions and removals and the file monitor's changes;
// it also makes the cell texts of every column and the statusbar texts. Main thread only.

#include <gtk/gtk.h>

#include "gui/model/folvan-enum-types.h"
#include "gui/model/folvan-file.h"
#include "gui/model/folvan-folder.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_LIST_MODEL (folvan_list_model_get_type())
#define FOLVAN_LIST_MODEL(obj)                                                                     \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_LIST_MODEL, FolvanListModel))
#define FOLVAN_IS_LIST_MODEL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_LIST_MODEL))

/* The model's columns are the FolvanColumn values; this many. */
#define FOLVAN_LIST_MODEL_N_COLUMNS (13)

typedef struct _FolvanListModel FolvanListModel;
typedef struct _FolvanListModelClass FolvanListModelClass;

GType folvan_list_model_get_type(void) G_GNUC_CONST;

/* New models, empty or showing folder. */
FolvanListModel *folvan_list_model_new(void);
FolvanListModel *folvan_list_model_new_with_folder(FolvanFolder *folder);

/* Borrowed: the folder, or NULL. */
FolvanFolder *folvan_list_model_get_folder(FolvanListModel *model);
void folvan_list_model_set_folder(FolvanListModel *model, FolvanFolder *folder);

gboolean folvan_list_model_get_case_sensitive(FolvanListModel *model);
void folvan_list_model_set_case_sensitive(FolvanListModel *model, gboolean case_sensitive);
FolvanDateStyle folvan_list_model_get_date_style(FolvanListModel *model);
void folvan_list_model_set_date_style(FolvanListModel *model, FolvanDateStyle date_style);
gboolean folvan_list_model_get_folders_first(FolvanListModel *model);
void folvan_list_model_set_folders_first(FolvanListModel *model, gboolean folders_first);
gboolean folvan_list_model_get_show_hidden(FolvanListModel *model);
void folvan_list_model_set_show_hidden(FolvanListModel *model, gboolean show_hidden);
/* The number of rows. */
gint folvan_list_model_get_num_files(FolvanListModel *model);
/* TRUE while records or the free space are read in the background ("completing"): the order
 * and the statusbar text may change when it turns FALSE. */
gboolean folvan_list_model_get_completing(FolvanListModel *model);

/* New reference: the file of the row at iter. */
FolvanFile *folvan_list_model_get_file(FolvanListModel *model, GtkTreeIter *iter);
/* Borrowed: the file of iter's row, or NULL; the row holds it. */
FolvanFile *folvan_list_model_peek_file(FolvanListModel *model, GtkTreeIter *iter);
/* TRUE and iter set when file has a row. */
gboolean folvan_list_model_get_iter_for_file(FolvanListModel *model, FolvanFile *file,
                                             GtkTreeIter *iter);
/* New list of new tree paths of the rows of the files in files, last row first. */
GList *folvan_list_model_get_paths_for_files(FolvanListModel *model, GList *files);
/* New list of new tree paths of the rows whose display names match the shell pattern
 * ("*", "?"), case-sensitively, last row first. */
GList *folvan_list_model_get_paths_for_pattern(FolvanListModel *model, const gchar *pattern);
/* Newly allocated statusbar text for the selected tree paths (NULL: nothing selected). */
gchar *folvan_list_model_get_statusbar_text(FolvanListModel *model, GList *selected_items);
/* The same text for a selection given as its files (borrowed), as the views keep it. */
gchar *folvan_list_model_get_statusbar_text_for_files(FolvanListModel *model, GList *files);

G_END_DECLS

namespace folvan
{
/* One reference on a list model. */
using ListModelPtr = ObjectPtr<FolvanListModel>;
} // namespace folvan
