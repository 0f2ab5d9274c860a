#pragma once
// The writing side of the MIME database's application stores: the user's default
// application of a type ("defaults.list" of the user's data folder), and the launchers the
// user makes by typing a command ("NAME-usercreated.desktop"). Main thread.

#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/mime/folvan-vfs-mime-database.h"

G_BEGIN_DECLS

/* Makes application the user's default for info (written at once); FALSE with error. */
gboolean folvan_vfs_mime_database_set_default_application(FolvanVfsMimeDatabase *database,
                                                          FolvanVfsMimeInfo *info,
                                                          FolvanVfsMimeApplication *application,
                                                          GError **error);
/* New application from a launcher written for the typed command exec, named name, handling
 * info; NULL with error. */
FolvanVfsMimeApplication *folvan_vfs_mime_database_add_application(FolvanVfsMimeDatabase *database,
                                                                   FolvanVfsMimeInfo *info,
                                                                   const gchar *name,
                                                                   const gchar *exec,
                                                                   GError **error);
/* Deletes a launcher the user made; FALSE with error for any other application. */
gboolean folvan_vfs_mime_database_remove_application(FolvanVfsMimeDatabase *database,
                                                     FolvanVfsMimeApplication *application,
                                                     GError **error);

/* Runs "update-desktop-database FOLDER" and waits; FALSE with error when it cannot run. */
gboolean folvan_vfs_update_desktop_database(const gchar *folder, GError **error);

G_END_DECLS

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folvan {

/* The contents of a "defaults.list": types in the order of the file, each with its ids. */
struct DefaultsList {
  std::vector<std::pair<std::string, std::vector<std::string>>> types;

  /* Borrowed: the ids of type, or nullptr. */
  std::vector<std::string> *find(const std::string &type);
};

/* Reads path (whole lines; a later line for a type replaces an earlier one); false when it
 * cannot be read. */
bool read_defaults_list(const std::string &path, DefaultsList &list);
/* The file's text: the group header and one "type=id;id" line per type with ids. */
std::string format_defaults_list(const DefaultsList &list);
/* The text of a mimeapps.list with id made the default of type: the type's default is id,
 * its added associations start with id, and its removed ones no longer name id. Every other
 * line, group and comment stays as it was. */
std::string set_default_in_mimeapps(std::string_view text, const std::string &type,
                                    const std::string &id);
/* Writes contents to a temporary file beside path and renames it over path, once written,
 * flushed and closed without error. */
bool write_file_atomically(const std::string &path, const std::string &contents, GError **error);

} // namespace folvan
