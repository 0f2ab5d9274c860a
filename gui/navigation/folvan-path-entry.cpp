/*
 * Implements a text entry that turns what is typed into a file and a folder, shows the file's icon
 * and completes names. User edits reach parse(), which replaces the current file and folder,
 * updates the completion's rows and sets the icon. Setting a file goes the other way: its text is
 * written and then parsed. Typing also queues an idle call that proposes the common rest of the
 * matching names as a selected tail, parsed once it is accepted. Key bindings and Ctrl+click edit
 * the text and rely on the same route.
 */
#include "gui/navigation/folvan-path-entry.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <cstring>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/model/folvan-folder.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/model/folvan-list-model.h"
#include "gui/model/folvan-preferences.h"
#include "vfs/core/folvan-vfs-util.h"

// The text is parsed on every change the user makes; what the entry writes itself (a
// completion, the text of a file) sets "changing" so that it is not parsed half-done. The
// icon is the entry's own primary icon: the toolkit places it on the leading side, draws it
// on the entry's background and starts its drag past the drag threshold.

using folvan::CharPtr;
using folvan::FilePtr;
using folvan::PathPtr;

namespace
{

constexpr gint kDefaultIconSize = 16;
// A dragged icon is at least this large: with the default size of 16, the drag shows 24.
constexpr gint kMinDragIconSize = 24;

enum { PROP_0, PROP_CURRENT_FILE, N_PROPS };
// The first three values also index kActions in class_init, so the table and this list must keep
// the same order.
enum { DELETE_SLASH_WORD, DELETE_ATOM, DELETE_LINE_TO, POPUP_FOLDER_MENU, N_SIGNALS };

GParamSpec *props[N_PROPS];
guint signals[N_SIGNALS];

} // namespace

// current_file is what the text names, current_folder is where its last component is completed.
// For "/usr/bi", with no folder of that name, they are /usr/bi and /usr. Both are replaced through
// the take_ functions, which keep the references, the signal handler and the completion rows in
// step.
struct _FolvanPathEntry {
  GtkEntry __parent__;

  FolvanIconFactory *icon_factory; /* owned */
  FolvanFile *current_file;        /* owned, or NULL */
  FolvanFile *current_folder;      /* owned, or NULL */
  FolvanListModel *model;          /* owned: the completion's rows */
  FolvanFile *drag_file;           /* owned while its icon is dragged */
  // Zero means that nothing is queued; text_inserted() and finalize both rely on that.
  guint idle_id;                   /* pending inline completion */
  gboolean changing;
  // Set while a proposed tail stands selected at the end of the text; current_file does not
  // reflect that tail yet.
  gboolean completion_selected;
  gboolean edited; /* the text is the user's, not one set for a folder shown */
};

// The three gboolean slots serve key bindings and return TRUE to mark the key as handled.
struct _FolvanPathEntryClass {
  GtkEntryClass __parent__;

  gboolean (*delete_slash_word)(FolvanPathEntry *entry);
  gboolean (*delete_atom)(FolvanPathEntry *entry);
  gboolean (*delete_line_to)(FolvanPathEntry *entry);
  void (*popup_folder_menu)(FolvanPathEntry *entry);
};

G_DEFINE_TYPE(FolvanPathEntry, folvan_path_entry, GTK_TYPE_ENTRY)

namespace
{

gboolean looks_like_uri(const gchar *text)
{
  if (!g_ascii_isalpha(*text))
    return FALSE;
  const gchar *p = text + 1;
  while (g_ascii_isalnum(*p) || *p == '+' || *p == '-' || *p == '.')
    ++p;
  return *p == ':';
}

gint icon_size(FolvanPathEntry *entry)
{
  gint size = kDefaultIconSize;
  gtk_widget_style_get(GTK_WIDGET(entry), "icon-size", &size, nullptr);
  return size;
}

// Expects the file system's encoding, not the entry's UTF-8. The result may be empty, which the
// callers test for.
FilePtr file_for_local(const gchar *filename)
{
  PathPtr path(folvan_vfs_path_new(filename, nullptr));
  if (!path)
    return FilePtr();
  return FilePtr(folvan_file_get_for_path(path.get(), nullptr));
}

// The text as characters, so that the path keys count as the entry's positions do.
std::u32string characters(FolvanPathEntry *entry)
{
  // "/é/" takes four bytes but three positions; the editable functions count positions, so byte
  // offsets must not be passed to them.
  std::u32string out;
  for (const gchar *p = gtk_entry_get_text(GTK_ENTRY(entry)); *p != '\0'; p = g_utf8_next_char(p))
    out.push_back(char32_t(g_utf8_get_char(p)));
  return out;
}

// The position before the component that ends at the slashes just before pos.
gint before_slashes_and_component(const std::u32string &text, gint pos)
{
  // For "/home/user/" and position 11, the first loop steps over the slash to 10 and the second
  // over "user" to 6, which leaves "/home/" in front. At the start of the text both loops stop at
  // 0.
  while (pos > 0 && text[pos - 1] == U'/')
    --pos;
  while (pos > 0 && text[pos - 1] != U'/')
    --pos;
  return pos;
}

// The selection (or the cursor as an empty one), in characters.
void selection(FolvanPathEntry *entry, gint *start, gint *end)
{
  // Without a selection start and end are equal, so callers can delete up to end in both cases.
  if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), start, end))
    *start = *end = gtk_editable_get_position(GTK_EDITABLE(entry));
}

