// The shared shortcuts model: its rows, and the bookmarks file it shares with other programs:
// lines it does not show survive every change byte for byte and in place, long lines are read
// whole, a full disk during a rewrite leaves the old file, the program's own rewrite does not
// reload it while another program's edit does, and volume rows follow a real media mount.

#include <gtest/gtest.h>
#include <algorithm>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string>
#include <vector>

#include "gui/navigation/folvan-shortcuts-model.h"
#include "tests/gui/model/model-test-util.h"
#include "tests/support/quintrel-log-capture.h"
#include "tests/support/quintrel-test-namespace.h"
#include "vfs/io/folvan-vfs-volume.h"

using folvan::CharPtr;
using folvan::FilePtr;
using folvan::ObjectPtr;

namespace
{

class ShortcutsModel : public mtest::VfsTest
{
protected:
  static void SetUpTestSuite()
  {
    mtest::VfsTest::SetUpTestSuite();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
  }
  void SetUp() override
  {
    /* the machine's own media stay out unless a test mounts its own */
    g_setenv("QUINTREL_VOLUME_MANAGER", "none", TRUE);
    mtest::VfsTest::SetUp();
    bookmarks_ = qtest::home() + "/.gtk-bookmarks";
  }
  void TearDown() override
  {
    model_ = {};
    g_unsetenv("QUINTREL_VOLUME_MANAGER");
    mtest::VfsTest::TearDown();
  }

  GtkTreeModel *model()
  {
    if (!model_)
      model_.reset(folvan_shortcuts_model_get_default());
    return GTK_TREE_MODEL(model_.get());
  }
  FolvanShortcutsModel *shortcuts() { return FOLVAN_SHORTCUTS_MODEL(model()); }

  /* The rows as text: "-" for the separator, "*name" for bookmarks, "[name]" for volumes. */
  std::vector<std::string> rows()
  {
    std::vector<std::string> out;
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model(), &iter); ok;
         ok = gtk_tree_model_iter_next(model(), &iter)) {
      gchar *name = nullptr;
      gboolean mut = FALSE, sep = FALSE;
      FolvanVfsVolume *volume = nullptr;
      gtk_tree_model_get(model(), &iter, FOLVAN_SHORTCUTS_MODEL_COLUMN_NAME, &name,
                         FOLVAN_SHORTCUTS_MODEL_COLUMN_MUTABLE, &mut,
                         FOLVAN_SHORTCUTS_MODEL_COLUMN_SEPARATOR, &sep,
                         FOLVAN_SHORTCUTS_MODEL_COLUMN_VOLUME, &volume, -1);
      out.push_back(sep ? "-" : mut ? std::string("*") + name
                            : volume != nullptr ? std::string("[") + name + "]"
                                                : std::string(name));
      g_free(name);
      if (volume != nullptr)
        g_object_unref(volume);
    }
    return out;
  }
  /* The bookmark rows only, in order. */
  std::vector<std::string> bookmarks()
  {
    std::vector<std::string> out;
    for (const std::string &r : rows())
      if (r[0] == '*')
        out.push_back(r.substr(1));
    return out;
  }
  int index_of(const std::string &row)
  {
    const std::vector<std::string> all = rows();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == row)
        return int(i);
    ADD_FAILURE() << "no row " << row;
    return -1;
  }
  static GtkTreePath *at(int index) { return gtk_tree_path_new_from_indices(index, -1); }
  void add(const std::string &folder, int index)
  {
    GtkTreePath *path = at(index);
    folvan_shortcuts_model_add(shortcuts(), path, mtest::file_of(folder).get());
    gtk_tree_path_free(path);
  }
  void move(int from, int to)
  {
    GtkTreePath *a = at(from), *b = at(to);
    folvan_shortcuts_model_move(shortcuts(), a, b);
    gtk_tree_path_free(a);
    gtk_tree_path_free(b);
  }
  void remove(int index)
  {
    GtkTreePath *path = at(index);
    folvan_shortcuts_model_remove(shortcuts(), path);
    gtk_tree_path_free(path);
  }
  void rename(int index, const char *name)
  {
    GtkTreeIter iter;
    GtkTreePath *path = at(index);
    ASSERT_TRUE(gtk_tree_model_get_iter(model(), &iter, path));
    gtk_tree_path_free(path);
    folvan_shortcuts_model_rename(shortcuts(), &iter, name);
  }
  std::string uri(const std::string &name)
  {
    CharPtr u(g_filename_to_uri(name.c_str(), nullptr, nullptr));
    return u.get();
  }
  std::string folder(const std::string &name)
  {
    const std::string path = dir_ + "/" + name;
    g_mkdir(path.c_str(), 0755);
    return path;
  }

  std::string bookmarks_;
  ObjectPtr<FolvanShortcutsModel> model_;
};

