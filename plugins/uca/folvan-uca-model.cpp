// FolvanUcaModel: the records of "Folvan/uca.xml" in a GList whose nodes the iterators carry,
// so an iterator stays valid while its record lives.

#include "plugins/uca/folvan-uca-model.h"

#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-file-info.h"
#include "pexa/pexa-resource.h"
#include "pexa/pexa-util.h"
#include "plugins/uca/folvan-uca-private.h"
#include "vfs/apps/folvan-vfs-exec.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/mime/folvan-vfs-mime-database.h"
#include "vfs/mime/folvan-vfs-mime-info.h"

using folvan::CharPtr;

namespace
{

// Keeps the user's custom file actions in memory, shows them to GTK views as a flat list and turns
// a chosen one into a runnable command. Loading parses the XML and feeds each finished action
// through the same append and update calls an editor uses, so views get row signals in both cases.
// Matching tests a file selection against the stored classes and patterns and yields paths, and a
// row's iterator then serves to expand its command for those files. Edits stay in memory until the
// save function is called. A failed load is remembered in the model, so that the next save first
// keeps a copy of that file.
constexpr const char *kRelPath = "Folvan/uca.xml";

// One action. The strings are owned and are null when empty; `patterns` is a null-terminated
// vector that holds at least one entry once append or update has returned, which get_value and
// save rely on when they join it.
struct Item {
  gchar *name = nullptr;
  gchar *description = nullptr;
  gchar *icon = nullptr;
  gchar *command = nullptr;
  gchar **patterns = nullptr;
  // An OR of the FOLVAN_UCA_TYPE bits. With 0 the action matches no file, because
  // folvan_uca_model_match needs a bit in common with each file.
  guint types = 0;
  // Filled on first demand by item_stock_id and dropped by item_clear, so a changed icon is looked
  // up again.
  gchar *stock_id = nullptr;
  // Derived from the command in folvan_uca_model_update, not stored in the XML: TRUE when the
  // command has a field that takes the whole selection.
  gboolean multiple = FALSE;
};

// Frees what the record owns and resets it to the defaults, so the same record can be filled again
// by an update or be deleted without freeing anything twice.
void item_clear(Item *item)
{
  g_free(item->name);
  g_free(item->description);
  g_free(item->icon);
  g_free(item->command);
  g_strfreev(item->patterns);
  g_free(item->stock_id);
  *item = Item();
}

// Has the GDestroyNotify signature so that g_list_free_full can call it; the delete pairs with the
// new in folvan_uca_model_append.
void item_free(gpointer data)
{
  Item *item = static_cast<Item *>(data);
  item_clear(item);
  delete item;
}

/* Element names of the class bits, in the order they are written. */
const struct {
  // Read by the parser to turn an element into its bit and by save to turn a bit back into its
  // element, so both directions stay in step when an entry is added.
  const char *element;
  guint bit;
} kClasses[] = {
    {"directories", FOLVAN_UCA_TYPE_DIRECTORIES}, {"audio-files", FOLVAN_UCA_TYPE_AUDIO_FILES},
    {"image-files", FOLVAN_UCA_TYPE_IMAGE_FILES}, {"other-files", FOLVAN_UCA_TYPE_OTHER_FILES},
    {"text-files", FOLVAN_UCA_TYPE_TEXT_FILES},   {"video-files", FOLVAN_UCA_TYPE_VIDEO_FILES},
};

} // namespace

// The instance is defined here, so code elsewhere reaches the records only through the tree model
// interface and the functions below.
struct _FolvanUcaModel {
  GObject parent;
  GList *items; /* of Item *, owned */
  // Copied into each iterator and compared on use, which catches iterators of another model. It is
  // set once at construction and stays the same across edits, so iterators survive them.
  gint stamp;
  GtkIconFactory *icon_factory;
  /* the file whose load failed, kept as uca.xml.bak before the first save replaces it */
  gchar *failed_file;
};

struct _FolvanUcaModelClass {
  GObjectClass parent_class;
};

// Declared ahead because the type definition below refers to it before its body appears.
static void tree_model_init(gpointer iface, gpointer);

FOLVAN_UCA_DEFINE_TYPE_WITH_CODE(FolvanUcaModel, folvan_uca_model, G_TYPE_OBJECT, {
  static const GInterfaceInfo tree_model_info = {tree_model_init, nullptr, nullptr};
  folvanx_provider_plugin_add_interface(plugin, folvan_uca_model_type, GTK_TYPE_TREE_MODEL,
                                        &tree_model_info);
})

static FolvanUcaModel *default_model;

static void folvan_uca_model_init(FolvanUcaModel *model)
{
  model->stamp = gint(g_random_int());
  model->icon_factory = gtk_icon_factory_new();
  // Stock ids are looked up in the default factories, so the ids made by item_stock_id resolve in
  // any widget only while this factory is among them.
  gtk_icon_factory_add_default(model->icon_factory);
}

static void model_finalize(GObject *object)
{
  FolvanUcaModel *model = FOLVAN_UCA_MODEL(object);
  g_list_free_full(model->items, item_free);
  // Undoes the add_default of the init function; the model's own reference is dropped separately
  // on the next line.
  gtk_icon_factory_remove_default(model->icon_factory);
  g_object_unref(model->icon_factory);
  g_free(model->failed_file);
  G_OBJECT_CLASS(folvan_uca_model_parent_class)->finalize(object);
}

static void folvan_uca_model_class_init(FolvanUcaModelClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = model_finalize;
}

