#pragma once
// FolvanShortcutsModel: the one list of places every window's side pane shows: the system
// folders, the removable volumes that are present, a separator, and the user's bookmarks from
// ~/.gtk-bookmarks (shared with the desktop's other programs). Lines of that file the list
// does not show (remote locations, absent folders) stay in the file as they were, where they
// were. Main thread.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_SHORTCUTS_MODEL (folvan_shortcuts_model_get_type())
#define FOLVAN_SHORTCUTS_MODEL(obj)                                                                \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_SHORTCUTS_MODEL, FolvanShortcutsModel))
#define FOLVAN_IS_SHORTCUTS_MODEL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_SHORTCUTS_MODEL))

typedef struct _FolvanShortcutsModel FolvanShortcutsModel;
typedef struct _FolvanShortcutsModelClass FolvanShortcutsModelClass;

typedef enum {
  FOLVAN_SHORTCUTS_MODEL_COLUMN_NAME,
  FOLVAN_SHORTCUTS_MODEL_COLUMN_FILE,
  FOLVAN_SHORTCUTS_MODEL_COLUMN_VOLUME,
  FOLVAN_SHORTCUTS_MODEL_COLUMN_MUTABLE,
  FOLVAN_SHORTCUTS_MODEL_COLUMN_SEPARATOR,
  FOLVAN_SHORTCUTS_MODEL_N_COLUMNS,
} FolvanShortcutsModelColumn;

GType folvan_shortcuts_model_get_type(void) G_GNUC_CONST;

/* New reference to the process's model (built on first use). */
FolvanShortcutsModel *folvan_shortcuts_model_get_default(void);

/* TRUE with iter set to the row of file (a volume row by its mount point). */
gboolean folvan_shortcuts_model_iter_for_file(FolvanShortcutsModel *model, FolvanFile *file,
                                              GtkTreeIter *iter);
/* TRUE when a bookmark may be dropped at path: on a bookmark row or past the last row. */
gboolean folvan_shortcuts_model_drop_possible(FolvanShortcutsModel *model, GtkTreePath *path);
/* Adds folder as a bookmark at path, moved down past the rows that are not bookmarks; nothing
 * when a row already shows it. */
void folvan_shortcuts_model_add(FolvanShortcutsModel *model, GtkTreePath *path, FolvanFile *folder);
/* Moves the bookmark row at src to dst (a bookmark row's position). */
void folvan_shortcuts_model_move(FolvanShortcutsModel *model, GtkTreePath *src, GtkTreePath *dst);
/* Removes the row at path when it is a bookmark. */
void folvan_shortcuts_model_remove(FolvanShortcutsModel *model, GtkTreePath *path);
/* Gives the bookmark of iter name (NULL or "" for none; line breaks become spaces). */
void folvan_shortcuts_model_rename(FolvanShortcutsModel *model, GtkTreeIter *iter,
                                   const gchar *name);

G_END_DECLS
