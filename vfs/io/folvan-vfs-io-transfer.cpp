// The transfer primitives. A copy never leaves a truncated file under the target's name: the
// target is created owner-only, filled, given its final mode and times, and closed with every
// result checked; any failure on the way removes it again. Sources are read with
// copy_file_range or read (never mapped), so a source truncated meanwhile is an error, not a
// crash; holes of sparse files stay holes.

#include "vfs/io/folvan-vfs-io-transfer.h"
#include "vfs/io/folvan-vfs-io-transfer-private.h"

#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "vfs/core/folvan-vfs-error-private.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-local-private.h"
#include "pexa/pexa-error.h"
#include "vfs/io/folvan-vfs-io-util.h"
#include "vfs/io/folvan-vfs-io-tree.h"
#include "vfs/trash/folvan-vfs-trash.h"
#include "vfs/trash/folvan-vfs-trash-private.h"
#include "vfs/core/folvan-vfs-path-private.h"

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

/* Files up to this size that replace another wait in a batch for one flush of their file
 * system; larger ones are flushed on their own, which costs little beside their writing. */
constexpr off_t BATCH_FILE_MAX = 1 << 20;
constexpr size_t BATCH_FILES = 2048;

/* Runs make(name) on fresh hidden names beside target until one is not taken; the name used
 * is left in temp. make returns -1 with errno, as open(2) does. */
template <typename Make> int make_temporary(const char *target, std::string &temp, Make make)
{
  const char *slash = strrchr(target, '/');
  std::string folder(target, slash != nullptr ? (size_t)(slash - target) : 0);
  std::string base(slash != nullptr ? slash + 1 : target);
  if (base.size() > 200)
    base.resize(200); /* room for the marks within a name's 255 bytes */
  for (int attempt = 0; attempt < 100; ++attempt) {
    char mark[16];
    g_snprintf(mark, sizeof mark, "%08x", g_random_int());
    temp = folder + "/." + base + "." + mark + ".part";
    int r = make(temp.c_str());
    if (r >= 0 || errno != EEXIST)
      return r;
  }
  errno = EEXIST;
  return -1;
}

/* Removes what lies at name (a whole folder tree, by descriptors); warns on failure. */
void remove_replaced(const std::string &name)
{
  PathPtr path(folvan_vfs_path_new(name.c_str(), nullptr));
  folvan::io::Tree tree;
  GError *err = nullptr;
  if (path && tree.add(path.get(), false, true, nullptr, &err)) {
    for (size_t i = 0; i < tree.entries().size() && err == nullptr; ++i) {
      int dirfd = tree.parent_fd(i);
      if (dirfd >= 0)
        folvan::io::remove_checked(dirfd, tree.name(i), tree.entries()[i].id,
                                   tree.entries()[i].path.get(), &err);
    }
  }
  if (err != nullptr) {
    g_warning("Failed to remove the replaced \"%s\": %s", name.c_str(), err->message);
    g_error_free(err);
  }
}

/* Puts the complete temp in target's place. Without replace an existing target is a
 * conflict; with it the old item goes only now: a file by the rename itself, a folder (or a
 * file that a folder replaces) by an exchange followed by the removal of the old one. temp
 * is gone on failure. */
bool commit_temporary(const std::string &temp, const char *target, bool replace, GError **error)
{
  if (!replace) {
    if (_folvan_vfs_io_rename_noreplace(AT_FDCWD, temp.c_str(), AT_FDCWD, target) == 0)
      return true;
    int serrno = errno;
    remove_replaced(temp);
    if (serrno == EEXIST)
      set_exists_error(error, target);
    else
      set_file_error(error, serrno, _("Failed to create \"%s\""), target);
    return false;
  }
  struct stat tst, nst;
  bool exchange = lstat(target, &tst) == 0 && lstat(temp.c_str(), &nst) == 0 &&
                  S_ISDIR(tst.st_mode) != S_ISDIR(nst.st_mode);
  int r = exchange ? renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target, RENAME_EXCHANGE)
                   : rename(temp.c_str(), target);
  if (r < 0) {
    int serrno = errno;
    remove_replaced(temp);
    set_file_error(error, serrno, _("Failed to replace \"%s\""), target);
    return false;
  }
  if (exchange)
    remove_replaced(temp); /* the old item, under the temporary name now */
  return true;
}

} // namespace

