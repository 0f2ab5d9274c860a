// JPEG header reading and the thumbnail record segment. A JPEG file is walked marker by marker
// up to the start of scan; APP1 "Exif" and APP2 "MPF" segments hold TIFF structures whose
// directories name the orientation, the size and embedded previews. All offsets found in the
// data are checked against the bytes at hand before they are used.

#include "vfs/thumb/folvan-vfs-thumb-jpeg.h"
#include "vfs/thumb/folvan-vfs-thumb-jpeg-private.h"
#include "pexa/pexa-file.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr guint8 kMarkerSOI = 0xD8;
constexpr guint8 kMarkerEOI = 0xD9;
constexpr guint8 kMarkerSOS = 0xDA;
constexpr guint8 kMarkerDQT = 0xDB;
constexpr guint8 kMarkerSOF0 = 0xC0;
constexpr guint8 kMarkerAPP1 = 0xE1;
constexpr guint8 kMarkerAPP2 = 0xE2;
/* APP segments shorter than this (length field included) cannot hold a TIFF header. */
constexpr gsize kMinAppSegment = 14;
/* Directories visited in one TIFF structure, at most: bounds the work on hostile data. */
constexpr gsize kMaxDirectories = 32;

/* The bytes of a JPEG, either all in memory or read from a file on demand. */
class Bytes
{
public:
  Bytes(const guint8 *data, gsize length) : mem_(data), len_(length) {}
  explicit Bytes(int fd) : fd_(fd) {}

  /* Makes [pos, pos + n) available; false when the data ends before. */
  bool ensure(gsize pos, gsize n)
  {
    if (n > FOLVAN_VFS_JPEG_HEADER_MAX || pos > FOLVAN_VFS_JPEG_HEADER_MAX - n)
      return false;
    gsize end = pos + n;
    if (fd_ < 0)
      return end <= len_;
    while (buf_.size() < end && !eof_) {
      gsize have = buf_.size();
      gsize want = std::max<gsize>(end - have, 64 * 1024);
      want = std::min<gsize>(want, FOLVAN_VFS_JPEG_HEADER_MAX - have);
      buf_.resize(have + want);
      ssize_t got;
      do
        got = pread(fd_, buf_.data() + have, want, (off_t)have);
      while (got < 0 && errno == EINTR);
      if (got <= 0) {
        eof_ = true;
        got = 0;
      }
      buf_.resize(have + (gsize)got);
    }
    return end <= buf_.size();
  }

  const guint8 *at(gsize pos) const { return (fd_ < 0 ? mem_ : buf_.data()) + pos; }
  bool in_memory() const { return fd_ < 0; }
  gsize memory_length() const { return len_; }

private:
  const guint8 *mem_ = nullptr;
  gsize len_ = 0;
  int fd_ = -1;
  bool eof_ = false;
  std::vector<guint8> buf_;
};

struct Segment {
  guint8 marker;
  gsize marker_pos; /* offset of the FF right before the marker byte */
  gsize data_pos;   /* offset of the bytes after the length field */
  gsize data_len;
};

/* Walks the segments of a JPEG up to the start of scan; visit returns false to stop early.
 * False when the data does not begin with a start-of-image marker. */
template <typename Visit> bool walk_segments(Bytes &bytes, Visit visit)
{
  if (!bytes.ensure(0, 2) || bytes.at(0)[0] != 0xFF || bytes.at(0)[1] != kMarkerSOI)
    return false;
  gsize pos = 2;
  for (;;) {
    if (!bytes.ensure(pos, 1) || *bytes.at(pos) != 0xFF)
      return true; /* garbage between segments: the header ends here */
    while (bytes.ensure(pos + 1, 1) && *bytes.at(pos + 1) == 0xFF)
      pos++; /* fill bytes */
    if (!bytes.ensure(pos + 1, 1))
      return true;
    gsize marker_pos = pos;
    guint8 marker = *bytes.at(pos + 1);
    pos += 2;
    if (marker == kMarkerSOS || marker == kMarkerEOI)
      return true;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == kMarkerSOI ||
        marker == 0x00)
      continue; /* markers without a length */
    if (!bytes.ensure(pos, 2))
      return true;
    gsize len = ((gsize)bytes.at(pos)[0] << 8) | bytes.at(pos)[1];
    if (len < 2 || !bytes.ensure(pos, len))
      return true;
    Segment seg{marker, marker_pos, pos + 2, len - 2};
    if (!visit(bytes, seg))
      return true;
    pos += len;
  }
}

