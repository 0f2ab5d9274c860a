/*
 * Asks a preferences extension for its actions for a window, and makes each returned action hold a
 * reference on the provider so that it stays alive while they are in use.
 */
#include "folvanx/folvanx-preferences-provider.h"

#include "folvanx/folvanx-private.h"

G_DEFINE_INTERFACE(FolvanxPreferencesProvider, folvanx_preferences_provider, G_TYPE_OBJECT)

static void folvanx_preferences_provider_default_init(FolvanxPreferencesProviderIface *) {}

GList *folvanx_preferences_provider_get_actions(FolvanxPreferencesProvider *provider,
                                                GtkWidget *window)
{
  g_return_val_if_fail(FOLVANX_IS_PREFERENCES_PROVIDER(provider), NULL);
  g_return_val_if_fail(GTK_IS_WINDOW(window), NULL);
  auto *iface = FOLVANX_PREFERENCES_PROVIDER_GET_IFACE(provider);
  // An extension without this slot simply adds nothing.
  if (iface->get_actions == nullptr)
    return nullptr;
  return _folvanx_object_list_take_reference(iface->get_actions(provider, window), provider);
}
