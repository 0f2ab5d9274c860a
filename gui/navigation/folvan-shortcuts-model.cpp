// The shared shortcuts list. The bookmarks file is kept as its lines: a line the list shows
// is a slot that holds a bookmark row, every other line (remote locations, absent folders,
// text we cannot parse) is kept as it was read, byte for byte, at its place. Reordering
// bookmarks moves them between the slots, so the other lines never move; a bookmark nobody
// changed is written back as its original line. The file is rewritten through a temporary
// file that replaces it only once every byte is on disk. Instead of ignoring the next change
// event after our own write, a change event compares the file with what we last wrote or read:
// an outside edit that arrives right after our write is never lost.

#include "gui/navigation/folvan-shortcuts-model.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "vfs/io/folvan-vfs-monitor.h"
#include "vfs/io/folvan-vfs-volume-manager.h"

namespace {

// Merges the standard places, the removable volumes and the bookmarks into one flat list, in that
// order with a separator ahead of the bookmarks, which GTK reads as a tree model. Changes come
// from file signals, the volume manager, the watch on the home folder and the public edit
// functions, and reach the views through row_insert, row_remove, announce or, for a move, a
// reorder signal. Rows own their files and volumes, while lines point at bookmark rows, so the two
// have to change together. An edit updates both and then calls bookmarks_save.
enum class Kind { kSeparator = 0, kSystem = 1, kVolume = 2, kBookmark = 3 };

// The kind decides which pointers are set: a separator has none, a system row has a file, a volume
// row has a volume, and a bookmark has a file and perhaps a name. Rows live on the heap and keep
// their address while listed, which lets iterators and lines point at them.
struct Row {
  Kind kind;
  gchar *name = nullptr;             /* owned; the bookmark's own name */
  FolvanFile *file = nullptr;        /* owned, watched */
  FolvanVfsVolume *volume = nullptr; /* owned */
};

/* One line of the bookmarks file. */
struct Line {
  std::string text; /* as read (for a bookmark: valid while verbatim) */
  // Borrowed from the rows list. NULL marks a line that is written back from text, whatever
  // verbatim says.
  Row *row = nullptr;
  bool verbatim = true; /* a bookmark's line is still the one read */
};

FolvanShortcutsModel *g_default_model = nullptr; /* weak */

} // namespace

struct _FolvanShortcutsModel {
  GObject parent;
  // Picked once in init and not changed afterwards: it tells this model's iterators from those of
  // another model and does not mark a change of the list.
  gint stamp;
  // The containers are pointers because GObject hands out zeroed memory and runs no C++
  // constructors or destructors; init creates them and finalize deletes them.
  std::vector<Row *> *rows;
  std::vector<Line> *lines;
  // Whether the last line ends in a newline, kept so that a file read without one is written back
  // without one.
  bool trailing_newline;
  std::string *contents; /* the file as we last read or wrote it */
  // Volumes the manager has reported that are not removable or not present at the moment. A volume
  // in use by this model sits either here or in a row, with one reference held for it there.
  GList *hidden_volumes; /* owned references */
  FolvanVfsVolumeManager *manager;
  FolvanVfsMonitor *monitor;
  FolvanVfsMonitorHandle *home_watch;
  FolvanVfsPath *bookmarks_path;
};

struct _FolvanShortcutsModelClass {
  GObjectClass parent_class;
};

static void tree_model_init(GtkTreeModelIface *iface);
static void drag_source_init(GtkTreeDragSourceIface *iface);

G_DEFINE_TYPE_WITH_CODE(FolvanShortcutsModel, folvan_shortcuts_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, tree_model_init)
                            G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_DRAG_SOURCE, drag_source_init))

/* ---- rows ---- */

static gint row_index(FolvanShortcutsModel *self, const Row *row)
{
  // Compares addresses and reads nothing through row, so a row that is not listed simply gives -1.
  for (size_t i = 0; i < self->rows->size(); ++i)
    if ((*self->rows)[i] == row)
      return gint(i);
  return -1;
}

// Until init has inserted the separator this gives the end of the list, which is how the first
// volumes come to stand right below the places.
static gint separator_index(FolvanShortcutsModel *self)
{
  for (size_t i = 0; i < self->rows->size(); ++i)
    if ((*self->rows)[i]->kind == Kind::kSeparator)
      return gint(i);
  return gint(self->rows->size());
}

static void set_iter(FolvanShortcutsModel *self, GtkTreeIter *iter, Row *row)
{
  iter->stamp = self->stamp;
  iter->user_data = row;
}

static void announce(FolvanShortcutsModel *self, Row *row, bool inserted)
{
  GtkTreeIter iter;
  set_iter(self, &iter, row);
  // The path is looked up from the row, so the row has to be in the list already; a -1 would end
  // the index list at once and give an empty path.
  GtkTreePath *path = gtk_tree_path_new_from_indices(row_index(self, row), -1);
  if (inserted)
    gtk_tree_model_row_inserted(GTK_TREE_MODEL(self), path, &iter);
  else
    gtk_tree_model_row_changed(GTK_TREE_MODEL(self), path, &iter);
  gtk_tree_path_free(path);
}

