// The thumbnail factory on real files in the test's own cache folder: paths and folders,
// stored keys and validity, failure markers, embedded previews, thumbnailer entries and the
// running of their commands.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-jpeg.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-vfs-path.h"
#include "vfs/core/folvan-vfs-internal-command.h"
#include "vfs/thumb/folvan-vfs-thumb.h"
#include "vfs/thumb/folvan-vfs-thumb-private.h"
#include "vfs/core/folvan-vfs.h"
#include "vfs/thumb/folvan-vfs-thumb-jpeg-private.h"

namespace
{

using folvan::CharPtr;
using folvan::ObjectPtr;
using PixbufPtr = ObjectPtr<GdkPixbuf>;
using FactoryPtr = ObjectPtr<FolvanVfsThumbFactory>;
namespace jpeg = qtest::jpeg;

/* A file and the record the factory is given for it. */
struct File {
  // These strings back the pointers handed out by source(), so a File has to outlive the records
  // made from it.
  std::string name, uri, mime;
  gint64 size = 0, mtime = 0;
  folvan::PathPtr path;

  // The file should exist already, or size and mtime stay 0. The name must be absolute, because
  // GLib makes no URI from a relative one.
  File(const std::string &filename, const std::string &mime_type) : name(filename), mime(mime_type)
  {
    refresh();
    path.reset(folvan_vfs_path_new(name.c_str(), nullptr));
    CharPtr u(g_filename_to_uri(name.c_str(), nullptr, nullptr));
    uri = u.get();
  }
  void refresh()
  {
    struct stat st;
    // When stat fails, the earlier values are kept.
    if (stat(name.c_str(), &st) == 0) {
      size = st.st_size;
      mtime = st.st_mtime;
    }
  }
  // The record borrows the strings and the path but holds its own copy of the numbers. Tests can
  // change its mtime or uri to imitate another state of the file without touching the File or the
  // disk. It always claims a regular file; a test that needs otherwise changes the field.
  FolvanVfsThumbSource source() const
  {
    return FolvanVfsThumbSource{uri.c_str(), name.c_str(), mime.c_str(), size,
                                mtime,       TRUE,         path.get()};
  }
};

class ThumbFactory : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // File types and the image library's format detection come from the system's MIME data.
    qtest::use_system_mime_data();
    // Started once for the whole suite and not per test, after the MIME data has been chosen.
    folvan_vfs_init();
  }
  static void TearDownTestSuite() { folvan_vfs_shutdown(); }
  // Runs after each test, so the short limit set by the hanging-program test does not carry over
  // to others.
  void TearDown() override { _folvan_vfs_thumb_set_timeout(0); }

  // GoogleTest makes a new fixture object for each test, so each one gets its own call to
  // make_temp_dir.
  std::string dir = qtest::make_temp_dir("files");
  // Read once when the fixture is built. A test that points XDG_CACHE_HOME elsewhere for a moment
  // does not change this path.
  std::string cache = std::string(g_getenv("XDG_CACHE_HOME")) + "/thumbnails";

  // Works out the thumbnail's base name independently of the library: the hex MD5 of the URI text,
  // with -1 meaning that the text ends at its NUL.
  std::string md5(const std::string &uri)
  {
    CharPtr m(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1));
    return m.get();
  }
  // Writes a plain one-colour image and returns its path. The colour is 0xRRGGBBAA, and its alpha
  // byte has no effect because the image has no alpha channel.
  std::string png_file(const std::string &name, int w, int h, guint32 rgba = 0x2060a0ff)
  {
    PixbufPtr p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h));
    gdk_pixbuf_fill(p.get(), rgba);
    std::string path = dir + "/" + name;
    // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(gdk_pixbuf_save(p.get(), path.c_str(), "png", nullptr, nullptr));
    return path;
  }
  /* Installs a thumbnailer entry in the per-user data folder. */
  void install_entry(const std::string &id, const std::string &body)
  {
    // The id is the file name, so two entries in one test need different ids or the second
    // replaces the first.
    qtest::write_file(std::string(g_getenv("XDG_DATA_HOME")) + "/thumbnailers/" + id + ".desktop",
                      "[Desktop Entry]\n" + body);
  }
};

