#pragma once
// Small text helpers shared by the views, the renamers and the icon chooser. Every result is
// newly allocated (g_free); a missing argument warns and gives NULL.

#include <glib.h>
#include <time.h>

G_BEGIN_DECLS

/* New UTF-8 text: tm formatted by format (UTF-8) as strftime does, plus the fill modifiers
 * "-" (no padding) and "_" (space padding) of numeric conversions; NULL when the format
 * cannot be put in the locale's encoding. */
gchar *qel_strdup_strftime(const gchar *format, const struct tm *tm);
/* New text: str with every non-overlapping occurrence of pattern, left to right, replaced. */
gchar *qel_str_replace(const gchar *str, const gchar *pattern, const gchar *replacement);
/* New text: text without its mnemonic underscores ("__" stays one "_"). */
gchar *qel_str_elide_underscores(const gchar *text);
/* New NULL-terminated vector of copies of the first num strings of strv. */
gchar **qel_strndupv(gchar **strv, gint num);
/* TRUE when both are NULL or both hold the same text. */
gboolean qel_str_is_equal(const gchar *a, const gchar *b);

/* New 16-byte MD5 digest of the bytes of contents up to its NUL. */
guchar *qel_str_get_md5_digest(const gchar *contents);
/* New text: the MD5 digest of contents as 32 lowercase hexadecimal digits. */
gchar *qel_str_get_md5_str(const gchar *contents);
/* New text: a 16-byte digest as 32 lowercase hexadecimal digits. */
gchar *qel_md5_digest_to_str(const guchar *digest);
/* New 16-byte digest read from 32 hexadecimal digits (high digit first); NULL for any other
 * text. */
guchar *qel_md5_str_to_digest(const gchar *str_digest);

G_END_DECLS
