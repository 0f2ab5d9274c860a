// The main window on real folders: which actions can be used where, the title, what a
// folder's saved settings do to view, zoom, flags and geometry, zoom to its ends, switching
// views, the show-* toggles, and the history when Back finds its folder gone.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <algorithm>
#include <functional>
#include <string>

#include "gui/model/folvan-metafile.h"
#include "gui/model/folvan-preferences.h"
#include "gui/navigation/folvan-navigator.h"
#include "gui/views/folvan-application.h"
#include "gui/views/folvan-statusbar.h"
#include "gui/views/folvan-throbber.h"
#include "gui/views/folvan-view.h"
#include "gui/views/folvan-window.h"
#include "tests/gui/model/model-test-util.h"
#include "tests/support/quintrel-test-dialog.h"

using folvan::CharPtr;
using folvan::FilePtr;

namespace
{

/* ---- the fixture ------------------------------------------------------------------------- */

class WindowTest : public mtest::VfsTest
{
protected:
  // A static method of the same name hides the base class's, so the base's suite setup has to be
  // called by hand. gtk_init_check reports a missing display by returning FALSE, where gtk_init
  // would end the whole test program.
  static void SetUpTestSuite()
  {
    mtest::VfsTest::SetUpTestSuite();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
  }
  // Tests switch views and thereby write last-view, so it is put back before each one. Tests that
  // expect FolvanIconView in a fresh folder depend on this.
  void SetUp() override
  {
    mtest::VfsTest::SetUp();
    app_ = folvan_application_get();
    g_object_set(folvan::ObjectPtr<FolvanPreferences>(folvan_preferences_get()).get(), "last-view",
                 "FolvanIconView", "default-view", "void", nullptr);
  }
  // The windows go first, while the application still exists, then the fixture's own reference to
  // it, then what the base class set up. g_list_free releases the list cells and not the windows,
  // which is why the loop may destroy what the cells point to.
  void TearDown() override
  {
    GList *windows = folvan_application_get_folder_windows(app_);
    for (GList *l = windows; l != nullptr; l = l->next)
      gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(windows);
    g_object_unref(app_);
    mtest::VfsTest::TearDown();
  }

  // Missing parents are made too, so folder("Outer/Mid/Inner") also creates Mid. Calling it again
  // for an existing folder does no harm.
  std::string folder(const char *name)
  {
    std::string path = dir_ + "/" + name;
    g_mkdir_with_parents(path.c_str(), 0755);
    return path;
  }
  // The file is held just for the length of the call. The returned window is not the test's to
  // free: TearDown destroys those the application still lists.
  FolvanWindow *open(const std::string &path)
  {
    FilePtr file = mtest::file_of(path);
    return FOLVAN_WINDOW(folvan_application_open_window(app_, file.get(), nullptr));
  }
  // gtk_action_is_sensitive also asks the action's group, so this tells whether the user could
  // really use the action.
  static bool sensitive(FolvanWindow *w, const char *name)
  {
    return gtk_action_is_sensitive(folvan_window_get_action(w, name));
  }
  // The name of the object's actual class, in the same form that last-view and the folder metadata
  // use. A window without a view gives "none", which makes a comparison fail with a readable
  // message instead of a crash.
  static std::string view_type(FolvanWindow *w)
  {
    GtkWidget *view = folvan_window_get_view(w);
    return view != nullptr ? G_OBJECT_TYPE_NAME(view) : "none";
  }
  // A sum of bits, of which the tests below show three: 1 for show-icon, 2 for show-name and 4 for
  // show-metadata. The starting value -1 cannot be mistaken for one of the sums they expect.
  static gint view_flags(FolvanWindow *w)
  {
    gint flags = -1;
    g_object_get(folvan_window_get_view(w), "view-flags", &flags, nullptr);
    return flags;
  }

