// The icon chooser's list. Rows live in a GSequence whose iterators are the tree iterators,
// so they stay valid while other rows come and go; a theme change rebuilds the whole list,
// announcing every removal and every insertion so that filters and views follow.

#include "widgets/qel-icon-chooser-model.h"

#include <string.h>

// Presents the icons of a GtkIconTheme as a flat GtkTreeModel with context, icon name and display
// name columns. The first request for a theme creates the model, fills it through rebuild and
// stores it on the theme; later requests get a new reference to the same one. Rows sit in a sorted
// sequence, while a hash table leads from an icon name to its row. A stamp ties tree iterators to
// the current contents: rebuild changes it, and the functions that read an iterator's row check it
// first.
struct Item {
  guint context;
  gchar *icon_name;    /* owned */
  gchar *display_name; /* owned, NULL until asked for */
};

struct _QelIconChooserModel {
  GObject parent;
  // Set by qel_icon_chooser_model_get_for_icon_theme after construction and before rebuild, which
  // reads it. A reference here would form a cycle with the theme.
  GtkIconTheme *icon_theme; /* borrowed: the theme holds the model */
  GSequence *items;         /* of Item, owned */
  // Since the keys are the items' own strings, an entry has to go before its item is freed.
  GHashTable *by_name;      /* icon name (borrowed from the item) → GSequenceIter */
  // Copied into each iterator handed out; one from before a rebuild no longer matches and is
  // refused.
  gint stamp;
};

struct _QelIconChooserModelClass {
  GObjectClass parent_class;
};

