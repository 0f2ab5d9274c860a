// The JPEG header reader and the thumbnail record segment, on camera-like files built here.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "tests/support/quintrel-test-jpeg.h"
#include "tests/support/quintrel-test.h"
#include "vfs/thumb/folvan-vfs-thumb-jpeg.h"
#include "vfs/thumb/folvan-vfs-thumb-jpeg-private.h"

namespace
{

namespace jpeg = qtest::jpeg;

// Runs the in-memory header reader over a string. The struct is handed over uninitialised and
// returned whatever the result, so the reader has to fill in its fields even when it fails: the
// truncation test looks at preview_offset without asking for ok.
FolvanVfsJpegHeader read(const std::string &data, bool want_mpf = false, bool *ok = nullptr)
{
  FolvanVfsJpegHeader h;
  gboolean r = _folvan_vfs_jpeg_read_header(reinterpret_cast<const guint8 *>(data.data()),
                                            data.size(), want_mpf, &h);
  if (ok != nullptr)
    *ok = r;
  return h;
}

// Cuts the reported preview out of the file, so a test can compare its bytes with the JPEG it
// embedded. A negative offset means no preview and gives an empty string. The offset counts from
// the start of the file, not from the segment that holds the preview.
std::string preview_bytes(const std::string &file, const FolvanVfsJpegHeader &h)
{
  if (h.preview_offset < 0)
    return {};
  return file.substr((size_t)h.preview_offset, (size_t)h.preview_length);
}

TEST(ThumbJpeg, OrientationIsReadInBothByteOrdersAndOutOfRangeCountsAsOne)
{
  const std::string main = jpeg::encode(64, 48);
  const struct {
    int stored;
    // Valid orientations run from 1 to 8; 9 and 0xFFFF lie outside and must come back as 1, the
    // same as a missing tag.
    int expected;
  } cases[] = {{1, 1}, {3, 3}, {6, 6}, {8, 8}, {0, 1} /* absent */, {9, 1}, {0xFFFF, 1}};
  for (bool be : {false, true})
    for (const auto &c : cases) {
      // Names the failing case, since one EXPECT line serves every value in both byte orders.
      SCOPED_TRACE(testing::Message() << "stored " << c.stored << (be ? " MM" : " II"));
      std::string file = jpeg::with_segments(main, jpeg::exif_segment(c.stored, {}, be));
      bool ok = false;
      EXPECT_EQ(read(file, false, &ok).orientation, c.expected);
      EXPECT_TRUE(ok);
    }
}

TEST(ThumbJpeg, ExifPreviewIsFoundAtItsFileOffset)
{
  const std::string preview = jpeg::encode(160, 120);
  const std::string file =
      jpeg::with_segments(jpeg::encode(640, 480), jpeg::exif_segment(6, preview, true));
  FolvanVfsJpegHeader h = read(file);
  EXPECT_EQ(h.orientation, 6);
  EXPECT_FALSE(h.preview_from_mpf);
  // Exif stores the preview position relative to its TIFF header. Equal bytes here show that the
  // reader turned it into a file offset.
  EXPECT_EQ(preview_bytes(file, h), preview);

  // The same through a file descriptor, which reads only the header.
  std::string path = qtest::make_temp_dir() + "/p.jpg";
  qtest::write_file(path, file);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  FolvanVfsJpegHeader hf;
  ASSERT_TRUE(_folvan_vfs_jpeg_read_header_fd(fd, FALSE, &hf));
  close(fd);
  // Both readers must report the same absolute positions, so a caller can use them on the file
  // whichever way the header was read.
  EXPECT_EQ(hf.preview_offset, h.preview_offset);
  EXPECT_EQ(hf.preview_length, h.preview_length);
  EXPECT_EQ(hf.orientation, 6);
}

TEST(ThumbJpeg, MpfPreviewTakesPrecedenceOnlyWhenAskedFor)
{
  const std::string small = jpeg::encode(160, 120);
  const std::string large = jpeg::encode(640, 480);
  // The file carries both kinds of preview, the small one in Exif and the large one through MPF,
  // so the want_mpf argument alone decides which is returned.
  const std::string file = jpeg::with_mpf_preview(
      jpeg::with_segments(jpeg::encode(1280, 960), jpeg::exif_segment(1, small)), large);
  FolvanVfsJpegHeader without = read(file, false);
  EXPECT_EQ(preview_bytes(file, without), small);
  FolvanVfsJpegHeader with = read(file, true);
  EXPECT_TRUE(with.preview_from_mpf);
  EXPECT_EQ(preview_bytes(file, with), large);
}

TEST(ThumbJpeg, MpEntryAttributesDecideWhetherAnImageIsAPreview)
{
  const std::string large = jpeg::encode(64, 48);
  const struct {
    guint32 attr;
    bool preview;
  } cases[] = {
      {0x00010001, true},  // large thumbnail, VGA
      {0x00010002, true},  // large thumbnail, full HD
      {0x00000000, true},  // undefined type
      {0x20010002, true},  // representative image flag alone
      {0x00030000, false}, // baseline primary image
      {0x00020002, false}, // multi-angle
      {0x01010002, false}, // data format other than JPEG
      {0x80010002, false}, // dependent parent image flag
      {0x40010002, false}, // dependent child image flag
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.attr);
    std::string file = jpeg::with_mpf_preview(jpeg::encode(320, 240), large, c.attr);
    FolvanVfsJpegHeader h = read(file, true);
    // The main image is built with no Exif preview, so a non-negative offset can only come from
    // the MPF entry.
    EXPECT_EQ(h.preview_offset >= 0, c.preview);
    if (c.preview) {
      EXPECT_EQ(preview_bytes(file, h), large);
    }
  }
}

