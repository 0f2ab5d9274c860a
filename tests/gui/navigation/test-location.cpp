// The location bars on real folders: what file and folder a typed text names, completion of
// the last component (inline, on Tab, never splitting a character), the path keys, the typed
// location's Return and Escape, the dialog's Open button, and the path buttons: kept on the
// way up, rebuilt off the path, Alt+Down, gone with their folder, scrolling in a narrow bar,
// and the folder menu with the folder's properties.

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <string>
#include <vector>

#include "gui/dialogs/folvan-properties-dialog.h"
#include "gui/model/folvan-list-model.h"
#include "gui/model/folvan-preferences.h"
#include "gui/navigation/folvan-location-button.h"
#include "gui/navigation/folvan-location-buttons.h"
#include "gui/navigation/folvan-location-dialog.h"
#include "gui/navigation/folvan-location-entry.h"
#include "gui/navigation/folvan-path-entry.h"
#include "tests/gui/model/model-test-util.h"
#include "tests/support/quintrel-test-dialog.h"

using folvan::CharPtr;
using folvan::FilePtr;

namespace
{

// Puts a location widget into a real window, edits it through the GTK calls a user's keys would
// lead to, and compares text, selection, model rows and emitted requests with what is on disk
// below dir_. Folder reading and inline completion finish in the main loop, so a test that depends
// on them types, waits for the rows and then types on. The derived fixture adds a row of path
// buttons to the same window and preferences.
class LocationTest : public mtest::VfsTest
{
protected:
  static void SetUpTestSuite()
  {
    mtest::VfsTest::SetUpTestSuite();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
  }
  void SetUp() override
  {
    mtest::VfsTest::SetUp();
    // held, so that the settings made here are not reread from a file not yet written
    preferences_ = folvan_preferences_get();
    // Gives the tests a known start, since this setting changes what BackSpace does after a slash;
    // the path key test switches it row by row.
    folvan_preferences_set_boolean("rox-backspace", FALSE);
  }
  void TearDown() override
  {
    // The widgets go first, then the main loop runs for a moment so that work they left queued
    // meets preferences and folders that still exist. window_ stays null in a test that shows
    // nothing through show().
    if (window_ != nullptr)
      gtk_widget_destroy(window_);
    window_ = nullptr;
    mtest::spin_for(20);
    g_object_unref(preferences_);
    mtest::VfsTest::TearDown();
  }

  std::string make_dir(const std::string &relative)
  {
    std::string path = dir_ + "/" + relative;
    g_mkdir_with_parents(path.c_str(), 0755);
    return path;
  }
  // Unlike make_dir(), this makes no parent folders, so they have to exist already.
  void make_file(const std::string &relative) { qtest::write_file(dir_ + "/" + relative, "x\n"); }

  // Shows widget in a toplevel of width x height.
  GtkWidget *show(GtkWidget *widget, int width = 500, int height = -1)
  {
    // The window takes over the floating widget and destroys it in TearDown. Only the last window
    // is remembered, so a test calls this once. A height of -1 leaves the height to the widget's
    // own request.
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    gtk_container_add(GTK_CONTAINER(window_), widget);
    gtk_widget_show_all(window_);
    mtest::spin_for(30);
    return widget;
  }

  // Shows a path entry and a button after it in the focus chain (next).
  GtkWidget *show_entry_and_button(GtkWidget **next)
  {
    GtkWidget *box = gtk_vbox_new(FALSE, 0);
    GtkWidget *entry = folvan_path_entry_new();
    *next = gtk_button_new_with_label("next");
    // Packing order is focus order: a Tab that the entry does not handle itself would land on the
    // button.
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), *next, FALSE, FALSE, 0);
    show(box);
    return entry;
  }

  static std::string text(GtkWidget *entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); }
  static std::string name_of(FolvanFile *file)
  {
    return file != nullptr ? folvan_file_get_name(file) : "(none)";
  }

  // Types text as the user would (insertion the entry did not make), then lets the inline
  // completion run once the folder being typed has been read.
  static void type(GtkWidget *entry, const std::string &typed)
  {
    gint position = gtk_editable_get_position(GTK_EDITABLE(entry));
    // The position goes in as the place to insert and comes back as the place after the new text,
    // but the cursor itself does not follow, hence the call below. Positions count characters:
    // "us" inserted at 5 gives 7.
    gtk_editable_insert_text(GTK_EDITABLE(entry), typed.c_str(), -1, &position);
    gtk_editable_set_position(GTK_EDITABLE(entry), position);
    mtest::spin_for(20);
  }
  // Waits until the completion model holds rows rows.
  static void wait_for_rows(GtkWidget *entry, int rows)
  {
    GtkTreeModel *model = _folvan_path_entry_get_completion_model(FOLVAN_PATH_ENTRY(entry));
    ASSERT_TRUE(mtest::spin_until(
        [&] { return gtk_tree_model_iter_n_children(model, nullptr) == rows; }))
        << gtk_tree_model_iter_n_children(model, nullptr) << " rows";
  }
  // Gives an empty string when nothing is selected, which is how the tests check that a completion
  // was accepted. The bounds are in characters, as gtk_editable_get_chars expects.
  static std::string selected(GtkWidget *entry)
  {
    gint start, end;
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end))
      return "";
    CharPtr chars(gtk_editable_get_chars(GTK_EDITABLE(entry), start, end));
    return chars.get();
  }


  GtkWidget *window_ = nullptr;
  FolvanPreferences *preferences_ = nullptr;
};

