// The thumbnail factory. A thumbnail of a file lives at
//   <cache>/thumbnails/<size folder>/<md5 of the URI>.png
// with the file's URI, size, modification time and type in PNG text chunks, so that a lookup
// can tell a stale one from a current one and every other program of the desktop can use
// it. Earlier versions stored JPEG sources as <md5>.jpeg with an APP1 record; those are
// still read (and validated by their record) until the file changes. JPEG sources may carry
// a camera preview that replaces the full decode; other files are handed to the thumbnailer
// programs of the factory's table, each in a child process at lowered priority. Whatever a
// program writes is stored only with the factory's keys in it.

#include "vfs/thumb/folvan-vfs-thumb.h"
#include "vfs/thumb/folvan-vfs-thumb-private.h"
#include "pexa/pexa-file.h"

#include <glib/gstdio.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/folvan-owned.h"
#include "pexa/pexa-error.h"
#include "pexa/pexa-rc.h"
#include "pexa/pexa-util.h"
#include "vfs/core/folvan-relocation.h"
#include "vfs/core/folvan-vfs-error-private.h"
#include "vfs/apps/folvan-vfs-exec.h"
#include "vfs/core/folvan-vfs-internal-command.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-local-private.h"
#include "vfs/io/folvan-vfs-io-util.h"
#include "vfs/mime/folvan-vfs-mime-database.h"
#include "vfs/core/folvan-vfs.h"
#include "vfs/core/folvan-vfs-path-private.h"
#include "vfs/thumb/folvan-vfs-thumb-jpeg-private.h"

namespace
{

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::ObjectPtr;
using folvan::StrvPtr;
using PixbufPtr = ObjectPtr<GdkPixbuf>;

// A width and height in pixels. The table below lists its sizes from small to large, and
// store_optimal walks it from the end, so the largest size an image can fill is taken first.
struct ThumbSize {
  gint width;
  gint height;
};

/* The sizes the program works with; embedded previews are also filed under the one that
 * matches their own resolution. */
constexpr ThumbSize kSizeTable[] = {{160, 120}, {512, 512}, {1920, 1080}};
/* Within this factor of the wanted size an image is good enough as it is. */
constexpr double kGoodEnough = 1.4;
/* From this factor on a generated image is scaled down before it is stored. */
constexpr double kScaleFrom = 1.5;
// Largest side a factory accepts. Loads that should keep an image's own resolution (previews,
// thumbnailer output, failure records) pass it as their limit.
constexpr gint kMaxSize = 8192;
// Written under the "Software" key. output_complete asks just for a value there, so a thumbnail
// that names another writer can still pass.
constexpr const char *kSoftware = "Folvan-VFS Thumbnail Factory";
/* Embedded previews larger than this are not worth reading. */
constexpr gint64 kMaxPreview = 32 * 1024 * 1024;

// Shared by the factories of the process. run_template reads it once per run, so a change reaches
// the next run and not one that is already waiting.
gint g_timeout_ms = FOLVAN_VFS_THUMBNAILER_TIMEOUT_MS; /* atomic */

/* ---- names and folders ---- */

/* The files uri may have in one folder of a cache root (the current name first), without
 * making anything. */
std::vector<std::string> files_in(bool legacy, const std::string &folder, const char *uri)
{
  CharPtr root(_folvan_vfs_thumb_root(legacy));
  std::vector<std::string> files;
  // A URI ending in ".jpg" or ".jpeg" gives two paths, <md5>.png and then <md5>.jpeg; other URIs
  // give one. The order decides which file a lookup tries first.
  for (const auto &name : _folvan_vfs_thumb_file_names(uri))
    files.push_back(std::string(root.get()) + "/" + folder + "/" + name);
  return files;
}

/* ---- files ---- */

/* Writes bytes as the whole file path; a failed file is removed again. */
bool write_file(const std::string &path, const std::string &bytes, GError **error)
{
  // O_TRUNC lets the same call fill the empty file that the temporary path already made, as well
  // as replace or create one at a caller's path. The mode 0600 counts at creation only.
  int fd = g_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    pexa_set_error_from_errno(error, errno, nullptr);
    return false;
  }
  int saved = folvan::write_all(fd, bytes.data(), bytes.size());
  // close can report a write error that was held back. It counts only when writing went well, so
  // that the first errno is the one reported.
  if (close(fd) != 0 && saved == 0)
    saved = errno;
  if (saved != 0) {
    // The error number was put aside before this unlink, which may set errno itself.
    g_unlink(path.c_str());
    pexa_set_error_from_errno(error, saved, nullptr);
    return false;
  }
  return true;
}

// Reads a whole file up to the image limit. On failure it returns false, leaves bytes as it was
// and reports no reason, since callers treat an unreadable thumbnail like an absent one.
bool read_all(const char *path, std::string *bytes)
{
  gchar *data = nullptr;
  gsize len = 0;
  if (!pexa_file_get_contents(path, PEXA_FILE_LIMIT_IMAGE, 0, &data, &len, nullptr))
    return false;
  // The length is passed along because image data contains zero bytes, which would end a plain C
  // string copy.
  bytes->assign(data, len);
  g_free(data);
  return true;
}

// Compares the eight signature bytes of PNG. The size is tested first, so memcmp stays inside
// short data.
bool is_png_data(const std::string &b)
{
  return b.size() >= 8 && memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}
bool is_jpeg_data(const std::string &b)
{
  // FF D8 is the start-of-image marker. The casts matter where char is signed: there the byte 0xFF
  // is -1 and would not compare equal to 0xFF.
  return b.size() >= 2 && (guint8)b[0] == 0xFF && (guint8)b[1] == 0xD8;
}

// The bounds handed to limit_size through the signal's user data. The loader keeps only the
// address, so the object has to stay alive until the loader is closed; both loading functions hold
// it as a local for that reason.
struct LoadLimit {
  gint width;
  gint height;
  bool scales_while_decoding; /* JPEG */
};

/* Keeps the image within max_width × max_height while it loads (JPEG then decodes at a
 * reduced scale); smaller images keep their size. Other formats decode in full first, so a
 * canvas too large to decode stops the loading. */
void limit_size(GdkPixbufLoader *loader, gint width, gint height, gpointer data)
{
  const LoadLimit *max = static_cast<const LoadLimit *>(data);
  // The product is taken in 64 bits: 100,000 × 100,000 is 10,000,000,000, which a 32-bit gint
  // cannot hold.
  if (!max->scales_while_decoding && (gint64)width * height > FOLVAN_VFS_THUMB_MAX_PIXELS) {
    // A requested size of 0 × 0 tells the loader to give up, which makes the load fail instead of
    // allocating the canvas.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  if (width <= max->width && height <= max->height)
    return;
  // The smaller of the two ratios keeps both sides within the limit. 4000 × 3000 into 160 × 120
  // gives 0.04 twice and so 160 × 120. A strip of 4000 × 10 gives 160 × 0.4, which rounds to 0, so
  // the lower bound of 1 makes it 160 × 1; a 0 would cancel the load.
  double ratio = std::min((double)max->width / width, (double)max->height / height);
  gdk_pixbuf_loader_set_size(loader, std::max(1, (gint)lround(width * ratio)),
                             std::max(1, (gint)lround(height * ratio)));
}

/* New image from bytes, scaled down into max_width × max_height, or NULL. */
GdkPixbuf *load_bytes_at_most(const std::string &bytes, gint max_width, gint max_height)
{
  /* thumbnails and previews are PNG or JPEG: no need to guess their type from content */
  const char *type = is_png_data(bytes) ? "png" : is_jpeg_data(bytes) ? "jpeg" : nullptr;
  // Unknown content falls back to a loader that detects the type itself. A named type whose module
  // is not available gives NULL.
  ObjectPtr<GdkPixbufLoader> loader(type != nullptr ? gdk_pixbuf_loader_new_with_type(type, nullptr)
                                                    : gdk_pixbuf_loader_new());
  if (!loader)
    return nullptr;
  LoadLimit max{max_width, max_height, g_strcmp0(type, "jpeg") == 0};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(limit_size), &max);
  gboolean ok = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar *>(bytes.data()), bytes.size(), nullptr);
  // close stands to the left of && so that it runs after a failed write too: a loader has to be
  // closed before it is released. An image counts only if both steps succeed, so a truncated file
  // yields NULL even when part of it was decoded.
  ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok;
  GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // The loader owns the image and goes away on return, so the caller gets a reference of its own.
  return ok && pixbuf != nullptr ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr;
}

/* A JPEG decoded from the open file fd (read from its start in blocks, never held whole), or
 * NULL. For a photograph of several megabytes, holding the file and a copy of it cost more
 * page faults than the decode at a reduced scale saves. */
