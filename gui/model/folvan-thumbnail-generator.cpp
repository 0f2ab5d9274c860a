/*
 * Produces thumbnails and image sizes for files on one background thread and installs the results
 * on the main thread. A request is built on the main thread with everything the worker needs,
 * waits in a queue served newest first, is processed without the lock and then moves to the reply
 * list, which an idle callback empties. File refreshes follow the same path: prepared on the main
 * thread, loaded by the worker, finished on delivery. The queue lock guards what both threads
 * share, and no request is freed by the worker.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <string.h>
#include <utility>

#include "base/folvan-owned.h"
#include "gui/model/folvan-file-monitor.h"
#include "gui/model/folvan-thumbnail-generator.h"

// The worker sleeps on the condition while there is nothing to do and is woken by every
// enqueue and by finalisation, which joins it: a request is never torn down half done, and
// an idle generator costs no CPU. Replies are handed back on the main loop in batches, one
// idle callback per batch, so the views see one "files-changed" per batch.

namespace {

/* Delivery runs below the redraws of the views. */
constexpr gint kDeliveryPriority = 300;

// One job, owned by one list at a time: the queue, the replies or a list of dropped requests.
// Whoever takes it off the last list frees it on the main thread.
struct Request {
  // Zeroed at creation, so a request the worker gives up on early is delivered as having no valid
  // size.
  FolvanVfsImageMetaData meta; /* filled by the worker */
  FolvanFile *source;          /* owned */
  FolvanFile *target;          /* owned; may be source */
  FolvanVfsInfo *source_info;  /* owned */
  FolvanVfsInfo *target_info;  /* owned */
  FolvanFileRefresh *source_refresh;
  FolvanFileRefresh *target_refresh; /* NULL when target is source */
  // Key under which the image is attached to target; 0 means that no image is kept.
  GQuark image_key;
  GdkPixbuf *image; /* owned, or NULL */
  // Set under the queue lock. From then on the worker uses the request without the lock, so
  // queue_request must neither unlink nor free it.
  gboolean in_progress;
  // FALSE asks for the refreshed information and the pixel size only.
  gboolean make_thumbnail;
};

/* Main thread only: file objects are released where they live. */
void request_free(Request *r)
{
  folvan_file_refresh_free(r->source_refresh);
  folvan_file_refresh_free(r->target_refresh);
  folvan_vfs_info_unref(r->source_info);
  folvan_vfs_info_unref(r->target_info);
  if (r->image != nullptr)
    g_object_unref(r->image);
  g_object_unref(r->source);
  g_object_unref(r->target);
  g_free(r);
}

void request_list_free(GList *list)
{
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(request_free));
}

} // namespace

// The worker holds a plain pointer to this object, not a reference, so a running thread does not
// keep it alive; finalisation therefore has to join the thread before it frees anything.
struct _FolvanThumbnailGenerator {
  GObject __parent__;
  FolvanVfsThumbFactory *factory; /* owned, or NULL */
  GThread *thread;                /* joinable; guarded by queue_lock */
  GMutex queue_lock;
  GCond cond;
  GQueue queue;     /* Request*, newest at the head; guarded by queue_lock */
  GList *replies;   /* Request*, newest first; guarded by queue_lock */
  guint delivery_id; /* 0 when no delivery is pending; guarded by queue_lock */
  gboolean stop;    /* guarded by queue_lock */
  gboolean paused;  /* guarded by queue_lock */
  guint batches;    /* main thread */
};

G_DEFINE_TYPE(FolvanThumbnailGenerator, folvan_thumbnail_generator, G_TYPE_OBJECT)

