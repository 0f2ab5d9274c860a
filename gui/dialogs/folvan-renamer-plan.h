#pragma once
// FolvanRenamerPlan: the renames of a bulk rename, put in an order that works. A file whose
// new name is the old name of another file of the list waits until that one has moved; a
// ring of such files (two names swapped) goes through a temporary name. No rename replaces a
// file: a name taken by anything else fails the step. Reverting undoes the finished steps in
// the reverse order, which walks the same names backwards.

#include <glib.h>

#include "gui/dialogs/folvan-renamer-pair.h"

G_BEGIN_DECLS

typedef struct _FolvanRenamerPlan FolvanRenamerPlan;

/* New plan for pairs (FolvanRenamerPair, borrowed; each file to its pair's name). */
FolvanRenamerPlan *folvan_renamer_plan_new(GList *pairs);
void folvan_renamer_plan_free(FolvanRenamerPlan *plan);

/* Whether no step is left. */
gboolean folvan_renamer_plan_is_done(const FolvanRenamerPlan *plan);
/* Whether the plan now walks back the finished steps (after folvan_renamer_plan_revert). */
gboolean folvan_renamer_plan_is_reverting(const FolvanRenamerPlan *plan);
/* The steps finished and the steps there are in this direction. */
guint folvan_renamer_plan_get_n_finished(const FolvanRenamerPlan *plan);
guint folvan_renamer_plan_get_n_steps(const FolvanRenamerPlan *plan);
/* Borrowed: the file of the next step, its name now and the name the step's pair ends with
 * (the temporary name of a ring is never shown). */
FolvanFile *folvan_renamer_plan_get_file(const FolvanRenamerPlan *plan);
const gchar *folvan_renamer_plan_get_old_name(const FolvanRenamerPlan *plan);
const gchar *folvan_renamer_plan_get_new_name(const FolvanRenamerPlan *plan);

/* Runs the next step; FALSE with the rename's error, the step still next (skip or revert). */
gboolean folvan_renamer_plan_step(FolvanRenamerPlan *plan, GError **error);
/* Drops the failed next step and the rest of its pair's steps; a file left on its temporary
 * name is put back under its old name when that is free. */
void folvan_renamer_plan_skip(FolvanRenamerPlan *plan);
/* Drops the steps still pending and makes the undoing of the finished ones, newest first,
 * the pending steps. */
void folvan_renamer_plan_revert(FolvanRenamerPlan *plan);

G_END_DECLS
