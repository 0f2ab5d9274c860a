// Key-file handles on GKeyFile. Files are read leniently (desktop files are often sloppy:
// keys before the first group, stray lines); a line that is neither a group, a comment nor a
// valid "key=value" is dropped instead of rejecting the whole file. Write-back is atomic, and
// a writable handle holds an exclusive lock on "<file>.lock" from before it reads the file until
// it is closed, so two processes updating different keys of one file never undo each other.

#include "pexa/pexa-rc.h"

#include <glib/gstdio.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "base/folvan-owned.h"
#include "pexa/pexa-file.h"
#include "pexa/pexa-util.h"

namespace {

// Keys before the first group header live in this group of the key file.
constexpr const char *kUnnamed = "__pexa_unnamed__";

void free_key_file(GKeyFile *k) { g_key_file_free(k); }
using KeyFilePtr = folvan::Owned<GKeyFile, free_key_file>;

// Accepts "key" or "key[locale]" after the caller has trimmed it. "Name[de_DE]" splits into the
// base "Name" and the locale "de_DE"; "Name[]", "[de]" and "Name [de]" are refused. parse() drops
// lines whose key fails here and pexa_rc_write_entry() refuses such keys, so a key that was
// written can be read back.
bool valid_key(std::string_view key)
{
  if (key.empty() || key.front() == ' ' || key.back() == ' ')
    return false;
  size_t open = key.find('[');
  std::string_view base = key.substr(0, open);
  if (base.empty() || base.back() == ' ')
    return false;
  for (unsigned char c : base)
    if (c < 0x20 || c == '=' || c == ']' || c == 0x7f)
      return false;
  if (open == std::string_view::npos)
    return true;
  std::string_view loc = key.substr(open + 1);
  // The rest after "[" still carries its "]", so a size below 2 means an empty locale.
  if (loc.size() < 2 || loc.back() != ']')
    return false;
  loc.remove_suffix(1);
  for (unsigned char c : loc)
    if (!g_ascii_isalnum(c) && c != '-' && c != '_' && c != '.' && c != '@')
      return false;
  return true;
}

// The explicit length makes g_utf8_validate refuse embedded NUL bytes too, so a name that passes
// is not cut short when it is later used as a C string.
bool valid_group(std::string_view g)
{
  if (g.empty())
    return false;
  for (unsigned char c : g)
    if (c < 0x20 || c == '[' || c == ']' || c == 0x7f)
      return false;
  return g_utf8_validate(g.data(), (gssize)g.size(), nullptr);
}

// Parses text leniently into a key file whose first group is the unnamed one.
GKeyFile *parse(std::string_view text)
{
  GKeyFile *kf = g_key_file_new();
  std::string group = kUnnamed;
  size_t pos = 0;
  // With pos equal to the size there is one last, empty line; that is how parse("") ends after one
  // round with an empty key file. pos grows by at least one each time, so the loop ends.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
      line.remove_prefix(1);
    if (line.empty() || line.front() == '#')
      continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      std::string_view name = close == std::string_view::npos ? std::string_view() : line.substr(1, close - 1);
      // An empty group marks a bad header. After "[broken" without its "]", the keys that follow
      // are skipped until the next valid header, instead of landing in the group before it.
      group = valid_group(name) ? std::string(name) : std::string();
      continue;
    }
    if (group.empty())
      continue; /* below an invalid header */
    // Only the first "=" splits the line: "a = b=c" gives the key "a" and the value "b=c" once the
    // blanks around the separator are trimmed.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      continue;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
      key.remove_suffix(1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    if (!valid_key(key) || !g_utf8_validate(value.data(), (gssize)value.size(), nullptr))
      continue;
    std::string k(key), v(value);
    // The value is stored raw, with its escapes as they stand in the file; g_key_file_get_string
    // decodes them on reading, and serialise() copies the raw form back. When a key is repeated in
    // a group, the last line wins.
    g_key_file_set_value(kf, group.c_str(), k.c_str(), v.c_str());
  }
  return kf;
}

