// FolvanVfsJob: the worker pool, the main-loop source of each job that delivers its signals,
// and the question helpers. Every signal reaches its handlers on the main thread with the
// toolkit's global lock held.
//
// A worker talks to the main loop in two ways. A synchronous emission collects its
// arguments into values, publishes them as the job's pending emission and waits on the
// shared condition until the main loop has run the handlers (their return value comes back
// through the same record). A notification collects its values into the job's queue, where
// a newer one of the same signal and detail replaces the older; the job's source delivers
// the queue when the main loop next looks (at most 200 ms later).

#include "vfs/jobs/folvan-vfs-job.h"
#include "vfs/jobs/folvan-vfs-job-private.h"
#include "vfs/core/folvan-vfs-private.h"

#include <gobject/gvaluecollector.h>

#include <atomic>

#include "vfs/core/folvan-vfs-marshal-private.h"
#include "vfs/io/folvan-vfs-monitor.h"

namespace {

// Runs jobs on a thread pool and carries their signals to the main thread. A launch gives the job
// a main-loop source that owns a reference and puts the job into the pool; the worker executes it
// while the source watches its private record for notifications, a pending emission or the end.
// One mutex guards that shared state, and one condition wakes workers waiting for an emission. The
// question helpers build on the synchronous emission and remember lasting answers per job. The
// pool must be created before the first launch, and shutdown drains the launched jobs before
// freeing it.
constexpr guint MAX_THREADS = 8;
// Bounds the delay of notifications, which do not wake the main loop; an emission and the end of a
// job do.
constexpr guint POLL_INTERVAL_MS = 200;

/* answer flags, set by the question helpers and never cleared */
constexpr guint ANSWER_OVERWRITE_ALL = 1u << 0;
// The two lasting answers about existing files serve the overwrite and the replace question alike.
// They are not both set, because the first one ends further questions of this kind.
constexpr guint ANSWER_SKIP_ALL_EXISTING = 1u << 1;
constexpr guint ANSWER_SKIP_ALL_ERRORS = 1u << 2;

enum {
  ASK,
  ASK_REPLACE,
  ERROR,
  FINISHED,
  INFO_MESSAGE,
  INFOS_READY,
  NEW_FILES,
  PERCENT,
  LAST_SIGNAL,
};

guint job_signals[LAST_SIGNAL];

/* process-wide state of the job system */
GThreadPool *job_pool;          /* owned; NULL outside init/shutdown */
GMutex job_mutex;               /* guards every job's queue, emission and running flag */
GCond job_cond;                 /* broadcast after every synchronous emission */
std::atomic<guint> n_launched;  /* launched jobs whose source has not been finalised */

/* Argument values of one emission; values[0] is the job. */
struct Values {
  // Owned, but without a destructor: copying the struct shares the array, so exactly one holder
  // may call clear().
  GValue *values = nullptr;
  guint n_values = 0;

  void clear()
  {
    for (guint i = 0; i < n_values; ++i)
      g_value_unset(values + i);
    g_free(values);
    values = nullptr;
    n_values = 0;
  }
};

// Filled by the worker and delivered by the job's source. Its first value holds a reference on the
// job, so a forgotten notification would keep the job alive.
struct Notification {
  guint signal_id;
  GQuark detail;
  Values values;
};

// Lives on the worker's stack in _folvan_vfs_job_emit, which returns once pending is false; the
// main thread must not touch the record after that.
struct Emission {
  guint signal_id;
  GQuark detail;
  Values values;
  GValue return_value = G_VALUE_INIT;
  bool has_return = false;
  bool pending = true; /* cleared by the main thread when the handlers have run */
};

// The GSource has to come first, because GLib allocates the whole by size and the callbacks cast
// the source pointer back to this type.
struct JobSource {
  GSource source;
  FolvanVfsJob *job; /* owned reference */
};

} // namespace

struct _FolvanVfsJobPrivate {
  GSList *notifications; /* Notification*, newest first; guarded by job_mutex */
  Emission *emission;    /* the worker's pending emission, or NULL; guarded by job_mutex */
  // Also TRUE while the job still waits in the pool for a free thread.
  gboolean running;      /* from launch until execute returned; guarded by job_mutex */
  guint answer_flags;    /* worker only */
  FolvanVfsPathList *total_paths; /* borrowed */
  guint n_total_paths;
  guint n_processed;               /* counter, never a position lookup */
  FolvanVfsPathList *last_processed;
};

G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(FolvanVfsJob, folvan_vfs_job, G_TYPE_OBJECT)

