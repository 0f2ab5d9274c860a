// The application's file operations, each started as a real job on real files: the targets
// it computes, the confirmations it asks, the progress dialog that stays hidden for quick
// jobs and shows at once for a question, and the all-or-nothing restore.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <functional>
#include <set>
#include <string>

#include "gui/dialogs/folvan-progress-dialog.h"
#include "gui/views/folvan-application.h"
#include "tests/gui/model/model-test-util.h"
#include "vfs/jobs/folvan-vfs-transfer-job.h"

using folvan::PathListPtr;
using folvan::PathPtr;

namespace
{

// Answers each new modal dialog with act (run from the main loop while a dialog runs).
struct Answerer {
  std::function<void(GtkDialog *)> act;
  // Raised before act runs, so act already finds its own dialog counted.
  int seen = 0;
  // Stays valid for the whole life of the object, because poll returns G_SOURCE_CONTINUE and so
  // never removes its own source.
  guint source = 0;
  // Dialogs already answered, kept as bare pointers for comparison only. An answered dialog can
  // still be visible at the next tick, and without this set it would be answered and counted
  // again.
  std::set<GtkWidget *> done;

  // The timer holds this pointer, so an Answerer must stay where it was constructed. Declare it
  // after the variables its act captures: it is then destroyed first, and no tick can write to a
  // variable that is gone.
  explicit Answerer(std::function<void(GtkDialog *)> a) : act(std::move(a))
  {
    source = g_timeout_add(20, poll, this);
  }
  ~Answerer() { g_source_remove(source); }
  // Answers at most one dialog per tick. The list holds no references to its windows and act may
  // cause some to be destroyed, so the loop breaks right after act and touches no later entry.
  static gboolean poll(gpointer data)
  {
    auto *self = static_cast<Answerer *>(data);
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *l = toplevels; l != nullptr; l = l->next) {
      GtkWidget *w = GTK_WIDGET(l->data);
      // The insert stands last on purpose: a dialog that is not yet visible or modal is not
      // recorded, so a later tick looks at it again.
      if (GTK_IS_DIALOG(w) && !FOLVAN_IS_PROGRESS_DIALOG(w) && gtk_widget_get_visible(w) &&
          gtk_window_get_modal(GTK_WINDOW(w)) && self->done.insert(w).second) {
        self->seen++;
        self->act(GTK_DIALOG(w));
        break;
      }
    }
    g_list_free(toplevels);
    return G_SOURCE_CONTINUE;
  }
};

// g_object_get hands out a new copy of the string, which CharPtr owns. A property that is null
// comes back as an empty string.
std::string text_of(GtkDialog *dialog, const char *property)
{
  folvan::CharPtr text;
  g_object_get(dialog, property, text.out(), nullptr);
  return text ? text.get() : "";
}

// Counts progress dialogs that were ever shown.
guint g_shown_progress_dialogs = 0;
// Emission hook for "show" on widgets of every kind; values[0] is the widget that emitted it. It
// counts emissions, so one dialog shown twice adds two.
gboolean count_shown(GSignalInvocationHint *, guint, const GValue *values, gpointer)
{
  if (FOLVAN_IS_PROGRESS_DIALOG(g_value_get_object(&values[0])))
    g_shown_progress_dialogs++;
  // TRUE keeps the hook installed; FALSE would remove it after the first widget shown.
  return TRUE;
}

