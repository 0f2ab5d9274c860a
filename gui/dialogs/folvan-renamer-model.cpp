// The list of the bulk renamer. Main thread only.
//
// Clashes are found through a table from (folder, final name) to the rows that end with that
// name, where the final name is the new name or, without one, the old name: a row clashes
// when another row shares its bucket, so a swap or a chain (a to b while b goes to c) is no
// clash, and a changed row only looks at the two buckets it leaves and joins. A second table
// of the rows' old names tells a name that a row of the list vacates from a file outside it.

#include "gui/dialogs/folvan-renamer-model.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-renamer-pair.h"
#include "gui/model/folvan-file-monitor.h"

namespace
{

// Names one entry of a folder, and both name tables use it. Folders are compared by pointer, so
// two files count as neighbours when they return the same parent object; names are compared byte
// by byte, so "A.txt" and "a.txt" are different keys.
struct Key {
  FolvanVfsPath *folder; /* borrowed: the file's parent */
  std::string name;
  bool operator==(const Key &o) const { return folder == o.folder && name == o.name; }
};

// Hashes exactly the two values that Key compares, so equal keys get equal hashes. The folder
// takes part because a list may hold the same name from several folders, and those must not count
// as a clash.
struct KeyHash {
  size_t operator()(const Key &k) const
  {
    return std::hash<std::string>()(k.name) ^ (std::hash<void *>()(k.folder) * 31);
  }
};

// One row. The model's tables and every tree iterator hold its address, so a row stays at one
// address from insertion to free_item and is moved by moving its pointer.
struct Item {
  FolvanFile *file;    /* owned reference */
  FolvanVfsInfo *info; /* owned: the information last seen */
  gchar *new_name;     /* owned, or NULL */
  gboolean changed;
  // Waiting for update_item. A dirty row is in no final-name bucket, so it neither causes nor
  // shows a duplicate until it has been worked out again.
  gboolean dirty;
  gboolean in_bucket;  /* listed in the final-name table */
  FolvanRenamerConflict own_conflict; /* of the name itself or the disk, not of other rows */
  gboolean duplicate;
  // The row's position in the items vector, kept up to date by renumber. Tree paths, iteration and
  // removal rely on it, and it is also the number handed to the renamer.
  gint index;
  // Kept as a copy because the file's display name may already be a new one when the old entry has
  // to be taken out of the table.
  Key listed; /* entry in the table of old names */
  Key bucket; /* entry in the table of final names, while in_bucket */
};

FolvanVfsPath *folder_of(const Item *item)
{
  return folvan_vfs_path_get_parent(folvan_file_get_path(item->file));
}

const gchar *old_name_of(const Item *item)
{
  return folvan_file_get_display_name(item->file);
}

// The name the row will have after the rename. A row without a new name still occupies its old
// one, so it must join a bucket too: if a becomes b while b stays, both rows get the key b and
// clash.
Key final_key(const Item *item)
{
  return {folder_of(item), item->new_name != nullptr ? item->new_name : old_name_of(item)};
}

/* What the name checks need of a folder. */
struct FolderFacts {
  std::string local; /* its file name, empty when it has none */
  // Starts as NAME_MAX and is replaced when pathconf gives a positive limit. It is compared with
  // the length of the file-system name in bytes, not in characters.
  glong name_max;    /* bytes a name may have */
  /* The folder's names as last read, for telling names taken outside the list without a
   * lookup per row (10,000 lookups of absent names cost more than one read of the folder).
   * Read again when the folder's modification time moves; checked once per pass. */
  std::unordered_set<std::string> names;
  // TRUE while names holds a complete reading of the folder. When FALSE, name_taken asks the disk
  // for each name instead.
  bool listed = false;
  struct timespec mtime = {0, 0};
  // The model's pass number when the folder's time was last checked. It starts at 0 and the
  // model's pass at 1, so the first use of a folder reads it.
  guint checked_pass = 0;
};

/* Time slice of one run of the idle task, so that a long list stays responsive. */
constexpr gint64 SLICE_USEC = 20000;

} // namespace

struct _FolvanRenamerModel {
  GObject parent;

  gint stamp;
  // The containers are pointers because GObject hands out zeroed memory and runs no C++
  // constructors; init creates them and finalize deletes them.
  std::vector<Item *> *items;
  std::unordered_map<FolvanFile *, Item *> *by_file; /* every change of a file looks here */
  std::unordered_map<Key, std::vector<Item *>, KeyHash> *finals;
  // Counts rows for each old name instead of just noting it, since two rows can share a display
  // name: the entry must last until the last of them leaves.
  std::unordered_map<Key, guint, KeyHash> *olds;
  std::unordered_map<FolvanVfsPath *, FolderFacts> *folders; /* per folder, looked up once */
  // A row counts once, however many reasons it has. Every change of own_conflict or duplicate
  // therefore goes through set_own_conflict or set_duplicate, which compare the state before and
  // after.
  guint n_conflicts; /* rows in conflict */
  guint n_new;       /* rows with a new name */
  // Equals the number of rows whose dirty flag is set. Renaming is refused until it is back at 0,
  // because names and conflicts are out of date before that.
  guint n_dirty;
  FolvanxRenamer *renamer; /* owned */
  FolvanRenamerMode mode;
  gboolean frozen;
  // 0 when no update is scheduled. schedule_update tests it so that many changes in a row share
  // one idle task.
  guint update_idle_id;
  FolvanFileMonitor *monitor; /* owned */
  gboolean watch_files;
  guint pass; /* counts the runs of the update */
};

struct _FolvanRenamerModelClass {
  GObjectClass parent_class;
};

enum { PROP_0, PROP_CAN_RENAME, PROP_FROZEN, PROP_MODE, PROP_RENAMER, N_PROPS };

