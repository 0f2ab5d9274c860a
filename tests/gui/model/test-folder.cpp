// The folder and its models kept live: files that another program creates, renames and
// removes arrive exactly once (also in bursts of 10,000), the folder's own deletion, blocked
// changes, failed listings, shared file objects and nothing left behind.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gui/model/folvan-file-monitor.h"
#include "gui/model/folvan-folder.h"
#include "gui/model/folvan-list-model.h"
#include "tests/gui/model/model-test-util.h"
#include "vfs/io/folvan-vfs-monitor.h"

using folvan::FilePtr;
using folvan::FolderPtr;
using folvan::ListModelPtr;
using mtest::file_of;

namespace
{

/* What a folder and a model on it announced, by file name. */
struct Journal {
  // Counts rather than sets, so a file announced a second time shows as 2 instead of vanishing
  // among equal names.
  std::map<std::string, int> added;   /* files-added */
  std::map<std::string, int> removed; /* files-removed */
  std::map<std::string, int> rows_in; /* row-inserted */
  // A bare total: by the time row-deleted is emitted the row is gone, so there is no file left to
  // read a name from.
  int rows_out = 0;                   /* row-deleted */

  static void on_added(FolvanFolder *, GList *files, Journal *j)
  {
    for (GList *l = files; l != nullptr; l = l->next)
      j->added[folvan_file_get_name(FOLVAN_FILE(l->data))]++;
  }
  static void on_removed(FolvanFolder *, GList *files, Journal *j)
  {
    for (GList *l = files; l != nullptr; l = l->next)
      j->removed[folvan_file_get_name(FOLVAN_FILE(l->data))]++;
  }
  // Reads the file out of the row during the emission, so the model must have put the file in
  // place before it announces the row.
  static void on_row_inserted(GtkTreeModel *model, GtkTreePath *, GtkTreeIter *iter, Journal *j)
  {
    FilePtr file(folvan_list_model_get_file(FOLVAN_LIST_MODEL(model), iter));
    j->rows_in[folvan_file_get_name(file.get())]++;
  }
  static void on_row_deleted(GtkTreeModel *, GtkTreePath *, Journal *j) { j->rows_out++; }