GdkPixbuf *load_jpeg_fd_at_most(int fd, gint max_width, gint max_height)
{
  // Reading the header may have moved the file position, so it is set back first; a descriptor
  // that cannot seek fails here. The descriptor stays open and remains the caller's to close.
  if (lseek(fd, 0, SEEK_SET) != 0)
    return nullptr;
  ObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("jpeg", nullptr));
  if (!loader)
    return nullptr;
  // limit_size may shrink during decoding here, so the pixel-count check for other formats does
  // not apply.
  LoadLimit max{max_width, max_height, true};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(limit_size), &max);
  std::vector<guchar> block(64 * 1024);
  guint64 total = 0;
  gboolean ok = TRUE;
  for (;;) {
    ssize_t n = read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR)
      continue;
    // Zero is the end of the file and a normal finish; a negative result other than an interrupted
    // read makes the load fail.
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // Counted while reading, so that the limit read_all puts on a file holds here too, also for a
    // file that grows meanwhile.
    total += (guint64)n;
    if (total > PEXA_FILE_LIMIT_IMAGE ||
        !gdk_pixbuf_loader_write(loader.get(), block.data(), (gsize)n, nullptr)) {
      ok = FALSE;
      break;
    }
  }
  // The loader is closed on the failure paths as well; ok keeps an earlier read or write failure
  // from being covered by a successful close.
  ok = gdk_pixbuf_loader_close(loader.get(), nullptr) && ok;
  GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return ok && pixbuf != nullptr ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr;
}

// Loads an image file and, when bytes is given, leaves the raw file content there. Callers need it
// for checks the decoded image cannot answer, such as the JPEG record, and so do not read the file
// twice.
GdkPixbuf *load_file_at_most(const char *path, gint max_width, gint max_height, std::string *bytes)
{
  std::string local;
  std::string &b = bytes != nullptr ? *bytes : local;
  if (!read_all(path, &b))
    return nullptr;
  return load_bytes_at_most(b, max_width, max_height);
}

/* ---- validity ---- */

std::string decimal(gint64 v)
{
  // Keys are written and compared through this one spelling, so the string comparisons in
  // output_complete hold for equal numbers.
  return std::to_string(v);
}

/* FALSE when a key of the image names another file or another modification time. */
bool keys_agree(GdkPixbuf *pixbuf, const FolvanVfsThumbSource *source)
{
  // gdk-pixbuf exposes PNG text chunks as "tEXt::" options. An absent key does not count against
  // the image, which lets JPEG thumbnails through to the check of their record in thumbnail_valid.
  const gchar *uri = gdk_pixbuf_get_option(pixbuf, "tEXt::Thumb::URI");
  if (uri != nullptr && strcmp(uri, source->uri) != 0)
    return false;
  const gchar *mtime = gdk_pixbuf_get_option(pixbuf, "tEXt::Thumb::MTime");
  // Compared as numbers, so a different spelling of the same time by another program, such as
  // leading zeros, still agrees.
  if (mtime != nullptr && g_ascii_strtoll(mtime, nullptr, 10) != source->mtime)
    return false;
  return true;
}

// Checks the source record inside a JPEG thumbnail. The two decimal strings are temporaries that
// live until the call has returned, so their pointers must not be kept beyond it.
FolvanVfsJpegRecord jpeg_record(const std::string &bytes, const FolvanVfsThumbSource *source)
{
  return _folvan_vfs_jpeg_check_record(reinterpret_cast<const guint8 *>(bytes.data()), bytes.size(),
                                       source->uri, decimal(source->size).c_str(),
                                       decimal(source->mtime).c_str());
}

bool thumbnail_valid(GdkPixbuf *pixbuf, const std::string &bytes,
                     const FolvanVfsThumbSource *source)
{
  // The image's own keys are checked first, as they are at hand after decoding. For JPEG data the
  // record has a say as well, and only a stale one rejects the thumbnail; other results of the
  // check are accepted.
  if (!keys_agree(pixbuf, source))
    return false;
  return !is_jpeg_data(bytes) || jpeg_record(bytes, source) != FOLVAN_VFS_JPEG_RECORD_STALE;
}

/* The value of the tEXt chunk key of PNG data, read without decoding the image (chunks
 * before the image data only, where writers put them); empty when there is none. */
std::string png_text(const std::string &bytes, std::string_view key)
{
  // Starts behind the 8-byte signature, so the caller has to know that this is PNG data. A chunk
  // takes 12 bytes (length, type, checksum) plus its data: an IHDR of 13 bytes at 8 puts the next
  // chunk at 8 + 12 + 13 = 33.
  for (size_t i = 8; i + 12 <= bytes.size();) {
    const auto *b = reinterpret_cast<const guint8 *>(bytes.data() + i);
    // The length is big-endian. Each byte is widened before its shift, because a byte of 128 or
    // more shifted by 24 does not fit an int.
    const size_t len = (size_t)b[0] << 24 | (size_t)b[1] << 16 | (size_t)b[2] << 8 | b[3];
    // Written as a subtraction so that a huge length cannot overflow a sum; the loop condition
    // guarantees that the right side is not negative. A chunk that runs past the end stops the
    // search.
    if (len > bytes.size() - i - 12)
      break;
    const std::string_view type(bytes.data() + i + 4, 4);
    if (type == "IDAT" || type == "IEND")
      break;
    if (type == "tEXt") {
      const std::string_view data(bytes.data() + i + 8, len);
      const size_t nul = data.find('\0');
      // A tEXt chunk holds the key, a zero byte and the value. The whole key is compared, so
      // "Thumb::Size" does not match a longer key with the same beginning, and the first matching
      // chunk wins.
      if (nul != std::string_view::npos && data.substr(0, nul) == key)
        return std::string(data.substr(nul + 1));
    }
    i += 12 + len;
  }
  return {};
}

/* TRUE when a thumbnailer's file already is a thumbnail of the current state of the file
 * with every key the factory writes (the built-in image thumbnailer writes those): it can
 * move into place unchanged. Anything else is stored anew, so that it carries the keys. */
bool output_complete(const std::string &bytes, const FolvanVfsThumbSource *source)
{
  // The signature test comes first because png_text relies on it. URI, time and size have to equal
  // the source's, while type and software need just be present.
  return is_png_data(bytes) && png_text(bytes, "Thumb::URI") == source->uri &&
         png_text(bytes, "Thumb::MTime") == decimal(source->mtime) &&
         png_text(bytes, "Thumb::Size") == decimal(source->size) &&
         !png_text(bytes, "Thumb::Mimetype").empty() && !png_text(bytes, "Software").empty();
}

/* ---- writing thumbnails ---- */

bool encode(GdkPixbuf *pixbuf, const FolvanVfsThumbSource *source, std::string *out, GError **error)
{
  gchar *buffer = nullptr;
  gsize len = 0;
  // Held in locals because the save call takes plain pointers, which have to stay valid until it
  // returns.
  std::string size = decimal(source->size), mtime = decimal(source->mtime);
  // The fallback keeps the Mimetype key from being empty when the source has no type, and
  // output_complete asks for that key.
  const char *mime = source->mime_type != nullptr ? source->mime_type : "application/octet-stream";
  /* thumbnails are small and written often: the fastest compression costs a few per cent
   * of size and saves most of the encoding time */
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &len, "png", error, "compression", "1",
                                 "tEXt::Thumb::URI", source->uri, "tEXt::Thumb::Size", size.c_str(),
                                 "tEXt::Thumb::MTime", mtime.c_str(), "tEXt::Thumb::Mimetype",
                                 mime, "tEXt::Software", kSoftware, nullptr))
    return false;
  out->assign(buffer, len);
  g_free(buffer);
  return true;
}

// The monotonic clock, in microseconds, brought down to milliseconds. A change of the wall clock
// neither shortens nor stretches a thumbnailer's time.
gint64 now_ms()
{
  return g_get_monotonic_time() / 1000;
}

/* Waits up to timeout_ms for the child; FALSE on timeout. Fills status when it ended. */
bool wait_child(pid_t pid, gint timeout_ms, int *status)
{
  gint64 deadline = now_ms() + timeout_ms;
  // With a pidfd the wait can sleep until the child exits. Where the kernel does not offer the
  // call the result is negative and the loop below falls back to short sleeps.
  int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);
  gint pause_ms = 1;
  for (;;) {
    // Asked before the time is checked, so a child that has already ended is collected even when
    // no time is left.
    pid_t r = waitpid(pid, status, WNOHANG);
    // An interrupted call goes around again. Any other error ends the wait with false, as there is
    // nothing to collect.
    if (r == pid || (r < 0 && errno != EINTR)) {
      if (pidfd >= 0)
        close(pidfd);
      return r == pid;
    }
    // Computed anew in each round, so a poll cut short by a signal does not lengthen the total
    // wait.
    gint64 left = deadline - now_ms();
    // The child is still running and not collected at this point; killing and reaping it is left
    // to the caller.
    if (left <= 0)
      break;
    if (pidfd >= 0) {
      struct pollfd p = {pidfd, POLLIN, 0};
      // The result needs no check: whether the child ended, the time ran out or a signal came, the
      // next round finds out through waitpid and the deadline. The clamp is there because poll
      // takes an int.
      poll(&p, 1, (int)std::min<gint64>(left, G_MAXINT));
    } else {
      g_usleep((gulong)std::min<gint64>(pause_ms, left) * 1000);
      // The pauses grow as 1, 2, 4, 8, 16 and then 20 ms: short runs are noticed quickly and long
      // ones cost few wake-ups. A pause is cut to the time left.
      pause_ms = std::min(pause_ms * 2, 20);
    }
  }
  if (pidfd >= 0)
    close(pidfd);
  return false;
}

