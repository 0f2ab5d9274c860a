// FolvanAprDesktopPage: the launcher page. It keeps the last text shown or saved for each
// key, so that the reload which follows its own save (the file changed) leaves what the user
// typed alone, and a save writes back only the keys it owns.

#include <glib/gi18n-lib.h>
#include <string.h>
#include <unistd.h>

#include "base/folvan-owned.h"
#include "plugins/apr/folvan-apr-private.h"

// Shows the keys of a desktop entry file in a table of entries and check buttons and writes back
// edits one key at a time. file_changed() fills the widgets when the file is set or changes;
// save() runs on Enter, on loss of focus or on a toggle, reloads the file, replaces the key of
// that widget and writes the whole file. The two meet in the owned last texts: save() records what
// it writes, so the reload that follows finds nothing new and leaves the entry alone. Check
// buttons have no last text; their handler is blocked during a refresh instead.
struct FolvanAprDesktopPage {
  FolvanAprAbstractPage parent;
  GtkWidget *table;
  GtkWidget *description_entry, *command_entry, *url_entry, *comment_entry;
  GtkWidget *snotify_button, *terminal_button;
  gchar *description_text, *command_text, *url_text, *comment_text; /* owned last texts */
};

struct FolvanAprDesktopPageClass {
  FolvanAprAbstractPageClass parent_class;
};

namespace
{

constexpr const gchar *kGroup = "Desktop Entry";

// Declared early because set_toggle() needs its address to find the handler to block, while the
// body comes after the loading code.
void save(FolvanAprDesktopPage *page, GtkWidget *widget);

gchar *local_path(FolvanxFileInfo *file)
{
  folvan::CharPtr uri(folvanx_file_info_get_uri(file));
  // NULL when the URI is not a local "file:" one. Both callers test for that, as GKeyFile is
  // loaded here by file name.
  return g_filename_from_uri(uri.get(), nullptr, nullptr);
}

/* Sets entry from value when it differs from the last text, which it then becomes. */
void update_entry(GtkWidget *entry, gchar **last, const gchar *value)
{
  // A missing key is treated like an empty one.
  if (value == nullptr)
    value = "";
  // The comparison is with the last text, not with what the entry now holds. If the last text is
  // "Web", the user has typed "Web B" and the file still says "Web", nothing is set and the typing
  // survives. Before the first load the last text is NULL, which differs even from "".
  if (g_strcmp0(*last, value) == 0)
    return;
  gtk_entry_set_text(GTK_ENTRY(entry), value);
  g_free(*last);
  *last = g_strdup(value);
}

void set_toggle(FolvanAprDesktopPage *page, GtkWidget *button, gboolean active)
{
  // Changing the state emits "toggled", which would call save() and write the file in the middle
  // of a refresh. The block finds the handler by function and data, so both must be the ones used
  // when it was connected.
  g_signal_handlers_block_by_func(button, (gpointer)save, page);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), active);
  g_signal_handlers_unblock_by_func(button, (gpointer)save, page);
}

