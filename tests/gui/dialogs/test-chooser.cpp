// The "Open With" dialog and its model on fixture applications that record their arguments:
// the lists against the client's, the default against the desktop's own tool, typed commands
// as launchers the desktop accepts, and file names that must arrive whole.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-chooser-button.h"
#include "gui/dialogs/folvan-chooser-dialog.h"
#include "gui/dialogs/folvan-chooser-model.h"
#include "gui/model/folvan-file.h"
#include "gui/views/folvan-application.h"
#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test.h"
#include "tests/vfs/argv-dump.h"
#include "vfs/core/folvan-vfs.h"
#include "vfs/mime/folvan-vfs-mime-database.h"

using folvan::CharPtr;

namespace {

// The MIME types of the tests, each tied to a file name pattern. No fixture application claims
// application/x-none, so it stands for a type without applications.
const char kPackage[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-qtest"><comment>Quintrel test document</comment><glob pattern="*.qt"/></mime-type>
  <mime-type type="application/x-other"><comment>other document</comment><glob pattern="*.other"/></mime-type>
  <mime-type type="application/x-none"><comment>unhandled document</comment><glob pattern="*.none"/></mime-type>
  <mime-type type="text/plain"><comment>plain text document</comment><glob pattern="*.txt"/></mime-type>
</mime-info>
)";

// One application row of the model, copied into plain values so that it can be compared after the
// model has changed or gone.
struct Row {
  std::string name;
  std::string id; /* "" for a row without application */
  bool italic = false;
};

// A heading of the model with the rows below it, in model order.
struct Group {
  std::string title;
  std::vector<Row> rows;
};

// Copies the two-level tree: the top level holds the headings, their children the applications.
// The order is kept, because the tests compare it with the client's.
std::vector<Group> groups_of(GtkTreeModel *model)
{
  std::vector<Group> groups;
  GtkTreeIter g, r;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &g); ok; ok = gtk_tree_model_iter_next(model, &g)) {
    Group group;
    gchar *title = nullptr;
    // gtk_tree_model_get hands out a new copy of a string and a new reference to an object, so
    // each value read here and below has to be released.
    gtk_tree_model_get(model, &g, FOLVAN_CHOOSER_MODEL_COLUMN_NAME, &title, -1);
    group.title = title;
    g_free(title);
    for (gboolean more = gtk_tree_model_iter_children(model, &r, &g); more;
         more = gtk_tree_model_iter_next(model, &r)) {
      gchar *name = nullptr;
      FolvanVfsMimeApplication *application = nullptr;
      PangoStyle style;
      gboolean style_set;
      gtk_tree_model_get(model, &r, FOLVAN_CHOOSER_MODEL_COLUMN_NAME, &name,
                         FOLVAN_CHOOSER_MODEL_COLUMN_APPLICATION, &application,
                         FOLVAN_CHOOSER_MODEL_COLUMN_STYLE, &style,
                         FOLVAN_CHOOSER_MODEL_COLUMN_STYLE_SET, &style_set, -1);
      // The row without an application gets an empty id. The style column means something only
      // when its "set" column is true, so both are needed for italic.
      Row row{name, application ? folvan_vfs_mime_application_get_desktop_id(application) : "",
              style_set && style == PANGO_STYLE_ITALIC};
      group.rows.push_back(row);
      g_free(name);
      if (application != nullptr)
        g_object_unref(application);
    }
    groups.push_back(group);
  }
  return groups;
}

std::vector<std::string> ids_of(const Group &group)
{
  std::vector<std::string> ids;
  for (const Row &r : group.rows)
    ids.push_back(r.id);
  return ids;
}

// Searches depth first, starting with the widget itself, and returns the first match or null. When
// a dialog has several widgets of a type, the tests therefore get the one that comes first in the
// container order.
GtkWidget *find_widget(GtkWidget *widget, GType type)
{
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
    return widget;
  if (!GTK_IS_CONTAINER(widget))
    return nullptr;
  GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget *found = nullptr;
  for (GList *l = children; l != nullptr && found == nullptr; l = l->next)
    found = find_widget(GTK_WIDGET(l->data), type);
  // Frees the list cells only; the widgets stay with their containers, so the result is borrowed.
  g_list_free(children);
  return found;
}

