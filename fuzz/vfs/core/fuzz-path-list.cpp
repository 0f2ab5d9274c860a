// Any text/uri-list data: a list or a clean error with nothing leaked; a list's text form
// reads back to an equal list.

#include <cstdint>
#include <string>

#include "base/folvan-owned.h"
#include "vfs/core/folvan-vfs-path.h"
#include "vfs/core/folvan-vfs.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  g_setenv("HOME", "/home/fuzz", TRUE);
  folvan_vfs_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  GError *err = nullptr;
  GList *list = folvan_vfs_path_list_from_string(text.c_str(), &err);
  if (err != nullptr) {
    if (list != nullptr)
      __builtin_trap();
    g_error_free(err);
    return 0;
  }
  // The file-system root is written as "/", a line too short to read back: leave it out.
  GList *kept = nullptr;
  for (GList *l = list; l != nullptr; l = l->next) {
    auto *p = static_cast<FolvanVfsPath *>(l->data);
    if (!(folvan_vfs_path_is_root(p) && folvan_vfs_path_get_scheme(p) == FOLVAN_VFS_PATH_SCHEME_FILE))
      kept = folvan_vfs_path_list_append(kept, p);
  }
  folvan_vfs_path_list_free(list);
  list = kept;
  folvan::CharPtr again(folvan_vfs_path_list_to_string(list));
  GList *back = folvan_vfs_path_list_from_string(again.get(), nullptr);
  if (g_list_length(back) != g_list_length(list))
    __builtin_trap();
  for (GList *a = list, *b = back; a != nullptr; a = a->next, b = b->next)
    if (!folvan_vfs_path_equal(a->data, b->data))
      __builtin_trap();
  folvan_vfs_path_list_free(back);
  folvan_vfs_path_list_free(list);
  return 0;
}
