// The preferences dialog: each control writes its preference into folvanrc as soon as it
// changes, and the open windows' views take the new value; pictures of its four pages.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <functional>
#include <string>

#include "gui/dialogs/folvan-preferences-dialog.h"
#include "gui/model/folvan-date.h"
#include "gui/model/folvan-list-model.h"
#include "gui/model/folvan-preferences.h"
#include "gui/views/folvan-application.h"
#include "gui/views/folvan-standard-view.h"
#include "gui/views/folvan-window.h"
#include "tests/gui/model/model-test-util.h"
#include "widgets/pexa-heading.h"
#include "widgets/qel-icon-view.h"
#include "widgets/pexa-titled-dialog.h"

namespace
{

using folvan::CharPtr;

// Walks the tree depth first and stores a parent before its children, so searches over the result
// find the outermost, earliest match. gtk_container_forall also visits internal children, which
// gtk_container_foreach would skip. The lambda captures nothing, because it has to convert to a C
// callback; the vector travels through the data pointer.
void collect(GtkWidget *widget, std::vector<GtkWidget *> *all)
{
  all->push_back(widget);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget *child, gpointer data) { collect(child, static_cast<std::vector<GtkWidget *> *>(data)); },
        all);
}

// The pointers are borrowed: no reference is taken, so the list is valid only until a widget of
// the tree is destroyed.
std::vector<GtkWidget *> widgets_of(GtkWidget *root)
{
  std::vector<GtkWidget *> all;
  collect(root, &all);
  return all;
}

/* The button whose mnemonic label is text, or the widget a label of that text names. */
GtkWidget *control(GtkWidget *dialog, const std::string &text)
{
  // The underscore counts in the comparison, as both getters return the label as it was set. That
  // alone tells "_Icon Size:" (ShortcutsIconSize) from "Icon _Size:" (TreeIconSize).
  for (GtkWidget *w : widgets_of(dialog)) {
    // A button without a text label returns null here, and comparing a std::string with null is
    // undefined, so the null test has to come first.
    if (GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) != nullptr &&
        text == gtk_button_get_label(GTK_BUTTON(w)))
      return w;
    // A label that names no widget is passed over and the search goes on, so a plain heading with
    // the same text cannot end it.
    if (GTK_IS_LABEL(w) && text == gtk_label_get_label(GTK_LABEL(w)) &&
        gtk_label_get_mnemonic_widget(GTK_LABEL(w)) != nullptr)
      return gtk_label_get_mnemonic_widget(GTK_LABEL(w));
  }
  // ADD_FAILURE marks the test as failed but does not leave it; the caller still gets null and has
  // to stop by itself.
  ADD_FAILURE() << "no control " << text;
  return nullptr;
}

// Subclasses match too, through g_type_is_a. The cast is valid because a GObject instance begins
// with its parent's structure. T and type must name the same class, which the compiler cannot
// check.
template <typename T> T *first_of(GtkWidget *dialog, GType type)
{
  for (GtkWidget *w : widgets_of(dialog))
    if (g_type_is_a(G_OBJECT_TYPE(w), type))
      return reinterpret_cast<T *>(w);
  return nullptr;
}

// Loads the file from disk on each call, so it shows what was really written and not what the
// preferences object holds in memory. A missing file, group or key gives "(none)".
std::string rc_value(const char *key)
{
  const std::string rc = std::string(g_getenv("XDG_CONFIG_HOME")) + "/Folvan/folvanrc";
  GKeyFile *file = g_key_file_new();
  std::string value = "(none)";
  if (g_key_file_load_from_file(file, rc.c_str(), G_KEY_FILE_NONE, nullptr)) {
    CharPtr v(g_key_file_get_value(file, "Configuration", key, nullptr));
    if (v)
      value = v.get();
  }
  g_key_file_free(file);
  return value;
}

