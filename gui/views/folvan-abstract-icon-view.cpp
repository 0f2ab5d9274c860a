/*
 * Implements a standard view's selection, cursor, scrolling and hit-test methods by forwarding
 * them to a QelIconView, which the init function creates and adds as the view's child. Clicks,
 * keys and middle-button drags on that widget are turned into named actions looked up in the UI
 * manager; opening a folder falls back to a direct change of directory when no launcher action
 * exists. Sorting passes between the Arrange Items radio actions and the list model. Per-view
 * state lives in the private struct, where an id of 0 means that nothing is merged, connected or
 * pending, and dispose and finalize depend on that to undo what is left.
 */
#include "gui/views/folvan-abstract-icon-view.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <cstring>
#include <new>
#include <string>

#include "base/folvan-owned.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/views/folvan-icon-renderer.h"
#include "widgets/qel-icon-view.h"

// The icon view widget as the child of a standard view. The type-ahead search keeps its last
// key and compiled pattern, because the widget asks once per row for the same key.

using folvan::CharPtr;


/* The search's last key and its compiled pattern: the widget asks row by row with one key. */
struct SearchCache {
  // The key exactly as the widget passed it, before normalisation, so that the next call can be
  // compared with it directly. Owned by the cache.
  gchar *key = nullptr;
  // NULL until the first search, which forces a compile even before the keys are compared. Owned
  // by the cache.
  GPatternSpec *pattern = nullptr;
  // Derived from the key along with the pattern; it decides whether each name is case-folded
  // before the match, so the two must change together.
  gboolean case_sensitive = TRUE;
};

// GObject hands this out zero-filled, so the ids start at 0 without any code. The search member
// has a non-zero default and is constructed explicitly in the init function.
struct _FolvanAbstractIconViewPrivate {
  guint ui_merge_id;
  SearchCache search;
  // Non-zero while scroll_idle is queued, which keeps several zoom steps down to one idle call and
  // lets dispose cancel it.
  guint scroll_idle_id;
  /* the middle-button gesture, from the press on empty space to the release */
  gint gesture_start_x, gesture_start_y, gesture_current_x, gesture_current_y;
  // The three handlers are connected together and disconnected together; a non-zero release id is
  // the sign that a gesture is running.
  gulong gesture_expose_id, gesture_motion_id, gesture_release_id;
};

G_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(FolvanAbstractIconView, folvan_abstract_icon_view,
                                    FOLVAN_TYPE_STANDARD_VIEW)

namespace
{

// The same submenu is merged twice, once into the View menu and once into the folder's context
// menu. Each action name here must match an entry in the three tables below, because the UI
// manager finds actions by name.
constexpr const char *kUi =
    "<ui>"
    "<menubar name=\"main-menu\"><menu action=\"view-menu\">"
    "<placeholder name=\"placeholder-view-items-actions\">"
    "<menu action=\"arrange-items-menu\">"
    "<menuitem action=\"sort-by-natural-order\"/><menuitem action=\"sort-by-name\"/>"
    "<menuitem action=\"sort-by-size\"/><menuitem action=\"sort-by-type\"/>"
    "<menuitem action=\"sort-by-mtime\"/><separator/>"
    "<menuitem action=\"sort-ascending\"/><menuitem action=\"sort-descending\"/>"
    "</menu></placeholder></menu></menubar>"
    "<popup action=\"folder-context-menu\">"
    "<placeholder name=\"placeholder-view-items-actions\">"
    "<menu action=\"arrange-items-menu\">"
    "<menuitem action=\"sort-by-natural-order\"/><menuitem action=\"sort-by-name\"/>"
    "<menuitem action=\"sort-by-size\"/><menuitem action=\"sort-by-type\"/>"
    "<menuitem action=\"sort-by-mtime\"/><separator/>"
    "<menuitem action=\"sort-ascending\"/><menuitem action=\"sort-descending\"/>"
    "</menu></placeholder></popup>"
    "</ui>";

// Gives the submenu itself an action to hang on; it has no callback. N_ only marks the label for
// translation.
const GtkActionEntry menu_entries[] = {
    {"arrange-items-menu", nullptr, N_("Arran_ge Items"), nullptr, nullptr, nullptr},
};

// The last field of each entry is the model column to sort by. sort_changed hands it to the model
// unchanged, so a new entry needs a real column id there, and a matching menuitem in both halves
// of kUi.
const GtkRadioActionEntry column_entries[] = {
    {"sort-by-natural-order", nullptr, N_("Natural _order"), nullptr,
     N_("Keep items sorted as they are listed on the file system"), FOLVAN_COLUMN_NONE},
    {"sort-by-name", nullptr, N_("Sort By _Name"), nullptr, N_("Keep items sorted by their name"),
     FOLVAN_COLUMN_NAME},
    {"sort-by-size", nullptr, N_("Sort By _Size"), nullptr, N_("Keep items sorted by their size"),
     FOLVAN_COLUMN_SIZE},
    {"sort-by-type", nullptr, N_("Sort By _Type"), nullptr, N_("Keep items sorted by their type"),
     FOLVAN_COLUMN_TYPE},
    {"sort-by-mtime", nullptr, N_("Sort By Modification _Date"), nullptr,
     N_("Keep items sorted by their modification date"), FOLVAN_COLUMN_DATE_MODIFIED},
};

// The values are GtkSortType members, since sort_changed casts the group's current value straight
// to that type.
const GtkRadioActionEntry order_entries[] = {
    {"sort-ascending", nullptr, N_("_Ascending"), nullptr, N_("Sort items in ascending order"),
     GTK_SORT_ASCENDING},
    {"sort-descending", nullptr, N_("_Descending"), nullptr, N_("Sort items in descending order"),
     GTK_SORT_DESCENDING},
};

// How the user asked to open something. Middle asks for the opposite of the window preference;
// key_press also uses it for Control+Return.
enum class OpenRequest { Activation, Middle };

} // namespace

