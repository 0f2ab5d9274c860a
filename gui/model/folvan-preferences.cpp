// The preferences store. Every setting is a property whose nick is its key in the group
// "Configuration" of "Folvan/folvanrc". Changes are written back from a low-priority idle
// callback, so a burst of changes (a pane being dragged) costs one write; changes made by
// another process arrive through the file-system monitor and are loaded the same way.

#include "gui/model/folvan-preferences.h"

#include <gtk/gtk.h>
#include <cerrno>

#include "base/folvan-owned.h"
#include "gui/model/folvan-enum-types.h"
#include "pexa/pexa-rc.h"
#include "pexa/pexa-resource.h"
#include "vfs/io/folvan-vfs-monitor.h"
#include "vfs/core/folvan-vfs-path.h"

namespace
{

// load, store and start_watching all name the file through this one constant, so the file that is
// read, the file that is written and the file that is watched cannot drift apart.
constexpr const gchar *kRcName = "Folvan/folvanrc";
constexpr const gchar *kGroup = "Configuration";
/* Notified on real changes only, so a reload of an unchanged file wakes no bound widget. */
constexpr GParamFlags kFlags =
    GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);

// An id is at once the index into props, the index into values and the bit number in changed, so
// PROP_LAST_SHOW_HIDDEN is slot 11 and bit 11. GObject reserves 0, which is why every loop starts
// at 1. The rc file holds nicks, never these numbers, so entries may be reordered as long as
// N_PROPERTIES stays last.
enum {
  PROP_0,
  PROP_DEFAULT_VIEW,
  PROP_LAST_COMPACT_VIEW_ZOOM_LEVEL,
  PROP_LAST_DETAILS_VIEW_COLUMN_ORDER,
  PROP_LAST_DETAILS_VIEW_COLUMN_WIDTHS,
  PROP_LAST_DETAILS_VIEW_FIXED_COLUMNS,
  PROP_LAST_DETAILS_VIEW_VISIBLE_COLUMNS,
  PROP_LAST_DETAILS_VIEW_ZOOM_LEVEL,
  PROP_LAST_ICON_VIEW_ZOOM_LEVEL,
  PROP_LAST_LOCATION_BAR,
  PROP_LAST_SEPARATOR_POSITION,
  PROP_LAST_SHOW_HIDDEN,
  PROP_LAST_SIDE_PANE,
  PROP_LAST_SORT_COLUMN,
  PROP_LAST_SORT_ORDER,
  PROP_LAST_STATUSBAR_VISIBLE,
  PROP_LAST_VIEW,
  PROP_LAST_WINDOW_HEIGHT,
  PROP_LAST_WINDOW_WIDTH,
  PROP_MISC_VOLUME_MANAGEMENT,
  PROP_MISC_CASE_SENSITIVE,
  PROP_MISC_DATE_STYLE,
  PROP_MISC_FOLDERS_FIRST,
  PROP_MISC_HORIZONTAL_WHEEL_NAVIGATES,
  PROP_MISC_RECURSIVE_PERMISSIONS,
  PROP_MISC_REMEMBER_GEOMETRY,
  PROP_MISC_SHOW_ABOUT_TEMPLATES,
  PROP_MISC_SHOW_THUMBNAILS,
  PROP_MISC_SINGLE_CLICK,
  PROP_MISC_SINGLE_CLICK_TIMEOUT,
  PROP_MISC_TEXT_BESIDE_ICONS,
  PROP_SHORTCUTS_ICON_EMBLEMS,
  PROP_SHORTCUTS_ICON_SIZE,
  PROP_TREE_ICON_EMBLEMS,
  PROP_TREE_ICON_SIZE,
  PROP_ALWAYS_NEW_WINDOW,
  PROP_IN_NEW_PROCESS,
  PROP_SHOW_TOOLBAR,
  PROP_ROX_BACKSPACE,
  PROP_MOUSEUP_MENU,
  PROP_SANE_WHEEL_ZOOM,
  PROP_SHOW_BUTTONS_LOCATION_BAR,
  PROP_SHOW_ENTRY_LOCATION_BAR,
  PROP_LAST_THUMBNAILS_VIEW_ZOOM_LEVEL,
  N_PROPERTIES
};

// The highest id is N_PROPERTIES - 1, so a count of 64 still ends at 1 << 63, the last bit of a
// guint64; shifting any further would be undefined.
static_assert(N_PROPERTIES <= 64, "one bit of FolvanPreferences.changed per property");

} // namespace

