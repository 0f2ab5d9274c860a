// The shared column model of the detailed list: what it reads from the three preferences
// (hostile entries included), what it writes back and announces, the rows the column editor
// lists, and one model for the whole process that comes back after the last holder left.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/model/folvan-column-model.h"
#include "gui/model/folvan-preferences.h"
#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-vfs.h"

namespace
{

using Model = folvan::ObjectPtr<FolvanColumnModel>;
using Preferences = folvan::ObjectPtr<FolvanPreferences>;

// The preferences file below the sandbox home. Each test starts with it deleted, and load() writes
// it anew.
std::string rc_file() { return qtest::home() + "/.config/Folvan/folvanrc"; }

// g_object_get hands back its own copy of a string property, which is freed here. A property that
// is null reads as an empty string.
std::string pref(FolvanPreferences *prefs, const char *name)
{
  gchar *text = nullptr;
  g_object_get(prefs, name, &text, nullptr);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

// Indexed by position: entry 0 is the column shown first. visible_of and widths_of walk the column
// values instead, so their results do not depend on the order.
std::vector<gint> order_of(FolvanColumnModel *model)
{
  std::vector<gint> out;
  for (gint p = 0; p < FOLVAN_N_VISIBLE_COLUMNS; ++p)
    out.push_back(folvan_column_model_get_column_at(model, p));
  return out;
}

// Ascending by column value whatever the display order, so the default set of name, size, type and
// date modified reads {1, 4, 7, 8}.
std::vector<gint> visible_of(FolvanColumnModel *model)
{
  std::vector<gint> out;
  for (gint c = 0; c < FOLVAN_N_VISIBLE_COLUMNS; ++c)
    if (folvan_column_model_get_column_visible(model, FolvanColumn(c)))
      out.push_back(c);
  return out;
}

// Entry n is the width of the column whose value is n; the name column, value 4, is therefore the
// fifth entry.
std::vector<gint> widths_of(FolvanColumnModel *model)
{
  std::vector<gint> out;
  for (gint c = 0; c < FOLVAN_N_VISIBLE_COLUMNS; ++c)
    out.push_back(folvan_column_model_get_column_width(model, FolvanColumn(c)));
  return out;
}

/* The titles of the tree model's rows, "-" marking the hidden and "!" the fixed ones. */
std::string rows_of(FolvanColumnModel *model)
{
  std::string out;
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(model), &iter); ok;
       ok = gtk_tree_model_iter_next(GTK_TREE_MODEL(model), &iter)) {
    gchar *title = nullptr;
    gboolean mutable_ = FALSE, visible = FALSE;
    // The title comes back as a new string to be freed after each row; the two flags are plain
    // values. A hidden row that was also fixed would read "-!" before its title.
    gtk_tree_model_get(GTK_TREE_MODEL(model), &iter, FOLVAN_COLUMN_MODEL_COLUMN_NAME, &title,
                       FOLVAN_COLUMN_MODEL_COLUMN_MUTABLE, &mutable_,
                       FOLVAN_COLUMN_MODEL_COLUMN_VISIBLE, &visible, -1);
    out += std::string(visible ? "" : "-") + (mutable_ ? "" : "!") + title + ";";
    g_free(title);
  }
  return out;
}

/* Counts the model's signals. */
struct Signals {
  int columns_changed = 0, row_changed = 0, reordered = 0;
  std::vector<gint> new_order;
  // The handlers keep this pointer and are not disconnected, so the object must stay where it is,
  // and the model must not emit once it has gone out of scope.
  explicit Signals(FolvanColumnModel *model)
  {
    // The unary plus turns the lambda into the plain function pointer that G_CALLBACK can cast. A
    // swapped connection passes the user data first, so the handler can leave out the signal's
    // other arguments.
    g_signal_connect_swapped(model, "columns-changed",
                             G_CALLBACK(+[](Signals *s) { ++s->columns_changed; }), this);
    g_signal_connect_swapped(model, "row-changed", G_CALLBACK(+[](Signals *s) { ++s->row_changed; }),
                             this);
    // Connected unswapped because the handler needs the order argument, which comes after the path
    // and the iterator.
    g_signal_connect(model, "rows-reordered",
                     G_CALLBACK(+[](GtkTreeModel *, GtkTreePath *, GtkTreeIter *, gint *order,
                                    Signals *s) {
                       ++s->reordered;
                       // The array belongs to the emission, so it is copied. It carries no length;
                       // one entry for each visible column is taken.
                       s->new_order.assign(order, order + FOLVAN_N_VISIBLE_COLUMNS);
                     }),
                     this);
  }
};

