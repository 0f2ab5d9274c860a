#pragma once
// FolvanIconRenderer: draws a file's icon or thumbnail with the effects of its state (cut,
// hidden, selected, hovered, drop target, insensitive) and up to four emblems. Main thread.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_ICON_RENDERER (folvan_icon_renderer_get_type())
#define FOLVAN_ICON_RENDERER(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_ICON_RENDERER, FolvanIconRenderer))
#define FOLVAN_IS_ICON_RENDERER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_ICON_RENDERER))

typedef struct _FolvanIconRenderer FolvanIconRenderer;
typedef struct _FolvanIconRendererClass FolvanIconRendererClass;
struct _FolvanIconRendererClass {
  GtkCellRendererClass __parent__;
};

GType folvan_icon_renderer_get_type(void) G_GNUC_CONST;

/* New floating renderer. */
GtkCellRenderer *folvan_icon_renderer_new(void);

/* The box the icon of a nominal size is drawn into. */
void folvan_icon_renderer_get_box(gint size, gint *width, gint *height);

/* Whether file is held as cut on the clipboard of widget's display. */
typedef gboolean (*FolvanIconRendererCutFunc)(GtkWidget *widget, FolvanFile *file);
/* Installs the clipboard's answer (NULL: nothing is cut); the clipboard manager sets it. */
void _folvan_icon_renderer_set_cut_func(FolvanIconRendererCutFunc func);

/* The thumbnail queue limit for a cell of background area in widget's window. */
gint _folvan_icon_renderer_queue_limit(GtkWidget *widget, const GdkRectangle *background_area);

G_END_DECLS
