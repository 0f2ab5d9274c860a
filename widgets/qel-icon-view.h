#pragma once
// QelIconView: the rows of a flat tree model shown as a grid of items, each drawn by the cell
// renderers packed into it (GtkCellLayout). Selection, keyboard navigation, rubber band,
// single-click activation, type-ahead search and drop highlighting. Hosted by a
// GtkScrolledWindow through "set-scroll-adjustments". Main thread only.
//
// Built for folders of 100,000 files: when every packed renderer has a fixed size
// (gtk_cell_renderer_set_fixed_size) items are measured once for all; positions, the item at
// a point and the items of an exposed area are found by binary search over the layout's rows.

#include <gtk/gtk.h>

G_BEGIN_DECLS

typedef enum {
  QEL_ICON_VIEW_LAYOUT_ROWS = 0,
  QEL_ICON_VIEW_LAYOUT_COLS = 1,
} QelIconViewLayoutMode;

typedef enum {
  QEL_ICON_VIEW_NO_DROP = 0,
  QEL_ICON_VIEW_DROP_INTO = 1,
  QEL_ICON_VIEW_DROP_LEFT = 2,
  QEL_ICON_VIEW_DROP_RIGHT = 3,
  QEL_ICON_VIEW_DROP_ABOVE = 4,
  QEL_ICON_VIEW_DROP_BELOW = 5,
} QelIconViewDropPosition;

GType qel_icon_view_layout_mode_get_type(void) G_GNUC_CONST;
GType qel_icon_view_drop_position_get_type(void) G_GNUC_CONST;
#define QEL_TYPE_ICON_VIEW_LAYOUT_MODE (qel_icon_view_layout_mode_get_type())
#define QEL_TYPE_ICON_VIEW_DROP_POSITION (qel_icon_view_drop_position_get_type())

#define QEL_TYPE_ICON_VIEW (qel_icon_view_get_type())
#define QEL_ICON_VIEW(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), QEL_TYPE_ICON_VIEW, QelIconView))
#define QEL_IS_ICON_VIEW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), QEL_TYPE_ICON_VIEW))
#define QEL_ICON_VIEW_CLASS(klass)                                                                 \
  (G_TYPE_CHECK_CLASS_CAST((klass), QEL_TYPE_ICON_VIEW, QelIconViewClass))

typedef struct _QelIconView QelIconView;
typedef struct _QelIconViewClass QelIconViewClass;
typedef struct _QelIconViewPrivate QelIconViewPrivate;

struct _QelIconView {
  GtkContainer parent;
  QelIconViewPrivate *priv;
};

struct _QelIconViewClass {
  GtkContainerClass parent_class;

  void (*set_scroll_adjustments)(QelIconView *icon_view, GtkAdjustment *hadjustment,
                                 GtkAdjustment *vadjustment);
  void (*item_activated)(QelIconView *icon_view, GtkTreePath *path);
  void (*selection_changed)(QelIconView *icon_view);
  void (*select_all)(QelIconView *icon_view);
  void (*unselect_all)(QelIconView *icon_view);
  void (*select_cursor_item)(QelIconView *icon_view);
  void (*toggle_cursor_item)(QelIconView *icon_view);
  gboolean (*move_cursor)(QelIconView *icon_view, GtkMovementStep step, gint count);
  gboolean (*activate_cursor_item)(QelIconView *icon_view);
  gboolean (*start_interactive_search)(QelIconView *icon_view);
};

/* TRUE when the row at iter matches key (the search's default compares a prefix). */
typedef gboolean (*QelIconViewSearchEqualFunc)(GtkTreeModel *model, gint column, const gchar *key,
                                               GtkTreeIter *iter, gpointer user_data);
/* Places the search popup for icon_view. */
typedef void (*QelIconViewSearchPositionFunc)(QelIconView *icon_view, GtkWidget *search_dialog,
                                              gpointer user_data);

GType qel_icon_view_get_type(void) G_GNUC_CONST;

GtkWidget *qel_icon_view_new(void);
GtkWidget *qel_icon_view_new_with_model(GtkTreeModel *model);

void qel_icon_view_widget_to_icon_coords(QelIconView *icon_view, gint wx, gint wy, gint *ix,
                                         gint *iy);
void qel_icon_view_icon_to_widget_coords(QelIconView *icon_view, gint ix, gint iy, gint *wx,
                                         gint *wy);
/* New path of the item whose cell lies under the widget point (x, y), or NULL. */
GtkTreePath *qel_icon_view_get_path_at_pos(QelIconView *icon_view, gint x, gint y);
/* TRUE with a new path (and the borrowed renderer) of the item under the widget point. */
gboolean qel_icon_view_get_item_at_pos(QelIconView *icon_view, gint x, gint y, GtkTreePath **path,
                                       GtkCellRenderer **cell);
/* TRUE with new paths of the first and last items at least partly visible. */
gboolean qel_icon_view_get_visible_range(QelIconView *icon_view, GtkTreePath **start_path,
                                         GtkTreePath **end_path);

