#pragma once
// Shared by the built-in renamers: type registration with the extension's module, the
// settings widgets bound to a renamer's properties, and character positions.

#include <gtk/gtk.h>

#include "folvanx/folvanx-provider-plugin.h"
#include "folvanx/folvanx-renamer.h"
#include "plugins/sbr/folvan-sbr-enum-types.h"

/* A type registered with the extension's module (see FOLVANX_DEFINE_PLUGIN_TYPE). */
#define FOLVAN_SBR_DEFINE_TYPE(TypeName, type_name, PARENT_TYPE)                                  \
  FOLVANX_DEFINE_PLUGIN_TYPE(TypeName, type_name, PARENT_TYPE, GTypeFlags(0))

/* A combo box of the nicks of property's enumeration (translated), kept equal to it. */
GtkWidget *_folvan_sbr_combo_new(GObject *object, const gchar *property);
/* An entry kept equal to a string property. */
GtkWidget *_folvan_sbr_entry_new(GObject *object, const gchar *property);
/* A check button with a mnemonic label kept equal to a boolean property. */
GtkWidget *_folvan_sbr_check_new(GObject *object, const gchar *property, const gchar *label);
/* A spin button kept equal to an unsigned property. */
GtkWidget *_folvan_sbr_spin_new(GObject *object, const gchar *property);
/* Draws widget (an entry or spin button) as invalid: white on light red, or normal again. */
void _folvan_sbr_set_invalid(GtkWidget *widget, gboolean invalid);
/* A row of the settings table: a mnemonic label for widget, then widget. */
void _folvan_sbr_table_row(GtkWidget *table, guint row, const gchar *label, GtkWidget *widget,
                           GtkWidget *extra = nullptr);

/* The character position of offset in a text of length characters: from the front it is the
 * offset, from the back the length minus the offset as an unsigned number, so an offset past
 * the front gives a position past every text. */
static inline guint _folvan_sbr_position(guint length, guint offset, FolvanSbrOffsetMode mode)
{
  return mode == FOLVAN_SBR_OFFSET_MODE_LEFT ? offset : length - offset;
}

/* Renamer types (each file defines one). */
#define FOLVAN_SBR_DECLARE(type_name)                                                              \
  GType type_name##_get_type(void);                                                                \
  void type_name##_register_type(FolvanxProviderPlugin *plugin)
FOLVAN_SBR_DECLARE(folvan_sbr_case_renamer);
FOLVAN_SBR_DECLARE(folvan_sbr_date_renamer);
FOLVAN_SBR_DECLARE(folvan_sbr_insert_renamer);
FOLVAN_SBR_DECLARE(folvan_sbr_number_renamer);
FOLVAN_SBR_DECLARE(folvan_sbr_remove_renamer);
FOLVAN_SBR_DECLARE(folvan_sbr_replace_renamer);
FOLVAN_SBR_DECLARE(folvan_sbr_provider);

/* Settings kept as one value per property id (1..n_props-1), initialised to the defaults. */
void _folvan_sbr_values_init(GValue *values, GParamSpec **props, guint n_props);
void _folvan_sbr_values_unset(GValue *values, guint n_props);
/* Stores value in slot id; whether it differed (the property is then notified). */
gboolean _folvan_sbr_values_set(FolvanxRenamer *renamer, GValue *values, GParamSpec *pspec,
                                guint id, const GValue *value);

/* The property handlers and finalize of a renamer whose settings are its "values" array of
 * N_PROPS slots (the unit's own enum): a changed setting notifies and asks for new names. */
#define FOLVAN_SBR_DEFINE_VALUE_HANDLERS(TypeName, type_name)                                     \
  static void type_name##_get_property(GObject *object, guint id, GValue *value,                \
                                       GParamSpec *pspec)                                        \
  {                                                                                              \
    if (id > 0 && id < N_PROPS)                                                                  \
      g_value_copy(&reinterpret_cast<TypeName *>(object)->values[id], value);                    \
    else                                                                                         \
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);                                      \
  }                                                                                              \
  static void type_name##_set_property(GObject *object, guint id, const GValue *value,          \
                                       GParamSpec *pspec)                                        \
  {                                                                                              \
    if (id > 0 && id < N_PROPS) {                                                                \
      if (_folvan_sbr_values_set(FOLVANX_RENAMER(object),                                        \
                                 reinterpret_cast<TypeName *>(object)->values, pspec, id, value)) \
        folvanx_renamer_changed(FOLVANX_RENAMER(object));                                        \
    } else                                                                                       \
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);                                      \
  }                                                                                              \
  static void type_name##_finalize(GObject *object)                                              \
  {                                                                                              \
    _folvan_sbr_values_unset(reinterpret_cast<TypeName *>(object)->values, N_PROPS);             \
    G_OBJECT_CLASS(type_name##_parent_class)->finalize(object);                                  \
  }
/* Builds the settings panel of renamer with build when it is first put into a window: a
 * renamer used without one (the command-line client, without a display) makes no widgets. */
void _folvan_sbr_build_on_parent(GtkWidget *renamer, void (*build)(GtkWidget *renamer));