static void folvan_renamer_model_tree_model_init(GtkTreeModelIface *iface);

G_DEFINE_TYPE_WITH_CODE(FolvanRenamerModel, folvan_renamer_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL,
                                              folvan_renamer_model_tree_model_init))

namespace
{

GParamSpec *props[N_PROPS];

gboolean is_in_conflict(const Item *item)
{
  return item->own_conflict != FOLVAN_RENAMER_CONFLICT_NONE || item->duplicate;
}

void row_changed(FolvanRenamerModel *model, Item *item)
{
  // The iterator carries the row's address and the path its position, so index must be current
  // when this is called.
  GtkTreeIter iter = {model->stamp, item, nullptr, nullptr};
  GtkTreePath *path = gtk_tree_path_new_from_indices(item->index, -1);
  gtk_tree_model_row_changed(GTK_TREE_MODEL(model), path, &iter);
  gtk_tree_path_free(path);
}

/* Sets a row's duplicate flag, keeping the count of rows in conflict. */
void set_duplicate(FolvanRenamerModel *model, Item *item, gboolean duplicate, bool notify_row)
{
  if (item->duplicate == duplicate)
    return;
  // Compared before and after because the row may also have a conflict of its own. A row whose
  // name is invalid and also duplicated stays in conflict when the duplicate goes, and n_conflicts
  // must not drop.
  const gboolean before = is_in_conflict(item);
  item->duplicate = duplicate;
  const gboolean after = is_in_conflict(item);
  if (before != after) {
    model->n_conflicts += after ? 1 : -1;
    if (notify_row)
      row_changed(model, item);
  }
}

void refresh_bucket(FolvanRenamerModel *model, const Key &key, Item *skip)
{
  // Sets the duplicate flag of all rows in one bucket from its size. If two rows end as "a.txt"
  // and one leaves, the size is 1 and the other row is cleared and announced. The skip row gets
  // its flag without a signal, as its caller reports it. Handlers of row-changed run while the
  // bucket is walked, so they must not add or remove rows.
  auto found = model->finals->find(key);
  if (found == model->finals->end())
    return;
  const gboolean shared = found->second.size() > 1;
  for (Item *other : found->second)
    set_duplicate(model, other, shared, other != skip);
}

void bucket_leave(FolvanRenamerModel *model, Item *item)
{
  if (!item->in_bucket)
    return;
  // The key is moved out because it is still needed after the row has left, to look at the rows
  // that stay behind.
  Key key = std::move(item->bucket);
  auto found = model->finals->find(key);
  if (found != model->finals->end()) {
    auto &rows = found->second;
    rows.erase(std::remove(rows.begin(), rows.end(), item), rows.end());
    // Empty buckets are dropped, so the table does not grow with every name typed into the
    // renamer's settings. refresh_bucket then finds nothing and returns.
    if (rows.empty())
      model->finals->erase(found);
  }
  item->in_bucket = FALSE;
  set_duplicate(model, item, FALSE, false);
  refresh_bucket(model, key, nullptr);
}

void bucket_join(FolvanRenamerModel *model, Item *item)
{
  // The key is built from new_name, so the new name must be set before the row joins. The copy in
  // item->bucket lets bucket_leave find the same bucket even if the names have changed since.
  Key key = final_key(item);
  (*model->finals)[key].push_back(item);
  item->bucket = key;
  item->in_bucket = TRUE;
  refresh_bucket(model, key, item);
}

FolderFacts &facts_of(FolvanRenamerModel *model, FolvanVfsPath *folder)
{
  // Folder facts are kept for the life of the model, so the local path and the name limit are
  // asked for once per folder. References into an unordered_map survive later insertions, which
  // lets callers keep the result.
  auto found = model->folders->find(folder);
  if (found != model->folders->end())
    return found->second;
  FolderFacts facts;
  facts.name_max = NAME_MAX;
  folvan::CharPtr local(folvan_vfs_path_dup_local_string(folder, nullptr));
  if (local) {
    facts.local = local.get();
    const glong value = pathconf(local.get(), _PC_NAME_MAX);
    // pathconf returns -1 both on an error and when there is no limit; NAME_MAX stays in force
    // then.
    if (value > 0)
      facts.name_max = value;
  }
  return model->folders->emplace(folder, std::move(facts)).first->second;
}

/* Whether a file of the folder has the name (a file-system name). */
bool name_taken(FolvanRenamerModel *model, FolderFacts &facts, const gchar *fsname)
{
  // At most one stat per folder and pass, however many rows need the answer. Each run of the idle
  // task is a pass of its own, so a long update notices changes on disk between its slices.
  if (facts.checked_pass != model->pass) {
    facts.checked_pass = model->pass;
    struct stat st;
    // The time is taken before the folder is read. A file added during the reading then gives the
    // folder a later time than the one stored, and the next pass reads it again.
    const bool ok = stat(facts.local.c_str(), &st) == 0;
    if (!ok || !facts.listed || st.st_mtim.tv_sec != facts.mtime.tv_sec ||
        st.st_mtim.tv_nsec != facts.mtime.tv_nsec) {
      facts.names.clear();
      facts.listed = false;
      if (DIR *dir = ok ? opendir(facts.local.c_str()) : nullptr) {
        while (const struct dirent *entry = readdir(dir))
          facts.names.emplace(entry->d_name);
        closedir(dir);
        facts.listed = true;
        /* the clock of the times is coarse: a change in the same tick as this read would
         * leave the time as it is, so a folder changed just now is read again next time */
        const gint64 changed = (gint64)st.st_mtim.tv_sec * G_USEC_PER_SEC + st.st_mtim.tv_nsec / 1000;
        // A folder changed 1 second ago is stored with time zero, which will not match the next
        // stat and forces a new reading; one changed 5 seconds ago keeps its real time and is read
        // again when that moves.
        facts.mtime = g_get_real_time() - changed < 2 * G_USEC_PER_SEC ? timespec{0, 0} : st.st_mtim;
      }
    }
  }
  if (facts.listed)
    return facts.names.count(fsname) > 0;
  // Reached when the folder could not be listed, for example when it may be entered but not read.
  // lstat does not follow links, so a dangling symbolic link also counts as a taken name.
  const std::string target = facts.local + "/" + fsname;
  struct stat st;
  return lstat(target.c_str(), &st) == 0;
}

/* Why the row's new name cannot be used, whatever the other rows do. */
FolvanRenamerConflict own_conflict_of(FolvanRenamerModel *model, Item *item)
{
  // The checks go from cheap to costly, and the disk comes last. A name found among the old names
  // gets no conflict here even if its row keeps it: both rows then share a final name, and the
  // bucket marks them as duplicates. With a to b and b to a, each name is in the old-name table
  // and each bucket holds one row, so the swap is accepted.
  const gchar *name = item->new_name;
  if (name == nullptr)
    return FOLVAN_RENAMER_CONFLICT_NONE;
  // An empty name, the two directory entries "." and "..", and a name with a slash cannot name a
  // file inside the folder.
  if (*name == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 ||
      strchr(name, '/') != nullptr)
    return FOLVAN_RENAMER_CONFLICT_INVALID;
  FolvanVfsPath *folder = folder_of(item);
  // The limit and the disk work with file-system names while the list works with UTF-8. A name
  // that cannot be converted could not be created, so it is invalid.
  folvan::CharPtr fsname(g_filename_from_utf8(name, -1, nullptr, nullptr, nullptr));
  if (!fsname)
    return FOLVAN_RENAMER_CONFLICT_INVALID;
  FolderFacts &facts = facts_of(model, folder);
  // Bytes are counted: with a limit of 255, 128 letters "é" take 256 bytes in UTF-8 and are
  // refused, while a name of exactly 255 bytes passes.
  if ((glong)strlen(fsname.get()) > facts.name_max)
    return FOLVAN_RENAMER_CONFLICT_TOO_LONG;
  /* a name that a row of the list leaves is free by the time it is needed */
  if (model->olds->count(Key{folder, name}) > 0)
    return FOLVAN_RENAMER_CONFLICT_NONE;
  // Without a local path there is nothing to stat or list, so clashes with files outside the list
  // go unreported for such a folder.
  if (facts.local.empty())
    return FOLVAN_RENAMER_CONFLICT_NONE;
  return name_taken(model, facts, fsname.get()) ? FOLVAN_RENAMER_CONFLICT_EXISTS
                                                : FOLVAN_RENAMER_CONFLICT_NONE;
}

void set_own_conflict(FolvanRenamerModel *model, Item *item, FolvanRenamerConflict conflict)
{
  // The row may be a duplicate at the same time, so the count follows the combined state and not
  // own_conflict alone.
  const gboolean before = is_in_conflict(item);
  item->own_conflict = conflict;
  const gboolean after = is_in_conflict(item);
  if (before != after)
    model->n_conflicts += after ? 1 : -1;
}

void set_new_name(FolvanRenamerModel *model, Item *item, gchar *name)
{
  // Takes ownership of name, which may be NULL. n_new is lowered for the old name and raised for
  // the new one, so replacing one name by another leaves it as it was.
  if (item->new_name != nullptr)
    model->n_new--;
  g_free(item->new_name);
  item->new_name = name;
  if (name != nullptr)
    model->n_new++;
}

gboolean update_idle(gpointer data);

void notify_can_rename(FolvanRenamerModel *model)
{
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_CAN_RENAME]);
}