// NULL stands for any failure to read, and the reason is not passed on; a file that reads but
// holds no usable line gives an empty key file instead.
GKeyFile *load(const gchar *filename)
{
  gchar *data = nullptr;
  gsize len = 0;
  if (!pexa_file_get_contents(filename, PEXA_FILE_LIMIT_KEY_FILE, 0, &data, &len, nullptr))
    return nullptr;
  GKeyFile *kf = parse(std::string_view(data, len));
  g_free(data);
  return kf;
}

// Serialises a key file without the synthetic header of the unnamed group.
std::string serialise(GKeyFile *kf)
{
  std::string out;
  folvan::StrvPtr groups(g_key_file_get_groups(kf, nullptr));
  // Appends one group, with a blank line before it unless it is the first output. The key "a=1"
  // before a group G with "b=2" becomes "a=1", an empty line, "[G]", "b=2". A named group without
  // keys still gets its header; the unnamed one is left out when it has none.
  auto emit_group = [&](const gchar *group, bool header) {
    folvan::StrvPtr keys(g_key_file_get_keys(kf, group, nullptr, nullptr));
    if (keys.get() == nullptr || (keys.get()[0] == nullptr && !header))
      return;
    if (!out.empty())
      out += "\n";
    if (header)
      out += std::string("[") + group + "]\n";
    for (gchar **k = keys.get(); *k != nullptr; k++) {
      folvan::CharPtr v(g_key_file_get_value(kf, group, *k, nullptr));
      out += std::string(*k) + "=" + (v ? v.get() : "") + "\n";
    }
  };
  // The unnamed keys must come first: written after a header, they would be read back as part of
  // that header's group.
  emit_group(kUnnamed, false);
  for (gchar **g = groups.get(); *g != nullptr; g++)
    if (strcmp(*g, kUnnamed) != 0)
      emit_group(*g, true);
  return out;
}

} // namespace

// State behind one handle. Reads look in user and then in system; writes change user alone and set
// dirty, and pexa_rc_flush() writes user to filename. The open functions fill user even when there
// is no file, so the other functions use it without a check.
struct _PexaRc {
  std::string filename;           /* the per-user file that writes go to */
  bool readonly = true;
  bool dirty = false;
  KeyFilePtr user;                /* owned: per-user values and writes */
  std::vector<KeyFilePtr> system; /* owned: other folders' files, highest priority first */
  std::set<std::string> hidden;   /* groups deleted globally */
  std::string group = kUnnamed;
  GStringChunk *strings = nullptr; /* owned: texts handed out as const */
  int lock_fd = -1;                /* owned: holds the write lock of a writable handle */
};

namespace {

// A holder that crashed releases its lock with its descriptor, so only a live writer is waited
// for; one that never lets go is reported after this long instead of hanging the caller.
constexpr int kLockWaitMs = 10000;

/* New descriptor holding the exclusive lock on "<filename>.lock" (its folder is created), or -1
 * with error. */
int take_write_lock(const std::string &filename, GError **error)
{
  folvan::CharPtr dir(g_path_get_dirname(filename.c_str()));
  if (!pexa_mkdirhier(dir.get(), 0700, error))
    return -1;
  std::string lock_name = filename + ".lock";
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile, which would otherwise go on
  // holding the lock after the handle is closed.
  int fd = open(lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    int saved = errno;
    folvan::CharPtr display(g_filename_display_name(lock_name.c_str()));
    g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(saved), "Failed to open \"%s\": %s",
                display.get(), g_strerror(saved));
    return -1;
  }
  // Tries at 0, 10, 20 and so on up to 10000 ms of sleep, then gives up. Only a lock held
  // elsewhere or an interrupted call is tried again; other errors fail at once.
  for (int waited = 0;; waited += 10) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
      return fd;
    // Saved first because the calls that build the message may change errno.
    int saved = errno;
    if ((saved != EWOULDBLOCK && saved != EINTR) || waited >= kLockWaitMs) {
      folvan::CharPtr display(g_filename_display_name(lock_name.c_str()));
      g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(saved), "Failed to lock \"%s\": %s",
                  display.get(), g_strerror(saved));
      close(fd);
      return -1;
    }
    g_usleep(10 * 1000);
  }
}