namespace
{

constexpr const gchar *kModelKey = "qel-icon-chooser-default-model";

/* The theme's context names, in the order of QelIconChooserContext. */
constexpr const gchar *kContextNames[] = {
    "Actions", "Animations",    "Applications", "Categories", "Devices", "Emblems",
    "Emotes",  "International", "MimeTypes",    "Places",     "Status",
};
// rebuild stores an index of this array as the context, 0 for "Actions" up to 10 for "Status", so
// the value for uncategorized icons must be the next one, 11.
static_assert(G_N_ELEMENTS(kContextNames) == QEL_ICON_CHOOSER_CONTEXT_OTHER);

// The sequence's destroy function: removing a row or freeing the sequence ends here. display_name
// may still be NULL, which g_free accepts.
void item_free(gpointer data)
{
  auto *item = static_cast<Item *>(data);
  g_free(item->icon_name);
  g_free(item->display_name);
  g_slice_free(Item, item);
}

// g_ptr_array_sort passes pointers to the array's elements, not the elements, hence the extra
// dereference. ASCII case is ignored, so "Zoom" sorts after "edit".
gint compare_names(gconstpointer a, gconstpointer b)
{
  return g_ascii_strcasecmp(*static_cast<const gchar *const *>(a),
                            *static_cast<const gchar *const *>(b));
}

void icon_theme_changed(GtkIconTheme *icon_theme, QelIconChooserModel *model);

// Empties the list, reads the names from the theme again, assigns contexts, then announces the
// rows. Used for the first fill as well as for later theme changes.
void rebuild(QelIconChooserModel *model)
{
  /* Remove every row from the end, announcing each. */
  while (g_sequence_get_length(model->items) > 0) {
    // Going from the end keeps the announced index right without renumbering: three rows are
    // reported as 2, 1, 0.
    const gint last = g_sequence_get_length(model->items) - 1;
    GSequenceIter *it = g_sequence_get_iter_at_pos(model->items, last);
    // Must come before g_sequence_remove, which frees the item and with it the string used as the
    // key.
    g_hash_table_remove(model->by_name, static_cast<Item *>(g_sequence_get(it))->icon_name);
    g_sequence_remove(it);
    // The signal is sent once the row is gone, as GtkTreeModel requires, with the index it had.
    GtkTreePath *path = gtk_tree_path_new_from_indices(last, -1);
    gtk_tree_model_row_deleted(GTK_TREE_MODEL(model), path);
    gtk_tree_path_free(path);
  }

  GList *names = gtk_icon_theme_list_icons(model->icon_theme, nullptr);
  // Only borrows the strings; they stay alive in names until the rows have made their copies.
  GPtrArray *sorted = g_ptr_array_new();
  for (GList *lp = names; lp != nullptr; lp = lp->next)
    g_ptr_array_add(sorted, lp->data);
  g_ptr_array_sort(sorted, compare_names);
  for (guint i = 0; i < sorted->len; i++) {
    auto *name = static_cast<gchar *>(g_ptr_array_index(sorted, i));
    // A name listed twice gets one row, so by_name can point to a single one.
    if (g_hash_table_contains(model->by_name, name))
      continue;
    Item *item = g_slice_new0(Item);
    // Stays so unless a context list below names the icon.
    item->context = QEL_ICON_CHOOSER_CONTEXT_OTHER;
    item->icon_name = g_strdup(name);
    GSequenceIter *it = g_sequence_append(model->items, item);
    // The key is the item's copy, not name, which is freed with the list below.
    g_hash_table_insert(model->by_name, item->icon_name, it);
  }
  g_ptr_array_free(sorted, TRUE);
  g_list_free_full(names, g_free);

  // Contexts are settled before the rows are announced, as a filter may read that column inside
  // the signal. The last list naming an icon wins: one in both "Actions" (0) and "Status" (10)
  // ends with 10.
  for (guint c = 0; c < G_N_ELEMENTS(kContextNames); c++) {
    GList *in_context = gtk_icon_theme_list_icons(model->icon_theme, kContextNames[c]);
    for (GList *lp = in_context; lp != nullptr; lp = lp->next) {
      auto *it = static_cast<GSequenceIter *>(g_hash_table_lookup(model->by_name, lp->data));
      // Names that have no row are passed over.
      if (it != nullptr)
        static_cast<Item *>(g_sequence_get(it))->context = c;
    }
    g_list_free_full(in_context, g_free);
  }

  // Raised before the new iterators are made, so they carry the new stamp and earlier ones stop
  // matching.
  model->stamp++;
  gint index = 0;
  for (GSequenceIter *it = g_sequence_get_begin_iter(model->items); !g_sequence_iter_is_end(it);
       it = g_sequence_iter_next(it), index++) {
    GtkTreeIter iter = {model->stamp, it, nullptr, nullptr};
    GtkTreePath *path = gtk_tree_path_new_from_indices(index, -1);
    gtk_tree_model_row_inserted(GTK_TREE_MODEL(model), path, &iter);
    gtk_tree_path_free(path);
  }
}

// A full rebuild also drops the cached display names, which can differ in the new theme.
void icon_theme_changed(GtkIconTheme * /*icon_theme*/, QelIconChooserModel *model)
{
  rebuild(model);
}

} // namespace

static void tree_model_init(GtkTreeModelIface *iface);

G_DEFINE_TYPE_WITH_CODE(QelIconChooserModel, qel_icon_chooser_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, tree_model_init))

static void qel_icon_chooser_model_finalize(GObject *object)
{
  auto *model = QEL_ICON_CHOOSER_MODEL(object);
  // Goes first because its keys are strings inside the items that g_sequence_free releases.
  g_hash_table_destroy(model->by_name);
  g_sequence_free(model->items);
  G_OBJECT_CLASS(qel_icon_chooser_model_parent_class)->finalize(object);
}

static void qel_icon_chooser_model_init(QelIconChooserModel *model)
{
  model->items = g_sequence_new(item_free);
  // Without free functions, as both the keys and the sequence iterators belong to items.
  model->by_name = g_hash_table_new(g_str_hash, g_str_equal);
  // A random start makes it unlikely that an iterator of another model passes the stamp check.
  model->stamp = g_random_int();
}

static void qel_icon_chooser_model_class_init(QelIconChooserModelClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = qel_icon_chooser_model_finalize;
}

/* ---- GtkTreeModel ------------------------------------------------------------------------- */

static GtkTreeModelFlags model_get_flags(GtkTreeModel * /*tree_model*/)
{
  return static_cast<GtkTreeModelFlags>(GTK_TREE_MODEL_ITERS_PERSIST | GTK_TREE_MODEL_LIST_ONLY);
}