class PreferencesDialog : public mtest::VfsTest
{
protected:
  // This hides the base class's static function of the same name, so the base version has to be
  // called explicitly.
  static void SetUpTestSuite()
  {
    mtest::VfsTest::SetUpTestSuite();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
    folvan_preferences_register_transformations();
  }
  void SetUp() override
  {
    mtest::VfsTest::SetUp();
    app_ = folvan_application_get();
    preferences_ = folvan_preferences_get();
    // "void" is what the fourth entry of the new-folder combo stores (Last Active View), so new
    // windows follow last-view. The icon view is named there because later tests read icon view
    // properties from the view's child.
    g_object_set(preferences_, "last-view", "FolvanIconView", "default-view", "void", nullptr);
  }
  void TearDown() override
  {
    // A test that destroys the dialog itself must set dialog_ back to null, or it would be
    // destroyed a second time here.
    if (dialog_ != nullptr)
      gtk_widget_destroy(dialog_);
    GList *windows = folvan_application_get_folder_windows(app_);
    for (GList *l = windows; l != nullptr; l = l->next)
      gtk_widget_destroy(GTK_WIDGET(l->data));
    // Frees only the list's nodes; the windows in it were destroyed by the loop.
    g_list_free(windows);
    g_object_unref(preferences_);
    g_object_unref(app_);
    mtest::VfsTest::TearDown();
  }
  // The file reference is dropped on return. The window may not have its view yet, so callers wait
  // for folvan_window_get_view to return non-null before they use it.
  FolvanWindow *open(const std::string &path)
  {
    folvan::FilePtr file = mtest::file_of(path);
    return FOLVAN_WINDOW(folvan_application_open_window(app_, file.get(), nullptr));
  }
  // ASSERT_TRUE leaves only this function, not the calling test. dialog_ is set before the wait,
  // so TearDown cleans up even when the dialog never gets mapped.
  void show_dialog(GtkWindow *parent = nullptr)
  {
    dialog_ = folvan_preferences_dialog_new(parent);
    gtk_widget_show(dialog_);
    ASSERT_TRUE(mtest::spin_until([&] { return gtk_widget_get_mapped(dialog_); }));
  }
  /* Waits until the store wrote key as expected. */
  bool stored(const char *key, const std::string &expected)
  {
    // The comparison is with the raw text in the file: enums by their full name, booleans as TRUE
    // or FALSE. It returns false when the limit passes first.
    return mtest::spin_until([&] { return rc_value(key) == expected; }, 5);
  }

  FolvanApplication *app_ = nullptr;
  FolvanPreferences *preferences_ = nullptr;
  GtkWidget *dialog_ = nullptr;
};

// Needs a window whose view already exists, since callers go on to read its fields.
FolvanStandardView *view_of(FolvanWindow *window)
{
  return FOLVAN_STANDARD_VIEW(folvan_window_get_view(window));
}

// Returns a property of any type as text. Enums come out as their number, so the ISO date style
// reads "3" here while the file holds its name; a boolean gives "TRUE" and the delay gives "1200".
// The name must be an existing property, as the lookup result is used unchecked.
std::string int_property(GObject *object, const char *name)
{
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  GValue raw = G_VALUE_INIT;
  g_value_init(&raw, g_object_class_find_property(G_OBJECT_GET_CLASS(object), name)->value_type);
  g_object_get_property(object, name, &raw);
  // GLib's own transformation would turn an enum into its value name, so enums are handled before
  // it.
  if (G_VALUE_HOLDS_ENUM(&raw))
    return std::to_string(g_value_get_enum(&raw));
  g_value_transform(&raw, &value);
  // Copies the string, because unsetting the value below frees it.
  std::string text = g_value_get_string(&value);
  g_value_unset(&raw);
  g_value_unset(&value);
  return text;
}

