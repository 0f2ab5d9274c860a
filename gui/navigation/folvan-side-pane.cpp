/*
 * Registers the side pane interface with its show-hidden property and forwards the two accessors
 * to the implementing class.
 */
#include "gui/navigation/folvan-side-pane.h"

// Besides being a GtkWidget, an implementing type has to provide FOLVAN_TYPE_COMPONENT.
G_DEFINE_INTERFACE_WITH_CODE(FolvanSidePane, folvan_side_pane, GTK_TYPE_WIDGET,
                             g_type_interface_add_prerequisite(g_define_type_id, FOLVAN_TYPE_COMPONENT))

static void folvan_side_pane_default_init(FolvanSidePaneIface *iface)
{
  g_object_interface_install_property(
      iface, g_param_spec_boolean("show-hidden", "show-hidden", "show-hidden", FALSE,
                                  GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
}

gboolean folvan_side_pane_get_show_hidden(FolvanSidePane *side_pane)
{
  g_return_val_if_fail(FOLVAN_IS_SIDE_PANE(side_pane), FALSE);
  // The slot is called without a null check, so an implementing class has to fill it, and
  // set_show_hidden likewise.
  return FOLVAN_SIDE_PANE_GET_IFACE(side_pane)->get_show_hidden(side_pane);
}

void folvan_side_pane_set_show_hidden(FolvanSidePane *side_pane, gboolean show_hidden)
{
  g_return_if_fail(FOLVAN_IS_SIDE_PANE(side_pane));
  FOLVAN_SIDE_PANE_GET_IFACE(side_pane)->set_show_hidden(side_pane, show_hidden);
}
