// Verb "rename": the bulk renamer without its window. The same model works out the new
// names and conflicts and the same plan renames, so a script sees what the dialog would do.

#include "cli/quintrel-vfs-cli.h"

#include <gtk/gtk.h>

#include <clocale>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-provider-factory.h"
#include "folvanx/folvanx-renamer-provider.h"
#include "gui/dialogs/folvan-renamer-model.h"
#include "gui/dialogs/folvan-renamer-plan.h"
#include "gui/model/folvan-preferences.h"
#include "plugins/sbr/folvan-sbr-provider.h"

namespace
{

/* The short name of a renamer: its type name without the extension's prefix and "Renamer",
 * in lower case ("FolvanSbrNumberRenamer" is "number"). */
std::string short_name(FolvanxRenamer *renamer)
{
  // Each part is cut off just when present, so "XDateRenamer" becomes "xdate" and a type without
  // either part is merely put in lower case.
  std::string name = G_OBJECT_TYPE_NAME(renamer);
  if (name.starts_with("FolvanSbr"))
    name.erase(0, strlen("FolvanSbr"));
  if (name.ends_with("Renamer"))
    name.erase(name.size() - strlen("Renamer"));
  folvan::CharPtr lower(g_ascii_strdown(name.c_str(), -1));
  return lower.get();
}

/* New reference: the renamer called name (short name, type name or shown name). */
FolvanxRenamer *find_renamer(const char *name, std::string *known)
{
  folvan::ObjectPtr<FolvanxProviderFactory> factory(folvanx_provider_factory_get_default());
  GList *providers = folvanx_provider_factory_list_providers(factory.get(),
                                                            FOLVANX_TYPE_RENAMER_PROVIDER);
  // The first match wins, but the loops run on to the end so that known lists every renamer for
  // the caller's error message.
  FolvanxRenamer *found = nullptr;
  for (GList *p = providers; p != nullptr; p = p->next) {
    GList *renamers = folvanx_renamer_provider_get_renamers(FOLVANX_RENAMER_PROVIDER(p->data));
    for (GList *r = renamers; r != nullptr; r = r->next) {
      // Takes over a floating reference or adds one to a normal object; either way the unref at
      // the end of the round balances it.
      auto *renamer = FOLVANX_RENAMER(g_object_ref_sink(r->data));
      const std::string brief = short_name(renamer);
      known->append(known->empty() ? "" : ", ").append(brief);
      // The short name and the type name must match exactly, the shown name in any ASCII case. The
      // match gets a reference of its own that outlives the round and passes to the caller.
      if (found == nullptr && (brief == name || strcmp(G_OBJECT_TYPE_NAME(renamer), name) == 0 ||
                               g_ascii_strcasecmp(folvanx_renamer_get_name(renamer), name) == 0))
        found = FOLVANX_RENAMER(g_object_ref(renamer));
      g_object_unref(renamer);
    }
    // Frees the list cells alone, as the renamers were released one by one above.
    g_list_free(renamers);
  }
  g_list_free_full(providers, g_object_unref);
  return found;
}

/* Whether value_name ends with "_" and word, in any case ("…_TEXT_MODE_NT" and "nt"). */
bool ends_with_word(const char *value_name, const char *word)
{
  // Requiring k < n leaves at least one character before the word, so the index of the "_" is in
  // range: "X_MODE_NT" and "nt" give 9 - 2 - 1 = 6, the second underscore.
  const size_t n = strlen(value_name), k = strlen(word);
  return k > 0 && k < n && value_name[n - k - 1] == '_' &&
         g_ascii_strcasecmp(value_name + n - k, word) == 0;
}

/* Sets a renamer setting from text: the property name ("text-mode") or its settings key
 * ("TextMode"); an enumeration by value name, its last word ("nt"), nick or number. */
bool set_setting(FolvanxRenamer *renamer, const char *assignment, std::string *why)
{
  // Splits at the first "=", so the value may hold more of them: "text=a=b" sets "text" to "a=b",
  // and "text=" sets an empty text.
  const char *equals = strchr(assignment, '=');
  if (equals == nullptr) {
    *why = "expected KEY=VALUE";
    return false;
  }
  const std::string key(assignment, equals - assignment);
  const char *text = equals + 1;
  guint n = 0;
  GParamSpec **specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(renamer), &n);
  GParamSpec *pspec = nullptr;
  for (guint i = 0; i < n && pspec == nullptr; i++) {
    // Skips what the base class or its parents declare, so that only properties added by the
    // renaming method itself can be set from the command line.
    if (specs[i]->owner_type == FOLVANX_TYPE_RENAMER ||
        !g_type_is_a(specs[i]->owner_type, FOLVANX_TYPE_RENAMER))
      continue;
    folvan::CharPtr settings_key(_folvanx_renamer_property_key(specs[i]->name));
    if (key == specs[i]->name || key == settings_key.get())
      pspec = specs[i];
  }
  // pspec stays valid after this, since the class owns it and the renamer keeps the class alive.
  g_free(specs);
  if (pspec == nullptr) {
    *why = "no setting \"" + key + "\"";
    return false;
  }
  GValue value = G_VALUE_INIT;
  g_value_init(&value, pspec->value_type);
  bool ok = false;
  if (G_IS_PARAM_SPEC_ENUM(pspec)) {
    GEnumClass *klass = G_PARAM_SPEC_ENUM(pspec)->enum_class;
    // Tried from the most to the least exact: the full value name, then nick or last word, where
    // the first hit in table order counts, and at last the number.
    const GEnumValue *match = g_enum_get_value_by_name(klass, text);
    for (guint i = 0; match == nullptr && i < klass->n_values; i++)
      if (g_ascii_strcasecmp(klass->values[i].value_nick, text) == 0 ||
          ends_with_word(klass->values[i].value_name, text))
        match = &klass->values[i];
    gchar *end = nullptr;
    const gint64 number = g_ascii_strtoll(text, &end, 10);
    // An empty text also leaves end at the terminator, hence the test of *text. A number that
    // belongs to no value gives null here and is refused.
    if (match == nullptr && *text != '\0' && *end == '\0')
      match = g_enum_get_value(klass, (gint)number);
    if (match != nullptr) {
      g_value_set_enum(&value, match->value);
      ok = true;
    }
  } else if (G_IS_PARAM_SPEC_BOOLEAN(pspec)) {
    // Words such as "yes" or "1" are refused; the value set on the next line then goes unused
    // because ok is false.
    ok = g_ascii_strcasecmp(text, "true") == 0 || g_ascii_strcasecmp(text, "false") == 0;
    g_value_set_boolean(&value, g_ascii_strcasecmp(text, "true") == 0);
  } else if (G_IS_PARAM_SPEC_UINT(pspec)) {
    gchar *end = nullptr;
    const guint64 number = g_ascii_strtoull(text, &end, 10);
    // "12px" fails because end stops at the "p". Overflow gives G_MAXUINT64 and "-1" wraps to it,
    // so both fail the comparison with G_MAXUINT before the cast could cut them down.
    ok = *text != '\0' && *end == '\0' && number <= G_MAXUINT;
    g_value_set_uint(&value, (guint)number);
  } else if (G_IS_PARAM_SPEC_STRING(pspec)) {
    ok = g_utf8_validate(text, -1, nullptr);
    g_value_set_string(&value, text);
  }
  // A property of a type without a branch above arrives here with ok still false and is reported
  // like a bad value.
  if (ok)
    g_object_set_property(G_OBJECT(renamer), pspec->name, &value);
  else
    *why = "\"" + std::string(text) + "\" is no value of \"" + key + "\"";
  g_value_unset(&value);
  return ok;
}