// Runs in the child between fork and exec, so it has to keep to plain system calls. After setpgid
// the group's number equals the child's pid, on which kill(-pid) in _folvan_vfs_thumb_run_argv
// relies.
void thumbnailer_child_setup(gpointer)
{
  /* own process group, so that a hanging pipeline can be killed as a whole; the child's
   * standard output must not mix with its caller's */
  setpgid(0, 0);
  // A return of -1 may be an error or a real priority (from -6, adding 5 gives -1). Both are
  // accepted, since a thumbnailer at normal priority is better than none.
  if (nice(5) == -1) {
    /* the priority stays */
  }
  dup2(2, 1);
}

/* ---- the thumbnailer table ---- */

struct KnownThumbnailer {
  // The name without a folder. build_table looks an external program up in the search path and
  // puts an internal one in front of its template as it stands.
  const char *program;
  // The arguments, with the field codes that template_field fills in: %s width, %h height, %i file
  // name, %o output, %u URI.
  const char *templ;
  std::vector<const char *> types;
  // An internal entry is entered without looking for a program, so its types get a command on
  // every system; an external one is left out when its program is not installed.
  bool internal;
};

// Type names may be aliases here and in the lists below, since add_types files them under their
// canonical names.
const std::vector<const char *> kVideoTypes = {"application/ogg",
                                               "application/vnd.rn-realmedia",
                                               "application/x-extension-m4a",
                                               "application/x-extension-mp4",
                                               "application/x-matroska",
                                               "application/x-ogg",
                                               "application/x-shockwave-flash",
                                               "application/x-shorten",
                                               "audio/x-pn-realaudio",
                                               "image/vnd.rn-realpix",
                                               "misc/ultravox",
                                               "video/3gpp",
                                               "video/dv",
                                               "video/mp4",
                                               "video/mpeg",
                                               "video/msvideo",
                                               "video/quicktime",
                                               "video/vnd.rn-realvideo",
                                               "video/x-anim",
                                               "video/x-avi",
                                               "video/x-flc",
                                               "video/x-fli",
                                               "video/x-mpeg",
                                               "video/x-ms-asf",
                                               "video/x-ms-wmv",
                                               "video/x-msvideo",
                                               "video/x-nsv"};
const std::vector<const char *> kOfficeTypes = {
    "application/vnd.ms-excel",
    "application/vnd.ms-powerpoint",
    "application/vnd.oasis.opendocument.presentation",
    "application/vnd.oasis.opendocument.presentation-template",
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.oasis.opendocument.spreadsheet-template",
    "application/vnd.oasis.opendocument.text",
    "application/vnd.oasis.opendocument.text-template"};
// Two entries of the table below use this list, and the later one takes the types over.
const std::vector<const char *> kFontTypes = {"application/x-font-otf", "application/x-font-pcf",
                                              "application/x-font-ttf", "application/x-font-type1"};

const std::vector<KnownThumbnailer> &known_thumbnailers()
{
  // Built at the first call, which C++ makes safe between threads. The order counts: add_types
  // overwrites, so the internal font entry at the end replaces gnome-thumbnail-font for the font
  // types.
  static const std::vector<KnownThumbnailer> known = {
      {"evince-thumbnailer", "-s %s %u %o", {"application/pdf", "application/x-dvi"}, false},
      {"totem-video-thumbnailer", "-s %s %u %o", kVideoTypes, false},
      {"gsf-office-thumbnailer", "-i %i -o %o -s %s", kOfficeTypes, false},
      {"gnome-thumbnail-font", "%u %o", kFontTypes, false},
      {"gnome-theme-thumbnailer",
       "%u %o",
       {"application/x-gnome-theme", "application/x-gnome-theme-installed"},
       false},
      {"quintrel-vfs-font-thumbnailer-1", "-i %i -o %o -s %s", kFontTypes, true},
  };
  return known;
}

// Used for the image formats gdk-pixbuf can load. For a factory of 160 × 120 the arguments become
// 160, the file, the output and 120.
constexpr const char *kPixbufThumbnailer = "quintrel-vfs-pixbuf-thumbnailer-1 %s %i %o %h";

/* The name the MIME database files a type under: the table is keyed by it, so that a type
 * listed under one of its aliases still matches the files of that type. */
std::string canonical_type(const char *name)
{
  const char *slash = strchr(name, '/');
  // Names without exactly one slash are no MIME types and stay as they are, as do all names while
  // the library is not initialized and the database cannot be asked. Filing and looking up both go
  // through this function, so they agree on the key.
  if (slash == nullptr || strchr(slash + 1, '/') != nullptr || !folvan_vfs_is_initialized())
    return name;
  ObjectPtr<FolvanVfsMimeDatabase> database(folvan_vfs_mime_database_get_default());
  folvan::MimeInfoPtr info(folvan_vfs_mime_database_get_info(database.get(), name));
  // A name the database does not know is returned unchanged. The result is copied into a string
  // before info is released, so it does not depend on the record's lifetime.
  return info ? folvan_vfs_mime_info_get_name(info.get()) : name;
}

/* "$NAME" and "${NAME}" become the variable's value (or nothing); a backslash makes the next
 * character literal. */
std::string expand_environment(const char *text)
{
  std::string out;
  for (const char *p = text; *p != '\0'; p++) {
    if (*p == '\\') {
      // A lone backslash at the end has nothing to make literal and is dropped.
      if (p[1] == '\0')
        break;
      out.push_back(*++p);
      continue;
    }
    if (*p != '$') {
      out.push_back(*p);
      continue;
    }
    bool braced = p[1] == '{';
    const char *start = p + (braced ? 2 : 1);
    const char *end = start;
    while (g_ascii_isalnum(*end) || *end == '_')
      end++;
    // A "$" with no name behind it is plain text: "a$-b" stays "a$-b".
    if (end == start && !braced) {
      out.push_back('$');
      continue;
    }
    std::string name(start, (size_t)(end - start));
    const char *value = g_getenv(name.c_str());
    if (value != nullptr)
      out += value;
    // Left on the last character used, because the loop steps on by itself. In "$HOME/x" p ends on
    // the "E" and the "/" comes next; in "${HOME}x" it ends on the "}". Without a closing brace
    // the text after the name is copied. The inserted value is not scanned again, so a "$" inside
    // it stays.
    p = (braced && *end == '}') ? end : end - 1;
  }
  return out;
}

// Both tests are needed: a folder usually has its execute bits set too, and would pass the second
// one alone.
bool is_executable_file(const char *path)
{
  return g_file_test(path, G_FILE_TEST_IS_REGULAR) && g_file_test(path, G_FILE_TEST_IS_EXECUTABLE);
}

// TRUE when the shell would take s literally, so that it can stand in a command line without
// quotes. An empty string passes as well; resolve_program asks about absolute paths, which are not
// empty.
bool shell_safe(const char *s)
{
  for (; *s != '\0'; s++)
    if (!g_ascii_isalnum(*s) && strchr("/._+-,:@%", *s) == nullptr)
      return false;
  return true;
}

/* A bare program name that the library-executable folder does not hold is taken from the
 * search path, where the entry's TryExec was found. */
std::string resolve_program(const std::string &command, const char *tryexec_path)
{
  // Kind 1 is the kind of command that _folvan_vfs_thumb_run_command puts the library-executable
  // folder in front of. Other kinds already say where their program is.
  if (folvan_vfs_command_kind(command.c_str()) != 1)
    return command;
  // "foo -s %s" splits into the word "foo" and the rest " -s %s". The rest keeps its leading
  // space, so it can be joined to the new path directly.
  size_t space = command.find(' ');
  std::string word = command.substr(0, space);
  std::string rest = space == std::string::npos ? "" : command.substr(space);
  std::string in_libexec =
      std::string(folvan_relocation_get_dir(FOLVAN_RELOCATION_LIBEXECDIR)) + "/" + word;
  // A program in the library-executable folder takes precedence over one in the search path; its
  // command stays bare and gets its folder when it is run.
  if (word.empty() || word.find('/') != std::string::npos || is_executable_file(in_libexec.c_str()))
    return command;
  CharPtr found;
  // The path found for TryExec is used only when its last part is the command's own word. An entry
  // may test for one program and start another.
  if (tryexec_path != nullptr) {
    CharPtr base(g_path_get_basename(tryexec_path));
    if (word == base.get())
      found.reset(g_strdup(tryexec_path));
  }
  if (!found)
    found.reset(g_find_program_in_path(word.c_str()));
  // Without an absolute path the command stays as written.
  if (!found || !g_path_is_absolute(found.get()))
    return command;
  // The path goes in bare where it can. Otherwise it is quoted, as in '/opt/my tools/foo' -s %s,
  // and _folvan_vfs_thumb_run_command knows such a line by its leading quote.
  if (shell_safe(found.get()))
    return std::string(found.get()) + rest;
  CharPtr quoted(g_shell_quote(found.get()));
  return std::string(quoted.get()) + rest;
}

