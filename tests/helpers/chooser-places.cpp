// A file chooser dialog of the toolkit, as any other program of the desktop shows it: prints
// the names of the places in its side list, one a line, and with "--add FOLDER" first adds
// FOLDER to its bookmarks the way a person does (open the folder, press the add button).

#include <gtk/gtk.h>
#include <cstdio>
#include <cstring>

namespace
{

void spin(int ms)
{
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (g_get_monotonic_time() < end) {
    while (gtk_events_pending())
      gtk_main_iteration_do(FALSE);
    g_usleep(10 * 1000);
  }
}

void collect(GtkWidget *widget, GList **out)
{
  *out = g_list_prepend(*out, widget);
  if (GTK_IS_CONTAINER(widget)) {
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList *l = children; l != nullptr; l = l->next)
      collect(GTK_WIDGET(l->data), out);
    g_list_free(children);
  }
}

bool is_add_button(GtkWidget *widget)
{
  if (!GTK_IS_BUTTON(widget))
    return false;
  GList *inside = nullptr;
  collect(widget, &inside);
  /* an image the button holds but does not show (the theme's choice) is no child of it; the
   add button's image is a themed "list-add" */
  GtkWidget *image = nullptr;
  g_object_get(widget, "image", &image, nullptr);
  if (image != nullptr) {
    inside = g_list_prepend(inside, image);
    g_object_unref(image);
  }
  bool found = false;
  for (GList *l = inside; l != nullptr && !found; l = l->next) {
    if (!GTK_IS_IMAGE(l->data))
      continue;
    gchar *stock = nullptr, *icon = nullptr;
    g_object_get(l->data, "stock", &stock, "icon-name", &icon, nullptr);
    found = g_strcmp0(stock, GTK_STOCK_ADD) == 0 || g_strcmp0(icon, "list-add") == 0;
    GIcon *gicon = nullptr;
    g_object_get(l->data, "gicon", &gicon, nullptr);
    if (gicon != nullptr) {
      gchar *text = g_icon_to_string(gicon);
      found = found || (text != nullptr && strstr(text, "list-add") != nullptr);
      g_free(text);
      g_object_unref(gicon);
    }
    g_free(stock);
    g_free(icon);
  }
  g_list_free(inside);
  return found;
}

} // namespace

int main(int argc, char **argv)
{
  gtk_init(&argc, &argv);
  GtkWidget *dialog = gtk_file_chooser_dialog_new("Places", nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
                                                  GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, nullptr);
  gtk_widget_show(dialog);
  spin(1500);
  GList *widgets = nullptr;
  collect(dialog, &widgets);
  if (argc == 3 && strcmp(argv[1], "--add") == 0) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), argv[2]);
    spin(1000);
    bool clicked = false;
    for (GList *l = widgets; l != nullptr && !clicked; l = l->next)
      if (is_add_button(GTK_WIDGET(l->data))) {
        gtk_button_clicked(GTK_BUTTON(l->data));
        clicked = true;
      }
    if (!clicked) {
      fprintf(stderr, "no add button\n");
      return 1;
    }
    spin(1000);
  }
  /* the side list: a tree view whose second column holds the names */
  for (GList *l = widgets; l != nullptr; l = l->next) {
    if (!GTK_IS_TREE_VIEW(l->data))
      continue;
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(l->data));
    if (model == nullptr || gtk_tree_model_get_n_columns(model) < 2
        || gtk_tree_model_get_column_type(model, 1) != G_TYPE_STRING)
      continue;
    GtkTreeIter iter;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
      gchar *name = nullptr;
      gtk_tree_model_get(model, &iter, 1, &name, -1);
      if (name != nullptr)
        printf("%s\n", name);
      g_free(name);
    }
  }
  g_list_free(widgets);
  gtk_widget_destroy(dialog);
  return 0;
}