/* Closes every message dialog that shows up and keeps its text: none is expected. */
class Errors
{
public:
  std::vector<std::string> texts;
  // The check runs every 20 ms from the main loop, including a nested loop that a modal dialog
  // runs. It therefore works while a blocking call is waiting for an answer.
  Errors() { source_ = g_timeout_add(20, poll, this); }
  // The source id is still valid here because poll keeps its timer going on every run. Removing it
  // stops the timer from using a destroyed object.
  ~Errors() { g_source_remove(source_); }

private:
  static gboolean poll(gpointer data)
  {
    auto *self = static_cast<Errors *>(data);
    // The list is a snapshot with its own cells, so a response that closes a window does not
    // disturb the walk over it.
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *l = toplevels; l != nullptr; l = l->next) {
      if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
        gchar *text = nullptr;
        g_object_get(l->data, "text", &text, NULL);
        self->texts.push_back(text != nullptr ? text : "");
        g_free(text);
        // Answers the dialog so that code blocked on it can go on; the collected text makes the
        // test fail later with a readable message.
        gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CLOSE);
      }
    }
    g_list_free(toplevels);
    return G_SOURCE_CONTINUE;
  }
  guint source_;
};

// Sets up applications in a user folder and a system folder, and offers helpers that drive the
// dialog and ask outside programs for their view. The fixture applications start a program that
// records its arguments, so a test can see exactly what was launched.
class Chooser : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    const std::string data = qtest::sandbox() + "/system/share";
    // The sandbox outlives a single suite, so the package is compiled only if its cache is not
    // there yet.
    if (!qtest::exists(data + "/mime/mime.cache"))
      qtest::compile_mime_package(data, kPackage);
  }

  // Order matters: the entries and the default list are written first, then the desktop databases
  // are built from them, and only then is the VFS started.
  void SetUp() override
  {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
    dump_ = qtest::make_temp_dir("dump");
    // Launched programs inherit the environment, which is how the recorder learns where to write.
    // Each test gets a new folder, so runs of an earlier test are not counted.
    g_setenv("QUINTREL_DUMP_DIR", dump_.c_str(), TRUE);
    apps_ = std::string(g_getenv("XDG_DATA_HOME")) + "/applications";
    sys_ = qtest::sandbox() + "/system/share/applications";
    const std::string dump = qtest::argv_dump_program();
    // Alpha, Beta and Gamma handle the same type but use different field codes: %f for one file,
    // %F for a list of files and %U for a list of URIs.
    entry(apps_ + "/alpha.desktop", "Alpha", dump + " alpha %f", "application/x-qtest;");
    entry(apps_ + "/beta.desktop", "Beta", dump + " beta %F", "application/x-qtest;");
    // An entry in a subfolder gets an id in which the slash becomes a hyphen, here
    // "kde-gamma.desktop".
    entry(apps_ + "/kde/gamma.desktop", "Gamma", dump + " gamma %U", "application/x-qtest;");
    entry(apps_ + "/other.desktop", "Other", dump + " other %f", "application/x-other;");
    // NoDisplay keeps the entry out of the list of other applications, which the first test
    // checks.
    entry(apps_ + "/hidden.desktop", "Hidden", dump + " hidden %f", "application/x-other;",
          "NoDisplay=true\n");
    entry(apps_ + "/nomime.desktop", "No Type", dump + " nomime %f", "");
    // Same id as the user's other.desktop but with another name. If the system folder won, the row
    // would read "Shadowed" instead of "Other".
    entry(sys_ + "/other.desktop", "Shadowed", dump + " shadowed %f", "application/x-other;");
    // Exists only in the system folder and handles two types, so it shows up for
    // application/x-qtest even though the user folder has no such entry.
    entry(sys_ + "/delta.desktop", "Delta", dump + " delta %f",
          "application/x-other;application/x-qtest;");
    // Makes Beta the default although Alpha was written first, so a list that starts with Beta
    // shows that the default is honoured.
    qtest::write_file(sys_ + "/defaults.list",
                      "[Default Applications]\napplication/x-qtest=beta.desktop\n");
    // The tool writes the cache that maps types to applications, one for each folder, so it has to
    // run after all entries are in place.
    for (const std::string &dir : {apps_, sys_}) {
      qtest::Result r = qtest::run({"update-desktop-database", dir});
      ASSERT_EQ(r.status, 0) << r.err;
    }
    folvan_vfs_init();
    /* the program holds its application while it runs; its dialogs live as long */
    application_.reset(folvan_application_get());
    dir_ = qtest::make_temp_dir("files");
  }
  // The application goes before the VFS is shut down, in reverse order of SetUp.
  void TearDown() override
  {
    application_.reset();
    folvan_vfs_shutdown();
  }

  // Writes a minimal launcher. The extra text must bring its own line end, because the MimeType
  // line follows directly; with empty types that line is left out entirely.
  static void entry(const std::string &path, const std::string &name, const std::string &exec,
                    const std::string &types, const std::string &more = "")
  {
    qtest::write_file(path, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec
                                + "\n" + more + (types.empty() ? "" : "MimeType=" + types + "\n"));
  }

  // The caller owns the returned info. Tests pass it on as a temporary, which lives until the end
  // of the full expression.
  static folvan::MimeInfoPtr info(const char *type)
  {
    folvan::ObjectPtr<FolvanVfsMimeDatabase> db(folvan_vfs_mime_database_get_default());
    return folvan::MimeInfoPtr(folvan_vfs_mime_database_get_info(db.get(), type));
  }

  /* The ids the client lists for type, in its order. */
  static std::vector<std::string> client_apps(const char *type)
  {
    // Asks the client in a separate process, so the answer comes from the files on disk and not
    // from anything this process has cached.
    qtest::Result r = qtest::run({qtest::stage_bin("quintrel-vfs"), "apps", type});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> ids;
    // The id is the text before the first tab. A line without a tab is taken whole, since find
    // then yields npos.
    for (const std::string &line : qtest::split_lines(r.out))
      ids.push_back(line.substr(0, line.find('\t')));
    return ids;
  }

  /* The desktop's own default application of type. */
  static std::string gio_default(const char *type)
  {
    qtest::Result r = qtest::run({"gio", "mime", type});
    EXPECT_EQ(r.status, 0) << r.err;
    // The id follows the last ": " of the matching line; the 2 skips the colon and the space.
    // Without such a line the result is empty.
    for (const std::string &line : qtest::split_lines(r.out))
      if (line.rfind("Default application for ", 0) == 0)
        return line.substr(line.rfind(": ") + 2);
    return "";
  }

  // The model fills in the background, so its rows are read only after the main loop has run until
  // loading ends.
  static std::vector<Group> loaded(FolvanChooserModel *model)
  {
    EXPECT_TRUE(qtest::spin_until([&] { return !folvan_chooser_model_get_loading(model); }));
    return groups_of(GTK_TREE_MODEL(model));
  }

  /* The dialog for name, shown and loaded. */
  GtkWidget *show(const std::string &name, gboolean open)
  {
    // The file has known contents, so a test can tell later whether an application really read it.
    const std::string path = dir_ + "/" + name;
    qtest::write_file(path, "contents of " + name);
    CharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    folvan::FilePtr file(folvan_file_get_for_uri(uri.get(), nullptr));
    EXPECT_TRUE(file);
    GtkWidget *dialog = folvan_show_chooser_dialog(nullptr, file.get(), open);
    // GObject sets dialog_ to null when the dialog is finalized. accept waits for that, since its
    // own pointer would be left dangling.
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer *>(&dialog_));
    dialog_ = dialog;
    GtkTreeView *view = GTK_TREE_VIEW(find_widget(dialog, GTK_TYPE_TREE_VIEW));
    // Waits for the rows, because select can find an application only after the list has been
    // filled.
    loaded(FOLVAN_CHOOSER_MODEL(gtk_tree_view_get_model(view)));
    return dialog;
  }

  /* Selects the row of the application id in the dialog's list. */
  static bool select(GtkWidget *dialog, const std::string &id)
  {
    // Walks the children of each heading and selects the first row with the wanted id. It returns
    // false if there is none, so callers assert on the result.
    GtkTreeView *view = GTK_TREE_VIEW(find_widget(dialog, GTK_TYPE_TREE_VIEW));
    GtkTreeModel *model = gtk_tree_view_get_model(view);
    GtkTreeIter g, r;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &g); ok; ok = gtk_tree_model_iter_next(model, &g))
      for (gboolean more = gtk_tree_model_iter_children(model, &r, &g); more;
           more = gtk_tree_model_iter_next(model, &r)) {
        FolvanVfsMimeApplication *application = nullptr;
        gtk_tree_model_get(model, &r, FOLVAN_CHOOSER_MODEL_COLUMN_APPLICATION, &application, -1);
        const bool match = application != nullptr
                           && id == folvan_vfs_mime_application_get_desktop_id(application);
        // The reference from the model is dropped before the match is acted on, so that no way out
        // of the loop leaks it.
        if (application != nullptr)
          g_object_unref(application);
        if (match) {
          gtk_tree_selection_select_iter(gtk_tree_view_get_selection(view), &r);
          return true;
        }
      }
    return false;
  }

  // Found by its response id, so the label and the place of the button do not matter.
  static GtkWidget *ok_button(GtkWidget *dialog)
  {
    return gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  }

  /* Presses OK and waits for the dialog to go. */
  void accept(GtkWidget *dialog)
  {
    // A click on an insensitive button would do nothing, and the wait below would then run into
    // its time limit with a less clear message.
    ASSERT_TRUE(gtk_widget_is_sensitive(ok_button(dialog)));
    gtk_button_clicked(GTK_BUTTON(ok_button(dialog)));
    EXPECT_TRUE(qtest::spin_until([&] { return dialog_ == nullptr; }));
  }

  /* Types command into the custom command box of dialog. */
  static void type_command(GtkWidget *dialog, const std::string &command)
  {
    // Opens the expander as a user would before the text goes into the entry below it.
    gtk_expander_set_expanded(GTK_EXPANDER(find_widget(dialog, GTK_TYPE_EXPANDER)), TRUE);
    gtk_entry_set_text(GTK_ENTRY(find_widget(dialog, GTK_TYPE_ENTRY)), command.c_str());
  }

  std::string dump_, apps_, sys_, dir_;
  // Cleared through the weak pointer that show registers; null means that the dialog is gone.
  GtkWidget *dialog_ = nullptr;
  folvan::ObjectPtr<FolvanApplication> application_;
};

