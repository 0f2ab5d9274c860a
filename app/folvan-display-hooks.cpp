// The display side of the VFS layer: the toolkit's lock, icon-theme changes, and launching. A sequence is announced on the root window of the screen's
// display before the child starts ("new"); the child finds its identifier in
// DESKTOP_STARTUP_ID and ends the sequence when its window appears. Programs that never do
// are covered by a timer that ends it after FOLVAN_VFS_STARTUP_TIMEOUT seconds (only while a
// main loop runs; a short-lived client leaves it to the program).

#include "app/folvan-display-hooks.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <string>
#include <unistd.h>

#include "base/folvan-owned.h"
#include "gui/model/folvan-icon-theme.h"
#include "vfs/apps/folvan-vfs-exec-on-screen.h"
#include "vfs/core/folvan-vfs.h"
#include "vfs/io/folvan-vfs-volume.h"
#include "vfs/mime/folvan-vfs-mime-database.h"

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

/* Borrowed: screen, or the default screen (NULL when no display is open). */
GdkScreen *screen_or_default(GdkScreen *screen)
{
  return screen != nullptr ? screen : gdk_screen_get_default();
}

gchar *display_name(GdkScreen *screen)
{
  screen = screen_or_default(screen);
  return screen != nullptr ? gdk_screen_make_display_name(screen) : nullptr;
}

gchar *startup_begin(GdkScreen *screen, const gchar *launchee, const gchar *icon)
{
  screen = screen_or_default(screen);
  if (screen == nullptr)
    return nullptr;
  GdkDisplay *display = gdk_screen_get_display(screen);
  gchar *id = sequence_id_new(display, launchee);
  folvan::CharPtr base(g_path_get_basename(launchee));
  gchar screen_number[16];
  g_snprintf(screen_number, sizeof screen_number, "%d", gdk_screen_get_number(screen));
  if (icon != nullptr && *icon != '\0')
    gdk_x11_display_broadcast_startup_message(display, "new", "ID", id, "NAME", base.get(),
                                              "SCREEN", screen_number, "BIN", base.get(), "ICON",
                                              icon, nullptr);
  else
    gdk_x11_display_broadcast_startup_message(display, "new", "ID", id, "NAME", base.get(),
                                              "SCREEN", screen_number, "BIN", base.get(),
                                              nullptr);
  /* the announcement must be out before a short-lived caller exits */
  gdk_display_flush(display);
  return id;
}

void startup_end(GdkScreen *screen, const gchar *id, gboolean started)
{
  screen = screen_or_default(screen);
  if (screen == nullptr)
    return;
  GdkDisplay *display = gdk_screen_get_display(screen);
  if (!started) {
    sequence_end(display, id);
    gdk_display_flush(display);
    return;
  }
  Sequence *s = g_new0(Sequence, 1);
  s->display = GDK_DISPLAY_OBJECT(g_object_ref(display));
  s->id = g_strdup(id);
  gdk_threads_add_timeout_seconds_full(G_PRIORITY_LOW, FOLVAN_VFS_STARTUP_TIMEOUT,
                                       sequence_timeout, s, sequence_free);
}

/* Cached icon names of types go with any theme's change; the layer knows no themes. */
gboolean icon_theme_changed(GSignalInvocationHint *, guint, const GValue *, gpointer)
{
  folvan_vfs_mime_database_forget_icon_names();
  return TRUE;
}

/* The watch cursor on a realised window while a volume is mounted or released; flushed, as
 * the call that follows blocks the main loop. */
void set_busy(gpointer window, gboolean busy)
{
  g_return_if_fail(GTK_IS_WINDOW(window));
  GtkWidget *widget = GTK_WIDGET(window);
  if (!gtk_widget_get_realized(widget))
    return;
  GdkCursor *cursor = busy ? gdk_cursor_new_for_display(gtk_widget_get_display(widget), GDK_WATCH)
                           : nullptr;
  gdk_window_set_cursor(gtk_widget_get_window(widget), cursor);
  if (cursor != nullptr)
    gdk_cursor_unref(cursor);
  gdk_display_flush(gtk_widget_get_display(widget));
}

constexpr FolvanVfsVolumeHooks kVolumeHooks = {folvan_icon_theme_has_icon, set_busy};

constexpr FolvanVfsScreenOps kScreenOps = {display_name, startup_begin, startup_end};

} // namespace

void folvan_display_hooks_install(void)
{
  static bool installed = false;
  if (installed)
    return;
  installed = true;
  folvan_vfs_set_main_lock(gdk_threads_enter, gdk_threads_leave);
  folvan_vfs_exec_set_screen_ops(&kScreenOps);
  folvan_vfs_volume_set_hooks(&kVolumeHooks);
  gpointer icon_theme_class = g_type_class_ref(GTK_TYPE_ICON_THEME);
  g_signal_add_emission_hook(g_signal_lookup("changed", GTK_TYPE_ICON_THEME), 0,
                             icon_theme_changed, nullptr, nullptr);
  g_type_class_unref(icon_theme_class);
}
