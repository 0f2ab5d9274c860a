// The launcher in a real window on fixture applications that record their arguments: what
// "Open" and "Open With" offer against the client's and the desktop's lists, one process per
// application, executing only after the question, folders here or in new windows, "Send To"
// (handlers, desktop links, a mounted stick), and hostile file names through every path.

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/model/folvan-preferences.h"
#include "gui/views/folvan-application.h"
#include "gui/views/folvan-component.h"
#include "gui/views/folvan-sendto-model.h"
#include "gui/views/folvan-standard-view.h"
#include "gui/views/folvan-window.h"
#include "tests/gui/model/model-test-util.h"
#include "tests/support/quintrel-test-namespace.h"
#include "tests/vfs/argv-dump.h"
#include "vfs/apps/folvan-vfs-mime-application.h"
#include "widgets/qel-icon-view.h"

using folvan::CharPtr;
using folvan::FilePtr;

namespace
{

// Drives a launcher's menus and actions in live GTK windows and compares the argument lists that
// the started programs leave in a dump folder. The fixture writes the desktop entries and their
// caches first, then starts the file library and the application object, since both must find the
// finished files. A test typically makes files, opens a window, selects rows, activates an action
// or menu item and spins the main loop until the expected runs are recorded. Dialogs raised
// meanwhile are answered from a timer, and runs accumulate in the dump folder until a test clears
// it.
const char kPackage[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-qtest"><comment>test document</comment><glob pattern="*.qt"/></mime-type>
  <mime-type type="application/x-other"><comment>other document</comment><glob pattern="*.other"/></mime-type>
  <mime-type type="application/x-trio"><comment>trio document</comment><glob pattern="*.trio"/></mime-type>
  <mime-type type="application/x-none"><comment>unhandled document</comment><glob pattern="*.none"/></mime-type>
  <mime-type type="application/x-shellscript"><comment>shell script</comment><glob pattern="*.sh"/></mime-type>
</mime-info>
)";

/* Answers every message dialog that shows up with response and keeps its primary text. */
class Answers
{
public:
  // Texts in the order the dialogs were seen. Tests compare this list as soon as an activation
  // returns, so they also require the dialogs to have been answered within that activation.
  std::vector<std::string> texts;
  // The timer lets the answer come from inside the main loop a dialog runs, while the test itself
  // is still waiting in the activating call. The object must stay at its address, as the source
  // holds a plain pointer to it.
  explicit Answers(gint response) : response_(response) { source_ = g_timeout_add(20, poll, this); }
  // The source has to go with the object, or the next tick would use a dead pointer. Dialogs shown
  // after this scope are left unanswered.
  ~Answers() { g_source_remove(source_); }

private:
  static gboolean poll(gpointer data)
  {
    auto *self = static_cast<Answers *>(data);
    // The list is the caller's to free, but the windows in it are borrowed.
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *l = toplevels; l != nullptr; l = l->next)
      if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
        CharPtr text;
        g_object_get(l->data, "text", text.out(), nullptr);
        // A dialog without text counts as an empty string, because a std::string cannot be built
        // from NULL.
        self->texts.push_back(text ? text.get() : "");
        gtk_dialog_response(GTK_DIALOG(l->data), self->response_);
      }
    g_list_free(toplevels);
    // Staying installed is what lets one object answer a chain of dialogs, such as the run
    // question followed by the error about a failed start.
    return G_SOURCE_CONTINUE;
  }
  gint response_;
  guint source_;
};

/* The visible entries of menu: labels without mnemonics, a submenu as "label>". */
std::vector<std::string> entries(GtkWidget *menu)
{
  // Entries keep the menu's own order, so comparing the result with a list also checks the order.
  // An item whose child is no label comes out as "?" and is not dropped, so an unexpected one
  // still breaks the comparison.
  std::vector<std::string> out;
  GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList *l = children; l != nullptr; l = l->next) {
    GtkWidget *item = GTK_WIDGET(l->data);
    if (!gtk_widget_get_visible(item) || GTK_IS_SEPARATOR_MENU_ITEM(item) ||
        GTK_IS_TEAROFF_MENU_ITEM(item))
      continue;
    GtkWidget *label = gtk_bin_get_child(GTK_BIN(item));
    std::string text = GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "?";
    // The mark tells a submenu from a plain entry of the same name: an item "Open With" that has a
    // submenu becomes "Open With>".
    if (gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) != nullptr)
      text += ">";
    out.push_back(text);
  }
  g_list_free(children);
  return out;
}

/* The visible item of menu labelled label (a submenu's without its ">"), or NULL. */
GtkWidget *item_of(GtkWidget *menu, const std::string &label)
{
  // The first match ends the loop. Hidden items are passed over, so an entry that exists but is
  // not offered is reported as missing. The returned widget still belongs to the menu.
  GtkWidget *found = nullptr;
  GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList *l = children; l != nullptr && found == nullptr; l = l->next) {
    GtkWidget *item = GTK_WIDGET(l->data);
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(item));
    if (gtk_widget_get_visible(item) && GTK_IS_LABEL(child) &&
        label == gtk_label_get_text(GTK_LABEL(child)))
      found = item;
  }
  g_list_free(children);
  return found;
}

