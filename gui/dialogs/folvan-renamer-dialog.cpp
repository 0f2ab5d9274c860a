// The bulk renamer's window. Main thread only.

#include "gui/dialogs/folvan-renamer-dialog.h"

#include <glib/gi18n.h>

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <string>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-provider-factory.h"
#include "folvanx/folvanx-renamer-provider.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/dialogs/folvan-properties-dialog.h"
#include "gui/dialogs/folvan-renamer-model.h"
#include "gui/dialogs/folvan-renamer-pair.h"
#include "gui/dialogs/folvan-renamer-progress.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/model/folvan-preferences.h"
#include "gui/views/folvan-component.h"
#include "gui/views/folvan-launcher.h"
#include "pexa/pexa-rc.h"
#include "pexa/pexa-resource.h"
#include "vfs/apps/folvan-vfs-helpers.h"
#include "vfs/core/folvan-vfs-internal-command.h"
#include "widgets/qel-binding.h"

namespace
{

// Builds and runs a dialog that lists files with their old and new names, lets one pick and set up
// a renaming method, and carries out the renames. A FolvanRenamerModel holds the list, the renamer
// and the mode; toolbar, drops and combo boxes change it, and it switches the rename button
// through notify::can-rename. Row selection becomes the selected-files property, which a binding
// passes to the launcher for the menu's actions. An accepted response saves the settings, takes
// the pairs, freezes the model and runs the progress widget; afterwards a standalone window stays
// open and another is destroyed.
constexpr const gchar *RC_NAME = "Folvan/renamerrc";
/* Rows dragged inside the list. */
constexpr const gchar *ROWS_TARGET = "FOLVAN_RENAMER_ROWS";
// The info values GTK hands to drag_data_received, which tells from them whether a drop brings
// URIs or moves rows.
enum { TARGET_URI_LIST, TARGET_ROWS };
// URIs may come from another window or program, but rows must come from this same widget: their
// data names no files, and their paths would mean nothing in the model of a second renamer dialog.
const GtkTargetEntry drop_targets[] = {
    {const_cast<gchar *>("text/uri-list"), 0, TARGET_URI_LIST},
    {const_cast<gchar *>(ROWS_TARGET), GTK_TARGET_SAME_WIDGET, TARGET_ROWS},
};
const GtkTargetEntry drag_targets[] = {
    {const_cast<gchar *>(ROWS_TARGET), GTK_TARGET_SAME_WIDGET, TARGET_ROWS},
};

/* The launcher fills the placeholders of the file list's menu. */
constexpr const gchar *UI_DEFINITION =
    "<ui>"
    "<toolbar name=\"toolbar\">"
    "<toolitem action=\"add-files\"/><toolitem action=\"remove-files\"/><separator/>"
    "<toolitem action=\"clear\"/><separator name=\"expander\"/><toolitem action=\"about\"/>"
    "</toolbar>"
    "<popup action=\"file-context-menu\">"
    "<placeholder name=\"placeholder-launcher\"/><separator/>"
    "<menu action=\"sendto-menu\"><placeholder name=\"placeholder-sendto-actions\"/></menu>"
    "<separator/><placeholder name=\"placeholder-renamer-actions\"/><separator/>"
    "<menuitem action=\"add-files\"/><menuitem action=\"remove-files\"/><separator/>"
    "<menuitem action=\"properties\"/>"
    "</popup>"
    "</ui>";

} // namespace

// GObject casts pointers between this struct and its parents, so the GtkDialog has to stay the
// first member, held by value. The widgets belong to the window's tree and go when it is
// destroyed; the owned objects are released in dispose or finalize.
struct _FolvanRenamerDialog {
  GtkDialog parent;

  FolvanRenamerModel *model;      /* owned */
  // The order matters beyond display: index i here is also entry i of renamer_combo and page i of
  // notebook, so the list must not be sorted or changed again once init has filled those two.
  GList *renamers;                /* owned references, sorted by name */
  // Where the file chooser opens. add_files replaces it with the folder the user ended in, so the
  // next chooser starts there.
  FolvanFile *current_directory;  /* owned, or NULL */
  // A snapshot of the tree selection in row order, rebuilt by selection_changed. The file menu,
  // the properties action and the launcher's binding use it instead of asking the tree view.
  GList *selected_files;          /* owned FolvanxFileInfoList */
  // TRUE keeps the window open after a rename and gives it the toolbar and a Close button; FALSE
  // destroys it once the run is over.
  gboolean standalone;

  GtkWidget *toolbar, *tree_view, *frame, *notebook, *combo_row, *renamer_combo, *mode_combo;
  GtkWidget *progress, *rename_button, *cancel_button, *close_button; /* borrowed */
  GtkActionGroup *actions; /* owned */
  GtkUIManager *ui_manager; /* owned */
  FolvanLauncher *launcher; /* owned */
};

// Adds no virtual methods; the parent class comes first so that class_init can fill GtkDialog's
// response slot through a cast.
struct _FolvanRenamerDialogClass {
  GtkDialogClass parent_class;
};

// GObject reserves property id 0, so the real ids start at 1 and N_PROPS counts the unused slot as
// well.
enum { PROP_0, PROP_CURRENT_DIRECTORY, PROP_SELECTED_FILES, PROP_STANDALONE, N_PROPS };

// The macro declares the init and class_init functions as static at global scope, so their
// definitions have to stay outside the unnamed namespace. It also supplies
// folvan_renamer_dialog_parent_class, through which dispose and finalize chain up.
G_DEFINE_TYPE(FolvanRenamerDialog, folvan_renamer_dialog, GTK_TYPE_DIALOG)