  // The reference taken in SetUp, given back in TearDown.
  FolvanApplication *app_ = nullptr;
};

TEST_F(WindowTest, ActionsAreUsableExactlyWhereTheyMakeSense)
{
  // Two windows are open together, so the table can show that the same action differs by folder:
  // open-parent is usable in Docs and greyed in the root.
  FolvanWindow *docs = open(folder("Docs"));
  FolvanWindow *root = open("/");
  struct Row {
    FolvanWindow *window;
    const char *action;
    bool sensitive;
  } rows[] = {
      {docs, "open-new-window", true},
      {docs, "open-parent", true},
      {root, "open-parent", false}, // the root has no parent
      {docs, "zoom-in", true},
      {docs, "zoom-out", true},
      {docs, "view-as-icons", true},
      {docs, "view-as-detailed-list", true},
      {docs, "preferences", true},
      // parts that arrive with their own units are present and say so by being greyed
      {docs, "open-location", true},
      {docs, "add-bookmark", true},
      {docs, "view-side-pane-shortcuts", true},
      {docs, "view-side-pane-tree", true},
      {docs, "view-location-selector-pathbar", true},
      {docs, "view-location-selector-toolbar", true},
      {docs, "view-statusbar", true},
      {docs, "show-hidden", true},
      {docs, "close", true},
  };
  // The action and the folder go into the message because a failure in a loop would otherwise not
  // tell which row it was.
  for (const Row &r : rows)
    EXPECT_EQ(sensitive(r.window, r.action), r.sensitive)
        << r.action << " in "
        << folvan_file_get_name(folvan_window_get_current_directory(r.window));
  // Hidden is a different state from greyed, so this asks for visibility and not through
  // sensitive().
  EXPECT_FALSE(
      gtk_action_get_visible(folvan_window_get_action(docs, "open-parent-in-same-window")));
  // the trash's own action shows only in the trash
  EXPECT_FALSE(gtk_action_get_visible(folvan_window_get_action(docs, "empty-trash")));
  // Here the two states part: the action is visible because of the place and greyed because of its
  // content. The second check needs a trash with nothing in it.
  FolvanWindow *trash = open("trash:///");
  EXPECT_TRUE(gtk_action_get_visible(folvan_window_get_action(trash, "empty-trash")));
  EXPECT_FALSE(sensitive(trash, "empty-trash")) << "an empty trash has nothing to empty";

  // The title is made of the folder's name and a fixed ending, as "Docs" and " - File Manager".
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(docs))), "Docs - File Manager");
  EXPECT_TRUE(gtk_window_get_icon(GTK_WINDOW(docs)) != nullptr);
}

TEST_F(WindowTest, ZoomStopsAtBothEndsAndTheViewFollows)
{
  FolvanWindow *w = open(folder("Zoom"));
  // Starts as TRUE to enter the loop; from then on it holds the signal's return value, which is
  // FALSE once no level is left. The limit of 20 ends the loop even if the signal never reports
  // the end.
  gboolean moved = TRUE;
  int steps = 0;
  while (moved && steps < 20) {
    g_signal_emit_by_name(w, "zoom-in", &moved);
    steps += moved ? 1 : 0;
  }
  // A new window starts at the normal level and each successful emission climbs one level, so the
  // count is the distance to the top level, number 10. The last, refused emission is not counted.
  EXPECT_EQ(steps, 10 - FOLVAN_ZOOM_LEVEL_NORMAL);
  EXPECT_EQ(folvan_window_get_zoom_level(w), FOLVAN_ZOOM_LEVEL_WAV4);
  EXPECT_FALSE(sensitive(w, "zoom-in"));
  FolvanZoomLevel view_zoom;
  // Read from the view and not from the window, to show that the level was passed on.
  g_object_get(folvan_window_get_view(w), "zoom-level", &view_zoom, nullptr);
  EXPECT_EQ(view_zoom, FOLVAN_ZOOM_LEVEL_WAV4);

  // Jumps straight to the other end, where one zoom-out is enough to meet the limit.
  folvan_window_set_zoom_level(w, FOLVAN_ZOOM_LEVEL_SMALLEST);
  g_signal_emit_by_name(w, "zoom-out", &moved);
  EXPECT_FALSE(moved);
  EXPECT_FALSE(sensitive(w, "zoom-out"));
  // the view's own zoom comes back to the window
  g_object_set(folvan_window_get_view(w), "zoom-level", FOLVAN_ZOOM_LEVEL_LARGE, nullptr);
  // The binding works in both directions: above the window set the view's level, here the view set
  // the window's.
  EXPECT_EQ(folvan_window_get_zoom_level(w), FOLVAN_ZOOM_LEVEL_LARGE);
  gtk_action_activate(folvan_window_get_action(w, "zoom-reset"));
  EXPECT_EQ(folvan_window_get_zoom_level(w), FOLVAN_ZOOM_LEVEL_NORMAL);
}

