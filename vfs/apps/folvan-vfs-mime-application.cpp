// FolvanVfsMimeApplication: loading applications from desktop entries. An entry is kept
// only when it has a name, a command, and a program that exists (its TryExec, else the
// command's first word, after environment references in it are expanded); the program's
// internal commands always exist.

#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/apps/folvan-vfs-mime-application-private.h"

#include <glib/gi18n-lib.h>
#include <cstring>
#include <string>
#include <vector>

#include "pexa/pexa-rc.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-vfs-internal-command.h"
#include "vfs/mime/folvan-vfs-mime-database.h"
#include "vfs/mime/folvan-vfs-mime-database-private.h"
#include "vfs/apps/folvan-vfs-mime-action-private.h"
#include "vfs/apps/folvan-vfs-mime-handler-private.h"

G_DEFINE_TYPE(FolvanVfsMimeApplication, folvan_vfs_mime_application, FOLVAN_VFS_TYPE_MIME_HANDLER)

namespace {

// Owned takes its release function as a template argument; through it load_file closes the entry
// on its early returns too.
void free_rc(PexaRc *rc) { pexa_rc_close(rc); }
using RcPtr = folvan::Owned<PexaRc, free_rc>;

/* The value of "$NAME"/"${NAME}" references in word, a backslash making the next character
 * literal; unset variables expand to nothing. */
std::string expand_references(const gchar *word)
{
  // Works on a word that g_shell_parse_argv has already unquoted, so a backslash seen here is one
  // that survived that step. With HOME=/home/u, "$HOME/bin/x" gives "/home/u/bin/x", while "\$x"
  // gives "$x".
  std::string out;
  for (const gchar *p = word; *p != '\0'; ++p) {
    if (*p == '\\') {
      // A trailing backslash has nothing to protect and is dropped; leaving the loop here also
      // keeps its ++p from stepping past the terminator.
      if (*++p == '\0')
        break;
      out += *p;
    } else if (*p == '$') {
      const bool braced = p[1] == '{';
      // The name is the longest run of letters, digits and underscores after "$" or "${", so
      // "$A-b" reads A and keeps "-b".
      const gchar *start = p + (braced ? 2 : 1);
      const gchar *end = start;
      while (g_ascii_isalnum(*end) || *end == '_')
        ++end;
      std::string name(start, end - start);
      const gchar *value = name.empty() ? nullptr : g_getenv(name.c_str());
      if (value != nullptr)
        out += value;
      if (braced && *end == '}')
        ++end;
      // The loop adds one to p, so p is left on the last character used up: for "${A}b", end
      // points at b and p at the closing brace, and b is copied next.
      p = end - 1;
    } else {
      out += *p;
    }
  }
  return out;
}

/* TRUE when the program of command (or TryExec) can be run; logs the entry it rejects. */
bool program_exists(const gchar *path, const gchar *program)
{
  gint argc = 0;
  gchar **argv = nullptr;
  // Parsing fails on unbalanced quotes and also on an empty command, so after a success argv[0] is
  // there to read.
  if (!g_shell_parse_argv(program, &argc, &argv, nullptr))
    return true; /* cannot tell: the command line itself is judged at run time */
  std::string word = expand_references(argv[0]);
  g_strfreev(argv);
  if (folvan_vfs_command_kind(word.c_str()) == 0)
    return true;
  if (!word.empty() && g_file_test(word.c_str(), G_FILE_TEST_EXISTS))
    return true;
  // A bare name such as "edit" usually fails the file test, which looks in the current folder, and
  // is then searched for in PATH. An empty word, left for instance by an unset variable, skips
  // both tests and is rejected.
  folvan::CharPtr found(word.empty() ? nullptr : g_find_program_in_path(word.c_str()));
  if (found)
    return true;
  g_warning("Desktop file \"%s\" points to inexistent executable name \"%s\". Desktop file "
            "ignored.",
            path, word.c_str());
  return false;
}

// Looks for a code that stands for files: %f, %F, %u or %U. Other codes, such as %c, do not count.
bool has_file_code(const gchar *command)
{
  for (const gchar *p = command; *p != '\0'; ++p) {
    if (*p != '%' || p[1] == '\0')
      continue;
    // Stepping onto the character after "%" uses up the pair, so "%%f" is a literal percent
    // followed by a plain f and not a file code.
    ++p;
    if (*p == 'f' || *p == 'F' || *p == 'u' || *p == 'U')
      return true;
  }
  return false;
}

/* The command with " %f" appended when it takes no files otherwise. */
std::string complete_command(const gchar *command)
{
  // "edit" becomes "edit %f", while "edit %U" is kept. Applications pass through here but their
  // actions do not: load_actions uses their Exec as it stands.
  std::string completed(command);
  if (!has_file_code(command))
    completed += " %f";
  return completed;
}

/* NULL-terminated types of a MimeType list without empty items, printer types and the
 * folder pseudo-handler; NULL when nothing remains. */
gchar **filter_mime_types(gchar **items)
{
  if (items == nullptr)
    return nullptr;
  GPtrArray *kept = g_ptr_array_new();
  for (gchar **t = items; *t != nullptr; ++t) {
    if (**t == '\0' || strcmp(*t, "x-directory/gnome-default-handler") == 0
        || g_str_has_prefix(*t, "print/"))
      continue;
    // The strings are copied because the caller keeps items and frees it with its own list.
    g_ptr_array_add(kept, g_strdup(*t));
  }
  if (kept->len == 0) {
    g_ptr_array_free(kept, TRUE);
    return nullptr;
  }
  // The terminator turns the array into a string vector. Freeing the GPtrArray with FALSE keeps
  // the block of pointers, which finalize later releases with g_strfreev.
  g_ptr_array_add(kept, nullptr);
  return reinterpret_cast<gchar **>(g_ptr_array_free(kept, FALSE));
}

FolvanVfsMimeApplication *application_new(const gchar *desktop_id, const gchar *name,
                                          const gchar *icon, const std::string &command,
                                          guint flags)
{
  // The flags are worked out from the completed command, so an appended " %f" is taken into
  // account; those read from the entry are kept.
  flags |= _folvan_vfs_mime_handler_command_flags(command.c_str());
  FolvanVfsMimeApplication *app = FOLVAN_VFS_MIME_APPLICATION(
      g_object_new(FOLVAN_VFS_TYPE_MIME_APPLICATION, "command", command.c_str(), "flags",
                   static_cast<FolvanVfsMimeHandlerFlags>(flags), "icon", icon, "name", name,
                   nullptr));
  // The id is a plain field rather than a property, so it is set after construction. It must not
  // be NULL: hash, equal and is_usercreated use it unchecked.
  app->desktop_id = g_strdup(desktop_id);
  return app;
}

/* Appends the "Desktop Action" groups named by "Actions" that are complete. */
void load_actions(FolvanVfsMimeApplication *app, PexaRc *rc)
{
  folvan::StrvPtr ids(pexa_rc_read_list_entry(rc, "Actions", ";"));
  const FolvanVfsMimeHandler *handler = FOLVAN_VFS_MIME_HANDLER(app);
  // An action of a hidden or terminal application is hidden or run in a terminal as well. Startup
  // notification is not passed on.
  const guint inherited = handler->flags
                          & (FOLVAN_VFS_MIME_HANDLER_HIDDEN
                             | FOLVAN_VFS_MIME_HANDLER_REQUIRES_TERMINAL);
  for (gchar **id = ids.get(); id != nullptr && *id != nullptr; ++id) {
    if (**id == '\0')
      continue;
    std::string group = std::string("Desktop Action ") + *id;
    if (!pexa_rc_has_group(rc, group.c_str()))
      continue;
    // Reads apply to the current group, so from here rc is away from "Desktop Entry" until the end
    // of this function puts it back.
    pexa_rc_set_group(rc, group.c_str());
    const gchar *name = pexa_rc_read_entry(rc, "Name", nullptr);
    const gchar *exec = pexa_rc_read_entry_untranslated(rc, "Exec", nullptr);
    const gchar *icon = pexa_rc_read_entry_untranslated(rc, "Icon", nullptr);
    // _folvan_vfs_mime_action_new returns NULL for such values, and a NULL in the list would reach
    // g_object_ref and g_object_unref later. The incomplete action is left out and the others
    // still load.
    if (name == nullptr || exec == nullptr || !g_utf8_validate(name, -1, nullptr))
      continue;
    const guint flags = inherited | _folvan_vfs_mime_handler_command_flags(exec);
    FolvanVfsMimeAction *action = _folvan_vfs_mime_action_new(
        exec, name, icon != nullptr ? icon : handler->icon,
        static_cast<FolvanVfsMimeHandlerFlags>(flags));
    // Appending keeps the order of the "Actions" key, which get_actions promises to its callers.
    app->actions = g_list_append(app->actions, action);
  }
  // Runs after skipped actions too, so the caller finds rc in the group it had selected.
  pexa_rc_set_group(rc, "Desktop Entry");
}

FolvanVfsMimeApplication *load_file(const gchar *path, const gchar *desktop_id)
{
  RcPtr rc(pexa_rc_simple_open(path, TRUE));
  if (!rc)
    return nullptr;
  pexa_rc_set_group(rc.get(), "Desktop Entry");

  const gchar *name = pexa_rc_read_entry(rc.get(), "Name", nullptr);
  // The first key present wins: X-Quintrel-Command-Exec, then X-Quintrel-Env-Exec, then Exec. They
  // are read untranslated, as is the icon, while Name follows the locale.
  const gchar *command = pexa_rc_read_entry_untranslated(rc.get(), "X-Quintrel-Command-Exec",
                                                         nullptr);
  if (command == nullptr)
    command = pexa_rc_read_entry_untranslated(rc.get(), "X-Quintrel-Env-Exec", nullptr);
  if (command == nullptr)
    command = pexa_rc_read_entry_untranslated(rc.get(), "Exec", nullptr);
  const gchar *icon = pexa_rc_read_entry_untranslated(rc.get(), "Icon", nullptr);
  const gchar *try_exec = pexa_rc_read_entry_untranslated(rc.get(), "TryExec", nullptr);

  // TryExec, when given, is tested in place of the command, so the command's own first word is
  // then not looked up. With neither, program is NULL and the next test rejects the entry.
  const gchar *program = try_exec != nullptr ? try_exec : command;
  if (program != nullptr && !program_exists(path, program))
    return nullptr;
  if (command == nullptr || name == nullptr || !g_utf8_validate(name, -1, nullptr))
    return nullptr;

  guint flags = 0;
  if (pexa_rc_read_bool_entry(rc.get(), "Terminal", FALSE))
    flags |= FOLVAN_VFS_MIME_HANDLER_REQUIRES_TERMINAL;
  // Hidden and NoDisplay lead to the same flag: the entry is still loaded, only marked. Launchers
  // written by folvan_vfs_mime_database_add_application carry NoDisplay=true and so get this flag.
  if (pexa_rc_read_bool_entry(rc.get(), "Hidden", FALSE)
      || pexa_rc_read_bool_entry(rc.get(), "NoDisplay", FALSE))
    flags |= FOLVAN_VFS_MIME_HANDLER_HIDDEN;
  if (pexa_rc_read_bool_entry(rc.get(), "StartupNotify", FALSE)
      || pexa_rc_read_bool_entry(rc.get(), "X-KDE-StartupNotify", FALSE))
    flags |= FOLVAN_VFS_MIME_HANDLER_SUPPORTS_STARTUP_NOTIFY;

  FolvanVfsMimeApplication *app = application_new(desktop_id, name, icon,
                                                  complete_command(command), flags);
  folvan::StrvPtr types(pexa_rc_read_list_entry(rc.get(), "MimeType", ";"));
  app->mime_types = filter_mime_types(types.get());
  app->path = g_strdup(path);
  // Comes after application_new because the actions take their inherited flags and fallback icon
  // from the finished handler, and before rc is closed on return.
  load_actions(app, rc.get());
  return app;
}

FolvanVfsMimeApplication *load_virtual(const FolvanVfsVirtualDesktopFile *mdf,
                                       const gchar *desktop_id)
{
  // A built-in description is checked for a name and a command, but its program is not looked up,
  // and path stays NULL.
  if (mdf->command == nullptr || mdf->name == nullptr || !g_utf8_validate(mdf->name, -1, nullptr))
    return nullptr;
  FolvanVfsMimeApplication *app = application_new(desktop_id, mdf->name, mdf->icon,
                                                  complete_command(mdf->command), 0);
  if (mdf->mime_types != nullptr) {
    folvan::StrvPtr types(g_strsplit(mdf->mime_types, ";", -1));
    app->mime_types = filter_mime_types(types.get());
  }
  return app;
}

/* The database's view of applications, installed while the VFS layer runs. */
FolvanVfsMimeApplication *loader_new_from_desktop_id(const gchar *desktop_id)
{
  return folvan_vfs_mime_application_new_from_desktop_id(desktop_id);
}
const gchar *loader_get_command(FolvanVfsMimeApplication *application)
{
  return folvan_vfs_mime_handler_get_command(FOLVAN_VFS_MIME_HANDLER(application));
}
// Has static storage, so the database may keep the pointer from init until shutdown clears it.
const FolvanVfsMimeApplicationLoader kLoader = {
    loader_new_from_desktop_id,
    folvan_vfs_mime_application_get_desktop_id,
    loader_get_command,
};

} // namespace

