/*
 * Keeps a process-wide object that tracks the open toplevel windows, turns requests for files into
 * background jobs, and ends the main loop when its last window goes. A file operation builds
 * parallel source and target lists, has a creator function make the job from them, and hands job
 * or error to launch_job, which shows the error or wraps the job in a progress dialog. Those
 * dialogs sit in the same window list as the folder windows, so a running job also keeps the
 * process alive. Folders opened through the file model come back through a table of launch
 * operations, installed when the object is created and withdrawn when it is finalized.
 */
#include "gui/views/folvan-application.h"

#include <cstring>
#include <ctime>
#include <glib/gi18n-lib.h>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-chooser-dialog.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/dialogs/folvan-progress-dialog.h"
#include "gui/model/folvan-file.h"
#include "gui/model/folvan-preferences.h"
#include "gui/views/folvan-window.h"
#include "vfs/core/folvan-vfs-internal-command.h"
#include "pexa/pexa-resource.h"
#include "pexa/pexa-util.h"
#include "vfs/jobs/folvan-vfs-io-jobs.h"
#include "vfs/jobs/folvan-vfs-transfer-job.h"

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::PathListPtr;

// Progress dialogs wait this long, so that an operation that ends quickly never flashes one.
constexpr guint kShowDialogsDelay = 750; /* milliseconds */
constexpr const char kAccelsFile[] = "Folvan/accels.scm";

// The window list holds no references: an entry stays valid because the destroy handler connected
// in folvan_application_take_window removes it. Code that adds a window by another route would
// leave a dangling pointer behind.
struct _FolvanApplication {
  GObject __parent__;

  FolvanPreferences *preferences; /* owned */
  GList *windows;                 /* borrowed, most recently taken first */
  // Non-zero exactly while the shared timeout is pending; show_dialogs_destroyed resets it,
  // whichever way the source ends.
  guint show_dialogs_timer_id;
  // While TRUE, losing the last window does not end the main loop. It also lets folders open in a
  // new process when no window is open here.
  gboolean daemon;
};

struct _FolvanApplicationClass {
  GObjectClass __parent__;
};

namespace {

enum { PROP_0, PROP_DAEMON };

// Holds no reference, so it does not keep the object alive; finalize clears it, and the next
// folvan_application_get builds a new object.
FolvanApplication *the_application; /* weak */

using JobCreator = FolvanVfsJob *(*)(FolvanVfsPathList *, FolvanVfsPathList *, GError **);

// Progress dialogs count here too, so closing the last folder window during a copy does not quit;
// the quit comes when the copy's dialog is destroyed. The main level is tested because
// gtk_main_quit is valid only inside a running gtk_main.
void window_destroyed(GtkWidget *window, FolvanApplication *application)
{
  application->windows = g_list_remove(application->windows, window);
  if (application->windows == nullptr && !application->daemon && gtk_main_level() > 0)
    gtk_main_quit();
}

// GLib timeouts run without the GDK lock, so it is taken here around the GTK calls. Dialogs of
// jobs that have already ended were destroyed and dropped from the window list, so the walk does
// not meet them; showing one that is already visible changes nothing.
gboolean show_dialogs(gpointer data)
{
  FolvanApplication *application = FOLVAN_APPLICATION(data);
  gdk_threads_enter();
  for (GList *lp = application->windows; lp != nullptr; lp = lp->next)
    if (FOLVAN_IS_PROGRESS_DIALOG(lp->data))
      gtk_widget_show(GTK_WIDGET(lp->data));
  gdk_threads_leave();
  return G_SOURCE_REMOVE;
}

// Runs as the source's destroy notify, both after show_dialogs returns and after g_source_remove
// in finalize. Without the reset, launch_job would believe a timer is still pending and later
// dialogs would stay hidden.
void show_dialogs_destroyed(gpointer data)
{
  FOLVAN_APPLICATION(data)->show_dialogs_timer_id = 0;
}

// Takes over the caller's reference to the job, while the error stays the caller's. A null job
// means creation failed, and the error is then shown on the parent's screen. The dialog is left
// hidden here and appears through the timer.
void launch_job(FolvanApplication *application, gpointer parent, FolvanVfsJob *job,
                const GError *error, const gchar *icon_name, const gchar *title,
                GClosure *new_files_closure)
{
  GtkWindow *window = nullptr;
  GdkScreen *screen = folvan_dialogs_parse_parent(parent, &window);
  if (job == nullptr) {
    folvan_dialogs_show_error(screen, error, _("Failed to launch operation"));
    return;
  }
  if (new_files_closure != nullptr)
    g_signal_connect_closure(job, "new-files", new_files_closure, FALSE);

  GtkWidget *dialog = folvan_progress_dialog_new_with_job(job);
  gtk_window_set_icon_name(GTK_WINDOW(dialog), icon_name);
  gtk_window_set_title(GTK_WINDOW(dialog), title);
  gtk_window_set_screen(GTK_WINDOW(dialog), screen);
  // The transient parent must be set before the dialog is taken, because
  // folvan_application_take_window gives a window group of its own to any window without one.
  if (window != nullptr)
    gtk_window_set_transient_for(GTK_WINDOW(dialog), window);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  folvan_application_take_window(application, GTK_WINDOW(dialog));

  // One timer serves all waiting dialogs. A job launched 500 ms into a pending timer therefore has
  // its dialog shown 250 ms later, not after another full 750 ms.
  if (application->show_dialogs_timer_id == 0)
    application->show_dialogs_timer_id = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kShowDialogsDelay, show_dialogs, application, show_dialogs_destroyed);
  g_object_unref(job); /* the dialog keeps it */
}