TEST_F(WindowTest, AFoldersSavedSettingsChooseZoomFlagsAndView)
{
  // A stored size picks the first level that is large enough: 16 fits the smallest, 17 is one too
  // many and takes the next. 2000 exceeds them all and stops at the top level. A negative number
  // or a word gives the normal level.
  struct Row {
    const char *icon_size; // key 2
    FolvanZoomLevel zoom;
  } zooms[] = {{"100", FOLVAN_ZOOM_LEVEL_LARGEST}, {"16", FOLVAN_ZOOM_LEVEL_SMALLEST},
               {"17", FOLVAN_ZOOM_LEVEL_SMALLER},  {"2000", FOLVAN_ZOOM_LEVEL_WAV4},
               {"-1", FOLVAN_ZOOM_LEVEL_NORMAL},   {"big", FOLVAN_ZOOM_LEVEL_NORMAL}};
  int n = 0;
  // Each row has a folder of its own, z0 to z5, so no row sees the setting of another. The
  // metadata is written before the window opens, since opening is when the window takes it up.
  for (const Row &r : zooms) {
    std::string name = "z" + std::to_string(n++);
    FilePtr f = mtest::file_of(folder(name.c_str()));
    folvan_file_set_metadata(f.get(), FOLVAN_METAFILE_KEY_ICON_SIZE, r.icon_size, "32",
                             FOLVAN_METAFILE_SCOPE_SELF);
    FolvanWindow *w = open(dir_ + "/" + name);
    EXPECT_EQ(folvan_window_get_zoom_level(w), r.zoom) << "icon size " << r.icon_size;
  }

  FilePtr thumbs = mtest::file_of(folder("Thumbs"));
  folvan_file_set_metadata(thumbs.get(), FOLVAN_METAFILE_KEY_VIEW_TYPE, "FolvanThumbnailsView",
                           "void", FOLVAN_METAFILE_SCOPE_SELF);
  FolvanWindow *w = open(dir_ + "/Thumbs");
  EXPECT_EQ(view_type(w), "FolvanThumbnailsView");
  // 15 has all four low bits set, which is why show-thumbnail is active as well.
  EXPECT_EQ(view_flags(w), 15) << "thumbnails without stored flags show everything";
  EXPECT_TRUE(gtk_toggle_action_get_active(
      GTK_TOGGLE_ACTION(folvan_window_get_action(w, "show-thumbnail"))));

  FilePtr odd = mtest::file_of(folder("Odd"));
  folvan_file_set_metadata(odd.get(), FOLVAN_METAFILE_KEY_VIEW_TYPE, "FolvanThumbnailsView", "void",
                           FOLVAN_METAFILE_SCOPE_SELF);
  // Stored but unreadable flags differ from absent ones: "abc" gives 3, icon and name, although
  // the same view without stored flags gives 15.
  folvan_file_set_metadata(odd.get(), FOLVAN_METAFILE_KEY_VIEW_FLAGS, "abc", "3",
                           FOLVAN_METAFILE_SCOPE_SELF);
  EXPECT_EQ(view_flags(open(dir_ + "/Odd")), 3);

  // a folder's view type does not become the one new folders get
  CharPtr last;
  // SetUp wrote FolvanIconView, and two folders with a stored thumbnails view have been opened
  // since. The string handed out by g_object_get is a copy, which CharPtr frees.
  g_object_get(folvan::ObjectPtr<FolvanPreferences>(folvan_preferences_get()).get(), "last-view",
               last.out(), nullptr);
  EXPECT_STREQ(last.get(), "FolvanIconView");
}

