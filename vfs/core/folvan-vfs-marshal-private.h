#pragma once
// Closure marshallers of the VFS signals whose signatures GLib does not ship.

#include <glib-object.h>

G_BEGIN_DECLS

/* gboolean (*)(gpointer instance, gpointer arg, gpointer data) */
void _folvan_vfs_marshal_BOOLEAN__POINTER(GClosure *closure, GValue *return_value,
                                          guint n_param_values, const GValue *param_values,
                                          gpointer invocation_hint, gpointer marshal_data);
/* guint (*)(gpointer instance, gpointer boxed1, gpointer boxed2, gpointer data) */
void _folvan_vfs_marshal_FLAGS__BOXED_BOXED(GClosure *closure, GValue *return_value,
                                            guint n_param_values, const GValue *param_values,
                                            gpointer invocation_hint, gpointer marshal_data);
/* guint (*)(gpointer instance, const gchar *text, guint flags, gpointer data) */
void _folvan_vfs_marshal_FLAGS__STRING_FLAGS(GClosure *closure, GValue *return_value,
                                             guint n_param_values, const GValue *param_values,
                                             gpointer invocation_hint, gpointer marshal_data);
/* void (*)(gpointer instance, guint64, guint, guint, guint, gpointer data) */
void _folvan_vfs_marshal_VOID__UINT64_UINT_UINT_UINT(GClosure *closure, GValue *return_value,
                                                     guint n_param_values,
                                                     const GValue *param_values,
                                                     gpointer invocation_hint,
                                                     gpointer marshal_data);

G_END_DECLS
