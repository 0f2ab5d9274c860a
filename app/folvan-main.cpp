// The entry sequence: internal commands are dispatched before anything else starts; otherwise
// options are parsed, the VFS layer starts, and the application opens its windows.

#include "app/folvan-main.h"

#include <gtk/gtk.h>
#include <glib/gi18n-lib.h>
#include <cstdio>
#include <cstring>
#include <libintl.h>
#include <unistd.h>

#include "app/commands/folvan-image-tools.h"
#include "app/commands/folvan-internal-command-table.h"
#include "app/folvan-bulk-rename.h"
#include "app/folvan-sendto-email.h"
#include "app/folvan-display-hooks.h"
#include "app/folvan-extensions.h"
#include "base/folvan-owned.h"
#include "folvanx/folvanx-provider-factory.h"
#include "gui/dialogs/folvan-preferences-dialog.h"
#include "gui/model/folvan-preferences.h"
#include "gui/views/folvan-application.h"
#include "gui/views/folvan-window.h"
#include "pexa/pexa-util.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-vfs-internal-command.h"
#include "vfs/core/folvan-vfs.h"

namespace {

// Decides what one process does. The table of tools is installed first, so that an internal
// command runs and returns before options are parsed or a display opens. Otherwise the options and
// remaining arguments become a list of files, the display hooks, VFS layer and extensions start in
// that order, and one of three branches runs: bulk renamer, preferences dialog or file windows.
// The main loop then runs while the application needs it, and teardown undoes the start in
// reverse.
constexpr const char *kVersion = QUINTREL_VERSION;
constexpr const char *kBugAddress = "https://bugs.quintrel.invalid/";

// Null until folvan_main stores the interned argv[0]; folvan_main_program_name covers the time
// before that.
const gchar *g_program_name = nullptr;
gboolean g_desktop = FALSE;

// The option parser writes through the addresses of these fields, so the flags must be gboolean,
// not bool, and the object must outlive the parse. The two strings are allocated by the parser,
// and the destructor frees them on every return path.
struct Options {
  gchar *internal_command = nullptr;
  gboolean bulk_rename = FALSE;
  gboolean bulk_rename_native = FALSE;
  gboolean settings = FALSE;
  gboolean daemon = FALSE;
  gchar *sm_client_id = nullptr;
  gboolean quit = FALSE;
  gboolean version = FALSE;
  ~Options()
  {
    g_free(internal_command);
    g_free(sm_client_id);
  }
};

struct StockIcon {
  const char *stock_id;
  const char *icon_name;
};

constexpr StockIcon kStockIcons[] = {
    {"folvan-downloads", "emblem-downloads"},     {"folvan-documents", "emblem-documents"},
    {"folvan-pictures", "emblem-photos"},         {"folvan-public", "emblem-shared"},
    {"folvan-desktop", "gnome-fs-desktop"},       {"folvan-home", "gnome-fs-home"},
    {"folvan-shortcuts", "stock_quintrel-shortcuts"}, {"folvan-templates", "stock_quintrel-templates"},
    {"folvan-trash-empty", "gnome-fs-trash-empty"}, {"folvan-trash-full", "gnome-fs-trash-full"},
    {"folvan-music", "audio-x-generic"},          {"folvan-videos", "video-x-generic"},
};

void print_version()
{
  g_print("%s %s (Pexa %s)\n\n", "Quintrel", kVersion, pexa_version_string());
  g_print("%s\n", _("Copyright (c) 2026"));
  g_print("\t%s\n\n", _("The Quintrel developers. All rights reserved."));
  g_print("%s\n\n", _("Written by the Quintrel developers."));
  g_print(_("Please report bugs to <%s>."), kBugAddress);
  g_print("\n");
}

// Needs an open display, as the default icon theme belongs to the default screen. A name the theme
// lacks is warned about and skipped, which leaves its stock id unregistered while the others still
// load.
void register_stock_icons()
{
  GtkIconFactory *factory = gtk_icon_factory_new();
  GtkIconTheme *theme = gtk_icon_theme_get_default();
  for (const auto &s : kStockIcons) {
    if (!gtk_icon_theme_has_icon(theme, s.icon_name)) {
      g_warning("Failed to load theme icon %s", s.icon_name);
      continue;
    }
    GtkIconSource *source = gtk_icon_source_new();
    gtk_icon_source_set_icon_name(source, s.icon_name);
    GtkIconSet *set = gtk_icon_set_new();
    // The set copies the source and the factory takes its own reference to the set, so both local
    // ones are released at the end of each round.
    gtk_icon_set_add_source(set, source);
    gtk_icon_factory_add(factory, s.stock_id, set);
    gtk_icon_set_unref(set);
    gtk_icon_source_free(source);
  }
  // The default list keeps its own reference, which keeps the factory alive after the unref.
  gtk_icon_factory_add_default(factory);
  g_object_unref(factory);
}

} // namespace

