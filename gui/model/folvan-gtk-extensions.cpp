/*
 * Wraps recurring GTK chores so that callers need not repeat the steps or the release of
 * temporaries. The helpers share no state and can be called in any order. Most check their
 * arguments with g_return macros, which log a critical and return early on a bad one. The menu
 * helper differs from the rest: it blocks its caller in a nested main loop, so other events are
 * handled before it returns.
 */
#include <stdarg.h>

#include "gui/model/folvan-gtk-extensions.h"

// The tooltip helpers use the widget's own tooltip text rather than one shared tooltips
// object, which the toolkit keeps only for older programs.

void folvan_gtk_menu_run(GtkMenu *menu, gpointer screen_or_widget, GtkMenuPositionFunc func,
                         gpointer data, guint button, guint32 activate_time)
{
  g_return_if_fail(GTK_IS_MENU(menu));
  g_return_if_fail(screen_or_widget == NULL || GDK_IS_SCREEN(screen_or_widget) ||
                   GTK_IS_WIDGET(screen_or_widget));
  // Claims the floating reference of a new menu, or adds one to a menu already owned, so the menu
  // outlives whatever handlers do during the nested loop. The unref at the end balances it.
  g_object_ref_sink(menu);
  GdkScreen *screen = nullptr;
  if (screen_or_widget != nullptr && GDK_IS_SCREEN(screen_or_widget))
    screen = GDK_SCREEN(screen_or_widget);
  else if (screen_or_widget != nullptr)
    screen = gtk_widget_get_screen(GTK_WIDGET(screen_or_widget));
  // With NULL the menu keeps the screen it already has.
  if (screen != nullptr)
    gtk_menu_set_screen(menu, screen);

  GMainLoop *loop = g_main_loop_new(nullptr, FALSE);
  const gulong handler = g_signal_connect_swapped(menu, "deactivate", G_CALLBACK(g_main_loop_quit), loop);
  gtk_menu_popup(menu, nullptr, nullptr, func, data, button, activate_time);
  // The caller must hold the GDK lock. It is given up while the loop runs, since callbacks that
  // take it would otherwise block, and taken again before any more GTK calls.
  gdk_threads_leave();
  g_main_loop_run(loop);
  gdk_threads_enter();
  // The handler carries loop as its data, so it must go before the loop is released: the menu may
  // live on and be deactivated again.
  g_signal_handler_disconnect(menu, handler);
  g_main_loop_unref(loop);
  gtk_grab_remove(GTK_WIDGET(menu));
  g_object_unref(menu);
}

void folvan_gtk_widget_set_tooltip(GtkWidget *widget, const gchar *format, ...)
{
  g_return_if_fail(GTK_IS_WIDGET(widget));
  g_return_if_fail(format != NULL);
  va_list args;
  va_start(args, format);
  gchar *text = g_strdup_vprintf(format, args);
  va_end(args);
  // Set as plain text, not markup, so characters such as < and & need no escaping. The widget
  // keeps its own copy, hence the free.
  gtk_widget_set_tooltip_text(widget, text);
  g_free(text);
}

// For objects that aren't widgets but have a string property named "tooltip", such as a GtkAction.
void folvan_gtk_object_set_tooltip(GObject *object, const gchar *format, ...)
{
  g_return_if_fail(G_IS_OBJECT(object));
  g_return_if_fail(format != NULL);
  va_list args;
  va_start(args, format);
  gchar *text = g_strdup_vprintf(format, args);
  va_end(args);
  g_object_set(object, "tooltip", text, nullptr);
  g_free(text);
}

void folvan_gtk_action_group_set_action_sensitive(GtkActionGroup *action_group,
                                                  const gchar *action_name, gboolean sensitive)
{
  g_return_if_fail(GTK_IS_ACTION_GROUP(action_group));
  g_return_if_fail(action_name != NULL);
  GtkAction *action = gtk_action_group_get_action(action_group, action_name);
  // An unknown name logs a critical and changes nothing.
  g_return_if_fail(action != NULL);
  // Sets only the action's own flag; the action is effectively sensitive only if its group is too.
  gtk_action_set_sensitive(action, sensitive);
}

