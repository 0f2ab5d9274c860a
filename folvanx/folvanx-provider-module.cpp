// Extension modules. A GTypeModule, so the types an extension registers belong to it; the
// plug-in file form opens the library with lazy, local binding and finds the extension's
// three entry points in it.

#include "folvanx/folvanx-provider-module.h"

#include <gmodule.h>
#include <cstring>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-file-info.h"
#include "folvanx/folvanx-menu-provider.h"
#include "folvanx/folvanx-preferences-provider.h"
#include "folvanx/folvanx-property-page-provider.h"
#include "folvanx/folvanx-property-page.h"
#include "folvanx/folvanx-renamer-provider.h"
#include "folvanx/folvanx-renamer.h"
#include "vfs/core/folvan-relocation.h"

enum {
  PROP_0,
  PROP_RESIDENT,
};

// Instance state for both kinds of module. A built-in has its entry points from construction; a
// plug-in file has them only between a successful load and the matching unload. The GTypeModule
// must stay the first member, since the casts rely on it.
struct _FolvanxProviderModule {
  GTypeModule parent;
  GModule *library; /* owned; NULL when not loaded or built in */
  gboolean builtin;
  gboolean resident;
  FolvanxExtensionInitialize initialize;
  FolvanxExtensionShutdown shutdown;
  FolvanxExtensionListTypes list_types;
};

struct _FolvanxProviderModuleClass {
  GTypeModuleClass parent_class;
};

static void folvanx_provider_module_plugin_init(FolvanxProviderPluginIface *iface);

G_DEFINE_TYPE_WITH_CODE(FolvanxProviderModule, folvanx_provider_module, G_TYPE_TYPE_MODULE,
                        G_IMPLEMENT_INTERFACE(FOLVANX_TYPE_PROVIDER_PLUGIN,
                                              folvanx_provider_module_plugin_init))

