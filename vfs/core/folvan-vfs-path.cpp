// Interned, shared-prefix path nodes and their text forms.

#include "vfs/core/folvan-vfs-path.h"
#include "vfs/core/folvan-vfs-path-private.h"

#include <glib/gi18n-lib.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pexa/pexa-error.h"
#include "pexa/pexa-util.h"
#include "vfs/core/folvan-vfs-error-private.h"

namespace {

// The home prefix nodes and the trash root, created at init before any worker thread.
FolvanVfsPath **home_components = nullptr;
guint n_home_components = 0;
FolvanVfsPath *home_block = nullptr; /* one allocation holding every home node */
gsize home_block_stride = 0;
FolvanVfsPath *_folvan_vfs_path_trash_root = nullptr;
FolvanVfsTrashResolver trash_resolver = nullptr;

constexpr gint kCountMask = 0x3fffffff;

inline gchar *name_of(FolvanVfsPath *p) { return reinterpret_cast<gchar *>(p + 1); }

// Room for a name rounded up to a multiple of four bytes, with at least one NUL.
inline gsize name_room(gsize len) { return (len + 4) & ~gsize(3); }

// The hash of the last component: the scheme, then h * 31 + c over its signed bytes.
guint name_hash(gint scheme, const gchar *s)
{
  guint h = (guint)scheme + (guint)(gint)(signed char)*s;
  if (*s != '\0')
    for (s++; *s != '\0'; s++)
      h = h * 31u + (guint)(gint)(signed char)*s;
  return h;
}

// Every node keeps 24 bits of a hash over its whole name, so that hash tables of paths do not
// collide on the names that recur in every tree ("src", "README", "index.html").
guint chain_hash(const FolvanVfsPath *parent, const gchar *name)
{
  guint up = parent != nullptr ? parent->prefix_hash : 0;
  guint h = (up * 16777619u) ^ name_hash(0, name);
  return (h ^ (h >> 24)) & 0xffffffu;
}

// One allocation per node with its name inline (the system allocator measured faster and
// smaller here than the slice allocator).
FolvanVfsPath *node_new(FolvanVfsPath *parent, const gchar *name, gsize len, gint scheme)
{
  gsize room = name_room(len);
  auto *p = static_cast<FolvanVfsPath *>(g_malloc(sizeof(FolvanVfsPath) + room));
  p->ref_count = 1 | scheme;
  p->parent = parent;
  p->type_hint = 0;
  gchar *n = name_of(p);
  memset(n + room - 4, 0, 4); /* zero the last word, so NULs pad the name */
  memcpy(n, name, len);
  n[len] = '\0';
  p->prefix_hash = chain_hash(parent, n);
  return p;
}

// The home component that continues parent with name, or nullptr.
FolvanVfsPath *home_child(FolvanVfsPath *parent, std::string_view name)
{
  for (guint k = 0; k + 1 < n_home_components; k++) {
    if (home_components[k] != parent)
      continue;
    FolvanVfsPath *next = home_components[k + 1];
    const gchar *n = name_of(next);
    if (strlen(n) == name.size() && memcmp(n, name.data(), name.size()) == 0)
      return next;
    return nullptr;
  }
  return nullptr;
}

// Names equal, compared a word at a time thanks to the NUL padding.
bool names_equal(const FolvanVfsPath *a, const FolvanVfsPath *b)
{
  const auto *x = reinterpret_cast<const char *>(a + 1);
  const auto *y = reinterpret_cast<const char *>(b + 1);
  for (;; x += 4, y += 4) {
    guint32 w, v;
    memcpy(&w, x, 4);
    memcpy(&v, y, 4);
    if (w != v)
      return false;
    // A word with a NUL byte ends the name; padding after it is all NUL in both.
    if (((w - 0x01010101u) & ~w & 0x80808080u) != 0)
      return true;
  }
}

gint scheme_of(const FolvanVfsPath *p) { return g_atomic_int_get(&p->ref_count) & FOLVAN_VFS_PATH_SCHEME_MASK; }

// The next component of a "/"-separated name at or after pos (runs of "/" skipped), advancing
// pos past it; empty at the end.
std::string_view next_component(std::string_view text, size_t &pos)
{
  while (pos < text.size() && text[pos] == '/')
    pos++;
  size_t end = text.find('/', pos);
  if (end == std::string_view::npos)
    end = text.size();
  std::string_view comp = text.substr(pos, end - pos);
  pos = end;
  return comp;
}

// Builds the components of an absolute name below start (which the caller passes with a
// reference it gives away); interns home components when start is the file-system root.
FolvanVfsPath *build_below(FolvanVfsPath *start, std::string_view text)
{
  FolvanVfsPath *cur = start;
  const gint scheme = scheme_of(start);
  size_t pos = 0;
  for (std::string_view name; !(name = next_component(text, pos)).empty();) {
    FolvanVfsPath *next = scheme == FOLVAN_VFS_PATH_SCHEME_FILE ? home_child(cur, name) : nullptr;
    if (next != nullptr) {
      folvan_vfs_path_ref(next);
      folvan_vfs_path_unref(cur);
    } else {
      next = node_new(cur, name.data(), name.size(), scheme); /* takes over the reference on cur */
    }
    cur = next;
  }
  return cur;
}

// The folder of the last absolute file name each thread turned into a path, with a reference
// on its node. Names arrive in clusters (a folder's entries, a recursive walk, a pasted list),
// so the next name usually lies in the same folder or near it: the shared part is found by
// comparing texts and reused by walking up parents, and every folder of a walk ends up as one
// node. The references are released when the thread ends or the layer shuts down.
struct LastFolder {
  std::string text;             /* canonical, "" for the root */
  guint depth = 0;              /* components in text */
  FolvanVfsPath *node = nullptr; /* owned reference */
  LastFolder();
  ~LastFolder();
};

GMutex g_last_lock;
std::vector<LastFolder *> *g_last_folders = nullptr; /* every thread's cache, under the lock */

LastFolder::LastFolder()
{
  g_mutex_lock(&g_last_lock);
  if (g_last_folders == nullptr)
    g_last_folders = new std::vector<LastFolder *>;
  g_last_folders->push_back(this);
  g_mutex_unlock(&g_last_lock);
}

LastFolder::~LastFolder()
{
  g_mutex_lock(&g_last_lock);
  if (node != nullptr)
    folvan_vfs_path_unref(node);
  node = nullptr;
  auto &v = *g_last_folders;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  g_mutex_unlock(&g_last_lock);
}

void release_last_folders()
{
  g_mutex_lock(&g_last_lock);
  if (g_last_folders != nullptr)
    for (LastFolder *l : *g_last_folders) {
      if (l->node != nullptr)
        folvan_vfs_path_unref(l->node);
      l->node = nullptr;
      l->text.clear();
      l->depth = 0;
    }
  g_mutex_unlock(&g_last_lock);
}

thread_local LastFolder tl_last;

guint count_slashes(std::string_view text) { return (guint)std::count(text.begin(), text.end(), '/'); }

bool is_dot_name(const gchar *name, size_t len)
{
  return (len == 1 && name[0] == '.') || (len == 2 && name[0] == '.' && name[1] == '.');
}

// Remembers the folder of path (a new file-scheme path) for the next name.
void remember_folder(LastFolder &last, FolvanVfsPath *path, std::string_view text)
{
  FolvanVfsPath *folder = path->parent;
  if (folder == nullptr || folder == last.node)
    return;
  size_t slash = text.rfind('/');
  FolvanVfsPath *old = last.node;
  last.node = folvan_vfs_path_ref(folder);
  last.text.assign(text.data(), slash);
  last.depth = count_slashes(last.text);
  if (old != nullptr)
    folvan_vfs_path_unref(old);
}

// A new path for a canonical absolute file name (no "//", ".", ".." or trailing "/").
FolvanVfsPath *path_for_canonical(std::string_view text)
{
  LastFolder &last = tl_last;
  FolvanVfsPath *start = nullptr;
  std::string_view rest = text;
  if (last.node != nullptr) {
    // The longest prefix of whole components that the name shares with the folder.
    const std::string &old = last.text;
    size_t m = 0, n = std::min(old.size(), text.size());
    while (m < n && old[m] == text[m])
      m++;
    size_t j;
    if (m == old.size() && (m == text.size() || text[m] == '/'))
      j = m; /* the folder is the name or one of its ancestors */
    else if (m == text.size() && old[m] == '/')
      j = m; /* the name is an ancestor of the folder */
    else
      j = std::string_view(text.data(), m).rfind('/');
    if (j == std::string_view::npos)
      j = 0;
    guint common = count_slashes(text.substr(0, j));
    FolvanVfsPath *anc = last.node;
    for (guint k = last.depth; k > common; k--)
      anc = anc->parent;
    start = folvan_vfs_path_ref(anc);
    rest = text.substr(j);
  }
  if (start == nullptr)
    start = folvan_vfs_path_get_for_root();
  FolvanVfsPath *path = build_below(start, rest);
  remember_folder(last, path, text);
  return path;
}

// The common case: a name in the folder of the previous one. Returns nullptr when it is not.
FolvanVfsPath *path_in_last_folder(const gchar *identifier)
{
  LastFolder &last = tl_last;
  if (last.node == nullptr)
    return nullptr;
  const size_t flen = last.text.size();
  const size_t total = strlen(identifier);
  if (total <= flen + 1 || identifier[flen] != '/' || memcmp(identifier, last.text.data(), flen) != 0)
    return nullptr;
  const gchar *name = identifier + flen + 1;
  size_t len = total - flen - 1;
  if (len == 0 || memchr(name, '/', len) != nullptr || is_dot_name(name, len))
    return nullptr;
  if (FolvanVfsPath *home = home_child(last.node, std::string_view(name, len)))
    return folvan_vfs_path_ref(home);
  return node_new(folvan_vfs_path_ref(last.node), name, len, FOLVAN_VFS_PATH_SCHEME_FILE);
}

// True when an absolute name is already canonical (the common case, no copy needed).
bool is_canonical(const gchar *name)
{
  for (const gchar *s = name; *s != '\0'; s++) {
    if (*s != '/')
      continue;
    char next = s[1];
    if (next == '/' || (next == '\0' && s != name))
      return false;
    if (next == '.' && (s[2] == '/' || s[2] == '\0' || (s[2] == '.' && (s[3] == '/' || s[3] == '\0'))))
      return false;
  }
  return true;
}

void set_bad_uri(GError **error, const gchar *identifier)
{
  g_set_error(error, G_CONVERT_ERROR, G_CONVERT_ERROR_BAD_URI, _("The URI \"%s\" is invalid"),
              identifier);
}

// A trash name must stay inside the trash: "." and ".." components are refused.
bool has_dot_component(const gchar *name)
{
  std::string_view text(name);
  size_t pos = 0;
  for (std::string_view comp; !(comp = next_component(text, pos)).empty();)
    if (comp == "." || comp == "..")
      return true;
  return false;
}

constexpr bool path_safe(unsigned char c)
{
  if (c < 0x20 || c >= 0x7f)
    return false;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  return strchr("!$&'()*+,-./:=@_~", c) != nullptr;
}

} // namespace

