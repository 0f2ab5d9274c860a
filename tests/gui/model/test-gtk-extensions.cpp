// The small toolkit helpers: a modal popup menu that returns when the menu closes and is
// released, tooltips, actions by name in the UI manager's order, the last row of a model,
// handlers of one function and data, and the label-for relation.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gui/model/folvan-gtk-extensions.h"

namespace
{

// Runs the helpers on real widgets with a real display: one test enters the loop of a popup menu,
// the other takes the remaining helpers in turn. The second test's button is shared by its
// tooltip, handler and label parts, so it is released only at the end.
class GtkExtensions : public testing::Test
{
protected:
  // gtk_init_check reports a missing display where gtk_init would end the process. A failed
  // assertion here keeps the test's body from running.
  void SetUp() override
  {
    /* a missing display fails every test rather than skipping them */
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
  }
};

TEST_F(GtkExtensions, MenuRunReturnsWhenTheMenuClosesAndReleasesIt)
{
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(window);
  GtkWidget *menu = gtk_menu_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Open"));
  gtk_widget_show_all(menu);
  // Registers the variable menu itself, so it turns null when the widget is gone; the check after
  // the run reads just that.
  g_object_add_weak_pointer(G_OBJECT(menu), reinterpret_cast<gpointer *>(&menu));
  bool was_shown = false;
  // The timeout gets a single pointer, so both addresses travel in one struct. It may live on the
  // stack because folvan_gtk_menu_run returns only after the menu has closed.
  struct Probe {
    GtkWidget **menu;
    bool *shown;
  } probe = {&menu, &was_shown};
  // Has to be set up before the run, which blocks: the callback fires inside that loop after 50
  // ms, and nothing else in the test closes the menu.
  g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto *p = static_cast<Probe *>(data);
        *p->shown = gtk_widget_get_visible(*p->menu);
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(*p->menu));
        // Runs once only: a later call would find menu null and probe out of scope.
        return G_SOURCE_REMOVE;
      },
      &probe);
  folvan_gtk_menu_run(GTK_MENU(menu), window, nullptr, nullptr, 0, GDK_CURRENT_TIME);
  EXPECT_TRUE(was_shown) << "popped up while the loop ran";
  EXPECT_EQ(menu, nullptr) << "the helper took the menu over and released it";
  gtk_widget_destroy(window);
}