namespace {

gboolean deliver_replies(gpointer data);

/* TRUE while someone besides the request still holds the source: a file nobody shows any
 * more is not worth the work. */
gboolean source_still_wanted(const Request *r)
{
  const gint refs = g_atomic_int_get(&G_OBJECT(r->source)->ref_count);
  // The request holds one reference as source and one as target, so a file serving as both starts
  // at two. The count is a snapshot, read atomically because the main thread may change it
  // meanwhile.
  return r->source != r->target ? refs > 1 : refs > 2;
}

// The caller owns the returned string. Paths outside the file scheme may have no local name, which
// probe_dimensions checks for.
gchar *local_filename(FolvanVfsPath *path)
{
  if (folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_FILE)
    return folvan_vfs_path_dup_string(path);
  return folvan_vfs_path_dup_local_string(path, nullptr);
}

/* Reads the pixel size from the image's header without decoding it. */
void probe_dimensions(Request *r, const FolvanVfsInfo *info)
{
  if (!g_str_has_prefix(folvan_vfs_mime_info_get_name(info->mime_info), "image"))
    return;
  folvan::CharPtr filename(local_filename(info->path));
  if (!filename)
    return;
  gint width = 0, height = 0;
  if (gdk_pixbuf_get_file_info(filename.get(), &width, &height) != nullptr && width >= 1 &&
      height >= 1) {
    r->meta.width = width;
    r->meta.height = height;
    r->meta.valid = 1;
  } else {
    r->meta.width = r->meta.height = r->meta.valid = 0;
  }
}

/* Worker thread: the slow part of one request. */
void process(FolvanThumbnailGenerator *self, Request *r)
{
  folvan_file_refresh_load(r->source_refresh);
  if (r->target_refresh != nullptr)
    folvan_file_refresh_load(r->target_refresh);
  const FolvanVfsInfo *info = folvan_file_refresh_get_info(r->source_refresh);
  // Without freshly loaded information, work goes on with what the file held when the request was
  // made.
  if (info == nullptr)
    info = r->source_info;
  if (info->type != FOLVAN_VFS_FILE_TYPE_REGULAR && info->type != FOLVAN_VFS_FILE_TYPE_DIRECTORY)
    return;
  if (!source_still_wanted(r))
    return;
  if (r->make_thumbnail && self->factory != nullptr) {
    GdkPixbuf *image = folvan_vfs_thumb_factory_generate_thumbnail_wmeta_at(
        self->factory, info, nullptr, &r->meta, sizeof r->meta);
    // The image is kept only if there is a key to store it under; otherwise its reference is
    // dropped here.
    if (image != nullptr && r->image_key != 0)
      r->image = image;
    else if (image != nullptr)
      g_object_unref(image);
    // If the factory reported the original size, the header need not be read again. This holds
    // even when it returned no image.
    if (r->meta.width > 0 && r->meta.height > 0) {
      r->meta.valid = 1;
      return;
    }
  }
  probe_dimensions(r, info);
}

// Holds the queue lock except while processing, so the main thread can enqueue during slow work.
// Stopping leaves unserved requests in the queue for finalisation to free.
gpointer worker(gpointer data)
{
  auto *self = static_cast<FolvanThumbnailGenerator *>(data);
  g_mutex_lock(&self->queue_lock);
  for (;;) {
    // Tested in a loop because a wait can end without cause, and because a wake-up may come while
    // the generator is still paused.
    while (!self->stop && (self->paused || g_queue_is_empty(&self->queue)))
      g_cond_wait(&self->cond, &self->queue_lock);
    if (self->stop)
      break;
    // The request stays queued while it is processed, so that queue_request can see that its
    // source is already being worked on.
    auto *r = static_cast<Request *>(g_queue_peek_head(&self->queue));
    r->in_progress = TRUE;
    g_mutex_unlock(&self->queue_lock);

    process(self, r);

    g_mutex_lock(&self->queue_lock);
    // Searched for rather than popped: newer requests may have been pushed in front of it in the
    // meantime.
    g_queue_remove(&self->queue, r);
    self->replies = g_list_prepend(self->replies, r);
    // Only the first reply of a batch schedules a delivery; later ones join it. The lock is still
    // held, so the callback cannot clear the id before it has been stored.
    if (self->delivery_id == 0)
      self->delivery_id = g_idle_add_full(kDeliveryPriority, deliver_replies, self, nullptr);
  }
  g_mutex_unlock(&self->queue_lock);
  return nullptr;
}

// Consumes the request. Pointers handed on are exchanged for nullptr, so that request_free does
// not release them a second time.
void deliver_one(Request *r)
{
  // The target takes over the image reference and drops it when the key is set again or the file
  // is finalised.
  if (r->make_thumbnail && r->image != nullptr && r->image_key != 0)
    g_object_set_qdata_full(G_OBJECT(r->target), r->image_key, std::exchange(r->image, nullptr),
                            g_object_unref);
  const FolvanFileImageMetaData meta = {r->meta.width, r->meta.height, r->meta.valid != 0};
  folvan_file_set_image_meta_data(r->target, &meta);
  const gboolean source_installed =
      folvan_file_refresh_finish(r->source, std::exchange(r->source_refresh, nullptr));
  if (r->target_refresh != nullptr)
    folvan_file_refresh_finish(r->target, std::exchange(r->target_refresh, nullptr));
  folvan_file_changed(r->target);
  // A separate source is announced only if its refresh was installed, whereas the target is
  // announced in any case.
  if (r->source != r->target && source_installed)
    folvan_file_changed(r->source);
  request_free(r);
}

gboolean deliver_replies(gpointer data)
{
  auto *self = static_cast<FolvanThumbnailGenerator *>(data);
  g_mutex_lock(&self->queue_lock);
  // Replies were prepended, so reversing delivers them in the order they were finished. The list
  // is detached and the id cleared in one locked step: a reply that arrives later schedules its
  // own delivery.
  GList *replies = g_list_reverse(std::exchange(self->replies, nullptr));
  self->delivery_id = 0;
  // The lock must be released before files are announced, since a handler that enqueues again
  // would take the same non-recursive mutex.
  g_mutex_unlock(&self->queue_lock);

  self->batches++;
  // A plain GLib idle callback runs without the GDK lock, so it is taken here for the handlers
  // that touch widgets.
  gdk_threads_enter();
  folvan_file_monitor_block();
  for (GList *l = replies; l != nullptr; l = l->next)
    deliver_one(static_cast<Request *>(l->data));
  g_list_free(replies);
  folvan_file_monitor_unblock();
  gdk_threads_leave();
  return G_SOURCE_REMOVE;
}

// Runs on the main thread. It takes the references to the files and their current information up
// front, so the worker need not ask the file objects for them.
Request *request_new(FolvanFile *source, FolvanFile *target, GQuark image_key,
                     gboolean make_thumbnail)
{
  auto *r = g_new0(Request, 1);
  r->source = FOLVAN_FILE(g_object_ref(source));
  r->target = FOLVAN_FILE(g_object_ref(target));
  r->source_info = folvan_vfs_info_ref(folvan_file_get_info(source));
  r->target_info = folvan_vfs_info_ref(folvan_file_get_info(target));
  r->source_refresh = folvan_file_refresh_prepare(source);
  if (target != source)
    r->target_refresh = folvan_file_refresh_prepare(target);
  r->image_key = image_key;
  r->make_thumbnail = make_thumbnail;
  return r;
}

/* Main thread. Returns the requests that left the queue, to be freed without the lock. */
GList *queue_request(FolvanThumbnailGenerator *self, Request *r, gint limit)
{
  GList *dropped = nullptr;
  for (GList *l = self->queue.head; l != nullptr; l = l->next) {
    auto *old = static_cast<Request *>(l->data);
    if (old->source != r->source)
      continue;
    // The source is being processed right now, so the new request itself is returned for freeing
    // and the queue stays as it is.
    if (old->in_progress)
      return g_list_prepend(nullptr, r);
    g_queue_delete_link(&self->queue, l);
    dropped = g_list_prepend(dropped, old);
    break;
  }
  g_queue_push_head(&self->queue, r);

  // Trims from the old end; a limit of 0 or less means no bound. With limit 2 and 4 requests,
  // those at index 2 and 3 go, unless one is in progress, in which case the queue stays longer
  // than the limit.
  if (limit > 0 && self->queue.length > (guint)limit) {
    GList *l = g_queue_peek_nth_link(&self->queue, (guint)limit);
    while (l != nullptr) {
      GList *next = l->next;
      auto *old = static_cast<Request *>(l->data);
      if (!old->in_progress) {
        // The dropped request will never be delivered, so its target goes back to the unknown
        // state.
        folvan_file_set_thumb_state(old->target, FOLVAN_FILE_THUMB_STATE_UNKNOWN);
        g_queue_delete_link(&self->queue, l);
        dropped = g_list_prepend(dropped, old);
      }
      l = next;
    }
  }
  return dropped;
}

// Takes ownership of r, which may itself be among the requests freed at the end.
void enqueue(FolvanThumbnailGenerator *self, Request *r, gint limit)
{
  g_mutex_lock(&self->queue_lock);
  GList *dropped = queue_request(self, r, limit);
  // The thread is started by the first request. If that fails, the request stays queued and the
  // next enqueue tries again.
  if (self->thread == nullptr) {
    folvan::ErrorPtr err;
    self->thread = g_thread_try_new("folvan-thumbnailer", worker, self, err.out());
    if (self->thread == nullptr)
      g_warning("Failed to launch thumbnail generator thread: %s", err->message);
  }
  g_cond_signal(&self->cond);
  g_mutex_unlock(&self->queue_lock);
  // Freed after unlocking, because dropping the last reference to a file can run other code.
  request_list_free(dropped);
}

} // namespace