namespace
{

/* Newly allocated file name of the plug-in called name. */
gchar *plugin_filename(const gchar *name)
{
  if (g_path_is_absolute(name))
    return g_strdup(name);
  // With the suffix so, foo and foo.so both give foo.so, while foo.so.1 gives foo.so.1.so, as only
  // the end of the name is tested.
  const gchar *suffix = g_str_has_suffix(name, "." G_MODULE_SUFFIX) ? "" : "." G_MODULE_SUFFIX;
  return g_strconcat(folvan_relocation_get_dir(FOLVAN_RELOCATION_FOLVANXDIR), G_DIR_SEPARATOR_S,
                     name, suffix, nullptr);
}

// GTypeModule calls this when the use count leaves zero. A FALSE result makes g_type_module_use
// fail and no unload follows, so a failing path must itself release what it opened.
gboolean module_load(GTypeModule *type_module)
{
  auto *module = FOLVANX_PROVIDER_MODULE(type_module);
  if (module->builtin) {
    module->initialize(FOLVANX_PROVIDER_PLUGIN(module));
    return TRUE;
  }
  /* An extension may look the framework's types up by name: they must exist before it runs. */
  for (GType type :
       {FOLVANX_TYPE_FILE_INFO, FOLVANX_TYPE_FILE_INFO_LIST, FOLVANX_TYPE_MENU_PROVIDER,
        FOLVANX_TYPE_PREFERENCES_PROVIDER, FOLVANX_TYPE_PROPERTY_PAGE_PROVIDER,
        FOLVANX_TYPE_PROPERTY_PAGE, FOLVANX_TYPE_RENAMER_PROVIDER, FOLVANX_TYPE_RENAMER})
    g_type_ensure(type);
  folvan::CharPtr filename(plugin_filename(type_module->name));
  // Lazy binding puts off resolving functions until they are first called. Local binding keeps a
  // library's symbols out of the others' lookups, so several extensions can export the same three
  // names.
  module->library =
      g_module_open(filename.get(), GModuleFlags(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  if (module->library == nullptr) {
    g_warning("Failed to load plugin `%s': %s", type_module->name, g_module_error());
    return FALSE;
  }
  gpointer initialize = nullptr, shutdown = nullptr, list_types = nullptr;
  // The addresses are checked too, because a symbol can be found and still be null. Results go to
  // locals first, so the module's entry points change only when all three are present.
  if (!g_module_symbol(module->library, "folvan_extension_initialize", &initialize) ||
      !g_module_symbol(module->library, "folvan_extension_shutdown", &shutdown) ||
      !g_module_symbol(module->library, "folvan_extension_list_types", &list_types) ||
      initialize == nullptr || shutdown == nullptr || list_types == nullptr) {
    g_warning("Plugin `%s' lacks required symbols.", type_module->name);
    g_module_close(module->library);
    module->library = nullptr;
    return FALSE;
  }
  module->initialize = reinterpret_cast<FolvanxExtensionInitialize>(initialize);
  module->shutdown = reinterpret_cast<FolvanxExtensionShutdown>(shutdown);
  module->list_types = reinterpret_cast<FolvanxExtensionListTypes>(list_types);
  // The extension registers its types here through the plug-in interface. This runs before
  // resident is read, so an extension can still turn residency off from its initialize function.
  module->initialize(FOLVANX_PROVIDER_PLUGIN(module));
  // GLib cannot undo this: clearing resident later does not make the library unloadable, and
  // setting it after a load takes effect only at the next load.
  if (module->resident)
    g_module_make_resident(module->library);
  return TRUE;
}

// GTypeModule calls this when the use count returns to zero. A built-in keeps its entry points, so
// a later use simply runs initialize again.
void module_unload(GTypeModule *type_module)
{
  auto *module = FOLVANX_PROVIDER_MODULE(type_module);
  if (module->builtin)
    return; /* compiled in: stays */
  // The shutdown function is code inside the library, so it must run before the close.
  if (module->shutdown != nullptr)
    module->shutdown();
  if (module->library != nullptr)
    g_module_close(module->library);
  // The entry points may lead into unmapped code after the close. A null list_types also makes
  // folvanx_provider_module_list_types report no types.
  module->library = nullptr;
  module->initialize = nullptr;
  module->shutdown = nullptr;
  module->list_types = nullptr;
}

void module_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  auto *module = FOLVANX_PROVIDER_MODULE(object);
  switch (prop_id) {
  case PROP_RESIDENT:
    g_value_set_boolean(value, module->resident);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

void module_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  auto *module = FOLVANX_PROVIDER_MODULE(object);
  switch (prop_id) {
  case PROP_RESIDENT:
    /* A compiled-in extension cannot leave memory. */
    module->resident = module->builtin || g_value_get_boolean(value);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

gboolean plugin_get_resident(const FolvanxProviderPlugin *plugin)
{
  return FOLVANX_PROVIDER_MODULE(plugin)->resident;
}

// Goes through the property rather than the field, so module_set_property applies its rule and
// change notification works. Passing FALSE for a built-in therefore leaves it TRUE.
void plugin_set_resident(FolvanxProviderPlugin *plugin, gboolean resident)
{
  g_object_set(plugin, "resident", resident, nullptr);
}

// GTypeModule returns the same GType when this module registers a name again after a reload, and 0
// if the name is already taken by a type from elsewhere.
GType plugin_register_type(FolvanxProviderPlugin *plugin, GType type_parent, const gchar *type_name,
                           const GTypeInfo *type_info, GTypeFlags type_flags)
{
  return g_type_module_register_type(G_TYPE_MODULE(plugin), type_parent, type_name, type_info,
                                     type_flags);
}

void plugin_add_interface(FolvanxProviderPlugin *plugin, GType instance_type, GType interface_type,
                          const GInterfaceInfo *interface_info)
{
  g_type_module_add_interface(G_TYPE_MODULE(plugin), instance_type, interface_type, interface_info);
}

GType plugin_register_enum(FolvanxProviderPlugin *plugin, const gchar *name,
                           const GEnumValue *const_static_values)
{
  return g_type_module_register_enum(G_TYPE_MODULE(plugin), name, const_static_values);
}

GType plugin_register_flags(FolvanxProviderPlugin *plugin, const gchar *name,
                            const GFlagsValue *const_static_values)
{
  return g_type_module_register_flags(G_TYPE_MODULE(plugin), name, const_static_values);
}

} // namespace

static void folvanx_provider_module_class_init(FolvanxProviderModuleClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = module_get_property;
  gobject_class->set_property = module_set_property;
  GTypeModuleClass *type_module_class = G_TYPE_MODULE_CLASS(klass);
  type_module_class->load = module_load;
  type_module_class->unload = module_unload;
  // The interface only declares the property. A class implementing it must override it, which ties
  // it to PROP_RESIDENT and the two accessors above.
  g_object_class_override_property(gobject_class, PROP_RESIDENT, "resident");
}

static void folvanx_provider_module_init(FolvanxProviderModule *module)
{
  // Set by hand to match the property's declared default, since GObject does not apply the default
  // of a property that is not a construct one.
  module->resident = TRUE;
}

static void folvanx_provider_module_plugin_init(FolvanxProviderPluginIface *iface)
{
  iface->get_resident = plugin_get_resident;
  iface->set_resident = plugin_set_resident;
  iface->register_type = plugin_register_type;
  iface->add_interface = plugin_add_interface;
  iface->register_enum = plugin_register_enum;
  iface->register_flags = plugin_register_flags;
}

// Only names the module. The file is first touched by g_type_module_use, so a wrong name shows up
// there and not here.
FolvanxProviderModule *folvanx_provider_module_new(const gchar *name)
{
  g_return_val_if_fail(name != NULL && *name != '\0', NULL);
  auto *module = FOLVANX_PROVIDER_MODULE(g_object_new(FOLVANX_TYPE_PROVIDER_MODULE, nullptr));
  g_type_module_set_name(G_TYPE_MODULE(module), name);
  return module;
}

FolvanxProviderModule *folvanx_provider_module_new_builtin(const gchar *name,
                                                           FolvanxExtensionInitialize initialize,
                                                           FolvanxExtensionShutdown shutdown,
                                                           FolvanxExtensionListTypes list_types)
{
  g_return_val_if_fail(name != NULL && *name != '\0', NULL);
  g_return_val_if_fail(initialize != NULL && shutdown != NULL && list_types != NULL, NULL);
  auto *module = FOLVANX_PROVIDER_MODULE(g_object_new(FOLVANX_TYPE_PROVIDER_MODULE, nullptr));
  g_type_module_set_name(G_TYPE_MODULE(module), name);
  // Must be set before the module is first used, because module_load and module_unload choose
  // their path by it.
  module->builtin = TRUE;
  module->resident = TRUE;
  module->initialize = initialize;
  module->shutdown = shutdown;
  module->list_types = list_types;
  return module;
}

void folvanx_provider_module_list_types(const FolvanxProviderModule *module, const GType **types,
                                        gint *n_types)
{
  g_return_if_fail(FOLVANX_IS_PROVIDER_MODULE(module));
  g_return_if_fail(types != NULL && n_types != NULL);
  *types = nullptr;
  *n_types = 0;
  // The outputs are already empty here, so an unloaded plug-in file gives a null array and a count
  // of zero.
  if (module->list_types != nullptr)
    module->list_types(types, n_types);
}
