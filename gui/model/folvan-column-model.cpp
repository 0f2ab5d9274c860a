/*
 * Keeps three small tables, column by position, visibility by column and width by column, and
 * serves them both through plain accessors and as a flat GtkTreeModel. Each table is parsed from a
 * comma-separated text preference at construction and again when that preference notifies. A
 * setter changes the table in memory first, emits signals where views must react, and writes the
 * whole list back as text last. Tree iterators carry a row position and not a column, so a lookup
 * by row goes through the order table before it reaches visibility or a title.
 */
#include "gui/model/folvan-column-model.h"

#include <glib/gi18n-lib.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "gui/model/folvan-preferences.h"

// The model writes its own preferences with its change handlers blocked, so that its writes
// never come back to it; changes from elsewhere (the editor's "Use Default", another
// process's preferences file) are reloaded and announced to every view.

namespace
{

// Bounds both row positions and the column values that may index the tables. FolvanColumn also has
// the values 10 to 12, so a column parsed from text has to be checked against this before it is
// used as an index.
constexpr gint kN = FOLVAN_N_VISIBLE_COLUMNS;

enum { COLUMNS_CHANGED, LAST_SIGNAL };
// Filled in by class_init, which GObject runs before the first instance exists.
guint signals[LAST_SIGNAL];

/* The one model of the process, while anyone holds it. */
FolvanColumnModel *default_model;

} // namespace

struct _FolvanColumnModelClass {
  GObjectClass __parent__;
};

// GObject allocates this as zeroed memory and runs no C++ constructors or destructors on it. The
// arrays of plain values can live with that; a member such as std::string would need explicit
// construction in init and destruction in finalize.
struct _FolvanColumnModel {
  GObject __parent__;
  // A reference held from init to finalize.
  FolvanPreferences *preferences;
  // Indexed by position. It is a permutation of the columns 0 to 9: loading and exchanging only
  // ever swap two entries, so each column can be found at exactly one position.
  std::array<FolvanColumn, kN> order;
  // Indexed by column value, not by position, so reordering leaves it alone. Entries are exactly
  // TRUE or FALSE, which the comparison in the setter relies on.
  std::array<gboolean, kN> visible;
  // Indexed by column value as well, and never negative.
  std::array<gint, kN> width;
};

static void tree_model_init(GtkTreeModelIface *iface);

G_DEFINE_TYPE_WITH_CODE(FolvanColumnModel, folvan_column_model, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_TREE_MODEL, tree_model_init))

/* ---- loading and storing ---------------------------------------------------------------- */

static gchar *string_pref(FolvanColumnModel *model, const char *name)
{
  // g_object_get hands out a copy that the caller must free; it can be NULL when the preference is
  // unset.
  gchar *text = nullptr;
  g_object_get(model->preferences, name, &text, nullptr);
  return text;
}

/* The column named name (a value name of FolvanColumn), or -1. */
static gint column_of_name(const gchar *name)
{
  // Taking a class reference creates the enum class if nobody has used it yet; a mere peek could
  // give NULL here.
  GEnumClass *klass = G_ENUM_CLASS(g_type_class_ref(FOLVAN_TYPE_COLUMN));
  GEnumValue *value = g_enum_get_value_by_name(klass, name);
  const gint column = value != nullptr ? value->value : -1;
  g_type_class_unref(klass);
  return column;
}

static const gchar *value_name_of(FolvanColumn column)
{
  GEnumClass *klass = G_ENUM_CLASS(g_type_class_ref(FOLVAN_TYPE_COLUMN));
  GEnumValue *value = g_enum_get_value(klass, column);
  // The name lies in the static table the type was registered with, so it stays valid after the
  // class reference is dropped.
  const gchar *name = value != nullptr ? value->value_name : "";
  g_type_class_unref(klass);
  return name;
}

