// XDG resource folders. The environment is read on every call: it is cheap, and children or
// tests may change it; relative values are ignored as the base-directory rules require.

#include "pexa/pexa-resource.h"

#include <glib/gstdio.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "pexa/pexa-util.h"

namespace {

using Dirs = std::vector<std::string>;

// Builds ordered lists of folders for a resource type and searches them, with the per-user folder
// first. A lookup checks its arguments, has dirs_of() read the environment afresh and tests names
// folder by folder, so the user's copy wins over a system one. A trailing "/" on a name or pattern
// asks for a folder instead of a regular file. Results leave as newly allocated strings or
// NULL-terminated arrays that the caller frees.
std::string user_dir(const char *var, const char *fallback_below_home)
{
  const gchar *v = g_getenv(var);
  if (v != nullptr && g_path_is_absolute(v))
    return v;
  return std::string(pexa_get_homedir()) + "/" + fallback_below_home;
}

void push_unique(Dirs &dirs, std::string dir)
{
  // Trailing slashes go first, so "/usr/share/" and "/usr/share" count as one folder. The size
  // test keeps a lone "/" from becoming empty. The first occurrence keeps its place, so a later
  // repeat cannot change the search order.
  while (dir.size() > 1 && dir.back() == '/')
    dir.pop_back();
  for (const auto &d : dirs)
    if (d == dir)
      return;
  dirs.push_back(std::move(dir));
}

void push_list(Dirs &dirs, const char *var, const char *fallback, const char *suffix)
{
  const gchar *v = g_getenv(var);
  // Unset and empty both select the fallback. A list that is set but holds only relative names
  // adds no folder, and the fallback is not used then.
  if (v == nullptr || *v == '\0')
    v = fallback;
  folvan::StrvPtr parts(g_strsplit(v, ":", -1));
  for (gchar **p = parts.get(); *p != nullptr; p++)
    if (g_path_is_absolute(*p))
      push_unique(dirs, std::string(*p) + suffix);
}

Dirs dirs_of(PexaResourceType type)
{
  // The first folder pushed is the per-user one in each case, and pexa_resource_save_location()
  // relies on that when it takes front(). A type outside the enum would give an empty list, so
  // callers check PEXA_RESOURCE_TYPE_VALID first.
  Dirs dirs;
  const std::string data_home = user_dir("XDG_DATA_HOME", ".local/share");
  switch (type) {
  case PEXA_RESOURCE_DATA:
    push_unique(dirs, data_home);
    push_list(dirs, "XDG_DATA_DIRS", "/usr/local/share:/usr/share", "");
    break;
  case PEXA_RESOURCE_CONFIG:
    push_unique(dirs, user_dir("XDG_CONFIG_HOME", ".config"));
    push_list(dirs, "XDG_CONFIG_DIRS", "/etc/xdg", "");
    break;
  case PEXA_RESOURCE_CACHE:
    push_unique(dirs, user_dir("XDG_CACHE_HOME", ".cache"));
    break;
  case PEXA_RESOURCE_ICONS:
    push_unique(dirs, data_home + "/icons");
    push_unique(dirs, std::string(pexa_get_homedir()) + "/.icons");
    push_list(dirs, "XDG_DATA_DIRS", "/usr/local/share:/usr/share", "/icons");
    push_list(dirs, "XDG_DATA_DIRS", "/usr/local/share:/usr/share", "/pixmaps");
    break;
  case PEXA_RESOURCE_THEMES:
    push_unique(dirs, data_home + "/themes");
    push_unique(dirs, std::string(pexa_get_homedir()) + "/.themes");
    push_list(dirs, "XDG_DATA_DIRS", "/usr/local/share:/usr/share", "/themes");
    break;
  }
  return dirs;
}

gchar **to_strv(const Dirs &v)
{
  // The extra zeroed slot is the terminating NULL. An empty list therefore gives an array holding
  // just NULL, not a NULL pointer.
  gchar **out = g_new0(gchar *, v.size() + 1);
  for (size_t i = 0; i < v.size(); i++)
    out[i] = g_strdup(v[i].c_str());
  return out;
}

bool matches_kind(const std::string &full, bool want_dir)
{
  // g_file_test() follows symbolic links, so a link to a regular file or to a folder counts as its
  // target.
  return g_file_test(full.c_str(), want_dir ? G_FILE_TEST_IS_DIR : G_FILE_TEST_IS_REGULAR) != FALSE;
}

bool wants_dir(const gchar *name)
{
  size_t n = strlen(name);
  return n > 0 && name[n - 1] == '/';
}

// Walks pattern components level by level below base, appending relative names.
void match_below(const std::string &base, const std::string &rel, gchar **components,
                 bool want_dir, Dirs &out)
{
  // A pattern without any component, such as "" or "/", arrives here as a bare NULL and matches
  // nothing.
  if (*components == nullptr)
    return;
  const bool last = components[1] == nullptr;
  GPatternSpec *spec = g_pattern_spec_new(*components);
  GDir *dir = g_dir_open(base.c_str(), 0, nullptr);
  // A folder that is missing or cannot be read adds no names and is not an error, as many of the
  // listed folders need not exist.
  if (dir != nullptr) {
    const gchar *entry;
    while ((entry = g_dir_read_name(dir)) != nullptr) {
      if (!g_pattern_spec_match_string(spec, entry))
        continue;
      std::string full = base + "/" + entry;
      // full serves the file tests, while name stays relative to the starting folder. With rel
      // "hicolor" and entry "index.theme", name becomes "hicolor/index.theme".
      std::string name = rel.empty() ? std::string(entry) : rel + "/" + entry;
      if (!last) {
        if (g_file_test(full.c_str(), G_FILE_TEST_IS_DIR))
          match_below(full, name, components + 1, want_dir, out);
      } else if (matches_kind(full, want_dir)) {
        out.push_back(want_dir ? name + "/" : name);
      }
    }
    g_dir_close(dir);
  }
  g_pattern_spec_free(spec);
}

} // namespace

