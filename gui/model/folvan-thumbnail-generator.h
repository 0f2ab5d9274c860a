#pragma once
// FolvanThumbnailGenerator: one worker thread that makes thumbnails, reads image dimensions
// and completes placeholder records of files, newest request first. Requests are made and
// results delivered on the main thread; the worker touches file objects only through their
// reference counts and the prepared refresh records.

#include <glib-object.h>

#include "gui/model/folvan-file.h"
#include "vfs/thumb/folvan-vfs-thumb.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_THUMBNAIL_GENERATOR (folvan_thumbnail_generator_get_type())
G_DECLARE_FINAL_TYPE(FolvanThumbnailGenerator, folvan_thumbnail_generator, FOLVAN,
                     THUMBNAIL_GENERATOR, GObject)

/* New generator; factory (may be NULL: information requests only) gets a reference. */
FolvanThumbnailGenerator *folvan_thumbnail_generator_new(FolvanVfsThumbFactory *factory);

/* Asks for a thumbnail of source, attached to target (NULL: source) under image_key (0: the
 * image is not kept). limit > 0 caps the waiting requests; older ones beyond it are dropped
 * and their targets' thumbnail state returns to unknown. */
void folvan_thumbnail_generator_enqueue(FolvanThumbnailGenerator *generator, FolvanFile *source,
                                        FolvanFile *target, GQuark image_key, gint limit);
/* Asks for the image dimensions and the complete record of file only. */
void folvan_thumbnail_generator_enqueue_info(FolvanThumbnailGenerator *generator,
                                             FolvanFile *file, gint limit);

/* -- for the tests -- */

/* Holds the worker before it takes its next request (TRUE) or lets it go (FALSE). */
void _folvan_thumbnail_generator_set_paused(FolvanThumbnailGenerator *generator, gboolean paused);
/* The number of waiting requests. */
guint _folvan_thumbnail_generator_queue_length(FolvanThumbnailGenerator *generator);
/* The number of reply batches delivered so far. */
guint _folvan_thumbnail_generator_batches(FolvanThumbnailGenerator *generator);
/* TRUE while the worker thread exists. */
gboolean _folvan_thumbnail_generator_has_thread(FolvanThumbnailGenerator *generator);

G_END_DECLS
