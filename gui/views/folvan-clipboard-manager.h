#pragma once
// FolvanClipboardManager: cut, copy and paste of files through the display's clipboard, in
// the forms other file managers and text programs of the desktop read and write. One manager
// per display, shared by every window on it. Main thread only.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_CLIPBOARD_MANAGER (folvan_clipboard_manager_get_type())
#define FOLVAN_CLIPBOARD_MANAGER(obj)                                                              \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_CLIPBOARD_MANAGER, FolvanClipboardManager))
#define FOLVAN_IS_CLIPBOARD_MANAGER(obj)                                                           \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_CLIPBOARD_MANAGER))

typedef struct _FolvanClipboardManager FolvanClipboardManager;
typedef struct _FolvanClipboardManagerClass FolvanClipboardManagerClass;

GType folvan_clipboard_manager_get_type(void) G_GNUC_CONST;

/* New reference to the manager of display's clipboard. */
FolvanClipboardManager *folvan_clipboard_manager_get_for_display(GdkDisplay *display);

/* TRUE when the clipboard offers files to paste. */
gboolean folvan_clipboard_manager_get_can_paste(FolvanClipboardManager *manager);
/* TRUE when file is one of the files this manager holds as cut. */
gboolean folvan_clipboard_manager_has_cutted_file(FolvanClipboardManager *manager,
                                                  const FolvanFile *file);

/* Puts the FolvanFile objects of files on the clipboard, to be copied or moved. */
void folvan_clipboard_manager_copy_files(FolvanClipboardManager *manager, GList *files);
void folvan_clipboard_manager_cut_files(FolvanClipboardManager *manager, GList *files);

/* Pastes what the clipboard holds into target_path (as links with link), when its answer
 * arrives; parent (a widget, or NULL) is used while it still exists. */
void folvan_clipboard_manager_paste_files(FolvanClipboardManager *manager,
                                          FolvanVfsPath *target_path, GtkWidget *parent,
                                          GClosure *new_files_closure, gboolean link);

/* The file list of clipboard data of the desktop's forms (a "copy"/"cut" header, URIs or
 * plain paths, CRLF or LF, a final line break or NUL): *cut_return tells which; NULL when no
 * file can be read. New list; for tests. */
FolvanVfsPathList *folvan_clipboard_manager_parse(const gchar *data, gsize length,
                                                  gboolean *cut_return);

G_END_DECLS