G_DEFINE_BOXED_TYPE(FolvanVfsPath, folvan_vfs_path, folvan_vfs_path_ref, folvan_vfs_path_unref)
G_DEFINE_BOXED_TYPE(FolvanVfsPathList, folvan_vfs_path_list, folvan_vfs_path_list_copy,
                    folvan_vfs_path_list_free)

FolvanVfsPath *folvan_vfs_path_new(const gchar *identifier, GError **error)
{
  g_return_val_if_fail(identifier != nullptr, nullptr);
  g_return_val_if_fail(error == nullptr || *error == nullptr, nullptr);

  folvan::CharPtr filename;
  if (*identifier == '/') {
    if (FolvanVfsPath *path = path_in_last_folder(identifier))
      return path;
    if (is_canonical(identifier))
      return path_for_canonical(identifier);
  }
  if (*identifier == '/') {
    filename.reset(folvan_vfs_canonicalize_filename(identifier));
  } else if (gchar *decoded = g_filename_from_uri(identifier, nullptr, nullptr)) {
    // Decoded file URIs are canonicalised too: file:///tmp/../etc names /etc.
    filename.reset(folvan_vfs_canonicalize_filename(decoded));
    g_free(decoded);
  }
  if (filename) {
    std::string_view text(filename.get());
    while (text.size() > 1 && text.back() == '/')
      text.remove_suffix(1);
    return path_for_canonical(text);
  }
  FolvanVfsPath *start;
  if (strncmp(identifier, "trash:", 6) == 0) {
    const gchar *rest = identifier + 6;
    while (*rest == '/')
      rest++;
    if (*rest == '\0')
      return folvan_vfs_path_get_for_trash();
    folvan::CharPtr uri(g_strconcat("file:/", rest, nullptr));
    filename.reset(g_filename_from_uri(uri.get(), nullptr, nullptr));
    if (!filename || has_dot_component(filename.get())) {
      set_bad_uri(error, identifier);
      return nullptr;
    }
    start = folvan_vfs_path_get_for_trash();
  } else {
    set_bad_uri(error, identifier);
    return nullptr;
  }
  return build_below(start, filename.get());
}

