// Field-code expansion of command templates. The expander writes the command line one
// character at a time through two quoting trackers: one follows the rules by which the line
// is read afterwards (g_shell_parse_argv or sh), the other follows the text of the current
// word as a shell would read it if the word is itself a command string. A value is then
// written in the one form that the trackers show to be literal at its place, and the
// trackers check afterwards that the quoting around it is what it was before.

#include "vfs/apps/folvan-vfs-exec.h"

#include <glib/gi18n-lib.h>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vfs/apps/folvan-vfs-helpers.h"
#include "vfs/apps/folvan-vfs-helpers-private.h"
#include "vfs/core/folvan-vfs-path-private.h"

namespace {

enum class Quote : guint8 {
  NONE,    /* outside quotes */
  SINGLE,  /* inside '...' */
  DOUBLE,  /* inside "..." */
  ESCAPE,  /* after a backslash outside quotes */
  DESCAPE, /* after a backslash inside "..." */
  COMMENT, /* after an unquoted "#" that starts a word, to the end of the line */
  UNKNOWN, /* syntax whose quoting is not followed; sticky */
};

/* What one character of a line contributes to the current word. */
struct Content {
  enum Kind : guint8 { NOTHING, CHARS, UNKNOWN_TEXT, BOUNDARY } kind = NOTHING;
  gchar chars[2] = {0, 0};
  guint8 n_chars = 0;

  static Content nothing() { return {}; }
  static Content boundary() { return {BOUNDARY, {0, 0}, 0}; }
  static Content unknown() { return {UNKNOWN_TEXT, {0, 0}, 0}; }
  static Content one(gchar c) { return {CHARS, {c, 0}, 1}; }
  static Content two(gchar a, gchar b) { return {CHARS, {a, b}, 2}; }
};

/* Whose rules a tracker follows: the tokenizer of g_shell_parse_argv, or a POSIX shell. */
enum class Dialect : guint8 { ARGV, SHELL };

/* The quoting of a line as one of its readers sees it, one character at a time. Both readers
 * agree on quotes, backslashes and comments; they differ only outside quotes (which
 * characters end a word, where a comment starts) and in what a shell does with "$" and "`".
 *
 * For the tokenizer, a "#" starts a comment only at the start of the line or right after a
 * space or newline (escaped or not), the newline that ends a comment does not end the word,
 * and a backslash inside "..." escapes only '"', '\', '`', '$' and a newline (which it keeps).
 * For a shell, as far as its quoting can be followed without parsing the language: command
 * substitution, backquotes, "${", "$'", '$"' and here-documents make the state UNKNOWN for
 * good, and so does text whose value only the shell knows (expansions, globs) when it
 * reaches a tracker that follows it as the content of a word. */
class Quoting
{
public:
  explicit Quoting(Dialect dialect) : shell_(dialect == Dialect::SHELL) {}

  Quote state() const { return state_; }
  bool dollar_pending() const { return dollar_; }
  /* A "#" that is the very last character of a line is an error to g_shell_parse_argv. */
  bool ends_badly() const
  {
    return !shell_ && state_ == Quote::COMMENT && prev_ == '#' && !comment_has_text_;
  }

  /* Follows one character; returns what it adds to the current word. */
  Content feed(gchar c)
  {
    Content result = dollar_ ? after_dollar(c) : step(c);
    prev_ = c;
    at_start_ = false;
    return result;
  }

  /* Follows text whose characters only the shell of an outer level knows. */
  void feed_unknown()
  {
    if (state_ != Quote::COMMENT)
      state_ = Quote::UNKNOWN;
  }

  /* Follows a value written where a code stood outside quotes: it ends in a quote and
   * leaves no escape pending. */
  void value_written()
  {
    if (state_ == Quote::ESCAPE)
      state_ = Quote::NONE;
    prev_ = '\'';
    at_start_ = false;
  }

private:
  Content enter(Quote next)
  {
    state_ = next;
    return Content::nothing();
  }

