// The preview beside the icon chooser's file list. A cached thumbnail counts only when it
// names the URI and, for a local file, the file's current modification time: an image that
// changed since its thumbnail was made gets a new one instead of the stale picture.

#include "widgets/qel-thumbnail-preview.h"

#include <errno.h>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/folvan-owned.h"
#include "widgets/qel-gdk-pixbuf.h"
#include "widgets/qel-string.h"

// The children are created once in init and refilled by qel_thumbnail_preview_set_uri. The labels
// are the only store of the shown texts, which the getters read back.
struct _QelThumbnailPreview {
  GtkFrame parent;
  GtkWidget *image;      /* borrowed child */
  GtkWidget *name_label; /* borrowed child */
  GtkWidget *size_label; /* borrowed child */
};

struct _QelThumbnailPreviewClass {
  GtkFrameClass parent_class;
};

namespace
{

// Bounds both sides of a new thumbnail, and is also the side from which show_pixbuf considers a
// frame.
constexpr gint kThumbnailSize = 128;

/* The frame picture installed in a data folder, or NULL when none is there. */
GdkPixbuf *frame_picture()
{
  // Searched for once, on the first call. The result, even NULL, is kept for the life of the
  // process, so callers must not unref it.
  static GdkPixbuf *frame = [] {
    GdkPixbuf *found = nullptr;
    auto try_folder = [&](const gchar *folder) {
      if (found != nullptr)
        return;
      folvan::CharPtr path(g_build_filename(folder, "pixmaps", "quintrel",
                                            "qel-thumbnail-frame.png", nullptr));
      found = gdk_pixbuf_new_from_file(path.get(), nullptr);
    };
    // The user's own data folder comes first, so its picture wins over an installed one; once one
    // is found, later folders are skipped.
    try_folder(g_get_user_data_dir());
    for (const gchar *const *dir = g_get_system_data_dirs(); *dir != nullptr; dir++)
      try_folder(*dir);
    return found;
  }();
  return frame;
}

/* TRUE when every border pixel of pixbuf is opaque (or it has no alpha). */
gboolean border_is_opaque(GdkPixbuf *pixbuf)
{
  if (!gdk_pixbuf_get_has_alpha(pixbuf))
    return TRUE;
  const gint w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const gint stride = gdk_pixbuf_get_rowstride(pixbuf), n = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar *pixels = gdk_pixbuf_get_pixels(pixbuf);
  // Alpha is the fourth byte of a pixel, which holds only because pixbufs without alpha returned
  // above. Rows are stride bytes apart, not w * n, as they may be padded: pixel (2, 1) has its
  // alpha at stride + 11.
  auto opaque = [&](gint x, gint y) { return pixels[(gsize)y * stride + x * n + 3] == 0xff; };
  for (gint x = 0; x < w; x++)
    if (!opaque(x, 0) || !opaque(x, h - 1))
      return FALSE;
  for (gint y = 0; y < h; y++)
    if (!opaque(0, y) || !opaque(w - 1, y))
      return FALSE;
  return TRUE;
}

/* New reference: the thumbnail at path when it names uri and, when mtime is not negative,
 * that modification time; NULL otherwise. */
GdkPixbuf *load_valid_thumbnail(const gchar *path, const gchar *uri, gint64 mtime)
{
  GdkPixbuf *thumbnail = gdk_pixbuf_new_from_file(path, nullptr);
  if (thumbnail == nullptr)
    return nullptr;
  // The option strings belong to the pixbuf, so they must be used before it is unreferenced.
  const gchar *thumb_uri = gdk_pixbuf_get_option(thumbnail, "tEXt::Thumb::URI");
  // The file's name is only a digest of the URI, so the URI stored inside is what ties the picture
  // to this file.
  bool valid = thumb_uri != nullptr && strcmp(thumb_uri, uri) == 0;
  if (valid && mtime >= 0) {
    const gchar *thumb_mtime = gdk_pixbuf_get_option(thumbnail, "tEXt::Thumb::MTime");
    gchar *end = nullptr;
    // The whole text must be a number: "12x" stops at 'x', and an empty text would otherwise read
    // as 0. g_ascii_strtoll has to run before end is tested.
    valid = thumb_mtime != nullptr &&
            g_ascii_strtoll(thumb_mtime, &end, 10) == mtime && end != thumb_mtime && *end == '\0';
  }
  if (!valid) {
    g_object_unref(thumbnail);
    return nullptr;
  }
  return thumbnail;
}

/* Saves thumbnail for uri through a temporary file renamed over path; logs a failure. */
void save_thumbnail(GdkPixbuf *thumbnail, const gchar *uri, gint64 mtime, const gchar *path)
{
  folvan::CharPtr folder(g_path_get_dirname(path));
  // Placed in the target's own folder, so the rename stays within one file system and readers see
  // either the old thumbnail or the complete new one.
  folvan::CharPtr tmp_path(g_strconcat(path, ".XXXXXX", nullptr));
  folvan::ErrorPtr error;
  gint fd = -1;
  if (g_mkdir_with_parents(folder.get(), 0700) != 0 || (fd = g_mkstemp(tmp_path.get())) < 0) {
    // Saved first, since the calls that build the error may change errno.
    const int saved = errno;
    g_set_error_literal(error.out(), G_FILE_ERROR, g_file_error_from_errno(saved), g_strerror(saved));
  } else {
    // Only the unique name is needed; gdk_pixbuf_save opens the file again by its path.
    close(fd);
    folvan::CharPtr mtime_text(g_strdup_printf("%" G_GINT64_FORMAT, mtime));
    // The rename runs only after a successful save. A failed save fills error itself, so the body
    // handles a failed rename alone.
    if (gdk_pixbuf_save(thumbnail, tmp_path.get(), "png", error.out(), "tEXt::Thumb::URI", uri,
                        "tEXt::Thumb::MTime", mtime_text.get(), "tEXt::Software",
                        "Quintrel " QUINTREL_VERSION, NULL) &&
        g_rename(tmp_path.get(), path) != 0) {
      const int saved = errno;
      g_set_error_literal(error.out(), G_FILE_ERROR, g_file_error_from_errno(saved),
                          g_strerror(saved));
    }
    if (error)
      g_unlink(tmp_path.get());
  }
  if (error)
    g_warning("Failed to save generated thumbnail for \"%s\" to \"%s\": %s", uri, path,
              error->message);
}

/* New reference: the thumbnail of the local file filename (uri), from the cache or made now;
 * NULL when it is no image. */
GdkPixbuf *thumbnail_for(const gchar *uri, const gchar *filename, gint64 mtime)
{
  folvan::CharPtr path(qel_thumbnail_preview_thumbnail_path(uri));
  if (GdkPixbuf *cached = load_valid_thumbnail(path.get(), uri, mtime))
    return cached;
  GdkPixbuf *made = qel_gdk_pixbuf_new_from_file_at_max_size(filename, kThumbnailSize,
                                                             kThumbnailSize, TRUE, nullptr);
  // A failed save is only logged, and the picture is still returned for display.
  if (made != nullptr)
    save_thumbnail(made, uri, mtime, path.get());
  return made;
}

// The limits are exclusive: 1024 bytes show as "1024 B", 1536 as "1.5 kB", and exactly 1048576
// still as "1024.0 kB".
gchar *size_text(goffset size)
{
  if (size > (goffset)1 << 30)
    return g_strdup_printf(_("%0.1f GB"), size / 1073741824.0);
  if (size > (goffset)1 << 20)
    return g_strdup_printf(_("%0.1f MB"), size / 1048576.0);
  if (size <= 1024)
    return g_strdup_printf(_("%lu B"), (gulong)size);
  return g_strdup_printf(_("%0.1f kB"), size / 1024.0);
}

void set_icon(QelThumbnailPreview *preview, const gchar *icon_name)
{
  gtk_image_set_from_icon_name(GTK_IMAGE(preview->image), icon_name, GTK_ICON_SIZE_DIALOG);
  gtk_image_set_pixel_size(GTK_IMAGE(preview->image), 64);
}

// Frames only pictures that reach 128 pixels on a side and have an opaque border: a 128x96 photo
// gets the frame, a 48x48 icon or a cut-out shape does not.
void show_pixbuf(QelThumbnailPreview *preview, GdkPixbuf *thumbnail)
{
  GdkPixbuf *frame = frame_picture();
  if (frame != nullptr &&
      (gdk_pixbuf_get_width(thumbnail) >= kThumbnailSize ||
       gdk_pixbuf_get_height(thumbnail) >= kThumbnailSize) &&
      border_is_opaque(thumbnail)) {
    folvan::ObjectPtr<GdkPixbuf> framed(qel_gdk_pixbuf_frame(thumbnail, frame, 3, 3, 6, 6));
    // GtkImage takes its own reference, so framed may drop its one at the end of the block.
    gtk_image_set_from_pixbuf(GTK_IMAGE(preview->image), framed.get());
  } else {
    gtk_image_set_from_pixbuf(GTK_IMAGE(preview->image), thumbnail);
  }
}

// Falls back to the selected URI when the chooser has no preview URI. If both are NULL, the
// preview shows its "No file selected" state.
void update_preview(GtkFileChooser *chooser, QelThumbnailPreview *preview)
{
  folvan::CharPtr uri(gtk_file_chooser_get_preview_uri(chooser));
  if (!uri)
    uri.reset(gtk_file_chooser_get_uri(chooser));
  qel_thumbnail_preview_set_uri(preview, uri.get());
}

// Returning TRUE ends the emission before the button's own handler, so the "Preview" button looks
// like a header but neither presses nor lights up.
gboolean swallow(GtkWidget *, GdkEvent *, gpointer)
{
  return TRUE;
}

void style_set(GtkWidget *widget, GtkStyle *, gpointer)
{
  /* The picture sits on the base colour, as file lists do. */
  GtkWidget *ebox = GTK_BIN(widget)->child;
  // The style can be set before init has added the child. The colour goes on the event box, not on
  // the frame, so this handler does not set itself off again.
  if (ebox != nullptr)
    gtk_widget_modify_bg(ebox, GTK_STATE_NORMAL, &widget->style->base[GTK_STATE_NORMAL]);
}

} // namespace