FolvanVfsPath *folvan_vfs_path_relative(FolvanVfsPath *parent, const gchar *name)
{
  g_return_val_if_fail(parent != nullptr, nullptr);
  g_return_val_if_fail(name != nullptr, nullptr);
  g_return_val_if_fail(*name != '\0', nullptr);
  g_return_val_if_fail(strchr(name, '/') == nullptr, nullptr);

  if (scheme_of(parent) == FOLVAN_VFS_PATH_SCHEME_FILE)
    if (FolvanVfsPath *home = home_child(parent, name))
      return folvan_vfs_path_ref(home);
  return node_new(folvan_vfs_path_ref(parent), name, strlen(name), scheme_of(parent));
}

FolvanVfsPath *folvan_vfs_path_get_for_root(void)
{
  g_return_val_if_fail(home_components != nullptr, nullptr);
  return folvan_vfs_path_ref(home_components[0]);
}

FolvanVfsPath *folvan_vfs_path_get_for_home(void)
{
  g_return_val_if_fail(home_components != nullptr, nullptr);
  return folvan_vfs_path_ref(home_components[n_home_components - 1]);
}

FolvanVfsPath *folvan_vfs_path_get_for_trash(void)
{
  g_return_val_if_fail(_folvan_vfs_path_trash_root != nullptr, nullptr);
  return folvan_vfs_path_ref(_folvan_vfs_path_trash_root);
}

