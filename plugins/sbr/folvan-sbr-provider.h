#pragma once
// The built-in renamers' extension: FolvanSbrProvider offers the six renaming methods.

#include <glib.h>

G_BEGIN_DECLS

/* Records the extension with the provider factory (the entry point calls it once). */
void folvan_sbr_register_builtin(void);

G_END_DECLS
