// "~" expansion of typed names and human-readable sizes.

#include "vfs/core/folvan-vfs-util.h"

#include <pwd.h>
#include <string.h>

#include <vector>

#include "base/folvan-owned.h"
#include "pexa/pexa-util.h"

// Turns a leading "~" or "~user" into the home folder and leaves other names as they are, without
// resolving relative ones. The plain "~" asks pexa_get_homedir, a named user the user database.
gchar *folvan_vfs_expand_filename(const gchar *filename, GError **error)
{
  g_return_val_if_fail(filename != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);

  if (*filename == '\0') {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_INVAL, "Invalid path");
    return nullptr;
  }
  if (*filename != '~')
    return g_strdup(filename);

  const gchar *rest = filename + 1;
  if (*rest == '\0' || *rest == '/')
    return g_build_filename(pexa_get_homedir(), rest, nullptr);

  const gchar *slash = strchr(rest, '/');
  folvan::CharPtr login(slash != nullptr ? g_strndup(rest, slash - rest) : g_strdup(rest));
  /* getpwnam_r: this runs on worker threads too */
  struct passwd pwd, *pw = nullptr;
  long bufsize = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(bufsize > 0 ? (gsize)bufsize : 16384);
  // ERANGE means that the entry did not fit, so the buffer doubles until it does. The strings in
  // pwd point into this buffer, which must therefore outlive the use of pw_dir.
  while (getpwnam_r(login.get(), &pwd, buffer.data(), buffer.size(), &pw) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (pw == nullptr) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_INVAL, "Unknown user \"%s\"", login.get());
    return nullptr;
  }
  // slash keeps its "/", which g_build_filename merges: "~ann/docs" with the home "/home/ann"
  // gives "/home/ann/docs".
  return g_build_filename(pw->pw_dir, slash != nullptr ? slash : "", nullptr);
}

gchar *folvan_vfs_humanize_size(gint64 size, gchar *buffer, gsize buflen)
{
  // The passed buflen is ignored here, and the caller frees the result. The limits below are
  // exclusive: 1024 gives "1024 B", 1536 gives "1.5 kB".
  if (buffer == nullptr) {
    buflen = 32;
    buffer = static_cast<gchar *>(g_malloc(buflen));
  }
  /* the decimal separator follows the locale, as everywhere else in the GUI */
  if (size > 1073741824)
    g_snprintf(buffer, buflen, "%0.1f GB", size / 1073741824.0);
  else if (size > 1048576)
    g_snprintf(buffer, buflen, "%0.1f MB", size / 1048576.0);
  else if (size > 1024)
    g_snprintf(buffer, buflen, "%0.1f kB", size / 1024.0);
  else
    g_snprintf(buffer, buflen, "%lu B", (gulong)(guint32)size);
  return buffer;
}
