// Upper and lower case, and capitals at the start of every word (words end at white space).

#include <glib/gi18n-lib.h>
#include <cstring>

#include "base/folvan-owned.h"
#include "plugins/sbr/folvan-sbr-private.h"

namespace
{

enum { PROP_0, PROP_MODE, N_PROPS };
GParamSpec *props[N_PROPS];

} // namespace

struct FolvanSbrCaseRenamer {
  FolvanxRenamer parent;
  GValue values[N_PROPS];

};

struct FolvanSbrCaseRenamerClass {
  FolvanxRenamerClass parent_class;
};

FOLVAN_SBR_DEFINE_TYPE(FolvanSbrCaseRenamer, folvan_sbr_case_renamer, FOLVANX_TYPE_RENAMER)

FOLVAN_SBR_DEFINE_VALUE_HANDLERS(FolvanSbrCaseRenamer, folvan_sbr_case_renamer)

namespace
{

/* A word runs to the next white space. Its first letter takes its title case form (a
 * digraph like "dz" becomes "Dz", not "DZ"); the rest is lowered as one text, so a sigma
 * at the end of the word takes its final form. Marks and digits before the first letter
 * are only lowered. */
gchar *camel_case(const gchar *text)
{
  GString *result = g_string_sized_new(strlen(text));
  const gchar *p = text;
  while (*p != '\0') {
    const gunichar c = g_utf8_get_char(p);
    if (g_unichar_isspace(c)) {
      g_string_append_unichar(result, c);
      p = g_utf8_next_char(p);
      continue;
    }
    const gchar *end = p;
    while (*end != '\0' && !g_unichar_isspace(g_utf8_get_char(end)))
      end = g_utf8_next_char(end);
    const gchar *letter = p;
    while (letter < end && !g_unichar_isalpha(g_utf8_get_char(letter)))
      letter = g_utf8_next_char(letter);
    folvan::CharPtr before(g_utf8_strdown(p, letter - p));
    g_string_append(result, before.get());
    if (letter < end) {
      g_string_append_unichar(result, g_unichar_totitle(g_utf8_get_char(letter)));
      const gchar *rest = g_utf8_next_char(letter);
      folvan::CharPtr lowered(g_utf8_strdown(rest, end - rest));
      g_string_append(result, lowered.get());
    }
    p = end;
  }
  return g_string_free(result, FALSE);
}

gchar *case_process(FolvanxRenamer *renamer, FolvanxFileInfo *, const gchar *text, guint)
{
  auto *r = reinterpret_cast<FolvanSbrCaseRenamer *>(renamer);
  switch (g_value_get_enum(&r->values[PROP_MODE])) {
  case FOLVAN_SBR_CASE_RENAMER_MODE_UPPER:
    return g_utf8_strup(text, -1);
  case FOLVAN_SBR_CASE_RENAMER_MODE_CAMEL:
    return camel_case(text);
  default:
    return g_utf8_strdown(text, -1);
  }
}

} // namespace

static void folvan_sbr_case_renamer_build_panel(GtkWidget *widget)
{
  auto *r = reinterpret_cast<FolvanSbrCaseRenamer *>(widget);
  GtkWidget *table = gtk_table_new(1, 3, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 12);
  gtk_box_pack_start(GTK_BOX(r), table, FALSE, FALSE, 0);
  _folvan_sbr_table_row(table, 0, _("Con_vert to:"), _folvan_sbr_combo_new(G_OBJECT(r), "mode"));
}

static void folvan_sbr_case_renamer_init(FolvanSbrCaseRenamer *r)
{
  _folvan_sbr_values_init(r->values, props, N_PROPS);
  _folvan_sbr_build_on_parent(GTK_WIDGET(r), folvan_sbr_case_renamer_build_panel);
}

static void folvan_sbr_case_renamer_class_init(FolvanSbrCaseRenamerClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_sbr_case_renamer_get_property;
  object_class->set_property = folvan_sbr_case_renamer_set_property;
  object_class->finalize = folvan_sbr_case_renamer_finalize;
  FOLVANX_RENAMER_CLASS(klass)->process = case_process;
  props[PROP_MODE] = g_param_spec_enum("mode", "mode", "mode", FOLVAN_SBR_TYPE_CASE_RENAMER_MODE,
                                       FOLVAN_SBR_CASE_RENAMER_MODE_LOWER,
                                       GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_properties(object_class, N_PROPS, props);
}