int mode_of(const std::string &path)
{
  struct stat st;
  // The mask keeps the set-id and sticky bits along with the permissions, so those show up as a
  // difference too. A missing file gives -1, which equals no mode.
  return stat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

/* The text chunks of a PNG file, in file order. */
std::vector<std::pair<std::string, std::string>> png_text(const std::string &bytes)
{
  std::vector<std::pair<std::string, std::string>> chunks;
  // Starts behind the 8-byte signature. A chunk has 4 bytes of length, 4 of type, its data and 4
  // of CRC, so fewer than 12 remaining bytes cannot hold another one.
  for (size_t i = 8; i + 12 <= bytes.size();) {
    // The length is big-endian. The casts to guint8 keep a byte above 0x7f from being
    // sign-extended and spoiling the sum.
    size_t len = (size_t)(guint8)bytes[i] << 24 | (size_t)(guint8)bytes[i + 1] << 16 |
                 (size_t)(guint8)bytes[i + 2] << 8 | (guint8)bytes[i + 3];
    std::string type = bytes.substr(i + 4, 4);
    if (type == "tEXt") {
      std::string data = bytes.substr(i + 8, len);
      // A tEXt chunk is a keyword, a NUL and the text.
      size_t nul = data.find('\0');
      chunks.emplace_back(data.substr(0, nul), data.substr(nul + 1));
    }
    // Steps over the CRC without checking it. An IHDR with its 13 data bytes, for example, moves
    // the position from 8 to 33.
    i += 12 + len;
  }
  return chunks;
}

TEST_F(ThumbFactory, SizesMapToTheirFolders)
{
  // The larger side decides: 193 x 100 leaves "normal" on its width alone, and 768 x 10 is still
  // "larger". One pixel above 768 the folder is named after the exact size.
  const struct {
    int w, h;
    const char *folder;
  } cases[] = {{160, 120, "normal"},     {128, 128, "normal"}, {192, 192, "normal"},
               {193, 100, "large"},      {200, 200, "large"},  {256, 256, "large"},
               {512, 512, "larger"},     {768, 10, "larger"},  {769, 1, "769x1"},
               {1920, 1080, "1920x1080"}};
  for (const auto &c : cases) {
    CharPtr f(_folvan_vfs_thumb_folder_name(c.w, c.h));
    EXPECT_STREQ(f.get(), c.folder) << c.w << "x" << c.h;
  }
  for (FolvanVfsThumbSize s :
       {FOLVAN_VFS_THUMB_SIZE_NORMAL, FOLVAN_VFS_THUMB_SIZE_LARGE, FOLVAN_VFS_THUMB_SIZE_LARGER}) {
    FactoryPtr f(folvan_vfs_thumb_factory_new(s));
    // Starts at a value that is none of the sizes, so a property that is never written would show.
    int read = -5;
    g_object_get(f.get(), "size", &read, nullptr);
    EXPECT_EQ(read, (int)s);
  }
  FactoryPtr odd(folvan_vfs_thumb_factory_new_for_size(2000, 10, FALSE));
  int read = 0;
  g_object_get(odd.get(), "size", &read, nullptr);
  // A factory made for a size without a constant of its own reports -1.
  EXPECT_EQ(read, -1);
}

TEST_F(ThumbFactory, PathsAreNamedByTheDigestOfTheUriWithPrivateFolders)
{
  // None of these files exist: the name depends on the URI text alone. The upper-case,
  // extensionless and JPEG rows still end in .png because the thumbnail itself is a PNG.
  const struct {
    const char *uri;
    const char *ext;
  } cases[] = {{"file:///p/a.png", ".png"}, {"file:///p/a.jpg", ".png"}, /* every source */
               {"file:///p/A.JPG", ".png"}, {"file:///p/jpg", ".png"}};
  for (const auto &c : cases) {
    CharPtr p(_folvan_vfs_get_thumb_path_for_uri(160, 120, FALSE, FALSE, c.uri, nullptr));
    EXPECT_EQ(std::string(p.get()), cache + "/normal/" + md5(c.uri) + c.ext);
    // The third argument picks the failure folder in place of the size folder; the digest part
    // stays the same.
    CharPtr fail(_folvan_vfs_get_thumb_path_for_uri(160, 120, TRUE, FALSE, c.uri, nullptr));
    EXPECT_EQ(std::string(fail.get()), cache + "/fail/folvan-vfs/" + md5(c.uri) + c.ext);
  }
  // Checked after the calls above, which are what must have made these folders, closed to group
  // and others.
  EXPECT_EQ(mode_of(cache), 0700);
  EXPECT_EQ(mode_of(cache + "/normal"), 0700);
  EXPECT_EQ(mode_of(cache + "/fail/folvan-vfs"), 0700);

  CharPtr tmp(
      _folvan_vfs_get_thumb_path_for_uri(512, 512, FALSE, TRUE, "file:///p/a.png", nullptr));
  // With the fourth argument set, the path is the final name plus a dot and a unique ending, so it
  // sits in the same folder as the thumbnail it is meant for.
  ASSERT_TRUE(tmp);
  std::string prefix = cache + "/larger/" + md5("file:///p/a.png") + ".png.";
  EXPECT_EQ(std::string(tmp.get()).substr(0, prefix.size()), prefix);
  // The unique ending is six characters long.
  EXPECT_EQ(strlen(tmp.get()), prefix.size() + 6);
  // A mode other than -1 also proves that the file was really created, which is why the test has
  // to delete it.
  EXPECT_EQ(mode_of(tmp.get()), 0600);
  g_unlink(tmp.get());

  // A cache folder that cannot be made makes the path unavailable, with the system's error.
  std::string blocked = qtest::make_temp_dir("blocked");
  // A regular file takes the name that the cache folder needs, so creating the folder must fail.
  qtest::write_file(blocked + "/thumbnails", "not a folder");
  g_setenv("XDG_CACHE_HOME", blocked.c_str(), TRUE);
  folvan::ErrorPtr err;
  CharPtr none(_folvan_vfs_get_thumb_path_for_uri(160, 120, FALSE, FALSE, "file:///a", err.out()));
  // Restored before the checks, so a failing ASSERT cannot leave the blocked folder in place.
  g_setenv("XDG_CACHE_HOME", (qtest::home() + "/.cache").c_str(), TRUE);
  EXPECT_FALSE(none);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->domain, G_FILE_ERROR);
}

