// The details view on a real folder: its columns follow the shared model and the column
// editor in every open view, header clicks sort as the command-line client sorts, renaming in
// place, drag data and the context menus, single-click activation and hover selection, the
// middle button, the zoom's font sizes and fixed against growing columns.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gdk/gdkkeysyms.h>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "gui/dialogs/folvan-column-editor.h"
#include "gui/model/folvan-column-model.h"
#include "gui/views/folvan-details-view.h"
#include "tests/gui/views/view-test-util.h"
#include "widgets/qel-tree-view.h"

using folvan::CharPtr;

namespace
{

/* The first descendant of widget that pred accepts, or NULL. */
GtkWidget *find_widget(GtkWidget *widget, const std::function<bool(GtkWidget *)> &pred)
{
  // The test comes before the descent, so widget itself can be the answer, and a match nested
  // inside another match is not reached.
  if (pred(widget))
    return widget;
  if (!GTK_IS_CONTAINER(widget))
    return nullptr;
  GtkWidget *found = nullptr;
  // The list belongs to this call and the widgets in it do not, so only the list is freed.
  // Internal children of a container are not in it, and pred does not see them.
  GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
  // The search is depth first and stops at the first hit. The loop condition ends it rather than a
  // return, so the list is freed either way.
  for (GList *l = children; l != nullptr && found == nullptr; l = l->next)
    found = find_widget(GTK_WIDGET(l->data), pred);
  g_list_free(children);
  return found;
}

// Finds the button by its raw label, so the underscore of the mnemonic must be part of label, as
// in "Hi_de". A button without label text has a NULL label, which g_strcmp0 accepts. When there is
// no match the test is marked as failed but goes on with NULL.
GtkWidget *button_labelled(GtkWidget *dialog, const char *label)
{
  GtkWidget *b = find_widget(dialog, [&](GtkWidget *w) {
    return GTK_IS_BUTTON(w) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(w)), label) == 0;
  });
  EXPECT_NE(b, nullptr) << label;
  return b;
}

// A fixture that gives each test the same small folder and the default preferences. A test adds
// its own files or changes the column model first, then shows the view, and after that drives it
// with made-up pointer events or real header clicks. Tests that look at opened_ call
// use_ui_manager() and then add_launcher() before clicking.
class DetailsView : public vtest::ViewTest
{
protected:
  // The base class goes first, as dir_ is used below. The preferences are reset before any view
  // exists, so that a view starts from the defaults. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override
  {
    vtest::ViewTest::SetUp();
    folvan::ObjectPtr<FolvanPreferences> prefs(folvan_preferences_get());
    /* every test starts from the default columns, whatever the last one left */
    GObjectClass *klass = G_OBJECT_GET_CLASS(prefs.get());
    // The defaults come from the property descriptions, so strings, numbers and booleans go
    // through the same loop. A test that changes another preference needs its name added here, or
    // the change can reach the next test.
    for (const char *name :
         {"last-details-view-column-order", "last-details-view-visible-columns",
          "last-details-view-column-widths", "last-details-view-fixed-columns",
          "last-details-view-zoom-level", "misc-single-click", "misc-single-click-timeout",
          "last-sort-column", "last-sort-order"}) {
      GParamSpec *pspec = g_object_class_find_property(klass, name);
      ASSERT_NE(pspec, nullptr) << name;
      // The value must have the property's own type before the default can be written into it.
      // Unsetting it at the end of each round frees what a string default allocated.
      GValue value = G_VALUE_INIT;
      g_value_init(&value, pspec->value_type);
      g_param_value_set_default(pspec, &value);
      g_object_set_property(G_OBJECT(prefs.get()), name, &value);
      g_value_unset(&value);
    }
    folder_ = dir_ + "/docs";
    // g_mkdir makes one level only, so the folder has to exist before sub.
    g_mkdir(folder_.c_str(), 0755);
    g_mkdir((folder_ + "/sub").c_str(), 0755);
    /* sizes with a tie, and names whose case differs */
    qtest::write_file(folder_ + "/b.txt", std::string(300, 'b'));
    // This file and c.txt form the tie at 10 bytes. A sort by size has to settle their order by
    // some second rule, which is where two sorting programs could differ.
    qtest::write_file(folder_ + "/A.txt", std::string(10, 'a'));
    qtest::write_file(folder_ + "/c.txt", std::string(10, 'c'));
    qtest::write_file(folder_ + "/d.bin", std::string(5000, 'd'));
    qtest::write_file(folder_ + "/empty", "");
  }

  // The 6 counts the entries made by SetUp, five files and sub. Tests that write more files call
  // show themselves with a larger count, for example 206.
  void show_docs(int width = 700, int height = 400)
  {
    show(folvan_details_view_new(), folder_, 6, width, height);
  }

  GtkTreeView *tree() const { return GTK_TREE_VIEW(child()); }
  FolvanDetailsView *details() const { return FOLVAN_DETAILS_VIEW(view_); }

  /* The titles of the shown columns of view, in display order. */
  static std::string shown_columns(FolvanStandardView *view)
  {
    // Takes the view as an argument because one test compares two open views. Hidden columns are
    // skipped and each title is followed by a semicolon, giving for example "Name;Size;Type;Date
    // Modified;".
    std::string out;
    GList *columns = gtk_tree_view_get_columns(GTK_TREE_VIEW(gtk_bin_get_child(GTK_BIN(view))));
    for (GList *l = columns; l != nullptr; l = l->next)
      if (gtk_tree_view_column_get_visible(GTK_TREE_VIEW_COLUMN(l->data)))
        out += std::string(gtk_tree_view_column_get_title(GTK_TREE_VIEW_COLUMN(l->data))) + ";";
    g_list_free(columns);
    return out;
  }