// Sources and targets pair up by position. The creator's failure is not handled here: the null job
// and its error go on to launch_job, which reports them.
void launch_pairs(FolvanApplication *application, gpointer parent, JobCreator creator,
                  FolvanVfsPathList *sources, FolvanVfsPathList *targets, const gchar *icon_name,
                  const gchar *title, GClosure *new_files_closure)
{
  ErrorPtr error;
  FolvanVfsJob *job = creator(sources, targets, error.out());
  launch_job(application, parent, job, error.get(), icon_name, title, new_files_closure);
}

void launch_into(FolvanApplication *application, gpointer parent, JobCreator creator,
                 FolvanVfsPathList *sources, FolvanVfsPath *target_path, const gchar *icon_name,
                 const gchar *title, GClosure *new_files_closure)
{
  ErrorPtr error;
  PathListPtr targets(folvan_application_target_paths(sources, target_path, error.out()));
  // The error is tested rather than the list, since an empty source list also gives a null target
  // list without being a failure.
  if (error) {
    launch_job(application, parent, nullptr, error.get(), icon_name, title, new_files_closure);
    return;
  }
  launch_pairs(application, parent, creator, sources, targets.get(), icon_name, title,
               new_files_closure);
}

// This and the two functions below adapt calls that take a single path list to the JobCreator
// signature; the second list is ignored, and their callers pass null for it.
FolvanVfsJob *unlink_creator(FolvanVfsPathList *paths, FolvanVfsPathList *, GError **error)
{
  return folvan_vfs_unlink_files(paths, error);
}
FolvanVfsJob *creat_creator(FolvanVfsPathList *paths, FolvanVfsPathList *, GError **error)
{
  return folvan_vfs_create_files(paths, error);
}
FolvanVfsJob *mkdir_creator(FolvanVfsPathList *paths, FolvanVfsPathList *, GError **error)
{
  return folvan_vfs_make_directories(paths, error);
}

