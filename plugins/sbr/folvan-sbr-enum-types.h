/*
 * Gives the renamers' choices a GType each, so that they can be held in GValues, described by enum
 * param specs and offered in combo boxes. folvan_sbr_register_enum_types has to run before a
 * renamer class is initialised, because class_init passes these types to g_param_spec_enum.
 */
#pragma once
// The enumerations of the built-in renamers' settings.

#include <glib-object.h>

#include "folvanx/folvanx-provider-plugin.h"

G_BEGIN_DECLS

typedef enum {
  FOLVAN_SBR_OFFSET_MODE_LEFT,
  FOLVAN_SBR_OFFSET_MODE_RIGHT,
} FolvanSbrOffsetMode;

typedef enum {
  FOLVAN_SBR_CASE_RENAMER_MODE_LOWER,
  FOLVAN_SBR_CASE_RENAMER_MODE_UPPER,
  FOLVAN_SBR_CASE_RENAMER_MODE_CAMEL,
} FolvanSbrCaseRenamerMode;

typedef enum {
  FOLVAN_SBR_INSERT_MODE_INSERT,
  FOLVAN_SBR_INSERT_MODE_OVERWRITE,
} FolvanSbrInsertMode;

// number_text uses the first four values as an index into its table of formats, so they must stay
// in this order, starting at 0. ABC is handled before that lookup and has no format.
typedef enum {
  FOLVAN_SBR_NUMBER_MODE_123,
  FOLVAN_SBR_NUMBER_MODE_010203,
  FOLVAN_SBR_NUMBER_MODE_001002003,
  FOLVAN_SBR_NUMBER_MODE_000100020003,
  FOLVAN_SBR_NUMBER_MODE_ABC,
} FolvanSbrNumberMode;

// The letters give the order of the parts: O is the old name, T the text, N the number.
typedef enum {
  FOLVAN_SBR_TEXT_MODE_OTN,
  FOLVAN_SBR_TEXT_MODE_NTO,
  FOLVAN_SBR_TEXT_MODE_TN,
  FOLVAN_SBR_TEXT_MODE_NT,
} FolvanSbrTextMode;

typedef enum {
  FOLVAN_SBR_DATE_MODE_NOW,
  FOLVAN_SBR_DATE_MODE_ATIME,
  FOLVAN_SBR_DATE_MODE_MTIME,
} FolvanSbrDateMode;

/* Registered with the extension's module by folvan_sbr_register_enum_types. */
GType folvan_sbr_offset_mode_get_type(void);
GType folvan_sbr_case_renamer_mode_get_type(void);
GType folvan_sbr_insert_mode_get_type(void);
GType folvan_sbr_number_mode_get_type(void);
GType folvan_sbr_text_mode_get_type(void);
GType folvan_sbr_date_mode_get_type(void);
#define FOLVAN_SBR_TYPE_OFFSET_MODE (folvan_sbr_offset_mode_get_type())
#define FOLVAN_SBR_TYPE_CASE_RENAMER_MODE (folvan_sbr_case_renamer_mode_get_type())
#define FOLVAN_SBR_TYPE_INSERT_MODE (folvan_sbr_insert_mode_get_type())
#define FOLVAN_SBR_TYPE_NUMBER_MODE (folvan_sbr_number_mode_get_type())
#define FOLVAN_SBR_TYPE_TEXT_MODE (folvan_sbr_text_mode_get_type())
#define FOLVAN_SBR_TYPE_DATE_MODE (folvan_sbr_date_mode_get_type())

void folvan_sbr_register_enum_types(FolvanxProviderPlugin *plugin);

G_END_DECLS
