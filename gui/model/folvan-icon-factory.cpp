/*
 * Turns icon names, image paths and files into pixbufs of a requested size, from memory where it
 * can. A file request tries the custom icon, then a thumbnail, then the icon named for the file,
 * and that last step ends in a built-in picture, so it still yields an image when the theme has
 * nothing. Thumbnail state is spread over three places: paths and freshly made images hang on the
 * FolvanFile, the path and time first shown hang on the pixbuf, and framed images sit in the
 * cache. A missing thumbnail is queued with a generator, and a later call for the same file picks
 * up the result. Images returned by the load functions are references the caller must release.
 */
#include <algorithm>
#include <string.h>
#include <string>
#include <utility>

#include "base/folvan-owned.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/model/folvan-thumbnail-generator.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/thumb/folvan-vfs-thumb.h"

// One factory per icon theme; it lives on the main thread. Images are cached under
// (name, width, height) with one reference each; a ring of the last 32 images used keeps
// those alive, and a sweep half a minute after an image entered the ring drops every cached
// image nobody else holds. Thumbnails are cached under their class size, so every zoom level
// of a class shares one image.

namespace {

constexpr gint kThumbClasses = 3;
// Ordered from small to large, which _folvan_icon_factory_thumb_class relies on to find the
// smallest class that fits. Classes 1 and 2 share the cache size 512, so only the thumbnail path
// in the key tells their images apart.
constexpr struct {
  gint width, height; /* the thumbnail size of the class */
  gint cache_size;    /* the square size its images are cached under */
} kThumbSizes[kThumbClasses] = {{160, 120, 128}, {512, 512, 512}, {1920, 1080, 512}};

constexpr guint kSweepDelayMs = 30000;

/* Themes of today lack the names older themes had; each legacy name the program asks for
 * is tried first, then its standard names in order. */
struct StandardNames {
  const char *legacy;
  // Room for three names and the closing nullptr that load_named stops at; an entry with four
  // names would lose its end mark.
  const char *names[4];
};
constexpr StandardNames kStandardNames[] = {
    {"gnome-fs-home", {"user-home", "folder", nullptr}},
    {"gnome-fs-desktop", {"user-desktop", "folder", nullptr}},
    {"gnome-fs-directory", {"folder", "inode-directory", nullptr}},
    {"gnome-fs-directory-accept", {"folder-drag-accept", "folder-open", "folder", nullptr}},
    {"gnome-fs-loading-icon", {"image-loading", nullptr}},
    {"gnome-fs-regular", {"text-x-generic", nullptr}},
    {"gnome-fs-executable", {"application-x-executable", nullptr}},
    {"gnome-fs-blockdev", {"drive-harddisk", nullptr}},
    {"gnome-fs-chardev", {"inode-chardevice", "text-x-generic", nullptr}},
    {"gnome-fs-fifo", {"inode-fifo", "text-x-generic", nullptr}},
    {"gnome-fs-socket", {"inode-socket", "text-x-generic", nullptr}},
    {"gnome-fs-trash-empty", {"user-trash", nullptr}},
    {"gnome-fs-trash-full", {"user-trash-full", "user-trash", nullptr}},
    {"gnome-fs-bookmark", {"user-bookmarks", "bookmark-new", nullptr}},
    {"gnome-mime-application-octet-stream",
     {"application-octet-stream", "application-x-generic", "text-x-generic", nullptr}},
    {"gnome-dev-harddisk", {"drive-harddisk", nullptr}},
    {"gnome-dev-harddisk-usb", {"drive-harddisk-usb", "drive-harddisk", nullptr}},
    {"gnome-dev-cdrom", {"media-optical", "drive-optical", nullptr}},
    {"gnome-dev-cdrom-audio", {"media-optical-audio", "media-optical", nullptr}},
    {"gnome-dev-disc-cdr", {"media-optical-cd-r", "media-optical", nullptr}},
    {"gnome-dev-disc-cdrw", {"media-optical-cd-rw", "media-optical", nullptr}},
    {"gnome-dev-disc-dvdr", {"media-optical-dvd-r", "media-optical", nullptr}},
    {"gnome-dev-disc-dvdr-plus", {"media-optical-dvd-r-plus", "media-optical", nullptr}},
    {"gnome-dev-disc-dvdram", {"media-optical-dvd-ram", "media-optical", nullptr}},
    {"gnome-dev-disc-dvdrom", {"media-optical-dvd-rom", "media-optical", nullptr}},
    {"gnome-dev-disc-dvdrw", {"media-optical-dvd-rw", "media-optical", nullptr}},
    {"gnome-dev-dvd", {"media-optical-dvd", "media-optical", nullptr}},
    {"gnome-dev-floppy", {"media-floppy", "drive-removable-media", nullptr}},
    {"gnome-dev-ipod", {"multimedia-player", "drive-removable-media", nullptr}},
    {"gnome-dev-removable", {"drive-removable-media", nullptr}},
    {"gnome-dev-removable-usb", {"drive-removable-media-usb", "drive-removable-media", nullptr}},
    {"gnome-applications", {"applications-other", "application-x-executable", nullptr}},
    {"gnome-package", {"package-x-generic", "application-x-addon", nullptr}},
    {"stock_folder", {"folder", nullptr}},
    {"stock_folder-copy", {"edit-copy", "folder", nullptr}},
    {"stock_folder-move", {"go-jump", "folder", nullptr}},
    {"stock_link", {"insert-link", "emblem-symbolic-link", nullptr}},
    {"stock_new", {"document-new", nullptr}},
    {"stock_delete", {"edit-delete", "user-trash", nullptr}},
    {"stock_quintrel-shortcuts", {"user-bookmarks", "folder", nullptr}},
    {"stock_quintrel-templates", {"folder-templates", "text-x-generic-template", "folder", nullptr}},
    {"emblem-noread", {"emblem-unreadable", nullptr}},
    {"emblem-nowrite", {"emblem-readonly", nullptr}},
};

/* The icon every file may fall back to before the built-in picture. */
constexpr const char *kGenericIconNames[] = {"text-x-generic", "gnome-fs-regular", "unknown"};

// Key and name are one allocation, so a single g_free releases both, and that is the key destroy
// function given to the hash table.
struct CacheKey {
  gint width;
  gint height;
  gchar name[]; /* NUL-terminated, allocated with the key */
};

CacheKey *cache_key_new(const gchar *name, gint width, gint height)
{
  // The copy takes len + 1 bytes, so the NUL that the hash and the comparison depend on comes
  // along.
  const gsize len = strlen(name);
  auto *key = static_cast<CacheKey *>(g_malloc(sizeof(CacheKey) + len + 1));
  key->width = width;
  key->height = height;
  memcpy(key->name, name, len + 1);
  return key;
}

// Mixes width, name and the four height bytes, lowest first, each step multiplying by 31 with
// wrapping unsigned arithmetic. For "a" at 1 × 2 it starts at 32, the letter gives 32 · 31 + 97 =
// 1089, and the first height byte gives 1089 · 31 + 2 = 33761. It must use no field that
// cache_key_equal ignores, or equal keys could land in different buckets.
guint cache_key_hash(gconstpointer data)
{
  const auto *key = static_cast<const CacheKey *>(data);
  guint h = (guint)key->width * 32u;
  for (const signed char *p = reinterpret_cast<const signed char *>(key->name); *p != '\0'; ++p)
    h = h * 31u + (guint)(gint)*p;
  for (int i = 0; i < 4; i++)
    h = h * 31u + (guint)(gint)(signed char)(((guint32)key->height >> (8 * i)) & 0xff);
  return h;
}

gboolean cache_key_equal(gconstpointer a, gconstpointer b)
{
  const auto *ka = static_cast<const CacheKey *>(a);
  const auto *kb = static_cast<const CacheKey *>(b);
  return ka->width == kb->width && ka->height == kb->height && strcmp(ka->name, kb->name) == 0;
}

// Set on a GtkIconTheme: the factory serving it, without a reference. Like the other quarks it is
// 0 until class_init has run.
GQuark q_factory_record;
// Set on a FolvanFile, one per class: the path of its thumbnail, a string the file owns.
GQuark q_thumb_path[kThumbClasses];
// Set on a FolvanFile, one per class: the quark handed to the generator with a request, under
// which search_thumbnail later looks for the finished image.
GQuark q_thumb_pixbuf[kThumbClasses];
// Set on a pixbuf together with q_image_time: the file path and modification time it was first
// shown for, which thumbnail_is_stale compares.
GQuark q_image_path;
GQuark q_image_time;

} // namespace