// Each test gets fresh dump and file folders and a restarted file library, while the desktop
// entries are written again to the same places. The fixture applications differ in their field
// code: %f takes one file per run, %F a list of files and %U a list of URIs, and the expected run
// counts follow from that.
class Launcher : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    const std::string data = qtest::sandbox() + "/system/share";
    // The compiled package stays in the sandbox, so it is built only when its cache is not there
    // yet.
    if (!qtest::exists(data + "/mime/mime.cache"))
      qtest::compile_mime_package(data, kPackage);
  }

  void SetUp() override
  {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
    dump_ = qtest::make_temp_dir("dump");
    // Started applications inherit the environment, which is how the dumping program learns where
    // to write. It must be set before the first launch.
    g_setenv("QUINTREL_DUMP_DIR", dump_.c_str(), TRUE);
    apps_ = std::string(g_getenv("XDG_DATA_HOME")) + "/applications";
    const std::string sys = qtest::sandbox() + "/system/share/applications";
    const std::string dump = qtest::argv_dump_program();
    // The extra text lands directly after the MimeType line, so "Actions=print;" still belongs to
    // the main group and the blank line then starts the group of the action itself.
    entry(apps_ + "/alpha.desktop", "Alpha", dump + " alpha %f", "application/x-qtest;",
          "Actions=print;\n\n[Desktop Action print]\nName=Print\nExec=" + dump + " print %f\n");
    entry(apps_ + "/beta.desktop", "Beta", dump + " beta %F",
          "application/x-qtest;application/x-trio;");
    entry(apps_ + "/kde/gamma.desktop", "Gamma", dump + " gamma %U", "application/x-qtest;");
    entry(apps_ + "/other.desktop", "Other", dump + " other %f", "application/x-other;");
    entry(apps_ + "/trio.desktop", "Trio", dump + " trio %F", "application/x-trio;");
    entry(sys + "/delta.desktop", "Delta", dump + " delta %f",
          "application/x-qtest;application/x-trio;");
    // This makes Beta the default for application/x-qtest although three other entries claim the
    // type too, and Trio the default for application/x-trio ahead of Beta and Delta.
    qtest::write_file(sys + "/defaults.list",
                      "[Default Applications]\napplication/x-qtest=beta.desktop\n"
                      "application/x-other=other.desktop\napplication/x-trio=trio.desktop\n");
    // The tool writes the cache that maps types to entries, so it has to run after the entries are
    // in place and before the library starts. Both folders need it, as the fixture is split
    // between the user's and the system's data.
    for (const std::string &dir : {apps_, sys}) {
      qtest::Result r = qtest::run({"update-desktop-database", dir});
      ASSERT_EQ(r.status, 0) << r.err;
    }
    // Keeps volumes out of "Send To" so that the exact lists hold on a machine with mounts. The
    // test with the stick unsets it again before opening its window.
    g_setenv("QUINTREL_VOLUME_MANAGER", "none", TRUE);
    folvan_vfs_init();
    app_ = folvan_application_get();
    // The preferences outlive a single test, so "always-new-window" is put back here after the
    // folder test has switched it on. The icon view is chosen because tests send keys to the
    // view's child. The temporary pointer drops its reference at the end of the statement.
    g_object_set(folvan::ObjectPtr<FolvanPreferences>(folvan_preferences_get()).get(), "last-view",
                 "FolvanIconView", "default-view", "void", "always-new-window", FALSE, nullptr);
    dir_ = qtest::make_temp_dir("files");
  }
  void TearDown() override
  {
    // Windows go first, then the loop runs briefly for the work their destruction leaves behind,
    // and only then are the application and the library under them released.
    GList *windows = folvan_application_get_folder_windows(app_);
    for (GList *l = windows; l != nullptr; l = l->next)
      gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(windows);
    mtest::spin_for(30);
    g_object_unref(app_);
    folvan_vfs_shutdown();
  }

  static void entry(const std::string &path, const std::string &name, const std::string &exec,
                    const std::string &types, const std::string &more = "")
  {
    // An empty types string gives an empty MimeType line, which the "Send To" tests use for
    // handlers that accept files of any type.
    qtest::write_file(path, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec +
                                "\nMimeType=" + types + "\n" + more);
  }

  std::string file(const std::string &name, int mode = 0644)
  {
    // The contents carry the name, so a copy can be recognised by reading it. The full path is
    // returned because that is what the applications get as an argument.
    qtest::write_file(dir_ + "/" + name, "contents of " + name, mode);
    return dir_ + "/" + name;
  }

  /* A window on folder, its view loaded with rows files. */
  FolvanWindow *open(const std::string &folder, gint rows)
  {
    // The window takes the folder by pointer, and this reference is dropped on return. The window
    // itself stays with the application until TearDown destroys it.
    FilePtr dir = mtest::file_of(folder);
    auto *window = FOLVAN_WINDOW(folvan_application_open_window(app_, dir.get(), nullptr));
    gtk_window_resize(GTK_WINDOW(window), 800, 600);
    // The view must exist, have finished loading and hold exactly the expected number of rows;
    // folders count as rows too. A wrong count shows up as a timeout here, not as a puzzling
    // selection failure later.
    EXPECT_TRUE(mtest::spin_until([&] {
      GtkWidget *view = folvan_window_get_view(window);
      return view != nullptr && !folvan_view_get_loading(FOLVAN_VIEW(view)) &&
             folvan_list_model_get_num_files(FOLVAN_STANDARD_VIEW(view)->model) == rows;
    }));
    return window;
  }

  /* Selects the files of names (below the window's folder) in the view. */
  static void select(FolvanWindow *window, const std::vector<std::string> &names)
  {
    GList *files = nullptr;
    CharPtr folder(folvan_vfs_path_dup_string(
        folvan_file_get_path(folvan_window_get_current_directory(window))));
    // release() hands each reference to the list, and folvan_file_list_free below gives them back
    // once the view has taken the selection.
    for (const std::string &n : names)
      files = g_list_append(files, mtest::file_of(std::string(folder.get()) + "/" + n).release());
    GtkWidget *view = folvan_window_get_view(window);
    folvan_component_set_selected_files(FOLVAN_COMPONENT(view), files);
    folvan_file_list_free(files);
    // A name that the view does not hold would shrink the selection, so the length is checked
    // before any menu is judged by it.
    EXPECT_EQ(g_list_length(folvan_component_get_selected_files(FOLVAN_COMPONENT(view))),
              names.size());
    /* the send-to entries follow from an idle task */
    const std::string desktop =
        names.size() == 1 ? "Desktop (Create Link)" : "Desktop (Create Links)";
    // The label changes between one file and several, which shows that the idle task has run.
    // Going from one single file to another leaves the label the same and this wait ends at once;
    // the short spin below covers that case.
    EXPECT_TRUE(mtest::spin_until([&] { return label(window, "sendto-desktop") == desktop; }));
    mtest::spin_for(20);
  }

  static GtkAction *action(FolvanWindow *window, const char *name)
  {
    // The action is borrowed from the window's UI manager and must not be released by callers.
    GtkAction *a =
        folvan_gtk_ui_manager_get_action_by_name(folvan_window_get_ui_manager(window), name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  // This is the raw property with its mnemonic, so tests compare with "_Open" here, while the
  // entries read from the menu widgets come without the underscore.
  static std::string label(FolvanWindow *window, const char *name)
  {
    CharPtr text;
    g_object_get(action(window, name), "label", text.out(), nullptr);
    return text ? text.get() : "";
  }
  static bool visible(FolvanWindow *window, const char *name)
  {
    return gtk_action_get_visible(action(window, name));
  }

  /* The file context menu's widget, up to date. */
  static GtkWidget *menu(FolvanWindow *window, const char *path = "/file-context-menu")
  {
    GtkUIManager *ui = folvan_window_get_ui_manager(window);
    // Merged menus are normally rebuilt from an idle handler. Forcing the update makes the widget
    // match the actions as they are now.
    gtk_ui_manager_ensure_update(ui);
    GtkWidget *widget = gtk_ui_manager_get_widget(ui, path);
    EXPECT_NE(widget, nullptr) << path;
    // A path to a popup gives the menu itself, while a path to an item inside it gives the item,
    // whose submenu is the wanted menu. Both kinds of path can therefore be passed.
    return GTK_IS_MENU_ITEM(widget) ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)) : widget;
  }

  /* The entries above "Send To" of the context menu, and those of its "Open With" submenu. */
  static std::vector<std::string> launcher_entries(FolvanWindow *window)
  {
    std::vector<std::string> all = entries(menu(window));
    // The cut is made at the marked name "Send To>", which is excluded. If there is no such entry,
    // the whole menu is returned and the comparison fails visibly.
    return {all.begin(), std::find(all.begin(), all.end(), "Send To>")};
  }
  static std::vector<std::string> open_with_entries(FolvanWindow *window)
  {
    return entries(menu(window, "/file-context-menu/placeholder-launcher/open-with-menu"));
  }
  /* The local paths of the view's selection, in its order (the order the launcher gets). */
  static std::vector<std::string> selection(FolvanWindow *window)
  {
    std::vector<std::string> out;
    // The list belongs to the view and is not freed here. The view decides the order, which need
    // not be the order in which a test named the files, so expected arguments are built from this.
    for (GList *l =
             folvan_component_get_selected_files(FOLVAN_COMPONENT(folvan_window_get_view(window)));
         l != nullptr; l = l->next) {
      CharPtr p(folvan_vfs_path_dup_string(folvan_file_get_path(FOLVAN_FILE(l->data))));
      out.push_back(p.get());
    }
    return out;
  }
  // Filters by suffix and keeps the order, which gives the files one application should receive
  // out of a mixed selection.
  static std::vector<std::string> only(const std::vector<std::string> &paths, const char *suffix)
  {
    std::vector<std::string> out;
    for (const std::string &p : paths)
      if (g_str_has_suffix(p.c_str(), suffix))
        out.push_back(p);
    return out;
  }

  /* The launcher's part of "Send To": from its desktop entry on. */
  static std::vector<std::string> sendto_entries(FolvanWindow *window)
  {
    std::vector<std::string> all = entries(menu(window, "/file-context-menu/sendto-menu"));
    // Matching the shared beginning covers both "Desktop (Create Link)" and "Desktop (Create
    // Links)". Without a desktop entry the result is empty.
    auto from = std::find_if(all.begin(), all.end(), [](const std::string &e) {
      return e.rfind("Desktop (Create Link", 0) == 0;
    });
    return {from, all.end()};
  }
  static void activate(GtkWidget *menu, const std::string &label)
  {
    // A missing item ends this helper with a failure before anything is activated, but the calling
    // test goes on.
    GtkWidget *item = item_of(menu, label);
    ASSERT_NE(item, nullptr) << label;
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
  }

  /* The client's applications of type (names, the default first). */
  static std::vector<std::string> client_apps(const char *type, bool ids = false)
  {
    // Asking a separate process gives an answer that does not depend on what the library in this
    // process has cached.
    qtest::Result r = qtest::run({qtest::stage_bin("quintrel-vfs"), "apps", type});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    for (const std::string &line : qtest::split_lines(r.out))
      out.push_back(ids ? line.substr(0, line.find('\t')) : line.substr(line.find('\t') + 1));
    return out;
  }
  /* The ids the desktop's own tool registers for type, and its default. */
  static std::set<std::string> gio_apps(const char *type, std::string *fallback)
  {
    qtest::Result r = qtest::run({"gio", "mime", type});
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> out;
    // True while reading the indented lines under the "Registered applications:" heading. The next
    // unindented line ends the block, so ids listed under another heading are not collected.
    bool registered = false;
    for (const std::string &line : qtest::split_lines(r.out)) {
      if (line.rfind("Default application for ", 0) == 0)
        *fallback = line.substr(line.rfind(": ") + 2);
      else if (line.rfind("Registered applications:", 0) == 0)
        registered = true;
      else if (!line.empty() && line[0] != '\t')
        registered = false;
      else if (registered)
        out.insert(line.substr(1));
    }
    return out;
  }

  /* Gives widget the keyboard focus as a window manager would. */
  static void focus(FolvanWindow *window, GtkWidget *widget)
  {
    // Focus can only be taken by a widget that is on screen, so the wait comes first. On a timeout
    // the helper returns early and the key press that follows finds no focus.
    ASSERT_TRUE(mtest::spin_until([&] { return gtk_widget_get_mapped(widget); }));
    gtk_widget_grab_focus(widget);
    GdkEvent *event = gdk_event_new(GDK_FOCUS_CHANGE);
    // gdk_event_free drops a reference on the event's window, so the event needs one of its own;
    // without it the window would lose a reference it still needs.
    event->focus_change.window = GDK_WINDOW(g_object_ref(GTK_WIDGET(window)->window));
    event->focus_change.in = TRUE;
    gtk_widget_send_focus_change(GTK_WIDGET(window), event);
    gdk_event_free(event);
  }

  /* The runs recorded, once there are count of them, after a while for any more; the main
   * loop runs meanwhile. */
  std::vector<qtest::DumpedRun> runs(size_t count)
  {
    // The result of the wait is ignored on purpose of the callers' own size checks, which report a
    // timeout. With a count of 0 the condition holds at once, and the pause that follows is the
    // whole test that nothing was started.
    mtest::spin_until([&] { return qtest::read_runs(dump_).size() >= count; });
    // Time for surplus processes to appear, so that a second, unwanted start is caught and not
    // just the first expected one.
    mtest::spin_for(200);
    return qtest::read_runs(dump_);
  }
  void forget_runs()
  {
    // The folder is made again under the same path, since the environment variable still names it.
    // Call this only after the earlier runs have been collected, or a late one would count towards
    // the next step.
    qtest::remove_tree(dump_);
    g_mkdir(dump_.c_str(), 0700);
  }
  std::vector<std::string> window_folders()
  {
    std::vector<std::string> out;
    GList *windows = folvan_application_get_folder_windows(app_);
    for (GList *l = windows; l != nullptr; l = l->next)
      out.push_back(
          folvan_file_get_name(folvan_window_get_current_directory(FOLVAN_WINDOW(l->data))));
    g_list_free(windows);
    // Sorting makes the result independent of the order in which the application lists its
    // windows. Names are used instead of paths, and a folder open in two windows appears twice.
    std::sort(out.begin(), out.end());
    return out;
  }

  FolvanApplication *app_ = nullptr;
  std::string dump_, apps_, dir_;
};

