// Launching handlers and files. Every command goes through the field-code expander and is
// started from an argument vector; nothing here hands text to a shell.

#include "vfs/apps/folvan-vfs-launch.h"

#include <glib/gi18n-lib.h>
#include <cstring>
#include <optional>
#include <string>

#include "pexa/pexa-rc.h"
#include "vfs/apps/folvan-vfs-exec-on-screen.h"
#include "vfs/apps/folvan-vfs-exec.h"
#include "vfs/apps/folvan-vfs-helpers.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/mime/folvan-vfs-mime-database.h"
#include "vfs/core/folvan-vfs-path-private.h"

namespace {

// Release function for RcPtr, so that the early error returns of read_desktop_command need no
// close of their own.
void free_rc(PexaRc *rc) { pexa_rc_close(rc); }
using RcPtr = folvan::Owned<PexaRc, free_rc>;

/* Newly allocated local name of the folder that holds the first path, or NULL. */
gchar *first_parent_folder(FolvanVfsPathList *path_list)
{
  // Without paths there is no folder to start in; the caller then passes a NULL working directory
  // on.
  if (path_list == nullptr)
    return nullptr;
  FolvanVfsPath *parent = folvan_vfs_path_get_parent(static_cast<FolvanVfsPath *>(path_list->data));
  if (parent == nullptr)
    return nullptr;
  // No error is asked for here: a parent folder without a local name costs the program its working
  // directory, not the launch.
  return _folvan_vfs_path_translate_dup_string(parent, FOLVAN_VFS_PATH_SCHEME_FILE, nullptr);
}

// Starts one process for the whole of path_list: expands the handler's command into an argument
// vector, then spawns it in the folder of the first path. When the paths lie in different folders,
// the first alone decides.
bool run_handler_once(FolvanVfsMimeHandler *handler, GdkScreen *screen,
                      FolvanVfsPathList *path_list, gchar **envp, GError **error)
{
  gint argc = 0;
  gchar **argv = nullptr;
  const FolvanVfsMimeHandlerFlags flags = handler->flags;
  /* "%k" is the location of the desktop file the application came from */
  const gchar *desktop_file = FOLVAN_VFS_IS_MIME_APPLICATION(handler)
                                  ? FOLVAN_VFS_MIME_APPLICATION(handler)->path
                                  : nullptr;
  if (!folvan_vfs_exec_parse(handler->command, TRUE, path_list, handler->icon, handler->name,
                             desktop_file, (flags & FOLVAN_VFS_MIME_HANDLER_REQUIRES_TERMINAL) != 0,
                             &argc, &argv, error))
    return false;
  // The vector from folvan_vfs_exec_parse belongs to the caller; args frees it once the spawn call
  // has returned.
  folvan::StrvPtr args(argv);
  folvan::CharPtr folder(first_parent_folder(path_list));
  return folvan_vfs_exec_on_screen(screen, folder.get(), args.get(), envp, G_SPAWN_SEARCH_PATH,
                                   (flags & FOLVAN_VFS_MIME_HANDLER_SUPPORTS_STARTUP_NOTIFY) != 0,
                                   handler->icon, error);
}

// The message is taken literally, so a "%" in a translation is not read as a format. A NULL error
// is allowed and ignored.
void set_invalid(GError **error, const gchar *message)
{
  g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_INVAL, message);
}

/* What running a desktop entry of type "Application" needs. */
struct DesktopCommand {
  // Still a template: field codes and quotes are resolved later by folvan_vfs_exec_parse.
  std::string command;
  bool expand_env = false;
  std::string name, icon;
  // has_icon tells a missing "Icon" key from an empty one, which the string alone cannot.
  bool has_icon = false, terminal = false, startup_notify = false;
};

/* Reads the entry at filename; FALSE with error when it cannot be run itself. A "Link"
 * entry is opened here, and whether that worked lands in link_opened. */