/* ---- the path entry ------------------------------------------------------------------------ */

TEST_F(LocationTest, TheTextNamesAFileAndTheFolderItsLastComponentIsCompletedIn)
{
  make_dir("usr/local");
  make_dir("usb");
  make_file("notes.txt");
  make_dir("gone");
  // The rows "relative-folder" and "~/relative-folder/" are looked up from the home folder, so the
  // folder has to exist there and not below dir_.
  const std::string home_dir = std::string(g_get_home_dir()) + "/relative-folder";
  g_mkdir_with_parents(home_dir.c_str(), 0755);
  GtkWidget *entry = show(folvan_path_entry_new());
  // The temporary file pointer lives until the end of this statement, long enough for the name to
  // be copied into the string.
  const std::string base = folvan_file_get_name(mtest::file_of(dir_).get());
  CharPtr home_name(g_path_get_basename(g_get_home_dir()));
  // The text up to its last slash gives the folder, the whole text gives the file. "usr/lo"
  // therefore has the folder usr but no file, and "relative-folder", having no slash, falls back
  // to the home folder, whose own name is expected.
  struct Row {
    std::string text;
    std::string file;   // name of the current file
    std::string folder; // name of the current folder
  } rows[] = {
      {dir_ + "/usr/", "usr", "usr"},        // an existing folder is both
      {dir_ + "/usr", "usr", base},          // without its slash it is still being typed
      {dir_ + "/usr/lo", "(none)", "usr"},   // a partial name completes in its folder
      {dir_ + "/notes.txt", "notes.txt", base},
      {dir_ + "/missing/x", "(none)", "(none)"}, // a folder that is not there
      {"file://" + dir_ + "/usr", "usr", "(none)"}, // a URI has no folder to complete in
      {"relative-folder", "relative-folder", home_name.get()}, // below the home folder
      {"~/relative-folder/", "relative-folder", "relative-folder"},
  };
  // One entry serves all rows, and nothing waits between setting the text and reading the results:
  // both must follow the text at once, with nothing left over from the row before.
  for (const Row &r : rows) {
    gtk_entry_set_text(GTK_ENTRY(entry), r.text.c_str());
    FolvanPathEntry *pe = FOLVAN_PATH_ENTRY(entry);
    EXPECT_EQ(name_of(folvan_path_entry_get_current_file(pe)), r.file) << r.text;
    EXPECT_EQ(name_of(_folvan_path_entry_get_current_folder(pe)), r.folder) << r.text;
  }
}

TEST_F(LocationTest, AFileIsWrittenAsItsPathAndAFolderWithItsSlash)
{
  make_dir("Sub");
  make_file("notes.txt");
  // GtkEntry holds UTF-8 only, so a name with the lone byte E9 cannot be shown as a path. It is
  // written as a URI instead, with that byte as %E9, and still has to lead back to the same file.
  const std::string odd = dir_ + "/caf\xe9";  // Latin-1, not UTF-8
  qtest::write_file(odd, "");
  GtkWidget *entry = show(folvan_path_entry_new());
  struct Row {
    std::string path;
    std::string text;
  } rows[] = {
      {dir_ + "/Sub", dir_ + "/Sub/"},
      {dir_ + "/notes.txt", dir_ + "/notes.txt"},
      {"/", "/"},
      {odd, "file://" + dir_ + "/caf%E9"},
  };
  for (const Row &r : rows) {
    FilePtr file = mtest::file_of(r.path);
    folvan_path_entry_set_current_file(FOLVAN_PATH_ENTRY(entry), file.get());
    EXPECT_EQ(text(entry), r.text) << r.path;
    // The position is compared with the length in characters, as GTK counts them; a byte count
    // would differ as soon as dir_ held a character outside ASCII.
    EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(entry)),
              gint(g_utf8_strlen(r.text.c_str(), -1)))
        << "the cursor ends the text";
    EXPECT_EQ(folvan_path_entry_get_current_file(FOLVAN_PATH_ENTRY(entry)), file.get());
  }
  // No file is a valid value and empties the entry.
  folvan_path_entry_set_current_file(FOLVAN_PATH_ENTRY(entry), nullptr);
  EXPECT_EQ(text(entry), "");
}

