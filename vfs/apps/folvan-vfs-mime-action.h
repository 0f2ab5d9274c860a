/*
 * Declares a GObject type derived from the MIME handler that adds no fields or virtual methods, so
 * after a cast an instance can be passed wherever a handler is expected.
 */
#pragma once
// FolvanVfsMimeAction: one "Desktop Action" of an application, run like any handler.

#include "vfs/apps/folvan-vfs-mime-handler.h"

G_BEGIN_DECLS

#define FOLVAN_VFS_TYPE_MIME_ACTION (folvan_vfs_mime_action_get_type())
#define FOLVAN_VFS_MIME_ACTION(obj)                                                             \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_VFS_TYPE_MIME_ACTION, FolvanVfsMimeAction))
#define FOLVAN_VFS_IS_MIME_ACTION(obj)                                                          \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_VFS_TYPE_MIME_ACTION))

typedef struct _FolvanVfsMimeAction FolvanVfsMimeAction;
typedef struct _FolvanVfsMimeActionClass FolvanVfsMimeActionClass;

struct _FolvanVfsMimeActionClass {
  FolvanVfsMimeHandlerClass __parent__;
};

// The parent must stay the first member: GObject casts rely on both structs starting at the same
// address.
struct _FolvanVfsMimeAction {
  FolvanVfsMimeHandler __parent__;
};

GType folvan_vfs_mime_action_get_type(void) G_GNUC_CONST;

G_END_DECLS
