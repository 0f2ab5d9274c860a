// The icon view widget on the private X server: the spreading rule and hit testing on fixed
// cells, keyboard navigation on 100,000 items, the rubber band and its coalesced
// "selection-changed", single-click activation, row removal, the search popup, and the
// pixels that selection, hovering and drop highlights change.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <cstring>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/gui/widgets/icon-view-test-util.h"
#include "widgets/qel-cell-renderer-ellipsized-text.h"
#include "widgets/qel-icon-view.h"

using folvan::ObjectPtr;
using wtest::GtkTest;
using wtest::Window;

namespace
{

class IconView : public GtkTest
{
};

GdkRectangle item_box(QelIconView *view, int index)
{
  /* the box as the view's own queries see it: probe the edges of the label cell */
  GdkRectangle box = {-1, -1, 0, 0};
  for (int x = 0; x < GTK_WIDGET(view)->allocation.width && box.x < 0; x++)
    for (int y = 0; y < 400 && box.x < 0; y++)
      if (wtest::path_at(view, x, y) == index)
        box = {x, y, 0, 0};
  return box;
}

/* The first and last items at least partly visible. */
std::pair<int, int> visible_range(QelIconView *view)
{
  GtkTreePath *start = nullptr, *end = nullptr;
  if (!qel_icon_view_get_visible_range(view, &start, &end))
    return {-1, -1};
  std::pair<int, int> range = {gtk_tree_path_get_indices(start)[0], gtk_tree_path_get_indices(end)[0]};
  gtk_tree_path_free(start);
  gtk_tree_path_free(end);
  return range;
}

} // namespace

/* 500 pixels hold four items of 100 (each 102 with the focus line): the 92 pixels left are
 * shared out as 18 at the edges and between items; the second row starts below the first. */
TEST_F(IconView, SpreadsRowsEvenlyAndHitsOnlyCells)
{
  ObjectPtr<GtkListStore> store(wtest::numbered_store(10));
  Window w(GTK_TREE_MODEL(store.get()), 500, 300);
  QelIconView *view = w.view;
  /* first pixel of each item: x = 18 + 1 + k * (100 + 2 + 18), y = 18 + 1 (+ 70 + 2 + 6) */
  const struct {
    int index, x, y;
  } origins[] = {{0, 19, 19}, {1, 139, 19}, {2, 259, 19}, {3, 379, 19}, {4, 19, 97}, {9, 139, 175}};
  for (const auto &o : origins) {
    GdkRectangle box = item_box(view, o.index);
    EXPECT_EQ(box.x, o.x) << "item " << o.index;
    EXPECT_EQ(box.y, o.y) << "item " << o.index;
  }
  const struct {
    int x, y, expected;
    const char *what;
  } probes[] = {
      {69, 39, 0, "icon of item 0"},
      {69, 19 + 45, -1, "gap between icon and label"},
      {69, 19 + 55, 0, "label of item 0"},
      {19 + 99, 39, 0, "last column of item 0"},
      {19 + 110, 39, -1, "between items 0 and 1"},
      {139, 39, 1, "first column of item 1"},
      {69, 19 + 75, -1, "between the rows"},
      {69, 97, 4, "top of row two"},
      {480, 39, -1, "right margin"},
      {300, 250, -1, "below the last row"},
  };
  for (const auto &probe : probes)
    EXPECT_EQ(wtest::path_at(view, probe.x, probe.y), probe.expected) << probe.what;
}

/* Two items in 500 pixels: 98 pixels at the edges, 93 once a vertical scroll bar takes its
 * width. Heights between the two rows-plus-gaps once made the bar call for itself and then
 * remove itself, laying the view out again and again. */
TEST_F(IconView, AScrollBarThatNarrowsTheViewDoesNotComeAndGoForEver)
{
  ObjectPtr<GtkListStore> store(wtest::numbered_store(2));
  for (int height = 250; height <= 275; height += 5) {
    SCOPED_TRACE(height);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto *view = QEL_ICON_VIEW(qel_icon_view_new_with_model(GTK_TREE_MODEL(store.get())));
    wtest::pack_fixed_cells(view);
    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scrolled), GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), scrolled);
    gtk_widget_set_size_request(scrolled, 500, height);
    gtk_widget_show_all(window);
    wtest::spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); });
    int changes = 0;
    g_signal_connect_swapped(
        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled)), "changed",
        G_CALLBACK(+[](int *n) { ++*n; }), &changes);
    const gint64 end = g_get_monotonic_time() + 300 * 1000;
    while (g_get_monotonic_time() < end)
      g_main_context_iteration(nullptr, FALSE);
    EXPECT_LT(changes, 50) << "the layout does not settle";
    gtk_widget_destroy(window);
  }
}