class ApplicationTest : public mtest::VfsTest
{
protected:
  // The hook goes in once for the suite. Installed per test, it would pile up and count each
  // dialog several times.
  static void SetUpTestSuite()
  {
    mtest::VfsTest::SetUpTestSuite();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
    // The "show" signal is registered when the GtkWidget class is initialised; before that,
    // g_signal_lookup would find nothing and return 0.
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, count_shown, nullptr,
                               nullptr);
  }
  void SetUp() override
  {
    mtest::VfsTest::SetUp();
    app_ = folvan_application_get();
    // The counter is global and the hook outlasts a test, so each test has to start again from
    // zero.
    g_shown_progress_dialogs = 0;
  }
  void TearDown() override
  {
    // Jobs must end before the application reference is dropped and the base fixture tears down,
    // or they would run on into that cleanup.
    EXPECT_TRUE(settle());
    g_object_unref(app_);
    mtest::VfsTest::TearDown();
  }
  // Waits until every job the application started has ended (their dialogs go with them).
  bool settle() { return mtest::spin_until([&] { return !folvan_application_has_windows(app_); }); }

  PathListPtr paths(std::initializer_list<std::string> names)
  {
    PathListPtr list;
    // The old head is released into the append and the returned head is stored, so the list has a
    // single owner at each step.
    for (const auto &n : names)
      list.reset(folvan_vfs_path_list_append(list.release(), mtest::path_of(n).get()));
    return list;
  }
  // Trashes name through the VFS and returns its trash URI.
  std::string trash(const std::string &name)
  {
    PathListPtr sources = paths({name});
    PathPtr root(folvan_vfs_path_get_for_trash());
    // The move needs one target per source, but the name "x" is not where the file ends up:
    // callers find it stored under its own name. That is why the URI is taken from the job's
    // signal and not from this path.
    PathPtr target(folvan_vfs_path_relative(root.get(), "x"));
    PathListPtr targets(folvan_vfs_path_list_append(nullptr, target.get()));
    folvan::ObjectPtr<FolvanVfsJob> job(
        folvan_vfs_move_files(sources.get(), targets.get(), nullptr));
    std::string trashed;
    // One source was given, so the first path of the reported list is the wanted one. The handler
    // writes to a local variable, which the wait below keeps alive until it is filled.
    g_signal_connect(job.get(), "new-files",
                     G_CALLBACK(+[](FolvanVfsJob *, FolvanVfsPathList *l, std::string *out) {
                       folvan::CharPtr uri(
                           folvan_vfs_path_dup_uri(static_cast<FolvanVfsPath *>(l->data)));
                       *out = uri.get();
                     }),
                     &trashed);
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function returns a
    // string. When the wait fails, the caller gets an empty string.
    EXPECT_TRUE(mtest::spin_until([&] { return !trashed.empty(); })) << name;
    return trashed;
  }

  // Reference taken in SetUp and dropped in TearDown.
  FolvanApplication *app_ = nullptr;
};

TEST_F(ApplicationTest, AQuickCopyNeverShowsItsProgressDialog)
{
  qtest::write_file(dir_ + "/a.txt", "alpha");
  g_mkdir((dir_ + "/into").c_str(), 0755);
  folvan_application_copy_into(app_, nullptr, paths({dir_ + "/a.txt"}).get(),
                               mtest::path_of(dir_ + "/into").get(), nullptr);
  ASSERT_TRUE(mtest::spin_until([&] { return qtest::exists(dir_ + "/into/a.txt"); }));
  ASSERT_TRUE(settle());
  // The copy is over long before this, so the wait is there to catch a show timer that outlived
  // its job.
  mtest::spin_for(900); /* past the 750 ms at which pending dialogs show */
  EXPECT_EQ(g_shown_progress_dialogs, 0u);
  EXPECT_EQ(qtest::read_file(dir_ + "/into/a.txt"), "alpha");
}

