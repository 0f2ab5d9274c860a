// The simple file operations as simple jobs: listing, creating empty files, making folders,
// deleting, linking and changing modes and owners. Each function below runs on a worker
// thread with the job's parameter values; questions and errors go through the job.

#include "vfs/jobs/folvan-vfs-io-jobs.h"

#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "vfs/core/folvan-vfs-error-private.h"
#include "pexa/pexa-error.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-local-private.h"
#include "vfs/io/folvan-vfs-io-tree.h"
#include "vfs/jobs/folvan-vfs-simple-job.h"
#include "vfs/jobs/folvan-vfs-job-private.h"

namespace {

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::PathListPtr;

// Lists, creates, links, deletes and alters files, one job per request. A public constructor
// checks its arguments on the calling thread, packs them as type and value pairs and launches a
// worker function, which reads them back by position. Creating and linking walk the given lists
// directly; deleting and changing modes or owners first collect the entries and then work through
// them. The loops test the cancelled flag between items. Where a question can be asked, one item
// is repeated until it succeeds, is given up or ends the job with an error.
constexpr FolvanVfsMonitorEvent MONITOR_CHANGED = FOLVAN_VFS_MONITOR_EVENT_CHANGED;
constexpr FolvanVfsMonitorEvent MONITOR_CREATED = FOLVAN_VFS_MONITOR_EVENT_CREATED;

FolvanVfsPath *path_of(GList *l) { return static_cast<FolvanVfsPath *>(l->data); }

FolvanVfsPathList *path_list_value(const GValue *value)
{
  return static_cast<FolvanVfsPathList *>(g_value_get_boxed(value));
}

gboolean listdir_func(FolvanVfsJob *job, GValue *values, guint, GError **error)
{
  auto *path = static_cast<FolvanVfsPath *>(g_value_get_boxed(values + 0));
  ErrorPtr err;
  GList *infos = _folvan_vfs_io_list_infos(path, FALSE, err.out());
  // NULL is also GLib's empty list, so the error and not the pointer tells a failure from an empty
  // folder.
  if (err) {
    g_propagate_error(error, err.release());
    return FALSE;
  }
  // The emission waits for its handlers. TRUE means one of them took the list over; otherwise it
  // still belongs to this function and is freed here.
  if (!folvan_vfs_job_infos_ready(job, infos))
    folvan_vfs_info_list_free(infos);
  return TRUE;
}

// Lets an exclusive open find out whether the name is taken, instead of looking first. Other open
// failures become skip questions, while a path that cannot be turned into a string or a failed
// removal ends the whole job. A cancel is no error: the loop stops and the result is still TRUE.
gboolean create_files_func(FolvanVfsJob *job, GValue *values, guint, GError **error)
{
  FolvanVfsPathList *paths = path_list_value(values + 0);
  _folvan_vfs_job_set_total_paths(job, paths);
  for (GList *l = paths; l != nullptr && !folvan_vfs_job_cancelled(job); l = l->next) {
    _folvan_vfs_job_process_path(job, l);
    gchar filename[FOLVAN_VFS_PATH_MAXSTRLEN];
    if (folvan_vfs_path_to_string(path_of(l), filename, sizeof filename, error) < 0)
      return FALSE;
    for (;;) {
      // O_EXCL makes the check and the creation one step, so a file that appears at the last
      // moment gives EEXIST and is not touched. A symbolic link at the name counts as existing,
      // even a dangling one. The umask cuts 0666 down, for example to 0644 with umask 022.
      int fd = open(filename, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd >= 0) {
        _folvan_vfs_io_feed(MONITOR_CREATED, path_of(l));
        close(fd);
        break;
      }
      // Saved at once, because building the display name may change errno.
      int serrno = errno;
      CharPtr display(folvan_vfs_path_dup_display_name(path_of(l)));
      if (serrno == EEXIST) {
        if (_folvan_vfs_job_ask_overwrite(job, _("The file \"%s\" already exists"),
                                          display.get()) != FOLVAN_VFS_JOB_RESPONSE_YES)
          break;
        if (!_folvan_vfs_io_remove(path_of(l), FOLVAN_VFS_IO_REMOVE_IGNORE_ENOENT, error))
          return FALSE;
        // Back to the open rather than assuming the name is free: if another process has taken it
        // again, the overwrite question or its lasting answer applies once more.
        continue;
      }
      ErrorPtr failure;
      pexa_set_error_from_errno(failure.out(), serrno, _("Failed to create empty file \"%s\""),
                                display.get());
      // RETRY repeats the open for the same file; any other answer gives the file up. A CANCEL has
      // also set the job's cancelled flag inside ask(), so the outer loop ends at its next test.
      if (_folvan_vfs_job_ask_skip(job, "%s", failure->message) != FOLVAN_VFS_JOB_RESPONSE_RETRY)
        break;
    }
  }
  _folvan_vfs_job_new_files(job, paths);
  return TRUE;
}

// Unlike file creation this asks nothing: the first folder that cannot be made ends the job with
// its error. Folders made before it stay, and the new-files signal is then not emitted.
gboolean make_directories_func(FolvanVfsJob *job, GValue *values, guint, GError **error)
{
  FolvanVfsPathList *paths = path_list_value(values + 0);
  _folvan_vfs_job_set_total_paths(job, paths);
  for (GList *l = paths; l != nullptr && !folvan_vfs_job_cancelled(job); l = l->next) {
    _folvan_vfs_job_process_path(job, l);
    if (!_folvan_vfs_io_make_directory(path_of(l), 0777, FOLVAN_VFS_IO_MKDIR_NONE, error))
      return FALSE;
  }
  _folvan_vfs_job_new_files(job, paths);
  return TRUE;
}

/* ENOENT and its kin: the file collected is no longer where it was (gone, or its folder was
 * swapped for something else), so there is nothing of the tree's left to act on. */
bool vanished(int serrno)
{
  return serrno == ENOENT || serrno == ENOTDIR || serrno == ELOOP || serrno == ESTALE;
}

/* Collects everything below the given paths by descriptors; roots are never collected. */
bool collect_tree(FolvanVfsJob *job, FolvanVfsPathList *given, bool follow_top,
                  folvan::io::Tree &tree, GError **error)
{
  _folvan_vfs_job_info_message(job, _("Preparing..."));
  for (GList *l = given; l != nullptr && !folvan_vfs_job_cancelled(job); l = l->next) {
    if (folvan_vfs_path_is_root(path_of(l)))
      continue;
    // The cancelled flag is handed down so that a long walk below one path can stop early. A
    // cancel between two paths returns true with a partial tree, and the callers change nothing
    // with it because their loops test the flag before the first entry.
    if (!tree.add(path_of(l), follow_top, true, &job->cancelled, error))
      return false;
  }
  return true;
}

// One trash path is enough to send the whole list, local paths included, through
// unlink_trash_files.
bool any_in_trash(FolvanVfsPathList *paths)
{
  for (GList *l = paths; l != nullptr; l = l->next)
    if (folvan_vfs_path_get_scheme(path_of(l)) == FOLVAN_VFS_PATH_SCHEME_TRASH)
      return true;
  return false;
}

/* Deleting in the trash goes through the trash store, path by path. */
gboolean unlink_trash_files(FolvanVfsJob *job, FolvanVfsPathList *given, GError **error)
{
  PathListPtr paths(_folvan_vfs_io_collect_nofollow(job, given, error));
  // An empty result is a null list too, so only a set error counts as failure.
  if (!paths && error != nullptr && *error != nullptr)
    return FALSE;
  _folvan_vfs_job_set_total_paths(job, paths.get());
  for (GList *l = paths.get(); l != nullptr && !folvan_vfs_job_cancelled(job); l = l->next) {
    _folvan_vfs_job_process_path(job, l);
    /* roots stay; the trash root's removal sweeps what emptying left behind */
    if (folvan_vfs_path_is_root(path_of(l)) &&
        folvan_vfs_path_get_scheme(path_of(l)) == FOLVAN_VFS_PATH_SCHEME_FILE)
      continue;
    for (;;) {
      ErrorPtr err;
      if (_folvan_vfs_io_remove(path_of(l), FOLVAN_VFS_IO_REMOVE_IGNORE_ENOENT, err.out()))
        break;
      if (_folvan_vfs_job_ask_skip(job, "%s", err->message) != FOLVAN_VFS_JOB_RESPONSE_RETRY)
        break;
    }
  }
  return TRUE;
}

// Collects everything first and then removes the entries one at a time, each named relative to a
// descriptor of its parent folder, so the total for the progress is known before the first
// removal. Given links are not followed: the link goes, not what it points to.
gboolean unlink_files_func(FolvanVfsJob *job, GValue *values, guint, GError **error)
{
  FolvanVfsPathList *given = path_list_value(values + 0);
  if (any_in_trash(given))
    return unlink_trash_files(job, given, error);

  folvan::io::Tree tree;
  if (!collect_tree(job, given, false, tree, error))
    return FALSE;
  PathListPtr paths(tree.dup_paths());
  _folvan_vfs_job_set_total_paths(job, paths.get());
  GList *l = paths.get();
  // The list was made from the tree, so element l and index i stand for the same entry and must
  // advance together; otherwise one file would be removed while another is reported.
  for (size_t i = 0; l != nullptr && !folvan_vfs_job_cancelled(job); ++i, l = l->next) {
    _folvan_vfs_job_process_path(job, l);
    for (;;) {
      ErrorPtr err;
      int dirfd = tree.parent_fd(i);
      if (dirfd < 0 && vanished(errno))
        break;
      if (dirfd < 0) {
        CharPtr display(folvan_vfs_path_dup_display_name(path_of(l)));
        pexa_set_error_from_errno(err.out(), errno, _("Failed to remove \"%s\""),
                                                   display.get());
      } else if (folvan::io::remove_checked(dirfd, tree.name(i), tree.entries()[i].id,
                                            path_of(l), err.out())) {
        break;
      }
      if (_folvan_vfs_job_ask_skip(job, "%s", err->message) != FOLVAN_VFS_JOB_RESPONSE_RETRY)
        break;
    }
  }
  return TRUE;
}

// Source and target at the same position form one pair. Only an existing target leads to a
// question; another failure ends the job and leaves the links already made in place.
gboolean link_files_func(FolvanVfsJob *job, GValue *values, guint, GError **error)
{
  FolvanVfsPathList *sources = path_list_value(values + 0);
  FolvanVfsPathList *targets = path_list_value(values + 1);
  _folvan_vfs_job_set_total_paths(job, sources);
  GList *s = sources, *t = targets;
  for (; s != nullptr && t != nullptr && !folvan_vfs_job_cancelled(job); s = s->next, t = t->next) {
    _folvan_vfs_job_process_path(job, s);
    for (;;) {
      ErrorPtr err;
      FolvanVfsPath *actual = nullptr;
      if (_folvan_vfs_io_link(path_of(s), path_of(t), &actual, err.out())) {
        /* the list is the job's own parameter value: report where the link went */
        folvan_vfs_path_unref(path_of(t));
        // The list takes over the reference in actual, which is why the old path is released first
        // and actual is not released here.
        t->data = actual;
        break;
      }
      if (!g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_EXIST)) {
        g_propagate_error(error, err.release());
        return FALSE;
      }
      if (_folvan_vfs_job_ask_overwrite(job, "%s", err->message) != FOLVAN_VFS_JOB_RESPONSE_YES)
        break;
      if (!_folvan_vfs_io_remove(path_of(t), FOLVAN_VFS_IO_REMOVE_IGNORE_ENOENT, error))
        return FALSE;
    }
  }
  _folvan_vfs_job_new_files(job, targets);
  return TRUE;
}