namespace {

/* Collects the signal's arguments from var_args into values with the job first; FALSE (with
 * the values cleared) when an argument cannot be collected. */
bool collect_values(FolvanVfsJob *job, const GSignalQuery &query, va_list var_args,
                    Values &out)
{
  // Slot 0 is the instance, as g_signal_emitv expects, so a signal with two parameters needs three
  // values.
  out.n_values = query.n_params + 1;
  out.values = g_new0(GValue, out.n_values);
  g_value_init(out.values, G_TYPE_FROM_INSTANCE(job));
  g_value_set_object(out.values, job);
  for (guint n = 0; n < query.n_params; ++n) {
    gchar *error = nullptr;
    GType type = query.param_types[n] & ~G_SIGNAL_TYPE_STATIC_SCOPE;
    // With no flags given, strings and boxed values are copied and objects referenced, but a
    // G_TYPE_POINTER parameter carries just the address. What it points to must live until the
    // handlers have run: a synchronous emission waits for that, a queued notification does not.
    G_VALUE_COLLECT_INIT(out.values + n + 1, type, var_args, 0, &error);
    if (error != nullptr) {
      g_critical("%s: %s", G_STRLOC, error);
      g_free(error);
      // Limits clear() to the slots filled before the failure: if the parameter at n = 1 fails,
      // two slots are unset, the job and the first parameter.
      out.n_values = n + 1;
      out.clear();
      return false;
    }
  }
  return true;
}

void free_notification(gpointer data)
{
  auto *n = static_cast<Notification *>(data);
  n->values.clear();
  delete n;
}

// Ready when there is something to deliver, and also when the job has ended, since dispatch must
// still emit the finished signal and remove the source. The worker can change all this at any
// moment, so it is read under one lock. Otherwise the main loop may sleep for one polling
// interval.
gboolean job_source_prepare(GSource *source, gint *timeout)
{
  FolvanVfsJob *job = reinterpret_cast<JobSource *>(source)->job;
  g_mutex_lock(&job_mutex);
  gboolean ready = !job->priv->running || job->priv->notifications != nullptr ||
                   (job->priv->emission != nullptr && job->priv->emission->pending);
  g_mutex_unlock(&job_mutex);
  *timeout = ready ? 0 : (gint)POLL_INTERVAL_MS;
  return ready;
}

// The worker may have added work while the main loop slept, so the same test is made again.
gboolean job_source_check(GSource *source)
{
  gint timeout;
  return job_source_prepare(source, &timeout);
}

// One round delivers the queued notifications, then at most one synchronous emission, and the
// finished signal once the worker has ended. Handlers run without job_mutex, so the worker can go
// on queueing meanwhile and a handler that needs the mutex does not block itself.
gboolean job_source_dispatch(GSource *source, GSourceFunc, gpointer)
{
  FolvanVfsJob *job = reinterpret_cast<JobSource *>(source)->job;
  FolvanVfsJobPrivate *priv = job->priv;

  /* (a) the queued notifications, oldest first; newer ones wait for the next round */
  g_mutex_lock(&job_mutex);
  // Entries are added at the front, so reversing restores the order of queueing. Taking the whole
  // list at once leaves the worker an empty queue and keeps the lock short.
  GSList *queued = g_slist_reverse(std::exchange(priv->notifications, nullptr));
  g_mutex_unlock(&job_mutex);
  for (GSList *l = queued; l != nullptr; l = l->next) {
    auto *n = static_cast<Notification *>(l->data);
    _folvan_vfs_main_lock_enter();
    g_signal_emitv(n->values.values, n->signal_id, n->detail, nullptr);
    _folvan_vfs_main_lock_leave();
  }
  g_slist_free_full(queued, free_notification);

  /* (b) the synchronous emission the worker waits for */
  g_mutex_lock(&job_mutex);
  // Read under the same lock as the emission. A worker that waits for an emission is still inside
  // execute, so running is TRUE then.
  gboolean running = priv->running;
  Emission *emission = (priv->emission != nullptr && priv->emission->pending) ? priv->emission
                                                                              : nullptr;
  g_mutex_unlock(&job_mutex);
  if (running && emission != nullptr) {
    _folvan_vfs_main_lock_enter();
    g_signal_emitv(emission->values.values, emission->signal_id, emission->detail,
                   emission->has_return ? &emission->return_value : nullptr);
    _folvan_vfs_main_lock_leave();
    g_mutex_lock(&job_mutex);
    // The return value is already in the record. Pointer and flag change under the mutex the
    // worker waits with, so it cannot miss the wake-up; after the unlock the record may be gone
    // with its stack frame.
    priv->emission = nullptr;
    emission->pending = false;
    // Workers of different jobs wait on the same condition. Waking a single one could pick the
    // wrong worker, so all wake and each tests its own pending flag.
    g_cond_broadcast(&job_cond);
    g_mutex_unlock(&job_mutex);
    return G_SOURCE_CONTINUE;
  }

  /* (c) still working */
  if (running)
    return G_SOURCE_CONTINUE;

  /* (d) done */
  _folvan_vfs_main_lock_enter();
  // The source still holds its reference here, so the job outlives a handler that drops the
  // caller's.
  g_signal_emit(job, job_signals[FINISHED], 0);
  _folvan_vfs_main_lock_leave();
  return G_SOURCE_REMOVE;
}

// Drops the source's reference, which may be the last, so the toolkit lock is held for whatever
// the job's finalisation touches. The count goes down after that, so shutdown does not move on
// before the release.
void job_source_finalize(GSource *source)
{
  FolvanVfsJob *job = std::exchange(reinterpret_cast<JobSource *>(source)->job, nullptr);
  _folvan_vfs_main_lock_enter();
  g_object_unref(job);
  _folvan_vfs_main_lock_leave();
  n_launched.fetch_sub(1);
}

GSourceFuncs job_source_funcs = {
    job_source_prepare, job_source_check, job_source_dispatch, job_source_finalize,
    nullptr,            nullptr,
};

// Entry point on the pool thread. It owns no reference of its own: the source keeps the job alive
// until it has seen running as FALSE.
void job_worker(gpointer data, gpointer)
{
  auto *job = static_cast<FolvanVfsJob *>(data);
  FOLVAN_VFS_JOB_GET_CLASS(job)->execute(job);

  /* notifications left now would arrive after the job's last word: drop them; freeing them
   * here, under the lock, keeps the last reference with the source on the main thread */
  g_mutex_lock(&job_mutex);
  g_slist_free_full(std::exchange(job->priv->notifications, nullptr), free_notification);
  job->priv->running = FALSE;
  g_mutex_unlock(&job_mutex);
  /* the job may be gone from here on */
  g_main_context_wakeup(nullptr);
}

// Class default, run last and so reached only when no ordinary handler has answered before it. An
// unanswered question therefore cancels the job.
FolvanVfsJobResponse real_ask(FolvanVfsJob *, const gchar *, FolvanVfsJobResponse)
{
  return FOLVAN_VFS_JOB_RESPONSE_CANCEL;
}

// Fallback for front ends that handle only the plain question: it puts the replacement into words
// and emits the ask signal. It already runs inside an emission on the main thread, so it emits
// directly instead of going through _folvan_vfs_job_emit.
FolvanVfsJobResponse real_ask_replace(FolvanVfsJob *job, FolvanVfsInfo *, FolvanVfsInfo *target)
{
  folvan::CharPtr name;
  if (folvan_vfs_path_get_scheme(target->path) == FOLVAN_VFS_PATH_SCHEME_TRASH) {
    name.reset(folvan_vfs_path_dup_uri(target->path));
  } else {
    folvan::CharPtr filename(folvan_vfs_path_dup_string(target->path));
    name.reset(g_filename_display_name(filename.get()));
  }
  folvan::CharPtr message(g_strdup_printf(
      "The file \"%s\" already exists. Would you like to replace it?\n\n"
      "If you replace an existing file, its contents will be overwritten.",
      name.get()));
  guint response = FOLVAN_VFS_JOB_RESPONSE_CANCEL;
  g_signal_emit(job, job_signals[ASK], 0, message.get(),
                (guint)(FOLVAN_VFS_JOB_RESPONSE_YES | FOLVAN_VFS_JOB_RESPONSE_YES_ALL |
                        FOLVAN_VFS_JOB_RESPONSE_NO | FOLVAN_VFS_JOB_RESPONSE_NO_ALL |
                        FOLVAN_VFS_JOB_RESPONSE_CANCEL),
                &response);
  return (FolvanVfsJobResponse)response;
}

// Blocks the worker until the question is answered. The answer starts as CANCEL, so an emission
// that could not be made cancels the job too. Setting the flag here lets callers just leave their
// inner loop after a CANCEL.
FolvanVfsJobResponse ask(FolvanVfsJob *job, const gchar *message, guint choices)
{
  guint response = FOLVAN_VFS_JOB_RESPONSE_CANCEL;
  _folvan_vfs_job_emit(job, job_signals[ASK], 0, message, choices, &response);
  if (response == FOLVAN_VFS_JOB_RESPONSE_CANCEL)
    folvan_vfs_job_cancel(job);
  return (FolvanVfsJobResponse)response;
}

FolvanVfsJobResponse ask_format(FolvanVfsJob *job, const gchar *question, guint choices,
                                const gchar *format, va_list var_args)
{
  return _folvan_vfs_job_ask_valist(job, format, var_args, question,
                                    (FolvanVfsJobResponse)choices);
}

void wait_for_monitor()
{
  folvan::ObjectPtr<FolvanVfsMonitor> monitor(folvan_vfs_monitor_get_default());
  folvan_vfs_monitor_wait(monitor.get());
}

} // namespace