TEST_F(ApplicationTest, AQuestionShowsTheProgressDialogAtOnce)
{
  qtest::write_file(dir_ + "/a.txt", "new");
  g_mkdir((dir_ + "/into").c_str(), 0755);
  qtest::write_file(dir_ + "/into/a.txt", "old");
  gint64 start = g_get_monotonic_time();
  // Stays -1 if no question comes. That would pass the "less than 700" check, so the assertion on
  // seen has to come first.
  gint64 asked_after = -1;
  guint shown_when_asked = 0;
  std::string title;
  Answerer answer([&](GtkDialog *dialog) {
    // Monotonic time is in microseconds: a difference of 45000 gives 45 ms.
    asked_after = (g_get_monotonic_time() - start) / 1000;
    // Read while the question is open, because a count taken after the job could not tell whether
    // the progress dialog came before the question.
    shown_when_asked = g_shown_progress_dialogs;
    title = gtk_window_get_title(GTK_WINDOW(dialog));
    gtk_dialog_response(dialog, FOLVAN_VFS_JOB_RESPONSE_NO); /* Skip */
  });
  folvan_application_copy_into(app_, nullptr, paths({dir_ + "/a.txt"}).get(),
                               mtest::path_of(dir_ + "/into").get(), nullptr);
  ASSERT_TRUE(mtest::spin_until([&] { return answer.seen > 0; }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(title, "Confirm to replace files");
  // The limit lies below the 750 ms delay, so a pass means the question brought the progress
  // dialog up and not the timer. Polling adds about 20 ms to the measured time.
  EXPECT_LT(asked_after, 700);
  EXPECT_EQ(shown_when_asked, 1u);
  EXPECT_EQ(qtest::read_file(dir_ + "/into/a.txt"), "old");
}

TEST_F(ApplicationTest, CopyingTheRootFolderIsRefusedWithInvalidArgument)
{
  std::string primary, secondary;
  Answerer answer([&](GtkDialog *dialog) {
    primary = text_of(dialog, "text");
    secondary = text_of(dialog, "secondary-text");
    gtk_dialog_response(dialog, GTK_RESPONSE_CLOSE);
  });
  folvan_application_copy_into(app_, nullptr, paths({"/"}).get(), mtest::path_of(dir_).get(),
                               nullptr);
  // Checked without spinning the main loop: the error dialog has to run, and be answered, inside
  // the call above.
  EXPECT_EQ(answer.seen, 1);
  EXPECT_EQ(primary, "Failed to launch operation.");
  // Built from g_strerror so that the expected text follows the locale in use.
  EXPECT_EQ(secondary, std::string(g_strerror(EINVAL)) + ".");
  EXPECT_FALSE(folvan_application_has_windows(app_)); /* no job, no progress dialog */
}

TEST_F(ApplicationTest, ATrashedFileArrivesUnderItsFormerName)
{
  qtest::write_file(dir_ + "/report.txt", "r");
  std::string trashed = trash(dir_ + "/report.txt");
  // rfind with position 0 can match only at the very start, which makes this a "starts with" test.
  ASSERT_EQ(trashed.rfind("trash:///", 0), 0u) << trashed;
  g_mkdir((dir_ + "/back").c_str(), 0755);
  folvan_application_copy_into(app_, nullptr, paths({trashed}).get(),
                               mtest::path_of(dir_ + "/back").get(), nullptr);
  EXPECT_TRUE(mtest::spin_until([&] { return qtest::exists(dir_ + "/back/report.txt"); }));
}

TEST_F(ApplicationTest, AFormerNameThatIsNoFileNameKeepsTheStoredName)
{
  // A record written by another program whose former name ends in "..": the target must
  // stay inside the target folder, under the stored name.
  std::string trash_dir = qtest::home() + "/.local/share/Trash";
  g_mkdir_with_parents((trash_dir + "/files").c_str(), 0700);
  g_mkdir_with_parents((trash_dir + "/info").c_str(), 0700);
  qtest::write_file(trash_dir + "/files/stored", "s");
  // The last component of this Path is "..". Used as a name it would give into/.., which is dir_
  // itself, so the copy would leave the chosen folder.
  qtest::write_file(trash_dir + "/info/stored.trashinfo",
                    "[Trash Info]\nPath=" + dir_ + "/sub/..\nDeletionDate=2026-01-01T00:00:00\n");
  g_mkdir((dir_ + "/into").c_str(), 0755);
  PathPtr target = mtest::path_of(dir_ + "/into");
  folvan::ErrorPtr error;
  PathListPtr targets(folvan_application_target_paths(paths({"trash:///0-stored"}).get(),
                                                      target.get(), error.out()));
  ASSERT_TRUE(targets) << (error ? error->message : "");
  // One source gives one target, so the head of the list is the whole result.
  auto *only = static_cast<FolvanVfsPath *>(targets.get()->data);
  EXPECT_TRUE(folvan_vfs_path_equal(folvan_vfs_path_get_parent(only), target.get()));
  EXPECT_STRNE(folvan_vfs_path_get_name(only), "..");
  EXPECT_STRNE(folvan_vfs_path_get_name(only), ".");
}

TEST_F(ApplicationTest, DeletingOutsideTheTrashTrashesWithoutAsking)
{
  qtest::write_file(dir_ + "/old.txt", "o");
  // Cancels if a question does appear, so a wrong question shows up twice: the file stays in place
  // and seen is 1.
  Answerer answer([](GtkDialog *dialog) { gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL); });
  // release() passes the file reference to the list, and folvan_file_list_free drops it later.
  GList *files = g_list_append(nullptr, mtest::file_of(dir_ + "/old.txt").release());
  folvan_application_unlink_files(app_, nullptr, files);
  folvan_file_list_free(files);
  EXPECT_TRUE(mtest::spin_until([&] { return !qtest::exists(dir_ + "/old.txt"); }));
  EXPECT_TRUE(settle());
  EXPECT_EQ(answer.seen, 0);
  EXPECT_TRUE(qtest::exists(qtest::home() + "/.local/share/Trash/files/old.txt"));
}

TEST_F(ApplicationTest, DeletingFromTheTrashAsksAndOnlyDeleteDeletes)
{
  qtest::write_file(dir_ + "/gone.txt", "g");
  std::string trashed = trash(dir_ + "/gone.txt");
  std::string stored = qtest::home() + "/.local/share/Trash/files/gone.txt";
  ASSERT_TRUE(qtest::exists(stored));
  // CANCEL must come first: it leaves the file in the trash, so the second round still has
  // something to ask about.
  for (gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_YES}) {
    std::string question;
    // A new Answerer each round starts with seen at 0 and an empty set of answered dialogs.
    Answerer answer([&](GtkDialog *dialog) {
      question = text_of(dialog, "text");
      gtk_dialog_response(dialog, response);
    });
    GList *files = g_list_append(nullptr, mtest::file_of(trashed).release());
    folvan_application_unlink_files(app_, nullptr, files);
    folvan_file_list_free(files);
    EXPECT_EQ(answer.seen, 1);
    EXPECT_EQ(question, "Are you sure that you want to\npermanently delete \"gone.txt\"?");
    ASSERT_TRUE(settle());
    // One check for both rounds: after CANCEL the file must exist, after YES it must not. The
    // deletion is a job, hence the settle before it.
    EXPECT_EQ(qtest::exists(stored), response == GTK_RESPONSE_CANCEL);
  }
}