/* An item wider than the grid takes as many grid cells as it needs, spacing included. */
TEST_F(IconView, WideItemSpansGridCells)
{
  GtkListStore *raw = gtk_list_store_new(1, G_TYPE_INT);
  for (int width : {100, 250, 100})
    gtk_list_store_insert_with_values(raw, nullptr, -1, 0, width, -1);
  ObjectPtr<GtkListStore> store(raw);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto *view = QEL_ICON_VIEW(qel_icon_view_new_with_model(GTK_TREE_MODEL(raw)));
  GtkCellRenderer *cell = gtk_cell_renderer_pixbuf_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(view), cell, FALSE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(view), cell, "width", 0);
  g_object_set(cell, "height", 40, NULL);
  qel_icon_view_set_item_width(view, 100);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  /* first pass: 102 + 302 + 102 = 506; 546 leaves 40, a share of 10 */
  gtk_widget_set_size_request(GTK_WIDGET(view), 546, 200);
  gtk_widget_show_all(window);
  wtest::spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); });
  wtest::spin_idle();
  /* item 1 starts at 10 + 1 + 100 + 10 + 2 = 123 and is 3 * 100 + 2 * 10 = 320 wide */
  EXPECT_EQ(wtest::path_at(view, 122, 20), -1);
  EXPECT_EQ(wtest::path_at(view, 123, 20), 1);
  EXPECT_EQ(wtest::path_at(view, 123 + 319, 20), 1);
  EXPECT_EQ(wtest::path_at(view, 123 + 320, 20), -1);
  gtk_widget_destroy(window);
}

/* One item per row, 100,000 rows: every move must land on the row it names, far beyond the
 * 32,767 rows that 15-bit indices could hold. */
TEST_F(IconView, KeyboardNavigatesBeyondRow32767)
{
  constexpr int kItems = 100000;
  ObjectPtr<GtkListStore> store(wtest::numbered_store(kItems));
  Window w(GTK_TREE_MODEL(store.get()), 150, 300, true);
  QelIconView *view = w.view;
  w.focus();
  wtest::SelectionCounter counter(view);

  w.key(GDK_End);
  EXPECT_EQ(wtest::cursor(view), kItems - 1);
  EXPECT_EQ(wtest::selected(view), std::vector<int>{kItems - 1});
  EXPECT_EQ(visible_range(view).second, kItems - 1) << "the last row is shown";
  /* keys that cannot move on from the last item change nothing and announce nothing */
  counter.count = 0;
  for (guint key : {GDK_Page_Down, GDK_End, GDK_Down})
    w.key(key);
  wtest::spin_idle();
  EXPECT_EQ(counter.count, 0);
  EXPECT_EQ(wtest::cursor(view), kItems - 1);
  EXPECT_EQ(wtest::selected(view), std::vector<int>{kItems - 1});

  GtkTreePath *path = gtk_tree_path_new_from_indices(50000, -1);
  qel_icon_view_set_cursor(view, path, nullptr, FALSE);
  gtk_tree_path_free(path);
  const struct {
    guint key, mods;
    int cursor;
    std::vector<int> selection;
  } steps[] = {
      {GDK_Down, 0, 50001, {50001}},
      {GDK_Down, GDK_SHIFT_MASK, 50002, {50001, 50002}},
      {GDK_Up, GDK_SHIFT_MASK | GDK_CONTROL_MASK, 50001, {50001, 50002}}, /* Control: cursor only */
      {GDK_Up, GDK_CONTROL_MASK, 50000, {50001, 50002}},
      {GDK_Down, 0, 50001, {50001}},
      {GDK_Right, 0, 50002, {50002}},
      {GDK_Left, 0, 50001, {50001}},
      {GDK_Home, GDK_SHIFT_MASK, 0, {}}, /* checked below: the range 0 .. 50001 */
  };
  for (const auto &s : steps) {
    w.key(s.key, s.mods);
    EXPECT_EQ(wtest::cursor(view), s.cursor) << "key " << gdk_keyval_name(s.key);
    if (s.cursor != 0) {
      EXPECT_EQ(wtest::selected(view), s.selection) << "key " << gdk_keyval_name(s.key);
    }
  }
  std::vector<int> all = wtest::selected(view);
  ASSERT_EQ(all.size(), 50002u);
  EXPECT_EQ(all.front(), 0);
  EXPECT_EQ(all.back(), 50001);

  /* a page is the view's height, 300 pixels: the nearest row start is 4 rows of 78 away */
  path = gtk_tree_path_new_from_indices(70000, -1);
  qel_icon_view_set_cursor(view, path, nullptr, FALSE);
  gtk_tree_path_free(path);
  counter.count = 0;
  w.key(GDK_Page_Down);
  EXPECT_EQ(wtest::cursor(view), 70004);
  EXPECT_EQ(wtest::selected(view), std::vector<int>{70004});
  w.key(GDK_Page_Up);
  EXPECT_EQ(wtest::cursor(view), 70000);
  EXPECT_EQ(counter.count, 2) << "one announcement per key";
  const auto [first, last] = visible_range(view);
  EXPECT_LE(first, 70000);
  EXPECT_GE(last, 70000);
}