// A trashed item dropped somewhere takes the last component of its former name, so that it
// does not arrive under the trash's internal name; a former name that could not be a file
// name of its own keeps the stored name instead.
gchar *target_name(FolvanVfsPath *source)
{
  // Only direct children of the trash root have their former name looked up; a file deeper inside
  // a trashed folder keeps its own name. The null test on the parent has to come before the root
  // test, because the trash root itself has no parent to examine.
  if (folvan_vfs_path_get_scheme(source) == FOLVAN_VFS_PATH_SCHEME_TRASH &&
      folvan_vfs_path_get_parent(source) != nullptr &&
      folvan_vfs_path_is_root(folvan_vfs_path_get_parent(source))) {
    folvan::FilePtr file(folvan_file_get_for_path(source, nullptr));
    folvan::PathPtr original(file ? folvan_file_get_original_path(file.get()) : nullptr);
    if (original) {
      const gchar *name = folvan_vfs_path_get_name(original.get());
      if (*name != '\0' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 &&
          strchr(name, '/') == nullptr)
        return g_strdup(name);
    }
  }
  return g_strdup(folvan_vfs_path_get_name(source));
}

// Blocks in a nested main loop until the user answers, so other events are handled meanwhile.
// Cancel, Escape and closing the dialog all count as a refusal, as only the accept button gives
// GTK_RESPONSE_YES. A stock item, when given, is used instead of the label.
gboolean confirm(gpointer parent, const gchar *primary, const gchar *secondary,
                 const gchar *accept_label, const gchar *accept_stock)
{
  GtkWindow *window = nullptr;
  GdkScreen *screen = folvan_dialogs_parse_parent(parent, &window);
  // The text goes through "%s" because it can contain file names, and a percent sign in one would
  // otherwise be read as a format directive.
  GtkWidget *dialog = gtk_message_dialog_new(
      window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", primary);
  if (window == nullptr)
    gtk_window_set_screen(GTK_WINDOW(dialog), screen);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", secondary);
  gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL);
  if (accept_stock != nullptr)
    gtk_dialog_add_button(GTK_DIALOG(dialog), accept_stock, GTK_RESPONSE_YES);
  else
    gtk_dialog_add_button(GTK_DIALOG(dialog), accept_label, GTK_RESPONSE_YES);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return response == GTK_RESPONSE_YES;
}

gboolean is_uri_like(const gchar *text)
{
  if (!g_ascii_isalpha(*text))
    return FALSE;
  const gchar *p = text + 1;
  while (g_ascii_isalnum(*p) || *p == '+' || *p == '-' || *p == '.')
    ++p;
  return *p == ':';
}

} // namespace

G_DEFINE_TYPE(FolvanApplication, folvan_application, G_TYPE_OBJECT)

