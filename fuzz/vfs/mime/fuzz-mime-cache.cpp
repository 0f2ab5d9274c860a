// Any "mime.cache" image: refused, or answered without reading outside it; the lookups are
// driven by texts taken from the input itself.

#include <cstdint>
#include <string>

#include "base/folvan-owned.h"
#include "vfs/mime/folvan-vfs-mime-cache.h"
#include "vfs/mime/folvan-vfs-mime-cache-private.h"
#include "vfs/mime/folvan-vfs-mime-provider-private.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // Keep the version right most of the time so that the mutations reach the lists.
  std::string image(reinterpret_cast<const char *>(data), size);
  if (image.size() >= 4 && (image[0] & 1) == 0)
    image.replace(0, 4, std::string("\0\1\0\0", 4));
  FolvanVfsMimeProvider *provider =
      _folvan_vfs_mime_cache_new_from_data(image.data(), image.size());
  if (provider == nullptr)
    return 0;
  std::string tail = image.substr(image.size() > 48 ? image.size() - 48 : 0);
  std::string text = tail.c_str();
  std::string suffix = "." + text;
  if (g_utf8_validate(suffix.c_str(), -1, nullptr)) {
    folvan_vfs_mime_provider_lookup_suffix(provider, suffix.c_str(), FALSE);
    folvan_vfs_mime_provider_lookup_suffix(provider, suffix.c_str(), TRUE);
  }
  folvan_vfs_mime_provider_lookup_literal(provider, text.c_str());
  folvan_vfs_mime_provider_lookup_glob(provider, text.c_str());
  folvan_vfs_mime_provider_unalias(provider, text.c_str());
  const gchar *parents[8];
  folvan_vfs_mime_provider_get_parents(provider, text.c_str(), parents, 8);
  g_list_free(folvan_vfs_mime_provider_get_stop_characters(provider));
  folvan_vfs_mime_provider_get_max_buffer_extents(provider);
  gint priority;
  folvan_vfs_mime_provider_lookup_data(provider, tail.data(), tail.size(), &priority);
  GPtrArray *aliases = g_ptr_array_new();
  _folvan_vfs_mime_provider_collect_aliases(provider, text.c_str(), aliases);
  g_ptr_array_free(aliases, TRUE);
  g_object_unref(provider);
  return 0;
}