// The cast relies on the bin's child being the icon view added in the init function, so this must
// not be called on a view that has no child.
static QelIconView *icon_view_of(FolvanStandardView *view)
{
  return QEL_ICON_VIEW(gtk_bin_get_child(GTK_BIN(view)));
}

/* ---- path operations -------------------------------------------------------------------- */

static GList *get_selected_items(FolvanStandardView *view)
{
  // The list and the paths in it are the caller's to free, as key_press does with the same widget
  // call.
  return qel_icon_view_get_selected_items(icon_view_of(view));
}
static gint next_selected_row(FolvanStandardView *view, gint from)
{
  return qel_icon_view_next_selected(icon_view_of(view), from);
}
static void select_all(FolvanStandardView *view) { qel_icon_view_select_all(icon_view_of(view)); }
static void unselect_all(FolvanStandardView *view)
{
  qel_icon_view_unselect_all(icon_view_of(view));
}
static void select_path(FolvanStandardView *view, GtkTreePath *path)
{
  qel_icon_view_select_path(icon_view_of(view), path);
}
static void unselect_path(FolvanStandardView *view, GtkTreePath *path)
{
  qel_icon_view_unselect_path(icon_view_of(view), path);
}
static gboolean path_is_selected(FolvanStandardView *view, GtkTreePath *path)
{
  return qel_icon_view_path_is_selected(icon_view_of(view), path);
}

// The edit mode matters only while the widget handles the call: it is switched on before and back
// to inert straight after, so the order of these three statements must stay.
static void set_cursor(FolvanStandardView *view, GtkTreePath *path, gboolean start_editing)
{
  /* editable only for this call, so that clicks on a name never start editing */
  /* the meta renderer's own "mode" property hides the cell renderer's, hence the field */
  view->name_renderer->mode = GTK_CELL_RENDERER_MODE_EDITABLE;
  qel_icon_view_set_cursor(icon_view_of(view), path, view->name_renderer, start_editing);
  view->name_renderer->mode = GTK_CELL_RENDERER_MODE_INERT;
}

static void scroll_to_path(FolvanStandardView *view, GtkTreePath *path, gboolean use_align,
                           gfloat row_align, gfloat col_align)
{
  qel_icon_view_scroll_to_path(icon_view_of(view), path, use_align, row_align, col_align);
}

static GtkTreePath *get_path_at_pos(FolvanStandardView *view, gint x, gint y)
{
  // Coordinates of zero or less count as outside the items and give NULL without asking the
  // widget. A path that is returned belongs to the caller.
  if (x <= 0 || y <= 0)
    return nullptr;
  return qel_icon_view_get_path_at_pos(icon_view_of(view), x, y);
}

static gboolean get_visible_range(FolvanStandardView *view, GtkTreePath **start, GtkTreePath **end)
{
  return qel_icon_view_get_visible_range(icon_view_of(view), start, end);
}

static void highlight_path(FolvanStandardView *view, GtkTreePath *path)
{
  // The highlighted target is the item itself, as a drop into it, and not a gap between two items.
  qel_icon_view_set_drag_dest_item(icon_view_of(view), path, QEL_ICON_VIEW_DROP_INTO);
}

/* ---- Arrange Items ---------------------------------------------------------------------- */

static void sort_changed(GtkRadioAction *, GtkRadioAction *, FolvanStandardView *view)
{
  // Any member of a radio group reports the value of the whole group, so one fixed action per
  // group is enough to read both settings, whichever entry was chosen. Column and order are then
  // set together, because the model takes them in one call.
  GtkAction *by = gtk_action_group_get_action(view->action_group, "sort-by-name");
  GtkAction *order = gtk_action_group_get_action(view->action_group, "sort-ascending");
  gtk_tree_sortable_set_sort_column_id(
      GTK_TREE_SORTABLE(view->model), gtk_radio_action_get_current_value(GTK_RADIO_ACTION(by)),
      GtkSortType(gtk_radio_action_get_current_value(GTK_RADIO_ACTION(order))));
}