/* A TIFF structure inside a segment; every read is bounds-checked. */
struct Tiff {
  const guint8 *p = nullptr;
  gsize n = 0;
  bool le = true;

  bool open(const guint8 *data, gsize length, guint32 *first_dir)
  {
    p = data;
    n = length;
    if (n < 8)
      return false;
    if (p[0] == 'I' && p[1] == 'I')
      le = true;
    else if (p[0] == 'M' && p[1] == 'M')
      le = false;
    else
      return false;
    guint16 magic;
    return u16(2, &magic) && magic == 42 && u32(4, first_dir);
  }
  bool u16(gsize off, guint16 *v) const
  {
    if (off > n || n - off < 2)
      return false;
    *v = le ? (guint16)(p[off] | p[off + 1] << 8) : (guint16)(p[off] << 8 | p[off + 1]);
    return true;
  }
  bool u32(gsize off, guint32 *v) const
  {
    if (off > n || n - off < 4)
      return false;
    if (le)
      *v = (guint32)p[off] | (guint32)p[off + 1] << 8 | (guint32)p[off + 2] << 16 |
           (guint32)p[off + 3] << 24;
    else
      *v = (guint32)p[off] << 24 | (guint32)p[off + 1] << 16 | (guint32)p[off + 2] << 8 |
           (guint32)p[off + 3];
    return true;
  }
};

/* Sizes of the TIFF field types 1 to 12; 0 for types the readers skip. */
gsize type_size(guint16 type)
{
  static const guint8 sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < G_N_ELEMENTS(sizes) ? sizes[type] : 0;
}

struct Entry {
  guint16 tag;
  guint16 type;
  guint32 count;
  gsize value; /* offset of the value within the structure */
};

/* Reads entry i of the directory at dir; false when its type is unknown or its value lies
 * outside the structure. */
bool read_entry(const Tiff &t, gsize dir, guint i, Entry *e)
{
  gsize off = dir + 2 + 12 * (gsize)i;
  guint32 inline_or_offset;
  if (!t.u16(off, &e->tag) || !t.u16(off + 2, &e->type) || !t.u32(off + 4, &e->count) ||
      !t.u32(off + 8, &inline_or_offset))
    return false;
  gsize size = type_size(e->type);
  if (size == 0)
    return false;
  guint64 bytes = (guint64)e->count * size;
  if (bytes <= 4) {
    e->value = off + 8;
    return true;
  }
  if ((guint64)inline_or_offset + bytes > t.n)
    return false;
  e->value = inline_or_offset;
  return true;
}

/* Number of entries of the directory at dir that fit into the structure. */
guint entries_in(const Tiff &t, gsize dir, guint16 *declared)
{
  if (!t.u16(dir, declared))
    return 0;
  gsize room = (t.n - dir - 2) / 12;
  return (guint)std::min<gsize>(*declared, room);
}

/* First value of a SHORT or LONG entry. */
bool entry_uint(const Tiff &t, const Entry &e, guint32 *v)
{
  if (e.count < 1)
    return false;
  if (e.type == 3) {
    guint16 s;
    if (!t.u16(e.value, &s))
      return false;
    *v = s;
    return true;
  }
  if (e.type == 4)
    return t.u32(e.value, v);
  return false;
}

/* Visits every directory reachable from first through the EXIF and interoperability
 * sub-directories and the next-directory links, each once; visit(dir, n_entries). */
template <typename Visit> void walk_directories(const Tiff &t, guint32 first, Visit visit)
{
  std::vector<guint32> pending{first};
  std::vector<guint32> visited;
  while (!pending.empty() && visited.size() < kMaxDirectories) {
    guint32 dir = pending.front();
    pending.erase(pending.begin());
    if (dir == 0 || dir >= t.n || std::find(visited.begin(), visited.end(), dir) != visited.end())
      continue;
    visited.push_back(dir);
    guint16 declared;
    guint n = entries_in(t, dir, &declared);
    for (guint i = 0; i < n; i++) {
      Entry e;
      if (!read_entry(t, dir, i, &e))
        continue;
      guint32 sub;
      if ((e.tag == 0x8769 || e.tag == 0xA005) && e.type == 4 && entry_uint(t, e, &sub))
        pending.push_back(sub);
    }
    visit(dir, n);
    guint32 next;
    if (n == declared && t.u32((gsize)dir + 2 + 12 * (gsize)declared, &next))
      pending.push_back(next);
  }
}

