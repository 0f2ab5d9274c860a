// The "Open With:" button. It shows the type's default and reads it again whenever the file
// announces a change, which is what a new default set here or in the chooser dialog does.

#include "gui/dialogs/folvan-chooser-button.h"

#include <glib/gi18n-lib.h>
#include <string>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-chooser-dialog.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/model/folvan-icon-factory.h"
#include "vfs/apps/folvan-vfs-mime-database-apps.h"
#include "vfs/mime/folvan-vfs-mime-database.h"

using folvan::CharPtr;
using folvan::ErrorPtr;

// Keeps a button's icon, label and tooltip in step with the default application of one file's
// type. The file setter moves a "changed" handler from the old file to the new one, and that
// handler is update(), which reads the default from the database afresh and caches nothing.
// Pressing the button leads to a menu, or straight to the modal dialog when the type has no
// default yet. A choice in the menu writes the database and then goes through
// _folvan_chooser_announce_default(), so the display is refreshed by the file's signal and not by
// the menu handler.
struct _FolvanChooserButton {
  GtkHBox __parent__;
  FolvanFile *file;                 /* owned, or NULL */
  FolvanVfsMimeDatabase *database;  /* owned */
  GtkWidget *button;                /* borrowed children */
  GtkWidget *image;
  GtkWidget *label;
};

struct _FolvanChooserButtonClass {
  GtkHBoxClass __parent__;
};

// GObject reserves id 0, so the real property starts at 1 and props[0] stays NULL.
enum { PROP_0, PROP_FILE, N_PROPS };
static GParamSpec *props[N_PROPS];

G_DEFINE_TYPE(FolvanChooserButton, folvan_chooser_button, GTK_TYPE_HBOX)

namespace {

// Icon lookup callback with the theme as its user data. It has to be the theme the factory loads
// from, or a name could be found here and be absent there.
gboolean has_icon(const gchar *name, gpointer theme)
{
  return gtk_icon_theme_has_icon(GTK_ICON_THEME(theme), name);
}

/* New reference: the menu-size image of application, or NULL. */
GdkPixbuf *menu_icon(GtkWidget *widget, FolvanVfsMimeApplication *application)
{
  GtkIconTheme *theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(widget));
  folvan::ObjectPtr<FolvanIconFactory> factory(folvan_icon_factory_get_for_icon_theme(theme));
  const gchar *name = folvan_vfs_mime_handler_lookup_icon_name(
      FOLVAN_VFS_MIME_HANDLER(application), has_icon,
      folvan_icon_factory_get_icon_theme(factory.get()));
  if (name == nullptr)
    return nullptr;
  // 16 stands should the lookup fail, since GTK then leaves size alone.
  gint size = 16;
  gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &size, nullptr);
  return folvan_icon_factory_load_icon_at_size(factory.get(), name, size, FALSE);
}

// Needs a file: update() calls it after its early return for NULL.
std::string description(FolvanChooserButton *button)
{
  return folvan_vfs_mime_info_get_comment(folvan_file_get_mime_info(button->file));
}

// Runs from init, from the setter and as the file's "changed" handler, so it builds the display
// from scratch for three states: no file, a type without default, a type with one.
void update(FolvanChooserButton *button)
{
  // Cleared up front because the two paths without an application set no image and would otherwise
  // keep the previous icon.
  gtk_image_clear(GTK_IMAGE(button->image));
  gtk_widget_set_sensitive(button->button, button->file != nullptr);
  if (button->file == nullptr) {
    gtk_label_set_text(GTK_LABEL(button->label), "");
    return;
  }
  folvan::MimeApplicationPtr application(folvan_vfs_mime_database_get_default_application(
      button->database, folvan_file_get_mime_info(button->file)));
  if (application) {
    folvan::ObjectPtr<GdkPixbuf> icon(menu_icon(GTK_WIDGET(button), application.get()));
    gtk_image_set_from_pixbuf(GTK_IMAGE(button->image), icon.get());
    gtk_label_set_attributes(GTK_LABEL(button->label), nullptr);
    // Set as plain text, so a name holding < or & shows literally; the placeholder below is markup
    // for the sake of its italics.
    gtk_label_set_text(GTK_LABEL(button->label),
                       folvan_vfs_mime_handler_get_name(FOLVAN_VFS_MIME_HANDLER(application.get())));
  } else {
    CharPtr markup(g_markup_printf_escaped("<i>%s</i>", _("No application selected")));
    gtk_label_set_markup(GTK_LABEL(button->label), markup.get());
  }
  CharPtr tip(g_strdup_printf(
      _("The selected application is used to open this and other files of type \"%s\"."),
      description(button).c_str()));
  gtk_widget_set_tooltip_text(button->button, tip.get());
}

