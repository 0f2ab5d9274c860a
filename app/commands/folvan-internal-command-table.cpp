// The tools compiled into the program. Names are stored with underscores; the lookup turns
// them into the dashed names they are called by.

#include "app/commands/folvan-internal-command-table.h"

#include "thumbnailers/folvan-vfs-font-thumbnailer.h"
#include "thumbnailers/folvan-vfs-pixbuf-thumbnailer.h"
#include "tools/folvan-vfs-mime-cleaner.h"
#include "vfs/core/folvan-vfs-internal-command.h"

namespace {

const FolvanVfsInternalCommand kInternalCommands[] = {
    {"quintrel_vfs_mime_cleaner_1", folvan_vfs_mime_cleaner_main},
    {"quintrel_vfs_pixbuf_thumbnailer_1", folvan_vfs_pixbuf_thumbnailer_main},
    {"quintrel_vfs_font_thumbnailer_1", folvan_vfs_font_thumbnailer_main},
    {nullptr, nullptr},
};

} // namespace

void folvan_internal_command_table_install(void)
{
  folvan_vfs_internal_command_set_table(kInternalCommands);
}