TEST(ThumbJpeg, ImageRecordComesFromTheFrameAndExifOverridesIt)
{
  std::string plain = jpeg::encode(300, 200);
  // With no Exif present, size, component count and sample depth come from the JPEG frame header.
  FolvanVfsJpegHeader h = read(plain);
  EXPECT_EQ(h.meta.width, 300);
  EXPECT_EQ(h.meta.height, 200);
  EXPECT_EQ(h.meta.n_components, 3);
  EXPECT_EQ(h.meta.bits_per_sample, 8);
  EXPECT_EQ(h.meta.valid, 1);
  // Pins the record's size: a new field or changed padding fails here.
  EXPECT_EQ(sizeof(FolvanVfsImageMetaData), 20u);

  jpeg::Tiff t(false);
  // Each entry is tag, type, count, value, where type 4 is a 32-bit and type 3 a 16-bit integer.
  // All four values differ from the frame's 300, 200, 3 and 8, so a field that was not overridden
  // shows up.
  std::string tiff =
      t.header() +
      jpeg::directory(
          t, {{0x0100, 4, 1, 4000}, {0x0101, 3, 1, 3000}, {0x0115, 3, 1, 1}, {0x0102, 3, 1, 12}},
          0);
  // The explicit length 6 keeps the two NUL bytes of the Exif signature, which a plain C string
  // would drop.
  std::string file =
      jpeg::with_segments(plain, jpeg::segment(0xE1, std::string("Exif\0\0", 6) + tiff));
  h = read(file);
  EXPECT_EQ(h.meta.width, 4000);
  EXPECT_EQ(h.meta.height, 3000);
  EXPECT_EQ(h.meta.n_components, 1);
  EXPECT_EQ(h.meta.bits_per_sample, 12);
}

