#pragma once
// Helpers of the view tests: a view of a real folder inside a plain toplevel on the private X
// server, keys sent through the server, pointer events on the icon view's bin window, and
// dialogs answered from a timer while their own loop runs.

#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gui/model/folvan-list-model.h"
#include "gui/views/folvan-standard-view.h"
#include "tests/gui/model/model-test-util.h"
#include "widgets/qel-icon-view.h"

namespace vtest
{

class ViewTest : public mtest::VfsTest
{
protected:
  static void SetUpTestSuite()
  {
    mtest::VfsTest::SetUpTestSuite();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
  }
  void TearDown() override
  {
    if (window_ != nullptr)
      gtk_widget_destroy(window_);
    if (ui_manager_ != nullptr)
      g_object_unref(ui_manager_);
    ui_manager_ = nullptr;
    window_ = nullptr;
    view_ = nullptr;
    mtest::spin_for(50);
    mtest::VfsTest::TearDown();
  }

  /* Shows a view made by make on folder, width x height, and waits until it is loaded with
   * rows rows. */
  void show(GtkWidget *view, const std::string &folder, int rows, int width = 600,
            int height = 400)
  {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view_ = FOLVAN_STANDARD_VIEW(view);
    gtk_widget_set_size_request(view, width, height);
    gtk_container_add(GTK_CONTAINER(window_), view);
    gtk_widget_show_all(window_);
    go(folder, rows);
  }

  void go(const std::string &folder, int rows)
  {
    folvan::FilePtr dir = mtest::file_of(folder);
    folvan_navigator_set_current_directory(FOLVAN_NAVIGATOR(view_), dir.get());
    ASSERT_TRUE(mtest::spin_until([&] {
      return !folvan_view_get_loading(FOLVAN_VIEW(view_)) &&
             folvan_list_model_get_num_files(view_->model) == rows &&
             gtk_widget_get_mapped(child());
    })) << folder << " rows " << folvan_list_model_get_num_files(view_->model);
    mtest::spin_for(30);
  }

  QelIconView *icon_view() const { return QEL_ICON_VIEW(child()); }
  /* The view's widget, whatever kind it is. */
  GtkWidget *child() const { return gtk_bin_get_child(GTK_BIN(view_)); }

  /* The row of the file called name. */
  GtkTreePath *path_of(const std::string &name)
  {
    GtkTreeModel *model = GTK_TREE_MODEL(view_->model);
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
         ok = gtk_tree_model_iter_next(model, &iter)) {
      folvan::FilePtr file(folvan_list_model_get_file(view_->model, &iter));
      if (name == folvan_file_get_name(file.get()))
        return gtk_tree_model_get_path(model, &iter);
    }
    ADD_FAILURE() << "no row " << name;
    return nullptr;
  }

  /* Gives the view a UI manager with the window's menus, its accelerators on the toplevel. */
  void use_ui_manager()
  {
    static const GtkActionEntry window_entries[] = {
        {"file-menu", nullptr, "_File", nullptr, nullptr, nullptr},
        {"edit-menu", nullptr, "_Edit", nullptr, nullptr, nullptr},
        {"view-menu", nullptr, "_View", nullptr, nullptr, nullptr},
        {"empty-trash", nullptr, "_Empty Trash", nullptr, nullptr, nullptr},
        {"zoom-in", nullptr, "Zoom _In", nullptr, nullptr, nullptr},
        {"zoom-out", nullptr, "Zoom _Out", nullptr, nullptr, nullptr},
        {"zoom-reset", nullptr, "Normal Si_ze", nullptr, nullptr, nullptr},
    };
    ui_manager_ = gtk_ui_manager_new();
    GtkActionGroup *group = gtk_action_group_new("test-window");
    gtk_action_group_add_actions(group, window_entries, G_N_ELEMENTS(window_entries), nullptr);
    gtk_ui_manager_insert_action_group(ui_manager_, group, 0);
    g_object_unref(group);
    gtk_window_add_accel_group(GTK_WINDOW(window_), gtk_ui_manager_get_accel_group(ui_manager_));
    folvan_component_set_ui_manager(FOLVAN_COMPONENT(view_), ui_manager_);
    gtk_ui_manager_ensure_update(ui_manager_);
  }

  /* A point inside the item of the file called name (x -1 when none is found). */
  GdkPoint point_of(const std::string &name)
  {
    GtkTreePath *want = path_of(name);
    GdkPoint found = {-1, -1};
    for (gint y = 2; y < 400 && found.x < 0; y += 3)
      for (gint x = 2; x < 800 && found.x < 0; x += 3) {
        GtkTreePath *p = qel_icon_view_get_path_at_pos(icon_view(), x, y);
        if (p != nullptr && want != nullptr && gtk_tree_path_compare(p, want) == 0)
          found = {x + 4, y + 4};
        if (p != nullptr)
          gtk_tree_path_free(p);
      }
    if (want != nullptr)
      gtk_tree_path_free(want);
    return found;
  }

