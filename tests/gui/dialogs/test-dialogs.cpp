// The job dialogs as a user meets them: the question's texts, buttons and default, closing by
// the window frame, the replace dialog's answers, the job error's split, renaming with its
// preselection, and the progress dialog's estimate, cancel and close.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gui/dialogs/folvan-dialogs.h"
#include "gui/dialogs/folvan-dnd.h"
#include "gui/dialogs/folvan-progress-dialog.h"
#include "tests/gui/model/model-test-util.h"
#include "vfs/jobs/folvan-vfs-simple-job.h"

using folvan::CharPtr;

namespace
{

// Runs act on the next modal dialog that shows up while a blocking dialog call runs.
struct Answerer {
  // Runs at most once per Answerer, because poll removes its own source as soon as it has found a
  // dialog.
  std::function<void(GtkDialog *)> act;
  bool seen = false;
  // Id of the pending timeout, or 0 once poll has fired, so the destructor knows whether there is
  // still a source to remove.
  guint source = 0;

  explicit Answerer(std::function<void(GtkDialog *)> a) : act(std::move(a))
  {
    // The timeout is dispatched by the main loop that runs inside the blocking dialog call. The
    // source holds a bare pointer to this object, so the Answerer must stay in place until the
    // source is gone.
    source = g_timeout_add(20, poll, this);
  }
  ~Answerer()
  {
    // Without this, a test whose dialog never appeared would leave a timeout pointing at a dead
    // stack object.
    if (source != 0)
      g_source_remove(source);
  }
  static gboolean poll(gpointer data)
  {
    auto *self = static_cast<Answerer *>(data);
    // The caller owns the list but not the windows in it, so both ways out of this function free
    // only the list.
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *l = toplevels; l != nullptr; l = l->next) {
      GtkWidget *w = GTK_WIDGET(l->data);
      // Windows that are hidden or not modal are passed over, and the next tick 20 ms later looks
      // again.
      if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(w) && gtk_window_get_modal(GTK_WINDOW(w))) {
        self->seen = true;
        // Returning G_SOURCE_REMOVE below ends the source, so its id is forgotten here; otherwise
        // the destructor would remove an id that no longer exists.
        self->source = 0;
        g_list_free(toplevels);
        // The action may itself iterate the main loop, as button_labels does. GLib does not
        // re-enter a source that is being dispatched, so poll is not called a second time
        // meanwhile.
        self->act(GTK_DIALOG(w));
        return G_SOURCE_REMOVE;
      }
    }
    g_list_free(toplevels);
    return G_SOURCE_CONTINUE;
  }
};

// Labels of the dialog's action-area buttons, left to right as drawn, and the default's label.
std::vector<std::string> button_labels(GtkDialog *dialog, std::string *default_label)
{
  while (gtk_events_pending()) /* let the shown dialog get its allocation */
    gtk_main_iteration();
  // The x position comes first in the pair, so a plain sort puts the buttons in drawing order and
  // compares labels only on a tie.
  std::vector<std::pair<int, std::string>> buttons;
  GList *children = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_action_area(dialog)));
  for (GList *l = children; l != nullptr; l = l->next) {
    if (!GTK_IS_BUTTON(l->data))
      continue;
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(l->data), &allocation);
    const gchar *label = gtk_button_get_label(GTK_BUTTON(l->data));
    buttons.emplace_back(allocation.x, label != nullptr ? label : "");
    // When no button holds the default, the caller's string keeps the value it came with.
    if (gtk_widget_has_default(GTK_WIDGET(l->data)) && default_label != nullptr)
      *default_label = buttons.back().second;
  }
  g_list_free(children);
  std::sort(buttons.begin(), buttons.end());
  std::vector<std::string> labels;
  for (const auto &b : buttons)
    labels.push_back(b.second);
  return labels;
}

// A property that is null comes back as an empty string, so callers cannot tell unset from empty.
// The text is copied into the result before the local owner releases it.
std::string property_text(GtkDialog *dialog, const char *property)
{
  CharPtr text;
  g_object_get(dialog, property, text.out(), nullptr);
  return text ? text.get() : "";
}

