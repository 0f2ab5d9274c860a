#pragma once
// FolvanChooserModel: the applications of the "Open With" dialog in two groups, those
// recommended for a MIME type and all others installed. The desktop files are read on a
// thread of the model's own; the store is filled on the main thread once it has finished.

#include <gtk/gtk.h>

#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/mime/folvan-vfs-mime-info.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_CHOOSER_MODEL (folvan_chooser_model_get_type())
#define FOLVAN_CHOOSER_MODEL(obj)                                                                  \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_CHOOSER_MODEL, FolvanChooserModel))
#define FOLVAN_IS_CHOOSER_MODEL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_CHOOSER_MODEL))

typedef struct _FolvanChooserModel FolvanChooserModel;
typedef struct _FolvanChooserModelClass FolvanChooserModelClass;

typedef enum {
  FOLVAN_CHOOSER_MODEL_COLUMN_NAME,        /* group title or application name */
  FOLVAN_CHOOSER_MODEL_COLUMN_ICON,        /* icon name, or NULL */
  FOLVAN_CHOOSER_MODEL_COLUMN_APPLICATION, /* FolvanVfsMimeApplication, NULL in group rows */
  FOLVAN_CHOOSER_MODEL_COLUMN_STYLE,       /* italic for "None available" */
  FOLVAN_CHOOSER_MODEL_COLUMN_STYLE_SET,
  FOLVAN_CHOOSER_MODEL_COLUMN_WEIGHT, /* semibold for group rows */
  FOLVAN_CHOOSER_MODEL_COLUMN_WEIGHT_SET,
  FOLVAN_CHOOSER_MODEL_N_COLUMNS,
} FolvanChooserModelColumn;

GType folvan_chooser_model_get_type(void) G_GNUC_CONST;

/* New model for mime_info; starts collecting the applications at once. */
FolvanChooserModel *folvan_chooser_model_new(FolvanVfsMimeInfo *mime_info);
/* TRUE while the collecting thread has not been taken in yet. */
gboolean folvan_chooser_model_get_loading(FolvanChooserModel *model);
/* Borrowed: the model's MIME type. */
FolvanVfsMimeInfo *folvan_chooser_model_get_mime_info(FolvanChooserModel *model);
/* Deletes the launcher of the row at iter and removes the row (a row without application
 * counts as removed); FALSE with error when the launcher cannot be deleted. */
gboolean folvan_chooser_model_remove(FolvanChooserModel *model, GtkTreeIter *iter, GError **error);

G_END_DECLS
