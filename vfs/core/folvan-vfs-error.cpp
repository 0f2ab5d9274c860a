// The shared error helpers of the VFS layer.

#include "vfs/core/folvan-vfs-error-private.h"

#include <glib/gi18n-lib.h>
#include <cstring>

void _folvan_vfs_set_g_error_not_supported(GError **error)
{
  g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_NOSYS, _("Operation not supported"));
}

gboolean _folvan_vfs_check_only_local(FolvanVfsPathList *path_list, GError **error)
{
  // An empty list is a null GList and passes; the first path outside the file scheme ends the
  // check.
  for (GList *l = path_list; l != nullptr; l = l->next) {
    if (folvan_vfs_path_get_scheme(static_cast<FolvanVfsPath *>(l->data)) !=
        FOLVAN_VFS_PATH_SCHEME_FILE) {
      _folvan_vfs_set_g_error_not_supported(error);
      return FALSE;
    }
  }
  return TRUE;
}

gchar *_folvan_vfs_unescape_uri_string(const gchar *escaped, gint length,
                                       const gchar *illegal_characters,
                                       gboolean ascii_must_not_be_escaped, GError **error)
{
  if (escaped == nullptr)
    return nullptr;
  gsize n = length < 0 ? strlen(escaped) : strnlen(escaped, (gsize)length);
  // Decoding turns three characters into one and never lengthens the text, so n + 1 bytes suffice.
  auto *out = static_cast<gchar *>(g_malloc(n + 1));
  gchar *o = out;
  for (gsize i = 0; i < n; i++) {
    if (escaped[i] != '%') {
      *o++ = escaped[i];
      continue;
    }
    // Digits past the end count as invalid: "%4" at the end gives lo = -1 and fails.
    int hi = i + 1 < n ? g_ascii_xdigit_value(escaped[i + 1]) : -1;
    int lo = i + 2 < n ? g_ascii_xdigit_value(escaped[i + 2]) : -1;
    int v = (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
    // Also refuses "%00", which would cut the text short. With ascii_must_not_be_escaped, "%41" (4
    // * 16 + 1 = 65) fails, while "%C3" (195) decodes.
    if (v <= 0 || (ascii_must_not_be_escaped && v >= 0x20 && v <= 0x7f) ||
        (illegal_characters != nullptr && strchr(illegal_characters, v) != nullptr)) {
      g_free(out);
      g_set_error_literal(error, G_CONVERT_ERROR, G_CONVERT_ERROR_BAD_URI,
                          _("Invalidly escaped characters"));
      return nullptr;
    }
    *o++ = (gchar)v;
    i += 2;
  }
  *o = '\0';
  return out;
}
