#pragma once
// Small toolkit helpers used across the interface: modal popup menus, formatted tooltips,
// actions by name, stock icons from icon names, accessible label relations, the last row of
// a tree model, and handlers of a function and data. Main thread.

#include <gtk/gtk.h>

G_BEGIN_DECLS

/* Pops menu up (taking it over: it is sunk and released afterwards) on screen_or_widget's
 * screen (a GdkScreen, a GtkWidget or NULL) and runs a nested main loop until it is
 * deactivated. */
void folvan_gtk_menu_run(GtkMenu *menu, gpointer screen_or_widget, GtkMenuPositionFunc func,
                         gpointer data, guint button, guint32 activate_time);

/* Sets widget's tooltip from a printf format. */
void folvan_gtk_widget_set_tooltip(GtkWidget *widget, const gchar *format, ...) G_GNUC_PRINTF(2, 3);
/* Sets object's "tooltip" property from a printf format. */
void folvan_gtk_object_set_tooltip(GObject *object, const gchar *format, ...) G_GNUC_PRINTF(2, 3);

/* Sets the sensitivity of the action action_name of action_group. */
void folvan_gtk_action_group_set_action_sensitive(GtkActionGroup *action_group,
                                                  const gchar *action_name, gboolean sensitive);
/* Borrowed: the action action_name of the first of ui_manager's groups that has it, or NULL. */
GtkAction *folvan_gtk_ui_manager_get_action_by_name(GtkUIManager *ui_manager,
                                                    const gchar *action_name);

/* Registers stock_id in icon_factory for an icon name or, when absolute, an icon file. */
void folvan_gtk_icon_factory_insert_icon(GtkIconFactory *icon_factory, const gchar *stock_id,
                                         const gchar *icon_name);

/* Marks label as the label of widget for accessibility. */
void folvan_gtk_label_set_a11y_relation(GtkLabel *label, GtkWidget *widget);

/* New path of the last top-level row of model, or NULL when it is empty. */
GtkTreePath *folvan_gtk_tree_model_get_last_path(GtkTreeModel *model);

/* Disconnect, block or unblock every handler of instance with func and data. */
void folvan_gtk_handlers_disconnect(gpointer instance, gpointer func, gpointer data);
void folvan_gtk_handlers_block(gpointer instance, gpointer func, gpointer data);
void folvan_gtk_handlers_unblock(gpointer instance, gpointer func, gpointer data);

G_END_DECLS
