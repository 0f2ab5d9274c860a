#pragma once
// FolvanColumnEditor: the dialog in which the columns of the detailed list are ordered, shown
// and hidden, and the column sizing is chosen. It edits the shared column model, so every
// details view of the process follows at once. Main thread only.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_COLUMN_EDITOR (folvan_column_editor_get_type())
#define FOLVAN_COLUMN_EDITOR(obj)                                                                  \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_COLUMN_EDITOR, FolvanColumnEditor))
#define FOLVAN_IS_COLUMN_EDITOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_COLUMN_EDITOR))

typedef struct _FolvanColumnEditor FolvanColumnEditor;
typedef struct _FolvanColumnEditorClass FolvanColumnEditorClass;

GType folvan_column_editor_get_type(void) G_GNUC_CONST;

/* A new editor, not shown (floating reference). */
GtkWidget *folvan_column_editor_new(void);

/* Runs the editor until it is closed. parent is a widget (the editor goes on its screen,
 * modal for its toplevel), a GdkScreen, or NULL (the default screen). */
void folvan_show_column_editor(gpointer parent);

G_END_DECLS