// The rows run in order on one dialog and two windows, and each starts from the state the previous
// rows left. Single click is turned on before the delay is set, and the double click row then
// brings the same key back from TRUE to FALSE.
TEST_F(PreferencesDialog, EveryControlStoresItsPreferenceAtOnceAndEveryWindowFollows)
{
  g_mkdir_with_parents((dir_ + "/one").c_str(), 0755);
  g_mkdir_with_parents((dir_ + "/two").c_str(), 0755);
  FolvanWindow *windows[] = {open(dir_ + "/one"), open(dir_ + "/two")};
  // The checks read through each window's view, so both views must exist before the first row
  // runs.
  for (FolvanWindow *w : windows)
    ASSERT_TRUE(mtest::spin_until([&] { return folvan_window_get_view(w) != nullptr; }));
  show_dialog(GTK_WINDOW(windows[0]));

  using Change = std::function<void(GtkWidget *)>;
  // GTK emits "toggled" only when the state really changes, so a row has to ask for the opposite
  // of the current state to cause a write.
  auto toggle = [](bool on) -> Change {
    return [on](GtkWidget *w) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on); };
  };
  // The index counts from 0 in the list's order. Choosing the entry that is already active would
  // not emit "changed".
  auto pick = [](gint index) -> Change {
    return [index](GtkWidget *w) { gtk_combo_box_set_active(GTK_COMBO_BOX(w), index); };
  };
  using Seen = std::function<std::string(FolvanWindow *)>;
  // Keeps only the pointer, which is fine for the string literals used in the table.
  auto model_says = [](const char *p) -> Seen {
    return [p](FolvanWindow *w) { return int_property(G_OBJECT(view_of(w)->model), p); };
  };
  auto grid_says = [](const char *p) -> Seen {
    return [p](FolvanWindow *w) {
      return int_property(G_OBJECT(gtk_bin_get_child(GTK_BIN(view_of(w)))), p);
    };
  };
  // A row with a null seen is checked in the file only; the others are also checked in both
  // windows.
  const struct {
    const char *control; /* label text, or "#type" for the first widget of a type */
    Change change;
    const char *key;
    const char *stored;
    Seen seen;
    const char *seen_value;
  } cases[] = {
      {"View _new folders using:", pick(2), "DefaultView", "FolvanCompactView", nullptr, nullptr},
      {"View _new folders using:", pick(3), "DefaultView", "void", nullptr, nullptr},
      {"Sort _folders before files", toggle(false), "MiscFoldersFirst", "FALSE",
       model_says("folders-first"), "FALSE"},
      {"_Show thumbnails", toggle(false), "MiscShowThumbnails", "FALSE", nullptr, nullptr},
      {"_Text beside icons", toggle(true), "MiscTextBesideIcons", "TRUE",
       grid_says("orientation"), "0" /* horizontal */},
      {"_Format:", pick(3), "MiscDateStyle", "FOLVAN_DATE_STYLE_ISO", model_says("date-style"),
       "3"},
      {"_Icon Size:", pick(4), "ShortcutsIconSize", "FOLVAN_ICON_SIZE_LARGE", nullptr, nullptr},
      {"Show Icon _Emblems", toggle(false), "ShortcutsIconEmblems", "FALSE", nullptr, nullptr},
      {"Icon _Size:", pick(6), "TreeIconSize", "FOLVAN_ICON_SIZE_LARGEST", nullptr, nullptr},
      {"Show Icon E_mblems", toggle(false), "TreeIconEmblems", "FALSE", nullptr, nullptr},
      {"_Single click to activate items", toggle(true), "MiscSingleClick", "TRUE",
       grid_says("single-click"), "TRUE"},
      {"Specify the d_elay before an item gets selected\nwhen the mouse pointer is paused over it:",
       [](GtkWidget *w) { gtk_range_set_value(GTK_RANGE(w), 1200); }, "MiscSingleClickTimeout",
       "1200", grid_says("single-click-timeout"), "1200"},
      {"_Double click to activate items", toggle(true), "MiscSingleClick", "FALSE",
       grid_says("single-click"), "FALSE"},
      {"Always open in _new window", toggle(true), "AlwaysNewWindow", "TRUE", nullptr, nullptr},
      {"Open each window in a new _process", toggle(true), "InNewProcess", "TRUE", nullptr, nullptr},
      {"Backspace behaves as in _ROX for URL bar", toggle(true), "RoxBackspace", "TRUE", nullptr,
       nullptr},
      {"Only releasing right mouse button pops _up context menu", toggle(true), "MouseUpMenu", "TRUE",
       nullptr, nullptr},
      {"CTRL+MOUSE WHEEL UP _zooms in rather than CTRL+MOUSE WHEEL DOWN", toggle(true),
       "SaneWheelZoom", "TRUE", nullptr, nullptr},
      {"#combo-advanced", pick(1), "MiscRecursivePermissions", "FOLVAN_RECURSIVE_PERMISSIONS_NEVER",
       nullptr, nullptr},
      {"#combo-advanced", pick(2), "MiscRecursivePermissions",
       "FOLVAN_RECURSIVE_PERMISSIONS_ALWAYS", nullptr, nullptr},
  };
  for (const auto &c : cases) {
    GtkWidget *widget;
    // This combo is not looked up by label. The search is limited to the fourth page (index 3),
    // because over the whole dialog it would return a combo of an earlier page.
    if (std::string(c.control) == "#combo-advanced") {
      GtkNotebook *notebook = first_of<GtkNotebook>(dialog_, GTK_TYPE_NOTEBOOK);
      widget = GTK_WIDGET(first_of<GtkComboBox>(gtk_notebook_get_nth_page(notebook, 3),
                                                GTK_TYPE_COMBO_BOX));
    } else {
      widget = control(dialog_, c.control);
    }
    ASSERT_NE(widget, nullptr) << c.control;
    c.change(widget);
    // Waiting for the file also runs the main loop. The windows are then compared without a
    // further wait, so they must have the new value by the time it is on disk.
    EXPECT_TRUE(stored(c.key, c.stored)) << c.control << ": " << c.key << "=" << rc_value(c.key);
    if (c.seen) {
      for (FolvanWindow *w : windows)
        EXPECT_EQ(c.seen(w), c.seen_value) << c.control;
    }
  }
}

