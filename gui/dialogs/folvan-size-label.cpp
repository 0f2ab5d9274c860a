// The size row of the properties dialog. A folder's size comes from a deep count on the job
// pool; its reports arrive on the main loop, so the label is always the latest total. The
// throbber appears only when a count takes longer than a second after its first report.

#include "gui/dialogs/folvan-size-label.h"

#include <glib/gi18n-lib.h>
#include <climits>
#include <locale.h>
#include <string>

#include "gui/views/folvan-throbber.h"
#include "vfs/core/folvan-vfs-util.h"
#include "vfs/jobs/folvan-vfs-io-jobs.h"

// Shows one file's size as text and keeps it current. folvan_size_label_set_file holds the file
// and listens to its "changed" signal; file_changed does both the first fill and each refresh,
// formatting a plain file's size at once and starting a counting job for a folder. The job's
// signals then rewrite the text until job_finished drops it. A set job field means that a count is
// running, and stop_count is the common way to abandon one, so it runs before a new file, a
// refresh or an abort by click takes effect.
struct _FolvanSizeLabel {
  GtkHBox parent;
  FolvanFile *file;     /* owned, or NULL */
  FolvanVfsJob *job;    /* owned running deep count, or NULL */
  guint throbber_timer; /* source id, 0 when none */
  GtkWidget *ebox;      /* borrowed */
  GtkWidget *throbber;  /* borrowed */
  GtkWidget *label;     /* borrowed */
};

struct _FolvanSizeLabelClass {
  GtkHBoxClass parent_class;
};

