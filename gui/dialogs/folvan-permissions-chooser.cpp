// The permissions page. Every change runs as a job on the pool; the page follows the file's
// "changed" signal (sent when the job reports each change) rather than its own guesses, so
// what it shows is what the file system has. A recursive change reports every file it could
// not change and never leaves the tree through a link (the job walks by descriptors).

#include "gui/dialogs/folvan-permissions-chooser.h"

#include <glib/gi18n-lib.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

#include "gui/dialogs/folvan-dialogs.h"
#include "gui/model/folvan-enum-types.h"
#include "gui/model/folvan-preferences.h"
#include "vfs/core/folvan-vfs-user.h"
#include "vfs/jobs/folvan-vfs-io-jobs.h"

// The widgets are children of the box and borrowed. A non-NULL job means that a change is running,
// and the handlers then start no second one. It also implies a file, because set_file stops the
// job before it swaps the file.
struct _FolvanPermissionsChooser {
  GtkVBox parent;
  FolvanFile *file;  /* owned, or NULL */
  FolvanVfsJob *job; /* owned running change, or NULL */
  // Holds all the selectors and is made insensitive during a recursive change. The progress row is
  // packed outside it, so its cancel button keeps working.
  GtkWidget *table;
  GtkWidget *owner_label;
  // Owner, group and others, in the same order as kShift.
  GtkWidget *access[3];
  GtkWidget *group_combo;
  GtkWidget *program_button;
  GtkWidget *program_label;
  GtkWidget *program_warning;
  GtkWidget *fixperm_warning;
  GtkWidget *fixperm_button;
  GtkWidget *progress_row;
  GtkWidget *progress_bar;
};

struct _FolvanPermissionsChooserClass {
  GtkVBoxClass parent_class;
};

namespace
{

enum { PROP_0, PROP_FILE, PROP_MUTABLE, N_PROPS };
// Slot 0 stays empty, as GObject reserves property id 0.
GParamSpec *props[N_PROPS];

// A row whose name is NULL is a separator. Its id is 0, which is also a real group id, so the name
// has to be tested and not the id.
enum { GROUP_COLUMN_NAME, GROUP_COLUMN_GID, GROUP_N_COLUMNS };

// Bit offsets of the owner, group and others digits of a mode, indexed like the access combos.
// Mode 0640 shifted right by 3 and masked with 7 gives 4, the group's digit.
constexpr gint kShift[3] = {6, 3, 0};

void update(FolvanPermissionsChooser *chooser);
void start_change(FolvanPermissionsChooser *chooser, guint dir_mask, guint dir_mode,
                  guint file_mask, guint file_mode);

// For a chooser that is not inside a window, GTK returns its topmost ancestor, which may be the
// chooser itself. The flag is therefore tested before the cast, and callers have to cope with
// NULL.
GtkWindow *toplevel_of(FolvanPermissionsChooser *chooser)
{
  GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(chooser));
  return GTK_WIDGET_TOPLEVEL(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

GtkWidget *bold_label(const gchar *text)
{
  GtkWidget *label = gtk_label_new(text);
  PangoAttrList *attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(GTK_LABEL(label), attrs);
  // The label keeps its own reference to the attributes.
  pango_attr_list_unref(attrs);
  gtk_misc_set_alignment(GTK_MISC(label), 1.0f, 0.5f);
  return label;
}

GtkWidget *small_italic_label(const gchar *text)
{
  GtkWidget *label = gtk_label_new(text);
  PangoAttrList *attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_scale_new(PANGO_SCALE_SMALL));
  pango_attr_list_insert(attrs, pango_attr_style_new(PANGO_STYLE_ITALIC));
  gtk_label_set_attributes(GTK_LABEL(label), attrs);
  pango_attr_list_unref(attrs);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  return label;
}

GtkWidget *warning_row(const gchar *text)
{
  GtkWidget *hbox = gtk_hbox_new(FALSE, 6);
  GtkWidget *image = gtk_image_new_from_stock(GTK_STOCK_DIALOG_WARNING, GTK_ICON_SIZE_MENU);
  gtk_box_pack_start(GTK_BOX(hbox), image, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(hbox), small_italic_label(text), FALSE, FALSE, 0);
  // The order matters: the contents are shown first, and only then is the row shielded from
  // show_all. Set earlier, the flag would make this call do nothing; left out, a show_all on the
  // dialog would reveal warnings that update has hidden.
  gtk_widget_show_all(hbox);
  gtk_widget_set_no_show_all(hbox, TRUE);
  return hbox;
}

gboolean group_separator(GtkTreeModel *model, GtkTreeIter *iter, gpointer)
{
  gchar *name = nullptr;
  gtk_tree_model_get(model, iter, GROUP_COLUMN_NAME, &name, -1);
  const gboolean separator = name == nullptr;
  g_free(name);
  return separator;
}

// The single way out of a running change, used when it finishes, when the user cancels, when the
// file is swapped and on dispose. It brings the page back to its idle look and does nothing when
// no job is running.
void job_stop(FolvanPermissionsChooser *chooser)
{
  if (chooser->job == nullptr)
    return;
  // Disconnecting by the data pointer removes all handlers that follow_job connected, however many
  // that were. It comes before the cancel, so that nothing the job emits from then on reaches the
  // page.
  g_signal_handlers_disconnect_matched(chooser->job, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       chooser);
  folvan_vfs_job_cancel(chooser->job);
  g_object_unref(chooser->job);
  chooser->job = nullptr;
  gtk_widget_hide(chooser->progress_row);
  gtk_widget_set_sensitive(chooser->table, TRUE);
}

// Answers the job's question through a modal dialog, or with CANCEL when there is no window to
// attach one to. The dialog runs its own main loop, in which the job may be stopped, so the
// chooser is not touched after it returns.
FolvanVfsJobResponse job_ask(FolvanVfsJob *, const gchar *question, FolvanVfsJobResponse choices,
                             FolvanPermissionsChooser *chooser)
{
  gtk_widget_show(chooser->progress_row);
  GtkWindow *window = toplevel_of(chooser);
  if (window == nullptr)
    return FOLVAN_VFS_JOB_RESPONSE_CANCEL;
  return folvan_dialogs_show_job_ask(window, question, choices);
}

void job_error(FolvanVfsJob *, GError *error, FolvanPermissionsChooser *chooser)
{
  gtk_widget_show(chooser->progress_row);
  folvan_dialogs_show_job_error(toplevel_of(chooser), error);
}

// Connected for recursive changes only. The percentage becomes a fraction kept within 0 to 1, the
// range the progress bar accepts: 45 gives 0.45, and 100.5 gives 1. The first report is what makes
// the row appear.
void job_percent(FolvanVfsJob *, gdouble percent, FolvanPermissionsChooser *chooser)
{
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(chooser->progress_bar),
                                CLAMP(percent / 100.0, 0.0, 1.0));
  gtk_widget_show(chooser->progress_row);
}