/* ---- field codes of thumbnailer templates ---- */

struct TemplateFields {
  // The values of one expansion. The strings are borrowed from the caller and have to outlive the
  // call that expands the template.
  gint width, height;
  const gchar *filename, *opath, *uri;
};

// Called by folvan_vfs_exec_expand for a code in the template; adds a new string for a known one.
// It returns TRUE for unknown codes too, so they vanish from the line without failing it.
gboolean template_field(gchar code, GPtrArray *values, GString *, gpointer user_data, GError **)
{
  const auto *f = static_cast<const TemplateFields *>(user_data);
  switch (code) {
  case 's':
    // %s carries the width alone. A thumbnailer that takes just %s therefore sees 160 for a
    // factory of 160 × 120.
    g_ptr_array_add(values, g_strdup_printf("%d", f->width));
    break;
  case 'h':
    g_ptr_array_add(values, g_strdup_printf("%d", f->height));
    break;
  case 'i':
    g_ptr_array_add(values, g_strdup(f->filename));
    break;
  case 'o':
    g_ptr_array_add(values, g_strdup(f->opath));
    break;
  case 'u':
    g_ptr_array_add(values, g_strdup(f->uri));
    break;
  default: /* any other code is dropped with its "%" */
    break;
  }
  return TRUE;
}

} // namespace

/* ---- the object ---- */

struct _FolvanVfsThumbFactory {
  // Has to stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent.
  GObject parent;
  // The wanted size in pixels. Both sides are positive once construction is over, which the ratio
  // computations rely on when they divide by them.
  gint width;
  gint height;
  // When set, no thumbnailer program is started, JPEG sources are decoded here in full, and
  // failures are not recorded. It is meant for use inside a built-in thumbnailer, which would
  // otherwise call itself.
  gboolean no_delegation;
  // GObject hands out zero-filled memory without running C++ constructors, so this member and the
  // table are pointers made with new and deleted in finalize.
  std::once_flag *table_once; /* owned; a plain-read g_once would order nothing for readers */
  // NULL until the first table_of call and unchanged after it, so it can then be read without a
  // lock.
  std::map<std::string, std::string> *table; /* owned: MIME type → command template */
};

G_DEFINE_TYPE(FolvanVfsThumbFactory, folvan_vfs_thumb_factory, G_TYPE_OBJECT)

enum { PROP_0, PROP_SIZE, N_PROPS };
static GParamSpec *props[N_PROPS];

