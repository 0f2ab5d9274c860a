// The trash store on the home trash. Moving into the trash writes the record first (created
// exclusively, owner-only) and then renames the file into "files" without ever replacing
// anything there; an id is only taken when neither its record nor its stored file exists.
// Removal and restore walk the stored names without following links, so nothing outside
// "files" is touched through a trash path. The table below is guarded by the trash lock; the
// rescan timer (five seconds) notices what other programs put into or take out of the trash.
// The lock is held only to copy from the table or to update it, never across the reading of
// a folder or a removal: those take a copy of the folders they need and run unlocked.

#include "vfs/trash/folvan-vfs-trash.h"
#include "vfs/trash/folvan-vfs-trash-private.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pexa/pexa-error.h"
#include "pexa/pexa-file.h"
#include "pexa/pexa-util.h"
#include "vfs/core/folvan-vfs-error-private.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-local-private.h"
#include "vfs/io/folvan-vfs-io-util.h"
#include "vfs/mime/folvan-vfs-mime-database.h"
#include "vfs/mime/folvan-vfs-mime-database-private.h"
#include "vfs/trash/folvan-vfs-trash-info.h"
#include "vfs/trash/folvan-vfs-trash-info-private.h"
#include "vfs/core/folvan-vfs-info-private.h"
#include "vfs/core/folvan-vfs-path-private.h"
#include "vfs/io/folvan-vfs-io-transfer-private.h"

namespace
{

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::Fd;
using folvan::PathPtr;

constexpr guint RESCAN_INTERVAL_MS = 5000;
constexpr const char *INFO_SUFFIX = ".trashinfo";

struct Trash {
  std::string top_folder;   /* the folder the trash belongs to */
  std::string trash_folder; /* holding "files" and "info" */
  gint64 files_mtime = 0;   /* of "files", in nanoseconds; 0 when missing */
  bool empty = true;
};

GMutex trash_lock;
std::vector<Trash> *trash_table = nullptr; /* guarded by trash_lock */
guint rescan_timer_id = 0;                 /* guarded by trash_lock */

class Locker
{
public:
  Locker() { g_mutex_lock(&trash_lock); }
  ~Locker() { g_mutex_unlock(&trash_lock); }
  Locker(const Locker &) = delete;
  Locker &operator=(const Locker &) = delete;
};

bool is_trash(const FolvanVfsPath *path)
{
  return folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH;
}

bool is_dot_name(std::string_view name)
{
  return name == "." || name == "..";
}

/* A copy of the trash folder of index, or empty when there is no such trash. */
std::string trash_folder_of(guint index)
{
  Locker lock;
  if (trash_table == nullptr || index >= trash_table->size())
    return {};
  return (*trash_table)[index].trash_folder;
}

std::string top_folder_of(guint index)
{
  Locker lock;
  if (trash_table == nullptr || index >= trash_table->size())
    return {};
  return (*trash_table)[index].top_folder;
}

/* Copies of the trash folders in table order; empty when the trash is not set up. */
std::vector<std::string> trash_folders()
{
  Locker lock;
  std::vector<std::string> folders;
  if (trash_table != nullptr)
    for (const auto &t : *trash_table)
      folders.push_back(t.trash_folder);
  return folders;
}

void set_invalid_uri(GError **error, FolvanVfsPath *path)
{
  CharPtr uri(folvan_vfs_path_dup_uri(path));
  g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_INVAL,
              _("The URI \"%s\" does not refer to a valid resource in the trash"), uri.get());
}

/* The parts of a trash path; invalid ones never reach the file system. */
struct Parsed {
  guint index = 0;
  std::string id;
  std::vector<std::string> rest; /* names below the trashed item */
  std::string folder;            /* the trash folder of index */

  std::string rest_joined() const
  {
    std::string joined;
    for (const auto &name : rest) {
      if (!joined.empty())
        joined += '/';
      joined += name;
    }
    return joined;
  }
  std::string stored_name() const
  {
    std::string name = folder + "/files/" + id;
    for (const auto &n : rest)
      name += "/" + n;
    return name;
  }
  std::string record_name() const { return folder + "/info/" + id + INFO_SUFFIX; }
};

