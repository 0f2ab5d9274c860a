// Hand-written marshallers: each unpacks the values in the order the closure's data side
// (swapped or not) wants, calls the C callback, and stores the return value.

#include "vfs/core/folvan-vfs-marshal-private.h"

namespace {

/* The instance and user data in the order the closure calls its callback with. */
struct Ends {
  // First argument of the callback: the instance normally, the closure's user data when the
  // closure is swapped. data2 always holds the other one and goes last, after the signal's own
  // arguments.
  gpointer data1;
  gpointer data2;
  GCallback callback;
};

// Shared by the four marshallers below. It reads param_values[0] at once, so each caller checks
// n_param_values first.
Ends closure_ends(GClosure *closure, const GValue *param_values, gpointer marshal_data)
{
  GCClosure *cc = reinterpret_cast<GCClosure *>(closure);
  Ends e;
  // The swap flag is set for handlers connected with g_signal_connect_swapped. Such a handler for
  // an instance I, argument A and user data D is called as f(D, A, I) instead of f(I, A, D).
  if (G_CCLOSURE_SWAP_DATA(closure)) {
    e.data1 = closure->data;
    e.data2 = g_value_peek_pointer(param_values + 0);
  } else {
    e.data1 = g_value_peek_pointer(param_values + 0);
    e.data2 = closure->data;
  }
  // A non-null marshal_data takes precedence over the closure's own callback. GLib passes the
  // class's method this way when a signal's default handler is looked up by its offset in the
  // class structure.
  e.callback = marshal_data != nullptr ? reinterpret_cast<GCallback>(marshal_data)
                                        : reinterpret_cast<GCallback>(cc->callback);
  return e;
}

} // namespace

void _folvan_vfs_marshal_BOOLEAN__POINTER(GClosure *closure, GValue *return_value,
                                          guint n_param_values, const GValue *param_values,
                                          gpointer, gpointer marshal_data)
{
  using Func = gboolean (*)(gpointer, gpointer, gpointer);
  g_return_if_fail(return_value != NULL);
  // The count includes the instance: 2 means the instance and one pointer argument. On a mismatch
  // the callback isn't called and return_value is left as it was.
  g_return_if_fail(n_param_values == 2);
  Ends e = closure_ends(closure, param_values, marshal_data);
  gboolean v = reinterpret_cast<Func>(e.callback)(e.data1, g_value_get_pointer(param_values + 1),
                                                  e.data2);
  g_value_set_boolean(return_value, v);
}

void _folvan_vfs_marshal_FLAGS__BOXED_BOXED(GClosure *closure, GValue *return_value,
                                            guint n_param_values, const GValue *param_values,
                                            gpointer, gpointer marshal_data)
{
  using Func = guint (*)(gpointer, gpointer, gpointer, gpointer);
  g_return_if_fail(return_value != NULL);
  g_return_if_fail(n_param_values == 3);
  Ends e = closure_ends(closure, param_values, marshal_data);
  // Both boxed pointers are borrowed from the GValues, not copied, so a handler that wants to keep
  // one must make its own copy.
  guint v = reinterpret_cast<Func>(e.callback)(e.data1, g_value_get_boxed(param_values + 1),
                                               g_value_get_boxed(param_values + 2), e.data2);
  g_value_set_flags(return_value, v);
}

void _folvan_vfs_marshal_FLAGS__STRING_FLAGS(GClosure *closure, GValue *return_value,
                                             guint n_param_values, const GValue *param_values,
                                             gpointer, gpointer marshal_data)
{
  using Func = guint (*)(gpointer, const gchar *, guint, gpointer);
  g_return_if_fail(return_value != NULL);
  g_return_if_fail(n_param_values == 3);
  Ends e = closure_ends(closure, param_values, marshal_data);
  // The text also stays owned by its GValue. The third value must hold a flags type, as
  // g_value_get_flags does not accept a plain guint value.
  guint v = reinterpret_cast<Func>(e.callback)(e.data1, g_value_get_string(param_values + 1),
                                               g_value_get_flags(param_values + 2), e.data2);
  g_value_set_flags(return_value, v);
}

void _folvan_vfs_marshal_VOID__UINT64_UINT_UINT_UINT(GClosure *closure, GValue *,
                                                     guint n_param_values,
                                                     const GValue *param_values, gpointer,
                                                     gpointer marshal_data)
{
  using Func = void (*)(gpointer, guint64, guint, guint, guint, gpointer);
  // Instance plus four numbers. There is no return_value check because the signal returns nothing.
  g_return_if_fail(n_param_values == 5);
  Ends e = closure_ends(closure, param_values, marshal_data);
  // The cast must match the handler's real signature exactly: the first number is 64 bits wide and
  // the other three are guint, and the compiler cannot check this through a GCallback.
  reinterpret_cast<Func>(e.callback)(e.data1, g_value_get_uint64(param_values + 1),
                                     g_value_get_uint(param_values + 2),
                                     g_value_get_uint(param_values + 3),
                                     g_value_get_uint(param_values + 4), e.data2);
}