FolvanVfsPath *folvan_vfs_path_ref(FolvanVfsPath *path)
{
  g_return_val_if_fail(path != nullptr, nullptr);
  g_atomic_int_inc(&path->ref_count);
  return path;
}

void folvan_vfs_path_unref(FolvanVfsPath *path)
{
  g_return_if_fail(path != nullptr);
  while (path != nullptr) {
    // The scheme bit sits above the count, so an atomic add of -1 touches the count alone.
    gint old = g_atomic_int_add(&path->ref_count, -1);
    if ((old & kCountMask) != 1)
      return;
    FolvanVfsPath *parent = path->parent;
    g_free(path);
    path = parent;
  }
}

gboolean folvan_vfs_path_is_home(const FolvanVfsPath *path)
{
  g_return_val_if_fail(path != nullptr, FALSE);
  return home_components != nullptr && path == home_components[n_home_components - 1];
}

gboolean folvan_vfs_path_is_ancestor(const FolvanVfsPath *path, const FolvanVfsPath *ancestor)
{
  g_return_val_if_fail(path != nullptr, FALSE);
  g_return_val_if_fail(ancestor != nullptr, FALSE);
  for (const FolvanVfsPath *p = path->parent; p != nullptr; p = p->parent)
    if (folvan_vfs_path_equal(p, ancestor))
      return TRUE;
  return FALSE;
}