/* Replaced files that are complete and closed but not yet flushed: one flush of their file
 * systems, then their renames. */
struct _FolvanVfsIOBatch {
  struct Item {
    std::string temp, target;
    dev_t dev;
  };
  std::vector<Item> items;
};

namespace
{

/* Gives the file without a name behind fd the name target (never replacing). The kernel
 * links its own descriptors directly where it allows that; elsewhere through /proc. */
int link_anonymous(int fd, const char *target)
{
  static std::atomic<bool> direct{true};
  bool tried = direct.load(std::memory_order_relaxed);
  if (tried) {
    if (linkat(fd, "", AT_FDCWD, target, AT_EMPTY_PATH) == 0)
      return 0;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL)
      return -1;
  }
  gchar proc[48];
  g_snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  int r = linkat(AT_FDCWD, proc, AT_FDCWD, target, AT_SYMLINK_FOLLOW);
  if (r == 0 && tried)
    direct.store(false, std::memory_order_relaxed); /* refused where /proc allows it */
  return r;
}

/* With guess, lst is what the caller saw before: a source that is no longer that file (or a
 * link now) returns FALSE without an error, for the caller to look at it again. */
bool copy_regular(const char *source, const char *target, const struct stat &lst,
                  FolvanVfsIOProgressFunc progress, gpointer data, guint flags,
                  FolvanVfsIOBatch *batch, bool guess, GError **error)
{
  Fd in(open(source, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
  struct stat st;
  if (in.get() < 0 || fstat(in.get(), &st) < 0) {
    if (guess)
      return false; /* the look tells what it is now, or the error as it always did */
    set_file_error(error, errno, _("Failed to open \"%s\" for reading"), source);
    return false;
  }
  if (guess && (!S_ISREG(st.st_mode) || st.st_dev != lst.st_dev || st.st_ino != lst.st_ino))
    return false;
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

  const bool replace = (flags & FOLVAN_VFS_IO_COPY_REPLACE) != 0;
  struct stat tst;
  if (!replace && st.st_size > BATCH_FILE_MAX && lstat(target, &tst) == 0) {
    set_exists_error(error, target); /* before much data is copied for nothing */
    return false;
  }
  /* the data goes to a file without a name (or, where the file system cannot make one or
   * an old file is replaced, a temporary name), owner-only, and takes the target's name
   * only once it is complete: an interrupt, a full disk or a failed read never leaves a
   * truncated file under that name, nor costs the file it replaces */
  std::string temp;
  Fd out;
  bool anonymous = false;
  if (!replace) {
    const char *slash = strrchr(target, '/');
    std::string folder = slash == nullptr ? "." : slash == target ? "/" : std::string(target, slash);
    /* nothing can reach a file without a name, so it may have its final mode at once
     * (the special bits are left to fchmod, which the kernel may refuse them) */
    out.reset(open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                   (mode & 07000) == 0 ? mode : 0600));
    anonymous = out.get() >= 0;
  }
  if (!anonymous)
    out.reset(make_temporary(target, temp, [](const char *name) {
      return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    }));
  if (out.get() < 0) {
    int serrno = errno;
    if (serrno == EISDIR || serrno == EMLINK)
      set_exists_error(error, target);
    else
      set_file_error(error, serrno, _("Failed to open \"%s\" for writing"), target);
    return false;
  }
  if (st.st_size > (1 << 20))
    posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  DataCopy copy{in.get(), out.get(), (guint64)st.st_size, st.st_blksize, progress, data};
  DataCopy::Status status = copy.run(st);
  const bool batched = replace && batch != nullptr && st.st_size <= BATCH_FILE_MAX;
  if (status == DataCopy::OK) {
    if (!anonymous || (mode & 07000) != 0)
      fchmod(out.get(), mode); /* where modes cannot be set, the copy stays owner-only */
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out.get(), times);
    /* what replaces a file is on the disk before it takes the old one's name */
    if (replace && !batched && fsync(out.get()) < 0 && errno != EINVAL && errno != EROFS) {
      copy.serrno = errno;
      status = DataCopy::WRITE_FAILED;
    }
  }
  if (status == DataCopy::OK && anonymous) {
    /* linking never replaces: a target made meanwhile is a conflict */
    if (link_anonymous(out.get(), target) < 0) {
      if (errno == EEXIST)
        set_exists_error(error, target);
      else
        set_file_error(error, errno, _("Failed to create \"%s\""), target);
      return false;
    }
    if (close(out.release()) == 0)
      return true;
    copy.serrno = errno;
    status = DataCopy::WRITE_FAILED;
    temp = target; /* named now, and to go again */
  } else if (status == DataCopy::OK) {
    if (close(out.release()) == 0) {
      if (batched) {
        batch->items.push_back({temp, target, st.st_dev});
        return batch->items.size() < BATCH_FILES || _folvan_vfs_io_batch_commit(batch, error);
      }
      return commit_temporary(temp, target, replace, error);
    }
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
  /* a file without a name goes with its descriptor */
  if (status == DataCopy::STOPPED) {
    if (!temp.empty() && unlink(temp.c_str()) < 0 && errno != ENOENT) {
      set_file_error(error, errno, _("Failed to remove \"%s\""), temp.c_str());
      return false;
    }
    pexa_set_error_from_errno(error, EINTR, nullptr);
    return false;
  }
  if (!temp.empty())
    remove_partial(temp.c_str());
  return false;
}

bool copy_symlink(const char *source, const char *target, const struct stat &lst, bool replace,
                  GError **error)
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
  if (!replace) {
    if (symlink(content.c_str(), target) == 0)
      return true;
    set_file_error(error, errno, _("Failed to create symbolic link \"%s\""), target);
    return false;
  }
  std::string temp;
  if (make_temporary(target, temp, [&](const char *name) {
        return symlink(content.c_str(), name);
      }) < 0) {
    set_file_error(error, errno, _("Failed to create symbolic link \"%s\""), target);
    return false;
  }
  return commit_temporary(temp, target, true, error);
}