// With "open" FALSE the dialog picks a default without launching anything. gtk_dialog_run() blocks
// in a nested main loop, and the dialog's own response handler has dealt with the choice by the
// time it returns, so the result is not looked at here.
void run_dialog(FolvanChooserButton *button)
{
  GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(button));
  GtkWidget *dialog = GTK_WIDGET(g_object_new(FOLVAN_TYPE_CHOOSER_DIALOG, "file", button->file,
                                              "open", FALSE, "modal", TRUE, NULL));
  // gtk_widget_get_toplevel() gives the topmost ancestor even when the button sits in no window,
  // hence the second test.
  if (GTK_IS_WINDOW(toplevel) && gtk_widget_is_toplevel(toplevel))
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(toplevel));
  gtk_window_set_screen(GTK_WINDOW(dialog), gtk_widget_get_screen(GTK_WIDGET(button)));
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

void other_activated(GtkWidget *, FolvanChooserButton *button)
{
  run_dialog(button);
}

// Success needs no update() here: announcing makes the file signal a change once the database
// reports the new default, or after a time limit. On failure nothing is announced, the display
// stays as it was and error carries the reason.
void application_activated(GtkWidget *item, FolvanChooserButton *button)
{
  auto *application = static_cast<FolvanVfsMimeApplication *>(
      g_object_get_data(G_OBJECT(item), "folvan-application"));
  if (button->file == nullptr || application == nullptr)
    return;
  ErrorPtr error;
  if (folvan_vfs_mime_database_set_default_application(
          button->database, folvan_file_get_mime_info(button->file), application, error.out()))
    _folvan_chooser_announce_default(button->file, application);
  else
    folvan_dialogs_show_error(button, error.get(), _("Failed to set default application for \"%s\""),
                              folvan_file_get_display_name(button->file));
}

/* The menu's top-left corner on the button's; moved up to end at the button's bottom when it
 * would pass the monitor's. */
void position_menu(GtkMenu *menu, gint *x, gint *y, gboolean *push_in, gpointer data)
{
  GtkWidget *widget = GTK_WIDGET(data);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  // A GtkButton draws in its parent's window, so this is that window's origin, and the allocation
  // offset has to be added to reach the button's own corner.
  gdk_window_get_origin(gtk_widget_get_window(widget), x, y);
  *x += allocation.x;
  *y += allocation.y;
  GtkRequisition req;
  gtk_widget_size_request(GTK_WIDGET(menu), &req);
  GdkScreen *screen = gtk_widget_get_screen(widget);
  GdkRectangle monitor;
  gdk_screen_get_monitor_geometry(
      screen, gdk_screen_get_monitor_at_window(screen, gtk_widget_get_window(widget)), &monitor);
  // Both sides are in root coordinates. On a monitor spanning 0 to 768, a button at y 700 with
  // height 30 and a menu of 200 would end at 900, so y becomes 700 + 30 - 200 = 530 and the menu
  // ends at 730, the button's bottom.
  if (*y + req.height > monitor.y + monitor.height)
    *y = *y + allocation.height - req.height;
  *push_in = TRUE;
}