// The job is over, so the cancel inside job_stop has no work left to stop; the call is made for
// the clean-up of the reference, the handlers and the widgets.
void job_finished(FolvanVfsJob *, FolvanPermissionsChooser *chooser)
{
  job_stop(chooser);
}

/* The recursion answer for a folder: 1 recursive, 0 not, -1 abandon the change. */
gint ask_recursive(FolvanPermissionsChooser *chooser)
{
  FolvanPreferences *preferences = folvan_preferences_get();
  FolvanRecursivePermissions mode = FOLVAN_RECURSIVE_PERMISSIONS_ASK;
  g_object_get(preferences, "misc-recursive-permissions", &mode, NULL);
  // A remembered choice settles the matter without a dialog.
  if (mode != FOLVAN_RECURSIVE_PERMISSIONS_ASK) {
    g_object_unref(preferences);
    return mode == FOLVAN_RECURSIVE_PERMISSIONS_ALWAYS ? 1 : 0;
  }
  GtkWidget *dialog = gtk_dialog_new_with_buttons(
      _("Question"), toplevel_of(chooser),
      GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_NO_SEPARATOR),
      GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_NO, GTK_RESPONSE_NO, GTK_STOCK_YES,
      GTK_RESPONSE_YES, NULL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  GtkWidget *hbox = gtk_hbox_new(FALSE, 6);
  gtk_container_set_border_width(GTK_CONTAINER(hbox), 8);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), hbox, TRUE, TRUE, 0);
  GtkWidget *image = gtk_image_new_from_stock(GTK_STOCK_DIALOG_QUESTION, GTK_ICON_SIZE_DIALOG);
  gtk_misc_set_alignment(GTK_MISC(image), 0.5f, 0.0f);
  gtk_box_pack_start(GTK_BOX(hbox), image, FALSE, FALSE, 0);
  GtkWidget *vbox = gtk_vbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(hbox), vbox, TRUE, TRUE, 0);
  GtkWidget *heading = gtk_label_new(nullptr);
  // The translated text is escaped, so that a character such as & in it cannot break the markup.
  gchar *markup = g_markup_printf_escaped("<span size=\"large\" weight=\"bold\">%s</span>",
                                          _("Apply recursively?"));
  gtk_label_set_markup(GTK_LABEL(heading), markup);
  g_free(markup);
  gtk_misc_set_alignment(GTK_MISC(heading), 0.0f, 0.5f);
  gtk_box_pack_start(GTK_BOX(vbox), heading, FALSE, FALSE, 0);
  GtkWidget *text = gtk_label_new(_("Do you want to apply your changes recursively to\n"
                                    "all files and subfolders below the selected folder?"));
  gtk_misc_set_alignment(GTK_MISC(text), 0.0f, 0.5f);
  gtk_box_pack_start(GTK_BOX(vbox), text, FALSE, FALSE, 0);
  GtkWidget *remember = gtk_check_button_new_with_mnemonic(_("Do _not ask me again"));
  gtk_widget_set_tooltip_text(
      remember, _("If you select this option your choice will be remembered and you won't be "
                  "asked again. You can use the preferences dialog to alter your choice "
                  "afterwards."));
  gtk_box_pack_start(GTK_BOX(vbox), remember, FALSE, FALSE, 0);
  gtk_widget_show_all(hbox);

  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  // Stays -1 for Cancel and for a closed dialog, which callers take as giving up the change and
  // not as "not recursively".
  gint answer = -1;
  if (response == GTK_RESPONSE_YES || response == GTK_RESPONSE_NO) {
    answer = response == GTK_RESPONSE_YES ? 1 : 0;
    // The choice is remembered only together with a Yes or No; ticking the box and then cancelling
    // leaves the preference as it was.
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(remember)))
      g_object_set(preferences, "misc-recursive-permissions",
                   answer ? FOLVAN_RECURSIVE_PERMISSIONS_ALWAYS : FOLVAN_RECURSIVE_PERMISSIONS_NEVER,
                   NULL);
  }
  gtk_widget_destroy(dialog);
  g_object_unref(preferences);
  return answer;
}

