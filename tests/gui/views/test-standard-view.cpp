// The folder views on real folders in a plain toplevel: selection by mouse, keys and the
// select actions (announced once), opening, creating and renaming, the clipboard (ours and
// another program's), the trash, drag data both ways with hostile names, the templates menu
// and the actions' sensitivity; the icon view's item size and centre across zoom levels.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/folvan-extensions.h"
#include "gui/dialogs/folvan-renamer-dialog.h"
#include "gui/dialogs/folvan-renamer-model.h"
#include "gui/views/folvan-abstract-icon-view.h"
#include "gui/views/folvan-clipboard-manager.h"
#include "gui/views/folvan-icon-view.h"
#include "gui/views/folvan-templates-action.h"
#include "gui/views/folvan-text-renderer.h"
#include "tests/gui/views/view-test-util.h"

using folvan::CharPtr;

namespace
{

// Every test finds a folder with three files and one subfolder, plus an empty folder beside it.
// Tests show a view on one of them, act through actions, keys or pointer events, and then check
// the selection, the disk or both. File operations finish in the background, so their results are
// awaited with spin_until().
class StandardView : public vtest::ViewTest
{
protected:
  void SetUp() override
  {
    // The base class comes first because dir_ is used on the next line.
    vtest::ViewTest::SetUp();
    folder_ = dir_ + "/docs";
    g_mkdir(folder_.c_str(), 0755);
    // Each file contains its own name, so a copy can be recognised by its contents.
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
      qtest::write_file(folder_ + "/" + name, name);
    g_mkdir((folder_ + "/sub").c_str(), 0755);
    g_mkdir((dir_ + "/other").c_str(), 0755);
  }
  void TearDown() override
  {
    // The clipboard outlives the test; files left on it would make "paste" sensitive in a later
    // test that expects it empty.
    gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    vtest::ViewTest::TearDown();
  }

  // Four is the number of items in the folder: three files and "sub".
  void show_docs() { show(folvan_icon_view_new(), folder_, 4); }

  std::string folder_;
};

TEST_F(StandardView, SelectAllAndInvertAnnounceTheSelectionOnce)
{
  show_docs();
  int notifies = 0;
  // Connected after the view exists; the swapped form hands the counter to the callback as its
  // first argument.
  g_signal_connect_swapped(view_, "notify::selected-files",
                           G_CALLBACK(+[](int *n) { ++*n; }), &notifies);
  activate("select-all-files");
  EXPECT_EQ(notifies, 1);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "sub"}));

  select({"a.txt"});
  // The select() before also changed the selection, so counting starts again here.
  notifies = 0;
  activate("invert-selection");
  EXPECT_EQ(notifies, 1);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"b.txt", "c.txt", "sub"}));

  notifies = 0;
  // The first function opens the dialog and the second answers it while it is up.
  ASSERT_TRUE(answer_dialog([&] { activate("select-by-pattern"); },
                            [](GtkDialog *d) {
                              // The question mark stands for exactly one character, so "a.txt"
                              // matches and "sub" does not.
                              gtk_entry_set_text(vtest::find_entry(GTK_WIDGET(d)), "?.txt");
                              gtk_dialog_response(d, GTK_RESPONSE_OK);
                            }));
  EXPECT_EQ(notifies, 1);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(StandardView, KeysAndTheRubberBandSelect)
{
  show_docs();
  // Key events need the focus in the view.
  focus();
  key(GDK_a, GDK_CONTROL_MASK);
  EXPECT_EQ(selected_names().size(), 4u);

  /* folders first: sub, a.txt, b.txt, c.txt in one row; a click puts the anchor on sub */
  const GdkPoint sub = point_of("sub"), a = point_of("a.txt");
  ASSERT_GE(sub.x, 0);
  ASSERT_GE(a.x, 0);
  // Ctrl+A left all four items selected; the click has to start from nothing.
  qel_icon_view_unselect_all(icon_view());
  pointer(GDK_BUTTON_PRESS, sub.x, sub.y);
  pointer(GDK_BUTTON_RELEASE, sub.x, sub.y, GDK_BUTTON1_MASK);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"sub"}));
  // Two steps with Shift extend the range from the anchor "sub" over "a.txt" to "b.txt". The names
  // are expected in alphabetical order, not in the order of the row.
  key(GDK_Right, GDK_SHIFT_MASK);
  key(GDK_Right, GDK_SHIFT_MASK);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"a.txt", "b.txt", "sub"}));

  /* a band from empty space below the row up over the first two items */
  qel_icon_view_unselect_all(icon_view());
  const gint ax = a.x;
  // The row of items ends well above y = 380, so the press hits no item and starts a band instead
  // of a drag.
  pointer(GDK_BUTTON_PRESS, ax, 380);
  pointer(GDK_MOTION_NOTIFY, ax / 2, 200);
  // The band now reaches from the column of "a.txt" to the top left corner, covering "sub" and
  // "a.txt" while "b.txt" lies to its right.
  pointer(GDK_MOTION_NOTIFY, 2, 2);
  pointer(GDK_BUTTON_RELEASE, 2, 2, GDK_BUTTON1_MASK);
  mtest::spin_for(30);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"a.txt", "sub"}));
}

TEST_F(StandardView, ActivatingAFolderAsksToChangeThere)
{
  show_docs();
  std::string asked;
  // The view does not enter the folder itself but emits a signal with the target, which the
  // callback records by name.
  g_signal_connect(view_, "change-directory",
                   G_CALLBACK(+[](FolvanNavigator *, FolvanFile *dir, std::string *out) {
                     *out = folvan_file_get_name(dir);
                   }),
                   &asked);
  GtkTreePath *path = path_of("sub");
  // Activates the item without a pointer or key event. Nothing was selected before, so the
  // selection checked below comes from the activation.
  qel_icon_view_item_activated(icon_view(), path);
  gtk_tree_path_free(path);
  EXPECT_EQ(asked, "sub");
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"sub"}));
}

