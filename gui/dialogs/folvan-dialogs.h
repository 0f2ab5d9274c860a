#pragma once
// The program's small dialogs: answers to a running job's questions and errors, failure
// messages, renaming, help and the about box. All modal, all on the main thread.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"
#include "vfs/core/folvan-vfs-enum-types.h"
#include "vfs/core/folvan-vfs-info.h"

G_BEGIN_DECLS

/* The screen of parent (a GtkWidget, a GdkScreen or NULL: the default screen), borrowed; with
 * window_return, also the top-level window of a widget parent (shown first when it is not
 * yet), or NULL. */
GdkScreen *folvan_dialogs_parse_parent(gpointer parent, GtkWindow **window_return);

/* Asks question with one button per response in choices; returns the response chosen (CANCEL
 * for a closed window). */
FolvanVfsJobResponse folvan_dialogs_show_job_ask(GtkWindow *parent, const gchar *question,
                                                 FolvanVfsJobResponse choices);
/* Asks whether target_info may be replaced by source_info: YES, YES_ALL, NO or CANCEL. */
FolvanVfsJobResponse folvan_dialogs_show_job_ask_replace(GtkWindow *parent,
                                                         FolvanVfsInfo *source_info,
                                                         FolvanVfsInfo *target_info);
/* Shows a job's error, split into its operation and its cause. */
void folvan_dialogs_show_job_error(GtkWindow *parent, GError *error);
/* Shows "<message>." with error's message as the secondary text; parent as for
 * folvan_dialogs_parse_parent. */
void folvan_dialogs_show_error(gpointer parent, const GError *error, const gchar *format, ...)
    G_GNUC_PRINTF(3, 4);

/* Asks for a new name of file (its display name is name); the first selection_length
 * characters are preselected. Returns a new string, or NULL when cancelled or unchanged. */
gchar *folvan_dialogs_show_rename(gpointer parent, const gchar *name, FolvanFile *file,
                                  glong selection_length);
/* Asks for the name of a file or folder to create (title, default_name preset with its stem
 * selected); an empty name or one with a slash cannot be accepted. Returns it newly allocated
 * in the file-name encoding, or NULL when cancelled or unconvertible (which it reports). */
gchar *folvan_dialogs_show_create(gpointer parent, const gchar *title, const gchar *default_name);
/* Asks for a new name of file and renames it; TRUE when it was renamed. */
gboolean folvan_dialogs_show_rename_file(gpointer parent, FolvanFile *file);

/* Opens the manual's page (NULL: "index") at anchor (or NULL) in the web browser. */
void folvan_dialogs_show_help(gpointer parent, const gchar *page, const gchar *anchor);
/* Shows the about dialog of name with the formatted comments. */
void folvan_dialogs_show_about(GtkWindow *parent, const gchar *name, const gchar *format, ...)
    G_GNUC_PRINTF(3, 4);

/* The file name of the manual's page for the locale, or NULL (new string); for tests. */
gchar *folvan_dialogs_help_file(const gchar *page);

/* Splitting rules of the question and job-error dialogs, for tests: new strings. */
void folvan_dialogs_split_question(const gchar *question, gchar **primary, gchar **secondary);
void folvan_dialogs_split_job_error(const gchar *message, gchar **primary, gchar **secondary);

G_END_DECLS
