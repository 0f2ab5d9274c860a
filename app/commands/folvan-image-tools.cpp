// A unit of its own: a program links the image and font libraries only when it calls this.

#include "app/commands/folvan-image-tools.h"

#include "app/commands/folvan-internal-command-table.h"
#include "thumbnailers/folvan-vfs-font-thumbnailer.h"
#include "thumbnailers/folvan-vfs-pixbuf-thumbnailer.h"

void folvan_image_tools_install(void)
{
  folvan_internal_command_table_set_entry("quintrel-vfs-pixbuf-thumbnailer-1",
                                          folvan_vfs_pixbuf_thumbnailer_main);
  folvan_internal_command_table_set_entry("quintrel-vfs-font-thumbnailer-1",
                                          folvan_vfs_font_thumbnailer_main);
}
