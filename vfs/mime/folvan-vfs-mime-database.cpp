// FolvanVfsMimeDatabase: types files by name, extended attribute, content and permissions, and
// lists the applications of a type. One mutex guards every table; job threads type files while
// the main thread lists applications. Providers are built once at creation; the application
// stores are read on first need and follow their files through the monitor (main loop).

#include "vfs/mime/folvan-vfs-mime-database.h"
#include "vfs/mime/folvan-vfs-mime-database-private.h"
#include "pexa/pexa-file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "pexa/pexa-resource.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-vfs-internal-command.h"
#include "vfs/mime/folvan-vfs-mime-cache.h"
#include "vfs/mime/folvan-vfs-mime-legacy.h"
#include "vfs/io/folvan-vfs-monitor.h"
#include "vfs/mime/folvan-vfs-mime-info-private.h"
#include "vfs/mime/folvan-vfs-mime-provider-private.h"

namespace
{

constexpr gsize kMinSniffSize = 64;
constexpr gsize kMaxSniffSize = 256;
constexpr guint kMaxParents = 128;
constexpr guint kCleanerInterval = 300000; /* ms */
constexpr const char *kCleanerCommand = "quintrel-vfs-mime-cleaner-1";
// The suffix cache is a memo of the suffix step; it is dropped when it grows past this.
constexpr size_t kMaxSuffixCacheSize = 16384;
constexpr const char kExtensionPrefix[] = "application/x-extension-";

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using SuffixCache =
    std::unordered_map<std::string, FolvanVfsMimeInfo *, StringHash, std::equal_to<>>;

struct ProviderEntry {
  std::string folder;              /* the data folder's "mime" subfolder */
  FolvanVfsMimeProvider *provider; /* owned, or nullptr */
};

// Desktop ids per type, in file order.
using IdTable = std::unordered_map<FolvanVfsMimeInfo *, std::vector<std::string>>;

// One level of the desktop's application associations: a configuration folder, or the
// "applications" folder of a data folder (which also holds desktop files, defaults.list and
// mimeinfo.cache).
struct Store {
  std::string folder;                 /* holds the association files */
  std::string parent;                 /* watched while folder does not exist */
  bool data = false;                  /* a data folder's "applications" */
  FolvanVfsMonitorHandle *handle = nullptr;
  FolvanVfsPath *watched = nullptr;   /* owned: the folder the handle watches */
  bool watching_folder = false;       /* else the parent, until folder appears */
  IdTable defaults;                   /* the level's files in the order they are asked */
  IdTable added;
  IdTable removed;
  IdTable cache;
};

} // namespace

struct _FolvanVfsMimeDatabase {
  GObject __parent__;

  GMutex lock;
  std::unordered_map<std::string_view, FolvanVfsMimeInfo *> *infos; /* one reference each */
  SuffixCache *suffix_cache; /* borrowed infos (held by infos); nullptr values mean no rule */
  std::vector<ProviderEntry> *providers;
  gboolean stop_characters[128];
  gchar *stop_character_list; /* distinct stop characters in order of first appearance */
  gsize sniff_size;
  FolvanVfsMimeInfo *octet_stream; /* borrowed from infos */
  FolvanVfsMimeInfo *text_plain;   /* borrowed from infos */

  std::unordered_map<std::string, GObject *> *applications; /* desktop id → one reference */
  std::vector<Store *> *stores; /* in order of precedence; nullptr until first needed */
  std::vector<std::string> *desktop_files; /* "NAME-mimeapps.list" of the current desktops */
  std::unordered_map<std::string, size_t> *desktop_levels; /* id → store holding its file */
  FolvanVfsMonitor *monitor;    /* owned from the first application request on */
  guint cleaner_timer;
};

struct _FolvanVfsMimeDatabaseClass {
  GObjectClass __parent__;
};

FolvanVfsMimeInfo *_folvan_vfs_mime_inode_directory = nullptr;
FolvanVfsMimeInfo *_folvan_vfs_mime_application_x_desktop = nullptr;
FolvanVfsMimeInfo *_folvan_vfs_mime_application_x_executable = nullptr;
FolvanVfsMimeInfo *_folvan_vfs_mime_application_x_shellscript = nullptr;
FolvanVfsMimeInfo *_folvan_vfs_mime_application_octet_stream = nullptr;

G_DEFINE_TYPE(FolvanVfsMimeDatabase, folvan_vfs_mime_database, G_TYPE_OBJECT)