/* Applies change to each entry of the tree until it succeeds or the user lets it go. Each
 * file is changed through a descriptor of its own, checked to be the file collected, so a
 * name swapped for a link meanwhile changes nothing outside the tree. */
template <typename Change>
void run_changes(FolvanVfsJob *job, folvan::io::Tree &tree, const gchar *failure_format,
                 Change change)
{
  // Lives until the function returns, because process_path keeps comparing against its elements.
  // Element l and tree index i describe the same entry.
  PathListPtr paths(tree.dup_paths());
  _folvan_vfs_job_set_total_paths(job, paths.get());
  GList *l = paths.get();
  for (size_t i = 0; l != nullptr && !folvan_vfs_job_cancelled(job); ++i, l = l->next) {
    _folvan_vfs_job_process_path(job, l);
    for (;;) {
      bool changed = false;
      int serrno = 0;
      struct stat st;
      // Opened anew for each attempt and closed before any question, so no descriptor is held
      // while the user decides, and a retry sees the file as it is then.
      int fd = tree.open_entry(i, &st);
      if (fd < 0)
        serrno = errno;
      else
        serrno = change(fd, st, changed);
      if (fd >= 0)
        close(fd);
      // Success does not imply a change: for a symbolic link ModeChange returns 0 with changed
      // still false, and no event is sent.
      if (serrno == 0) {
        if (changed)
          _folvan_vfs_io_feed(MONITOR_CHANGED, path_of(l));
        break;
      }
      if (vanished(serrno))
        break;
      CharPtr display(folvan_vfs_path_dup_display_name(path_of(l)));
      ErrorPtr failure;
      pexa_set_error_from_errno(failure.out(), serrno, failure_format, display.get());
      if (_folvan_vfs_job_ask_skip(job, "%s", failure->message) != FOLVAN_VFS_JOB_RESPONSE_RETRY)
        break;
    }
  }
}