struct _FolvanPreferences {
  GObject parent;
  // Instance memory starts zeroed, which G_IS_VALUE reports as no value. Readers then take the
  // default from the param spec, so the slots need no filling at construction.
  GValue values[N_PROPERTIES]; /* owned; unset until the property is first set */
  guint64 changed; /* bit per property set here since the last store: these win over the file */
  // TRUE while texts from the file pass through set_property. Values set in that time neither mark
  // a bit in changed nor queue a store; otherwise each load would count as a change made here and
  // be written straight back.
  gboolean loading;
  // Main loop source of the queued reload, 0 when none is queued.
  guint reload_idle_id;
  // Source of the queued store, 0 when none is queued. Flush and dispose also take a nonzero id as
  // the sign that there is something to write.
  guint store_idle_id;
  FolvanVfsMonitor *monitor;      /* owned reference */
  FolvanVfsMonitorHandle *handle; /* owned by the monitor; NULL when not watching */
};

struct _FolvanPreferencesClass {
  GObjectClass parent_class;
};

G_DEFINE_TYPE(FolvanPreferences, folvan_preferences, G_TYPE_OBJECT)

namespace
{

// Filled once by class_init; slot 0 stays NULL. load and store walk this table for each setting's
// nick and value type, so a setting added to the enum needs a spec here as well.
GParamSpec *props[N_PROPERTIES];
// GObject resets it to NULL when the last reference goes, so the next folvan_preferences_get
// builds a fresh object instead of handing out a dead one.
FolvanPreferences *shared_preferences; /* weak pointer */

void schedule_store(FolvanPreferences *preferences);
void start_watching(FolvanPreferences *preferences);
void stop_watching(FolvanPreferences *preferences);

/* Sets the property from its rc text as a load does; FALSE when its type has no conversion. */
bool set_from_text(FolvanPreferences *preferences, GParamSpec *pspec, const gchar *text)
{
  GValue src = G_VALUE_INIT;
  g_value_init(&src, G_TYPE_STRING);
  // Only borrows the text. That is enough, because set_property keeps its own duplicate made by
  // g_value_copy.
  g_value_set_static_string(&src, text);
  bool converted = true;
  if (pspec->value_type == G_TYPE_STRING) {
    // Conversions below look for a transform from text to the property's type. GLib also tries
    // parent types, so an enum property is served by the one function registered for G_TYPE_ENUM.
    // If folvan_preferences_register_transformations has not run, non-string settings end in the
    // last branch and load logs each one it finds in the file.
    g_object_set_property(G_OBJECT(preferences), pspec->name, &src);
  } else if (g_value_type_transformable(G_TYPE_STRING, pspec->value_type)) {
    GValue dst = G_VALUE_INIT;
    g_value_init(&dst, pspec->value_type);
    if (g_value_transform(&src, &dst)) {
      /* A hand-edited number out of range is clamped rather than refused. */
      g_param_value_validate(pspec, &dst);
      // Goes through the property rather than straight into values, so an equal value stays silent
      // and a different one notifies.
      g_object_set_property(G_OBJECT(preferences), pspec->name, &dst);
    }
    g_value_unset(&dst);
  } else {
    converted = false;
  }
  g_value_unset(&src);
  return converted;
}

/* Reads the rc file into the properties; change notifications are announced together. */
void load(FolvanPreferences *preferences)
{
  PexaRc *rc = pexa_rc_config_open(PEXA_RESOURCE_CONFIG, kRcName, TRUE);
  if (rc == nullptr) {
    g_warning("Failed to load folvan preferences.");
    // Nothing has been frozen or flagged yet, so leaving here needs no cleanup; the properties
    // keep their earlier values or defaults.
    return;
  }
  g_object_freeze_notify(G_OBJECT(preferences));
  pexa_rc_set_group(rc, kGroup);
  preferences->loading = TRUE;

  for (guint id = 1; id < N_PROPERTIES; id++) {
    GParamSpec *pspec = props[id];
    /* A change not yet stored is newer than the file. */
    if ((preferences->changed & (G_GUINT64_CONSTANT(1) << id)))
      continue;
    // A key absent from the file gives NULL and is passed over: the property keeps its present
    // value and is not reset to the default.
    const gchar *text = pexa_rc_read_entry(rc, g_param_spec_get_nick(pspec), nullptr);
    if (text != nullptr && !set_from_text(preferences, pspec, text))
      g_warning("Failed to load property \"%s\"", pspec->name);
  }

  // Cleared before the thaw because the thaw runs the notify handlers. A property that such a
  // handler sets is then recorded as a change made here and gets stored.
  preferences->loading = FALSE;
  pexa_rc_close(rc);
  g_object_thaw_notify(G_OBJECT(preferences));
}

/* The text form of a property's current value (its default when never set), or NULL. */
gchar *stored_text(FolvanPreferences *preferences, guint id)
{
  GParamSpec *pspec = props[id];
  GValue value = G_VALUE_INIT;
  g_value_init(&value, pspec->value_type);
  /* Read directly: the last store runs while the object is being disposed. */
  if (G_IS_VALUE(&preferences->values[id]))
    g_value_copy(&preferences->values[id], &value);
  else
    g_param_value_set_default(pspec, &value);
  GValue text = G_VALUE_INIT;
  g_value_init(&text, G_TYPE_STRING);
  // GLib writes booleans as TRUE or FALSE, numbers in decimal and enums by their full value name,
  // such as GTK_SORT_ASCENDING. The transforms from text further down read these same forms. A
  // string property holding NULL gives NULL, and store then writes no entry for it.
  gchar *result = g_value_transform(&value, &text) ? g_value_dup_string(&text) : nullptr;
  g_value_unset(&text);
  g_value_unset(&value);
  return result;
}

/* Writes the properties changed here into the per-user rc file and keeps every other entry as
 * another process may have written it since we loaded: the file is locked and read again first.
 * Entries missing from it get our values (defaults for those never set). With adopt, the
 * entries taken from the file are also loaded into the properties. */
gboolean store(FolvanPreferences *preferences, bool adopt, GError **error)
{
  folvan::ErrorPtr err;
  PexaRc *rc = pexa_rc_config_open_for_writing(PEXA_RESOURCE_CONFIG, kRcName, err.out());
  if (rc == nullptr) {
    g_warning("Failed to store folvan preferences.");
    // With a NULL error, as the idle callback and dispose pass, this just frees the error and the
    // log line is the only report. The watch has not been stopped at this point, so it needs no
    // restart.
    g_propagate_error(error, err.release());
    return FALSE;
  }
  /* Our own write must not come back as a reload of what we just wrote. */
  stop_watching(preferences);
  pexa_rc_set_group(rc, kGroup);

  if (adopt) {
    g_object_freeze_notify(G_OBJECT(preferences));
    // Adopted entries already are the file's contents; without the flag they would set bits in
    // changed and queue another store.
    preferences->loading = TRUE;
  }
  // Each key takes one of two ways. Say this process set LastShowHidden to TRUE while another
  // wrote LastWindowWidth as 900. Bit 11 is set, so LastShowHidden is written from values; bit 18
  // is clear, so 900 is read, adopted if asked for, and written back. A key missing from the file
  // goes the first way even when its bit is clear.
  for (guint id = 1; id < N_PROPERTIES; id++) {
    GParamSpec *pspec = props[id];
    const gchar *key = g_param_spec_get_nick(pspec);
    const gchar *on_disk = pexa_rc_read_entry(rc, key, nullptr);
    if (on_disk != nullptr && !(preferences->changed & (G_GUINT64_CONSTANT(1) << id))) {
      if (adopt)
        set_from_text(preferences, pspec, on_disk);
      // Writes the text as it was read, not the property's form of it, so an entry that loading
      // would clamp or map to another value stays in the file as its writer left it.
      pexa_rc_write_entry(rc, key, on_disk);
      continue;
    }
    folvan::CharPtr text(stored_text(preferences, id));
    if (text)
      pexa_rc_write_entry(rc, key, text.get());
  }
  if (adopt) {
    preferences->loading = FALSE;
    g_object_thaw_notify(G_OBJECT(preferences));
  }

  /* The platform layer writes a temporary file and renames it over the old one, so a
   * failed write leaves the previous settings in place. */
  gboolean ok = pexa_rc_close_checked(rc, err.out());
  if (ok) {
    // Cleared only after a successful write. After a failure the bits stay set, so a later load
    // still skips these properties and the next store tries them again.
    preferences->changed = 0;
  } else {
    g_warning("Failed to store folvan preferences.");
    g_propagate_error(error, err.release());
  }
  // The watch resumes whether the write succeeded or not.
  start_watching(preferences);
  return ok;
}

gboolean store_idle(gpointer user_data)
{
  auto *preferences = FOLVAN_PREFERENCES(user_data);
  // Reset before the work: the source ends with this call, and dispose or flush must not try to
  // remove an id that is no longer valid. It also lets a change made during the store queue a new
  // one.
  preferences->store_idle_id = 0;
  store(preferences, true, nullptr);
  return G_SOURCE_REMOVE;
}

gboolean reload_idle(gpointer user_data)
{
  auto *preferences = FOLVAN_PREFERENCES(user_data);
  // Reset first for the same reason as in store_idle.
  preferences->reload_idle_id = 0;
  load(preferences);
  return G_SOURCE_REMOVE;
}

void schedule_store(FolvanPreferences *preferences)
{
  // At most one store is queued, and it reads the values when it runs, so it writes the latest
  // state however many changes came before. The source holds no reference on the object; dispose
  // has to remove it.
  if (preferences->store_idle_id == 0 && !preferences->loading)
    preferences->store_idle_id = g_idle_add_full(G_PRIORITY_LOW, store_idle, preferences, nullptr);
}

void monitor_callback(FolvanVfsMonitor *, FolvanVfsMonitorHandle *, FolvanVfsMonitorEvent event,
                      FolvanVfsPath *, FolvanVfsPath *, gpointer user_data)
{
  auto *preferences = FOLVAN_PREFERENCES(user_data);
  // Other events, a deletion among them, leave the loaded values in place, since they bring no new
  // contents to read.
  if (event != FOLVAN_VFS_MONITOR_EVENT_CHANGED && event != FOLVAN_VFS_MONITOR_EVENT_CREATED)
    return;
  /* A pending store of ours wins over the older file; a pending reload covers this event. */
  if (preferences->reload_idle_id != 0 || preferences->store_idle_id != 0)
    return;
  // Skipping the reload while a store is queued loses no foreign change: that store reads the file
  // again and adopts the entries not changed here.
  preferences->reload_idle_id = g_idle_add_full(G_PRIORITY_LOW, reload_idle, preferences, nullptr);
}

void start_watching(FolvanPreferences *preferences)
{
  // An existing handle makes a second call harmless, so one registration exists at most. When
  // there is no monitor, or the name or path cannot be made, the function returns quietly and the
  // preferences work without following outside changes.
  if (preferences->handle != nullptr || preferences->monitor == nullptr)
    return;
  folvan::CharPtr filename(pexa_resource_save_location(PEXA_RESOURCE_CONFIG, kRcName, TRUE));
  if (!filename)
    return;
  folvan::PathPtr path(folvan_vfs_path_new(filename.get(), nullptr));
  if (!path)
    return;
  // The callback gets a bare pointer without a reference, so stop_watching must run before the
  // object goes away.
  preferences->handle =
      folvan_vfs_monitor_add_file(preferences->monitor, path.get(), monitor_callback, preferences);
}

void stop_watching(FolvanPreferences *preferences)
{
  // Clearing the handle makes repeated calls harmless and lets start_watching register again.
  if (preferences->handle != nullptr) {
    folvan_vfs_monitor_remove(preferences->monitor, preferences->handle);
    preferences->handle = nullptr;
  }
}

void folvan_preferences_get_property(GObject *object, guint prop_id, GValue *value,
                                     GParamSpec *pspec)
{
  auto *preferences = FOLVAN_PREFERENCES(object);
  // The id indexes values directly, so anything outside 1 to N_PROPERTIES - 1 is turned away
  // first.
  if (prop_id == 0 || prop_id >= N_PROPERTIES) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    return;
  }
  if (G_IS_VALUE(&preferences->values[prop_id]))
    g_value_copy(&preferences->values[prop_id], value);
  else
    g_param_value_set_default(pspec, value);
}

