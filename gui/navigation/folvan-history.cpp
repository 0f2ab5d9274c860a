/*
 * Keeps a window's trail of folders as one current folder between two lists, and drives it through
 * a back and a forward action. A folder comes in either through the navigator interface's setter,
 * which records a visit, or through history_step, which shifts folders between the lists and then
 * asks the navigator to change directory. The step makes the folder current before asking, so a
 * setter call that answers with the same folder returns at once. Every folder in the lists or
 * current carries one reference, which moves along with its pointer.
 */
#include "gui/navigation/folvan-history.h"

#include <glib/gi18n-lib.h>

#include "base/folvan-owned.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/navigation/folvan-history-action.h"

// The history holds a reference on every folder of both lists for the life of the window;
// nothing trims them, as a window seldom visits more than a few hundred folders.

struct _FolvanHistory {
  GObject __parent__;

  FolvanFile *current_directory; /* owned, or NULL */
  GList *back_list;              /* owned FolvanFile refs, most recent first */
  GList *forward_list;           /* owned FolvanFile refs, nearest first */
  GtkActionGroup *action_group;  /* owned, or NULL */
  // Both actions exist from init to finalize, whether or not a group holds them.
  GtkAction *action_back;        /* owned */
  GtkAction *action_forward;     /* owned */
};

struct _FolvanHistoryClass {
  GObjectClass __parent__;
};

namespace {

enum { PROP_0, PROP_ACTION_GROUP, PROP_CURRENT_DIRECTORY };

// Key of the menu item data that holds the entry's distance from the current folder, counted from
// 1.
constexpr const char kIndexKey[] = "folvan-history-index";

void history_navigator_init(FolvanNavigatorIface *iface);

} // namespace

G_DEFINE_TYPE_WITH_CODE(FolvanHistory, folvan_history, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_NAVIGATOR, history_navigator_init))

namespace {

// Has to run after each change to the lists. An empty GList is a null pointer, so testing the
// heads is enough.
void update_sensitivity(FolvanHistory *history)
{
  gtk_action_set_sensitive(history->action_back, history->back_list != nullptr);
  gtk_action_set_sensitive(history->action_forward, history->forward_list != nullptr);
}

// Moves up to n folders from one list to the other through the current folder.
void history_step(FolvanHistory *history, GList **from, GList **to, guint n)
{
  // With C current, B and A in the back list and n = 2, the first pass puts C on the forward list
  // and makes B current, the second puts B there and makes A current. The back list ends empty and
  // the forward list reads B, C. An n larger than the list stops at its farthest folder.
  for (; n > 0 && *from != nullptr; --n) {
    if (history->current_directory != nullptr)
      *to = g_list_prepend(*to, history->current_directory);
    GList *first = *from;
    // The link's reference becomes that of current_directory, just as the former folder's went to
    // the other list, so no reference is taken or dropped; deleting the link frees the link alone.
    history->current_directory = FOLVAN_FILE(first->data);
    *from = g_list_delete_link(*from, first);
  }
  // Asked once after the loop, so the folders passed on the way are not requested.
  if (history->current_directory != nullptr)
    folvan_navigator_change_directory(FOLVAN_NAVIGATOR(history), history->current_directory);
  update_sensitivity(history);
}

// One handler serves both menus: the item carries its step count and the action whose menu it
// belongs to, and comparing that action picks the direction.
void menu_item_activated(GtkWidget *item, FolvanHistory *history)
{
  const guint n = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kIndexKey));
  GtkAction *action = GTK_ACTION(g_object_get_data(G_OBJECT(item), "folvan-history-action"));
  if (action == history->action_back)
    folvan_history_go_back(history, n);
  else
    folvan_history_go_forward(history, n);
}

// The list is nearest first, so an entry's position equals its number of steps: the third entry
// carries 3, and activating it moves three folders at once.
void fill_menu(FolvanHistory *history, GtkAction *action, GtkMenu *menu, GList *list)
{
  folvan::ObjectPtr<FolvanIconFactory> factory(folvan_icon_factory_get_for_icon_theme(
      gtk_icon_theme_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(menu)))));
  guint index = 1;
  for (GList *lp = list; lp != nullptr; lp = lp->next, ++index) {
    FolvanFile *file = FOLVAN_FILE(lp->data);
    GtkWidget *item = gtk_image_menu_item_new_with_label(folvan_file_get_display_name(file));
    folvan::ObjectPtr<GdkPixbuf> icon(folvan_icon_factory_load_file_icon_at_size(
        factory.get(), file, FOLVAN_FILE_ICON_STATE_DEFAULT, 16));
    // The image takes its own reference to the pixbuf, so the icon pointer may release its own at
    // the end of the pass.
    GtkWidget *image = gtk_image_new_from_pixbuf(icon.get());
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), image);
    g_object_set_data(G_OBJECT(item), kIndexKey, GUINT_TO_POINTER(index));
    // Stored without a reference, as the history itself holds the action.
    g_object_set_data(G_OBJECT(item), "folvan-history-action", action);
    g_signal_connect(item, "activate", G_CALLBACK(menu_item_activated), history);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
  }
}