// Both possible results, an interned string or a literal, last as long as the process.
const gchar *folvan_main_program_name(void) { return g_program_name != nullptr ? g_program_name : "Quintrel"; }


// Each early return lies before folvan_vfs_init, so none of them has to shut the layer down. Past
// that call a failure sets status and falls through to the teardown at the end.
int folvan_main(int argc, char **argv)
{
  folvan_internal_command_table_install();
  // With these entries the tools run in this process. Without the mail tool's entry,
  // run_deferred_tool would replace the process by the quintrel in the bin folder instead of
  // running the tool here.
  folvan_internal_command_table_set_entry("quintrel-sendto-email", folvan_sendto_email_main);
  folvan_image_tools_install();

  // Interned because the option parse later rearranges argv, while the name must stay valid.
  g_program_name = g_intern_string(argc > 0 ? argv[0] : "Quintrel");
  folvan_vfs_record_self_path(g_program_name);
  // Comes before the dispatch because tools look up folders too: the mail tool asks for the locale
  // folder, and run_deferred_tool for the folder of the program it starts.
  folvan_relocation_init(g_program_name, FOLVAN_RELOCATION_BINDIR);
  /* The shared widgets learn the data folder here once the thumbnail preview exists. */

  if (argc >= 3 && strcmp(argv[1], "--internal-command") == 0)
    return folvan_vfs_internal_command_run(argv[2], argc - 2, argv + 2);

  g_set_application_name(_("Quintrel"));
  // Bound before the options are built, since the context's text and the error messages below are
  // translated.
  pexa_textdomain("Quintrel", folvan_relocation_get_dir(FOLVAN_RELOCATION_LOCALEDIR), "UTF-8");

  Options o;
  const GOptionEntry entries[] = {
      {"internal-command", 0, 0, G_OPTION_ARG_STRING, &o.internal_command,
       N_("Invoke the specified internal command"), nullptr},
      {"bulk-rename", 'B', 0, G_OPTION_ARG_NONE, &o.bulk_rename,
       N_("Open the bulk rename dialog in standalone mode"), nullptr},
      {"bulk-rename-native", 'N', 0, G_OPTION_ARG_NONE, &o.bulk_rename_native,
       N_("Open the bulk rename dialog as if it were launched from Folvan"), nullptr},
      {"settings", 'S', 0, G_OPTION_ARG_NONE, &o.settings, N_("Show the preferences dialog"),
       nullptr},
      {"desktop", 'D', 0, G_OPTION_ARG_NONE, &g_desktop, N_("Launch Quintrel as a desktop manager"),
       nullptr},
      {"daemon", 0, 0, G_OPTION_ARG_NONE, &o.daemon, N_("Run in daemon mode (not supported)"),
       nullptr},
      {"sm-client-id", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_STRING, &o.sm_client_id, nullptr,
       nullptr},
      {"quit", 'q', 0, G_OPTION_ARG_NONE, &o.quit,
       N_("Quit a running Folvan instance (not supported)"), nullptr},
      {"version", 'V', 0, G_OPTION_ARG_NONE, &o.version, N_("Print version information and exit"),
       nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };

  // Options are parsed before the display opens, so that "--version" and option errors
  // work without an X server; the toolkit's own options are part of the same parse.
  GOptionContext *context = g_option_context_new(_("[FILES...]"));
  // N_ only marks the option texts; they are translated through this domain when the help is
  // printed.
  g_option_context_set_translation_domain(context, "Quintrel");
  g_option_context_add_main_entries(context, entries, "Quintrel");
  // FALSE keeps the toolkit from opening the display during the parse; gtk_init_check does that
  // further down.
  g_option_context_add_group(context, gtk_get_option_group(FALSE));
  folvan::ErrorPtr err;
  // Removes the options it recognises from argc and argv, so that what remains after argv[0] is
  // taken as files below.
  gboolean parsed = g_option_context_parse(context, &argc, &argv, err.out());
  g_option_context_free(context);
  if (!parsed) {
    g_printerr(_("Folvan: %s\n"), err->message);
    return 1;
  }
  // The native form is a bulk rename too; its own flag is read again only to pass standalone as
  // FALSE.
  if (o.bulk_rename_native)
    o.bulk_rename = TRUE;
  if (o.version) {
    print_version();
    return 0;
  }
  // Unlike gtk_init, this returns on failure, which leaves room for the message. The display name
  // is NULL when none was given on the command line.
  if (!gtk_init_check(&argc, &argv)) {
    const gchar *display = gdk_get_display_arg_name();
    g_printerr(_("Folvan: Failed to open display: %s\n"), display != nullptr ? display : " ");
    return 1;
  }

  folvan_preferences_register_transformations();

  // file_list borrows this string or those of argv, so it must live to the end, and only the
  // list's nodes are freed there.
  folvan::CharPtr working_directory(g_get_current_dir());
  GList *file_list = nullptr;
  bool have_list = false;
  // have_list tells an empty list from no request at all. "quintrel a b" gives a and b, "quintrel"
  // the working directory, "quintrel -B" an empty list for the renamer, and "quintrel --daemon" no
  // list, so no window is opened for it.
  if (argc > 1) {
    for (int i = 1; i < argc; i++)
      file_list = g_list_append(file_list, argv[i]);
    have_list = true;
  } else if (o.bulk_rename) {
    have_list = true;
  } else if (!o.daemon) {
    file_list = g_list_append(file_list, working_directory.get());
    have_list = true;
  }

  // The order matters: the hooks must be in place before the VFS layer starts, and the extensions
  // registered before anything asks the provider factory for them.
  folvan_display_hooks_install();
  folvan_vfs_init();
  folvan_register_builtin_extensions();
  register_stock_icons();
  gtk_window_set_default_icon_name("Quintrel");

  FolvanApplication *application = folvan_application_get();
  // The first window constructed from here on is the desktop.
  if (g_desktop)
    folvan_window_request_desktop();
  g_desktop = FALSE;

  int status = 0;
  if (o.bulk_rename) {
    // Runs its own main loop and comes back when the dialog is closed, or at once with 1 when an
    // argument names no file.
    status = folvan_bulk_rename_run(file_list, working_directory.get(), !o.bulk_rename_native);
  } else if (o.settings) {
    GtkWidget *dialog = folvan_preferences_dialog_new(nullptr);
    // The application gets the dialog because its windows decide below whether the main loop runs.
    folvan_application_take_window(application, GTK_WINDOW(dialog));
    gtk_widget_show(dialog);
  } else if (have_list) {
    // A NULL-terminated view of the list. The array owns no strings, so freeing it leaves those of
    // argv and working_directory alone.
    GPtrArray *names = g_ptr_array_new();
    for (GList *lp = file_list; lp != nullptr; lp = lp->next)
      g_ptr_array_add(names, lp->data);
    g_ptr_array_add(names, nullptr);
    folvan::ErrorPtr open_error;
    if (!folvan_application_process_filenames(application, working_directory.get(),
                                              reinterpret_cast<gchar **>(names->pdata), nullptr,
                                              open_error.out())) {
      g_printerr(_("Folvan: %s\n"), open_error->message);
      status = 1;
    }
    g_ptr_array_free(names, TRUE);
  }

  // A failed open skips the loop, so the process ends with status 1 instead of waiting.
  if (status == 0 &&
      (folvan_application_has_windows(application) || folvan_application_get_daemon(application)))
    gtk_main();
  g_object_unref(application);

  g_list_free(file_list);
  // Released after the application and before the VFS layer shuts down.
  folvanx_provider_factory_release_default();
  folvan_vfs_shutdown();
  return status;
}
