// The field-code expander. The first byte chooses a mode:
//  - even: a command is built from the input as words of known meaning (literal text in
//    any quoting, bare codes, and command strings in '...' or "..." that use codes outside
//    and inside their own quotes); the expansion must split, by the shell's rules, into
//    exactly those words, and each command string again into the words it stands for;
//  - odd: the rest is a raw template; the expansion must not crash, must split when it
//    succeeds on a template that splits, and the template's desktop-entry form must expand
//    the same.
// File names are taken from the input too and may hold any byte but NUL.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "vfs/apps/folvan-vfs-exec.h"

namespace {

using Words = std::vector<std::string>;

struct Input {
  const uint8_t *p;
  size_t n;
  uint8_t byte() { return n > 0 ? (n--, *p++) : 0; }
  /* Up to max bytes (stopping at a 0 byte), none of them in forbidden. */
  std::string text(size_t max, const char *forbidden = "")
  {
    std::string s;
    const size_t len = byte() % (max + 1);
    while (s.size() < len && n > 0) {
      const char c = (char)byte();
      if (c == '\0')
        break;
      if (strchr(forbidden, c) == nullptr)
        s += c;
    }
    return s;
  }
};

struct Values {
  Words names;
};

/* %f and %F are the names; every other code letter has values too ("u v" style), so that
 * no code of a raw template expands to nothing. */
gboolean field(gchar code, GPtrArray *values, GString *, gpointer data, GError **)
{
  const Values *v = static_cast<const Values *>(data);
  if (code == 'F')
    for (const auto &n : v->names)
      g_ptr_array_add(values, g_strdup(n.c_str()));
  else if (code == 'f' && !v->names.empty())
    g_ptr_array_add(values, g_strdup(v->names[0].c_str()));
  else if (strchr("uUdDnNcik", code) != nullptr) {
    g_ptr_array_add(values, g_strdup_printf("%c value", code));
    if (g_ascii_isupper(code))
      g_ptr_array_add(values, g_strdup("second"));
  }
  return TRUE;
}

bool split(const std::string &line, Words &words)
{
  gint argc = 0;
  gchar **argv = nullptr;
  if (!g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr))
    return false;
  words.assign(argv, argv + argc);
  g_strfreev(argv);
  return true;
}