void back_activated(GtkAction *, FolvanHistory *history) { folvan_history_go_back(history, 1); }
void forward_activated(GtkAction *, FolvanHistory *history)
{
  folvan_history_go_forward(history, 1);
}
void back_show_menu(GtkAction *action, GtkMenu *menu, FolvanHistory *history)
{
  fill_menu(history, action, menu, history->back_list);
}
void forward_show_menu(GtkAction *action, GtkMenu *menu, FolvanHistory *history)
{
  fill_menu(history, action, menu, history->forward_list);
}

// The result is borrowed; a caller that keeps it takes its own reference.
FolvanFile *history_get_current_directory(FolvanNavigator *navigator)
{
  return FOLVAN_HISTORY(navigator)->current_directory;
}

// A visit to the nearest forward folder is a step forward, so going back then returning by
// any means keeps the rest of the forward list; any other visit starts a new branch.
void history_set_current_directory(FolvanNavigator *navigator, FolvanFile *current_directory)
{
  FolvanHistory *history = FOLVAN_HISTORY(navigator);
  // Folders are compared by pointer. This return also ends the round trip begun by history_step,
  // which would otherwise be recorded as a new visit.
  if (history->current_directory == current_directory)
    return;

  // With C current and D, E ahead, a visit to D puts C on the back list and leaves E ahead, while
  // a visit to X puts C on the back list and drops both D and E.
  if (current_directory != nullptr && history->forward_list != nullptr &&
      history->forward_list->data == current_directory) {
    if (history->current_directory != nullptr)
      history->back_list = g_list_prepend(history->back_list, history->current_directory);
    g_object_unref(history->forward_list->data);
    history->forward_list = g_list_delete_link(history->forward_list, history->forward_list);
    history->current_directory = FOLVAN_FILE(g_object_ref(current_directory));
  } else {
    g_list_free_full(history->forward_list, g_object_unref);
    history->forward_list = nullptr;
    // A null folder comes this way too: the former folder goes on the back list, and the next
    // visit then finds no current folder to push.
    if (history->current_directory != nullptr)
      history->back_list = g_list_prepend(history->back_list, history->current_directory);
    history->current_directory =
        current_directory != nullptr ? FOLVAN_FILE(g_object_ref(current_directory)) : nullptr;
  }
  // Comes before the notification, so listeners find the actions already matching the lists.
  update_sensitivity(history);
  g_object_notify(G_OBJECT(history), "current-directory");
}

void history_navigator_init(FolvanNavigatorIface *iface)
{
  iface->get_current_directory = history_get_current_directory;
  iface->set_current_directory = history_set_current_directory;
}

} // namespace