TEST_F(StandardView, CreateAFolderSelectsItAndF2RenamesItInPlace)
{
  show_docs();
  ASSERT_TRUE(answer_dialog([&] { activate("create-folder"); },
                            [](GtkDialog *d) {
                              GtkEntry *entry = vtest::find_entry(GTK_WIDGET(d));
                              ASSERT_NE(entry, nullptr);
                              EXPECT_STREQ(gtk_entry_get_text(entry), "New Folder");
                              gtk_entry_set_text(entry, "made");
                              gtk_dialog_response(d, GTK_RESPONSE_OK);
                            }));
  // Creating the folder is asynchronous: the view can select the new item only once it has
  // appeared in the model.
  ASSERT_TRUE(mtest::spin_until([&] { return selected_names() == std::vector<std::string>{"made"}; }))
      << "selected " << selected_names().size();
  EXPECT_TRUE(g_file_test((folder_ + "/made").c_str(), G_FILE_TEST_IS_DIR));

  use_ui_manager();
  focus();
  key(GDK_F2);
  // The renderer returns its entry while an edit is running and null otherwise, so this shows
  // whether F2 began one.
  GtkWidget *entry = _folvan_text_renderer_get_entry(
      reinterpret_cast<FolvanTextRenderer *>(view_->name_renderer));
  ASSERT_NE(entry, nullptr) << "F2 did not start editing the name";
  gtk_entry_set_text(GTK_ENTRY(entry), "renamed");
  // Activating the entry stands for pressing Return and commits the new name.
  gtk_widget_activate(entry);
  ASSERT_TRUE(mtest::spin_until([&] { return qtest::exists(folder_ + "/renamed"); }));
  EXPECT_FALSE(qtest::exists(folder_ + "/made"));
}

TEST_F(StandardView, RenameOnSeveralFilesOpensTheBulkRenamerOnThem)
{
  folvan_register_builtin_extensions();
  show_docs();
  // Selected against the view's order on purpose, so that a list in order of selection would be
  // noticed.
  select({"b.txt", "a.txt"});
  std::vector<std::string> listed;
  bool transient = false;
  ASSERT_TRUE(answer_dialog([&] { activate("rename"); },
                            [&](GtkDialog *d) {
                              ASSERT_TRUE(FOLVAN_IS_RENAMER_DIALOG(d));
                              // Recorded here because the dialog is gone by the time the
                              // expectations after the call are checked.
                              transient = gtk_window_get_transient_for(GTK_WINDOW(d)) ==
                                          GTK_WINDOW(window_);
                              GtkTreeModel *m =
                                  folvan_renamer_dialog_get_model(FOLVAN_RENAMER_DIALOG(d));
                              GtkTreeIter iter;
                              for (gboolean ok = gtk_tree_model_get_iter_first(m, &iter); ok;
                                   ok = gtk_tree_model_iter_next(m, &iter)) {
                                gchar *name = nullptr;
                                // The model hands out a copy of the string, which has to be freed
                                // for each row.
                                gtk_tree_model_get(m, &iter, FOLVAN_RENAMER_MODEL_COLUMN_OLDNAME,
                                                   &name, -1);
                                listed.push_back(name);
                                g_free(name);
                              }
                              EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)),
                                           "Rename Multiple Files");
                              // Cancelling leaves the files alone, which the last check confirms.
                              gtk_dialog_response(d, GTK_RESPONSE_CANCEL);
                            }));
  /* the view's order, not the order of selecting: numbering follows it */
  EXPECT_EQ(listed, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_TRUE(transient) << "the renamer belongs to the window";
  EXPECT_TRUE(qtest::exists(folder_ + "/a.txt") && qtest::exists(folder_ + "/b.txt"));
}

TEST_F(StandardView, CopyAndCutPasteIntoAnotherFolder)
{
  show_docs();
  select({"a.txt"});
  activate("copy");
  select({"b.txt"});
  // Cutting replaces what "copy" put on the clipboard, so a single paste must bring b.txt and not
  // a.txt.
  activate("cut");
  go(dir_ + "/other", 0);
  /* the cut file came last: pasting moves it; then the copy is pasted from our own list */
  ASSERT_TRUE(mtest::spin_until([&] { return sensitive("paste"); }));
  activate("paste");
  ASSERT_TRUE(mtest::spin_until([&] { return qtest::exists(dir_ + "/other/b.txt"); }));
  // The target can exist before the source is removed, so the removal is awaited separately.
  EXPECT_TRUE(mtest::spin_until([&] { return !qtest::exists(folder_ + "/b.txt"); }));
  EXPECT_FALSE(qtest::exists(dir_ + "/other/a.txt"));

  // Three items are left after b.txt was moved: a.txt, c.txt and "sub".
  go(folder_, 3);
  select({"a.txt"});
  activate("copy");
  // The other folder now holds one item, the b.txt moved before.
  go(dir_ + "/other", 1);
  activate("paste");
  ASSERT_TRUE(mtest::spin_until([&] { return qtest::exists(dir_ + "/other/a.txt"); }));
  EXPECT_TRUE(qtest::exists(folder_ + "/a.txt"));
  /* what was pasted is selected */
  EXPECT_TRUE(mtest::spin_until([&] { return selected_names() == std::vector<std::string>{"a.txt"}; }));
}

