// Any three byte strings (split at NULs) as file names: the natural order of names never
// reads outside them and stays a strict weak ordering, with and without case: a name equals
// itself, reversing the arguments reverses the result, and order and equality are
// transitive. With case only equal names compare equal.

#include <cstdint>
#include <cstring>
#include <string>

#include <glib.h>

#include "gui/model/folvan-file.h"

namespace
{

int sign(int v)
{
  return (v > 0) - (v < 0);
}

int cmp(const std::string &a, const std::string &b, gboolean case_sensitive)
{
  return sign(folvan_file_compare_names(a.c_str(), b.c_str(), case_sensitive));
}

void check(const std::string &a, const std::string &b, const std::string &c, gboolean cs)
{
  if (cmp(a, a, cs) != 0)
    __builtin_trap();
  if (cmp(a, b, cs) != -cmp(b, a, cs))
    __builtin_trap();
  if (cmp(a, b, cs) <= 0 && cmp(b, c, cs) <= 0 && cmp(a, c, cs) > 0)
    __builtin_trap();
  if (cmp(a, b, cs) == 0 && cmp(b, c, cs) == 0 && cmp(a, c, cs) != 0)
    __builtin_trap();
  if (cs && (cmp(a, b, cs) == 0) != (a == b))
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string names[3];
  int which = 0;
  for (size_t i = 0; i < size && which < 3; i++) {
    if (data[i] == 0)
      which++;
    else
      names[which] += (char)data[i];
  }
  /* every permutation: transitivity is checked in each direction */
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (gboolean cs : {(gboolean)TRUE, (gboolean)FALSE})
    for (const auto &o : orders)
      check(names[o[0]], names[o[1]], names[o[2]], cs);
  return 0;
}
