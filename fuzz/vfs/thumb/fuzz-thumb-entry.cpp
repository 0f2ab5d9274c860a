// Any bytes as a thumbnailer entry: it is read or refused cleanly, and a command it yields
// expands without harm.

#include <cstdint>
#include <string>
#include <unistd.h>

#include "base/folvan-owned.h"
#include "vfs/thumb/folvan-vfs-thumb.h"
#include "vfs/thumb/folvan-vfs-thumb-private.h"
#include "vfs/core/folvan-vfs.h"

namespace
{
std::string g_file;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  g_setenv("HOME", "/home/fuzz", TRUE);
  g_setenv("FUZZ_VAR", "v a l", TRUE);
  folvan_vfs_init();
  gchar *dir = g_dir_make_tmp("fuzz-thumb-entry-XXXXXX", nullptr);
  g_file = std::string(dir) + "/entry.desktop";
  g_free(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (!g_file_set_contents(g_file.c_str(), reinterpret_cast<const char *>(data), (gssize)size,
                           nullptr))
    return 0;
  gchar **types = nullptr;
  folvan::CharPtr command(_folvan_vfs_thumb_read_entry(g_file.c_str(), &types));
  folvan::StrvPtr own(types);
  if (!command) {
    if (types != nullptr)
      __builtin_trap();
    return 0;
  }
  for (gchar **t = types; t != nullptr && *t != nullptr; t++)
    if (strchr(*t, '/') == nullptr)
      __builtin_trap();
  // A template whose quoting cannot be followed safely is refused: NULL is an answer too.
  folvan::CharPtr line(_folvan_vfs_thumb_expand_template(command.get(), 128, 128, "/a b;$(x)",
                                                         "/o'ut", "file:///a%20b"));
  return 0;
}
