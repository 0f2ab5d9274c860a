/*
 * Builds and runs a modal dialog that reorders, shows and hides the columns of a list by editing
 * one shared model in place. The buttons and check cells call the model directly, and the model's
 * "row-changed" and "rows-reordered" signals, along with the selection's "changed", lead back to
 * one function that recomputes which buttons apply. The reset takes another path: it writes
 * default values to the preferences and clears the selection. Changes take effect as they are
 * made, so closing the dialog has nothing to commit or roll back. The editor holds a reference on
 * both shared objects until it is finalized.
 */
#include "gui/dialogs/folvan-column-editor.h"

#include <glib/gi18n-lib.h>

#include "gui/dialogs/folvan-dialogs.h"
#include "gui/model/folvan-column-model.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/model/folvan-preferences.h"
#include "widgets/qel-binding.h"

// The editor works on the shared column model only; the model writes the preferences, and a
// reset through the preferences comes back to the list through the model's own handlers.

struct _FolvanColumnEditorClass {
  GtkDialogClass __parent__;
};

struct _FolvanColumnEditor {
  GtkDialog __parent__;
  // This and column_model are references taken in init and dropped in finalize. The widgets below
  // are borrowed from the dialog's container tree and are not released separately.
  FolvanPreferences *preferences;
  FolvanColumnModel *column_model;
  GtkWidget *tree_view;
  GtkWidget *up_button;
  GtkWidget *down_button;
  GtkWidget *show_button;
  GtkWidget *hide_button;
};

// Besides the get_type function this defines folvan_column_editor_parent_class, which finalize
// chains to. It also fixes the names of the init and class_init functions below.
G_DEFINE_TYPE(FolvanColumnEditor, folvan_column_editor, GTK_TYPE_DIALOG)

static GtkTreeSelection *selection_of(FolvanColumnEditor *editor)
{
  // The selection mode is left at GTK's default, single, so there is at most one selected row.
  // gtk_tree_selection_get_selected, used throughout, does not work in multiple mode.
  return gtk_tree_view_get_selection(GTK_TREE_VIEW(editor->tree_view));
}

// Derives the sensitivity of the four buttons from the current selection and model, keeping no
// state of its own. It can therefore be called at any time once the tree view and the buttons
// exist, and it serves as the handler of three different signals.
static void update_buttons(FolvanColumnEditor *editor)
{
  GtkTreeModel *model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(selection_of(editor), &model, &iter)) {
    for (GtkWidget *b :
         {editor->up_button, editor->down_button, editor->show_button, editor->hide_button})
      gtk_widget_set_sensitive(b, FALSE);
    return;
  }
  // The list is flat, so the first index of the path is the row number. The path is a copy and has
  // to be freed.
  GtkTreePath *path = gtk_tree_model_get_path(model, &iter);
  const gint p = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  gboolean mutable_ = FALSE, visible = FALSE;
  gtk_tree_model_get(model, &iter, FOLVAN_COLUMN_MODEL_COLUMN_MUTABLE, &mutable_,
                     FOLVAN_COLUMN_MODEL_COLUMN_VISIBLE, &visible, -1);
  // Row 0 cannot go up and the last row cannot go down: with 9 rows and p = 8, 8 + 1 < 9 is false.
  // The null parent passed below asks for the number of top-level rows.
  gtk_widget_set_sensitive(editor->up_button, p > 0);
  gtk_widget_set_sensitive(editor->down_button, p + 1 < gtk_tree_model_iter_n_children(model, nullptr));
  // At most one of Show and Hide is sensitive, and neither is for a column that is not mutable.
  // toggle_selected depends on this, since it just inverts the state.
  gtk_widget_set_sensitive(editor->show_button, mutable_ && !visible);
  gtk_widget_set_sensitive(editor->hide_button, mutable_ && visible);
}

/* Exchanges the selected row with its neighbour delta rows away, the selection following. */
static void move_selected(FolvanColumnEditor *editor, gint delta)
{
  GtkTreeModel *model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(selection_of(editor), &model, &iter))
    return;
  GtkTreePath *path = gtk_tree_model_get_path(model, &iter);
  const gint p = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  GtkTreeIter other;
  // Moving down from the last row finds no neighbour and ends here. Moving up from row 0 is ruled
  // out earlier, because update_buttons makes that button insensitive.
  if (!gtk_tree_model_iter_nth_child(model, &other, nullptr, p + delta))
    return;
  // With row 2 selected and delta -1, other is row 1: the columns of rows 1 and 2 trade places,
  // then row 1 is selected, which now shows the moved column.
  folvan_column_model_exchange(editor->column_model, &iter, &other);
  /* the model's rows are positions: the moved column now sits at p + delta */
  gtk_tree_selection_select_iter(selection_of(editor), &other);
  // Selecting a row that is already selected need not emit "changed", so the buttons are refreshed
  // directly for the new position.
  update_buttons(editor);
}

