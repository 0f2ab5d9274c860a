// The bulk renamer: the model's new names and clashes as files change, the progress after a
// failure, and the dialog's menu and drops driven by the pointer on the test's X server.

#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <regex.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "folvanx/folvanx-provider-factory.h"
#include "folvanx/folvanx-renamer-provider.h"
#include "folvanx/folvanx-provider-module.h"
#include "folvanx/folvanx-renamer.h"
#include "gui/dialogs/folvan-properties-dialog.h"
#include "gui/dialogs/folvan-renamer-dialog.h"
#include "gui/dialogs/folvan-renamer-model.h"
#include "gui/dialogs/folvan-renamer-pair.h"
#include "gui/dialogs/folvan-renamer-progress.h"
#include "app/folvan-extensions.h"
#include "tests/gui/model/model-test-util.h"

namespace
{

// One list row as the tests compare it. A row that keeps its name is expected with an empty
// new_name, so the swap test writes c as {"c", "", false}.
struct Row {
  std::string old_name, new_name;
  bool conflict;
  bool operator==(const Row &o) const
  {
    return old_name == o.old_name && new_name == o.new_name && conflict == o.conflict;
  }
};

// Lets a failed comparison of rows print them readably, such as {a -> z !} for a clash. It stands
// in the namespace of Row because GoogleTest finds the operator through its argument's type.
std::ostream &operator<<(std::ostream &out, const Row &row)
{
  return out << "{" << row.old_name << " -> " << row.new_name << (row.conflict ? " !" : "")
             << "}";
}

// Gives each test a new, empty model, plus helpers to fill it from real files in dir_ and to read
// it back once the main loop is idle.
class RenamerModel : public mtest::VfsTest
{
protected:
  static void SetUpTestSuite()
  {
    // This static function hides the one of the base class, so the base's suite setup has to be
    // called by hand.
    mtest::VfsTest::SetUpTestSuite();
    // gtk_init_check returns false without a display, where gtk_init would end the whole test
    // program.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
  }

  void SetUp() override
  {
    mtest::VfsTest::SetUp();
    model_.reset(folvan_renamer_model_new());
  }

  void TearDown() override
  {
    // The model lets go of its files before the base class takes down what they live on, the
    // reverse of the order in SetUp.
    model_.reset();
    mtest::VfsTest::TearDown();
  }

  /* New reference: the built-in renamer of the type called type_name. */
  static FolvanxRenamer *renamer(const char *type_name)
  {
    folvan::ObjectPtr<FolvanxProviderFactory> factory(folvanx_provider_factory_get_default());
    // The list and one reference to each provider belong to this function; both are given back in
    // one call after the loop.
    GList *providers =
        folvanx_provider_factory_list_providers(factory.get(), FOLVANX_TYPE_RENAMER_PROVIDER);
    FolvanxRenamer *found = nullptr;
    for (GList *p = providers; p != nullptr; p = p->next) {
      GList *list = folvanx_renamer_provider_get_renamers(FOLVANX_RENAMER_PROVIDER(p->data));
      for (GList *r = list; r != nullptr; r = r->next) {
        // A new renamer is a widget with a floating reference. Sinking turns that into a real one,
        // which the unref at the end of the loop body drops, so renamers that do not match are
        // freed here.
        g_object_ref_sink(r->data);
        // The first exact type name wins, and a derived type would not match. The loop goes on
        // after a match so that the remaining renamers are still sunk and released; the match
        // survives through the extra reference taken here.
        if (found == nullptr && g_strcmp0(G_OBJECT_TYPE_NAME(r->data), type_name) == 0)
          found = FOLVANX_RENAMER(g_object_ref(r->data));
        g_object_unref(r->data);
      }
      g_list_free(list);
    }
    g_list_free_full(providers, g_object_unref);
    // This does not stop the test: on a wrong type name the caller gets null back along with the
    // recorded failure.
    EXPECT_NE(found, nullptr) << type_name;
    return found;
  }

  void add(const std::string &name)
  {
    // A file that is already there keeps its content, so a test may add the same name twice to
    // offer the model a duplicate.
    if (!qtest::exists(dir_ + "/" + name))
      qtest::write_file(dir_ + "/" + name, name);
    folvan_renamer_model_append(model_.get(), mtest::file_of(dir_ + "/" + name).get());
  }

  std::vector<Row> rows()
  {
    /* the idle task does the work the dialog sees */
    EXPECT_TRUE(mtest::spin_until([&] { return !pending(); }));
    std::vector<Row> out;
    GtkTreeModel *tree = GTK_TREE_MODEL(model_.get());
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(tree, &iter); ok;
         ok = gtk_tree_model_iter_next(tree, &iter)) {
      gchar *old_name = nullptr, *new_name = nullptr;
      gboolean conflict = FALSE;
      gtk_tree_model_get(tree, &iter, FOLVAN_RENAMER_MODEL_COLUMN_OLDNAME, &old_name,
                         FOLVAN_RENAMER_MODEL_COLUMN_NEWNAME, &new_name,
                         FOLVAN_RENAMER_MODEL_COLUMN_CONFLICT, &conflict, -1);
      // The strings from gtk_tree_model_get are copies owned by the caller. They are copied once
      // more into the row, then freed. Both must be non-null here; a row without a new name has to
      // give an empty string.
      out.push_back({old_name, new_name, conflict != FALSE});
      g_free(old_name);
      g_free(new_name);
    }
    return out;
  }

  /* Whether new names are still to be worked out: "can-rename" is false meanwhile. */
  bool pending()
  {
    // Holds the model for the length of the call, because running the loop can run handlers that
    // release references.
    folvan::ObjectPtr<FolvanRenamerModel> probe = folvan::ref_object(model_.get());
    mtest::spin_for(0);
    // Asks the whole default main context and not the model itself: any source that is ready
    // counts as pending, so rows() reads the list only after the loop has gone quiet.
    return g_main_context_pending(nullptr);
  }

  folvan::ObjectPtr<FolvanRenamerModel> model_;
};

