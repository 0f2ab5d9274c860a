/*
 * Drives a dialog from the signals of one job and turns the user's response back into a cancel.
 * folvan_progress_dialog_set_job connects the handlers, each with the dialog as its data, and
 * disconnect_job finds them again by that data. Questions and errors first show the dialog and
 * then hand it on as the window they belong to. A finished job makes the dialog respond ACCEPT,
 * which the response handler lets through without cancelling. Estimates run from the creation of
 * the dialog, not from the moment a job is set.
 */
#include "gui/dialogs/folvan-progress-dialog.h"

#include <glib/gi18n-lib.h>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/model/folvan-icon-factory.h"

namespace {

// The estimate is redrawn at most this often, so it does not flicker with every report.
constexpr gint64 kTextInterval = 400000; /* microseconds */

// Property ids start at 1 in GObject, so PROP_0 only fills the reserved zero.
enum { PROP_0, PROP_JOB };

} // namespace

struct _FolvanProgressDialog {
  GtkDialog __parent__;

  FolvanVfsJob *job;   /* owned, or NULL */
  gint64 start_time;   /* monotonic, at creation */
  // Zero until the first text is drawn, so the first report is not held back by the interval.
  gint64 last_update;  /* monotonic, of the remaining-time text */
  GtkWidget *progress_bar;
  GtkWidget *info_label;
  GtkWidget *image;
  GtkWidget *title_label;
};

struct _FolvanProgressDialogClass {
  GtkDialogClass __parent__;
};

G_DEFINE_TYPE(FolvanProgressDialog, folvan_progress_dialog, GTK_TYPE_DIALOG)

namespace {

// The dialog stays hidden for the first moments of a job; a question must be seen at once.
GtkWindow *present(FolvanProgressDialog *dialog)
{
  gtk_widget_show(GTK_WIDGET(dialog));
  return GTK_WINDOW(dialog);
}

// The user's choice is returned to the emission of "ask", so the job gets its answer from this
// call.
FolvanVfsJobResponse job_ask(FolvanVfsJob *, const gchar *question, FolvanVfsJobResponse choices,
                             FolvanProgressDialog *dialog)
{
  return folvan_dialogs_show_job_ask(present(dialog), question, choices);
}

FolvanVfsJobResponse job_ask_replace(FolvanVfsJob *, FolvanVfsInfo *source, FolvanVfsInfo *target,
                                     FolvanProgressDialog *dialog)
{
  return folvan_dialogs_show_job_ask_replace(present(dialog), source, target);
}

void job_error(FolvanVfsJob *, GError *error, FolvanProgressDialog *dialog)
{
  folvan_dialogs_show_job_error(present(dialog), error);
}

// Responding instead of destroying leaves the end of the dialog to whoever runs it or listens to
// "response".
void job_finished(FolvanVfsJob *, FolvanProgressDialog *dialog)
{
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
}

void job_info_message(FolvanVfsJob *, const gchar *message, FolvanProgressDialog *dialog)
{
  gtk_label_set_text(GTK_LABEL(dialog->info_label), message);
}

// The bar moves on every report, while the text below it is redrawn only once kTextInterval has
// passed since the last one.
void job_percent(FolvanVfsJob *, gdouble percent, FolvanProgressDialog *dialog)
{
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(dialog->progress_bar),
                                CLAMP(percent, 0.0, 100.0) / 100.0);
  gint64 now = g_get_monotonic_time();
  // A report 300000 microseconds after the last text stops here; one at 400000 goes on and draws.
  if (now - dialog->last_update < kTextInterval)
    return;
  // The clock counts microseconds and the text function takes milliseconds, hence the division by
  // 1000.
  folvan::CharPtr text(folvan_progress_dialog_remaining_text(
      gulong((now - dialog->start_time) / 1000), percent));
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(dialog->progress_bar), text.get());
  dialog->last_update = now;
}

// Matching on the data alone removes every handler set_job connected, so a signal added there
// needs no change here. The handlers must go before the reference does: the job may live on
// elsewhere and would call into a dead dialog.
void disconnect_job(FolvanProgressDialog *dialog)
{
  if (dialog->job == nullptr)
    return;
  g_signal_handlers_disconnect_matched(dialog->job, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       dialog);
  g_object_unref(dialog->job);
  // Cleared so that a second dispose, or a set_job after this, finds nothing left to release.
  dialog->job = nullptr;
}

} // namespace

