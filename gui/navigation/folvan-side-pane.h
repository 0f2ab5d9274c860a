#pragma once
// FolvanSidePane: the interface of the panes a window shows beside its view (shortcuts, tree).
// Its prerequisite is FolvanComponent; it adds whether hidden folders are shown. Main thread.

#include <gtk/gtk.h>

#include "gui/views/folvan-component.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_SIDE_PANE (folvan_side_pane_get_type())
#define FOLVAN_SIDE_PANE(obj)                                                                      \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_SIDE_PANE, FolvanSidePane))
#define FOLVAN_IS_SIDE_PANE(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_SIDE_PANE))
#define FOLVAN_SIDE_PANE_GET_IFACE(obj)                                                            \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), FOLVAN_TYPE_SIDE_PANE, FolvanSidePaneIface))

typedef struct _FolvanSidePane FolvanSidePane;
typedef struct _FolvanSidePaneIface FolvanSidePaneIface;
typedef FolvanSidePaneIface FolvanSidePaneInterface; /* the name G_DEFINE_INTERFACE expects */

struct _FolvanSidePaneIface {
  GTypeInterface g_iface;

  gboolean (*get_show_hidden)(FolvanSidePane *side_pane);
  void (*set_show_hidden)(FolvanSidePane *side_pane, gboolean show_hidden);
};

GType folvan_side_pane_get_type(void) G_GNUC_CONST;

gboolean folvan_side_pane_get_show_hidden(FolvanSidePane *side_pane);
void folvan_side_pane_set_show_hidden(FolvanSidePane *side_pane, gboolean show_hidden);

G_END_DECLS
