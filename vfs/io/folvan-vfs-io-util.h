#pragma once
// What the I/O units (and the trash, thumbnail and application writers) share: the owner of
// a file descriptor, the form of a path in messages, writing a whole buffer, wrapping an
// error with the operation it ended, and the search for a free "copy of" name.

#include <glib.h>
#include <sys/types.h>

#include <functional>
#include <utility>

#include "base/folvan-owned.h"
#include "vfs/core/folvan-vfs-path.h"

namespace folvan {

/* Owns one file descriptor (-1: none), closed when the owner goes. */
class Fd
{
public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  Fd(Fd &&o) noexcept : fd_(o.release()) {}
  Fd &operator=(Fd &&o) noexcept
  {
    reset(o.release());
    return *this;
  }
  ~Fd() { reset(); }

  int get() const noexcept { return fd_; }
  /* Gives up ownership: returns the descriptor, which the caller now closes. */
  int release() noexcept { return std::exchange(fd_, -1); }
  /* Closes the current descriptor (its result is not looked at) and owns fd. */
  void reset(int fd = -1) noexcept;

private:
  int fd_;
};

/* Newly allocated: path as messages show it, its file name for the user or its URI when it
 * is in the trash. */
gchar *display_form(FolvanVfsPath *path);

/* Writes all n bytes of data to fd (a blocking descriptor), at *offset when offset is not
 * NULL (advanced by what was written), else at the descriptor's position; an interrupted
 * write is tried again. 0, or the errno of the failure (ENOSPC when nothing more fits). */
int write_all(int fd, const void *data, size_t n, off_t *offset = nullptr);

/* Moves cause into error as "<format with the display forms of a and b>: <cause's message>",
 * keeping the cause's domain and code. b is NULL for a format with one name. */
void propagate_with_names(GError **error, ErrorPtr cause, const char *format, FolvanVfsPath *a,
                         FolvanVfsPath *b = nullptr);

/* Makes something under the first free duplicate name of source in folder ("copy of …",
 * "another copy of …", or "link to …" when link): make is tried with each candidate in turn
 * while it fails with G_FILE_ERROR_EXIST. The name made (new reference), or NULL with the
 * error that stopped the search. */
PathPtr make_under_free_duplicate_name(
    FolvanVfsPath *source, FolvanVfsPath *folder, bool link,
    const std::function<bool(FolvanVfsPath *candidate, GError **error)> &make, GError **error);

} // namespace folvan