TEST_F(PreferencesDialog, ControlsShowTheStoredValuesAndFollowLaterChanges)
{
  // Set before the dialog is built, so the first checks test how the controls are initialised and
  // not how they react to a change.
  g_object_set(preferences_, "default-view", "SomethingElse", "misc-single-click", FALSE,
               "shortcuts-icon-size", FOLVAN_ICON_SIZE_WAV, "misc-date-style",
               FOLVAN_DATE_STYLE_LONG, nullptr);
  show_dialog();
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(control(dialog_, "View _new folders using:"))), 3)
      << "a class that is none of the views shows Last Active View";
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(control(dialog_, "_Icon Size:"))), -1)
      << "a size outside the list selects nothing";
  GtkWidget *format = control(dialog_, "_Format:");
  EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(format)), 2);
  /* each item is an example of its style */
  CharPtr iso(folvan_date_to_string(g_get_real_time() / G_USEC_PER_SEC, FOLVAN_DATE_STYLE_ISO));
  gtk_combo_box_set_active(GTK_COMBO_BOX(format), 3);
  CharPtr shown(gtk_combo_box_get_active_text(GTK_COMBO_BOX(format)));
  // Compares just the date, for example "2011-03-13" out of "2011-03-13 08:30:05", as the two
  // strings are made at different moments and their seconds can differ.
  EXPECT_EQ(std::string(shown.get()).substr(0, 10), std::string(iso.get()).substr(0, 10));
  /* with double click the delay slider cannot be used */
  GtkWidget *slider = GTK_WIDGET(first_of<GtkHScale>(dialog_, GTK_TYPE_HSCALE));
  EXPECT_FALSE(gtk_widget_is_sensitive(slider));
  // Property notifications are delivered during g_object_set, so the slider is checked at once
  // without running the main loop.
  g_object_set(preferences_, "misc-single-click", TRUE, nullptr);
  EXPECT_TRUE(gtk_widget_is_sensitive(slider));
  EXPECT_TRUE(gtk_toggle_button_get_active(
      GTK_TOGGLE_BUTTON(control(dialog_, "_Single click to activate items"))));
}

