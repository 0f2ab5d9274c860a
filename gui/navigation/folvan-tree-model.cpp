// The folder tree. Nodes are GNodes whose data is an Item, or NULL for the placeholder that
// stands for a folder not read yet (always its parent's only child). A folder's sub-folders
// arrive in the order of its listing; they are sorted once per batch and merged into the
// row's sorted children in one walk, a slice at a time from an idle callback, so that a folder
// of many thousands of sub-folders neither blocks input nor costs a walk per row. The
// sub-folders a folder reports are always merged below the row that loads it: the home row and
// a volume's row show their own folders, not the file-system row.

#include "gui/navigation/folvan-tree-model.h"

#include <algorithm>
#include <glib/gi18n-lib.h>
#include <unordered_map>
#include <vector>

#include "gui/model/folvan-file-monitor.h"
#include "gui/model/folvan-folder.h"
#include "gui/model/folvan-preferences.h"
#include "vfs/io/folvan-vfs-volume-manager.h"

namespace {

/* Rows merged per slice, and the time a run of the loading idle may take with its slices:
 * long enough that a large folder arrives in a few runs (each run is followed by a redraw
 * of the rows so far), short enough that input waiting behind it is handled well within a
 * tenth of a second. */
constexpr size_t kSlice = 400;
// 25 ms. merge_idle starts another slice while less than this has passed, so a run can exceed it
// by the slice in progress.
constexpr gint64 kMergeBudgetUs = 25 * 1000;
// Milliseconds from a call of folvan_tree_model_cleanup to the sweep.
constexpr guint kCleanupDelay = 500;

// What a real row shows and how far its folder has been read. The GNode's data points to the item
// and item->node points back, so a callback that is given an Item finds its row. A row without a
// folder is unread; with one it may still have files pending, and once there are none and the
// folder has stopped loading it is complete.
struct Item {
  // References that views hold on the row through ref_node; cleanup_node gives back the folder of
  // a row at 0.
  gint ref_count = 0;
  // Source of the one idle a row may have, load_idle or merge_idle, or 0. It is set back to 0
  // before the source ends, since g_source_remove must not be given an id that is gone.
  guint load_idle = 0;
  FolvanFile *file = nullptr;          /* owned */
  FolvanFolder *folder = nullptr;      /* owned while loaded */
  FolvanVfsVolume *volume = nullptr;   /* owned */
  FolvanTreeModel *model = nullptr;
  GSList *invisible = nullptr;         /* owned FolvanFiles the test refused */
  // Kept from last to first by queue_files, as merge_slice takes from the end.
  std::vector<FolvanFile *> *pending = nullptr; /* owned refs waiting to be merged */
  // Set by whoever links the item into the tree; load_now and the folder's handlers depend on it.
  GNode *node = nullptr;
  // Set for the home, trash, file-system and volume rows. They are bold, are not put to the
  // visibility test and stay when their file is destroyed.
  bool toplevel = false;
};

FolvanTreeModel *g_default_model = nullptr; /* weak */

enum { PROP_0, PROP_CASE_SENSITIVE, N_PROPS };
GParamSpec *props[N_PROPS];

} // namespace

struct _FolvanTreeModel {
  GObject parent;
  // Written into each iterator and left unchanged after init, so an iterator stays usable as long
  // as its row exists.
  gint stamp;
  // Parent of the top-level rows and no row itself. Its data is null like a placeholder's, so code
  // that takes the ITEM of a parent has to allow for null.
  GNode *root;
  gboolean case_sensitive;
  FolvanTreeModelVisibleFunc visible_func;
  gpointer visible_data;
  guint cleanup_id;
  FolvanFileMonitor *file_monitor;
  FolvanVfsVolumeManager *manager;
  GList *hidden_volumes; /* owned references */
  FolvanPreferences *preferences;
  // Finds rows by file without walking the tree. One file can have several rows, for example the
  // home folder at the top and again below the file-system row. The keys are borrowed from the
  // items, so an entry has to go before its item drops the file.
  std::unordered_multimap<FolvanFile *, GNode *> *rows_of_file;
  /* the last child looked up by position: views ask for neighbours in turn, and a walk from
   * the first child each time would make a large folder quadratic */
  GNode *nth_parent;
  guint nth_index;
  GNode *nth_node;
};

struct _FolvanTreeModelClass {
  GObjectClass parent_class;
};

static void tree_model_init(GtkTreeModelIface *iface);

G_DEFINE_TYPE_WITH_CODE(FolvanTreeModel, folvan_tree_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, tree_model_init))

#define ITEM(node) (static_cast<Item *>((node)->data))

static void forget_positions(FolvanTreeModel *self) { self->nth_parent = nullptr; }

// Starts from the remembered child when that lies at or before n, else from the first: after row
// 500, row 501 costs one step and row 499 costs 499. Past the last child the result is null and
// the remembered position stays.
static GNode *nth_child(FolvanTreeModel *self, GNode *parent, guint n)
{
  GNode *node = parent->children;
  guint k = 0;
  // A null nth_parent matches no parent, which is how forget_positions switches the cache off. It
  // has to be called when rows are removed, reordered or inserted ahead of others; a row added at
  // the end leaves the earlier positions true.
  if (self->nth_parent == parent && self->nth_index <= n) {
    node = self->nth_node;
    k = self->nth_index;
  }
  for (; node != nullptr && k < n; ++k)
    node = node->next;
  if (node != nullptr) {
    self->nth_parent = parent;
    self->nth_index = n;
    self->nth_node = node;
  }
  return node;
}

/* ---- rows ---- */

static void set_iter(FolvanTreeModel *self, GtkTreeIter *iter, GNode *node)
{
  iter->stamp = self->stamp;
  iter->user_data = node;
  iter->user_data2 = nullptr;
  iter->user_data3 = nullptr;
}

// Climbs to the root, which adds no index: the third child of the first top-level row gives 0:2.
// Each level costs a walk over siblings, so merge_sorted builds the parent's path once and passes
// it on.
static GtkTreePath *node_path(GNode *node)
{
  GtkTreePath *path = gtk_tree_path_new();
  for (; node->parent != nullptr; node = node->parent)
    gtk_tree_path_prepend_index(path, g_node_child_position(node->parent, node));
  return path;
}

static void emit_inserted(FolvanTreeModel *self, GNode *node, GtkTreePath *path)
{
  GtkTreeIter iter;
  set_iter(self, &iter, node);
  gtk_tree_model_row_inserted(GTK_TREE_MODEL(self), path, &iter);
}

static void emit_changed(FolvanTreeModel *self, GNode *node)
{
  GtkTreeIter iter;
  set_iter(self, &iter, node);
  GtkTreePath *path = node_path(node);
  gtk_tree_model_row_changed(GTK_TREE_MODEL(self), path, &iter);
  gtk_tree_path_free(path);
}

