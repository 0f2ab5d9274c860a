// The "Open With" dialog. Its list loads on the model's thread, so the dialog answers input
// from the first moment and shows the busy cursor until the rows are in.

#include "gui/dialogs/folvan-chooser-dialog.h"

#include <glib/gi18n-lib.h>
#include <string>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-chooser-model.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/views/folvan-application.h"
#include "vfs/apps/folvan-vfs-launch.h"
#include "vfs/apps/folvan-vfs-mime-database-apps.h"
#include "vfs/mime/folvan-vfs-mime-database.h"
#include "widgets/qel-cell-renderer-icon.h"

using folvan::CharPtr;
using folvan::ErrorPtr;

// Lets the user pick an application for a file's type, from a tree or as a typed command, then
// makes it the default, runs it on the file, or both. Setting the file creates a fresh model,
// whose "notify::loading" ends the busy state; before the window is realized, header and cursor
// updates do nothing, and the realize handler catches up. The expander decides whether the typed
// command or the selected row counts, and update_accept() follows changes of either. Storing a
// default ends in a short poll of the database, after which the file is told to announce its
// change.
struct _FolvanChooserDialog {
  GtkDialog __parent__;
  FolvanFile *file;    /* owned, or NULL */
  gboolean open;
  GtkWidget *header_image; /* borrowed widgets of the dialog */
  GtkWidget *header_label;
  GtkWidget *tree_view;
  GtkWidget *custom_expander;
  GtkWidget *custom_entry;
  GtkWidget *custom_button;
  GtkWidget *default_button;
  GtkWidget *cancel_button;
  GtkWidget *accept_button;
};

struct _FolvanChooserDialogClass {
  GtkDialogClass __parent__;
};

// The ids also index props, from which the setters take the spec for their notifications. Id 0 is
// reserved by GObject.
enum { PROP_0, PROP_FILE, PROP_OPEN, N_PROPS };
static GParamSpec *props[N_PROPS];

G_DEFINE_TYPE(FolvanChooserDialog, folvan_chooser_dialog, GTK_TYPE_DIALOG)

namespace {

FolvanVfsMimeInfo *file_type(FolvanChooserDialog *dialog)
{
  return dialog->file != nullptr ? folvan_file_get_mime_info(dialog->file) : nullptr;
}

// Without a file the result is an empty string, so callers can format it without a test of their
// own.
std::string type_description(FolvanChooserDialog *dialog)
{
  FolvanVfsMimeInfo *info = file_type(dialog);
  return info != nullptr ? folvan_vfs_mime_info_get_comment(info) : "";
}

/* New reference: the application of the selected row, or NULL. */
FolvanVfsMimeApplication *selected_application(FolvanChooserDialog *dialog)
{
  GtkTreeModel *model;
  GtkTreeIter iter;
  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog->tree_view));
  if (!gtk_tree_selection_get_selected(selection, &model, &iter))
    return nullptr;
  FolvanVfsMimeApplication *application = nullptr;
  // Reading an object column hands out a new reference, which passes to the caller. A row without
  // application leaves NULL.
  gtk_tree_model_get(model, &iter, FOLVAN_CHOOSER_MODEL_COLUMN_APPLICATION, &application, -1);
  return application;
}

// Decides whether accepting makes sense, by the same test of the expander that accept() uses to
// choose its source. With the expander open the command has to be non-empty; closed, a row with an
// application has to be selected.
void update_accept(FolvanChooserDialog *dialog)
{
  gboolean sensitive;
  if (gtk_expander_get_expanded(GTK_EXPANDER(dialog->custom_expander))) {
    sensitive = *gtk_entry_get_text(GTK_ENTRY(dialog->custom_entry)) != '\0';
  } else {
    folvan::MimeApplicationPtr application(selected_application(dialog));
    sensitive = application ? TRUE : FALSE;
  }
  gtk_widget_set_sensitive(dialog->accept_button, sensitive);
}

// Called from the file setter and from the realize handler. Whichever comes second finds both a
// file and a realized window and does the work; the earlier call returns at once.
void update_header(FolvanChooserDialog *dialog)
{
  if (dialog->file == nullptr || !gtk_widget_get_realized(GTK_WIDGET(dialog)))
    return;
  FolvanVfsMimeInfo *info = file_type(dialog);
  GtkIconTheme *theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(dialog)));
  const gchar *icon_name = folvan_vfs_mime_info_lookup_icon_name(
      info,
      [](const gchar *name, gpointer data) {
        return gtk_icon_theme_has_icon(GTK_ICON_THEME(data), name);
      },
      theme);
  folvan::ObjectPtr<FolvanIconFactory> factory(folvan_icon_factory_get_for_icon_theme(theme));
  folvan::ObjectPtr<GdkPixbuf> icon(
      folvan_icon_factory_load_icon_at_size(factory.get(), icon_name, 48, TRUE));
  gtk_window_set_icon(GTK_WINDOW(dialog), icon.get());
  gtk_image_set_from_pixbuf(GTK_IMAGE(dialog->header_image), icon.get());

  // The escaping variant matters here: a file called "a<b>.txt" would otherwise be read as a tag
  // and spoil the whole label.
  CharPtr markup(g_markup_printf_escaped(_("Open <i>%s</i> and other files of type \"%s\" with:"),
                                         folvan_file_get_display_name(dialog->file),
                                         type_description(dialog).c_str()));
  gtk_label_set_markup(GTK_LABEL(dialog->header_label), markup.get());
}

