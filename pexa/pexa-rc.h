#pragma once
// Key-file handles: the settings files of the program and of the desktop, read and written
// per user. Values returned as const text are owned by the handle and live until it closes.

#include <glib.h>
#include "pexa/pexa-resource.h"

G_BEGIN_DECLS

typedef struct _PexaRc PexaRc;

/* New handle on one file, or NULL when a read-only file cannot be read. */
PexaRc *pexa_rc_simple_open(const gchar *filename, gboolean readonly);
/* New handle on a configuration file of a resource type: all folders of the type are merged
 * (per-user values win); writes go to the per-user file. NULL when readonly and none exists. */
PexaRc *pexa_rc_config_open(PexaResourceType type, const gchar *resource, gboolean readonly);
/* New writable handle on the per-user configuration file, holding its write lock until closed
 * (the file is read under the lock); NULL with error when the folder or lock cannot be made. */
PexaRc *pexa_rc_config_open_for_writing(PexaResourceType type, const gchar *resource,
                                        GError **error);
/* Writes a changed writable handle back (atomically) and frees it. TRUE when nothing failed. */
gboolean pexa_rc_close(PexaRc *rc);
/* The same, FALSE with error instead of a warning when the write failed; rc is freed either way. */
gboolean pexa_rc_close_checked(PexaRc *rc, GError **error);
/* Writes a changed writable handle back atomically; FALSE with error on failure. */
gboolean pexa_rc_flush(PexaRc *rc, GError **error);
/* Forgets the unsaved changes (the next close writes nothing). */
void pexa_rc_rollback(PexaRc *rc);
gboolean pexa_rc_is_dirty(const PexaRc *rc);

/* Groups; the unnamed group before the first header is NULL. */
void pexa_rc_set_group(PexaRc *rc, const gchar *group);
/* Borrowed: the current group, NULL for the unnamed one. */
const gchar *pexa_rc_get_group(const PexaRc *rc);
gboolean pexa_rc_has_group(const PexaRc *rc, const gchar *group);
/* New array: the group names. */
gchar **pexa_rc_get_groups(const PexaRc *rc);
/* New array: the keys of the group (localised variants excluded). */
gchar **pexa_rc_get_entries(const PexaRc *rc, const gchar *group);
/* Removes a group from the per-user file; with global, also hides the system defaults. */
void pexa_rc_delete_group(PexaRc *rc, const gchar *group, gboolean global);

gboolean pexa_rc_has_entry(const PexaRc *rc, const gchar *key);
/* Borrowed: the value for the current locale (best "key[locale]"), else the plain value. */
const gchar *pexa_rc_read_entry(const PexaRc *rc, const gchar *key, const gchar *fallback);
/* Borrowed: the plain value, ignoring localised variants. */
const gchar *pexa_rc_read_entry_untranslated(const PexaRc *rc, const gchar *key,
                                             const gchar *fallback);
/* "true", "yes", "on" and nonzero numbers are true (any case); anything else false. */
gboolean pexa_rc_read_bool_entry(const PexaRc *rc, const gchar *key, gboolean fallback);
gint pexa_rc_read_int_entry(const PexaRc *rc, const gchar *key, gint fallback);
/* New array: the localised value split at any of the delimiter characters (";" when NULL). */
gchar **pexa_rc_read_list_entry(const PexaRc *rc, const gchar *key, const gchar *delimiter);

void pexa_rc_write_entry(PexaRc *rc, const gchar *key, const gchar *value);
void pexa_rc_write_bool_entry(PexaRc *rc, const gchar *key, gboolean value);
void pexa_rc_write_int_entry(PexaRc *rc, const gchar *key, gint value);
void pexa_rc_write_list_entry(PexaRc *rc, const gchar *key, gchar **value, const gchar *separator);
void pexa_rc_delete_entry(PexaRc *rc, const gchar *key, gboolean global);

G_END_DECLS