static void emit_has_child(FolvanTreeModel *self, GNode *node)
{
  if (node->parent == nullptr)
    return;
  GtkTreeIter iter;
  set_iter(self, &iter, node);
  GtkTreePath *path = node_path(node);
  gtk_tree_model_row_has_child_toggled(GTK_TREE_MODEL(self), path, &iter);
  gtk_tree_path_free(path);
}

// Placeholders and volumes that are not mounted have no file and stay out of the index.
static void file_index_add(FolvanTreeModel *self, GNode *node)
{
  if (node->data != nullptr && ITEM(node)->file != nullptr)
    self->rows_of_file->emplace(ITEM(node)->file, node);
}

// Has to run while the item still holds the file, as that is the key. The entry is picked by node,
// since other rows may show the same file.
static void file_index_remove(FolvanTreeModel *self, GNode *node)
{
  if (node->data == nullptr || ITEM(node)->file == nullptr)
    return;
  auto range = self->rows_of_file->equal_range(ITEM(node)->file);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == node) {
      self->rows_of_file->erase(it);
      return;
    }
}

/* The child row of parent that shows file, or NULL. */
static GNode *child_of_file(FolvanTreeModel *self, GNode *parent, FolvanFile *file)
{
  // Goes through the rows of this file, not the children of parent, so a large folder costs no
  // more than a small one. The match is by object, not by path.
  auto range = self->rows_of_file->equal_range(file);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second->parent == parent)
      return it->second;
  return nullptr;
}

static void folder_files_added(FolvanFolder *folder, GList *files, Item *item);
static void folder_files_removed(FolvanFolder *folder, GList *files, Item *item);
static void folder_notify_loading(FolvanFolder *folder, GParamSpec *, Item *item);
static void folder_destroyed(FolvanFolder *folder, Item *item);
static void volume_changed(FolvanVfsVolume *volume, FolvanTreeModel *self);

// Takes references of its own, so callers release theirs. The caller still has to set node and,
// for a top-level row, toplevel.
static Item *item_new(FolvanTreeModel *self, FolvanFile *file, FolvanVfsVolume *volume)
{
  Item *item = new Item;
  item->model = self;
  item->file = file != nullptr ? FOLVAN_FILE(g_object_ref(file)) : nullptr;
  item->volume = volume != nullptr ? FOLVAN_VFS_VOLUME(g_object_ref(volume)) : nullptr;
  item->pending = new std::vector<FolvanFile *>;
  return item;
}

// Stops the loading of a row: first the idle, which would run with this item, then the waiting
// files, the folder with its handlers and the refused files. Rows already merged stay, and so does
// item->file.
static void item_drop_folder(Item *item)
{
  if (item->load_idle != 0) {
    g_source_remove(item->load_idle);
    item->load_idle = 0;
  }
  for (FolvanFile *file : *item->pending)
    g_object_unref(file);
  item->pending->clear();
  if (item->folder != nullptr) {
    g_signal_handlers_disconnect_by_data(item->folder, item);
    g_object_unref(item->folder);
    item->folder = nullptr;
  }
  g_slist_free_full(item->invisible, g_object_unref);
  item->invisible = nullptr;
}

static void item_free(Item *item)
{
  item_drop_folder(item);
  if (item->volume != nullptr) {
    // The handler was connected with the model as its data, so it is found by item->model and not
    // by the item.
    g_signal_handlers_disconnect_by_data(item->volume, item->model);
    g_object_unref(item->volume);
  }
  if (item->file != nullptr) {
    // Ends the watch that add_toplevel began for the trash.
    if (item->toplevel && folvan_file_is_trashed(item->file))
      folvan_file_unwatch(item->file);
    g_object_unref(item->file);
  }
  delete item->pending;
  delete item;
}

// The index entry goes before the item, because item_free may drop the last reference to the file
// that is its key. The nodes themselves are left to g_node_destroy, and FALSE keeps the traversal
// going.
static gboolean free_subtree_node(GNode *node, gpointer self)
{
  if (node->data != nullptr) {
    file_index_remove(FOLVAN_TREE_MODEL(self), node);
    item_free(ITEM(node));
    node->data = nullptr;
  }
  return FALSE;
}

/* Unlinks node, announces it and frees its subtree. */
static void node_delete(FolvanTreeModel *self, GNode *node)
{
  // The path has to be taken while node is still linked, and the row has to be out of the tree
  // when row-deleted is sent, as GtkTreeModel requires. The items are freed after that, when the
  // views have been told.
  GNode *parent = node->parent;
  GtkTreePath *path = node_path(node);
  forget_positions(self);
  g_node_unlink(node);
  gtk_tree_model_row_deleted(GTK_TREE_MODEL(self), path);
  gtk_tree_path_free(path);
  g_node_traverse(node, G_POST_ORDER, G_TRAVERSE_ALL, -1, free_subtree_node, self);
  g_node_destroy(node);
  if (parent != nullptr && parent->children == nullptr)
    emit_has_child(self, parent);
}

static void node_delete_children(FolvanTreeModel *self, GNode *node)
{
  // From the end, so that the positions of the rows still to go do not change on the way.
  while (node->children != nullptr)
    node_delete(self, g_node_last_child(node));
}

/* Gives node a placeholder child; node_path_known is node's path when the caller has it
 * (finding a row's position among many siblings is a walk). */
static void add_placeholder(FolvanTreeModel *self, GNode *node, GtkTreePath *node_path_known = nullptr)
{
  GNode *placeholder = g_node_append_data(node, nullptr);
  GtkTreePath *path = node_path_known != nullptr ? gtk_tree_path_copy(node_path_known) : node_path(node);
  const bool only = node->children == placeholder && placeholder->next == nullptr;
  if (only && node->parent != nullptr) {
    /* the row had no children: it gets an expander */
    GtkTreeIter iter;
    set_iter(self, &iter, node);
    gtk_tree_path_append_index(path, 0);
    emit_inserted(self, placeholder, path);
    // The same path is used again: one level up it names the row that gets the expander.
    gtk_tree_path_up(path);
    gtk_tree_model_row_has_child_toggled(GTK_TREE_MODEL(self), path, &iter);
  } else {
    gtk_tree_path_append_index(path, gint(g_node_child_position(node, placeholder)));
    emit_inserted(self, placeholder, path);
  }
  gtk_tree_path_free(path);
}

static GNode *placeholder_of(GNode *node)
{
  // The first child is enough to look at, because merge_sorted puts real rows behind a
  // placeholder, not before it.
  GNode *child = node->children;
  return child != nullptr && child->data == nullptr ? child : nullptr;
}

/* ---- loading ---- */

static gint compare_files(FolvanTreeModel *self, FolvanFile *a, FolvanFile *b)
{
  // merge_sorted relies on children being in exactly this order, so a change of case_sensitive has
  // to be followed by a new sort of the existing rows.
  return folvan_file_compare_by_name(a, b, self->case_sensitive);
}

static gboolean visible(FolvanTreeModel *self, FolvanFile *file)
{
  return self->visible_func == nullptr || self->visible_func(self, file, self->visible_data);
}

/* Inserts one new child row for file after prev (NULL: first); index is the new row's
 * position. */