TEST_F(WindowTest, SavedSettingsComeBackInTheNextWindowAndRecursivelyBelow)
{
  // Both folders exist before anything is saved, because the recursive save can reach just what is
  // on disk.
  std::string top = folder("Top");
  folder("Top/Below");
  // without a side pane: its least width would make the window wider than the size asked for
  folvan::ObjectPtr<FolvanPreferences> prefs(folvan_preferences_get());
  // This has to be set before the window is opened, as the window builds its side pane from it.
  g_object_set(prefs.get(), "last-side-pane", "void", nullptr);
  FolvanWindow *w = open(top);
  // a new view brings its own zoom, so the zoom comes after the switch
  gtk_action_activate(folvan_window_get_action(w, "view-as-thumbnails"));
  folvan_window_set_zoom_level(w, FOLVAN_ZOOM_LEVEL_LARGER);
  gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(folvan_window_get_action(w, "show-metadata")),
                               FALSE);
  // The thumbnails view starts at 15 and show-metadata takes away 4, leaving 11.
  EXPECT_EQ(view_flags(w), 11);
  gtk_window_move(GTK_WINDOW(w), 10, 20);
  gtk_window_resize(GTK_WINDOW(w), 300, 200);
  // The X server carries out moves and resizes later, while the main loop runs. Saving before they
  // have arrived would store the old geometry; a wait that fails shows up in the string compared
  // below.
  mtest::spin_until([&] {
    gint x, y, width, height;
    gtk_window_get_position(GTK_WINDOW(w), &x, &y);
    gtk_window_get_size(GTK_WINDOW(w), &width, &height);
    return x == 10 && y == 20 && width == 300 && height == 200;
  });
  // The plain save is the one that stores the geometry, for this folder alone. The recursive one
  // then carries view, zoom and flags down to Below.
  gtk_action_activate(folvan_window_get_action(w, "save-folder-settings"));
  gtk_action_activate(folvan_window_get_action(w, "save-folder-settings-recursively"));
  // The window is closed so that what the next one shows must come from the saved settings.
  gtk_widget_destroy(GTK_WIDGET(w));

  FilePtr top_file = mtest::file_of(top);
  // The form is position, comma, size: x 10 and y 20, then width 300 and height 200.
  EXPECT_STREQ(folvan_file_get_metadata(top_file.get(), FOLVAN_METAFILE_KEY_GEOMETRY, ""),
               "10x20,300x200");
  FolvanWindow *again = open(top);
  EXPECT_EQ(view_type(again), "FolvanThumbnailsView");
  EXPECT_EQ(folvan_window_get_zoom_level(again), FOLVAN_ZOOM_LEVEL_LARGER);
  EXPECT_EQ(view_flags(again), 11);
  // The new window too reaches its place with a delay, so its geometry is polled and not read
  // once.
  EXPECT_TRUE(mtest::spin_until([&] {
    gint x, y, width, height;
    gtk_window_get_position(GTK_WINDOW(again), &x, &y);
    gtk_window_get_size(GTK_WINDOW(again), &width, &height);
    return x == 10 && y == 20 && width == 300 && height == 200;
  })) << "the folder's own geometry";

  // the recursive save reaches the folder below, without a geometry of its own
  FolvanWindow *below = open(top + "/Below");
  EXPECT_EQ(view_type(below), "FolvanThumbnailsView");
  EXPECT_EQ(folvan_window_get_zoom_level(below), FOLVAN_ZOOM_LEVEL_LARGER);
  FilePtr below_file = mtest::file_of(top + "/Below");
  // The last argument is what a missing key returns, so the empty string means that no geometry
  // was stored here.
  EXPECT_STREQ(folvan_file_get_metadata(below_file.get(), FOLVAN_METAFILE_KEY_GEOMETRY, ""), "");

  // a geometry that is not four numbers gives the remembered size and no move
  gint x, y, width, height;
  EXPECT_FALSE(_folvan_window_parse_geometry("abc", &x, &y, &width, &height));
  // Four numbers are found here, but the text left over after them makes the whole string invalid.
  EXPECT_FALSE(_folvan_window_parse_geometry("1x2,3x4x5", &x, &y, &width, &height));
  // A window may stand partly off the screen's left edge, so a minus sign is accepted in the
  // position.
  EXPECT_TRUE(_folvan_window_parse_geometry("-5x20,300x200", &x, &y, &width, &height));
  EXPECT_EQ(x, -5);
}