static void model_sort_changed(GtkTreeSortable *sortable, FolvanStandardView *view)
{
  gint column;
  GtkSortType order;
  // FALSE means that the model is not sorted by an ordinary column, which the menu shows as
  // natural order.
  if (!gtk_tree_sortable_get_sort_column_id(sortable, &column, &order))
    column = FOLVAN_COLUMN_NONE;
  GtkAction *by = gtk_action_group_get_action(view->action_group, "sort-by-name");
  GtkAction *ord = gtk_action_group_get_action(view->action_group, "sort-ascending");
  g_signal_handlers_block_by_func(by, reinterpret_cast<gpointer>(sort_changed), view);
  g_signal_handlers_block_by_func(ord, reinterpret_cast<gpointer>(sort_changed), view);
  gtk_radio_action_set_current_value(GTK_RADIO_ACTION(by), column);
  gtk_radio_action_set_current_value(GTK_RADIO_ACTION(ord), order);
  g_signal_handlers_unblock_by_func(by, reinterpret_cast<gpointer>(sort_changed), view);
  g_signal_handlers_unblock_by_func(ord, reinterpret_cast<gpointer>(sort_changed), view);
}

static void connect_ui_manager(FolvanStandardView *view, GtkUIManager *ui_manager)
{
  auto *p = FOLVAN_ABSTRACT_ICON_VIEW(view)->priv;
  GError *error = nullptr;
  // The length of -1 marks the string as NUL-terminated. On a parse error the call returns 0, so
  // the warning is the only effect and disconnect_ui_manager later has nothing to remove.
  p->ui_merge_id = gtk_ui_manager_add_ui_from_string(ui_manager, kUi, -1, &error);
  if (error != nullptr) {
    g_warning("the Arrange Items menu: %s", error->message);
    g_error_free(error);
  }
}

// The id is set to 0 as it is handed over, so a second call does nothing, and neither does a call
// after a failed merge.
static void disconnect_ui_manager(FolvanStandardView *view, GtkUIManager *ui_manager)
{
  auto *p = FOLVAN_ABSTRACT_ICON_VIEW(view)->priv;
  if (p->ui_merge_id != 0)
    gtk_ui_manager_remove_ui(ui_manager, std::exchange(p->ui_merge_id, 0));
}

/* ---- opening ---------------------------------------------------------------------------- */

static void activate_named(FolvanStandardView *view, const char *name)
{
  // Does nothing without a UI manager or when no action has that name, so callers need not check
  // first.
  if (view->ui_manager != nullptr)
    if (GtkAction *a = folvan_gtk_ui_manager_get_action_by_name(view->ui_manager, name))
      gtk_action_activate(a);
}

/* The name of the launcher's action that opens file for request, Control swapping. */
static const char *open_action_for(FolvanStandardView *view, FolvanFile *file, OpenRequest request,
                                   gboolean control)
{
  // The window choice applies to folders only; for other files the request and Control make no
  // difference.
  if (!folvan_file_is_directory(file))
    return "open";
  gboolean always_new = FALSE;
  g_object_get(view->preferences, "always-new-window", &always_new, nullptr);
  // Middle inverts the preference and Control inverts the result again. With always-new-window
  // off, activation gives the same window, a middle click a new one, and a middle click with
  // Control the same one again. With it on, activation already means a new window and a middle
  // click the same window.
  gboolean new_window = (request == OpenRequest::Middle) != bool(always_new);
  if (control)
    new_window = !new_window;
  return new_window ? "open-in-new-window" : "open-in-same-window";
}

// The path decides which action is picked but is not passed on to it, so callers see to it that
// the path is the only selected item: item_activated and button_press select it first, and
// key_press comes here only with a single selected item.
static void open_path(FolvanStandardView *view, GtkTreePath *path, OpenRequest request,
                      gboolean control)
{
  GtkTreeIter iter;
  // A path that no longer leads to a row is ignored.
  if (!gtk_tree_model_get_iter(GTK_TREE_MODEL(view->model), &iter, path))
    return;
  folvan::FilePtr file(folvan_list_model_get_file(view->model, &iter));
  /* without a launcher (a view on its own), a folder still asks to be entered */
  if (view->ui_manager == nullptr ||
      folvan_gtk_ui_manager_get_action_by_name(view->ui_manager, "open") == nullptr) {
    if (folvan_file_is_directory(file.get()))
      folvan_navigator_change_directory(FOLVAN_NAVIGATOR(view), file.get());
    return;
  }
  activate_named(view, open_action_for(view, file.get(), request, control));
}

static void item_activated(QelIconView *icon_view, GtkTreePath *path, FolvanStandardView *view)
{
  // Activation narrows a multiple selection to the activated item before the action runs.
  qel_icon_view_unselect_all(icon_view);
  qel_icon_view_select_path(icon_view, path);
  GdkModifierType state = GdkModifierType(0);
  // The signal carries no event, so the modifier state is read from the pointer at this moment to
  // learn whether Control is held.
  gdk_window_get_pointer(nullptr, nullptr, nullptr, &state);
  open_path(view, path, OpenRequest::Activation, (state & GDK_CONTROL_MASK) != 0);
}