static GNode *insert_child(FolvanTreeModel *self, GNode *parent, GNode *prev, gint index,
                           GtkTreePath *parent_path, FolvanFile *file)
{
  folvan_file_mark_as_directory(file);
  Item *item = item_new(self, file, nullptr);
  GNode *node = g_node_insert_data_after(parent, prev, item);
  // At the end no position changes, so the cache survives the usual case of rows that arrive in
  // order.
  if (node->next != nullptr)
    forget_positions(self); /* the rows after it moved */
  item->node = node;
  file_index_add(self, node);
  /* the placeholder is there before the row is announced, and announced as the row's having
   * a child: no view shows the children of a row it has just learnt of, and announcing them
   * one by one made views look each one up by its path */
  g_node_append_data(node, nullptr);
  GtkTreePath *path = gtk_tree_path_copy(parent_path);
  gtk_tree_path_append_index(path, index);
  // By now the node is linked, indexed and has its placeholder, so a handler that asks about the
  // new row finds it complete.
  emit_inserted(self, node, path);
  GtkTreeIter iter;
  set_iter(self, &iter, node);
  gtk_tree_model_row_has_child_toggled(GTK_TREE_MODEL(self), path, &iter);
  gtk_tree_path_free(path);
  return node;
}

/* Merges the sorted, distinct folders into the sorted children of node in one walk; files that
 * have a row already are skipped. The placeholder goes once a real row is there. */
static void merge_sorted(FolvanTreeModel *self, GNode *node, const std::vector<FolvanFile *> &files)
{
  if (files.empty())
    return;
  GNode *placeholder = placeholder_of(node);
  GtkTreePath *parent_path = node_path(node);
  // Behind a placeholder the real rows start at index 1; its deletion at the end moves them up by
  // one.
  GNode *prev = placeholder;
  GNode *child = placeholder != nullptr ? placeholder->next : node->children;
  gint index = placeholder != nullptr ? 1 : 0;
  /* batches of a listing come in order: all of them after the last row is one step */
  GNode *last = g_node_last_child(node);
  // When the placeholder is the only child it is also the last, and its null data keeps this
  // shortcut off. With rows a, b, c and files from d on, the walk is skipped and d goes in at
  // index 3.
  if (last != nullptr && last->data != nullptr && compare_files(self, ITEM(last)->file, files.front()) < 0) {
    index = gint(g_node_n_children(node));
    prev = last;
    child = nullptr;
  }
  bool inserted = false;
  for (FolvanFile *file : files) {
    // Both sides are sorted, so child never has to move back and the cost is one pass over rows
    // and files together.
    while (child != nullptr && compare_files(self, ITEM(child)->file, file) < 0) {
      prev = child;
      child = child->next;
      ++index;
    }
    // The file monitor may have added a row before the listing reports the same folder.
    if (child_of_file(self, node, file) != nullptr)
      continue;
    prev = insert_child(self, node, prev, index, parent_path, file);
    ++index;
    inserted = true;
  }
  gtk_tree_path_free(parent_path);
  // Done last, so that the row has a child throughout; a tree view collapses an expanded row that
  // loses its last one.
  if (inserted && placeholder != nullptr)
    node_delete(self, placeholder);
}

/* Keeps the folders among files (no information is read), parks those the test refuses, and
 * sorts the rest; every kept file gets a reference. */