struct _FolvanIconFactory {
  GObject __parent__;
  GtkIconTheme *icon_theme; /* owned */
  // Starts FALSE, as GObject clears the instance; load_file_icon skips thumbnails while it is
  // FALSE, and load_svg_icon switches it off when the thumbnail store cannot be written.
  gboolean show_thumbnails;
  FolvanVfsThumbFactory *thumb_factories[kThumbClasses];   /* owned */
  // Each generator is created with the thumbnail factory of the same index.
  FolvanThumbnailGenerator *generators[kThumbClasses];     /* owned */
  GHashTable *cache;                                        /* CacheKey* → GdkPixbuf*, owned */
  GdkPixbuf *ring[FOLVAN_ICON_FACTORY_RING_SIZE];           /* owned, or NULL */
  // The slot the next new image goes into; once the ring is full this is the one filled longest
  // ago.
  guint ring_next;
  // 0 when no sweep is pending; touch relies on this to start at most one timer at a time.
  guint sweep_id;
  // Needed to take the hook off again in finalize, since the hook gets a plain pointer to the
  // factory.
  gulong theme_hook_id;
  gchar *thumb_roots[2]; /* the cache's and the legacy cache's folder, with a final "/" */
};

enum {
  PROP_0,
  PROP_ICON_THEME,
  PROP_SHOW_THUMBNAILS,
  N_PROPS,
};
static GParamSpec *props[N_PROPS];

G_DEFINE_TYPE(FolvanIconFactory, folvan_icon_factory, G_TYPE_OBJECT)

namespace {

// Reset to NULL by a weak pointer when the factory goes away, so the next
// folvan_icon_factory_get_default makes or finds another one.
FolvanIconFactory *default_factory; /* weak */

// Releases only the ring's references; the images stay alive as long as the cache or a caller
// still holds them.
void clear_ring(FolvanIconFactory *self)
{
  for (auto &slot : self->ring)
    g_clear_object(&slot);
  self->ring_next = 0;
}

// Runs once per timer and returns G_SOURCE_REMOVE. GLib timeouts are called without the GDK lock,
// so it takes the lock itself around the work on the cache.
gboolean sweep(gpointer data)
{
  auto *self = FOLVAN_ICON_FACTORY(data);
  gdk_threads_enter();
  g_hash_table_foreach_remove(
      self->cache,
      [](gpointer, gpointer value, gpointer) -> gboolean {
        // A count of 1 is the cache's own reference. An image in the ring has at least 2 and
        // survives, as does one a caller still shows.
        return g_atomic_int_get(&G_OBJECT(value)->ref_count) == 1;
      },
      nullptr);
  // Cleared so that the next image entering the ring can start a new timer, and so that dispose
  // does not remove a source that has already ended.
  self->sweep_id = 0;
  gdk_threads_leave();
  return G_SOURCE_REMOVE;
}

// Marks an image as recently used. One already in the ring is left where it is and starts no
// timer, so each image takes at most one slot and the ring is ordered by entry, not by last use.
void touch(FolvanIconFactory *self, GdkPixbuf *pixbuf)
{
  for (GdkPixbuf *slot : self->ring)
    if (slot == pixbuf)
      return;
  // The ring takes its own reference to the new image and gives up that of the image it pushes
  // out, which the cache may still hold until the next sweep.
  GdkPixbuf *old = std::exchange(self->ring[self->ring_next], GDK_PIXBUF(g_object_ref(pixbuf)));
  if (old != nullptr)
    g_object_unref(old);
  // Wraps around: with 32 slots, 31 is followed by 0.
  self->ring_next = (self->ring_next + 1) % FOLVAN_ICON_FACTORY_RING_SIZE;
  if (self->sweep_id == 0)
    self->sweep_id =
        g_timeout_add_full(G_PRIORITY_LOW, kSweepDelayMs, sweep, self, nullptr);
}

// Returns the cache's own pointer without a new reference, or NULL. A caller that keeps the image
// must add a reference before anything can empty the cache.
GdkPixbuf *cache_lookup(FolvanIconFactory *self, const gchar *name, gint width, gint height)
{
  CacheKey *key = cache_key_new(name, width, height);
  auto *pixbuf = static_cast<GdkPixbuf *>(g_hash_table_lookup(self->cache, key));
  g_free(key);
  return pixbuf;
}

void cache_insert(FolvanIconFactory *self, const gchar *name, gint width, gint height,
                  GdkPixbuf *pixbuf)
{
  // The cache adds its own reference, so the caller keeps the one it has. An entry with an equal
  // key is replaced, with its old key freed and its old image released.
  g_hash_table_replace(self->cache, cache_key_new(name, width, height), g_object_ref(pixbuf));
}

gboolean cache_remove(FolvanIconFactory *self, const gchar *name, gint width, gint height)
{
  CacheKey *key = cache_key_new(name, width, height);
  gboolean removed = g_hash_table_remove(self->cache, key);
  g_free(key);
  return removed;
}

// An emission hook is called for the signal on every GtkIconTheme, not just the one this factory
// serves, so a change in another theme empties this cache as well. Images held by callers stay
// valid; later requests load anew.
gboolean theme_changed_hook(GSignalInvocationHint *, guint, const GValue *, gpointer data)
{
  auto *self = FOLVAN_ICON_FACTORY(data);
  clear_ring(self);
  g_hash_table_remove_all(self->cache);
  // TRUE keeps the hook installed for the next change.
  return TRUE;
}

/* New image, scaled down to fit width × height with its aspect kept; a reference to pixbuf
 * when it fits already. */
GdkPixbuf *scale_down(GdkPixbuf *pixbuf, gint width, gint height)
{
  const gint w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  if (w <= width && h <= height)
    return GDK_PIXBUF(g_object_ref(pixbuf));
  return folvan_vfs_gdk_pixbuf_scale_ratio(pixbuf, width, height);
}

/* A plain sheet with a folded corner: the built-in document picture. */
GdkPixbuf *builtin_document_picture()
{
  constexpr gint kSize = 48;
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize);
  if (pixbuf == nullptr)
    return nullptr;
  // gdk_pixbuf_new leaves the memory uninitialised, so the pixels skipped below are transparent
  // only because of this fill.
  gdk_pixbuf_fill(pixbuf, 0);
  const gint stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar *pixels = gdk_pixbuf_get_pixels(pixbuf);
  constexpr gint left = 8, right = 39, top = 3, bottom = 44, fold = 10;
  for (gint y = top; y <= bottom; y++)
    for (gint x = left; x <= right; x++) {
      // The diagonal runs from (29, 3) to (39, 13). In row 5, x = 35 is skipped as 6 > 2, x = 31
      // lies on the diagonal and becomes a dark edge, and x = 30 belongs to the grey fold.
      if (x - (right - fold) > y - top)
        continue; /* cut off by the fold */
      const bool edge = x == left || x == right || y == top || y == bottom ||
                        x - (right - fold) == y - top;
      const bool fold_part = x >= right - fold && y <= top + fold;
      guchar *p = pixels + y * stride + x * 4;
      const guchar shade = edge ? 0x55 : fold_part ? 0xd0 : 0xfa;
      p[0] = p[1] = p[2] = shade;
      p[3] = 0xff;
    }
  return pixbuf;
}

