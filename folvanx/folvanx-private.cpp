// Ties the lifetime of a provider to the objects (actions, pages, renamers) it returned.

#include "folvanx/folvanx-private.h"

GList *_folvanx_object_list_take_reference(GList *objects, gpointer provider)
{
  g_return_val_if_fail(G_IS_OBJECT(provider), objects);
  static GQuark quark = 0;
  if (quark == 0)
    quark = g_quark_from_static_string("folvanx-object-list");
  for (GList *l = objects; l != nullptr; l = l->next)
    g_object_set_qdata_full(G_OBJECT(l->data), quark, g_object_ref(provider), g_object_unref);
  return objects;
}