static std::vector<FolvanFile *> collect_folders(FolvanTreeModel *self, Item *item,
                                                 std::vector<FolvanFile *> &files)
{
  // Uses up the references in files: those that are no folders are released, refused ones move to
  // item->invisible and the others go on to the caller.
  std::vector<FolvanFile *> kept;
  for (FolvanFile *file : files) {
    const FolvanVfsInfo *info = folvan_file_get_info(file);
    if (info->type != FOLVAN_VFS_FILE_TYPE_DIRECTORY) {
      g_object_unref(file);
      continue;
    }
    if (!visible(self, file)) {
      // The list keeps one reference for each refused file, so a second report of the same file
      // gives its reference back.
      if (g_slist_find(item->invisible, file) == nullptr)
        item->invisible = g_slist_prepend(item->invisible, file);
      else
        g_object_unref(file);
      continue;
    }
    kept.push_back(file);
  }
  std::sort(kept.begin(), kept.end(),
            [self](FolvanFile *a, FolvanFile *b) { return compare_files(self, a, b) < 0; });
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

static void end_of_loading(Item *item)
{
  // Runs once the folder has stopped loading and nothing is pending. A placeholder that is still
  // alone means that no visible sub-folder came, so it goes and the row loses its expander.
  FolvanTreeModel *self = item->model;
  GNode *node = item->node;
  if (GNode *placeholder = placeholder_of(node))
    if (placeholder->next == nullptr)
      node_delete(self, placeholder);
}

/* Merges one slice of the waiting files; TRUE while more wait. */
static gboolean merge_slice(Item *item)
{
  FolvanTreeModel *self = item->model;
  std::vector<FolvanFile *> slice;
  const size_t n = std::min(kSlice, item->pending->size());
  // The tail holds the names that come next, and cutting it off moves nothing else: 1000 waiting
  // files go as 400, 400 and 200. The references move along into slice.
  slice.assign(item->pending->end() - n, item->pending->end());
  item->pending->resize(item->pending->size() - n);
  std::vector<FolvanFile *> kept = collect_folders(self, item, slice);
  merge_sorted(self, item->node, kept);
  // insert_child gave the new rows references of their own, so these are released, also for files
  // that had a row already.
  for (FolvanFile *file : kept)
    g_object_unref(file);
  gboolean more = !item->pending->empty();
  if (!more) {
    // Cleared here and not in merge_idle, because folvan_tree_model_load_row calls this function
    // directly.
    item->load_idle = 0;
    // The folder is null after folder_destroyed. One that is still loading is ended by
    // folder_notify_loading instead.
    if (item->folder != nullptr && !folvan_folder_get_loading(item->folder))
      end_of_loading(item);
  }
  return more;
}

static gboolean merge_idle(gpointer data)
{
  // GLib runs idle callbacks without the GDK lock, which the signals sent to the views from here
  // need.
  gdk_threads_enter();
  const gint64 start = g_get_monotonic_time();
  gboolean more;
  do
    more = merge_slice(static_cast<Item *>(data));
  while (more && g_get_monotonic_time() - start < kMergeBudgetUs);
  gdk_threads_leave();
  // FALSE ends the source, and the last slice has already set load_idle to 0 to match.
  return more;
}

/* Queues files (borrowed) for merging below item's row. */
static void queue_files(Item *item, GList *files)
{
  std::vector<FolvanFile *> batch;
  for (GList *l = files; l != nullptr; l = l->next)
    batch.push_back(FOLVAN_FILE(g_object_ref(l->data)));
  // Files of an earlier batch may still be waiting, so old and new ones are put together before
  // sorting.
  item->pending->insert(item->pending->end(), batch.begin(), batch.end());
  /* largest first: slices are taken from the end, so rows arrive in order */
  FolvanTreeModel *self = item->model;
  std::sort(item->pending->begin(), item->pending->end(),
            [self](FolvanFile *a, FolvanFile *b) { return compare_files(self, a, b) > 0; });
  // One merge idle is enough, as it goes on until pending is empty, with files queued meanwhile
  // included.
  if (item->load_idle == 0 && !item->pending->empty())
    item->load_idle = g_idle_add_full(G_PRIORITY_HIGH_IDLE, merge_idle, item, nullptr);
}

/* Reads the folder of item (the mount point's for a volume that has one now). */
static void load_now(Item *item)
{
  // A volume that is not mounted has no file and passes both conditions unchanged, so its
  // placeholder stays.
  if (item->file == nullptr && item->volume != nullptr && folvan_vfs_volume_is_mounted(item->volume))
    if (FolvanVfsPath *point = folvan_vfs_volume_get_mount_point(item->volume)) {
      item->file = folvan_file_get_for_path(point, nullptr);
      // The row was left out of the index when it was made without a file, so it is added now.
      file_index_add(item->model, item->node);
    }
  if (item->file != nullptr && item->folder == nullptr) {
    item->folder = folvan_folder_get_for_file(item->file);
    // Connected before the present files are queued, so that none reported later is missed. The
    // item is the handlers' data, by which item_drop_folder disconnects them.
    g_signal_connect(item->folder, "files-added", G_CALLBACK(folder_files_added), item);
    g_signal_connect(item->folder, "files-removed", G_CALLBACK(folder_files_removed), item);
    g_signal_connect(item->folder, "notify::loading", G_CALLBACK(folder_notify_loading), item);
    g_signal_connect(item->folder, "destroy", G_CALLBACK(folder_destroyed), item);
    queue_files(item, folvan_folder_get_files(item->folder));
    // An empty folder that has finished loading gives merge_slice nothing to do, so the
    // placeholder is removed here.
    if (item->pending->empty() && !folvan_folder_get_loading(item->folder))
      end_of_loading(item);
  }
}

static gboolean load_idle(gpointer data)
{
  gdk_threads_enter();
  Item *item = static_cast<Item *>(data);
  // Cleared before load_now, since queue_files starts no merge idle while an id is recorded.
  item->load_idle = 0;
  load_now(item);
  gdk_threads_leave();
  return G_SOURCE_REMOVE;
}

// Does nothing while an idle waits or the folder is open, so tm_ref_node may ask again for each
// row it is told of.
static void schedule_load(Item *item)
{
  if (item->load_idle != 0 || item->folder != nullptr)
    return;
  item->load_idle = g_idle_add_full(G_PRIORITY_HIGH_IDLE, load_idle, item, nullptr);
}

static void folder_files_added(FolvanFolder *, GList *files, Item *item) { queue_files(item, files); }

static void folder_files_removed(FolvanFolder *, GList *files, Item *item)
{
  FolvanTreeModel *self = item->model;
  for (GList *l = files; l != nullptr; l = l->next) {
    FolvanFile *file = FOLVAN_FILE(l->data);
    if (GNode *child = child_of_file(self, item->node, file))
      node_delete(self, child);
    // A refused file has no row but is parked here; its link and the reference it held go
    // together.
    if (GSList *link = g_slist_find(item->invisible, file)) {
      item->invisible = g_slist_delete_link(item->invisible, link);
      g_object_unref(file);
    }
  }
}

static void folder_notify_loading(FolvanFolder *folder, GParamSpec *, Item *item)
{
  // While files are pending, the end is left to merge_slice after its last slice.
  if (!folvan_folder_get_loading(folder) && item->pending->empty())
    end_of_loading(item);
}

/* The folder went away: its rows go with it when the file is destroyed; until then nothing
 * more is read. */
static void folder_destroyed(FolvanFolder *, Item *item)
{
  g_signal_handlers_disconnect_by_data(item->folder, item);
  g_object_unref(item->folder);
  item->folder = nullptr;
}

/* Gives the folder back and leaves only a placeholder below the row. */
static void item_reset(Item *item)
{
  // The folder goes first, so that neither its signals nor a waiting merge can add rows while the
  // old ones are removed. The new placeholder brings the expander back and lets a view start the
  // next load.
  FolvanTreeModel *self = item->model;
  item_drop_folder(item);
  node_delete_children(self, item->node);
  add_placeholder(self, item->node);
}

/* ---- outside changes ---- */

/* The deepest top-level row whose file holds path (or is path), or NULL. */
static GNode *toplevel_holding(FolvanTreeModel *self, FolvanVfsPath *path)
{
  GNode *best = nullptr;
  FolvanVfsPath *best_path = nullptr;
  for (GNode *top = self->root->children; top != nullptr; top = top->next) {
    Item *item = ITEM(top);
    if (item->file == nullptr)
      continue;
    FolvanVfsPath *p = folvan_file_get_path(item->file);
    if (!folvan_vfs_path_equal(p, path) && !folvan_vfs_path_is_ancestor(path, p))
      continue;
    // The deeper row wins: a folder in the home directory lies below both the home row and the
    // file-system row, and home's path lies below the other one.
    if (best == nullptr || folvan_vfs_path_is_ancestor(p, best_path)) {
      best = top;
      best_path = p;
    }
  }
  return best;
}

/* A folder the file monitor reports: its chain from the top-level row that holds it is followed
 * through the rows that exist, and the first missing element gets a row (read when expanded). */
static void merge_changed_folder(FolvanTreeModel *self, FolvanFile *file)
{
  GNode *top = toplevel_holding(self, folvan_file_get_path(file));
  // Either no top-level row holds the folder or it is such a row itself; both need no new row.
  if (top == nullptr || ITEM(top)->file == file)
    return;
  std::vector<folvan::FilePtr> chain;
  chain.emplace_back(FOLVAN_FILE(g_object_ref(file)));
  // Collects the parents up to, but not including, the top-level row's file. For a/b/c below it
  // the chain is c, b, a, and the loop after this one reads it backwards.
  while (true) {
    folvan::FilePtr parent(folvan_file_get_parent(chain.back().get(), nullptr));
    if (!parent || parent.get() == ITEM(top)->file)
      break;
    chain.push_back(std::move(parent));
    // Bounds the climb, so that a very long chain of parents cannot keep it going.
    if (chain.size() > 4096)
      return;
  }
  GNode *node = top;
  // With a row for a but none for b, b is inserted with a placeholder and c is left to be read
  // when b is expanded.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    GNode *child = child_of_file(self, node, it->get());
    if (child != nullptr) {
      node = child;
      continue;
    }
    // Nothing below a refused folder can have a row either, so the walk ends.
    if (!visible(self, it->get()))
      return;
    std::vector<FolvanFile *> one = {it->get()};
    merge_sorted(self, node, one);
    return;
  }
}