  /* The file names of the rows, top to bottom. */
  std::vector<std::string> row_names()
  {
    // Reads the model and not the drawn rows, so rows scrolled out of view are included.
    std::vector<std::string> out;
    GtkTreeModel *model = GTK_TREE_MODEL(view_->model);
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
      folvan::FilePtr file(folvan_list_model_get_file(view_->model, &iter));
      out.push_back(folvan_file_get_name(file.get()));
    }
    return out;
  }

  /* The names quintrel-vfs ls prints for the folder with args, as the views are set up. */
  std::vector<std::string> client_names(const std::vector<std::string> &args)
  {
    // The test's options go before the folder, so {"--sort", "size"} runs as ls -f -i --sort size
    // and then the folder.
    std::vector<std::string> argv = {qtest::stage_bin("quintrel-vfs"), "ls", "-f", "-i"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(folder_);
    qtest::Result r = qtest::run(argv);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a vector.
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    // The name is what stands before the first tab of a line, and lines without a tab are passed
    // over.
    for (const std::string &line : qtest::split_lines(r.out))
      if (line.find('\t') != std::string::npos)
        out.push_back(line.substr(0, line.find('\t')));
    return out;
  }

  /* The centre of the name cell of the row of name, in the rows' window. */
  GdkPoint row_point(const std::string &name)
  {
    GtkTreePath *path = path_of(name);
    GdkRectangle area = {};
    // The area is in the coordinates of the window that holds the rows, the same ones tpointer
    // sends, so the point can be used without conversion. It is true only until the next scroll,
    // sort or column change.
    gtk_tree_view_get_cell_area(tree(), path,
                                folvan_details_view_get_column(details(), FOLVAN_COLUMN_NAME),
                                &area);
    gtk_tree_path_free(path);
    return {area.x + area.width / 2, area.y + area.height / 2};
  }

  /* Sends a pointer event of type to the rows' window at x, y. */
  void tpointer(GdkEventType type, int x, int y, guint state = 0, guint button = 1)
  {
    // GtkTreeView takes clicks on rows from its bin window alone. The widget's own window also
    // covers the headers and has a different origin.
    GdkWindow *bin = gtk_tree_view_get_bin_window(tree());
    GdkEvent *event = gdk_event_new(type);
    GdkDevice *device = gdk_display_get_core_pointer(gdk_display_get_default());
    if (type == GDK_MOTION_NOTIFY) {
      // gdk_event_free drops a reference to the window, so the event must hold one of its own.
      // Without it the tree view's window would lose a reference with each event.
      event->motion.window = GDK_WINDOW(g_object_ref(bin));
      event->motion.x = x;
      event->motion.y = y;
      event->motion.state = state;
      event->motion.device = device;
      event->motion.time = GDK_CURRENT_TIME;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(bin));
      event->button.x = x;
      event->button.y = y;
      event->button.button = button;
      event->button.state = state;
      event->button.device = device;
      event->button.time = GDK_CURRENT_TIME;
    }
    // The event goes straight to GTK without passing through the X server, so its handlers have
    // run when this call returns. Only work they put off to idle time or a timer is still to come.
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  void click(const std::string &name, guint state = 0, guint button = 1)
  {
    // The point is worked out once, before the press, so that press and release fall on the same
    // spot even if the press changes the view.
    const GdkPoint p = row_point(name);
    tpointer(GDK_BUTTON_PRESS, p.x, p.y, state, button);
    tpointer(GDK_BUTTON_RELEASE, p.x, p.y, state | GDK_BUTTON1_MASK, button);
    mtest::spin_for(20);
  }

  void double_click(const std::string &name, guint button = 1)
  {
    // GDK makes the double-click event when it reads events from the display, which these do not
    // pass through. It is therefore sent by hand in the order GTK programs see: press, release,
    // press, double press, release.
    const GdkPoint p = row_point(name);
    tpointer(GDK_BUTTON_PRESS, p.x, p.y, 0, button);
    tpointer(GDK_BUTTON_RELEASE, p.x, p.y, GDK_BUTTON1_MASK, button);
    tpointer(GDK_BUTTON_PRESS, p.x, p.y, 0, button);
    tpointer(GDK_2BUTTON_PRESS, p.x, p.y, 0, button);
    tpointer(GDK_BUTTON_RELEASE, p.x, p.y, GDK_BUTTON1_MASK, button);
    mtest::spin_for(20);
  }

  /* Clicks the header of column through the X server and waits until the model sorts by it
   * in order. */
  void click_header(gint column, GtkSortType order)
  {
    // The header button is a field of the GTK 2 column structure, and is NULL while the column has
    // none. An ASSERT here leaves only this helper, so the calling test goes on.
    GtkWidget *button = folvan_details_view_get_column(details(), column)->button;
    ASSERT_NE(button, nullptr);
    // The button has no window of its own and shares the one of the header row. The coordinates
    // count from that window, so the button's allocation has to be added to reach its centre.
    ASSERT_TRUE(gdk_test_simulate_button(button->window,
                                         button->allocation.x + button->allocation.width / 2,
                                         button->allocation.y + button->allocation.height / 2,
                                         1, GdkModifierType(0), GDK_BUTTON_PRESS));
    ASSERT_TRUE(gdk_test_simulate_button(button->window,
                                         button->allocation.x + button->allocation.width / 2,
                                         button->allocation.y + button->allocation.height / 2,
                                         1, GdkModifierType(0), GDK_BUTTON_RELEASE));
    // The click travels through the X server and takes effect later. Waiting for the column alone
    // is not enough: on a second click on Size the model already sorts by Size, and only the
    // changed order shows that the click has arrived.
    EXPECT_TRUE(mtest::spin_until([&] {
      gint c = -1;
      GtkSortType o = GTK_SORT_ASCENDING;
      return gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(view_->model), &c, &o) &&
             c == column && o == order;
    })) << "header " << column;
  }

  /* Adds the launcher's open actions to the UI manager; their activations go to opened. */
  void add_launcher()
  {
    // The group goes into ui_manager_, so use_ui_manager() has to come first.
    GtkActionGroup *launcher = gtk_action_group_new("test-launcher");
    for (const char *name : {"open", "open-in-new-window"}) {
      GtkAction *a = gtk_action_new(name, name, nullptr, nullptr);
      // The plus sign turns the lambda into a plain function pointer, which the G_CALLBACK cast
      // needs. A lambda used this way cannot capture, so the list is handed over as user data.
      g_signal_connect(a, "activate", G_CALLBACK(+[](GtkAction *a, std::vector<std::string> *o) {
                         o->push_back(gtk_action_get_name(a));
                       }),
                       &opened_);
      gtk_action_group_add_action(launcher, a);
      // The group holds its own reference to the action, as the UI manager does to the group, so
      // the local ones are dropped.
      g_object_unref(a);
    }
    gtk_ui_manager_insert_action_group(ui_manager_, launcher, -1);
    g_object_unref(launcher);
  }

  // The folder on show, set by SetUp, without a slash at the end.
  std::string folder_;
  // The names of the activated actions in order. It keeps growing, so tests clear it between steps
  // to count the activations of one step.
  std::vector<std::string> opened_;
};