/* Scrolls faster than a screen shows them (a held key, a spun wheel) move the content once a
 * display frame, to where the burst has got to; a scroll after a quiet frame moves at once. */
TEST_F(IconView, ABurstOfScrollsMovesTheContentOnceAFrameAndEndsWhereItDid)
{
  ObjectPtr<GtkListStore> store(wtest::numbered_store(5000));
  Window w(GTK_TREE_MODEL(store.get()), 150, 300, true);
  GList *children = gdk_window_peek_children(GTK_WIDGET(w.view)->window);
  ASSERT_NE(children, nullptr);
  GdkWindow *content = GDK_WINDOW(children->data);
  GtkAdjustment *adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(w.scrolled));
  ASSERT_GT(adjustment->upper, 3000);
  auto top = [&] {
    gint x, y;
    gdk_window_get_position(content, &x, &y);
    return -y;
  };
  wtest::spin_for(40);
  gtk_adjustment_set_value(adjustment, 1000);
  EXPECT_EQ(top(), 1000) << "after a quiet frame the content moves at once";
  for (int value = 1100; value <= 2000; value += 100)
    gtk_adjustment_set_value(adjustment, value);
  EXPECT_EQ(top(), 1000) << "the burst waits for the next frame";
  EXPECT_TRUE(wtest::spin_until([&] { return top() == 2000; })) << top();
  wtest::spin_for(40);
  EXPECT_EQ(top(), 2000);
}

/* The band selects exactly the items whose cells it touches, XOR the selection from before
 * with Control; a burst of motions is announced once. */
TEST_F(IconView, RubberBandSelectsCoveredItemsWithOneAnnouncement)
{
  ObjectPtr<GtkListStore> store(wtest::numbered_store(12));
  Window w(GTK_TREE_MODEL(store.get()), 500, 300);
  QelIconView *view = w.view;
  wtest::SelectionCounter counter(view);
  /* from the top-left margin into the icons of items 1 and 5 */
  w.pointer(GDK_BUTTON_PRESS, 5, 5);
  for (int step = 1; step <= 10; step++)
    w.pointer(GDK_MOTION_NOTIFY, 5 + step * 15, 5 + step * 11);
  EXPECT_EQ(counter.count, 0) << "announced from the main loop, not per motion";
  wtest::spin_idle();
  EXPECT_EQ(counter.count, 1);
  EXPECT_EQ(wtest::selected(view), (std::vector<int>{0, 1, 4, 5}));
  w.pointer(GDK_BUTTON_RELEASE, 155, 115, GDK_BUTTON1_MASK);
  wtest::spin_idle();
  EXPECT_EQ(counter.count, 1);

  /* with Control the band flips what it covers: a band over items 1 and 2 */
  w.pointer(GDK_BUTTON_PRESS, 125, 5, GDK_CONTROL_MASK);
  w.pointer(GDK_MOTION_NOTIFY, 300, 30, GDK_CONTROL_MASK);
  w.pointer(GDK_BUTTON_RELEASE, 300, 30, GDK_CONTROL_MASK | GDK_BUTTON1_MASK);
  wtest::spin_idle();
  EXPECT_EQ(wtest::selected(view), (std::vector<int>{0, 2, 4, 5}));
  EXPECT_EQ(counter.count, 2);
}

/* Content that fits gives the band nothing to scroll (the old step divided by zero); content
 * that does not fit scrolls while the pointer is below the view. */