static void files_changed(FolvanFileMonitor *, GList *files, FolvanTreeModel *self)
{
  for (GList *l = files; l != nullptr; l = l->next) {
    FolvanFile *file = FOLVAN_FILE(l->data);
    if (folvan_file_get_info(file)->type == FOLVAN_VFS_FILE_TYPE_DIRECTORY
        && !folvan_file_is_destroyed(file))
      merge_changed_folder(self, file);
  }
}

/* A destroyed folder's rows go wherever they are (below rows whose folder is not read too);
 * a top-level row stays. */
static void file_destroyed(FolvanFileMonitor *, FolvanFile *file, FolvanTreeModel *self)
{
  // A deletion may remove several index entries at once, as the deleted subtree can hold more rows
  // of this file, so each round searches afresh instead of keeping iterators.
  for (;;) {
    auto range = self->rows_of_file->equal_range(file);
    GNode *victim = nullptr;
    for (auto it = range.first; it != range.second && victim == nullptr; ++it)
      if (!ITEM(it->second)->toplevel)
        victim = it->second;
    if (victim == nullptr)
      return;
    node_delete(self, victim);
  }
}

/* ---- volumes ---- */

static GNode *row_of_volume(FolvanTreeModel *self, FolvanVfsVolume *volume)
{
  for (GNode *top = self->root->children; top != nullptr; top = top->next)
    if (ITEM(top)->volume == volume)
      return top;
  return nullptr;
}

static void volume_changed(FolvanVfsVolume *volume, FolvanTreeModel *self)
{
  // A known volume is either a top-level row or in hidden_volumes, and this function moves it
  // between the two. Its changed handler has to be connected in both places.
  GNode *row = row_of_volume(self, volume);
  const bool shown = folvan_vfs_volume_is_present(volume) && folvan_vfs_volume_is_removable(volume);
  if (row == nullptr) {
    GList *link = g_list_find(self->hidden_volumes, volume);
    // A volume in neither place is ignored, and one that still does not qualify stays hidden.
    if (link == nullptr || !shown)
      return;
    self->hidden_volumes = g_list_delete_link(self->hidden_volumes, link);
    FolvanFile *file = nullptr;
    if (folvan_vfs_volume_is_mounted(volume))
      if (FolvanVfsPath *point = folvan_vfs_volume_get_mount_point(volume))
        file = folvan_file_get_for_path(point, nullptr);
    Item *item = item_new(self, file, volume);
    if (file != nullptr)
      g_object_unref(file);
    item->toplevel = true;
    g_object_unref(volume); /* the hidden list's reference; the item has its own */
    GNode *last = g_node_last_child(self->root);
    forget_positions(self);
    // Placed before the last top-level row, so the file-system row, which init adds last, stays at
    // the bottom. That row moves, which is why the positions are forgotten.
    GNode *node = g_node_insert_data_before(self->root, last, item);
    item->node = node;
    file_index_add(self, node);
    GtkTreePath *path = node_path(node);
    emit_inserted(self, node, path);
    gtk_tree_path_free(path);
    add_placeholder(self, node);
    return;
  }
  Item *item = ITEM(row);
  if (shown) {
    // Mounted since the row was made. The load is scheduled from here because a view that already
    // shows the placeholder has made its ref_node call earlier.
    if (folvan_vfs_volume_is_mounted(volume) && item->file == nullptr) {
      if (FolvanVfsPath *point = folvan_vfs_volume_get_mount_point(volume)) {
        item->file = folvan_file_get_for_path(point, nullptr);
        file_index_add(self, row);
        schedule_load(item);
      }
    } else if (!folvan_vfs_volume_is_mounted(volume) && item->file != nullptr) {
      // The order matters: the reset removes the rows and the folder of the mounted contents, the
      // index entry needs the file as its key, and the file goes last.
      item_reset(item);
      file_index_remove(self, row);
      g_clear_object(&item->file);
    }
    emit_changed(self, row);
  } else {
    // node_delete ends in item_free, which releases the item's reference and disconnects this
    // model's handler. So the hidden list takes its reference before, and the handler is connected
    // anew after.
    self->hidden_volumes = g_list_prepend(self->hidden_volumes, g_object_ref(volume));
    node_delete(self, row);
    g_signal_connect(volume, "changed", G_CALLBACK(volume_changed), self);
  }
}

static void volumes_added(FolvanVfsVolumeManager *, GList *volumes, FolvanTreeModel *self)
{
  for (GList *l = volumes; l != nullptr; l = l->next) {
    FolvanVfsVolume *volume = FOLVAN_VFS_VOLUME(l->data);
    // Each volume starts out hidden and volume_changed gives it a row if it qualifies, so new and
    // changed volumes share one way in.
    self->hidden_volumes = g_list_prepend(self->hidden_volumes, g_object_ref(volume));
    g_signal_connect(volume, "changed", G_CALLBACK(volume_changed), self);
    volume_changed(volume, self);
  }
}

static void volumes_removed(FolvanVfsVolumeManager *, GList *volumes, FolvanTreeModel *self)
{
  for (GList *l = volumes; l != nullptr; l = l->next) {
    FolvanVfsVolume *volume = FOLVAN_VFS_VOLUME(l->data);
    // For a volume with a row item_free disconnects and releases; for a hidden one that is done by
    // hand.
    if (GNode *row = row_of_volume(self, volume)) {
      node_delete(self, row);
    } else if (GList *link = g_list_find(self->hidden_volumes, volume)) {
      g_signal_handlers_disconnect_by_data(volume, self);
      self->hidden_volumes = g_list_delete_link(self->hidden_volumes, link);
      g_object_unref(volume);
    }
  }
}

/* Nothing of the volume stays open while it is unmounted. */
static void volume_pre_unmount(FolvanVfsVolumeManager *, FolvanVfsVolume *volume,
                               FolvanTreeModel *self)
{
  // The row and its file stay; volume_changed clears the file once the volume reports that it is
  // no longer mounted.
  if (GNode *row = row_of_volume(self, volume))
    item_reset(ITEM(row));
}

/* ---- sorting and filtering ---- */

static void sort_children(FolvanTreeModel *self, GNode *node)
{
  const guint n = g_node_n_children(node);
  // A placeholder has no file to compare, so children that include one are left as they are.
  if (n < 2 || placeholder_of(node) != nullptr)
    return;
  std::vector<GNode *> children;
  for (GNode *c = node->children; c != nullptr; c = c->next)
    children.push_back(c);
  // Will hold the old position of each row in the new order, the form
  // gtk_tree_model_rows_reordered expects: children b, c, a give 2, 0, 1.
  std::vector<gint> order(n);
  for (guint i = 0; i < n; ++i)
    order[i] = gint(i);
  // Stable, so rows that compare equal keep their places and cause no needless reordering.
  std::stable_sort(order.begin(), order.end(), [&](gint a, gint b) {
    return compare_files(self, ITEM(children[a])->file, ITEM(children[b])->file) < 0;
  });
  bool same = true;
  for (guint i = 0; i < n; ++i)
    same = same && order[i] == gint(i);
  if (same)
    return;
  forget_positions(self);
  /* relink in the new order */
  node->children = children[order[0]];
  // GNode has no call to reorder children, so the sibling links are rewritten by hand; the parent
  // pointers stay as they are.
  for (guint i = 0; i < n; ++i) {
    GNode *c = children[order[i]];
    c->prev = i > 0 ? children[order[i - 1]] : nullptr;
    c->next = i + 1 < n ? children[order[i + 1]] : nullptr;
  }
  GtkTreePath *path = node_path(node);
  GtkTreeIter iter;
  set_iter(self, &iter, node);
  gtk_tree_model_rows_reordered(GTK_TREE_MODEL(self), path, node->parent != nullptr ? &iter : nullptr,
                                order.data());
  gtk_tree_path_free(path);
}

