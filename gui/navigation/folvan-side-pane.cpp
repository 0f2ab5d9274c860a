#include "gui/navigation/folvan-side-pane.h"

G_DEFINE_INTERFACE(FolvanSidePane, folvan_side_pane, GTK_TYPE_WIDGET)

static void folvan_side_pane_default_init(FolvanSidePaneIface *iface)
{
  g_type_interface_add_prerequisite(G_TYPE_FROM_INTERFACE(iface), FOLVAN_TYPE_COMPONENT);
  g_object_interface_install_property(
      iface, g_param_spec_boolean("show-hidden", "show-hidden", "show-hidden", FALSE,
                                  GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
}

gboolean folvan_side_pane_get_show_hidden(FolvanSidePane *side_pane)
{
  g_return_val_if_fail(FOLVAN_IS_SIDE_PANE(side_pane), FALSE);
  return FOLVAN_SIDE_PANE_GET_IFACE(side_pane)->get_show_hidden(side_pane);
}

void folvan_side_pane_set_show_hidden(FolvanSidePane *side_pane, gboolean show_hidden)
{
  g_return_if_fail(FOLVAN_IS_SIDE_PANE(side_pane));
  FOLVAN_SIDE_PANE_GET_IFACE(side_pane)->set_show_hidden(side_pane, show_hidden);
}
