// Search and replace: every occurrence of a plain text, or the first match of a POSIX
// extended regular expression with its sub-matches in the replacement.

#include <glib/gi18n-lib.h>

#include <regex.h>

#include <cstring>

#include "base/folvan-owned.h"
#include "plugins/sbr/folvan-sbr-private.h"

namespace
{

enum { PROP_0, PROP_PATTERN, PROP_REPLACEMENT, PROP_REGEXP, PROP_CASE_SENSITIVE, N_PROPS };
GParamSpec *props[N_PROPS];
// Slot 0 is the whole match, leaving room for 29 groups. The replacement can name groups 0 to 9 by
// digit; the higher ones are reached only through the "+" reference.
constexpr gsize N_MATCHES = 30;

} // namespace

struct FolvanSbrReplaceRenamer {
  FolvanxRenamer parent;
  GValue values[N_PROPS];
  // Holds a compiled expression only while regex_valid is TRUE. regexec and regfree must not be
  // used on it otherwise.
  regex_t regex;
  gboolean regex_valid;
  gchar *regex_error;        /* owned: why the pattern did not compile, or NULL */
  GtkWidget *pattern_entry;  /* borrowed */
};

struct FolvanSbrReplaceRenamerClass {
  FolvanxRenamerClass parent_class;
};

FOLVAN_SBR_DEFINE_TYPE(FolvanSbrReplaceRenamer, folvan_sbr_replace_renamer, FOLVANX_TYPE_RENAMER)

static void folvan_sbr_replace_renamer_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  if (id > 0 && id < N_PROPS)
    g_value_copy(&reinterpret_cast<FolvanSbrReplaceRenamer *>(object)->values[id], value);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

// Releases the values and chains up. It is not installed in the class directly but called as the
// last step of folvan_sbr_replace_renamer_free_regex.
static void folvan_sbr_replace_renamer_finalize(GObject *object)
{
  _folvan_sbr_values_unset(reinterpret_cast<FolvanSbrReplaceRenamer *>(object)->values, N_PROPS);
  G_OBJECT_CLASS(folvan_sbr_replace_renamer_parent_class)->finalize(object);
}