/* Named pipes and devices: made owner-only, then given their mode. */
bool copy_node(const char *target, const struct stat &lst, bool replace, GError **error)
{
  auto make = [&](const char *name) {
    return S_ISFIFO(lst.st_mode) ? mkfifo(name, 0600)
                                 : mknod(name, (lst.st_mode & S_IFMT) | 0600, lst.st_rdev);
  };
  std::string temp = target;
  int r = replace ? make_temporary(target, temp, make) : make(target);
  if (r < 0) {
    set_file_error(error, errno,
                    S_ISFIFO(lst.st_mode) ? _("Failed to create named fifo \"%s\"")
                                          : _("Failed to create special file \"%s\""),
                    target);
    return false;
  }
  fchmodat(AT_FDCWD, temp.c_str(), (lst.st_mode & 07777) & ~_folvan_vfs_io_get_umask(), 0);
  return !replace || commit_temporary(temp, target, true, error);
}

bool copy_folder(const char *target, const struct stat &lst, guint flags,
                 FolvanVfsIOCopyResult *result, GError **error)
{
  guint mode = ((lst.st_mode & 07777) | 0600) & ~_folvan_vfs_io_get_umask();
  struct stat tst;
  if ((flags & FOLVAN_VFS_IO_COPY_REPLACE) && result != nullptr && lstat(target, &tst) == 0 &&
      !S_ISDIR(tst.st_mode)) {
    /* a folder that replaces a file is built beside it and exchanged for it when complete */
    std::string temp;
    if (make_temporary(target, temp, [](const char *name) { return mkdir(name, 0700); }) < 0) {
      set_file_error(error, errno, _("Failed to create directory \"%s\""), target);
      return false;
    }
    result->created_folder = TRUE;
    result->folder_mode = mode;
    result->temporary = g_strdup(temp.c_str());
    return true;
  }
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
  /* a link to a folder is not a folder to merge into: it would write through the link */
  if (serrno == EEXIST && (flags & FOLVAN_VFS_IO_COPY_MERGE) && lstat(target, &tst) == 0 &&
      S_ISDIR(tst.st_mode))
    return true;
  set_file_error(error, serrno, _("Failed to create directory \"%s\""), target);
  return false;
}

bool same_status(const struct stat &a, const struct stat &b)
{
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/* The mount a descriptor lies on, or 0 when the system does not tell. */
guint64 mount_of(int fd)
{
  struct statx sx;
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) == 0 &&
      (sx.stx_mask & STATX_MNT_ID))
    return sx.stx_mnt_id;
  return 0;
}

