#pragma once
// Helpers of the widget tests: the toolkit on the private X server, list models of names,
// views with fixed-size cells, synthesised pointer events on the bin window, and the main
// loop run until a condition holds.

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <string>
#include <vector>

#include "widgets/qel-icon-view.h"

namespace wtest
{

/* Runs the main loop until pred holds or about ten seconds pass; returns pred(). */
template <typename P> bool spin_until(P pred)
{
  gint64 end = g_get_monotonic_time() + 10 * G_TIME_SPAN_SECOND;
  guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!pred() && g_get_monotonic_time() < end)
    g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return pred();
}

inline void spin_idle()
{
  gdk_flush();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

inline void spin_for(int ms)
{
  gint64 end = g_get_monotonic_time() + ms * 1000;
  spin_until([&] { return g_get_monotonic_time() >= end; });
}

class GtkTest : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
    /* a fixed look: results must not depend on the machine's theme */
    gtk_rc_parse_string("style \"qel-test\" { GtkWidget::focus-line-width = 1\n"
                        "GtkWidget::focus-padding = 1 }\n"
                        "widget_class \"*\" style \"qel-test\"\n");
  }
};

/* A list store of one text column (0) and one pixbuf column (1). */
inline GtkListStore *name_store(const std::vector<std::string> &names)
{
  GtkListStore *store = gtk_list_store_new(2, G_TYPE_STRING, GDK_TYPE_PIXBUF);
  for (const auto &name : names)
    gtk_list_store_insert_with_values(store, nullptr, -1, 0, name.c_str(), -1);
  return store;
}

inline GtkListStore *numbered_store(int n)
{
  GtkListStore *store = gtk_list_store_new(2, G_TYPE_STRING, GDK_TYPE_PIXBUF);
  char name[32];
  for (int i = 0; i < n; i++) {
    snprintf(name, sizeof name, "item %06d", i);
    gtk_list_store_insert_with_values(store, nullptr, -1, 0, name, -1);
  }
  return store;
}

/* Two fixed cells per item: an "icon" of 100 x 40 above a "label" of 100 x 20, 10 apart. */
inline void pack_fixed_cells(QelIconView *view)
{
  GtkCellRenderer *icon = gtk_cell_renderer_pixbuf_new();
  gtk_cell_renderer_set_fixed_size(icon, 100, 40);
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(view), icon, FALSE);
  GtkCellRenderer *label = gtk_cell_renderer_text_new();
  gtk_cell_renderer_set_fixed_size(label, 100, 20);
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(view), label, FALSE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(view), label, "text", 0);
  qel_icon_view_set_spacing(view, 10);
}

/* A toplevel holding view at exactly width x height (no window manager resizes it). */
struct Window {
  GtkWidget *window = nullptr;
  QelIconView *view = nullptr;
  GtkWidget *scrolled = nullptr;

