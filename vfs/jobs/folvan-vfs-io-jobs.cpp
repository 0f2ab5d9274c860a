// The simple file operations as simple jobs: listing, creating empty files, making folders,
// deleting, linking and changing modes and owners. Each function below runs on a worker
// thread with the job's parameter values; questions and errors go through the job.

#include "vfs/jobs/folvan-vfs-io-jobs.h"

#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "pexa/pexa-error.h"
#include "vfs/core/folvan-vfs-error.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/jobs/folvan-vfs-simple-job.h"

namespace {

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::PathListPtr;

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
  if (err) {
    g_propagate_error(error, err.release());
    return FALSE;
  }
  if (!_folvan_vfs_job_infos_ready(job, infos))
    folvan_vfs_info_list_free(infos);
  return TRUE;
}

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
      int fd = open(filename, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0666);
      if (fd >= 0) {
        _folvan_vfs_io_feed(MONITOR_CREATED, path_of(l));
        close(fd);
        break;
      }
      int serrno = errno;
      CharPtr display(folvan_vfs_path_dup_display_name(path_of(l)));
      if (serrno == EEXIST) {
        if (_folvan_vfs_job_ask_overwrite(job, _("The file \"%s\" already exists"),
                                          display.get()) != FOLVAN_VFS_JOB_RESPONSE_YES)
          break;
        if (!_folvan_vfs_io_remove(path_of(l), FOLVAN_VFS_IO_REMOVE_IGNORE_ENOENT, error))
          return FALSE;
        continue;
      }
      ErrorPtr failure;
      pexa_set_error_from_errno(failure.out(), serrno, _("Failed to create empty file \"%s\""),
                                display.get());
      if (_folvan_vfs_job_ask_skip(job, "%s", failure->message) != FOLVAN_VFS_JOB_RESPONSE_RETRY)
        break;
    }
  }
  _folvan_vfs_job_new_files(job, paths);
  return TRUE;
}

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