static void folvan_vfs_thumb_factory_get_property(GObject *object, guint prop_id, GValue *value,
                                                  GParamSpec *pspec)
{
  FolvanVfsThumbFactory *factory = FOLVAN_VFS_THUMB_FACTORY(object);
  switch (prop_id) {
  case PROP_SIZE:
    // The category comes from the sides, not from a stored value: 160 × 120 reads as 0, since both
    // are at most 192, and 1920 × 1080 reads as -1.
    g_value_set_enum(value, _folvan_vfs_thumb_size_category(factory->width, factory->height));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_vfs_thumb_factory_set_property(GObject *object, guint prop_id,
                                                  const GValue *value, GParamSpec *pspec)
{
  FolvanVfsThumbFactory *factory = FOLVAN_VFS_THUMB_FACTORY(object);
  switch (prop_id) {
  case PROP_SIZE: {
    // Values 0, 1 and 2 give 128, 256 and 512; a value outside the range takes the nearest end.
    gint side = 128 << CLAMP(g_value_get_enum(value), 0, 2);
    // The instance starts with zeros, so the maximum is the side itself. The property is set at
    // construction even when the caller names no size, which leaves both sides at 128 or more.
    factory->width = std::max(factory->width, side);
    factory->height = std::max(factory->height, side);
    break;
  }
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_vfs_thumb_factory_finalize(GObject *object)
{
  FolvanVfsThumbFactory *factory = FOLVAN_VFS_THUMB_FACTORY(object);
  // The table is still NULL when no command was ever looked up, and deleting NULL does nothing.
  delete factory->table;
  delete factory->table_once;
  // Comes last, since the instance may not be touched after its parent has finalized it.
  G_OBJECT_CLASS(folvan_vfs_thumb_factory_parent_class)->finalize(object);
}

static void folvan_vfs_thumb_factory_init(FolvanVfsThumbFactory *factory)
{
  factory->table_once = new std::once_flag;
  factory->table = nullptr;
}

static void folvan_vfs_thumb_factory_class_init(FolvanVfsThumbFactoryClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_vfs_thumb_factory_get_property;
  object_class->set_property = folvan_vfs_thumb_factory_set_property;
  object_class->finalize = folvan_vfs_thumb_factory_finalize;
  props[PROP_SIZE] = g_param_spec_enum(
      "size", "Size", "The desired thumbnail size", FOLVAN_VFS_TYPE_VFS_THUMB_SIZE,
      FOLVAN_VFS_THUMB_SIZE_NORMAL,
      (GParamFlags)(G_PARAM_READWRITE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS));
  g_object_class_install_properties(object_class, N_PROPS, props);
}

namespace
{

// Files one command under several types. A later call overwrites an earlier one, so the order of
// the calls in build_table sets the precedence.
void add_types(std::map<std::string, std::string> &table, const std::string &command,
               const std::vector<std::string> &types)
{
  for (const auto &t : types)
    table[canonical_type(t.c_str())] = command;
}

gpointer build_table(gpointer data)
{
  auto *table = new std::map<std::string, std::string>();

  // First and weakest source: the built-in list. gdk-pixbuf's formats come next and installed
  // entries last, and each replaces the commands of those before it for the types they share.
  for (const auto &k : known_thumbnailers()) {
    std::string command;
    if (k.internal) {
      command = std::string(k.program) + " " + k.templ;
    } else {
      CharPtr found(g_find_program_in_path(k.program));
      // A program that is not installed leaves its types free, so can_thumbnail does not promise
      // what cannot be started.
      if (!found)
        continue;
      command = std::string(found.get()) + " " + k.templ;
    }
    add_types(*table, command, std::vector<std::string>(k.types.begin(), k.types.end()));
  }

  GSList *formats = gdk_pixbuf_get_formats();
  for (GSList *f = formats; f != nullptr; f = f->next) {
    auto *format = static_cast<GdkPixbufFormat *>(f->data);
    if (gdk_pixbuf_format_is_disabled(format))
      continue;
    StrvPtr types(gdk_pixbuf_format_get_mime_types(format));
    std::vector<std::string> list;
    for (gchar **t = types.get(); t != nullptr && *t != nullptr; t++)
      list.emplace_back(*t);
    add_types(*table, kPixbufThumbnailer, list);
  }
  // The list alone is freed; the formats in it belong to gdk-pixbuf.
  g_slist_free(formats);

  StrvPtr names(extra_resource_match(PEXA_RESOURCE_DATA, "thumbnailers/*.desktop", TRUE));
  for (gchar **n = names.get(); n != nullptr && *n != nullptr; n++) {
    CharPtr file(extra_resource_lookup(PEXA_RESOURCE_DATA, *n));
    // This entry is passed over by its file name, so it cannot replace the internal font entry
    // made above.
    if (!file || g_str_has_suffix(file.get(), "/folvan-vfs-font-thumbnailer-1.desktop"))
      continue;
    gchar **types_out = nullptr;
    CharPtr command(_folvan_vfs_thumb_read_entry(file.get(), &types_out));
    // Takes the array over before the command is tested, so it is freed on both ways out.
    // _folvan_vfs_thumb_read_entry sets it to NULL when an entry is refused.
    StrvPtr types(types_out);
    if (!command)
      continue;
    std::vector<std::string> list;
    for (gchar **t = types.get(); t != nullptr && *t != nullptr; t++)
      list.emplace_back(*t);
    add_types(*table, command.get(), list);
  }

  // Assigned once the table is complete; command lookups reach it through table_of after that.
  static_cast<FolvanVfsThumbFactory *>(data)->table = table;
  return table;
}

const std::map<std::string, std::string> &table_of(FolvanVfsThumbFactory *factory)
{
  // The first caller builds the table and others arriving meanwhile wait for it. Reading it costs
  // many file accesses, so it is put off until a command is really needed. The reference is good
  // as long as the factory lives.
  std::call_once(*factory->table_once, [factory] { build_table(factory); });
  return *factory->table;
}

// Borrowed pointer into the factory's table, or NULL when there is no command, no type or no
// delegation.
const std::string *command_for(FolvanVfsThumbFactory *factory, const char *mime_type)
{
  if (mime_type == nullptr || factory->no_delegation)
    return nullptr;
  const auto &table = table_of(factory);
  auto it = table.find(canonical_type(mime_type));
  return it == table.end() ? nullptr : &it->second;
}

/* ---- storing ---- */

bool store_at(FolvanVfsThumbFactory *factory, GdkPixbuf *pixbuf, const FolvanVfsThumbSource *source,
              gint width, gint height, const char *opath, GError **error)
{
  (void)factory;
  PixbufPtr image;
  if (pixbuf != nullptr) {
    image = folvan::ref_object(pixbuf);
  } else {
    // No image stands for a failure: a single transparent pixel is stored with the same keys, so
    // that the record becomes outdated when the file changes.
    image.reset(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 1, 1));
    gdk_pixbuf_fill(image.get(), 0x00000000);
  }
  std::string bytes;
  // A given path is written directly, without a temporary file and without touching the cache.
  // write_file removes what it could not finish.
  if (opath != nullptr)
    return encode(image.get(), source, &bytes, error) && write_file(opath, bytes, error);

  bool failed = pixbuf == nullptr;
  CharPtr final_path(
      _folvan_vfs_get_thumb_path_for_uri(width, height, failed, FALSE, source->uri, error));
  if (!final_path)
    return false;
  // Made in the folder of the final file, so that the rename below stays within one file system.
  CharPtr tmp(_folvan_vfs_get_thumb_path_for_uri(width, height, failed, TRUE, source->uri, error));
  if (!tmp)
    return false;
  if (!encode(image.get(), source, &bytes, error) || !write_file(tmp.get(), bytes, error)) {
    // Needed for a failed encode, which leaves the empty temporary file behind. After a failed
    // write the file is already gone and this does nothing.
    g_unlink(tmp.get());
    return false;
  }
  // rename replaces an older thumbnail in one step: another program reading the folder sees the
  // old file or the new one, not half of it.
  if (g_rename(tmp.get(), final_path.get()) != 0) {
    int saved = errno;
    g_unlink(tmp.get());
    pexa_set_error_from_errno(error, saved, nullptr);
    return false;
  }
  return true;
}

double ratio_to(GdkPixbuf *p, gint width, gint height)
{
  // The factor by which the image exceeds the box on its tighter side. Above 1 it has to shrink to
  // fit: 4000 × 3000 against 512 × 512 gives 7.8.
  return std::max((double)gdk_pixbuf_get_width(p) / width,
                  (double)gdk_pixbuf_get_height(p) / height);
}

/* Stores an image of any size for the wanted size, and also under the size of the table that
 * matches its own resolution. Returns the image for the wanted size, or NULL when it is too
 * small for it. */
GdkPixbuf *store_optimal(FolvanVfsThumbFactory *factory, const FolvanVfsThumbSource *source,
                         GdkPixbuf *image, gint wanted_width, gint wanted_height,
                         const char *opath, bool *stored)
{
  ThumbSize wanted_isize{wanted_width, wanted_height};
  g_return_val_if_fail(wanted_isize.width > 0 && wanted_isize.height > 0 &&
                           wanted_isize.width <= 8192 && wanted_isize.height <= 8192,
                       nullptr);
  *stored = false;
  double r = ratio_to(image, wanted_width, wanted_height);

  // From about 0.71 to 1.4 the image is near enough, and scaling would cost time for little gain.
  // A preview of 160 × 120 for a factory of 128 × 128 has r = 1.25 and is stored as it is.
  if (r >= 1 / kGoodEnough && r <= kGoodEnough) {
    PixbufPtr img(r >= kGoodEnough
                      ? folvan_vfs_gdk_pixbuf_scale_ratio(image, wanted_width, wanted_height)
                      : GDK_PIXBUF(g_object_ref(image)));
    *stored = store_at(factory, img.get(), source, wanted_width, wanted_height, opath, nullptr);
    return img.release();
  }

  // The largest table size the image can fill gets a copy. A preview of 1620 × 1080 has r2 = 1.0
  // against 1920 × 1080 and is stored there unscaled, so a later request for that size finds it
  // ready.
  for (gint i = G_N_ELEMENTS(kSizeTable) - 1; i >= 0; i--) {
    const ThumbSize &s = kSizeTable[i];
    double r2 = ratio_to(image, s.width, s.height);
    if (r2 < 1 / kGoodEnough)
      continue;
    PixbufPtr img(r2 >= kGoodEnough ? folvan_vfs_gdk_pixbuf_scale_ratio(image, s.width, s.height)
                                    : GDK_PIXBUF(g_object_ref(image)));
    // This copy goes into the cache even when opath names another place. It is an extra, so its
    // failure is ignored.
    store_at(factory, img.get(), source, s.width, s.height, nullptr, nullptr);
    break;
  }

  // The same preview of 1620 × 1080 for a factory of 512 × 512 has r = 3.2, so the caller gets 512
  // × 341, made from the full image and not from the copy above.
  if (r > kGoodEnough) {
    PixbufPtr img(folvan_vfs_gdk_pixbuf_scale_ratio(image, wanted_width, wanted_height));
    *stored = store_at(factory, img.get(), source, wanted_width, wanted_height, opath, nullptr);
    return img.release();
  }
  // Below about 0.71 the image would look blurred at the wanted size. The extra copy may have been
  // stored, but the caller has to find another way to an image.
  return nullptr;
}

/* ---- JPEG sources ---- */

bool read_range(int fd, gint64 offset, gint64 length, std::string *out)
{
  // Offset and length come from the file's header, so they are checked before memory is reserved
  // for them.
  if (offset < 0 || length <= 0 || length > kMaxPreview)
    return false;
  out->resize((size_t)length);
  gsize done = 0;
  while (done < (gsize)length) {
    // pread leaves the file position alone, and the loop goes on after a short read.
    ssize_t n = pread(fd, out->data() + done, (size_t)length - done, (off_t)(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    // Zero means that the header promises more bytes than the file has. The contents of out are
    // then incomplete and must not be used.
    if (n <= 0)
      return false;
    done += (gsize)n;
  }
  return true;
}

bool orientation_swaps(gint o)
{
  // EXIF orientations 5 to 8 include a quarter turn, so width and height trade places.
  return o >= 5 && o <= 8;
}

GdkPixbuf *generate_from_jpeg(FolvanVfsThumbFactory *factory, const FolvanVfsThumbSource *source,
                              const char *opath, gpointer meta,
                              gsize meta_size, bool *stored)
{
  gint w = factory->width, h = factory->height;
  /* the header reader takes what it needs, so the size is no limit here */
  int fd = pexa_file_open_data(source->filename, G_MAXSIZE, 0, nullptr, nullptr);
  if (fd < 0)
    return nullptr;
  FolvanVfsJpegHeader header;
  gboolean is_jpeg = _folvan_vfs_jpeg_read_header_fd(fd, w > 200 || h > 150, &header);
  // Copied before the JPEG test, so the caller gets the record in both cases. The smaller of the
  // two sizes is copied; the rest of a larger buffer keeps what it held.
  if (meta != nullptr)
    memcpy(meta, &header.meta, std::min(meta_size, sizeof header.meta));
  // The name said JPEG but the content does not. With NULL, generate_source goes on to the
  // thumbnailer for the MIME type.
  if (!is_jpeg) {
    close(fd);
    return nullptr;
  }

  if (factory->no_delegation) {
    // The image is decoded as stored and turned afterwards, so the limits are swapped for a
    // quarter turn. For 160 × 120 and orientation 6 a photo of 4000 × 3000 is decoded within 120 ×
    // 160 to 120 × 90, and turning it gives 90 × 120.
    bool swap = orientation_swaps(header.orientation);
    PixbufPtr whole(load_jpeg_fd_at_most(fd, swap ? h : w, swap ? w : h));
    close(fd);
    if (!whole)
      return nullptr;
    PixbufPtr oriented(_folvan_vfs_thumb_apply_orientation(whole.get(), header.orientation));
    return store_optimal(factory, source, oriented.get(), w, h, opath, stored);
  }

  std::string preview;
  // A negative offset means that the header named no preview. The factory then leaves the file to
  // a thumbnailer program.
  bool have = header.preview_offset >= 0 &&
              read_range(fd, header.preview_offset, header.preview_length, &preview);
  close(fd);
  if (!have)
    return nullptr;
  gssize soi =
      _folvan_vfs_jpeg_find_soi(reinterpret_cast<const guint8 *>(preview.data()), preview.size());
  if (soi < 0)
    return nullptr;
  // Bytes may stand before the start-of-image marker. They are cut off, because load_bytes_at_most
  // knows a JPEG by its first two bytes.
  preview.erase(0, (size_t)soi);
  /* the preview is small: decoding it is the fast path, a full decode is what it saves */
  PixbufPtr loaded(load_bytes_at_most(preview, kMaxSize, kMaxSize));
  if (!loaded)
    return nullptr;
  PixbufPtr oriented(_folvan_vfs_thumb_apply_orientation(loaded.get(), header.orientation));
  return store_optimal(factory, source, oriented.get(), w, h, opath, stored);
}

bool path_is_thumbnail_folder(const FolvanVfsThumbSource *source)
{
  // Starts at the parent, so a file that merely has one of these names itself is not refused.
  // Thumbnails are kept out because making thumbnails of them would fill the cache with copies of
  // itself.
  for (FolvanVfsPath *p = source->path != nullptr ? folvan_vfs_path_get_parent(source->path)
                                                  : nullptr;
       p != nullptr; p = folvan_vfs_path_get_parent(p)) {
    const gchar *name = folvan_vfs_path_get_name(p);
    if (strcmp(name, ".thumbnails") == 0 || strcmp(name, ".thumblocal") == 0)
      return true;
  }
  if (source->filename == nullptr)
    return false;
  /* the shared cache itself, wherever the user's cache folder is */
  CharPtr root(_folvan_vfs_thumb_root(FALSE));
  // The closing slash keeps a neighbour such as "thumbnails-old" from matching.
  std::string prefix = std::string(root.get()) + "/";
  return g_str_has_prefix(source->filename, prefix.c_str());
}

/* What the factory needs from an info: the URI, the local file name, the type. */
struct InfoSource {
  // The two owned strings are what source points to, and it borrows the path and the type from
  // info as well. It can be used only while this object and info both live, so the public
  // functions keep it as a local around one call.
  CharPtr uri;
  CharPtr filename;
  FolvanVfsThumbSource source;

  // The strings are initialized before the body fills source, which needs their addresses.
  // filename may be NULL for a path that is no local file; generate_source then gives up.
  explicit InfoSource(const FolvanVfsInfo *info)
      : uri(folvan_vfs_path_dup_uri(info->path)),
        filename(
            _folvan_vfs_path_translate_dup_string(info->path, FOLVAN_VFS_PATH_SCHEME_FILE, nullptr))
  {
    source = FolvanVfsThumbSource{
        uri.get(),  filename.get(), folvan_vfs_mime_info_get_name(info->mime_info),
        info->size, info->mtime,    info->type == FOLVAN_VFS_FILE_TYPE_REGULAR,
        info->path};
  }
};

} // namespace

/* ---- public functions ---- */

FolvanVfsThumbFactory *folvan_vfs_thumb_factory_new_for_size(gint width, gint height,
                                                             gboolean no_delegation)
{
  g_return_val_if_fail(width > 0 && width <= kMaxSize, nullptr);
  g_return_val_if_fail(height > 0 && height <= kMaxSize, nullptr);
  auto *factory =
      static_cast<FolvanVfsThumbFactory *>(g_object_new(FOLVAN_VFS_TYPE_THUMB_FACTORY, nullptr));
  // Set after construction, replacing the 128 or more that the size property put there, so sizes
  // outside the shared ones and unequal sides are possible.
  factory->width = width;
  factory->height = height;
  factory->no_delegation = no_delegation;
  return factory;
}

FolvanVfsThumbFactory *folvan_vfs_thumb_factory_new(FolvanVfsThumbSize size)
{
  // no_delegation keeps its zero from allocation, so a factory made here does start thumbnailer
  // programs.
  return static_cast<FolvanVfsThumbFactory *>(
      g_object_new(FOLVAN_VFS_TYPE_THUMB_FACTORY, "size", size, nullptr));
}

GdkPixbuf *folvan_vfs_gdk_pixbuf_scale_ratio(GdkPixbuf *pixbuf, gint width, gint height)
{
  ThumbSize isize{width, height};
  g_return_val_if_fail(GDK_IS_PIXBUF(pixbuf), nullptr);
  g_return_val_if_fail(isize.width > 0 && isize.height > 0, nullptr);
  gint pw = gdk_pixbuf_get_width(pixbuf), ph = gdk_pixbuf_get_height(pixbuf);
  // Fits the image into the box and keeps its proportions: 4000 × 3000 into 512 × 512 has the
  // ratio 0.128 and becomes 512 × 384. Unlike limit_size this also enlarges: 100 × 50 into 200 ×
  // 200 becomes 200 × 100.
  double ratio = std::min((double)width / pw, (double)height / ph);
  // The clamp keeps a very narrow image at one pixel or more and stops rounding from passing the
  // box.
  gint nw = std::clamp((gint)lround(pw * ratio), 1, std::max(1, width));
  gint nh = std::clamp((gint)lround(ph * ratio), 1, std::max(1, height));
  return gdk_pixbuf_scale_simple(pixbuf, nw, nh, GDK_INTERP_BILINEAR);
}

GdkPixbuf *_folvan_vfs_thumb_apply_orientation(GdkPixbuf *pixbuf, gint orientation)
{
  g_return_val_if_fail(GDK_IS_PIXBUF(pixbuf), nullptr);
  // Indexed by the EXIF orientation. The turn comes first and the left-right mirror second, which
  // is why 4 (upside down in mirror image) is half a turn plus a mirror, and 5 is a clockwise turn
  // plus a mirror.
  static const struct {
    GdkPixbufRotation rotation;
    bool mirror;
  } steps[9] = {
      {GDK_PIXBUF_ROTATE_NONE, false},
      {GDK_PIXBUF_ROTATE_NONE, false},
      {GDK_PIXBUF_ROTATE_NONE, true},
      {GDK_PIXBUF_ROTATE_UPSIDEDOWN, false},
      {GDK_PIXBUF_ROTATE_UPSIDEDOWN, true},
      {GDK_PIXBUF_ROTATE_CLOCKWISE, true},
      {GDK_PIXBUF_ROTATE_CLOCKWISE, false},
      {GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE, true},
      {GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE, false},
  };
  // Values EXIF does not define leave the image as it is.
  if (orientation < 1 || orientation > 8)
    orientation = 1;
  // Without a turn a new reference is taken, so the result belongs to the caller in each case,
  // even when it is the same image.
  PixbufPtr rotated(steps[orientation].rotation == GDK_PIXBUF_ROTATE_NONE
                        ? GDK_PIXBUF(g_object_ref(pixbuf))
                        : gdk_pixbuf_rotate_simple(pixbuf, steps[orientation].rotation));
  if (!rotated)
    return nullptr;
  if (!steps[orientation].mirror)
    return rotated.release();
  return gdk_pixbuf_flip(rotated.get(), TRUE);
}

gchar *_folvan_vfs_thumb_factory_lookup_source(FolvanVfsThumbFactory *factory,
                                               const FolvanVfsThumbSource *source,
                                               gboolean validate, GdkPixbuf **pixbuf)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_THUMB_FACTORY(factory), nullptr);
  g_return_val_if_fail(source != NULL && source->uri != NULL, nullptr);
  const std::string folder = folvan::CharPtr(_folvan_vfs_thumb_folder_name(factory->width, factory->height)).get();
  // The current cache is tried before the legacy one, and in each the current name before the
  // older JPEG name. The first acceptable file ends the search.
  for (int legacy = 0; legacy < 2; legacy++) {
    for (const std::string &path : files_in(legacy != 0, folder, source->uri)) {
      std::string bytes;
      // The raw bytes are kept because the JPEG record is not part of the decoded image.
      PixbufPtr image(load_file_at_most(path.c_str(), factory->width, factory->height, &bytes));
      // Without validate, a file that can be decoded is enough, even when it was made from an
      // older state of the source.
      if (!image || (validate && !thumbnail_valid(image.get(), bytes, source)))
        continue;
      // Handed over on success only; after a miss the caller's variable is untouched.
      if (pixbuf != nullptr)
        *pixbuf = image.release();
      return g_strdup(path.c_str());
    }
  }
  return nullptr;
}

gboolean _folvan_vfs_thumb_factory_has_failed_source(FolvanVfsThumbFactory *factory,
                                                     const FolvanVfsThumbSource *source)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_THUMB_FACTORY(factory), FALSE);
  g_return_val_if_fail(source != NULL && source->uri != NULL, FALSE);
  for (int legacy = 0; legacy < 2; legacy++) {
    for (const std::string &path : files_in(legacy != 0, FOLVAN_VFS_THUMB_FAIL_FOLDER, source->uri)) {
      std::string bytes;
      PixbufPtr image(load_file_at_most(path.c_str(), kMaxSize, kMaxSize, &bytes));
      // A record counts only for the state of the file it was made from: once the modification
      // time differs it no longer matches and the file is tried again.
      if (image && thumbnail_valid(image.get(), bytes, source))
        return TRUE;
    }
  }
  return FALSE;
}

gboolean _folvan_vfs_thumb_factory_can_thumbnail_source(FolvanVfsThumbFactory *factory,
                                                        const FolvanVfsThumbSource *source)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_THUMB_FACTORY(factory), FALSE);
  g_return_val_if_fail(source != NULL && source->uri != NULL, FALSE);
  // The tests run from cheap to costly: plain fields and names, then the table, and last the
  // failure records, which have to be read from disk.
  if (!source->regular || path_is_thumbnail_folder(source))
    return FALSE;
  // A JPEG source passes without a command, since generate_from_jpeg may serve it without a
  // program.
  if (!_folvan_vfs_thumb_uri_is_jpeg(source->uri) && command_for(factory, source->mime_type) == nullptr)
    return FALSE;
  return !_folvan_vfs_thumb_factory_has_failed_source(factory, source);
}

