// FolvanVfsTransferJob: the copy and move job. It runs as a sequence of phases on its worker
// thread, each choosing the next:
//
//   CHECK     refuse a folder that would land in itself or in one of its descendants
//   RENAME    (moves) rename each pair where the file system allows it; those are done
//   COLLECT   read the trees of the remaining sources and sum their sizes for the progress
//   TRANSFER  copy each tree node by node; a move removes a source only after it, and for a
//             folder everything in it, arrived completely
//   REPORT    announce the new top-level files (not after a cancel)
//
// Conflicts ask to replace (never a file with itself), errors ask to skip; a full disk ends
// the transfer. Progress is reported at most about ten times a second.

#include "vfs/jobs/folvan-vfs-transfer-job.h"
#include "vfs/jobs/folvan-vfs-transfer-job-private.h"

#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "vfs/core/folvan-vfs-error-private.h"
#include "pexa/pexa-error.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-local-private.h"
#include "vfs/io/folvan-vfs-io-transfer.h"
#include "vfs/io/folvan-vfs-io-transfer-private.h"
#include "vfs/core/folvan-vfs-path-private.h"
#include "vfs/jobs/folvan-vfs-job-private.h"
#include "vfs/io/folvan-vfs-io-util.h"
#include "vfs/io/folvan-vfs-io-tree.h"

namespace
{

using folvan::CharPtr;
using folvan::PathListPtr;
using folvan::PathPtr;

constexpr gint64 REPORT_INTERVAL_US = 100 * 1000;

enum class Phase { CHECK, RENAME, COLLECT, TRANSFER, REPORT, DONE };

/* What became of one node's copy. */
enum class Outcome {
  COPIED,  /* the node itself is at its target; its children come next */
  SKIPPED, /* the user let it go: it stays where it is */
  MOVED,   /* renamed onto a replaced target, with everything in it */
  SKIPPED_REPLACE, /* the rename that would replace failed and was let go */
};

/* One source and, once collected, everything below it. */
struct Node {
  PathPtr source;
  std::vector<Node> children;
  guint64 tree_size = 0; /* of the node and everything below it */
  folvan::io::FileId id; /* what the source was when collected */
};

/* A descriptor closed on scope exit. */
class Fd
{
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd()
  {
    if (fd_ >= 0)
      close(fd_);
  }
  int get() const { return fd_; }

private:
  int fd_;
};

struct Pair {
  Node node;
  PathPtr target;
};

struct TransferState {
  bool move = false;
  std::vector<Pair> pairs;
  guint64 total_size = 0;
  guint64 completed_size = 0;
  FolvanVfsPathList *new_files = nullptr; /* owned; prepended, reversed when reported */
  FolvanVfsIOBatch *batch = nullptr;      /* owned; replaced files of a copy, not yet renamed */
  gint64 last_percent = 0;                /* monotonic time of the last report */
  gint64 last_info = 0;

  ~TransferState()
  {
    folvan_vfs_path_list_free(new_files);
    _folvan_vfs_io_batch_free(batch);
  }
};

} // namespace

struct _FolvanVfsTransferJob {
  FolvanVfsInteractiveJob __parent__;
  TransferState *state; /* owned */
};

struct _FolvanVfsTransferJobClass {
  FolvanVfsInteractiveJobClass __parent__;
};

G_DEFINE_TYPE(FolvanVfsTransferJob, folvan_vfs_transfer_job, FOLVAN_VFS_TYPE_INTERACTIVE_JOB)

namespace
{

class Transfer
{
public:
  explicit Transfer(FolvanVfsTransferJob *job) : base_(FOLVAN_VFS_JOB(job)), s_(*job->state) {}

  void run()
  {
    for (Phase phase = Phase::CHECK; phase != Phase::DONE;)
      phase = step(phase);
  }

private:
  Phase step(Phase phase)
  {
    switch (phase) {
    case Phase::CHECK:
      return check();
    case Phase::RENAME:
      return rename();
    case Phase::COLLECT:
      return collect();
    case Phase::TRANSFER:
      return transfer();
    case Phase::REPORT:
      return report();
    case Phase::DONE:
      break;
    }
    return Phase::DONE;
  }

