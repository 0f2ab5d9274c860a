// The window's history: visits, steps back and forward (one or several, from the menus),
// the forward list kept by a returning visit and cleared by a new one, and the actions'
// sensitivity and accelerators.

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string>
#include <vector>

#include "gui/navigation/folvan-history-action.h"
#include "gui/navigation/folvan-history.h"
#include "tests/gui/model/model-test-util.h"

using folvan::FilePtr;

namespace
{

// Runs one history against four real folders and watches it from outside: visits set its folder as
// a window would, its own moves are logged from "change-directory", and the lists, actions and
// menus are read back after each step. The tests share history_, group_ and changes_ through the
// helpers, so the calls within a test build on one another: visits first, then a step back, then
// follow() to play the window's part.
class HistoryTest : public mtest::VfsTest
{
protected:
  static void SetUpTestSuite()
  {
    mtest::VfsTest::SetUpTestSuite();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
  }
  void SetUp() override
  {
    mtest::VfsTest::SetUp();
    // The order fixes the indexes: folder(0) is "one" and folder(3) is "four". The base SetUp has
    // to run first, as the paths are made from dir_.
    for (const char *name : {"one", "two", "three", "four"}) {
      std::string path = dir_ + "/" + name;
      g_mkdir(path.c_str(), 0755);
      folders_.push_back(mtest::file_of(path));
    }
    history_ = folvan_history_new();
    group_ = gtk_action_group_new("test");
    folvan_history_set_action_group(history_, group_);
    // Logs the moves the history asks for itself; visit() and follow() add nothing, which the
    // exact comparisons of changes_ rely on. The + turns the lambda into a plain function pointer
    // that G_CALLBACK can cast, and the log reaches it as the user data.
    g_signal_connect(history_, "change-directory", G_CALLBACK(+[](FolvanHistory *, FolvanFile *f,
                                                                  std::vector<std::string> *log) {
                       log->push_back(folvan_file_get_name(f));
                     }),
                     &changes_);
  }
  void TearDown() override
  {
    g_object_unref(history_);
    g_object_unref(group_);
    folders_.clear();
    mtest::VfsTest::TearDown();
  }

  FolvanFile *folder(int i) { return folders_[i].get(); }
  void visit(int i)
  {
    folvan_navigator_set_current_directory(FOLVAN_NAVIGATOR(history_), folder(i));
  }
  // The window follows "change-directory" by setting the history's folder.
  void follow()
  {
    FolvanFile *current = folvan_navigator_get_current_directory(FOLVAN_NAVIGATOR(history_));
    folvan_navigator_set_current_directory(FOLVAN_NAVIGATOR(history_), current);
  }
  // Uses up the list it is given: the names are copied into strings before the list is freed, so a
  // caller passes a fresh list and must not touch it afterwards.
  static std::vector<std::string> names(GList *files)
  {
    std::vector<std::string> out;
    for (GList *l = files; l != nullptr; l = l->next)
      out.push_back(folvan_file_get_name(FOLVAN_FILE(l->data)));
    folvan_file_list_free(files);
    return out;
  }
  std::vector<std::string> back() { return names(folvan_history_get_back_list(history_)); }
  std::vector<std::string> forward() { return names(folvan_history_get_forward_list(history_)); }
  std::string current()
  {
    return folvan_file_get_name(folvan_navigator_get_current_directory(FOLVAN_NAVIGATOR(history_)));
  }
  GtkAction *action(const char *name) { return gtk_action_group_get_action(group_, name); }
  // The labels of the menu the toolbar item's arrow would show.
  std::vector<GtkWidget *> menu_items(const char *name)
  {
    GtkWidget *menu = gtk_menu_new();
    // A new menu has a floating reference. Sinking it gives the test one of its own, and menus_
    // then holds the menu so that the returned items stay valid after this call.
    g_object_ref_sink(menu);
    folvan_history_action_show_menu(FOLVAN_HISTORY_ACTION(action(name)), GTK_MENU(menu));
    GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
    std::vector<GtkWidget *> items;
    for (GList *l = children; l != nullptr; l = l->next)
      items.push_back(GTK_WIDGET(l->data));
    g_list_free(children);
    menus_.emplace_back(menu);
    return items;
  }

