// The MIME cleaner. It runs every five minutes in a process of its own, so it reports on
// standard error and through its exit status only. Files are touched only when something
// changed: a merged launcher through the key-file writer, "defaults.list" through a
// temporary file and a rename.

#include "tools/folvan-vfs-mime-cleaner.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <regex.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/folvan-owned.h"
#include "pexa/pexa-rc.h"
#include "pexa/pexa-resource.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/apps/folvan-vfs-mime-database-apps.h"

namespace {

void free_rc(PexaRc *rc) { pexa_rc_close(rc); }
using RcPtr = folvan::Owned<PexaRc, free_rc>;

/* Only launchers of the application chooser: the name must end right after ".desktop". */
constexpr const char *kPattern = "^.*-usercreated(-[0-9]+)?\\.desktop$";

bool program_is_gone(const gchar *exec)
{
  gint argc = 0;
  gchar **argv = nullptr;
  if (!g_shell_parse_argv(exec, &argc, &argv, nullptr))
    return false;
  folvan::StrvPtr words(argv);
  const gchar *program = words.get()[0];
  if (g_path_is_absolute(program) && g_file_test(program, G_FILE_TEST_EXISTS))
    return false;
  folvan::CharPtr found(g_find_program_in_path(program));
  return !found;
}

/* Appends the MIME types of a duplicate to the launcher that stays; FALSE when that one
 * cannot be written. */
bool merge_mime_types(const std::string &holder, const gchar *mime_types)
{
  RcPtr rc(pexa_rc_simple_open(holder.c_str(), FALSE));
  if (!rc)
    return false;
  pexa_rc_set_group(rc.get(), "Desktop Entry");
  if (mime_types != nullptr) {
    const gchar *old = pexa_rc_read_entry_untranslated(rc.get(), "MimeType", nullptr);
    std::string merged;
    if (old == nullptr)
      merged = mime_types;
    else
      merged = std::string(old) + (g_str_has_suffix(old, ";") ? "" : ";") + mime_types;
    pexa_rc_write_entry(rc.get(), "MimeType", merged.c_str());
  }
  return pexa_rc_close(rc.release()) != FALSE;
}

void remove_file(const std::string &name)
{
  if (g_unlink(name.c_str()) != 0 && errno != ENOENT)
    g_printerr("folvan-vfs-mime-cleaner: Failed to unlink %s: %s\n", name.c_str(),
               g_strerror(errno));
}

/* The ids of a type after merging: replaced ids mapped, repeats and ids that no longer
 * name a desktop file dropped. TRUE when anything changed. */
bool clean_ids(std::vector<std::string> &ids, const std::map<std::string, std::string> &replaced)
{
  std::vector<std::string> kept;
  bool changed = false;
  for (const std::string &old : ids) {
    auto r = replaced.find(old);
    const std::string &id = r != replaced.end() ? r->second : old;
    changed = changed || r != replaced.end();
    bool seen = false;
    for (const std::string &k : kept)
      seen = seen || k == id;
    folvan::CharPtr file(seen ? nullptr : folvan_vfs_mime_application_find_desktop_file(id.c_str()));
    if (seen || !file) {
      changed = true;
      continue;
    }
    kept.push_back(id);
  }
  ids = std::move(kept);
  return changed;
}

void rewrite_defaults(const std::string &folder, const std::map<std::string, std::string> &replaced)
{
  const std::string path = folder + "/defaults.list";
  folvan::DefaultsList list;
  if (!folvan::read_defaults_list(path, list))
    return;
  bool changed = false;
  for (auto &entry : list.types)
    changed = clean_ids(entry.second, replaced) || changed;
  if (!changed)
    return;
  folvan::ErrorPtr err;
  if (!folvan::write_file_atomically(path, folvan::format_defaults_list(list), err.out()))
    g_printerr("folvan-vfs-mime-cleaner: Failed to write defaults.list: %s\n", err->message);
}

} // namespace

int folvan_vfs_mime_cleaner_main(int, char **)
{
  folvan::CharPtr location(pexa_resource_save_location(PEXA_RESOURCE_DATA, "applications/", TRUE));
  if (!location) {
    g_printerr("folvan-vfs-mime-cleaner: Failed to determine the user's applications directory.\n");
    return 1;
  }
  std::string folder(location.get());
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  if (chdir(folder.c_str()) != 0) {
    g_printerr("folvan-vfs-mime-cleaner: Failed to enter directory %s: %s\n", folder.c_str(),
               g_strerror(errno));
    return 1;
  }

  regex_t expression;
  int rc = regcomp(&expression, kPattern, REG_EXTENDED | REG_NOSUB);
  if (rc != 0) {
    char message[256];
    regerror(rc, &expression, message, sizeof message);
    g_printerr("folvan-vfs-mime-cleaner: Failed to compile regular expression: %s\n", message);
    return 1;
  }
  DIR *dp = opendir(".");
  if (dp == nullptr) {
    g_printerr("folvan-vfs-mime-cleaner: Failed to open directory %s: %s\n", folder.c_str(),
               g_strerror(errno));
    regfree(&expression);
    return 1;
  }

  std::map<std::string, std::string> holders;  /* Exec value -> launcher that keeps it */
  std::map<std::string, std::string> replaced; /* merged launcher -> the one it went into */
  std::vector<std::string> obsolete;
  for (struct dirent *d = readdir(dp); d != nullptr; d = readdir(dp)) {
    if (regexec(&expression, d->d_name, 0, nullptr, 0) != 0)
      continue;
    RcPtr entry(pexa_rc_simple_open(d->d_name, TRUE));
    if (!entry)
      continue;
    pexa_rc_set_group(entry.get(), "Desktop Entry");
    const gchar *exec = pexa_rc_read_entry_untranslated(entry.get(), "Exec", nullptr);
    if (exec == nullptr || program_is_gone(exec)) {
      obsolete.emplace_back(d->d_name);
      continue;
    }
    auto holder = holders.find(exec);
    if (holder != holders.end()
        && merge_mime_types(holder->second,
                            pexa_rc_read_entry_untranslated(entry.get(), "MimeType", nullptr))) {
      replaced[d->d_name] = holder->second;
      remove_file(d->d_name);
    } else {
      holders[exec] = d->d_name;
    }
  }
  closedir(dp);
  regfree(&expression);

  /* the obsolete launchers still exist here, so the defaults naming them survive this run */
  rewrite_defaults(folder, replaced);

  /* a merge changed what the kept launcher handles, so the index is rebuilt then too */
  if (obsolete.empty() && replaced.empty())
    return 0;
  for (const std::string &name : obsolete) {
    if (g_unlink(name.c_str()) != 0 && errno != ENOENT) {
      g_printerr("folvan-vfs-mime-cleaner: Failed to unlink %s: %s\n", name.c_str(),
                 g_strerror(errno));
      return 1;
    }
  }
  folvan::ErrorPtr err;
  if (!folvan_vfs_update_desktop_database(folder.c_str(), err.out())) {
    g_printerr("folvan-vfs-mime-cleaner: Failed to execute %s: %s\n",
               ("update-desktop-database " + folder).c_str(), err->message);
    return 1;
  }
  return 0;
}