static void folvan_application_get_property(GObject *object, guint prop_id, GValue *value,
                                            GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_DAEMON:
    g_value_set_boolean(value, FOLVAN_APPLICATION(object)->daemon);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_application_set_property(GObject *object, guint prop_id, const GValue *value,
                                            GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_DAEMON:
    folvan_application_set_daemon(FOLVAN_APPLICATION(object), g_value_get_boolean(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// Runs when the last caller drops its reference. The accelerator map is saved first, and the
// launch operations are withdrawn before the windows are torn down, so that opening a folder no
// longer leads back to an object that is going away.
static void folvan_application_finalize(GObject *object)
{
  FolvanApplication *application = FOLVAN_APPLICATION(object);

  CharPtr accels(pexa_resource_save_location(PEXA_RESOURCE_CONFIG, kAccelsFile, TRUE));
  if (accels)
    gtk_accel_map_save(accels.get());

  if (application->show_dialogs_timer_id != 0)
    g_source_remove(application->show_dialogs_timer_id);
  _folvan_file_set_launch_ops(nullptr);
  while (application->windows != nullptr) {
    GtkWidget *window = GTK_WIDGET(application->windows->data);
    application->windows = g_list_delete_link(application->windows, application->windows);
    // The link is already unlinked, so the handler has nothing left to do. Left connected, it
    // would run during the teardown and could call gtk_main_quit once the list is empty.
    g_signal_handlers_disconnect_by_func(window, (gpointer)window_destroyed, application);
    gtk_widget_destroy(window);
  }
  g_object_unref(application->preferences);
  the_application = nullptr;
  G_OBJECT_CLASS(folvan_application_parent_class)->finalize(object);
}

// Opening a folder anywhere (a double-click, a file argument) comes back here for a window.
static gboolean launch_open_folder(FolvanFile *folder, GdkScreen *screen, GError **error)
{
  if (the_application == nullptr) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_NOSYS, _("Operation not supported"));
    return FALSE;
  }
  // A null window has two meanings: the folder was handed to a new process, or the spawn failed. A
  // local error tells them apart even when the caller passed no error pointer of its own.
  GError *spawn_error = nullptr;
  GtkWidget *window = folvan_application_open_window_or_new_process(the_application, folder,
                                                                    screen, &spawn_error);
  if (window == nullptr && spawn_error != nullptr) {
    g_propagate_error(error, spawn_error);
    return FALSE;
  }
  return TRUE;
}

static const FolvanFileLaunchOps kLaunchOps = {launch_open_folder,
                                               folvan_chooser_dialog_choose_application};

// The launch operations are installed here, but opening a folder works only after
// folvan_application_get has stored the new object in the_application; until then
// launch_open_folder reports that the operation is not supported.
static void folvan_application_init(FolvanApplication *application)
{
  _folvan_file_set_launch_ops(&kLaunchOps);
  application->preferences = folvan_preferences_get();
  CharPtr accels(pexa_resource_lookup(PEXA_RESOURCE_CONFIG, kAccelsFile));
  if (accels)
    gtk_accel_map_load(accels.get());
}

static void folvan_application_class_init(FolvanApplicationClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = folvan_application_get_property;
  gobject_class->set_property = folvan_application_set_property;
  gobject_class->finalize = folvan_application_finalize;

  g_object_class_install_property(
      gobject_class, PROP_DAEMON,
      g_param_spec_boolean("daemon", "daemon", "daemon", FALSE,
                           GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                       G_PARAM_EXPLICIT_NOTIFY)));
}

// Every caller owns one reference and must drop it: the first receives the one from construction,
// later ones a new one. There is no locking, so calls belong on the main thread.
FolvanApplication *folvan_application_get(void)
{
  if (the_application != nullptr)
    return FOLVAN_APPLICATION(g_object_ref(the_application));
  the_application = FOLVAN_APPLICATION(g_object_new(FOLVAN_TYPE_APPLICATION, nullptr));
  return the_application;
}

gboolean folvan_application_get_daemon(FolvanApplication *application)
{
  g_return_val_if_fail(FOLVAN_IS_APPLICATION(application), FALSE);
  return application->daemon;
}

// Any non-zero value is reduced to TRUE first, so that 2 and 1 compare as equal and no
// notification is sent without a change. Clearing the flag while no window is open does not quit
// by itself; the condition is tested only when a window is destroyed.
void folvan_application_set_daemon(FolvanApplication *application, gboolean daemon)
{
  g_return_if_fail(FOLVAN_IS_APPLICATION(application));
  daemon = !!daemon;
  if (application->daemon == daemon)
    return;
  application->daemon = daemon;
  g_object_notify(G_OBJECT(application), "daemon");
}

// Taking a window twice has no effect, which keeps the destroy handler from being connected twice
// and the list free of duplicates. No reference is taken, as GTK keeps a toplevel alive until it
// is destroyed.
void folvan_application_take_window(FolvanApplication *application, GtkWindow *window)
{
  g_return_if_fail(FOLVAN_IS_APPLICATION(application));
  g_return_if_fail(GTK_IS_WINDOW(window));
  if (g_list_find(application->windows, window) != nullptr)
    return;
  // A window of its own group, so that one window's modal dialog leaves the others usable.
  if (gtk_window_get_transient_for(window) == nullptr) {
    GtkWindowGroup *group = gtk_window_group_new();
    gtk_window_group_add_window(group, window);
    // The window keeps its group alive from here on, so the group goes when the window leaves it.
    g_object_unref(group);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(window_destroyed), application);
  application->windows = g_list_prepend(application->windows, window);
}

gboolean folvan_application_has_windows(FolvanApplication *application)
{
  g_return_val_if_fail(FOLVAN_IS_APPLICATION(application), FALSE);
  return application->windows != nullptr;
}

// The caller frees the list but not the windows. Being a copy, it can be walked while windows are
// destroyed and drop out of the internal list, but its entries are not kept alive by it.
GList *folvan_application_get_windows(FolvanApplication *application)
{
  g_return_val_if_fail(FOLVAN_IS_APPLICATION(application), nullptr);
  return g_list_copy(application->windows);
}

// Works in two passes, so that one name that cannot be resolved opens nothing at all: it is shown,
// stored in the error, and FALSE is returned. A failure to launch in the second pass is shown and
// stops the remaining launches, yet the result is still TRUE and the error stays unset.
gboolean folvan_application_process_filenames(FolvanApplication *application,
                                              const gchar *working_directory, gchar **filenames,
                                              GdkScreen *screen, GError **error)
{
  g_return_val_if_fail(FOLVAN_IS_APPLICATION(application), FALSE);
  g_return_val_if_fail(working_directory != nullptr, FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);

  GList *files = nullptr;
  for (gchar **name = filenames; name != nullptr && *name != nullptr; ++name) {
    CharPtr identifier(g_path_is_absolute(*name) || is_uri_like(*name)
                           ? g_strdup(*name)
                           : g_build_filename(working_directory, *name, nullptr));
    ErrorPtr cause;
    FolvanFile *file = folvan_file_get_for_uri(identifier.get(), cause.out());
    if (file == nullptr) {
      folvan_dialogs_show_error(screen, cause.get(), _("Failed to open \"%s\""), *name);
      g_set_error(error, cause->domain, cause->code, _("Failed to open \"%s\": %s"), *name,
                  cause->message);
      folvan_file_list_free(files);
      return FALSE;
    }
    files = g_list_append(files, file);
  }

  for (GList *lp = files; lp != nullptr; lp = lp->next) {
    ErrorPtr cause;
    if (!folvan_file_launch(FOLVAN_FILE(lp->data), screen, cause.out())) {
      folvan_dialogs_show_error(screen, cause.get(), _("Failed to open \"%s\""),
                                folvan_file_get_display_name(FOLVAN_FILE(lp->data)));
      break;
    }
  }
  folvan_file_list_free(files);
  return TRUE;
}

// Each target is the target folder plus the source's name, in source order. Names are not made
// unique: "/a/x" and "/b/x" into "/d" both give "/d/x". Empty input gives null with no error set,
// so callers must check the error to recognise a failure.
FolvanVfsPathList *folvan_application_target_paths(FolvanVfsPathList *source_path_list,
                                                   FolvanVfsPath *target_path, GError **error)
{
  g_return_val_if_fail(target_path != nullptr, nullptr);
  FolvanVfsPathList *targets = nullptr;
  // Walking from the tail and prepending keeps the two lists in the same order, without a search
  // for the end on each insertion.
  for (GList *lp = g_list_last(source_path_list); lp != nullptr; lp = lp->prev) {
    FolvanVfsPath *source = static_cast<FolvanVfsPath *>(lp->data);
    // A root has no name of its own to append to the target folder, so a single root among the
    // sources rejects the entire list.
    if (folvan_vfs_path_is_root(source)) {
      g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_INVAL, g_strerror(EINVAL));
      folvan_vfs_path_list_free(targets);
      return nullptr;
    }
    CharPtr name(target_name(source));
    folvan::PathPtr target(folvan_vfs_path_relative(target_path, name.get()));
    targets = folvan_vfs_path_list_prepend(targets, target.get());
  }
  return targets;
}