TEST_F(ShortcutsModel, PlacesThenSeparatorThenBookmarksInFileOrder)
{
  g_mkdir((qtest::home() + "/Desktop").c_str(), 0755);
  const std::string a = folder("alpha"), b = folder("beta");
  qtest::write_file(bookmarks_, uri(b) + "\n" + uri(a) + " First\n");
  const std::vector<std::string> all = rows();
  ASSERT_GE(all.size(), 5u);
  /* home, (trash), desktop, file system: each only when it exists */
  EXPECT_EQ(all.front(), "home");
  EXPECT_NE(std::find(all.begin(), all.end(), "Desktop"), all.end());
  const std::vector<std::string> tail(all.end() - 3, all.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"-", "*beta", "*First"}));
  GtkTreeIter iter;
  EXPECT_TRUE(folvan_shortcuts_model_iter_for_file(shortcuts(), mtest::file_of(a).get(), &iter));
  EXPECT_FALSE(folvan_shortcuts_model_iter_for_file(shortcuts(), mtest::file_of(dir_).get(), &iter));
  /* only bookmarks can be dragged, and dropped on or past the end */
  const int sep = index_of("-");
  GtkTreePath *p0 = at(0), *pb = at(sep + 1), *pend = at(int(all.size()));
  EXPECT_FALSE(gtk_tree_drag_source_row_draggable(GTK_TREE_DRAG_SOURCE(model()), p0));
  EXPECT_TRUE(gtk_tree_drag_source_row_draggable(GTK_TREE_DRAG_SOURCE(model()), pb));
  EXPECT_FALSE(folvan_shortcuts_model_drop_possible(shortcuts(), p0));
  EXPECT_TRUE(folvan_shortcuts_model_drop_possible(shortcuts(), pb));
  EXPECT_TRUE(folvan_shortcuts_model_drop_possible(shortcuts(), pend));
  gtk_tree_path_free(p0);
  gtk_tree_path_free(pb);
  gtk_tree_path_free(pend);
}

TEST_F(ShortcutsModel, LinesItDoesNotShowSurviveEveryChangeByteForByte)
{
  const std::string one = folder("one"), two = folder("two"), ete = folder("été"),
                    three = folder("three");
  const std::string long_name(4990, 'n');
  const std::vector<std::string> seed = {
      "sftp://host/srv/data Server",
      uri(one),
      "smb://nas/share",
      uri(dir_ + "/missing") + " Gone",
      uri(two) + " " + long_name,
      "file:///nowhere/" + std::string(5000 - 16, 'x'),
      uri(ete) + " Été d’or",
      "smb://serveur/partagé   ",
      "",
  };
  std::string text;
  for (const std::string &line : seed)
    text += line + "\n";
  qtest::write_file(bookmarks_, text);
  ASSERT_EQ(seed[5].size(), 5000u);

  /* a long line is one bookmark with its whole name, not pieces */
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{"one", long_name, "Été d’or"}));
  const int first = index_of("-") + 1;

  add(three, first + 3);
  EXPECT_EQ(qtest::read_file(bookmarks_), text + uri(three) + "\n");
  rename(first, "Uno");
  move(first + 1, first); /* two above one */
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{long_name, "Uno", "Été d’or", "three"}));
  remove(first + 2);
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{long_name, "Uno", "three"}));

  /* the others' lines where they were; the unchanged bookmark as it was read */
  const std::vector<std::string> expected = {
      seed[0], seed[4], seed[2], seed[3], uri(one) + " Uno", seed[5], seed[7], seed[8], uri(three),
  };
  std::string want;
  for (const std::string &line : expected)
    want += line + "\n";
  EXPECT_EQ(qtest::read_file(bookmarks_), want);
  /* and a fresh model reads the same bookmarks back */
  model_ = {};
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{long_name, "Uno", "three"}));
}