// Does nothing before the window exists; the realize handler calls it again with the model's state
// at that moment.
void set_busy(FolvanChooserDialog *dialog, gboolean busy)
{
  GdkWindow *window = gtk_widget_get_window(GTK_WIDGET(dialog));
  if (window == nullptr)
    return;
  GdkCursor *cursor = busy ? gdk_cursor_new(GDK_WATCH) : nullptr;
  // A NULL cursor takes the window back to its parent's cursor. The window keeps its own reference
  // to the watch cursor, so the one made here is dropped right after.
  gdk_window_set_cursor(window, cursor);
  if (cursor != nullptr)
    gdk_cursor_unref(cursor);
}

// Handler of the model's "notify::loading". A notification that loading has begun is ignored; the
// end of it opens the list's first top-level row, by its direct children alone, and ends the busy
// cursor.
void loading_changed(FolvanChooserModel *model, GParamSpec *, FolvanChooserDialog *dialog)
{
  if (folvan_chooser_model_get_loading(model))
    return;
  GtkTreePath *first = gtk_tree_path_new_first();
  gtk_tree_view_expand_row(GTK_TREE_VIEW(dialog->tree_view), first, FALSE);
  gtk_tree_path_free(first);
  set_busy(dialog, FALSE);
  /* the list takes the focus once it is filled, unless the user has turned to the custom
   * command meanwhile: what is being typed there stays there */
  GtkWidget *focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  // Two signs of interest in the custom command count: the expander is open, or it is still closed
  // but has the keyboard focus.
  if (!gtk_expander_get_expanded(GTK_EXPANDER(dialog->custom_expander)) &&
      focus != dialog->custom_expander)
    gtk_widget_grab_focus(dialog->tree_view);
}

// The file object has been destroyed, so the dialog has lost its subject and closes. Its dispose
// then disconnects this handler and releases the file.
void file_destroyed(FolvanFile *, FolvanChooserDialog *dialog)
{
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Select function of the tree: rows without application, which group the others, refuse selection.
// That leaves "something is selected" and "an application is chosen" meaning the same to the rest
// of the code.
gboolean selectable(GtkTreeSelection *, GtkTreeModel *model, GtkTreePath *path, gboolean,
                    gpointer)
{
  GtkTreeIter iter;
  if (!gtk_tree_model_get_iter(model, &iter, path))
    return FALSE;
  FolvanVfsMimeApplication *application = nullptr;
  gtk_tree_model_get(model, &iter, FOLVAN_CHOOSER_MODEL_COLUMN_APPLICATION, &application, -1);
  if (application == nullptr)
    return FALSE;
  // Just the presence counts, but the read gave out a reference that has to be returned.
  g_object_unref(application);
  return TRUE;
}

// Copies the chosen application's command into the entry, so that opening the expander afterwards
// offers it for editing. An emptied selection leaves the entry's text alone, which is what lets
// expander_toggled() deselect without wiping the command.
void selection_changed(GtkTreeSelection *, FolvanChooserDialog *dialog)
{
  folvan::MimeApplicationPtr application(selected_application(dialog));
  if (application) {
    const gchar *command = folvan_vfs_mime_handler_get_command(
        FOLVAN_VFS_MIME_HANDLER(application.get()));
    // GtkEntry takes UTF-8, while a command may hold bytes in another encoding; such a command is
    // not copied.
    if (command != nullptr && g_utf8_validate(command, -1, nullptr))
      gtk_entry_set_text(GTK_ENTRY(dialog->custom_entry), command);
  }
  // Needed besides the entry's own "changed" handler, as the text may be unchanged or not have
  // been set at all.
  update_accept(dialog);
}

// Opening the expander greys out the list and drops its selection, so the two sources are not both
// active. Closing it brings the list back with nothing selected, so the accept button stays
// insensitive until a row is picked again.
void expander_toggled(GtkExpander *expander, GParamSpec *, FolvanChooserDialog *dialog)
{
  const gboolean open = gtk_expander_get_expanded(expander);
  gtk_widget_set_sensitive(dialog->tree_view, !open);
  if (open) {
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog->tree_view)));
    gtk_widget_grab_focus(dialog->custom_entry);
  }
  update_accept(dialog);
}

