#pragma once
// FolvanRenamerModel: the files of the bulk renamer as a flat tree model, with the new name
// the current renamer gives each one and whether that name clashes. New names are worked out
// by an idle task; folvan_renamer_model_update_now does it at once.

#include <gtk/gtk.h>

#include "folvanx/folvanx-renamer.h"
#include "gui/model/folvan-enum-types.h"
#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_RENAMER_MODEL (folvan_renamer_model_get_type())
#define FOLVAN_RENAMER_MODEL(obj)                                                                  \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_RENAMER_MODEL, FolvanRenamerModel))
#define FOLVAN_IS_RENAMER_MODEL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_RENAMER_MODEL))

typedef struct _FolvanRenamerModel FolvanRenamerModel;
typedef struct _FolvanRenamerModelClass FolvanRenamerModelClass;

typedef enum {
  FOLVAN_RENAMER_MODEL_COLUMN_CONFLICT,
  FOLVAN_RENAMER_MODEL_COLUMN_FILE,
  FOLVAN_RENAMER_MODEL_COLUMN_NEWNAME,
  FOLVAN_RENAMER_MODEL_COLUMN_OLDNAME,
  FOLVAN_RENAMER_MODEL_N_COLUMNS,
} FolvanRenamerModelColumn;

/* Why a row's new name cannot be used. */
typedef enum {
  FOLVAN_RENAMER_CONFLICT_NONE,
  FOLVAN_RENAMER_CONFLICT_DUPLICATE, /* another row of the folder ends with the same name */
  FOLVAN_RENAMER_CONFLICT_EXISTS,    /* a file outside the list has the name */
  FOLVAN_RENAMER_CONFLICT_INVALID,   /* empty, ".", "..", or holding "/" */
  FOLVAN_RENAMER_CONFLICT_TOO_LONG,  /* longer than the folder's file system allows */
} FolvanRenamerConflict;

GType folvan_renamer_model_get_type(void) G_GNUC_CONST;

/* New model without files or renamer. */
FolvanRenamerModel *folvan_renamer_model_new(void);
/* Whether the model asks for its files to be watched (the default), so that changes made by
 * other programs reach it; a one-shot run that checks names just before renaming does
 * without. Only while the list is empty. */
void folvan_renamer_model_set_watch_files(FolvanRenamerModel *model, gboolean watch_files);

gboolean folvan_renamer_model_get_can_rename(FolvanRenamerModel *model);
gboolean folvan_renamer_model_get_frozen(FolvanRenamerModel *model);
void folvan_renamer_model_set_frozen(FolvanRenamerModel *model, gboolean frozen);
FolvanRenamerMode folvan_renamer_model_get_mode(FolvanRenamerModel *model);
void folvan_renamer_model_set_mode(FolvanRenamerModel *model, FolvanRenamerMode mode);
/* Borrowed: the renamer, or NULL. */
FolvanxRenamer *folvan_renamer_model_get_renamer(FolvanRenamerModel *model);
void folvan_renamer_model_set_renamer(FolvanRenamerModel *model, FolvanxRenamer *renamer);

/* Inserts file before position (-1 appends); a file already listed is left where it is. */
void folvan_renamer_model_insert(FolvanRenamerModel *model, FolvanFile *file, gint position);
static inline void folvan_renamer_model_append(FolvanRenamerModel *model, FolvanFile *file)
{
  folvan_renamer_model_insert(model, file, -1);
}
/* Moves the rows of tree_paths (GtkTreePath list, borrowed), in their order, before position
 * (-1 or beyond the end: to the end). */
void folvan_renamer_model_reorder(FolvanRenamerModel *model, GList *tree_paths, gint position);
void folvan_renamer_model_remove(FolvanRenamerModel *model, GtkTreePath *path);
void folvan_renamer_model_clear(FolvanRenamerModel *model);

/* Works out every pending new name and conflict now. */
void folvan_renamer_model_update_now(FolvanRenamerModel *model);
/* Why the row of iter is in conflict. */
FolvanRenamerConflict folvan_renamer_model_get_conflict(FolvanRenamerModel *model,
                                                       GtkTreeIter *iter);
/* Borrowed: the row's new name, or NULL when the renamer leaves it as it is. */
const gchar *folvan_renamer_model_get_new_name(FolvanRenamerModel *model, GtkTreeIter *iter);
/* New list of new FolvanRenamerPair of every row with a new name, in list order. */
GList *folvan_renamer_model_get_pairs(FolvanRenamerModel *model);

/* New name (newly allocated, or NULL for none) that renamer gives name in mode, the file
 * being at index of the list. */
gchar *folvan_renamer_model_process(FolvanxRenamer *renamer, FolvanRenamerMode mode,
                                    FolvanFile *file, const gchar *name, guint index);

G_END_DECLS
