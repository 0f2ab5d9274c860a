#pragma once
// The ".trashinfo" record of a trashed file: where it came from and when it was deleted, in
// the layout every desktop trash shares. Pure text functions; any thread.

#include <glib.h>
#include <time.h>

G_BEGIN_DECLS

G_END_DECLS
