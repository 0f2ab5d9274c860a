// Any file name put into a thumbnailer template, bare or inside '…' or "…" (after an optional
// backslash): the shell's own word splitting gives back the name as one literal word.

#include <cstdint>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "vfs/folvan-vfs-thumb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  static const char *const contexts[][2] = {
      {"", ""}, {"'", "'"}, {"\"", "\""}, {"x\\", ""}, {"\"x\\", "\""}, {"'a'\"b", "\""},
  };
  const auto &ctx = contexts[data[0] % G_N_ELEMENTS(contexts)];
  std::string name(reinterpret_cast<const char *>(data + 1), size - 1);
  name = name.c_str();
  if (name.empty())
    return 0;
  std::string templ = std::string("cmd ") + ctx[0] + "%i" + ctx[1] + " %o";
  folvan::CharPtr line(
      _folvan_vfs_thumb_expand_template(templ.c_str(), 1, 1, name.c_str(), "/out", "file:///x"));
  gchar **argv = nullptr;
  gint argc = 0;
  if (!g_shell_parse_argv(line.get(), &argc, &argv, nullptr))
    __builtin_trap();
  folvan::StrvPtr own(argv);
  // The text the template puts around the code stays as it is; the name arrives literally.
  std::string prefix = ctx[0];
  std::string expected;
  if (prefix == "x\\" || prefix == "\"x\\")
    expected = "x\\" + name;
  else if (prefix == "'a'\"b")
    expected = "ab" + name;
  else
    expected = name;
  if (argc != 3 || strcmp(argv[0], "cmd") != 0 || expected != argv[1] ||
      strcmp(argv[2], "/out") != 0)
    __builtin_trap();
  return 0;
}