  bool cancelled() const { return folvan_vfs_job_cancelled(base_); }

  /* Emits error unless it is the interruption of a cancel; takes error. */
  void fail(GError *error)
  {
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_INTR))
      folvan_vfs_job_error(base_, error);
    g_error_free(error);
  }

  Phase check()
  {
    for (auto &pair : s_.pairs) {
      GError *err = nullptr;
      if (!_folvan_vfs_io_check_not_inside(pair.node.source.get(), pair.target.get(), s_.move,
                                           &err)) {
        fail(err);
        return Phase::DONE;
      }
    }
    return s_.move ? Phase::RENAME : Phase::COLLECT;
  }

  /* Renames each pair; TRUE when the pair is done with (renamed, or its failure skipped),
   * FALSE when it is copied below instead. Only a rename the file system cannot do (across
   * file systems, onto an existing target) is copied; any other failure is the move's. */
  bool rename_pair(Pair &pair)
  {
    for (;;) {
      if (cancelled())
        return true;
      FolvanVfsPath *actual = nullptr;
      gboolean copy_instead = FALSE;
      GError *err = nullptr;
      if (_folvan_vfs_io_try_move_file(pair.node.source.get(), pair.target.get(), FALSE, &actual,
                                       &copy_instead, &err)) {
        s_.new_files = g_list_prepend(s_.new_files, actual);
        return true;
      }
      if (copy_instead) {
        g_error_free(err);
        return false;
      }
      FolvanVfsJobResponse answer = _folvan_vfs_job_ask_skip(base_, "%s", err->message);
      g_error_free(err);
      if (answer != FOLVAN_VFS_JOB_RESPONSE_RETRY)
        return true;
    }
  }

  Phase rename()
  {
    _folvan_vfs_job_info_message(base_, _("Collecting files..."));
    auto done = [&](Pair &pair) { return rename_pair(pair); };
    s_.pairs.erase(std::remove_if(s_.pairs.begin(), s_.pairs.end(), done), s_.pairs.end());
    return cancelled() ? Phase::REPORT : Phase::COLLECT;
  }

  Phase collect()
  {
    if (!s_.move)
      _folvan_vfs_job_info_message(base_, _("Collecting files..."));
    for (auto &pair : s_.pairs) {
      GError *err = nullptr;
      if (!collect_node(pair.node, &err)) {
        fail(err);
        return Phase::DONE;
      }
    }
    return Phase::TRANSFER;
  }

  bool collect_node(Node &node, GError **error)
  {
    if (cancelled()) {
      pexa_set_error_from_errno(error, EINTR, nullptr);
      return false;
    }
    GError *err = nullptr;
    CharPtr name(_folvan_vfs_path_translate_dup_string(node.source.get(),
                                                       FOLVAN_VFS_PATH_SCHEME_FILE, &err));
    struct stat st;
    if (!name) {
      g_propagate_error(error, err);
      return false;
    }
    if (lstat(name.get(), &st) < 0) {
      int serrno = errno;
      CharPtr uri(folvan_vfs_path_dup_uri(node.source.get()));
      pexa_set_error_from_errno(error, serrno, _("Failed to determine file info for \"%s\""),
                                uri.get());
      return false;
    }
    node.tree_size = (guint64)st.st_size;
    node.id = folvan::io::file_id(st);
    s_.total_size += (guint64)st.st_size;
    if (!S_ISDIR(st.st_mode))
      return true;

    PathListPtr entries(_folvan_vfs_io_scandir(node.source.get(), &base_->cancelled, 0, &err));
    if (err != nullptr) {
      if (g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_INTR)) {
        g_propagate_error(error, err);
      } else {
        folvan::propagate_with_names(error, folvan::ErrorPtr(err),
                                     _("Failed to read the folder \"%s\""), node.source.get());
      }
      return false;
    }
    node.children.reserve(g_list_length(entries.get()));
    for (GList *l = entries.get(); l != nullptr; l = l->next) {
      node.children.push_back(Node{folvan::ref_path(static_cast<FolvanVfsPath *>(l->data))});
      if (!collect_node(node.children.back(), error))
        return false;
      node.tree_size += node.children.back().tree_size;
    }
    return true;
  }

  Phase transfer()
  {
    /* a move removes each source once its copy is in place, so it cannot wait for a batch */
    if (!s_.move)
      s_.batch = _folvan_vfs_io_batch_new();
    bool ok = true;
    for (auto &pair : s_.pairs) {
      GError *err = nullptr;
      bool complete;
      Fd folder(open_source_folder(pair.node.source.get()));
      if (!transfer_node(pair.node, pair.target.get(), true, false, folder.get(), complete,
                         &err)) {
        fail(err);
        ok = false;
        break;
      }
    }
    commit_batch(ok && !cancelled());
    return Phase::REPORT;
  }

  /* Renames the replaced files that wait in the batch, or (after a cancel or an error)
   * removes them, leaving the files they were to replace. */
  void commit_batch(bool commit)
  {
    FolvanVfsIOBatch *batch = std::exchange(s_.batch, nullptr);
    GError *err = nullptr;
    if (batch != nullptr && commit && !_folvan_vfs_io_batch_commit(batch, &err)) {
      _folvan_vfs_job_ask_skip(base_, "%s", err->message);
      g_error_free(err);
    }
    _folvan_vfs_io_batch_free(batch);
  }

  /* The folder holding a top-level source, reached by its name; -1 for the trash. */
  static int open_source_folder(FolvanVfsPath *source)
  {
    FolvanVfsPath *parent = folvan_vfs_path_get_parent(source);
    if (parent == nullptr || folvan_vfs_path_get_scheme(source) == FOLVAN_VFS_PATH_SCHEME_TRASH)
      return -1;
    CharPtr name(folvan_vfs_path_dup_string(parent));
    return open(name.get(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }

  Phase report()
  {
    if (!cancelled()) {
      s_.new_files = g_list_reverse(s_.new_files);
      _folvan_vfs_job_new_files(base_, s_.new_files);
    }
    return Phase::DONE;
  }

  static gboolean on_progress(guint64 n_bytes, gpointer data)
  {
    auto *self = static_cast<Transfer *>(data);
    self->progress(n_bytes);
    return !self->cancelled();
  }

  void progress(guint64 n_bytes)
  {
    s_.completed_size += n_bytes;
    if (s_.total_size == 0)
      return;
    gint64 now = g_get_monotonic_time();
    if (now - s_.last_percent < REPORT_INTERVAL_US && s_.completed_size < s_.total_size)
      return;
    s_.last_percent = now;
    _folvan_vfs_job_percent(base_, (gdouble)s_.completed_size * 100.0 / (gdouble)s_.total_size);
  }

  void tell_target(FolvanVfsPath *source, FolvanVfsPath *target)
  {
    gint64 now = g_get_monotonic_time();
    if (now - s_.last_info < REPORT_INTERVAL_US)
      return;
    s_.last_info = now;
    bool into_trash = folvan_vfs_path_get_scheme(target) == FOLVAN_VFS_PATH_SCHEME_TRASH;
    CharPtr name(folvan_vfs_path_dup_display_name(into_trash ? source : target));
    _folvan_vfs_job_info_message(base_, name.get());
  }

  /* The error that ends a cancelled transfer: the one at hand, or the interruption. */
  static bool cancel_error(GError *pending, GError **error)
  {
    if (pending != nullptr)
      g_propagate_error(error, pending);
    else
      pexa_set_error_from_errno(error, EINTR, nullptr);
    return false;
  }

  static GError *same_file_error(bool move, FolvanVfsPath *source, FolvanVfsPath *target)
  {
    CharPtr s(folvan::display_form(source)), t(folvan::display_form(target));
    return g_error_new(G_FILE_ERROR, G_FILE_ERROR_INVAL,
                       move ? _("Failed to move \"%s\" to \"%s\": it is the same file")
                            : _("Failed to copy \"%s\" to \"%s\": it is the same file"),
                       s.get(), t.get());
  }

  /* Copies node to target until it is done or skipped, or the transfer must end (FALSE with
   * error). actual receives what was made. */
  bool copy_node(Node &node, FolvanVfsPath *target, bool top, bool fresh_parent,
                 PathPtr &actual, FolvanVfsIOCopyResult &result, Outcome &outcome,
                 GError **error)
  {
    outcome = Outcome::SKIPPED;
    guint flags = 0;
    const bool local = !in_trash(node.source.get()) && !in_trash(target);
    /* a file is only seen to be taken once it is copied: where that is likely (not in a
     * folder this job made), a look first spares copying it for nothing; a copy onto
     * itself makes a duplicate instead */
    bool look_first = local && !fresh_parent && S_ISREG(node.id.mode) &&
                      !folvan_vfs_path_equal(node.source.get(), target);
    for (;;) {
      if (cancelled())
        return cancel_error(nullptr, error);
      GError *err = nullptr;
      FolvanVfsPath *made = nullptr;
      result.batch = s_.batch;
      result.source_regular = local && S_ISREG(node.id.mode);
      result.source_dev = (guint64)node.id.dev;
      result.source_ino = (guint64)node.id.ino;
      if (std::exchange(look_first, false) && target_exists(target)) {
        err = g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_EXIST, "");
      } else if (_folvan_vfs_io_copy_file(node.source.get(), target, &made, on_progress, this,
                                          flags, &result, &err)) {
        actual.reset(made);
        outcome = Outcome::COPIED;
        return true;
      }
      if (g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_EXIST)) {
        if (_folvan_vfs_io_same_file(node.source.get(), target)) {
          /* replacing would remove the very data to be copied */
          g_error_free(err);
          err = same_file_error(s_.move, node.source.get(), target);
        } else {
          g_error_free(err);
          FolvanVfsJobResponse answer =
              _folvan_vfs_job_ask_replace(base_, node.source.get(), target);
          if (answer == FOLVAN_VFS_JOB_RESPONSE_NO)
            return true;
          if (answer == FOLVAN_VFS_JOB_RESPONSE_YES) {
            if (in_trash(node.source.get()) || in_trash(target)) {
              /* the trash store has no replacing copy: the old item goes first */
              if (!_folvan_vfs_io_remove(target, FOLVAN_VFS_IO_REMOVE_IGNORE_ENOENT, error))
                return false;
            } else {
              /* the old item stays until what replaces it is complete */
              flags |= FOLVAN_VFS_IO_COPY_REPLACE;
            }
            if (s_.move && !rename_replaced(node, target, top, outcome, error))
              return false;
            if (outcome == Outcome::MOVED)
              return true;
            if (outcome == Outcome::SKIPPED_REPLACE) {
              outcome = Outcome::SKIPPED;
              return true;
            }
          }
          continue;
        }
      }
      if (cancelled())
        return cancel_error(err, error);
      /* a full disk ends the transfer, except for a replace: the old file is still there,
       * and what comes next may fit */
      if (g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_NOSPC) && !(flags & FOLVAN_VFS_IO_COPY_REPLACE)) {
        g_propagate_error(error, err);
        return false;
      }
      FolvanVfsJobResponse answer = _folvan_vfs_job_ask_skip(base_, "%s", err->message);
      g_error_free(err);
      if (answer != FOLVAN_VFS_JOB_RESPONSE_RETRY)
        return true;
    }
  }

  /* After a replace, a move on one file system is still a rename, which takes the old
   * item's place in one step. FALSE with error for a failure that copying cannot mend. */
  bool rename_replaced(Node &node, FolvanVfsPath *target, bool top, Outcome &outcome,
                       GError **error)
  {
    FolvanVfsPath *actual = nullptr;
    gboolean copy_instead = FALSE;
    GError *err = nullptr;
    if (!_folvan_vfs_io_try_move_file(node.source.get(), target, TRUE, &actual, &copy_instead,
                                      &err)) {
      if (copy_instead) {
        g_error_free(err);
        return true;
      }
      FolvanVfsJobResponse answer = _folvan_vfs_job_ask_skip(base_, "%s", err->message);
      g_error_free(err);
      if (answer == FOLVAN_VFS_JOB_RESPONSE_RETRY)
        return rename_replaced(node, target, top, outcome, error);
      outcome = Outcome::SKIPPED_REPLACE;
      return true;
    }
    outcome = Outcome::MOVED;
    if (top)
      s_.new_files = g_list_prepend(s_.new_files, actual);
    else
      folvan_vfs_path_unref(actual);
    progress(node.tree_size);
    node.children.clear();
    return true;
  }

  static bool in_trash(FolvanVfsPath *path)
  {
    return folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH;
  }

  static bool target_exists(FolvanVfsPath *target)
  {
    gchar name[FOLVAN_VFS_PATH_MAXSTRLEN];
    struct stat st;
    return folvan_vfs_path_to_string(target, name, sizeof name, nullptr) >= 0 &&
           lstat(name, &st) == 0;
  }

  /* Removes a moved source from the folder that holds it (dirfd, checked when it was
   * opened), only if it still is the file that was copied; a folder that still holds
   * something stays without a question. */
  void remove_source(Node &node, int dirfd)
  {
    bool trash = in_trash(node.source.get());
    if (!trash && dirfd < 0)
      return; /* its folder is not the one collected any more: nothing there is ours */
    for (;;) {
      GError *err = nullptr;
      if (trash ? _folvan_vfs_io_remove(node.source.get(), FOLVAN_VFS_IO_REMOVE_IGNORE_ENOENT, &err)
                : folvan::io::remove_checked(dirfd, folvan_vfs_path_get_name(node.source.get()),
                                             node.id, node.source.get(), &err))
        return;
      bool keep = g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_FAILED);
      FolvanVfsJobResponse answer =
          keep ? FOLVAN_VFS_JOB_RESPONSE_YES : _folvan_vfs_job_ask_skip(base_, "%s", err->message);
      g_error_free(err);
      if (answer != FOLVAN_VFS_JOB_RESPONSE_RETRY)
        return;
    }
  }

  /* Transfers node to target; FALSE with error ends the transfer. complete tells whether the
   * node and everything in it arrived. source_dirfd is the folder holding the source (for a
   * move's removal; -1 when it cannot be reached safely); fresh_parent, that the folder
   * receiving target was made by this job. */
  bool transfer_node(Node &node, FolvanVfsPath *target, bool top, bool fresh_parent,
                     int source_dirfd, bool &complete, GError **error)
  {
    complete = false;
    tell_target(node.source.get(), target);
    PathPtr actual;
    FolvanVfsIOCopyResult result{};
    Outcome outcome;
    if (!copy_node(node, target, top, fresh_parent, actual, result, outcome, error))
      return false;
    const bool fresh = result.created_folder;
    if (outcome != Outcome::COPIED) {
      complete = outcome == Outcome::MOVED;
      return true;
    }

    /* a folder that replaces a file is filled under its temporary name */
    PathPtr building(result.temporary != nullptr ? folvan_vfs_path_new(result.temporary, nullptr)
                                                 : nullptr);
    FolvanVfsPath *into = building ? building.get() : actual.get();
    Fd source_folder(s_.move && !node.children.empty() ? open_source_child(node, source_dirfd)
                                                       : -1);
    bool all_arrived = true, ok = true;
    for (auto &child : node.children) {
      PathPtr child_target(
          folvan_vfs_path_relative(into, folvan_vfs_path_get_name(child.source.get())));
      bool child_complete;
      if (!transfer_node(child, child_target.get(), false, fresh, source_folder.get(),
                         child_complete, error)) {
        ok = false;
        break;
      }
      all_arrived = all_arrived && child_complete;
    }
    /* a folder gets its own mode once its contents are in, also when that was cut short */
    GError *err = nullptr;
    if (!_folvan_vfs_io_finish_folder(actual.get(), &result, ok && !cancelled(), &err)) {
      if (ok) {
        g_propagate_error(error, err);
        return false;
      }
      g_error_free(err);
    }
    node.children.clear();
    if (!ok)
      return false;

    if (top)
      s_.new_files = folvan_vfs_path_list_prepend(s_.new_files, actual.get());
    if (s_.move && all_arrived)
      remove_source(node, source_dirfd);
    complete = all_arrived;
    return true;
  }

  /* The source folder of node, opened from the folder holding it without following a link
   * and checked to be the folder collected; -1 otherwise (its entries then stay). */
  static int open_source_child(const Node &node, int dirfd)
  {
    if (dirfd < 0)
      return -1;
    int fd = openat(dirfd, folvan_vfs_path_get_name(node.source.get()),
                    O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) < 0 || st.st_dev != node.id.dev || st.st_ino != node.id.ino)) {
      close(fd);
      return -1;
    }
    return fd;
  }

  FolvanVfsJob *base_;
  TransferState &s_;
};