/* The entries of a change: the given paths (through their links) and, when recursive,
 * everything below them (never through a link). */
bool collect_change(FolvanVfsJob *job, FolvanVfsPathList *given, gboolean recursive,
                    folvan::io::Tree &tree, GError **error)
{
  // The recursive way leaves root paths out, the plain one does not, so a change to a root itself
  // is tried only without recursion.
  if (recursive)
    return collect_tree(job, given, true, tree, error);
  for (GList *l = given; l != nullptr; l = l->next)
    if (!tree.add(path_of(l), true, false, nullptr, error))
      return false;
  return true;
}

// Gives one entry a new mode, with one pair of mask and mode for folders and one for everything
// else. The mask holds the bits to drop, the mode the bits to set, even those outside the mask.
// With file_mask 0111 and file_mode 0111 an old 0644 becomes 0755; with mask 0022 and mode 0 an
// old 0664 becomes 0644.
struct ModeChange {
  guint dir_mask, dir_mode, file_mask, file_mode;
  int operator()(int fd, const struct stat &st, bool &changed) const
  {
    if (S_ISLNK(st.st_mode))
      return 0; /* a link has no mode of its own; its target is not ours to change */
    bool folder = S_ISDIR(st.st_mode);
    guint mask = folder ? dir_mask : file_mask;
    guint mode = folder ? dir_mode : file_mode;
    // st_mode also carries the file type; 07777 cuts that off and keeps the permission, set-id and
    // sticky bits.
    mode_t new_mode = (mode | (st.st_mode & ~mask)) & 07777;
    int serrno = chmod_descriptor(fd, new_mode);
    if (serrno != 0)
      return serrno;
    changed = true;
    return 0;
  }