// Inverts what the model reports now rather than what the cell displays. The buttons are not
// touched here: their refresh relies on the "row-changed" handler connected in init.
static void toggle_row(FolvanColumnEditor *editor, GtkTreeIter *iter)
{
  const FolvanColumn column =
      folvan_column_model_get_column_for_iter(editor->column_model, iter);
  folvan_column_model_set_column_visible(
      editor->column_model, column,
      !folvan_column_model_get_column_visible(editor->column_model, column));
}

// Serves both Show and Hide. The direction comes from the column's current state, which matches
// the clicked button because update_buttons leaves just the applicable one sensitive.
static void toggle_selected(FolvanColumnEditor *editor)
{
  GtkTreeIter iter;
  if (gtk_tree_selection_get_selected(selection_of(editor), nullptr, &iter))
    toggle_row(editor, &iter);
}

// Takes the defaults from the property declarations, so no second copy of them is kept here. Both
// names have to be installed on the preferences class, as the pspec found is used straight away.
static void use_default(FolvanColumnEditor *editor)
{
  GObjectClass *klass = G_OBJECT_GET_CLASS(editor->preferences);
  for (const char *name : {"last-details-view-column-order", "last-details-view-visible-columns"}) {
    GParamSpec *pspec = g_object_class_find_property(klass, name);
    GValue value = G_VALUE_INIT;
    // The value must have the property's type before the default can be stored in it, and it is
    // unset in each round because it may own a string or other data.
    g_value_init(&value, pspec->value_type);
    g_param_value_set_default(pspec, &value);
    g_object_set_property(G_OBJECT(editor->preferences), name, &value);
    g_value_unset(&value);
  }
  // With nothing selected, all four buttons go insensitive until the user picks a row in the
  // restored order.
  gtk_tree_selection_unselect_all(selection_of(editor));
}

// The title is escaped while being put into the markup, so a translation with "&" or "<" still
// parses. The frame is returned hidden and unparented; the caller packs and shows it.
static GtkWidget *bold_frame(const gchar *title)
{
  GtkWidget *frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_NONE);
  GtkWidget *label = gtk_label_new(nullptr);
  gchar *markup = g_markup_printf_escaped("<b>%s</b>", title);
  gtk_label_set_markup(GTK_LABEL(label), markup);
  g_free(markup);
  gtk_frame_set_label_widget(GTK_FRAME(frame), label);
  gtk_widget_show(label);
  return frame;
}

