#pragma once
// FolvanTrashAction: the Go menu's "Trash" entry, whose icon shows whether the trash holds
// anything. Main thread only.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_TRASH_ACTION (folvan_trash_action_get_type())
#define FOLVAN_TRASH_ACTION(obj)                                                                   \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_TRASH_ACTION, FolvanTrashAction))
#define FOLVAN_IS_TRASH_ACTION(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_TRASH_ACTION))

typedef struct _FolvanTrashAction FolvanTrashAction;
typedef struct _FolvanTrashActionClass FolvanTrashActionClass;

GType folvan_trash_action_get_type(void) G_GNUC_CONST;

/* New action "open-trash"; its activation is the window's to connect. */
GtkAction *folvan_trash_action_new(void);

G_END_DECLS