void folvan_preferences_set_property(GObject *object, guint prop_id, const GValue *value,
                                     GParamSpec *pspec)
{
  auto *preferences = FOLVAN_PREFERENCES(object);
  if (prop_id == 0 || prop_id >= N_PROPERTIES) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    return;
  }
  GValue *stored = &preferences->values[prop_id];
  // The first set starts from the default so that the comparison below has something to compare
  // with. Setting misc-single-click-timeout to 500, its default, therefore ends there without a
  // notification or a store; 250 is kept, sets bit 29 and queues a store.
  if (!G_IS_VALUE(stored)) {
    g_value_init(stored, pspec->value_type);
    g_param_value_set_default(pspec, stored);
  }
  if (g_param_values_cmp(pspec, value, stored) == 0)
    return;
  g_value_copy(value, stored);
  if (!preferences->loading)
    preferences->changed |= G_GUINT64_CONSTANT(1) << prop_id;
  // The properties carry G_PARAM_EXPLICIT_NOTIFY, so GObject sends nothing by itself and bound
  // widgets depend on this call. While load or store has notifications frozen it is only queued.
  g_object_notify_by_pspec(object, pspec);
  schedule_store(preferences);
}

/* A pending store is written now; nothing reloads or watches any more. */
void folvan_preferences_dispose(GObject *object)
{
  auto *preferences = FOLVAN_PREFERENCES(object);
  if (preferences->store_idle_id != 0) {
    g_source_remove(preferences->store_idle_id);
    preferences->store_idle_id = 0;
    // Without adopt, this last store merges with the file but sets no properties on the object
    // being torn down.
    store(preferences, false, nullptr);
  }
  if (preferences->reload_idle_id != 0) {
    g_source_remove(preferences->reload_idle_id);
    preferences->reload_idle_id = 0;
  }
  // Must follow the store above, which starts the watch again when it finishes, and must precede
  // the release of the monitor that owns the handle.
  stop_watching(preferences);
  if (preferences->monitor != nullptr) {
    g_object_unref(preferences->monitor);
    preferences->monitor = nullptr;
  }
  G_OBJECT_CLASS(folvan_preferences_parent_class)->dispose(object);
}