/* A field of mountinfo with its octal escapes ("\040" for a space) decoded. */
std::string unescape_mount_field(const char *field)
{
  std::string out;
  for (const char *p = field; *p != '\0'; ++p) {
    if (p[0] == '\\' && p[1] >= '0' && p[1] <= '3' && p[2] >= '0' && p[2] <= '7' &&
        p[3] >= '0' && p[3] <= '7') {
      out += (char)(((p[1] - '0') << 6) | ((p[2] - '0') << 3) | (p[3] - '0'));
      p += 3;
    } else {
      out += *p;
    }
  }
  return out;
}

struct MountLine {
  guint64 id;
  std::string device, root, point;
};

std::vector<MountLine> read_mounts()
{
  std::vector<MountLine> mounts;
  FILE *f = fopen("/proc/self/mountinfo", "re");
  if (f == nullptr)
    return mounts;
  char *line = nullptr;
  size_t cap = 0;
  std::string root(4096, '\0'), point(4096, '\0');
  while (getline(&line, &cap, f) > 0) {
    char device[64];
    unsigned long long id, parent;
    if (sscanf(line, "%llu %llu %63s %4095s %4095s", &id, &parent, device, root.data(),
               point.data()) == 5)
      mounts.push_back({id, device, unescape_mount_field(root.c_str()),
                        unescape_mount_field(point.c_str())});
  }
  free(line);
  fclose(f);
  return mounts;
}

/* The folder st, a mount's root that lies inside its file system (as a bind mount's does),
 * seen through another mount of that file system that shows more of it, where ".." leads on
 * to the folders holding it; -1 when there is none. */