static void folvan_thumbnail_generator_finalize(GObject *object)
{
  auto *self = FOLVAN_THUMBNAIL_GENERATOR(object);
  g_mutex_lock(&self->queue_lock);
  self->stop = TRUE;
  g_cond_broadcast(&self->cond);
  // Taken out under the lock but joined after it: the worker needs the lock to notice the stop, so
  // joining while holding it would never end. A request in progress is finished first.
  GThread *thread = std::exchange(self->thread, nullptr);
  g_mutex_unlock(&self->queue_lock);
  if (thread != nullptr)
    g_thread_join(thread);

  /* the worker is gone: nothing below races with it */
  if (self->delivery_id != 0)
    g_source_remove(self->delivery_id);
  // Frees the links as well as the requests, so the queue is set back to empty afterwards.
  request_list_free(self->queue.head);
  g_queue_init(&self->queue);
  request_list_free(std::exchange(self->replies, nullptr));
  if (self->factory != nullptr)
    g_object_unref(self->factory);
  g_cond_clear(&self->cond);
  g_mutex_clear(&self->queue_lock);
  G_OBJECT_CLASS(folvan_thumbnail_generator_parent_class)->finalize(object);
}

static void folvan_thumbnail_generator_init(FolvanThumbnailGenerator *self)
{
  g_mutex_init(&self->queue_lock);
  g_cond_init(&self->cond);
  g_queue_init(&self->queue);
}