TEST_F(WindowTest, SwitchingViewsKeepsTheFolderAndIconsOrNamesStayShown)
{
  FolvanWindow *w = open(folder("Switch"));
  EXPECT_EQ(view_type(w), "FolvanIconView");
  gtk_action_activate(folvan_window_get_action(w, "view-as-thumbnails"));
  EXPECT_EQ(view_type(w), "FolvanThumbnailsView");
  // g_object_get adds a reference to an object it hands out, hence the unref below. The pointers
  // can be compared because the new view is given the window's own file object.
  FolvanFile *shown = nullptr;
  g_object_get(folvan_window_get_view(w), "current-directory", &shown, nullptr);
  EXPECT_EQ(shown, folvan_window_get_current_directory(w));
  if (shown)
    g_object_unref(shown);
  CharPtr last;
  g_object_get(folvan::ObjectPtr<FolvanPreferences>(folvan_preferences_get()).get(), "last-view",
               last.out(), nullptr);
  // A switch made through the action is remembered for new folders, unlike a view type that comes
  // from a folder's metadata.
  EXPECT_STREQ(last.get(), "FolvanThumbnailsView");
  gtk_action_activate(folvan_window_get_action(w, "view-as-icons"));
  EXPECT_EQ(view_type(w), "FolvanIconView");

  auto toggle = [&](const char *name) {
    return GTK_TOGGLE_ACTION(folvan_window_get_action(w, name));
  };
  gtk_toggle_action_set_active(toggle("show-icon"), FALSE);
  // The icon view had icon and name, 3; without the icon's 1 the name's 2 remains.
  EXPECT_EQ(view_flags(w), 2);
  // With the icon already off, this would leave items with nothing to see. The window turns the
  // toggle on again, and the flags stay at 2.
  gtk_toggle_action_set_active(toggle("show-name"), FALSE);
  EXPECT_TRUE(gtk_toggle_action_get_active(toggle("show-name"))) << "switched straight back on";
  EXPECT_EQ(view_flags(w), 2);
  // a view changing its own flags moves the toggles
  g_object_set(folvan_window_get_view(w), "view-flags", 5, nullptr);
  // 5 is 1 and 4, icon and metadata without the name, and the three toggles have to match it.
  EXPECT_TRUE(gtk_toggle_action_get_active(toggle("show-icon")));
  EXPECT_FALSE(gtk_toggle_action_get_active(toggle("show-name")));
  EXPECT_TRUE(gtk_toggle_action_get_active(toggle("show-metadata")));

  // the statusbar carries the view's text
  gtk_toggle_action_set_active(toggle("view-statusbar"), TRUE);
  // The toggle creates and removes the widget instead of hiding it, so a pointer to the statusbar
  // must not be kept across a change.
  ASSERT_NE(folvan_window_get_statusbar(w), nullptr);
  gtk_toggle_action_set_active(toggle("view-statusbar"), FALSE);
  EXPECT_EQ(folvan_window_get_statusbar(w), nullptr);
}

TEST_F(WindowTest, BackToAFolderDeletedSinceLeavesWindowAndHistoryTogether)
{
  std::string a = folder("A"), b = folder("B");
  FolvanWindow *w = open(a);
  FilePtr b_file = mtest::file_of(b);
  // Going from A to B is what gives the history a step back to A.
  folvan_window_set_current_directory(w, b_file.get());
  // A vanishes after it entered the history. The main loop does not run between here and Back, so
  // the action is still usable and the failure comes from trying to open A.
  ASSERT_EQ(g_rmdir(a.c_str()), 0);

  GtkAction *back = folvan_window_get_action(w, "back");
  ASSERT_TRUE(gtk_action_is_sensitive(back));
  // The error dialog runs a loop of its own and would block the test, so the helper answers it and
  // returns its text.
  std::string text = qtest::answering_dialog([&] { gtk_action_activate(back); });
  EXPECT_NE(text.find("Failed to open folder"), std::string::npos) << text;
  EXPECT_EQ(folvan_window_get_current_directory(w), b_file.get());
  FolvanNavigator *history = FOLVAN_NAVIGATOR(folvan_window_get_history(w));
  // Back moves the history before the window knows whether the folder opens. After the failure
  // both must point to B, or the next step would start from a folder that is not shown.
  EXPECT_EQ(folvan_navigator_get_current_directory(history), b_file.get())
      << "the history follows the folder the window shows";
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(w))), "B - File Manager");

  // go-up and Back still work from there
  gboolean handled = FALSE;
  // B's parent is the test directory itself, which still exists, so this step succeeds and puts B
  // behind it in the history.
  g_signal_emit_by_name(w, "go-up", &handled);
  EXPECT_TRUE(handled);
  EXPECT_STREQ(folvan_file_get_name(folvan_window_get_current_directory(w)),
               folvan_file_get_name(mtest::file_of(dir_).get()));
  // The step back now leads to B and not to the deleted A.
  gtk_action_activate(back);
  EXPECT_EQ(folvan_window_get_current_directory(w), b_file.get());
}

