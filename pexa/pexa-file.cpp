// See pexa-file.h.

#include "pexa/pexa-file.h"

#include <glib/gi18n-lib.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pexa/pexa-error.h"

namespace {

void set_errno_error(GError **error, int serrno, const gchar *filename)
{
  gchar *display = g_filename_display_name(filename);
  pexa_set_error_from_errno(error, serrno, _("Failed to open \"%s\""), display);
  g_free(display);
}

/* A refusal of something that is there but must not be read: the user should learn why a
 * data file is ignored. */
void refuse(GError **error, GFileError code, const gchar *filename, const gchar *why)
{
  gchar *display = g_filename_display_name(filename);
  g_warning("Skipping \"%s\": %s", display, why);
  g_set_error(error, G_FILE_ERROR, code, _("Skipping \"%s\": %s"), display, why);
  g_free(display);
}

} // namespace

int pexa_file_open_data(const gchar *filename, gsize max_size, guint flags, gsize *size,
                        GError **error)
{
  g_return_val_if_fail(filename != NULL, -1);
  g_return_val_if_fail(error == NULL || *error == NULL, -1);
  int oflags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if ((flags & PEXA_FILE_NOFOLLOW) != 0)
    oflags |= O_NOFOLLOW;
  const int fd = open(filename, oflags);
  if (fd < 0) {
    const int serrno = errno;
    if (serrno == ELOOP && (flags & PEXA_FILE_NOFOLLOW) != 0)
      refuse(error, G_FILE_ERROR_INVAL, filename, _("it is a symbolic link"));
    else
      set_errno_error(error, serrno, filename);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) < 0) {
    const int serrno = errno;
    close(fd);
    set_errno_error(error, serrno, filename);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    refuse(error, G_FILE_ERROR_INVAL, filename, _("it is not a regular file"));
    return -1;
  }
  if ((guint64)st.st_size > max_size) {
    close(fd);
    gchar *limit = g_format_size_full(max_size, G_FORMAT_SIZE_IEC_UNITS);
    gchar *why = g_strdup_printf(_("it is larger than %s"), limit);
    refuse(error, G_FILE_ERROR_FAILED, filename, why);
    g_free(why);
    g_free(limit);
    return -1;
  }
  /* the descriptor stays non-blocking: a regular file never blocks, and a file that
   * changed kind after the check must not hang the reader either */
  if (size != nullptr)
    *size = (gsize)st.st_size;
  return fd;
}

gboolean pexa_file_get_contents(const gchar *filename, gsize max_size, guint flags,
                                gchar **contents, gsize *length, GError **error)
{
  g_return_val_if_fail(contents != NULL, FALSE);
  gsize size = 0;
  const int fd = pexa_file_open_data(filename, max_size, flags, &size, error);
  if (fd < 0)
    return FALSE;
  /* the file may grow while it is read: read at most the limit, and one byte more to see
   * that it did */
  gsize capacity = MIN(size, max_size) + 1;
  gchar *buffer = static_cast<gchar *>(g_malloc(capacity + 1));
  gsize used = 0;
  for (;;) {
    if (used == capacity) {
      if (capacity > max_size)
        break;
      capacity = MIN(capacity * 2, (gsize)max_size + 1);
      buffer = static_cast<gchar *>(g_realloc(buffer, capacity + 1));
    }
    const ssize_t n = read(fd, buffer + used, capacity - used);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      const int serrno = errno;
      close(fd);
      g_free(buffer);
      set_errno_error(error, serrno, filename);
      return FALSE;
    }
    if (n == 0)
      break;
    used += (gsize)n;
  }
  close(fd);
  if (used > max_size) {
    g_free(buffer);
    refuse(error, G_FILE_ERROR_FAILED, filename, _("it grew beyond its size limit"));
    return FALSE;
  }
  buffer[used] = '\0';
  *contents = buffer;
  if (length != nullptr)
    *length = used;
  return TRUE;
}