// Shows the icon of the current file, of the folder when the text names no file, or an error icon
// when there is neither. The loaded pixbuf is released here because the entry keeps its own
// reference.
void update_icon(FolvanPathEntry *entry)
{
  GtkEntry *e = GTK_ENTRY(entry);
  FolvanFile *file = entry->current_file != nullptr ? entry->current_file : entry->current_folder;
  GdkPixbuf *pixbuf =
      file != nullptr
          ? folvan_icon_factory_load_file_icon_at_size(entry->icon_factory, file,
                                                       FOLVAN_FILE_ICON_STATE_DEFAULT,
                                                       icon_size(entry))
          : gtk_widget_render_icon(GTK_WIDGET(entry), GTK_STOCK_DIALOG_ERROR,
                                   GTK_ICON_SIZE_SMALL_TOOLBAR, nullptr);
  gtk_entry_set_icon_from_pixbuf(e, GTK_ENTRY_ICON_PRIMARY, pixbuf);
  if (pixbuf != nullptr)
    g_object_unref(pixbuf);

  // Only a named file can be dragged.
  if (entry->current_file != nullptr) {
    static const GtkTargetEntry targets[] = {{const_cast<gchar *>("text/uri-list"), 0, 0}};
    GtkTargetList *list = gtk_target_list_new(targets, G_N_ELEMENTS(targets));
    gtk_entry_set_icon_drag_source(e, GTK_ENTRY_ICON_PRIMARY, list,
                                   GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE |
                                                 GDK_ACTION_LINK | GDK_ACTION_ASK));
    gtk_target_list_unref(list);
  } else {
    // Clears the source that an earlier file may have set, so that the icon cannot be dragged once
    // the text names nothing.
    gtk_entry_set_icon_drag_source(e, GTK_ENTRY_ICON_PRIMARY, nullptr, GdkDragAction(0));
  }
}

void set_text_from_file(FolvanPathEntry *entry, FolvanFile *file);
void parse(FolvanPathEntry *entry);

// The file's path or kind may have changed, so the text is written anew from it and parsed again.
void current_file_changed(FolvanFile *file, FolvanPathEntry *entry)
{
  set_text_from_file(entry, file);
}

/* The completion lists the folder of the text only while someone may type: once the text was
 * edited, or while the entry has the focus. A folder shown by a window leaves it empty, so a
 * folder of 100,000 files is not held twice, in the view and here. */
void sync_completion_folder(FolvanPathEntry *entry)
{
  // current_folder is tested first, which also keeps the focus query out of the call made during
  // finalize.
  const bool wanted = entry->current_folder != nullptr &&
                      (entry->edited || gtk_widget_has_focus(GTK_WIDGET(entry)));
  FolvanFolder *listing = wanted ? folvan_folder_get_for_file(entry->current_folder) : nullptr;
  folvan_list_model_set_folder(entry->model, listing);
  if (listing != nullptr)
    g_object_unref(listing);
}

// Takes over the reference in folder. Typing within one folder mostly yields the same object, and
// the early return then leaves the completion rows alone; the reference passed in is dropped with
// the parameter.
void take_current_folder(FolvanPathEntry *entry, FilePtr folder)
{
  if (folder.get() == entry->current_folder)
    return;
  if (entry->current_folder != nullptr)
    g_object_unref(entry->current_folder);
  entry->current_folder = folder.release();
  sync_completion_folder(entry);
}

// Takes over the reference in file and announces the property only when the object differs, so
// repeated parsing of the same text stays silent.
void take_current_file(FolvanPathEntry *entry, FilePtr file)
{
  if (file.get() == entry->current_file)
    return;
  if (entry->current_file != nullptr) {
    // The file may live on after the entry gives it up. Its handler has to go first, or a later
    // "changed" would call into an entry that no longer shows this file or is already freed.
    g_signal_handlers_disconnect_by_func(entry->current_file, (gpointer)current_file_changed,
                                         entry);
    g_object_unref(entry->current_file);
  }
  entry->current_file = file.release();
  if (entry->current_file != nullptr)
    g_signal_connect(entry->current_file, "changed", G_CALLBACK(current_file_changed), entry);
  // The new file is stored and connected before the notification, so a listener that reads the
  // property gets the new value.
  g_object_notify_by_pspec(G_OBJECT(entry), props[PROP_CURRENT_FILE]);
}