/* ---- what is offered ------------------------------------------------------------------------ */

TEST_F(Launcher, OpenWithOffersExactlyTheClientsApplicationsDefaultFirst)
{
  file("doc.qt");
  file("b.qt");
  file("t.trio");
  file("o.other");
  file("n.none");
  FolvanWindow *w = open(dir_, 5);

  /* four applications: the default in "Open", the other three in the submenu */
  const std::vector<std::string> qtest_apps = client_apps("application/x-qtest");
  // Beta leads because defaults.list names it; the user's remaining entries come next and the
  // system's Delta last. The menu checks below rest on this order.
  ASSERT_EQ(qtest_apps, (std::vector<std::string>{"Beta", "Alpha", "Gamma", "Delta"}));
  std::string fallback;
  std::set<std::string> gio = gio_apps("application/x-qtest", &fallback);
  std::vector<std::string> ids = client_apps("application/x-qtest", true);
  // The desktop's tool is compared as a set, which says nothing about order. The default is
  // therefore checked on its own, against the first id of the client.
  EXPECT_EQ(gio, std::set<std::string>(ids.begin(), ids.end()));
  EXPECT_EQ(fallback, ids.front());
  select(w, {"doc.qt"});
  EXPECT_EQ(label(w, "open"), "Beta");
  EXPECT_EQ(launcher_entries(w), (std::vector<std::string>{"Beta", "Open With>", "Print"}));
  EXPECT_EQ(open_with_entries(w), (std::vector<std::string>{"Alpha", "Gamma", "Delta",
                                                            "Open With Other Application..."}));

  /* three: the two others right in the menu, with the chooser entry */
  ASSERT_EQ(client_apps("application/x-trio"), (std::vector<std::string>{"Trio", "Beta", "Delta"}));
  select(w, {"t.trio"});
  EXPECT_EQ(launcher_entries(w),
            (std::vector<std::string>{"Trio", "Beta", "Delta", "Open With Other Application..."}));

  /* several files: what every one of their types has, in the first one's order */
  select(w, {"doc.qt", "t.trio"});
  // The types share Beta and Delta: Alpha and Gamma do not take the trio document, and Trio does
  // not take the test document. With one application left beside the default, it sits directly in
  // the menu, and the chooser entry is gone because several files are selected.
  EXPECT_EQ(label(w, "open"), "Beta");
  EXPECT_EQ(launcher_entries(w), (std::vector<std::string>{"Beta", "Delta"}));
  select(w, {"doc.qt", "b.qt"});
  // Two files of one type have four applications in common, so the submenu is back, this time
  // without the chooser entry.
  EXPECT_EQ(open_with_entries(w), (std::vector<std::string>{"Alpha", "Gamma", "Delta"}));

  /* nothing in common, or nothing at all */
  select(w, {"doc.qt", "n.none"});
  EXPECT_EQ(launcher_entries(w), (std::vector<std::string>{"Open With Default Applications"}));
  select(w, {"n.none"});
  EXPECT_EQ(launcher_entries(w), (std::vector<std::string>{"Open With Other Application..."}));
}