static void file_changed(FolvanFile *file, FolvanShortcutsModel *self);
static void file_destroyed(FolvanFile *file, FolvanShortcutsModel *self);

// Takes over row and the references in it. The index may run from 0 up to the number of rows, the
// latter meaning an append. The row joins the list before it is announced, since a view may read
// it back during the signal.
static void row_insert(FolvanShortcutsModel *self, gint index, Row *row)
{
  if (row->file != nullptr) {
    folvan_file_watch(row->file);
    g_signal_connect(row->file, "changed", G_CALLBACK(file_changed), self);
    g_signal_connect(row->file, "destroy", G_CALLBACK(file_destroyed), self);
  }
  self->rows->insert(self->rows->begin() + index, row);
  announce(self, row, true);
}

// Undoes what row_insert set up. The handlers go first, so that unwatching or releasing the file
// cannot call back into a row that is being freed. The "changed" handler of a volume is left
// connected, because a hidden volume still has to report its return; volumes_removed and finalize
// disconnect it.
static void row_free(FolvanShortcutsModel *self, Row *row)
{
  if (row->file != nullptr) {
    g_signal_handlers_disconnect_by_data(row->file, self);
    folvan_file_unwatch(row->file);
    g_object_unref(row->file);
  }
  if (row->volume != nullptr)
    g_object_unref(row->volume);
  g_free(row->name);
  delete row;
}

/* Takes row out of the list, announcing it, and frees it. */
static void row_remove(FolvanShortcutsModel *self, Row *row)
{
  // The index has to be taken before the erase, and GTK expects row-deleted after the row has left
  // the model, with the path it used to have. Freeing comes last, once the handlers of that signal
  // have run.
  const gint index = row_index(self, row);
  /* the stamp stays: the iterators of the other rows persist */
  self->rows->erase(self->rows->begin() + index);
  GtkTreePath *path = gtk_tree_path_new_from_indices(index, -1);
  gtk_tree_model_row_deleted(GTK_TREE_MODEL(self), path);
  gtk_tree_path_free(path);
  row_free(self, row);
}

/* ---- the bookmarks file ---- */

static Line *line_of(FolvanShortcutsModel *self, const Row *row)
{
  // The result points into the vector, so it holds until lines next grows or shrinks. A row
  // without a line, such as a place or a volume, gives NULL.
  for (Line &line : *self->lines)
    if (line.row == row)
      return &line;
  return nullptr;
}

static std::string line_text(const Line &line)
{
  if (line.row == nullptr || line.verbatim)
    return line.text;
  // An added or renamed bookmark is rebuilt from its row: a folder with the URI U and the name
  // Work gives "U Work", and without a name just "U".
  folvan::CharPtr uri(folvan_vfs_path_dup_uri(folvan_file_get_path(line.row->file)));
  std::string text = uri.get();
  if (line.row->name != nullptr)
    text += std::string(" ") + line.row->name;
  return text;
}

static std::string file_contents(FolvanShortcutsModel *self)
{
  std::string out;
  for (size_t i = 0; i < self->lines->size(); ++i) {
    out += line_text((*self->lines)[i]);
    // Newlines go between the lines, and after the last one if trailing_newline says so: lines a
    // and b give "a\nb\n" with it and "a\nb" without. No lines give an empty text either way.
    if (i + 1 < self->lines->size() || self->trailing_newline)
      out += '\n';
  }
  return out;
}

/* Writes all of data to fd; FALSE with errno set. */
static bool write_all(int fd, std::string_view data)
{
  // write may take fewer bytes than it was offered: if 4 of 10 are taken, the loop goes on with
  // the remaining 6. An interrupted call is repeated.
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // A return of zero does not set errno, so a value is put there for the caller's message.
      if (n == 0)
        errno = ENOSPC;
      return false;
    }
    data.remove_prefix(size_t(n));
  }
  return true;
}

/* Replaces the file with the lines, unless it holds them already; on any failure the old file
 * stays and the temporary one goes. */
static void bookmarks_save(FolvanShortcutsModel *self)
{
  const std::string contents = file_contents(self);
  if (contents == *self->contents)
    return;
  folvan::CharPtr filename(folvan_vfs_path_dup_string(self->bookmarks_path));
  // The temporary file lies next to the real one so that rename stays within one filesystem and
  // swaps the file in a single step. g_mkstemp_full fills in the six X in place, which is why it
  // gets writable data.
  std::string tmp = std::string(filename.get()) + ".XXXXXX";
  const int fd = g_mkstemp_full(tmp.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    g_warning("Failed to open `%s' for writing: %s", tmp.c_str(), g_strerror(errno));
    return;
  }
  /* the file stays as readable as it was */
  struct stat st;
  // Without an old file stat fails, and the new one keeps the 0600 it was created with.
  if (stat(filename.get(), &st) == 0)
    fchmod(fd, st.st_mode & 07777);
  // The data is synced before the rename, so that a crash cannot leave the real name on a file
  // whose bytes had not reached the disk. errno is saved at once because close may overwrite it.
  bool ok = write_all(fd, contents) && fsync(fd) == 0;
  int saved = errno;
  // close can report a failed write too. Its error counts if nothing failed earlier, so the
  // message names the first cause.
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && rename(tmp.c_str(), filename.get()) != 0) {
    ok = false;
    saved = errno;
  }
  // contents is not updated on this way out, so the next save still sees a difference and tries
  // again.
  if (!ok) {
    g_warning("Failed to write `%s': %s", filename.get(), g_strerror(saved));
    g_unlink(tmp.c_str());
    return;
  }
  *self->contents = contents;
}