/* Literal text written so that the line's reader gives exactly text. */
std::string spell(const std::string &text, uint8_t style)
{
  std::string out;
  switch (style % 3) {
  case 0: /* backslashes; a newline cannot be escaped outside quotes */
    for (char c : text) {
      if (c == '\n')
        out += "'\n'";
      else if (c == '%')
        out += "%%";
      else
        out += std::string("\\") + c;
    }
    return out;
  case 1:
    out = "'";
    for (char c : text)
      out += c == '\'' ? std::string("'\\''") : c == '%' ? std::string("%%") : std::string(1, c);
    return out + "'";
  default:
    out = "\"";
    for (char c : text) {
      if (strchr("\"\\$`", c) != nullptr)
        out += '\\';
      out += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return out + "\"";
  }
}

void structured(Input in)
{
  Values values;
  const int n_names = 1 + in.byte() % 3;
  for (int i = 0; i < n_names; i++)
    values.names.push_back(in.text(12));
  const Words first = {values.names[0]};

  std::string tmpl = "prog";
  Words expected = {"prog"};
  struct Script {
    size_t word;
    Words inner;
  };
  std::vector<Script> scripts;
  std::vector<bool> is_script = {false};
  const int n_words = in.byte() % 6;
  for (int w = 0; w < n_words; w++) {
    tmpl += ' ';
    const uint8_t kind = in.byte() % 4;
    if (kind == 0) { /* literal text in one of three spellings, glued pieces */
      std::string word;
      const int pieces = 1 + in.byte() % 3;
      for (int k = 0; k < pieces; k++) {
        std::string t = in.text(8);
        tmpl += spell(t, in.byte());
        word += t;
      }
      if (word.empty())
        tmpl += "''";
      expected.push_back(word);
      is_script.push_back(false);
    } else if (kind == 1) { /* a bare code is its values, one word each */
      const bool all = in.byte() & 1;
      tmpl += all ? "%F" : "%f";
      for (const auto &v : all ? values.names : first) {
        expected.push_back(v);
        is_script.push_back(false);
      }
    } else { /* a command string: inner words, codes bare or in the string's own quotes */
      const bool outer_single = kind == 2;
      std::string content;
      Script script{expected.size(), {}};
      (void)script.word;
      const int n_inner = 1 + in.byte() % 4;
      for (int k = 0; k < n_inner; k++) {
        if (k > 0)
          content += ' ';
        const uint8_t what = in.byte() % 4;
        const bool all = in.byte() & 1;
        const Words &vals = all ? values.names : first;
        const std::string code = all ? "%F" : "%f";
        if (what == 0) {
          std::string t = in.text(6, "'\"\\$`%#;&|<>()*?[~ \t\n{}=");
          if (t.empty())
            t = "w";
          content += t;
          script.inner.push_back(t);
        } else if (what == 1) {
          content += code;
          script.inner.insert(script.inner.end(), vals.begin(), vals.end());
        } else if (what == 2) { /* inside the inner shell's single quotes */
          content += "'x" + code + "y'";
          Words v = vals;
          v.front() = "x" + v.front();
          v.back() += "y";
          script.inner.insert(script.inner.end(), v.begin(), v.end());
        } else { /* inside the inner shell's double quotes */
          content += "\"x" + code + "y\"";
          Words v = vals;
          v.front() = "x" + v.front();
          v.back() += "y";
          script.inner.insert(script.inner.end(), v.begin(), v.end());
        }
      }
      // The same content, spelt for the outer quotes (codes are not escaped).
      std::string spelt = outer_single ? "'" : "\"";
      for (char c : content) {
        if (outer_single && c == '\'')
          spelt += "'\\''";
        else if (!outer_single && strchr("\"\\$`", c) != nullptr)
          spelt += std::string("\\") + c;
        else
          spelt += c;
      }
      tmpl += spelt + (outer_single ? "'" : "\"");
      expected.emplace_back();
      is_script.push_back(true);
      scripts.push_back(script);
    }
  }

  folvan::ErrorPtr err;
  folvan::CharPtr line(folvan_vfs_exec_expand(tmpl.c_str(), FOLVAN_VFS_EXEC_SYNTAX_ARGV,
                                              FOLVAN_VFS_EXEC_EXPAND_NONE, nullptr, field,
                                              &values, err.out()));
  if (!line)
    __builtin_trap(); /* every place above is one the expander can follow */
  // The environment pass reads the quoting as the expander does: where there is no reference
  // and no escaped "%" for it to take, it changes nothing (an escaped quote stays one).
  if (tmpl.find('$') == std::string::npos && tmpl.find("\\%") == std::string::npos) {
    folvan::CharPtr env_line(folvan_vfs_exec_expand(tmpl.c_str(), FOLVAN_VFS_EXEC_SYNTAX_ARGV,
                                                    FOLVAN_VFS_EXEC_EXPAND_ENV, nullptr, field,
                                                    &values, nullptr));
    if (!env_line || strcmp(env_line.get(), line.get()) != 0)
      __builtin_trap();
  }
  Words words;
  if (!split(line.get(), words) || words.size() != expected.size())
    __builtin_trap();
  size_t s = 0;
  for (size_t i = 0; i < words.size(); i++) {
    if (!is_script[i]) {
      if (words[i] != expected[i])
        __builtin_trap();
      continue;
    }
    Words inner;
    if (!split(words[i], inner) || inner != scripts[s++].inner)
      __builtin_trap();
  }
}

void raw(Input in)
{
  Values values;
  values.names.push_back(in.text(10));
  values.names.push_back(in.text(10));
  std::string tmpl(reinterpret_cast<const char *>(in.p), in.n);
  tmpl = tmpl.substr(0, tmpl.find('\0'));

  for (FolvanVfsExecSyntax syntax : {FOLVAN_VFS_EXEC_SYNTAX_ARGV, FOLVAN_VFS_EXEC_SYNTAX_SHELL}) {
    folvan::CharPtr line(folvan_vfs_exec_expand(tmpl.c_str(), syntax, FOLVAN_VFS_EXEC_EXPAND_ENV,
                                                nullptr, field, &values, nullptr));
    (void)line;
  }
  // Without codes or escapes the template is the line.
  if (tmpl.find('%') == std::string::npos) {
    folvan::CharPtr line(folvan_vfs_exec_expand(tmpl.c_str(), FOLVAN_VFS_EXEC_SYNTAX_ARGV,
                                                FOLVAN_VFS_EXEC_EXPAND_NONE, nullptr, field,
                                                &values, nullptr));
    if (!line || tmpl != line.get())
      __builtin_trap();
  }
  // The launcher form of the template expands to the same words (read as launchers are:
  // a "%" at the end stays).
  folvan::CharPtr desktop(folvan_vfs_exec_quote_for_desktop(tmpl.c_str()));
  if (!desktop)
    return;
  const auto keep = FOLVAN_VFS_EXEC_EXPAND_KEEP_TRAILING_PERCENT;
  folvan::CharPtr a(folvan_vfs_exec_expand(tmpl.c_str(), FOLVAN_VFS_EXEC_SYNTAX_ARGV, keep,
                                           nullptr, field, &values, nullptr));
  folvan::CharPtr b(folvan_vfs_exec_expand(desktop.get(), FOLVAN_VFS_EXEC_SYNTAX_ARGV, keep,
                                           nullptr, field, &values, nullptr));
  if (static_cast<bool>(a) != static_cast<bool>(b))
    __builtin_trap();
  Words wa, wb;
  if (a && (split(a.get(), wa) != split(b.get(), wb) || wa != wb))
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  Input in{data, size};
  if (in.byte() % 2 == 0)
    structured(in);
  else
    raw(in);
  return 0;
}
