/*
 * Asks an extension for property pages for a list of files, and makes each returned page keep the
 * provider alive.
 */
#include "folvanx/folvanx-property-page-provider.h"

#include "folvanx/folvanx-private.h"

G_DEFINE_INTERFACE(FolvanxPropertyPageProvider, folvanx_property_page_provider, G_TYPE_OBJECT)

static void folvanx_property_page_provider_default_init(FolvanxPropertyPageProviderIface *) {}

GList *folvanx_property_page_provider_get_pages(FolvanxPropertyPageProvider *provider, GList *files)
{
  g_return_val_if_fail(FOLVANX_IS_PROPERTY_PAGE_PROVIDER(provider), NULL);
  auto *iface = FOLVANX_PROPERTY_PAGE_PROVIDER_GET_IFACE(provider);
  if (iface->get_pages == nullptr)
    return nullptr;
  // files reaches the slot unchecked, an empty list included. Only the provider is referenced
  // here; floating pages stay floating.
  return _folvanx_object_list_take_reference(iface->get_pages(provider, files), provider);
}
