/*
 * Shows one line of text for a file, either its display name or its meta-info string, by filling
 * the inherited "text" property whenever "file" is set. The mode is fixed at construction, so it
 * is in place before a file arrives; it picks the text and also decides which files still need
 * reading. Drawing is the moment when missing information is asked for: a drawn row that lacks it
 * queues its file on the generator the renderer owns, then draws with the text it already has.
 */
#include "gui/views/folvan-meta-renderer.h"

// The image dimensions of the meta-info text, and the records of launchers, links and files
// of unknown type that the name needs, are read on the renderer's own generator; the answer
// changes the file, which redraws its row.

namespace {

/* Image information is cheap to ask for: a deep queue keeps every visible row's request. */
constexpr gint kInfoQueueLimit = 2048;

enum {
  PROP_0,
  PROP_FILE,
  PROP_MODE,
  N_PROPS,
};
GParamSpec *props[N_PROPS];

} // namespace

struct _FolvanMetaRenderer {
  FolvanTextRenderer __parent__;
  FolvanFile *file; /* owned, or NULL */
  FolvanMetaRendererMode mode;
  FolvanThumbnailGenerator *generator; /* owned */
};

G_DEFINE_TYPE(FolvanMetaRenderer, folvan_meta_renderer, FOLVAN_TYPE_TEXT_RENDERER)

namespace {

// The text is computed when the property is set and not at draw time, so setting the same file
// again is what refreshes a row whose file has changed. A null file also clears the text, or a
// reused renderer would go on showing the last file's name.
void set_file(FolvanMetaRenderer *self, FolvanFile *file)
{
  g_set_object(&self->file, file);
  if (file == nullptr) {
    g_object_set(self, "text", nullptr, nullptr);
  } else if (self->mode == FOLVAN_META_RENDERER_MODE_METADATA) {
    gchar *text = folvan_file_get_meta_info_string(file);
    g_object_set(self, "text", text, nullptr);
    g_free(text);
  } else {
    g_object_set(self, "text", folvan_file_get_display_name(file), nullptr);
  }
}

/* TRUE when the file's dimensions or record are still to be read for this mode. */
gboolean wants_information(FolvanMetaRenderer *self)
{
  // The caller has already ruled out a null file. Image data that is present ends the question at
  // once, whatever the mode.
  FolvanFile *file = self->file;
  if (folvan_file_get_image_meta_data(file) != nullptr)
    return FALSE;
  const FolvanVfsInfo *info = folvan_file_get_info(file);
  // In name mode an ordinary file of known type gives FALSE and is not queued, while a link, an
  // unknown type or a placeholder desktop file gives TRUE. In metadata mode a file without image
  // data gives TRUE whatever its type.
  return self->mode == FOLVAN_META_RENDERER_MODE_METADATA ||
         (folvan_file_is_placeholder(file) && folvan_file_is_desktop_file(file)) ||
         info->type == FOLVAN_VFS_FILE_TYPE_UNKNOWN ||
         (info->flags & FOLVAN_VFS_FILE_FLAGS_SYMLINK) != 0;
}

} // namespace

static void folvan_meta_renderer_get_property(GObject *object, guint prop_id, GValue *value,
                                              GParamSpec *pspec)
{
  auto *self = FOLVAN_META_RENDERER(object);
  switch (prop_id) {
  case PROP_FILE:
    g_value_set_object(value, self->file);
    break;
  case PROP_MODE:
    g_value_set_int(value, self->mode);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void folvan_meta_renderer_set_property(GObject *object, guint prop_id, const GValue *value,
                                              GParamSpec *pspec)
{
  auto *self = FOLVAN_META_RENDERER(object);
  switch (prop_id) {
  case PROP_FILE:
    set_file(self, static_cast<FolvanFile *>(g_value_get_object(value)));
    break;
  case PROP_MODE:
    self->mode = (FolvanMetaRendererMode)g_value_get_int(value);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void folvan_meta_renderer_finalize(GObject *object)
{
  auto *self = FOLVAN_META_RENDERER(object);
  // The file may be null here and g_clear_object allows that; the generator is made in init, so a
  // plain unref is enough.
  g_clear_object(&self->file);
  g_object_unref(self->generator);
  G_OBJECT_CLASS(folvan_meta_renderer_parent_class)->finalize(object);
}

static void folvan_meta_renderer_render(GtkCellRenderer *cell, GdkWindow *window, GtkWidget *widget,
                                        GdkRectangle *background_area, GdkRectangle *cell_area,
                                        GdkRectangle *expose_area, GtkCellRendererState flags)
{
  auto *self = FOLVAN_META_RENDERER(cell);
  // Asking from the draw limits the requests to files whose rows are painted; a file that is set
  // but not drawn costs nothing.
  if (self->file != nullptr && wants_information(self))
    folvan_thumbnail_generator_enqueue_info(self->generator, self->file, kInfoQueueLimit);
  GTK_CELL_RENDERER_CLASS(folvan_meta_renderer_parent_class)
      ->render(cell, window, widget, background_area, cell_area, expose_area, flags);
}

static void folvan_meta_renderer_init(FolvanMetaRenderer *self)
{
  self->generator = folvan_thumbnail_generator_new(nullptr);
}

static void folvan_meta_renderer_class_init(FolvanMetaRendererClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_meta_renderer_get_property;
  object_class->set_property = folvan_meta_renderer_set_property;
  object_class->finalize = folvan_meta_renderer_finalize;
  GTK_CELL_RENDERER_CLASS(klass)->render = folvan_meta_renderer_render;

  props[PROP_FILE] = g_param_spec_object("file", "file", "file", FOLVAN_TYPE_FILE,
                                         (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  // Construct-only because set_file picks the text by mode: a later change of mode would leave the
  // old text standing.
  props[PROP_MODE] = g_param_spec_int(
      "mode", "mode", "mode", FOLVAN_META_RENDERER_MODE_NAME, FOLVAN_META_RENDERER_MODE_METADATA,
      FOLVAN_META_RENDERER_MODE_NAME,
      (GParamFlags)(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS));
  g_object_class_install_properties(object_class, N_PROPS, props);
}

GtkCellRenderer *folvan_meta_renderer_new(FolvanMetaRendererMode mode)
{
  return GTK_CELL_RENDERER(g_object_new(FOLVAN_TYPE_META_RENDERER, "mode", (gint)mode, nullptr));
}

FolvanThumbnailGenerator *_folvan_meta_renderer_get_generator(FolvanMetaRenderer *renderer)
{
  g_return_val_if_fail(FOLVAN_IS_META_RENDERER(renderer), NULL);
  return renderer->generator;
}