  // The journal's own address becomes the handler data and nothing is copied, so a journal must
  // not be moved once it watches something and must exist whenever the signals fire.
  void watch(FolvanFolder *folder)
  {
    g_signal_connect(folder, "files-added", G_CALLBACK(on_added), this);
    g_signal_connect(folder, "files-removed", G_CALLBACK(on_removed), this);
  }
  // Used together with the folder overload on one journal, this lets rows_in be compared directly
  // with added: one announced file should make one row.
  void watch(FolvanListModel *model)
  {
    g_signal_connect(model, "row-inserted", G_CALLBACK(on_row_inserted), this);
    g_signal_connect(model, "row-deleted", G_CALLBACK(on_row_deleted), this);
  }
};

/* The names of the model's rows, in order. */
std::vector<std::string> rows(FolvanListModel *model)
{
  std::vector<std::string> names;
  GtkTreeModel *m = GTK_TREE_MODEL(model);
  GtkTreeIter iter;
  // On an empty model the first call gives FALSE and iter is never read, so the result is an empty
  // vector.
  for (gboolean ok = gtk_tree_model_get_iter_first(m, &iter); ok;
       ok = gtk_tree_model_iter_next(m, &iter)) {
    FilePtr file(folvan_list_model_get_file(model, &iter));
    names.push_back(folvan_file_get_name(file.get()));
  }
  return names;
}

// The set hides duplicates: a folder holding the same name twice would look right here. Where that
// matters, the tests also check folvan_folder_get_n_files or the journal's counts.
std::set<std::string> folder_names(FolvanFolder *folder)
{
  std::set<std::string> names;
  for (GList *l = folvan_folder_get_files(folder); l != nullptr; l = l->next)
    names.insert(folvan_file_get_name(FOLVAN_FILE(l->data)));
  return names;
}

// g_dir_read_name leaves out "." and ".." but returns hidden names, so the result can be compared
// with a folder's full list. The directory must exist and be readable.
std::set<std::string> disk_names(const std::string &dir)
{
  std::set<std::string> names;
  GDir *d = g_dir_open(dir.c_str(), 0, nullptr);
  while (const gchar *name = g_dir_read_name(d))
    names.insert(name);
  g_dir_close(d);
  return names;
}

class Folder : public mtest::VfsTest
{
protected:
  FolderPtr open(const std::string &dir)
  {
    FilePtr file = file_of(dir);
    return FolderPtr(folvan_folder_get_for_file(file.get()));
  }
};

// No main loop runs between opening and checking, so the listing has to be complete when the
// getter returns.
TEST_F(Folder, IsListedBeforeItIsReturnedAndSharedPerFolder)
{
  for (const char *n : {"a", "b", ".c"})
    qtest::write_file(dir_ + "/" + n, "");
  FolderPtr folder = open(dir_);
  EXPECT_EQ(folder_names(folder.get()), disk_names(dir_));
  // Three files were written, the hidden .c among them; the count catches a duplicate that the
  // comparison of sets would miss.
  EXPECT_EQ(folvan_folder_get_n_files(folder.get()), 3u);
  EXPECT_FALSE(folvan_folder_get_loading(folder.get()));
  EXPECT_EQ(folvan_folder_get_error(folder.get()), nullptr);
  // Asked for while the first reference is still held, so the very same object is expected, not
  // merely an equal one.
  FolderPtr again = open(dir_);
  EXPECT_EQ(again.get(), folder.get());
  // A floating reference would be claimed by the next g_object_ref_sink, and two holders would
  // then count on a single reference.
  EXPECT_FALSE(g_object_is_floating(folder.get()));
  for (GList *l = folvan_folder_get_files(folder.get()); l != nullptr; l = l->next)
    EXPECT_TRUE(folvan_folder_has_file(folder.get(), FOLVAN_FILE(l->data)));
}

TEST_F(Folder, ChangesOfAnotherProgramArriveExactlyOnce)
{
  for (const char *n : {"keep", "rename-me", "remove-me"})
    qtest::write_file(dir_ + "/" + n, "");
  FolderPtr folder = open(dir_);
  ListModelPtr model(folvan_list_model_new_with_folder(folder.get()));
  // Connected only after the folder is listed and the model filled, so the files that were there
  // from the start are not counted.
  Journal j;
  j.watch(folder.get());
  j.watch(model.get());
  mtest::shell("cd '" + dir_ + "' && : > new1 && : > new2 && mv rename-me renamed && rm remove-me");
  // A rename counts as one file going and one coming. That makes three additions (new1, new2,
  // renamed), two removals (rename-me, remove-me) and two deleted rows.
  const std::set<std::string> expected = {"keep", "new1", "new2", "renamed"};
  ASSERT_TRUE(mtest::spin_until([&] { return folder_names(folder.get()) == expected; }));
  mtest::spin_for(300); /* late duplicates would come now */
  EXPECT_EQ(folder_names(folder.get()), expected);
  // A vector, unlike the sets above, also fixes the order of the rows and would show a doubled
  // one.
  EXPECT_EQ(rows(model.get()), (std::vector<std::string>{"keep", "new1", "new2", "renamed"}));
  EXPECT_EQ(j.added, (std::map<std::string, int>{{"new1", 1}, {"new2", 1}, {"renamed", 1}}));
  EXPECT_EQ(j.removed, (std::map<std::string, int>{{"remove-me", 1}, {"rename-me", 1}}));
  EXPECT_EQ(j.rows_in, j.added);
  EXPECT_EQ(j.rows_out, 2);

  /* a file the program creates itself and announces comes once too */
  qtest::write_file(dir_ + "/own", "");
  // Feeding the event by hand gives two reports of one creation, this one and the kernel's. Acting
  // on both would bring added["own"] to 2.
  folvan::ObjectPtr<FolvanVfsMonitor> monitor(folvan_vfs_monitor_get_default());
  folvan_vfs_monitor_feed(monitor.get(), FOLVAN_VFS_MONITOR_EVENT_CREATED,
                          mtest::path_of(dir_ + "/own").get());
  // Stops at the first arrival, whichever report caused it; the wait that follows leaves time for
  // the second to do harm.
  ASSERT_TRUE(mtest::spin_until([&] { return j.added.count("own") > 0; }));
  mtest::spin_for(400); /* the kernel's report of the same creation */
  EXPECT_EQ(j.added["own"], 1);
  EXPECT_EQ(j.rows_in["own"], 1);
}

TEST_F(Folder, BurstsOfTenThousandFilesComeAndGoOnce)
{
  FolderPtr folder = open(dir_);
  ListModelPtr model(folvan_list_model_new_with_folder(folder.get()));
  Journal j;
  j.watch(model.get());
  const int n = 10000;
  // The names run from f00001 to f10000. The zero padding makes byte order equal to numeric order,
  // which the std::is_sorted check further down depends on. xargs splits the names over as many
  // command lines as they need.
  mtest::shell("cd '" + dir_ + "' && seq -f 'f%05g' " + std::to_string(n) + " | xargs touch");
  ASSERT_TRUE(mtest::spin_until([&] { return folvan_list_model_get_num_files(model.get()) == n; }));
  mtest::spin_for(300);
  EXPECT_EQ(folvan_list_model_get_num_files(model.get()), n);
  // n distinct names with a count of 1 each means that no file is missing and none was inserted
  // twice. The number of rows alone could not tell a row that was removed and inserted again.
  EXPECT_EQ((int)j.rows_in.size(), n);
  EXPECT_TRUE(
      std::all_of(j.rows_in.begin(), j.rows_in.end(), [](auto &e) { return e.second == 1; }));
  std::vector<std::string> names = rows(model.get());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << "each arrival at its sorted place";

  mtest::shell("cd '" + dir_ + "' && seq -f 'f%05g' " + std::to_string(n) + " | xargs rm");
  ASSERT_TRUE(mtest::spin_until([&] { return folvan_list_model_get_num_files(model.get()) == 0; }));
  mtest::spin_for(300);
  // The counter has run since the start of the test, so exactly n also shows that no row was
  // dropped and put back while the files were arriving.
  EXPECT_EQ(j.rows_out, n);
  EXPECT_EQ(folvan_folder_get_n_files(folder.get()), 0u);
}

TEST_F(Folder, AFileReplacedWhileTheFolderListsAgainIsReadAgain)
{
  qtest::write_file(dir_ + "/a", "");
  FolderPtr folder = open(dir_);
  ListModelPtr model(folvan_list_model_new_with_folder(folder.get()));
  // Taken before the change and asked for its size afterwards, so the new content must reach the
  // object already in use, not just a fresh one of the same name.
  FilePtr a = file_of(dir_ + "/a");
  int changed = 0;
  // The unary plus turns the lambda into a plain function pointer that G_CALLBACK can cast. Such a
  // lambda cannot capture, so the counter travels as the handler data.
  g_signal_connect(
      model.get(), "row-changed",
      G_CALLBACK(+[](GtkTreeModel *, GtkTreePath *, GtkTreeIter *, int *n) { (*n)++; }), &changed);
  /* writing the temporary file makes the folder list itself again; the rename that follows
   * in the same moment replaces a */
  mtest::shell("cd '" + dir_ + "' && printf 12345 > .new && mv .new a");
  // The file starts with 0 bytes and "12345" has 5, so a size of 5 can only be that of the file
  // renamed over it.
  ASSERT_TRUE(mtest::spin_until([&] { return folvan_file_get_info(a.get())->size == 5; }));
  // A lower bound only: how many times the row is announced as changed is left open.
  EXPECT_GE(changed, 1);
  // The temporary .new existed for a moment and must not stay behind in the list.
  EXPECT_EQ(folder_names(folder.get()), std::set<std::string>{"a"});
}

TEST_F(Folder, DeletingTheFolderDestroysItsFileAndThenTheFolder)
{
  std::string d = dir_ + "/doomed";
  ASSERT_EQ(g_mkdir(d.c_str(), 0755), 0);
  qtest::write_file(d + "/inside", "");
  /* connected before the folder exists, so that its report is seen before the folder's */
  std::vector<std::string> order;
  folvan::ObjectPtr<FolvanFileMonitor> monitor(folvan_file_monitor_get_default());
  // The name is copied into the string during the emission, so nothing recorded depends on the
  // file living on.
  g_signal_connect(monitor.get(), "file-destroyed",
                   G_CALLBACK(+[](FolvanFileMonitor *, FolvanFile *f, std::vector<std::string> *o) {
                     o->push_back(std::string("reported ") + folvan_file_get_name(f));
                   }),
                   &order);
  // This reference keeps the file object readable after its destruction, so its state can still be
  // asked for at the end.
  FilePtr file = file_of(d);
  FolderPtr folder(folvan_folder_get_for_file(file.get()));
  ListModelPtr model(folvan_list_model_new_with_folder(folder.get()));
  g_signal_connect(
      file.get(), "destroy",
      G_CALLBACK(+[](FolvanFile *, std::vector<std::string> *o) { o->push_back("file"); }), &order);
  g_signal_connect(
      folder.get(), "destroy",
      G_CALLBACK(+[](GtkObject *, std::vector<std::string> *o) { o->push_back("folder"); }),
      &order);
  // A directory must be empty before it can be removed, so rm deletes inside before doomed; the
  // two reports are expected in that order.
  mtest::shell("rm -rf '" + d + "'");
  // Four entries: two reports from the monitor, one "destroy" of the folder and one of its file.
  // The wait looks only at their number, and the comparison after it checks their order.
  ASSERT_TRUE(mtest::spin_until([&] { return order.size() == 4; }));
  /* the file's destruction, reported to the file monitor, is what destroys the folder; the
   * file's own "destroy" comes last, as it is disposed */
  EXPECT_EQ(order,
            (std::vector<std::string>{"reported inside", "reported doomed", "folder", "file"}));
  EXPECT_TRUE(folvan_file_is_destroyed(file.get()));
  EXPECT_EQ(folvan_list_model_get_folder(model.get()), nullptr) << "the model let go of it";
  EXPECT_EQ(folvan_list_model_get_num_files(model.get()), 0);
}

TEST_F(Folder, AChangeOfItsOwnFileWhileBlockedDoesNotReloadIt)
{
  FolderPtr folder = open(dir_);
  // Belongs to the folder and is not released here; it is used only while the folder reference
  // above is held.
  FolvanFile *own = folvan_folder_get_corresponding_file(folder.get());
  // No main loop is run in this test, so the kernel's report of this file is not waited for: the
  // folder has to learn of it from the calls below.
  qtest::write_file(dir_ + "/unseen", "");
  folvan_file_monitor_block();
  folvan_file_changed(own);
  folvan_file_monitor_unblock();
  EXPECT_EQ(folvan_folder_get_n_files(folder.get()), 0u) << "blocked changes come as a list only";
  // The same call without the block lists the folder again before it returns, so unseen is there
  // at once.
  folvan_file_changed(own);
  EXPECT_EQ(folder_names(folder.get()), (std::set<std::string>{"unseen"}));
}

TEST_F(Folder, AFailedListingKeepsTheFilesAndReportsWhy)
{
  qtest::write_file(dir_ + "/plain", "");
  // Opening something that is not a directory still yields a folder object; the failure is found
  // in its error, not in a null result.
  FolderPtr of_a_file = open(dir_ + "/plain");
  ASSERT_NE(folvan_folder_get_error(of_a_file.get()), nullptr);
  EXPECT_TRUE(
      g_error_matches(folvan_folder_get_error(of_a_file.get()), G_FILE_ERROR, G_FILE_ERROR_NOTDIR));
  EXPECT_EQ(folvan_folder_get_n_files(of_a_file.get()), 0u);

  std::string d = dir_ + "/d";
  ASSERT_EQ(g_mkdir(d.c_str(), 0755), 0);
  qtest::write_file(d + "/x", "");
  FolderPtr folder = open(d);
  Journal j;
  j.watch(folder.get());
  /* the folder's name now names a file: listing it fails */
  mtest::shell("mv '" + d + "' '" + d + ".moved' && : > '" + d + "'");
  // The checks follow directly, so the listing must have failed and stored its error by the time
  // this returns.
  folvan_folder_reload(folder.get());
  EXPECT_NE(folvan_folder_get_error(folder.get()), nullptr);
  // A listing that failed says nothing about which files are gone, so x is kept and no
  // files-removed is emitted, although the old path no longer leads to it.
  EXPECT_EQ(folder_names(folder.get()), (std::set<std::string>{"x"}));
  EXPECT_TRUE(j.removed.empty());
}

TEST_F(Folder, TwoModelsShareFileObjectsAndLoseARemovedFileTogether)
{
  for (const char *n : {"a", "b"})
    qtest::write_file(dir_ + "/" + n, "");
  FolderPtr folder = open(dir_);
  ListModelPtr one(folvan_list_model_new_with_folder(folder.get()));
  ListModelPtr two(folvan_list_model_new());
  // Set before the model has a folder, so the files are sorted as they come in. The rows are a, b
  // in the first model and b, a in this one, which is why a is looked up at index 0 there and at
  // index 1 here.
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(two.get()), FOLVAN_COLUMN_NAME,
                                       GTK_SORT_DESCENDING);
  folvan_list_model_set_folder(two.get(), open(dir_).get());
  GtkTreeIter i1, i2;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(GTK_TREE_MODEL(one.get()), &i1));
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(two.get()), &i2, nullptr, 1));
  FilePtr a1(folvan_list_model_get_file(one.get(), &i1)),
      a2(folvan_list_model_get_file(two.get(), &i2));
  // One object rather than two of the same name: what happens to the file then reaches both models
  // through it.
  EXPECT_EQ(a1.get(), a2.get());
  int destroyed = 0;
  // a1 and a2 hold the object throughout, so a "destroy" seen here comes from the removal of the
  // file and not from a last reference going.
  g_signal_connect(a1.get(), "destroy", G_CALLBACK(+[](FolvanFile *, int *n) { (*n)++; }),
                   &destroyed);
  g_unlink((dir_ + "/a").c_str());
  ASSERT_TRUE(mtest::spin_until([&] {
    return folvan_list_model_get_num_files(one.get()) == 1 &&
           folvan_list_model_get_num_files(two.get()) == 1;
  }));
  // Two models drop the file, but the shared object is destroyed a single time.
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(rows(one.get()), std::vector<std::string>{"b"});
  EXPECT_EQ(rows(two.get()), std::vector<std::string>{"b"});
}