namespace
{

// Kept so that selection_changed can notify without a lookup by name. Slot 0 stays NULL, as
// g_object_class_install_properties requires.
GParamSpec *props[N_PROPS];

// Switches title, buttons and toolbar between the two kinds of window. Cancel and Close are both
// created in init and one of them is shown at a time, so this needs the finished widgets and can
// be called again later.
void set_standalone(FolvanRenamerDialog *dialog, gboolean standalone)
{
  dialog->standalone = !!standalone;
  gtk_window_set_title(GTK_WINDOW(dialog), standalone
                                               ? _("Bulk Rename - Rename Multiple Files")
                                               : _("Rename Multiple Files"));
  gtk_widget_set_visible(dialog->cancel_button, !standalone);
  gtk_widget_set_visible(dialog->close_button, standalone);
  gtk_widget_set_visible(dialog->toolbar, standalone);
}

/* The settings file drops blanks around a value, and a renamer's text often ends in one
 * (". " of numbering): values are stored with blanks as "\s", tabs as "\t" and
 * backslashes doubled, as key files write them. */
std::string escape_value(const gchar *value)
{
  std::string out;
  for (const gchar *p = value; *p != '\0'; p++) {
    // Backslashes are escaped too, or text that already holds one would come back changed: a typed
    // \s is stored as \\s, which unescape_value reads as a backslash and a plain s, not as a
    // blank.
    if (*p == '\\')
      out += "\\\\";
    else if (*p == ' ')
      out += "\\s";
    else if (*p == '\t')
      out += "\\t";
    else
      out += *p;
  }
  return out;
}

// Undoes escape_value in one pass from left to right: a stored .\s becomes a dot and a blank
// again. An escape it does not know gives the character after the backslash, so \x yields x.
std::string unescape_value(const gchar *value)
{
  std::string out;
  for (const gchar *p = value; *p != '\0'; p++) {
    // A lone backslash at the end escapes nothing and is kept. Without the p[1] test, the step
    // below would land on the terminator and the loop's own p++ would then run past the end of the
    // string.
    if (*p != '\\' || p[1] == '\0') {
      out += *p;
      continue;
    }
    p++;
    out += *p == 's' ? ' ' : *p == 't' ? '\t' : *p;
  }
  return out;
}

/* Reads the last mode, renamer and every renamer's settings from the settings file. */
void load_settings(FolvanRenamerDialog *dialog)
{
  PexaRc *rc = pexa_rc_config_open(PEXA_RESOURCE_CONFIG, RC_NAME, TRUE);
  // The first mode and the first renamer are the fallback when there is no settings file, no
  // entry, or a name that matches nothing, such as a renamer whose plugin has been removed.
  gint mode = 0, renamer = 0;
  if (rc != nullptr) {
    pexa_rc_set_group(rc, "Configuration");
    const gchar *mode_name = pexa_rc_read_entry_untranslated(rc, "LastActiveMode", "");
    auto *klass = static_cast<GEnumClass *>(g_type_class_ref(FOLVAN_TYPE_RENAMER_MODE));
    // The mode is stored by its enum name, so a renumbered enum does not change what the file
    // means.
    if (GEnumValue *value = g_enum_get_value_by_name(klass, mode_name))
      mode = value->value;
    g_type_class_unref(klass);
    const std::string renamer_name = pexa_rc_read_entry_untranslated(rc, "LastActiveRenamer", "");
    gint index = 0;
    for (GList *l = dialog->renamers; l != nullptr; l = l->next, index++) {
      // The GObject type name stands for a renamer in the file, both as the last active one and as
      // its settings group. The displayed name would not do, since it is made for users and may be
      // translated.
      const gchar *type_name = G_OBJECT_TYPE_NAME(l->data);
      if (renamer_name == type_name)
        renamer = index;
      // Without a group the renamer keeps the state it was created with; it is not asked to load
      // an empty table.
      if (!pexa_rc_has_group(rc, type_name))
        continue;
      GHashTable *settings = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
      folvan::StrvPtr keys(pexa_rc_get_entries(rc, type_name));
      // Entries are read from the current group, so it has to be switched before the loop. The
      // Configuration entries have been read by then.
      pexa_rc_set_group(rc, type_name);
      for (gchar **k = keys.get(); k != nullptr && *k != nullptr; k++)
        g_hash_table_insert(settings, g_strdup(*k),
                            g_strdup(unescape_value(pexa_rc_read_entry_untranslated(rc, *k, ""))
                                         .c_str()));
      // The table and its strings are destroyed right after this call, so a renamer has to copy
      // what it wants to keep.
      folvanx_renamer_load(FOLVANX_RENAMER(l->data), settings);
      g_hash_table_destroy(settings);
    }
    pexa_rc_close(rc);
  }
  // The combo boxes are set rather than the model: their changed signals run mode_chosen and
  // renamer_chosen, which bring the model and the notebook page along. Init has to connect both
  // handlers before it loads the settings.
  gtk_combo_box_set_active(GTK_COMBO_BOX(dialog->mode_combo), mode);
  if (dialog->renamers != nullptr)
    gtk_combo_box_set_active(GTK_COMBO_BOX(dialog->renamer_combo), renamer);
}

// Stores the mode, the active renamer's type name and that renamer's settings; the groups of other
// renamers stay as they are. Without an active renamer nothing is written, not even the mode.
void save_settings(FolvanRenamerDialog *dialog)
{
  FolvanxRenamer *renamer = folvan_renamer_model_get_renamer(dialog->model);
  if (renamer == nullptr)
    return;
  PexaRc *rc = pexa_rc_config_open(PEXA_RESOURCE_CONFIG, RC_NAME, FALSE);
  if (rc == nullptr)
    return; /* settings that cannot be written are not worth an error here */
  pexa_rc_set_group(rc, "Configuration");
  auto *klass = static_cast<GEnumClass *>(g_type_class_ref(FOLVAN_TYPE_RENAMER_MODE));
  if (GEnumValue *value = g_enum_get_value(klass, folvan_renamer_model_get_mode(dialog->model)))
    pexa_rc_write_entry(rc, "LastActiveMode", value->value_name);
  g_type_class_unref(klass);
  const gchar *type_name = G_OBJECT_TYPE_NAME(renamer);
  pexa_rc_write_entry(rc, "LastActiveRenamer", type_name);
  // The group is emptied first, so a key the renamer no longer hands over does not linger and get
  // loaded next time.
  pexa_rc_delete_group(rc, type_name, TRUE);
  // The table frees keys and values with g_free, so folvanx_renamer_save must put newly allocated
  // strings in for both.
  GHashTable *settings = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  folvanx_renamer_save(renamer, settings);
  pexa_rc_set_group(rc, type_name);
  GHashTableIter iter;
  gpointer key, value;
  g_hash_table_iter_init(&iter, settings);
  while (g_hash_table_iter_next(&iter, &key, &value))
    pexa_rc_write_entry(rc, static_cast<const gchar *>(key),
                        escape_value(static_cast<const gchar *>(value)).c_str());
  g_hash_table_destroy(settings);
  pexa_rc_close(rc);
}

// Switches between choosing and running: the progress widget takes the place of the combo row, and
// the controls that could change the list or the renamer's settings go insensitive. The buttons
// are left to the caller, because Cancel has to stay usable during the run.
void set_busy(FolvanRenamerDialog *dialog, gboolean busy)
{
  gtk_widget_set_visible(dialog->progress, busy);
  gtk_widget_set_visible(dialog->combo_row, !busy);
  gtk_widget_set_sensitive(dialog->tree_view, !busy);
  gtk_widget_set_sensitive(dialog->toolbar, !busy);
  gtk_widget_set_sensitive(dialog->frame, !busy);
  folvan_renamer_model_set_frozen(dialog->model, busy);
}

// Runs one rename from start to end. The window goes on handling events while
// folvan_renamer_progress_run is at work, which is how response can cancel the run and how the
// window can be closed before this function continues.
void rename_files(FolvanRenamerDialog *dialog)
{
  // Closing the window during the run can drop the last other reference; this one keeps the struct
  // readable for the checks that follow.
  folvan::ObjectPtr<FolvanRenamerDialog> hold = folvan::ref_object(dialog);
  // A standalone window shows Close while idle and needs Cancel for the run. In the other kind the
  // buttons already stand this way.
  gtk_widget_show(dialog->cancel_button);
  gtk_widget_hide(dialog->close_button);
  // Saved before the run, so the choice is kept even if the run is cancelled or the window closed.
  save_settings(dialog);
  GList *pairs = folvan_renamer_model_get_pairs(dialog->model);
  set_busy(dialog, TRUE);
  folvan_renamer_progress_run(FOLVAN_RENAMER_PROGRESS(dialog->progress), pairs);
  folvan_renamer_pair_list_free(pairs);
  // A destroyed toplevel has no parent, is not realized and is not visible. Its child widgets are
  // gone by then, so set_busy and the button calls below must not be reached.
  if (gtk_widget_get_parent(GTK_WIDGET(dialog)) == nullptr && !GTK_WIDGET_REALIZED(dialog) &&
      !gtk_widget_get_visible(GTK_WIDGET(dialog)))
    return; /* closed meanwhile */
  set_busy(dialog, FALSE);
  if (dialog->standalone) {
    gtk_widget_hide(dialog->cancel_button);
    gtk_widget_show(dialog->close_button);
  } else {
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }
}

// Accept starts a run unless one is under way. Another response asks a current run to stop and
// leaves the rest to rename_files, which is still waiting for it; with nothing running it destroys
// the dialog.
void response(GtkDialog *gtk_dialog, gint response_id)
{
  auto *dialog = FOLVAN_RENAMER_DIALOG(gtk_dialog);
  auto *progress = FOLVAN_RENAMER_PROGRESS(dialog->progress);
  if (response_id == GTK_RESPONSE_ACCEPT) {
    // Tested here as well because a response can be emitted without the button, whose
    // insensitivity is then no bar. A second run inside the first would use the same progress
    // widget.
    if (!folvan_renamer_progress_running(progress) &&
        folvan_renamer_model_get_can_rename(dialog->model))
      rename_files(dialog);
  } else if (folvan_renamer_progress_running(progress)) {
    folvan_renamer_progress_cancel(progress);
  } else {
    gtk_widget_destroy(GTK_WIDGET(dialog));
  }
}

void update_can_rename(FolvanRenamerDialog *dialog)
{
  gtk_widget_set_sensitive(dialog->rename_button,
                           folvan_renamer_model_get_can_rename(dialog->model));
}

// Rebuilds selected_files from the tree selection, then adjusts the actions and announces the
// property. The list has to be replaced before the notification, since the launcher's binding
// reads it at that moment.
void selection_changed(GtkTreeSelection *selection, FolvanRenamerDialog *dialog)
{
  GtkTreeModel *model = nullptr;
  GList *rows = gtk_tree_selection_get_selected_rows(selection, &model);
  GList *files = nullptr;
  for (GList *l = rows; l != nullptr; l = l->next) {
    GtkTreeIter iter;
    if (gtk_tree_model_get_iter(model, &iter, static_cast<GtkTreePath *>(l->data))) {
      FolvanFile *file = nullptr;
      // gtk_tree_model_get hands out a new reference, which passes to the list and is dropped when
      // the list is freed.
      gtk_tree_model_get(model, &iter, FOLVAN_RENAMER_MODEL_COLUMN_FILE, &file, -1);
      files = g_list_prepend(files, file);
    }
  }
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  folvanx_file_info_list_free(dialog->selected_files);
  dialog->selected_files = g_list_reverse(files);
  const guint n = g_list_length(dialog->selected_files);
  GtkAction *remove = gtk_action_group_get_action(dialog->actions, "remove-files");
  // The wording follows the count: in English one row gives "Remove File", and none or several
  // give "Remove Files".
  g_object_set(remove, "label", ngettext("Remove File", "Remove Files", n), "tooltip",
               ngettext("Remove the selected file from the list of files to be renamed",
                        "Remove the selected files from the list of files to be renamed", n),
               nullptr);
  gtk_action_set_sensitive(remove, n > 0);
  gtk_action_set_sensitive(gtk_action_group_get_action(dialog->actions, "properties"), n == 1);
  g_object_notify_by_pspec(G_OBJECT(dialog), props[PROP_SELECTED_FILES]);
}

void show_properties(GtkAction *, FolvanRenamerDialog *dialog)
{
  if (dialog->selected_files == nullptr || dialog->selected_files->next != nullptr)
    return;
  folvan_show_properties_dialog(GTK_WIDGET(dialog), FOLVAN_FILE(dialog->selected_files->data));
}

// Inserts the files before row position, or at the end for a negative one. A NULL array counts as
// empty, which a drop without usable URIs can give, and a URI that yields no file is passed over
// without a message.
void add_file_uris(FolvanRenamerDialog *dialog, gchar **uris, gint position)
{
  for (gchar **u = uris; u != nullptr && *u != nullptr; u++) {
    FolvanFile *file = folvan_file_get_for_uri(*u, nullptr);
    if (file == nullptr)
      continue;
    folvan_renamer_model_insert(dialog->model, file, position);
    // Moving on with the files keeps their order: a and b dropped at 2 go to 2 and 3, where a
    // fixed position would put b before a. A position of -1 is left alone and keeps meaning the
    // end.
    if (position >= 0)
      position++;
    g_object_unref(file);
  }
}

// Appends the files picked in a modal chooser. The folder is remembered after an accepted choice;
// after Cancel the old current_directory stays.
void add_files(GtkAction *, FolvanRenamerDialog *dialog)
{
  GtkWidget *chooser = gtk_file_chooser_dialog_new(
      _("Select files to rename"), GTK_WINDOW(dialog), GTK_FILE_CHOOSER_ACTION_OPEN,
      GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  GtkFileFilter *all = gtk_file_filter_new();
  gtk_file_filter_set_name(all, _("All Files"));
  gtk_file_filter_add_pattern(all, "*");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
  const struct {
    const gchar *name, *prefix;
  } kinds[] = {{N_("Audio Files"), "audio/"}, {N_("Video Files"), "video/"}};
  for (const auto &kind : kinds) {
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, _(kind.name));
    folvan::CharPtr pattern(g_strconcat(kind.prefix, "*", nullptr));
    gtk_file_filter_add_mime_type(filter, pattern.get());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  GtkFileFilter *images = gtk_file_filter_new();
  gtk_file_filter_set_name(images, _("Image Files"));
  gtk_file_filter_add_pixbuf_formats(images);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), images);
  if (dialog->current_directory != nullptr) {
    folvan::CharPtr uri(folvan_vfs_path_dup_uri(folvan_file_get_path(dialog->current_directory)));
    gtk_file_chooser_set_current_folder_uri(GTK_FILE_CHOOSER(chooser), uri.get());
  }
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    GSList *uris = gtk_file_chooser_get_uris(GTK_FILE_CHOOSER(chooser));
    for (GSList *l = uris; l != nullptr; l = l->next) {
      gchar *one[] = {static_cast<gchar *>(l->data), nullptr};
      add_file_uris(dialog, one, -1);
    }
    g_slist_free_full(uris, g_free);
    folvan::CharPtr folder(gtk_file_chooser_get_current_folder_uri(GTK_FILE_CHOOSER(chooser)));
    // The chooser can have no current folder, and a URI may yield no file; in both cases the
    // previous directory is kept.
    if (FolvanFile *dir = folder ? folvan_file_get_for_uri(folder.get(), nullptr) : nullptr) {
      g_set_object(&dialog->current_directory, dir);
      g_object_unref(dir);
    }
  }
  gtk_widget_destroy(chooser);
}

