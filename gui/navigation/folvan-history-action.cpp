/*
 * Implements a GtkAction whose toolbar items are menu tool buttons with menus supplied on demand.
 * A press of the arrow makes a new GtkMenu, passes it through the action's "show-menu" signal for
 * the handlers to fill, then installs it on the button. Connecting a proxy attaches that behaviour
 * and disconnecting takes it off, while folvan_history_action_show_menu emits the same signal for
 * a menu the caller made.
 */
#include "gui/navigation/folvan-history-action.h"

struct _FolvanHistoryAction {
  GtkAction __parent__;
};

struct _FolvanHistoryActionClass {
  GtkActionClass __parent__;
  void (*show_menu)(FolvanHistoryAction *action, GtkWidget *menu);
};

namespace {

enum { SHOW_MENU, LAST_SIGNAL };
guint action_signals[LAST_SIGNAL];

// The arrow of a menu tool button emits its "show-menu" before it pops up whatever menu it
// holds, so a menu made here is the one the user sees.
void tool_button_show_menu(GtkMenuToolButton *button, FolvanHistoryAction *action)
{
  GtkWidget *menu = gtk_menu_new();
  // The screen is set before the emission because handlers may look things up through it, as the
  // history does for its icon theme.
  gtk_menu_set_screen(GTK_MENU(menu), gtk_widget_get_screen(GTK_WIDGET(button)));
  g_signal_emit(action, action_signals[SHOW_MENU], 0, menu);
  // The button lets go of its former menu here, so entries do not pile up from one press to the
  // next.
  gtk_menu_tool_button_set_menu(button, menu);
}

} // namespace

G_DEFINE_TYPE(FolvanHistoryAction, folvan_history_action, GTK_TYPE_ACTION)

static void folvan_history_action_connect_proxy(GtkAction *action, GtkWidget *proxy)
{
  GTK_ACTION_CLASS(folvan_history_action_parent_class)->connect_proxy(action, proxy);
  if (GTK_IS_MENU_TOOL_BUTTON(proxy)) {
    // An empty menu keeps the arrow sensitive until the first press fills it.
    if (gtk_menu_tool_button_get_menu(GTK_MENU_TOOL_BUTTON(proxy)) == nullptr)
      gtk_menu_tool_button_set_menu(GTK_MENU_TOOL_BUTTON(proxy), gtk_menu_new());
    g_signal_connect(proxy, "show-menu", G_CALLBACK(tool_button_show_menu), action);
  }
}

static void folvan_history_action_disconnect_proxy(GtkAction *action, GtkWidget *proxy)
{
  // Matching on both function and action leaves other handlers of the same proxy connected.
  if (GTK_IS_MENU_TOOL_BUTTON(proxy))
    g_signal_handlers_disconnect_by_func(proxy, (gpointer)tool_button_show_menu, action);
  GTK_ACTION_CLASS(folvan_history_action_parent_class)->disconnect_proxy(action, proxy);
}

static void folvan_history_action_init(FolvanHistoryAction *) {}

static void folvan_history_action_class_init(FolvanHistoryActionClass *klass)
{
  GtkActionClass *action_class = GTK_ACTION_CLASS(klass);
  // Toolbar items created from the action get this type, which connect_proxy tests for.
  action_class->toolbar_item_type = GTK_TYPE_MENU_TOOL_BUTTON;
  action_class->connect_proxy = folvan_history_action_connect_proxy;
  action_class->disconnect_proxy = folvan_history_action_disconnect_proxy;

  action_signals[SHOW_MENU] = g_signal_new(
      "show-menu", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET(FolvanHistoryActionClass, show_menu), nullptr, nullptr,
      g_cclosure_marshal_VOID__OBJECT, G_TYPE_NONE, 1, GTK_TYPE_MENU);
}

GtkAction *folvan_history_action_new(const gchar *name, const gchar *label, const gchar *tooltip,
                                     const gchar *stock_id)
{
  g_return_val_if_fail(name != nullptr, nullptr);
  return GTK_ACTION(g_object_new(FOLVAN_TYPE_HISTORY_ACTION, "name", name, "label", label,
                                 "tooltip", tooltip, "stock-id", stock_id, nullptr));
}

void folvan_history_action_show_menu(FolvanHistoryAction *action, GtkMenu *menu)
{
  g_return_if_fail(FOLVAN_IS_HISTORY_ACTION(action));
  g_return_if_fail(GTK_IS_MENU(menu));
  g_signal_emit(action, action_signals[SHOW_MENU], 0, menu);
}