namespace
{

G_LOCK_DEFINE_STATIC(singleton);
FolvanVfsMimeDatabase *the_database = nullptr; /* the layer's reference */
const FolvanVfsMimeApplicationLoader *application_loader = nullptr;

class Locked
{
public:
  explicit Locked(FolvanVfsMimeDatabase *database) : lock_(&database->lock) { g_mutex_lock(lock_); }
  ~Locked() { g_mutex_unlock(lock_); }
  Locked(const Locked &) = delete;
  Locked &operator=(const Locked &) = delete;

private:
  GMutex *lock_;
};

inline FolvanVfsMimeProviderClass *klass(FolvanVfsMimeProvider *provider)
{
  return FOLVAN_VFS_MIME_PROVIDER_GET_CLASS(provider);
}

// The lock is held by the callers of everything below up to the public functions.

// Borrowed: the info of a type name, made on first use when the name is well formed.
FolvanVfsMimeInfo *resolve_locked(FolvanVfsMimeDatabase *database, const gchar *name)
{
  for (const auto &entry : *database->providers) {
    if (entry.provider == nullptr)
      continue;
    const gchar *canonical = klass(entry.provider)->unalias(entry.provider, name);
    if (canonical != nullptr && strcmp(canonical, name) != 0) {
      name = canonical;
      break;
    }
  }
  auto it = database->infos->find(name);
  if (it != database->infos->end())
    return it->second;
  const gchar *slash = strchr(name, '/');
  if (slash == nullptr || strchr(slash + 1, '/') != nullptr)
    return database->octet_stream;
  FolvanVfsMimeInfo *info = _folvan_vfs_mime_info_new(name, -1);
  database->infos->emplace(folvan_vfs_mime_info_get_name(info), info);
  return info;
}

// Newly lower-cased copy when name has upper-case letters, else an empty string.
std::string lowered_if_different(const gchar *name)
{
  bool ascii = true, upper = false;
  for (const gchar *p = name; *p != '\0'; ++p) {
    if ((guchar)*p >= 0x80)
      ascii = false;
    else if (g_ascii_isupper(*p))
      upper = true;
  }
  if (ascii && !upper)
    return {};
  if (ascii) {
    std::string s(name);
    for (char &c : s)
      c = g_ascii_tolower(c);
    return s;
  }
  folvan::CharPtr down(g_utf8_strdown(name, -1));
  if (strcmp(down.get(), name) == 0)
    return {};
  return down.get();
}

using Lookup = const gchar *(*)(FolvanVfsMimeProvider *, const gchar *);

// Literal and glob rules: exact name first, then the lower-cased name, since the text files
// store every case-insensitive rule in lower case.
const gchar *lookup_name_rule(FolvanVfsMimeDatabase *database, const gchar *name,
                              const std::string &lowered,
                              Lookup (*pick)(FolvanVfsMimeProviderClass *))
{
  for (const gchar *candidate : {name, lowered.empty() ? nullptr : lowered.c_str()}) {
    if (candidate == nullptr)
      continue;
    for (const auto &entry : *database->providers) {
      if (entry.provider == nullptr)
        continue;
      if (const gchar *type = pick(klass(entry.provider))(entry.provider, candidate))
        return type;
    }
  }
  return nullptr;
}

Lookup pick_literal(FolvanVfsMimeProviderClass *c)
{
  return c->lookup_literal;
}
Lookup pick_glob(FolvanVfsMimeProviderClass *c)
{
  return c->lookup_glob;
}

// Offset of the first stop character of name, or -1.
gssize first_stop(const FolvanVfsMimeDatabase *database, const gchar *name)
{
  for (const gchar *p = name; *p != '\0'; ++p)
    if ((guchar)*p < 128 && database->stop_characters[(guchar)*p])
      return p - name;
  return -1;
}

// The suffix step over text that begins at a stop character: leftmost position first, exact
// case before folded case at each position.
const gchar *scan_suffixes(FolvanVfsMimeDatabase *database, const gchar *text)
{
  for (const gchar *p = text; *p != '\0'; ++p) {
    if ((guchar)*p >= 128 || !database->stop_characters[(guchar)*p])
      continue;
    for (gboolean ignore_case : {(gboolean)FALSE, (gboolean)TRUE}) {
      for (const auto &entry : *database->providers) {
        if (entry.provider == nullptr)
          continue;
        if (const gchar *type =
                klass(entry.provider)->lookup_suffix(entry.provider, p, ignore_case))
          return type;
      }
    }
  }
  return nullptr;
}

// Borrowed: the info the suffix rules give name, or nullptr. The answer depends only on the
// text from the first stop character on, which is the key of the memo.
FolvanVfsMimeInfo *match_suffix(FolvanVfsMimeDatabase *database, const gchar *name)
{
  gssize start = first_stop(database, name);
  if (start < 0)
    return nullptr;
  std::string_view key(name + start);
  auto it = database->suffix_cache->find(key);
  if (it != database->suffix_cache->end())
    return it->second;
  const gchar *type = scan_suffixes(database, name + start);
  FolvanVfsMimeInfo *info = type != nullptr ? resolve_locked(database, type) : nullptr;
  if (database->suffix_cache->size() >= kMaxSuffixCacheSize)
    database->suffix_cache->clear();
  database->suffix_cache->emplace(std::string(key), info);
  return info;
}

// Types a name cannot choose between: the suffix rules that tie with the one the suffix step
// took (same top weight, same suffix, so the same pattern length), that one first. Empty when
// the rule has no tie.
constexpr guint kMaxTies = 8;

std::vector<FolvanVfsMimeInfo *> suffix_ties(FolvanVfsMimeDatabase *database, const gchar *name)
{
  gssize start = first_stop(database, name);
  if (start < 0)
    return {};
  for (const gchar *p = name + start; *p != '\0'; ++p) {
    if ((guchar)*p >= 128 || !database->stop_characters[(guchar)*p])
      continue;
    for (gboolean ignore_case : {(gboolean)FALSE, (gboolean)TRUE}) {
      for (const auto &entry : *database->providers) {
        if (entry.provider == nullptr)
          continue;
        const gchar *types[kMaxTies];
        guint n = _folvan_vfs_mime_provider_lookup_suffix_ties(entry.provider, p, ignore_case,
                                                               types, kMaxTies);
        if (n == 0)
          continue;
        /* The first provider with a rule decides, as in the suffix step. */
        std::vector<FolvanVfsMimeInfo *> ties;
        for (guint i = 0; n > 1 && i < n; i++) {
          FolvanVfsMimeInfo *info = resolve_locked(database, types[i]);
          if (std::find(ties.begin(), ties.end(), info) == ties.end())
            ties.push_back(info);
        }
        if (ties.size() < 2)
          ties.clear();
        return ties;
      }
    }
  }
  return {};
}

// Borrowed: the info the name rules give name, or nullptr. by_suffix tells whether the suffix
// step gave it.
FolvanVfsMimeInfo *match_name(FolvanVfsMimeDatabase *database, const gchar *name,
                              bool *by_suffix = nullptr)
{
  std::string lowered = lowered_if_different(name);
  if (by_suffix != nullptr)
    *by_suffix = false;
  if (const gchar *type = lookup_name_rule(database, name, lowered, pick_literal))
    return resolve_locked(database, type);
  if (FolvanVfsMimeInfo *info = match_suffix(database, name)) {
    if (by_suffix != nullptr)
      *by_suffix = true;
    return info;
  }
  if (const gchar *type = lookup_name_rule(database, name, lowered, pick_glob))
    return resolve_locked(database, type);
  return nullptr;
}

bool looks_like_text(const gchar *data, gsize length)
{
  const gchar *end = nullptr;
  if (g_utf8_validate(data, (gssize)length, &end))
    return true;
  gsize rest = length - (gsize)(end - data);
  if (*end != '\0' && rest < 4 && g_utf8_get_char_validated(end, (gssize)rest) == (gunichar)-2)
    return true;

  mbstate_t state{};
  const gchar *p = data;
  gsize left = length;
  while (left > 0) {
    wchar_t wc;
    size_t n = mbrtowc(&wc, p, left, &state);
    if (n == (size_t)-2)
      return true;
    if (n == 0 || n == (size_t)-1)
      return false;
    if (!iswspace((wint_t)wc) && !iswprint((wint_t)wc))
      return false;
    p += n;
    left -= n;
  }
  return true;
}

// Borrowed: the info of data by magic or the text test, or nullptr.
FolvanVfsMimeInfo *match_data(FolvanVfsMimeDatabase *database, const guint8 *data, gsize length)
{
  if (length == 0)
    return database->text_plain;
  const gchar *best = nullptr;
  gint best_priority = 0;
  for (const auto &entry : *database->providers) {
    if (entry.provider == nullptr)
      continue;
    gint priority = 0;
    const gchar *type = klass(entry.provider)->lookup_data(entry.provider, data, length, &priority);
    if (type != nullptr && (best == nullptr || priority > best_priority)) {
      best = type;
      best_priority = priority;
    }
  }
  if (best != nullptr)
    return resolve_locked(database, best);
  if (looks_like_text(reinterpret_cast<const gchar *>(data), length))
    return database->text_plain;
  return nullptr;
}

// A type name an outside source may give: two tokens of type-name characters joined by one
// "/", neither "." nor "..". Its text becomes part of a file name when the comment is read.
bool is_well_formed_type(std::string_view name)
{
  size_t slash = name.find('/');
  if (slash == std::string_view::npos)
    return false;
  std::string_view media = name.substr(0, slash), subtype = name.substr(slash + 1);
  for (std::string_view part : {media, subtype}) {
    if (part.empty() || part == "." || part == "..")
      return false;
    for (char c : part)
      if (!g_ascii_isalnum(c) && strchr("!#$&^_.+-", c) == nullptr)
        return false;
  }
  return true;
}

// The type in the file's "user.mime_type" attribute, or an empty string.
std::string read_type_attribute(int fd)
{
  char value[256];
  ssize_t n = fgetxattr(fd, "user.mime_type", value, sizeof value);
  if (n <= 2)
    return {};
  std::string_view text(value, (size_t)n);
  while (!text.empty() && text.back() == '\0')
    text.remove_suffix(1);
  return is_well_formed_type(text) ? std::string(text) : std::string();
}

bool has_extension(const gchar *name)
{
  const gchar *dot = strrchr(name, '.');
  return dot != nullptr && dot[1] != '\0';
}

// Borrowed: "application/x-extension-" and the lower-cased extension (or whole name).
FolvanVfsMimeInfo *extension_fallback(FolvanVfsMimeDatabase *database, const gchar *name)
{
  const gchar *dot = strrchr(name, '.');
  const gchar *extension = dot != nullptr && dot[1] != '\0' ? dot + 1 : name;
  folvan::CharPtr lower(g_utf8_strdown(extension, -1));
  std::string type = std::string(kExtensionPrefix) + lower.get();
  return resolve_locked(database, type.c_str());
}

// Reads up to the sniff size of the regular file open on fd into buffer; its length, or -1 when
// it is not a regular file or nothing could be read.
gssize read_head(FolvanVfsMimeDatabase *database, int fd, guint8 (&buffer)[kMaxSniffSize],
                 struct stat *st)
{
  if (fstat(fd, st) < 0 || !S_ISREG(st->st_mode))
    return -1;
  gsize want = MIN((gsize)st->st_size, database->sniff_size);
  gsize length = 0;
  while (length < want) {
    ssize_t n = read(fd, buffer + length, want - length);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    length += (gsize)n;
  }
  if (length < want && length == 0) /* the size lied or the read failed */
    return -1;
  return (gssize)length;
}

GList *infos_for_info_locked(FolvanVfsMimeDatabase *database, FolvanVfsMimeInfo *info);

// Borrowed: the one of ties (the names' candidates, first is the default) that the file's
// magic names or names a subclass of; the first when the content cannot decide.
FolvanVfsMimeInfo *settle_tie(FolvanVfsMimeDatabase *database, const gchar *path,
                              const std::vector<FolvanVfsMimeInfo *> &ties)
{
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  guint8 buffer[kMaxSniffSize];
  gssize length = -1;
  if (fd >= 0) {
    struct stat st;
    length = read_head(database, fd, buffer, &st);
    close(fd);
  }
  Locked locked(database);
  if (length <= 0)
    return ties.front();
  const gchar *best = nullptr;
  gint best_priority = 0;
  for (const auto &entry : *database->providers) {
    if (entry.provider == nullptr)
      continue;
    gint priority = 0;
    const gchar *type =
        klass(entry.provider)->lookup_data(entry.provider, buffer, (gsize)length, &priority);
    if (type != nullptr && (best == nullptr || priority > best_priority)) {
      best = type;
      best_priority = priority;
    }
  }
  if (best == nullptr)
    return ties.front();
  FolvanVfsMimeInfo *magic = resolve_locked(database, best);
  folvan::MimeInfoListPtr kinds(infos_for_info_locked(database, magic));
  for (FolvanVfsMimeInfo *candidate : ties)
    if (candidate != database->octet_stream && candidate != database->text_plain &&
        g_list_find(kinds.get(), candidate) != nullptr)
      return candidate;
  return ties.front();
}

// What the file's content says: the attribute, else magic and the execute bits. Borrowed
// info, or nullptr when the file cannot be read (the caller falls back to the extension).
FolvanVfsMimeInfo *match_file(FolvanVfsMimeDatabase *database, const gchar *path, bool *readable)
{
  *readable = false;
  // Never block on a FIFO nor make a terminal ours; only regular files are read.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return nullptr;
  std::string attribute = read_type_attribute(fd);
  if (!attribute.empty()) {
    close(fd);
    *readable = true;
    Locked locked(database);
    return resolve_locked(database, attribute.c_str());
  }
  struct stat st;
  guint8 buffer[kMaxSniffSize];
  gssize length = read_head(database, fd, buffer, &st);
  close(fd);
  if (length < 0)
    return nullptr;
  *readable = true;
  Locked locked(database);
  FolvanVfsMimeInfo *info = match_data(database, buffer, (gsize)length);
  if (info == nullptr && (st.st_mode & 0111) != 0)
    info = resolve_locked(database, "application/x-executable");
  return info;
}

GList *infos_for_info_locked(FolvanVfsMimeDatabase *database, FolvanVfsMimeInfo *info)
{
  std::vector<FolvanVfsMimeInfo *> result{info};
  auto add = [&result](FolvanVfsMimeInfo *candidate) {
    if (std::find(result.begin(), result.end(), candidate) == result.end())
      result.push_back(candidate);
  };
  const gchar *name = folvan_vfs_mime_info_get_name(info);
  for (const auto &entry : *database->providers) {
    if (entry.provider == nullptr)
      continue;
    const gchar *parents[kMaxParents];
    guint n = klass(entry.provider)->get_parents(entry.provider, name, parents, kMaxParents);
    for (guint i = 0; i < n; ++i)
      add(resolve_locked(database, parents[i]));
  }
  if (g_str_has_prefix(name, "text/"))
    add(database->text_plain);
  add(database->octet_stream);
  GList *list = nullptr;
  for (auto it = result.rbegin(); it != result.rend(); ++it)
    list = g_list_prepend(list, folvan_vfs_mime_info_ref(*it));
  return list;
}

// ---- application stores ----------------------------------------------------------------
//
// The stores are the levels of the desktop's association files, most important first: the
// user's configuration folder, the system's, then the "applications" folder of every data
// folder. At a level, the current desktops' own files ("NAME-mimeapps.list", in the order
// the desktop names them) may only name defaults; mimeapps.list names defaults, added and
// removed associations; in a data folder defaults.list adds defaults after those, and
// mimeinfo.cache holds what the installed desktop files declare.

constexpr std::string_view kDefaultsGroup = "Default Applications";
constexpr std::string_view kAddedGroup = "Added Associations";
constexpr std::string_view kRemovedGroup = "Removed Associations";

// What a file may give: a desktop's own file defaults only; mimeapps.list all three groups;
// defaults.list defaults, also from lines above any group header.
enum class Groups { kDefaults, kAll, kDefaultsList };

void parse_id_file(FolvanVfsMimeDatabase *database, const std::string &filename, IdTable *table)
{
  table->clear();
  gchar *contents = nullptr;
  gsize length = 0;
  if (!pexa_file_get_contents(filename.c_str(), PEXA_FILE_LIMIT_MIME_DATA, 0, &contents, &length,
                              nullptr))
    return;
  folvan::CharPtr owned(contents);
  folvan::for_each_id_line(std::string_view(contents, length),
                           [&](std::string type, std::vector<std::string> ids) {
                             (*table)[resolve_locked(database, type.c_str())] = std::move(ids);
                           });
}

// Adds one association file to its level: within the file a later line for a type replaces
// an earlier one; a later file of the level comes after the earlier ones.
void parse_association_file(FolvanVfsMimeDatabase *database, const std::string &filename,
                            Groups groups, Store *store)
{
  gchar *contents = nullptr;
  gsize length = 0;
  if (!pexa_file_get_contents(filename.c_str(), PEXA_FILE_LIMIT_KEY_FILE, 0, &contents, &length,
                              nullptr))
    return;
  folvan::CharPtr owned(contents);
  IdTable defaults, added, removed;
  folvan::for_each_grouped_id_line(
      std::string_view(contents, length),
      [&](std::string_view group, std::string type, std::vector<std::string> ids) {
        IdTable *table = nullptr;
        if (group == kDefaultsGroup || (groups == Groups::kDefaultsList && group.empty()))
          table = &defaults;
        else if (groups == Groups::kAll && group == kAddedGroup)
          table = &added;
        else if (groups == Groups::kAll && group == kRemovedGroup)
          table = &removed;
        if (table != nullptr)
          (*table)[resolve_locked(database, type.c_str())] = std::move(ids);
      });
  for (auto [from, to] : {std::pair{&defaults, &store->defaults}, {&added, &store->added},
                          {&removed, &store->removed}})
    for (auto &[info, ids] : *from) {
      std::vector<std::string> &list = (*to)[info];
      list.insert(list.end(), ids.begin(), ids.end());
    }
}

void clear_applications(FolvanVfsMimeDatabase *database)
{
  for (auto &[id, application] : *database->applications)
    g_object_unref(application);
  database->applications->clear();
  if (database->desktop_levels != nullptr)
    database->desktop_levels->clear();
}

void store_reload(FolvanVfsMimeDatabase *database, Store *store, bool associations, bool cache)
{
  if (associations) {
    store->defaults.clear();
    store->added.clear();
    store->removed.clear();
    for (const std::string &name : *database->desktop_files)
      parse_association_file(database, store->folder + "/" + name, Groups::kDefaults, store);
    parse_association_file(database, store->folder + "/mimeapps.list", Groups::kAll, store);
    if (store->data)
      parse_association_file(database, store->folder + "/defaults.list", Groups::kDefaultsList,
                             store);
  }
  if (cache && store->data) {
    parse_id_file(database, store->folder + "/mimeinfo.cache", &store->cache);
    clear_applications(database);
  }
}

bool is_association_file(FolvanVfsMimeDatabase *database, const Store *store, const gchar *name)
{
  if (strcmp(name, "mimeapps.list") == 0 || (store->data && strcmp(name, "defaults.list") == 0))
    return true;
  return std::find(database->desktop_files->begin(), database->desktop_files->end(), name) !=
         database->desktop_files->end();
}

void store_changed(FolvanVfsMonitor *, FolvanVfsMonitorHandle *, FolvanVfsMonitorEvent,
                   FolvanVfsPath *, FolvanVfsPath *, gpointer);

// Watches the level's folder, or its parent while it has none: the files are replaced by
// rename when they are rewritten, which a watch on the files would not survive.
void store_watch(FolvanVfsMimeDatabase *database, Store *store)
{
  FolvanVfsMonitor *monitor = database->monitor;
  if (store->handle != nullptr)
    folvan_vfs_monitor_remove(monitor, store->handle);
  store->handle = nullptr;
  if (store->watched != nullptr)
    folvan_vfs_path_unref(store->watched);
  store->watched = nullptr;
  store->watching_folder = g_file_test(store->folder.c_str(), G_FILE_TEST_IS_DIR);
  const std::string &folder = store->watching_folder ? store->folder : store->parent;
  if (!store->watching_folder && !g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR))
    return;
  store->watched = folvan_vfs_path_new(folder.c_str(), nullptr);
  if (store->watched != nullptr)
    store->handle =
        folvan_vfs_monitor_add_directory(monitor, store->watched, store_changed, database);
}

