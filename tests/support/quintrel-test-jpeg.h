#pragma once
// Builds JPEG files the way cameras lay them out: an APP1 "Exif" segment with the orientation
// and an embedded preview in the thumbnail directory, and an APP2 "MPF" segment pointing at a
// large preview stored after the main image. Header-only, so that the benchmarks can make the
// same files as the tests.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <cstdint>
#include <string>
#include <vector>

namespace qtest::jpeg
{

/* A JPEG of width × height from the image library: a gradient, so that orientations show. */
inline std::string encode(int width, int height, int quality = 90)
{
  GdkPixbuf *p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  guchar *px = gdk_pixbuf_get_pixels(p);
  int rs = gdk_pixbuf_get_rowstride(p);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      guchar *q = px + y * rs + x * 3;
      q[0] = (guchar)(255 * x / std::max(1, width - 1));
      q[1] = (guchar)(255 * y / std::max(1, height - 1));
      q[2] = (guchar)((x * 7 + y * 13) & 0xFF);
    }
  gchar *buf = nullptr;
  gsize len = 0;
  std::string q = std::to_string(quality);
  gdk_pixbuf_save_to_buffer(p, &buf, &len, "jpeg", nullptr, "quality", q.c_str(), nullptr);
  std::string s(buf, len);
  g_free(buf);
  g_object_unref(p);
  return s;
}

class Tiff
{
public:
  explicit Tiff(bool big_endian) : be_(big_endian) {}
  void u16(std::string &s, unsigned v) const
  {
    if (be_) {
      s.push_back((char)(v >> 8));
      s.push_back((char)(v & 0xFF));
    } else {
      s.push_back((char)(v & 0xFF));
      s.push_back((char)(v >> 8));
    }
  }
  void u32(std::string &s, uint32_t v) const
  {
    if (be_) {
      u16(s, v >> 16);
      u16(s, v & 0xFFFF);
    } else {
      u16(s, v & 0xFFFF);
      u16(s, v >> 16);
    }
  }
  std::string header() const
  {
    std::string s = be_ ? "MM" : "II";
    u16(s, 42);
    u32(s, 8);
    return s;
  }

private:
  bool be_;
};

struct Entry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value; /* inline value (SHORT in the first two bytes) or offset */
};

/* One directory at offset `at` of the structure, with a next-directory link. */
inline std::string directory(const Tiff &t, const std::vector<Entry> &entries, uint32_t next)
{
  std::string s;
  t.u16(s, (unsigned)entries.size());
  for (const Entry &e : entries) {
    t.u16(s, e.tag);
    t.u16(s, e.type);
    t.u32(s, e.count);
    if (e.type == 3 && e.count == 1) {
      t.u16(s, e.value);
      t.u16(s, 0);
    } else {
      t.u32(s, e.value);
    }
  }
  t.u32(s, next);
  return s;
}

inline std::string segment(unsigned char marker, const std::string &payload)
{
  std::string s;
  s.push_back((char)0xFF);
  s.push_back((char)marker);
  size_t len = payload.size() + 2;
  s.push_back((char)(len >> 8));
  s.push_back((char)(len & 0xFF));
  return s + payload;
}

/* An APP1 "Exif" segment: IFD0 with the orientation (0: none), IFD1 with the preview. */
inline std::string exif_segment(int orientation, const std::string &preview,
                                bool big_endian = false)
{
  Tiff t(big_endian);
  std::vector<Entry> ifd0;
  if (orientation != 0)
    ifd0.push_back({0x0112, 3, 1, (uint32_t)orientation});
  uint32_t ifd0_size = 2 + 12 * (uint32_t)ifd0.size() + 4;
  uint32_t ifd1_at = 8 + ifd0_size;
  std::vector<Entry> ifd1 = {{0x0103, 3, 1, 6}, {0x0201, 4, 1, 0}, {0x0202, 4, 1, 0}};
  uint32_t preview_at = ifd1_at + 2 + 12 * 3 + 4;
  ifd1[1].value = preview_at;
  ifd1[2].value = (uint32_t)preview.size();
  std::string tiff = t.header() + directory(t, ifd0, preview.empty() ? 0 : ifd1_at);
  if (!preview.empty())
    tiff += directory(t, ifd1, 0) + preview;
  return segment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

/* The APP1 segment in which a JPEG thumbnail names its source: one directory of three ASCII
 * entries (0xA001 URI, 0xA002 size, 0xA003 modification time), the strings right after it. */
inline std::string source_segment(const std::string &uri, const std::string &size,
                                  const std::string &mtime)
{
  Tiff t(false);
  const std::string values[] = {uri, size, mtime};
  std::string tiff = t.header();
  t.u16(tiff, 3);
  uint32_t at = 8 + 2 + 3 * 12;
  for (unsigned i = 0; i < 3; i++) {
    const uint32_t count = (uint32_t)values[i].size() + 1;
    t.u16(tiff, 0xA001 + i);
    t.u16(tiff, 2);
    t.u32(tiff, count);
    t.u32(tiff, at);
    at += count;
  }
  for (const auto &v : values)
    tiff.append(v.c_str(), v.size() + 1);
  return segment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

/* Inserts segments right after the start-of-image marker. */
inline std::string with_segments(const std::string &jpeg, const std::string &segments)
{
  return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

/* A JPEG with an MPF segment whose second MP entry (attribute attr) is the large preview,
 * stored after the main image. The first entry is the primary image. */
inline std::string with_mpf_preview(const std::string &jpeg, const std::string &preview,
                                    uint32_t attr = 0x00010002, bool big_endian = true)
{
  Tiff t(big_endian);
  /* MP index directory: version, number of images, MP entries */
  const uint32_t entries_at = 8 + 2 + 12 * 3 + 4;
  auto build = [&](uint32_t preview_offset) {
    std::string tiff = t.header();
    tiff += directory(
        t, {{0xB000, 7, 4, 0x30313030}, {0xB001, 4, 1, 2}, {0xB002, 7, 32, entries_at}}, 0);
    t.u32(tiff, 0x20030000);
    t.u32(tiff, (uint32_t)jpeg.size());
    t.u32(tiff, 0);
    t.u32(tiff, 0);
    t.u32(tiff, attr);
    t.u32(tiff, (uint32_t)preview.size());
    t.u32(tiff, preview_offset);
    t.u32(tiff, 0);
    return segment(0xE2, std::string("MPF\0", 4) + tiff);
  };
  std::string probe = build(0);
  size_t tiff_pos = 2 + 4 + 4; /* SOI, marker and length, "MPF\0" */
  size_t preview_pos = jpeg.size() + probe.size();
  return with_segments(jpeg, build((uint32_t)(preview_pos - tiff_pos))) + preview;
}

} // namespace qtest::jpeg
