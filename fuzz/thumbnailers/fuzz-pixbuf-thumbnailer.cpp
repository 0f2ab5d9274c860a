// The image thumbnailer on any bytes, named as one of the formats it is handed (the first byte
// picks the name): it writes a thumbnail or fails with a message, never anything worse.

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "thumbnailers/folvan-vfs-pixbuf-thumbnailer.h"

namespace
{
std::string g_dir;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  gchar *dir = g_dir_make_tmp("fuzz-pixbuf-XXXXXX", nullptr);
  g_dir = dir;
  g_free(dir);
  // The factory files previews in the cache: keep it in the fuzzer's own folder.
  g_setenv("HOME", g_dir.c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", (g_dir + "/cache").c_str(), TRUE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  static const char *const names[] = {"in.jpg", "in.JPEG", "in.png", "in.gif", "in.bmp",
                                      "in.ico", "in.tga",  "in.xpm", "in.pnm", "in.tif"};
  std::string input = g_dir + "/" + names[data[0] % G_N_ELEMENTS(names)];
  std::string output = g_dir + "/out.png";
  if (!g_file_set_contents(input.c_str(), reinterpret_cast<const char *>(data + 1),
                           (gssize)size - 1, nullptr))
    return 0;
  std::string width = std::to_string(1 + data[0] % 160);
  const char *argv[] = {"quintrel-vfs-pixbuf-thumbnailer-1",
                        width.c_str(),
                        input.c_str(),
                        output.c_str(),
                        "96",
                        nullptr};
  // Messages of failed loads are expected; keep the fuzzer's output readable.
  FILE *saved = stderr;
  stderr = fopen("/dev/null", "w");
  folvan_vfs_pixbuf_thumbnailer_main(5, const_cast<char **>(argv));
  fclose(stderr);
  stderr = saved;
  unlink(output.c_str());
  return 0;
}
