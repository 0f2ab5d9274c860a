/*
 * Carries out side pane actions on folders and volumes: dropping files, mounting, and filling a
 * popup menu. A drop first settles on one action, asking in a menu if needed, then hands the paths
 * to the application object or, when the target is no folder, executes the target with them.
 * Volume items carry their widget and volume as object data, which the handlers read back to run
 * the operation and show a failure in a dialog.
 */
#include "gui/navigation/folvan-pane-util.h"

#include <glib/gi18n-lib.h>

#include "folvanx/folvanx-menu-provider.h"
#include "folvanx/folvanx-provider-factory.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/views/folvan-application.h"

// gtk_widget_get_toplevel() returns the topmost ancestor even when that is no window, hence the
// flag test; a widget outside a window gives NULL.
static GtkWidget *toplevel_of(GtkWidget *widget)
{
  GtkWidget *toplevel = gtk_widget_get_toplevel(widget);
  return GTK_WIDGET_TOPLEVEL(toplevel) ? toplevel : nullptr;
}

// Runs a menu of the permitted actions and returns the one picked, or 0 when none is. It relies on
// folvan_gtk_menu_run() blocking until the menu is done, because the handlers write through a
// pointer to the local variable chosen.
static GdkDragAction ask_action(GtkWidget *widget, GdkDragAction actions)
{
  static const struct {
    GdkDragAction action;
    const char *label;
  } items[] = {{GDK_ACTION_COPY, N_("_Copy Here")},
               {GDK_ACTION_MOVE, N_("_Move Here")},
               {GDK_ACTION_LINK, N_("_Link Here")}};
  GdkDragAction chosen = GdkDragAction(0);
  GtkWidget *menu = gtk_menu_new();
  for (const auto &it : items) {
    // actions is a bit mask: with COPY | LINK the Move item is left out.
    if (!(actions & it.action))
      continue;
    GtkWidget *item = gtk_menu_item_new_with_mnemonic(_(it.label));
    g_object_set_data(G_OBJECT(item), "action", GINT_TO_POINTER(it.action));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkWidget *w, GdkDragAction *out) {
                       *out = GdkDragAction(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "action")));
                     }),
                     &chosen);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_image_menu_item_new_from_stock(GTK_STOCK_CANCEL, nullptr));
  gtk_widget_show_all(menu);
  // No parent owns this menu, so its floating reference is sunk here and given up after the
  // destroy.
  g_object_ref_sink(menu);
  folvan_gtk_menu_run(GTK_MENU(menu), widget, nullptr, nullptr, 0, gtk_get_current_event_time());
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  return chosen;
}

gboolean _folvan_pane_drop(GtkWidget *widget, FolvanFile *folder, GList *path_list,
                           GdkDragAction action, GdkDragAction actions)
{
  if (folder == nullptr || path_list == nullptr)
    return FALSE;
  if (action == GDK_ACTION_ASK)
    action = ask_action(widget, actions);
  FolvanFile *target = folder;
  // The action plays no part for a target that is no folder: it is executed with the paths as its
  // arguments.
  if (!folvan_file_is_directory(target))
    return folvan_file_execute(target, gtk_widget_get_screen(widget), path_list, nullptr);
  FolvanApplication *app = folvan_application_get();
  gboolean ok = TRUE;
  FolvanVfsPath *path = folvan_file_get_path(target);
  switch (action) {
  case GDK_ACTION_COPY:
    folvan_application_copy_into(app, widget, path_list, path, nullptr);
    break;
  case GDK_ACTION_MOVE:
    folvan_application_move_into(app, widget, path_list, path, nullptr);
    break;
  case GDK_ACTION_LINK:
    folvan_application_link_into(app, widget, path_list, path, nullptr);
    break;
  // Reached with 0 after a cancelled question, or with a value that is not exactly one of the
  // three actions: nothing is started.
  default:
    ok = FALSE;
  }
  // folvan_application_get() hands out a reference, which has to be given back; path is borrowed
  // from the file and is not released.
  g_object_unref(app);
  return ok;
}

gboolean _folvan_pane_mount(GtkWidget *widget, FolvanVfsVolume *volume)
{
  // No volume, or one already mounted, needs no work and counts as success.
  if (volume == nullptr || folvan_vfs_volume_is_mounted(volume))
    return TRUE;
  GError *error = nullptr;
  if (folvan_vfs_volume_mount(volume, toplevel_of(widget), &error))
    return TRUE;
  folvan_dialogs_show_error(widget, error, _("Failed to mount \"%s\""), folvan_vfs_volume_get_name(volume));
  g_clear_error(&error);
  return FALSE;
}

