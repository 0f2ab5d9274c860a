// An extension module as a third party would build it: it links only GLib and GTK, finds the
// program's types by name and registers its own with the module it is loaded into, through
// the plugin interface's table. It offers a renamer provider whose renamer appends a suffix.

#include <gmodule.h>
#include <cstring>

#include "folvanx/folvanx-provider-plugin.h"
#include "folvanx/folvanx-renamer-provider.h"
#include "folvanx/folvanx-renamer.h"

namespace
{

// Defines a renamer type, a provider type that hands out renamers, and a small enum type, and
// joins them to the host through three exported entry points. Initialisation registers all three
// and keeps their ids in file-level variables, which the later callbacks read, so it has to run
// before the provider is used or the type list is asked for. Only the provider is listed; a
// renamer is reached by calling the provider's get_renamers.
struct TestRenamer {
  FolvanxRenamer parent;
  gchar *suffix;
};

// Property ids must be above zero, so PROP_0 only takes up that value.
enum { PROP_0, PROP_SUFFIX_TEXT };

GType renamer_type;
GType provider_type;
GType mode_type;
GObjectClass *renamer_parent_class;

// With text "photo", suffix "-x" and index 3 the result is the newly allocated "photo-x3"; a null
// suffix gives "photo3".
gchar *renamer_process(FolvanxRenamer *renamer, FolvanxFileInfo *, const gchar *text, guint index)
{
  auto *self = reinterpret_cast<TestRenamer *>(renamer);
  return g_strdup_printf("%s%s%u", text, self->suffix != nullptr ? self->suffix : "", index);
}

void renamer_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  auto *self = reinterpret_cast<TestRenamer *>(object);
  if (id == PROP_SUFFIX_TEXT) {
    // The suffix is null on the first call, during construction, which g_free accepts.
    g_free(self->suffix);
    self->suffix = g_value_dup_string(value);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void renamer_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  auto *self = reinterpret_cast<TestRenamer *>(object);
  if (id == PROP_SUFFIX_TEXT)
    g_value_set_string(value, self->suffix);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

void renamer_finalize(GObject *object)
{
  g_free(reinterpret_cast<TestRenamer *>(object)->suffix);
  // The parent's finalize must still run to release what the base type holds, so this type's own
  // string goes first.
  renamer_parent_class->finalize(object);
}

void renamer_class_init(gpointer klass, gpointer)
{
  renamer_parent_class = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
  auto *object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = renamer_set_property;
  object_class->get_property = renamer_get_property;
  object_class->finalize = renamer_finalize;
  static_cast<FolvanxRenamerClass *>(klass)->process = renamer_process;
  // G_PARAM_CONSTRUCT sends the default "-x" through renamer_set_property while the object is
  // built, so a renamer created without the property still has a suffix.
  g_object_class_install_property(
      object_class, PROP_SUFFIX_TEXT,
      g_param_spec_string("suffix-text", "Suffix", "Appended to every name", "-x",
                          GParamFlags(G_PARAM_READWRITE | G_PARAM_CONSTRUCT)));
}

// Each call builds a new renamer and a new one-element list around it.
GList *provider_get_renamers(FolvanxRenamerProvider *)
{
  return g_list_append(nullptr, g_object_new(renamer_type, "name", "Suffix renamer", nullptr));
}

void provider_iface_init(gpointer iface, gpointer)
{
  static_cast<FolvanxRenamerProviderIface *>(iface)->get_renamers = provider_get_renamers;
}

// Fetches the function table from the plugin's class, looking the interface up by its registered
// name.
FolvanxProviderPluginIface *plugin_iface(FolvanxProviderPlugin *plugin)
{
  return static_cast<FolvanxProviderPluginIface *>(
      g_type_interface_peek(G_OBJECT_GET_CLASS(plugin), g_type_from_name("FolvanxProviderPlugin")));
}

} // namespace

extern "C" {

G_MODULE_EXPORT void folvan_extension_initialize(FolvanxProviderPlugin *plugin)
{
  FolvanxProviderPluginIface *iface = plugin_iface(plugin);
  GType renamer_base = g_type_from_name("FolvanxRenamer");
  GTypeQuery query;
  g_type_query(renamer_base, &query);
  GTypeInfo renamer_info = {};
  // TestRenamer adds no class fields, so the parent's class size, queried at run time, is enough.
  renamer_info.class_size = (guint16)query.class_size;
  renamer_info.class_init = renamer_class_init;
  renamer_info.instance_size = sizeof(TestRenamer);
  renamer_type =
      iface->register_type(plugin, renamer_base, "TestSuffixRenamer", &renamer_info, GTypeFlags(0));

  GTypeInfo provider_info = {};
  provider_info.class_size = sizeof(GObjectClass);
  provider_info.instance_size = sizeof(GObject);
  provider_type = iface->register_type(plugin, G_TYPE_OBJECT, "TestRenamerProvider", &provider_info,
                                       GTypeFlags(0));
  static const GInterfaceInfo provider_iface_info = {provider_iface_init, nullptr, nullptr};
  // The interface needs a registered type to attach to, so this follows the provider's
  // registration.
  iface->add_interface(plugin, provider_type, g_type_from_name("FolvanxRenamerProvider"),
                       &provider_iface_info);

  // The entry with null names ends the array.
  static const GEnumValue modes[] = {
      {0, "TEST_MODE_A", "a"}, {1, "TEST_MODE_B", "b"}, {0, nullptr, nullptr}};
  mode_type = iface->register_enum(plugin, "TestExtensionMode", modes);
}

G_MODULE_EXPORT void folvan_extension_shutdown(void) {}

// Hands out the address of a file-level variable, so the array of one stays valid after the
// return.
G_MODULE_EXPORT void folvan_extension_list_types(const GType **types, gint *n_types)
{
  *types = &provider_type;
  *n_types = 1;
}

} // extern "C"