/* ---- middle-button gesture ------------------------------------------------------------ */

/* The UI path of the action the gesture so far stands for, or NULL. */
static const char *gesture_action_path(FolvanAbstractIconViewPrivate *p)
{
  // The differences are start minus current, so dragging up gives a positive dy and dragging left
  // a positive dx. From (200, 200) to (210, 150), dx is -10 and dy is 50, which means the parent
  // folder. From (200, 200) to (150, 150) both are 50, neither axis is straight, and there is no
  // action.
  const gint dx = p->gesture_start_x - p->gesture_current_x;
  const gint dy = p->gesture_start_y - p->gesture_current_y;
  // The other axis may stray by up to 39 pixels while the main one must exceed 40, so at most one
  // of the four tests can hold.
  auto straight = [](gint d) { return d >= -39 && d <= 39; };
  if (dy > 40 && straight(dx))
    return "/main-menu/go-menu/open-parent-in-same-window";
  if (dx > 40 && straight(dy))
    return "/main-menu/go-menu/back";
  if (-dx > 40 && straight(dy))
    return "/main-menu/go-menu/forward";
  if (-dy > 40 && straight(dx))
    return "/main-menu/view-menu/reload";
  return nullptr;
}

static GtkAction *gesture_action(FolvanStandardView *view)
{
  const char *path = gesture_action_path(FOLVAN_ABSTRACT_ICON_VIEW(view)->priv);
  return path != nullptr && view->ui_manager != nullptr
             ? gtk_ui_manager_get_action(view->ui_manager, path)
             : nullptr;
}

static gboolean gesture_expose(GtkWidget *widget, GdkEventExpose *, FolvanStandardView *view)
{
  auto *p = FOLVAN_ABSTRACT_ICON_VIEW(view)->priv;
  // The action is looked up afresh on each expose, so the icon follows the drag and disappears
  // when the movement stops matching a direction.
  GtkAction *action = gesture_action(view);
  gchar *stock_id = nullptr;
  if (action != nullptr)
    g_object_get(action, "stock-id", &stock_id, nullptr);
  if (stock_id == nullptr)
    return FALSE;
  GdkPixbuf *icon = gtk_widget_render_icon(widget, stock_id, GTK_ICON_SIZE_DND, nullptr);
  g_free(stock_id);
  if (icon == nullptr)
    return FALSE;
  if (!gtk_action_is_sensitive(action)) {
    // An insensitive action is drawn in faded colours. The result is written into a copy, because
    // the rendered icon may be shared with others, and the copy then takes over the variable so
    // that a single unref below serves both cases.
    GdkPixbuf *faded = gdk_pixbuf_copy(icon);
    gdk_pixbuf_saturate_and_pixelate(icon, faded, 0.3f, FALSE);
    g_object_unref(icon);
    icon = faded;
  }
  // The icon must go onto the child window where the items are drawn, if there is one. The peeked
  // list belongs to GDK and is not freed here.
  GList *children = gdk_window_peek_children(widget->window);
  GdkWindow *bin = children != nullptr ? GDK_WINDOW(children->data) : widget->window;
  gdk_draw_pixbuf(bin, nullptr, icon, 0, 0, p->gesture_start_x - gdk_pixbuf_get_width(icon) / 2,
                  p->gesture_start_y - gdk_pixbuf_get_height(icon) / 2, -1, -1,
                  GDK_RGB_DITHER_NONE, 0, 0);
  g_object_unref(icon);
  // FALSE lets the remaining expose handling go on.
  return FALSE;
}

static gboolean gesture_motion(GtkWidget *widget, GdkEventMotion *event, FolvanStandardView *view)
{
  auto *p = FOLVAN_ABSTRACT_ICON_VIEW(view)->priv;
  // While the pointer is still at its start position the whole widget is redrawn; after that, only
  // the rectangle around the start point, since the icon stays centred there and does not follow
  // the pointer.
  if (p->gesture_current_x == p->gesture_start_x && p->gesture_current_y == p->gesture_start_y) {
    gtk_widget_queue_draw(widget);
  } else {
    // These sizes stand if the lookup fails.
    gint w = 32, h = 32;
    gtk_icon_size_lookup(GTK_ICON_SIZE_DND, &w, &h);
    gtk_widget_queue_draw_area(widget, p->gesture_start_x - w / 2, p->gesture_start_y - h / 2, w,
                               h);
  }
  // Updated after the comparison above, which needs the previous position. The queued redraw runs
  // later and so already sees the new one.
  p->gesture_current_x = gint(event->x);
  p->gesture_current_y = gint(event->y);
  // Stops the widget's own motion handling for as long as the gesture lasts.
  return TRUE;
}