/* ---- tree model ------------------------------------------------------------------------ */

static Item *iter_item(GtkTreeIter *iter)
{
  return static_cast<Item *>(static_cast<GList *>(iter->user_data)->data);
}

// Fills an iterator for a node of this model. The spare fields are cleared so that no stale
// pointers travel with it.
static void set_iter(FolvanUcaModel *model, GtkTreeIter *iter, GList *node)
{
  iter->stamp = model->stamp;
  iter->user_data = node;
  iter->user_data2 = nullptr;
  iter->user_data3 = nullptr;
}

static GtkTreeModelFlags get_flags(GtkTreeModel *)
{
  // ITERS_PERSIST holds because an iterator carries a list node, which stays in place when other
  // rows are added or removed.
  return GtkTreeModelFlags(GTK_TREE_MODEL_ITERS_PERSIST | GTK_TREE_MODEL_LIST_ONLY);
}

static gint get_n_columns(GtkTreeModel *) { return FOLVAN_UCA_MODEL_N_COLUMNS; }

static GType get_column_type(GtkTreeModel *, gint column)
{
  return column == FOLVAN_UCA_MODEL_COLUMN_TYPES ? G_TYPE_UINT : G_TYPE_STRING;
}

static gboolean get_iter(GtkTreeModel *tree_model, GtkTreeIter *iter, GtkTreePath *path)
{
  FolvanUcaModel *model = FOLVAN_UCA_MODEL(tree_model);
  g_return_val_if_fail(gtk_tree_path_get_depth(path) > 0, FALSE);
  // The cast turns a negative index into a huge one, for instance -1 into 4294967295, so
  // g_list_nth runs off the end and returns null instead of a wrong row.
  GList *node = g_list_nth(model->items, guint(gtk_tree_path_get_indices(path)[0]));
  if (node == nullptr)
    return FALSE;
  set_iter(model, iter, node);
  return TRUE;
}

static GtkTreePath *get_path(GtkTreeModel *tree_model, GtkTreeIter *iter)
{
  FolvanUcaModel *model = FOLVAN_UCA_MODEL(tree_model);
  g_return_val_if_fail(iter->stamp == model->stamp, nullptr);
  // Walks the list, so the cost grows with the row's position. A node that is not in the list
  // gives -1 and thus a null path.
  const gint index = g_list_position(model->items, static_cast<GList *>(iter->user_data));
  return index < 0 ? nullptr : gtk_tree_path_new_from_indices(index, -1);
}

/* The item's icon registered under a name of its own, or NULL when it cannot be shown. */
static const gchar *item_stock_id(FolvanUcaModel *model, Item *item)
{
  // A cached id is returned at once, and an action without an icon returns null. A failed lookup
  // is not cached, so the next request tries again.
  if (item->stock_id != nullptr || item->icon == nullptr)
    return item->stock_id;
  GtkIconSource *source = gtk_icon_source_new();
  bool usable;
  if (g_path_is_absolute(item->icon)) {
    // Loaded only to learn whether the file is a readable image; the icon source gets the file
    // name, not this pixbuf.
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(item->icon, nullptr);
    usable = pixbuf != nullptr;
    if (pixbuf != nullptr)
      g_object_unref(pixbuf);
    if (!usable)
      g_log("qel", G_LOG_LEVEL_WARNING, "Failed to load icon file %s", item->icon);
    gtk_icon_source_set_filename(source, item->icon);
  } else {
    usable = gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), item->icon);
    if (!usable)
      g_log("qel", G_LOG_LEVEL_WARNING, "Failed to load theme icon %s", item->icon);
    gtk_icon_source_set_icon_name(source, item->icon);
  }
  if (usable) {
    // The record's address makes the id unique among live records. After an update the same id is
    // built again, and gtk_icon_factory_add then replaces the older icon set under it.
    item->stock_id = g_strdup_printf("folvan-uca-%p", static_cast<void *>(item));
    GtkIconSet *set = gtk_icon_set_new();
    gtk_icon_set_add_source(set, source);
    gtk_icon_factory_add(model->icon_factory, item->stock_id, set);
    gtk_icon_set_unref(set);
  }
  // gtk_icon_set_add_source copied the source and the factory holds its own reference to the set,
  // so both local ones can go.
  gtk_icon_source_free(source);
  return item->stock_id;
}

// Gives one cell of a row. Most strings are lent to the GValue without a copy, so they hold only
// until the record is updated or removed; a caller that needs them longer must duplicate them. The
// joined patterns and the markup are built afresh and owned by the value.
static void get_value(GtkTreeModel *tree_model, GtkTreeIter *iter, gint column, GValue *value)
{
  FolvanUcaModel *model = FOLVAN_UCA_MODEL(tree_model);
  g_return_if_fail(iter->stamp == model->stamp);
  Item *item = iter_item(iter);
  g_value_init(value, get_column_type(tree_model, column));
  switch (column) {
  case FOLVAN_UCA_MODEL_COLUMN_NAME:
    g_value_set_static_string(value, item->name != nullptr ? item->name : "");
    break;
  case FOLVAN_UCA_MODEL_COLUMN_DESCRIPTION:
    g_value_set_static_string(value, item->description);
    break;
  case FOLVAN_UCA_MODEL_COLUMN_ICON:
    g_value_set_static_string(value, item->icon);
    break;
  case FOLVAN_UCA_MODEL_COLUMN_COMMAND:
    g_value_set_static_string(value, item->command);
    break;
  case FOLVAN_UCA_MODEL_COLUMN_PATTERNS:
    g_value_take_string(value, g_strjoinv(";", item->patterns));
    break;
  case FOLVAN_UCA_MODEL_COLUMN_TYPES:
    g_value_set_uint(value, item->types);
    break;
  case FOLVAN_UCA_MODEL_COLUMN_STOCK_ID:
    // Reading this column can load the icon and register it, so unlike the others it may change
    // the record.
    g_value_set_static_string(value, item_stock_id(model, item));
    break;
  case FOLVAN_UCA_MODEL_COLUMN_MARKUP:
    // The escaping keeps a name such as "A & B" from breaking the markup; missing texts become
    // empty because %s must not get a null.
    g_value_take_string(value,
                        g_markup_printf_escaped("<b>%s</b>\n%s", item->name ? item->name : "",
                                                item->description ? item->description : ""));
    break;
  default:
    g_assert_not_reached();
  }
}

