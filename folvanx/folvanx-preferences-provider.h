/*
 * Declares the interface through which an extension offers settings actions. The extension fills
 * the one slot of FolvanxPreferencesProviderIface, and callers go through
 * folvanx_preferences_provider_get_actions, which checks the arguments and ties the actions to the
 * provider.
 */
#pragma once
// FolvanxPreferencesProvider: extensions that add actions to the window's settings menu.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVANX_TYPE_PREFERENCES_PROVIDER (folvanx_preferences_provider_get_type())
#define FOLVANX_PREFERENCES_PROVIDER(obj)                                                          \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVANX_TYPE_PREFERENCES_PROVIDER, FolvanxPreferencesProvider))
#define FOLVANX_IS_PREFERENCES_PROVIDER(obj)                                                       \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVANX_TYPE_PREFERENCES_PROVIDER))
#define FOLVANX_PREFERENCES_PROVIDER_GET_IFACE(obj)                                                \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), FOLVANX_TYPE_PREFERENCES_PROVIDER,                         \
                                 FolvanxPreferencesProviderIface))

typedef struct _FolvanxPreferencesProvider FolvanxPreferencesProvider;
// Named Iface here; the alias below lets the type macro find the same struct under its own naming
// rule.
typedef struct _FolvanxPreferencesProviderIface FolvanxPreferencesProviderIface;
typedef FolvanxPreferencesProviderIface
    FolvanxPreferencesProviderInterface; /* the name G_DEFINE_INTERFACE expects */

struct _FolvanxPreferencesProviderIface {
  // First member by GObject's rule for interface structs.
  GTypeInterface g_iface;

  // May be null. window is checked to be a GtkWindow before the slot is called, though it is
  // passed as a plain GtkWidget.
  GList *(*get_actions)(FolvanxPreferencesProvider *provider, GtkWidget *window);
};

// Marked const so that the compiler may merge repeated calls; the type id does not change once
// registered.
GType folvanx_preferences_provider_get_type(void) G_GNUC_CONST;

/* New list of new GtkAction references. */
GList *folvanx_preferences_provider_get_actions(FolvanxPreferencesProvider *provider,
                                                GtkWidget *window);

G_END_DECLS
