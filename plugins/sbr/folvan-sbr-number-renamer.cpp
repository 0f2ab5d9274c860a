// Numbering: the file's position in the list, counted from a start number or letter, joined
// with a text and the old name in one of four orders.

#include <glib/gi18n-lib.h>

#include <cstdlib>
#include <cstring>

#include "base/folvan-owned.h"
#include "plugins/sbr/folvan-sbr-private.h"

namespace
{

enum { PROP_0, PROP_MODE, PROP_START, PROP_TEXT, PROP_TEXT_MODE, N_PROPS };
GParamSpec *props[N_PROPS];

} // namespace

struct FolvanSbrNumberRenamer {
  FolvanxRenamer parent;
  GValue values[N_PROPS];
  // NULL until the panel is built. check_start needs it, and is therefore called and connected
  // only from build_panel.
  GtkWidget *start_entry; /* borrowed */
};

struct FolvanSbrNumberRenamerClass {
  FolvanxRenamerClass parent_class;
};

FOLVAN_SBR_DEFINE_TYPE(FolvanSbrNumberRenamer, folvan_sbr_number_renamer, FOLVANX_TYPE_RENAMER)

FOLVAN_SBR_DEFINE_VALUE_HANDLERS(FolvanSbrNumberRenamer, folvan_sbr_number_renamer)

namespace
{

/* New text of the number for index, or NULL when start does not suit the mode. */
gchar *number_text(FolvanSbrNumberMode mode, const gchar *start, guint index)
{
  if (start == nullptr || *start == '\0')
    return nullptr;
  // This branch must return before the format lookup below, whose table has no entry for ABC.
  if (mode == FOLVAN_SBR_NUMBER_MODE_ABC) {
    // The start must be exactly one ASCII letter. Testing start[1] is within bounds because the
    // empty string was refused above.
    if (start[1] != '\0' || !g_ascii_isalpha(start[0]))
      return nullptr;
    const gchar last = g_ascii_islower(start[0]) ? 'z' : 'Z';
    // Counting stops at the last letter of the same case instead of running into punctuation: "x"
    // gives x, y, z for indexes 0 to 2 and z again from index 3 on.
    const guint letter = MIN((guint)start[0] + index, (guint)last);
    return g_strdup_printf("%c", (gchar)letter);
  }
  // strtoul would accept leading blanks and a sign and stop quietly at other characters, so
  // anything but digits is refused first.
  if (strspn(start, "0123456789") != strlen(start))
    return nullptr;
  // The start is read as decimal, and its own leading zeros are not kept: "007" with index 1 is 8,
  // padded only as the mode asks.
  const guint number = (guint)strtoul(start, nullptr, 10) + index;
  // The widths are minimums: with "%02u" and start "98" the files get 98, 99, 100. The entries
  // follow the order of FolvanSbrNumberMode.
  static const gchar *const formats[] = {"%u", "%02u", "%03u", "%04u"};
  return g_strdup_printf(formats[mode], number);
}

// Joins the number for index with the text and the old name. A start that does not suit the mode
// leaves the name unchanged, the same condition that check_start shows in the panel.
gchar *number_process(FolvanxRenamer *renamer, FolvanxFileInfo *, const gchar *text, guint index)
{
  auto *r = reinterpret_cast<FolvanSbrNumberRenamer *>(renamer);
  folvan::CharPtr number(number_text((FolvanSbrNumberMode)g_value_get_enum(&r->values[PROP_MODE]),
                                     g_value_get_string(&r->values[PROP_START]), index));
  if (!number)
    return g_strdup(text);
  const gchar *extra = g_value_get_string(&r->values[PROP_TEXT]);
  // g_strconcat stops at the first NULL argument, so a NULL text would cut off whatever comes
  // after it.
  if (extra == nullptr)
    extra = "";
  // With the name "song", the text ". " and the number 1, the four orders give "song. 1", "1.
  // song", ". 1" and "1. ".
  switch (g_value_get_enum(&r->values[PROP_TEXT_MODE])) {
  case FOLVAN_SBR_TEXT_MODE_OTN:
    return g_strconcat(text, extra, number.get(), nullptr);
  case FOLVAN_SBR_TEXT_MODE_NTO:
    return g_strconcat(number.get(), extra, text, nullptr);
  case FOLVAN_SBR_TEXT_MODE_TN:
    return g_strconcat(extra, number.get(), nullptr);
  // FOLVAN_SBR_TEXT_MODE_NT ends up here.
  default:
    return g_strconcat(number.get(), extra, nullptr);
  }
}

// Runs the same conversion as the renaming and looks only at whether it succeeds. Index 0 will do,
// since the index has no part in that decision.
void check_start(FolvanSbrNumberRenamer *r)
{
  folvan::CharPtr probe(number_text((FolvanSbrNumberMode)g_value_get_enum(&r->values[PROP_MODE]),
                                    g_value_get_string(&r->values[PROP_START]), 0));
  _folvan_sbr_set_invalid(r->start_entry, !probe);
}

} // namespace