static gboolean iter_next(GtkTreeModel *tree_model, GtkTreeIter *iter)
{
  g_return_val_if_fail(iter->stamp == FOLVAN_UCA_MODEL(tree_model)->stamp, FALSE);
  // Past the last row the iterator is left with a null node, so it must not be used again once
  // FALSE is returned.
  iter->user_data = static_cast<GList *>(iter->user_data)->next;
  return iter->user_data != nullptr;
}

static gboolean iter_nth_child(GtkTreeModel *tree_model, GtkTreeIter *iter, GtkTreeIter *parent,
                               gint n)
{
  FolvanUcaModel *model = FOLVAN_UCA_MODEL(tree_model);
  // A row never has children, so a request with a parent fails; only a null parent, meaning the
  // top level, is served.
  if (parent != nullptr || n < 0)
    return FALSE;
  GList *node = g_list_nth(model->items, guint(n));
  if (node == nullptr)
    return FALSE;
  set_iter(model, iter, node);
  return TRUE;
}

static gboolean iter_children(GtkTreeModel *tree_model, GtkTreeIter *iter, GtkTreeIter *parent)
{
  return iter_nth_child(tree_model, iter, parent, 0);
}

static gboolean iter_has_child(GtkTreeModel *, GtkTreeIter *) { return FALSE; }

static gint iter_n_children(GtkTreeModel *tree_model, GtkTreeIter *iter)
{
  // A null iterator asks for the number of top-level rows; any real row has 0 children.
  return iter == nullptr ? gint(g_list_length(FOLVAN_UCA_MODEL(tree_model)->items)) : 0;
}

static gboolean iter_parent(GtkTreeModel *, GtkTreeIter *, GtkTreeIter *) { return FALSE; }

