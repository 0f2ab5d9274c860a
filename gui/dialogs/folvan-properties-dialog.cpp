// The properties dialog. Everything it shows comes from the file object and is redrawn on
// the file's "changed"; edits go through the file object (rename, custom icon, emblems) or
// jobs (permissions), whose reports come back the same way. The dialog closes when its file
// is destroyed.

#include "gui/dialogs/folvan-properties-dialog.h"

#include <gdk/gdkkeysyms.h>
#include <glib/gi18n-lib.h>
#include <string.h>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-property-page-provider.h"
#include "folvanx/folvanx-property-page.h"
#include "folvanx/folvanx-provider-factory.h"
#include "gui/dialogs/folvan-chooser-button.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/dialogs/folvan-emblem-chooser.h"
#include "gui/dialogs/folvan-permissions-chooser.h"
#include "gui/dialogs/folvan-size-label.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/model/folvan-icon-theme.h"
#include "gui/model/folvan-preferences.h"
#include "vfs/core/folvan-vfs-util.h"
#include "vfs/io/folvan-vfs-volume-manager.h"
#include "widgets/qel-binding.h"
#include "widgets/qel-icon-chooser-dialog.h"

/* The rows of the general page whose values may be hidden. */
enum Row {
  ROW_KIND,
  ROW_OPEN_WITH,
  ROW_LINK,
  ROW_ORIGIN,
  ROW_DELETED,
  ROW_MODIFIED,
  ROW_ACCESSED,
  ROW_SIZE,
  ROW_VOLUME,
  ROW_FREE,
  N_ROWS,
};

// Indexed by Row, so both lists must keep the same order; a row added to one needs its name at the
// same place in the other. _folvan_properties_dialog_get_value looks rows up by these names.
constexpr const gchar *kRowNames[N_ROWS] = {"kind", "open-with", "link", "origin", "deleted",
                                            "modified", "accessed", "size", "volume", "free"};

// State of one dialog. The file is replaced only through folvan_properties_dialog_set_file, which
// keeps the signal handlers, the watch and the provider pages in step with it.
struct _FolvanPropertiesDialog {
  GtkDialog parent;
  FolvanFile *file;                    /* owned, or NULL */
  FolvanPreferences *preferences;      /* owned */
  FolvanxProviderFactory *factory;     /* owned */
  FolvanVfsVolumeManager *volumes;     /* owned */
  GList *provider_pages;               /* borrowed pages (the notebook holds them) */
  // Source id of the pending rename, 0 when none is waiting.
  guint rename_idle;
  GtkWidget *notebook;
  // The image is moved by update() between the button and the box around it, so its parent is not
  // fixed.
  GtkWidget *icon_button, *icon_image;
  GtkWidget *name_entry;
  GtkWidget *kind_ebox, *kind_label;
  // Shown and hidden along with the value of the same row, never directly.
  GtkWidget *labels[N_ROWS]; /* left column */
  GtkWidget *values[N_ROWS]; /* right column */
  GtkWidget *volume_image, *volume_label;
  GtkWidget *permissions;
};

namespace
{

enum { PROP_0, PROP_FILE, N_PROPS };
GParamSpec *props[N_PROPS];
enum { RELOAD, N_SIGNALS };
guint signals[N_SIGNALS];

// Declared early because file_changed, above the definition, calls it.
void update(FolvanPropertiesDialog *dialog);

// Label for the left column, aligned right against its value. The weight comes from attributes and
// not from markup, so a translated text needs no escaping.
GtkWidget *bold_label(const gchar *text)
{
  GtkWidget *label = gtk_label_new(text);
  PangoAttrList *attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(GTK_LABEL(label), attrs);
  // The label holds its own reference to the list.
  pango_attr_list_unref(attrs);
  gtk_misc_set_alignment(GTK_MISC(label), 1.0f, 0.5f);
  return label;
}

// Selectable, so the user can copy a path or a date out of the dialog.
GtkWidget *value_label(PangoEllipsizeMode ellipsize)
{
  GtkWidget *label = gtk_label_new(nullptr);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(label), ellipsize);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  return label;
}

void attach_spacer(GtkWidget *table, guint row)
{
  GtkWidget *spacer = gtk_alignment_new(0, 0, 0, 0);
  gtk_widget_set_size_request(spacer, -1, 12);
  gtk_table_attach(GTK_TABLE(table), spacer, 0, 2, row, row + 1, GTK_FILL, GTK_FILL, 0, 3);
  gtk_widget_show(spacer);
}

// Binds the label's visibility to that of the value, which lets the rest of the code hide a whole
// row by hiding its value.
void label_follows_value(GtkWidget *label, GtkWidget *value)
{
  qel_binding_new(G_OBJECT(value), "visible", G_OBJECT(label), "visible");
}

