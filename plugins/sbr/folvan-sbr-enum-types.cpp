// The built-in renamers' enumerations; the nicks are the texts of their combo boxes.

#include "plugins/sbr/folvan-sbr-enum-types.h"

#include <glib/gi18n-lib.h>

namespace
{

// Registers the renamers' enumerations as GObject types and keeps their ids for the getters.
// folvan_sbr_register_enum_types passes one value table per enumeration to the plugin and stores
// each returned id in a variable here. The getters only read these variables and register nothing
// themselves, so they return 0 until that function has run. It must therefore come before any
// class whose properties use these types, such as the date renamer with its mode and offset-mode.
GType offset_mode_type, case_mode_type, insert_mode_type, number_mode_type, text_mode_type,
    date_mode_type;

} // namespace

GType folvan_sbr_offset_mode_get_type(void) { return offset_mode_type; }
GType folvan_sbr_case_renamer_mode_get_type(void) { return case_mode_type; }
GType folvan_sbr_insert_mode_get_type(void) { return insert_mode_type; }
GType folvan_sbr_number_mode_get_type(void) { return number_mode_type; }
GType folvan_sbr_text_mode_get_type(void) { return text_mode_type; }
GType folvan_sbr_date_mode_get_type(void) { return date_mode_type; }

void folvan_sbr_register_enum_types(FolvanxProviderPlugin *plugin)
{
  // The tables are static because a GObject enum type refers to its value table instead of copying
  // it. The last entry is recognised by its NULL name, not by its 0, which a real value may also
  // have. N_() only marks a text for translation, so the nick stays untranslated and has to be
  // translated where it is shown.
  static const GEnumValue offset_modes[] = {
      {FOLVAN_SBR_OFFSET_MODE_LEFT, "FOLVAN_SBR_OFFSET_MODE_LEFT", N_("From the front (left)")},
      {FOLVAN_SBR_OFFSET_MODE_RIGHT, "FOLVAN_SBR_OFFSET_MODE_RIGHT", N_("From the back (right)")},
      {0, nullptr, nullptr}};
  // The case renamer handles upper and camel by name and lowers the text for any other value, so a
  // mode added here needs its own case there. Camel turns "hello WORLD" into "Hello World".
  static const GEnumValue case_modes[] = {
      {FOLVAN_SBR_CASE_RENAMER_MODE_LOWER, "FOLVAN_SBR_CASE_RENAMER_MODE_LOWER", N_("lowercase")},
      {FOLVAN_SBR_CASE_RENAMER_MODE_UPPER, "FOLVAN_SBR_CASE_RENAMER_MODE_UPPER", N_("UPPERCASE")},
      {FOLVAN_SBR_CASE_RENAMER_MODE_CAMEL, "FOLVAN_SBR_CASE_RENAMER_MODE_CAMEL", N_("Camelcase")},
      {0, nullptr, nullptr}};
  static const GEnumValue insert_modes[] = {
      {FOLVAN_SBR_INSERT_MODE_INSERT, "FOLVAN_SBR_INSERT_MODE_INSERT", N_("Insert")},
      {FOLVAN_SBR_INSERT_MODE_OVERWRITE, "FOLVAN_SBR_INSERT_MODE_OVERWRITE", N_("Overwrite")},
      {0, nullptr, nullptr}};
  static const GEnumValue number_modes[] = {
      {FOLVAN_SBR_NUMBER_MODE_123, "FOLVAN_SBR_NUMBER_MODE_123", N_("1, 2, 3, ...")},
      {FOLVAN_SBR_NUMBER_MODE_010203, "FOLVAN_SBR_NUMBER_MODE_010203", N_("01, 02, 03, ...")},
      {FOLVAN_SBR_NUMBER_MODE_001002003, "FOLVAN_SBR_NUMBER_MODE_001002003",
       N_("001, 002, 003, ...")},
      {FOLVAN_SBR_NUMBER_MODE_000100020003, "FOLVAN_SBR_NUMBER_MODE_000100020003",
       N_("0001, 0002, 0003, ...")},
      {FOLVAN_SBR_NUMBER_MODE_ABC, "FOLVAN_SBR_NUMBER_MODE_ABC", N_("a, b, c, d, ...")},
      {0, nullptr, nullptr}};
  static const GEnumValue text_modes[] = {
      {FOLVAN_SBR_TEXT_MODE_OTN, "FOLVAN_SBR_TEXT_MODE_OTN", N_("Old Name - Text - Number")},
      {FOLVAN_SBR_TEXT_MODE_NTO, "FOLVAN_SBR_TEXT_MODE_NTO", N_("Number - Text - Old Name")},
      {FOLVAN_SBR_TEXT_MODE_TN, "FOLVAN_SBR_TEXT_MODE_TN", N_("Text - Number")},
      {FOLVAN_SBR_TEXT_MODE_NT, "FOLVAN_SBR_TEXT_MODE_NT", N_("Number - Text")},
      {0, nullptr, nullptr}};
  // date_process tests for the first two and takes the modification time for the rest, so a
  // further mode would act as that until it is handled there.
  static const GEnumValue date_modes[] = {
      {FOLVAN_SBR_DATE_MODE_NOW, "FOLVAN_SBR_DATE_MODE_NOW", N_("Current")},
      {FOLVAN_SBR_DATE_MODE_ATIME, "FOLVAN_SBR_DATE_MODE_ATIME", N_("Date Accessed")},
      {FOLVAN_SBR_DATE_MODE_MTIME, "FOLVAN_SBR_DATE_MODE_MTIME", N_("Date Modified")},
      {0, nullptr, nullptr}};
  // GObject type names are shared by the whole process, so each of these strings must stay unique.
  offset_mode_type = folvanx_provider_plugin_register_enum(plugin, "FolvanSbrOffsetMode", offset_modes);
  case_mode_type =
      folvanx_provider_plugin_register_enum(plugin, "FolvanSbrCaseRenamerMode", case_modes);
  insert_mode_type = folvanx_provider_plugin_register_enum(plugin, "FolvanSbrInsertMode", insert_modes);
  number_mode_type = folvanx_provider_plugin_register_enum(plugin, "FolvanSbrNumberMode", number_modes);
  text_mode_type = folvanx_provider_plugin_register_enum(plugin, "FolvanSbrTextMode", text_modes);
  date_mode_type = folvanx_provider_plugin_register_enum(plugin, "FolvanSbrDateMode", date_modes);
}
