// The list model. Its tree-model signals are emitted on the main thread, synchronously from
// the folder's "files-added" and "files-removed", the file monitor's "files-changed" and the
// setters.
//
// Views ask for rows by position all the time and folders hold up to hundreds of thousands of
// files, so the rows are an order-statistic tree (folvan-row-tree.h) with a table from file to
// row: finding a row by position, a position by row, a file's row, inserting at the sorted
// place and removing are all logarithmic or constant, and nothing is quadratic in the number
// of files. The order is a strict weak ordering: every sort key falls back to the name, and
// names to their exact bytes, so no two files of a folder compare equal except in natural
// order, which never sorts.
//
// Rows arrive with placeholder records. Sorting by a column the placeholder only stands in
// for, and the statusbar's total and free space, need the file system; the main thread never
// waits for it. The model sorts and counts with what its records hold, and a completion job
// reads the missing records and the free space on the job pool; when it is done, the records
// are installed, the rows counted and sorted again, and "completing" turns FALSE, the cue to
// ask for the statusbar text once more.

#include "gui/model/folvan-list-model.h"

#include <glib/gi18n-lib.h>
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gui/model/folvan-date.h"
#include "gui/model/folvan-file-monitor.h"
#include "gui/model/folvan-row-tree.h"
#include "vfs/core/folvan-vfs-util.h"
#include "vfs/jobs/folvan-vfs-simple-job.h"

using folvan::RowNode;
using folvan::RowTree;

enum {
  PROP_0,
  PROP_CASE_SENSITIVE,
  PROP_DATE_STYLE,
  PROP_FOLDER,
  PROP_COMPLETING,
  PROP_FOLDERS_FIRST,
  PROP_NUM_FILES,
  PROP_SHOW_HIDDEN,
  N_PROPS,
};

enum {
  ERROR,
  N_SIGNALS,
};

enum {
  FOLDER_DESTROY,
  FOLDER_ERROR,
  FOLDER_FILES_ADDED,
  FOLDER_FILES_REMOVED,
  N_FOLDER_HANDLERS,
};

struct _FolvanListModel {
  GObject __parent__;
  gint stamp;

  RowTree *rows;
  std::unordered_map<FolvanFile *, RowNode *> *row_of;
  /* hidden files not shown (one reference each) -> the order they arrived in */
  std::unordered_map<FolvanFile *, guint64> *hidden;
  guint64 arrivals;

  FolvanFolder *folder; /* owned */
  gulong folder_handlers[N_FOLDER_HANDLERS];

  FolvanColumn sort_column;
  gint sort_sign; /* 1 ascending, -1 descending */
  gboolean case_sensitive;
  gboolean folders_first;
  gboolean show_hidden;
  FolvanDateStyle date_style;

  FolvanFileMonitor *file_monitor; /* owned */
  gulong files_changed_id;

  /* the sizes of the rows whose records are complete, and how many rows are not counted */
  gint64 total_size;
  guint n_uncounted;
  /* row files whose record the completion job could not read; retried when they change */
  std::unordered_set<FolvanFile *> *unreadable;

  FolvanVfsJob *completion; /* owned; the running completion job, or NULL */
  gulong completion_finished_id;
  /* the folder's free space as last measured; stale after every change of the rows */
  guint64 free_space;
  gboolean free_space_known;
  gboolean free_space_stale;
};

struct _FolvanListModelClass {
  GObjectClass __parent__;
};

static void tree_model_init(GtkTreeModelIface *iface);
static void tree_sortable_init(GtkTreeSortableIface *iface);
static void tree_drag_dest_init(GtkTreeDragDestIface *iface);

G_DEFINE_TYPE_WITH_CODE(FolvanListModel, folvan_list_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, tree_model_init)
                            G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_SORTABLE, tree_sortable_init)
                                G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_DRAG_DEST, tree_drag_dest_init))

namespace
{

guint signals[N_SIGNALS];
GParamSpec *props[N_PROPS];

/* TRUE when someone listens for the tree-model signal name (an interned string). */
bool has_listener(FolvanListModel *model, const gchar *name)
{
  /* the interface's signals exist once a model class is complete: look them up late */
  guint id = g_signal_lookup(name, GTK_TYPE_TREE_MODEL);
  return id != 0 && g_signal_has_handler_pending(model, id, 0, FALSE);
}

/* ---- sort functions ---------------------------------------------------------------------- */

/* The sort functions compare the records of two files: sorting runs them millions of times
 * on a large folder, and the record is what they read. */
typedef gint (*SortFunc)(const FolvanVfsInfo *a, const FolvanVfsInfo *b, gboolean case_sensitive);

template <typename T> inline gint three_way(T a, T b)
{
  return a < b ? -1 : (b < a ? 1 : 0);
}

/* The name order with its tie-breaks: names equal but for case by case, equal names (two
 * launchers may show the same) by their file names, which a folder holds once each. */
gint by_name(const FolvanVfsInfo *a, const FolvanVfsInfo *b, gboolean case_sensitive)
{
  gint result = folvan_file_compare_names(a->display_name, b->display_name, case_sensitive);
  if (result == 0 && !case_sensitive)
    result = folvan_file_compare_names(a->display_name, b->display_name, TRUE);
  if (result == 0)
    result = strcmp(folvan_vfs_path_get_name(a->path), folvan_vfs_path_get_name(b->path));
  return result;
}

template <typename Key>
inline gint by_key_then_name(const FolvanVfsInfo *a, const FolvanVfsInfo *b,
                             gboolean case_sensitive, Key key)
{
  gint result = three_way(key(a), key(b));
  return result != 0 ? result : by_name(a, b, case_sensitive);
}

gint by_atime(const FolvanVfsInfo *a, const FolvanVfsInfo *b, gboolean cs)
{
  return by_key_then_name(a, b, cs, [](const FolvanVfsInfo *i) { return i->atime; });
}

gint by_mtime(const FolvanVfsInfo *a, const FolvanVfsInfo *b, gboolean cs)
{
  return by_key_then_name(a, b, cs, [](const FolvanVfsInfo *i) { return i->mtime; });
}

gint by_group(const FolvanVfsInfo *a, const FolvanVfsInfo *b, gboolean cs)
{
  return by_key_then_name(a, b, cs, [](const FolvanVfsInfo *i) { return i->gid; });
}

gint by_owner(const FolvanVfsInfo *a, const FolvanVfsInfo *b, gboolean cs)
{
  return by_key_then_name(a, b, cs, [](const FolvanVfsInfo *i) { return i->uid; });
}

gint by_permissions(const FolvanVfsInfo *a, const FolvanVfsInfo *b, gboolean cs)
{
  return by_key_then_name(a, b, cs, [](const FolvanVfsInfo *i) { return (guint)i->mode; });
}

gint by_size(const FolvanVfsInfo *a, const FolvanVfsInfo *b, gboolean cs)
{
  return by_key_then_name(a, b, cs, [](const FolvanVfsInfo *i) { return i->size; });
}

gint by_mime_type(const FolvanVfsInfo *a, const FolvanVfsInfo *b, gboolean cs)
{
  gint result = 0;
  if (a->mime_info != b->mime_info)
    result = g_ascii_strcasecmp(folvan_vfs_mime_info_get_name(a->mime_info),
                                folvan_vfs_mime_info_get_name(b->mime_info));
  return result != 0 ? result : by_name(a, b, cs);
}

gint by_type(const FolvanVfsInfo *a, const FolvanVfsInfo *b, gboolean cs)
{
  gint result = 0;
  if (a->mime_info != b->mime_info)
    result = g_ascii_strcasecmp(folvan_vfs_mime_info_get_comment(a->mime_info),
                                folvan_vfs_mime_info_get_comment(b->mime_info));
  return result != 0 ? result : by_name(a, b, cs);
}

gint by_file_name(const FolvanVfsInfo *a, const FolvanVfsInfo *b, gboolean case_sensitive)
{
  const gchar *na = folvan_vfs_path_get_name(a->path), *nb = folvan_vfs_path_get_name(b->path);
  gint result = case_sensitive ? 0 : g_ascii_strcasecmp(na, nb);
  return result != 0 ? result : strcmp(na, nb);
}

gint natural(const FolvanVfsInfo *, const FolvanVfsInfo *, gboolean)
{
  return 0;
}

/* The sort function of each column; none for the file and meta-info columns. */
SortFunc sort_func_of(gint column)
{
  switch (column) {
  case FOLVAN_COLUMN_DATE_ACCESSED:
    return by_atime;
  case FOLVAN_COLUMN_DATE_MODIFIED:
    return by_mtime;
  case FOLVAN_COLUMN_GROUP:
    return by_group;
  case FOLVAN_COLUMN_MIME_TYPE:
    return by_mime_type;
  case FOLVAN_COLUMN_NAME:
    return by_name;
  case FOLVAN_COLUMN_OWNER:
    return by_owner;
  case FOLVAN_COLUMN_PERMISSIONS:
    return by_permissions;
  case FOLVAN_COLUMN_SIZE:
    return by_size;
  case FOLVAN_COLUMN_TYPE:
    return by_type;
  case FOLVAN_COLUMN_NONE:
    return natural;
  case FOLVAN_COLUMN_FILE_NAME:
    return by_file_name;
  default:
    return nullptr;
  }
}

/* TRUE when the column's key is one a placeholder record only stands in for. */
bool needs_complete_records(FolvanColumn column)
{
  return column != FOLVAN_COLUMN_NAME && column != FOLVAN_COLUMN_NONE &&
         column != FOLVAN_COLUMN_FILE_NAME;
}

/* The row order of a model, fixed for the length of one sort or insertion. */
struct RowOrder {
  SortFunc func;
  gint sign;
  gboolean case_sensitive;
  gboolean folders_first;