  std::vector<FilePtr> folders_;
  FolvanHistory *history_ = nullptr;
  GtkActionGroup *group_ = nullptr;
  std::vector<std::string> changes_;
  std::vector<folvan::ObjectPtr<GtkWidget>> menus_;
};

TEST_F(HistoryTest, GoingBackTwiceListsTheLeftFoldersNearestFirst)
{
  EXPECT_FALSE(gtk_action_get_sensitive(action("back")));
  EXPECT_FALSE(gtk_action_get_sensitive(action("forward")));
  visit(0);
  visit(1);
  visit(2);
  EXPECT_TRUE(gtk_action_get_sensitive(action("back")));
  EXPECT_EQ(back(), (std::vector<std::string>{"two", "one"}));

  gtk_action_activate(action("back"));
  follow();
  gtk_action_activate(action("back"));
  follow();
  EXPECT_EQ(current(), "one");
  // Just the two steps back are logged: the three visits and both calls of follow() came from
  // outside.
  EXPECT_EQ(changes_, (std::vector<std::string>{"two", "one"}));
  EXPECT_EQ(forward(), (std::vector<std::string>{"two", "three"}));
  EXPECT_FALSE(gtk_action_get_sensitive(action("back")));
  EXPECT_TRUE(gtk_action_get_sensitive(action("forward")));

  std::vector<GtkWidget *> items = menu_items("forward");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[0])), "two");
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[1])), "three");
  // The stored index counts from 1, so the second item, "three", carries 2.
  EXPECT_EQ(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(items[1]), "folvan-history-index")), 2u);
}

// "three" heads the forward list when it is visited, so the history moves one step along it: "two"
// joins the back list and "four" stays ahead. Treated as a new visit, it would have cleared "four"
// as well.
TEST_F(HistoryTest, ReturningToTheNearestForwardFolderIsAStepForward)
{
  visit(0);
  visit(1);
  visit(2);
  visit(3);
  folvan_history_go_back(history_, 2); /* at two; forward: three, four */
  follow();
  visit(2); /* by any other means, e.g. a double-click on "three" */
  EXPECT_EQ(current(), "three");
  EXPECT_EQ(forward(), (std::vector<std::string>{"four"}));
  EXPECT_EQ(back(), (std::vector<std::string>{"two", "one"}));
}

TEST_F(HistoryTest, AVisitElsewhereClearsTheForwardList)
{
  visit(0);
  visit(1);
  visit(2);
  gtk_action_activate(action("back"));
  follow();
  // The step back left "three" ahead. Visiting "four" drops it altogether: it is in neither list,
  // and the back list starts at "two", the folder just left.
  visit(3);
  EXPECT_TRUE(forward().empty());
  EXPECT_FALSE(gtk_action_get_sensitive(action("forward")));
  EXPECT_EQ(back(), (std::vector<std::string>{"two", "one"}));
}

TEST_F(HistoryTest, TheThirdBackMenuItemGoesBackThreeFoldersInOneChange)
{
  for (int i = 0; i < 4; ++i)
    visit(i);
  std::vector<GtkWidget *> items = menu_items("back");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(items[0])), "three");
  // The menu reads three, two, one, so items[2] lies three steps back. follow() is not needed for
  // the checks below: the history has already moved when the activation returns.
  gtk_menu_item_activate(GTK_MENU_ITEM(items[2]));
  EXPECT_EQ(changes_, (std::vector<std::string>{"one"}));
  EXPECT_EQ(current(), "one");
  EXPECT_EQ(forward(), (std::vector<std::string>{"two", "three", "four"}));
}

TEST_F(HistoryTest, ActionsMoveBetweenGroupsWithTheirAccelerators)
{
  GtkActionGroup *other = gtk_action_group_new("other");
  folvan_history_set_action_group(history_, other);
  EXPECT_EQ(gtk_action_group_get_action(group_, "back"), nullptr);
  GtkAction *back_action = gtk_action_group_get_action(other, "back");
  ASSERT_NE(back_action, nullptr);
  GtkAccelKey key;
  ASSERT_TRUE(gtk_accel_map_lookup_entry(gtk_action_get_accel_path(back_action), &key));
  EXPECT_EQ(key.accel_key, guint(GDK_Left));
  EXPECT_EQ(key.accel_mods, GDK_MOD1_MASK);
  // Takes the actions out of the second group before the test gives up its reference to it.
  // TearDown still releases group_, which the fixture owns whether or not it holds the actions.
  folvan_history_set_action_group(history_, nullptr);
  g_object_unref(other);
}

TEST_F(HistoryTest, TheToolbarItemIsAMenuButtonFilledWhenItsArrowIsPressed)
{
  visit(0);
  visit(1);
  GtkWidget *item = gtk_action_create_tool_item(action("back"));
  // The new item is floating and has no parent, so the test takes a reference to keep it alive,
  // and at the end both destroys the item and drops that reference.
  g_object_ref_sink(item);
  ASSERT_TRUE(GTK_IS_MENU_TOOL_BUTTON(item));
  // GtkMenuToolButton emits this signal when its arrow is pressed; emitting it by hand runs the
  // filling without a pointer or a popup.
  g_signal_emit_by_name(item, "show-menu");
  GtkWidget *menu = gtk_menu_tool_button_get_menu(GTK_MENU_TOOL_BUTTON(item));
  ASSERT_TRUE(GTK_IS_MENU(menu));
  GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
  ASSERT_EQ(g_list_length(children), 1u);
  EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(children->data)), "one");
  g_list_free(children);
  gtk_widget_destroy(item);
  g_object_unref(item);
}

} // namespace
