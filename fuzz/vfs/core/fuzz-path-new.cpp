// Any identifier: a path or a clean error, and a path's text forms read back to it.

#include <cstdint>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-vfs-path.h"
#include "vfs/core/folvan-vfs.h"

// Runs once per process, before the first input, so HOME has its fixed value by the time the
// library is initialised.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  g_setenv("HOME", "/home/fuzz", TRUE);
  folvan_vfs_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string id(reinterpret_cast<const char *>(data), size);
  // Assigning from c_str() cuts the text at its first NUL: the bytes "a\0b" become "a".
  id = id.c_str(); /* identifiers are C strings */
  GError *err = nullptr;
  FolvanVfsPath *path = folvan_vfs_path_new(id.c_str(), &err);
  if (path == nullptr) {
    // A NULL path must come with an error; a refusal without one traps.
    if (err == nullptr)
      __builtin_trap();
    g_error_free(err);
    return 0;
  }
  folvan::CharPtr uri(folvan_vfs_path_dup_uri(path));
  // The URI has to parse again and give an equal path, so a form that loses or changes part of the
  // path traps here.
  FolvanVfsPath *back = folvan_vfs_path_new(uri.get(), nullptr);
  if (back == nullptr || !folvan_vfs_path_equal(path, back))
    __builtin_trap();
  folvan_vfs_path_unref(back);
  if (folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_FILE) {
    folvan::CharPtr name(folvan_vfs_path_dup_string(path));
    char buf[8192];
    gint n = folvan_vfs_path_to_string(path, buf, sizeof buf, nullptr);
    // buf starts uninitialised, so it is compared with the allocated string only when the call
    // reports a positive length.
    if (n > 0 && strcmp(buf, name.get()) != 0)
      __builtin_trap();
  }
  folvan::CharPtr display(folvan_vfs_path_dup_display_name(path));
  folvan_vfs_path_unref(path);
  return 0;
}
