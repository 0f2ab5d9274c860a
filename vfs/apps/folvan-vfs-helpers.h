#pragma once
// The user's preferred helpers (web browser, mail reader, terminal emulator) from
// "pexa4/helpers.rc" with fallbacks, and opening a URI with the handler of its scheme,
// including "mailto:" links for mail programs that compose from the command line.
// Main thread.

#include "vfs/apps/folvan-vfs-exec-on-screen.h"

G_BEGIN_DECLS

/* Newly allocated program name of the handler for protocol ("http", "mailto") or category
 * ("WebBrowser", "MailReader", "TerminalEmulator"), or NULL; *is_desktop_id is set FALSE. */
gchar *folvan_vfs_get_default_protocol_handler(const gchar *protocol, gboolean *is_desktop_id);

/* Opens uri with the handler of scheme (NULL: the URI's own); nonzero when started. */
gint folvan_vfs_mime_open_URI_as(const gchar *uri, GdkScreen *screen, const gchar *scheme);
/* Same as _as with no scheme. */
gint folvan_vfs_mime_open_URI(const gchar *uri, GdkScreen *screen);

G_END_DECLS