// Compares the model with the client's list for a type with four applications and for one with
// none.
TEST_F(Chooser, ModelListsTheClientsApplicationsFirstAndEveryOtherOnce)
{
  const std::vector<std::string> client = client_apps("application/x-qtest");
  // the fixture is what the comparison is about: a default, a vendor folder, two data folders
  ASSERT_EQ(client.size(), 4u);
  // The default leads the list. The remaining order is left open, so the full set is compared
  // without regard to order.
  EXPECT_EQ(client[0], "beta.desktop");
  EXPECT_EQ(std::set<std::string>(client.begin(), client.end()),
            (std::set<std::string>{"alpha.desktop", "beta.desktop", "kde-gamma.desktop", "delta.desktop"}));

  // A new model is still loading: its rows arrive through the main loop, so they cannot be there
  // before loaded has run.
  folvan::ObjectPtr<FolvanChooserModel> model(folvan_chooser_model_new(info("application/x-qtest").get()));
  EXPECT_TRUE(folvan_chooser_model_get_loading(model.get()));
  std::vector<Group> groups = loaded(model.get());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].title, "Recommended Applications");
  // Compared as ordered lists: the recommended group must follow the client's order exactly.
  EXPECT_EQ(ids_of(groups[0]), client);
  // hidden, typeless and shadowed entries stay out; the user's folder wins over the system's
  EXPECT_EQ(groups[1].title, "Other Applications");
  // Seven different ids were written. Four are recommended, the hidden one and the one without
  // types are left out, and that leaves other.desktop alone.
  ASSERT_EQ(groups[1].rows.size(), 1u);
  EXPECT_EQ(groups[1].rows[0].id, "other.desktop");
  EXPECT_EQ(groups[1].rows[0].name, "Other");

  // nothing for the type: one italic row without application
  model.reset(folvan_chooser_model_new(info("application/x-none").get()));
  groups = loaded(model.get());
  EXPECT_TRUE(client_apps("application/x-none").empty());
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_EQ(groups[0].rows.size(), 1u);
  EXPECT_EQ(groups[0].rows[0].name, "None available");
  EXPECT_EQ(groups[0].rows[0].id, "");
  EXPECT_TRUE(groups[0].rows[0].italic);
  // With nothing recommended, all five visible applications move to this group, sorted by name:
  // Alpha, Beta, Delta, Gamma, Other. Gamma therefore follows Delta although its id starts with
  // "kde".
  EXPECT_EQ(ids_of(groups[1]), (std::vector<std::string>{"alpha.desktop", "beta.desktop",
                                                         "delta.desktop", "kde-gamma.desktop",
                                                         "other.desktop"}));

  // a model dropped while its thread runs waits for it
  for (int i = 0; i < 20; ++i)
    folvan::ObjectPtr<FolvanChooserModel> early(folvan_chooser_model_new(info("application/x-qtest").get()));
  // Lets the main loop run a little longer, so that a callback left over from a dropped model
  // would fire inside this test.
  qtest::spin_for(50);
}

