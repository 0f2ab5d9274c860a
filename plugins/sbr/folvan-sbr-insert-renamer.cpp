// Insert or overwrite: puts a text at a character position, over as many characters as it
// has in overwrite mode.

#include <glib/gi18n-lib.h>

#include "plugins/sbr/folvan-sbr-private.h"

namespace
{

// GObject property ids start at 1, so slot 0 of both props and values stays unused. N_PROPS must
// stay last, as it sizes the two arrays.
enum { PROP_0, PROP_MODE, PROP_TEXT, PROP_OFFSET, PROP_OFFSET_MODE, N_PROPS };
GParamSpec *props[N_PROPS];

} // namespace

// The parent must be the first member: the code casts between the renamer, widget and object
// pointers with reinterpret_cast.
struct FolvanSbrInsertRenamer {
  FolvanxRenamer parent;
  // The generated property handlers reach this array by the name "values" and index it by property
  // id.
  GValue values[N_PROPS];

};

struct FolvanSbrInsertRenamerClass {
  FolvanxRenamerClass parent_class;
};

FOLVAN_SBR_DEFINE_TYPE(FolvanSbrInsertRenamer, folvan_sbr_insert_renamer, FOLVANX_TYPE_RENAMER)

FOLVAN_SBR_DEFINE_VALUE_HANDLERS(FolvanSbrInsertRenamer, folvan_sbr_insert_renamer)

namespace
{

// Works in characters to find the place, then in byte pointers to cut the text. The result is a
// new string in every case, including when the name stays as it was.
gchar *insert_process(FolvanxRenamer *renamer, FolvanxFileInfo *, const gchar *text, guint)
{
  auto *r = reinterpret_cast<FolvanSbrInsertRenamer *>(renamer);
  const gchar *insert = g_value_get_string(&r->values[PROP_TEXT]);
  // Without a text there is nothing to put in, and overwrite mode would replace zero characters.
  if (insert == nullptr || *insert == '\0')
    return g_strdup(text);
  const guint n = (guint)g_utf8_strlen(text, -1);
  // For "abcde" an offset of 2 is position 2 from the left and 3 from the right. An offset of 7
  // from the right wraps around to 4294967294.
  const guint p = _folvan_sbr_position(n, g_value_get_uint(&r->values[PROP_OFFSET]),
                                       (FolvanSbrOffsetMode)g_value_get_enum(&r->values[PROP_OFFSET_MODE]));
  // This one test rejects both a left offset past the end and a wrapped right offset, before the
  // pointer arithmetic could leave the string. Position n itself is allowed and appends the text.
  if (p > n)
    return g_strdup(text);
  const gchar *at = g_utf8_offset_to_pointer(text, p);
  const gchar *rest = at;
  // In insert mode rest stays at the insertion point, so no character is lost. In overwrite mode
  // it skips as many characters as the text has, but at most those that remain: "abcde" at
  // position 3 with "XYZ" skips 2 and gives "abcXYZ".
  if (g_value_get_enum(&r->values[PROP_MODE]) == FOLVAN_SBR_INSERT_MODE_OVERWRITE)
    rest = g_utf8_offset_to_pointer(at, MIN((glong)(n - p), g_utf8_strlen(insert, -1)));
  GString *result = g_string_new_len(text, at - text);
  g_string_append(result, insert);
  g_string_append(result, rest);
  return g_string_free(result, FALSE);
}

} // namespace

static void folvan_sbr_insert_renamer_build_panel(GtkWidget *widget)
{
  auto *r = reinterpret_cast<FolvanSbrInsertRenamer *>(widget);
  GObject *object = G_OBJECT(r);
  GtkWidget *table = gtk_table_new(2, 3, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 12);
  gtk_box_pack_start(GTK_BOX(r), table, FALSE, FALSE, 0);
  GtkWidget *mode = _folvan_sbr_combo_new(object, "mode");
  gtk_table_attach(GTK_TABLE(table), mode, 0, 1, 0, 1, GTK_FILL, GTK_FILL, 0, 0);
  GtkWidget *entry = _folvan_sbr_entry_new(object, "text");
  GtkWidget *label = gtk_label_new_with_mnemonic(_("_Text:"));
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
  GtkWidget *hbox = gtk_hbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(hbox), entry, TRUE, TRUE, 0);
  gtk_table_attach(GTK_TABLE(table), hbox, 1, 3, 0, 1, GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                   GTK_FILL, 0, 0);
  // The spin button and the direction combo share a row because the two settings together make up
  // one position.
  _folvan_sbr_table_row(table, 1, _("_At position:"), _folvan_sbr_spin_new(object, "offset"),
                        _folvan_sbr_combo_new(object, "offset-mode"));
}

static void folvan_sbr_insert_renamer_init(FolvanSbrInsertRenamer *r)
{
  // The values come first, since the widgets built later are bound to them. props is already
  // filled here: GObject runs class_init before the first instance is initialised.
  _folvan_sbr_values_init(r->values, props, N_PROPS);
  _folvan_sbr_build_on_parent(GTK_WIDGET(r), folvan_sbr_insert_renamer_build_panel);
}

static void folvan_sbr_insert_renamer_class_init(FolvanSbrInsertRenamerClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_sbr_insert_renamer_get_property;
  object_class->set_property = folvan_sbr_insert_renamer_set_property;
  object_class->finalize = folvan_sbr_insert_renamer_finalize;
  // The base class reaches the renaming through this slot.
  FOLVANX_RENAMER_CLASS(klass)->process = insert_process;
  const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  props[PROP_MODE] = g_param_spec_enum("mode", "mode", "mode", FOLVAN_SBR_TYPE_INSERT_MODE,
                                       FOLVAN_SBR_INSERT_MODE_INSERT, flags);
  // The default is NULL, which insert_process treats like an empty text, so a new renamer leaves
  // names alone.
  props[PROP_TEXT] = g_param_spec_string("text", "text", "text", nullptr, flags);
  // With the default offset of 1 from the left, the text goes in after the first character.
  props[PROP_OFFSET] = g_param_spec_uint("offset", "offset", "offset", 0, G_MAXUINT, 1, flags);
  props[PROP_OFFSET_MODE] = g_param_spec_enum("offset-mode", "offset-mode", "offset-mode",
                                              FOLVAN_SBR_TYPE_OFFSET_MODE,
                                              FOLVAN_SBR_OFFSET_MODE_LEFT, flags);
  g_object_class_install_properties(object_class, N_PROPS, props);
}
