/*
 * Puts chosen files on a display's clipboard and turns clipboard content back into copy, move or
 * link operations. Copy and cut both end in transfer_files, which stores file references and makes
 * the manager the clipboard owner; GTK then calls get_func for data and clear_func when the
 * content is replaced. Pasting is asynchronous: a PasteRequest carries the arguments until
 * contents_received parses the answer and calls the application. Whether pasting is possible is
 * cached and refreshed by separate target queries. A manager must come from
 * folvan_clipboard_manager_get_for_display, because object construction alone leaves its clipboard
 * unset.
 */
#include "gui/views/folvan-clipboard-manager.h"

#include <cstring>
#include <glib/gi18n-lib.h>
#include <string>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/views/folvan-application.h"

using folvan::CharPtr;

// What we offer, and what we read back. Other file managers exchange "x-special/gnome-copied-
// files" (a header line and one URI per line); some read only "text/uri-list" (URIs, CRLF)
// with a separate cut marker; text programs take UTF8_STRING, for which plain paths are what
// a user wants pasted.
namespace {

// GTK hands these values back as the info argument of get_func, so each entry of kTargets needs a
// matching case there.
enum TargetInfo { TARGET_COPIED_FILES, TARGET_UTF8_STRING, TARGET_URI_LIST, TARGET_CUT_SELECTION };

// The casts are needed because GtkTargetEntry declares its name as a non-const string. The zero
// flags put no same-program or same-widget limit on who may ask.
const GtkTargetEntry kTargets[] = {
    {const_cast<gchar *>("x-special/gnome-copied-files"), 0, TARGET_COPIED_FILES},
    {const_cast<gchar *>("text/uri-list"), 0, TARGET_URI_LIST},
    {const_cast<gchar *>("application/x-kde-cutselection"), 0, TARGET_CUT_SELECTION},
    {const_cast<gchar *>("UTF8_STRING"), 0, TARGET_UTF8_STRING},
};

// Key under which the clipboard object points to its manager. The pointer holds no reference, so
// finalize has to reset it.
constexpr const char kManagerKey[] = "folvan-clipboard-manager";

// GObject reserves property id 0, so real ids start at 1.
enum { PROP_0, PROP_CAN_PASTE };
enum { CHANGED, LAST_SIGNAL };
guint manager_signals[LAST_SIGNAL];

} // namespace

struct _FolvanClipboardManager {
  GObject __parent__;

  GtkClipboard *clipboard; /* owned */
  GdkAtom copied_files_atom;
  GdkAtom uri_list_atom;
  // Result of the latest targets query, not a live check; FALSE until the first answer arrives.
  gboolean can_paste;
  GList *files; /* owned FolvanFile refs, newest first as given reversed */
  // Has meaning only together with files: it keeps its value after the list is released.
  gboolean files_cutted;
};

struct _FolvanClipboardManagerClass {
  GObjectClass __parent__;
  void (*changed)(FolvanClipboardManager *manager);
};

G_DEFINE_TYPE(FolvanClipboardManager, folvan_clipboard_manager, G_TYPE_OBJECT)

