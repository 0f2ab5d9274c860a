#pragma once
// Property bindings: whenever a source property changes, its value is converted and written
// into a target property; mutual bindings do it both ways without echoing changes back.
// A binding lives as long as both objects (and its handlers) do and frees itself after.

#include <glib-object.h>

G_BEGIN_DECLS

typedef struct _QelBinding QelBinding;
typedef struct _QelMutualBinding QelMutualBinding;

/* Fills dst_value (already initialised to the target property's type) from src_value;
 * FALSE when it cannot. */
typedef gboolean (*QelBindingTransform)(const GValue *src_value, GValue *dst_value,
                                        gpointer user_data);

/* Borrowed: a one-way binding with GLib's value transformation. */
QelBinding *qel_binding_new(GObject *src_object, const gchar *src_property, GObject *dst_object,
                            const gchar *dst_property);
/* Borrowed: a one-way binding writing the negated truth value. */
QelBinding *qel_binding_new_with_negation(GObject *src_object, const gchar *src_property,
                                          GObject *dst_object, const gchar *dst_property);
/* Borrowed: a one-way binding with transform (NULL: GLib's), destroy_notify called with
 * user_data when the binding goes away. */
QelBinding *qel_binding_new_full(GObject *src_object, const gchar *src_property,
                                 GObject *dst_object, const gchar *dst_property,
                                 QelBindingTransform transform, GDestroyNotify destroy_notify,
                                 gpointer user_data);
/* Removes a binding whose objects are both alive. */
void qel_binding_unbind(QelBinding *binding);

QelMutualBinding *qel_mutual_binding_new(GObject *object1, const gchar *property1, GObject *object2,
                                         const gchar *property2);
QelMutualBinding *qel_mutual_binding_new_with_negation(GObject *object1, const gchar *property1,
                                                       GObject *object2, const gchar *property2);
/* Borrowed: a mutual binding; object2 takes object1's value at once. */
QelMutualBinding *qel_mutual_binding_new_full(GObject *object1, const gchar *property1,
                                              GObject *object2, const gchar *property2,
                                              QelBindingTransform transform,
                                              QelBindingTransform reverse_transform,
                                              GDestroyNotify destroy_notify, gpointer user_data);
/* Removes a mutual binding whose objects are both alive. */
void qel_mutual_binding_unbind(QelMutualBinding *binding);

G_END_DECLS