// Makes job the page's running change and takes over the caller's reference, which job_stop later
// drops. The caller must have made sure that no other job is stored, since the field is simply
// overwritten.
void follow_job(FolvanPermissionsChooser *chooser, FolvanVfsJob *job, bool recursive)
{
  chooser->job = job;
  g_signal_connect(job, "ask", G_CALLBACK(job_ask), chooser);
  g_signal_connect(job, "error", G_CALLBACK(job_error), chooser);
  g_signal_connect(job, "finished", G_CALLBACK(job_finished), chooser);
  // Only a change to a whole tree locks the selectors and follows the percentage; a change to a
  // single file leaves the page as it is.
  if (recursive) {
    g_signal_connect(job, "percent", G_CALLBACK(job_percent), chooser);
    gtk_widget_set_sensitive(chooser->table, FALSE);
  }
}

/* -1: abandoned (the file is announced as changed so the selectors show its values again). */
gint decide_recursion(FolvanPermissionsChooser *chooser)
{
  // The question makes sense for folders only; for other files the answer is 0 without asking.
  if (!folvan_file_is_directory(chooser->file))
    return 0;
  // The dialog's main loop may replace or clear the chooser's file, so a reference of its own
  // keeps this one valid for the announcement below.
  FolvanFile *file = FOLVAN_FILE(g_object_ref(chooser->file));
  const gint recursive = ask_recursive(chooser);
  // By now the combo shows a value that was never applied. The announcement runs update through
  // file_changed, which puts the real one back.
  if (recursive < 0)
    folvan_file_changed(file);
  g_object_unref(file);
  return recursive;
}

// Starts a mode change with separate settings for folders and for other files. A mask selects the
// permission bits to replace and the matching mode gives their new values, so a mask of 0 leaves
// that kind of entry alone. Nothing happens while another change is running.
void start_change(FolvanPermissionsChooser *chooser, guint dir_mask, guint dir_mode,
                  guint file_mask, guint file_mode)
{
  if (chooser->file == nullptr || chooser->job != nullptr)
    return;
  const gint recursive = decide_recursion(chooser);
  // The file is tested again because the question ran a main loop in which it may have been
  // cleared.
  if (recursive < 0 || chooser->file == nullptr)
    return;
  folvan::ErrorPtr error;
  FolvanVfsJob *job = folvan_vfs_change_mode(
      folvan_file_get_path(chooser->file), (FolvanVfsFileMode)dir_mask, (FolvanVfsFileMode)dir_mode,
      (FolvanVfsFileMode)file_mask, (FolvanVfsFileMode)file_mode, recursive, error.out());
  if (job == nullptr) {
    folvan_dialogs_show_error(GTK_WIDGET(chooser), error.get(), _("Failed to apply new permissions"));
    return;
  }
  follow_job(chooser, job, recursive);
}

// Translates the chosen entry into permission bits. Only the digit of the combo that was changed
// is in the masks, so the other two classes keep their bits.
void access_changed(GtkComboBox *combo, FolvanPermissionsChooser *chooser)
{
  if (chooser->file == nullptr)
    return;
  // The combo is known to be one of the three, as init connects this handler to no other widget;
  // the search has no other end.
  gint which = 0;
  while (chooser->access[which] != GTK_WIDGET(combo))
    which++;
  const gint s = kShift[which];
  // The entries are ordered so that twice the index is the read and write bits: 0 none, 2 write, 4
  // read, 6 both. "Read only" for the group is index 2, giving 4 shifted left by 3, or 040.
  const guint m = (guint)(gtk_combo_box_get_active(combo) * 2) << s;
  guint dir_mask, dir_mode;
  // In a folder the execute bit, which allows entering it, follows the read bit. "Read only" for
  // the group gives mask 070 and mode 050, while files below it get mask 060 and mode 040 and so
  // keep their execute bits.
  if (folvan_file_is_directory(chooser->file)) {
    dir_mask = 7u << s;
    dir_mode = m | ((m & (4u << s)) != 0 ? 1u << s : 0u);
  } else {
    // The file is no folder, so the folder values merely repeat the file values.
    dir_mask = 6u << s;
    dir_mode = m;
  }
  start_change(chooser, dir_mask, dir_mode, 6u << s, m);
}

// Sets or clears the execute bit for all three classes at once. The folder mask is 0, so no folder
// would be affected.
void program_toggled(GtkToggleButton *button, FolvanPermissionsChooser *chooser)
{
  if (chooser->file == nullptr)
    return;
  start_change(chooser, 0, 0, 0111, gtk_toggle_button_get_active(button) ? 0111 : 0);
}

