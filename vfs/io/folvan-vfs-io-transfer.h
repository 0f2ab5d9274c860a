#pragma once
// The transfer primitives: the local copy of one file of any kind, copy and move of one path
// (paths in the trash are handed to the trash store), and the checks that keep a transfer
// from destroying what it transfers. Any thread; errors in the file-error domain.

#include <glib.h>
#include "vfs/core/folvan-vfs-path.h"

G_BEGIN_DECLS

G_END_DECLS