TEST_F(Folder, TheTrashShowsWhereFilesCameFromAndWhen)
{
  const std::string trash = qtest::home() + "/.local/share/Trash";
  // The trash keeps the content under files/ and its record under info/, tied by the name plus
  // .trashinfo. The content "abc" gives the 3 B expected in the status bar text.
  qtest::write_file(trash + "/files/c.txt", "abc");
  qtest::write_file(trash + "/info/c.txt.trashinfo",
                    "[Trash Info]\nPath=/elsewhere/c.txt\nDeletionDate=2011-03-13T08:30:05\n",
                    0600);
  FolderPtr folder = open("trash:///");
  ASSERT_EQ(folvan_folder_get_error(folder.get()), nullptr);
  ListModelPtr model(folvan_list_model_new_with_folder(folder.get()));
  ASSERT_EQ(folvan_list_model_get_num_files(model.get()), 1);
  GtkTreeIter iter;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(GTK_TREE_MODEL(model.get()), &iter));
  FilePtr file(folvan_list_model_get_file(model.get(), &iter));
  EXPECT_TRUE(folvan_file_is_trashed(file.get()));
  EXPECT_STREQ(folvan_file_get_display_name(file.get()), "c.txt");

  folvan::PathPtr original(folvan_file_get_original_path(file.get()));
  ASSERT_TRUE(original);
  folvan::CharPtr name(folvan_vfs_path_dup_string(original.get()));
  EXPECT_STREQ(name.get(), "/elsewhere/c.txt");
  // The recorded date carries no time zone. Reading and showing it both as local time leaves the
  // hour at 08, and the ISO style puts a space where the record has a T.
  folvan::CharPtr date(folvan_file_get_deletion_date(file.get(), FOLVAN_DATE_STYLE_ISO));
  EXPECT_STREQ(date.get(), "2011-03-13 08:30:05") << "read and shown as local time";
  // The test itself created the file and its directory, so ordinary permissions would not explain
  // a no; it has to come from the file being in the trash.
  EXPECT_FALSE(folvan_file_is_chmodable(file.get()));
  EXPECT_FALSE(folvan_file_is_parent_writable(file.get()));

  GtkTreePath *first = gtk_tree_path_new_first();
  GList *selected = g_list_append(nullptr, first);
  // With a single row selected the text names the file with its size and type, and for a trashed
  // file adds where it came from.
  folvan::CharPtr text(folvan_list_model_get_statusbar_text(model.get(), selected));
  // Frees the path together with the list, so first must not be freed again or used after this.
  g_list_free_full(selected, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  EXPECT_STREQ(text.get(), "\"c.txt\" (3 B) plain text document, Original Path: /elsewhere/c.txt");

  /* a file outside the trash has neither */
  qtest::write_file(dir_ + "/here", "");
  FilePtr here = file_of(dir_ + "/here");
  EXPECT_FALSE(folvan_file_get_original_path(here.get()));
  EXPECT_EQ(folvan_file_get_deletion_date(here.get(), FOLVAN_DATE_STYLE_ISO), nullptr);
}