// Works out which file the text names and in which folder its last component is completed.
void parse(FolvanPathEntry *entry)
{
  // A URI yields only a file. Otherwise the whole text is tried as an absolute folder first;
  // failing that, it is expanded and split at its last slash into a folder and a name.
  const gchar *text = gtk_entry_get_text(GTK_ENTRY(entry));
  FilePtr file, folder;
  if (looks_like_uri(text)) {
    // folder stays empty here, so no names are completed for a URI.
    file.reset(folvan_file_get_for_uri(text, nullptr));
  } else {
    // "/usr/" gives /usr as both file and folder; "/usr" gives the same file, but / as the folder.
    if (g_path_is_absolute(text)) {
      CharPtr local(g_filename_from_utf8(text, -1, nullptr, nullptr, nullptr));
      FilePtr named = local ? file_for_local(local.get()) : FilePtr();
      if (named && folvan_file_is_directory(named.get())) {
        // Without its slash the folder's name is still being typed: it is completed among
        // its parent's files, not its own.
        folder = g_str_has_suffix(text, "/") ? folvan::ref_object(named.get())
                                            : FilePtr(folvan_file_get_parent(named.get(), nullptr));
        file = std::move(named);
      }
    }
    // Reached for relative text, for a file, and for a name that does not exist or is only half
    // typed.
    if (!file) {
      // The expansion can fail, and the text is then split just as it was typed.
      CharPtr expanded(folvan_vfs_expand_filename(text, nullptr));
      if (!expanded)
        expanded.reset(g_strdup(text));
      const gchar *slash = strrchr(expanded.get(), '/');
      CharPtr folder_name, name;
      if (slash != nullptr) {
        // A slash at the very start would leave an empty folder name, so the root is named
        // outright: "/us" splits into "/" and "us".
        CharPtr utf8(slash == expanded.get() ? g_strdup("/")
                                             : g_strndup(expanded.get(), slash - expanded.get()));
        folder_name.reset(g_filename_from_utf8(utf8.get(), -1, nullptr, nullptr, nullptr));
        // Relative folders count from the home folder, not from the process's working directory;
        // text without a slash is looked up there as well.
        if (folder_name && !g_path_is_absolute(folder_name.get()))
          folder_name.reset(g_build_filename(g_get_home_dir(), folder_name.get(), nullptr));
        name.reset(g_filename_from_utf8(slash + 1, -1, nullptr, nullptr, nullptr));
      } else {
        folder_name.reset(g_strdup(g_get_home_dir()));
        name.reset(g_filename_from_utf8(expanded.get(), -1, nullptr, nullptr, nullptr));
      }
      FilePtr base = folder_name ? file_for_local(folder_name.get()) : FilePtr();
      if (base && folvan_file_is_directory(base.get())) {
        // The child need not exist: "/usr/bi" still makes a file object for the typed name. An
        // empty name, as after "docs/", names the folder itself. A name that cannot be converted
        // leaves file empty while the folder is kept.
        if (name && *name.get() != '\0') {
          PathPtr child(folvan_vfs_path_relative(folvan_file_get_path(base.get()), name.get()));
          file.reset(folvan_file_get_for_path(child.get(), nullptr));
        } else if (name) {
          file = folvan::ref_object(base.get());
        }
        folder = std::move(base);
      }
    }
  }
  // The folder goes first because taking the file notifies listeners, which may then ask for the
  // folder that belongs to it. The icon depends on both and comes last.
  take_current_folder(entry, std::move(folder));
  take_current_file(entry, std::move(file));
  update_icon(entry);
}

// Shows a file by its text and lets parse() derive the current file and folder from that. file may
// be borrowed from the entry itself, so it must not be used after parse(), which can drop the
// entry's reference.
void set_text_from_file(FolvanPathEntry *entry, FolvanFile *file)
{
  CharPtr text(folvan_path_entry_text_for_file(file));
  // Keeps the "changed", "insert-text" and cursor handlers out while the text is replaced;
  // text_changed() would otherwise mark the text as edited and have the folder listed.
  entry->changing = TRUE;
  gtk_entry_set_text(GTK_ENTRY(entry), text.get());
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  entry->changing = FALSE;
  entry->completion_selected = FALSE;
  entry->edited = FALSE;
  parse(entry);
}

// Length in bytes of the common prefix of a and b that ends on a character boundary: a byte
// prefix alone may end inside a character both names begin with differently.
size_t common_prefix(const std::string &a, const char *b)
{
  size_t n = 0;
  while (n < a.size() && b[n] != '\0' && a[n] == b[n])
    ++n;
  const gchar *end = nullptr;
  // Validation stops at the first incomplete character. "é" (C3 A9) and "è" (C3 A8) share one
  // byte, but end stays at the start and the result is 0.
  g_utf8_validate(a.data(), gssize(n), &end);
  return size_t(end - a.data());
}

