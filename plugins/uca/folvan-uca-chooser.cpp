// FolvanUcaChooser: the "Custom Actions" dialog. Every change is saved at once, so the next
// context menu shows it.

#include <glib/gi18n-lib.h>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "plugins/uca/folvan-uca-private.h"

using folvan::CharPtr;

// Shows the list of custom actions in a dialog and lets the user add, edit, delete and reorder
// them. The tree view displays the shared model directly; the handlers that work on a row look up
// the selection again, change the model themselves or through the editor dialog, and then call
// save_model to write it out. A selection change runs update_buttons, which greys the buttons that
// do not apply. The instance holds one model reference from init to finalize, and parent must stay
// the first member because GObject casts between the two types.
struct FolvanUcaChooser {
  GtkDialog parent;
  FolvanUcaModel *model;
  GtkWidget *treeview;
  GtkWidget *add_button, *edit_button, *delete_button, *up_button, *down_button;
};

// GObject treats the class pointer as a GtkDialogClass, so parent_class must be the first member.
struct FolvanUcaChooserClass {
  GtkDialogClass parent_class;
};

FOLVAN_UCA_DEFINE_TYPE(FolvanUcaChooser, folvan_uca_chooser, GTK_TYPE_DIALOG)

static void save_model(FolvanUcaChooser *chooser)
{
  // A failed save must fill error, since its message is shown below. The change stays in the
  // model; nothing here rolls it back, so the list can differ from the disk until a later save
  // succeeds.
  folvan::ErrorPtr error;
  if (folvan_uca_model_save(chooser->model, error.out()))
    return;
  GtkWidget *dialog = gtk_message_dialog_new(GTK_WINDOW(chooser),
                                             GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                             _("Failed to save actions to disk."));
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s.", error->message);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

// Works from the position of the selected row: the first cannot go up, the last cannot go down.
// With a single row both flags are TRUE and both move buttons are off; with no selection all four
// buttons are off.
static void update_buttons(FolvanUcaChooser *chooser)
{
  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(chooser->treeview));
  GtkTreeModel *model = nullptr;
  GtkTreeIter iter;
  const gboolean selected = gtk_tree_selection_get_selected(selection, &model, &iter);
  gboolean first = FALSE, last = FALSE;
  if (selected) {
    GtkTreePath *path = gtk_tree_model_get_path(model, &iter);
    first = gtk_tree_path_get_indices(path)[0] == 0;
    gtk_tree_path_free(path);
    // gtk_tree_model_iter_next moves the iter it is given and returns FALSE when there is no
    // further row, so the test runs on a copy.
    GtkTreeIter next = iter;
    last = !gtk_tree_model_iter_next(model, &next);
  }
  gtk_widget_set_sensitive(chooser->edit_button, selected);
  gtk_widget_set_sensitive(chooser->delete_button, selected);
  gtk_widget_set_sensitive(chooser->up_button, selected && !first);
  gtk_widget_set_sensitive(chooser->down_button, selected && !last);
}

// Serves both adding and editing. When editing, iter comes from the selection and is kept while
// the dialog runs, so its row must not be removed meanwhile; when adding, it stays unset until the
// user confirms.
static void open_editor(FolvanUcaChooser *chooser, gboolean edit)
{
  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(chooser->treeview));
  GtkTreeIter iter;
  if (edit && !gtk_tree_selection_get_selected(selection, nullptr, &iter))
    return;
  GtkWidget *editor = GTK_WIDGET(g_object_new(folvan_uca_editor_get_type(), "title",
                                              edit ? _("Edit Action") : _("Create Action"), nullptr));
  gtk_window_set_transient_for(GTK_WINDOW(editor), GTK_WINDOW(chooser));
  if (edit)
    folvan_uca_editor_load(editor, chooser->model, &iter);
  if (gtk_dialog_run(GTK_DIALOG(editor)) == GTK_RESPONSE_OK) {
    // The new row is appended only after OK, so Cancel leaves no empty action behind. It has to
    // exist before folvan_uca_editor_save, which writes to the row iter points at.
    if (!edit)
      folvan_uca_model_append(chooser->model, &iter);
    folvan_uca_editor_save(editor, chooser->model, &iter);
    // save_model may open an error dialog, so the editor leaves the screen first. Destroying it is
    // left to the end, which also serves the cancelled case.
    gtk_widget_hide(editor);
    save_model(chooser);
  }
  gtk_widget_destroy(editor);
}