TEST_F(DetailsView, TheEditorOrdersAndHidesColumnsInEveryWindowAndTheChoiceIsStored)
{
  show_docs();
  // The second view gets no folder, since only its columns are looked at. It is there to show that
  // a change made from one view reaches another that is already open.
  GtkWidget *other_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto *other = FOLVAN_STANDARD_VIEW(folvan_details_view_new());
  gtk_container_add(GTK_CONTAINER(other_window), GTK_WIDGET(other));
  gtk_widget_show_all(other_window);
  EXPECT_EQ(shown_columns(view_), "Name;Size;Type;Date Modified;");
  EXPECT_EQ(shown_columns(other), "Name;Size;Type;Date Modified;");

  /* the width of one column, which neither the editor nor the default touches */
  folvan::ObjectPtr<FolvanColumnModel> model(folvan_column_model_get_default());
  folvan_column_model_set_column_width(model.get(), FOLVAN_COLUMN_OWNER, 123);
  g_object_set(view_->preferences, "last-details-view-fixed-columns", TRUE, nullptr);

  use_ui_manager();
  // Gives one digit per button in the order Up, Down, Show, Hide, 1 for a button that can be
  // pressed. "0100" thus means that only Move Down is available.
  auto sensitive_buttons = [](GtkWidget *d) {
    std::string out;
    for (const char *l : {"Move _Up", "Move Dow_n", "_Show", "Hi_de"})
      out += gtk_widget_is_sensitive(button_labelled(d, l)) ? "1" : "0";
    return out;
  };
  ASSERT_TRUE(answer_dialog([&] { activate("setup-columns"); }, [&](GtkDialog *d) {
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Configure Columns in the Detailed List View");
    GtkTreeView *list = GTK_TREE_VIEW(
        find_widget(GTK_WIDGET(d), [](GtkWidget *w) { return GTK_IS_TREE_VIEW(w); }));
    GtkTreeSelection *selection = gtk_tree_view_get_selection(list);
    /* the name row is selected on opening: it cannot move up nor be shown or hidden */
    EXPECT_EQ(sensitive_buttons(GTK_WIDGET(d)), "0100");
    // Index 9 is the tenth and last row. Being last it cannot move down, and being hidden it can
    // be shown but not hidden, hence "1010".
    GtkTreePath *last = gtk_tree_path_new_from_indices(9, -1);
    gtk_tree_selection_select_path(selection, last);
    gtk_tree_path_free(last);
    EXPECT_EQ(sensitive_buttons(GTK_WIDGET(d)), "1010") << "natural order, hidden, at the end";
    /* Size (second) moves below Type and is hidden there */
    GtkTreePath *size = gtk_tree_path_new_from_indices(1, -1);
    gtk_tree_selection_select_path(selection, size);
    gtk_tree_path_free(size);
    // Size has a neighbour on both sides and is visible, so everything but Show is available.
    EXPECT_EQ(sensitive_buttons(GTK_WIDGET(d)), "1101");
    // Both buttons act on the selected row. Hide reaches Size only because the selection moves
    // down with it, which the check on the selected row below confirms.
    gtk_button_clicked(GTK_BUTTON(button_labelled(GTK_WIDGET(d), "Move Dow_n")));
    gtk_button_clicked(GTK_BUTTON(button_labelled(GTK_WIDGET(d), "Hi_de")));
    GtkTreeModel *m = nullptr;
    GtkTreeIter iter;
    ASSERT_TRUE(gtk_tree_selection_get_selected(selection, &m, &iter));
    EXPECT_EQ(folvan_column_model_get_column_for_iter(FOLVAN_COLUMN_MODEL(m), &iter),
              FOLVAN_COLUMN_SIZE)
        << "the selection follows the moved column";
    // Size is now the third row and hidden, so Show and Hide have changed places while both moves
    // are still possible.
    EXPECT_EQ(sensitive_buttons(GTK_WIDGET(d)), "1110");
    gtk_dialog_response(d, GTK_RESPONSE_CLOSE);
  }));
  EXPECT_EQ(shown_columns(view_), "Name;Type;Date Modified;");
  EXPECT_EQ(shown_columns(other), "Name;Type;Date Modified;");
  gchar *order = nullptr, *visible = nullptr;
  // g_object_get hands out copies of the strings, which are freed below.
  g_object_get(view_->preferences, "last-details-view-column-order", &order,
               "last-details-view-visible-columns", &visible, nullptr);
  EXPECT_TRUE(g_str_has_prefix(order, "FOLVAN_COLUMN_NAME,FOLVAN_COLUMN_TYPE,FOLVAN_COLUMN_SIZE,"))
      << order;
  // The visible columns are stored as a set in alphabetical order, not in display order: the date
  // comes first here though the view shows it last. The moved position of Type is found only in
  // the order string.
  EXPECT_STREQ(visible, "FOLVAN_COLUMN_DATE_MODIFIED,FOLVAN_COLUMN_NAME,FOLVAN_COLUMN_TYPE");
  g_free(order);
  g_free(visible);

  /* Use Default puts order and visibility back everywhere, nothing else */
  ASSERT_TRUE(answer_dialog([&] { folvan_show_column_editor(other); }, [&](GtkDialog *d) {
    // This time the editor is opened from the other view, so the reset also has to travel in the
    // opposite direction.
    gtk_button_clicked(GTK_BUTTON(button_labelled(GTK_WIDGET(d), "Use De_fault")));
    // With the name row selected this would read "0100", so four zeros also show that the reset
    // does not leave that row selected.
    EXPECT_EQ(sensitive_buttons(GTK_WIDGET(d)), "0000");
    gtk_dialog_response(d, GTK_RESPONSE_CLOSE);
  }));
  EXPECT_EQ(shown_columns(view_), "Name;Size;Type;Date Modified;");
  EXPECT_EQ(shown_columns(other), "Name;Size;Type;Date Modified;");
  EXPECT_EQ(folvan_column_model_get_column_width(model.get(), FOLVAN_COLUMN_OWNER), 123);
  EXPECT_TRUE(folvan_details_view_get_fixed_columns(details()));
  // GTK keeps a toplevel window alive until it is destroyed, so without this the second view would
  // stay around after the test.
  gtk_widget_destroy(other_window);
}

