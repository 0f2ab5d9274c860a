#pragma once
// Shared by the provider interfaces: objects handed out keep their provider alive.

#include <glib-object.h>

G_BEGIN_DECLS

/* Attaches a reference to provider to every object of objects under "folvanx-object-list";
 * returns objects. */
GList *_folvanx_object_list_take_reference(GList *objects, gpointer provider);

G_END_DECLS
