// The MIME text-file readers: globs, aliases, subclasses and magic, and their lookups.

#include <gtest/gtest.h>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "vfs/mime/folvan-vfs-mime-cache.h"
#include "vfs/mime/folvan-vfs-mime-legacy.h"
#include "vfs/mime/folvan-vfs-mime-legacy-private.h"
#include "vfs/mime/folvan-vfs-mime-parser.h"

using folvan::ObjectPtr;

namespace
{

// The four text inputs in the order make() hands them on. An empty member stands for a file with
// no lines, so a test fills in only the kind it is about.
struct Texts {
  std::string globs, aliases, subclasses, magic;
};

// Each text goes over with its size, which matters for magic because it holds NUL bytes. The
// temporary Texts is gone before a caller's first lookup, so these tests hold only if the provider
// does not go on reading from these buffers.
ObjectPtr<FolvanVfsMimeProvider> make(const Texts &t)
{
  return ObjectPtr<FolvanVfsMimeProvider>(_folvan_vfs_mime_legacy_new_from_data(
      t.globs.data(), t.globs.size(), t.aliases.data(), t.aliases.size(), t.subclasses.data(),
      t.subclasses.size(), t.magic.data(), t.magic.size()));
}

// Building a std::string from a null pointer is undefined, so a missing answer is turned into a
// visible word first. Used on both sides of a comparison, it also lets null compare equal to null.
std::string or_none(const char *s)
{
  return s != nullptr ? s : "(none)";
}

// One magic rule line: indent, offset, value, optional mask, word size and range length.
std::string rule(int indent, unsigned offset, const std::string &value,
                 const std::string &mask = {}, int word_size = -1, int range = -1)
{
  // For example, rule(2, 2, "!") gives "2>2=", the bytes 00 01, "!" and a line feed; rule(0, 0,
  // "Q", {}, -1, 4) ends in "Q+4" and a line feed.
  std::string line;
  // Indent 0 is written as no digit at all, so a top-level rule starts directly with ">".
  if (indent > 0)
    line += std::to_string(indent);
  line += ">" + std::to_string(offset) + "=";
  // The value's length goes first as two bytes, high byte first. The value may therefore hold NULs
  // or line feeds, but must stay below 65536 bytes or the length wraps.
  line += (char)((value.size() >> 8) & 0xff);
  line += (char)(value.size() & 0xff);
  line += value;
  // The mask carries no length of its own, so it has to be exactly as long as the value.
  if (!mask.empty())
    line += "&" + mask;
  // The default of -1 leaves the field out, which is different from writing a 0; the range length
  // below works the same way.
  if (word_size >= 0)
    line += "~" + std::to_string(word_size);
  if (range >= 0)
    line += "+" + std::to_string(range);
  return line + "\n";
}

// The length is given because the NUL after the tenth character would otherwise end the string
// there: 10 letters, the NUL and the line feed make 12.
const std::string kMagicHeader("MIME-Magic\0\n", 12);

std::string data_type(FolvanVfsMimeProvider *p, const std::string &data, int *priority = nullptr)
{
  // Starts at -1, so a priority the lookup did not set cannot pass for one of the section
  // priorities used here.
  gint pri = -1;
  const char *type = folvan_vfs_mime_provider_lookup_data(p, data.data(), data.size(), &pri);
  if (priority != nullptr)
    *priority = pri;
  return or_none(type);
}

TEST(MimeLegacy, GlobLinesBecomeLiteralsSuffixesAndGlobs)
{
  // The order of the lines matters. The two "late" rules repeat an earlier pattern to show that
  // the first one stays, and the indented README line shows that leading blanks are not part of
  // the type.
  auto p = make({"# comment\n"
                 ":ignored\n"
                 "   text/x-readme:README\n"
                 "application/x-trash:*~\n"
                 "image/png:*.png\n"
                 "application/x-compressed-tar:*.tar.gz\n"
                 "application/gzip:*.gz\n"
                 "text/x-c++src:*.C\n"
                 "text/x-csrc:*.c\n"
                 "text/x-man:*.[1-9]\n"
                 "no-colon-line\n"
                 "text/empty:\n"
                 "image/x-late-png:*.png\n"
                 "text/x-late-readme:README\n",
                 {},
                 {},
                 {}});
  // One table serves three lookups. "*~" and "*.[1-9]" are expected from the glob lookup, while
  // patterns such as "*.png" are expected from the suffix lookup only.
  struct {
    const char *what; /* literal, suffix, glob */
    const char *text;
    // Read by the suffix rows only; the literal and glob lookups take no such flag.
    bool ignore_case;
    const char *expected;
  } cases[] = {
      {"literal", "README", false, "text/x-readme"}, /* the first rule for a name wins */
      {"literal", "readme", false, nullptr},         /* literals are exact */
      {"literal", "x.png", false, nullptr},
      {"suffix", ".png", false, "image/png"}, /* the first rule for a suffix wins */
      {"suffix", ".tar.gz", false, "application/x-compressed-tar"},
      {"suffix", ".ta", false, nullptr}, /* an inner node is no answer */
      {"suffix", ".gz", false, "application/gzip"},
      {"suffix", ".PNG", false, nullptr},
      {"suffix", ".PNG", true, "image/png"},
      {"suffix", ".C", false, "text/x-c++src"},
      {"suffix", ".C", true, "text/x-csrc"}, /* folding finds lower-case rules only */
      {"suffix", ".pngx", false, nullptr},
      {"glob", "backup~", false, "application/x-trash"},
      {"glob", "ls.1", false, "text/x-man"},
      {"glob", "x.png", false, nullptr}, /* suffixes are not globs */
      {"glob", "README", false, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.text);
    const char *got = nullptr;
    // The kind picks the lookup, and a word other than "literal" or "suffix" falls through to the
    // glob lookup, so a misspelt kind would go unnoticed here.
    if (std::string(c.what) == "literal")
      got = folvan_vfs_mime_provider_lookup_literal(p.get(), c.text);
    else if (std::string(c.what) == "suffix")
      got = folvan_vfs_mime_provider_lookup_suffix(p.get(), c.text, c.ignore_case);
    else
      got = folvan_vfs_mime_provider_lookup_glob(p.get(), c.text);
    // Both sides become strings, so the text is compared rather than the pointers.
    EXPECT_EQ(or_none(got), or_none(c.expected));
  }
  GList *stops = folvan_vfs_mime_provider_get_stop_characters(p.get());
  // The suffix rules for .png, .tar.gz, .gz, .C and .c start with the same character, which must
  // be listed once and not once per rule.
  ASSERT_EQ(g_list_length(stops), 1u);
  // The character is stored in the list's data pointer itself, so freeing the list cells is
  // enough.
  EXPECT_EQ(GPOINTER_TO_UINT(stops->data), (guint)'.');
  g_list_free(stops);
}

TEST(MimeLegacy, AliasesAndParents)
{
  // "text/x-c" appears twice and the later line wins, the reverse of the glob rules. The gzip line
  // is separated by a tab instead of a space, and "lonely-word" has no second field, so it makes
  // no alias.
  auto p = make({{},
                 "# aliases\n"
                 "text/x-c text/x-csrc\n"
                 "application/x-gzip\tapplication/gzip\n"
                 "lonely-word\n"
                 "text/x-c text/x-csrc-later\n",
                 "text/x-csrc text/plain\n"
                 "application/x-shellscript application/x-executable\n"
                 "application/x-shellscript text/plain\n",
                 {}});
  EXPECT_EQ(or_none(folvan_vfs_mime_provider_unalias(p.get(), "text/x-c")), "text/x-csrc-later");
  EXPECT_EQ(or_none(folvan_vfs_mime_provider_unalias(p.get(), "application/x-gzip")),
            "application/gzip");
  EXPECT_EQ(or_none(folvan_vfs_mime_provider_unalias(p.get(), "lonely-word")), "(none)");
  // The caller supplies the slots and their number; the strings put there are const and are not
  // freed here.
  const gchar *parents[4] = {};
  // The result is the number of slots filled, and the parents come in file order.
  ASSERT_EQ(folvan_vfs_mime_provider_get_parents(p.get(), "application/x-shellscript", parents, 4),
            2u);
  EXPECT_STREQ(parents[0], "application/x-executable");
  EXPECT_STREQ(parents[1], "text/plain");
  // Two parents are known but there is room for one: the count stops at the capacity instead of
  // reporting how many exist.
  EXPECT_EQ(folvan_vfs_mime_provider_get_parents(p.get(), "application/x-shellscript", parents, 1),
            1u);
  // text/plain appears only as a parent, never as a subclass, so it has none of its own.
  EXPECT_EQ(folvan_vfs_mime_provider_get_parents(p.get(), "text/plain", parents, 4), 0u);
}

TEST(MimeLegacy, MagicSectionsAreTriedByDescendingPriority)
{
  // "ABC" fits all three sections. The low one comes first in the file and matches the longer
  // value "AB", yet neither fact outweighs its lower priority of 50.
  auto p = make({{},
                 {},
                 {},
                 kMagicHeader + "[50:text/x-low]\n" + rule(0, 0, "AB") + "[80:text/x-high]\n" +
                     rule(0, 0, "A") + "[80:text/x-high-later]\n" + rule(0, 0, "A")});
  int priority = 0;
  // Equal priorities: the later section goes first.
  EXPECT_EQ(data_type(p.get(), "ABC", &priority), "text/x-high-later");
  EXPECT_EQ(priority, 80);
  // "B" at offset 0 matches none of the rules, so no section answers.
  EXPECT_EQ(data_type(p.get(), "B"), "(none)");
}

TEST(MimeLegacy, MagicRulesMatchAtTheirOffsetsWithMasksAndChildren)
{
  // Each section tests one feature under its own priority. In x/nested, "N" has two children at
  // offset 1, "1" and "2"; the rule with indent 2 belongs to the nearest rule above it with indent
  // 1, which is "2".
  std::string magic = kMagicHeader + "[60:x/range1]\n" + rule(0, 0, "Z") + "[59:x/range4]\n" +
                      rule(0, 0, "Q", {}, -1, 4) + "[58:x/mask]\n" + rule(0, 1, "\x40", "\xf0") +
                      "[57:x/nested]\n" + rule(0, 0, "N") + rule(1, 1, "1") + rule(1, 1, "2") +
                      rule(2, 2, "!") + "[56:x/word]\n" +
                      rule(0, 0, std::string("\x12\x34", 2), {}, 2) + "[55:x/empty-value]\n" +
                      rule(0, 10, "");
  auto p = make({{}, {}, {}, magic});
  // For the mask, 0x4f & 0xf0 is 0x40 and equals the value, while 0x5f & 0xf0 is 0x50. For the
  // empty value, 10 bytes of data just reach offset 10 and 9 do not. The swapped bytes in the word
  // row are what a little-endian host expects.
  struct {
    std::string data;
    const char *expected;
  } cases[] = {
      {"Zxxx", "x/range1"},
      {"xZxx", "(none)"},   /* range length 1: offset 0 only */
      {"xxxQ", "x/range4"}, /* range length 4: offsets 0 to 3 */
      {"xxxxQ", "(none)"},
      {"x\x4f", "x/mask"}, /* only the masked bits count */
      {"x\x5f", "(none)"},
      {"N1", "x/nested"}, /* a child without children matches */
      {"N2", "(none)"},   /* this child needs its own child */
      {"N2!", "x/nested"},
      {"N", "(none)"},
      {std::string("\x34\x12", 2), "x/word"}, /* 16-bit words in host order */
      {"0123456789", "x/empty-value"},        /* an empty value matches where its offset fits */
      {"012345678", "(none)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.data);
    // The data is passed as a std::string with its length, so bytes are counted exactly; the
    // offset-10 rows depend on that.
    EXPECT_EQ(data_type(p.get(), c.data), c.expected);
  }
  // The widest rule: the empty value at offset 10 with one offset.
  EXPECT_EQ(folvan_vfs_mime_provider_get_max_buffer_extents(p.get()), 11u);
}

TEST(MimeLegacy, MalformedMagicDropsOnlyItsSection)
{
  // The reason is only a label for failure output; the section text is what gets placed between
  // two good sections.
  struct {
    const char *why;
    std::string section;
  } broken[] = {
      {"no >", "[70:x/bad]\n0=" + std::string("\0\1A\n", 4)},
      {"word size 3", "[70:x/bad]\n" + rule(0, 0, "AAA", {}, 3)},
      {"odd length for words of 2", "[70:x/bad]\n" + rule(0, 0, "AAA", {}, 2)},
      {"missing line feed", "[70:x/bad]\n" + rule(0, 0, "A").substr(0, 5) + "X\n"},
      {"header without ]", "[70:x/bad\n" + rule(0, 0, "A")},
      {"header without type", "[70:]\n" + rule(0, 0, "A")},
      {"huge offset", "[70:x/bad]\n>99999999999=" + std::string("\0\1A\n", 4)},
  };
  for (const auto &b : broken) {
    SCOPED_TRACE(b.why);
    // Priority 70 ranks above both neighbours, so a rule for "A" kept from the middle section
    // would displace x/before. The x/after section shows that reading picks up again at a
    // following header.
    auto p = make({{},
                   {},
                   {},
                   kMagicHeader + "[40:x/before]\n" + rule(0, 0, "A") + b.section +
                       "[30:x/after]\n" + rule(0, 0, "B")});
    EXPECT_EQ(data_type(p.get(), "A"), "x/before");
    EXPECT_EQ(data_type(p.get(), "B"), "x/after");
  }
  // A value running past the end of the file drops the last section only.
  auto truncated = make({{},
                         {},
                         {},
                         kMagicHeader + "[40:x/before]\n" + rule(0, 0, "A") +
                             "[70:x/bad]\n>0=" + std::string("\0\x09", 2) + "A"});
  // The last rule announces 9 value bytes and only one follows, so there is no later header to
  // resume at. What was read before it must still answer.
  EXPECT_EQ(data_type(truncated.get(), "A"), "x/before");
  // This header lacks the NUL before its line feed. The section behind it is well formed, so an
  // empty answer means that the whole text was refused.
  auto no_header = make({{}, {}, {}, "MIME-Magic\n[50:x/y]\n" + rule(0, 0, "A")});
  EXPECT_EQ(data_type(no_header.get(), "A"), "(none)");
}

TEST(MimeLegacy, FolderNeedsGlobs)
{
  std::string dir = qtest::make_temp_dir("legacy");
  // The folder exists but is empty: without a globs file there is no provider at all.
  EXPECT_EQ(folvan_vfs_mime_legacy_new(dir.c_str()), nullptr);
  qtest::write_file(dir + "/globs", "image/png:*.png\n");
  // No aliases or subclasses file is ever written in this folder, so the provider below also shows
  // that those two are optional.
  qtest::write_file(dir + "/magic", kMagicHeader + "[50:image/png]\n" + rule(0, 0, "\x89PNG"));
  ObjectPtr<FolvanVfsMimeProvider> p(folvan_vfs_mime_legacy_new(dir.c_str()));
  ASSERT_TRUE(p);
  EXPECT_EQ(or_none(folvan_vfs_mime_provider_lookup_suffix(p.get(), ".png", FALSE)), "image/png");
  EXPECT_EQ(data_type(p.get(), "\x89PNG\r\n"), "image/png");
}

// Fault table: a data file that is a FIFO, far too large (sparse) or a link to a device is
// skipped at once, and the rest of its folder still counts.
TEST(MimeLegacy, DataFilesThatAreNoRegularFilesAreSkippedAtOnce)
{
  // The file's path reaches these commands as "$1" rather than being pasted into the text, so it
  // needs no quoting of its own.
  const char *kinds[] = {"mkfifo \"$1\"", "truncate -s 100M \"$1\"", "ln -s /dev/zero \"$1\""};
  for (const char *kind : kinds) {
    for (const char *name : {"mime.cache", "globs", "aliases", "subclasses", "magic", "x.xml"}) {
      SCOPED_TRACE(std::string(kind) + " as " + name);
      std::string dir = qtest::make_temp_dir("planted");
      // The good globs file is left out when globs itself is the planted one, because mkfifo and
      // ln -s fail on a name that already exists.
      if (strcmp(name, "globs") != 0)
        qtest::write_file(dir + "/globs", "image/png:*.png\n");
      // The second "sh" becomes $0 of the inner shell, which makes the path $1.
      ASSERT_EQ(qtest::run({"sh", "-c", kind, "sh", dir + "/" + name}).status, 0);
      // Opening a FIFO for reading normally waits for a writer, and /dev/zero never ends, so a
      // reader that simply opened and read would not come back. The clock covers all three readers
      // together.
      const gint64 start = g_get_monotonic_time();
      ObjectPtr<FolvanVfsMimeProvider> cache(folvan_vfs_mime_cache_new(dir.c_str()));
      ObjectPtr<FolvanVfsMimeProvider> legacy(folvan_vfs_mime_legacy_new(dir.c_str()));
      folvan::ErrorPtr err;
      folvan::CharPtr comment(
          folvan_vfs_mime_parser_parse_comment((dir + "/x.xml").c_str(), err.out()));
      EXPECT_LT(g_get_monotonic_time() - start, G_USEC_PER_SEC);
      // Expected for every name: mime.cache is either absent or the planted file, and x.xml
      // likewise for the comment below.
      EXPECT_FALSE(cache);
      EXPECT_FALSE(comment);
      // globs is the one file the text reader cannot do without; a planted file under another name
      // must leave the .png rule working.
      if (strcmp(name, "globs") == 0) {
        EXPECT_FALSE(legacy);
      } else {
        ASSERT_TRUE(legacy);
        EXPECT_EQ(or_none(folvan_vfs_mime_provider_lookup_suffix(legacy.get(), ".png", FALSE)),
                  "image/png");
      }
    }
  }
}

} // namespace