// A double click or Enter on an application counts as pressing the accept button; on a grouping
// row it opens or closes the group.
void row_activated(GtkTreeView *view, GtkTreePath *path, GtkTreeViewColumn *,
                   FolvanChooserDialog *dialog)
{
  GtkTreeModel *model = gtk_tree_view_get_model(view);
  GtkTreeIter iter;
  if (!gtk_tree_model_get_iter(model, &iter, path))
    return;
  FolvanVfsMimeApplication *application = nullptr;
  gtk_tree_model_get(model, &iter, FOLVAN_CHOOSER_MODEL_COLUMN_APPLICATION, &application, -1);
  if (application != nullptr) {
    // The reference can go before the response, since accept() reads the application from the
    // selection again and not from this path.
    g_object_unref(application);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  } else if (gtk_tree_view_row_expanded(view, path)) {
    gtk_tree_view_collapse_row(view, path);
  } else {
    gtk_tree_view_expand_row(view, path, FALSE);
  }
}

// Asks first, then removes the selected row's launcher through the model. The menu item leading
// here is insensitive for applications that are not user-created, and that is the place where this
// condition is tested.
void remove_launcher(GtkWidget *, FolvanChooserDialog *dialog)
{
  GtkTreeModel *model;
  GtkTreeIter iter;
  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog->tree_view));
  if (!gtk_tree_selection_get_selected(selection, &model, &iter))
    return;
  // Held to the end of the function, because name belongs to this object and is still needed for
  // the error message after the question and the attempt to remove.
  folvan::MimeApplicationPtr application(selected_application(dialog));
  if (!application)
    return;
  const gchar *name = folvan_vfs_mime_handler_get_name(FOLVAN_VFS_MIME_HANDLER(application.get()));
  GtkWidget *question = gtk_message_dialog_new(
      GTK_WINDOW(dialog), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, _("Are you sure that you want to remove \"%s\"?"), name);
  // The text is passed as an argument to "%s", so a percent sign in a translation is not taken for
  // a format.
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(question), "%s",
      _("This will remove the application launcher that appears in the file context menu, but "
        "will not uninstall the application itself.\n\nYou can only remove application launchers "
        "that were created using the custom command box in the \"Open With\" dialog of the file "
        "manager."));
  gtk_dialog_add_buttons(GTK_DIALOG(question), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
                         GTK_STOCK_REMOVE, GTK_RESPONSE_YES, NULL);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_YES);
  const gint response = gtk_dialog_run(GTK_DIALOG(question));
  gtk_widget_destroy(question);
  // Closing the question by its window frame or with Escape gives another response than YES and so
  // counts as a refusal.
  if (response != GTK_RESPONSE_YES)
    return;
  ErrorPtr error;
  if (!folvan_chooser_model_remove(FOLVAN_CHOOSER_MODEL(model), &iter, error.out()))
    folvan_dialogs_show_error(dialog, error.get(), _("Failed to remove \"%s\""), name);
  else if (dialog->file != nullptr)
    folvan_file_changed(dialog->file);
}

// Works on the selection, so callers select the row first. Without a selected application no menu
// appears.
void popup_menu(FolvanChooserDialog *dialog, guint button, guint32 time)
{
  folvan::MimeApplicationPtr application(selected_application(dialog));
  if (!application)
    return;
  GtkWidget *menu = gtk_menu_new();
  GtkWidget *item = gtk_image_menu_item_new_with_mnemonic(_("_Remove Launcher"));
  gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item),
                                gtk_image_new_from_stock(GTK_STOCK_REMOVE, GTK_ICON_SIZE_MENU));
  gtk_widget_set_sensitive(item, folvan_vfs_mime_application_is_usercreated(application.get()));
  g_signal_connect(item, "activate", G_CALLBACK(remove_launcher), dialog);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  gtk_widget_show_all(menu);
  // Takes ownership of the floating menu and gives it up at "selection-done", which follows the
  // item's "activate", so the item is still there while remove_launcher() runs.
  g_object_ref_sink(menu);
  g_signal_connect(menu, "selection-done", G_CALLBACK(g_object_unref), nullptr);
  gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, button, time);
}

// This handler comes before the tree view's own, and returning TRUE keeps that one from running,
// so the clicked row has to be selected by hand. Double clicks, other buttons and clicks below the
// last row return FALSE and get the usual treatment.
gboolean button_pressed(GtkWidget *view, GdkEventButton *event, FolvanChooserDialog *dialog)
{
  if (event->type != GDK_BUTTON_PRESS || event->button != 3)
    return FALSE;
  GtkTreePath *path = nullptr;
  if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), static_cast<gint>(event->x),
                                     static_cast<gint>(event->y), &path, nullptr, nullptr, nullptr))
    return FALSE;
  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
  // Deselecting first matters on a grouping row: selecting that one is refused, and without this
  // line the menu would come up for the application selected before.
  gtk_tree_selection_unselect_all(selection);
  gtk_tree_selection_select_path(selection, path);
  gtk_tree_path_free(path);
  popup_menu(dialog, event->button, event->time);
  return TRUE;
}