// Fakes a click on the window frame's close button.
void close_by_frame(GtkDialog *dialog)
{
  // The dialog must already be realized, since the event needs its GdkWindow. GtkDialog turns the
  // delete event into GTK_RESPONSE_DELETE_EVENT, the same path a window manager's close request
  // takes.
  GdkEvent *event = gdk_event_new(GDK_DELETE);
  // Freeing the event drops a reference on its window, so the event is given one of its own;
  // otherwise the dialog's reference would be lost.
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(dialog))));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Adds a GTK start-up to the base fixture, which supplies the dir_ that the tests below put their
// files in.
class DialogsTest : public mtest::VfsTest
{
protected:
  static void SetUpTestSuite()
  {
    // This static function hides the one in the base class, so the base set-up runs only because
    // it is called here.
    mtest::VfsTest::SetUpTestSuite();
    // gtk_init_check reports a missing display by its return value, where gtk_init would end the
    // whole test program.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
  }
};

TEST(ProgressEstimate, FollowsTheUnitRulesAndSaysNothingAtZero)
{
  // At 50 percent the time left equals the time elapsed, so those rows read directly: 150000 ms
  // leaves 150 s, which is 2.5 minutes and is cut down to 2, and 7300000 ms leaves a little over 2
  // hours.
  const struct {
    gulong elapsed_ms;
    gdouble percent;
    const char *text;
  } cases[] = {
      {10000, 0.0, " "},                       /* nothing done: no estimate, no division */
      {10000, 100.0, " "},                     /* done: 0 seconds left */
      {30000, 50.0, "(30 seconds remaining)"},
      {1000, 50.0, "(1 second remaining)"},
      {150000, 50.0, "(2 minutes remaining)"}, /* 150 s */
      {3600000, 50.0, "(60 minutes remaining)"}, /* exactly an hour is still minutes */
      {3601000, 50.0, "(1 hour remaining)"},
      {7300000, 50.0, "(2 hours remaining)"},
  };
  for (const auto &c : cases) {
    CharPtr text(folvan_progress_dialog_remaining_text(c.elapsed_ms, c.percent));
    EXPECT_STREQ(text.get(), c.text) << c.elapsed_ms << " ms at " << c.percent << "%";
  }
}

TEST(DialogTexts, QuestionsAndJobErrorsSplitIntoPrimaryAndSecondary)
{
  // A question's second part is kept as written, while a job error's second part gains a full stop
  // unless it has one. A colon that ends the first part becomes a full stop, and text without a
  // usable split stays whole with no secondary.
  const struct {
    bool job_error;
    const char *message, *primary, *secondary;
  } cases[] = {
      {false, "Failed to copy: Permission denied", "Failed to copy.", "Permission denied"},
      {false, "Replace it?\n\n  The file is newer.", "Replace it?", "The file is newer."},
      {false, "Just this", "Just this", nullptr},
      {true, "Failed to open \"a\": No such file", "Failed to open \"a\".", "No such file."},
      {true, "Failed: Already ends.", "Failed.", "Already ends."},
      {true, ": leading colon only", ": leading colon only", nullptr},
  };
  for (const auto &c : cases) {
    CharPtr primary, secondary;
    if (c.job_error)
      folvan_dialogs_split_job_error(c.message, primary.out(), secondary.out());
    else
      folvan_dialogs_split_question(c.message, primary.out(), secondary.out());
    // EXPECT_STREQ matches a null pointer only with another null, so the rows with nullptr demand
    // an absent secondary text, not an empty one.
    EXPECT_STREQ(primary.get(), c.primary) << c.message;
    EXPECT_STREQ(secondary.get(), c.secondary) << c.message;
  }
}