namespace
{

enum { PROP_0, PROP_FILE, N_PROPS };
// Slot 0 stays NULL, as GObject reserves property id 0.
GParamSpec *props[N_PROPS];

// Returns the row to its idle look, whether or not a count is running. The label's text is left
// alone, so the caller sets what should replace it.
void stop_count(FolvanSizeLabel *label)
{
  if (label->throbber_timer != 0) {
    g_source_remove(label->throbber_timer);
    label->throbber_timer = 0;
  }
  if (label->job != nullptr) {
    // Matching on the data pointer alone removes all three handlers at once. It is done before the
    // cancel so that nothing the cancelled job still emits can overwrite the text of its
    // successor.
    g_signal_handlers_disconnect_matched(label->job, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         label);
    folvan_vfs_job_cancel(label->job);
    g_object_unref(label->job);
    label->job = nullptr;
  }
  folvan_throbber_set_animated(FOLVAN_THROBBER(label->throbber), FALSE);
  gtk_widget_hide(label->ebox);
}

gboolean show_throbber(gpointer data)
{
  // GLib runs a plain timeout without the GDK lock, so it is taken here around the widget calls.
  GDK_THREADS_ENTER();
  auto *label = FOLVAN_SIZE_LABEL(data);
  gtk_widget_show(label->ebox);
  folvan_throbber_set_animated(FOLVAN_THROBBER(label->throbber), TRUE);
  // The source ends with this call; a stale id would make stop_count remove it a second time.
  label->throbber_timer = 0;
  GDK_THREADS_LEAVE();
  return FALSE;
}

void status_ready(FolvanVfsJob *, guint64 total_size, guint files, guint folders,
                  guint unreadable, FolvanSizeLabel *label)
{
  // Unreadable entries count as items too: 3 files, 1 folder and 1 unreadable entry give "5
  // items".
  const guint count = files + folders + unreadable;
  gchar human[64];
  folvan_vfs_humanize_size((gint64)total_size, human, sizeof human);
  gchar *text = g_strdup_printf(ngettext("%u item, totalling %s", "%u items, totalling %s", count),
                                count, human);
  gtk_label_set_text(GTK_LABEL(label->label), text);
  g_free(text);
  // The first report arms the timer. Later ones find it pending or the throbber already visible,
  // so they neither restart the delay nor add a second timer.
  if (label->throbber_timer == 0 && !GTK_WIDGET_VISIBLE(label->ebox))
    label->throbber_timer = g_timeout_add_full(300, 1000, show_throbber, label, nullptr);
}

// Replaces the text only; the job and the throbber are left to job_finished or stop_count.
void job_error(FolvanVfsJob *, GError *error, FolvanSizeLabel *label)
{
  gtk_label_set_text(GTK_LABEL(label->label), error->message);
}

// Clears up as stop_count does, but without a cancel, and leaves the last reported total or error
// on show. Here label->job is the sender, since an abandoned job has had its handlers
// disconnected.
void job_finished(FolvanVfsJob *, FolvanSizeLabel *label)
{
  if (label->throbber_timer != 0) {
    g_source_remove(label->throbber_timer);
    label->throbber_timer = 0;
  }
  folvan_throbber_set_animated(FOLVAN_THROBBER(label->throbber), FALSE);
  gtk_widget_hide(label->ebox);
  g_signal_handlers_disconnect_matched(label->job, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                       label);
  g_object_unref(label->job);
  label->job = nullptr;
}

void file_changed(FolvanFile *file, FolvanSizeLabel *label)
{
  // A change during a count makes its total stale, so the count is dropped and begun anew.
  stop_count(label);
  if (folvan_file_is_directory(file)) {
    folvan::ErrorPtr error;
    label->job = folvan_vfs_deep_count(folvan_file_get_path(file), (FolvanVfsDeepCountFlags)0,
                                       error.out());
    // Without a job no report comes and the throbber stays hidden; the reason takes the place of
    // the size.
    if (label->job == nullptr) {
      gtk_label_set_text(GTK_LABEL(label->label), error ? error->message : "");
      return;
    }
    gtk_label_set_text(GTK_LABEL(label->label), _("Calculating..."));
    g_signal_connect(label->job, "status-ready", G_CALLBACK(status_ready), label);
    g_signal_connect(label->job, "error", G_CALLBACK(job_error), label);
    g_signal_connect(label->job, "finished", G_CALLBACK(job_finished), label);
    return;
  }
  const gint64 size = folvan_file_get_size(file);
  const struct lconv *lc = localeconv();
  // A negative size is raised to 0 before the cast, as -1 would turn into a 20-digit number.
  gchar *digits = _folvan_size_label_group_digits((guint64)MAX(size, 0), lc->grouping,
                                                  lc->thousands_sep);
  gchar *bytes = g_strdup_printf(_("%s Bytes"), digits);
  // Exactly 1024 still shows bytes alone; from 1025 on the rounded size comes first and the exact
  // bytes follow in brackets.
  if (size > 1024) {
    gchar human[64];
    folvan_vfs_humanize_size(size, human, sizeof human);
    gchar *text = g_strdup_printf(_("%s (%s)"), human, bytes);
    gtk_label_set_text(GTK_LABEL(label->label), text);
    g_free(text);
  } else {
    gtk_label_set_text(GTK_LABEL(label->label), bytes);
  }
  g_free(bytes);
  g_free(digits);
}

gboolean button_press(GtkWidget *, GdkEventButton *event, FolvanSizeLabel *label)
{
  // The second press of a double click also arrives as a separate event type, which is passed on
  // like other buttons and clicks without a count.
  if (event->type != GDK_BUTTON_PRESS || event->button != 1 || label->job == nullptr)
    return FALSE;
  // The file stays set and connected, so its next "changed" signal starts a fresh count.
  stop_count(label);
  gtk_label_set_text(GTK_LABEL(label->label), _("Calculation aborted"));
  return TRUE;
}

} // namespace

G_DEFINE_TYPE(FolvanSizeLabel, folvan_size_label, GTK_TYPE_HBOX)