// Opens the dialog in the mode that only sets a default, picks another application and checks the
// result in this process, in the desktop's tool and in the client.
TEST_F(Chooser, SetAsDefaultIsSeenByTheDesktopAndOpensNothing)
{
  Errors errors;
  // Fixes the starting point: without it, the later check could pass with no change having taken
  // place.
  ASSERT_EQ(gio_default("application/x-qtest"), "beta.desktop");
  GtkWidget *dialog = show("report.qt", FALSE);
  EXPECT_FALSE(gtk_widget_is_sensitive(ok_button(dialog)));
  // This mode always sets the default, so the check button is hidden; the custom command test
  // covers the other mode.
  EXPECT_FALSE(gtk_widget_get_visible(find_widget(dialog, GTK_TYPE_CHECK_BUTTON)));
  // group rows cannot be selected
  GtkTreeView *view = GTK_TREE_VIEW(find_widget(dialog, GTK_TYPE_TREE_VIEW));
  // The first path is a heading. Selecting it must be refused, so the OK button stays insensitive.
  GtkTreePath *first = gtk_tree_path_new_first();
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(view), first);
  gtk_tree_path_free(first);
  EXPECT_FALSE(gtk_widget_is_sensitive(ok_button(dialog)));

  ASSERT_TRUE(select(dialog, "kde-gamma.desktop"));
  // Choosing a row copies its command, field code included, into the command entry.
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(find_widget(dialog, GTK_TYPE_ENTRY))),
               (qtest::argv_dump_program() + " gamma %U").c_str());
  accept(dialog);
  // this process's database takes the new default in too (and the file hears of it)
  folvan::ObjectPtr<FolvanVfsMimeDatabase> db(folvan_vfs_mime_database_get_default());
  // The database takes in the change some time after the dialog has closed, so the test polls it
  // instead of asking once.
  EXPECT_TRUE(qtest::spin_until([&] {
    folvan::MimeApplicationPtr d(folvan_vfs_mime_database_get_default_application(
        db.get(), info("application/x-qtest").get()));
    return d && std::string(folvan_vfs_mime_application_get_desktop_id(d.get())) == "kde-gamma.desktop";
  }));
  qtest::spin_for(50);
  EXPECT_EQ(gio_default("application/x-qtest"), "kde-gamma.desktop");
  EXPECT_EQ(client_apps("application/x-qtest")[0], "kde-gamma.desktop");
  // No recorded run within the wait means that setting the default did not start the application.
  EXPECT_TRUE(qtest::wait_for_runs(dump_, 0, 300).empty());
  // The index is safe because the message is put together only when the check fails, and then
  // there is at least one text.
  EXPECT_TRUE(errors.texts.empty()) << errors.texts[0];
}

