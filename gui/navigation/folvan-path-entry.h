#pragma once
// FolvanPathEntry: the text field in which a location is typed. It names the existing file
// the text stands for, completes the last component from the folder being typed (a popup of
// matches, the common prefix inline and on Tab), deletes whole components with the path keys,
// and shows the named file's icon, which can be dragged. Main thread only.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_PATH_ENTRY (folvan_path_entry_get_type())
#define FOLVAN_PATH_ENTRY(obj)                                                                     \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_PATH_ENTRY, FolvanPathEntry))
#define FOLVAN_IS_PATH_ENTRY(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_PATH_ENTRY))

typedef struct _FolvanPathEntry FolvanPathEntry;
typedef struct _FolvanPathEntryClass FolvanPathEntryClass;

GType folvan_path_entry_get_type(void) G_GNUC_CONST;

GtkWidget *folvan_path_entry_new(void);

/* Borrowed: the existing file the text names, or NULL. */
FolvanFile *folvan_path_entry_get_current_file(FolvanPathEntry *entry);
/* Puts the text form of current_file (NULL: the empty text) into the entry, cursor at the end. */
void folvan_path_entry_set_current_file(FolvanPathEntry *entry, FolvanFile *current_file);

/* Newly allocated text form of file: "" for NULL, the URI of a trashed file or of a path that
 * is not UTF-8, else the path, with a trailing "/" for a folder. */
gchar *folvan_path_entry_text_for_file(FolvanFile *file);

/* Borrowed: the folder in which the last component is completed, or NULL; for tests. */
FolvanFile *_folvan_path_entry_get_current_folder(FolvanPathEntry *entry);
/* Borrowed: the model the completion offers (the current folder's files); for tests. */
GtkTreeModel *_folvan_path_entry_get_completion_model(FolvanPathEntry *entry);
/* TRUE while the text ends in an inline completion that is still selected; for tests. */
gboolean _folvan_path_entry_get_completion_selected(FolvanPathEntry *entry);

G_END_DECLS