void file_changed(FolvanAprAbstractPage *abstract_page, FolvanxFileInfo *file)
{
  // The cast relies on the parent instance being the first member of the struct.
  auto *page = reinterpret_cast<FolvanAprDesktopPage *>(abstract_page);
  folvan::CharPtr filename(local_path(file));
  GKeyFile *key_file = g_key_file_new();
  GtkWidget *all[] = {page->description_entry, page->command_entry, page->url_entry,
                      page->comment_entry, page->snotify_button, page->terminal_button};
  // No local name or an unreadable key file leaves nothing to edit, so all the rows are hidden.
  // The last texts stay as they are, and a later successful load shows the rows again.
  if (!filename || !g_key_file_load_from_file(key_file, filename.get(), G_KEY_FILE_NONE, nullptr)) {
    folvanx_property_page_set_label(FOLVANX_PROPERTY_PAGE(page), _("Unknown"));
    for (GtkWidget *w : all)
      gtk_widget_hide(w);
    g_key_file_free(key_file);
    return;
  }
  folvan::CharPtr type(g_key_file_get_string(key_file, kGroup, "Type", nullptr));
  // An entry without a Type is handled as an application. kind borrows from type, which must stay
  // alive until the last comparison below.
  const gchar *kind = type ? type.get() : "Application";
  if (strcmp(kind, "Application") == 0)
    folvanx_property_page_set_label(FOLVANX_PROPERTY_PAGE(page), _("Launcher"));
  else if (strcmp(kind, "Link") == 0)
    folvanx_property_page_set_label(FOLVANX_PROPERTY_PAGE(page), _("Link"));
  else
    folvanx_property_page_set_label(FOLVANX_PROPERTY_PAGE(page), kind);

  // With a NULL locale, GLib picks the translation for the user's languages and falls back to the
  // plain key.
  folvan::CharPtr generic(g_key_file_get_locale_string(key_file, kGroup, "GenericName", nullptr, nullptr));
  update_entry(page->description_entry, &page->description_text, generic.get());
  folvan::CharPtr comment(g_key_file_get_locale_string(key_file, kGroup, "Comment", nullptr, nullptr));
  update_entry(page->comment_entry, &page->comment_text, comment.get());
  gtk_widget_show(page->description_entry);
  gtk_widget_show(page->comment_entry);

  // Description and comment apply to every type, while the command and its options belong to
  // applications and the URL to links. Any other type shows just the first two rows.
  const bool application = strcmp(kind, "Application") == 0, link = strcmp(kind, "Link") == 0;
  if (application) {
    folvan::CharPtr exec(g_key_file_get_string(key_file, kGroup, "Exec", nullptr));
    update_entry(page->command_entry, &page->command_text, exec.get());
    // A missing or malformed key reads as FALSE, so the button is then off.
    set_toggle(page, page->snotify_button,
               g_key_file_get_boolean(key_file, kGroup, "StartupNotify", nullptr));
    set_toggle(page, page->terminal_button,
               g_key_file_get_boolean(key_file, kGroup, "Terminal", nullptr));
  } else if (link) {
    folvan::CharPtr url(g_key_file_get_string(key_file, kGroup, "URL", nullptr));
    update_entry(page->url_entry, &page->url_text, url.get());
  }
  // Showing or hiding a widget also does so for its label, through the handlers connected in
  // add_row().
  gtk_widget_set_visible(page->command_entry, application);
  gtk_widget_set_visible(page->snotify_button, application);
  gtk_widget_set_visible(page->terminal_button, application);
  gtk_widget_set_visible(page->url_entry, link);
  g_key_file_free(key_file);

  // Without write access the entries stay readable but cannot be edited, and the buttons are
  // greyed out. save() looks at the same editable flag before it writes an entry.
  const bool writable = access(filename.get(), W_OK) == 0;
  for (GtkWidget *entry : {page->description_entry, page->command_entry, page->url_entry,
                           page->comment_entry})
    gtk_editable_set_editable(GTK_EDITABLE(entry), writable);
  gtk_widget_set_sensitive(page->snotify_button, writable);
  gtk_widget_set_sensitive(page->terminal_button, writable);
}

/* Sets key, or its translation for the first of the user's languages that has one. */
void set_localized(GKeyFile *key_file, const gchar *key, const gchar *value)
{
  // The list runs from the most to the least preferred language. With de_DE.UTF-8, de_DE, de and
  // C, a file that has just "Comment[de]" gets that key changed and its plain "Comment" left
  // alone. Writing the plain key there would have no visible effect, since loading prefers the
  // translation.
  for (const gchar *const *lang = g_get_language_names(); *lang != nullptr; lang++) {
    folvan::CharPtr localized(g_strdup_printf("%s[%s]", key, *lang));
    if (g_key_file_has_key(key_file, kGroup, localized.get(), nullptr)) {
      g_key_file_set_string(key_file, kGroup, localized.get(), value);
      return;
    }
  }
  g_key_file_set_string(key_file, kGroup, key, value);
}

void remember(gchar **last, const gchar *text)
{
  // The old text is freed before the new one is copied, so text must not be the stored string
  // itself; callers pass the text owned by the entry.
  g_free(*last);
  *last = g_strdup(text);
}