TEST_F(RenamerModel, SwapsAreNoClashButDuplicatesMarkEveryRowInvolved)
{
  // The order of adding is the order of numbering. With letters from a, row b becomes a, row a
  // becomes b and row c gets c, its own name.
  add("b");
  add("a");
  add("c");
  folvan::ObjectPtr<FolvanxRenamer> number(renamer("FolvanSbrNumberRenamer"));
  // With an empty text the new name is the letter alone, which is what lets it collide with the
  // names a, b and c.
  g_object_set(number.get(), "start", "a", "mode", 4 /* letters */, "text", "", "text-mode",
               3 /* number, text */, nullptr);
  folvan_renamer_model_set_renamer(model_.get(), number.get());
  /* b and a change places; c keeps its name */
  EXPECT_EQ(rows(), (std::vector<Row>{{"b", "a", false}, {"a", "b", false}, {"c", "", false}}));
  // Both targets of the swap exist on disk, but each is held by a row that is itself moving away,
  // so the rename stays allowed.
  EXPECT_TRUE(folvan_renamer_model_get_can_rename(model_.get()));

  /* from "y" the letters stop at z: the last two clash, both marked */
  g_object_set(number.get(), "start", "y", nullptr);
  EXPECT_EQ(rows(), (std::vector<Row>{{"b", "y", false}, {"a", "z", true}, {"c", "z", true}}));
  EXPECT_FALSE(folvan_renamer_model_get_can_rename(model_.get()));

  /* dropping one of them clears the other */
  GtkTreePath *last = gtk_tree_path_new_from_indices(2, -1);
  // Index 2 is the row c. Without it the name z is given once, so a loses its mark and renaming is
  // possible again.
  folvan_renamer_model_remove(model_.get(), last);
  gtk_tree_path_free(last);
  EXPECT_EQ(rows(), (std::vector<Row>{{"b", "y", false}, {"a", "z", false}}));
  EXPECT_TRUE(folvan_renamer_model_get_can_rename(model_.get()));
}

TEST_F(RenamerModel, ListChangesFromTheDiskAndTheUserRenumber)
{
  add("one.txt");
  add("two.txt");
  add("one.txt"); /* listed once */
  folvan::ObjectPtr<FolvanxRenamer> number(renamer("FolvanSbrNumberRenamer"));
  // The numbering renamer is used with its default settings here, which put the number, a dot and
  // a space before the old name.
  folvan_renamer_model_set_renamer(model_.get(), number.get());
  EXPECT_EQ(rows(), (std::vector<Row>{{"one.txt", "1. one.txt", false},
                                      {"two.txt", "2. two.txt", false}}));
  /* a file deleted by another program leaves the list, and the rest renumber */
  add("three.txt");
  // The deletion goes through a shell and not through the model, so the row can leave only if the
  // model notices the change on disk.
  mtest::shell("rm " + dir_ + "/one.txt");
  // Three rows are listed when the file goes, so a count of two means that the deletion has
  // arrived. rows() waits for an idle loop, but the notice may come later than that, hence the
  // outer wait.
  EXPECT_TRUE(mtest::spin_until([&] { return rows().size() == 2; }));
  EXPECT_EQ(rows(), (std::vector<Row>{{"two.txt", "1. two.txt", false},
                                      {"three.txt", "2. three.txt", false}}));
  /* moving the last row to the front */
  GtkTreePath *path = gtk_tree_path_new_from_indices(1, -1);
  // The path belongs to the list from here on and is freed together with it below.
  GList *paths = g_list_append(nullptr, path);
  // Moves the row at index 1 to position 0. The numbers belong to positions and not to files, so
  // three.txt goes from 2 to 1.
  folvan_renamer_model_reorder(model_.get(), paths, 0);
  g_list_free_full(paths, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  EXPECT_EQ(rows(), (std::vector<Row>{{"three.txt", "1. three.txt", false},
                                      {"two.txt", "2. two.txt", false}}));
  /* only the suffix: none for a name without one */
  add("README");
  // The renamer now sees just the part after the dot: txt becomes "1. txt", and the stem and dot
  // are put back around it, giving "three.1. txt". README has no such part and so gets no new
  // name.
  folvan_renamer_model_set_mode(model_.get(), FOLVAN_RENAMER_MODE_SUFFIX);
  EXPECT_EQ(rows(), (std::vector<Row>{{"three.txt", "three.1. txt", false},
                                      {"two.txt", "two.2. txt", false},
                                      {"README", "", false}}));
}

TEST_F(RenamerModel, ANameTakenOutsideTheListIsSeenAtTheNextChange)
{
  add("a");
  folvan::ObjectPtr<FolvanxRenamer> number(renamer("FolvanSbrNumberRenamer"));
  // An empty text leaves the bare number as the new name, so the start value picks the exact name
  // to test.
  g_object_set(number.get(), "text", "", "text-mode", 3 /* number, text */, nullptr);
  folvan_renamer_model_set_renamer(model_.get(), number.get());
  /* a folder last changed long ago: its names are read once and kept */
  mtest::shell("touch -d '1 hour ago' " + dir_);
  EXPECT_EQ(rows(), (std::vector<Row>{{"a", "1", false}}));
  // A second name from an unchanged folder: the result has to be right when the names already read
  // are used again.
  g_object_set(number.get(), "start", "2", nullptr);
  EXPECT_EQ(rows(), (std::vector<Row>{{"a", "2", false}}));
  /* another program takes the names 3 and 4; the folder's time moves */
  mtest::shell("touch " + dir_ + "/3 " + dir_ + "/4");
  // The new start makes the model work out the name again, and this time 3 exists in the folder
  // without being a row of the list.
  g_object_set(number.get(), "start", "3", nullptr);
  EXPECT_EQ(rows(), (std::vector<Row>{{"a", "3", true}}));
  GtkTreeIter first;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(GTK_TREE_MODEL(model_.get()), &first));
  // There is one row, so the clash cannot be between two rows; the model has to name the file on
  // disk as the reason.
  EXPECT_EQ(folvan_renamer_model_get_conflict(model_.get(), &first),
            FOLVAN_RENAMER_CONFLICT_EXISTS);
  /* and gives 4 back */
  mtest::shell("rm " + dir_ + "/4");
  // The model has met a folder holding both 3 and 4. If it kept those names after the deletion,
  // the row would still be marked here.
  g_object_set(number.get(), "start", "4", nullptr);
  EXPECT_EQ(rows(), (std::vector<Row>{{"a", "4", false}}));
}