static void load_order(FolvanColumnModel *model)
{
  // Start from the identity order, so that a short, empty or partly unknown list still leaves
  // every column with a place.
  for (gint p = 0; p < kN; ++p)
    model->order[p] = FolvanColumn(p);
  gchar *text = string_pref(model, "last-details-view-column-order");
  gchar **names = g_strsplit(text != nullptr ? text : "", ",", -1);
  // Each name is swapped into its position instead of being written over it, which keeps the order
  // a permutation even for repeated names. With NAME (4) then SIZE (7) stored, 0,1,2,3,4,5,6,7,8,9
  // becomes 4,1,2,3,0,5,6,7,8,9 and then 4,7,2,3,0,5,6,1,8,9. An unknown name uses up its position
  // and leaves the column there as it was.
  for (gint p = 0; names[p] != nullptr && p < kN; ++p) {
    const gint c = column_of_name(names[p]);
    if (c < 0 || c == gint(model->order[p]))
      continue;
    /* a value that is no table column is not found among the ten and changes nothing */
    for (gint q = 0; q < kN; ++q)
      if (gint(model->order[q]) == c) {
        std::swap(model->order[p], model->order[q]);
        break;
      }
  }
  g_strfreev(names);
  g_free(text);
}

static void load_widths(FolvanColumnModel *model)
{
  // Defaults for columns the text does not reach: a list of three entries sets columns 0 to 2 and
  // leaves the rest at these widths.
  model->width.fill(50);
  model->width[FOLVAN_COLUMN_NAME] = 200;
  gchar *text = string_pref(model, "last-details-view-column-widths");
  if (text != nullptr && *text != '\0') {
    gchar **entries = g_strsplit(text, ",", -1);
    for (gint c = 0; entries[c] != nullptr && c < kN; ++c) {
      // Entries are matched to columns by number, not by name. Text without leading digits parses
      // as 0 and is accepted as a width; a negative entry keeps the default.
      const gint w = gint(strtol(entries[c], nullptr, 10));
      if (w >= 0)
        model->width[c] = w;
    }
    g_strfreev(entries);
  }
  g_free(text);
}

static void load_visible(FolvanColumnModel *model)
{
  model->visible.fill(FALSE);
  gchar *text = string_pref(model, "last-details-view-visible-columns");
  gchar **names = g_strsplit(text != nullptr ? text : "", ",", -1);
  for (gint i = 0; names[i] != nullptr; ++i) {
    const gint c = column_of_name(names[i]);
    // The upper bound matters: FOLVAN_COLUMN_METAINFO, for one, is a known name with value 12,
    // which would write past the array.
    if (c >= 0 && c < kN)
      model->visible[c] = TRUE;
  }
  // The name column is shown even when the stored list is empty or omits it, matching the setter's
  // refusal to hide it.
  model->visible[FOLVAN_COLUMN_NAME] = TRUE;
  g_strfreev(names);
  g_free(text);
}

static void order_changed(FolvanColumnModel *model);
static void visible_changed(FolvanColumnModel *model);
static void widths_changed(FolvanColumnModel *model);

/* Sets the text preference name to text, the model's own handler blocked meanwhile. */
static void store(FolvanColumnModel *model, const char *name, void (*handler)(FolvanColumnModel *),
                  const std::string &text)
{
  // Blocking matches on function and data together, so other listeners to the same preference are
  // still notified. The handler given must be the one init connected for this preference, or the
  // write would trigger a reload.
  g_signal_handlers_block_by_func(model->preferences, reinterpret_cast<gpointer>(handler), model);
  g_object_set(model->preferences, name, text.c_str(), nullptr);
  g_signal_handlers_unblock_by_func(model->preferences, reinterpret_cast<gpointer>(handler),
                                    model);
}

// Reports each row as changed in place and then emits one "columns-changed". The tables must be
// reloaded before this runs, since listeners read the new values from inside the signals.
static void announce_all_rows(FolvanColumnModel *model)
{
  for (gint p = 0; p < kN; ++p) {
    GtkTreeIter iter = {0, GINT_TO_POINTER(p), nullptr, nullptr};
    GtkTreePath *path = gtk_tree_path_new_from_indices(p, -1);
    gtk_tree_model_row_changed(GTK_TREE_MODEL(model), path, &iter);
    gtk_tree_path_free(path);
  }
  g_signal_emit(model, signals[COLUMNS_CHANGED], 0);
}

static void order_changed(FolvanColumnModel *model)
{
  load_order(model);
  announce_all_rows(model);
}

static void visible_changed(FolvanColumnModel *model)
{
  load_visible(model);
  announce_all_rows(model);
}

// Reloads without any signal, as the width setter does; views see the new widths the next time
// they ask.
static void widths_changed(FolvanColumnModel *model) { load_widths(model); }

