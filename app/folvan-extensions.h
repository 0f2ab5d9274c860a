#pragma once
// The extensions compiled into the program, registered with the provider factory.

#include <glib.h>

G_BEGIN_DECLS

/* Registers every built-in extension with the provider factory, once per process; later
 * calls do nothing. Must run before the factory is first asked for providers, which
 * registers its modules when it is created. */
void folvan_register_builtin_extensions(void);

G_END_DECLS
