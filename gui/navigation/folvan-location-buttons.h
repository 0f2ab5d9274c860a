#pragma once
// FolvanLocationButtons: the location bar of path buttons, one per folder from the root down
// to the deepest folder visited on the current path, scrolled by two arrow buttons when they do
// not fit. Each button takes drops and has a context menu merged into the window's UI manager.
// Main thread only.

#include <gtk/gtk.h>

#include "gui/navigation/folvan-location-bar.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_LOCATION_BUTTONS (folvan_location_buttons_get_type())
#define FOLVAN_LOCATION_BUTTONS(obj)                                                               \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_LOCATION_BUTTONS, FolvanLocationButtons))
#define FOLVAN_IS_LOCATION_BUTTONS(obj)                                                            \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_LOCATION_BUTTONS))

typedef struct _FolvanLocationButtons FolvanLocationButtons;
typedef struct _FolvanLocationButtonsClass FolvanLocationButtonsClass;

GType folvan_location_buttons_get_type(void) G_GNUC_CONST;

/* New list (g_list_free) of the borrowed path buttons, the root's first; for tests. */
GList *_folvan_location_buttons_get_buttons(FolvanLocationButtons *buttons);
/* Borrowed: the scroll button toward the root (left) or toward the deepest folder; for tests. */
GtkWidget *_folvan_location_buttons_get_scroll_button(FolvanLocationButtons *buttons,
                                                      gboolean toward_root);
/* Borrowed: the bar's action named name; for tests. */
GtkAction *_folvan_location_buttons_get_action(FolvanLocationButtons *buttons, const gchar *name);

G_END_DECLS
