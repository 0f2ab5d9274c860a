/*
 * Builds a small dialog around one path entry and keeps its Open button in step with it. Each
 * change of the entry's "current-file" property reaches entry_file_changed, which switches the
 * accept response on or off, while the public getter and setter pass straight through to the same
 * entry. The dialog stores no file itself, so a caller must read the selection before destroying
 * it.
 */
#include "gui/navigation/folvan-location-dialog.h"

#include <glib/gi18n-lib.h>

#include "gui/navigation/folvan-path-entry.h"

struct _FolvanLocationDialog {
  GtkDialog __parent__;

  // Owned by the widget tree once packed, so the dialog needs no finalize to release it.
  GtkWidget *entry;
};

struct _FolvanLocationDialogClass {
  GtkDialogClass __parent__;
};

G_DEFINE_TYPE(FolvanLocationDialog, folvan_location_dialog, GTK_TYPE_DIALOG)

static void entry_file_changed(GObject *, GParamSpec *, FolvanLocationDialog *dialog)
{
  gtk_dialog_set_response_sensitive(
      GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT,
      folvan_path_entry_get_current_file(FOLVAN_PATH_ENTRY(dialog->entry)) != nullptr);
}

static void folvan_location_dialog_init(FolvanLocationDialog *dialog)
{
  gtk_dialog_set_has_separator(GTK_DIALOG(dialog), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 350, -1);
  gtk_window_set_title(GTK_WINDOW(dialog), _("Open Location"));
  gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT);
  // The button is looked up by its response id, so this must come after Open has been added.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

  GtkWidget *hbox = gtk_hbox_new(FALSE, 6);
  gtk_container_set_border_width(GTK_CONTAINER(hbox), 6);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), hbox, TRUE, TRUE, 0);
  GtkWidget *label = gtk_label_new_with_mnemonic(_("_Location:"));
  gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 0);
  dialog->entry = folvan_path_entry_new();
  // Enter in the entry activates the default response set above, which is Open.
  gtk_entry_set_activates_default(GTK_ENTRY(dialog->entry), TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), dialog->entry);
  g_signal_connect(dialog->entry, "notify::current-file", G_CALLBACK(entry_file_changed), dialog);
  gtk_box_pack_start(GTK_BOX(hbox), dialog->entry, TRUE, TRUE, 0);
  gtk_widget_show_all(hbox);
  // Nothing has changed yet to trigger the handler, so the first state is set by hand; otherwise
  // Open would start out enabled. The handler ignores its first two arguments, hence the nulls.
  entry_file_changed(nullptr, nullptr, dialog);
}

static void folvan_location_dialog_class_init(FolvanLocationDialogClass *) {}

GtkWidget *folvan_location_dialog_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_LOCATION_DIALOG, nullptr));
}

FolvanFile *folvan_location_dialog_get_selected_file(FolvanLocationDialog *dialog)
{
  g_return_val_if_fail(FOLVAN_IS_LOCATION_DIALOG(dialog), nullptr);
  return folvan_path_entry_get_current_file(FOLVAN_PATH_ENTRY(dialog->entry));
}

void folvan_location_dialog_set_selected_file(FolvanLocationDialog *dialog, FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_LOCATION_DIALOG(dialog));
  folvan_path_entry_set_current_file(FOLVAN_PATH_ENTRY(dialog->entry), file);
}

GtkWidget *folvan_location_dialog_get_entry(FolvanLocationDialog *dialog)
{
  g_return_val_if_fail(FOLVAN_IS_LOCATION_DIALOG(dialog), nullptr);
  return dialog->entry;
}