/* ---- opening files ------------------------------------------------------------------------- */

TEST_F(Launcher, ReturnAndOpenStartTheDefaultOnceWithAllTheFilesItTakes)
{
  const std::string a = file("a.qt"), b = file("b.qt"), c = file("c.qt");
  const std::string x = file("x.other"), y = file("y.other");
  FolvanWindow *w = open(dir_, 5);
  GtkWidget *view = folvan_window_get_view(w);

  /* Return on the icon view, through the X server */
  select(w, {"a.qt"});
  // The standard view is a bin around the icon view, and the key has to be sent to the inner
  // widget.
  GtkWidget *icon_view = gtk_bin_get_child(GTK_BIN(view));
  focus(w, icon_view);
  ASSERT_TRUE(gtk_test_widget_send_key(icon_view, GDK_Return, GdkModifierType(0)));
  std::vector<qtest::DumpedRun> r = runs(1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].argv, (std::vector<std::string>{"beta", a}));
  // The application starts in the folder of the file, not in the test's working directory.
  EXPECT_EQ(r[0].cwd, dir_);

  /* mixed types: each default once; one that takes a single file runs once per file */
  forget_runs();
  // Both types are interleaved to show that files are grouped by application and not started in
  // stretches of the selection.
  select(w, {"a.qt", "x.other", "b.qt", "y.other", "c.qt"});
  EXPECT_EQ(label(w, "open"), "_Open With Default Applications");
  gtk_action_activate(action(w, "open"));
  // The view decides the order of the arguments, so the expected list is read back from it instead
  // of being taken from the names above.
  std::vector<std::string> beta = only(selection(w), ".qt");
  beta.insert(beta.begin(), "beta");
  // Three runs: Beta takes its three files at once through %F, while Other with %f needs one run
  // for each of its two.
  r = runs(3);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].argv, beta);
  EXPECT_EQ(r[1].argv, (std::vector<std::string>{"other", x}));
  EXPECT_EQ(r[2].argv, (std::vector<std::string>{"other", y}));
  (void)a, (void)b, (void)c;
}

/* Moving from a file to one of the same type makes the same menus: they stay as they are (no
 * entry made anew), and what they open is the file selected now. */