TEST_F(LocationTest, TypingCompletesWhatAllMatchesShareAndSelectsTheAddedPart)
{
  make_dir("usr/local");
  make_dir("usb");
  make_dir("u8/caf\xc3\xa9-one"); // é and ë share their first byte
  make_dir("u8/caf\xc3\xab-two");
  GtkWidget *entry = show(folvan_path_entry_new());
  FolvanPathEntry *pe = FOLVAN_PATH_ENTRY(entry);

  type(entry, dir_ + "/");
  // Completion works on the rows already read, so the test waits for u8, usb and usr before typing
  // the letters that are to be completed.
  wait_for_rows(entry, 3);
  type(entry, "us");
  EXPECT_EQ(text(entry), dir_ + "/us") << "usr and usb have nothing more in common";
  EXPECT_FALSE(_folvan_path_entry_get_completion_selected(pe));

  type(entry, "r/");
  wait_for_rows(entry, 1);
  // "local" is the only match for "lo", so the rest and a slash are added. The added "cal/" is
  // selected with the cursor's text before it untouched, so that typing on or BackSpace replaces
  // just that part.
  type(entry, "lo");
  EXPECT_EQ(text(entry), dir_ + "/usr/local/");
  EXPECT_EQ(selected(entry), "cal/");
  EXPECT_TRUE(_folvan_path_entry_get_completion_selected(pe));

  // the completion stays the user's to refuse: BackSpace takes the selected part away
  ASSERT_TRUE(gtk_bindings_activate(GTK_OBJECT(entry), GDK_BackSpace, GdkModifierType(0)));
  EXPECT_EQ(text(entry), dir_ + "/usr/lo");
  // With the completion refused, the text ends in "lo", which names nothing on disk, so there is
  // no current file again.
  EXPECT_EQ(folvan_path_entry_get_current_file(pe), nullptr);

  gtk_entry_set_text(GTK_ENTRY(entry), "");
  type(entry, dir_ + "/u8/");
  wait_for_rows(entry, 2);
  // In bytes the two names agree up to C3 (C3 A9 against C3 AB), in characters only up to "caf".
  // Adding the shared byte would leave half a character in the entry, which the validation below
  // would catch.
  type(entry, "ca");
  EXPECT_EQ(text(entry), dir_ + "/u8/caf") << "the shared byte of é and ë is not a character";
  EXPECT_TRUE(g_utf8_validate(gtk_entry_get_text(GTK_ENTRY(entry)), -1, nullptr));
}

TEST_F(LocationTest, AFolderAWindowShowsIsListedForCompletionOnlyOnceTheEntryIsTurnedTo)
{
  make_dir("shown/a");
  make_dir("shown/b");
  make_dir("other/c");
  GtkWidget *next = nullptr;
  GtkWidget *entry = show_entry_and_button(&next);
  gtk_window_present(GTK_WINDOW(window_));
  // Moving the focus within a window sends focus events only while the window itself has the
  // focus, and this test depends on the entry noticing that it gains or loses it.
  ASSERT_TRUE(mtest::spin_until([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(window_)); }));
  gtk_widget_grab_focus(next);
  auto *model = FOLVAN_LIST_MODEL(_folvan_path_entry_get_completion_model(FOLVAN_PATH_ENTRY(entry)));
  auto rows = [&] { return gtk_tree_model_iter_n_children(GTK_TREE_MODEL(model), nullptr); };

  FilePtr shown = mtest::file_of(dir_ + "/shown");
  folvan_path_entry_set_current_file(FOLVAN_PATH_ENTRY(entry), shown.get());
  // Nothing is expected to happen, so there is no condition to wait for; the pause gives an
  // unwanted reading of the folder time to show up.
  mtest::spin_for(50);
  EXPECT_EQ(folvan_list_model_get_folder(model), nullptr) << "a shown folder is not listed";
  EXPECT_EQ(rows(), 0);

  // Turning to the entry is enough to have the folder listed, with no change of text: a and b
  // arrive as two rows.
  gtk_widget_grab_focus(entry);
  wait_for_rows(entry, 2);

  // back in the view, the next folder shown is not listed; an edit lists it again
  gtk_widget_grab_focus(next);
  FilePtr other = mtest::file_of(dir_ + "/other");
  folvan_path_entry_set_current_file(FOLVAN_PATH_ENTRY(entry), other.get());
  mtest::spin_for(50);
  EXPECT_EQ(rows(), 0);
  // The focus is still on the button, so it is the edit alone that starts the listing. "shown" has
  // two entries and "other" has one, so two rows can't come from the folder set before.
  gtk_entry_set_text(GTK_ENTRY(entry), (dir_ + "/shown/").c_str());
  wait_for_rows(entry, 2);
}