void store_changed(FolvanVfsMonitor *, FolvanVfsMonitorHandle *handle, FolvanVfsMonitorEvent,
                   FolvanVfsPath *handle_path, FolvanVfsPath *event_path, gpointer user_data)
{
  auto *database = FOLVAN_VFS_MIME_DATABASE(user_data);
  Locked locked(database);
  if (database->stores == nullptr)
    return;
  for (Store *store : *database->stores) {
    if (store->handle != handle)
      continue;
    const gchar *name = folvan_vfs_path_get_name(event_path);
    folvan::CharPtr base(g_path_get_basename(store->folder.c_str()));
    if (folvan_vfs_path_equal(event_path, handle_path) ||
        (!store->watching_folder && strcmp(name, base.get()) == 0)) {
      // The folder itself changed (or events were lost): look again from the start.
      store_watch(database, store);
      store_reload(database, store, true, true);
    } else if (store->watching_folder && is_association_file(database, store, name)) {
      store_reload(database, store, true, false);
    } else if (store->watching_folder && store->data && strcmp(name, "mimeinfo.cache") == 0) {
      store_reload(database, store, false, true);
    }
    return;
  }
}

gboolean cleaner_tick(gpointer)
{
  gchar *argv[] = {const_cast<gchar *>(kCleanerCommand), nullptr};
  folvan_vfs_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr);
  return G_SOURCE_CONTINUE;
}