  explicit RowOrder(const FolvanListModel *model);

  gint compare(const FolvanVfsInfo *a, const FolvanVfsInfo *b) const
  {
    if (folders_first) {
      /* placeholders are not read for this: the listing knows folders already */
      const bool da = a->type == FOLVAN_VFS_FILE_TYPE_DIRECTORY;
      const bool db = b->type == FOLVAN_VFS_FILE_TYPE_DIRECTORY;
      if (da != db)
        return da ? -1 : 1;
    }
    return sign * func(a, b, case_sensitive);
  }
};

/* ---- rows -------------------------------------------------------------------------------- */

RowOrder::RowOrder(const FolvanListModel *model)
    : func(sort_func_of(model->sort_column)), sign(model->sort_sign),
      case_sensitive(model->case_sensitive), folders_first(model->folders_first)
{
}

/* A row as a whole-list sort sees it: what the comparisons read first sits next to each
 * other, so that most comparisons of a large folder touch no record at all. */
struct SortItem {
  const gchar *name; /* the display name */
  gint64 key;        /* the column's number, for the numeric columns */
  const FolvanVfsInfo *info;
  gpointer payload; /* the file, or the row */
  gint position;    /* the old position of a row */
  bool is_folder;
};

/* The model's order on sort items; the same order as RowOrder on their records. */
class ItemOrder
{
public:
  explicit ItemOrder(const FolvanListModel *model) : order_(model), column_(model->sort_column) {}

  SortItem item(const FolvanVfsInfo *info, gpointer payload, gint position) const
  {
    return {info->display_name,
            key_of(info),
            info,
            payload,
            position,
            info->type == FOLVAN_VFS_FILE_TYPE_DIRECTORY};
  }

  /* Lets the name tie-breaks read the items' old positions, when the items stand in the name
   * order (ascending for 1, descending for -1) as they are numbered: a click on a numeric
   * column's header most often comes from the name order, and ties of a key that few values
   * take (sizes, owners, permissions) would otherwise cost a name comparison each. */
  void use_positions_as_names(gint sign) { name_sign_ = sign; }

  /* 1 or -1 when the items are strictly in the name order that way (folders first, if so),
   * 0 otherwise; one comparison a row, and mostly one or two when they are not. */
  gint name_order_of(const std::vector<SortItem> &items) const
  {
    gint sign = 0;
    for (gsize i = 1; i < items.size(); i++) {
      const SortItem &a = items[i - 1], &b = items[i];
      if (order_.folders_first && a.is_folder != b.is_folder) {
        if (!a.is_folder)
          return 0;
        continue;
      }
      const gint result = names(a, b);
      if (result == 0 || (sign != 0 && (result < 0 ? 1 : -1) != sign))
        return 0;
      sign = result < 0 ? 1 : -1;
    }
    return sign;
  }

  bool operator()(const SortItem &a, const SortItem &b) const
  {
    if (order_.folders_first && a.is_folder != b.is_folder)
      return a.is_folder;
    gint result;
    if (column_ == FOLVAN_COLUMN_NAME) {
      result = names(a, b);
    } else if (numeric()) {
      result = three_way(a.key, b.key);
      if (result == 0)
        result = names(a, b);
    } else {
      result = order_.func(a.info, b.info, order_.case_sensitive);
    }
    return order_.sign * result < 0;
  }

private:
  bool numeric() const
  {
    switch (column_) {
    case FOLVAN_COLUMN_DATE_ACCESSED:
    case FOLVAN_COLUMN_DATE_MODIFIED:
    case FOLVAN_COLUMN_GROUP:
    case FOLVAN_COLUMN_OWNER:
    case FOLVAN_COLUMN_PERMISSIONS:
    case FOLVAN_COLUMN_SIZE:
      return true;
    default:
      return false;
    }
  }
  gint64 key_of(const FolvanVfsInfo *info) const
  {
    switch (column_) {
    case FOLVAN_COLUMN_DATE_ACCESSED:
      return info->atime;
    case FOLVAN_COLUMN_DATE_MODIFIED:
      return info->mtime;
    case FOLVAN_COLUMN_GROUP:
      return info->gid;
    case FOLVAN_COLUMN_OWNER:
      return info->uid;
    case FOLVAN_COLUMN_PERMISSIONS:
      return info->mode;
    case FOLVAN_COLUMN_SIZE:
      return info->size;
    default:
      return 0;
    }
  }
  /* by_name, reading the display names from the items */
  gint names(const SortItem &a, const SortItem &b) const
  {
    if (name_sign_ != 0)
      return name_sign_ * three_way(a.position, b.position);
    gint result = folvan_file_compare_names(a.name, b.name, order_.case_sensitive);
    if (result == 0 && !order_.case_sensitive)
      result = folvan_file_compare_names(a.name, b.name, TRUE);
    if (result == 0)
      result =
          strcmp(folvan_vfs_path_get_name(a.info->path), folvan_vfs_path_get_name(b.info->path));
    return result;
  }