// Tab is tried both with an inline completion waiting and without one. The button behind the entry
// matters: it gives Tab somewhere to go, so that keeping the focus proves something.
TEST_F(LocationTest, TabCompletesKeepsTheFocusAndAcceptsAnInlineCompletion)
{
  make_dir("usr/local");
  make_dir("usb");
  GtkWidget *next = nullptr;
  GtkWidget *entry = show_entry_and_button(&next);
  gtk_widget_grab_focus(entry);
  FolvanPathEntry *pe = FOLVAN_PATH_ENTRY(entry);

  type(entry, dir_ + "/usr/");
  wait_for_rows(entry, 1);
  type(entry, "lo");
  ASSERT_EQ(selected(entry), "cal/");
  // Moves the focus through the window as the Tab key does. The entry has to claim the move for
  // itself; the result is true because the focus stayed inside the window.
  EXPECT_TRUE(gtk_widget_child_focus(window_, GTK_DIR_TAB_FORWARD));
  EXPECT_TRUE(gtk_widget_is_focus(entry)) << "Tab left the entry";
  EXPECT_EQ(text(entry), dir_ + "/usr/local/");
  EXPECT_EQ(selected(entry), "") << "Tab accepts the inline completion";
  EXPECT_EQ(name_of(folvan_path_entry_get_current_file(pe)), "local");

  // without an inline completion (it was refused), Tab completes by itself
  gtk_entry_set_text(GTK_ENTRY(entry), (dir_ + "/usr/l").c_str());
  // Setting the text does not take the cursor along, and completion concerns the text in front of
  // it, so the cursor is put at the end.
  gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  mtest::spin_for(20);
  EXPECT_TRUE(gtk_widget_child_focus(window_, GTK_DIR_TAB_FORWARD));
  EXPECT_EQ(text(entry), dir_ + "/usr/local/");
  EXPECT_EQ(name_of(folvan_path_entry_get_current_file(pe)), "local");
  EXPECT_TRUE(gtk_widget_is_focus(entry));
}

// BackSpace takes one character unless the setting is on and the text ends in a slash; then it
// takes the last component with its trailing slashes. Control+W goes back to the slash before the
// last component whatever the setting, and Control+U clears everything before the cursor.
TEST_F(LocationTest, ThePathKeysDeleteCharactersSlashesAndComponents)
{
  GtkWidget *entry = show(folvan_path_entry_new());
  // Texts below a folder that does not exist, so that nothing completes them meanwhile.
  const std::string r = "/no-such-root";
  // Cursors count characters. The root has 13, so 18 lies behind "/usr/" and 16 behind "/ß/",
  // which would be 17 in bytes. The literals are split before "c" because a hex escape would
  // otherwise take that letter as one more digit.
  struct Row {
    std::string text;
    gint cursor; // -1: the end
    guint key;
    GdkModifierType mods;
    gboolean rox;
    std::string expected;
  } rows[] = {
      {r + "/usr/local/", -1, GDK_BackSpace, GdkModifierType(0), TRUE, r + "/usr/"},
      {r + "/usr/local/", -1, GDK_BackSpace, GdkModifierType(0), FALSE, r + "/usr/local"},
      {r + "/usr/local", -1, GDK_BackSpace, GdkModifierType(0), TRUE, r + "/usr/loca"},
      {r + "/usr//", -1, GDK_BackSpace, GdkModifierType(0), TRUE, r + "/"}, // every slash
      {"abc", 0, GDK_BackSpace, GdkModifierType(0), TRUE, "abc"},          // at the start
      {r + "/usr/loc", -1, GDK_w, GDK_CONTROL_MASK, FALSE, r + "/usr/"},
      {r + "/usr/local/", -1, GDK_w, GDK_CONTROL_MASK, FALSE, r + "/usr/"},
      {r + "/usr/local/bin", 18, GDK_u, GDK_CONTROL_MASK, FALSE, "local/bin"},
      // characters, not bytes, in components that are not ASCII
      {r + "/\xc3\x9f/\xc3\xa9" "crit/", -1, GDK_BackSpace, GdkModifierType(0), TRUE,
       r + "/\xc3\x9f/"},
      {r + "/\xc3\x9f/\xc3\xa9" "cr", -1, GDK_w, GDK_CONTROL_MASK, FALSE, r + "/\xc3\x9f/"},
      {r + "/\xc3\x9f/\xc3\xa9" "crit", 16, GDK_u, GDK_CONTROL_MASK, FALSE, "\xc3\xa9" "crit"},
      {r + "/\xc3\x9f/\xc3\xa9", -1, GDK_BackSpace, GdkModifierType(0), FALSE, r + "/\xc3\x9f/"},
  };
  // The setting is changed under a living entry, so it must be looked up or followed at the time
  // of the key and not fixed at creation.
  for (const Row &row : rows) {
    folvan_preferences_set_boolean("rox-backspace", row.rox);
    gtk_entry_set_text(GTK_ENTRY(entry), row.text.c_str());
    gtk_editable_set_position(GTK_EDITABLE(entry), row.cursor);
    // Runs the key binding directly, without a key event or the focus. It must report the key as
    // handled even where nothing can be deleted, as in the row with the cursor at 0.
    EXPECT_TRUE(gtk_bindings_activate(GTK_OBJECT(entry), row.key, row.mods)) << row.text;
    EXPECT_EQ(text(entry), row.expected) << row.text << " key " << row.key << " rox " << row.rox;
  }
  // a selection goes as a whole
  gtk_entry_set_text(GTK_ENTRY(entry), (r + "/usr/local").c_str());
  // Characters 18 to 21 are "loc" of "local", so "al" remains: neither a single character nor a
  // whole component is taken.
  gtk_editable_select_region(GTK_EDITABLE(entry), 18, 21);
  gtk_bindings_activate(GTK_OBJECT(entry), GDK_BackSpace, GdkModifierType(0));
  EXPECT_EQ(text(entry), r + "/usr/al");
}