bool parse(FolvanVfsPath *path, Parsed &parsed, GError **error)
{
  if (!is_trash(path) || folvan_vfs_path_get_parent(path) == nullptr) {
    set_invalid_uri(error, path);
    return false;
  }
  FolvanVfsPath *item = path;
  std::vector<std::string> below;
  while (!folvan_vfs_path_is_root(folvan_vfs_path_get_parent(item))) {
    below.emplace_back(folvan_vfs_path_get_name(item));
    item = folvan_vfs_path_get_parent(item);
  }
  std::string_view top(folvan_vfs_path_get_name(item));
  size_t digits = 0;
  while (digits < top.size() && g_ascii_isdigit(top[digits]))
    ++digits;
  bool valid = digits > 0 && digits <= 9 && digits + 1 < top.size() && top[digits] == '-';
  std::string_view id = valid ? top.substr(digits + 1) : std::string_view();
  valid = valid && !is_dot_name(id);
  for (const auto &name : below)
    valid = valid && !name.empty() && !is_dot_name(name);
  if (!valid) {
    set_invalid_uri(error, path);
    return false;
  }
  parsed.index = (guint)g_ascii_strtoull(std::string(top.substr(0, digits)).c_str(), nullptr, 10);
  parsed.id = id;
  parsed.rest.assign(below.rbegin(), below.rend());
  parsed.folder = trash_folder_of(parsed.index);
  if (parsed.folder.empty()) {
    pexa_set_error_from_errno(error, ENOENT, nullptr);
    return false;
  }
  return true;
}

/* Opens the folder that holds a stored entry, walking from "files" without following any
 * link on the way; last receives the entry's own name. -1 with errno on failure. */
int open_parent_nofollow(const Parsed &parsed, std::string &last)
{
  std::string files = parsed.folder + "/files";
  Fd fd(open(files.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0)
    return -1;
  std::vector<const std::string *> names{&parsed.id};
  for (const auto &n : parsed.rest)
    names.push_back(&n);
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    int next = openat(fd.get(), names[i]->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0)
      return -1;
    fd.reset(next);
  }
  last = *names.back();
  return fd.release();
}

gint64 mtime_ns(const struct stat &st)
{
  return (gint64)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
}

gboolean rescan_timeout(gpointer)
{
  return _folvan_vfs_io_trash_rescan();
}

bool make_folder(const std::string &name, GError **error)
{
  if (g_mkdir_with_parents(name.c_str(), 0700) == 0)
    return true;
  int serrno = errno;
  CharPtr display(g_filename_display_name(name.c_str()));
  pexa_set_error_from_errno(error, serrno, _("Failed to create directory \"%s\""),
                                             display.get());
  return false;
}

void set_record_error(GError **error, int serrno, const std::string &record)
{
  CharPtr display(g_filename_display_name(record.c_str()));
  pexa_set_error_from_errno(error, serrno, _("Failed to open \"%s\" for writing"),
                            display.get());
}

/* The longest file id whose record name still fits a file name: a name of the longest
 * length loses characters before its extension (whole UTF-8 sequences), so that the stored
 * file keeps its type; the record keeps the full former path. */
std::string fitting_id(const std::string &name, guint n)
{
  const std::string number = n == 0 ? std::string() : "$" + std::to_string(n);
  const size_t room = NAME_MAX - strlen(INFO_SUFFIX) - number.size();
  if (name.size() <= room)
    return name + number;
  std::string stem = name, ext;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= 16) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  size_t keep = room - ext.size();
  while (keep > 0 && (static_cast<guchar>(stem[keep]) & 0xC0) == 0x80)
    --keep; /* do not cut a character in two */
  return stem.substr(0, keep) + ext + number;
}

/* Writes the record text and makes it durable before the file it describes moves in: a
 * record that is not on disk would leave a stored file without a name. 0 or the errno. */
int write_record(Fd &fd, const gchar *text)
{
  if (int serrno = folvan::write_all(fd.get(), text, strlen(text)); serrno != 0)
    return serrno;
  if (fsync(fd.get()) < 0)
    return errno;
  return close(fd.release()) == 0 ? 0 : errno;
}

/* Removes a record whose move into the trash failed. */
void drop_record(guint index, const std::string &id)
{
  std::string record = trash_folder_of(index) + "/info/" + id + INFO_SUFFIX;
  if (unlink(record.c_str()) < 0 && errno != ENOENT)
    g_warning("Failed to remove stale trash handle %s in %u", id.c_str(), index);
}