  Content after_dollar(gchar c)
  {
    dollar_ = false;
    if (state_ == Quote::UNKNOWN)
      return Content::nothing();
    if (c == '(' || c == '{' || (state_ == Quote::NONE && (c == '\'' || c == '"')))
      return enter(Quote::UNKNOWN);
    if (g_ascii_isalnum(c) || c == '_' || (c != '\0' && strchr("?$#@*!-", c) != nullptr)) {
      word_start_ = false;
      return Content::unknown();
    }
    Content next = step(c);
    switch (next.kind) {
    case Content::NOTHING:
      return Content::one('$');
    case Content::CHARS:
      return next.n_chars == 1 ? Content::two('$', next.chars[0]) : Content::unknown();
    default:
      return next;
    }
  }

  /* Outside quotes, where the two readers differ. */
  Content step_none(gchar c, bool less)
  {
    const bool blank = c == ' ' || c == '\t' || c == '\n';
    const bool op = shell_ && c != '\0' && strchr(";&|()>", c) != nullptr;
    if (blank || op) {
      word_start_ = true;
      return Content::boundary();
    }
    if (shell_ && c == '<') {
      if (less)
        return enter(Quote::UNKNOWN);
      less_ = true;
      word_start_ = true;
      return Content::boundary();
    }
    if (c == '#') {
      const bool starts = shell_ ? word_start_ : (at_start_ || prev_ == ' ' || prev_ == '\n');
      if (starts) {
        comment_has_text_ = false;
        return enter(Quote::COMMENT);
      }
      word_start_ = false;
      return Content::one(c);
    }
    const bool first = std::exchange(word_start_, false);
    switch (c) {
    case '\'':
      return enter(Quote::SINGLE);
    case '"':
      return enter(Quote::DOUBLE);
    case '\\':
      return enter(Quote::ESCAPE);
    default:
      break;
    }
    if (!shell_)
      return Content::one(c);
    switch (c) {
    case '`':
      return enter(Quote::UNKNOWN);
    case '$':
      dollar_ = true;
      return Content::nothing();
    case '*':
    case '?':
    case '[':
      return Content::unknown();
    case '~':
      return first ? Content::unknown() : Content::one(c);
    default:
      return Content::one(c);
    }
  }

  Content step(gchar c)
  {
    const bool less = std::exchange(less_, false);
    switch (state_) {
    case Quote::NONE:
      return step_none(c, less);
    case Quote::SINGLE:
      return c == '\'' ? enter(Quote::NONE) : Content::one(c);
    case Quote::DOUBLE:
      if (c == '"')
        return enter(Quote::NONE);
      if (c == '\\')
        return enter(Quote::DESCAPE);
      if (shell_ && c == '`')
        return enter(Quote::UNKNOWN);
      if (shell_ && c == '$') {
        dollar_ = true;
        return Content::nothing();
      }
      return Content::one(c);
    case Quote::ESCAPE:
      state_ = Quote::NONE;
      return c == '\n' ? Content::nothing() : Content::one(c);
    case Quote::DESCAPE:
      state_ = Quote::DOUBLE;
      if (c == '\n')
        return shell_ ? Content::nothing() : Content::one(c);
      if (c == '"' || c == '\\' || c == '`' || c == '$')
        return Content::one(c);
      return Content::two('\\', c);
    case Quote::COMMENT:
      comment_has_text_ = true;
      if (c == '\n') {
        state_ = Quote::NONE;
        word_start_ = true;
      }
      return Content::nothing();
    case Quote::UNKNOWN:
      return Content::nothing();
    }
    return Content::nothing();
  }