/* ---- the typed location and the dialog ------------------------------------------------------ */

TEST_F(LocationTest, ReturnGoesToAFolderAndKeepsTextThatNamesNothing)
{
  const std::string sub = make_dir("Docs/Sub");
  GtkWidget *bar = GTK_WIDGET(g_object_new(FOLVAN_TYPE_LOCATION_ENTRY, nullptr));
  show(bar);
  FilePtr docs = mtest::file_of(dir_ + "/Docs");
  folvan_navigator_set_current_directory(FOLVAN_NAVIGATOR(bar), docs.get());
  GtkWidget *entry = folvan_location_entry_get_path_entry(FOLVAN_LOCATION_ENTRY(bar));
  EXPECT_EQ(text(entry), dir_ + "/Docs/") << "the entry shows the current folder";

  std::vector<std::string> asked;
  g_signal_connect(bar, "change-directory",
                   G_CALLBACK(+[](GObject *, FolvanFile *f, std::vector<std::string> *log) {
                     log->push_back(folvan_file_get_name(f));
                   }),
                   &asked);
  gtk_entry_set_text(GTK_ENTRY(entry), sub.c_str());
  // Activating the entry is what Return does. The bar only asks through the signal, and as the
  // test does not answer by setting the folder, Docs stays the current one for the Escape check
  // further down.
  gtk_widget_activate(entry);
  EXPECT_EQ(asked, std::vector<std::string>{"Sub"});

  const std::string nothing = dir_ + "/Docs/nothing-here";
  gtk_entry_set_text(GTK_ENTRY(entry), nothing.c_str());
  // Activation runs inside the helper because it brings up a message; the text returned has to
  // mention the name that was not found.
  const std::string message = qtest::answering_dialog([&] { gtk_widget_activate(entry); });
  EXPECT_NE(message.find("nothing-here"), std::string::npos) << message;
  EXPECT_EQ(text(entry), nothing) << "the text stays for the user to correct";
  EXPECT_EQ(asked.size(), 1u);

  // Escape puts the current folder back, all selected
  EXPECT_TRUE(gtk_bindings_activate(GTK_OBJECT(bar), GDK_Escape, GdkModifierType(0)));
  EXPECT_EQ(text(entry), dir_ + "/Docs/");
  EXPECT_EQ(selected(entry), dir_ + "/Docs/");

  // the window hands it typed text
  EXPECT_TRUE(folvan_location_bar_accept_focus(FOLVAN_LOCATION_BAR(bar), "/"));
  EXPECT_EQ(text(entry), "/");
  EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(entry)), 1);
}

TEST_F(LocationTest, TheDialogOffersOpenOnlyForAnExistingFile)
{
  make_dir("Docs");
  GtkWidget *dialog = folvan_location_dialog_new();
  FolvanLocationDialog *ld = FOLVAN_LOCATION_DIALOG(dialog);
  gtk_widget_show(dialog);
  GtkWidget *entry = folvan_location_dialog_get_entry(ld);
  // Finds the button by its response rather than by its label or place. A missing button counts as
  // insensitive, so the checks that expect true also prove that it exists.
  auto open_sensitive = [&] {
    GtkWidget *open = nullptr;
    GList *children = gtk_container_get_children(GTK_CONTAINER(GTK_DIALOG(dialog)->action_area));
    for (GList *l = children; l != nullptr; l = l->next)
      if (gtk_dialog_get_response_for_widget(GTK_DIALOG(dialog), GTK_WIDGET(l->data)) ==
          GTK_RESPONSE_ACCEPT)
        open = GTK_WIDGET(l->data);
    g_list_free(children);
    return open != nullptr && gtk_widget_is_sensitive(open);
  };
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Open Location");
  FilePtr docs = mtest::file_of(dir_ + "/Docs");
  folvan_location_dialog_set_selected_file(ld, docs.get());
  EXPECT_EQ(text(entry), dir_ + "/Docs/");
  EXPECT_TRUE(open_sensitive());
  // "Doc" is only the beginning of a name: the dialog must drop the file set before, not keep it
  // while the text says something else.
  gtk_entry_set_text(GTK_ENTRY(entry), (dir_ + "/Doc").c_str());
  EXPECT_FALSE(open_sensitive());
  EXPECT_EQ(folvan_location_dialog_get_selected_file(ld), nullptr);
  gtk_entry_set_text(GTK_ENTRY(entry), (dir_ + "/Docs").c_str());
  EXPECT_TRUE(open_sensitive());
  // Pointers are compared: the typed path leads to the very object the test holds, and the missing
  // slash makes no difference.
  EXPECT_EQ(folvan_location_dialog_get_selected_file(ld), docs.get());
  // The dialog is a toplevel of its own and window_ knows nothing of it, so the test destroys it.
  gtk_widget_destroy(dialog);
}

