// The views' "Bookmark" action: offered for a selection of folders only, it puts each of them
// at the end of the shared bookmarks.

#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "gui/views/folvan-icon-view.h"
#include "tests/gui/views/view-test-util.h"

namespace
{

class BookmarkAction : public vtest::ViewTest
{
protected:
  void SetUp() override
  {
    // Set before the base SetUp, so that whatever the fixture creates already finds it.
    g_setenv("QUINTREL_VOLUME_MANAGER", "none", TRUE);
    vtest::ViewTest::SetUp();
    // The test compares the whole bookmarks file, so entries left from before would make it fail.
    g_unlink((qtest::home() + "/.gtk-bookmarks").c_str());
    for (const char *d : {"/one", "/two"})
      g_mkdir((dir_ + d).c_str(), 0755);
    qtest::write_file(dir_ + "/a.txt", "a");
  }
  void TearDown() override
  {
    vtest::ViewTest::TearDown();
    g_unsetenv("QUINTREL_VOLUME_MANAGER");
  }
  std::string uri(const std::string &name)
  {
    folvan::CharPtr u(g_filename_to_uri((dir_ + "/" + name).c_str(), nullptr, nullptr));
    return u.get();
  }
};

TEST_F(BookmarkAction, OnlyFoldersAreBookmarkedAtTheEnd)
{
  show(folvan_icon_view_new(), dir_, 3);
  select({"a.txt"});
  EXPECT_FALSE(sensitive("add-folder-bookmark"));
  // One plain file among the folders is enough to disable the action.
  select({"one", "a.txt"});
  EXPECT_FALSE(sensitive("add-folder-bookmark"));
  select({"two", "one"});
  ASSERT_TRUE(sensitive("add-folder-bookmark"));
  activate("add-folder-bookmark");
  const std::string text = qtest::read_file(qtest::home() + "/.gtk-bookmarks");
  // Either order passes, since the order within the selection is not what is tested. Anything
  // beyond these two lines fails.
  EXPECT_TRUE(text == uri("one") + "\n" + uri("two") + "\n" || text == uri("two") + "\n" + uri("one") + "\n")
      << text;
}

} // namespace