  bool shell_;
  Quote state_ = Quote::NONE;
  bool dollar_ = false;
  bool word_start_ = true;
  bool less_ = false;
  gchar prev_ = '\0';
  bool at_start_ = true;
  bool comment_has_text_ = false;
};

/* Single-quoted form of text for a POSIX shell (and for g_shell_parse_argv). */
void append_shell_quoted(std::string &out, std::string_view text)
{
  out += '\'';
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
}

std::string quote_values(const std::vector<std::string> &values)
{
  std::string quoted;
  for (const std::string &v : values) {
    if (!quoted.empty())
      quoted += ' ';
    append_shell_quoted(quoted, v);
  }
  return quoted;
}

void set_bad_quoting(GError **error, gchar code)
{
  g_set_error(error, G_SHELL_ERROR, G_SHELL_ERROR_BAD_QUOTING,
              _("The field code \"%%%c\" stands where its value cannot be quoted safely"), code);
}

/* The command line under construction with the trackers that follow it. */
class Line
{
public:
  explicit Line(FolvanVfsExecSyntax syntax)
      : outer_(syntax == FOLVAN_VFS_EXEC_SYNTAX_SHELL ? Dialect::SHELL : Dialect::ARGV),
        shell_line_(syntax == FOLVAN_VFS_EXEC_SYNTAX_SHELL)
  {
  }

  void put(gchar c)
  {
    out_ += c;
    Content content = outer_.feed(c);
    switch (content.kind) {
    case Content::NOTHING:
      break;
    case Content::BOUNDARY:
      word_ = Quoting(Dialect::SHELL);
      end_word(c);
      break;
    case Content::UNKNOWN_TEXT:
      word_.feed_unknown();
      word_text_unknown_ = true;
      break;
    case Content::CHARS:
      for (guint8 i = 0; i < content.n_chars; ++i)
        word_.feed(content.chars[i]);
      word_text_.append(content.chars, content.n_chars);
      break;
    }
  }

  void put(std::string_view text)
  {
    for (char c : text)
      put(c);
  }

  /* Writes the values of one field code at the current place; FALSE with error when the
   * place does not allow a literal value. */
  bool put_values(gchar code, const std::vector<std::string> &values, GError **error)
  {
    if (values.empty())
      return true;
    for (;;) {
      if (outer_dollar()) {
        set_bad_quoting(error, code);
        return false;
      }
      switch (outer_state()) {
      case Quote::COMMENT:
        return true;
      case Quote::UNKNOWN:
        set_bad_quoting(error, code);
        return false;
      case Quote::ESCAPE:
        /* backslash-newline is nothing to either reader: it cancels the pending escape */
        put('\n');
        continue;
      case Quote::DESCAPE:
        /* the template's backslash becomes a literal one in the word */
        put('\\');
        continue;
      case Quote::NONE:
        put(quote_values(values));
        return true;
      case Quote::SINGLE:
      case Quote::DOUBLE:
        /* In a line for the shell (custom actions), a quoted word is a command string when
         * a shell's -c takes it; otherwise it is one argument and one plain value arrives as
         * it is, unless it holds what would run code should the program hand the word to a
         * shell after all: then the word gets the command-string form, which no shell runs.
         * Desktop-entry lines keep the command-string form for every quoted code, as the
         * desktop's own launcher expands them (the format allows no code in quotes). */
        if (shell_line_ && values.size() == 1 && !in_shell_command_string() &&
            !runs_in_a_shell(values[0])) {
          put_content(values[0]);
          return true;
        }
        return put_command_string_values(code, values, error);
      }
    }
  }

  std::string &text() { return out_; }

  Quote outer_state() const { return outer_.state(); }

  /* Puts the value of an environment reference where the line's reader is outside quotes:
   * split at blanks as a shell splits an expansion, each field one literal word. */
  void put_fields(std::string_view value)
  {
    size_t i = 0;
    while (i < value.size()) {
      if (value[i] == ' ' || value[i] == '\t' || value[i] == '\n') {
        put(' ');
        ++i;
        continue;
      }
      size_t end = value.find_first_of(" \t\n", i);
      if (end == std::string_view::npos)
        end = value.size();
      std::string quoted;
      append_shell_quoted(quoted, value.substr(i, end - i));
      put(quoted);
      i = end;
    }
  }