static gint model_get_n_columns(GtkTreeModel * /*tree_model*/)
{
  return QEL_ICON_CHOOSER_MODEL_N_COLUMNS;
}

// model_get_value initializes its GValue with this type, so the two switches must agree on each
// column.
static GType model_get_column_type(GtkTreeModel * /*tree_model*/, gint column)
{
  switch (column) {
  case QEL_ICON_CHOOSER_MODEL_COLUMN_CONTEXT:
    return G_TYPE_UINT;
  case QEL_ICON_CHOOSER_MODEL_COLUMN_ICON_NAME:
  case QEL_ICON_CHOOSER_MODEL_COLUMN_DISPLAY_NAME:
    return G_TYPE_STRING;
  default:
    g_return_val_if_reached(G_TYPE_INVALID);
  }
}

// Turns a path into an iterator. A deeper path or an index outside the list gives FALSE: with 5
// rows, 0 to 4 are accepted. An empty path counts as a caller's error and also warns.
static gboolean model_get_iter(GtkTreeModel *tree_model, GtkTreeIter *iter, GtkTreePath *path)
{
  auto *model = QEL_ICON_CHOOSER_MODEL(tree_model);
  g_return_val_if_fail(gtk_tree_path_get_depth(path) > 0, FALSE);
  const gint index = gtk_tree_path_get_indices(path)[0];
  if (gtk_tree_path_get_depth(path) != 1 || index < 0 ||
      index >= g_sequence_get_length(model->items))
    return FALSE;
  iter->stamp = model->stamp;
  iter->user_data = g_sequence_get_iter_at_pos(model->items, index);
  return TRUE;
}

static GtkTreePath *model_get_path(GtkTreeModel *tree_model, GtkTreeIter *iter)
{
  g_return_val_if_fail(iter->stamp == QEL_ICON_CHOOSER_MODEL(tree_model)->stamp, NULL);
  // The row number is not stored; the sequence works it out from the iterator.
  return gtk_tree_path_new_from_indices(
      g_sequence_iter_get_position(static_cast<GSequenceIter *>(iter->user_data)), -1);
}

static void model_get_value(GtkTreeModel *tree_model, GtkTreeIter *iter, gint column,
                            GValue *value)
{
  auto *model = QEL_ICON_CHOOSER_MODEL(tree_model);
  g_return_if_fail(iter->stamp == model->stamp);
  auto *item = static_cast<Item *>(g_sequence_get(static_cast<GSequenceIter *>(iter->user_data)));
  g_value_init(value, model_get_column_type(tree_model, column));
  switch (column) {
  case QEL_ICON_CHOOSER_MODEL_COLUMN_CONTEXT:
    g_value_set_uint(value, item->context);
    break;
  case QEL_ICON_CHOOSER_MODEL_COLUMN_ICON_NAME:
    g_value_set_string(value, item->icon_name);
    break;
  case QEL_ICON_CHOOSER_MODEL_COLUMN_DISPLAY_NAME:
    // The theme lookup is put off until a row's name is first read, and the result is kept until
    // the next rebuild, so a long list does not cost a lookup per icon up front.
    if (item->display_name == nullptr) {
      GtkIconInfo *info = gtk_icon_theme_lookup_icon(model->icon_theme, item->icon_name, 48,
                                                     static_cast<GtkIconLookupFlags>(0));
      const gchar *display = info != nullptr ? gtk_icon_info_get_display_name(info) : nullptr;
      // The display name belongs to info, so it is copied before info is freed. An icon without
      // one shows its icon name, so the column is not NULL.
      item->display_name = g_strdup(display != nullptr ? display : item->icon_name);
      if (info != nullptr)
        gtk_icon_info_free(info);
    }
    g_value_set_string(value, item->display_name);
    break;
  default:
    break;
  }
}