TEST_F(WindowTest, TheParentOfTheRootCannotBeOpened)
{
  FolvanWindow *root = open("/");
  gboolean handled = FALSE;
  // The action is greyed in the root, but the signal can still be emitted, for example by a key
  // binding. It ends in a dialog and leaves the window where it was.
  std::string text = qtest::answering_dialog([&] { g_signal_emit_by_name(root, "go-up", &handled); });
  EXPECT_EQ(text, "Failed to open parent folder.");
  folvan::CharPtr shown(
      folvan_vfs_path_dup_string(folvan_file_get_path(folvan_window_get_current_directory(root))));
  EXPECT_STREQ(shown.get(), "/");
}

TEST_F(WindowTest, OnlyTheFirstWindowAfterTheRequestIsTheDesktop)
{
  // The request is used up by the next window that is made. Both windows show the same folder, so
  // the difference between them can come just from their order.
  folvan_window_request_desktop();
  FolvanWindow *desk = open(folder("Desk"));
  FolvanWindow *plain = open(dir_ + "/Desk");
  EXPECT_TRUE(folvan_window_is_desktop(desk));
  EXPECT_FALSE(folvan_window_is_desktop(plain));
  EXPECT_EQ(gtk_window_get_type_hint(GTK_WINDOW(desk)), GDK_WINDOW_TYPE_HINT_DESKTOP);
  EXPECT_EQ(view_type(desk), "FolvanIconView");
  // no menus on the desktop; the ordinary window has its menu bar
  GtkWidget *menubar = gtk_ui_manager_get_widget(folvan_window_get_ui_manager(desk), "/main-menu");
  // The UI manager still creates the menu bar for the desktop; having no parent means that it was
  // never placed in the window.
  EXPECT_EQ(gtk_widget_get_parent(menubar), nullptr);
  menubar = gtk_ui_manager_get_widget(folvan_window_get_ui_manager(plain), "/main-menu");
  EXPECT_NE(gtk_widget_get_parent(menubar), nullptr);
}

TEST_F(WindowTest, SpecialFoldersShowWhenTheyExistAndOpenHere)
{
  // Music is made and Videos removed before the window is opened, because the items are decided
  // while the window is built. g_rmdir removes a folder only if it is empty.
  const std::string home = g_get_home_dir();
  g_mkdir_with_parents((home + "/Music").c_str(), 0755);
  g_rmdir((home + "/Videos").c_str());
  FolvanWindow *w = open(folder("Special"));
  EXPECT_TRUE(gtk_action_get_visible(folvan_window_get_action(w, "open-music")));
  EXPECT_FALSE(gtk_action_get_visible(folvan_window_get_action(w, "open-videos")))
      << "a folder missing when the window was built has no item";
  // The folder opens in the same window, so w itself is asked for its new directory.
  gtk_action_activate(folvan_window_get_action(w, "open-music"));
  EXPECT_STREQ(folvan_file_get_name(folvan_window_get_current_directory(w)), "Music");
  gtk_action_activate(folvan_window_get_action(w, "open-home"));
  EXPECT_TRUE(folvan_file_is_home(folvan_window_get_current_directory(w)));
}