  /* Puts text into the current quoted word so that the word's content gains exactly text. */
  void put_content(std::string_view text)
  {
    const bool single = outer_state() == Quote::SINGLE;
    for (char c : text) {
      if (single && c == '\'') {
        put("'\\''");
      } else if (!single && (c == '"' || c == '\\' || c == '$' || c == '`')) {
        put('\\');
        put(c);
      } else {
        put(c);
      }
    }
  }

private:
  bool outer_dollar() const { return outer_.dollar_pending(); }

  /* A word of the line ended at c: it joins the words of its command, and a shell's command
   * separator starts the next command. */
  void end_word(gchar c)
  {
    if (!word_text_.empty() || word_text_unknown_)
      words_.push_back(word_text_unknown_ ? std::string(1, '\0') : word_text_);
    word_text_.clear();
    word_text_unknown_ = false;
    if (c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')')
      words_.clear();
  }

  /* Whether the word being written is the command string of a shell's -c option: the word
   * before it is an option word holding "c", and the first word before that which is no
   * option names a POSIX shell ("sh -c", "/bin/bash --norc -c", "xterm -e sh -c"). */
  bool in_shell_command_string() const
  {
    if (words_.size() < 2)
      return false;
    const std::string &option = words_.back();
    if (option.size() < 2 || option[0] != '-' || option[1] == '-' ||
        option.find('c') == std::string::npos ||
        option.find_first_not_of("abcefhiklmnprsuvxCEHT", 1) != std::string::npos)
      return false;
    size_t i = words_.size() - 1;
    while (i > 0 && words_[i - 1].size() > 1 && words_[i - 1][0] == '-')
      --i;
    if (i == 0)
      return false;
    const std::string &command = words_[i - 1];
    const size_t slash = command.rfind('/');
    const std::string base = slash == std::string::npos ? command : command.substr(slash + 1);
    static const char *const shells[] = {"sh", "bash", "dash", "zsh", "ksh", "mksh", "ash",
                                         "yash", "posh"};
    for (const char *name : shells)
      if (base == name)
        return true;
    return false;
  }

  /* Characters that make a text run code, redirect or chain commands when a shell reads it
   * bare; quotes, backslashes, globs and "#" alone cannot. */
  static bool runs_in_a_shell(const std::string &value)
  {
    return value.find_first_of("$`;&|<>()^\n") != std::string::npos;
  }

  /* A code inside quotes: the word is a command string for a shell, so the value goes into
   * it shell-quoted for the quoting of that string at this place. */
  bool put_command_string_values(gchar code, const std::vector<std::string> &values,
                                 GError **error)
  {
    const Quote outer = outer_state();
    for (;;) {
      if (word_.dollar_pending()) {
        set_bad_quoting(error, code);
        return false;
      }
      const Quote inner = word_.state();
      std::string text;
      switch (inner) {
      case Quote::COMMENT:
        return true;
      case Quote::UNKNOWN:
        set_bad_quoting(error, code);
        return false;
      case Quote::ESCAPE:
      case Quote::DESCAPE:
        put_content("\n");
        continue;
      case Quote::NONE:
        text = quote_values(values);
        break;
      case Quote::SINGLE:
        text = "'" + quote_values(values) + "'";
        break;
      case Quote::DOUBLE:
        text = "\"" + quote_values(values) + "\"";
        break;
      }
      put_content(text);
      if (outer_state() != outer || word_.state() != inner || word_.dollar_pending()) {
        set_bad_quoting(error, code);
        return false;
      }
      return true;
    }
  }