// Keyboard counterpart of the right click, for the row already selected. Button 0 tells GTK that
// no mouse button started the menu.
gboolean popup_menu_key(GtkWidget *, FolvanChooserDialog *dialog)
{
  popup_menu(dialog, 0, gtk_get_current_event_time());
  return TRUE;
}

// Both arrays end with nullptr and either may be nullptr as a whole. A file passes the filter if
// one type or one pattern fits, so a script whose type is not recognized still shows by its
// extension. The chooser takes over the floating filter.
void add_filter(GtkFileChooser *chooser, const gchar *title, const char *const *types,
                const char *const *patterns, bool selected)
{
  GtkFileFilter *filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, title);
  for (; types != nullptr && *types != nullptr; ++types)
    gtk_file_filter_add_mime_type(filter, *types);
  for (; patterns != nullptr && *patterns != nullptr; ++patterns)
    gtk_file_filter_add_pattern(filter, *patterns);
  gtk_file_chooser_add_filter(chooser, filter);
  if (selected)
    gtk_file_chooser_set_filter(chooser, filter);
}

void browse(GtkWidget *, FolvanChooserDialog *dialog)
{
  GtkWidget *chooser = gtk_file_chooser_dialog_new(
      _("Select an Application"), GTK_WINDOW(dialog), GTK_FILE_CHOOSER_ACTION_OPEN,
      GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, NULL);
  // Restricted to local files, since the result is used as a path in a command line.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  static const char *const all[] = {"*", nullptr};
  static const char *const exe_types[] = {"application/x-csh",  "application/x-executable",
                                          "application/x-perl", "application/x-python",
                                          "application/x-ruby", "application/x-shellscript",
                                          nullptr};
  static const char *const exe_patterns[] = {"*.pl", "*.py", "*.rb", "*.sh", nullptr};
  static const char *const perl_types[] = {"application/x-perl", nullptr};
  static const char *const perl_patterns[] = {"*.pl", nullptr};
  static const char *const python_types[] = {"application/x-python", nullptr};
  static const char *const python_patterns[] = {"*.py", nullptr};
  static const char *const ruby_types[] = {"application/x-ruby", nullptr};
  static const char *const ruby_patterns[] = {"*.rb", nullptr};
  static const char *const shell_types[] = {"application/x-csh", "application/x-shellscript",
                                            nullptr};
  static const char *const shell_patterns[] = {"*.sh", nullptr};
  GtkFileChooser *fc = GTK_FILE_CHOOSER(chooser);
  add_filter(fc, _("All Files"), nullptr, all, false);
  add_filter(fc, _("Executable Files"), exe_types, exe_patterns, true);
  add_filter(fc, _("Perl Scripts"), perl_types, perl_patterns, false);
  add_filter(fc, _("Python Scripts"), python_types, python_patterns, false);
  add_filter(fc, _("Ruby Scripts"), ruby_types, ruby_patterns, false);
  add_filter(fc, _("Shell Scripts"), shell_types, shell_patterns, false);
  // Starting point when nothing can be preselected; selecting a file below moves the chooser to
  // that file's folder.
  gtk_file_chooser_set_current_folder(fc, "/usr/bin");

  /* preselect the program the entry names */
  const std::string text = gtk_entry_get_text(GTK_ENTRY(dialog->custom_entry));
  // The program is the text up to the first space: "viewer --full %f" gives "viewer". Without a
  // space find() returns npos and substr() takes the whole text; an empty entry gives an empty
  // word and no preselection.
  const std::string first = text.substr(0, text.find(' '));
  if (!first.empty()) {
    // A bare name is searched for in PATH and gives NULL when it is not there; an absolute one is
    // taken as typed.
    CharPtr program(g_path_is_absolute(first.c_str()) ? g_strdup(first.c_str())
                                                      : g_find_program_in_path(first.c_str()));
    if (program)
      gtk_file_chooser_select_filename(fc, program.get());
  }
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    CharPtr filename(gtk_file_chooser_get_filename(fc));
    // The picked file replaces the whole text, so arguments typed before are gone. Setting it also
    // emits "changed", which brings the accept button up to date.
    if (filename)
      gtk_entry_set_text(GTK_ENTRY(dialog->custom_entry), filename.get());
  }
  gtk_widget_destroy(chooser);
}

/* Accepting: the launcher made of the typed command, or the chosen application, made the
 * default (when asked) and run on the file (when "open"). */
