// Custom actions: which files get which actions in a view's context menus, what the commands
// receive when they run through /bin/sh, and the actions file as other XML tools read it.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <map>
#include <string>
#include <vector>

#include "folvanx/folvanx-menu-provider.h"
#include "folvanx/folvanx-provider-factory.h"
#include "plugins/uca/folvan-uca-provider.h"
#include "tests/gui/views/view-test-util.h"
#include "tests/support/quintrel-log-capture.h"
#include "tests/support/quintrel-test.h"
#include "gui/views/folvan-icon-view.h"

namespace
{

using Strings = std::vector<std::string>;

/* Types the tests' MIME package lacks: audio, video, an XML type and application/ogg. */
constexpr const char *kExtraTypes = R"(
  <mime-type type="audio/x-test"><comment>test audio</comment><glob pattern="*.mp3"/></mime-type>
  <mime-type type="application/ogg"><comment>ogg</comment><glob pattern="*.ogg"/></mime-type>
  <mime-type type="video/x-test"><comment>test video</comment><glob pattern="*.mkv"/></mime-type>
  <mime-type type="application/xml"><comment>xml</comment><glob pattern="*.xml"/></mime-type>
)";

// Read from the environment on each call, so XDG_CONFIG_HOME must be set before the first use.
std::string config_file() { return std::string(g_getenv("XDG_CONFIG_HOME")) + "/Folvan/uca.xml"; }

// Fixture for the custom actions. The suite prepares MIME types, the provider and two trashed
// files once; each test then starts with an empty default model, fills it through add, and asks
// either the menu provider or a real view for the actions that result. The model is shared with
// the provider, so a row added here is offered at once.
class Uca : public vtest::ViewTest
{
protected:
  static void SetUpTestSuite()
  {
    std::string data = qtest::sandbox() + "/system/share";
    // The shared package is extended in memory: the extra types are inserted just before the last
    // closing tag, and the result is compiled into the sandbox's system data folder. This comes
    // before the base suite's setup, so the types are in place when that runs.
    std::string package = qtest::read_file(qtest::fixture("mime/quintrel-test.xml"));
    const size_t end = package.rfind("</mime-info>");
    ASSERT_NE(end, std::string::npos);
    package.insert(end, kExtraTypes);
    qtest::compile_mime_package(data, package);
    vtest::ViewTest::SetUpTestSuite();
    folvan_uca_register_builtin();
    /* the trash store reads its folder when the layer starts */
    const std::string trash = qtest::home() + "/.local/share/Trash";
    // A trashed item is a pair: the data under files and a description of the same name with
    // .trashinfo added under info. The tests address these two as 0-old.txt and 0-t.txt.
    for (const char *name : {"old.txt", "t.txt"}) {
      qtest::write_file(trash + "/files/" + name, "x\n");
      qtest::write_file(trash + "/info/" + name + ".trashinfo",
                        std::string("[Trash Info]\nPath=/elsewhere/") + name +
                            "\nDeletionDate=2024-01-01T00:00:00\n",
                        0600);
    }
  }

  void SetUp() override
  {
    vtest::ViewTest::SetUp();
    FolvanxProviderFactory *factory = folvanx_provider_factory_get_default();
    GList *providers = folvanx_provider_factory_list_providers(factory, FOLVANX_TYPE_MENU_PROVIDER);
    // The factory can be let go here, since the list holds its own references to the providers.
    g_object_unref(factory);
    ASSERT_NE(providers, nullptr) << "the extension gave no menu provider";
    // The reference of the first list node moves into provider_. The providers after it are
    // released, and then the first node is freed without touching its object.
    provider_ = FOLVANX_MENU_PROVIDER(providers->data);
    g_list_free_full(providers->next, g_object_unref);
    g_list_free_1(providers);
    model_ = folvan_uca_model_get_default();
    GtkTreeIter iter;
    // The default model outlives a single test, so rows from an earlier one may still be there.
    // Removing a row makes its iterator useless, hence the first row is asked for anew each time
    // round.
    while (gtk_tree_model_get_iter_first(GTK_TREE_MODEL(model_), &iter))
      folvan_uca_model_remove(model_, &iter);
  }

  void TearDown() override
  {
    // Gives back the references SetUp took, before the base class takes its part down.
    g_object_unref(model_);
    g_object_unref(provider_);
    vtest::ViewTest::TearDown();
  }

  // Appends an action without description or icon, the two null arguments. Rows keep the order of
  // the calls, and the menu tests rely on that order.
  void add(const char *name, const char *command, const char *patterns, guint types)
  {
    GtkTreeIter iter;
    folvan_uca_model_append(model_, &iter);
    folvan_uca_model_update(model_, &iter, name, nullptr, nullptr, command, patterns, types);
  }

  /* The window the actions report errors over (the view's when one is shown). */
  GtkWidget *window()
  {
    // Created on first use and never shown; a window that the view test already made is used as it
    // is.
    if (window_ == nullptr)
      window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    return window_;
  }

  GList *files_of(const Strings &names)
  {
    // release() passes the file's reference on to the list, so the caller has to free list and
    // files together.
    GList *files = nullptr;
    for (const std::string &n : names)
      files = g_list_append(files, mtest::file_of(dir_ + "/" + n).release());
    return files;
  }

