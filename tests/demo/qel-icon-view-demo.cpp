// A window showing one folder in the icon view, so the widget can be seen, screenshotted and
// measured before the file manager's own views exist. Not installed.
//
//   qel-icon-view-demo FOLDER [ICON-SIZE [SCREENSHOT.png [CUT-NAME]]]
//
// Files are drawn by the file manager's renderers: icons from the icon factory, thumbnails
// made in the background, emblems, and the file named CUT-NAME dimmed as cut. With a
// screenshot name it selects the second item, saves the window once the thumbnails are in
// and quits.

#include <gtk/gtk.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/commands/folvan-image-tools.h"
#include "app/commands/folvan-internal-command-table.h"
#include "app/folvan-display-hooks.h"
#include "gui/model/folvan-file.h"
#include "gui/model/folvan-folder.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/model/folvan-list-model.h"
#include "gui/views/folvan-icon-renderer.h"
#include "gui/views/folvan-text-renderer.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-vfs-internal-command.h"
#include "vfs/core/folvan-vfs.h"
#include "widgets/qel-icon-view.h"

namespace
{

void icon_data(GtkCellLayout *, GtkCellRenderer *renderer, GtkTreeModel *model, GtkTreeIter *iter,
               gpointer)
{
  FolvanFile *file = nullptr;
  gtk_tree_model_get(model, iter, FOLVAN_COLUMN_FILE, &file, -1);
  g_object_set(renderer, "file", file, NULL);
  if (file != nullptr)
    g_object_unref(file);
}

const gchar *g_cut_name; /* the one file shown as cut, or NULL */

gboolean is_cut(GtkWidget *, FolvanFile *file)
{
  return g_cut_name != nullptr && strcmp(folvan_file_get_name(file), g_cut_name) == 0;
}

struct Shot {
  GtkWidget *window;
  const char *file;
};

gboolean take_shot(gpointer data)
{
  auto *shot = static_cast<Shot *>(data);
  gdk_window_process_all_updates();
  gdk_flush();
  gint width, height;
  gdk_drawable_get_size(shot->window->window, &width, &height);
  GdkPixbuf *pixbuf = gdk_pixbuf_get_from_drawable(nullptr, shot->window->window, nullptr, 0, 0,
                                                   0, 0, width, height);
  GError *error = nullptr;
  if (pixbuf == nullptr || !gdk_pixbuf_save(pixbuf, shot->file, "png", &error, NULL)) {
    fprintf(stderr, "qel-icon-view-demo: cannot save %s: %s\n", shot->file,
            error != nullptr ? error->message : "no image");
    exit(1);
  }
  g_object_unref(pixbuf);
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char **argv)
{
  // the thumbnailers come back here as internal commands
  folvan_internal_command_table_install();
  folvan_image_tools_install();
  folvan_vfs_record_self_path(argv[0]);
  folvan_relocation_init(argv[0], FOLVAN_RELOCATION_BINDIR);
  if (argc >= 3 && strcmp(argv[1], "--internal-command") == 0)
    return folvan_vfs_internal_command_run(argv[2], argc - 2, argv + 2);
  if (!gtk_init_check(&argc, &argv) || argc < 2) {
    fprintf(stderr, "usage: qel-icon-view-demo FOLDER [ICON-SIZE [SCREENSHOT.png]]\n");
    return 2;
  }
  const gint size = argc > 2 ? atoi(argv[2]) : 48;
  g_cut_name = argc > 4 ? argv[4] : nullptr;
  folvan_display_hooks_install();
  folvan_vfs_init();
  _folvan_icon_renderer_set_cut_func(is_cut);
  FolvanIconFactory *factory = folvan_icon_factory_get_for_icon_theme(gtk_icon_theme_get_default());
  folvan_icon_factory_set_show_thumbnails(factory, TRUE);
  FolvanFile *dir = folvan_file_get_for_uri(argv[1], nullptr);
  if (dir == nullptr) {
    fprintf(stderr, "qel-icon-view-demo: cannot read %s\n", argv[1]);
    return 1;
  }
  FolvanFolder *folder = folvan_folder_get_for_file(dir);
  FolvanListModel *model = folvan_list_model_new_with_folder(folder);
  gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(model), FOLVAN_COLUMN_NAME,
                                       GTK_SORT_ASCENDING);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Icon view");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_object_add_weak_pointer(G_OBJECT(window), (gpointer *)&window);
  GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(window), scrolled);

  auto *view = QEL_ICON_VIEW(qel_icon_view_new_with_model(GTK_TREE_MODEL(model)));
  qel_icon_view_set_selection_mode(view, GTK_SELECTION_MULTIPLE);
  qel_icon_view_set_search_column(view, FOLVAN_COLUMN_NAME);
  GtkCellRenderer *icon = folvan_icon_renderer_new();
  g_object_set(icon, "size", size, "follow-state", TRUE, NULL);
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(view), icon, FALSE);
  gtk_cell_layout_set_cell_data_func(GTK_CELL_LAYOUT(view), icon, icon_data, nullptr, nullptr);
  GtkCellRenderer *text = folvan_text_renderer_new();
  const gint label_width = MAX(size, 96);
  g_object_set(text, "follow-state", TRUE, "xalign", 0.5, "wrap-mode", PANGO_WRAP_WORD_CHAR, "wrap-width", label_width, NULL);
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(view), text, FALSE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(view), text, "text", FOLVAN_COLUMN_NAME);
  gtk_container_add(GTK_CONTAINER(scrolled), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));

  Shot shot = {window, argc > 3 ? argv[3] : nullptr};
  if (shot.file != nullptr) {
    if (folvan_list_model_get_num_files(model) > 1) {
      GtkTreePath *path = gtk_tree_path_new_from_indices(1, -1);
      qel_icon_view_select_path(view, path);
      gtk_tree_path_free(path);
    }
    /* after the layout, the thumbnails made in the background and the redraws that follow */
    g_timeout_add_full(G_PRIORITY_LOW, 1500, take_shot, &shot, nullptr);
  }
  gtk_main();
  if (GTK_IS_WIDGET(window)) {
    /* the loop has ended already: its end must not be asked for again */
    g_signal_handlers_disconnect_by_func(window, (gpointer)gtk_main_quit, nullptr);
    gtk_widget_destroy(window);
  }
  g_object_unref(factory);
  g_object_unref(model);
  g_object_unref(folder);
  g_object_unref(dir);
  folvan_vfs_shutdown();
  return 0;
}