static void resort(FolvanTreeModel *self, GNode *node)
{
  for (GNode *c = node->children; c != nullptr; c = c->next)
    resort(self, c);
  // The top-level rows keep their places, as they are not arranged by name.
  if (node != self->root)
    sort_children(self, node);
}

static void refilter_node(FolvanTreeModel *self, GNode *node)
{
  for (GNode *child = node->children; child != nullptr;) {
    // Taken first, because node_delete frees child.
    GNode *next = child->next;
    Item *item = ITEM(child);
    if (item == nullptr || item->file == nullptr) {
      child = next;
      continue;
    }
    if (!item->toplevel && !visible(self, item->file)) {
      // A child that is not top-level has a real row as its parent, so there is an item to park
      // the file in. The reference is taken before node_delete releases the item's own.
      Item *parent = ITEM(node);
      parent->invisible = g_slist_prepend(parent->invisible, g_object_ref(item->file));
      node_delete(self, child);
      child = next;
      continue;
    }
    /* children the test refused before and accepts now */
    if (placeholder_of(child) == nullptr) {
      // Files leave the invisible list with their references, which are given up after
      // merge_sorted has made rows with references of their own.
      std::vector<FolvanFile *> back;
      for (GSList *l = item->invisible; l != nullptr;) {
        GSList *l_next = l->next;
        FolvanFile *file = FOLVAN_FILE(l->data);
        if (visible(self, file)) {
          back.push_back(file);
          item->invisible = g_slist_delete_link(item->invisible, l);
        }
        l = l_next;
      }
      std::sort(back.begin(), back.end(),
                [self](FolvanFile *a, FolvanFile *b) { return compare_files(self, a, b) < 0; });
      merge_sorted(self, child, back);
      for (FolvanFile *file : back)
        g_object_unref(file);
    }
    // Comes after the merge, so that the rows just brought back are walked too.
    refilter_node(self, child);
    child = next;
  }
}

/* ---- cleanup ---- */

static void cleanup_node(FolvanTreeModel *self, GNode *node)
{
  for (GNode *child = node->children; child != nullptr; child = child->next) {
    Item *item = ITEM(child);
    if (item == nullptr)
      continue;
    // A loaded row that no view refers to loses its folder and all rows below it, so there is
    // nothing deeper to visit. item_reset removes the children of child and not child itself, so
    // the loop can go on.
    if (item->ref_count == 0 && item->folder != nullptr)
      item_reset(item);
    else
      cleanup_node(self, child);
  }
}

static gboolean cleanup_timer(gpointer data)
{
  gdk_threads_enter();
  FolvanTreeModel *self = FOLVAN_TREE_MODEL(data);
  self->cleanup_id = 0;
  cleanup_node(self, self->root);
  gdk_threads_leave();
  return G_SOURCE_REMOVE;
}

/* ---- the object ---- */

static void add_toplevel(FolvanTreeModel *self, FolvanVfsPath *path)
{
  FolvanFile *file = folvan_file_get_for_path(path, nullptr);
  if (file == nullptr)
    return;
  Item *item = item_new(self, file, nullptr);
  item->toplevel = true;
  if (folvan_file_is_trashed(file))
    folvan_file_watch(file); /* its icon follows whether the trash holds anything */
  g_object_unref(file);
  GNode *node = g_node_append_data(self->root, item);
  item->node = node;
  file_index_add(self, node);
  GtkTreePath *tpath = node_path(node);
  emit_inserted(self, node, tpath);
  gtk_tree_path_free(tpath);
  // Gives the row an expander and, once a view shows it, makes tm_ref_node ask for the folder.
  add_placeholder(self, node);
}

static void folvan_tree_model_init(FolvanTreeModel *self)
{
  // With a random stamp an iterator of another model is unlikely to pass the stamp checks.
  self->stamp = g_random_int();
  self->root = g_node_new(nullptr);
  self->case_sensitive = TRUE;
  self->rows_of_file = new std::unordered_multimap<FolvanFile *, GNode *>;

  folvan::PathPtr home(folvan_vfs_path_get_for_home());
  folvan::PathPtr trash(folvan_vfs_path_get_for_trash());
  folvan::PathPtr root(folvan_vfs_path_get_for_root());
  for (FolvanVfsPath *path : {home.get(), trash.get(), root.get()})
    add_toplevel(self, path);

  self->file_monitor = folvan_file_monitor_get_default();
  g_signal_connect(self->file_monitor, "files-changed", G_CALLBACK(files_changed), self);
  g_signal_connect(self->file_monitor, "file-destroyed", G_CALLBACK(file_destroyed), self);

  self->manager = folvan_vfs_volume_manager_get_default();
  g_signal_connect(self->manager, "volumes-added", G_CALLBACK(volumes_added), self);
  g_signal_connect(self->manager, "volumes-removed", G_CALLBACK(volumes_removed), self);
  g_signal_connect(self->manager, "volume-pre-unmount", G_CALLBACK(volume_pre_unmount), self);
  // The manager keeps its list and g_list_reverse works in place, hence the copy. As volumes go in
  // before the last row, a list of A, B, C appears as C, B, A.
  GList *volumes = g_list_reverse(g_list_copy(folvan_vfs_volume_manager_get_volumes(self->manager)));
  volumes_added(self->manager, volumes, self);
  g_list_free(volumes);
}

static void folvan_tree_model_finalize(GObject *object)
{
  FolvanTreeModel *self = FOLVAN_TREE_MODEL(object);
  // The default pointer holds no reference, so it is cleared for the next
  // folvan_tree_model_get_default to make a new model.
  if (g_default_model == self)
    g_default_model = nullptr;
  if (self->cleanup_id != 0)
    g_source_remove(self->cleanup_id);
  g_signal_handlers_disconnect_by_data(self->file_monitor, self);
  g_object_unref(self->file_monitor);
  // Volumes with a row are disconnected by item_free; the hidden ones have no item.
  for (GList *l = self->hidden_volumes; l != nullptr; l = l->next) {
    g_signal_handlers_disconnect_by_data(l->data, self);
    g_object_unref(l->data);
  }
  g_list_free(self->hidden_volumes);
  // rows_of_file has to exist until this is done, because free_subtree_node takes its entries out
  // one by one.
  g_node_traverse(self->root, G_POST_ORDER, G_TRAVERSE_ALL, -1, free_subtree_node, self);
  g_node_destroy(self->root);
  g_signal_handlers_disconnect_by_data(self->manager, self);
  g_object_unref(self->manager);
  if (self->preferences != nullptr)
    g_object_unref(self->preferences);
  delete self->rows_of_file;
  G_OBJECT_CLASS(folvan_tree_model_parent_class)->finalize(object);
}

