/*
 * Builds the modal dialogs for questions, errors, renaming and creating files, and opens the help
 * pages and the about box. Most entry points turn a loosely typed parent into a window and a
 * screen, build a dialog, run it in a nested main loop, copy the answer out of the widgets and
 * then destroy it. Messages that arrive as one string are first split into a primary and a
 * secondary text. Strings handed back are newly allocated and belong to the caller, and a null
 * result stands for no answer or a failure.
 */
#include "gui/dialogs/folvan-dialogs.h"

#include <clocale>
#include <cstring>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>

#include "base/folvan-owned.h"
#include "gui/model/folvan-date.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/model/folvan-preferences.h"
#include "vfs/apps/folvan-vfs-helpers.h"
#include "vfs/core/folvan-relocation.h"

using folvan::CharPtr;

namespace {

// The primary text ends in "." and the secondary starts at the cause, without the blanks.
void split_at(const gchar *text, const gchar *at, gsize gap, gchar **primary, gchar **secondary,
              gboolean add_dot)
{
  *primary = add_dot ? g_strdup_printf("%.*s.", int(at - text), text) : g_strndup(text, at - text);
  *secondary = g_strchug(g_strdup(at + gap));
}

// Both texts go through "%s", so a percent sign in a file name, as in "50% done", is not read as a
// format. A null or empty secondary text is left out. The caller runs and destroys the dialog.
GtkWidget *message_dialog(GtkWindow *parent, GtkMessageType type, GtkButtonsType buttons,
                          const gchar *primary, const gchar *secondary)
{
  GtkWidget *dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL |
                                                                    GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, buttons, "%s", primary);
  if (secondary != nullptr && *secondary != '\0')
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", secondary);
  return dialog;
}

// Returns an owning pointer. Where it is used as a temporary below, it keeps the factory alive to
// the end of the full expression, that is, until the load call has returned.
folvan::ObjectPtr<FolvanIconFactory> factory_for(GtkWidget *widget)
{
  return folvan::adopt_object(folvan_icon_factory_get_for_icon_theme(
      gtk_icon_theme_get_for_screen(gtk_widget_get_screen(widget))));
}

/* The file's icon (or thumbnail) as the views show it: the factory never leaves it blank. */
GtkWidget *file_icon(FolvanFile *file, GtkWidget *for_widget, gint size)
{
  folvan::ObjectPtr<GdkPixbuf> icon(folvan_icon_factory_load_file_icon_at_size(
      factory_for(for_widget).get(), file, FOLVAN_FILE_ICON_STATE_DEFAULT, size));
  // The image takes its own reference on the pixbuf, so the local one can be dropped on return.
  return gtk_image_new_from_pixbuf(icon.get());
}

/* A named icon through the factory, which knows the standard names of the legacy ones. */
GtkWidget *named_icon(const gchar *name, GtkWidget *for_widget, gint size)
{
  folvan::ObjectPtr<GdkPixbuf> icon(
      folvan_icon_factory_load_icon_at_size(factory_for(for_widget).get(), name, size, TRUE));
  return gtk_image_new_from_pixbuf(icon.get());
}

// Gives two lines of label and value, for example "Size: 4 KB" above "Modified: Today". The result
// is a new string the caller frees.
gchar *size_and_date(FolvanFile *file, FolvanDateStyle date_style)
{
  CharPtr size(folvan_file_get_size_string(file));
  CharPtr date(folvan_file_get_date_string(file, FOLVAN_FILE_DATE_MODIFIED, date_style));
  return g_strdup_printf("%s %s\n%s %s", _("Size:"), size.get(), _("Modified:"), date.get());
}

} // namespace

// Accepts a screen, a widget or null and returns a screen, falling back to the default one.
// *window_return is cleared first, so it is null unless a widget inside a real toplevel window was
// given. Neither result carries a reference.
GdkScreen *folvan_dialogs_parse_parent(gpointer parent, GtkWindow **window_return)
{
  if (window_return != nullptr)
    *window_return = nullptr;
  if (parent != nullptr && GDK_IS_SCREEN(parent))
    return GDK_SCREEN(parent);
  if (parent != nullptr && GTK_IS_WIDGET(parent)) {
    GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(parent));
    // gtk_widget_get_toplevel returns the topmost ancestor even when that is no window, hence the
    // extra tests. A hidden toplevel is shown before it is handed out as a dialog parent; with a
    // null window_return nothing is shown.
    if (window_return != nullptr && toplevel != nullptr && gtk_widget_is_toplevel(toplevel) &&
        GTK_IS_WINDOW(toplevel)) {
      if (!gtk_widget_get_visible(toplevel))
        gtk_widget_show(toplevel);
      *window_return = GTK_WINDOW(toplevel);
    }
    return gtk_widget_get_screen(GTK_WIDGET(parent));
  }
  return gdk_screen_get_default();
}