class ColumnModel : public testing::Test
{
protected:
  // Runs once, before any test of the suite makes a preferences object or a model.
  static void SetUpTestSuite()
  {
    folvan_preferences_register_transformations();
    folvan_vfs_init();
  }
  static void TearDownTestSuite() { folvan_vfs_shutdown(); }
  // Without the file, the preferences start from their built-in defaults, which the tests that do
  // not call load() rely on.
  void SetUp() override { g_remove(rc_file().c_str()); }
  // Lets the main loop handle what a test left queued before the next SetUp deletes the file.
  void TearDown() override { qtest::spin_for(20); }

  /* A model loaded from the preferences file holding lines. */
  Model load(const std::string &lines)
  {
    // The file must be complete before the model is asked for. No older model may still be held,
    // since the default getter would return that one, loaded from earlier contents.
    qtest::write_file(rc_file(), "[Configuration]\n" + lines);
    // The getter returns a reference that the caller owns, and Model releases it.
    return Model(folvan_column_model_get_default());
  }
};

TEST_F(ColumnModel, DefaultsShowNameSizeTypeAndDateThenTheHiddenOnes)
{
  Model model(folvan_column_model_get_default());
  EXPECT_EQ(order_of(model.get()),
            (std::vector<gint>{FOLVAN_COLUMN_NAME, FOLVAN_COLUMN_SIZE, FOLVAN_COLUMN_TYPE,
                               FOLVAN_COLUMN_DATE_MODIFIED, FOLVAN_COLUMN_DATE_ACCESSED,
                               FOLVAN_COLUMN_OWNER, FOLVAN_COLUMN_PERMISSIONS,
                               FOLVAN_COLUMN_MIME_TYPE, FOLVAN_COLUMN_GROUP, FOLVAN_COLUMN_NONE}));
  EXPECT_EQ(rows_of(model.get()), "!Name;Size;Type;Date Modified;-Date Accessed;-Owner;"
                                  "-Permissions;-MIME Type;-Group;-Natural Order;");
  // The 200 stands at index 4, the name column; the other columns start at 50.
  EXPECT_EQ(widths_of(model.get()), (std::vector<gint>{50, 50, 50, 50, 200, 50, 50, 50, 50, 50}));
  // 42 is no enumerator at all, while the meta-info column is a real one (12) outside the ten
  // table columns. Both get the fallback name.
  EXPECT_STREQ(folvan_column_model_get_column_name(model.get(), FolvanColumn(42)), "Unknown");
  EXPECT_STREQ(folvan_column_model_get_column_name(model.get(), FOLVAN_COLUMN_METAINFO), "Unknown");
}

// Each case sets one preference and checks all three lists, so a bad entry in one must leave the
// other two at their defaults.
TEST_F(ColumnModel, HostilePreferencesAreReadAsFarAsTheyMakeSense)
{
  // The third order follows from starting at 0 to 9 and swapping each known column into the
  // position of its entry. Group at entry 2 is already there; size at 3 swaps with 3; group at 4
  // swaps with 4, leaving 4 at position 2; name at 5 then swaps with 5, which gives
  // 0,1,5,7,2,4,6,3,8,9. In the second case "Size" is a nick, not a value name, so that column
  // ends up hidden.
  struct Case {
    const char *lines;
    std::vector<gint> order, visible, widths;
  } cases[] = {
      /* no number is 0, a negative width keeps the default, entries past the tenth count not */
      {"LastDetailsViewColumnWidths=100,-5,word,,7,1,1,1,1,1,999\n",
       {4, 7, 8, 1, 0, 5, 6, 3, 2, 9},
       {1, 4, 7, 8},
       {100, 50, 0, 0, 7, 1, 1, 1, 1, 1}},
      /* the name is visible without being named; file and meta-info are no table columns */
      {"LastDetailsViewVisibleColumns=FOLVAN_COLUMN_OWNER,FOLVAN_COLUMN_FILE,"
       "FOLVAN_COLUMN_METAINFO,Size,FOLVAN_COLUMN_NONE\n",
       {4, 7, 8, 1, 0, 5, 6, 3, 2, 9},
       {4, 5, 9},
       {50, 50, 50, 50, 200, 50, 50, 50, 50, 50}},
      /* unknown names are skipped, a column that is no table column moves nothing, a second
       * mention moves a column again, and only the first ten entries count */
      {"LastDetailsViewColumnOrder=bogus,FOLVAN_COLUMN_METAINFO,FOLVAN_COLUMN_GROUP,"
       "FOLVAN_COLUMN_SIZE,FOLVAN_COLUMN_GROUP,FOLVAN_COLUMN_NAME,,x,y,z,FOLVAN_COLUMN_TYPE\n",
       {0, 1, 5, 7, 2, 4, 6, 3, 8, 9},
       {1, 4, 7, 8},
       {50, 50, 50, 50, 200, 50, 50, 50, 50, 50}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lines);
    // Released at the end of each round, so that the next load() gets a model that reads the new
    // file.
    Model model = load(c.lines);
    EXPECT_EQ(order_of(model.get()), c.order);
    EXPECT_EQ(visible_of(model.get()), c.visible);
    EXPECT_EQ(widths_of(model.get()), c.widths);
  }
}

