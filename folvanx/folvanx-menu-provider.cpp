/*
 * Asks a menu extension for its actions on selected files, on a folder, or on files dropped onto a
 * folder. Each function checks its arguments, returns an empty list if the extension left the
 * matching slot null, and otherwise calls the slot. The result then goes through
 * _folvanx_object_list_take_reference, so each action keeps its provider alive for as long as the
 * action exists.
 */
#include "folvanx/folvanx-menu-provider.h"

#include "folvanx/folvanx-private.h"

G_DEFINE_INTERFACE(FolvanxMenuProvider, folvanx_menu_provider, G_TYPE_OBJECT)

static void folvanx_menu_provider_default_init(FolvanxMenuProviderIface *) {}

GList *folvanx_menu_provider_get_file_actions(FolvanxMenuProvider *provider, GtkWidget *window,
                                              GList *files)
{
  g_return_val_if_fail(FOLVANX_IS_MENU_PROVIDER(provider), NULL);
  g_return_val_if_fail(GTK_IS_WINDOW(window), NULL);
  // An empty selection is a caller error here, so slots can rely on at least one file.
  g_return_val_if_fail(files != NULL, NULL);
  auto *iface = FOLVANX_MENU_PROVIDER_GET_IFACE(provider);
  // Slots are optional: an extension fills in only the cases it has actions for.
  if (iface->get_file_actions == nullptr)
    return nullptr;
  return _folvanx_object_list_take_reference(iface->get_file_actions(provider, window, files),
                                             provider);
}

GList *folvanx_menu_provider_get_folder_actions(FolvanxMenuProvider *provider, GtkWidget *window,
                                                FolvanxFileInfo *folder)
{
  g_return_val_if_fail(FOLVANX_IS_MENU_PROVIDER(provider), NULL);
  g_return_val_if_fail(GTK_IS_WINDOW(window), NULL);
  g_return_val_if_fail(FOLVANX_IS_FILE_INFO(folder), NULL);
  // Goes through the interface call, so the extension is asked only about items that report
  // themselves as folders.
  g_return_val_if_fail(folvanx_file_info_is_directory(folder), NULL);
  auto *iface = FOLVANX_MENU_PROVIDER_GET_IFACE(provider);
  if (iface->get_folder_actions == nullptr)
    return nullptr;
  return _folvanx_object_list_take_reference(iface->get_folder_actions(provider, window, folder),
                                             provider);
}

GList *folvanx_menu_provider_get_dnd_actions(FolvanxMenuProvider *provider, GtkWidget *window,
                                             FolvanxFileInfo *folder, GList *files)
{
  g_return_val_if_fail(FOLVANX_IS_MENU_PROVIDER(provider), NULL);
  g_return_val_if_fail(GTK_IS_WINDOW(window), NULL);
  g_return_val_if_fail(FOLVANX_IS_FILE_INFO(folder), NULL);
  g_return_val_if_fail(folvanx_file_info_is_directory(folder), NULL);
  g_return_val_if_fail(files != NULL, NULL);
  auto *iface = FOLVANX_MENU_PROVIDER_GET_IFACE(provider);
  if (iface->get_dnd_actions == nullptr)
    return nullptr;
  // folder is where the files are dropped and has passed the folder check; files is the non-empty
  // list being dropped.
  return _folvanx_object_list_take_reference(
      iface->get_dnd_actions(provider, window, folder, files), provider);
}
