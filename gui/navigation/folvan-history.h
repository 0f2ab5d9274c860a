#pragma once
// FolvanHistory: a window's back and forward lists of folders and the two actions that move
// through them, one step or several from the toolbar buttons' menus. Main thread only.

#include <gtk/gtk.h>

#include "gui/navigation/folvan-navigator.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_HISTORY (folvan_history_get_type())
#define FOLVAN_HISTORY(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_HISTORY, FolvanHistory))
#define FOLVAN_IS_HISTORY(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_HISTORY))

typedef struct _FolvanHistory FolvanHistory;
typedef struct _FolvanHistoryClass FolvanHistoryClass;

GType folvan_history_get_type(void) G_GNUC_CONST;

/* New history without folders; both actions insensitive. */
FolvanHistory *folvan_history_new(void);

/* Borrowed: the group holding "back" and "forward", or NULL. */
GtkActionGroup *folvan_history_get_action_group(const FolvanHistory *history);
/* Moves both actions into action_group (NULL: into none). */
void folvan_history_set_action_group(FolvanHistory *history, GtkActionGroup *action_group);

/* Goes back (or forward) n steps at once, n >= 1, and emits one "change-directory". */
void folvan_history_go_back(FolvanHistory *history, guint n);
void folvan_history_go_forward(FolvanHistory *history, guint n);

/* New list (folvan_file_list_free) of the back (or forward) folders, nearest first. */
GList *folvan_history_get_back_list(const FolvanHistory *history);
GList *folvan_history_get_forward_list(const FolvanHistory *history);

G_END_DECLS
