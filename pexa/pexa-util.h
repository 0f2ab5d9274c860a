#pragma once
// Small desktop helpers: home folder, folder creation, locales, message catalogue, version.

#include <glib.h>

G_BEGIN_DECLS

#define PEXA_LOCALE_FULL_MATCH G_MAXUINT
#define PEXA_LOCALE_NO_MATCH 0u

typedef enum {
  PEXA_LICENSE_TEXT_BSD,
  PEXA_LICENSE_TEXT_GPL,
  PEXA_LICENSE_TEXT_LGPL,
} PexaLicenseTextType;

/* Borrowed: the user's home folder ($HOME when absolute, else the password database). */
const gchar *pexa_get_homedir(void);
/* Creates a folder and its missing parents with mode; FALSE with error on failure. */
gboolean pexa_mkdirhier(const gchar *whole_path, gulong mode, GError **error);
/* How well candidate (a locale suffix such as "de_DE") fits locale: PEXA_LOCALE_FULL_MATCH
 * when equal, the candidate's length when it is a prefix ending at "_", "." or "@", else 0. */
guint pexa_locale_match(const gchar *locale, const gchar *candidate);
/* Borrowed: the current message locale ("C" when none is set). */
const gchar *pexa_current_locale(void);
/* Binds a message catalogue domain to a folder and codeset and makes it the default. */
void pexa_textdomain(const gchar *package, const gchar *localedir, const gchar *encoding);
/* Borrowed: the library's version text. */
const gchar *pexa_version_string(void);
/* Borrowed: a licence notice. */
const gchar *pexa_get_license_text(PexaLicenseTextType type);

G_END_DECLS