gchar *_folvan_vfs_thumb_factory_get_command(FolvanVfsThumbFactory *factory, const gchar *mime_type)
{
  // Reads the table directly, so it answers for a factory without delegation too, where
  // command_for gives NULL. The string is a copy for the caller to free.
  g_return_val_if_fail(FOLVAN_VFS_IS_THUMB_FACTORY(factory), nullptr);
  g_return_val_if_fail(mime_type != NULL, nullptr);
  const auto &table = table_of(factory);
  auto it = table.find(canonical_type(mime_type));
  return it == table.end() ? nullptr : g_strdup(it->second.c_str());
}

namespace {

/* Runs the thumbnailer template on a source: an internal command is started directly from
 * its argument vector (each thumbnail would otherwise pay a shell's start as well), any
 * other command line through the shell it is written for. */
bool run_template(const gchar *templ, gint w, gint h, const gchar *filename, const gchar *output,
                  const gchar *uri)
{
  const gint timeout_ms = g_atomic_int_get(&g_timeout_ms);
  if (folvan_vfs_command_kind(templ) == 0) {
    StrvPtr argv(_folvan_vfs_thumb_internal_argv(templ, w, h, filename, output, uri));
    // NULL means that the values could not be placed; the run then counts as failed and no process
    // is started.
    return argv && _folvan_vfs_thumb_run_argv(argv.get(), timeout_ms);
  }
  CharPtr line(_folvan_vfs_thumb_expand_template(templ, w, h, filename, output, uri));
  return line && _folvan_vfs_thumb_run_command(line.get(), timeout_ms);
}

} // namespace