static void folvan_vfs_job_finalize(GObject *object)
{
  FolvanVfsJob *job = FOLVAN_VFS_JOB(object);
  g_slist_free_full(std::exchange(job->priv->notifications, nullptr), free_notification);
  G_OBJECT_CLASS(folvan_vfs_job_parent_class)->finalize(object);
}

static void folvan_vfs_job_init(FolvanVfsJob *job)
{
  // GObject hands out private data filled with zeros, so a new job has no queue, no pending
  // emission and no lasting answers, and is not running.
  job->priv = static_cast<FolvanVfsJobPrivate *>(folvan_vfs_job_get_instance_private(job));
}

static void folvan_vfs_job_class_init(FolvanVfsJobClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->finalize = folvan_vfs_job_finalize;
  // The ask and ask-replace signals find these defaults through their class offsets, so a subclass
  // can put its own functions in their place.
  klass->ask = real_ask;
  klass->ask_replace = real_ask_replace;

  /* "ask": a question with the allowed answers; the first handler's answer counts */
  job_signals[ASK] = g_signal_new(
      "ask", G_TYPE_FROM_CLASS(klass), (GSignalFlags)(G_SIGNAL_RUN_LAST | G_SIGNAL_NO_HOOKS),
      G_STRUCT_OFFSET(FolvanVfsJobClass, ask), g_signal_accumulator_first_wins, nullptr,
      _folvan_vfs_marshal_FLAGS__STRING_FLAGS, FOLVAN_VFS_TYPE_VFS_JOB_RESPONSE, 2, G_TYPE_STRING,
      FOLVAN_VFS_TYPE_VFS_JOB_RESPONSE);
  /* "ask-replace": the source and the existing target */
  job_signals[ASK_REPLACE] = g_signal_new(
      "ask-replace", G_TYPE_FROM_CLASS(klass),
      (GSignalFlags)(G_SIGNAL_RUN_LAST | G_SIGNAL_NO_HOOKS),
      G_STRUCT_OFFSET(FolvanVfsJobClass, ask_replace), g_signal_accumulator_first_wins, nullptr,
      _folvan_vfs_marshal_FLAGS__BOXED_BOXED, FOLVAN_VFS_TYPE_VFS_JOB_RESPONSE, 2,
      FOLVAN_VFS_TYPE_INFO, FOLVAN_VFS_TYPE_INFO);
  /* "error": a GError* owned by the job */
  job_signals[ERROR] =
      g_signal_new("error", G_TYPE_FROM_CLASS(klass), G_SIGNAL_NO_HOOKS, 0, nullptr, nullptr,
                   g_cclosure_marshal_VOID__POINTER, G_TYPE_NONE, 1, G_TYPE_POINTER);
  job_signals[FINISHED] =
      g_signal_new("finished", G_TYPE_FROM_CLASS(klass), G_SIGNAL_NO_HOOKS, 0, nullptr, nullptr,
                   g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
  job_signals[INFO_MESSAGE] =
      g_signal_new("info-message", G_TYPE_FROM_CLASS(klass), G_SIGNAL_NO_HOOKS, 0, nullptr,
                   nullptr, g_cclosure_marshal_VOID__STRING, G_TYPE_NONE, 1, G_TYPE_STRING);
  /* "infos-ready": a GList* of FolvanVfsInfo; a handler returning TRUE takes it over */
  job_signals[INFOS_READY] = g_signal_new(
      "infos-ready", G_TYPE_FROM_CLASS(klass), G_SIGNAL_NO_HOOKS, 0,
      g_signal_accumulator_true_handled, nullptr, _folvan_vfs_marshal_BOOLEAN__POINTER,
      G_TYPE_BOOLEAN, 1, G_TYPE_POINTER);
  /* "new-files": a FolvanVfsPathList* owned by the job */
  job_signals[NEW_FILES] =
      g_signal_new("new-files", G_TYPE_FROM_CLASS(klass), G_SIGNAL_NO_HOOKS, 0, nullptr, nullptr,
                   g_cclosure_marshal_VOID__POINTER, G_TYPE_NONE, 1, G_TYPE_POINTER);
  job_signals[PERCENT] =
      g_signal_new("percent", G_TYPE_FROM_CLASS(klass), G_SIGNAL_NO_HOOKS, 0, nullptr, nullptr,
                   g_cclosure_marshal_VOID__DOUBLE, G_TYPE_NONE, 1, G_TYPE_DOUBLE);
}

// Returns the same pointer without adding a reference for the caller, or NULL when the job is
// already running or there is no pool. The source's reference, the count and the running flag are
// all in place before the push, because the worker may finish before the next statement here runs.
FolvanVfsJob *folvan_vfs_job_launch(FolvanVfsJob *job)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_JOB(job), NULL);
  g_return_val_if_fail(!job->priv->running, NULL);
  g_return_val_if_fail(job_pool != NULL, NULL);

  GSource *source = g_source_new(&job_source_funcs, sizeof(JobSource));
  reinterpret_cast<JobSource *>(source)->job = static_cast<FolvanVfsJob *>(g_object_ref(job));
  g_source_set_priority(source, G_PRIORITY_HIGH);
  g_source_set_name(source, G_OBJECT_TYPE_NAME(job));

  n_launched.fetch_add(1);
  g_mutex_lock(&job_mutex);
  // Set after the push, this could overwrite the FALSE of a quick worker, and the source would
  // wait for an end that has already passed.
  job->priv->running = TRUE;
  g_mutex_unlock(&job_mutex);
  g_thread_pool_push(job_pool, job, nullptr);
  // Attaching after the push loses nothing, since prepare looks at the job's state and not at past
  // wake-ups. With the unref that follows, the main context alone keeps the source.
  g_source_attach(source, nullptr);
  g_source_unref(source);
  return job;
}