// "NAME-mimeapps.list" for every current desktop, lower-cased, in the order named.
std::vector<std::string> desktop_file_names()
{
  std::vector<std::string> names;
  const gchar *desktops = g_getenv("XDG_CURRENT_DESKTOP");
  folvan::StrvPtr list(g_strsplit(desktops != nullptr ? desktops : "", ":", -1));
  for (gchar **d = list.get(); *d != nullptr; ++d) {
    if (**d == '\0' || strchr(*d, '/') != nullptr)
      continue;
    folvan::CharPtr lower(g_ascii_strdown(*d, -1));
    std::string name = std::string(lower.get()) + "-mimeapps.list";
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(std::move(name));
  }
  return names;
}

void add_store(FolvanVfsMimeDatabase *database, std::string folder, bool data)
{
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  auto *store = new Store();
  store->data = data;
  store->folder = data ? folder + "/applications" : folder;
  folvan::CharPtr parent(g_path_get_dirname(store->folder.c_str()));
  store->parent = parent.get();
  store_watch(database, store);
  store_reload(database, store, true, true);
  database->stores->push_back(store);
}

void load_stores_locked(FolvanVfsMimeDatabase *database)
{
  if (database->stores != nullptr)
    return;
  database->stores = new std::vector<Store *>();
  database->desktop_files = new std::vector<std::string>(desktop_file_names());
  database->desktop_levels = new std::unordered_map<std::string, size_t>();
  database->monitor = folvan_vfs_monitor_get_default();
  folvan::StrvPtr config(pexa_resource_dirs(PEXA_RESOURCE_CONFIG));
  for (gchar **dir = config.get(); dir != nullptr && *dir != nullptr; ++dir)
    add_store(database, *dir, false);
  folvan::StrvPtr dirs(extra_resource_dirs(PEXA_RESOURCE_DATA));
  for (gchar **dir = dirs.get(); dir != nullptr && *dir != nullptr; ++dir)
    add_store(database, *dir, true);
  database->cleaner_timer =
      g_timeout_add_full(G_PRIORITY_LOW, kCleanerInterval, cleaner_tick, nullptr, nullptr);
}

