// Any text as "globs", "aliases" and "subclasses" at once, then lookups of names taken from it.

#include <cstdint>
#include <string>

#include "vfs/mime/folvan-vfs-mime-legacy.h"
#include "vfs/mime/folvan-vfs-mime-legacy-private.h"

// The one buffer serves as all three texts, and the last pair is passed empty. Lookup results are
// ignored: a run fails only by crashing or under a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const auto *text = reinterpret_cast<const gchar *>(data);
  FolvanVfsMimeProvider *provider =
      _folvan_vfs_mime_legacy_new_from_data(text, size, text, size, text, size, nullptr, 0);
  std::string input(text, size);
  for (size_t start = 0; start < input.size(); start = input.find('\n', start) + 1) {
    // On a last line without a newline the count is huge and substr clamps it to the end; c_str()
    // then drops what follows a NUL.
    std::string line = input.substr(start, input.find('\n', start) - start).c_str();
    // For "text/plain:*.txt" the word is "text/plain", while the suffix lookups below get ".txt".
    std::string word = line.substr(0, line.find_first_of(" \t:"));
    folvan_vfs_mime_provider_lookup_literal(provider, word.c_str());
    folvan_vfs_mime_provider_lookup_glob(provider, word.c_str());
    folvan_vfs_mime_provider_unalias(provider, word.c_str());
    const gchar *parents[4];
    folvan_vfs_mime_provider_get_parents(provider, word.c_str(), parents, 4);
    size_t dot = line.find('.');
    if (dot != std::string::npos && g_utf8_validate(line.c_str() + dot, -1, nullptr)) {
      folvan_vfs_mime_provider_lookup_suffix(provider, line.c_str() + dot, FALSE);
      folvan_vfs_mime_provider_lookup_suffix(provider, line.c_str() + dot, TRUE);
    }
    // Without this break, npos + 1 would wrap to 0 and the loop would start over at the first
    // line.
    if (input.find('\n', start) == std::string::npos)
      break;
  }
  g_list_free(folvan_vfs_mime_provider_get_stop_characters(provider));
  g_object_unref(provider);
  return 0;
}
