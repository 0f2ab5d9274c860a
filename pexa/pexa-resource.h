#pragma once
// The desktop's resource folders, per user first, after the XDG base-directory rules.

#include <glib.h>

G_BEGIN_DECLS

typedef enum {
  PEXA_RESOURCE_DATA = 0,   /* XDG_DATA_HOME, then XDG_DATA_DIRS */
  PEXA_RESOURCE_CONFIG = 1, /* XDG_CONFIG_HOME, then XDG_CONFIG_DIRS */
  PEXA_RESOURCE_CACHE = 2,  /* XDG_CACHE_HOME */
  PEXA_RESOURCE_ICONS = 3,  /* data folders' icons, ~/.icons, pixmaps */
  PEXA_RESOURCE_THEMES = 4, /* data folders' themes, ~/.themes */
} PexaResourceType;

#define PEXA_RESOURCE_TYPE_VALID(t) ((guint)(t) <= PEXA_RESOURCE_THEMES)

/* New array of the folders of a type, per-user first, without duplicates. */
gchar **pexa_resource_dirs(PexaResourceType type);
/* Newly allocated full name of the first existing match (a name ending in "/" must be a
 * folder, others regular files), or NULL. */
gchar *pexa_resource_lookup(PexaResourceType type, const gchar *filename);
/* New array of every existing match, in folder order. */
gchar **pexa_resource_lookup_all(PexaResourceType type, const gchar *filename);
/* New array of the relative names below any folder of the type that match a "/"-separated
 * pattern of shell wildcards; unique drops repeats. */
gchar **pexa_resource_match(PexaResourceType type, const gchar *pattern, gboolean unique);
/* Newly allocated per-user full name; with create, its missing parent folders are made. NULL
 * when they cannot be made. */
gchar *pexa_resource_save_location(PexaResourceType type, const gchar *relpath, gboolean create);

/* Building blocks shared with the installation's own folders: */
/* TRUE when full exists as name asks (a name ending in "/" a folder, others a regular file). */
gboolean pexa_resource_exists_as(const gchar *full, const gchar *name);
/* New array of relative names below folder matching pattern (see pexa_resource_match). */
gchar **pexa_resource_match_in(const gchar *folder, const gchar *pattern);

G_END_DECLS