static void folvan_tree_model_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  if (id == PROP_CASE_SENSITIVE)
    g_value_set_boolean(value, FOLVAN_TREE_MODEL(object)->case_sensitive);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void folvan_tree_model_set_property(GObject *object, guint id, const GValue *value,
                                           GParamSpec *pspec)
{
  if (id == PROP_CASE_SENSITIVE)
    folvan_tree_model_set_case_sensitive(FOLVAN_TREE_MODEL(object), g_value_get_boolean(value));
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

static void folvan_tree_model_class_init(FolvanTreeModelClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->finalize = folvan_tree_model_finalize;
  object_class->get_property = folvan_tree_model_get_property;
  object_class->set_property = folvan_tree_model_set_property;
  // G_PARAM_EXPLICIT_NOTIFY leaves the notification to folvan_tree_model_set_case_sensitive, which
  // sends it on a real change only.
  props[PROP_CASE_SENSITIVE] = g_param_spec_boolean(
      "case-sensitive", "case-sensitive", "case-sensitive", TRUE,
      GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY));
  g_object_class_install_properties(object_class, N_PROPS, props);
}

/* ---- tree model ---- */

#define ITER_NODE(iter) (static_cast<GNode *>((iter)->user_data))

// Iterators point at GNodes, which keep their address until their row is deleted.
static GtkTreeModelFlags tm_get_flags(GtkTreeModel *) { return GTK_TREE_MODEL_ITERS_PERSIST; }
static gint tm_get_n_columns(GtkTreeModel *) { return FOLVAN_TREE_MODEL_N_COLUMNS; }

static GType tm_get_column_type(GtkTreeModel *, gint column)
{
  switch (column) {
  case FOLVAN_TREE_MODEL_COLUMN_FILE:
    return FOLVAN_TYPE_FILE;
  case FOLVAN_TREE_MODEL_COLUMN_NAME:
    return G_TYPE_STRING;
  case FOLVAN_TREE_MODEL_COLUMN_ATTR:
    return PANGO_TYPE_ATTR_LIST;
  case FOLVAN_TREE_MODEL_COLUMN_VOLUME:
    return FOLVAN_VFS_TYPE_VOLUME;
  default:
    g_return_val_if_reached(G_TYPE_INVALID);
  }
}

static gboolean tm_get_iter(GtkTreeModel *model, GtkTreeIter *iter, GtkTreePath *path)
{
  FolvanTreeModel *self = FOLVAN_TREE_MODEL(model);
  const gint depth = gtk_tree_path_get_depth(path);
  const gint *indices = gtk_tree_path_get_indices(path);
  GNode *node = self->root;
  for (gint i = 0; i < depth; ++i) {
    node = nth_child(self, node, guint(indices[i]));
    if (node == nullptr)
      return FALSE;
  }
  set_iter(self, iter, node);
  return TRUE;
}

static GtkTreePath *tm_get_path(GtkTreeModel *model, GtkTreeIter *iter)
{
  g_return_val_if_fail(iter->stamp == FOLVAN_TREE_MODEL(model)->stamp, nullptr);
  return node_path(ITER_NODE(iter));
}

static PangoAttrList *attrs_of(bool bold)
{
  // Made on first use and kept for the whole run. g_value_set_boxed copies what it is given, so
  // one pair serves all rows.
  static PangoAttrList *bold_attrs, *italic_attrs;
  if (bold_attrs == nullptr) {
    bold_attrs = pango_attr_list_new();
    pango_attr_list_insert(bold_attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    italic_attrs = pango_attr_list_new();
    pango_attr_list_insert(italic_attrs, pango_attr_style_new(PANGO_STYLE_ITALIC));
  }
  return bold ? bold_attrs : italic_attrs;
}

static void tm_get_value(GtkTreeModel *model, GtkTreeIter *iter, gint column, GValue *value)
{
  GNode *node = ITER_NODE(iter);
  Item *item = ITEM(node);
  // The value gets its type even when nothing is stored in it, as the caller reads or unsets it
  // whatever the row holds.
  g_value_init(value, tm_get_column_type(model, column));
  switch (column) {
  case FOLVAN_TREE_MODEL_COLUMN_FILE:
    if (item != nullptr)
      g_value_set_object(value, item->file);
    break;
  case FOLVAN_TREE_MODEL_COLUMN_NAME:
    // A volume's name comes before that of its mount folder, and the placeholder falls through to
    // the loading text.
    if (item != nullptr && item->volume != nullptr)
      g_value_set_string(value, folvan_vfs_volume_get_name(item->volume));
    else if (item != nullptr && item->file != nullptr)
      g_value_set_string(value, folvan_file_get_display_name(item->file));
    else
      g_value_set_string(value, _("Loading..."));
    break;
  case FOLVAN_TREE_MODEL_COLUMN_ATTR:
    // Italic marks the placeholder and bold the top-level rows; other rows leave the value null.
    if (item == nullptr)
      g_value_set_boxed(value, attrs_of(false));
    else if (item->toplevel)
      g_value_set_boxed(value, attrs_of(true));
    break;
  case FOLVAN_TREE_MODEL_COLUMN_VOLUME:
    if (item != nullptr)
      g_value_set_object(value, item->volume);
    break;
  default:
    break;
  }
}

static gboolean tm_iter_next(GtkTreeModel *, GtkTreeIter *iter)
{
  GNode *next = ITER_NODE(iter)->next;
  iter->user_data = next;
  return next != nullptr;
}

static gboolean tm_iter_children(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *parent)
{
  FolvanTreeModel *self = FOLVAN_TREE_MODEL(model);
  GNode *node = parent != nullptr ? ITER_NODE(parent) : self->root;
  if (node->children == nullptr)
    return FALSE;
  set_iter(self, iter, node->children);
  return TRUE;
}

static gboolean tm_iter_has_child(GtkTreeModel *, GtkTreeIter *iter)
{
  // Counts a placeholder as a child, so an unread folder has an expander before it is known
  // whether it holds sub-folders.
  return ITER_NODE(iter)->children != nullptr;
}

static gint tm_iter_n_children(GtkTreeModel *model, GtkTreeIter *iter)
{
  GNode *node = iter != nullptr ? ITER_NODE(iter) : FOLVAN_TREE_MODEL(model)->root;
  return gint(g_node_n_children(node));
}

static gboolean tm_iter_nth_child(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *parent, gint n)
{
  FolvanTreeModel *self = FOLVAN_TREE_MODEL(model);
  GNode *node = parent != nullptr ? ITER_NODE(parent) : self->root;
  GNode *child = n >= 0 ? nth_child(self, node, guint(n)) : nullptr;
  if (child == nullptr)
    return FALSE;
  set_iter(self, iter, child);
  return TRUE;
}

static gboolean tm_iter_parent(GtkTreeModel *model, GtkTreeIter *iter, GtkTreeIter *child)
{
  FolvanTreeModel *self = FOLVAN_TREE_MODEL(model);
  GNode *parent = ITER_NODE(child)->parent;
  // The root is no row, so a top-level row has no parent for GTK.
  if (parent == nullptr || parent == self->root)
    return FALSE;
  set_iter(self, iter, parent);
  return TRUE;
}

/* A view showing a row is what makes its folder (or its parent's) be read. */
static void tm_ref_node(GtkTreeModel *, GtkTreeIter *iter)
{
  GNode *node = ITER_NODE(iter);
  GNode *parent = node->parent;
  Item *parent_item = parent != nullptr ? ITEM(parent) : nullptr;
  // A placeholder has no item, so references to it are not counted, here or in tm_unref_node.
  if (node->data == nullptr) {
    if (parent_item != nullptr)
      schedule_load(parent_item);
    return;
  }
  // merge_changed_folder can put a real row below a folder that has not been read. No placeholder
  // is left there to start the load, so the real row does it.
  if (parent_item != nullptr && parent_item->file != nullptr && parent_item->folder == nullptr)
    schedule_load(parent_item);
  ITEM(node)->ref_count++;
}

static void tm_unref_node(GtkTreeModel *, GtkTreeIter *iter)
{
  // Reaching 0 releases nothing by itself; that is left to the sweep started by
  // folvan_tree_model_cleanup.
  Item *item = ITEM(ITER_NODE(iter));
  if (item != nullptr && item->ref_count > 0)
    item->ref_count--;
}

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
  iface->ref_node = tm_ref_node;
  iface->unref_node = tm_unref_node;
}