  /* The descriptor is O_PATH, which fchmod refuses: the kernel's fchmodat2 changes it with an
   * empty name; older kernels go through its /proc name, which changes exactly the file it
   * holds too (one more path walk per file). */
  static int chmod_descriptor(int fd, mode_t mode)
  {
#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452
#endif
    // Remembers for the whole process that the call is not usable, so later files go straight to
    // /proc. If two workers find out at the same time, both store the same 1.
    static gint without_fchmodat2 = 0; /* atomic */
    if (!g_atomic_int_get(&without_fchmodat2)) {
      if (syscall(SYS_fchmodat2, fd, "", mode, AT_EMPTY_PATH) == 0)
        return 0;
      // These three errors mean that the call cannot do the job, and /proc is tried. Any other,
      // such as EPERM, is the real answer for this file.
      if (errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
        return errno;
      g_atomic_int_set(&without_fchmodat2, 1);
    }
    gchar proc[48];
    g_snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    // A plain ENOENT would look like a deleted file to vanished(), and run_changes would pass over
    // the entry without telling the user; hence the different code.
    if (chmod(proc, mode) < 0)
      return errno == ENOENT ? EOPNOTSUPP : errno; /* ENOENT: no /proc to go through */
    return 0;
  }
};

// Changes owner and group of exactly the file the descriptor holds, so a collected link is changed
// itself and not its target. A negative id becomes -1, which leaves that id alone: uid -1 with gid
// 100 changes only the group.
struct OwnerChange {
  gint uid, gid;
  int operator()(int fd, const struct stat &, bool &changed) const
  {
    if (fchownat(fd, "", uid < 0 ? (uid_t)-1 : (uid_t)uid, gid < 0 ? (gid_t)-1 : (gid_t)gid,
                 AT_EMPTY_PATH) < 0)
      return errno;
    changed = true;
    return 0;
  }
};

// The positions must match the order in which folvan_vfs_change_mode packs the values: paths,
// folder mask and mode, file mask and mode, recursion. The four in the middle share one type, so a
// swap would go unnoticed.
gboolean change_mode_func(FolvanVfsJob *job, GValue *values, guint, GError **error)
{
  folvan::io::Tree tree;
  if (!collect_change(job, path_list_value(values + 0), g_value_get_boolean(values + 5), tree,
                      error))
    return FALSE;
  ModeChange change{g_value_get_flags(values + 1), g_value_get_flags(values + 2),
                    g_value_get_flags(values + 3), g_value_get_flags(values + 4)};
  run_changes(job, tree, _("Failed to change permissions of \"%s\""), change);
  return TRUE;
}

gboolean change_ownership_func(FolvanVfsJob *job, GValue *values, guint, GError **error)
{
  folvan::io::Tree tree;
  if (!collect_change(job, path_list_value(values + 0), g_value_get_boolean(values + 3), tree,
                      error))
    return FALSE;
  OwnerChange change{g_value_get_int(values + 1), g_value_get_int(values + 2)};
  run_changes(job, tree,
              change.uid < 0 ? _("Failed to change file group of \"%s\"")
                             : _("Failed to change file owner of \"%s\""),
              change);
  return TRUE;
}

/* A one-element list with a new reference on path. */
PathListPtr single(FolvanVfsPath *path) { return PathListPtr(folvan_vfs_path_list_append(nullptr, path)); }

} // namespace