TEST_F(Folder, NothingIsLeftWhenTheLastReferencesGo)
{
  std::string d = dir_ + "/d";
  ASSERT_EQ(g_mkdir(d.c_str(), 0755), 0);
  for (const char *n : {"a", "b", ".hidden"})
    qtest::write_file(d + "/" + n, "");
  std::vector<gpointer> weak;
  // GObject writes null into the registered slot when the object goes away. A slot that still
  // holds an address at the end means that somebody kept a reference.
  auto track = [&](gpointer object) {
    weak.push_back(object);
    g_object_add_weak_pointer(G_OBJECT(object), &weak.back());
  };
  // The weak pointers are addresses of slots in this vector, so it must not reallocate while they
  // are registered. Seven entries fit into 16; growth would move the slots and leave GObject
  // writing into freed memory.
  weak.reserve(16);
  {
    // The test's references all live in this block. At its end the models go first and the folder
    // last, in reverse order of declaration.
    FolderPtr folder = open(d);
    ListModelPtr model(folvan_list_model_new_with_folder(folder.get()));
    ListModelPtr hidden_shown(folvan_list_model_new_with_folder(folder.get()));
    // Gives .hidden a row as well, so a reference kept by the row of a hidden file would show up
    // too.
    folvan_list_model_set_show_hidden(hidden_shown.get(), TRUE);
    track(folder.get());
    track(model.get());
    track(hidden_shown.get());
    track(folvan_folder_get_corresponding_file(folder.get()));
    for (GList *l = folvan_folder_get_files(folder.get()); l != nullptr; l = l->next)
      track(l->data);
    // The watch is paired with an unwatch on the same file, so whatever it held must be given back
    // before the block ends.
    folvan_file_watch(FOLVAN_FILE(folvan_folder_get_files(folder.get())->data));
    folvan_file_unwatch(FOLVAN_FILE(folvan_folder_get_files(folder.get())->data));
  }
  // The folder, two models, the folder's own file and its three files make 7. This makes sure that
  // the objects were really tracked before null slots are taken as success.
  ASSERT_EQ(weak.size(), 7u);
  for (gpointer p : weak)
    EXPECT_EQ(p, nullptr);
  // A file that is gone must also be gone from the lookup by path, since an entry left behind
  // would lead to a freed object.
  for (const char *n : {"", "/a", "/b", "/.hidden"})
    EXPECT_EQ(folvan_file_cache_lookup(mtest::path_of(d + n).get()), nullptr) << n;
}

} // namespace