namespace {

// State of one paste between the request and its answer. It owns a reference to the manager, so
// the manager outlives the wait even if its other users let go.
struct PasteRequest {
  FolvanClipboardManager *manager; /* owned */
  FolvanVfsPath *target_path;      /* owned */
  // GTK resets this to NULL if the widget is destroyed while the answer is pending.
  GtkWidget *widget;               /* weak */
  GClosure *new_files_closure;     /* owned, or NULL */
  gboolean link;
  // Limits the fallback to one further request, so two empty answers end in the error dialog and
  // not in a loop.
  gboolean tried_uri_list;
};

// Runs on a held file's "destroy" signal, so that the list does not keep offering a file that is
// gone. It gives back the reference taken in transfer_files.
void file_destroyed(FolvanFile *file, FolvanClipboardManager *manager)
{
  g_return_if_fail(g_list_find(manager->files, file) != nullptr);
  manager->files = g_list_remove(manager->files, file);
  g_signal_handlers_disconnect_by_func(file, (gpointer)file_destroyed, manager);
  g_object_unref(file);
}

// Empties the list and may be called when it is already empty. Each file is unlinked and its
// handler disconnected before the unref, so a "destroy" set off by dropping the last reference
// cannot re-enter file_destroyed and fail its list check.
void release_files(FolvanClipboardManager *manager)
{
  while (manager->files != nullptr) {
    FolvanFile *file = FOLVAN_FILE(manager->files->data);
    manager->files = g_list_delete_link(manager->files, manager->files);
    g_signal_handlers_disconnect_by_func(file, (gpointer)file_destroyed, manager);
    g_object_unref(file);
  }
}

// Answers check_clipboard. When the query fails GTK passes a negative n_atoms, the loop does not
// run and can_paste becomes FALSE.
void targets_received(GtkClipboard *, GdkAtom *atoms, gint n_atoms, gpointer data)
{
  FolvanClipboardManager *manager = FOLVAN_CLIPBOARD_MANAGER(data);
  gboolean can_paste = FALSE;
  for (gint i = 0; i < n_atoms; ++i)
    if (atoms[i] == manager->copied_files_atom || atoms[i] == manager->uri_list_atom)
      can_paste = TRUE;
  manager->can_paste = can_paste;
  // The field is already updated here, so handlers that read can_paste see the new value. Both
  // notifications go out on each answer, even if the value stayed the same.
  g_signal_emit(manager, manager_signals[CHANGED], 0);
  g_object_notify(G_OBJECT(manager), "can-paste");
  // Balances the reference taken in check_clipboard; it comes last because the emissions above
  // still need the manager.
  g_object_unref(manager);
}

void check_clipboard(FolvanClipboardManager *manager)
{
  // The extra reference keeps the manager alive until the answer comes, and targets_received drops
  // it.
  gtk_clipboard_request_targets(manager->clipboard, targets_received, g_object_ref(manager));
}

void owner_changed(GtkClipboard *, GdkEventOwnerChange *, FolvanClipboardManager *manager)
{
  check_clipboard(manager);
}

// Displays without selection notification send no "owner-change", so after this code changes the
// clipboard itself it has to ask again. On other displays owner_changed does that, and a query
// here would be a second one.
void check_unless_notified(FolvanClipboardManager *manager)
{
  if (!gdk_display_supports_selection_notification(gtk_clipboard_get_display(manager->clipboard)))
    check_clipboard(manager);
}

// The files in the order the user gave them: held newest first, so walked from the end.
std::string file_list_text(FolvanClipboardManager *manager, bool uris, const char *separator,
                           bool terminate_each)
{
  // With entries A and B, a separator of "\n" and terminate_each false the result is "A\nB"; with
  // "\r\n" and terminate_each true it is "A\r\nB\r\n". An empty list gives an empty text.
  std::string text;
  for (GList *lp = g_list_last(manager->files); lp != nullptr; lp = lp->prev) {
    FolvanVfsPath *path = folvan_file_get_path(FOLVAN_FILE(lp->data));
    CharPtr entry;
    // a plain path cannot hold a line break or a trash name; the URI can
    if (!uris) {
      CharPtr name(folvan_vfs_path_dup_string(path));
      if (folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_FILE &&
          strchr(name.get(), '\n') == nullptr)
        entry = std::move(name);
    }
    // Reached with an empty entry when URIs were asked for or the plain path was rejected. The
    // choice is made per file, so one text can mix plain paths and URIs.
    if (!entry)
      entry.reset(folvan_vfs_path_dup_uri(path));
    if (!text.empty() && !terminate_each)
      text += separator;
    text += entry.get();
    if (terminate_each)
      text += separator;
  }
  return text;
}

// Called by GTK whenever a program asks for the content, so the text is built from the files held
// at that moment. Returning without setting data, as for an unknown info, makes the request fail
// for the asker.
void get_func(GtkClipboard *, GtkSelectionData *selection_data, guint info, gpointer data)
{
  FolvanClipboardManager *manager = FOLVAN_CLIPBOARD_MANAGER(data);
  std::string text;
  switch (info) {
  case TARGET_COPIED_FILES:
    // For two cut files A and B this gives "cut\nA\nB": the header line, then the URIs with no
    // final line break. folvan_clipboard_manager_parse reads the same form.
    text = std::string(manager->files_cutted ? "cut\n" : "copy\n") +
           file_list_text(manager, true, "\n", false);
    break;
  case TARGET_URI_LIST:
    text = file_list_text(manager, true, "\r\n", true);
    break;
  case TARGET_CUT_SELECTION:
    text = manager->files_cutted ? "1" : "0";
    break;
  case TARGET_UTF8_STRING:
    text = file_list_text(manager, false, "\n", false);
    break;
  default:
    return;
  }
  // The 8 is the size of one data unit in bits, which means plain bytes. GTK copies the data, so
  // the local string may go out of scope afterwards.
  gtk_selection_data_set(selection_data, gtk_selection_data_get_target(selection_data), 8,
                         reinterpret_cast<const guchar *>(text.data()), gint(text.size()));
}

// GTK calls this when the content is replaced or cleared. Emptying the list also makes
// has_cutted_file answer FALSE, although files_cutted is left as it was.
void clear_func(GtkClipboard *, gpointer data)
{
  release_files(FOLVAN_CLIPBOARD_MANAGER(data));
}

// Shared by copy and cut. The old files are released here because GTK does not call clear_func
// when the same owner sets the clipboard again.
void transfer_files(FolvanClipboardManager *manager, GList *files, gboolean cut)
{
  release_files(manager);
  manager->files_cutted = cut;
  for (GList *lp = files; lp != nullptr; lp = lp->next) {
    // Each list entry holds its own reference, so the caller keeps ownership of its list and
    // objects.
    FolvanFile *file = FOLVAN_FILE(g_object_ref(lp->data));
    manager->files = g_list_prepend(manager->files, file);
    g_signal_connect(file, "destroy", G_CALLBACK(file_destroyed), manager);
  }
  // Comes after the list and the cut flag are set, since get_func may be asked for the data as
  // soon as the manager owns the clipboard.
  gtk_clipboard_set_with_owner(manager->clipboard, kTargets, G_N_ELEMENTS(kTargets), get_func,
                               clear_func, G_OBJECT(manager));
  check_unless_notified(manager);
}

void free_request(PasteRequest *request)
{
  // The weak pointer refers to a field inside the request, so it must be removed before the memory
  // is freed, or GTK would later write into freed memory. If the widget is already gone the field
  // is NULL and there is nothing to remove.
  if (request->widget != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(request->widget),
                                 reinterpret_cast<gpointer *>(&request->widget));
  if (request->new_files_closure != nullptr)
    g_closure_unref(request->new_files_closure);
  folvan_vfs_path_unref(request->target_path);
  g_object_unref(request->manager);
  g_free(request);
}

// Receives the answer to paste_files and, if the first format had no data, the answer to its own
// second request. It frees the request once, on the final pass.
void contents_received(GtkClipboard *clipboard, GtkSelectionData *selection_data, gpointer data)
{
  auto *request = static_cast<PasteRequest *>(data);
  FolvanClipboardManager *manager = request->manager;
  const guchar *bytes = gtk_selection_data_get_data(selection_data);
  gint length = gtk_selection_data_get_length(selection_data);

  // A program that offers only the plain URI list is asked for that next.
  if ((bytes == nullptr || length <= 0) && !request->tried_uri_list) {
    request->tried_uri_list = TRUE;
    // Ownership of the request passes to the second call, hence the return without freeing it.
    gtk_clipboard_request_contents(clipboard, manager->uri_list_atom, contents_received, request);
    return;
  }

  gboolean cut = FALSE;
  // A plain URI list normally has no header, so cut stays FALSE and the files are copied. Missing
  // data and data without a readable file both leave paths empty.
  folvan::PathListPtr paths(bytes != nullptr && length > 0
                                ? folvan_clipboard_manager_parse(
                                      reinterpret_cast<const gchar *>(bytes), gsize(length), &cut)
                                : nullptr);
  if (!paths) {
    folvan_dialogs_show_error(request->widget, nullptr,
                              _("There is nothing on the clipboard to paste"));
  } else {
    // The pointer takes over the new reference returned by folvan_application_get and drops it at
    // the end of the block. The widget may be NULL by now, which the application accepts as a
    // parent.
    folvan::ObjectPtr<FolvanApplication> application(folvan_application_get());
    if (request->link)
      folvan_application_link_into(application.get(), request->widget, paths.get(),
                                   request->target_path, request->new_files_closure);
    else if (cut)
      folvan_application_move_into(application.get(), request->widget, paths.get(),
                                   request->target_path, request->new_files_closure);
    else
      folvan_application_copy_into(application.get(), request->widget, paths.get(),
                                   request->target_path, request->new_files_closure);
    if (cut)
      gtk_clipboard_clear(manager->clipboard);
    check_unless_notified(manager);
  }
  // Must stay last: it may drop the final reference to the manager used above.
  free_request(request);
}

} // namespace

