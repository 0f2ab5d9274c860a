#pragma once
// The mail tool, internal command "quintrel-sendto-email": attaches files to a new message
// of the user's mail reader, directly or packed into one ZIP archive. A graphical tool of its
// own: it shows its dialogs without parent window and ends.

#include <glib.h>

G_BEGIN_DECLS

/* Entry of the internal command (argv[0] the command name, then files or URIs); 1 for a
 * usage or argument error, else 0 (also after a cancel or an error shown). */
int folvan_sendto_email_main(int argc, char **argv);

/* Newly allocated "mailto:" link attaching each of uris (one attach= each, with "&", "?",
 * "#" and "," of the URIs escaped so that no URI ends a parameter early). */
gchar *folvan_sendto_email_mailto(const gchar *const *uris);

G_END_DECLS