// Looks for ": " first and for a blank line only if there is none. "Cannot copy: Overwrite it?"
// becomes "Cannot copy." and "Overwrite it?", whereas text before a blank line keeps its own
// punctuation and gets no dot. Without either separator *secondary is null. The caller frees both
// strings.
void folvan_dialogs_split_question(const gchar *question, gchar **primary, gchar **secondary)
{
  const gchar *at;
  if ((at = strstr(question, ": ")) != nullptr)
    split_at(question, at, 2, primary, secondary, TRUE);
  else if ((at = strstr(question, "\n\n")) != nullptr)
    split_at(question, at, 2, primary, secondary, FALSE);
  else {
    *primary = g_strdup(question);
    *secondary = nullptr;
  }
}

// Turns "Cannot open x: Permission denied" into "Cannot open x." and "Permission denied.". The
// search starts at the second character, so an empty message is tested first to stay inside the
// string.
void folvan_dialogs_split_job_error(const gchar *message, gchar **primary, gchar **secondary)
{
  // a ": " at the very start is part of the text, not a separator
  const gchar *at = *message != '\0' ? strstr(message + 1, ": ") : nullptr;
  // Without a separator the whole message is the primary text, unchanged and with no dot added.
  if (at == nullptr) {
    *primary = g_strdup(message);
    *secondary = nullptr;
    return;
  }
  gchar *cause = nullptr;
  split_at(message, at, 2, primary, &cause, TRUE);
  *secondary = g_str_has_suffix(cause, ".") ? cause : g_strconcat(cause, ".", nullptr);
  // *secondary is either cause itself, when it already ended in a dot, or a new string. The old
  // one is freed only in the second case.
  if (*secondary != cause)
    g_free(cause);
}

// choices is a bit mask that selects the buttons. The answer is a single response, and anything
// that is not a click on an offered button counts as cancel.
FolvanVfsJobResponse folvan_dialogs_show_job_ask(GtkWindow *parent, const gchar *question,
                                                 FolvanVfsJobResponse choices)
{
  g_return_val_if_fail(parent == nullptr || GTK_IS_WINDOW(parent), FOLVAN_VFS_JOB_RESPONSE_CANCEL);
  g_return_val_if_fail(question != nullptr, FOLVAN_VFS_JOB_RESPONSE_CANCEL);

  CharPtr primary, secondary;
  folvan_dialogs_split_question(question, primary.out(), secondary.out());
  GtkWidget *dialog = message_dialog(parent, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                     primary.get(), secondary.get());

  // Each added button becomes the default in turn: the last one (the most positive) wins.
  static const struct {
    // Used both as the bit tested in choices and, except for cancel, as the dialog's response id.
    FolvanVfsJobResponse response;
    // N_ only marks the label for extraction, as a static table cannot hold the translation; _()
    // looks it up when the button is made.
    const char *label;
  } buttons[] = {
      {FOLVAN_VFS_JOB_RESPONSE_CANCEL, N_("_Cancel")},
      {FOLVAN_VFS_JOB_RESPONSE_NO_ALL, N_("N_o to all")},
      {FOLVAN_VFS_JOB_RESPONSE_RETRY, N_("_Retry")},
      {FOLVAN_VFS_JOB_RESPONSE_NO, N_("_No")},
      {FOLVAN_VFS_JOB_RESPONSE_YES_ALL, N_("Yes to _all")},
      {FOLVAN_VFS_JOB_RESPONSE_YES, N_("_Yes")},
  };
  for (const auto &b : buttons) {
    if ((choices & b.response) == 0)
      continue;
    // Cancel takes GTK's own negative id, so it falls together with closing the window when the
    // result is read below.
    gint response = b.response == FOLVAN_VFS_JOB_RESPONSE_CANCEL ? GTK_RESPONSE_CANCEL : gint(b.response);
    GtkWidget *button = gtk_dialog_add_button(GTK_DIALOG(dialog), _(b.label), response);
    gtk_widget_set_can_default(button, TRUE);
    // With yes, no and cancel offered, the buttons are added as Cancel, No, Yes, and Yes ends up
    // as the default.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), response);
  }

  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // GTK's predefined ids, such as the one for a closed window, are negative, while the job
  // responses used as ids are positive.
  return response > 0 ? FolvanVfsJobResponse(response) : FOLVAN_VFS_JOB_RESPONSE_CANCEL;
}

