// The mail tool. Archives are made by the external "zip" in a private temporary folder: the
// files are reached through links named like them in a subfolder, so the archive holds them
// under their own names and never meets one of them by name; zip reads every name literally.
// On success only the archive stays, for the mail reader to read; on any failure the whole
// folder goes, and never while zip may still write into it.

#include "app/folvan-sendto-email.h"

#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/folvan-owned.h"
#include "pexa/pexa-util.h"
#include "vfs/apps/folvan-vfs-helpers.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/core/folvan-vfs-path.h"
#include "vfs/core/folvan-vfs.h"
#include "vfs/mime/folvan-vfs-mime-info.h"

using folvan::CharPtr;
using folvan::ErrorPtr;

namespace {

// Turns the files named on the command line into a new mail with attachments. The arguments are
// resolved to file infos, then sizes, types and if need be a question decide between attaching the
// files themselves and one zip archive. The resulting URIs are packed into a mailto: address and
// opened with the handler for it. While zip runs, its child watch, the progress dialog and the
// kill timer share one Zip record and all run on the main loop, so the waiting code has to keep
// that loop turning.
constexpr gint64 kDirectLimit = 204800;
// The toolkit's own responses are negative, so these two cannot collide with Cancel or a closed
// window.
constexpr gint kResponseArchive = 0;
constexpr gint kResponseDirect = 1;

// Compared exactly with the file's type name; a type missing here counts as an ordinary file.
constexpr const char *kArchiveTypes[] = {
    "application/x-ar",       "application/x-arj",          "application/x-bzip",
    "application/x-bzip-compressed-tar", "application/x-compress", "application/x-compressed-tar",
    "application/x-deb",      "application/x-gtar",         "application/x-gzip",
    "application/x-lha",      "application/x-lhz",          "application/x-rar",
    "application/x-rar-compressed", "application/x-tar",    "application/x-zip",
    "application/x-zip-compressed", "application/zip",      "multipart/x-zip",
    "application/x-rpm",      "application/x-jar",          "application/x-java-archive",
    "application/x-lzop",     "application/x-zoo",          "application/x-cd-image",
};

// Holds one reference to each info and releases them when run returns, whatever the path. Pass it
// by reference: a copy would release the same infos twice.
struct Infos {
  std::vector<FolvanVfsInfo *> items; /* owned */
  ~Infos()
  {
    for (FolvanVfsInfo *info : items)
      folvan_vfs_info_unref(info);
  }
};

bool is_archive(const FolvanVfsInfo *info)
{
  const gchar *type = folvan_vfs_mime_info_get_name(info->mime_info);
  for (const char *t : kArchiveTypes)
    if (strcmp(t, type) == 0)
      return true;
  return false;
}

/* The error dialog of the tool: "<message>." over "<error>.". */
void show_error(const GError *error, const gchar *format, ...) G_GNUC_PRINTF(2, 3);
void show_error(const GError *error, const gchar *format, ...)
{
  va_list args;
  va_start(args, format);
  CharPtr message(g_strdup_vprintf(format, args));
  va_end(args);
  // The finished message goes in as an argument, not as a format, so a "%" in a file name is shown
  // as it is.
  GtkWidget *dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s.", message.get());
  if (error != nullptr)
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s.", error->message);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

// Returns 0 even when an entry cannot be removed, as any other value would stop the walk and leave
// the rest of the tree.
int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
  remove(path);
  return 0;
}

/* Removes a tree, its links as links; neither a shell nor the search path is involved. */
void remove_tree(const std::string &folder)
{
  // FTW_DEPTH visits a folder after its contents, since only an empty folder can be removed.
  // FTW_PHYS stops at links: those in "files" point to the user's own files and folders, and
  // following them would delete the originals. At most 16 folders are held open at once.
  nftw(folder.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

enum class Choice { Direct, Archive, Cancel };

// Asked only when choose could not decide, so no folder is among the files. Closing the window
// gives a response of its own, which falls to Cancel at the end.
Choice ask(const Infos &infos)
{
  const int n = static_cast<int>(infos.items.size());
  GtkWidget *dialog;
  const gchar *button;
  if (n == 1) {
    dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                    GTK_BUTTONS_NONE, _("Send \"%s\" as compressed archive?"),
                                    infos.items[0]->display_name);
    button = _("Send com_pressed");
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), "%s",
        _("When sending a file via email, you can either choose to send the file directly, as "
          "is, or compress the file before attaching it to an email. It is highly recommended "
          "to compress large files before sending them."));
  } else {
    dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                    GTK_BUTTONS_NONE,
                                    ngettext("Send %d file as compressed archive?",
                                             "Send %d files as compressed archive?", n),
                                    n);
    button = _("Send as _archive");
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), "%s",
        _("When sending multiple files via email, you can either choose to send the files "
          "directly, attaching multiple files to an email, or send all files compressed into a "
          "single archive file and attach the archive. It is highly recommended to send multiple "
          "large files as archive."));
  }
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
                         _("Send _directly"), kResponseDirect, button, kResponseArchive, NULL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kResponseArchive);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  if (response == kResponseArchive)
    return Choice::Archive;
  return response == kResponseDirect ? Choice::Direct : Choice::Cancel;
}