  RowOrder order_;
  FolvanColumn column_;
  gint name_sign_ = 0;
};

void start_completion(FolvanListModel *model);

/* Asks for the records a sort by the current column needs; the rows sort again when they
 * are read. */
void prepare_keys(FolvanListModel *model)
{
  if (needs_complete_records(model->sort_column))
    start_completion(model);
}

void count_row(FolvanListModel *model, RowNode *node)
{
  if (folvan_file_is_placeholder(node->file)) {
    model->n_uncounted++;
  } else {
    node->counted_size = node->file->info->size;
    model->total_size += node->counted_size;
  }
}

void uncount_row(FolvanListModel *model, RowNode *node)
{
  if (node->counted_size >= 0)
    model->total_size -= std::exchange(node->counted_size, -1);
  else
    model->n_uncounted--;
}

void set_iter(const FolvanListModel *model, GtkTreeIter *iter, RowNode *node)
{
  iter->stamp = model->stamp;
  iter->user_data = node;
  iter->user_data2 = nullptr;
  iter->user_data3 = nullptr;
}

RowNode *node_of(const FolvanListModel *model, GtkTreeIter *iter)
{
  g_return_val_if_fail(iter != NULL && iter->stamp == model->stamp, nullptr);
  return static_cast<RowNode *>(iter->user_data);
}

void announce_inserted(FolvanListModel *model, RowNode *node)
{
  GtkTreeIter iter;
  set_iter(model, &iter, node);
  GtkTreePath *path = gtk_tree_path_new_from_indices((gint)RowTree::position(node), -1);
  gtk_tree_model_row_inserted(GTK_TREE_MODEL(model), path, &iter);
  gtk_tree_path_free(path);
}

void announce_changed(FolvanListModel *model, RowNode *node, guint position)
{
  GtkTreeIter iter;
  set_iter(model, &iter, node);
  GtkTreePath *path = gtk_tree_path_new_from_indices((gint)position, -1);
  gtk_tree_model_row_changed(GTK_TREE_MODEL(model), path, &iter);
  gtk_tree_path_free(path);
}

/* Makes a row for file (whose reference it takes), at its sorted place. */
RowNode *insert_sorted(FolvanListModel *model, FolvanFile *file)
{
  auto *node = new RowNode;
  node->file = file;
  const RowOrder order(model);
  RowNode *before = model->rows->upper_bound(
      [&](RowNode *n) { return order.compare(file->info, n->file->info) < 0; });
  model->rows->insert_before(before, node);
  (*model->row_of)[file] = node;
  count_row(model, node);
  announce_inserted(model, node);
  return node;
}

/* Removes the row of node, announcing it when asked; returns the row's file reference. */
FolvanFile *take_row(FolvanListModel *model, RowNode *node, bool announce)
{
  const guint position = RowTree::position(node);
  FolvanFile *file = node->file;
  model->rows->remove(node);
  model->row_of->erase(file);
  model->unreadable->erase(file);
  uncount_row(model, node);
  delete node;
  if (announce) {
    GtkTreePath *path = gtk_tree_path_new_from_indices((gint)position, -1);
    gtk_tree_model_row_deleted(GTK_TREE_MODEL(model), path);
    gtk_tree_path_free(path);
  }
  return file;
}

/* Adds files (whose references it takes) that have no row yet. Into an empty model they are
 * sorted once and come in at their final places; otherwise each goes after the rows that do
 * not come after it. */
void insert_batch(FolvanListModel *model, std::vector<FolvanFile *> &batch)
{
  if (batch.empty())
    return;
  if (!model->rows->empty()) {
    for (FolvanFile *file : batch)
      insert_sorted(model, file);
    return;
  }
  if (model->sort_column != FOLVAN_COLUMN_NONE) {
    const ItemOrder order(model);
    std::vector<SortItem> items;
    items.reserve(batch.size());
    for (FolvanFile *file : batch)
      items.push_back(order.item(file->info, file, 0));
    std::stable_sort(items.begin(), items.end(), order);
    for (gsize i = 0; i < items.size(); i++)
      batch[i] = static_cast<FolvanFile *>(items[i].payload);
  }
  std::vector<RowNode *> nodes;
  nodes.reserve(batch.size());
  model->row_of->reserve(model->row_of->size() + batch.size());
  for (FolvanFile *file : batch) {
    auto *node = new RowNode;
    node->file = file;
    (*model->row_of)[file] = node;
    count_row(model, node);
    nodes.push_back(node);
  }
  if (!has_listener(model, "row-inserted")) {
    model->rows->assign(nodes);
    return;
  }
  for (RowNode *node : nodes) {
    model->rows->insert_before(nullptr, node);
    announce_inserted(model, node);
  }
}

/* Counts the rows whose records were completed since they were counted; completion is
 * silent, so records completed elsewhere (by a cell) are found here too. */
void recount_rows(FolvanListModel *model)
{
  if (model->n_uncounted == 0)
    return;
  for (RowNode *n = model->rows->first(); n != nullptr; n = RowTree::next(n))
    if (n->counted_size < 0 && !folvan_file_is_placeholder(n->file)) {
      uncount_row(model, n);
      count_row(model, n);
    }
}

/* TRUE while some row's record is still to be read. */
bool rows_pending(const FolvanListModel *model)
{
  return model->n_uncounted > model->unreadable->size();
}

/* Sorts the rows again with the records they hold and announces the new order. */
void resort(FolvanListModel *model)
{
  if (model->rows->size() < 2 || model->sort_column == FOLVAN_COLUMN_NONE)
    return;
  prepare_keys(model);
  std::vector<RowNode *> nodes;
  model->rows->collect(nodes);
  ItemOrder order(model);
  std::vector<SortItem> items;
  items.reserve(nodes.size());
  for (gsize i = 0; i < nodes.size(); i++)
    items.push_back(order.item(nodes[i]->file->info, nodes[i], (gint)i));
  order.use_positions_as_names(order.name_order_of(items));
  std::stable_sort(items.begin(), items.end(), order);
  std::vector<gint> new_order(items.size());
  for (gsize i = 0; i < items.size(); i++) {
    nodes[i] = static_cast<RowNode *>(items[i].payload);
    new_order[i] = items[i].position;
  }
  model->rows->assign(nodes);
  GtkTreePath *path = gtk_tree_path_new();
  gtk_tree_model_rows_reordered(GTK_TREE_MODEL(model), path, nullptr, new_order.data());
  gtk_tree_path_free(path);
}

/* Puts the rows into natural order (the reverse of the folder's list, which is the order the
 * folder read its entries in, newest additions last) and announces it. */
void reorder_naturally(FolvanListModel *model)
{
  if (model->rows->size() < 2 || model->folder == nullptr)
    return;
  std::unordered_map<FolvanFile *, gsize> rank;
  rank.reserve(model->rows->size());
  gsize n = 0;
  for (GList *l = g_list_last(folvan_folder_get_files(model->folder)); l != nullptr; l = l->prev)
    rank.emplace(FOLVAN_FILE(l->data), n++);
  std::vector<RowNode *> nodes;
  model->rows->collect(nodes);
  std::vector<std::pair<gsize, gint>> order;
  order.reserve(nodes.size());
  for (gsize i = 0; i < nodes.size(); i++) {
    auto it = rank.find(nodes[i]->file);
    order.emplace_back(it != rank.end() ? it->second : n + i, (gint)i);
  }
  std::sort(order.begin(), order.end());
  std::vector<RowNode *> sorted(nodes.size());
  std::vector<gint> new_order(nodes.size());
  for (gsize i = 0; i < order.size(); i++) {
    sorted[i] = nodes[(gsize)order[i].second];
    new_order[i] = order[i].second;
  }
  model->rows->assign(sorted);
  GtkTreePath *path = gtk_tree_path_new();
  gtk_tree_model_rows_reordered(GTK_TREE_MODEL(model), path, nullptr, new_order.data());
  gtk_tree_path_free(path);
}

/* ---- the completion job ------------------------------------------------------------------ */

/* What one completion job reads; made and dropped on the main thread, read and filled on
 * the worker, which sees only the paths and the folder's record, never a file object. */
struct Completion {
  std::vector<FolvanFile *> files;      /* one reference each; main thread only */
  std::vector<FolvanVfsPath *> paths;   /* one reference each */
  std::vector<FolvanVfsInfo *> records; /* filled by the worker; NULL where a read failed */
  FolvanVfsInfo *folder_info = nullptr; /* one reference, or NULL */
  guint64 free_space = 0;
  bool free_space_known = false;