gchar **pexa_resource_dirs(PexaResourceType type)
{
  g_return_val_if_fail(PEXA_RESOURCE_TYPE_VALID(type), nullptr);
  return to_strv(dirs_of(type));
}

gchar *pexa_resource_lookup(PexaResourceType type, const gchar *filename)
{
  g_return_val_if_fail(PEXA_RESOURCE_TYPE_VALID(type), nullptr);
  g_return_val_if_fail(filename != nullptr && *filename != '\0', nullptr);
  const bool want_dir = wants_dir(filename);
  for (const auto &d : dirs_of(type)) {
    std::string full = d + "/" + filename;
    // Stops at the first hit, which gives per-user files priority over system ones.
    if (matches_kind(full, want_dir))
      return g_strdup(full.c_str());
  }
  return nullptr;
}

gchar **pexa_resource_lookup_all(PexaResourceType type, const gchar *filename)
{
  g_return_val_if_fail(PEXA_RESOURCE_TYPE_VALID(type), nullptr);
  g_return_val_if_fail(filename != nullptr && *filename != '\0', nullptr);
  const bool want_dir = wants_dir(filename);
  Dirs hits;
  for (const auto &d : dirs_of(type)) {
    std::string full = d + "/" + filename;
    if (matches_kind(full, want_dir))
      hits.push_back(full);
  }
  // With no hit this is an empty array; NULL is returned only for arguments that fail the checks
  // above.
  return to_strv(hits);
}

namespace {

void match_in(const std::string &folder, const gchar *pattern, Dirs &out)
{
  const bool want_dir = wants_dir(pattern);
  folvan::StrvPtr comps(g_strsplit(pattern, "/", -1));
  // Drop empty components (leading, doubled or trailing "/").
  std::vector<gchar *> parts;
  for (gchar **c = comps.get(); *c != nullptr; c++)
    if (**c != '\0')
      parts.push_back(*c);
  // match_below() finds the end by this NULL. The other pointers are borrowed from comps, which
  // must outlive the call.
  parts.push_back(nullptr);
  match_below(folder, "", parts.data(), want_dir, out);
}

} // namespace

gboolean pexa_resource_exists_as(const gchar *full, const gchar *name)
{
  g_return_val_if_fail(full != nullptr && name != nullptr, FALSE);
  return matches_kind(full, wants_dir(name));
}

gchar **pexa_resource_match_in(const gchar *folder, const gchar *pattern)
{
  g_return_val_if_fail(folder != nullptr && pattern != nullptr, nullptr);
  Dirs out;
  match_in(folder, pattern, out);
  return to_strv(out);
}

gchar **pexa_resource_match(PexaResourceType type, const gchar *pattern, gboolean unique)
{
  g_return_val_if_fail(PEXA_RESOURCE_TYPE_VALID(type), nullptr);
  g_return_val_if_fail(pattern != nullptr, nullptr);
  Dirs out;
  for (const auto &d : dirs_of(type))
    match_in(d, pattern, out);
  // Names are relative, so the same name below two folders appears twice. Dropping repeats keeps
  // the first one and the order of the folders.
  if (unique) {
    Dirs uniq;
    for (auto &s : out)
      if (std::find(uniq.begin(), uniq.end(), s) == uniq.end())
        uniq.push_back(s);
    out.swap(uniq);
  }
  return to_strv(out);
}

gchar *pexa_resource_save_location(PexaResourceType type, const gchar *relpath, gboolean create)
{
  g_return_val_if_fail(PEXA_RESOURCE_TYPE_VALID(type), nullptr);
  g_return_val_if_fail(relpath != nullptr, nullptr);
  std::string full = dirs_of(type).front() + "/" + relpath;
  if (create) {
    // A trailing "/" names a folder to create; otherwise only the parent folders.
    folvan::CharPtr dir(wants_dir(relpath) || *relpath == '\0' ? g_strdup(full.c_str())
                                                               : g_path_get_dirname(full.c_str()));
    // New folders are private to the user (0700). The reason for a failure is not passed on; the
    // caller sees just NULL.
    if (!pexa_mkdirhier(dir.get(), 0700, nullptr))
      return nullptr;
  }
  return g_strdup(full.c_str());
}
