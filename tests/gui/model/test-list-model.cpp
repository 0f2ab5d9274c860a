// The list model: every sort column in both orders, folders first, natural order, insertion
// of new files, hidden files, the cell texts and date styles, the statusbar texts, the
// tree-model interface and announced reorderings.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "gui/model/folvan-date.h"
#include "gui/model/folvan-list-model.h"
#include "tests/gui/model/model-test-util.h"

using folvan::FilePtr;
using folvan::FolderPtr;
using folvan::ListModelPtr;
using mtest::file_of;
using Names = std::vector<std::string>;

namespace
{

// A fixed moment well in the past, so that dates built on it differ by whole seconds and are never
// shown as today or yesterday.
constexpr time_t kBase = 1300000000;

// Sets the access time along with the modification time, to whole seconds. A symbolic link is
// changed itself, not its target.
void set_mtime(const std::string &name, time_t mtime)
{
  struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
}

// Builds folders with known contents and reads a model back as lists of strings. The helpers that
// sort or ask for texts also wait for the model's background reads, so a test that wants to see
// the state before those are done has to call the model directly.
class ListModel : public mtest::VfsTest
{
protected:
  /* A folder whose files differ in every key, with ties that names decide. */
  void make_fixture()
  {
    const std::string d = dir_;
    // Sizes, modes and times are chosen together: A.txt is the smallest and most restricted file,
    // while c10 and c9 agree in size, mode and time and are told apart by name alone.
    qtest::write_file(d + "/A.txt", std::string(100, 'a'), 0600);
    qtest::write_file(d + "/b.txt", std::string(300, 'b'), 0644);
    qtest::write_file(d + "/c10", std::string(200, '\0'), 0755);
    qtest::write_file(d + "/c9", std::string(200, '\0'), 0755);
    qtest::write_file(d + "/.hidden", std::string(50, 'h'), 0644);
    ASSERT_EQ(g_mkdir((d + "/dir-small").c_str(), 0700), 0);
    ASSERT_EQ(g_mkdir((d + "/dir-big").c_str(), 0755), 0);
    /* enough long names to make the folder itself larger than one block */
    mtest::shell("cd '" + d + "/dir-big' && for i in $(seq 120); do : > " + std::string(100, 'n') +
                 "$i; done");
    // The times are set after all files exist, because creating entries in dir-big would set its
    // modification time anew.
    set_mtime(d + "/dir-small", kBase);
    set_mtime(d + "/A.txt", kBase + 1);
    set_mtime(d + "/c10", kBase + 2);
    set_mtime(d + "/c9", kBase + 2);
    set_mtime(d + "/b.txt", kBase + 3);
    set_mtime(d + "/dir-big", kBase + 4);
    set_mtime(d + "/.hidden", kBase + 5);
    struct passwd *nobody = getpwnam("nobody");
    // Giving a file away takes root. The expected orders for owner and group therefore depend on
    // who runs the test.
    if (geteuid() == 0 && nobody != nullptr) {
      ASSERT_EQ(chown((d + "/b.txt").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
  }
  // The local references to file and folder end with this function, so the model has to keep what
  // it needs by itself.
  ListModelPtr model_of(const std::string &dir)
  {
    FilePtr file = file_of(dir);
    FolderPtr folder(folvan_folder_get_for_file(file.get()));
    return ListModelPtr(folvan_list_model_new_with_folder(folder.get()));
  }
  /* Runs the main loop until the model's background reads are done. */
  static void settle(FolvanListModel *model)
  {
    ASSERT_TRUE(mtest::spin_until([&] { return !folvan_list_model_get_completing(model); }));
  }
  static void sort(FolvanListModel *model, FolvanColumn column, bool descending = false)
  {
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(model), column,
                                         descending ? GTK_SORT_DESCENDING : GTK_SORT_ASCENDING);
    // The sort may lack records that a job reads first, after which the model sorts again; rows
    // read before that could be in a provisional order.
    settle(model);
  }
  /* The statusbar text once what it asked for is read. */
  static std::string status(FolvanListModel *model, GList *selected = nullptr)
  {
    // The first text is thrown away: asking for it makes the model read the sizes and free space
    // it lacks. The second call then finds them.
    g_free(folvan_list_model_get_statusbar_text(model, selected));
    settle(model);
    folvan::CharPtr text(folvan_list_model_get_statusbar_text(model, selected));
    return text.get();
  }
  static Names rows(FolvanListModel *model, gint column = FOLVAN_COLUMN_FILE_NAME)
  {
    Names names;
    GtkTreeModel *m = GTK_TREE_MODEL(model);
    GtkTreeIter iter;
    // Walks the model through the public tree interface, as a view would. The strings obtained are
    // copies and are freed here; a null cell is made visible as "(null)".
    for (gboolean ok = gtk_tree_model_get_iter_first(m, &iter); ok;
         ok = gtk_tree_model_iter_next(m, &iter)) {
      gchar *text = nullptr;
      gtk_tree_model_get(m, &iter, column, &text, -1);
      names.emplace_back(text != nullptr ? text : "(null)");
      g_free(text);
    }
    return names;
  }
  static std::string cell(FolvanListModel *model, const char *name, gint column)
  {
    // The row is found by its file name, and since the model is a flat list, the index in the
    // names is also the row's index in the model.
    Names names = rows(model);
    auto it = std::find(names.begin(), names.end(), name);
    EXPECT_NE(it, names.end()) << name;
    GtkTreeIter iter;
    gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(model), &iter, nullptr,
                                  (gint)(it - names.begin()));
    gchar *text = nullptr;
    gtk_tree_model_get(GTK_TREE_MODEL(model), &iter, column, &text, -1);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
  }
};

TEST_F(ListModel, EveryColumnSortsBothWays)
{
  make_fixture();
  ListModelPtr model = model_of(dir_);
  // With folders kept in front, the folders would not take part in the comparison with files, and
  // their keys would go untested.
  folvan_list_model_set_folders_first(model.get(), FALSE);
  const bool nobody_owns_b = geteuid() == 0;
  const struct {
    FolvanColumn column;
    Names ascending;
  } cases[] = {
      {FOLVAN_COLUMN_NAME, {"A.txt", "b.txt", "c9", "c10", "dir-big", "dir-small"}},
      // equal sizes and equal dates go by name: c9 before c10
      {FOLVAN_COLUMN_SIZE, {"A.txt", "c9", "c10", "b.txt", "dir-small", "dir-big"}},
      {FOLVAN_COLUMN_DATE_MODIFIED, {"dir-small", "A.txt", "c9", "c10", "b.txt", "dir-big"}},
      {FOLVAN_COLUMN_PERMISSIONS, {"A.txt", "b.txt", "dir-small", "c9", "c10", "dir-big"}},
      {FOLVAN_COLUMN_MIME_TYPE, {"c9", "c10", "dir-big", "dir-small", "A.txt", "b.txt"}},
      // "application/octet-stream" (no comment) < "folder" < "plain text document"
      {FOLVAN_COLUMN_TYPE, {"c9", "c10", "dir-big", "dir-small", "A.txt", "b.txt"}},
      {FOLVAN_COLUMN_FILE_NAME, {"A.txt", "b.txt", "c10", "c9", "dir-big", "dir-small"}},
      {FOLVAN_COLUMN_OWNER, nobody_owns_b
                                ? Names{"A.txt", "c9", "c10", "dir-big", "dir-small", "b.txt"}
                                : Names{"A.txt", "b.txt", "c9", "c10", "dir-big", "dir-small"}},
      {FOLVAN_COLUMN_GROUP, nobody_owns_b
                                ? Names{"A.txt", "c9", "c10", "dir-big", "dir-small", "b.txt"}
                                : Names{"A.txt", "b.txt", "c9", "c10", "dir-big", "dir-small"}},
  };
  for (const auto &c : cases) {
    sort(model.get(), c.column);
    EXPECT_EQ(rows(model.get()), c.ascending) << "column " << c.column;
    sort(model.get(), c.column, true);
    // Descending is the exact mirror image, ties included, so c10 comes before c9 here even though
    // their sizes are equal.
    EXPECT_EQ(rows(model.get()), Names(c.ascending.rbegin(), c.ascending.rend()))
        << "column " << c.column << " descending";
    gint column;
    GtkSortType order;
    ASSERT_TRUE(
        gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(model.get()), &column, &order));
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(order, GTK_SORT_DESCENDING);
  }
  /* the file and meta-info columns are no sort columns: nothing changes */
  Names before = rows(model.get());
  sort(model.get(), FOLVAN_COLUMN_FILE, true);
  sort(model.get(), FOLVAN_COLUMN_METAINFO, true);
  EXPECT_EQ(rows(model.get()), before);
}

TEST_F(ListModel, SortingAListAndInsertingIntoItAgree)
{
  make_fixture();
  /* keys that fall at different places in every column */
  qtest::write_file(dir_ + "/.h-big", std::string(400, 'x'), 0640);
  // With 10, 250 and 400 bytes, the hidden files fall below, between and above the visible files
  // of 100 to 300 bytes.
  qtest::write_file(dir_ + "/.h-small", std::string(10, 'x'), 0755);
  qtest::write_file(dir_ + "/.h-mid", std::string(250, '\0'), 0711);
  // One time equals that of dir-small, one is later than all others and one equals that of c9 and
  // c10, so insertion also has to place rows among equal keys.
  set_mtime(dir_ + "/.h-big", kBase);
  set_mtime(dir_ + "/.h-small", kBase + 6);
  set_mtime(dir_ + "/.h-mid", kBase + 2);
  FilePtr file = file_of(dir_);
  FolderPtr folder(folvan_folder_get_for_file(file.get()));
  // Ten columns, two directions and two folder settings give 40 comparisons, all on the same
  // folder object.
  for (FolvanColumn column : {FOLVAN_COLUMN_NAME, FOLVAN_COLUMN_SIZE, FOLVAN_COLUMN_DATE_MODIFIED,
                              FOLVAN_COLUMN_DATE_ACCESSED, FOLVAN_COLUMN_PERMISSIONS,
                              FOLVAN_COLUMN_OWNER, FOLVAN_COLUMN_GROUP, FOLVAN_COLUMN_MIME_TYPE,
                              FOLVAN_COLUMN_TYPE, FOLVAN_COLUMN_FILE_NAME}) {
    for (bool descending : {false, true}) {
      for (gboolean folders_first : {(gboolean)FALSE, (gboolean)TRUE}) {
        /* all rows sorted as one list, against the hidden ones inserted one by one */
        ListModelPtr whole(folvan_list_model_new()), inserted(folvan_list_model_new());
        for (FolvanListModel *m : {whole.get(), inserted.get()}) {
          sort(m, column, descending);
          folvan_list_model_set_folders_first(m, folders_first);
        }
        // Here hidden files are allowed before the folder is set, so all rows are sorted together.
        // The other model gets its folder first and has to fit the hidden files into rows that are
        // already sorted.
        folvan_list_model_set_show_hidden(whole.get(), TRUE);
        folvan_list_model_set_folder(whole.get(), folder.get());
        folvan_list_model_set_folder(inserted.get(), folder.get());
        folvan_list_model_set_show_hidden(inserted.get(), TRUE);
        // Both models may still be reading records, and each has its final order only when its own
        // job is done.
        settle(whole.get());
        settle(inserted.get());
        EXPECT_EQ(rows(inserted.get()), rows(whole.get()))
            << "column " << column << (descending ? " descending" : "")
            << (folders_first ? " folders first" : "");
      }
    }
  }
}

// A click on a header mostly comes from the name order, and the model then breaks the key's
// ties by the rows' old positions: the result must be the order a fresh sort gives.
TEST_F(ListModel, ReSortingFromTheNameOrderBreaksTiesAsAFreshSort)
{
  make_fixture();
  /* one size, mode and time for names that differ in case and in their numbers */
  for (const char *name : {"t", "T", "t2", "T10", "t1", "\xc3\xa9t\xc3\xa9", "Tt"}) {
    qtest::write_file(dir_ + "/" + name, std::string(200, '\0'), 0755);
    set_mtime(dir_ + "/" + name, kBase + 2);
  }
  FilePtr file = file_of(dir_);
  FolderPtr folder(folvan_folder_get_for_file(file.get()));
  for (FolvanColumn column : {FOLVAN_COLUMN_SIZE, FOLVAN_COLUMN_DATE_MODIFIED,
                              FOLVAN_COLUMN_PERMISSIONS, FOLVAN_COLUMN_OWNER, FOLVAN_COLUMN_NAME})
    for (bool from_descending : {false, true})
      for (bool descending : {false, true})
        for (gboolean folders_first : {(gboolean)FALSE, (gboolean)TRUE})
          for (gboolean case_sensitive : {(gboolean)FALSE, (gboolean)TRUE}) {
            ListModelPtr clicked(folvan_list_model_new()), fresh(folvan_list_model_new());
            for (FolvanListModel *m : {clicked.get(), fresh.get()}) {
              folvan_list_model_set_folders_first(m, folders_first);
              folvan_list_model_set_case_sensitive(m, case_sensitive);
            }
            // The name order is set before the folder, so the rows are already sorted by name when
            // the column under test is chosen.
            sort(clicked.get(), FOLVAN_COLUMN_NAME, from_descending);
            folvan_list_model_set_folder(clicked.get(), folder.get());
            settle(clicked.get());
            sort(clicked.get(), column, descending);
            // This model gets its column while it is still empty and so has no earlier order to
            // lean on.
            sort(fresh.get(), column, descending);
            folvan_list_model_set_folder(fresh.get(), folder.get());
            settle(fresh.get());
            EXPECT_EQ(rows(clicked.get()), rows(fresh.get()))
                << "column " << column << (from_descending ? " from names descending" : "")
                << (descending ? " descending" : "") << (folders_first ? " folders first" : "")
                << (case_sensitive ? " case-sensitive" : "");
          }
}

TEST_F(ListModel, FoldersStayFirstInBothOrders)
{
  make_fixture();
  ListModelPtr model = model_of(dir_);
  ASSERT_TRUE(folvan_list_model_get_folders_first(model.get())) << "the default";
  sort(model.get(), FOLVAN_COLUMN_SIZE, true);
  // The direction applies within the folders and within the files, but not between the two groups:
  // dir-big leads the folders and b.txt, with 300 bytes, the files.
  EXPECT_EQ(rows(model.get()), (Names{"dir-big", "dir-small", "b.txt", "c10", "c9", "A.txt"}));
  sort(model.get(), FOLVAN_COLUMN_NAME);
  EXPECT_EQ(rows(model.get()), (Names{"dir-big", "dir-small", "A.txt", "b.txt", "c9", "c10"}));
  folvan_list_model_set_folders_first(model.get(), FALSE);
  // Turning the setting off sorts again at once; the name order needs nothing from the disk, so
  // nothing is waited for.
  EXPECT_EQ(rows(model.get()), (Names{"A.txt", "b.txt", "c9", "c10", "dir-big", "dir-small"}));
}

TEST_F(ListModel, ReorderingsAreAnnouncedAsPermutations)
{
  make_fixture();
  ListModelPtr model = model_of(dir_);
  // Without this, the sort below could happen twice, once with the records at hand and again after
  // the job, and the count of one would fail.
  status(model.get()); /* records complete: one sort, one reordering */
  struct Seen {
    std::vector<gint> new_order;
    int times = 0;
  } seen;
  g_signal_connect(
      model.get(), "rows-reordered",
      G_CALLBACK(+[](GtkTreeModel *m, GtkTreePath *, GtkTreeIter *, gint *order, Seen *s) {
        // The signal passes the array without its length, which is the number of rows. It is
        // copied because it belongs to the emitter and need not outlive the handler.
        s->new_order.assign(order, order + gtk_tree_model_iter_n_children(m, nullptr));
        s->times++;
      }),
      &seen);
  Names before = rows(model.get());
  sort(model.get(), FOLVAN_COLUMN_DATE_MODIFIED, true);
  ASSERT_EQ(seen.times, 1);
  Names after = rows(model.get());
  // Entry i holds the old position of the row that is now at i. The folders stay in front and the
  // files turn from A.txt, b.txt, c9, c10 to b.txt, c10, c9, A.txt, which makes the array 0, 1, 3,
  // 5, 4, 2.
  for (gsize i = 0; i < after.size(); i++)
    EXPECT_EQ(after[i], before[(gsize)seen.new_order[i]]) << i;
  sort(model.get(), FOLVAN_COLUMN_DATE_MODIFIED, true);
  EXPECT_EQ(seen.times, 1) << "the same order again does nothing";
}

TEST_F(ListModel, NaturalOrderIsTheFoldersReadingOrder)
{
  for (const char *n : {"m", "z", "a", "k", "b"})
    qtest::write_file(dir_ + "/" + n, "");
  // With -U, ls prints the entries unsorted, as the folder is read, which is the order the model
  // is expected to show.
  qtest::Result ls = qtest::run({"ls", "-U", dir_});
  Names reading;
  // The output ends with a newline, so splitting leaves an empty last piece, which the loop skips.
  folvan::StrvPtr lines(g_strsplit(ls.out.c_str(), "\n", -1));
  for (gchar **l = lines.get(); *l != nullptr; l++)
    if (**l != '\0')
      reading.emplace_back(*l);
  ASSERT_EQ(reading.size(), 5u);

  ListModelPtr model(folvan_list_model_new());
  // Chosen before the folder is set, so the rows never pass through another order first.
  sort(model.get(), FOLVAN_COLUMN_NONE);
  FilePtr file = file_of(dir_);
  FolderPtr folder(folvan_folder_get_for_file(file.get()));
  folvan_list_model_set_folder(model.get(), folder.get());
  EXPECT_EQ(rows(model.get()), reading);
  /* back and forth: the reading order comes back, and new files come last */
  sort(model.get(), FOLVAN_COLUMN_NAME);
  EXPECT_EQ(rows(model.get()), (Names{"a", "b", "k", "m", "z"}));
  // The model has to remember the reading order through the sort by name, as the rows themselves
  // no longer show it.
  sort(model.get(), FOLVAN_COLUMN_NONE);
  EXPECT_EQ(rows(model.get()), reading);
  // On disk the new entry may land anywhere among the others; the model nevertheless appends it,
  // so no existing row moves.
  qtest::write_file(dir_ + "/c", "");
  ASSERT_TRUE(mtest::spin_until([&] { return folvan_list_model_get_num_files(model.get()) == 6; }));
  reading.push_back("c");
  EXPECT_EQ(rows(model.get()), reading);
}

TEST_F(ListModel, NewFilesGoToTheirSortedPlaces)
{
  for (const char *n : {"a", "c", "e"})
    qtest::write_file(dir_ + "/" + n, "");
  ListModelPtr model = model_of(dir_);
  std::vector<gint> positions;
  g_signal_connect(
      model.get(), "row-inserted",
      G_CALLBACK(+[](GtkTreeModel *, GtkTreePath *p, GtkTreeIter *, std::vector<gint> *v) {
        v->push_back(gtk_tree_path_get_indices(p)[0]);
      }),
      &positions);
  qtest::write_file(dir_ + "/d", "");
  ASSERT_TRUE(mtest::spin_until([&] { return positions.size() == 1; }));
  // Between c at 1 and e, which moves from 2 to 3.
  EXPECT_EQ(positions, std::vector<gint>{2});
  qtest::write_file(dir_ + "/b", "");
  qtest::write_file(dir_ + "/f", "");
  ASSERT_TRUE(mtest::spin_until([&] { return positions.size() == 3; }));
  EXPECT_EQ(rows(model.get()), (Names{"a", "b", "c", "d", "e", "f"}));
  // Sorted because the test is about the places, not about the order of the announcements. The 5
  // for f already counts b, which went in at 1; without b, f would be at 4.
  std::sort(positions.begin(), positions.end());
  EXPECT_EQ(positions, (std::vector<gint>{1, 2, 5}));

  /* into an empty model: every row at its final place, announced there */
  std::string empty = dir_ + "/sub";
  ASSERT_EQ(g_mkdir(empty.c_str(), 0755), 0);
  ListModelPtr other = model_of(empty);
  std::vector<gint> later;
  g_signal_connect(
      other.get(), "row-inserted",
      G_CALLBACK(+[](GtkTreeModel *m, GtkTreePath *p, GtkTreeIter *i, std::vector<gint> *v) {
        GtkTreeIter check;
        // During the signal the model must already answer for the new row: its path has to lead to
        // the same row as the iterator that was passed.
        EXPECT_TRUE(gtk_tree_model_get_iter(m, &check, p));
        EXPECT_EQ(check.user_data, i->user_data);
        v->push_back(gtk_tree_path_get_indices(p)[0]);
      }),
      &later);
  // Created against the alphabetical order, so that appending the rows as they come would give y
  // before x.
  mtest::shell("cd '" + empty + "' && : > y && : > x");
  ASSERT_TRUE(mtest::spin_until([&] { return later.size() == 2; }));
  EXPECT_EQ(rows(other.get()), (Names{"x", "y"}));
}

TEST_F(ListModel, HiddenFilesComeAndGoAtTheirPlaces)
{
  for (const char *n : {"a", "c", ".b", "d~", ".e"})
    qtest::write_file(dir_ + "/" + n, "");
  ListModelPtr model = model_of(dir_);
  folvan_list_model_set_folders_first(model.get(), FALSE);
  Names shown = rows(model.get());
  // A trailing tilde hides a file just as a leading dot does, so d~ is absent here.
  EXPECT_EQ(shown, (Names{"a", "c"}));
  int notified = 0;
  g_signal_connect(model.get(), "notify::num-files",
                   G_CALLBACK(+[](GObject *, GParamSpec *, int *n) { (*n)++; }), &notified);
  folvan_list_model_set_show_hidden(model.get(), TRUE);
  EXPECT_EQ(rows(model.get()), (Names{".b", ".e", "a", "c", "d~"}));
  EXPECT_EQ(folvan_list_model_get_num_files(model.get()), 5);
  // Three rows have appeared, but the property is announced once for the whole change.
  EXPECT_EQ(notified, 1);
  folvan_list_model_set_show_hidden(model.get(), FALSE);
  EXPECT_EQ(rows(model.get()), shown);
  /* a hidden file that goes while hidden goes quietly */
  g_unlink((dir_ + "/.b").c_str());
  // The removal of a hidden file changes neither the rows nor their number, so the test waits
  // until the file cache no longer knows the path.
  ASSERT_TRUE(mtest::spin_until(
      [&] { return folvan_file_cache_lookup(mtest::path_of(dir_ + "/.b").get()) == nullptr; }));
  // The model must have dropped the file from its hidden ones as well, otherwise .b would come
  // back here.
  folvan_list_model_set_show_hidden(model.get(), TRUE);
  EXPECT_EQ(rows(model.get()), (Names{".e", "a", "c", "d~"}));
}

TEST_F(ListModel, NamesEqualButForCaseHaveAFixedOrder)
{
  for (const char *n : {"readme", "README", "Readme", "other"})
    qtest::write_file(dir_ + "/" + n, "");
  ListModelPtr model = model_of(dir_);
  // With case taken into account, capitals sort before small letters, so other stands between
  // Readme and readme.
  EXPECT_EQ(rows(model.get()), (Names{"README", "Readme", "other", "readme"}));
  folvan_list_model_set_case_sensitive(model.get(), FALSE);
  // The three spellings now compare as equal, and the case-sensitive order decides among them.
  // Without such a second key their order would depend on how they came in.
  EXPECT_EQ(rows(model.get()), (Names{"other", "README", "Readme", "readme"}));
  sort(model.get(), FOLVAN_COLUMN_NAME, true);
  EXPECT_EQ(rows(model.get()), (Names{"readme", "Readme", "README", "other"}));
}

TEST_F(ListModel, CellTexts)
{
  make_fixture();
  qtest::write_file(dir_ + "/target.txt", "abc");
  ASSERT_EQ(symlink("target.txt", (dir_ + "/link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir_ + "/broken").c_str()), 0);
  ListModelPtr model = model_of(dir_);
  // The ISO style has a fixed format, so the expected text does not depend on today's date.
  folvan_list_model_set_date_style(model.get(), FOLVAN_DATE_STYLE_ISO);
  struct passwd *me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  const std::string gecos = me->pw_gecos != nullptr ? std::string(me->pw_gecos) : "";
  // The owner is shown as the full name followed by the account name in brackets. The full name is
  // the part of the gecos field before the first comma: "Build User,,," for the account build
  // gives "Build User (build)". With an empty field the account name stands alone.
  const std::string owner = gecos.empty()
                                ? std::string(me->pw_name)
                                : gecos.substr(0, gecos.find(',')) + " (" + me->pw_name + ")";
  char date[32];
  // The modification time that the fixture gave to A.txt.
  time_t t = kBase + 1;
  strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", localtime(&t));
  // A link shows the size of its target: 3 bytes for "abc", whereas the link's own text,
  // target.txt, has 10. A broken link says so in place of a type.
  const struct {
    const char *file;
    FolvanColumn column;
    std::string text;
  } cases[] = {
      {"A.txt", FOLVAN_COLUMN_NAME, "A.txt"},
      {"A.txt", FOLVAN_COLUMN_SIZE, "100 B"},
      {"A.txt", FOLVAN_COLUMN_PERMISSIONS, "-rw-------"},
      {"A.txt", FOLVAN_COLUMN_MIME_TYPE, "text/plain"},
      {"A.txt", FOLVAN_COLUMN_TYPE, "plain text document"},
      {"A.txt", FOLVAN_COLUMN_DATE_MODIFIED, date},
      {"A.txt", FOLVAN_COLUMN_OWNER, owner},
      {"A.txt", FOLVAN_COLUMN_GROUP, getgrgid(getegid())->gr_name},
      {"A.txt", FOLVAN_COLUMN_METAINFO, "100 B"},
      {"dir-small", FOLVAN_COLUMN_TYPE, "folder"},
      {"dir-small", FOLVAN_COLUMN_PERMISSIONS, "drwx------"},
      {"link", FOLVAN_COLUMN_TYPE, "link to plain text document"},
      {"link", FOLVAN_COLUMN_SIZE, "3 B"},
      {"broken", FOLVAN_COLUMN_TYPE, "broken link"},
      {"c9", FOLVAN_COLUMN_NONE, "c9"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(cell(model.get(), c.file, c.column), c.text) << c.file << " column " << c.column;
  GtkTreeIter iter;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(GTK_TREE_MODEL(model.get()), &iter));
  FolvanFile *file = nullptr;
  // The file column hands out a reference that the caller has to give back, which happens below.
  gtk_tree_model_get(GTK_TREE_MODEL(model.get()), &iter, FOLVAN_COLUMN_FILE, &file, -1);
  ASSERT_TRUE(FOLVAN_IS_FILE(file));
  g_object_unref(file);
}

TEST_F(ListModel, DateStylesAndTheirAnnouncement)
{
  qtest::write_file(dir_ + "/old", "");
  qtest::write_file(dir_ + "/yesterday", "");
  qtest::write_file(dir_ + "/today", "");
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  // On the first of a month this makes day 0, which mktime turns into the last day of the month
  // before.
  tm.tm_mday -= 1;
  tm.tm_hour = 12;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  // Lets mktime find out whether daylight saving time applied on that day. Together with the hour
  // set to noon, this keeps the result on the intended date.
  tm.tm_isdst = -1;
  time_t yesterday = mktime(&tm);
  set_mtime(dir_ + "/yesterday", yesterday);
  set_mtime(dir_ + "/old", kBase);
  ListModelPtr model = model_of(dir_);
  int changed = 0;
  g_signal_connect(
      model.get(), "row-changed",
      G_CALLBACK(+[](GtkTreeModel *, GtkTreePath *, GtkTreeIter *, int *n) { (*n)++; }), &changed);
  // No style has been set yet, so these are the texts of the default one, which names the day
  // without a time.
  EXPECT_EQ(cell(model.get(), "yesterday", FOLVAN_COLUMN_DATE_MODIFIED), "Yesterday");
  EXPECT_EQ(cell(model.get(), "today", FOLVAN_COLUMN_DATE_MODIFIED), "Today");
  char x[64], expected_old[64];
  struct tm old_tm;
  time_t old = kBase;
  localtime_r(&old, &old_tm);
  // The same locale format as the model is expected to use, so the test holds in any locale.
  strftime(expected_old, sizeof expected_old, "%x", &old_tm);
  EXPECT_EQ(cell(model.get(), "old", FOLVAN_COLUMN_DATE_MODIFIED), expected_old);

  folvan_list_model_set_date_style(model.get(), FOLVAN_DATE_STYLE_SHORT);
  // No file has changed, but the text of each of the three date cells has, so views must be told
  // to draw the rows again.
  EXPECT_EQ(changed, 3) << "every row is announced";
  localtime_r(&yesterday, &tm);
  strftime(x, sizeof x, "%X", &tm);
  EXPECT_EQ(cell(model.get(), "yesterday", FOLVAN_COLUMN_DATE_MODIFIED),
            std::string("Yesterday at ") + x);
  folvan_list_model_set_date_style(model.get(), FOLVAN_DATE_STYLE_SHORT);
  EXPECT_EQ(changed, 3) << "no change, no announcement";

  /* days of this week by name, older ones by date, 0 is unknown */
  gchar *text = folvan_date_to_string(now - 3 * 86400, FOLVAN_DATE_STYLE_SIMPLE);
  char weekday[64];
  time_t three = now - 3 * 86400;
  localtime_r(&three, &tm);
  strftime(weekday, sizeof weekday, "%A", &tm);
  EXPECT_STREQ(text, weekday);
  g_free(text);
  text = folvan_date_to_string(0, FOLVAN_DATE_STYLE_LONG);
  EXPECT_STREQ(text, "Unknown");
  g_free(text);
  // Five days ahead is near enough for a weekday name to be mistaken for the past week's, so the
  // full date is expected.
  text = folvan_date_to_string(now + 5 * 86400, FOLVAN_DATE_STYLE_SIMPLE);
  localtime_r(&now, &tm);
  time_t later = now + 5 * 86400;
  localtime_r(&later, &tm);
  strftime(x, sizeof x, "%x", &tm);
  EXPECT_STREQ(text, x) << "days in the future show their date";
  g_free(text);
}

TEST_F(ListModel, StatusbarTexts)
{
  // A folder of its own, so that the counts do not depend on anything else in the test folder.
  std::string d = dir_ + "/status";
  ASSERT_EQ(g_mkdir(d.c_str(), 0755), 0);
  ListModelPtr model = model_of(d);
  std::string text = status(model.get());
  // The free space belongs to the machine, so the pattern fixes its form and not its value. An
  // empty folder shows no total.
  EXPECT_TRUE(std::regex_match(text, std::regex("0 items, Free space: [0-9.]+ [kMG]?B"))) << text;

  qtest::write_file(d + "/a.txt", std::string(1000, 'x'));
  qtest::write_file(d + "/b.txt", std::string(1000, 'x'));
  qtest::write_file(d + "/empty1", "");
  qtest::write_file(d + "/empty2", "");
  ASSERT_EQ(symlink("a.txt", (d + "/link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (d + "/broken").c_str()), 0);
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 3);
  gdk_pixbuf_fill(pixbuf, 0);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, (d + "/pic.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
  // Seven entries: two texts, two empty files, two links and the picture. The broken link is
  // counted too.
  ASSERT_TRUE(mtest::spin_until([&] { return folvan_list_model_get_num_files(model.get()) == 7; }));
  text = status(model.get());
  EXPECT_TRUE(
      std::regex_match(text, std::regex("7 items \\([0-9.]+ kB\\), Free space: [0-9.]+ [kMG]?B")))
      << text;

  /* the total follows records that change, and those completed by a cell */
  qtest::write_file(d + "/b.txt", std::string(1000 + 2 * 1024 * 1024, 'x'));
  FilePtr b = file_of(d + "/b.txt");
  folvan_file_reload(b.get());
  text = status(model.get());
  EXPECT_TRUE(g_str_has_prefix(text.c_str(), "7 items (2.0 MB), ")) << text;
  std::string d2 = dir_ + "/status2";
  ASSERT_EQ(g_mkdir(d2.c_str(), 0755), 0);
  qtest::write_file(d2 + "/one", std::string(1024, 'x'));
  qtest::write_file(d2 + "/two", std::string(1024, 'x'));
  ListModelPtr fresh = model_of(d2);
  // Reading the cells completes the records one at a time, by another way than the statusbar's
  // job. Both sizes must still enter the total, and just once: 2048 bytes, shown as 2.0 kB.
  EXPECT_EQ(cell(fresh.get(), "one", FOLVAN_COLUMN_SIZE), "1024 B");
  EXPECT_EQ(cell(fresh.get(), "two", FOLVAN_COLUMN_SIZE), "1024 B");
  text = status(fresh.get());
  EXPECT_TRUE(g_str_has_prefix(text.c_str(), "2 items (2.0 kB), ")) << text;

  // Turns names into the list of row paths that a view would pass as its selection. The list stays
  // the caller's, so it is freed here with its paths after the text has been asked for.
  auto selected = [&](std::vector<const char *> names) {
    Names all = rows(model.get());
    GList *paths = nullptr;
    for (const char *n : names) {
      gint i = (gint)(std::find(all.begin(), all.end(), n) - all.begin());
      paths = g_list_append(paths, gtk_tree_path_new_from_indices(i, -1));
    }
    std::string result = status(model.get(), paths);
    g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return result;
  };
  EXPECT_EQ(selected({"a.txt"}), "\"a.txt\" (1000 B) plain text document");
  // Size and type come from the target, with the type marked as a link; the 1000 bytes are those
  // of a.txt.
  EXPECT_EQ(selected({"link"}), "\"link\" (1000 B) link to plain text document");
  EXPECT_EQ(selected({"broken"}), "\"broken\" broken link");
  // For a picture, its width and height are added, here those of the 2 × 3 image saved above.
  EXPECT_TRUE(g_str_has_suffix(selected({"pic.png"}).c_str(), "PNG image, Image Size: 2x3"))
      << selected({"pic.png"});
  // The link counts with the size of its target, so the sum is 2000 bytes, or 1.95 kB, rounded to
  // 2.0. A sum of zero, as in the next case, is left out altogether.
  EXPECT_EQ(selected({"a.txt", "link"}), "2 items selected (2.0 kB)");
  EXPECT_EQ(selected({"empty1", "empty2"}), "2 items selected");
}

// Re-sorting and the statusbar's counts run on the main thread and must not wait for the disk:
// the records they lack are read by a job, and the answers follow when it is done. A file
// that vanished before its record was read leaves the count of the others, and no job again.
TEST_F(ListModel, SortingAndCountingLeaveTheDiskToAJob)
{
  const std::string d = dir_ + "/sizes";
  ASSERT_EQ(g_mkdir(d.c_str(), 0755), 0);
  const struct {
    const char *name;
    size_t size;
  } files[] = {{"big", 3000}, {"small", 10}, {"mid", 500}, {"gone", 7000}};
  for (const auto &f : files)
    qtest::write_file(d + "/" + f.name, std::string(f.size, 'x'));
  ListModelPtr model = model_of(d);
  folvan_list_model_set_folders_first(model.get(), FALSE);
  ASSERT_EQ(folvan_list_model_get_num_files(model.get()), 4);
  // Removed after the model has listed it but before its size was read, so the job will meet a
  // name without a file.
  ASSERT_EQ(unlink((d + "/gone").c_str()), 0);

  // The counter is compared twice below and must not move, even once the job has read the sizes:
  // it shows reads made on the calling side.
  const guint64 examined = folvan_vfs_info_get_n_examined();
  // Called directly instead of through the sort helper, which would wait for the job and hide the
  // state in between.
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(model.get()), FOLVAN_COLUMN_SIZE,
                                       GTK_SORT_DESCENDING);
  EXPECT_TRUE(folvan_list_model_get_completing(model.get())) << "the sizes are read meanwhile";
  folvan::CharPtr early(folvan_list_model_get_statusbar_text(model.get(), nullptr));
  EXPECT_STREQ(early.get(), "4 items") << "neither total nor free space known yet";
  GList *two = g_list_append(g_list_append(nullptr, gtk_tree_path_new_from_indices(0, -1)),
                             gtk_tree_path_new_from_indices(1, -1));
  folvan::CharPtr early_selected(folvan_list_model_get_statusbar_text(model.get(), two));
  // The number of selected rows is known without any record; their total is left out until the
  // sizes are there.
  EXPECT_STREQ(early_selected.get(), "2 items selected");
  EXPECT_EQ(folvan_vfs_info_get_n_examined(), examined);

  settle(model.get());
  Names order = rows(model.get());
  // Whether the folder has already noticed the removal is a matter of timing, so the vanished file
  // may or may not still have a row. For the same reason the pattern below accepts 3 or 4 items.
  order.erase(std::remove(order.begin(), order.end(), "gone"), order.end());
  EXPECT_EQ(order, (Names{"big", "mid", "small"})) << "sorted again once the sizes were read";
  folvan::CharPtr counted(folvan_list_model_get_statusbar_text(model.get(), nullptr));
  // 3000, 10 and 500 bytes make 3510, which is 3.4 kB; the 7000 bytes of the vanished file must
  // not be in it.
  EXPECT_TRUE(std::regex_match(
      counted.get(), std::regex("[34] items \\(3\\.4 kB\\), Free space: [0-9.]+ [kMG]?B")))
      << counted.get();
  EXPECT_FALSE(folvan_list_model_get_completing(model.get()))
      << "an unreadable record is not asked for again and again";

  /* with the records at hand, every order and count comes from them alone */
  sort(model.get(), FOLVAN_COLUMN_DATE_MODIFIED);
  folvan_list_model_set_folders_first(model.get(), TRUE);
  sort(model.get(), FOLVAN_COLUMN_SIZE);
  g_free(folvan_list_model_get_statusbar_text(model.get(), nullptr));
  // The paths are mere positions, so the selection made before the sorting can be used again; it
  // now stands for whichever rows are in the first two places.
  g_free(folvan_list_model_get_statusbar_text(model.get(), two));
  EXPECT_EQ(folvan_vfs_info_get_n_examined(), examined);
  g_list_free_full(two, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
}

TEST_F(ListModel, TheTreeModelInterface)
{
  for (const char *n : {"a", "b", "c", "d"})
    qtest::write_file(dir_ + "/" + n, "");
  ListModelPtr model = model_of(dir_);
  GtkTreeModel *m = GTK_TREE_MODEL(model.get());
  // The persist flag promises that an iterator outlives changes to other rows, which is tested
  // further down.
  EXPECT_EQ(gtk_tree_model_get_flags(m), GTK_TREE_MODEL_ITERS_PERSIST | GTK_TREE_MODEL_LIST_ONLY);
  EXPECT_EQ(gtk_tree_model_get_n_columns(m), 13);
  EXPECT_EQ(gtk_tree_model_get_column_type(m, FOLVAN_COLUMN_FILE), FOLVAN_TYPE_FILE);
  EXPECT_EQ(gtk_tree_model_get_column_type(m, FOLVAN_COLUMN_SIZE), G_TYPE_STRING);
  EXPECT_EQ(gtk_tree_model_iter_n_children(m, nullptr), 4);
  GtkTreeIter iter, child;
  for (gint i = 0; i < 4; i++) {
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(m, &iter, nullptr, i));
    GtkTreePath *path = gtk_tree_model_get_path(m, &iter);
    EXPECT_EQ(gtk_tree_path_get_indices(path)[0], i);
    GtkTreeIter again;
    ASSERT_TRUE(gtk_tree_model_get_iter(m, &again, path));
    // The iterator's user_data identifies the row, so equal values mean that index and path lead
    // to the same one.
    EXPECT_EQ(again.user_data, iter.user_data);
    gtk_tree_path_free(path);
    // A list has rows at the top level alone: no row has children or a parent, although the root
    // itself reports four.
    EXPECT_FALSE(gtk_tree_model_iter_has_child(m, &iter));
    EXPECT_EQ(gtk_tree_model_iter_n_children(m, &iter), 0);
    EXPECT_FALSE(gtk_tree_model_iter_children(m, &child, &iter));
    EXPECT_FALSE(gtk_tree_model_iter_parent(m, &child, &iter));
  }
  // The indices run from 0 to 3, so 4 is the first one past the end.
  EXPECT_FALSE(gtk_tree_model_iter_nth_child(m, &iter, nullptr, 4));
  // A path of two levels has to be refused even though its first index is valid.
  GtkTreePath *deep = gtk_tree_path_new_from_indices(0, 0, -1);
  EXPECT_FALSE(gtk_tree_model_get_iter(m, &iter, deep));
  gtk_tree_path_free(deep);

  /* an iterator stays good while its row exists, through reorderings */
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(m, &iter, nullptr, 1));
  sort(model.get(), FOLVAN_COLUMN_NAME, true);
  FilePtr file(folvan_list_model_get_file(model.get(), &iter));
  EXPECT_STREQ(folvan_file_get_name(file.get()), "b");
  GtkTreePath *path = gtk_tree_model_get_path(m, &iter);
  EXPECT_EQ(gtk_tree_path_get_indices(path)[0], 2);
  gtk_tree_path_free(path);

  /* no drops onto rows */
  GtkTreePath *first = gtk_tree_path_new_first();
  GtkSelectionData data = {};
  EXPECT_FALSE(gtk_tree_drag_dest_row_drop_possible(GTK_TREE_DRAG_DEST(m), first, &data));
  gtk_tree_path_free(first);
  EXPECT_FALSE(gtk_tree_sortable_has_default_sort_func(GTK_TREE_SORTABLE(m)));
}

TEST_F(ListModel, PathsForFilesAndPatternsLastRowFirst)
{
  for (const char *n : {"x1.png", "x2.txt", "y.png", "z.png"})
    qtest::write_file(dir_ + "/" + n, "");
  ListModelPtr model = model_of(dir_);
  // Turns a list of paths into positions and frees both the list and the paths, so each result can
  // be passed straight in.
  auto positions = [](GList *paths) {
    std::vector<gint> v;
    for (GList *l = paths; l != nullptr; l = l->next)
      v.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath *>(l->data))[0]);
    g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    return v;
  };
  // The rows are x1.png, x2.txt, y.png and z.png at 0 to 3; the matching ones are returned from
  // the last to the first.
  EXPECT_EQ(positions(folvan_list_model_get_paths_for_pattern(model.get(), "*.png")),
            (std::vector<gint>{3, 2, 0}));
  EXPECT_EQ(positions(folvan_list_model_get_paths_for_pattern(model.get(), "x?.*")),
            (std::vector<gint>{1, 0}));
  EXPECT_EQ(positions(folvan_list_model_get_paths_for_pattern(model.get(), "*.PNG")),
            std::vector<gint>{})
      << "patterns are case-sensitive";
  FilePtr z = file_of(dir_ + "/z.png"), x = file_of(dir_ + "/x1.png");
  // Given in ascending order on purpose: the result follows the rows from the end, not the order
  // of the request. The list borrows the files, so later just the list itself is freed.
  GList *files = g_list_append(g_list_append(nullptr, x.get()), z.get());
  EXPECT_EQ(positions(folvan_list_model_get_paths_for_files(model.get(), files)),
            (std::vector<gint>{3, 0}));
  g_list_free(files);
}

TEST_F(ListModel, AFolderErrorIsPassedOnAndEmptiesTheModel)
{
  qtest::write_file(dir_ + "/a", "");
  ListModelPtr model = model_of(dir_);
  // Borrowed, not owned: the model lets go of its folder during the error below, so the pointer is
  // not used after the emission.
  FolvanFolder *folder = folvan_list_model_get_folder(model.get());
  const GError *seen = nullptr;
  // The handler keeps the bare pointer, which is enough to check that the folder's own error
  // object is passed on. It stays valid because the test frees the error at the very end.
  g_signal_connect(
      model.get(), "error",
      G_CALLBACK(+[](FolvanListModel *, const GError *e, const GError **s) { *s = e; }), &seen);
  GError *error = g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_IO, "broken");
  g_signal_emit_by_name(folder, "error", error);
  EXPECT_EQ(seen, error);
  // The model must already be without folder and rows when the emission returns, with no turn of
  // the main loop in between.
  EXPECT_EQ(folvan_list_model_get_folder(model.get()), nullptr);
  EXPECT_EQ(folvan_list_model_get_num_files(model.get()), 0);
  g_error_free(error);
}

TEST_F(ListModel, OutsideSortFunctionsArePlainlyRefused)
{
  // In this style the child process starts the test program afresh instead of going on from a
  // fork, which matters because the libraries in use may have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The model is created inside the statement, so it exists in the dying child process alone. The
  // message is matched against what the child writes to stderr.
  EXPECT_DEATH(
      {
        ListModelPtr model(folvan_list_model_new());
        gtk_tree_sortable_set_sort_func(
            GTK_TREE_SORTABLE(model.get()), 0,
            [](GtkTreeModel *, GtkTreeIter *, GtkTreeIter *, gpointer) { return 0; }, nullptr,
            nullptr);
      },
      "FolvanListModel has sorting facilities built-in!");
  // The default sort function is a separate entry of the sortable interface and has to refuse in
  // the same way.
  EXPECT_DEATH(
      {
        ListModelPtr model(folvan_list_model_new());
        gtk_tree_sortable_set_default_sort_func(
            GTK_TREE_SORTABLE(model.get()),
            [](GtkTreeModel *, GtkTreeIter *, GtkTreeIter *, gpointer) { return 0; }, nullptr,
            nullptr);
      },
      "FolvanListModel has sorting facilities built-in!");
}

} // namespace
