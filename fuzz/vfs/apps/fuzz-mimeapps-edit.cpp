// Any mimeapps.list: choosing a default never crashes, and what the store reader then reads
// is the choice (the default, first among the added, not removed); choosing it again
// changes nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vfs/apps/folvan-vfs-mime-database-apps.h"
#include "vfs/mime/folvan-vfs-mime-database.h"

namespace {

constexpr char kType[] = "x/y";
constexpr char kId[] = "y.desktop";

struct Read {
  std::vector<std::string> defaults, added, removed;
};

Read read(std::string_view text)
{
  Read r;
  folvan::for_each_grouped_id_line(
      text, [&r](std::string_view group, std::string type, std::vector<std::string> ids) {
        if (type != kType)
          return;
        if (group == "Default Applications")
          r.defaults = std::move(ids);
        else if (group == "Added Associations")
          r.added = std::move(ids);
        else if (group == "Removed Associations")
          r.removed = std::move(ids);
      });
  return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string_view text(reinterpret_cast<const char *>(data), size);
  const std::string once = folvan::set_default_in_mimeapps(text, kType, kId);
  const Read r = read(once);
  if (r.defaults != std::vector<std::string>{kId} || r.added.empty() || r.added.front() != kId)
    __builtin_trap();
  for (const std::string &id : r.removed)
    if (id == kId)
      __builtin_trap();
  if (folvan::set_default_in_mimeapps(once, kType, kId) != once)
    __builtin_trap();
  return 0;
}