// Works from the tree selection because the model removes by path. Removing rows also changes the
// selection, so the paths are collected before the first row goes.
void remove_files(GtkAction *, FolvanRenamerDialog *dialog)
{
  GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog->tree_view));
  GList *rows = gtk_tree_selection_get_selected_rows(selection, nullptr);
  /* from the last, so the paths of the others stay valid */
  rows = g_list_reverse(rows);
  // With rows 1 and 3 selected, 3 goes first and 1 keeps its place; the other way round, path 3
  // would by then name the former row 4.
  for (GList *l = rows; l != nullptr; l = l->next)
    folvan_renamer_model_remove(dialog->model, static_cast<GtkTreePath *>(l->data));
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
}

void clear_files(GtkAction *, FolvanRenamerDialog *dialog)
{
  folvan_renamer_model_clear(dialog->model);
}

void about(GtkAction *, FolvanRenamerDialog *dialog)
{
  folvan_dialogs_show_about(GTK_WINDOW(dialog), _("Bulk Rename"), "%s",
                            _("Folvan Bulk Rename is a powerful and extensible\ntool to rename "
                              "multiple files at once."));
}

// Opens the help page the current renamer names. Without a renamer, or with a NULL or empty URL,
// the manual's section on bulk renaming is shown instead.
void help(GtkWidget *, FolvanRenamerDialog *dialog)
{
  FolvanxRenamer *renamer = folvan_renamer_model_get_renamer(dialog->model);
  const gchar *url = renamer != nullptr ? folvanx_renamer_get_help_url(renamer) : nullptr;
  if (url == nullptr || *url == '\0') {
    folvan_dialogs_show_help(GTK_WINDOW(dialog), "advanced-topics", "to-bulk-rename-files");
    return;
  }
  if (folvan_vfs_mime_open_URI_as(url, gtk_widget_get_screen(GTK_WIDGET(dialog)),
                                  "WebBrowser") == 0)
    folvan_dialogs_show_error(dialog, nullptr, "%s", _("Failed to open the documentation browser"));
}