TEST_F(DetailsView, HeaderClicksSortLikeTheClientAndASecondClickReverses)
{
  folvan::ObjectPtr<FolvanColumnModel> model(folvan_column_model_get_default());
  // The natural-order column is hidden by default and then has no header to click. It is shown
  // before the view is made, and the window is 900 wide to leave room for the fifth header.
  folvan_column_model_set_column_visible(model.get(), FOLVAN_COLUMN_NONE, TRUE);
  show_docs(900);
  EXPECT_EQ(row_names(), client_names({}));
  // Each case is one click, so their order matters. The first click on another column sorts
  // ascending and the next one on the same column reverses, so a descending case must directly
  // follow the ascending case of its column.
  struct Case {
    gint column;
    GtkSortType order;
    std::vector<std::string> args;
  } cases[] = {
      {FOLVAN_COLUMN_SIZE, GTK_SORT_ASCENDING, {"--sort", "size"}},
      {FOLVAN_COLUMN_SIZE, GTK_SORT_DESCENDING, {"--sort", "size", "--descending"}},
      {FOLVAN_COLUMN_TYPE, GTK_SORT_ASCENDING, {"--sort", "type"}},
      {FOLVAN_COLUMN_NONE, GTK_SORT_ASCENDING, {"--sort", "none"}},
      {FOLVAN_COLUMN_NAME, GTK_SORT_ASCENDING, {"--sort", "name"}},
      {FOLVAN_COLUMN_NAME, GTK_SORT_DESCENDING, {"--sort", "name", "--descending"}},
  };
  for (const auto &c : cases) {
    click_header(c.column, c.order);
    // The whole list is compared, so the place of the folder and the order of the two 10 byte
    // files must agree with the client as well.
    EXPECT_EQ(row_names(), client_names(c.args)) << "column " << c.column << " order " << c.order;
  }
  /* the natural-order column's cells are the file names */
  GtkTreeIter iter;
  ASSERT_TRUE(gtk_tree_model_get_iter_first(GTK_TREE_MODEL(view_->model), &iter));
  gchar *text = nullptr;
  // The model returns a copy of the text, which is freed below. The first row is compared with
  // whatever name the last sort put there.
  gtk_tree_model_get(GTK_TREE_MODEL(view_->model), &iter, FOLVAN_COLUMN_NONE, &text, -1);
  EXPECT_EQ(text, row_names().front());
  g_free(text);
}

TEST_F(DetailsView, AReSortKeepsTheSelectionTheCursorAndTheScrollPosition)
{
  /* enough rows to scroll, their sizes in another order than their names */
  for (int i = 0; i < 200; ++i)
    qtest::write_file(folder_ + "/many-" + std::to_string(1000 + i),
                      std::string(size_t(i * 37 % 101), 'x'));
  // The six entries of SetUp and 200 more make 206. The sizes of the first files are 0, 37, 74 and
  // 10, and they repeat after 101 files, so a sort by size scatters neighbours by name and has
  // many ties.
  show(folvan_details_view_new(), folder_, 206, 700, 300);
  GtkTreeSelection *selection = gtk_tree_view_get_selection(tree());
  GtkAdjustment *vadj = gtk_tree_view_get_vadjustment(tree());
  GtkTreeModel *model = GTK_TREE_MODEL(view_->model);
  // Takes over the path and frees it, so callers pass a fresh one and do not touch it again. A
  // NULL path, or one without a row, gives an empty name.
  auto name_at = [&](GtkTreePath *path) {
    GtkTreeIter iter;
    std::string name;
    if (path != nullptr && gtk_tree_model_get_iter(model, &iter, path)) {
      folvan::FilePtr file(folvan_list_model_get_file(view_->model, &iter));
      name = folvan_file_get_name(file.get());
    }
    if (path != nullptr)
      gtk_tree_path_free(path);
    return name;
  };
  /* the rows the tree view itself marks as selected, not the view's list of files */
  auto marked = [&] {
    std::vector<std::string> out;
    // name_at frees each path, which leaves only the list itself to free.
    GList *rows = gtk_tree_selection_get_selected_rows(selection, nullptr);
    for (GList *l = rows; l != nullptr; l = l->next)
      out.push_back(name_at(static_cast<GtkTreePath *>(l->data)));
    g_list_free(rows);
    // Sorted by name, so that a comparison before and after the re-sort sees which files are
    // marked and not in which rows they stand.
    std::sort(out.begin(), out.end());
    return out;
  };
  auto cursor = [&] {
    GtkTreePath *path = nullptr;
    gtk_tree_view_get_cursor(tree(), &path, nullptr);
    return name_at(path);
  };
  auto top = [&] {
    GtkTreePath *path = nullptr;
    // These coordinates start at the top of the visible part whatever the scroll position is, so
    // 1, 1 falls on the first row in view, even a partly hidden one.
    if (!gtk_tree_view_get_path_at_pos(tree(), 1, 1, &path, nullptr, nullptr, nullptr))
      path = nullptr;
    return name_at(path);
  };
  /* until the rows in view and the scroll position hold still (the first rows are measured
     and the view re-validated in idle time, slowly under a sanitizer) */
  auto settle = [&] {
    return mtest::spin_until([&] {
      // Two snapshots 50 ms apart must be equal. A single reading could be taken between two steps
      // of the idle work and would then pass for the final position.
      const auto before = std::make_pair(top(), gtk_adjustment_get_value(vadj));
      mtest::spin_for(50);
      return std::make_pair(top(), gtk_adjustment_get_value(vadj)) == before;
    });
  };
  // Counts the selection's signals. A selection that was cleared and rebuilt would look right in
  // the end but show up here.
  gint changes = 0;
  g_signal_connect(selection, "changed", G_CALLBACK(+[](GtkTreeSelection *, gint *n) { ++*n; }),
                   &changes);

  // Every fourth of the 200 files, 50 names in all, spread over the whole list.
  std::vector<std::string> quarter;
  for (int i = 0; i < 200; i += 4)
    quarter.push_back("many-" + std::to_string(1000 + i));
  struct Case {
    const char *what;
    std::vector<std::string> selected; /* {"*"}: every row */
  } cases[] = {
      {"nothing selected", {}},
      {"every row selected", {"*"}},
      {"some rows selected", {"many-1003", "many-1150", "c.txt", "many-1120"}},
      {"a quarter of the rows selected", quarter},
  };
  // Grows by 40 in each round and is never set back: the rounds ask for 340, 380, 420 and 460.
  int height = 300;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts sorted by name. Size would otherwise still be the sort column from the
    // round before, and the header click would reverse it instead of sorting ascending.
    gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(model), FOLVAN_COLUMN_NAME,
                                         GTK_SORT_ASCENDING);
    // The path is looked up after the sort, since it names a place and not a file. The cursor is
    // set before the selection because setting it selects that one row and clears the others.
    GtkTreePath *path = path_of("many-1120");
    gtk_tree_view_set_cursor(tree(), path, nullptr, FALSE);
    gtk_tree_path_free(path);
    if (c.selected == std::vector<std::string>{"*"})
      gtk_tree_selection_select_all(selection);
    else
      select(c.selected);
    /* between two rows, so that the top row is partly hidden */
    gtk_adjustment_set_value(vadj, (vadj->upper - vadj->page_size) / 3 + 5);
    ASSERT_TRUE(settle());
    const std::vector<std::string> before = marked();
    const gdouble value = gtk_adjustment_get_value(vadj);
    const std::string cursor_before = cursor();
    ASSERT_EQ(cursor_before, "many-1120");
    // Makes sure that the round starts with the selection it is named after. Otherwise comparing
    // before and after could succeed on two equal but wrong states.
    ASSERT_EQ(before.size(), c.selected == std::vector<std::string>{"*"} ? 206u : c.selected.size());
    // The preparation above has fired the signal itself, so the count starts again just before the
    // click.
    changes = 0;

    click_header(FOLVAN_COLUMN_SIZE, GTK_SORT_ASCENDING);
    ASSERT_TRUE(settle());
    EXPECT_EQ(marked(), before);
    EXPECT_EQ(changes, 0) << "the selection did not change, only its rows' places";
    EXPECT_EQ(cursor(), cursor_before);
    // What stays is the scroll offset in pixels and not the file at the top, so after the sort
    // other files are in view.
    EXPECT_EQ(gtk_adjustment_get_value(vadj), value) << "the view stays where it was";
    GtkTreeViewColumn *size = folvan_details_view_get_column(details(), FOLVAN_COLUMN_SIZE);
    EXPECT_TRUE(gtk_tree_view_column_get_sort_indicator(size));
    EXPECT_EQ(gtk_tree_view_column_get_sort_order(size), GTK_SORT_ASCENDING);
    EXPECT_FALSE(gtk_tree_view_column_get_sort_indicator(
        folvan_details_view_get_column(details(), FOLVAN_COLUMN_NAME)));

    /* the row now at the top is the one kept in place when the view changes size */
    const std::string top_after = top();
    ASSERT_FALSE(top_after.empty());
    height += 40;
    gtk_widget_set_size_request(GTK_WIDGET(view_), 700, height);
    // height has already been raised, so height - 40 is the size asked for before, 300 in the
    // first round. Passing it shows that the new size has reached the tree view.
    ASSERT_TRUE(mtest::spin_until([&] { return child()->allocation.height > height - 40; }));
    mtest::spin_for(30);
    EXPECT_EQ(top(), top_after);
    EXPECT_EQ(gtk_adjustment_get_value(vadj), value);
    EXPECT_EQ(marked(), before);
  }
}

