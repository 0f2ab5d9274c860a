#pragma once
// FolvanHistoryAction: an action whose toolbar item is a button with a drop-down menu; the
// menu is built afresh each time the arrow is pressed, by the handlers of "show-menu".

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_HISTORY_ACTION (folvan_history_action_get_type())
#define FOLVAN_HISTORY_ACTION(obj)                                                                 \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_HISTORY_ACTION, FolvanHistoryAction))
#define FOLVAN_IS_HISTORY_ACTION(obj)                                                              \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_HISTORY_ACTION))

typedef struct _FolvanHistoryAction FolvanHistoryAction;
typedef struct _FolvanHistoryActionClass FolvanHistoryActionClass;

GType folvan_history_action_get_type(void) G_GNUC_CONST;

/* New action (floating reference as GtkAction gives). */
GtkAction *folvan_history_action_new(const gchar *name, const gchar *label, const gchar *tooltip,
                                     const gchar *stock_id);

/* Emits "show-menu" with menu, as the toolbar item's arrow does (for keyboard paths and
 * tests). */
void folvan_history_action_show_menu(FolvanHistoryAction *action, GtkMenu *menu);

G_END_DECLS
