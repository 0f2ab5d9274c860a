/*
 * Implements a location bar made of a path entry and an arrow button that drops down a menu of
 * shortcuts. Activated text or a chosen shortcut is resolved to a file: folders go out through
 * folvan_navigator_change_directory, and other files named in the entry are launched. The widget's
 * current_directory is replaced only in set_current_directory, which also refreshes the entry, so
 * the entry can be put back to it after a launch or on Escape. Property writes are routed through
 * the interface functions, so both routes share the same reference handling and notifications.
 */
#include "gui/navigation/folvan-location-entry.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <cerrno>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-file-info.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/navigation/folvan-path-entry.h"
#include "gui/navigation/folvan-shortcuts-model.h"
#include "vfs/io/folvan-vfs-volume.h"

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::FilePtr;

namespace
{

// Property ids must start above 0, which GObject reserves, so PROP_0 only holds the place.
enum { PROP_0, PROP_CURRENT_DIRECTORY, PROP_SELECTED_FILES, PROP_UI_MANAGER };
enum { RESET, N_SIGNALS };
guint signals[N_SIGNALS];

// Keys for the data attached to each shortcut item. An item carries either a file or a volume,
// never both, and shortcut_activated picks its path by which one is present.
constexpr const char kFileKey[] = "folvan-location-entry-file";
constexpr const char kVolumeKey[] = "folvan-location-entry-volume";

// Declared ahead because the type definition below names them before their bodies appear.
void navigator_init(FolvanNavigatorIface *iface);
void component_init(FolvanComponentIface *iface);
void location_bar_init(FolvanLocationBarIface *iface);

} // namespace

struct _FolvanLocationEntry {
  GtkHBox __parent__;

  FolvanFile *current_directory; /* owned, or NULL */
  GList *selected_files;         /* owned FolvanFile refs */
  GtkUIManager *ui_manager;      /* owned, or NULL */
  // Both child widgets belong to the box they are packed in, so finalize leaves them alone.
  GtkWidget *path_entry;
  GtkWidget *button;
};

struct _FolvanLocationEntryClass {
  GtkHBoxClass __parent__;

  // Default handler of the "reset" signal; class_init passes this field's offset to g_signal_new,
  // which is how the signal finds it.
  gboolean (*reset)(FolvanLocationEntry *location_entry);
};

G_DEFINE_TYPE_WITH_CODE(FolvanLocationEntry, folvan_location_entry, GTK_TYPE_HBOX,
                        G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_NAVIGATOR, navigator_init)
                            G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_COMPONENT, component_init)
                                G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_LOCATION_BAR,
                                                      location_bar_init))

namespace
{

FolvanPathEntry *path_entry(FolvanLocationEntry *location_entry)
{
  return FOLVAN_PATH_ENTRY(location_entry->path_entry);
}

/* ---- activation -------------------------------------------------------------------------- */

void go_to(FolvanLocationEntry *location_entry, FolvanFile *folder)
{
  // This only requests the move; current_directory is not written here but in
  // set_current_directory.
  folvan_navigator_change_directory(FOLVAN_NAVIGATOR(location_entry), folder);
  gtk_widget_grab_focus(location_entry->path_entry);
  // Grabbing the focus may select the whole text. Putting the cursor at the end drops that
  // selection, so further typing extends the path instead of replacing it.
  gtk_editable_set_position(GTK_EDITABLE(location_entry->path_entry), -1);
}

// After the path entry's own handler, which accepts an inline completion first.
void path_entry_activated(GtkEntry *, FolvanLocationEntry *location_entry)
{
  FolvanFile *file = folvan_path_entry_get_current_file(path_entry(location_entry));
  if (file == nullptr) {
    // Nothing by that name: say so and leave the text for the user to correct.
    const gchar *text = gtk_entry_get_text(GTK_ENTRY(location_entry->path_entry));
    // The path entry reports a missing file only as null, without an error, so one is made up here
    // for the dialog to show.
    ErrorPtr error(g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_NOENT, g_strerror(ENOENT)));
    folvan_dialogs_show_error(location_entry, error.get(), _("Failed to open \"%s\""), text);
    return;
  }
  // The pointer is borrowed from the path entry, whose current file can be replaced during
  // navigation. This reference keeps the file alive until the function returns.
  FilePtr keep = folvan::ref_object(file);
  if (folvan_file_is_directory(file)) {
    go_to(location_entry, file);
    return;
  }
  ErrorPtr error;
  if (!folvan_file_launch(file, location_entry, error.out()))
    folvan_dialogs_show_error(location_entry, error.get(), _("Failed to launch \"%s\""),
                              folvan_file_get_display_name(file));
  // Runs whether or not the launch worked: the entry goes back to the current folder, since
  // opening a document does not change the location.
  folvan_path_entry_set_current_file(path_entry(location_entry), location_entry->current_directory);
}

