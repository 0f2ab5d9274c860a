#pragma once
// The one place where the file object reaches the launching of the VFS layer: opening a file
// with its type's default application and executing a file. Main thread.

#include <gdk/gdk.h>

#include "vfs/core/folvan-vfs-info.h"

G_BEGIN_DECLS

typedef enum {
  FOLVAN_FILE_LAUNCH_FAILED = 0,
  FOLVAN_FILE_LAUNCH_STARTED = 1,
  FOLVAN_FILE_LAUNCH_NO_APPLICATION = 2,
} FolvanFileLaunchResult;

/* Opens uri (info its record) as a double-click would: runs it when executable, else starts
 * the default application of its type. FAILED sets error. */
FolvanFileLaunchResult _folvan_file_launch_default(const gchar *uri, const FolvanVfsInfo *info,
                                                   GdkScreen *screen, GError **error);
/* Executes the file of info with path_list as its arguments; FALSE with error. */
gboolean _folvan_file_launch_execute(const FolvanVfsInfo *info, GdkScreen *screen,
                                     FolvanVfsPathList *path_list, GError **error);

G_END_DECLS