static void add_clicked(FolvanUcaChooser *chooser) { open_editor(chooser, FALSE); }
static void edit_clicked(FolvanUcaChooser *chooser) { open_editor(chooser, TRUE); }

static void delete_clicked(FolvanUcaChooser *chooser)
{
  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(chooser->treeview));
  GtkTreeModel *model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(selection, &model, &iter))
    return;
  CharPtr name;
  gtk_tree_model_get(model, &iter, FOLVAN_UCA_MODEL_COLUMN_NAME, name.out(), -1);
  GtkWidget *dialog = gtk_message_dialog_new(
      GTK_WINDOW(chooser), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      _("Are you sure that you want to delete\naction \"%s\"?"), name.get());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           _("If you delete a custom action, it is permanently lost."));
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
                         GTK_STOCK_DELETE, GTK_RESPONSE_YES, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Cancel, Escape and closing the window all end here with the model untouched.
  if (response != GTK_RESPONSE_YES)
    return;
  folvan_uca_model_remove(chooser->model, &iter);
  save_model(chooser);
}

static void move_selected(FolvanUcaChooser *chooser, bool up)
{
  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(chooser->treeview));
  GtkTreeModel *model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(selection, &model, &iter))
    return;
  GtkTreePath *path = gtk_tree_model_get_path(model, &iter);
  // gtk_tree_path_prev returns FALSE on the first row, while gtk_tree_path_next returns nothing
  // and may step past the end, where gtk_tree_model_get_iter fails. With three rows, moving row 2
  // down gives path 3, which has no iter, so nothing is exchanged or saved.
  const gboolean moved = up ? gtk_tree_path_prev(path) : (gtk_tree_path_next(path), TRUE);
  GtkTreeIter other;
  if (moved && gtk_tree_model_get_iter(model, &other, path)) {
    folvan_uca_model_exchange(chooser->model, &iter, &other);
    /* the records swapped places: the selection follows the moved one */
    gtk_tree_selection_select_path(selection, path);
    // Called directly because selecting a path that is already selected emits no change, yet the
    // row may now be the first or the last.
    update_buttons(chooser);
    save_model(chooser);
  }
  gtk_tree_path_free(path);
}

static void up_clicked(FolvanUcaChooser *chooser) { move_selected(chooser, true); }
static void down_clicked(FolvanUcaChooser *chooser) { move_selected(chooser, false); }

static void row_activated(FolvanUcaChooser *chooser) { open_editor(chooser, TRUE); }