TEST_F(StandardView, PastesFilesAnotherProgramPutOnTheClipboard)
{
  show(folvan_icon_view_new(), dir_ + "/other", 0);
  CharPtr uri(g_filename_to_uri((folder_ + "/c.txt").c_str(), nullptr, nullptr));
  // The data is a line with the verb followed by the URI. The doubled backslash reaches the shell
  // as \n, which printf turns into a line break. xclip stays in the background to serve the
  // selection, so its output is redirected to keep no pipe open.
  mtest::shell("printf 'copy\\n" + std::string(uri.get()) +
               "' | xclip -selection clipboard -t x-special/gnome-copied-files -i "
               ">/dev/null 2>&1");
  // The view learns of foreign clipboard contents through an asynchronous X request, so the action
  // becomes sensitive a little later.
  ASSERT_TRUE(mtest::spin_until([&] { return sensitive("paste"); }));
  activate("paste");
  ASSERT_TRUE(mtest::spin_until([&] { return qtest::exists(dir_ + "/other/c.txt"); }));
  EXPECT_EQ(qtest::read_file(dir_ + "/other/c.txt"), "c.txt");
  EXPECT_TRUE(qtest::exists(folder_ + "/c.txt"));
}

TEST_F(StandardView, DeleteMovesTheSelectionToTheTrashAndSelectsTheRowBefore)
{
  show_docs();
  select({"b.txt"});
  focus();
  key(GDK_Delete);
  ASSERT_TRUE(mtest::spin_until([&] { return !qtest::exists(folder_ + "/b.txt"); }));
  // The home trash of the desktop trash specification, below the user's data directory, keeps the
  // files in "files".
  const std::string trashed = std::string(g_get_user_data_dir()) + "/Trash/files/b.txt";
  EXPECT_TRUE(qtest::exists(trashed)) << trashed;
  // With b.txt gone the selection moves to the row before it, a.txt, once the model has dropped
  // the row.
  EXPECT_TRUE(mtest::spin_until([&] { return selected_names() == std::vector<std::string>{"a.txt"}; }));
}

TEST_F(StandardView, DragDataIsACrlfUriList)
{
  show_docs();
  select({"a.txt", "c.txt"});
  GdkDragContext *context = gdk_drag_context_new();
  // A zeroed structure on the stack takes the place of the one GTK would pass; the handler reads
  // the target from it and fills in the data.
  GtkSelectionData data = {};
  data.target = gdk_atom_intern_static_string("text/uri-list");
  g_signal_emit_by_name(icon_view(), "drag-data-get", context, &data, 0u, 0u);
  ASSERT_NE(data.data, nullptr);
  // Built from pointer and length, so the comparison covers exactly the bytes that were set.
  const std::string text(reinterpret_cast<const char *>(data.data), size_t(data.length));
  // The handler's data was allocated for this structure, which nobody else frees as it lives on
  // the stack.
  g_free(data.data);
  g_object_unref(context);
  CharPtr a(g_filename_to_uri((folder_ + "/a.txt").c_str(), nullptr, nullptr));
  CharPtr c(g_filename_to_uri((folder_ + "/c.txt").c_str(), nullptr, nullptr));
  // Each URI ends with CRLF, the last one too. Either order is accepted because the order of the
  // selection is not part of the format.
  const std::string ac = std::string(a.get()) + "\r\n" + c.get() + "\r\n";
  const std::string ca = std::string(c.get()) + "\r\n" + a.get() + "\r\n";
  EXPECT_TRUE(text == ac || text == ca) << text;
}

TEST_F(StandardView, DroppedUrisAndPlainPathsAreCopied)
{
  show(folvan_icon_view_new(), dir_ + "/other", 0);
  CharPtr a(g_filename_to_uri((folder_ + "/a.txt").c_str(), nullptr, nullptr));
  // One drop is a URI with CRLF, the other a bare path with a single line feed; both forms must
  // lead to a copy.
  const std::string uris = std::string(a.get()) + "\r\n";
  const std::string plain = folder_ + "/b.txt\n";
  folvan::FilePtr target = mtest::file_of(dir_ + "/other");
  for (const std::string &data : {uris, plain})
    EXPECT_TRUE(folvan_standard_view_drop_uri_list(view_, target.get(), data.c_str(),
                                                   GDK_ACTION_COPY))
        << data;
  // The drop function returns once the copy is accepted, so the files are awaited.
  EXPECT_TRUE(mtest::spin_until([&] {
    return qtest::exists(dir_ + "/other/a.txt") && qtest::exists(dir_ + "/other/b.txt");
  }));
  EXPECT_TRUE(qtest::exists(folder_ + "/a.txt") && qtest::exists(folder_ + "/b.txt"));
}

// A pure check on a string, so it needs neither display nor fixture. The length is passed along
// with the name, which lets an embedded NUL be seen: the explicit 3 keeps "a\0b" from shrinking to
// the acceptable "a". Just the exact names "." and ".." are refused, so "..x" passes.
TEST(DirectSave, OnlyANameInsideTheFolderIsAccepted)
{
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"report.txt", true}, {"", false},    {".", false},  {"..", false},
      {"a/b", false},       {"/etc/x", false}, {std::string("a\0b", 3), false},
      {"..x", true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(bool(folvan_standard_view_xds_name_is_valid(c.name.data(), c.name.size())), c.valid)
        << "'" << c.name << "'";
}

