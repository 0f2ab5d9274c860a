// FolvanVfsMimeLegacy: the MIME text files of one data folder, parsed into memory once. All
// texts live in the provider's string store; lookups never allocate.
//
// "globs" lists the rule with the highest weight first (the files are generated that way), so
// the first rule for a literal or a suffix is the one kept. "globs2", read instead where it
// exists, also says the weights: suffix rules of the top weight for other types are ties.

#include "vfs/mime/folvan-vfs-mime-legacy.h"
#include "vfs/mime/folvan-vfs-mime-legacy-private.h"
#include "pexa/pexa-file.h"

#include <algorithm>
#include <cstring>
#include <fnmatch.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/folvan-owned.h"

namespace
{

// Deeper magic nesting than this is refused, which bounds the matcher's recursion.
constexpr guint kMaxMagicIndent = 255;

// One character of a suffix tree. The path from the top level spells the suffix from its dot on:
// "*.gz" is stored as '.', 'g', 'z', with the type on the 'z' node. The '.' and 'g' nodes keep a
// null type unless a rule ends there.
struct SuffixNode {
  gunichar character;
  const gchar *mime_type;           /* borrowed from the store; nullptr where no suffix ends */
  gint weight;                      /* of mime_type's rule */
  std::vector<const gchar *> ties;  /* other types whose rule has the same weight, file order */
  std::vector<SuffixNode> children; /* ascending by character */
};

// A pattern that is neither a literal nor a plain suffix. These are tried one after another in
// file order, and both pointers belong to the store.
struct Glob {
  const gchar *pattern;
  const gchar *mime_type;
};

// One magic rule: value must occur at one of range_length successive offsets from range_start on.
// A section keeps its rule tree as a flat list in which the children directly follow their parent
// with a larger indent.
struct Matchlet {
  guint indent;
  guint32 range_start;
  guint32 range_length;
  std::string value;
  std::string mask;   /* empty: no mask */
  size_t subtree_end; /* index of the next rule not below this one */
};

// The rules that vote for one type. Its top-level rules are alternatives, and one of them matching
// is enough.
struct Section {
  gint priority;
  const gchar *mime_type;
  std::vector<Matchlet> matchlets;
};

using TextMap = std::unordered_map<std::string_view, const gchar *>;

} // namespace

// The containers are held by pointer because GObject hands out zeroed memory and runs no C++
// constructors; init creates them and finalize deletes them. Map keys and type pointers refer to
// text in store, which must live as long as they do.
struct _FolvanVfsMimeLegacy {
  FolvanVfsMimeProvider __parent__;

  GStringChunk *store;
  TextMap *literals;
  std::vector<SuffixNode> *suffixes;
  std::vector<Glob> *globs;
  TextMap *aliases;
  std::unordered_map<std::string_view, std::vector<const gchar *>> *parents;
  // Sorted by descending priority, so the first section that matches is the answer.
  std::vector<Section> *magic;
  // Upper bound of the bytes from the start of a file that the magic rules may look at.
  gsize max_extent;
};

struct _FolvanVfsMimeLegacyClass {
  FolvanVfsMimeProviderClass __parent__;
};

G_DEFINE_TYPE(FolvanVfsMimeLegacy, folvan_vfs_mime_legacy, FOLVAN_VFS_TYPE_MIME_PROVIDER)

namespace
{

const gchar *store_text(FolvanVfsMimeLegacy *legacy, std::string_view text)
{
  // Copies the text, since the file contents are gone once the provider is built. Unlike
  // store_type() it does not look for an equal string first.
  return g_string_chunk_insert_len(legacy->store, text.data(), (gssize)text.size());
}

// Interned text: equal type names share one copy.
const gchar *store_type(FolvanVfsMimeLegacy *legacy, std::string_view text)
{
  // The interning call takes a terminated string, which a view into a file is not.
  std::string s(text);
  return g_string_chunk_insert_const(legacy->store, s.c_str());
}

// Calls f with each line of text (without its line feed).
template <typename F> void for_each_line(std::string_view text, F f)
{
  // A last line without a line feed is still delivered, and a final line feed adds no empty line:
  // "a\nb" and "a\nb\n" both give "a" and "b". Empty text gives no call.
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    f(line);
    if (nl == std::string_view::npos)
      break;
    text.remove_prefix(nl + 1);
  }
}

