// The transfer primitives. A copy never leaves a truncated file under the target's name: the
// target is created owner-only, filled, given its final mode and times, and closed with every
// result checked; any failure on the way removes it again. Sources are read with
// copy_file_range or read (never mapped), so a source truncated meanwhile is an error, not a
// crash; holes of sparse files stay holes.

#include "vfs/io/folvan-vfs-io-transfer.h"

#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "pexa/pexa-error.h"
#include "vfs/core/folvan-vfs-error.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-util.h"
#include "vfs/trash/folvan-vfs-trash.h"

namespace
{

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::Fd;
using folvan::PathPtr;

/* bytes handed to one copy_file_range call: large enough for throughput, small enough that
 * progress and cancellation stay responsive */
constexpr size_t KERNEL_CHUNK = 8u << 20;

bool is_trash(const FolvanVfsPath *path)
{
  return folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH;
}

/* The error of a failed call on filename: "<format with its display name>: <system text>". */
void set_file_error(GError **error, int serrno, const char *format, const char *filename)
{
  CharPtr display(g_filename_display_name(filename));
  pexa_set_error_from_errno(error, serrno, format, display.get());
}

void set_exists_error(GError **error, const char *filename)
{
  CharPtr display(g_filename_display_name(filename));
  g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_EXIST, _("The file \"%s\" already exists"),
              display.get());
}

/* The local file name of any path (trash paths resolved), or NULL with an error. */
gchar *local_name(FolvanVfsPath *path, GError **error)
{
  return _folvan_vfs_path_translate_dup_string(path, FOLVAN_VFS_PATH_SCHEME_FILE, error);
}

guint read_umask()
{
  /* /proc tells the mask without the set-and-restore race of umask(2) across threads */
  FILE *f = fopen("/proc/self/status", "re");
  if (f != nullptr) {
    char line[256];
    unsigned value;
    while (fgets(line, sizeof line, f) != nullptr) {
      if (sscanf(line, "Umask: %o", &value) == 1) {
        fclose(f);
        return value & 0777;
      }
    }
    fclose(f);
  }
  mode_t old = umask(022);
  umask(old);
  return old & 0777;
}

/* The copy of one regular file's data. */
struct DataCopy {
  int in, out;
  guint64 size; /* the source's size when it was opened */
  blksize_t block_size;
  FolvanVfsIOProgressFunc progress;
  gpointer progress_data;

  enum Status { OK, READ_FAILED, WRITE_FAILED, STOPPED, TRUNCATED };
  int serrno = 0;
  guint64 done = 0;

  bool report(guint64 n)
  {
    done += n;
    return progress == nullptr || progress(n, progress_data);
  }

  char *buffer(size_t &length)
  {
    static thread_local std::unique_ptr<char[]> buf;
    static thread_local size_t buf_size = 0;
    length = std::clamp<size_t>((size_t)block_size * 8, 128u << 10, 1u << 20);
    if (buf_size < length) {
      buf.reset(new char[length]);
      buf_size = length;
    }
    return buf.get();
  }

  Status fail(Status status, int err)
  {
    serrno = err;
    return status;
  }

  /* Writes all of data at the output's offset (or at *offset), then reports it. */
  Status write_out(const char *data, size_t n, off_t *offset)
  {
    if (int err = folvan::write_all(out, data, n, offset))
      return fail(WRITE_FAILED, err);
    return report((guint64)n) ? OK : STOPPED;
  }