void save(FolvanAprDesktopPage *page, GtkWidget *widget)
{
  // Leaving a read-only entry also emits "focus-out-event", and that must not write. Check buttons
  // are not editables and pass this test.
  if (GTK_IS_EDITABLE(widget) && !gtk_editable_get_editable(GTK_EDITABLE(widget)))
    return;
  FolvanxFileInfo *file = folvan_apr_abstract_page_get_file(FOLVAN_APR_ABSTRACT_PAGE(page));
  if (file == nullptr)
    return;
  folvan::CharPtr filename(local_path(file));
  if (!filename)
    return;
  GKeyFile *key_file = g_key_file_new();
  folvan::ErrorPtr error;
  // The file is read again instead of being kept from the last refresh, so keys changed by another
  // program in the meantime survive. Comments and translations must be kept because the whole file
  // is written back; by default GLib would drop the comments and the translations of other
  // languages.
  if (g_key_file_load_from_file(key_file, filename.get(),
                                GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                error.out())) {
    auto text = [](GtkWidget *entry) { return gtk_entry_get_text(GTK_ENTRY(entry)); };
    // The widget that caused the save decides which single key changes; unsaved text in other
    // entries is not written. The text is remembered before the write, so that a "changed" signal
    // caused by the write compares equal in update_entry().
    if (widget == page->description_entry) {
      remember(&page->description_text, text(widget));
      set_localized(key_file, "GenericName", text(widget));
    } else if (widget == page->comment_entry) {
      remember(&page->comment_text, text(widget));
      set_localized(key_file, "Comment", text(widget));
    } else if (widget == page->command_entry) {
      remember(&page->command_text, text(widget));
      g_key_file_set_string(key_file, kGroup, "Exec", text(widget));
    } else if (widget == page->url_entry) {
      remember(&page->url_text, text(widget));
      g_key_file_set_string(key_file, kGroup, "URL", text(widget));
    } else if (widget == page->snotify_button || widget == page->terminal_button) {
      // Both buttons share this branch, and the widget picks the key.
      g_key_file_set_boolean(key_file, kGroup,
                             widget == page->snotify_button ? "StartupNotify" : "Terminal",
                             gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
    }
    gsize length = 0;
    folvan::CharPtr data(g_key_file_to_data(key_file, &length, nullptr));
    // The error can be used again here because this point is reached only after a load that
    // succeeded and left it unset.
    _folvan_apr_replace_file_contents(filename.get(), data.get(), length, error.out());
  }
  g_key_file_free(key_file);
  // Set by a failed load as well as by a failed write, so both end in the same dialog.
  if (error) {
    GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(page));
    // gtk_widget_get_toplevel() returns the topmost ancestor even when that is no window, as for a
    // page not yet placed in one. The dialog then gets no parent.
    GtkWidget *dialog = gtk_message_dialog_new(
        GTK_WIDGET_TOPLEVEL(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_ERROR,
        GTK_BUTTONS_CLOSE, _("Failed to save \"%s\"."), filename.get());
    // The message goes in as an argument, so a "%" in a file name is not taken as a format.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s.", error->message);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }
}

gboolean focus_out(GtkWidget *widget, GdkEventFocus *, FolvanAprDesktopPage *page)
{
  save(page, widget);
  // FALSE lets the entry's own focus handling run after the save.
  return FALSE;
}

/* Adds a right-aligned bold label and widget in row; the label is shown with the widget. */
GtkWidget *add_row(GtkWidget *table, guint row, const gchar *label_text, GtkWidget *widget,
                   const gchar *tooltip)
{
  // A NULL label leaves the first column empty, as for the second check button, which sits below
  // "Options:".
  if (label_text != nullptr) {
    GtkWidget *label = gtk_label_new(label_text);
    PangoAttrList *attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(GTK_LABEL(label), attrs);
    // The label holds its own reference to the list, so the one made here is given up.
    pango_attr_list_unref(attrs);
    gtk_misc_set_alignment(GTK_MISC(label), 1.0f, 0.5f);
    gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 3);
    // The label follows its widget, so that file_changed() can hide a row by hiding the widget
    // alone.
    g_signal_connect_swapped(widget, "show", G_CALLBACK(gtk_widget_show), label);
    g_signal_connect_swapped(widget, "hide", G_CALLBACK(gtk_widget_hide), label);
    gtk_widget_set_no_show_all(label, TRUE);
  }
  gtk_widget_set_tooltip_text(widget, tooltip);
  gtk_table_attach(GTK_TABLE(table), widget, 1, 2, row, row + 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 3);
  // Keeps a gtk_widget_show_all() on a surrounding window from revealing rows that do not fit the
  // type of the file.
  gtk_widget_set_no_show_all(widget, TRUE);
  return widget;
}

GtkWidget *entry_row(FolvanAprDesktopPage *page, guint row, const gchar *label, const gchar *tooltip)
{
  GtkWidget *entry = gtk_entry_new();
  // The swapped form passes the page first and the entry second, as save() expects. Saving on
  // Enter and on loss of focus, not on each keystroke, avoids writing half-typed values.
  // page->table must exist before this is called.
  g_signal_connect_swapped(entry, "activate", G_CALLBACK(save), page);
  g_signal_connect(entry, "focus-out-event", G_CALLBACK(focus_out), page);
  return add_row(page->table, row, label, entry, tooltip);
}

} // namespace