void folvan_preferences_finalize(GObject *object)
{
  auto *preferences = FOLVAN_PREFERENCES(object);
  // Freed here and not in dispose, so the properties can still be read after dispose has run.
  for (auto &v : preferences->values)
    if (G_IS_VALUE(&v))
      g_value_unset(&v);
  G_OBJECT_CLASS(folvan_preferences_parent_class)->finalize(object);
}

// Here and in the helpers below, nick is the key in the rc file, so changing one makes the program
// miss the entry users already have. G_PARAM_STATIC_STRINGS means name and nick are not copied;
// they must be literals or live as long.
GParamSpec *string_prop(const gchar *name, const gchar *nick, const gchar *def)
{
  return g_param_spec_string(name, nick, nullptr, def, kFlags);
}

GParamSpec *bool_prop(const gchar *name, const gchar *nick, gboolean def)
{
  return g_param_spec_boolean(name, nick, nullptr, def, kFlags);
}

GParamSpec *enum_prop(const gchar *name, const gchar *nick, GType type, gint def)
{
  return g_param_spec_enum(name, nick, nullptr, type, def, kFlags);
}

// Only the lower bound varies. With min 1, a LastWindowHeight of -5 in the file parses to -5 and
// is then clamped to 1.
GParamSpec *int_prop(const gchar *name, const gchar *nick, gint min, gint def)
{
  return g_param_spec_int(name, nick, nullptr, min, G_MAXINT, def, kFlags);
}

