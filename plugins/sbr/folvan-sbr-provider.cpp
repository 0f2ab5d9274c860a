// FolvanSbrProvider: the renamer provider of the built-in extension. Each call builds six
// new renamers, so that every bulk-renamer dialog has settings of its own.

#include "plugins/sbr/folvan-sbr-provider.h"

#include <glib/gi18n-lib.h>

#include <utility>

#include "folvanx/folvanx-provider-factory.h"
#include "folvanx/folvanx-provider-module.h"
#include "folvanx/folvanx-renamer-provider.h"
#include "plugins/sbr/folvan-sbr-private.h"

struct FolvanSbrProvider {
  GObject parent;
};

struct FolvanSbrProviderClass {
  GObjectClass parent_class;
};

FOLVAN_SBR_DEFINE_TYPE(FolvanSbrProvider, folvan_sbr_provider, G_TYPE_OBJECT)

static void folvan_sbr_provider_init(FolvanSbrProvider *) {}

// Nothing to set up in the class: get_renamers is attached through the interface, which
// extension_initialize adds.
static void folvan_sbr_provider_class_init(FolvanSbrProviderClass *) {}

namespace
{

GList *get_renamers(FolvanxRenamerProvider *)
{
  // The table is filled on each call because the type ids exist only after registration. N_ merely
  // marks the names for the translators; the lookup happens with _ below, in the language in use
  // at the time of the call.
  const struct {
    GType type;
    const gchar *name;
  } renamers[] = {
      {folvan_sbr_date_renamer_get_type(), N_("Insert Date / Time")},
      {folvan_sbr_case_renamer_get_type(), N_("Uppercase / Lowercase")},
      {folvan_sbr_insert_renamer_get_type(), N_("Insert / Overwrite")},
      {folvan_sbr_number_renamer_get_type(), N_("Numbering")},
      {folvan_sbr_remove_renamer_get_type(), N_("Remove Characters")},
      {folvan_sbr_replace_renamer_get_type(), N_("Search & Replace")},
  };
  GList *result = nullptr;
  // Appending keeps the list in the order of the table.
  for (const auto &r : renamers)
    result = g_list_append(result, g_object_new(r.type, "name", _(r.name), nullptr));
  return result;
}

void provider_iface_init(gpointer iface, gpointer)
{
  static_cast<FolvanxRenamerProviderIface *>(iface)->get_renamers = get_renamers;
}

// Lives outside the functions because extension_list_types hands out its address. The entry is 0
// until extension_initialize has run.
GType provider_types[1];

void extension_initialize(FolvanxProviderPlugin *plugin)
{
  // The enum types go first, as the renamer classes need them for their param specs.
  folvan_sbr_register_enum_types(plugin);
  folvan_sbr_case_renamer_register_type(plugin);
  folvan_sbr_date_renamer_register_type(plugin);
  folvan_sbr_insert_renamer_register_type(plugin);
  folvan_sbr_number_renamer_register_type(plugin);
  folvan_sbr_remove_renamer_register_type(plugin);
  folvan_sbr_replace_renamer_register_type(plugin);
  folvan_sbr_provider_register_type(plugin);
  static const GInterfaceInfo iface_info = {provider_iface_init, nullptr, nullptr};
  // The provider type must already be registered when the interface is added to it, so this
  // follows the register calls.
  folvanx_provider_plugin_add_interface(plugin, folvan_sbr_provider_get_type(),
                                        FOLVANX_TYPE_RENAMER_PROVIDER, &iface_info);
  provider_types[0] = folvan_sbr_provider_get_type();
}

void extension_shutdown(void) {}

void extension_list_types(const GType **types, gint *n_types)
{
  *types = provider_types;
  *n_types = G_N_ELEMENTS(provider_types);
}

} // namespace

void folvan_sbr_register_builtin(void)
{
  // std::exchange sets the flag and returns its old value, so a second call leaves without
  // registering the extension again.
  static bool registered = false;
  if (std::exchange(registered, true))
    return;
  folvanx_provider_factory_register_builtin("sbr", extension_initialize, extension_shutdown,
                                            extension_list_types);
}