TEST_F(DialogsTest, AQuestionShowsItsPartsAndButtonsWithYesTheDefault)
{
  std::vector<std::string> labels;
  std::string default_label, primary, secondary;
  // Everything is read before the response is sent, because the response lets the blocking call
  // return and the dialog may not outlive it.
  Answerer answer([&](GtkDialog *dialog) {
    labels = button_labels(dialog, &default_label);
    primary = property_text(dialog, "text");
    secondary = property_text(dialog, "secondary-text");
    gtk_dialog_response(dialog, FOLVAN_VFS_JOB_RESPONSE_NO);
  });
  FolvanVfsJobResponse response = folvan_dialogs_show_job_ask(
      nullptr, "The folder is not empty: Delete it anyway?",
      FolvanVfsJobResponse(FOLVAN_VFS_JOB_RESPONSE_YES | FOLVAN_VFS_JOB_RESPONSE_NO |
                           FOLVAN_VFS_JOB_RESPONSE_CANCEL));
  // Checked first, since without a dialog the captured strings would be empty and the comparisons
  // below would mislead.
  ASSERT_TRUE(answer.seen);
  EXPECT_EQ(response, FOLVAN_VFS_JOB_RESPONSE_NO);
  // The labels keep their mnemonic underscores because the button returns the label as it was set.
  EXPECT_EQ(labels, (std::vector<std::string>{"_Cancel", "_No", "_Yes"}));
  EXPECT_EQ(default_label, "_Yes");
  EXPECT_EQ(primary, "The folder is not empty.");
  EXPECT_EQ(secondary, "Delete it anyway?");
}

TEST_F(DialogsTest, ClosingAQuestionByItsFrameAnswersCancel)
{
  // Only Yes and No are offered here, so a Cancel answer can come from nothing but the frame's
  // close.
  Answerer answer(close_by_frame);
  FolvanVfsJobResponse response = folvan_dialogs_show_job_ask(
      nullptr, "Skip it?", FolvanVfsJobResponse(FOLVAN_VFS_JOB_RESPONSE_YES | FOLVAN_VFS_JOB_RESPONSE_NO));
  ASSERT_TRUE(answer.seen);
  EXPECT_EQ(response, FOLVAN_VFS_JOB_RESPONSE_CANCEL);
}

TEST_F(DialogsTest, TheReplaceDialogNamesTheTargetAndReturnsTheButtonsAnswer)
{
  std::string source = dir_ + "/new.txt", target = dir_ + "/old.txt";
  // The two contents are 12 and 3 bytes long, which gives the two size lines looked for at the end
  // of the test.
  qtest::write_file(source, "new contents");
  qtest::write_file(target, "old");
  folvan::ErrorPtr err;
  folvan::Owned<FolvanVfsInfo, folvan_vfs_info_unref> source_info(
      folvan_vfs_info_new_for_path(mtest::path_of(source).get(), err.out()));
  folvan::Owned<FolvanVfsInfo, folvan_vfs_info_unref> target_info(
      folvan_vfs_info_new_for_path(mtest::path_of(target).get(), err.out()));
  ASSERT_TRUE(source_info && target_info);

  // The response is a plain gint because the last row sends GTK's own delete code, which must come
  // back as Cancel; the job's own codes come back unchanged.
  const struct {
    gint response;
    FolvanVfsJobResponse expected;
  } cases[] = {
      {FOLVAN_VFS_JOB_RESPONSE_YES_ALL, FOLVAN_VFS_JOB_RESPONSE_YES_ALL},
      {FOLVAN_VFS_JOB_RESPONSE_NO, FOLVAN_VFS_JOB_RESPONSE_NO},
      {FOLVAN_VFS_JOB_RESPONSE_NO_ALL, FOLVAN_VFS_JOB_RESPONSE_NO_ALL},
      {GTK_RESPONSE_DELETE_EVENT, FOLVAN_VFS_JOB_RESPONSE_CANCEL},
  };
  for (const auto &c : cases) {
    std::string title, default_label, text;
    Answerer answer([&](GtkDialog *dialog) {
      title = gtk_window_get_title(GTK_WINDOW(dialog));
      // Called for the default label alone; the list it returns is not needed here.
      button_labels(dialog, &default_label);
      // the bold headline names the existing file
      GList *labels = nullptr;
      // A std::function rather than auto, because the lambda has to call itself by name to walk
      // down through nested containers.
      std::function<void(GtkWidget *)> collect = [&](GtkWidget *w) {
        if (GTK_IS_LABEL(w))
          labels = g_list_append(labels, w);
        else if (GTK_IS_CONTAINER(w)) {
          GList *children = gtk_container_get_children(GTK_CONTAINER(w));
          for (GList *l = children; l != nullptr; l = l->next)
            collect(GTK_WIDGET(l->data));
          g_list_free(children);
        }
      };
      collect(gtk_dialog_get_content_area(dialog));
      for (GList *l = labels; l != nullptr; l = l->next)
        text += std::string(gtk_label_get_text(GTK_LABEL(l->data))) + "\n";
      g_list_free(labels);
      // Sent last, once the texts have been copied out of the widgets.
      gtk_dialog_response(dialog, c.response);
    });
    FolvanVfsJobResponse response =
        folvan_dialogs_show_job_ask_replace(nullptr, source_info.get(), target_info.get());
    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(response, c.expected) << c.response;
    EXPECT_EQ(title, "Confirm to replace files");
    EXPECT_EQ(default_label, "_Replace");
    EXPECT_NE(text.find("This folder already contains a file \"old.txt\"."), std::string::npos) << text;
    EXPECT_NE(text.find("Size: 12 B"), std::string::npos) << text; /* the source's size */
    EXPECT_NE(text.find("Size: 3 B"), std::string::npos) << text;
  }
}