TEST_F(ShortcutsModel, NamesDuplicatesAndPositions)
{
  qtest::LogCapture log;
  const std::string a = folder("alpha"), b = folder("beta");
  /* a folder listed twice, and the home folder that is a place already: shown once, and the
   * other lines stay as they are */
  const std::string tail = uri(a) + " Again\n" + uri(qtest::home()) + "\n";
  qtest::write_file(bookmarks_, uri(a) + "\n" + tail);
  const int first = index_of("-") + 1;
  EXPECT_EQ(bookmarks(), std::vector<std::string>{"alpha"}) << "no name: the folder's";

  rename(first, "Two\nLines\r");
  EXPECT_EQ(qtest::read_file(bookmarks_), uri(a) + " Two Lines \n" + tail) << "one line each";
  rename(first, "");
  EXPECT_EQ(qtest::read_file(bookmarks_), uri(a) + "\n" + tail);
  EXPECT_EQ(bookmarks(), std::vector<std::string>{"alpha"});

  /* already listed, as a bookmark or as a place: nothing */
  const size_t count = rows().size();
  add(a, first + 1);
  add(qtest::home(), first + 1);
  EXPECT_EQ(rows().size(), count);
  EXPECT_EQ(qtest::read_file(bookmarks_), uri(a) + "\n" + tail);

  /* a drop above the separator lands at the top of the bookmarks */
  add(b, 0);
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{"beta", "alpha"}));
  EXPECT_EQ(qtest::read_file(bookmarks_), uri(b) + "\n" + uri(a) + "\n" + tail);
  /* places are not removed; moving one is the caller's error */
  remove(0);
  {
    qtest::LogCapture refused;
    move(0, first);
    EXPECT_TRUE(refused.contains("kBookmark"));
  }
  EXPECT_EQ(rows().size(), count + 1);
  EXPECT_EQ(rows().front(), "home");
  model_ = {};
  EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(ShortcutsModel, OwnRewritesDoNotReloadOtherProgramsEditsDo)
{
  const std::string a = folder("alpha"), b = folder("beta"), c = folder("gamma");
  qtest::write_file(bookmarks_, uri(a) + "\n");
  model();
  int deleted = 0;
  g_signal_connect(model(), "row-deleted",
                   G_CALLBACK(+[](GtkTreeModel *, GtkTreePath *, int *n) { ++*n; }), &deleted);
  add(b, index_of("-") + 2);
  mtest::spin_for(600); /* the monitor's delivery of our own rewrite */
  EXPECT_EQ(deleted, 0) << "our rewrite reloaded the file";

  mtest::shell("printf '%s\\n' '" + uri(c) + " Appended' >> '" + bookmarks_ + "'");
  ASSERT_TRUE(mtest::spin_until([&] { return bookmarks().size() == 3; }));
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{"alpha", "beta", "Appended"}));

  /* a bookmarked folder that goes loses its row, not its line */
  const std::string before = qtest::read_file(bookmarks_);
  mtest::shell("rmdir '" + b + "'");
  ASSERT_TRUE(mtest::spin_until([&] { return bookmarks().size() == 2; }));
  EXPECT_EQ(bookmarks(), (std::vector<std::string>{"alpha", "Appended"}));
  EXPECT_EQ(qtest::read_file(bookmarks_), before);
}