/* Reads a decimal number like strtol: optional blanks and sign, digits up to the first other
 * character, 0 without digits; saturated to [min, max] instead of wrapping around. */
gint64 parse_decimal(const gchar *text, gint64 min, gint64 max)
{
  // For example, "  -12px" skips the blanks, notes the sign, collects 12, stops at the p and gives
  // -12.
  const gchar *p = text;
  while (g_ascii_isspace(*p))
    p++;
  gboolean negative = FALSE;
  if (*p == '+' || *p == '-')
    negative = *p++ == '-';
  guint64 magnitude = 0;
  for (; g_ascii_isdigit(*p); p++) {
    magnitude = magnitude * 10 + (guint64)(*p - '0');
    if (magnitude > (guint64)G_MAXINT64)
      magnitude = (guint64)G_MAXINT64 + 1; /* saturated; stays past every bound below */
  }
  if (negative) {
    // The size of min as an unsigned number, found without negating min itself, which would
    // overflow for the lowest gint64. G_MININT gives 2147483647 + 1 = 2147483648. A min of 0 gives
    // limit 0, so "-5" read as unsigned becomes 0.
    guint64 limit = min < 0 ? (guint64)(-(min + 1)) + 1 : 0;
    return magnitude > limit ? min : -(gint64)magnitude;
  }
  // With max G_MAXINT, "3000000000" comes back as 2147483647; with G_MAXUINT it is returned
  // unchanged.
  return magnitude > (guint64)max ? max : (gint64)magnitude;
}

void transform_string_to_boolean(const GValue *src, GValue *dst)
{
  // Only the exact text FALSE is false. Any other text, "false" and "0" included, and a NULL
  // string give TRUE.
  g_value_set_boolean(dst, g_strcmp0(g_value_get_string(src), "FALSE") != 0);
}

void transform_string_to_int(const GValue *src, GValue *dst)
{
  const gchar *text = g_value_get_string(src);
  // The bounds passed in keep the result within gint, so the cast loses nothing. A NULL string
  // gives 0, which the property's own range may still raise.
  g_value_set_int(dst, text != nullptr ? (gint)parse_decimal(text, G_MININT, G_MAXINT) : 0);
}

