// Installation folders relative to the running executable, and the installation's own
// resource folders. Everything here is written once at start, before worker threads exist.

#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-relocation-private.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/folvan-owned.h"

namespace {

// Works out where the installation's folders lie from one known folder, the anchor, and keeps an
// ordered list of extra resource folders for each resource type. Initialisation records the
// program name and anchor kind, computes and exports every folder, and, unless the prefix is
// "/usr", pushes the user's and the installation's resource folders. The extra_resource lookups
// search those lists before asking the platform, so the lists must be filled first. All of this
// shares one State object without locking.
struct Kind {
  // Environment variable that receives the computed folder.
  const char *variable;
  // Place of this kind in the standard layout. Only its position relative to the anchor kind's
  // fallback matters to the computation.
  const char *fallback;
};

// Indexed by FolvanRelocationDir, so the entries must stay in the order of that enum.
constexpr Kind kKinds[FOLVAN_RELOCATION_N_DIRS] = {
    {"QUINTREL_PREFIXDIR", "/usr"},          {"QUINTREL_BINDIR", "/usr/bin"},
    {"QUINTREL_LIBDIR", "/usr/lib"},         {"QUINTREL_LIBEXECDIR", "/usr/libexec"},
    {"QUINTREL_DATADIR", "/usr/share"},      {"QUINTREL_SYSCONFDIR", "/etc"},
    {"QUINTREL_LOCALEDIR", "/usr/share/locale"}, {"QUINTREL_FOLVANXDIR", "/usr/lib/quintrelx-1"},
};

struct State {
  bool initialised = false;
  std::string program_name;
  // What init was told the program's folder is; anchor_stands_for is what the anchor found really
  // is, which differs when a prefix was used instead.
  FolvanRelocationDir anchor_kind = FOLVAN_RELOCATION_BINDIR;
  bool anchored = false;
  std::string anchor;
  FolvanRelocationDir anchor_stands_for = FOLVAN_RELOCATION_PREFIXDIR;
  gchar *dirs[FOLVAN_RELOCATION_N_DIRS] = {}; /* owned for the process lifetime */
  // Indexed by PexaResourceType, so valid_type must pass before any access. Within a list, earlier
  // folders win.
  std::vector<std::string> extra[5];
};

State &state()
{
  static State s;
  return s;
}

std::vector<std::string> split(const std::string &dir)
{
  // The leading empty component of an absolute name counts: "/usr/bin" has three.
  std::vector<std::string> out;
  if (!dir.empty() && dir[0] == '/')
    out.emplace_back();
  size_t pos = 0;
  while (pos < dir.size()) {
    size_t end = dir.find('/', pos);
    if (end == std::string::npos)
      end = dir.size();
    // Empty pieces from doubled or trailing slashes are dropped, so "/usr//bin/" splits just like
    // "/usr/bin".
    if (end > pos)
      out.emplace_back(dir.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

std::string basename_of(const std::string &s)
{
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

std::string dirname_of(const std::string &s)
{
  size_t slash = s.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : s.substr(0, slash);
}

// Tries the sources in order and stops at the first that gives a folder: the executable's link,
// QUINTREL_PREFIX, the program name, the "_" variable, then "/usr". It runs once; later calls keep
// the first answer.
void find_anchor(State &s)
{
  if (s.anchored)
    return;
  s.anchored = true;
  std::string anchor;
  FolvanRelocationDir kind = s.anchor_kind;
  // Merely setting QUINTREL_PREFIX, even to an empty text, turns off the executable's path; an
  // empty value then leaves the choice to the program name.
  if (g_getenv("QUINTREL_PREFIX") == nullptr) {
    if (gchar *exe = _folvan_relocation_read_self_exe()) {
      anchor = dirname_of(exe);
      g_free(exe);
    }
  }
  if (anchor.empty() && g_getenv("QUINTREL_PREFIX") != nullptr && *g_getenv("QUINTREL_PREFIX") != '\0') {
    anchor = g_getenv("QUINTREL_PREFIX");
    // The variable names the prefix rather than the program's folder, so the kind must change with
    // it or the wrong number of levels would be removed.
    kind = FOLVAN_RELOCATION_PREFIXDIR;
  }
  if (anchor.empty()) {
    const std::string &prog = s.program_name;
    // Shells commonly put the path of the command they start in "_". It can be inherited from
    // another program, so it counts only if its base name matches.
    const gchar *underscore = g_getenv("_");
    if (prog.find('/') != std::string::npos)
      anchor = dirname_of(prog);
    else if (underscore != nullptr && strchr(underscore, '/') != nullptr &&
             basename_of(underscore) == basename_of(prog))
      anchor = dirname_of(underscore);
  }
  if (anchor.empty()) {
    anchor = "/usr";
    kind = FOLVAN_RELOCATION_PREFIXDIR;
  }
  folvan::CharPtr norm(_folvan_relocation_normalize(anchor.c_str()));
  s.anchor = norm.get();
  s.anchor_stands_for = kind;
}

bool valid_type(PexaResourceType type)
{
  if (PEXA_RESOURCE_TYPE_VALID(type))
    return true;
  g_warning("%s: assertion '%s' failed", G_STRFUNC, "TYPE_VALID (type)");
  return false;
}

gchar **to_strv(const std::vector<std::string> &v)
{
  // The extra zeroed slot is the terminating NULL. An empty vector therefore gives an empty array,
  // not NULL.
  gchar **out = g_new0(gchar *, v.size() + 1);
  for (size_t i = 0; i < v.size(); i++)
    out[i] = g_strdup(v[i].c_str());
  return out;
}

// Appends the platform's array (consumed) to v, keeping the first of equal texts.
void merge_unique(std::vector<std::string> &v, gchar **platform)
{
  for (gchar **p = platform; p != nullptr && *p != nullptr; p++)
    v.emplace_back(*p);
  // The texts have been copied into v by now, so the platform's array can go.
  g_strfreev(platform);
  std::vector<std::string> out;
  for (auto &s : v) {
    bool seen = false;
    for (const auto &o : out)
      seen = seen || o == s;
    if (!seen)
      out.push_back(std::move(s));
  }
  v.swap(out);
}

} // namespace

// Doubles the buffer from 256 bytes until the link's target fits. NULL means the link could not be
// read, and find_anchor then moves on to its next source.
gchar *_folvan_relocation_read_self_exe(void)
{
  for (gsize size = 256;; size *= 2) {
    if (size > 131072) {
      /* A name this long is not a real installation; nothing sensible can run. */
      _exit(1);
    }
    auto *buf = static_cast<gchar *>(g_try_malloc(size + 1));
    if (buf == nullptr)
      _exit(1);
    ssize_t n = readlink("/proc/self/exe", buf, size);
    if (n < 0) {
      g_free(buf);
      return nullptr;
    }
    // readlink neither terminates the text nor reports that it was cut. A count equal to size may
    // mean a cut name, so a 256-byte path is read again with 512.
    if ((gsize)n < size) {
      buf[n] = '\0';
      return buf;
    }
    g_free(buf);
  }
}

// Works on the text alone, without resolving symbolic links. "/opt/app/./bin/../lib/" becomes
// "/opt/app/lib".
gchar *_folvan_relocation_normalize(const gchar *dir)
{
  g_return_val_if_fail(dir != nullptr, nullptr);
  const bool absolute = dir[0] == '/';
  std::vector<std::string> kept;
  for (auto &c : split(dir)) {
    if (c.empty() || c == ".")
      continue;
    if (c == "..") {
      // A ".." with nothing before it is dropped, so "/../usr" gives "/usr".
      if (!kept.empty())
        kept.pop_back();
      continue;
    }
    kept.push_back(c);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); i++)
    out += (i > 0 ? "/" : "") + kept[i];
  // Only a relative name can end up empty, as "a/.." does; it stands for the current folder.
  if (out.empty())
    return g_strdup(".");
  return g_strdup(out.c_str());
}

// Takes off the anchor the levels its kind has below the part shared with the wanted kind, then
// adds the wanted kind's remainder. For "/opt/q/bin" as the bin folder and the data folder wanted,
// "/usr/bin" and "/usr/share" share 2 components, head is 4 - (3 - 2) = 3, and "/opt/q" plus
// "/share" results.
gchar *_folvan_relocation_compute(const gchar *anchor_dir, FolvanRelocationDir anchor_kind,
                                  FolvanRelocationDir kind)
{
  g_return_val_if_fail(anchor_dir != nullptr, nullptr);
  g_return_val_if_fail(anchor_kind < FOLVAN_RELOCATION_N_DIRS && kind < FOLVAN_RELOCATION_N_DIRS,
                       nullptr);
  folvan::CharPtr a(_folvan_relocation_normalize(kKinds[anchor_kind].fallback));
  folvan::CharPtr t(_folvan_relocation_normalize(kKinds[kind].fallback));
  folvan::CharPtr actual(_folvan_relocation_normalize(anchor_dir));
  auto A = split(a.get()), T = split(t.get()), M = split(actual.get());
  size_t c = 0;
  while (c < A.size() && c < T.size() && A[c] == T[c])
    c++;
  // Signed on purpose of the subtraction below: for an anchor of "/" head can fall to 0 or less,
  // and the loop then adds nothing instead of wrapping round.
  const long d = (long)A.size(), n = (long)T.size(), m = (long)M.size();
  const long head = m - (d - (long)c);
  std::string out;
  for (long i = 0; i < head; i++)
    out += (i > 0 ? "/" : "") + M[(size_t)i];
  // Added even if no components follow, so asking for the prefix from "/opt/q/bin" gives "/opt/q/"
  // with its slash.
  out += "/";
  for (long i = (long)c; i < n; i++)
    out += (i > (long)c ? "/" : "") + T[(size_t)i];
  return g_strdup(out.c_str());
}

// Computes a folder on first request and returns the cached, borrowed string afterwards. A call
// before folvan_relocation_init settles the anchor with an empty program name and the bin kind,
// and init cannot move it later.
const gchar *folvan_relocation_get_dir(FolvanRelocationDir kind)
{
  g_return_val_if_fail(kind < FOLVAN_RELOCATION_N_DIRS, nullptr);
  State &s = state();
  if (s.dirs[kind] == nullptr) {
    find_anchor(s);
    s.dirs[kind] = _folvan_relocation_compute(s.anchor.c_str(), s.anchor_stands_for, kind);
    // Overwrites any inherited value, so child processes see the folders of this installation.
    g_setenv(kKinds[kind].variable, s.dirs[kind], TRUE);
  }
  return s.dirs[kind];
}

// Only the first call has an effect; the arguments of later ones are ignored.
void folvan_relocation_init(const gchar *program_name, FolvanRelocationDir anchor_kind)
{
  State &s = state();
  if (s.initialised)
    return;
  s.initialised = true;
  s.program_name = program_name != nullptr ? program_name : "";
  s.anchor_kind = anchor_kind;
  for (int k = 0; k < FOLVAN_RELOCATION_N_DIRS; k++)
    folvan_relocation_get_dir((FolvanRelocationDir)k);

  // The computed prefix keeps a trailing "/" when the anchor is the prefix itself; an
  // installation under /usr is the platform's own and needs no folders of its own.
  folvan::CharPtr prefix(_folvan_relocation_normalize(s.dirs[FOLVAN_RELOCATION_PREFIXDIR]));
  if (strcmp(prefix.get(), "/usr") == 0)
    return;
  const std::string data = folvan_relocation_get_dir(FOLVAN_RELOCATION_DATADIR);
  const std::string sysconf = folvan_relocation_get_dir(FOLVAN_RELOCATION_SYSCONFDIR);
  // The user's folder goes in first so that its files win over the installation's in a lookup. The
  // push copies the path, so user may be freed on return.
  auto push_user_then = [](PexaResourceType type, const std::string &dir) {
    folvan::CharPtr user(pexa_resource_save_location(type, "", FALSE));
    extra_resource_push_path(type, user.get());
    extra_resource_push_path(type, dir.c_str());
  };
  push_user_then(PEXA_RESOURCE_DATA, data);
  push_user_then(PEXA_RESOURCE_CONFIG, sysconf + "/xdg");
  push_user_then(PEXA_RESOURCE_ICONS, data + "/icons");
  push_user_then(PEXA_RESOURCE_THEMES, data + "/themes");
}

void extra_resource_push_path(PexaResourceType type, const gchar *path)
{
  if (!valid_type(type))
    return;
  g_return_if_fail(path != nullptr);
  std::string p(path);
  // Lookups add their own "/" before the file name, and equal folders must compare equal when
  // merged. The size test keeps the root folder as "/".
  while (p.size() > 1 && p.back() == '/')
    p.pop_back();
  state().extra[type].push_back(p);
}

gchar *extra_resource_lookup(PexaResourceType type, const gchar *filename)
{
  if (!valid_type(type))
    return nullptr;
  g_return_val_if_fail(filename != nullptr && strlen(filename) > 0, nullptr);
  // The first folder holding the file decides; the platform is asked only if none does.
  for (const auto &dir : state().extra[type]) {
    std::string full = dir + "/" + filename;
    if (pexa_resource_exists_as(full.c_str(), filename))
      return g_strdup(full.c_str());
  }
  return pexa_resource_lookup(type, filename);
}

gchar **extra_resource_lookup_all(PexaResourceType type, const gchar *filename)
{
  if (!valid_type(type))
    return nullptr;
  g_return_val_if_fail(filename != nullptr && strlen(filename) > 0, nullptr);
  std::vector<std::string> hits;
  for (const auto &dir : state().extra[type]) {
    std::string full = dir + "/" + filename;
    if (pexa_resource_exists_as(full.c_str(), filename))
      hits.push_back(full);
  }
  // The platform may report a path already found here; the merge keeps the earlier one, so the
  // extra folders stay in front.
  merge_unique(hits, pexa_resource_lookup_all(type, filename));
  return to_strv(hits);
}

gchar **extra_resource_match(PexaResourceType type, const gchar *pattern, gboolean unique)
{
  if (!valid_type(type))
    return nullptr;
  g_return_val_if_fail(pattern != nullptr, nullptr);
  std::vector<std::string> hits;
  for (const auto &dir : state().extra[type]) {
    folvan::StrvPtr found(pexa_resource_match_in(dir.c_str(), pattern));
    for (gchar **f = found.get(); *f != nullptr; f++)
      hits.emplace_back(*f);
  }
  // unique reaches only the platform's search, but identical result texts are merged whatever its
  // value.
  merge_unique(hits, pexa_resource_match(type, pattern, unique));
  return to_strv(hits);
}

gchar **extra_resource_dirs(PexaResourceType type)
{
  if (!valid_type(type))
    return nullptr;
  // A copy, because merge_unique rewrites the vector it is given and the stored search list must
  // not gain the platform's folders.
  std::vector<std::string> dirs = state().extra[type];
  merge_unique(dirs, pexa_resource_dirs(type));
  return to_strv(dirs);
}