TEST_F(WindowTest, TheStatusbarShowsTheViewsTextAndTheSizeIsRemembered)
{
  std::string path = folder("Status");
  qtest::write_file(path + "/one.txt", "1");
  qtest::write_file(path + "/two.txt", "22");
  // The size is written to the preferences under this setting, so it is switched on before the
  // window exists.
  g_object_set(folvan::ObjectPtr<FolvanPreferences>(folvan_preferences_get()).get(),
               "misc-remember-geometry", TRUE, nullptr);
  FolvanWindow *w = open(path);
  gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(folvan_window_get_action(w, "view-statusbar")),
                               TRUE);
  GtkWidget *bar = folvan_window_get_statusbar(w);
  ASSERT_NE(bar, nullptr);
  // The text is read from the label inside the statusbar, which is what the user sees. The
  // statusbar is looked up at each call, and an area without children counts as an empty text.
  auto text = [&] {
    GtkWidget *area = gtk_statusbar_get_message_area(GTK_STATUSBAR(folvan_window_get_statusbar(w)));
    GList *children = gtk_container_get_children(GTK_CONTAINER(area));
    std::string t = children ? gtk_label_get_text(GTK_LABEL(children->data)) : "";
    g_list_free(children);
    return t;
  };
  // The folder is loaded while the main loop runs, so the text is awaited. Finding "2 items" at
  // position 0 checks the beginning and leaves open what follows it.
  EXPECT_TRUE(mtest::spin_until([&] { return text().rfind("2 items", 0) == 0; })) << text();

  // a new size, not the folder's own, becomes the one new windows get
  gtk_window_resize(GTK_WINDOW(w), 420, 310);
  // The new size reaches the preferences some time after the resize, so the stored values are
  // polled with a longer limit.
  EXPECT_TRUE(mtest::spin_until(
      [&] {
        gint width = 0, height = 0;
        g_object_get(folvan::ObjectPtr<FolvanPreferences>(folvan_preferences_get()).get(),
                     "last-window-width", &width, "last-window-height", &height, nullptr);
        return width == 420 && height == 310;
      },
      5));
}

/* A key held down over a large folder changes the text hundreds of times a second: the first
 * text shows at once, the last soon after, and the ones between are not each measured and
 * drawn. */
TEST_F(WindowTest, TheStatusbarShowsAStreamOfTextsAtItsOwnPaceAndAlwaysTheLast)
{
  // A plain window that the application does not list: TearDown would miss it, so the test
  // destroys it itself.
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *bar = folvan_statusbar_new();
  gtk_container_add(GTK_CONTAINER(window), bar);
  gtk_widget_show_all(window);
  int pushed = 0;
  // Counts the texts really pushed to the statusbar, however often a text is set. The swapped
  // connection passes the counter as the first argument, and the unary plus turns the lambda into
  // the plain function pointer that a C callback needs.
  g_signal_connect_swapped(bar, "text-pushed", G_CALLBACK(+[](int *n) { ++*n; }), &pushed);
  auto shown = [&] {
    GList *children =
        gtk_container_get_children(GTK_CONTAINER(gtk_statusbar_get_message_area(GTK_STATUSBAR(bar))));
    std::string t = children ? gtk_label_get_text(GTK_LABEL(children->data)) : "";
    g_list_free(children);
    return t;
  };
  auto *statusbar = FOLVAN_STATUSBAR(bar);
  folvan_statusbar_set_text(statusbar, "first");
  EXPECT_EQ(shown(), "first") << "a text after a quiet moment shows at once";
  // The main loop does not run during these calls, so the texts from 0 to 98 are replaced before a
  // delayed update could show them.
  for (int i = 0; i < 100; i++)
    folvan_statusbar_set_text(statusbar, ("text " + std::to_string(i)).c_str());
  EXPECT_TRUE(mtest::spin_until([&] { return shown() == "text 99"; })) << shown();
  // "first" and "text 99" account for two pushes, which leaves room for one in between. Showing
  // each text would give 101.
  EXPECT_LE(pushed, 3) << "texts that were replaced at once were shown";
  // Waits beyond the last update, so that a late one bringing back an older text would be noticed.
  mtest::spin_for(100);
  EXPECT_EQ(shown(), "text 99");
  const int before = pushed;
  folvan_statusbar_set_text(statusbar, "text 99");
  mtest::spin_for(60);
  // Setting the text already shown causes no push, which saves measuring and drawing it again.
  EXPECT_EQ(pushed, before) << "the same text again";
  // NULL clears the text. This too may take effect with a delay, so it is awaited.
  folvan_statusbar_set_text(statusbar, nullptr);
  EXPECT_TRUE(mtest::spin_until([&] { return shown().empty(); }));
  gtk_widget_destroy(window);
}

