#pragma once
// FolvanVfsMimeHandler: something that runs a command on files (an application from a
// desktop entry, or one of its actions). Immutable after construction; references may be
// shared between threads.

#include "base/folvan-owned.h"
#include "vfs/core/folvan-vfs-enum-types.h"
#include "vfs/core/folvan-vfs-path.h"
#include "vfs/mime/folvan-vfs-mime-info.h"

G_BEGIN_DECLS

#define FOLVAN_VFS_TYPE_MIME_HANDLER (folvan_vfs_mime_handler_get_type())
#define FOLVAN_VFS_MIME_HANDLER(obj)                                                            \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_MIME_HANDLER, FolvanVfsMimeHandler))
#define FOLVAN_VFS_MIME_HANDLER_CLASS(klass)                                                    \
  (G_TYPE_CHECK_CLASS_CAST((klass), FOLVAN_VFS_TYPE_MIME_HANDLER, FolvanVfsMimeHandlerClass))
#define FOLVAN_VFS_IS_MIME_HANDLER(obj)                                                         \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_MIME_HANDLER))

typedef struct _FolvanVfsMimeHandler FolvanVfsMimeHandler;
typedef struct _FolvanVfsMimeHandlerClass FolvanVfsMimeHandlerClass;

struct _FolvanVfsMimeHandlerClass {
  GObjectClass __parent__;
};

struct _FolvanVfsMimeHandler {
  GObject __parent__;
  gchar *command; /* owned */
  gchar *binary;  /* owned: base name of the command's first word, or NULL */
  FolvanVfsMimeHandlerFlags flags;
  gchar *icon; /* owned, or NULL */
  gchar *name; /* owned, UTF-8 */
};

GType folvan_vfs_mime_handler_get_type(void) G_GNUC_CONST;

/* Borrowed: the command template ("Exec" with its field codes). */
const gchar *folvan_vfs_mime_handler_get_command(FolvanVfsMimeHandler *mime_handler);
/* Borrowed: the name for display. */
const gchar *folvan_vfs_mime_handler_get_name(FolvanVfsMimeHandler *mime_handler);
FolvanVfsMimeHandlerFlags folvan_vfs_mime_handler_get_flags(FolvanVfsMimeHandler *mime_handler);
/* Borrowed: the handler's icon if the theme has_icon asks has it (or it is a file), else the
 * program's name if the theme has that, else NULL. */
const gchar *folvan_vfs_mime_handler_lookup_icon_name(FolvanVfsMimeHandler *mime_handler,
                                                      FolvanVfsIconTest has_icon,
                                                      gpointer user_data);

G_END_DECLS

namespace folvan {
using MimeHandlerPtr = ObjectPtr<FolvanVfsMimeHandler>;
} // namespace folvan
