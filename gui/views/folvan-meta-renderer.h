#pragma once
// FolvanMetaRenderer: a text renderer showing a file's display name or its meta-info text
// (image dimensions and size); it asks a generator of its own for the image dimensions of the
// files it draws. Main thread.

#include "gui/model/folvan-file.h"
#include "gui/model/folvan-thumbnail-generator.h"
#include "gui/views/folvan-text-renderer.h"

G_BEGIN_DECLS

typedef enum {
  FOLVAN_META_RENDERER_MODE_NAME = 0,
  FOLVAN_META_RENDERER_MODE_METADATA = 1,
} FolvanMetaRendererMode;

#define FOLVAN_TYPE_META_RENDERER (folvan_meta_renderer_get_type())
#define FOLVAN_META_RENDERER(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_META_RENDERER, FolvanMetaRenderer))
#define FOLVAN_IS_META_RENDERER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_META_RENDERER))

typedef struct _FolvanMetaRenderer FolvanMetaRenderer;
typedef struct _FolvanMetaRendererClass FolvanMetaRendererClass;
struct _FolvanMetaRendererClass {
  FolvanTextRendererClass __parent__;
};

GType folvan_meta_renderer_get_type(void) G_GNUC_CONST;

/* New floating renderer showing names or meta-info texts. */
GtkCellRenderer *folvan_meta_renderer_new(FolvanMetaRendererMode mode);

/* Borrowed: the renderer's generator (for the tests). */
FolvanThumbnailGenerator *_folvan_meta_renderer_get_generator(FolvanMetaRenderer *renderer);

G_END_DECLS