// Only raises the flag. The worker stops when it next tests it, so a step under way is finished
// first. The access is atomic because another thread may be reading.
void folvan_vfs_job_cancel(FolvanVfsJob *job)
{
  g_return_if_fail(FOLVAN_VFS_IS_JOB(job));
  g_atomic_int_set(&job->cancelled, TRUE);
}

gboolean folvan_vfs_job_cancelled(const FolvanVfsJob *job)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_JOB(job), FALSE);
  return g_atomic_int_get(&job->cancelled);
}

// Runs a signal's handlers on the main thread and returns when they are done. If the arguments
// cannot be collected, nothing is emitted and the return location keeps the caller's initial
// value, which is why the callers start it with CANCEL or FALSE.
void _folvan_vfs_job_emit(FolvanVfsJob *job, guint signal_id, GQuark signal_detail, ...)
{
  g_return_if_fail(FOLVAN_VFS_IS_JOB(job));
  GSignalQuery query;
  g_signal_query(signal_id, &query);
  g_return_if_fail(query.signal_id != 0);

  va_list var_args;
  va_start(var_args, signal_detail);
  Emission emission;
  emission.signal_id = signal_id;
  emission.detail = signal_detail;
  if (!collect_values(job, query, var_args, emission.values)) {
    va_end(var_args);
    return;
  }
  GType return_type = query.return_type & ~G_SIGNAL_TYPE_STATIC_SCOPE;
  if (return_type != G_TYPE_NONE) {
    g_value_init(&emission.return_value, return_type);
    emission.has_return = true;
  }

  if (g_main_context_is_owner(g_main_context_default())) {
    /* called from the main loop itself: waiting for it would never end */
    g_signal_emitv(emission.values.values, signal_id, signal_detail,
                   emission.has_return ? &emission.return_value : nullptr);
  } else {
    g_mutex_lock(&job_mutex);
    // Published before the wake-up, so the source finds it pending at its next look. A job has one
    // worker, and that worker blocks here, so a single slot is enough.
    job->priv->emission = &emission;
    g_main_context_wakeup(nullptr);
    while (emission.pending)
      g_cond_wait(&job_cond, &job_mutex);
    g_mutex_unlock(&job_mutex);
  }

  if (emission.has_return) {
    gchar *error = nullptr;
    G_VALUE_LCOPY(&emission.return_value, var_args, 0, &error);
    if (error != nullptr) {
      g_critical("%s: %s", G_STRLOC, error);
      g_free(error);
    }
    g_value_unset(&emission.return_value);
  }
  va_end(var_args);
  emission.values.clear();
}

