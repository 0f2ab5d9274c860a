// String utilities: strftime with fill modifiers against date(1), MD5 against md5sum(1), and
// the small text helpers.

#include <gtest/gtest.h>
#include <clocale>
#include <ctime>
#include <string>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-log-capture.h"
#include "tests/support/quintrel-test.h"
#include "widgets/qel-string.h"

namespace
{

std::string strftime_of(const char *format, time_t t)
{
  // The time is split up in the local zone, as date(1) does by default, so both sides agree
  // wherever the test runs.
  struct tm tm;
  localtime_r(&t, &tm);
  folvan::CharPtr s(qel_strdup_strftime(format, &tm));
  // A std::string must not be built from NULL, so a NULL result turns into a text that fails the
  // comparison visibly.
  return s ? s.get() : "(null)";
}

class StringTest : public testing::Test
{
protected:
  // A program starts in the "C" locale. Taking the locale from the environment, as date(1) does,
  // is needed for names and for %x, %X and %c to come out alike.
  static void SetUpTestSuite() { setlocale(LC_ALL, ""); }
};

TEST_F(StringTest, StrftimeAgreesWithDate)
{
  // Times with one-digit days, hours, months and yday (leading zeros to strip or blank).
  const time_t times[] = {1104894245 /* 2005-01-05 */, 1700000000, 946684800, 1234567890};
  const char *formats[] = {
      "%Y-%m-%d %H:%M:%S", "%-d.%-m.%Y", "%_d|%_m|%_H", "%-j %_j %j",
      "%-H:%-M:%-S",       "%-I %p",     "%a %A %b %B", "%y %-y %_y",
      "%U %-U %W %_W %w",  "%x %X",      "%c",          "100%% at %H%%",
      "%Ey %OH %Om",       "ünïcödé %d", "plain text",
  };
  for (time_t t : times)
    for (const char *format : formats) {
      // The leading plus sign is how date(1) tells an output format from a date to set.
      std::string date_format = std::string("+") + format;
      auto r = qtest::run({"/bin/date", "-d", "@" + std::to_string(t), date_format});
      ASSERT_EQ(r.status, 0) << r.err;
      // Has to stay fatal and come before pop_back(), which is undefined on an empty string.
      ASSERT_FALSE(r.out.empty());
      r.out.pop_back(); // date's newline
      EXPECT_EQ(strftime_of(format, t), r.out) << "format \"" << format << "\" at " << t;
    }
}

TEST_F(StringTest, StrftimeWarnsAboutWhatItCannotDo)
{
  const time_t t = 1104894245; // a Wednesday, the fifth
  const struct {
    const char *format;
    const char *expected;
    // NULL is a strict demand: the case then fails on any logged message at all.
    const char *warning; /* NULL: none */
  } cases[] = {
      {"%-d", "5", nullptr},
      {"%_d", " 5", nullptr},
      {"%-a", "Wed", "does not support modifier for non-numeric escape code %-a"},
      {"%e", " 5", "does not support non-standard escape code %e"},
      {"50%", "50%", "Trailing % passed to qel_strdup_strftime"},
      {"at %Y %E", "at 2005 ", "Unfinished %E modifier passed to qel_strdup_strftime"},
  };
  for (const auto &c : cases) {
    // A new capture for each case keeps a warning of the previous case from satisfying this one.
    qtest::LogCapture log;
    EXPECT_EQ(strftime_of(c.format, t), c.expected) << c.format;
    if (c.warning != nullptr)
      EXPECT_TRUE(log.contains(c.warning)) << c.format;
    else
      EXPECT_TRUE(log.messages().empty()) << c.format;
  }
}

TEST_F(StringTest, Md5AgreesWithMd5sum)
{
  const char *texts[] = {"", "a", "file:///home/user/Pictures/photo%20one.jpg",
                         "The quick brown fox jumps over the lazy dog", "ünïcödé"};
  for (const char *text : texts) {
    auto r = qtest::run({"/usr/bin/md5sum"}, {}, text);
    ASSERT_EQ(r.status, 0) << r.err;
    // md5sum prints the 32 hex digits first and the file name after them.
    std::string expected = r.out.substr(0, 32);
    folvan::CharPtr md5(qel_str_get_md5_str(text));
    EXPECT_EQ(md5.get(), expected) << text;
    // Digest, its text and back.
    guchar *digest = qel_str_get_md5_digest(text);
    folvan::CharPtr str(qel_md5_digest_to_str(digest));
    EXPECT_EQ(str.get(), expected);
    guchar *back = qel_md5_str_to_digest(str.get());
    ASSERT_NE(back, nullptr);
    // A digest is 16 raw bytes that may include zeros, so it is compared as memory and not as
    // text.
    EXPECT_EQ(memcmp(back, digest, 16), 0);
    g_free(back);
    g_free(digest);
  }
  // Upper and lower case are both accepted when reading, while writing gives lower case; the text
  // therefore does not come back letter for letter.
  guchar *mixed = qel_md5_str_to_digest("0123456789ABCDEFabcdef0123456789");
  folvan::CharPtr lower(qel_md5_digest_to_str(mixed));
  EXPECT_STREQ(lower.get(), "0123456789abcdefabcdef0123456789");
  g_free(mixed);
}

TEST_F(StringTest, Md5TextMustBe32HexDigits)
{
  // Too short twice, then 33 digits, then the right length with a "g" as the last character: the
  // length and each digit up to the end have to be checked.
  for (const char *bad :
       {"", "abc", "0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcdeg"}) {
    qtest::LogCapture log;
    EXPECT_EQ(qel_md5_str_to_digest(bad), nullptr) << bad;
    EXPECT_EQ(log.messages().size(), 1u) << bad;
  }
  // NULL is turned away by an argument check with its own message, unlike the malformed texts
  // above.
  qtest::LogCapture log;
  EXPECT_EQ(qel_md5_str_to_digest(nullptr), nullptr);
  EXPECT_TRUE(log.contains("str_digest != NULL"));
}

TEST_F(StringTest, Replace)
{
  const struct {
    const char *str, *pattern, *replacement, *expected;
  } cases[] = {
      {"aaa", "aa", "b", "ba"}, // matches do not overlap
      {"a.b.c", ".", "::", "a::b::c"},
      {"abc", "", "x", "abc"}, // empty pattern: a copy
      {"", "a", "b", ""},
      {"héllo wörld", "ö", "oe", "héllo woerld"},
      {"xyz", "xyzw", "q", "xyz"}, // pattern longer than the text
  };
  // Matching goes from left to right and resumes behind the match: in "aaa" the first two letters
  // become "b" and the third is copied, which gives "ba" and not "ab".
  for (const auto &c : cases) {
    folvan::CharPtr s(qel_str_replace(c.str, c.pattern, c.replacement));
    EXPECT_STREQ(s.get(), c.expected) << c.str << " / " << c.pattern;
  }
  qtest::LogCapture log;
  EXPECT_EQ(qel_str_replace("a", nullptr, "b"), nullptr);
  EXPECT_TRUE(log.contains("pattern != NULL"));
}

TEST_F(StringTest, ElideUnderscoresAndStrndupv)
{
  // A single underscore is dropped and a double one stands for one literal underscore: in "a__b_c"
  // the pair leaves "_" and the single one vanishes, giving "a_bc".
  const struct {
    const char *text, *expected;
  } cases[] = {{"_Open", "Open"}, {"__", "_"}, {"a__b_c", "a_bc"}, {"end_", "end"}, {"", ""}};
  for (const auto &c : cases) {
    folvan::CharPtr s(qel_str_elide_underscores(c.text));
    EXPECT_STREQ(s.get(), c.expected) << c.text;
  }
  const gchar *strv[] = {"one", "two", "three", nullptr};
  // The cast merely satisfies the parameter type. The vector points at string literals, which must
  // be neither changed nor freed.
  folvan::StrvPtr two(qel_strndupv(const_cast<gchar **>(strv), 2));
  ASSERT_EQ(g_strv_length(two.get()), 2u);
  EXPECT_STREQ(two.get()[1], "two");
  // Compares addresses: the result is freed by its owner, so it must not share strings with the
  // input.
  EXPECT_NE(two.get()[0], strv[0]) << "copies, not the same strings";
  folvan::StrvPtr all(qel_strndupv(const_cast<gchar **>(strv), 10));
  EXPECT_EQ(g_strv_length(all.get()), 3u) << "stops at the vector's end";
  qtest::LogCapture log;
  EXPECT_EQ(qel_strndupv(const_cast<gchar **>(strv), -1), nullptr);
  EXPECT_TRUE(log.contains("num >= 0"));

  EXPECT_TRUE(qel_str_is_equal(nullptr, nullptr));
  // NULL and the empty string count as different, although two NULLs are equal.
  EXPECT_FALSE(qel_str_is_equal(nullptr, ""));
  EXPECT_TRUE(qel_str_is_equal("x", "x"));
}

} // namespace