/* ---- the tree model --------------------------------------------------------------------- */

static gint position_of(GtkTreeIter *iter) { return GPOINTER_TO_INT(iter->user_data); }

// The position is the whole content of an iterator. After an exchange an old iterator therefore
// still names the same row, which then shows a different column.
static void set_iter(GtkTreeIter *iter, gint position)
{
  iter->stamp = 0;
  iter->user_data = GINT_TO_POINTER(position);
  iter->user_data2 = nullptr;
  iter->user_data3 = nullptr;
}

// Iterators are not declared persistent, because they follow positions and not columns.
static GtkTreeModelFlags get_flags(GtkTreeModel *) { return GTK_TREE_MODEL_LIST_ONLY; }
static gint get_n_columns(GtkTreeModel *) { return FOLVAN_COLUMN_MODEL_N_COLUMNS; }

static GType get_column_type(GtkTreeModel *, gint column)
{
  switch (column) {
  case FOLVAN_COLUMN_MODEL_COLUMN_NAME:
    return G_TYPE_STRING;
  case FOLVAN_COLUMN_MODEL_COLUMN_MUTABLE:
  case FOLVAN_COLUMN_MODEL_COLUMN_VISIBLE:
    return G_TYPE_BOOLEAN;
  default:
    g_return_val_if_reached(G_TYPE_INVALID);
  }
}

static gboolean get_iter(GtkTreeModel *, GtkTreeIter *iter, GtkTreePath *path)
{
  if (gtk_tree_path_get_depth(path) < 1)
    return FALSE;
  const gint p = gtk_tree_path_get_indices(path)[0];
  if (p < 0 || p >= kN)
    return FALSE;
  set_iter(iter, p);
  return TRUE;
}

static GtkTreePath *get_path(GtkTreeModel *, GtkTreeIter *iter)
{
  return gtk_tree_path_new_from_indices(position_of(iter), -1);
}

static void get_value(GtkTreeModel *tree_model, GtkTreeIter *iter, gint column, GValue *value)
{
  auto *model = FOLVAN_COLUMN_MODEL(tree_model);
  const gint p = position_of(iter);
  g_return_if_fail(p >= 0 && p < kN);
  const FolvanColumn c = model->order[p];
  switch (column) {
  case FOLVAN_COLUMN_MODEL_COLUMN_NAME:
    g_value_init(value, G_TYPE_STRING);
    // No copy is made: the title is either a static string or one owned by the message catalogue.
    g_value_set_static_string(value, folvan_column_model_get_column_name(model, c));
    break;
  case FOLVAN_COLUMN_MODEL_COLUMN_MUTABLE:
    g_value_init(value, G_TYPE_BOOLEAN);
    // Only the name column is fixed.
    g_value_set_boolean(value, c != FOLVAN_COLUMN_NAME);
    break;
  case FOLVAN_COLUMN_MODEL_COLUMN_VISIBLE:
    g_value_init(value, G_TYPE_BOOLEAN);
    g_value_set_boolean(value, model->visible[c]);
    break;
  default:
    g_return_if_reached();
  }
}

static gboolean iter_next(GtkTreeModel *, GtkTreeIter *iter)
{
  const gint p = position_of(iter) + 1;
  if (p >= kN)
    return FALSE;
  set_iter(iter, p);
  return TRUE;
}

static gboolean iter_children(GtkTreeModel *, GtkTreeIter *iter, GtkTreeIter *parent)
{
  // Rows have no children; a NULL parent stands for the invisible root, whose first child is row
  // 0.
  if (parent != nullptr)
    return FALSE;
  set_iter(iter, 0);
  return TRUE;
}

static gboolean iter_has_child(GtkTreeModel *, GtkTreeIter *) { return FALSE; }

static gint iter_n_children(GtkTreeModel *, GtkTreeIter *iter)
{
  // A NULL iterator asks for the number of top-level rows.
  return iter == nullptr ? kN : 0;
}

static gboolean iter_nth_child(GtkTreeModel *, GtkTreeIter *iter, GtkTreeIter *parent, gint n)
{
  if (parent != nullptr || n < 0 || n >= kN)
    return FALSE;
  set_iter(iter, n);
  return TRUE;
}

