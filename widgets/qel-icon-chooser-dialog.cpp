// The icon chooser. The list of theme icons is shared per theme (QelIconChooserModel); each
// dialog filters it by the chosen context. The accept-like responses are sensitive exactly
// while get_icon has an answer, so OK never returns nothing.

#include "widgets/qel-icon-chooser-dialog.h"

#include <glib/gi18n-lib.h>
#include <gdk/gdkkeysyms.h>
#include <stdarg.h>

#include "base/folvan-owned.h"
#include "widgets/qel-binding.h"
#include "widgets/qel-cell-renderer-ellipsized-text.h"
#include "widgets/qel-cell-renderer-icon.h"
#include "widgets/qel-icon-chooser-model.h"
#include "widgets/qel-icon-view.h"
#include "widgets/qel-thumbnail-preview.h"

// Builds a GTK dialog in which a combo box switches between two pages, a view of theme icons and a
// file chooser. The combo's active row number steers the rest: filter_visible compares it with a
// row's context, combo_changed swaps the pages, and get_icon picks its source by it. The handlers
// for selection, typing and combo changes end in update_responses, which asks get_icon afresh, so
// no second copy of the answer is kept. The view shows a filter over the model, so its paths
// belong to the filter, and set_icon has to convert a model iterator before it can select.
struct _QelIconChooserDialog {
  GtkDialog parent;
  GtkWidget *combo;        /* borrowed */
  GtkWidget *scrolled;     /* borrowed */
  GtkWidget *icon_view;    /* borrowed */
  GtkWidget *file_chooser; /* borrowed */
  // Replaced by take_theme_model when the screen or style brings another icon theme.
  QelIconChooserModel *model;  /* owned */
  // Calls filter_visible with this dialog as its data; replaced together with model, and NULL once
  // disposed.
  GtkTreeModel *filter;        /* owned */
};

struct _QelIconChooserDialogClass {
  GtkDialogClass parent_class;
};

namespace
{

// Row numbers of the "#" entries below: rows 0 to 11 are contexts, 12 and 14 separators, 13 all
// icons and 15 image files. A context row's number must equal the context value the model stores,
// so adding a context shifts these constants and the QEL_ICON_CHOOSER_COMBO_ values in the header
// too.
constexpr gint kSeparatorContexts = 12, kSeparatorFiles = 14;

/* The combo box's texts; "#" is drawn as a separator. */
constexpr const gchar *kComboTexts[] = {
    N_("Action Icons"),   N_("Animations"),   N_("Application Icons"),
    N_("Menu Icons"),     N_("Device Icons"), N_("Emblems"),
    N_("Emoticons"),      N_("International Denominations"),
    N_("File Type Icons"), N_("Location Icons"), N_("Status Icons"),
    N_("Uncategorized Icons"), "#", N_("All Icons"), "#", N_("Image Files"),
};

gboolean combo_separator(GtkTreeModel *model, GtkTreeIter *iter, gpointer)
{
  gchar *text = nullptr;
  // gtk_tree_model_get hands out a copy of the string, hence the g_free below.
  gtk_tree_model_get(model, iter, 0, &text, -1);
  const gboolean separator = g_strcmp0(text, "#") == 0;
  g_free(text);
  return separator;
}

// Runs for a row when the filter is built or refiltered, so a new combo choice shows only after
// gtk_tree_model_filter_refilter. With active 2 only rows of context 2 pass, and with 13 all pass.
// While nothing is active the number is -1, which equals no context, so no row passes.
gboolean filter_visible(GtkTreeModel *model, GtkTreeIter *iter, gpointer data)
{
  auto *dialog = QEL_ICON_CHOOSER_DIALOG(data);
  const gint active = gtk_combo_box_get_active(GTK_COMBO_BOX(dialog->combo));
  if (active > kSeparatorContexts)
    return TRUE;
  guint context = 0;
  gtk_tree_model_get(model, iter, QEL_ICON_CHOOSER_MODEL_COLUMN_CONTEXT, &context, -1);
  return (gint)context == active;
}

// Must run after anything that can change what get_icon returns. It affects only buttons already
// added to the dialog, and leaves other responses, such as cancel, as they are.
void update_responses(QelIconChooserDialog *dialog)
{
  // get_icon returns a new string; the owning pointer frees it on return, as only its presence
  // matters here.
  folvan::CharPtr icon(qel_icon_chooser_dialog_get_icon(dialog));
  const gboolean sensitive = static_cast<bool>(icon);
  for (gint response : {GTK_RESPONSE_ACCEPT, GTK_RESPONSE_YES, GTK_RESPONSE_APPLY, GTK_RESPONSE_OK})
    gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog), response, sensitive);
}

