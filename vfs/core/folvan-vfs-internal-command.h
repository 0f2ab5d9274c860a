#pragma once
// Tools compiled into the executable and run as "PROGRAM --internal-command NAME ARGS...":
// the table, in-process dispatch, spawning with rewriting, and the forked command runner.

#include <glib.h>

G_BEGIN_DECLS

typedef int (*FolvanVfsInternalCommandFunc)(int argc, char **argv);

typedef struct {
  const gchar *name; /* stored with underscores, looked up with dashes */
  FolvanVfsInternalCommandFunc entry;
} FolvanVfsInternalCommand;

#define FOLVAN_VFS_INTERNAL_COMMAND_UNKNOWN 1000

/* Installs the process's NULL-terminated table (the entry point does this first thing). */
void folvan_vfs_internal_command_set_table(const FolvanVfsInternalCommand *table);
/* Borrowed: the entry named name (dashes), or NULL. */
const FolvanVfsInternalCommand *folvan_vfs_internal_command_find(const gchar *name);
gboolean folvan_vfs_is_internal_command(const gchar *name);
/* The tool's exit status, or 1000 when there is no such tool. */
int folvan_vfs_internal_command_run(const gchar *name, int argc, char **argv);

gboolean folvan_vfs_spawn_async(const gchar *working_directory, gchar **argv, gchar **envp,
                                GSpawnFlags flags, GPid *child_pid, GError **error);
/* screen is a GdkScreen*, unused. */
gboolean folvan_vfs_spawn_on_screen(gpointer screen, const gchar *working_directory, gchar **argv,
                                    gchar **envp, GSpawnFlags flags, GPid *child_pid,
                                    GError **error);
/* 0 internal command, 1 bare program name, 2 a name starting with "/" or ".". */
gint folvan_vfs_command_kind(const gchar *command_line);
/* Runs command_line through the shell in a child at lowered priority; TRUE for status 0. */
gboolean folvan_vfs_run_command_line(const gchar *command_line, gint nice_increment);

/* Records the self path once from program_name ("/proc/self/exe" first). */
void folvan_vfs_record_self_path(const gchar *program_name);
/* Borrowed: the path internal commands are started with. */
const gchar *folvan_vfs_self_path(void);

G_END_DECLS
