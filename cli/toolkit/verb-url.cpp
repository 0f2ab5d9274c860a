// Verb "url": open a URI with the handler of its scheme (web browser, mail reader, ...).

#include "cli/quintrel-vfs-cli.h"

#include <gdk/gdk.h>

#include "vfs/apps/folvan-vfs-helpers.h"

namespace {

int verb_url(int argc, char **argv)
{
  if (!cli::parse_options("url", nullptr, &argc, &argv))
    return 2;
  if (argc != 2)
    return cli::usage("url", "give exactly one URI");
  GdkScreen *screen = gdk_init_check(nullptr, nullptr) ? gdk_screen_get_default() : nullptr;
  /* a file without a default application is no success here */
  if (folvan_vfs_mime_open_URI(argv[1], screen) != 1)
    return cli::fail("url", "no handler could open %s", argv[1]);
  return 0;
}

} // namespace

QUINTREL_VFS_VERB(url, "url", "URI", "Open a URI with the handler of its scheme", verb_url);