static gboolean gesture_release(GtkWidget *widget, GdkEventButton *event, FolvanStandardView *view)
{
  auto *p = FOLVAN_ABSTRACT_ICON_VIEW(view)->priv;
  p->gesture_current_x = gint(event->x);
  p->gesture_current_y = gint(event->y);
  // The action is settled from the release position before the handlers go, and activated only
  // once the gesture is fully undone, so whatever it triggers finds the view out of gesture state.
  // A short or diagonal drag gives NULL and just ends.
  GtkAction *action = gesture_action(view);
  g_signal_handler_disconnect(widget, std::exchange(p->gesture_expose_id, 0));
  g_signal_handler_disconnect(widget, std::exchange(p->gesture_motion_id, 0));
  g_signal_handler_disconnect(widget, std::exchange(p->gesture_release_id, 0));
  gtk_widget_queue_draw(widget);
  if (action != nullptr)
    gtk_action_activate(action);
  return TRUE;
}

static void gesture_start(QelIconView *icon_view, GdkEventButton *event, FolvanStandardView *view)
{
  auto *p = FOLVAN_ABSTRACT_ICON_VIEW(view)->priv;
  // A second press during a gesture is ignored. Otherwise the new ids would overwrite the old
  // ones, and the earlier handlers could no longer be disconnected.
  if (p->gesture_release_id != 0)
    return;
  p->gesture_start_x = p->gesture_current_x = gint(event->x);
  p->gesture_start_y = p->gesture_current_y = gint(event->y);
  // Connected after the default handler so that the icon is painted over the items and not under
  // them.
  p->gesture_expose_id =
      g_signal_connect_after(icon_view, "expose-event", G_CALLBACK(gesture_expose), view);
  p->gesture_motion_id =
      g_signal_connect(icon_view, "motion-notify-event", G_CALLBACK(gesture_motion), view);
  p->gesture_release_id =
      g_signal_connect(icon_view, "button-release-event", G_CALLBACK(gesture_release), view);
}

static gboolean button_press(QelIconView *icon_view, GdkEventButton *event,
                             FolvanStandardView *view)
{
  // Double-click events and the other buttons, the left one included, are left to the widget.
  if (event->type != GDK_BUTTON_PRESS || (event->button != 2 && event->button != 3))
    return FALSE;
  GtkTreePath *path = qel_icon_view_get_path_at_pos(icon_view, gint(event->x), gint(event->y));
  // Masking keeps only the modifiers used for shortcuts, so that Caps Lock or Num Lock does not
  // make the comparison with 0 fail.
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->button == 3 && path != nullptr) {
    // A right click inside the selection keeps it, so the menu can apply to several items. Outside
    // it, the clicked item replaces the selection, or joins it when Control is held.
    if (!qel_icon_view_path_is_selected(icon_view, path)) {
      if (!(mods & GDK_CONTROL_MASK))
        qel_icon_view_unselect_all(icon_view);
      qel_icon_view_select_path(icon_view, path);
    }
    folvan_standard_view_queue_popup(view, event);
  } else if (event->button == 3) {
    // On empty space the menu opens only without modifiers; with one, the press is swallowed and
    // the selection stays.
    if (mods == 0) {
      qel_icon_view_unselect_all(icon_view);
      folvan_standard_view_context_menu(view, event->button, event->time);
    }
  } else if (path != nullptr) {
    // The item becomes the only selected one before open_path picks an action, just as in
    // item_activated.
    qel_icon_view_unselect_all(icon_view);
    qel_icon_view_select_path(icon_view, path);
    open_path(view, path, OpenRequest::Middle, (mods & GDK_CONTROL_MASK) != 0);
  } else {
    // A middle press on empty space has nothing to open and starts the navigation gesture.
    gesture_start(icon_view, event, view);
  }
  if (path != nullptr)
    gtk_tree_path_free(path);
  return TRUE;
}

static gboolean key_press(QelIconView *icon_view, GdkEventKey *event, FolvanStandardView *view)
{
  const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_Menu || (event->keyval == GDK_F10 && mods == GDK_SHIFT_MASK)) {
    // Button 0 tells the menu code that a key opened the menu and no mouse button is involved.
    folvan_standard_view_context_menu(view, 0, event->time);
    return TRUE;
  }
  // Control is the only modifier accepted with Return; other combinations fall through to the
  // widget.
  if ((event->keyval == GDK_Return || event->keyval == GDK_KP_Enter) &&
      (mods & ~GDK_CONTROL_MASK) == 0) {
    GList *paths = qel_icon_view_get_selected_items(icon_view);
    // Several selected items go to the general open action without a look at the window
    // preference. A single one goes through open_path, and with none the key is still consumed.
    if (paths != nullptr && paths->next != nullptr)
      activate_named(view, "open");
    else if (paths != nullptr)
      open_path(view, static_cast<GtkTreePath *>(paths->data),
                mods & GDK_CONTROL_MASK ? OpenRequest::Middle : OpenRequest::Activation, FALSE);
    g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return TRUE;
  }
  return FALSE;
}

