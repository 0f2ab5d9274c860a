// The image side of the client: the built-in thumbnailers run in this process, and the
// thumbnail verb, which starts them, lives here with them.

#include "cli/quintrel-vfs-cli.h"

#include "app/commands/folvan-image-tools.h"

namespace {

void install_image_tools()
{
  folvan_image_tools_install();
}

} // namespace

static const bool quintrel_vfs_image_installed = cli::set_image_side(install_image_tools);