static void folvan_vfs_mime_application_finalize(GObject *object)
{
  FolvanVfsMimeApplication *app = FOLVAN_VFS_MIME_APPLICATION(object);
  // Drops the references load_actions stored; an action that a get_actions caller still holds
  // lives on. The fields may be NULL, which these release functions accept.
  g_list_free_full(app->actions, g_object_unref);
  g_strfreev(app->mime_types);
  g_free(app->desktop_id);
  g_free(app->path);
  // The parent's finalize must run last, as it ends the life of the instance whose fields are
  // released above.
  G_OBJECT_CLASS(folvan_vfs_mime_application_parent_class)->finalize(object);
}

// Nothing to set: GObject hands out zeroed instances, so path, mime_types and actions start as
// NULL.
static void folvan_vfs_mime_application_init(FolvanVfsMimeApplication *) {}

static void folvan_vfs_mime_application_class_init(FolvanVfsMimeApplicationClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_mime_application_finalize;
}

FolvanVfsMimeApplication *folvan_vfs_mime_application_new_from_file_virtual(
    const gchar *path, const gchar *desktop_id, const FolvanVfsVirtualDesktopFile *mdf)
{
  g_return_val_if_fail(path || mdf, NULL);
  g_return_val_if_fail((!path) || g_path_is_absolute(path), NULL);
  g_return_val_if_fail(desktop_id != NULL && *desktop_id != '\0', NULL);
  // The path decides: mdf is read only when path is NULL.
  return path != nullptr ? load_file(path, desktop_id) : load_virtual(mdf, desktop_id);
}