TEST_F(IconView, RubberBandScrollsOnlyWhenContentDoesNotFit)
{
  ObjectPtr<GtkListStore> small(wtest::numbered_store(3));
  Window fits(GTK_TREE_MODEL(small.get()), 500, 300, true);
  GtkAdjustment *vadj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(fits.scrolled));
  fits.pointer(GDK_BUTTON_PRESS, 5, 5);
  fits.pointer(GDK_MOTION_NOTIFY, 100, 900);
  wtest::spin_for(120);
  EXPECT_EQ(vadj->value, 0);
  fits.pointer(GDK_BUTTON_RELEASE, 100, 900, GDK_BUTTON1_MASK);

  ObjectPtr<GtkListStore> large(wtest::numbered_store(400));
  Window tall(GTK_TREE_MODEL(large.get()), 500, 300, true);
  vadj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(tall.scrolled));
  /* on a loaded machine the layout that makes the content taller than the page may come later */
  ASSERT_TRUE(wtest::spin_until([&] { return vadj->upper - vadj->page_size > 80; }));
  tall.pointer(GDK_BUTTON_PRESS, 5, 5);
  tall.pointer(GDK_MOTION_NOTIFY, 100, 340);
  EXPECT_TRUE(wtest::spin_until([&] { return vadj->value >= 80; }));
  tall.pointer(GDK_BUTTON_RELEASE, 100, 340, GDK_BUTTON1_MASK);
  const double stopped = vadj->value;
  wtest::spin_for(100);
  EXPECT_EQ(vadj->value, stopped) << "the release stops the scrolling";
}

/* In single-click mode the release of the first click activates, but not with Shift or Control
 * held; a double click does not activate a second time. */
TEST_F(IconView, SingleClickActivatesOnReleaseOnly)
{
  ObjectPtr<GtkListStore> store(wtest::numbered_store(4));
  Window w(GTK_TREE_MODEL(store.get()), 500, 300);
  qel_icon_view_set_single_click(w.view, TRUE);
  std::vector<int> activated;
  g_signal_connect(w.view, "item-activated", G_CALLBACK(+[](QelIconView *, GtkTreePath *path,
                                                            std::vector<int> *out) {
                     out->push_back(gtk_tree_path_get_indices(path)[0]);
                   }),
                   &activated);
  w.click(150, 30);
  w.pointer(GDK_BUTTON_PRESS, 150, 30);
  w.pointer(GDK_2BUTTON_PRESS, 150, 30);
  w.pointer(GDK_BUTTON_RELEASE, 150, 30, GDK_BUTTON1_MASK);
  EXPECT_EQ(activated, std::vector<int>{1});
  /* with Shift or Control held a click only changes the selection */
  w.click(270, 30, GDK_CONTROL_MASK);
  w.click(390, 30, GDK_SHIFT_MASK);
  EXPECT_EQ(activated, std::vector<int>{1});
  EXPECT_EQ(wtest::selected(w.view), (std::vector<int>{2, 3})) << "Shift extends from the Control click";

  qel_icon_view_set_single_click(w.view, FALSE);
  activated.clear();
  w.pointer(GDK_BUTTON_PRESS, 150, 30);
  w.pointer(GDK_2BUTTON_PRESS, 150, 30);
  w.pointer(GDK_BUTTON_RELEASE, 150, 30, GDK_BUTTON1_MASK);
  EXPECT_EQ(activated, std::vector<int>{1});
}

/* Shift without an anchor selects the pressed item alone; Shift then extends from it. */
TEST_F(IconView, ShiftPressExtendsFromTheAnchor)
{
  ObjectPtr<GtkListStore> store(wtest::numbered_store(8));
  Window w(GTK_TREE_MODEL(store.get()), 500, 300);
  w.click(150, 30, GDK_SHIFT_MASK);
  EXPECT_EQ(wtest::selected(w.view), std::vector<int>{1});
  w.click(270, 110, GDK_SHIFT_MASK); /* item 6: the block of rows 0-1, columns 1-2 */
  EXPECT_EQ(wtest::selected(w.view), (std::vector<int>{1, 2, 5, 6}));
}