gboolean unlink_files_func(FolvanVfsJob *job, GValue *values, guint, GError **error)
{
  PathListPtr paths(_folvan_vfs_io_collect_nofollow(job, path_list_value(values + 0), error));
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

/* The items of a mode or owner change: everything below the given paths when recursive.
 * Links found inside a tree are never followed; the given paths keep following theirs. */
struct ChangeSet {
  PathListPtr paths;
  std::unordered_set<const FolvanVfsPath *> top;
};

bool collect_change_set(FolvanVfsJob *job, FolvanVfsPathList *given, gboolean recursive,
                        ChangeSet &set, GError **error)
{
  for (GList *l = given; l != nullptr; l = l->next)
    set.top.insert(path_of(l));
  if (!recursive) {
    set.paths.reset(folvan_vfs_path_list_copy(given));
    return true;
  }
  ErrorPtr err;
  set.paths.reset(_folvan_vfs_io_collect_nofollow(job, given, err.out()));
  if (err) {
    g_propagate_error(error, err.release());
    return false;
  }
  return true;
}

/* Outcome of one change attempt: done (also "vanished"), or failed with errno. */
struct Attempt {
  bool skipped_link = false;
  int serrno = 0;
};

/* The open folder of the items being changed: siblings share their parent node, so each
 * folder is looked up once and its entries are changed relative to it (no path walk per
 * item, and a folder swapped for a link meanwhile is not followed). */
class ParentFolder
{
public:
  ParentFolder() = default;
  ParentFolder(const ParentFolder &) = delete;
  ParentFolder &operator=(const ParentFolder &) = delete;
  ~ParentFolder() { reset(); }

  /* The open folder of path, or -1 when it cannot be opened. */
  int fd_for(FolvanVfsPath *path)
  {
    FolvanVfsPath *parent = folvan_vfs_path_get_parent(path);
    if (parent != parent_) {
      reset();
      gchar filename[FOLVAN_VFS_PATH_MAXSTRLEN];
      if (parent == nullptr ||
          folvan_vfs_path_to_string(parent, filename, sizeof filename, nullptr) < 0)
        return -1;
      fd_ = open(filename, O_PATH | O_DIRECTORY | O_CLOEXEC);
      parent_ = folvan_vfs_path_ref(parent);
    }
    return fd_;
  }

private:
  void reset()
  {
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
    if (parent_ != nullptr)
      folvan_vfs_path_unref(parent_);
    parent_ = nullptr;
  }

  FolvanVfsPath *parent_ = nullptr; /* owned */
  int fd_ = -1;
};

/* Repeats change for each item until it succeeds or the user lets it go. The given paths
 * are changed by name (following their links); everything found below them relative to
 * their folder, without following. */
template <typename Change>
void run_changes(FolvanVfsJob *job, ChangeSet &set, const gchar *failure_format, Change change)
{
  _folvan_vfs_job_set_total_paths(job, set.paths.get());
  ParentFolder folder;
  for (GList *l = set.paths.get(); l != nullptr && !folvan_vfs_job_cancelled(job); l = l->next) {
    _folvan_vfs_job_process_path(job, l);
    bool follow = set.top.count(path_of(l)) != 0;
    gchar filename[FOLVAN_VFS_PATH_MAXSTRLEN];
    int dirfd = AT_FDCWD;
    const gchar *name = filename;
    if (!follow && (dirfd = folder.fd_for(path_of(l))) >= 0) {
      name = folvan_vfs_path_get_name(path_of(l));
    } else {
      dirfd = AT_FDCWD;
      if (folvan_vfs_path_to_string(path_of(l), filename, sizeof filename, nullptr) < 0)
        continue;
    }
    for (;;) {
      struct stat st;
      int r = fstatat(dirfd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
      Attempt a;
      if (r < 0)
        a.serrno = errno;
      else if (!follow && S_ISLNK(st.st_mode) && !change.applies_to_links())
        a.skipped_link = true;
      else
        a.serrno = change(dirfd, name, st, follow);
      if (a.serrno == 0) {
        if (!a.skipped_link)
          _folvan_vfs_io_feed(MONITOR_CHANGED, path_of(l));
        break;
      }
      if (a.serrno == ENOENT)
        break; /* vanished meanwhile */
      CharPtr display(folvan_vfs_path_dup_display_name(path_of(l)));
      ErrorPtr failure;
      pexa_set_error_from_errno(failure.out(), a.serrno, failure_format, display.get());
      if (_folvan_vfs_job_ask_skip(job, "%s", failure->message) != FOLVAN_VFS_JOB_RESPONSE_RETRY)
        break;
    }
  }
}

struct ModeChange {
  guint dir_mask, dir_mode, file_mask, file_mode;
  bool applies_to_links() const { return false; }
  int operator()(int dirfd, const gchar *name, const struct stat &st, bool) const
  {
    bool folder = S_ISDIR(st.st_mode);
    guint mask = folder ? dir_mask : file_mask;
    guint mode = folder ? dir_mode : file_mode;
    mode_t new_mode = (mode | (st.st_mode & ~mask)) & 07777;
    return fchmodat(dirfd, name, new_mode, 0) < 0 ? errno : 0;
  }
};

struct OwnerChange {
  gint uid, gid;
  bool applies_to_links() const { return true; }
  int operator()(int dirfd, const gchar *name, const struct stat &st, bool follow) const
  {
    uid_t u = uid < 0 ? st.st_uid : (uid_t)uid;
    gid_t g = gid < 0 ? st.st_gid : (gid_t)gid;
    return fchownat(dirfd, name, u, g, follow ? 0 : AT_SYMLINK_NOFOLLOW) < 0 ? errno : 0;
  }
};

gboolean change_mode_func(FolvanVfsJob *job, GValue *values, guint, GError **error)
{
  ChangeSet set;
  if (!collect_change_set(job, path_list_value(values + 0), g_value_get_boolean(values + 5), set,
                          error))
    return FALSE;
  ModeChange change{g_value_get_flags(values + 1), g_value_get_flags(values + 2),
                    g_value_get_flags(values + 3), g_value_get_flags(values + 4)};
  run_changes(job, set, _("Failed to change permissions of \"%s\""), change);
  return TRUE;
}

gboolean change_ownership_func(FolvanVfsJob *job, GValue *values, guint, GError **error)
{
  ChangeSet set;
  if (!collect_change_set(job, path_list_value(values + 0), g_value_get_boolean(values + 3), set,
                          error))
    return FALSE;
  OwnerChange change{g_value_get_int(values + 1), g_value_get_int(values + 2)};
  run_changes(job, set,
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
  if (!_folvan_vfs_check_only_local(path_list, error))
    return nullptr;
  return folvan_vfs_simple_job_launch(create_files_func, 1, FOLVAN_VFS_TYPE_PATH_LIST, path_list);
}

FolvanVfsJob *folvan_vfs_create_file(FolvanVfsPath *path, GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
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
