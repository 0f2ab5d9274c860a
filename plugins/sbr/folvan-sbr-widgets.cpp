// Settings widgets of the built-in renamers, each kept equal to one property both ways.

#include <glib/gi18n-lib.h>

#include "base/folvan-owned.h"
#include "plugins/sbr/folvan-sbr-private.h"

namespace
{

// Builds settings widgets (combo box, entry, check button, spin button) that mirror one GObject
// property, plus helpers for table rows, error colours and stored property values. Each
// constructor calls follow to tie the widget to the object, runs the matching sync once to load
// the current value, and only then connects the widget's own signal, which writes back with
// g_object_set. Both directions find their target through data stored on the widget, so follow
// must come first. The syncs change a widget only when its value differs, which ends the round of
// notify and change signals.
const gchar *property_of(GObject *widget)
{
  return static_cast<const gchar *>(g_object_get_data(widget, "folvan-sbr-property"));
}

/* Connects notify::property of object to handler, for as long as widget lives. */
void follow(GObject *object, const gchar *property, GtkWidget *widget, GCallback handler)
{
  g_object_set_data_full(G_OBJECT(widget), "folvan-sbr-property", g_strdup(property), g_free);
  folvan::CharPtr signal(g_strconcat("notify::", property, nullptr));
  // With no flags set, the widget reaches the handler as its last argument, and the connection
  // goes away when the widget is finalized.
  g_signal_connect_object(object, signal.get(), handler, widget, GConnectFlags(0));
  // Only the bare pointer is stored, without a reference, so object must stay alive as long as the
  // widget can still emit its change signal.
  g_object_set_data(G_OBJECT(widget), "folvan-sbr-object", object);
}

GObject *object_of(gpointer widget)
{
  return G_OBJECT(g_object_get_data(G_OBJECT(widget), "folvan-sbr-object"));
}

// The enum value is used directly as the row index, so the enum must number its values 0, 1, 2 in
// table order: value 2 selects the third row appended by _folvan_sbr_combo_new.
void combo_sync(GObject *object, GParamSpec *, GtkWidget *combo)
{
  gint value = 0;
  g_object_get(object, property_of(G_OBJECT(combo)), &value, nullptr);
  if (gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) != value)
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), value);
}

void entry_sync(GObject *object, GParamSpec *, GtkWidget *entry)
{
  folvan::CharPtr text;
  g_object_get(object, property_of(G_OBJECT(entry)), text.out(), nullptr);
  // A null string counts as an empty entry. While the user types, the property has just received
  // this very text, so the entry is left alone.
  if (g_strcmp0(gtk_entry_get_text(GTK_ENTRY(entry)), text ? text.get() : "") != 0)
    gtk_entry_set_text(GTK_ENTRY(entry), text ? text.get() : "");
}

void check_sync(GObject *object, GParamSpec *, GtkWidget *check)
{
  gboolean value = FALSE;
  g_object_get(object, property_of(G_OBJECT(check)), &value, nullptr);
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)) != value)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), value);
}

void spin_sync(GObject *object, GParamSpec *, GtkWidget *spin)
{
  guint value = 0;
  g_object_get(object, property_of(G_OBJECT(spin)), &value, nullptr);
  if ((guint)gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)) != value)
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), value);
}

} // namespace

GtkWidget *_folvan_sbr_combo_new(GObject *object, const gchar *property)
{
  GParamSpec *pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), property);
  g_return_val_if_fail(pspec != NULL && G_IS_PARAM_SPEC_ENUM(pspec), NULL);
  GtkWidget *combo = gtk_combo_box_new_text();
  GEnumClass *klass = G_PARAM_SPEC_ENUM(pspec)->enum_class;
  for (guint i = 0; i < klass->n_values; i++)
    gtk_combo_box_append_text(GTK_COMBO_BOX(combo), _(klass->values[i].value_nick));
  follow(object, property, combo, G_CALLBACK(combo_sync));
  combo_sync(object, pspec, combo);
  g_signal_connect(combo, "changed", G_CALLBACK(+[](GtkComboBox *box, gpointer) {
                     const gint active = gtk_combo_box_get_active(box);
                     // Without an active row the index is -1, which must not reach the property.
                     if (active >= 0)
                       g_object_set(object_of(box), property_of(G_OBJECT(box)), active, nullptr);
                   }),
                   nullptr);
  return combo;
}

GtkWidget *_folvan_sbr_entry_new(GObject *object, const gchar *property)
{
  GtkWidget *entry = gtk_entry_new();
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  follow(object, property, entry, G_CALLBACK(entry_sync));
  entry_sync(object, nullptr, entry);
  g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEntry *e, gpointer) {
                     g_object_set(object_of(e), property_of(G_OBJECT(e)), gtk_entry_get_text(e),
                                  nullptr);
                   }),
                   nullptr);
  return entry;
}

