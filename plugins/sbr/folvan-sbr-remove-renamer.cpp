// Remove characters: drops the characters from one position up to another.

#include <glib/gi18n-lib.h>

#include "plugins/sbr/folvan-sbr-private.h"

namespace
{

enum { PROP_0, PROP_START_OFFSET, PROP_START_OFFSET_MODE, PROP_END_OFFSET, PROP_END_OFFSET_MODE, N_PROPS };
GParamSpec *props[N_PROPS];

} // namespace

struct FolvanSbrRemoveRenamer {
  FolvanxRenamer parent;
  GValue values[N_PROPS];
  // Both spin buttons are NULL until the panel is built, so check_range may run only after that.
  GtkWidget *start_spin; /* borrowed */
  GtkWidget *end_spin;   /* borrowed */
};

struct FolvanSbrRemoveRenamerClass {
  FolvanxRenamerClass parent_class;
};

FOLVAN_SBR_DEFINE_TYPE(FolvanSbrRemoveRenamer, folvan_sbr_remove_renamer, FOLVANX_TYPE_RENAMER)

FOLVAN_SBR_DEFINE_VALUE_HANDLERS(FolvanSbrRemoveRenamer, folvan_sbr_remove_renamer)

namespace
{

// The id must name one of the two offsets, and for mode_of one of the two modes, because the
// GValue getters check the type of the value held.
guint uint_of(FolvanSbrRemoveRenamer *r, guint id) { return g_value_get_uint(&r->values[id]); }
FolvanSbrOffsetMode mode_of(FolvanSbrRemoveRenamer *r, guint id)
{
  return (FolvanSbrOffsetMode)g_value_get_enum(&r->values[id]);
}

// Removes the characters from s up to but not including e, and returns a new string in every case.
gchar *remove_process(FolvanxRenamer *renamer, FolvanxFileInfo *, const gchar *text, guint)
{
  auto *r = reinterpret_cast<FolvanSbrRemoveRenamer *>(renamer);
  const guint n = (guint)g_utf8_strlen(text, -1);
  const guint s = _folvan_sbr_position(n, uint_of(r, PROP_START_OFFSET), mode_of(r, PROP_START_OFFSET_MODE));
  // For "abcdef", a start of 1 from the left and an end of 2 from the right give s = 1 and e = 4,
  // which leaves "aef".
  const guint e = _folvan_sbr_position(n, uint_of(r, PROP_END_OFFSET), mode_of(r, PROP_END_OFFSET_MODE));
  // s needs no bounds test of its own: past this line s < e <= n holds. An offset too large from
  // the right has wrapped to a huge number, so as e it fails e > n and as s it fails e <= s.
  if (e <= s || e > n)
    return g_strdup(text);
  // The positions count characters. Turning them into pointers keeps multi-byte UTF-8 characters
  // whole when the string is cut.
  const gchar *from = g_utf8_offset_to_pointer(text, s);
  const gchar *to = g_utf8_offset_to_pointer(text, e);
  GString *result = g_string_new_len(text, from - text);
  g_string_append(result, to);
  return g_string_free(result, FALSE);
}

/* Whether the range is empty, comparing both offsets in one direction. */
void check_range(FolvanSbrRemoveRenamer *r)
{
  const guint s = uint_of(r, PROP_START_OFFSET), e = uint_of(r, PROP_END_OFFSET);
  const auto sm = mode_of(r, PROP_START_OFFSET_MODE), em = mode_of(r, PROP_END_OFFSET_MODE);
  gboolean empty;
  // Counted from the right, the larger offset lies nearer the front, so the comparison turns
  // round: start 3 and end 1 remove two characters of a long enough name, start 1 and end 3 none.
  if (sm == em)
    empty = sm == FOLVAN_SBR_OFFSET_MODE_LEFT ? s >= e : s <= e;
  else
    empty = FALSE; /* depends on the name's length */
  // Both ends are marked, since changing either one can repair the range.
  _folvan_sbr_set_invalid(r->start_spin, empty);
  _folvan_sbr_set_invalid(r->end_spin, empty);
}

} // namespace

static void folvan_sbr_remove_renamer_build_panel(GtkWidget *widget)
{
  auto *r = reinterpret_cast<FolvanSbrRemoveRenamer *>(widget);
  GObject *object = G_OBJECT(r);
  GtkWidget *table = gtk_table_new(2, 3, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 12);
  gtk_box_pack_start(GTK_BOX(r), table, FALSE, FALSE, 0);
  // The spin buttons are stored before check_range is called or connected, as it draws on both of
  // them.
  r->start_spin = _folvan_sbr_spin_new(object, "start-offset");
  _folvan_sbr_table_row(table, 0, _("Remove _From Position:"), r->start_spin,
                        _folvan_sbr_combo_new(object, "start-offset-mode"));
  r->end_spin = _folvan_sbr_spin_new(object, "end-offset");
  _folvan_sbr_table_row(table, 1, _("_To Position:"), r->end_spin,
                        _folvan_sbr_combo_new(object, "end-offset-mode"));
  // One handler on the renamer covers all four settings, whether they are changed in the panel or
  // through the properties.
  g_signal_connect(r, "changed", G_CALLBACK(+[](FolvanSbrRemoveRenamer *self, gpointer) {
                     check_range(self);
                   }),
                   nullptr);
  // Shows the right state for settings that were made before the panel existed.
  check_range(r);
}

static void folvan_sbr_remove_renamer_init(FolvanSbrRemoveRenamer *r)
{
  // Fills the slots with the defaults from props, which the widgets and remove_process then read.
  _folvan_sbr_values_init(r->values, props, N_PROPS);
  _folvan_sbr_build_on_parent(GTK_WIDGET(r), folvan_sbr_remove_renamer_build_panel);
}

static void folvan_sbr_remove_renamer_class_init(FolvanSbrRemoveRenamerClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_sbr_remove_renamer_get_property;
  object_class->set_property = folvan_sbr_remove_renamer_set_property;
  object_class->finalize = folvan_sbr_remove_renamer_finalize;
  FOLVANX_RENAMER_CLASS(klass)->process = remove_process;
  const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  props[PROP_START_OFFSET] = g_param_spec_uint("start-offset", "start-offset", "start-offset", 0,
                                               G_MAXUINT, 0, flags);
  props[PROP_START_OFFSET_MODE] =
      g_param_spec_enum("start-offset-mode", "start-offset-mode", "start-offset-mode",
                        FOLVAN_SBR_TYPE_OFFSET_MODE, FOLVAN_SBR_OFFSET_MODE_LEFT, flags);
  // With the default start of 0 and this end of 1, both from the left, a new renamer removes the
  // first character.
  props[PROP_END_OFFSET] =
      g_param_spec_uint("end-offset", "end-offset", "end-offset", 0, G_MAXUINT, 1, flags);
  props[PROP_END_OFFSET_MODE] =
      g_param_spec_enum("end-offset-mode", "end-offset-mode", "end-offset-mode",
                        FOLVAN_SBR_TYPE_OFFSET_MODE, FOLVAN_SBR_OFFSET_MODE_LEFT, flags);
  g_object_class_install_properties(object_class, N_PROPS, props);
}