TEST_F(ColumnModel, ExchangeAnnouncesAndStoresAnOrderThatReadsBackTheSame)
{
  // Held outside the block so that the stored order can still be flushed after the model is gone.
  Preferences prefs(folvan_preferences_get());
  std::vector<gint> expected;
  {
    Model model(folvan_column_model_get_default());
    Signals seen(model.get());
    GtkTreeIter a, b;
    // With a null parent the index counts top-level rows: 1 is size and 2 is type in the default
    // order.
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(model.get()), &a, nullptr, 1));
    ASSERT_TRUE(gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(model.get()), &b, nullptr, 2));
    folvan_column_model_exchange(model.get(), &a, &b); /* size moves down below type */
    EXPECT_EQ(seen.columns_changed, 1);
    EXPECT_EQ(seen.reordered, 1);
    // Entry n names the old position of the row now at n, so only entries 1 and 2 differ from the
    // identity.
    EXPECT_EQ(seen.new_order, (std::vector<gint>{0, 2, 1, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(seen.row_changed, 0) << "the model's own write came back to it";
    expected = order_of(model.get());
    EXPECT_EQ(expected[1], FOLVAN_COLUMN_TYPE);
    EXPECT_EQ(expected[2], FOLVAN_COLUMN_SIZE);
    EXPECT_EQ(pref(prefs.get(), "last-details-view-column-order"),
              "FOLVAN_COLUMN_NAME,FOLVAN_COLUMN_TYPE,FOLVAN_COLUMN_SIZE,"
              "FOLVAN_COLUMN_DATE_MODIFIED,FOLVAN_COLUMN_DATE_ACCESSED,FOLVAN_COLUMN_OWNER,"
              "FOLVAN_COLUMN_PERMISSIONS,FOLVAN_COLUMN_MIME_TYPE,FOLVAN_COLUMN_GROUP,"
              "FOLVAN_COLUMN_NONE");
  }
  // Writes the file at once, so the check below does not have to wait for it.
  ASSERT_TRUE(folvan_preferences_flush(prefs.get(), nullptr));
  EXPECT_NE(qtest::read_file(rc_file()).find("LastDetailsViewColumnOrder=FOLVAN_COLUMN_NAME,"
                                             "FOLVAN_COLUMN_TYPE,FOLVAN_COLUMN_SIZE,"),
            std::string::npos);
  // While this reference is held, a new model could take the order from the living object instead
  // of the file.
  prefs.reset();
  qtest::spin_for(20);
  /* everything let go: a new model from the file alone */
  Model again(folvan_column_model_get_default());
  EXPECT_EQ(order_of(again.get()), expected);
}

TEST_F(ColumnModel, VisibilityAndWidthsAreStoredOnlyWhenTheyChange)
{
  Preferences prefs(folvan_preferences_get());
  Model model(folvan_column_model_get_default());
  Signals seen(model.get());
  // Connected without a property name, so a change of any preference counts.
  int notifies = 0;
  g_signal_connect_swapped(prefs.get(), "notify", G_CALLBACK(+[](int *n) { ++*n; }), &notifies);

  // Three requests without effect: the name column cannot be hidden, size is visible already, and
  // 200 is the width the name column has.
  folvan_column_model_set_column_visible(model.get(), FOLVAN_COLUMN_NAME, FALSE);
  folvan_column_model_set_column_visible(model.get(), FOLVAN_COLUMN_SIZE, TRUE);
  folvan_column_model_set_column_width(model.get(), FOLVAN_COLUMN_NAME, 200);
  EXPECT_EQ(notifies, 0) << "no change was stored";
  EXPECT_EQ(seen.columns_changed, 0);
  EXPECT_TRUE(folvan_column_model_get_column_visible(model.get(), FOLVAN_COLUMN_NAME));

  folvan_column_model_set_column_visible(model.get(), FOLVAN_COLUMN_NONE, TRUE);
  folvan_column_model_set_column_visible(model.get(), FOLVAN_COLUMN_SIZE, FALSE);
  EXPECT_EQ(seen.columns_changed, 2);
  EXPECT_EQ(seen.row_changed, 2) << "one row each";
  // The list is written by ascending column value (1, 4, 8, 9), not in display order.
  EXPECT_EQ(pref(prefs.get(), "last-details-view-visible-columns"),
            "FOLVAN_COLUMN_DATE_MODIFIED,FOLVAN_COLUMN_NAME,FOLVAN_COLUMN_TYPE,FOLVAN_COLUMN_NONE");

  folvan_column_model_set_column_width(model.get(), FOLVAN_COLUMN_SIZE, 77);
  EXPECT_EQ(seen.columns_changed, 2) << "a width is no column change";
  // Size has the value 7, so its width is the eighth entry.
  EXPECT_EQ(pref(prefs.get(), "last-details-view-column-widths"),
            "50,50,50,50,200,50,50,77,50,50");
}

TEST_F(ColumnModel, ChangesMadeElsewhereAreReloadedAndAnnounced)
{
  Preferences prefs(folvan_preferences_get());
  Model model(folvan_column_model_get_default());
  Model same(folvan_column_model_get_default());
  EXPECT_EQ(model.get(), same.get()) << "one model for every view";
  Signals seen(model.get());

  // Setting the property notifies at once, so the model has reloaded by the next line and no main
  // loop is needed.
  g_object_set(prefs.get(), "last-details-view-visible-columns", "FOLVAN_COLUMN_OWNER", nullptr);
  // The name column is not in the new list but stays visible.
  EXPECT_EQ(visible_of(model.get()), (std::vector<gint>{FOLVAN_COLUMN_NAME, FOLVAN_COLUMN_OWNER}));
  EXPECT_EQ(seen.columns_changed, 1);
  // A reload announces each of the ten rows, where hiding a single column announces just its own.
  EXPECT_EQ(seen.row_changed, 10);

  g_object_set(prefs.get(), "last-details-view-column-order", "FOLVAN_COLUMN_OWNER", nullptr);
  EXPECT_EQ(folvan_column_model_get_column_at(model.get(), 0), FOLVAN_COLUMN_OWNER);
  EXPECT_EQ(seen.columns_changed, 2);

  g_object_set(prefs.get(), "last-details-view-column-widths", "9,8", nullptr);
  // Widths go by column value: the second entry, 8, belongs to date modified, which is 1.
  EXPECT_EQ(folvan_column_model_get_column_width(model.get(), FOLVAN_COLUMN_DATE_MODIFIED), 8);
  EXPECT_EQ(seen.columns_changed, 2);
}

TEST_F(ColumnModel, TheModelIsMadeAgainAfterTheLastHolderLeft)
{
  FolvanColumnModel *first = folvan_column_model_get_default();
  GObject *watched = G_OBJECT(first);
  // GObject sets watched to null when the object is destroyed; if anything else still held a
  // reference, it would keep its address.
  g_object_add_weak_pointer(watched, reinterpret_cast<gpointer *>(&watched));
  g_object_unref(first);
  EXPECT_EQ(watched, nullptr) << "the last holder let go and the model lives on";
  Model second(folvan_column_model_get_default());
  ASSERT_NE(second.get(), nullptr);
  EXPECT_EQ(order_of(second.get())[0], FOLVAN_COLUMN_NAME);
}

TEST_F(ColumnModel, TreeModelShapeIsTenTopLevelRows)
{
  Model model(folvan_column_model_get_default());
  GtkTreeModel *tm = GTK_TREE_MODEL(model.get());
  EXPECT_EQ(gtk_tree_model_get_flags(tm), GTK_TREE_MODEL_LIST_ONLY);
  EXPECT_EQ(gtk_tree_model_iter_n_children(tm, nullptr), 10);
  GtkTreeIter iter, child;
  for (const char *bad : {"10", "-1", "99"}) {
    GtkTreePath *path = gtk_tree_path_new_from_string(bad);
    // GTK gives no path for a negative index such as "-1"; the other two parse and must fail in
    // the model.
    if (path != nullptr) {
      EXPECT_FALSE(gtk_tree_model_get_iter(tm, &iter, path)) << bad;
      gtk_tree_path_free(path);
    }
  }
  EXPECT_FALSE(gtk_tree_model_iter_nth_child(tm, &iter, nullptr, 10));
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(tm, &iter, nullptr, 9));
  EXPECT_EQ(folvan_column_model_get_column_for_iter(model.get(), &iter), FOLVAN_COLUMN_NONE);
  EXPECT_FALSE(gtk_tree_model_iter_next(tm, &iter));
  // A failed iter_next leaves the iterator invalid, so it is fetched again before the child
  // checks.
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(tm, &iter, nullptr, 0));
  EXPECT_FALSE(gtk_tree_model_iter_has_child(tm, &iter));
  EXPECT_FALSE(gtk_tree_model_iter_children(tm, &child, &iter));
  EXPECT_EQ(gtk_tree_model_iter_n_children(tm, &iter), 0);
}

} // namespace