// Relies on the shared index of combo box, notebook and renamers list to bring the page and the
// model's renamer in step. An index of -1 means no active entry and must stop here, as the cast to
// guint would turn it into a huge number.
void renamer_chosen(GtkComboBox *combo, FolvanRenamerDialog *dialog)
{
  const gint active = gtk_combo_box_get_active(combo);
  if (active < 0)
    return;
  gtk_notebook_set_current_page(GTK_NOTEBOOK(dialog->notebook), active);
  folvan_renamer_model_set_renamer(
      dialog->model, FOLVANX_RENAMER(g_list_nth_data(dialog->renamers, (guint)active)));
}

// The row number is used as the enum value itself, so FOLVAN_TYPE_RENAMER_MODE has to count from 0
// without gaps, in the order init appended the rows.
void mode_chosen(GtkComboBox *combo, FolvanRenamerDialog *dialog)
{
  const gint active = gtk_combo_box_get_active(combo);
  if (active >= 0)
    folvan_renamer_model_set_mode(dialog->model, (FolvanRenamerMode)active);
}

/* Return on a method's combo box renames, as it would in an entry of its settings. */
gboolean combo_key_press(GtkWidget *, GdkEventKey *event, FolvanRenamerDialog *dialog)
{
  if (event->keyval != GDK_Return && event->keyval != GDK_KP_Enter)
    return FALSE;
  /* the combo box's own button would take the window's default, so press ours */
  if (gtk_widget_is_sensitive(dialog->rename_button))
    gtk_widget_activate(dialog->rename_button);
  // Counted as handled even while the button is insensitive, so that Return does not reach the
  // combo box and open its list.
  return TRUE;
}

void icon_data(GtkTreeViewColumn *, GtkCellRenderer *cell, GtkTreeModel *model, GtkTreeIter *iter,
               gpointer)
{
  FolvanFile *file = nullptr;
  gtk_tree_model_get(model, iter, FOLVAN_RENAMER_MODEL_COLUMN_FILE, &file, -1);
  folvan::ObjectPtr<FolvanIconFactory> factory(folvan_icon_factory_get_default());
  GdkPixbuf *icon = file != nullptr
                        ? folvan_icon_factory_load_file_icon_at_size(
                              factory.get(), file, FOLVAN_FILE_ICON_STATE_DEFAULT, 16)
                        : nullptr;
  // One renderer draws row after row, so the pixbuf is set even when it is NULL; otherwise a row
  // without an icon would show the one drawn before it.
  g_object_set(cell, "pixbuf", icon, nullptr);
  if (icon != nullptr)
    g_object_unref(icon);
  if (file != nullptr)
    g_object_unref(file);
}

void new_name_data(GtkTreeViewColumn *, GtkCellRenderer *cell, GtkTreeModel *model,
                   GtkTreeIter *iter, gpointer)
{
  gboolean conflict = FALSE;
  gchar *name = nullptr;
  gtk_tree_model_get(model, iter, FOLVAN_RENAMER_MODEL_COLUMN_CONFLICT, &conflict,
                     FOLVAN_RENAMER_MODEL_COLUMN_NEWNAME, &name, -1);
  // The renderer keeps its properties from the row drawn before, so a row without a conflict must
  // set colour and weight back. NULL as foreground clears the red; 600 is Pango's semibold.
  g_object_set(cell, "text", name, "foreground", conflict ? "Red" : nullptr, "weight",
               conflict ? 600 : PANGO_WEIGHT_NORMAL, nullptr);
  g_free(name);
}

/* The row a drop at y goes before (-1: the end). */
gint drop_position(FolvanRenamerDialog *dialog, gint x, gint y)
{
  GtkTreePath *path = nullptr;
  GtkTreeViewDropPosition where;
  if (!gtk_tree_view_get_dest_row_at_pos(GTK_TREE_VIEW(dialog->tree_view), x, y, &path, &where))
    return -1;
  gint position = gtk_tree_path_get_indices(path)[0];
  // The upper part of a row means before it and the lower part after it: a drop on the lower part
  // of row 2 gives 3. This must agree with the line that drag_motion draws.
  if (where != GTK_TREE_VIEW_DROP_BEFORE && where != GTK_TREE_VIEW_DROP_INTO_OR_BEFORE)
    position++;
  gtk_tree_path_free(path);
  return position;
}

gboolean drag_motion(GtkWidget *view, GdkDragContext *context, gint x, gint y, guint time,
                     FolvanRenamerDialog *)
{
  GtkTreePath *path = nullptr;
  GtkTreeViewDropPosition where;
  if (gtk_tree_view_get_dest_row_at_pos(GTK_TREE_VIEW(view), x, y, &path, &where)) {
    const bool before = where == GTK_TREE_VIEW_DROP_BEFORE ||
                        where == GTK_TREE_VIEW_DROP_INTO_OR_BEFORE;
    // The list is flat and a row cannot take others in, so the two "into" positions are shown as a
    // line before or after the row.
    gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(view), path,
                                    before ? GTK_TREE_VIEW_DROP_BEFORE : GTK_TREE_VIEW_DROP_AFTER);
    gtk_tree_path_free(path);
    gtk_drag_unhighlight(view);
  } else {
    // Past the rows the line goes under the last one, at path n - 1, matching the -1 that
    // drop_position gives there. An empty list has no row to mark, so the whole view is
    // highlighted.
    GtkTreeModel *model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    const gint n = gtk_tree_model_iter_n_children(model, nullptr);
    if (n > 0) {
      GtkTreePath *last = gtk_tree_path_new_from_indices(n - 1, -1);
      gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(view), last, GTK_TREE_VIEW_DROP_AFTER);
      gtk_tree_path_free(last);
    } else {
      gtk_drag_highlight(view);
    }
  }
  // Rows of this list are moved; for URIs the action suggested by the source is passed back.
  const bool rows = gtk_drag_dest_find_target(view, context, nullptr) ==
                    gdk_atom_intern_static_string(ROWS_TARGET);
  gdk_drag_status(context, rows ? GDK_ACTION_MOVE : gdk_drag_context_get_suggested_action(context),
                  time);
  return TRUE;
}

// Clears the line and the highlight alike, as either may be showing. GTK sends this signal before
// a drop too, not just when the pointer leaves.
void drag_leave(GtkWidget *view, GdkDragContext *, guint, FolvanRenamerDialog *)
{
  gtk_tree_view_set_drag_dest_row(GTK_TREE_VIEW(view), nullptr, GTK_TREE_VIEW_DROP_BEFORE);
  gtk_drag_unhighlight(view);
}