// The preference is turned on first, so the FALSE read at the end shows that it was switched off
// in between.
TEST_F(PreferencesDialog, WithoutAVolumeBackendTheFrameExplainsAndManagementIsOff)
{
  g_object_set(preferences_, "misc-volume-management", TRUE, nullptr);
  show_dialog();
  bool explained = false;
  for (GtkWidget *w : widgets_of(dialog_))
    explained = explained ||
                (GTK_IS_LABEL(w) && g_str_has_prefix(gtk_label_get_text(GTK_LABEL(w)),
                                                     "Build quintrel-vfs with HAL support"));
  EXPECT_TRUE(explained);
  // Starts as TRUE so that a read which left it untouched would fail the test.
  gboolean on = TRUE;
  g_object_get(preferences_, "misc-volume-management", &on, nullptr);
  EXPECT_FALSE(on);
}

TEST_F(PreferencesDialog, ItOpensCentredOverItsWindowAndStaysOnItsMonitor)
{
  GdkScreen *screen = gdk_screen_get_default();
  GdkRectangle monitor;
  gdk_screen_get_monitor_geometry(screen, 0, &monitor);
  GtkWidget *parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(parent), 300, 200);
  // The 300 wide parent ends about 10 pixels before the monitor's right edge, its centre about 160
  // before it. A centred dialog wider than 320 would therefore stick out and has to be shifted
  // left.
  gtk_window_move(GTK_WINDOW(parent), monitor.x + monitor.width - 310, monitor.y + 40);
  gtk_widget_show(parent);
  ASSERT_TRUE(mtest::spin_until([&] { return gtk_widget_get_mapped(parent); }));
  // Being mapped does not mean that the final position has arrived; the extra time lets the window
  // manager's changes come in before the dialog is placed.
  mtest::spin_for(50);
  show_dialog(GTK_WINDOW(parent));
  mtest::spin_for(100);
  gint x = 0, y = 0, w = 0, h = 0, px = 0, py = 0, pw = 0, ph = 0;
  gtk_window_get_position(GTK_WINDOW(dialog_), &x, &y);
  gtk_window_get_size(GTK_WINDOW(dialog_), &w, &h);
  gtk_window_get_position(GTK_WINDOW(parent), &px, &py);
  gtk_window_get_size(GTK_WINDOW(parent), &pw, &ph);
  EXPECT_EQ(x + w, monitor.x + monitor.width) << "moved left to stay on the monitor";
  // A dialog taller than its parent gives a negative offset: with ph 200 and h 500 it is -150, so
  // a parent at y 40 would put it at -110, and the monitor's top wins.
  EXPECT_EQ(y, std::max(monitor.y, py + (ph - h) / 2));
  // TearDown destroys the dialog and the application's folder windows, and this plain window is
  // neither.
  gtk_widget_destroy(parent);
}

