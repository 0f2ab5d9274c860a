#pragma once
// Users and groups of the system database, cached per id and resolved lazily; the cache is
// dropped every ten minutes so that account changes show. Main thread only.

#include <glib-object.h>

G_BEGIN_DECLS

typedef struct _FolvanVfsGroup FolvanVfsGroup;
typedef struct _FolvanVfsGroupClass FolvanVfsGroupClass;
typedef struct _FolvanVfsUser FolvanVfsUser;
typedef struct _FolvanVfsUserClass FolvanVfsUserClass;
typedef struct _FolvanVfsUserManager FolvanVfsUserManager;
typedef struct _FolvanVfsUserManagerClass FolvanVfsUserManagerClass;

#define FOLVAN_VFS_TYPE_GROUP (folvan_vfs_group_get_type())
#define FOLVAN_VFS_GROUP(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_GROUP, FolvanVfsGroup))
#define FOLVAN_VFS_IS_GROUP(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_GROUP))
#define FOLVAN_VFS_TYPE_USER (folvan_vfs_user_get_type())
#define FOLVAN_VFS_USER(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_USER, FolvanVfsUser))
#define FOLVAN_VFS_IS_USER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_USER))
#define FOLVAN_VFS_TYPE_USER_MANAGER (folvan_vfs_user_manager_get_type())
#define FOLVAN_VFS_USER_MANAGER(obj)                                                               \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_USER_MANAGER, FolvanVfsUserManager))
#define FOLVAN_VFS_IS_USER_MANAGER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_USER_MANAGER))

GType folvan_vfs_group_get_type(void) G_GNUC_CONST;
GType folvan_vfs_user_get_type(void) G_GNUC_CONST;
GType folvan_vfs_user_manager_get_type(void) G_GNUC_CONST;

guint32 folvan_vfs_group_get_id(FolvanVfsGroup *group);
/* Borrowed: the group's name, or its id in decimal when the database has none. */
const gchar *folvan_vfs_group_get_name(FolvanVfsGroup *group);

guint32 folvan_vfs_user_get_id(FolvanVfsUser *user);
/* Borrowed: the login name, or the id in decimal when the database has none. */
const gchar *folvan_vfs_user_get_name(FolvanVfsUser *user);
/* Borrowed: the real name from the GECOS field, or NULL. */
const gchar *folvan_vfs_user_get_real_name(FolvanVfsUser *user);
/* Borrowed: the primary group, or NULL. */
FolvanVfsGroup *folvan_vfs_user_get_primary_group(FolvanVfsUser *user);
/* Borrowed list of FolvanVfsGroup: the primary group first, then (for the user running the
 * process) the supplementary groups. */
GList *folvan_vfs_user_get_groups(FolvanVfsUser *user);
/* TRUE for the effective user of the process. */
gboolean folvan_vfs_user_is_me(FolvanVfsUser *user);

/* New reference to the process-wide manager. */
FolvanVfsUserManager *folvan_vfs_user_manager_get_default(void);
/* New reference; the record is created when missing. */
FolvanVfsUser *folvan_vfs_user_manager_get_user_by_id(FolvanVfsUserManager *manager, guint32 uid);
FolvanVfsGroup *folvan_vfs_user_manager_get_group_by_id(FolvanVfsUserManager *manager, guint32 gid);
/* New list of new group references, one per entry of the group database, in its order. */
GList *folvan_vfs_user_manager_get_all_groups(FolvanVfsUserManager *manager);

G_END_DECLS