guint folvan_vfs_path_hash(gconstpointer data)
{
  g_return_val_if_fail(data != nullptr, 0);
  const auto *path = static_cast<const FolvanVfsPath *>(data);
  guint h = name_hash(scheme_of(path), folvan_vfs_path_get_name(path));
  // Mixed with the parent's whole-name hash: equal paths have equal parents by content.
  if (path->parent != nullptr)
    h ^= path->parent->prefix_hash * 0x9e3779b1u;
  return h;
}

gboolean folvan_vfs_path_equal(gconstpointer pa, gconstpointer pb)
{
  g_return_val_if_fail(pa != nullptr, FALSE);
  g_return_val_if_fail(pb != nullptr, FALSE);
  const auto *a = static_cast<const FolvanVfsPath *>(pa);
  const auto *b = static_cast<const FolvanVfsPath *>(pb);
  if (scheme_of(a) != scheme_of(b))
    return FALSE;
  for (;;) {
    if (a == b)
      return TRUE;
    if (a->prefix_hash != b->prefix_hash || !names_equal(a, b))
      return FALSE;
    a = a->parent;
    b = b->parent;
    if ((a == nullptr) != (b == nullptr))
      return FALSE;
    if (a == nullptr)
      return TRUE;
  }
}

gchar *folvan_vfs_path_dup_display_name(const FolvanVfsPath *path)
{
  g_return_val_if_fail(path != nullptr, nullptr);
  return g_filename_display_name(folvan_vfs_path_get_name(path));
}

gint folvan_vfs_path_to_string(const FolvanVfsPath *path, gchar *buffer, gsize bufsize,
                               GError **error)
{
  g_return_val_if_fail(path != nullptr, -1);
  g_return_val_if_fail(buffer != nullptr, -1);
  g_return_val_if_fail(bufsize > 0, -1);
  g_return_val_if_fail(error == nullptr || *error == nullptr, -1);

  gsize need = 2;
  if (path->parent != nullptr) {
    need = 1;
    for (const FolvanVfsPath *p = path; p->parent != nullptr; p = p->parent)
      need += strlen(folvan_vfs_path_get_name(p)) + 1;
  }
  if (bufsize < need || need > (gsize)G_MAXINT) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_NAMETOOLONG,
                        _("Path too long to fit into buffer"));
    return -1;
  }
  if (path->parent == nullptr) {
    buffer[0] = '/';
    buffer[1] = '\0';
    return 2;
  }
  // Fill from the end: the last component goes last.
  gchar *end = buffer + need - 1;
  *end = '\0';
  for (const FolvanVfsPath *p = path; p->parent != nullptr; p = p->parent) {
    const gchar *name = folvan_vfs_path_get_name(p);
    gsize len = strlen(name);
    end -= len;
    memcpy(end, name, len);
    *--end = '/';
  }
  return (gint)need;
}

gchar *folvan_vfs_path_dup_string(const FolvanVfsPath *path)
{
  g_return_val_if_fail(path != nullptr, nullptr);
  gsize need = 2;
  if (path->parent != nullptr) {
    need = 1;
    for (const FolvanVfsPath *p = path; p->parent != nullptr; p = p->parent)
      need += strlen(folvan_vfs_path_get_name(p)) + 1;
  }
  auto *buf = static_cast<gchar *>(g_malloc(need));
  folvan_vfs_path_to_string(path, buf, need, nullptr);
  return buf;
}