void path_entry_popup_folder_menu(FolvanPathEntry *, FolvanLocationEntry *location_entry)
{
  folvan_navigator_popup_folder_menu(FOLVAN_NAVIGATOR(location_entry));
}

/* ---- the shortcuts menu ------------------------------------------------------------------ */

void shortcut_activated(GtkWidget *item, FolvanLocationEntry *location_entry)
{
  // Holds the file for the whole handler. For a volume item there is no file yet; it is filled in
  // below from the mount point.
  FilePtr file = folvan::ref_object(FOLVAN_FILE(g_object_get_data(G_OBJECT(item), kFileKey)));
  auto *volume = static_cast<FolvanVfsVolume *>(g_object_get_data(G_OBJECT(item), kVolumeKey));
  if (volume != nullptr) {
    GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(location_entry));
    ErrorPtr error;
    // The mount is attempted only when needed, and a failure ends here with the location
    // unchanged. A volume that is already mounted goes straight on to its mount point.
    if (!folvan_vfs_volume_is_mounted(volume) &&
        !folvan_vfs_volume_mount(volume, toplevel, error.out())) {
      folvan_dialogs_show_error(location_entry, error.get(), _("Failed to mount \"%s\""),
                                folvan_vfs_volume_get_name(volume));
      return;
    }
    FolvanVfsPath *mount_point = folvan_vfs_volume_get_mount_point(volume);
    if (mount_point != nullptr)
      file.reset(folvan_file_get_for_path(mount_point, error.out()));
    // Reached with no file when the volume has no mount point or when no file could be made for
    // it; either way there is nowhere to go.
    if (!file) {
      folvan_dialogs_show_error(location_entry, error.get(),
                                _("Failed to determine the mount point for %s"),
                                folvan_vfs_volume_get_name(volume));
      return;
    }
  }
  // A shortcut to something other than a folder is ignored here, unlike in path_entry_activated,
  // which launches it.
  if (file && folvan_file_is_directory(file.get()))
    folvan_navigator_change_directory(FOLVAN_NAVIGATOR(location_entry), file.get());
}