struct ExifValues {
  gint orientation = 0;
  gint64 preview_offset = -1; /* within the structure */
  gint64 preview_length = 0;
  gint32 width = 0, height = 0, components = 0, bits = 0;
};

void read_exif(const Tiff &t, guint32 first, ExifValues *v)
{
  walk_directories(t, first, [&](gsize dir, guint n) {
    guint32 compression = 0, jpeg_offset = 0, jpeg_length = 0;
    bool have_offset = false;
    for (guint i = 0; i < n; i++) {
      Entry e;
      guint32 x;
      if (!read_entry(t, dir, i, &e) || !entry_uint(t, e, &x))
        continue;
      switch (e.tag) {
      case 0x0112:
        if (v->orientation == 0 && e.type == 3)
          v->orientation = (x >= 1 && x <= 8) ? (gint)x : 1;
        break;
      case 0x0103:
        compression = x;
        break;
      case 0x0201:
        jpeg_offset = x;
        have_offset = true;
        break;
      case 0x0202:
        jpeg_length = x;
        break;
      case 0x0100:
        if (v->width == 0 && x <= G_MAXINT32)
          v->width = (gint32)x;
        break;
      case 0x0101:
        if (v->height == 0 && x <= G_MAXINT32)
          v->height = (gint32)x;
        break;
      case 0x0115:
        if (v->components == 0 && e.type == 3)
          v->components = (gint32)x;
        break;
      case 0x0102:
        if (v->bits == 0 && e.type == 3)
          v->bits = (gint32)x;
        break;
      default:
        break;
      }
    }
    if (v->preview_offset < 0 && compression == 6 && have_offset && jpeg_length > 0 &&
        (guint64)jpeg_offset + jpeg_length <= t.n) {
      v->preview_offset = jpeg_offset;
      v->preview_length = jpeg_length;
    }
  });
}

/* The MP entry flags: data format in bits 24 to 26, and of bits 27 to 31 only the
 * representative-image flag may be set. */
bool mp_entry_is_jpeg_preview(guint32 attr)
{
  guint32 type = attr & 0x00FFFFFF;
  if (type != 0x000000 && type != 0x010001 && type != 0x010002)
    return false;
  return (attr & 0x07000000) == 0 && (attr & 0xF8000000 & ~0x20000000u) == 0;
}

/* Finds the first MP entry that is a JPEG preview other than the primary image (which the
 * format places at offset 0). Offsets are relative to the structure. */
bool read_mpf(const Tiff &t, guint32 first, gint64 *offset, gint64 *length)
{
  bool found = false;
  walk_directories(t, first, [&](gsize dir, guint n) {
    for (guint i = 0; i < n && !found; i++) {
      Entry e;
      if (!read_entry(t, dir, i, &e) || e.tag != 0xB002 || e.type != 7 || e.count < 12)
        continue;
      for (gsize k = 0; k + 12 <= e.count && !found; k += 16) {
        guint32 attr, size, off;
        if (!t.u32(e.value + k, &attr) || !t.u32(e.value + k + 4, &size) ||
            !t.u32(e.value + k + 8, &off))
          break;
        if (off != 0 && size != 0 && mp_entry_is_jpeg_preview(attr)) {
          *offset = off;
          *length = size;
          found = true;
        }
      }
    }
  });
  return found;
}

bool has_prefix(Bytes &bytes, const Segment &seg, const char *prefix, gsize len)
{
  return seg.data_len >= len && memcmp(bytes.at(seg.data_pos), prefix, len) == 0;
}