// Extends the last component by what every row that begins with it has in common.
void complete_common_prefix(FolvanPathEntry *entry, gboolean select)
{
  // With "/home/Mu" typed and the rows "Museum" and "Musik", the shared prefix is "Mus", so "s" is
  // inserted at position 8. With select the tail stays selected, so the next key typed replaces
  // it; without it the cursor goes to the end.
  const std::string text = gtk_entry_get_text(GTK_ENTRY(entry));
  // After a slash nothing has been typed yet that a name could be matched with.
  if (text.empty() || text.back() == '/')
    return;
  const size_t slash = text.rfind('/');
  const std::string typed = slash == std::string::npos ? text : text.substr(slash + 1);

  GtkTreeModel *model = GTK_TREE_MODEL(entry->model);
  std::string prefix;
  gint matches = 0;
  FilePtr only;
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    FilePtr file(folvan_list_model_get_file(entry->model, &iter));
    const gchar *name = folvan_file_get_display_name(file.get());
    // The comparison is exact in case and in bytes, because the typed part stays as it is and only
    // the rest is appended.
    if (!g_str_has_prefix(name, typed.c_str()))
      continue;
    if (matches++ == 0) {
      prefix = name;
      // Moving the file leaves name valid, since the object itself stays alive in only.
      only = std::move(file);
    } else {
      prefix.resize(common_prefix(prefix, name));
    }
  }
  if (matches == 0)
    return;
  // A single matching folder also gets its slash, so "Doc" becomes "Documents/" and completion can
  // go on inside it. The folder that the text already names is left without one.
  if (matches == 1 && folvan_file_is_directory(only.get()) && only.get() != entry->current_file)
    prefix += '/';
  // All names agree no further than what is typed, so there is nothing to add.
  if (prefix.size() <= typed.size())
    return;

  GtkEditable *editable = GTK_EDITABLE(entry);
  // Positions count characters while the sizes of prefix and typed count bytes;
  // gtk_editable_insert_text() takes its length in bytes but its position in characters.
  const gint end = gint(g_utf8_strlen(text.c_str(), -1));
  gint position = end;
  entry->changing = TRUE;
  gtk_editable_insert_text(editable, prefix.c_str() + typed.size(),
                           gint(prefix.size() - typed.size()), &position);
  if (select)
    gtk_editable_select_region(editable, end, -1);
  else
    gtk_editable_set_position(editable, -1);
  entry->changing = FALSE;
  // Written after the selection is in place; from here on a cursor move by the user accepts the
  // tail.
  entry->completion_selected = select;
}

gboolean inline_completion_idle(gpointer data)
{
  // GLib runs idle callbacks without the GDK lock, which GTK calls need when threads are in use.
  gdk_threads_enter();
  FolvanPathEntry *entry = FOLVAN_PATH_ENTRY(data);
  // The source ends with this call, so its id must not be left for finalize to remove, and the
  // next insertion has to be able to queue a new one.
  entry->idle_id = 0;
  const gchar *text = gtk_entry_get_text(GTK_ENTRY(entry));
  if (*text != '\0' && !g_str_has_suffix(text, "/"))
    complete_common_prefix(entry, TRUE);
  gdk_threads_leave();
  return G_SOURCE_REMOVE;
}

// Only insertions queue a proposal, so deleting a proposed tail does not bring it straight back.
// Several insertions before the idle call share one source, which runs ahead of further events
// because of its high priority.
void text_inserted(GtkEditable *, gchar *, gint, gint *, FolvanPathEntry *entry)
{
  if (entry->changing || entry->idle_id != 0)
    return;
  entry->idle_id = g_idle_add_full(G_PRIORITY_HIGH, inline_completion_idle, entry, nullptr);
}

void text_changed(GtkEditable *, FolvanPathEntry *entry)
{
  if (entry->changing)
    return;
  // Set before parse(), since parse() may fill the completion rows and they are filled only for
  // edited or focused text.
  entry->edited = TRUE;
  parse(entry);
}

gboolean focus_in(GtkWidget *, GdkEventFocus *, FolvanPathEntry *entry)
{
  // The text of a folder that was merely shown has no rows yet; they are loaded when the user
  // enters the entry.
  sync_completion_folder(entry);
  return FALSE;
}

// Moving the cursor or the selection accepts an inline completion as it stands.
void cursor_moved(GObject *, GParamSpec *, FolvanPathEntry *entry)
{
  // Selecting the tail moves the cursor as well, but that happens under "changing" and so does not
  // accept it.
  if (entry->changing || !entry->completion_selected)
    return;
  // Cleared before parsing, so that a further notification from the same move finds nothing left
  // to accept.
  entry->completion_selected = FALSE;
  parse(entry);
}

/* ---- the completion popup ---------------------------------------------------------------- */

// The popup hands its own filter of the rows; the file column is read through it.
FilePtr file_of_row(GtkTreeModel *model, GtkTreeIter *iter)
{
  FolvanFile *file = nullptr;
  gtk_tree_model_get(model, iter, FOLVAN_COLUMN_FILE, &file, -1);
  return FilePtr(file);
}

std::string normalized(const gchar *text)
{
  // Normalisation fails on invalid UTF-8, which gives an empty string.
  CharPtr n(g_utf8_normalize(text, -1, G_NORMALIZE_ALL));
  return n ? std::string(n.get()) : std::string();
}

// Matches the last component alone, so GTK's own key, made from the whole text, is ignored. Both
// sides are normalised, so a composed "é" matches an "e" with a combining accent; case still
// counts. The iterator belongs to the entry's model here, not to the popup's filter.
gboolean completion_match(GtkEntryCompletion *, const gchar *, GtkTreeIter *iter, gpointer data)
{
  FolvanPathEntry *entry = FOLVAN_PATH_ENTRY(data);
  const gchar *text = gtk_entry_get_text(GTK_ENTRY(entry));
  const gchar *slash = strrchr(text, '/');
  // After a slash no name has been started, and the whole folder is offered.
  if (slash != nullptr && slash[1] == '\0')
    return TRUE;
  FilePtr file(folvan_list_model_get_file(entry->model, iter));
  if (!file)
    return FALSE;
  const std::string key = normalized(slash != nullptr ? slash + 1 : text);
  return g_str_has_prefix(normalized(folvan_file_get_display_name(file.get())).c_str(),
                          key.c_str());
}