// Starts a group change for the selected row. A separator, the group the file already has, or a
// change still running makes it return without doing anything.
void group_changed(GtkComboBox *combo, FolvanPermissionsChooser *chooser)
{
  GtkTreeIter iter;
  if (chooser->file == nullptr || chooser->job != nullptr ||
      !gtk_combo_box_get_active_iter(combo, &iter))
    return;
  guint gid = 0;
  gchar *name = nullptr;
  gtk_tree_model_get(gtk_combo_box_get_model(combo), &iter, GROUP_COLUMN_NAME, &name,
                     GROUP_COLUMN_GID, &gid, -1);
  // The id cannot tell a separator apart, since both it and group 0 carry the id 0.
  const bool is_group = name != nullptr;
  g_free(name);
  // This reference is the function's own and is dropped as soon as the ids have been compared.
  FolvanVfsGroup *current = folvan_file_get_group(chooser->file);
  const bool same = current != nullptr && folvan_vfs_group_get_id(current) == gid;
  if (current != nullptr)
    g_object_unref(current);
  if (!is_group || same)
    return;
  const gint recursive = decide_recursion(chooser);
  // As in start_change, the file may have been cleared while the question was open.
  if (recursive < 0 || chooser->file == nullptr)
    return;
  folvan::ErrorPtr error;
  FolvanVfsJob *job = folvan_vfs_change_group(folvan_file_get_path(chooser->file), (gint)gid,
                                              recursive, error.out());
  if (job == nullptr) {
    folvan_dialogs_show_error(GTK_WIDGET(chooser), error.get(), _("Failed to change group"));
    return;
  }
  follow_job(chooser, job, recursive);
}

// After a confirmation, makes each class's execute bit on the folder agree with its read bit. It
// changes the folder alone and never asks about recursion.
void fixperm_clicked(GtkButton *, FolvanPermissionsChooser *chooser)
{
  if (chooser->file == nullptr)
    return;
  GtkWidget *dialog = gtk_message_dialog_new(
      toplevel_of(chooser), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", _("Correct folder permissions automatically?"));
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
                         _("Correct folder permissions"), GTK_RESPONSE_OK, NULL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog), "%s",
      _("The folder permissions will be reset to a consistent state. Only users allowed to read "
        "the contents of this folder will be allowed to enter the folder afterwards."));
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // The state is tested after the dialog, not before it, because its main loop may have cleared
  // the file or started a job.
  if (response != GTK_RESPONSE_OK || chooser->file == nullptr || chooser->job != nullptr)
    return;
  // Read only now, so that the calculation starts from the mode the file has after the dialog, not
  // from the one it had when the button was clicked.
  const guint mode = folvan_file_get_info(chooser->file)->mode;
  // The owner gets read and execute in any case; group and others get execute exactly when they
  // may read. Mode 0641 gives 0510 here, and under the mask 0511 it ends as 0750: the group gains
  // execute, others lose it, and the write bits stay.
  const guint dir_mode = 0500 | ((mode & 040) ? 010 : 0) | ((mode & 004) ? 001 : 0);
  folvan::ErrorPtr error;
  // The file mask is 0 and recursion is off, so entries inside the folder keep their modes.
  FolvanVfsJob *job = folvan_vfs_change_mode(folvan_file_get_path(chooser->file),
                                             (FolvanVfsFileMode)0511, (FolvanVfsFileMode)dir_mode,
                                             (FolvanVfsFileMode)0, (FolvanVfsFileMode)0, FALSE,
                                             error.out());
  if (job == nullptr) {
    folvan_dialogs_show_error(GTK_WIDGET(chooser), error.get(), _("Failed to apply new permissions"));
    return;
  }
  follow_job(chooser, job, false);
}

// Stops following the job and cancels it. Changes it has already made are not undone here.
void cancel_clicked(GtkButton *, FolvanPermissionsChooser *chooser)
{
  job_stop(chooser);
}

/* Sorts the candidate groups: the file's own first, then ids of 100 or more, then the rest;
 * by name (ASCII, ignoring case) within each class. */