// Needs at least one info, which run ensures; with none, the comparison of counts would hold as 0
// == 0.
Choice choose(const Infos &infos)
{
  gint64 total = 0;
  size_t archives = 0;
  for (const FolvanVfsInfo *info : infos.items) {
    // A folder cannot be attached as it is, so the first one found settles the matter without a
    // question.
    if (info->type == FOLVAN_VFS_FILE_TYPE_DIRECTORY)
      return Choice::Archive;
    total += info->size;
    archives += is_archive(info) ? 1 : 0;
  }
  // The size limit applies to a single file only. One text of 204800 bytes goes directly and one
  // of 204801 is asked about; two small texts are asked about as well, whatever their total. Three
  // archives of any size go directly, as archives is 3 of 3.
  if ((infos.items.size() == 1 && total <= kDirectLimit) || archives == infos.items.size())
    return Choice::Direct;
  return ask(infos);
}

/* The archive's name without ".zip": one file's name up to its last ".", or the name of
 * the folder of the files. */
std::string archive_name(const Infos &infos)
{
  const FolvanVfsInfo *first = infos.items[0];
  if (infos.items.size() == 1) {
    std::string name = first->display_name;
    const size_t dot = name.rfind('.');
    // A leading dot is part of the name, not the start of a suffix: ".profile" stays whole,
    // "notes.txt" gives "notes" and "a.tar.gz" gives "a.tar".
    if (dot != std::string::npos && dot > 0)
      name.erase(dot);
    return name;
  }
  // The first file's folder stands for the whole selection. Directly under the root there is no
  // useful folder name, so the first file's full name is used: "a.txt" then leads to "a.txt.zip".
  FolvanVfsPath *parent = folvan_vfs_path_get_parent(first->path);
  if (parent == nullptr || folvan_vfs_path_is_root(parent))
    return first->display_name;
  CharPtr name(folvan_vfs_path_dup_display_name(parent));
  return name.get();
}

// Lives on the stack of make_archive while the child watch and the kill timer hold pointers to it.
// The function must therefore not return between adding the watch and seeing ended set; both ways
// out of run_progress keep to this.
struct Zip {
  GPid pid = 0;
  bool ended = false;
  gint status = 0;
  GtkWidget *dialog = nullptr;
  guint kill_timer = 0;
};

void zip_ended(GPid pid, gint status, gpointer data)
{
  auto *zip = static_cast<Zip *>(data);
  zip->ended = true;
  zip->status = status;
  g_spawn_close_pid(pid);
  // NULL after a cancel, when wait_for is the one waiting. Otherwise the response makes
  // gtk_dialog_run return.
  if (zip->dialog != nullptr) {
    g_object_set_data(G_OBJECT(zip->dialog), "tse-child-status", GINT_TO_POINTER(status));
    gtk_dialog_response(GTK_DIALOG(zip->dialog), GTK_RESPONSE_YES);
  }
}