gboolean _folvan_vfs_thumb_factory_store_source(FolvanVfsThumbFactory *factory, GdkPixbuf *pixbuf,
                                                const FolvanVfsThumbSource *source, gint width,
                                                gint height, const gchar *opath, GError **error)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_THUMB_FACTORY(factory), FALSE);
  g_return_val_if_fail(pixbuf == NULL || GDK_IS_PIXBUF(pixbuf), FALSE);
  g_return_val_if_fail(source != NULL && source->uri != NULL, FALSE);
  g_return_val_if_fail(width > 0 && height > 0, FALSE);
  // A NULL pixbuf is allowed and stores a failure record; without opath it goes to the failure
  // folder, whatever the size.
  return store_at(factory, pixbuf, source, width, height, opath, error);
}

GdkPixbuf *_folvan_vfs_thumb_factory_generate_source(FolvanVfsThumbFactory *factory,
                                                     const FolvanVfsThumbSource *source,
                                                     const gchar *opath, gpointer meta,
                                                     gsize meta_size)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_THUMB_FACTORY(factory), nullptr);
  g_return_val_if_fail(source != NULL && source->uri != NULL, nullptr);
  // A source without a local file is left alone, and no failure is recorded for it.
  if (source->filename == nullptr)
    return nullptr;
  gint w = factory->width, h = factory->height;

  std::string output;
  if (opath != nullptr) {
    output = opath;
  } else {
    // The thumbnailer writes over this file. It lies in the folder of the finished thumbnail, so a
    // complete result can simply be renamed.
    CharPtr tmp(_folvan_vfs_get_thumb_path_for_uri(w, h, FALSE, TRUE, source->uri, nullptr));
    if (!tmp)
      return nullptr;
    output = tmp.get();
  }

  PixbufPtr image;
  bool stored = false;
  // The quick way for JPEG sources. It may store the image itself, and stored then keeps the steps
  // below from doing it again.
  if (_folvan_vfs_thumb_uri_is_jpeg(source->uri))
    image.reset(generate_from_jpeg(factory, source, opath, meta, meta_size, &stored));

  bool from_program = false;
  std::string written;
  if (!image) {
    if (const std::string *templ = command_for(factory, source->mime_type)) {
      if (run_template(templ->c_str(), w, h, source->filename, output.c_str(), source->uri)) {
        // An exit status of 0 is not taken as proof: the output has to decode as an image. Its
        // bytes stay in written for output_complete.
        image.reset(load_file_at_most(output.c_str(), kMaxSize, kMaxSize, &written));
        from_program = (bool)image;
      }
    }
  }

  // Thumbnailers need not keep to the size they are given. For 512 × 512 a side of 768 or more is
  // scaled down, while one of 700 stays.
  if (image && !stored &&
      (gdk_pixbuf_get_width(image.get()) >= kScaleFrom * w ||
       gdk_pixbuf_get_height(image.get()) >= kScaleFrom * h))
    image.reset(folvan_vfs_gdk_pixbuf_scale_ratio(image.get(), w, h));

  // Moving the program's own file saves encoding the image a second time. With opath the file
  // already lies where it belongs.
  if (!stored && from_program && output_complete(written, source)) {
    if (opath != nullptr) {
      stored = true;
    } else {
      CharPtr final_path(
          _folvan_vfs_get_thumb_path_for_uri(w, h, FALSE, FALSE, source->uri, nullptr));
      // If the move fails, stored stays false and the image is written through store_at instead.
      stored = final_path && g_rename(output.c_str(), final_path.get()) == 0;
    }
  }
  if (!stored) {
    if (opath == nullptr)
      g_unlink(output.c_str());
    // The image is stored with the factory's keys. Without one a failure is recorded in the cache,
    // not at opath, so that can_thumbnail refuses the file until it changes.
    if (image)
      store_at(factory, image.get(), source, w, h, opath, nullptr);
    else if (!factory->no_delegation)
      /* the calling factory of a built-in thumbnailer records its own failures */
      store_at(factory, nullptr, source, w, h, nullptr, nullptr);
  }
  // Clears away a temporary file that was not moved; after a successful rename there is nothing
  // left under that name. The image is returned even when storing it failed.
  if (opath == nullptr)
    g_unlink(output.c_str());
  return image.release();
}

gchar *_folvan_vfs_thumb_expand_template(const gchar *script, gint width, gint height,
                                         const gchar *filename, const gchar *opath,
                                         const gchar *uri)
{
  g_return_val_if_fail(script != NULL, nullptr);
  g_return_val_if_fail(opath != NULL, nullptr);
  g_return_val_if_fail(filename != NULL && uri != NULL, nullptr);
  /* The line runs through the shell: every value is quoted for the place its code stands. */
  TemplateFields fields{width, height, filename, opath, uri};
  ErrorPtr err;
  // No prefix is given here: what has to stand in front of the line is added by
  // _folvan_vfs_thumb_run_command. A value that cannot be placed gives NULL and an error.
  gchar *line =
      folvan_vfs_exec_expand(script, FOLVAN_VFS_EXEC_SYNTAX_SHELL, FOLVAN_VFS_EXEC_EXPAND_NONE,
                             nullptr, template_field, &fields, err.out());
  if (line == nullptr)
    g_debug("Thumbnailer command \"%s\" cannot take these file names: %s", script, err->message);
  return line;
}

void _folvan_vfs_thumb_set_timeout(gint timeout_ms)
{
  // Zero or a negative value brings the default back.
  g_atomic_int_set(&g_timeout_ms, timeout_ms > 0 ? timeout_ms : FOLVAN_VFS_THUMBNAILER_TIMEOUT_MS);
}

gboolean _folvan_vfs_thumb_run_command(const gchar *command_line, gint timeout_ms)
{
  g_return_val_if_fail(command_line != NULL, FALSE);
  std::string text;
  // The kind tells how the program is found: 0 is a command inside this program, 1 a name in the
  // library-executable folder, and other lines run as they are.
  gint kind = folvan_vfs_command_kind(command_line);
  if (kind == 1 && command_line[0] == '\'')
    kind = 2; /* a quoted full name put in place of a bare name at loading */
  if (kind == 0) {
    CharPtr self(g_shell_quote(folvan_vfs_self_path()));
    text = std::string(self.get()) + " --internal-command " + command_line;
  } else if (kind == 1) {
    CharPtr dir(g_shell_quote(folvan_relocation_get_dir(FOLVAN_RELOCATION_LIBEXECDIR)));
    // Only the folder is quoted. The shell joins '/some/folder' and /foo into one word, and the
    // arguments behind it keep their own quoting.
    text = std::string(dir.get()) + "/" + command_line;
  } else {
    text = command_line;
  }
  const char *argv[] = {"/bin/sh", "-c", text.c_str(), nullptr};
  return _folvan_vfs_thumb_run_argv(const_cast<gchar **>(argv), timeout_ms);
}

gboolean _folvan_vfs_thumb_run_argv(gchar **argv, gint timeout_ms)
{
  g_return_val_if_fail(argv != NULL && argv[0] != NULL, FALSE);
  GPid pid;
  // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib would collect the exit status itself and waitpid would
  // find no child.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, thumbnailer_child_setup,
                     nullptr, &pid, nullptr))
    return FALSE;
  int status = 0;
  if (!wait_child(pid, timeout_ms, &status)) {
    // The first kill reaches the whole process group, so the programs a shell started end with it;
    // the second covers the child in case it could not form its own group.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    pid_t r;
    // A killed child still has to be collected, or it would remain as a zombie. SIGKILL cannot be
    // ignored, so no time limit is set here.
    do
      r = waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    CharPtr line(g_strjoinv(" ", argv));
    g_message("Thumbnailer killed after %d ms: %s", timeout_ms, line.get());
    return FALSE;
  }
  // A child ended by a signal has no exit status and counts as failed, like one with a status
  // other than 0.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

