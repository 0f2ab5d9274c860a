// The folder tree over real folders in a real tree view: a folder is read only when its row is
// expanded, its folders arrive below the row that read them (the home row, not the file
// system's), changes on disk follow, rows no view shows give their folder back, hidden folders
// follow "show-hidden", Delete never acts on a top-level row, and the menu shows a folder's
// properties.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string>
#include <vector>

#include "gui/dialogs/folvan-properties-dialog.h"
#include "gui/navigation/folvan-tree-model.h"
#include "gui/navigation/folvan-tree-view.h"
#include "tests/gui/model/model-test-util.h"
#include "tests/support/quintrel-test-loop.h"

namespace
{

class TreeModel : public mtest::VfsTest
{
protected:
  static void SetUpTestSuite()
  {
    mtest::VfsTest::SetUpTestSuite();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
  }
  void SetUp() override
  {
    g_setenv("QUINTREL_VOLUME_MANAGER", "none", TRUE);
    mtest::VfsTest::SetUp();
    /* the home row lists the sandbox home: a folder of this test's own below it */
    std::string templ = qtest::home() + "/tree-XXXXXX";
    ASSERT_NE(g_mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    for (const char *d : {"/Alpha/Inner", "/beta", "/Gamma", "/.hid"})
      g_mkdir_with_parents((dir_ + d).c_str(), 0755);
    qtest::write_file(dir_ + "/file.txt", "x");
    view_ = folvan_tree_view_new();
    g_object_ref_sink(view_);
    model_ = gtk_tree_view_get_model(GTK_TREE_VIEW(view_));
  }
  void TearDown() override
  {
    gtk_widget_destroy(view_);
    g_object_unref(view_);
    qtest::spin_for(50);
    g_unsetenv("QUINTREL_VOLUME_MANAGER");
    mtest::VfsTest::TearDown();
  }

  std::string name_at(GtkTreeIter *iter)
  {
    gchar *name = nullptr;
    gtk_tree_model_get(model_, iter, FOLVAN_TREE_MODEL_COLUMN_NAME, &name, -1);
    std::string s = name != nullptr ? name : "";
    g_free(name);
    return s;
  }
  /* The names of the children of the row at path ("" for the top level). */
  std::vector<std::string> children(const std::string &path)
  {
    std::vector<std::string> out;
    GtkTreeIter parent, iter;
    const bool top = path.empty();
    if (!top && !gtk_tree_model_get_iter_from_string(model_, &parent, path.c_str()))
      return {"(no row " + path + ")"};
    for (gboolean ok = gtk_tree_model_iter_children(model_, &iter, top ? nullptr : &parent); ok;
         ok = gtk_tree_model_iter_next(model_, &iter))
      out.push_back(name_at(&iter));
    return out;
  }
  /* The path of the child of the row at parent called name, or "". */
  std::string child_path(const std::string &parent, const std::string &name)
  {
    std::vector<std::string> names = children(parent);
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name)
        return parent + ":" + std::to_string(i);
    return "";
  }
  void expand(const std::string &path)
  {
    GtkTreePath *p = gtk_tree_path_new_from_string(path.c_str());
    gtk_tree_view_expand_row(GTK_TREE_VIEW(view_), p, FALSE);
    gtk_tree_path_free(p);
  }
  void collapse(const std::string &path)
  {
    GtkTreePath *p = gtk_tree_path_new_from_string(path.c_str());
    gtk_tree_view_collapse_row(GTK_TREE_VIEW(view_), p);
    gtk_tree_path_free(p);
  }
  /* Expands home and then our folder; its path. */
  std::string open_own_folder()
  {
    folvan::CharPtr base(g_path_get_basename(dir_.c_str()));
    expand("0");
    std::string own;
    EXPECT_TRUE(qtest::spin_until([&] { return !(own = child_path("0", base.get())).empty(); }))
        << "home shows no folder " << base.get();
    expand(own);
    EXPECT_TRUE(qtest::spin_until([&] { return children(own) != std::vector<std::string>{"Loading..."}; }));
    return own;
  }