FolvanVfsMimeApplication *folvan_vfs_mime_application_new_from_file(const gchar *path,
                                                                    const gchar *desktop_id)
{
  return folvan_vfs_mime_application_new_from_file_virtual(path, desktop_id, nullptr);
}

gchar *folvan_vfs_mime_application_find_desktop_file(const gchar *desktop_id)
{
  g_return_val_if_fail(desktop_id != NULL && *desktop_id != '\0', NULL);
  /* "vendor-app.desktop" may also live in "vendor/", "kde4-foo-bar" in "kde4/foo/": each
   * further "-" from the left becomes a folder separator */
  std::string relative = std::string("applications/") + desktop_id;
  // Marks where the id begins, so only dashes of the id are replaced. For "kde4-foo-bar.desktop"
  // the lookups are "applications/kde4-foo-bar.desktop", "applications/kde4/foo-bar.desktop" and
  // "applications/kde4/foo/bar.desktop".
  const size_t id_start = relative.size() - strlen(desktop_id);
  for (size_t from = id_start;;) {
    gchar *found = extra_resource_lookup(PEXA_RESOURCE_DATA, relative.c_str());
    if (found != nullptr)
      return found;
    const size_t dash = relative.find('-', from);
    if (dash == std::string::npos)
      return nullptr;
    relative[dash] = '/';
    // Searching on from behind the new separator makes the loop end: an id with two dashes takes
    // at most three lookups.
    from = dash + 1;
  }
}