GtkWidget *shortcut_item(FolvanLocationEntry *location_entry, FolvanIconFactory *factory,
                         GtkTreeModel *model, GtkTreeIter *iter, gint icon_size)
{
  FolvanFile *file = nullptr;
  FolvanVfsVolume *volume = nullptr;
  gtk_tree_model_get(model, iter, FOLVAN_SHORTCUTS_MODEL_COLUMN_FILE, &file,
                     FOLVAN_SHORTCUTS_MODEL_COLUMN_VOLUME, &volume, -1);
  // gtk_tree_model_get hands out a new reference for each object it returns. This owner drops the
  // file's on every return path; the volume's is passed on to the menu item below.
  FilePtr file_owner(file);
  // A row with neither a file nor a volume stands for a separator, which gets no data and no
  // handler.
  if (file == nullptr && volume == nullptr)
    return gtk_separator_menu_item_new();

  GtkWidget *item = nullptr;
  GdkPixbuf *icon = nullptr;
  // The volume is tested first, so a row that has both is treated as a volume and its file is
  // dropped by file_owner.
  if (volume != nullptr) {
    item = gtk_image_menu_item_new_with_label(folvan_vfs_volume_get_name(volume));
    const gchar *name = folvan_vfs_volume_lookup_icon_name(
        volume, folvan_icon_factory_get_icon_theme(factory));
    icon = folvan_icon_factory_load_icon_at_size(factory, name, icon_size, TRUE);
    // Gives the item the reference obtained from the model, so no extra g_object_ref is taken; it
    // is released along with the item.
    g_object_set_data_full(G_OBJECT(item), kVolumeKey, volume, g_object_unref);
  } else {
    item = gtk_image_menu_item_new_with_label(folvan_file_get_display_name(file));
    icon = folvan_icon_factory_load_file_icon_at_size(factory, file,
                                                      FOLVAN_FILE_ICON_STATE_DEFAULT, icon_size);
    // Takes a second reference, because file_owner releases the first when this function returns.
    g_object_set_data_full(G_OBJECT(item), kFileKey, g_object_ref(file), g_object_unref);
  }
  // The image keeps its own reference to the pixbuf, so the one from the icon factory can be
  // dropped right after.
  gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), gtk_image_new_from_pixbuf(icon));
  if (icon != nullptr)
    g_object_unref(icon);
  g_signal_connect(item, "activate", G_CALLBACK(shortcut_activated), location_entry);
  return item;
}

// Below the location entry, or above it when the monitor has no room below.
void position_menu(GtkMenu *menu, gint *x, gint *y, gboolean *push_in, gpointer data)
{
  GtkWidget *widget = GTK_WIDGET(data);
  GtkRequisition request;
  // The menu's height decides which side it opens on, so its size must be known before the
  // position is worked out.
  gtk_widget_size_request(GTK_WIDGET(menu), &request);
  gdk_window_get_origin(widget->window, x, y);
  // A widget without its own window reports its parent's window, so the origin must be shifted by
  // the widget's place inside it.
  if (GTK_WIDGET_NO_WINDOW(widget)) {
    *x += widget->allocation.x;
    *y += widget->allocation.y;
  }
  GdkScreen *screen = gtk_widget_get_screen(widget);
  GdkRectangle monitor;
  gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_point(screen, *x, *y),
                                  &monitor);
  // On a monitor covering y 0 to 1080, a bar at y 1000 with height 30 and a menu of height 200
  // would reach 1230, so the menu opens above at 800. With the bar at 100 it would end at 330, so
  // it opens below at 130.
  if (*y + widget->allocation.height + request.height > monitor.y + monitor.height)
    *y -= request.height;
  else
    *y += widget->allocation.height;
  *x = CLAMP(*x, monitor.x, MAX(monitor.x, monitor.x + monitor.width - request.width));
  *push_in = TRUE;
}

