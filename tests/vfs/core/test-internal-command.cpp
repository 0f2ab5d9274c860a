// The internal-command mechanism: classification, spawning and the forked command runner.

#include <gtest/gtest.h>
#include <string>
#include <glib/gstdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-vfs-internal-command.h"

namespace {

// A table of our own: the command runner and the spawner only need names and entries.
int tool_echo(int argc, char **argv)
{
  (void)argc;
  (void)argv;
  return 0;
}

TEST(InternalCommand, CommandKinds)
{
  // The process table is the program's; the runner decides only by the first word.
  struct {
    const char *line;
    gint kind;
  } cases[] = {
      {"/usr/bin/true", 2},
      {"./run me", 2},
      {"gdk-pixbuf-thumbnailer -s 128 %u %o", 1},
      {"/opt/quintrel-vfs-font-thumbnailer-1 x", 2}, /* a path ending in a tool name is a path */
      {"", 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(folvan_vfs_command_kind(c.line), c.kind) << c.line;
  EXPECT_FALSE(folvan_vfs_is_internal_command("nosuch"));
  EXPECT_EQ(folvan_vfs_internal_command_run("nosuch", 0, nullptr), 1000);
  (void)tool_echo;
}

TEST(InternalCommand, RunnerReportsTheShellsStatus)
{
  std::string dir = qtest::make_temp_dir("run");
  EXPECT_TRUE(folvan_vfs_run_command_line("/bin/true", 0));
  EXPECT_FALSE(folvan_vfs_run_command_line("/bin/false", 0));
  EXPECT_FALSE(folvan_vfs_run_command_line("/no/such/program", 0));
  std::string out = dir + "/nice";
  // The child runs at the lowered priority.
  ASSERT_TRUE(folvan_vfs_run_command_line(("/bin/sh -c 'nice > " + out + "'").c_str(), 5));
  int before = nice(0);
  EXPECT_EQ(std::stoi(qtest::read_file(out)), before + 5);
}

TEST(InternalCommand, BareNamesRunFromTheLibexecFolder)
{
  std::string libexec = folvan_relocation_get_dir(FOLVAN_RELOCATION_LIBEXECDIR);
  std::string marker = qtest::make_temp_dir("lx") + "/ran";
  qtest::write_file(libexec + "/quintrel-test-tool", "#!/bin/sh\necho \"$1\" > \"$2\"\n", 0755);
  EXPECT_TRUE(folvan_vfs_run_command_line(("quintrel-test-tool hello " + marker).c_str(), 0));
  EXPECT_EQ(qtest::read_file(marker), "hello\n");
  g_unlink((libexec + "/quintrel-test-tool").c_str());
}

TEST(InternalCommand, InternalCommandsRunThroughTheSelfPath)
{
  // This test program dispatches internal commands like the program itself does.
  EXPECT_EQ(folvan_vfs_command_kind("quintrel-vfs-mime-cleaner-1 a b"), 0);
  EXPECT_EQ(folvan_vfs_command_kind("quintrel-vfs-mime-cleaner-1"), 0);
  EXPECT_EQ(folvan_vfs_command_kind("quintrel_vfs_mime_cleaner_1"), 1);
  EXPECT_TRUE(folvan_vfs_is_internal_command("quintrel-vfs-mime-cleaner-1"));
  EXPECT_TRUE(folvan_vfs_run_command_line("quintrel-vfs-mime-cleaner-1", 0));

  // Spawning rewrites the vector to self path, "--internal-command", name, arguments; without
  // the rewrite there is no such program to start.
  gchar *argv[] = {const_cast<gchar *>("quintrel-vfs-mime-cleaner-1"), nullptr};
  GPid pid = 0;
  GError *err = nullptr;
  ASSERT_TRUE(folvan_vfs_spawn_async(nullptr, argv, nullptr,
                                     (GSpawnFlags)(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
                                     &pid, &err))
      << (err ? err->message : "");
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  g_spawn_close_pid(pid);

  std::string line = qtest::stage_bin("quintrel") + " --internal-command nosuch";
  EXPECT_FALSE(folvan_vfs_run_command_line(line.c_str(), 0)); /* status 232, not 0 */
}

} // namespace