void accept(FolvanChooserDialog *dialog)
{
  if (dialog->file == nullptr)
    return;
  folvan::ObjectPtr<FolvanVfsMimeDatabase> database(folvan_vfs_mime_database_get_default());
  FolvanVfsMimeInfo *info = file_type(dialog);
  folvan::MimeApplicationPtr application;
  ErrorPtr error;
  if (gtk_expander_get_expanded(GTK_EXPANDER(dialog->custom_expander))) {
    const std::string command = gtk_entry_get_text(GTK_ENTRY(dialog->custom_entry));
    // The launcher is named after the program, without directory and arguments: "/opt/tools/viewer
    // --full %f" becomes "viewer".
    CharPtr name(g_path_get_basename(command.substr(0, command.find(' ')).c_str()));
    // The launcher is created before the default is set, as the next step needs an application
    // object; if this fails, nothing is made default and nothing is run.
    application.reset(folvan_vfs_mime_database_add_application(database.get(), info, name.get(),
                                                               command.c_str(), error.out()));
    if (!application) {
      folvan_dialogs_show_error(dialog, error.get(), _("Failed to add new application \"%s\""),
                                name.get());
      return;
    }
  } else {
    application.reset(selected_application(dialog));
  }
  // An accept response can also come from code, with no row selected, so the button's
  // insensitivity is not relied on.
  if (!application)
    return;

  // When the dialog does not open the file, update_open() hides this check button, which init has
  // set active. Out of the user's reach it keeps its state, so a dialog created that way stores
  // the default on accepting.
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(dialog->default_button))) {
    // The same error holder serves the three calls of this function; that works because the
    // failures before this one return, leaving it empty here.
    if (!folvan_vfs_mime_database_set_default_application(database.get(), info, application.get(),
                                                          error.out())) {
      folvan_dialogs_show_error(dialog, error.get(), _("Failed to set default application for \"%s\""),
                                folvan_file_get_display_name(dialog->file));
      return;
    }
    _folvan_chooser_announce_default(dialog->file, application.get());
  }

  if (dialog->open) {
    // The handler takes a list of paths, here one with the single file. The holder frees it after
    // the launch, whether that worked or not.
    folvan::PathListPtr paths(
        folvan_vfs_path_list_append(nullptr, folvan_file_get_path(dialog->file)));
    // Comes last, so a failed launch is reported but does not undo the launcher or the default
    // stored above.
    if (!folvan_vfs_mime_handler_exec(FOLVAN_VFS_MIME_HANDLER(application.get()),
                                      gtk_widget_get_screen(GTK_WIDGET(dialog)), paths.get(),
                                      error.out())) {
      folvan_dialogs_show_error(
          dialog, error.get(), _("Failed to execute \"%s\""),
          folvan_vfs_mime_handler_get_name(FOLVAN_VFS_MIME_HANDLER(application.get())));
    }
  }
}

// Fits the buttons to the mode. Without "open" the whole point is to choose a default, so the
// question whether to set it is not shown.
void update_open(FolvanChooserDialog *dialog)
{
  gtk_button_set_label(GTK_BUTTON(dialog->accept_button),
                       dialog->open ? GTK_STOCK_OPEN : GTK_STOCK_OK);
  gtk_widget_set_visible(dialog->default_button, dialog->open);
}

} // namespace