FolvanVfsMimeApplication *folvan_vfs_mime_application_new_from_desktop_id(const gchar *desktop_id)
{
  g_return_val_if_fail(desktop_id != NULL && *desktop_id != '\0', NULL);
  folvan::CharPtr path(folvan_vfs_mime_application_find_desktop_file(desktop_id));
  if (!path)
    return nullptr;
  /* the lookup may hand out relative folders when XDG variables are relative */
  if (!g_path_is_absolute(path.get())) {
    // folvan_vfs_mime_application_new_from_file_virtual refuses relative paths, so one is resolved
    // against the current folder first.
    folvan::CharPtr cwd(g_get_current_dir());
    path.reset(g_build_filename(cwd.get(), path.get(), nullptr));
  }
  // The application keeps the id it was asked for, even when the file was found in a subfolder.
  return folvan_vfs_mime_application_new_from_file(path.get(), desktop_id);
}

FolvanVfsMimeApplication *folvan_vfs_mime_application_new_sendto_email(void)
{
  // The command already holds %F, so complete_command adds nothing to it.
  const FolvanVfsVirtualDesktopFile mdf = {_("Mail Recipient"), "internet-mail",
                                           "quintrel-sendto-email %F", nullptr};
  return folvan_vfs_mime_application_new_from_file_virtual(nullptr,
                                                           FOLVAN_VFS_SENDTO_EMAIL_DESKTOP_ID,
                                                           &mdf);
}