void pressed(GtkWidget *, FolvanChooserButton *button)
{
  if (button->file == nullptr)
    return;
  GtkWidget *menu = _folvan_chooser_button_build_menu(button);
  // The file was checked above, so NULL here stands for a type without default, and the full
  // dialog takes the menu's place.
  if (menu == nullptr) {
    run_dialog(button);
    return;
  }
  GtkAllocation allocation;
  gtk_widget_get_allocation(button->button, &allocation);
  // The menu asks for the button's width; -1 leaves the height to its items.
  gtk_widget_set_size_request(menu, allocation.width, -1);
  gtk_menu_set_screen(GTK_MENU(menu), gtk_widget_get_screen(GTK_WIDGET(button)));
  // Sinking the floating reference makes this code the menu's owner. "selection-done" comes after
  // the chosen item's "activate", so the items and their applications are still alive while the
  // handler runs.
  g_object_ref_sink(menu);
  g_signal_connect(menu, "selection-done", G_CALLBACK(g_object_unref), nullptr);
  gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, position_menu, button->button, 0,
                 gtk_get_current_event_time());
}

} // namespace

// The list holds a reference to each application and each item takes another, so the list can be
// freed before the menu is used. The handlers get the button as a bare pointer, so the menu must
// not outlive it.
GtkWidget *_folvan_chooser_button_build_menu(FolvanChooserButton *button)
{
  g_return_val_if_fail(FOLVAN_IS_CHOOSER_BUTTON(button), NULL);
  if (button->file == nullptr)
    return nullptr;
  FolvanVfsMimeInfo *info = folvan_file_get_mime_info(button->file);
  folvan::MimeApplicationPtr fallback(
      folvan_vfs_mime_database_get_default_application(button->database, info));
  if (!fallback)
    return nullptr;
  GList *applications = folvan_vfs_mime_database_get_applications(button->database, info);
  /* the default first, once */
  GList *found = g_list_find_custom(applications, fallback.get(), [](gconstpointer a, gconstpointer b) {
    // Compared with the equality function and not by pointer, as the default and the list's entry
    // may be separate objects for one application.
    return folvan_vfs_mime_application_equal(a, b) ? 0 : 1;
  });
  if (found != nullptr) {
    // Unlinking keeps the node and its reference, and joining puts it in front: [A, B, C] with
    // default B becomes [B, A, C]. If it was the sole entry, the rest is an empty list, which
    // g_list_concat() accepts.
    applications = g_list_remove_link(applications, found);
    applications = g_list_concat(found, applications);
  } else {
    // A default missing from the list goes in with a reference of its own, because fallback gives
    // up one and the freeing of the list another.
    applications = g_list_prepend(applications, g_object_ref(fallback.get()));
  }

  GtkWidget *menu = gtk_menu_new();
  for (GList *l = applications; l != nullptr; l = l->next) {
    auto *application = static_cast<FolvanVfsMimeApplication *>(l->data);
    GtkWidget *item = gtk_image_menu_item_new_with_label(
        folvan_vfs_mime_handler_get_name(FOLVAN_VFS_MIME_HANDLER(application)));
    g_object_set_data_full(G_OBJECT(item), "folvan-application", g_object_ref(application),
                           g_object_unref);
    folvan::ObjectPtr<GdkPixbuf> icon(menu_icon(GTK_WIDGET(button), application));
    if (icon)
      gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), gtk_image_new_from_pixbuf(icon.get()));
    g_signal_connect(item, "activate", G_CALLBACK(application_activated), button);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  g_list_free_full(applications, g_object_unref);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  GtkWidget *other = gtk_menu_item_new_with_mnemonic(_("_Other Application..."));
  g_signal_connect(other, "activate", G_CALLBACK(other_activated), button);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), other);
  gtk_widget_show_all(menu);
  return menu;
}