  /* Copies from the current offsets to the end of the source. */
  Status sequential()
  {
    bool kernel = size > 0; /* files that claim to be empty (/proc) are read the plain way */
    size_t length;
    char *buf = nullptr;
    for (;;) {
      if (kernel) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, KERNEL_CHUNK, 0);
        if (n < 0 && errno == EINTR)
          continue;
        if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
          return fail(WRITE_FAILED, errno);
        if (n == 0 && done >= size)
          return OK;
        if (n <= 0) {
          /* not supported here, or an early end: read on, which tells a real end of file
           * (or which side failed) for sure */
          kernel = false;
          continue;
        }
        if (!report((guint64)n))
          return STOPPED;
        /* a short count at the size it had when opened is its end: the copy is of the file
         * as it was then, and small files take one call */
        if ((size_t)n < KERNEL_CHUNK && done == size)
          return OK;
        continue;
      }
      if (buf == nullptr)
        buf = buffer(length);
      ssize_t r = read(in, buf, length);
      if (r < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      if (r < 0)
        return fail(READ_FAILED, errno);
      if (r == 0)
        return OK;
      Status s = write_out(buf, (size_t)r, nullptr);
      if (s != OK)
        return s;
    }
  }

  /* Copies [from, to) of the source at the same offsets of the target. */
  Status range(off_t from, off_t to)
  {
    loff_t in_off = from, out_off = from;
    bool kernel = true;
    size_t length;
    char *buf = nullptr;
    while (in_off < to) {
      size_t want = (size_t)std::min<off_t>(to - in_off, (off_t)KERNEL_CHUNK);
      if (kernel) {
        ssize_t n = copy_file_range(in, &in_off, out, &out_off, want, 0);
        if (n < 0 && errno == EINTR)
          continue;
        if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
          return fail(WRITE_FAILED, errno);
        if (n <= 0) {
          kernel = false;
          continue;
        }
        if (!report((guint64)n))
          return STOPPED;
        continue;
      }
      if (buf == nullptr)
        buf = buffer(length);
      ssize_t r = pread(in, buf, std::min(want, length), in_off);
      if (r < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      if (r < 0)
        return fail(READ_FAILED, errno);
      if (r == 0)
        return TRUNCATED;
      in_off += r;
      off_t o = out_off;
      Status s = write_out(buf, (size_t)r, &o);
      out_off = o;
      if (s != OK)
        return s;
    }
    return OK;
  }

  /* Copies the data extents only; holes are skipped (and counted as progress). */
  Status sparse(bool &unsupported)
  {
    off_t pos = 0, end = (off_t)size;
    while (pos < end) {
      off_t data = lseek(in, pos, SEEK_DATA);
      if (data < 0 && errno == ENXIO) {
        data = end;
      } else if (data < 0) {
        if (pos == 0 && (errno == EINVAL || errno == EOPNOTSUPP)) {
          unsupported = true;
          return OK;
        }
        return fail(READ_FAILED, errno);
      }
      data = std::min(data, end);
      if (data > pos && !report((guint64)(data - pos)))
        return STOPPED;
      pos = data;
      if (pos >= end)
        break;
      off_t hole = lseek(in, pos, SEEK_HOLE);
      if (hole < 0)
        return fail(READ_FAILED, errno);
      hole = std::min(hole, end);
      Status s = range(pos, hole);
      if (s != OK)
        return s;
      pos = hole;
    }
    if (ftruncate(out, end) < 0)
      return fail(WRITE_FAILED, errno);
    return OK;
  }

  Status run(const struct stat &st)
  {
    Status s;
    bool holes = st.st_size > 0 && (guint64)st.st_blocks * 512 < (guint64)st.st_size;
    bool unsupported = false;
    if (holes) {
      s = sparse(unsupported);
      if (unsupported)
        s = sequential();
    } else {
      s = sequential();
    }
    if (s != OK)
      return s;
    /* a source that shrank while it was read gives a short copy: never call that done (a
     * hole hides the shrinking, so sparse copies look at the size again) */
    struct stat now;
    if (done < size || (holes && fstat(in, &now) == 0 && (guint64)now.st_size < size))
      return TRUNCATED;
    return OK;
  }
};

/* Removes a partial target after a failure; the failure's error stays the one reported. */
void remove_partial(const char *target)
{
  if (unlink(target) < 0 && errno != ENOENT)
    g_warning("Failed to remove the partial copy \"%s\": %s", target, g_strerror(errno));
}