static void folvan_chooser_dialog_get_property(GObject *object, guint prop_id, GValue *value,
                                               GParamSpec *pspec)
{
  FolvanChooserDialog *dialog = FOLVAN_CHOOSER_DIALOG(object);
  switch (prop_id) {
  case PROP_FILE:
    g_value_set_object(value, dialog->file);
    break;
  case PROP_OPEN:
    g_value_set_boolean(value, dialog->open);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_chooser_dialog_set_property(GObject *object, guint prop_id, const GValue *value,
                                               GParamSpec *pspec)
{
  FolvanChooserDialog *dialog = FOLVAN_CHOOSER_DIALOG(object);
  switch (prop_id) {
  case PROP_FILE:
    folvan_chooser_dialog_set_file(dialog, FOLVAN_FILE(g_value_get_object(value)));
    break;
  case PROP_OPEN:
    folvan_chooser_dialog_set_open(dialog, g_value_get_boolean(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// Must come before the parent's dispose, since the setter still touches the tree view and the
// accept button, which the parent destroys. On a repeated dispose the file is already NULL and the
// setter returns at once.
static void folvan_chooser_dialog_dispose(GObject *object)
{
  folvan_chooser_dialog_set_file(FOLVAN_CHOOSER_DIALOG(object), nullptr);
  G_OBJECT_CLASS(folvan_chooser_dialog_parent_class)->dispose(object);
}

// The parent's handler runs first because it creates the window that the cursor needs and marks
// the widget realized, which update_header() tests for. A file set before showing gets its header
// and cursor here.
static void folvan_chooser_dialog_realize(GtkWidget *widget)
{
  GTK_WIDGET_CLASS(folvan_chooser_dialog_parent_class)->realize(widget);
  FolvanChooserDialog *dialog = FOLVAN_CHOOSER_DIALOG(widget);
  update_header(dialog);
  GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(dialog->tree_view));
  // The model may have finished loading before the window was realized, so its present state is
  // asked for and the busy cursor not just assumed.
  set_busy(dialog, model != nullptr && folvan_chooser_model_get_loading(FOLVAN_CHOOSER_MODEL(model)));
}

// As class handler of a run-last signal this comes before handlers connected with
// g_signal_connect_after(), so the dialog still exists in accept() when such a handler destroys
// it.
static void folvan_chooser_dialog_response(GtkDialog *gtk_dialog, gint response)
{
  if (response == GTK_RESPONSE_ACCEPT)
    accept(FOLVAN_CHOOSER_DIALOG(gtk_dialog));
}

// Builds the widgets before GObject applies properties, so the setters for "open" and "file" find
// them in place even when both are given to g_object_new().
static void folvan_chooser_dialog_init(FolvanChooserDialog *dialog)
{
  GtkDialog *gdialog = GTK_DIALOG(dialog);
  gtk_dialog_set_has_separator(gdialog, FALSE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_title(GTK_WINDOW(dialog), _("Open With"));

  GtkWidget *box = gtk_vbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 6);
  gtk_box_pack_start(GTK_BOX(gdialog->vbox), box, TRUE, TRUE, 0);

  GtkWidget *header = gtk_hbox_new(FALSE, 12);
  gtk_box_pack_start(GTK_BOX(box), header, FALSE, FALSE, 0);
  dialog->header_image = gtk_image_new();
  gtk_box_pack_start(GTK_BOX(header), dialog->header_image, FALSE, FALSE, 0);
  dialog->header_label = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(dialog->header_label), TRUE);
  // A wrapping label needs a width to wrap at; -1 leaves the height to the text.
  gtk_widget_set_size_request(dialog->header_label, 350, -1);
  gtk_misc_set_alignment(GTK_MISC(dialog->header_label), 0.0f, 0.5f);
  gtk_box_pack_start(GTK_BOX(header), dialog->header_label, TRUE, TRUE, 0);

  GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  // The window cannot be resized and a scrolled list asks for little by itself, so this height
  // decides how much of the list is seen.
  gtk_widget_set_size_request(scrolled, -1, 270);
  gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);
  dialog->tree_view = gtk_tree_view_new();
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(dialog->tree_view), FALSE);
  g_signal_connect(dialog->tree_view, "row-activated", G_CALLBACK(row_activated), dialog);
  g_signal_connect(dialog->tree_view, "button-press-event", G_CALLBACK(button_pressed), dialog);
  g_signal_connect(dialog->tree_view, "popup-menu", G_CALLBACK(popup_menu_key), dialog);
  gtk_container_add(GTK_CONTAINER(scrolled), dialog->tree_view);

  GtkTreeViewColumn *column = gtk_tree_view_column_new();
  gtk_tree_view_column_set_sort_column_id(column, FOLVAN_CHOOSER_MODEL_COLUMN_NAME);
  GtkCellRenderer *icon = qel_cell_renderer_icon_new();
  g_object_set(icon, "follow-state", FALSE, "size", 24, NULL);
  gtk_tree_view_column_pack_start(column, icon, FALSE);
  gtk_tree_view_column_set_attributes(column, icon, "icon", FOLVAN_CHOOSER_MODEL_COLUMN_ICON, NULL);
  GtkCellRenderer *text = gtk_cell_renderer_text_new();
  gtk_tree_view_column_pack_start(column, text, TRUE);
  // The "style-set" and "weight-set" columns say per row whether the style and weight beside them
  // apply, so the model can set off some rows and leave the others plain.
  gtk_tree_view_column_set_attributes(
      column, text, "text", FOLVAN_CHOOSER_MODEL_COLUMN_NAME, "style",
      FOLVAN_CHOOSER_MODEL_COLUMN_STYLE, "style-set", FOLVAN_CHOOSER_MODEL_COLUMN_STYLE_SET,
      "weight", FOLVAN_CHOOSER_MODEL_COLUMN_WEIGHT, "weight-set",
      FOLVAN_CHOOSER_MODEL_COLUMN_WEIGHT_SET, NULL);
  gtk_tree_view_append_column(GTK_TREE_VIEW(dialog->tree_view), column);

  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog->tree_view));
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
  gtk_tree_selection_set_select_function(selection, selectable, nullptr, nullptr);
  g_signal_connect(selection, "changed", G_CALLBACK(selection_changed), dialog);

  dialog->custom_expander = gtk_expander_new_with_mnemonic(_("Use a _custom command:"));
  gtk_widget_set_tooltip_text(dialog->custom_expander,
                              _("Use a custom command for an application that is not available "
                                "from the above application list."));
  // The notification comes after the state has changed, whereas the expander's "activate" handlers
  // would still see the old one.
  g_signal_connect(dialog->custom_expander, "notify::expanded", G_CALLBACK(expander_toggled), dialog);
  gtk_box_pack_start(GTK_BOX(box), dialog->custom_expander, FALSE, FALSE, 0);
  GtkWidget *row = gtk_hbox_new(FALSE, 6);
  gtk_container_add(GTK_CONTAINER(dialog->custom_expander), row);
  dialog->custom_entry = gtk_entry_new();
  // Enter in the entry triggers the default response, provided the accept button is sensitive.
  gtk_entry_set_activates_default(GTK_ENTRY(dialog->custom_entry), TRUE);
  g_signal_connect_swapped(dialog->custom_entry, "changed", G_CALLBACK(update_accept), dialog);
  gtk_box_pack_start(GTK_BOX(row), dialog->custom_entry, TRUE, TRUE, 0);
  dialog->custom_button = gtk_button_new_with_mnemonic(_("_Browse..."));
  g_signal_connect(dialog->custom_button, "clicked", G_CALLBACK(browse), dialog);
  gtk_box_pack_start(GTK_BOX(row), dialog->custom_button, FALSE, FALSE, 0);

  dialog->default_button = gtk_check_button_new_with_mnemonic(_("Use as _default for this kind of file"));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(dialog->default_button), TRUE);
  gtk_box_pack_start(GTK_BOX(box), dialog->default_button, FALSE, FALSE, 0);
  // Has to precede update_open() at the end, as showing everything would bring back the check
  // button hidden there.
  gtk_widget_show_all(box);

  dialog->cancel_button = gtk_dialog_add_button(gdialog, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL);
  dialog->accept_button = gtk_dialog_add_button(gdialog, GTK_STOCK_OK, GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(gdialog, GTK_RESPONSE_ACCEPT);
  gtk_widget_set_sensitive(dialog->accept_button, FALSE);
  update_open(dialog);
}

