#pragma once
// Installation folders computed from where the executable lies, exported as QUINTREL_*
// variables for children; and the installation's own resource folders searched first.

#include <glib.h>
#include "pexa/pexa-resource.h"

G_BEGIN_DECLS

typedef enum {
  FOLVAN_RELOCATION_PREFIXDIR = 0,
  FOLVAN_RELOCATION_BINDIR = 1,
  FOLVAN_RELOCATION_LIBDIR = 2,
  FOLVAN_RELOCATION_LIBEXECDIR = 3,
  FOLVAN_RELOCATION_DATADIR = 4,
  FOLVAN_RELOCATION_SYSCONFDIR = 5,
  FOLVAN_RELOCATION_LOCALEDIR = 6,
  FOLVAN_RELOCATION_FOLVANXDIR = 7,
  FOLVAN_RELOCATION_N_DIRS
} FolvanRelocationDir;

/* Once per process: records argv[0] and the kind of the executable's folder, computes and
 * exports all folders, and fills the extra resource folders. */
void folvan_relocation_init(const gchar *program_name, FolvanRelocationDir anchor_kind);
/* Borrowed: the relocated folder of a kind; fixed after the first request. */
const gchar *folvan_relocation_get_dir(FolvanRelocationDir kind);

void extra_resource_push_path(PexaResourceType type, const gchar *path);
/* Same contracts as the pexa_resource_* functions; the installation's folders come first. */
gchar *extra_resource_lookup(PexaResourceType type, const gchar *filename);
gchar **extra_resource_lookup_all(PexaResourceType type, const gchar *filename);
gchar **extra_resource_match(PexaResourceType type, const gchar *pattern, gboolean unique);
gchar **extra_resource_dirs(PexaResourceType type);

G_END_DECLS
