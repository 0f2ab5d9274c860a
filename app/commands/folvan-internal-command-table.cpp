// The tools compiled into the program. Names are stored with underscores; the lookup turns
// them into the dashed names they are called by.
//
// Some tools need libraries the plain command-line client does not load: the thumbnailers
// need the image and font libraries, the mail tool the toolkit. Their entries are installed
// by the programs that link those libraries; a program without them runs the tool by
// replacing itself with the one that has it, so every executable can start every tool.

#include "app/commands/folvan-internal-command-table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/folvan-vfs-mime-cleaner.h"
#include "vfs/core/folvan-relocation.h"

namespace {

struct DeferredEntry {
  const char *name;
  FolvanVfsInternalCommandFunc entry;
  FolvanRelocationDir dir; /* where the program that has the tool lives */
  const char *program;
};
DeferredEntry g_deferred_entries[] = {
    {"quintrel-sendto-email", nullptr, FOLVAN_RELOCATION_BINDIR, "quintrel"},
    {"quintrel-vfs-pixbuf-thumbnailer-1", nullptr, FOLVAN_RELOCATION_LIBEXECDIR,
     "quintrel-vfs-image"},
    {"quintrel-vfs-font-thumbnailer-1", nullptr, FOLVAN_RELOCATION_LIBEXECDIR,
     "quintrel-vfs-image"},
};

/* Runs a deferred tool (argv[0] its name) here when this program has it installed, else
 * replaces this process by the program that has it. */
int run_deferred_tool(int argc, char **argv)
{
  const char *name = argc > 0 ? argv[0] : "";
  for (const DeferredEntry &e : g_deferred_entries) {
    if (strcmp(e.name, name) != 0)
      continue;
    if (e.entry != nullptr)
      return e.entry(argc, argv);
    const std::string program =
        std::string(folvan_relocation_get_dir(e.dir)) + "/" + e.program;
    std::vector<char *> args = {const_cast<char *>(program.c_str()),
                                const_cast<char *>("--internal-command")};
    for (int i = 0; i < argc; ++i)
      args.push_back(argv[i]);
    args.push_back(nullptr);
    fflush(stdout);
    execv(program.c_str(), args.data());
    std::fprintf(stderr, "%s: %s: %s\n", name, program.c_str(), g_strerror(errno));
    return 1;
  }
  return FOLVAN_VFS_INTERNAL_COMMAND_UNKNOWN;
}

const FolvanVfsInternalCommand kInternalCommands[] = {
    {"quintrel_vfs_mime_cleaner_1", folvan_vfs_mime_cleaner_main},
    {"quintrel_vfs_pixbuf_thumbnailer_1", run_deferred_tool},
    {"quintrel_vfs_font_thumbnailer_1", run_deferred_tool},
    {"quintrel_sendto_email", run_deferred_tool},
    {nullptr, nullptr},
};

} // namespace

void folvan_internal_command_table_install(void)
{
  folvan_vfs_internal_command_set_table(kInternalCommands);
}

void folvan_internal_command_table_set_entry(const gchar *name, FolvanVfsInternalCommandFunc entry)
{
  g_return_if_fail(name != NULL);
  for (DeferredEntry &e : g_deferred_entries) {
    if (strcmp(e.name, name) == 0) {
      e.entry = entry;
      return;
    }
  }
  g_return_if_reached();
}