static void folvan_chooser_dialog_class_init(FolvanChooserDialogClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = folvan_chooser_dialog_get_property;
  gobject_class->set_property = folvan_chooser_dialog_set_property;
  gobject_class->dispose = folvan_chooser_dialog_dispose;
  GTK_WIDGET_CLASS(klass)->realize = folvan_chooser_dialog_realize;
  GTK_DIALOG_CLASS(klass)->response = folvan_chooser_dialog_response;
  const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  props[PROP_FILE] = g_param_spec_object("file", "file", "file", FOLVAN_TYPE_FILE, flags);
  // A construct property, so its setter runs for each new dialog, with FALSE if the caller names
  // no value, and before "file", which is not one.
  props[PROP_OPEN] = g_param_spec_boolean("open", "open", "open", FALSE,
                                          static_cast<GParamFlags>(flags | G_PARAM_CONSTRUCT));
  g_object_class_install_properties(gobject_class, N_PROPS, props);
}

FolvanFile *folvan_chooser_dialog_get_file(FolvanChooserDialog *dialog)
{
  g_return_val_if_fail(FOLVAN_IS_CHOOSER_DIALOG(dialog), NULL);
  return dialog->file;
}

// Setting the same file again does nothing. Otherwise the old file is released in reverse order of
// taking it: handler, watch, reference. The new one gets a watch, a handler that closes the dialog
// with it, and a model for its type; NULL empties the list.
void folvan_chooser_dialog_set_file(FolvanChooserDialog *dialog, FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_CHOOSER_DIALOG(dialog));
  g_return_if_fail(file == NULL || FOLVAN_IS_FILE(file));
  if (dialog->file == file)
    return;
  if (dialog->file != nullptr) {
    g_signal_handlers_disconnect_by_func(dialog->file, reinterpret_cast<gpointer>(file_destroyed),
                                         dialog);
    folvan_file_unwatch(dialog->file);
    g_object_unref(dialog->file);
  }
  dialog->file = file != nullptr ? FOLVAN_FILE(g_object_ref(file)) : nullptr;
  if (dialog->tree_view == nullptr)
    return;
  if (file != nullptr) {
    folvan_file_watch(file);
    g_signal_connect(file, "destroy", G_CALLBACK(file_destroyed), dialog);
    FolvanChooserModel *model = folvan_chooser_model_new(folvan_file_get_mime_info(file));
    // Bound to the dialog's lifetime: loading may keep the model alive longer than the dialog, and
    // the handler must not be called with a dialog that is gone.
    g_signal_connect_object(model, "notify::loading", G_CALLBACK(loading_changed), dialog,
                            static_cast<GConnectFlags>(0));
    gtk_tree_view_set_model(GTK_TREE_VIEW(dialog->tree_view), GTK_TREE_MODEL(model));
    // The tree view holds its own reference, so from here on the model goes when the view drops it
    // or gets another.
    g_object_unref(model);
    // Without effect until the dialog is realized, like the header update after it.
    set_busy(dialog, TRUE);
    update_header(dialog);
    const std::string description = type_description(dialog);
    CharPtr browse_tip(g_strdup_printf(
        _("Browse the file system to select an application to open files of type \"%s\"."),
        description.c_str()));
    gtk_widget_set_tooltip_text(dialog->custom_button, browse_tip.get());
    CharPtr default_tip(g_strdup_printf(
        _("Change the default application for files of type \"%s\" to the selected application."),
        description.c_str()));
    gtk_widget_set_tooltip_text(dialog->default_button, default_tip.get());
  } else {
    gtk_tree_view_set_model(GTK_TREE_VIEW(dialog->tree_view), nullptr);
  }
  // A new model starts without a selection, so the accept button has to be judged again.
  update_accept(dialog);
  g_object_notify_by_pspec(G_OBJECT(dialog), props[PROP_FILE]);
}