namespace
{

// Turns a NULL setting into "", so that callers can look at the first character without a test.
// The string belongs to the stored value and must not be freed.
const gchar *string_of(FolvanSbrReplaceRenamer *r, guint id)
{
  const gchar *text = g_value_get_string(&r->values[id]);
  return text != nullptr ? text : "";
}

gboolean bool_of(FolvanSbrReplaceRenamer *r, guint id) { return g_value_get_boolean(&r->values[id]); }

// Brings regex, regex_valid and regex_error in line with the settings. There are three outcomes:
// no expression wanted (not valid, no error), compiled (valid, no error) and failed (not valid,
// with an error text).
void recompile(FolvanSbrReplaceRenamer *r)
{
  // The old expression is freed first, since regcomp would overwrite it and lose its memory.
  if (r->regex_valid)
    regfree(&r->regex);
  r->regex_valid = FALSE;
  g_clear_pointer(&r->regex_error, g_free);
  // An empty pattern is no error, so the entry is not marked while the user has yet to type
  // something.
  if (!bool_of(r, PROP_REGEXP) || *string_of(r, PROP_PATTERN) == '\0')
    return;
  const int flags = REG_EXTENDED | (bool_of(r, PROP_CASE_SENSITIVE) ? 0 : REG_ICASE);
  // The POSIX functions work in the encoding of the locale, while the settings are UTF-8. A
  // pattern that cannot be converted counts as a bad one.
  folvan::CharPtr pattern(g_locale_from_utf8(string_of(r, PROP_PATTERN), -1, nullptr, nullptr, nullptr));
  const int code = pattern ? regcomp(&r->regex, pattern.get(), flags) : REG_BADPAT;
  if (code == 0) {
    r->regex_valid = TRUE;
    return;
  }
  gchar message[1024] = "";
  // regerror may look at the regex_t, so it is asked only if regcomp has really run on it.
  if (pattern)
    regerror(code, &r->regex, message, sizeof(message));
  r->regex_error = *message != '\0' ? g_locale_to_utf8(message, -1, nullptr, nullptr, nullptr)
                                    : nullptr;
  // A failure must leave some text here, because show_pattern_state takes a non-NULL regex_error
  // as the sign of a bad pattern.
  if (r->regex_error == nullptr)
    r->regex_error = g_strdup(_("Invalid regular expression"));
}

/* Whether the whole pattern matches at text; *end is then past the matched part. */
gboolean matches_at(const gchar *text, const gchar *pattern, gboolean case_sensitive,
                    const gchar **end)
{
  const gchar *t = text;
  // Both pointers advance by whole characters, each by its own length, since the two cases of a
  // letter can differ in their number of bytes.
  for (const gchar *p = pattern; *p != '\0'; p = g_utf8_next_char(p), t = g_utf8_next_char(t)) {
    // The name ended before the pattern did. Testing this first also keeps t from stepping over
    // the terminating NUL.
    if (*t == '\0')
      return FALSE;
    gunichar a = g_utf8_get_char(t), b = g_utf8_get_char(p);
    // Case is folded one character at a time, so "ß" does not match "SS".
    if (!case_sensitive) {
      a = g_unichar_toupper(a);
      b = g_unichar_toupper(b);
    }
    if (a != b)
      return FALSE;
  }
  *end = t;
  return TRUE;
}

// Walks through the name, copying characters until the pattern matches. The pattern must not be
// empty, which replace_process makes sure of: an empty one would match everywhere without moving
// t, and the loop would not end.
gchar *replace_plain(FolvanSbrReplaceRenamer *r, const gchar *text)
{
  const gchar *pattern = string_of(r, PROP_PATTERN);
  const gchar *replacement = string_of(r, PROP_REPLACEMENT);
  const gboolean case_sensitive = bool_of(r, PROP_CASE_SENSITIVE);
  GString *result = g_string_sized_new(strlen(text));
  for (const gchar *t = text; *t != '\0';) {
    const gchar *end = nullptr;
    if (matches_at(t, pattern, case_sensitive, &end)) {
      g_string_append(result, replacement);
      // The search goes on behind the match in the old name, so matches do not overlap and the
      // replacement is not searched itself: "aaa" with "aa" replaced by "b" gives "ba".
      t = end;
    } else {
      const gchar *next = g_utf8_next_char(t);
      g_string_append_len(result, t, next - t);
      t = next;
    }
  }
  return g_string_free(result, FALSE);
}

/* Appends the replacement with its references to the match expanded. */
void expand(GString *out, const gchar *replacement, const gchar *subject, const regmatch_t *m)
{
  // A group that took no part in the match has rm_so -1 and adds nothing. The offsets count bytes
  // of subject, so subject must be the very string given to regexec.
  auto part = [&](gsize i) {
    if (i < N_MATCHES && m[i].rm_so >= 0)
      g_string_append_len(out, subject + m[i].rm_so, m[i].rm_eo - m[i].rm_so);
  };
  for (const gchar *p = replacement; *p != '\0'; p++) {
    // "\" and "$" both introduce a reference; other bytes are copied as they are.
    if (*p != '\\' && *p != '$') {
      g_string_append_c(out, *p);
      continue;
    }
    const gchar c = p[1];
    // A lone "\" or "$" at the end stands for itself.
    if (c == '\0') {
      g_string_append_c(out, *p);
      break;
    }
    p++;
    // A reference takes a single digit: "$12" is group 1 followed by the character "2".
    if (g_ascii_isdigit(c)) {
      part((gsize)(c - '0'));
    } else if (c == '&') {
      part(0);
    } else if (c == '`') {
      // The part of the name before the match; the next branch adds the part after it.
      g_string_append_len(out, subject, m[0].rm_so);
    } else if (c == '\'') {
      g_string_append(out, subject + m[0].rm_eo);
    } else if (c == '+') {
      // Finds the highest-numbered group that matched. The loop runs from 29 down to 1, so the
      // whole match in slot 0 is not considered.
      for (gsize i = N_MATCHES; i-- > 1;)
        if (m[i].rm_so >= 0) {
          part(i);
          break;
        }
    } else if (c == p[-1]) {
      g_string_append_c(out, c);
    }
  }
}

// Replaces the first match. With "([A-Z]+)_([0-9]+)" and "$2-$1", "IMG_42.jpg" matches from 0 to 6
// and becomes "42-IMG.jpg". Whatever fails on the way, the caller gets a copy of the old name.
gchar *replace_regex(FolvanSbrReplaceRenamer *r, const gchar *text)
{
  if (!r->regex_valid)
    return g_strdup(text);
  // The name and the replacement need the encoding the pattern was compiled in, or the match
  // offsets would not fit the strings.
  folvan::CharPtr subject(g_locale_from_utf8(text, -1, nullptr, nullptr, nullptr));
  folvan::CharPtr replacement(g_locale_from_utf8(string_of(r, PROP_REPLACEMENT), -1, nullptr, nullptr, nullptr));
  if (!subject || !replacement)
    return g_strdup(text);
  regmatch_t m[N_MATCHES];
  if (regexec(&r->regex, subject.get(), N_MATCHES, m, 0) != 0)
    return g_strdup(text);
  // The result is put together from the name before the match, the expanded replacement and the
  // name after it.
  GString *out = g_string_new_len(subject.get(), m[0].rm_so);
  expand(out, replacement.get(), subject.get(), m);
  g_string_append(out, subject.get() + m[0].rm_eo);
  folvan::CharPtr local(g_string_free(out, FALSE));
  // Back to UTF-8 for the caller. If the pieces do not form valid text in the locale's encoding,
  // the old name is kept.
  gchar *result = g_locale_to_utf8(local.get(), -1, nullptr, nullptr, nullptr);
  return result != nullptr ? result : g_strdup(text);
}

gchar *replace_process(FolvanxRenamer *renamer, FolvanxFileInfo *, const gchar *text, guint)
{
  auto *r = reinterpret_cast<FolvanSbrReplaceRenamer *>(renamer);
  // Guards both ways of replacing: replace_plain would not end with an empty pattern, and
  // recompile does not compile one.
  if (*string_of(r, PROP_PATTERN) == '\0')
    return g_strdup(text);
  return bool_of(r, PROP_REGEXP) ? replace_regex(r, text) : replace_plain(r, text);
}

void show_pattern_state(FolvanSbrReplaceRenamer *r)
{
  // There is no entry before the panel is built or after dispose, yet the properties can be set at
  // those times too.
  if (r->pattern_entry == nullptr)
    return;
  _folvan_sbr_set_invalid(r->pattern_entry, r->regex_error != nullptr);
  gtk_widget_set_tooltip_text(r->pattern_entry,
                              r->regex_error != nullptr
                                  ? r->regex_error
                                  : _("Enter the text to search for in the file names."));
}

} // namespace

