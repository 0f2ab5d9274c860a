// The display side of the client's toolkit build: the display hooks of the file manager, and
// icon names from the toolkit's icon themes.

#include "cli/quintrel-vfs-cli.h"

#include <gtk/gtk.h>
#include <map>
#include <string>

#include "app/folvan-display-hooks.h"
#include "base/folvan-owned.h"
#include "gui/model/folvan-icon-theme.h"
#include "vfs/mime/folvan-vfs-mime-info.h"

namespace {

const char *mime_icon_name(FolvanVfsMimeInfo *info, const char *theme_name)
{
  // One theme per name for the process: a type's icon name is kept by its record.
  static std::map<std::string, folvan::ObjectPtr<GtkIconTheme>> themes;
  auto &theme = themes[theme_name];
  if (!theme) {
    theme.reset(gtk_icon_theme_new());
    gtk_icon_theme_set_custom_theme(theme.get(), theme_name);
  }
  return folvan_vfs_mime_info_lookup_icon_name(info, folvan_icon_theme_has_icon, theme.get());
}

const cli::Toolkit kToolkit = {folvan_display_hooks_install, mime_icon_name};

} // namespace

static const bool quintrel_vfs_toolkit_installed = cli::set_toolkit(kToolkit);