void schedule_update(FolvanRenamerModel *model)
{
  // Does nothing while a task is waiting, while the model is frozen or when no row is dirty. GLib
  // runs larger numbers later, so at 300 the update waits behind redraws and ordinary idle work.
  if (model->update_idle_id == 0 && !model->frozen && model->n_dirty > 0)
    model->update_idle_id =
        gdk_threads_add_idle_full(300, update_idle, model, nullptr);
}

void mark_dirty(FolvanRenamerModel *model, Item *item)
{
  // A row already marked has left its bucket and been counted; counting it twice would keep
  // n_dirty from ever returning to 0.
  if (item->dirty)
    return;
  bucket_leave(model, item);
  item->dirty = TRUE;
  model->n_dirty++;
}

void mark_all_dirty(FolvanRenamerModel *model)
{
  const bool was_pending = model->n_dirty > 0;
  /* adding many files marks them all again and again: nothing to do when all are marked */
  if (model->n_dirty > 0 && model->n_dirty == model->items->size()) {
    schedule_update(model);
    return;
  }
  /* every bucket empties: drop the tables at once instead of row by row */
  model->finals->clear();
  // The keys left in item->bucket are out of date once the table is cleared. in_bucket must
  // therefore be reset here, or bucket_leave would later search for a bucket the row is not in.
  for (Item *item : *model->items) {
    item->in_bucket = FALSE;
    set_duplicate(model, item, FALSE, false);
    if (!item->dirty) {
      item->dirty = TRUE;
      model->n_dirty++;
    }
  }
  schedule_update(model);
  if (!was_pending)
    notify_can_rename(model);
}

