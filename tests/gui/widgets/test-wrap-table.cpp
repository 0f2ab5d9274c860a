// The wrap table on the private X server: cells and rows from the width it is given, the
// extra size request when the number of columns changes, non-homogeneous placement and the
// empty table.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <vector>

#include "tests/support/quintrel-test-loop.h"
#include "widgets/qel-wrap-table.h"

namespace
{

class WrapTable : public testing::Test
{
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }

  void SetUp() override
  {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    layout = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), layout);
    table = QEL_WRAP_TABLE(qel_wrap_table_new(TRUE));
    gtk_fixed_put(GTK_FIXED(layout), GTK_WIDGET(table), 0, 0);
  }
  void TearDown() override { gtk_widget_destroy(window); }

  GtkWidget *add_child(int width, int height)
  {
    GtkWidget *child = gtk_event_box_new();
    gtk_widget_set_size_request(child, width, height);
    gtk_container_add(GTK_CONTAINER(table), child);
    gtk_widget_show(child);
    children.push_back(child);
    return child;
  }

  /* Gives the table width and lets the toolkit settle its size requests and allocations. */
  void resize(int width)
  {
    gtk_widget_set_size_request(GTK_WIDGET(table), width, -1);
    gtk_widget_show_all(window);
    qtest::spin_until([&] { return GTK_WIDGET(table)->allocation.width == width; });
    qtest::spin_for(50);
  }

  GtkWidget *window = nullptr, *layout = nullptr;
  QelWrapTable *table = nullptr;
  std::vector<GtkWidget *> children;
};

int requests = 0;
void count_request(GtkWidget *, GtkRequisition *, gpointer)
{
  requests++;
}

} // namespace

TEST_F(WrapTable, FitsColumnsToTheWidthAndAsksForTheRowsHeight)
{
  for (int i = 0; i < 5; i++)
    add_child(20, 20);
  resize(50);
  EXPECT_EQ(GTK_WIDGET(table)->requisition.height, 60);
  const int expected[5][2] = {{0, 0}, {20, 0}, {0, 20}, {20, 20}, {0, 40}};
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(children[i]->allocation.x, expected[i][0]);
    EXPECT_EQ(children[i]->allocation.y, expected[i][1]);
    EXPECT_EQ(children[i]->allocation.width, 20);
  }

  /* with spacing and a border the rows grow by the spacing between them */
  qel_wrap_table_set_row_spacing(table, 4);
  qel_wrap_table_set_col_spacing(table, 3);
  gtk_container_set_border_width(GTK_CONTAINER(table), 2);
  resize(50);
  /* (46 + 3) / 23 = 2 columns, 3 rows: 60 + 4 + 2 * 4 */
  EXPECT_EQ(GTK_WIDGET(table)->requisition.height, 72);
  EXPECT_EQ(children[1]->allocation.x, 2 + 23);
  EXPECT_EQ(children[2]->allocation.y, 2 + 24);
}

TEST_F(WrapTable, WideningByOneColumnRequestsAgainBeforeMoving)
{
  for (int i = 0; i < 5; i++)
    add_child(20, 20);
  resize(50);
  ASSERT_EQ(children[2]->allocation.y, 20);
  g_signal_connect(table, "size-request", G_CALLBACK(count_request), nullptr);
  requests = 0;
  resize(60);
  /* three columns now: the third child moved up beside the first two, two rows remain */
  EXPECT_EQ(children[2]->allocation.x, 40);
  EXPECT_EQ(children[2]->allocation.y, 0);
  EXPECT_EQ(GTK_WIDGET(table)->requisition.height, 40);
  EXPECT_GE(requests, 2) << "the column change must queue a request of its own";
}

TEST_F(WrapTable, SmallChildSitsAtItsCellsCornerWhenNotHomogeneous)
{
  qel_wrap_table_set_homogeneous(table, FALSE);
  add_child(30, 30);
  GtkWidget *small = add_child(10, 12);
  resize(100);
  EXPECT_EQ(small->allocation.x, 30);
  EXPECT_EQ(small->allocation.y, 0);
  EXPECT_EQ(small->allocation.width, 10);
  EXPECT_EQ(small->allocation.height, 12);
  qel_wrap_table_set_homogeneous(table, TRUE);
  resize(100);
  EXPECT_EQ(small->allocation.width, 30);
  EXPECT_EQ(small->allocation.height, 30);
}

TEST_F(WrapTable, EmptyOrHiddenChildrenRequestNothing)
{
  resize(80);
  GtkRequisition req;
  gtk_widget_size_request(GTK_WIDGET(table), &req);
  /* the size request of the test's own layout keeps the width; the table asks for no height */
  EXPECT_EQ(req.height, 0);
  GtkWidget *child = add_child(20, 20);
  gtk_widget_hide(child);
  gtk_widget_size_request(GTK_WIDGET(table), &req);
  EXPECT_EQ(req.height, 0);
  /* removing a child unparents it */
  g_object_ref(child);
  gtk_container_remove(GTK_CONTAINER(table), child);
  EXPECT_EQ(gtk_widget_get_parent(child), nullptr);
  g_object_unref(child);
}

TEST_F(WrapTable, PropertiesNotifyOnlyOnChangeAndFittingHasItsLimits)
{
  int notified = 0;
  g_signal_connect_swapped(table, "notify::col-spacing", G_CALLBACK(+[](int *n) { ++*n; }),
                           &notified);
  qel_wrap_table_set_col_spacing(table, 5);
  qel_wrap_table_set_col_spacing(table, 5);
  g_object_set(table, "col-spacing", 6u, NULL);
  EXPECT_EQ(notified, 2);
  guint spacing = 0;
  g_object_get(table, "col-spacing", &spacing, NULL);
  EXPECT_EQ(spacing, 6u);

  struct Case {
    int width, spacing, cell, fitting;
  } cases[] = {
      {50, 0, 20, 2},  /* plain division */
      {49, 10, 20, 1}, /* (49 + 10) / 30 */
      {50, 10, 20, 2}, /* the last cell needs no spacing after it */
      {5, 0, 20, 1},   /* at least one */
      {-3, 4, 2, 1},   /* a negative width counts as the spacing alone: 4 / 6, at least 1 */
  };
  for (const Case &c : cases)
    EXPECT_EQ(qel_wrap_table_get_num_fitting(c.width, c.spacing, c.cell), c.fitting)
        << c.width << " " << c.spacing << " " << c.cell;
}
