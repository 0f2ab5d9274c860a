/*
 * Defines the plug-in interface and the public functions that dispatch through it. Each function
 * checks its arguments, then calls the matching slot in the instance's interface table, where the
 * implementing type does the real work. A failed check logs a critical message and returns at
 * once, with FALSE or G_TYPE_INVALID where there is a result, without reaching the implementation.
 * The slots are called without a null test, so an implementing type must fill all of them.
 */
#include "folvanx/folvanx-provider-plugin.h"

// The GObject prerequisite is what lets implementers carry the resident property.
G_DEFINE_INTERFACE(FolvanxProviderPlugin, folvanx_provider_plugin, G_TYPE_OBJECT)

static void folvanx_provider_plugin_default_init(FolvanxProviderPluginIface *iface)
{
  // Installed on the interface, so an implementing class has to override it. The strings are
  // literals, which is why they can be marked static and not copied.
  g_object_interface_install_property(
      iface, g_param_spec_boolean("resident", "Resident", "Don't unload the plugin from memory",
                                  TRUE, GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
}

gboolean folvanx_provider_plugin_get_resident(const FolvanxProviderPlugin *plugin)
{
  g_return_val_if_fail(FOLVANX_IS_PROVIDER_PLUGIN(plugin), FALSE);
  return FOLVANX_PROVIDER_PLUGIN_GET_IFACE(plugin)->get_resident(plugin);
}

void folvanx_provider_plugin_set_resident(FolvanxProviderPlugin *plugin, gboolean resident)
{
  g_return_if_fail(FOLVANX_IS_PROVIDER_PLUGIN(plugin));
  FOLVANX_PROVIDER_PLUGIN_GET_IFACE(plugin)->set_resident(plugin, resident);
}

GType folvanx_provider_plugin_register_type(FolvanxProviderPlugin *plugin, GType type_parent,
                                            const gchar *type_name, const GTypeInfo *type_info,
                                            GTypeFlags type_flags)
{
  g_return_val_if_fail(FOLVANX_IS_PROVIDER_PLUGIN(plugin), G_TYPE_INVALID);
  // A parent that cannot be subclassed, G_TYPE_INVALID included, is refused before the
  // implementation sees it.
  g_return_val_if_fail(G_TYPE_IS_DERIVABLE(type_parent), G_TYPE_INVALID);
  g_return_val_if_fail(type_name != NULL && *type_name != '\0', G_TYPE_INVALID);
  g_return_val_if_fail(type_info != NULL, G_TYPE_INVALID);
  return FOLVANX_PROVIDER_PLUGIN_GET_IFACE(plugin)->register_type(plugin, type_parent, type_name,
                                                                  type_info, type_flags);
}

void folvanx_provider_plugin_add_interface(FolvanxProviderPlugin *plugin, GType instance_type,
                                           GType interface_type,
                                           const GInterfaceInfo *interface_info)
{
  g_return_if_fail(FOLVANX_IS_PROVIDER_PLUGIN(plugin));
  // Only the interface side is checked. instance_type passes through as given, so a 0 from a
  // failed register_type is not caught here.
  g_return_if_fail(G_TYPE_IS_INTERFACE(interface_type));
  g_return_if_fail(interface_info != NULL);
  FOLVANX_PROVIDER_PLUGIN_GET_IFACE(plugin)->add_interface(plugin, instance_type, interface_type,
                                                           interface_info);
}

GType folvanx_provider_plugin_register_enum(FolvanxProviderPlugin *plugin, const gchar *name,
                                            const GEnumValue *const_static_values)
{
  g_return_val_if_fail(FOLVANX_IS_PROVIDER_PLUGIN(plugin), G_TYPE_INVALID);
  g_return_val_if_fail(name != NULL && *name != '\0', G_TYPE_INVALID);
  // Only the pointer is checked. GLib finds the end of the array by a zeroed entry, so the caller
  // must supply one.
  g_return_val_if_fail(const_static_values != NULL, G_TYPE_INVALID);
  return FOLVANX_PROVIDER_PLUGIN_GET_IFACE(plugin)->register_enum(plugin, name,
                                                                  const_static_values);
}

GType folvanx_provider_plugin_register_flags(FolvanxProviderPlugin *plugin, const gchar *name,
                                             const GFlagsValue *const_static_values)
{
  g_return_val_if_fail(FOLVANX_IS_PROVIDER_PLUGIN(plugin), G_TYPE_INVALID);
  g_return_val_if_fail(name != NULL && *name != '\0', G_TYPE_INVALID);
  g_return_val_if_fail(const_static_values != NULL, G_TYPE_INVALID);
  return FOLVANX_PROVIDER_PLUGIN_GET_IFACE(plugin)->register_flags(plugin, name,
                                                                   const_static_values);
}