void button_toggled(GtkToggleButton *button, FolvanLocationEntry *location_entry)
{
  // Releasing the button also emits "toggled", including the release at the end of this function,
  // so only the pressed state opens a menu.
  if (!gtk_toggle_button_get_active(button))
    return;
  gint width = 16, height = 16;
  gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &width, &height);
  FolvanIconFactory *factory = folvan_icon_factory_get_default();
  FolvanShortcutsModel *model = folvan_shortcuts_model_get_default();
  // The menu is built afresh on each press, so it shows the rows the model has at that moment.
  GtkWidget *menu = gtk_menu_new();
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(model), &iter); ok;
       ok = gtk_tree_model_iter_next(GTK_TREE_MODEL(model), &iter))
    gtk_menu_shell_append(GTK_MENU_SHELL(menu),
                          shortcut_item(location_entry, factory, GTK_TREE_MODEL(model), &iter,
                                        MAX(width, height)));
  // Each item holds its own file or volume, so the model and the factory are not needed while the
  // menu is open.
  g_object_unref(model);
  g_object_unref(factory);
  gtk_widget_show_all(menu);
  const gint border = gtk_container_get_border_width(GTK_CONTAINER(location_entry));
  // Makes the menu as wide as the bar inside its border: an allocation of 400 with a border of 5
  // gives 390. The -1 leaves the height to the menu's contents.
  gtk_widget_set_size_request(menu, GTK_WIDGET(location_entry)->allocation.width - 2 * border, -1);
  // The first item is selected once the menu is up, so that the keys work at once.
  g_signal_connect(menu, "map", G_CALLBACK(+[](GtkMenuShell *shell, gpointer) {
                     gtk_menu_shell_select_first(shell, FALSE);
                   }),
                   nullptr);
  // The button stays pressed while the menu runs.
  g_object_ref_sink(menu);
  folvan_gtk_menu_run(GTK_MENU(menu), location_entry, position_menu, location_entry, 0,
                      gtk_get_current_event_time());
  // The reference taken before the run keeps the pointer valid until here. Destroying first takes
  // the menu's items apart, and the unref then lets go of the menu itself.
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  // Calls this handler again through "toggled"; that nested call returns at the check at the top.
  gtk_toggle_button_set_active(button, FALSE);
}

/* ---- interfaces -------------------------------------------------------------------------- */

FolvanFile *get_current_directory(FolvanNavigator *navigator)
{
  // Borrowed, like the results of the other interface getters here; a caller that keeps the object
  // must take its own reference.
  return FOLVAN_LOCATION_ENTRY(navigator)->current_directory;
}

void set_current_directory(FolvanNavigator *navigator, FolvanFile *directory)
{
  FolvanLocationEntry *location_entry = FOLVAN_LOCATION_ENTRY(navigator);
  // The new folder is referenced before the old one is released, so passing the folder already
  // held cannot free it midway. NULL is accepted and leaves no current folder.
  if (directory != nullptr)
    g_object_ref(directory);
  if (location_entry->current_directory != nullptr)
    g_object_unref(location_entry->current_directory);
  location_entry->current_directory = directory;
  // Comes after the field is updated and before the notification, so listeners find the field and
  // the entry already in agreement.
  folvan_path_entry_set_current_file(path_entry(location_entry), directory);
  g_object_notify(G_OBJECT(location_entry), "current-directory");
}

void navigator_init(FolvanNavigatorIface *iface)
{
  iface->get_current_directory = get_current_directory;
  iface->set_current_directory = set_current_directory;
}

GList *get_selected_files(FolvanComponent *component)
{
  return FOLVAN_LOCATION_ENTRY(component)->selected_files;
}

void set_selected_files(FolvanComponent *component, GList *files)
{
  FolvanLocationEntry *location_entry = FOLVAN_LOCATION_ENTRY(component);
  // Copied before the old list is freed, since the caller may pass the very list that
  // get_selected_files returned.
  GList *copy = folvan_file_list_copy(files);
  folvan_file_list_free(location_entry->selected_files);
  location_entry->selected_files = copy;
  g_object_notify(G_OBJECT(location_entry), "selected-files");
}

GtkUIManager *get_ui_manager(FolvanComponent *component)
{
  return FOLVAN_LOCATION_ENTRY(component)->ui_manager;
}

void set_ui_manager(FolvanComponent *component, GtkUIManager *ui_manager)
{
  FolvanLocationEntry *location_entry = FOLVAN_LOCATION_ENTRY(component);
  // Same order as in set_current_directory: reference the new manager first, then release the old
  // one.
  if (ui_manager != nullptr)
    g_object_ref(ui_manager);
  if (location_entry->ui_manager != nullptr)
    g_object_unref(location_entry->ui_manager);
  location_entry->ui_manager = ui_manager;
  g_object_notify(G_OBJECT(location_entry), "ui-manager");
}

