// FolvanVfsMimeCache: a folder's "mime.cache", mapped and answered in place. Two layouts are
// read: format 1.0 (suffixes in a forward tree from their first character, one type per node)
// and formats 1.1 and 1.2, which current desktops write (weighted literal and glob entries, a
// tree of reversed suffixes whose leaves carry a type, a weight and a case-sensitive flag).
//
// The file comes from outside, so opening it walks every list and tree once and checks each
// offset, count and text terminator against the mapping; a tree node reached twice (a cycle
// or a shared child) or magic nested deeper than kMaxMagicDepth refuses the file. After that
// the lookups read the mapping without further checks.

#include "vfs/mime/folvan-vfs-mime-cache.h"
#include "vfs/mime/folvan-vfs-mime-cache-private.h"
#include "pexa/pexa-file.h"

#include <cstring>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

#include "base/folvan-owned.h"

namespace
{

constexpr guint32 kMaxMagicDepth = 64;
constexpr gsize kHeaderSize = 32;
constexpr gsize kSuffixNodeSize = 16;   /* 1.0: character, type, children, first child */
constexpr gsize kReverseNodeSize = 12;  /* 1.2: character, children, first child; leaf: 0, type, weight */
constexpr guint32 kCaseSensitive = 0x100;
constexpr gsize kMatchSize = 16;
constexpr gsize kMatchletSize = 32;

enum HeaderField : gsize {
  kAliasList = 4,
  kParentList = 8,
  kLiteralList = 12,
  kSuffixTree = 16,
  kGlobList = 20,
  kMagicList = 24,
};

} // namespace

struct _FolvanVfsMimeCache {
  FolvanVfsMimeProvider __parent__;

  const guint8 *data; /* the mapping, or a heap copy when owned_copy */
  gsize length;
  gboolean owned_copy;
  gboolean weighted;           /* format 1.1 or 1.2 */
  std::vector<guint32> *stops; /* 1.2: the first characters of suffix patterns, in tree order */
};

struct _FolvanVfsMimeCacheClass {
  FolvanVfsMimeProviderClass __parent__;
};

G_DEFINE_TYPE(FolvanVfsMimeCache, folvan_vfs_mime_cache, FOLVAN_VFS_TYPE_MIME_PROVIDER)

namespace
{

inline guint32 read32(const guint8 *data, gsize offset)
{
  const guint8 *p = data + offset;
  return ((guint32)p[0] << 24) | ((guint32)p[1] << 16) | ((guint32)p[2] << 8) | p[3];
}

inline guint32 u32(const FolvanVfsMimeCache *cache, gsize offset)
{
  return read32(cache->data, offset);
}

inline const gchar *text(const FolvanVfsMimeCache *cache, gsize offset)
{
  return reinterpret_cast<const gchar *>(cache->data + offset);
}

// The one-time walk that makes every later read safe.
class Validator
{
public:
  Validator(const guint8 *data, gsize length, bool weighted)
      : data_(data), length_(length), weighted_(weighted), seen_(length)
  {
  }

  bool run()
  {
    if (length_ < kHeaderSize)
      return false;
    const gsize entry = weighted_ ? 12 : 8;
    return pair_list(header(kAliasList), 8) && parent_list(header(kParentList)) &&
           pair_list(header(kLiteralList), entry) &&
           (weighted_ ? reverse_tree(header(kSuffixTree)) : suffix_tree(header(kSuffixTree))) &&
           pair_list(header(kGlobList), entry) && magic_list(header(kMagicList));
  }

  /* The stop characters a reversed tree gave, in the order met. */
  std::vector<guint32> take_stops() { return std::move(stops_); }

private:
  guint32 header(gsize field) const { return read32(data_, field); }

  bool fits(guint64 offset, guint64 size) const
  {
    return offset <= length_ && size <= length_ - offset;
  }

  // An array of count entries of size bytes at offset.
  bool array_fits(guint64 offset, guint64 count, guint64 size) const
  {
    return count <= length_ / size && fits(offset, count * size);
  }

  bool string(guint32 offset) const
  {
    return offset < length_ && memchr(data_ + offset, '\0', length_ - offset) != nullptr;
  }

  // A node is entered once: a second visit means a cycle or a shared subtree.
  bool first_visit(guint32 offset)
  {
    if (seen_[offset])
      return false;
    seen_[offset] = true;
    return true;
  }