// The drop menu lists the allowed actions in their fixed order, then Cancel; an item answers
// its own action and Cancel answers none.
TEST_F(DialogsTest, TheDropMenuOffersTheAllowedActionsThenCancel)
{
  folvan::FilePtr folder = mtest::file_of(dir_);
  GtkWidget *widget = gtk_label_new("drop site");
  // A new widget has a floating reference; sinking it makes the test an owner, matched by the
  // unref at the end.
  g_object_ref_sink(widget);
  // The second row adds GDK_ACTION_ASK, which must produce no item of its own. The expected order
  // is copy, move, link, whichever bits are set.
  const struct {
    GdkDragAction actions;
    std::vector<std::string> labels; // "-" a separator
  } cases[] = {
      {GDK_ACTION_MOVE, {"_Move here", "-", "_Cancel"}},
      {GdkDragAction(GDK_ACTION_LINK | GDK_ACTION_COPY | GDK_ACTION_ASK),
       {"_Copy here", "_Link here", "-", "_Cancel"}},
      {GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK),
       {"_Copy here", "_Move here", "_Link here", "-", "_Cancel"}},
  };
  for (const auto &c : cases) {
    // Starts at a value that no item answers, so the check for 0 below shows that building the
    // menu resets it.
    GdkDragAction chosen = GDK_ACTION_PRIVATE;
    GtkWidget *menu = folvan_dnd_menu_new(widget, folder.get(), nullptr, c.actions, &chosen);
    g_object_ref_sink(menu);
    EXPECT_EQ(chosen, 0) << "nothing is chosen before an item is";
    std::vector<std::string> labels;
    GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList *l = items; l != nullptr; l = l->next) {
      GtkWidget *item = GTK_WIDGET(l->data);
      GtkWidget *child = gtk_bin_get_child(GTK_BIN(item));
      // A separator is recognised before its child is touched, as it need not hold a label.
      // gtk_label_get_label keeps the underscore that gtk_label_get_text would drop.
      labels.push_back(GTK_IS_SEPARATOR_MENU_ITEM(item)
                           ? "-"
                           : gtk_label_get_label(GTK_LABEL(child)));
    }
    EXPECT_EQ(labels, c.labels);
    // Cancel, the last item, answers none; the last action item answers its action
    gtk_menu_item_activate(GTK_MENU_ITEM(g_list_last(items)->data));
    EXPECT_EQ(chosen, 0);
    // The list ends with the last action, the separator and Cancel, so the action sits three from
    // the end: with five items that is index 2, "_Link here".
    GList *last_action = g_list_nth(items, g_list_length(items) - 3);
    gtk_menu_item_activate(GTK_MENU_ITEM(last_action->data));
    // Link comes last whenever it is allowed, and the one row without it offers only Move.
    EXPECT_EQ(chosen, c.actions & GDK_ACTION_LINK ? GDK_ACTION_LINK : GDK_ACTION_MOVE);
    g_list_free(items);
    // Destroying takes the menu apart, and the unref then gives up the reference sunk above.
    gtk_widget_destroy(menu);
    g_object_unref(menu);
  }
  g_object_unref(widget);
}