TEST_F(ThumbFactory, StoredPngCarriesTheKeysInOrderAndGoesStaleWithTheFile)
{
  File f(png_file("pic.png", 50, 40), "image/png");
  FactoryPtr factory(folvan_vfs_thumb_factory_new(FOLVAN_VFS_THUMB_SIZE_NORMAL));
  FolvanVfsThumbSource src = f.source();
  // Deliberately not the 50 x 40 of the source file: a loaded width of 32 later proves that the
  // picture came from the thumbnail.
  PixbufPtr image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 32, 24));
  gdk_pixbuf_fill(image.get(), 0xff0000ff);
  // The sizes given here choose the folder; the picture is stored as it is and not enlarged to
  // 128.
  ASSERT_TRUE(_folvan_vfs_thumb_factory_store_source(factory.get(), image.get(), &src, 128, 128,
                                                     nullptr, nullptr));
  std::string thumb = cache + "/normal/" + md5(f.uri) + ".png";
  EXPECT_EQ(mode_of(thumb), 0600);
  auto text = png_text(qtest::read_file(thumb));
  // The count is exact and the order is checked below, so an added, missing or moved key fails the
  // test.
  ASSERT_EQ(text.size(), 5u);
  EXPECT_EQ(text[0], std::make_pair(std::string("Thumb::URI"), f.uri));
  EXPECT_EQ(text[1], std::make_pair(std::string("Thumb::Size"), std::to_string(f.size)));
  EXPECT_EQ(text[2], std::make_pair(std::string("Thumb::MTime"), std::to_string(f.mtime)));
  EXPECT_EQ(text[3], std::make_pair(std::string("Thumb::Mimetype"), std::string("image/png")));
  EXPECT_EQ(text[4],
            std::make_pair(std::string("Software"), std::string("Folvan-VFS Thumbnail Factory")));

  GdkPixbuf *loaded = nullptr;
  CharPtr found(_folvan_vfs_thumb_factory_lookup_source(factory.get(), &src, TRUE, &loaded));
  // Takes over the loaded picture before the first ASSERT, which could otherwise return early and
  // leak it.
  PixbufPtr own(loaded);
  ASSERT_TRUE(found);
  EXPECT_EQ(std::string(found.get()), thumb);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(gdk_pixbuf_get_width(loaded), 32);

  // A later modification time makes it stale; without validation it is still found.
  src.mtime += 1;
  // The PNG is unchanged; only the record's time now differs from the stored Thumb::MTime.
  EXPECT_FALSE(_folvan_vfs_thumb_factory_lookup_source(factory.get(), &src, TRUE, nullptr));
  CharPtr unvalidated(_folvan_vfs_thumb_factory_lookup_source(factory.get(), &src, FALSE, nullptr));
  EXPECT_TRUE(unvalidated);
  // So does another file's URI.
  src = f.source();
  std::string other = "file:///elsewhere.png";
  src.uri = other.c_str();
  EXPECT_FALSE(_folvan_vfs_thumb_factory_lookup_source(factory.get(), &src, TRUE, nullptr));
}

// The checksum PNG requires for a chunk: it starts from all ones, works through the bits lowest
// first and inverts the result.
guint32 crc32_of(const std::string &bytes)
{
  guint32 c = 0xFFFFFFFFu;
  // The loop variable is unsigned, so bytes above 0x7f are not sign-extended before the XOR.
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; k++)
      c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// The length counts the data alone, while the CRC covers type and data. An IEND without data is
// therefore 12 bytes long.
std::string png_chunk(const std::string &type, const std::string &data)
{
  auto be32 = [](guint32 v) {
    // Each cast keeps the low 8 bits of the shifted value, which gives the four bytes from high to
    // low.
    return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
  };
  return be32((guint32)data.size()) + type + data + be32(crc32_of(type + data));
}

TEST_F(ThumbFactory, ThumbnailDeclaringAHugeCanvasIsNotDecoded)
{
  // 40000 × 40000 RGBA would be 6.4 GB; the file itself is a few bytes.
  File f(png_file("source.png", 4, 4), "image/png");
  FolvanVfsThumbSource src = f.source();
  // Width and height are both 0x9c40, which is 40000, followed by 8 bits per channel and colour
  // type 6, RGBA. The explicit length keeps the zero bytes.
  std::string ihdr = std::string("\0\0\x9c\x40\0\0\x9c\x40\x08\x06\0\0\0", 13);
  std::string idat = std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9);
  // The chunks carry correct CRCs, so the file cannot be turned down for a bad checksum before its
  // declared size matters.
  std::string huge = std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
                     png_chunk("IDAT", idat) + png_chunk("IEND", "");
  qtest::write_file(cache + "/normal/" + md5(f.uri) + ".png", huge, 0600);
  FactoryPtr factory(folvan_vfs_thumb_factory_new(FOLVAN_VFS_THUMB_SIZE_NORMAL));
  gint64 start = g_get_monotonic_time();
  // Validation is off, so the missing Thumb keys are not the reason for the refusal.
  EXPECT_FALSE(_folvan_vfs_thumb_factory_lookup_source(factory.get(), &src, FALSE, nullptr));
  // The time limit catches a lookup that decodes the whole canvas and only then rejects it.
  EXPECT_LT(g_get_monotonic_time() - start, 2 * G_USEC_PER_SEC);
}

TEST_F(ThumbFactory, LookupAcceptsAValidThumbnailInTheLegacyCache)
{
  File f(png_file("old.png", 20, 20), "image/png");
  FactoryPtr factory(folvan_vfs_thumb_factory_new(FOLVAN_VFS_THUMB_SIZE_NORMAL));
  FolvanVfsThumbSource src = f.source();
  // The older place for thumbnails directly in the home folder, with the same size folder and
  // digest name as the shared cache.
  std::string legacy = qtest::home() + "/.thumbnails/normal/" + md5(f.uri) + ".png";
  g_mkdir_with_parents((qtest::home() + "/.thumbnails/normal").c_str(), 0700);
  PixbufPtr image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16));
  gdk_pixbuf_fill(image.get(), 0);
  // An explicit target path replaces the one worked out from the size, so nothing is put in the
  // shared cache for this URI. The test makes the folder itself beforehand.
  ASSERT_TRUE(_folvan_vfs_thumb_factory_store_source(factory.get(), image.get(), &src, 128, 128,
                                                     legacy.c_str(), nullptr));
  CharPtr found(_folvan_vfs_thumb_factory_lookup_source(factory.get(), &src, TRUE, nullptr));
  ASSERT_TRUE(found);
  // The path that comes back is the old one: the file is used where it lies.
  EXPECT_EQ(std::string(found.get()), legacy);
  // An earlier time makes it stale just as a later one does, so the stored time has to be equal
  // and not merely recent enough.
  src.mtime -= 5;
  EXPECT_FALSE(_folvan_vfs_thumb_factory_lookup_source(factory.get(), &src, TRUE, nullptr));
}