// Queues without waiting. Replacing in place leaves one entry per signal and detail: twenty file
// names between two deliveries end as one entry with the last name, at the queue position of the
// first.
void _folvan_vfs_job_notify_valist(FolvanVfsJob *job, guint signal_id, GQuark signal_detail,
                                   va_list var_args)
{
  g_return_if_fail(FOLVAN_VFS_IS_JOB(job));
  GSignalQuery query;
  g_signal_query(signal_id, &query);
  g_return_if_fail(query.signal_id != 0);

  /* a queued notification of the same signal takes the new arguments in place: progress
   * is reported per item, and this is its common case */
  g_mutex_lock(&job_mutex);
  for (GSList *l = job->priv->notifications; l != nullptr; l = l->next) {
    auto *n = static_cast<Notification *>(l->data);
    if (n->signal_id != signal_id || n->detail != signal_detail)
      continue;
    bool collected = true;
    for (guint i = 0; i < query.n_params && collected; ++i) {
      GValue *value = n->values.values + i + 1;
      GType type = G_VALUE_TYPE(value);
      // Unsetting releases the old content but also clears the type, which is why the type was
      // read beforehand.
      g_value_unset(value);
      gchar *error = nullptr;
      G_VALUE_COLLECT_INIT(value, type, var_args, 0, &error);
      if (error != nullptr) {
        g_critical("%s: %s", G_STRLOC, error);
        g_free(error);
        // An initialised, empty value keeps the array usable for delivery and for clear(); the
        // parameters after it keep their old content.
        g_value_init(value, type);
        collected = false;
      }
    }
    g_mutex_unlock(&job_mutex);
    return;
  }
  g_mutex_unlock(&job_mutex);

  // Collected without the lock, as nobody else can see the new entry yet. The main thread may
  // empty the queue in between, but no second entry for this signal can slip in, because
  // notifications come from the job's own worker.
  Values values;
  if (!collect_values(job, query, var_args, values))
    return;
  g_mutex_lock(&job_mutex);
  job->priv->notifications = g_slist_prepend(job->priv->notifications,
                                             new Notification{signal_id, signal_detail, values});
  g_mutex_unlock(&job_mutex);
}