  void select(const std::vector<std::string> &names)
  {
    auto *klass = FOLVAN_STANDARD_VIEW_GET_CLASS(view_);
    klass->unselect_all(view_);
    for (const auto &n : names) {
      GtkTreePath *path = path_of(n);
      klass->select_path(view_, path);
      gtk_tree_path_free(path);
    }
  }

  /* The names of the files the view holds as selected, sorted. */
  std::vector<std::string> selected_names()
  {
    std::vector<std::string> out;
    for (GList *l = folvan_component_get_selected_files(FOLVAN_COMPONENT(view_)); l; l = l->next)
      out.push_back(folvan_file_get_name(FOLVAN_FILE(l->data)));
    std::sort(out.begin(), out.end());
    return out;
  }

  void activate(const char *action)
  {
    GtkAction *a = gtk_action_group_get_action(view_->action_group, action);
    ASSERT_NE(a, nullptr) << action;
    gtk_action_activate(a);
  }

  gboolean sensitive(const char *action)
  {
    return gtk_action_is_sensitive(gtk_action_group_get_action(view_->action_group, action));
  }

  /* Gives the icon view the keyboard focus as a window manager would. */
  void focus()
  {
    gtk_widget_grab_focus(child());
    GdkEvent *event = gdk_event_new(GDK_FOCUS_CHANGE);
    event->focus_change.window = GDK_WINDOW(g_object_ref(window_->window));
    event->focus_change.in = TRUE;
    gtk_widget_send_focus_change(window_, event);
    gdk_event_free(event);
  }

  /* Presses key on the icon view through the X server and waits until it was handled. */
  void key(guint keyval, guint modifiers = 0)
  {
    int released = 0;
    guint id = gtk_key_snooper_install(
        [](GtkWidget *, GdkEventKey *event, gpointer n) -> gint {
          if (event->type == GDK_KEY_RELEASE)
            ++*static_cast<int *>(n);
          return FALSE;
        },
        &released);
    ASSERT_TRUE(gtk_test_widget_send_key(child(), keyval,
                                         GdkModifierType(modifiers)));
    EXPECT_TRUE(mtest::spin_until([&] { return released > 0; })) << gdk_keyval_name(keyval);
    gtk_key_snooper_remove(id);
    mtest::spin_for(20);
  }

  GdkWindow *bin() const
  {
    GList *children = gdk_window_peek_children(GTK_WIDGET(icon_view())->window);
    return children != nullptr ? GDK_WINDOW(children->data) : nullptr;
  }

  void pointer(GdkEventType type, int x, int y, guint state = 0, guint button = 1)
  {
    GdkEvent *event = gdk_event_new(type);
    GdkDevice *device = gdk_display_get_core_pointer(gdk_display_get_default());
    if (type == GDK_MOTION_NOTIFY) {
      event->motion.window = GDK_WINDOW(g_object_ref(bin()));
      event->motion.x = x;
      event->motion.y = y;
      event->motion.state = state | GDK_BUTTON1_MASK;
      event->motion.device = device;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(bin()));
      event->button.x = x;
      event->button.y = y;
      event->button.button = button;
      event->button.state = state;
      event->button.device = device;
    }
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  /* Runs answer on the next visible dialog from a timer (the dialog's own loop runs it) while
   * trigger runs; TRUE when a dialog was answered. */
  bool answer_dialog(const std::function<void()> &trigger,
                     const std::function<void(GtkDialog *)> &answer)
  {
    struct State {
      const std::function<void(GtkDialog *)> *answer;
      bool done = false;
    } state{&answer};
    guint id = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          auto *s = static_cast<State *>(data);
          if (s->done)
            return G_SOURCE_CONTINUE;
          GList *toplevels = gtk_window_list_toplevels();
          for (GList *l = toplevels; l != nullptr && !s->done; l = l->next)
            if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
              s->done = true;
              (*s->answer)(GTK_DIALOG(l->data));
            }
          g_list_free(toplevels);
          return G_SOURCE_CONTINUE;
        },
        &state);
    trigger();
    mtest::spin_until([&] { return state.done; });
    g_source_remove(id);
    return state.done;
  }

  GtkWidget *window_ = nullptr;
  GtkUIManager *ui_manager_ = nullptr;
  FolvanStandardView *view_ = nullptr;
};

/* The first GtkEntry inside widget, or NULL. */
inline GtkEntry *find_entry(GtkWidget *widget)
{
  if (GTK_IS_ENTRY(widget))
    return GTK_ENTRY(widget);
  if (!GTK_IS_CONTAINER(widget))
    return nullptr;
  GtkEntry *found = nullptr;
  GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList *l = children; l != nullptr && found == nullptr; l = l->next)
    found = find_entry(GTK_WIDGET(l->data));
  g_list_free(children);
  return found;
}

} // namespace vtest
