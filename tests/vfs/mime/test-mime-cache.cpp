// The mime.cache reader: version check, lookups in place, and refusal of corrupt files.

#include <gtest/gtest.h>
#include <set>
#include <string>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "tests/vfs/mime-cache-image.h"
#include "vfs/mime/folvan-vfs-mime-cache.h"
#include "vfs/mime/folvan-vfs-mime-cache-private.h"
#include "vfs/mime/folvan-vfs-mime-legacy.h"
#include "vfs/mime/folvan-vfs-mime-provider-private.h"

using folvan::ObjectPtr;
using qtest::MimeCacheImage;

namespace
{

// Lets a null answer be compared, and printed on failure, like a string.
std::string or_none(const char *s)
{
  return s != nullptr ? s : "(none)";
}

// Gives each kind of lookup a hit and a near miss. Every suffix begins with '.', so the tree has a
// single root.
MimeCacheImage sample()
{
  MimeCacheImage image;
  image.aliases = {{"application/x-gzip", "application/gzip"}, {"text/x-c", "text/x-csrc"}};
  image.literals = {{"Makefile", "text/x-makefile"}, {"README", "text/x-readme"}};
  image.globs = {{"*~", "application/x-trash"}, {"*.[1-9]", "text/x-man"}};
  image.parents = {{"application/x-shellscript", {"application/x-executable", "text/plain"}},
                   {"text/x-csrc", {"text/plain"}}};
  image.add_suffix(".tar.gz", "application/x-compressed-tar");
  image.add_suffix(".gz", "application/gzip");
  image.add_suffix(".png", "image/png");
  image.add_suffix(".C", "text/x-c++src");
  image.add_suffix(".c", "text/x-csrc");
  // The fields are range start, range length, word size, value, mask and children. The escape \x89
  // ends before the P, which is no hex digit.
  MimeCacheImage::Matchlet png{0, 1, 1, "\x89PNG", {}, {}};
  MimeCacheImage::Matchlet late{0, 4, 1, "Q", {}, {}};
  // Needs "N" at offset 0 and then "1" at offset 1, so "N1" matches and "N2" does not.
  MimeCacheImage::Matchlet parent{0, 1, 1, "N", {}, {{1, 1, 1, "1", {}, {}}}};
  // Looks at offset 1 only. 0x4f & 0xf0 is 0x40 and matches; 0x5f & 0xf0 is 0x50 and does not.
  MimeCacheImage::Matchlet masked{1, 1, 1, "\x40", "\xf0", {}};
  image.magic = {{80, "image/png", {png}},
                 {60, "x/range4", {late}},
                 {50, "x/nested", {parent}},
                 {40, "x/mask", {masked}}};
  // Far more than the matchlets above need, so a reader that answers 300 took the stored number
  // and did not work it out.
  image.max_extent = 300;
  return image;
}

// The pointer is empty when the reader refuses the bytes, which is what the refusal tests check.
ObjectPtr<FolvanVfsMimeProvider> load(const std::string &bytes)
{
  return ObjectPtr<FolvanVfsMimeProvider>(
      _folvan_vfs_mime_cache_new_from_data(bytes.data(), bytes.size()));
}

TEST(MimeCache, AnswersFromTheMappedFile)
{
  std::string dir = qtest::make_temp_dir("cache");
  qtest::write_file(dir + "/mime.cache", sample().build());
  ObjectPtr<FolvanVfsMimeProvider> p(folvan_vfs_mime_cache_new(dir.c_str()));
  ASSERT_TRUE(p);
  EXPECT_EQ(or_none(folvan_vfs_mime_provider_unalias(p.get(), "text/x-c")), "text/x-csrc");
  EXPECT_EQ(or_none(folvan_vfs_mime_provider_unalias(p.get(), "text/x-d")), "(none)");
  EXPECT_EQ(or_none(folvan_vfs_mime_provider_lookup_literal(p.get(), "README")), "text/x-readme");
  EXPECT_EQ(or_none(folvan_vfs_mime_provider_lookup_literal(p.get(), "readme")), "(none)");
  EXPECT_EQ(or_none(folvan_vfs_mime_provider_lookup_glob(p.get(), "notes~")),
            "application/x-trash");
  EXPECT_EQ(or_none(folvan_vfs_mime_provider_lookup_glob(p.get(), "ls.1")), "text/x-man");
  EXPECT_EQ(or_none(folvan_vfs_mime_provider_lookup_glob(p.get(), "ls")), "(none)");

  // The whole suffix has to end on a node with a type. ".tar.gzip" runs on past the last node of
  // ".tar.gz", and "." stops at the root. With ignore_case, ".C" is looked up as ".c" and gives
  // the C type, not the C++ one.
  struct {
    const char *suffix;
    bool ignore_case;
    const char *expected;
  } suffixes[] = {
      {".tar.gz", false, "application/x-compressed-tar"},
      {".ta", false, nullptr}, /* inner node, empty type */
      {".gz", false, "application/gzip"},
      {".GZ", true, "application/gzip"},
      {".C", false, "text/x-c++src"},
      {".C", true, "text/x-csrc"},
      {".tar.gzip", false, nullptr},
      {".", false, nullptr},
  };
  for (const auto &s : suffixes) {
    SCOPED_TRACE(s.suffix);
    EXPECT_EQ(or_none(folvan_vfs_mime_provider_lookup_suffix(p.get(), s.suffix, s.ignore_case)),
              or_none(s.expected));
  }

  const gchar *parents[4] = {};
  ASSERT_EQ(folvan_vfs_mime_provider_get_parents(p.get(), "application/x-shellscript", parents, 4),
            2u);
  EXPECT_STREQ(parents[1], "text/plain");
  // The characters are packed into the data pointers, so only the list itself is freed.
  GList *stops = folvan_vfs_mime_provider_get_stop_characters(p.get());
  ASSERT_EQ(g_list_length(stops), 1u);
  EXPECT_EQ(GPOINTER_TO_UINT(stops->data), (guint)'.');
  g_list_free(stops);
  EXPECT_EQ(folvan_vfs_mime_provider_get_max_buffer_extents(p.get()), 300u);
}

TEST(MimeCache, MagicMatchesAtEveryOffsetOfTheRange)
{
  auto p = load(sample().build());
  ASSERT_TRUE(p);
  struct {
    std::string data;
    const char *expected;
    int priority;
  } cases[] = {
      {"\x89PNG\r\n", "image/png", 80},
      {"xxxQ", "x/range4", 60}, /* range length 4: offsets 0 to 3 */
      {"xxxxQ", nullptr, 0},
      {"N1", "x/nested", 50},
      {"N2", nullptr, 0}, /* a matchlet with children needs one of them */
      {"x\x4f", "x/mask", 40},
      {"x\x5f", nullptr, 0},
      {"", nullptr, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.data);
    gint priority = 0;
    const char *type =
        folvan_vfs_mime_provider_lookup_data(p.get(), c.data.data(), c.data.size(), &priority);
    EXPECT_EQ(or_none(type), or_none(c.expected));
    // The priority is compared for hits alone; what a miss leaves in it is not tested.
    if (c.expected != nullptr) {
      EXPECT_EQ(priority, c.priority);
    }
  }
}

TEST(MimeCache, VersionsOneZeroToOneTwoAreUsed)
{
  // One image stamped with different versions: the tables are the same each time, so the header
  // alone decides the outcome.
  MimeCacheImage image = sample();
  EXPECT_TRUE(load(image.build(1, 0)));
  EXPECT_FALSE(load(image.build(1, 3)));
  EXPECT_FALSE(load(image.build(2, 0)));
  // Shorter than the four version bytes. The length is given because the literal starts with a NUL
  // and would otherwise make an empty string.
  EXPECT_FALSE(load(std::string("\0\1\0", 3)));
  EXPECT_EQ(folvan_vfs_mime_cache_new(qtest::make_temp_dir("none").c_str()), nullptr);
}

// What the installed tool writes (the weighted format) answers as the text files it was
// made from do, rule by rule: the database may take either.
TEST(MimeCache, TheInstalledToolsCacheAgreesWithItsTextFiles)
{
  std::string data = qtest::make_temp_dir("data");
  qtest::compile_mime_package(data, R"(<?xml version="1.0"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="text/x-qa"><glob pattern="*.qa"/><alias type="application/x-qalias"/>
    <sub-class-of type="text/plain"/></mime-type>
  <mime-type type="text/x-qb"><glob pattern="*.QB" case-sensitive="true"/></mime-type>
  <mime-type type="text/x-qc"><glob pattern="*.tar.qc"/></mime-type>
  <mime-type type="text/x-qd"><glob pattern="*.qc"/></mime-type>
  <mime-type type="text/x-heavy"><glob pattern="*.hv" weight="80"/></mime-type>
  <mime-type type="text/x-light"><glob pattern="*.hv" weight="20"/></mime-type>
  <mime-type type="text/x-tie-one"><glob pattern="*.tie"/></mime-type>
  <mime-type type="text/x-tie-two"><glob pattern="*.tie"/></mime-type>
  <mime-type type="text/x-lit"><glob pattern="Quintrelfile"/></mime-type>
  <mime-type type="text/x-log"><glob pattern="qtest-*.log"/></mime-type>
  <mime-type type="text/x-tilde"><glob pattern="*~"/></mime-type>
  <mime-type type="application/x-qmagic">
    <magic priority="60"><match type="string" offset="0" value="QTLMAGIC"/></magic>
  </mime-type>
</mime-info>)");
  const std::string dir = data + "/mime";
  // Without this check an older tool could write another format and the test would no longer cover
  // the weighted one. The length 4 keeps the NUL bytes in the expected string.
  ASSERT_EQ(qtest::read_file(dir + "/mime.cache").substr(0, 4), std::string("\0\1\0\2", 4))
      << "the installed tool writes format 1.2";
  // Both readers are opened on the same folder, one for mime.cache and the other for the text
  // files beside it.
  folvan::ObjectPtr<FolvanVfsMimeProvider> cache(folvan_vfs_mime_cache_new(dir.c_str()));
  folvan::ObjectPtr<FolvanVfsMimeProvider> text(folvan_vfs_mime_legacy_new(dir.c_str()));
  ASSERT_TRUE(cache);
  ASSERT_TRUE(text);

  auto str = [](const gchar *s) { return std::string(s != nullptr ? s : "(none)"); };
  const struct {
    const char *suffix;
    gboolean ignore_case;
    const char *type;
    bool text_files_too = true; /* the text files keep "*~" among the globs */
  } suffixes[] = {
      {".qa", FALSE, "text/x-qa"},
      {".qa", TRUE, "text/x-qa"},
      {".QB", FALSE, "text/x-qb"},
      {".qb", TRUE, nullptr},        /* case-sensitive: no lower-case twin */
      {".qc", FALSE, "text/x-qd"},
      {".tar.qc", FALSE, "text/x-qc"}, /* the longer pattern from its own start */
      {".hv", FALSE, "text/x-heavy"},  /* the heavier rule */
      {"~", FALSE, "text/x-tilde", false},
      {".zz", FALSE, nullptr},
  };
  // The text reader is skipped only for "~", which it answers through the glob lookup instead.
  for (const auto &c : suffixes) {
    EXPECT_EQ(str(folvan_vfs_mime_provider_lookup_suffix(cache.get(), c.suffix, c.ignore_case)),
              str(c.type))
        << c.suffix << " " << c.ignore_case;
    if (c.text_files_too) {
      EXPECT_EQ(str(folvan_vfs_mime_provider_lookup_suffix(text.get(), c.suffix, c.ignore_case)),
                str(c.type))
          << "text files: " << c.suffix;
    }
  }

  const gchar *ties[4];
  // Only rules of the highest weight count as tied: two for ".tie", but one for ".hv", where 80
  // outranks 20. The answers go into a set because their order is not part of the test.
  ASSERT_EQ(_folvan_vfs_mime_provider_lookup_suffix_ties(cache.get(), ".tie", FALSE, ties, 4), 2u);
  std::set<std::string> tied{ties[0], ties[1]};
  EXPECT_EQ(tied, (std::set<std::string>{"text/x-tie-one", "text/x-tie-two"}));
  EXPECT_EQ(_folvan_vfs_mime_provider_lookup_suffix_ties(cache.get(), ".hv", FALSE, ties, 4), 1u);

  EXPECT_EQ(str(folvan_vfs_mime_provider_lookup_literal(cache.get(), "Quintrelfile")), "text/x-lit");
  EXPECT_EQ(str(folvan_vfs_mime_provider_lookup_glob(cache.get(), "qtest-today.log")), "text/x-log");
  EXPECT_EQ(str(folvan_vfs_mime_provider_lookup_glob(cache.get(), "other.log")), "(none)");
  EXPECT_EQ(str(folvan_vfs_mime_provider_unalias(cache.get(), "application/x-qalias")), "text/x-qa");
  const gchar *parents[4];
  ASSERT_EQ(folvan_vfs_mime_provider_get_parents(cache.get(), "text/x-qa", parents, 4), 1u);
  EXPECT_STREQ(parents[0], "text/plain");
  gint priority = 0;
  // 17 is the length of the text without its terminator.
  EXPECT_EQ(str(folvan_vfs_mime_provider_lookup_data(cache.get(), "QTLMAGIC and more", 17, &priority)),
            "application/x-qmagic");
  EXPECT_EQ(priority, 60);

  // The list may hold further characters, so the two are searched for and the length is left open.
  GList *stops = folvan_vfs_mime_provider_get_stop_characters(cache.get());
  EXPECT_NE(g_list_find(stops, GUINT_TO_POINTER('.')), nullptr);
  EXPECT_NE(g_list_find(stops, GUINT_TO_POINTER('~')), nullptr);
  g_list_free(stops);
}

// Each byte goes through unsigned char first; a plain signed char such as 0x89 would be
// sign-extended and spoil the higher bytes.
uint32_t get32(const std::string &b, size_t at)
{
  return ((uint32_t)(unsigned char)b[at] << 24) | ((uint32_t)(unsigned char)b[at + 1] << 16) |
         ((uint32_t)(unsigned char)b[at + 2] << 8) | (unsigned char)b[at + 3];
}

// Overwrites four bytes in the order get32() reads them, without changing the size of the string.
void put32(std::string &b, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    b[at + i] = (char)(v >> (24 - 8 * i));
}

TEST(MimeCache, CorruptFilesAreRefused)
{
  // The offsets are read back from the good image, not written down as numbers, so the cases still
  // hit the right fields when sample() grows. Header slots 4, 16 and 24 lead to the aliases, the
  // suffix tree and the magic list; from there the stored offsets lead to the first root node and
  // the first matchlet.
  const std::string good = sample().build();
  const uint32_t aliases = get32(good, 4), tree = get32(good, 16), magic = get32(good, 24);
  const uint32_t first_root = get32(good, tree + 4);
  const uint32_t first_match = get32(good, magic + 8);
  const uint32_t first_matchlet = get32(good, first_match + 12);
  // The lambdas capture nothing, so they convert to plain function pointers; the offsets they need
  // come in as arguments.
  struct {
    const char *why;
    void (*corrupt)(std::string &b, uint32_t aliases, uint32_t root, uint32_t matchlet);
  } cases[] = {
      {"header only", [](std::string &b, uint32_t, uint32_t, uint32_t) { b.resize(20); }},
      {"list offset past the end",
       [](std::string &b, uint32_t, uint32_t, uint32_t) { put32(b, 12, (uint32_t)b.size()); }},
      {"huge alias count",
       [](std::string &b, uint32_t a, uint32_t, uint32_t) { put32(b, a, 0x10000000); }},
      {"text offset past the end",
       [](std::string &b, uint32_t a, uint32_t, uint32_t) { put32(b, a + 4, 0xfffffff0); }},
      {"text without terminator",
       [](std::string &b, uint32_t a, uint32_t, uint32_t) {
         // The three bytes become the end of the file, and the first alias's target is pointed at
         // them, so its text runs to the end without meeting a NUL.
         b += "XYZ";
         put32(b, a + 8, (uint32_t)b.size() - 3);
       }},
      {"suffix node that is its own child",
       [](std::string &b, uint32_t, uint32_t root, uint32_t) {
         // One child, found at the node's own offset. Both values are within the file, so a check
         // of bounds alone would accept them and the walk would never end.
         put32(b, root + 8, 1);
         put32(b, root + 12, root);
       }},
      {"suffix children past the end",
       [](std::string &b, uint32_t, uint32_t root, uint32_t) { put32(b, root + 8, 0x00ffffff); }},
      {"matchlet value past the end",
       [](std::string &b, uint32_t, uint32_t, uint32_t m) { put32(b, m + 12, 0x7fffffff); }},
      {"matchlet mask past the end", [](std::string &b, uint32_t, uint32_t,
                                        uint32_t m) { put32(b, m + 20, (uint32_t)b.size()); }},
      {"matchlet that is its own child",
       [](std::string &b, uint32_t, uint32_t, uint32_t m) {
         // The same loop for magic: the child count is at +24 and the child offset at +28.
         put32(b, m + 24, 1);
         put32(b, m + 28, m);
       }},
  };
  // Each case damages a fresh copy, so a refusal is due to that one change.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.why);
    std::string bad = good;
    c.corrupt(bad, aliases, first_root, first_matchlet);
    EXPECT_FALSE(load(bad));
  }

  // Magic nested deeper than any real data is refused rather than recursed into.
  MimeCacheImage deep = sample();
  MimeCacheImage::Matchlet chain{0, 1, 1, "A", {}, {}};
  // Wraps the chain 80 times, which makes 81 levels. Offsets and counts are all valid in the built
  // image, so depth is the only ground for refusing it.
  for (int i = 0; i < 80; i++)
    chain = MimeCacheImage::Matchlet{0, 1, 1, "A", {}, {chain}};
  deep.magic.push_back({10, "x/deep", {chain}});
  EXPECT_FALSE(load(deep.build()));
}

} // namespace