TEST_F(StandardView, UrlLinksStayInTheFolderAndNeverOverwrite)
{
  // The folder already holds Home.desktop, so a link titled "Home" must find a free name.
  const std::string into = dir_ + "/other";
  qtest::write_file(into + "/Home.desktop", "mine");
  /* a link planted under the next name must not be followed */
  ASSERT_EQ(symlink((dir_ + "/outside").c_str(), (into + "/link.desktop").c_str()), 0);
  // The cases build on each other and must run in this order. Slashes become underscores. An empty
  // title and the two dot names fall back to "link": link.desktop is taken by the planted link, so
  // the files become link0, link1 and link2, each step meeting those made before.
  struct Case {
    const char *title;
    const char *expected;
  } cases[] = {
      {"Home", "Home0.desktop"},                       // clash: a number is added
      {"../../.config/autostart/x", ".._.._.config_autostart_x.desktop"},
      {"", "link0.desktop"},                           // link.desktop is the planted link
      {".", "link1.desktop"},
      {"..", "link2.desktop"},
  };
  for (const auto &c : cases) {
    folvan::ErrorPtr err;
    CharPtr file(folvan_standard_view_create_url_link(into.c_str(), "http://example.org/",
                                                      c.title, err.out()));
    ASSERT_TRUE(file) << c.title << ": " << (err ? err->message : "");
    EXPECT_EQ(std::string(file.get()), into + "/" + c.expected) << c.title;
    // Reads the file back as a key file, which checks its syntax along with the URL.
    GKeyFile *key_file = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_file(key_file, file.get(), G_KEY_FILE_NONE, nullptr));
    CharPtr url(g_key_file_get_string(key_file, "Desktop Entry", "URL", nullptr));
    EXPECT_STREQ(url.get(), "http://example.org/");
    g_key_file_free(key_file);
  }
  EXPECT_EQ(qtest::read_file(into + "/Home.desktop"), "mine");
  // The planted link points to nothing, so a test that follows links would call its name free and
  // writing would create this file.
  EXPECT_FALSE(qtest::exists(dir_ + "/outside"));
  EXPECT_FALSE(qtest::exists(dir_ + "/.config/autostart/x.desktop"));
}

/* The labels of menu's items, submenus in brackets. */
std::string menu_text(GtkWidget *menu)
{
  // Builds a compact string to compare a whole menu at once: a folder "Letters" with one entry
  // "memo" becomes "Letters[memo;];". Underscores of mnemonics are kept.
  std::string out;
  GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList *l = children; l != nullptr; l = l->next) {
    // Handled first, as a separator has no label to read.
    if (GTK_IS_SEPARATOR_MENU_ITEM(l->data)) {
      out += "-;";
      continue;
    }
    GtkWidget *label = gtk_bin_get_child(GTK_BIN(l->data));
    out += label != nullptr && GTK_IS_LABEL(label) ? gtk_label_get_label(GTK_LABEL(label)) : "?";
    if (!gtk_widget_get_sensitive(GTK_WIDGET(l->data)))
      out += "(off)";
    // Submenus go through the same function, so nesting of any depth appears as nested brackets.
    if (GtkWidget *sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data)))
      out += "[" + menu_text(sub) + "]";
    out += ";";
  }
  // The list belongs to the caller but its widgets to the menu, so just the links are freed.
  g_list_free(children);
  return out;
}

TEST_F(StandardView, TemplatesMenuListsFoldersFirstAndEndsOnALinkLoop)
{
  // The tree has two ways back to its root: "up" by an absolute link and "back" by a relative one.
  // Walking it must end all the same.
  const std::string t = dir_ + "/Templates";
  g_mkdir_with_parents((t + "/Letters/deep").c_str(), 0755);
  g_mkdir((t + "/Empty").c_str(), 0755);
  qtest::write_file(t + "/report.odt", "");
  qtest::write_file(t + "/.hidden.txt", "");
  qtest::write_file(t + "/Letters/memo.txt", "");
  ASSERT_EQ(symlink(t.c_str(), (t + "/Letters/deep/up").c_str()), 0);
  ASSERT_EQ(symlink("..", (t + "/Letters/back").c_str()), 0);

  GtkAction *action = folvan_templates_action_new("create-document", "Create _Document");
  GtkWidget *menu = g_object_ref_sink(gtk_menu_new());
  folvan_templates_action_fill_menu(FOLVAN_TEMPLATES_ACTION(action), GTK_MENU(menu), t.c_str());
  // Folders that yield no entries vanish, which removes "Empty" and "deep" with its loop. The
  // hidden file is left out, and extensions are not shown.
  EXPECT_EQ(menu_text(menu), "Letters[memo;];report;-;_Empty File;");

  g_mkdir((dir_ + "/none").c_str(), 0755);
  // Fills the same menu a second time; the result shows that the earlier items are replaced, not
  // added to.
  folvan_templates_action_fill_menu(FOLVAN_TEMPLATES_ACTION(action), GTK_MENU(menu),
                                    (dir_ + "/none").c_str());
  EXPECT_EQ(menu_text(menu), "No Templates installed(off);-;_Empty File;");
  // Destroying the menu drops its items and GTK's own reference; the unref returns the one taken
  // with ref_sink.
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  g_object_unref(action);
}