static gboolean model_iter_next(GtkTreeModel *tree_model, GtkTreeIter *iter)
{
  g_return_val_if_fail(iter->stamp == QEL_ICON_CHOOSER_MODEL(tree_model)->stamp, FALSE);
  GSequenceIter *next = g_sequence_iter_next(static_cast<GSequenceIter *>(iter->user_data));
  // At the last row the iterator is left unchanged.
  if (g_sequence_iter_is_end(next))
    return FALSE;
  iter->user_data = next;
  return TRUE;
}

// A NULL parent asks for the top level, whose first row is returned; a real row has no children.
static gboolean model_iter_children(GtkTreeModel *tree_model, GtkTreeIter *iter,
                                    GtkTreeIter *parent)
{
  auto *model = QEL_ICON_CHOOSER_MODEL(tree_model);
  if (parent != nullptr || g_sequence_get_length(model->items) == 0)
    return FALSE;
  iter->stamp = model->stamp;
  iter->user_data = g_sequence_get_begin_iter(model->items);
  return TRUE;
}

static gboolean model_iter_has_child(GtkTreeModel * /*tree_model*/, GtkTreeIter * /*iter*/)
{
  return FALSE;
}

// A NULL iter asks for the number of top-level rows.
static gint model_iter_n_children(GtkTreeModel *tree_model, GtkTreeIter *iter)
{
  return iter == nullptr ? g_sequence_get_length(QEL_ICON_CHOOSER_MODEL(tree_model)->items) : 0;
}

// With a NULL parent, n is the row number, within the same bounds as in model_get_iter.
static gboolean model_iter_nth_child(GtkTreeModel *tree_model, GtkTreeIter *iter,
                                     GtkTreeIter *parent, gint n)
{
  auto *model = QEL_ICON_CHOOSER_MODEL(tree_model);
  if (parent != nullptr || n < 0 || n >= g_sequence_get_length(model->items))
    return FALSE;
  iter->stamp = model->stamp;
  iter->user_data = g_sequence_get_iter_at_pos(model->items, n);
  return TRUE;
}

static gboolean model_iter_parent(GtkTreeModel * /*tree_model*/, GtkTreeIter * /*iter*/,
                                  GtkTreeIter * /*child*/)
{
  return FALSE;
}

// ref_node and unref_node stay unset, which GtkTreeModel permits; rows live on whether or not a
// view refers to them.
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

/* ---- public ------------------------------------------------------------------------------- */

QelIconChooserModel *qel_icon_chooser_model_get_for_icon_theme(GtkIconTheme *icon_theme)
{
  g_return_val_if_fail(GTK_IS_ICON_THEME(icon_theme), NULL);
  auto *model = static_cast<QelIconChooserModel *>(g_object_get_data(G_OBJECT(icon_theme), kModelKey));
  if (model == nullptr) {
    model = QEL_ICON_CHOOSER_MODEL(g_object_new(QEL_TYPE_ICON_CHOOSER_MODEL, NULL));
    model->icon_theme = icon_theme;
    // Runs before the model is given out, so a caller's first look finds the rows in place.
    rebuild(model);
    g_signal_connect(icon_theme, "changed", G_CALLBACK(icon_theme_changed), model);
    /* The theme keeps the model until it goes itself. */
    g_object_set_data_full(G_OBJECT(icon_theme), kModelKey, model, g_object_unref);
  }
  // The creating reference went to the theme; this one is the caller's, to be released with
  // g_object_unref.
  return QEL_ICON_CHOOSER_MODEL(g_object_ref(model));
}

// Finds a row by its exact name; case matters here, unlike in the sort order. The iterator belongs
// to this model, so a user of a filter must convert it. On FALSE iter is left untouched.
gboolean qel_icon_chooser_model_get_iter_for_icon_name(QelIconChooserModel *model,
                                                       GtkTreeIter *iter, const gchar *icon_name)
{
  g_return_val_if_fail(QEL_IS_ICON_CHOOSER_MODEL(model), FALSE);
  g_return_val_if_fail(iter != NULL && icon_name != NULL, FALSE);
  auto *it = static_cast<GSequenceIter *>(g_hash_table_lookup(model->by_name, icon_name));
  if (it == nullptr)
    return FALSE;
  iter->stamp = model->stamp;
  iter->user_data = it;
  return TRUE;
}