int through_wider_mount(guint64 mount, const struct stat &st, std::vector<MountLine> &mounts)
{
  if (mounts.empty())
    mounts = read_mounts();
  const MountLine *self = nullptr;
  for (const auto &m : mounts)
    if (m.id == mount)
      self = &m;
  if (self == nullptr || self->root == "/")
    return -1;
  for (const auto &m : mounts) {
    if (m.id == mount || m.device != self->device)
      continue;
    bool wider = m.root == "/" || (self->root.size() > m.root.size() &&
                                   self->root.compare(0, m.root.size(), m.root) == 0 &&
                                   self->root[m.root.size()] == '/');
    if (!wider)
      continue;
    std::string rest = m.root == "/" ? self->root : self->root.substr(m.root.size());
    std::string name = (m.point == "/" ? std::string() : m.point) + rest;
    Fd other(open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat ost;
    if (other.get() >= 0 && fstat(other.get(), &ost) == 0 && same_status(ost, st) &&
        mount_of(other.get()) != mount)
      return other.release();
  }
  return -1;
}

/* Whether the folder sst is start (taken) or one of its ancestors: up by "..", and where a
 * mount's root lies inside its file system (a bind mount), also up from that folder's place
 * in the file system, so that no mount hides an ancestor. */
bool has_ancestor(int start, const struct stat &sst)
{
  std::vector<int> todo{start};
  std::vector<MountLine> mounts;
  std::vector<std::tuple<dev_t, ino_t, guint64>> seen;
  bool found = false;
  for (int steps = 0; !todo.empty() && steps < 4096 && !found; ++steps) {
    Fd fd(todo.back());
    todo.pop_back();
    struct stat cur;
    if (fstat(fd.get(), &cur) < 0)
      continue;
    if (same_status(cur, sst)) {
      found = true;
      break;
    }
    /* the same folder through another mount leads elsewhere by "..": both are walked */
    guint64 mount = mount_of(fd.get());
    auto key = std::make_tuple(cur.st_dev, cur.st_ino, mount);
    if (std::find(seen.begin(), seen.end(), key) != seen.end())
      continue;
    seen.push_back(key);
    Fd up(openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat ust;
    bool root = up.get() < 0 || fstat(up.get(), &ust) < 0 || same_status(ust, cur);
    if (mount != 0 && (root || mount_of(up.get()) != mount)) {
      int wider = through_wider_mount(mount, cur, mounts);
      if (wider >= 0)
        todo.push_back(wider);
    }
    if (!root)
      todo.push_back(up.release());
  }
  for (int fd : todo)
    close(fd);
  return found;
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
                                   guint flags, FolvanVfsIOCopyResult *result, GError **error)
{
  g_return_val_if_fail(source_path != NULL && target_path != NULL, FALSE);
  g_return_val_if_fail(!is_trash(source_path) && !is_trash(target_path), FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  FolvanVfsIOBatch *batch = result != nullptr ? result->batch : nullptr;
  struct stat lst;
  bool known = false;
  if (result != nullptr) {
    known = result->source_regular;
    if (known) {
      memset(&lst, 0, sizeof lst);
      lst.st_mode = S_IFREG;
      lst.st_dev = (dev_t)result->source_dev;
      lst.st_ino = (ino_t)result->source_ino;
    }
    g_free(result->temporary);
    *result = FolvanVfsIOCopyResult{};
    result->batch = batch;
  }
  const bool replace = (flags & FOLVAN_VFS_IO_COPY_REPLACE) != 0;
  gchar source[FOLVAN_VFS_PATH_MAXSTRLEN], target[FOLVAN_VFS_PATH_MAXSTRLEN];
  if (folvan_vfs_path_to_string(source_path, source, sizeof source, error) < 0 ||
      folvan_vfs_path_to_string(target_path, target, sizeof target, error) < 0)
    return FALSE;

  if (known) {
    GError *err = nullptr;
    if (copy_regular(source, target, lst, progress, progress_data, flags, batch, true, &err))
      return TRUE;
    if (err != nullptr) {
      g_propagate_error(error, err);
      return FALSE;
    }
    /* no longer the file examined: look again */
  }
  if (lstat(source, &lst) < 0) {
    set_file_error(error, errno, _("Failed to determine file info for \"%s\""), source);
    return FALSE;
  }

  bool ok;
  switch (lst.st_mode & S_IFMT) {
  case S_IFREG:
    return copy_regular(source, target, lst, progress, progress_data, flags, batch, false, error);
  case S_IFDIR:
    ok = copy_folder(target, lst, flags, result, error);
    break;
  case S_IFLNK:
    ok = copy_symlink(source, target, lst, replace, error);
    break;
  case S_IFIFO:
  case S_IFCHR:
  case S_IFBLK:
    ok = copy_node(target, lst, replace, error);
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

gboolean _folvan_vfs_io_finish_folder(FolvanVfsPath *target_path, FolvanVfsIOCopyResult *result,
                                      gboolean complete, GError **error)
{
  g_return_val_if_fail(target_path != NULL && result != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  CharPtr temporary(std::exchange(result->temporary, nullptr));
  if (!result->created_folder)
    return TRUE;
  result->created_folder = FALSE;
  CharPtr target(local_name(target_path, nullptr));
  if (!temporary) {
    /* also after an interrupt: what was made keeps the source's mode, not owner-only */
    if (target)
      chmod(target.get(), result->folder_mode);
    return TRUE;
  }
  if (!complete || !target) {
    remove_replaced(temporary.get());
    return TRUE;
  }
  /* what waits in the batch lies inside the folder, under names the exchange would move */
  if (result->batch != nullptr && !_folvan_vfs_io_batch_commit(result->batch, error)) {
    remove_replaced(temporary.get());
    return FALSE;
  }
  chmod(temporary.get(), result->folder_mode);
  return commit_temporary(temporary.get(), target.get(), true, error);
}

FolvanVfsIOBatch *_folvan_vfs_io_batch_new(void)
{
  return new FolvanVfsIOBatch;
}

gboolean _folvan_vfs_io_batch_commit(FolvanVfsIOBatch *batch, GError **error)
{
  g_return_val_if_fail(batch != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  std::vector<FolvanVfsIOBatch::Item> items;
  items.swap(batch->items);
  /* one flush per file system, then every rename: the data of each file is on the disk
   * before its name replaces the old file's */
  std::vector<dev_t> flushed;
  int failed = 0;
  for (const auto &item : items) {
    if (std::find(flushed.begin(), flushed.end(), item.dev) != flushed.end())
      continue;
    flushed.push_back(item.dev);
    std::string folder = item.temp.substr(0, item.temp.rfind('/'));
    Fd fd(open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || syncfs(fd.get()) < 0)
      failed = errno;
  }
  bool ok = true;
  for (const auto &item : items) {
    GError *err = nullptr;
    if (failed != 0) {
      remove_partial(item.temp.c_str());
      if (ok)
        set_file_error(error, failed, _("Failed to write data to \"%s\""), item.target.c_str());
      ok = false;
    } else if (!commit_temporary(item.temp, item.target.c_str(), true, ok ? error : &err)) {
      ok = false;
      g_clear_error(&err);
    }
  }
  return ok;
}

void _folvan_vfs_io_batch_free(FolvanVfsIOBatch *batch)
{
  if (batch == nullptr)
    return;
  for (const auto &item : batch->items)
    remove_partial(item.temp.c_str());
  delete batch;
}

gboolean _folvan_vfs_io_copy_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                  FolvanVfsPath **actual_target_return,
                                  FolvanVfsIOProgressFunc progress, gpointer progress_data,
                                  guint flags, FolvanVfsIOCopyResult *result, GError **error)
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
          return _folvan_vfs_io_local_copy(source_path, candidate, progress, progress_data, 0,
                                           result, e) != FALSE;
        },
        err.out());
  } else if (_folvan_vfs_io_local_copy(source_path, target_path, progress, progress_data,
                                       flags | FOLVAN_VFS_IO_COPY_MERGE, result, err.out())) {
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

namespace
{
/* errno of the last failed rename of this thread: whether a move may fall back to copying is
 * told by the rename's own errno, which its GError (also the trash store's) has no code for */
thread_local int last_rename_errno = 0;

int rename_noreplace(int from_dirfd, const gchar *from, int to_dirfd, const gchar *to)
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
} // namespace

int _folvan_vfs_io_rename_noreplace(int from_dirfd, const gchar *from, int to_dirfd,
                                    const gchar *to)
{
  int r = rename_noreplace(from_dirfd, from, to_dirfd, to);
  if (r < 0)
    last_rename_errno = errno;
  return r;
}

gboolean _folvan_vfs_io_move_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                  FolvanVfsPath **actual_target_return, GError **error)
{
  return _folvan_vfs_io_try_move_file(source_path, target_path, FALSE, actual_target_return,
                                      nullptr, error);
}

gboolean _folvan_vfs_io_try_move_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                      gboolean replace, FolvanVfsPath **actual_target_return,
                                      gboolean *copy_instead_return, GError **error)
{
  g_return_val_if_fail(source_path != NULL && target_path != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  ErrorPtr err;
  gchar source[FOLVAN_VFS_PATH_MAXSTRLEN], target[FOLVAN_VFS_PATH_MAXSTRLEN];
  last_rename_errno = 0;
  if (copy_instead_return != nullptr)
    *copy_instead_return = FALSE;
  if (is_trash(source_path) || is_trash(target_path)) {
    if (_folvan_vfs_io_trash_move_file(source_path, target_path, actual_target_return,
                                       err.out()))
      return TRUE;
  } else if (folvan_vfs_path_to_string(source_path, source, sizeof source, err.out()) >= 0 &&
             folvan_vfs_path_to_string(target_path, target, sizeof target, err.out()) >= 0) {
    /* a replacing rename takes the old file's place in one step; only an item of another
     * kind (a folder for a file or the reverse) has to be copied beside it first */
    int r = replace ? rename(source, target)
                    : _folvan_vfs_io_rename_noreplace(AT_FDCWD, source, AT_FDCWD, target);
    if (r < 0) {
      last_rename_errno = errno;
      pexa_set_error_from_errno(err.out(), last_rename_errno, nullptr);
    }
  }
  if (copy_instead_return != nullptr) {
    int e = last_rename_errno;
    *copy_instead_return = e == EXDEV || e == EEXIST ||
                           (replace && (e == EISDIR || e == ENOTDIR || e == ENOTEMPTY));
  }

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
  if (!inside && fd.get() >= 0)
    inside = has_ancestor(fd.release(), sst);

  if (!inside)
    return TRUE;
  CharPtr display(folvan::display_form(source_path));
  g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_INVAL,
              move ? _("Cannot move the folder \"%s\" into itself")
                   : _("Cannot copy the folder \"%s\" into itself"),
              display.get());
  return FALSE;
}
