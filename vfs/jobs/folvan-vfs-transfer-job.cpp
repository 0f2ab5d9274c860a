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

#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "pexa/pexa-error.h"
#include "vfs/core/folvan-vfs-error.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-transfer.h"
#include "vfs/io/folvan-vfs-io-util.h"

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
};

/* One source and, once collected, everything below it. */
struct Node {
  PathPtr source;
  std::vector<Node> children;
  guint64 tree_size = 0; /* of the node and everything below it */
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
  gint64 last_percent = 0;                /* monotonic time of the last report */
  gint64 last_info = 0;

  ~TransferState() { folvan_vfs_path_list_free(new_files); }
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
      _folvan_vfs_job_error(base_, error);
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

  Phase rename()
  {
    _folvan_vfs_job_info_message(base_, _("Collecting files..."));
    auto renamed = [&](Pair &pair) {
      FolvanVfsPath *actual = nullptr;
      if (!_folvan_vfs_io_move_file(pair.node.source.get(), pair.target.get(), &actual, nullptr))
        return false; /* copied below instead */
      s_.new_files = g_list_prepend(s_.new_files, actual);
      return true;
    };
    s_.pairs.erase(std::remove_if(s_.pairs.begin(), s_.pairs.end(), renamed), s_.pairs.end());
    return Phase::COLLECT;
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
    for (auto &pair : s_.pairs) {
      GError *err = nullptr;
      bool complete;
      if (!transfer_node(pair.node, pair.target.get(), true, complete, &err)) {
        fail(err);
        break;
      }
    }
    return Phase::REPORT;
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
  bool copy_node(Node &node, FolvanVfsPath *target, bool top, PathPtr &actual,
                 FolvanVfsIOCopyResult &result, Outcome &outcome, GError **error)
  {
    outcome = Outcome::SKIPPED;
    for (;;) {
      if (cancelled())
        return cancel_error(nullptr, error);
      GError *err = nullptr;
      FolvanVfsPath *made = nullptr;
      if (_folvan_vfs_io_copy_file(node.source.get(), target, &made, on_progress, this, &result,
                                   &err)) {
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
            if (!_folvan_vfs_io_remove(target, FOLVAN_VFS_IO_REMOVE_IGNORE_ENOENT, error))
              return false;
            if (s_.move && rename_replaced(node, target, top)) {
              outcome = Outcome::MOVED;
              return true;
            }
          }
          continue;
        }
      }
      if (cancelled())
        return cancel_error(err, error);
      if (g_error_matches(err, G_FILE_ERROR, G_FILE_ERROR_NOSPC)) {
        g_propagate_error(error, err);
        return false;
      }
      FolvanVfsJobResponse answer = _folvan_vfs_job_ask_skip(base_, "%s", err->message);
      g_error_free(err);
      if (answer != FOLVAN_VFS_JOB_RESPONSE_RETRY)
        return true;
    }
  }

  /* After a replace, a move on one file system is still a rename. */
  bool rename_replaced(Node &node, FolvanVfsPath *target, bool top)
  {
    FolvanVfsPath *actual = nullptr;
    if (!_folvan_vfs_io_move_file(node.source.get(), target, &actual, nullptr))
      return false;
    if (top)
      s_.new_files = g_list_prepend(s_.new_files, actual);
    else
      folvan_vfs_path_unref(actual);
    progress(node.tree_size);
    node.children.clear();
    return true;
  }

  /* Removes a moved source; a folder that still holds something stays without a question. */
  void remove_source(Node &node)
  {
    for (;;) {
      GError *err = nullptr;
      if (_folvan_vfs_io_remove(node.source.get(), FOLVAN_VFS_IO_REMOVE_IGNORE_ENOENT, &err))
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
   * node and everything in it arrived. */
  bool transfer_node(Node &node, FolvanVfsPath *target, bool top, bool &complete, GError **error)
  {
    complete = false;
    tell_target(node.source.get(), target);
    PathPtr actual;
    FolvanVfsIOCopyResult result{};
    Outcome outcome;
    if (!copy_node(node, target, top, actual, result, outcome, error))
      return false;
    if (outcome != Outcome::COPIED) {
      complete = outcome == Outcome::MOVED;
      return true;
    }

    bool all_arrived = true, ok = true;
    for (auto &child : node.children) {
      PathPtr child_target(
          folvan_vfs_path_relative(actual.get(), folvan_vfs_path_get_name(child.source.get())));
      bool child_complete;
      if (!transfer_node(child, child_target.get(), false, child_complete, error)) {
        ok = false;
        break;
      }
      all_arrived = all_arrived && child_complete;
    }
    /* a folder gets its own mode once its contents are in, also when that was cut short */
    _folvan_vfs_io_finish_folder(actual.get(), &result);
    node.children.clear();
    if (!ok)
      return false;

    if (top)
      s_.new_files = folvan_vfs_path_list_prepend(s_.new_files, actual.get());
    if (s_.move && all_arrived)
      remove_source(node);
    complete = all_arrived;
    return true;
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
