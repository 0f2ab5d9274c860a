// See pexa-error.h.

#include "pexa/pexa-error.h"

#include <cstdarg>

// ENOENT with a format that expands to "open a" gives G_FILE_ERROR_NOENT and the message "open a:
// " plus the system text; a NULL error returns before any formatting.
void pexa_set_error_from_errno(GError **error, int serrno, const gchar *format, ...)
{
  if (error == nullptr)
    return;
  const GFileError code = g_file_error_from_errno(serrno);
  if (format == nullptr) {
    g_set_error_literal(error, G_FILE_ERROR, code, g_strerror(serrno));
    return;
  }
  va_list args;
  va_start(args, format);
  gchar *operation = g_strdup_vprintf(format, args);
  va_end(args);
  g_set_error(error, G_FILE_ERROR, code, "%s: %s", operation, g_strerror(serrno));
  g_free(operation);
}