// Puts one label and value pair into the table and records both under the row. The value may be
// any widget; only rows filled through set_row need a GtkLabel.
void attach_row(FolvanPropertiesDialog *dialog, GtkWidget *table, guint row, Row which,
                const gchar *text, GtkWidget *value)
{
  GtkWidget *label = bold_label(text);
  gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 3);
  gtk_table_attach(GTK_TABLE(table), value, 1, 2, row, row + 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 3);
  gtk_widget_show(value);
  gtk_widget_show(label);
  label_follows_value(label, value);
  // Keeps a show_all on an ancestor from bringing back a row that was hidden because it does not
  // apply to the file.
  gtk_widget_set_no_show_all(value, TRUE);
  gtk_widget_set_no_show_all(label, TRUE);
  dialog->labels[which] = label;
  dialog->values[which] = value;
}

// Fills a row whose value is a plain label, or hides the row when text is NULL. Rows holding other
// widgets, such as the kind or the volume, are not set through here because of the label cast.
void set_row(FolvanPropertiesDialog *dialog, Row which, const gchar *text)
{
  if (text == nullptr) {
    gtk_widget_hide(dialog->values[which]);
    return;
  }
  gtk_label_set_text(GTK_LABEL(dialog->values[which]), text);
  gtk_widget_show(dialog->values[which]);
}

FolvanDateStyle date_style(FolvanPropertiesDialog *dialog)
{
  FolvanDateStyle style = FOLVAN_DATE_STYLE_SIMPLE;
  g_object_get(dialog->preferences, "misc-date-style", &style, NULL);
  return style;
}

// Applies the text of the name entry to the file. An empty entry is never sent as a rename; it
// gets the current name back, as it does after a failed rename.
gboolean rename_idle(gpointer data)
{
  // GLib runs idle callbacks without the GDK lock, so it is taken here before any widget is
  // touched.
  GDK_THREADS_ENTER();
  auto *dialog = FOLVAN_PROPERTIES_DIALOG(data);
  // Cleared first, because this source ends when the function returns FALSE: dispose must not
  // remove a finished id, and a later edit must be able to schedule again.
  dialog->rename_idle = 0;
  FolvanFile *file = dialog->file;
  if (file != nullptr) {
    folvan_file_is_writable(file); /* the whole record, before its name is borrowed */
    const gchar *old_name = folvan_file_get_display_name(file);
    const gchar *new_name = gtk_entry_get_text(GTK_ENTRY(dialog->name_entry));
    // Names are compared by their collation keys in the current locale, so only a name that sorts
    // differently leads to a rename.
    gchar *a = g_utf8_collate_key(old_name, -1), *b = g_utf8_collate_key(new_name, -1);
    const bool differs = strcmp(a, b) != 0;
    g_free(a);
    g_free(b);
    if (differs && *new_name != '\0') {
      // The file and its name are both borrowed from elsewhere. The extra reference and the copy
      // keep them valid through the rename and for the error message after it.
      g_object_ref(file);
      gchar *old_copy = g_strdup(old_name);
      folvan::ErrorPtr error;
      if (!folvan_file_rename(file, new_name, error.out())) {
        // The entry shows the real name again before the error comes up.
        gtk_entry_set_text(GTK_ENTRY(dialog->name_entry), old_copy);
        folvan_dialogs_show_error(GTK_WIDGET(dialog), error.get(), _("Failed to rename \"%s\""),
                                  old_copy);
      }
      g_free(old_copy);
      g_object_unref(file);
    } else if (*new_name == '\0') {
      gtk_entry_set_text(GTK_ENTRY(dialog->name_entry), old_name);
    }
  }
  GDK_THREADS_LEAVE();
  return FALSE;
}

// Pressing Enter and then leaving the entry asks twice, but the second call finds an id already
// set and adds nothing. Working from an idle lets the key or focus event finish first. An entry
// that is not realized schedules nothing.
void schedule_rename(FolvanPropertiesDialog *dialog)
{
  if (dialog->rename_idle == 0 && GTK_WIDGET_REALIZED(dialog->name_entry))
    dialog->rename_idle = g_idle_add(rename_idle, dialog);
}

void name_activate(GtkEntry *, FolvanPropertiesDialog *dialog)
{
  schedule_rename(dialog);
}

gboolean name_focus_out(GtkWidget *, GdkEventFocus *, FolvanPropertiesDialog *dialog)
{
  schedule_rename(dialog);
  // FALSE lets the entry go on with its own focus handling.
  return FALSE;
}