void transform_string_to_uint(const GValue *src, GValue *dst)
{
  const gchar *text = g_value_get_string(src);
  g_value_set_uint(dst, text != nullptr ? (guint)parse_decimal(text, 0, G_MAXUINT) : 0);
}

/* The value of that exact name; otherwise the last value in declaration order. */
void transform_string_to_enum(const GValue *src, GValue *dst)
{
  auto *klass = static_cast<GEnumClass *>(g_type_class_ref(G_VALUE_TYPE(dst)));
  const gchar *text = g_value_get_string(src);
  // Matches the full value name that store writes, not the nick: "GTK_SORT_DESCENDING" is found,
  // "descending" is not.
  GEnumValue *match = text != nullptr ? g_enum_get_value_by_name(klass, text) : nullptr;
  // The fallback is a valid member, so the later validation accepts it and the property's default
  // plays no part: an unknown LastSortOrder becomes GTK_SORT_DESCENDING.
  if (match == nullptr && klass->n_values > 0)
    match = &klass->values[klass->n_values - 1];
  g_value_set_enum(dst, match != nullptr ? match->value : 0);
  // Released last because match points into the class's value table.
  g_type_class_unref(klass);
}

} // namespace

static void folvan_preferences_class_init(FolvanPreferencesClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  // The accessors must be in place before the properties are installed; GObject refuses a readable
  // or writable property on a class that lacks them.
  gobject_class->get_property = folvan_preferences_get_property;
  gobject_class->set_property = folvan_preferences_set_property;
  gobject_class->dispose = folvan_preferences_dispose;
  gobject_class->finalize = folvan_preferences_finalize;

  // The defaults given here do two jobs: they are what an unset property returns, and what the
  // first store writes for a key the file lacks.
  props[PROP_DEFAULT_VIEW] = string_prop("default-view", "DefaultView", "void");
  props[PROP_LAST_COMPACT_VIEW_ZOOM_LEVEL] =
      enum_prop("last-compact-view-zoom-level", "LastCompactViewZoomLevel", FOLVAN_TYPE_ZOOM_LEVEL,
                FOLVAN_ZOOM_LEVEL_SMALLEST);
  // The column lists are plain strings to this class; it stores and returns them without checking
  // the names in them.
  props[PROP_LAST_DETAILS_VIEW_COLUMN_ORDER] = string_prop(
      "last-details-view-column-order", "LastDetailsViewColumnOrder",
      "FOLVAN_COLUMN_NAME,FOLVAN_COLUMN_SIZE,FOLVAN_COLUMN_TYPE,FOLVAN_COLUMN_DATE_MODIFIED");
  props[PROP_LAST_DETAILS_VIEW_COLUMN_WIDTHS] =
      string_prop("last-details-view-column-widths", "LastDetailsViewColumnWidths", "");
  props[PROP_LAST_DETAILS_VIEW_FIXED_COLUMNS] =
      bool_prop("last-details-view-fixed-columns", "LastDetailsViewFixedColumns", FALSE);
  props[PROP_LAST_DETAILS_VIEW_VISIBLE_COLUMNS] = string_prop(
      "last-details-view-visible-columns", "LastDetailsViewVisibleColumns",
      "FOLVAN_COLUMN_DATE_MODIFIED,FOLVAN_COLUMN_NAME,FOLVAN_COLUMN_SIZE,FOLVAN_COLUMN_TYPE");
  props[PROP_LAST_DETAILS_VIEW_ZOOM_LEVEL] =
      enum_prop("last-details-view-zoom-level", "LastDetailsViewZoomLevel", FOLVAN_TYPE_ZOOM_LEVEL,
                FOLVAN_ZOOM_LEVEL_SMALLER);
  props[PROP_LAST_ICON_VIEW_ZOOM_LEVEL] =
      enum_prop("last-icon-view-zoom-level", "LastIconViewZoomLevel", FOLVAN_TYPE_ZOOM_LEVEL,
                FOLVAN_ZOOM_LEVEL_NORMAL);
  props[PROP_LAST_LOCATION_BAR] =
      string_prop("last-location-bar", "LastLocationBar", "FolvanLocationButtons");
  props[PROP_LAST_SEPARATOR_POSITION] =
      int_prop("last-separator-position", "LastSeparatorPosition", 0, 170);
  props[PROP_LAST_SHOW_HIDDEN] = bool_prop("last-show-hidden", "LastShowHidden", FALSE);
  props[PROP_LAST_SIDE_PANE] = string_prop("last-side-pane", "LastSidePane", "FolvanShortcutsPane");
  props[PROP_LAST_SORT_COLUMN] =
      enum_prop("last-sort-column", "LastSortColumn", FOLVAN_TYPE_COLUMN, FOLVAN_COLUMN_NAME);
  props[PROP_LAST_SORT_ORDER] =
      enum_prop("last-sort-order", "LastSortOrder", GTK_TYPE_SORT_TYPE, GTK_SORT_ASCENDING);
  props[PROP_LAST_STATUSBAR_VISIBLE] =
      bool_prop("last-statusbar-visible", "LastStatusbarVisible", TRUE);
  props[PROP_LAST_VIEW] = string_prop("last-view", "LastView", "FolvanIconView");
  props[PROP_LAST_WINDOW_HEIGHT] = int_prop("last-window-height", "LastWindowHeight", 1, 480);
  props[PROP_LAST_WINDOW_WIDTH] = int_prop("last-window-width", "LastWindowWidth", 1, 640);
  props[PROP_MISC_VOLUME_MANAGEMENT] =
      bool_prop("misc-volume-management", "MiscVolumeManagement", TRUE);
  props[PROP_MISC_CASE_SENSITIVE] = bool_prop("misc-case-sensitive", "MiscCaseSensitive", FALSE);
  props[PROP_MISC_DATE_STYLE] = enum_prop("misc-date-style", "MiscDateStyle",
                                          FOLVAN_TYPE_DATE_STYLE, FOLVAN_DATE_STYLE_SIMPLE);
  props[PROP_MISC_FOLDERS_FIRST] = bool_prop("misc-folders-first", "MiscFoldersFirst", TRUE);
  props[PROP_MISC_HORIZONTAL_WHEEL_NAVIGATES] =
      bool_prop("misc-horizontal-wheel-navigates", "MiscHorizontalWheelNavigates", FALSE);
  props[PROP_MISC_RECURSIVE_PERMISSIONS] =
      enum_prop("misc-recursive-permissions", "MiscRecursivePermissions",
                FOLVAN_TYPE_RECURSIVE_PERMISSIONS, FOLVAN_RECURSIVE_PERMISSIONS_ASK);
  props[PROP_MISC_REMEMBER_GEOMETRY] =
      bool_prop("misc-remember-geometry", "MiscRememberGeometry", TRUE);
  props[PROP_MISC_SHOW_ABOUT_TEMPLATES] =
      bool_prop("misc-show-about-templates", "MiscShowAboutTemplates", TRUE);
  props[PROP_MISC_SHOW_THUMBNAILS] = bool_prop("misc-show-thumbnails", "MiscShowThumbnails", TRUE);
  props[PROP_MISC_SINGLE_CLICK] = bool_prop("misc-single-click", "MiscSingleClick", FALSE);
  // The one unsigned setting, so its spec is built directly; its range goes up to G_MAXUINT, which
  // int_prop could not express.
  props[PROP_MISC_SINGLE_CLICK_TIMEOUT] = g_param_spec_uint(
      "misc-single-click-timeout", "MiscSingleClickTimeout", nullptr, 0, G_MAXUINT, 500, kFlags);
  props[PROP_MISC_TEXT_BESIDE_ICONS] =
      bool_prop("misc-text-beside-icons", "MiscTextBesideIcons", FALSE);
  props[PROP_SHORTCUTS_ICON_EMBLEMS] =
      bool_prop("shortcuts-icon-emblems", "ShortcutsIconEmblems", TRUE);
  props[PROP_SHORTCUTS_ICON_SIZE] = enum_prop("shortcuts-icon-size", "ShortcutsIconSize",
                                              FOLVAN_TYPE_ICON_SIZE, FOLVAN_ICON_SIZE_SMALLER);
  props[PROP_TREE_ICON_EMBLEMS] = bool_prop("tree-icon-emblems", "TreeIconEmblems", TRUE);
  props[PROP_TREE_ICON_SIZE] =
      enum_prop("tree-icon-size", "TreeIconSize", FOLVAN_TYPE_ICON_SIZE, FOLVAN_ICON_SIZE_SMALLEST);
  props[PROP_ALWAYS_NEW_WINDOW] = bool_prop("always-new-window", "AlwaysNewWindow", FALSE);
  props[PROP_IN_NEW_PROCESS] = bool_prop("in-new-process", "InNewProcess", FALSE);
  props[PROP_SHOW_TOOLBAR] = bool_prop("show-toolbar", "ShowToolbar", FALSE);
  props[PROP_ROX_BACKSPACE] = bool_prop("rox-backspace", "RoxBackspace", FALSE);
  props[PROP_MOUSEUP_MENU] = bool_prop("mouseup-menu", "MouseUpMenu", FALSE);
  props[PROP_SANE_WHEEL_ZOOM] = bool_prop("sane-wheel-zoom", "SaneWheelZoom", FALSE);
  props[PROP_SHOW_BUTTONS_LOCATION_BAR] =
      bool_prop("show-buttons-location-bar", "ShowButtonsLocationBar", FALSE);
  props[PROP_SHOW_ENTRY_LOCATION_BAR] =
      bool_prop("show-entry-location-bar", "ShowEntryLocationBar", TRUE);
  props[PROP_LAST_THUMBNAILS_VIEW_ZOOM_LEVEL] =
      enum_prop("last-thumbnails-view-zoom-level", "LastThumbnailsViewZoomLevel",
                FOLVAN_TYPE_ZOOM_LEVEL, FOLVAN_ZOOM_LEVEL_WAV2);

  // The count includes the reserved slot 0, which GObject skips.
  g_object_class_install_properties(gobject_class, N_PROPERTIES, props);
}

