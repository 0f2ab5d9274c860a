// Text helpers. The MD5 digests come from GLib's checksums, which every layer can use
// directly (the thumbnail store names its files with them without depending on us).

#include "widgets/qel-string.h"

#include <cstring>
#include <string>

#include "base/folvan-owned.h"

namespace
{

// Digest size in bytes. The text forms take two digits a byte, so they hold 32 characters.
constexpr gsize kDigestLength = 16;
// The marker byte and the closing NUL also count against this, so one conversion yields at most
// 510 bytes of text.
constexpr gsize kFieldSize = 512;

/* Conversions whose text is a zero-padded number, where the fill modifiers make sense. */
constexpr const gchar *kNumericConversions = "dHIjmMSUwWyY";
// Consulted only for a warning: a conversion outside this list still goes to strftime.
constexpr const gchar *kStandardConversions = "aAbBcdHIjmMpSUwWxXyYZ";

/* One conversion ("%c", "%Ec", "%Oc") in the locale's encoding; empty when it does not fit. */
std::string format_one(gchar modifier, gchar conversion, const struct tm *tm)
{
  // Zero-filled, so the directive ends in a NUL whether it takes two characters ("%d") or three
  // ("%Od").
  gchar directive[4] = {'%', 0, 0, 0};
  if (modifier != 0) {
    directive[1] = modifier;
    directive[2] = conversion;
  } else {
    directive[1] = conversion;
  }
  gchar field[kFieldSize];
  /* A marker byte in front tells an empty result (%p in some locales) from one that did not fit. */
  gchar padded_directive[6] = {'\x01'};
  // Copies all four bytes, so the directive's own NUL also ends the padded one.
  memcpy(padded_directive + 1, directive, sizeof directive);
  gsize n = strftime(field, sizeof field, padded_directive, tm);
  if (n == 0)
    return {};
  // The marker counts in n and is cut off here: an empty %p gives n = 1 and so an empty string.
  return std::string(field + 1, n - 1);
}

/* Drops ("-") or blanks ("_") the padding zeros of a number, keeping its last digit. */
void apply_fill(std::string &field, gchar fill)
{
  // Counts zeros only while another digit follows: "-" turns "007" into "7" and "00" into "0", and
  // "_" turns "05" into " 5". Text that doesn't start with a zero is left alone.
  gsize zeros = 0;
  while (zeros + 1 < field.size() && field[zeros] == '0' && g_ascii_isdigit(field[zeros + 1]))
    zeros++;
  if (fill == '-')
    field.erase(0, zeros);
  else
    field.replace(0, zeros, zeros, ' ');
}

} // namespace

// Copies ordinary bytes and formats conversions one at a time, so that a fill modifier touches
// only the text of its own conversion.
gchar *qel_strdup_strftime(const gchar *format, const struct tm *tm)
{
  g_return_val_if_fail(format != NULL, NULL);
  g_return_val_if_fail(tm != NULL, NULL);

  // strftime works in the locale's encoding, so the text is converted here and back again at the
  // end.
  folvan::CharPtr locale_format(g_locale_from_utf8(format, -1, nullptr, nullptr, nullptr));
  if (!locale_format)
    return nullptr;

  std::string out;
  const gchar *p = locale_format.get();
  while (*p != '\0') {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    p++;
    if (*p == '\0') {
      g_warning("Trailing %% passed to qel_strdup_strftime");
      out += '%';
      break;
    }
    if (*p == '%') {
      out += '%';
      p++;
      continue;
    }
    // The fill must come before E or O, as in "%-Od".
    gchar fill = 0;
    if (*p == '-' || *p == '_')
      fill = *p++;
    gchar modifier = 0;
    if (*p == 'E' || *p == 'O')
      modifier = *p++;
    // At least one of fill and modifier is set here, because a NUL straight after the percent sign
    // was handled above. The unfinished directive adds nothing to the output.
    if (*p == '\0') {
      if (modifier != 0)
        g_warning("Unfinished %%%c modifier passed to qel_strdup_strftime", modifier);
      else
        g_warning("Unfinished %%%c modifier passed to qel_strdup_strftime", fill);
      break;
    }
    gchar conversion = *p++;
    if (strchr(kStandardConversions, conversion) == nullptr)
      g_warning("qel_strdup_strftime does not support non-standard escape code %%%c", conversion);
    std::string field = format_one(modifier, conversion, tm);
    if (fill != 0) {
      if (strchr(kNumericConversions, conversion) == nullptr)
        g_warning("qel_strdup_strftime does not support modifier for non-numeric escape code "
                  "%%%c%c",
                  fill, conversion);
      apply_fill(field, fill);
    }
    out += field;
  }
  return g_locale_to_utf8(out.c_str(), (gssize)out.size(), nullptr, nullptr, nullptr);
}

