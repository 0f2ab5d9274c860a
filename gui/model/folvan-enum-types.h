#pragma once
// The enumerations of the user interface shared by the preferences, the folder model, the
// views and the dialogs. Registered types, so that they can type properties, be stored by
// their value names and be listed in declaration order by the dialogs that offer them.

#include <glib-object.h>

G_BEGIN_DECLS

typedef enum {
  FOLVAN_RENAMER_MODE_NAME,
  FOLVAN_RENAMER_MODE_SUFFIX,
  FOLVAN_RENAMER_MODE_BOTH,
} FolvanRenamerMode;

typedef enum {
  FOLVAN_DATE_STYLE_SIMPLE,
  FOLVAN_DATE_STYLE_SHORT,
  FOLVAN_DATE_STYLE_LONG,
  FOLVAN_DATE_STYLE_ISO,
} FolvanDateStyle;

/* Declared (and registered) with the metadata column between size and type, where the
 * details view shows it; its number comes last so the older columns keep theirs. */
typedef enum {
  FOLVAN_COLUMN_DATE_ACCESSED = 0,
  FOLVAN_COLUMN_DATE_MODIFIED = 1,
  FOLVAN_COLUMN_GROUP = 2,
  FOLVAN_COLUMN_MIME_TYPE = 3,
  FOLVAN_COLUMN_NAME = 4,
  FOLVAN_COLUMN_OWNER = 5,
  FOLVAN_COLUMN_PERMISSIONS = 6,
  FOLVAN_COLUMN_SIZE = 7,
  FOLVAN_COLUMN_METAINFO = 12,
  FOLVAN_COLUMN_TYPE = 8,
  FOLVAN_COLUMN_NONE = 9,
  FOLVAN_COLUMN_FILE = 10,
  FOLVAN_COLUMN_FILE_NAME = 11,
} FolvanColumn;

#define FOLVAN_N_VISIBLE_COLUMNS 10

typedef enum {
  FOLVAN_ICON_SIZE_SMALLEST = 16,
  FOLVAN_ICON_SIZE_SMALLER = 24,
  FOLVAN_ICON_SIZE_SMALL = 36,
  FOLVAN_ICON_SIZE_NORMAL = 48,
  FOLVAN_ICON_SIZE_LARGE = 64,
  FOLVAN_ICON_SIZE_LARGER = 96,
  FOLVAN_ICON_SIZE_LARGEST = 128,
  FOLVAN_ICON_SIZE_WAV = 256,
  FOLVAN_ICON_SIZE_WAV2 = 384,
  FOLVAN_ICON_SIZE_WAV3 = 512,
  FOLVAN_ICON_SIZE_WAV4 = 1024,
} FolvanIconSize;

typedef enum {
  FOLVAN_RECURSIVE_PERMISSIONS_ASK,
  FOLVAN_RECURSIVE_PERMISSIONS_ALWAYS,
  FOLVAN_RECURSIVE_PERMISSIONS_NEVER,
} FolvanRecursivePermissions;

typedef enum {
  FOLVAN_ZOOM_LEVEL_SMALLEST,
  FOLVAN_ZOOM_LEVEL_SMALLER,
  FOLVAN_ZOOM_LEVEL_SMALL,
  FOLVAN_ZOOM_LEVEL_NORMAL,
  FOLVAN_ZOOM_LEVEL_LARGE,
  FOLVAN_ZOOM_LEVEL_LARGER,
  FOLVAN_ZOOM_LEVEL_LARGEST,
  FOLVAN_ZOOM_LEVEL_WAV,
  FOLVAN_ZOOM_LEVEL_WAV2,
  FOLVAN_ZOOM_LEVEL_WAV3,
  FOLVAN_ZOOM_LEVEL_WAV4,
  FOLVAN_ZOOM_N_LEVELS,
} FolvanZoomLevel;

#define FOLVAN_TYPE_RENAMER_MODE (folvan_renamer_mode_get_type())
#define FOLVAN_TYPE_DATE_STYLE (folvan_date_style_get_type())
#define FOLVAN_TYPE_COLUMN (folvan_column_get_type())
#define FOLVAN_TYPE_ICON_SIZE (folvan_icon_size_get_type())
#define FOLVAN_TYPE_RECURSIVE_PERMISSIONS (folvan_recursive_permissions_get_type())
#define FOLVAN_TYPE_ZOOM_LEVEL (folvan_zoom_level_get_type())

GType folvan_renamer_mode_get_type(void) G_GNUC_CONST;
GType folvan_date_style_get_type(void) G_GNUC_CONST;
GType folvan_column_get_type(void) G_GNUC_CONST;
GType folvan_icon_size_get_type(void) G_GNUC_CONST;
GType folvan_recursive_permissions_get_type(void) G_GNUC_CONST;
/* Registering it also registers the value conversion zoom level -> icon size. */
GType folvan_zoom_level_get_type(void) G_GNUC_CONST;

/* The icon size of a (valid) zoom level. */
FolvanIconSize folvan_zoom_level_to_icon_size(FolvanZoomLevel zoom_level);
/* The smallest zoom level whose icon is at least size pixels (the largest level past 1024). */
FolvanZoomLevel folvan_icon_size_to_zoom_level(gint size);

G_END_DECLS