bool is_space(char c)
{
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view skip_space(std::string_view s)
{
  size_t i = 0;
  while (i < s.size() && is_space(s[i]))
    ++i;
  return s.substr(i);
}

// A line ends at NUL or carriage return as well.
std::string_view cut_line_end(std::string_view s)
{
  // The length is spelled out because a plain C string would end at the NUL and search for
  // nothing.
  size_t end = s.find_first_of(std::string_view("\0\r", 2));
  return end == std::string_view::npos ? s : s.substr(0, end);
}

// The rule of the highest weight is kept for a suffix, the first one among equals; the other
// types of that weight are remembered as ties, which the content settles.
void add_suffix(FolvanVfsMimeLegacy *legacy, std::string_view suffix, const gchar *mime_type,
                gint weight, bool weighted)
{
  std::string text(suffix);
  // The g_utf8 stepping below needs valid text, so a rule with a malformed suffix is dropped.
  if (!g_utf8_validate(text.c_str(), (gssize)text.size(), nullptr))
    return;
  std::vector<SuffixNode> *level = legacy->suffixes;
  SuffixNode *node = nullptr;
  for (const gchar *p = text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    // Inserting at the lower bound keeps siblings sorted, which the binary search in find_suffix()
    // relies on.
    auto it = std::lower_bound(level->begin(), level->end(), c,
                               [](const SuffixNode &n, gunichar ch) { return n.character < ch; });
    if (it == level->end() || it->character != c)
      it = level->insert(it, SuffixNode{c, nullptr, 0, {}, {}});
    // Taken only after the insert, which may move the siblings in memory. From here on only the
    // child list of this node grows, so the pointer stays valid.
    node = &*it;
    level = &node->children;
  }
  if (node == nullptr)
    return;
  // With rules A at 50, B at 50 and C at 80, A is kept, B becomes a tie, then C replaces A and
  // clears the ties, since they belonged to the lower weight.
  if (node->mime_type == nullptr || weight > node->weight) {
    node->mime_type = mime_type;
    node->weight = weight;
    node->ties.clear();
  } else if (weighted && weight == node->weight && mime_type != node->mime_type &&
             std::find(node->ties.begin(), node->ties.end(), mime_type) == node->ties.end()) {
    node->ties.push_back(mime_type); /* types are interned: equal names are equal pointers */
  }
}

// "globs" lines are "type:pattern", the rules of a higher weight first; "globs2" lines are
// "weight:type:pattern[:flags]" (a type never starts with a digit, so each line tells which
// it is). A rule without a weight never ties: its order is all that is known.
constexpr gint kDefaultGlobWeight = 50;

void parse_globs(FolvanVfsMimeLegacy *legacy, std::string_view text)
{
  for_each_line(text, [legacy](std::string_view line) {
    line = skip_space(line);
    // Blank lines, comments and lines with an empty type carry no rule.
    if (line.empty() || line[0] == '#' || line[0] == ':')
      return;
    gint weight = kDefaultGlobWeight;
    bool weighted = g_ascii_isdigit(line[0]);
    if (weighted) {
      size_t colon = line.find(':');
      // At most three digits are accepted, so a weight stays within 0 to 999 and cannot overflow.
      if (colon == std::string_view::npos || colon == 0 || colon > 3)
        return;
      weight = 0;
      for (char c : line.substr(0, colon)) {
        if (!g_ascii_isdigit(c))
          return;
        weight = weight * 10 + (c - '0');
      }
      line.remove_prefix(colon + 1);
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      return;
    std::string_view type = line.substr(0, colon);
    std::string_view pattern = cut_line_end(line.substr(colon + 1));
    // "50:text/x-c:*.c:cs" has weight 50, type "text/x-c" and pattern "*.c"; the rest is not used.
    // In an unweighted line a second colon is part of the pattern.
    if (weighted)
      pattern = pattern.substr(0, pattern.find(':')); /* flags follow */
    if (pattern.empty())
      return;
    const gchar *mime_type = store_type(legacy, type);
    // Sorts the pattern by the cheapest way to look it up: "Makefile" is a literal, "*.txt" a
    // suffix, while "README*" and "*.[ch]" need fnmatch().
    if (pattern.find_first_of("*?[") == std::string_view::npos) {
      // emplace() leaves an existing entry alone, so the first rule for a literal wins.
      legacy->literals->emplace(store_text(legacy, pattern), mime_type);
    } else if (pattern.size() > 2 && pattern.substr(0, 2) == "*." &&
               pattern.find_first_of("*?[", 1) == std::string_view::npos) {
      // Drops the star but keeps the dot, so lookups must pass the suffix with its dot.
      add_suffix(legacy, pattern.substr(1), mime_type, weight, weighted);
    } else {
      legacy->globs->push_back(Glob{store_text(legacy, pattern), mime_type});
    }
  });
}

// Splits "WORD<space>WORD" lines; f gets both words.
template <typename F> void parse_pairs(std::string_view text, F f)
{
  for_each_line(text, [&f](std::string_view line) {
    line = skip_space(cut_line_end(line));
    if (line.empty() || line[0] == '#')
      return;
    size_t space = 0;
    while (space < line.size() && !is_space(line[space]))
      ++space;
    // The line holds a single word and defines nothing.
    if (space == line.size())
      return;
    std::string_view first = line.substr(0, space);
    std::string_view second = skip_space(line.substr(space));
    if (second.empty())
      return;
    f(first, second);
  });
}

void parse_aliases(FolvanVfsMimeLegacy *legacy, std::string_view text)
{
  parse_pairs(text, [legacy](std::string_view alias, std::string_view canonical) {
    // The key must come from the store, because the map keeps only a view of it. A later line for
    // the same alias replaces the earlier one.
    const gchar *key = store_type(legacy, alias);
    (*legacy->aliases)[key] = store_type(legacy, canonical);
  });
}

void parse_subclasses(FolvanVfsMimeLegacy *legacy, std::string_view text)
{
  parse_pairs(text, [legacy](std::string_view type, std::string_view parent) {
    // A type may have several parents, and they are kept in file order.
    const gchar *key = store_type(legacy, type);
    (*legacy->parents)[key].push_back(store_type(legacy, parent));
  });
}

// Reads "magic" byte by byte: rule lines carry binary values that may hold line feeds.
class MagicReader
{
public:
  // The text is borrowed and must outlive the reader; p_ moves from its start to end_ and never
  // past it.
  MagicReader(FolvanVfsMimeLegacy *legacy, std::string_view text)
      : legacy_(legacy), p_(text.data()), end_(text.data() + text.size())
  {
  }

  void run()
  {
    static const char kHeader[] = "MIME-Magic\0\n";
    // The header is 12 bytes with a NUL inside, hence memcmp() and a length without the literal's
    // own terminator. Any other start leaves the provider without magic.
    if (remaining() < sizeof kHeader - 1 || memcmp(p_, kHeader, sizeof kHeader - 1) != 0)
      return;
    p_ += sizeof kHeader - 1;
    // False before the first header and after a malformed one or a malformed rule; lines are then
    // skipped until one starts with "[".
    bool in_section = false;
    Section section;
    while (p_ < end_) {
      if (*p_ == '[') {
        // A section ends only where the next begins, so it is stored here before the variable is
        // reused.
        if (in_section)
          insert(std::move(section));
        section = Section{};
        in_section = read_header(section);
        if (!in_section)
          skip_line();
      } else if (!in_section) {
        skip_line();
      } else if (*p_ == '\n') {
        ++p_;
      } else if (!read_matchlet(section)) {
        // One malformed rule discards the whole section, including the rules already read, since a
        // partial tree could match too much.
        in_section = false;
        skip_line();
      }
    }
    // No header follows the last section, so it is stored at the end of the text.
    if (in_section)
      insert(std::move(section));
  }

private:
  bool take(char c)
  {
    // Nothing is consumed on a mismatch, which lets read_matchlet() probe for its optional parts.
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }

  size_t remaining() const { return p_ < end_ ? (size_t)(end_ - p_) : 0; }

  // A decimal number of at most max_digits digits that fits limit; false when none or too big.
  bool read_number(guint64 limit, guint64 *out, int max_digits = 20)
  {
    guint64 value = 0;
    int digits = 0;
    while (p_ < end_ && g_ascii_isdigit(*p_) && digits < max_digits) {
      value = value * 10 + (guint64)(*p_ - '0');
      // Checked after each digit, so value never exceeds limit before the next multiplication, and
      // the 64-bit sum cannot wrap with the limits used here.
      if (value > limit)
        return false;
      ++p_;
      ++digits;
    }
    *out = value;
    return digits > 0;
  }

  void skip_line()
  {
    const char *nl = static_cast<const char *>(memchr(p_, '\n', remaining()));
    p_ = nl != nullptr ? nl + 1 : end_;
  }

  bool read_header(Section &section)
  {
    ++p_; /* "[" */
    guint64 priority;
    // "[50:image/png]" gives priority 50 and type "image/png". The large digit count admits
    // leading zeros; the limit is what keeps the value within gint.
    if (!read_number(G_MAXINT, &priority, 63) || !take(':'))
      return false;
    const char *type = p_;
    const char *close = static_cast<const char *>(memchr(p_, ']', remaining()));
    const char *nl = static_cast<const char *>(memchr(p_, '\n', remaining()));
    // The bracket must close on the same line and the type must not be empty; otherwise a broken
    // header could swallow the rules after it.
    if (close == nullptr || close == type || (nl != nullptr && nl < close))
      return false;
    p_ = close + 1;
    if (!take('\n'))
      return false;
    section.priority = (gint)priority;
    section.mime_type = store_type(legacy_, std::string_view(type, (size_t)(close - type)));
    return true;
  }

  bool read_bytes(size_t n, std::string *out)
  {
    if (remaining() < n)
      return false;
    out->assign(p_, n);
    p_ += n;
    return true;
  }

  // Reads indent, ">", start, "=", a two-byte length, the value, then optionally "&" with a mask,
  // "~" with a word size and "+" with a range. "1>4=", the bytes 0 and 2, "ab" and "+8" mean
  // indent 1 and "ab" at one of the offsets 4 to 11. The optional parts must come in this order.
  bool read_matchlet(Section &section)
  {
    Matchlet m{};
    guint64 number = 0;
    if (g_ascii_isdigit(*p_)) {
      if (!read_number(kMaxMagicIndent, &number))
        return false;
      m.indent = (guint)number;
    }
    if (!take('>') || !read_number(G_MAXUINT32, &number) || !take('='))
      return false;
    m.range_start = (guint32)number;
    if (remaining() < 2)
      return false;
    // The high byte comes first: 0x01 0x02 means 258. The casts to guint8 keep bytes from 0x80 up
    // from turning negative.
    size_t value_length = ((size_t)(guint8)p_[0] << 8) | (guint8)p_[1];
    p_ += 2;
    if (!read_bytes(value_length, &m.value))
      return false;
    // The mask has no length of its own; it is as long as the value, so both can be walked with
    // one index.
    if (take('&') && !read_bytes(value_length, &m.mask))
      return false;
    guint64 word_size = 1;
    if (take('~') && !read_number(G_MAXUINT32, &word_size))
      return false;
    m.range_length = 1;
    if (take('+')) {
      if (!read_number(G_MAXUINT32, &number))
        return false;
      m.range_length = (guint32)number;
    }
    if (word_size != 0 && word_size != 1 && word_size != 2 && word_size != 4)
      return false;
    // swap_words() works on whole words, so a value that leaves a remainder is refused.
    if (word_size > 1 && value_length % word_size != 0)
      return false;
    if (!take('\n'))
      return false;
    // Values are stored with the high byte first, and words in the examined file are taken in host
    // order. With word size 2, the bytes 1 2 3 4 become 2 1 4 3. The mask is swapped the same way
    // so that it still covers the right bytes.
    if (word_size > 1 && G_BYTE_ORDER == G_LITTLE_ENDIAN) {
      swap_words(m.value, (size_t)word_size);
      swap_words(m.mask, (size_t)word_size);
    }
    section.matchlets.push_back(std::move(m));
    return true;
  }

  static void swap_words(std::string &bytes, size_t word_size)
  {
    for (size_t i = 0; i + word_size <= bytes.size(); i += word_size)
      std::reverse(bytes.begin() + (ptrdiff_t)i, bytes.begin() + (ptrdiff_t)(i + word_size));
  }

  void insert(Section &&section)
  {
    auto &rules = section.matchlets;
    if (rules.empty())
      return;
    // Finds where the subtree of each rule ends. Indents 0 1 2 1 0 give the ends 4 3 3 4 5, so the
    // matcher can jump from one sibling to the next.
    for (size_t i = 0; i < rules.size(); ++i) {
      size_t j = i + 1;
      while (j < rules.size() && rules[j].indent > rules[i].indent)
        ++j;
      rules[i].subtree_end = j;
      // Start 4, a two-byte value and range 8 give 14; the last byte compared is at offset 12. The
      // sum is made in 64 bits because start and range may each be near the 32-bit maximum.
      guint64 extent =
          (guint64)rules[i].range_start + rules[i].value.size() + rules[i].range_length;
      legacy_->max_extent =
          (gsize)MAX((guint64)legacy_->max_extent, MIN(extent, (guint64)G_MAXSIZE));
    }
    auto *list = legacy_->magic;
    // Keeps the list in descending priority. A section goes in front of those with the same
    // priority, so among equals the one later in the file is tried first.
    auto it = std::find_if(list->begin(), list->end(),
                           [&section](const Section &s) { return s.priority <= section.priority; });
    list->insert(it, std::move(section));
  }

  FolvanVfsMimeLegacy *legacy_;
  const char *p_;
  const char *end_;
};

bool value_found(const Matchlet &m, const guint8 *data, gsize length)
{
  gsize value_length = m.value.size();
  // An empty value compares nothing and only asks that the data reach the start offset.
  if (value_length == 0)
    return m.range_start <= length;
  const auto *value = reinterpret_cast<const guint8 *>(m.value.data());
  const auto *mask = m.mask.empty() ? nullptr : reinterpret_cast<const guint8 *>(m.mask.data());
  guint64 last = (guint64)m.range_start + m.range_length;
  // The second condition keeps the whole value inside the data: with 10 bytes and a value of 4,
  // the last offset tried is 6. The 64-bit sums cannot wrap.
  for (guint64 i = m.range_start; i < last && i + value_length <= length; ++i) {
    const guint8 *d = data + i;
    gsize k = 0;
    if (mask == nullptr) {
      if (memcmp(d, value, value_length) == 0)
        return true;
      continue;
    }
    // Only bits set in the mask count: value 0x40 and data 0x4f agree under mask 0xf0, because
    // their difference 0x0f is masked away.
    for (; k < value_length; ++k)
      if (((value[k] ^ d[k]) & mask[k]) != 0)
        break;
    if (k == value_length)
      return true;
  }
  return false;
}

// A rule matches when its own value is found and, if it has children, at least one of them matches
// too. Depth thus means "and", siblings mean "or".
bool matchlet_matches(const std::vector<Matchlet> &rules, size_t i, const guint8 *data,
                      gsize length)
{
  const Matchlet &m = rules[i];
  if (!value_found(m, data, length))
    return false;
  // The subtree holds nothing but the rule itself, so its value alone decides.
  if (m.subtree_end == i + 1)
    return true;
  // Walks the direct children by jumping over their subtrees. A rule that skips an indent level
  // has no parent directly above it and is passed over.
  for (size_t k = i + 1; k < m.subtree_end; k = rules[k].subtree_end)
    if (rules[k].indent == m.indent + 1 && matchlet_matches(rules, k, data, length))
      return true;
  return false;
}

const gchar *legacy_lookup_data(FolvanVfsMimeProvider *provider, gconstpointer data, gsize length,
                                gint *priority)
{
  auto *legacy = FOLVAN_VFS_MIME_LEGACY(provider);
  const auto *bytes = static_cast<const guint8 *>(data);
  // Descending order makes the first match the one of highest priority, so the search can stop
  // there. *priority is written only on a match.
  for (const Section &section : *legacy->magic) {
    const auto &rules = section.matchlets;
    for (size_t i = 0; i < rules.size(); i = rules[i].subtree_end) {
      if (rules[i].indent == 0 && matchlet_matches(rules, i, bytes, length)) {
        *priority = section.priority;
        return section.mime_type;
      }
    }
  }
  return nullptr;
}

const gchar *find_text(const TextMap &map, const gchar *key)
{
  auto it = map.find(key);
  return it != map.end() ? it->second : nullptr;
}

const gchar *legacy_lookup_literal(FolvanVfsMimeProvider *provider, const gchar *filename)
{
  return find_text(*FOLVAN_VFS_MIME_LEGACY(provider)->literals, filename);
}

const SuffixNode *find_suffix(FolvanVfsMimeProvider *provider, const gchar *suffix,
                              gboolean ignore_case)
{
  const std::vector<SuffixNode> *level = FOLVAN_VFS_MIME_LEGACY(provider)->suffixes;
  const SuffixNode *node = nullptr;
  for (const gchar *p = suffix; *p != '\0'; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    // Only the requested suffix is folded, not the tree: ".TXT" finds a rule for ".txt", but a
    // rule written as ".C" is reached only when case is respected.
    if (ignore_case)
      c = g_unichar_tolower(c);
    auto it = std::lower_bound(level->begin(), level->end(), c,
                               [](const SuffixNode &n, gunichar ch) { return n.character < ch; });
    if (it == level->end() || it->character != c)
      return nullptr;
    node = &*it;
    level = &node->children;
  }
  // Null for an empty suffix. The node may also be a mere step on the way to longer suffixes, with
  // a null mime_type, so callers check that as well.
  return node;
}

const gchar *legacy_lookup_suffix(FolvanVfsMimeProvider *provider, const gchar *suffix,
                                  gboolean ignore_case)
{
  const SuffixNode *node = find_suffix(provider, suffix, ignore_case);
  return node != nullptr ? node->mime_type : nullptr;
}

guint legacy_lookup_suffix_ties(FolvanVfsMimeProvider *provider, const gchar *suffix,
                                gboolean ignore_case, const gchar **types, guint max_types)
{
  const SuffixNode *node = find_suffix(provider, suffix, ignore_case);
  // No rule ends at this suffix, or the caller has no room; types is then left untouched.
  if (node == nullptr || node->mime_type == nullptr || max_types == 0)
    return 0;
  guint n = 0;
  // The kept type comes first and its ties follow in file order, cut off at max_types. The result
  // counts the entries written.
  types[n++] = node->mime_type;
  for (const gchar *tie : node->ties)
    if (n < max_types)
      types[n++] = tie;
  return n;
}

const gchar *legacy_lookup_glob(FolvanVfsMimeProvider *provider, const gchar *filename)
{
  // The first matching pattern in file order wins. Without flags, a star also matches a slash or a
  // leading dot.
  for (const Glob &glob : *FOLVAN_VFS_MIME_LEGACY(provider)->globs)
    if (fnmatch(glob.pattern, filename, 0) == 0)
      return glob.mime_type;
  return nullptr;
}

const gchar *legacy_unalias(FolvanVfsMimeProvider *provider, const gchar *mime_type)
{
  // Follows one step only: the canonical name is not looked up again, and null means that the name
  // is no alias here.
  return find_text(*FOLVAN_VFS_MIME_LEGACY(provider)->aliases, mime_type);
}

guint legacy_get_parents(FolvanVfsMimeProvider *provider, const gchar *mime_type,
                         const gchar **parents, guint max_parents)
{
  auto &table = *FOLVAN_VFS_MIME_LEGACY(provider)->parents;
  auto it = table.find(mime_type);
  if (it == table.end())
    return 0;
  guint n = 0;
  for (const gchar *parent : it->second) {
    // Parents beyond the caller's array are left out, and the result never exceeds max_parents.
    if (n >= max_parents)
      break;
    parents[n++] = parent;
  }
  return n;
}

GList *legacy_get_stop_characters(FolvanVfsMimeProvider *provider)
{
  GList *characters = nullptr;
  // Looks only at the top level of the tree, the characters with which stored suffixes begin, and
  // keeps those that are ASCII.
  for (const SuffixNode &node : *FOLVAN_VFS_MIME_LEGACY(provider)->suffixes)
    if (node.character <= 127)
      characters = g_list_prepend(characters, GUINT_TO_POINTER(node.character));
  // Prepending and one reversal give the tree's ascending order without walking the list for each
  // append. The elements are character codes, not pointers to free.
  return g_list_reverse(characters);
}

gsize legacy_get_max_buffer_extents(FolvanVfsMimeProvider *provider)
{
  return FOLVAN_VFS_MIME_LEGACY(provider)->max_extent;
}

void legacy_collect_aliases(FolvanVfsMimeProvider *provider, const gchar *mime_type,
                            GPtrArray *aliases)
{
  // The map is keyed by alias, so the reverse question needs a full scan and the order of the
  // results is unspecified. The added strings belong to the store and are valid only while the
  // provider lives.
  for (const auto &[alias, canonical] : *FOLVAN_VFS_MIME_LEGACY(provider)->aliases)
    if (strcmp(canonical, mime_type) == 0)
      g_ptr_array_add(aliases, const_cast<gchar *>(alias.data()));
}

std::string_view view_of(const gchar *text, gsize length)
{
  // A view must not be built from a null pointer with a length, so null becomes empty text
  // whatever the length says.
  return text != nullptr ? std::string_view(text, length) : std::string_view();
}

// Newly allocated contents of directory/name, or an empty string when it cannot be read.
std::string read_optional(const gchar *directory, const gchar *name, bool *found = nullptr)
{
  folvan::CharPtr filename(g_build_filename(directory, name, nullptr));
  gchar *contents = nullptr;
  gsize length = 0;
  bool ok = pexa_file_get_contents(filename.get(), PEXA_FILE_LIMIT_MIME_DATA, 0, &contents,
                                   &length, nullptr);
  if (found != nullptr)
    *found = ok;
  // Built with the explicit length because "magic" contains NUL bytes. found lets the caller tell
  // an empty file from an unreadable one, since both give an empty string.
  std::string text = ok ? std::string(contents, length) : std::string();
  g_free(contents);
  return text;
}

} // namespace

// The containers go first and the store last, as they hold pointers into it. The parent's finalize
// ends the chain because it releases the rest of the object.
static void folvan_vfs_mime_legacy_finalize(GObject *object)
{
  auto *legacy = FOLVAN_VFS_MIME_LEGACY(object);
  delete legacy->literals;
  delete legacy->suffixes;
  delete legacy->globs;
  delete legacy->aliases;
  delete legacy->parents;
  delete legacy->magic;
  g_string_chunk_free(legacy->store);
  G_OBJECT_CLASS(folvan_vfs_mime_legacy_parent_class)->finalize(object);
}

static void folvan_vfs_mime_legacy_class_init(FolvanVfsMimeLegacyClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_mime_legacy_finalize;
  auto *provider_class = FOLVAN_VFS_MIME_PROVIDER_CLASS(klass);
  // The base class reaches this provider through these slots, so a lookup added above takes effect
  // only once it is assigned here.
  provider_class->lookup_data = legacy_lookup_data;
  provider_class->lookup_literal = legacy_lookup_literal;
  provider_class->lookup_suffix = legacy_lookup_suffix;
  provider_class->lookup_glob = legacy_lookup_glob;
  provider_class->unalias = legacy_unalias;
  provider_class->get_parents = legacy_get_parents;
  provider_class->get_stop_characters = legacy_get_stop_characters;
  provider_class->get_max_buffer_extents = legacy_get_max_buffer_extents;
  provider_class->collect_aliases = legacy_collect_aliases;
  provider_class->lookup_suffix_ties = legacy_lookup_suffix_ties;
}

// Runs inside g_object_new(), so the readers find each container present and empty, and finalize
// can delete them even when nothing was parsed.
static void folvan_vfs_mime_legacy_init(FolvanVfsMimeLegacy *legacy)
{
  legacy->store = g_string_chunk_new(4096);
  legacy->literals = new TextMap();
  legacy->suffixes = new std::vector<SuffixNode>();
  legacy->globs = new std::vector<Glob>();
  legacy->aliases = new TextMap();
  legacy->parents = new std::unordered_map<std::string_view, std::vector<const gchar *>>();
  legacy->magic = new std::vector<Section>();
  legacy->max_extent = 0;
}

FolvanVfsMimeProvider *_folvan_vfs_mime_legacy_new_from_data(
    const gchar *globs, gsize globs_length, const gchar *aliases, gsize aliases_length,
    const gchar *subclasses, gsize subclasses_length, const gchar *magic, gsize magic_length)
{
  auto *legacy =
      static_cast<FolvanVfsMimeLegacy *>(g_object_new(FOLVAN_VFS_TYPE_MIME_LEGACY, nullptr));
  // Each reader fills its own containers and copies what it keeps into the store, so the caller
  // may free the texts after this returns.
  parse_globs(legacy, view_of(globs, globs_length));
  parse_aliases(legacy, view_of(aliases, aliases_length));
  parse_subclasses(legacy, view_of(subclasses, subclasses_length));
  MagicReader(legacy, view_of(magic, magic_length)).run();
  return FOLVAN_VFS_MIME_PROVIDER(legacy);
}

FolvanVfsMimeProvider *folvan_vfs_mime_legacy_new(const gchar *directory)
{
  g_return_val_if_fail(directory != NULL, NULL);
  /* The weighted rules when the folder has them: equal weights are ties the content settles. */
  bool found = false;
  // A readable but empty "globs2" counts as found and "globs" is then not read. If neither can be
  // read, the folder yields no provider.
  std::string globs = read_optional(directory, "globs2", &found);
  if (!found)
    globs = read_optional(directory, "globs", &found);
  if (!found)
    return nullptr;
  // These three may be missing: an empty text just leaves the matching table empty.
  std::string aliases = read_optional(directory, "aliases");
  std::string subclasses = read_optional(directory, "subclasses");
  std::string magic = read_optional(directory, "magic");
  // The lengths are passed along because the texts may hold NUL bytes. The local strings last
  // until the call returns, which is long enough.
  return _folvan_vfs_mime_legacy_new_from_data(globs.data(), globs.size(), aliases.data(),
                                               aliases.size(), subclasses.data(), subclasses.size(),
                                               magic.data(), magic.size());
}