static void folvan_chooser_button_get_property(GObject *object, guint prop_id, GValue *value,
                                               GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_FILE:
    g_value_set_object(value, FOLVAN_CHOOSER_BUTTON(object)->file);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_chooser_button_set_property(GObject *object, guint prop_id, const GValue *value,
                                               GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_FILE:
    folvan_chooser_button_set_file(FOLVAN_CHOOSER_BUTTON(object),
                                   FOLVAN_FILE(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// The file goes before the parent's dispose, since the setter calls update(), which writes to
// child widgets that the parent then destroys. Dispose can run more than once; a second pass finds
// file NULL and the setter returns early.
static void folvan_chooser_button_dispose(GObject *object)
{
  folvan_chooser_button_set_file(FOLVAN_CHOOSER_BUTTON(object), nullptr);
  G_OBJECT_CLASS(folvan_chooser_button_parent_class)->dispose(object);
}

// The database is taken once in init and not replaced, so it is dropped here, in the step GObject
// runs once, and stays usable through dispose.
static void folvan_chooser_button_finalize(GObject *object)
{
  g_object_unref(FOLVAN_CHOOSER_BUTTON(object)->database);
  G_OBJECT_CLASS(folvan_chooser_button_parent_class)->finalize(object);
}

// GObject hands over a zeroed instance, so file is NULL in the closing update() and a new button
// starts out insensitive with an empty label.
static void folvan_chooser_button_init(FolvanChooserButton *button)
{
  button->database = folvan_vfs_mime_database_get_default();
  button->button = gtk_button_new();
  // "pressed" fires when the mouse button goes down, so the menu opens without waiting for the
  // release.
  g_signal_connect(button->button, "pressed", G_CALLBACK(pressed), button);
  gtk_box_pack_start(GTK_BOX(button), button->button, TRUE, TRUE, 0);
  GtkWidget *box = gtk_hbox_new(FALSE, 4);
  gtk_container_add(GTK_CONTAINER(button->button), box);
  button->image = gtk_image_new();
  gtk_box_pack_start(GTK_BOX(box), button->image, FALSE, FALSE, 0);
  button->label = gtk_label_new(nullptr);
  gtk_misc_set_alignment(GTK_MISC(button->label), 0.0f, 0.5f);
  gtk_box_pack_start(GTK_BOX(box), button->label, TRUE, TRUE, 0);
  GtkWidget *separator = gtk_vseparator_new();
  gtk_widget_set_size_request(separator, -1, 16);
  gtk_box_pack_start(GTK_BOX(box), separator, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), gtk_arrow_new(GTK_ARROW_DOWN, GTK_SHADOW_NONE), FALSE, FALSE, 0);
  gtk_widget_show_all(button->button);
  update(button);
}

static void folvan_chooser_button_class_init(FolvanChooserButtonClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = folvan_chooser_button_get_property;
  gobject_class->set_property = folvan_chooser_button_set_property;
  gobject_class->dispose = folvan_chooser_button_dispose;
  gobject_class->finalize = folvan_chooser_button_finalize;
  props[PROP_FILE] = g_param_spec_object("file", "file", "file", FOLVAN_TYPE_FILE,
                                         static_cast<GParamFlags>(G_PARAM_READWRITE
                                                                  | G_PARAM_STATIC_STRINGS));
  g_object_class_install_properties(gobject_class, N_PROPS, props);
}

GtkWidget *folvan_chooser_button_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_CHOOSER_BUTTON, NULL));
}

FolvanFile *folvan_chooser_button_get_file(FolvanChooserButton *button)
{
  g_return_val_if_fail(FOLVAN_IS_CHOOSER_BUTTON(button), NULL);
  return button->file;
}

// Setting the same file again does nothing, not even a notification. Otherwise the old file's
// handler goes before its reference, or later changes of that file would still call update(). The
// display is up to date before "notify::file" goes out.
void folvan_chooser_button_set_file(FolvanChooserButton *button, FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_CHOOSER_BUTTON(button));
  g_return_if_fail(file == NULL || FOLVAN_IS_FILE(file));
  if (button->file == file)
    return;
  if (button->file != nullptr) {
    g_signal_handlers_disconnect_by_func(button->file, reinterpret_cast<gpointer>(update), button);
    g_object_unref(button->file);
  }
  button->file = file != nullptr ? FOLVAN_FILE(g_object_ref(file)) : nullptr;
  // Swapped, so that update() gets the button as its first argument. The disconnect above finds
  // the handler by the same function and data.
  if (file != nullptr)
    g_signal_connect_swapped(file, "changed", G_CALLBACK(update), button);
  update(button);
  g_object_notify_by_pspec(G_OBJECT(button), props[PROP_FILE]);
}