  ~Completion()
  {
    for (FolvanFile *file : files)
      g_object_unref(file);
    for (FolvanVfsPath *path : paths)
      folvan_vfs_path_unref(path);
    for (FolvanVfsInfo *record : records)
      if (record != nullptr)
        folvan_vfs_info_unref(record);
    if (folder_info != nullptr)
      folvan_vfs_info_unref(folder_info);
  }
};

GQuark completion_quark()
{
  static GQuark quark = g_quark_from_static_string("folvan-list-model-completion");
  return quark;
}

gboolean read_completion(FolvanVfsJob *job, GValue *params, guint, GError **)
{
  auto *c = static_cast<Completion *>(g_value_get_pointer(params));
  c->records.assign(c->paths.size(), nullptr);
  for (gsize begin = 0; begin < c->paths.size() && !folvan_vfs_job_cancelled(job);) {
    /* in slices, so that a cancelled job stops soon */
    const gsize end = std::min(c->paths.size(), begin + 4096);
    _folvan_file_read_records(c->paths.data() + begin, end - begin, c->records.data() + begin);
    begin = end;
  }
  if (c->folder_info != nullptr && !folvan_vfs_job_cancelled(job))
    c->free_space_known = folvan_vfs_info_get_free_space(c->folder_info, &c->free_space);
  return TRUE;
}

void stop_completion(FolvanListModel *model)
{
  if (model->completion == nullptr)
    return;
  g_signal_handler_disconnect(model->completion, std::exchange(model->completion_finished_id, 0));
  folvan_vfs_job_cancel(model->completion);
  g_object_unref(std::exchange(model->completion, nullptr));
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_COMPLETING]);
}

void completion_finished(FolvanVfsJob *job, FolvanListModel *model)
{
  auto *c = static_cast<Completion *>(g_object_get_qdata(G_OBJECT(job), completion_quark()));
  folvan::ListModelPtr hold = folvan::ref_object(model);
  g_signal_handler_disconnect(job, std::exchange(model->completion_finished_id, 0));
  model->completion = nullptr;
  for (gsize i = 0; i < c->files.size(); i++) {
    FolvanVfsInfo *record = std::exchange(c->records[i], nullptr);
    if (record != nullptr)
      _folvan_file_complete(c->files[i], record);
    else if (model->row_of->count(c->files[i]) != 0 && folvan_file_is_placeholder(c->files[i]))
      model->unreadable->insert(c->files[i]);
  }
  if (c->folder_info != nullptr) {
    model->free_space = c->free_space;
    model->free_space_known = c->free_space_known;
  }
  g_object_unref(job);
  recount_rows(model);
  if (needs_complete_records(model->sort_column))
    resort(model);
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_COMPLETING]);
}

/* Launches a completion job for the rows still to be read and a stale free space, unless one
 * runs or there is nothing to read. */
void start_completion(FolvanListModel *model)
{
  if (model->completion != nullptr || model->folder == nullptr)
    return;
  const bool measure = model->free_space_stale;
  if (!measure && !rows_pending(model))
    return;
  auto *c = new Completion;
  for (RowNode *n = model->rows->first(); n != nullptr; n = RowTree::next(n))
    if (folvan_file_is_placeholder(n->file) && model->unreadable->count(n->file) == 0) {
      c->files.push_back(FOLVAN_FILE(g_object_ref(n->file)));
      c->paths.push_back(folvan_vfs_path_ref(folvan_file_get_path(n->file)));
    }
  if (measure) {
    model->free_space_stale = FALSE;
    c->folder_info = folvan_vfs_info_ref(
        folvan_file_get_info(folvan_folder_get_corresponding_file(model->folder)));
  }
  model->completion = folvan_vfs_simple_job_launch(read_completion, 1, G_TYPE_POINTER, c);
  if (model->completion == nullptr) {
    delete c;
    return;
  }
  g_object_set_qdata_full(G_OBJECT(model->completion), completion_quark(), c,
                          [](gpointer data) { delete static_cast<Completion *>(data); });
  model->completion_finished_id =
      g_signal_connect(model->completion, "finished", G_CALLBACK(completion_finished), model);
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_COMPLETING]);
}

void release_hidden(FolvanListModel *model)
{
  for (auto &[file, arrival] : *model->hidden)
    g_object_unref(file);
  model->hidden->clear();
}

void hide_file(FolvanListModel *model, FolvanFile *file)
{
  model->hidden->emplace(file, model->arrivals++);
}

/* ---- folder and monitor handlers --------------------------------------------------------- */

void folder_destroyed(FolvanFolder *, FolvanListModel *model)
{
  folvan_list_model_set_folder(model, nullptr);
}

void folder_error(FolvanFolder *, const GError *error, FolvanListModel *model)
{
  g_signal_emit(model, signals[ERROR], 0, error);
  folvan_list_model_set_folder(model, nullptr);
}

void files_added(FolvanFolder *, GList *files, FolvanListModel *model)
{
  std::vector<FolvanFile *> batch;
  for (GList *l = files; l != nullptr; l = l->next) {
    auto *file = FOLVAN_FILE(l->data);
    if (model->row_of->count(file) != 0 || model->hidden->count(file) != 0)
      continue;
    g_object_ref(file);
    if (!model->show_hidden && folvan_file_is_hidden(file))
      hide_file(model, file);
    else
      batch.push_back(file);
  }
  insert_batch(model, batch);
  model->free_space_stale = TRUE;
  if (!batch.empty())
    prepare_keys(model);
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_NUM_FILES]);
}

void files_removed(FolvanFolder *, GList *files, FolvanListModel *model)
{
  bool rows_changed = false;
  for (GList *l = files; l != nullptr; l = l->next) {
    auto *file = FOLVAN_FILE(l->data);
    if (auto it = model->row_of->find(file); it != model->row_of->end()) {
      g_object_unref(take_row(model, it->second, true));
      rows_changed = true;
    } else if (auto h = model->hidden->find(file); h != model->hidden->end()) {
      model->hidden->erase(h);
      g_object_unref(file);
    }
  }
  model->free_space_stale = TRUE;
  if (rows_changed)
    g_object_notify_by_pspec(G_OBJECT(model), props[PROP_NUM_FILES]);
}

void files_changed(FolvanFileMonitor *, GList *files, FolvanListModel *model)
{
  for (GList *l = files; l != nullptr; l = l->next) {
    auto it = model->row_of->find(FOLVAN_FILE(l->data));
    if (it == model->row_of->end())
      continue;
    RowNode *node = it->second;
    model->unreadable->erase(node->file);
    model->free_space_stale = TRUE;
    uncount_row(model, node);
    count_row(model, node);
    announce_changed(model, node, RowTree::position(node));
  }
}

