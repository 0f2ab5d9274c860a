// quintrel-vfs: the command-line client of the VFS layer. Verbs register themselves; main
// dispatches, prints help and maps results to exit statuses.

#include "cli/quintrel-vfs-cli.h"

#include <glib-object.h>
#include <cstdarg>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/commands/folvan-internal-command-table.h"
#include "base/folvan-owned.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-vfs-internal-command.h"
#include "vfs/core/folvan-vfs.h"

namespace cli {
namespace {

std::map<std::string, Verb> &registry()
{
  static std::map<std::string, Verb> verbs;
  return verbs;
}

const Toolkit *g_toolkit = nullptr;
/* main's arguments as given (option parsing reorders its own copy), for run_in_toolkit */
std::vector<char *> g_argv;

void vprint_message(const char *verb, const char *format, va_list args)
{
  folvan::CharPtr message(g_strdup_vprintf(format, args));
  /* Messages name files; on a terminal those names are escaped as on standard output. */
  g_printerr("quintrel-vfs: %s: %s\n", verb, shown(message.get(), stderr).c_str());
}

void print_verb_usage(FILE *out, const Verb &v)
{
  fprintf(out, "Usage: quintrel-vfs %s %s\n", v.name, v.args);
}

int help(int argc, char **argv)
{
  if (argc > 1) {
    const Verb *v = find_verb(argv[1]);
    if (v == nullptr)
      return usage("help", "no verb \"%s\"", argv[1]);
    print_verb_usage(stdout, *v);
    printf("%s\n", v->summary);
    return 0;
  }
  printf("Usage: quintrel-vfs VERB [OPTIONS] ARGS…\n       quintrel-vfs help [VERB]\n"
         "       quintrel-vfs --version\n\nVerbs:\n");
  for (const auto &[name, v] : registry())
    printf("  %-14s %s\n", name.c_str(), v.summary);
  return 0;
}

QUINTREL_VFS_VERB(help, "help", "[VERB]", "Show the verbs, or the usage of one verb", help);

} // namespace

bool register_verb(const Verb &verb)
{
  registry()[verb.name] = verb;
  return true;
}

const Verb *find_verb(const char *name)
{
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : &it->second;
}

int fail(const char *verb, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vprint_message(verb, format, args);
  va_end(args);
  return 1;
}

int usage(const char *verb, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vprint_message(verb, format, args);
  va_end(args);
  if (const Verb *v = find_verb(verb))
    print_verb_usage(stderr, *v);
  return 2;
}

bool parse_options(const char *verb, GOptionEntry *entries, int *argc, char ***argv)
{
  const Verb *v = find_verb(verb);
  GOptionContext *context = g_option_context_new(v != nullptr ? v->args : "");
  if (v != nullptr)
    g_option_context_set_summary(context, v->summary);
  static GOptionEntry none[] = {{nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  g_option_context_add_main_entries(context, entries != nullptr ? entries : none, nullptr);
  folvan::ErrorPtr err;
  bool ok = g_option_context_parse(context, argc, argv, err.out()) != FALSE;
  g_option_context_free(context);
  if (!ok) {
    usage(verb, "%s", err->message);
    return false;
  }
  // The parser leaves the "--" that ended the options; names after it are operands.
  for (int i = 1; i < *argc; i++) {
    if (strcmp((*argv)[i], "--") == 0) {
      memmove(*argv + i, *argv + i + 1, sizeof(char *) * (size_t)(*argc - i));
      (*argc)--;
      break;
    }
  }
  return true;
}

bool escapes(FILE *stream)
{
  static int cached[3] = {-1, -1, -1};
  int fd = fileno(stream);
  if (fd < 0 || fd > 2)
    return isatty(fd) == 1;
  if (cached[fd] < 0)
    cached[fd] = isatty(fd) == 1;
  return cached[fd] == 1;
}

void append_escaped(std::string &out, std::string_view text)
{
  auto octal = [&out](unsigned char c) {
    const char digits[] = {'\\', (char)('0' + (c >> 6)), (char)('0' + ((c >> 3) & 7)),
                           (char)('0' + (c & 7))};
    out.append(digits, sizeof digits);
  };
  for (gsize i = 0; i < text.size();) {
    auto c = (unsigned char)text[i];
    if (c >= 0x20 && c < 0x7f) {
      if (c == '\\')
        out += '\\';
      out += (char)c;
      i++;
      continue;
    }
    if (c >= '\a' && c <= '\r') {
      out += '\\';
      out += "abtnvfr"[c - '\a'];
      i++;
      continue;
    }
    if (c < 0x80) {
      octal(c); /* the other C0 controls, ESC among them, and DEL */
      i++;
      continue;
    }
    /* A UTF-8 sequence is kept unless it is one of the C1 controls (which terminals obey as
     * ESC sequences); a byte that starts no valid sequence is shown in octal. */
    gunichar u = g_utf8_get_char_validated(text.data() + i, (gssize)(text.size() - i));
    if (u == (gunichar)-1 || u == (gunichar)-2 || (u >= 0x80 && u <= 0x9f)) {
      octal(c);
      i++;
      continue;
    }
    gsize length = (gsize)(g_utf8_next_char(text.data() + i) - (text.data() + i));
    out.append(text.data() + i, length);
    i += length;
  }
}

std::string shown(std::string_view text, FILE *stream)
{
  if (!escapes(stream))
    return std::string(text);
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

bool set_toolkit(const Toolkit &toolkit)
{
  g_toolkit = &toolkit;
  return true;
}

const Toolkit *toolkit() { return g_toolkit; }

namespace {
ImageSide g_image_side = nullptr;
/* The verbs of cli/image/, which the plain build hands over to the image build. */
constexpr const char *kImageVerbs[] = {"thumbnail"};

bool is_image_verb(const char *name)
{
  for (const char *v : kImageVerbs)
    if (strcmp(v, name) == 0)
      return true;
  return false;
}

int run_in_image_build(const char *verb)
{
  folvan::CharPtr path(g_build_filename(folvan_relocation_get_dir(FOLVAN_RELOCATION_LIBEXECDIR),
                                        "quintrel-vfs-image", nullptr));
  fflush(stdout);
  g_argv[0] = path.get();
  execv(path.get(), g_argv.data());
  return fail(verb, "cannot start %s: %s", path.get(), g_strerror(errno));
}
} // namespace

bool set_image_side(ImageSide install)
{
  g_image_side = install;
  return true;
}

int run_in_toolkit(const char *verb)
{
  folvan::CharPtr path(g_build_filename(folvan_relocation_get_dir(FOLVAN_RELOCATION_LIBEXECDIR),
                                        "quintrel-vfs-toolkit", nullptr));
  fflush(stdout);
  g_argv[0] = path.get();
  execv(path.get(), g_argv.data());
  return fail(verb, "cannot start %s: %s", path.get(), g_strerror(errno));
}

void run_until_finished(gpointer job)
{
  GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
  gulong id = g_signal_connect_swapped(job, "finished", G_CALLBACK(g_main_loop_quit), loop);
  g_main_loop_run(loop);
  g_signal_handler_disconnect(job, id);
  g_main_loop_unref(loop);
}

} // namespace cli

int main(int argc, char **argv)
{
  const cli::Toolkit *toolkit = cli::toolkit();
  cli::g_argv.assign(argv, argv + argc + 1);
  folvan_internal_command_table_install();
  if (cli::g_image_side != nullptr)
    cli::g_image_side();
  folvan_vfs_record_self_path(argc > 0 ? argv[0] : "quintrel-vfs");
  // The toolkit and image builds live in libexec/, the plain one in bin/.
  const bool plain = toolkit == nullptr && cli::g_image_side == nullptr;
  folvan_relocation_init(argc > 0 ? argv[0] : "quintrel-vfs",
                         plain ? FOLVAN_RELOCATION_BINDIR : FOLVAN_RELOCATION_LIBEXECDIR);
  // The client is also a way to start the compiled-in tools, like the program itself.
  if (argc >= 3 && strcmp(argv[1], "--internal-command") == 0)
    return folvan_vfs_internal_command_run(argv[2], argc - 2, argv + 2);

  if (argc < 2) {
    g_printerr("quintrel-vfs: no verb given (see \"quintrel-vfs help\")\n");
    return 2;
  }
  if (strcmp(argv[1], "--version") == 0 || strcmp(argv[1], "-V") == 0) {
    printf("quintrel-vfs %s\n", QUINTREL_VERSION);
    return 0;
  }
  const bool help = strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0;
  const cli::Verb *verb = cli::find_verb(help ? "help" : argv[1]);
  if (verb == nullptr && cli::g_image_side == nullptr && cli::is_image_verb(argv[1]))
    return cli::run_in_image_build(argv[1]);
  // Only the toolkit build knows every verb: it lists them and runs those of cli/toolkit/.
  if (toolkit == nullptr && (verb == nullptr || strcmp(verb->name, "help") == 0))
    return cli::run_in_toolkit(argv[1]);
  if (help)
    return verb->run(1, argv + 1);
  if (verb == nullptr) {
    g_printerr("quintrel-vfs: unknown verb \"%s\" (see \"quintrel-vfs help\")\n", argv[1]);
    return 2;
  }

  if (toolkit != nullptr)
    toolkit->install();
  folvan_vfs_init();
  int status = verb->run(argc - 1, argv + 1);
  folvan_vfs_shutdown();
  return status;
}
