// Any "magic" file, then matching: the first byte says how many of the following bytes are
// the data to match; the rest is the file after its fixed header.

#include <cstdint>
#include <string>

#include "vfs/mime/folvan-vfs-mime-legacy.h"
#include "vfs/mime/folvan-vfs-mime-legacy-private.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  size_t sniff = data[0];
  if (sniff > size - 1)
    sniff = size - 1;
  std::string sample(reinterpret_cast<const char *>(data + 1), sniff);
  std::string magic =
      std::string("MIME-Magic\0\n", 12) +
      std::string(reinterpret_cast<const char *>(data + 1 + sniff), size - 1 - sniff);
  FolvanVfsMimeProvider *provider = _folvan_vfs_mime_legacy_new_from_data(
      nullptr, 0, nullptr, 0, nullptr, 0, magic.data(), magic.size());
  gint priority;
  folvan_vfs_mime_provider_lookup_data(provider, sample.data(), sample.size(), &priority);
  folvan_vfs_mime_provider_lookup_data(provider, magic.data() + 12,
                                       MIN(magic.size() - 12, (size_t)256), &priority);
  folvan_vfs_mime_provider_get_max_buffer_extents(provider);
  g_object_unref(provider);
  return 0;
}
