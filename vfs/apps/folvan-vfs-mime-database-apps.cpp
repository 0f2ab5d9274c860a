// Writing the user's application choices. Files are replaced through a temporary file and a
// rename so that the database's watch (and every other reader) sees either the old or the
// new contents, and tools are started with argument vectors.

#include "vfs/apps/folvan-vfs-mime-database-apps.h"
#include "vfs/apps/folvan-vfs-mime-database-apps-private.h"
#include "pexa/pexa-file.h"

#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "pexa/pexa-error.h"
#include "pexa/pexa-resource.h"
#include "pexa/pexa-util.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-vfs-error-private.h"
#include "vfs/apps/folvan-vfs-exec.h"
#include "vfs/io/folvan-vfs-io-util.h"
#include "vfs/io/folvan-vfs-monitor.h"

namespace folvan {

// Searches the entries in order and returns a pointer into the list, or null for an unknown type.
// Use the pointer before adding entries, since growing the list may move them.
std::vector<std::string> *DefaultsList::find(const std::string &type)
{
  for (auto &entry : types)
    if (entry.first == type)
      return &entry.second;
  return nullptr;
}

// Merges the file into list and returns false, with list unchanged, when it cannot be read.
bool read_defaults_list(const std::string &path, DefaultsList &list)
{
  gchar *contents = nullptr;
  gsize length = 0;
  if (!pexa_file_get_contents(path.c_str(), PEXA_FILE_LIMIT_MIME_DATA, 0, &contents, &length,
                              nullptr))
    return false;
  CharPtr owned(contents);
  for_each_id_line(std::string_view(contents, length),
                   [&](std::string type, std::vector<std::string> ids) {
                     // A repeated type keeps its first position but takes the ids of the later
                     // line.
                     if (std::vector<std::string> *known = list.find(type))
                       *known = std::move(ids);
                     else
                       list.types.emplace_back(std::move(type), std::move(ids));
                   });
  return true;
}

std::string format_defaults_list(const DefaultsList &list)
{
  std::string out = "[Default Applications]\n";
  for (const auto &[type, ids] : list.types) {
    // A type left without ids gets no line. Otherwise the ids are separated, not ended, by ";":
    // two of them give "text/plain=a.desktop;b.desktop".
    if (ids.empty())
      continue;
    out += type + "=";
    for (size_t i = 0; i < ids.size(); ++i)
      out += (i > 0 ? ";" : "") + ids[i];
    out += "\n";
  }
  return out;
}

namespace {

// A key file as lines, edited in place so that what is not ours stays byte for byte.
class KeyLines
{
public:
  explicit KeyLines(std::string_view text)
  {
    // "a\nb" and "a\nb\n" both become the two lines a and b, and text() ends each line with a
    // newline, so a missing final one is added.
    while (!text.empty()) {
      const size_t nl = text.find('\n');
      lines_.emplace_back(text.substr(0, nl));
      text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
  }

  /* Sets the line of key in group to key=value; with value empty, removes it. A group or
   * key that is repeated is read with the last line winning, so the first line is the one
   * kept and the repeats go. */
  void set(std::string_view group, const std::string &key, const std::string &value)
  {
    // With an empty value the work counts as done from the start, so each matching line is erased
    // and nothing is inserted.
    bool done = value.empty();
    // The line count stands for "not found yet" in both indexes. Erasing changes that count, but
    // happens only once done is true, and from then on neither index is used for an insertion.
    size_t first_group_end = lines_.size(), last_of_group = lines_.size();
    bool in_group = false;
    for (size_t i = 0; i < lines_.size();) {
      std::string_view opened = header(lines_[i]);
      // The data pointer is tested, not emptiness: "[]" and an unclosed "[" give an empty but
      // non-null view and still end the group before them.
      if (opened.data() != nullptr) {
        // The first header after the group closes its first occurrence, even if it opens the same
        // group again, so a new key goes into the first one.
        if (in_group && first_group_end == lines_.size())
          first_group_end = i;
        in_group = opened == group;
        if (in_group && last_of_group == lines_.size())
          last_of_group = i;
        ++i;
        continue;
      }
      if (in_group && key_of(lines_[i]) == key) {
        if (!done) {
          lines_[i] = key + "=" + value;
          done = true;
        } else {
          lines_.erase(lines_.begin() + i);
          // The next line has moved into slot i, so i must not advance.
          continue;
        }
      }
      // Remembers the last line with content, so that a new key lands above the blank lines that
      // separate groups.
      if (in_group && first_group_end == lines_.size() && !blank(lines_[i]))
        last_of_group = i;
      ++i;
    }
    if (done)
      return;
    // The group is nowhere in the file: it is added at the end, set off by a blank line unless the
    // file is empty or already ends in one.
    if (last_of_group == lines_.size()) {
      if (!lines_.empty() && !blank(lines_.back()))
        lines_.emplace_back();
      lines_.emplace_back("[" + std::string(group) + "]");
      lines_.push_back(key + "=" + value);
      return;
    }
    // For "[A]", "x=1", "", "[B]" and a new key y in A, last_of_group is 1, so the line goes in at
    // index 2, between "x=1" and the blank line.
    lines_.insert(lines_.begin() + last_of_group + 1, key + "=" + value);
  }

  std::string text() const
  {
    std::string out;
    for (const std::string &line : lines_)
      out += line + "\n";
    return out;
  }

private:
  // Lines are taken apart as the store reader takes them (folvan::for_each_grouped_id_line).
  static size_t start_of(std::string_view line)
  {
    // Gives the index of the first character that is not white space, or the line's size when
    // there is none. A carriage return counts as white space, so a line holding just that is
    // blank.
    size_t start = 0;
    while (start < line.size() && g_ascii_isspace(line[start]))
      ++start;
    return start;
  }

  static bool blank(std::string_view line) { return start_of(line) == line.size(); }

  /* The group a header line opens; a null view for any other line. */
  static std::string_view header(std::string_view line)
  {
    const size_t start = start_of(line);
    if (start == line.size() || line[start] != '[')
      return {};
    const size_t close = line.find(']', start);
    // An unclosed header opens a group with an empty name, which matches none of the groups edited
    // here, so the keys below it are left alone.
    return close == std::string_view::npos ? std::string_view("")
                                           : line.substr(start + 1, close - start - 1);
  }

  // "text/plain = a.desktop" gives "text/plain". A line without "=" gives an empty key, and a
  // comment line keeps its "#", so neither matches a MIME type.
  static std::string_view key_of(std::string_view line)
  {
    const size_t start = start_of(line);
    const size_t eq = line.find('=', start);
    if (eq == std::string_view::npos)
      return {};
    std::string_view key = line.substr(start, eq - start);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
      key.remove_suffix(1);
    return key;
  }

  std::vector<std::string> lines_;
};

/* "a;b;" as the desktop writes association lists; "" for none. */
std::string join_ids(const std::vector<std::string> &ids)
{
  std::string out;
  for (const std::string &id : ids)
    out += id + ";";
  return out;
}

} // namespace

// Works on text alone, with no file access: it first collects the type's current associations,
// then edits the three groups. Lines of other types and groups pass through unchanged.
std::string set_default_in_mimeapps(std::string_view text, const std::string &type,
                                    const std::string &id)
{
  static constexpr std::string_view kAdded = "Added Associations";
  static constexpr std::string_view kRemoved = "Removed Associations";
  std::vector<std::string> added, removed;
  for_each_grouped_id_line(text, [&](std::string_view group, const std::string &key,
                                     std::vector<std::string> ids) {
    // Assigning instead of appending lets the last of several lines for the type win, the rule
    // KeyLines::set also assumes.
    if (std::string_view(key).compare(type) != 0)
      return;
    if (group.compare(kAdded) == 0)
      added = std::move(ids);
    else if (group.compare(kRemoved) == 0)
      removed = std::move(ids);
  });
  // Erasing before inserting keeps the id from appearing twice. With "a.desktop;b.desktop;" added
  // and b.desktop chosen, the result is "b.desktop;a.desktop;".
  std::erase(added, id);
  added.insert(added.begin(), id);
  // An application that is the default must not be listed as removed too. If it was the sole id
  // there, join_ids gives "" and the line disappears.
  std::erase(removed, id);

  // From an empty text, type text/plain and id a.desktop, this yields "[Default Applications]"
  // with "text/plain=a.desktop", a blank line, then "[Added Associations]" with
  // "text/plain=a.desktop;".
  KeyLines lines(text);
  lines.set("Default Applications", type, id);
  lines.set("Added Associations", type, join_ids(added));
  lines.set("Removed Associations", type, join_ids(removed));
  return lines.text();
}

bool write_file_atomically(const std::string &path, const std::string &contents, GError **error)
{
  // The temporary file sits beside the target because a rename replaces a file in one step only
  // within one file system. g_mkstemp_full writes the chosen name back into tmp.
  std::string tmp = path + ".XXXXXX";
  const int fd = g_mkstemp_full(tmp.data(), O_WRONLY, 0644);
  if (fd < 0) {
    pexa_set_error_from_errno(error, errno, nullptr);
    return false;
  }
  int saved = write_all(fd, contents.data(), contents.size());
  // The data is flushed before the rename, so that a crash is not left with the new name pointing
  // at contents that never reached the disk.
  if (saved == 0 && fsync(fd) != 0)
    saved = errno;
  // close comes first in the condition, so the descriptor is closed after a failed write too,
  // while saved keeps the first error.
  if (close(fd) != 0 && saved == 0)
    saved = errno;
  if (saved == 0 && g_rename(tmp.c_str(), path.c_str()) != 0)
    saved = errno;
  if (saved != 0) {
    // The target has not been touched at this point, so removing the temporary file is all the
    // cleanup needed.
    g_unlink(tmp.c_str());
    pexa_set_error_from_errno(error, saved, nullptr);
    return false;
  }
  return true;
}

} // namespace folvan

namespace {

/* The per-user data folder's "applications", the first store of the database. */
std::string user_applications_folder()
{
  folvan::StrvPtr dirs(extra_resource_dirs(PEXA_RESOURCE_DATA));
  std::string folder = dirs && dirs.get()[0] != nullptr ? dirs.get()[0] : "";
  // Trailing slashes go, so "/home/u/.local/share/" gives "/home/u/.local/share/applications".
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder + "/applications";
}

/* Tells the monitor (and so the database's stores) at once about a file written here. */
void feed(FolvanVfsMonitorEvent event, const std::string &file)
{
  // Called after the file operation has succeeded. A name that makes no path is passed over
  // silently, as the change on disk stands either way.
  folvan::PathPtr path(folvan_vfs_path_new(file.c_str(), nullptr));
  if (!path)
    return;
  folvan::ObjectPtr<FolvanVfsMonitor> monitor(folvan_vfs_monitor_get_default());
  folvan_vfs_monitor_feed(monitor.get(), event, path.get());
}

/* Makes id the default of type in the user's mimeapps.list, the file every program of the
 * desktop reads first. A file that is there but cannot be read is an error: rewriting it
 * would lose what it holds. */
bool set_desktop_default(const std::string &type, const std::string &id, GError **error)
{
  folvan::StrvPtr dirs(pexa_resource_dirs(PEXA_RESOURCE_CONFIG));
  if (!dirs || dirs.get()[0] == nullptr) {
    pexa_set_error_from_errno(error, ENOTDIR, nullptr);
    return false;
  }
  const std::string folder = dirs.get()[0];
  // The folder must exist before write_file_atomically can create its temporary file in it.
  if (!pexa_mkdirhier(folder.c_str(), 0700, error))
    return false;
  const std::string path = folder + "/mimeapps.list";
  gchar *contents = nullptr;
  gsize length = 0;
  // Read errors are held apart from the caller's error, because a missing file is no failure here:
  // contents stays NULL, length 0, and the file is built from empty text.
  folvan::ErrorPtr read_error;
  if (!pexa_file_get_contents(path.c_str(), PEXA_FILE_LIMIT_KEY_FILE, 0, &contents, &length,
                              read_error.out())) {
    if (!g_error_matches(read_error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      g_propagate_error(error, read_error.release());
      return false;
    }
  }
  folvan::CharPtr owned(contents);
  const std::string text = folvan::set_default_in_mimeapps(
      std::string_view(contents != nullptr ? contents : "", length), type, id);
  if (!folvan::write_file_atomically(path, text, error))
    return false;
  feed(FOLVAN_VFS_MONITOR_EVENT_CHANGED, path);
  return true;
}

} // namespace

gboolean folvan_vfs_update_desktop_database(const gchar *folder, GError **error)
{
  g_return_val_if_fail(folder != NULL, FALSE);
  /* the folder is one argument: a home folder with a space in it is still one folder */
  const gchar *argv[] = {"update-desktop-database", folder, nullptr};
  // Waits for the tool to end, so callers can announce mimeinfo.cache straight afterwards. The
  // result tells whether the tool could be run; its exit status is not requested.
  return g_spawn_sync(nullptr, const_cast<gchar **>(argv), nullptr,
                      (GSpawnFlags)(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL
                                    | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, nullptr, error);
}

gchar *_folvan_vfs_desktop_entry_escape(const gchar *value)
{
  g_return_val_if_fail(value != NULL, NULL);
  GString *out = g_string_sized_new(strlen(value) + 8);
  for (const gchar *p = value; *p != '\0'; ++p) {
    switch (*p) {
    case '\\':
      g_string_append(out, "\\\\");
      break;
    case '\n':
      g_string_append(out, "\\n");
      break;
    case '\t':
      g_string_append(out, "\\t");
      break;
    case '\r':
      g_string_append(out, "\\r");
      break;
    // Only a leading space needs escaping, since readers strip white space after "=": " a b"
    // becomes "\sa b".
    case ' ':
      g_string_append(out, p == value ? "\\s" : " ");
      break;
    default:
      g_string_append_c(out, *p);
      break;
    }
  }
  return g_string_free(out, FALSE);
}

gboolean folvan_vfs_mime_database_set_default_application(FolvanVfsMimeDatabase *database,
                                                          FolvanVfsMimeInfo *info,
                                                          FolvanVfsMimeApplication *application,
                                                          GError **error)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_DATABASE(database), FALSE);
  g_return_val_if_fail(info != NULL, FALSE);
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_APPLICATION(application), FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  // The database argument is only type-checked. It learns of the choice through feed, once for
  // each of the two files written here.
  const std::string type = folvan_vfs_mime_info_get_name(info);
  const std::string id = folvan_vfs_mime_application_get_desktop_id(application);
  // mimeapps.list is written first; if that fails, defaults.list is left as it was.
  if (!set_desktop_default(type, id, error))
    return FALSE;