/* ---- type-ahead ------------------------------------------------------------------------- */


/* TRUE when name matches key: a capital in the key makes it case-sensitive, otherwise names
 * are case-folded; either way a prefix match after compatibility normalisation. */
static gboolean search_match(SearchCache &cache, const gchar *key, const gchar *name)
{
  // Runs only when the key changes, so a search over many rows normalises and compiles once. With
  // key "Do", lowering changes the text, so the pattern is "Do*" and matches "Documents" but not
  // "downloads". With "do" it is "do*", names are folded first, and both match.
  if (cache.pattern == nullptr || g_strcmp0(key, cache.key) != 0) {
    g_free(cache.key);
    cache.key = g_strdup(key);
    // Normalisation returns NULL for text that is not valid UTF-8; the raw key is then used as it
    // is.
    CharPtr nkey(g_utf8_normalize(key, -1, G_NORMALIZE_ALL));
    if (!nkey)
      nkey.reset(g_strdup(key));
    CharPtr lower(g_utf8_strdown(nkey.get(), -1));
    cache.case_sensitive = strcmp(nkey.get(), lower.get()) != 0;
    CharPtr base(cache.case_sensitive ? g_strdup(nkey.get()) : g_utf8_casefold(nkey.get(), -1));
    CharPtr pattern(g_strconcat(base.get(), "*", nullptr));
    if (cache.pattern != nullptr)
      g_pattern_spec_free(cache.pattern);
    cache.pattern = g_pattern_spec_new(pattern.get());
  }
  CharPtr nname(g_utf8_normalize(name, -1, G_NORMALIZE_ALL));
  // A name that is not valid UTF-8 cannot be normalised and counts as no match.
  if (!nname)
    return FALSE;
  // Either the normalised string moves into the new owner or a folded copy is made, so each buffer
  // is freed once in both cases.
  CharPtr folded(cache.case_sensitive ? nname.release() : g_utf8_casefold(nname.get(), -1));
  return g_pattern_spec_match_string(cache.pattern, folded.get());
}

// Leaves both pointers NULL, so the cache can be cleared again or reused, and the next search
// compiles anew.
static void search_cache_clear(SearchCache &cache)
{
  g_clear_pointer(&cache.key, g_free);
  g_clear_pointer(&cache.pattern, g_pattern_spec_free);
}


// Runs the same match as the type-ahead on its own, with a cache that lasts for this one call and
// is cleared before returning. It needs no widget; a NULL key or name gives FALSE with a critical
// warning.
gboolean folvan_abstract_icon_view_search_matches(const gchar *key, const gchar *name)
{
  g_return_val_if_fail(key != nullptr && name != nullptr, FALSE);
  SearchCache cache;
  const gboolean matches = search_match(cache, key, name);
  search_cache_clear(cache);
  return matches;
}

/* The widget's equal function: FALSE means found. */
static gboolean search_equal(GtkTreeModel *model, gint column, const gchar *key, GtkTreeIter *iter,
                             gpointer data)
{
  auto *p = FOLVAN_ABSTRACT_ICON_VIEW(data)->priv;
  GValue value = G_VALUE_INIT;
  gtk_tree_model_get_value(model, iter, column, &value);
  GValue text = G_VALUE_INIT;
  g_value_init(&text, G_TYPE_STRING);
  // The column's value is converted to a string whatever its type; a failed conversion or a NULL
  // string counts as not found.
  const gboolean readable = g_value_transform(&value, &text) && g_value_get_string(&text);
  g_value_unset(&value);
  const gboolean found = readable && search_match(p->search, key, g_value_get_string(&text));
  g_value_unset(&text);
  return !found;
}

/* ---- zoom: the centre stays in view ----------------------------------------------------- */

static gboolean scroll_idle(gpointer data)
{
  // Sources added with g_idle_add run without the GDK lock, so it is taken here around the widget
  // calls.
  GDK_THREADS_ENTER();
  auto *view = FOLVAN_ABSTRACT_ICON_VIEW(data);
  auto *path = static_cast<GtkTreePath *>(g_object_get_data(G_OBJECT(view), "zoom-centre"));
  if (path != nullptr)
    qel_icon_view_scroll_to_path(icon_view_of(FOLVAN_STANDARD_VIEW(view)), path, TRUE, 0.5f,
                                 0.5f);
  // Clearing the data frees the path through its destroy function, so this has to come after the
  // scroll.
  g_object_set_data(G_OBJECT(view), "zoom-centre", nullptr);
  // Returning FALSE removes the source, so the id must be forgotten here, or dispose would try to
  // remove a source that is gone.
  view->priv->scroll_idle_id = 0;
  GDK_THREADS_LEAVE();
  return FALSE;
}