// Leaves user empty and lock_fd at -1; the caller must set user before the handle is used or
// handed out.
PexaRc *rc_new(const gchar *filename, bool readonly)
{
  PexaRc *rc = new _PexaRc;
  rc->filename = filename;
  rc->readonly = readonly;
  rc->strings = g_string_chunk_new(512);
  return rc;
}

// Does not write anything: the closing functions flush first, so the data reaches the disk while
// the lock is still held. Texts returned as const by this handle die here with the string chunk.
void rc_free(PexaRc *rc)
{
  if (rc->lock_fd >= 0)
    close(rc->lock_fd); /* releases the lock */
  g_string_chunk_free(rc->strings);
  delete rc;
}

// The key files that answer reads of the current group, in priority order.
template <typename F> bool each_source(const PexaRc *rc, const std::string &group, F &&f)
{
  if (g_key_file_has_group(rc->user.get(), group.c_str()) && f(rc->user.get()))
    return true;
  if (rc->hidden.count(group) != 0)
    return false;
  for (const auto &kf : rc->system)
    if (g_key_file_has_group(kf.get(), group.c_str()) && f(kf.get()))
      return true;
  return false;
}

// Takes over owned and returns a copy that lives as long as the handle. Equal texts share one
// copy, so reading the same value again and again does not use more memory.
const gchar *keep(const PexaRc *rc, gchar *owned)
{
  if (owned == nullptr)
    return nullptr;
  const gchar *s = g_string_chunk_insert_const(rc->strings, owned);
  g_free(owned);
  return s;
}

std::string group_or_unnamed(const gchar *group) { return group != nullptr ? group : kUnnamed; }

} // namespace

// Reads this one file, with no system files behind it. When it cannot be loaded, a readonly caller
// gets NULL and a writable one an empty handle.
PexaRc *pexa_rc_simple_open(const gchar *filename, gboolean readonly)
{
  g_return_val_if_fail(filename != nullptr, nullptr);
  int lock_fd = -1;
  if (!readonly) {
    folvan::ErrorPtr err;
    lock_fd = take_write_lock(filename, err.out());
    /* The write itself will fail and say why; reading is still worth it. */
    if (lock_fd < 0)
      g_warning("%s", err->message);
  }
  // Loaded only after the lock attempt, so that changes another writer made while this one waited
  // are seen.
  GKeyFile *kf = load(filename);
  if (kf == nullptr) {
    if (readonly)
      return nullptr;
    kf = parse("");
  }
  PexaRc *rc = rc_new(filename, readonly);
  rc->lock_fd = lock_fd;
  rc->user.reset(kf);
  return rc;
}

namespace
{

// Builds a handle from the per-user file and the other files of the same resource. Sets error
// whenever it returns NULL; its two callers differ in whether they log that error or pass it on.
PexaRc *config_open(PexaResourceType type, const gchar *resource, bool readonly, GError **error)
{
  folvan::CharPtr user(pexa_resource_save_location(type, resource, FALSE));
  if (user.get() == nullptr) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_NOENT, "No per-user folder for \"%s\"", resource);
    return nullptr;
  }
  /* Locked before anything is read, so what the caller merges into is what is on disk. */
  int lock_fd = -1;
  if (!readonly && (lock_fd = take_write_lock(user.get(), error)) < 0)
    return nullptr;
  folvan::StrvPtr all(pexa_resource_lookup_all(type, resource));
  // Only a readonly open leaves here, so there is no lock to release. A writable one goes on,
  // since its first flush may create the file.
  if (readonly && (all.get() == nullptr || all.get()[0] == nullptr)) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_NOENT, "No file \"%s\"", resource);
    return nullptr;
  }
  PexaRc *rc = rc_new(user.get(), readonly);
  rc->lock_fd = lock_fd;
  for (gchar **f = all.get(); *f != nullptr; f++) {
    // The per-user file is told from the rest by comparing paths. The others keep the order of the
    // lookup, which is the order each_source() searches them in; those that cannot be loaded are
    // left out.
    if (strcmp(*f, user.get()) == 0) {
      if (rc->user.get() == nullptr)
        rc->user.reset(load(*f));
    } else if (GKeyFile *kf = load(*f)) {
      rc->system.emplace_back(kf);
    }
  }
  if (rc->user.get() == nullptr)
    rc->user.reset(parse(""));
  return rc;
}

} // namespace

