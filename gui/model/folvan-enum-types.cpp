// The shared enumerations. The value tables are in declaration order, which is the order the
// dialogs list them and the order the text-to-enumeration conversion falls back along.

#include "gui/model/folvan-enum-types.h"

#include <glib/gi18n.h>

namespace
{

// Indexed by zoom level, so the entries must follow the order of FolvanZoomLevel. They must also
// ascend, because the search from size to level takes the first entry that is large enough.
constexpr gint kIconSizes[FOLVAN_ZOOM_N_LEVELS] = {
    FOLVAN_ICON_SIZE_SMALLEST, FOLVAN_ICON_SIZE_SMALLER, FOLVAN_ICON_SIZE_SMALL,
    FOLVAN_ICON_SIZE_NORMAL,   FOLVAN_ICON_SIZE_LARGE,   FOLVAN_ICON_SIZE_LARGER,
    FOLVAN_ICON_SIZE_LARGEST,  FOLVAN_ICON_SIZE_WAV,     FOLVAN_ICON_SIZE_WAV2,
    FOLVAN_ICON_SIZE_WAV3,     FOLVAN_ICON_SIZE_WAV4,
};

/* Registers an enumeration once; values must be a static, terminated table. */
GType register_enum(GType *type, const gchar *name, const GEnumValue *values)
{
  // One thread gets to register while others arriving at the same time wait for g_once_init_leave.
  // The variable must be static and start at 0, which means not registered yet.
  if (g_once_init_enter(type)) {
    // GLib keeps the pointer to values without copying the table, hence the static arrays in the
    // callers.
    GType id = g_enum_register_static(g_intern_static_string(name), values);
    g_once_init_leave(type, id);
  }
  return *type;
}

// Converts through the size table, so level 4 (large) becomes 64. An out-of-range level quietly
// becomes the normal size, 48, where folvan_zoom_level_to_icon_size logs a critical message.
void transform_zoom_level_to_icon_size(const GValue *src, GValue *dst)
{
  gint level = g_value_get_enum(src);
  if (level < 0 || level >= FOLVAN_ZOOM_N_LEVELS)
    level = FOLVAN_ZOOM_LEVEL_NORMAL;
  g_value_set_enum(dst, kIconSizes[level]);
}

} // namespace

// The last table entry is recognised by its null name and not by its number, since 0 is also the
// value of a real mode. The same holds for the other tables here.
GType folvan_renamer_mode_get_type(void)
{
  static GType type = 0;
  /* The nicks are the labels of the renamer's mode chooser. */
  static const GEnumValue values[] = {
      {FOLVAN_RENAMER_MODE_NAME, "FOLVAN_RENAMER_MODE_NAME", N_("Name only")},
      {FOLVAN_RENAMER_MODE_SUFFIX, "FOLVAN_RENAMER_MODE_SUFFIX", N_("Suffix only")},
      {FOLVAN_RENAMER_MODE_BOTH, "FOLVAN_RENAMER_MODE_BOTH", N_("Name and Suffix")},
      {0, nullptr, nullptr},
  };
  return register_enum(&type, "FolvanRenamerMode", values);
}

// These nicks are plain identifiers and not marked for translation, unlike those of the renamer
// modes and the columns.
GType folvan_date_style_get_type(void)
{
  static GType type = 0;
  static const GEnumValue values[] = {
      {FOLVAN_DATE_STYLE_SIMPLE, "FOLVAN_DATE_STYLE_SIMPLE", "simple"},
      {FOLVAN_DATE_STYLE_SHORT, "FOLVAN_DATE_STYLE_SHORT", "short"},
      {FOLVAN_DATE_STYLE_LONG, "FOLVAN_DATE_STYLE_LONG", "long"},
      {FOLVAN_DATE_STYLE_ISO, "FOLVAN_DATE_STYLE_ISO", "iso"},
      {0, nullptr, nullptr},
  };
  return register_enum(&type, "FolvanDateStyle", values);
}

