#pragma once
// Starting a program on a screen: the child gets that screen's DISPLAY and, when asked,
// a startup-notification identifier that the desktop announces until the program shows up.
// The layer never talks to the display itself: the program that has one installs the
// operations below at start-up (the file manager, the client's display verbs). Main thread.

#include <glib.h>

G_BEGIN_DECLS

/* The display layer's screen object, passed through and never looked into here. */
typedef struct _GdkScreen GdkScreen;

/* Seconds after which a startup sequence that the program did not end is ended for it. */
#define FOLVAN_VFS_STARTUP_TIMEOUT (30)

/* What launching needs from the display. */
typedef struct {
  /* Newly allocated DISPLAY value of screen (NULL: the default screen), or NULL when no
   * display is open. */
  gchar *(*display_name)(GdkScreen *screen);
  /* Announces a startup sequence of the program launchee (icon may be NULL) on screen;
   * newly allocated identifier, or NULL when no display is open. */
  gchar *(*startup_begin)(GdkScreen *screen, const gchar *launchee, const gchar *icon);
  /* The program of the sequence id started (the sequence ends after
   * FOLVAN_VFS_STARTUP_TIMEOUT unless the program ends it first) or failed to (ends now). */
  void (*startup_end)(GdkScreen *screen, const gchar *id, gboolean started);
} FolvanVfsScreenOps;

/* Installs ops (borrowed, must outlive their use; NULL: none). Without them every launch
 * inherits DISPLAY and announces no sequence. */
void folvan_vfs_exec_set_screen_ops(const FolvanVfsScreenOps *ops);

/* Starts argv on screen (NULL: the default screen, or the inherited DISPLAY when no display
 * is open) in working_directory (NULL: inherited) with envp (NULL: ours). With
 * startup_notify a sequence is announced (icon shown by the desktop) and its identifier
 * passed in DESKTOP_STARTUP_ID; otherwise an inherited identifier is removed. The child is
 * not waited for. TRUE when it started, else FALSE with error. */
gboolean folvan_vfs_exec_on_screen(GdkScreen *screen, const gchar *working_directory,
                                   gchar **argv, gchar **envp, GSpawnFlags flags,
                                   gboolean startup_notify, const gchar *icon, GError **error);

G_END_DECLS
