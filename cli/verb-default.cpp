// Verb "default": read or set the default application of a MIME type.

#include "cli/quintrel-vfs-cli.h"

#include <cstdio>

#include "base/folvan-owned.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/apps/folvan-vfs-mime-database-apps.h"
#include "vfs/mime/folvan-vfs-mime-database.h"

namespace {

// Reads or sets the default application of a MIME type, depending on whether one or two operands
// remain after option parsing. With one, it asks the database for the default and prints its
// desktop id and name, or fails when there is none. With two, it resolves the desktop id to an
// application first and only then asks for the change, so an unknown id ends the verb before the
// setter is called.
int verb_default(int argc, char **argv)
{
  if (!cli::parse_options("default", nullptr, &argc, &argv))
    return 2;
  // argv[0] is counted too: 2 is a type alone, 3 a type with a desktop id.
  if (argc != 2 && argc != 3)
    return cli::usage("default", "give a MIME type and optionally a desktop id");
  folvan::MimeDatabasePtr database(folvan_vfs_mime_database_get_default());
  folvan::MimeInfoPtr info(folvan_vfs_mime_database_get_info(database.get(), argv[1]));
  if (argc == 2) {
    folvan::MimeApplicationPtr application(
        folvan_vfs_mime_database_get_default_application(database.get(), info.get()));
    if (!application)
      return cli::fail("default", "no application handles %s", argv[1]);
    printf("%s\t%s\n", folvan_vfs_mime_application_get_desktop_id(application.get()),
           folvan_vfs_mime_handler_get_name(FOLVAN_VFS_MIME_HANDLER(application.get())));
    return 0;
  }
  folvan::MimeApplicationPtr application(folvan_vfs_mime_application_new_from_desktop_id(argv[2]));
  if (!application)
    return cli::fail("default", "no application has the desktop id %s", argv[2]);
  folvan::ErrorPtr err;
  if (!folvan_vfs_mime_database_set_default_application(database.get(), info.get(),
                                                        application.get(), err.out()))
    return cli::fail("default", "%s", err->message);
  return 0;
}

} // namespace

QUINTREL_VFS_VERB(default, "default", "TYPE [DESKTOP-ID]",
                  "Print the default application of a MIME type (id, name), or set it",
                  verb_default);