/* Borrowed: the entry below widget that shows text, or NULL. */
GtkWidget *entry_showing(GtkWidget *widget, const char *text)
{
  // The widget itself is tested before its children, so the search goes depth first and ends at
  // the first entry whose whole text is equal.
  if (GTK_IS_ENTRY(widget) && g_strcmp0(gtk_entry_get_text(GTK_ENTRY(widget)), text) == 0)
    return widget;
  if (!GTK_IS_CONTAINER(widget))
    return nullptr;
  // The list is a new one to be freed, but the widgets in it are borrowed; the result stays valid
  // as long as its parent keeps it.
  GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget *found = nullptr;
  for (GList *l = children; l != nullptr && found == nullptr; l = l->next)
    found = entry_showing(GTK_WIDGET(l->data), text);
  g_list_free(children);
  return found;
}

/* Whether the entry is drawn as invalid (its own base colour, the warning red). */
bool drawn_invalid(GtkWidget *entry)
{
  // The modifier style holds just what was set on this widget by hand, so a theme that colours
  // entries cannot make this true. The flag is tested first because the colour means nothing while
  // it is unset.
  GtkRcStyle *style = gtk_widget_get_modifier_style(entry);
  return (style->color_flags[GTK_STATE_NORMAL] & GTK_RC_BASE) != 0 &&
         style->base[GTK_STATE_NORMAL].red == 0xffff &&
         style->base[GTK_STATE_NORMAL].green == 0x6666;
}

TEST_F(RenamerModel, PanelsMarkAStartOrPatternThatCannotWork)
{
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *box = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  folvan::ObjectPtr<FolvanxRenamer> number(renamer("FolvanSbrNumberRenamer"));
  folvan::ObjectPtr<FolvanxRenamer> replace(renamer("FolvanSbrReplaceRenamer"));
  // The box takes its own references, so destroying the window at the end leaves the two renamers
  // alive until their pointers go out of scope.
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(number.get()), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(replace.get()), FALSE, FALSE, 0);
  gtk_widget_show_all(window);

  // Numbering is still in its default mode, which does not accept a start such as 1a.
  g_object_set(number.get(), "start", "1a", nullptr);
  // Finding the entry by its text also proves that setting the property from code has updated the
  // panel.
  GtkWidget *start = entry_showing(GTK_WIDGET(number.get()), "1a");
  ASSERT_NE(start, nullptr) << "the entry follows the setting";
  EXPECT_TRUE(drawn_invalid(start));
  // q is a good start only once the mode is letters, so the two are set together. The pointer
  // found above still names the same entry, whose text has changed.
  g_object_set(number.get(), "mode", 4 /* letters */, "start", "q", nullptr);
  EXPECT_FALSE(drawn_invalid(start));

  g_object_set(replace.get(), "regexp", TRUE, "pattern", "(unclosed", nullptr);
  GtkWidget *pattern = entry_showing(GTK_WIDGET(replace.get()), "(unclosed");
  ASSERT_NE(pattern, nullptr);
  EXPECT_TRUE(drawn_invalid(pattern));
  // The text returned is a copy, freed after the comparison.
  gchar *tip = gtk_widget_get_tooltip_text(pattern);
  /* the C library's own words for the fault */
  regex_t re;
  char expected[256] = "";
  // Asking the C library for the message keeps the test independent of its wording and language.
  // The parenthesis is a fault because of REG_EXTENDED; in basic syntax it would be an ordinary
  // character. A failed regcomp leaves nothing for regfree.
  const int code = regcomp(&re, "(unclosed", REG_EXTENDED | REG_ICASE);
  regerror(code, &re, expected, sizeof(expected));
  EXPECT_STREQ(tip, expected);
  g_free(tip);
  qtest::write_file(dir_ + "/unclosed", "");
  folvan::FilePtr file = mtest::file_of(dir_ + "/unclosed");
  folvan::CharPtr same(
      folvanx_renamer_process(replace.get(), FOLVANX_FILE_INFO(file.get()), "unclosed", 0));
  EXPECT_STREQ(same.get(), "unclosed") << "a pattern that does not compile changes nothing";
  // A valid pattern has to take the mark away again without the panel being rebuilt.
  g_object_set(replace.get(), "pattern", "(closed)", nullptr);
  EXPECT_FALSE(drawn_invalid(pattern));
  gtk_widget_destroy(window);
}

/* Answers the next message dialog with response, recording its text. */
struct Answer {
  gint response;
  std::string text;
  // The timeout still running, or 0 once a dialog has been answered. The destructor relies on it,
  // as a source must not be removed a second time.
  guint source = 0;
  // Has to be created before the code that opens the dialog: such code blocks in a loop of its
  // own, in which this timeout still fires every 20 ms. The timeout keeps the address of this
  // object, so the object must stay where it is.
  explicit Answer(gint r) : response(r) { source = g_timeout_add(20, poll, this); }
  ~Answer()
  {
    if (source != 0)
      g_source_remove(source);
  }
  static gboolean poll(gpointer data)
  {
    auto *self = static_cast<Answer *>(data);
    GList *windows = gtk_window_list_toplevels();
    for (GList *l = windows; l != nullptr; l = l->next) {
      // The test's own windows are among the toplevels too, and so may be message dialogs that are
      // not on screen.
      if (!GTK_IS_MESSAGE_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data)))
        continue;
      gchar *text = nullptr;
      g_object_get(l->data, "text", &text, nullptr);
      // The text is taken before the response is sent, because the dialog may be destroyed as a
      // result of it.
      self->text = text != nullptr ? text : "";
      g_free(text);
      gtk_dialog_response(GTK_DIALOG(l->data), self->response);
      // Returning FALSE removes the source, so its number is forgotten first and the destructor
      // will leave it alone.
      self->source = 0;
      g_list_free(windows);
      return FALSE;
    }
    g_list_free(windows);
    // No dialog yet, so look again at the next tick.
    return TRUE;
  }
};

