// The XML comment reader: language choice and malformed files.

#include <gtest/gtest.h>
#include <string>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "vfs/mime/folvan-vfs-mime-parser.h"
#include "vfs/mime/folvan-vfs-mime-parser-private.h"

using folvan::CharPtr;
using folvan::ErrorPtr;

namespace
{

// The comment inside <glob> is not a direct child of the root and must not be taken. The French
// one holds a child element in the middle of its text.
const char *kThreeLanguages = R"(<?xml version="1.0" encoding="utf-8"?>
<mime-type xmlns="http://www.freedesktop.org/standards/shared-mime-info" type="text/x-q">
  <comment>Plain</comment>
  <comment xml:lang="de">Deutsch</comment>
  <comment xml:lang="de_DE">Deutschland</comment>
  <glob pattern="*.q"><comment>inside another element</comment></glob>
  <comment xml:lang="fr_CA">Canada <b>bold</b>français</comment>
</mime-type>)";

// Returns a failure as text with an "error: " prefix, so one string comparison covers both
// outcomes and shows the message when a row fails.
std::string parse(const char *xml, const char *locale)
{
  ErrorPtr err;
  CharPtr text(_folvan_vfs_mime_parser_parse_comment_data(xml, strlen(xml), locale, err.out()));
  if (!text)
    return std::string("error: ") + (err ? err->message : "?");
  return text.get();
}

TEST(MimeParser, TheBestLanguageWins)
{
  // de_AT has no entry and falls back to its language, de. It does not work the other way: fr does
  // not take fr_CA and gets the plain comment. Codeset and modifier are ignored, as in fr_CA@euro.
  struct {
    const char *locale;
    const char *expected;
  } cases[] = {
      {"de_DE", "Deutschland"},
      {"de_DE.UTF-8", "Deutschland"},
      {"de_AT", "Deutsch"},
      {"de", "Deutsch"},
      {"fr", "Plain"},
      {"fr_CA@euro", "Canada français"}, /* elements inside a comment add no text */
      {"C", "Plain"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(parse(kThreeLanguages, c.locale), c.expected);
  }
  // A plain comment after a localised one does not replace it.
  EXPECT_EQ(parse("<mime-type><comment xml:lang=\"de\">D</comment><comment>P</comment></mime-type>",
                  "de_DE"),
            "D");
  // A file without a comment gives an empty string and not an error.
  EXPECT_EQ(parse("<mime-type></mime-type>", "C"), "");
}

TEST(MimeParser, MalformedFilesGiveErrors)
{
  struct {
    const char *xml;
    GMarkupError code;
    // The markup parser's own wording can vary, so those rows check the code only.
    const char *message; /* nullptr: the markup parser's own */
  } cases[] = {
      {"<mime-info/>", G_MARKUP_ERROR_UNKNOWN_ELEMENT, "Unknown element <mime-info>"},
      {"<mime-type><comment>x</mime-type>", G_MARKUP_ERROR_PARSE, nullptr},
      {"<mime-type><comment>x", G_MARKUP_ERROR_PARSE, nullptr},
      {"not xml at all", G_MARKUP_ERROR_PARSE, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.xml);
    ErrorPtr err;
    CharPtr text(_folvan_vfs_mime_parser_parse_comment_data(c.xml, strlen(c.xml), "C", err.out()));
    // A failure must give both a null text and a filled error.
    EXPECT_FALSE(text);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->domain, G_MARKUP_ERROR);
    EXPECT_EQ(err->code, c.code);
    if (c.message != nullptr) {
      EXPECT_STREQ(err->message, c.message);
    }
  }
}

TEST(MimeParser, ReadsFilesInTheCurrentLocale)
{
  std::string file = qtest::make_temp_dir("xml") + "/q.xml";
  qtest::write_file(file, kThreeLanguages);
  // This entry point takes no locale, so the language comes from the environment, which has to be
  // set before the call.
  g_setenv("LC_ALL", "de_AT.UTF-8", TRUE);
  ErrorPtr err;
  CharPtr text(folvan_vfs_mime_parser_parse_comment(file.c_str(), err.out()));
  // Put back before the assertion, since a failing ASSERT leaves the test at once and would keep
  // the German locale for whatever runs next.
  g_setenv("LC_ALL", "C.UTF-8", TRUE);
  ASSERT_TRUE(text) << err->message;
  EXPECT_STREQ(text.get(), "Deutsch");

  // err can be used again because the first call succeeded. A file that cannot be read is reported
  // as a file error, separate from the markup errors above.
  CharPtr missing(folvan_vfs_mime_parser_parse_comment((file + ".none").c_str(), err.out()));
  EXPECT_FALSE(missing);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->domain, G_FILE_ERROR);
  EXPECT_EQ(err->code, G_FILE_ERROR_NOENT);
}

} // namespace
