// Any file name put into a thumbnailer template, bare or inside the quoted command string of a
// shell the template starts: the shell's own word splitting gives back the name as one
// literal word (at the inner shell for a command string), or the expansion refuses.

#include <cstdint>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "vfs/thumb/folvan-vfs-thumb.h"
#include "vfs/thumb/folvan-vfs-thumb-private.h"

namespace
{

/* The words of a line as the shell reads them, or false. */
bool words(const char *line, folvan::StrvPtr *out, gint *count)
{
  gchar **argv = nullptr;
  if (!g_shell_parse_argv(line, count, &argv, nullptr))
    return false;
  out->reset(argv);
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  static const char *const contexts[][2] = {{"", ""}, {"'", "'"}, {"\"", "\""}};
  const auto &ctx = contexts[data[0] % G_N_ELEMENTS(contexts)];
  std::string name(reinterpret_cast<const char *>(data + 1), size - 1);
  name = name.c_str();
  if (name.empty())
    return 0;
  bool bare = ctx[0][0] == '\0';
  std::string templ = std::string("sh -c ") + ctx[0] + "%i" + ctx[1] + " %o";
  folvan::CharPtr line(
      _folvan_vfs_thumb_expand_template(templ.c_str(), 1, 1, name.c_str(), "/out", "file:///x"));
  if (!line) {
    if (bare)
      __builtin_trap(); /* a bare code always has a safe form */
    return 0;
  }
  folvan::StrvPtr argv;
  gint argc = 0;
  if (!words(line.get(), &argv, &argc) || argc != 4 || strcmp(argv.get()[0], "sh") != 0 ||
      strcmp(argv.get()[1], "-c") != 0 || strcmp(argv.get()[3], "/out") != 0)
    __builtin_trap();
  if (bare) {
    if (name != argv.get()[2])
      __builtin_trap();
    return 0;
  }
  folvan::StrvPtr inner;
  gint inner_count = 0;
  if (!words(argv.get()[2], &inner, &inner_count) || inner_count != 1 || name != inner.get()[0])
    __builtin_trap();
  return 0;
}
