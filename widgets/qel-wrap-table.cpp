// The emblem page's grid. A change in the number of columns that fit is answered with a new
// size request before anything moves, because the height the table asks for depends on it.

#include "widgets/qel-wrap-table.h"

#include <glib/gi18n-lib.h>

// Zero-filled at creation: no children, no spacing, and no columns laid out yet.
struct _QelWrapTablePrivate {
  GList *children; /* borrowed widgets, in insertion order (the container owns them) */
  // The last allocation received. size_request takes its width from here, since the number of rows
  // depends on how many columns fit in it.
  GtkAllocation allocation;
  guint col_spacing;
  guint row_spacing;
  guint homogeneous : 1;
  // Columns at the last allocation with a visible child; 0 before the first one. As the computed
  // count is at least 1, that first allocation always asks for a new size request.
  gint num_cols;
};

namespace
{

enum { PROP_0, PROP_COL_SPACING, PROP_ROW_SPACING, PROP_HOMOGENEOUS, N_PROPS };
// Kept for notifying by spec in the setters. Index 0 stays null, as GObject reserves property id
// 0.
GParamSpec *props[N_PROPS];

/* The largest requested width and height of the visible children (each at least 1 when any
 * child is visible); FALSE when none is visible. */
gboolean cell_size(QelWrapTable *table, gint *width, gint *height, guint *count)
{
  *width = *height = 0;
  *count = 0;
  for (GList *lp = table->priv->children; lp != nullptr; lp = lp->next) {
    GtkWidget *child = GTK_WIDGET(lp->data);
    // Hidden children neither enlarge the cell nor take a place in the grid.
    if (!GTK_WIDGET_VISIBLE(child))
      continue;
    GtkRequisition req;
    // This also refreshes the child's stored requisition, which size_allocate reads later for
    // children that keep their own size.
    gtk_widget_size_request(child, &req);
    *width = MAX(*width, req.width);
    *height = MAX(*height, req.height);
    ++*count;
  }
  // Past this point the cell is at least 1 by 1, which meets the positive child size that
  // qel_wrap_table_get_num_fitting demands.
  if (*count == 0)
    return FALSE;
  *width = MAX(*width, 1);
  *height = MAX(*height, 1);
  return TRUE;
}

} // namespace

G_DEFINE_TYPE_WITH_PRIVATE(QelWrapTable, qel_wrap_table, GTK_TYPE_CONTAINER)