static void tree_model_init(gpointer g_iface, gpointer)
{
  GtkTreeModelIface *iface = static_cast<GtkTreeModelIface *>(g_iface);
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

/* ---- loading ----------------------------------------------------------------------------- */

namespace
{

// SKIP covers an unknown element with all it holds. CLASS stands for all the elements of kClasses,
// whose actual names are kept in Parser::class_elements.
enum class State { ROOT, ACTIONS, ACTION, ICON, NAME, COMMAND, PATTERNS, DESCRIPTION, CLASS, SKIP };

// State of one load. The stack mirrors the open elements, while the texts, types and ranks belong
// to the action being read and are reset when the next one starts.
struct Parser {
  FolvanUcaModel *model;
  std::vector<State> stack{State::ROOT};
  std::vector<std::string> class_elements; /* names of open class elements */
  guint skip_depth = 0;
  std::string locale;
  std::string icon, name, command, patterns, description;
  guint types = 0;
  // Best locale match taken so far for the current action; 0 means that only untranslated text, or
  // none, was taken.
  guint name_rank = 0, description_rank = 0;
  // Says whether the text of the element now open goes into the buffer. When it is false, text()
  // drops the characters and the earlier, better text survives.
  bool name_taken = false, description_taken = false;
};

// Returns the value of the xml:lang attribute, or null for an untranslated element. The string
// belongs to the parser and is good only during the callback.
const gchar *lang_of(const gchar **names, const gchar **values)
{
  for (guint i = 0; names[i] != nullptr; ++i)
    if (strcmp(names[i], "xml:lang") == 0)
      return values[i];
  return nullptr;
}

/* Takes a localised element when it ranks better than the best so far; an untranslated one
 * only while no localised one was taken. */
bool take_text(const std::string &locale, const gchar *lang, guint *rank, std::string *buffer)
{
  if (lang != nullptr) {
    const guint match = pexa_locale_match(locale.c_str(), lang);
    // A match of 0 is refused even at the start, since 0 <= 0, so foreign translations never get
    // in. An equal match is refused too, so the first of two equally good texts stays.
    if (match <= *rank)
      return false;
    *rank = match;
  } else if (*rank != 0) {
    return false;
  }
  // Cleared here because text may arrive in several pieces that are appended; without this a
  // better translation would be joined to the one it replaces.
  buffer->clear();
  return true;
}

// Pushes one state per opened element, which end_element pops again. Only a wrong root element is
// an error; unknown elements deeper down are skipped with a warning.
void start_element(GMarkupParseContext *context, const gchar *element, const gchar **names,
                   const gchar **values, gpointer user_data, GError **error)
{
  Parser *p = static_cast<Parser *>(user_data);
  const State state = p->stack.back();
  auto unknown = [&] {
    /* elements of another version are skipped with what they hold, so that the actions after
     * them still load */
    gint line = 0;
    g_markup_parse_context_get_position(context, &line, nullptr);
    g_warning("Skipping unknown element <%s> on line %d of uca.xml", element, line);
    p->stack.push_back(State::SKIP);
    // Counts the open elements inside the skipped part, itself included. For an unknown element
    // with one child the depth goes 1, 2, 1, 0, and at 0 the single SKIP state is popped.
    p->skip_depth = 1;
  };
  switch (state) {
  case State::SKIP:
    ++p->skip_depth;
    return;
  case State::ROOT:
    if (strcmp(element, "actions") != 0) {
      g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_UNKNOWN_ELEMENT, "Unknown element <%s>",
                  element);
      return;
    }
    p->stack.push_back(State::ACTIONS);
    return;
  case State::ACTIONS:
    if (strcmp(element, "action") != 0)
      return unknown();
    // Everything from the previous action must go, or an action lacking an element, say its icon,
    // would inherit the one before it.
    p->icon.clear();
    p->name.clear();
    p->command.clear();
    p->patterns.clear();
    p->description.clear();
    p->types = 0;
    p->name_rank = p->description_rank = 0;
    p->name_taken = p->description_taken = false;
    p->stack.push_back(State::ACTION);
    return;
  case State::ACTION:
    if (strcmp(element, "name") == 0) {
      p->name_taken = take_text(p->locale, lang_of(names, values), &p->name_rank, &p->name);
      p->stack.push_back(State::NAME);
    } else if (strcmp(element, "description") == 0) {
      p->description_taken = take_text(p->locale, lang_of(names, values), &p->description_rank,
                                       &p->description);
      p->stack.push_back(State::DESCRIPTION);
    } else if (strcmp(element, "icon") == 0) {
      p->icon.clear();
      p->stack.push_back(State::ICON);
    } else if (strcmp(element, "command") == 0) {
      p->command.clear();
      p->stack.push_back(State::COMMAND);
    } else if (strcmp(element, "patterns") == 0) {
      p->patterns.clear();
      p->stack.push_back(State::PATTERNS);
    } else {
      for (const auto &c : kClasses)
        if (strcmp(element, c.element) == 0) {
          // The opening tag alone sets the class; any text inside the element is ignored by
          // text().
          p->types |= c.bit;
          p->class_elements.emplace_back(element);
          p->stack.push_back(State::CLASS);
          return;
        }
      unknown();
    }
    return;
  default:
    /* inside a text element */
    unknown();
    return;
  }
}

// Gives the closing name for states that have a fixed one. CLASS is handled by the caller, which
// knows the element actually opened.
const char *element_of(State state)
{
  switch (state) {
  case State::ACTIONS:
    return "actions";
  case State::ACTION:
    return "action";
  case State::ICON:
    return "icon";
  case State::NAME:
    return "name";
  case State::COMMAND:
    return "command";
  case State::PATTERNS:
    return "patterns";
  case State::DESCRIPTION:
    return "description";
  default:
    return "";
  }
}

// Checks the closing name against the state, stores a finished action and pops the state. An
// action enters the model only at its closing tag, so one cut off by a syntax error leaves no row.
void end_element(GMarkupParseContext *, const gchar *element, gpointer user_data, GError **error)
{
  Parser *p = static_cast<Parser *>(user_data);
  const State state = p->stack.back();
  if (state == State::SKIP) {
    if (--p->skip_depth == 0)
      p->stack.pop_back();
    return;
  }
  if (state == State::ROOT) {
    g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT,
                        "End element handler called while in root context");
    return;
  }
  const char *expected =
      state == State::CLASS ? p->class_elements.back().c_str() : element_of(state);
  if (strcmp(element, expected) != 0) {
    g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_UNKNOWN_ELEMENT,
                "Unknown closing element <%s>", element);
    return;
  }
  if (state == State::CLASS)
    p->class_elements.pop_back();
  if (state == State::ACTION) {
    GtkTreeIter iter;
    // Append first makes a row with defaults, update then fills it, so listeners see an insertion
    // followed by a change.
    folvan_uca_model_append(p->model, &iter);
    folvan_uca_model_update(p->model, &iter, p->name.c_str(), p->description.c_str(),
                            p->icon.c_str(), p->command.c_str(), p->patterns.c_str(), p->types);
  }
  p->stack.pop_back();
}

// Adds to the buffer of the open element. The parser may deliver one text in pieces and without a
// terminating null, hence append with a length; white space between elements lands in the default
// case.
void text(GMarkupParseContext *, const gchar *text, gsize len, gpointer user_data, GError **)
{
  Parser *p = static_cast<Parser *>(user_data);
  switch (p->stack.back()) {
  case State::ICON:
    p->icon.append(text, len);
    break;
  case State::COMMAND:
    p->command.append(text, len);
    break;
  case State::PATTERNS:
    p->patterns.append(text, len);
    break;
  case State::NAME:
    if (p->name_taken)
      p->name.append(text, len);
    break;
  case State::DESCRIPTION:
    if (p->description_taken)
      p->description.append(text, len);
    break;
  default:
    break;
  }
}

} // namespace

