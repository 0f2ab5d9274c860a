// FolvanVfsDeepCountJob: walks a tree relative to open folders (no full names are built)
// and sums what it finds. The type the folder reading reports saves a status call for every
// sub-folder; status calls are made only where a size is needed.

#include "vfs/jobs/folvan-vfs-deep-count-job.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "vfs/core/folvan-vfs-error-private.h"
#include "pexa/pexa-error.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-local-private.h"
#include "vfs/core/folvan-vfs-marshal-private.h"
#include "vfs/core/folvan-vfs-path-private.h"
#include "vfs/jobs/folvan-vfs-job-private.h"

namespace {
constexpr gint64 STATUS_INTERVAL_US = 250 * 1000;

enum { STATUS_READY, LAST_SIGNAL };
guint deep_count_signals[LAST_SIGNAL];
} // namespace

struct _FolvanVfsDeepCountJobClass {
  FolvanVfsJobClass __parent__;
};

struct _FolvanVfsDeepCountJob {
  FolvanVfsJob __parent__;
  gboolean follow_symlinks;
  FolvanVfsPath *path; /* owned */
  guint64 total_size;
  guint file_count;
  guint directory_count;
  guint unreadable_directory_count;
  gint64 last_time; /* monotonic, of the last "status-ready" */
  /* folders on the way down, to stop at a link back to one of them */
  std::vector<std::pair<dev_t, ino_t>> *stack;
};

G_DEFINE_TYPE(FolvanVfsDeepCountJob, folvan_vfs_deep_count_job, FOLVAN_VFS_TYPE_JOB)

namespace {

void emit_status_ready(FolvanVfsDeepCountJob *job)
{
  _folvan_vfs_job_emit(FOLVAN_VFS_JOB(job), deep_count_signals[STATUS_READY], 0, job->total_size,
                       job->file_count, job->directory_count, job->unreadable_directory_count);
  job->last_time = g_get_monotonic_time();
}

void maybe_emit_status(FolvanVfsDeepCountJob *job)
{
  guint seen = job->file_count + job->directory_count + job->unreadable_directory_count;
  if (seen % 128 == 0 && g_get_monotonic_time() - job->last_time >= STATUS_INTERVAL_US)
    emit_status_ready(job);
}

bool on_stack(FolvanVfsDeepCountJob *job, const struct stat &st)
{
  for (const auto &entry : *job->stack)
    if (entry.first == st.st_dev && entry.second == st.st_ino)
      return true;
  return false;
}

/* Counts the entries of the open folder dfd (which it closes); FALSE when it cannot be read. */
bool count_folder(FolvanVfsDeepCountJob *job, int dfd)
{
  DIR *dir = fdopendir(dfd);
  if (dir == nullptr) {
    close(dfd);
    return false;
  }
  struct stat self;
  if (fstat(dfd, &self) == 0)
    job->stack->emplace_back(self.st_dev, self.st_ino);

  FolvanVfsJob *base = FOLVAN_VFS_JOB(job);
  for (struct dirent *d = readdir(dir); d != nullptr && !folvan_vfs_job_cancelled(base);
       d = readdir(dir)) {
    if (d->d_name[0] == '.' &&
        (d->d_name[1] == '\0' || (d->d_name[1] == '.' && d->d_name[2] == '\0')))
      continue;
    maybe_emit_status(job);

    /* a folder that is no link needs no status: folders add no size of their own */
    bool is_link = d->d_type == DT_LNK;
    bool is_folder = d->d_type == DT_DIR;
    struct stat st;
    if (!is_folder) {
      if (fstatat(dfd, d->d_name, &st, 0) < 0) {
        struct stat lst;
        if (fstatat(dfd, d->d_name, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode)) {
          job->total_size += lst.st_size; /* a broken link */
          job->file_count++;
        }
        continue;
      }
      if (d->d_type == DT_UNKNOWN) {
        struct stat lst;
        if (fstatat(dfd, d->d_name, &lst, AT_SYMLINK_NOFOLLOW) < 0)
          continue;
        is_link = S_ISLNK(lst.st_mode);
      }
      is_folder = S_ISDIR(st.st_mode);
    }

    if (is_folder && (!is_link || job->follow_symlinks)) {
      int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (is_link ? 0 : O_NOFOLLOW);
      int sub = openat(dfd, d->d_name, flags);
      if (sub >= 0 && is_link) {
        struct stat target;
        if (fstat(sub, &target) == 0 && on_stack(job, target)) {
          /* a link back up the tree: counted once, never walked round */
          close(sub);
          job->directory_count++;
          continue;
        }
      }
      if (sub >= 0 && count_folder(job, sub))
        job->directory_count++;
      else
        job->unreadable_directory_count++;
    } else {
      job->total_size += st.st_size;
      job->file_count++;
    }
  }
  closedir(dir);
  if (!job->stack->empty())
    job->stack->pop_back();
  return true;
}

/* Counts one of the paths given to the job; FALSE with error stops the job. */
bool count_path(FolvanVfsDeepCountJob *job, FolvanVfsPath *path, GError **error)
{
  folvan::CharPtr filename(
      _folvan_vfs_path_translate_dup_string(path, FOLVAN_VFS_PATH_SCHEME_FILE, error));
  if (!filename)
    return false;
  struct stat st;
  if (stat(filename.get(), &st) < 0 && lstat(filename.get(), &st) < 0) {
    pexa_set_error_from_errno(error, errno, nullptr);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    job->total_size += st.st_size;
    job->file_count++;
    return true;
  }
  int dfd = open(filename.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0 || !count_folder(job, dfd)) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_IO, _("Failed to read folder contents"));
    return false;
  }
  return true;
}