// Help leaves the dialog open; Close and the window's close button destroy it, and other responses
// are ignored.
static void chooser_response(GtkDialog *dialog, gint response)
{
  if (response == GTK_RESPONSE_HELP)
    folvan_dialogs_show_help(dialog, "custom-actions", nullptr);
  else if (response == GTK_RESPONSE_CLOSE || response == GTK_RESPONSE_DELETE_EVENT)
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Gives back the model reference taken in folvan_uca_chooser_init. The parent's finalize comes
// last because the instance itself is freed there.
static void chooser_finalize(GObject *object)
{
  g_object_unref(reinterpret_cast<FolvanUcaChooser *>(object)->model);
  G_OBJECT_CLASS(folvan_uca_chooser_parent_class)->finalize(object);
}

static void folvan_uca_chooser_class_init(FolvanUcaChooserClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = chooser_finalize;
  GTK_DIALOG_CLASS(klass)->response = chooser_response;
}

// The connection is swapped, so clicked gets chooser as its first argument instead of the button.
// The box owns the button; the returned pointer is borrowed, for update_buttons to grey it.
static GtkWidget *image_button(GtkWidget *box, const gchar *stock, const gchar *tooltip,
                               void (*clicked)(FolvanUcaChooser *), FolvanUcaChooser *chooser)
{
  GtkWidget *button = gtk_button_new();
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_container_add(GTK_CONTAINER(button), gtk_image_new_from_stock(stock, GTK_ICON_SIZE_BUTTON));
  g_signal_connect_swapped(button, "clicked", G_CALLBACK(clicked), chooser);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  gtk_widget_show_all(button);
  return button;
}

static void folvan_uca_chooser_init(FolvanUcaChooser *chooser)
{
  // chooser_finalize releases this reference; the tree view takes one of its own.
  chooser->model = folvan_uca_model_get_default();
  GtkDialog *dialog = GTK_DIALOG(chooser);
  gtk_window_set_title(GTK_WINDOW(chooser), _("Custom Actions"));
  gtk_window_set_default_size(GTK_WINDOW(chooser), 500, 350);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(chooser), TRUE);
  gtk_dialog_set_has_separator(dialog, FALSE);
  gtk_dialog_add_button(dialog, GTK_STOCK_HELP, GTK_RESPONSE_HELP);
  gtk_dialog_add_button(dialog, GTK_STOCK_CLOSE, GTK_RESPONSE_CLOSE);
  gtk_dialog_set_default_response(dialog, GTK_RESPONSE_CLOSE);

  GtkWidget *outer = gtk_vbox_new(FALSE, 6);
  gtk_container_set_border_width(GTK_CONTAINER(outer), 6);
  gtk_box_pack_start(GTK_BOX(dialog->vbox), outer, TRUE, TRUE, 0);

  GtkWidget *info = gtk_hbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(outer), info, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(info),
                     gtk_image_new_from_stock(GTK_STOCK_DIALOG_INFO, GTK_ICON_SIZE_DIALOG), FALSE,
                     FALSE, 0);
  GtkWidget *label = gtk_label_new(_("You can configure custom actions that will appear in the\n"
                                     "file managers context menus for certain kinds of files."));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  gtk_box_pack_start(GTK_BOX(info), label, TRUE, TRUE, 0);

  GtkWidget *hbox = gtk_hbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(outer), hbox, TRUE, TRUE, 0);
  GtkWidget *swin = gtk_scrolled_window_new(nullptr, nullptr);
  // Without a horizontal scroll bar a long name would ask for more width, hence the ellipsizing
  // text renderer below.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(swin), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(swin), GTK_SHADOW_IN);
  gtk_box_pack_start(GTK_BOX(hbox), swin, TRUE, TRUE, 0);

  chooser->treeview = gtk_tree_view_new_with_model(GTK_TREE_MODEL(chooser->model));
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(chooser->treeview), FALSE);
  gtk_tree_view_set_rules_hint(GTK_TREE_VIEW(chooser->treeview), TRUE);
  gtk_container_add(GTK_CONTAINER(swin), chooser->treeview);
  GtkTreeViewColumn *column = gtk_tree_view_column_new();
  gtk_tree_view_column_set_expand(column, TRUE);
  GtkCellRenderer *icon = gtk_cell_renderer_pixbuf_new();
  g_object_set(icon, "stock-size", GTK_ICON_SIZE_DND, nullptr);
  gtk_tree_view_column_pack_start(column, icon, FALSE);
  gtk_tree_view_column_add_attribute(column, icon, "stock-id", FOLVAN_UCA_MODEL_COLUMN_STOCK_ID);
  GtkCellRenderer *text = gtk_cell_renderer_text_new();
  g_object_set(text, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  gtk_tree_view_column_pack_start(column, text, TRUE);
  // The column must hold valid Pango markup, so plain text in it needs its special characters
  // escaped.
  gtk_tree_view_column_add_attribute(column, text, "markup", FOLVAN_UCA_MODEL_COLUMN_MARKUP);
  gtk_tree_view_append_column(GTK_TREE_VIEW(chooser->treeview), column);
  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(chooser->treeview));
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
  // update_buttons uses the edit, delete, up and down buttons, which are created further down, so
  // nothing in between may change the selection.
  g_signal_connect_swapped(selection, "changed", G_CALLBACK(update_buttons), chooser);
  g_signal_connect_swapped(chooser->treeview, "row-activated", G_CALLBACK(row_activated), chooser);

  GtkWidget *buttons = gtk_vbox_new(FALSE, 3);
  gtk_box_pack_start(GTK_BOX(hbox), buttons, FALSE, FALSE, 0);
  chooser->add_button =
      image_button(buttons, GTK_STOCK_ADD, _("Add a new custom action."), add_clicked, chooser);
  chooser->edit_button = image_button(buttons, GTK_STOCK_EDIT,
                                      _("Edit the currently selected action."), edit_clicked, chooser);
  chooser->delete_button = image_button(buttons, GTK_STOCK_DELETE,
                                        _("Delete the currently selected action."), delete_clicked,
                                        chooser);
  chooser->up_button = image_button(buttons, GTK_STOCK_GO_UP,
                                    _("Move the currently selected action up by one row."),
                                    up_clicked, chooser);
  chooser->down_button = image_button(buttons, GTK_STOCK_GO_DOWN,
                                      _("Move the currently selected action down by one row."),
                                      down_clicked, chooser);
  gtk_widget_show_all(outer);
  // Sets the first button state by hand, now that all the buttons exist; later updates come from
  // the selection signal and from move_selected.
  update_buttons(chooser);
}