bool read_desktop_command(const gchar *filename, GdkScreen *screen, DesktopCommand &out,
                          std::optional<bool> &link_opened, GError **error)
{
  // A successful return means one of two things: out is filled and link_opened is empty, or
  // link_opened has a value and out is untouched. The caller has to look at link_opened before it
  // uses out.
  RcPtr rc(pexa_rc_simple_open(filename, TRUE));
  if (!rc) {
    set_invalid(error, _("Failed to parse file"));
    return false;
  }
  pexa_rc_set_group(rc.get(), "Desktop Entry");
  // An entry without a "Type" key counts as an application.
  const gchar *type = pexa_rc_read_entry_untranslated(rc.get(), "Type", "Application");
  if (strcmp(type, "Link") == 0) {
    const gchar *url = pexa_rc_read_entry_untranslated(rc.get(), "URL", nullptr);
    if (url == nullptr) {
      set_invalid(error, _("No URL field specified"));
      return false;
    }
    // The URL is copied because the file it was read from is closed before the link is opened.
    std::string target(url);
    rc.reset();
    link_opened = folvan_vfs_mime_open_URI(target.c_str(), screen) != 0;
    return true;
  }
  if (strcmp(type, "Application") != 0) {
    set_invalid(error, _("Invalid desktop file"));
    return false;
  }

  // Three keys are tried in order, and the first one present wins: "X-Quintrel-Command-Exec",
  // "X-Quintrel-Env-Exec", "Exec".
  const gchar *command = pexa_rc_read_entry_untranslated(rc.get(), "X-Quintrel-Command-Exec",
                                                         nullptr);
  if (command == nullptr)
    command = pexa_rc_read_entry_untranslated(rc.get(), "X-Quintrel-Env-Exec", nullptr);
  // This has to be settled before the fallback to "Exec": only a command from one of the two
  // X-Quintrel keys gets its "$NAME" variables expanded.
  out.expand_env = command != nullptr;
  if (command == nullptr)
    command = pexa_rc_read_entry_untranslated(rc.get(), "Exec", nullptr);
  if (command == nullptr) {
    set_invalid(error, _("No Exec field specified"));
    return false;
  }
  // The values are copied into out, since rc is closed when this function returns.
  out.command = command;
  const gchar *name = pexa_rc_read_entry(rc.get(), "Name", nullptr);
  if (name != nullptr)
    out.name = name;
  const gchar *icon = pexa_rc_read_entry_untranslated(rc.get(), "Icon", nullptr);
  out.has_icon = icon != nullptr;
  if (icon != nullptr)
    out.icon = icon;
  out.terminal = pexa_rc_read_bool_entry(rc.get(), "Terminal", FALSE);
  // "StartupNotify" wins by being present, whatever its value: with StartupNotify=false and
  // X-KDE-StartupNotify=true the result is false.
  out.startup_notify = pexa_rc_has_entry(rc.get(), "StartupNotify")
                           ? pexa_rc_read_bool_entry(rc.get(), "StartupNotify", FALSE)
                           : pexa_rc_read_bool_entry(rc.get(), "X-KDE-StartupNotify", FALSE);
  return true;
}

} // namespace

// Three files give one process with a handler that supports multiple files, and three processes,
// started in list order, with one that does not.
gboolean folvan_vfs_mime_handler_exec_with_env(FolvanVfsMimeHandler *mime_handler,
                                               GdkScreen *screen, FolvanVfsPathList *path_list,
                                               gchar **envp, GError **error)
{
  g_return_val_if_fail(screen == NULL || G_IS_OBJECT(screen), FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_HANDLER(mime_handler), FALSE);

  if (path_list == nullptr
      || (mime_handler->flags & FOLVAN_VFS_MIME_HANDLER_SUPPORTS_MULTI) != 0)
    return run_handler_once(mime_handler, screen, path_list, envp, error);
  for (GList *lp = path_list; lp != nullptr; lp = lp->next) {
    // A one-element list on the stack that borrows the path; it must not be freed as a list, nor
    // kept after the call.
    GList single = {lp->data, nullptr, nullptr};
    // The first failure ends the loop with its error; programs already started for earlier paths
    // keep running.
    if (!run_handler_once(mime_handler, screen, &single, envp, error))
      return FALSE;
  }
  return TRUE;
}

gboolean folvan_vfs_mime_handler_exec(FolvanVfsMimeHandler *mime_handler, GdkScreen *screen,
                                      FolvanVfsPathList *path_list, GError **error)
{
  return folvan_vfs_mime_handler_exec_with_env(mime_handler, screen, path_list, nullptr, error);
}