/* ---- public ---- */

FolvanTreeModel *folvan_tree_model_get_default(void)
{
  // The first caller gets the reference the model was created with, later callers one more each.
  if (g_default_model != nullptr)
    return FOLVAN_TREE_MODEL(g_object_ref(g_default_model));
  g_default_model = FOLVAN_TREE_MODEL(g_object_new(FOLVAN_TYPE_TREE_MODEL, nullptr));
  g_default_model->preferences = folvan_preferences_get();
  g_object_set_data(G_OBJECT(g_default_model), "folvan-preferences", g_default_model->preferences);
  // G_BINDING_SYNC_CREATE copies the setting at once. The binding runs one way, so setting the
  // model's property does not alter the preference.
  g_object_bind_property(g_default_model->preferences, "misc-case-sensitive", g_default_model,
                         "case-sensitive", G_BINDING_SYNC_CREATE);
  return g_default_model;
}

gboolean folvan_tree_model_get_case_sensitive(FolvanTreeModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_TREE_MODEL(model), TRUE);
  return model->case_sensitive;
}

void folvan_tree_model_set_case_sensitive(FolvanTreeModel *model, gboolean case_sensitive)
{
  g_return_if_fail(FOLVAN_IS_TREE_MODEL(model));
  // A gboolean is an int, so 2 would count as different from TRUE in the comparison below although
  // it means the same.
  case_sensitive = !!case_sensitive;
  if (model->case_sensitive == case_sensitive)
    return;
  model->case_sensitive = case_sensitive;
  // The new value has to be stored first, because compare_files reads it.
  resort(model, model->root);
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_CASE_SENSITIVE]);
}

void folvan_tree_model_set_visible_func(FolvanTreeModel *model, FolvanTreeModelVisibleFunc func,
                                        gpointer data)
{
  g_return_if_fail(FOLVAN_IS_TREE_MODEL(model));
  // Existing rows are not tested until folvan_tree_model_refilter is called. data is also the key
  // by which folvan_tree_model_unset_visible_func recognises its function.
  model->visible_func = func;
  model->visible_data = data;
}

void folvan_tree_model_unset_visible_func(FolvanTreeModel *model, gpointer data)
{
  g_return_if_fail(FOLVAN_IS_TREE_MODEL(model));
  // A caller whose function has been replaced does not take the newer one away, provided their
  // data differ.
  if (model->visible_data == data) {
    model->visible_func = nullptr;
    model->visible_data = nullptr;
  }
}

void folvan_tree_model_refilter(FolvanTreeModel *model)
{
  g_return_if_fail(FOLVAN_IS_TREE_MODEL(model));
  refilter_node(model, model->root);
}

void folvan_tree_model_cleanup(FolvanTreeModel *model)
{
  g_return_if_fail(FOLVAN_IS_TREE_MODEL(model));
  // A waiting timer is not restarted, so repeated calls cannot put the sweep off; it comes about
  // 500 ms after the first of them.
  if (model->cleanup_id == 0)
    model->cleanup_id = g_timeout_add_full(G_PRIORITY_LOW, kCleanupDelay, cleanup_timer, model, nullptr);
}

gboolean folvan_tree_model_iter_is_toplevel(FolvanTreeModel *model, GtkTreeIter *iter)
{
  g_return_val_if_fail(FOLVAN_IS_TREE_MODEL(model), FALSE);
  g_return_val_if_fail(iter != nullptr && iter->stamp == model->stamp, FALSE);
  return ITER_NODE(iter)->parent == model->root;
}

gboolean folvan_tree_model_iter_is_loaded(FolvanTreeModel *model, GtkTreeIter *iter)
{
  g_return_val_if_fail(FOLVAN_IS_TREE_MODEL(model), FALSE);
  Item *item = ITEM(ITER_NODE(iter));
  // FALSE for a placeholder, an unread row, a waiting idle, files still to merge and a folder that
  // is still being listed.
  return item != nullptr && item->folder != nullptr && item->load_idle == 0
         && item->pending->empty() && !folvan_folder_get_loading(item->folder);
}

gboolean folvan_tree_model_load_row(FolvanTreeModel *model, GtkTreeIter *iter)
{
  g_return_val_if_fail(FOLVAN_IS_TREE_MODEL(model), FALSE);
  Item *item = ITEM(ITER_NODE(iter));
  if (item == nullptr)
    return FALSE;
  if (item->folder == nullptr) {
    // The load was only scheduled; it is done now, and its source is removed so that it does not
    // run again.
    if (item->load_idle != 0) {
      g_source_remove(item->load_idle);
      item->load_idle = 0;
    }
    load_now(item);
  }
  /* a small folder is merged at once; a large one goes on in slices */
  if (!item->pending->empty() && item->pending->size() <= kSlice && item->load_idle != 0) {
    // At most 400 files fit in one slice, so merge_slice empties pending here and the idle is no
    // longer needed. With more, the idle stays and the result below is FALSE.
    g_source_remove(item->load_idle);
    merge_slice(item); /* the last slice clears load_idle */
  }
  return folvan_tree_model_iter_is_loaded(model, iter);
}