TEST_F(StandardView, ActionSensitivityFollowsSelectionAndFolder)
{
  const std::string ro = dir_ + "/readonly";
  g_mkdir(ro.c_str(), 0755);
  qtest::write_file(ro + "/r.txt", "r");
  // Write permission goes after the file is created, as creating it needs that permission.
  chmod(ro.c_str(), 0555);
  const bool root = geteuid() == 0; /* root writes anywhere */
  // Each expected string has eleven signs. For "sub" the first seven are on, the eighth shows
  // "paste-into-folder" visible, and the last three say no restore, properties yes, no paste.
  struct Case {
    const char *folder;
    std::vector<std::string> selection;
    // cut copy delete rename duplicate make-link create-folder, then paste-into-folder
    // visible, restore, properties (of one file, or of the folder when none is selected),
    // paste (empty clipboard)
    const char *expected;
  } cases[] = {
      {"docs", {}, "------+--+-"},
      {"docs", {"a.txt"}, "+++++++--+-"},
      {"docs", {"a.txt", "b.txt"}, "+++++++----"}, // several names go to the bulk renamer
      {"docs", {"sub"}, "++++++++-+-"},
      {"readonly", {"r.txt"}, "-+-------+-"},
  };
  show_docs();
  for (const auto &c : cases) {
    // Root may write despite the mode, so the folder would not count as read-only.
    if (std::string(c.folder) == "readonly" && root)
      continue;
    go(dir_ + "/" + c.folder, std::string(c.folder) == "docs" ? 4 : 1);
    select(c.selection);
    std::string got;
    for (const char *a : {"cut", "copy", "delete", "rename", "duplicate", "make-link",
                          "create-folder"})
      got += sensitive(a) ? "+" : "-";
    // This action is hidden rather than greyed out when a single folder is not selected, so its
    // visibility is read.
    got += gtk_action_get_visible(gtk_action_group_get_action(view_->action_group,
                                                               "paste-into-folder"))
               ? "+"
               : "-";
    for (const char *a : {"restore", "properties", "paste"})
      got += sensitive(a) ? "+" : "-";
    EXPECT_EQ(got, c.expected) << c.folder << " with " << c.selection.size() << " selected";
  }
  // Without write permission the clean-up could not remove r.txt from the folder.
  chmod(ro.c_str(), 0755);
}

// A key without capitals ignores case, so "re" finds "Report"; with one it compares exactly, so
// "Re" misses "readme". Full width letters are normalised to plain ones before comparing.
TEST(TypeAhead, ACapitalMakesTheSearchCaseSensitive)
{
  struct Case {
    const char *key, *name;
    bool found;
  } cases[] = {
      {"Re", "readme", false}, {"Re", "Report", true}, {"re", "readme", true},
      {"re", "Report", true},  {"rep", "readme", false}, {"ｒｅ", "readme", true}, // full width
  };
  for (const auto &c : cases)
    EXPECT_EQ(bool(folvan_abstract_icon_view_search_matches(c.key, c.name)), c.found)
        << c.key << " / " << c.name;
}

// The table covers several zoom levels and both text positions. At the normal level, placing the
// text beside the icon changes 10 points and a wrap of 112 to 16 and 208.
TEST(IconViewLayout, FontAndWrapWidthByZoomLevel)
{
  struct Case {
    FolvanZoomLevel zoom;
    gboolean beside;
    gint points, wrap;
  } cases[] = {
      {FOLVAN_ZOOM_LEVEL_SMALL, FALSE, 8, 72},     {FOLVAN_ZOOM_LEVEL_NORMAL, FALSE, 10, 112},
      {FOLVAN_ZOOM_LEVEL_LARGEST, FALSE, 10, 128}, {FOLVAN_ZOOM_LEVEL_WAV4, FALSE, 20, 1024},
      {FOLVAN_ZOOM_LEVEL_NORMAL, TRUE, 16, 208},
  };
  for (const auto &c : cases) {
    // Both start at zero, a value no case expects, so an output left unset fails.
    gint points = 0, wrap = 0;
    folvan_icon_view_layout_for_zoom(c.zoom, c.beside, &points, &wrap);
    EXPECT_EQ(points, c.points) << c.zoom << " " << c.beside;
    EXPECT_EQ(wrap, c.wrap) << c.zoom << " " << c.beside;
  }
}

TEST_F(StandardView, IconViewNamesTakeOneSizePerZoomLevel)
{
  // Long enough to exceed the line limit in both text positions, so the limit is what decides its
  // size.
  const std::string long_name =
      "a name long enough to need more than three lines below its icon and two beside it.txt";
  qtest::write_file(folder_ + "/" + long_name, "x");
  show(folvan_icon_view_new(), folder_, 5);
  // Measures through the view's own name renderer, which is shared: setting the file replaces the
  // one measured before.
  auto size_of = [&](const std::string &name) {
    folvan::FilePtr file = mtest::file_of(folder_ + "/" + name);
    g_object_set(view_->name_renderer, "file", file.get(), nullptr);
    gint w, h;
    gtk_cell_renderer_get_size(view_->name_renderer, child(), nullptr, nullptr, nullptr, &w, &h);
    return std::make_pair(w, h);
  };
  for (gboolean beside : {gboolean(FALSE), gboolean(TRUE)}) {
    g_object_set(view_, "text-beside-icons", beside, nullptr);
    std::pair<gint, gint> previous = {0, 0};
    for (FolvanZoomLevel zoom : {FOLVAN_ZOOM_LEVEL_SMALLEST, FOLVAN_ZOOM_LEVEL_NORMAL,
                                 FOLVAN_ZOOM_LEVEL_LARGEST}) {
      folvan_view_set_zoom_level(FOLVAN_VIEW(view_), zoom);
      const auto size = size_of("a.txt");
      EXPECT_EQ(size_of(long_name), size)
          << "beside " << beside << " zoom " << zoom << ": one item measured stands for all";
      // The size must also change from one level to the next, otherwise a constant size would
      // satisfy the check above.
      EXPECT_NE(size, previous) << "beside " << beside << " zoom " << zoom;
      previous = size;
    }
  }
}