TEST_F(PreferencesDialog, PicturesOfEveryPage)
{
  show_dialog();
  PexaHeading *heading = first_of<PexaHeading>(dialog_, PEXA_TYPE_HEADING);
  ASSERT_NE(heading, nullptr);
  EXPECT_STREQ(pexa_heading_get_title(heading), "File Manager Preferences");
  GtkNotebook *notebook = first_of<GtkNotebook>(dialog_, GTK_TYPE_NOTEBOOK);
  const std::string dir = QUINTREL_TEST_BINARY_DIR "/screenshots";
  g_mkdir_with_parents(dir.c_str(), 0755);
  // In the order of the notebook's pages, as the index selects both the page and the file name.
  const char *names[] = {"display", "side-pane", "behavior", "advanced"};
  for (gint page = 0; page < 4; ++page) {
    gtk_notebook_set_current_page(notebook, page);
    mtest::spin_for(200);
    // Draws what is still waiting for an expose, so the picture does not show the previous page's
    // contents.
    gdk_window_process_all_updates();
    gint w = 0, h = 0;
    gdk_drawable_get_size(dialog_->window, &w, &h);
    // With no destination given, a new pixbuf is returned, which the loop has to release.
    GdkPixbuf *shot = gdk_pixbuf_get_from_drawable(nullptr, dialog_->window, nullptr, 0, 0, 0, 0,
                                                   w, h);
    ASSERT_NE(shot, nullptr);
    const std::string file = dir + "/preferences-" + names[page] + ".png";
    EXPECT_TRUE(gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr)) << file;
    g_object_unref(shot);
  }
}

} // namespace

namespace
{

/* Presses and releases button 1 at (x, y) of window. */
void click(GdkWindow *window, gint x, gint y)
{
  // The events go straight to GTK and not through the X server, so the real pointer does not move.
  // GTK picks the receiving widget from the window's user data.
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent *event = gdk_event_new(type);
    // gdk_event_free drops a reference to the window, so the event needs one of its own.
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    event->button.time = GDK_CURRENT_TIME;
    event->button.device = gdk_device_get_core_pointer();
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

TEST_F(PreferencesDialog, AfterChoosingSingleClickOneClickOpensAFolderInAnOpenWindow)
{
  g_mkdir_with_parents((dir_ + "/one/Sub").c_str(), 0755);
  FolvanWindow *window = open(dir_ + "/one");
  ASSERT_TRUE(mtest::spin_until([&] { return folvan_window_get_view(window) != nullptr; }));
  GtkWidget *grid = gtk_bin_get_child(GTK_BIN(folvan_window_get_view(window)));
  ASSERT_TRUE(mtest::spin_until([&] {
    return gtk_tree_model_iter_n_children(qel_icon_view_get_model(QEL_ICON_VIEW(grid)), nullptr) == 1;
  }));
  mtest::spin_for(200);
  // Looks for the child window whose user data is the grid itself, because events sent to it reach
  // the grid's handlers. If several match, the last one is taken.
  GdkWindow *bin = nullptr;
  for (GList *l = gdk_window_peek_children(grid->window); l != nullptr; l = l->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
    if (owner == grid)
      bin = GDK_WINDOW(l->data);
  }
  ASSERT_NE(bin, nullptr);
  gint x = -1, y = -1;
  // Probes every third pixel, row by row, until a point lies on an item; x turning non-negative
  // ends both loops. The click goes 6 pixels further in, away from the item's edge: a hit at (20,
  // 11) gives (26, 17).
  for (gint py = 2; py < 300 && x < 0; py += 3)
    for (gint px = 2; px < 300 && x < 0; px += 3)
      if (GtkTreePath *path = qel_icon_view_get_path_at_pos(QEL_ICON_VIEW(grid), px, py)) {
        x = px + 6;
        y = py + 6;
        gtk_tree_path_free(path);
      }
  ASSERT_GE(x, 0);
  auto current = [&] { return std::string(folvan_file_get_name(folvan_window_get_current_directory(window))); };
  // Control case: the same click at the same place must not open the folder while double click is
  // set. The wait gives a wrong opening time to show.
  click(bin, x, y);
  mtest::spin_for(300);
  EXPECT_EQ(current(), "one") << "with double click one click only selects";

  show_dialog(GTK_WINDOW(window));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control(dialog_, "_Single click to activate items")), TRUE);
  // Clears dialog_ in the same step, so TearDown does not destroy it again. The second click thus
  // happens with the dialog gone and relies on the preference alone.
  gtk_widget_destroy(std::exchange(dialog_, nullptr));
  click(bin, x, y);
  EXPECT_TRUE(mtest::spin_until([&] { return current() == "Sub"; }, 3)) << current();
}

} // namespace