static void folvan_history_get_property(GObject *object, guint prop_id, GValue *value,
                                        GParamSpec *pspec)
{
  FolvanHistory *history = FOLVAN_HISTORY(object);
  switch (prop_id) {
  case PROP_ACTION_GROUP:
    g_value_set_object(value, history->action_group);
    break;
  case PROP_CURRENT_DIRECTORY:
    g_value_set_object(value, history->current_directory);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_history_set_property(GObject *object, guint prop_id, const GValue *value,
                                        GParamSpec *pspec)
{
  FolvanHistory *history = FOLVAN_HISTORY(object);
  switch (prop_id) {
  case PROP_ACTION_GROUP:
    // Goes through the public setter, so both ways of setting share its checks and notification. A
    // null value passes the cast unchanged and takes the actions out of their group.
    folvan_history_set_action_group(history, GTK_ACTION_GROUP(g_value_get_object(value)));
    break;
  case PROP_CURRENT_DIRECTORY:
    folvan_navigator_set_current_directory(FOLVAN_NAVIGATOR(history),
                                           FOLVAN_FILE(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// Dispose can run more than once; on a second run the group is already null and the setter returns
// early. The lists and actions wait for finalize, so calls made in between still find them.
static void folvan_history_dispose(GObject *object)
{
  FolvanHistory *history = FOLVAN_HISTORY(object);
  folvan_history_set_action_group(history, nullptr);
  G_OBJECT_CLASS(folvan_history_parent_class)->dispose(object);
}

static void folvan_history_finalize(GObject *object)
{
  FolvanHistory *history = FOLVAN_HISTORY(object);
  // The handlers hold a bare pointer to the history, and an action may outlive it through another
  // owner's reference. Matching on the data alone removes both the "activate" and the "show-menu"
  // handler.
  g_signal_handlers_disconnect_matched(history->action_back, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                       nullptr, history);
  g_signal_handlers_disconnect_matched(history->action_forward, G_SIGNAL_MATCH_DATA, 0, 0,
                                       nullptr, nullptr, history);
  g_object_unref(history->action_back);
  g_object_unref(history->action_forward);
  g_list_free_full(history->back_list, g_object_unref);
  g_list_free_full(history->forward_list, g_object_unref);
  if (history->current_directory != nullptr)
    g_object_unref(history->current_directory);
  G_OBJECT_CLASS(folvan_history_parent_class)->finalize(object);
}

static void folvan_history_init(FolvanHistory *history)
{
  history->action_back = folvan_history_action_new(
      "back", _("Back"), _("Go to the previous visited folder"), GTK_STOCK_GO_BACK);
  /* actions are plain objects, never floating: the new reference is the history's */
  g_signal_connect(history->action_back, "activate", G_CALLBACK(back_activated), history);
  g_signal_connect(history->action_back, "show-menu", G_CALLBACK(back_show_menu), history);

  history->action_forward = folvan_history_action_new(
      "forward", _("Forward"), _("Go to the next visited folder"), GTK_STOCK_GO_FORWARD);
  g_signal_connect(history->action_forward, "activate", G_CALLBACK(forward_activated), history);
  g_signal_connect(history->action_forward, "show-menu", G_CALLBACK(forward_show_menu),
                   history);

  // Both lists are still empty, so the actions start insensitive.
  update_sensitivity(history);
}

static void folvan_history_class_init(FolvanHistoryClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = folvan_history_get_property;
  gobject_class->set_property = folvan_history_set_property;
  gobject_class->dispose = folvan_history_dispose;
  gobject_class->finalize = folvan_history_finalize;

  g_object_class_install_property(
      gobject_class, PROP_ACTION_GROUP,
      g_param_spec_object("action-group", "action-group", "action-group", GTK_TYPE_ACTION_GROUP,
                          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  // The navigator interface declares this property, so the class overrides it instead of
  // installing one of its own.
  g_object_class_override_property(gobject_class, PROP_CURRENT_DIRECTORY, "current-directory");
}

FolvanHistory *folvan_history_new(void)
{
  return FOLVAN_HISTORY(g_object_new(FOLVAN_TYPE_HISTORY, nullptr));
}

GtkActionGroup *folvan_history_get_action_group(const FolvanHistory *history)
{
  g_return_val_if_fail(FOLVAN_IS_HISTORY(history), nullptr);
  return history->action_group;
}

void folvan_history_set_action_group(FolvanHistory *history, GtkActionGroup *action_group)
{
  g_return_if_fail(FOLVAN_IS_HISTORY(history));
  g_return_if_fail(action_group == nullptr || GTK_IS_ACTION_GROUP(action_group));
  if (history->action_group == action_group)
    return;

  if (history->action_group != nullptr) {
    // The actions leave the old group before they enter a new one, since an action belongs to one
    // group at a time. The history's own references keep them alive in between.
    gtk_action_group_remove_action(history->action_group, history->action_back);
    gtk_action_group_remove_action(history->action_group, history->action_forward);
    g_object_unref(history->action_group);
  }
  history->action_group = action_group;
  if (action_group != nullptr) {
    g_object_ref(action_group);
    gtk_action_group_add_action_with_accel(action_group, history->action_back, "<alt>Left");
    gtk_action_group_add_action_with_accel(action_group, history->action_forward, "<alt>Right");
  }
  g_object_notify(G_OBJECT(history), "action-group");
}

void folvan_history_go_back(FolvanHistory *history, guint n)
{
  g_return_if_fail(FOLVAN_IS_HISTORY(history));
  g_return_if_fail(n > 0);
  // Back and forward are the same step with the two lists exchanged.
  history_step(history, &history->back_list, &history->forward_list, n);
}

void folvan_history_go_forward(FolvanHistory *history, guint n)
{
  g_return_if_fail(FOLVAN_IS_HISTORY(history));
  g_return_if_fail(n > 0);
  history_step(history, &history->forward_list, &history->back_list, n);
}

GList *folvan_history_get_back_list(const FolvanHistory *history)
{
  g_return_val_if_fail(FOLVAN_IS_HISTORY(history), nullptr);
  return folvan_file_list_copy(history->back_list);
}

GList *folvan_history_get_forward_list(const FolvanHistory *history)
{
  g_return_val_if_fail(FOLVAN_IS_HISTORY(history), nullptr);
  return folvan_file_list_copy(history->forward_list);
}