/* ---- the path buttons ---------------------------------------------------------------------- */

class LocationButtonsTest : public LocationTest
{
protected:
  void SetUp() override
  {
    LocationTest::SetUp();
    bar_ = GTK_WIDGET(g_object_new(FOLVAN_TYPE_LOCATION_BUTTONS, nullptr));
    g_signal_connect(bar_, "change-directory",
                     G_CALLBACK(+[](GObject *, FolvanFile *f, std::vector<std::string> *log) {
                       log->push_back(folvan_file_get_name(f));
                     }),
                     &asked_);
  }
  // Sets the folder from outside, then lets the main loop lay the row out, since which buttons are
  // visible is decided there.
  void go(const std::string &path)
  {
    FilePtr file = mtest::file_of(path);
    folvan_navigator_set_current_directory(FOLVAN_NAVIGATOR(bar_), file.get());
    mtest::spin_for(20);
  }
  FolvanLocationButtons *buttons() { return FOLVAN_LOCATION_BUTTONS(bar_); }
  // The names of the buttons below dir_, root first, the active one in brackets.
  std::vector<std::string> row()
  {
    std::vector<std::string> out;
    GList *list = _folvan_location_buttons_get_buttons(buttons());
    bool below = false;
    for (GList *l = list; l != nullptr; l = l->next) {
      auto *button = FOLVAN_LOCATION_BUTTON(l->data);
      std::string name = name_of(folvan_location_button_get_file(button));
      if (below)
        out.push_back(folvan_location_button_get_active(button) ? "[" + name + "]" : name);
      // Set after the button has been handled, so the button of dir_ itself is left out. With
      // buttons "/", T, a, b, base_ as T and b active, the result is "a", "[b]". base_ therefore
      // has to be set before the first call.
      below = below || name == base_;
    }
    g_list_free(list);
    return out;
  }
  GtkWidget *button_named(const std::string &name)
  {
    GList *list = _folvan_location_buttons_get_buttons(buttons());
    GtkWidget *found = nullptr;
    // The loop runs to the end, so of several buttons with one name the deepest wins. This keeps a
    // short name such as "a" from finding a folder above dir_.
    for (GList *l = list; l != nullptr; l = l->next)
      if (name_of(folvan_location_button_get_file(FOLVAN_LOCATION_BUTTON(l->data))) == name)
        found = GTK_WIDGET(l->data);
    g_list_free(list);
    return found;
  }
  void click(const std::string &name)
  {
    GtkWidget *button = button_named(name);
    ASSERT_NE(button, nullptr) << name;
    // Emits the click on the toggle inside, which works for a button that is scrolled out of sight
    // too.
    gtk_button_clicked(GTK_BUTTON(_folvan_location_button_get_toggle(FOLVAN_LOCATION_BUTTON(button))));
  }

  GtkWidget *bar_ = nullptr;
  std::vector<std::string> asked_;
  std::string base_;
};

using Row = std::vector<std::string>;

TEST_F(LocationButtonsTest, GoingUpKeepsTheDeeperButtonsAndAltDownWalksBackDown)
{
  make_dir("a/b/c/d");
  make_dir("x");
  base_ = folvan_file_get_name(mtest::file_of(dir_).get());
  show(bar_);
  GtkUIManager *ui = gtk_ui_manager_new();
  // The shortcut is found through the window's accelerator groups, so the manager's group has to
  // be attached here.
  gtk_window_add_accel_group(GTK_WINDOW(window_), gtk_ui_manager_get_accel_group(ui));
  folvan_component_set_ui_manager(FOLVAN_COMPONENT(bar_), ui);
  // The manager normally merges menus and accelerators when the loop is idle; this does it now.
  gtk_ui_manager_ensure_update(ui);

  go(dir_ + "/a/b/c/d");
  EXPECT_EQ(row(), (Row{"a", "b", "c", "[d]"}));
  GList *all = _folvan_location_buttons_get_buttons(buttons());
  EXPECT_EQ(name_of(folvan_location_button_get_file(FOLVAN_LOCATION_BUTTON(all->data))), "/")
      << "the row starts at the root";
  g_list_free(all);

  // b is already in the row, so only the active button moves, and c and d stay as the way back
  // down.
  go(dir_ + "/a/b");
  EXPECT_EQ(row(), (Row{"a", "[b]", "c", "d"}));
  EXPECT_TRUE(asked_.empty()) << "the window's own change is not asked for again";

  // Alt+Down through the window's accelerators, one level at a time
  EXPECT_TRUE(gtk_accel_groups_activate(G_OBJECT(window_), GDK_Down, GDK_MOD1_MASK));
  // No go() came in between: the row marks the new folder active itself while asking for it.
  EXPECT_EQ(row(), (Row{"a", "b", "[c]", "d"}));
  gtk_action_activate(_folvan_location_buttons_get_action(buttons(), "location-buttons-down-folder"));
  EXPECT_EQ(row(), (Row{"a", "b", "c", "[d]"}));
  gtk_action_activate(_folvan_location_buttons_get_action(buttons(), "location-buttons-down-folder"));
  EXPECT_EQ(row(), (Row{"a", "b", "c", "[d]"})) << "nothing is deeper than d";
  // Three moves down were tried but two requests were made; at the deepest button there is nothing
  // to ask for.
  EXPECT_EQ(asked_, (Row{"c", "d"}));

  click("a");
  EXPECT_EQ(row(), (Row{"[a]", "b", "c", "d"}));
  EXPECT_EQ(asked_.back(), "a");

  go(dir_ + "/x");
  EXPECT_EQ(row(), (Row{"[x]"})) << "a folder off the path replaces the row";

  // The bar has to withdraw its menu while the manager still exists, so this comes before the
  // manager is released.
  folvan_component_set_ui_manager(FOLVAN_COMPONENT(bar_), nullptr);
  EXPECT_EQ(gtk_ui_manager_get_widget(ui, "/location-buttons-context-menu"), nullptr)
      << "the menu leaves with the manager";
  g_object_unref(ui);
}