  GtkWidget *view_ = nullptr;
  GtkTreeModel *model_ = nullptr;
};

const std::vector<std::string> kLoading = {"Loading..."};

TEST_F(TreeModel, FoldersAreReadWhenExpandedAndArriveBelowTheRowThatReadThem)
{
  const std::vector<std::string> top = children("");
  ASSERT_EQ(top.size(), 3u) << "home, trash, file system";
  EXPECT_EQ(top[1], "Trash");
  EXPECT_EQ(top[2], "File System");
  qtest::spin_for(200);
  for (const char *top : {"0", "1", "2"})
    EXPECT_EQ(children(top), kLoading) << "row " << top << " was read before it was expanded";

  const std::string own = open_own_folder();
  /* sorted, folders only, the hidden one left out by the view's test */
  EXPECT_EQ(children(own), (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
  /* the file system row read nothing: home's folders are below home */
  EXPECT_EQ(children("2"), kLoading);

  /* a folder without sub-folders loses its placeholder once it is read */
  const std::string gamma = child_path(own, "Gamma");
  expand(gamma);
  EXPECT_TRUE(qtest::spin_until([&] { return children(gamma).empty(); })) << children(gamma).size();
  GtkTreeIter iter;
  ASSERT_TRUE(gtk_tree_model_get_iter_from_string(model_, &iter, gamma.c_str()));
  EXPECT_FALSE(gtk_tree_model_iter_has_child(model_, &iter));
}

TEST_F(TreeModel, FoldersMadeAndRemovedByOthersComeAndGo)
{
  const std::string own = open_own_folder();
  ASSERT_EQ(g_mkdir((dir_ + "/Delta").c_str(), 0755), 0);
  ASSERT_EQ(g_rmdir((dir_ + "/beta").c_str()), 0);
  EXPECT_TRUE(qtest::spin_until([&] {
    return children(own) == std::vector<std::string>{"Alpha", "Delta", "Gamma"};
  })) << testing::PrintToString(children(own));
}

TEST_F(TreeModel, CollapsedRowsGiveTheirFoldersBackAndReadThemAgain)
{
  const std::string own = open_own_folder();
  const std::string alpha = child_path(own, "Alpha");
  expand(alpha);
  ASSERT_TRUE(qtest::spin_until([&] { return children(alpha) == std::vector<std::string>{"Inner"}; }));
  collapse(own);
  /* nothing shows Alpha's rows now: after the cleanup delay it is a placeholder again */
  EXPECT_TRUE(qtest::spin_until([&] { return children(alpha) == kLoading; }, 3));
  expand(own);
  expand(alpha);
  EXPECT_TRUE(qtest::spin_until([&] { return children(alpha) == std::vector<std::string>{"Inner"}; }));
}

TEST_F(TreeModel, CaseSensitivityResortsEveryLevelButTheTop)
{
  open_own_folder();
  /* home's other folders are re-sorted too, so our row is looked up each time */
  folvan::CharPtr base(g_path_get_basename(dir_.c_str()));
  auto own = [&] { return children(child_path("0", base.get())); };
  const std::vector<std::string> top = children("");
  FolvanTreeModel *tree = FOLVAN_TREE_MODEL(model_);
  const gboolean before = folvan_tree_model_get_case_sensitive(tree);
  folvan_tree_model_set_case_sensitive(tree, TRUE);
  EXPECT_EQ(own(), (std::vector<std::string>{"Alpha", "Gamma", "beta"}));
  EXPECT_EQ(children(""), top);
  folvan_tree_model_set_case_sensitive(tree, FALSE);
  EXPECT_EQ(own(), (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
  folvan_tree_model_set_case_sensitive(tree, before);
}

TEST_F(TreeModel, HiddenFoldersFollowShowHidden)
{
  open_own_folder();
  /* the home's hidden folders come and go too, so the row is looked up each time */
  folvan::CharPtr base(g_path_get_basename(dir_.c_str()));
  g_object_set(view_, "show-hidden", TRUE, nullptr);
  EXPECT_EQ(children(child_path("0", base.get())), (std::vector<std::string>{".hid", "Alpha", "beta", "Gamma"}));
  g_object_set(view_, "show-hidden", FALSE, nullptr);
  EXPECT_EQ(children(child_path("0", base.get())), (std::vector<std::string>{"Alpha", "beta", "Gamma"}));
}

TEST_F(TreeModel, DeleteActsOnFoldersButNeverOnTopLevelRows)
{
  const std::string own = open_own_folder();
  auto press_delete = [&](const std::string &path) {
    GtkTreePath *p = gtk_tree_path_new_from_string(path.c_str());
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(view_), p, nullptr, FALSE);
    gtk_tree_path_free(p);
    gboolean handled = FALSE;
    g_signal_emit_by_name(view_, "delete-selected-files", &handled);
    return handled;
  };
  /* the home row: handled (the key goes nowhere else) and the home folder stays */
  EXPECT_TRUE(press_delete("0"));
  qtest::spin_for(500);
  EXPECT_TRUE(g_file_test((dir_ + "/Alpha/Inner").c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_TRUE(g_file_test(qtest::home().c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_TRUE(press_delete("2"));
  qtest::spin_for(200);
  EXPECT_TRUE(g_file_test("/bin", G_FILE_TEST_IS_DIR));

  /* a folder below: into the trash */
  EXPECT_TRUE(press_delete(child_path(own, "beta")));
  EXPECT_TRUE(qtest::spin_until([&] { return !g_file_test((dir_ + "/beta").c_str(), G_FILE_TEST_EXISTS); }));
}

/* The labels of the shown menu's items ("-" for a separator, "(off)" after insensitive ones). */
std::vector<std::string> shown_menu_items(GtkWidget **menu_out)
{
  std::vector<std::string> out;
  GList *windows = gtk_window_list_toplevels();
  for (GList *w = windows; w != nullptr; w = w->next) {
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(w->data));
    if (child == nullptr || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(child))
      continue;
    *menu_out = child;
    GList *items = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList *i = items; i != nullptr; i = i->next) {
      GtkWidget *label = gtk_bin_get_child(GTK_BIN(i->data));
      if (GTK_IS_SEPARATOR_MENU_ITEM(i->data))
        out.push_back("-");
      else if (GTK_IS_LABEL(label))
        out.push_back(std::string(gtk_label_get_text(GTK_LABEL(label))) +
                      (gtk_widget_is_sensitive(GTK_WIDGET(i->data)) ? "" : " (off)"));
    }
    g_list_free(items);
  }
  g_list_free(windows);
  return out;
}

TEST_F(TreeModel, TheMenuEndsWithTheFoldersPropertiesOverTheWindow)
{
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(scrolled), view_);
  gtk_container_add(GTK_CONTAINER(window), scrolled);
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 400);
  gtk_widget_show_all(window);
  const std::string own = open_own_folder();
  GtkTreePath *alpha = gtk_tree_path_new_from_string(child_path(own, "Alpha").c_str());
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(view_), alpha, nullptr, FALSE);
  gtk_tree_path_free(alpha);

  struct Seen {
    std::vector<std::string> items;
    bool activated = false;
  } seen;
  guint watch = g_timeout_add(30, [](gpointer data) -> gboolean {
    auto *seen = static_cast<Seen *>(data);
    GtkWidget *menu = nullptr;
    std::vector<std::string> items = shown_menu_items(&menu);
    if (seen->activated || menu == nullptr)
      return G_SOURCE_CONTINUE;
    seen->items = items;
    GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget *last = GTK_WIDGET(g_list_last(children)->data);
    g_list_free(children);
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), last, TRUE);
    seen->activated = true;
    return G_SOURCE_CONTINUE;
  }, &seen);
  gboolean handled = FALSE;
  g_signal_emit_by_name(view_, "popup-menu", &handled); /* returns when the menu is gone */
  g_source_remove(watch);
  ASSERT_TRUE(seen.activated) << "no menu was shown";
  ASSERT_GE(seen.items.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(seen.items.end() - 2, seen.items.end()),
            (std::vector<std::string>{"-", "Properties..."}));

  FolvanPropertiesDialog *properties = nullptr;
  ASSERT_TRUE(qtest::spin_until([&] {
    GList *windows = gtk_window_list_toplevels();
    for (GList *w = windows; w != nullptr; w = w->next)
      if (FOLVAN_IS_PROPERTIES_DIALOG(w->data))
        properties = FOLVAN_PROPERTIES_DIALOG(w->data);
    g_list_free(windows);
    return properties != nullptr;
  }));
  FolvanFile *file = folvan_properties_dialog_get_file(properties);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::string(folvan_file_get_display_name(file)), "Alpha");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(properties)), GTK_WINDOW(window));
  gtk_widget_destroy(GTK_WIDGET(properties));
  /* the view goes with the window; TearDown still holds its reference */
  gtk_widget_destroy(window);
}

} // namespace