// Index of the first store whose folder holds the desktop file of id, found as the
// application loader finds it (a vendor prefix may stand for a subfolder), or the number of
// stores when there is none.
size_t desktop_level(FolvanVfsMimeDatabase *database, const std::string &id)
{
  auto known = database->desktop_levels->find(id);
  if (known != database->desktop_levels->end())
    return known->second;
  const std::vector<Store *> &stores = *database->stores;
  size_t level = stores.size();
  std::string relative = id;
  while (level == stores.size()) {
    for (size_t i = 0; i < stores.size() && level == stores.size(); ++i)
      if (stores[i]->data &&
          g_file_test((stores[i]->folder + "/" + relative).c_str(), G_FILE_TEST_IS_REGULAR))
        level = i;
    const size_t dash = relative.find('-');
    if (dash == std::string::npos)
      break;
    relative[dash] = '/';
  }
  database->desktop_levels->emplace(id, level);
  return level;
}

// Borrowed: the application of a desktop id, loaded once; nullptr when none loads.
GObject *application_for_id(FolvanVfsMimeDatabase *database, const std::string &id)
{
  const FolvanVfsMimeApplicationLoader *loader = g_atomic_pointer_get(&application_loader);
  if (loader == nullptr)
    return nullptr;
  auto it = database->applications->find(id);
  if (it != database->applications->end())
    return it->second;
  auto *application = reinterpret_cast<GObject *>(loader->new_from_desktop_id(id.c_str()));
  if (application != nullptr)
    database->applications->emplace(id, application);
  return application;
}

// Calls f(id) for the ids the defaults name for the types (each type, then each level, in
// order) until f returns false.
template <typename F> void for_each_default_id(FolvanVfsMimeDatabase *database, GList *types, F f)
{
  for (GList *l = types; l != nullptr; l = l->next)
    for (Store *store : *database->stores) {
      auto it = store->defaults.find(static_cast<FolvanVfsMimeInfo *>(l->data));
      if (it == store->defaults.end())
        continue;
      for (const std::string &id : it->second)
        if (!f(id))
          return;
    }
}