// Brings the first selected item to the middle of the view's height. Before the view is realized
// it only frees the list.
void scroll_to_selection(QelIconChooserDialog *dialog)
{
  GList *selected = qel_icon_view_get_selected_items(QEL_ICON_VIEW(dialog->icon_view));
  if (selected != nullptr && GTK_WIDGET_REALIZED(dialog->icon_view))
    qel_icon_view_scroll_to_path(QEL_ICON_VIEW(dialog->icon_view),
                                 static_cast<GtkTreePath *>(selected->data), TRUE, 0.5f, 0.0f);
  // The list and the paths in it belong to the caller, so both are freed, also when no scrolling
  // took place.
  g_list_free_full(selected, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
}

// Shows the page for the new row: 15 is above QEL_ICON_CHOOSER_COMBO_ALL (13) and brings up the
// file chooser, while 13 and the contexts bring up the icon list. The filter is not refiltered on
// the way to the file chooser, so it keeps the rows of the earlier choice.
void combo_changed(GtkComboBox *combo, QelIconChooserDialog *dialog)
{
  if (gtk_combo_box_get_active(combo) > QEL_ICON_CHOOSER_COMBO_ALL) {
    gtk_widget_show(dialog->file_chooser);
    gtk_widget_hide(dialog->scrolled);
  } else {
    gtk_widget_hide(dialog->file_chooser);
    gtk_widget_show(dialog->scrolled);
    if (dialog->filter != nullptr)
      gtk_tree_model_filter_refilter(GTK_TREE_MODEL_FILTER(dialog->filter));
    // Comes after the refilter, because the selected path counts rows of the filter as it now
    // stands.
    scroll_to_selection(dialog);
  }
  // Needed on both branches, since the answer now comes from another page or another set of rows.
  update_responses(dialog);
}

/* Takes the model of the dialog's current theme and a new filter over it. */
void take_theme_model(QelIconChooserDialog *dialog)
{
  GtkIconTheme *theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(dialog)));
  QelIconChooserModel *model = qel_icon_chooser_model_get_for_icon_theme(theme);
  // The getter returned a new reference. If the model is the one already held, that extra
  // reference is dropped and the filter stays, so a style change within the same theme does not
  // reset the list.
  if (model == dialog->model) {
    g_object_unref(model);
    return;
  }
  // The old filter still holds its own reference to its child model, so the old model can be
  // released before the view has switched.
  if (dialog->model != nullptr)
    g_object_unref(dialog->model);
  dialog->model = model;
  GtkTreeModel *filter = gtk_tree_model_filter_new(GTK_TREE_MODEL(model), nullptr);
  // Set before the view gets the filter, so the view does not start out with unfiltered rows.
  gtk_tree_model_filter_set_visible_func(GTK_TREE_MODEL_FILTER(filter), filter_visible, dialog,
                                         nullptr);
  // The view moves to the new filter before the dialog gives up its reference to the old one.
  qel_icon_view_set_model(QEL_ICON_VIEW(dialog->icon_view), filter);
  if (dialog->filter != nullptr)
    g_object_unref(dialog->filter);
  dialog->filter = filter;
}

// Serves both "screen-changed" and "style-set", whose handlers take the same shape of arguments:
// the widget, the previous screen or style, and the user data.
void screen_or_style_changed(GtkWidget *widget, gpointer, gpointer)
{
  take_theme_model(QEL_ICON_CHOOSER_DIALOG(widget));
}

// Activating an icon works like pressing the default button, if the caller has set one.
void item_activated(QelIconView *, GtkTreePath *, QelIconChooserDialog *dialog)
{
  gtk_window_activate_default(GTK_WINDOW(dialog));
}

