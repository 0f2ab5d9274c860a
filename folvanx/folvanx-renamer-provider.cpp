/*
 * Dispatches a request for renamers to the provider's interface table and hands the list it
 * returns, together with the provider, to a list helper.
 */
#include "folvanx/folvanx-renamer-provider.h"

#include "folvanx/folvanx-private.h"

G_DEFINE_INTERFACE(FolvanxRenamerProvider, folvanx_renamer_provider, G_TYPE_OBJECT)

static void folvanx_renamer_provider_default_init(FolvanxRenamerProviderIface *) {}

GList *folvanx_renamer_provider_get_renamers(FolvanxRenamerProvider *provider)
{
  g_return_val_if_fail(FOLVANX_IS_RENAMER_PROVIDER(provider), NULL);
  auto *iface = FOLVANX_RENAMER_PROVIDER_GET_IFACE(provider);
  // A provider may leave this slot empty; NULL is then a valid empty GList.
  if (iface->get_renamers == nullptr)
    return nullptr;
  return _folvanx_object_list_take_reference(iface->get_renamers(provider), provider);
}
