// The shortcuts view's side of drops between rows: dropped folders become bookmarks from the
// drop position on, a regular file stops the adding with "not a directory" and keeps what came
// before it; the view's selection follows the window's folder.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string>

#include "gui/navigation/folvan-shortcuts-model.h"
#include "gui/navigation/folvan-shortcuts-view.h"
#include "tests/gui/model/model-test-util.h"

namespace
{

// The fixture gives a test a view in the sandbox home that starts with no bookmarks file and with
// volumes switched off, so row counts and the file's text depend on the test's own steps.
class ShortcutsView : public mtest::VfsTest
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
    // This goes before the view is made, so bookmarks left in the home by an earlier test cannot
    // become rows or end up in the whole-file comparisons.
    g_unlink((qtest::home() + "/.gtk-bookmarks").c_str());
    view_ = folvan_shortcuts_view_new();
    // A new widget has a floating reference. Sinking it makes the fixture an owner, so view_ is
    // still a valid object between the destroy and the unref in TearDown.
    g_object_ref_sink(view_);
  }
  void TearDown() override
  {
    gtk_widget_destroy(view_);
    g_object_unref(view_);
    g_unsetenv("QUINTREL_VOLUME_MANAGER");
    mtest::VfsTest::TearDown();
  }
  // The path must be absolute: g_filename_to_uri returns null for a relative one, and a
  // std::string cannot be built from null.
  std::string uri(const std::string &path)
  {
    folvan::CharPtr u(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return u.get();
  }
  GtkWidget *view_ = nullptr;
};

TEST_F(ShortcutsView, DroppedFoldersBecomeBookmarksUntilAFileStopsThem)
{
  for (const char *d : {"/one", "/two"})
    g_mkdir((dir_ + d).c_str(), 0755);
  qtest::write_file(dir_ + "/plain.txt", "x");
  GList *paths = nullptr;
  // The regular file sits between the two folders, so one call shows both that "/two" is kept and
  // that "/one" is never reached.
  for (const char *name : {"/two", "/plain.txt", "/one"})
    paths = g_list_append(paths, folvan_vfs_path_new((dir_ + name).c_str(), nullptr));
  GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view_));
  // With a null parent this counts the top-level rows, which is the position just past the last
  // one, so the drop appends.
  const gint end = gtk_tree_model_iter_n_children(model, nullptr);
  GError *error = nullptr;
  EXPECT_FALSE(folvan_shortcuts_view_add_paths(FOLVAN_SHORTCUTS_VIEW(view_), paths, end, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOTDIR)) << error->message;
  EXPECT_NE(std::string(error->message).find("does not refer to a directory"), std::string::npos);
  g_error_free(error);
  EXPECT_EQ(qtest::read_file(qtest::home() + "/.gtk-bookmarks"), uri(dir_ + "/two") + "\n")
      << "the folder before the file stays, the one after it is not added";

  /* a folder that has a row already is not added twice; all folders: success */
  g_list_free_full(paths, (GDestroyNotify)folvan_vfs_path_unref);
  paths = nullptr;
  // "/two" is already a bookmark from the first call, so only "/one" is appended and the file
  // reads two, one, not the order of this list. The row count is taken again because that first
  // call added a row.
  for (const char *name : {"/one", "/two"})
    paths = g_list_append(paths, folvan_vfs_path_new((dir_ + name).c_str(), nullptr));
  EXPECT_TRUE(folvan_shortcuts_view_add_paths(FOLVAN_SHORTCUTS_VIEW(view_), paths,
                                              gtk_tree_model_iter_n_children(model, nullptr), nullptr));
  EXPECT_EQ(qtest::read_file(qtest::home() + "/.gtk-bookmarks"),
            uri(dir_ + "/two") + "\n" + uri(dir_ + "/one") + "\n");
  g_list_free_full(paths, (GDestroyNotify)folvan_vfs_path_unref);

  /* the selection follows the folder: its row, or none */
  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view_));
  folvan_shortcuts_view_select_by_file(FOLVAN_SHORTCUTS_VIEW(view_), mtest::file_of(dir_ + "/one").get());
  GtkTreeIter iter;
  ASSERT_TRUE(gtk_tree_selection_get_selected(selection, nullptr, &iter));
  gchar *name = nullptr;
  gtk_tree_model_get(model, &iter, FOLVAN_SHORTCUTS_MODEL_COLUMN_NAME, &name, -1);
  EXPECT_STREQ(name, "one");
  g_free(name);
  // The refused file has no row. As "one" was selected just before, an empty selection here shows
  // that the call cleared it.
  folvan_shortcuts_view_select_by_file(FOLVAN_SHORTCUTS_VIEW(view_), mtest::file_of(dir_ + "/plain.txt").get());
  EXPECT_FALSE(gtk_tree_selection_get_selected(selection, nullptr, nullptr));
}

} // namespace