// Replaces the last component by the chosen name: "/home/u" and the folder "user" give
// "/home/user/". The text is set without "changing", so text_changed() parses it as if it had been
// typed. TRUE keeps GTK's default handler from replacing the whole text with the row's.
gboolean completion_selected_row(GtkEntryCompletion *, GtkTreeModel *model, GtkTreeIter *iter,
                                 FolvanPathEntry *entry)
{
  FilePtr file = file_of_row(model, iter);
  if (!file)
    return FALSE;
  std::string text = gtk_entry_get_text(GTK_ENTRY(entry));
  const size_t slash = text.rfind('/');
  text.erase(slash == std::string::npos ? 0 : slash + 1);
  text += folvan_file_get_display_name(file.get());
  if (folvan_file_is_directory(file.get()))
    text += '/';
  gtk_entry_set_text(GTK_ENTRY(entry), text.c_str());
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  return TRUE;
}

void completion_icon(GtkCellLayout *, GtkCellRenderer *renderer, GtkTreeModel *model,
                     GtkTreeIter *iter, gpointer data)
{
  FolvanPathEntry *entry = FOLVAN_PATH_ENTRY(data);
  FilePtr file = file_of_row(model, iter);
  GdkPixbuf *icon = file ? folvan_icon_factory_load_file_icon_at_size(
                               entry->icon_factory, file.get(), FOLVAN_FILE_ICON_STATE_DEFAULT, 16)
                         : nullptr;
  g_object_set(renderer, "pixbuf", icon, nullptr);
  if (icon != nullptr)
    g_object_unref(icon);
}

// Hidden files are included so that names starting with a dot can be completed too. The entry
// takes its own reference to the completion, so the local one is dropped at the end.
void setup_completion(FolvanPathEntry *entry)
{
  entry->model = folvan_list_model_new();
  folvan_list_model_set_show_hidden(entry->model, TRUE);
  folvan_list_model_set_folders_first(entry->model, TRUE);
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(entry->model), FOLVAN_COLUMN_FILE_NAME,
                                       GTK_SORT_ASCENDING);

  GtkEntryCompletion *completion = gtk_entry_completion_new();
  gtk_entry_completion_set_model(completion, GTK_TREE_MODEL(entry->model));
  gtk_entry_completion_set_match_func(completion, completion_match, entry, nullptr);
  GtkCellRenderer *icon = gtk_cell_renderer_pixbuf_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(completion), icon, FALSE);
  gtk_cell_layout_set_cell_data_func(GTK_CELL_LAYOUT(completion), icon, completion_icon, entry,
                                     nullptr);
  GtkCellRenderer *name = gtk_cell_renderer_text_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(completion), name, TRUE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(completion), name, "text", FOLVAN_COLUMN_NAME);
  g_signal_connect(completion, "match-selected", G_CALLBACK(completion_selected_row), entry);
  gtk_entry_set_completion(GTK_ENTRY(entry), completion);
  g_object_unref(completion);
}

/* ---- the icon ---------------------------------------------------------------------------- */

void icon_drag_begin(GtkWidget *, GdkDragContext *context, FolvanPathEntry *entry)
{
  // Dragging selected text raises the same signal; the source test leaves such drags to GTK.
  if (gtk_entry_get_current_icon_drag_source(GTK_ENTRY(entry)) != GTK_ENTRY_ICON_PRIMARY ||
      entry->current_file == nullptr)
    return;
  GdkPixbuf *icon = folvan_icon_factory_load_file_icon_at_size(
      entry->icon_factory, entry->current_file, FOLVAN_FILE_ICON_STATE_DEFAULT,
      MAX(icon_size(entry), kMinDragIconSize));
  gtk_drag_set_icon_pixbuf(context, icon, 0, 0);
  g_object_unref(icon);
  // The text may change during the drag (a hovered path button opens its folder): the drag
  // carries the file it started with.
  if (entry->drag_file != nullptr)
    g_object_unref(entry->drag_file);
  entry->drag_file = FOLVAN_FILE(g_object_ref(entry->current_file));
}

void icon_drag_end(GtkWidget *, GdkDragContext *, FolvanPathEntry *entry)
{
  if (entry->drag_file != nullptr)
    g_object_unref(entry->drag_file);
  entry->drag_file = nullptr;
}

void icon_drag_data_get(GtkWidget *, GdkDragContext *, GtkSelectionData *data, guint, guint,
                        FolvanPathEntry *entry)
{
  // Answers from drag_file rather than current_file, which may have moved on since the drag began.
  if (gtk_entry_get_current_icon_drag_source(GTK_ENTRY(entry)) != GTK_ENTRY_ICON_PRIMARY ||
      entry->drag_file == nullptr)
    return;
  FolvanVfsPathList *list = folvan_vfs_path_list_append(nullptr,
                                                        folvan_file_get_path(entry->drag_file));
  CharPtr text(folvan_vfs_path_list_to_string(list));
  folvan_vfs_path_list_free(list);
  // The data is in units of 8 bits, and its length leaves out the terminating zero.
  gtk_selection_data_set(data, data->target, 8, reinterpret_cast<const guchar *>(text.get()),
                         gint(strlen(text.get())));
}