namespace {

gsize uri_length(const FolvanVfsPath *path)
{
  gsize len = scheme_of(path) == FOLVAN_VFS_PATH_SCHEME_TRASH ? 9 : 8;
  bool first = true;
  for (const FolvanVfsPath *p = path; p->parent != nullptr; p = p->parent) {
    for (const guchar *s = (const guchar *)folvan_vfs_path_get_name(p); *s != '\0'; s++)
      len += path_safe(*s) ? 1 : 3;
    if (!first)
      len++;
    first = false;
  }
  return len;
}

void write_uri(const FolvanVfsPath *path, gchar *buffer, gsize length)
{
  static constexpr char hex[] = "0123456789ABCDEF";
  const bool trash = scheme_of(path) == FOLVAN_VFS_PATH_SCHEME_TRASH;
  memcpy(buffer, trash ? "trash:///" : "file:///", trash ? 9 : 8);
  gchar *end = buffer + length;
  *end = '\0';
  bool last = true;
  for (const FolvanVfsPath *p = path; p->parent != nullptr; p = p->parent) {
    if (!last)
      *--end = '/';
    last = false;
    const guchar *name = (const guchar *)folvan_vfs_path_get_name(p);
    for (const guchar *s = name + strlen((const gchar *)name); s-- > name;) {
      if (path_safe(*s)) {
        *--end = (gchar)*s;
      } else {
        *--end = hex[*s & 0xf];
        *--end = hex[*s >> 4];
        *--end = '%';
      }
    }
  }
}

} // namespace

gint folvan_vfs_path_to_uri(const FolvanVfsPath *path, gchar *buffer, gsize bufsize,
                            GError **error)
{
  g_return_val_if_fail(path != nullptr, -1);
  g_return_val_if_fail(buffer != nullptr, -1);
  g_return_val_if_fail(bufsize > 0, -1);
  g_return_val_if_fail(error == nullptr || *error == nullptr, -1);
  gsize length = uri_length(path);
  if (bufsize < length + 1 || length + 1 > (gsize)G_MAXINT) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_NAMETOOLONG,
                        _("URI too long to fit into buffer"));
    return -1;
  }
  write_uri(path, buffer, length);
  return (gint)(length + 1);
}

gchar *folvan_vfs_path_dup_uri(const FolvanVfsPath *path)
{
  g_return_val_if_fail(path != nullptr, nullptr);
  gsize length = uri_length(path);
  auto *buf = static_cast<gchar *>(g_malloc(length + 1));
  write_uri(path, buf, length);
  return buf;
}

FolvanVfsPathList *folvan_vfs_path_list_from_string(const gchar *text, GError **error)
{
  g_return_val_if_fail(error == nullptr || *error == nullptr, nullptr);
  if (text == nullptr)
    return nullptr;
  GList *out = nullptr;
  const gchar *s = text;
  while (*s != '\0') {
    const gchar *nl = strchr(s, '\n');
    const gchar *line_end = nl != nullptr ? nl : s + strlen(s);
    if (*s != '#') {
      const gchar *b = s;
      while (b < line_end && g_ascii_isspace(*b))
        b++;
      const gchar *e = b;
      while (e < line_end && *e != '\r')
        e++;
      while (e > b && g_ascii_isspace(e[-1]))
        e--;
      if (e - b >= 2) {
        std::string line(b, (size_t)(e - b));
        FolvanVfsPath *path = folvan_vfs_path_new(line.c_str(), error);
        if (path == nullptr) {
          folvan_vfs_path_list_free(out);
          return nullptr;
        }
        out = g_list_prepend(out, path);
      }
    }
    if (nl == nullptr)
      break;
    s = nl + 1;
  }
  return g_list_reverse(out);
}

