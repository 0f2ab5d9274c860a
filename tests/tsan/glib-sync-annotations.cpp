// Linked into every program of the ThreadSanitizer build, and only there.
//
// GLib's locks are futexes and its reference counts atomics inside an uninstrumented library,
// so ThreadSanitizer sees none of the ordering they give: every hand-over through a GMutex,
// the job pool or a timeout would look like a race. The definitions below take the place of
// GLib's for the calls made by our own code (GLib's internal calls keep binding to its own),
// forward to GLib's, and tell the sanitizer which ordering the call gives. Nothing is
// suppressed: a race in our code still shows, only the false ones of invisible sync do not.

#include <dlfcn.h>
#include <glib-object.h>

extern "C" {
void __tsan_acquire(void *addr);
void __tsan_release(void *addr);
/* the toolkit's lock, declared here: programs without the toolkit never reach it */
void gdk_threads_enter(void);
void gdk_threads_leave(void);
}

namespace
{

template <typename F> F next(const char *name)
{
  void *symbol = dlsym(RTLD_NEXT, name);
  if (symbol == nullptr)
    g_error("tsan annotations: %s not found", name);
  return reinterpret_cast<F>(symbol);
}

#define REAL(name) static const auto real = next<decltype(&name)>(#name)

/* the toolkit lock is one lock whatever its implementation */
char toolkit_lock;
/* the default main context's own lock, taken by GLib when a source is added from any thread
 * and around each iteration of the loop */
char context_lock;

/* A callback handed to the main loop, with the order its adder established. */
struct Handover {
  GSourceFunc func;
  gpointer data;
  GDestroyNotify notify;
};

gboolean handover_call(gpointer p)
{
  auto *h = static_cast<Handover *>(p);
  __tsan_acquire(h);
  gboolean again = h->func(h->data);
  __tsan_release(h);
  return again;
}

void handover_free(gpointer p)
{
  auto *h = static_cast<Handover *>(p);
  __tsan_acquire(h);
  if (h->notify != nullptr)
    h->notify(h->data);
  delete h;
}

Handover *handover_new(GSourceFunc func, gpointer data, GDestroyNotify notify)
{
  auto *h = new Handover{func, data, notify};
  __tsan_release(h);
  return h;
}

struct PoolFunc {
  GFunc func;
  gpointer user_data;
};

void pool_call(gpointer data, gpointer p)
{
  auto *f = static_cast<PoolFunc *>(p);
  __tsan_acquire(data);
  f->func(data, f->user_data);
}

} // namespace

extern "C" {

void g_mutex_lock(GMutex *mutex)
{
  REAL(g_mutex_lock);
  real(mutex);
  __tsan_acquire(mutex);
}

gboolean g_mutex_trylock(GMutex *mutex)
{
  REAL(g_mutex_trylock);
  gboolean locked = real(mutex);
  if (locked)
    __tsan_acquire(mutex);
  return locked;
}

void g_mutex_unlock(GMutex *mutex)
{
  REAL(g_mutex_unlock);
  __tsan_release(mutex);
  real(mutex);
}

void g_rec_mutex_lock(GRecMutex *mutex)
{
  REAL(g_rec_mutex_lock);
  real(mutex);
  __tsan_acquire(mutex);
}

void g_rec_mutex_unlock(GRecMutex *mutex)
{
  REAL(g_rec_mutex_unlock);
  __tsan_release(mutex);
  real(mutex);
}

void g_cond_wait(GCond *cond, GMutex *mutex)
{
  REAL(g_cond_wait);
  __tsan_release(mutex);
  real(cond, mutex);
  __tsan_acquire(mutex);
}

gboolean g_cond_wait_until(GCond *cond, GMutex *mutex, gint64 end_time)
{
  REAL(g_cond_wait_until);
  __tsan_release(mutex);
  gboolean signalled = real(cond, mutex, end_time);
  __tsan_acquire(mutex);
  return signalled;
}

gboolean(g_once_init_enter)(volatile void *location)
{
  REAL(g_once_init_enter);
  gboolean first = real(location);
  __tsan_acquire(const_cast<void *>(location));
  return first;
}

void(g_once_init_leave)(volatile void *location, gsize result)
{
  REAL(g_once_init_leave);
  __tsan_release(const_cast<void *>(location));
  real(location, result);
}

/* reference counts are read-modify-writes: each one orders after all earlier ones */
gpointer(g_object_ref)(gpointer object)
{
  REAL(g_object_ref);
  __tsan_release(object);
  __tsan_acquire(object);
  return real(object);
}

void g_object_unref(gpointer object)
{
  REAL(g_object_unref);
  __tsan_release(object);
  __tsan_acquire(object);
  real(object);
}

void gdk_threads_enter(void)
{
  REAL(gdk_threads_enter);
  real();
  __tsan_acquire(&toolkit_lock);
}

void gdk_threads_leave(void)
{
  REAL(gdk_threads_leave);
  __tsan_release(&toolkit_lock);
  real();
}

GThreadPool *g_thread_pool_new(GFunc func, gpointer user_data, gint max_threads, gboolean exclusive,
                               GError **error)
{
  REAL(g_thread_pool_new);
  /* one per pool, for the life of the process */
  return real(pool_call, new PoolFunc{func, user_data}, max_threads, exclusive, error);
}

gboolean g_thread_pool_push(GThreadPool *pool, gpointer data, GError **error)
{
  REAL(g_thread_pool_push);
  __tsan_release(data);
  return real(pool, data, error);
}

guint g_idle_add_full(gint priority, GSourceFunc function, gpointer data, GDestroyNotify notify)
{
  REAL(g_idle_add_full);
  __tsan_acquire(&context_lock);
  guint id = real(priority, handover_call, handover_new(function, data, notify), handover_free);
  __tsan_release(&context_lock);
  return id;
}

gboolean g_main_context_iteration(GMainContext *context, gboolean may_block)
{
  REAL(g_main_context_iteration);
  __tsan_acquire(&context_lock);
  gboolean dispatched = real(context, may_block);
  __tsan_release(&context_lock);
  return dispatched;
}

guint g_idle_add(GSourceFunc function, gpointer data)
{
  return g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, function, data, nullptr);
}

guint g_timeout_add_full(gint priority, guint interval, GSourceFunc function, gpointer data,
                         GDestroyNotify notify)
{
  REAL(g_timeout_add_full);
  __tsan_acquire(&context_lock);
  guint id = real(priority, interval, handover_call, handover_new(function, data, notify),
                  handover_free);
  __tsan_release(&context_lock);
  return id;
}

guint g_timeout_add(guint interval, GSourceFunc function, gpointer data)
{
  return g_timeout_add_full(G_PRIORITY_DEFAULT, interval, function, data, nullptr);
}

} // extern "C"