TEST_F(RenamerModel, AFailedRenameCanRevertOrSkipAndNeverReplacesAFile)
{
  // The plan is a to x, b to y, c to z, and b fails because y gets taken. Revert turns x back into
  // a and does not reach c, leaving a, b, c and the foreign y. Skip leaves b alone and goes on,
  // giving b, x, y and z. The names stand in the order in which ls prints them.
  struct {
    const char *what;
    gint response; /* 1 revert, 2 skip */
    std::vector<std::string> after;
  } cases[] = {
      {"revert", 1, {"a", "b", "c", "y"}},
      {"skip", 2, {"b", "x", "y", "z"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases start from an empty folder, as the first one leaves files behind under names that
    // the second one uses.
    mtest::shell("rm -rf " + dir_ + " && mkdir " + dir_);
    std::vector<folvan::FilePtr> files;
    GList *pairs = nullptr;
    const std::vector<std::pair<std::string, std::string>> plan = {{"a", "x"}, {"b", "y"},
                                                                   {"c", "z"}};
    for (const auto &[from, to] : plan) {
      qtest::write_file(dir_ + "/" + from, from);
      // The vector keeps the files alive past the run, since signals are connected to them and
      // disconnected afterwards.
      files.push_back(mtest::file_of(dir_ + "/" + from));
      pairs = g_list_append(pairs, folvan_renamer_pair_new(files.back().get(), to.c_str()));
    }
    /* once the run has renamed a, another program takes b's new name */
    std::string outside = dir_ + "/y";
    // The plus turns the lambda into a plain function pointer, which the G_CALLBACK cast needs.
    // The signal comes from a, so y appears after the plan was made and before b is tried; a check
    // done once at the start could not see it.
    const gulong taker = g_signal_connect(
        files[0].get(), "renamed", G_CALLBACK(+[](FolvanFile *, std::string *target) {
          // The path is passed as $0 and not pasted into the script, so no character in it can be
          // read as shell syntax. If a is renamed back and the signal comes again, the same text
          // is simply written once more.
          qtest::run({"sh", "-c", "printf 'not ours' > \"$0\"", *target});
        }),
        &outside);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget *progress = folvan_renamer_progress_new();
    gtk_container_add(GTK_CONTAINER(window), progress);
    gtk_widget_show_all(window);
    Answer answer(c.response);
    // The checks below follow at once, so they count on this call returning after the whole run,
    // including the question that answer replies to.
    folvan_renamer_progress_run(FOLVAN_RENAMER_PROGRESS(progress), pairs);
    EXPECT_EQ(answer.text, "Failed to rename \"b\" to \"y\".");
    EXPECT_FALSE(folvan_renamer_progress_running(FOLVAN_RENAMER_PROGRESS(progress)));
    EXPECT_EQ(qtest::split_lines(qtest::run({"ls", dir_}).out), c.after);
    // The content shows that neither choice has put b over the other program's file.
    EXPECT_EQ(qtest::read_file(dir_ + "/y"), "not ours");
    // The handler points at outside, which goes out of scope before the files do.
    g_signal_handler_disconnect(files[0].get(), taker);
    folvan_renamer_pair_list_free(pairs);
    gtk_widget_destroy(window);
  }
}

TEST_F(RenamerModel, CancellingStopsAfterTheCurrentFileAndKeepsWhatWasRenamed)
{
  std::vector<folvan::FilePtr> files;
  GList *pairs = nullptr;
  for (const auto &[from, to] :
       std::vector<std::pair<std::string, std::string>>{{"a", "x"}, {"b", "y"}, {"c", "z"}}) {
    qtest::write_file(dir_ + "/" + from, from);
    files.push_back(mtest::file_of(dir_ + "/" + from));
    pairs = g_list_append(pairs, folvan_renamer_pair_new(files.back().get(), to.c_str()));
  }
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *progress = folvan_renamer_progress_new();
  gtk_container_add(GTK_CONTAINER(window), progress);
  gtk_widget_show_all(window);
  /* the user cancels while the second file is renamed */
  g_signal_connect(files[1].get(), "renamed", G_CALLBACK(+[](FolvanFile *, GtkWidget *p) {
                     // This runs inside the rename loop, when b is already y and c has not been
                     // touched. Cancelling therefore leaves x and y in place and c under its old
                     // name: it neither undoes the work nor starts the next file.
                     folvan_renamer_progress_cancel(FOLVAN_RENAMER_PROGRESS(p));
                   }),
                   progress);
  folvan_renamer_progress_run(FOLVAN_RENAMER_PROGRESS(progress), pairs);
  EXPECT_FALSE(folvan_renamer_progress_running(FOLVAN_RENAMER_PROGRESS(progress)));
  EXPECT_EQ(qtest::split_lines(qtest::run({"ls", dir_}).out),
            (std::vector<std::string>{"c", "x", "y"}));
  folvan_renamer_pair_list_free(pairs);
  gtk_widget_destroy(window);
}

/* --- the dialog --- */

/* A renaming method of an extension with an action for the selected files: "Tag N Files",
 * which records the names it was given. */
struct TaggingRenamer {
  // The parent has to be the first member, because GObject casts a pointer to this struct into a
  // pointer to its parent. The same holds for the class struct.
  FolvanxRenamer parent;
};
struct TaggingRenamerClass {
  FolvanxRenamerClass parent_class;
};

// The names given to the action activated last. Tests wait for it to become non-empty, so it has
// to be cleared before a second activation is awaited.
std::vector<std::string> tagged;

gchar *tagging_process(FolvanxRenamer *, FolvanxFileInfo *, const gchar *text, guint)
{
  // Returns a new string for the caller to free; a becomes a.tag.
  return g_strconcat(text, ".tag", nullptr);
}

GList *tagging_get_actions(FolvanxRenamer *, GtkWindow *, GList *files)
{
  const guint n = g_list_length(files);
  // Both the label and the action's name carry the count, so a menu that still showed the action
  // of an earlier selection would be noticed.
  folvan::CharPtr label(g_strdup_printf(n == 1 ? "Tag %u File" : "Tag %u Files", n));
  folvan::CharPtr name(g_strdup_printf("tag-%u", n));
  GtkAction *action = gtk_action_new(name.get(), label.get(), nullptr, nullptr);
  // The names are copied because the action may be activated after the caller has freed its list
  // of files. The signal connection owns the copy and deletes it when the handler goes away.
  auto *names = new std::vector<std::string>;
  for (GList *l = files; l != nullptr; l = l->next)
    names->push_back(folvan_file_get_display_name(FOLVAN_FILE(l->data)));
  g_signal_connect_data(action, "activate", G_CALLBACK(+[](GtkAction *, gpointer data) {
                          // Replaces the earlier names and does not add to them, so the value is
                          // always that of one activation.
                          tagged = *static_cast<std::vector<std::string> *>(data);
                        }),
                        names, [](gpointer data, GClosure *) {
                          delete static_cast<std::vector<std::string> *>(data);
                        }, GConnectFlags(0));
  return g_list_append(nullptr, action);
}

GType tagging_renamer_get_type()
{
  static GType type = 0;
  // A type name can be registered once per process, so the result is kept for later calls.
  if (type == 0) {
    const GTypeInfo info = {
        sizeof(TaggingRenamerClass), nullptr, nullptr,
        [](gpointer klass, gpointer) {
          // These two overrides are all that this type adds; everything else comes from the parent
          // class.
          FOLVANX_RENAMER_CLASS(klass)->process = tagging_process;
          FOLVANX_RENAMER_CLASS(klass)->get_actions = tagging_get_actions;
        },
        nullptr, nullptr, sizeof(TaggingRenamer), 0, nullptr, nullptr};
    type = g_type_register_static(FOLVANX_TYPE_RENAMER, "TestTaggingRenamer", &info,
                                  GTypeFlags(0));
  }
  return type;
}

GType tagging_provider_get_type()
{
  static GType type = 0;
  if (type == 0) {
    const GTypeInfo info = {sizeof(GObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                            sizeof(GObject), 0, nullptr, nullptr};
    // The provider needs no data of its own, so it is a plain GObject to which the interface below
    // is added.
    type = g_type_register_static(G_TYPE_OBJECT, "TestTaggingProvider", &info, GTypeFlags(0));
    const GInterfaceInfo iface = {
        [](gpointer g_iface, gpointer) {
          static_cast<FolvanxRenamerProviderIface *>(g_iface)->get_renamers =
              [](FolvanxRenamerProvider *) {
                // Each call makes a new renamer and a new list, which the caller takes over. The
                // name given here is the text that choose() looks for in the combo box.
                return g_list_append(nullptr, g_object_new(tagging_renamer_get_type(), "name",
                                                           "A Tagging Method", nullptr));
              };
        },
        nullptr, nullptr};
    g_type_add_interface_static(type, FOLVANX_TYPE_RENAMER_PROVIDER, &iface);
  }
  return type;
}

/* Registers the built-in extensions and the tagging one before any test asks the factory. */
class Extensions : public testing::Environment
{
  void SetUp() override
  {
    // GoogleTest sets up environments ahead of the first test, so these registrations are in place
    // before renamer() or a dialog asks the factory for providers.
    folvan_register_builtin_extensions();
    folvanx_provider_factory_register_builtin(
        "tagging", [](FolvanxProviderPlugin *) {}, [] {},
        [](const GType **types, gint *n_types) {
          // The array is static because the caller reads it through the pointer after this
          // function has returned.
          static GType list[1];
          list[0] = tagging_provider_get_type();
          *types = list;
          *n_types = 1;
        });
  }
};
// Runs during static initialisation, before the tests start. GoogleTest owns the object from then
// on and deletes it, so the variable exists just to make the call happen.
[[maybe_unused]] testing::Environment *const extensions =
    testing::AddGlobalTestEnvironment(new Extensions);

/* Borrowed: the first widget of type below widget. */
GtkWidget *find(GtkWidget *widget, GType type)
{
  // The widget itself counts as a match, and so does any type derived from the one asked for.
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
    return widget;
  if (!GTK_IS_CONTAINER(widget))
    return nullptr;
  GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget *found = nullptr;
  for (GList *l = children; l != nullptr && found == nullptr; l = l->next)
    found = find(GTK_WIDGET(l->data), type);
  g_list_free(children);
  return found;
}

// Opens the real dialog on the files a, b and c. The dialog has a model of its own, reached
// through list(); the model_ inherited from the other fixture stays empty, so its rows() is of no
// use here.
class RenamerDialog : public RenamerModel
{
protected:
  void SetUp() override
  {
    RenamerModel::SetUp();
    GList *files = nullptr;
    for (const char *name : {"a", "b", "c"}) {
      qtest::write_file(dir_ + "/" + name, name);
      // release() hands the reference over to the list, which gives it back once the dialog has
      // been created.
      files = g_list_append(files, mtest::file_of(dir_ + "/" + name).release());
    }
    dialog_ = folvan_show_renamer_dialog(nullptr, nullptr, files, TRUE, FALSE);
    g_list_free_full(files, g_object_unref);
    ASSERT_NE(dialog_, nullptr);
    // A fixed corner leaves room on the screen for the second window of the drag test, which is
    // placed at 700, 100.
    gtk_window_move(GTK_WINDOW(dialog_), 0, 0);
    view_ = GTK_TREE_VIEW(find(dialog_, GTK_TYPE_TREE_VIEW));
    // point_of_row() needs the window in which the rows are drawn, and that exists only once the
    // view has been realized.
    ASSERT_TRUE(mtest::spin_until([&] {
      return gtk_widget_get_mapped(GTK_WIDGET(view_)) &&
             gtk_tree_view_get_bin_window(view_) != nullptr;
    }));
    // Being mapped does not mean that moving and layout are over, and coordinates taken too early
    // would miss the rows.
    mtest::spin_for(200);
  }

  void TearDown() override
  {
    // TearDown also runs when an assertion has stopped SetUp early, in which case there may be no
    // dialog to destroy.
    if (dialog_ != nullptr)
      gtk_widget_destroy(dialog_);
    RenamerModel::TearDown();
  }

  GtkTreeModel *list() { return folvan_renamer_dialog_get_model(FOLVAN_RENAMER_DIALOG(dialog_)); }

  // Reads the list as it is at this moment without running the main loop, unlike rows(); callers
  // that expect a change wrap it in spin_until.
  std::vector<std::string> names()
  {
    std::vector<std::string> out;
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(list(), &iter); ok;
         ok = gtk_tree_model_iter_next(list(), &iter)) {
      gchar *name = nullptr;
      gtk_tree_model_get(list(), &iter, FOLVAN_RENAMER_MODEL_COLUMN_OLDNAME, &name, -1);
      out.push_back(name);
      g_free(name);
    }
    return out;
  }

  // Like names(), this does not wait, so the new names may still be those from before the last
  // change.
  std::vector<Row> dialog_rows()
  {
    std::vector<Row> out;
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(list(), &iter); ok;
         ok = gtk_tree_model_iter_next(list(), &iter)) {
      gchar *old_name = nullptr, *new_name = nullptr;
      gboolean conflict = FALSE;
      gtk_tree_model_get(list(), &iter, FOLVAN_RENAMER_MODEL_COLUMN_OLDNAME, &old_name,
                         FOLVAN_RENAMER_MODEL_COLUMN_NEWNAME, &new_name,
                         FOLVAN_RENAMER_MODEL_COLUMN_CONFLICT, &conflict, -1);
      out.push_back({old_name, new_name, conflict != FALSE});
      g_free(old_name);
      g_free(new_name);
    }
    return out;
  }

  std::vector<std::string> selected()
  {
    std::vector<std::string> out;
    GList *files = nullptr;
    g_object_get(dialog_, "selected-files", &files, nullptr);
    for (GList *l = files; l != nullptr; l = l->next)
      out.push_back(folvan_file_get_display_name(FOLVAN_FILE(l->data)));
    // The property hands out a list with references of its own, which is why the list and its
    // files are released here.
    folvanx_file_info_list_free(files);
    return out;
  }

  /* Chooses the method shown as label in the dialog's combo box of methods. */
  void choose(const char *label)
  {
    GtkWidget *combo = find(dialog_, GTK_TYPE_COMBO_BOX);
    GtkTreeModel *texts = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
    GtkTreeIter iter;
    int index = 0;
    // index counts along with the iterator, because the combo box is set by position.
    for (gboolean ok = gtk_tree_model_get_iter_first(texts, &iter); ok;
         ok = gtk_tree_model_iter_next(texts, &iter), index++) {
      gchar *text = nullptr;
      gtk_tree_model_get(texts, &iter, 0, &text, -1);
      const bool match = g_strcmp0(text, label) == 0;
      g_free(text);
      if (match) {
        // Setting the active entry emits the same "changed" signal as a choice by the user, so the
        // dialog switches its method in the usual way.
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), index);
        return;
      }
    }
    ADD_FAILURE() << "no method " << label;
  }

  /* The screen point at fraction of the height of row (past the last row: below it). */
  std::pair<int, int> point_of_row(int row, double fraction = 0.5)
  {
    /* the rows have one height */
    GtkTreePath *path = gtk_tree_path_new_from_indices(0, -1);
    GdkRectangle area;
    // Without a column, only the vertical position and the height are filled in, and these are all
    // that is used. The background area includes the spacing between rows, so multiples of its
    // height land exactly on later rows. Row 0 has to exist.
    gtk_tree_view_get_background_area(view_, path, nullptr, &area);
    gtk_tree_path_free(path);
    gint x = 0, y = 0;
    // The origin of the window that holds the rows lies below the column headers, so the headers
    // need no allowance.
    gdk_window_get_origin(gtk_tree_view_get_bin_window(view_), &x, &y);
    // With rows 20 pixels high, row 2 at a fraction of 0.25 lies 40 + 5 = 45 pixels below the top
    // of the first row. The 60 pixels to the right keep the point well inside the row.
    return {x + 60, y + area.y + area.height * row + (int)(area.height * fraction)};
  }

  /* Runs xdotool with args while the main loop goes on; true when it ended well. */
  bool pointer(const std::vector<std::string> &args)
  {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers lead into the strings of argv, which must not change until the program has
    // been started. The array ends with a null pointer, as exec requires.
    std::vector<gchar *> cargv;
    for (std::string &a : argv)
      cargv.push_back(a.data());
    cargv.push_back(nullptr);
    GPid pid = 0;
    // The program must not be waited for in a blocking way: the windows it acts on belong to this
    // process and can answer only while the main loop runs. The do-not-reap flag is what lets the
    // child watch below collect the exit status.
    if (!g_spawn_async(nullptr, cargv.data(), nullptr,
                       GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                       nullptr, &pid, nullptr))
      return false;
    // No ended child reports -1 as its status, so this value means that it is still running.
    int status = -1;
    bool done = false;
    g_child_watch_add(pid, [](GPid, gint st, gpointer data) { *static_cast<int *>(data) = st; },
                      &status);
    done = mtest::spin_until([&] { return status != -1; });
    // xdotool may end before its last events have been handled here, so the loop gets a little
    // more time.
    mtest::spin_for(150);
    return done && status == 0;
  }

  GtkWidget *dialog_ = nullptr;
  GtkTreeView *view_ = nullptr;
};

