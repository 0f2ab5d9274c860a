#pragma once
// QelIconChooserModel: the icons of one icon theme as a flat list sorted by name, each with
// its theme context, shared by every icon chooser on screens with that theme.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define QEL_TYPE_ICON_CHOOSER_MODEL (qel_icon_chooser_model_get_type())
#define QEL_ICON_CHOOSER_MODEL(obj)                                                                \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), QEL_TYPE_ICON_CHOOSER_MODEL, QelIconChooserModel))
#define QEL_IS_ICON_CHOOSER_MODEL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), QEL_TYPE_ICON_CHOOSER_MODEL))

typedef struct _QelIconChooserModel QelIconChooserModel;
typedef struct _QelIconChooserModelClass QelIconChooserModelClass;

/* The contexts in the order of the chooser's combo box; OTHER holds icons in no context. */
typedef enum {
  QEL_ICON_CHOOSER_CONTEXT_ACTIONS,
  QEL_ICON_CHOOSER_CONTEXT_ANIMATIONS,
  QEL_ICON_CHOOSER_CONTEXT_APPLICATIONS,
  QEL_ICON_CHOOSER_CONTEXT_CATEGORIES,
  QEL_ICON_CHOOSER_CONTEXT_DEVICES,
  QEL_ICON_CHOOSER_CONTEXT_EMBLEMS,
  QEL_ICON_CHOOSER_CONTEXT_EMOTES,
  QEL_ICON_CHOOSER_CONTEXT_INTERNATIONAL,
  QEL_ICON_CHOOSER_CONTEXT_MIMETYPES,
  QEL_ICON_CHOOSER_CONTEXT_PLACES,
  QEL_ICON_CHOOSER_CONTEXT_STATUS,
  QEL_ICON_CHOOSER_CONTEXT_OTHER,
  QEL_ICON_CHOOSER_N_CONTEXTS,
} QelIconChooserContext;

typedef enum {
  QEL_ICON_CHOOSER_MODEL_COLUMN_CONTEXT,      /* guint */
  QEL_ICON_CHOOSER_MODEL_COLUMN_ICON_NAME,    /* text */
  QEL_ICON_CHOOSER_MODEL_COLUMN_DISPLAY_NAME, /* text, looked up on first request */
  QEL_ICON_CHOOSER_MODEL_N_COLUMNS,
} QelIconChooserModelColumn;

GType qel_icon_chooser_model_get_type(void) G_GNUC_CONST;

/* New reference: the model of icon_theme, built on first request and kept with the theme. */
QelIconChooserModel *qel_icon_chooser_model_get_for_icon_theme(GtkIconTheme *icon_theme);

/* TRUE and iter set when icon_name is a row of the model. */
gboolean qel_icon_chooser_model_get_iter_for_icon_name(QelIconChooserModel *model,
                                                       GtkTreeIter *iter, const gchar *icon_name);

G_END_DECLS