gboolean pulse(gpointer bar)
{
  gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar));
  return G_SOURCE_CONTINUE;
}

/* Runs the compression dialog until zip ends or the user cancels; TRUE when zip ended. */
bool run_progress(Zip &zip)
{
  zip.dialog = gtk_dialog_new_with_buttons(_("Compressing files..."), nullptr, GTK_DIALOG_MODAL,
                                           GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, NULL);
  GtkDialog *dialog = GTK_DIALOG(zip.dialog);
  gtk_dialog_set_default_response(dialog, GTK_RESPONSE_CANCEL);
  gtk_window_set_default_size(GTK_WINDOW(zip.dialog), 300, -1);
  gtk_window_set_icon_name(GTK_WINDOW(zip.dialog), "gnome-package");
  GtkWidget *box = gtk_vbox_new(FALSE, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 6);
  gtk_box_pack_start(GTK_BOX(dialog->vbox), box, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), gtk_label_new(_("Compressing files...")), FALSE, FALSE, 0);
  GtkWidget *bar = gtk_progress_bar_new();
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(box);
  const guint timer = g_timeout_add(125, pulse, bar);
  // If the watch has already fired, no further response will come from it, so the dialog is not
  // run.
  const gint response = zip.ended ? GTK_RESPONSE_YES : gtk_dialog_run(dialog);
  // The timer pulses the bar, so it has to go before the dialog destroys the bar.
  g_source_remove(timer);
  gtk_widget_destroy(zip.dialog);
  // zip_ended may still run during wait_for and must not find a destroyed dialog.
  zip.dialog = nullptr;
  return response == GTK_RESPONSE_YES && zip.ended;
}

gboolean kill_zip(gpointer data)
{
  auto *zip = static_cast<Zip *>(data);
  // Cleared first because returning G_SOURCE_REMOVE destroys the source; wait_for would otherwise
  // remove an id that no longer exists.
  zip->kill_timer = 0;
  // Once zip has been reaped its pid may belong to another process, so no signal is sent after
  // ended is set.
  if (!zip->ended)
    kill(zip->pid, SIGKILL);
  return G_SOURCE_REMOVE;
}

/* Waits until the child watch has seen zip end; a zip that outlives its stop request by five
 * seconds is killed, so that the wait always ends. */
void wait_for(Zip &zip)
{
  zip.kill_timer = g_timeout_add_seconds(5, kill_zip, &zip);
  // Iterates the loop instead of calling waitpid, which would take the exit status away from the
  // child watch. Each round may block, as either the watch or the timer will wake it.
  while (!zip.ended)
    g_main_context_iteration(nullptr, TRUE);
  // Nonzero means zip ended before the five seconds were up and the timer is still pending.
  if (zip.kill_timer != 0)
    g_source_remove(zip.kill_timer);
}