void file_activated(GtkFileChooser *, QelIconChooserDialog *dialog)
{
  /* a typed name selects nothing in the list: the answer is known only now */
  update_responses(dialog);
  gtk_window_activate_default(GTK_WINDOW(dialog));
}

// Shared by the icon view and the file chooser; the emitter is ignored because get_icon looks up
// the active page itself.
void selection_changed(gpointer, QelIconChooserDialog *dialog)
{
  update_responses(dialog);
}

/* A name typed or pasted into the file chooser's location entry selects nothing, so no
 * selection change reports it: the entry's own changes keep the responses up to date. (Key
 * releases did not do: a paste fills the entry after its key was released, and a middle click
 * or a drop sends no key at all.) The chooser makes its entry only when it is first asked for,
 * so the entry is found when it takes the focus. */
void location_changed(GtkEditable *, QelIconChooserDialog *dialog)
{
  // On the icon pages the entry's text has no part in the answer, so its changes are skipped
  // there.
  if (gtk_combo_box_get_active(GTK_COMBO_BOX(dialog->combo)) == QEL_ICON_CHOOSER_COMBO_FILES)
    update_responses(dialog);
}

// Follows the window's focus and connects to an entry inside the file chooser the first time it is
// focused. focus is NULL when the focus is cleared.
void focus_set(GtkWindow *, GtkWidget *focus, QelIconChooserDialog *dialog)
{
  static const char kWatched[] = "qel-icon-chooser-watched";
  if (focus == nullptr || !GTK_IS_ENTRY(focus) || g_object_get_data(G_OBJECT(focus), kWatched) ||
      !gtk_widget_is_ancestor(focus, dialog->file_chooser))
    return;
  // Marks the entry, so that focusing it again does not connect a second handler.
  g_object_set_data(G_OBJECT(focus), kWatched, GINT_TO_POINTER(1));
  // Tied to the dialog's lifetime, so the entry cannot call back with a dialog that is gone.
  g_signal_connect_object(focus, "changed", G_CALLBACK(location_changed), dialog, GConnectFlags(0));
}

// Sends the dialog a synthetic delete event, so that "delete-event" handlers and the
// GTK_RESPONSE_DELETE_EVENT response run as for a real one. An unrealized dialog has no window to
// address, and nothing happens.
void close_dialog(GtkDialog *dialog)
{
  GtkWidget *widget = GTK_WIDGET(dialog);
  if (!GTK_WIDGET_REALIZED(widget))
    return;
  GdkEvent *event = gdk_event_new(GDK_DELETE);
  // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
  event->any.window = GDK_WINDOW(g_object_ref(widget->window));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

} // namespace

G_DEFINE_TYPE(QelIconChooserDialog, qel_icon_chooser_dialog, GTK_TYPE_DIALOG)

static void qel_icon_chooser_dialog_dispose(GObject *object)
{
  auto *dialog = QEL_ICON_CHOOSER_DIALOG(object);
  /* the icon view, already destroyed with the dialog's children, released its filter */
  if (dialog->filter != nullptr) {
    // Dispose can run more than once, so each pointer is cleared after its release. combo_changed,
    // get_icon and set_icon test for NULL, so a late call finds an empty list instead of a freed
    // one.
    g_object_unref(dialog->filter);
    dialog->filter = nullptr;
  }
  if (dialog->model != nullptr) {
    g_object_unref(dialog->model);
    dialog->model = nullptr;
  }
  G_OBJECT_CLASS(qel_icon_chooser_dialog_parent_class)->dispose(object);
}