gboolean folvan_chooser_dialog_get_open(FolvanChooserDialog *dialog)
{
  g_return_val_if_fail(FOLVAN_IS_CHOOSER_DIALOG(dialog), FALSE);
  return dialog->open;
}

void folvan_chooser_dialog_set_open(FolvanChooserDialog *dialog, gboolean open)
{
  g_return_if_fail(FOLVAN_IS_CHOOSER_DIALOG(dialog));
  // Reduces any non-zero value to TRUE. The notification below goes out even if the value stays
  // the same.
  dialog->open = open ? TRUE : FALSE;
  if (dialog->accept_button != nullptr)
    update_open(dialog);
  g_object_notify_by_pspec(G_OBJECT(dialog), props[PROP_OPEN]);
}

// The returned dialog is borrowed: it destroys itself after its first response, and earlier if the
// file is destroyed, so a caller who keeps the pointer has to watch for that.
GtkWidget *folvan_show_chooser_dialog(gpointer parent, FolvanFile *file, gboolean open)
{
  g_return_val_if_fail(parent == NULL || GDK_IS_SCREEN(parent) || GTK_IS_WIDGET(parent), NULL);
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  GtkWindow *window = nullptr;
  GdkScreen *screen = folvan_dialogs_parse_parent(parent, &window);
  // The file is set after construction, when "open" and the screen are in place, so the header
  // takes its icon theme from the right screen.
  GtkWidget *dialog = GTK_WIDGET(g_object_new(FOLVAN_TYPE_CHOOSER_DIALOG, "open", open,
                                              "screen", screen, NULL));
  folvan_chooser_dialog_set_file(FOLVAN_CHOOSER_DIALOG(dialog), file);
  // Without a parent window there is nothing to block, so the dialog is then an ordinary
  // independent window.
  if (window != nullptr) {
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_transient_for(GTK_WINDOW(dialog), window);
  }
  // Connected after, so that accept() in the class handler is through before the dialog goes. Any
  // response ends it, also one whose command or launch failed.
  g_signal_connect_after(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  folvan::ObjectPtr<FolvanApplication> application(folvan_application_get());
  folvan_application_take_window(application.get(), GTK_WINDOW(dialog));
  gtk_widget_show(dialog);
  return dialog;
}

void folvan_chooser_dialog_choose_application(FolvanFile *file, GdkScreen *screen)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  folvan_show_chooser_dialog(screen, file, TRUE);
}

namespace {

// State of one announcement, on the heap because it may outlive the call that starts it. The tick
// that ends the wait releases both references and the struct. The deadline is monotonic time in
// microseconds, so setting the system clock does not stretch the wait.
struct Announce {
  FolvanFile *file;                      /* owned */
  FolvanVfsMimeApplication *application; /* owned */
  gint64 deadline;
};

// One look at the database: as long as it reports another default, or none, and time is left, the
// wait goes on. Otherwise the file announces its change, also when the deadline has passed without
// the new default showing up, so listeners get to read whatever is stored then.
gboolean announce_tick(gpointer data)
{
  auto *a = static_cast<Announce *>(data);
  folvan::ObjectPtr<FolvanVfsMimeDatabase> database(folvan_vfs_mime_database_get_default());
  folvan::MimeApplicationPtr current(folvan_vfs_mime_database_get_default_application(
      database.get(), folvan_file_get_mime_info(a->file)));
  const bool taken = current && folvan_vfs_mime_application_equal(current.get(), a->application);
  if (!taken && g_get_monotonic_time() < a->deadline)
    return G_SOURCE_CONTINUE;
  folvan_file_changed(a->file);
  g_object_unref(a->file);
  g_object_unref(a->application);
  delete a;
  return G_SOURCE_REMOVE;
}

} // namespace

// Waits up to a second for the database to report the new default before the file signals a
// change; signalling at once could make listeners read the old one again. Both objects are
// referenced for the time of the wait, so the caller may drop its own on return.
void _folvan_chooser_announce_default(FolvanFile *file, FolvanVfsMimeApplication *application)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  g_return_if_fail(FOLVAN_VFS_IS_MIME_APPLICATION(application));
  auto *a = new Announce{FOLVAN_FILE(g_object_ref(file)),
                         FOLVAN_VFS_MIME_APPLICATION(g_object_ref(application)),
                         g_get_monotonic_time() + G_USEC_PER_SEC};
  // The first look happens within this call. If it ends the wait, the struct is already deleted
  // and must not be touched again; otherwise a timer repeats it every 10 ms, which makes about 100
  // looks at most before the second is over.
  if (announce_tick(a))
    g_timeout_add(10, announce_tick, a);
}
