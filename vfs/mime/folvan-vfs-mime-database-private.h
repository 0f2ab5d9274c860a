#pragma once
// What the layer's units share of folvan-vfs-mime-database; not part of its interface.

#include "vfs/mime/folvan-vfs-mime-database.h"

G_BEGIN_DECLS

/* Newly allocated NULL-terminated list of the desktop ids the application stores list for
 * info and its parents (defaults.list entries of every folder first, then mimeinfo.cache),
 * each id once. Ids that name no application are still listed. */
gchar **_folvan_vfs_mime_database_get_desktop_ids(FolvanVfsMimeDatabase *database,
                                                  FolvanVfsMimeInfo *info);


/* What the database needs from the desktop-application unit, which installs it when the VFS
 * layer starts, so that the database does not link against application objects (they are
 * GObjects; the database holds them with g_object_ref). Until a loader is installed the
 * database knows desktop ids but lists no applications. */
typedef struct {
  /* New reference: the application of a desktop id, or NULL when none loads. */
  FolvanVfsMimeApplication *(*new_from_desktop_id)(const gchar *desktop_id);
  /* Borrowed: the application's desktop id. */
  const gchar *(*get_desktop_id)(FolvanVfsMimeApplication *application);
  /* Borrowed: the application's command line (applications with equal commands are one). */
  const gchar *(*get_command)(FolvanVfsMimeApplication *application);
} FolvanVfsMimeApplicationLoader;

/* Installs the loader (static storage; NULL removes it); applications made so far are dropped. */
void _folvan_vfs_mime_database_set_application_loader(const FolvanVfsMimeApplicationLoader *loader);

/* The infos the VFS layer holds from folvan_vfs_init to folvan_vfs_shutdown, for identity
 * comparisons (borrowed; NULL outside that time). */
extern FolvanVfsMimeInfo *_folvan_vfs_mime_inode_directory;
extern FolvanVfsMimeInfo *_folvan_vfs_mime_application_x_desktop;
extern FolvanVfsMimeInfo *_folvan_vfs_mime_application_x_executable;
extern FolvanVfsMimeInfo *_folvan_vfs_mime_application_x_shellscript;
extern FolvanVfsMimeInfo *_folvan_vfs_mime_application_octet_stream;

/* Start and stop of the singleton and the five held infos (from folvan_vfs_init/_shutdown). */
void _folvan_vfs_mime_database_init(void);
void _folvan_vfs_mime_database_shutdown(void);

G_END_DECLS