void folvan_vfs_deep_count_job_execute(FolvanVfsJob *base)
{
  FolvanVfsDeepCountJob *job = FOLVAN_VFS_DEEP_COUNT_JOB(base);
  std::vector<std::pair<dev_t, ino_t>> stack;
  job->stack = &stack;

  folvan::PathListPtr paths;
  folvan::ErrorPtr error;
  if (folvan_vfs_path_get_scheme(job->path) == FOLVAN_VFS_PATH_SCHEME_TRASH &&
      folvan_vfs_path_is_root(job->path)) {
    /* the trash root counts as one folder; its entries are the trashed items */
    job->directory_count++;
    const FolvanVfsTrashOps *ops = _folvan_vfs_io_get_trash_ops();
    if (ops == nullptr || ops->list_names == nullptr)
      _folvan_vfs_set_g_error_not_supported(error.out());
    else
      paths.reset(ops->list_names(job->path, FALSE, nullptr, error.out()));
  } else {
    paths.reset(folvan_vfs_path_list_append(nullptr, job->path));
  }

  for (GList *l = paths.get(); l != nullptr && !error && !folvan_vfs_job_cancelled(base);
       l = l->next)
    count_path(job, static_cast<FolvanVfsPath *>(l->data), error.out());
  if (error)
    folvan_vfs_job_error(base, error.get());
  emit_status_ready(job);
  job->stack = nullptr;
}

} // namespace

static void folvan_vfs_deep_count_job_finalize(GObject *object)
{
  FolvanVfsDeepCountJob *job = FOLVAN_VFS_DEEP_COUNT_JOB(object);
  if (job->path != nullptr)
    folvan_vfs_path_unref(job->path);
  G_OBJECT_CLASS(folvan_vfs_deep_count_job_parent_class)->finalize(object);
}

static void folvan_vfs_deep_count_job_init(FolvanVfsDeepCountJob *) {}

static void folvan_vfs_deep_count_job_class_init(FolvanVfsDeepCountJobClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_deep_count_job_finalize;
  FOLVAN_VFS_JOB_CLASS(klass)->execute = folvan_vfs_deep_count_job_execute;

  /* "status-ready": total size, files, folders, unreadable folders so far */
  deep_count_signals[STATUS_READY] = g_signal_new(
      "status-ready", G_TYPE_FROM_CLASS(klass), G_SIGNAL_NO_HOOKS, 0, nullptr, nullptr,
      _folvan_vfs_marshal_VOID__UINT64_UINT_UINT_UINT, G_TYPE_NONE, 4, G_TYPE_UINT64, G_TYPE_UINT,
      G_TYPE_UINT, G_TYPE_UINT);
}

FolvanVfsJob *folvan_vfs_deep_count_job_new(FolvanVfsPath *path, FolvanVfsDeepCountFlags flags)
{
  g_return_val_if_fail(path != NULL, NULL);
  auto *job = static_cast<FolvanVfsDeepCountJob *>(
      g_object_new(FOLVAN_VFS_TYPE_DEEP_COUNT_JOB, nullptr));
  job->path = folvan_vfs_path_ref(path);
  job->follow_symlinks = (flags & FOLVAN_VFS_DEEP_COUNT_FLAGS_FOLLOW_SYMLINKS) != 0;
  return FOLVAN_VFS_JOB(job);
}