TEST_F(Launcher, TheEntriesStayForAFileOfTheSameTypeAndOpenTheFileSelectedNow)
{
  const std::string a = file("a.qt"), b = file("b.qt");
  file("t.trio");
  FolvanWindow *w = open(dir_, 3);
  // Returns the widget itself, because this test compares identity and not just the text of an
  // entry.
  auto entry = [&](const std::string &text) -> GtkWidget * {
    GtkWidget *found = nullptr;
    GtkWidget *submenu = menu(w, "/file-context-menu/placeholder-launcher/open-with-menu");
    GList *children = gtk_container_get_children(GTK_CONTAINER(submenu));
    for (GList *l = children; l != nullptr; l = l->next) {
      GtkWidget *label = gtk_bin_get_child(GTK_BIN(l->data));
      if (GTK_IS_LABEL(label) && text == gtk_label_get_text(GTK_LABEL(label)))
        found = GTK_WIDGET(l->data);
    }
    g_list_free(children);
    return found;
  };
  select(w, {"a.qt"});
  GtkWidget *alpha = entry("Alpha");
  ASSERT_NE(alpha, nullptr);
  // GTK clears the variable when the widget goes away. A new widget that happened to get the old
  // address could then not pass for the same entry, as the comparison would be with NULL.
  g_object_add_weak_pointer(G_OBJECT(alpha), reinterpret_cast<gpointer *>(&alpha));

  select(w, {"b.qt"});
  EXPECT_EQ(entry("Alpha"), alpha) << "the entry was made anew";
  EXPECT_EQ(label(w, "open"), "Beta");
  gtk_action_activate(action(w, "open"));
  gtk_menu_item_activate(GTK_MENU_ITEM(alpha));
  std::vector<qtest::DumpedRun> r = runs(2);
  ASSERT_EQ(r.size(), 2u);
  // Two separate processes may record in either order, so the runs are compared as a set. Both
  // must carry the path of b.qt, which shows that the kept entry does not hold on to the file it
  // was made for.
  std::set<std::vector<std::string>> started = {r[0].argv, r[1].argv};
  EXPECT_EQ(started, (std::set<std::vector<std::string>>{{"beta", b}, {"alpha", b}}));

  /* another type gets its own entries */
  select(w, {"t.trio"});
  EXPECT_EQ(launcher_entries(w),
            (std::vector<std::string>{"Trio", "Beta", "Delta", "Open With Other Application..."}));
  // The weak pointer proves that the old entry was destroyed with the change of type and not
  // merely hidden.
  EXPECT_EQ(alpha, nullptr);
  select(w, {"a.qt"});
  EXPECT_EQ(open_with_entries(w), (std::vector<std::string>{"Alpha", "Gamma", "Delta",
                                                            "Open With Other Application..."}));
  (void)a;
}

TEST_F(Launcher, AFileWithoutApplicationOpensTheChooser)
{
  file("n.none");
  file("a.qt");
  FolvanWindow *w = open(dir_, 2);
  /* closes the chooser once it shows; spin_until may ask again after a yes */
  bool seen = false;
  auto chooser_shown = [&seen] {
    // A found dialog is destroyed at once, so a second call would see none. The flag carries the
    // yes over to exactly one more call: the first returns true and sets it, the second returns
    // true and clears it, a third returns false.
    bool shown = std::exchange(seen, false);
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *l = toplevels; l != nullptr; l = l->next)
      if (g_strcmp0(G_OBJECT_TYPE_NAME(l->data), "FolvanChooserDialog") == 0 &&
          gtk_widget_get_visible(GTK_WIDGET(l->data))) {
        shown = seen = true;
        gtk_widget_destroy(GTK_WIDGET(l->data));
      }
    g_list_free(toplevels);
    return shown;
  };
  select(w, {"n.none"});
  EXPECT_EQ(label(w, "open"), "_Open With Other Application...");
  gtk_action_activate(action(w, "open"));
  EXPECT_TRUE(mtest::spin_until(chooser_shown));
  // A yes still stored here would satisfy the next wait without any chooser having come up.
  seen = false;
  /* the files before it in the selection still open; none after it is grouped */
  select(w, {"a.qt", "n.none"});
  GList *order = folvan_component_get_selected_files(FOLVAN_COMPONENT(folvan_window_get_view(w)));
  // The view's order decides the outcome. With a.qt first, its application is started before the
  // file without one ends the grouping; with n.none first, nothing is started.
  const bool qt_first = g_strcmp0(folvan_file_get_name(FOLVAN_FILE(order->data)), "a.qt") == 0;
  gtk_action_activate(action(w, "open"));
  EXPECT_TRUE(mtest::spin_until(chooser_shown));
  seen = false;
  // Waiting for 0 runs still pauses, so an unwanted start is noticed in that case as well.
  EXPECT_EQ(runs(qt_first ? 1 : 0).size(), qt_first ? 1u : 0u);
  /* "Open With Other Application..." asks for the first file */
  select(w, {"a.qt"});
  activate(menu(w, "/file-context-menu/placeholder-launcher/open-with-menu"),
           "Open With Other Application...");
  EXPECT_TRUE(mtest::spin_until(chooser_shown));
  seen = false;
}

TEST_F(Launcher, AnExecutableRunsOnlyAfterTheQuestionAndAFailureStopsTheRest)
{
  const std::string tool = dir_ + "/tool.sh";
  // The script is a copy of the dumping program, so executing the file itself leaves a record just
  // like a fixture application does.
  qtest::write_file(tool, qtest::read_file(qtest::argv_dump_program()), 0755);
  // The mode makes the file count as executable, while the missing interpreter makes the start
  // fail. That leads past the question and into the error path.
  qtest::write_file(dir_ + "/broken.sh", "#!/nonexistent/interpreter\n", 0755);
  qtest::write_file(dir_ + "/broken2.sh", "#!/nonexistent/interpreter\n", 0755);
  FolvanWindow *w = open(dir_, 3);
  select(w, {"tool.sh"});
  EXPECT_EQ(label(w, "open"), "_Execute");
  {
    Answers no(GTK_RESPONSE_CANCEL);
    gtk_action_activate(action(w, "open"));
    EXPECT_EQ(no.texts, (std::vector<std::string>{"Do you want to run \"tool.sh\"?"}));
  }
  // After the refusal nothing may have been started. The check comes before the second round,
  // whose run would otherwise hide a wrong one.
  EXPECT_TRUE(runs(0).empty());
  {
    Answers yes(GTK_RESPONSE_YES);
    gtk_action_activate(action(w, "open"));
    std::vector<qtest::DumpedRun> r = runs(1);
    ASSERT_EQ(r.size(), 1u);
    // Being executed directly, the file gets no arguments, unlike the fixture applications, whose
    // first recorded word is a name from their Exec line.
    EXPECT_TRUE(r[0].argv.empty());
    EXPECT_EQ(r[0].cwd, dir_);
  }
  /* the first failure is the last: one error, not one per file */
  select(w, {"broken.sh", "broken2.sh"});
  EXPECT_EQ(label(w, "open"), "_Execute");
  {
    Answers yes(GTK_RESPONSE_YES);
    gtk_action_activate(action(w, "open"));
    // One question plus one error. A third text would mean that the second file was tried after
    // the first had failed. Which of the two is named depends on the view's order, so either is
    // accepted.
    ASSERT_EQ(yes.texts.size(), 2u);
    EXPECT_EQ(yes.texts[0], "Do you want to run the 2 selected files?");
    EXPECT_TRUE(yes.texts[1] == "Failed to execute file \"broken.sh\"." ||
                yes.texts[1] == "Failed to execute file \"broken2.sh\".")
        << yes.texts[1];
  }
}