void drag_data_get(GtkWidget *, GdkDragContext *, GtkSelectionData *data, guint, guint,
                   FolvanRenamerDialog *)
{
  /* the rows are the selection; the data only says that they come from here */
  gtk_selection_data_set(data, gdk_atom_intern_static_string(ROWS_TARGET), 8,
                         reinterpret_cast<const guchar *>(""), 0);
}

void drag_data_received(GtkWidget *view, GdkDragContext *context, gint x, gint y,
                        GtkSelectionData *data, guint info, guint time, FolvanRenamerDialog *dialog)
{
  // Worked out before the list changes, while the coordinates still match the rows on screen.
  const gint position = drop_position(dialog, x, y);
  gboolean ok = FALSE;
  if (info == TARGET_URI_LIST) {
    gchar **uris = gtk_selection_data_get_uris(data);
    ok = uris != nullptr;
    add_file_uris(dialog, uris, position);
    g_strfreev(uris);
  } else if (info == TARGET_ROWS) {
    GtkTreeSelection *selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    GList *rows = gtk_tree_selection_get_selected_rows(selection, nullptr);
    // The whole selection moves together, and its paths refer to the order before the move.
    folvan_renamer_model_reorder(dialog->model, rows, position);
    g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
    ok = TRUE;
  }
  // Delete is FALSE even for a move, because the model has already reordered its rows and the
  // source has nothing left to remove. The call is made for an unknown info as well, so the source
  // learns that the drag is over.
  gtk_drag_finish(context, ok, FALSE, time);
}

/* Shows the file list's menu with the current renamer's actions for the selected files. */
void popup_file_menu(FolvanRenamerDialog *dialog, guint button, guint32 time)
{
  // These remember what is added for this one popup so that it can be taken out again; group stays
  // NULL when the renamer adds nothing.
  GtkActionGroup *group = nullptr;
  guint merge_id = 0;
  FolvanxRenamer *renamer = folvan_renamer_model_get_renamer(dialog->model);
  if (renamer != nullptr && dialog->selected_files != nullptr) {
    GList *actions =
        folvanx_renamer_get_actions(renamer, GTK_WINDOW(dialog), dialog->selected_files);
    if (actions != nullptr) {
      group = gtk_action_group_new("folvan-renamer-actions");
      // A merge id of its own lets the renamer's items be removed later without touching the rest
      // of the menu.
      merge_id = gtk_ui_manager_new_merge_id(dialog->ui_manager);
      for (GList *l = actions; l != nullptr; l = l->next) {
        GtkAction *action = GTK_ACTION(l->data);
        gtk_action_group_add_action(group, action);
        gtk_ui_manager_add_ui(dialog->ui_manager, merge_id,
                              "/file-context-menu/placeholder-renamer-actions",
                              gtk_action_get_name(action), gtk_action_get_name(action),
                              GTK_UI_MANAGER_MENUITEM, FALSE);
      }
      // The action group holds its own references by now, so those of the list can go.
      g_list_free_full(actions, g_object_unref);
      gtk_ui_manager_insert_action_group(dialog->ui_manager, group, -1);
    }
  }
  // Merging is otherwise left to an idle handler; this brings the new items into the menu before
  // it is shown.
  gtk_ui_manager_ensure_update(dialog->ui_manager);
  GtkWidget *menu = gtk_ui_manager_get_widget(dialog->ui_manager, "/file-context-menu");
  /* the UI manager keeps the menu; the run takes and drops a reference of its own */
  folvan::ObjectPtr<FolvanRenamerDialog> hold = folvan::ref_object(dialog);
  folvan_gtk_menu_run(GTK_MENU(menu), dialog, nullptr, nullptr, button, time);
  // A menu entry may have led to the dialog's destruction, in which case dispose has cleared
  // ui_manager. Otherwise the items are removed now, since the next popup may be for another
  // renamer or selection.
  if (group != nullptr && dialog->ui_manager != nullptr) {
    gtk_ui_manager_remove_ui(dialog->ui_manager, merge_id);
    gtk_ui_manager_remove_action_group(dialog->ui_manager, group);
  }
  if (group != nullptr)
    g_object_unref(group);
}

// Settles the selection before the menu opens, because popup_file_menu reads selected_files, which
// follows through the selection's changed signal.
gboolean list_button_press(GtkWidget *widget, GdkEventButton *event, FolvanRenamerDialog *dialog)
{
  GtkTreeView *view = GTK_TREE_VIEW(widget);
  // Column headers have windows of their own, and their presses are left to the view, as are
  // double clicks. The path lookup below also expects coordinates of the bin window.
  if (event->type != GDK_BUTTON_PRESS || event->window != gtk_tree_view_get_bin_window(view))
    return FALSE;
  GtkTreeSelection *selection = gtk_tree_view_get_selection(view);
  GtkTreePath *path = nullptr;
  const gboolean on_row = gtk_tree_view_get_path_at_pos(view, (gint)event->x, (gint)event->y,
                                                        &path, nullptr, nullptr, nullptr);
  // The mask drops Num Lock, Caps Lock and the button bits, which would make a plain press look
  // modified.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (!on_row) {
    // A plain press on empty space clears the selection; with Ctrl or Shift held it is kept.
    if (modifiers == 0)
      gtk_tree_selection_unselect_all(selection);
  } else if (event->button == 3 && !gtk_tree_selection_path_is_selected(selection, path)) {
    // A right click on an unselected row makes it the selection, or adds it when Ctrl is held. A
    // row already selected does not come here, so the menu then acts on the whole selection.
    if ((modifiers & GDK_CONTROL_MASK) == 0)
      gtk_tree_selection_unselect_all(selection);
    gtk_tree_selection_select_path(selection, path);
  }
  if (path != nullptr)
    gtk_tree_path_free(path);
  if (event->button != 3)
    return !on_row; /* a press beside the rows starts no rubber band */
  gtk_widget_grab_focus(widget);
  popup_file_menu(dialog, event->button, event->time);
  return TRUE;
}

gboolean list_popup_menu(GtkWidget *, FolvanRenamerDialog *dialog)
{
  // Button 0 tells GTK that the menu was opened without a mouse button, here from the keyboard.
  popup_file_menu(dialog, 0, gtk_get_current_event_time());
  return TRUE;
}

/* An activated row opens the selection as the launcher's "Open" does. */
void row_activated(GtkTreeView *, GtkTreePath *, GtkTreeViewColumn *, FolvanRenamerDialog *dialog)
{
  if (GtkAction *open = folvan_gtk_ui_manager_get_action_by_name(dialog->ui_manager, "open"))
    gtk_action_activate(open);
}