TEST_F(GtkExtensions, TooltipsActionsRowsAndHandlers)
{
  GtkWidget *button = gtk_button_new();
  // A new widget has a floating reference; sinking it gives the test one of its own, dropped in
  // the last line.
  g_object_ref_sink(button);
  folvan_gtk_widget_set_tooltip(button, "%d files in \"%s\"", 3, "Docs");
  gchar *text = gtk_widget_get_tooltip_text(button);
  EXPECT_STREQ(text, "3 files in \"Docs\"");
  g_free(text);

  GtkUIManager *ui = gtk_ui_manager_new();
  GtkActionGroup *first = gtk_action_group_new("first"), *second = gtk_action_group_new("second");
  GtkAction *a1 = gtk_action_new("open", "Open", nullptr, nullptr);
  GtkAction *a2 = gtk_action_new("open", "Open too", nullptr, nullptr);
  GtkAction *b = gtk_action_new("close", "Close", nullptr, nullptr);
  gtk_action_group_add_action(first, a1);
  gtk_action_group_add_action(second, a2);
  gtk_action_group_add_action(second, b);
  // Positions 0 and 1 fix the search order. Both groups have an "open", so the order decides,
  // while "close" is only in the second and is found only if the search goes on past the first.
  gtk_ui_manager_insert_action_group(ui, first, 0);
  gtk_ui_manager_insert_action_group(ui, second, 1);
  EXPECT_EQ(folvan_gtk_ui_manager_get_action_by_name(ui, "open"), a1) << "the first group wins";
  EXPECT_EQ(folvan_gtk_ui_manager_get_action_by_name(ui, "close"), b);
  EXPECT_EQ(folvan_gtk_ui_manager_get_action_by_name(ui, "none"), nullptr);
  folvan_gtk_action_group_set_action_sensitive(second, "close", FALSE);
  EXPECT_FALSE(gtk_action_get_sensitive(b));
  folvan_gtk_object_set_tooltip(G_OBJECT(b), "Close %s", "it");
  gchar *tip = nullptr;
  g_object_get(b, "tooltip", &tip, nullptr);
  EXPECT_STREQ(tip, "Close it");
  g_free(tip);
  for (GObject *o : {G_OBJECT(a1), G_OBJECT(a2), G_OBJECT(b), G_OBJECT(first), G_OBJECT(second), G_OBJECT(ui)})
    g_object_unref(o);

  GtkListStore *store = gtk_list_store_new(1, G_TYPE_INT);
  // An empty model has no last row, so the answer is null and there is no path to free.
  EXPECT_EQ(folvan_gtk_tree_model_get_last_path(GTK_TREE_MODEL(store)), nullptr);
  for (int i = 0; i < 3; i++)
    gtk_list_store_insert_with_values(store, nullptr, -1, 0, i, -1);
  // Position -1 appended the three rows, so the last has index 2. The path belongs to the caller
  // and is freed below.
  GtkTreePath *last = folvan_gtk_tree_model_get_last_path(GTK_TREE_MODEL(store));
  gchar *last_text = gtk_tree_path_to_string(last);
  EXPECT_STREQ(last_text, "2");
  g_free(last_text);
  gtk_tree_path_free(last);
  g_object_unref(store);

  int clicks = 0, others = 0;
  auto count = +[](GtkButton *, int *n) { ++*n; };
  g_signal_connect(button, "clicked", G_CALLBACK(count), &clicks);
  // Connecting the same function and data again makes a second handler, so one click adds 2 to
  // clicks, and the helpers must find both.
  g_signal_connect(button, "clicked", G_CALLBACK(count), &clicks);
  g_signal_connect(button, "clicked", G_CALLBACK(count), &others);
  // Handlers are matched by function and data together; others shares the function but not the
  // data, so it keeps counting.
  folvan_gtk_handlers_block(button, reinterpret_cast<gpointer>(count), &clicks);
  gtk_button_clicked(GTK_BUTTON(button));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(others, 1) << "another data's handler still runs";
  folvan_gtk_handlers_unblock(button, reinterpret_cast<gpointer>(count), &clicks);
  // Both handlers run again: clicks goes from 0 to 2 and others from 1 to 2.
  gtk_button_clicked(GTK_BUTTON(button));
  EXPECT_EQ(clicks, 2);
  // Removes both handlers for good, so the third click leaves clicks at 2 and brings others to 3.
  folvan_gtk_handlers_disconnect(button, reinterpret_cast<gpointer>(count), &clicks);
  gtk_button_clicked(GTK_BUTTON(button));
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(others, 3);

  GtkWidget *label = gtk_label_new("Name:");
  g_object_ref_sink(label);
  folvan_gtk_label_set_a11y_relation(GTK_LABEL(label), button);
  // Returns a reference that is released below. The relation and its targets belong to the set, so
  // they are read before that.
  AtkRelationSet *set = atk_object_ref_relation_set(gtk_widget_get_accessible(label));
  AtkRelation *relation = atk_relation_set_get_relation_by_type(set, ATK_RELATION_LABEL_FOR);
  ASSERT_NE(relation, nullptr);
  GPtrArray *targets = atk_relation_get_target(relation);
  ASSERT_EQ(targets->len, 1u);
  EXPECT_EQ(g_ptr_array_index(targets, 0), gtk_widget_get_accessible(button));
  g_object_unref(set);
  g_object_unref(label);
  g_object_unref(button);
}

} // namespace