// Called for rows that have a conflict; a kind without a case of its own gives an empty text
// rather than null, so it can be printed.
const char *conflict_text(FolvanRenamerConflict conflict)
{
  switch (conflict) {
  case FOLVAN_RENAMER_CONFLICT_DUPLICATE:
    return "another file of the list gets the same name";
  case FOLVAN_RENAMER_CONFLICT_EXISTS:
    return "a file of that name exists";
  case FOLVAN_RENAMER_CONFLICT_INVALID:
    return "not a valid file name";
  case FOLVAN_RENAMER_CONFLICT_TOO_LONG:
    return "name too long for the file system";
  default:
    return "";
  }
}

/* Renames the plan's steps; on a failure skips it or reverts everything, as asked. */
int run_plan(FolvanRenamerPlan *plan, const char *on_error)
{
  // Stays 1 after the first failure, even if skipping or reverting then goes well, so a script can
  // tell that not everything was renamed.
  int status = 0;
  while (!folvan_renamer_plan_is_done(plan)) {
    folvan::ErrorPtr err;
    if (folvan_renamer_plan_step(plan, err.out()))
      continue;
    status = 1;
    // The names are asked for before skip or revert, because both calls move the plan away from
    // the failed step.
    g_printerr("quintrel-vfs: rename: failed to rename \"%s\" to \"%s\": %s\n",
               cli::shown(folvan_renamer_plan_get_old_name(plan), stderr).c_str(),
               cli::shown(folvan_renamer_plan_get_new_name(plan), stderr).c_str(), err->message);
    // While reverting, a failed step is skipped whatever was asked; asking for another revert
    // there could keep the loop from ending. With "stop" the loop is left and the renames done so
    // far remain.
    if (folvan_renamer_plan_is_reverting(plan) || strcmp(on_error, "skip") == 0)
      folvan_renamer_plan_skip(plan);
    else if (strcmp(on_error, "revert") == 0)
      folvan_renamer_plan_revert(plan);
    else
      break;
  }
  return status;
}