GtkWidget *build_list(FolvanRenamerDialog *dialog)
{
  GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_ETCHED_IN);
  GtkWidget *view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(dialog->model));
  dialog->tree_view = view;
  gtk_tree_view_set_rules_hint(GTK_TREE_VIEW(view), TRUE);
  gtk_tree_view_set_search_column(GTK_TREE_VIEW(view), FOLVAN_RENAMER_MODEL_COLUMN_OLDNAME);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)),
                              GTK_SELECTION_MULTIPLE);
  GtkTreeViewColumn *name = gtk_tree_view_column_new();
  gtk_tree_view_column_set_title(name, _("Name"));
  gtk_tree_view_column_set_spacing(name, 2);
  // Fixed height mode, switched on below, demands fixed sizing of the view's columns, so a column
  // added later needs this too.
  gtk_tree_view_column_set_sizing(name, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_min_width(name, 100);
  gtk_tree_view_column_set_fixed_width(name, 250);
  gtk_tree_view_column_set_resizable(name, TRUE);
  GtkCellRenderer *icon = gtk_cell_renderer_pixbuf_new();
  gtk_tree_view_column_pack_start(name, icon, FALSE);
  gtk_tree_view_column_set_cell_data_func(name, icon, icon_data, nullptr, nullptr);
  GtkCellRenderer *old_text = gtk_cell_renderer_text_new();
  g_object_set(old_text, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  gtk_tree_view_column_pack_start(name, old_text, TRUE);
  gtk_tree_view_column_add_attribute(name, old_text, "text", FOLVAN_RENAMER_MODEL_COLUMN_OLDNAME);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view), name);
  GtkTreeViewColumn *new_name = gtk_tree_view_column_new();
  gtk_tree_view_column_set_title(new_name, _("New Name"));
  gtk_tree_view_column_set_sizing(new_name, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_column_set_min_width(new_name, 75);
  gtk_tree_view_column_set_resizable(new_name, TRUE);
  GtkCellRenderer *new_text = gtk_cell_renderer_text_new();
  g_object_set(new_text, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
  gtk_tree_view_column_pack_start(new_name, new_text, TRUE);
  gtk_tree_view_column_set_cell_data_func(new_name, new_text, new_name_data, nullptr, nullptr);
  gtk_tree_view_append_column(GTK_TREE_VIEW(view), new_name);
  gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(view), TRUE);
  g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), "changed",
                   G_CALLBACK(selection_changed), dialog);
  g_signal_connect(view, "button-press-event", G_CALLBACK(list_button_press), dialog);
  g_signal_connect(view, "popup-menu", G_CALLBACK(list_popup_menu), dialog);
  g_signal_connect(view, "row-activated", G_CALLBACK(row_activated), dialog);

  // Just the default drop handling is requested: GTK fetches the data on release and
  // drag_data_received gets it. Status and marking during the drag are left to drag_motion, which
  // must therefore answer each move itself.
  gtk_drag_dest_set(view, GtkDestDefaults(GTK_DEST_DEFAULT_DROP), drop_targets,
                    G_N_ELEMENTS(drop_targets), GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  gtk_drag_source_set(view, GDK_BUTTON1_MASK, drag_targets, G_N_ELEMENTS(drag_targets),
                      GDK_ACTION_MOVE);
  g_signal_connect(view, "drag-motion", G_CALLBACK(drag_motion), dialog);
  g_signal_connect(view, "drag-leave", G_CALLBACK(drag_leave), dialog);
  g_signal_connect(view, "drag-data-get", G_CALLBACK(drag_data_get), dialog);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(drag_data_received), dialog);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  return scrolled;
}

/* The actions, the toolbar and the file list's menu; returns the toolbar. */
GtkWidget *build_toolbar(FolvanRenamerDialog *dialog)
{
  // "remove-files" starts with its stock label until selection_changed sets one that follows the
  // count. The array can be local, as the actions are created from it at once.
  const GtkActionEntry entries[] = {
      {"file-menu", nullptr, N_("_File"), nullptr, nullptr, nullptr},
      {"sendto-menu", nullptr, N_("_Send To"), nullptr, nullptr, nullptr},
      {"file-context-menu", nullptr, N_("File Context Menu"), nullptr, nullptr, nullptr},
      {"add-files", GTK_STOCK_ADD, N_("_Add Files..."), nullptr,
       N_("Include additional files in the list of files to be renamed"), G_CALLBACK(add_files)},
      {"remove-files", GTK_STOCK_REMOVE, nullptr, nullptr, nullptr, G_CALLBACK(remove_files)},
      {"clear", GTK_STOCK_CLEAR, N_("Clear"), nullptr, N_("Clear the file list below"),
       G_CALLBACK(clear_files)},
      {"about", GTK_STOCK_ABOUT, N_("_About"), nullptr,
       N_("Display information about Folvan Bulk Rename"), G_CALLBACK(about)},
      {"properties", GTK_STOCK_PROPERTIES, N_("_Properties..."), "<alt>Return",
       N_("View the properties of the selected file"), G_CALLBACK(show_properties)},
  };
  dialog->actions = gtk_action_group_new("folvan-renamer-dialog");
  // Has to come before the actions are added, because their labels and tooltips are translated as
  // they are created.
  gtk_action_group_set_translation_domain(dialog->actions, GETTEXT_PACKAGE);
  gtk_action_group_add_actions(dialog->actions, entries, G_N_ELEMENTS(entries), dialog);
  dialog->ui_manager = gtk_ui_manager_new();
  gtk_ui_manager_insert_action_group(dialog->ui_manager, dialog->actions, 0);
  gtk_window_add_accel_group(GTK_WINDOW(dialog), gtk_ui_manager_get_accel_group(dialog->ui_manager));
  GError *error = nullptr;
  // The definition is a constant of this program, so failing to parse it is a programming error,
  // and g_error ends the process.
  if (gtk_ui_manager_add_ui_from_string(dialog->ui_manager, UI_DEFINITION, -1, &error) == 0)
    g_error("the renamer's UI definition: %s", error->message);
  GtkWidget *toolbar = gtk_ui_manager_get_widget(dialog->ui_manager, "/toolbar");
  // In this style an item shows its text beside the icon when it is marked important, which the
  // loop below does.
  gtk_toolbar_set_style(GTK_TOOLBAR(toolbar), GTK_TOOLBAR_BOTH_HORIZ);
  /* labels beside every icon, and "About" pushed to the far end */
  GList *items = gtk_container_get_children(GTK_CONTAINER(toolbar));
  for (GList *l = items; l != nullptr; l = l->next)
    gtk_tool_item_set_is_important(GTK_TOOL_ITEM(l->data), TRUE);
  g_list_free(items);
  GtkWidget *expander = gtk_ui_manager_get_widget(dialog->ui_manager, "/toolbar/expander");
  gtk_separator_tool_item_set_draw(GTK_SEPARATOR_TOOL_ITEM(expander), FALSE);
  gtk_tool_item_set_expand(GTK_TOOL_ITEM(expander), TRUE);
  gtk_widget_show_all(toolbar);
  return toolbar;
}

// Gathers the renamers of the available providers into one list. It has to run before init fills
// the combo box and the notebook, which take their order from it.
void build_renamers(FolvanRenamerDialog *dialog)
{
  folvan::ObjectPtr<FolvanxProviderFactory> factory(folvanx_provider_factory_get_default());
  GList *providers =
      folvanx_provider_factory_list_providers(factory.get(), FOLVANX_TYPE_RENAMER_PROVIDER);
  for (GList *p = providers; p != nullptr; p = p->next) {
    GList *renamers = folvanx_renamer_provider_get_renamers(FOLVANX_RENAMER_PROVIDER(p->data));
    // Renamers are widgets and can arrive with a floating reference. Sinking it gives the dialog a
    // real one, so they outlive their notebook pages; afterwards just the list cells are freed.
    for (GList *r = renamers; r != nullptr; r = r->next)
      dialog->renamers = g_list_prepend(dialog->renamers, g_object_ref_sink(r->data));
    g_list_free(renamers);
  }
  g_list_free_full(providers, g_object_unref);
  // Collation follows the user's locale. The order of prepending does not matter, since this sort
  // decides the final one.
  dialog->renamers = g_list_sort(dialog->renamers, [](gconstpointer a, gconstpointer b) {
    return g_utf8_collate(folvanx_renamer_get_name(FOLVANX_RENAMER(const_cast<gpointer>(a))),
                          folvanx_renamer_get_name(FOLVANX_RENAMER(const_cast<gpointer>(b))));
  });
}

} // namespace

