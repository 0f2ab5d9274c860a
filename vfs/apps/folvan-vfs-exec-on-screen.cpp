// Spawning on a screen with startup notification. The environment of the child is built
// here; the display work (the screen's name, announcing and ending a sequence on its root
// window) is done by the operations the program installed.

#include "vfs/apps/folvan-vfs-exec-on-screen.h"

#include <cstring>

#include "base/folvan-owned.h"
#include "vfs/core/folvan-vfs-internal-command.h"

namespace {

const FolvanVfsScreenOps *g_screen_ops = nullptr; /* main thread */

// Matches the whole variable name: with key "DISPLAY" n is 7, so "DISPLAY=:0" matches, while
// "DISPLAYS=1" has 'S' at index 7 and does not. Equal prefixes mean entry has at least n
// characters, so entry[n] is at worst its terminator.
bool has_key(const gchar *entry, const char *key)
{
  const size_t n = strlen(key);
  return strncmp(entry, key, n) == 0 && entry[n] == '=';
}

} // namespace

void folvan_vfs_exec_set_screen_ops(const FolvanVfsScreenOps *ops) { g_screen_ops = ops; }

gboolean folvan_vfs_exec_on_screen(GdkScreen *screen, const gchar *working_directory,
                                   gchar **argv, gchar **envp, GSpawnFlags flags,
                                   gboolean startup_notify, const gchar *icon, GError **error)
{
  g_return_val_if_fail(screen == NULL || G_IS_OBJECT(screen), FALSE);
  g_return_val_if_fail(argv != NULL && argv[0] != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  const FolvanVfsScreenOps *ops = g_screen_ops;
  // Holds a copy of our environment only when the caller gave none; a caller's envp is read but
  // neither changed nor freed.
  folvan::StrvPtr own(envp == nullptr ? g_get_environ() : nullptr);
  gchar **source = envp != nullptr ? envp : own.get();
  GPtrArray *env = g_ptr_array_new_with_free_func(g_free);
  const gchar *inherited_display = nullptr;
  for (gchar **e = source; *e != nullptr; ++e) {
    // Dropped from a caller's envp too, so the child cannot answer for a sequence that belongs to
    // another launch.
    if (has_key(*e, "DESKTOP_STARTUP_ID"))
      continue;
    if (has_key(*e, "DISPLAY")) {
      // Held back rather than copied, so that the child gets a single DISPLAY: the screen's name
      // if there is one, else this entry.
      inherited_display = *e;
      continue;
    }
    g_ptr_array_add(env, g_strdup(*e));
  }
  folvan::CharPtr name(ops != nullptr ? ops->display_name(screen) : nullptr);
  if (name)
    g_ptr_array_add(env, g_strconcat("DISPLAY=", name.get(), nullptr));
  else if (inherited_display != nullptr)
    g_ptr_array_add(env, g_strdup(inherited_display));

  folvan::CharPtr id;
  // A name exists only if ops is set, and an id only if both are, so ops needs no further check
  // here or after the spawn.
  if (startup_notify && name) {
    id.reset(ops->startup_begin(screen, argv[0], icon));
    if (id)
      g_ptr_array_add(env, g_strconcat("DESKTOP_STARTUP_ID=", id.get(), nullptr));
  }
  g_ptr_array_add(env, nullptr);

  gboolean ok = folvan_vfs_spawn_async(working_directory, argv, (gchar **)env->pdata, flags,
                                       nullptr, error);
  g_ptr_array_unref(env);
  if (id)
    ops->startup_end(screen, id.get(), ok);
  return ok;
}
