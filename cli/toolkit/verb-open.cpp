// Verb "open": open files as a double-click would (run programs and launchers, else the
// default application of the type), or with a given application.

#include "cli/quintrel-vfs-cli.h"

#include <gdk/gdk.h>
#include <string>

#include "base/folvan-owned.h"
#include "vfs/apps/folvan-vfs-launch.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/core/folvan-vfs-path.h"

namespace {

// Filled in by parse_options through the table below and read by open_with; it stays null without
// --with, which is how verb_open tells its two ways apart.
gchar *opt_with = nullptr;

GOptionEntry entries[] = {
    {"with", 'w', 0, G_OPTION_ARG_STRING, &opt_with, "Open all files with this application",
     "DESKTOP-ID"},
    {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
};

// A leading slash is the one sign of an absolute name; any other text, even one with a scheme, is
// joined to the working folder.
std::string absolute_name(const char *name)
{
  if (name[0] == '/')
    return name;
  folvan::CharPtr cwd(g_get_current_dir());
  return std::string(cwd.get()) + "/" + name;
}

// Gathers all files into one list and starts the application with a single call. A name that makes
// no path ends the verb before anything is started.
int open_with(GdkScreen *screen, int argc, char **argv)
{
  folvan::MimeApplicationPtr application(folvan_vfs_mime_application_new_from_desktop_id(opt_with));
  if (!application)
    return cli::fail("open", "no application has the desktop id %s", opt_with);
  folvan::PathListPtr paths;
  for (int i = 1; i < argc; i++) {
    folvan::ErrorPtr err;
    folvan::PathPtr path(folvan_vfs_path_new(absolute_name(argv[i]).c_str(), err.out()));
    if (!path)
      return cli::fail("open", "%s", err->message);
    // The list is released first because append may return a new head; reset then owns that head
    // without freeing the old one.
    paths.reset(folvan_vfs_path_list_append(paths.release(), path.get()));
  }
  folvan::ErrorPtr err;
  if (!folvan_vfs_mime_handler_exec(FOLVAN_VFS_MIME_HANDLER(application.get()), screen,
                                    paths.get(), err.out()))
    return cli::fail("open", "%s", err->message);
  return 0;
}

// Without --with each file is opened by itself, and a failure does not keep the later files from
// being tried.
int verb_open(int argc, char **argv)
{
  if (!cli::parse_options("open", entries, &argc, &argv))
    return 2;
  if (argc < 2)
    return cli::usage("open", "no file given");
  // gdk_init_check returns FALSE when there is no display, and the launch calls then get a null
  // screen.
  GdkScreen *screen = gdk_init_check(nullptr, nullptr) ? gdk_screen_get_default() : nullptr;
  if (opt_with != nullptr)
    return open_with(screen, argc, argv);
  int status = 0;
  for (int i = 1; i < argc; i++) {
    const std::string name = absolute_name(argv[i]);
    folvan::ErrorPtr err;
    // 1 means opened and 2 means that no application was found; any other result is an error, for
    // which err may still be empty.
    switch (folvan_vfs_mime_handler_default_exec(name.c_str(), nullptr, screen, err.out())) {
    case 1:
      break;
    case 2:
      status = cli::fail("open", "no application opens %s", argv[i]);
      break;
    default:
      status = cli::fail("open", "failed to open %s: %s", argv[i], err ? err->message : "");
      break;
    }
  }
  // The result of the last failure, or 0 when there was none; a later success does not reset it.
  return status;
}

} // namespace

QUINTREL_VFS_VERB(open, "open", "[--with DESKTOP-ID] FILE…",
                  "Open files as a double-click would, or with an application", verb_open);