TEST(ThumbJpeg, MalformedHeadersAreHarmless)
{
  const std::string main = jpeg::encode(32, 32);
  bool ok = true;
  read("GIF89a", false, &ok);
  EXPECT_FALSE(ok);

  // A preview whose offset points past its segment is no preview.
  jpeg::Tiff t(false);
  std::string tiff = t.header();
  // The last argument links to the next directory. This one starts at 8, after the TIFF header,
  // and takes 2 + 12 + 4 = 18 bytes, so the next begins at 26. Adding an entry here means raising
  // that link by 12.
  tiff += jpeg::directory(t, {{0x0112, 3, 1, 3}}, 26);
  tiff += jpeg::directory(t, {{0x0103, 3, 1, 6}, {0x0201, 4, 1, 60000}, {0x0202, 4, 1, 500}}, 0);
  FolvanVfsJpegHeader h =
      read(jpeg::with_segments(main, jpeg::segment(0xE1, std::string("Exif\0\0", 6) + tiff)));
  // A bad preview must not discard what was already read: the orientation from the first directory
  // survives.
  EXPECT_EQ(h.orientation, 3);
  EXPECT_EQ(h.preview_offset, -1);

  // A directory that links to itself is read once.
  std::string loop = t.header() + jpeg::directory(t, {{0x0112, 3, 1, 8}}, 8);
  h = read(jpeg::with_segments(main, jpeg::segment(0xE1, std::string("Exif\0\0", 6) + loop)));
  EXPECT_EQ(h.orientation, 8);

  // Truncated anywhere: never a crash, and a preview never reaches past the data.
  std::string file = jpeg::with_segments(main, jpeg::exif_segment(6, jpeg::encode(40, 30)));
  for (size_t n = 0; n < 200; n++) {
    h = read(file.substr(0, n));
    EXPECT_TRUE(h.preview_offset < 0 || (size_t)(h.preview_offset + h.preview_length) <= n);
  }
}

TEST(ThumbJpeg, RecordSegmentIsLaidOutByteForByte)
{
  const std::string uri = "file:///tmp/a%20b.jpg", size = "1234", mtime = "1700000000";
  std::string s = _folvan_vfs_jpeg_build_app1(uri.c_str(), size.c_str(), mtime.c_str());
  // Little-endian reads, matching the II byte order of the TIFF part. The cast to guint8 comes
  // first so that bytes from 0x80 up are not sign-extended.
  auto u16 = [&](size_t o) { return (guint)(guint8)s[o] | (guint)(guint8)s[o + 1] << 8; };
  auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
  // Each string is stored with its terminating NUL, here 22 + 5 + 11 = 38 bytes.
  size_t strings = uri.size() + 1 + size.size() + 1 + mtime.size() + 1;
  // The fixed part is 4 bytes of marker and length, 6 of Exif signature, 8 of TIFF header, 2 of
  // entry count and 3 * 12 of entries, 56 in all. No next-directory link follows the entries.
  ASSERT_EQ(s.size(), 56 + strings);
  EXPECT_EQ((guint8)s[0], 0xFF);
  EXPECT_EQ((guint8)s[1], 0xE1);
  // The segment length is big-endian, unlike the TIFF data inside, and covers all but the two
  // marker bytes: 92 of the 94 here.
  EXPECT_EQ(((guint)(guint8)s[2] << 8 | (guint8)s[3]), 18 + 3 * 12 + strings);
  EXPECT_EQ(s.substr(4, 6), std::string("Exif\0\0", 6));
  EXPECT_EQ(s.substr(10, 4), std::string("II\x2A\0", 4));
  EXPECT_EQ(u32(14), 8u);
  EXPECT_EQ(u16(18), 3u);
  const guint tags[] = {0xA001, 0xA002, 0xA003};
  const std::string values[] = {uri, size, mtime};
  // Value offsets count from the TIFF header at byte 10. The strings follow the entries at 8 + 2 +
  // 36 = 46, so the three values start at 46, 68 and 73.
  guint offset = 46;
  for (int i = 0; i < 3; i++) {
    size_t e = 20 + 12 * (size_t)i;
    EXPECT_EQ(u16(e), tags[i]);
    EXPECT_EQ(u16(e + 2), 2u);
    EXPECT_EQ(u32(e + 4), values[i].size() + 1);
    EXPECT_EQ(u32(e + 8), offset);
    EXPECT_EQ(s.substr(10 + offset, values[i].size() + 1), values[i] + '\0');
    offset += (guint)values[i].size() + 1;
  }
  // A segment length has 16 bits, so a URI of 70000 bytes cannot fit and the builder returns an
  // empty result.
  EXPECT_TRUE(_folvan_vfs_jpeg_build_app1(std::string(70000, 'x').c_str(), "1", "2").empty());
}