void folvan_application_copy_to(FolvanApplication *application, gpointer parent,
                                FolvanVfsPathList *source_path_list,
                                FolvanVfsPathList *target_path_list, GClosure *new_files_closure)
{
  g_return_if_fail(FOLVAN_IS_APPLICATION(application));
  // Paths are paired by position, so lists of different lengths would leave some without a
  // partner.
  g_return_if_fail(g_list_length(source_path_list) == g_list_length(target_path_list));
  launch_pairs(application, parent, folvan_vfs_copy_files, source_path_list, target_path_list,
               "stock_folder-copy", _("Copying files..."), new_files_closure);
}

void folvan_application_copy_into(FolvanApplication *application, gpointer parent,
                                  FolvanVfsPathList *source_path_list, FolvanVfsPath *target_path,
                                  GClosure *new_files_closure)
{
  g_return_if_fail(FOLVAN_IS_APPLICATION(application));
  g_return_if_fail(target_path != nullptr);
  launch_into(application, parent, folvan_vfs_copy_files, source_path_list, target_path,
              "stock_folder-copy", _("Copying files..."), new_files_closure);
}

void folvan_application_link_into(FolvanApplication *application, gpointer parent,
                                  FolvanVfsPathList *source_path_list, FolvanVfsPath *target_path,
                                  GClosure *new_files_closure)
{
  g_return_if_fail(FOLVAN_IS_APPLICATION(application));
  g_return_if_fail(target_path != nullptr);
  launch_into(application, parent, folvan_vfs_link_files, source_path_list, target_path,
              "stock_link", _("Creating symbolic links..."), new_files_closure);
}