static void folvan_sbr_replace_renamer_build_panel(GtkWidget *widget)
{
  auto *r = reinterpret_cast<FolvanSbrReplaceRenamer *>(widget);
  GObject *object = G_OBJECT(r);
  GtkWidget *table = gtk_table_new(2, 3, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 12);
  gtk_box_pack_start(GTK_BOX(r), table, FALSE, FALSE, 0);
  // Stored in the renamer so that later changes of the settings can mark it and change its
  // tooltip.
  r->pattern_entry = _folvan_sbr_entry_new(object, "pattern");
  GtkWidget *regexp = _folvan_sbr_check_new(object, "regexp", _("POSIX extended regular _expression"));
  gtk_widget_set_tooltip_text(
      regexp, _("If you enable this option, the pattern will be treated as a regular expression "
                "and matched using POSIX extended regular expressions. Check documentation for "
                "details about the regular expression syntax."));
  _folvan_sbr_table_row(table, 0, _("_Search For:"), r->pattern_entry, regexp);
  GtkWidget *replacement = _folvan_sbr_entry_new(object, "replacement");
  gtk_widget_set_tooltip_text(
      replacement, _("Enter the text that should be used as replacement for the pattern above."));
  GtkWidget *sensitive = _folvan_sbr_check_new(object, "case-sensitive", _("C_ase Sensitive Search"));
  gtk_widget_set_tooltip_text(
      sensitive, _("If you enable this option, the pattern will be searched in a case-sensitive "
                   "manner. The default is to use a case-insensitive search."));
  _folvan_sbr_table_row(table, 1, _("Replace _With:"), replacement, sensitive);
  // A pattern set before the panel existed may already have failed to compile, so its state is
  // shown at once.
  show_pattern_state(r);
}