bool copy_regular(const char *source, const char *target, const struct stat &lst,
                  FolvanVfsIOProgressFunc progress, gpointer data, GError **error)
{
  Fd in(open(source, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
  struct stat st;
  if (in.get() < 0 || fstat(in.get(), &st) < 0) {
    set_file_error(error, errno, _("Failed to open \"%s\" for reading"), source);
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != lst.st_dev || st.st_ino != lst.st_ino) {
    /* replaced by something else since it was examined */
    set_file_error(error, EAGAIN, _("Failed to open \"%s\" for reading"), source);
    return false;
  }

  guint mode = st.st_mode & 07777;
  struct statvfs sv;
  if ((mode & 0600) != 0600 &&
      (st.st_uid != geteuid() || (fstatvfs(in.get(), &sv) == 0 && (sv.f_flag & ST_RDONLY))))
    mode |= 0600; /* the copier must be able to change its copy */
  mode &= ~_folvan_vfs_io_get_umask();

  /* owner-only until it is complete: a private file is never readable by others meanwhile */
  Fd out(open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
  if (out.get() < 0) {
    int serrno = errno;
    if (serrno == EEXIST || serrno == EISDIR || serrno == EMLINK)
      set_exists_error(error, target);
    else
      set_file_error(error, serrno, _("Failed to open \"%s\" for writing"), target);
    return false;
  }
  if (st.st_size > (1 << 20))
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  DataCopy copy{in.get(), out.get(), (guint64)st.st_size, st.st_blksize, progress, data};
  DataCopy::Status status = copy.run(st);
  if (status == DataCopy::OK) {
    fchmod(out.get(), mode); /* where modes cannot be set, the copy stays owner-only */
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out.get(), times);
    if (close(out.release()) == 0)
      return true;
    copy.serrno = errno;
    status = DataCopy::WRITE_FAILED;
  }

  out.reset(-1);
  switch (status) {
  case DataCopy::READ_FAILED:
    set_file_error(error, copy.serrno, _("Failed to read data from \"%s\""), source);
    break;
  case DataCopy::TRUNCATED: {
    CharPtr display(g_filename_display_name(source));
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_IO,
                _("Failed to read data from \"%s\" (the file was truncated while it was copied)"),
                display.get());
    break;
  }
  case DataCopy::WRITE_FAILED:
    set_file_error(error, copy.serrno, _("Failed to write data to \"%s\""), target);
    break;
  default:
    break;
  }
  if (status == DataCopy::STOPPED) {
    if (unlink(target) < 0 && errno != ENOENT) {
      set_file_error(error, errno, _("Failed to remove \"%s\""), target);
      return false;
    }
    pexa_set_error_from_errno(error, EINTR, nullptr);
    return false;
  }
  remove_partial(target);
  return false;
}

bool copy_symlink(const char *source, const char *target, const struct stat &lst, GError **error)
{
  std::string content((size_t)std::max<off_t>(lst.st_size, 255) + 1, '\0');
  for (;;) {
    ssize_t n = readlink(source, content.data(), content.size());
    if (n < 0) {
      set_file_error(error, errno, _("Failed to read link target of \"%s\""), source);
      return false;
    }
    if ((size_t)n < content.size()) {
      content.resize((size_t)n);
      break;
    }
    content.resize(content.size() * 2); /* it grew meanwhile */
  }
  if (symlink(content.c_str(), target) < 0) {
    set_file_error(error, errno, _("Failed to create symbolic link \"%s\""), target);
    return false;
  }
  return true;
}

/* Named pipes and devices: made owner-only, then given their mode. */
bool copy_node(const char *target, const struct stat &lst, GError **error)
{
  int r = S_ISFIFO(lst.st_mode) ? mkfifo(target, 0600)
                                : mknod(target, (lst.st_mode & S_IFMT) | 0600, lst.st_rdev);
  if (r < 0) {
    set_file_error(error, errno,
                    S_ISFIFO(lst.st_mode) ? _("Failed to create named fifo \"%s\"")
                                          : _("Failed to create special file \"%s\""),
                    target);
    return false;
  }
  fchmodat(AT_FDCWD, target, (lst.st_mode & 07777) & ~_folvan_vfs_io_get_umask(), 0);
  return true;
}

bool copy_folder(const char *target, const struct stat &lst, gboolean merge,
                 FolvanVfsIOCopyResult *result, GError **error)
{
  guint mode = ((lst.st_mode & 07777) | 0600) & ~_folvan_vfs_io_get_umask();
  if (mkdir(target, 0700) == 0) {
    if (result != nullptr) {
      result->created_folder = TRUE;
      result->folder_mode = mode;
    } else {
      chmod(target, mode);
    }
    return true;
  }
  int serrno = errno;
  struct stat tst;
  /* a link to a folder is not a folder to merge into: it would write through the link */
  if (serrno == EEXIST && merge && lstat(target, &tst) == 0 && S_ISDIR(tst.st_mode))
    return true;
  set_file_error(error, serrno, _("Failed to create directory \"%s\""), target);
  return false;
}

bool same_status(const struct stat &a, const struct stat &b)
{
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

guint _folvan_vfs_io_get_umask(void)
{
  static std::once_flag once;
  static guint mask;
  std::call_once(once, [] { mask = read_umask(); });
  return mask;
}

gboolean _folvan_vfs_io_local_copy(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                   FolvanVfsIOProgressFunc progress, gpointer progress_data,
                                   gboolean merge, FolvanVfsIOCopyResult *result, GError **error)
{
  g_return_val_if_fail(source_path != NULL && target_path != NULL, FALSE);
  g_return_val_if_fail(!is_trash(source_path) && !is_trash(target_path), FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  if (result != nullptr)
    *result = FolvanVfsIOCopyResult{};
  gchar source[FOLVAN_VFS_PATH_MAXSTRLEN], target[FOLVAN_VFS_PATH_MAXSTRLEN];
  if (folvan_vfs_path_to_string(source_path, source, sizeof source, error) < 0 ||
      folvan_vfs_path_to_string(target_path, target, sizeof target, error) < 0)
    return FALSE;

  struct stat lst;
  if (lstat(source, &lst) < 0) {
    set_file_error(error, errno, _("Failed to determine file info for \"%s\""), source);
    return FALSE;
  }

  bool ok;
  switch (lst.st_mode & S_IFMT) {
  case S_IFREG:
    return copy_regular(source, target, lst, progress, progress_data, error);
  case S_IFDIR:
    ok = copy_folder(target, lst, merge, result, error);
    break;
  case S_IFLNK:
    ok = copy_symlink(source, target, lst, error);
    break;
  case S_IFIFO:
  case S_IFCHR:
  case S_IFBLK:
    ok = copy_node(target, lst, error);
    break;
  default:
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_INVAL,
                        _("Special files cannot be copied"));
    return FALSE;
  }
  if (ok && progress != nullptr)
    progress((guint64)lst.st_size, progress_data);
  return ok;
}

void _folvan_vfs_io_finish_folder(FolvanVfsPath *target_path, const FolvanVfsIOCopyResult *result)
{
  g_return_if_fail(target_path != NULL && result != NULL);
  if (!result->created_folder)
    return;
  CharPtr target(local_name(target_path, nullptr));
  if (target)
    chmod(target.get(), result->folder_mode);
}

gboolean _folvan_vfs_io_copy_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                  FolvanVfsPath **actual_target_return,
                                  FolvanVfsIOProgressFunc progress, gpointer progress_data,
                                  FolvanVfsIOCopyResult *result, GError **error)
{
  g_return_val_if_fail(source_path != NULL && target_path != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  ErrorPtr err;
  PathPtr actual;
  if (is_trash(source_path) || is_trash(target_path)) {
    FolvanVfsPath *made = nullptr;
    if (_folvan_vfs_io_trash_copy_file(source_path, target_path, &made, progress, progress_data,
                                       result, err.out()))
      actual.reset(made);
  } else if (folvan_vfs_path_equal(source_path, target_path) &&
             folvan_vfs_path_get_parent(target_path) != nullptr) {
    /* a copy onto itself is a duplicate with the first free "copy of" name */
    actual = folvan::make_under_free_duplicate_name(
        source_path, folvan_vfs_path_get_parent(target_path), false,
        [&](FolvanVfsPath *candidate, GError **e) {
          return _folvan_vfs_io_local_copy(source_path, candidate, progress, progress_data, FALSE,
                                           result, e) != FALSE;
        },
        err.out());
  } else if (_folvan_vfs_io_local_copy(source_path, target_path, progress, progress_data, TRUE,
                                       result, err.out())) {
    actual = folvan::ref_path(target_path);
  }

  if (err) {
    folvan::propagate_with_names(error, std::move(err), _("Failed to copy \"%s\" to \"%s\""),
                                 source_path, target_path);
    return FALSE;
  }
  _folvan_vfs_io_feed(FOLVAN_VFS_MONITOR_EVENT_CREATED, actual.get());
  if (actual_target_return != nullptr)
    *actual_target_return = actual.release();
  return TRUE;
}

int _folvan_vfs_io_rename_noreplace(int from_dirfd, const gchar *from, int to_dirfd,
                                    const gchar *to)
{
  if (renameat2(from_dirfd, from, to_dirfd, to, RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
    return -1;
  /* a file system without the flag: look first (the window between the two is the most
   * such a file system allows) */
  struct stat st;
  if (fstatat(to_dirfd, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return renameat(from_dirfd, from, to_dirfd, to);
}

gboolean _folvan_vfs_io_move_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                  FolvanVfsPath **actual_target_return, GError **error)
{
  g_return_val_if_fail(source_path != NULL && target_path != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  ErrorPtr err;
  gchar source[FOLVAN_VFS_PATH_MAXSTRLEN], target[FOLVAN_VFS_PATH_MAXSTRLEN];
  if (is_trash(source_path) || is_trash(target_path)) {
    if (_folvan_vfs_io_trash_move_file(source_path, target_path, actual_target_return,
                                       err.out()))
      return TRUE;
  } else if (folvan_vfs_path_to_string(source_path, source, sizeof source, err.out()) >= 0 &&
             folvan_vfs_path_to_string(target_path, target, sizeof target, err.out()) >= 0 &&
             _folvan_vfs_io_rename_noreplace(AT_FDCWD, source, AT_FDCWD, target) < 0)
    pexa_set_error_from_errno(err.out(), errno, nullptr);

  if (err) {
    folvan::propagate_with_names(error, std::move(err), _("Failed to move \"%s\" to \"%s\""),
                                 source_path, target_path);
    return FALSE;
  }
  _folvan_vfs_io_remove_thumbnails(source_path);
  _folvan_vfs_io_feed(FOLVAN_VFS_MONITOR_EVENT_CREATED, target_path);
  _folvan_vfs_io_feed(FOLVAN_VFS_MONITOR_EVENT_DELETED, source_path);
  if (actual_target_return != nullptr)
    *actual_target_return = folvan_vfs_path_ref(target_path);
  return TRUE;
}

gboolean _folvan_vfs_io_same_file(FolvanVfsPath *a, FolvanVfsPath *b)
{
  g_return_val_if_fail(a != NULL && b != NULL, FALSE);
  CharPtr an(local_name(a, nullptr)), bn(local_name(b, nullptr));
  struct stat as, bs;
  return an && bn && lstat(an.get(), &as) == 0 && lstat(bn.get(), &bs) == 0 && same_status(as, bs);
}

gboolean _folvan_vfs_io_check_not_inside(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                         gboolean move, GError **error)
{
  g_return_val_if_fail(source_path != NULL && target_path != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  CharPtr source(local_name(source_path, nullptr));
  struct stat sst;
  if (!source || lstat(source.get(), &sst) < 0 || !S_ISDIR(sst.st_mode))
    return TRUE; /* only folders can hold their target; other failures show when copying */

  bool inside = false;
  if (!folvan_vfs_path_equal(source_path, target_path)) {
    CharPtr target(local_name(target_path, nullptr));
    struct stat tst;
    inside = target && lstat(target.get(), &tst) == 0 && same_status(sst, tst);
  }

  /* walk up from the folder that receives the target, by "..", so that links and bind
   * mounts on the way cannot hide an ancestor */
  std::string folder;
  if (is_trash(target_path) && folvan_vfs_path_is_root(folvan_vfs_path_get_parent(target_path))) {
    folder = std::string(_folvan_vfs_io_trash_get_folder()) + "/files";
  } else if (FolvanVfsPath *parent = folvan_vfs_path_get_parent(target_path)) {
    CharPtr name(local_name(parent, nullptr));
    if (name)
      folder = name.get();
  }
  Fd fd;
  while (!inside && !folder.empty()) {
    fd.reset(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0 || folder == "/")
      break;
    /* a folder still to be made: its nearest existing ancestor decides */
    size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string()
             : slash == 0               ? "/"
                                        : folder.substr(0, slash);
  }
  for (struct stat cur; !inside && fd.get() >= 0 && fstat(fd.get(), &cur) == 0;) {
    if (same_status(cur, sst)) {
      inside = true;
      break;
    }
    Fd up(openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat ust;
    if (up.get() < 0 || fstat(up.get(), &ust) < 0 || same_status(ust, cur))
      break; /* the root */
    fd.reset(up.release());
  }

  if (!inside)
    return TRUE;
  CharPtr display(folvan::display_form(source_path));
  g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_INVAL,
              move ? _("Cannot move the folder \"%s\" into itself")
                   : _("Cannot copy the folder \"%s\" into itself"),
              display.get());
  return FALSE;
}