/* Works out one dirty row; whether its shown state changed. */
bool update_item(FolvanRenamerModel *model, Item *item)
{
  // Expects a dirty row that is in no bucket. The new name is set first, then the row's own
  // conflict is worked out from it, and then the row joins the bucket for its final name. The
  // result tells the caller whether to send row-changed.
  item->dirty = FALSE;
  item->changed = FALSE;
  model->n_dirty--;
  const gchar *old_name = old_name_of(item);
  const gboolean before_conflict = is_in_conflict(item);
  gchar *name = nullptr;
  if (model->renamer != nullptr)
    name = folvan_renamer_model_process(model->renamer, model->mode, item->file, old_name,
                                        (guint)item->index);
  // g_strcmp0 accepts NULL on either side, so gaining or losing a new name also counts as a
  // change. The string either passes to the row or is freed here.
  const bool name_changed = g_strcmp0(name, item->new_name) != 0;
  if (name_changed)
    set_new_name(model, item, name);
  else
    g_free(name);
  set_own_conflict(model, item, own_conflict_of(model, item));
  bucket_join(model, item);
  return name_changed || before_conflict != is_in_conflict(item);
}

gboolean update_idle(gpointer data)
{
  // Works through dirty rows for one slice and returns TRUE to be called again. Each run starts at
  // the top and skips finished rows, so rows marked between two runs are not missed.
  auto *model = FOLVAN_RENAMER_MODEL(data);
  const gint64 start = g_get_monotonic_time();
  model->pass++;
  for (Item *item : *model->items) {
    if (!item->dirty)
      continue;
    if (update_item(model, item))
      row_changed(model, item);
    // The time is checked after a row is done, so every run makes progress even if one row is
    // slow. With rows of 1 ms each, a run handles about 20 of them.
    if (g_get_monotonic_time() - start > SLICE_USEC && model->n_dirty > 0)
      return TRUE;
  }
  // Cleared before the notification, so that a handler which changes the model can schedule a new
  // update.
  model->update_idle_id = 0;
  notify_can_rename(model);
  return FALSE;
}

Item *find_item(FolvanRenamerModel *model, FolvanFile *file)
{
  auto found = model->by_file->find(file);
  return found != model->by_file->end() ? found->second : nullptr;
}

void renumber(FolvanRenamerModel *model, gsize from)
{
  // Rows before from keep their positions, so an insertion or removal at the end costs almost
  // nothing and one at the front touches the whole list.
  auto &items = *model->items;
  for (gsize i = from; i < items.size(); i++)
    items[i]->index = (gint)i;
}

void free_item(Item *item)
{
  // Frees the row alone. The tables still holding its address must have dropped it already, or be
  // about to be deleted as in finalize.
  g_object_unref(item->file);
  if (item->info != nullptr)
    folvan_vfs_info_unref(item->info);
  g_free(item->new_name);
  delete item;
}

void remove_item(FolvanRenamerModel *model, Item *item)
{
  // Leaving the bucket first clears the row's duplicate flag with its count and updates the rows
  // it clashed with. What is_in_conflict still reports below is the row's own conflict, which is
  // then taken off the count once.
  bucket_leave(model, item);
  if (auto found = model->olds->find(item->listed); found != model->olds->end() && --found->second == 0)
    model->olds->erase(found);
  if (is_in_conflict(item))
    model->n_conflicts--;
  if (item->new_name != nullptr)
    model->n_new--;
  if (item->dirty)
    model->n_dirty--;
  const gint index = item->index;
  // The lookup entry goes while the row still holds its reference to the file. The row-deleted
  // signal comes last, because GTK expects the row to be gone from the model by then.
  model->by_file->erase(item->file);
  model->items->erase(model->items->begin() + index);
  renumber(model, index);
  free_item(item);
  GtkTreePath *path = gtk_tree_path_new_from_indices(index, -1);
  gtk_tree_model_row_deleted(GTK_TREE_MODEL(model), path);
  gtk_tree_path_free(path);
}

void file_destroyed(FolvanFileMonitor *, FolvanFile *file, gpointer data)
{
  auto *model = FOLVAN_RENAMER_MODEL(data);
  // The monitor reports files in general, so one that is not in the list is ignored. The remaining
  // rows are marked because their numbers may have shifted.
  if (Item *item = find_item(model, file)) {
    remove_item(model, item);
    mark_all_dirty(model);
  }
}

void file_changed(FolvanFileMonitor *, FolvanFile *file, gpointer data)
{
  auto *model = FOLVAN_RENAMER_MODEL(data);
  Item *item = find_item(model, file);
  // The same information object means nothing new was read, so the row is left alone. Otherwise
  // the row takes its own reference to the new one.
  if (item == nullptr || item->info == folvan_file_get_info(file))
    return;
  folvan_vfs_info_unref(item->info);
  item->info = folvan_vfs_info_ref(folvan_file_get_info(file));
  item->changed = TRUE;
  // Remembered before marking. When rows were already dirty, can-rename was FALSE and stays so,
  // and one more dirty row changes nothing for listeners.
  const bool was_pending = model->n_dirty > 0;
  mark_dirty(model, item);
  /* the old name may have changed: move the row in the table of old names */
  Key now{folder_of(item), old_name_of(item)};
  // The old entry is looked up by the key stored in the row, since the file already reports its
  // new name. Its count goes down by one and the entry is removed at 0.
  if (!(now == item->listed)) {
    if (auto found = model->olds->find(item->listed);
        found != model->olds->end() && --found->second == 0)
      model->olds->erase(found);
    (*model->olds)[now]++;
    item->listed = std::move(now);
  }
  schedule_update(model);
  if (!was_pending)
    notify_can_rename(model);
}

void renamer_changed(FolvanxRenamer *, gpointer data)
{
  mark_all_dirty(FOLVAN_RENAMER_MODEL(data));
}

void rebuild_olds(FolvanRenamerModel *model)
{
  // Counts from scratch and also refreshes the key in each row, because later removals look the
  // entry up by that key.
  model->olds->clear();
  for (Item *item : *model->items) {
    item->listed = Key{folder_of(item), old_name_of(item)};
    (*model->olds)[item->listed]++;
  }
}

} // namespace