static gboolean iter_parent(GtkTreeModel *, GtkTreeIter *, GtkTreeIter *) { return FALSE; }

static void tree_model_init(GtkTreeModelIface *iface)
{
  iface->get_flags = get_flags;
  iface->get_n_columns = get_n_columns;
  iface->get_column_type = get_column_type;
  iface->get_iter = get_iter;
  iface->get_path = get_path;
  iface->get_value = get_value;
  iface->iter_next = iter_next;
  iface->iter_children = iter_children;
  iface->iter_has_child = iter_has_child;
  iface->iter_n_children = iter_n_children;
  iface->iter_nth_child = iter_nth_child;
  iface->iter_parent = iter_parent;
}

/* ---- object ----------------------------------------------------------------------------- */

static void folvan_column_model_init(FolvanColumnModel *model)
{
  model->preferences = folvan_preferences_get();
  // Swapped connections pass the model as the first argument, which is the only one the handlers
  // take.
  g_signal_connect_swapped(model->preferences, "notify::last-details-view-column-order",
                           G_CALLBACK(order_changed), model);
  g_signal_connect_swapped(model->preferences, "notify::last-details-view-column-widths",
                           G_CALLBACK(widths_changed), model);
  g_signal_connect_swapped(model->preferences, "notify::last-details-view-visible-columns",
                           G_CALLBACK(visible_changed), model);
  load_order(model);
  load_widths(model);
  load_visible(model);
}

static void folvan_column_model_finalize(GObject *object)
{
  auto *model = FOLVAN_COLUMN_MODEL(object);
  // The preferences object may outlive the model, so its handlers must go before the model's
  // memory does. Matching on the data pointer removes all three at once.
  g_signal_handlers_disconnect_matched(model->preferences, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                       nullptr, model);
  g_object_unref(model->preferences);
  G_OBJECT_CLASS(folvan_column_model_parent_class)->finalize(object);
}