// Adds the file's actions behind those already in the model and clears nothing. When parsing
// fails, the actions completed before the error stay in the model and FALSE is returned with
// `error` set.
gboolean folvan_uca_model_load_from_file(FolvanUcaModel *uca_model, const gchar *filename,
                                         GError **error)
{
  g_return_val_if_fail(FOLVAN_UCA_IS_MODEL(uca_model), FALSE);
  g_return_val_if_fail(g_path_is_absolute(filename), FALSE);
  gchar *content = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(filename, &content, &length, error))
    return FALSE;
  static const GMarkupParser markup = {start_element, end_element, text, nullptr, nullptr};
  Parser parser;
  parser.model = uca_model;
  // A null second argument only asks for the current locale; nothing is changed.
  const char *locale = setlocale(LC_MESSAGES, nullptr);
  parser.locale = locale != nullptr ? locale : "C";
  GMarkupParseContext *context =
      g_markup_parse_context_new(&markup, GMarkupParseFlags(0), &parser, nullptr);
  // end_parse runs only after a successful parse and reports a document that stops with elements
  // still open.
  gboolean ok = g_markup_parse_context_parse(context, content, gssize(length), error) &&
                g_markup_parse_context_end_parse(context, error);
  g_markup_parse_context_free(context);
  g_free(content);
  /* the first save would drop every action after the point of failure: it keeps the file as
   * it is first */
  if (!ok) {
    g_free(uca_model->failed_file);
    uca_model->failed_file = g_strdup(filename);
  }
  return ok;
}

// Makes a model from the configured file. No file, or a broken one, still gives a usable model,
// empty or with the actions read before the error.
static FolvanUcaModel *model_new(void)
{
  FolvanUcaModel *model = FOLVAN_UCA_MODEL(g_object_new(folvan_uca_model_get_type(), nullptr));
  CharPtr filename(extra_resource_lookup(PEXA_RESOURCE_CONFIG, kRelPath));
  if (filename) {
    folvan::ErrorPtr error;
    if (!folvan_uca_model_load_from_file(model, filename.get(), error.out()))
      g_warning("Failed to load `%s': %s", filename.get(), error->message);
  }
  return model;
}

// Weak notify: runs when the last user lets go of the shared model, so that the next request
// builds a new one instead of touching a dead object.
static void forget_default(gpointer, GObject *) { default_model = nullptr; }

// Returns a reference the caller must release. The static pointer holds none itself: the first
// caller gets the one from creation and later callers get an added one, so the model lives only as
// long as someone uses it.
FolvanUcaModel *folvan_uca_model_get_default(void)
{
  if (default_model != nullptr)
    return FOLVAN_UCA_MODEL(g_object_ref(default_model));
  default_model = model_new();
  g_object_weak_ref(G_OBJECT(default_model), forget_default, nullptr);
  return default_model;
}

/* ---- editing ----------------------------------------------------------------------------- */

void folvan_uca_model_append(FolvanUcaModel *uca_model, GtkTreeIter *iter)
{
  g_return_if_fail(FOLVAN_UCA_IS_MODEL(uca_model));
  g_return_if_fail(iter != NULL);
  Item *item = new Item();
  item->patterns = g_strsplit("*", ";", -1);
  uca_model->items = g_list_append(uca_model->items, item);
  set_iter(uca_model, iter, g_list_last(uca_model->items));
  GtkTreePath *path = gtk_tree_path_new_from_indices(gint(g_list_length(uca_model->items)) - 1, -1);
  // Emitted only once the record is linked and the iterator set, because handlers may read the row
  // at once.
  gtk_tree_model_row_inserted(GTK_TREE_MODEL(uca_model), path, iter);
  gtk_tree_path_free(path);
}

// Maps null and "" both to null, so the rest of the code has one form for a missing text.
static gchar *dup_nonempty(const gchar *text)
{
  return text != nullptr && *text != '\0' ? g_strdup(text) : nullptr;
}

// Replaces every field of the record and tells the views. The old strings are freed before the new
// ones are copied, so the arguments must not be strings borrowed from this same row through
// get_value.
void folvan_uca_model_update(FolvanUcaModel *uca_model, GtkTreeIter *iter, const gchar *name,
                             const gchar *description, const gchar *icon, const gchar *command,
                             const gchar *patterns, guint types)
{
  g_return_if_fail(FOLVAN_UCA_IS_MODEL(uca_model));
  g_return_if_fail(iter->stamp == uca_model->stamp);
  Item *item = iter_item(iter);
  item_clear(item);
  item->name = dup_nonempty(name);
  item->description = dup_nonempty(description);
  item->icon = dup_nonempty(icon);
  item->command = dup_nonempty(command);
  item->types = types;
  // Missing patterns mean "*", so an action without any still fits every name.
  gchar **parts = g_strsplit(patterns != nullptr && *patterns != '\0' ? patterns : "*", ";", -1);
  GPtrArray *kept = g_ptr_array_new();
  for (gchar **p = parts; *p != nullptr; ++p) {
    if (**p == '\0') {
      g_free(*p);
      continue;
    }
    // Trims in place and passes the string on to `kept`. From "*.png; *.jpg;" come "*.png" and
    // "*.jpg"; the empty last part was freed above.
    g_ptr_array_add(kept, g_strstrip(*p));
  }
  // Frees only the vector, since its strings were either freed or moved to `kept`.
  g_free(parts);
  if (kept->len == 0)
    g_ptr_array_add(kept, g_strdup("*"));
  // The closing null makes the array a string vector, as g_strjoinv, g_strfreev and the matching
  // loop expect.
  g_ptr_array_add(kept, nullptr);
  item->patterns = reinterpret_cast<gchar **>(g_ptr_array_free(kept, FALSE));
  // The capital fields expand to all selected files. A command without one, such as "gimp %f", is
  // offered for a single file only.
  item->multiple = item->command != nullptr &&
                   (strstr(item->command, "%F") != nullptr || strstr(item->command, "%D") != nullptr ||
                    strstr(item->command, "%N") != nullptr || strstr(item->command, "%U") != nullptr);
  GtkTreePath *path = get_path(GTK_TREE_MODEL(uca_model), iter);
  gtk_tree_model_row_changed(GTK_TREE_MODEL(uca_model), path, iter);
  gtk_tree_path_free(path);
}