void _folvan_vfs_job_notify(FolvanVfsJob *job, guint signal_id, GQuark signal_detail, ...)
{
  va_list var_args;
  va_start(var_args, signal_detail);
  _folvan_vfs_job_notify_valist(job, signal_id, signal_detail, var_args);
  va_end(var_args);
}

// Joins the formatted text, a full stop and, after a blank line, the question; without a question
// just the text and the full stop remain. The text itself should therefore not end in a full stop.
FolvanVfsJobResponse _folvan_vfs_job_ask_valist(FolvanVfsJob *job, const gchar *format,
                                                va_list var_args, const gchar *question,
                                                FolvanVfsJobResponse choices)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_JOB(job), FOLVAN_VFS_JOB_RESPONSE_CANCEL);
  g_return_val_if_fail(format != NULL, FOLVAN_VFS_JOB_RESPONSE_CANCEL);
  folvan::CharPtr text(g_strdup_vprintf(format, var_args));
  folvan::CharPtr message(question != nullptr
                              ? g_strconcat(text.get(), ".\n\n", question, nullptr)
                              : g_strconcat(text.get(), ".", nullptr));
  return ask(job, message.get(), choices);
}

// A cancelled job gets CANCEL first, then a lasting answer is used, and only then is the user
// asked. An answer for all files is stored and handed back as plain YES or NO, so callers need no
// case for it.
FolvanVfsJobResponse _folvan_vfs_job_ask_overwrite(FolvanVfsJob *job, const gchar *format, ...)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_JOB(job), FOLVAN_VFS_JOB_RESPONSE_CANCEL);
  if (folvan_vfs_job_cancelled(job))
    return FOLVAN_VFS_JOB_RESPONSE_CANCEL;
  if (job->priv->answer_flags & ANSWER_OVERWRITE_ALL)
    return FOLVAN_VFS_JOB_RESPONSE_YES;
  if (job->priv->answer_flags & ANSWER_SKIP_ALL_EXISTING)
    return FOLVAN_VFS_JOB_RESPONSE_NO;

  va_list var_args;
  va_start(var_args, format);
  FolvanVfsJobResponse response = ask_format(
      job, "Do you want to overwrite it?",
      FOLVAN_VFS_JOB_RESPONSE_YES | FOLVAN_VFS_JOB_RESPONSE_YES_ALL | FOLVAN_VFS_JOB_RESPONSE_NO |
          FOLVAN_VFS_JOB_RESPONSE_NO_ALL | FOLVAN_VFS_JOB_RESPONSE_CANCEL,
      format, var_args);
  va_end(var_args);

  if (response == FOLVAN_VFS_JOB_RESPONSE_YES_ALL) {
    job->priv->answer_flags |= ANSWER_OVERWRITE_ALL;
    return FOLVAN_VFS_JOB_RESPONSE_YES;
  }
  if (response == FOLVAN_VFS_JOB_RESPONSE_NO_ALL) {
    job->priv->answer_flags |= ANSWER_SKIP_ALL_EXISTING;
    return FOLVAN_VFS_JOB_RESPONSE_NO;
  }
  return response;
}