TEST_F(WindowTest, TheThrobberTurnsWhileAnimatedAndRestsOnItsFirstFrame)
{
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *throbber = folvan_throbber_new();
  gtk_container_add(GTK_CONTAINER(window), throbber);
  gtk_widget_show_all(window);
  FolvanThrobber *t = FOLVAN_THROBBER(throbber);
  EXPECT_EQ(_folvan_throbber_get_frame(t), 0u);
  folvan_throbber_set_animated(t, TRUE);
  guint seen_max = 0;
  // The check inside the condition runs at each poll, so a return to frame 0 in the middle of the
  // animation fails the test. The highest frame seen is kept because polling may skip some.
  mtest::spin_until(
      [&] {
        guint f = _folvan_throbber_get_frame(t);
        EXPECT_NE(f, 0u) << "frame 0 is the resting image";
        seen_max = std::max(seen_max, f);
        return seen_max >= 5;
      },
      5);
  EXPECT_GE(seen_max, 5u);
  folvan_throbber_set_animated(t, FALSE);
  // Stopping need not take effect at once, so the return to frame 0 is given a little time.
  EXPECT_TRUE(mtest::spin_until([&] { return _folvan_throbber_get_frame(t) == 0; }, 2));
  // a theme may replace the frames, so they are found by name
  GdkPixbuf *frames = gtk_icon_theme_load_icon(gtk_icon_theme_get_default(), "process-working", 16,
                                               GtkIconLookupFlags(0), nullptr);
  ASSERT_NE(frames, nullptr);
  // The icon is one sheet holding the frames side by side. At the requested size of 16, 128 by 64
  // gives 8 columns and 4 rows.
  EXPECT_EQ(gdk_pixbuf_get_width(frames), 128);
  EXPECT_EQ(gdk_pixbuf_get_height(frames), 64);
  g_object_unref(frames);
  gtk_widget_destroy(window);
}

TEST_F(WindowTest, AShownFolderDeletedOnDiskGivesWayToItsNearestAncestor)
{
  std::string outer = folder("Outer");
  folder("Outer/Mid/Inner");
  FolvanWindow *w = open(outer + "/Mid/Inner");
  // Lets the main loop run first, so that the window has loaded the folder and watches it before
  // it disappears.
  mtest::spin_for(200);
  // Removed by another process, so the window can learn of it just from the file system.
  mtest::shell("rmdir '" + outer + "/Mid/Inner'");
  // Mid still exists and is nearer than Outer, so it must be the one chosen. The null check covers
  // a moment without a folder during the change.
  EXPECT_TRUE(mtest::spin_until([&] {
    FolvanFile *dir = folvan_window_get_current_directory(w);
    return dir != nullptr && std::string(folvan_file_get_name(dir)) == "Mid";
  })) << "the window still shows a deleted folder";
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(w))), "Mid - File Manager");
}

TEST_F(WindowTest, OpenNewWindowShowsTheSameFolderInAnotherWindow)
{
  FolvanWindow *w = open(folder("Twice"));
  // The list is a new one at each call and belongs to the caller. The count is kept and the list
  // freed before the action changes the number of windows.
  GList *before = folvan_application_get_folder_windows(app_);
  const guint n = g_list_length(before);
  g_list_free(before);
  gtk_action_activate(folvan_window_get_action(w, "open-new-window"));
  GList *after = folvan_application_get_folder_windows(app_);
  ASSERT_EQ(g_list_length(after), n + 1);
  FolvanWindow *other = nullptr;
  // Looks for a window other than w whose directory is the same file object, so an equal name in
  // another place would not do.
  for (GList *l = after; l != nullptr; l = l->next)
    if (l->data != w && folvan_window_get_current_directory(FOLVAN_WINDOW(l->data)) ==
                            folvan_window_get_current_directory(w))
      other = FOLVAN_WINDOW(l->data);
  // Freed before the next assertion, which leaves the test at once when it fails. The window found
  // stays valid, as the list does not own it.
  g_list_free(after);
  ASSERT_NE(other, nullptr);
  const gchar *role = gtk_window_get_role(GTK_WINDOW(other));
  EXPECT_TRUE(role != nullptr && g_str_has_prefix(role, "Folvan-")) << (role ? role : "");
  // Each window needs a role of its own, since that is how window managers and sessions tell
  // windows of one program apart. The common prefix alone would not do.
  EXPECT_STRNE(role, gtk_window_get_role(GTK_WINDOW(w)));
}

} // namespace