void fill_groups(FolvanPermissionsChooser *chooser, FolvanVfsUser *owner, FolvanVfsGroup *group)
{
  // Clearing and refilling the model can make the combo emit "changed", so this must run with
  // group_changed blocked, as update does.
  GtkListStore *store = GTK_LIST_STORE(gtk_combo_box_get_model(GTK_COMBO_BOX(chooser->group_combo)));
  gtk_list_store_clear(store);
  // Without a known owner or group the list stays empty and nothing is selected.
  if (owner == nullptr || group == nullptr)
    return;
  GList *groups = nullptr;
  // Root may give a file to any group, so all groups are offered; otherwise the choice is limited
  // to the groups of the file's owner.
  if (geteuid() == 0) {
    FolvanVfsUserManager *manager = folvan_vfs_user_manager_get_default();
    groups = folvan_vfs_user_manager_get_all_groups(manager);
    g_object_unref(manager);
  } else {
    // Takes a reference to each group, so that both branches end with a list that owns its
    // elements and can be freed the same way.
    groups = g_list_copy_deep(
        folvan_vfs_user_get_groups(owner),
        [](gconstpointer src, gpointer) -> gpointer { return g_object_ref(const_cast<gpointer>(src)); },
        nullptr);
  }
  // These vectors borrow their pointers from groups, which must not be freed before the rows have
  // been added.
  std::vector<FolvanVfsGroup *> high, low;
  for (GList *lp = groups; lp != nullptr; lp = lp->next) {
    auto *g = static_cast<FolvanVfsGroup *>(lp->data);
    // The file's own group gets the first row and is left out here, so that it does not appear
    // twice.
    if (folvan_vfs_group_get_id(g) == folvan_vfs_group_get_id(group))
      continue;
    (folvan_vfs_group_get_id(g) >= 100 ? high : low).push_back(g);
  }
  auto by_name = [](FolvanVfsGroup *a, FolvanVfsGroup *b) {
    return g_ascii_strcasecmp(folvan_vfs_group_get_name(a), folvan_vfs_group_get_name(b)) < 0;
  };
  std::sort(high.begin(), high.end(), by_name);
  std::sort(low.begin(), low.end(), by_name);
  auto add = [&](const gchar *name, guint gid) {
    // A position beyond the end appends the row, so rows stand in the order of the calls.
    gtk_list_store_insert_with_values(store, nullptr, G_MAXINT, GROUP_COLUMN_NAME, name,
                                      GROUP_COLUMN_GID, gid, -1);
  };
  add(folvan_vfs_group_get_name(group), folvan_vfs_group_get_id(group));
  // Separators are added only between sections that have entries. For a file of group 1000 with
  // candidates 1000, 100 and 27 the rows are 1000, separator, 100, separator, 27; without 27 the
  // second separator is missing too.
  if (!high.empty() || !low.empty())
    add(nullptr, 0);
  for (FolvanVfsGroup *g : high)
    add(folvan_vfs_group_get_name(g), folvan_vfs_group_get_id(g));
  if (!high.empty() && !low.empty())
    add(nullptr, 0);
  for (FolvanVfsGroup *g : low)
    add(folvan_vfs_group_get_name(g), folvan_vfs_group_get_id(g));
  g_list_free_full(groups, g_object_unref);
  // Row 0 is the file's own group, so the combo shows the current value.
  gtk_combo_box_set_active(GTK_COMBO_BOX(chooser->group_combo), 0);
}

// Decides whether the execute switch is offered: only for regular files whose type is, or counts
// as, an executable or a shell script.
bool is_program(FolvanFile *file)
{
  if (folvan_file_get_info(file)->type != FOLVAN_VFS_FILE_TYPE_REGULAR)
    return false;
  auto *info = FOLVANX_FILE_INFO(file);
  return folvanx_file_info_has_mime_type(info, "application/x-executable") ||
         folvanx_file_info_has_mime_type(info, "application/x-shellscript");
}

// Copies the file's current state into all the widgets. It is the counterpart of the change
// handlers and runs when a file is set and on each "changed" signal of that file. Without a file
// it returns and leaves the widgets as they are.
void update(FolvanPermissionsChooser *chooser)
{
  FolvanFile *file = chooser->file;
  if (file == nullptr)
    return;
  // Setting the widgets below emits the same signals as a user's choice. Were the handlers not
  // blocked, merely showing a file could start a job or open the recursion question. Each block
  // needs its matching unblock at the end, so there must be no early return in between.
  for (GtkWidget *combo : chooser->access)
    g_signal_handlers_block_by_func(combo, (gpointer)access_changed, chooser);
  g_signal_handlers_block_by_func(chooser->group_combo, (gpointer)group_changed, chooser);
  g_signal_handlers_block_by_func(chooser->program_button, (gpointer)program_toggled, chooser);

  FolvanVfsUser *owner = folvan_file_get_user(file);
  if (owner != nullptr) {
    // The full name is optional; when it is missing or empty, the label shows the account name
    // alone.
    const gchar *real_name = folvan_vfs_user_get_real_name(owner);
    gchar *text = real_name != nullptr && *real_name != '\0'
                      ? g_strdup_printf("%s (%s)", real_name, folvan_vfs_user_get_name(owner))
                      : g_strdup(folvan_vfs_user_get_name(owner));
    gtk_label_set_text(GTK_LABEL(chooser->owner_label), text);
    g_free(text);
  } else {
    gtk_label_set_text(GTK_LABEL(chooser->owner_label), _("Unknown file owner"));
  }
  FolvanVfsGroup *group = folvan_file_get_group(file);
  fill_groups(chooser, owner, group);
  // The references from the file are dropped once the label and the group list have been filled
  // from them.
  if (owner != nullptr)
    g_object_unref(owner);
  if (group != nullptr)
    g_object_unref(group);

  const guint mode = folvan_file_get_info(file)->mode;
  // The reverse of the calculation in access_changed: read counts 2 and write 1. Mode 0640 selects
  // entries 3, 2 and 0. The execute bit plays no part here.
  for (gint i = 0; i < 3; i++) {
    const guint bits = (mode >> kShift[i]) & 7;
    gtk_combo_box_set_active(GTK_COMBO_BOX(chooser->access[i]),
                             ((bits & 4) ? 2 : 0) + ((bits & 2) ? 1 : 0));
  }

  const bool program = is_program(file);
  gtk_widget_set_visible(chooser->program_button, program);
  gtk_widget_set_visible(chooser->program_label, program);
  gtk_widget_set_visible(chooser->program_warning, program);
  // One execute bit in any class is enough to show the switch as on, although switching it on sets
  // all three.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(chooser->program_button), (mode & 0111) != 0);

  const bool mutable_ = folvan_permissions_chooser_get_mutable(chooser);
  // A folder counts as inconsistent when some class may read but not enter it, or enter but not
  // read it. With mode 0754 others have 4, read without execute, which is enough for the warning.
  bool inconsistent = false;
  if (folvan_file_is_directory(file))
    for (gint s : kShift)
      inconsistent |= (((mode >> s) & 4) != 0) != (((mode >> s) & 1) != 0);
  gtk_widget_set_visible(chooser->fixperm_warning, inconsistent);
  // The warning also appears to users who cannot change the folder; the button that corrects it
  // does not.
  gtk_widget_set_visible(chooser->fixperm_button, inconsistent && mutable_);

  // For a file whose mode may not be changed, the values stay visible but cannot be altered.
  for (GtkWidget *widget : {chooser->access[0], chooser->access[1], chooser->access[2],
                            chooser->group_combo, chooser->program_button,
                            chooser->program_warning, chooser->fixperm_warning})
    gtk_widget_set_sensitive(widget, mutable_);

  for (GtkWidget *combo : chooser->access)
    g_signal_handlers_unblock_by_func(combo, (gpointer)access_changed, chooser);
  g_signal_handlers_unblock_by_func(chooser->group_combo, (gpointer)group_changed, chooser);
  g_signal_handlers_unblock_by_func(chooser->program_button, (gpointer)program_toggled, chooser);
  // Announced on each update, whether or not the value differs, since the property is computed on
  // demand and no old value is kept for comparison.
  g_object_notify_by_pspec(G_OBJECT(chooser), props[PROP_MUTABLE]);
}

