// Verb "launch": run the application of a desktop file on files, as the file manager runs
// an application it found for them; a launcher of another type is executed as a file.

#include "cli/quintrel-vfs-cli.h"

#include <gdk/gdk.h>
#include <string>

#include "base/folvan-owned.h"
#include "pexa/pexa-rc.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/apps/folvan-vfs-launch.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/core/folvan-vfs-path.h"

namespace {

std::string absolute_name(const char *name)
{
  if (name[0] == '/')
    return name;
  folvan::CharPtr cwd(g_get_current_dir());
  return std::string(cwd.get()) + "/" + name;
}

/* The "Type" of a desktop file ("Application" when absent), or empty when unreadable. */
std::string desktop_type(const std::string &file)
{
  PexaRc *rc = pexa_rc_simple_open(file.c_str(), TRUE);
  if (rc == nullptr)
    return {};
  pexa_rc_set_group(rc, "Desktop Entry");
  std::string type = pexa_rc_read_entry_untranslated(rc, "Type", "Application");
  pexa_rc_close(rc);
  return type;
}

int verb_launch(int argc, char **argv)
{
  if (!cli::parse_options("launch", nullptr, &argc, &argv))
    return 2;
  if (argc < 2)
    return cli::usage("launch", "no desktop file given");
  GdkScreen *screen = gdk_init_check(nullptr, nullptr) ? gdk_screen_get_default() : nullptr;

  const std::string file = absolute_name(argv[1]);
  folvan::PathListPtr paths;
  for (int i = 2; i < argc; i++) {
    folvan::ErrorPtr err;
    folvan::PathPtr path(folvan_vfs_path_new(absolute_name(argv[i]).c_str(), err.out()));
    if (!path)
      return cli::fail("launch", "%s", err->message);
    paths.reset(folvan_vfs_path_list_append(paths.release(), path.get()));
  }

  const std::string type = desktop_type(file);
  if (type.empty())
    return cli::fail("launch", "cannot read %s", argv[1]);
  folvan::ErrorPtr err;
  if (type == "Application") {
    folvan::CharPtr id(g_path_get_basename(file.c_str()));
    folvan::MimeApplicationPtr application(
        folvan_vfs_mime_application_new_from_file(file.c_str(), id.get()));
    if (!application)
      return cli::fail("launch", "%s does not describe an application that can run", argv[1]);
    if (!folvan_vfs_mime_handler_exec(FOLVAN_VFS_MIME_HANDLER(application.get()), screen,
                                      paths.get(), err.out()))
      return cli::fail("launch", "%s", err->message);
    return 0;
  }
  folvan::PathPtr path(folvan_vfs_path_new(file.c_str(), err.out()));
  folvan::InfoPtr info(path ? folvan_vfs_info_new_for_path(path.get(), err.out()) : nullptr);
  if (!info || !folvan_vfs_info_execute(info.get(), screen, paths.get(), nullptr, err.out()))
    return cli::fail("launch", "%s", err ? err->message : "failed");
  return 0;
}

} // namespace

QUINTREL_VFS_VERB(launch, "launch", "DESKTOP-FILE [FILE…]",
                  "Run the application of a desktop file on files", verb_launch);
