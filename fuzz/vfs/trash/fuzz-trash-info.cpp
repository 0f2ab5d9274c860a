// Any ".trashinfo" record: read cleanly or refused with an error, nothing leaked; a name that
// passes the restore check is a plain absolute file name. Also: the record written for any
// file name reads back to that very name.

#include <cstdint>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "vfs/core/folvan-vfs-path.h"
#include "vfs/trash/folvan-vfs-trash-info.h"
#include "vfs/trash/folvan-vfs-trash-info-private.h"
#include "vfs/core/folvan-vfs.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  g_setenv("HOME", "/home/fuzz", TRUE);
  folvan_vfs_init();
  return 0;
}

namespace
{

void check_record(const std::string &data, const char *rest)
{
  gchar *former = nullptr, *date = nullptr;
  GError *err = nullptr;
  gboolean ok = _folvan_vfs_trash_info_parse(data.data(), data.size(), "/home/fuzz", rest, &former,
                                             &date, &err);
  if (!ok) {
    if (err == nullptr || former != nullptr || date != nullptr)
      __builtin_trap();
    g_error_free(err);
    return;
  }
  if (err != nullptr || former == nullptr || date == nullptr || former[0] != '/')
    __builtin_trap();
  if (_folvan_vfs_trash_info_is_restorable(former)) {
    /* restorable names are canonical: the path made of them prints back unchanged */
    folvan::PathPtr p(folvan_vfs_path_new(former, nullptr));
    if (!p)
      __builtin_trap();
    folvan::CharPtr back(folvan_vfs_path_dup_string(p.get()));
    folvan::CharPtr canonical(folvan_vfs_canonicalize_filename(former));
    if (strcmp(back.get(), canonical.get()) != 0 || strstr(former, "/../") != nullptr)
      __builtin_trap();
  }
  g_free(former);
  g_free(date);
}

void check_round_trip(const uint8_t *data, size_t size)
{
  std::string name = "/";
  for (size_t i = 0; i < size; ++i)
    if (data[i] != '\0')
      name += (char)data[i];
  folvan::CharPtr text(_folvan_vfs_trash_info_format(name.c_str(), 0));
  gchar *former = nullptr;
  if (!_folvan_vfs_trash_info_parse(text.get(), strlen(text.get()), "/top", nullptr, &former,
                                    nullptr, nullptr)) {
    if (name != "/") /* "Path=/" reads back; only the empty name would be refused */
      __builtin_trap();
    return;
  }
  folvan::CharPtr owner(former);
  folvan::CharPtr expected(g_build_filename(name.c_str(), nullptr));
  if (strcmp(former, expected.get()) != 0)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  check_record(text, nullptr);
  check_record(text, "in/side");
  check_round_trip(data, size);
  return 0;
}