void transfer_job_execute(FolvanVfsJob *job)
{
  Transfer(FOLVAN_VFS_TRANSFER_JOB(job)).run();
}

} // namespace

static void folvan_vfs_transfer_job_finalize(GObject *object)
{
  delete FOLVAN_VFS_TRANSFER_JOB(object)->state;
  G_OBJECT_CLASS(folvan_vfs_transfer_job_parent_class)->finalize(object);
}

static void folvan_vfs_transfer_job_init(FolvanVfsTransferJob *job)
{
  job->state = new TransferState;
}

static void folvan_vfs_transfer_job_class_init(FolvanVfsTransferJobClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_transfer_job_finalize;
  FOLVAN_VFS_JOB_CLASS(klass)->execute = transfer_job_execute;
}

FolvanVfsJob *_folvan_vfs_transfer_job_new(FolvanVfsPathList *source_path_list,
                                           FolvanVfsPathList *target_path_list, gboolean move,
                                           GError **error)
{
  g_return_val_if_fail(g_list_length(source_path_list) == g_list_length(target_path_list), NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);

  std::vector<Pair> pairs;
  for (GList *s = source_path_list, *t = target_path_list; s != nullptr; s = s->next, t = t->next) {
    auto *source = static_cast<FolvanVfsPath *>(s->data);
    auto *target = static_cast<FolvanVfsPath *>(t->data);
    if (folvan_vfs_path_is_root(source) || folvan_vfs_path_is_root(target)) {
      _folvan_vfs_set_g_error_not_supported(error);
      return nullptr;
    }
    if (move && folvan_vfs_path_equal(source, target))
      continue;
    pairs.push_back(Pair{Node{folvan::ref_path(source)}, folvan::ref_path(target)});
  }
  auto *job =
      static_cast<FolvanVfsTransferJob *>(g_object_new(FOLVAN_VFS_TYPE_TRANSFER_JOB, nullptr));
  job->state->move = move;
  job->state->pairs = std::move(pairs);
  return FOLVAN_VFS_JOB(job);
}

