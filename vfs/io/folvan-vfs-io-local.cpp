// The local file-system primitives: folder reading (also from a raw index), info listing,
// recursive scans, removal, folder creation and symbolic links. Nothing here changes the
// process's working folder: entries are examined relative to an open folder.

#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-local-private.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "vfs/core/folvan-vfs-error-private.h"
#include "pexa/pexa-error.h"
#include "vfs/io/folvan-vfs-io-util.h"
#include "vfs/jobs/folvan-vfs-job.h"
#include "vfs/jobs/folvan-vfs-job-private.h"
#include "vfs/core/folvan-vfs-info-private.h"
#include "vfs/core/folvan-vfs-path-private.h"

namespace {

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::Fd;
using folvan::PathListPtr;
using folvan::PathPtr;

// Each function that needs the table loads the pointer once and uses that copy for both the check
// and the call, so a replacement in between cannot mix two tables.
std::atomic<const FolvanVfsTrashOps *> trash_ops{nullptr};
std::atomic<FolvanVfsThumbnailRemover> thumbnail_remover{nullptr};

/* An open folder, closed on scope exit. */
class Dir
{
public:
  explicit Dir(DIR *d = nullptr) : d_(d) {}
  Dir(const Dir &) = delete;
  Dir &operator=(const Dir &) = delete;
  ~Dir()
  {
    if (d_ != nullptr)
      closedir(d_);
  }
  DIR *get() const { return d_; }
  // Borrowed: the descriptor belongs to the DIR and is closed with it. Code that needs it for
  // longer must duplicate it, and the object must hold an open folder.
  int fd() const { return dirfd(d_); }

private:
  DIR *d_;
};

bool is_dot_or_dotdot(const char *name)
{
  // The tests run left to right and stop at the terminator, so short names are not read past their
  // end. Names such as ".a" or "..a" are ordinary entries.
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

/* Writes the local file name of path into buffer; FALSE with error when too long. */
bool to_filename(const FolvanVfsPath *path, gchar (&buffer)[FOLVAN_VFS_PATH_MAXSTRLEN],
                 GError **error)
{
  return folvan_vfs_path_to_string(path, buffer, sizeof buffer, error) >= 0;
}

/* Reads a whole raw index; FALSE when the folder has none. */
bool read_raw_index(const gchar *folder_filename, std::string &contents)
{
  std::string name(folder_filename);
  // Brings the name to exactly one separator: "/tmp//" becomes "/tmp" and then "/tmp/", while "/"
  // keeps its only slash and gets no second one.
  while (name.size() > 1 && name.back() == '/')
    name.pop_back();
  if (name != "/")
    name += '/';
  name += FOLVAN_VFS_RAW_INDEX_NAME;
  // O_NONBLOCK keeps the open from waiting for a writer when the name belongs to a FIFO, and
  // O_NOCTTY keeps a terminal from becoming the controlling one. The type can be checked only
  // after opening.
  Fd fd(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0)
    return false;
  struct stat st;
  if (fstat(fd.get(), &st) < 0 || !S_ISREG(st.st_mode))
    return false; /* a FIFO or device named like the index is not read */
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    contents.append(buffer, (size_t)n);
  }
  return true;
}

// Carries the state of one index parse through user_data. The folder is borrowed; the list and its
// references pass to whoever takes names after the parse.
struct IndexCollector {
  FolvanVfsPath *folder;
  FolvanVfsPathList *names;
};

void collect_index_entry(const gchar *name, gsize length, gboolean is_folder, gpointer data)
{
  auto *c = static_cast<IndexCollector *>(data);
  // The parser hands over a slice of the index text without a terminator, so a terminated copy is
  // made before the child path is built.
  std::string copy(name, length);
  FolvanVfsPath *child = folvan_vfs_path_relative(c->folder, copy.c_str());
  child->type_hint = is_folder ? DT_DIR : DT_REG;
  c->names = g_list_prepend(c->names, child);
}

/* Opens a folder for reading its entries, with the checks of folder reading. */
DIR *open_folder(const gchar *filename, gboolean follow, GError **error)
{
  // The folder is opened first and the checks are made on the descriptor, so they apply to the
  // very folder that is read, even if its name is given to another one meanwhile.
  Fd fd(open(filename, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    pexa_set_error_from_errno(error, errno, nullptr);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd.get(), &st) < 0) {
    pexa_set_error_from_errno(error, errno, nullptr);
    return nullptr;
  }
  if (!follow) {
    /* not to be reached through a symbolic link */
    struct stat lst;
    // A symbolic link has an inode of its own, so device and inode differ from the opened folder
    // exactly when the last name component is a link, or was swapped after opening. ENOTDIR lets
    // recursive scans pass over it.
    if (lstat(filename, &lst) < 0 || lst.st_dev != st.st_dev || lst.st_ino != st.st_ino) {
      pexa_set_error_from_errno(error, ENOTDIR, nullptr);
      return nullptr;
    }
  }
  // Read permission yields the names, but examining entries needs search permission. Mode 0755 has
  // all three execute bits and needs no further call; 0750 has only two, so the system is asked
  // about this process.
  if ((st.st_mode & 0111) != 0111 && faccessat(fd.get(), ".", X_OK, 0) < 0) {
    pexa_set_error_from_errno(error, EACCES, nullptr);
    return nullptr;
  }
  DIR *dir = fdopendir(fd.get());
  if (dir == nullptr) {
    pexa_set_error_from_errno(error, errno, nullptr);
    return nullptr;
  }
  // fdopendir took the descriptor over, and closedir will close it. On the failure path above it
  // is still owned by fd and closed there.
  fd.release();
  return dir;
}

/* Whether an entry of an open folder is a folder, from its type when the system gave one. */
bool entry_is_folder(int dfd, const struct dirent *d, gboolean follow)
{
  if (d->d_type == DT_DIR)
    return true;
  // A known type other than a folder settles the question without a system call. What remains are
  // file systems that report no type and, when following, links, whose target decides; a dangling
  // link fails fstatat and is no folder.
  if (d->d_type != DT_UNKNOWN && (d->d_type != DT_LNK || !follow))
    return false;
  struct stat st;
  return fstatat(dfd, d->d_name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(st.st_mode);
}

/* The entries of an open folder as child paths (reverse reading order). */
FolvanVfsPathList *read_folder(DIR *dir, FolvanVfsPath *folder_path, gboolean follow,
                               FolvanVfsPathList **subfolders)
{
  FolvanVfsPathList *names = nullptr;
  for (struct dirent *d = readdir(dir); d != nullptr; d = readdir(dir)) {
    if (is_dot_or_dotdot(d->d_name))
      continue;
    // names takes this reference over, as g_list_prepend adds none. The subfolder list goes
    // through the path list function instead, because the two lists are released independently.
    FolvanVfsPath *child = folvan_vfs_path_relative(folder_path, d->d_name);
    /* shared (interned) nodes already carry their type; only fresh ones get it here */
    if (d->d_type != DT_UNKNOWN && child->type_hint == 0)
      child->type_hint = d->d_type;
    if (subfolders != nullptr && entry_is_folder(dirfd(dir), d, follow))
      *subfolders = folvan_vfs_path_list_prepend(*subfolders, child);
    names = g_list_prepend(names, child);
  }
  return names;
}

// NULL stands for an empty folder as well as for a failure, so callers have to look at the error
// and not at the list. When an index is used, the folder is not opened and open_folder's checks do
// not run.
FolvanVfsPathList *list_names(FolvanVfsPath *folder_path, const gchar *filename, gboolean follow,
                              gboolean use_index, FolvanVfsPathList **subfolders, GError **error)
{
  if (use_index && subfolders == nullptr) {
    std::string index;
    if (read_raw_index(filename, index)) {
      IndexCollector c{folder_path, nullptr};
      _folvan_vfs_raw_index_parse(index.data(), index.size(), collect_index_entry, &c);
      return c.names;
    }
  }
  Dir dir(open_folder(filename, follow, error));
  if (dir.get() == nullptr)
    return nullptr;
  return read_folder(dir.get(), folder_path, follow, subfolders);
}

// Errors that only mean there is nothing to descend into: the entry vanished or is no folder.
// Permission errors count only if the caller says so: scan_into skips unreadable subfolders, while
// _folvan_vfs_io_collect_nofollow reports an unreadable starting path.
bool is_ignorable_scan_error(const GError *error, bool with_permission)
{
  if (error == nullptr || error->domain != G_FILE_ERROR)
    return false;
  switch (error->code) {
  case G_FILE_ERROR_NOENT:
  case G_FILE_ERROR_NOTDIR:
    return true;
  case G_FILE_ERROR_ACCES:
  case G_FILE_ERROR_PERM:
    return with_permission;
  default:
    return false;
  }
}

/* Puts the scan of path in front of *result: its entries, with every sub-folder's scan in
 * front of them, so that descendants come before the folders holding them. */
bool scan_into(FolvanVfsPath *path, const gint *cancelled, guint flags,
               FolvanVfsPathList **result, GError **error)
{
  gboolean follow = (flags & FOLVAN_VFS_IO_SCANDIR_FOLLOW_LINKS) != 0;
  bool recursive = (flags & FOLVAN_VFS_IO_SCANDIR_RECURSIVE) != 0;
  FolvanVfsPathList *subfolders = nullptr;
  FolvanVfsPathList *names;
  if (folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH) {
    const FolvanVfsTrashOps *ops = trash_ops.load();
    if (ops == nullptr || ops->list_names == nullptr) {
      _folvan_vfs_set_g_error_not_supported(error);
      return false;
    }
    // A local error is needed because the caller may pass NULL for error, and a NULL list alone
    // does not tell an empty trash folder from a failed one.
    ErrorPtr err;
    names = ops->list_names(path, follow, recursive ? &subfolders : nullptr, err.out());
    if (err) {
      g_propagate_error(error, err.release());
      return false;
    }
  } else {
    gchar filename[FOLVAN_VFS_PATH_MAXSTRLEN];
    if (!to_filename(path, filename, error))
      return false;
    ErrorPtr err;
    names = list_names(path, filename, follow, FALSE, recursive ? &subfolders : nullptr,
                       err.out());
    if (err) {
      g_propagate_error(error, err.release());
      return false;
    }
  }
  *result = g_list_concat(names, *result);

  // For a folder with the subfolder b, holding x, and the file c, read in that order, the result
  // is first c, b. Scanning b then puts its content in front: b/x, c, b. Deleting from front to
  // back thus empties b before reaching it.
  PathListPtr subs(subfolders);
  for (GList *l = subs.get(); l != nullptr; l = l->next) {
    if (cancelled != nullptr && g_atomic_int_get(cancelled)) {
      // EINTR is not among the ignorable errors, so it passes through every level of the recursion
      // and ends the whole scan.
      pexa_set_error_from_errno(error, EINTR, nullptr);
      return false;
    }
    ErrorPtr err;
    // After an ignorable error the loop goes on with the next subfolder. The skipped one stays in
    // the result, since its parent's names were added earlier.
    if (!scan_into(static_cast<FolvanVfsPath *>(l->data), cancelled, flags, result, err.out()) &&
        !is_ignorable_scan_error(err.get(), true)) {
      g_propagate_error(error, err.release());
      return false;
    }
  }
  return true;
}

/* One attempt at making a link at target whose content is source's absolute name. */
bool link_once(FolvanVfsPath *source_path, FolvanVfsPath *target_path, GError **error)
{
  gchar source[FOLVAN_VFS_PATH_MAXSTRLEN], target[FOLVAN_VFS_PATH_MAXSTRLEN];
  if (!to_filename(source_path, source, error) || !to_filename(target_path, target, error))
    return false;
  struct stat st;
  // symlink does not check what it points to, so a missing source is caught here. lstat looks at
  // the name itself, which means that a dangling link is still accepted as a source.
  if (lstat(source, &st) < 0) {
    // Kept at once, because building the display name may change errno before the message is set.
    int serrno = errno;
    CharPtr display(g_filename_display_name(source));
    pexa_set_error_from_errno(error, serrno, _("Failed to determine file info for \"%s\""),
                              display.get());
    return false;
  }
  // Fails when the target name is taken and replaces nothing.
  if (symlink(source, target) < 0) {
    int serrno = errno;
    CharPtr display(g_filename_display_name(target));
    pexa_set_error_from_errno(error, serrno, _("Failed to create symbolic link \"%s\""),
                              display.get());
    return false;
  }
  return true;
}

} // namespace

void _folvan_vfs_io_set_trash_ops(const FolvanVfsTrashOps *ops) { trash_ops.store(ops); }

const FolvanVfsTrashOps *_folvan_vfs_io_get_trash_ops(void) { return trash_ops.load(); }

void _folvan_vfs_io_set_thumbnail_remover(FolvanVfsThumbnailRemover remover)
{
  thumbnail_remover.store(remover);
}

void _folvan_vfs_io_remove_thumbnails(FolvanVfsPath *path)
{
  g_return_if_fail(path != NULL);
  if (FolvanVfsThumbnailRemover remover = thumbnail_remover.load())
    remover(path);
}

void _folvan_vfs_io_feed(FolvanVfsMonitorEvent event, FolvanVfsPath *path)
{
  g_return_if_fail(path != NULL);
  folvan::ObjectPtr<FolvanVfsMonitor> monitor(folvan_vfs_monitor_get_default());
  folvan_vfs_monitor_feed(monitor.get(), event, path);
}

// Walks the text line by line; the last line needs no newline. "docs/", "a.txt", "../" and "x"
// give the folder docs and the files a.txt and x, and the result is 3, as ".." is left over once
// its slash is removed.
guint _folvan_vfs_raw_index_parse(const gchar *data, gsize length, FolvanVfsRawIndexFunc func,
                                  gpointer user_data)
{
  g_return_val_if_fail(data != NULL || length == 0, 0);
  g_return_val_if_fail(func != NULL, 0);
  guint n = 0;
  const gchar *end = data + length;
  for (const gchar *line = data; line < end;) {
    const gchar *eol = static_cast<const gchar *>(memchr(line, '\n', end - line));
    const gchar *next = eol != nullptr ? eol + 1 : end;
    gsize len = (eol != nullptr ? eol : end) - line;
    gboolean is_folder = len > 0 && line[len - 1] == '/';
    // Only one slash is taken off, so "a//" still contains one and is skipped below, and a line
    // holding just "/" becomes empty.
    if (is_folder)
      --len;
    /* names that would reach outside the folder, or that no folder can hold, are skipped */
    bool usable = len > 0 && memchr(line, '/', len) == nullptr &&
                  memchr(line, '\0', len) == nullptr &&
                  !(len == 1 && line[0] == '.') && !(len == 2 && line[0] == '.' && line[1] == '.');
    if (usable) {
      // name points into the index text and is not terminated, so func must go by the length and
      // copy what it wants to keep.
      func(line, len, is_folder, user_data);
      ++n;
    }
    line = next;
  }
  return n;
}

FolvanVfsPathList *_folvan_vfs_io_list_names(FolvanVfsPath *folder_path,
                                             const gchar *folder_filename, gboolean follow,
                                             gboolean use_index, FolvanVfsPathList **subfolders,
                                             GError **error)
{
  g_return_val_if_fail(folder_path != NULL, NULL);
  g_return_val_if_fail(folder_filename != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  return list_names(folder_path, folder_filename, follow, use_index, subfolders, error);
}

GList *_folvan_vfs_io_list_infos(FolvanVfsPath *folder_path, gboolean quick, GError **error)
{
  g_return_val_if_fail(folder_path != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);

  if (folvan_vfs_path_get_scheme(folder_path) == FOLVAN_VFS_PATH_SCHEME_TRASH) {
    const FolvanVfsTrashOps *ops = trash_ops.load();
    if (ops == nullptr || ops->list_infos == nullptr) {
      _folvan_vfs_set_g_error_not_supported(error);
      return nullptr;
    }
    return ops->list_infos(folder_path, error);
  }

  gchar filename[FOLVAN_VFS_PATH_MAXSTRLEN];
  if (!to_filename(folder_path, filename, error))
    return nullptr;

  /* entries are examined relative to the open folder; a raw index, when there is one,
   * decides which entries there are, and then the folder needs only be searchable */
  PathListPtr names;
  Fd dfd;
  std::string index;
  if (read_raw_index(filename, index)) {
    dfd = Fd(open(filename, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dfd.get() < 0) {
      pexa_set_error_from_errno(error, errno, nullptr);
      return nullptr;
    }
    IndexCollector c{folder_path, nullptr};
    _folvan_vfs_raw_index_parse(index.data(), index.size(), collect_index_entry, &c);
    names.reset(c.names);
  } else {
    // Following is allowed here, so a folder reached through a symbolic link can be listed. The
    // entries are read without a subfolder list, since this listing is not recursive.
    Dir dir(open_folder(filename, TRUE, error));
    if (dir.get() == nullptr)
      return nullptr;
    names.reset(read_folder(dir.get(), folder_path, TRUE, nullptr));
    // Dir closes its own descriptor at the end of this block, but the entries are examined after
    // it; the duplicate keeps the folder open until then.
    dfd = Fd(dup(dir.fd()));
  }

  /* absolute names for MIME typing, built in one buffer */
  std::string absolute(filename);
  if (absolute.back() != '/')
    absolute += '/';
  const gsize prefix = absolute.size();

  GList *infos = nullptr;
  for (GList *l = names.get(); l != nullptr; l = l->next) {
    auto *path = static_cast<FolvanVfsPath *>(l->data);
    const gchar *name = folvan_vfs_path_get_name(path);
    // Cuts the previous entry's name off again. For "/home" the prefix is "/home/", 6 characters
    // long, and each name is appended after it without building the folder part anew.
    absolute.resize(prefix);
    absolute += name;
    // The name is looked up relative to the open folder, so renaming the folder meanwhile does not
    // lead to other files. No error is collected: an entry that cannot be examined is dropped and
    // the listing continues.
    FolvanVfsInfo *info =
        _folvan_vfs_info_new_internal(path, dfd.get(), name, absolute.c_str(), quick, nullptr);
    if (info != nullptr) /* an entry that vanished meanwhile is left out */
      infos = g_list_prepend(infos, info);
  }
  // Prepending turned the order of names around and this turns it back, so the infos come in the
  // same order as names, which is the reverse of the reading order.
  return g_list_reverse(infos);
}

GList *folvan_vfs_io_list_infos_quick(FolvanVfsPath *folder_path, GError **error)
{
  return _folvan_vfs_io_list_infos(folder_path, TRUE, error);
}

FolvanVfsPathList *_folvan_vfs_io_scandir(FolvanVfsPath *path, const gint *cancelled,
                                          guint flags, GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  FolvanVfsPathList *result = nullptr;
  if (!scan_into(path, cancelled, flags, &result, error)) {
    // A scan that fails halfway leaves the entries found so far in result. They are released, so
    // that callers get either the full list or NULL.
    folvan_vfs_path_list_free(result);
    return nullptr;
  }
  return result;
}

FolvanVfsPathList *_folvan_vfs_io_collect_nofollow(FolvanVfsJob *job,
                                                   FolvanVfsPathList *base_path_list,
                                                   GError **error)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_JOB(job), NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  _folvan_vfs_job_info_message(job, _("Preparing..."));

  FolvanVfsPathList *collected = nullptr;
  // A cancellation seen here ends the loop and returns the list so far without an error, whereas
  // one seen inside a scan returns NULL with EINTR. Callers cannot conclude from a missing error
  // that the list is complete.
  for (GList *l = base_path_list; l != nullptr && !folvan_vfs_job_cancelled(job); l = l->next) {
    auto *path = static_cast<FolvanVfsPath *>(l->data);
    ErrorPtr err;
    // Links are not followed. A plain file or a link to a folder fails with ENOTDIR, which is
    // ignored below, so only the path itself is collected.
    FolvanVfsPathList *scan =
        _folvan_vfs_io_scandir(path, &job->cancelled, FOLVAN_VFS_IO_SCANDIR_RECURSIVE, err.out());
    if (err && !is_ignorable_scan_error(err.get(), false)) {
      g_propagate_error(error, err.release());
      folvan_vfs_path_list_free(collected);
      return nullptr;
    }
    // The path goes in first and its scan in front of it. For the folder d holding x and then the
    // file f, the list grows from d/x, d to f, d/x, d: later starting paths come first.
    collected = folvan_vfs_path_list_prepend(collected, path);
    collected = g_list_concat(scan, collected);
  }
  return collected;
}

gboolean _folvan_vfs_io_remove(FolvanVfsPath *path, guint flags, GError **error)
{
  g_return_val_if_fail(path != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  ErrorPtr err;
  if (folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH) {
    const FolvanVfsTrashOps *ops = trash_ops.load();
    if (ops == nullptr || ops->remove == nullptr)
      _folvan_vfs_set_g_error_not_supported(err.out());
    else
      ops->remove(path, err.out());
  } else {
    gchar filename[FOLVAN_VFS_PATH_MAXSTRLEN];
    if (to_filename(path, filename, err.out())) {
      /* folder reading told us the type: a folder goes with one call */
      int r = path->type_hint == DT_DIR ? rmdir(filename) : remove(filename);
      // The hint dates from an earlier reading. If something other than a folder has taken the
      // name since, rmdir reports ENOTDIR and the general call gets its turn.
      if (r < 0 && path->type_hint == DT_DIR && errno == ENOTDIR)
        r = remove(filename);
      if (r < 0)
        pexa_set_error_from_errno(err.out(), errno, nullptr);
    }
  }

  if (!err) {
    if (FolvanVfsThumbnailRemover remover = thumbnail_remover.load())
      remover(path);
    _folvan_vfs_io_feed(FOLVAN_VFS_MONITOR_EVENT_DELETED, path);
    return TRUE;
  }
  // Counts as success, but without touching thumbnails or telling the monitor, as this call
  // deleted nothing.
  if ((flags & FOLVAN_VFS_IO_REMOVE_IGNORE_ENOENT) &&
      g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT))
    return TRUE;
  /* the trash root's own name is "/": a message about it names the trash instead */
  const bool trash_root = folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH
                          && folvan_vfs_path_is_root(path);
  CharPtr display(trash_root ? folvan_vfs_path_dup_uri(path)
                             : folvan_vfs_path_dup_display_name(path));
  g_propagate_prefixed_error(error, err.release(), _("Failed to remove \"%s\": "), display.get());
  return FALSE;
}

gboolean _folvan_vfs_io_make_directory(FolvanVfsPath *path, guint mode, guint flags,
                                       GError **error)
{
  g_return_val_if_fail(path != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  CharPtr filename(_folvan_vfs_path_translate_dup_string(path, FOLVAN_VFS_PATH_SCHEME_FILE, error));
  if (!filename)
    return FALSE;
  // The process's umask still reduces mode, and missing parent folders are not created.
  if (mkdir(filename.get(), mode) == 0) {
    _folvan_vfs_io_feed(FOLVAN_VFS_MONITOR_EVENT_CREATED, path);
    return TRUE;
  }
  int serrno = errno;
  // An existing entry is accepted only if it is a folder; g_file_test follows links, so a link to
  // a folder will do. No created event is sent in that case.
  if (serrno == EEXIST && (flags & FOLVAN_VFS_IO_MKDIR_IGNORE_EEXIST) &&
      g_file_test(filename.get(), G_FILE_TEST_IS_DIR))
    return TRUE;
  CharPtr display(folvan_vfs_path_dup_display_name(path));
  pexa_set_error_from_errno(error, serrno, _("Failed to create directory \"%s\""),
                                             display.get());
  return FALSE;
}

namespace {

// A message format with "%s" for the name, in the file-name encoding; nullptr with error.
gchar *name_format_in_filename_encoding(const gchar *utf8_format, GError **error)
{
  return g_filename_from_utf8(utf8_format, -1, nullptr, nullptr, error);
}

} // namespace

FolvanVfsPath *_folvan_vfs_io_duplicate_name(FolvanVfsPath *source_path,
                                             FolvanVfsPath *folder_path, guint n,
                                             gboolean link, GError **error)
{
  g_return_val_if_fail(source_path != NULL && folder_path != NULL, NULL);
  g_return_val_if_fail(n >= 1, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);

  // The name is handled as the bytes it is on disk: the words around it are converted to the
  // file-name encoding instead, so that a name that is not valid text can be copied too.
  const gchar *base = folvan_vfs_path_get_name(source_path);
  if (!link) {
    /* a copy of a copy is named after the original */
    const gchar *const prefixes[] = {_("copy of %s"), _("another copy of %s"),
                                     _("third copy of %s")};
    bool matched = false;
    for (const gchar *format : prefixes) {
      CharPtr fs(name_format_in_filename_encoding(format, nullptr));
      const gchar *pct = fs ? strstr(fs.get(), "%s") : nullptr;
      gsize plen = pct != nullptr ? (gsize)(pct - fs.get()) : 0;
      // plen is 0 when the conversion failed or the translation begins with "%s"; an empty prefix
      // would match every name. Only one prefix is taken off: "copy of copy of a" becomes "copy of
      // a".
      if (plen > 0 && strncmp(base, fs.get(), plen) == 0) {
        base += plen;
        matched = true;
        break;
      }
    }
    if (!matched) {
      guint count;
      int consumed = 0;
      // %n does not count in the return value, so consumed shows whether the text after the number
      // matched as well. "4th copy of a" gives 12 and leaves "a"; "4th of July" also returns 1,
      // but consumed stays 0 and the name is kept whole.
      if (sscanf(base, "%uth copy of %n", &count, &consumed) == 1 && consumed > 0)
        base += consumed;
    }
  }

  // The format for this n with its count filled in and "%s" left for the name.
  CharPtr format;
  // The numbered forms start at 4. There "%s" is passed as the argument for "%s", so it survives
  // the formatting: n = 4 gives "4th copy of %s", still open for the name.
  if (n == 1)
    format.reset(g_strdup(link ? _("link to %s") : _("copy of %s")));
  else if (n == 2)
    format.reset(g_strdup(link ? _("another link to %s") : _("another copy of %s")));
  else if (n == 3)
    format.reset(g_strdup(link ? _("third link to %s") : _("third copy of %s")));
  else if (link)
    format.reset(g_strdup_printf(ngettext("%uth link to %s", "%uth link to %s", n), n, "%s"));
  else
    format.reset(g_strdup_printf(ngettext("%uth copy of %s", "%uth copy of %s", n), n, "%s"));

  CharPtr fs(name_format_in_filename_encoding(format.get(), error));
  if (!fs)
    return nullptr;
  gchar *pct = strstr(fs.get(), "%s");
  if (pct == nullptr) {
    /* a translation that lost its "%s" */
    g_set_error(error, G_CONVERT_ERROR, G_CONVERT_ERROR_FAILED,
                _("The name form \"%s\" has no place for the name"), format.get());
    return nullptr;
  }
  *pct = '\0';
  // Joined from pieces and not formatted, so a percent sign in the name has no effect. For "copy
  // of %s" and "a.txt" the pieces are "copy of ", "a.txt" and the empty rest after the two
  // characters of "%s".
  CharPtr dup(g_strconcat(fs.get(), base, pct + 2, nullptr));
  return folvan_vfs_path_relative(folder_path, dup.get());
}

gboolean _folvan_vfs_io_link(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                             FolvanVfsPath **actual_target_return, GError **error)
{
  g_return_val_if_fail(source_path != NULL && target_path != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  if (folvan_vfs_path_get_scheme(source_path) == FOLVAN_VFS_PATH_SCHEME_TRASH ||
      folvan_vfs_path_get_scheme(target_path) == FOLVAN_VFS_PATH_SCHEME_TRASH) {
    _folvan_vfs_set_g_error_not_supported(error);
    return FALSE;
  }

  ErrorPtr err;
  PathPtr actual;
  // The root has no parent folder to hold another name, so it takes the plain attempt below and
  // gets that attempt's error.
  if (folvan_vfs_path_equal(source_path, target_path) &&
      folvan_vfs_path_get_parent(target_path) != nullptr) {
    /* a link onto itself gets the first free "link to" name */
    actual = folvan::make_under_free_duplicate_name(
        source_path, folvan_vfs_path_get_parent(target_path), true,
        [&](FolvanVfsPath *candidate, GError **e) { return link_once(source_path, candidate, e); },
        err.out());
  } else {
    actual = folvan::ref_path(target_path);
    link_once(source_path, actual.get(), err.out());
  }

  if (err) {
    folvan::propagate_with_names(error, std::move(err), _("Failed to link \"%s\" to \"%s\""),
                                 source_path, target_path);
    return FALSE;
  }
  // Reports the link really made, whose name differs from target_path when a duplicate name was
  // chosen.
  _folvan_vfs_io_feed(FOLVAN_VFS_MONITOR_EVENT_CREATED, actual.get());
  // The caller receives the reference only on success; after a failure the variable is left
  // untouched. If it is not asked for, actual releases the path.
  if (actual_target_return != nullptr)
    *actual_target_return = actual.release();
  return TRUE;
}