TEST_F(ThumbFactory, FailureMarkerHoldsUntilTheFileChanges)
{
  File f(png_file("broken.png", 4, 4), "image/png");
  FactoryPtr factory(folvan_vfs_thumb_factory_new(FOLVAN_VFS_THUMB_SIZE_NORMAL));
  FolvanVfsThumbSource src = f.source();
  // Asked before the marker exists, so the refusal further down can only come from the marker.
  EXPECT_TRUE(_folvan_vfs_thumb_factory_can_thumbnail_source(factory.get(), &src));
  // A null image means failure: what gets stored is a marker in the failure folder.
  ASSERT_TRUE(_folvan_vfs_thumb_factory_store_source(factory.get(), nullptr, &src, 128, 128,
                                                     nullptr, nullptr));
  std::string marker = cache + "/fail/folvan-vfs/" + md5(f.uri) + ".png";
  // The marker is a real PNG, one pixel wide with alpha, and carries the same URI key as a
  // thumbnail, so it can be tied to its file.
  PixbufPtr m(gdk_pixbuf_new_from_file(marker.c_str(), nullptr));
  ASSERT_TRUE(m);
  EXPECT_EQ(gdk_pixbuf_get_width(m.get()), 1);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(m.get()));
  EXPECT_STREQ(gdk_pixbuf_get_option(m.get(), "tEXt::Thumb::URI"), f.uri.c_str());
  EXPECT_TRUE(_folvan_vfs_thumb_factory_has_failed_source(factory.get(), &src));
  // The check for whether a file is worth trying consults the marker by itself; callers need not
  // ask about failures first.
  EXPECT_FALSE(_folvan_vfs_thumb_factory_can_thumbnail_source(factory.get(), &src));
  // The marker file stays where it is, but it no longer fits the new time, so the file may be
  // tried again.
  src.mtime += 60;
  EXPECT_FALSE(_folvan_vfs_thumb_factory_has_failed_source(factory.get(), &src));
  EXPECT_TRUE(_folvan_vfs_thumb_factory_can_thumbnail_source(factory.get(), &src));
}

TEST_F(ThumbFactory, WorthTryingOnlyForRegularFilesOutsideThumbnailFolders)
{
  FactoryPtr factory(folvan_vfs_thumb_factory_new(FOLVAN_VFS_THUMB_SIZE_NORMAL));
  // The folder rows use a type that passes elsewhere, so only their location can make them fail.
  const struct {
    const char *relative;
    const char *mime;
    bool regular;
    bool worth;
  } cases[] = {
      {"a.png", "image/png", true, true},
      {"a.jpg", "application/octet-stream", true, true}, // JPEG by its name
      {"a.xyz", "application/x-no-thumbnailer", true, false},
      {"dir.png", "image/png", false, false},
      {".thumbnails/normal/x.png", "image/png", true, false},
      {"deep/.thumblocal/x.png", "image/png", true, false},
      {"thumbnails/x.png", "image/png", true, true}, // a folder of that name elsewhere is fine
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.relative);
    std::string name = dir + "/" + c.relative;
    CharPtr parent(g_path_get_dirname(name.c_str()));
    g_mkdir_with_parents(parent.get(), 0755);
    // The content is a single letter and a regular file is written even for "dir.png". The answer
    // therefore has to come from the record and the name, not from decoding or a fresh stat.
    qtest::write_file(name, "x");
    File f(name, c.mime);
    FolvanVfsThumbSource src = f.source();
    src.regular = c.regular;
    // The cast turns the gboolean, an int, into a bool to compare with the table.
    EXPECT_EQ((bool)_folvan_vfs_thumb_factory_can_thumbnail_source(factory.get(), &src), c.worth);
  }
  // Nor inside the shared cache itself.
  std::string inside = cache + "/normal/0123.png";
  qtest::write_file(inside, "x");
  File f(inside, "image/png");
  FolvanVfsThumbSource src = f.source();
  EXPECT_FALSE(_folvan_vfs_thumb_factory_can_thumbnail_source(factory.get(), &src));
}

TEST_F(ThumbFactory, ExifPreviewIsDecodedAtItsSizeAndStoredAsAPngWithTheKeys)
{
  // Exactly the size the factory is asked for below, so no scaling is needed.
  const std::string preview = jpeg::encode(160, 120);
  std::string name = dir + "/camera.jpg";
  qtest::write_file(name,
                    jpeg::with_segments(jpeg::encode(640, 480), jpeg::exif_segment(1, preview)));
  File f(name, "image/jpeg");
  FolvanVfsThumbSource src = f.source();
  FactoryPtr factory(folvan_vfs_thumb_factory_new_for_size(160, 120, FALSE));
  // Zeroed first and passed with its size, so the values checked below must have been written by
  // the call.
  FolvanVfsImageMetaData meta{};
  PixbufPtr image(
      _folvan_vfs_thumb_factory_generate_source(factory.get(), &src, nullptr, &meta, sizeof meta));
  ASSERT_TRUE(image);
  EXPECT_EQ(gdk_pixbuf_get_width(image.get()), 160);
  // The metadata describes the full picture, 640 x 480, although the returned image is the 160 x
  // 120 preview.
  EXPECT_EQ(meta.width, 640);
  EXPECT_EQ(meta.height, 480);
  EXPECT_EQ(meta.valid, 1);

  std::string thumb = cache + "/normal/" + md5(f.uri) + ".png";
  auto keys = png_text(qtest::read_file(thumb));
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0], (std::pair<std::string, std::string>{"Thumb::URI", f.uri}));
  EXPECT_EQ(keys[3], (std::pair<std::string, std::string>{"Thumb::Mimetype", "image/jpeg"}));
  PixbufPtr stored(gdk_pixbuf_new_from_file(thumb.c_str(), nullptr));
  ASSERT_TRUE(stored);
  EXPECT_EQ(gdk_pixbuf_get_width(stored.get()), 160); /* the preview's own size */
  EXPECT_EQ(mode_of(thumb), 0600);
  // A thumbnail made from a preview must also pass validation, or it would be made again on every
  // visit.
  CharPtr found(_folvan_vfs_thumb_factory_lookup_source(factory.get(), &src, TRUE, nullptr));
  EXPECT_TRUE(found);
  // No temporary file is left behind.
  GDir *d = g_dir_open((cache + "/normal").c_str(), 0, nullptr);
  int entries = 0;
  // g_dir_read_name leaves out "." and "..", so a leftover temporary file would raise the count to
  // 2.
  while (g_dir_read_name(d) != nullptr)
    entries++;
  g_dir_close(d);
  EXPECT_EQ(entries, 1);
}

