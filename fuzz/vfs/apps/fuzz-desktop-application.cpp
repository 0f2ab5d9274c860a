// Any desktop file: an application or none, never a crash; what loads is consistent (a
// command with a file code, flags that match it, actions with names and commands), and its
// command has a desktop-entry form that expands the same.

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "app/commands/folvan-internal-command-table.h"
#include "base/folvan-owned.h"
#include "vfs/apps/folvan-vfs-exec.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "vfs/core/folvan-vfs.h"
#include "vfs/apps/folvan-vfs-mime-handler-private.h"

namespace {
// Path of the one temporary desktop file, which each run overwrites with its input.
std::string g_file;

// Swallows the "folvan-vfs" warnings, which malformed input would otherwise print over and over.
void quiet(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

// Holds for the application and for each of its actions: a command, a valid UTF-8 name, and flags
// that agree with the command.
void check_handler(FolvanVfsMimeHandler *handler)
{
  const gchar *command = folvan_vfs_mime_handler_get_command(handler);
  const gchar *name = folvan_vfs_mime_handler_get_name(handler);
  if (command == nullptr || name == nullptr || !g_utf8_validate(name, -1, nullptr))
    __builtin_trap();
  const guint flags = folvan_vfs_mime_handler_get_flags(handler);
  const guint implied = _folvan_vfs_mime_handler_command_flags(command);
  const guint mask = FOLVAN_VFS_MIME_HANDLER_SUPPORTS_MULTI | FOLVAN_VFS_MIME_HANDLER_SUPPORTS_URIS;
  // Only the multi and URI bits are derived from the command, so other flags are masked out before
  // comparing.
  if ((flags & mask) != implied)
    __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  g_setenv("HOME", "/home/fuzz", TRUE);
  g_log_set_handler("folvan-vfs", G_LOG_LEVEL_WARNING, quiet, nullptr);
  folvan_internal_command_table_install();
  folvan_vfs_init();
  gchar *name = nullptr;
  // This creates the file as well as choosing its name. Later runs write by name, so the
  // descriptor is closed at once.
  const int fd = g_file_open_tmp("fuzz-desktop-XXXXXX.desktop", &name, nullptr);
  if (fd < 0)
    abort();
  close(fd);
  g_file = name;
  g_free(name);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (!g_file_set_contents(g_file.c_str(), reinterpret_cast<const char *>(data), (gssize)size,
                           nullptr))
    return 0;
  folvan::MimeApplicationPtr app(folvan_vfs_mime_application_new_from_file(g_file.c_str(),
                                                                          "fuzz.desktop"));
  // Rejecting the input is a valid outcome; the checks below apply only to what was accepted.
  if (!app)
    return 0;
  FolvanVfsMimeHandler *handler = FOLVAN_VFS_MIME_HANDLER(app.get());
  check_handler(handler);
  const gchar *command = folvan_vfs_mime_handler_get_command(handler);
  bool has_file_code = false;
  // Reads the codes in pairs, so an escaped percent sign is not mistaken for the start of one: in
  // "%%f" the second '%' is consumed with the first and the 'f' is plain text, while "%f" counts.
  // A lone '%' at the end is ignored.
  for (const gchar *p = command; *p != '\0'; ++p)
    if (*p == '%' && p[1] != '\0') {
      ++p;
      has_file_code = has_file_code || *p == 'f' || *p == 'F' || *p == 'u' || *p == 'U';
    }
  if (!has_file_code)
    __builtin_trap();
  // The list may be NULL when there are no types. An empty entry or one starting with "print/"
  // must not be in it.
  for (const gchar *const *t = folvan_vfs_mime_application_get_mime_types(app.get());
       t != nullptr && *t != nullptr; ++t)
    if (**t == '\0' || g_str_has_prefix(*t, "print/"))
      __builtin_trap();
  GList *actions = folvan_vfs_mime_application_get_actions(app.get());
  for (GList *lp = actions; lp != nullptr; lp = lp->next)
    check_handler(FOLVAN_VFS_MIME_HANDLER(lp->data));
  // Both the list and a reference to each action are released here.
  g_list_free_full(actions, g_object_unref);

  // Written back as a launcher, the command means what it meant.
  folvan::CharPtr desktop(folvan_vfs_exec_quote_for_desktop(command));
  // Without a desktop form there is nothing to compare, so the round trip is skipped.
  if (desktop) {
    // The space and the apostrophe make quoting matter: a form that quotes the file differently
    // would change the number or the text of the arguments.
    folvan::PathPtr file(folvan_vfs_path_new("/tmp/x y/it's", nullptr));
    // A one-element list built on the stack, in the order data, next, prev. It borrows the path,
    // so it must not be freed.
    GList single = {file.get(), nullptr, nullptr};
    gint argc1 = 0, argc2 = 0;
    gchar **argv1 = nullptr, **argv2 = nullptr;
    const bool ok1 = folvan_vfs_exec_parse(command, FALSE, &single, "i", "n", "/k", FALSE,
                                           &argc1, &argv1, nullptr);
    const bool ok2 = folvan_vfs_exec_parse(desktop.get(), FALSE, &single, "i", "n", "/k", FALSE,
                                           &argc2, &argv2, nullptr);
    // Both forms must succeed or fail together. Comparing the counts first also keeps the loop
    // below within argv2.
    if (ok1 != ok2 || (ok1 && argc1 != argc2))
      __builtin_trap();
    for (gint i = 0; ok1 && i < argc1; ++i)
      if (strcmp(argv1[i], argv2[i]) != 0)
        __builtin_trap();
    // g_strfreev ignores NULL, the value both arrays start with.
    g_strfreev(argv1);
    g_strfreev(argv2);
  }
  return 0;
}