// Each name would be altered, split or executed if it passed through a shell unquoted. The
// recorder must receive it as one unchanged argument.
TEST_F(Chooser, HostileNamesReachTheChosenApplicationWhole)
{
  Errors errors;
  // The names cover quotes, both forms of command substitution, a command separator, a leading
  // hyphen that looks like an option, a line break, bytes that are not UTF-8, and text that looks
  // like field codes.
  const std::vector<std::string> names = {
      "it's \"quoted\".qt", "$(touch X).qt", "`touch Y`.qt", "a; touch Z.qt", "-rf.qt",
      "new\nline.qt", "\xff\xfe latin.qt", "%f %U.qt"};
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    // A separate folder for each name, so that the single run counted below belongs to this name.
    const std::string dump = qtest::make_temp_dir("dump");
    g_setenv("QUINTREL_DUMP_DIR", dump.c_str(), TRUE);
    GtkWidget *dialog = show(name, TRUE);
    ASSERT_TRUE(select(dialog, "alpha.desktop"));
    accept(dialog);
    std::vector<qtest::DumpedRun> runs = qtest::wait_for_runs(dump, 1);
    ASSERT_EQ(runs.size(), 1u);
    // Exactly two arguments: the word from the Exec line and the full path in place of %f.
    EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"alpha", dir_ + "/" + name}));
    EXPECT_EQ(runs[0].cwd, dir_);
  }
  // The files a wrongly executed name would have created. They are looked for in dir_, as the
  // application's working directory is that folder.
  for (const char *made : {"X", "Y", "Z", "X).qt"})
    EXPECT_FALSE(qtest::exists(dir_ + "/" + made)) << made;
  EXPECT_TRUE(errors.texts.empty()) << errors.texts[0];
}