static void folvan_renamer_dialog_get_property(GObject *object, guint prop_id, GValue *value,
                                               GParamSpec *pspec)
{
  auto *dialog = FOLVAN_RENAMER_DIALOG(object);
  switch (prop_id) {
  case PROP_CURRENT_DIRECTORY:
    g_value_set_object(value, dialog->current_directory);
    break;
  case PROP_SELECTED_FILES:
    // The value gets a copy of the list, so it stays valid when the selection changes.
    g_value_set_boxed(value, dialog->selected_files);
    break;
  case PROP_STANDALONE:
    g_value_set_boolean(value, dialog->standalone);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_renamer_dialog_set_property(GObject *object, guint prop_id, const GValue *value,
                                               GParamSpec *pspec)
{
  auto *dialog = FOLVAN_RENAMER_DIALOG(object);
  switch (prop_id) {
  case PROP_CURRENT_DIRECTORY:
    g_set_object(&dialog->current_directory, FOLVAN_FILE(g_value_get_object(value)));
    break;
  case PROP_STANDALONE:
    // Values passed to g_object_new arrive after init has run, so the widgets that set_standalone
    // touches exist.
    set_standalone(dialog, g_value_get_boolean(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// Runs on destruction and can run more than once, so what it releases is also set to NULL.
// popup_file_menu depends on this when it tests ui_manager after the menu has closed.
static void folvan_renamer_dialog_dispose(GObject *object)
{
  auto *dialog = FOLVAN_RENAMER_DIALOG(object);
  g_clear_object(&dialog->current_directory);
  if (dialog->launcher != nullptr) {
    // The launcher is detached while the UI manager still exists, and before either of them is
    // released.
    folvan_component_set_ui_manager(FOLVAN_COMPONENT(dialog->launcher), nullptr);
    g_clear_object(&dialog->launcher);
  }
  g_clear_object(&dialog->ui_manager);
  g_clear_object(&dialog->actions);
  folvanx_file_info_list_free(dialog->selected_files);
  dialog->selected_files = nullptr;
  G_OBJECT_CLASS(folvan_renamer_dialog_parent_class)->dispose(object);
}

// The renamers and the model last until the final reference goes, so code that holds the dialog
// past its destruction can still reach them.
static void folvan_renamer_dialog_finalize(GObject *object)
{
  auto *dialog = FOLVAN_RENAMER_DIALOG(object);
  g_list_free_full(dialog->renamers, g_object_unref);
  g_object_unref(dialog->model);
  G_OBJECT_CLASS(folvan_renamer_dialog_parent_class)->finalize(object);
}

// The order of the steps counts: the model before the list that shows it, the renamers before the
// combo box and notebook filled from them, and the combo handlers before load_settings, whose
// choices travel through them.
static void folvan_renamer_dialog_init(FolvanRenamerDialog *dialog)
{
  dialog->model = folvan_renamer_model_new();
  // Swapped, so that update_can_rename receives the dialog as its first argument instead of the
  // model.
  g_signal_connect_swapped(dialog->model, "notify::can-rename", G_CALLBACK(update_can_rename),
                           dialog);
  gtk_dialog_set_has_separator(GTK_DIALOG(dialog), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 510, 490);
  dialog->cancel_button = gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_CANCEL,
                                                GTK_RESPONSE_CANCEL);
  dialog->close_button = gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_CLOSE,
                                               GTK_RESPONSE_CLOSE);
  dialog->rename_button = gtk_dialog_add_button(GTK_DIALOG(dialog), _("_Rename Files"),
                                                GTK_RESPONSE_ACCEPT);
  gtk_widget_set_tooltip_text(dialog->rename_button,
                              _("Click here to actually rename the files listed above to their "
                                "new names."));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_widget_set_sensitive(dialog->rename_button, FALSE);

  GtkWidget *content = GTK_DIALOG(dialog)->vbox;
  dialog->toolbar = build_toolbar(dialog);
  gtk_box_pack_start(GTK_BOX(content), dialog->toolbar, FALSE, FALSE, 0);
  GtkWidget *body = gtk_vbox_new(FALSE, 6);
  gtk_container_set_border_width(GTK_CONTAINER(body), 6);
  gtk_box_pack_start(GTK_BOX(content), body, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(body), build_list(dialog), TRUE, TRUE, 0);

  build_renamers(dialog);
  // Gives the combo row and the progress widget one height, so the layout does not jump when
  // set_busy exchanges them. The widgets keep the group alive after it is unreferenced here.
  GtkSizeGroup *rows = gtk_size_group_new(GTK_SIZE_GROUP_VERTICAL);
  dialog->combo_row = gtk_hbox_new(FALSE, 12);
  gtk_size_group_add_widget(rows, dialog->combo_row);
  gtk_box_pack_start(GTK_BOX(body), dialog->combo_row, FALSE, FALSE, 0);
  dialog->progress = folvan_renamer_progress_new();
  gtk_size_group_add_widget(rows, dialog->progress);
  gtk_box_pack_start(GTK_BOX(body), dialog->progress, FALSE, FALSE, 0);
  g_object_unref(rows);

  dialog->renamer_combo = gtk_combo_box_new_text();
  gtk_box_pack_start(GTK_BOX(dialog->combo_row), dialog->renamer_combo, FALSE, FALSE, 0);
  GtkWidget *help_button = gtk_button_new();
  gtk_button_set_image(GTK_BUTTON(help_button),
                       gtk_image_new_from_stock(GTK_STOCK_HELP, GTK_ICON_SIZE_BUTTON));
  gtk_widget_set_tooltip_text(help_button,
                              _("Click here to view the documentation for the selected rename "
                                "operation."));
  g_signal_connect(help_button, "clicked", G_CALLBACK(help), dialog);
  gtk_box_pack_start(GTK_BOX(dialog->combo_row), help_button, FALSE, FALSE, 0);
  dialog->mode_combo = gtk_combo_box_new_text();
  auto *modes = static_cast<GEnumClass *>(g_type_class_ref(FOLVAN_TYPE_RENAMER_MODE));
  for (guint i = 0; i < modes->n_values; i++)
    gtk_combo_box_append_text(GTK_COMBO_BOX(dialog->mode_combo), _(modes->values[i].value_nick));
  g_type_class_unref(modes);
  gtk_box_pack_end(GTK_BOX(dialog->combo_row), dialog->mode_combo, FALSE, FALSE, 0);
  g_signal_connect(dialog->mode_combo, "changed", G_CALLBACK(mode_chosen), dialog);
  g_signal_connect(dialog->renamer_combo, "key-press-event", G_CALLBACK(combo_key_press), dialog);
  g_signal_connect(dialog->mode_combo, "key-press-event", G_CALLBACK(combo_key_press), dialog);

  dialog->frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(dialog->frame), GTK_SHADOW_ETCHED_IN);
  gtk_box_pack_start(GTK_BOX(body), dialog->frame, FALSE, FALSE, 0);
  dialog->notebook = gtk_notebook_new();
  gtk_notebook_set_show_tabs(GTK_NOTEBOOK(dialog->notebook), FALSE);
  gtk_notebook_set_show_border(GTK_NOTEBOOK(dialog->notebook), FALSE);
  gtk_container_add(GTK_CONTAINER(dialog->frame), dialog->notebook);
  // Fills combo box and notebook in step, which creates the shared index. The changed handler is
  // connected after the loop, when the pages it switches to are there.
  for (GList *l = dialog->renamers; l != nullptr; l = l->next) {
    gtk_combo_box_append_text(GTK_COMBO_BOX(dialog->renamer_combo),
                              folvanx_renamer_get_name(FOLVANX_RENAMER(l->data)));
    gtk_notebook_append_page(GTK_NOTEBOOK(dialog->notebook), GTK_WIDGET(l->data), nullptr);
    gtk_widget_show(GTK_WIDGET(l->data));
  }
  g_signal_connect(dialog->renamer_combo, "changed", G_CALLBACK(renamer_chosen), dialog);
  // Without renamers the notebook gets one page with an explanation, and the list and toolbar are
  // disabled, as files could be added but not renamed.
  if (dialog->renamers == nullptr) {
    GtkWidget *box = gtk_hbox_new(FALSE, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(box),
                       gtk_image_new_from_stock(GTK_STOCK_DIALOG_ERROR, GTK_ICON_SIZE_DIALOG),
                       FALSE, FALSE, 0);
    GtkWidget *label = gtk_label_new(
        _("No renamer modules were found on your system. Please check your\ninstallation or "
          "contact your system administrator. If you install Folvan\nfrom source, be sure to "
          "enable the \"Simple Builtin Renamers\" plugin."));
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_notebook_append_page(GTK_NOTEBOOK(dialog->notebook), box, nullptr);
    gtk_widget_set_sensitive(dialog->tree_view, FALSE);
    gtk_widget_set_sensitive(dialog->toolbar, FALSE);
  }
  /* a window that shows no folder: folders open in windows of their own */
  dialog->launcher = folvan_launcher_new(TRUE, nullptr);
  folvan_launcher_set_widget(dialog->launcher, GTK_WIDGET(dialog));
  folvan_component_set_ui_manager(FOLVAN_COMPONENT(dialog->launcher), dialog->ui_manager);
  // Each notification of selected-files passes the new selection to the launcher, so its menu
  // entries act on the selected rows.
  qel_binding_new(G_OBJECT(dialog), "selected-files", G_OBJECT(dialog->launcher),
                  "selected-files");
  gtk_widget_show_all(body);
  // gtk_widget_show_all has just shown the progress widget as well, which must stay hidden outside
  // a run.
  gtk_widget_hide(dialog->progress);
  load_settings(dialog);
  // The empty list has sent no changed signal, so the first labels and sensitivities of the
  // actions are set by a direct call.
  selection_changed(gtk_tree_view_get_selection(GTK_TREE_VIEW(dialog->tree_view)), dialog);
  // Matches the property's default and hides Close and the toolbar, both visible until now. A
  // standalone value given to g_object_new is applied later and overrides it.
  set_standalone(dialog, FALSE);
  /* the method is what one picks first */
  gtk_widget_grab_focus(dialog->renamer_combo);
}

static void folvan_renamer_dialog_class_init(FolvanRenamerDialogClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = folvan_renamer_dialog_get_property;
  gobject_class->set_property = folvan_renamer_dialog_set_property;
  gobject_class->dispose = folvan_renamer_dialog_dispose;
  gobject_class->finalize = folvan_renamer_dialog_finalize;
  // Filling the class slot makes this the default handler, which runs after handlers connected to
  // the response signal.
  GTK_DIALOG_CLASS(klass)->response = response;
  const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  props[PROP_CURRENT_DIRECTORY] = g_param_spec_object(
      "current-directory", "current-directory", "current-directory", FOLVAN_TYPE_FILE, flags);
  // Read-only: the selection is changed in the tree view and merely reported here.
  props[PROP_SELECTED_FILES] = g_param_spec_boxed(
      "selected-files", "selected-files", "selected-files", FOLVANX_TYPE_FILE_INFO_LIST,
      GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  props[PROP_STANDALONE] =
      g_param_spec_boolean("standalone", "standalone", "standalone", FALSE, flags);
  g_object_class_install_properties(gobject_class, N_PROPS, props);
}

// Opens the renamer without waiting for it and returns the dialog, which later destroys itself.
// NULL comes back when the work is given to another process, so callers must be ready for it.
GtkWidget *folvan_show_renamer_dialog(gpointer parent, FolvanFile *current_directory,
                                      GList *files, gboolean standalone,
                                      gboolean may_use_new_process)
{
  g_return_val_if_fail(current_directory == NULL || FOLVAN_IS_FILE(current_directory), NULL);
  GtkWindow *window = nullptr;
  GdkScreen *screen = folvan_dialogs_parse_parent(parent, &window);
  if (may_use_new_process && folvan_preferences_get_boolean("in-new-process")) {
    /* a process of our own, its renamer opened as if from a window */
    GPtrArray *argv = g_ptr_array_new_with_free_func(g_free);
    g_ptr_array_add(argv, g_strdup(folvan_vfs_self_path()));
    g_ptr_array_add(argv, g_strdup("-N"));
    // By the usual convention this ends the options, so what follows is taken as arguments even if
    // it starts with a dash.
    g_ptr_array_add(argv, g_strdup("--"));
    for (GList *l = files; l != nullptr; l = l->next)
      g_ptr_array_add(argv, folvan_vfs_path_dup_uri(folvan_file_get_path(FOLVAN_FILE(l->data))));
    // The argument vector has to end in NULL. The array's free function meets this entry too, and
    // g_free accepts it.
    g_ptr_array_add(argv, nullptr);
    // The child gets DISPLAY for the parent's screen in a copy of the environment, so it opens
    // there while this process keeps its own setting.
    folvan::CharPtr display(gdk_screen_make_display_name(
        screen != nullptr ? screen : gdk_screen_get_default()));
    gchar **envp = g_environ_setenv(g_get_environ(), "DISPLAY", display.get(), TRUE);
    g_spawn_async(nullptr, reinterpret_cast<gchar **>(argv->pdata), envp, G_SPAWN_SEARCH_PATH,
                  nullptr, nullptr, nullptr, nullptr);
    g_strfreev(envp);
    g_ptr_array_free(argv, TRUE);
    return nullptr;
  }
  auto *dialog = FOLVAN_RENAMER_DIALOG(g_object_new(FOLVAN_TYPE_RENAMER_DIALOG, "current-directory",
                                                    current_directory, "standalone", standalone,
                                                    "screen", screen, nullptr));
  if (window != nullptr) {
    // Keeps the dialog above the window it was opened from and lets it go together with that
    // window.
    gtk_window_set_transient_for(GTK_WINDOW(dialog), window);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  }
  // Filled before the window is shown, so it appears with its list complete.
  for (GList *l = files; l != nullptr; l = l->next)
    folvan_renamer_model_append(dialog->model, FOLVAN_FILE(l->data));
  gtk_widget_show(GTK_WIDGET(dialog));
  return GTK_WIDGET(dialog);
}

// Borrowed: the dialog keeps its own reference until finalize, and a caller that needs the model
// longer must take one.
GtkTreeModel *folvan_renamer_dialog_get_model(FolvanRenamerDialog *dialog)
{
  g_return_val_if_fail(FOLVAN_IS_RENAMER_DIALOG(dialog), NULL);
  return GTK_TREE_MODEL(dialog->model);
}
