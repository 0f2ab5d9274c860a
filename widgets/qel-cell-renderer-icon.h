#pragma once
// QelCellRendererIcon: draws an icon given by a themed name or an absolute file name, at a
// given size, tinted when selected and brightened when hovered ("follow-state").

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define QEL_TYPE_CELL_RENDERER_ICON (qel_cell_renderer_icon_get_type())
#define QEL_CELL_RENDERER_ICON(obj)                                                                \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), QEL_TYPE_CELL_RENDERER_ICON, QelCellRendererIcon))
#define QEL_IS_CELL_RENDERER_ICON(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), QEL_TYPE_CELL_RENDERER_ICON))

typedef struct _QelCellRendererIcon QelCellRendererIcon;
typedef struct _QelCellRendererIconClass QelCellRendererIconClass;

GType qel_cell_renderer_icon_get_type(void) G_GNUC_CONST;

/* New floating renderer. */
GtkCellRenderer *qel_cell_renderer_icon_new(void);

/* New reference: the image the renderer draws for icon at size on screen before scaling it
 * into a cell, or NULL and error set. */
GdkPixbuf *qel_cell_renderer_icon_load(const gchar *icon, gint size, GdkScreen *screen,
                                       GError **error);

G_END_DECLS