static void folvan_preferences_init(FolvanPreferences *preferences)
{
  preferences->monitor = folvan_vfs_monitor_get_default();
  // Runs inside construction, so the transformations must be registered before the first
  // folvan_preferences_get; later registration would not bring back the entries this load could
  // not convert.
  load(preferences);
  start_watching(preferences);
}

FolvanPreferences *folvan_preferences_get(void)
{
  if (shared_preferences != nullptr)
    return FOLVAN_PREFERENCES(g_object_ref(shared_preferences));
  // The reference from g_object_new goes to the first caller, and the static pointer holds none.
  // Every caller therefore has to release what it gets, and the object lives only as long as
  // somebody keeps a reference.
  shared_preferences = FOLVAN_PREFERENCES(g_object_new(FOLVAN_TYPE_PREFERENCES, nullptr));
  g_object_add_weak_pointer(G_OBJECT(shared_preferences),
                            reinterpret_cast<gpointer *>(&shared_preferences));
  return shared_preferences;
}

gboolean folvan_preferences_get_boolean(const gchar *property_name)
{
  g_return_val_if_fail(property_name != NULL, FALSE);
  // If nobody else holds the preferences, this creates the object, reads the file and disposes of
  // it again on return. A long-lived reference elsewhere makes these calls cheap.
  folvan::ObjectPtr<FolvanPreferences> preferences(folvan_preferences_get());
  gboolean value = FALSE;
  // The property must be a boolean, since g_object_get writes through the pointer in the
  // property's own type. An unknown name only logs a warning and leaves FALSE.
  g_object_get(preferences.get(), property_name, &value, nullptr);
  return value;
}