TEST_F(DetailsView, AReSortEndsARenameInPlace)
{
  /* the entry edits a row by its place, which a re-sort gives to another file */
  for (int i = 0; i < 100; ++i)
    qtest::write_file(folder_ + "/many-" + std::to_string(1000 + i), std::string(size_t(i), 'x'));
  show(folvan_details_view_new(), folder_, 106, 700, 300);
  auto *klass = FOLVAN_STANDARD_VIEW_GET_CLASS(view_);
  GtkTreePath *path = path_of("many-1001");
  // TRUE starts editing in the row at path, so the entry must exist right after the call.
  klass->set_cursor(view_, path, TRUE);
  gtk_tree_path_free(path);
  GtkEntry *entry = vtest::find_entry(child());
  ASSERT_NE(entry, nullptr);
  // The text is changed but not confirmed, so any code that commits the entry when editing ends
  // would leave a file called "renamed".
  gtk_entry_set_text(entry, "renamed");
  /* nothing selected, so that only the rename stands in the way of a quick re-sort */
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(tree()));
  // many-1001 holds one byte, and only many-1000 and empty are smaller files. Sorting by falling
  // size therefore takes it from near the start of the list to near its end, and its old place
  // goes to another file. The sort is set on the model so that no click touches the entry.
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(view_->model), FOLVAN_COLUMN_SIZE,
                                       GTK_SORT_DESCENDING);
  mtest::spin_for(50);
  EXPECT_EQ(vtest::find_entry(child()), nullptr);
  // The entry is gone by now, and the extra wait gives a rename that was started late the time to
  // show on disk.
  mtest::spin_for(100);
  EXPECT_TRUE(qtest::exists(folder_ + "/many-1001"));
  EXPECT_FALSE(qtest::exists(folder_ + "/renamed")) << "the entry renamed a file";
}