void folvan_application_move_into(FolvanApplication *application, gpointer parent,
                                  FolvanVfsPathList *source_path_list, FolvanVfsPath *target_path,
                                  GClosure *new_files_closure)
{
  g_return_if_fail(FOLVAN_IS_APPLICATION(application));
  g_return_if_fail(target_path != nullptr);
  // Affects only the icon and the title; the same move job runs either way. A folder inside the
  // trash does not count as the trash here.
  const gboolean into_trash = folvan_vfs_path_get_scheme(target_path) == FOLVAN_VFS_PATH_SCHEME_TRASH &&
                              folvan_vfs_path_is_root(target_path);
  launch_into(application, parent, folvan_vfs_move_files, source_path_list, target_path,
              into_trash ? "gnome-fs-trash-full" : "stock_folder-move",
              into_trash ? _("Moving files into the trash...") : _("Moving files..."),
              new_files_closure);
}

// Moves the files to the trash unless Shift is held in the event being handled or any of the files
// is already trashed. The choice covers the whole list: two ordinary files and one trashed one are
// all three deleted permanently, after a question that counts three.
void folvan_application_unlink_files(FolvanApplication *application, gpointer parent,
                                     GList *file_list)
{
  g_return_if_fail(FOLVAN_IS_APPLICATION(application));
  GdkModifierType state = GdkModifierType(0);
  gboolean permanently = gtk_get_current_event_state(&state) && (state & GDK_SHIFT_MASK) != 0;
  PathListPtr paths;
  guint n_files = 0;
  for (GList *lp = file_list; lp != nullptr; lp = lp->next, ++n_files) {
    FolvanFile *file = FOLVAN_FILE(lp->data);
    // Appending can return a new head, so the list is released before the call and stored again
    // afterwards. Passing it without releasing it would make reset free the list that was just
    // extended.
    paths.reset(folvan_vfs_path_list_append(paths.release(), folvan_file_get_path(file)));
    permanently = permanently || folvan_file_is_trashed(file);
  }
  if (!paths)
    return;

  if (!permanently) {
    folvan::PathPtr trash(folvan_vfs_path_get_for_trash());
    folvan_application_move_into(application, parent, paths.get(), trash.get(), nullptr);
    return;
  }

  // A single file is named in the question. The plural lookup thus gets 2 or more, but still needs
  // its singular text, because some languages use that form for counts such as 21.
  CharPtr question(n_files == 1
                       ? g_strdup_printf(_("Are you sure that you want to\npermanently delete \"%s\"?"),
                                         folvan_file_get_display_name(FOLVAN_FILE(file_list->data)))
                       : g_strdup_printf(ngettext("Are you sure that you want to permanently\n"
                                                  "delete the selected file?",
                                                  "Are you sure that you want to permanently\n"
                                                  "delete the %u selected files?",
                                                  n_files),
                                         n_files));
  if (confirm(parent, question.get(), _("If you delete a file, it is permanently lost."), nullptr,
              GTK_STOCK_DELETE))
    launch_pairs(application, parent, unlink_creator, paths.get(), nullptr, "stock_delete",
                 _("Deleting files..."), nullptr);
}