// Puts a button in the right-hand column of the table at the given row, shown and filling the cell
// so that the buttons share one width. A null stock_image gives a button with text alone.
static GtkWidget *side_button(GtkWidget *table, const gchar *label, const gchar *stock_image,
                              guint row)
{
  GtkWidget *button = gtk_button_new_with_mnemonic(label);
  if (stock_image != nullptr)
    gtk_button_set_image(GTK_BUTTON(button),
                         gtk_image_new_from_stock(stock_image, GTK_ICON_SIZE_BUTTON));
  gtk_table_attach(GTK_TABLE(table), button, 1, 2, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show(button);
  return button;
}

static void folvan_column_editor_init(FolvanColumnEditor *editor)
{
  editor->preferences = folvan_preferences_get();
  editor->column_model = folvan_column_model_get_default();
  // The swapped connection passes the editor as first argument, as update_buttons expects.
  // G_CONNECT_AFTER lets the tree view's own handlers on the same model run first, so the
  // selection is read after the view has followed the change.
  g_signal_connect_data(editor->column_model, "row-changed", G_CALLBACK(update_buttons), editor,
                        nullptr, GConnectFlags(G_CONNECT_SWAPPED | G_CONNECT_AFTER));
  g_signal_connect_data(editor->column_model, "rows-reordered", G_CALLBACK(update_buttons), editor,
                        nullptr, GConnectFlags(G_CONNECT_SWAPPED | G_CONNECT_AFTER));

  GtkDialog *dialog = GTK_DIALOG(editor);
  // The close response is what ends gtk_dialog_run in folvan_show_column_editor.
  gtk_dialog_add_button(dialog, GTK_STOCK_CLOSE, GTK_RESPONSE_CLOSE);
  gtk_dialog_set_default_response(dialog, GTK_RESPONSE_CLOSE);
  gtk_dialog_set_has_separator(dialog, FALSE);
  gtk_window_set_resizable(GTK_WINDOW(editor), FALSE);
  gtk_window_set_title(GTK_WINDOW(editor), _("Configure Columns in the Detailed List View"));

  // Help is packed by hand rather than with gtk_dialog_add_button, so a click emits no dialog
  // response and the editor stays open.
  GtkWidget *help = gtk_button_new_from_stock(GTK_STOCK_HELP);
  g_signal_connect_swapped(help, "clicked", G_CALLBACK(+[](FolvanColumnEditor *e) {
                             folvan_dialogs_show_help(e, "the-file-manager-window",
                                                      "visible-columns-in-the-detailed-list-view");
                           }),
                           editor);
  gtk_box_pack_start(GTK_BOX(dialog->action_area), help, FALSE, FALSE, 0);
  gtk_button_box_set_child_secondary(GTK_BUTTON_BOX(dialog->action_area), help, TRUE);
  gtk_widget_show(help);

  GtkWidget *vbox = gtk_vbox_new(FALSE, 6);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 6);
  gtk_box_pack_start(GTK_BOX(dialog->vbox), vbox, TRUE, TRUE, 0);
  gtk_widget_show(vbox);

  /* Visible Columns */
  GtkWidget *frame = bold_frame(_("Visible Columns"));
  gtk_box_pack_start(GTK_BOX(vbox), frame, TRUE, TRUE, 0);
  gtk_widget_show(frame);
  // Column 0 holds the list and column 1 the buttons. Row 0 is the explanation across both, the
  // list spans rows 1 to 6, and beside it stand four buttons, a separator in row 5 and the reset
  // in row 6.
  GtkWidget *table = gtk_table_new(8, 2, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_container_set_border_width(GTK_CONTAINER(table), 12);
  gtk_container_add(GTK_CONTAINER(frame), table);
  gtk_widget_show(table);

  GtkWidget *label = gtk_label_new(
      _("Choose the order of information to appear in the\ndetailed list view."));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  gtk_table_attach(GTK_TABLE(table), label, 0, 2, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show(label);

  GtkWidget *swin = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(swin), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(swin), GTK_SHADOW_IN);
  gtk_table_attach(GTK_TABLE(table), swin, 0, 1, 1, 7, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), 0, 0);
  gtk_widget_show(swin);

  editor->tree_view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(editor->column_model));
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(editor->tree_view), FALSE);
  gtk_container_add(GTK_CONTAINER(swin), editor->tree_view);
  gtk_widget_show(editor->tree_view);

  // A toggle renderer does not flip itself; it reports the path of the clicked row as text, such
  // as "3". The handler changes the model, and the mark is redrawn from the "active" attribute
  // bound below.
  GtkCellRenderer *toggle = gtk_cell_renderer_toggle_new();
  g_signal_connect(toggle, "toggled", G_CALLBACK(+[](GtkCellRendererToggle *, gchar *path_text,
                                                     FolvanColumnEditor *e) {
                     GtkTreeIter iter;
                     if (gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(e->column_model),
                                                             &iter, path_text))
                       toggle_row(e, &iter);
                   }),
                   editor);
  // Binding "activatable" to the mutable flag keeps a click on a fixed column's box from emitting
  // "toggled", so toggle_row needs no check of its own.
  GtkTreeViewColumn *column = gtk_tree_view_column_new_with_attributes(
      "", toggle, "active", FOLVAN_COLUMN_MODEL_COLUMN_VISIBLE, "activatable",
      FOLVAN_COLUMN_MODEL_COLUMN_MUTABLE, nullptr);
  gtk_tree_view_append_column(GTK_TREE_VIEW(editor->tree_view), column);
  column = gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text",
                                                    FOLVAN_COLUMN_MODEL_COLUMN_NAME, nullptr);
  gtk_tree_view_column_set_expand(column, TRUE);
  gtk_tree_view_append_column(GTK_TREE_VIEW(editor->tree_view), column);

  editor->up_button = side_button(table, _("Move _Up"), GTK_STOCK_GO_UP, 1);
  g_signal_connect_swapped(editor->up_button, "clicked", G_CALLBACK(+[](FolvanColumnEditor *e) {
                             move_selected(e, -1);
                           }),
                           editor);
  editor->down_button = side_button(table, _("Move Dow_n"), GTK_STOCK_GO_DOWN, 2);
  g_signal_connect_swapped(editor->down_button, "clicked",
                           G_CALLBACK(+[](FolvanColumnEditor *e) { move_selected(e, 1); }),
                           editor);
  editor->show_button = side_button(table, _("_Show"), nullptr, 3);
  g_signal_connect_swapped(editor->show_button, "clicked", G_CALLBACK(toggle_selected), editor);
  editor->hide_button = side_button(table, _("Hi_de"), nullptr, 4);
  g_signal_connect_swapped(editor->hide_button, "clicked", G_CALLBACK(toggle_selected), editor);
  GtkWidget *separator = gtk_hseparator_new();
  gtk_table_attach(GTK_TABLE(table), separator, 1, 2, 5, 6, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show(separator);
  GtkWidget *reset = side_button(table, _("Use De_fault"), nullptr, 6);
  g_signal_connect_swapped(reset, "clicked", G_CALLBACK(use_default), editor);

  /* Column Sizing */
  frame = bold_frame(_("Column Sizing"));
  gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show(frame);
  table = gtk_table_new(2, 1, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_container_set_border_width(GTK_CONTAINER(table), 12);
  gtk_container_add(GTK_CONTAINER(frame), table);
  gtk_widget_show(table);
  label = gtk_label_new(_("By default columns will be automatically expanded if\n"
                          "needed to ensure the text is fully visible. If you dis-\n"
                          "able this behavior below the file manager will always\n"
                          "use the user defined column widths."));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  gtk_table_attach(GTK_TABLE(table), label, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show(label);
  GtkWidget *check =
      gtk_check_button_new_with_mnemonic(_("Automatically _expand columns as needed"));
  // The preference says fixed while the box says expand, hence the negation: a TRUE preference
  // goes with an unchecked box.
  qel_mutual_binding_new_with_negation(G_OBJECT(editor->preferences),
                                       "last-details-view-fixed-columns", G_OBJECT(check),
                                       "active");
  gtk_table_attach(GTK_TABLE(table), check, 0, 1, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
  folvan_gtk_label_set_a11y_relation(GTK_LABEL(label), check);
  gtk_widget_show(check);

  GtkTreeSelection *selection = selection_of(editor);
  // Connected after the tree view and the buttons have been created, since update_buttons uses
  // them all. Setting the cursor below selects the first row and already goes through this
  // handler.
  g_signal_connect_swapped(selection, "changed", G_CALLBACK(update_buttons), editor);
  /* the cursor too, so that the arrow keys start from the selected row */
  GtkTreePath *first = gtk_tree_path_new_first();
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(editor->tree_view), first, nullptr, FALSE);
  gtk_tree_path_free(first);
  // Covers a list without rows, where no selection change would have set the buttons.
  update_buttons(editor);
  gtk_widget_grab_focus(editor->tree_view);
}

static void folvan_column_editor_finalize(GObject *object)
{
  auto *editor = FOLVAN_COLUMN_EDITOR(object);
  // The model is shared and can outlive the editor, so its handlers must go before the memory
  // does. Matching on the data removes both connections at once, and it has to precede the unref,
  // which may drop the last reference.
  g_signal_handlers_disconnect_matched(editor->column_model, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                       nullptr, editor);
  g_object_unref(editor->column_model);
  g_object_unref(editor->preferences);
  G_OBJECT_CLASS(folvan_column_editor_parent_class)->finalize(object);
}

static void folvan_column_editor_class_init(FolvanColumnEditorClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_column_editor_finalize;
}

GtkWidget *folvan_column_editor_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_COLUMN_EDITOR, nullptr));
}

