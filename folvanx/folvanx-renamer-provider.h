#pragma once
// FolvanxRenamerProvider: extensions that add renaming methods to the bulk renamer.

#include <glib-object.h>

G_BEGIN_DECLS

#define FOLVANX_TYPE_RENAMER_PROVIDER (folvanx_renamer_provider_get_type())
#define FOLVANX_RENAMER_PROVIDER(obj)                                                              \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVANX_TYPE_RENAMER_PROVIDER, FolvanxRenamerProvider))
#define FOLVANX_IS_RENAMER_PROVIDER(obj)                                                           \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVANX_TYPE_RENAMER_PROVIDER))
#define FOLVANX_RENAMER_PROVIDER_GET_IFACE(obj)                                                    \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), FOLVANX_TYPE_RENAMER_PROVIDER, FolvanxRenamerProviderIface))

typedef struct _FolvanxRenamerProvider FolvanxRenamerProvider;
typedef struct _FolvanxRenamerProviderIface FolvanxRenamerProviderIface;
typedef FolvanxRenamerProviderIface
    FolvanxRenamerProviderInterface; /* the name G_DEFINE_INTERFACE expects */

struct _FolvanxRenamerProviderIface {
  GTypeInterface g_iface;

  GList *(*get_renamers)(FolvanxRenamerProvider *provider);
};

GType folvanx_renamer_provider_get_type(void) G_GNUC_CONST;

/* New list of FolvanxRenamer widgets (floating or new references, as created). */
GList *folvanx_renamer_provider_get_renamers(FolvanxRenamerProvider *provider);

G_END_DECLS