// Calls f(id) for the ids associated with the types, in the desktop's order, until f
// returns false. For each type, level by level: the level's added associations, then what
// its desktop files declare; what a level removes is gone for the levels below it. A data
// folder speaks only for desktop files in it or below: a file of the same id above it is
// another application.
template <typename F> void for_each_associated_id(FolvanVfsMimeDatabase *database, GList *types, F f)
{
  const std::vector<Store *> &stores = *database->stores;
  for (GList *l = types; l != nullptr; l = l->next) {
    auto *info = static_cast<FolvanVfsMimeInfo *>(l->data);
    std::unordered_set<std::string> removed;
    for (size_t level = 0; level < stores.size(); ++level) {
      Store *store = stores[level];
      for (const IdTable *table : {&store->added, &store->cache}) {
        auto it = table->find(info);
        if (it == table->end())
          continue;
        for (const std::string &id : it->second) {
          if (removed.count(id) != 0 || (store->data && desktop_level(database, id) < level))
            continue;
          if (!f(id))
            return;
        }
      }
      auto gone = store->removed.find(info);
      if (gone != store->removed.end())
        removed.insert(gone->second.begin(), gone->second.end());
    }
  }
}

// Borrowed: the first default of the types that names an application, or nullptr.
GObject *default_application_locked(FolvanVfsMimeDatabase *database, GList *types)
{
  GObject *found = nullptr;
  for_each_default_id(database, types, [&](const std::string &id) {
    found = application_for_id(database, id);
    return found == nullptr;
  });
  return found;
}

void destroy_stores(FolvanVfsMimeDatabase *database)
{
  if (database->stores == nullptr)
    return;
  for (Store *store : *database->stores) {
    if (store->handle != nullptr)
      folvan_vfs_monitor_remove(database->monitor, store->handle);
    if (store->watched != nullptr)
      folvan_vfs_path_unref(store->watched);
    delete store;
  }
  delete database->stores;
  database->stores = nullptr;
  delete database->desktop_files;
  database->desktop_files = nullptr;
  delete database->desktop_levels;
  database->desktop_levels = nullptr;
  g_object_unref(database->monitor);
  database->monitor = nullptr;
}

// ---- construction --------------------------------------------------------------------------

void add_providers(FolvanVfsMimeDatabase *database)
{
  std::string order;
  gsize extent = 0;
  folvan::StrvPtr dirs(extra_resource_dirs(PEXA_RESOURCE_DATA));
  for (gchar **dir = dirs.get(); dir != nullptr && *dir != nullptr; ++dir) {
    folvan::CharPtr folder(g_build_filename(*dir, "mime", nullptr));
    FolvanVfsMimeProvider *provider = folvan_vfs_mime_cache_new(folder.get());
    if (provider == nullptr)
      provider = folvan_vfs_mime_legacy_new(folder.get());
    database->providers->push_back(ProviderEntry{folder.get(), provider});
    if (provider == nullptr)
      continue;
    GList *characters = klass(provider)->get_stop_characters(provider);
    for (GList *l = characters; l != nullptr; l = l->next) {
      guint c = GPOINTER_TO_UINT(l->data);
      if (c < 128 && !database->stop_characters[c]) {
        database->stop_characters[c] = TRUE;
        order.push_back((char)c);
      }
    }
    g_list_free(characters);
    extent = MAX(extent, klass(provider)->get_max_buffer_extents(provider));
  }
  database->sniff_size = CLAMP(extent, kMinSniffSize, kMaxSniffSize);
  database->stop_character_list = g_strndup(order.data(), order.size());
}

} // namespace

static void folvan_vfs_mime_database_finalize(GObject *object)
{
  auto *database = FOLVAN_VFS_MIME_DATABASE(object);
  if (database->cleaner_timer != 0)
    g_source_remove(database->cleaner_timer);
  destroy_stores(database);
  for (auto &entry : *database->providers)
    if (entry.provider != nullptr)
      g_object_unref(entry.provider);
  delete database->providers;
  g_free(database->stop_character_list);
  clear_applications(database);
  delete database->applications;
  delete database->suffix_cache;
  for (auto &[name, info] : *database->infos)
    folvan_vfs_mime_info_unref(info);
  delete database->infos;
  g_mutex_clear(&database->lock);
  G_OBJECT_CLASS(folvan_vfs_mime_database_parent_class)->finalize(object);
}

static void folvan_vfs_mime_database_class_init(FolvanVfsMimeDatabaseClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_mime_database_finalize;
}

static void folvan_vfs_mime_database_init(FolvanVfsMimeDatabase *database)
{
  g_mutex_init(&database->lock);
  database->infos = new std::unordered_map<std::string_view, FolvanVfsMimeInfo *>();
  database->suffix_cache = new SuffixCache();
  database->providers = new std::vector<ProviderEntry>();
  database->applications = new std::unordered_map<std::string, GObject *>();
  database->stores = nullptr;
  database->desktop_files = nullptr;
  database->desktop_levels = nullptr;
  for (const char *name : {"application/octet-stream", "text/plain"}) {
    FolvanVfsMimeInfo *info = _folvan_vfs_mime_info_new(name, -1);
    database->infos->emplace(folvan_vfs_mime_info_get_name(info), info);
  }
  database->octet_stream = database->infos->at("application/octet-stream");
  database->text_plain = database->infos->at("text/plain");
  add_providers(database);
}

FolvanVfsMimeDatabase *folvan_vfs_mime_database_get_default(void)
{
  G_LOCK(singleton);
  if (the_database == nullptr)
    the_database =
        static_cast<FolvanVfsMimeDatabase *>(g_object_new(FOLVAN_VFS_TYPE_MIME_DATABASE, nullptr));
  auto *database = static_cast<FolvanVfsMimeDatabase *>(g_object_ref(the_database));
  G_UNLOCK(singleton);
  return database;
}

FolvanVfsMimeInfo *folvan_vfs_mime_database_get_info(FolvanVfsMimeDatabase *database,
                                                     const gchar *mime_type)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_DATABASE(database), NULL);
  g_return_val_if_fail(mime_type != NULL, NULL);
  Locked locked(database);
  return folvan_vfs_mime_info_ref(resolve_locked(database, mime_type));
}