static void folvan_column_model_class_init(FolvanColumnModelClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_column_model_finalize;
  signals[COLUMNS_CHANGED] =
      g_signal_new("columns-changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                   nullptr, g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

FolvanColumnModel *folvan_column_model_get_default(void)
{
  if (default_model != nullptr)
    return FOLVAN_COLUMN_MODEL(g_object_ref(default_model));
  default_model = FOLVAN_COLUMN_MODEL(g_object_new(FOLVAN_TYPE_COLUMN_MODEL, nullptr));
  // The weak pointer resets default_model to NULL when the last holder drops the model, so the
  // next call builds a new one. The first caller receives the creation reference and later callers
  // an added one; the static itself owns none.
  g_object_add_weak_pointer(G_OBJECT(default_model), reinterpret_cast<gpointer *>(&default_model));
  return default_model;
}

FolvanColumn folvan_column_model_get_column_for_iter(FolvanColumnModel *model, GtkTreeIter *iter)
{
  g_return_val_if_fail(FOLVAN_IS_COLUMN_MODEL(model), FOLVAN_COLUMN_NAME);
  g_return_val_if_fail(iter != nullptr, FOLVAN_COLUMN_NAME);
  const gint p = position_of(iter);
  g_return_val_if_fail(p >= 0 && p < kN, FOLVAN_COLUMN_NAME);
  return model->order[p];
}

FolvanColumn folvan_column_model_get_column_at(FolvanColumnModel *model, gint position)
{
  g_return_val_if_fail(FOLVAN_IS_COLUMN_MODEL(model), FOLVAN_COLUMN_NAME);
  g_return_val_if_fail(position >= 0 && position < kN, FOLVAN_COLUMN_NAME);
  return model->order[position];
}

const gchar *folvan_column_model_get_column_name(FolvanColumnModel *model, FolvanColumn column)
{
  g_return_val_if_fail(FOLVAN_IS_COLUMN_MODEL(model), "");
  // Columns 10 to 12 have titles in the enumeration, but are answered with "Unknown" here.
  if (column < 0 || column >= kN)
    return _("Unknown");
  GEnumClass *klass = G_ENUM_CLASS(g_type_class_ref(FOLVAN_TYPE_COLUMN));
  GEnumValue *value = g_enum_get_value(klass, column);
  const gchar *nick = value != nullptr ? _(value->value_nick) : _("Unknown");
  g_type_class_unref(klass);
  return nick;
}

gboolean folvan_column_model_get_column_visible(FolvanColumnModel *model, FolvanColumn column)
{
  g_return_val_if_fail(FOLVAN_IS_COLUMN_MODEL(model), FALSE);
  g_return_val_if_fail(column >= 0 && column < kN, FALSE);
  return model->visible[column];
}

void folvan_column_model_set_column_visible(FolvanColumnModel *model, FolvanColumn column,
                                            gboolean visible)
{
  g_return_if_fail(FOLVAN_IS_COLUMN_MODEL(model));
  g_return_if_fail(column >= 0 && column < kN);
  // Reduce any true value to TRUE, so that 2 compares equal to a stored 1.
  visible = visible != FALSE;
  if (column == FOLVAN_COLUMN_NAME || model->visible[column] == visible)
    return;
  model->visible[column] = visible;
  // Row signals need the position. The search cannot fail, since the order holds every column in
  // range.
  const gint p = gint(std::find(model->order.begin(), model->order.end(), column) -
                      model->order.begin());
  GtkTreeIter iter;
  set_iter(&iter, p);
  GtkTreePath *path = gtk_tree_path_new_from_indices(p, -1);
  gtk_tree_model_row_changed(GTK_TREE_MODEL(model), path, &iter);
  gtk_tree_path_free(path);
  g_signal_emit(model, signals[COLUMNS_CHANGED], 0);

  std::string text;
  for (gint c = 0; c < kN; ++c)
    if (model->visible[c]) {
      // The first visible column need not be column 0, so the separator depends on the text so far
      // and not on the index.
      if (!text.empty())
        text += ',';
      text += value_name_of(FolvanColumn(c));
    }
  store(model, "last-details-view-visible-columns", visible_changed, text);
}

gint folvan_column_model_get_column_width(FolvanColumnModel *model, FolvanColumn column)
{
  g_return_val_if_fail(FOLVAN_IS_COLUMN_MODEL(model), 0);
  g_return_val_if_fail(column >= 0 && column < kN, 0);
  return model->width[column];
}

void folvan_column_model_set_column_width(FolvanColumnModel *model, FolvanColumn column,
                                          gint width)
{
  g_return_if_fail(FOLVAN_IS_COLUMN_MODEL(model));
  g_return_if_fail(column >= 0 && column < kN);
  g_return_if_fail(width >= 0);
  // A view reporting an unchanged width causes no preference write.
  if (model->width[column] == width)
    return;
  model->width[column] = width;
  std::string text;
  // All ten widths are written in column value order, the layout load_widths reads back; the
  // defaults give 50,50,50,50,200,50,50,50,50,50.
  for (gint c = 0; c < kN; ++c) {
    if (c > 0)
      text += ',';
    text += std::to_string(model->width[c]);
  }
  store(model, "last-details-view-column-widths", widths_changed, text);
}

void folvan_column_model_exchange(FolvanColumnModel *model, GtkTreeIter *iter1,
                                  GtkTreeIter *iter2)
{
  g_return_if_fail(FOLVAN_IS_COLUMN_MODEL(model));
  g_return_if_fail(iter1 != nullptr && iter2 != nullptr);
  const gint a = position_of(iter1), b = position_of(iter2);
  g_return_if_fail(a >= 0 && a < kN && b >= 0 && b < kN);
  std::swap(model->order[a], model->order[b]);

  // GTK wants the old position for each new one. Exchanging rows 1 and 3 gives 0,3,2,1,4 and so
  // on; equal rows give the identity.
  gint new_order[kN];
  for (gint p = 0; p < kN; ++p)
    new_order[p] = p;
  new_order[a] = b;
  new_order[b] = a;
  // An empty path with a NULL iterator names the root, the parent of the reordered rows.
  GtkTreePath *path = gtk_tree_path_new();
  gtk_tree_model_rows_reordered(GTK_TREE_MODEL(model), path, nullptr, new_order);
  gtk_tree_path_free(path);
  g_signal_emit(model, signals[COLUMNS_CHANGED], 0);

  // Written in position order, which is how load_order reads it.
  std::string text;
  for (gint p = 0; p < kN; ++p) {
    if (p > 0)
      text += ',';
    text += value_name_of(model->order[p]);
  }
  store(model, "last-details-view-column-order", order_changed, text);
}