namespace
{

FolvanVfsJob *launch_transfer(FolvanVfsPathList *sources, FolvanVfsPathList *targets, gboolean move,
                              GError **error)
{
  FolvanVfsJob *job = _folvan_vfs_transfer_job_new(sources, targets, move, error);
  if (job == nullptr)
    return nullptr;
  if (folvan_vfs_job_launch(job) == nullptr) {
    g_object_unref(job);
    return nullptr;
  }
  return job;
}

PathListPtr single(FolvanVfsPath *path)
{
  return PathListPtr(folvan_vfs_path_list_append(nullptr, path));
}

} // namespace

FolvanVfsJob *folvan_vfs_copy_files(FolvanVfsPathList *source_path_list,
                                    FolvanVfsPathList *target_path_list, GError **error)
{
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  return launch_transfer(source_path_list, target_path_list, FALSE, error);
}

FolvanVfsJob *folvan_vfs_copy_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                   GError **error)
{
  g_return_val_if_fail(source_path != NULL, NULL);
  g_return_val_if_fail(target_path != NULL, NULL);
  return folvan_vfs_copy_files(single(source_path).get(), single(target_path).get(), error);
}

FolvanVfsJob *folvan_vfs_move_files(FolvanVfsPathList *source_path_list,
                                    FolvanVfsPathList *target_path_list, GError **error)
{
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  return launch_transfer(source_path_list, target_path_list, TRUE, error);
}

FolvanVfsJob *folvan_vfs_move_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                   GError **error)
{
  g_return_val_if_fail(source_path != NULL, NULL);
  g_return_val_if_fail(target_path != NULL, NULL);
  return folvan_vfs_move_files(single(source_path).get(), single(target_path).get(), error);
}
