#pragma once
// Launching: running a handler on files, executing a file (a program, or a desktop entry of
// type "Application" or "Link") and opening a file as a double-click would. Main thread.

#include "vfs/apps/folvan-vfs-exec-on-screen.h"
#include "vfs/apps/folvan-vfs-mime-handler.h"
#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

typedef struct _FolvanVfsInfo FolvanVfsInfo;

/* Runs the handler on paths (NULL: once with no files) on screen (NULL: the default one):
 * once with all of them when it supports several, else once per file, stopping at the first
 * failure. TRUE when every run started, else FALSE with error. */
gboolean folvan_vfs_mime_handler_exec(FolvanVfsMimeHandler *mime_handler, GdkScreen *screen,
                                      FolvanVfsPathList *path_list, GError **error);
/* Same, with the children's environment envp (NULL: ours). */
gboolean folvan_vfs_mime_handler_exec_with_env(FolvanVfsMimeHandler *mime_handler,
                                               GdkScreen *screen, FolvanVfsPathList *path_list,
                                               gchar **envp, GError **error);

/* Executes the file of info with paths as its arguments, in working_directory (absolute, or
 * NULL for the first path's folder, else the file's folder). TRUE when it started. */
gboolean folvan_vfs_info_execute(const FolvanVfsInfo *info, GdkScreen *screen,
                                 FolvanVfsPathList *path_list, const gchar *working_directory,
                                 GError **error);

/* Opens the file named by an absolute path or URI (info: its record, or NULL): runs it when
 * executable, else starts its type's default application. 1 started, 0 failed (error set),
 * 2 no default application for its type. */
gint folvan_vfs_mime_handler_default_exec(const gchar *uri, const FolvanVfsInfo *info,
                                          GdkScreen *screen, GError **error);

G_END_DECLS