gchar *folvan_vfs_path_list_to_string(FolvanVfsPathList *list)
{
  GString *out = g_string_sized_new(513);
  for (GList *l = list; l != nullptr; l = l->next) {
    auto *path = static_cast<FolvanVfsPath *>(l->data);
    // A plain name is written only when the reader gives it back unchanged: no line breaks,
    // and no white space at the end, which the reader trims.
    bool plain = scheme_of(path) == FOLVAN_VFS_PATH_SCHEME_FILE;
    for (const FolvanVfsPath *p = path; plain && p->parent != nullptr; p = p->parent)
      plain = strpbrk(folvan_vfs_path_get_name(p), "\r\n") == nullptr;
    if (plain && path->parent != nullptr) {
      const gchar *last = folvan_vfs_path_get_name(path);
      plain = !g_ascii_isspace(last[strlen(last) - 1]);
    }
    folvan::CharPtr text(plain ? folvan_vfs_path_dup_string(path) : folvan_vfs_path_dup_uri(path));
    if (l != list)
      g_string_append_c(out, '\n');
    g_string_append(out, text.get());
  }
  return g_string_free(out, FALSE);
}

FolvanVfsPathList *folvan_vfs_path_list_append(FolvanVfsPathList *list, FolvanVfsPath *path)
{
  g_return_val_if_fail(path != nullptr, list);
  return g_list_append(list, folvan_vfs_path_ref(path));
}

FolvanVfsPathList *folvan_vfs_path_list_prepend(FolvanVfsPathList *list, FolvanVfsPath *path)
{
  g_return_val_if_fail(path != nullptr, list);
  return g_list_prepend(list, folvan_vfs_path_ref(path));
}

FolvanVfsPathList *folvan_vfs_path_list_copy(FolvanVfsPathList *list)
{
  GList *copy = g_list_copy(list);
  for (GList *l = copy; l != nullptr; l = l->next)
    folvan_vfs_path_ref(static_cast<FolvanVfsPath *>(l->data));
  return copy;
}

void folvan_vfs_path_list_free(FolvanVfsPathList *list)
{
  for (GList *l = list; l != nullptr; l = l->next)
    folvan_vfs_path_unref(static_cast<FolvanVfsPath *>(l->data));
  g_list_free(list);
}

gchar *folvan_vfs_canonicalize_filename(const gchar *filename)
{
  g_return_val_if_fail(filename != nullptr, nullptr);
  const bool absolute = *filename == '/';
  // Split into components, resolving "." and ".." against what came before.
  std::vector<std::string_view> parts;
  std::string_view text(filename);
  size_t pos = 0;
  bool trailing_slash = false;
  for (std::string_view comp; !(comp = next_component(text, pos)).empty();) {
    trailing_slash = false;
    if (comp == ".")
      continue;
    if (comp == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(comp); /* a relative name keeps its leading ".." */
      continue;
    }
    parts.push_back(comp);
    trailing_slash = pos < text.size();
  }
  std::string out;
  if (absolute)
    out = "/";
  for (size_t i = 0; i < parts.size(); i++) {
    if (i > 0)
      out += '/';
    out += parts[i];
  }
  if (trailing_slash && !parts.empty() && parts.back() != "..")
    out += '/';
  if (out.empty())
    return g_strdup(".");
  return g_strdup(out.c_str());
}

FolvanVfsPath *_folvan_vfs_path_translate(FolvanVfsPath *path, FolvanVfsPathScheme dest,
                                          GError **error)
{
  g_return_val_if_fail(path != nullptr, nullptr);
  g_return_val_if_fail(error == nullptr || *error == nullptr, nullptr);
  if (scheme_of(path) == (gint)dest)
    return folvan_vfs_path_ref(path);
  if (scheme_of(path) == FOLVAN_VFS_PATH_SCHEME_TRASH && dest == FOLVAN_VFS_PATH_SCHEME_FILE) {
    folvan::CharPtr local(_folvan_vfs_path_translate_dup_string(path, dest, error));
    return local ? folvan_vfs_path_new(local.get(), error) : nullptr;
  }
  pexa_set_error_from_errno(error, EINVAL, nullptr);
  return nullptr;
}