TEST_F(LocationButtonsTest, AFolderDeletedOnDiskTakesItsButtonAndTheDeeperOnes)
{
  make_dir("a/b/c/d");
  base_ = folvan_file_get_name(mtest::file_of(dir_).get());
  show(bar_);
  go(dir_ + "/a/b/c/d");
  // Going back up leaves b, c and d as deeper buttons, so the deletion affects folders in the row
  // but not the current one.
  go(dir_ + "/a");
  mtest::shell("rm -r '" + dir_ + "/a/b'");
  // The removal is done by another process and noticed through the main loop, hence the wait. The
  // comparison after it repeats the condition because a failure there prints the row.
  EXPECT_TRUE(mtest::spin_until([&] { return row() == Row{"[a]"}; }));
  EXPECT_EQ(row(), (Row{"[a]"}));
}

TEST_F(LocationButtonsTest, ButtonsKeepTheirWidthWhenTheyBecomeActive)
{
  make_dir("Wide Folder Name/inner");
  base_ = folvan_file_get_name(mtest::file_of(dir_).get());
  show(bar_);
  go(dir_ + "/Wide Folder Name/inner");
  GtkWidget *wide = button_named("Wide Folder Name");
  ASSERT_NE(wide, nullptr);
  GtkRequisition before, after;
  // Measured while "inner" is active, so this is the width with plain text. Bold text is usually
  // wider, and a button that grew on activation would push its neighbours about.
  gtk_widget_size_request(wide, &before);
  click("Wide Folder Name");
  // The pointer taken before the click is still used: the row must keep this button, not build a
  // new one.
  EXPECT_TRUE(folvan_location_button_get_active(FOLVAN_LOCATION_BUTTON(wide)));
  gtk_widget_size_request(wide, &after);
  EXPECT_EQ(after.width, before.width);
  const std::string markup = gtk_label_get_label(
      GTK_LABEL(_folvan_location_button_get_label(FOLVAN_LOCATION_BUTTON(wide))));
  EXPECT_EQ(markup, "<b>Wide Folder Name</b>");
}

TEST_F(LocationButtonsTest, ANarrowBarScrollsWithButtonsThatKnowTheirEnds)
{
  std::string path = dir_;
  // Counting from 101 to 112 gives the names equal length, so the buttons are about equally wide
  // and clearly too many for 300 pixels.
  for (int i = 1; i <= 12; ++i)
    path += "/level-" + std::to_string(100 + i);
  g_mkdir_with_parents(path.c_str(), 0755);
  base_ = folvan_file_get_name(mtest::file_of(dir_).get());
  show(bar_, 300);
  go(path);
  mtest::spin_for(50);
  GtkWidget *toward_root = _folvan_location_buttons_get_scroll_button(buttons(), TRUE);
  GtkWidget *toward_deepest = _folvan_location_buttons_get_scroll_button(buttons(), FALSE);
  ASSERT_TRUE(gtk_widget_get_child_visible(toward_root)) << "the row does not fit in 300 pixels";
  // Buttons that do not fit stay children of the bar and are only marked as not visible, so they
  // can still be found by name. The current folder decides which end is shown first.
  EXPECT_TRUE(gtk_widget_get_child_visible(button_named("level-112")));
  EXPECT_FALSE(gtk_widget_get_child_visible(button_named("level-101")));
  EXPECT_FALSE(gtk_widget_is_sensitive(toward_deepest)) << "the deepest button is shown";
  EXPECT_TRUE(gtk_widget_is_sensitive(toward_root));

  // scrolling toward the root shows shallower buttons and lets the other end scroll back
  for (int i = 0; i < 60 && gtk_widget_is_sensitive(toward_root); ++i) {
    gtk_button_clicked(GTK_BUTTON(toward_root));
    mtest::spin_for(20);
  }
  GList *all = _folvan_location_buttons_get_buttons(buttons());
  EXPECT_TRUE(gtk_widget_get_child_visible(GTK_WIDGET(all->data))) << "the root's button is shown";
  g_list_free(all);
  EXPECT_FALSE(gtk_widget_is_sensitive(toward_root));
  EXPECT_FALSE(gtk_widget_get_child_visible(button_named("level-112")));
  EXPECT_TRUE(gtk_widget_is_sensitive(toward_deepest));
  // One step away from the root must be enough to enable the other scroll button again.
  gtk_button_clicked(GTK_BUTTON(toward_deepest));
  mtest::spin_for(20);
  EXPECT_TRUE(gtk_widget_is_sensitive(toward_root));

  // a button clicked while out of sight (the hover of a drag does that) comes into view
  click("level-112");
  mtest::spin_for(30);
  EXPECT_TRUE(gtk_widget_get_child_visible(button_named("level-112")));
}

