// Writing a launcher back. A short write into the launcher itself would leave half a file,
// so the new contents go to a temporary file beside it that replaces it only when complete.

#include <errno.h>
#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/folvan-owned.h"
#include "plugins/apr/folvan-apr-private.h"

namespace
{

bool write_all(int fd, const gchar *data, gsize length, int *serrno)
{
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      *serrno = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    length -= (gsize)n;
  }
  return true;
}

gboolean fail(GError **error, int serrno, const gchar *filename)
{
  g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(serrno), "%s: %s", filename,
              g_strerror(serrno));
  return FALSE;
}

/* The folder cannot take a new file: write the launcher itself, checking everything. */
gboolean write_in_place(const gchar *target, const gchar *data, gsize length, GError **error)
{
  int fd = g_open(target, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0)
    return fail(error, errno, target);
  int serrno = 0;
  const bool written = write_all(fd, data, length, &serrno) && (fsync(fd) == 0 || (serrno = errno, false));
  if (close(fd) != 0 && written)
    return fail(error, errno, target);
  return written ? TRUE : fail(error, serrno, target);
}

} // namespace

gboolean _folvan_apr_replace_file_contents(const gchar *filename, const gchar *data, gsize length,
                                           GError **error)
{
  g_return_val_if_fail(filename != NULL && data != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  /* a launcher reached through a link is changed where it lies */
  folvan::CharPtr target(realpath(filename, nullptr));
  if (!target)
    return fail(error, errno, filename);
  struct stat st;
  if (stat(target.get(), &st) != 0)
    return fail(error, errno, filename);

  folvan::CharPtr folder(g_path_get_dirname(target.get()));
  folvan::CharPtr base(g_path_get_basename(target.get()));
  folvan::CharPtr tmp(g_strdup_printf("%s/.%s.XXXXXX", folder.get(), base.get()));
  int fd = g_mkstemp_full(tmp.get(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int serrno = errno;
    if (serrno == EACCES || serrno == EPERM || serrno == EROFS)
      return write_in_place(target.get(), data, length, error);
    return fail(error, serrno, target.get());
  }
  int serrno = 0;
  bool ok = write_all(fd, data, length, &serrno);
  /* the replacement keeps the launcher's mode (an executable one stays executable) and, when
   * we may, its owner */
  if (ok && fchmod(fd, st.st_mode & 07777) != 0)
    ok = false, serrno = errno;
  if (ok && (st.st_uid != geteuid() || st.st_gid != getegid()) &&
      fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM)
    ok = false, serrno = errno;
  if (ok && fsync(fd) != 0)
    ok = false, serrno = errno;
  if (close(fd) != 0 && ok)
    ok = false, serrno = errno;
  if (ok && g_rename(tmp.get(), target.get()) != 0)
    ok = false, serrno = errno;
  if (!ok) {
    g_unlink(tmp.get());
    return fail(error, serrno, target.get());
  }
  return TRUE;
}
