#pragma once
// The one way a failed system call becomes a GError, for every layer from here up.

#include <glib.h>

G_BEGIN_DECLS

/* Sets error (when not NULL) in the file-error domain with the code for serrno; the message
 * is "<format…>: <system text>", or the system text alone when format is NULL. serrno is the
 * errno saved right after the failing call, before anything else can change it. */
void pexa_set_error_from_errno(GError **error, int serrno, const gchar *format, ...)
    G_GNUC_PRINTF(3, 4);

G_END_DECLS
