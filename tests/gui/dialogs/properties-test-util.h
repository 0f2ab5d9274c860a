#pragma once
// Helpers of the properties-dialog and property-page tests: answering the modal dialogs a
// change opens, a small icon theme with emblems, and screenshots of a window.

#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <functional>
#include <string>

#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test.h"

namespace ptest
{

/* Runs act on the next visible modal dialog other than skip (polling while a blocking call
 * runs its own loop); remembers its texts. */
struct Answerer {
  std::function<void(GtkDialog *)> act;
  GtkWidget *skip = nullptr;
  bool seen = false;
  std::string text; /* the labels of the dialog, joined */
  guint source = 0;

  explicit Answerer(std::function<void(GtkDialog *)> a, GtkWidget *skip_window = nullptr)
      : act(std::move(a)), skip(skip_window)
  {
    source = g_timeout_add(20, poll, this);
  }
  Answerer(const Answerer &) = delete;
  ~Answerer()
  {
    if (source != 0)
      g_source_remove(source);
  }
  static void collect(GtkWidget *widget, gpointer data)
  {
    if (GTK_IS_LABEL(widget))
      static_cast<std::string *>(data)->append(gtk_label_get_text(GTK_LABEL(widget))).append("\n");
    else if (GTK_IS_CONTAINER(widget))
      gtk_container_forall(GTK_CONTAINER(widget), collect, data);
  }
  static gboolean poll(gpointer data)
  {
    auto *self = static_cast<Answerer *>(data);
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *l = toplevels; l != nullptr; l = l->next) {
      GtkWidget *w = GTK_WIDGET(l->data);
      if (w != self->skip && GTK_IS_DIALOG(w) && gtk_widget_get_visible(w) &&
          gtk_window_get_modal(GTK_WINDOW(w))) {
        self->seen = true;
        self->source = 0;
        collect(w, &self->text);
        g_list_free(toplevels);
        self->act(GTK_DIALOG(w));
        return G_SOURCE_REMOVE;
      }
    }
    g_list_free(toplevels);
    return G_SOURCE_CONTINUE;
  }
};

inline std::function<void(GtkDialog *)> respond(gint response)
{
  return [response](GtkDialog *d) { gtk_dialog_response(d, response); };
}

inline void save_png(const std::string &path, int width, int height, guint32 rgba)
{
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, rgba);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, NULL)) << path;
  g_object_unref(pixbuf);
}

/* An icon theme "qtest" below the sandbox's data folder with a few emblems (one the program
 * sets itself, one without the prefix) and an application icon; made the default theme. */
inline void use_test_theme()
{
  const std::string root = qtest::home() + "/.local/share/icons/qtest";
  const std::string emblems = root + "/48/emblems", apps = root + "/48/apps";
  g_mkdir_with_parents(emblems.c_str(), 0755);
  g_mkdir_with_parents(apps.c_str(), 0755);
  save_png(emblems + "/emblem-favorite.png", 48, 48, 0xe0c020ff);
  save_png(emblems + "/emblem-important.png", 48, 48, 0xd02020ff);
  save_png(emblems + "/emblem-symbolic-link.png", 48, 48, 0x808080ff);
  save_png(emblems + "/starred.png", 48, 48, 0x20a020ff);
  save_png(apps + "/qtest-app.png", 48, 48, 0x2040e0ff);
  qtest::write_file(root + "/index.theme",
                    "[Icon Theme]\nName=qtest\nInherits=hicolor\nDirectories=48/emblems,48/apps\n"
                    "[48/emblems]\nSize=48\nType=Fixed\nContext=Emblems\n"
                    "[48/apps]\nSize=48\nType=Fixed\nContext=Applications\n");
  g_object_set(gtk_settings_get_default(), "gtk-icon-theme-name", "qtest", NULL);
}

/* Lets window draw itself completely. */
inline void settle(GtkWidget *window)
{
  for (int i = 0; i < 3; i++) {
    qtest::spin_for(30);
    gdk_window_process_all_updates();
  }
  (void)window;
}

/* Saves the pixels of window into build/tests/screenshots/name.png; the image read back. */
inline GdkPixbuf *screenshot(GtkWidget *window, const std::string &name)
{
  settle(window);
  g_mkdir_with_parents(QUINTREL_TEST_BINARY_DIR "/screenshots", 0755);
  const gint w = window->allocation.width, h = window->allocation.height;
  GdkPixbuf *shot = gdk_pixbuf_get_from_drawable(nullptr, window->window, nullptr, 0, 0, 0, 0, w, h);
  EXPECT_NE(shot, nullptr);
  if (shot != nullptr)
    gdk_pixbuf_save(shot, (std::string(QUINTREL_TEST_BINARY_DIR "/screenshots/") + name + ".png").c_str(),
                    "png", nullptr, NULL);
  return shot;
}

/* The number of distinct colours of pixbuf (a blank window has one or two). */
inline int colour_count(GdkPixbuf *pixbuf)
{
  const gint w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const gint stride = gdk_pixbuf_get_rowstride(pixbuf), n = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar *p = gdk_pixbuf_get_pixels(pixbuf);
  GHashTable *seen = g_hash_table_new(g_direct_hash, g_direct_equal);
  for (gint y = 0; y < h; y++)
    for (gint x = 0; x < w; x++) {
      const guchar *q = p + (gsize)y * stride + x * n;
      g_hash_table_add(seen, GUINT_TO_POINTER((q[0] << 16) | (q[1] << 8) | q[2]));
    }
  const int count = (int)g_hash_table_size(seen);
  g_hash_table_destroy(seen);
  return count;
}

} // namespace ptest