// Lets the user pick a new icon for a launcher. The image is not touched here; it is redrawn when
// the file reports its change.
void icon_button_clicked(GtkButton *, FolvanPropertiesDialog *dialog)
{
  if (dialog->file == nullptr)
    return;
  // gtk_dialog_run below spins the main loop, and in that time the dialog can be given another
  // file and drop its reference to this one.
  FolvanFile *file = FOLVAN_FILE(g_object_ref(dialog->file));
  gchar *title = g_strdup_printf(_("Select an Icon for \"%s\""), folvan_file_get_display_name(file));
  GtkWidget *chooser = qel_icon_chooser_dialog_new(title, GTK_WINDOW(dialog), GTK_STOCK_CANCEL,
                                                   GTK_RESPONSE_CANCEL, GTK_STOCK_OK,
                                                   GTK_RESPONSE_OK, NULL);
  g_free(title);
  gtk_dialog_set_alternative_button_order(GTK_DIALOG(chooser), GTK_RESPONSE_OK,
                                          GTK_RESPONSE_CANCEL, -1);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_OK);
  // The chooser opens on the present custom icon if the file has one.
  const gchar *custom = folvan_file_get_info(file)->custom_icon;
  if (custom != nullptr)
    qel_icon_chooser_dialog_set_icon(QEL_ICON_CHOOSER_DIALOG(chooser), custom);
  // The choice counts only if the dialog still shows the file the chooser was opened for.
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_OK && dialog->file == file) {
    gchar *icon = qel_icon_chooser_dialog_get_icon(QEL_ICON_CHOOSER_DIALOG(chooser));
    folvan::ErrorPtr error;
    if (icon != nullptr && !folvan_file_set_custom_icon(file, icon, error.out())) {
      // Taken off the screen so that it does not stand beside the error; it is destroyed below in
      // either case.
      gtk_widget_hide(chooser);
      folvan_dialogs_show_error(GTK_WIDGET(dialog), error.get(),
                                _("Failed to change icon of \"%s\""),
                                folvan_file_get_display_name(file));
    }
    g_free(icon);
  }
  gtk_widget_destroy(chooser);
  g_object_unref(file);
}

void file_changed(FolvanFile *, FolvanPropertiesDialog *dialog)
{
  update(dialog);
}

// Destroying the dialog leads to dispose, which sets the file to NULL and so disconnects this very
// handler and releases the file.
void file_destroyed(FolvanFile *, FolvanPropertiesDialog *dialog)
{
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Reloads the file instead of redrawing: the redraw follows from its "changed", and update() then
// reads the new style.
void date_style_changed(GObject *, GParamSpec *, FolvanPropertiesDialog *dialog)
{
  if (dialog->file != nullptr)
    folvan_file_reload(dialog->file);
}

// Describes the type in words and puts the raw MIME name in the tooltip. A link normally carries
// the type of its target, so a link to a text file reads as "link to" and the description of text
// files; one still typed inode/symlink has no target to describe and is called broken.
void kind_text(FolvanPropertiesDialog *dialog, FolvanFile *file)
{
  FolvanVfsMimeInfo *mime = folvan_file_get_mime_info(file);
  const gchar *type = folvan_vfs_mime_info_get_name(mime);
  gchar *text;
  if (strcmp(type, "inode/symlink") == 0)
    text = g_strdup(_("broken link"));
  else if (folvan_file_is_symlink(file))
    text = g_strdup_printf(_("link to %s"), folvan_vfs_mime_info_get_comment(mime));
  else
    text = g_strdup(folvan_vfs_mime_info_get_comment(mime));
  gtk_label_set_text(GTK_LABEL(dialog->kind_label), text);
  gtk_widget_set_tooltip_text(dialog->kind_ebox, type);
  gtk_widget_show(dialog->kind_ebox);
  g_free(text);
}

// Shows the icon and name of the volume the file lies on. A trashed file, or one for which no
// volume is found, hides the row.
void volume_row(FolvanPropertiesDialog *dialog, FolvanFile *file)
{
  FolvanVfsVolume *volume =
      folvan_file_is_trashed(file)
          ? nullptr
          : folvan_vfs_volume_manager_get_volume_by_info(dialog->volumes, folvan_file_get_info(file));
  if (volume == nullptr) {
    gtk_widget_hide(dialog->values[ROW_VOLUME]);
    return;
  }
  GtkIconTheme *theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(dialog)));
  // The theme is passed along with the test function, so the icon name is chosen by what this
  // theme contains.
  const gchar *icon = folvan_vfs_volume_lookup_icon_name_with(volume, folvan_icon_theme_has_icon, theme);
  FolvanIconFactory *factory = folvan_icon_factory_get_for_icon_theme(theme);
  GdkPixbuf *pixbuf = folvan_icon_factory_load_icon_at_size(factory, icon, 16, FALSE);
  gtk_image_set_from_pixbuf(GTK_IMAGE(dialog->volume_image), pixbuf);
  // Loading may give no pixbuf; the image is then empty and there is nothing to release.
  if (pixbuf != nullptr)
    g_object_unref(pixbuf);
  g_object_unref(factory);
  gtk_label_set_text(GTK_LABEL(dialog->volume_label), folvan_vfs_volume_get_name(volume));
  gtk_widget_show(dialog->values[ROW_VOLUME]);
}