// Table order differs from numeric order: METAINFO (12) stands between SIZE (7) and TYPE (8). An
// index into the class's values is therefore not a column number, and lookups should go through
// g_enum_get_value. The column model stores the value names in the preferences, so a renamed one
// would no longer be recognised in saved settings.
GType folvan_column_get_type(void)
{
  static GType type = 0;
  /* The nicks are the column titles. */
  static const GEnumValue values[] = {
      {FOLVAN_COLUMN_DATE_ACCESSED, "FOLVAN_COLUMN_DATE_ACCESSED", N_("Date Accessed")},
      {FOLVAN_COLUMN_DATE_MODIFIED, "FOLVAN_COLUMN_DATE_MODIFIED", N_("Date Modified")},
      {FOLVAN_COLUMN_GROUP, "FOLVAN_COLUMN_GROUP", N_("Group")},
      {FOLVAN_COLUMN_MIME_TYPE, "FOLVAN_COLUMN_MIME_TYPE", N_("MIME Type")},
      {FOLVAN_COLUMN_NAME, "FOLVAN_COLUMN_NAME", N_("Name")},
      {FOLVAN_COLUMN_OWNER, "FOLVAN_COLUMN_OWNER", N_("Owner")},
      {FOLVAN_COLUMN_PERMISSIONS, "FOLVAN_COLUMN_PERMISSIONS", N_("Permissions")},
      {FOLVAN_COLUMN_SIZE, "FOLVAN_COLUMN_SIZE", N_("Size")},
      {FOLVAN_COLUMN_METAINFO, "FOLVAN_COLUMN_METAINFO", N_("MetaInfo")},
      {FOLVAN_COLUMN_TYPE, "FOLVAN_COLUMN_TYPE", N_("Type")},
      {FOLVAN_COLUMN_NONE, "FOLVAN_COLUMN_NONE", N_("Natural Order")},
      {FOLVAN_COLUMN_FILE, "FOLVAN_COLUMN_FILE", N_("File")},
      {FOLVAN_COLUMN_FILE_NAME, "FOLVAN_COLUMN_FILE_NAME", N_("File Name")},
      {0, nullptr, nullptr},
  };
  return register_enum(&type, "FolvanColumn", values);
}

// The values are pixel sizes with gaps between them, so a size such as 50 has no entry here. A new
// size also needs a place in the size table and a matching zoom level.
GType folvan_icon_size_get_type(void)
{
  static GType type = 0;
  static const GEnumValue values[] = {
      {FOLVAN_ICON_SIZE_SMALLEST, "FOLVAN_ICON_SIZE_SMALLEST", "smallest"},
      {FOLVAN_ICON_SIZE_SMALLER, "FOLVAN_ICON_SIZE_SMALLER", "smaller"},
      {FOLVAN_ICON_SIZE_SMALL, "FOLVAN_ICON_SIZE_SMALL", "small"},
      {FOLVAN_ICON_SIZE_NORMAL, "FOLVAN_ICON_SIZE_NORMAL", "normal"},
      {FOLVAN_ICON_SIZE_LARGE, "FOLVAN_ICON_SIZE_LARGE", "large"},
      {FOLVAN_ICON_SIZE_LARGER, "FOLVAN_ICON_SIZE_LARGER", "larger"},
      {FOLVAN_ICON_SIZE_LARGEST, "FOLVAN_ICON_SIZE_LARGEST", "largest"},
      {FOLVAN_ICON_SIZE_WAV, "FOLVAN_ICON_SIZE_WAV", "wav"},
      {FOLVAN_ICON_SIZE_WAV2, "FOLVAN_ICON_SIZE_WAV2", "wav2"},
      {FOLVAN_ICON_SIZE_WAV3, "FOLVAN_ICON_SIZE_WAV3", "wav3"},
      {FOLVAN_ICON_SIZE_WAV4, "FOLVAN_ICON_SIZE_WAV4", "wav4"},
      {0, nullptr, nullptr},
  };
  return register_enum(&type, "FolvanIconSize", values);
}