void folvan_preferences_set_boolean(const gchar *property_name, gboolean value)
{
  g_return_if_fail(property_name != NULL);
  folvan::ObjectPtr<FolvanPreferences> preferences(folvan_preferences_get());
  // The change normally waits for the idle store. If this function holds the only reference,
  // releasing it runs dispose, which writes the change at once.
  g_object_set(preferences.get(), property_name, value, nullptr);
}

gboolean folvan_preferences_flush(FolvanPreferences *preferences, GError **error)
{
  g_return_val_if_fail(FOLVAN_IS_PREFERENCES(preferences), FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);
  // No store is queued, so there is nothing to write and the file is not touched.
  if (preferences->store_idle_id == 0)
    return TRUE;
  // Cancelled first so the same changes are not written a second time from the main loop. Unlike
  // the idle store, this one hands the failure to the caller.
  g_source_remove(preferences->store_idle_id);
  preferences->store_idle_id = 0;
  return store(preferences, true, error);
}

void folvan_preferences_register_transformations(void)
{
  /* GLib converts values to text but, for these types, not back. */
  if (!g_value_type_transformable(G_TYPE_STRING, G_TYPE_BOOLEAN))
    g_value_register_transform_func(G_TYPE_STRING, G_TYPE_BOOLEAN, transform_string_to_boolean);
  if (!g_value_type_transformable(G_TYPE_STRING, G_TYPE_INT))
    g_value_register_transform_func(G_TYPE_STRING, G_TYPE_INT, transform_string_to_int);
  if (!g_value_type_transformable(G_TYPE_STRING, G_TYPE_UINT))
    g_value_register_transform_func(G_TYPE_STRING, G_TYPE_UINT, transform_string_to_uint);
  // Registered for the base type, so it serves every enum property, the zoom levels and GTK's sort
  // order alike, without a function for each.
  g_value_register_transform_func(G_TYPE_STRING, G_TYPE_ENUM, transform_string_to_enum);
}