/* A black outline with a soft shadow to the right and below, transparent inside: the
 * built-in 64 × 64 frame whose margins are 3, 3, 6 and 6. */
GdkPixbuf *builtin_frame_picture()
{
  constexpr gint kSize = 64;
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize);
  gdk_pixbuf_fill(pixbuf, 0);
  const gint stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar *pixels = gdk_pixbuf_get_pixels(pixbuf);
  auto put = [&](gint x, gint y, guchar alpha) {
    guchar *p = pixels + y * stride + x * 4;
    p[0] = p[1] = p[2] = 0;
    p[3] = std::max(p[3], alpha);
  };
  // With hi = 58 the outline lies in rows and columns 2 and 58, which leaves 3 to 57 for the
  // middle: 64 less the margins 3 and 6 is 55. Changing either constant means changing the margins
  // passed by _folvan_icon_factory_frame_thumbnail too.
  constexpr gint lo = 2, hi = kSize - 6; /* the outline sits just outside the image */
  for (gint i = lo; i <= hi; i++) {
    put(i, lo, 0xff);
    put(i, hi, 0xff);
    put(lo, i, 0xff);
    put(hi, i, 0xff);
  }
  // Three lines that fade outwards, in rows and columns 59, 60 and 61. They start at 4, 5 and 6, a
  // little below and to the right of the outline's corner, which makes the shadow look cast.
  constexpr guchar shadow[] = {0x80, 0x40, 0x20};
  for (gint d = 0; d < 3; d++)
    for (gint i = lo + 2 + d; i <= hi + 1 + d; i++) {
      put(hi + 1 + d, i, shadow[d]);
      put(i, hi + 1 + d, shadow[d]);
    }
  return pixbuf;
}

/* The source surrounded by the frame picture cut into nine parts by the margins; the edge
 * strips are tiled. */
GdkPixbuf *frame_pixbuf(GdkPixbuf *src, GdkPixbuf *frame, gint left, gint top, gint right,
                        gint bottom)
{
  const gint sw = gdk_pixbuf_get_width(src), sh = gdk_pixbuf_get_height(src);
  const gint fw = gdk_pixbuf_get_width(frame), fh = gdk_pixbuf_get_height(frame);
  const gint dw = left + sw + right, dh = top + sh + bottom;
  GdkPixbuf *dst = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, dw, dh);
  if (dst == nullptr)
    return nullptr;
  gdk_pixbuf_fill(dst, 0);
  // Both must be above 0, as they are the step of the tiling loops, which would otherwise never
  // advance. The built-in frame gives 55 for each.
  const gint mw = fw - left - right, mh = fh - top - bottom; /* the frame's middle part */
  // Skips empty pieces, so a margin of 0 is allowed.
  auto copy = [&](gint fx, gint fy, gint w, gint h, gint dx, gint dy) {
    if (w > 0 && h > 0)
      gdk_pixbuf_copy_area(frame, fx, fy, w, h, dst, dx, dy);
  };
  copy(0, 0, left, top, 0, 0);
  copy(fw - right, 0, right, top, dw - right, 0);
  copy(0, fh - bottom, left, bottom, 0, dh - bottom);
  copy(fw - right, fh - bottom, right, bottom, dw - right, dh - bottom);
  // The last tile is cut to what is left: for a source 200 wide and a middle of 55 the tiles are
  // 55, 55, 55 and 35.
  for (gint x = 0; x < sw; x += mw) {
    const gint w = std::min(mw, sw - x);
    copy(left, 0, w, top, left + x, 0);
    copy(left, fh - bottom, w, bottom, left + x, dh - bottom);
  }
  for (gint y = 0; y < sh; y += mh) {
    const gint h = std::min(mh, sh - y);
    copy(0, top, left, h, 0, top + y);
    copy(fw - right, top, right, h, dw - right, top + y);
  }
  // Transparent parts inside the image are laid over white first, so neither the frame nor the
  // view's background shows through them.
  if (gdk_pixbuf_get_has_alpha(src)) {
    GdkPixbuf *white = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, sw, sh);
    gdk_pixbuf_fill(white, 0xffffffff);
    gdk_pixbuf_composite(src, white, 0, 0, sw, sh, 0, 0, 1, 1, GDK_INTERP_NEAREST, 255);
    gdk_pixbuf_copy_area(white, 0, 0, sw, sh, dst, left, top);
    g_object_unref(white);
  } else {
    gdk_pixbuf_copy_area(src, 0, 0, sw, sh, dst, left, top);
  }
  return dst;
}

