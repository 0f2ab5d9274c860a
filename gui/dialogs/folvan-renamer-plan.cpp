// The order of the renames of a bulk rename, and their undoing.
//
// Every new name is unique in its folder (the model refuses duplicates), and every old name
// is, so "i's new name is j's old name" links each file to at most one other and from at
// most one other: the links form chains and rings. A chain is renamed from its end, which
// moves onto a free name, back to its start, each rename onto the name its successor just
// left. A ring has no free end: its first file moves to a temporary name, the rest follow as
// a chain, and the first file moves from the temporary name last.

#include "gui/dialogs/folvan-renamer-plan.h"

#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/folvan-owned.h"

namespace
{

/* What a step's target is: a pair's new name, or a fresh temporary name chosen when it runs
 * (to, then, records it). */
enum class Target { NAME, TEMPORARY };

struct Step {
  folvan::FilePtr file;
  std::string from;    /* the name before the step */
  std::string to;      /* the name after it (chosen at run time for a temporary target) */
  std::string shown;   /* the name its pair ends with */
  Target target;
  guint pair;          /* index of the pair */
};

Step copy_step(const Step &s)
{
  return Step{folvan::ref_object(s.file.get()), s.from, s.to, s.shown, s.target, s.pair};
}

} // namespace

struct _FolvanRenamerPlan {
  std::vector<Step> steps;   /* pending in this direction, in order */
  std::vector<Step> done;    /* finished forward steps, in order */
  gsize next = 0;
  gboolean reverting = FALSE;
};

namespace
{

using Key = std::pair<FolvanVfsPath *, std::string>;

Key key_of(FolvanFile *file, const std::string &name)
{
  return {folvan_vfs_path_get_parent(folvan_file_get_path(file)), name};
}

/* Renames file to name, or to a new temporary name beside it when temporary (recording it). */
gboolean run_rename(Step &step, GError **error)
{
  if (step.target == Target::NAME)
    return folvan_file_rename(step.file.get(), step.to.c_str(), error);
  for (guint attempt = 0;; attempt++) {
    folvan::CharPtr name(g_strdup_printf(".renaming-%d-%u", (int)getpid(), attempt));
    folvan::ErrorPtr err;
    if (folvan_file_rename(step.file.get(), name.get(), err.out())) {
      step.to = name.get();
      return TRUE;
    }
    if (!g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_EXIST) || attempt >= 100) {
      g_propagate_error(error, err.release());
      return FALSE;
    }
  }
}

} // namespace

FolvanRenamerPlan *folvan_renamer_plan_new(GList *pairs)
{
  auto *plan = new FolvanRenamerPlan;
  std::vector<FolvanRenamerPair *> items;
  for (GList *l = pairs; l != nullptr; l = l->next)
    items.push_back(static_cast<FolvanRenamerPair *>(l->data));
  const gsize n = items.size();

  std::map<Key, gsize> by_old_name;
  for (gsize i = 0; i < n; i++)
    by_old_name.emplace(key_of(items[i]->file, folvan_file_get_display_name(items[i]->file)), i);
  constexpr gsize NONE = G_MAXSIZE;
  std::vector<gsize> successor(n, NONE);
  std::vector<bool> has_predecessor(n, false);
  for (gsize i = 0; i < n; i++) {
    auto found = by_old_name.find(key_of(items[i]->file, items[i]->name));
    if (found != by_old_name.end() && found->second != i) {
      successor[i] = found->second;
      has_predecessor[found->second] = true;
    }
  }

  auto add = [&](gsize i, Target target, std::string from) {
    plan->steps.push_back(Step{folvan::ref_object(items[i]->file), std::move(from),
                               target == Target::NAME ? items[i]->name : std::string(),
                               items[i]->name, target, (guint)i});
  };
  auto old_name = [&](gsize i) { return std::string(folvan_file_get_display_name(items[i]->file)); };
  std::vector<bool> placed(n, false);
  auto walk = [&](gsize start, bool ring) {
    std::vector<gsize> chain;
    for (gsize i = start; i != NONE && !placed[i]; i = successor[i]) {
      placed[i] = true;
      chain.push_back(i);
    }
    if (ring)
      add(chain[0], Target::TEMPORARY, old_name(chain[0]));
    for (gsize k = chain.size(); k-- > (ring ? 1 : 0);)
      add(chain[k], Target::NAME, old_name(chain[k]));
    if (ring)
      add(chain[0], Target::NAME, std::string()); /* from the temporary name, filled in later */
  };
  /* Chains in the order of their first file, so a list without links keeps its order. */
  for (gsize i = 0; i < n; i++)
    if (!has_predecessor[i] && !placed[i])
      walk(i, false);
  for (gsize i = 0; i < n; i++)
    if (!placed[i])
      walk(i, true);
  return plan;
}