/* ---- cell texts -------------------------------------------------------------------------- */

gchar *owner_text(FolvanFile *file)
{
  folvan::ObjectPtr<FolvanVfsUser> user(folvan_file_get_user(file));
  if (!user)
    return g_strdup(_("Unknown"));
  const gchar *real_name = folvan_vfs_user_get_real_name(user.get());
  if (real_name != nullptr)
    return g_strdup_printf("%s (%s)", real_name, folvan_vfs_user_get_name(user.get()));
  return g_strdup(folvan_vfs_user_get_name(user.get()));
}

gchar *group_text(FolvanFile *file)
{
  folvan::ObjectPtr<FolvanVfsGroup> group(folvan_file_get_group(file));
  return g_strdup(group ? folvan_vfs_group_get_name(group.get()) : _("Unknown"));
}

gchar *type_text(FolvanFile *file)
{
  FolvanVfsMimeInfo *mime = folvan_file_get_mime_info(file);
  if (strcmp(folvan_vfs_mime_info_get_name(mime), "inode/symlink") == 0)
    return g_strdup(_("broken link"));
  if (folvan_file_is_symlink(file))
    return g_strdup_printf(_("link to %s"), folvan_vfs_mime_info_get_comment(mime));
  return g_strdup(folvan_vfs_mime_info_get_comment(mime));
}

/* Newly allocated text of column for file. */
gchar *cell_text(FolvanListModel *model, FolvanFile *file, gint column)
{
  switch (column) {
  case FOLVAN_COLUMN_DATE_ACCESSED:
    return folvan_file_get_date_string(file, FOLVAN_FILE_DATE_ACCESSED, model->date_style);
  case FOLVAN_COLUMN_DATE_MODIFIED:
    return folvan_file_get_date_string(file, FOLVAN_FILE_DATE_MODIFIED, model->date_style);
  case FOLVAN_COLUMN_GROUP:
    return group_text(file);
  case FOLVAN_COLUMN_MIME_TYPE:
    return g_strdup(folvan_vfs_mime_info_get_name(folvan_file_get_mime_info(file)));
  case FOLVAN_COLUMN_NAME:
    return g_strdup(folvan_file_get_display_name(file));
  case FOLVAN_COLUMN_OWNER:
    return owner_text(file);
  case FOLVAN_COLUMN_PERMISSIONS:
    return folvan_file_get_mode_string(file);
  case FOLVAN_COLUMN_SIZE:
    return folvan_file_get_size_string(file);
  case FOLVAN_COLUMN_TYPE:
    return type_text(file);
  case FOLVAN_COLUMN_NONE:
  case FOLVAN_COLUMN_FILE_NAME:
    return folvan_vfs_path_dup_display_name(folvan_file_get_path(file));
  case FOLVAN_COLUMN_METAINFO:
    return folvan_file_get_meta_info_string(file);
  default:
    return nullptr;
  }
}

} // namespace

/* ---- the class --------------------------------------------------------------------------- */

static void folvan_list_model_get_property(GObject *object, guint prop_id, GValue *value,
                                           GParamSpec *pspec)
{
  auto *model = FOLVAN_LIST_MODEL(object);
  switch (prop_id) {
  case PROP_CASE_SENSITIVE:
    g_value_set_boolean(value, model->case_sensitive);
    break;
  case PROP_DATE_STYLE:
    g_value_set_enum(value, model->date_style);
    break;
  case PROP_FOLDER:
    g_value_set_object(value, model->folder);
    break;
  case PROP_COMPLETING:
    g_value_set_boolean(value, model->completion != nullptr);
    break;
  case PROP_FOLDERS_FIRST:
    g_value_set_boolean(value, model->folders_first);
    break;
  case PROP_NUM_FILES:
    g_value_set_uint(value, model->rows->size());
    break;
  case PROP_SHOW_HIDDEN:
    g_value_set_boolean(value, model->show_hidden);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_list_model_set_property(GObject *object, guint prop_id, const GValue *value,
                                           GParamSpec *pspec)
{
  auto *model = FOLVAN_LIST_MODEL(object);
  switch (prop_id) {
  case PROP_CASE_SENSITIVE:
    folvan_list_model_set_case_sensitive(model, g_value_get_boolean(value));
    break;
  case PROP_DATE_STYLE:
    folvan_list_model_set_date_style(model, (FolvanDateStyle)g_value_get_enum(value));
    break;
  case PROP_FOLDER:
    folvan_list_model_set_folder(model, FOLVAN_FOLDER(g_value_get_object(value)));
    break;
  case PROP_FOLDERS_FIRST:
    folvan_list_model_set_folders_first(model, g_value_get_boolean(value));
    break;
  case PROP_SHOW_HIDDEN:
    folvan_list_model_set_show_hidden(model, g_value_get_boolean(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_list_model_dispose(GObject *object)
{
  folvan_list_model_set_folder(FOLVAN_LIST_MODEL(object), nullptr);
  G_OBJECT_CLASS(folvan_list_model_parent_class)->dispose(object);
}

static void folvan_list_model_finalize(GObject *object)
{
  auto *model = FOLVAN_LIST_MODEL(object);
  g_signal_handler_disconnect(model->file_monitor, model->files_changed_id);
  g_object_unref(model->file_monitor);
  for (RowNode *node : model->rows->take_all()) {
    g_object_unref(node->file);
    delete node;
  }
  release_hidden(model);
  delete model->rows;
  delete model->row_of;
  delete model->hidden;
  delete model->unreadable;
  G_OBJECT_CLASS(folvan_list_model_parent_class)->finalize(object);
}

static void folvan_list_model_init(FolvanListModel *model)
{
  model->stamp = g_random_int();
  model->rows = new RowTree();
  model->row_of = new std::unordered_map<FolvanFile *, RowNode *>();
  model->hidden = new std::unordered_map<FolvanFile *, guint64>();
  model->unreadable = new std::unordered_set<FolvanFile *>();
  model->sort_column = FOLVAN_COLUMN_NAME;
  model->sort_sign = 1;
  model->case_sensitive = TRUE;
  model->folders_first = TRUE;
  model->date_style = FOLVAN_DATE_STYLE_SIMPLE;
  model->file_monitor = folvan_file_monitor_get_default();
  model->files_changed_id =
      g_signal_connect(model->file_monitor, "files-changed", G_CALLBACK(files_changed), model);
}

static void folvan_list_model_class_init(FolvanListModelClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_list_model_get_property;
  object_class->set_property = folvan_list_model_set_property;
  object_class->dispose = folvan_list_model_dispose;
  object_class->finalize = folvan_list_model_finalize;

  auto rw = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  props[PROP_CASE_SENSITIVE] = g_param_spec_boolean(
      "case-sensitive", "case-sensitive", "Whether names sort case-sensitively", TRUE, rw);
  props[PROP_DATE_STYLE] = g_param_spec_enum("date-style", "date-style", "How dates are shown",
                                             FOLVAN_TYPE_DATE_STYLE, FOLVAN_DATE_STYLE_SIMPLE, rw);
  props[PROP_FOLDER] =
      g_param_spec_object("folder", "folder", "The folder shown", FOLVAN_TYPE_FOLDER, rw);
  props[PROP_COMPLETING] =
      g_param_spec_boolean("completing", "completing",
                           "Whether records or the free space are being read in the background",
                           FALSE, GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  props[PROP_FOLDERS_FIRST] = g_param_spec_boolean("folders-first", "folders-first",
                                                   "Whether folders come before files", TRUE, rw);
  props[PROP_NUM_FILES] =
      g_param_spec_uint("num-files", "num-files", "The number of rows", 0, G_MAXUINT, 0,
                        GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  props[PROP_SHOW_HIDDEN] = g_param_spec_boolean("show-hidden", "show-hidden",
                                                 "Whether hidden files are shown", FALSE, rw);
  g_object_class_install_properties(object_class, N_PROPS, props);

  signals[ERROR] =
      g_signal_new("error", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                   g_cclosure_marshal_VOID__POINTER, G_TYPE_NONE, 1, G_TYPE_POINTER);
}

/* ---- public functions -------------------------------------------------------------------- */

FolvanListModel *folvan_list_model_new(void)
{
  return FOLVAN_LIST_MODEL(g_object_new(FOLVAN_TYPE_LIST_MODEL, nullptr));
}

FolvanListModel *folvan_list_model_new_with_folder(FolvanFolder *folder)
{
  g_return_val_if_fail(folder == NULL || FOLVAN_IS_FOLDER(folder), NULL);
  return FOLVAN_LIST_MODEL(g_object_new(FOLVAN_TYPE_LIST_MODEL, "folder", folder, nullptr));
}

FolvanFolder *folvan_list_model_get_folder(FolvanListModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), NULL);
  return model->folder;
}

void folvan_list_model_set_folder(FolvanListModel *model, FolvanFolder *folder)
{
  g_return_if_fail(FOLVAN_IS_LIST_MODEL(model));
  g_return_if_fail(folder == NULL || FOLVAN_IS_FOLDER(folder));
  if (model->folder == folder)
    return;
  folvan::ListModelPtr hold = folvan::ref_object(model);
  g_object_freeze_notify(G_OBJECT(model));
  stop_completion(model);
  model->unreadable->clear();
  model->free_space_known = FALSE;
  model->free_space_stale = TRUE;

  if (model->folder != nullptr) {
    if (has_listener(model, "row-deleted")) {
      while (RowNode *node = model->rows->first())
        g_object_unref(take_row(model, node, true));
    } else {
      for (RowNode *node : model->rows->take_all()) {
        g_object_unref(node->file);
        delete node;
      }
      model->row_of->clear();
    }
    release_hidden(model);
    for (gulong &id : model->folder_handlers)
      g_signal_handler_disconnect(model->folder, std::exchange(id, 0));
    g_object_unref(std::exchange(model->folder, nullptr));
    model->total_size = 0;
    model->n_uncounted = 0;
  }

  if (folder != nullptr) {
    model->folder = FOLVAN_FOLDER(g_object_ref(folder));
    /* the reverse of the folder's list is the order it read the entries in */
    std::vector<FolvanFile *> batch;
    batch.reserve(folvan_folder_get_n_files(folder));
    for (GList *l = g_list_last(folvan_folder_get_files(folder)); l != nullptr; l = l->prev) {
      auto *file = FOLVAN_FILE(g_object_ref(l->data));
      if (!model->show_hidden && folvan_file_is_hidden(file))
        hide_file(model, file);
      else
        batch.push_back(file);
    }
    insert_batch(model, batch);
    prepare_keys(model);
    model->folder_handlers[FOLDER_DESTROY] =
        g_signal_connect(folder, "destroy", G_CALLBACK(folder_destroyed), model);
    model->folder_handlers[FOLDER_ERROR] =
        g_signal_connect(folder, "error", G_CALLBACK(folder_error), model);
    model->folder_handlers[FOLDER_FILES_ADDED] =
        g_signal_connect(folder, "files-added", G_CALLBACK(files_added), model);
    model->folder_handlers[FOLDER_FILES_REMOVED] =
        g_signal_connect(folder, "files-removed", G_CALLBACK(files_removed), model);
  }

  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_FOLDER]);
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_NUM_FILES]);
  g_object_thaw_notify(G_OBJECT(model));
}

gboolean folvan_list_model_get_case_sensitive(FolvanListModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), FALSE);
  return model->case_sensitive;
}

