// Property bindings. Each direction is a "notify::property" handler on its source. A binding
// is freed when its handler closures are gone, which happens however the handlers end:
// unbinding, the source's finalisation, or (one-way) the weak reference on the target
// firing. A mutual direction blocks the opposite handler while it writes, so the write does
// not travel back.

#include "widgets/qel-binding.h"

#include <cstring>

namespace
{

struct Direction {
  GObject *dst_object;   /* not referenced */
  GParamSpec *dst_pspec; /* borrowed from the target's class */
  gulong dst_handler;    /* the opposite direction's handler on dst_object, 0 if none */
  gulong handler;        /* this direction's handler on its source */
  QelBindingTransform transform;
  gpointer transform_data;
};

} // namespace

struct _QelBinding {
  GObject *src_object; /* not referenced */
  GDestroyNotify destroy;
  gpointer user_data;
  Direction direction;
};

struct _QelMutualBinding {
  GDestroyNotify destroy;
  gpointer user_data;
  Direction direction12;
  Direction direction21;
  GObject *object1; /* not referenced; valid while direction12.handler != 0 */
  gint live_closures;
  gboolean notified;
};

namespace
{

gboolean default_transform(const GValue *src_value, GValue *dst_value, gpointer)
{
  return g_value_transform(src_value, dst_value);
}

gboolean negate_transform(const GValue *src_value, GValue *dst_value, gpointer)
{
  if (!g_value_transform(src_value, dst_value))
    return FALSE;
  g_value_set_boolean(dst_value, !g_value_get_boolean(dst_value));
  return TRUE;
}

void qel_bind_properties_transfer(GObject *src_object, GParamSpec *src_pspec, GObject *dst_object,
                                  GParamSpec *dst_pspec, QelBindingTransform transform,
                                  gpointer user_data)
{
  GValue src_value = G_VALUE_INIT;
  GValue dst_value = G_VALUE_INIT;
  g_value_init(&src_value, src_pspec->value_type);
  g_object_get_property(src_object, src_pspec->name, &src_value);
  if (transform == default_transform && src_pspec->value_type == dst_pspec->value_type) {
    /* the value read is a copy already: a second one would double the cost of handing on a
     * list of 100,000 selected files */
    g_param_value_validate(dst_pspec, &src_value);
    g_object_set_property(dst_object, dst_pspec->name, &src_value);
    g_value_unset(&src_value);
    return;
  }
  g_value_init(&dst_value, dst_pspec->value_type);
  gboolean result = transform(&src_value, &dst_value, user_data);
  g_value_unset(&src_value);
  if (!result) {
    g_value_unset(&dst_value);
    g_return_if_fail_warning(G_LOG_DOMAIN, "qel_bind_properties_transfer", "result");
    return;
  }
  /* Out-of-range values are clamped to the target's range, not refused. */
  g_param_value_validate(dst_pspec, &dst_value);
  g_object_set_property(dst_object, dst_pspec->name, &dst_value);
  g_value_unset(&dst_value);
}

void direction_notify(GObject *src_object, GParamSpec *src_pspec, Direction *direction)
{
  if (direction->dst_handler != 0)
    g_signal_handler_block(direction->dst_object, direction->dst_handler);
  qel_bind_properties_transfer(src_object, src_pspec, direction->dst_object, direction->dst_pspec,
                               direction->transform, direction->transform_data);
  if (direction->dst_handler != 0)
    g_signal_handler_unblock(direction->dst_object, direction->dst_handler);
}

/* An argument check that warns with the caller's name and the condition as written. */
gboolean check_object(gpointer object, const gchar *function, const gchar *condition)
{
  if (G_IS_OBJECT(object))
    return TRUE;
  g_return_if_fail_warning(G_LOG_DOMAIN, function, condition);
  return FALSE;
}

/* Looks up a property, warning like an argument check when it does not exist. */
GParamSpec *find_property(GObject *object, const gchar *name)
{
  GParamSpec *pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), name);
  if (pspec == nullptr)
    g_warning("%s has no property named \"%s\"", G_OBJECT_TYPE_NAME(object), name);
  return pspec;
}