static void folvan_clipboard_manager_get_property(GObject *object, guint prop_id, GValue *value,
                                                  GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_CAN_PASTE:
    g_value_set_boolean(value, FOLVAN_CLIPBOARD_MANAGER(object)->can_paste);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_clipboard_manager_finalize(GObject *object)
{
  FolvanClipboardManager *manager = FOLVAN_CLIPBOARD_MANAGER(object);
  // Still the owner: give the clipboard up, so it never calls back into a dead manager.
  if (manager->files != nullptr &&
      gtk_clipboard_get_owner(manager->clipboard) == G_OBJECT(manager))
    gtk_clipboard_clear(manager->clipboard);
  // Does nothing if clearing the clipboard already ran clear_func; otherwise it drops what is
  // left.
  release_files(manager);
  g_signal_handlers_disconnect_by_func(manager->clipboard, (gpointer)owner_changed, manager);
  // Without this, get_for_display would find and return a pointer to the freed manager.
  g_object_set_data(G_OBJECT(manager->clipboard), kManagerKey, nullptr);
  g_object_unref(manager->clipboard);
  G_OBJECT_CLASS(folvan_clipboard_manager_parent_class)->finalize(object);
}

static void folvan_clipboard_manager_init(FolvanClipboardManager *manager)
{
  // Interned atoms are unique per name, so targets_received can compare them with ==.
  manager->copied_files_atom = gdk_atom_intern_static_string("x-special/gnome-copied-files");
  manager->uri_list_atom = gdk_atom_intern_static_string("text/uri-list");
}

static void folvan_clipboard_manager_class_init(FolvanClipboardManagerClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = folvan_clipboard_manager_get_property;
  gobject_class->finalize = folvan_clipboard_manager_finalize;

  // Read-only from outside: the value changes only through targets_received, which sends the
  // notification itself.
  g_object_class_install_property(
      gobject_class, PROP_CAN_PASTE,
      g_param_spec_boolean("can-paste", "can-paste", "can-paste", FALSE,
                           GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
  // G_SIGNAL_RUN_FIRST runs the class's changed slot before the handlers connected to an instance.
  manager_signals[CHANGED] = g_signal_new(
      "changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_FIRST,
      G_STRUCT_OFFSET(FolvanClipboardManagerClass, changed), nullptr, nullptr,
      g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

// Finds the display's manager through the clipboard object, or makes one. Callers get a reference
// of their own in both cases, and the manager goes away when the last one is dropped; a later call
// then makes a new one.
FolvanClipboardManager *folvan_clipboard_manager_get_for_display(GdkDisplay *display)
{
  g_return_val_if_fail(GDK_IS_DISPLAY(display), nullptr);
  GtkClipboard *clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  auto *manager =
      static_cast<FolvanClipboardManager *>(g_object_get_data(G_OBJECT(clipboard), kManagerKey));
  if (manager != nullptr)
    return FOLVAN_CLIPBOARD_MANAGER(g_object_ref(manager));

  manager = FOLVAN_CLIPBOARD_MANAGER(g_object_new(FOLVAN_TYPE_CLIPBOARD_MANAGER, nullptr));
  manager->clipboard = GTK_CLIPBOARD(g_object_ref(clipboard));
  g_object_set_data(G_OBJECT(clipboard), kManagerKey, manager);
  g_signal_connect(clipboard, "owner-change", G_CALLBACK(owner_changed), manager);
  // Starts the first query, since no "owner-change" reports content that was there before the
  // manager.
  check_clipboard(manager);
  return manager;
}

gboolean folvan_clipboard_manager_get_can_paste(FolvanClipboardManager *manager)
{
  g_return_val_if_fail(FOLVAN_IS_CLIPBOARD_MANAGER(manager), FALSE);
  return manager->can_paste;
}

gboolean folvan_clipboard_manager_has_cutted_file(FolvanClipboardManager *manager,
                                                  const FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_CLIPBOARD_MANAGER(manager), FALSE);
  // Compares object pointers, so a different FolvanFile object for the same path does not match.
  return manager->files_cutted && g_list_find(manager->files, file) != nullptr;
}

void folvan_clipboard_manager_copy_files(FolvanClipboardManager *manager, GList *files)
{
  g_return_if_fail(FOLVAN_IS_CLIPBOARD_MANAGER(manager));
  transfer_files(manager, files, FALSE);
}

void folvan_clipboard_manager_cut_files(FolvanClipboardManager *manager, GList *files)
{
  g_return_if_fail(FOLVAN_IS_CLIPBOARD_MANAGER(manager));
  transfer_files(manager, files, TRUE);
}

// Returns before anything is pasted; contents_received does the work when the answer arrives. The
// target path, closure and manager are referenced for that time, while the parent is only watched.
void folvan_clipboard_manager_paste_files(FolvanClipboardManager *manager,
                                          FolvanVfsPath *target_path, GtkWidget *parent,
                                          GClosure *new_files_closure, gboolean link)
{
  g_return_if_fail(FOLVAN_IS_CLIPBOARD_MANAGER(manager));
  g_return_if_fail(target_path != nullptr);
  g_return_if_fail(parent == nullptr || GTK_IS_WIDGET(parent));
  auto *request = g_new0(PasteRequest, 1);
  request->manager = FOLVAN_CLIPBOARD_MANAGER(g_object_ref(manager));
  request->target_path = folvan_vfs_path_ref(target_path);
  request->link = link;
  if (parent != nullptr) {
    request->widget = parent;
    g_object_add_weak_pointer(G_OBJECT(parent), reinterpret_cast<gpointer *>(&request->widget));
  }
  if (new_files_closure != nullptr) {
    // Taking a reference first and sinking afterwards leaves the request with exactly one of its
    // own: a new floating closure goes from 1 to 2 and back to 1, while for one already sunk the
    // second call changes nothing.
    request->new_files_closure = g_closure_ref(new_files_closure);
    g_closure_sink(new_files_closure);
  }
  // The format with the header is asked for first because it can tell a cut from a copy.
  gtk_clipboard_request_contents(manager->clipboard, manager->copied_files_atom,
                                 contents_received, request);
}

FolvanVfsPathList *folvan_clipboard_manager_parse(const gchar *data, gsize length,
                                                  gboolean *cut_return)
{
  g_return_val_if_fail(data != nullptr, nullptr);
  // Some programs count a final NUL in the data; the text ends at the first one.
  std::string text(data, strnlen(data, length));
  gboolean cut = FALSE;
  size_t skip = 0;
  // The header is matched without regard to case and with its line break, so a first line that
  // merely starts with "copy" is not taken for one. "cut\r\nA" fails the first three tests,
  // matches the fourth and skips 5 characters, leaving "A". Without a header nothing is skipped
  // and the data counts as a copy.
  if (g_ascii_strncasecmp(text.c_str(), "copy\n", 5) == 0)
    skip = 5;
  else if (g_ascii_strncasecmp(text.c_str(), "cut\n", 4) == 0) {
    skip = 4;
    cut = TRUE;
  } else if (g_ascii_strncasecmp(text.c_str(), "copy\r\n", 6) == 0)
    skip = 6;
  else if (g_ascii_strncasecmp(text.c_str(), "cut\r\n", 5) == 0) {
    skip = 5;
    cut = TRUE;
  }
  // Written even when no file can be read afterwards, so the caller gets a defined value along
  // with a NULL list.
  if (cut_return != nullptr)
    *cut_return = cut;
  return folvan_vfs_path_list_from_string(text.c_str() + skip, nullptr);
}