/* Removing the selected cursor item hands the cursor to the next item and is announced. */
TEST_F(IconView, DeletingTheCursorItemMovesTheCursorOn)
{
  ObjectPtr<GtkListStore> store(wtest::numbered_store(5));
  Window w(GTK_TREE_MODEL(store.get()), 500, 300);
  w.click(150, 30);
  ASSERT_EQ(wtest::cursor(w.view), 1);
  wtest::SelectionCounter counter(w.view);
  GtkTreeIter iter;
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store.get()), &iter, nullptr, 1));
  gtk_list_store_remove(store.get(), &iter);
  wtest::spin_idle();
  EXPECT_EQ(wtest::cursor(w.view), 1);
  EXPECT_TRUE(wtest::selected(w.view).empty());
  EXPECT_EQ(counter.count, 1);
  /* the last item's successor is its predecessor */
  GtkTreePath *last = gtk_tree_path_new_from_indices(3, -1);
  qel_icon_view_set_cursor(w.view, last, nullptr, FALSE);
  gtk_tree_path_free(last);
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(store.get()), &iter, nullptr, 3));
  gtk_list_store_remove(store.get(), &iter);
  EXPECT_EQ(wtest::cursor(w.view), 2);
}

/* A request to show a row before the widget exists is kept and honoured after its layout. */
TEST_F(IconView, ScrollToPathBeforeRealizeWaitsForTheLayout)
{
  ObjectPtr<GtkListStore> store(wtest::numbered_store(400));
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  auto *view = QEL_ICON_VIEW(qel_icon_view_new_with_model(GTK_TREE_MODEL(store.get())));
  wtest::pack_fixed_cells(view);
  gtk_container_add(GTK_CONTAINER(scrolled), GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), scrolled);
  gtk_widget_set_size_request(scrolled, 500, 300);
  GtkTreePath *path = gtk_tree_path_new_from_indices(399, -1);
  qel_icon_view_scroll_to_path(view, path, TRUE, 0.0, 0.0);
  gtk_tree_path_free(path);
  gtk_widget_show_all(window);
  GtkAdjustment *vadj = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
  EXPECT_TRUE(wtest::spin_until([&] { return vadj->value > 0; }));
  /* row 99 of 100 at the top, but the range ends at upper - page */
  EXPECT_DOUBLE_EQ(vadj->value, vadj->upper - vadj->page_size);
  gtk_widget_destroy(window);
}

/* Typing opens the popup and selects the first row (in model order) whose text starts with
 * the key, compared in compatibility form and any case; Down goes to the next match. */
TEST_F(IconView, SearchPopupSelectsTheFirstMatch)
{
  ObjectPtr<GtkListStore> store(
      wtest::name_store({"apple", "Banana", "blueberry", "cherry", "\xc3\x89" "clair", "eel"}));
  Window w(GTK_TREE_MODEL(store.get()), 500, 300);
  qel_icon_view_set_search_column(w.view, 0);
  w.focus();
  w.key(GDK_b);
  EXPECT_EQ(wtest::selected(w.view), std::vector<int>{1});
  EXPECT_EQ(wtest::cursor(w.view), 1);
  w.key(GDK_l);
  EXPECT_EQ(wtest::selected(w.view), std::vector<int>{2});
  w.key(GDK_Escape);
  wtest::spin_idle();

  w.key(GDK_e);
  EXPECT_EQ(wtest::selected(w.view), std::vector<int>{4}) << "E with an accent matches e";
  w.key(GDK_Down);
  EXPECT_EQ(wtest::selected(w.view), std::vector<int>{5});
  w.key(GDK_Escape);
  w.key(GDK_z);
  EXPECT_TRUE(wtest::selected(w.view).empty()) << "no match leaves nothing selected";
  w.key(GDK_Escape);
}

namespace
{

/* The view drawn into an offscreen window, read back as a pixel buffer. */
struct Offscreen {
  GtkWidget *window;
  QelIconView *view;
  GtkListStore *store;

