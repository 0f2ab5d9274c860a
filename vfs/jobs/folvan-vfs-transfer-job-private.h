#pragma once
// What the layer's units share of folvan-vfs-transfer-job; not part of its interface.

#include "vfs/jobs/folvan-vfs-transfer-job.h"

G_BEGIN_DECLS

/* New unlaunched job for the pairs (source i, target i); NULL with "Operation not supported"
 * when a source or target is a root. A move of a path onto itself is left out. */
FolvanVfsJob *_folvan_vfs_transfer_job_new(FolvanVfsPathList *source_path_list,
                                           FolvanVfsPathList *target_path_list, gboolean move,
                                           GError **error);

G_END_DECLS