  Window(GtkTreeModel *model, int width, int height, bool scroll = false)
  {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view = QEL_ICON_VIEW(qel_icon_view_new_with_model(model));
    pack_fixed_cells(view);
    qel_icon_view_set_selection_mode(view, GTK_SELECTION_MULTIPLE);
    if (scroll) {
      scrolled = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                     GTK_POLICY_ALWAYS);
      gtk_container_add(GTK_CONTAINER(scrolled), GTK_WIDGET(view));
      gtk_container_add(GTK_CONTAINER(window), scrolled);
      gtk_widget_set_size_request(scrolled, width, height);
    } else {
      gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
      gtk_widget_set_size_request(GTK_WIDGET(view), width, height);
    }
    gtk_widget_show_all(window);
    settle();
  }
  ~Window() { gtk_widget_destroy(window); }
  Window(const Window &) = delete;
  Window &operator=(const Window &) = delete;

  void settle()
  {
    spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)); });
    spin_idle();
  }

  GdkWindow *bin() const
  {
    GList *children = gdk_window_peek_children(GTK_WIDGET(view)->window);
    return children != nullptr ? GDK_WINDOW(children->data) : nullptr;
  }

  /* Gives the view the keyboard focus as a window manager would. */
  void focus()
  {
    gtk_widget_grab_focus(GTK_WIDGET(view));
    GdkEvent *event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(window->window));
    event->focus_change.in = TRUE;
    gtk_widget_send_focus_change(window, event);
    gdk_event_free(event);
    ASSERT_TRUE(gtk_widget_has_focus(GTK_WIDGET(view)));
  }

  /* Sends a pointer event of type at bin-window point (x, y) through the toolkit. */
  void pointer(GdkEventType type, int x, int y, guint state = 0)
  {
    GdkEvent *event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      event->motion.window = GDK_WINDOW(g_object_ref(bin()));
      event->motion.x = x;
      event->motion.y = y;
      event->motion.state = state | GDK_BUTTON1_MASK;
      event->motion.time = GDK_CURRENT_TIME;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(bin()));
      event->button.x = x;
      event->button.y = y;
      event->button.button = 1;
      event->button.state = state;
      event->button.time = GDK_CURRENT_TIME;
    }
    if (type == GDK_MOTION_NOTIFY)
      event->motion.device = gdk_display_get_core_pointer(gdk_display_get_default());
    else
      event->button.device = gdk_display_get_core_pointer(gdk_display_get_default());
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  void click(int x, int y, guint state = 0)
  {
    pointer(GDK_BUTTON_PRESS, x, y, state);
    pointer(GDK_BUTTON_RELEASE, x, y, state | GDK_BUTTON1_MASK);
  }

  /* Presses key (with modifiers) on the view and waits until the server delivered it. */
  void key(guint keyval, guint modifiers = 0)
  {
    /* the press goes through the X server; its release arriving means the press was handled,
     * however loaded the machine is */
    int released = 0;
    /* a snooper sees the keys of every window, the search popup's too */
    guint id = gtk_key_snooper_install(
        [](GtkWidget *, GdkEventKey *event, gpointer n) -> gint {
          if (event->type == GDK_KEY_RELEASE)
            ++*static_cast<int *>(n);
          return FALSE;
        },
        &released);
    ASSERT_TRUE(gtk_test_widget_send_key(GTK_WIDGET(view), keyval, (GdkModifierType)modifiers));
    gdk_flush();
    EXPECT_TRUE(spin_until([&] { return released > 0; })) << gdk_keyval_name(keyval);
    gtk_key_snooper_remove(id);
    spin_idle();
  }
};

/* Indices of the selected items, in order. */
inline std::vector<int> selected(QelIconView *view)
{
  std::vector<int> out;
  GList *paths = qel_icon_view_get_selected_items(view);
  for (GList *l = paths; l != nullptr; l = l->next) {
    out.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath *>(l->data))[0]);
    gtk_tree_path_free(static_cast<GtkTreePath *>(l->data));
  }
  g_list_free(paths);
  return out;
}

inline int cursor(QelIconView *view)
{
  GtkTreePath *path = nullptr;
  if (!qel_icon_view_get_cursor(view, &path, nullptr))
    return -1;
  int index = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return index;
}

/* Index under the widget point, or -1. */
inline int path_at(QelIconView *view, int x, int y)
{
  GtkTreePath *path = qel_icon_view_get_path_at_pos(view, x, y);
  if (path == nullptr)
    return -1;
  int index = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return index;
}

/* Counts "selection-changed" emissions while it lives. */
struct SelectionCounter {
  QelIconView *view;
  gulong id;
  int count = 0;
  explicit SelectionCounter(QelIconView *v) : view(v)
  {
    id = g_signal_connect_swapped(v, "selection-changed", G_CALLBACK(+[](SelectionCounter *self) {
                                    self->count++;
                                  }),
                                  this);
  }
  ~SelectionCounter() { g_signal_handler_disconnect(view, id); }
};

} // namespace wtest