  FolvanxMenuProvider *provider_ = nullptr;
  FolvanUcaModel *model_ = nullptr;
};

/* The labels of the custom items of the view's context menu (popped up and closed). */
std::string custom_items(GtkUIManager *ui, const char *path, const std::function<void()> &popup)
{
  // Lives on the stack and is handed to the timer by address, so the timer must be gone before
  // this function returns.
  struct State {
    GtkUIManager *ui;
    const char *path;
    GtkWidget *menu = nullptr;
    std::string text;
    bool seen = false;
  } state{ui, path};
  // popup() is expected to return only after the menu has closed. The timer therefore does the
  // work from inside that wait: it looks every 30 ms, reads the menu once it is visible and closes
  // it.
  guint id = g_timeout_add(
      30,
      [](gpointer data) -> gboolean {
        auto *s = static_cast<State *>(data);
        /* the merge of the custom actions rebuilds the menu before it shows */
        s->menu = gtk_ui_manager_get_widget(s->ui, s->path);
        // Before the menu shows there is nothing to read, and once it has been read it must not be
        // read again, or the labels would appear twice.
        if (s->seen || s->menu == nullptr || !gtk_widget_get_visible(s->menu))
          return G_SOURCE_CONTINUE;
        s->seen = true;
        GList *children = gtk_container_get_children(GTK_CONTAINER(s->menu));
        for (GList *l = children; l != nullptr; l = l->next) {
          GtkAction *action = gtk_activatable_get_related_action(GTK_ACTIVATABLE(l->data));
          // Custom items are recognised by the prefix of their action's name. Items without an
          // action and hidden ones are left out.
          if (action != nullptr && g_str_has_prefix(gtk_action_get_name(action), "FolvanUca::") &&
              gtk_widget_get_visible(GTK_WIDGET(l->data)))
            s->text += std::string(gtk_action_get_label(action)) + ";";
        }
        g_list_free(children);
        // Closing the menu ends the wait inside popup().
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(s->menu));
        // The source is kept even after the reading, because it is removed by its id below, and
        // GLib complains about an id that no longer exists.
        return G_SOURCE_CONTINUE;
      },
      &state);
  popup();
  g_source_remove(id);
  EXPECT_TRUE(state.seen) << path << " never showed";
  return state.text;
}

TEST_F(Uca, TheContextMenusOfferTheActionsThatMatchEverySelectedFile)
{
  // All files hold the same bytes, so it is the name that sets them apart. Nine files and one
  // folder make the ten entries that show() is told to expect.
  for (const char *f : {"notes.txt", "pic.png", "song.mp3", "tune.ogg", "clip.mkv", "data.xml",
                        "run.sh", "pack.gz", "b.txt"})
    qtest::write_file(dir_ + "/" + f, "x\n");
  g_mkdir(std::string(dir_ + "/Folder").c_str(), 0755);
  // The code in the command decides how many files an action takes: with %f it is offered for one
  // file, with %F or %N for several as well.
  add("Txt", "e %f", "*.txt", FOLVAN_UCA_TYPE_TEXT_FILES);
  // The blanks round the first pattern and the empty piece between the semicolons must do no harm:
  // notes.txt and pic.png are both still expected to match.
  add("TxtPngMany", "e %F", " *.txt ;;*.png", FOLVAN_UCA_TYPE_TEXT_FILES | FOLVAN_UCA_TYPE_IMAGE_FILES);
  add("Dirs", "e %f", "*", FOLVAN_UCA_TYPE_DIRECTORIES);
  add("Text", "e %f", "*", FOLVAN_UCA_TYPE_TEXT_FILES);
  add("Image", "e %f", "*", FOLVAN_UCA_TYPE_IMAGE_FILES);
  add("Audio", "e %f", "*", FOLVAN_UCA_TYPE_AUDIO_FILES);
  add("Video", "e %f", "*", FOLVAN_UCA_TYPE_VIDEO_FILES);
  add("Other", "e %f", "*", FOLVAN_UCA_TYPE_OTHER_FILES);
  // No type at all is chosen, so this action must not appear in any menu although its pattern fits
  // every name.
  add("Never", "e %f", "*", 0);
  // 63 has the six lowest bits set, and the cases below expect it to match every kind of file they
  // try.
  add("AnyMany", "e %N", "*", 63);

  show(folvan_icon_view_new(), dir_, 10);
  use_ui_manager();
  /* the window's part of the file menu */
  ASSERT_NE(gtk_ui_manager_add_ui_from_string(
                ui_manager_,
                "<ui><popup action=\"file-context-menu\">"
                "<placeholder name=\"placeholder-custom-actions\"/></popup></ui>",
                -1, nullptr),
            0u);
  // The labels are joined in the order the actions were added. For notes.txt, Txt, TxtPngMany,
  // Text and AnyMany fit, giving "Txt;TxtPngMany;Text;AnyMany;". With b.txt selected too, Txt and
  // Text drop out because their %f takes a single file. With Folder instead, TxtPngMany goes as
  // well, since it does not accept directories.
  const struct {
    Strings selection;
    const char *items;
  } cases[] = {
      {{"notes.txt"}, "Txt;TxtPngMany;Text;AnyMany;"},
      {{"pic.png"}, "TxtPngMany;Image;AnyMany;"},
      {{"song.mp3"}, "Audio;AnyMany;"},
      {{"tune.ogg"}, "Audio;AnyMany;"},   /* application/ogg is audio */
      {{"clip.mkv"}, "Video;AnyMany;"},
      {{"data.xml"}, "Text;AnyMany;"},    /* by its own name */
      {{"run.sh"}, "Text;AnyMany;"},      /* through its parent text/plain */
      {{"pack.gz"}, "Other;AnyMany;"},
      {{"Folder"}, "Dirs;AnyMany;"},
      /* several files: only actions for several that fit each of them */
      {{"notes.txt", "b.txt"}, "TxtPngMany;AnyMany;"},
      {{"notes.txt", "pic.png"}, "TxtPngMany;AnyMany;"},
      {{"notes.txt", "Folder"}, "AnyMany;"},
  };
  for (const auto &c : cases) {
    mtest::spin_for(50);
    select(c.selection);
    // Makes sure the view really selected all the names; otherwise the menu of a smaller selection
    // would be compared.
    ASSERT_EQ(selected_names().size(), c.selection.size());
    EXPECT_EQ(custom_items(ui_manager_, "/file-context-menu",
                           [&] { folvan_standard_view_context_menu(view_, 3, GDK_CURRENT_TIME); }),
              c.items)
        << c.selection.front() << " and " << c.selection.size() - 1 << " more";
  }
  /* the folder menu asks for the current folder's actions */
  select({});
  // With nothing selected the view opens its folder menu, and the current folder counts as the one
  // selected directory: Dirs and AnyMany fit.
  EXPECT_EQ(custom_items(ui_manager_, "/folder-context-menu",
                         [&] { folvan_standard_view_context_menu(view_, 3, GDK_CURRENT_TIME); }),
            "Dirs;AnyMany;");
}