TEST_F(DetailsView, F2RenamesInPlaceWhereverTheNameColumnIs)
{
  /* the name column moved behind size: editing still happens in the name's own cell */
  folvan::ObjectPtr<FolvanColumnModel> model(folvan_column_model_get_default());
  GtkTreeIter a, b;
  gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(model.get()), &a, nullptr, 0);
  gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(model.get()), &b, nullptr, 1);
  // Rows 0 and 1 of the column model are Name and Size. They change places before the view is
  // made, so the view has to build its columns in the new order.
  folvan_column_model_exchange(model.get(), &a, &b);
  show_docs();
  EXPECT_EQ(shown_columns(view_), "Size;Name;Type;Date Modified;");
  use_ui_manager();
  select({"b.txt"});
  focus();
  key(GDK_F2);
  GtkEntry *entry = vtest::find_entry(child());
  ASSERT_NE(entry, nullptr) << "F2 did not start editing the name";
  EXPECT_STREQ(gtk_entry_get_text(entry), "b.txt");
  gtk_entry_set_text(entry, "renamed.txt");
  // Activating the entry confirms it as the Enter key would. The file is renamed a little later,
  // hence the wait on the disk.
  gtk_widget_activate(GTK_WIDGET(entry));
  ASSERT_TRUE(mtest::spin_until([&] { return qtest::exists(folder_ + "/renamed.txt"); }));
  EXPECT_FALSE(qtest::exists(folder_ + "/b.txt"));
  /* a click on a name never starts editing */
  mtest::spin_until([&] { return row_names().size() == 6 && qtest::exists(folder_ + "/d.bin"); });
  // GtkTreeView starts editing an editable cell when a click falls on the row that already has the
  // cursor. The first click puts the cursor there, so the second is the one that could open an
  // entry.
  click("renamed.txt");
  click("renamed.txt");
  mtest::spin_for(100);
  EXPECT_EQ(vtest::find_entry(child()), nullptr);
}

TEST_F(DetailsView, DraggingKeepsTheSelectionAndCarriesItsUris)
{
  show_docs();
  select({"A.txt", "c.txt"});
  /* the press that may start a drag keeps both rows; the release of a plain click does not */
  const GdkPoint c = row_point("c.txt");
  // Only the press is sent here. The release follows after the drag signals, so the selection can
  // be looked at in between.
  tpointer(GDK_BUTTON_PRESS, c.x, c.y);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"A.txt", "c.txt"}));
  // No real drag takes place: the signals are emitted by hand in the order begin, data request,
  // end, with an empty context. The view's handlers fill in data as they would for a drop target.
  GdkDragContext *context = gdk_drag_context_new();
  GtkSelectionData data = {};
  data.target = gdk_atom_intern_static_string("text/uri-list");
  g_signal_emit_by_name(child(), "drag-begin", context);
  g_signal_emit_by_name(child(), "drag-data-get", context, &data, 0u, 0u);
  g_signal_emit_by_name(child(), "drag-end", context);
  g_object_unref(context);
  ASSERT_NE(data.data, nullptr);
  // The length is taken from data and not from a closing zero.
  const std::string text(reinterpret_cast<const char *>(data.data), size_t(data.length));
  // The structure lives on the stack, so only the buffer that was put into it is freed.
  g_free(data.data);
  // The expected URIs come from GLib, so any escaping needed in the path of the test folder is the
  // same on both sides.
  CharPtr ua(g_filename_to_uri((folder_ + "/A.txt").c_str(), nullptr, nullptr));
  CharPtr uc(g_filename_to_uri((folder_ + "/c.txt").c_str(), nullptr, nullptr));
  // In text/uri-list each line ends in CR LF. Looking for each line by itself leaves the order of
  // the two files open.
  EXPECT_NE(text.find(std::string(ua.get()) + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(std::string(uc.get()) + "\r\n"), std::string::npos) << text;
  // The release lands where the press did, so this ends as a plain click and the selection shrinks
  // to the row under it.
  tpointer(GDK_BUTTON_RELEASE, c.x, c.y, GDK_BUTTON1_MASK);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"c.txt"}));

  /* a drop over a folder's row goes into that folder, over a file's into the view's folder */
  const GdkPoint sub = row_point("sub");
  gint wx = 0, wy = 0;
  // row_point counts from the rows' window while get_path_at_pos takes widget coordinates, which
  // also cover the headers. Without the conversion the point would lie too high by the height of
  // the headers.
  gtk_tree_view_convert_bin_window_to_widget_coords(tree(), sub.x, sub.y, &wx, &wy);
  GtkTreePath *at = FOLVAN_STANDARD_VIEW_GET_CLASS(view_)->get_path_at_pos(view_, wx, wy);
  GtkTreePath *want = path_of("sub");
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(gtk_tree_path_compare(at, want), 0);
  gtk_tree_path_free(at);
  gtk_tree_path_free(want);
  EXPECT_FALSE(folvan_view_get_visible_range(FOLVAN_VIEW(view_), nullptr, nullptr))
      << "the window keeps no scroll position for this view";
}

/* The labels of the menu at path of the UI manager once trigger pops it up. */
std::string popped_menu(GtkUIManager *ui, const char *path, const std::function<void()> &trigger)
{
  // Shared with the timer below and kept on the stack, so the timer has to be removed before this
  // function returns.
  struct State {
    GtkWidget *menu;
    std::string text;
    bool seen = false;
  } state{gtk_ui_manager_get_widget(ui, path)};
  EXPECT_NE(state.menu, nullptr) << path;
  // The timer is started before the trigger, so it also runs if the trigger spins a main loop of
  // its own until the menu is closed.
  guint id = g_timeout_add(
      30,
      [](gpointer data) -> gboolean {
        auto *s = static_cast<State *>(data);
        // Going on after the menu was seen keeps the source alive, so the g_source_remove at the
        // end has something to remove on either path. Returning G_SOURCE_REMOVE here would make
        // that call complain about an unknown source.
        if (s->seen || !gtk_widget_get_visible(s->menu))
          return G_SOURCE_CONTINUE;
        s->seen = true;
        GList *children = gtk_container_get_children(GTK_CONTAINER(s->menu));
        for (GList *l = children; l != nullptr; l = l->next) {
          // Separators have no child, and some items may hold something other than a label. Both
          // are left out, as are hidden items, and the underscores of the mnemonics stay in the
          // text.
          GtkWidget *label = gtk_bin_get_child(GTK_BIN(l->data));
          if (gtk_widget_get_visible(GTK_WIDGET(l->data)) && label != nullptr &&
              GTK_IS_LABEL(label))
            s->text += std::string(gtk_label_get_label(GTK_LABEL(label))) + ";";
        }
        g_list_free(children);
        // Closes the menu, which otherwise would keep its grab on the pointer and the keyboard and
        // swallow later events.
        gtk_menu_shell_deactivate(GTK_MENU_SHELL(s->menu));
        return G_SOURCE_CONTINUE;
      },
      &state);
  trigger();
  mtest::spin_until([&] { return state.seen; }, 5);
  g_source_remove(id);
  EXPECT_TRUE(state.seen) << path << " never showed";
  return state.text;
}