  const std::string folder = user_applications_folder();
  if (!pexa_mkdirhier(folder.c_str(), 0700, error))
    return FALSE;
  const std::string path = folder + "/defaults.list";
  folvan::DefaultsList list;
  folvan::read_defaults_list(path, list);
  // The chosen id moves to the front and the others keep their order: choosing c for "a;b;c" gives
  // "c;a;b".
  std::vector<std::string> ids{id};
  if (std::vector<std::string> *old = list.find(type)) {
    for (const std::string &o : *old)
      if (o != id)
        ids.push_back(o);
    *old = std::move(ids);
  } else {
    list.types.emplace_back(type, std::move(ids));
  }
  if (!folvan::write_file_atomically(path, folvan::format_defaults_list(list), error))
    return FALSE;
  feed(FOLVAN_VFS_MONITOR_EVENT_CHANGED, path);
  return TRUE;
}

FolvanVfsMimeApplication *folvan_vfs_mime_database_add_application(FolvanVfsMimeDatabase *database,
                                                                   FolvanVfsMimeInfo *info,
                                                                   const gchar *name,
                                                                   const gchar *exec,
                                                                   GError **error)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_DATABASE(database), NULL);
  g_return_val_if_fail(info != NULL, NULL);
  g_return_val_if_fail(name != NULL && g_utf8_validate(name, -1, NULL), NULL);
  g_return_val_if_fail(exec != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);

  folvan::CharPtr folder(pexa_resource_save_location(PEXA_RESOURCE_DATA, "applications/", TRUE));
  if (!folder) {
    pexa_set_error_from_errno(error, ENOTDIR, nullptr);
    return nullptr;
  }
  std::string dir(folder.get());
  while (dir.size() > 1 && dir.back() == '/')
    dir.pop_back();
  /* The name becomes part of a file name in this folder and nowhere else, and of a desktop
   * id that defaults.list and mimeinfo.cache can carry: their lists are ";"-separated runs
   * of printable ASCII. */
  std::string base(name);
  // Bytes above ASCII are caught whether char is signed, when they are negative and so below the
  // space, or unsigned, when they exceed 0x7f. In UTF-8, "My App/é" becomes "My_App___", as é
  // takes two bytes.
  for (char &c : base)
    if (c <= ' ' || c >= 0x7f || c == '/' || c == ';')
      c = '_';

  /* the command as the desktop-entry format wants it; it expands exactly as typed */
  folvan::CharPtr command(folvan_vfs_exec_quote_for_desktop(exec));
  if (!command) {
    g_set_error(error, G_SHELL_ERROR, G_SHELL_ERROR_BAD_QUOTING,
                _("The command \"%s\" cannot be split into words"), exec);
    return nullptr;
  }
  folvan::CharPtr name_text(_folvan_vfs_desktop_entry_escape(name));
  // Two layers are needed: the command was quoted by the rules for Exec, and is now escaped as a
  // key file string. A reader undoes them in reverse, so the order here matters.
  folvan::CharPtr exec_text(_folvan_vfs_desktop_entry_escape(command.get()));
  const std::string contents = std::string("[Desktop Entry]\nEncoding=UTF-8\nType=Application\n"
                                           "NoDisplay=true\nName=")
                               + name_text.get() + "\nExec=" + exec_text.get()
                               + "\nMimeType=" + folvan_vfs_mime_info_get_name(info) + "\n";

  std::string path, id;
  int fd = -1;
  // O_EXCL makes the existence check and the creation one step, so two programs cannot claim the
  // same name. A taken name leads on to "x-usercreated-1.desktop", then "-2"; any other error ends
  // the attempt.
  for (guint n = 0; fd < 0; ++n) {
    id = n == 0 ? base + "-usercreated.desktop"
                : base + "-usercreated-" + std::to_string(n) + ".desktop";
    path = dir + "/" + id;
    fd = g_open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno != EEXIST) {
      pexa_set_error_from_errno(error, errno, nullptr);
      return nullptr;
    }
  }
  int saved = folvan::write_all(fd, contents.data(), contents.size());
  if (close(fd) != 0 && saved == 0)
    saved = errno;
  if (saved != 0) {
    // The file was created by this call and may be half written, so it is removed again.
    g_unlink(path.c_str());
    pexa_set_error_from_errno(error, saved, nullptr);
    return nullptr;
  }

  // Announced only after the file is complete and closed, so whoever reacts reads the whole entry.
  feed(FOLVAN_VFS_MONITOR_EVENT_CREATED, path);
  if (!folvan_vfs_update_desktop_database(dir.c_str(), error))
    return nullptr;
  // Must follow the tool's run, as the database would otherwise read the old cache again.
  feed(FOLVAN_VFS_MONITOR_EVENT_CHANGED, dir + "/mimeinfo.cache");
  // Loaded back from disk, so the entry passes the same checks as any other, such as the one that
  // its program exists.
  FolvanVfsMimeApplication *application = folvan_vfs_mime_application_new_from_file(path.c_str(),
                                                                                  id.c_str());
  // The loader reports failure just by returning NULL, so the error is set here.
  if (application == nullptr)
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_IO, _("Failed to load application from file %s"),
                path.c_str());
  return application;
}