void folvan_list_model_set_case_sensitive(FolvanListModel *model, gboolean case_sensitive)
{
  g_return_if_fail(FOLVAN_IS_LIST_MODEL(model));
  case_sensitive = !!case_sensitive;
  if (model->case_sensitive == case_sensitive)
    return;
  model->case_sensitive = case_sensitive;
  resort(model);
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_CASE_SENSITIVE]);
}

FolvanDateStyle folvan_list_model_get_date_style(FolvanListModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), FOLVAN_DATE_STYLE_SIMPLE);
  return model->date_style;
}

void folvan_list_model_set_date_style(FolvanListModel *model, FolvanDateStyle date_style)
{
  g_return_if_fail(FOLVAN_IS_LIST_MODEL(model));
  if (model->date_style == date_style)
    return;
  model->date_style = date_style;
  guint position = 0;
  for (RowNode *n = model->rows->first(); n != nullptr; n = RowTree::next(n))
    announce_changed(model, n, position++);
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_DATE_STYLE]);
}

gboolean folvan_list_model_get_folders_first(FolvanListModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), FALSE);
  return model->folders_first;
}

void folvan_list_model_set_folders_first(FolvanListModel *model, gboolean folders_first)
{
  g_return_if_fail(FOLVAN_IS_LIST_MODEL(model));
  folders_first = !!folders_first;
  if (model->folders_first == folders_first)
    return;
  model->folders_first = folders_first;
  resort(model);
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_FOLDERS_FIRST]);
}

gboolean folvan_list_model_get_show_hidden(FolvanListModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), FALSE);
  return model->show_hidden;
}

void folvan_list_model_set_show_hidden(FolvanListModel *model, gboolean show_hidden)
{
  g_return_if_fail(FOLVAN_IS_LIST_MODEL(model));
  show_hidden = !!show_hidden;
  if (model->show_hidden == show_hidden)
    return;
  model->show_hidden = show_hidden;
  if (!show_hidden) {
    std::vector<RowNode *> leaving;
    for (RowNode *n = model->rows->first(); n != nullptr; n = RowTree::next(n))
      if (folvan_file_is_hidden(n->file))
        leaving.push_back(n);
    for (RowNode *node : leaving)
      hide_file(model, take_row(model, node, true));
  } else {
    std::vector<std::pair<guint64, FolvanFile *>> coming;
    coming.reserve(model->hidden->size());
    for (auto &[file, arrival] : *model->hidden)
      coming.emplace_back(arrival, file);
    model->hidden->clear();
    std::sort(coming.begin(), coming.end());
    std::vector<FolvanFile *> files;
    for (auto &[arrival, file] : coming)
      files.push_back(file);
    for (FolvanFile *file : files)
      insert_sorted(model, file);
    prepare_keys(model);
  }
  g_object_freeze_notify(G_OBJECT(model));
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_NUM_FILES]);
  g_object_notify_by_pspec(G_OBJECT(model), props[PROP_SHOW_HIDDEN]);
  g_object_thaw_notify(G_OBJECT(model));
}

gboolean folvan_list_model_get_completing(FolvanListModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), FALSE);
  return model->completion != nullptr;
}

gint folvan_list_model_get_num_files(FolvanListModel *model)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), 0);
  return (gint)model->rows->size();
}

FolvanFile *folvan_list_model_get_file(FolvanListModel *model, GtkTreeIter *iter)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), NULL);
  RowNode *node = node_of(model, iter);
  return node != nullptr ? FOLVAN_FILE(g_object_ref(node->file)) : nullptr;
}