void icon_released(GtkEntry *, GtkEntryIconPosition position, GdkEvent *event,
                   FolvanPathEntry *entry)
{
  // Only a right click on the icon without Ctrl asks for the folder menu.
  if (position == GTK_ENTRY_ICON_PRIMARY && event->type == GDK_BUTTON_RELEASE &&
      event->button.button == 3 && (event->button.state & GDK_CONTROL_MASK) == 0)
    g_signal_emit(entry, signals[POPUP_FOLDER_MENU], 0);
}

} // namespace

/* ---- class ----------------------------------------------------------------------------------- */

static gboolean folvan_path_entry_delete_atom(FolvanPathEntry *entry)
{
  // A selection is deleted as it stands, a proposed tail included. Otherwise one character goes,
  // or with "rox-backspace" a whole component when the cursor follows a slash: "/home/user/"
  // becomes "/home/".
  GtkEditable *editable = GTK_EDITABLE(entry);
  gint start, end;
  if (gtk_editable_get_selection_bounds(editable, &start, &end)) {
    gtk_editable_delete_text(editable, start, end);
    return TRUE;
  }
  const gint pos = gtk_editable_get_position(editable);
  // Nothing stands before the cursor, and text[pos - 1] below must not be reached with 0. The key
  // still counts as handled.
  if (pos == 0)
    return TRUE;
  const std::u32string text = characters(entry);
  gint from = pos - 1;
  if (text[pos - 1] == U'/' && folvan_preferences_get_boolean("rox-backspace"))
    from = before_slashes_and_component(text, pos);
  gtk_editable_delete_text(editable, from, pos);
  return TRUE;
}

static gboolean folvan_path_entry_delete_slash_word(FolvanPathEntry *entry)
{
  gint start, end;
  selection(entry, &start, &end);
  const std::u32string text = characters(entry);
  gint from = start;
  // Inside a component only the part before the cursor goes: "/home/user" becomes "/home/". Right
  // after a slash, the slash and the component before it go together.
  if (from > 0 && text[from - 1] != U'/') {
    while (from > 0 && text[from - 1] != U'/')
      --from;
  } else {
    from = before_slashes_and_component(text, from);
  }
  // At the start of the text, with no selection, from and end are both 0.
  if (from < end)
    gtk_editable_delete_text(GTK_EDITABLE(entry), from, end);
  return TRUE;
}

static gboolean folvan_path_entry_delete_line_to(FolvanPathEntry *entry)
{
  gint start, end;
  selection(entry, &start, &end);
  // The text after the cursor, or after the end of the selection, stays.
  if (end > 0)
    gtk_editable_delete_text(GTK_EDITABLE(entry), 0, end);
  return TRUE;
}

// Tab completes instead of leaving: the entry keeps the focus.
static void tab_complete(FolvanPathEntry *entry)
{
  GtkEditable *editable = GTK_EDITABLE(entry);
  const gint length = gint(g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(entry)), -1));
  // A proposed tail is simply accepted, and a cursor inside the text or a selection only moves to
  // the end; completion itself runs when the cursor is already there with nothing selected.
  if (!entry->completion_selected && gtk_editable_get_position(editable) == length &&
      !gtk_editable_get_selection_bounds(editable, nullptr, nullptr))
    complete_common_prefix(entry, FALSE);
  // Without the flag the move could make cursor_moved() accept the tail and parse, only for
  // parse() to run again below. That last call is needed, since text added by the completion was
  // not parsed.
  entry->changing = TRUE;
  gtk_editable_set_position(editable, -1);
  entry->changing = FALSE;
  entry->completion_selected = FALSE;
  parse(entry);
}

// Focus leaving forwards without Ctrl is a Tab too.
static gboolean folvan_path_entry_focus(GtkWidget *widget, GtkDirectionType direction)
{
  GdkModifierType state = GdkModifierType(0);
  gtk_get_current_event_state(&state);
  // An entry that does not have the focus yet passes this on to GTK, so tabbing into it works;
  // Ctrl+Tab is the way out forwards.
  if (!gtk_widget_is_focus(widget) || direction != GTK_DIR_TAB_FORWARD ||
      (state & GDK_CONTROL_MASK) != 0)
    return GTK_WIDGET_CLASS(folvan_path_entry_parent_class)->focus(widget, direction);
  tab_complete(FOLVAN_PATH_ENTRY(widget));
  return TRUE;
}