// Redraws the general page from the file, both when the file is set and on each of its changes.
// The application chooser, the size, the emblems and the permissions are absent here because they
// are bound to the dialog's "file" property and look after themselves.
void update(FolvanPropertiesDialog *dialog)
{
  FolvanFile *file = dialog->file;
  if (file == nullptr)
    return;
  /* a placeholder is completed by the first question that needs the whole record, which
   * replaces the record the name lives in: keep a copy */
  folvan_file_is_writable(file);
  folvan::CharPtr name_copy(g_strdup(folvan_file_get_display_name(file)));
  const gchar *display_name = name_copy.get();
  gchar *title = g_strdup_printf(_("%s - Properties"), display_name);
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  g_free(title);

  GtkIconTheme *theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(dialog)));
  FolvanIconFactory *factory = folvan_icon_factory_get_for_icon_theme(theme);
  GdkPixbuf *icon = folvan_icon_factory_load_file_icon_at_size(factory, file,
                                                               FOLVAN_FILE_ICON_STATE_DEFAULT, 48);
  g_object_unref(factory);
  gtk_image_set_from_pixbuf(GTK_IMAGE(dialog->icon_image), icon);
  gtk_window_set_icon(GTK_WINDOW(dialog), icon);
  g_object_unref(icon);

  /* the image sits in the button only for launchers the user may change */
  const bool icon_editable = folvan_file_is_writable(file) && folvan_file_is_desktop_file(file);
  GtkWidget *image_parent = gtk_widget_get_parent(dialog->icon_image);
  // The button's parent is the box that holds it, which is where the image belongs when the icon
  // cannot be changed.
  GtkWidget *wanted_parent = icon_editable ? dialog->icon_button
                                           : gtk_widget_get_parent(dialog->icon_button);
  if (image_parent != wanted_parent) {
    // Removing the image drops the container's reference, which could be the last one, so it is
    // held until the new parent has taken it.
    g_object_ref(dialog->icon_image);
    gtk_container_remove(GTK_CONTAINER(image_parent), dialog->icon_image);
    if (icon_editable)
      gtk_container_add(GTK_CONTAINER(dialog->icon_button), dialog->icon_image);
    else
      gtk_box_pack_start(GTK_BOX(wanted_parent), dialog->icon_image, FALSE, FALSE, 0);
    g_object_unref(dialog->icon_image);
  }
  // An empty button would otherwise stay visible beside the image.
  gtk_widget_set_visible(dialog->icon_button, icon_editable);
  gtk_widget_show(dialog->icon_image);

  // Renaming changes the entry in the folder, so the folder's permission decides and not that of
  // the file.
  gtk_editable_set_editable(GTK_EDITABLE(dialog->name_entry), folvan_file_is_parent_writable(file));
  // With an unchanged name the entry is left alone, so a change of, say, the date does not disturb
  // the cursor or the selection.
  if (strcmp(gtk_entry_get_text(GTK_ENTRY(dialog->name_entry)), display_name) != 0) {
    gtk_entry_set_text(GTK_ENTRY(dialog->name_entry), display_name);
    gtk_widget_grab_focus(dialog->name_entry);
    // Selects the name without its extension, ready to be typed over. For "photo.jpg" the last dot
    // is at 5 and "photo" is selected; "archive.tar.gz" gives "archive.tar". A name whose only dot
    // comes first, like ".bashrc", has no extension, so no region is set.
    const gchar *dot = g_utf8_strrchr(display_name, -1, '.');
    if (dot != nullptr && dot != display_name)
      gtk_editable_select_region(GTK_EDITABLE(dialog->name_entry), 0,
                                 (gint)g_utf8_pointer_to_offset(display_name, dot));
  }

  kind_text(dialog, file);
  const FolvanVfsInfo *info = folvan_file_get_info(file);
  // Choosing an application makes sense for plain documents only, so folders, other special files
  // and executables go without this row.
  gtk_widget_set_visible(dialog->values[ROW_OPEN_WITH],
                         info->type == FOLVAN_VFS_FILE_TYPE_REGULAR && !folvan_file_is_executable(file));

  gchar *target = folvan_file_is_symlink(file)
                      ? folvan_vfs_info_get_metadata(info, FOLVAN_VFS_METADATA_LINK_TARGET, nullptr)
                      : nullptr;
  // A link target is raw bytes in the file name encoding, while labels take UTF-8. The original
  // path below is converted for the same reason.
  gchar *target_display = target != nullptr ? g_filename_display_name(target) : nullptr;
  set_row(dialog, ROW_LINK, target_display);
  g_free(target_display);
  g_free(target);

  const FolvanDateStyle style = date_style(dialog);
  // The origin and the deletion date exist for trashed files only; for others both stay NULL and
  // set_row hides the rows.
  FolvanVfsPath *origin = folvan_file_is_trashed(file) ? folvan_file_get_original_path(file) : nullptr;
  gchar *origin_name = origin != nullptr ? folvan_vfs_path_dup_string(origin) : nullptr;
  gchar *origin_text = origin_name != nullptr ? g_filename_display_name(origin_name) : nullptr;
  set_row(dialog, ROW_ORIGIN, origin_text);
  g_free(origin_text);
  g_free(origin_name);
  if (origin != nullptr)
    folvan_vfs_path_unref(origin);
  gchar *deleted = folvan_file_is_trashed(file) ? folvan_file_get_deletion_date(file, style) : nullptr;
  set_row(dialog, ROW_DELETED, deleted);
  g_free(deleted);

  gchar *modified = folvan_file_get_date_string(file, FOLVAN_FILE_DATE_MODIFIED, style);
  set_row(dialog, ROW_MODIFIED, modified);
  g_free(modified);
  gchar *accessed = folvan_file_get_date_string(file, FOLVAN_FILE_DATE_ACCESSED, style);
  set_row(dialog, ROW_ACCESSED, accessed);
  g_free(accessed);

  guint64 free_space = 0;
  gchar *free_text = nullptr;
  // Free space is asked for on folders only. For other files, or when the query fails, the text
  // stays NULL and the row is hidden.
  if (folvan_file_is_directory(file) && folvan_vfs_info_get_free_space(info, &free_space))
    free_text = folvan_vfs_humanize_size((gint64)free_space, nullptr, 0);
  set_row(dialog, ROW_FREE, free_text);
  g_free(free_text);

  volume_row(dialog, file);
}