FolvanFile *folvan_list_model_peek_file(FolvanListModel *model, GtkTreeIter *iter)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), NULL);
  RowNode *node = node_of(model, iter);
  return node != nullptr ? node->file : nullptr;
}

gboolean folvan_list_model_get_iter_for_file(FolvanListModel *model, FolvanFile *file,
                                             GtkTreeIter *iter)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), FALSE);
  g_return_val_if_fail(iter != NULL, FALSE);
  auto it = model->row_of->find(file);
  if (it == model->row_of->end())
    return FALSE;
  set_iter(model, iter, it->second);
  return TRUE;
}

namespace
{

/* New list of paths of positions, last row first. */
GList *paths_last_first(std::vector<guint> &positions)
{
  std::sort(positions.begin(), positions.end());
  GList *paths = nullptr;
  for (guint position : positions)
    paths = g_list_prepend(paths, gtk_tree_path_new_from_indices((gint)position, -1));
  return paths;
}

} // namespace

GList *folvan_list_model_get_paths_for_files(FolvanListModel *model, GList *files)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), NULL);
  std::vector<guint> positions;
  for (GList *l = files; l != nullptr; l = l->next)
    if (auto it = model->row_of->find(static_cast<FolvanFile *>(l->data));
        it != model->row_of->end())
      positions.push_back(RowTree::position(it->second));
  return paths_last_first(positions);
}

GList *folvan_list_model_get_paths_for_pattern(FolvanListModel *model, const gchar *pattern)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), NULL);
  g_return_val_if_fail(g_utf8_validate(pattern, -1, NULL), NULL);
  GPatternSpec *spec = g_pattern_spec_new(pattern);
  std::vector<guint> positions;
  guint position = 0;
  for (RowNode *n = model->rows->first(); n != nullptr; n = RowTree::next(n), position++)
    if (g_pattern_spec_match_string(spec, folvan_file_get_display_name(n->file)))
      positions.push_back(position);
  g_pattern_spec_free(spec);
  return paths_last_first(positions);
}

namespace
{

gchar *size_text(gint64 size)
{
  return folvan_vfs_humanize_size(size, nullptr, 0);
}

/* The total and the free space as far as they are known; what is not known yet is asked of
 * the completion job and left out until it has answered. */
gchar *no_selection_text(FolvanListModel *model)
{
  const gint n = (gint)model->rows->size();
  recount_rows(model);
  start_completion(model);
  if (model->folder == nullptr || !model->free_space_known)
    return g_strdup_printf(ngettext("%d item", "%d items", n), n);
  folvan::CharPtr free_text(size_text((gint64)model->free_space));
  if (n == 0 || rows_pending(model))
    return g_strdup_printf(ngettext("%d item, Free space: %s", "%d items, Free space: %s", n), n,
                           free_text.get());
  folvan::CharPtr total(size_text(model->total_size));
  return g_strdup_printf(
      ngettext("%d item (%s), Free space: %s", "%d items (%s), Free space: %s", n), n, total.get(),
      free_text.get());
}

gchar *one_file_text(FolvanFile *file)
{
  FolvanVfsMimeInfo *mime = folvan_file_get_mime_info(file);
  const gchar *name = folvan_file_get_display_name(file);
  gchar *text;
  if (strcmp(folvan_vfs_mime_info_get_name(mime), "inode/symlink") == 0)
    return g_strdup_printf(_("\"%s\" broken link"), name);
  folvan::CharPtr size(folvan_file_get_size_string(file));
  if (folvan_file_is_symlink(file))
    text = g_strdup_printf(_("\"%s\" (%s) link to %s"), name, size.get(),
                           folvan_vfs_mime_info_get_comment(mime));
  else
    text = g_strdup_printf(_("\"%s\" (%s) %s"), name, size.get(),
                           folvan_vfs_mime_info_get_comment(mime));

  if (folvan_file_is_trashed(file)) {
    folvan::PathPtr original(folvan_file_get_original_path(file));
    if (original) {
      folvan::CharPtr shown(folvan_vfs_path_dup_string(original.get()));
      folvan::CharPtr display(g_filename_display_name(shown.get()));
      gchar *longer = g_strdup_printf("%s, %s %s", text, _("Original Path:"), display.get());
      g_free(text);
      text = longer;
    }
  } else if (folvan_file_get_info(file)->type == FOLVAN_VFS_FILE_TYPE_REGULAR &&
             g_str_has_prefix(folvan_vfs_mime_info_get_name(mime), "image/")) {
    /* only files of an image type are opened for their size: this runs on every move of the
       cursor, and reading the head of any other file (on a slow medium too) would be waste */
    folvan::CharPtr filename(folvan_vfs_path_dup_string(folvan_file_get_path(file)));
    gint width = 0, height = 0;
    if (gdk_pixbuf_get_file_info(filename.get(), &width, &height) != nullptr) {
      gchar *longer = g_strdup_printf("%s, %s %dx%d", text, _("Image Size:"), width, height);
      g_free(text);
      text = longer;
    }
  }
  return text;
}

} // namespace

namespace
{
gchar *selection_text(FolvanListModel *model, const std::vector<FolvanFile *> &files);
}

gchar *folvan_list_model_get_statusbar_text(FolvanListModel *model, GList *selected_items)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), NULL);
  if (selected_items == nullptr)
    return no_selection_text(model);
  std::vector<FolvanFile *> files;
  /* a row that follows the last one is its successor: no search per row of a long selection */
  RowNode *node = nullptr;
  gint last = -2;
  for (GList *l = selected_items; l != nullptr; l = l->next) {
    auto *path = static_cast<GtkTreePath *>(l->data);
    if (gtk_tree_path_get_depth(path) != 1)
      continue;
    const gint index = gtk_tree_path_get_indices(path)[0];
    node =
        index == last + 1 && node != nullptr ? RowTree::next(node) : model->rows->nth((guint)index);
    last = node != nullptr ? index : -2;
    if (node != nullptr)
      files.push_back(node->file);
  }
  return selection_text(model, files);
}

gchar *folvan_list_model_get_statusbar_text_for_files(FolvanListModel *model, GList *files)
{
  g_return_val_if_fail(FOLVAN_IS_LIST_MODEL(model), NULL);
  if (files == nullptr)
    return no_selection_text(model);
  std::vector<FolvanFile *> selected;
  for (GList *l = files; l != nullptr; l = l->next)
    selected.push_back(static_cast<FolvanFile *>(l->data));
  return selection_text(model, selected);
}

namespace
{

gchar *selection_text(FolvanListModel *model, const std::vector<FolvanFile *> &files)
{
  if (files.size() == 1)
    return one_file_text(files.front());
  /* the sizes the records hold; a selection with rows still to be read shows none yet */
  gint64 size = 0;
  bool pending = false;
  for (FolvanFile *file : files) {
    if (folvan_file_is_placeholder(file))
      pending = pending || model->unreadable->count(file) == 0;
    else
      size += folvan_file_get_info(file)->size;
  }
  if (pending) {
    size = 0;
    start_completion(model);
  }
  const gint n = (gint)files.size();
  if (size == 0)
    return g_strdup_printf(ngettext("%d item selected", "%d items selected", n), n);
  folvan::CharPtr total(size_text(size));
  return g_strdup_printf(ngettext("%d item selected (%s)", "%d items selected (%s)", n), n,
                         total.get());
}

} // namespace

/* ---- the tree-model interface ------------------------------------------------------------ */

