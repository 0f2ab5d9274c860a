// Any bytes as the deletion date a trash record stores: the reader accepts exactly the dates
// written "%Y-%m-%dT%H:%M:%S", and the time it gives shows that same date again.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <glib.h>

#include "gui/model/folvan-date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  gint64 time = 0;
  if (!folvan_date_parse_iso_local(text.c_str(), &time))
    return 0;
  if (strlen(text.c_str()) != 19)
    __builtin_trap();
  time_t t = (time_t)time;
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr)
    __builtin_trap();
  /* the calendar date always survives (the hour may move in a daylight-saving gap) */
  char date[16];
  snprintf(date, sizeof date, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  if (text.compare(0, 10, date) != 0)
    __builtin_trap();
  gchar *shown = folvan_date_to_string(time, FOLVAN_DATE_STYLE_ISO);
  if (shown == nullptr)
    __builtin_trap();
  g_free(shown);
  return 0;
}