/* The archive of the files, or "" after an error was shown (nothing left behind). */
std::string make_archive(const Infos &infos)
{
  const int n = static_cast<int>(infos.items.size());
  CharPtr templ(g_build_filename(g_get_tmp_dir(), "quintrel-sendto-email.XXXXXX", nullptr));
  if (g_mkdtemp(templ.get()) == nullptr) {
    ErrorPtr error(g_error_new_literal(G_FILE_ERROR, g_file_error_from_errno(errno),
                                       g_strerror(errno)));
    show_error(error.get(), _("Failed to create temporary directory"));
    return "";
  }
  // g_mkdtemp has replaced the X's in place, so templ now holds the real name, of a folder only
  // the user can enter.
  const std::string folder = templ.get();
  const std::string links = folder + "/files";
  // The archive lies beside "files", not in it. For notes.txt the folder holds files/notes.txt and
  // notes.zip, so zip does not pack its own output and the links can be removed separately.
  const std::string archive = folder + "/" + archive_name(infos) + ".zip";
  if (g_mkdir(links.c_str(), 0700) != 0) {
    // The error is built before remove_tree runs, because the removal may overwrite errno.
    ErrorPtr error(g_error_new_literal(G_FILE_ERROR, g_file_error_from_errno(errno),
                                       g_strerror(errno)));
    remove_tree(folder);
    show_error(error.get(), _("Failed to create temporary directory"));
    return "";
  }

  std::vector<std::string> names;
  for (const FolvanVfsInfo *info : infos.items) {
    const gchar *name = folvan_vfs_path_get_name(info->path);
    CharPtr target(folvan_vfs_path_dup_string(info->path));
    const std::string link = links + "/" + name;
    // Fails when two arguments from different folders share a name, such as /a/x.txt and /b/x.txt;
    // the whole archive is then given up, not just the second file.
    if (symlink(target.get(), link.c_str()) != 0) {
      ErrorPtr error(g_error_new_literal(G_FILE_ERROR, g_file_error_from_errno(errno),
                                         g_strerror(errno)));
      remove_tree(folder);
      show_error(error.get(), _("Failed to create symbolic link for \"%s\""), info->display_name);
      return "";
    }
    names.push_back(name);
  }

  // -r takes in the contents of folders, -nw keeps "a*.txt" from acting as a pattern, and after
  // "--" a name like "-x.txt" is not read as an option. Without -y zip follows the links and
  // stores what they point to.
  std::vector<const gchar *> argv = {"zip", "-q", "-r", "-nw", archive.c_str(), "--"};
  // Filled only now that names is complete: argv borrows its strings, and a later push_back could
  // move them.
  for (const std::string &name : names)
    argv.push_back(name.c_str());
  argv.push_back(nullptr);
  Zip zip;
  ErrorPtr error;
  // Started inside "files", so the bare link names resolve and become the names in the archive.
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for the child watch.
  if (!g_spawn_async(links.c_str(), const_cast<gchar **>(argv.data()), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                     nullptr, nullptr, &zip.pid, error.out())) {
    remove_tree(folder);
    show_error(error.get(), ngettext("Failed to compress %d file", "Failed to compress %d files", n), n);
    return "";
  }
  // The callback runs only from the main loop, so a zip that is already done is still reported
  // once the dialog runs.
  g_child_watch_add(zip.pid, zip_ended, &zip);
  if (!run_progress(zip)) {
    /* cancelled: zip must be gone before its folder is */
    kill(zip.pid, SIGQUIT);
    wait_for(zip);
    remove_tree(folder);
    show_error(nullptr, ngettext("Failed to compress %d file", "Failed to compress %d files", n), n);
    return "";
  }
  // A zip ended by a signal has no exit code, hence the check with WIFEXITED before the code is
  // read.
  if (!WIFEXITED(zip.status) || WEXITSTATUS(zip.status) != 0) {
    error.reset(g_error_new(G_FILE_ERROR, G_FILE_ERROR_FAILED,
                            _("ZIP command terminated with error %d"), zip.status));
    remove_tree(folder);
    show_error(error.get(), ngettext("Failed to compress %d file", "Failed to compress %d files", n), n);
    return "";
  }
  // Only the links go. The archive has to outlive this process, as the mail program may read it
  // later.
  remove_tree(links);
  return archive;
}

/* The file's URI, or "" for a file that has none. */
std::string uri_of(const FolvanVfsInfo *info)
{
  CharPtr uri(folvan_vfs_path_dup_uri(info->path));
  return uri ? uri.get() : "";
}

