#pragma once
// FolvanSendtoModel: the handlers of the "Send To" menu: the built-in mail recipient and the
// desktop files "Folvan/sendto/*.desktop" of the data folders (the user's copy of a name
// wins), read on first use and again after any change in those folders. Main thread.

#include <glib-object.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_SENDTO_MODEL (folvan_sendto_model_get_type())
#define FOLVAN_SENDTO_MODEL(obj)                                                                   \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_SENDTO_MODEL, FolvanSendtoModel))
#define FOLVAN_IS_SENDTO_MODEL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_SENDTO_MODEL))

typedef struct _FolvanSendtoModel FolvanSendtoModel;
typedef struct _FolvanSendtoModelClass FolvanSendtoModelClass;

GType folvan_sendto_model_get_type(void) G_GNUC_CONST;

/* New reference to the shared model, made on first request. */
FolvanSendtoModel *folvan_sendto_model_get_default(void);

/* New list of new references (FolvanVfsMimeApplication), in byte order of their desktop ids:
 * the handlers that take every FolvanFile of files at once (several only when they accept
 * several, trashed ones only as URIs, and each file of one of their types, if they name any).
 * NULL for no files. */
GList *folvan_sendto_model_get_matching(FolvanSendtoModel *sendto_model, GList *files);

G_END_DECLS
