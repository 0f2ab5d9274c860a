/*
 * Registers the location bar interface and passes focus requests to the implementer, answering
 * FALSE for one that leaves accept_focus null.
 */
#include "gui/navigation/folvan-location-bar.h"

G_DEFINE_INTERFACE(FolvanLocationBar, folvan_location_bar, FOLVAN_TYPE_COMPONENT)

static void folvan_location_bar_default_init(FolvanLocationBarIface *) {}

gboolean folvan_location_bar_accept_focus(FolvanLocationBar *bar, const gchar *initial_text)
{
  g_return_val_if_fail(FOLVAN_IS_LOCATION_BAR(bar), FALSE);
  FolvanLocationBarIface *iface = FOLVAN_LOCATION_BAR_GET_IFACE(bar);
  return iface->accept_focus != nullptr ? iface->accept_focus(bar, initial_text) : FALSE;
}