static void folvan_renamer_model_get_property(GObject *object, guint prop_id, GValue *value,
                                              GParamSpec *pspec)
{
  auto *model = FOLVAN_RENAMER_MODEL(object);
  switch (prop_id) {
  case PROP_CAN_RENAME:
    g_value_set_boolean(value, folvan_renamer_model_get_can_rename(model));
    break;
  case PROP_FROZEN:
    g_value_set_boolean(value, model->frozen);
    break;
  case PROP_MODE:
    g_value_set_enum(value, model->mode);
    break;
  case PROP_RENAMER:
    g_value_set_object(value, model->renamer);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_renamer_model_set_property(GObject *object, guint prop_id, const GValue *value,
                                              GParamSpec *pspec)
{
  auto *model = FOLVAN_RENAMER_MODEL(object);
  switch (prop_id) {
  case PROP_FROZEN:
    folvan_renamer_model_set_frozen(model, g_value_get_boolean(value));
    break;
  case PROP_MODE:
    folvan_renamer_model_set_mode(model, (FolvanRenamerMode)g_value_get_enum(value));
    break;
  case PROP_RENAMER:
    folvan_renamer_model_set_renamer(model, FOLVANX_RENAMER(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_renamer_model_dispose(GObject *object)
{
  auto *model = FOLVAN_RENAMER_MODEL(object);
  // dispose may run more than once, so each step clears what it released. The idle task and the
  // signal handlers hold a plain pointer to the model and must be gone before it is freed.
  if (model->update_idle_id != 0) {
    g_source_remove(model->update_idle_id);
    model->update_idle_id = 0;
  }
  if (model->monitor != nullptr) {
    g_signal_handlers_disconnect_by_data(model->monitor, model);
    g_clear_object(&model->monitor);
  }
  if (model->renamer != nullptr) {
    g_signal_handlers_disconnect_by_data(model->renamer, model);
    g_clear_object(&model->renamer);
  }
  G_OBJECT_CLASS(folvan_renamer_model_parent_class)->dispose(object);
}

static void folvan_renamer_model_finalize(GObject *object)
{
  auto *model = FOLVAN_RENAMER_MODEL(object);
  for (Item *item : *model->items) {
    // Balances the watch made on insertion. This is why watch_files may be changed only while the
    // list is empty.
    if (model->watch_files)
      folvan_file_unwatch(item->file);
    free_item(item);
  }
  delete model->items;
  delete model->by_file;
  delete model->finals;
  delete model->olds;
  delete model->folders;
  G_OBJECT_CLASS(folvan_renamer_model_parent_class)->finalize(object);
}

static void folvan_renamer_model_init(FolvanRenamerModel *model)
{
  model->stamp = g_random_int();
  model->items = new std::vector<Item *>;
  model->by_file = new std::unordered_map<FolvanFile *, Item *>;
  model->finals = new std::unordered_map<Key, std::vector<Item *>, KeyHash>;
  model->olds = new std::unordered_map<Key, guint, KeyHash>;
  model->folders = new std::unordered_map<FolvanVfsPath *, FolderFacts>;
  model->mode = FOLVAN_RENAMER_MODE_NAME;
  model->watch_files = TRUE;
  model->pass = 1;
  model->monitor = folvan_file_monitor_get_default();
  g_signal_connect(model->monitor, "file-destroyed", G_CALLBACK(file_destroyed), model);
  g_signal_connect(model->monitor, "file-changed", G_CALLBACK(file_changed), model);
}

static void folvan_renamer_model_class_init(FolvanRenamerModelClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = folvan_renamer_model_get_property;
  gobject_class->set_property = folvan_renamer_model_set_property;
  gobject_class->dispose = folvan_renamer_model_dispose;
  gobject_class->finalize = folvan_renamer_model_finalize;

  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  props[PROP_CAN_RENAME] = g_param_spec_boolean(
      "can-rename", "can-rename", "can-rename", FALSE,
      static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  props[PROP_FROZEN] = g_param_spec_boolean("frozen", "frozen", "frozen", FALSE, flags);
  props[PROP_MODE] = g_param_spec_enum("mode", "mode", "mode", FOLVAN_TYPE_RENAMER_MODE,
                                       FOLVAN_RENAMER_MODE_NAME, flags);
  props[PROP_RENAMER] =
      g_param_spec_object("renamer", "renamer", "renamer", FOLVANX_TYPE_RENAMER, flags);
  g_object_class_install_properties(gobject_class, N_PROPS, props);
}

FolvanRenamerModel *folvan_renamer_model_new(void)
{
  return FOLVAN_RENAMER_MODEL(g_object_new(FOLVAN_TYPE_RENAMER_MODEL, nullptr));
}

// All conditions must hold at once: a renamer is set, the model is not frozen, every row is up to
// date, the list has rows, none is in conflict and at least one gets a new name.
gboolean folvan_renamer_model_get_can_rename(FolvanRenamerModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_RENAMER_MODEL(model), FALSE);
  return model->renamer != nullptr && !model->frozen && model->n_dirty == 0 &&
         !model->items->empty() && model->n_conflicts == 0 && model->n_new > 0;
}

gboolean folvan_renamer_model_get_frozen(FolvanRenamerModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_RENAMER_MODEL(model), FALSE);
  return model->frozen;
}

void folvan_renamer_model_set_frozen(FolvanRenamerModel *model, gboolean frozen)
{
  g_return_if_fail(FOLVAN_IS_RENAMER_MODEL(model));
  // Brought to 0 or 1, so that the comparison below treats any non-zero value as TRUE.
  frozen = !!frozen;
  if (model->frozen == frozen)
    return;
  model->frozen = frozen;
  // Freezing stops the pending update but keeps the dirty marks. File changes that arrive
  // meanwhile mark more rows, and schedule_update does nothing until the model is thawed.
  if (frozen && model->update_idle_id != 0) {
    g_source_remove(model->update_idle_id);
    model->update_idle_id = 0;
  }
  if (!frozen) {
    /* the files were renamed meanwhile: the old names changed too */
    rebuild_olds(model);
    mark_all_dirty(model);
  }
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_FROZEN]);
  notify_can_rename(model);
}

FolvanRenamerMode folvan_renamer_model_get_mode(FolvanRenamerModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_RENAMER_MODEL(model), FOLVAN_RENAMER_MODE_NAME);
  return model->mode;
}

void folvan_renamer_model_set_mode(FolvanRenamerModel *model, FolvanRenamerMode mode)
{
  g_return_if_fail(FOLVAN_IS_RENAMER_MODEL(model));
  if (model->mode == mode)
    return;
  model->mode = mode;
  mark_all_dirty(model);
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_MODE]);
}

