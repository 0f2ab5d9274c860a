#pragma once
// FolvanApplication: the process-wide owner of the top-level windows and the one place where
// every file operation starts, so that each looks and behaves the same wherever it was asked
// for: a job, its confirmations and a progress dialog shown only when the job takes long.
// Main thread only.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"
#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_APPLICATION (folvan_application_get_type())
#define FOLVAN_APPLICATION(obj)                                                                    \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_APPLICATION, FolvanApplication))
#define FOLVAN_IS_APPLICATION(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_APPLICATION))

typedef struct _FolvanApplication FolvanApplication;
typedef struct _FolvanApplicationClass FolvanApplicationClass;

GType folvan_application_get_type(void) G_GNUC_CONST;

/* New reference to the application, made on first request. */
FolvanApplication *folvan_application_get(void);

gboolean folvan_application_get_daemon(FolvanApplication *application);
void folvan_application_set_daemon(FolvanApplication *application, gboolean daemon);

/* Adds a top-level window; the main loop ends when the last one goes (outside daemon mode). */
void folvan_application_take_window(FolvanApplication *application, GtkWindow *window);
gboolean folvan_application_has_windows(FolvanApplication *application);
/* New list (g_list_free) of the borrowed windows, most recently taken first. */
GList *folvan_application_get_windows(FolvanApplication *application);

/* New list (g_list_free) of the borrowed folder windows (FolvanWindow) among the windows. */
GList *folvan_application_get_folder_windows(FolvanApplication *application);
/* Borrowed: a new folder window on directory, shown on screen (NULL: the default screen). */
GtkWidget *folvan_application_open_window(FolvanApplication *application, FolvanFile *directory,
                                          GdkScreen *screen);
/* Like open_window, or, with "in-new-process" set and a window already open, a new process
 * for directory: then NULL (and FALSE with error when it cannot start). */
GtkWidget *folvan_application_open_window_or_new_process(FolvanApplication *application,
                                                         FolvanFile *directory, GdkScreen *screen,
                                                         GError **error);

/* Opens each of filenames (relative ones below working_directory) as a double-click would;
 * FALSE with error only when a name cannot be turned into a file. screen may be NULL. */
gboolean folvan_application_process_filenames(FolvanApplication *application,
                                              const gchar *working_directory, gchar **filenames,
                                              GdkScreen *screen, GError **error);

/* File operations. parent is a GtkWidget, a GdkScreen or NULL; new_files_closure (or NULL)
 * is connected to the job's "new-files". Failures show dialogs. */
void folvan_application_copy_to(FolvanApplication *application, gpointer parent,
                                FolvanVfsPathList *source_path_list,
                                FolvanVfsPathList *target_path_list, GClosure *new_files_closure);
void folvan_application_copy_into(FolvanApplication *application, gpointer parent,
                                  FolvanVfsPathList *source_path_list, FolvanVfsPath *target_path,
                                  GClosure *new_files_closure);
void folvan_application_link_into(FolvanApplication *application, gpointer parent,
                                  FolvanVfsPathList *source_path_list, FolvanVfsPath *target_path,
                                  GClosure *new_files_closure);
void folvan_application_move_into(FolvanApplication *application, gpointer parent,
                                  FolvanVfsPathList *source_path_list, FolvanVfsPath *target_path,
                                  GClosure *new_files_closure);
/* file_list holds FolvanFile objects: into the trash, or after a question permanently (with
 * Shift held in the current event, or when one of them is in the trash). */
void folvan_application_unlink_files(FolvanApplication *application, gpointer parent,
                                     GList *file_list);
void folvan_application_creat(FolvanApplication *application, gpointer parent,
                              FolvanVfsPathList *path_list, GClosure *new_files_closure);
void folvan_application_mkdir(FolvanApplication *application, gpointer parent,
                              FolvanVfsPathList *path_list, GClosure *new_files_closure);
/* Empties the trash after a question. */
void folvan_application_empty_trash(FolvanApplication *application, gpointer parent);
/* Restores the trashed FolvanFile objects of trash_file_list to their former places: all of
 * them or, after a failure or a declined question, none. */
void folvan_application_restore_files(FolvanApplication *application, gpointer parent,
                                      GList *trash_file_list, GClosure *new_files_closure);

/* The target paths of sources dropped into target_path, as copy/link/move into compute them;
 * NULL with an error for a root source. New list; for the views' drop code and tests. */
FolvanVfsPathList *folvan_application_target_paths(FolvanVfsPathList *source_path_list,
                                                   FolvanVfsPath *target_path, GError **error);

G_END_DECLS
