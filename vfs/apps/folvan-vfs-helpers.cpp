// Preferred helpers and protocol handlers. The user's choices live in the default group of
// "pexa4/helpers.rc" (a key per scheme or category, a program name as value); without one,
// the first installed program of a fallback list is taken. Handler programs are started
// with an argument vector: a URI or a mail address is always exactly one argument.

#include "vfs/apps/folvan-vfs-helpers.h"
#include "vfs/apps/folvan-vfs-helpers-private.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/folvan-owned.h"
#include "pexa/pexa-rc.h"
#include "vfs/apps/folvan-vfs-exec-on-screen.h"
#include "vfs/apps/folvan-vfs-launch.h"

namespace {

struct Template {
  const char *program;
  const char *text;
};

/* Emulators whose option for "run this command" is not "-e". */
constexpr Template kTerminalTemplates[] = {
    {"gnome-terminal", "gnome-terminal -x"},
    {"eterm", "Eterm --exec"},
    {"Eterm", "Eterm --exec"},
    {"pexa4-terminal", "pexa4-terminal -x"},
};

/* Mail programs that compose from the command line: %s recipient, %a attachment as given,
 * %l attachment as a local path. */
constexpr Template kMailTemplates[] = {
    {"claws-mail", "claws-mail --compose %s?attach=%a"},
    {"sylpheed", "sylpheed --attach %l --compose %s"},
    {"balsa", "balsa --attach %l --compose %s"},
    {"thunderbird", "thunderbird -compose to=%s,attachment=%a"},
    {"kmail", "kmail --attach %a --composer %s"},
    {"seamonkey", "seamonkey -compose to=%s,attachment=%a"},
    {"mozilla", "mozilla -compose to=%s,attachment=%a"},
    {"mutt", "mutt -a %l %s"},
};

constexpr const char *kWebBrowsers[] = {
    "sensible-browser", "firefox", "iceweasel", "mozilla", "seamonkey", "epiphany", "chromium",
    "konqueror", "galeon", "chrome", "opera", "netscape", "safari", "dillo", "midori",
    "encompass", "links", "lynx", "w3m", nullptr,
};
constexpr const char *kMailReaders[] = {
    "claws-mail", "sylpheed", "balsa", "thunderbird", "kmail", "seamonkey", "mozilla", "mutt",
    nullptr,
};
constexpr const char *kTerminalEmulators[] = {
    "x-terminal-emulator", "xterm", "urxvt", "gnome-terminal", "konsole", "lxterminal", "rxvt",
    "pexa4-terminal", "Eterm", "aterm", nullptr,
};

/* Programs that need a terminal around them when they handle a URI. */
constexpr const char *kConsolePrograms[] = {"mutt", "w3m", "lynx", "links"};

constexpr const char *kProgramSuffixes[] = {"-browser", "-mailer", "-navigator"};

/* At most this many words of a mail template become arguments; the last keeps the rest. */
constexpr int kMaxTemplateWords = 14;

const char *category_of(const gchar *protocol)
{
  if (strcmp(protocol, "http") == 0 || strcmp(protocol, "ftp") == 0
      || strcmp(protocol, "gopher") == 0)
    return "WebBrowser";
  if (strcmp(protocol, "mailto") == 0)
    return "MailReader";
  return protocol;
}

const char *const *fallbacks_of(const gchar *category)
{
  if (strcmp(category, "WebBrowser") == 0)
    return kWebBrowsers;
  if (strcmp(category, "MailReader") == 0)
    return kMailReaders;
  if (strcmp(category, "TerminalEmulator") == 0)
    return kTerminalEmulators;
  return nullptr;
}

bool is_installed(const char *program)
{
  folvan::CharPtr found(g_find_program_in_path(program));
  return static_cast<bool>(found);
}

/* Newly allocated full path of a helper program; a name with a known suffix is also looked
 * up without it ("foo-browser" as "foo"). */
gchar *resolve_program(const gchar *name)
{
  gchar *found = g_find_program_in_path(name);
  if (found != nullptr)
    return found;
  for (const char *suffix : kProgramSuffixes) {
    if (g_str_has_suffix(name, suffix)) {
      std::string stem(name, strlen(name) - strlen(suffix));
      return stem.empty() ? nullptr : g_find_program_in_path(stem.c_str());
    }
  }
  return nullptr;
}

const char *template_for(const Template *table, size_t n, const gchar *program)
{
  for (size_t i = 0; i < n; ++i)
    if (strcmp(table[i].program, program) == 0)
      return table[i].text;
  return nullptr;
}

bool is_console_program(const gchar *program)
{
  for (const char *p : kConsolePrograms)
    if (strcmp(p, program) == 0)
      return true;
  return false;
}

std::string replace_all(std::string word, std::string_view code, std::string_view value)
{
  for (size_t at = word.find(code); at != std::string::npos;
       at = word.find(code, at + value.size())) {
    word.replace(at, code.size(), value);
  }
  return word;
}

/* The arguments a mail template makes of a "mailto:" URI, or empty when the link would
 * hand the mail program an option instead of an address. A link attaching several files
 * ("?attach=A&attach=B") gives each of them to the program: a word that is only the
 * attachment is repeated with the option before it, one embedded in text lists them all
 * (after "attach=" as further "&attach=" parameters, elsewhere separated by ","). */
std::vector<std::string> compose_mail(const char *templ, const gchar *uri)
{
  std::string_view rest(uri + strlen("mailto:"));
  const size_t query = rest.find('?');
  const std::string recipient(rest.substr(0, query));
  std::vector<std::string> attachments;
  if (query != std::string_view::npos && rest.substr(query + 1).starts_with("attach=")) {
    std::string_view params = rest.substr(query + 1);
    while (!params.empty()) {
      const size_t amp = params.find('&');
      std::string_view param = params.substr(0, amp);
      if (param.starts_with("attach="))
        attachments.emplace_back(param.substr(strlen("attach=")));
      params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
    }
  }
  /* a link is outside input: a recipient or attachment starting with "-" would be read as
   * an option of the mail program */
  if (recipient.starts_with("-"))
    return {};
  std::vector<std::string> locals;
  for (const std::string &attachment : attachments) {
    if (attachment.starts_with("-"))
      return {};
    std::string local = attachment;
    if (g_str_has_prefix(local.c_str(), "file:///"))
      local.erase(0, strlen("file://"));
    locals.push_back(std::move(local));
  }
  if (attachments.empty()) {
    attachments.emplace_back();
    locals.emplace_back();
  }

  auto joined = [](const std::string &word, std::string_view code,
                   const std::vector<std::string> &values) {
    const size_t at = word.find(code);
    const bool parameter = at != std::string::npos
                           && std::string_view(word).substr(0, at).ends_with("attach=");
    std::string all;
    for (size_t i = 0; i < values.size(); ++i)
      all += (i == 0 ? "" : parameter ? "&attach=" : ",") + values[i];
    return replace_all(word, code, all);
  };

  folvan::StrvPtr words(g_strsplit(templ, " ", kMaxTemplateWords));
  std::vector<std::string> argv;
  for (gchar **w = words.get(); *w != nullptr; ++w) {
    const std::string word = *w;
    const bool alone = word == "%a" || word == "%l";
    if (alone && argv.size() > 1 && argv.back().starts_with("-")) {
      /* "--attach %l": the option once per file */
      const std::string option = argv.back();
      argv.pop_back();
      for (size_t i = 0; i < attachments.size(); ++i) {
        argv.push_back(option);
        argv.push_back(replace_all(replace_all(word, "%a", attachments[i]), "%l", locals[i]));
      }
      continue;
    }
    std::string expanded = replace_all(word, "%s", recipient);
    expanded = joined(expanded, "%a", attachments);
    expanded = joined(expanded, "%l", locals);
    argv.push_back(std::move(expanded));
  }
  return argv;
}

gchar **to_strv(const std::vector<std::string> &words)
{
  gchar **v = g_new0(gchar *, words.size() + 1);
  for (size_t i = 0; i < words.size(); ++i)
    v[i] = g_strdup(words[i].c_str());
  return v;
}

} // namespace

