#pragma once
// QelWrapTable: a container laying its children out in equal cells, row by row, wrapping to
// a new row when the next cell would pass the right edge; the columns follow its width.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define QEL_TYPE_WRAP_TABLE (qel_wrap_table_get_type())
#define QEL_WRAP_TABLE(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), QEL_TYPE_WRAP_TABLE, QelWrapTable))
#define QEL_IS_WRAP_TABLE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), QEL_TYPE_WRAP_TABLE))

typedef struct _QelWrapTable QelWrapTable;
typedef struct _QelWrapTableClass QelWrapTableClass;
typedef struct _QelWrapTablePrivate QelWrapTablePrivate;

struct _QelWrapTable {
  GtkContainer parent;
  QelWrapTablePrivate *priv;
};

struct _QelWrapTableClass {
  GtkContainerClass parent_class;
};

GType qel_wrap_table_get_type(void) G_GNUC_CONST;

/* New floating table. */
GtkWidget *qel_wrap_table_new(gboolean homogeneous);

guint qel_wrap_table_get_col_spacing(const QelWrapTable *table);
void qel_wrap_table_set_col_spacing(QelWrapTable *table, guint col_spacing);
guint qel_wrap_table_get_row_spacing(const QelWrapTable *table);
void qel_wrap_table_set_row_spacing(QelWrapTable *table, guint row_spacing);
gboolean qel_wrap_table_get_homogeneous(const QelWrapTable *table);
void qel_wrap_table_set_homogeneous(QelWrapTable *table, gboolean homogeneous);

/* The number of cells of width max_child_size that fit into width with spacing between them:
 * at least 1; 0 (with a warning) for a negative spacing or an empty cell. */
gint qel_wrap_table_get_num_fitting(gint width, gint spacing, gint max_child_size);

G_END_DECLS
