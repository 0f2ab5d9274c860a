// Spawning on a screen with startup notification. A sequence is announced on the root
// window of the screen's display before the child starts ("new"); the child finds its
// identifier in DESKTOP_STARTUP_ID and ends the sequence when its window appears. Programs
// that never do are covered by a timer that ends it after FOLVAN_VFS_STARTUP_TIMEOUT
// seconds (only while a main loop runs; a short-lived client leaves it to the program).

#include "vfs/apps/folvan-vfs-exec-on-screen.h"

#include <gdk/gdkx.h>
#include <cstring>
#include <string>
#include <unistd.h>

#include "base/folvan-owned.h"
#include "vfs/core/folvan-vfs-internal-command.h"

namespace {

struct Sequence {
  GdkDisplay *display; /* owned reference */
  gchar *id;           /* owned */
};

void sequence_free(gpointer data)
{
  Sequence *s = static_cast<Sequence *>(data);
  g_object_unref(s->display);
  g_free(s->id);
  g_free(s);
}

void sequence_end(GdkDisplay *display, const gchar *id)
{
  gdk_x11_display_broadcast_startup_message(display, "remove", "ID", id, nullptr);
}

gboolean sequence_timeout(gpointer data)
{
  Sequence *s = static_cast<Sequence *>(data);
  sequence_end(s->display, s->id);
  return FALSE;
}

/* Newly allocated identifier: launcher, pid, host, launchee, sequence number and the user
 * time of the request (which lets the window manager hand the new window the focus). */
gchar *sequence_id_new(GdkDisplay *display, const gchar *launchee)
{
  static gint serial = 0; /* atomic */
  const guint32 user_time = gdk_x11_display_get_user_time(display);
  folvan::CharPtr base(g_path_get_basename(launchee));
  std::string id = std::string(g_get_prgname() != nullptr ? g_get_prgname() : "quintrel") + "-"
                   + std::to_string(getpid()) + "-" + g_get_host_name() + "-" + base.get() + "-"
                   + std::to_string(g_atomic_int_add(&serial, 1));
  if (user_time != 0)
    id += "_TIME" + std::to_string(user_time);
  /* the protocol quotes values itself, but spaces in the id are not allowed */
  for (char &c : id)
    if (c == ' ' || c == '"' || c == '\\')
      c = '_';
  return g_strdup(id.c_str());
}

bool has_key(const gchar *entry, const char *key)
{
  const size_t n = strlen(key);
  return strncmp(entry, key, n) == 0 && entry[n] == '=';
}

} // namespace

gboolean folvan_vfs_exec_on_screen(GdkScreen *screen, const gchar *working_directory,
                                   gchar **argv, gchar **envp, GSpawnFlags flags,
                                   gboolean startup_notify, const gchar *icon, GError **error)
{
  g_return_val_if_fail(screen == NULL || GDK_IS_SCREEN(screen), FALSE);
  g_return_val_if_fail(argv != NULL && argv[0] != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  if (screen == nullptr)
    screen = gdk_screen_get_default();

  folvan::StrvPtr own(envp == nullptr ? g_get_environ() : nullptr);
  gchar **source = envp != nullptr ? envp : own.get();
  GPtrArray *env = g_ptr_array_new_with_free_func(g_free);
  const gchar *inherited_display = nullptr;
  for (gchar **e = source; *e != nullptr; ++e) {
    if (has_key(*e, "DESKTOP_STARTUP_ID"))
      continue;
    if (has_key(*e, "DISPLAY")) {
      inherited_display = *e;
      continue;
    }
    g_ptr_array_add(env, g_strdup(*e));
  }
  if (screen != nullptr) {
    folvan::CharPtr name(gdk_screen_make_display_name(screen));
    g_ptr_array_add(env, g_strconcat("DISPLAY=", name.get(), nullptr));
  } else if (inherited_display != nullptr) {
    g_ptr_array_add(env, g_strdup(inherited_display));
  }

  GdkDisplay *display = screen != nullptr ? gdk_screen_get_display(screen) : nullptr;
  gchar *id = nullptr;
  if (startup_notify && display != nullptr) {
    id = sequence_id_new(display, argv[0]);
    folvan::CharPtr base(g_path_get_basename(argv[0]));
    gchar screen_number[16];
    g_snprintf(screen_number, sizeof screen_number, "%d", gdk_screen_get_number(screen));
    if (icon != nullptr && *icon != '\0')
      gdk_x11_display_broadcast_startup_message(display, "new", "ID", id, "NAME", base.get(),
                                                "SCREEN", screen_number, "BIN", base.get(),
                                                "ICON", icon, nullptr);
    else
      gdk_x11_display_broadcast_startup_message(display, "new", "ID", id, "NAME", base.get(),
                                                "SCREEN", screen_number, "BIN", base.get(),
                                                nullptr);
    g_ptr_array_add(env, g_strconcat("DESKTOP_STARTUP_ID=", id, nullptr));
    /* the announcement must be out before a short-lived caller exits */
    gdk_display_flush(display);
  }
  g_ptr_array_add(env, nullptr);

  gboolean ok = folvan_vfs_spawn_async(working_directory, argv, (gchar **)env->pdata, flags,
                                       nullptr, error);
  g_ptr_array_unref(env);

  if (id != nullptr) {
    if (!ok) {
      sequence_end(display, id);
      gdk_display_flush(display);
      g_free(id);
    } else {
      Sequence *s = g_new0(Sequence, 1);
      s->display = GDK_DISPLAY_OBJECT(g_object_ref(display));
      s->id = id;
      gdk_threads_add_timeout_seconds_full(G_PRIORITY_LOW, FOLVAN_VFS_STARTUP_TIMEOUT,
                                           sequence_timeout, s, sequence_free);
    }
  }
  return ok;
}