gboolean folvan_vfs_mime_database_remove_application(FolvanVfsMimeDatabase *database,
                                                     FolvanVfsMimeApplication *application,
                                                     GError **error)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_DATABASE(database), FALSE);
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_APPLICATION(application), FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  // Applications that did not come from add_application are refused with EINVAL before anything is
  // deleted.
  if (!folvan_vfs_mime_application_is_usercreated(application)) {
    pexa_set_error_from_errno(error, EINVAL, nullptr);
    return FALSE;
  }
  folvan::CharPtr folder(pexa_resource_save_location(PEXA_RESOURCE_DATA, "applications/", FALSE));
  if (!folder) {
    pexa_set_error_from_errno(error, ENOTDIR, nullptr);
    return FALSE;
  }
  // The path is built from the user's folder and the id, not taken from the application's own
  // path, so a file in another data folder is not what gets removed.
  folvan::CharPtr path(
      g_build_filename(folder.get(), folvan_vfs_mime_application_get_desktop_id(application),
                       nullptr));
  if (g_unlink(path.get()) != 0) {
    // Saved at once, because building the display name may change errno.
    const int saved = errno;
    folvan::CharPtr display(g_filename_display_name(path.get()));
    pexa_set_error_from_errno(error, saved, _("Failed to remove \"%s\""), display.get());
    return FALSE;
  }
  // The same order as when adding: announce the file, let the tool rebuild the cache, then
  // announce the cache.
  feed(FOLVAN_VFS_MONITOR_EVENT_DELETED, path.get());
  if (!folvan_vfs_update_desktop_database(folder.get(), error))
    return FALSE;
  /* a new mimeinfo.cache also makes the database forget the applications it loaded */
  folvan::CharPtr cache(g_build_filename(folder.get(), "mimeinfo.cache", nullptr));
  feed(FOLVAN_VFS_MONITOR_EVENT_CHANGED, cache.get());
  return TRUE;
}
