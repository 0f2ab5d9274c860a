#pragma once
// FolvanWindow: the top-level window that shows one folder through one view, with the menus,
// toolbar, statusbar and throbber around it, and the actions that move between folders.
// Main thread only.

#include <gtk/gtk.h>

#include "gui/model/folvan-enum-types.h"
#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_WINDOW (folvan_window_get_type())
#define FOLVAN_WINDOW(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_WINDOW, FolvanWindow))
#define FOLVAN_IS_WINDOW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_WINDOW))

typedef struct _FolvanWindow FolvanWindow;
typedef struct _FolvanWindowClass FolvanWindowClass;

GType folvan_window_get_type(void) G_GNUC_CONST;

/* Makes the next window constructed a desktop window (once; the command line's -D). */
void folvan_window_request_desktop(void);

/* Borrowed: the folder shown, or NULL. */
FolvanFile *folvan_window_get_current_directory(FolvanWindow *window);
/* Shows current_directory; a file that is not a folder is refused with an error dialog. */
void folvan_window_set_current_directory(FolvanWindow *window, FolvanFile *current_directory);
FolvanZoomLevel folvan_window_get_zoom_level(FolvanWindow *window);
void folvan_window_set_zoom_level(FolvanWindow *window, FolvanZoomLevel zoom_level);
gboolean folvan_window_get_show_hidden(FolvanWindow *window);
gboolean folvan_window_is_desktop(FolvanWindow *window);
/* Borrowed: the window's UI manager. */
GtkUIManager *folvan_window_get_ui_manager(FolvanWindow *window);
/* Borrowed: the window's action named name, or NULL. */
GtkAction *folvan_window_get_action(FolvanWindow *window, const gchar *name);
/* Borrowed: the view widget, or NULL before the first folder. */
GtkWidget *folvan_window_get_view(FolvanWindow *window);
/* Borrowed: the statusbar while it is shown, or NULL. */
GtkWidget *folvan_window_get_statusbar(FolvanWindow *window);
/* Borrowed: the window's history (a FolvanHistory). */
GObject *folvan_window_get_history(FolvanWindow *window);
/* Stores the view type, zoom and flags for the current folder, and its geometry when not
 * recursive; recursively for the folders below as well. */
void folvan_window_save_folder_settings(FolvanWindow *window, gboolean recursive);

/* The view flags a folder's stored text gives: 3 for anything not a decimal; for tests. */
gint _folvan_window_parse_view_flags(const gchar *text, gint fallback);
/* Parses "%dx%d,%dx%d" into x, y, width and height; FALSE for anything else; for tests. */
gboolean _folvan_window_parse_geometry(const gchar *text, gint *x, gint *y, gint *width,
                                       gint *height);

G_END_DECLS
