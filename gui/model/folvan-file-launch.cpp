// Launching for the file object, through the VFS layer's launcher.

#include "gui/model/folvan-file-launch.h"

#include "vfs/apps/folvan-vfs-launch.h"

// Passes launch requests on to the VFS layer and turns its integer answer into the enum the file
// object works with.
FolvanFileLaunchResult _folvan_file_launch_default(const gchar *uri, const FolvanVfsInfo *info,
                                                   GdkScreen *screen, GError **error)
{
  g_return_val_if_fail(uri != NULL, FOLVAN_FILE_LAUNCH_FAILED);
  switch (folvan_vfs_mime_handler_default_exec(uri, info, screen, error)) {
  case 1:
    return FOLVAN_FILE_LAUNCH_STARTED;
  case 2:
    return FOLVAN_FILE_LAUNCH_NO_APPLICATION;
  // Anything but 1 or 2 counts as failure, so a further result value of the VFS launcher lands
  // here until it gets a case.
  default:
    return FOLVAN_FILE_LAUNCH_FAILED;
  }
}

gboolean _folvan_file_launch_execute(const FolvanVfsInfo *info, GdkScreen *screen,
                                     FolvanVfsPathList *path_list, GError **error)
{
  g_return_val_if_fail(info != NULL, FALSE);
  return folvan_vfs_info_execute(info, screen, path_list, nullptr, error);
}