bool read_header(Bytes &bytes, gboolean want_mpf, FolvanVfsJpegHeader *header)
{
  *header = FolvanVfsJpegHeader{1, -1, 0, FALSE, {0, 0, 3, 8, 0}};
  ExifValues exif;
  gint64 mpf_offset = -1, mpf_length = 0;
  gint32 sof_w = 0, sof_h = 0, sof_c = 0, sof_b = 0;
  bool have_exif = false, have_sof = false, have_mpf = false;
  gsize exif_base = 0;

  bool ok = walk_segments(bytes, [&](Bytes &b, const Segment &seg) {
    const guint8 *d = b.at(seg.data_pos);
    if (seg.marker == kMarkerAPP1 && !have_exif && seg.data_len + 2 >= kMinAppSegment &&
        has_prefix(b, seg, "Exif\0\0", 6)) {
      Tiff t;
      guint32 first;
      if (t.open(d + 6, seg.data_len - 6, &first)) {
        have_exif = true;
        exif_base = seg.data_pos + 6;
        read_exif(t, first, &exif);
      }
    } else if (seg.marker == kMarkerAPP2 && want_mpf && !have_mpf &&
               seg.data_len + 2 >= kMinAppSegment && has_prefix(b, seg, "MPF\0", 4)) {
      Tiff t;
      guint32 first;
      if (t.open(d + 4, seg.data_len - 4, &first) && read_mpf(t, first, &mpf_offset, &mpf_length)) {
        have_mpf = true;
        mpf_offset += (gint64)(seg.data_pos + 4);
      }
    } else if (seg.marker == kMarkerSOF0 && !have_sof && seg.data_len >= 6) {
      have_sof = true;
      sof_b = d[0];
      sof_h = d[1] << 8 | d[2];
      sof_w = d[3] << 8 | d[4];
      sof_c = d[5];
    }
    return true;
  });
  if (!ok)
    return false;

  if (exif.orientation != 0)
    header->orientation = exif.orientation;
  if (have_mpf) {
    header->preview_offset = mpf_offset;
    header->preview_length = mpf_length;
    header->preview_from_mpf = TRUE;
  } else if (exif.preview_offset >= 0) {
    header->preview_offset = (gint64)exif_base + exif.preview_offset;
    header->preview_length = exif.preview_length;
  }
  FolvanVfsImageMetaData &m = header->meta;
  m.width = exif.width > 0 ? exif.width : sof_w;
  m.height = exif.height > 0 ? exif.height : sof_h;
  m.n_components = exif.components > 0 ? exif.components : (sof_c > 0 ? sof_c : 3);
  m.bits_per_sample = exif.bits > 0 ? exif.bits : (sof_b > 0 ? sof_b : 8);
  m.valid = (m.width > 0 && m.height > 0) ? 1 : 0;
  return true;
}

FolvanVfsJpegRecord check_record(Bytes &bytes, const char *uri, const char *size, const char *mtime)
{
  FolvanVfsJpegRecord result = FOLVAN_VFS_JPEG_RECORD_NONE;
  walk_segments(bytes, [&](Bytes &b, const Segment &seg) {
    if (seg.marker != kMarkerAPP1 || seg.data_len + 2 < kMinAppSegment ||
        !has_prefix(b, seg, "Exif\0\0", 6))
      return true;
    Tiff t;
    guint32 dir;
    if (!t.open(b.at(seg.data_pos) + 6, seg.data_len - 6, &dir) || dir >= t.n)
      return true;
    guint16 declared;
    guint n = entries_in(t, dir, &declared);
    for (guint i = 0; i < n; i++) {
      guint16 tag;
      if (!t.u16(dir + 2 + 12 * (gsize)i, &tag))
        break;
      if (tag != 0xA001 && tag != 0xA002 && tag != 0xA003)
        break;
      Entry e;
      bool readable = read_entry(t, dir, i, &e);
      if (readable && e.type != 2)
        continue;
      /* the record always stores an offset, even for strings short enough to be inline */
      guint32 at;
      if (readable && e.count <= 4 && t.u32(dir + 2 + 12 * (gsize)i + 8, &at) &&
          (guint64)at + e.count <= t.n)
        e.value = at;
      const char *expected = tag == 0xA001 ? uri : tag == 0xA002 ? size : mtime;
      gsize len = strlen(expected);
      const guint8 *v = readable ? t.p + e.value : nullptr;
      gsize stored = 0;
      if (v != nullptr)
        while (stored < e.count && v[stored] != '\0')
          stored++;
      if (v == nullptr || stored != len || memcmp(v, expected, len) != 0) {
        result = FOLVAN_VFS_JPEG_RECORD_STALE;
        return false;
      }
      result = FOLVAN_VFS_JPEG_RECORD_MATCH;
    }
    return true;
  });
  return result;
}

void put16le(std::string &s, guint v)
{
  s.push_back((char)(v & 0xFF));
  s.push_back((char)((v >> 8) & 0xFF));
}
void put32le(std::string &s, guint32 v)
{
  put16le(s, v & 0xFFFF);
  put16le(s, v >> 16);
}

} // namespace