FolvanVfsMimeInfo *folvan_vfs_mime_database_get_info_for_data(FolvanVfsMimeDatabase *database,
                                                              gconstpointer data, gsize length)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_DATABASE(database), NULL);
  g_return_val_if_fail(data != NULL || length == 0, NULL);
  Locked locked(database);
  FolvanVfsMimeInfo *info = match_data(database, static_cast<const guint8 *>(data), length);
  return folvan_vfs_mime_info_ref(info != nullptr ? info : database->octet_stream);
}

FolvanVfsMimeInfo *folvan_vfs_mime_database_get_info_for_name(FolvanVfsMimeDatabase *database,
                                                              const gchar *name)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_DATABASE(database), NULL);
  g_return_val_if_fail(name != NULL, NULL);
  g_return_val_if_fail(g_utf8_validate(name, -1, NULL), NULL);
  g_return_val_if_fail(strchr(name, '/') == NULL, NULL);
  g_return_val_if_fail(*name != '\0', NULL);
  Locked locked(database);
  FolvanVfsMimeInfo *info = match_name(database, name);
  return folvan_vfs_mime_info_ref(info != nullptr ? info : database->octet_stream);
}

FolvanVfsMimeInfo *folvan_vfs_mime_database_get_info_for_file_po(FolvanVfsMimeDatabase *database,
                                                                 const gchar *path,
                                                                 const gchar *name, gboolean quick)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_DATABASE(database), NULL);
  g_return_val_if_fail(path != NULL && *path != '\0', NULL);
  g_return_val_if_fail(name == NULL || g_utf8_validate(name, -1, NULL), NULL);

  folvan::CharPtr display;
  if (name == nullptr) {
    display.reset(g_filename_display_basename(path));
    name = display.get();
  }
  std::vector<FolvanVfsMimeInfo *> ties;
  {
    Locked locked(database);
    bool by_suffix = false;
    FolvanVfsMimeInfo *info = match_name(database, name, &by_suffix);
    if (info != nullptr && by_suffix && !quick)
      ties = suffix_ties(database, name);
    if (ties.empty() && (info != nullptr || quick))
      return folvan_vfs_mime_info_ref(info != nullptr ? info : database->octet_stream);
  }
  /* The name gives several types alike: the content chooses, as the shared rules say. The
   * infos stay valid unlocked: the table holds them for the database's life. */
  if (!ties.empty())
    return folvan_vfs_mime_info_ref(settle_tie(database, path, ties));
  bool readable = false;
  FolvanVfsMimeInfo *info = match_file(database, path, &readable);
  Locked locked(database);
  // Content that nothing recognises in a file without an extension is just data: a type
  // made of the whole file name would give every such file a type of its own.
  if (info == nullptr && readable && !has_extension(name))
    info = database->octet_stream;
  if (info == nullptr)
    info = extension_fallback(database, name);
  return folvan_vfs_mime_info_ref(info);
}

FolvanVfsMimeInfo *folvan_vfs_mime_database_get_info_for_file(FolvanVfsMimeDatabase *database,
                                                              const gchar *path, const gchar *name)
{
  return folvan_vfs_mime_database_get_info_for_file_po(database, path, name, FALSE);
}

GList *folvan_vfs_mime_database_get_infos_for_info(FolvanVfsMimeDatabase *database,
                                                   FolvanVfsMimeInfo *info)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_DATABASE(database), NULL);
  g_return_val_if_fail(info != NULL, NULL);
  Locked locked(database);
  return infos_for_info_locked(database, info);
}

GList *folvan_vfs_mime_database_get_applications(FolvanVfsMimeDatabase *database,
                                                 FolvanVfsMimeInfo *info)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_DATABASE(database), NULL);
  g_return_val_if_fail(info != NULL, NULL);
  Locked locked(database);
  load_stores_locked(database);
  const FolvanVfsMimeApplicationLoader *loader = g_atomic_pointer_get(&application_loader);
  if (loader == nullptr)
    return nullptr;
  folvan::MimeInfoListPtr types(infos_for_info_locked(database, info));
  std::unordered_set<std::string> commands;
  GList *applications = nullptr;
  auto add = [&](GObject *application) {
    const gchar *command =
        loader->get_command(reinterpret_cast<FolvanVfsMimeApplication *>(application));
    if (commands.insert(command != nullptr ? command : "").second)
      applications = g_list_prepend(applications, g_object_ref(application));
  };
  // The default leads even where the associations leave it out: it was chosen.
  if (GObject *fallback = default_application_locked(database, types.get()))
    add(fallback);
  for_each_associated_id(database, types.get(), [&](const std::string &id) {
    if (GObject *application = application_for_id(database, id))
      add(application);
    return true;
  });
  return g_list_reverse(applications);
}

FolvanVfsMimeApplication *
folvan_vfs_mime_database_get_default_application(FolvanVfsMimeDatabase *database,
                                                 FolvanVfsMimeInfo *info)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_DATABASE(database), NULL);
  g_return_val_if_fail(info != NULL, NULL);
  {
    Locked locked(database);
    load_stores_locked(database);
    folvan::MimeInfoListPtr types(infos_for_info_locked(database, info));
    if (GObject *found = default_application_locked(database, types.get()))
      return reinterpret_cast<FolvanVfsMimeApplication *>(g_object_ref(found));
  }
  GList *applications = folvan_vfs_mime_database_get_applications(database, info);
  if (applications == nullptr)
    return nullptr;
  auto *first = static_cast<FolvanVfsMimeApplication *>(applications->data);
  g_list_free_full(applications->next, g_object_unref);
  applications->next = nullptr;
  g_list_free(applications);
  return first;
}

// Setting a default (rewriting the user's mimeapps.list and defaults.list) and adding and
// removing user-created applications belong with the desktop-application unit; they write
// the files the stores above follow and tell the monitor at once.