TEST_F(ShortcutsModel, AFullDiskDuringARewriteLeavesTheOldFile)
{
  std::string reason;
  switch (qtest::in_private_mount_namespace(&reason)) {
  case qtest::MountNamespace::kUnavailable:
    GTEST_SKIP() << reason;
  case qtest::MountNamespace::kRan:
    return;
  case qtest::MountNamespace::kInside:
    break;
  }
  const std::string a = folder("alpha"), b = folder("beta");
  const std::string home = qtest::home();
  mtest::shell("mount -t tmpfs -o size=64k tiny '" + home + "'");
  const std::string old = "smb://nas/share\n" + uri(a) + " Kept\n";
  qtest::write_file(bookmarks_, old);
  /* fill the disk; dd ends with an error once it is full */
  qtest::run({"dd", "if=/dev/zero", "of=" + home + "/filler", "bs=4096"});
  EXPECT_EQ(bookmarks(), std::vector<std::string>{"Kept"});

  qtest::LogCapture log;
  add(b, index_of("-") + 2);
  EXPECT_TRUE(log.contains("Failed to write")) << (log.messages().empty() ? "" : log.messages()[0]);
  EXPECT_EQ(qtest::read_file(bookmarks_), old);
  GDir *dir = g_dir_open(home.c_str(), 0, nullptr);
  ASSERT_NE(dir, nullptr);
  for (const gchar *name; (name = g_dir_read_name(dir)) != nullptr;)
    EXPECT_FALSE(g_str_has_prefix(name, ".gtk-bookmarks.")) << "temporary left: " << name;
  g_dir_close(dir);

  /* room again: the next change writes everything */
  g_unlink((home + "/filler").c_str());
  rename(index_of("*Kept"), "Still");
  EXPECT_EQ(qtest::read_file(bookmarks_), "smb://nas/share\n" + uri(a) + " Still\n" + uri(b) + "\n");
}

gboolean theme_without_icons(const gchar *, gpointer) { return FALSE; }

TEST_F(ShortcutsModel, AMountedStickGetsARowBeforeTheSeparatorUntilUnmounted)
{
  std::string reason;
  switch (qtest::in_private_mount_namespace(&reason)) {
  case qtest::MountNamespace::kUnavailable:
    GTEST_SKIP() << reason;
  case qtest::MountNamespace::kRan:
    return;
  case qtest::MountNamespace::kInside:
    break;
  }
  g_unsetenv("QUINTREL_VOLUME_MANAGER"); /* the default backend, the mount table */
  mtest::shell("mount -t tmpfs -o size=1m fixture /media && mkdir /media/stick");
  const std::string a = folder("alpha");
  qtest::write_file(bookmarks_, uri(a) + "\n");
  const size_t before = rows().size();

  mtest::shell("mount -t tmpfs -o size=1m stick /media/stick");
  ASSERT_TRUE(mtest::spin_until([&] { return rows().size() == before + 1; }));
  const int sep = index_of("-");
  EXPECT_EQ(rows()[sep - 1], "[stick]");
  EXPECT_EQ(rows().back(), "*alpha");
  GtkTreeIter iter;
  ASSERT_TRUE(folvan_shortcuts_model_iter_for_file(shortcuts(), mtest::file_of("/media/stick").get(),
                                                   &iter));
  FolvanFile *file = nullptr;
  FolvanVfsVolume *volume = nullptr;
  gtk_tree_model_get(model(), &iter, FOLVAN_SHORTCUTS_MODEL_COLUMN_FILE, &file,
                     FOLVAN_SHORTCUTS_MODEL_COLUMN_VOLUME, &volume, -1);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(volume, nullptr);
  CharPtr where(folvan_vfs_path_dup_string(folvan_file_get_path(file)));
  EXPECT_STREQ(where.get(), "/media/stick");
  /* the toolkit's theme answers through the display hooks */
  GtkIconTheme *theme = gtk_icon_theme_get_default();
  EXPECT_STREQ(folvan_vfs_volume_lookup_icon_name_with(volume, theme_without_icons, nullptr),
               "gnome-fs-blockdev");
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
  gtk_icon_theme_add_builtin_icon("gnome-dev-removable", 16, pixbuf);
  g_object_unref(pixbuf);
  EXPECT_STREQ(folvan_vfs_volume_lookup_icon_name(volume, theme), "gnome-dev-removable");
  g_object_unref(file);
  g_object_unref(volume);

  mtest::shell("umount /media/stick");
  ASSERT_TRUE(mtest::spin_until([&] { return rows().size() == before; }));
  const std::vector<std::string> after = rows();
  EXPECT_EQ(std::count(after.begin(), after.end(), "[stick]"), 0);
}

} // namespace
