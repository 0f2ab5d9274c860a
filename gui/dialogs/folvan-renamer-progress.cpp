// The progress of a bulk rename. The run is an idle task at low priority inside a nested
// main loop, one step per call, so the window is redrawn and can cancel between files.

#include "gui/dialogs/folvan-renamer-progress.h"

#include <glib/gi18n.h>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-renamer-plan.h"

// Drives a rename plan from start to end and decides what follows a failed step.
// folvan_renamer_progress_run sets up the plan, the loop and the idle source, then blocks until
// step_idle finds no step left or a cancel quits the loop. On a failure step_idle asks the user,
// then changes the plan (skip, revert) or cancels. Cancelling only removes the source and quits
// the loop; the plan and the loop are released by the run function once the loop has returned,
// because a step may still be using them further up the stack.
struct _FolvanRenamerProgress {
  GtkAlignment parent;
  GtkWidget *bar;          /* borrowed */
  FolvanRenamerPlan *plan; /* owned while running */
  GMainLoop *loop;         /* owned while running */
  // 0 when no source is attached, so that a cancel does not remove one that has already ended.
  guint idle_id;
};

struct _FolvanRenamerProgressClass {
  GtkAlignmentClass parent_class;
};

G_DEFINE_TYPE(FolvanRenamerProgress, folvan_renamer_progress, GTK_TYPE_ALIGNMENT)

namespace
{

// Positive, to keep clear of GTK's own response ids, which are negative.
enum { RESPONSE_REVERT = 1, RESPONSE_SKIP = 2 };

/* What to do after the plan's next step failed with error. */
gint ask(FolvanRenamerProgress *progress, const GError *error)
{
  FolvanRenamerPlan *plan = progress->plan;
  // Outside a window this yields a widget that is no GtkWindow, hence the check before the cast
  // below.
  GtkWidget *toplevel = gtk_widget_get_toplevel(GTK_WIDGET(progress));
  GtkWidget *message = gtk_message_dialog_new(
      GTK_WIDGET_TOPLEVEL(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
      GtkDialogFlags(GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_MODAL), GTK_MESSAGE_ERROR,
      GTK_BUTTONS_NONE, _("Failed to rename \"%s\" to \"%s\"."),
      folvan_renamer_plan_get_old_name(plan), folvan_renamer_plan_get_new_name(plan));
  // The failed step is still the plan's next one, so it is subtracted too: 5 steps with 2 finished
  // leave 2 after it. A lone file that fails gives 1 - 0 - 1 = 0 and gets just the error text and
  // a Close button.
  const guint pending = folvan_renamer_plan_get_n_steps(plan) -
                        folvan_renamer_plan_get_n_finished(plan) - 1;
  // Reverting is not offered while the plan already reverts, since folvan_renamer_plan_revert
  // refuses such a plan.
  if (!folvan_renamer_plan_is_reverting(plan) && folvan_renamer_plan_get_n_finished(plan) > 0) {
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(message),
        _("You can either choose to skip this file and continue to rename the remaining files, "
          "or revert the previously renamed files to their previous names, or cancel the "
          "operation without reverting previous changes."));
    gtk_dialog_add_buttons(GTK_DIALOG(message), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
                           _("_Revert Changes"), RESPONSE_REVERT, _("_Skip This File"),
                           RESPONSE_SKIP, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(message), RESPONSE_SKIP);
  } else if (pending > 0) {
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(message),
        _("Do you want to skip this file and continue to rename the remaining files?"));
    gtk_dialog_add_buttons(GTK_DIALOG(message), GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
                           _("_Skip This File"), RESPONSE_SKIP, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(message), RESPONSE_SKIP);
  } else {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(message), "%s.", error->message);
    gtk_dialog_add_button(GTK_DIALOG(message), GTK_STOCK_CLOSE, GTK_RESPONSE_CLOSE);
  }
  const gint response = gtk_dialog_run(GTK_DIALOG(message));
  gtk_widget_destroy(message);
  return response;
}

void show_position(FolvanRenamerProgress *progress)
{
  FolvanRenamerPlan *plan = progress->plan;
  const guint done = folvan_renamer_plan_get_n_finished(plan);
  const guint all = folvan_renamer_plan_get_n_steps(plan);
  // The text counts the step about to run, the bar those behind it: with 2 of 5 finished they show
  // "3/5" and 0.4.
  folvan::CharPtr text(g_strdup_printf("%u/%u", MIN(done + 1, all), all));
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(progress->bar), text.get());
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress->bar),
                                CLAMP((gdouble)done / MAX(all, 1u), 0.0, 1.0));
}

