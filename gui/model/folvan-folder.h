#pragma once
// FolvanFolder: the files of one folder, listed when the folder is made and kept current
// through the file-system monitor and the file monitor. There is at most one folder object
// per folder file; it is destroyed ("destroy") when its folder goes away, and holders drop it
// then. Main thread only.

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_FOLDER (folvan_folder_get_type())
#define FOLVAN_FOLDER(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_FOLDER, FolvanFolder))
#define FOLVAN_IS_FOLDER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_FOLDER))

typedef struct _FolvanFolder FolvanFolder;
typedef struct _FolvanFolderClass FolvanFolderClass;

GType folvan_folder_get_type(void) G_GNUC_CONST;

/* New reference: the folder of file, listed before it is returned when it is new. */
FolvanFolder *folvan_folder_get_for_file(FolvanFile *file);
/* Borrowed: the folder's own file. */
FolvanFile *folvan_folder_get_corresponding_file(FolvanFolder *folder);
/* Borrowed list of the folder's files (take references on what you keep). */
GList *folvan_folder_get_files(FolvanFolder *folder);
/* The number of files. */
guint folvan_folder_get_n_files(FolvanFolder *folder);
/* TRUE when file is one of the folder's files. */
gboolean folvan_folder_has_file(FolvanFolder *folder, FolvanFile *file);
gboolean folvan_folder_get_loading(FolvanFolder *folder);
/* Borrowed: why the last listing failed, or NULL after a listing that worked. */
const GError *folvan_folder_get_error(FolvanFolder *folder);
/* Lists the folder again and announces what came and went. */
void folvan_folder_reload(FolvanFolder *folder);

G_END_DECLS

namespace folvan
{
/* One reference on a folder. */
using FolderPtr = ObjectPtr<FolvanFolder>;
} // namespace folvan