// Follows the same order as the overwrite question, but shows the user both files. Their infos are
// loaded on the worker, and only when no flag has settled the matter.
FolvanVfsJobResponse _folvan_vfs_job_ask_replace(FolvanVfsJob *job, FolvanVfsPath *source_path,
                                                 FolvanVfsPath *target_path)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_JOB(job), FOLVAN_VFS_JOB_RESPONSE_CANCEL);
  g_return_val_if_fail(source_path != NULL, FOLVAN_VFS_JOB_RESPONSE_CANCEL);
  g_return_val_if_fail(target_path != NULL, FOLVAN_VFS_JOB_RESPONSE_CANCEL);
  if (folvan_vfs_job_cancelled(job))
    return FOLVAN_VFS_JOB_RESPONSE_CANCEL;
  if (job->priv->answer_flags & ANSWER_OVERWRITE_ALL)
    return FOLVAN_VFS_JOB_RESPONSE_YES;
  if (job->priv->answer_flags & ANSWER_SKIP_ALL_EXISTING)
    return FOLVAN_VFS_JOB_RESPONSE_NO;

  folvan::InfoPtr source_info(folvan_vfs_info_new_for_path(source_path, nullptr));
  // Without a readable source there is nothing to put in the target's place, so the answer is NO.
  // A missing target gives RETRY instead, since the caller's next attempt may find the way free.
  if (!source_info)
    return FOLVAN_VFS_JOB_RESPONSE_NO;
  folvan::InfoPtr target_info(folvan_vfs_info_new_for_path(target_path, nullptr));
  if (!target_info)
    return FOLVAN_VFS_JOB_RESPONSE_RETRY; /* it vanished meanwhile */

  guint response = FOLVAN_VFS_JOB_RESPONSE_CANCEL;
  _folvan_vfs_job_emit(job, job_signals[ASK_REPLACE], 0, source_info.get(), target_info.get(),
                       &response);
  switch (response) {
  case FOLVAN_VFS_JOB_RESPONSE_CANCEL:
    folvan_vfs_job_cancel(job);
    return FOLVAN_VFS_JOB_RESPONSE_CANCEL;
  case FOLVAN_VFS_JOB_RESPONSE_NO_ALL:
    job->priv->answer_flags |= ANSWER_SKIP_ALL_EXISTING;
    return FOLVAN_VFS_JOB_RESPONSE_NO;
  case FOLVAN_VFS_JOB_RESPONSE_YES_ALL:
    job->priv->answer_flags |= ANSWER_OVERWRITE_ALL;
    return FOLVAN_VFS_JOB_RESPONSE_YES;
  default:
    return (FolvanVfsJobResponse)response;
  }
}

gboolean _folvan_vfs_job_skips_all_errors(FolvanVfsJob *job)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_JOB(job), FALSE);
  return (job->priv->answer_flags & ANSWER_SKIP_ALL_ERRORS) != 0;
}

// Has a lasting flag of its own, so skipping all errors does not decide about existing files.
FolvanVfsJobResponse _folvan_vfs_job_ask_skip(FolvanVfsJob *job, const gchar *format, ...)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_JOB(job), FOLVAN_VFS_JOB_RESPONSE_CANCEL);
  if (folvan_vfs_job_cancelled(job))
    return FOLVAN_VFS_JOB_RESPONSE_CANCEL;
  if (job->priv->answer_flags & ANSWER_SKIP_ALL_ERRORS)
    return FOLVAN_VFS_JOB_RESPONSE_YES;

  va_list var_args;
  va_start(var_args, format);
  FolvanVfsJobResponse response =
      ask_format(job, "Do you want to skip it?",
                 FOLVAN_VFS_JOB_RESPONSE_YES | FOLVAN_VFS_JOB_RESPONSE_YES_ALL |
                     FOLVAN_VFS_JOB_RESPONSE_CANCEL | FOLVAN_VFS_JOB_RESPONSE_RETRY,
                 format, var_args);
  va_end(var_args);

  switch (response) {
  case FOLVAN_VFS_JOB_RESPONSE_YES_ALL:
    job->priv->answer_flags |= ANSWER_SKIP_ALL_ERRORS;
    return FOLVAN_VFS_JOB_RESPONSE_YES;
  case FOLVAN_VFS_JOB_RESPONSE_YES:
  case FOLVAN_VFS_JOB_RESPONSE_CANCEL:
  case FOLVAN_VFS_JOB_RESPONSE_RETRY:
    return response;
  // An answer that was not offered becomes 0. Callers that test only for RETRY then treat it like
  // a skip, and the job is not cancelled.
  default:
    return (FolvanVfsJobResponse)0;
  }
}

// Only the pointer travels to the handlers, so the error must stay valid until this call returns;
// it is not freed here.
void folvan_vfs_job_error(FolvanVfsJob *job, GError *error)
{
  g_return_if_fail(FOLVAN_VFS_IS_JOB(job));
  g_return_if_fail(error != NULL);
  _folvan_vfs_job_emit(job, job_signals[ERROR], 0, error);
}

