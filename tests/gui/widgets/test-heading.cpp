// The heading and the titled dialog: the text and size of the heading, the dialog's heading
// following its window title, and Control+W closing it as the window manager would.

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "tests/support/quintrel-test-loop.h"
#include "widgets/pexa-heading.h"
#include "widgets/pexa-titled-dialog.h"

namespace
{

// Two tests drive the widgets through their public calls and read the results back. The first only
// asks for sizes, so its heading stays outside any window and is never shown. The second goes from
// the plain window setters to the heading, then sends the same key before and after the dialog is
// mapped and records in one struct which signals came. The toolkit is initialised once, before
// either test creates a widget.
class Heading : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
  }
};

GtkRequisition request(GtkWidget *widget)
{
  GtkRequisition r;
  // GTK returns the stored size until a resize is queued, so a size that differs between two calls
  // also shows that the setter in between queued one.
  gtk_widget_size_request(widget, &r);
  return r;
}

TEST_F(Heading, TextAloneRequestsItsWidthPlusTwelveAndAtLeastSixtyPixelsHigh)
{
  GtkWidget *heading = pexa_heading_new();
  // A new widget has only a floating reference. Sinking it makes the test the owner, as no
  // container ever takes the heading.
  g_object_ref_sink(heading);
  pexa_heading_set_title(PEXA_HEADING(heading), "Title");
  const GtkRequisition one = request(heading);
  pexa_heading_set_subtitle(PEXA_HEADING(heading), "");
  const GtkRequisition empty = request(heading);
  EXPECT_EQ(empty.width, one.width) << "an empty subtitle adds no line";
  EXPECT_EQ(empty.height, one.height);
  EXPECT_GE(one.height, 60);

  /* the width is the text's plus 12: measure the same bold, larger title */
  PangoLayout *layout = gtk_widget_create_pango_layout(heading, nullptr);
  pango_layout_set_markup(layout, "<span weight=\"bold\" size=\"larger\">Title</span>", -1);
  gint tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  g_object_unref(layout);
  // The tolerance covers rounding: a title 40 pixels wide may request 50 to 54.
  EXPECT_NEAR(one.width, tw + 12, 2);

  pexa_heading_set_subtitle(PEXA_HEADING(heading), "A much longer second line of text");
  const GtkRequisition two = request(heading);
  EXPECT_GT(two.width, one.width);

  /* an icon adds its width and 12 */
  GdkPixbuf *icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 30, 80);
  pexa_heading_set_icon(PEXA_HEADING(heading), icon);
  const GtkRequisition with_icon = request(heading);
  EXPECT_EQ(with_icon.width, two.width + 30 + 12);
  // The icon is tall enough to decide the height in place of the text or the minimum of 60: 80 +
  // 12 = 92.
  EXPECT_EQ(with_icon.height, 80 + 12);
  g_object_unref(icon);
  gtk_widget_destroy(heading);
  g_object_unref(heading);
}

TEST_F(Heading, TheTitledDialogsHeadingFollowsItsTitleAndControlWClosesIt)
{
  GtkWidget *dialog = pexa_titled_dialog_new_with_buttons(
      "First", nullptr, GTK_DIALOG_NO_SEPARATOR, GTK_STOCK_CLOSE, GTK_RESPONSE_CLOSE, nullptr);
  PexaHeading *heading = PEXA_HEADING(PEXA_TITLED_DIALOG(dialog)->heading);
  EXPECT_STREQ(pexa_heading_get_title(heading), "First");
  gtk_window_set_title(GTK_WINDOW(dialog), "Second");
  EXPECT_STREQ(pexa_heading_get_title(heading), "Second");
  gtk_window_set_icon_name(GTK_WINDOW(dialog), "folder");
  EXPECT_STREQ(pexa_heading_get_icon_name(heading), "folder");
  pexa_titled_dialog_set_subtitle(PEXA_TITLED_DIALOG(dialog), "below");
  EXPECT_STREQ(pexa_heading_get_subtitle(heading), "below");
  EXPECT_FALSE(gtk_dialog_get_has_separator(GTK_DIALOG(dialog)));

  struct Seen {
    int deletes = 0;
    gint response = 0;
  } seen;
  g_signal_connect(dialog, "delete-event", G_CALLBACK(+[](GtkWidget *, GdkEvent *, Seen *s) {
                     ++s->deletes;
                     return FALSE;
                   }),
                   &seen);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog *, gint r, Seen *s) { s->response = r; }),
                   &seen);
  /* unrealized, the key does nothing */
  EXPECT_TRUE(gtk_bindings_activate(GTK_OBJECT(dialog), GDK_w, GDK_CONTROL_MASK));
  // The binding reports the key as handled, yet no close request may go out while there is no
  // window.
  EXPECT_EQ(seen.deletes, 0);
  gtk_widget_show(dialog);
  ASSERT_TRUE(qtest::spin_until([&] { return gtk_widget_get_mapped(dialog); }));
  // An unhandled delete-event ends by default in the destruction of the window, so this reference
  // keeps the pointer valid for the checks and the cleanup.
  g_object_ref(dialog);
  EXPECT_TRUE(gtk_bindings_activate(GTK_OBJECT(dialog), GDK_w, GDK_CONTROL_MASK));
  EXPECT_EQ(seen.deletes, 1) << "the window manager's close request";
  // GtkDialog answers a delete-event with this response; the button would have given
  // GTK_RESPONSE_CLOSE.
  EXPECT_EQ(seen.response, GTK_RESPONSE_DELETE_EVENT);

  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
}

} // namespace