// ASK is the first entry and has the value 0.
GType folvan_recursive_permissions_get_type(void)
{
  static GType type = 0;
  static const GEnumValue values[] = {
      {FOLVAN_RECURSIVE_PERMISSIONS_ASK, "FOLVAN_RECURSIVE_PERMISSIONS_ASK", "ask"},
      {FOLVAN_RECURSIVE_PERMISSIONS_ALWAYS, "FOLVAN_RECURSIVE_PERMISSIONS_ALWAYS", "always"},
      {FOLVAN_RECURSIVE_PERMISSIONS_NEVER, "FOLVAN_RECURSIVE_PERMISSIONS_NEVER", "never"},
      {0, nullptr, nullptr},
  };
  return register_enum(&type, "FolvanRecursivePermissions", values);
}

// Does its own one-time registration instead of calling register_enum, because the conversion has
// to be installed in the same guarded step. FOLVAN_ZOOM_N_LEVELS is a count and not a level, so it
// is left out of the table.
GType folvan_zoom_level_get_type(void)
{
  static GType type = 0;
  static const GEnumValue values[] = {
      {FOLVAN_ZOOM_LEVEL_SMALLEST, "FOLVAN_ZOOM_LEVEL_SMALLEST", "smallest"},
      {FOLVAN_ZOOM_LEVEL_SMALLER, "FOLVAN_ZOOM_LEVEL_SMALLER", "smaller"},
      {FOLVAN_ZOOM_LEVEL_SMALL, "FOLVAN_ZOOM_LEVEL_SMALL", "small"},
      {FOLVAN_ZOOM_LEVEL_NORMAL, "FOLVAN_ZOOM_LEVEL_NORMAL", "normal"},
      {FOLVAN_ZOOM_LEVEL_LARGE, "FOLVAN_ZOOM_LEVEL_LARGE", "large"},
      {FOLVAN_ZOOM_LEVEL_LARGER, "FOLVAN_ZOOM_LEVEL_LARGER", "larger"},
      {FOLVAN_ZOOM_LEVEL_LARGEST, "FOLVAN_ZOOM_LEVEL_LARGEST", "largest"},
      {FOLVAN_ZOOM_LEVEL_WAV, "FOLVAN_ZOOM_LEVEL_WAV", "wav"},
      {FOLVAN_ZOOM_LEVEL_WAV2, "FOLVAN_ZOOM_LEVEL_WAV2", "wav2"},
      {FOLVAN_ZOOM_LEVEL_WAV3, "FOLVAN_ZOOM_LEVEL_WAV3", "wav3"},
      {FOLVAN_ZOOM_LEVEL_WAV4, "FOLVAN_ZOOM_LEVEL_WAV4", "wav4"},
      {0, nullptr, nullptr},
  };
  if (g_once_init_enter(&type)) {
    GType id = g_enum_register_static(g_intern_static_string("FolvanZoomLevel"), values);
    /* Lets a view's zoom level drive the size property of its icon renderer. */
    g_value_register_transform_func(id, folvan_icon_size_get_type(),
                                    transform_zoom_level_to_icon_size);
    // Publishing the type comes last: no other thread can obtain it before the conversion to icon
    // sizes is in place.
    g_once_init_leave(&type, id);
  }
  return type;
}

// Level 5 (larger) gives 96. A level outside the table logs a critical message and gives the
// normal size instead of reading past the array.
FolvanIconSize folvan_zoom_level_to_icon_size(FolvanZoomLevel zoom_level)
{
  g_return_val_if_fail(zoom_level >= 0 && zoom_level < FOLVAN_ZOOM_N_LEVELS,
                       FOLVAN_ICON_SIZE_NORMAL);
  return (FolvanIconSize)kIconSizes[zoom_level];
}

FolvanZoomLevel folvan_icon_size_to_zoom_level(gint size)
{
  // Sizes up to 16 end here, zero and negative ones included.
  if (size <= kIconSizes[0])
    return FOLVAN_ZOOM_LEVEL_SMALLEST;
  // The first entry not below size wins because the table ascends: 48 gives normal exactly, while
  // 50 passes over 48 and gives large (64). A size taken from the table thus converts back to its
  // own level.
  for (gint level = 1; level < FOLVAN_ZOOM_N_LEVELS; level++)
    if (kIconSizes[level] >= size)
      return (FolvanZoomLevel)level;
  // Reached only for sizes above 1024, where no level is big enough.
  return FOLVAN_ZOOM_LEVEL_WAV4;
}