/* TRUE when every pixel of the outermost rows and columns is opaque. */
gboolean has_opaque_border(GdkPixbuf *pixbuf)
{
  if (!gdk_pixbuf_get_has_alpha(pixbuf))
    return TRUE;
  const gint w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const gint stride = gdk_pixbuf_get_rowstride(pixbuf);
  const gint n = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar *pixels = gdk_pixbuf_get_pixels(pixbuf);
  // Alpha is the fourth byte of a pixel; this is reached only for images that have an alpha
  // channel.
  auto alpha = [&](gint x, gint y) { return pixels[y * stride + x * n + 3]; };
  for (gint x = 0; x < w; x++)
    if (alpha(x, 0) != 255 || alpha(x, h - 1) != 255)
      return FALSE;
  for (gint y = 0; y < h; y++)
    if (alpha(0, y) != 255 || alpha(w - 1, y) != 255)
      return FALSE;
  return TRUE;
}

// Builds the path once and keeps it for the life of the process; callers must not free it.
const gchar *fallback_icon_filename()
{
  static gchar *filename = nullptr;
  if (g_once_init_enter(&filename)) {
    const gchar *datadir = folvan_relocation_get_dir(FOLVAN_RELOCATION_DATADIR);
    gchar *computed = g_build_filename(datadir != nullptr ? datadir : "", "pixmaps", "Quintrel",
                                       "Quintrel-fallback-icon.png", nullptr);
    g_once_init_leave(&filename, computed);
  }
  return filename;
}

// Tries the installed picture, then the drawn document scaled to fit, then a plain black image. It
// does not return NULL: if even the last allocation fails, g_error ends the program. The result is
// not cached, so each request that ends here makes a new image.
GdkPixbuf *fallback_picture(gint width, gint height)
{
  if (GdkPixbuf *pixbuf =
          gdk_pixbuf_new_from_file_at_size(fallback_icon_filename(), width, height, nullptr))
    return pixbuf;
  static GdkPixbuf *document = builtin_document_picture();
  if (document != nullptr)
    if (GdkPixbuf *pixbuf = folvan_gdk_pixbuf_scale_ratio(document, width, height))
      return pixbuf;
  GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (pixbuf == nullptr)
    g_error("Failed to allocate pixbuf memory for %d x %d image\n", width, height);
  gdk_pixbuf_fill(pixbuf, 0);
  return pixbuf;
}

// The roots end in "/", so a sibling folder whose name merely begins like the thumbnail folder's
// does not match.
gboolean is_thumbnail_file(FolvanIconFactory *self, const gchar *filename)
{
  for (const gchar *root : self->thumb_roots)
    if (root != nullptr && g_str_has_prefix(filename, root))
      return TRUE;
  return FALSE;
}

/* An SVG icon is drawn once at its thumbnail class size into the thumbnail store and taken
 * from there afterwards; drawing it in process avoids running a thumbnailer on the main
 * thread. */
GdkPixbuf *load_svg_icon(FolvanIconFactory *self, const gchar *filename, gint width, gint height)
{
  folvan::PathPtr path(folvan_vfs_path_new(filename, nullptr));
  if (!path)
    return nullptr;
  FolvanVfsInfo *info = folvan_vfs_info_new_for_path(path.get(), nullptr);
  if (info == nullptr)
    return nullptr;
  const gint c = _folvan_icon_factory_thumb_class(width, height);
  GdkPixbuf *stored = nullptr;
  folvan::CharPtr thumb(folvan_vfs_thumb_factory_lookup_thumbnail_any(self->thumb_factories[c],
                                                                      info, TRUE, &stored));
  if (stored == nullptr) {
    stored = gdk_pixbuf_new_from_file_at_size(filename, kThumbSizes[c].width,
                                              kThumbSizes[c].height, nullptr);
    folvan::ErrorPtr err;
    // A failed store costs only the reuse: the image just drawn is still returned. It does turn
    // thumbnails off for the whole factory, files included.
    if (stored != nullptr &&
        !folvan_vfs_thumb_factory_store_thumbnail(self->thumb_factories[c], stored, info,
                                                  err.out())) {
      g_warning("Failed to store thumbnail for \"%s\" (%s), disabling thumbnailing", filename,
                err ? err->message : "");
      folvan_icon_factory_set_show_thumbnails(self, FALSE);
    }
  }
  folvan_vfs_info_unref(info);
  if (stored == nullptr)
    return nullptr;
  GdkPixbuf *pixbuf = scale_down(stored, width, height);
  g_object_unref(stored);
  return pixbuf;
}

// Looks up one name in the theme, with no fallback names and no caching; load_named and load_icon
// add those.
GdkPixbuf *load_themed(FolvanIconFactory *self, const gchar *name, gint width, gint height)
{
  GtkIconInfo *info = gtk_icon_theme_lookup_icon(self->icon_theme, name, std::min(width, height),
                                                 (GtkIconLookupFlags)0);
  if (info == nullptr)
    return nullptr;
  GdkPixbuf *pixbuf = nullptr;
  /* the file is loaded here rather than through the icon information, whose loading keeps
   * a few bytes of every image it loads */
  const gint size = std::min(width, height);
  if (const gchar *filename = gtk_icon_info_get_filename(info)) {
    if (g_str_has_suffix(filename, ".svg"))
      pixbuf = load_svg_icon(self, filename, width, height);
    // Also reached for an SVG that could not go through the thumbnail store.
    if (pixbuf == nullptr)
      pixbuf = gdk_pixbuf_new_from_file_at_size(filename, size, size, nullptr);
  } else if (GdkPixbuf *builtin = gtk_icon_info_get_builtin_pixbuf(info)) {
    pixbuf = folvan_gdk_pixbuf_scale_ratio(builtin, size, size); /* builtin is borrowed */
  }
  gtk_icon_info_free(info);
  return pixbuf;
}

/* The legacy name, then its standard names; for "gnome-mime-MEDIA-SUBTYPE" the standard
 * names are "MEDIA-SUBTYPE" and "MEDIA-x-generic". */
