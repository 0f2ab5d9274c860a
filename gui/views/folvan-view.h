#pragma once
// FolvanView: the interface through which the window talks to the one view it holds (icon,
// thumbnails, compact or details view). Prerequisites GtkWidget and FolvanComponent.
// Main thread only.

#include <gtk/gtk.h>

#include "gui/model/folvan-enum-types.h"
#include "gui/model/folvan-file.h"
#include "gui/views/folvan-component.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_VIEW (folvan_view_get_type())
#define FOLVAN_VIEW(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_VIEW, FolvanView))
#define FOLVAN_IS_VIEW(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_VIEW))
#define FOLVAN_VIEW_GET_IFACE(obj)                                                                 \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), FOLVAN_TYPE_VIEW, FolvanViewIface))

typedef struct _FolvanView FolvanView;
typedef struct _FolvanViewIface FolvanViewIface;
typedef FolvanViewIface FolvanViewInterface; /* the name G_DEFINE_INTERFACE expects */

/* Bits of "view-flags": which renderers show, and whether thumbnails replace icons. A value
 * with neither FOLVAN_VIEW_FLAG_ICONS nor FOLVAN_VIEW_FLAG_NAMES is ignored. */
enum {
  FOLVAN_VIEW_FLAG_ICONS = 1 << 0,
  FOLVAN_VIEW_FLAG_NAMES = 1 << 1,
  FOLVAN_VIEW_FLAG_META = 1 << 2,
  FOLVAN_VIEW_FLAG_THUMBNAILS = 1 << 3,
  FOLVAN_VIEW_FLAGS_DEFAULT = FOLVAN_VIEW_FLAG_ICONS | FOLVAN_VIEW_FLAG_NAMES,
  FOLVAN_VIEW_FLAGS_MAX = 16,
};

struct _FolvanViewIface {
  GTypeInterface g_iface;

  gboolean (*get_loading)(FolvanView *view);
  const gchar *(*get_statusbar_text)(FolvanView *view);
  gboolean (*get_show_hidden)(FolvanView *view);
  void (*set_show_hidden)(FolvanView *view, gboolean show_hidden);
  FolvanZoomLevel (*get_zoom_level)(FolvanView *view);
  void (*set_zoom_level)(FolvanView *view, FolvanZoomLevel zoom_level);
  void (*reset_zoom)(FolvanView *view);
  void (*reload)(FolvanView *view);
  gboolean (*get_visible_range)(FolvanView *view, FolvanFile **start_file, FolvanFile **end_file);
  void (*scroll_to_file)(FolvanView *view, FolvanFile *file, gboolean select_file,
                         gboolean use_align, gfloat row_align, gfloat col_align);
};

GType folvan_view_get_type(void) G_GNUC_CONST;

/* TRUE while the folder is still being read. */
gboolean folvan_view_get_loading(FolvanView *view);
/* The text for the statusbar, owned by the view (valid until its next change). */
const gchar *folvan_view_get_statusbar_text(FolvanView *view);
/* TRUE when hidden files are shown. */
gboolean folvan_view_get_show_hidden(FolvanView *view);
/* Shows or hides the hidden files. */
void folvan_view_set_show_hidden(FolvanView *view, gboolean show_hidden);
/* The current zoom level. */
FolvanZoomLevel folvan_view_get_zoom_level(FolvanView *view);
/* Sets the zoom level (ignored when it is out of range). */
void folvan_view_set_zoom_level(FolvanView *view, FolvanZoomLevel zoom_level);
/* Goes back to the view class's default zoom level. */
void folvan_view_reset_zoom(FolvanView *view);
/* Reads the folder again. */
void folvan_view_reload(FolvanView *view);
/* The first and last visible files as new references (either out may be NULL); FALSE when
 * nothing is visible, and then the outs are left untouched. */
gboolean folvan_view_get_visible_range(FolvanView *view, FolvanFile **start_file,
                                       FolvanFile **end_file);
/* Scrolls to file (the alignments are 0..1 and used only with use_align), selecting it alone
 * when select_file; while loading, the request is kept and carried out when loading ends. */
void folvan_view_scroll_to_file(FolvanView *view, FolvanFile *file, gboolean select_file,
                                gboolean use_align, gfloat row_align, gfloat col_align);

G_END_DECLS