  Quoting outer_;                  /* the reader of the whole line */
  Quoting word_{Dialect::SHELL}; /* the current word's content read as a command string */
  std::string out_;
  bool shell_line_;                /* the line is read by sh, not split by the tokenizer */
  std::vector<std::string> words_; /* the finished words of the current command */
  std::string word_text_;          /* what the current word holds so far */
  bool word_text_unknown_ = false; /* part of it is known only to the line's reader */
};

bool is_name_char(gchar c) { return g_ascii_isalnum(c) || c == '_'; }

/* "$NAME" or "${NAME}" at p (p[0] == '$'): the characters it takes and its value (NULL when
 * unset), or 0 when no name follows. */
gsize read_variable(const gchar *p, const gchar **value)
{
  gsize i = 1;
  const bool braced = p[i] == '{';
  if (braced)
    ++i;
  const gsize start = i;
  while (is_name_char(p[i]))
    ++i;
  if (i == start && !braced)
    return 0;
  std::string name(p + start, i - start);
  if (braced && p[i] == '}')
    ++i;
  *value = name.empty() ? nullptr : g_getenv(name.c_str());
  return i;
}

/* The environment pass of X-Quintrel-Env-Exec and handler commands, at a "$" or "\" of the
 * template; returns the template characters it took (0: not its business, the character is
 * copied). It works on the line as its reader sees it, so that an escape of the template's
 * own quoting ("\"" inside "...") stays one: references are expanded outside quotes and
 * inside "...", as a shell reading the line would; text in '...' is a command string whose
 * "$" belongs to the shell that runs it. */
gsize put_environment(const gchar *p, Line &line)
{
  const Quote state = line.outer_state();
  if (state != Quote::NONE && state != Quote::DOUBLE)
    return 0;
  if (*p == '\\') {
    if (p[1] == '\0')
      return 1; /* nothing left to make literal */
    if (p[1] == '%') {
      line.put('%'); /* an escaped "%" is no field code */
      return 2;
    }
    line.put('\\');
    line.put(p[1]);
    return 2;
  }
  const gchar *value = nullptr;
  const gsize used = read_variable(p, &value);
  if (used == 0 || value == nullptr)
    return used;
  if (state == Quote::NONE)
    line.put_fields(value);
  else
    line.put_content(value);
  return used;
}

/* Field codes of desktop-entry commands. */
struct ExecFields {
  FolvanVfsPathList *paths;
  const gchar *icon;
  const gchar *name;
  const gchar *desktop_file;
};

bool append_local_name(FolvanVfsPath *path, GPtrArray *values, GError **error)
{
  gchar *local = _folvan_vfs_path_translate_dup_string(path, FOLVAN_VFS_PATH_SCHEME_FILE, error);
  if (local == nullptr)
    return false;
  g_ptr_array_add(values, local);
  return true;
}

gboolean exec_field(gchar code, GPtrArray *values, GString *literal, gpointer user_data,
                    GError **error)
{
  const ExecFields *fields = static_cast<const ExecFields *>(user_data);
  const bool all = g_ascii_isupper(code);
  for (GList *lp = fields->paths; lp != nullptr; lp = lp->next) {
    FolvanVfsPath *path = static_cast<FolvanVfsPath *>(lp->data);
    switch (code) {
    case 'f':
    case 'F':
      if (!append_local_name(path, values, error))
        return FALSE;
      break;
    case 'u':
    case 'U':
      g_ptr_array_add(values, folvan_vfs_path_dup_uri(path));
      break;
    case 'd':
    case 'D':
      if (folvan_vfs_path_get_parent(path) != nullptr
          && !append_local_name(folvan_vfs_path_get_parent(path), values, error))
        return FALSE;
      break;
    case 'n':
    case 'N':
      g_ptr_array_add(values, g_strdup(folvan_vfs_path_get_name(path)));
      break;
    default:
      lp = nullptr;
      break;
    }
    if (!all || lp == nullptr)
      break;
  }
  switch (code) {
  case 'c':
    if (fields->name != nullptr)
      g_ptr_array_add(values, g_strdup(fields->name));
    break;
  case 'i':
    if (fields->icon != nullptr && *fields->icon != '\0') {
      g_string_append(literal, "--icon ");
      g_ptr_array_add(values, g_strdup(fields->icon));
    }
    break;
  case 'k':
    if (fields->desktop_file != nullptr)
      g_ptr_array_add(values, g_strdup(fields->desktop_file));
    break;
  default:
    break;
  }
  return TRUE;
}

/* One word of a command: literal characters and field codes, each code remembering whether
 * it stood inside quotes. */
struct Segment {
  gchar c;
  bool code;
  bool quoted;
};
using Word = std::vector<Segment>;

bool is_field_code(gchar c) { return c != '\0' && strchr("fFuUdDnNcik", c) != nullptr; }

/* Characters that the desktop-entry format allows outside quotes only when quoted. */
bool is_reserved(gchar c)
{
  return c != '\0' && strchr(" \t\n\"'\\><~|&;$*?#()`", c) != nullptr;
}

/* The words of command as the expander reads it (with files to expand), or false when it
 * cannot be split (quotes that do not close, a trailing backslash or "#"). */
bool split_command(const gchar *command, std::vector<Word> &words)
{
  Quoting q(Dialect::ARGV);
  Word word;
  bool in_word = false;
  auto add = [&](const Content &content) {
    if (content.kind == Content::BOUNDARY) {
      if (in_word)
        words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else if (content.kind == Content::CHARS) {
      for (guint8 i = 0; i < content.n_chars; ++i)
        word.push_back({content.chars[i], false, false});
      in_word = true;
    }
  };
  for (const gchar *p = command; *p != '\0'; ++p) {
    if (*p == '%' && q.state() == Quote::COMMENT) {
      /* the expander reads the next character as a code even here, a newline too */
      if (p[1] != '\0')
        ++p;
      continue;
    }
    if (*p == '%') {
      if (p[1] == '\0') {
        add(q.feed('%'));
        break;
      }
      const gchar code = *++p;
      if (code == '%') {
        add(q.feed('%'));
      } else if (is_field_code(code)) {
        if (q.state() == Quote::DESCAPE)
          add(q.feed('\\'));
        const Quote st = q.state();
        word.push_back({code, true, st == Quote::SINGLE || st == Quote::DOUBLE});
        in_word = true;
        q.value_written();
      }
      continue;
    }
    add(q.feed(*p));
    if (q.state() == Quote::SINGLE || q.state() == Quote::DOUBLE)
      in_word = true;
  }
  if ((q.state() != Quote::NONE && q.state() != Quote::COMMENT) || q.ends_badly())
    return false;
  add(Content::boundary());
  return true;
}

void append_desktop_word(std::string &out, const Word &word)
{
  if (word.empty()) {
    out += "\"\"";
    return;
  }
  // Runs of characters and quoted codes, split at bare codes; a run is quoted when it has a
  // quoted code or a reserved character.
  for (size_t i = 0; i < word.size();) {
    if (word[i].code && !word[i].quoted) {
      out += '%';
      out += word[i++].c;
      continue;
    }
    size_t end = i;
    bool quote = false;
    while (end < word.size() && !(word[end].code && !word[end].quoted)) {
      quote = quote || word[end].code || is_reserved(word[end].c);
      ++end;
    }
    if (quote)
      out += '"';
    for (; i < end; ++i) {
      const Segment &s = word[i];
      if (s.code) {
        out += '%';
      } else if (s.c == '%') {
        out += '%';
      } else if (quote && strchr("\"`$\\", s.c) != nullptr) {
        out += '\\';
      }
      out += s.c;
    }
    if (quote)
      out += '"';
  }
}

} // namespace

gchar *folvan_vfs_exec_quote_for_desktop(const gchar *command)
{
  g_return_val_if_fail(command != NULL, NULL);
  std::vector<Word> words;
  if (!split_command(command, words))
    return nullptr;
  std::string out;
  for (const Word &w : words) {
    if (!out.empty())
      out += ' ';
    append_desktop_word(out, w);
  }
  return g_strdup(out.c_str());
}

gchar *folvan_vfs_exec_expand(const gchar *tmpl, FolvanVfsExecSyntax syntax,
                              FolvanVfsExecExpandFlags flags, gchar **prefix_words,
                              FolvanVfsExecFieldFunc field_func, gpointer user_data,
                              GError **error)
{
  g_return_val_if_fail(tmpl != NULL, NULL);
  g_return_val_if_fail(field_func != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);

  Line line(syntax);
  if (prefix_words != nullptr && prefix_words[0] != nullptr) {
    std::vector<std::string> words(prefix_words, prefix_words + g_strv_length(prefix_words));
    line.put(quote_values(words));
    line.put(' ');
  }

  /* a line run by a shell leaves its references to that shell */
  const bool expand_env =
      (flags & FOLVAN_VFS_EXEC_EXPAND_ENV) != 0 && syntax == FOLVAN_VFS_EXEC_SYNTAX_ARGV;
  GPtrArray *values = g_ptr_array_new_with_free_func(g_free);
  GString *literal = g_string_new(nullptr);
  bool ok = true;
  for (const gchar *p = tmpl; *p != '\0' && ok; ++p) {
    if (*p == '%') {
      if (p[1] == '\0') {
        if ((flags & FOLVAN_VFS_EXEC_EXPAND_KEEP_TRAILING_PERCENT) != 0)
          line.put('%');
        break;
      }
      const gchar code = *++p;
      if (code == '%') {
        line.put('%');
        continue;
      }
      g_ptr_array_set_size(values, 0);
      g_string_truncate(literal, 0);
      if (!field_func(code, values, literal, user_data, error)) {
        ok = false;
        break;
      }
      std::vector<std::string> v;
      for (guint i = 0; i < values->len; ++i)
        v.emplace_back(static_cast<const gchar *>(g_ptr_array_index(values, i)));
      if (!v.empty())
        line.put(std::string_view(literal->str, literal->len));
      ok = line.put_values(code, v, error);
    } else if (expand_env && (*p == '$' || *p == '\\')) {
      const gsize used = put_environment(p, line);
      if (used == 0)
        line.put(*p);
      else
        p += used - 1;
    } else {
      line.put(*p);
    }
  }
  g_ptr_array_unref(values);
  g_string_free(literal, TRUE);
  if (!ok)
    return nullptr;
  return g_strdup(line.text().c_str());
}

gboolean folvan_vfs_exec_parse(const gchar *exec, gboolean expand_env,
                               FolvanVfsPathList *path_list, const gchar *icon,
                               const gchar *name, const gchar *path, gboolean in_terminal,
                               gint *argc, gchar ***argv, GError **error)
{
  g_return_val_if_fail(exec != NULL, FALSE);
  g_return_val_if_fail(argc != NULL && argv != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  gchar *terminal[3] = {nullptr, nullptr, nullptr};
  if (in_terminal)
    _folvan_vfs_find_terminal_emulator(&terminal[0], &terminal[1]);

  ExecFields fields{path_list, icon, name, path};
  const FolvanVfsExecExpandFlags flags = static_cast<FolvanVfsExecExpandFlags>(
      FOLVAN_VFS_EXEC_EXPAND_KEEP_TRAILING_PERCENT
      | (expand_env ? FOLVAN_VFS_EXEC_EXPAND_ENV : FOLVAN_VFS_EXEC_EXPAND_NONE));
  folvan::CharPtr line(folvan_vfs_exec_expand(exec, FOLVAN_VFS_EXEC_SYNTAX_ARGV, flags,
                                              terminal[0] != nullptr ? terminal : nullptr,
                                              exec_field, &fields, error));
  g_free(terminal[0]);
  g_free(terminal[1]);
  if (!line)
    return FALSE;
  return g_shell_parse_argv(line.get(), argc, argv, error);
}

gchar *folvan_vfs_exec_escape_percent(const gchar *text)
{
  g_return_val_if_fail(text != NULL, NULL);
  GString *escaped = g_string_sized_new(strlen(text) + 8);
  for (const gchar *p = text; *p != '\0'; ++p) {
    if (*p == '%')
      g_string_append_c(escaped, '%');
    g_string_append_c(escaped, *p);
  }
  return g_string_free(escaped, FALSE);
}
