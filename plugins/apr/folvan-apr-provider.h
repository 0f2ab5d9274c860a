#pragma once
// The built-in property pages' extension: FolvanAprProvider adds a page for launchers and
// one for images to the properties dialog.

#include <glib.h>

G_BEGIN_DECLS

/* Records the extension with the provider factory (the entry point calls it once). */
void folvan_apr_register_builtin(void);

G_END_DECLS