void component_init(FolvanComponentIface *iface)
{
  iface->get_selected_files = get_selected_files;
  iface->set_selected_files = set_selected_files;
  iface->get_ui_manager = get_ui_manager;
  iface->set_ui_manager = set_ui_manager;
}

gboolean accept_focus(FolvanLocationBar *bar, const gchar *initial_text)
{
  FolvanLocationEntry *location_entry = FOLVAN_LOCATION_ENTRY(bar);
  GtkEditable *editable = GTK_EDITABLE(location_entry->path_entry);
  gtk_widget_grab_focus(location_entry->path_entry);
  // With initial text, the cursor goes to the end so that typing carries on from it. Without, the
  // present text is selected, so the first key typed replaces it.
  if (initial_text != nullptr) {
    gtk_entry_set_text(GTK_ENTRY(location_entry->path_entry), initial_text);
    gtk_editable_set_position(editable, -1);
  } else {
    gtk_editable_select_region(editable, 0, -1);
  }
  return TRUE;
}

void location_bar_init(FolvanLocationBarIface *iface)
{
  iface->accept_focus = accept_focus;
}

} // namespace

/* ---- class ------------------------------------------------------------------------------- */

static gboolean folvan_location_entry_reset(FolvanLocationEntry *location_entry)
{
  // Discards whatever was typed by loading the current folder again, then selects it all, ready to
  // be overwritten.
  folvan_path_entry_set_current_file(path_entry(location_entry), location_entry->current_directory);
  gtk_editable_select_region(GTK_EDITABLE(location_entry->path_entry), 0, -1);
  // TRUE marks the signal as handled, which makes the accumulator stop the emission.
  return TRUE;
}