TEST_F(DetailsView, TheRightButtonShowsTheFileOrTheFolderMenu)
{
  show_docs();
  use_ui_manager();
  select({"A.txt"});
  const GdkPoint d = row_point("d.bin");
  const std::string file_menu = popped_menu(ui_manager_, "/file-context-menu", [&] {
    // d.bin is not part of the selection, so the press has to replace A.txt before the menu opens.
    // On a selected row this check would prove nothing.
    tpointer(GDK_BUTTON_PRESS, d.x, d.y, 0, 3);
    tpointer(GDK_BUTTON_RELEASE, d.x, d.y, GDK_BUTTON3_MASK, 3);
  });
  EXPECT_NE(file_menu.find("_Rename..."), std::string::npos) << file_menu;
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"d.bin"}))
      << "the row under the pointer became the selection";

  /* below the last row: nothing selected, the folder's menu with the column editor's item */
  const std::string folder_menu = popped_menu(ui_manager_, "/folder-context-menu", [&] {
    // Six rows end well above y = 380 in a view 400 high, so the press falls on empty space.
    tpointer(GDK_BUTTON_PRESS, 20, 380, 0, 3);
  });
  EXPECT_NE(folder_menu.find("Create _Folder..."), std::string::npos) << folder_menu;
  EXPECT_TRUE(selected_names().empty());
  EXPECT_NE(gtk_ui_manager_get_widget(
                ui_manager_, "/main-menu/view-menu/placeholder-view-items-actions/setup-columns"),
            nullptr);
}

TEST_F(DetailsView, SingleClickAndHoverFollowTheirPreferences)
{
  show_docs();
  use_ui_manager();
  add_launcher();
  auto *qtree = QEL_TREE_VIEW(child());
  EXPECT_FALSE(qel_tree_view_get_single_click(qtree));
  focus();

  /* double-click mode: a click selects, a double click opens once */
  click("b.txt");
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"b.txt"}));
  double_click("b.txt");
  EXPECT_EQ(opened_, (std::vector<std::string>{"open"}));

  g_object_set(view_->preferences, "misc-single-click", TRUE, "misc-single-click-timeout", 100u,
               nullptr);
  // The view that is already open follows the preference at once, with no main loop run in
  // between.
  EXPECT_TRUE(qel_tree_view_get_single_click(qtree));
  EXPECT_EQ(qel_tree_view_get_single_click_timeout(qtree), 100u);
  opened_.clear();
  click("d.bin");
  EXPECT_EQ(opened_, (std::vector<std::string>{"open"})) << "one click opens";
  opened_.clear();
  double_click("d.bin");
  // Each of the two clicks would open the file by itself in this mode, so one entry shows that the
  // second is held back.
  EXPECT_EQ(opened_, (std::vector<std::string>{"open"})) << "a double click opens once";
  opened_.clear();
  click("c.txt", GDK_CONTROL_MASK);
  EXPECT_TRUE(opened_.empty()) << "Control changes the selection only";
  // d.bin is still selected from the clicks before, and Control adds c.txt to it.
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"c.txt", "d.bin"}));

  /* hovering selects after the timeout, only while the view has the focus */
  GtkTreePath *empty = path_of("empty");
  // Setting the cursor leaves "empty" as the only selected row, so a selection of A.txt further
  // down can only come from hovering.
  gtk_tree_view_set_cursor(tree(), empty, nullptr, FALSE);
  gtk_tree_path_free(empty);
  const GdkPoint a = row_point("A.txt"), b = row_point("b.txt");
  focus();
  tpointer(GDK_MOTION_NOTIFY, a.x, a.y);
  EXPECT_TRUE(mtest::spin_until([&] {
    return selected_names() == std::vector<std::string>{"A.txt"};
  }, 3)) << "hovering did not select";
  /* the window loses the focus, as when another window is raised */
  GdkEvent *out = gdk_event_new(GDK_FOCUS_CHANGE);
  // The event gives up a reference to the window when it is freed, as in tpointer.
  out->focus_change.window = GDK_WINDOW(g_object_ref(window_->window));
  out->focus_change.in = FALSE;
  // Sent to the toplevel, which passes the change on to the widget that has the focus in it. The
  // assertion below checks that it has arrived.
  gtk_widget_send_focus_change(window_, out);
  gdk_event_free(out);
  ASSERT_FALSE(gtk_widget_has_focus(child()));
  tpointer(GDK_MOTION_NOTIFY, b.x, b.y);
  // Three times the 100 ms timeout set above, so a hover selection that was still active would
  // have happened by now.
  mtest::spin_for(300);
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"A.txt"})) << "selected without focus";
  EXPECT_TRUE(opened_.empty());
}

TEST_F(DetailsView, TheMiddleButtonOpensFoldersInANewWindowOnADoubleClick)
{
  show_docs();
  use_ui_manager();
  add_launcher();
  // The 0 is the modifier state and the 2 is the middle button.
  click("sub", 0, 2);
  EXPECT_TRUE(opened_.empty()) << "a single middle click in double-click mode only selects";
  EXPECT_EQ(selected_names(), (std::vector<std::string>{"sub"}));
  double_click("sub", 2);
  // A folder gets the action for a new window, while the same double click on a file further down
  // gives the plain one.
  EXPECT_EQ(opened_, (std::vector<std::string>{"open-in-new-window"}));
  opened_.clear();
  double_click("d.bin", 2);
  EXPECT_EQ(opened_, (std::vector<std::string>{"open"}));
  opened_.clear();
  tpointer(GDK_BUTTON_PRESS, 20, 380, 0, 2);
  tpointer(GDK_BUTTON_RELEASE, 20, 380, GDK_BUTTON2_MASK, 2);
  EXPECT_TRUE(opened_.empty()) << "a middle click on empty space opened something";
}

