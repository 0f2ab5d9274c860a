/*
 * Turns a drop into one GDK action by way of a popup menu. Each built-in item carries its action
 * as object data, and activating it writes that action through a pointer handed in by the caller,
 * which is the only channel for the answer. The asking function points it at a local variable,
 * runs the menu until it closes and then reads the variable, so a dismissed menu or an extension's
 * item leaves it at 0. Extension items work through their own GtkAction instead.
 */
#include "gui/dialogs/folvan-dnd.h"

#include <glib/gi18n.h>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-menu-provider.h"
#include "folvanx/folvanx-provider-factory.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/model/folvan-icon-factory.h"

namespace
{

void on_item(GtkWidget *item, GdkDragAction *action_return)
{
  *action_return =
      GdkDragAction(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "folvan-dnd-action")));
}

GtkWidget *action_item(GtkWidget *widget, const gchar *label, const gchar *icon_name,
                       GdkDragAction action, GdkDragAction *action_return)
{
  GtkWidget *item = gtk_image_menu_item_new_with_mnemonic(label);
  if (icon_name != nullptr) {
    // The factory belongs to the icon theme of the widget's screen, so the pictures match the
    // display on which the menu opens.
    folvan::ObjectPtr<FolvanIconFactory> factory(folvan_icon_factory_get_for_icon_theme(
        gtk_icon_theme_get_for_screen(gtk_widget_get_screen(widget))));
    // Stays at 16 pixels if GTK cannot tell the menu icon size.
    gint size = 16;
    gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &size, nullptr);
    folvan::ObjectPtr<GdkPixbuf> icon(
        folvan_icon_factory_load_icon_at_size(factory.get(), icon_name, size, FALSE));
    if (icon)
      gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item),
                                    gtk_image_new_from_pixbuf(icon.get()));
  }
  // The action is stored in the pointer value itself, so there is nothing to allocate or free with
  // the item.
  g_object_set_data(G_OBJECT(item), "folvan-dnd-action", GINT_TO_POINTER(action));
  g_signal_connect(item, "activate", G_CALLBACK(on_item), action_return);
  return item;
}

/* New list of new references to the dropped files, or nullptr when one is not known yet
 * (extensions get only files the program has already met). */
GList *known_files(GList *path_list)
{
  GList *files = nullptr;
  for (GList *lp = path_list; lp != nullptr; lp = lp->next) {
    FolvanFile *file = folvan_file_cache_lookup(static_cast<FolvanVfsPath *>(lp->data));
    if (file == nullptr) {
      // One unknown path gives up the whole list. With three files of which the second is unknown,
      // the reference to the first is dropped again and the extensions are offered nothing, rather
      // than a partial selection.
      g_list_free_full(files, g_object_unref);
      return nullptr;
    }
    files = g_list_prepend(files, g_object_ref(file));
  }
  // Prepending keeps each insertion cheap; the reversal restores the order of the drop.
  return g_list_reverse(files);
}

void add_extension_actions(GtkWidget *menu, GtkWidget *widget, FolvanFile *folder,
                           GList *path_list)
{
  GtkWidget *toplevel = gtk_widget_get_toplevel(widget);
  if (toplevel == nullptr || !GTK_IS_WINDOW(toplevel) || path_list == nullptr)
    return;
  GList *files = known_files(path_list);
  if (files == nullptr)
    return;
  folvan::ObjectPtr<FolvanxProviderFactory> factory(folvanx_provider_factory_get_default());
  GList *providers =
      folvanx_provider_factory_list_providers(factory.get(), FOLVANX_TYPE_MENU_PROVIDER);
  // Remembers whether some provider supplied an item, so that the closing separator is not added
  // after an empty section.
  gboolean added = FALSE;
  for (GList *lp = providers; lp != nullptr; lp = lp->next) {
    GList *actions = folvanx_menu_provider_get_dnd_actions(
        FOLVANX_MENU_PROVIDER(lp->data), toplevel, FOLVANX_FILE_INFO(folder), files);
    for (GList *ap = actions; ap != nullptr; ap = ap->next) {
      // The new item keeps the action alive for itself, which is why the list's references can be
      // released right after the loop.
      gtk_menu_shell_append(GTK_MENU_SHELL(menu),
                            gtk_action_create_menu_item(GTK_ACTION(ap->data)));
      added = TRUE;
    }
    g_list_free_full(actions, g_object_unref);
  }
  g_list_free_full(providers, g_object_unref);
  g_list_free_full(files, g_object_unref);
  if (added)
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

} // namespace

GtkWidget *folvan_dnd_menu_new(GtkWidget *widget, FolvanFile *folder, GList *path_list,
                               GdkDragAction actions, GdkDragAction *action_return)
{
  g_return_val_if_fail(GTK_IS_WIDGET(widget), nullptr);
  g_return_val_if_fail(FOLVAN_IS_FILE(folder), nullptr);
  g_return_val_if_fail(action_return != nullptr, nullptr);
  static const struct {
    GdkDragAction action;
    const char *label;
    const char *icon_name;
  } items[] = {{GDK_ACTION_COPY, N_("_Copy here"), "stock_folder-copy"},
               {GDK_ACTION_MOVE, N_("_Move here"), "stock_folder-move"},
               {GDK_ACTION_LINK, N_("_Link here"), nullptr}};
  *action_return = GdkDragAction(0);
  GtkWidget *menu = gtk_menu_new();
  // The allowed actions are a bit mask: with copy and link set, the loop adds two items and leaves
  // out "Move here".
  for (const auto &it : items)
    if (actions & it.action)
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), action_item(widget, _(it.label), it.icon_name,
                                                              it.action, action_return));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  add_extension_actions(menu, widget, folder, path_list);
  GtkWidget *cancel = gtk_image_menu_item_new_from_stock(GTK_STOCK_CANCEL, nullptr);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), cancel);
  gtk_widget_show_all(menu);
  return menu;
}

GdkDragAction folvan_dnd_ask(GtkWidget *widget, FolvanFile *folder, GList *path_list,
                             guint32 time, GdkDragAction actions)
{
  g_return_val_if_fail(GTK_IS_WIDGET(widget), GdkDragAction(0));
  g_return_val_if_fail(FOLVAN_IS_FILE(folder), GdkDragAction(0));
  GdkDragAction chosen = GdkDragAction(0);
  GtkWidget *menu = folvan_dnd_menu_new(widget, folder, path_list, actions, &chosen);
  // Takes over the floating reference, so that the menu is still a valid object between its
  // destruction and the final unref.
  g_object_ref_sink(menu);
  gtk_menu_set_screen(GTK_MENU(menu), gtk_widget_get_screen(widget));
  folvan_gtk_menu_run(GTK_MENU(menu), widget, nullptr, nullptr, 3, time);
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  return chosen;
}
