// Small desktop helpers.

#include "pexa/pexa-util.h"

#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <libintl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/folvan-owned.h"
#include "pexa/pexa-error.h"

// Answers small questions about the user's environment (home folder, message locale) and creates
// folder chains, reporting failures through GError. The home folder and the locale are looked up
// on each call, and the environment texts are handed out interned, so callers never free them.
// pexa_locale_match() turns the fit of a locale suffix into a number, so that a caller can keep
// the candidate with the highest score.
const gchar *pexa_get_homedir(void)
{
  // Read each time: the test suite and children may point HOME elsewhere; the value handed out
  // is interned so that it stays valid.
  const gchar *home = g_getenv("HOME");
  if (home != nullptr && g_path_is_absolute(home))
    return g_intern_string(home);
  struct passwd *pw = getpwuid(geteuid());
  if (pw != nullptr && pw->pw_dir != nullptr && g_path_is_absolute(pw->pw_dir))
    return g_intern_string(pw->pw_dir);
  return g_get_home_dir();
}

namespace {

void set_folder_error(GError **error, int serrno, const std::string &folder)
{
  // The error number comes in as a value, so this conversion cannot overwrite it. File names may
  // be in any encoding, and the message needs a displayable form.
  folvan::CharPtr display(g_filename_display_name(folder.c_str()));
  pexa_set_error_from_errno(error, serrno, _("Failed to create directory \"%s\""),
                            display.get());
}

} // namespace

gboolean pexa_mkdirhier(const gchar *whole_path, gulong mode, GError **error)
{
  g_return_val_if_fail(whole_path != nullptr, FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);

  std::string path(whole_path);
  // Starting at 1 skips a leading "/", and running up to size() includes the full path itself.
  // "/a/b" makes "/a" at position 2 and "/a/b" at position 4. An empty path makes nothing and
  // returns TRUE.
  for (size_t pos = 1; pos <= path.size(); pos++) {
    if (pos != path.size() && path[pos] != '/')
      continue;
    std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), (mode_t)mode) == 0 || errno == EEXIST) {
      // EEXIST is also reported for a plain file, so the last part must prove to be a folder.
      // Earlier parts need no such test: a plain file there makes the next mkdir() fail.
      if (pos == path.size() && !g_file_test(part.c_str(), G_FILE_TEST_IS_DIR)) {
        set_folder_error(error, ENOTDIR, part);
        return FALSE;
      }
      continue;
    }
    set_folder_error(error, errno, part);
    return FALSE;
  }
  return TRUE;
}

guint pexa_locale_match(const gchar *locale, const gchar *candidate)
{
  g_return_val_if_fail(locale != nullptr, PEXA_LOCALE_NO_MATCH);
  g_return_val_if_fail(candidate != nullptr, PEXA_LOCALE_NO_MATCH);

  if (strcmp(locale, candidate) == 0)
    return PEXA_LOCALE_FULL_MATCH;
  size_t n = strlen(candidate);
  // An empty candidate is a prefix of everything and must not count. After an equal prefix, locale
  // has at least n characters, so reading locale[n] below stays within the string or its final
  // NUL.
  if (n == 0 || strncmp(locale, candidate, n) != 0)
    return PEXA_LOCALE_NO_MATCH;
  // "de" fits "de_DE.UTF-8", "de_DE" fits "de_DE@euro"; "d" does not fit "de".
  char next = locale[n];
  // The length is the score, so a more specific suffix wins: for "de_DE.UTF-8", "de" gives 2 and
  // "de_DE" gives 5.
  return (next == '_' || next == '.' || next == '@') ? (guint)n : PEXA_LOCALE_NO_MATCH;
}

const gchar *pexa_current_locale(void)
{
  // In the order of precedence for messages; a variable that is set but empty is passed over like
  // an unset one.
  const gchar *vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const gchar *v : vars) {
    const gchar *value = g_getenv(v);
    if (value != nullptr && *value != '\0')
      return g_intern_string(value);
  }
  return "C";
}

void pexa_textdomain(const gchar *package, const gchar *localedir, const gchar *encoding)
{
  g_return_if_fail(package != nullptr);
  if (localedir != nullptr)
    bindtextdomain(package, localedir);
  // Without an encoding, translations are delivered as UTF-8, the form GTK expects for its texts.
  bind_textdomain_codeset(package, encoding != nullptr ? encoding : "UTF-8");
  textdomain(package);
}

const gchar *pexa_version_string(void) { return "4.18.0"; }

const gchar *pexa_get_license_text(PexaLicenseTextType type)
{
  switch (type) {
  case PEXA_LICENSE_TEXT_BSD:
    return "Redistribution and use in source and binary forms, with or without modification, "
           "are permitted provided that the copyright notice and this permission notice are "
           "retained. THIS SOFTWARE IS PROVIDED \"AS IS\" WITHOUT ANY WARRANTY.";
  case PEXA_LICENSE_TEXT_LGPL:
    return "This library is free software; you can redistribute it and/or modify it under the "
           "terms of the GNU Lesser General Public License as published by the Free Software "
           "Foundation; either version 2 of the License, or (at your option) any later version.";
  // A value outside the enum gets this text too, so the result is never NULL.
  case PEXA_LICENSE_TEXT_GPL:
  default:
    return "This program is free software; you can redistribute it and/or modify it under the "
           "terms of the GNU General Public License as published by the Free Software "
           "Foundation; either version 2 of the License, or (at your option) any later version.";
  }
}
