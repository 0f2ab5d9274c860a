#pragma once
// FolvanNavigator: the interface of everything that shows a current folder and can ask the
// window to go elsewhere (views, side panes, location bars, the history). Main thread only.

#include <glib-object.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_NAVIGATOR (folvan_navigator_get_type())
#define FOLVAN_NAVIGATOR(obj)                                                                      \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_NAVIGATOR, FolvanNavigator))
#define FOLVAN_IS_NAVIGATOR(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_NAVIGATOR))
#define FOLVAN_NAVIGATOR_GET_IFACE(obj)                                                            \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), FOLVAN_TYPE_NAVIGATOR, FolvanNavigatorIface))

typedef struct _FolvanNavigator FolvanNavigator;
typedef struct _FolvanNavigatorIface FolvanNavigatorIface;
typedef FolvanNavigatorIface FolvanNavigatorInterface; /* the name G_DEFINE_INTERFACE expects */

struct _FolvanNavigatorIface {
  GTypeInterface g_iface;

  FolvanFile *(*get_current_directory)(FolvanNavigator *navigator);
  void (*set_current_directory)(FolvanNavigator *navigator, FolvanFile *current_directory);

  /* signals */
  void (*change_directory)(FolvanNavigator *navigator, FolvanFile *directory);
  void (*popup_folder_menu)(FolvanNavigator *navigator);
};

GType folvan_navigator_get_type(void) G_GNUC_CONST;

/* The folder shown, borrowed; NULL for none. */
FolvanFile *folvan_navigator_get_current_directory(FolvanNavigator *navigator);
/* Shows current_directory (NULL for none). */
void folvan_navigator_set_current_directory(FolvanNavigator *navigator,
                                            FolvanFile *current_directory);
/* Emits "change-directory": the user asks to go to directory. */
void folvan_navigator_change_directory(FolvanNavigator *navigator, FolvanFile *directory);
/* Emits "popup-folder-menu". */
void folvan_navigator_popup_folder_menu(FolvanNavigator *navigator);

G_END_DECLS