void folvan_application_creat(FolvanApplication *application, gpointer parent,
                              FolvanVfsPathList *path_list, GClosure *new_files_closure)
{
  g_return_if_fail(FOLVAN_IS_APPLICATION(application));
  launch_pairs(application, parent, creat_creator, path_list, nullptr, "stock_new",
               _("Creating files..."), new_files_closure);
}

void folvan_application_mkdir(FolvanApplication *application, gpointer parent,
                              FolvanVfsPathList *path_list, GClosure *new_files_closure)
{
  g_return_if_fail(FOLVAN_IS_APPLICATION(application));
  launch_pairs(application, parent, mkdir_creator, path_list, nullptr, "stock_folder",
               _("Creating directories..."), new_files_closure);
}

// Hands the trash root itself to the unlink job as its only path, rather than listing the items.
// Nothing is launched unless the user agrees.
void folvan_application_empty_trash(FolvanApplication *application, gpointer parent)
{
  g_return_if_fail(FOLVAN_IS_APPLICATION(application));
  if (!confirm(parent, _("Remove all files and folders from the Trash?"),
               _("If you choose to empty the Trash, all items in it will be permanently lost. "
                 "Please note that you can also delete them separately."),
               _("_Empty Trash"), nullptr))
    return;
  folvan::PathPtr trash(folvan_vfs_path_get_for_trash());
  PathListPtr paths(folvan_vfs_path_list_append(nullptr, trash.get()));
  launch_pairs(application, parent, unlink_creator, paths.get(), nullptr, "gnome-fs-trash-empty",
               _("Emptying the Trash..."), nullptr);
}

// Pairs each file with its original path, so files from different folders can return in one move
// job. The job starts only after every file has been checked: a refusal or an error at any file
// moves nothing, though folders already created for earlier files remain.
void folvan_application_restore_files(FolvanApplication *application, gpointer parent,
                                      GList *trash_file_list, GClosure *new_files_closure)
{
  g_return_if_fail(FOLVAN_IS_APPLICATION(application));
  PathListPtr sources, targets;
  for (GList *lp = trash_file_list; lp != nullptr; lp = lp->next) {
    FolvanFile *file = FOLVAN_FILE(lp->data);
    ErrorPtr error;
    folvan::PathPtr original(folvan_file_get_original_path(file));
    if (!original)
      g_set_error(error.out(), G_FILE_ERROR, G_FILE_ERROR_INVAL,
                  _("Failed to determine the original path for \"%s\""),
                  folvan_file_get_display_name(file));

    if (!error) {
      FolvanVfsPath *folder = folvan_vfs_path_get_parent(original.get());
      CharPtr folder_name(folder != nullptr ? folvan_vfs_path_dup_string(folder) : nullptr);
      // Once the folder has been created, this test succeeds for later files from the same place,
      // so the user is asked once per missing folder and not once per file.
      if (folder_name && !g_file_test(folder_name.get(), G_FILE_TEST_IS_DIR)) {
        CharPtr folder_display(folvan_vfs_path_dup_display_name(folder));
        CharPtr primary(g_strdup_printf(_("Create the folder \"%s\"?"), folder_display.get()));
        CharPtr secondary(g_strdup_printf(
            _("The folder \"%s\" does not exist anymore, but it is required to restore the "
              "file \"%s\" from the trash. Do you want to create the folder again?"),
            folder_display.get(), folvan_file_get_display_name(file)));
        if (!confirm(parent, primary.get(), secondary.get(), _("C_reate Folder"), nullptr))
          return;
        pexa_mkdirhier(folder_name.get(), 0755, error.out());
      }
    }
    if (error) {
      folvan_dialogs_show_error(parent, error.get(), _("Failed to restore \"%s\""),
                                folvan_file_get_display_name(file));
      return;
    }
    sources.reset(folvan_vfs_path_list_append(sources.release(), folvan_file_get_path(file)));
    targets.reset(folvan_vfs_path_list_append(targets.release(), original.get()));
  }
  if (!sources)
    return;
  launch_pairs(application, parent, folvan_vfs_move_files, sources.get(), targets.get(),
               "stock_folder-move", _("Restoring files..."), new_files_closure);
}

