#pragma once
// FolvanLocationButton: one folder of the path buttons, a toggle button with the folder's name
// (and, for the home, desktop and root folders, its icon). It takes files dropped on it,
// opens its folder when a drag hovers over it, and can itself be dragged. Main thread only.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_LOCATION_BUTTON (folvan_location_button_get_type())
#define FOLVAN_LOCATION_BUTTON(obj)                                                                \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_LOCATION_BUTTON, FolvanLocationButton))
#define FOLVAN_IS_LOCATION_BUTTON(obj)                                                             \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_LOCATION_BUTTON))

typedef struct _FolvanLocationButton FolvanLocationButton;
typedef struct _FolvanLocationButtonClass FolvanLocationButtonClass;

GType folvan_location_button_get_type(void) G_GNUC_CONST;

GtkWidget *folvan_location_button_new(void);

/* TRUE when the button is the current folder's (its label bold, its toggle pressed). */
gboolean folvan_location_button_get_active(FolvanLocationButton *button);
void folvan_location_button_set_active(FolvanLocationButton *button, gboolean active);
/* Borrowed: the button's folder, or NULL. */
FolvanFile *folvan_location_button_get_file(FolvanLocationButton *button);
void folvan_location_button_set_file(FolvanLocationButton *button, FolvanFile *file);
/* Borrowed: the toggle button inside, for the events of tests. */
GtkWidget *_folvan_location_button_get_toggle(FolvanLocationButton *button);
/* Borrowed: the label inside; for tests. */
GtkWidget *_folvan_location_button_get_label(FolvanLocationButton *button);
/* TRUE while a drag over the button may drop what it carries; for tests. */
gboolean _folvan_location_button_get_drop_possible(FolvanLocationButton *button);

G_END_DECLS