GtkAction *folvan_gtk_ui_manager_get_action_by_name(GtkUIManager *ui_manager,
                                                    const gchar *action_name)
{
  g_return_val_if_fail(GTK_IS_UI_MANAGER(ui_manager), NULL);
  g_return_val_if_fail(action_name != NULL, NULL);
  // The list belongs to the UI manager and must not be freed. When two groups hold the same name,
  // the earlier one in the list wins.
  for (GList *l = gtk_ui_manager_get_action_groups(ui_manager); l != nullptr; l = l->next)
    if (GtkAction *action = gtk_action_group_get_action(GTK_ACTION_GROUP(l->data), action_name))
      return action;
  return nullptr;
}

void folvan_gtk_icon_factory_insert_icon(GtkIconFactory *icon_factory, const gchar *stock_id,
                                         const gchar *icon_name)
{
  g_return_if_fail(GTK_IS_ICON_FACTORY(icon_factory));
  g_return_if_fail(stock_id != NULL);
  g_return_if_fail(icon_name != NULL);
  GtkIconSource *source = gtk_icon_source_new();
  if (g_path_is_absolute(icon_name))
    gtk_icon_source_set_filename(source, icon_name);
  else
    gtk_icon_source_set_icon_name(source, icon_name);
  GtkIconSet *set = gtk_icon_set_new();
  gtk_icon_set_add_source(set, source);
  // The factory takes its own reference on the set, and the set has copied the source, so both
  // local ones are released below.
  gtk_icon_factory_add(icon_factory, stock_id, set);
  gtk_icon_set_unref(set);
  gtk_icon_source_free(source);
}

void folvan_gtk_label_set_a11y_relation(GtkLabel *label, GtkWidget *widget)
{
  g_return_if_fail(GTK_IS_LABEL(label));
  g_return_if_fail(GTK_IS_WIDGET(widget));
  AtkObject *label_object = gtk_widget_get_accessible(GTK_WIDGET(label));
  AtkObject *widget_object = gtk_widget_get_accessible(widget);
  // Returns a new reference to the label's relation set, released below once the relation is
  // added.
  AtkRelationSet *relations = atk_object_ref_relation_set(label_object);
  AtkObject *targets[] = {widget_object};
  AtkRelation *relation = atk_relation_new(targets, 1, ATK_RELATION_LABEL_FOR);
  atk_relation_set_add(relations, relation);
  g_object_unref(relation);
  g_object_unref(relations);
}

GtkTreePath *folvan_gtk_tree_model_get_last_path(GtkTreeModel *model)
{
  g_return_val_if_fail(GTK_IS_TREE_MODEL(model), NULL);
  const gint n = gtk_tree_model_iter_n_children(model, nullptr);
  // Indices count from 0 and -1 ends the argument list: 3 top-level rows give the path "2". The
  // caller frees the path.
  return n > 0 ? gtk_tree_path_new_from_indices(n - 1, -1) : nullptr;
}

void folvan_gtk_handlers_disconnect(gpointer instance, gpointer func, gpointer data)
{
  g_return_if_fail(G_IS_OBJECT(instance));
  // Only function and data are compared; the zeros and nullptr for signal, detail and closure are
  // ignored. A NULL data matches just the handlers connected with NULL, not every handler of func.
  g_signal_handlers_disconnect_matched(instance, (GSignalMatchType)(G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA),
                                       0, 0, nullptr, func, data);
}

void folvan_gtk_handlers_block(gpointer instance, gpointer func, gpointer data)
{
  g_return_if_fail(G_IS_OBJECT(instance));
  g_signal_handlers_block_matched(instance, (GSignalMatchType)(G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA),
                                  0, 0, nullptr, func, data);
}

void folvan_gtk_handlers_unblock(gpointer instance, gpointer func, gpointer data)
{
  g_return_if_fail(G_IS_OBJECT(instance));
  // Blocks are counted, so a handler runs again only after as many unblocks as blocks.
  g_signal_handlers_unblock_matched(instance, (GSignalMatchType)(G_SIGNAL_MATCH_FUNC | G_SIGNAL_MATCH_DATA),
                                    0, 0, nullptr, func, data);
}