static void folvan_thumbnail_generator_class_init(FolvanThumbnailGeneratorClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_thumbnail_generator_finalize;
}

// The factory is optional: without one, requests for thumbnails yield only refreshed information
// and pixel sizes.
FolvanThumbnailGenerator *folvan_thumbnail_generator_new(FolvanVfsThumbFactory *factory)
{
  g_return_val_if_fail(factory == NULL || FOLVAN_VFS_IS_THUMB_FACTORY(factory), NULL);
  auto *self =
      FOLVAN_THUMBNAIL_GENERATOR(g_object_new(FOLVAN_TYPE_THUMBNAIL_GENERATOR, nullptr));
  if (factory != nullptr)
    self->factory = FOLVAN_VFS_THUMB_FACTORY(g_object_ref(factory));
  return self;
}

// A NULL target means that the source receives its own thumbnail. A limit above 0 bounds the
// queue, at the cost of the oldest waiting requests.
void folvan_thumbnail_generator_enqueue(FolvanThumbnailGenerator *generator, FolvanFile *source,
                                        FolvanFile *target, GQuark image_key, gint limit)
{
  g_return_if_fail(FOLVAN_IS_THUMBNAIL_GENERATOR(generator));
  g_return_if_fail(FOLVAN_IS_FILE(source));
  g_return_if_fail(target == NULL || FOLVAN_IS_FILE(target));
  enqueue(generator, request_new(source, target != nullptr ? target : source, image_key, TRUE),
          limit);
}

void folvan_thumbnail_generator_enqueue_info(FolvanThumbnailGenerator *generator,
                                             FolvanFile *file, gint limit)
{
  g_return_if_fail(FOLVAN_IS_THUMBNAIL_GENERATOR(generator));
  g_return_if_fail(FOLVAN_IS_FILE(file));
  // Key 0 and no thumbnail: the worker goes straight to reading the size.
  enqueue(generator, request_new(file, file, 0, FALSE), limit);
}

// Pausing keeps the worker from starting another request; the one in progress is completed and
// finished replies are still delivered. The signal lets a waiting worker check the flag again.
void _folvan_thumbnail_generator_set_paused(FolvanThumbnailGenerator *generator, gboolean paused)
{
  g_return_if_fail(FOLVAN_IS_THUMBNAIL_GENERATOR(generator));
  g_mutex_lock(&generator->queue_lock);
  generator->paused = paused;
  g_cond_signal(&generator->cond);
  g_mutex_unlock(&generator->queue_lock);
}

// Includes the request in progress, but not replies awaiting delivery.
guint _folvan_thumbnail_generator_queue_length(FolvanThumbnailGenerator *generator)
{
  g_return_val_if_fail(FOLVAN_IS_THUMBNAIL_GENERATOR(generator), 0);
  g_mutex_lock(&generator->queue_lock);
  guint n = generator->queue.length;
  g_mutex_unlock(&generator->queue_lock);
  return n;
}

guint _folvan_thumbnail_generator_batches(FolvanThumbnailGenerator *generator)
{
  g_return_val_if_fail(FOLVAN_IS_THUMBNAIL_GENERATOR(generator), 0);
  // Read without the lock, as the counter is changed only by the delivery callback on the main
  // thread.
  return generator->batches;
}

// TRUE from the first successful start until finalisation, also while the worker is idle or
// paused.
gboolean _folvan_thumbnail_generator_has_thread(FolvanThumbnailGenerator *generator)
{
  g_return_val_if_fail(FOLVAN_IS_THUMBNAIL_GENERATOR(generator), FALSE);
  g_mutex_lock(&generator->queue_lock);
  gboolean has = generator->thread != nullptr;
  g_mutex_unlock(&generator->queue_lock);
  return has;
}