// Leaves out progress dialogs and other windows. Prepending and then reversing keeps the order of
// the window list, most recently taken first; the caller frees the list only.
GList *folvan_application_get_folder_windows(FolvanApplication *application)
{
  g_return_val_if_fail(FOLVAN_IS_APPLICATION(application), nullptr);
  GList *folder_windows = nullptr;
  for (GList *lp = application->windows; lp != nullptr; lp = lp->next)
    if (FOLVAN_IS_WINDOW(lp->data))
      folder_windows = g_list_prepend(folder_windows, lp->data);
  return g_list_reverse(folder_windows);
}

// The returned window is borrowed, since GTK and the window list track it. It is registered before
// the folder is set and before it is shown, so that if it is destroyed at any later point,
// window_destroyed hears of it.
GtkWidget *folvan_application_open_window(FolvanApplication *application, FolvanFile *directory,
                                          GdkScreen *screen)
{
  g_return_val_if_fail(FOLVAN_IS_APPLICATION(application), nullptr);
  g_return_val_if_fail(FOLVAN_IS_FILE(directory), nullptr);
  g_return_val_if_fail(screen == nullptr || GDK_IS_SCREEN(screen), nullptr);
  if (screen == nullptr)
    screen = gdk_screen_get_default();
  // A role of its own per window lets a session manager tell the windows apart.
  CharPtr role(g_strdup_printf("Folvan-%u-%u", (guint)time(nullptr), (guint)g_random_int()));
  GtkWidget *window = GTK_WIDGET(
      g_object_new(FOLVAN_TYPE_WINDOW, "role", role.get(), "screen", screen, nullptr));
  folvan_application_take_window(application, GTK_WINDOW(window));
  g_object_set(window, "current-directory", directory, nullptr);
  gtk_widget_show(window);
  return window;
}

// Returns the window when it opens here. Null with no error set means another process was started
// for the folder, and null with an error means that the start failed.
GtkWidget *folvan_application_open_window_or_new_process(FolvanApplication *application,
                                                         FolvanFile *directory, GdkScreen *screen,
                                                         GError **error)
{
  g_return_val_if_fail(FOLVAN_IS_APPLICATION(application), nullptr);
  g_return_val_if_fail(FOLVAN_IS_FILE(directory), nullptr);
  g_return_val_if_fail(error == nullptr || *error == nullptr, nullptr);
  gboolean in_new_process = FALSE;
  g_object_get(application->preferences, "in-new-process", &in_new_process, nullptr);
  // A process that has no window yet and is not a daemon opens the folder itself even when the
  // preference asks for new processes. A freshly started process is in that state, which keeps
  // each one from starting yet another.
  if (!in_new_process || (application->windows == nullptr && !application->daemon))
    return folvan_application_open_window(application, directory, screen);

  // A process of our own program for the folder, on the same screen.
  CharPtr uri(folvan_vfs_path_dup_uri(folvan_file_get_path(directory)));
  const gchar *argv[] = {folvan_vfs_self_path(), uri.get(), nullptr};
  if (screen == nullptr)
    screen = gdk_screen_get_default();
  CharPtr display(gdk_screen_make_display_name(screen));
  // Changes a copy of the environment, so the DISPLAY of this process stays as it is. The call
  // consumes the array it is given and returns the one to free.
  gchar **envp = g_environ_setenv(g_get_environ(), "DISPLAY", display.get(), TRUE);
  // The child inherits the working directory, and since no child watch is requested, GLib takes
  // care of reaping it. A failure is reported through the error alone.
  gboolean started = g_spawn_async(nullptr, const_cast<gchar **>(argv), envp,
                                   G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, error);
  g_strfreev(envp);
  (void)started;
  return nullptr;
}