static void qel_wrap_table_get_property(GObject *object, guint prop_id, GValue *value,
                                        GParamSpec *pspec)
{
  auto *table = QEL_WRAP_TABLE(object);
  switch (prop_id) {
  case PROP_COL_SPACING:
    g_value_set_uint(value, qel_wrap_table_get_col_spacing(table));
    break;
  case PROP_ROW_SPACING:
    g_value_set_uint(value, qel_wrap_table_get_row_spacing(table));
    break;
  case PROP_HOMOGENEOUS:
    g_value_set_boolean(value, qel_wrap_table_get_homogeneous(table));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void qel_wrap_table_set_property(GObject *object, guint prop_id, const GValue *value,
                                        GParamSpec *pspec)
{
  auto *table = QEL_WRAP_TABLE(object);
  switch (prop_id) {
  case PROP_COL_SPACING:
    qel_wrap_table_set_col_spacing(table, g_value_get_uint(value));
    break;
  case PROP_ROW_SPACING:
    qel_wrap_table_set_row_spacing(table, g_value_get_uint(value));
    break;
  case PROP_HOMOGENEOUS:
    qel_wrap_table_set_homogeneous(table, g_value_get_boolean(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// Works out the height for the width last allocated. Before any allocation that width is 0, so the
// first request is for a single column; size_allocate asks again once the real width is known.
static void qel_wrap_table_size_request(GtkWidget *widget, GtkRequisition *requisition)
{
  auto *table = QEL_WRAP_TABLE(widget);
  QelWrapTablePrivate *priv = table->priv;
  gint cell_width, cell_height;
  guint count;
  // A table without visible children requests nothing, not even its border.
  requisition->width = requisition->height = 0;
  if (!cell_size(table, &cell_width, &cell_height, &count))
    return;
  const gint border = (gint)GTK_CONTAINER(widget)->border_width;
  const gint cols = MAX(1, qel_wrap_table_get_num_fitting(priv->allocation.width - 2 * border,
                                                          (gint)priv->col_spacing, cell_width));
  // Rounds up so that a partly filled last row counts: 7 children in 3 columns give (7 + 2) / 3 =
  // 3 rows.
  const gint rows = ((gint)count + cols - 1) / cols;
  // No width is asked for, because the columns follow from the width the table is given.
  requisition->width = -1;
  // Spacing lies only between rows. With 3 rows of height 60, a border of 4 and a row spacing of 6
  // this is 180 + 8 + 12 = 200.
  requisition->height = rows * cell_height + 2 * border + (rows - 1) * (gint)priv->row_spacing;
}

static void qel_wrap_table_size_allocate(GtkWidget *widget, GtkAllocation *allocation)
{
  auto *table = QEL_WRAP_TABLE(widget);
  QelWrapTablePrivate *priv = table->priv;
  widget->allocation = *allocation;
  // Stored before the column check, because the size request queued there computes its rows from
  // this width.
  priv->allocation = *allocation;
  gint cell_width, cell_height;
  guint count;
  if (!cell_size(table, &cell_width, &cell_height, &count))
    return;
  const gint border = (gint)GTK_CONTAINER(widget)->border_width;
  const gint cols = MAX(1, qel_wrap_table_get_num_fitting(allocation->width - 2 * border,
                                                          (gint)priv->col_spacing, cell_width));
  // The height requested earlier was for another number of columns, so no child is placed in this
  // pass. The queued resize leads to a new request and allocation; with the width unchanged the
  // count then matches and the children are laid out. Recording num_cols first is what ends the
  // cycle.
  if (cols != priv->num_cols) {
    priv->num_cols = cols;
    gtk_widget_queue_resize(widget);
    return;
  }
  const gint right = allocation->x + allocation->width;
  gint x = allocation->x + border, y = allocation->y + border;
  for (GList *lp = priv->children; lp != nullptr; lp = lp->next) {
    GtkWidget *child = GTK_WIDGET(lp->data);
    if (!GTK_WIDGET_VISIBLE(child))
      continue;
    // The second condition keeps the first cell of a row where it is even if it is wider than the
    // table; otherwise such a child would move down and leave an empty row above it.
    if (x + cell_width > right && x != allocation->x + border) {
      x = allocation->x + border;
      y += cell_height + (gint)priv->row_spacing;
    }
    GtkAllocation child_allocation = {x, y, cell_width, cell_height};
    // A child smaller than the cell keeps its own size in the cell's top left corner: one of 30 by
    // 20 in a 48 by 60 cell gets 30 by 20. The step to the next cell is still the full cell width,
    // so columns stay aligned.
    if (!priv->homogeneous) {
      GtkRequisition req;
      gtk_widget_get_child_requisition(child, &req);
      child_allocation.width = MIN(req.width, cell_width);
      child_allocation.height = MIN(req.height, cell_height);
    }
    gtk_widget_size_allocate(child, &child_allocation);
    x += cell_width + (gint)priv->col_spacing;
  }
}

static void qel_wrap_table_add(GtkContainer *container, GtkWidget *widget)
{
  auto *table = QEL_WRAP_TABLE(container);
  // A widget that already has a parent is refused before the list is touched.
  g_return_if_fail(GTK_IS_WIDGET(widget) && widget->parent == nullptr);
  table->priv->children = g_list_append(table->priv->children, widget);
  // Setting the parent takes the reference that keeps the widget alive; the list itself holds
  // none.
  gtk_widget_set_parent(widget, GTK_WIDGET(container));
  // The new child catches up with the table's state: realized if the table is, and mapped only if
  // both are visible and the table is mapped.
  if (GTK_WIDGET_REALIZED(container))
    gtk_widget_realize(widget);
  if (GTK_WIDGET_VISIBLE(container) && GTK_WIDGET_VISIBLE(widget) &&
      GTK_WIDGET_MAPPED(container))
    gtk_widget_map(widget);
  gtk_widget_queue_resize(GTK_WIDGET(container));
}

static void qel_wrap_table_remove(GtkContainer *container, GtkWidget *widget)
{
  auto *table = QEL_WRAP_TABLE(container);
  GList *link = g_list_find(table->priv->children, widget);
  if (link == nullptr)
    return;
  // Read before unparenting, which drops the table's reference and may destroy the widget.
  const gboolean was_visible = GTK_WIDGET_VISIBLE(widget);
  gtk_widget_unparent(widget);
  table->priv->children = g_list_delete_link(table->priv->children, link);
  // A hidden child took up no cell, so its removal leaves the layout as it was.
  if (was_visible)
    gtk_widget_queue_resize(GTK_WIDGET(container));
}

// Visits hidden children too, in insertion order.
static void qel_wrap_table_forall(GtkContainer *container, gboolean /*include_internals*/,
                                  GtkCallback callback, gpointer callback_data)
{
  auto *table = QEL_WRAP_TABLE(container);
  /* The callback may remove the child it is given (destroying a table does). */
  for (GList *lp = table->priv->children; lp != nullptr;) {
    GtkWidget *child = GTK_WIDGET(lp->data);
    // The next node is fetched first because qel_wrap_table_remove deletes the current one.
    lp = lp->next;
    callback(child, callback_data);
  }
}

static GType qel_wrap_table_child_type(GtkContainer * /*container*/)
{
  return GTK_TYPE_WIDGET;
}

static void qel_wrap_table_init(QelWrapTable *table)
{
  table->priv = static_cast<QelWrapTablePrivate *>(qel_wrap_table_get_instance_private(table));
  // Without a window of its own the table shares its parent's, which is why size_allocate starts
  // from allocation->x and allocation->y and not from 0.
  GTK_WIDGET_SET_FLAGS(table, GTK_NO_WINDOW);
}

static void qel_wrap_table_class_init(QelWrapTableClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = qel_wrap_table_get_property;
  object_class->set_property = qel_wrap_table_set_property;

  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->size_request = qel_wrap_table_size_request;
  widget_class->size_allocate = qel_wrap_table_size_allocate;

  GtkContainerClass *container_class = GTK_CONTAINER_CLASS(klass);
  container_class->add = qel_wrap_table_add;
  container_class->remove = qel_wrap_table_remove;
  container_class->forall = qel_wrap_table_forall;
  container_class->child_type = qel_wrap_table_child_type;

  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  // The defaults of all three properties agree with the zero-filled private struct, since none is
  // set at construction.
  props[PROP_COL_SPACING] = g_param_spec_uint(
      "col-spacing", "col-spacing", _("The amount of space between two consecutive columns"), 0,
      G_MAXUINT, 0, flags);
  props[PROP_ROW_SPACING] = g_param_spec_uint(
      "row-spacing", "row-spacing", _("The amount of space between two consecutive rows"), 0,
      G_MAXUINT, 0, flags);
  props[PROP_HOMOGENEOUS] =
      g_param_spec_boolean("homogeneous", "homogeneous",
                           _("Whether the children should be all the same size"), FALSE, flags);
  g_object_class_install_properties(object_class, N_PROPS, props);
}

// The flag goes through set_property and so through the public setter. The new widget has a
// floating reference.
GtkWidget *qel_wrap_table_new(gboolean homogeneous)
{
  return GTK_WIDGET(g_object_new(QEL_TYPE_WRAP_TABLE, "homogeneous", homogeneous, NULL));
}

guint qel_wrap_table_get_col_spacing(const QelWrapTable *table)
{
  g_return_val_if_fail(QEL_IS_WRAP_TABLE(table), 0);
  return table->priv->col_spacing;
}

void qel_wrap_table_set_col_spacing(QelWrapTable *table, guint col_spacing)
{
  g_return_if_fail(QEL_IS_WRAP_TABLE(table));
  if (table->priv->col_spacing == col_spacing)
    return;
  table->priv->col_spacing = col_spacing;
  // Column spacing can change how many columns fit, and then size_allocate asks for one more size
  // request before placing the children.
  gtk_widget_queue_resize(GTK_WIDGET(table));
  g_object_notify_by_pspec(G_OBJECT(table), props[PROP_COL_SPACING]);
}

guint qel_wrap_table_get_row_spacing(const QelWrapTable *table)
{
  g_return_val_if_fail(QEL_IS_WRAP_TABLE(table), 0);
  return table->priv->row_spacing;
}

void qel_wrap_table_set_row_spacing(QelWrapTable *table, guint row_spacing)
{
  g_return_if_fail(QEL_IS_WRAP_TABLE(table));
  if (table->priv->row_spacing == row_spacing)
    return;
  table->priv->row_spacing = row_spacing;
  // Row spacing affects the height and the vertical positions but not the number of columns.
  gtk_widget_queue_resize(GTK_WIDGET(table));
  g_object_notify_by_pspec(G_OBJECT(table), props[PROP_ROW_SPACING]);
}

gboolean qel_wrap_table_get_homogeneous(const QelWrapTable *table)
{
  g_return_val_if_fail(QEL_IS_WRAP_TABLE(table), FALSE);
  return table->priv->homogeneous;
}

void qel_wrap_table_set_homogeneous(QelWrapTable *table, gboolean homogeneous)
{
  g_return_if_fail(QEL_IS_WRAP_TABLE(table));
  // The field is a single bit, so a value such as 2 would be stored as 0 if it were not reduced to
  // 0 or 1 first.
  homogeneous = !!homogeneous;
  if (table->priv->homogeneous == (guint)homogeneous)
    return;
  table->priv->homogeneous = homogeneous;
  // The requested height does not depend on this flag; the resize is needed for the new
  // allocation, which gives each child either the whole cell or its own size.
  gtk_widget_queue_resize(GTK_WIDGET(table));
  g_object_notify_by_pspec(G_OBJECT(table), props[PROP_HOMOGENEOUS]);
}

// Counts the cells that fit side by side, with spacing only between them. The result is at least 1
// for valid arguments, and 0 if a check fails, which the callers raise to 1.
gint qel_wrap_table_get_num_fitting(gint width, gint spacing, gint max_child_size)
{
  g_return_val_if_fail(spacing >= 0, 0);
  g_return_val_if_fail(max_child_size > 0, 0);
  // n cells need n * size + (n - 1) * spacing, so adding one spacing to the width allows a plain
  // division. For width 160, spacing 5 and size 50 that is 165 / 55 = 3; at width 159 it is 164 /
  // 55, so 2. A negative width, as when the borders exceed the allocation, counts as 0.
  const gint total = width < 0 ? spacing : width + spacing;
  return MAX(1, total / (spacing + max_child_size));
}
