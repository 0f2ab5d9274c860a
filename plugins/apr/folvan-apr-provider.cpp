// FolvanAprProvider: offers the launcher page for a desktop entry and the image page for a
// file of a type the image library reads; only for one local file.

#include "plugins/apr/folvan-apr-provider.h"

#include <glib/gi18n-lib.h>
#include <string.h>
#include <utility>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-property-page-provider.h"
#include "folvanx/folvanx-provider-factory.h"
#include "folvanx/folvanx-provider-module.h"
#include "plugins/apr/folvan-apr-private.h"

// Chooses the property page that fits the selected file and plugs that choice into the provider
// factory. folvan_apr_register_builtin hands the factory three callbacks; extension_initialize
// registers the types and attaches the page interface, and extension_list_types reports the
// provider type. Through that interface get_pages checks the selection and creates at most one
// page. The type getters and provider_types are usable only after extension_initialize has run.
struct FolvanAprProvider {
  GObject parent;
};

struct FolvanAprProviderClass {
  GObjectClass parent_class;
};

FOLVAN_APR_DEFINE_TYPE(FolvanAprProvider, folvan_apr_provider, G_TYPE_OBJECT, GTypeFlags(0))

static void folvan_apr_provider_init(FolvanAprProvider *) {}

static void folvan_apr_provider_class_init(FolvanAprProviderClass *) {}

namespace
{

bool is_image(FolvanxFileInfo *file)
{
  bool found = false;
  GSList *formats = gdk_pixbuf_get_formats();
  for (GSList *lp = formats; lp != nullptr && !found; lp = lp->next) {
    folvan::StrvPtr types(gdk_pixbuf_format_get_mime_types(static_cast<GdkPixbufFormat *>(lp->data)));
    for (gchar **type = types.get(); type != nullptr && *type != nullptr && !found; type++)
      found = folvanx_file_info_has_mime_type(file, *type);
  }
  // Frees the list alone; the formats in it belong to gdk-pixbuf.
  g_slist_free(formats);
  return found;
}

GList *get_pages(FolvanxPropertyPageProvider *, GList *files)
{
  if (files == nullptr || files->next != nullptr)
    return nullptr;
  auto *file = FOLVANX_FILE_INFO(files->data);
  folvan::CharPtr scheme(folvanx_file_info_get_uri_scheme(file));
  // g_strcmp0 accepts a NULL scheme, which then counts as not local.
  if (g_strcmp0(scheme.get(), "file") != 0)
    return nullptr;
  GType type = G_TYPE_INVALID;
  // The desktop entry is tested first, so it wins over an image match and spares the walk through
  // the formats.
  if (folvanx_file_info_has_mime_type(file, "application/x-desktop"))
    type = folvan_apr_desktop_page_get_type();
  else if (is_image(file))
    type = folvan_apr_image_page_get_type();
  if (type == G_TYPE_INVALID)
    return nullptr;
  // Setting "file" at construction gives the page its file before the caller sees it; the caller
  // receives the one-element list.
  return g_list_prepend(nullptr, g_object_new(type, "file", file, NULL));
}

void provider_iface_init(gpointer iface, gpointer)
{
  static_cast<FolvanxPropertyPageProviderIface *>(iface)->get_pages = get_pages;
}

GType provider_types[1];

void extension_initialize(FolvanxProviderPlugin *plugin)
{
  // The abstract page comes first because the image page names it as its parent type, and the
  // provider's type must exist before an interface can be added to it.
  folvan_apr_abstract_page_register_type(plugin);
  folvan_apr_desktop_page_register_type(plugin);
  folvan_apr_image_page_register_type(plugin);
  folvan_apr_provider_register_type(plugin);
  static const GInterfaceInfo iface_info = {provider_iface_init, nullptr, nullptr};
  folvanx_provider_plugin_add_interface(plugin, folvan_apr_provider_get_type(),
                                        FOLVANX_TYPE_PROPERTY_PAGE_PROVIDER, &iface_info);
  provider_types[0] = folvan_apr_provider_get_type();
}

void extension_shutdown(void) {}

void extension_list_types(const GType **types, gint *n_types)
{
  *types = provider_types;
  *n_types = G_N_ELEMENTS(provider_types);
}

} // namespace

void folvan_apr_register_builtin(void)
{
  static bool registered = false;
  // exchange sets the flag and returns its old value, so a second call leaves without registering
  // again.
  if (std::exchange(registered, true))
    return;
  folvanx_provider_factory_register_builtin("apr", extension_initialize, extension_shutdown,
                                            extension_list_types);
}
