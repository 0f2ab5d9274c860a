// The descriptor-held tree. Collection reads each folder through a descriptor opened from
// its parent with O_NOFOLLOW and records what every entry was (device, inode, type); acting
// later reopens the folders the same way and compares, so the decision made on one file is
// never carried out on another that took its name.

#include "vfs/io/folvan-vfs-io-tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pexa/pexa-error.h"
#include "vfs/core/folvan-vfs-error-private.h"
#include "vfs/io/folvan-vfs-io-local-private.h"

namespace folvan::io
{

namespace
{

// Collects paths into flat lists and later leads back to each entry, refusing when something else
// holds its name. add() records a top and, when recursive, lets collect_folder() walk below it;
// entries_, folders_ and tops_ refer to each other by index. parent_fd() and open_entry() go the
// other way: open_folder() rebuilds the line of folders down from the top and keeps their
// descriptors in chain_ for the next lookup. Identity is device and inode alone, so a change of
// permissions leaves a file the same one. remove_checked() needs no Tree, just a folder
// descriptor, a name and an id.
bool same(const struct stat &st, const FileId &id)
{
  return st.st_dev == id.dev && st.st_ino == id.ino;
}

/* Opens name in dirfd as an O_PATH descriptor and checks it is id, filling st when given;
 * -1 with errno. */
int open_checked(int dirfd, const char *name, int flags, const FileId &id,
                 struct stat *out = nullptr)
{
  // O_PATH needs no read permission on the file. With O_NOFOLLOW it yields the link itself, and
  // with O_DIRECTORY added a link is refused.
  int fd = openat(dirfd, name, O_PATH | O_CLOEXEC | flags);
  if (fd < 0)
    return -1;
  struct stat own;
  struct stat &st = out != nullptr ? *out : own;
  // A failed fstat counts as a mismatch too. errno is set after close(), which could overwrite it.
  if (fstat(fd, &st) < 0 || !same(st, id)) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

bool is_dot_or_dotdot(const char *name)
{
  // Matches exactly "." and ".."; a name such as "..." or ".a" fails the test for the closing NUL
  // and is kept.
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

FileId file_id(const struct stat &st)
{
  return FileId{st.st_dev, st.st_ino, st.st_mode};
}

Tree::~Tree()
{
  drop_chain_from(0);
  if (top_fd_ >= 0)
    close(top_fd_);
}

bool Tree::add(FolvanVfsPath *path, bool follow_top, bool recursive, const gint *cancelled,
               GError **error)
{
  gchar filename[FOLVAN_VFS_PATH_MAXSTRLEN];
  if (folvan_vfs_path_to_string(path, filename, sizeof filename, error) < 0)
    return false;
  struct stat st;
  if ((follow_top ? stat(filename, &st) : lstat(filename, &st)) < 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return true; /* gone already */
    pexa_set_error_from_errno(error, errno, nullptr);
    return false;
  }
  CharPtr folder(g_path_get_dirname(filename)), base(g_path_get_basename(filename));
  // The index is taken before the push, so it is the position of the new Top; the folders and
  // entries below refer to it.
  size_t top = tops_.size();
  tops_.push_back(Top{filename, base.get(), folder.get(), follow_top});

  if (recursive && S_ISDIR(st.st_mode)) {
    // Reading the entries needs a real read descriptor, not an O_PATH one. The name may have
    // changed hands since the stat above, hence the comparison that follows.
    int fd = open(filename, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_top ? 0 : O_NOFOLLOW));
    struct stat fst;
    if (fd >= 0 && fstat(fd, &fst) == 0 && same(fst, file_id(st))) {
      size_t index = folders_.size();
      // The folder has to be in folders_ before the walk, because its children store this index as
      // their parent.
      folders_.push_back(Folder{NONE, filename, file_id(st), top});
      bool ok = collect_folder(fd, index, path, top, cancelled, error);
      close(fd);
      if (!ok)
        return false;
    } else if (fd >= 0) {
      // The entry added below still carries the old id, so a later open_entry() on it fails with
      // ESTALE unless the collected file is back.
      close(fd); /* replaced meanwhile: the top alone */
    } else if (errno != EACCES && errno != EPERM && errno != ENOENT) {
      pexa_set_error_from_errno(error, errno, nullptr);
      return false;
    }
  }
  // The top goes in after its contents: for a/b/c the order is c, b, a, which lets a caller remove
  // entries front to back.
  entries_.push_back(Entry{ref_path(path), NONE, top, file_id(st)});
  return true;
}

// Reads one folder through fd, which stays the caller's, and calls itself for each subfolder.
// Every level keeps its descriptor and its directory stream open until the levels below are done,
// so depth costs descriptors.
bool Tree::collect_folder(int fd, size_t folder, FolvanVfsPath *folder_path, size_t top,
                          const gint *cancelled, GError **error)
{
  if (cancelled != nullptr && g_atomic_int_get(cancelled)) {
    pexa_set_error_from_errno(error, EINTR, nullptr);
    return false;
  }
  // closedir() closes the descriptor it was given, so the stream gets a duplicate and fd stays
  // usable for the calls relative to it.
  int reader = dup(fd);
  DIR *dir = reader >= 0 ? fdopendir(reader) : nullptr;
  if (dir == nullptr) {
    if (reader >= 0)
      close(reader);
    pexa_set_error_from_errno(error, errno, nullptr);
    return false;
  }
  bool ok = true;
  for (struct dirent *d = readdir(dir); ok && d != nullptr; d = readdir(dir)) {
    if (is_dot_or_dotdot(d->d_name))
      continue;
    struct stat st;
    if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) < 0)
      continue; /* gone meanwhile */
    PathPtr child(folvan_vfs_path_relative(folder_path, d->d_name));
    if (S_ISDIR(st.st_mode)) {
      int cfd = openat(fd, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat cst;
      if (cfd >= 0 && (fstat(cfd, &cst) < 0 || !same(cst, file_id(st)))) {
        close(cfd);
        continue; /* swapped since it was looked at: not this tree's any more */
      }
      // A folder that may not be read falls through and is recorded as an entry without contents.
      if (cfd < 0 && errno != EACCES && errno != EPERM)
        continue; /* gone, or a link now */
      if (cfd >= 0) {
        size_t index = folders_.size();
        folders_.push_back(Folder{folder, d->d_name, file_id(st), top});
        // The recursion can grow folders_ and move its elements, so an index is passed on and no
        // reference is held across the call.
        ok = collect_folder(cfd, index, child.get(), top, cancelled, error);
        close(cfd);
      }
    }
    if (ok)
      entries_.push_back(Entry{std::move(child), folder, top, file_id(st)});
  }
  closedir(dir);
  return ok;
}

FolvanVfsPathList *Tree::dup_paths() const
{
  FolvanVfsPathList *list = nullptr;
  // Prepending reverses, so walking backwards restores the order: entries c, b, a are prepended as
  // a, b, c and the list reads c, b, a.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    list = folvan_vfs_path_list_prepend(list, it->path.get());
  return list;
}

void Tree::drop_chain_from(size_t depth)
{
  while (chain_.size() > depth) {
    close(chain_.back().second);
    chain_.pop_back();
  }
}

// Keeps the part of the chain that the wanted folder shares with the last one. With A/B/C open and
// A/B/D wanted, keep is 2: C is closed and D is opened from B. If a step fails, the folders opened
// so far stay in chain_ and still match their indices. The folder must not be NONE.
int Tree::open_folder(size_t folder)
{
  std::vector<size_t> line; /* outermost first */
  for (size_t f = folder; f != NONE; f = folders_[f].parent)
    line.insert(line.begin(), f);
  size_t keep = 0;
  while (keep < chain_.size() && keep < line.size() && chain_[keep].first == line[keep])
    ++keep;
  drop_chain_from(keep);
  for (size_t k = keep; k < line.size(); ++k) {
    const Folder &f = folders_[line[k]];
    int fd;
    if (f.parent == NONE) {
      /* a top folder is reached by the name it was given, through its link when the
       * operation follows the top */
      bool follow = tops_[f.top].follow;
      fd = open_checked(AT_FDCWD, f.name.c_str(), O_DIRECTORY | (follow ? 0 : O_NOFOLLOW), f.id);
    } else {
      // The line runs outermost first, so the last descriptor in the chain is this folder's
      // parent.
      fd = open_checked(chain_.back().second, f.name.c_str(), O_DIRECTORY | O_NOFOLLOW, f.id);
    }
    if (fd < 0)
      return -1;
    chain_.emplace_back(line[k], fd);
  }
  return chain_.back().second;
}

int Tree::parent_fd(size_t i)
{
  const Entry &e = entries_[i];
  if (e.folder != NONE)
    return open_folder(e.folder);
  if (top_fd_top_ != e.top) {
    if (top_fd_ >= 0)
      close(top_fd_);
    top_fd_ = open(tops_[e.top].folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // After a failed open nothing is remembered, so the next call tries again.
    top_fd_top_ = top_fd_ >= 0 ? e.top : NONE;
  }
  return top_fd_;
}

const char *Tree::name(size_t i) const
{
  const Entry &e = entries_[i];
  return e.folder == NONE ? tops_[e.top].base.c_str() : folvan_vfs_path_get_name(e.path.get());
}

int Tree::open_entry(size_t i, struct stat *st)
{
  const Entry &e = entries_[i];
  // A followed top was recorded as the link's target. Going through its parent with O_NOFOLLOW
  // would reach the link, whose inode differs.
  if (e.folder == NONE && tops_[e.top].follow)
    return open_checked(AT_FDCWD, tops_[e.top].filename.c_str(), 0, e.id, st);
  int dirfd = parent_fd(i);
  if (dirfd < 0)
    return -1;
  return open_checked(dirfd, name(i), O_NOFOLLOW, e.id, st);
}

// Removes without following a link. A folder must be empty by now, so callers go through the
// entries children first.
bool remove_checked(int dirfd, const char *name, const FileId &id, FolvanVfsPath *path,
                    GError **error)
{
  struct stat st;
  int serrno = 0;
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) < 0)
    serrno = errno;
  else if (!same(st, id))
    serrno = ESTALE; /* another file took the name: it is not ours to remove */
  else if (unlinkat(dirfd, name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) < 0)
    serrno = errno;
  if (serrno != 0 && serrno != ENOENT) {
    CharPtr display(folvan_vfs_path_dup_display_name(path));
    if (serrno == ESTALE)
      g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED,
                  _("Failed to remove \"%s\": it was replaced by another file meanwhile"),
                  display.get());
    else
      pexa_set_error_from_errno(error, serrno, _("Failed to remove \"%s\""),
                                                 display.get());
    return false;
  }
  // Only a removal done here is announced; a name that was already gone succeeds without an event.
  if (serrno == 0) {
    _folvan_vfs_io_remove_thumbnails(path);
    _folvan_vfs_io_feed(FOLVAN_VFS_MONITOR_EVENT_DELETED, path);
  }
  return true;
}

} // namespace folvan::io
