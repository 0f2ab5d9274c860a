#pragma once
// FolvanLocationEntry: the typed location bar, a path entry showing the window's folder and a
// button with the menu of the shortcuts (places, media, bookmarks). Return on a folder goes
// there, on another file opens it. Main thread only.

#include <gtk/gtk.h>

#include "gui/navigation/folvan-location-bar.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_LOCATION_ENTRY (folvan_location_entry_get_type())
#define FOLVAN_LOCATION_ENTRY(obj)                                                                 \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_LOCATION_ENTRY, FolvanLocationEntry))
#define FOLVAN_IS_LOCATION_ENTRY(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_LOCATION_ENTRY))

typedef struct _FolvanLocationEntry FolvanLocationEntry;
typedef struct _FolvanLocationEntryClass FolvanLocationEntryClass;

GType folvan_location_entry_get_type(void) G_GNUC_CONST;

/* Borrowed: the path entry inside (a FolvanPathEntry). */
GtkWidget *folvan_location_entry_get_path_entry(FolvanLocationEntry *location_entry);
/* Borrowed: the toggle button that opens the shortcuts menu. */
GtkWidget *folvan_location_entry_get_shortcuts_button(FolvanLocationEntry *location_entry);

G_END_DECLS