/* Parses the arguments into their files; FALSE after printing the first argument's error. */
bool read_arguments(const gchar *prgname, int argc, char **argv, Infos &infos)
{
  CharPtr cwd(g_get_current_dir());
  for (int i = 1; i < argc; ++i) {
    const gchar *arg = argv[i];
    /* a relative name is one of the folder the tool was started in */
    CharPtr identifier(strstr(arg, ":/") != nullptr || g_path_is_absolute(arg)
                           ? g_strdup(arg)
                           : g_build_filename(cwd.get(), arg, nullptr));
    ErrorPtr error;
    folvan::PathPtr path(folvan_vfs_path_new(identifier.get(), error.out()));
    FolvanVfsInfo *info = nullptr;
    // A path without a parent is a root. It is refused before its info is read, with the system's
    // text for EFBIG as the reason.
    if (path && folvan_vfs_path_get_parent(path.get()) == nullptr)
      error.reset(g_error_new_literal(G_FILE_ERROR, g_file_error_from_errno(EFBIG),
                                      g_strerror(EFBIG)));
    else if (path)
      info = folvan_vfs_info_new_for_path(path.get(), error.out());
    // One test for three failures: a name that gives no path, a root, and a file whose info cannot
    // be read. The infos gathered so far are released by the caller's Infos.
    if (info == nullptr) {
      g_printerr(_("%s: Invalid argument \"%s\": %s\n"), prgname, arg,
                 error ? error->message : "");
      return false;
    }
    infos.items.push_back(info);
  }
  return true;
}

// Returns 1 only for missing or invalid arguments. A cancel, or a failure already shown in a
// dialog, gives 0.
int run(const gchar *prgname, int argc, char **argv)
{
  if (argc < 2) {
    g_printerr(_("Usage: %s [FILES...]\n"), prgname);
    return 1;
  }
  Infos infos;
  if (!read_arguments(prgname, argc, argv, infos))
    return 1;

  std::vector<std::string> attachments;
  switch (choose(infos)) {
  case Choice::Cancel:
    return 0;
  case Choice::Archive: {
    const std::string archive = make_archive(infos);
    // make_archive has shown its own error by now, so nothing more is reported.
    if (archive.empty())
      return 0;
    CharPtr uri(g_filename_to_uri(archive.c_str(), nullptr, nullptr));
    attachments.push_back(uri ? uri.get() : "");
    break;
  }
  case Choice::Direct:
    for (const FolvanVfsInfo *info : infos.items)
      attachments.push_back(uri_of(info));
    break;
  }

  // Borrows the strings of attachments, which must not change until the address has been built.
  std::vector<const gchar *> uris;
  for (const std::string &a : attachments)
    uris.push_back(a.c_str());
  uris.push_back(nullptr);
  CharPtr mailto(folvan_sendto_email_mailto(uris.data()));
  if (!folvan_vfs_mime_open_URI(mailto.get(), nullptr))
    show_error(nullptr, _("Failed to compose new email"));
  return 0;
}

} // namespace

// The caller frees the result. Two URIs A and B give "mailto:?attach=A&attach=B", and an empty
// list gives just "mailto:?".
gchar *folvan_sendto_email_mailto(const gchar *const *uris)
{
  g_return_val_if_fail(uris != NULL, NULL);
  GString *text = g_string_new("mailto:?");
  for (const gchar *const *u = uris; *u != nullptr; ++u) {
    if (u != uris)
      g_string_append_c(text, '&');
    g_string_append(text, "attach=");
    for (const gchar *c = *u; *c != '\0'; ++c) {
      if (strchr("&?#,", *c) != nullptr)
        g_string_append_printf(text, "%%%02X", static_cast<guchar>(*c));
      else
        g_string_append_c(text, *c);
    }
  }
  return g_string_free(text, FALSE);
}

int folvan_sendto_email_main(int argc, char **argv)
{
  // Read before gtk_init, which may rearrange argv. Through the internal-command dispatch argv[0]
  // is the tool's name, not the program's.
  const gchar *prgname = argc > 0 && argv[0] != nullptr ? argv[0] : "quintrel-sendto-email";
  // folvan_main dispatches tools before it binds the translations, so the tool binds them itself.
  pexa_textdomain("Quintrel", folvan_relocation_get_dir(FOLVAN_RELOCATION_LOCALEDIR), "UTF-8");
  // Ends the process with a message when no display can be opened.
  gtk_init(&argc, &argv);
  folvan_vfs_init();
  gtk_window_set_default_icon_name("internet-mail");
  // The infos belong to run and are released when it returns, which puts that before the VFS layer
  // shuts down.
  const int status = run(prgname, argc, argv);
  folvan_vfs_shutdown();
  return status;
}
