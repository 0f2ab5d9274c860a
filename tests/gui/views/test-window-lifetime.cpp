// A hundred windows opened on a real folder and closed again in one process leave nothing of
// theirs behind: every object a window is made of (its widgets, menus, renderers, models, UI
// manager, actions, history, the folder it shows and the folder's files) is watched with a
// weak reference while the window stands and must be finalized once it is closed. Memory no
// one can reach any more is what the sanitizer build's leak check at exit reports.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <map>
#include <string>

#include "gui/model/folvan-folder.h"
#include "gui/views/folvan-application.h"
#include "gui/views/folvan-view.h"
#include "gui/views/folvan-window.h"
#include "tests/gui/model/model-test-util.h"
#include "widgets/qel-icon-view.h"

namespace
{

// Objects under watch, by address, with their type names; an entry goes when its object does.
class Watch
{
public:
  ~Watch()
  {
    for (auto &[object, type] : alive_)
      g_object_weak_unref(object, gone, this);
  }
  void add(gpointer object)
  {
    if (object == nullptr || !G_IS_OBJECT(object) || alive_.count(G_OBJECT(object)) != 0)
      return;
    alive_[G_OBJECT(object)] = G_OBJECT_TYPE_NAME(object);
    g_object_weak_ref(G_OBJECT(object), gone, this);
  }
  // Everything a window is made of that can be reached from it.
  void add_window(FolvanWindow *window)
  {
    add_widget(GTK_WIDGET(window));
    GtkUIManager *ui = folvan_window_get_ui_manager(window);
    add(ui);
    for (GList *g = gtk_ui_manager_get_action_groups(ui); g != nullptr; g = g->next) {
      add(g->data);
      GList *actions = gtk_action_group_list_actions(GTK_ACTION_GROUP(g->data));
      for (GList *a = actions; a != nullptr; a = a->next)
        add(a->data);
      g_list_free(actions);
    }
    add(folvan_window_get_history(window));
    FolvanFile *dir = folvan_window_get_current_directory(window);
    add(dir);
    FolvanFolder *folder = folvan_folder_get_for_file(dir);
    add(folder);
    for (GList *f = folvan_folder_get_files(folder); f != nullptr; f = f->next)
      add(f->data);
    g_object_unref(folder);
  }
  size_t size() const { return alive_.size(); }
  std::string describe() const
  {
    std::map<std::string, int> by_type;
    for (const auto &[object, type] : alive_)
      ++by_type[type];
    std::string text;
    for (const auto &[type, n] : by_type)
      text += type + " x" + std::to_string(n) + "\n";
    return text;
  }

private:
  static void gone(gpointer data, GObject *object)
  {
    static_cast<Watch *>(data)->alive_.erase(object);
  }
  void add_widget(GtkWidget *widget)
  {
    if (alive_.count(G_OBJECT(widget)) != 0)
      return;
    add(widget);
    if (GTK_IS_CELL_LAYOUT(widget)) {
      GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(widget));
      for (GList *c = cells; c != nullptr; c = c->next)
        add(c->data);
      g_list_free(cells);
    }
    if (QEL_IS_ICON_VIEW(widget))
      add(qel_icon_view_get_model(QEL_ICON_VIEW(widget)));
    if (GTK_IS_MENU_ITEM(widget) && gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)) != nullptr)
      add_widget(gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)));
    if (GTK_IS_CONTAINER(widget))
      gtk_container_forall(
          GTK_CONTAINER(widget),
          [](GtkWidget *child, gpointer self) { static_cast<Watch *>(self)->add_widget(child); },
          this);
  }

  std::map<GObject *, std::string> alive_;
};

class WindowLifetime : public mtest::VfsTest
{
protected:
  static void SetUpTestSuite()
  {
    mtest::VfsTest::SetUpTestSuite();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
  }
};

TEST_F(WindowLifetime, AHundredWindowsLeaveNoObjectOfTheirsBehind)
{
  const std::string folder = dir_ + "/files";
  g_mkdir(folder.c_str(), 0755);
  g_mkdir((folder + "/sub").c_str(), 0755);
  for (int i = 0; i < 50; ++i)
    qtest::write_file(folder + "/file-" + std::to_string(i) + ".txt", "x");
  folvan::FilePtr directory = mtest::file_of(folder);

  FolvanApplication *app = folvan_application_get();
  Watch watch;
  size_t watched_per_window = 0;
  for (int i = 0; i < 100; ++i) {
    GtkWidget *window = folvan_application_open_window(app, directory.get(), nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(qtest::spin_until([&] {
      GtkWidget *view = folvan_window_get_view(FOLVAN_WINDOW(window));
      return view != nullptr && !folvan_view_get_loading(FOLVAN_VIEW(view));
    }));
    qtest::spin_for(10); // drawn once
    const size_t before = watch.size();
    watch.add_window(FOLVAN_WINDOW(window));
    if (i == 0)
      watched_per_window = watch.size() - before;
    gtk_widget_destroy(window);
  }
  // the folder and its files are the test's own until it lets them go
  ASSERT_GT(watched_per_window, 100u) << "the watch reached too little of a window";
  directory.reset();
  EXPECT_TRUE(qtest::spin_until([&] { return watch.size() == 0; }, 5))
      << watch.size() << " objects of closed windows alive:\n" << watch.describe();
  EXPECT_EQ(folvan_application_get_folder_windows(app), nullptr);
  g_object_unref(app);
}

} // namespace