// Types two commands in turn, checks the launcher each one leaves behind, and then removes both
// launchers again through the model.
TEST_F(Chooser, ACustomCommandBecomesALauncherTheDesktopAcceptsAndItOpensTheFile)
{
  Errors errors;
  const std::string name = "$(touch X) `touch Y`; it's.qt";
  // Target of the second command, which writes the file's contents there through the shell.
  const std::string out = dir_ + "/out";
  // The launcher name is made from the program's base name plus "-usercreated", so the two cases
  // produce different files.
  struct {
    std::string command;
    std::string launcher;
  } cases[] = {
      /* no field code: the file is appended */
      {qtest::argv_dump_program() + " custom --flag \"two words\"", "argv-dump-usercreated.desktop"},
      /* a shell command with the file inside its quotes */
      {"sh -c 'cat -- %f > \"" + out + "\"'", "sh-usercreated.desktop"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    GtkWidget *dialog = show(name, TRUE);
    // An empty command cannot be run, so the OK button has to stay insensitive until text is
    // typed.
    type_command(dialog, "");
    EXPECT_FALSE(gtk_widget_is_sensitive(ok_button(dialog)));
    type_command(dialog, c.command);
    accept(dialog);
    const std::string launcher = apps_ + "/" + c.launcher;
    ASSERT_TRUE(qtest::exists(launcher));
    // An outside validator judges the launcher, so the check does not depend on this program's own
    // reader.
    qtest::Result v = qtest::run({"desktop-file-validate", launcher});
    EXPECT_EQ(v.status, 0) << v.out << v.err << qtest::read_file(launcher);
    /* warnings about keys the launcher writer keeps for older desktops are fine */
    EXPECT_EQ(v.out.find("error"), std::string::npos) << v.out << qtest::read_file(launcher);
    // made the default (the box is checked at start), as the desktop sees it
    EXPECT_EQ(gio_default("application/x-qtest"), c.launcher);
  }
  // Only the first command starts the recorder; the second runs a shell, so a single run is
  // expected for both cases.
  std::vector<qtest::DumpedRun> runs = qtest::wait_for_runs(dump_, 1);
  ASSERT_EQ(runs.size(), 1u);
  // The quoted "two words" arrives as one argument, and the file follows as the last one because
  // the command has no field code.
  EXPECT_EQ(runs[0].argv, (std::vector<std::string>{"custom", "--flag", "two words", dir_ + "/" + name}));
  // The shell works on its own time, so the output is polled until it matches. A match also proves
  // that the odd file name reached cat intact inside the quotes.
  EXPECT_TRUE(qtest::spin_until([&] { return qtest::read_file(out) == "contents of " + name; }));
  for (const char *made : {"X", "Y"})
    EXPECT_FALSE(qtest::exists(dir_ + "/" + made)) << made;
  EXPECT_TRUE(errors.texts.empty()) << errors.texts[0];

  // the row menu offers removing a launcher only for those typed here
  {
    GtkWidget *dialog = show(name, FALSE);
    GtkWidget *view = find_widget(dialog, GTK_TYPE_TREE_VIEW);
    // One launcher typed by the user and one installed application: the menu item exists for both
    // but is sensitive for the first alone.
    for (const auto &[id, removable] : {std::pair<std::string, bool>{cases[0].launcher, true},
                                        std::pair<std::string, bool>{"alpha.desktop", false}}) {
      SCOPED_TRACE(id);
      ASSERT_TRUE(select(dialog, id));
      gboolean handled = FALSE;
      // Emits the signal that the keyboard menu key would cause, so no pointer position is needed.
      g_signal_emit_by_name(view, "popup-menu", &handled);
      EXPECT_TRUE(handled);
      GtkWidget *menu = nullptr;
      GList *toplevels = gtk_window_list_toplevels();
      for (GList *l = toplevels; l != nullptr; l = l->next) {
        // A popped up GtkMenu sits inside a toplevel window of its own, so it is found as the
        // visible child of a toplevel.
        GtkWidget *child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
        if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_visible(child))
          menu = child;
      }
      g_list_free(toplevels);
      ASSERT_NE(menu, nullptr);
      GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
      ASSERT_EQ(g_list_length(items), 1u);
      GtkWidget *item = GTK_WIDGET(items->data);
      g_list_free(items);
      EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(item)), "_Remove Launcher");
      EXPECT_EQ(gtk_widget_is_sensitive(item), removable);
      // Closes the menu before the next round, so that the search for a visible menu cannot pick
      // up this one.
      gtk_menu_shell_cancel(GTK_MENU_SHELL(menu));
    }
    gtk_widget_destroy(dialog);
  }

  // the launchers can be removed from the list, installed applications cannot
  folvan::ObjectPtr<FolvanChooserModel> model(folvan_chooser_model_new(info("application/x-qtest").get()));
  loaded(model.get());
  GtkTreeModel *tm = GTK_TREE_MODEL(model.get());
  GtkTreeIter group, row;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(tm, &group));
  int removed = 0, refused = 0;
  // The loop header has no step, because the way forward depends on whether the row was removed.
  for (gboolean more = gtk_tree_model_iter_children(tm, &row, &group); more;) {
    FolvanVfsMimeApplication *application = nullptr;
    gtk_tree_model_get(tm, &row, FOLVAN_CHOOSER_MODEL_COLUMN_APPLICATION, &application, -1);
    const bool mine = folvan_vfs_mime_application_is_usercreated(application);
    g_object_unref(application);
    folvan::ErrorPtr error;
    // Removal must succeed exactly for the launchers created by the user; for the others it has to
    // fail and set an error.
    const gboolean ok = folvan_chooser_model_remove(model.get(), &row, error.out());
    EXPECT_EQ(ok, mine);
    if (ok) {
      ++removed;
      // After a removal the iterator already stands on the following row, or is invalid at the
      // end. Stepping on as well would skip a row.
      more = gtk_tree_store_iter_is_valid(GTK_TREE_STORE(model.get()), &row);
    } else {
      ++refused;
      EXPECT_TRUE(error);
      more = gtk_tree_model_iter_next(tm, &row);
    }
  }
  // The group holds the four fixture applications plus the two typed launchers, so 2 are removed
  // and 4 refused.
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(refused, 4);
  for (const auto &c : cases)
    EXPECT_FALSE(qtest::exists(apps_ + "/" + c.launcher));
}

/* The list is filled while the dialog shows; a user who has turned to the custom command
 * meanwhile (its expander focused by Alt+C, about to be opened by Space) keeps the focus
 * there, or the Space and the command typed after it would go to the list. */