TEST_F(Uca, FilesInTheTrashGetNoActions)
{
  add("Any", "e %F", "*", 63);
  folvan::FilePtr trashed = mtest::file_of("trash:///0-old.txt");
  qtest::write_file(dir_ + "/here.txt", "x\n");
  folvan::FilePtr here = mtest::file_of(dir_ + "/here.txt");
  // The list only borrows the files, which the two FilePtr objects keep alive. That is why it is
  // freed at the end without unreferencing them.
  GList *files = g_list_append(nullptr, here.get());
  GList *actions = folvanx_menu_provider_get_file_actions(provider_, window(), files);
  // The control: the local file alone gets the action, so the empty answer below can come only
  // from the trashed file.
  EXPECT_EQ(g_list_length(actions), 1u);
  g_list_free_full(actions, g_object_unref);
  files = g_list_append(files, trashed.get());
  actions = folvanx_menu_provider_get_file_actions(provider_, window(), files);
  EXPECT_EQ(actions, nullptr) << "a trashed file among the selection takes every action away";
  g_list_free_full(actions, g_object_unref);
  g_list_free(files);
}

/* ---- running -------------------------------------------------------------------------- */

/* The arguments the recorder got, one run after another. */
Strings recorded(const std::string &file)
{
  Strings args;
  // A missing file counts as no arguments, since the recorder may not have started yet when this
  // is polled.
  std::string data = qtest::exists(file) ? qtest::read_file(file) : "";
  size_t start = 0;
  // Each argument ends with a NUL byte, the one byte an argument cannot contain, so names with
  // line breaks survive. "a\0b\0" gives a and b; a tail without its NUL is still being written and
  // is left out.
  for (size_t nul; (nul = data.find('\0', start)) != std::string::npos; start = nul + 1)
    args.push_back(data.substr(start, nul - start));
  return args;
}