void folvan_show_column_editor(gpointer parent)
{
  GdkScreen *screen = nullptr;
  GtkWindow *window = nullptr;
  // The type of parent is tested at run time, as it arrives untyped. A widget that is not inside a
  // real toplevel window still supplies the screen, but the editor is then neither modal nor
  // transient.
  if (parent != nullptr && GTK_IS_WIDGET(parent)) {
    screen = gtk_widget_get_screen(GTK_WIDGET(parent));
    GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(parent));
    if (toplevel != nullptr && gtk_widget_is_toplevel(toplevel) && GTK_IS_WINDOW(toplevel))
      window = GTK_WINDOW(toplevel);
  } else if (parent != nullptr && GDK_IS_SCREEN(parent)) {
    screen = GDK_SCREEN(parent);
  }
  GtkWidget *editor = folvan_column_editor_new();
  if (window != nullptr) {
    gtk_window_set_destroy_with_parent(GTK_WINDOW(editor), TRUE);
    gtk_window_set_modal(GTK_WINDOW(editor), TRUE);
    gtk_window_set_transient_for(GTK_WINDOW(editor), window);
  }
  gtk_window_set_screen(GTK_WINDOW(editor),
                        screen != nullptr ? screen : gdk_screen_get_default());
  /* held across the run: a parent closed meanwhile destroys the editor with it */
  g_object_ref(editor);
  // Blocks in a nested main loop until a response arrives. The response is ignored because the
  // edits have already been applied.
  gtk_dialog_run(GTK_DIALOG(editor));
  gtk_widget_destroy(editor);
  g_object_unref(editor);
}
