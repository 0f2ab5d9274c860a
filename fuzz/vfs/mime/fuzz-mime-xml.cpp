// Any MIME type XML file: a comment or a clean error, for a few locales.

#include <cstdint>
#include <initializer_list>

#include "vfs/mime/folvan-vfs-mime-parser.h"
#include "vfs/mime/folvan-vfs-mime-parser-private.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  for (const char *locale : {"de_DE.UTF-8", "C"}) {
    GError *err = nullptr;
    gchar *comment = _folvan_vfs_mime_parser_parse_comment_data(
        reinterpret_cast<const gchar *>(data), size, locale, &err);
    if ((comment == nullptr) == (err == nullptr))
      __builtin_trap(); /* exactly one of a result and an error */
    g_free(comment);
    if (err != nullptr)
      g_error_free(err);
  }
  return 0;
}
