#pragma once
// QelCellRendererEllipsizedText: the toolkit's text renderer with a selection box of its own
// around the text (not the whole cell), as grid views of files draw their labels.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define QEL_TYPE_CELL_RENDERER_ELLIPSIZED_TEXT (qel_cell_renderer_ellipsized_text_get_type())
#define QEL_CELL_RENDERER_ELLIPSIZED_TEXT(obj)                                                     \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), QEL_TYPE_CELL_RENDERER_ELLIPSIZED_TEXT,                       \
                              QelCellRendererEllipsizedText))
#define QEL_IS_CELL_RENDERER_ELLIPSIZED_TEXT(obj)                                                  \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), QEL_TYPE_CELL_RENDERER_ELLIPSIZED_TEXT))

typedef struct _QelCellRendererEllipsizedText QelCellRendererEllipsizedText;
typedef struct _QelCellRendererEllipsizedTextClass QelCellRendererEllipsizedTextClass;

GType qel_cell_renderer_ellipsized_text_get_type(void) G_GNUC_CONST;

/* New floating renderer. */
GtkCellRenderer *qel_cell_renderer_ellipsized_text_new(void);

G_END_DECLS