FolvanxRenamer *folvan_renamer_model_get_renamer(FolvanRenamerModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_RENAMER_MODEL(model), NULL);
  return model->renamer;
}

void folvan_renamer_model_set_renamer(FolvanRenamerModel *model, FolvanxRenamer *renamer)
{
  g_return_if_fail(FOLVAN_IS_RENAMER_MODEL(model));
  g_return_if_fail(renamer == NULL || FOLVANX_IS_RENAMER(renamer));
  if (model->renamer == renamer)
    return;
  // The old renamer's handler must go before its reference, or its later changes would still mark
  // the rows of this model.
  if (model->renamer != nullptr) {
    g_signal_handlers_disconnect_by_data(model->renamer, model);
    g_object_unref(model->renamer);
  }
  // The model keeps its own reference. With NULL, update_item gives every row no new name, and
  // renaming stays refused.
  model->renamer = renamer != nullptr ? FOLVANX_RENAMER(g_object_ref(renamer)) : nullptr;
  if (renamer != nullptr)
    g_signal_connect(renamer, "changed", G_CALLBACK(renamer_changed), model);
  mark_all_dirty(model);
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_RENAMER]);
  notify_can_rename(model);
}

void folvan_renamer_model_set_watch_files(FolvanRenamerModel *model, gboolean watch_files)
{
  g_return_if_fail(FOLVAN_IS_RENAMER_MODEL(model));
  // Insertions and removals watch and unwatch by this flag, so changing it with rows in the list
  // would leave the two out of balance.
  g_return_if_fail(model->items->empty());
  model->watch_files = !!watch_files;
}

void folvan_renamer_model_insert(FolvanRenamerModel *model, FolvanFile *file, gint position)
{
  g_return_if_fail(FOLVAN_IS_RENAMER_MODEL(model));
  g_return_if_fail(FOLVAN_IS_FILE(file));
  // A file is listed once; adding it again is ignored and does not move its row.
  if (find_item(model, file) != nullptr)
    return;
  auto &items = *model->items;
  // A negative or too large position means the end of the list.
  if (position < 0 || position > (gint)items.size())
    position = (gint)items.size();
  auto *item = new Item{};
  item->file = FOLVAN_FILE(g_object_ref(file));
  item->info = folvan_vfs_info_ref(folvan_file_get_info(file));
  item->index = position;
  item->dirty = TRUE;
  model->n_dirty++;
  items.insert(items.begin() + position, item);
  (*model->by_file)[file] = item;
  // Rows from the new one on move down by one. Their numbers must be right before row-inserted is
  // sent, since handlers may ask the model for paths.
  renumber(model, position);
  item->listed = Key{folder_of(item), old_name_of(item)};
  (*model->olds)[item->listed]++;
  if (model->watch_files)
    folvan_file_watch(file);
  GtkTreeIter iter = {model->stamp, item, nullptr, nullptr};
  GtkTreePath *path = gtk_tree_path_new_from_indices(position, -1);
  gtk_tree_model_row_inserted(GTK_TREE_MODEL(model), path, &iter);
  gtk_tree_path_free(path);
  mark_all_dirty(model);
}

void folvan_renamer_model_reorder(FolvanRenamerModel *model, GList *tree_paths, gint position)
{
  g_return_if_fail(FOLVAN_IS_RENAMER_MODEL(model));
  auto &items = *model->items;
  const gint n = (gint)items.size();
  if (position < 0 || position > n)
    position = n;
  // Moves the rows of tree_paths, as a block and in the order given there, to position. Paths
  // outside the list and repeated paths are ignored, so no row can be placed twice.
  std::vector<bool> moving(n, false);
  std::vector<Item *> moved;
  for (GList *l = tree_paths; l != nullptr; l = l->next) {
    const gint index = gtk_tree_path_get_indices(static_cast<GtkTreePath *>(l->data))[0];
    if (index >= 0 && index < n && !moving[index]) {
      moving[index] = true;
      moved.push_back(items[index]);
    }
  }
  if (moved.empty())
    return;
  std::vector<Item *> order;
  // position counts in the old numbering, and i runs up to n so that a block can go to the end.
  // Moving row A of A B C D to position 2 takes B at i = 1, puts A before C at i = 2 and gives B A
  // C D.
  for (gint i = 0; i <= n; i++) {
    if (i == position)
      order.insert(order.end(), moved.begin(), moved.end());
    if (i < n && !moving[i])
      order.push_back(items[i]);
  }
  // GTK wants the old position for each new one, so this must be read from index before renumber
  // overwrites it. For B A C D it is 1, 0, 2, 3.
  std::vector<gint> new_order(n);
  for (gint i = 0; i < n; i++)
    new_order[i] = order[i]->index;
  items = std::move(order);
  renumber(model, 0);
  GtkTreePath *path = gtk_tree_path_new();
  gtk_tree_model_rows_reordered(GTK_TREE_MODEL(model), path, nullptr, new_order.data());
  gtk_tree_path_free(path);
  mark_all_dirty(model);
}