gboolean _folvan_vfs_jpeg_read_header(const guint8 *data, gsize length, gboolean want_mpf,
                                      FolvanVfsJpegHeader *header)
{
  g_return_val_if_fail(header != NULL, FALSE);
  Bytes bytes(data, data != nullptr ? length : 0);
  if (!read_header(bytes, want_mpf, header))
    return FALSE;
  /* a preview that is not within the data at hand cannot be taken from it */
  if (header->preview_offset >= 0 &&
      (guint64)header->preview_offset + (guint64)header->preview_length > length)
    header->preview_offset = -1;
  return TRUE;
}

gboolean _folvan_vfs_jpeg_read_header_fd(int fd, gboolean want_mpf, FolvanVfsJpegHeader *header)
{
  g_return_val_if_fail(header != NULL, FALSE);
  g_return_val_if_fail(fd >= 0, FALSE);
  Bytes bytes(fd);
  return read_header(bytes, want_mpf, header);
}

gssize _folvan_vfs_jpeg_find_soi(const guint8 *data, gsize length)
{
  gsize limit = std::min<gsize>(length, 1024);
  for (gsize i = 0; i + 1 < limit; i++)
    if (data[i] == 0xFF && data[i + 1] == kMarkerSOI)
      return (gssize)i;
  return -1;
}

std::string _folvan_vfs_jpeg_build_app1(const char *uri, const char *size, const char *mtime)
{
  const char *values[3] = {uri, size, mtime};
  const guint16 tags[3] = {0xA001, 0xA002, 0xA003};
  gsize strings = 0;
  for (const char *v : values)
    strings += strlen(v) + 1;
  gsize length = 18 + 3 * 12 + strings;
  if (length > 0xFFFF)
    return {};

  std::string s;
  s.reserve(length + 2);
  s.push_back((char)0xFF);
  s.push_back((char)kMarkerAPP1);
  s.push_back((char)(length >> 8));
  s.push_back((char)(length & 0xFF));
  s.append("Exif\0\0", 6);
  s.append("II\x2A\0", 4);
  put32le(s, 8);
  put16le(s, 3);
  guint32 value_offset = 8 + 2 + 3 * 12;
  for (int i = 0; i < 3; i++) {
    guint32 count = (guint32)strlen(values[i]) + 1;
    put16le(s, tags[i]);
    put16le(s, 2);
    put32le(s, count);
    put32le(s, value_offset);
    value_offset += count;
  }
  for (const char *v : values)
    s.append(v, strlen(v) + 1);
  return s;
}

gboolean _folvan_vfs_jpeg_insert_segment(std::string &jpeg, const std::string &segment)
{
  Bytes bytes(reinterpret_cast<const guint8 *>(jpeg.data()), jpeg.size());
  gssize at = -1;
  walk_segments(bytes, [&](Bytes &, const Segment &seg) {
    if (seg.marker != kMarkerDQT)
      return true;
    at = (gssize)seg.marker_pos;
    return false;
  });
  if (at < 0)
    return FALSE;
  jpeg.insert((gsize)at, segment);
  return TRUE;
}

FolvanVfsJpegRecord _folvan_vfs_jpeg_check_record(const guint8 *data, gsize length, const char *uri,
                                                  const char *size, const char *mtime)
{
  g_return_val_if_fail(uri != NULL && size != NULL && mtime != NULL, FOLVAN_VFS_JPEG_RECORD_NONE);
  Bytes bytes(data, data != nullptr ? length : 0);
  return check_record(bytes, uri, size, mtime);
}

FolvanVfsJpegRecord _folvan_vfs_jpeg_check_record_file(const char *filename, const char *uri,
                                                       const char *size, const char *mtime)
{
  g_return_val_if_fail(filename != NULL, FOLVAN_VFS_JPEG_RECORD_NONE);
  g_return_val_if_fail(uri != NULL && size != NULL && mtime != NULL, FOLVAN_VFS_JPEG_RECORD_NONE);
  int fd = pexa_file_open_data(filename, G_MAXSIZE, 0, nullptr, nullptr);
  if (fd < 0)
    return FOLVAN_VFS_JPEG_RECORD_NONE;
  Bytes bytes(fd);
  FolvanVfsJpegRecord r = check_record(bytes, uri, size, mtime);
  close(fd);
  return r;
}