// Inside single quotes the shell takes everything literally except the quote itself. That one is
// written by closing the string, adding an escaped quote and opening it again: it's becomes
// 'it'\''s'.
std::string shell_quoted(const std::string &text)
{
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

/* A code in quotes is one argument: the name itself, or its shell-quoted form when it holds
 * what would run code should the program hand the word to a shell. */
std::string quoted_argument(const std::string &text)
{
  // "a b" and "it's" hold none of these characters and are expected as they are. "$(touch PWNED)"
  // is expected with single quotes round it, and those quotes are then part of the argument's
  // text.
  return text.find_first_of("$`;&|<>()^\n") == std::string::npos ? text : shell_quoted(text);
}

TEST_F(Uca, CommandsGetEachFileAsOneLiteralArgumentAndNeverRunItsName)
{
  // The recorder is a small script placed first on the PATH. It appends its arguments to the file
  // named in REC_OUT, which it inherits through the environment.
  std::string bin = qtest::make_temp_dir("bin");
  std::string out = qtest::make_temp_dir("out") + "/args";
  qtest::write_file(bin + "/rec", "#!/bin/sh\nprintf '%s\\0' \"$@\" >> \"$REC_OUT\"\n", 0755);
  std::string old_path = g_getenv("PATH");
  g_setenv("PATH", (bin + ":" + old_path).c_str(), TRUE);
  g_setenv("REC_OUT", out.c_str(), TRUE);

  // Names that go wrong in different ways when pasted into a command: a blank, a quote, a leading
  // dash that looks like an option, both forms of command substitution, a line break, and bytes
  // that are not valid UTF-8.
  const Strings names = {"a b", "it's", "-n", "$(touch PWNED)", "back`touch PWNED`tick",
                         "new\nline", "\xff\xfe-latin1"};
  for (const std::string &n : names)
    qtest::write_file(dir_ + "/" + n, "x\n");
  Strings paths;
  for (const std::string &n : names)
    paths.push_back(dir_ + "/" + n);

  struct Case {
    const char *command;
    bool all; /* run on every file at once, else on each alone */
    // Takes the full paths of the files in one run and returns the arguments the recorder must
    // have got.
    std::function<Strings(const Strings &)> expected;
  };
  // Turns a function on one path into one on a list of paths, which is the form the table needs.
  auto each = [](auto f) {
    return [f](const Strings &ps) {
      Strings r;
      for (const std::string &p : ps)
        r.push_back(f(p));
      return r;
    };
  };
  auto base = [](const std::string &p) { return p.substr(p.rfind('/') + 1); };
  const std::string dir = dir_;
  // Lower-case codes stand for one file and upper-case ones for all. The folder codes follow the
  // same rule: %D yields the folder once per file, so seven names give seven equal arguments.
  const Case cases[] = {
      {"rec %f", false, [](const Strings &p) { return p; }},
      {"rec %d", false, [dir](const Strings &) { return Strings{dir}; }},
      {"rec %n", false, each(base)},
      {"rec %F", true, [](const Strings &p) { return p; }},
      {"rec %D", true, [dir, n = names.size()](const Strings &) { return Strings(n, dir); }},
      {"rec %N", true, each(base)},
      /* a shell string gets the name quoted for that shell */
      {"sh -c 'rec %f'", false, [](const Strings &p) { return p; }},
      {"sh -c \"rec %N\"", true, each(base)},
      /* a code in quotes is one argument */
      {"rec \"%f\"", false, each(quoted_argument)},
      {"rec '%n'", false, [&](const Strings &p) { return each(quoted_argument)(each(base)(p)); }},
      /* %% is one %, an unknown code goes with its letter, a last % stays */
      {"rec 100%% %x%n %", false,
       [&](const Strings &p) {
         // For a file named "a b" the command "rec 100%% %x%n %" must give three arguments:
         // "100%", then "a b" because %x vanishes in front of it, then "%".
         Strings r;
         for (const std::string &s : p) {
           r.push_back("100%");
           r.push_back(base(s));
           r.push_back("%");
         }
         return r;
       }},
  };
  for (const Case &c : cases) {
    GtkTreeIter iter;
    // Empties the model so that exactly one action can come back for the new command.
    while (gtk_tree_model_get_iter_first(GTK_TREE_MODEL(model_), &iter))
      folvan_uca_model_remove(model_, &iter);
    add("Run", c.command, "*", 63);
    // A command for all files runs once with the seven names; any other runs seven times with one
    // name.
    std::vector<Strings> runs;
    if (c.all)
      runs.push_back(names);
    else
      for (const std::string &n : names)
        runs.push_back({n});
    for (const Strings &run : runs) {
      // The recorder appends, so the arguments of the run before have to go first.
      g_unlink(out.c_str());
      GList *files = files_of(run);
      GList *actions = folvanx_menu_provider_get_file_actions(provider_, window(), files);
      // The files are released before the action is activated, so the action has to keep what it
      // needs of them itself.
      folvanx_file_info_list_free(files);
      ASSERT_EQ(g_list_length(actions), 1u) << c.command;
      gtk_action_activate(GTK_ACTION(actions->data));
      g_list_free_full(actions, g_object_unref);
      Strings run_paths;
      for (const std::string &n : run)
        run_paths.push_back(dir_ + "/" + n);
      const Strings want = c.expected(run_paths);
      // The command runs in a process of its own, so the result is waited for. The test is >= and
      // not ==: surplus arguments also end the wait and then fail the exact comparison below.
      ASSERT_TRUE(mtest::spin_until([&] { return recorded(out).size() >= want.size(); }))
          << c.command << " on " << run.front();
      EXPECT_EQ(recorded(out), want) << c.command << " on " << run.front();
    }
  }
  // A wrongly executed name could create its file a moment after the last arguments arrive, so
  // some time passes before looking for it.
  mtest::spin_for(100);
  // The names would run "touch PWNED" with a relative path, so the folder of the files and the
  // home folder are both checked.
  EXPECT_FALSE(qtest::exists(dir_ + "/PWNED"));
  EXPECT_FALSE(qtest::exists(qtest::home() + "/PWNED"));
  // The PATH belongs to the whole process; later tests should not find the recorder.
  g_setenv("PATH", old_path.c_str(), TRUE);
}

TEST_F(Uca, ExpandingFailsWithoutACommandOrALocalPathForPaths)
{
  folvan::FilePtr trashed = mtest::file_of("trash:///0-t.txt");
  GList *files = g_list_append(nullptr, trashed.get());
  // A trashed file has a URI but no local path here, so %f fails while %u expands. An empty
  // command fails whatever the files are.
  const struct {
    const char *command;
    bool ok;
    const char *line;
  } cases[] = {
      {"", false, nullptr},
      {"x %f", false, nullptr},
      {"x %u", true, "x 'trash:///0-t.txt'"},
      {"sh -c 'echo $(cat %u)'", false, nullptr}, /* no safe quoting inside $( ) */
  };
  for (const auto &c : cases) {
    GtkTreeIter iter;
    folvan_uca_model_append(model_, &iter);
    folvan_uca_model_update(model_, &iter, "n", nullptr, nullptr, c.command, "*", 63);
    gint argc = 0;
    gchar **argv = nullptr;
    folvan::ErrorPtr error;
    const gboolean ok = folvan_uca_model_parse_argv(model_, &iter, files, &argc, &argv, error.out());
    EXPECT_EQ(bool(ok), c.ok) << c.command;
    if (ok) {
      // The command is not split into words by the program: the expanded line goes to the shell as
      // the single argument after -c. "x %u" becomes x followed by the URI in single quotes.
      ASSERT_EQ(argc, 3);
      EXPECT_STREQ(argv[0], "/bin/sh");
      EXPECT_STREQ(argv[1], "-c");
      EXPECT_STREQ(argv[2], c.line);
    } else {
      EXPECT_TRUE(error) << c.command;
    }
    // g_strfreev accepts null, so the failing cases, where argv was left null, can pass through
    // here too.
    g_strfreev(argv);
    // Leaves no row for the next case, which appends its own.
    folvan_uca_model_remove(model_, &iter);
  }
  g_list_free(files);
}

/* ---- the actions file ----------------------------------------------------------------- */

std::string xpath(const std::string &file, const std::string &expr)
{
  // Asks an XML parser independent of the program, so a mistake that the model's writer and reader
  // share cannot cancel itself out.
  qtest::Result r = qtest::run({"/usr/bin/xmllint", "--xpath", expr, file});
  EXPECT_EQ(r.status, 0) << expr << ": " << r.err;
  /* the tool ends its answer with a line break of its own */
  if (!r.out.empty() && r.out.back() == '\n')
    r.out.pop_back();
  return r.out;
}

TEST_F(Uca, SavedActionsReadBackWithOtherXmlToolsAndThisModel)
{
  // The texts hold every character XML treats specially. The literal "&amp;" in the command shows
  // whether escaping happens exactly once: left unescaped it would read back as a plain "&".
  add("Tom & Jerry <\"quoted\"> it's", "cat \"%f\" | grep '<a>' && echo &amp;", "*.a&b;<x>*",
      FOLVAN_UCA_TYPE_TEXT_FILES | FOLVAN_UCA_TYPE_DIRECTORIES);
  // An empty pattern list is stored as "*", which the check of the second action's patterns
  // confirms.
  add("Second", "echo %F", "", FOLVAN_UCA_TYPE_VIDEO_FILES);
  folvan::ErrorPtr error;
  ASSERT_TRUE(folvan_uca_model_save(model_, error.out())) << error->message;
  const std::string file = config_file();
  qtest::Result lint = qtest::run({"/usr/bin/xmllint", "--noout", file});
  EXPECT_EQ(lint.status, 0) << lint.err;
  const std::string text = qtest::read_file(file);
  // rfind with position 0 can match only at the very start, so this tests for a prefix without
  // searching the rest.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions><action>", 0), 0u) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << "a declaration line and an actions line";
  EXPECT_EQ(xpath(file, "string(/actions/action[1]/name)"), "Tom & Jerry <\"quoted\"> it's");
  EXPECT_EQ(xpath(file, "string(/actions/action[1]/command)"), "cat \"%f\" | grep '<a>' && echo &amp;");
  EXPECT_EQ(xpath(file, "string(/actions/action[1]/patterns)"), "*.a&b;<x>*");
  EXPECT_EQ(xpath(file, "string(/actions/action[2]/patterns)"), "*");
  // The union counts both elements, so 2 means that each of the two chosen types was written
  // exactly once.
  EXPECT_EQ(xpath(file, "count(/actions/action[1]/directories|/actions/action[1]/text-files)"), "2");
  EXPECT_EQ(xpath(file, "count(/actions/action[2]/*)"), "6");
  /* no temporary file is left beside it, and only the owner can read it */
  GStatBuf st;
  ASSERT_EQ(g_stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  GDir *d = g_dir_open((std::string(g_getenv("XDG_CONFIG_HOME")) + "/Folvan").c_str(), 0, nullptr);
  // The prefix also covers uca.xml.bak, so a backup copy left in the folder would fail this check
  // as well.
  for (const gchar *n; (n = g_dir_read_name(d)) != nullptr;)
    EXPECT_FALSE(g_str_has_prefix(n, "uca.xml.")) << n;
  g_dir_close(d);

  /* a fresh model reads the same records */
  folvan::ObjectPtr<FolvanUcaModel> fresh(
      FOLVAN_UCA_MODEL(g_object_new(FOLVAN_UCA_TYPE_MODEL, nullptr)));
  // A separate object and not the default model, so the rows can come only from the file.
  ASSERT_TRUE(folvan_uca_model_load_from_file(fresh.get(), file.c_str(), error.out()));
  GtkTreeIter iter;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(GTK_TREE_MODEL(fresh.get()), &iter));
  folvan::CharPtr name, command, patterns;
  guint types = 0;
  // The strings handed out are copies owned by the caller; the CharPtr objects free them. The list
  // of columns has to end with -1.
  gtk_tree_model_get(GTK_TREE_MODEL(fresh.get()), &iter, FOLVAN_UCA_MODEL_COLUMN_NAME, name.out(),
                     FOLVAN_UCA_MODEL_COLUMN_COMMAND, command.out(), FOLVAN_UCA_MODEL_COLUMN_PATTERNS,
                     patterns.out(), FOLVAN_UCA_MODEL_COLUMN_TYPES, &types, -1);
  EXPECT_STREQ(name.get(), "Tom & Jerry <\"quoted\"> it's");
  EXPECT_STREQ(command.get(), "cat \"%f\" | grep '<a>' && echo &amp;");
  EXPECT_STREQ(patterns.get(), "*.a&b;<x>*");
  EXPECT_EQ(types, guint(FOLVAN_UCA_TYPE_TEXT_FILES | FOLVAN_UCA_TYPE_DIRECTORIES));
  EXPECT_EQ(gtk_tree_model_iter_n_children(GTK_TREE_MODEL(fresh.get()), nullptr), 2);
}

TEST_F(Uca, UnknownElementsAreSkippedAndAFailedFileIsKeptBeforeTheFirstSave)
{
  const std::string dir = qtest::make_temp_dir("xml");
  const std::string newer = dir + "/newer.xml";
  // Unknown elements appear both beside the actions and inside one, each with content of its own.
  // The nested action named hidden must not be taken for a real one, and B must still get the
  // command that follows its unknown element.
  qtest::write_file(newer,
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>"
                    "<action><name>A</name><command>a</command></action>"
                    "<group-of-the-future><action><name>hidden</name></action></group-of-the-future>"
                    "<action><name>B</name><rating stars=\"5\"><x/></rating><command>b</command>"
                    "<text-files/></action>"
                    "<action><name>C</name><name xml:lang=\"de\">C-de</name><command>c</command></action>"
                    "</actions>\n");
  folvan::ObjectPtr<FolvanUcaModel> model(
      FOLVAN_UCA_MODEL(g_object_new(FOLVAN_UCA_TYPE_MODEL, nullptr)));
  folvan::ErrorPtr error;
  {
    // Each skipped element has to be mentioned in the log; the capture covers just this load.
    qtest::LogCapture log;
    EXPECT_TRUE(folvan_uca_model_load_from_file(model.get(), newer.c_str(), error.out()))
        << error->message;
    EXPECT_TRUE(log.contains("<group-of-the-future>"));
    EXPECT_TRUE(log.contains("<rating>"));
  }
  // Joins the names in row order, so one comparison covers their number, order and spelling.
  auto names = [](FolvanUcaModel *m) {
    std::string all;
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(m), &iter); ok;
         ok = gtk_tree_model_iter_next(GTK_TREE_MODEL(m), &iter)) {
      folvan::CharPtr name;
      gtk_tree_model_get(GTK_TREE_MODEL(m), &iter, FOLVAN_UCA_MODEL_COLUMN_NAME, name.out(), -1);
      all += std::string(name.get()) + ";";
    }
    return all;
  };
  /* C's German name does not rank for the C locale: the untranslated one stays */
  EXPECT_EQ(names(model.get()), "A;B;C;");
  // Saving goes to the user's actions file, not to the file the model was loaded from.
  ASSERT_TRUE(folvan_uca_model_save(model.get(), error.out()));
  // Three actions are written: nothing of the unknown group was turned into a row.
  EXPECT_EQ(xpath(config_file(), "count(/actions/action)"), "3");
  EXPECT_EQ(xpath(config_file(), "string(/actions/action[2]/command)"), "b");

  /* a broken file: the actions before the fault load, and the file survives the next save */
  const std::string broken_text =
      "<?xml version=\"1.0\"?><actions><action><name>Kept</name></action>"
      "<action><name>Lost in memory</name></actio></actions>";
  // The fault is the mismatched closing tag of the second action. The first is complete by then,
  // so it stays as a row, while the second is never finished.
  qtest::write_file(config_file(), broken_text);
  folvan::ObjectPtr<FolvanUcaModel> damaged(
      FOLVAN_UCA_MODEL(g_object_new(FOLVAN_UCA_TYPE_MODEL, nullptr)));
  // The load reports failure and still leaves the rows it had read, so a caller cannot take FALSE
  // to mean an empty model.
  EXPECT_FALSE(folvan_uca_model_load_from_file(damaged.get(), config_file().c_str(), error.out()));
  EXPECT_EQ(names(damaged.get()), "Kept;");
  ASSERT_TRUE(folvan_uca_model_save(damaged.get(), error.out())) << error->message;
  // The copy must equal the damaged text byte for byte, since it is now the one place where the
  // second action still exists.
  EXPECT_EQ(qtest::read_file(config_file() + ".bak"), broken_text);
  EXPECT_EQ(xpath(config_file(), "count(/actions/action)"), "1");
  /* only the first save keeps it */
  qtest::write_file(config_file() + ".bak", "older");
  // The marker text written above would be gone if this second save made a copy again.
  ASSERT_TRUE(folvan_uca_model_save(damaged.get(), error.out()));
  EXPECT_EQ(qtest::read_file(config_file() + ".bak"), "older");
  // Removed because the folder is shared with tests that look for names beginning with "uca.xml.".
  g_unlink((config_file() + ".bak").c_str());
}