void folvan_renamer_model_remove(FolvanRenamerModel *model, GtkTreePath *path)
{
  g_return_if_fail(FOLVAN_IS_RENAMER_MODEL(model));
  // The list is flat, so a path with more than one level cannot name a row.
  g_return_if_fail(path != NULL && gtk_tree_path_get_depth(path) == 1);
  const gint index = gtk_tree_path_get_indices(path)[0];
  if (index < 0 || index >= (gint)model->items->size())
    return;
  Item *item = (*model->items)[index];
  if (model->watch_files)
    folvan_file_unwatch(item->file);
  remove_item(model, item);
  mark_all_dirty(model);
}

void folvan_renamer_model_clear(FolvanRenamerModel *model)
{
  g_return_if_fail(FOLVAN_IS_RENAMER_MODEL(model));
  // Taken from the end, so that no remaining row has to be renumbered and each row-deleted path is
  // valid at the time it is sent.
  while (!model->items->empty()) {
    GtkTreePath *path = gtk_tree_path_new_from_indices((gint)model->items->size() - 1, -1);
    folvan_renamer_model_remove(model, path);
    gtk_tree_path_free(path);
  }
}

void folvan_renamer_model_update_now(FolvanRenamerModel *model)
{
  g_return_if_fail(FOLVAN_IS_RENAMER_MODEL(model));
  // Does the waiting work at once and without a time limit, for a caller that needs current names
  // and conflicts. A frozen model is left as it is.
  if (model->frozen || model->n_dirty == 0)
    return;
  model->pass++;
  for (Item *item : *model->items)
    if (item->dirty && update_item(model, item))
      row_changed(model, item);
  // Nothing is left for the scheduled task, so it is dropped and the id freed for the next change.
  if (model->update_idle_id != 0) {
    g_source_remove(model->update_idle_id);
    model->update_idle_id = 0;
  }
  notify_can_rename(model);
}

FolvanRenamerConflict folvan_renamer_model_get_conflict(FolvanRenamerModel *model,
                                                       GtkTreeIter *iter)
{
  g_return_val_if_fail(FOLVAN_IS_RENAMER_MODEL(model), FOLVAN_RENAMER_CONFLICT_NONE);
  g_return_val_if_fail(iter != NULL && iter->stamp == model->stamp, FOLVAN_RENAMER_CONFLICT_NONE);
  auto *item = static_cast<Item *>(iter->user_data);
  // A conflict of the name itself comes before a duplicate: it would remain even if the other row
  // were renamed.
  if (item->own_conflict != FOLVAN_RENAMER_CONFLICT_NONE)
    return item->own_conflict;
  return item->duplicate ? FOLVAN_RENAMER_CONFLICT_DUPLICATE : FOLVAN_RENAMER_CONFLICT_NONE;
}

const gchar *folvan_renamer_model_get_new_name(FolvanRenamerModel *model, GtkTreeIter *iter)
{
  g_return_val_if_fail(FOLVAN_IS_RENAMER_MODEL(model), NULL);
  g_return_val_if_fail(iter != NULL && iter->stamp == model->stamp, NULL);
  return static_cast<Item *>(iter->user_data)->new_name;
}

GList *folvan_renamer_model_get_pairs(FolvanRenamerModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_RENAMER_MODEL(model), NULL);
  GList *pairs = nullptr;
  // Pairs come in row order; prepending and reversing once avoids walking the list for each
  // addition. Rows in conflict are not left out, so can-rename has to be checked first. Empty
  // names are skipped.
  for (Item *item : *model->items)
    if (item->new_name != nullptr && *item->new_name != '\0')
      pairs = g_list_prepend(pairs, folvan_renamer_pair_new(item->file, item->new_name));
  return g_list_reverse(pairs);
}

// Applies the renamer to the part of name that mode selects and puts the rest back. The caller
// owns the result; NULL means that the file keeps its name. It needs no model, as the name and
// number are passed in.
gchar *folvan_renamer_model_process(FolvanxRenamer *renamer, FolvanRenamerMode mode,
                                    FolvanFile *file, const gchar *name, guint index)
{
  g_return_val_if_fail(FOLVANX_IS_RENAMER(renamer), NULL);
  g_return_val_if_fail(name != NULL, NULL);
  /* no suffix: no dot, a dot only in front (a hidden file) or a dot at the end */
  const gchar *dot = strrchr(name, '.');
  // ".profile" has its last dot in front and "notes." has nothing after it, so both are treated as
  // names without a suffix.
  if (dot == name || (dot != nullptr && dot[1] == '\0'))
    dot = nullptr;
  auto *info = FOLVANX_FILE_INFO(file);
  gchar *result = nullptr;
  switch (mode) {
  case FOLVAN_RENAMER_MODE_NAME:
    // The last dot divides the name: "photo.tar.gz" sends "photo.tar" to the renamer and gets
    // ".gz" back at the end. Without a suffix the whole name is processed.
    if (dot != nullptr) {
      folvan::CharPtr stem(g_strndup(name, dot - name));
      folvan::CharPtr processed(folvanx_renamer_process(renamer, info, stem.get(), index));
      result = g_strconcat(processed.get(), dot, nullptr);
    } else {
      result = folvanx_renamer_process(renamer, info, name, index);
    }
    break;
  case FOLVAN_RENAMER_MODE_SUFFIX:
    // For "photo.jpg" the renamer sees "jpg" and "photo." is put in front of its answer. A name
    // without a suffix leaves result NULL and so stays unchanged.
    if (dot != nullptr) {
      folvan::CharPtr processed(folvanx_renamer_process(renamer, info, dot + 1, index));
      result = g_strconcat(std::string(name, dot + 1 - name).c_str(), processed.get(), nullptr);
    }
    break;
  default:
    result = folvanx_renamer_process(renamer, info, name, index);
    break;
  }
  // An unchanged name becomes NULL, so that n_new counts real changes and the row is not checked
  // against its own file on disk.
  if (result != nullptr && strcmp(result, name) == 0) {
    g_free(result);
    result = nullptr;
  }
  return result;
}