// Asks whether source_info may replace target_info, showing icon, size and date of both. It offers
// replace and skip, each for one file or for all, and returns cancel when the dialog is closed in
// another way or an argument is invalid.
FolvanVfsJobResponse folvan_dialogs_show_job_ask_replace(GtkWindow *parent,
                                                         FolvanVfsInfo *source_info,
                                                         FolvanVfsInfo *target_info)
{
  g_return_val_if_fail(parent == nullptr || GTK_IS_WINDOW(parent), FOLVAN_VFS_JOB_RESPONSE_CANCEL);
  g_return_val_if_fail(source_info != nullptr && target_info != nullptr,
                       FOLVAN_VFS_JOB_RESPONSE_CANCEL);

  // Starts with a usable style, which the preference then overwrites. The temporary owner keeps
  // the preferences alive for the duration of the g_object_get call.
  FolvanDateStyle date_style = FOLVAN_DATE_STYLE_SIMPLE;
  g_object_get(folvan::adopt_object(folvan_preferences_get()).get(), "misc-date-style",
               &date_style, nullptr);
  folvan::FilePtr source(folvan_file_get_for_info(source_info));
  folvan::FilePtr target(folvan_file_get_for_info(target_info));

  GtkWidget *dialog = gtk_dialog_new_with_buttons(
      _("Confirm to replace files"), parent,
      GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_NO_SEPARATOR),
      GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, _("S_kip All"), FOLVAN_VFS_JOB_RESPONSE_NO_ALL,
      _("_Skip"), FOLVAN_VFS_JOB_RESPONSE_NO, _("Replace _All"), FOLVAN_VFS_JOB_RESPONSE_YES_ALL,
      _("_Replace"), FOLVAN_VFS_JOB_RESPONSE_YES, nullptr);
  /* many clashes are as often all to be kept as all to be replaced: both have a button */
  gtk_dialog_set_alternative_button_order(
      GTK_DIALOG(dialog), FOLVAN_VFS_JOB_RESPONSE_YES, FOLVAN_VFS_JOB_RESPONSE_YES_ALL,
      FOLVAN_VFS_JOB_RESPONSE_NO, FOLVAN_VFS_JOB_RESPONSE_NO_ALL, GTK_RESPONSE_CANCEL, -1);
  // Pressing Enter replaces this one file; the choices for all files need a deliberate click.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), FOLVAN_VFS_JOB_RESPONSE_YES);

  // Column 0 holds the picture over all five rows. The rows beside it read as one sentence: title,
  // first half of the question, existing file, second half, new file.
  GtkWidget *table = gtk_table_new(5, 3, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 10);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 5);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), table, TRUE, TRUE, 0);

  GtkWidget *image = named_icon("stock_folder-copy", dialog, 20);
  gtk_misc_set_alignment(GTK_MISC(image), 0.5f, 0.0f);
  gtk_table_attach(GTK_TABLE(table), image, 0, 1, 0, 5, GTK_FILL, GTK_FILL, 0, 0);

  // The name is put into the translated sentence first and the whole is escaped afterwards, so a
  // file called "a&b" cannot break the markup.
  CharPtr title(g_strdup_printf(_("This folder already contains a file \"%s\"."),
                                folvan_file_get_display_name(target.get())));
  CharPtr markup(g_markup_printf_escaped("<b>%s</b>", title.get()));
  GtkWidget *label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), markup.get());
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  gtk_table_attach(GTK_TABLE(table), label, 1, 3, 0, 1, GTK_FILL, GTK_FILL, 0, 0);

  // Q_ looks up the string with its prefix and drops everything up to the "|" if there is no
  // translation, so the prefix is not displayed.
  label = gtk_label_new(Q_("ReplaceDialogPart1|Do you want to replace the existing file"));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  gtk_table_attach(GTK_TABLE(table), label, 1, 3, 1, 2, GTK_FILL, GTK_FILL, 0, 0);

  // Adds one file as an icon in column 1 and its facts in column 2. It captures by reference,
  // which is fine because it is called just twice, while the dialog is being built.
  auto attach_file = [&](FolvanFile *file, guint row) {
    GtkWidget *icon = file_icon(file, dialog, 48);
    gtk_table_attach(GTK_TABLE(table), icon, 1, 2, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
    CharPtr text(size_and_date(file, date_style));
    GtkWidget *facts = gtk_label_new(text.get());
    gtk_misc_set_alignment(GTK_MISC(facts), 0.0f, 0.5f);
    gtk_table_attach(GTK_TABLE(table), facts, 2, 3, row, row + 1, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                     GTK_FILL, 0, 0);
  };
  // The existing file must come in row 2 and the incoming one in row 4, or the pictures would
  // contradict the question around them.
  attach_file(target.get(), 2);
  label = gtk_label_new(Q_("ReplaceDialogPart2|with the following file?"));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  gtk_table_attach(GTK_TABLE(table), label, 1, 3, 3, 4, GTK_FILL, GTK_FILL, 0, 0);
  attach_file(source.get(), 4);
  // gtk_dialog_run shows the dialog itself but not the widgets packed into it, so the table and
  // its children are shown here.
  gtk_widget_show_all(table);

  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response < 0 ? FOLVAN_VFS_JOB_RESPONSE_CANCEL : FolvanVfsJobResponse(response);
}