GdkPixbuf *load_named(FolvanIconFactory *self, const gchar *name, gint width, gint height)
{
  if (GdkPixbuf *pixbuf = load_themed(self, name, width, height))
    return pixbuf;
  // A name listed in the table is finished here, found or not, so
  // "gnome-mime-application-octet-stream" uses its own list and not the names derived below.
  if (const gchar *const *names = _folvan_icon_factory_standard_names(name)) {
    for (; *names != nullptr; names++)
      if (GdkPixbuf *pixbuf = load_themed(self, *names, width, height))
        return pixbuf;
    return nullptr;
  }
  static const char kMimePrefix[] = "gnome-mime-";
  if (!g_str_has_prefix(name, kMimePrefix))
    return nullptr;
  // sizeof counts the closing NUL, hence the - 1. "gnome-mime-text-plain" leaves "text-plain",
  // which gives the candidates "text-plain" and "text-x-generic".
  const std::string type = name + sizeof kMimePrefix - 1;
  const size_t dash = type.find('-');
  // Without a dash, find returns npos and substr takes the whole string: "image" gives "image" and
  // "image-x-generic".
  const std::string candidates[] = {type, type.substr(0, dash) + "-x-generic"};
  for (const auto &candidate : candidates)
    if (GdkPixbuf *pixbuf = load_themed(self, candidate.c_str(), width, height))
      return pixbuf;
  return nullptr;
}

/* Frames a thumbnail, caches it under the class size and touches it; returns the framed image
 * (new reference) and takes over image. */
GdkPixbuf *enter_thumbnail(FolvanIconFactory *self, const gchar *thumb_path, gint thumb_class,
                           GdkPixbuf *image)
{
  // The result has its own reference even when it is the same object as image, so releasing image
  // right after is correct in both cases.
  GdkPixbuf *framed = _folvan_icon_factory_frame_thumbnail(image);
  g_object_unref(image);
  const gint size = kThumbSizes[thumb_class].cache_size;
  cache_insert(self, thumb_path, size, size, framed);
  touch(self, framed);
  return framed;
}

// Outcome of search_thumbnail in one of three forms: an image of class found, with its path if
// known; a path alone, for a larger thumbnail that can only serve as a source; or neither, with
// found set to the requested class. The image must be released or passed on by the caller.
struct ThumbSearch {
  gint found = -1;
  folvan::CharPtr path;
  GdkPixbuf *image = nullptr; /* owned */
};

/* The thumbnail already known for file: the classes from R upwards, then downwards. */
ThumbSearch search_thumbnail(FolvanIconFactory *self, FolvanFile *file, gint r,
                             FolvanFileThumbState state)
{
  ThumbSearch result;
  const FolvanVfsInfo *info = folvan_file_get_info(file);
  // A larger thumbnail looks better scaled down than a smaller one scaled up, so r = 1 gives the
  // order 1, 2, 0, while r = 0 gives 0, 1, 2 and r = 2 gives 2, 1, 0.
  gint order[kThumbClasses], n = 0;
  for (gint g = r; g < kThumbClasses; g++)
    order[n++] = g;
  for (gint g = r - 1; g >= 0; g--)
    order[n++] = g;

  for (gint g : order) {
    GObject *object = G_OBJECT(file);
    auto *candidate = static_cast<const gchar *>(g_object_get_qdata(object, q_thumb_path[g]));
    // Looks in the thumbnail store only while the state is unknown; in other states the path
    // remembered on the file is relied on, which spares a lookup per class on every call.
    if (candidate == nullptr && state == FOLVAN_FILE_THUMB_STATE_UNKNOWN) {
      gchar *computed = folvan_vfs_thumb_factory_lookup_thumbnail(self->thumb_factories[g], info);
      g_object_set_qdata_full(object, q_thumb_path[g], computed, g_free);
      candidate = computed;
    }
    // With three classes this holds only for r = 0 and g = 2, the last one tried, after classes 0
    // and 1 gave no image.
    if (g > r + 1) {
      /* too large to show for this request: only a source for a smaller one */
      if (candidate != nullptr) {
        result.found = g;
        result.path.reset(g_strdup(candidate));
        return result;
      }
      continue;
    }
    // Stealing takes over the file's reference without releasing it, so the image is picked up
    // once. It is framed and cached only when a path is known, because the path is its cache key.
    if (auto *left = static_cast<GdkPixbuf *>(g_object_steal_qdata(object, q_thumb_pixbuf[g]))) {
      result.found = g;
      result.path.reset(g_strdup(candidate));
      result.image = candidate != nullptr ? enter_thumbnail(self, candidate, g, left) : left;
      return result;
    }
    if (candidate == nullptr)
      continue;
    const gint size = kThumbSizes[g].cache_size;
    if (GdkPixbuf *hit = cache_lookup(self, candidate, size, size)) {
      touch(self, hit);
      result.found = g;
      result.path.reset(g_strdup(candidate));
      result.image = GDK_PIXBUF(g_object_ref(hit));
      return result;
    }
    // The path is known but its image is no longer cached, so the path is dropped and looked up
    // again along with the image. This frees the string candidate points to, which must not be
    // used from here on.
    g_object_set_qdata(object, q_thumb_path[g], nullptr);
    GdkPixbuf *loaded = nullptr;
    gchar *valid = folvan_vfs_thumb_factory_lookup_thumbnail_any(self->thumb_factories[g], info,
                                                                 TRUE, &loaded);
    if (valid != nullptr && loaded != nullptr) {
      // The file takes over valid, so the result gets its own copy, and enter_thumbnail takes over
      // loaded.
      g_object_set_qdata_full(object, q_thumb_path[g], valid, g_free);
      result.found = g;
      result.path.reset(g_strdup(valid));
      result.image = enter_thumbnail(self, valid, g, loaded);
      return result;
    }
    g_free(valid);
    if (loaded != nullptr)
      g_object_unref(loaded);
  }
  result.found = r;
  return result;
}

gboolean is_jpeg(FolvanFile *file)
{
  return strcmp(folvan_vfs_mime_info_get_name(folvan_file_get_mime_info(file)), "image/jpeg") == 0;
}