TEST_F(ApplicationTest, RestoringTwoFilesWhenTheSecondsFolderIsDeclinedRestoresNeither)
{
  g_mkdir((dir_ + "/kept").c_str(), 0755);
  g_mkdir((dir_ + "/lost").c_str(), 0755);
  qtest::write_file(dir_ + "/kept/one", "1");
  qtest::write_file(dir_ + "/lost/two", "2");
  std::string one = trash(dir_ + "/kept/one");
  std::string two = trash(dir_ + "/lost/two");
  // g_rmdir removes only an empty folder, so this depends on trash() having waited until "two" had
  // moved out.
  g_rmdir((dir_ + "/lost").c_str());

  std::string question;
  GList *files = nullptr;
  files = g_list_append(files, mtest::file_of(one).release());
  files = g_list_append(files, mtest::file_of(two).release());
  {
    // The inner scope ends this Answerer before the accepting one below starts. With both alive,
    // each has its own set of answered dialogs and this one could cancel the second question.
    Answerer answer([&](GtkDialog *dialog) {
      question = text_of(dialog, "text");
      gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    });
    folvan_application_restore_files(app_, nullptr, files, nullptr);
    // A single question, because "kept" still exists and only "lost" has to be made again.
    EXPECT_EQ(answer.seen, 1);
  }
  EXPECT_EQ(question, "Create the folder \"lost\"?");
  // Gives a restore that was started by mistake time to show up on disk before the checks that
  // nothing came back.
  mtest::spin_for(200);
  EXPECT_FALSE(qtest::exists(dir_ + "/kept/one"));
  EXPECT_FALSE(qtest::exists(dir_ + "/lost"));

  // accepted, the folder is made again and both come back
  Answerer yes([](GtkDialog *dialog) { gtk_dialog_response(dialog, GTK_RESPONSE_YES); });
  // The same list serves again, since the declined attempt left both files in the trash; it is
  // freed only after this call.
  folvan_application_restore_files(app_, nullptr, files, nullptr);
  folvan_file_list_free(files);
  EXPECT_TRUE(mtest::spin_until(
      [&] { return qtest::exists(dir_ + "/kept/one") && qtest::exists(dir_ + "/lost/two"); }));
}

} // namespace