TEST_F(DetailsView, ZoomSetsTheFontAndKeepsTheCentreRowInView)
{
  for (int i = 0; i < 60; ++i)
    qtest::write_file(folder_ + "/many-" + std::to_string(100 + i), "");
  show(folvan_details_view_new(), folder_, 66, 500, 300);
  // The sizes go up twice and then down, so rows that grow and rows that shrink are both covered.
  struct Case {
    FolvanZoomLevel zoom;
    gint points;
  } cases[] = {{FOLVAN_ZOOM_LEVEL_SMALLEST, 10}, {FOLVAN_ZOOM_LEVEL_NORMAL, 16},
               {FOLVAN_ZOOM_LEVEL_WAV4, 30}, {FOLVAN_ZOOM_LEVEL_SMALLER, 12}};
  GtkAdjustment *vadj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(view_));
  for (const auto &c : cases) {
    // The row in the middle before the zoom. It stays NULL if no row is there, and then only the
    // scroll position is followed and the checks on the row are skipped.
    GtkTreePath *centre = nullptr;
    GtkWidget *w = child();
    gtk_tree_view_get_path_at_pos(tree(), w->allocation.width / 2, w->allocation.height / 2,
                                  &centre, nullptr, nullptr, nullptr);
    folvan_view_set_zoom_level(FOLVAN_VIEW(view_), c.zoom);
    /* the rows are measured again and the view scrolled in idle time: until the centre row
       and the scroll position hold still */
    EXPECT_TRUE(mtest::spin_until([&] {
      // The row's place alone could hold still while its height is being measured again, so scroll
      // offset, place and height must all be unchanged over 50 ms.
      auto where = [&] {
        GdkRectangle visible{}, row{};
        gtk_tree_view_get_visible_rect(tree(), &visible);
        if (centre != nullptr)
          gtk_tree_view_get_background_area(tree(), centre, nullptr, &row);
        return std::make_tuple(visible.y, row.y, row.height);
      };
      const auto before = where();
      mtest::spin_for(50);
      return where() == before;
    }));
    // Pango keeps sizes in fractions of a point, so 16 points are stored as 16 * PANGO_SCALE, that
    // is 16384.
    EXPECT_EQ(pango_font_description_get_size(gtk_widget_get_style(child())->font_desc),
              c.points * PANGO_SCALE)
        << "zoom " << c.zoom;
    if (centre != nullptr) {
      // The two rectangles count from different origins: visible.y is the scroll offset within the
      // whole list, while row.y is measured from the top of the visible part. The row is therefore
      // compared with visible.height and not with visible.y.
      GdkRectangle visible, row;
      gtk_tree_view_get_visible_rect(tree(), &visible);
      gtk_tree_view_get_background_area(tree(), centre, nullptr, &row);
      /* in the middle of the view, unless the view could not scroll so far */
      EXPECT_TRUE(row.y < visible.height && row.y + row.height > 0)
          << "zoom " << c.zoom << ": the centre row left the view";
      // At offset 0 the view cannot scroll back any further, and the row may rightly stand above
      // the middle. Elsewhere it must cover the middle line: in a view 280 high, a row at 130 that
      // is 20 high does, since 140 lies within it.
      if (visible.y > 0) {
        EXPECT_TRUE(row.y <= visible.height / 2 && row.y + row.height >= visible.height / 2)
            << "zoom " << c.zoom << ": row at " << row.y << ", " << row.height << " high";
      }
      gtk_tree_path_free(centre);
    }
    // Moves to the middle of the list for the two rounds that follow, so that the view can scroll
    // both ways to keep the row centred.
    if (c.zoom == FOLVAN_ZOOM_LEVEL_NORMAL)
      gtk_adjustment_set_value(vadj, (vadj->upper - vadj->page_size) / 2);
  }
  gint stored = -1;
  g_object_get(view_->preferences, "last-details-view-zoom-level", &stored, nullptr);
  EXPECT_EQ(stored, FOLVAN_ZOOM_LEVEL_SMALLER);
}

TEST_F(DetailsView, ColumnsGrowToTheRowsInViewUnlessTheyAreFixed)
{
  const std::string long_name(120, 'n');
  qtest::write_file(folder_ + "/" + long_name, "");
  /* stored widths: 0 for the date columns, which nothing measures while they are hidden */
  g_object_set(folvan::ObjectPtr<FolvanPreferences>(folvan_preferences_get()).get(),
               "last-details-view-column-widths", "0,90,50,50,200,50,50,60,50,50", nullptr);
  // The file with the long name and the stored widths are in place before the view is made, so it
  // starts with a name column far too narrow for its rows. The 7 are the six usual entries and
  // this file.
  show(folvan_details_view_new(), folder_, 7, 700, 400);
  GtkTreeViewColumn *name = folvan_details_view_get_column(details(), FOLVAN_COLUMN_NAME);
  // GtkTreeView allows this mode only while all its columns have fixed sizing, so it does not
  // widen a column by itself. The growth checked next has to come from the details view.
  EXPECT_TRUE(gtk_tree_view_get_fixed_height_mode(tree())) << "rows would be measured one by one";
  EXPECT_TRUE(mtest::spin_until([&] { return gtk_tree_view_column_get_width(name) > 400; }, 3))
      << "the long name did not widen its column: " << gtk_tree_view_column_get_width(name);
  folvan::ObjectPtr<FolvanColumnModel> model(folvan_column_model_get_default());
  EXPECT_TRUE(mtest::spin_until([&] {
    // The view passes the new width on to the shared model, which may happen after the column has
    // been drawn wider.
    return folvan_column_model_get_column_width(model.get(), FOLVAN_COLUMN_NAME) > 400;
  }, 3)) << "the grown width is not stored";

  /* fixed: every column keeps a width of its own, at least 1 where it had none */
  g_object_set(view_->preferences, "last-details-view-fixed-columns", TRUE, nullptr);
  EXPECT_TRUE(folvan_details_view_get_fixed_columns(details()));
  // GtkTreeView refuses a fixed width below 1, so the stored 0 of this hidden column cannot be
  // handed over as it is.
  EXPECT_EQ(gtk_tree_view_column_get_fixed_width(
                folvan_details_view_get_column(details(), FOLVAN_COLUMN_DATE_ACCESSED)),
            1);
  // Far too narrow for the long name, so a column that still grew to its rows would not keep this
  // width during the wait.
  gtk_tree_view_column_set_fixed_width(name, 150);
  mtest::spin_for(100);
  EXPECT_EQ(gtk_tree_view_column_get_width(name), 150) << "a fixed column grew";
  // The narrower width has replaced the grown one in the model, so in fixed mode a width set on
  // the column is stored as well.
  EXPECT_EQ(folvan_column_model_get_column_width(model.get(), FOLVAN_COLUMN_NAME), 150);
}

} // namespace