  bool pair_list(guint32 offset, gsize stride) const
  {
    if (!fits(offset, 4))
      return false;
    guint32 count = read32(data_, offset);
    if (!array_fits((guint64)offset + 4, count, stride))
      return false;
    for (guint32 i = 0; i < count; ++i) {
      gsize entry = (gsize)offset + 4 + (gsize)i * stride;
      if (!string(read32(data_, entry)) || !string(read32(data_, entry + 4)))
        return false;
    }
    return true;
  }

  bool parent_list(guint32 offset) const
  {
    if (!fits(offset, 4))
      return false;
    guint32 count = read32(data_, offset);
    if (!array_fits((guint64)offset + 4, count, 8))
      return false;
    for (guint32 i = 0; i < count; ++i) {
      gsize entry = (gsize)offset + 4 + (gsize)i * 8;
      guint32 parents = read32(data_, entry + 4);
      if (!string(read32(data_, entry)) || !fits(parents, 4))
        return false;
      guint32 n = read32(data_, parents);
      if (!array_fits((guint64)parents + 4, n, 4))
        return false;
      for (guint32 k = 0; k < n; ++k)
        if (!string(read32(data_, (gsize)parents + 4 + (gsize)k * 4)))
          return false;
    }
    return true;
  }

  struct Level {
    guint32 offset;
    guint32 count;
    guint32 depth;
  };

  // Walks a suffix tree of nodes of node_size bytes breadth first, every node entered once;
  // node(at, depth) checks one node and returns its children as (count, first), or false.
  template <typename Node> bool tree(guint32 offset, gsize node_size, Node node)
  {
    if (!fits(offset, 8))
      return false;
    std::vector<Level> todo{{read32(data_, offset + 4), read32(data_, offset), 0}};
    while (!todo.empty()) {
      Level level = todo.back();
      todo.pop_back();
      if (level.count == 0)
        continue;
      if (!array_fits(level.offset, level.count, node_size))
        return false;
      for (guint32 i = 0; i < level.count; ++i) {
        gsize at = (gsize)level.offset + (gsize)i * node_size;
        Level children{0, 0, level.depth + 1};
        if (!first_visit((guint32)at) || !node(at, level.depth, &children))
          return false;
        todo.push_back(children);
      }
    }
    return true;
  }

  // Format 1.0: every node names a type (possibly empty) and has its children.
  bool suffix_tree(guint32 offset)
  {
    return tree(offset, kSuffixNodeSize, [this](gsize at, guint32, Level *children) {
      children->count = read32(data_, at + 8);
      children->offset = read32(data_, at + 12);
      return string(read32(data_, at + 4));
    });
  }

  // The tree of reversed suffixes: a leaf (character 0) holds a type; the character of a node
  // with leaves starts a pattern, so names are looked up from there.
  bool reverse_tree(guint32 offset)
  {
    return tree(offset, kReverseNodeSize, [this](gsize at, guint32 depth, Level *children) {
      guint32 c = read32(data_, at);
      if (c == 0)
        return depth > 0 && string(read32(data_, at + 4));
      guint32 n = read32(data_, at + 4), first = read32(data_, at + 8);
      if (n > 0 && fits(first, 4) && read32(data_, first) == 0 && c <= 127 &&
          std::find(stops_.begin(), stops_.end(), c) == stops_.end())
        stops_.push_back(c);
      children->count = n;
      children->offset = first;
      return true;
    });
  }

  bool magic_list(guint32 offset)
  {
    if (!fits(offset, 12))
      return false;
    guint32 count = read32(data_, offset);
    guint32 first = read32(data_, offset + 8);
    if (count == 0)
      return true;
    if (!array_fits(first, count, kMatchSize))
      return false;
    std::vector<Level> todo;
    for (guint32 i = 0; i < count; ++i) {
      gsize match = (gsize)first + (gsize)i * kMatchSize;
      if (!string(read32(data_, match + 4)))
        return false;
      todo.push_back({read32(data_, match + 12), read32(data_, match + 8), 0});
    }
    while (!todo.empty()) {
      Level level = todo.back();
      todo.pop_back();
      if (level.count == 0)
        continue;
      if (level.depth >= kMaxMagicDepth || !array_fits(level.offset, level.count, kMatchletSize))
        return false;
      for (guint32 i = 0; i < level.count; ++i) {
        gsize m = (gsize)level.offset + (gsize)i * kMatchletSize;
        guint32 value_length = read32(data_, m + 12);
        guint32 mask = read32(data_, m + 20);
        if (!first_visit((guint32)m) || !fits(read32(data_, m + 16), value_length) ||
            (mask != 0 && !fits(mask, value_length)))
          return false;
        todo.push_back({read32(data_, m + 28), read32(data_, m + 24), level.depth + 1});
      }
    }
    return true;
  }

