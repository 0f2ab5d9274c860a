#pragma once
// FolvanEmblemChooser: the "Emblems" page: one check button per emblem of the icon theme,
// kept equal to the file's emblem names.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_EMBLEM_CHOOSER (folvan_emblem_chooser_get_type())
#define FOLVAN_EMBLEM_CHOOSER(obj)                                                                 \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_EMBLEM_CHOOSER, FolvanEmblemChooser))
#define FOLVAN_IS_EMBLEM_CHOOSER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_EMBLEM_CHOOSER))

typedef struct _FolvanEmblemChooser FolvanEmblemChooser;
typedef struct _FolvanEmblemChooserClass FolvanEmblemChooserClass;

GType folvan_emblem_chooser_get_type(void) G_GNUC_CONST;

/* New floating chooser. */
GtkWidget *folvan_emblem_chooser_new(void);
/* Borrowed: the file shown, or NULL. */
FolvanFile *folvan_emblem_chooser_get_file(FolvanEmblemChooser *chooser);
void folvan_emblem_chooser_set_file(FolvanEmblemChooser *chooser, FolvanFile *file);

/* New list of the emblem buttons (borrowed widgets) in their order; each carries its name
 * as the data "folvan-emblem". */
GList *_folvan_emblem_chooser_get_buttons(FolvanEmblemChooser *chooser);

G_END_DECLS
