#pragma once
// FolvanxProviderFactory: the process's extensions and their provider objects, one instance
// per provider type, shared by every window. GUI thread only.

#include <glib-object.h>

#include "folvanx/folvanx-provider-module.h"

G_BEGIN_DECLS

#define FOLVANX_TYPE_PROVIDER_FACTORY (folvanx_provider_factory_get_type())
#define FOLVANX_PROVIDER_FACTORY(obj)                                                              \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVANX_TYPE_PROVIDER_FACTORY, FolvanxProviderFactory))
#define FOLVANX_IS_PROVIDER_FACTORY(obj)                                                           \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVANX_TYPE_PROVIDER_FACTORY))

typedef struct _FolvanxProviderFactory FolvanxProviderFactory;
typedef struct _FolvanxProviderFactoryClass FolvanxProviderFactoryClass;

GType folvanx_provider_factory_get_type(void) G_GNUC_CONST;

/* Records an extension compiled into the program; the factory loads the recorded ones, in
 * the order recorded, when it is first asked for providers. The entry point records them. */
void folvanx_provider_factory_register_builtin(const gchar *name,
                                               FolvanxExtensionInitialize initialize,
                                               FolvanxExtensionShutdown shutdown,
                                               FolvanxExtensionListTypes list_types);

/* New reference to the process's factory (it keeps one of its own). */
FolvanxProviderFactory *folvanx_provider_factory_get_default(void);
/* Drops the factory's own reference (at the end of the program). */
void folvanx_provider_factory_release_default(void);

/* New list of new references to the provider instances implementing type. */
GList *folvanx_provider_factory_list_providers(FolvanxProviderFactory *factory, GType type);
/* Loads module (a new reference is taken) and adds its provider types; FALSE when it does
 * not load. */
gboolean folvanx_provider_factory_add_module(FolvanxProviderFactory *factory,
                                             FolvanxProviderModule *module);

G_END_DECLS