/* The labels of the visible items of the menu being shown, or nothing. */
std::vector<std::string> shown_menu()
{
  std::vector<std::string> out;
  GList *windows = gtk_window_list_toplevels();
  for (GList *w = windows; w != nullptr; w = w->next) {
    // A popup menu sits in a toplevel window of its own, which is why the search starts from the
    // toplevels and not from the dialog.
    GtkWidget *menu = find(GTK_WIDGET(w->data), GTK_TYPE_MENU);
    // A menu that was closed can stay in its window unmapped, and its old items must not be
    // reported.
    if (menu == nullptr || !gtk_widget_get_mapped(menu))
      continue;
    GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *i = items; i != nullptr; i = i->next) {
      GtkWidget *label = gtk_bin_get_child(GTK_BIN(i->data));
      // Separators have no label child and drop out here. An item that cannot be used is kept and
      // marked, so "Properties..." turns into "Properties... (off)".
      if (gtk_widget_get_visible(GTK_WIDGET(i->data)) && GTK_IS_LABEL(label))
        out.push_back(std::string(gtk_label_get_text(GTK_LABEL(label))) +
                      (gtk_widget_is_sensitive(GTK_WIDGET(i->data)) ? "" : " (off)"));
    }
    g_list_free(items);
  }
  g_list_free(windows);
  return out;
}

