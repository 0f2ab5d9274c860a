/*
 * Defines the interface type with its two properties and forwards each public call to the
 * implementing object's function table. The accessors keep no state of their own; they check their
 * arguments and then dispatch.
 */
#include "gui/views/folvan-component.h"

#include "folvanx/folvanx-file-info.h"

G_DEFINE_INTERFACE(FolvanComponent, folvan_component, FOLVAN_TYPE_NAVIGATOR)

static void folvan_component_default_init(FolvanComponentIface *iface)
{
  // An interface only declares its properties: an implementing class must override both and serve
  // them from its own get_property and set_property.
  g_object_interface_install_property(
      iface, g_param_spec_boxed("selected-files", "selected-files", "selected-files",
                                FOLVANX_TYPE_FILE_INFO_LIST,
                                GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  g_object_interface_install_property(
      iface, g_param_spec_object("ui-manager", "ui-manager", "ui-manager", GTK_TYPE_UI_MANAGER,
                                 GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
}

GList *folvan_component_get_selected_files(FolvanComponent *component)
{
  g_return_val_if_fail(FOLVAN_IS_COMPONENT(component), nullptr);
  // The default initializer fills no slot, so every implementer has to supply this function; the
  // other three accessors rely on the same rule.
  return FOLVAN_COMPONENT_GET_IFACE(component)->get_selected_files(component);
}

void folvan_component_set_selected_files(FolvanComponent *component, GList *selected_files)
{
  g_return_if_fail(FOLVAN_IS_COMPONENT(component));
  FOLVAN_COMPONENT_GET_IFACE(component)->set_selected_files(component, selected_files);
}

GtkUIManager *folvan_component_get_ui_manager(FolvanComponent *component)
{
  g_return_val_if_fail(FOLVAN_IS_COMPONENT(component), nullptr);
  return FOLVAN_COMPONENT_GET_IFACE(component)->get_ui_manager(component);
}

void folvan_component_set_ui_manager(FolvanComponent *component, GtkUIManager *ui_manager)
{
  g_return_if_fail(FOLVAN_IS_COMPONENT(component));
  // NULL fails the type check, so it is let through separately as the way to detach.
  g_return_if_fail(ui_manager == nullptr || GTK_IS_UI_MANAGER(ui_manager));
  FOLVAN_COMPONENT_GET_IFACE(component)->set_ui_manager(component, ui_manager);
}