TEST_F(ThumbFactory, PreviewTooSmallForTheWantedSizeIsFiledUnderItsOwnSize)
{
  const std::string preview = jpeg::encode(160, 120);
  std::string name = dir + "/small-preview.jpg";
  qtest::write_file(name,
                    jpeg::with_segments(jpeg::encode(800, 600), jpeg::exif_segment(1, preview)));
  // A type without a thumbnailer, so that nothing else can take over.
  File f(name, "application/x-no-thumbnailer");
  FolvanVfsThumbSource src = f.source();
  // Asks for 512 x 512, more than the 160 x 120 preview can fill.
  FactoryPtr factory(folvan_vfs_thumb_factory_new_for_size(512, 512, FALSE));
  PixbufPtr image(
      _folvan_vfs_thumb_factory_generate_source(factory.get(), &src, nullptr, nullptr, 0));
  // Three results at once: no image for this request, the preview kept under "normal" where a
  // smaller request can find it, and a failure marker because no thumbnailer handles the type.
  EXPECT_FALSE(image);
  EXPECT_TRUE(qtest::exists(cache + "/normal/" + md5(f.uri) + ".png"));
  EXPECT_FALSE(qtest::exists(cache + "/larger/" + md5(f.uri) + ".png"));
  EXPECT_TRUE(qtest::exists(cache + "/fail/folvan-vfs/" + md5(f.uri) + ".png"));
}

TEST_F(ThumbFactory, OrientationIsAppliedToThePreview)
{
  // 5, 6 and 8 include a quarter turn, so the 160 x 120 preview comes out as 120 x 160; 1 and 3
  // keep its shape.
  const struct {
    int orientation, width, height;
  } cases[] = {{1, 160, 120}, {3, 160, 120}, {6, 120, 160}, {8, 120, 160}, {5, 120, 160}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.orientation);
    std::string name = dir + "/turned-" + std::to_string(c.orientation) + ".jpg";
    qtest::write_file(
        name, jpeg::with_segments(jpeg::encode(640, 480),
                                  jpeg::exif_segment(c.orientation, jpeg::encode(160, 120))));
    File f(name, "image/jpeg");
    FolvanVfsThumbSource src = f.source();
    // A square target lets both shapes fit at full size, so a changed width comes from turning and
    // not from scaling.
    FactoryPtr factory(folvan_vfs_thumb_factory_new_for_size(160, 160, FALSE));
    PixbufPtr image(
        _folvan_vfs_thumb_factory_generate_source(factory.get(), &src, nullptr, nullptr, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(gdk_pixbuf_get_width(image.get()), c.width);
    EXPECT_EQ(gdk_pixbuf_get_height(image.get()), c.height);
    PixbufPtr stored(
        gdk_pixbuf_new_from_file((cache + "/normal/" + md5(f.uri) + ".png").c_str(), nullptr));
    ASSERT_TRUE(stored);
    // The stored thumbnail is already turned, so whoever reads it must not turn it again.
    EXPECT_EQ(gdk_pixbuf_get_width(stored.get()), c.width);
  }
}

TEST_F(ThumbFactory, OrientationTableRotatesCounterClockwiseThenMirrors)
{
  // A 3 × 2 image whose pixel (0, 0) is red; where it lands tells the transformation.
  PixbufPtr p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 3, 2));
  gdk_pixbuf_fill(p.get(), 0x000000ff);
  // The first byte of the first pixel is its red channel; the rest of the image stays black.
  gdk_pixbuf_get_pixels(p.get())[0] = 255;
  // Orientation, resulting size, then the place of the red pixel. With 6, for example, the 3 x 2
  // image becomes 2 x 3 and its top-left pixel lands at the top right, (1, 0); with 8 it lands at
  // the bottom left, (0, 2).
  const struct {
    int o, w, h, x, y;
  } cases[] = {{1, 3, 2, 0, 0}, {2, 3, 2, 2, 0}, {3, 3, 2, 2, 1}, {4, 3, 2, 0, 1},
               {5, 2, 3, 0, 0}, {6, 2, 3, 1, 0}, {7, 2, 3, 1, 2}, {8, 2, 3, 0, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.o);
    PixbufPtr r(_folvan_vfs_thumb_apply_orientation(p.get(), c.o));
    ASSERT_EQ(gdk_pixbuf_get_width(r.get()), c.w);
    ASSERT_EQ(gdk_pixbuf_get_height(r.get()), c.h);
    const guchar *px = gdk_pixbuf_get_pixels(r.get());
    int rs = gdk_pixbuf_get_rowstride(r.get());
    // Rows may be padded, so the row offset uses the rowstride and not width times 3. For
    // orientation 3 the byte is at 1 * rs + 6.
    EXPECT_EQ(px[c.y * rs + c.x * 3], 255);
  }
}

