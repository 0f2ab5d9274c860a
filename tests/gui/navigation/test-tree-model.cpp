// The folder tree over real folders in a real tree view: a folder is read only when its row is
// expanded, its folders arrive below the row that read them (the home row, not the file
// system's), changes on disk follow, rows no view shows give their folder back, hidden folders
// follow "show-hidden", and Delete never acts on a top-level row.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string>
#include <vector>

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

} // namespace