TEST(ThumbJpeg, RecordIsInsertedBeforeTheFirstQuantisationTableAndChecked)
{
  // The file already has a camera Exif segment, so the later check has to look past it to find the
  // record.
  std::string file = jpeg::with_segments(jpeg::encode(48, 32), jpeg::exif_segment(1, {}));
  const std::string original = file;
  std::string seg = _folvan_vfs_jpeg_build_app1("file:///x.jpg", "10", "20");
  ASSERT_TRUE(_folvan_vfs_jpeg_insert_segment(file, seg));
  size_t at = file.find(seg);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ((guint8)file[at + seg.size()], 0xFF);
  EXPECT_EQ((guint8)file[at + seg.size() + 1], 0xDB);
  // Everything before stays in place; removing the segment gives the original back.
  EXPECT_EQ(file.substr(0, at), original.substr(0, at));
  // Erases from a copy, because the checks below still need the file with its record.
  EXPECT_EQ(std::string(file).erase(at, seg.size()), original);

  auto check = [&](const char *uri, const char *size, const char *mtime) {
    return _folvan_vfs_jpeg_check_record(reinterpret_cast<const guint8 *>(file.data()), file.size(),
                                         uri, size, mtime);
  };
  EXPECT_EQ(check("file:///x.jpg", "10", "20"), FOLVAN_VFS_JPEG_RECORD_MATCH);
  EXPECT_EQ(check("file:///x.jpg", "10", "21"), FOLVAN_VFS_JPEG_RECORD_STALE);
  EXPECT_EQ(check("file:///y.jpg", "10", "20"), FOLVAN_VFS_JPEG_RECORD_STALE);
  // "1" is a prefix of the stored "10", so values must match in full.
  EXPECT_EQ(check("file:///x.jpg", "1", "20"), FOLVAN_VFS_JPEG_RECORD_STALE);
  // Exif without the record's tags counts as no record, which is distinct from a stale one.
  EXPECT_EQ(_folvan_vfs_jpeg_check_record(reinterpret_cast<const guint8 *>(original.data()),
                                          original.size(), "file:///x.jpg", "10", "20"),
            FOLVAN_VFS_JPEG_RECORD_NONE);

  std::string not_jpeg = "\x89PNG\r\n";
  // Without a JPEG start the insertion fails and leaves the string as it was.
  EXPECT_FALSE(_folvan_vfs_jpeg_insert_segment(not_jpeg, seg));
  EXPECT_EQ(not_jpeg, "\x89PNG\r\n");
}

TEST(ThumbJpeg, StartOfImageIsSearchedInTheFirstKilobyteOnly)
{
  // The marker fills bytes 1022 and 1023, the last place where it lies wholly within the first
  // 1024.
  std::string data(1022, '\0');
  data += "\xFF\xD8";
  EXPECT_EQ(_folvan_vfs_jpeg_find_soi(reinterpret_cast<const guint8 *>(data.data()), data.size()),
            1022);
  // One byte more moves the second marker byte to 1024, outside the searched range.
  data.insert(0, "x");
  EXPECT_EQ(_folvan_vfs_jpeg_find_soi(reinterpret_cast<const guint8 *>(data.data()), data.size()),
            -1);
}

} // namespace