FolvanVfsJob *folvan_vfs_listdir(FolvanVfsPath *path, GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  return folvan_vfs_simple_job_launch(listdir_func, 1, FOLVAN_VFS_TYPE_PATH, path);
}

FolvanVfsJob *folvan_vfs_create_files(FolvanVfsPathList *path_list, GError **error)
{
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  // Refused before anything is launched, since create_files_func needs a file name it can pass to
  // open.
  if (!_folvan_vfs_check_only_local(path_list, error))
    return nullptr;
  return folvan_vfs_simple_job_launch(create_files_func, 1, FOLVAN_VFS_TYPE_PATH_LIST, path_list);
}

FolvanVfsJob *folvan_vfs_create_file(FolvanVfsPath *path, GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  // The list from single() is freed at the end of this statement, so the launched job has to work
  // on a copy of its own.
  return folvan_vfs_create_files(single(path).get(), error);
}

FolvanVfsJob *folvan_vfs_make_directories(FolvanVfsPathList *path_list, GError **error)
{
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  if (!_folvan_vfs_check_only_local(path_list, error))
    return nullptr;
  return folvan_vfs_simple_job_launch(make_directories_func, 1, FOLVAN_VFS_TYPE_PATH_LIST,
                                      path_list);
}

FolvanVfsJob *folvan_vfs_make_directory(FolvanVfsPath *path, GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  return folvan_vfs_make_directories(single(path).get(), error);
}

