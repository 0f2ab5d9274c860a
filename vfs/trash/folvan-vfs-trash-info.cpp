// The ".trashinfo" record: written by the trash store, read back for restoring, listing and
// the properties of trashed files. Records come from any program that uses the trash, so
// reading them trusts nothing: every escape is checked and "/" may not be escaped.

#include "vfs/trash/folvan-vfs-trash-info.h"
#include "vfs/trash/folvan-vfs-trash-info-private.h"

#include <glib/gi18n-lib.h>

#include <cstring>
#include <string>
#include <string_view>

#include "base/folvan-owned.h"
#include "vfs/core/folvan-vfs-error-private.h"

namespace
{

using folvan::CharPtr;

// Converts a trashed file's former name and deletion time into key-file text and back. Formatting
// percent-escapes the name byte by byte; parsing undoes the escapes and makes the name absolute.
// Parsing still lets a name such as "/a/../b" through, so the restorable check has to run on its
// result before a file is put there. Returned strings belong to the caller, to be released with
// g_free.
constexpr const gchar *GROUP = "Trash Info";

// The percent sign is not in the list, so a literal one is written as %25 and decoding stays
// unambiguous.
constexpr bool path_safe(unsigned char c)
{
  // Escaping control bytes keeps a newline in a name from starting another line of the record. It
  // also keeps NUL from strchr, which would match its terminator.
  if (c < 0x20 || c >= 0x7f)
    return false;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  return strchr("!$&'()*+,-./:=@_~", c) != nullptr;
}

// Works on bytes, not characters: a UTF-8 "é" (C3 A9) becomes "%C3%A9", and names in no valid
// encoding survive too.
void append_escaped(std::string &out, const gchar *filename)
{
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const auto *p = reinterpret_cast<const unsigned char *>(filename); *p != '\0'; ++p) {
    if (path_safe(*p)) {
      out += (char)*p;
    } else {
      out += '%';
      out += hex[*p >> 4];
      out += hex[*p & 0xf];
    }
  }
}

bool is_dot_name(std::string_view name)
{
  return name == "." || name == "..";
}

} // namespace

gchar *_folvan_vfs_trash_info_format(const gchar *filename, time_t deletion_time)
{
  g_return_val_if_fail(filename != NULL && filename[0] == '/', NULL);
  struct tm tm;
  char date[64];
  if (localtime_r(&deletion_time, &tm) == nullptr || strftime(date, sizeof date, "%FT%T", &tm) == 0)
    g_strlcpy(date, "1970-01-01T00:00:00", sizeof date);
  std::string text = "[Trash Info]\nPath=";
  append_escaped(text, filename);
  text += "\nDeletionDate=";
  text += date;
  text += '\n';
  return g_strndup(text.data(), text.size());
}

gboolean _folvan_vfs_trash_info_parse(const gchar *data, gsize length, const gchar *top_folder,
                                      const gchar *rest, gchar **former_path_return,
                                      gchar **deletion_date_return, GError **error)
{
  g_return_val_if_fail(data != NULL || length == 0, FALSE);
  g_return_val_if_fail(top_folder != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  GKeyFile *key_file = g_key_file_new();
  folvan::Owned<GKeyFile, g_key_file_free> owner(key_file);
  if (!g_key_file_load_from_data(key_file, data != nullptr ? data : "", length, G_KEY_FILE_NONE,
                                 error))
    return FALSE;

  if (former_path_return != nullptr) {
    // The raw value is needed here, since the string getter would interpret backslashes as
    // key-file escapes.
    CharPtr value(g_key_file_get_value(key_file, GROUP, "Path", error));
    if (!value)
      return FALSE;
    CharPtr decoded(_folvan_vfs_unescape_uri_string(value.get(), -1, "/", FALSE, error));
    if (!decoded)
      return FALSE;
    if (*decoded.get() == '\0') {
      /* joined with the top folder it would name that folder itself */
      g_set_error(error, G_KEY_FILE_ERROR, G_KEY_FILE_ERROR_INVALID_VALUE,
                  _("The trash record names no file"));
      return FALSE;
    }
    // A NULL rest ends the argument list early, so nothing is appended. With top folder "/home/u",
    // "docs/a" and rest "b" give "/home/u/docs/a/b".
    CharPtr former(g_path_is_absolute(decoded.get())
                       ? g_build_filename(decoded.get(), rest, nullptr)
                       : g_build_filename(top_folder, decoded.get(), rest, nullptr));
    *former_path_return = former.release();
  }
  if (deletion_date_return != nullptr) {
    CharPtr date(g_key_file_get_value(key_file, GROUP, "DeletionDate", error));
    if (!date) {
      // On failure the caller must not be left owning a name, so the one already handed out is
      // freed and reset.
      if (former_path_return != nullptr)
        g_clear_pointer(former_path_return, g_free);
      return FALSE;
    }
    *deletion_date_return = date.release();
  }
  return TRUE;
}

gboolean _folvan_vfs_trash_info_is_restorable(const gchar *former_path)
{
  g_return_val_if_fail(former_path != NULL, FALSE);
  std::string_view path(former_path);
  if (path.size() < 2 || path.front() != '/' || path.back() == '/')
    return FALSE;
  // For "/a/../b" the passes see "a" (1 to 2), then ".." (3 to 5), which rejects the name.
  for (size_t start = 1; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    if (is_dot_name(path.substr(start, end - start)))
      return FALSE;
    start = end + 1;
  }
  return TRUE;
}
