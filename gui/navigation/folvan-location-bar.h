#pragma once
// FolvanLocationBar: the interface of the window's location selectors (the path buttons and
// the typed location), through which the window hands them the keyboard when the user starts
// typing a location. Its implementers are components. Main thread only.

#include <gtk/gtk.h>

#include "gui/views/folvan-component.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_LOCATION_BAR (folvan_location_bar_get_type())
#define FOLVAN_LOCATION_BAR(obj)                                                                   \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_LOCATION_BAR, FolvanLocationBar))
#define FOLVAN_IS_LOCATION_BAR(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_LOCATION_BAR))
#define FOLVAN_LOCATION_BAR_GET_IFACE(obj)                                                         \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), FOLVAN_TYPE_LOCATION_BAR, FolvanLocationBarIface))

typedef struct _FolvanLocationBar FolvanLocationBar;
typedef struct _FolvanLocationBarIface FolvanLocationBarIface;
typedef FolvanLocationBarIface FolvanLocationBarInterface; /* the name G_DEFINE_INTERFACE expects */

struct _FolvanLocationBarIface {
  GTypeInterface g_iface;

  gboolean (*accept_focus)(FolvanLocationBar *bar, const gchar *initial_text);
};

GType folvan_location_bar_get_type(void) G_GNUC_CONST;

/* Offers the keyboard to bar, with initial_text (or NULL) to put in; TRUE when it took it. */
gboolean folvan_location_bar_accept_focus(FolvanLocationBar *bar, const gchar *initial_text);

G_END_DECLS