/* Borrowed: the model, or NULL. */
GtkTreeModel *qel_icon_view_get_model(QelIconView *icon_view);
void qel_icon_view_set_model(QelIconView *icon_view, GtkTreeModel *model);
gint qel_icon_view_get_pixbuf_column(QelIconView *icon_view);
void qel_icon_view_set_pixbuf_column(QelIconView *icon_view, gint column);
gint qel_icon_view_get_text_column(QelIconView *icon_view);
void qel_icon_view_set_text_column(QelIconView *icon_view, gint column);
gint qel_icon_view_get_markup_column(QelIconView *icon_view);
void qel_icon_view_set_markup_column(QelIconView *icon_view, gint column);
GtkSelectionMode qel_icon_view_get_selection_mode(QelIconView *icon_view);
void qel_icon_view_set_selection_mode(QelIconView *icon_view, GtkSelectionMode mode);
QelIconViewLayoutMode qel_icon_view_get_layout_mode(QelIconView *icon_view);
void qel_icon_view_set_layout_mode(QelIconView *icon_view, QelIconViewLayoutMode layout_mode);
GtkOrientation qel_icon_view_get_orientation(QelIconView *icon_view);
void qel_icon_view_set_orientation(QelIconView *icon_view, GtkOrientation orientation);
gint qel_icon_view_get_columns(QelIconView *icon_view);
void qel_icon_view_set_columns(QelIconView *icon_view, gint columns);
gint qel_icon_view_get_item_width(QelIconView *icon_view);
void qel_icon_view_set_item_width(QelIconView *icon_view, gint item_width);
gint qel_icon_view_get_spacing(QelIconView *icon_view);
void qel_icon_view_set_spacing(QelIconView *icon_view, gint spacing);
gint qel_icon_view_get_row_spacing(QelIconView *icon_view);
void qel_icon_view_set_row_spacing(QelIconView *icon_view, gint row_spacing);
gint qel_icon_view_get_column_spacing(QelIconView *icon_view);
void qel_icon_view_set_column_spacing(QelIconView *icon_view, gint column_spacing);
gint qel_icon_view_get_margin(QelIconView *icon_view);
void qel_icon_view_set_margin(QelIconView *icon_view, gint margin);
gboolean qel_icon_view_get_single_click(QelIconView *icon_view);
void qel_icon_view_set_single_click(QelIconView *icon_view, gboolean single_click);
guint qel_icon_view_get_single_click_timeout(QelIconView *icon_view);
void qel_icon_view_set_single_click_timeout(QelIconView *icon_view, guint timeout);
gboolean qel_icon_view_get_enable_search(QelIconView *icon_view);
void qel_icon_view_set_enable_search(QelIconView *icon_view, gboolean enable_search);
gint qel_icon_view_get_search_column(QelIconView *icon_view);
void qel_icon_view_set_search_column(QelIconView *icon_view, gint column);
gboolean qel_icon_view_get_reorderable(QelIconView *icon_view);
void qel_icon_view_set_reorderable(QelIconView *icon_view, gboolean reorderable);

void qel_icon_view_select_path(QelIconView *icon_view, GtkTreePath *path);
void qel_icon_view_unselect_path(QelIconView *icon_view, GtkTreePath *path);
gboolean qel_icon_view_path_is_selected(QelIconView *icon_view, GtkTreePath *path);
/* New list of new paths of the selected items, in model order. */
GList *qel_icon_view_get_selected_items(QelIconView *icon_view);
/* The index of the first selected item at or after from, or -1: a walk over the selection
 * that makes no path per item. */
gint qel_icon_view_next_selected(QelIconView *icon_view, gint from);
void qel_icon_view_select_all(QelIconView *icon_view);
void qel_icon_view_unselect_all(QelIconView *icon_view);
void qel_icon_view_item_activated(QelIconView *icon_view, GtkTreePath *path);

/* TRUE with a new path (and the borrowed renderer, or NULL) of the cursor item. */
gboolean qel_icon_view_get_cursor(QelIconView *icon_view, GtkTreePath **path,
                                  GtkCellRenderer **cell);
void qel_icon_view_set_cursor(QelIconView *icon_view, GtkTreePath *path, GtkCellRenderer *cell,
                              gboolean start_editing);
void qel_icon_view_scroll_to_path(QelIconView *icon_view, GtkTreePath *path, gboolean use_align,
                                  gfloat row_align, gfloat col_align);

void qel_icon_view_set_search_equal_func(QelIconView *icon_view, QelIconViewSearchEqualFunc func,
                                         gpointer data, GDestroyNotify destroy);
void qel_icon_view_set_search_position_func(QelIconView *icon_view,
                                            QelIconViewSearchPositionFunc func, gpointer data,
                                            GDestroyNotify destroy);

void qel_icon_view_enable_model_drag_source(QelIconView *icon_view,
                                            GdkModifierType start_button_mask,
                                            const GtkTargetEntry *targets, gint n_targets,
                                            GdkDragAction actions);
void qel_icon_view_enable_model_drag_dest(QelIconView *icon_view, const GtkTargetEntry *targets,
                                          gint n_targets, GdkDragAction actions);
void qel_icon_view_unset_model_drag_source(QelIconView *icon_view);
void qel_icon_view_unset_model_drag_dest(QelIconView *icon_view);
/* Shows the drop indicator at path (NULL: none). */
void qel_icon_view_set_drag_dest_item(QelIconView *icon_view, GtkTreePath *path,
                                      QelIconViewDropPosition pos);
void qel_icon_view_get_drag_dest_item(QelIconView *icon_view, GtkTreePath **path,
                                      QelIconViewDropPosition *pos);
/* TRUE with a new path and the position of a drop at the widget point. */
gboolean qel_icon_view_get_dest_item_at_pos(QelIconView *icon_view, gint drag_x, gint drag_y,
                                            GtkTreePath **path, QelIconViewDropPosition *pos);
/* New pixmap of the item at path drawn by its cells, or NULL. */
GdkPixmap *qel_icon_view_create_drag_icon(QelIconView *icon_view, GtkTreePath *path);

/* Forgets every item's size and lays the items out again (after renderers changed). */
void qel_icon_view_invalidate_sizes(QelIconView *icon_view);

G_END_DECLS