  const guint8 *data_;
  gsize length_;
  bool weighted_;
  std::vector<bool> seen_;
  std::vector<guint32> stops_;
};

// Bisects a sorted list of (key, type) pairs.
constexpr gsize kNoNode = G_MAXSIZE;

// Offset of the entry of key in a sorted list of entries of stride bytes, or kNoNode.
gsize bisect_entry(const FolvanVfsMimeCache *cache, gsize list, const gchar *key, gsize stride)
{
  guint32 lo = 0, hi = u32(cache, list);
  while (lo < hi) {
    guint32 mid = lo + (hi - lo) / 2;
    gsize entry = list + 4 + (gsize)mid * stride;
    int cmp = strcmp(key, text(cache, u32(cache, entry)));
    if (cmp == 0)
      return entry;
    if (cmp < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return kNoNode;
}

// The type of key in a sorted list of (key, type) entries, or nullptr.
const gchar *bisect_pairs(const FolvanVfsMimeCache *cache, gsize list, const gchar *key,
                         gsize stride = 8)
{
  gsize entry = bisect_entry(cache, list, key, stride);
  return entry != kNoNode ? text(cache, u32(cache, entry + 4)) : nullptr;
}

bool matchlet_matches(const FolvanVfsMimeCache *cache, gsize m, const guint8 *data, gsize length)
{
  guint32 range_start = u32(cache, m);
  guint32 range_length = u32(cache, m + 4);
  guint32 value_length = u32(cache, m + 12);
  const guint8 *value = cache->data + u32(cache, m + 16);
  guint32 mask_offset = u32(cache, m + 20);
  const guint8 *mask = mask_offset != 0 ? cache->data + mask_offset : nullptr;

  bool found = false;
  if (value_length == 0) {
    found = range_start <= length;
  } else {
    guint64 last = (guint64)range_start + range_length;
    for (guint64 i = range_start; !found && i < last && i + value_length <= length; ++i) {
      const guint8 *d = data + i;
      if (mask == nullptr) {
        found = memcmp(d, value, value_length) == 0;
        continue;
      }
      guint32 k = 0;
      while (k < value_length && ((value[k] ^ d[k]) & mask[k]) == 0)
        ++k;
      found = k == value_length;
    }
  }
  if (!found)
    return false;

  guint32 n_children = u32(cache, m + 24);
  if (n_children == 0)
    return true;
  guint32 first = u32(cache, m + 28);
  for (guint32 i = 0; i < n_children; ++i)
    if (matchlet_matches(cache, (gsize)first + (gsize)i * kMatchletSize, data, length))
      return true;
  return false;
}

const gchar *cache_lookup_data(FolvanVfsMimeProvider *provider, gconstpointer data, gsize length,
                               gint *priority)
{
  auto *cache = FOLVAN_VFS_MIME_CACHE(provider);
  gsize list = u32(cache, kMagicList);
  guint32 n_matches = u32(cache, list);
  guint32 first = u32(cache, list + 8);
  for (guint32 i = 0; i < n_matches; ++i) {
    gsize match = (gsize)first + (gsize)i * kMatchSize;
    guint32 n_matchlets = u32(cache, match + 8);
    guint32 matchlets = u32(cache, match + 12);
    for (guint32 k = 0; k < n_matchlets; ++k) {
      if (matchlet_matches(cache, (gsize)matchlets + (gsize)k * kMatchletSize,
                           static_cast<const guint8 *>(data), length)) {
        *priority = (gint)u32(cache, match);
        return text(cache, u32(cache, match + 4));
      }
    }
  }
  return nullptr;
}

const gchar *cache_lookup_literal(FolvanVfsMimeProvider *provider, const gchar *filename)
{
  auto *cache = FOLVAN_VFS_MIME_CACHE(provider);
  gsize list = u32(cache, kLiteralList);
  if (!cache->weighted)
    return bisect_pairs(cache, list, filename);
  // Case-sensitive literals are stored as written, the others in lower case.
  if (const gchar *type = bisect_pairs(cache, list, filename, 12))
    return type;
  folvan::CharPtr lower(g_utf8_strdown(filename, -1));
  gsize entry = bisect_entry(cache, list, lower.get(), 12);
  if (entry == kNoNode || (u32(cache, entry + 8) & kCaseSensitive) != 0)
    return nullptr;
  return text(cache, u32(cache, entry + 4));
}

// Offset of the node for character c among count nodes of size stride at first, or kNoNode.
gsize bisect_nodes(const FolvanVfsMimeCache *cache, guint32 first, guint32 count, gunichar c,
                   gsize stride)
{
  guint32 lo = 0, hi = count;
  while (lo < hi) {
    guint32 mid = lo + (hi - lo) / 2;
    gsize node = (gsize)first + (gsize)mid * stride;
    guint32 ch = u32(cache, node);
    if (ch == c)
      return node;
    if (c < ch)
      hi = mid;
    else
      lo = mid + 1;
  }
  return kNoNode;
}

// The reversed tree is walked from the suffix's last character to its first; the node reached
// holds the patterns' leaves first among its children. Case-insensitive patterns are stored in
// lower case, so a walk in lower case may only end at leaves without the case-sensitive flag.
gsize reverse_walk(const FolvanVfsMimeCache *cache, const gchar *suffix, gboolean ignore_case)
{
  std::vector<gunichar> chars;
  for (const gchar *p = suffix; *p != '\0'; p = g_utf8_next_char(p))
    chars.push_back(ignore_case ? g_unichar_tolower(g_utf8_get_char(p)) : g_utf8_get_char(p));
  gsize tree = u32(cache, kSuffixTree);
  guint32 count = u32(cache, tree), first = u32(cache, tree + 4);
  gsize node = kNoNode;
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) {
    if (*it == 0)
      return kNoNode;
    node = bisect_nodes(cache, first, count, *it, kReverseNodeSize);
    if (node == kNoNode)
      return kNoNode;
    count = u32(cache, node + 4);
    first = u32(cache, node + 8);
  }
  return node;
}

// The types of the leaves below node that hold the top weight, that weight's first type
// first; returns how many were stored.
guint reverse_leaves(const FolvanVfsMimeCache *cache, gsize node, gboolean ignore_case,
                     const gchar **types, guint max_types)
{
  if (node == kNoNode || max_types == 0)
    return 0;
  guint32 count = u32(cache, node + 4), first = u32(cache, node + 8);
  guint32 top = 0;
  guint n = 0;
  for (guint32 i = 0; i < count; ++i) {
    gsize leaf = (gsize)first + (gsize)i * kReverseNodeSize;
    if (u32(cache, leaf) != 0)
      break; /* the leaves come first */
    guint32 weight = u32(cache, leaf + 8);
    if (ignore_case && (weight & kCaseSensitive) != 0)
      continue;
    const gchar *type = text(cache, u32(cache, leaf + 4));
    weight &= 0xff;
    if (n == 0 || weight > top) {
      top = weight;
      n = 0;
      types[n++] = type;
    } else if (weight == top && n < max_types) {
      bool known = false;
      for (guint k = 0; k < n; ++k)
        known = known || strcmp(types[k], type) == 0;
      if (!known)
        types[n++] = type;
    }
  }
  return n;
}

const gchar *cache_lookup_suffix(FolvanVfsMimeProvider *provider, const gchar *suffix,
                                 gboolean ignore_case)
{
  auto *cache = FOLVAN_VFS_MIME_CACHE(provider);
  if (cache->weighted) {
    const gchar *type = nullptr;
    return reverse_leaves(cache, reverse_walk(cache, suffix, ignore_case), ignore_case, &type, 1)
               ? type
               : nullptr;
  }
  gsize tree = u32(cache, kSuffixTree);
  guint32 count = u32(cache, tree);
  guint32 first = u32(cache, tree + 4);
  gsize node = kNoNode;
  for (const gchar *p = suffix; *p != '\0'; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (ignore_case)
      c = g_unichar_tolower(c);
    node = bisect_nodes(cache, first, count, c, kSuffixNodeSize);
    if (node == kNoNode)
      return nullptr;
    count = u32(cache, node + 8);
    first = u32(cache, node + 12);
  }
  if (node == kNoNode)
    return nullptr;
  const gchar *mime_type = text(cache, u32(cache, node + 4));
  return *mime_type != '\0' ? mime_type : nullptr;
}

guint cache_lookup_suffix_ties(FolvanVfsMimeProvider *provider, const gchar *suffix,
                               gboolean ignore_case, const gchar **types, guint max_types)
{
  auto *cache = FOLVAN_VFS_MIME_CACHE(provider);
  if (!cache->weighted) {
    /* one type per suffix: nothing ties */
    const gchar *type = cache_lookup_suffix(provider, suffix, ignore_case);
    if (type == nullptr || max_types == 0)
      return 0;
    types[0] = type;
    return 1;
  }
  return reverse_leaves(cache, reverse_walk(cache, suffix, ignore_case), ignore_case, types,
                        max_types);
}

const gchar *cache_lookup_glob(FolvanVfsMimeProvider *provider, const gchar *filename)
{
  auto *cache = FOLVAN_VFS_MIME_CACHE(provider);
  gsize list = u32(cache, kGlobList);
  guint32 count = u32(cache, list);
  if (!cache->weighted) {
    for (guint32 i = 0; i < count; ++i) {
      gsize entry = list + 4 + (gsize)i * 8;
      if (fnmatch(text(cache, u32(cache, entry)), filename, 0) == 0)
        return text(cache, u32(cache, entry + 4));
    }
    return nullptr;
  }
  // the heaviest matching pattern wins, the first of equal weight
  const gchar *best = nullptr;
  guint32 best_weight = 0;
  for (guint32 i = 0; i < count; ++i) {
    gsize entry = list + 4 + (gsize)i * 12;
    guint32 weight = u32(cache, entry + 8);
    int flags = (weight & kCaseSensitive) != 0 ? 0 : FNM_CASEFOLD;
    weight &= 0xff;
    if ((best == nullptr || weight > best_weight) &&
        fnmatch(text(cache, u32(cache, entry)), filename, flags) == 0) {
      best = text(cache, u32(cache, entry + 4));
      best_weight = weight;
    }
  }
  return best;
}

const gchar *cache_unalias(FolvanVfsMimeProvider *provider, const gchar *mime_type)
{
  auto *cache = FOLVAN_VFS_MIME_CACHE(provider);
  return bisect_pairs(cache, u32(cache, kAliasList), mime_type);
}

guint cache_get_parents(FolvanVfsMimeProvider *provider, const gchar *mime_type,
                        const gchar **parents, guint max_parents)
{
  auto *cache = FOLVAN_VFS_MIME_CACHE(provider);
  gsize list = u32(cache, kParentList);
  guint32 count = u32(cache, list);
  guint n = 0;
  for (guint32 i = 0; i < count && n < max_parents; ++i) {
    gsize entry = list + 4 + (gsize)i * 8;
    if (strcmp(text(cache, u32(cache, entry)), mime_type) != 0)
      continue;
    gsize names = u32(cache, entry + 4);
    guint32 n_names = u32(cache, names);
    for (guint32 k = 0; k < n_names && n < max_parents; ++k)
      parents[n++] = text(cache, u32(cache, names + 4 + (gsize)k * 4));
  }
  return n;
}

GList *cache_get_stop_characters(FolvanVfsMimeProvider *provider)
{
  auto *cache = FOLVAN_VFS_MIME_CACHE(provider);
  GList *characters = nullptr;
  if (cache->weighted) {
    for (guint32 c : *cache->stops)
      characters = g_list_prepend(characters, GUINT_TO_POINTER(c));
    return g_list_reverse(characters);
  }
  gsize tree = u32(cache, kSuffixTree);
  guint32 count = u32(cache, tree);
  guint32 first = u32(cache, tree + 4);
  for (guint32 i = 0; i < count; ++i) {
    guint32 c = u32(cache, (gsize)first + (gsize)i * kSuffixNodeSize);
    if (c <= 127 && g_list_find(characters, GUINT_TO_POINTER(c)) == nullptr)
      characters = g_list_prepend(characters, GUINT_TO_POINTER(c));
  }
  return g_list_reverse(characters);
}

gsize cache_get_max_buffer_extents(FolvanVfsMimeProvider *provider)
{
  auto *cache = FOLVAN_VFS_MIME_CACHE(provider);
  return u32(cache, u32(cache, kMagicList) + 4);
}

void cache_collect_aliases(FolvanVfsMimeProvider *provider, const gchar *mime_type,
                           GPtrArray *aliases)
{
  auto *cache = FOLVAN_VFS_MIME_CACHE(provider);
  gsize list = u32(cache, kAliasList);
  guint32 count = u32(cache, list);
  for (guint32 i = 0; i < count; ++i) {
    gsize entry = list + 4 + (gsize)i * 8;
    if (strcmp(text(cache, u32(cache, entry + 4)), mime_type) == 0)
      g_ptr_array_add(aliases, const_cast<gchar *>(text(cache, u32(cache, entry))));
  }
}

// The layout of a checked file: 0 for format 1.0, 2 for 1.1 and 1.2 (which share it), -1
// for a file we do not read; stops receives the suffix start characters of the weighted form.
int acceptable(const guint8 *data, gsize length, std::vector<guint32> *stops)
{
  if (length < 4 || data[0] != 0x00 || data[1] != 0x01 || data[2] != 0x00 || data[3] > 2)
    return -1;
  const bool weighted = data[3] != 0;
  Validator validator(data, length, weighted);
  if (!validator.run())
    return -1;
  *stops = validator.take_stops();
  return weighted ? 2 : 0;
}

} // namespace

static void folvan_vfs_mime_cache_finalize(GObject *object)
{
  auto *cache = FOLVAN_VFS_MIME_CACHE(object);
  delete cache->stops;
  if (cache->owned_copy)
    g_free(const_cast<guint8 *>(cache->data));
  else if (cache->data != nullptr)
    munmap(const_cast<guint8 *>(cache->data), cache->length);
  G_OBJECT_CLASS(folvan_vfs_mime_cache_parent_class)->finalize(object);
}

static void folvan_vfs_mime_cache_class_init(FolvanVfsMimeCacheClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_mime_cache_finalize;
  auto *provider_class = FOLVAN_VFS_MIME_PROVIDER_CLASS(klass);
  provider_class->lookup_data = cache_lookup_data;
  provider_class->lookup_literal = cache_lookup_literal;
  provider_class->lookup_suffix = cache_lookup_suffix;
  provider_class->lookup_glob = cache_lookup_glob;
  provider_class->unalias = cache_unalias;
  provider_class->get_parents = cache_get_parents;
  provider_class->get_stop_characters = cache_get_stop_characters;
  provider_class->get_max_buffer_extents = cache_get_max_buffer_extents;
  provider_class->collect_aliases = cache_collect_aliases;
  provider_class->lookup_suffix_ties = cache_lookup_suffix_ties;
}

static void folvan_vfs_mime_cache_init(FolvanVfsMimeCache *) {}

static FolvanVfsMimeProvider *wrap(const guint8 *data, gsize length, gboolean owned_copy,
                                   int layout, std::vector<guint32> &&stops)
{
  auto *cache =
      static_cast<FolvanVfsMimeCache *>(g_object_new(FOLVAN_VFS_TYPE_MIME_CACHE, nullptr));
  cache->data = data;
  cache->length = length;
  cache->owned_copy = owned_copy;
  cache->weighted = layout != 0;
  cache->stops = new std::vector<guint32>(std::move(stops));
  return FOLVAN_VFS_MIME_PROVIDER(cache);
}

FolvanVfsMimeProvider *folvan_vfs_mime_cache_new(const gchar *directory)
{
  g_return_val_if_fail(directory != NULL, NULL);
  folvan::CharPtr filename(g_build_filename(directory, "mime.cache", nullptr));
  gsize length = 0;
  int fd = pexa_file_open_data(filename.get(), PEXA_FILE_LIMIT_MIME_DATA, 0, &length, nullptr);
  if (fd < 0)
    return nullptr;
  if (length < 4) {
    close(fd);
    return nullptr;
  }
  void *map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED)
    return nullptr;
  const auto *data = static_cast<const guint8 *>(map);
  std::vector<guint32> stops;
  int layout = acceptable(data, length, &stops);
  if (layout < 0) {
    munmap(map, length);
    return nullptr;
  }
  madvise(map, length, MADV_WILLNEED);
  return wrap(data, length, FALSE, layout, std::move(stops));
}

FolvanVfsMimeProvider *_folvan_vfs_mime_cache_new_from_data(gconstpointer data, gsize length)
{
  g_return_val_if_fail(data != NULL || length == 0, NULL);
  std::vector<guint32> stops;
  int layout = acceptable(static_cast<const guint8 *>(data), length, &stops);
  if (layout < 0)
    return nullptr;
  return wrap(static_cast<const guint8 *>(g_memdup2(data, length)), length, TRUE, layout,
              std::move(stops));
}