// The connection is swapped, so func receives data as its first argument in place of the item. A
// NULL func leaves the item unconnected for the caller, as the volume items need.
GtkWidget *_folvan_pane_append_item(GtkWidget *menu, const gchar *label, const gchar *stock,
                                    gboolean sensitive, GCallback func, gpointer data)
{
  GtkWidget *item;
  if (stock != nullptr) {
    item = gtk_image_menu_item_new_with_mnemonic(label);
    gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item),
                                  gtk_image_new_from_stock(stock, GTK_ICON_SIZE_MENU));
  } else {
    item = gtk_menu_item_new_with_mnemonic(label);
  }
  gtk_widget_set_sensitive(item, sensitive);
  if (func != nullptr)
    g_signal_connect_swapped(item, "activate", func, data);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  gtk_widget_show(item);
  return item;
}

void _folvan_pane_append_separator(GtkWidget *menu)
{
  GtkWidget *item = gtk_separator_menu_item_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  gtk_widget_show(item);
}

// The shared signature of mount, unmount and eject, which lets volume_op() run them with one error
// path.
typedef gboolean (*VolumeOp)(FolvanVfsVolume *, gpointer, GError **);

// Runs op on the volume stored on the item. failure is a format with a single %s, filled with the
// volume's name.
static void volume_op(GtkWidget *item, VolumeOp op, const char *failure)
{
  GtkWidget *widget = GTK_WIDGET(g_object_get_data(G_OBJECT(item), "folvan-pane-widget"));
  FolvanVfsVolume *volume = FOLVAN_VFS_VOLUME(g_object_get_data(G_OBJECT(item), "folvan-pane-volume"));
  GError *error = nullptr;
  if (!op(volume, toplevel_of(widget), &error)) {
    folvan_dialogs_show_error(widget, error, failure, folvan_vfs_volume_get_name(volume));
    g_clear_error(&error);
  }
}

static void on_mount(GtkWidget *item) { volume_op(item, folvan_vfs_volume_mount, _("Failed to mount \"%s\"")); }
static void on_unmount(GtkWidget *item) { volume_op(item, folvan_vfs_volume_unmount, _("Failed to unmount \"%s\"")); }
static void on_eject(GtkWidget *item) { volume_op(item, folvan_vfs_volume_eject, _("Failed to eject \"%s\"")); }

// At most one of the two items is sensitive: an unmounted volume greys Unmount or Eject, a mounted
// one greys Mount.
void _folvan_pane_append_volume_items(GtkWidget *menu, GtkWidget *widget, FolvanVfsVolume *volume)
{
  const gboolean mounted = folvan_vfs_volume_is_mounted(volume);
  GtkWidget *items[2];
  items[0] = _folvan_pane_append_item(menu, _("_Mount Volume"), nullptr, !mounted, nullptr, nullptr);
  // Connected here without swapping, because the handler needs the item itself to find its data.
  g_signal_connect(items[0], "activate", G_CALLBACK(on_mount), nullptr);
  /* releasing needs a tool that may be missing: the item says so by being insensitive */
  const gboolean releasable = mounted && folvan_vfs_volume_is_mountable(volume);
  if (folvan_vfs_volume_is_ejectable(volume)) {
    items[1] = _folvan_pane_append_item(menu, _("E_ject Volume"), nullptr, releasable, nullptr, nullptr);
    g_signal_connect(items[1], "activate", G_CALLBACK(on_eject), nullptr);
  } else {
    items[1] = _folvan_pane_append_item(menu, _("_Unmount Volume"), nullptr, releasable, nullptr, nullptr);
    g_signal_connect(items[1], "activate", G_CALLBACK(on_unmount), nullptr);
  }
  for (GtkWidget *item : items) {
    // The widget is stored without a reference and must outlive the menu; each item holds its own
    // reference to the volume, released with the item.
    g_object_set_data(G_OBJECT(item), "folvan-pane-widget", widget);
    g_object_set_data_full(G_OBJECT(item), "folvan-pane-volume", g_object_ref(volume), g_object_unref);
  }
}

gboolean _folvan_pane_append_extension_items(GtkWidget *menu, GtkWidget *widget, FolvanFile *folder,
                                             gboolean separator_before)
{
  FolvanxProviderFactory *factory = folvanx_provider_factory_get_default();
  GList *providers = folvanx_provider_factory_list_providers(factory, FOLVANX_TYPE_MENU_PROVIDER);
  g_object_unref(factory);
  gboolean any = FALSE;
  GtkWidget *window = toplevel_of(widget);
  for (GList *p = providers; p != nullptr; p = p->next) {
    GList *actions = folvanx_menu_provider_get_folder_actions(FOLVANX_MENU_PROVIDER(p->data),
                                                              window, FOLVANX_FILE_INFO(folder));
    for (GList *a = actions; a != nullptr; a = a->next) {
      // The separator waits for the first action, so a folder without extension actions gets no
      // stray line at the end of the menu.
      if (!any && separator_before)
        _folvan_pane_append_separator(menu);
      GtkWidget *item = gtk_action_create_menu_item(GTK_ACTION(a->data));
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
      gtk_widget_show(item);
      any = TRUE;
      g_object_unref(a->data); /* the item holds the action */
    }
    g_list_free(actions);
    // The list owns a reference to each provider, so these go one by one before the list itself is
    // freed.
    g_object_unref(p->data);
  }
  g_list_free(providers);
  return any;
}