// The message is split at its first ": " into what failed and why. The error remains the caller's
// and is not freed.
void folvan_dialogs_show_job_error(GtkWindow *parent, GError *error)
{
  g_return_if_fail(parent == nullptr || GTK_IS_WINDOW(parent));
  g_return_if_fail(error != nullptr && error->message != nullptr);
  CharPtr primary, secondary;
  folvan_dialogs_split_job_error(error->message, primary.out(), secondary.out());
  GtkWidget *dialog = message_dialog(parent, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, primary.get(),
                                     secondary.get());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

// format and its arguments give the primary text, and the error, if there is one, the secondary. A
// dot is appended to each, so callers pass format without a final one.
void folvan_dialogs_show_error(gpointer parent, const GError *error, const gchar *format, ...)
{
  g_return_if_fail(parent == nullptr || GDK_IS_SCREEN(parent) || GTK_IS_WIDGET(parent));
  GtkWindow *window = nullptr;
  GdkScreen *screen = folvan_dialogs_parse_parent(parent, &window);

  va_list args;
  va_start(args, format);
  CharPtr message(g_strdup_vprintf(format, args));
  va_end(args);
  CharPtr primary(g_strconcat(message.get(), ".", nullptr));
  CharPtr secondary(error != nullptr ? g_strconcat(error->message, ".", nullptr) : nullptr);

  GtkWidget *dialog = message_dialog(window, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, primary.get(),
                                     secondary.get());
  // A transient dialog follows its parent window's screen; without a window the screen has to be
  // set explicitly.
  if (window == nullptr)
    gtk_window_set_screen(GTK_WINDOW(dialog), screen);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

// Returns the new name as a new UTF-8 string, or null when the user cancels or leaves the name as
// it was. The file is used just for the icon and may be null; nothing is renamed here.
gchar *folvan_dialogs_show_rename(gpointer parent, const gchar *name, FolvanFile *file,
                                  glong selection_length)
{
  g_return_val_if_fail(name != nullptr, nullptr);
  g_return_val_if_fail(file == nullptr || FOLVAN_IS_FILE(file), nullptr);
  GtkWindow *window = nullptr;
  GdkScreen *screen = folvan_dialogs_parse_parent(parent, &window);

  CharPtr title(g_strdup_printf(_("Rename \"%s\""), name));
  GtkWidget *dialog = gtk_dialog_new_with_buttons(
      title.get(), window,
      GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_NO_SEPARATOR),
      GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, _("_Rename"), GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 300, -1);
  if (window == nullptr)
    gtk_window_set_screen(GTK_WINDOW(dialog), screen);

  GtkWidget *table = gtk_table_new(2, 2, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_table_set_row_spacings(GTK_TABLE(table), 3);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), table, TRUE, TRUE, 0);
  // The label and the entry start in column 0. With an icon, which spans both rows of that column,
  // they move to column 1.
  guint column = 0;
  if (file != nullptr) {
    GtkWidget *image = file_icon(file, dialog, 48);
    gtk_misc_set_padding(GTK_MISC(image), 6, 6);
    gtk_table_attach(GTK_TABLE(table), image, 0, 1, 0, 2, GTK_FILL, GTK_FILL, 0, 0);
    column = 1;
  }
  GtkWidget *label = gtk_label_new(_("Enter the new name:"));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  gtk_table_attach(GTK_TABLE(table), label, column, column + 1, 0, 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  GtkWidget *entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), name);
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_table_attach(GTK_TABLE(table), entry, column, column + 1, 1, 2,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  gtk_widget_show_all(table);
  // The length counts characters, not bytes. Focus comes first because a GtkEntry by default
  // selects its whole text on gaining focus, which would undo a region set earlier.
  if (selection_length > 0) {
    gtk_widget_grab_focus(entry);
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, gint(selection_length));
  }

  gchar *result = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    // The text belongs to the entry, so it is compared and copied before the dialog is destroyed.
    const gchar *text = gtk_entry_get_text(GTK_ENTRY(entry));
    if (strcmp(text, name) != 0)
      result = g_strdup(text);
  }
  gtk_widget_destroy(dialog);
  return result;
}