gchar *_folvan_vfs_path_translate_dup_string(FolvanVfsPath *path, FolvanVfsPathScheme dest,
                                             GError **error)
{
  g_return_val_if_fail(path != nullptr, nullptr);
  g_return_val_if_fail(error == nullptr || *error == nullptr, nullptr);
  if (dest == FOLVAN_VFS_PATH_SCHEME_FILE) {
    if (scheme_of(path) == FOLVAN_VFS_PATH_SCHEME_FILE)
      return folvan_vfs_path_dup_string(path);
    if (trash_resolver == nullptr) {
      _folvan_vfs_set_g_error_not_supported(error);
      return nullptr;
    }
    return trash_resolver(path, error);
  }
  folvan::PathPtr translated(_folvan_vfs_path_translate(path, dest, error));
  return translated ? folvan_vfs_path_dup_string(translated.get()) : nullptr;
}

void _folvan_vfs_path_set_trash_resolver(FolvanVfsTrashResolver resolver)
{
  trash_resolver = resolver;
}

void _folvan_vfs_path_init(void)
{
  folvan::StrvPtr pieces(g_strsplit(pexa_get_homedir(), "/", -1));
  std::vector<const gchar *> names{"/"};
  for (gchar **p = pieces.get(); *p != nullptr; p++)
    if (**p != '\0')
      names.push_back(*p);
  n_home_components = (guint)names.size();

  // Every home node in one block, each slot as large as the longest name needs.
  gsize longest = 0;
  for (const gchar *n : names)
    longest = MAX(longest, strlen(n));
  home_block_stride = sizeof(FolvanVfsPath) + name_room(longest);
  home_block_stride = (home_block_stride + alignof(FolvanVfsPath) - 1) & ~(alignof(FolvanVfsPath) - 1);
  home_block = static_cast<FolvanVfsPath *>(g_malloc0(home_block_stride * n_home_components));
  home_components = g_new0(FolvanVfsPath *, n_home_components);
  guint n = 0;
  for (; n < names.size(); n++) {
    auto *p = reinterpret_cast<FolvanVfsPath *>(reinterpret_cast<gchar *>(home_block) + n * home_block_stride);
    p->ref_count = 1;
    p->parent = n > 0 ? home_components[n - 1] : nullptr;
    p->type_hint = 4; /* every home component is a folder */
    strcpy(name_of(p), names[n]);
    p->prefix_hash = n > 0 ? chain_hash(p->parent, names[n]) : 0;
    home_components[n] = p;
  }
  if (n_home_components != n)
    g_warning("%s: assertion '%s' failed", G_STRFUNC, "n_home_components == n + 1");
  _folvan_vfs_path_trash_root = node_new(nullptr, "/", 1, FOLVAN_VFS_PATH_SCHEME_TRASH);
}

void _folvan_vfs_path_shutdown(void)
{
  release_last_folders();
  for (guint n = 0; n < n_home_components; n++)
    if (home_components[n]->ref_count != 1)
      g_warning("%s: assertion '%s' failed (%s: %d)", G_STRFUNC,
                "home_components[n]->ref_count == 1", name_of(home_components[n]),
                home_components[n]->ref_count);
  if (_folvan_vfs_path_trash_root->ref_count != (1 | FOLVAN_VFS_PATH_SCHEME_TRASH))
    g_warning("%s: assertion '%s' failed", G_STRFUNC,
              "_folvan_vfs_path_trash_root->ref_count == (1 | FOLVAN_VFS_PATH_SCHEME_TRASH)");
  g_free(home_block);
  g_free(home_components);
  g_free(_folvan_vfs_path_trash_root);
  home_block = nullptr;
  home_components = nullptr;
  n_home_components = 0;
  _folvan_vfs_path_trash_root = nullptr;
}

gchar *folvan_vfs_path_dup_local_string(FolvanVfsPath *path, GError **error)
{
  g_return_val_if_fail(path != nullptr, nullptr);
  return _folvan_vfs_path_translate_dup_string(path, FOLVAN_VFS_PATH_SCHEME_FILE, error);
}
