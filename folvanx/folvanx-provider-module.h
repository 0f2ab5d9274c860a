#pragma once
// FolvanxProviderModule: one extension, either compiled in (its three entry points given
// directly, always resident) or a plug-in file in the extension folder.

#include <glib-object.h>

#include "folvanx/folvanx-provider-plugin.h"

G_BEGIN_DECLS

/* The three functions every extension exports. */
typedef void (*FolvanxExtensionInitialize)(FolvanxProviderPlugin *plugin);
typedef void (*FolvanxExtensionShutdown)(void);
typedef void (*FolvanxExtensionListTypes)(const GType **types, gint *n_types);

#define FOLVANX_TYPE_PROVIDER_MODULE (folvanx_provider_module_get_type())
#define FOLVANX_PROVIDER_MODULE(obj)                                                               \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVANX_TYPE_PROVIDER_MODULE, FolvanxProviderModule))
#define FOLVANX_IS_PROVIDER_MODULE(obj)                                                            \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVANX_TYPE_PROVIDER_MODULE))

typedef struct _FolvanxProviderModule FolvanxProviderModule;
typedef struct _FolvanxProviderModuleClass FolvanxProviderModuleClass;

GType folvanx_provider_module_get_type(void) G_GNUC_CONST;

/* New module for the plug-in file name: a bare name is looked up in the extension folder
 * (".so" added when missing); an absolute file name is used as it stands. */
FolvanxProviderModule *folvanx_provider_module_new(const gchar *name);
/* New module for an extension compiled into the program. */
FolvanxProviderModule *folvanx_provider_module_new_builtin(const gchar *name,
                                                           FolvanxExtensionInitialize initialize,
                                                           FolvanxExtensionShutdown shutdown,
                                                           FolvanxExtensionListTypes list_types);
/* The provider types of a loaded module (borrowed array; none when not loaded). */
void folvanx_provider_module_list_types(const FolvanxProviderModule *module, const GType **types,
                                        gint *n_types);

G_END_DECLS