// Deletes the row and its record. The list node goes too, so neither `iter` nor copies of it may
// be used afterwards.
void folvan_uca_model_remove(FolvanUcaModel *uca_model, GtkTreeIter *iter)
{
  g_return_if_fail(FOLVAN_UCA_IS_MODEL(uca_model));
  g_return_if_fail(iter->stamp == uca_model->stamp);
  GList *node = static_cast<GList *>(iter->user_data);
  // Taken before the node is unlinked, because the position cannot be found afterwards and
  // row_deleted needs the old one.
  GtkTreePath *path = get_path(GTK_TREE_MODEL(uca_model), iter);
  item_free(node->data);
  uca_model->items = g_list_delete_link(uca_model->items, node);
  gtk_tree_model_row_deleted(GTK_TREE_MODEL(uca_model), path);
  gtk_tree_path_free(path);
}

// Swaps the records of two nodes while the nodes keep their places, so afterwards each iterator
// still names the same position but reads the other record.
void folvan_uca_model_exchange(FolvanUcaModel *uca_model, GtkTreeIter *iter_a,
                               GtkTreeIter *iter_b)
{
  g_return_if_fail(FOLVAN_UCA_IS_MODEL(uca_model));
  g_return_if_fail(iter_a->stamp == uca_model->stamp);
  g_return_if_fail(iter_b->stamp == uca_model->stamp);
  GList *a = static_cast<GList *>(iter_a->user_data);
  GList *b = static_cast<GList *>(iter_b->user_data);
  const gint n = gint(g_list_length(uca_model->items));
  std::vector<gint> order(static_cast<size_t>(n));
  for (gint i = 0; i < n; ++i)
    order[guint(i)] = i;
  const gint pa = g_list_position(uca_model->items, a), pb = g_list_position(uca_model->items, b);
  // GTK wants the old position for each new one. With 4 rows and positions 1 and 3 exchanged the
  // array is 0, 3, 2, 1.
  order[guint(pa)] = pb;
  order[guint(pb)] = pa;
  std::swap(a->data, b->data);
  GtkTreePath *path = gtk_tree_path_new();
  // The empty path and the null iterator stand for the top level, whose rows were reordered.
  gtk_tree_model_rows_reordered(GTK_TREE_MODEL(uca_model), path, nullptr, order.data());
  gtk_tree_path_free(path);
}

/* ---- matching ---------------------------------------------------------------------------- */

static guint class_of_name(const gchar *type)
{
  if (strcmp(type, "inode/directory") == 0)
    return FOLVAN_UCA_TYPE_DIRECTORIES;
  if (g_str_has_prefix(type, "audio/"))
    return FOLVAN_UCA_TYPE_AUDIO_FILES;
  if (g_str_has_prefix(type, "image/"))
    return FOLVAN_UCA_TYPE_IMAGE_FILES;
  if (g_str_has_prefix(type, "text/"))
    return FOLVAN_UCA_TYPE_TEXT_FILES;
  if (g_str_has_prefix(type, "video/"))
    return FOLVAN_UCA_TYPE_VIDEO_FILES;
  if (g_str_has_prefix(type, "application/")) {
    const gchar *sub = type + strlen("application/");
    for (const char *t : {"javascript", "x-awk", "x-csh", "xhtml+xml", "xml"})
      if (strcmp(sub, t) == 0)
        return FOLVAN_UCA_TYPE_TEXT_FILES;
    if (strcmp(sub, "ogg") == 0)
      return FOLVAN_UCA_TYPE_AUDIO_FILES;
  }
  return 0;
}

// Uses the type's own name first and turns to the related types from the database only when that
// gives nothing. Those can add up to several class bits; "other files" is the answer only when
// none of them fits.
static guint class_of_info(FolvanVfsMimeInfo *mime_info)
{
  guint cls = class_of_name(folvan_vfs_mime_info_get_name(mime_info));
  if (cls != 0)
    return cls;
  FolvanVfsMimeDatabase *database = folvan_vfs_mime_database_get_default();
  GList *infos = folvan_vfs_mime_database_get_infos_for_info(database, mime_info);
  g_object_unref(database);
  for (GList *l = infos; l != nullptr; l = l->next)
    cls |= class_of_name(folvan_vfs_mime_info_get_name(static_cast<FolvanVfsMimeInfo *>(l->data)));
  folvan_vfs_mime_info_list_free(infos);
  return cls != 0 ? cls : guint(FOLVAN_UCA_TYPE_OTHER_FILES);
}

