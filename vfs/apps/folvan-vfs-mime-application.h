#pragma once
// FolvanVfsMimeApplication: a desktop application loaded from a desktop entry (or from a
// built-in description), known by its desktop id. Immutable; made on any thread (the MIME
// database serialises the loads it starts).

#include "vfs/apps/folvan-vfs-mime-action.h"
#include "vfs/apps/folvan-vfs-mime-handler.h"

G_BEGIN_DECLS

#define FOLVAN_VFS_TYPE_MIME_APPLICATION (folvan_vfs_mime_application_get_type())
#define FOLVAN_VFS_MIME_APPLICATION(obj)                                                        \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_MIME_APPLICATION, FolvanVfsMimeApplication))
#define FOLVAN_VFS_IS_MIME_APPLICATION(obj)                                                     \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_MIME_APPLICATION))

typedef struct _FolvanVfsMimeApplication FolvanVfsMimeApplication;
typedef struct _FolvanVfsMimeApplicationClass FolvanVfsMimeApplicationClass;

struct _FolvanVfsMimeApplicationClass {
  FolvanVfsMimeHandlerClass __parent__;
};

struct _FolvanVfsMimeApplication {
  FolvanVfsMimeHandler __parent__;
  gchar *desktop_id;  /* owned */
  gchar *path;        /* owned: the desktop file it was read from, or NULL */
  gchar **mime_types; /* owned, or NULL */
  GList *actions;     /* owned references to FolvanVfsMimeAction */
};

/* An application that has no desktop file. */
typedef struct {
  const gchar *name;       /* UTF-8 */
  const gchar *icon;       /* or NULL */
  const gchar *command;
  const gchar *mime_types; /* ";"-separated, or NULL */
} FolvanVfsVirtualDesktopFile;

/* The desktop id of the built-in mail recipient of the "Send To" menu. */
#define FOLVAN_VFS_SENDTO_EMAIL_DESKTOP_ID "quintrel-sendto-email.desktop"

GType folvan_vfs_mime_application_get_type(void) G_GNUC_CONST;

/* New application from the desktop file at the absolute path, or from mdf (exactly one of
 * the two), known as desktop_id; NULL when it does not describe a usable application. */
FolvanVfsMimeApplication *folvan_vfs_mime_application_new_from_file_virtual(
    const gchar *path, const gchar *desktop_id, const FolvanVfsVirtualDesktopFile *mdf);
/* New reference: the built-in mail recipient of the "Send To" menu
 * ("quintrel-sendto-email %F"). */
FolvanVfsMimeApplication *folvan_vfs_mime_application_new_sendto_email(void);
/* Same as _virtual with no description. */
FolvanVfsMimeApplication *folvan_vfs_mime_application_new_from_file(const gchar *path,
                                                                    const gchar *desktop_id);
/* New application of a desktop id found below the data folders' "applications", or NULL. */
FolvanVfsMimeApplication *folvan_vfs_mime_application_new_from_desktop_id(const gchar *desktop_id);

/* Borrowed: the desktop file the application was read from, or NULL for a built-in one. */
const gchar *folvan_vfs_mime_application_get_path(FolvanVfsMimeApplication *mime_application);
/* Borrowed: the desktop id. */
const gchar *folvan_vfs_mime_application_get_desktop_id(FolvanVfsMimeApplication *mime_application);
/* Borrowed NULL-terminated MIME types, or NULL. */
const gchar *const *
folvan_vfs_mime_application_get_mime_types(FolvanVfsMimeApplication *mime_application);
/* New list of new references to the application's actions, in their order. */
GList *folvan_vfs_mime_application_get_actions(FolvanVfsMimeApplication *mime_application);
/* TRUE for launchers the user made by typing a command ("-usercreated" in the id). */
gboolean folvan_vfs_mime_application_is_usercreated(FolvanVfsMimeApplication *mime_application);
guint folvan_vfs_mime_application_hash(gconstpointer mime_application);
gboolean folvan_vfs_mime_application_equal(gconstpointer a, gconstpointer b);

/* Newly allocated path of the desktop file of a desktop id ("vendor-foo.desktop" also as
 * "vendor/foo.desktop"), or NULL. */
gchar *folvan_vfs_mime_application_find_desktop_file(const gchar *desktop_id);

G_END_DECLS

namespace folvan {
using MimeApplicationPtr = ObjectPtr<FolvanVfsMimeApplication>;
} // namespace folvan
