// Shared main of every test program: isolates the process before anything reads HOME or XDG_*.

#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <sys/wait.h>

#include "app/commands/folvan-image-tools.h"
#include "app/commands/folvan-internal-command-table.h"
#include "app/folvan-display-hooks.h"
#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-vfs-internal-command.h"

namespace qtest {
namespace {
std::string g_sandbox;

void isolate()
{
  // Not g_dir_make_tmp: GLib keeps the temporary folder of its first call for the whole
  // process, and the process's own TMPDIR is set below.
  const char *tmp = g_getenv("TMPDIR");
  std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp")
                      + "/quintrel-test-XXXXXX";
  if (g_mkdtemp(templ.data()) == nullptr)
    abort();
  g_sandbox = templ;
  const struct {
    const char *var;
    const char *sub;
  } dirs[] = {
      {"HOME", "home"},
      {"XDG_DATA_HOME", "home/.local/share"},
      {"XDG_CONFIG_HOME", "home/.config"},
      {"XDG_CACHE_HOME", "home/.cache"},
      {"XDG_STATE_HOME", "home/.local/state"},
      {"XDG_RUNTIME_DIR", "runtime"},
      {"XDG_DATA_DIRS", "system/share"},
      {"XDG_CONFIG_DIRS", "system/etc/xdg"},
      {"TMPDIR", "tmp"},
  };
  for (const auto &d : dirs) {
    std::string path = g_sandbox + "/" + d.sub;
    g_mkdir_with_parents(path.c_str(), 0700);
    g_setenv(d.var, path.c_str(), TRUE);
  }
  g_setenv("QUINTREL_PREFIX", QUINTREL_STAGE_DIR, TRUE);
  g_setenv("LC_ALL", "C.UTF-8", TRUE);
  g_unsetenv("LANGUAGE");
}
} // namespace

const std::string &sandbox() { return g_sandbox; }

/* Windows of tests that run side by side on one X server take each other's focus, pointer
 * and clipboard; a test of windows gets an X server of its own, for its children too. */
class PrivateDisplay
{
public:
  explicit PrivateDisplay(const char *program)
  {
    // the programs below tests/gui are named gui-*
    gchar *base = g_path_get_basename(program);
    const bool windows = g_str_has_prefix(base, "gui-");
    g_free(base);
    if (!windows || testing::GTEST_FLAG(list_tests))
      return;
    // a death test's child shares its parent's server (DISPLAY is inherited)
    if (!testing::GTEST_FLAG(internal_run_death_test).empty())
      return;
    int fds[2];
    if (pipe(fds) != 0)
      return;
    // Only the display-number pipe reaches the server: a descriptor it kept open (a death
    // test's status pipe, say) would keep its reader waiting for as long as the server runs.
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 3);
      close_range(4, ~0U, 0);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten",
             "tcp", "-noreset", (char *)nullptr);
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      pid_ = 0;
      return;
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(fds[0]);
    if (number.empty())
      return;
    g_setenv("DISPLAY", (":" + number).c_str(), TRUE);
  }
  ~PrivateDisplay()
  {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateDisplay(const PrivateDisplay &) = delete;
  PrivateDisplay &operator=(const PrivateDisplay &) = delete;

private:
  GPid pid_ = 0;
};
} // namespace qtest

int main(int argc, char **argv)
{
  // A test program is also its own self path: internal commands it starts come back here,
  // in the environment of the test that started them (its MIME data, its thumbnail cache).
  const bool internal_command = argc >= 3 && strcmp(argv[1], "--internal-command") == 0;
  if (!internal_command)
    qtest::isolate();
  folvan_internal_command_table_install();
  folvan_image_tools_install();
  folvan_vfs_record_self_path(argv[0]);
  folvan_relocation_init(argv[0], FOLVAN_RELOCATION_BINDIR);
  if (internal_command)
    return folvan_vfs_internal_command_run(argv[2], argc - 2, argv + 2);
  // The program's own display side, as the file manager installs it.
  folvan_display_hooks_install();
  testing::InitGoogleTest(&argc, argv);
  qtest::PrivateDisplay display(argv[0]);
  int status = RUN_ALL_TESTS();
  if (g_getenv("QUINTREL_TEST_KEEP") == nullptr)
    qtest::remove_tree(qtest::sandbox());
  return status;
}
