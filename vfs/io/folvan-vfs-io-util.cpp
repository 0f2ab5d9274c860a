// See folvan-vfs-io-util.h.

#include "vfs/io/folvan-vfs-io-util.h"

#include <unistd.h>

#include <cerrno>

#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-local-private.h"

namespace folvan {

// Small helpers for descriptors, messages and names that report failure through an errno value or
// a GError. propagate_with_names() builds its prefix with display_form(), and
// make_under_free_duplicate_name() leaves the creating itself to the caller's function.
void Fd::reset(int fd) noexcept
{
  // The new descriptor is stored before the old one is closed; with -1 there is nothing to close.
  const int old = std::exchange(fd_, fd);
  if (old >= 0)
    close(old);
}

gchar *display_form(FolvanVfsPath *path)
{
  if (folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH)
    return folvan_vfs_path_dup_uri(path);
  CharPtr filename(folvan_vfs_path_dup_string(path));
  return g_filename_display_name(filename.get());
}

int write_all(int fd, const void *data, size_t n, off_t *offset)
{
  const char *p = static_cast<const char *>(data);
  while (n > 0) {
    const ssize_t w = offset != nullptr ? pwrite(fd, p, n, *offset) : write(fd, p, n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w < 0)
      return errno;
    // Without this a write that takes nothing would repeat forever.
    if (w == 0)
      return ENOSPC;
    p += w;
    n -= (size_t)w;
    if (offset != nullptr)
      *offset += w;
  }
  return 0;
}

void propagate_with_names(GError **error, ErrorPtr cause, const char *format, FolvanVfsPath *a,
                          FolvanVfsPath *b)
{
  CharPtr first(display_form(a));
  CharPtr second(b != nullptr ? display_form(b) : nullptr);
  // With a one-name format the second argument is NULL and goes unused.
  CharPtr operation(g_strdup_printf(format, first.get(), second.get()));
  g_propagate_prefixed_error(error, cause.release(), "%s: ", operation.get());
}

PathPtr make_under_free_duplicate_name(
    FolvanVfsPath *source, FolvanVfsPath *folder, bool link,
    const std::function<bool(FolvanVfsPath *candidate, GError **error)> &make, GError **error)
{
  for (guint n = 1;; ++n) {
    PathPtr candidate(_folvan_vfs_io_duplicate_name(source, folder, n, link, error));
    if (!candidate)
      return candidate;
    ErrorPtr err;
    // make must itself fail with EXIST on a taken name; checking beforehand would leave a gap. Any
    // other error ends the search.
    if (make(candidate.get(), err.out()))
      return candidate;
    if (!g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_EXIST)) {
      g_propagate_error(error, err.release());
      return PathPtr();
    }
  }
}

} // namespace folvan
