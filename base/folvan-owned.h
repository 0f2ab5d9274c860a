#pragma once
// Move-only owners for GLib allocations and references: the early return frees for us.

#include <glib-object.h>
#include <utility>

namespace folvan {

/* Owns one allocation or reference of T, released with Free. */
template <typename T, void (*Free)(T *)> class Owned
{
public:
  Owned() = default;
  explicit Owned(T *p) noexcept : p_(p) {}
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;
  Owned(Owned &&o) noexcept : p_(o.release()) {}
  Owned &operator=(Owned &&o) noexcept
  {
    reset(o.release());
    return *this;
  }
  ~Owned() { reset(); }

  T *get() const noexcept { return p_; }
  T *operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  /* Gives up ownership: returns the pointer, which the caller now owns. */
  T *release() noexcept { return std::exchange(p_, nullptr); }

  void reset(T *p = nullptr) noexcept
  {
    T *old = std::exchange(p_, p);
    if (old != nullptr)
      Free(old);
  }

  /* Frees the current value and returns the slot, for C out-parameters. */
  T **out() noexcept
  {
    reset();
    return &p_;
  }

private:
  T *p_ = nullptr;
};

namespace detail {
inline void free_chars(gchar *p) { g_free(p); }
template <typename T> inline void unref_object(T *p) { g_object_unref(p); }
inline void free_error(GError *e) { g_error_free(e); }
inline void free_strv(gchar **v) { g_strfreev(v); }
} // namespace detail

/* A g_free'd string. */
using CharPtr = Owned<gchar, detail::free_chars>;
/* A NULL-terminated string array freed with g_strfreev. */
using StrvPtr = Owned<gchar *, detail::free_strv>;
/* An error out-value: pass err.out() to the C function. */
using ErrorPtr = Owned<GError, detail::free_error>;
/* One reference on a GObject. */
template <typename T> using ObjectPtr = Owned<T, detail::unref_object<T>>;

/* Takes a new reference on obj and returns its owner. */
template <typename T> inline ObjectPtr<T> ref_object(T *obj)
{
  return ObjectPtr<T>(obj != nullptr ? static_cast<T *>(g_object_ref(obj)) : nullptr);
}

/* Adopts an existing reference (a "new reference" result). */
template <typename T> inline ObjectPtr<T> adopt_object(T *obj) { return ObjectPtr<T>(obj); }

} // namespace folvan