GtkWidget *_folvan_sbr_check_new(GObject *object, const gchar *property, const gchar *label)
{
  GtkWidget *check = gtk_check_button_new_with_mnemonic(label);
  follow(object, property, check, G_CALLBACK(check_sync));
  check_sync(object, nullptr, check);
  g_signal_connect(check, "toggled", G_CALLBACK(+[](GtkToggleButton *b, gpointer) {
                     g_object_set(object_of(b), property_of(G_OBJECT(b)),
                                  gtk_toggle_button_get_active(b), nullptr);
                   }),
                   nullptr);
  return check;
}

GtkWidget *_folvan_sbr_spin_new(GObject *object, const gchar *property)
{
  // GTK clamps values to this range, so a property above 65535 could not be shown as it is.
  GtkWidget *spin = gtk_spin_button_new_with_range(0, G_MAXUINT16, 1);
  gtk_entry_set_width_chars(GTK_ENTRY(spin), 4);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(spin), TRUE);
  gtk_entry_set_activates_default(GTK_ENTRY(spin), TRUE);
  follow(object, property, spin, G_CALLBACK(spin_sync));
  spin_sync(object, nullptr, spin);
  g_signal_connect(spin, "value-changed", G_CALLBACK(+[](GtkSpinButton *s, gpointer) {
                     g_object_set(object_of(s), property_of(G_OBJECT(s)),
                                  (guint)gtk_spin_button_get_value_as_int(s), nullptr);
                   }),
                   nullptr);
  return spin;
}

void _folvan_sbr_set_invalid(GtkWidget *widget, gboolean invalid)
{
  if (invalid) {
    GdkColor back, text;
    gdk_color_parse("#ff6666", &back);
    gdk_color_parse("White", &text);
    gtk_widget_modify_base(widget, GTK_STATE_NORMAL, &back);
    gtk_widget_modify_text(widget, GTK_STATE_NORMAL, &text);
  } else {
    // A null colour removes the earlier override, so the theme's own colours return.
    gtk_widget_modify_base(widget, GTK_STATE_NORMAL, nullptr);
    gtk_widget_modify_text(widget, GTK_STATE_NORMAL, nullptr);
  }
}

// Without extra the widget also takes the last of the three columns: in row 2 it then spans
// columns 1 to 3. The final show_all covers the whole table, so it also affects widgets hidden in
// earlier rows.
void _folvan_sbr_table_row(GtkWidget *table, guint row, const gchar *label, GtkWidget *widget,
                           GtkWidget *extra)
{
  GtkWidget *text = gtk_label_new_with_mnemonic(label);
  gtk_misc_set_alignment(GTK_MISC(text), 1.0f, 0.5f);
  gtk_label_set_mnemonic_widget(GTK_LABEL(text), widget);
  gtk_table_attach(GTK_TABLE(table), text, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_table_attach(GTK_TABLE(table), widget, 1, extra != nullptr ? 2 : 3, row, row + 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  if (extra != nullptr)
    gtk_table_attach(GTK_TABLE(table), extra, 2, 3, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_widget_show_all(table);
}

void _folvan_sbr_values_init(GValue *values, GParamSpec **props, guint n_props)
{
  // GObject property ids start at 1, so slot 0 stays unused in both arrays. The slots must be
  // zero-filled beforehand, as g_value_init rejects a value that already has a type.
  for (guint id = 1; id < n_props; id++) {
    g_value_init(&values[id], props[id]->value_type);
    g_param_value_set_default(props[id], &values[id]);
  }
}

void _folvan_sbr_values_unset(GValue *values, guint n_props)
{
  for (guint id = 1; id < n_props; id++)
    if (G_IS_VALUE(&values[id]))
      g_value_unset(&values[id]);
}

// Returns TRUE only when the stored value changed; an equal value is neither stored nor notified.
gboolean _folvan_sbr_values_set(FolvanxRenamer *renamer, GValue *values, GParamSpec *pspec,
                                guint id, const GValue *value)
{
  if (g_param_values_cmp(pspec, &values[id], value) == 0)
    return FALSE;
  // The reset frees the old content but keeps the type that g_value_copy needs. The notification
  // comes last, so a handler that reads the property gets the new value.
  g_value_reset(&values[id]);
  g_value_copy(value, &values[id]);
  g_object_notify_by_pspec(G_OBJECT(renamer), pspec);
  return TRUE;
}

// Runs build once, when renamer first gets a parent. Call it before the widget is packed: if it
// already has a parent, the next parent-set may be its removal, which discards the stored pointer
// without calling it.
void _folvan_sbr_build_on_parent(GtkWidget *renamer, void (*build)(GtkWidget *renamer))
{
  g_object_set_data(G_OBJECT(renamer), "folvan-sbr-build", reinterpret_cast<gpointer>(build));
  g_signal_connect(renamer, "parent-set", G_CALLBACK(+[](GtkWidget *widget, GtkObject *, gpointer) {
                     auto build = reinterpret_cast<void (*)(GtkWidget *)>(
                         g_object_steal_data(G_OBJECT(widget), "folvan-sbr-build"));
                     if (build != nullptr && gtk_widget_get_parent(widget) != nullptr)
                       build(widget);
                   }),
                   nullptr);
}
