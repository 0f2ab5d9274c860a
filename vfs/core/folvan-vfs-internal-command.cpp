// The internal-command mechanism: lookup and dispatch, spawning with rewriting, and the
// forked command runner used for thumbnailer command lines.

#include "vfs/core/folvan-vfs-internal-command.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/folvan-owned.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-relocation-private.h"

namespace {

const FolvanVfsInternalCommand *g_table = nullptr;
/* names with dashes, owned; never destroyed, so that the names stay reachable until exit
 * (a static vector's destructor ran before the leak check and orphaned them) */
std::vector<FolvanVfsInternalCommand> &g_rewritten = *new std::vector<FolvanVfsInternalCommand>();
/* GLib's g_once tests its flag with a plain read, which orders nothing for the reader */
std::once_flag g_rewrite_once;
gchar *g_self_path = nullptr;

gpointer rewrite_names(gpointer)
{
  for (const FolvanVfsInternalCommand *c = g_table; c != nullptr && c->name != nullptr; c++) {
    gchar *name = g_strdup(c->name);
    g_strdelimit(name, "_", '-');
    g_rewritten.push_back({name, c->entry});
  }
  return nullptr;
}

// The first word of a command line: up to its first space.
std::string first_word(const gchar *command_line)
{
  const gchar *space = strchr(command_line, ' ');
  return space != nullptr ? std::string(command_line, (size_t)(space - command_line))
                          : std::string(command_line);
}

} // namespace

void folvan_vfs_internal_command_set_table(const FolvanVfsInternalCommand *table)
{
  g_return_if_fail(g_table == nullptr || g_table == table);
  g_table = table;
}

const FolvanVfsInternalCommand *folvan_vfs_internal_command_find(const gchar *name)
{
  g_return_val_if_fail(name != nullptr, nullptr);
  std::call_once(g_rewrite_once, [] { rewrite_names(nullptr); });
  for (const auto &c : g_rewritten)
    if (strcmp(c.name, name) == 0)
      return &c;
  return nullptr;
}

gboolean folvan_vfs_is_internal_command(const gchar *name)
{
  return folvan_vfs_internal_command_find(name) != nullptr;
}

int folvan_vfs_internal_command_run(const gchar *name, int argc, char **argv)
{
  const FolvanVfsInternalCommand *c = folvan_vfs_internal_command_find(name);
  return c != nullptr ? c->entry(argc, argv) : FOLVAN_VFS_INTERNAL_COMMAND_UNKNOWN;
}

gboolean folvan_vfs_spawn_async(const gchar *working_directory, gchar **argv, gchar **envp,
                                GSpawnFlags flags, GPid *child_pid, GError **error)
{
  g_return_val_if_fail(argv != nullptr && argv[0] != nullptr, FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);
  if (!folvan_vfs_is_internal_command(argv[0]))
    return g_spawn_async(working_directory, argv, envp, flags, nullptr, nullptr, child_pid, error);
  guint n = g_strv_length(argv);
  std::vector<gchar *> rewritten;
  rewritten.reserve(n + 3);
  rewritten.push_back(const_cast<gchar *>(folvan_vfs_self_path()));
  rewritten.push_back(const_cast<gchar *>("--internal-command"));
  for (guint i = 0; i < n; i++)
    rewritten.push_back(argv[i]);
  rewritten.push_back(nullptr);
  // The self path is a full name: no search, whatever the caller asked.
  return g_spawn_async(working_directory, rewritten.data(), envp,
                       (GSpawnFlags)(flags & ~G_SPAWN_SEARCH_PATH), nullptr, nullptr, child_pid,
                       error);
}

gboolean folvan_vfs_spawn_on_screen(gpointer screen, const gchar *working_directory, gchar **argv,
                                    gchar **envp, GSpawnFlags flags, GPid *child_pid,
                                    GError **error)
{
  (void)screen;
  return folvan_vfs_spawn_async(working_directory, argv, envp, flags, child_pid, error);
}

gint folvan_vfs_command_kind(const gchar *command_line)
{
  g_return_val_if_fail(command_line != nullptr, -1);
  std::string word = first_word(command_line);
  if (folvan_vfs_is_internal_command(word.c_str()))
    return 0;
  return (word[0] == '/' || word[0] == '.') ? 2 : 1;
}

gboolean folvan_vfs_run_command_line(const gchar *command_line, gint nice_increment)
{
  g_return_val_if_fail(command_line != nullptr, FALSE);

  // Everything the child needs is built before fork: allocating in the child of a threaded
  // process can deadlock on a lock another thread held at the fork.
  std::string text;
  switch (folvan_vfs_command_kind(command_line)) {
  case 0: {
    folvan::CharPtr self(g_shell_quote(folvan_vfs_self_path()));
    text = std::string(self.get()) + " --internal-command " + command_line;
    break;
  }
  case 1: {
    folvan::CharPtr dir(g_shell_quote(folvan_relocation_get_dir(FOLVAN_RELOCATION_LIBEXECDIR)));
    text = std::string(dir.get()) + "/" + command_line;
    break;
  }
  default:
    text = command_line;
    break;
  }
  const char *shell_argv[] = {"/bin/sh", "-c", text.c_str(), nullptr};

  pid_t pid = fork();
  if (pid < 0)
    return FALSE;
  if (pid == 0) {
    if (nice_increment != 0 && nice(nice_increment) == -1 && errno != 0) {
      /* priority stays as it was */
    }
    execv(shell_argv[0], const_cast<char **>(shell_argv));
    _exit(127);
  }
  int status = 0;
  pid_t r;
  do
    r = waitpid(pid, &status, 0);
  while (r < 0 && errno == EINTR);
  return r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void folvan_vfs_record_self_path(const gchar *program_name)
{
  if (g_self_path != nullptr)
    return;
  g_self_path = _folvan_relocation_read_self_exe();
  if (g_self_path == nullptr && program_name != nullptr)
    g_self_path = g_strdup(program_name);
}

const gchar *folvan_vfs_self_path(void)
{
  if (g_self_path == nullptr)
    g_self_path = g_build_filename(folvan_relocation_get_dir(FOLVAN_RELOCATION_BINDIR),
                                   "quintrel", nullptr);
  return g_self_path;
}
