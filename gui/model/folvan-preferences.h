#pragma once
// FolvanPreferences: every user setting of the file manager as a property of one shared
// object, loaded from and stored to "Folvan/folvanrc". Main thread only.

#include <glib-object.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_PREFERENCES (folvan_preferences_get_type())
#define FOLVAN_PREFERENCES(obj)                                                                    \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_PREFERENCES, FolvanPreferences))
#define FOLVAN_IS_PREFERENCES(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_PREFERENCES))

typedef struct _FolvanPreferences FolvanPreferences;
typedef struct _FolvanPreferencesClass FolvanPreferencesClass;

GType folvan_preferences_get_type(void) G_GNUC_CONST;

/* New reference to the shared store; created and loaded on the first request, and again
 * after the last reference was dropped. */
FolvanPreferences *folvan_preferences_get(void);

/* The truth-value preference property_name of the shared store. */
gboolean folvan_preferences_get_boolean(const gchar *property_name);
/* Sets the truth-value preference property_name of the shared store. */
void folvan_preferences_set_boolean(const gchar *property_name, gboolean value);

/* Registers the conversions from text to truth values, integers, unsigned integers and
 * enumerations that loading settings relies on. Once at start, before the first load. */
void folvan_preferences_register_transformations(void);

/* Writes a pending store now (also done when the store is finalised); FALSE with error when
 * the file could not be written (the values stay and are written by the next store). */
gboolean folvan_preferences_flush(FolvanPreferences *preferences, GError **error);

G_END_DECLS