TEST_F(LocationButtonsTest, TheFolderMenuSaysWhichFolderAndWhatCanBeDoneThere)
{
  make_dir("a/b");
  base_ = folvan_file_get_name(mtest::file_of(dir_).get());
  show(bar_);
  GtkUIManager *ui = gtk_ui_manager_new();
  folvan_component_set_ui_manager(FOLVAN_COMPONENT(bar_), ui);
  go(dir_ + "/a/b");
  // Takes away write permission after the row was built; the reload makes the file object see the
  // new mode, as it may still hold what was read earlier.
  g_chmod((dir_ + "/a").c_str(), 0555);
  FolvanFile *a = folvan_location_button_get_file(FOLVAN_LOCATION_BUTTON(button_named("a")));
  folvan_file_reload(a);

  // Plays a right click: the event is made by hand and sent to the named button. Popping the menu
  // down does not reset the actions, so their labels and states can be read afterwards for the
  // folder clicked last.
  auto show_menu = [&](const std::string &name) {
    GdkEvent *event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.button = 3;
    event->button.time = GDK_CURRENT_TIME;
    g_signal_emit_by_name(button_named(name), "context-menu", event);
    gdk_event_free(event);
    GtkWidget *menu = gtk_ui_manager_get_widget(ui, "/location-buttons-context-menu");
    mtest::spin_for(20);
    gtk_menu_popdown(GTK_MENU(menu));
  };
  auto action = [&](const char *n) { return _folvan_location_buttons_get_action(buttons(), n); };
  auto tooltip = [&](const char *n) {
    CharPtr t;
    // The property comes back as a newly allocated string that CharPtr frees; an action without a
    // tooltip gives an empty string.
    g_object_get(action(n), "tooltip", t.out(), nullptr);
    return std::string(t ? t.get() : "");
  };

  show_menu("a");
  EXPECT_EQ(tooltip("location-buttons-open"), "Open \"a\" in this window");
  EXPECT_EQ(tooltip("location-buttons-create-folder"), "Create a new folder in \"a\"");
  EXPECT_TRUE(gtk_action_is_sensitive(action("location-buttons-open")));
  EXPECT_FALSE(gtk_action_is_sensitive(action("location-buttons-create-folder")))
      << "a is not writable";
  EXPECT_FALSE(gtk_action_get_visible(action("location-buttons-empty-trash")));
  // The action works on the folder of the menu, not on the current one: b is current, yet a is
  // asked for and becomes active.
  gtk_action_activate(action("location-buttons-open"));
  EXPECT_EQ(asked_, Row{"a"});
  EXPECT_EQ(row(), (Row{"[a]", "b"}));

  show_menu("b");
  EXPECT_EQ(tooltip("location-buttons-open"), "Open \"b\" in this window");
  // b has kept its own permissions, so the action that was off for a must come back on when the
  // menu changes folder.
  EXPECT_TRUE(gtk_action_is_sensitive(action("location-buttons-create-folder")));
  EXPECT_EQ(tooltip("location-buttons-properties"), "View the properties of the folder \"b\"");
  ASSERT_TRUE(gtk_action_is_sensitive(action("location-buttons-properties")));
  gtk_action_activate(action("location-buttons-properties"));
  FolvanPropertiesDialog *properties = nullptr;
  GList *windows = gtk_window_list_toplevels();
  // The dialog is not returned to the caller, so it is looked for among the toplevels. Freeing the
  // list leaves the windows alone.
  for (GList *w = windows; w != nullptr; w = w->next)
    if (FOLVAN_IS_PROPERTIES_DIALOG(w->data))
      properties = FOLVAN_PROPERTIES_DIALOG(w->data);
  g_list_free(windows);
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(name_of(folvan_properties_dialog_get_file(properties)), "b");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(properties)), GTK_WINDOW(window_));
  gtk_widget_destroy(GTK_WIDGET(properties));
  show_menu("a");
  EXPECT_FALSE(gtk_action_is_sensitive(action("location-buttons-open")))
      << "a is the current folder";
  // Entries can be removed from a folder only while it is writable, so the mode is put back before
  // the test's folders are cleared.
  g_chmod((dir_ + "/a").c_str(), 0755);
  folvan_component_set_ui_manager(FOLVAN_COMPONENT(bar_), nullptr);
  g_object_unref(ui);
}

} // namespace
