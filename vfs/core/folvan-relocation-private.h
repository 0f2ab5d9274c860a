#pragma once
// What the layer's units share of folvan-relocation; not part of its interface.

#include "vfs/core/folvan-relocation.h"

G_BEGIN_DECLS

/* Newly allocated path of "/proc/self/exe", or NULL; exits with status 1 past 131071 bytes. */
gchar *_folvan_relocation_read_self_exe(void);
/* Newly allocated normalised form of a folder name ("." and ".." removed). */
gchar *_folvan_relocation_normalize(const gchar *dir);
/* The relocation rule itself: the folder of kind for an anchor folder of anchor_kind. */
gchar *_folvan_relocation_compute(const gchar *anchor_dir, FolvanRelocationDir anchor_kind,
                                  FolvanRelocationDir kind);

G_END_DECLS
