// Date texts. A folder of many files formats a date per visible row, so "today" is worked out
// once a second and not per text.

#include "gui/model/folvan-date.h"

#include <glib/gi18n-lib.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace
{

/* Days from 1970-01-01 to a date of the proleptic Gregorian calendar. */
gint64 days_from_civil(gint64 y, unsigned m, unsigned d)
{
  y -= m <= 2;
  const gint64 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = (unsigned)(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (gint64)doe - 719468;
}

gint64 local_day(const struct tm &tm)
{
  return days_from_civil((gint64)tm.tm_year + 1900, (unsigned)tm.tm_mon + 1, (unsigned)tm.tm_mday);
}

/* The local day number of now, recomputed when the second changes. */
gint64 today()
{
  static time_t cached_second = (time_t)-1;
  static gint64 cached_day = 0;
  time_t now = time(nullptr);
  if (now != cached_second) {
    struct tm tm;
    localtime_r(&now, &tm);
    cached_day = local_day(tm);
    cached_second = now;
  }
  return cached_day;
}

/* Newly allocated UTF-8 text of tm in a UTF-8 format, as the C library formats it in the
 * current locale. */
gchar *format_tm(const gchar *format, const struct tm &tm)
{
  const gchar *charset = nullptr;
  bool utf8_locale = g_get_charset(&charset);
  std::string local_format;
  if (utf8_locale) {
    local_format = format;
  } else {
    gchar *converted = g_locale_from_utf8(format, -1, nullptr, nullptr, nullptr);
    if (converted == nullptr)
      return g_strdup("");
    local_format = converted;
    g_free(converted);
  }
  /* A marker byte tells an empty expansion from a buffer too small. */
  local_format += '\x01';
  std::string buffer(128, '\0');
  for (;;) {
    size_t n = strftime(buffer.data(), buffer.size(), local_format.c_str(), &tm);
    if (n > 0) {
      buffer.resize(n - 1);
      break;
    }
    if (buffer.size() > 16384)
      return g_strdup("");
    buffer.resize(buffer.size() * 2);
  }
  if (utf8_locale)
    return g_strndup(buffer.data(), buffer.size());
  gchar *result = g_locale_to_utf8(buffer.data(), (gssize)buffer.size(), nullptr, nullptr, nullptr);
  return result != nullptr ? result : g_strdup("");
}

} // namespace

gchar *folvan_date_to_string(gint64 time, FolvanDateStyle date_style)
{
  if (time == 0)
    return g_strdup(_("Unknown"));
  time_t t = (time_t)time;
  struct tm tm;
  if (localtime_r(&t, &tm) == nullptr)
    return g_strdup(_("Unknown"));

  switch (date_style) {
  case FOLVAN_DATE_STYLE_LONG:
    return format_tm("%c", tm);
  case FOLVAN_DATE_STYLE_ISO:
    return format_tm("%Y-%m-%d %H:%M:%S", tm);
  case FOLVAN_DATE_STYLE_SIMPLE:
  case FOLVAN_DATE_STYLE_SHORT:
    break;
  }
  const bool simple = date_style != FOLVAN_DATE_STYLE_SHORT;
  const gint64 days_ago = today() - local_day(tm);
  if (days_ago == 0)
    return simple ? g_strdup(_("Today")) : format_tm(_("Today at %X"), tm);
  if (days_ago == 1)
    return simple ? g_strdup(_("Yesterday")) : format_tm(_("Yesterday at %X"), tm);
  if (days_ago >= 2 && days_ago <= 6)
    return format_tm(simple ? "%A" : _("%A at %X"), tm);
  return format_tm(simple ? "%x" : _("%x at %X"), tm);
}

gboolean folvan_date_parse_iso_local(const gchar *text, gint64 *time_return)
{
  g_return_val_if_fail(text != NULL, FALSE);
  g_return_val_if_fail(time_return != NULL, FALSE);
  int year, month, day, hour, minute, second, consumed = -1;
  /* every field must be there, and nothing may follow */
  if (strlen(text) != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':')
    return FALSE;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
    if (!g_ascii_isdigit(text[i]))
      return FALSE;
  if (sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
             &consumed) != 6 ||
      consumed != 19)
    return FALSE;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return FALSE;
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  /* mktime moves days past the month's end into the next month: such a date is not one */
  if (tm.tm_mday != day || tm.tm_mon != month - 1)
    return FALSE;
  *time_return = (gint64)t;
  return TRUE;
}