// Builds the widgets first, then the model, and connects the combo last. Buttons do not exist yet
// at this point; qel_icon_chooser_dialog_new adds them.
static void qel_icon_chooser_dialog_init(QelIconChooserDialog *dialog)
{
  gtk_dialog_set_has_separator(GTK_DIALOG(dialog), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 780, 560);

  GtkWidget *vbox = gtk_vbox_new(FALSE, 6);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 6);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), vbox, TRUE, TRUE, 0);
  gtk_widget_show(vbox);

  GtkWidget *hbox = gtk_hbox_new(FALSE, 12);
  gtk_box_pack_start(GTK_BOX(vbox), hbox, FALSE, FALSE, 0);
  gtk_widget_show(hbox);
  GtkWidget *label = gtk_label_new_with_mnemonic(_("Select _icon from:"));
  gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 0);
  gtk_widget_show(label);

  // One text column, filled in the order of kComboTexts, so row numbers equal array indexes.
  // G_MAXINT as position appends, and "#" stays untranslated because combo_separator compares it
  // literally.
  GtkListStore *texts = gtk_list_store_new(1, G_TYPE_STRING);
  for (const gchar *text : kComboTexts)
    gtk_list_store_insert_with_values(texts, nullptr, G_MAXINT, 0,
                                      g_strcmp0(text, "#") == 0 ? text : _(text), -1);
  dialog->combo = gtk_combo_box_new_with_model(GTK_TREE_MODEL(texts));
  // The combo box holds its own reference to the store.
  g_object_unref(texts);
  GtkCellRenderer *combo_text = gtk_cell_renderer_text_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(dialog->combo), combo_text, TRUE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(dialog->combo), combo_text, "text", 0);
  gtk_combo_box_set_row_separator_func(GTK_COMBO_BOX(dialog->combo), combo_separator, nullptr,
                                       nullptr);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), dialog->combo);
  gtk_box_pack_start(GTK_BOX(hbox), dialog->combo, FALSE, FALSE, 0);
  gtk_widget_show(dialog->combo);

  dialog->scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(dialog->scrolled), GTK_SHADOW_ETCHED_IN);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(dialog->scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_box_pack_start(GTK_BOX(vbox), dialog->scrolled, TRUE, TRUE, 0);
  gtk_widget_show(dialog->scrolled);

  dialog->icon_view = qel_icon_view_new();
  // Makes the icon view's "visible" follow that of the scrolled window, so combo_changed only has
  // to show or hide the latter.
  qel_binding_new(G_OBJECT(dialog->scrolled), "visible", G_OBJECT(dialog->icon_view), "visible");
  // Browse mode keeps at most one item selected, which is why get_icon reads only the first path.
  qel_icon_view_set_selection_mode(QEL_ICON_VIEW(dialog->icon_view), GTK_SELECTION_BROWSE);
  qel_icon_view_set_search_column(QEL_ICON_VIEW(dialog->icon_view),
                                  QEL_ICON_CHOOSER_MODEL_COLUMN_DISPLAY_NAME);
  GtkCellRenderer *icon = qel_cell_renderer_icon_new();
  g_object_set(icon, "size", 48, "ypad", 2, NULL);
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(dialog->icon_view), icon, FALSE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(dialog->icon_view), icon, "icon",
                                QEL_ICON_CHOOSER_MODEL_COLUMN_ICON_NAME);
  GtkCellRenderer *text = qel_cell_renderer_ellipsized_text_new();
  g_object_set(text, "follow-state", TRUE, "wrap-mode", PANGO_WRAP_WORD_CHAR, "wrap-width", 104,
               "xalign", 0.5f, "alignment", PANGO_ALIGN_CENTER, NULL);
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(dialog->icon_view), text, FALSE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(dialog->icon_view), text, "text",
                                QEL_ICON_CHOOSER_MODEL_COLUMN_DISPLAY_NAME);
  g_signal_connect(dialog->icon_view, "item-activated", G_CALLBACK(item_activated), dialog);
  g_signal_connect(dialog->icon_view, "selection-changed", G_CALLBACK(selection_changed), dialog);
  gtk_container_add(GTK_CONTAINER(dialog->scrolled), dialog->icon_view);
  gtk_widget_show(dialog->icon_view);

  dialog->file_chooser = gtk_file_chooser_widget_new(GTK_FILE_CHOOSER_ACTION_OPEN);
  // get_icon answers with a local file name, so places without one are left out.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog->file_chooser), TRUE);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog->file_chooser), "/usr/share/pixmaps");
  qel_thumbnail_preview_attach(GTK_FILE_CHOOSER(dialog->file_chooser));
  GtkFileFilter *filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, _("Image Files"));
  gtk_file_filter_add_pixbuf_formats(filter);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog->file_chooser), filter);
  // Adding a filter only offers it; this makes it the active one.
  gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog->file_chooser), filter);
  g_signal_connect(dialog->file_chooser, "file-activated", G_CALLBACK(file_activated), dialog);
  g_signal_connect(dialog->file_chooser, "selection-changed", G_CALLBACK(selection_changed), dialog);
  g_signal_connect(dialog, "set-focus", G_CALLBACK(focus_set), dialog);
  // Not shown here: combo_changed shows the file chooser when its row is chosen.
  gtk_box_pack_start(GTK_BOX(vbox), dialog->file_chooser, TRUE, TRUE, 0);

  // The combo has no active row yet, so the new filter starts out empty; set_active below fills
  // it.
  take_theme_model(dialog);
  g_signal_connect(dialog, "screen-changed", G_CALLBACK(screen_or_style_changed), nullptr);
  g_signal_connect(dialog, "style-set", G_CALLBACK(screen_or_style_changed), nullptr);
  g_signal_connect(dialog->combo, "changed", G_CALLBACK(combo_changed), dialog);
  // Must stay last. Going from no active row to this one emits "changed", and combo_changed then
  // uses both pages and the filter.
  gtk_combo_box_set_active(GTK_COMBO_BOX(dialog->combo), QEL_ICON_CHOOSER_CONTEXT_APPLICATIONS);
}