// A readonly open that finds no file returns NULL without a log line; a failed writable open is
// logged.
PexaRc *pexa_rc_config_open(PexaResourceType type, const gchar *resource, gboolean readonly)
{
  g_return_val_if_fail(PEXA_RESOURCE_TYPE_VALID(type), nullptr);
  g_return_val_if_fail(resource != nullptr && *resource != '\0', nullptr);
  folvan::ErrorPtr err;
  PexaRc *rc = config_open(type, resource, readonly != FALSE, err.out());
  if (rc == nullptr && !readonly)
    g_warning("%s", err->message);
  return rc;
}

PexaRc *pexa_rc_config_open_for_writing(PexaResourceType type, const gchar *resource,
                                        GError **error)
{
  g_return_val_if_fail(PEXA_RESOURCE_TYPE_VALID(type), nullptr);
  g_return_val_if_fail(resource != nullptr && *resource != '\0', nullptr);
  g_return_val_if_fail(error == nullptr || *error == nullptr, nullptr);
  return config_open(type, resource, false, error);
}

// Writes only the per-user values, so system defaults are not copied into the user's file. A
// readonly or unchanged handle gives TRUE without touching the disk. The handle stays open and
// locked either way.
gboolean pexa_rc_flush(PexaRc *rc, GError **error)
{
  g_return_val_if_fail(rc != nullptr, FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);
  if (rc->readonly || !rc->dirty)
    return TRUE;
  folvan::CharPtr dir(g_path_get_dirname(rc->filename.c_str()));
  if (!pexa_mkdirhier(dir.get(), 0700, error))
    return FALSE;
  // Keep the mode of the file being replaced; the write goes to a temporary file in the same
  // folder that is renamed over it, so a failure leaves the old contents whole.
  struct stat st;
  // The mask drops the file type bits: a regular file with st_mode 0100600 is replaced with mode
  // 0600. A file that does not exist yet is given 0644.
  int mode = stat(rc->filename.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : 0644;
  std::string data = serialise(rc->user.get());
  if (!g_file_set_contents_full(rc->filename.c_str(), data.data(), (gssize)data.size(),
                                G_FILE_SET_CONTENTS_CONSISTENT, mode, error))
    return FALSE;
  // Reached only after a successful write; after a failure dirty stays set, so a later flush tries
  // again.
  rc->dirty = false;
  return TRUE;
}

// Frees the handle even when the write fails, so rc and the const texts read from it must not be
// used after either result.
gboolean pexa_rc_close(PexaRc *rc)
{
  g_return_val_if_fail(rc != nullptr, FALSE);
  folvan::ErrorPtr err;
  gboolean ok = pexa_rc_flush(rc, err.out());
  if (!ok)
    g_warning("Failed to write \"%s\": %s", rc->filename.c_str(), err->message);
  rc_free(rc);
  return ok;
}

// Like pexa_rc_close(), but the caller gets the error and nothing is logged here. The handle is
// gone after a failure too.
gboolean pexa_rc_close_checked(PexaRc *rc, GError **error)
{
  g_return_val_if_fail(rc != nullptr, FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);
  gboolean ok = pexa_rc_flush(rc, error);
  rc_free(rc);
  return ok;
}

// Only clears the mark, so that closing next writes nothing. The changed values stay in memory and
// are still read back, and a later change marks the handle dirty again, after which a flush writes
// the earlier ones too.
void pexa_rc_rollback(PexaRc *rc)
{
  g_return_if_fail(rc != nullptr);
  rc->dirty = false;
}

gboolean pexa_rc_is_dirty(const PexaRc *rc)
{
  g_return_val_if_fail(rc != nullptr, FALSE);
  return rc->dirty;
}

// The group need not exist: reads then give their fallback, and the first write creates it. NULL
// selects the keys before the first header.
void pexa_rc_set_group(PexaRc *rc, const gchar *group)
{
  g_return_if_fail(rc != nullptr);
  rc->group = group_or_unnamed(group);
}

const gchar *pexa_rc_get_group(const PexaRc *rc)
{
  g_return_val_if_fail(rc != nullptr, nullptr);
  return rc->group == kUnnamed ? nullptr : keep(rc, g_strdup(rc->group.c_str()));
}

gboolean pexa_rc_has_group(const PexaRc *rc, const gchar *group)
{
  g_return_val_if_fail(rc != nullptr, FALSE);
  return each_source(rc, group_or_unnamed(group), [](GKeyFile *) { return true; });
}

// Names from the per-user file come first, then new ones from the system files. Groups deleted
// globally are left out unless the user file has them. The result is a new NULL-terminated array,
// never NULL for a valid handle, even with no groups.
gchar **pexa_rc_get_groups(const PexaRc *rc)
{
  g_return_val_if_fail(rc != nullptr, nullptr);
  std::vector<std::string> names;
  auto add = [&](GKeyFile *kf, bool is_user) {
    folvan::StrvPtr groups(g_key_file_get_groups(kf, nullptr));
    for (gchar **g = groups.get(); *g != nullptr; g++) {
      if (strcmp(*g, kUnnamed) == 0 || (!is_user && rc->hidden.count(*g) != 0))
        continue;
      bool seen = false;
      for (const auto &n : names)
        seen = seen || n == *g;
      if (!seen)
        names.emplace_back(*g);
    }
  };
  add(rc->user.get(), true);
  for (const auto &kf : rc->system)
    add(kf.get(), false);
  gchar **out = g_new0(gchar *, names.size() + 1);
  for (size_t i = 0; i < names.size(); i++)
    out[i] = g_strdup(names[i].c_str());
  return out;
}

gchar **pexa_rc_get_entries(const PexaRc *rc, const gchar *group)
{
  g_return_val_if_fail(rc != nullptr, nullptr);
  std::string g = group_or_unnamed(group);
  std::vector<std::string> keys;
  // Merges the keys of all files that answer for the group, without duplicates. Translated forms
  // such as "Name[de]" are skipped, so "Name" is listed only where a file has it in plain form.
  each_source(rc, g, [&](GKeyFile *kf) {
    folvan::StrvPtr k(g_key_file_get_keys(kf, g.c_str(), nullptr, nullptr));
    for (gchar **p = k.get(); p != nullptr && *p != nullptr; p++) {
      if (strchr(*p, '[') != nullptr)
        continue;
      bool seen = false;
      for (const auto &n : keys)
        seen = seen || n == *p;
      if (!seen)
        keys.emplace_back(*p);
    }
    return false;
  });
  gchar **out = g_new0(gchar *, keys.size() + 1);
  for (size_t i = 0; i < keys.size(); i++)
    out[i] = g_strdup(keys[i].c_str());
  return out;
}

// Without global, only the user's group goes and the system values show through again; with
// global, those are hidden from this handle as well.
void pexa_rc_delete_group(PexaRc *rc, const gchar *group, gboolean global)
{
  g_return_if_fail(rc != nullptr);
  g_return_if_fail(!rc->readonly);
  std::string g = group_or_unnamed(group);
  if (g_key_file_remove_group(rc->user.get(), g.c_str(), nullptr))
    rc->dirty = true;
  // insert().second is true only the first time, so hiding a group twice does not mark the handle
  // dirty again.
  if (global && rc->hidden.insert(g).second)
    rc->dirty = true;
}

// Matches the exact key: a group with only "Name[de]" has no entry "Name".
gboolean pexa_rc_has_entry(const PexaRc *rc, const gchar *key)
{
  g_return_val_if_fail(rc != nullptr && key != nullptr, FALSE);
  return each_source(rc, rc->group,
                     [&](GKeyFile *kf) { return g_key_file_has_key(kf, rc->group.c_str(), key, nullptr) != FALSE; });
}

const gchar *pexa_rc_read_entry_untranslated(const PexaRc *rc, const gchar *key,
                                             const gchar *fallback)
{
  g_return_val_if_fail(rc != nullptr, fallback);
  g_return_val_if_fail(key != nullptr, fallback);
  gchar *value = nullptr;
  // The first file that yields a value wins, so a user value covers the system ones.
  each_source(rc, rc->group, [&](GKeyFile *kf) {
    value = g_key_file_get_string(kf, rc->group.c_str(), key, nullptr);
    return value != nullptr;
  });
  return value != nullptr ? keep(rc, value) : fallback;
}

const gchar *pexa_rc_read_entry(const PexaRc *rc, const gchar *key, const gchar *fallback)
{
  g_return_val_if_fail(rc != nullptr, fallback);
  g_return_val_if_fail(key != nullptr, fallback);
  const gchar *locale = pexa_current_locale();
  gchar *value = nullptr;
  each_source(rc, rc->group, [&](GKeyFile *kf) {
    // The best "key[locale]" of the first file that has the key in any form.
    std::string prefix = std::string(key) + "[";
    folvan::StrvPtr keys(g_key_file_get_keys(kf, rc->group.c_str(), nullptr, nullptr));
    guint best = PEXA_LOCALE_NO_MATCH;
    std::string best_key;
    bool plain = false;
    for (gchar **k = keys.get(); k != nullptr && *k != nullptr; k++) {
      if (strcmp(*k, key) == 0) {
        plain = true;
      } else if (g_str_has_prefix(*k, prefix.c_str())) {
        // For key "Name" the prefix is "Name[", so "Name[de]" leaves "de]" and then "de". The "]"
        // is sure to be there, because valid_key() passed the key on its way in.
        std::string cand(*k + prefix.size());
        cand.pop_back(); /* the "]" */
        guint m = pexa_locale_match(locale, cand.c_str());
        // A higher match is better, and of two equal ones the first is kept.
        if (m > best) {
          best = m;
          best_key = *k;
        }
      }
    }
    // A translation beats the plain key only within one file: a plain "Name" in the user file wins
    // over "Name[de]" in a system file. A file with only translations that do not match yields
    // nothing, and the search goes on.
    if (best != PEXA_LOCALE_NO_MATCH)
      value = g_key_file_get_string(kf, rc->group.c_str(), best_key.c_str(), nullptr);
    else if (plain)
      value = g_key_file_get_string(kf, rc->group.c_str(), key, nullptr);
    return value != nullptr;
  });
  return value != nullptr ? keep(rc, value) : fallback;
}

// The fallback is used only when the key is absent. "Yes", "ON" and "1" give TRUE; "0", "12x" and
// an empty value give FALSE.
gboolean pexa_rc_read_bool_entry(const PexaRc *rc, const gchar *key, gboolean fallback)
{
  const gchar *v = pexa_rc_read_entry_untranslated(rc, key, nullptr);
  if (v == nullptr)
    return fallback;
  if (g_ascii_strcasecmp(v, "true") == 0 || g_ascii_strcasecmp(v, "yes") == 0 ||
      g_ascii_strcasecmp(v, "on") == 0)
    return TRUE;
  gchar *end = nullptr;
  gint64 n = g_ascii_strtoll(v, &end, 10);
  return end != v && *end == '\0' && n != 0;
}

gint pexa_rc_read_int_entry(const PexaRc *rc, const gchar *key, gint fallback)
{
  const gchar *v = pexa_rc_read_entry_untranslated(rc, key, nullptr);
  if (v == nullptr || *v == '\0')
    return fallback;
  gchar *end = nullptr;
  gint64 n = g_ascii_strtoll(v, &end, 10);
  // The whole text must be a number that fits a gint: "42" gives 42, while "12x" and "3000000000"
  // give the fallback.
  return (*end == '\0' && n >= G_MININT && n <= G_MAXINT) ? (gint)n : fallback;
}

gchar **pexa_rc_read_list_entry(const PexaRc *rc, const gchar *key, const gchar *delimiter)
{
  const gchar *v = pexa_rc_read_entry(rc, key, nullptr);
  if (v == nullptr)
    return nullptr;
  // Each character of delimiter separates on its own: ";," splits "a;b,c" into three items. Empty
  // items in the middle are kept, so "a;;b" also gives three.
  gchar **parts = g_strsplit_set(v, delimiter != nullptr ? delimiter : ";", -1);
  // A trailing delimiter ("a;b;") ends the list rather than adding an empty item.
  guint n = g_strv_length(parts);
  if (n > 0 && *parts[n - 1] == '\0') {
    g_free(parts[n - 1]);
    parts[n - 1] = nullptr;
  }
  return parts;
}

// Stores the value in the current group of the per-user file, in memory until a flush. Key and
// value are checked by the rules parse() applies, as a line that broke them would be dropped at
// the next load.
void pexa_rc_write_entry(PexaRc *rc, const gchar *key, const gchar *value)
{
  g_return_if_fail(rc != nullptr);
  g_return_if_fail(key != nullptr && valid_key(key));
  g_return_if_fail(value != nullptr);
  g_return_if_fail(!rc->readonly);
  if (!g_utf8_validate(value, -1, nullptr)) {
    g_warning("pexa_rc_write_entry: value of \"%s\" is not UTF-8", key);
    return;
  }
  // Compared with the user's own value only, so writing a text equal to the system default still
  // stores it. Writing the same value twice does not make the handle dirty.
  folvan::CharPtr old(g_key_file_get_string(rc->user.get(), rc->group.c_str(), key, nullptr));
  if (old && strcmp(old.get(), value) == 0)
    return;
  // g_key_file_set_string escapes the text: a line break is stored as "\n", which keeps the entry
  // on one line of the file.
  g_key_file_set_string(rc->user.get(), rc->group.c_str(), key, value);
  rc->dirty = true;
}

void pexa_rc_write_bool_entry(PexaRc *rc, const gchar *key, gboolean value)
{
  pexa_rc_write_entry(rc, key, value ? "true" : "false");
}

void pexa_rc_write_int_entry(PexaRc *rc, const gchar *key, gint value)
{
  // Ample room: the longest text, "-2147483648", needs 12 bytes with its NUL.
  gchar buf[32];
  g_snprintf(buf, sizeof buf, "%d", value);
  pexa_rc_write_entry(rc, key, buf);
}

// Here the separator is joined in as a whole string, while pexa_rc_read_list_entry() treats its
// delimiter as a set of characters; a single character works the same in both.
void pexa_rc_write_list_entry(PexaRc *rc, const gchar *key, gchar **value, const gchar *separator)
{
  g_return_if_fail(value != nullptr);
  folvan::CharPtr joined(g_strjoinv(separator != nullptr ? separator : ";", value));
  pexa_rc_write_entry(rc, key, joined.get());
}

// Removes the exact key from the current group; translations such as "Name[de]" are separate keys
// and stay. Removing a key the user file lacks leaves dirty as it was.
void pexa_rc_delete_entry(PexaRc *rc, const gchar *key, gboolean global)
{
  g_return_if_fail(rc != nullptr && key != nullptr);
  g_return_if_fail(!rc->readonly);
  if (g_key_file_remove_key(rc->user.get(), rc->group.c_str(), key, nullptr))
    rc->dirty = true;
  (void)global; /* system defaults are never rewritten; a removed user value reveals them */
}