/* --- the tree model --- */

static GtkTreeModelFlags tm_get_flags(GtkTreeModel *)
{
  // Iterators hold the row's address and not its position, so they stay valid when rows are added
  // or reordered, until their own row is removed.
  return static_cast<GtkTreeModelFlags>(GTK_TREE_MODEL_ITERS_PERSIST | GTK_TREE_MODEL_LIST_ONLY);
}

static gint tm_get_n_columns(GtkTreeModel *)
{
  return FOLVAN_RENAMER_MODEL_N_COLUMNS;
}

static GType tm_get_column_type(GtkTreeModel *, gint column)
{
  switch (column) {
  case FOLVAN_RENAMER_MODEL_COLUMN_CONFLICT:
    return G_TYPE_BOOLEAN;
  case FOLVAN_RENAMER_MODEL_COLUMN_FILE:
    return FOLVAN_TYPE_FILE;
  case FOLVAN_RENAMER_MODEL_COLUMN_NEWNAME:
  case FOLVAN_RENAMER_MODEL_COLUMN_OLDNAME:
    return G_TYPE_STRING;
  default:
    g_return_val_if_reached(G_TYPE_INVALID);
  }
}

static gboolean tm_iter_nth(FolvanRenamerModel *model, GtkTreeIter *iter, gint n)
{
  // Shared by all functions that turn a position into an iterator; the range check here is also
  // what ends an iteration and answers for an empty list.
  if (n < 0 || n >= (gint)model->items->size())
    return FALSE;
  iter->stamp = model->stamp;
  iter->user_data = (*model->items)[n];
  return TRUE;
}

static gboolean tm_get_iter(GtkTreeModel *tree_model, GtkTreeIter *iter, GtkTreePath *path)
{
  g_return_val_if_fail(gtk_tree_path_get_depth(path) > 0, FALSE);
  return tm_iter_nth(FOLVAN_RENAMER_MODEL(tree_model), iter, gtk_tree_path_get_indices(path)[0]);
}

static GtkTreePath *tm_get_path(GtkTreeModel *tree_model, GtkTreeIter *iter)
{
  g_return_val_if_fail(iter->stamp == FOLVAN_RENAMER_MODEL(tree_model)->stamp, NULL);
  // Uses the stored index, so finding a path does not search the list.
  return gtk_tree_path_new_from_indices(static_cast<Item *>(iter->user_data)->index, -1);
}

static void tm_get_value(GtkTreeModel *tree_model, GtkTreeIter *iter, gint column, GValue *value)
{
  auto *model = FOLVAN_RENAMER_MODEL(tree_model);
  g_return_if_fail(iter->stamp == model->stamp);
  auto *item = static_cast<Item *>(iter->user_data);
  g_value_init(value, tm_get_column_type(tree_model, column));
  switch (column) {
  case FOLVAN_RENAMER_MODEL_COLUMN_CONFLICT:
    g_value_set_boolean(value, is_in_conflict(item));
    break;
  case FOLVAN_RENAMER_MODEL_COLUMN_FILE:
    g_value_set_object(value, item->file);
    break;
  case FOLVAN_RENAMER_MODEL_COLUMN_NEWNAME:
    // A row that keeps its name can still clash with one that takes it. Its old name is shown
    // then, so that the user sees which name is disputed; otherwise the cell is empty.
    if (item->new_name != nullptr)
      g_value_set_string(value, item->new_name);
    else
      g_value_set_static_string(value, is_in_conflict(item) ? old_name_of(item) : "");
    break;
  case FOLVAN_RENAMER_MODEL_COLUMN_OLDNAME:
    g_value_set_string(value, old_name_of(item));
    break;
  default:
    break;
  }
}

static gboolean tm_iter_next(GtkTreeModel *tree_model, GtkTreeIter *iter)
{
  auto *model = FOLVAN_RENAMER_MODEL(tree_model);
  g_return_val_if_fail(iter->stamp == model->stamp, FALSE);
  return tm_iter_nth(model, iter, static_cast<Item *>(iter->user_data)->index + 1);
}

static gboolean tm_iter_children(GtkTreeModel *tree_model, GtkTreeIter *iter, GtkTreeIter *parent)
{
  // Only the invisible root, given as NULL, has children. Any real row is a leaf.
  return parent == nullptr && tm_iter_nth(FOLVAN_RENAMER_MODEL(tree_model), iter, 0);
}

static gboolean tm_iter_has_child(GtkTreeModel *, GtkTreeIter *)
{
  return FALSE;
}

static gint tm_iter_n_children(GtkTreeModel *tree_model, GtkTreeIter *iter)
{
  return iter == nullptr ? (gint)FOLVAN_RENAMER_MODEL(tree_model)->items->size() : 0;
}

static gboolean tm_iter_nth_child(GtkTreeModel *tree_model, GtkTreeIter *iter, GtkTreeIter *parent,
                                  gint n)
{
  return parent == nullptr && tm_iter_nth(FOLVAN_RENAMER_MODEL(tree_model), iter, n);
}

static gboolean tm_iter_parent(GtkTreeModel *, GtkTreeIter *, GtkTreeIter *)
{
  return FALSE;
}

static void folvan_renamer_model_tree_model_init(GtkTreeModelIface *iface)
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