TEST_F(Uca, ASaveThatCannotReplaceTheFileFailsAndLeavesNothingBehind)
{
  /* uca.xml taken by a folder: the rename fails whoever runs the test */
  const std::string folder = std::string(g_getenv("XDG_CONFIG_HOME")) + "/Folvan";
  g_unlink(config_file().c_str());
  // Writing a file below uca.xml makes that name a folder, and a file cannot be renamed over a
  // folder.
  qtest::write_file(config_file() + "/inside", "kept");
  add("One", "x", "*", 1);
  folvan::ErrorPtr error;
  EXPECT_FALSE(folvan_uca_model_save(model_, error.out()));
  ASSERT_TRUE(error);
  // The message has to name the file, so that the user can see what was in the way.
  EXPECT_NE(std::string(error->message).find("uca.xml"), std::string::npos) << error->message;
  EXPECT_EQ(qtest::read_file(config_file() + "/inside"), "kept");
  GDir *d = g_dir_open(folder.c_str(), 0, nullptr);
  // The failed save must also clear away the file it had prepared for the rename.
  for (const gchar *n; (n = g_dir_read_name(d)) != nullptr;)
    EXPECT_FALSE(g_str_has_prefix(n, "uca.xml.")) << n;
  g_dir_close(d);
  // The folder would block the saves of later tests.
  qtest::remove_tree(config_file());
}

} // namespace

