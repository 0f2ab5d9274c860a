// Any raw folder index: every entry it yields is a usable name inside the folder, and the
// listing built from it in a real folder holds exactly those entries.

#include <cstdint>
#include <cstring>
#include <string>

#include <glib/gstdio.h>

#include "base/folvan-owned.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-local-private.h"
#include "vfs/core/folvan-vfs.h"

namespace {
// Set once by the initializer and shared by the runs in this process; each run overwrites the
// index file inside it.
std::string folder;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  g_setenv("HOME", "/home/fuzz", TRUE);
  folvan_vfs_init();
  gchar *dir = g_dir_make_tmp("fuzz-raw-index-XXXXXX", nullptr);
  folder = dir;
  g_free(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // The parser hands over each name with its length, and the string is built from both, so a NUL
  // inside a name is seen rather than ending it. The lambda captures nothing, which lets it
  // convert to a plain C callback.
  guint entries = _folvan_vfs_raw_index_parse(
      reinterpret_cast<const gchar *>(data), size,
      [](const gchar *name, gsize len, gboolean, gpointer) {
        std::string n(name, len);
        if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos ||
            n.find('\0') != std::string::npos)
          __builtin_trap();
      },
      nullptr);

  std::string index = folder + "/" FOLVAN_VFS_RAW_INDEX_NAME;
  // A failed write says nothing about the index code, so the run ends without trapping.
  if (!g_file_set_contents(index.c_str(), reinterpret_cast<const gchar *>(data), (gssize)size,
                           nullptr))
    return 0;
  folvan::PathPtr path(folvan_vfs_path_new(folder.c_str(), nullptr));
  GError *err = nullptr;
  GList *infos = folvan_vfs_io_list_infos_quick(path.get(), &err);
  // Even a malformed index must list without an error; bad content may only lead to fewer entries.
  if (err != nullptr)
    __builtin_trap();
  for (GList *l = infos; l != nullptr; l = l->next) {
    auto *info = static_cast<FolvanVfsInfo *>(l->data);
    if (!folvan_vfs_path_equal(folvan_vfs_path_get_parent(info->path), path.get()))
      __builtin_trap();
  }
  // The parser's return value is the expected length: if it reports 3 entries, the listing must
  // hold 3, and for 0 an empty (NULL) list passes.
  if (g_list_length(infos) != entries)
    __builtin_trap();
  folvan_vfs_info_list_free(infos);
  return 0;
}
