// Any bytes as a JPEG thumbnail: checking its record never fails badly, and a record inserted
// into it is found again.

#include <cstdint>
#include <string>

#include "vfs/thumb/folvan-vfs-thumb-jpeg.h"
#include "vfs/thumb/folvan-vfs-thumb-jpeg-private.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // The values come from the input too: three NUL-separated strings at its end.
  std::string all(reinterpret_cast<const char *>(data), size);
  size_t cut = all.rfind('\xFE');
  std::string jpeg = cut == std::string::npos ? all : all.substr(0, cut);
  std::string tail = cut == std::string::npos ? std::string() : all.substr(cut + 1);
  std::string values[3];
  for (int i = 0, at = 0; i < 3; i++) {
    size_t nul = tail.find('\0', (size_t)at);
    values[i] = tail.substr((size_t)at, nul == std::string::npos ? std::string::npos : nul - at);
    at = nul == std::string::npos ? (int)tail.size() : (int)nul + 1;
  }
  const guint8 *bytes = reinterpret_cast<const guint8 *>(jpeg.data());
  FolvanVfsJpegRecord before = _folvan_vfs_jpeg_check_record(bytes, jpeg.size(), values[0].c_str(),
                                                             values[1].c_str(), values[2].c_str());
  if (before != FOLVAN_VFS_JPEG_RECORD_NONE && before != FOLVAN_VFS_JPEG_RECORD_MATCH &&
      before != FOLVAN_VFS_JPEG_RECORD_STALE)
    __builtin_trap();

  std::string segment =
      _folvan_vfs_jpeg_build_app1(values[0].c_str(), values[1].c_str(), values[2].c_str());
  if (segment.empty())
    return 0;
  std::string with = jpeg;
  if (!_folvan_vfs_jpeg_insert_segment(with, segment)) {
    if (with != jpeg)
      __builtin_trap();
    return 0;
  }
  FolvanVfsJpegRecord after =
      _folvan_vfs_jpeg_check_record(reinterpret_cast<const guint8 *>(with.data()), with.size(),
                                    values[0].c_str(), values[1].c_str(), values[2].c_str());
  // Only an earlier record of the data itself can contradict the inserted one.
  if (after == FOLVAN_VFS_JPEG_RECORD_NONE)
    __builtin_trap();
  return 0;
}
