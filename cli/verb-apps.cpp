// Verb "apps": the applications that handle a MIME type, the default first.

#include "cli/quintrel-vfs-cli.h"

#include <cstdio>

#include "base/folvan-owned.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/mime/folvan-vfs-mime-database.h"

namespace {

void print_application(FolvanVfsMimeApplication *application)
{
  // The tab keeps the two fields apart for scripts, as names may contain spaces.
  printf("%s\t%s\n", folvan_vfs_mime_application_get_desktop_id(application),
         folvan_vfs_mime_handler_get_name(FOLVAN_VFS_MIME_HANDLER(application)));
}

int verb_apps(int argc, char **argv)
{
  if (!cli::parse_options("apps", nullptr, &argc, &argv))
    return 2;
  if (argc != 2)
    return cli::usage("apps", "give exactly one MIME type");
  folvan::MimeDatabasePtr database(folvan_vfs_mime_database_get_default());
  folvan::MimeInfoPtr info(folvan_vfs_mime_database_get_info(database.get(), argv[1]));
  // Empty when the type has no default; the list is then printed in full and in its own order.
  folvan::MimeApplicationPtr fallback(
      folvan_vfs_mime_database_get_default_application(database.get(), info.get()));
  GList *applications = folvan_vfs_mime_database_get_applications(database.get(), info.get());
  // Printed ahead of the loop, whatever its place in the list, to keep the promise that the
  // default comes first.
  if (fallback)
    print_application(fallback.get());
  for (GList *lp = applications; lp != nullptr; lp = lp->next) {
    auto *application = static_cast<FolvanVfsMimeApplication *>(lp->data);
    // Leaves the default out of the rest so that it is not shown twice. Equality is asked of the
    // application code, since the list may hold a different object for the same application.
    if (!fallback || !folvan_vfs_mime_application_equal(application, fallback.get()))
      print_application(application);
  }
  // Drops the list together with the reference held on each application.
  g_list_free_full(applications, g_object_unref);
  return 0;
}

} // namespace

QUINTREL_VFS_VERB(apps, "apps", "TYPE",
                  "List the applications for a MIME type, the default first (id, name)",
                  verb_apps);