static void folvan_location_entry_get_property(GObject *object, guint prop_id, GValue *value,
                                               GParamSpec *pspec)
{
  FolvanLocationEntry *location_entry = FOLVAN_LOCATION_ENTRY(object);
  switch (prop_id) {
  case PROP_CURRENT_DIRECTORY:
    g_value_set_object(value, location_entry->current_directory);
    break;
  case PROP_SELECTED_FILES:
    g_value_set_boxed(value, location_entry->selected_files);
    break;
  case PROP_UI_MANAGER:
    g_value_set_object(value, location_entry->ui_manager);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_location_entry_set_property(GObject *object, guint prop_id,
                                               const GValue *value, GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_CURRENT_DIRECTORY:
    // Goes through the interface, so g_object_set does the same work as a direct call. The setter
    // notifies as well, but GObject merges repeated notifications of one property while it is
    // being set.
    folvan_navigator_set_current_directory(FOLVAN_NAVIGATOR(object),
                                           FOLVAN_FILE(g_value_get_object(value)));
    break;
  case PROP_SELECTED_FILES:
    folvan_component_set_selected_files(FOLVAN_COMPONENT(object),
                                        static_cast<GList *>(g_value_get_boxed(value)));
    break;
  case PROP_UI_MANAGER:
    folvan_component_set_ui_manager(FOLVAN_COMPONENT(object),
                                    GTK_UI_MANAGER(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_location_entry_finalize(GObject *object)
{
  FolvanLocationEntry *location_entry = FOLVAN_LOCATION_ENTRY(object);
  if (location_entry->current_directory != nullptr)
    g_object_unref(location_entry->current_directory);
  if (location_entry->ui_manager != nullptr)
    g_object_unref(location_entry->ui_manager);
  folvan_file_list_free(location_entry->selected_files);
  // The parent's finalize must come last, because it leads to the instance memory being freed.
  G_OBJECT_CLASS(folvan_location_entry_parent_class)->finalize(object);
}

static void folvan_location_entry_init(FolvanLocationEntry *location_entry)
{
  gtk_box_set_spacing(GTK_BOX(location_entry), 0);
  // Gives the path entry and the arrow button the same height. The group is kept alive by its
  // widgets, so the local reference is dropped at the end.
  GtkSizeGroup *group = gtk_size_group_new(GTK_SIZE_GROUP_VERTICAL);

  location_entry->path_entry = folvan_path_entry_new();
  g_signal_connect_after(location_entry->path_entry, "activate",
                         G_CALLBACK(path_entry_activated), location_entry);
  g_signal_connect(location_entry->path_entry, "popup-folder-menu",
                   G_CALLBACK(path_entry_popup_folder_menu), location_entry);
  gtk_size_group_add_widget(group, location_entry->path_entry);
  gtk_box_pack_start(GTK_BOX(location_entry), location_entry->path_entry, TRUE, TRUE, 0);
  gtk_widget_show(location_entry->path_entry);

  location_entry->button = gtk_toggle_button_new();
  // A mouse click on the arrow does not take the keyboard focus away from where it was.
  gtk_button_set_focus_on_click(GTK_BUTTON(location_entry->button), FALSE);
  gtk_widget_set_tooltip_text(location_entry->button, _("Shortcuts"));
  g_signal_connect(location_entry->button, "toggled", G_CALLBACK(button_toggled), location_entry);
  GtkWidget *arrow = gtk_arrow_new(GTK_ARROW_DOWN, GTK_SHADOW_NONE);
  gtk_container_add(GTK_CONTAINER(location_entry->button), arrow);
  gtk_size_group_add_widget(group, location_entry->button);
  gtk_box_pack_start(GTK_BOX(location_entry), location_entry->button, FALSE, FALSE, 0);
  gtk_widget_show_all(location_entry->button);
  g_object_unref(group);
}

static void folvan_location_entry_class_init(FolvanLocationEntryClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_location_entry_get_property;
  object_class->set_property = folvan_location_entry_set_property;
  object_class->finalize = folvan_location_entry_finalize;
  klass->reset = folvan_location_entry_reset;

  // These properties are declared by the implemented interfaces; overriding ties each to a local
  // id, and the names must match the interfaces' own.
  g_object_class_override_property(object_class, PROP_CURRENT_DIRECTORY, "current-directory");
  g_object_class_override_property(object_class, PROP_SELECTED_FILES, "selected-files");
  g_object_class_override_property(object_class, PROP_UI_MANAGER, "ui-manager");

  // G_SIGNAL_ACTION is what allows a key binding to emit the signal, and RUN_LAST runs the class
  // handler after ordinary handlers. One of those can return TRUE to keep the default reset from
  // running.
  signals[RESET] = g_signal_new("reset", G_TYPE_FROM_CLASS(klass),
                                GSignalFlags(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
                                G_STRUCT_OFFSET(FolvanLocationEntryClass, reset),
                                g_signal_accumulator_true_handled, nullptr, nullptr,
                                G_TYPE_BOOLEAN, 0);
  // Binds Escape without modifiers. GTK passes a key the focused widget leaves unhandled up to its
  // parents, so this also works while the cursor is in the path entry.
  gtk_binding_entry_add_signal(gtk_binding_set_by_class(klass), GDK_Escape, GdkModifierType(0),
                               "reset", 0);
}

/* ---- public ------------------------------------------------------------------------------ */

GtkWidget *folvan_location_entry_get_path_entry(FolvanLocationEntry *location_entry)
{
  g_return_val_if_fail(FOLVAN_IS_LOCATION_ENTRY(location_entry), nullptr);
  // Borrowed: the widget stays owned by the location entry, so callers must not unref it.
  return location_entry->path_entry;
}

GtkWidget *folvan_location_entry_get_shortcuts_button(FolvanLocationEntry *location_entry)
{
  g_return_val_if_fail(FOLVAN_IS_LOCATION_ENTRY(location_entry), nullptr);
  return location_entry->button;
}
