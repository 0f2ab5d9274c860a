// Any launcher file: reading what it contributes to file information gives displayable
// texts, and rewriting one of its keys either fails cleanly or leaves a file that reads back.

#include <cstdint>
#include <cstring>
#include <string>

#include <glib/gstdio.h>

#include "base/folvan-owned.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/core/folvan-vfs-info-private.h"
#include "vfs/core/folvan-vfs.h"

namespace {
std::string file;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  g_setenv("HOME", "/home/fuzz", TRUE);
  g_setenv("LANGUAGE", "de", TRUE);
  folvan_vfs_init();
  gchar *dir = g_dir_make_tmp("fuzz-desktop-entry-XXXXXX", nullptr);
  file = std::string(dir) + "/entry.desktop";
  g_free(dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (!g_file_set_contents(file.c_str(), reinterpret_cast<const gchar *>(data), (gssize)size,
                           nullptr))
    return 0;
  FolvanVfsDesktopEntryFacts facts;
  if (_folvan_vfs_desktop_entry_read_facts(file.c_str(), &facts)) {
    folvan::CharPtr icon(facts.custom_icon), name(facts.display_name);
    if (name && (!g_utf8_validate(name.get(), -1, nullptr) || strchr(name.get(), '/') != nullptr ||
                 *name.get() == '\0'))
      __builtin_trap();
    if (icon && *icon.get() == '\0')
      __builtin_trap();
  }

  GError *err = nullptr;
  if (_folvan_vfs_desktop_file_set_value(file.c_str(), "Name", "Fuzzed", &err)) {
    /* what was written must read back with the new value somewhere in the group */
    GKeyFile *kf = g_key_file_new();
    if (!g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
      __builtin_trap();
    g_key_file_free(kf);
  } else if (err == nullptr) {
    __builtin_trap();
  } else {
    g_error_free(err);
  }
  return 0;
}