static void qel_icon_chooser_dialog_class_init(QelIconChooserDialogClass *klass)
{
  G_OBJECT_CLASS(klass)->dispose = qel_icon_chooser_dialog_dispose;
  /* The dialog's own "close" (Escape) closes as the window manager's button would. */
  GTK_DIALOG_CLASS(klass)->close = close_dialog;
  // Binds Ctrl+W to the "close" signal, whose default handler is close_dialog.
  GtkBindingSet *binding_set = gtk_binding_set_by_class(klass);
  gtk_binding_entry_add_signal(binding_set, GDK_w, GDK_CONTROL_MASK, "close", 0);
  gtk_binding_entry_add_signal(binding_set, GDK_W, GDK_CONTROL_MASK, "close", 0);
}

GtkWidget *qel_icon_chooser_dialog_new(const gchar *title, GtkWindow *parent,
                                       const gchar *first_button_text, ...)
{
  // A NULL parent is allowed and gives a dialog that is neither transient nor modal.
  g_return_val_if_fail(parent == NULL || GTK_IS_WINDOW(parent), NULL);
  GtkWidget *dialog = GTK_WIDGET(g_object_new(QEL_TYPE_ICON_CHOOSER_DIALOG, "title", title, NULL));
  if (parent != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // A modal parent holds the input grab, so the dialog must be modal too or it would get no
    // input.
    if (gtk_window_get_modal(parent))
      gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  }
  va_list args;
  va_start(args, first_button_text);
  // Arguments are read in pairs, the text in the loop header and its response in the body. The
  // list ends where a text would stand, so a NULL first_button_text gives no buttons.
  for (const gchar *text = first_button_text; text != nullptr; text = va_arg(args, const gchar *))
    gtk_dialog_add_button(GTK_DIALOG(dialog), text, va_arg(args, gint));
  va_end(args);
  // The call made during init found no buttons, so their sensitivity is first set here.
  update_responses(QEL_ICON_CHOOSER_DIALOG(dialog));
  return dialog;
}

// Reads the answer from the page that the combo's active row shows. The caller frees the string.
gchar *qel_icon_chooser_dialog_get_icon(QelIconChooserDialog *dialog)
{
  g_return_val_if_fail(QEL_IS_ICON_CHOOSER_DIALOG(dialog), NULL);
  if (gtk_combo_box_get_active(GTK_COMBO_BOX(dialog->combo)) == QEL_ICON_CHOOSER_COMBO_FILES) {
    gchar *filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog->file_chooser));
    // gdk_pixbuf_get_file_info looks into the file itself, so a folder, a missing file or one in
    // no known image format gives NULL, whatever its name.
    if (filename != nullptr && gdk_pixbuf_get_file_info(filename, nullptr, nullptr) == nullptr) {
      g_free(filename);
      filename = nullptr;
    }
    return filename;
  }
  GList *selected = qel_icon_view_get_selected_items(QEL_ICON_VIEW(dialog->icon_view));
  gchar *icon = nullptr;
  GtkTreeIter iter;
  // The path counts rows of the filter, so it is looked up there and not in the model.
  if (selected != nullptr && dialog->filter != nullptr &&
      gtk_tree_model_get_iter(dialog->filter, &iter, static_cast<GtkTreePath *>(selected->data)))
    gtk_tree_model_get(dialog->filter, &iter, QEL_ICON_CHOOSER_MODEL_COLUMN_ICON_NAME, &icon, -1);
  g_list_free_full(selected, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  return icon;
}