static void zoom_changed(FolvanAbstractIconView *view)
{
  QelIconView *icon_view = icon_view_of(FOLVAN_STANDARD_VIEW(view));
  GtkWidget *w = GTK_WIDGET(icon_view);
  const gint cx = w->allocation.width / 2, cy = w->allocation.height / 2;
  GtkTreePath *path = qel_icon_view_get_path_at_pos(icon_view, cx, cy);
  // Probes the corners of a growing square around the centre, with d from 10 to 190. In a 400 by
  // 300 widget the centre is (200, 150), and the first round tries (190, 140), (210, 140), (210,
  // 160) and (190, 160). The first hit ends the search.
  for (gint d = 10; path == nullptr && d < 200; d += 10) {
    const gint pts[4][2] = {{cx - d, cy - d}, {cx + d, cy - d}, {cx + d, cy + d}, {cx - d, cy + d}};
    for (const auto &pt : pts)
      if (path == nullptr)
        path = qel_icon_view_get_path_at_pos(icon_view, pt[0], pt[1]);
  }
  if (path == nullptr) {
    /* nothing near the centre: the last visible item keeps the place best when zooming */
    GtkTreePath *start = nullptr, *end = nullptr;
    if (qel_icon_view_get_visible_range(icon_view, &start, &end)) {
      path = gtk_tree_path_copy(end);
      gtk_tree_path_free(start);
      gtk_tree_path_free(end);
    }
  }
  // The item has to be found before this call, while the layout on screen still holds. The scroll
  // waits for the idle call, so that it can work with the new sizes.
  qel_icon_view_invalidate_sizes(icon_view);
  if (path == nullptr)
    return;
  // The object takes ownership of the path. Storing a new one frees the one before, so after
  // several quick zoom steps the pending idle call uses the latest.
  g_object_set_data_full(G_OBJECT(view), "zoom-centre", path,
                         reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  if (view->priv->scroll_idle_id == 0)
    view->priv->scroll_idle_id = g_idle_add(scroll_idle, view);
}

/* ---- object ----------------------------------------------------------------------------- */

static void style_set(GtkWidget *widget, GtkStyle *previous)
{
  // The parent runs first so that the new style is in place before the spacings are read from it.
  GTK_WIDGET_CLASS(folvan_abstract_icon_view_parent_class)->style_set(widget, previous);
  gint column_spacing = 6, row_spacing = 6;
  gtk_widget_style_get(widget, "column-spacing", &column_spacing, "row-spacing", &row_spacing,
                       nullptr);
  // The style can also be set while the view has no child, in which case there is nothing to
  // update.
  if (GtkWidget *child = gtk_bin_get_child(GTK_BIN(widget))) {
    qel_icon_view_set_column_spacing(QEL_ICON_VIEW(child), column_spacing);
    qel_icon_view_set_row_spacing(QEL_ICON_VIEW(child), row_spacing);
  }
}

static void folvan_abstract_icon_view_init(FolvanAbstractIconView *view)
{
  view->priv = static_cast<FolvanAbstractIconViewPrivate *>(
      folvan_abstract_icon_view_get_instance_private(view));
  // Placement new applies the member defaults, which zero-filled memory lacks for case_sensitive.
  // No destructor call is needed, because search_cache_clear frees the strings in finalize.
  new (&view->priv->search) SearchCache();
  auto *sv = FOLVAN_STANDARD_VIEW(view);

  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(+[](GObject *o, GParamSpec *) {
                     zoom_changed(FOLVAN_ABSTRACT_ICON_VIEW(o));
                   }),
                   nullptr);
  g_signal_connect_after(view, "notify::view-flags", G_CALLBACK(+[](GObject *o, GParamSpec *) {
                           if (GtkWidget *c = gtk_bin_get_child(GTK_BIN(o)))
                             qel_icon_view_invalidate_sizes(QEL_ICON_VIEW(c));
                         }),
                         nullptr);

  GtkWidget *icon_view = qel_icon_view_new();
  // The search column refers to the model, so it is set again whenever the model property is
  // notified. It is also the column that search_equal receives.
  g_signal_connect(icon_view, "notify::model", G_CALLBACK(+[](QelIconView *iv, GParamSpec *) {
                     qel_icon_view_set_search_column(iv, FOLVAN_COLUMN_NAME);
                   }),
                   nullptr);
  g_signal_connect(icon_view, "button-press-event", G_CALLBACK(button_press), view);
  g_signal_connect(icon_view, "key-press-event", G_CALLBACK(key_press), view);
  g_signal_connect(icon_view, "item-activated", G_CALLBACK(item_activated), view);
  // Swapped, so that the view and not the icon view arrives as the first argument.
  g_signal_connect_swapped(icon_view, "selection-changed",
                           G_CALLBACK(folvan_standard_view_selection_changed), view);
  gtk_container_add(GTK_CONTAINER(view), icon_view);
  gtk_widget_show(icon_view);

  qel_icon_view_set_enable_search(QEL_ICON_VIEW(icon_view), TRUE);
  qel_icon_view_set_search_equal_func(QEL_ICON_VIEW(icon_view), search_equal, view, nullptr);
  qel_icon_view_set_selection_mode(QEL_ICON_VIEW(icon_view), GTK_SELECTION_MULTIPLE);

  GtkCellLayout *layout = GTK_CELL_LAYOUT(icon_view);
  for (GtkCellRenderer *r : {sv->icon_renderer, sv->name_renderer, sv->meta_renderer})
    g_object_set(r, "follow-state", TRUE, nullptr);
  // All three renderers take their content from the same file column; only the name and meta
  // renderers may use extra space.
  gtk_cell_layout_pack_start(layout, sv->icon_renderer, FALSE);
  gtk_cell_layout_add_attribute(layout, sv->icon_renderer, "file", FOLVAN_COLUMN_FILE);
  gtk_cell_layout_pack_start(layout, sv->name_renderer, TRUE);
  gtk_cell_layout_add_attribute(layout, sv->name_renderer, "file", FOLVAN_COLUMN_FILE);
  gtk_cell_layout_pack_end(layout, sv->meta_renderer, TRUE);
  gtk_cell_layout_add_attribute(layout, sv->meta_renderer, "file", FOLVAN_COLUMN_FILE);

  gtk_action_group_add_actions(sv->action_group, menu_entries, G_N_ELEMENTS(menu_entries), view);
  gtk_action_group_add_radio_actions(sv->action_group, column_entries,
                                     G_N_ELEMENTS(column_entries), FOLVAN_COLUMN_NAME,
                                     G_CALLBACK(sort_changed), view);
  gtk_action_group_add_radio_actions(sv->action_group, order_entries, G_N_ELEMENTS(order_entries),
                                     GTK_SORT_ASCENDING, G_CALLBACK(sort_changed), view);
  // The view is passed as plain data and is not kept alive by the connection, which is why
  // finalize has to disconnect it from the model.
  g_signal_connect(sv->model, "sort-column-changed", G_CALLBACK(model_sort_changed), view);
  // The radio groups were created at name and ascending whatever the model says, so its current
  // sorting is read once here without waiting for a signal.
  model_sort_changed(GTK_TREE_SORTABLE(sv->model), sv);
}