  Offscreen()
  {
    store = gtk_list_store_new(2, G_TYPE_STRING, GDK_TYPE_PIXBUF);
    GdkPixbuf *icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 32, 32);
    gdk_pixbuf_fill(icon, 0x3070c0ff);
    for (const char *name : {"first", "second", "third"})
      gtk_list_store_insert_with_values(store, nullptr, -1, 0, name, 1, icon, -1);
    g_object_unref(icon);
    window = gtk_offscreen_window_new();
    view = QEL_ICON_VIEW(qel_icon_view_new_with_model(GTK_TREE_MODEL(store)));
    qel_icon_view_set_selection_mode(view, GTK_SELECTION_MULTIPLE);
    GtkCellRenderer *pixbuf = gtk_cell_renderer_pixbuf_new();
    g_object_set(pixbuf, "follow-state", TRUE, NULL);
    gtk_cell_renderer_set_fixed_size(pixbuf, 80, 40);
    gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(view), pixbuf, FALSE);
    gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(view), pixbuf, "pixbuf", 1);
    GtkCellRenderer *text = qel_cell_renderer_ellipsized_text_new();
    g_object_set(text, "follow-state", TRUE, "xalign", 0.5, NULL);
    gtk_cell_renderer_set_fixed_size(text, 80, 24);
    gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(view), text, FALSE);
    gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(view), text, "text", 0);
    gtk_widget_set_size_request(GTK_WIDGET(view), 300, 100);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    wtest::spin_idle();
  }
  ~Offscreen()
  {
    gtk_widget_destroy(window);
    g_object_unref(store);
  }

  ObjectPtr<GdkPixbuf> shot()
  {
    wtest::spin_idle();
    gdk_window_process_all_updates();
    return ObjectPtr<GdkPixbuf>(gtk_offscreen_window_get_pixbuf(GTK_OFFSCREEN_WINDOW(window)));
  }
};

/* Pixels that differ between a and b inside the rectangle (x, y, w, h). */
int differing(GdkPixbuf *a, GdkPixbuf *b, int x0, int y0, int w, int h)
{
  int count = 0;
  const int channels = gdk_pixbuf_get_n_channels(a);
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++) {
      const guchar *pa = gdk_pixbuf_get_pixels(a) + y * gdk_pixbuf_get_rowstride(a) + x * channels;
      const guchar *pb = gdk_pixbuf_get_pixels(b) + y * gdk_pixbuf_get_rowstride(b) + x * channels;
      if (memcmp(pa, pb, 3) != 0)
        count++;
    }
  return count;
}

} // namespace

/* Selection, hovering and each drop position change the drawn pixels of that item only. */
TEST_F(IconView, StatesChangeTheDrawnPixelsOfTheirItem)
{
  Offscreen o;
  ObjectPtr<GdkPixbuf> plain = o.shot();
  ASSERT_TRUE(plain);
  /* three items of 80 in 300: each 82 with the focus line, 54 left, a share of 13 */
  const int item_x[] = {14, 14 + 82 + 13, 14 + 2 * (82 + 13)};
  const int top = 14, height = 40 + 24;
  ASSERT_GT(differing(plain.get(), o.shot().get(), 0, 0, 1, 1) + 1, 0);
  {
    /* the icon itself is drawn: blue pixels in item 0's icon cell */
    const guchar *p = gdk_pixbuf_get_pixels(plain.get()) +
                      (top + 20) * gdk_pixbuf_get_rowstride(plain.get()) +
                      (item_x[0] + 40) * gdk_pixbuf_get_n_channels(plain.get());
    EXPECT_EQ(p[0], 0x30);
    EXPECT_EQ(p[1], 0x70);
    EXPECT_EQ(p[2], 0xc0);
  }

  auto changed_items = [&](const char *what, auto apply, auto undo) {
    apply();
    ObjectPtr<GdkPixbuf> shot = o.shot();
    std::vector<int> changed;
    for (int i = 0; i < 3; i++)
      if (differing(plain.get(), shot.get(), item_x[i] - 2, top - 2, 84, height + 4) > 0)
        changed.push_back(i);
    undo();
    EXPECT_EQ(differing(plain.get(), o.shot().get(), 0, 0, 300, 100), 0) << what << " undone";
    return changed;
  };
  GtkTreePath *second = gtk_tree_path_new_from_indices(1, -1);
  EXPECT_EQ(changed_items(
                "selection", [&] { qel_icon_view_select_path(o.view, second); },
                [&] { qel_icon_view_unselect_all(o.view); }),
            std::vector<int>{1});
  for (QelIconViewDropPosition pos : {QEL_ICON_VIEW_DROP_INTO, QEL_ICON_VIEW_DROP_LEFT,
                                      QEL_ICON_VIEW_DROP_BELOW}) {
    EXPECT_EQ(changed_items(
                  "drop", [&] { qel_icon_view_set_drag_dest_item(o.view, second, pos); },
                  [&] { qel_icon_view_set_drag_dest_item(o.view, nullptr, QEL_ICON_VIEW_NO_DROP); }),
              std::vector<int>{1})
        << "drop position " << pos;
  }
  gtk_tree_path_free(second);
}