TEST_F(StandardView, ZoomKeepsTheItemAtTheCentreThere)
{
  const std::string many = dir_ + "/many";
  g_mkdir(many.c_str(), 0755);
  // Starting at 1000 gives all numbers four digits, so sorting by name equals counting order and
  // row 200 is "file 1200.txt".
  for (int i = 0; i < 400; i++)
    qtest::write_file(many + "/file " + std::to_string(1000 + i) + ".txt", "x");
  show(folvan_icon_view_new(), many, 400);
  GtkWidget *widget = child();
  const gint cx = widget->allocation.width / 2, cy = widget->allocation.height / 2;
  GtkTreePath *middle = gtk_tree_path_new_from_indices(200, -1);
  // The alignment of 0.5 in both directions puts the item at the middle of the view, not merely
  // somewhere visible.
  qel_icon_view_scroll_to_path(icon_view(), middle, TRUE, 0.5f, 0.5f);
  gtk_tree_path_free(middle);
  mtest::spin_for(50);
  // Gives the row under a point, or -1 in the gaps between items. The path is a copy and is freed
  // here.
  auto index_at = [&](gint x, gint y) {
    GtkTreePath *path = qel_icon_view_get_path_at_pos(icon_view(), x, y);
    const gint index = path != nullptr ? gtk_tree_path_get_indices(path)[0] : -1;
    if (path != nullptr)
      gtk_tree_path_free(path);
    return index;
  };
  /* the rows only scroll up and down: the item stays on the line through the centre */
  auto on_centre_line = [&](gint index) {
    // Searches the full width in steps of 3 pixels, and 6 pixels above and below the centre. A
    // zoom changes the number of columns, so the item may move sideways.
    for (gint x = 0; x < widget->allocation.width; x += 3)
      for (gint dy = -6; dy <= 6; dy += 3)
        if (index_at(x, cy + dy) == index)
          return true;
    return false;
  };
  /* the item a zoom keeps: the one at the centre, else the first on squares around it */
  auto centre_item = [&] {
    gint index = index_at(cx, cy);
    // The corners at distance 10, 20 and so on up to 190 are tried until one hits an item, so a
    // centre lying in a gap still gives a result.
    for (gint d = 10; index < 0 && d < 200; d += 10)
      for (auto [dx, dy] : {std::pair{-d, -d}, {d, -d}, {d, d}, {-d, d}})
        if (index < 0)
          index = index_at(cx + dx, cy + dy);
    return index;
  };
  // If the scroll had no effect, the view would still show the start of the folder and there would
  // be little to keep in place.
  ASSERT_GT(centre_item(), 150) << "the middle of the folder is in view";
  for (FolvanZoomLevel zoom : {FOLVAN_ZOOM_LEVEL_LARGE, FOLVAN_ZOOM_LEVEL_LARGEST,
                               FOLVAN_ZOOM_LEVEL_SMALLEST, FOLVAN_ZOOM_LEVEL_NORMAL}) {
    // Determined anew before each change, as every step starts from where the last one left the
    // view.
    const gint centre = centre_item();
    ASSERT_GE(centre, 0) << "zoom " << zoom;
    folvan_view_set_zoom_level(FOLVAN_VIEW(view_), zoom);
    mtest::spin_for(50);
    EXPECT_TRUE(on_centre_line(centre)) << "zoom " << zoom;
  }
}

TEST_F(StandardView, ArrangeItemsSortsTheModelAndFollowsIt)
{
  show_docs();
  GtkAction *by_size = gtk_action_group_get_action(view_->action_group, "sort-by-size");
  // Activating the radio item must reach the model, which is asked for its sort column below.
  gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(by_size), TRUE);
  gint column;
  GtkSortType order;
  gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(view_->model), &column, &order);
  EXPECT_EQ(column, FOLVAN_COLUMN_SIZE);
  // Now the other way round: the model is sorted directly, and the actions have to pick up both
  // column and direction.
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(view_->model), FOLVAN_COLUMN_TYPE,
                                       GTK_SORT_DESCENDING);
  EXPECT_TRUE(gtk_toggle_action_get_active(
      GTK_TOGGLE_ACTION(gtk_action_group_get_action(view_->action_group, "sort-by-type"))));
  EXPECT_TRUE(gtk_toggle_action_get_active(
      GTK_TOGGLE_ACTION(gtk_action_group_get_action(view_->action_group, "sort-descending"))));
}

TEST_F(StandardView, ViewFlagsWithoutIconsOrNamesAreIgnoredAndCutFuncIsInstalled)
{
  show_docs();
  EXPECT_TRUE(_folvan_standard_view_cut_func_installed());
  // Neither 4 nor 8 contains the bits 1 or 2, so both are refused and the value stays 3. The 7 set
  // later contains both and is accepted.
  for (gint flags : {4, 8})
    g_object_set(view_, "view-flags", flags, nullptr);
  gint flags = 0;
  g_object_get(view_, "view-flags", &flags, nullptr);
  EXPECT_EQ(flags, 3);
  g_object_set(view_, "view-flags", 7, nullptr);
  g_object_get(view_, "view-flags", &flags, nullptr);
  EXPECT_EQ(flags, 7);
}

} // namespace