TEST_F(Chooser, FillingTheListLeavesTheFocusOnACustomCommandBeingTurnedTo)
{
  // The three moments at which loading can end: nothing touched, the expander focused but closed,
  // and the expander open for typing.
  enum Step { kUntouched, kExpanderFocused, kEntryTyping };
  for (const Step step : {kUntouched, kExpanderFocused, kEntryTyping}) {
    SCOPED_TRACE(step);
    const std::string path = dir_ + "/early.qt";
    qtest::write_file(path, "x");
    CharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    folvan::FilePtr file(folvan_file_get_for_uri(uri.get(), nullptr));
    // Opens the dialog directly because show would wait for the list, and here the focus has to be
    // moved before that.
    GtkWidget *dialog = folvan_show_chooser_dialog(nullptr, file.get(), TRUE);
    auto *model = FOLVAN_CHOOSER_MODEL(
        gtk_tree_view_get_model(GTK_TREE_VIEW(find_widget(dialog, GTK_TYPE_TREE_VIEW))));
    // If the list were already filled, the steps below would come too late and the test would
    // prove nothing.
    ASSERT_TRUE(folvan_chooser_model_get_loading(model));
    GtkWidget *expander = find_widget(dialog, GTK_TYPE_EXPANDER);
    GtkWidget *entry = find_widget(dialog, GTK_TYPE_ENTRY);
    // Without any action by the user the focus belongs to the list; the two other steps replace
    // this expectation.
    GtkWidget *expected = find_widget(dialog, GTK_TYPE_TREE_VIEW);
    if (step == kExpanderFocused) {
      gtk_widget_grab_focus(expander);
      expected = expander;
    } else if (step == kEntryTyping) {
      // Opening the expander is expected to move the focus into the entry, so no separate grab is
      // made.
      gtk_expander_set_expanded(GTK_EXPANDER(expander), TRUE);
      expected = entry;
    }
    // Running the main loop fills the list, which is the moment at which the focus could be taken
    // away.
    loaded(model);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(dialog)), expected);
    gtk_widget_destroy(dialog);
  }
}

// Checks the button's label and menu, changes the default by activating a menu item, and then
// tries a file whose type has no applications.
TEST_F(Chooser, TheButtonShowsTheDefaultAndSetsItFromItsMenu)
{
  Errors errors;
  // Creates an empty file in the test's folder; its type follows from the name pattern in
  // kPackage.
  auto file_of = [&](const std::string &name) {
    qtest::write_file(dir_ + "/" + name, "");
    CharPtr uri(g_filename_to_uri((dir_ + "/" + name).c_str(), nullptr, nullptr));
    return folvan::FilePtr(folvan_file_get_for_uri(uri.get(), nullptr));
  };
  folvan::FilePtr file = file_of("report.qt");
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *button = folvan_chooser_button_new();
  gtk_container_add(GTK_CONTAINER(window), button);
  folvan_chooser_button_set_file(FOLVAN_CHOOSER_BUTTON(button), file.get());
  GtkLabel *label = GTK_LABEL(find_widget(button, GTK_TYPE_LABEL));
  EXPECT_STREQ(gtk_label_get_text(label), "Beta");

  // the menu: the client's applications in its order (the default first), then the dialog
  GtkWidget *menu = _folvan_chooser_button_build_menu(FOLVAN_CHOOSER_BUTTON(button));
  ASSERT_NE(menu, nullptr);
  // The menu is attached to nothing, so the test takes over the floating reference and releases it
  // when done.
  g_object_ref_sink(menu);
  std::vector<std::string> ids, tail;
  GtkWidget *alpha = nullptr;
  GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList *l = items; l != nullptr; l = l->next) {
    // Items for applications carry the application as object data; the separator and the dialog
    // item do not, which is how the two kinds are told apart. The pointer is borrowed from the
    // item.
    auto *application = static_cast<FolvanVfsMimeApplication *>(
        g_object_get_data(G_OBJECT(l->data), "folvan-application"));
    if (application != nullptr) {
      ids.push_back(folvan_vfs_mime_application_get_desktop_id(application));
      if (ids.back() == "alpha.desktop")
        alpha = GTK_WIDGET(l->data);
    } else if (GTK_IS_SEPARATOR_MENU_ITEM(l->data)) {
      tail.push_back("-");
    } else {
      // get_label returns the text with its mnemonic underscore, while get_text would drop it.
      tail.push_back(gtk_label_get_label(GTK_LABEL(gtk_bin_get_child(GTK_BIN(l->data)))));
    }
  }
  g_list_free(items);
  EXPECT_EQ(ids, client_apps("application/x-qtest"));
  EXPECT_EQ(tail, (std::vector<std::string>{"-", "_Other Application..."}));
  ASSERT_NE(alpha, nullptr);
  // The item is borrowed from the menu, so the menu may be released only after this activation.
  gtk_menu_item_activate(GTK_MENU_ITEM(alpha));
  EXPECT_EQ(gio_default("application/x-qtest"), "alpha.desktop");
  /* the file announces the change once the database has it */
  EXPECT_TRUE(qtest::spin_until([&] { return std::string(gtk_label_get_text(label)) == "Alpha"; }));
  g_object_unref(menu);

  // a type without applications: nothing to offer but the dialog
  folvan::FilePtr none = file_of("lonely.none");
  folvan_chooser_button_set_file(FOLVAN_CHOOSER_BUTTON(button), none.get());
  EXPECT_STREQ(gtk_label_get_text(label), "No application selected");
  // With no application to list, the menu is null and not an empty menu, so callers have to check
  // for that.
  EXPECT_EQ(_folvan_chooser_button_build_menu(FOLVAN_CHOOSER_BUTTON(button)), nullptr);
  gtk_widget_destroy(window);
  EXPECT_TRUE(errors.texts.empty()) << errors.texts[0];
}