TEST_F(DialogsTest, RenamingPreselectsTheNameBeforeItsLastDotAndIgnoresAnUnchangedName)
{
  // "archive.tar" is 11 characters long, so only the last suffix is left out. The accented name
  // has 3 characters in 5 bytes before its dot. A dot in first place, or in a folder's name, does
  // not start a suffix.
  const struct {
    const char *name;
    bool folder;
    int selected_end; /* characters preselected, -1 for nothing explicit */
  } cases[] = {
      {"archive.tar.gz", false, 11},
      {"\xc3\xa9t\xc3\xa9.txt", false, 3}, /* characters, not bytes */
      {".hidden", false, -1},
      {"photos.2024", true, -1},
  };
  for (const auto &c : cases) {
    std::string path = dir_ + "/" + c.name;
    if (c.folder)
      g_mkdir(path.c_str(), 0755);
    else
      qtest::write_file(path, "x");
    folvan::FilePtr file = mtest::file_of(path);
    gint start = -1, end = -1;
    Answerer answer([&](GtkDialog *dialog) {
      // Reading the focused widget also checks that the dialog puts the keyboard focus in the name
      // entry.
      GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(dialog));
      // Without a selection GTK returns FALSE but may still have written the cursor position, so
      // both bounds are reset to -1.
      if (!GTK_IS_ENTRY(focus) ||
          !gtk_editable_get_selection_bounds(GTK_EDITABLE(focus), &start, &end))
        start = end = -1;
      gtk_dialog_response(dialog, GTK_RESPONSE_OK); /* unchanged text */
    });
    EXPECT_FALSE(folvan_dialogs_show_rename_file(nullptr, file.get())) << c.name;
    ASSERT_TRUE(answer.seen);
    if (c.selected_end < 0) /* at most the entry's own select-all on focus */
      EXPECT_TRUE(end == -1 || (start == 0 && end == g_utf8_strlen(c.name, -1))) << c.name;
    else
      EXPECT_EQ(end, c.selected_end) << c.name;
    // Accepting the same name must leave the file where it was, as well as return false.
    EXPECT_TRUE(qtest::exists(path)) << c.name;
  }
}

TEST_F(DialogsTest, RenamingWithANewNameRenamesTheFile)
{
  std::string path = dir_ + "/draft.txt";
  qtest::write_file(path, "x");
  folvan::FilePtr file = mtest::file_of(path);
  Answerer answer([](GtkDialog *dialog) {
    GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(dialog));
    ASSERT_TRUE(GTK_IS_ENTRY(focus));
    // Replaces the whole name, so the preselection plays no part in this test.
    gtk_entry_set_text(GTK_ENTRY(focus), "final.txt");
    gtk_dialog_response(dialog, GTK_RESPONSE_OK);
  });
  EXPECT_TRUE(folvan_dialogs_show_rename_file(nullptr, file.get()));
  // Both names are checked, so a copy that left the old file behind would not pass.
  EXPECT_FALSE(qtest::exists(path));
  EXPECT_TRUE(qtest::exists(dir_ + "/final.txt"));
}

// A job that works until it is cancelled, or ends at once.
gboolean wait_for_cancel(FolvanVfsJob *job, GValue *values, guint, GError **)
{
  // The single value is the boolean given to folvan_vfs_simple_job_launch after the count and the
  // type.
  gboolean forever = g_value_get_boolean(&values[0]);
  // Cancelling is cooperative: the flag is looked at every 5 ms, and a job started with FALSE
  // skips the loop entirely.
  while (forever && !folvan_vfs_job_cancelled(job))
    g_usleep(5000);
  return TRUE;
}

// The handler is static so that it has the plain C shape GObject calls: the emitting object first,
// the user data last.
struct JobWatch {
  bool finished = false;
  static void on_finished(FolvanVfsJob *, JobWatch *w) { w->finished = true; }
};

