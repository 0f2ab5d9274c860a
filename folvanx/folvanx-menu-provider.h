/*
 * Declares the interface an extension implements to offer menu actions, together with the
 * functions for calling it. An extension fills the slots of FolvanxMenuProviderIface; callers use
 * the folvanx_menu_provider_get functions and not the slots, since those functions check
 * arguments, allow for null slots and tie the actions to the provider.
 */
#pragma once
// FolvanxMenuProvider: extensions that add actions to the menus of files, folders and drops.

#include <gtk/gtk.h>

#include "folvanx/folvanx-file-info.h"

// C linkage, so that extensions written in C can implement and call the interface.
G_BEGIN_DECLS

#define FOLVANX_TYPE_MENU_PROVIDER (folvanx_menu_provider_get_type())
#define FOLVANX_MENU_PROVIDER(obj)                                                                 \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVANX_TYPE_MENU_PROVIDER, FolvanxMenuProvider))
#define FOLVANX_IS_MENU_PROVIDER(obj)                                                              \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVANX_TYPE_MENU_PROVIDER))
#define FOLVANX_MENU_PROVIDER_GET_IFACE(obj)                                                       \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), FOLVANX_TYPE_MENU_PROVIDER, FolvanxMenuProviderIface))

typedef struct _FolvanxMenuProvider FolvanxMenuProvider;
// The instance type stays incomplete: it stands for whatever object implements the interface and
// is only used through pointers.
typedef struct _FolvanxMenuProviderIface FolvanxMenuProviderIface;
typedef FolvanxMenuProviderIface
    FolvanxMenuProviderInterface; /* the name G_DEFINE_INTERFACE expects */

// Table of optional functions, filled in by the implementing class. A slot left null counts as "no
// actions".
struct _FolvanxMenuProviderIface {
  // Has to stay the first member, because GObject treats a pointer to this struct as a
  // GTypeInterface.
  GTypeInterface g_iface;

  // files holds at least one element when called through the wrapper.
  GList *(*get_file_actions)(FolvanxMenuProvider *provider, GtkWidget *window, GList *files);
  GList *(*get_folder_actions)(FolvanxMenuProvider *provider, GtkWidget *window,
                               FolvanxFileInfo *folder);
  // Here folder is the drop destination, not the folder the files come from.
  GList *(*get_dnd_actions)(FolvanxMenuProvider *provider, GtkWidget *window,
                            FolvanxFileInfo *folder, GList *files);
};

GType folvanx_menu_provider_get_type(void) G_GNUC_CONST;

/* Each returns a new list of new GtkAction references (empty when the provider has none for
 * this case). */
GList *folvanx_menu_provider_get_file_actions(FolvanxMenuProvider *provider, GtkWidget *window,
                                              GList *files);
GList *folvanx_menu_provider_get_folder_actions(FolvanxMenuProvider *provider, GtkWidget *window,
                                                FolvanxFileInfo *folder);
// NULL also results when folder is not a directory or files is empty; both are logged as caller
// errors.
GList *folvanx_menu_provider_get_dnd_actions(FolvanxMenuProvider *provider, GtkWidget *window,
                                             FolvanxFileInfo *folder, GList *files);

G_END_DECLS