gboolean step_idle(gpointer data)
{
  auto *progress = FOLVAN_RENAMER_PROGRESS(data);
  FolvanRenamerPlan *plan = progress->plan;
  if (plan == nullptr || folvan_renamer_plan_is_done(plan)) {
    // Returning FALSE ends the source, so its id is forgotten first; a later cancel would
    // otherwise try to remove it again.
    progress->idle_id = 0;
    if (progress->loop != nullptr)
      g_main_loop_quit(progress->loop);
    return FALSE;
  }
  show_position(progress);
  folvan::ErrorPtr err;
  if (folvan_renamer_plan_step(plan, err.out()))
    return TRUE;
  const gint response = ask(progress, err.get());
  if (response == RESPONSE_REVERT) {
    // Skipping comes first because it can move a ring's file from its temporary name back to its
    // old one and strike that step from the finished ones, from which the revert then builds its
    // steps. This same idle source goes on to run them.
    folvan_renamer_plan_skip(plan);
    folvan_renamer_plan_revert(plan);
  } else if (response == RESPONSE_SKIP) {
    folvan_renamer_plan_skip(plan);
  } else {
    // Cancel, Close and a dismissed dialog end up here; renames already made stay as they are.
    folvan_renamer_progress_cancel(progress);
    return FALSE;
  }
  return TRUE;
}

} // namespace

static void folvan_renamer_progress_dispose(GObject *object)
{
  // Destroying the widget in mid-run ends the loop, while the reference taken by the run keeps the
  // object itself alive until that call is through.
  folvan_renamer_progress_cancel(FOLVAN_RENAMER_PROGRESS(object));
  G_OBJECT_CLASS(folvan_renamer_progress_parent_class)->dispose(object);
}

static void folvan_renamer_progress_init(FolvanRenamerProgress *progress)
{
  progress->bar = gtk_progress_bar_new();
  gtk_container_add(GTK_CONTAINER(progress), progress->bar);
  gtk_widget_show(progress->bar);
}

static void folvan_renamer_progress_class_init(FolvanRenamerProgressClass *klass)
{
  G_OBJECT_CLASS(klass)->dispose = folvan_renamer_progress_dispose;
}

GtkWidget *folvan_renamer_progress_new(void)
{
  // The bar fills the width but keeps its natural height, centred vertically.
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_RENAMER_PROGRESS, "xalign", 0.5f, "yalign", 0.5f,
                                 "xscale", 1.0f, "yscale", 0.0f, nullptr));
}

void folvan_renamer_progress_run(FolvanRenamerProgress *progress, GList *pairs)
{
  g_return_if_fail(FOLVAN_IS_RENAMER_PROGRESS(progress));
  // The plan stays set until a run has fully ended, so a second run cannot start from inside the
  // nested loop.
  g_return_if_fail(progress->plan == NULL);
  g_object_ref(progress);
  progress->plan = folvan_renamer_plan_new(pairs);
  progress->loop = g_main_loop_new(nullptr, FALSE);
  progress->idle_id = gdk_threads_add_idle_full(G_PRIORITY_LOW, step_idle, progress, nullptr);
  // The caller must hold the GDK lock. It is given up for the loop because the idle wrapper takes
  // it around each call of step_idle.
  gdk_threads_leave();
  g_main_loop_run(progress->loop);
  gdk_threads_enter();
  g_main_loop_unref(progress->loop);
  progress->loop = nullptr;
  g_clear_pointer(&progress->plan, folvan_renamer_plan_free);
  g_object_unref(progress);
}

void folvan_renamer_progress_cancel(FolvanRenamerProgress *progress)
{
  g_return_if_fail(FOLVAN_IS_RENAMER_PROGRESS(progress));
  if (progress->idle_id != 0) {
    g_source_remove(progress->idle_id);
    progress->idle_id = 0;
  }
  if (progress->loop != nullptr)
    g_main_loop_quit(progress->loop);
}

gboolean folvan_renamer_progress_running(FolvanRenamerProgress *progress)
{
  g_return_val_if_fail(FOLVAN_IS_RENAMER_PROGRESS(progress), FALSE);
  // Still TRUE after a cancel until the run has come out of its loop.
  return progress->loop != nullptr;
}