gulong connect_direction(GObject *src_object, GParamSpec *src_pspec, Direction *direction,
                         GClosureNotify closure_destroyed, gpointer closure_data)
{
  gchar *signal = g_strconcat("notify::", src_pspec->name, nullptr);
  GClosure *closure =
      g_cclosure_new(G_CALLBACK(+[](GObject *object, GParamSpec *pspec, gpointer data) {
                       direction_notify(object, pspec, static_cast<Direction *>(data));
                     }),
                     direction, nullptr);
  g_closure_add_finalize_notifier(closure, closure_data, closure_destroyed);
  gulong id = g_signal_connect_closure(src_object, signal, closure, FALSE);
  g_free(signal);
  return id;
}

/* One-way: the target died. Disconnecting the source handler frees the binding. */
void binding_target_finalized(gpointer data, GObject *)
{
  auto *binding = static_cast<QelBinding *>(data);
  binding->direction.dst_object = nullptr;
  gulong handler = binding->direction.handler;
  binding->direction.handler = 0;
  if (handler != 0)
    g_signal_handler_disconnect(binding->src_object, handler);
}

/* One-way: the source handler is gone (unbound, or source or target finalised). */
void binding_closure_destroyed(gpointer data, GClosure *)
{
  auto *binding = static_cast<QelBinding *>(data);
  if (binding->destroy != nullptr)
    binding->destroy(binding->user_data);
  if (binding->direction.dst_object != nullptr)
    g_object_weak_unref(binding->direction.dst_object, binding_target_finalized, binding);
  g_free(binding);
}

/* Mutual: either handler is gone. The first one ends the binding: the user data is released
 * and the other handler disconnected; the memory goes with the last closure. */
void mutual_direction_destroyed(QelMutualBinding *binding, Direction *self, Direction *other)
{
  GObject *other_source = self->dst_object;
  self->handler = 0;
  if (!binding->notified) {
    binding->notified = TRUE;
    if (binding->destroy != nullptr)
      binding->destroy(binding->user_data);
    gulong handler = other->handler;
    other->handler = 0;
    if (handler != 0)
      g_signal_handler_disconnect(other_source, handler);
  }
  if (--binding->live_closures == 0)
    g_free(binding);
}

/* GLib hands a finalize notifier its own data only: one notifier per direction. */
void mutual_closure12_destroyed(gpointer data, GClosure *)
{
  auto *binding = static_cast<QelMutualBinding *>(data);
  mutual_direction_destroyed(binding, &binding->direction12, &binding->direction21);
}

void mutual_closure21_destroyed(gpointer data, GClosure *)
{
  auto *binding = static_cast<QelMutualBinding *>(data);
  mutual_direction_destroyed(binding, &binding->direction21, &binding->direction12);
}

} // namespace

QelBinding *qel_binding_new(GObject *src_object, const gchar *src_property, GObject *dst_object,
                            const gchar *dst_property)
{
  return qel_binding_new_full(src_object, src_property, dst_object, dst_property, nullptr, nullptr,
                              nullptr);
}

QelBinding *qel_binding_new_with_negation(GObject *src_object, const gchar *src_property,
                                          GObject *dst_object, const gchar *dst_property)
{
  return qel_binding_new_full(src_object, src_property, dst_object, dst_property, negate_transform,
                              nullptr, nullptr);
}

