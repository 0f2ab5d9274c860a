#pragma once
// Starting a program on an X screen: the child gets that screen's DISPLAY and, when asked,
// a startup-notification identifier that the desktop announces until the program shows up.
// The only unit of the VFS layer that talks to the display. Main thread.

#include <gdk/gdk.h>

G_BEGIN_DECLS

/* Seconds after which a startup sequence that the program did not end is ended for it. */
#define FOLVAN_VFS_STARTUP_TIMEOUT (30)

/* Starts argv on screen (NULL: the default screen, or the inherited DISPLAY when no display
 * is open) in working_directory (NULL: inherited) with envp (NULL: ours). With
 * startup_notify a sequence is announced (icon shown by the desktop) and its identifier
 * passed in DESKTOP_STARTUP_ID; otherwise an inherited identifier is removed. The child is
 * not waited for. TRUE when it started, else FALSE with error. */
gboolean folvan_vfs_exec_on_screen(GdkScreen *screen, const gchar *working_directory,
                                   gchar **argv, gchar **envp, GSpawnFlags flags,
                                   gboolean startup_notify, const gchar *icon, GError **error);

G_END_DECLS