namespace
{

// Breadth-first walk that includes the root. The vector grows while it is being read, so the loop
// goes by index: push_back may move the storage, which would break iterators.
std::vector<GtkWidget *> all_widgets(GtkWidget *root)
{
  std::vector<GtkWidget *> all{root};
  for (size_t i = 0; i < all.size(); ++i)
    if (GTK_IS_CONTAINER(all[i]))
      gtk_container_forall(
          GTK_CONTAINER(all[i]),
          [](GtkWidget *child, gpointer data) {
            // gtk_container_forall also reports internal children, which the plain child list
            // leaves out.
            static_cast<std::vector<GtkWidget *> *>(data)->push_back(child);
          },
          &all);
  return all;
}

/* The editor's entries in the order name, description, command, patterns (by tooltip). */
std::vector<GtkEntry *> entries_of(GtkWidget *root)
{
  // The order of these texts sets the order of the result, whatever the layout of the dialog. An
  // entry that is not found shortens the result and shifts the indices, so callers check for four
  // before using them.
  const char *tips[] = {"The name of", "The description of", "The command (", "Enter a list of"};
  std::vector<GtkEntry *> entries;
  for (const char *tip : tips)
    for (GtkWidget *w : all_widgets(root)) {
      folvan::CharPtr text(gtk_widget_get_tooltip_text(w));
      // Many widgets have no tooltip, so the text is tested for null before it is compared.
      if (GTK_IS_ENTRY(w) && text && g_str_has_prefix(text.get(), tip))
        entries.push_back(GTK_ENTRY(w));
    }
  return entries;
}

void picture(GtkWidget *window, const std::string &name)
{
  // Gives the window time to draw, and the next call carries out redraws still pending, because
  // the picture is read from the window's actual pixels.
  mtest::spin_for(200);
  gdk_window_process_all_updates();
  gint w = 0, h = 0;
  gdk_drawable_get_size(window->window, &w, &h);
  GdkPixbuf *shot = gdk_pixbuf_get_from_drawable(nullptr, window->window, nullptr, 0, 0, 0, 0, w, h);
  // A fatal assertion leaves only this function; the calling test carries on.
  ASSERT_NE(shot, nullptr);
  const std::string dir = QUINTREL_TEST_BINARY_DIR "/screenshots";
  g_mkdir_with_parents(dir.c_str(), 0755);
  EXPECT_TRUE(gdk_pixbuf_save(shot, (dir + "/" + name + ".png").c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);
}

TEST_F(Uca, TheEditorShowsARecordAndStoresItBackAndTheChooserListsThem)
{
  // The icon is a real image file given by its full path, so the editor has something to load and
  // the path can be compared after saving.
  const std::string icon = qtest::make_temp_dir("icon") + "/star.png";
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 64);
  gdk_pixbuf_fill(pixbuf, 0xd04020ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, icon.c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
  GtkTreeIter iter;
  folvan_uca_model_append(model_, &iter);
  folvan_uca_model_update(model_, &iter, "Convert", "Makes a PDF", icon.c_str(), "conv %F",
                          "*.odt;*.doc", FOLVAN_UCA_TYPE_TEXT_FILES | FOLVAN_UCA_TYPE_OTHER_FILES);
  add("Open terminal here", "xterm", "*", FOLVAN_UCA_TYPE_DIRECTORIES);

  GtkWidget *editor = GTK_WIDGET(g_object_new(folvan_uca_editor_get_type(), "title", "Edit Action", nullptr));
  // Copies the record into the widgets. From here on the editor holds the values until
  // folvan_uca_editor_save writes them back to a row.
  folvan_uca_editor_load(editor, model_, &iter);
  std::vector<GtkEntry *> entries = entries_of(editor);
  ASSERT_EQ(entries.size(), 4u);
  Strings texts;
  for (GtkEntry *e : entries)
    texts.push_back(gtk_entry_get_text(e));
  EXPECT_EQ(texts, (Strings{"Convert", "Makes a PDF", "conv %F", "*.odt;*.doc"}));
  gtk_widget_show(editor);
  ASSERT_TRUE(mtest::spin_until([&] { return gtk_widget_get_mapped(editor); }));
  GtkNotebook *notebook = nullptr;
  // The notebook has no accessor here, so it is searched for in the widget tree; it is needed to
  // turn to the second page for a picture.
  for (GtkWidget *w : all_widgets(editor))
    if (GTK_IS_NOTEBOOK(w))
      notebook = GTK_NOTEBOOK(w);
  ASSERT_NE(notebook, nullptr);
  picture(editor, "action-editor-basic");
  gtk_notebook_set_current_page(notebook, 1);
  picture(editor, "action-editor-conditions");

  // Just the name and the patterns are changed. Icon and types have to come back out of the
  // widgets as they were loaded, which the checks after the save confirm.
  gtk_entry_set_text(entries[0], "Convert to PDF");
  gtk_entry_set_text(entries[3], "*.odt");
  folvan_uca_editor_save(editor, model_, &iter);
  gtk_widget_destroy(editor);
  folvan::CharPtr name, patterns, saved_icon;
  guint types = 0;
  gtk_tree_model_get(GTK_TREE_MODEL(model_), &iter, FOLVAN_UCA_MODEL_COLUMN_NAME, name.out(),
                     FOLVAN_UCA_MODEL_COLUMN_PATTERNS, patterns.out(), FOLVAN_UCA_MODEL_COLUMN_ICON,
                     saved_icon.out(), FOLVAN_UCA_MODEL_COLUMN_TYPES, &types, -1);
  EXPECT_STREQ(name.get(), "Convert to PDF");
  EXPECT_STREQ(patterns.get(), "*.odt");
  EXPECT_STREQ(saved_icon.get(), icon.c_str()) << "the icon the button showed stays";
  EXPECT_EQ(types, guint(FOLVAN_UCA_TYPE_TEXT_FILES | FOLVAN_UCA_TYPE_OTHER_FILES));

  /* a new action: every pattern, text files only, no icon */
  editor = GTK_WIDGET(g_object_new(folvan_uca_editor_get_type(), nullptr));
  GtkTreeIter fresh;
  folvan_uca_model_append(model_, &fresh);
  folvan_uca_editor_save(editor, model_, &fresh);
  gtk_widget_destroy(editor);
  gtk_tree_model_get(GTK_TREE_MODEL(model_), &fresh, FOLVAN_UCA_MODEL_COLUMN_PATTERNS,
                     patterns.out(), FOLVAN_UCA_MODEL_COLUMN_ICON, saved_icon.out(),
                     FOLVAN_UCA_MODEL_COLUMN_TYPES, &types, -1);
  EXPECT_STREQ(patterns.get(), "*");
  EXPECT_EQ(saved_icon.get(), nullptr);
  EXPECT_EQ(types, guint(FOLVAN_UCA_TYPE_TEXT_FILES));
  // Takes the row away again, which leaves two actions and makes the second one the last.
  folvan_uca_model_remove(model_, &fresh);

  GtkWidget *chooser = GTK_WIDGET(g_object_new(folvan_uca_chooser_get_type(), nullptr));
  gtk_widget_show(chooser);
  ASSERT_TRUE(mtest::spin_until([&] { return gtk_widget_get_mapped(chooser); }));
  GtkTreeView *list = nullptr;
  // The chooser is not handed a model; the rows it lists are those of the default model filled
  // above.
  for (GtkWidget *w : all_widgets(chooser))
    if (GTK_IS_TREE_VIEW(w))
      list = GTK_TREE_VIEW(w);
  ASSERT_NE(list, nullptr);
  // Index 1 is the second row. The selection does not keep the path, so it is freed right after
  // use.
  GtkTreePath *second = gtk_tree_path_new_from_indices(1, -1);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(list), second);
  gtk_tree_path_free(second);
  picture(chooser, "custom-actions");
  /* the selected last row can move up, not down */
  std::map<std::string, bool> sensitive;
  // The buttons are told apart by their tooltips, the one text that names what each of them does.
  for (GtkWidget *w : all_widgets(chooser))
    if (GTK_IS_BUTTON(w)) {
      folvan::CharPtr tip(gtk_widget_get_tooltip_text(w));
      if (tip)
        sensitive[tip.get()] = gtk_widget_get_sensitive(w);
    }
  EXPECT_TRUE(sensitive["Move the currently selected action up by one row."]);
  EXPECT_FALSE(sensitive["Move the currently selected action down by one row."]);
  EXPECT_TRUE(sensitive["Delete the currently selected action."]);
  gtk_widget_destroy(chooser);
}

} // namespace