// Destroying a page also takes it out of the notebook. The list owns only its links, so after the
// pages are gone it is simply freed.
void remove_provider_pages(FolvanPropertiesDialog *dialog)
{
  for (GList *lp = dialog->provider_pages; lp != nullptr; lp = lp->next)
    gtk_widget_destroy(GTK_WIDGET(lp->data));
  g_list_free(dialog->provider_pages);
  dialog->provider_pages = nullptr;
}

// Asks each property page provider for pages on the current file and appends them after the
// built-in ones. Must run with a file set, and after remove_provider_pages, or the pages of two
// files would mix.
void add_provider_pages(FolvanPropertiesDialog *dialog)
{
  GList *providers =
      folvanx_provider_factory_list_providers(dialog->factory, FOLVANX_TYPE_PROPERTY_PAGE_PROVIDER);
  // A one-element list on the stack, valid only during this call, so providers must neither free
  // it nor keep it.
  GList files = {dialog->file, nullptr, nullptr};
  for (GList *lp = providers; lp != nullptr; lp = lp->next) {
    GList *pages = folvanx_property_page_provider_get_pages(
        FOLVANX_PROPERTY_PAGE_PROVIDER(lp->data), &files);
    for (GList *pp = pages; pp != nullptr; pp = pp->next) {
      GtkWidget *page = GTK_WIDGET(pp->data);
      GtkWidget *label = folvanx_property_page_get_label_widget(FOLVANX_PROPERTY_PAGE(page));
      gtk_notebook_append_page(GTK_NOTEBOOK(dialog->notebook), page, label);
      gtk_widget_show(page);
      // Remembered so that the next change of file removes these pages and not the built-in ones.
      dialog->provider_pages = g_list_append(dialog->provider_pages, page);
    }
    // Only the links are freed, because the notebook now holds the pages.
    g_list_free(pages);
  }
  g_list_free_full(providers, g_object_unref);
}

// Default handler of "reload". TRUE marks the key press as handled and ends the emission; without
// a file, FALSE leaves the key to others.
gboolean reload_handler(FolvanPropertiesDialog *dialog)
{
  if (dialog->file == nullptr)
    return FALSE;
  folvan_file_reload(dialog->file);
  return TRUE;
}

// Class handler for "response". Help leaves the dialog open, closing by button or window manager
// destroys it, and other responses do nothing.
void response(GtkDialog *dialog, gint response_id)
{
  if (response_id == GTK_RESPONSE_HELP)
    folvan_dialogs_show_help(dialog, "working-with-files-and-folders", "file-properties");
  else if (response_id == GTK_RESPONSE_CLOSE || response_id == GTK_RESPONSE_DELETE_EVENT)
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

} // namespace

G_DEFINE_TYPE(FolvanPropertiesDialog, folvan_properties_dialog, GTK_TYPE_DIALOG)