namespace
{

TEST_F(StandardView, ControlWheelZoomsWithinTheLevelsAndIsRemembered)
{
  show_docs();
  auto wheel = [&](GdkScrollDirection direction) {
    GdkEvent *event = gdk_event_new(GDK_SCROLL);
    // Freeing the event releases its window, so the event needs a reference of its own.
    event->scroll.window = GDK_WINDOW(g_object_ref(bin()));
    event->scroll.direction = direction;
    event->scroll.state = GDK_CONTROL_MASK;
    event->scroll.device = gdk_display_get_core_pointer(gdk_display_get_default());
    // Delivers the event directly, so its effect can be checked right after without running the
    // main loop.
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  auto zoom = [&] { return folvan_view_get_zoom_level(FOLVAN_VIEW(view_)); };
  // With "sane-wheel-zoom" on, wheel up enlarges; with it off the direction is reversed. The last
  // two cases start at the ends of the range and must stay there.
  struct Case {
    gboolean sane;
    FolvanZoomLevel from;
    GdkScrollDirection direction;
    FolvanZoomLevel to;
  } cases[] = {
      {TRUE, FOLVAN_ZOOM_LEVEL_NORMAL, GDK_SCROLL_UP, FOLVAN_ZOOM_LEVEL_LARGE},
      {FALSE, FOLVAN_ZOOM_LEVEL_NORMAL, GDK_SCROLL_UP, FOLVAN_ZOOM_LEVEL_SMALL},
      {TRUE, FOLVAN_ZOOM_LEVEL_WAV4, GDK_SCROLL_UP, FOLVAN_ZOOM_LEVEL_WAV4},
      {TRUE, FOLVAN_ZOOM_LEVEL_SMALLEST, GDK_SCROLL_DOWN, FOLVAN_ZOOM_LEVEL_SMALLEST},
  };
  for (const auto &c : cases) {
    g_object_set(view_->preferences, "sane-wheel-zoom", c.sane, nullptr);
    folvan_view_set_zoom_level(FOLVAN_VIEW(view_), c.from);
    wheel(c.direction);
    EXPECT_EQ(zoom(), c.to) << c.sane << " " << c.from << " " << c.direction;
  }
  FolvanZoomLevel stored;
  // The last case ended at the smallest level, so this is what the preference must hold now.
  g_object_get(view_->preferences, "last-icon-view-zoom-level", &stored, nullptr);
  EXPECT_EQ(stored, FOLVAN_ZOOM_LEVEL_SMALLEST);
  folvan_view_reset_zoom(FOLVAN_VIEW(view_));
  EXPECT_EQ(zoom(), FOLVAN_ZOOM_LEVEL_NORMAL);
  // Resetting the zoom has to reach the renderer too, where the normal level means icons of 48
  // pixels.
  gint size = 0;
  g_object_get(view_->icon_renderer, "size", &size, nullptr);
  EXPECT_EQ(size, 48) << "the icon renderer follows the zoom level";
}

} // namespace


namespace
{

/* The labels of the visible items of the context menu the view pops up, "(off)" marking
 * insensitive ones; the menu is closed from a timer as a person would close it. */
std::string shown_menu(vtest::ViewTest *, GtkUIManager *ui, const char *path,
                       const std::function<void()> &popup)
{
  // Lives on the stack of this call, which is enough because the timer using it is removed before
  // returning.
  struct State {
    GtkWidget *menu;
    std::string text;
    bool seen = false;
  } state{gtk_ui_manager_get_widget(ui, path)};
  EXPECT_NE(state.menu, nullptr) << path;
  // Installed before the popup, which runs a main loop of its own while the menu is open; the
  // timer fires inside that loop.
  guint id = g_timeout_add(
      30,
      [](gpointer data) -> gboolean {
        auto *s = static_cast<State *>(data);
        // Waits until the menu is up and then acts once. It keeps returning G_SOURCE_CONTINUE even
        // when done, so that the id is still valid for g_source_remove().
        if (s->seen || !gtk_widget_get_visible(s->menu))
          return G_SOURCE_CONTINUE;
        s->seen = true;
        GList *children = gtk_container_get_children(GTK_CONTAINER(s->menu));
        for (GList *l = children; l != nullptr; l = l->next) {
          GtkWidget *item = GTK_WIDGET(l->data);
          GtkWidget *label = gtk_bin_get_child(GTK_BIN(item));
          // Passes over hidden items and those without a label, such as separators.
          if (!gtk_widget_get_visible(item) || label == nullptr || !GTK_IS_LABEL(label))
            continue;
          s->text += gtk_label_get_label(GTK_LABEL(label));
          s->text += gtk_widget_is_sensitive(item) ? ";" : "(off);";
        }
        g_list_free(children);
        // Closing the menu ends the inner main loop and lets popup() return.
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(s->menu));
        return G_SOURCE_CONTINUE;
      },
      &state);
  popup();
  g_source_remove(id);
  // Tells a menu that never appeared from one that was shown without items.
  EXPECT_TRUE(state.seen) << path << " never showed";
  return state.text;
}

TEST_F(StandardView, ContextMenusShowTheFileOrTheFolderActions)
{
  show_docs();
  use_ui_manager();
  // The selection stays in place for both menus: the first must use it and the second must
  // disregard it.
  select({"a.txt"});
  EXPECT_EQ(shown_menu(this, ui_manager_, "/file-context-menu",
                       [&] { folvan_standard_view_context_menu(view_, 3, GDK_CURRENT_TIME); }),
            "Cu_t;_Copy;_Delete;_Rename...;_Properties...;_Bookmark(off);");
  /* asked for by a location selector while a file is selected: the folder's menu */
  EXPECT_EQ(shown_menu(this, ui_manager_, "/folder-context-menu",
                       [&] { folvan_navigator_popup_folder_menu(FOLVAN_NAVIGATOR(view_)); }),
            "Create _Folder...;Create _Document;_Empty Trash;_Paste(off);Arran_ge Items;"
            "Zoom _In;Zoom _Out;Normal Si_ze;_Properties...;");
  EXPECT_TRUE(sensitive("cut")) << "the selection's actions come back after the folder menu";
}

} // namespace