/* Creates a record and runs put (the rename or the copy into "files/ID"); a put that finds
 * the id taken after all tries the next id. */
template <typename Put>
bool put_into_trash(FolvanVfsPath *source_path, PathPtr &actual, Put put, GError **error)
{
  for (int attempt = 0; attempt < 100; ++attempt) {
    guint index;
    gchar *id_raw = nullptr;
    if (!_folvan_vfs_io_trash_new_trash_info(source_path, &index, &id_raw, error))
      return false;
    CharPtr id(id_raw);
    std::string files = trash_folder_of(index) + "/files";
    ErrorPtr err;
    if (!make_folder(files, err.out()) || !put(files + "/" + id.get(), err.out())) {
      drop_record(index, id.get());
      /* another program took the name meanwhile */
      if (g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_EXIST))
        continue;
      g_propagate_error(error, err.release());
      return false;
    }
    actual.reset(_folvan_vfs_io_trash_path_new(index, id.get(), nullptr));
    FolvanVfsPath *root = folvan_vfs_path_get_for_trash();
    _folvan_vfs_io_feed(FOLVAN_VFS_MONITOR_EVENT_CHANGED, root);
    folvan_vfs_path_unref(root);
    return true;
  }
  pexa_set_error_from_errno(error, EEXIST, nullptr);
  return false;
}

/* The local path (file scheme) of a trash path. */
PathPtr local_path(FolvanVfsPath *path, GError **error)
{
  CharPtr name(_folvan_vfs_io_trash_path_resolve(path, error));
  if (!name)
    return PathPtr();
  return PathPtr(folvan_vfs_path_new(name.get(), error));
}

bool in_trash_root(FolvanVfsPath *path)
{
  FolvanVfsPath *parent = folvan_vfs_path_get_parent(path);
  return parent != nullptr && folvan_vfs_path_is_root(parent);
}

void set_within_trash_error(GError **error)
{
  g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_IO,
                      _("Cannot move or copy files within the trash"));
}

FolvanVfsInfo *root_info(GError **error)
{
  _folvan_vfs_io_trash_rescan();
  bool empty = true;
  gint64 mtime = 0;
  {
    Locker lock;
    for (const auto &t : *trash_table) {
      empty = empty && t.empty;
      mtime = std::max(mtime, t.files_mtime / 1000000000);
    }
  }
  /* the file-system root stands in for the record's construction; every field is ours
   * below */
  FolvanVfsPath *root = folvan_vfs_path_get_for_trash();
  PathPtr owner(root);
  FolvanVfsInfo *info = _folvan_vfs_info_new_internal(root, AT_FDCWD, "/", "/", TRUE, error);
  if (info == nullptr)
    return nullptr;
  info->type = FOLVAN_VFS_FILE_TYPE_DIRECTORY;
  info->mode = 0700;
  info->flags = FOLVAN_VFS_FILE_FLAGS_READABLE | FOLVAN_VFS_FILE_FLAGS_WRITABLE;
  info->uid = getuid();
  info->gid = getgid();
  info->size = empty ? 0 : 4096;
  info->atime = info->mtime = info->ctime = mtime;
  info->device = 0;
  if (info->mime_info != _folvan_vfs_mime_inode_directory) {
    folvan_vfs_mime_info_unref(info->mime_info);
    info->mime_info = folvan_vfs_mime_info_ref(_folvan_vfs_mime_inode_directory);
  }
  g_free(info->custom_icon);
  info->custom_icon = g_strdup(empty ? "gnome-fs-trash-empty" : "gnome-fs-trash-full");
  if (info->display_name != folvan_vfs_path_get_name(info->path))
    g_free(info->display_name);
  info->display_name = g_strdup(_("Trash"));
  return info;
}

/* A trashed item is shown under the name it had, unless a launcher names itself. */
void use_former_name(FolvanVfsInfo *info)
{
  const gchar *node_name = folvan_vfs_path_get_name(info->path);
  CharPtr own(g_filename_display_name(node_name));
  if (info->display_name != node_name && strcmp(info->display_name, own.get()) != 0)
    return;
  gchar *former_raw = nullptr;
  if (!_folvan_vfs_io_trash_get_trash_info(info->path, &former_raw, nullptr, nullptr))
    return;
  CharPtr former(former_raw);
  CharPtr base(g_path_get_basename(former.get()));
  if (info->display_name != node_name)
    g_free(info->display_name);
  info->display_name = g_filename_display_name(base.get());
}

} // namespace