static void folvan_properties_dialog_get_property(GObject *object, guint prop_id, GValue *value,
                                                  GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_FILE:
    g_value_set_object(value, FOLVAN_PROPERTIES_DIALOG(object)->file);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_properties_dialog_set_property(GObject *object, guint prop_id,
                                                  const GValue *value, GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_FILE:
    folvan_properties_dialog_set_file(FOLVAN_PROPERTIES_DIALOG(object),
                                      FOLVAN_FILE(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// May run more than once, so each pointer and id is cleared once it is released.
static void folvan_properties_dialog_dispose(GObject *object)
{
  auto *dialog = FOLVAN_PROPERTIES_DIALOG(object);
  // Comes first, while the child widgets still exist; they are destroyed in the parent's dispose.
  // This drops the handlers and the watch, removes the provider pages and lets the bound widgets
  // see that the file is gone.
  folvan_properties_dialog_set_file(dialog, nullptr);
  if (dialog->rename_idle != 0) {
    // The idle holds a bare pointer to the dialog and must not fire after it is freed.
    g_source_remove(dialog->rename_idle);
    dialog->rename_idle = 0;
  }
  if (dialog->preferences != nullptr) {
    // The preferences can outlive the dialog, so the handler has to be taken off before the
    // reference is dropped.
    g_signal_handlers_disconnect_by_func(dialog->preferences, (gpointer)date_style_changed, dialog);
    g_object_unref(dialog->preferences);
    dialog->preferences = nullptr;
  }
  g_list_free(dialog->provider_pages);
  dialog->provider_pages = nullptr;
  if (dialog->factory != nullptr) {
    g_object_unref(dialog->factory);
    dialog->factory = nullptr;
  }
  if (dialog->volumes != nullptr) {
    g_object_unref(dialog->volumes);
    dialog->volumes = nullptr;
  }
  G_OBJECT_CLASS(folvan_properties_dialog_parent_class)->dispose(object);
}

// Builds all pages once, without a file. What depends on the file is filled in or hidden later by
// folvan_properties_dialog_set_file and update().
static void folvan_properties_dialog_init(FolvanPropertiesDialog *dialog)
{
  dialog->preferences = folvan_preferences_get();
  g_signal_connect(dialog->preferences, "notify::misc-date-style", G_CALLBACK(date_style_changed),
                   dialog);
  dialog->factory = folvanx_provider_factory_get_default();
  dialog->volumes = folvan_vfs_volume_manager_get_default();

  gtk_dialog_add_buttons(GTK_DIALOG(dialog), GTK_STOCK_HELP, GTK_RESPONSE_HELP, GTK_STOCK_CLOSE,
                         GTK_RESPONSE_CLOSE, NULL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
  gtk_dialog_set_has_separator(GTK_DIALOG(dialog), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 420, 430);

  dialog->notebook = gtk_notebook_new();
  gtk_container_set_border_width(GTK_CONTAINER(dialog->notebook), 6);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), dialog->notebook, TRUE, TRUE, 0);
  gtk_widget_show(dialog->notebook);

  // Rows 0 to 14 are placed by fixed numbers below, with spacers at 1, 6, 10 and 14, so inserting
  // a row means renumbering those after it.
  GtkWidget *table = gtk_table_new(15, 2, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 12);
  gtk_container_set_border_width(GTK_CONTAINER(table), 6);
  gtk_notebook_append_page(GTK_NOTEBOOK(dialog->notebook), table, gtk_label_new(_("General")));
  gtk_widget_show(table);

  /* row 0: icon (in a button for launchers) and name */
  GtkWidget *icon_box = gtk_hbox_new(FALSE, 6);
  dialog->icon_button = gtk_button_new();
  gtk_button_set_relief(GTK_BUTTON(dialog->icon_button), GTK_RELIEF_NONE);
  g_signal_connect(dialog->icon_button, "clicked", G_CALLBACK(icon_button_clicked), dialog);
  gtk_box_pack_start(GTK_BOX(icon_box), dialog->icon_button, FALSE, FALSE, 0);
  // Keeps the show_all on the box from revealing the button, which only update() may show.
  gtk_widget_set_no_show_all(dialog->icon_button, TRUE);
  dialog->icon_image = gtk_image_new();
  // The image must start inside a container, since update() compares its parent and removes it
  // from there.
  gtk_box_pack_start(GTK_BOX(icon_box), dialog->icon_image, FALSE, FALSE, 0);
  GtkWidget *name_label = bold_label(_("Name:"));
  gtk_box_pack_end(GTK_BOX(icon_box), name_label, TRUE, TRUE, 0);
  gtk_table_attach(GTK_TABLE(table), icon_box, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 3);
  gtk_widget_show_all(icon_box);
  dialog->name_entry = gtk_entry_new();
  // Read-only until update() knows whether the file may be renamed.
  gtk_editable_set_editable(GTK_EDITABLE(dialog->name_entry), FALSE);
  g_signal_connect(dialog->name_entry, "activate", G_CALLBACK(name_activate), dialog);
  g_signal_connect(dialog->name_entry, "focus-out-event", G_CALLBACK(name_focus_out), dialog);
  gtk_table_attach(GTK_TABLE(table), dialog->name_entry, 1, 2, 0, 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 3);
  gtk_widget_show(dialog->name_entry);
  attach_spacer(table, 1);

  dialog->kind_ebox = gtk_event_box_new();
  // Labels have no window of their own, so the event box is there for the tooltip; with its own
  // window invisible it paints no background.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(dialog->kind_ebox), FALSE);
  dialog->kind_label = value_label(PANGO_ELLIPSIZE_END);
  gtk_container_add(GTK_CONTAINER(dialog->kind_ebox), dialog->kind_label);
  gtk_widget_show(dialog->kind_label);
  attach_row(dialog, table, 2, ROW_KIND, _("Kind:"), dialog->kind_ebox);

  GtkWidget *chooser_button = folvan_chooser_button_new();
  // The button follows the dialog's file through the property, so the notification at the end of
  // set_file is what brings it up to date. The size, emblem and permission widgets work the same
  // way.
  qel_binding_new(G_OBJECT(dialog), "file", G_OBJECT(chooser_button), "file");
  attach_row(dialog, table, 3, ROW_OPEN_WITH, _("Open With:"), chooser_button);
  attach_row(dialog, table, 4, ROW_LINK, _("Link Target:"), value_label(PANGO_ELLIPSIZE_START));
  attach_row(dialog, table, 5, ROW_ORIGIN, _("Original Path:"), value_label(PANGO_ELLIPSIZE_START));
  attach_spacer(table, 6);
  attach_row(dialog, table, 7, ROW_DELETED, _("Deleted:"), value_label(PANGO_ELLIPSIZE_NONE));
  attach_row(dialog, table, 8, ROW_MODIFIED, _("Modified:"), value_label(PANGO_ELLIPSIZE_NONE));
  attach_row(dialog, table, 9, ROW_ACCESSED, _("Accessed:"), value_label(PANGO_ELLIPSIZE_NONE));
  attach_spacer(table, 10);

  GtkWidget *size_label = folvan_size_label_new();
  qel_binding_new(G_OBJECT(dialog), "file", G_OBJECT(size_label), "file");
  attach_row(dialog, table, 11, ROW_SIZE, _("Size:"), size_label);

  GtkWidget *volume_box = gtk_hbox_new(FALSE, 6);
  dialog->volume_image = gtk_image_new();
  gtk_box_pack_start(GTK_BOX(volume_box), dialog->volume_image, FALSE, FALSE, 0);
  dialog->volume_label = value_label(PANGO_ELLIPSIZE_END);
  gtk_box_pack_start(GTK_BOX(volume_box), dialog->volume_label, TRUE, TRUE, 0);
  // Has to come before attach_row, which sets no-show-all on the box; after that a show_all on it
  // would do nothing and the icon and label inside would stay hidden.
  gtk_widget_show_all(volume_box);
  attach_row(dialog, table, 12, ROW_VOLUME, _("Volume:"), volume_box);
  attach_row(dialog, table, 13, ROW_FREE, _("Free Space:"), value_label(PANGO_ELLIPSIZE_NONE));
  attach_spacer(table, 14);

  GtkWidget *emblems = folvan_emblem_chooser_new();
  qel_binding_new(G_OBJECT(dialog), "file", G_OBJECT(emblems), "file");
  gtk_notebook_append_page(GTK_NOTEBOOK(dialog->notebook), emblems, gtk_label_new(_("Emblems")));
  gtk_widget_show(emblems);

  // Kept in a field, unlike the emblem page, because set_file hides it for trashed files.
  dialog->permissions = folvan_permissions_chooser_new();
  qel_binding_new(G_OBJECT(dialog), "file", G_OBJECT(dialog->permissions), "file");
  gtk_notebook_append_page(GTK_NOTEBOOK(dialog->notebook), dialog->permissions,
                           gtk_label_new(_("Permissions")));
  gtk_widget_show(dialog->permissions);

  gtk_widget_grab_focus(dialog->name_entry);
}

static void folvan_properties_dialog_class_init(FolvanPropertiesDialogClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_properties_dialog_get_property;
  object_class->set_property = folvan_properties_dialog_set_property;
  object_class->dispose = folvan_properties_dialog_dispose;
  GTK_DIALOG_CLASS(klass)->response = response;
  klass->reload = reload_handler;

  props[PROP_FILE] = g_param_spec_object("file", "file", "file", FOLVAN_TYPE_FILE,
                                         GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  // The specs stay in props, so set_file can notify by spec without looking the name up.
  g_object_class_install_properties(object_class, N_PROPS, props);
  // G_SIGNAL_ACTION allows key bindings to emit the signal, and the accumulator stops at the first
  // handler that returns TRUE.
  signals[RELOAD] = g_signal_new("reload", G_TYPE_FROM_CLASS(klass),
                                 GSignalFlags(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
                                 G_STRUCT_OFFSET(FolvanPropertiesDialogClass, reload),
                                 g_signal_accumulator_true_handled, nullptr, nullptr,
                                 G_TYPE_BOOLEAN, 0);
  GtkBindingSet *binding_set = gtk_binding_set_by_class(klass);
  // F5 and Ctrl+R both emit "reload" while the dialog has the keyboard.
  gtk_binding_entry_add_signal(binding_set, GDK_F5, (GdkModifierType)0, "reload", 0);
  gtk_binding_entry_add_signal(binding_set, GDK_r, GDK_CONTROL_MASK, "reload", 0);
}

GtkWidget *folvan_properties_dialog_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_PROPERTIES_DIALOG, NULL));
}

FolvanFile *folvan_properties_dialog_get_file(FolvanPropertiesDialog *dialog)
{
  g_return_val_if_fail(FOLVAN_IS_PROPERTIES_DIALOG(dialog), NULL);
  return dialog->file;
}

// Moves the dialog to another file, or to none with NULL. The order matters: the old file is let
// go, the new one is held, watched and connected, the general page is redrawn and the provider
// pages replaced. The notification comes last, so listeners find the dialog complete.
void folvan_properties_dialog_set_file(FolvanPropertiesDialog *dialog, FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_PROPERTIES_DIALOG(dialog));
  g_return_if_fail(file == NULL || FOLVAN_IS_FILE(file));
  // Also makes the call from a repeated dispose harmless, as the file is NULL by then.
  if (dialog->file == file)
    return;
  if (dialog->file != nullptr) {
    // Disconnected before the release, since the file may live on elsewhere and would still call
    // this dialog.
    g_signal_handlers_disconnect_by_func(dialog->file, (gpointer)file_changed, dialog);
    g_signal_handlers_disconnect_by_func(dialog->file, (gpointer)file_destroyed, dialog);
    // Pairs with the folvan_file_watch below, so each file set here is watched once and unwatched
    // once.
    folvan_file_unwatch(dialog->file);
    g_object_unref(dialog->file);
  }
  dialog->file = file != nullptr ? FOLVAN_FILE(g_object_ref(file)) : nullptr;
  if (file != nullptr) {
    folvan_file_watch(file);
    g_signal_connect(file, "changed", G_CALLBACK(file_changed), dialog);
    g_signal_connect(file, "destroy", G_CALLBACK(file_destroyed), dialog);
    update(dialog);
  }
  remove_provider_pages(dialog);
  if (file != nullptr) {
    add_provider_pages(dialog);
    gtk_widget_set_visible(dialog->permissions, !folvan_file_is_trashed(file));
  }
  g_object_notify_by_pspec(G_OBJECT(dialog), props[PROP_FILE]);
}

// Creates the dialog, fills it for file, which must not be NULL, and shows it. The parent may be
// any widget or NULL.
void folvan_show_properties_dialog(GtkWidget *parent, FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  GtkWidget *dialog = folvan_properties_dialog_new();
  if (parent != nullptr) {
    GtkWidget *toplevel = gtk_widget_get_toplevel(parent);
    // For a widget not yet placed in a window, get_toplevel returns just the topmost ancestor,
    // which need not be a window, hence the test.
    if (GTK_WIDGET_TOPLEVEL(toplevel)) {
      gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(toplevel));
      gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
      // The screen is set before the file, because update() picks the icon theme by the dialog's
      // screen.
      gtk_window_set_screen(GTK_WINDOW(dialog), gtk_widget_get_screen(toplevel));
    }
  }
  folvan_properties_dialog_set_file(FOLVAN_PROPERTIES_DIALOG(dialog), file);
  gtk_window_present(GTK_WINDOW(dialog));
}

