#pragma once
// FolvanComponent: the interface of the window's parts that have a selection and merge actions
// into the window's UI manager (views, side panes, location selectors, the launcher). Its
// prerequisite is FolvanNavigator, so every component also shows a current folder. Main thread.

#include <gtk/gtk.h>

#include "gui/navigation/folvan-navigator.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_COMPONENT (folvan_component_get_type())
#define FOLVAN_COMPONENT(obj)                                                                      \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_COMPONENT, FolvanComponent))
#define FOLVAN_IS_COMPONENT(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_COMPONENT))
#define FOLVAN_COMPONENT_GET_IFACE(obj)                                                            \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), FOLVAN_TYPE_COMPONENT, FolvanComponentIface))

typedef struct _FolvanComponent FolvanComponent;
typedef struct _FolvanComponentIface FolvanComponentIface;
typedef FolvanComponentIface FolvanComponentInterface; /* the name G_DEFINE_INTERFACE expects */

struct _FolvanComponentIface {
  GTypeInterface g_iface;

  GList *(*get_selected_files)(FolvanComponent *component);
  void (*set_selected_files)(FolvanComponent *component, GList *selected_files);
  GtkUIManager *(*get_ui_manager)(FolvanComponent *component);
  void (*set_ui_manager)(FolvanComponent *component, GtkUIManager *ui_manager);
};

GType folvan_component_get_type(void) G_GNUC_CONST;

/* The selected FolvanFiles, borrowed (list and files belong to the component); NULL for none. */
GList *folvan_component_get_selected_files(FolvanComponent *component);
/* Selects exactly the FolvanFiles of selected_files (borrowed) that the component shows. */
void folvan_component_set_selected_files(FolvanComponent *component, GList *selected_files);
/* The UI manager the component merged its actions into, borrowed; NULL for none. */
GtkUIManager *folvan_component_get_ui_manager(FolvanComponent *component);
/* Removes the component's actions from its current UI manager and merges them into ui_manager
 * (NULL for none). */
void folvan_component_set_ui_manager(FolvanComponent *component, GtkUIManager *ui_manager);

G_END_DECLS