// Returns the paths of the actions that fit every given file, in model order, as a new list whose
// paths the caller frees. A file without info or one in the trash rules out all actions. With no
// files no test can fail, so every action is returned.
GList *folvan_uca_model_match(FolvanUcaModel *uca_model, GList *files)
{
  g_return_val_if_fail(FOLVAN_UCA_IS_MODEL(uca_model), nullptr);
  if (uca_model->items == nullptr)
    return nullptr;
  // Name and class are worked out once per file, before the loop over the actions, so the MIME
  // lookup is not repeated for each action.
  struct Fact {
    std::string name;
    guint cls;
  };
  std::vector<Fact> facts;
  for (GList *l = files; l != nullptr; l = l->next) {
    FolvanVfsInfo *info = folvanx_file_info_get_vfs_info(FOLVANX_FILE_INFO(l->data));
    if (info == nullptr)
      return nullptr;
    if (folvan_vfs_path_get_scheme(info->path) == FOLVAN_VFS_PATH_SCHEME_TRASH) {
      folvan_vfs_info_unref(info);
      return nullptr;
    }
    /* the glob matcher reads UTF-8; a name in another encoding is matched in display form */
    CharPtr display(g_filename_display_name(folvan_vfs_path_get_name(info->path)));
    facts.push_back({display.get(), class_of_info(info->mime_info)});
    folvan_vfs_info_unref(info);
  }
  GList *paths = nullptr;
  gint index = 0;
  for (GList *l = uca_model->items; l != nullptr; l = l->next, ++index) {
    const Item *item = static_cast<const Item *>(l->data);
    // An action without a field for the whole selection could handle just one of several files, so
    // it is left out.
    if (!item->multiple && facts.size() > 1)
      continue;
    bool applies = true;
    for (const Fact &f : facts) {
      bool matched = false;
      for (gchar **p = item->patterns; *p != nullptr && !matched; ++p)
        matched = g_pattern_match_simple(*p, f.name.c_str());
      // Each file needs a shared class bit and one fitting pattern. With classes image and text
      // and patterns "*.png;*.txt", a.png and b.txt both pass, but adding an audio file c.mp3
      // rules the action out.
      if ((item->types & f.cls) == 0 || !matched) {
        applies = false;
        break;
      }
    }
    if (applies)
      paths = g_list_append(paths, gtk_tree_path_new_from_indices(index, -1));
  }
  return paths;
}

/* ---- expanding a command ----------------------------------------------------------------- */

namespace
{

// Passes the selection through the user_data pointer of the expander; the list is borrowed for the
// duration of the call.
struct FileFacts {
  GList *files;
};

// Appends the local path of a URI, or its directory when `parent` is set, as a new string handed
// over to the array. A URI with no local path makes it fail with `error` set.
bool add_local(const gchar *uri, bool parent, GPtrArray *values, GError **error)
{
  gchar *local = g_filename_from_uri(uri, nullptr, error);
  if (local == nullptr)
    return false;
  if (parent) {
    gchar *dir = g_path_get_dirname(local);
    g_free(local);
    local = dir;
  }
  g_ptr_array_add(values, local);
  return true;
}

// Callback of folvan_vfs_exec_expand that supplies the values for one field code. Small letters
// use the first file only, capitals all of them: for a.txt and b.txt, %n gives a.txt and %N gives
// both. Other codes add no value and are no error.
gboolean uca_field(gchar code, GPtrArray *values, GString *, gpointer user_data, GError **error)
{
  const FileFacts *facts = static_cast<const FileFacts *>(user_data);
  if (strchr("fFdDnNuU", code) == nullptr)
    return TRUE;
  const bool all = g_ascii_isupper(code);
  for (GList *l = facts->files; l != nullptr; l = l->next) {
    FolvanxFileInfo *file = FOLVANX_FILE_INFO(l->data);
    CharPtr uri(folvanx_file_info_get_uri(file));
    switch (g_ascii_tolower(code)) {
    case 'f':
    case 'd':
      // One value is added per file, so with %D two files from the same directory give that
      // directory twice.
      if (!add_local(uri.get(), g_ascii_tolower(code) == 'd', values, error))
        return FALSE;
      break;
    case 'u':
      // release() hands the string to the array; otherwise the smart pointer would free it at the
      // end of this pass.
      g_ptr_array_add(values, uri.release());
      break;
    case 'n': {
      /* the name's own bytes: a name that is not UTF-8 reaches the program unchanged */
      FolvanVfsInfo *info = folvanx_file_info_get_vfs_info(file);
      if (info != nullptr) {
        g_ptr_array_add(values, g_strdup(folvan_vfs_path_get_name(info->path)));
        folvan_vfs_info_unref(info);
      }
      break;
    }
    }
    if (!all)
      break;
  }
  return TRUE;
}

} // namespace

// Builds the argument vector that runs the row's command on `files` through the shell. On success
// the caller owns the vector and frees it with g_strfreev; on failure `argvp` is left untouched.
// `argcp` may be null, `argvp` may not.
gboolean folvan_uca_model_parse_argv(FolvanUcaModel *uca_model, GtkTreeIter *iter, GList *files,
                                     gint *argcp, gchar ***argvp, GError **error)
{
  g_return_val_if_fail(FOLVAN_UCA_IS_MODEL(uca_model), FALSE);
  g_return_val_if_fail(iter->stamp == uca_model->stamp, FALSE);
  const Item *item = iter_item(iter);
  if (item->command == nullptr || *item->command == '\0') {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_INVAL, _("Command not configured"));
    return FALSE;
  }
  FileFacts facts = {files};
  gchar *line = folvan_vfs_exec_expand(item->command, FOLVAN_VFS_EXEC_SYNTAX_SHELL,
                                       FOLVAN_VFS_EXEC_EXPAND_KEEP_TRAILING_PERCENT, nullptr,
                                       uca_field, &facts, error);
  if (line == nullptr)
    return FALSE;
  // Three arguments and the closing null, which g_new0 has already set.
  gchar **argv = g_new0(gchar *, 4);
  argv[0] = g_strdup("/bin/sh");
  argv[1] = g_strdup("-c");
  // The whole expanded line is one argument, as sh -c expects, and its ownership passes to the
  // vector.
  argv[2] = line;
  if (argcp != nullptr)
    *argcp = 3;
  *argvp = argv;
  return TRUE;
}