const gchar *folvan_vfs_mime_application_get_path(FolvanVfsMimeApplication *mime_application)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_APPLICATION(mime_application), NULL);
  return mime_application->path;
}

const gchar *folvan_vfs_mime_application_get_desktop_id(FolvanVfsMimeApplication *mime_application)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_APPLICATION(mime_application), NULL);
  return mime_application->desktop_id;
}

const gchar *const *
folvan_vfs_mime_application_get_mime_types(FolvanVfsMimeApplication *mime_application)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_APPLICATION(mime_application), NULL);
  return mime_application->mime_types;
}

GList *folvan_vfs_mime_application_get_actions(FolvanVfsMimeApplication *mime_application)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_APPLICATION(mime_application), NULL);
  // g_list_copy copies just the links, so each action gets a reference of its own. The caller
  // releases both, for example with g_list_free_full and g_object_unref.
  GList *copy = g_list_copy(mime_application->actions);
  g_list_foreach(copy, (GFunc)(void (*)(void))g_object_ref, nullptr);
  return copy;
}

gboolean folvan_vfs_mime_application_is_usercreated(FolvanVfsMimeApplication *mime_application)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_APPLICATION(mime_application), FALSE);
  // Finds the marker that add_application puts in the file name, with or without a number:
  // "x-usercreated.desktop" and "x-usercreated-2.desktop" both match. Removal relies on this test,
  // so the two must change together.
  return strstr(mime_application->desktop_id, "-usercreated") != nullptr;
}

guint folvan_vfs_mime_application_hash(gconstpointer mime_application)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_APPLICATION(mime_application), 0);
  // Hash and equality both rest on the desktop id alone, so two objects loaded separately for the
  // same id are one key in a hash table.
  return g_str_hash(static_cast<const FolvanVfsMimeApplication *>(mime_application)->desktop_id);
}

gboolean folvan_vfs_mime_application_equal(gconstpointer a, gconstpointer b)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_APPLICATION(a), FALSE);
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_APPLICATION(b), FALSE);
  return a == b
         || strcmp(static_cast<const FolvanVfsMimeApplication *>(a)->desktop_id,
                   static_cast<const FolvanVfsMimeApplication *>(b)->desktop_id)
                == 0;
}

void _folvan_vfs_mime_application_init(void)
{
  _folvan_vfs_mime_database_set_application_loader(&kLoader);
}

void _folvan_vfs_mime_application_shutdown(void)
{
  _folvan_vfs_mime_database_set_application_loader(nullptr);
}
