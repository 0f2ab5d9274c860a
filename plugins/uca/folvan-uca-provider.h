#pragma once
// The custom-actions extension: FolvanUcaProvider offers the user's actions in the context
// menus of files and folders and an action that opens the "Custom Actions" dialog.

#include <gtk/gtk.h>

#include "plugins/uca/folvan-uca-model.h"

G_BEGIN_DECLS

/* Records the extension with the provider factory (the entry point calls it once). */
void folvan_uca_register_builtin(void);

/* Valid once the extension is loaded (the provider factory's first request). */
GType folvan_uca_chooser_get_type(void);
GType folvan_uca_editor_get_type(void);
GType folvan_uca_provider_get_type(void);

/* The editor dialog ("Create Action"/"Edit Action"): fills its controls from a record and
 * stores them back into it. */
void folvan_uca_editor_load(GtkWidget *editor, FolvanUcaModel *uca_model, GtkTreeIter *iter);
void folvan_uca_editor_save(GtkWidget *editor, FolvanUcaModel *uca_model, GtkTreeIter *iter);

G_END_DECLS