// Returns the chosen name converted to the file name encoding, unlike the rename dialog, which
// returns UTF-8. Null means cancelled or not convertible; in the second case the user has already
// seen an error.
gchar *folvan_dialogs_show_create(gpointer parent, const gchar *title, const gchar *default_name)
{
  g_return_val_if_fail(title != nullptr && default_name != nullptr, nullptr);
  GtkWindow *window = nullptr;
  GdkScreen *screen = folvan_dialogs_parse_parent(parent, &window);
  GtkWidget *dialog = gtk_dialog_new_with_buttons(
      title, window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_NO_SEPARATOR),
      GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, _("C_reate"), GTK_RESPONSE_OK, nullptr);
  if (window == nullptr)
    gtk_window_set_screen(GTK_WINDOW(dialog), screen);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 300, -1);
  GtkWidget *box = gtk_vbox_new(FALSE, 3);
  gtk_container_set_border_width(GTK_CONTAINER(box), 6);
  GtkWidget *label = gtk_label_new(_("Enter the new name:"));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  GtkWidget *entry = gtk_entry_new();
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_entry_set_text(GTK_ENTRY(entry), default_name);
  // Preselects the name without its last extension: "report.txt" selects 0 to 6, "archive.tar.gz"
  // selects "archive.tar". A name without a dot, or with just a leading one like ".profile", gets
  // -1, which means up to the end. The byte position is converted because the entry counts
  // characters.
  const char *dot = strrchr(default_name, '.');
  gtk_editable_select_region(GTK_EDITABLE(entry), 0,
                             dot != nullptr && dot != default_name
                                 ? g_utf8_pointer_to_offset(default_name, dot)
                                 : -1);
  /* an empty name or one with a slash cannot be created as one file */
  g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEntry *e, GtkDialog *d) {
                     const gchar *text = gtk_entry_get_text(e);
                     gtk_dialog_set_response_sensitive(d, GTK_RESPONSE_OK,
                                                       *text != '\0' && !strchr(text, '/'));
                   }),
                   dialog);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box, TRUE, TRUE, 0);
  gtk_widget_show_all(box);
  gchar *result = nullptr;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    const gchar *text = gtk_entry_get_text(GTK_ENTRY(entry));
    folvan::ErrorPtr error;
    // On failure the error dialog runs while this one still exists, since text points into the
    // entry and is part of the message.
    result = g_filename_from_utf8(text, -1, nullptr, nullptr, error.out());
    if (result == nullptr)
      folvan_dialogs_show_error(parent, error.get(),
                                _("Cannot convert filename \"%s\" to the local encoding"), text);
  }
  gtk_widget_destroy(dialog);
  return result;
}

