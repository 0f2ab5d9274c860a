// quintrel-vfs: the command-line client of the VFS layer. Verbs register themselves; main
// dispatches, prints help and maps results to exit statuses.

#include "cli/quintrel-vfs-cli.h"

#include <glib-object.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "app/folvan-internal-command-table.h"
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

void vprint_message(const char *verb, const char *format, va_list args)
{
  folvan::CharPtr message(g_strdup_vprintf(format, args));
  g_printerr("quintrel-vfs: %s: %s\n", verb, message.get());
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
  folvan_internal_command_table_install();
  folvan_vfs_record_self_path(argc > 0 ? argv[0] : "quintrel-vfs");
  folvan_relocation_init(argc > 0 ? argv[0] : "quintrel-vfs", FOLVAN_RELOCATION_BINDIR);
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
  if (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)
    return cli::find_verb("help")->run(1, argv + 1);
  const cli::Verb *verb = cli::find_verb(argv[1]);
  if (verb == nullptr) {
    g_printerr("quintrel-vfs: unknown verb \"%s\" (see \"quintrel-vfs help\")\n", argv[1]);
    return 2;
  }

  folvan_vfs_init();
  int status = verb->run(argc - 1, argv + 1);
  folvan_vfs_shutdown();
  return status;
}
