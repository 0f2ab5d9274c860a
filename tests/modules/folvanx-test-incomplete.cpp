// An extension module missing two of its three entry points: it must not be loaded.

#include <gmodule.h>

extern "C" G_MODULE_EXPORT void folvan_extension_initialize(gpointer) {}