GtkWidget *_folvan_properties_dialog_get_notebook(FolvanPropertiesDialog *dialog)
{
  g_return_val_if_fail(FOLVAN_IS_PROPERTIES_DIALOG(dialog), NULL);
  return dialog->notebook;
}

GtkWidget *_folvan_properties_dialog_get_name_entry(FolvanPropertiesDialog *dialog)
{
  g_return_val_if_fail(FOLVAN_IS_PROPERTIES_DIALOG(dialog), NULL);
  return dialog->name_entry;
}

// Finds the value widget by row name: "size" is at index 7 and gives the size label. An unknown or
// NULL name gives NULL, since g_strcmp0 accepts NULL. The widget is borrowed and may be hidden.
GtkWidget *_folvan_properties_dialog_get_value(FolvanPropertiesDialog *dialog, const gchar *row)
{
  g_return_val_if_fail(FOLVAN_IS_PROPERTIES_DIALOG(dialog), NULL);
  for (gint i = 0; i < N_ROWS; i++)
    if (g_strcmp0(kRowNames[i], row) == 0)
      return dialog->values[i];
  return nullptr;
}

GtkWidget *_folvan_properties_dialog_get_icon_button(FolvanPropertiesDialog *dialog)
{
  g_return_val_if_fail(FOLVAN_IS_PROPERTIES_DIALOG(dialog), NULL);
  return dialog->icon_button;
}