/* Activates the item labelled label of the menu being shown; closes the menu either way. */
bool activate_in_menu(const std::string &label)
{
  bool found = false;
  GtkWidget *shown = nullptr;
  GList *windows = gtk_window_list_toplevels();
  for (GList *w = windows; w != nullptr && !found; w = w->next) {
    GtkWidget *menu = find(GTK_WIDGET(w->data), GTK_TYPE_MENU);
    if (menu == nullptr || !gtk_widget_get_mapped(menu))
      continue;
    // Remembered so that the menu can be closed below when none of its items matches.
    shown = menu;
    GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *i = items; i != nullptr && !found; i = i->next) {
      GtkWidget *child = gtk_bin_get_child(GTK_BIN(i->data));
      // The bare label is compared, without the " (off)" that shown_menu() adds.
      if (GTK_IS_LABEL(child) && label == gtk_label_get_text(GTK_LABEL(child))) {
        // TRUE makes the menu shell close the menu along with activating the item.
        gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), GTK_WIDGET(i->data), TRUE);
        found = true;
      }
    }
    g_list_free(items);
  }
  g_list_free(windows);
  // An open menu holds the pointer grab, and the next simulated click would go to it and not to
  // the list.
  if (!found && shown != nullptr)
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(shown));
  return found;
}