FOLVAN_APR_DEFINE_TYPE(FolvanAprDesktopPage, folvan_apr_desktop_page, FOLVAN_APR_TYPE_ABSTRACT_PAGE,
                       GTypeFlags(0))

static void folvan_apr_desktop_page_finalize(GObject *object)
{
  auto *page = reinterpret_cast<FolvanAprDesktopPage *>(object);
  // Just the last texts are owned here; the widgets belong to their containers. A text never set
  // is NULL, which g_free() accepts.
  g_free(page->description_text);
  g_free(page->command_text);
  g_free(page->url_text);
  g_free(page->comment_text);
  G_OBJECT_CLASS(folvan_apr_desktop_page_parent_class)->finalize(object);
}

static void folvan_apr_desktop_page_init(FolvanAprDesktopPage *page)
{
  gtk_container_set_border_width(GTK_CONTAINER(page), 12);
  // Rows 0 to 3 hold the entries, row 4 the gap and rows 5 and 6 the check buttons. The table is
  // shown at once, but the rows stay hidden until file_changed() has read a file.
  page->table = gtk_table_new(7, 2, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(page->table), 12);
  gtk_container_add(GTK_CONTAINER(page), page->table);
  gtk_widget_show(page->table);

  page->description_entry = entry_row(
      page, 0, _("Description:"),
      _("The generic name of the entry, for example \"Web Browser\" in case of Firefox."));
  page->command_entry =
      entry_row(page, 1, _("Command:"), _("The program to execute, possibly with arguments."));
  page->url_entry = entry_row(page, 2, _("URL:"), _("The URL to access."));
  page->comment_entry = entry_row(
      page, 3, _("Comment:"),
      _("Tooltip for the entry, for example \"View sites on the Internet\" in case of Firefox. "
        "Should not be redundant with the name or the description."));
  // An empty widget 24 pixels high that spans both columns and sets the options apart from the
  // entries.
  GtkWidget *gap = gtk_alignment_new(0, 0, 0, 0);
  gtk_widget_set_size_request(gap, -1, 24);
  gtk_table_attach(GTK_TABLE(page->table), gap, 0, 2, 4, 5, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show(gap);

  page->snotify_button = gtk_check_button_new_with_mnemonic(_("Use _startup notification"));
  // Connected with save() and the page, the same pair that set_toggle() blocks; using another
  // callback or data here would let a refresh write the file.
  g_signal_connect_swapped(page->snotify_button, "toggled", G_CALLBACK(save), page);
  add_row(page->table, 5, _("Options:"), page->snotify_button,
          _("Select this option to enable startup notification when the command is run from the "
            "file manager or the menu. Not every application supports startup notification."));
  page->terminal_button = gtk_check_button_new_with_mnemonic(_("Run in _terminal"));
  g_signal_connect_swapped(page->terminal_button, "toggled", G_CALLBACK(save), page);
  add_row(page->table, 6, nullptr, page->terminal_button,
          _("Select this option to run the command in a terminal window."));
}

static void folvan_apr_desktop_page_class_init(FolvanAprDesktopPageClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_apr_desktop_page_finalize;
  // Fills the slot inherited from the abstract page, so its "file-changed" signal reaches this
  // page without a connection of its own.
  klass->parent_class.file_changed = file_changed;
}