gchar **_folvan_vfs_mime_database_get_desktop_ids(FolvanVfsMimeDatabase *database,
                                                  FolvanVfsMimeInfo *info)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_DATABASE(database), NULL);
  g_return_val_if_fail(info != NULL, NULL);
  Locked locked(database);
  load_stores_locked(database);
  folvan::MimeInfoListPtr types(infos_for_info_locked(database, info));
  std::vector<std::string> ids;
  auto add = [&ids](const std::string &id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
      ids.push_back(id);
    return true;
  };
  for_each_default_id(database, types.get(), add);
  for_each_associated_id(database, types.get(), add);
  gchar **result = g_new0(gchar *, ids.size() + 1);
  for (size_t i = 0; i < ids.size(); ++i)
    result[i] = g_strdup(ids[i].c_str());
  return result;
}

gchar **folvan_vfs_mime_database_get_aliases(FolvanVfsMimeDatabase *database,
                                              FolvanVfsMimeInfo *info)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_DATABASE(database), NULL);
  g_return_val_if_fail(info != NULL, NULL);
  Locked locked(database);
  GPtrArray *aliases = g_ptr_array_new();
  for (const auto &entry : *database->providers)
    if (entry.provider != nullptr)
      _folvan_vfs_mime_provider_collect_aliases(entry.provider, folvan_vfs_mime_info_get_name(info),
                                                aliases);
  std::vector<std::string> unique;
  for (guint i = 0; i < aliases->len; ++i) {
    std::string alias(static_cast<const gchar *>(g_ptr_array_index(aliases, i)));
    if (std::find(unique.begin(), unique.end(), alias) == unique.end())
      unique.push_back(alias);
  }
  g_ptr_array_free(aliases, TRUE);
  std::sort(unique.begin(), unique.end());
  gchar **result = g_new0(gchar *, unique.size() + 1);
  for (size_t i = 0; i < unique.size(); ++i)
    result[i] = g_strdup(unique[i].c_str());
  return result;
}

void folvan_vfs_mime_database_forget_icon_names(void)
{
  G_LOCK(singleton);
  FolvanVfsMimeDatabase *database =
      the_database != nullptr ? static_cast<FolvanVfsMimeDatabase *>(g_object_ref(the_database))
                              : nullptr;
  G_UNLOCK(singleton);
  if (database == nullptr)
    return;
  {
    Locked locked(database);
    for (auto &[name, info] : *database->infos)
      _folvan_vfs_mime_info_invalidate_icon_name(info);
  }
  g_object_unref(database);
}

void _folvan_vfs_mime_database_set_application_loader(const FolvanVfsMimeApplicationLoader *loader)
{
  g_atomic_pointer_set(&application_loader, loader);
  G_LOCK(singleton);
  FolvanVfsMimeDatabase *database =
      the_database != nullptr ? static_cast<FolvanVfsMimeDatabase *>(g_object_ref(the_database))
                              : nullptr;
  G_UNLOCK(singleton);
  if (database == nullptr)
    return;
  {
    Locked locked(database);
    clear_applications(database);
  }
  g_object_unref(database);
}

void _folvan_vfs_mime_database_init(void)
{
  FolvanVfsMimeDatabase *database = folvan_vfs_mime_database_get_default();
  _folvan_vfs_mime_inode_directory = folvan_vfs_mime_database_get_info(database, "inode/directory");
  _folvan_vfs_mime_application_x_desktop =
      folvan_vfs_mime_database_get_info(database, "application/x-desktop");
  _folvan_vfs_mime_application_x_executable =
      folvan_vfs_mime_database_get_info(database, "application/x-executable");
  _folvan_vfs_mime_application_x_shellscript =
      folvan_vfs_mime_database_get_info(database, "application/x-shellscript");
  _folvan_vfs_mime_application_octet_stream =
      folvan_vfs_mime_database_get_info(database, "application/octet-stream");
  g_object_unref(database); /* the singleton keeps the layer's reference */
}

void _folvan_vfs_mime_database_shutdown(void)
{
  for (FolvanVfsMimeInfo **held :
       {&_folvan_vfs_mime_application_octet_stream, &_folvan_vfs_mime_application_x_shellscript,
        &_folvan_vfs_mime_application_x_executable, &_folvan_vfs_mime_application_x_desktop,
        &_folvan_vfs_mime_inode_directory}) {
    folvan_vfs_mime_info_unref(*held);
    *held = nullptr;
  }
  G_LOCK(singleton);
  FolvanVfsMimeDatabase *database = the_database;
  the_database = nullptr;
  G_UNLOCK(singleton);
  if (database != nullptr)
    g_object_unref(database);
}

namespace
{

using GroupedIdLine =
    std::function<void(std::string_view group, std::string type, std::vector<std::string> ids)>;

// The line reader of the application stores. With key-file spacing, blanks around the "="
// are ignored as the desktop's key files allow; the store files' own rule has none.
void read_id_lines(std::string_view text, bool key_file_spacing, const GroupedIdLine &each)
{
  std::string_view group;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    while (!line.empty() && g_ascii_isspace(line.front()))
      line.remove_prefix(1);
    if (!line.empty() && line.front() == '[') {
      const size_t close = line.find(']');
      group = close == std::string_view::npos ? std::string_view() : line.substr(1, close - 1);
      continue;
    }
    const size_t eq = line.find('=');
    if (line.empty() || !g_ascii_islower(line.front()) || eq == std::string_view::npos)
      continue;
    std::string_view type = line.substr(0, eq);
    std::string_view value = line.substr(eq + 1);
    if (key_file_spacing) {
      while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
        type.remove_suffix(1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    }
    size_t run = 0;
    while (run < value.size() && g_ascii_isgraph(value[run]))
      ++run;
    value = value.substr(0, run);
    std::vector<std::string> ids;
    while (!value.empty()) {
      const size_t semi = value.find(';');
      if (semi != 0)
        ids.emplace_back(value.substr(0, semi));
      value.remove_prefix(semi == std::string_view::npos ? value.size() : semi + 1);
    }
    if (!ids.empty())
      each(group, std::string(type), std::move(ids));
  }
}

} // namespace

void folvan::for_each_id_line(
    std::string_view text,
    const std::function<void(std::string type, std::vector<std::string> ids)> &each)
{
  read_id_lines(text, false, [&each](std::string_view, std::string type,
                                     std::vector<std::string> ids) {
    each(std::move(type), std::move(ids));
  });
}

void folvan::for_each_grouped_id_line(std::string_view text, const GroupedIdLine &each)
{
  read_id_lines(text, true, each);
}