TEST_F(RenamerDialog, TheRightClickSelectsAndOffersTheMethodsActionsForTheSelection)
{
  choose("A Tagging Method");
  // The new names are worked out in an idle task, so the first one is awaited as a sign that the
  // method is in use.
  EXPECT_TRUE(mtest::spin_until([&] { return dialog_rows().size() == 3 && dialog_rows()[0].new_name == "a.tag"; }));
  GtkTreeSelection *selection = gtk_tree_view_get_selection(view_);
  GtkTreePath *first = gtk_tree_path_new_from_indices(0, -1);
  // Selecting a first makes the click on b a real test: the selection has to move, not grow.
  gtk_tree_selection_select_path(selection, first);
  gtk_tree_path_free(first);

  /* a right click on a row not selected selects it alone, and the menu names one file */
  std::vector<std::string> menu;
  // The menu opens while pointer() or spin_until runs the main loop, so a timeout has to read and
  // answer it. A menu is recorded once, as long as the vector is empty; clearing the vector makes
  // the watch ready for the next one.
  guint watch = g_timeout_add(30, [](gpointer data) -> gboolean {
    auto *out = static_cast<std::vector<std::string> *>(data);
    if (!out->empty())
      return G_SOURCE_CONTINUE;
    *out = shown_menu();
    for (const std::string &label : *out)
      if (label.rfind("Tag ", 0) == 0) /* the method's own entry */
        activate_in_menu(label);
    // Without the method's entry the menu would stay open and block the rest of the test.
    if (!out->empty() && tagged.empty())
      activate_in_menu(""); /* closes the menu */
    return G_SOURCE_CONTINUE;
  }, &menu);
  auto [x, y] = point_of_row(1);
  ASSERT_TRUE(pointer({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "3"}));
  EXPECT_TRUE(mtest::spin_until([&] { return !tagged.empty(); }));
  EXPECT_EQ(tagged, (std::vector<std::string>{"b"}));
  /* the launcher's entries follow the list's selection too */
  EXPECT_EQ(menu, (std::vector<std::string>{"Open With Other Application...", "Send To",
                                            "Tag 1 File", "Add Files...", "Remove File",
                                            "Properties..."}));
  EXPECT_EQ(selected(), (std::vector<std::string>{"b"}));

  /* Control keeps the selection; the method's entry follows it and the last one is gone */
  menu.clear();
  // Without this, the wait after the next click would end at once on the names from the first one.
  tagged.clear();
  auto [x3, y3] = point_of_row(2);
  // Key and click go in a single call, so Control is held at the moment of the click and released
  // again whatever the menu does.
  ASSERT_TRUE(pointer({"mousemove", "--sync", std::to_string(x3), std::to_string(y3), "keydown",
                       "ctrl", "click", "3", "keyup", "ctrl"}));
  EXPECT_TRUE(mtest::spin_until([&] { return !tagged.empty(); }));
  // The names come in list order, and b is there because Control has kept it selected.
  EXPECT_EQ(tagged, (std::vector<std::string>{"b", "c"}));
  // The old watch has to go before the next one starts, or both would use the same vector and the
  // first would close the menu.
  g_source_remove(watch);
  EXPECT_EQ(menu, (std::vector<std::string>{"Open With Default Applications", "Send To",
                                            "Tag 2 Files", "Add Files...", "Remove Files",
                                            "Properties... (off)"}));

  /* the menu's Remove Files takes both rows away */
  menu.clear();
  // This watch picks Remove Files in place of the method's entry. It acts on the first menu it
  // sees, since the vector is no longer empty afterwards.
  watch = g_timeout_add(30, [](gpointer data) -> gboolean {
    auto *out = static_cast<std::vector<std::string> *>(data);
    if (out->empty() && !(*out = shown_menu()).empty())
      activate_in_menu("Remove Files");
    return G_SOURCE_CONTINUE;
  }, &menu);
  /* a pointer already in place never "moves": the same row a little higher */
  auto [x4, y4] = point_of_row(2, 0.25);
  ASSERT_TRUE(pointer({"mousemove", "--sync", std::to_string(x4), std::to_string(y4), "click",
                       "3"}));
  EXPECT_TRUE(mtest::spin_until([&] { return names().size() == 1; }));
  g_source_remove(watch);
  EXPECT_EQ(names(), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(qtest::exists(dir_ + "/b")) << "removing from the list leaves the file";

  /* a click beside the rows clears the selection */
  gtk_tree_selection_select_all(selection);
  // One row is left, so position 3 is in the empty space below it.
  auto [bx, by] = point_of_row(3);
  ASSERT_TRUE(pointer({"mousemove", "--sync", std::to_string(bx), std::to_string(by), "click",
                       "1"}));
  EXPECT_TRUE(mtest::spin_until([&] { return selected().empty(); }));
}

/* The properties dialogs shown, newest first. */
std::vector<FolvanPropertiesDialog *> properties_dialogs()
{
  // The pointers are borrowed from GTK and valid until the dialogs are destroyed.
  std::vector<FolvanPropertiesDialog *> out;
  GList *windows = gtk_window_list_toplevels();
  for (GList *w = windows; w != nullptr; w = w->next)
    if (FOLVAN_IS_PROPERTIES_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      out.push_back(FOLVAN_PROPERTIES_DIALOG(w->data));
  g_list_free(windows);
  return out;
}

TEST_F(RenamerDialog, PropertiesOfTheOneSelectedFileOpenOverTheRenamer)
{
  bool activated = false;
  guint watch = g_timeout_add(30, [](gpointer data) -> gboolean {
    auto *done = static_cast<bool *>(data);
    // The flag stops the watch from choosing the entry twice, which would open a second dialog. It
    // is set only if the item was really found.
    if (!*done && !shown_menu().empty())
      *done = activate_in_menu("Properties...");
    return G_SOURCE_CONTINUE;
  }, &activated);
  auto [x, y] = point_of_row(1);
  ASSERT_TRUE(pointer({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "3"}));
  EXPECT_TRUE(mtest::spin_until([&] { return !properties_dialogs().empty(); }));
  g_source_remove(watch);
  EXPECT_TRUE(activated);
  std::vector<FolvanPropertiesDialog *> shown = properties_dialogs();
  // Has to stop the test on failure, because the lines below use the first element.
  ASSERT_EQ(shown.size(), 1u);
  FolvanFile *file = folvan_properties_dialog_get_file(shown[0]);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(folvan_file_get_display_name(file), "b");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(shown[0])), GTK_WINDOW(dialog_));
  // Closed here by hand, so it does not outlast the renamer window that it stands over.
  gtk_widget_destroy(GTK_WIDGET(shown[0]));
}