TEST_F(ThumbFactory, ScaleRatioKeepsTheAspectAndAtLeastOnePixel)
{
  // 300 x 100 is limited by width: 100 * 160 / 300 is 53.3, giving 53. 100 x 300 is limited by
  // height and becomes 40 wide. 1000 x 1 would shrink to a height of 0.01 and is held at 1. The
  // last row shows that small pictures are enlarged.
  const struct {
    int w, h, into_w, into_h, out_w, out_h;
  } cases[] = {{300, 100, 160, 120, 160, 53},
               {100, 300, 160, 120, 40, 120},
               {1000, 1, 10, 10, 10, 1},
               {20, 10, 200, 200, 200, 100}};
  for (const auto &c : cases) {
    PixbufPtr p(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, c.w, c.h));
    PixbufPtr s(folvan_vfs_gdk_pixbuf_scale_ratio(p.get(), c.into_w, c.into_h));
    EXPECT_EQ(gdk_pixbuf_get_width(s.get()), c.out_w);
    EXPECT_EQ(gdk_pixbuf_get_height(s.get()), c.out_h);
  }
}

TEST_F(ThumbFactory, TemplatesExpandSizesAndQuotedNames)
{
  // %s is the larger of the two sides, 160, and %h is the height. An unknown code such as %q
  // vanishes, as does a single % at the end, while %% gives one percent sign.
  const struct {
    const char *templ;
    const char *expected;
  } cases[] = {
      {"%s %i %o %h", "'160' '/in put' '/out' '120'"},
      {"x %u", "x 'file:///in%20put'"},
      {"100%% %q%i", "100% '/in put'"},
      {"end %", "end "},
  };
  for (const auto &c : cases) {
    // Values are put in with their quotes already added, so a name with a space stays one shell
    // word.
    CharPtr line(_folvan_vfs_thumb_expand_template(c.templ, 160, 120, "/in put", "/out",
                                                   "file:///in%20put"));
    EXPECT_STREQ(line.get(), c.expected) << c.templ;
  }
}

TEST_F(ThumbFactory, FileNamesReachTheProgramAsOneLiteralWordInEveryQuoteContext)
{
  std::string work = qtest::make_temp_dir("quote");
  // The names cover word splitting, both kinds of quotes, a leading dash, command substitution, a
  // line feed and a backslash.
  const char *names[] = {"a b",       "it's",           "\"q\"",
                         "-n",        "$(touch PWNED)", "a;touch${IFS}PW;",
                         "new\nline", "back\\slash",    "`touch BQ`"};
  // Bare, and inside the quoted command string of a shell the template starts.
  const char *templates[] = {
      "printf '<%%s>' %i > %o",
      "/bin/sh -c 'printf \"<%%s>\" %i' > %o",
      "/bin/sh -c \"printf '<%%s>' %i\" > %o",
  };
  for (const char *name : names)
    for (const char *t : templates) {
      SCOPED_TRACE(testing::Message() << t << " with " << name);
      // The same output file is used for every pair; the redirection empties it at the start of
      // each run.
      std::string out = work + "/out";
      CharPtr line(_folvan_vfs_thumb_expand_template(t, 1, 1, name, out.c_str(), "file:///x"));
      ASSERT_TRUE(line);
      // Run in the work folder, where a command smuggled in by a name would leave its file.
      qtest::write_file(work + "/run.sh", "cd '" + work + "' || exit 1\n" + line.get() + "\n");
      std::string cmd = "/bin/sh '" + work + "/run.sh'";
      ASSERT_TRUE(_folvan_vfs_thumb_run_command(cmd.c_str(), 5000)) << line.get();
      // The brackets reveal splitting: printf repeats its format for each argument, so "a b" as
      // two words would give "<a><b>" and not "<a b>".
      EXPECT_EQ(qtest::read_file(out), std::string("<") + name + ">");
    }
  // PWNED, PW and BQ are the files that the commands inside three of the names would create if a
  // shell ran them.
  EXPECT_FALSE(qtest::exists(work + "/PWNED"));
  EXPECT_FALSE(qtest::exists(work + "/PW"));
  EXPECT_FALSE(qtest::exists(work + "/BQ"));
}

TEST_F(ThumbFactory, InternalThumbnailersGetAnArgumentVectorWithTheNamesAsTheyAre)
{
  const char *templ = "quintrel-vfs-pixbuf-thumbnailer-1 %s %i %o %h";
  // "100%s" is here because a template code inside a name must not be expanded again.
  const char *names[] = {"a b", "it's", "\"q\"", "-n", "$(touch PWNED)", "a;touch${IFS}PW;",
                         "new\nline", "back\\slash", "`touch BQ`", "100%s"};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    // The vector is run without a shell, so the names go in without quotes. Quoting them as in the
    // command-line form would make the quotes part of the name.
    folvan::StrvPtr argv(_folvan_vfs_thumb_internal_argv(templ, 128, 96, name, "/out put",
                                                         "file:///x"));
    ASSERT_TRUE(argv);
    std::vector<std::string> got(argv.get(), argv.get() + g_strv_length(argv.get()));
    // The program calls itself: its own path, the switch, the command's name and then the
    // arguments in the template's order, with 128 for %s and 96 for %h.
    EXPECT_EQ(got, (std::vector<std::string>{folvan_vfs_self_path(), "--internal-command",
                                             "quintrel-vfs-pixbuf-thumbnailer-1", "128", name,
                                             "/out put", "96"}));
  }
  // Programs of thumbnailer entries are shell command lines; they get no vector.
  EXPECT_EQ(_folvan_vfs_thumb_internal_argv("/usr/bin/t %i %o", 1, 1, "a", "/o", "file:///a"),
            nullptr);

}