/* ---- folders ------------------------------------------------------------------------------- */

TEST_F(Launcher, AFolderOpensHereAndWithShiftControlOInANewWindow)
{
  for (const char *d : {"Sub", "A", "B"})
    g_mkdir((dir_ + "/" + d).c_str(), 0755);
  const std::string doc = file("doc.qt");
  FolvanWindow *w = open(dir_, 4);
  FilePtr home = mtest::file_of(dir_);

  select(w, {"Sub"});
  EXPECT_EQ(label(w, "open"), "_Open");
  EXPECT_TRUE(visible(w, "open-in-new-window"));
  EXPECT_FALSE(visible(w, "open-in-same-window"));
  gtk_action_activate(action(w, "open"));
  EXPECT_STREQ(folvan_file_get_name(folvan_window_get_current_directory(w)), "Sub");
  // Still one window, so the folder replaced the contents of the existing one.
  EXPECT_EQ(window_folders().size(), 1u);

  /* the accelerator, through the X server */
  folvan_window_set_current_directory(w, home.get());
  // Going back reloads the folder, and "Sub" can be selected only once its row is there again:
  // three folders and one document make four.
  ASSERT_TRUE(mtest::spin_until([&] {
    return folvan_list_model_get_num_files(
               FOLVAN_STANDARD_VIEW(folvan_window_get_view(w))->model) == 4;
  }));
  select(w, {"Sub"});
  GtkWidget *icon_view = gtk_bin_get_child(GTK_BIN(folvan_window_get_view(w)));
  focus(w, icon_view);
  // Shift turns the letter into a capital, so the key value sent is the upper-case one together
  // with both modifiers.
  ASSERT_TRUE(gtk_test_widget_send_key(icon_view, GDK_O,
                                       GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
  CharPtr base(g_path_get_basename(dir_.c_str()));
  std::vector<std::string> two = {"Sub", base.get()};
  // The name of the temporary folder varies from run to run, so the expected pair is sorted the
  // same way window_folders() sorts its result.
  std::sort(two.begin(), two.end());
  EXPECT_TRUE(mtest::spin_until([&] { return window_folders() == two; }))
      << window_folders().size();
  EXPECT_STREQ(folvan_file_get_name(folvan_window_get_current_directory(w)), base.get());

  /* several folders: asked first, and a "no" opens nothing */
  select(w, {"A", "B"});
  EXPECT_EQ(label(w, "open"), "Open in 2 New Windows");
  {
    Answers no(GTK_RESPONSE_CANCEL);
    gtk_action_activate(action(w, "open"));
    EXPECT_EQ(no.texts, (std::vector<std::string>{"Are you sure you want to open all folders?"}));
  }
  EXPECT_EQ(window_folders().size(), 2u);
  {
    Answers yes(GTK_RESPONSE_YES);
    gtk_action_activate(action(w, "open"));
  }
  // Two windows were open and the confirmed action adds one for A and one for B. The refusal
  // before it left the count at two.
  EXPECT_EQ(window_folders().size(), 4u);

  /* a folder and a file: both window entries go; the folder gets a window without a
   * question and the file its application */
  select(w, {"Sub", "doc.qt"});
  EXPECT_FALSE(visible(w, "open-in-new-window"));
  EXPECT_FALSE(visible(w, "open-in-same-window"));
  {
    // Present only as a guard: a question that should not come would be answered and recorded,
    // where otherwise it would leave the test waiting in the dialog.
    Answers any(GTK_RESPONSE_CANCEL);
    gtk_action_activate(action(w, "open"));
    EXPECT_TRUE(any.texts.empty());
  }
  EXPECT_EQ(window_folders().size(), 5u);
  std::vector<qtest::DumpedRun> r = runs(1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].argv, (std::vector<std::string>{"beta", doc}));

  /* with "always-new-window" the other entry shows, and "Open" opens a window */
  g_object_set(folvan::ObjectPtr<FolvanPreferences>(folvan_preferences_get()).get(),
               "always-new-window", TRUE, nullptr);
  select(w, {"A"});
  EXPECT_FALSE(visible(w, "open-in-new-window"));
  EXPECT_TRUE(visible(w, "open-in-same-window"));
  gtk_action_activate(action(w, "open"));
  EXPECT_EQ(window_folders().size(), 6u);
  // The new window shows A, while the window the action was activated in stays where it was. The
  // next step moves that one.
  EXPECT_STREQ(folvan_file_get_name(folvan_window_get_current_directory(w)), base.get());
  gtk_action_activate(action(w, "open-in-same-window"));
  EXPECT_STREQ(folvan_file_get_name(folvan_window_get_current_directory(w)), "A");
}

/* ---- send to ------------------------------------------------------------------------------- */

TEST_F(Launcher, SendToOffersTheDesktopAndTheHandlersThatTakeTheSelection)
{
  const std::string sendto = std::string(g_getenv("XDG_DATA_HOME")) + "/Folvan/sendto";
  const std::string dump = qtest::argv_dump_program();
  // The three handlers differ in what excludes them: Single takes one file at a time, Uris takes
  // any number, and Typed accepts another type than the files used here, so it must not show up in
  // any of the lists.
  entry(sendto + "/single.desktop", "Single", dump + " single %f", "");
  entry(sendto + "/uris.desktop", "Uris", dump + " uris %U", "");
  entry(sendto + "/typed.desktop", "Typed", dump + " typed %F", "application/x-other;");
  const std::string a = file("a.qt"), b = file("b.qt");
  FolvanWindow *w = open(dir_, 2);

  select(w, {"a.qt"});
  EXPECT_EQ(sendto_entries(w), (std::vector<std::string>{"Desktop (Create Link)", "Mail Recipient",
                                                         "Single", "Uris"}));
  select(w, {"a.qt", "b.qt"});
  // With two files Single drops out, since its %f has room for just one.
  EXPECT_EQ(sendto_entries(w),
            (std::vector<std::string>{"Desktop (Create Links)", "Mail Recipient", "Uris"}));
  activate(menu(w, "/file-context-menu/sendto-menu"), "Uris");
  std::vector<qtest::DumpedRun> r = runs(1);
  ASSERT_EQ(r.size(), 1u);
  std::vector<std::string> want = {"uris"};
  // The handler takes %U, so the expected arguments are the URIs of the selected paths, in the
  // view's order.
  for (const std::string &p : selection(w)) {
    CharPtr uri(g_filename_to_uri(p.c_str(), nullptr, nullptr));
    want.push_back(uri.get());
  }
  EXPECT_EQ(r[0].argv, want);

  /* links on the desktop, made by the link job */
  activate(menu(w, "/file-context-menu/sendto-menu"), "Desktop (Create Links)");
  const std::string desktop = std::string(g_get_home_dir()) + "/Desktop/";
  // The link job works in the background, so the links are polled for. Reading a link that is not
  // there yet gives NULL, which the condition tests before comparing the targets with the full
  // paths.
  EXPECT_TRUE(mtest::spin_until([&] {
    CharPtr t1(g_file_read_link((desktop + "a.qt").c_str(), nullptr));
    CharPtr t2(g_file_read_link((desktop + "b.qt").c_str(), nullptr));
    return t1 && t2 && a == t1.get() && b == t2.get();
  }));

  /* a handler added to the folder shows in the next refresh */
  entry(sendto + "/added.desktop", "Added", dump + " added %F", "");
  // The entries are worked out again when the selection changes, so the condition switches between
  // one file and two until the new handler is noticed. Four entries are reached when Added joins
  // the desktop, mail and Uris entries.
  ASSERT_TRUE(mtest::spin_until([&] {
    select(w, {"a.qt"});
    select(w, {"a.qt", "b.qt"});
    return sendto_entries(w).size() == 4;
  }));
  EXPECT_EQ(sendto_entries(w), (std::vector<std::string>{"Desktop (Create Links)", "Added",
                                                         "Mail Recipient", "Uris"}));
}

TEST_F(Launcher, TrashedFilesGoOnlyToHandlersOfURIs)
{
  const std::string sendto = std::string(g_getenv("XDG_DATA_HOME")) + "/Folvan/sendto";
  entry(sendto + "/uris.desktop", "Uris", qtest::argv_dump_program() + " uris %U", "");
  const std::string trash = std::string(g_getenv("XDG_DATA_HOME")) + "/Trash";
  g_mkdir_with_parents((trash + "/files").c_str(), 0700);
  // A trashed file consists of the file itself and a matching .trashinfo record with its former
  // path, so both folders are filled by hand under the same base name.
  g_mkdir_with_parents((trash + "/info").c_str(), 0700);
  qtest::write_file(trash + "/files/gone.qt", "gone");
  qtest::write_file(trash + "/info/gone.qt.trashinfo",
                    "[Trash Info]\nPath=" + dir_ + "/gone.qt\nDeletionDate=2024-01-01T00:00:00\n");
  folvan::ErrorPtr error;
  FilePtr gone(folvan_file_get_for_uri("trash:///0-gone.qt", error.out()));
  ASSERT_TRUE(gone) << error->message;
  ASSERT_TRUE(folvan_file_is_trashed(gone.get()));
  FilePtr here = mtest::file_of(file("here.qt"));

  folvan::ObjectPtr<FolvanSendtoModel> model(folvan_sendto_model_get_default());
  // Asks the model directly, without a window. The list of files only borrows its elements and is
  // freed alone, while the returned handlers come with references that must be dropped as well.
  auto ids = [&](std::vector<FolvanFile *> files) {
    GList *list = nullptr;
    for (FolvanFile *f : files)
      list = g_list_append(list, f);
    GList *handlers = folvan_sendto_model_get_matching(model.get(), list);
    std::vector<std::string> out;
    for (GList *l = handlers; l != nullptr; l = l->next)
      out.push_back(
          folvan_vfs_mime_application_get_desktop_id(FOLVAN_VFS_MIME_APPLICATION(l->data)));
    g_list_free_full(handlers, g_object_unref);
    g_list_free(list);
    return out;
  };
  EXPECT_EQ(ids({here.get()}),
            (std::vector<std::string>{"quintrel-sendto-email.desktop", "uris.desktop"}));
  // A single trashed file in the selection is enough to rule out the mail handler, even though the
  // other file alone would be accepted by it.
  EXPECT_EQ(ids({here.get(), gone.get()}), std::vector<std::string>{"uris.desktop"});
  EXPECT_TRUE(ids({}).empty());

  /* in the trash's window the desktop entry goes too */
  FolvanWindow *w = open("trash:///", 1);
  // A one-element list on the stack is enough here, because setting the selection does not take
  // over the caller's list. select() cannot be used, as it builds file names from a local folder
  // path.
  GList single = {gone.get(), nullptr, nullptr};
  folvan_component_set_selected_files(FOLVAN_COMPONENT(folvan_window_get_view(w)), &single);
  // The label is updated even though the entry ends up hidden, so it still serves as the sign that
  // the idle task has run.
  ASSERT_TRUE(
      mtest::spin_until([&] { return label(w, "sendto-desktop") == "Desktop (Create Link)"; }));
  mtest::spin_for(20);
  EXPECT_FALSE(visible(w, "sendto-desktop"));
  // The whole submenu is read here, because sendto_entries() starts at the desktop entry and would
  // find nothing once that is hidden.
  EXPECT_EQ(entries(menu(w, "/file-context-menu/sendto-menu")), std::vector<std::string>{"Uris"});
}

TEST_F(Launcher, AMountedStickTakesCopiesFromSendTo)
{
  std::string reason;
  // Mounting needs a namespace of its own. Only kInside goes on to the mounts below; both other
  // results leave the test before them, so they touch no mount table.
  switch (qtest::in_private_mount_namespace(&reason)) {
  case qtest::MountNamespace::kUnavailable:
    GTEST_SKIP() << reason;
  case qtest::MountNamespace::kRan:
    return;
  case qtest::MountNamespace::kInside:
    break;
  }
  // A first tmpfs covers /media so that the mount point can be created inside it without changing
  // the real folder.
  mtest::shell("mount -t tmpfs -o size=1m fixture /media && mkdir /media/stick");
  /* the mount table's backend: the list is made when the first launcher asks for it */
  g_unsetenv("QUINTREL_VOLUME_MANAGER");
  const std::string a = file("a.qt");
  FolvanWindow *w = open(dir_, 1);
  select(w, {"a.qt"});
  const std::vector<std::string> before = sendto_entries(w);
  // The folder /media/stick exists already but nothing is mounted on it, so there must be no entry
  // for it yet.
  EXPECT_EQ(std::count(before.begin(), before.end(), "stick"), 0);

  mtest::shell("mount -t tmpfs -o size=1m stick /media/stick");
  // The selection is not touched after mounting: the entry has to arrive through the running main
  // loop alone.
  ASSERT_TRUE(mtest::spin_until([&] {
    std::vector<std::string> e = sendto_entries(w);
    return std::find(e.begin(), e.end(), "stick") != e.end();
  })) << "no entry for the stick";
  activate(menu(w, "/file-context-menu/sendto-menu"), "stick");
  // The copy runs in the background, so the file is waited for before its contents are read.
  EXPECT_TRUE(mtest::spin_until([&] { return qtest::exists("/media/stick/a.qt"); }));
  EXPECT_EQ(qtest::read_file("/media/stick/a.qt"), "contents of a.qt");
}

/* ---- hostile names ------------------------------------------------------------------------- */

TEST_F(Launcher, HostileNamesReachEveryApplicationWholeAndRunNothing)
{
  // Each name breaks a different careless step: quotes and separators, command substitution in
  // both spellings, a leading dash, a line break, bytes that are not valid UTF-8, and field codes
  // that must not be expanded a second time. Where a command is embedded, it would create a file
  // with a one-letter name, which the end of the test looks for.
  const std::vector<std::string> names = {"it's \"quoted\".qt", "$(touch X).qt", "`touch Y`.qt",
                                          "a; touch Z.qt",      "-rf.qt",        "new\nline.qt",
                                          "\xff\xfe latin.qt",  "%f %U 100%.qt"};
  std::vector<std::string> paths;
  for (const std::string &n : names)
    paths.push_back(file(n));
  const std::string odd = file("$(touch W); x.other");
  const std::string sendto = std::string(g_getenv("XDG_DATA_HOME")) + "/Folvan/sendto";
  entry(sendto + "/many.desktop", "Many", qtest::argv_dump_program() + " many %F", "");
  const std::string tool = dir_ + "/$(touch V) `touch U`.sh";
  qtest::write_file(tool, qtest::read_file(qtest::argv_dump_program()), 0755);
  // Eight names plus the odd file of another type and the script make ten rows.
  FolvanWindow *w = open(dir_, gint(names.size()) + 2);
  // Puts the word that identifies the application in front of the files, which gives a complete
  // expected argument list.
  auto with = [](const char *first, const std::vector<std::string> &rest) {
    std::vector<std::string> v = {first};
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
  };
  // Separate processes are not bound to record in a fixed order, so the runs are sorted as a
  // whole. The arguments within a run keep their order, which stays part of the check.
  auto sorted = [](std::vector<qtest::DumpedRun> r) {
    std::vector<std::vector<std::string>> out;
    for (auto &run : r)
      out.push_back(run.argv);
    std::sort(out.begin(), out.end());
    return out;
  };

  /* the default, all at once, in the order of the selection */
  select(w, names);
  const std::vector<std::string> order = selection(w);
  // Compared as sets, since the view may order the files differently. From here on the recorded
  // order is the one the applications must receive.
  ASSERT_EQ(std::set<std::string>(order.begin(), order.end()),
            std::set<std::string>(paths.begin(), paths.end()));
  std::vector<std::string> uris;
  for (const std::string &p : order) {
    CharPtr uri(g_filename_to_uri(p.c_str(), nullptr, nullptr));
    uris.push_back(uri.get());
  }
  gtk_action_activate(action(w, "open"));
  EXPECT_EQ(sorted(runs(1)), (std::vector<std::vector<std::string>>{with("beta", order)}));
  /* an application of the submenu that takes one file: once per file */
  forget_runs();
  activate(menu(w, "/file-context-menu/placeholder-launcher/open-with-menu"), "Alpha");
  std::vector<std::vector<std::string>> expected;
  // Alpha has %f, so eight files mean eight runs with one path each. The list is sorted afterwards
  // to match sorted().
  for (const std::string &p : paths)
    expected.push_back({"alpha", p});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted(runs(paths.size())), expected);
  /* one that takes URIs */
  forget_runs();
  activate(menu(w, "/file-context-menu/placeholder-launcher/open-with-menu"), "Gamma");
  EXPECT_EQ(sorted(runs(1)), (std::vector<std::vector<std::string>>{with("gamma", uris)}));
  /* a desktop action */
  forget_runs();
  // The action's %f takes one file, so a single name with a command substitution is selected.
  select(w, {names[1]});
  activate(menu(w), "Print");
  EXPECT_EQ(sorted(runs(1)), (std::vector<std::vector<std::string>>{{"print", paths[1]}}));
  /* grouped by default application */
  forget_runs();
  std::vector<std::string> mixed = names;
  mixed.push_back("$(touch W); x.other");
  select(w, mixed);
  EXPECT_EQ(label(w, "open"), "_Open With Default Applications");
  gtk_action_activate(action(w, "open"));
  // Two runs in sorted order: Beta with its eight files in one go, then Other with the one file of
  // its type.
  EXPECT_EQ(sorted(runs(2)), (std::vector<std::vector<std::string>>{
                                 with("beta", only(selection(w), ".qt")), {"other", odd}}));
  /* a send-to handler */
  forget_runs();
  select(w, names);
  activate(menu(w, "/file-context-menu/sendto-menu"), "Many");
  EXPECT_EQ(sorted(runs(1)), (std::vector<std::vector<std::string>>{with("many", order)}));
  /* executing, after the question */
  forget_runs();
  select(w, {"$(touch V) `touch U`.sh"});
  {
    Answers yes(GTK_RESPONSE_YES);
    gtk_action_activate(action(w, "open"));
    // Exactly one run with an empty argument list, so neither part of the script's name was split
    // off and passed as an argument.
    EXPECT_EQ(sorted(runs(1)), (std::vector<std::vector<std::string>>{{}}));
  }

  CharPtr cwd(g_get_current_dir());
  // The letters are those of the embedded touch commands. A command run by mistake could have
  // started in the files' folder, in the home folder or in the test's own working directory, so
  // each of these is searched.
  for (const char *planted : {"X", "Y", "Z", "W", "V", "U"})
    for (const std::string &where : {dir_, qtest::home(), std::string(cwd.get())})
      EXPECT_FALSE(qtest::exists(where + "/" + planted)) << planted << " made in " << where;
}

} // namespace
