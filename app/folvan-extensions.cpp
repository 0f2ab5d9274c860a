// The built-in extensions. The order is the order of their menu entries and pages: custom
// actions, then property pages, then renamers.

#include "app/folvan-extensions.h"

#include <utility>

#include "plugins/sbr/folvan-sbr-provider.h"
#include "plugins/uca/folvan-uca-provider.h"

void folvan_register_builtin_extensions(void)
{
  static bool registered = false;
  if (std::exchange(registered, true))
    return;
  folvan_uca_register_builtin();
  /* the property pages register here, before the renamers */
  folvan_sbr_register_builtin();
}