static void folvan_sbr_replace_renamer_init(FolvanSbrReplaceRenamer *r)
{
  // GObject hands over zero-filled memory, so regex_valid starts as FALSE and regex_error and
  // pattern_entry as NULL without being set here.
  _folvan_sbr_values_init(r->values, props, N_PROPS);
  _folvan_sbr_build_on_parent(GTK_WIDGET(r), folvan_sbr_replace_renamer_build_panel);
}

/* The pattern is compiled when it is set, before the "changed" handlers see it. */
static void folvan_sbr_replace_renamer_set_compiled(GObject *object, guint id, const GValue *value,
                                                    GParamSpec *pspec)
{
  auto *r = reinterpret_cast<FolvanSbrReplaceRenamer *>(object);
  if (id == 0 || id >= N_PROPS) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    return;
  }
  // An unchanged value ends here, without compiling the pattern anew or asking for new names.
  if (!_folvan_sbr_values_set(FOLVANX_RENAMER(object), r->values, pspec, id, value))
    return;
  // These three settings decide what recompile produces. The replacement is read afresh for each
  // name, so it needs no compiling.
  if (id == PROP_PATTERN || id == PROP_REGEXP || id == PROP_CASE_SENSITIVE) {
    recompile(r);
    show_pattern_state(r);
  }
  // Comes last, so that names worked out in answer to it use the new expression.
  folvanx_renamer_changed(FOLVANX_RENAMER(object));
}

static void folvan_sbr_replace_renamer_dispose(GObject *object)
{
  // The entry goes away with the panel when the parent class disposes of the widget, so the
  // borrowed pointer is dropped first. Doing this again is harmless, as dispose can run more than
  // once.
  reinterpret_cast<FolvanSbrReplaceRenamer *>(object)->pattern_entry = nullptr;
  G_OBJECT_CLASS(folvan_sbr_replace_renamer_parent_class)->dispose(object);
}

// Frees what the values array does not hold, the compiled expression and the error text, and then
// goes on to the common finalize. The order matters, because the instance is gone once that has
// chained up.
static void folvan_sbr_replace_renamer_free_regex(GObject *object)
{
  auto *r = reinterpret_cast<FolvanSbrReplaceRenamer *>(object);
  if (r->regex_valid)
    regfree(&r->regex);
  g_free(r->regex_error);
  folvan_sbr_replace_renamer_finalize(object);
}

static void folvan_sbr_replace_renamer_class_init(FolvanSbrReplaceRenamerClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_sbr_replace_renamer_get_property;
  // This setter and the finalize below take the place of the generated handlers, because the
  // compiled expression has to follow the settings and be freed with the renamer.
  object_class->set_property = folvan_sbr_replace_renamer_set_compiled;
  object_class->dispose = folvan_sbr_replace_renamer_dispose;
  object_class->finalize = folvan_sbr_replace_renamer_free_regex;
  FOLVANX_RENAMER_CLASS(klass)->process = replace_process;
  const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  // The default pattern is NULL, which string_of reads as empty, so a new renamer leaves names
  // unchanged until a pattern is set.
  props[PROP_PATTERN] = g_param_spec_string("pattern", "pattern", "pattern", nullptr, flags);
  props[PROP_REPLACEMENT] =
      g_param_spec_string("replacement", "replacement", "replacement", nullptr, flags);
  props[PROP_REGEXP] = g_param_spec_boolean("regexp", "regexp", "regexp", FALSE, flags);
  props[PROP_CASE_SENSITIVE] =
      g_param_spec_boolean("case-sensitive", "case-sensitive", "case-sensitive", FALSE, flags);
  g_object_class_install_properties(object_class, N_PROPS, props);
}