TEST_F(ThumbFactory, ThumbnailerEntriesAreReadWithTheirRules)
{
  // The two files differ in their execute bit, so TryExec has to test for an executable file and
  // not just for the name.
  std::string bin = qtest::make_temp_dir("bin");
  qtest::write_file(bin + "/thumb-tool", "#!/bin/sh\nexit 0\n", 0755);
  qtest::write_file(bin + "/not-executable", "#!/bin/sh\n", 0644);
  std::string path = std::string(g_getenv("PATH"));
  // The tool folder goes in front of the search path, so entries can name its programs without a
  // folder.
  g_setenv("PATH", (bin + ":" + path).c_str(), TRUE);
  g_setenv("THUMB_TEST_VAR", "value", TRUE);
  std::string entries = qtest::make_temp_dir("entries");
  // When several command keys are present, Quintrel-Command-Exec wins, and Quintrel-Env-Exec comes
  // before the plain Exec. Only the Env form is shown expanding variables: $NAME and ${NAME} are
  // replaced, \$ stays a dollar sign and an unset variable becomes nothing.
  const struct {
    const char *body;
    const char *command; /* NULL: not a thumbnailer */
  } cases[] = {
      {"Type=X-Thumbnailer\nX-Thumbnailer-Exec=/bin/true %i\nMimeType=a/b;c;d/e;\n",
       "/bin/true %i"},
      {"Type=Application\nX-Thumbnailer-Exec=/bin/true\nMimeType=a/b;\n", nullptr},
      {"Type=X-Thumbnailer\nMimeType=a/b;\n", nullptr},
      {"Type=X-Thumbnailer\nTryExec=no-such-program-here\nX-Thumbnailer-Exec=/bin/true\n", nullptr},
      {"Type=X-Thumbnailer\nTryExec=not-executable\nX-Thumbnailer-Exec=/bin/true\n", nullptr},
      {"Type=X-Thumbnailer\nTryExec=/bin/true\nX-Thumbnailer-Exec=/bin/true\n", "/bin/true"},
      {"Type=X-Thumbnailer\nX-Thumbnailer-Exec=/bin/a\nX-Thumbnailer-Quintrel-Command-Exec=/bin/b\n"
       "X-Thumbnailer-Quintrel-Env-Exec=/bin/c\n",
       "/bin/b"},
      {"Type=X-Thumbnailer\nX-Thumbnailer-Exec=/bin/a\nX-Thumbnailer-Quintrel-Env-Exec=/bin/c "
       "$THUMB_TEST_VAR ${THUMB_TEST_VAR}x \\$THUMB_TEST_VAR $NO_SUCH_VARIABLE_SET.\n",
       "/bin/c value valuex $THUMB_TEST_VAR ."},
      // A bare name outside the library-executable folder runs from the search path.
      {"Type=X-Thumbnailer\nTryExec=thumb-tool\nX-Thumbnailer-Exec=thumb-tool -s %s %i %o\n",
       "BIN/thumb-tool -s %s %i %o"},
      {"[Other]\nType=X-Thumbnailer\n", nullptr},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    std::string file = entries + "/e" + std::to_string(n++) + ".desktop";
    std::string body = c.body;
    // A body that starts with its own group header is written as it is; the others get the usual
    // one. That is how the last row ends up without a [Desktop Entry] group.
    qtest::write_file(file, body.rfind("[", 0) == 0 ? body : "[Desktop Entry]\n" + body);
    gchar **types = nullptr;
    CharPtr command(_folvan_vfs_thumb_read_entry(file.c_str(), &types));
    // Frees the type list on every way out of the loop body, including the early continue.
    folvan::StrvPtr own(types);
    if (c.command == nullptr) {
      EXPECT_FALSE(command);
      continue;
    }
    ASSERT_TRUE(command);
    std::string expected = c.command;
    if (expected.rfind("BIN/", 0) == 0)
      expected = bin + expected.substr(3);
    EXPECT_EQ(std::string(command.get()), expected);
    // n was already raised above, so 1 means the first row. Its middle type, "c", has no slash and
    // is dropped, which leaves two.
    if (n == 1) {
      ASSERT_EQ(g_strv_length(types), 2u);
      EXPECT_STREQ(types[0], "a/b");
      EXPECT_STREQ(types[1], "d/e");
    }
  }
  g_setenv("PATH", path.c_str(), TRUE);
}