namespace
{

TEST_F(StandardView, ReturnChoosesTheLaunchersOpenAction)
{
  show_docs();
  use_ui_manager();
  // Static, so that the callback without captures can reach it.
  static std::string opened;
  GtkActionGroup *launcher = gtk_action_group_new("test-launcher");
  for (const char *name : {"open", "open-in-new-window", "open-in-same-window"}) {
    GtkAction *a = gtk_action_new(name, name, nullptr, nullptr);
    g_signal_connect(a, "activate",
                     G_CALLBACK(+[](GtkAction *a) { opened = gtk_action_get_name(a); }), nullptr);
    gtk_action_group_add_action(launcher, a);
    // The group holds its own reference, so the one from creation is given back; the same goes for
    // the group and the UI manager below.
    g_object_unref(a);
  }
  gtk_ui_manager_insert_action_group(ui_manager_, launcher, -1);
  g_object_unref(launcher);
  // For a single folder, Ctrl and the preference each reverse the choice, and both together cancel
  // out. A file, or a mix with a folder, goes to plain "open".
  struct Case {
    std::vector<std::string> selection;
    guint modifiers;
    gboolean always_new_window;
    const char *expected;
  } cases[] = {
      {{"sub"}, 0, FALSE, "open-in-same-window"},
      {{"sub"}, GDK_CONTROL_MASK, FALSE, "open-in-new-window"},
      {{"sub"}, 0, TRUE, "open-in-new-window"},
      {{"sub"}, GDK_CONTROL_MASK, TRUE, "open-in-same-window"},
      {{"a.txt"}, 0, FALSE, "open"},
      {{"a.txt", "sub"}, 0, FALSE, "open"},
      {{}, 0, FALSE, ""}, // nothing selected: nothing opens
  };
  focus();
  for (const auto &c : cases) {
    g_object_set(view_->preferences, "always-new-window", c.always_new_window, nullptr);
    select(c.selection);
    // The string keeps its value between rounds, and the case with no selection can succeed only
    // from an empty one.
    opened.clear();
    key(GDK_Return, c.modifiers);
    EXPECT_EQ(opened, c.expected) << c.selection.size() << " selected, modifiers "
                                  << c.modifiers << ", always new " << c.always_new_window;
  }
}

} // namespace

namespace
{

TEST_F(StandardView, MiddleButtonGesturesOnEmptySpaceGoBackForwardUpOrReload)
{
  show_docs();
  use_ui_manager();
  // Static for the callback, and cleared before each gesture so that a gesture without effect
  // leaves it empty.
  static std::string activated;
  GtkActionGroup *go = gtk_action_group_new("test-go");
  for (const char *name : {"go-menu", "open-parent-in-same-window", "back", "forward", "reload"}) {
    GtkAction *a = gtk_action_new(name, name, nullptr, GTK_STOCK_GO_UP);
    g_signal_connect(a, "activate",
                     G_CALLBACK(+[](GtkAction *a) { activated = gtk_action_get_name(a); }),
                     nullptr);
    gtk_action_group_add_action(go, a);
    g_object_unref(a);
  }
  gtk_ui_manager_insert_action_group(ui_manager_, go, -1);
  g_object_unref(go);
  // Places the stand-alone actions in a main menu of the UI; a merge id of 0 would mean the
  // description was rejected.
  ASSERT_NE(gtk_ui_manager_add_ui_from_string(
                ui_manager_,
                "<ui><menubar name='main-menu'><menu action='go-menu'>"
                "<menuitem action='open-parent-in-same-window'/><menuitem action='back'/>"
                "<menuitem action='forward'/></menu><menu action='view-menu'>"
                "<menuitem action='reload'/></menu></menubar></ui>",
                -1, nullptr),
            0u);
  // The UI manager otherwise builds its widgets later from the main loop, and the gestures follow
  // at once.
  gtk_ui_manager_ensure_update(ui_manager_);
  // The direction has to be clear: 30 across and 50 up counts as up, but 45 across and 50 up is
  // too close to the diagonal and does nothing. The same holds for the short diagonal of 10 by 10.
  struct Case {
    int dx, dy; /* pointer movement, y down */
    const char *expected;
  } cases[] = {
      {30, -50, "open-parent-in-same-window"}, {45, -50, ""}, {-50, 10, "back"},
      {50, -10, "forward"}, {0, 50, "reload"}, {10, 10, ""},
  };
  const int x = 300, y = 300; /* empty space below the one row of items */
  for (const auto &c : cases) {
    activated.clear();
    // A gesture is a press of button 2, two motions and a release. For {30, -50} the pointer goes
    // from (300, 300) over (315, 275) to (330, 250).
    pointer(GDK_BUTTON_PRESS, x, y, 0, 2);
    pointer(GDK_MOTION_NOTIFY, x + c.dx / 2, y + c.dy / 2, GDK_BUTTON2_MASK);
    pointer(GDK_MOTION_NOTIFY, x + c.dx, y + c.dy, GDK_BUTTON2_MASK);
    pointer(GDK_BUTTON_RELEASE, x + c.dx, y + c.dy, GDK_BUTTON2_MASK, 2);
    EXPECT_EQ(activated, c.expected) << c.dx << "," << c.dy;
  }
}

} // namespace