/* Two applications of a common type, neither of them the default. */
class ChooserTwoEditors : public Chooser
{
protected:
  // Writes its two entries before the base SetUp, which builds the desktop databases; written
  // later, they would be missing from the cache. The folder is worked out here because apps_ is
  // not set yet.
  void SetUp() override
  {
    const std::string apps = std::string(g_getenv("XDG_DATA_HOME")) + "/applications";
    const std::string dump = qtest::argv_dump_program();
    entry(apps + "/writer.desktop", "Writer", dump + " writer %f", "text/plain;");
    // Handles a second type as well, and text/plain is not the first in its list, so the whole
    // MimeType line has to be read.
    entry(apps + "/reader.desktop", "Reader", dump + " reader %F", "text/x-log;text/plain;");
    Chooser::SetUp();
  }
  // Removes the two launchers and rebuilds the cache, as later tests expect exact lists of
  // applications. apps_ still holds its value after the base TearDown.
  void TearDown() override
  {
    Chooser::TearDown();
    for (const char *name : {"/writer.desktop", "/reader.desktop"})
      g_unlink((apps_ + name).c_str());
    qtest::run({"update-desktop-database", apps_});
  }
};

// No default is set for text/plain, so the label and the first menu item must agree on one of the
// two applications, whichever it is.
TEST_F(ChooserTwoEditors, TheButtonListsEveryApplicationOfTheTypeTheDefaultFirst)
{
  Errors errors;
  qtest::write_file(dir_ + "/notes.txt", "some text\n");
  CharPtr uri(g_filename_to_uri((dir_ + "/notes.txt").c_str(), nullptr, nullptr));
  folvan::FilePtr text(folvan_file_get_for_uri(uri.get(), nullptr));
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *button = folvan_chooser_button_new();
  gtk_container_add(GTK_CONTAINER(window), button);
  folvan_chooser_button_set_file(FOLVAN_CHOOSER_BUTTON(button), text.get());
  GtkLabel *label = GTK_LABEL(find_widget(button, GTK_TYPE_LABEL));
  GtkWidget *menu = _folvan_chooser_button_build_menu(FOLVAN_CHOOSER_BUTTON(button));
  ASSERT_NE(menu, nullptr);
  g_object_ref_sink(menu);
  // ids holds the applications alone, while names holds every item of the menu in order, with "-"
  // for a separator.
  std::vector<std::string> names, ids;
  GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList *l = items; l != nullptr; l = l->next) {
    auto *application = static_cast<FolvanVfsMimeApplication *>(
        g_object_get_data(G_OBJECT(l->data), "folvan-application"));
    if (application != nullptr)
      ids.push_back(folvan_vfs_mime_application_get_desktop_id(application));
    if (GTK_IS_SEPARATOR_MENU_ITEM(l->data))
      names.push_back("-");
    else
      names.push_back(gtk_label_get_label(GTK_LABEL(gtk_bin_get_child(GTK_BIN(l->data)))));
  }
  g_list_free(items);
  g_object_unref(menu);
  const std::vector<std::string> listed = client_apps("text/plain");
  // Compared as a set because the order of the two is not fixed; the menu must then follow the
  // order that the client gives.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
            (std::set<std::string>{"reader.desktop", "writer.desktop"}));
  EXPECT_EQ(ids, listed);
  // Two applications, a separator and the item for the dialog make 4.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], gtk_label_get_text(label)) << "the default comes first";
  // Skips the two application names, so just the fixed end of the menu is compared.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
            (std::vector<std::string>{"-", "_Other Application..."}));
  gtk_widget_destroy(window);
  EXPECT_TRUE(errors.texts.empty()) << errors.texts[0];
}

} // namespace