// Asks for a name, renames the file and reports a failure itself. TRUE means the file was renamed;
// cancelling and leaving the name unchanged both give FALSE, without a message.
gboolean folvan_dialogs_show_rename_file(gpointer parent, FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  const gchar *name = folvan_file_get_display_name(file);
  // Stays 0 for a directory, where a dot does not begin an extension, and for names without a
  // usable dot. For "photo.jpeg" it becomes 5, so typing replaces "photo" and keeps the extension.
  glong selection = 0;
  if (!folvan_file_is_directory(file)) {
    const gchar *dot = strrchr(name, '.');
    if (dot != nullptr && dot != name)
      selection = g_utf8_pointer_to_offset(name, dot);
  }
  CharPtr new_name(folvan_dialogs_show_rename(parent, name, file, selection));
  if (!new_name)
    return FALSE;
  folvan::ErrorPtr error;
  if (!folvan_file_rename(file, new_name.get(), error.out())) {
    folvan_dialogs_show_error(parent, error.get(), _("Failed to rename \"%s\""), name);
    return FALSE;
  }
  return TRUE;
}

// Finds the readable help page for the current locale, trying the full locale name, then the
// language, then "C". Returns a new path, or null after logging when none can be read. A null page
// means the index.
gchar *folvan_dialogs_help_file(const gchar *page)
{
  if (page == nullptr)
    page = "index";
  // A null second argument queries the locale without changing it.
  const gchar *locale = setlocale(LC_MESSAGES, nullptr);
  if (locale == nullptr || *locale == '\0')
    locale = "C";
  // Keeps what stands before the underscore: "de_DE.UTF-8" gives "de". A locale without an
  // underscore is kept whole, so the same path may be tried twice.
  CharPtr language(g_strndup(locale, strcspn(locale, "_")));
  const gchar *data_dir = folvan_relocation_get_dir(FOLVAN_RELOCATION_DATADIR);
  // Declared outside the loop so that the last path tried is still there for the log message.
  CharPtr last;
  for (const gchar *candidate : {locale, (const gchar *)language.get(), "C"}) {
    CharPtr basename(g_strconcat(page, ".html", nullptr));
    last.reset(g_build_filename(data_dir, "doc", "Quintrel", "html", candidate, basename.get(),
                                nullptr));
    // release() hands the string over to the caller; otherwise the owner would free it on return.
    if (g_access(last.get(), R_OK) == 0)
      return last.release();
  }
  g_log("Folvan", G_LOG_LEVEL_CRITICAL, "Failed to access help file %s", last.get());
  return nullptr;
}

// Does nothing visible when the page or its URI cannot be obtained; the missing page has been
// logged by then.
void folvan_dialogs_show_help(gpointer parent, const gchar *page, const gchar *anchor)
{
  // Passing no window_return asks for the screen alone and so never makes a hidden parent window
  // appear.
  GdkScreen *screen = folvan_dialogs_parse_parent(parent, nullptr);
  CharPtr file(folvan_dialogs_help_file(page));
  if (!file)
    return;
  CharPtr uri(g_filename_to_uri(file.get(), nullptr, nullptr));
  if (!uri)
    return;
  // The anchor is added after the conversion, because g_filename_to_uri would escape a "#" in the
  // path. The new string is complete before reset drops the old one it was built from.
  if (anchor != nullptr)
    uri.reset(g_strconcat(uri.get(), "#", anchor, nullptr));
  folvan_vfs_mime_open_URI_as(uri.get(), screen, "WebBrowser");
}

// Unlike the dialogs above, this one is not run in a nested loop: gtk_show_about_dialog shows it
// and returns. format and its arguments make up the comments text.
void folvan_dialogs_show_about(GtkWindow *parent, const gchar *name, const gchar *format, ...)
{
  g_return_if_fail(parent == nullptr || GTK_IS_WINDOW(parent));
  va_list args;
  va_start(args, format);
  CharPtr comments(g_strdup_vprintf(format, args));
  va_end(args);
  // The "authors" property takes a null-terminated array, so new entries go before the final
  // nullptr.
  static const gchar *authors[] = {"The Quintrel developers", nullptr};
  gtk_show_about_dialog(parent, "program-name", name, "comments", comments.get(), "version",
                        QUINTREL_VERSION, "authors", authors, "logo-icon-name",
                        "system-file-manager", "copyright",
                        "Copyright \xc2\xa9 The Quintrel developers", "license",
                        "Quintrel is free software, distributed under the GNU General Public "
                        "License, version 2 or later.",
                        "wrap-license", TRUE, nullptr);
}
