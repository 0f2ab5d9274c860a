// FolvanVfsMimeAction: a handler made from a "Desktop Action" group; it adds nothing to the
// handler but its type, so that menus can tell actions from applications.

#include "vfs/apps/folvan-vfs-mime-action.h"
#include "vfs/apps/folvan-vfs-mime-action-private.h"

G_DEFINE_TYPE(FolvanVfsMimeAction, folvan_vfs_mime_action, FOLVAN_VFS_TYPE_MIME_HANDLER)

static void folvan_vfs_mime_action_init(FolvanVfsMimeAction *) {}

static void folvan_vfs_mime_action_class_init(FolvanVfsMimeActionClass *) {}

FolvanVfsMimeAction *_folvan_vfs_mime_action_new(const gchar *command, const gchar *name,
                                                 const gchar *icon,
                                                 FolvanVfsMimeHandlerFlags flags)
{
  g_return_val_if_fail(name != NULL, NULL);
  g_return_val_if_fail(g_utf8_validate(name, -1, NULL), NULL);
  g_return_val_if_fail(command != NULL, NULL);
  return FOLVAN_VFS_MIME_ACTION(g_object_new(FOLVAN_VFS_TYPE_MIME_ACTION, "command", command,
                                             "flags", flags, "icon", icon, "name", name,
                                             nullptr));
}