void _folvan_vfs_io_trash_init(void)
{
  const gchar *home = pexa_get_homedir();

  const gchar *data = g_getenv("XDG_DATA_HOME");
  std::string data_folder = data != nullptr && g_path_is_absolute(data)
                                ? std::string(data)
                                : std::string(home) + "/.local/share";
  {
    Locker lock;
    delete trash_table;
    trash_table = new std::vector<Trash>(1);
    (*trash_table)[0].top_folder = home;
    (*trash_table)[0].trash_folder = data_folder + "/Trash";
  }

  static const FolvanVfsTrashOps ops = {
      _folvan_vfs_io_trash_info_new,       _folvan_vfs_io_trash_list_names,
      _folvan_vfs_io_trash_list_infos,     _folvan_vfs_io_trash_remove,
      _folvan_vfs_io_trash_get_trash_info,
  };
  _folvan_vfs_io_set_trash_ops(&ops);
  _folvan_vfs_path_set_trash_resolver(_folvan_vfs_io_trash_path_resolve);
}

void _folvan_vfs_io_trash_shutdown(void)
{
  _folvan_vfs_path_set_trash_resolver(nullptr);
  _folvan_vfs_io_set_trash_ops(nullptr);
  Locker lock;
  if (rescan_timer_id != 0)
    g_source_remove(rescan_timer_id);
  rescan_timer_id = 0;
  delete trash_table;
  trash_table = nullptr;
}

gboolean _folvan_vfs_io_trash_rescan(void)
{
  /* what the table says, copied under the lock */
  struct Seen {
    std::string files;
    gint64 files_mtime;
    bool empty;
  };
  std::vector<Seen> seen;
  {
    Locker lock;
    if (trash_table == nullptr)
      return TRUE;
    if (rescan_timer_id == 0)
      rescan_timer_id = g_timeout_add(RESCAN_INTERVAL_MS, rescan_timeout, nullptr);
    for (const auto &t : *trash_table)
      seen.push_back({t.trash_folder + "/files", t.files_mtime, t.empty});
  }
  /* the folders, looked at unlocked; an mtime that moved means another look at the content */
  std::vector<bool> moved(seen.size(), false);
  for (gsize i = 0; i < seen.size(); i++) {
    struct stat st;
    gint64 mtime = lstat(seen[i].files.c_str(), &st) == 0 ? mtime_ns(st) : 0;
    if (mtime == seen[i].files_mtime)
      continue;
    moved[i] = true;
    seen[i].files_mtime = mtime;
    seen[i].empty = _folvan_vfs_io_is_empty_folder(seen[i].files.c_str());
  }
  /* The last look wins. A rescan racing another may store the older of two looks, but each
   * look keeps the mtime it belongs to, so the next rescan sees the difference and looks
   * again. */
  bool changed = false;
  {
    Locker lock;
    for (gsize i = 0; trash_table != nullptr && i < seen.size() && i < trash_table->size(); i++) {
      Trash &t = (*trash_table)[i];
      if (!moved[i] || t.files_mtime == seen[i].files_mtime)
        continue;
      t.files_mtime = seen[i].files_mtime;
      t.empty = seen[i].empty;
      changed = true;
    }
  }
  if (changed) {
    FolvanVfsPath *root = folvan_vfs_path_get_for_trash();
    _folvan_vfs_io_feed(FOLVAN_VFS_MONITOR_EVENT_CHANGED, root);
    folvan_vfs_path_unref(root);
  }
  return TRUE;
}