gchar *qel_str_replace(const gchar *str, const gchar *pattern, const gchar *replacement)
{
  g_return_val_if_fail(str != NULL, NULL);
  g_return_val_if_fail(pattern != NULL, NULL);
  g_return_val_if_fail(replacement != NULL, NULL);
  gsize pattern_length = strlen(pattern);
  // An empty pattern would match everywhere without moving p forward, so the loop below would
  // never end.
  if (pattern_length == 0)
    return g_strdup(str);
  GString *result = g_string_sized_new(strlen(str));
  for (const gchar *p = str; *p != '\0';) {
    if (strncmp(p, pattern, pattern_length) == 0) {
      g_string_append(result, replacement);
      // Skipping the whole match keeps replaced text from being searched again: "aa" to "b" turns
      // "aaa" into "ba".
      p += pattern_length;
    } else {
      g_string_append_c(result, *p++);
    }
  }
  return g_string_free(result, FALSE);
}

gchar *qel_str_elide_underscores(const gchar *text)
{
  g_return_val_if_fail(text != NULL, NULL);
  auto *result = static_cast<gchar *>(g_malloc(strlen(text) + 1));
  gchar *q = result;
  gboolean escaped = FALSE;
  for (const gchar *p = text; *p != '\0'; p++) {
    if (*p == '_' && !escaped) {
      // Drops this underscore and lets the next character through whatever it is, so "a__b" gives
      // "a_b" and "_File" gives "File".
      escaped = TRUE;
      continue;
    }
    *q++ = *p;
    escaped = FALSE;
  }
  *q = '\0';
  return result;
}

gchar **qel_strndupv(gchar **strv, gint num)
{
  g_return_val_if_fail(strv != NULL, NULL);
  g_return_val_if_fail(num >= 0, NULL);
  // The extra slot holds the closing NULL. A vector shorter than num ends the copy early.
  auto **result = g_new(gchar *, num + 1);
  gint n = 0;
  for (; n < num && strv[n] != nullptr; n++)
    result[n] = g_strdup(strv[n]);
  result[n] = nullptr;
  return result;
}

gboolean qel_str_is_equal(const gchar *a, const gchar *b)
{
  return g_strcmp0(a, b) == 0;
}

guchar *qel_str_get_md5_digest(const gchar *contents)
{
  g_return_val_if_fail(contents != NULL, NULL);
  GChecksum *checksum = g_checksum_new(G_CHECKSUM_MD5);
  g_checksum_update(checksum, reinterpret_cast<const guchar *>(contents), (gssize)strlen(contents));
  auto *digest = static_cast<guchar *>(g_malloc(kDigestLength));
  // Passed in as the buffer's size; GLib sets it to the number of bytes written.
  gsize length = kDigestLength;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  return digest;
}

gchar *qel_str_get_md5_str(const gchar *contents)
{
  g_return_val_if_fail(contents != NULL, NULL);
  return g_compute_checksum_for_string(G_CHECKSUM_MD5, contents, -1);
}

gchar *qel_md5_digest_to_str(const guchar *digest)
{
  g_return_val_if_fail(digest != NULL, NULL);
  static const gchar hex[] = "0123456789abcdef";
  auto *str = static_cast<gchar *>(g_malloc(kDigestLength * 2 + 1));
  for (gsize i = 0; i < kDigestLength; i++) {
    // High half first: 0x4f becomes '4' then 'f', the order qel_md5_str_to_digest reads.
    str[2 * i] = hex[digest[i] >> 4];
    str[2 * i + 1] = hex[digest[i] & 0xf];
  }
  str[kDigestLength * 2] = '\0';
  return str;
}

guchar *qel_md5_str_to_digest(const gchar *str_digest)
{
  g_return_val_if_fail(str_digest != NULL, NULL);
  g_return_val_if_fail(strlen(str_digest) == 32, NULL);
  // Checked before allocating, since g_ascii_xdigit_value gives -1 for a character that is no
  // digit.
  for (gsize i = 0; i < kDigestLength * 2; i++)
    g_return_val_if_fail(g_ascii_isxdigit(str_digest[i]), NULL);
  auto *digest = static_cast<guchar *>(g_malloc(kDigestLength));
  for (gsize i = 0; i < kDigestLength; i++)
    digest[i] = (guchar)((g_ascii_xdigit_value(str_digest[2 * i]) << 4) |
                         g_ascii_xdigit_value(str_digest[2 * i + 1]));
  return digest;
}