namespace
{

GtkTreeModelFlags model_get_flags(GtkTreeModel *)
{
  return GtkTreeModelFlags(GTK_TREE_MODEL_ITERS_PERSIST | GTK_TREE_MODEL_LIST_ONLY);
}

gint model_get_n_columns(GtkTreeModel *)
{
  return FOLVAN_LIST_MODEL_N_COLUMNS;
}

GType model_get_column_type(GtkTreeModel *, gint column)
{
  g_return_val_if_fail(column >= 0 && column < FOLVAN_LIST_MODEL_N_COLUMNS, G_TYPE_INVALID);
  return column == FOLVAN_COLUMN_FILE ? FOLVAN_TYPE_FILE : G_TYPE_STRING;
}

gboolean model_get_iter(GtkTreeModel *tree_model, GtkTreeIter *iter, GtkTreePath *path)
{
  auto *model = FOLVAN_LIST_MODEL(tree_model);
  g_return_val_if_fail(gtk_tree_path_get_depth(path) > 0, FALSE);
  if (gtk_tree_path_get_depth(path) != 1)
    return FALSE;
  gint index = gtk_tree_path_get_indices(path)[0];
  RowNode *node = index >= 0 ? model->rows->nth((guint)index) : nullptr;
  if (node == nullptr)
    return FALSE;
  set_iter(model, iter, node);
  return TRUE;
}

GtkTreePath *model_get_path(GtkTreeModel *tree_model, GtkTreeIter *iter)
{
  auto *model = FOLVAN_LIST_MODEL(tree_model);
  RowNode *node = node_of(model, iter);
  g_return_val_if_fail(node != nullptr, nullptr);
  return gtk_tree_path_new_from_indices((gint)RowTree::position(node), -1);
}

void model_get_value(GtkTreeModel *tree_model, GtkTreeIter *iter, gint column, GValue *value)
{
  auto *model = FOLVAN_LIST_MODEL(tree_model);
  g_return_if_fail(column >= 0 && column < FOLVAN_LIST_MODEL_N_COLUMNS);
  RowNode *node = node_of(model, iter);
  g_return_if_fail(node != nullptr);
  if (column == FOLVAN_COLUMN_FILE) {
    g_value_init(value, FOLVAN_TYPE_FILE);
    g_value_set_object(value, node->file);
    return;
  }
  g_value_init(value, G_TYPE_STRING);
  g_value_take_string(value, cell_text(model, node->file, column));
}

gboolean model_iter_next(GtkTreeModel *tree_model, GtkTreeIter *iter)
{
  auto *model = FOLVAN_LIST_MODEL(tree_model);
  RowNode *node = node_of(model, iter);
  g_return_val_if_fail(node != nullptr, FALSE);
  RowNode *next = RowTree::next(node);
  if (next == nullptr) {
    iter->stamp = 0;
    return FALSE;
  }
  iter->user_data = next;
  return TRUE;
}

gboolean model_iter_children(GtkTreeModel *tree_model, GtkTreeIter *iter, GtkTreeIter *parent)
{
  auto *model = FOLVAN_LIST_MODEL(tree_model);
  RowNode *first = parent == nullptr ? model->rows->first() : nullptr;
  if (first == nullptr)
    return FALSE;
  set_iter(model, iter, first);
  return TRUE;
}

gboolean model_iter_has_child(GtkTreeModel *, GtkTreeIter *)
{
  return FALSE;
}

gint model_iter_n_children(GtkTreeModel *tree_model, GtkTreeIter *iter)
{
  auto *model = FOLVAN_LIST_MODEL(tree_model);
  return iter == nullptr ? (gint)model->rows->size() : 0;
}

gboolean model_iter_nth_child(GtkTreeModel *tree_model, GtkTreeIter *iter, GtkTreeIter *parent,
                              gint n)
{
  auto *model = FOLVAN_LIST_MODEL(tree_model);
  RowNode *node = parent == nullptr && n >= 0 ? model->rows->nth((guint)n) : nullptr;
  if (node == nullptr)
    return FALSE;
  set_iter(model, iter, node);
  return TRUE;
}

gboolean model_iter_parent(GtkTreeModel *, GtkTreeIter *, GtkTreeIter *)
{
  return FALSE;
}

gboolean sortable_get_sort_column_id(GtkTreeSortable *sortable, gint *sort_column_id,
                                     GtkSortType *order)
{
  auto *model = FOLVAN_LIST_MODEL(sortable);
  if (sort_column_id != nullptr)
    *sort_column_id = model->sort_column;
  if (order != nullptr)
    *order = model->sort_sign > 0 ? GTK_SORT_ASCENDING : GTK_SORT_DESCENDING;
  return TRUE;
}

void sortable_set_sort_column_id(GtkTreeSortable *sortable, gint sort_column_id, GtkSortType order)
{
  auto *model = FOLVAN_LIST_MODEL(sortable);
  FolvanColumn column =
      sort_func_of(sort_column_id) != nullptr ? (FolvanColumn)sort_column_id : model->sort_column;
  const gint sign = order == GTK_SORT_ASCENDING ? 1 : -1;
  const bool changed = column != model->sort_column || sign != model->sort_sign;
  model->sort_column = column;
  model->sort_sign = sign;
  if (changed) {
    if (column == FOLVAN_COLUMN_NONE)
      reorder_naturally(model);
    else
      resort(model);
  }
  gtk_tree_sortable_sort_column_changed(sortable);
}

void sortable_set_sort_func(GtkTreeSortable *, gint, GtkTreeIterCompareFunc, gpointer,
                            GDestroyNotify)
{
  g_error("FolvanListModel has sorting facilities built-in!");
}

void sortable_set_default_sort_func(GtkTreeSortable *, GtkTreeIterCompareFunc, gpointer,
                                    GDestroyNotify)
{
  g_error("FolvanListModel has sorting facilities built-in!");
}

gboolean sortable_has_default_sort_func(GtkTreeSortable *)
{
  return FALSE;
}

gboolean drag_dest_drag_data_received(GtkTreeDragDest *, GtkTreePath *, GtkSelectionData *)
{
  return FALSE;
}

gboolean drag_dest_row_drop_possible(GtkTreeDragDest *, GtkTreePath *, GtkSelectionData *)
{
  return FALSE;
}

} // namespace

static void tree_model_init(GtkTreeModelIface *iface)
{
  iface->get_flags = model_get_flags;
  iface->get_n_columns = model_get_n_columns;
  iface->get_column_type = model_get_column_type;
  iface->get_iter = model_get_iter;
  iface->get_path = model_get_path;
  iface->get_value = model_get_value;
  iface->iter_next = model_iter_next;
  iface->iter_children = model_iter_children;
  iface->iter_has_child = model_iter_has_child;
  iface->iter_n_children = model_iter_n_children;
  iface->iter_nth_child = model_iter_nth_child;
  iface->iter_parent = model_iter_parent;
}

static void tree_sortable_init(GtkTreeSortableIface *iface)
{
  iface->get_sort_column_id = sortable_get_sort_column_id;
  iface->set_sort_column_id = sortable_set_sort_column_id;
  iface->set_sort_func = sortable_set_sort_func;
  iface->set_default_sort_func = sortable_set_default_sort_func;
  iface->has_default_sort_func = sortable_has_default_sort_func;
}

static void tree_drag_dest_init(GtkTreeDragDestIface *iface)
{
  iface->drag_data_received = drag_dest_drag_data_received;
  iface->row_drop_possible = drag_dest_row_drop_possible;
}