void _folvan_vfs_job_info_message(FolvanVfsJob *job, const gchar *message)
{
  g_return_if_fail(FOLVAN_VFS_IS_JOB(job));
  g_return_if_fail(message != NULL);
  _folvan_vfs_job_notify(job, job_signals[INFO_MESSAGE], 0, message);
}

void _folvan_vfs_job_percent(FolvanVfsJob *job, gdouble percent)
{
  g_return_if_fail(FOLVAN_VFS_IS_JOB(job));
  _folvan_vfs_job_notify(job, job_signals[PERCENT], 0, CLAMP(percent, 0.0, 100.0));
}

// The result decides who owns the list afterwards: TRUE means a handler took it over, while FALSE,
// also the result without any handler, leaves it with the caller.
gboolean folvan_vfs_job_infos_ready(FolvanVfsJob *job, GList *info_list)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_JOB(job), FALSE);
  gboolean handled = FALSE;
  _folvan_vfs_job_emit(job, job_signals[INFOS_READY], 0, info_list, &handled);
  return handled;
}

void _folvan_vfs_job_new_files(FolvanVfsJob *job, FolvanVfsPathList *path_list)
{
  g_return_if_fail(FOLVAN_VFS_IS_JOB(job));
  if (path_list == nullptr)
    return;
  /* the GUI should learn of the files from the monitor before it learns of them from us */
  wait_for_monitor();
  _folvan_vfs_job_emit(job, job_signals[NEW_FILES], 0, path_list);
}

// Starts a new count. The length is taken once, so a progress report does not have to walk the
// list for each item.
void _folvan_vfs_job_set_total_paths(FolvanVfsJob *job, FolvanVfsPathList *total_paths)
{
  g_return_if_fail(FOLVAN_VFS_IS_JOB(job));
  job->priv->total_paths = total_paths;
  job->priv->n_total_paths = g_list_length(total_paths);
  job->priv->n_processed = 0;
  job->priv->last_processed = nullptr;
}

// Announces the item's name and, at positions divisible by eight, the share of the list begun
// before it. Without a total list only the name is sent.
void _folvan_vfs_job_process_path(FolvanVfsJob *job, FolvanVfsPathList *current_path)
{
  g_return_if_fail(FOLVAN_VFS_IS_JOB(job));
  g_return_if_fail(current_path != NULL);
  FolvanVfsJobPrivate *priv = job->priv;

  /* most names need no conversion for display */
  const gchar *raw = folvan_vfs_path_get_name(static_cast<FolvanVfsPath *>(current_path->data));
  if (g_utf8_validate(raw, -1, nullptr)) {
    _folvan_vfs_job_info_message(job, raw);
  } else {
    folvan::CharPtr name(
        folvan_vfs_path_dup_display_name(static_cast<FolvanVfsPath *>(current_path->data)));
    _folvan_vfs_job_info_message(job, name.get());
  }

  if (priv->total_paths == nullptr || priv->n_total_paths == 0)
    return;
  /* a retry of the same element does not advance the count */
  guint position = priv->n_processed;
  // Compares list elements, not paths, so the same path listed twice counts twice. Positions start
  // at 0: with 20 items, reports come at positions 0, 8 and 16 as 0, 40 and 80 percent.
  if (current_path != priv->last_processed) {
    priv->last_processed = current_path;
    position = priv->n_processed++;
  } else if (position > 0) {
    // The count already includes this element, so its position is one less: retrying the ninth
    // item, with nine counted, gives 8 again.
    --position;
  }
  if (position % 8 == 0)
    _folvan_vfs_job_percent(job, (position * 100.0) / priv->n_total_paths);
}

void _folvan_vfs_job_init(void)
{
  g_return_if_fail(job_pool == NULL);
  // The threads are not exclusive to this pool. At most eight jobs execute at once; a ninth waits
  // although it is marked as running, and a job waiting for an answer keeps its thread.
  job_pool = g_thread_pool_new(job_worker, nullptr, MAX_THREADS, FALSE, nullptr);
}

// The main loop has to go on running here, because workers may be waiting for emissions that only
// it can deliver; waiting for the pool first could block forever.
void _folvan_vfs_job_shutdown(void)
{
  g_return_if_fail(job_pool != NULL);
  /* let every launched job deliver its "finished" */
  while (n_launched.load() > 0)
    g_main_context_iteration(nullptr, TRUE);
  // The sources are gone by now, but a worker may still be on its way out of job_worker; the last
  // argument makes the call wait for it.
  g_thread_pool_free(std::exchange(job_pool, nullptr), FALSE, TRUE);
}

guint _folvan_vfs_job_n_launched(void) { return n_launched.load(); }