// Runs the file itself, with path_list as its arguments. A desktop entry supplies its command, or
// its link is opened instead; any other file is used as the program.
gboolean folvan_vfs_info_execute(const FolvanVfsInfo *info, GdkScreen *screen,
                                 FolvanVfsPathList *path_list, const gchar *working_directory,
                                 GError **error)
{
  g_return_val_if_fail(info != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  g_return_val_if_fail(screen == NULL || G_IS_OBJECT(screen), FALSE);
  g_return_val_if_fail(working_directory == NULL || g_path_is_absolute(working_directory), FALSE);

  folvan::CharPtr filename(
      _folvan_vfs_path_translate_dup_string(info->path, FOLVAN_VFS_PATH_SCHEME_FILE, error));
  if (!filename)
    return FALSE;

  gint argc = 0;
  gchar **argv = nullptr;
  bool startup_notify = false;
  std::string icon;
  // A file named ".directory" is not read as a launcher even when its type is that of a desktop
  // entry.
  const bool is_desktop_file =
      strcmp(folvan_vfs_mime_info_get_name(info->mime_info), "application/x-desktop") == 0
      && strcmp(folvan_vfs_path_get_name(info->path), ".directory") != 0;
  if (is_desktop_file) {
    DesktopCommand desktop;
    std::optional<bool> link_opened;
    if (!read_desktop_command(filename.get(), screen, desktop, link_opened, error))
      return FALSE;
    // A link has been dealt with by now and left no command to parse.
    if (link_opened.has_value())
      return *link_opened;
    if (!folvan_vfs_exec_parse(desktop.command.c_str(), desktop.expand_env, path_list,
                               desktop.has_icon ? desktop.icon.c_str() : nullptr,
                               desktop.name.c_str(), filename.get(), desktop.terminal, &argc,
                               &argv, error))
      return FALSE;
    startup_notify = desktop.startup_notify;
    icon = desktop.icon;
  } else {
    /* the program's own name is literal text of the template, "%" included */
    folvan::CharPtr quoted(g_shell_quote(filename.get()));
    // For "/tmp/a%fb" the quoted form is '/tmp/a%fb' and the escaped one '/tmp/a%%fb'; expansion
    // turns "%%" back into "%", and splitting removes the quotes. The " %F" is added only
    // afterwards, so it remains a field code.
    folvan::CharPtr escaped(folvan_vfs_exec_escape_percent(quoted.get()));
    std::string templ = std::string(escaped.get()) + " %F";
    if (!folvan_vfs_exec_parse(templ.c_str(), FALSE, path_list, nullptr, nullptr, nullptr, FALSE,
                               &argc, &argv, error))
      return FALSE;
  }
  folvan::StrvPtr args(argv);

  folvan::CharPtr folder;
  // The caller's folder comes first, then that of the first path, then the program's own:
  // "/opt/x/run" without paths starts in "/opt/x".
  if (working_directory == nullptr) {
    folder.reset(path_list != nullptr ? first_parent_folder(path_list)
                                      : g_path_get_dirname(filename.get()));
    // Borrowed from folder, which therefore has to live until the spawn call below.
    working_directory = folder.get();
  }
  // An empty icon name is passed on as none.
  return folvan_vfs_exec_on_screen(screen, working_directory, args.get(), nullptr,
                                   G_SPAWN_SEARCH_PATH, startup_notify,
                                   icon.empty() ? nullptr : icon.c_str(), error);
}

gint folvan_vfs_mime_handler_default_exec(const gchar *uri, const FolvanVfsInfo *info,
                                          GdkScreen *screen, GError **error)
{
  g_return_val_if_fail(error == NULL || *error == NULL, 0);
  g_return_val_if_fail(NULL == screen || G_IS_OBJECT(screen), 0);
  g_return_val_if_fail(uri != NULL, 0);

  folvan::PathPtr path(folvan_vfs_path_new(uri, error));
  if (!path)
    return 0;
  // Holds the info only when it is looked up here; one given by the caller stays the caller's.
  folvan::InfoPtr own;
  if (info == nullptr) {
    own.reset(folvan_vfs_info_new_for_path(path.get(), error));
    if (!own)
      return 0;
    info = own.get();
  }
  // The executable flag is tested before any application is looked up, so such a file is run
  // rather than opened.
  if ((info->flags & FOLVAN_VFS_FILE_FLAGS_EXECUTABLE) != 0)
    return folvan_vfs_info_execute(info, screen, nullptr, nullptr, error) ? 1 : 0;

  folvan::MimeDatabasePtr database(folvan_vfs_mime_database_get_default());
  folvan::MimeApplicationPtr application(
      folvan_vfs_mime_database_get_default_application(database.get(), info->mime_info));
  if (!application)
    return 2;
  // With a single path the handler runs once, whether or not it supports multiple files.
  GList single = {path.get(), nullptr, nullptr};
  return folvan_vfs_mime_handler_exec(FOLVAN_VFS_MIME_HANDLER(application.get()), screen, &single,
                                      error)
             ? 1
             : 0;
}