gchar *folvan_vfs_get_default_protocol_handler(const gchar *protocol, gboolean *is_desktop_id)
{
  if (is_desktop_id != nullptr)
    *is_desktop_id = FALSE;
  g_return_val_if_fail(protocol != NULL, NULL);

  /* A scheme maps to its category whether or not the user has a helpers file: without one,
   * "http" still finds an installed browser. */
  const char *category = category_of(protocol);
  PexaRc *rc = pexa_rc_config_open(PEXA_RESOURCE_CONFIG, "pexa4/helpers.rc", TRUE);
  if (rc != nullptr) {
    pexa_rc_set_group(rc, nullptr);
    const gchar *value = pexa_rc_read_entry_untranslated(rc, protocol, nullptr);
    if (value == nullptr || *value == '\0')
      value = pexa_rc_read_entry_untranslated(rc, category, nullptr);
    gchar *result = (value != nullptr && *value != '\0') ? g_strdup(value) : nullptr;
    pexa_rc_close(rc);
    if (result != nullptr)
      return result;
  }

  const char *const *fallbacks = fallbacks_of(category);
  for (; fallbacks != nullptr && *fallbacks != nullptr; ++fallbacks)
    if (is_installed(*fallbacks))
      return g_strdup(*fallbacks);
  return nullptr;
}