TEST_F(RenamerDialog, DroppedFilesGoWhereTheyFallAndDraggedRowsMove)
{
  // Written after the dialog was opened, so these files are in the folder but not in its list.
  for (const char *name : {"x", "y"})
    qtest::write_file(dir_ + "/" + name, name);
  /* another window offers two files as a URI list */
  GtkWidget *source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *button = gtk_button_new_with_label("drag me");
  gtk_container_add(GTK_CONTAINER(source), button);
  gtk_window_set_default_size(GTK_WINDOW(source), 120, 60);
  const GtkTargetEntry uris[] = {{const_cast<gchar *>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(button, GDK_BUTTON1_MASK, uris, 1, GDK_ACTION_COPY);
  // A URI list ends each line with a carriage return and a line feed, the last one included.
  std::string payload = "file://" + dir_ + "/x\r\nfile://" + dir_ + "/y\r\n";
  g_signal_connect(button, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget *, GdkDragContext *, GtkSelectionData *data, guint,
                                  guint, std::string *text) {
                     // The 8 is the number of bits in a unit, which marks the data as plain bytes.
                     // The text is read when the drop asks for it, so payload has to live as long
                     // as the button.
                     gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                            reinterpret_cast<const guchar *>(text->data()),
                                            (gint)text->size());
                   }),
                   &payload);
  gtk_window_move(GTK_WINDOW(source), 700, 100);
  gtk_widget_show_all(source);
  ASSERT_TRUE(mtest::spin_until([&] { return gtk_widget_get_mapped(button); }));
  mtest::spin_for(200);
  gint sx = 0, sy = 0;
  // A button has no window of its own for its contents: button->window is that of its parent, so
  // the button's position inside it has to be added to the origin.
  gdk_window_get_origin(button->window, &sx, &sy);
  sx += button->allocation.x + 30;
  sy += button->allocation.y + 20;

  /* on the upper half of the second row: before it, in their order */
  auto drag = [&](int from_x, int from_y, std::pair<int, int> to) {
    // The first short move, 15 pixels each way, is there to pass the distance at which a press
    // becomes a drag. The pauses leave time for source and target to exchange messages, and the
    // last move by one pixel gives the target a fresh motion event before the button is released.
    return pointer({"mousemove", "--sync", std::to_string(from_x), std::to_string(from_y),
                    "mousedown", "1", "mousemove", "--sync", std::to_string(from_x + 15),
                    std::to_string(from_y + 15), "sleep", "0.2", "mousemove", "--sync",
                    std::to_string(to.first), std::to_string(to.second), "sleep", "0.3",
                    "mousemove", "--sync", std::to_string(to.first), std::to_string(to.second + 1),
                    "sleep", "0.3", "mouseup", "1"});
  };
  ASSERT_TRUE(drag(sx, sy, point_of_row(1, 0.2)));
  // Waits for the count first, because the drop is delivered and handled some time after the
  // button is released.
  EXPECT_TRUE(mtest::spin_until([&] { return names().size() == 5; })) << names().size();
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "x", "y", "b", "c"}));

  /* a file already listed stays where it is; below every row means the end */
  ASSERT_TRUE(drag(sx, sy, point_of_row(6)));
  // Nothing is expected to change, so there is no condition to wait for; a fixed time gives a
  // wrong change the chance to show.
  mtest::spin_for(300);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "x", "y", "b", "c"}));
  gtk_widget_destroy(source);

  /* the last row dragged onto the lower half of the first goes after it */
  auto [cx, cy] = point_of_row(4);
  // Row 4 is c. A fraction of 0.8 lies in the lower half of a, so c lands at index 1 and the other
  // rows move down by one.
  ASSERT_TRUE(drag(cx, cy, point_of_row(0, 0.8)));
  EXPECT_TRUE(mtest::spin_until([&] { return names()[1] == "c"; })) << names()[1];
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "c", "x", "y", "b"}));
  choose("Numbering");
  // c now stands at index 1 and gets the number 2; the old order would have made it "5. c".
  EXPECT_TRUE(mtest::spin_until([&] { return dialog_rows()[1].new_name == "2. c"; }))
      << "the new names follow the new order";
}
} // namespace
