#pragma once
// Date texts of the views in the four date styles: local time, the locale's formats, UTF-8.

#include <glib.h>

#include "gui/model/folvan-enum-types.h"

G_BEGIN_DECLS

/* Newly allocated text of time (seconds since the epoch) in date_style: "Unknown" for 0;
 * "Today", "Yesterday" or the weekday for recent days in the simple and short styles. */
gchar *folvan_date_to_string(gint64 time, FolvanDateStyle date_style);

/* Seconds since the epoch of a local time written "%Y-%m-%dT%H:%M:%S" (as the trash records
 * deletion dates); FALSE for any other text. */
gboolean folvan_date_parse_iso_local(const gchar *text, gint64 *time_return);

G_END_DECLS