// Connected before the completion's own handler, which would pass a Tab on to the focus
// chain, and toolbars let no Tab stay inside them.
static gboolean key_pressed(GtkWidget *widget, GdkEventKey *event, gpointer)
{
  if ((event->keyval != GDK_Tab && event->keyval != GDK_KP_Tab) ||
      (event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0)
    return FALSE;
  // TRUE ends the emission before the completion's handler sees the key.
  tab_complete(FOLVAN_PATH_ENTRY(widget));
  return TRUE;
}

// Ctrl+click on a component goes to the folder that ends with it.
static gboolean folvan_path_entry_button_press(GtkWidget *widget, GdkEventButton *event)
{
  // The parent runs first because it places the cursor, whose position tells which component was
  // clicked.
  const gboolean handled =
      GTK_WIDGET_CLASS(folvan_path_entry_parent_class)->button_press_event(widget, event);
  if (event->type != GDK_BUTTON_PRESS || event->button != 1 ||
      (event->state & GDK_CONTROL_MASK) == 0 ||
      event->window != gtk_entry_get_text_window(GTK_ENTRY(widget)))
    return handled;
  FolvanPathEntry *entry = FOLVAN_PATH_ENTRY(widget);
  const std::u32string text = characters(entry);
  const gint n = gint(text.size());
  gint slash = gtk_editable_get_position(GTK_EDITABLE(widget));
  // A click left of the root slash counts as one in the first component.
  if (slash == 0 && n > 0 && text[0] == U'/')
    slash = 1;
  while (slash < n && text[slash] != U'/')
    ++slash;
  gint rest = slash;
  while (rest < n && text[rest] == U'/')
    ++rest;
  // No component follows the clicked one, so the text already ends there and is left alone.
  if (slash >= n || rest >= n)
    return TRUE;
  // In "/home/user/docs", a click inside "home" finds the slash at 5 and deletes from 6, leaving
  // "/home/". The deletion is parsed through text_changed(), so the current file is up to date
  // before the activation.
  gtk_editable_delete_text(GTK_EDITABLE(widget), slash + 1, -1);
  gtk_widget_activate(widget);
  return TRUE;
}

static void folvan_path_entry_activate(GtkEntry *entry)
{
  FolvanPathEntry *path_entry = FOLVAN_PATH_ENTRY(entry);
  if (path_entry->completion_selected)
    gtk_editable_set_position(GTK_EDITABLE(entry), -1); /* accepts it and parses */
  GTK_ENTRY_CLASS(folvan_path_entry_parent_class)->activate(entry);
}

static void folvan_path_entry_style_set(GtkWidget *widget, GtkStyle *previous)
{
  GTK_WIDGET_CLASS(folvan_path_entry_parent_class)->style_set(widget, previous);
  // Both the "icon-size" style property and the stock error icon depend on the theme, so the icon
  // is made again.
  update_icon(FOLVAN_PATH_ENTRY(widget));
}

static void folvan_path_entry_get_property(GObject *object, guint prop_id, GValue *value,
                                           GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_CURRENT_FILE:
    g_value_set_object(value, FOLVAN_PATH_ENTRY(object)->current_file);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_path_entry_set_property(GObject *object, guint prop_id, const GValue *value,
                                           GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_CURRENT_FILE:
    // Goes through the setter, so the text changes along with the file.
    folvan_path_entry_set_current_file(FOLVAN_PATH_ENTRY(object),
                                       FOLVAN_FILE(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_path_entry_finalize(GObject *object)
{
  FolvanPathEntry *entry = FOLVAN_PATH_ENTRY(object);
  // The idle call holds no reference to the entry and must not run after it is freed.
  if (entry->idle_id != 0)
    g_source_remove(entry->idle_id);
  if (entry->drag_file != nullptr)
    g_object_unref(entry->drag_file);
  // The file is taken out through its function so that its "changed" handler is disconnected.
  // Clearing the folder still uses the model, so the model is released after it.
  take_current_file(entry, FilePtr());
  take_current_folder(entry, FilePtr());
  g_object_unref(entry->model);
  g_object_unref(entry->icon_factory);
  G_OBJECT_CLASS(folvan_path_entry_parent_class)->finalize(object);
}

static void folvan_path_entry_init(FolvanPathEntry *entry)
{
  entry->icon_factory = folvan_icon_factory_get_default();
  // Handlers run in the order they were connected, so this has to stay above setup_completion(),
  // which makes GTK connect its own key handler.
  g_signal_connect(entry, "key-press-event", G_CALLBACK(key_pressed), nullptr);
  setup_completion(entry);
  // Runs after the default handler, when the new text is already in the entry.
  g_signal_connect_after(entry, "insert-text", G_CALLBACK(text_inserted), entry);
  g_signal_connect(entry, "changed", G_CALLBACK(text_changed), entry);
  g_signal_connect(entry, "focus-in-event", G_CALLBACK(focus_in), entry);
  g_signal_connect(entry, "notify::cursor-position", G_CALLBACK(cursor_moved), entry);
  g_signal_connect(entry, "notify::selection-bound", G_CALLBACK(cursor_moved), entry);
  // Connected after the default handlers, so the file's icon and data are set last.
  g_signal_connect_after(entry, "drag-begin", G_CALLBACK(icon_drag_begin), entry);
  g_signal_connect_after(entry, "drag-data-get", G_CALLBACK(icon_drag_data_get), entry);
  g_signal_connect(entry, "drag-end", G_CALLBACK(icon_drag_end), entry);
  g_signal_connect(entry, "icon-release", G_CALLBACK(icon_released), entry);
  update_icon(entry);
}

static void folvan_path_entry_class_init(FolvanPathEntryClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_path_entry_get_property;
  object_class->set_property = folvan_path_entry_set_property;
  object_class->finalize = folvan_path_entry_finalize;
  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->focus = folvan_path_entry_focus;
  widget_class->button_press_event = folvan_path_entry_button_press;
  widget_class->style_set = folvan_path_entry_style_set;
  GTK_ENTRY_CLASS(klass)->activate = folvan_path_entry_activate;
  klass->delete_slash_word = folvan_path_entry_delete_slash_word;
  klass->delete_atom = folvan_path_entry_delete_atom;
  klass->delete_line_to = folvan_path_entry_delete_line_to;

  // With explicit notification, setting the property announces nothing by itself;
  // take_current_file() does so when the file really differs.
  props[PROP_CURRENT_FILE] = g_param_spec_object(
      "current-file", "current-file", "current-file", FOLVAN_TYPE_FILE,
      GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY));
  g_object_class_install_properties(object_class, N_PROPS, props);

  gtk_widget_class_install_style_property(
      widget_class, g_param_spec_int("icon-size", _("Icon size"),
                                     _("The icon size for the path entry"), 1, G_MAXINT,
                                     kDefaultIconSize,
                                     GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));

  static const struct {
    const char *name;
    glong offset;
    guint key;
    GdkModifierType mods;
  } kActions[] = {
      {"delete-slash-word", G_STRUCT_OFFSET(FolvanPathEntryClass, delete_slash_word), GDK_w,
       GDK_CONTROL_MASK},
      {"delete-atom", G_STRUCT_OFFSET(FolvanPathEntryClass, delete_atom), GDK_BackSpace,
       GdkModifierType(0)},
      {"delete-line-to", G_STRUCT_OFFSET(FolvanPathEntryClass, delete_line_to), GDK_u,
       GDK_CONTROL_MASK},
  };
  GtkBindingSet *set = gtk_binding_set_by_class(klass);
  for (guint i = 0; i < G_N_ELEMENTS(kActions); ++i) {
    // i serves as both table row and signal id index. The accumulator ends the emission at the
    // first handler that returns TRUE, and G_SIGNAL_ACTION marks the signals as fit to be emitted
    // from a key binding.
    signals[i] = g_signal_new(kActions[i].name, G_TYPE_FROM_CLASS(klass),
                              GSignalFlags(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
                              guint(kActions[i].offset), g_signal_accumulator_true_handled,
                              nullptr, nullptr, G_TYPE_BOOLEAN, 0);
    gtk_binding_entry_add_signal(set, kActions[i].key, kActions[i].mods, kActions[i].name, 0);
  }
  // Kept out of the table because it has no key and returns nothing.
  signals[POPUP_FOLDER_MENU] = g_signal_new(
      "popup-folder-menu", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET(FolvanPathEntryClass, popup_folder_menu), nullptr, nullptr,
      g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

/* ---- public ---------------------------------------------------------------------------------- */

GtkWidget *folvan_path_entry_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_PATH_ENTRY, nullptr));
}

FolvanFile *folvan_path_entry_get_current_file(FolvanPathEntry *entry)
{
  g_return_val_if_fail(FOLVAN_IS_PATH_ENTRY(entry), nullptr);
  return entry->current_file;
}

void folvan_path_entry_set_current_file(FolvanPathEntry *entry, FolvanFile *current_file)
{
  g_return_if_fail(FOLVAN_IS_PATH_ENTRY(entry));
  g_return_if_fail(current_file == nullptr || FOLVAN_IS_FILE(current_file));
  // The file is not stored directly: the current file afterwards is the one parse() finds for the
  // text.
  set_text_from_file(entry, current_file);
}

// Returns new text that the caller frees. parse() is its counterpart and must be able to read each
// form given here.
gchar *folvan_path_entry_text_for_file(FolvanFile *file)
{
  if (file == nullptr)
    return g_strdup("");
  FolvanVfsPath *path = folvan_file_get_path(file);
  // A trashed file is shown by its URI instead of a local path.
  if (folvan_file_is_trashed(file))
    return folvan_vfs_path_dup_uri(path);
  CharPtr name(folvan_vfs_path_dup_string(path));
  // An entry holds only UTF-8, so a name in another encoding is shown as a URI, which can carry
  // its bytes.
  if (!g_utf8_validate(name.get(), -1, nullptr))
    return folvan_vfs_path_dup_uri(path);
  // The slash makes parse() complete among the folder's own files; the root already ends with one
  // and gets no second.
  if (folvan_file_is_directory(file) && !g_str_has_suffix(name.get(), "/"))
    return g_strconcat(name.get(), "/", nullptr);
  return name.release();
}

// The result is borrowed and lasts only until the next parse; it is NULL when the text gives no
// folder, as with a URI.
FolvanFile *_folvan_path_entry_get_current_folder(FolvanPathEntry *entry)
{
  g_return_val_if_fail(FOLVAN_IS_PATH_ENTRY(entry), nullptr);
  return entry->current_folder;
}

// Borrowed: these are the entry's own unfiltered rows, not the popup's selection of them.
GtkTreeModel *_folvan_path_entry_get_completion_model(FolvanPathEntry *entry)
{
  g_return_val_if_fail(FOLVAN_IS_PATH_ENTRY(entry), nullptr);
  return GTK_TREE_MODEL(entry->model);
}

gboolean _folvan_path_entry_get_completion_selected(FolvanPathEntry *entry)
{
  g_return_val_if_fail(FOLVAN_IS_PATH_ENTRY(entry), FALSE);
  return entry->completion_selected;
}
