#pragma once
// FolvanSizeLabel: the "Size:" value of the properties dialog: bytes of a file, or a live
// deep count of a folder with a throbber that stops the count when clicked.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_SIZE_LABEL (folvan_size_label_get_type())
#define FOLVAN_SIZE_LABEL(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_SIZE_LABEL, FolvanSizeLabel))
#define FOLVAN_IS_SIZE_LABEL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_SIZE_LABEL))

typedef struct _FolvanSizeLabel FolvanSizeLabel;
typedef struct _FolvanSizeLabelClass FolvanSizeLabelClass;

GType folvan_size_label_get_type(void) G_GNUC_CONST;

/* New floating label. */
GtkWidget *folvan_size_label_new(void);
/* Borrowed: the file shown, or NULL. */
FolvanFile *folvan_size_label_get_file(FolvanSizeLabel *size_label);
void folvan_size_label_set_file(FolvanSizeLabel *size_label, FolvanFile *file);

/* Borrowed: the text shown now. */
const gchar *folvan_size_label_get_text(FolvanSizeLabel *size_label);
/* Borrowed: the event box holding the throbber (a press there stops the count). */
GtkWidget *_folvan_size_label_get_throbber_box(FolvanSizeLabel *size_label);

/* New text: size in decimal digits grouped as the numeric locale says, as grouping (the
 * locale's grouping bytes) and separator would give. */
gchar *_folvan_size_label_group_digits(guint64 size, const gchar *grouping, const gchar *separator);

G_END_DECLS