FolvanVfsJob *folvan_vfs_unlink_files(FolvanVfsPathList *path_list, GError **error)
{
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  return folvan_vfs_simple_job_launch(unlink_files_func, 1, FOLVAN_VFS_TYPE_PATH_LIST, path_list);
}

FolvanVfsJob *folvan_vfs_unlink_file(FolvanVfsPath *path, GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  return folvan_vfs_unlink_files(single(path).get(), error);
}

FolvanVfsJob *folvan_vfs_link_files(FolvanVfsPathList *source_path_list,
                                    FolvanVfsPathList *target_path_list, GError **error)
{
  // link_files_func stops at the end of the shorter list, so unequal lengths would silently drop
  // links.
  g_return_val_if_fail(g_list_length(source_path_list) == g_list_length(target_path_list), NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  return folvan_vfs_simple_job_launch(link_files_func, 2, FOLVAN_VFS_TYPE_PATH_LIST,
                                      source_path_list, FOLVAN_VFS_TYPE_PATH_LIST,
                                      target_path_list);
}

FolvanVfsJob *folvan_vfs_link_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                   GError **error)
{
  g_return_val_if_fail(source_path != NULL, NULL);
  g_return_val_if_fail(target_path != NULL, NULL);
  g_return_val_if_fail(!folvan_vfs_path_is_root(source_path), NULL);
  g_return_val_if_fail(!folvan_vfs_path_is_root(target_path), NULL);
  return folvan_vfs_link_files(single(source_path).get(), single(target_path).get(), error);
}

FolvanVfsJob *folvan_vfs_change_mode(FolvanVfsPath *path, FolvanVfsFileMode dir_mask,
                                     FolvanVfsFileMode dir_mode, FolvanVfsFileMode file_mask,
                                     FolvanVfsFileMode file_mode, gboolean recursive,
                                     GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  if (folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH) {
    _folvan_vfs_set_g_error_not_supported(error);
    return nullptr;
  }
  return folvan_vfs_simple_job_launch(
      change_mode_func, 6, FOLVAN_VFS_TYPE_PATH_LIST, single(path).get(),
      FOLVAN_VFS_TYPE_VFS_FILE_MODE, dir_mask, FOLVAN_VFS_TYPE_VFS_FILE_MODE, dir_mode,
      FOLVAN_VFS_TYPE_VFS_FILE_MODE, file_mask, FOLVAN_VFS_TYPE_VFS_FILE_MODE, file_mode,
      G_TYPE_BOOLEAN, recursive);
}

namespace {
// Each of the two public callers passes -1 for the id it leaves alone, and OwnerChange keeps that
// one.
FolvanVfsJob *change_ownership(FolvanVfsPath *path, gint uid, gint gid, gboolean recursive,
                               GError **error)
{
  if (folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH) {
    _folvan_vfs_set_g_error_not_supported(error);
    return nullptr;
  }
  return folvan_vfs_simple_job_launch(change_ownership_func, 4, FOLVAN_VFS_TYPE_PATH_LIST,
                                      single(path).get(), G_TYPE_INT, uid, G_TYPE_INT, gid,
                                      G_TYPE_BOOLEAN, recursive);
}
} // namespace

FolvanVfsJob *folvan_vfs_change_group(FolvanVfsPath *path, gint gid, gboolean recursive,
                                      GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  return change_ownership(path, -1, gid, recursive, error);
}

FolvanVfsJob *folvan_vfs_change_owner(FolvanVfsPath *path, gint uid, gboolean recursive,
                                      GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  return change_ownership(path, uid, -1, recursive, error);
}

// Uses a job type of its own instead of a worker function from above. The caller receives the
// constructor's reference; if the launch gives NULL, the job was not started and that reference is
// dropped here.
FolvanVfsJob *folvan_vfs_deep_count(FolvanVfsPath *path, FolvanVfsDeepCountFlags flags,
                                    GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  FolvanVfsJob *job = folvan_vfs_deep_count_job_new(path, flags);
  if (folvan_vfs_job_launch(job) == nullptr) {
    g_object_unref(job);
    return nullptr;
  }
  return job;
}