gboolean _folvan_vfs_find_terminal_emulator(gchar **program, gchar **option)
{
  g_return_val_if_fail(program != NULL && option != NULL, FALSE);
  *program = nullptr;
  *option = nullptr;
  folvan::CharPtr name(folvan_vfs_get_default_protocol_handler("TerminalEmulator", nullptr));
  if (!name)
    return FALSE;
  const char *templ = template_for(kTerminalTemplates, G_N_ELEMENTS(kTerminalTemplates),
                                   name.get());
  std::string text = templ != nullptr ? templ : std::string(name.get()) + " -e";
  const size_t space = text.find(' ');
  std::string exe = text.substr(0, space);
  gchar *path = g_find_program_in_path(exe.c_str());
  if (path == nullptr)
    return FALSE;
  *program = path;
  if (space != std::string::npos && space + 1 < text.size())
    *option = g_strdup(text.c_str() + space + 1);
  return TRUE;
}

gchar **_folvan_vfs_helper_argv_for_uri(const gchar *program, const gchar *uri)
{
  g_return_val_if_fail(program != NULL && uri != NULL, NULL);
  std::vector<std::string> argv;
  folvan::CharPtr base(g_path_get_basename(program));
  if (is_console_program(base.get())) {
    gchar *terminal = nullptr, *option = nullptr;
    if (!_folvan_vfs_find_terminal_emulator(&terminal, &option))
      return nullptr;
    argv.emplace_back(terminal);
    if (option != nullptr)
      argv.emplace_back(option);
    g_free(terminal);
    g_free(option);
  }

  const char *mail = g_str_has_prefix(uri, "mailto:")
                         ? template_for(kMailTemplates, G_N_ELEMENTS(kMailTemplates), base.get())
                         : nullptr;
  std::vector<std::string> words;
  if (mail != nullptr) {
    words = compose_mail(mail, uri);
    if (words.empty())
      return nullptr;
  } else {
    words = {program, uri};
  }
  folvan::CharPtr resolved(resolve_program(words[0].c_str()));
  if (!resolved)
    return nullptr;
  words[0] = resolved.get();
  argv.insert(argv.end(), words.begin(), words.end());
  return to_strv(argv);
}

gint folvan_vfs_mime_open_URI_as(const gchar *uri, GdkScreen *screen, const gchar *scheme)
{
  g_return_val_if_fail(uri != NULL, 0);

  std::string own;
  if (scheme == nullptr) {
    const gchar *colon = strchr(uri, ':');
    const gchar *slash = strchr(uri, '/');
    if (colon != nullptr && (slash == nullptr || slash > colon))
      own = g_str_has_prefix(uri, "file:") ? "file" : std::string(uri, colon - uri);
    else
      own = "file";
    scheme = own.c_str();
  }
  if (strcmp(scheme, "file") == 0)
    return folvan_vfs_mime_handler_default_exec(uri, nullptr, screen, nullptr);

  folvan::CharPtr program(folvan_vfs_get_default_protocol_handler(scheme, nullptr));
  if (!program)
    return 0;
  folvan::StrvPtr argv(_folvan_vfs_helper_argv_for_uri(program.get(), uri));
  if (!argv)
    return 0;
  /* a program kept in a "bin" folder gets no working folder of its own */
  folvan::CharPtr dir(g_path_get_dirname(argv.get()[0]));
  folvan::CharPtr dir_name(g_path_get_basename(dir.get()));
  const gchar *working_directory = strcmp(dir_name.get(), "bin") == 0 ? nullptr : dir.get();
  return folvan_vfs_exec_on_screen(screen, working_directory, argv.get(), nullptr,
                                   (GSpawnFlags)0, FALSE, nullptr, nullptr);
}

gint folvan_vfs_mime_open_URI(const gchar *uri, GdkScreen *screen)
{
  return folvan_vfs_mime_open_URI_as(uri, screen, nullptr);
}