static void folvan_sbr_number_renamer_build_panel(GtkWidget *widget)
{
  auto *r = reinterpret_cast<FolvanSbrNumberRenamer *>(widget);
  GObject *object = G_OBJECT(r);
  GtkWidget *table = gtk_table_new(2, 3, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 12);
  gtk_box_pack_start(GTK_BOX(r), table, FALSE, FALSE, 0);
  GtkWidget *mode = _folvan_sbr_combo_new(object, "mode");
  // Kept in the renamer because check_start marks this entry later. It must be set before the
  // check at the end of this function.
  r->start_entry = _folvan_sbr_entry_new(object, "start");
  gtk_entry_set_width_chars(GTK_ENTRY(r->start_entry), 4);
  GtkWidget *start_box = gtk_hbox_new(FALSE, 6);
  GtkWidget *start_label = gtk_label_new_with_mnemonic(_("_Start With:"));
  gtk_label_set_mnemonic_widget(GTK_LABEL(start_label), r->start_entry);
  gtk_box_pack_start(GTK_BOX(start_box), start_label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(start_box), r->start_entry, FALSE, FALSE, 0);
  _folvan_sbr_table_row(table, 0, _("_Number Format:"), mode, start_box);
  GtkWidget *text_mode = _folvan_sbr_combo_new(object, "text-mode");
  GtkWidget *text = _folvan_sbr_entry_new(object, "text");
  GtkWidget *text_box = gtk_hbox_new(FALSE, 6);
  GtkWidget *text_label = gtk_label_new_with_mnemonic(_("_Text:"));
  gtk_label_set_mnemonic_widget(GTK_LABEL(text_label), text);
  gtk_box_pack_start(GTK_BOX(text_box), text_label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(text_box), text, TRUE, TRUE, 0);
  _folvan_sbr_table_row(table, 1, _("Text _Format:"), text_mode, text_box);
  // The check hangs on the renamer's signal and not on the entry's, because a new mode can also
  // make the start unsuitable: "1" is fine for the digit modes but not for ABC.
  g_signal_connect(r, "changed", G_CALLBACK(+[](FolvanSbrNumberRenamer *self, gpointer) {
                     check_start(self);
                   }),
                   nullptr);
  // The settings may have been changed before the panel existed, so the entry's first state is
  // worked out here.
  check_start(r);
}

static void folvan_sbr_number_renamer_init(FolvanSbrNumberRenamer *r)
{
  _folvan_sbr_values_init(r->values, props, N_PROPS);
  _folvan_sbr_build_on_parent(GTK_WIDGET(r), folvan_sbr_number_renamer_build_panel);
}

static void folvan_sbr_number_renamer_class_init(FolvanSbrNumberRenamerClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_sbr_number_renamer_get_property;
  object_class->set_property = folvan_sbr_number_renamer_set_property;
  object_class->finalize = folvan_sbr_number_renamer_finalize;
  FOLVANX_RENAMER_CLASS(klass)->process = number_process;
  const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  props[PROP_MODE] = g_param_spec_enum("mode", "mode", "mode", FOLVAN_SBR_TYPE_NUMBER_MODE,
                                       FOLVAN_SBR_NUMBER_MODE_123, flags);
  // Together the defaults turn "song" at index 0 into "1. song".
  props[PROP_START] = g_param_spec_string("start", "start", "start", "1", flags);
  props[PROP_TEXT] = g_param_spec_string("text", "text", "text", ". ", flags);
  props[PROP_TEXT_MODE] = g_param_spec_enum("text-mode", "text-mode", "text-mode",
                                            FOLVAN_SBR_TYPE_TEXT_MODE, FOLVAN_SBR_TEXT_MODE_NTO,
                                            flags);
  g_object_class_install_properties(object_class, N_PROPS, props);
}