QelBinding *qel_binding_new_full(GObject *src_object, const gchar *src_property,
                                 GObject *dst_object, const gchar *dst_property,
                                 QelBindingTransform transform, GDestroyNotify destroy_notify,
                                 gpointer user_data)
{
  if (!check_object(src_object, "qel_binding_new_full", "G_IS_OBJECT (src_object)") ||
      !check_object(dst_object, "qel_binding_new_full", "G_IS_OBJECT (dst_object)"))
    return nullptr;
  g_return_val_if_fail(src_property != NULL && dst_property != NULL, NULL);

  GParamSpec *src_pspec = find_property(src_object, src_property);
  GParamSpec *dst_pspec = find_property(dst_object, dst_property);
  if (src_pspec == nullptr || dst_pspec == nullptr)
    return nullptr;
  if (transform == nullptr)
    transform = default_transform;

  qel_bind_properties_transfer(src_object, src_pspec, dst_object, dst_pspec, transform, user_data);

  auto *binding = g_new0(QelBinding, 1);
  binding->src_object = src_object;
  binding->destroy = destroy_notify;
  binding->user_data = user_data;
  binding->direction.dst_object = dst_object;
  binding->direction.dst_pspec = dst_pspec;
  binding->direction.transform = transform;
  binding->direction.transform_data = user_data;
  g_object_weak_ref(dst_object, binding_target_finalized, binding);
  binding->direction.handler = connect_direction(src_object, src_pspec, &binding->direction,
                                                 binding_closure_destroyed, binding);
  return binding;
}

void qel_binding_unbind(QelBinding *binding)
{
  g_return_if_fail(binding != NULL);
  gulong handler = binding->direction.handler;
  binding->direction.handler = 0;
  if (handler != 0)
    g_signal_handler_disconnect(binding->src_object, handler);
}

QelMutualBinding *qel_mutual_binding_new(GObject *object1, const gchar *property1, GObject *object2,
                                         const gchar *property2)
{
  return qel_mutual_binding_new_full(object1, property1, object2, property2, nullptr, nullptr,
                                     nullptr, nullptr);
}

QelMutualBinding *qel_mutual_binding_new_with_negation(GObject *object1, const gchar *property1,
                                                       GObject *object2, const gchar *property2)
{
  return qel_mutual_binding_new_full(object1, property1, object2, property2, negate_transform,
                                     negate_transform, nullptr, nullptr);
}

QelMutualBinding *qel_mutual_binding_new_full(GObject *object1, const gchar *property1,
                                              GObject *object2, const gchar *property2,
                                              QelBindingTransform transform,
                                              QelBindingTransform reverse_transform,
                                              GDestroyNotify destroy_notify, gpointer user_data)
{
  if (!check_object(object1, "qel_mutual_binding_new_full", "G_IS_OBJECT (object1)") ||
      !check_object(object2, "qel_mutual_binding_new_full", "G_IS_OBJECT (object2)"))
    return nullptr;
  g_return_val_if_fail(property1 != NULL && property2 != NULL, NULL);

  GParamSpec *pspec1 = find_property(object1, property1);
  GParamSpec *pspec2 = find_property(object2, property2);
  if (pspec1 == nullptr || pspec2 == nullptr)
    return nullptr;
  if (transform == nullptr)
    transform = default_transform;
  if (reverse_transform == nullptr)
    reverse_transform = default_transform;

  qel_bind_properties_transfer(object1, pspec1, object2, pspec2, transform, user_data);

  auto *binding = g_new0(QelMutualBinding, 1);
  binding->destroy = destroy_notify;
  binding->user_data = user_data;
  binding->object1 = object1;
  binding->direction12 = {object2, pspec2, 0, 0, transform, user_data};
  binding->direction21 = {object1, pspec1, 0, 0, reverse_transform, user_data};
  binding->live_closures = 2;
  binding->direction12.handler = connect_direction(object1, pspec1, &binding->direction12,
                                                   mutual_closure12_destroyed, binding);
  binding->direction21.handler = connect_direction(object2, pspec2, &binding->direction21,
                                                   mutual_closure21_destroyed, binding);
  binding->direction12.dst_handler = binding->direction21.handler;
  binding->direction21.dst_handler = binding->direction12.handler;
  return binding;
}

void qel_mutual_binding_unbind(QelMutualBinding *binding)
{
  g_return_if_fail(binding != NULL);
  gulong handler = binding->direction12.handler;
  binding->direction12.handler = 0;
  /* Its closure's end disconnects the other direction and frees the binding. */
  if (handler != 0)
    g_signal_handler_disconnect(binding->object1, handler);
}