/* Asks for a thumbnail of file at class r; returns the new thumbnail state. */
FolvanFileThumbState request_thumbnail(FolvanIconFactory *self, FolvanFile *file, gint r,
                                       const ThumbSearch &search, gint width, gint height,
                                       gint queue_limit)
{
  // Checked for the requested class r, even when the request below goes to the generator of class
  // 0.
  if (!folvan_vfs_thumb_factory_can_thumbnail(self->thumb_factories[r], folvan_file_get_info(file)))
    return FOLVAN_FILE_THUMB_STATE_NONE;
  FolvanFile *source = file;
  folvan::FilePtr thumb_source;
  gint c = r;
  if (search.found > r) {
    /* a smaller thumbnail is made from the larger one, except for small JPEG requests,
     * which their embedded previews serve better */
    const bool from_file = (is_jpeg(file) && width <= 180 && height <= 180) || !search.path;
    if (!from_file) {
      thumb_source.reset(folvan_file_get_for_uri(search.path.get(), nullptr));
      if (thumb_source)
        source = thumb_source.get();
    }
  } else if (is_jpeg(file) && search.image == nullptr) {
    // A JPEG with nothing to show yet gets the smallest class first, which is quick to make. If a
    // later call for r = 2 finds that image while the state still asks for one, search.image is
    // set, this branch is skipped and class 2 is requested.
    c = 0;
  }
  // The result is meant for file even when source is a larger thumbnail, so both are passed, along
  // with the quark of the class being made.
  folvan_thumbnail_generator_enqueue(self->generators[c], source, file, q_thumb_pixbuf[c],
                                     queue_limit);
  return FOLVAN_FILE_THUMB_STATE_LOADING;
}

/* The image is stale when it was first shown for another file or another version of it. */
gboolean thumbnail_is_stale(GdkPixbuf *image, FolvanFile *file)
{
  auto *shown_for = static_cast<FolvanVfsPath *>(g_object_get_qdata(G_OBJECT(image), q_image_path));
  const FolvanVfsInfo *info = folvan_file_get_info(file);
  // The first call only records the file's path and time on the image and reports it as fresh;
  // later calls compare against that record. Since the cached pixbuf itself carries the record, it
  // lasts exactly as long as the image.
  if (shown_for == nullptr) {
    g_object_set_qdata_full(G_OBJECT(image), q_image_path, folvan_vfs_path_ref(info->path),
                            reinterpret_cast<GDestroyNotify>(folvan_vfs_path_unref));
    g_object_set_qdata_full(G_OBJECT(image), q_image_time, g_memdup2(&info->mtime, sizeof info->mtime),
                            g_free);
    return FALSE;
  }
  auto *time = static_cast<const gint64 *>(g_object_get_qdata(G_OBJECT(image), q_image_time));
  return (time != nullptr && *time != info->mtime) || !folvan_vfs_path_equal(shown_for, info->path);
}

// Returns a thumbnail, the loading icon while one is being made, or NULL to let the caller go on
// to the named icon. The image may be larger than asked for: a 160 × 120 thumbnail framed to 169 ×
// 129 is returned as it is for a 64 × 64 request.
GdkPixbuf *load_thumbnail_icon(FolvanIconFactory *self, FolvanFile *file, gint width, gint height,
                               gint queue_limit)
{
  const FolvanFileThumbState state = folvan_file_get_thumb_state(file);
  const gint r = _folvan_icon_factory_thumb_class(width, height);
  _folvan_file_make_real(file);

  ThumbSearch search = search_thumbnail(self, file, r, state);
  FolvanFileThumbState new_state = state;
  const bool asks = state == FOLVAN_FILE_THUMB_STATE_UNKNOWN ||
                    state == FOLVAN_FILE_THUMB_STATE_LOADING;
  // An image from another class is shown meanwhile, but the right class is still requested.
  if (asks && !(search.image != nullptr && search.found == r))
    new_state = request_thumbnail(self, file, r, search, width, height, queue_limit);
  folvan_file_set_thumb_state(file, new_state);

  if (search.image != nullptr) {
    const gint size = kThumbSizes[search.found].cache_size;
    // Only an image that is still the cache's entry for its path is thrown away and made anew; in
    // other cases the image at hand is shown.
    if (thumbnail_is_stale(search.image, file) && search.path &&
        cache_lookup(self, search.path.get(), size, size) != nullptr) {
      cache_remove(self, search.path.get(), size, size);
      g_clear_object(&search.image);
      g_object_set_qdata(G_OBJECT(file), q_thumb_pixbuf[r], nullptr);
      g_object_set_qdata(G_OBJECT(file), q_thumb_path[r], nullptr);
      // With found back at r and neither path nor image, request_thumbnail works from the file
      // itself and not from a thumbnail of the old content.
      search.found = r;
      search.path.reset();
      new_state = request_thumbnail(self, file, r, search, width, height, queue_limit);
      folvan_file_set_thumb_state(file, new_state);
    } else {
      GdkPixbuf *image = search.image;
      // Enlarged only when both sides are below two thirds of the request. For 128 × 128 the limit
      // is 85: 80 × 60 is scaled up, 90 × 60 stays as it is.
      if (gdk_pixbuf_get_width(image) < 2 * width / 3 &&
          gdk_pixbuf_get_height(image) < 2 * height / 3) {
        image = folvan_gdk_pixbuf_scale_ratio(search.image, width, height);
        g_object_unref(search.image);
      }
      return image;
    }
  }
  if (new_state == FOLVAN_FILE_THUMB_STATE_LOADING)
    return folvan_icon_factory_load_icon(self, "gnome-fs-loading-icon", width, height, FALSE);
  return nullptr;
}

} // namespace