// Takes an absolute path to the file chooser page and any other text as a theme icon name. The
// combo stays as it was when the file does not exist or the name is not in the model.
gboolean qel_icon_chooser_dialog_set_icon(QelIconChooserDialog *dialog, const gchar *icon)
{
  g_return_val_if_fail(QEL_IS_ICON_CHOOSER_DIALOG(dialog), FALSE);
  g_return_val_if_fail(icon != NULL, FALSE);
  if (g_path_is_absolute(icon)) {
    if (!g_file_test(icon, G_FILE_TEST_EXISTS) ||
        !gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog->file_chooser), icon))
      return FALSE;
    // Last in this branch, so the page changes only after the chooser has accepted the file.
    gtk_combo_box_set_active(GTK_COMBO_BOX(dialog->combo), QEL_ICON_CHOOSER_COMBO_FILES);
    return TRUE;
  }
  GtkTreeIter model_iter, filter_iter;
  if (dialog->model == nullptr ||
      !qel_icon_chooser_model_get_iter_for_icon_name(dialog->model, &model_iter, icon))
    return FALSE;
  // Fails when the filter hides the row, which is how a context mismatch is noticed.
  if (!gtk_tree_model_filter_convert_child_iter_to_iter(GTK_TREE_MODEL_FILTER(dialog->filter),
                                                        &filter_iter, &model_iter)) {
    /* Hidden by the current context: switch to the icon's own. */
    guint context = 0;
    gtk_tree_model_get(GTK_TREE_MODEL(dialog->model), &model_iter,
                       QEL_ICON_CHOOSER_MODEL_COLUMN_CONTEXT, &context, -1);
    // The context value is also the combo row: an icon of "Devices" has context 4, and row 4 is
    // "Device Icons". combo_changed refilters before this call returns, so the conversion can be
    // tried again. model_iter still holds, since refiltering leaves the model alone.
    gtk_combo_box_set_active(GTK_COMBO_BOX(dialog->combo), (gint)context);
    if (!gtk_tree_model_filter_convert_child_iter_to_iter(GTK_TREE_MODEL_FILTER(dialog->filter),
                                                          &filter_iter, &model_iter))
      return FALSE;
  } else if (gtk_combo_box_get_active(GTK_COMBO_BOX(dialog->combo)) ==
             QEL_ICON_CHOOSER_COMBO_FILES) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(dialog->combo), QEL_ICON_CHOOSER_COMBO_ALL);
  }
  GtkTreePath *path = gtk_tree_model_get_path(dialog->filter, &filter_iter);
  qel_icon_view_set_cursor(QEL_ICON_VIEW(dialog->icon_view), path, nullptr, FALSE);
  qel_icon_view_select_path(QEL_ICON_VIEW(dialog->icon_view), path);
  gtk_tree_path_free(path);
  scroll_to_selection(dialog);
  update_responses(dialog);
  return TRUE;
}

// Setting the active row of this combo runs combo_changed, so a caller can switch pages through
// it.
GtkWidget *qel_icon_chooser_dialog_get_combo(QelIconChooserDialog *dialog)
{
  g_return_val_if_fail(QEL_IS_ICON_CHOOSER_DIALOG(dialog), NULL);
  return dialog->combo;
}

// Paths taken from this view count rows of the filter, so they go stale when the context changes.
GtkWidget *qel_icon_chooser_dialog_get_icon_view(QelIconChooserDialog *dialog)
{
  g_return_val_if_fail(QEL_IS_ICON_CHOOSER_DIALOG(dialog), NULL);
  return dialog->icon_view;
}

// get_icon reads this widget only while the combo stands at QEL_ICON_CHOOSER_COMBO_FILES.
GtkWidget *qel_icon_chooser_dialog_get_file_chooser(QelIconChooserDialog *dialog)
{
  g_return_val_if_fail(QEL_IS_ICON_CHOOSER_DIALOG(dialog), NULL);
  return dialog->file_chooser;
}