/* ---- saving ------------------------------------------------------------------------------ */

static gboolean set_errno_error(GError **error, int code, const gchar *what, const gchar *file)
{
  CharPtr display(g_filename_display_name(file));
  g_set_error(error, G_FILE_ERROR, g_file_error_from_errno(code), "%s \"%s\": %s", what,
              display.get(), g_strerror(code));
  return FALSE;
}

/* Keeps the file a load failed on as uca.xml.bak beside the file the save writes. */
static gboolean keep_failed_file(FolvanUcaModel *model, const gchar *target, GError **error)
{
  std::string backup = std::string(target) + ".bak";
  // The failed file is the one about to be replaced, so it is simply renamed. If it has vanished
  // meanwhile there is nothing to keep, and the save goes on.
  if (strcmp(model->failed_file, target) == 0) {
    if (g_rename(target, backup.c_str()) != 0 && errno != ENOENT)
      return set_errno_error(error, errno, _("Failed to keep"), target);
  } else {
    gchar *content = nullptr;
    gsize length = 0;
    // The failed file lies elsewhere and stays where it is, so its content is copied next to the
    // target. If it can no longer be read, the save goes on without a backup.
    if (g_file_get_contents(model->failed_file, &content, &length, nullptr)) {
      const gboolean ok = g_file_set_contents(backup.c_str(), content, gssize(length), error);
      g_free(content);
      if (!ok)
        return FALSE;
    }
  }
  // Forgotten once dealt with; otherwise the next save would move the newly written file over the
  // backup.
  g_free(std::exchange(model->failed_file, nullptr));
  return TRUE;
}

// Writes all actions to a temporary file and renames it over the target, so readers find either
// the old or the new file complete. The backup of a failed load comes first, and if that fails
// nothing is written.
gboolean folvan_uca_model_save(FolvanUcaModel *uca_model, GError **error)
{
  g_return_val_if_fail(FOLVAN_UCA_IS_MODEL(uca_model), FALSE);
  CharPtr target(pexa_resource_save_location(PEXA_RESOURCE_CONFIG, kRelPath, TRUE));
  if (!target) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_IO,
                        _("Failed to determine save location for uca.xml"));
    return FALSE;
  }
  if (uca_model->failed_file != nullptr && !keep_failed_file(uca_model, target.get(), error))
    return FALSE;

  GString *out = g_string_new("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>");
  // Missing values are written as empty elements, which update turns back into null on the next
  // load. Escaping keeps characters such as & and < in a command from breaking the XML.
  auto element = [out](const char *name, const gchar *value) {
    CharPtr escaped(g_markup_escape_text(value != nullptr ? value : "", -1));
    g_string_append_printf(out, "<%s>%s</%s>", name, escaped.get(), name);
  };
  for (GList *l = uca_model->items; l != nullptr; l = l->next) {
    const Item *item = static_cast<const Item *>(l->data);
    CharPtr patterns(g_strjoinv(";", item->patterns));
    g_string_append(out, "<action>");
    element("icon", item->icon);
    // Written without xml:lang, so the next load takes the text as untranslated, whatever the
    // locale.
    element("name", item->name);
    element("command", item->command);
    element("description", item->description);
    element("patterns", patterns.get());
    for (const auto &c : kClasses)
      if ((item->types & c.bit) != 0)
        g_string_append_printf(out, "<%s/>", c.element);
    g_string_append(out, "</action>");
  }
  g_string_append(out, "</actions>\n");

  // The temporary file sits in the target's directory, since rename works only within one file
  // system.
  std::string tmp = std::string(target.get()) + ".XXXXXX";
  // Replaces the X characters in place, which is why it gets the string's own buffer; `tmp` then
  // holds the real name for the rename or the unlink.
  const int fd = g_mkstemp_full(tmp.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    // Saved before g_string_free, which could change errno.
    const int code = errno;
    g_string_free(out, TRUE);
    return set_errno_error(error, code, _("Failed to create"), target.get());
  }
  int code = 0;
  for (gsize done = 0; done < out->len && code == 0;) {
    // write may take only part of the data, so the loop goes on from `done`. An interrupted call
    // leaves `code` at 0 and is tried again.
    const ssize_t n = write(fd, out->str + done, out->len - done);
    if (n < 0 && errno != EINTR)
      code = errno;
    else if (n > 0)
      done += gsize(n);
  }
  g_string_free(out, TRUE);
  // The data must be on disk before the rename, or a crash could leave the new name pointing to an
  // incomplete file.
  if (code == 0 && fsync(fd) != 0)
    code = errno;
  // The descriptor is closed even after an error, but a failure here counts only if there was none
  // before, so the first cause is the one reported.
  if (close(fd) != 0 && code == 0)
    code = errno;
  if (code == 0 && g_rename(tmp.c_str(), target.get()) != 0)
    code = errno;
  if (code != 0) {
    // Removes the temporary file; the error is built from the saved code because unlink may
    // overwrite errno.
    g_unlink(tmp.c_str());
    return set_errno_error(error, code, _("Failed to write"), target.get());
  }
  return TRUE;
}