TEST_F(ThumbFactory, ProgramOutputIsStoredWithTheKeysAndScaledFromOneAndAHalf)
{
  // Wanted is 160 x 120. 240 / 160 is exactly 1.5, so the picture is scaled, and 100 * 160 / 240
  // rounds to 67. 238 / 160 stays below 1.5 and is kept. 180 / 120 is again 1.5, which gives 67 x
  // 120.
  const struct {
    int w, h, stored_w, stored_h;
  } cases[] = {{240, 100, 160, 67} /* 1.5 × as wide: scaled */,
               {238, 100, 238, 100} /* 1.49 ×: kept */,
               {100, 180, 67, 120} /* 1.5 × as high */};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    // A separate type per row ties each file to its own entry, so an earlier row's program cannot
    // answer for it.
    std::string type = "application/x-test-copy" + std::to_string(n);
    std::string made = png_file("made" + std::to_string(n) + ".png", c.w, c.h);
    // The program just copies a finished PNG to %o, so the size of its output is known exactly.
    // Entries are installed after the library has started and must still be noticed.
    install_entry("copy" + std::to_string(n), "Type=X-Thumbnailer\nX-Thumbnailer-Exec=/bin/cp '" +
                                                  made + "' %o\nMimeType=" + type + ";\n");
    // n is raised in this last use, so type, picture and entry above share the same number.
    std::string name = dir + "/doc" + std::to_string(n++) + ".bin";
    qtest::write_file(name, "data");
    File f(name, type);
    FolvanVfsThumbSource src = f.source();
    FactoryPtr factory(folvan_vfs_thumb_factory_new_for_size(160, 120, FALSE));
    EXPECT_TRUE(_folvan_vfs_thumb_factory_can_thumbnail_source(factory.get(), &src));
    PixbufPtr image(
        _folvan_vfs_thumb_factory_generate_source(factory.get(), &src, nullptr, nullptr, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(gdk_pixbuf_get_width(image.get()), c.stored_w);
    EXPECT_EQ(gdk_pixbuf_get_height(image.get()), c.stored_h);
    std::string thumb = cache + "/normal/" + md5(f.uri) + ".png";
    PixbufPtr stored(gdk_pixbuf_new_from_file(thumb.c_str(), nullptr));
    ASSERT_TRUE(stored);
    EXPECT_EQ(gdk_pixbuf_get_width(stored.get()), c.stored_w);
    // The copied PNG was saved without these keys, so they must have been added when the output
    // was stored.
    EXPECT_STREQ(gdk_pixbuf_get_option(stored.get(), "tEXt::Thumb::URI"), f.uri.c_str());
    EXPECT_STREQ(gdk_pixbuf_get_option(stored.get(), "tEXt::Thumb::MTime"),
                 std::to_string(f.mtime).c_str());
    EXPECT_EQ(mode_of(thumb), 0600);
  }
}

TEST_F(ThumbFactory, FailingOrHangingProgramLeavesAFailureMarker)
{
  // Three ways to fail: a non-zero exit status, running past the time limit, and a successful exit
  // with nothing written to the output.
  install_entry("fails", "Type=X-Thumbnailer\nX-Thumbnailer-Exec=/bin/sh -c 'exit 3'\n"
                         "MimeType=application/x-test-fails;\n");
  install_entry("hangs", "Type=X-Thumbnailer\nX-Thumbnailer-Exec=/bin/sleep 30\n"
                         "MimeType=application/x-test-hangs;\n");
  install_entry("empty", "Type=X-Thumbnailer\nX-Thumbnailer-Exec=/bin/true %o\n"
                         "MimeType=application/x-test-empty;\n");
  // Milliseconds: the 30-second sleep has to be cut off after 0.3 seconds.
  _folvan_vfs_thumb_set_timeout(300);
  for (const char *type :
       {"application/x-test-fails", "application/x-test-hangs", "application/x-test-empty"}) {
    SCOPED_TRACE(type);
    // Takes what follows the last dash, so "application/x-test-fails" gives "fails.dat".
    std::string name = dir + "/" + (strrchr(type, '-') + 1) + ".dat";
    qtest::write_file(name, "x");
    File f(name, type);
    FolvanVfsThumbSource src = f.source();
    FactoryPtr factory(folvan_vfs_thumb_factory_new(FOLVAN_VFS_THUMB_SIZE_NORMAL));
    gint64 start = g_get_monotonic_time();
    PixbufPtr image(
        _folvan_vfs_thumb_factory_generate_source(factory.get(), &src, nullptr, nullptr, 0));
    EXPECT_FALSE(image);
    // Far more than the limit but well below the sleep, so it holds on a slow machine and still
    // fails if the program is waited for.
    EXPECT_LT(g_get_monotonic_time() - start, 5 * G_USEC_PER_SEC);
    EXPECT_TRUE(_folvan_vfs_thumb_factory_has_failed_source(factory.get(), &src));
    EXPECT_FALSE(qtest::exists(cache + "/normal/" + md5(f.uri) + ".png"));
  }
  // Nothing of the runs is left in the size folder.
  GDir *d = g_dir_open((cache + "/normal").c_str(), 0, nullptr);
  // The folder may not exist at all, which counts as empty too.
  const char *leftover = d != nullptr ? g_dir_read_name(d) : nullptr;
  EXPECT_EQ(leftover, nullptr) << leftover;
  if (d != nullptr)
    g_dir_close(d);
}

TEST_F(ThumbFactory, RemovalDeletesEveryThumbnailOfAFile)
{
  File f(png_file("gone.png", 8, 8), "image/png");
  FolvanVfsThumbSource src = f.source();
  // A removal while no thumbnail folder exists yet: the folders made next must still be seen.
  folvan_vfs_thumbnail_remove_for_path(f.path.get());
  FactoryPtr factory(folvan_vfs_thumb_factory_new(FOLVAN_VFS_THUMB_SIZE_NORMAL));
  PixbufPtr image(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8));
  gdk_pixbuf_fill(image.get(), 0);
  std::vector<std::string> files;
  // One size for each kind of folder: normal, large, larger and one named after its exact size.
  // The 8 x 8 picture is the same each time; only the requested size picks the folder.
  for (auto [w, h] : {std::pair{128, 128}, {256, 256}, {512, 512}, {1920, 1080}}) {
    ASSERT_TRUE(_folvan_vfs_thumb_factory_store_source(factory.get(), image.get(), &src, w, h,
                                                       nullptr, nullptr));
    CharPtr folder(_folvan_vfs_thumb_folder_name(w, h));
    files.push_back(cache + "/" + folder.get() + "/" + md5(f.uri) + ".png");
  }
  ASSERT_TRUE(_folvan_vfs_thumb_factory_store_source(factory.get(), nullptr, &src, 128, 128,
                                                     nullptr, nullptr));
  files.push_back(cache + "/fail/folvan-vfs/" + md5(f.uri) + ".png");
  std::string legacy = qtest::home() + "/.thumbnails/normal/" + md5(f.uri) + ".png";
  // Not a PNG at all, so the removal has to go by the file's name and cannot depend on reading its
  // keys.
  qtest::write_file(legacy, "x");
  files.push_back(legacy);
  // Another file's thumbnail stays.
  File other(png_file("stays.png", 8, 8), "image/png");
  FolvanVfsThumbSource osrc = other.source();
  ASSERT_TRUE(_folvan_vfs_thumb_factory_store_source(factory.get(), image.get(), &osrc, 128, 128,
                                                     nullptr, nullptr));
  // Confirms that the files were there, so that their absence afterwards really means they were
  // deleted.
  for (const auto &file : files)
    ASSERT_TRUE(qtest::exists(file)) << file;

  folvan_vfs_thumbnail_remove_for_path(f.path.get());
  for (const auto &file : files)
    EXPECT_FALSE(qtest::exists(file)) << file;
  // This one lies in the same folder as a deleted thumbnail, so the removal must pick single files
  // and not clear folders.
  EXPECT_TRUE(qtest::exists(cache + "/normal/" + md5(other.uri) + ".png"));
}

} // namespace