static void folvan_progress_dialog_get_property(GObject *object, guint prop_id, GValue *value,
                                                GParamSpec *pspec)
{
  FolvanProgressDialog *dialog = FOLVAN_PROGRESS_DIALOG(object);
  switch (prop_id) {
  case PROP_JOB:
    g_value_set_object(value, dialog->job);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_progress_dialog_set_property(GObject *object, guint prop_id, const GValue *value,
                                                GParamSpec *pspec)
{
  FolvanProgressDialog *dialog = FOLVAN_PROGRESS_DIALOG(object);
  switch (prop_id) {
  case PROP_JOB:
    folvan_progress_dialog_set_job(dialog, FOLVAN_VFS_JOB(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// The title and icon of the dialog are shown inside it as well, bold beside the image.
static void title_or_icon_changed(GObject *object, GParamSpec *, gpointer)
{
  FolvanProgressDialog *dialog = FOLVAN_PROGRESS_DIALOG(object);
  const gchar *title = gtk_window_get_title(GTK_WINDOW(dialog));
  // The title is escaped because the label parses markup; a bare ampersand in a file name would
  // make the whole text invalid.
  folvan::CharPtr markup(g_markup_printf_escaped("<b>%s</b>", title != nullptr ? title : ""));
  gtk_label_set_markup(GTK_LABEL(dialog->title_label), markup.get());
  const gchar *icon_name = gtk_window_get_icon_name(GTK_WINDOW(dialog));
  // Without a name the image is emptied, or the icon of an earlier name would stay.
  if (icon_name == nullptr) {
    gtk_image_clear(GTK_IMAGE(dialog->image));
    return;
  }
  /* through the factory, which knows the standard names of the legacy ones */
  folvan::ObjectPtr<FolvanIconFactory> factory(folvan_icon_factory_get_for_icon_theme(
      gtk_icon_theme_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(dialog)))));
  folvan::ObjectPtr<GdkPixbuf> icon(folvan_icon_factory_load_icon_at_size(factory.get(), icon_name, 20, TRUE));
  gtk_image_set_from_pixbuf(GTK_IMAGE(dialog->image), icon.get());
}

// Class handler for "response". Everything except YES, OK and ACCEPT cancels the job, and that
// includes closing the window, which arrives as DELETE_EVENT. The job stays attached afterwards,
// until dispose or the next set_job.
static void folvan_progress_dialog_response(GtkDialog *gtk_dialog, gint response)
{
  FolvanProgressDialog *dialog = FOLVAN_PROGRESS_DIALOG(gtk_dialog);
  if (response != GTK_RESPONSE_YES && response != GTK_RESPONSE_OK &&
      response != GTK_RESPONSE_ACCEPT && dialog->job != nullptr)
    folvan_vfs_job_cancel(dialog->job);
  // The parent class may leave this slot empty, so it is tested before chaining up.
  if (GTK_DIALOG_CLASS(folvan_progress_dialog_parent_class)->response != nullptr)
    GTK_DIALOG_CLASS(folvan_progress_dialog_parent_class)->response(gtk_dialog, response);
}

static void folvan_progress_dialog_dispose(GObject *object)
{
  disconnect_job(FOLVAN_PROGRESS_DIALOG(object));
  G_OBJECT_CLASS(folvan_progress_dialog_parent_class)->dispose(object);
}

// Runs before g_object_new sets "job", so the labels and the bar exist by the time a job signal
// can reach them.
static void folvan_progress_dialog_init(FolvanProgressDialog *dialog)
{
  dialog->start_time = g_get_monotonic_time();
  gtk_dialog_set_has_separator(GTK_DIALOG(dialog), FALSE);
  gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 350, -1);

  GtkWidget *table = gtk_table_new(3, 3, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 6);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 5);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), table, TRUE, TRUE, 0);

  dialog->image = gtk_image_new();
  gtk_table_attach(GTK_TABLE(table), dialog->image, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  dialog->title_label = gtk_label_new(nullptr);
  gtk_misc_set_alignment(GTK_MISC(dialog->title_label), 0.0f, 0.5f);
  gtk_table_attach(GTK_TABLE(table), dialog->title_label, 1, 2, 0, 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);

  dialog->info_label = gtk_label_new(nullptr);
  gtk_misc_set_alignment(GTK_MISC(dialog->info_label), 0.0f, 0.5f);
  // Cut at the start, so the end of a long message, such as the file name in a path, stays
  // readable.
  gtk_label_set_ellipsize(GTK_LABEL(dialog->info_label), PANGO_ELLIPSIZE_START);
  gtk_table_attach(GTK_TABLE(table), dialog->info_label, 0, 2, 1, 2,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);

  dialog->progress_bar = gtk_progress_bar_new();
  // The same single space that the estimate uses for "nothing to say", so the bar has a line of
  // text from the beginning.
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(dialog->progress_bar), " ");
  gtk_table_attach(GTK_TABLE(table), dialog->progress_bar, 0, 2, 2, 3,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  // Shows only the contents; the dialog itself stays hidden until the caller or present() shows
  // it.
  gtk_widget_show_all(table);

  // The dialog listens to itself, so these handlers end with it and need no disconnecting.
  g_signal_connect(dialog, "notify::title", G_CALLBACK(title_or_icon_changed), nullptr);
  g_signal_connect(dialog, "notify::icon-name", G_CALLBACK(title_or_icon_changed), nullptr);
}

static void folvan_progress_dialog_class_init(FolvanProgressDialogClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = folvan_progress_dialog_get_property;
  gobject_class->set_property = folvan_progress_dialog_set_property;
  gobject_class->dispose = folvan_progress_dialog_dispose;
  GTK_DIALOG_CLASS(klass)->response = folvan_progress_dialog_response;

  g_object_class_install_property(
      gobject_class, PROP_JOB,
      g_param_spec_object("job", "job", "job", FOLVAN_VFS_TYPE_JOB,
                          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
}

GtkWidget *folvan_progress_dialog_new_with_job(FolvanVfsJob *job)
{
  g_return_val_if_fail(job == nullptr || FOLVAN_VFS_IS_JOB(job), nullptr);
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_PROGRESS_DIALOG, "job", job, nullptr));
}

FolvanVfsJob *folvan_progress_dialog_get_job(FolvanProgressDialog *dialog)
{
  g_return_val_if_fail(FOLVAN_IS_PROGRESS_DIALOG(dialog), nullptr);
  return dialog->job;
}

// Swaps the job: the old one is disconnected and released, the new one referenced and connected.
// NULL just detaches. The start time and the texts are not reset.
void folvan_progress_dialog_set_job(FolvanProgressDialog *dialog, FolvanVfsJob *job)
{
  g_return_if_fail(FOLVAN_IS_PROGRESS_DIALOG(dialog));
  g_return_if_fail(job == nullptr || FOLVAN_VFS_IS_JOB(job));
  // Needed for more than speed: if the dialog held the last reference, releasing the same job
  // below would free it before it was referenced again.
  if (dialog->job == job)
    return;
  disconnect_job(dialog);
  if (job != nullptr) {
    dialog->job = FOLVAN_VFS_JOB(g_object_ref(job));
    g_signal_connect(job, "ask", G_CALLBACK(job_ask), dialog);
    g_signal_connect(job, "ask-replace", G_CALLBACK(job_ask_replace), dialog);
    g_signal_connect(job, "error", G_CALLBACK(job_error), dialog);
    g_signal_connect(job, "finished", G_CALLBACK(job_finished), dialog);
    g_signal_connect(job, "info-message", G_CALLBACK(job_info_message), dialog);
    g_signal_connect(job, "percent", G_CALLBACK(job_percent), dialog);
  }
  g_object_notify(G_OBJECT(dialog), "job");
}

// Assumes the rest goes at the pace so far: elapsed time scaled to 100 percent, less what has
// elapsed. With 30000 ms at 25 percent the total is 120000 ms, so 90 seconds remain and the text
// says 1 minute.
gchar *folvan_progress_dialog_remaining_text(gulong elapsed_ms, gdouble percent)
{
  // Nothing done yet says nothing about the rest.
  if (percent <= 0.0)
    return g_strdup(" ");
  gulong remaining = gulong((elapsed_ms * 100.0 / percent - elapsed_ms) / 1000.0);
  // Less than a second left, as at 100 percent, also gives the blank text.
  if (remaining == 0)
    return g_strdup(" ");
  // The limits are exclusive and the division rounds down: 3600 seconds read as 60 minutes, 3601
  // as 1 hour, and 7199 still as 1 hour. In the same way 60 seconds stay seconds and 61 become 1
  // minute.
  if (remaining > 3600) {
    gulong hours = remaining / 3600;
    return g_strdup_printf(ngettext("(%lu hour remaining)", "(%lu hours remaining)", hours), hours);
  }
  if (remaining > 60) {
    gulong minutes = remaining / 60;
    return g_strdup_printf(ngettext("(%lu minute remaining)", "(%lu minutes remaining)", minutes),
                           minutes);
  }
  return g_strdup_printf(ngettext("(%lu second remaining)", "(%lu seconds remaining)", remaining),
                         remaining);
}
