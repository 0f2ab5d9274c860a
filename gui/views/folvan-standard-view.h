#pragma once
// FolvanStandardView: the abstract base of the folder views. A scrolled window holding one
// child (an icon view or a tree view) on the folder's list model; it keeps the selection,
// offers the file operations on it as actions (clipboard, delete, rename, create, duplicate,
// link, restore), shows the context menus and is a drag source and drop target. Concrete
// views supply the child and the path operations below. Main thread only.

#include <gtk/gtk.h>

#include "gui/model/folvan-list-model.h"
#include "gui/model/folvan-preferences.h"
#include "gui/views/folvan-view.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_STANDARD_VIEW (folvan_standard_view_get_type())
#define FOLVAN_STANDARD_VIEW(obj)                                                                  \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_STANDARD_VIEW, FolvanStandardView))
#define FOLVAN_STANDARD_VIEW_CLASS(klass)                                                          \
  (G_TYPE_CHECK_CLASS_CAST((klass), FOLVAN_TYPE_STANDARD_VIEW, FolvanStandardViewClass))
#define FOLVAN_IS_STANDARD_VIEW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_STANDARD_VIEW))
#define FOLVAN_STANDARD_VIEW_GET_CLASS(obj)                                                        \
  (G_TYPE_INSTANCE_GET_CLASS((obj), FOLVAN_TYPE_STANDARD_VIEW, FolvanStandardViewClass))

typedef struct _FolvanStandardView FolvanStandardView;
typedef struct _FolvanStandardViewClass FolvanStandardViewClass;
typedef struct _FolvanStandardViewPrivate FolvanStandardViewPrivate;

struct _FolvanStandardViewClass {
  GtkScrolledWindowClass __parent__;

  /* merge and remove the subclass's own UI (default: nothing) */
  void (*connect_ui_manager)(FolvanStandardView *view, GtkUIManager *ui_manager);
  void (*disconnect_ui_manager)(FolvanStandardView *view, GtkUIManager *ui_manager);

  /* new list of new GtkTreePaths */
  GList *(*get_selected_items)(FolvanStandardView *view);
  /* optional: the first selected row at or after the row from, or -1 */
  gint (*next_selected_row)(FolvanStandardView *view, gint from);
  void (*select_all)(FolvanStandardView *view);
  void (*unselect_all)(FolvanStandardView *view);
  void (*select_path)(FolvanStandardView *view, GtkTreePath *path);
  void (*unselect_path)(FolvanStandardView *view, GtkTreePath *path);
  gboolean (*path_is_selected)(FolvanStandardView *view, GtkTreePath *path);
  void (*set_cursor)(FolvanStandardView *view, GtkTreePath *path, gboolean start_editing);
  void (*scroll_to_path)(FolvanStandardView *view, GtkTreePath *path, gboolean use_align,
                         gfloat row_align, gfloat col_align);
  /* new path, or NULL; x and y in the child's window */
  GtkTreePath *(*get_path_at_pos)(FolvanStandardView *view, gint x, gint y);
  gboolean (*get_visible_range)(FolvanStandardView *view, GtkTreePath **start_path,
                                GtkTreePath **end_path);
  /* the drop target highlight (NULL: none) */
  void (*highlight_path)(FolvanStandardView *view, GtkTreePath *path);

  /* signals */
  void (*start_open_location)(FolvanStandardView *view, const gchar *initial_text);
  gboolean (*delete_selected_files)(FolvanStandardView *view);

  /* the preference holding this class's zoom level */
  const gchar *zoom_level_property_name;
};

struct _FolvanStandardView {
  GtkScrolledWindow __parent__;

  FolvanPreferences *preferences;          /* owned */
  FolvanListModel *model;                  /* owned */
  GtkActionGroup *action_group;            /* owned */
  GtkUIManager *ui_manager;                /* owned, or NULL */
  GtkCellRenderer *icon_renderer;          /* owned */
  GtkCellRenderer *name_renderer;          /* owned */
  GtkCellRenderer *meta_renderer;          /* owned */

  FolvanStandardViewPrivate *priv;
};

GType folvan_standard_view_get_type(void) G_GNUC_CONST;

/* Shows the file menu with a selection, else the folder menu (button and time of the event). */
void folvan_standard_view_context_menu(FolvanStandardView *view, guint button, guint32 time);
/* Called by subclasses when button 3 goes down on an item: the file menu after the menu delay
 * or on release, a drag of the selection when the pointer moves first. */
void folvan_standard_view_queue_popup(FolvanStandardView *view, GdkEventButton *event);
/* The steps after the child's selection changed: the held files, the actions, the statusbar. */
void folvan_standard_view_selection_changed(FolvanStandardView *view);
/* Renames the selection (F2): a single file in place, several in the bulk renamer. */
void folvan_standard_view_rename_selected(FolvanStandardView *view);

/* The text/uri-list text of path_list (a FolvanVfsPathList): one file:// URI a line, each
 * line ended by CRLF. Newly allocated. */
gchar *folvan_standard_view_uri_list_text(GList *path_list);
/* TRUE when name, proposed by the source of a direct-save drop, names a file inside the
 * target folder: not empty, not "." or "..", no "/", no NUL within length bytes. */
gboolean folvan_standard_view_xds_name_is_valid(const gchar *name, gsize length);
/* Creates, exclusively, a link desktop entry for url in the local folder; its name is the
 * title as one file-name component ("link" when it is empty, "." or "..") followed by
 * ".desktop", or by a number 0..99 and ".desktop" on a clash. The new file name (newly
 * allocated), or NULL with error. */
gchar *folvan_standard_view_create_url_link(const gchar *folder, const gchar *url,
                                            const gchar *title, GError **error);
/* Drops the text/uri-list text data (URIs or plain paths) onto target (a folder, or an
 * executable) with action (copy, move or link); TRUE when an operation was started. */
gboolean folvan_standard_view_drop_uri_list(FolvanStandardView *view, FolvanFile *target,
                                            const gchar *data, GdkDragAction action);
/* TRUE while the cut-state function of the icon renderer is installed by the views. */
gboolean _folvan_standard_view_cut_func_installed(void);

G_END_DECLS
