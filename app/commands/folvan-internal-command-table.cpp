// The tools compiled into the program. Names are stored with underscores; the lookup turns
// them into the dashed names they are called by.

#include "app/commands/folvan-internal-command-table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "thumbnailers/folvan-vfs-font-thumbnailer.h"
#include "thumbnailers/folvan-vfs-pixbuf-thumbnailer.h"
#include "tools/folvan-vfs-mime-cleaner.h"
#include "vfs/core/folvan-relocation.h"

namespace {

/* The tools that need the toolkit; their entries are installed by a program that has it. */
struct ToolkitEntry {
  const char *name;
  FolvanVfsInternalCommandFunc entry;
};
ToolkitEntry g_toolkit_entries[] = {
    {"quintrel-sendto-email", nullptr},
};

/* Runs a toolkit tool (argv[0] its name) here when this program has the toolkit, else
 * replaces this process by the file manager running it. */
int run_toolkit_tool(int argc, char **argv)
{
  const char *name = argc > 0 ? argv[0] : "";
  for (const ToolkitEntry &e : g_toolkit_entries) {
    if (strcmp(e.name, name) != 0)
      continue;
    if (e.entry != nullptr)
      return e.entry(argc, argv);
    const std::string program = std::string(folvan_relocation_get_dir(FOLVAN_RELOCATION_BINDIR))
                                + "/quintrel";
    std::vector<char *> args = {const_cast<char *>(program.c_str()),
                                const_cast<char *>("--internal-command")};
    for (int i = 0; i < argc; ++i)
      args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    std::fprintf(stderr, "%s: %s: %s\n", name, program.c_str(), g_strerror(errno));
    return 1;
  }
  return FOLVAN_VFS_INTERNAL_COMMAND_UNKNOWN;
}

const FolvanVfsInternalCommand kInternalCommands[] = {
    {"quintrel_vfs_mime_cleaner_1", folvan_vfs_mime_cleaner_main},
    {"quintrel_vfs_pixbuf_thumbnailer_1", folvan_vfs_pixbuf_thumbnailer_main},
    {"quintrel_vfs_font_thumbnailer_1", folvan_vfs_font_thumbnailer_main},
    {"quintrel_sendto_email", run_toolkit_tool},
    {nullptr, nullptr},
};

} // namespace

void folvan_internal_command_table_install(void)
{
  folvan_vfs_internal_command_set_table(kInternalCommands);
}

void folvan_internal_command_table_set_toolkit_entry(const gchar *name,
                                                     FolvanVfsInternalCommandFunc entry)
{
  g_return_if_fail(name != NULL);
  for (ToolkitEntry &e : g_toolkit_entries) {
    if (strcmp(e.name, name) == 0) {
      e.entry = entry;
      return;
    }
  }
  g_return_if_reached();
}