static void folvan_icon_factory_get_property(GObject *object, guint prop_id, GValue *value,
                                             GParamSpec *pspec)
{
  auto *self = FOLVAN_ICON_FACTORY(object);
  switch (prop_id) {
  case PROP_ICON_THEME:
    g_value_set_object(value, self->icon_theme);
    break;
  case PROP_SHOW_THUMBNAILS:
    g_value_set_boolean(value, self->show_thumbnails);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

static void folvan_icon_factory_set_property(GObject *object, guint prop_id, const GValue *value,
                                             GParamSpec *pspec)
{
  auto *self = FOLVAN_ICON_FACTORY(object);
  switch (prop_id) {
  case PROP_SHOW_THUMBNAILS:
    folvan_icon_factory_set_show_thumbnails(self, g_value_get_boolean(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
  }
}

// The timer holds a plain pointer to the factory and has to go before the instance does.
static void folvan_icon_factory_dispose(GObject *object)
{
  auto *self = FOLVAN_ICON_FACTORY(object);
  if (self->sweep_id != 0) {
    g_source_remove(self->sweep_id);
    self->sweep_id = 0;
  }
  G_OBJECT_CLASS(folvan_icon_factory_parent_class)->dispose(object);
}

static void folvan_icon_factory_finalize(GObject *object)
{
  auto *self = FOLVAN_ICON_FACTORY(object);
  clear_ring(self);
  g_hash_table_destroy(self->cache);
  // Each generator is released before the thumbnail factory it was created with.
  for (gint c = 0; c < kThumbClasses; c++) {
    g_object_unref(self->generators[c]);
    g_object_unref(self->thumb_factories[c]);
  }
  g_signal_remove_emission_hook(g_signal_lookup("changed", GTK_TYPE_ICON_THEME),
                                self->theme_hook_id);
  for (gchar *root : self->thumb_roots)
    g_free(root);
  // NULL if the object was created without folvan_icon_factory_get_for_icon_theme, which sets the
  // theme only after construction. The theme's pointer to this factory is cleared first, as the
  // theme may live on and would otherwise hand out a dead factory.
  if (self->icon_theme != nullptr) {
    g_object_set_qdata(G_OBJECT(self->icon_theme), q_factory_record, nullptr);
    g_object_unref(self->icon_theme);
  }
  G_OBJECT_CLASS(folvan_icon_factory_parent_class)->finalize(object);
}

static void folvan_icon_factory_init(FolvanIconFactory *self)
{
  self->cache = g_hash_table_new_full(cache_key_hash, cache_key_equal, g_free, g_object_unref);
  for (gint c = 0; c < kThumbClasses; c++) {
    self->thumb_factories[c] =
        folvan_vfs_thumb_factory_new_for_size(kThumbSizes[c].width, kThumbSizes[c].height, FALSE);
    self->generators[c] = folvan_thumbnail_generator_new(self->thumb_factories[c]);
  }
  for (gint legacy = 0; legacy < 2; legacy++) {
    gchar *root = folvan_vfs_thumb_get_root(legacy);
    // The "/" is added here for the prefix test in is_thumbnail_file; a root that is not available
    // stays NULL and is skipped there.
    self->thumb_roots[legacy] = root != nullptr ? g_strconcat(root, "/", nullptr) : nullptr;
    g_free(root);
  }
  self->theme_hook_id = g_signal_add_emission_hook(
      g_signal_lookup("changed", GTK_TYPE_ICON_THEME), 0, theme_changed_hook, self, nullptr);
}

static void folvan_icon_factory_class_init(FolvanIconFactoryClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_icon_factory_get_property;
  object_class->set_property = folvan_icon_factory_set_property;
  object_class->dispose = folvan_icon_factory_dispose;
  object_class->finalize = folvan_icon_factory_finalize;

  props[PROP_ICON_THEME] = g_param_spec_object("icon-theme", "icon-theme", "icon-theme",
                                               GTK_TYPE_ICON_THEME, G_PARAM_READABLE);
  // Explicit notification leaves the signal to the setter, which sends it only when the value
  // really changes.
  props[PROP_SHOW_THUMBNAILS] =
      g_param_spec_boolean("show-thumbnails", "show-thumbnails", "show-thumbnails", FALSE,
                           (GParamFlags)(G_PARAM_READWRITE | G_PARAM_EXPLICIT_NOTIFY));
  g_object_class_install_properties(object_class, N_PROPS, props);

  q_factory_record = g_quark_from_static_string("folvan-icon-factory");
  for (gint c = 0; c < kThumbClasses; c++) {
    // g_quark_from_string copies the name, so it can be freed at once.
    gchar *name = g_strdup_printf("folvan-file-thumb-path-%d", c);
    q_thumb_path[c] = g_quark_from_string(name);
    g_free(name);
    name = g_strdup_printf("folvan-file-thumb-pixbuf-%d", c);
    q_thumb_pixbuf[c] = g_quark_from_string(name);
    g_free(name);
  }
  q_image_path = g_quark_from_static_string("folvan-icon-thumb-path");
  q_image_time = g_quark_from_static_string("folvan-icon-thumb-time");
}

// Returns the one factory of the theme, with a reference for the caller. The factory owns the
// theme, while the theme only points back, so the two do not keep each other alive.
FolvanIconFactory *folvan_icon_factory_get_for_icon_theme(GtkIconTheme *icon_theme)
{
  g_return_val_if_fail(GTK_IS_ICON_THEME(icon_theme), NULL);
  // Before the first factory is created class_init has not run and the quark is still 0, which is
  // no valid key to look up.
  if (q_factory_record != 0)
    if (gpointer known = g_object_get_qdata(G_OBJECT(icon_theme), q_factory_record))
      return FOLVAN_ICON_FACTORY(g_object_ref(known));
  auto *self = FOLVAN_ICON_FACTORY(g_object_new(FOLVAN_TYPE_ICON_FACTORY, nullptr));
  self->icon_theme = GTK_ICON_THEME(g_object_ref(icon_theme));
  g_object_set_qdata(G_OBJECT(icon_theme), q_factory_record, self);
  return self;
}

FolvanIconFactory *folvan_icon_factory_get_default(void)
{
  if (default_factory != nullptr)
    return FOLVAN_ICON_FACTORY(g_object_ref(default_factory));
  default_factory = folvan_icon_factory_get_for_icon_theme(gtk_icon_theme_get_default());
  g_object_add_weak_pointer(G_OBJECT(default_factory), reinterpret_cast<gpointer *>(&default_factory));
  // The reference just obtained goes to the caller; the variable keeps none.
  return default_factory;
}

GtkIconTheme *folvan_icon_factory_get_icon_theme(FolvanIconFactory *factory)
{
  g_return_val_if_fail(FOLVAN_IS_ICON_FACTORY(factory), NULL);
  return factory->icon_theme;
}

gboolean folvan_icon_factory_get_show_thumbnails(FolvanIconFactory *factory)
{
  g_return_val_if_fail(FOLVAN_IS_ICON_FACTORY(factory), FALSE);
  return factory->show_thumbnails;
}

void folvan_icon_factory_set_show_thumbnails(FolvanIconFactory *factory, gboolean show_thumbnails)
{
  g_return_if_fail(FOLVAN_IS_ICON_FACTORY(factory));
  // Reduced to 0 or 1, so that a value such as 2 compares equal to TRUE and causes no false
  // change.
  show_thumbnails = !!show_thumbnails;
  if (factory->show_thumbnails == show_thumbnails)
    return;
  factory->show_thumbnails = show_thumbnails;
  g_object_notify_by_pspec(G_OBJECT(factory), props[PROP_SHOW_THUMBNAILS]);
}

// Looks in the cache, then loads an absolute path as a file and anything else from the theme. The
// caller gets one reference, with the cache and the ring holding their own. With wants_default the
// generic icons and then the fallback picture stand in, so the result is not NULL for valid
// arguments.
GdkPixbuf *folvan_icon_factory_load_icon(FolvanIconFactory *factory, const gchar *name,
                                         gint width, gint height, gboolean wants_default)
{
  g_return_val_if_fail(FOLVAN_IS_ICON_FACTORY(factory), NULL);
  g_return_val_if_fail(width > 0 && height > 0, NULL);
  if (name == nullptr || *name == '\0')
    return wants_default ? fallback_picture(width, height) : nullptr;

  GdkPixbuf *pixbuf = cache_lookup(factory, name, width, height);
  if (pixbuf != nullptr) {
    g_object_ref(pixbuf);
  } else {
    if (g_path_is_absolute(name)) {
      GdkPixbuf *loaded = gdk_pixbuf_new_from_file_at_size(name, width, height, nullptr);
      // Thumbnail files asked for by path are framed, so they look like those reached through a
      // FolvanFile.
      if (loaded != nullptr && is_thumbnail_file(factory, name)) {
        pixbuf = _folvan_icon_factory_frame_thumbnail(loaded);
        g_object_unref(loaded);
      } else {
        pixbuf = loaded;
      }
    } else {
      pixbuf = load_named(factory, name, width, height);
      // Each generic name is tried only while nothing has been found, so an icon loaded under its
      // own name passes through untouched.
      for (const char *generic : kGenericIconNames)
        if (pixbuf == nullptr && wants_default)
          pixbuf = load_named(factory, generic, width, height);
    }
    if (pixbuf == nullptr)
      return wants_default ? fallback_picture(width, height) : nullptr;
    cache_insert(factory, name, width, height, pixbuf);
  }
  touch(factory, pixbuf);
  return pixbuf;
}

GdkPixbuf *folvan_icon_factory_load_icon_at_size(FolvanIconFactory *factory, const gchar *name,
                                                 gint size, gboolean wants_default)
{
  return folvan_icon_factory_load_icon(factory, name, size, size, wants_default);
}

// Each step returns NULL to pass the request on. The custom icon is loaded without a default,
// since a fallback picture there would hide the thumbnail; only the last step asks for one.
GdkPixbuf *folvan_icon_factory_load_file_icon(FolvanIconFactory *factory, FolvanFile *file,
                                              FolvanFileIconState icon_state, gint width,
                                              gint height, gint queue_limit)
{
  g_return_val_if_fail(FOLVAN_IS_ICON_FACTORY(factory), NULL);
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  g_return_val_if_fail(width > 0 && height > 0, NULL);

  const FolvanVfsInfo *info = folvan_file_get_info(file);
  if (info->custom_icon != nullptr)
    if (GdkPixbuf *pixbuf = folvan_icon_factory_load_icon(factory, info->custom_icon, width,
                                                          height, FALSE))
      return pixbuf;
  if (factory->show_thumbnails && info->type == FOLVAN_VFS_FILE_TYPE_REGULAR)
    if (GdkPixbuf *pixbuf = load_thumbnail_icon(factory, file, width, height, queue_limit))
      return pixbuf;
  const gchar *name = folvan_file_get_icon_name(file, icon_state, factory->icon_theme);
  return folvan_icon_factory_load_icon(factory, name, width, height, TRUE);
}

GdkPixbuf *folvan_icon_factory_load_file_icon_at_size(FolvanIconFactory *factory,
                                                      FolvanFile *file,
                                                      FolvanFileIconState icon_state, gint size)
{
  return folvan_icon_factory_load_file_icon(factory, file, icon_state, size, size, 0);
}

GdkPixbuf *folvan_gdk_pixbuf_scale_ratio(GdkPixbuf *pixbuf, gint width, gint height)
{
  return folvan_vfs_gdk_pixbuf_scale_ratio(pixbuf, width, height);
}

// Both sides have to fit: 120 × 120 is class 0, but 128 × 128 is class 1 because 128 exceeds the
// height of 120. Sizes beyond every class use the last one.
gint _folvan_icon_factory_thumb_class(gint width, gint height)
{
  for (gint c = 0; c < kThumbClasses; c++)
    if (kThumbSizes[c].width >= width && kThumbSizes[c].height >= height)
      return c;
  return kThumbClasses - 1;
}

// Returns a new reference, to the same pixbuf when no frame is added. That is the case when both
// sides are at most 127, when the border is not fully opaque and would not meet the outline, or
// when the framed image cannot be allocated. A framed image grows by 9 each way: 160 × 120 becomes
// 169 × 129.
GdkPixbuf *_folvan_icon_factory_frame_thumbnail(GdkPixbuf *pixbuf)
{
  g_return_val_if_fail(GDK_IS_PIXBUF(pixbuf), NULL);
  if ((gdk_pixbuf_get_width(pixbuf) <= 127 && gdk_pixbuf_get_height(pixbuf) <= 127) ||
      !has_opaque_border(pixbuf))
    return GDK_PIXBUF(g_object_ref(pixbuf));
  // Drawn on first use and kept for all later thumbnails.
  static GdkPixbuf *frame = builtin_frame_picture();
  GdkPixbuf *framed = frame_pixbuf(pixbuf, frame, 3, 3, 6, 6);
  return framed != nullptr ? framed : GDK_PIXBUF(g_object_ref(pixbuf));
}

const gchar *const *_folvan_icon_factory_standard_names(const gchar *legacy_name)
{
  g_return_val_if_fail(legacy_name != NULL, NULL);
  for (const auto &entry : kStandardNames)
    if (strcmp(entry.legacy, legacy_name) == 0)
      return entry.names;
  return nullptr;
}

const gchar *const *_folvan_icon_factory_legacy_names(void)
{
  static const gchar **names = [] {
    // Cleared memory with one extra element gives the closing NULL. The array is built once and
    // never freed, so callers must not free it.
    auto **v = g_new0(const gchar *, G_N_ELEMENTS(kStandardNames) + 1);
    for (gsize i = 0; i < G_N_ELEMENTS(kStandardNames); i++)
      v[i] = kStandardNames[i].legacy;
    return v;
  }();
  return names;
}

guint _folvan_icon_factory_cache_size(FolvanIconFactory *factory)
{
  g_return_val_if_fail(FOLVAN_IS_ICON_FACTORY(factory), 0);
  return g_hash_table_size(factory->cache);
}

// Runs a pending sweep at once and returns TRUE, or returns FALSE when none is pending. The timer
// is removed first, as sweep resets sweep_id and the source could no longer be found.
gboolean _folvan_icon_factory_sweep_now(FolvanIconFactory *factory)
{
  g_return_val_if_fail(FOLVAN_IS_ICON_FACTORY(factory), FALSE);
  if (factory->sweep_id == 0)
    return FALSE;
  g_source_remove(factory->sweep_id);
  sweep(factory);
  return TRUE;
}

FolvanThumbnailGenerator *_folvan_icon_factory_get_generator(FolvanIconFactory *factory, gint thumb_class)
{
  g_return_val_if_fail(FOLVAN_IS_ICON_FACTORY(factory), NULL);
  g_return_val_if_fail(thumb_class >= 0 && thumb_class < kThumbClasses, NULL);
  return factory->generators[thumb_class];
}