TEST_F(DialogsTest, ClosingTheProgressDialogCancelsItsJobAndTheJobsEndClosesIt)
{
  // The first round closes the dialog on a job that would never end by itself; the second lets the
  // job end and expects the dialog to respond with no help.
  for (bool forever : {true, false}) {
    folvan::ObjectPtr<FolvanVfsJob> job(
        folvan_vfs_simple_job_launch(wait_for_cancel, 1, G_TYPE_BOOLEAN, forever));
    JobWatch watch;
    g_signal_connect(job.get(), "finished", G_CALLBACK(JobWatch::on_finished), &watch);
    GtkWidget *dialog = folvan_progress_dialog_new_with_job(job.get());
    gint last_response = 0;
    // The plus sign turns the captureless lambda into a function pointer, which the G_CALLBACK
    // cast needs.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog *, gint r, gint *out) { *out = r; }),
                     &last_response);
    // Showing the dialog realizes it, and close_by_frame needs the window that this creates.
    gtk_widget_show(dialog);
    if (forever) {
      close_by_frame(GTK_DIALOG(dialog));
      EXPECT_TRUE(mtest::spin_until([&] { return watch.finished; }));
      // Tells a job that was cancelled from one that merely finished.
      EXPECT_TRUE(folvan_vfs_job_cancelled(job.get()));
    } else {
      EXPECT_TRUE(mtest::spin_until([&] { return last_response == GTK_RESPONSE_ACCEPT; }));
      EXPECT_FALSE(folvan_vfs_job_cancelled(job.get()));
    }
    gtk_widget_destroy(dialog);
  }
}

TEST_F(DialogsTest, APercentReportSoonAfterTheLastTextMovesTheBarOnly)
{
  // The job keeps running and reports nothing itself, so the bar moves only on the signals the
  // test emits.
  folvan::ObjectPtr<FolvanVfsJob> job(
      folvan_vfs_simple_job_launch(wait_for_cancel, 1, G_TYPE_BOOLEAN, TRUE));
  GtkWidget *dialog = folvan_progress_dialog_new_with_job(job.get());
  GtkProgressBar *bar = nullptr;
  // gtk_container_foreach takes a plain function pointer, so the inner lambda captures nothing and
  // receives the recursive search through its user data.
  std::function<void(GtkWidget *)> find = [&](GtkWidget *w) {
    if (GTK_IS_PROGRESS_BAR(w))
      bar = GTK_PROGRESS_BAR(w);
    else if (GTK_IS_CONTAINER(w))
      gtk_container_foreach(GTK_CONTAINER(w), [](GtkWidget *c, gpointer f) {
        (*static_cast<std::function<void(GtkWidget *)> *>(f))(c);
      }, &find);
  };
  find(dialog);
  ASSERT_NE(bar, nullptr);
  EXPECT_STREQ(gtk_progress_bar_get_text(bar), " ");

  mtest::spin_for(450); /* past the first interval, so the first report writes a text */
  // 1 percent in about 450 ms leaves 99 times as long, roughly 44.5 s.
  g_signal_emit_by_name(job.get(), "percent", 1.0); /* about 44 s left */
  std::string first = gtk_progress_bar_get_text(bar);
  EXPECT_NE(first, " ");
  // A fresh estimate at 2 percent would be near 22 s, so an unchanged text below shows that it was
  // not rewritten, while the fraction did move.
  g_signal_emit_by_name(job.get(), "percent", 2.0);
  EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(bar), 0.02);
  EXPECT_EQ(gtk_progress_bar_get_text(bar), first);

  // Without the cancel, wait_for_cancel would go on looping after the test has ended.
  folvan_vfs_job_cancel(job.get());
  gtk_widget_destroy(dialog);
}

TEST_F(DialogsTest, HelpFilesAreFoundForTheLocaleOrItsLanguageOrC)
{
  std::string html = std::string(QUINTREL_STAGE_DIR) + "/share/doc/Quintrel/html";
  // the staged tree has no manual of its own yet: the test makes one in C and looks it up
  g_mkdir_with_parents((html + "/C").c_str(), 0755);
  // The page exists under C alone, so the lookup has to end there whatever locale the test runs
  // in.
  qtest::write_file(html + "/C/qtest-page.html", "<html></html>");
  CharPtr found(folvan_dialogs_help_file("qtest-page"));
  EXPECT_STREQ(found.get(), (html + "/C/qtest-page.html").c_str());
  // Removing the page cleans up the staged tree and also sets up the second lookup, where the same
  // name must now give null.
  g_unlink((html + "/C/qtest-page.html").c_str());
  CharPtr missing(folvan_dialogs_help_file("qtest-page"));
  EXPECT_EQ(missing.get(), nullptr);
}

} // namespace