void folvan_renamer_plan_free(FolvanRenamerPlan *plan)
{
  delete plan;
}

gboolean folvan_renamer_plan_is_done(const FolvanRenamerPlan *plan)
{
  g_return_val_if_fail(plan != NULL, TRUE);
  return plan->next >= plan->steps.size();
}

gboolean folvan_renamer_plan_is_reverting(const FolvanRenamerPlan *plan)
{
  g_return_val_if_fail(plan != NULL, FALSE);
  return plan->reverting;
}

guint folvan_renamer_plan_get_n_finished(const FolvanRenamerPlan *plan)
{
  g_return_val_if_fail(plan != NULL, 0);
  return (guint)plan->next;
}

guint folvan_renamer_plan_get_n_steps(const FolvanRenamerPlan *plan)
{
  g_return_val_if_fail(plan != NULL, 0);
  return (guint)plan->steps.size();
}

FolvanFile *folvan_renamer_plan_get_file(const FolvanRenamerPlan *plan)
{
  g_return_val_if_fail(plan != NULL && !folvan_renamer_plan_is_done(plan), NULL);
  return plan->steps[plan->next].file.get();
}

const gchar *folvan_renamer_plan_get_old_name(const FolvanRenamerPlan *plan)
{
  g_return_val_if_fail(plan != NULL && !folvan_renamer_plan_is_done(plan), NULL);
  return folvan_file_get_display_name(plan->steps[plan->next].file.get());
}

const gchar *folvan_renamer_plan_get_new_name(const FolvanRenamerPlan *plan)
{
  g_return_val_if_fail(plan != NULL && !folvan_renamer_plan_is_done(plan), NULL);
  return plan->steps[plan->next].shown.c_str();
}

gboolean folvan_renamer_plan_step(FolvanRenamerPlan *plan, GError **error)
{
  g_return_val_if_fail(plan != NULL && !folvan_renamer_plan_is_done(plan), FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  Step &step = plan->steps[plan->next];
  /* the last step of a ring starts where its first one went */
  if (step.from.empty())
    step.from = folvan_file_get_display_name(step.file.get());
  if (!run_rename(step, error))
    return FALSE;
  if (!plan->reverting)
    plan->done.push_back(copy_step(step));
  plan->next++;
  return TRUE;
}

void folvan_renamer_plan_skip(FolvanRenamerPlan *plan)
{
  g_return_if_fail(plan != NULL && !folvan_renamer_plan_is_done(plan));
  const Step &failed = plan->steps[plan->next];
  const guint pair = failed.pair;
  const bool to_final = failed.target == Target::NAME;
  FolvanFile *file = failed.file.get();
  plan->next++;
  if (plan->reverting)
    return;
  /* a ring's file that was parked under a temporary name goes home if it can */
  bool parked = false;
  for (const Step &s : plan->done)
    if (s.pair == pair && s.target == Target::TEMPORARY)
      parked = true;
  for (gsize k = plan->next; k < plan->steps.size();)
    if (plan->steps[k].pair == pair)
      plan->steps.erase(plan->steps.begin() + k);
    else
      k++;
  if (parked && to_final) {
    for (auto it = plan->done.rbegin(); it != plan->done.rend(); ++it)
      if (it->pair == pair && it->target == Target::TEMPORARY) {
        if (folvan_file_rename(file, it->from.c_str(), nullptr))
          plan->done.erase(std::next(it).base());
        break;
      }
  }
}

void folvan_renamer_plan_revert(FolvanRenamerPlan *plan)
{
  g_return_if_fail(plan != NULL && !plan->reverting);
  std::vector<Step> back;
  for (auto it = plan->done.rbegin(); it != plan->done.rend(); ++it)
    back.push_back(Step{folvan::ref_object(it->file.get()), it->to, it->from, it->from,
                        Target::NAME, it->pair});
  plan->steps = std::move(back);
  plan->next = 0;
  plan->reverting = TRUE;
}