gboolean _folvan_vfs_io_trash_path_parse(FolvanVfsPath *path, guint *trash_index_return,
                                         gchar **file_id_return, gchar **rest_return,
                                         GError **error)
{
  g_return_val_if_fail(path != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  Parsed parsed;
  if (!parse(path, parsed, error))
    return FALSE;
  if (trash_index_return != nullptr)
    *trash_index_return = parsed.index;
  if (file_id_return != nullptr)
    *file_id_return = g_strdup(parsed.id.c_str());
  if (rest_return != nullptr)
    *rest_return = parsed.rest.empty() ? nullptr : g_strdup(parsed.rest_joined().c_str());
  return TRUE;
}

gchar *_folvan_vfs_io_trash_path_resolve(FolvanVfsPath *path, GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  Parsed parsed;
  if (!parse(path, parsed, error))
    return nullptr;
  return g_strdup(parsed.stored_name().c_str());
}

FolvanVfsPath *_folvan_vfs_io_trash_path_new(guint trash_index, const gchar *file_id,
                                             const gchar *rest)
{
  g_return_val_if_fail(file_id != NULL && *file_id != '\0', NULL);
  CharPtr top(g_strdup_printf("%u-%s", trash_index, file_id));
  FolvanVfsPath *root = folvan_vfs_path_get_for_trash();
  FolvanVfsPath *path = folvan_vfs_path_relative(root, top.get());
  folvan_vfs_path_unref(root);
  if (rest == nullptr)
    return path;
  folvan::StrvPtr names(g_strsplit(rest, "/", -1));
  for (gchar **n = names.get(); *n != nullptr; ++n) {
    if (**n == '\0')
      continue;
    FolvanVfsPath *child = folvan_vfs_path_relative(path, *n);
    folvan_vfs_path_unref(path);
    path = child;
  }
  return path;
}

gboolean _folvan_vfs_io_trash_get_trash_info(FolvanVfsPath *path, gchar **former_path_return,
                                             gchar **deletion_date_return, GError **error)
{
  g_return_val_if_fail(path != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  Parsed parsed;
  if (!parse(path, parsed, error))
    return FALSE;
  gchar *contents = nullptr;
  gsize length = 0;
  /* a record is ours to read only as the regular file we wrote: never through a link, and
   * not beyond what a record can hold */
  if (!pexa_file_get_contents(parsed.record_name().c_str(), PEXA_FILE_LIMIT_TRASH_INFO,
                              PEXA_FILE_NOFOLLOW, &contents, &length, error))
    return FALSE;
  CharPtr owner(contents);
  std::string rest = parsed.rest_joined();
  return _folvan_vfs_trash_info_parse(contents, length, top_folder_of(parsed.index).c_str(),
                                      rest.empty() ? nullptr : rest.c_str(), former_path_return,
                                      deletion_date_return, error);
}

gboolean _folvan_vfs_io_trash_new_trash_info(FolvanVfsPath *source_path, guint *trash_index_return,
                                             gchar **file_id_return, GError **error)
{
  g_return_val_if_fail(source_path != NULL, FALSE);
  g_return_val_if_fail(!is_trash(source_path), FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  gchar source[FOLVAN_VFS_PATH_MAXSTRLEN];
  if (folvan_vfs_path_to_string(source_path, source, sizeof source, error) < 0)
    return FALSE;
  std::string folder = trash_folder_of(0);
  std::string info = folder + "/info", files = folder + "/files";
  const gchar *name = folvan_vfs_path_get_name(source_path);

  bool made_info = false;
  for (guint n = 0;;) {
    std::string id = fitting_id(name, n);
    std::string record = info + "/" + id + INFO_SUFFIX;
    int fd = open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      ++n;
      continue;
    }
    if (fd < 0 && errno == ENOENT && !made_info) {
      made_info = true;
      if (!make_folder(info, error))
        return FALSE;
      continue;
    }
    if (fd < 0) {
      set_record_error(error, errno, record);
      return FALSE;
    }
    Fd owner(fd);
    /* an id is free only when nothing is stored under it either */
    struct stat st;
    std::string stored = files + "/" + id;
    if (lstat(stored.c_str(), &st) == 0) {
      unlink(record.c_str());
      ++n;
      continue;
    }
    if (int serrno = errno; serrno != ENOENT) {
      /* "files" cannot be looked into: no id can be known to be free */
      unlink(record.c_str());
      set_record_error(error, serrno, record);
      return FALSE;
    }
    CharPtr text;
    int serrno = fstat(fd, &st) == 0 ? 0 : errno;
    if (serrno == 0) {
      text.reset(_folvan_vfs_trash_info_format(source, st.st_mtime));
      serrno = text ? write_record(owner, text.get()) : EINVAL;
    }
    owner.reset();
    if (serrno != 0) {
      unlink(record.c_str());
      set_record_error(error, serrno, record);
      return FALSE;
    }
    if (trash_index_return != nullptr)
      *trash_index_return = 0;
    if (file_id_return != nullptr)
      *file_id_return = g_strdup(id.c_str());
    return TRUE;
  }
}

FolvanVfsPath *folvan_vfs_io_trash_get_restore_path(FolvanVfsPath *path, FolvanVfsPath *folder,
                                                     GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  gchar *former_raw = nullptr;
  if (!_folvan_vfs_io_trash_get_trash_info(path, &former_raw, nullptr, error))
    return nullptr;
  CharPtr former(former_raw);
  if (!_folvan_vfs_trash_info_is_restorable(former.get())) {
    CharPtr uri(folvan_vfs_path_dup_uri(path));
    CharPtr display(g_filename_display_name(former.get()));
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_INVAL,
                _("Cannot restore \"%s\": its original location \"%s\" is not a file name"),
                uri.get(), display.get());
    return nullptr;
  }
  if (folder != nullptr) {
    CharPtr base(g_path_get_basename(former.get()));
    return folvan_vfs_path_relative(folder, base.get());
  }
  return folvan_vfs_path_new(former.get(), error);
}

FolvanVfsInfo *_folvan_vfs_io_trash_info_new(FolvanVfsPath *path, gboolean quick, GError **error)
{
  g_return_val_if_fail(path != NULL && is_trash(path), NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  if (folvan_vfs_path_is_root(path))
    return root_info(error);
  CharPtr local(_folvan_vfs_io_trash_path_resolve(path, error));
  if (!local)
    return nullptr;
  FolvanVfsInfo *info =
      _folvan_vfs_info_new_internal(path, AT_FDCWD, local.get(), local.get(), quick, error);
  if (info != nullptr && in_trash_root(path))
    use_former_name(info);
  return info;
}

FolvanVfsPathList *_folvan_vfs_io_trash_list_names(FolvanVfsPath *path, gboolean follow,
                                                   FolvanVfsPathList **subfolders, GError **error)
{
  g_return_val_if_fail(path != NULL && is_trash(path), NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);

  if (!folvan_vfs_path_is_root(path)) {
    CharPtr local(_folvan_vfs_io_trash_path_resolve(path, error));
    if (!local)
      return nullptr;
    return _folvan_vfs_io_list_names(path, local.get(), follow, FALSE, subfolders, error);
  }

  _folvan_vfs_io_trash_rescan();
  FolvanVfsPathList *names = nullptr;
  const std::vector<std::string> folders = trash_folders();
  for (guint index = 0; index < folders.size(); ++index) {
    std::string files = folders[index] + "/files";
    DIR *dir = opendir(files.c_str());
    if (dir == nullptr)
      continue; /* no trash yet */
    for (struct dirent *d = readdir(dir); d != nullptr; d = readdir(dir)) {
      if (is_dot_name(d->d_name))
        continue;
      CharPtr name(g_strdup_printf("%u-%s", index, d->d_name));
      FolvanVfsPath *child = folvan_vfs_path_relative(path, name.get());
      if (subfolders != nullptr) {
        struct stat st;
        bool folder = d->d_type == DT_DIR ||
                      ((d->d_type == DT_UNKNOWN || (follow && d->d_type == DT_LNK)) &&
                       fstatat(dirfd(dir), d->d_name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(st.st_mode));
        if (folder)
          *subfolders = folvan_vfs_path_list_prepend(*subfolders, child);
      }
      names = g_list_prepend(names, child);
    }
    closedir(dir);
  }
  return names;
}

GList *_folvan_vfs_io_trash_list_infos(FolvanVfsPath *path, GError **error)
{
  g_return_val_if_fail(path != NULL && is_trash(path), NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  ErrorPtr err;
  folvan::PathListPtr names(_folvan_vfs_io_trash_list_names(path, TRUE, nullptr, err.out()));
  if (err) {
    g_propagate_error(error, err.release());
    return nullptr;
  }
  GList *infos = nullptr;
  for (GList *l = names.get(); l != nullptr; l = l->next)
    if (FolvanVfsInfo *info =
            _folvan_vfs_io_trash_info_new(static_cast<FolvanVfsPath *>(l->data), TRUE, nullptr))
      infos = g_list_prepend(infos, info);
  return g_list_reverse(infos);
}

namespace
{

// Emptying the trash ends here, after every item went: records whose stored file is gone
// (another program's half-finished work, a file removed by hand) are removed too, so that an
// empty trash holds nothing.
gboolean remove_orphan_records(GError **error)
{
  for (const std::string &folder : trash_folders()) {
    std::string info = folder + "/info";
    DIR *dir = opendir(info.c_str());
    if (dir == nullptr)
      continue;
    for (struct dirent *d = readdir(dir); d != nullptr; d = readdir(dir)) {
      std::string_view name(d->d_name);
      constexpr std::string_view suffix(INFO_SUFFIX);
      if (name.size() <= suffix.size() || name.substr(name.size() - suffix.size()) != suffix)
        continue;
      std::string stored =
          folder + "/files/" + std::string(name.substr(0, name.size() - suffix.size()));
      struct stat st;
      if (lstat(stored.c_str(), &st) == 0 || errno != ENOENT)
        continue;
      const std::string record = info + "/" + d->d_name;
      if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) < 0)
        continue; /* gone meanwhile */
      if (!S_ISREG(st.st_mode)) {
        /* not something a trash writes: somebody else's, left alone */
        CharPtr display(g_filename_display_name(record.c_str()));
        g_warning("Skipping \"%s\" in the trash: it is not a regular file", display.get());
        continue;
      }
      if (unlinkat(dirfd(dir), d->d_name, 0) < 0 && errno != ENOENT) {
        CharPtr display(g_filename_display_name(record.c_str()));
        pexa_set_error_from_errno(error, errno, _("Failed to remove \"%s\""), display.get());
        closedir(dir);
        return FALSE;
      }
    }
    closedir(dir);
  }
  return TRUE;
}

} // namespace

gboolean _folvan_vfs_io_trash_remove(FolvanVfsPath *path, GError **error)
{
  g_return_val_if_fail(path != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  if (folvan_vfs_path_is_root(path))
    return remove_orphan_records(error);
  Parsed parsed;
  if (!parse(path, parsed, error))
    return FALSE;

  std::string last;
  Fd parent(open_parent_nofollow(parsed, last));
  if (parent.get() < 0 && errno != ENOENT) {
    pexa_set_error_from_errno(error, errno, nullptr);
    return FALSE;
  }
  if (parent.get() >= 0 && unlinkat(parent.get(), last.c_str(), 0) < 0) {
    int serrno = errno;
    if (serrno == EISDIR && unlinkat(parent.get(), last.c_str(), AT_REMOVEDIR) == 0)
      serrno = 0;
    else if (serrno == EISDIR)
      serrno = errno;
    if (serrno != 0 && serrno != ENOENT) {
      pexa_set_error_from_errno(error, serrno, nullptr);
      return FALSE;
    }
  }
  if (parsed.rest.empty()) {
    if (unlink(parsed.record_name().c_str()) < 0 && errno != ENOENT) {
      pexa_set_error_from_errno(error, errno, nullptr);
      return FALSE;
    }
    FolvanVfsPath *root = folvan_vfs_path_get_for_trash();
    _folvan_vfs_io_feed(FOLVAN_VFS_MONITOR_EVENT_CHANGED, root);
    folvan_vfs_path_unref(root);
  }
  return TRUE;
}

gboolean _folvan_vfs_io_trash_move_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                        FolvanVfsPath **actual_target_return, GError **error)
{
  g_return_val_if_fail(source_path != NULL && target_path != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  PathPtr actual;
  if (is_trash(source_path) && is_trash(target_path)) {
    set_within_trash_error(error);
    return FALSE;
  }
  if (is_trash(source_path)) {
    /* restore: take the stored file out without following links inside the trash */
    Parsed parsed;
    gchar target[FOLVAN_VFS_PATH_MAXSTRLEN];
    if (!parse(source_path, parsed, error) ||
        folvan_vfs_path_to_string(target_path, target, sizeof target, error) < 0)
      return FALSE;
    std::string last;
    Fd parent(open_parent_nofollow(parsed, last));
    if (parent.get() < 0 ||
        _folvan_vfs_io_rename_noreplace(parent.get(), last.c_str(), AT_FDCWD, target) < 0) {
      pexa_set_error_from_errno(error, errno, nullptr);
      return FALSE;
    }
    if (parsed.rest.empty()) {
      ErrorPtr err;
      if (!_folvan_vfs_io_trash_remove(source_path, err.out()))
        g_warning("Failed to remove the trash record of %s: %s", parsed.id.c_str(), err->message);
    }
    actual = folvan::ref_path(target_path);
  } else if (!in_trash_root(target_path)) {
    /* into a trashed folder */
    gchar source[FOLVAN_VFS_PATH_MAXSTRLEN];
    CharPtr target(_folvan_vfs_io_trash_path_resolve(target_path, error));
    if (!target || folvan_vfs_path_to_string(source_path, source, sizeof source, error) < 0)
      return FALSE;
    if (_folvan_vfs_io_rename_noreplace(AT_FDCWD, source, AT_FDCWD, target.get()) < 0) {
      pexa_set_error_from_errno(error, errno, nullptr);
      return FALSE;
    }
    actual = folvan::ref_path(target_path);
  } else {
    gchar source[FOLVAN_VFS_PATH_MAXSTRLEN];
    if (folvan_vfs_path_to_string(source_path, source, sizeof source, error) < 0)
      return FALSE;
    bool ok =
        put_into_trash(source_path, actual, [&](const std::string &stored, GError **e) {
          if (_folvan_vfs_io_rename_noreplace(AT_FDCWD, source, AT_FDCWD, stored.c_str()) == 0)
            return true;
          pexa_set_error_from_errno(e, errno, nullptr);
          return false;
        }, error);
    if (!ok)
      return FALSE;
  }
  _folvan_vfs_io_remove_thumbnails(source_path);
  _folvan_vfs_io_feed(FOLVAN_VFS_MONITOR_EVENT_CREATED, actual.get());
  _folvan_vfs_io_feed(FOLVAN_VFS_MONITOR_EVENT_DELETED, source_path);
  if (actual_target_return != nullptr)
    *actual_target_return = actual.release();
  return TRUE;
}

gboolean _folvan_vfs_io_trash_copy_file(FolvanVfsPath *source_path, FolvanVfsPath *target_path,
                                        FolvanVfsPath **actual_target_return,
                                        FolvanVfsIOProgressFunc progress, gpointer progress_data,
                                        FolvanVfsIOCopyResult *result, GError **error)
{
  g_return_val_if_fail(source_path != NULL && target_path != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  PathPtr actual;
  if (is_trash(source_path) && is_trash(target_path)) {
    set_within_trash_error(error);
    return FALSE;
  }
  if (is_trash(source_path)) {
    PathPtr local(local_path(source_path, error));
    if (!local || !_folvan_vfs_io_local_copy(local.get(), target_path, progress, progress_data,
                                             TRUE, result, error))
      return FALSE;
    actual = folvan::ref_path(target_path);
  } else if (!in_trash_root(target_path)) {
    PathPtr local(local_path(target_path, error));
    if (!local || !_folvan_vfs_io_local_copy(source_path, local.get(), progress, progress_data,
                                             TRUE, result, error))
      return FALSE;
    actual = folvan::ref_path(target_path);
  } else {
    bool ok =
        put_into_trash(source_path, actual, [&](const std::string &stored, GError **e) {
          PathPtr local(folvan_vfs_path_new(stored.c_str(), e));
          /* never merged: a fresh id has nothing stored under it */
          return local && _folvan_vfs_io_local_copy(source_path, local.get(), progress,
                                                    progress_data, FALSE, result, e);
        }, error);
    if (!ok)
      return FALSE;
  }
  if (actual_target_return != nullptr)
    *actual_target_return = actual.release();
  return TRUE;
}

gboolean _folvan_vfs_io_is_empty_folder(const gchar *filename)
{
  g_return_val_if_fail(filename != NULL, TRUE);
  DIR *dir = opendir(filename);
  if (dir == nullptr)
    return TRUE;
  int n = 0;
  while (n < 3 && readdir(dir) != nullptr)
    ++n;
  closedir(dir);
  return n < 3;
}

const gchar *_folvan_vfs_io_trash_get_folder(void)
{
  Locker lock;
  if (trash_table == nullptr || trash_table->empty())
    return "";
  /* the table's strings live until shutdown */
  return (*trash_table)[0].trash_folder.c_str();
}