/* New bookmark row for a line that names an existing folder, or NULL. */
static Row *row_for_line(std::string_view line)
{
  auto space = [](char c) { return g_ascii_isspace(c) != 0; };
  // The line is split at its first inner whitespace: "  U  My docs " gives the location U and the
  // name "My docs", with the space inside the name kept. A carriage return at the end counts as
  // whitespace and is cut off.
  while (!line.empty() && space(line.front()))
    line.remove_prefix(1);
  while (!line.empty() && space(line.back()))
    line.remove_suffix(1);
  size_t end = 0;
  while (end < line.size() && !space(line[end]))
    ++end;
  if (end == 0)
    return nullptr;
  const std::string location(line.substr(0, end));
  std::string_view rest = line.substr(end);
  while (!rest.empty() && space(rest.front()))
    rest.remove_prefix(1);
  folvan::PathPtr path(folvan_vfs_path_new(location.c_str(), nullptr));
  if (!path)
    return nullptr;
  FolvanFile *file = folvan_file_get_for_path(path.get(), nullptr);
  if (file == nullptr)
    return nullptr;
  if (!folvan_file_is_directory(file)) {
    g_object_unref(file);
    return nullptr;
  }
  Row *row = new Row{Kind::kBookmark};
  // The file reference moves into the row. The watch and the handlers are added later by
  // row_insert, so a row that is dropped before that must not go through row_free.
  row->file = file;
  row->name = rest.empty() ? nullptr : g_strndup(rest.data(), rest.size());
  return row;
}

static Row *row_of_file(FolvanShortcutsModel *self, FolvanFile *file);