// Works in stages: check the options, set up the renamer, fill the model, show names and
// conflicts, and rename last. A return before the last stage leaves the files as they were.
int verb_rename(int argc, char **argv)
{
  gchar *renamer_name = nullptr, *mode_name = nullptr, *on_error = nullptr;
  gchar **settings = nullptr;
  gboolean dry_run = FALSE;
  GOptionEntry entries[] = {
      {"renamer", 'r', 0, G_OPTION_ARG_STRING, &renamer_name, "The renaming method", "NAME"},
      {"mode", 'm', 0, G_OPTION_ARG_STRING, &mode_name, "What is renamed: name, suffix or both",
       "MODE"},
      {"set", 's', 0, G_OPTION_ARG_STRING_ARRAY, &settings, "A setting of the method",
       "KEY=VALUE"},
      {"dry-run", 'n', 0, G_OPTION_ARG_NONE, &dry_run, "Print the new names, rename nothing",
       nullptr},
      {"on-error", 0, 0, G_OPTION_ARG_STRING, &on_error,
       "After a failed rename: revert (the default), skip or stop", "WHAT"},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  // Has to precede the parsing, as GLib converts string options from the locale's encoding to
  // UTF-8.
  setlocale(LC_ALL, "");
  if (!cli::parse_options("rename", entries, &argc, &argv))
    return 2;
  // The parser writes through the raw pointers, so the owners take over after it; from here on
  // each return frees the strings, which stay readable until then.
  folvan::CharPtr own_renamer(renamer_name), own_mode(mode_name), own_error(on_error);
  folvan::StrvPtr own_settings(settings);
  if (renamer_name == nullptr)
    return cli::usage("rename", "no renamer given (--renamer NAME)");
  if (argc < 2)
    return cli::usage("rename", "no files given");
  const char *error_mode = on_error != nullptr ? on_error : "revert";
  // run_plan treats any word it does not know as "stop", so a mistyped word has to be caught here.
  if (strcmp(error_mode, "revert") != 0 && strcmp(error_mode, "skip") != 0 &&
      strcmp(error_mode, "stop") != 0)
    return cli::usage("rename", "--on-error takes revert, skip or stop");
  FolvanRenamerMode mode = FOLVAN_RENAMER_MODE_NAME;
  if (mode_name == nullptr || strcmp(mode_name, "name") == 0)
    mode = FOLVAN_RENAMER_MODE_NAME;
  else if (strcmp(mode_name, "suffix") == 0)
    mode = FOLVAN_RENAMER_MODE_SUFFIX;
  else if (strcmp(mode_name, "both") == 0)
    mode = FOLVAN_RENAMER_MODE_BOTH;
  else
    return cli::usage("rename", "--mode takes name, suffix or both");

  // Unlike gtk_init, this returns FALSE instead of ending the program without a display; the
  // result is ignored so that the verb can run there too.
  gtk_init_check(nullptr, nullptr);
  folvan_preferences_register_transformations();
  // Must come before find_renamer, which looks through the providers known at that moment.
  folvan_sbr_register_builtin();
  std::string known;
  folvan::ObjectPtr<FolvanxRenamer> renamer(find_renamer(renamer_name, &known));
  if (!renamer)
    return cli::usage("rename", "no renamer \"%s\" (there are: %s)", renamer_name, known.c_str());
  // settings is null without --set. Assignments are applied in the order given, so the last one
  // for a property wins, and the first bad one ends the verb.
  for (gchar **s = settings; s != nullptr && *s != nullptr; s++) {
    std::string why;
    if (!set_setting(renamer.get(), *s, &why))
      return cli::usage("rename", "%s", why.c_str());
  }

  folvan::ObjectPtr<FolvanRenamerModel> model(folvan_renamer_model_new());
  /* the run follows the check at once and never replaces a file: no watch on each file */
  folvan_renamer_model_set_watch_files(model.get(), FALSE);
  for (int i = 1; i < argc; i++) {
    // Makes the name absolute from the working folder and removes dot parts without following
    // links: "../a.txt" in /home/u/docs becomes /home/u/a.txt.
    folvan::CharPtr absolute(g_canonicalize_filename(argv[i], nullptr));
    folvan::ErrorPtr err;
    folvan::PathPtr path(folvan_vfs_path_new(absolute.get(), err.out()));
    // The second call is made just when the first succeeded, so err is set at most once and
    // describes whichever of the two failed.
    folvan::FilePtr file(path ? folvan_file_get_for_path(path.get(), err.out()) : nullptr);
    if (!file)
      return cli::fail("rename", "%s: %s", cli::shown(argv[i], stderr).c_str(), err->message);
    folvan_renamer_model_append(model.get(), file.get());
  }
  folvan_renamer_model_set_mode(model.get(), mode);
  folvan_renamer_model_set_renamer(model.get(), renamer.get());
  // The loop below reads names and conflicts directly, so they have to be worked out by now rather
  // than at some later time.
  folvan_renamer_model_update_now(model.get());

  GtkTreeModel *tree = GTK_TREE_MODEL(model.get());
  guint conflicts = 0;
  GtkTreeIter iter;
  for (gboolean ok = gtk_tree_model_get_iter_first(tree, &iter); ok;
       ok = gtk_tree_model_iter_next(tree, &iter)) {
    // May be null; the row then prints no line to stdout, and a conflict message shows the old
    // name in its place.
    const gchar *new_name = folvan_renamer_model_get_new_name(model.get(), &iter);
    FolvanFile *file = nullptr;
    // Reading an object column gives a new reference, dropped at the end of the round after the
    // last use of old_name.
    gtk_tree_model_get(tree, &iter, FOLVAN_RENAMER_MODEL_COLUMN_FILE, &file, -1);
    const gchar *old_name = folvan_file_get_display_name(file);
    const FolvanRenamerConflict conflict = folvan_renamer_model_get_conflict(model.get(), &iter);
    if (conflict != FOLVAN_RENAMER_CONFLICT_NONE) {
      conflicts++;
      g_printerr("quintrel-vfs: rename: \"%s\" to \"%s\": %s\n",
                 cli::shown(old_name, stderr).c_str(),
                 cli::shown(new_name != nullptr ? new_name : old_name, stderr).c_str(),
                 conflict_text(conflict));
    }
    if (new_name != nullptr)
      printf("%s\t%s\n", cli::shown(old_name).c_str(), cli::shown(new_name).c_str());
    g_object_unref(file);
  }
  // stdout is buffered and stderr is not, so without this the summary could appear before the list
  // when both go to the same place.
  fflush(stdout);
  // One conflict blocks the whole run. The test stands before the one for --dry-run, so a dry run
  // reports the failure too.
  if (conflicts > 0)
    return cli::fail("rename", "%u conflicting new name%s: nothing renamed", conflicts,
                     conflicts == 1 ? "" : "s");
  if (dry_run)
    return 0;

  // The pairs are taken before the first step, while the model still holds the names that were
  // just checked.
  GList *pairs = folvan_renamer_model_get_pairs(model.get());
  folvan_renamer_model_set_frozen(model.get(), TRUE);
  FolvanRenamerPlan *plan = folvan_renamer_plan_new(pairs);
  const int status = run_plan(plan, error_mode);
  folvan_renamer_plan_free(plan);
  // The plan was built from this list, so the list is freed after the plan.
  folvan_renamer_pair_list_free(pairs);
  return status;
}

} // namespace

QUINTREL_VFS_VERB(rename, "rename",
                  "--renamer NAME [--mode name|suffix|both] [--set KEY=VALUE…] [--dry-run] FILE…",
                  "Rename files in bulk with a renaming method of the bulk renamer", verb_rename);