void file_changed(FolvanFile *, FolvanPermissionsChooser *chooser)
{
  update(chooser);
}

// Puts an optional label in the left column and an optional widget in the right one. The widget
// itself is shown, but hidden children inside it stay hidden, which the warning and button rows
// rely on.
void attach_row(GtkWidget *table, guint row, const gchar *label_text, GtkWidget *widget)
{
  if (label_text != nullptr) {
    GtkWidget *label = bold_label(label_text);
    gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
    gtk_widget_show(label);
  }
  if (widget != nullptr) {
    gtk_table_attach(GTK_TABLE(table), widget, 1, 2, row, row + 1,
                     GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
    gtk_widget_show(widget);
  }
}

void attach_spacer(GtkWidget *table, guint row)
{
  GtkWidget *spacer = gtk_alignment_new(0, 0, 0, 0);
  gtk_widget_set_size_request(spacer, -1, 12);
  gtk_table_attach(GTK_TABLE(table), spacer, 0, 2, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show(spacer);
}

// The order of the entries is part of the calculation in access_changed and update: entry n stands
// for the bits 2n. Reordering them or inserting one would apply the wrong permissions.
GtkWidget *access_combo()
{
  GtkWidget *combo = gtk_combo_box_new_text();
  for (const gchar *text : {N_("None"), N_("Write only"), N_("Read only"), N_("Read & Write")})
    gtk_combo_box_append_text(GTK_COMBO_BOX(combo), _(text));
  return combo;
}

} // namespace

G_DEFINE_TYPE(FolvanPermissionsChooser, folvan_permissions_chooser, GTK_TYPE_VBOX)

static void folvan_permissions_chooser_get_property(GObject *object, guint prop_id, GValue *value,
                                                    GParamSpec *pspec)
{
  auto *chooser = FOLVAN_PERMISSIONS_CHOOSER(object);
  switch (prop_id) {
  case PROP_FILE:
    g_value_set_object(value, chooser->file);
    break;
  case PROP_MUTABLE:
    g_value_set_boolean(value, folvan_permissions_chooser_get_mutable(chooser));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_permissions_chooser_set_property(GObject *object, guint prop_id,
                                                    const GValue *value, GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_FILE:
    folvan_permissions_chooser_set_file(FOLVAN_PERMISSIONS_CHOOSER(object),
                                        FOLVAN_FILE(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_permissions_chooser_dispose(GObject *object)
{
  auto *chooser = FOLVAN_PERMISSIONS_CHOOSER(object);
  // Has to precede the parent's dispose, which destroys the table and the progress row that
  // job_stop touches. On a repeated dispose the job is already NULL and nothing is touched.
  job_stop(chooser);
  folvan_permissions_chooser_set_file(chooser, nullptr);
  G_OBJECT_CLASS(folvan_permissions_chooser_parent_class)->dispose(object);
}

// Builds the page once, with no file. Rows of the table are fixed by number, and the pieces that
// depend on the file are shown or hidden later by update.
static void folvan_permissions_chooser_init(FolvanPermissionsChooser *chooser)
{
  gtk_container_set_border_width(GTK_CONTAINER(chooser), 12);
  gtk_box_set_spacing(GTK_BOX(chooser), 6);
  chooser->table = gtk_table_new(11, 2, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(chooser->table), 12);
  gtk_table_set_row_spacings(GTK_TABLE(chooser->table), 6);
  gtk_box_pack_start(GTK_BOX(chooser), chooser->table, FALSE, FALSE, 0);
  gtk_widget_show(chooser->table);

  chooser->owner_label = gtk_label_new(_("Unknown"));
  gtk_misc_set_alignment(GTK_MISC(chooser->owner_label), 0.0f, 0.5f);
  gtk_label_set_selectable(GTK_LABEL(chooser->owner_label), TRUE);
  attach_row(chooser->table, 0, _("Owner:"), chooser->owner_label);
  // The reference stores each new combo in its slot of the array before it is connected, so
  // access_changed can find it there.
  for (GtkWidget *&combo : chooser->access) {
    combo = access_combo();
    g_signal_connect(combo, "changed", G_CALLBACK(access_changed), chooser);
  }
  attach_row(chooser->table, 1, _("Access:"), chooser->access[0]);
  attach_spacer(chooser->table, 2);

  GtkListStore *groups = gtk_list_store_new(GROUP_N_COLUMNS, G_TYPE_STRING, G_TYPE_UINT);
  chooser->group_combo = gtk_combo_box_new_with_model(GTK_TREE_MODEL(groups));
  // The combo now holds the model, and fill_groups gets it back from there.
  g_object_unref(groups);
  GtkCellRenderer *text = gtk_cell_renderer_text_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(chooser->group_combo), text, TRUE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(chooser->group_combo), text, "text",
                                GROUP_COLUMN_NAME);
  // Draws a line for rows without a name, as added by fill_groups.
  gtk_combo_box_set_row_separator_func(GTK_COMBO_BOX(chooser->group_combo), group_separator,
                                       nullptr, nullptr);
  g_signal_connect(chooser->group_combo, "changed", G_CALLBACK(group_changed), chooser);
  attach_row(chooser->table, 3, _("Group:"), chooser->group_combo);
  attach_row(chooser->table, 4, _("Access:"), chooser->access[1]);
  attach_spacer(chooser->table, 5);
  attach_row(chooser->table, 6, _("Others:"), chooser->access[2]);
  attach_spacer(chooser->table, 7);

  chooser->program_label = bold_label(_("Program:"));
  gtk_table_attach(GTK_TABLE(chooser->table), chooser->program_label, 0, 1, 8, 9, GTK_FILL,
                   GTK_FILL, 0, 0);
  // Hidden until update finds a program; the flag keeps a show_all on the dialog from revealing it
  // earlier.
  gtk_widget_set_no_show_all(chooser->program_label, TRUE);
  chooser->program_button =
      gtk_check_button_new_with_mnemonic(_("Allow this file to _run as a program"));
  g_signal_connect(chooser->program_button, "toggled", G_CALLBACK(program_toggled), chooser);
  gtk_table_attach(GTK_TABLE(chooser->table), chooser->program_button, 1, 2, 8, 9,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  gtk_widget_set_no_show_all(chooser->program_button, TRUE);

  GtkWidget *warnings = gtk_vbox_new(FALSE, 6);
  chooser->program_warning = warning_row(_("Allowing untrusted programs to run\n"
                                           "presents a security risk to your system."));
  chooser->fixperm_warning = warning_row(_("The folder permissions are inconsistent, you\n"
                                           "may not be able to work with files in this folder."));
  gtk_box_pack_start(GTK_BOX(warnings), chooser->program_warning, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(warnings), chooser->fixperm_warning, FALSE, FALSE, 0);
  attach_row(chooser->table, 9, nullptr, warnings);

  GtkWidget *align = gtk_alignment_new(1.0f, 0.5f, 0.0f, 0.0f);
  chooser->fixperm_button = gtk_button_new_with_mnemonic(_("Correct folder permissions..."));
  gtk_widget_set_tooltip_text(chooser->fixperm_button,
                              _("Click here to automatically fix the folder permissions."));
  g_signal_connect(chooser->fixperm_button, "clicked", G_CALLBACK(fixperm_clicked), chooser);
  gtk_container_add(GTK_CONTAINER(align), chooser->fixperm_button);
  gtk_widget_set_no_show_all(chooser->fixperm_button, TRUE);
  // The row shows only the alignment around the button; the button itself waits for update.
  attach_row(chooser->table, 10, nullptr, align);

  chooser->progress_row = gtk_hbox_new(FALSE, 6);
  chooser->progress_bar = gtk_progress_bar_new();
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(chooser->progress_bar), _("Please wait..."));
  gtk_box_pack_start(GTK_BOX(chooser->progress_row), chooser->progress_bar, TRUE, TRUE, 0);
  GtkWidget *cancel = gtk_button_new();
  gtk_container_add(GTK_CONTAINER(cancel),
                    gtk_image_new_from_stock(GTK_STOCK_CANCEL, GTK_ICON_SIZE_BUTTON));
  gtk_widget_set_tooltip_text(cancel, _("Stop applying permissions recursively."));
  g_signal_connect(cancel, "clicked", G_CALLBACK(cancel_clicked), chooser);
  gtk_box_pack_start(GTK_BOX(chooser->progress_row), cancel, FALSE, FALSE, 0);
  // The children are made visible first, then the row is shielded from show_all and hidden. Later
  // a plain show on the row, from a job's signal, brings up the bar and the cancel button
  // together.
  gtk_widget_show_all(chooser->progress_row);
  gtk_widget_set_no_show_all(chooser->progress_row, TRUE);
  gtk_widget_hide(chooser->progress_row);
  gtk_box_pack_start(GTK_BOX(chooser), chooser->progress_row, FALSE, FALSE, 0);
}

static void folvan_permissions_chooser_class_init(FolvanPermissionsChooserClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_permissions_chooser_get_property;
  object_class->set_property = folvan_permissions_chooser_set_property;
  object_class->dispose = folvan_permissions_chooser_dispose;
  props[PROP_FILE] = g_param_spec_object("file", "file", "file", FOLVAN_TYPE_FILE,
                                         GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  // Read-only, as it follows from the file.
  props[PROP_MUTABLE] = g_param_spec_boolean("mutable", "mutable", "mutable", FALSE,
                                             GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_properties(object_class, N_PROPS, props);
}

GtkWidget *folvan_permissions_chooser_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_PERMISSIONS_CHOOSER, NULL));
}

FolvanFile *folvan_permissions_chooser_get_file(FolvanPermissionsChooser *chooser)
{
  g_return_val_if_fail(FOLVAN_IS_PERMISSIONS_CHOOSER(chooser), NULL);
  return chooser->file;
}

// Takes its own reference to file. Setting the same file again returns at once, so it neither
// stops a running change nor notifies.
void folvan_permissions_chooser_set_file(FolvanPermissionsChooser *chooser, FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_PERMISSIONS_CHOOSER(chooser));
  g_return_if_fail(file == NULL || FOLVAN_IS_FILE(file));
  if (chooser->file == file)
    return;
  // The running change belongs to the old file, so it is cancelled before the page moves on.
  job_stop(chooser);
  if (chooser->file != nullptr) {
    // Disconnected before the reference is dropped, since that may be the last one.
    g_signal_handlers_disconnect_by_func(chooser->file, (gpointer)file_changed, chooser);
    g_object_unref(chooser->file);
  }
  chooser->file = file != nullptr ? FOLVAN_FILE(g_object_ref(file)) : nullptr;
  if (file != nullptr) {
    g_signal_connect(file, "changed", G_CALLBACK(file_changed), chooser);
    update(chooser);
  }
  g_object_notify_by_pspec(G_OBJECT(chooser), props[PROP_FILE]);
}

// Asks the file each time instead of storing the answer; without a file the result is FALSE.
gboolean folvan_permissions_chooser_get_mutable(FolvanPermissionsChooser *chooser)
{
  g_return_val_if_fail(FOLVAN_IS_PERMISSIONS_CHOOSER(chooser), FALSE);
  return chooser->file != nullptr && folvan_file_is_chmodable(chooser->file);
}

GtkWidget *_folvan_permissions_chooser_get_access_combo(FolvanPermissionsChooser *chooser,
                                                        FolvanPermissionsClass which)
{
  g_return_val_if_fail(FOLVAN_IS_PERMISSIONS_CHOOSER(chooser), NULL);
  // A value outside the three classes is moved to the nearest one, so the array is never read out
  // of bounds.
  return chooser->access[CLAMP((gint)which, 0, 2)];
}

GtkWidget *_folvan_permissions_chooser_get_group_combo(FolvanPermissionsChooser *chooser)
{
  g_return_val_if_fail(FOLVAN_IS_PERMISSIONS_CHOOSER(chooser), NULL);
  return chooser->group_combo;
}

GtkWidget *_folvan_permissions_chooser_get_program_button(FolvanPermissionsChooser *chooser)
{
  g_return_val_if_fail(FOLVAN_IS_PERMISSIONS_CHOOSER(chooser), NULL);
  return chooser->program_button;
}

GtkWidget *_folvan_permissions_chooser_get_fixperm_button(FolvanPermissionsChooser *chooser)
{
  g_return_val_if_fail(FOLVAN_IS_PERMISSIONS_CHOOSER(chooser), NULL);
  return chooser->fixperm_button;
}

const gchar *_folvan_permissions_chooser_get_owner_text(FolvanPermissionsChooser *chooser)
{
  g_return_val_if_fail(FOLVAN_IS_PERMISSIONS_CHOOSER(chooser), NULL);
  return gtk_label_get_text(GTK_LABEL(chooser->owner_label));
}

// TRUE from the start of a change until job_stop has run, also for changes too short to show the
// progress row.
gboolean _folvan_permissions_chooser_is_busy(FolvanPermissionsChooser *chooser)
{
  g_return_val_if_fail(FOLVAN_IS_PERMISSIONS_CHOOSER(chooser), FALSE);
  return chooser->job != nullptr;
}

// Returns the names in the order of the rows, with "-" standing for a separator. The caller owns
// both the list and its strings.
GList *_folvan_permissions_chooser_list_groups(FolvanPermissionsChooser *chooser)
{
  g_return_val_if_fail(FOLVAN_IS_PERMISSIONS_CHOOSER(chooser), NULL);
  GtkTreeModel *model = gtk_combo_box_get_model(GTK_COMBO_BOX(chooser->group_combo));
  GList *rows = nullptr;
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok;
       ok = gtk_tree_model_iter_next(model, &iter)) {
    gchar *name = nullptr;
    gtk_tree_model_get(model, &iter, GROUP_COLUMN_NAME, &name, -1);
    // The model hands out a copy of the name, which goes into the list as it is; only the
    // separator mark has to be duplicated.
    rows = g_list_prepend(rows, name != nullptr ? name : g_strdup("-"));
  }
  return g_list_reverse(rows);
}