static void folvan_size_label_get_property(GObject *object, guint prop_id, GValue *value,
                                           GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_FILE:
    g_value_set_object(value, FOLVAN_SIZE_LABEL(object)->file);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_size_label_set_property(GObject *object, guint prop_id, const GValue *value,
                                           GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_FILE:
    // The value only lends its object; the setter takes its own reference and sends the
    // notification.
    folvan_size_label_set_file(FOLVAN_SIZE_LABEL(object), FOLVAN_FILE(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_size_label_dispose(GObject *object)
{
  // Must precede the parent's dispose, which destroys the child widgets that stop_count still
  // touches. A repeated dispose finds no file and returns early.
  folvan_size_label_set_file(FOLVAN_SIZE_LABEL(object), nullptr);
  G_OBJECT_CLASS(folvan_size_label_parent_class)->dispose(object);
}

static void folvan_size_label_init(FolvanSizeLabel *label)
{
  gtk_box_set_spacing(GTK_BOX(label), 6);
  label->ebox = gtk_event_box_new();
  // Without a visible window the box catches clicks but paints no background of its own.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(label->ebox), FALSE);
  gtk_widget_set_tooltip_text(label->ebox,
                              _("Click here to stop calculating the total size of the folder."));
  g_signal_connect(label->ebox, "button-press-event", G_CALLBACK(button_press), label);
  gtk_box_pack_start(GTK_BOX(label), label->ebox, FALSE, FALSE, 0);
  label->throbber = folvan_throbber_new();
  gtk_container_add(GTK_CONTAINER(label->ebox), label->throbber);
  gtk_widget_show(label->throbber);
  // Keeps a gtk_widget_show_all on the dialog from revealing the throbber early. The throbber
  // inside is already shown, so showing or hiding the box is enough.
  gtk_widget_set_no_show_all(label->ebox, TRUE);

  label->label = gtk_label_new(_("Unknown"));
  gtk_misc_set_alignment(GTK_MISC(label->label), 0.0f, 0.5f);
  gtk_label_set_selectable(GTK_LABEL(label->label), TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(label->label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_box_pack_start(GTK_BOX(label), label->label, TRUE, TRUE, 0);
  gtk_widget_show(label->label);
}

static void folvan_size_label_class_init(FolvanSizeLabelClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_size_label_get_property;
  object_class->set_property = folvan_size_label_set_property;
  object_class->dispose = folvan_size_label_dispose;
  props[PROP_FILE] = g_param_spec_object("file", "file", "file", FOLVAN_TYPE_FILE,
                                         GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_properties(object_class, N_PROPS, props);
}

GtkWidget *folvan_size_label_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_SIZE_LABEL, NULL));
}

FolvanFile *folvan_size_label_get_file(FolvanSizeLabel *label)
{
  g_return_val_if_fail(FOLVAN_IS_SIZE_LABEL(label), NULL);
  return label->file;
}

void folvan_size_label_set_file(FolvanSizeLabel *label, FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_SIZE_LABEL(label));
  g_return_if_fail(file == NULL || FOLVAN_IS_FILE(file));
  // Setting the same file again neither restarts a running count nor notifies.
  if (label->file == file)
    return;
  stop_count(label);
  if (label->file != nullptr) {
    // Both function and data are matched, so other listeners on the file, such as a second label,
    // keep their handlers.
    g_signal_handlers_disconnect_by_func(label->file, (gpointer)file_changed, label);
    g_object_unref(label->file);
  }
  label->file = file != nullptr ? FOLVAN_FILE(g_object_ref(file)) : nullptr;
  if (file != nullptr) {
    g_signal_connect(file, "changed", G_CALLBACK(file_changed), label);
    file_changed(file, label);
  }
  g_object_notify_by_pspec(G_OBJECT(label), props[PROP_FILE]);
}

const gchar *folvan_size_label_get_text(FolvanSizeLabel *label)
{
  g_return_val_if_fail(FOLVAN_IS_SIZE_LABEL(label), NULL);
  // Borrowed from the label and replaced by its next text, which during a count can come with any
  // report.
  return gtk_label_get_text(GTK_LABEL(label->label));
}

GtkWidget *_folvan_size_label_get_throbber_box(FolvanSizeLabel *label)
{
  g_return_val_if_fail(FOLVAN_IS_SIZE_LABEL(label), NULL);
  return label->ebox;
}

// Follows the grouping format of localeconv: each byte is a group's size, starting from the right,
// and the last one repeats. With "," as separator, sizes 3 turn 1234567 into 1,234,567, while
// sizes 3 then 2 turn 12345678 into 1,23,45,678. The caller frees the result.
gchar *_folvan_size_label_group_digits(guint64 size, const gchar *grouping, const gchar *separator)
{
  g_return_val_if_fail(grouping != NULL && separator != NULL, NULL);
  /* digits from the least significant one, reversed at the end */
  std::string out;
  const std::string sep(separator);
  // The final reversal works on bytes, so a separator of several bytes, as in UTF-8, goes in
  // backwards to come out intact.
  const std::string sep_reversed(sep.rbegin(), sep.rend());
  const gchar *group = grouping;
  gint in_group = 0;
  // Runs at least once, so that 0 gives "0" and not an empty string.
  do {
    out += (gchar)('0' + size % 10);
    size /= 10;
    in_group++;
    const gint group_size = (guchar)*group;
    // A size of 0 (empty grouping) or CHAR_MAX means no further grouping. Requiring digits still
    // to come prevents a leading separator: 123 stays 123.
    if (group_size != 0 && group_size != CHAR_MAX && in_group == group_size && size > 0) {
      out += sep_reversed;
      in_group = 0;
      // Moves on only while another size follows, which makes the last one repeat.
      if (group[1] != '\0')
        group++;
    }
  } while (size > 0);
  return g_strdup(std::string(out.rbegin(), out.rend()).c_str());
}
