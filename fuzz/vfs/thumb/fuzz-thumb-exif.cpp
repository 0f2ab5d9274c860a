// Any bytes as the header of a JPEG source: the EXIF and MPF readers keep the orientation in
// range, never point a preview outside the data, and read a file exactly as they read memory.

#include <cstdint>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "vfs/thumb/folvan-vfs-thumb-jpeg.h"
#include "vfs/thumb/folvan-vfs-thumb-jpeg-private.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  for (gboolean want_mpf = FALSE; want_mpf <= TRUE; want_mpf++) {
    FolvanVfsJpegHeader mem;
    gboolean ok = _folvan_vfs_jpeg_read_header(data, size, want_mpf, &mem);
    if (mem.orientation < 1 || mem.orientation > 8)
      __builtin_trap();
    if (mem.preview_offset >= 0 &&
        (uint64_t)mem.preview_offset + (uint64_t)mem.preview_length > size)
      __builtin_trap();
    if (!ok && (mem.preview_offset >= 0 || mem.meta.valid))
      __builtin_trap();
    if (mem.preview_offset >= 0) {
      gssize soi = _folvan_vfs_jpeg_find_soi(data + mem.preview_offset, (gsize)mem.preview_length);
      if (soi >= 0 && (soi > 1022 || data[mem.preview_offset + soi] != 0xFF))
        __builtin_trap();
    }

    int fd = memfd_create("jpeg", MFD_CLOEXEC);
    if (fd < 0)
      continue;
    if (size > 0 && write(fd, data, size) != (ssize_t)size) {
      close(fd);
      continue;
    }
    FolvanVfsJpegHeader file;
    gboolean fok = _folvan_vfs_jpeg_read_header_fd(fd, want_mpf, &file);
    close(fd);
    /* the file reader does not check previews against the file's end: its caller reads them */
    if (fok != ok || file.orientation != mem.orientation ||
        memcmp(&file.meta, &mem.meta, sizeof mem.meta) != 0 ||
        (mem.preview_offset >= 0 &&
         (file.preview_offset != mem.preview_offset || file.preview_length != mem.preview_length)))
      __builtin_trap();
  }
  return 0;
}
