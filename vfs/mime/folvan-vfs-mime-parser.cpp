// The reader of a MIME type's XML file: the text of the <comment> whose xml:lang fits the
// user's locale best, else the unlocalised one.

#include "vfs/mime/folvan-vfs-mime-parser.h"
#include "vfs/mime/folvan-vfs-mime-parser-private.h"
#include "pexa/pexa-file.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "pexa/pexa-util.h"

namespace
{

// Feeds the XML to GLib's GMarkup parser in one go. The callbacks keep a stack of states that
// mirrors the open elements, so text is taken only from comments directly under the mime-type
// root. start_element pushes, end_element pops, and text appends while the open comment is the
// best candidate so far. They share one Parser, whose text is cleared when a better candidate
// opens and is handed out as a copy once the document has ended without error.
enum class State { Root, MimeType, Comment, Other };

// Lives for one parse. The Root entry at the bottom is never popped, so states.back() is valid in
// each callback.
struct Parser {
  const gchar *locale;
  std::vector<State> states{State::Root};
  std::string comment;
  guint best_score = PEXA_LOCALE_NO_MATCH;
  bool have_localised = false;
  bool collecting = false;
};

const gchar *find_attribute(const gchar **names, const gchar **values, const gchar *wanted)
{
  for (guint i = 0; names[i] != nullptr; ++i)
    if (strcmp(names[i], wanted) == 0)
      return values[i];
  return nullptr;
}

void start_comment(Parser *parser, const gchar **names, const gchar **values)
{
  const gchar *lang = find_attribute(names, values, "xml:lang");
  if (lang != nullptr) {
    guint score = pexa_locale_match(parser->locale, lang);
    // Strictly greater, so of two equally good languages the one read first stays: with best_score
    // at 5, scores of 7, 7 and 6 accept just the first 7.
    parser->collecting = score > parser->best_score;
    if (parser->collecting) {
      parser->best_score = score;
      parser->have_localised = true;
    }
  } else {
    // An unlocalised comment counts until a localised one has been accepted, whichever comes first
    // in the file. Of several unlocalised ones the last read wins.
    parser->collecting = !parser->have_localised;
  }
  // Clearing on acceptance alone keeps the earlier text when this comment is passed over.
  if (parser->collecting)
    parser->comment.clear();
}

void start_element(GMarkupParseContext *, const gchar *element, const gchar **names,
                   const gchar **values, gpointer user_data, GError **error)
{
  auto *parser = static_cast<Parser *>(user_data);
  switch (parser->states.back()) {
  case State::Root:
    if (strcmp(element, "mime-type") != 0) {
      g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_UNKNOWN_ELEMENT, "Unknown element <%s>",
                  element);
      // Nothing is pushed, as GMarkup stops at the error and sends no matching end_element.
      return;
    }
    parser->states.push_back(State::MimeType);
    return;
  case State::MimeType:
    if (strcmp(element, "comment") == 0) {
      start_comment(parser, names, values);
      parser->states.push_back(State::Comment);
    } else {
      parser->states.push_back(State::Other);
    }
    return;
  case State::Comment:
  case State::Other:
    // Hides the text of a nested element but leaves collecting set, so a comment holding "a", a
    // child element with "x", then "c" yields "ac".
    parser->states.push_back(State::Other);
    return;
  }
}

void end_element(GMarkupParseContext *, const gchar *element, gpointer user_data, GError **error)
{
  auto *parser = static_cast<Parser *>(user_data);
  State state = parser->states.back();
  const char *expected = nullptr;
  switch (state) {
  case State::Root:
    g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT,
                        "End element handler called while in root context");
    return;
  case State::MimeType:
    expected = "mime-type";
    break;
  case State::Comment:
    expected = "comment";
    parser->collecting = false;
    break;
  case State::Other:
    break;
  }
  if (expected != nullptr && strcmp(element, expected) != 0) {
    g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_UNKNOWN_ELEMENT,
                "Unknown closing element <%s>", element);
    return;
  }
  parser->states.pop_back();
}

// GMarkup does not NUL-terminate the text and may deliver one comment in several pieces, hence the
// append by length.
void text(GMarkupParseContext *, const gchar *text, gsize length, gpointer user_data, GError **)
{
  auto *parser = static_cast<Parser *>(user_data);
  if (parser->states.back() == State::Comment && parser->collecting)
    parser->comment.append(text, length);
}

} // namespace

gchar *_folvan_vfs_mime_parser_parse_comment_data(const gchar *contents, gsize length,
                                                  const gchar *locale, GError **error)
{
  g_return_val_if_fail(contents != NULL || length == 0, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  static const GMarkupParser markup_parser = {start_element, end_element, text, nullptr, nullptr};
  Parser parser;
  parser.locale = locale != nullptr ? locale : pexa_current_locale();
  GMarkupParseContext *context =
      g_markup_parse_context_new(&markup_parser, (GMarkupParseFlags)0, &parser, nullptr);
  // GMarkup refuses a NULL text, hence the empty string; end_parse then reports the empty
  // document, as it does elements left open. It is skipped after a failed parse, when error is
  // already set.
  bool ok = g_markup_parse_context_parse(context, contents != nullptr ? contents : "",
                                         (gssize)length, error) &&
            g_markup_parse_context_end_parse(context, error);
  g_markup_parse_context_free(context);
  if (!ok)
    return nullptr;
  // Without an accepted comment this is an empty string; NULL is kept for failure.
  return g_strndup(parser.comment.data(), parser.comment.size());
}

gchar *folvan_vfs_mime_parser_parse_comment(const gchar *filename, GError **error)
{
  g_return_val_if_fail(filename != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  gchar *contents = nullptr;
  gsize length = 0;
  if (!pexa_file_get_contents(filename, PEXA_FILE_LIMIT_MIME_DATA, 0, &contents, &length, error))
    return nullptr;
  // The result is a separate copy, so the file's buffer need not outlive this call.
  folvan::CharPtr owned(contents);
  return _folvan_vfs_mime_parser_parse_comment_data(contents, length, nullptr, error);
}
