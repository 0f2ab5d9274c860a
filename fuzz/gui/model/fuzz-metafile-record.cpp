// Any bytes as a metafile record: lookups stay inside the record and end at a 0 byte inside
// it; replacing a key yields a valid record that keeps every other key's first value.

#include <cstdint>
#include <cstring>
#include <vector>

#include <glib.h>

#include "gui/model/folvan-metafile.h"

namespace
{

void check_inside(const guint8 *data, size_t size, const gchar *text)
{
  if (text == nullptr)
    return;
  auto *p = reinterpret_cast<const guint8 *>(text);
  if (p <= data || p > data + size)
    __builtin_trap();
  if (memchr(p, 0, (size_t)(data + size - p)) == nullptr)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
  if (size < 2)
    return 0;
  // The first byte picks the key and the value stored; the rest is the record, in a buffer
  // of its exact size so any read past it is caught.
  guint key = input[0] % 6;
  const gchar *values[] = {"", "void", "FolvanDetailsView", "3", "a;b;c", "x"};
  const gchar *value = values[(input[0] >> 3) % 6];
  const gchar *default_value = (input[0] & 0x80) ? value : "3";
  std::vector<guint8> record(input + 1, input + size);
  const guint8 *data = record.data();
  gsize length = record.size();

  bool valid = _folvan_metafile_record_is_valid(data, length);
  const gchar *before[6] = {};
  for (guint k = 0; k < 6; k++) {
    before[k] = _folvan_metafile_record_lookup(data, length, k);
    check_inside(data, length, before[k]);
    if (!valid && before[k] != nullptr)
      __builtin_trap();
  }

  gsize new_length = 0;
  guint8 *replaced =
      _folvan_metafile_record_replace(data, length, key, value, default_value, &new_length);
  if (replaced == nullptr) {
    if (new_length != 0 || strcmp(value, default_value) != 0)
      __builtin_trap();
  } else {
    std::vector<guint8> out(replaced, replaced + new_length);
    g_free(replaced);
    if (!_folvan_metafile_record_is_valid(out.data(), out.size()))
      __builtin_trap();
    for (guint k = 0; k < 6; k++) {
      const gchar *after = _folvan_metafile_record_lookup(out.data(), out.size(), k);
      check_inside(out.data(), out.size(), after);
      if (k == key) {
        bool stored = strcmp(value, default_value) != 0;
        if (stored ? (after == nullptr || strcmp(after, value) != 0) : after != nullptr)
          __builtin_trap();
      } else if ((before[k] == nullptr) != (after == nullptr) ||
                 (after != nullptr && strcmp(before[k], after) != 0)) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