G_DEFINE_TYPE(QelThumbnailPreview, qel_thumbnail_preview, GTK_TYPE_FRAME)

static void qel_thumbnail_preview_init(QelThumbnailPreview *preview)
{
  gtk_frame_set_shadow_type(GTK_FRAME(preview), GTK_SHADOW_IN);
  gtk_widget_set_sensitive(GTK_WIDGET(preview), FALSE);

  GtkWidget *button = gtk_button_new_with_label(_("Preview"));
  for (const gchar *signal : {"button-press-event", "button-release-event", "enter-notify-event",
                              "leave-notify-event"})
    g_signal_connect(button, signal, G_CALLBACK(swallow), nullptr);
  gtk_frame_set_label_widget(GTK_FRAME(preview), button);
  gtk_widget_show(button);

  // Has a window of its own, which gives style_set a background to colour; a box has none.
  GtkWidget *ebox = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(preview), ebox);
  gtk_widget_show(ebox);
  g_signal_connect(preview, "style-set", G_CALLBACK(style_set), nullptr);

  GtkWidget *vbox = gtk_vbox_new(FALSE, 2);
  gtk_container_set_border_width(GTK_CONTAINER(vbox), 2);
  gtk_container_add(GTK_CONTAINER(ebox), vbox);
  gtk_widget_show(vbox);

  preview->image = gtk_image_new();
  // A fixed request of 152x152 keeps the panel steady whether it holds a small icon or a full
  // thumbnail.
  gtk_widget_set_size_request(preview->image, kThumbnailSize + 24, kThumbnailSize + 24);
  gtk_box_pack_start(GTK_BOX(vbox), preview->image, FALSE, FALSE, 0);
  gtk_widget_show(preview->image);

  preview->name_label = gtk_label_new(nullptr);
  gtk_label_set_ellipsize(GTK_LABEL(preview->name_label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_justify(GTK_LABEL(preview->name_label), GTK_JUSTIFY_CENTER);
  gtk_box_pack_start(GTK_BOX(vbox), preview->name_label, FALSE, FALSE, 0);
  gtk_widget_show(preview->name_label);

  preview->size_label = gtk_label_new(nullptr);
  gtk_box_pack_start(GTK_BOX(vbox), preview->size_label, FALSE, FALSE, 0);
  gtk_widget_show(preview->size_label);

  // Comes last because it fills the image and both labels, which must exist by now.
  qel_thumbnail_preview_set_uri(preview, nullptr);
}

static void qel_thumbnail_preview_class_init(QelThumbnailPreviewClass * /*klass*/)
{
}

void qel_thumbnail_preview_attach(GtkFileChooser *chooser)
{
  g_return_if_fail(GTK_IS_FILE_CHOOSER(chooser));
  auto *preview = QEL_THUMBNAIL_PREVIEW(g_object_new(QEL_TYPE_THUMBNAIL_PREVIEW, NULL));
  gtk_file_chooser_set_preview_widget(chooser, GTK_WIDGET(preview));
  // Keeps the preview in place even with nothing to show; set_uri greys it out instead of hiding
  // it.
  gtk_file_chooser_set_preview_widget_active(chooser, TRUE);
  gtk_file_chooser_set_use_preview_label(chooser, FALSE);
  gtk_widget_show(GTK_WIDGET(preview));
  g_signal_connect(chooser, "update-preview", G_CALLBACK(update_preview), preview);
}

// Goes from cheap to costly, returning as soon as the answer is known: no URI, not local, not
// found, special file, then size and thumbnail. It all runs in the calling thread, so a large
// image without a cached thumbnail holds up the caller.
void qel_thumbnail_preview_set_uri(QelThumbnailPreview *preview, const gchar *uri)
{
  g_return_if_fail(QEL_IS_THUMBNAIL_PREVIEW(preview));
  gtk_widget_set_sensitive(GTK_WIDGET(preview), uri != nullptr);
  // Cleared first, so that the early returns below don't leave the previous file's size on show.
  gtk_label_set_text(GTK_LABEL(preview->size_label), "");
  if (uri == nullptr) {
    gtk_image_set_from_stock(GTK_IMAGE(preview->image), GTK_STOCK_MISSING_IMAGE,
                             GTK_ICON_SIZE_DIALOG);
    gtk_label_set_text(GTK_LABEL(preview->name_label), _("No file selected"));
    return;
  }
  folvan::CharPtr filename(g_filename_from_uri(uri, nullptr, nullptr));
  if (!filename) {
    // A URI with no local path is named by its last segment, still escaped, or shown whole when it
    // ends in a slash.
    const gchar *slash = strrchr(uri, '/');
    gtk_label_set_text(GTK_LABEL(preview->name_label),
                       slash != nullptr && slash[1] != '\0' ? slash + 1 : uri);
    gtk_image_set_from_stock(GTK_IMAGE(preview->image), GTK_STOCK_MISSING_IMAGE,
                             GTK_ICON_SIZE_DIALOG);
    return;
  }
  // File names may not be UTF-8, which labels require; this gives a displayable form.
  folvan::CharPtr base(g_filename_display_basename(filename.get()));
  gtk_label_set_text(GTK_LABEL(preview->name_label), base.get());
  struct stat st;
  // Follows symbolic links, so a link is shown as its target and a dangling one as a missing
  // image.
  if (stat(filename.get(), &st) != 0) {
    gtk_image_set_from_stock(GTK_IMAGE(preview->image), GTK_STOCK_MISSING_IMAGE,
                             GTK_ICON_SIZE_DIALOG);
    return;
  }
  struct Special {
    mode_t type;
    const gchar *icon;
    const gchar *text;
  };
  // N_ only marks the texts for translation, as the table is built once; they are translated when
  // shown.
  static const Special kSpecial[] = {
      {S_IFBLK, "gnome-fs-blockdev", N_("Block Device")},
      {S_IFCHR, "gnome-fs-chardev", N_("Character Device")},
      {S_IFDIR, "gnome-fs-directory", N_("Folder")},
      {S_IFIFO, "gnome-fs-fifo", N_("FIFO")},
      {S_IFSOCK, "gnome-fs-socket", N_("Socket")},
  };
  // Regular files match no entry and go on. Returning for the others also keeps the image loader
  // from opening a FIFO, where it could block.
  for (const Special &special : kSpecial)
    if ((st.st_mode & S_IFMT) == special.type) {
      set_icon(preview, special.icon);
      gtk_label_set_text(GTK_LABEL(preview->size_label), _(special.text));
      return;
    }
  folvan::CharPtr size(size_text(st.st_size));
  gtk_label_set_text(GTK_LABEL(preview->size_label), size.get());
  // The modification time from this stat both checks a cached thumbnail and is written into a new
  // one.
  folvan::ObjectPtr<GdkPixbuf> thumbnail(thumbnail_for(uri, filename.get(), st.st_mtime));
  if (thumbnail)
    show_pixbuf(preview, thumbnail.get());
  else
    gtk_image_set_from_stock(GTK_IMAGE(preview->image), GTK_STOCK_MISSING_IMAGE,
                             GTK_ICON_SIZE_DIALOG);
}

// The text belongs to the label and lasts only until the next qel_thumbnail_preview_set_uri; copy
// it to keep it.
const gchar *qel_thumbnail_preview_get_name_text(QelThumbnailPreview *preview)
{
  g_return_val_if_fail(QEL_IS_THUMBNAIL_PREVIEW(preview), NULL);
  return gtk_label_get_text(GTK_LABEL(preview->name_label));
}

const gchar *qel_thumbnail_preview_get_size_text(QelThumbnailPreview *preview)
{
  g_return_val_if_fail(QEL_IS_THUMBNAIL_PREVIEW(preview), NULL);
  return gtk_label_get_text(GTK_LABEL(preview->size_label));
}

// Used for both loading and saving. The digest covers the URI's exact text, so two spellings of
// one file's URI lead to two thumbnails.
gchar *qel_thumbnail_preview_thumbnail_path(const gchar *uri)
{
  g_return_val_if_fail(uri != NULL, NULL);
  folvan::CharPtr md5(qel_str_get_md5_str(uri));
  folvan::CharPtr name(g_strconcat(md5.get(), ".png", nullptr));
  return g_build_filename(g_get_home_dir(), ".thumbnails", "normal", name.get(), nullptr);
}