gchar **_folvan_vfs_thumb_internal_argv(const gchar *script, gint width, gint height,
                                        const gchar *filename, const gchar *opath,
                                        const gchar *uri)
{
  g_return_val_if_fail(script != NULL, nullptr);
  g_return_val_if_fail(opath != NULL, nullptr);
  g_return_val_if_fail(filename != NULL && uri != NULL, nullptr);
  if (folvan_vfs_command_kind(script) != 0)
    return nullptr;
  /* The words of the template are split as a desktop entry's command is, each value one
   * literal word of its own: no shell ever reads them. */
  TemplateFields fields{width, height, filename, opath, uri};
  // These two words are put in front of the template's own, so this program starts itself and
  // finds the internal command's name as its next argument.
  gchar *prefix[] = {const_cast<gchar *>(folvan_vfs_self_path()),
                     const_cast<gchar *>("--internal-command"), nullptr};
  ErrorPtr err;
  CharPtr line(folvan_vfs_exec_expand(script, FOLVAN_VFS_EXEC_SYNTAX_ARGV,
                                      FOLVAN_VFS_EXEC_EXPAND_NONE, prefix, template_field, &fields,
                                      err.out()));
  gchar **argv = nullptr;
  // The expansion returns one line, which is split back into words here; a file name with spaces
  // remains one word. Either step may fail and leaves its reason in err.
  if (!line || !g_shell_parse_argv(line.get(), nullptr, &argv, err.out())) {
    g_debug("Thumbnailer command \"%s\" cannot take these file names: %s", script, err->message);
    return nullptr;
  }
  // The caller owns the vector and frees it with its strings.
  return argv;
}

gchar *_folvan_vfs_thumb_read_entry(const gchar *filename, gchar ***mime_types)
{
  g_return_val_if_fail(filename != NULL, nullptr);
  // Cleared first, so the caller can free the result on every path past the filename check.
  if (mime_types != nullptr)
    *mime_types = nullptr;
  PexaRc *rc = pexa_rc_simple_open(filename, TRUE);
  if (rc == nullptr)
    return nullptr;
  std::string command;
  CharPtr tryexec_path;
  bool usable = false;
  std::vector<std::string> types;
  if (pexa_rc_has_group(rc, "Desktop Entry")) {
    pexa_rc_set_group(rc, "Desktop Entry");
    const gchar *type = pexa_rc_read_entry_untranslated(rc, "Type", nullptr);
    const gchar *tryexec = pexa_rc_read_entry_untranslated(rc, "TryExec", nullptr);
    usable = g_strcmp0(type, "X-Thumbnailer") == 0;
    // TryExec is optional. When it is given, the program has to exist and be executable, or the
    // entry is refused; an absolute path is taken as it is and a bare name searched for.
    if (usable && tryexec != nullptr && *tryexec != '\0') {
      tryexec_path.reset(g_path_is_absolute(tryexec) ? g_strdup(tryexec)
                                                     : g_find_program_in_path(tryexec));
      usable = tryexec_path && is_executable_file(tryexec_path.get());
    }
    const gchar *exec;
    // The empty branch keeps a refused entry from reading its commands. The three keys are tried
    // in order and the first one present wins; environment variables are expanded only for the
    // second.
    if (!usable) {
    } else if ((exec = pexa_rc_read_entry_untranslated(rc, "X-Thumbnailer-Quintrel-Command-Exec",
                                                       nullptr)) != nullptr) {
      command = exec;
    } else if ((exec = pexa_rc_read_entry_untranslated(rc, "X-Thumbnailer-Quintrel-Env-Exec",
                                                       nullptr)) != nullptr) {
      command = expand_environment(exec);
    } else if ((exec = pexa_rc_read_entry_untranslated(rc, "X-Thumbnailer-Exec", nullptr)) !=
               nullptr) {
      command = exec;
    } else {
      usable = false;
    }
    if (usable) {
      StrvPtr list(pexa_rc_read_list_entry(rc, "MimeType", ";"));
      for (gchar **t = list.get(); t != nullptr && *t != nullptr; t++)
        if (strchr(*t, '/') != nullptr)
          types.emplace_back(*t);
    }
  }
  pexa_rc_close(rc);
  if (!usable || command.empty())
    return nullptr;
  // Done after the entry is closed: the command and the TryExec path are copies and do not need
  // it.
  command = resolve_program(command, tryexec_path.get());
  if (mime_types != nullptr) {
    *mime_types = g_new0(gchar *, types.size() + 1);
    // The array has one place more than there are types and starts zeroed, so it ends with the
    // NULL its readers look for.
    for (size_t i = 0; i < types.size(); i++)
      (*mime_types)[i] = g_strdup(types[i].c_str());
  }
  return g_strdup(command.c_str());
}

gchar *folvan_vfs_thumb_factory_lookup_thumbnail(FolvanVfsThumbFactory *factory,
                                                 const FolvanVfsInfo *info)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_THUMB_FACTORY(factory), nullptr);
  g_return_val_if_fail(info != NULL, nullptr);
  // Gives the place where the thumbnail belongs, creating its folder if needed, without looking
  // whether the file exists or is current. For that there is
  // folvan_vfs_thumb_factory_lookup_thumbnail_any.
  return folvan_vfs_get_thumb_path(factory->width, factory->height, FALSE, FALSE, info, nullptr);
}

gchar *folvan_vfs_thumb_factory_lookup_thumbnail_any(FolvanVfsThumbFactory *factory,
                                                     const FolvanVfsInfo *info, gboolean validate,
                                                     GdkPixbuf **pixbuf)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_THUMB_FACTORY(factory), nullptr);
  g_return_val_if_fail(info != NULL, nullptr);
  // Has to outlive the call below, which works on pointers into it.
  InfoSource s(info);
  return _folvan_vfs_thumb_factory_lookup_source(factory, &s.source, validate, pixbuf);
}

gboolean folvan_vfs_thumb_factory_has_failed_thumbnail(FolvanVfsThumbFactory *factory,
                                                       const FolvanVfsInfo *info)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_THUMB_FACTORY(factory), FALSE);
  g_return_val_if_fail(info != NULL, FALSE);
  InfoSource s(info);
  return _folvan_vfs_thumb_factory_has_failed_source(factory, &s.source);
}

gboolean folvan_vfs_thumb_factory_can_thumbnail(FolvanVfsThumbFactory *factory,
                                                const FolvanVfsInfo *info)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_THUMB_FACTORY(factory), FALSE);
  g_return_val_if_fail(info != NULL, FALSE);
  InfoSource s(info);
  return _folvan_vfs_thumb_factory_can_thumbnail_source(factory, &s.source);
}

GdkPixbuf *folvan_vfs_thumb_factory_generate_thumbnail_wmeta_at(FolvanVfsThumbFactory *factory,
                                                                const FolvanVfsInfo *info,
                                                                const gchar *opath, gpointer meta,
                                                                gsize meta_size)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_THUMB_FACTORY(factory), nullptr);
  g_return_val_if_fail(info != NULL, nullptr);
  InfoSource s(info);
  // The other generating functions end up here. Without opath the result goes into the cache;
  // without meta the image record is not handed out.
  return _folvan_vfs_thumb_factory_generate_source(factory, &s.source, opath, meta, meta_size);
}

GdkPixbuf *folvan_vfs_thumb_factory_generate_thumbnail(FolvanVfsThumbFactory *factory,
                                                       const FolvanVfsInfo *info)
{
  return folvan_vfs_thumb_factory_generate_thumbnail_wmeta_at(factory, info, nullptr, nullptr, 0);
}

GdkPixbuf *folvan_vfs_thumb_factory_generate_thumbnail_at(FolvanVfsThumbFactory *factory,
                                                          const FolvanVfsInfo *info,
                                                          const gchar *opath)
{
  return folvan_vfs_thumb_factory_generate_thumbnail_wmeta_at(factory, info, opath, nullptr, 0);
}

gboolean folvan_vfs_thumb_factory_store_thumbnail(FolvanVfsThumbFactory *factory, GdkPixbuf *pixbuf,
                                                  const FolvanVfsInfo *info, GError **error)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_THUMB_FACTORY(factory), FALSE);
  // Stores under the factory's own size in the cache. A NULL pixbuf records a failure instead.
  return folvan_vfs_thumb_factory_store_thumbnail_at(factory, pixbuf, info, factory->width,
                                                     factory->height, nullptr, error);
}

gboolean folvan_vfs_thumb_factory_store_thumbnail_at(FolvanVfsThumbFactory *factory,
                                                     GdkPixbuf *pixbuf, const FolvanVfsInfo *info,
                                                     gint width, gint height, const gchar *opath,
                                                     GError **error)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_THUMB_FACTORY(factory), FALSE);
  g_return_val_if_fail(pixbuf == NULL || GDK_IS_PIXBUF(pixbuf), FALSE);
  g_return_val_if_fail(info != NULL, FALSE);
  InfoSource s(info);
  return _folvan_vfs_thumb_factory_store_source(factory, pixbuf, &s.source, width, height, opath,
                                                error);
}