static void folvan_abstract_icon_view_dispose(GObject *object)
{
  auto *view = FOLVAN_ABSTRACT_ICON_VIEW(object);
  // Dispose can run more than once, so the id is cleared as it is used. Without the removal, the
  // idle call could run on a view that has been freed.
  if (view->priv->scroll_idle_id != 0)
    g_source_remove(std::exchange(view->priv->scroll_idle_id, 0));
  G_OBJECT_CLASS(folvan_abstract_icon_view_parent_class)->dispose(object);
}

static void folvan_abstract_icon_view_finalize(GObject *object)
{
  auto *p = FOLVAN_ABSTRACT_ICON_VIEW(object)->priv;
  // Matches every handler on the model that carries this view as its data. It has to run before
  // the parent's finalize, while the model field can still be used.
  g_signal_handlers_disconnect_matched(FOLVAN_STANDARD_VIEW(object)->model, G_SIGNAL_MATCH_DATA, 0,
                                       0, nullptr, nullptr, object);
  search_cache_clear(p->search);
  G_OBJECT_CLASS(folvan_abstract_icon_view_parent_class)->finalize(object);
}

static void folvan_abstract_icon_view_class_init(FolvanAbstractIconViewClass *klass)
{
  G_OBJECT_CLASS(klass)->dispose = folvan_abstract_icon_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = folvan_abstract_icon_view_finalize;
  GTK_WIDGET_CLASS(klass)->style_set = style_set;

  // These slots are how the standard view reaches the functions above; it knows nothing of the
  // icon view inside.
  auto *sv_class = FOLVAN_STANDARD_VIEW_CLASS(klass);
  sv_class->connect_ui_manager = connect_ui_manager;
  sv_class->disconnect_ui_manager = disconnect_ui_manager;
  sv_class->get_selected_items = get_selected_items;
  sv_class->next_selected_row = next_selected_row;
  sv_class->select_all = select_all;
  sv_class->unselect_all = unselect_all;
  sv_class->select_path = select_path;
  sv_class->unselect_path = unselect_path;
  sv_class->path_is_selected = path_is_selected;
  sv_class->set_cursor = set_cursor;
  sv_class->scroll_to_path = scroll_to_path;
  sv_class->get_path_at_pos = get_path_at_pos;
  sv_class->get_visible_range = get_visible_range;
  sv_class->highlight_path = highlight_path;

  // Readable only, because style properties get their values from the theme. The default of 6 is
  // the same as the starting value in style_set.
  const auto flags = GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  gtk_widget_class_install_style_property(
      GTK_WIDGET_CLASS(klass), g_param_spec_int("column-spacing", "column-spacing",
                                                "column-spacing", 0, G_MAXINT, 6, flags));
  gtk_widget_class_install_style_property(
      GTK_WIDGET_CLASS(klass),
      g_param_spec_int("row-spacing", "row-spacing", "row-spacing", 0, G_MAXINT, 6, flags));
}