static void bookmarks_load(FolvanShortcutsModel *self)
{
  folvan::CharPtr filename(folvan_vfs_path_dup_string(self->bookmarks_path));
  gchar *data = nullptr;
  gsize length = 0;
  // Clears the lines but not the rows, so the old bookmark rows must be gone before a second load.
  // If the file cannot be read the list stays empty with trailing_newline set, and the first
  // bookmark added is then written with a newline after it.
  self->lines->clear();
  self->contents->clear();
  self->trailing_newline = true;
  if (!g_file_get_contents(filename.get(), &data, &length, nullptr))
    return;
  self->contents->assign(data, length);
  g_free(data);
  std::string_view text(*self->contents);
  self->trailing_newline = text.empty() || text.back() == '\n';
  // The final newline ends the last line and does not begin another: "a\nb\n" gives the two lines
  // a and b. A lone "\n" gives one empty line, which is why the next test looks at contents and
  // not at text.
  if (!text.empty() && text.back() == '\n')
    text.remove_suffix(1);
  if (self->contents->empty())
    return;
  for (;;) {
    const size_t end = text.find('\n');
    const std::string_view piece = text.substr(0, end);
    Line line;
    line.text = std::string(piece);
    line.row = row_for_line(piece);
    /* a folder listed already (a place, an earlier line) keeps its line but gets no second row */
    if (line.row != nullptr && row_of_file(self, line.row->file) != nullptr) {
      g_object_unref(line.row->file); /* never watched: it was not inserted */
      g_free(line.row->name);
      delete line.row;
      line.row = nullptr;
    }
    // The line is stored before its row is inserted, so that line_of already finds it while the
    // row is being announced. It has been moved from, hence the access through back().
    self->lines->push_back(std::move(line));
    if (self->lines->back().row != nullptr)
      row_insert(self, gint(self->rows->size()), self->lines->back().row);
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
}

static void bookmarks_reload(FolvanShortcutsModel *self)
{
  // Walks backwards so that a removal does not shift the indices still to be visited. The lines
  // keep the addresses of the freed rows until bookmarks_load clears them, so nothing may read
  // through line.row in between.
  for (gint i = gint(self->rows->size()) - 1; i >= 0; --i)
    if ((*self->rows)[i]->kind == Kind::kBookmark)
      row_remove(self, (*self->rows)[i]);
  bookmarks_load(self);
}

/* The home folder is watched rather than the file, which a rewrite replaces: a new file
 * comes as an event on its name, a write into it as a change of the folder. */
static void home_changed(FolvanVfsMonitor *, FolvanVfsMonitorHandle *, FolvanVfsMonitorEvent,
                         FolvanVfsPath *home, FolvanVfsPath *event_path, gpointer data)
{
  FolvanShortcutsModel *self = FOLVAN_SHORTCUTS_MODEL(data);
  // Events about other files in the home folder end here, before anything is read. An absent
  // bookmarks file reads as empty text below, so deleting a file that had content takes its
  // bookmarks out of the list.
  if (!folvan_vfs_path_equal(event_path, self->bookmarks_path)
      && !folvan_vfs_path_equal(event_path, home))
    return;
  folvan::CharPtr filename(folvan_vfs_path_dup_string(self->bookmarks_path));
  gchar *now = nullptr;
  gsize length = 0;
  std::string current;
  if (g_file_get_contents(filename.get(), &now, &length, nullptr))
    current.assign(now, length);
  g_free(now);
  /* our own rewrite, or a change that changed nothing */
  if (current == *self->contents)
    return;
  bookmarks_reload(self);
}

/* A row's folder went away or is no longer a folder: the row goes, a bookmark's line stays
 * as an absent folder's line. */
static void row_lost(FolvanShortcutsModel *self, Row *row)
{
  // The text is fixed while the row and its file still exist, since line_text may have to build it
  // from them. Once line->row is NULL that text is what gets written. Nothing is saved here, and a
  // folder that comes back regains its row at the next load.
  if (Line *line = line_of(self, row)) {
    line->text = line_text(*line);
    line->row = nullptr;
  }
  row_remove(self, row);
}

static Row *row_of_file(FolvanShortcutsModel *self, FolvanFile *file)
{
  // Compares file objects by address, not by path. A NULL file would match the separator or a
  // volume row, so callers pass a real one.
  for (Row *row : *self->rows)
    if (row->file == file)
      return row;
  return nullptr;
}

static void file_changed(FolvanFile *file, FolvanShortcutsModel *self)
{
  Row *row = row_of_file(self, file);
  if (row == nullptr)
    return;
  // A file that is still a folder may have changed what the row shows, such as its display name,
  // so the views are told to read the row again.
  if (!folvan_file_is_directory(file))
    row_lost(self, row);
  else
    announce(self, row, false);
}

static void file_destroyed(FolvanFile *file, FolvanShortcutsModel *self)
{
  if (Row *row = row_of_file(self, file))
    row_lost(self, row);
}

/* ---- volumes ---- */

static Row *row_of_volume(FolvanShortcutsModel *self, FolvanVfsVolume *volume)
{
  for (Row *row : *self->rows)
    if (row->volume == volume)
      return row;
  return nullptr;
}

static void volume_changed(FolvanVfsVolume *volume, FolvanShortcutsModel *self)
{
  Row *row = row_of_volume(self, volume);
  // What the volume should have is compared with what it has: a missing row is created, an
  // unwanted one is hidden, a wanted one is announced as changed, and a hidden volume that stays
  // hidden needs nothing.
  const bool shown = folvan_vfs_volume_is_removable(volume) && folvan_vfs_volume_is_present(volume);
  if (row == nullptr && shown) {
    GList *link = g_list_find(self->hidden_volumes, volume);
    // A volume that is not on the hidden list has no reference here that the new row could take
    // over.
    if (link == nullptr)
      return;
    self->hidden_volumes = g_list_delete_link(self->hidden_volumes, link);
    Row *fresh = new Row{Kind::kVolume};
    fresh->volume = volume; /* takes the hidden list's reference */
    row_insert(self, separator_index(self), fresh);
  } else if (row != nullptr && shown) {
    announce(self, row, false);
  } else if (row != nullptr) {
    // The hidden list takes its own reference before row_remove drops the one of the row, so the
    // volume stays alive in between.
    self->hidden_volumes = g_list_prepend(self->hidden_volumes, g_object_ref(volume));
    row_remove(self, row);
  }
}

static void volumes_added(FolvanVfsVolumeManager *, GList *volumes, FolvanShortcutsModel *self)
{
  for (GList *l = volumes; l != nullptr; l = l->next) {
    FolvanVfsVolume *volume = FOLVAN_VFS_VOLUME(l->data);
    // A new volume starts out hidden. Calling the change handler by hand then gives it a row if it
    // qualifies, so that first showing and later showing take the same path.
    self->hidden_volumes = g_list_prepend(self->hidden_volumes, g_object_ref(volume));
    g_signal_connect(volume, "changed", G_CALLBACK(volume_changed), self);
    volume_changed(volume, self);
  }
}

static void volumes_removed(FolvanVfsVolumeManager *, GList *volumes, FolvanShortcutsModel *self)
{
  for (GList *l = volumes; l != nullptr; l = l->next) {
    FolvanVfsVolume *volume = FOLVAN_VFS_VOLUME(l->data);
    g_signal_handlers_disconnect_by_data(volume, self);
    // A shown volume loses its reference along with its row; one on the hidden list has it dropped
    // by hand.
    if (Row *row = row_of_volume(self, volume)) {
      row_remove(self, row);
    } else if (GList *link = g_list_find(self->hidden_volumes, volume)) {
      self->hidden_volumes = g_list_delete_link(self->hidden_volumes, link);
      g_object_unref(volume);
    }
  }
}

/* ---- the object ---- */

static void folvan_shortcuts_model_init(FolvanShortcutsModel *self)
{
  self->stamp = g_random_int();
  self->rows = new std::vector<Row *>;
  self->lines = new std::vector<Line>;
  self->contents = new std::string;
  self->trailing_newline = true;

  self->manager = folvan_vfs_volume_manager_get_default();
  g_signal_connect(self->manager, "volumes-added", G_CALLBACK(volumes_added), self);
  g_signal_connect(self->manager, "volumes-removed", G_CALLBACK(volumes_removed), self);

  folvan::PathPtr home(folvan_vfs_path_get_for_home());
  folvan::PathPtr trash(folvan_vfs_path_get_for_trash());
  folvan::PathPtr desktop(folvan_vfs_path_relative(home.get(), "Desktop"));
  folvan::PathPtr root(folvan_vfs_path_get_for_root());
  // A place for which no file can be had is left out, so the number of places is not fixed. Other
  // code therefore finds the separator by its kind and not by a known index.
  for (FolvanVfsPath *path : {home.get(), trash.get(), desktop.get(), root.get()}) {
    FolvanFile *file = folvan_file_get_for_path(path, nullptr);
    if (file == nullptr)
      continue;
    Row *row = new Row{Kind::kSystem};
    row->file = file;
    row_insert(self, gint(self->rows->size()), row);
  }

  /* newest first in the manager: the oldest gets its row first */
  GList *volumes = g_list_reverse(g_list_copy(folvan_vfs_volume_manager_get_volumes(self->manager)));
  volumes_added(self->manager, volumes, self);
  g_list_free(volumes);

  // From here on separator_index finds a real row. Later volumes are inserted at its index and
  // push it down, while bookmarks are added below it.
  row_insert(self, gint(self->rows->size()), new Row{Kind::kSeparator});

  self->bookmarks_path = folvan_vfs_path_relative(home.get(), ".gtk-bookmarks");
  self->monitor = folvan_vfs_monitor_get_default();
  // The watch is set up before the file is read, so that an edit made in between is reported and
  // not missed.
  self->home_watch = folvan_vfs_monitor_add_directory(self->monitor, home.get(), home_changed, self);
  bookmarks_load(self);
}

static void folvan_shortcuts_model_finalize(GObject *object)
{
  FolvanShortcutsModel *self = FOLVAN_SHORTCUTS_MODEL(object);
  if (g_default_model == self)
    g_default_model = nullptr;
  folvan_vfs_monitor_remove(self->monitor, self->home_watch);
  g_object_unref(self->monitor);
  // The rows are freed without being announced. row_free leaves the volume handlers connected, so
  // they are disconnected here while the row still holds its volume.
  for (Row *row : *self->rows) {
    if (row->volume != nullptr)
      g_signal_handlers_disconnect_by_data(row->volume, self);
    row_free(self, row);
  }
  for (GList *l = self->hidden_volumes; l != nullptr; l = l->next) {
    g_signal_handlers_disconnect_by_data(l->data, self);
    g_object_unref(l->data);
  }
  g_list_free(self->hidden_volumes);
  g_signal_handlers_disconnect_by_data(self->manager, self);
  g_object_unref(self->manager);
  folvan_vfs_path_unref(self->bookmarks_path);
  delete self->rows;
  delete self->lines;
  delete self->contents;
  G_OBJECT_CLASS(folvan_shortcuts_model_parent_class)->finalize(object);
}

static void folvan_shortcuts_model_class_init(FolvanShortcutsModelClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_shortcuts_model_finalize;
}

/* ---- tree model ---- */

#define ITER_ROW(iter) (static_cast<Row *>((iter)->user_data))

static GtkTreeModelFlags tm_get_flags(GtkTreeModel *)
{
  // An iterator holds the address of its row, which inserting, moving or removing other rows
  // leaves alone. Keeping rows by value in the vector would break this promise.
  return GtkTreeModelFlags(GTK_TREE_MODEL_ITERS_PERSIST | GTK_TREE_MODEL_LIST_ONLY);
}

static gint tm_get_n_columns(GtkTreeModel *) { return FOLVAN_SHORTCUTS_MODEL_N_COLUMNS; }

static GType tm_get_column_type(GtkTreeModel *, gint column)
{
  switch (column) {
  case FOLVAN_SHORTCUTS_MODEL_COLUMN_NAME:
    return G_TYPE_STRING;
  case FOLVAN_SHORTCUTS_MODEL_COLUMN_FILE:
    return FOLVAN_TYPE_FILE;
  case FOLVAN_SHORTCUTS_MODEL_COLUMN_VOLUME:
    return FOLVAN_VFS_TYPE_VOLUME;
  case FOLVAN_SHORTCUTS_MODEL_COLUMN_MUTABLE:
  case FOLVAN_SHORTCUTS_MODEL_COLUMN_SEPARATOR:
    return G_TYPE_BOOLEAN;
  default:
    g_return_val_if_reached(G_TYPE_INVALID);
  }
}

static gboolean tm_get_iter(GtkTreeModel *model, GtkTreeIter *iter, GtkTreePath *path)
{
  FolvanShortcutsModel *self = FOLVAN_SHORTCUTS_MODEL(model);
  g_return_val_if_fail(gtk_tree_path_get_depth(path) > 0, FALSE);
  const gint index = gtk_tree_path_get_indices(path)[0];
  if (gtk_tree_path_get_depth(path) != 1 || index < 0 || index >= gint(self->rows->size()))
    return FALSE;
  set_iter(self, iter, (*self->rows)[index]);
  return TRUE;
}

static GtkTreePath *tm_get_path(GtkTreeModel *model, GtkTreeIter *iter)
{
  FolvanShortcutsModel *self = FOLVAN_SHORTCUTS_MODEL(model);
  g_return_val_if_fail(iter->stamp == self->stamp, nullptr);
  const gint index = row_index(self, ITER_ROW(iter));
  return index < 0 ? nullptr : gtk_tree_path_new_from_indices(index, -1);
}

/* New reference to the file a volume row opens, or NULL. */
static FolvanFile *volume_file(FolvanVfsVolume *volume)
{
  // The mount point is asked for at each read and not kept in the row, so mounting needs no update
  // of the row's data.
  FolvanVfsPath *point = folvan_vfs_volume_get_mount_point(volume);
  return point != nullptr ? folvan_file_get_for_path(point, nullptr) : nullptr;
}

static void tm_get_value(GtkTreeModel *model, GtkTreeIter *iter, gint column, GValue *value)
{
  FolvanShortcutsModel *self = FOLVAN_SHORTCUTS_MODEL(model);
  g_return_if_fail(iter->stamp == self->stamp);
  // Reads through the iterator's pointer without looking it up in the list, so the iterator has to
  // name a row that is still there.
  const Row *row = ITER_ROW(iter);
  g_value_init(value, tm_get_column_type(model, column));
  switch (column) {
  case FOLVAN_SHORTCUTS_MODEL_COLUMN_NAME:
    // A volume shows its own name, a bookmark the name given to it, and another file row its
    // display name. The separator gets an empty string, so the column holds a string for it too.
    if (row->volume != nullptr)
      g_value_set_string(value, folvan_vfs_volume_get_name(row->volume));
    else if (row->name != nullptr)
      g_value_set_string(value, row->name);
    else if (row->file != nullptr)
      g_value_set_string(value, folvan_file_get_display_name(row->file));
    else
      g_value_set_static_string(value, "");
    break;
  case FOLVAN_SHORTCUTS_MODEL_COLUMN_FILE:
    if (row->file != nullptr)
      g_value_set_object(value, row->file);
    else if (row->volume != nullptr)
      g_value_take_object(value, volume_file(row->volume));
    break;
  case FOLVAN_SHORTCUTS_MODEL_COLUMN_VOLUME:
    g_value_set_object(value, row->volume);
    break;
  case FOLVAN_SHORTCUTS_MODEL_COLUMN_MUTABLE:
    g_value_set_boolean(value, row->kind == Kind::kBookmark);
    break;
  case FOLVAN_SHORTCUTS_MODEL_COLUMN_SEPARATOR:
    g_value_set_boolean(value, row->kind == Kind::kSeparator);
    break;
  default:
    break;
  }
}

static gboolean tm_iter_next(GtkTreeModel *model, GtkTreeIter *iter)
{
  FolvanShortcutsModel *self = FOLVAN_SHORTCUTS_MODEL(model);
  g_return_val_if_fail(iter->stamp == self->stamp, FALSE);
  const gint index = row_index(self, ITER_ROW(iter));
  if (index < 0 || index + 1 >= gint(self->rows->size()))
    return FALSE;
  iter->user_data = (*self->rows)[index + 1];
  return TRUE;
}

static gboolean tm_iter_nth_child(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *parent,
                                  gint n)
{
  FolvanShortcutsModel *self = FOLVAN_SHORTCUTS_MODEL(model);
  // The list is flat: any parent means there is no such child, and n counts the rows from 0.
  if (parent != nullptr || n < 0 || n >= gint(self->rows->size()))
    return FALSE;
  set_iter(self, iter, (*self->rows)[n]);
  return TRUE;
}

static gboolean tm_iter_children(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *parent)
{
  return tm_iter_nth_child(model, iter, parent, 0);
}

static gboolean tm_iter_has_child(GtkTreeModel *, GtkTreeIter *) { return FALSE; }

static gint tm_iter_n_children(GtkTreeModel *model, GtkTreeIter *iter)
{
  return iter == nullptr ? gint(FOLVAN_SHORTCUTS_MODEL(model)->rows->size()) : 0;
}

static gboolean tm_iter_parent(GtkTreeModel *, GtkTreeIter *, GtkTreeIter *) { return FALSE; }

static void tree_model_init(GtkTreeModelIface *iface)
{
  iface->get_flags = tm_get_flags;
  iface->get_n_columns = tm_get_n_columns;
  iface->get_column_type = tm_get_column_type;
  iface->get_iter = tm_get_iter;
  iface->get_path = tm_get_path;
  iface->get_value = tm_get_value;
  iface->iter_next = tm_iter_next;
  iface->iter_children = tm_iter_children;
  iface->iter_has_child = tm_iter_has_child;
  iface->iter_n_children = tm_iter_n_children;
  iface->iter_nth_child = tm_iter_nth_child;
  iface->iter_parent = tm_iter_parent;
}

/* The view moves rows itself; the model only says which may go. */
static gboolean ds_row_draggable(GtkTreeDragSource *source, GtkTreePath *path)
{
  FolvanShortcutsModel *self = FOLVAN_SHORTCUTS_MODEL(source);
  const gint index = gtk_tree_path_get_indices(path)[0];
  return index >= 0 && index < gint(self->rows->size())
         && (*self->rows)[index]->kind == Kind::kBookmark;
}

static gboolean ds_drag_data_get(GtkTreeDragSource *, GtkTreePath *, GtkSelectionData *)
{
  return FALSE;
}

static gboolean ds_drag_data_delete(GtkTreeDragSource *, GtkTreePath *) { return FALSE; }

static void drag_source_init(GtkTreeDragSourceIface *iface)
{
  iface->row_draggable = ds_row_draggable;
  iface->drag_data_get = ds_drag_data_get;
  iface->drag_data_delete = ds_drag_data_delete;
}

/* ---- public ---- */

FolvanShortcutsModel *folvan_shortcuts_model_get_default(void)
{
  // The first caller gets the reference the object was created with, and later ones get one more
  // each. The static pointer holds none, so the model goes away with its last user, and finalize
  // clears the pointer for the next call to build a new one.
  if (g_default_model != nullptr)
    return FOLVAN_SHORTCUTS_MODEL(g_object_ref(g_default_model));
  g_default_model = FOLVAN_SHORTCUTS_MODEL(g_object_new(FOLVAN_TYPE_SHORTCUTS_MODEL, nullptr));
  return g_default_model;
}

gboolean folvan_shortcuts_model_iter_for_file(FolvanShortcutsModel *model, FolvanFile *file,
                                              GtkTreeIter *iter)
{
  g_return_val_if_fail(FOLVAN_IS_SHORTCUTS_MODEL(model), FALSE);
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  for (Row *row : *model->rows) {
    // A mounted volume also matches by its mount point, since its row has no file of its own. The
    // first match in row order wins.
    bool match = row->file == file;
    if (!match && row->volume != nullptr && folvan_vfs_volume_is_mounted(row->volume)) {
      FolvanVfsPath *point = folvan_vfs_volume_get_mount_point(row->volume);
      match = point != nullptr && folvan_vfs_path_equal(point, folvan_file_get_path(file));
    }
    if (match) {
      if (iter != nullptr)
        set_iter(model, iter, row);
      return TRUE;
    }
  }
  return FALSE;
}

gboolean folvan_shortcuts_model_drop_possible(FolvanShortcutsModel *model, GtkTreePath *path)
{
  g_return_val_if_fail(FOLVAN_IS_SHORTCUTS_MODEL(model), FALSE);
  g_return_val_if_fail(gtk_tree_path_get_depth(path) > 0, FALSE);
  const gint index = gtk_tree_path_get_indices(path)[0];
  // One past the last row means a drop at the end, which also works while there are no bookmarks.
  // With the separator at 5 and bookmarks at 6 and 7, the positions 6, 7 and 8 are accepted.
  if (index == gint(model->rows->size()))
    return TRUE;
  return index >= 0 && index < gint(model->rows->size())
         && (*model->rows)[index]->kind == Kind::kBookmark;
}

/* The row index of path moved into the bookmarks: below the separator, at most one past the
 * last row. */
static gint bookmark_position(FolvanShortcutsModel *model, GtkTreePath *path)
{
  // With the separator at 5 and 8 rows in all, a path of 2 becomes 6 and a path of 20 becomes 8.
  // Without bookmarks both limits are the same, so there is just one possible position.
  gint index = gtk_tree_path_get_indices(path)[0];
  const gint first = separator_index(model) + 1;
  return CLAMP(index, first, gint(model->rows->size()));
}

/* Puts the bookmark lines back into the slots of bookmark lines in the rows' order. */
static void bookmarks_reorder_lines(FolvanShortcutsModel *model)
{
  // For the lines A, remote, B and the row order B, A the slots are 0 and 2, and the result is B,
  // remote, A. The lines are copied out first because the last loop overwrites the places they are
  // read from.
  std::vector<size_t> slots;
  std::vector<Line> taken;
  for (size_t i = 0; i < model->lines->size(); ++i)
    if ((*model->lines)[i].row != nullptr)
      slots.push_back(i);
  for (Row *row : *model->rows)
    if (row->kind == Kind::kBookmark)
      taken.push_back(*line_of(model, row));
  for (size_t i = 0; i < slots.size() && i < taken.size(); ++i)
    (*model->lines)[slots[i]] = taken[i];
}

void folvan_shortcuts_model_add(FolvanShortcutsModel *model, GtkTreePath *path, FolvanFile *folder)
{
  g_return_if_fail(FOLVAN_IS_SHORTCUTS_MODEL(model));
  g_return_if_fail(gtk_tree_path_get_depth(path) > 0);
  g_return_if_fail(FOLVAN_IS_FILE(folder));
  // A folder already listed is ignored, be it as a place, as a bookmark or as the mount point of a
  // mounted volume.
  if (folvan_shortcuts_model_iter_for_file(model, folder, nullptr))
    return;
  const gint index = bookmark_position(model, path);
  Row *row = new Row{Kind::kBookmark};
  row->file = FOLVAN_FILE(g_object_ref(folder));
  Line line;
  line.row = row;
  // No text was read for this line, so line_text has to build it from the row.
  line.verbatim = false;
  /* before the line of the bookmark that is now at that place, else at the file's end */
  Line *before = index < gint(model->rows->size()) ? line_of(model, (*model->rows)[index]) : nullptr;
  // The pointer is turned into an offset for the insert, which may move the vector's storage and
  // leave before dangling. The line goes in ahead of the row, so that line_of finds it once the
  // row is announced.
  if (before != nullptr)
    model->lines->insert(model->lines->begin() + (before - model->lines->data()), line);
  else
    model->lines->push_back(line);
  row_insert(model, index, row);
  bookmarks_save(model);
}

void folvan_shortcuts_model_move(FolvanShortcutsModel *model, GtkTreePath *src, GtkTreePath *dst)
{
  g_return_if_fail(FOLVAN_IS_SHORTCUTS_MODEL(model));
  g_return_if_fail(gtk_tree_path_get_depth(src) > 0 && gtk_tree_path_get_depth(dst) > 0);
  const gint from = gtk_tree_path_get_indices(src)[0];
  g_return_if_fail(from >= 0 && from < gint(model->rows->size()));
  g_return_if_fail((*model->rows)[from]->kind == Kind::kBookmark);
  // dst names the final place, and the row leaves its old one first, so the highest target is the
  // last index. With 8 rows, moving row 6 to path 8 gives 7.
  const gint to = MIN(bookmark_position(model, dst), gint(model->rows->size()) - 1);
  if (to == from)
    return;
  const gint n = gint(model->rows->size());
  std::vector<gint> order(n);
  for (gint i = 0; i < n; ++i)
    order[i] = i;
  // order lists the old index for each new place, the form GTK expects: moving 6 to 7 among 8 rows
  // gives 0 to 5, then 7, then 6.
  order.erase(order.begin() + from);
  order.insert(order.begin() + to, from);
  std::vector<Row *> rows(n);
  for (gint i = 0; i < n; ++i)
    rows[i] = (*model->rows)[order[i]];
  *model->rows = rows;
  GtkTreePath *top = gtk_tree_path_new();
  // The empty path with a NULL iterator stands for the top level, whose children are the rows.
  gtk_tree_model_rows_reordered(GTK_TREE_MODEL(model), top, nullptr, order.data());
  gtk_tree_path_free(top);
  bookmarks_reorder_lines(model);
  bookmarks_save(model);
}

void folvan_shortcuts_model_remove(FolvanShortcutsModel *model, GtkTreePath *path)
{
  g_return_if_fail(FOLVAN_IS_SHORTCUTS_MODEL(model));
  g_return_if_fail(gtk_tree_path_get_depth(path) > 0);
  const gint index = gtk_tree_path_get_indices(path)[0];
  g_return_if_fail(index >= 0 && index < gint(model->rows->size()));
  Row *row = (*model->rows)[index];
  if (row->kind != Kind::kBookmark)
    return;
  // The line is erased while the row still exists; left in place, it would point at a freed row
  // when bookmarks_save builds the text.
  if (Line *line = line_of(model, row))
    model->lines->erase(model->lines->begin() + (line - model->lines->data()));
  row_remove(model, row);
  bookmarks_save(model);
}

void folvan_shortcuts_model_rename(FolvanShortcutsModel *model, GtkTreeIter *iter,
                                   const gchar *name)
{
  g_return_if_fail(FOLVAN_IS_SHORTCUTS_MODEL(model));
  g_return_if_fail(iter != nullptr && iter->stamp == model->stamp);
  Row *row = ITER_ROW(iter);
  g_return_if_fail(row->kind == Kind::kBookmark);
  // A NULL or empty name leaves the row without one, so the folder's display name is shown and the
  // line is written as the bare URI.
  g_free(row->name);
  row->name = nullptr;
  if (name != nullptr && *name != '\0') {
    /* one bookmark is one line */
    row->name = g_strdup(name);
    // A line break in the name would split the bookmark into two lines of the file; "a\nb" becomes
    // "a b".
    for (gchar *p = row->name; *p != '\0'; ++p)
      if (*p == '\n' || *p == '\r')
        *p = ' ';
  }
  // The text read from the file no longer fits the row, so from now on the line is built from the
  // URI and the new name.
  if (Line *line = line_of(model, row))
    line->verbatim = false;
  announce(model, row, false);
  bookmarks_save(model);
}
