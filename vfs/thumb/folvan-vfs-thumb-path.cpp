// Where the thumbnails of a file live in the shared cache, and their removal when the file
// goes. Apart from the factory: deleting and moving files needs these names, not the image
// libraries, so a program that never draws a thumbnail does not load them.

#include "vfs/thumb/folvan-vfs-thumb-private.h"

#include <glib/gstdio.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/folvan-owned.h"
#include "pexa/pexa-error.h"
#include "pexa/pexa-util.h"
#include "vfs/core/folvan-vfs-path-private.h"
#include "vfs/io/folvan-vfs-io-local-private.h"

namespace
{

using folvan::CharPtr;

constexpr const char *kCategoryNames[] = {"normal", "large", "larger"};
constexpr const char *kFailFolder = FOLVAN_VFS_THUMB_FAIL_FOLDER;

bool has_suffix_nocase(const char *s, const char *suffix)
{
  size_t n = strlen(s), m = strlen(suffix);
  return n >= m && g_ascii_strcasecmp(s + n - m, suffix) == 0;
}

/* The name of a thumbnail of uri; older_jpeg: the name earlier versions gave JPEG sources. */
std::string md5_name(const char *uri, bool older_jpeg = false)
{
  CharPtr md5(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri, -1));
  return std::string(md5.get()) + (older_jpeg ? ".jpeg" : ".png");
}

std::string folder_of(gint width, gint height, bool failed)
{
  if (failed)
    return kFailFolder;
  CharPtr name(_folvan_vfs_thumb_folder_name(width, height));
  return name.get();
}

void forget_removal_folders();

} // namespace

gint _folvan_vfs_thumb_size_category(gint width, gint height)
{
  for (gint i = 0; i < 3; i++) {
    double side = 1.5 * (128 << i);
    if (side >= width && side >= height)
      return i;
  }
  return -1;
}

gboolean _folvan_vfs_thumb_uri_is_jpeg(const gchar *uri)
{
  return has_suffix_nocase(uri, ".jpg") || has_suffix_nocase(uri, ".jpeg");
}

std::vector<std::string> _folvan_vfs_thumb_file_names(const gchar *uri)
{
  std::vector<std::string> names{md5_name(uri)};
  if (_folvan_vfs_thumb_uri_is_jpeg(uri))
    names.push_back(md5_name(uri, true));
  return names;
}

gchar *_folvan_vfs_thumb_folder_name(gint width, gint height)
{
  gint category = _folvan_vfs_thumb_size_category(width, height);
  return category >= 0 ? g_strdup(kCategoryNames[category])
                       : g_strdup_printf("%dx%d", width, height);
}

gchar *_folvan_vfs_thumb_root(gboolean legacy)
{
  if (legacy)
    return g_build_filename(pexa_get_homedir(), ".thumbnails", nullptr);
  const gchar *cache = g_getenv("XDG_CACHE_HOME");
  if (cache != nullptr && g_path_is_absolute(cache))
    return g_build_filename(cache, "thumbnails", nullptr);
  return g_build_filename(pexa_get_homedir(), ".cache", "thumbnails", nullptr);
}

gchar *_folvan_vfs_get_thumb_path_for_uri(gint width, gint height, gboolean failed,
                                          gboolean temporary, const gchar *uri, GError **error)
{
  g_return_val_if_fail(uri != NULL, nullptr);
  CharPtr root(_folvan_vfs_thumb_root(FALSE));
  std::string dir = std::string(root.get()) + "/" + folder_of(width, height, failed);
  if (!pexa_mkdirhier(dir.c_str(), 0700, error))
    return nullptr;
  forget_removal_folders(); /* the folder may be new */
  std::string path = dir + "/" + md5_name(uri);
  if (!temporary)
    return g_strdup(path.c_str());
  CharPtr tmp(g_strconcat(path.c_str(), ".XXXXXX", nullptr));
  int fd = g_mkstemp_full(tmp.get(), O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    int saved = errno;
    g_printerr("[failed to open tmp_fd %s]\n", tmp.get());
    pexa_set_error_from_errno(error, saved, nullptr);
    return nullptr;
  }
  close(fd);
  return tmp.release();
}

namespace {

constexpr const char *kRemovalFolders[] = {"normal", "large", "larger", "1920x1080", kFailFolder};
constexpr int kRemovalFolderCount = G_N_ELEMENTS(kRemovalFolders);

// Which thumbnail folders exist, looked at again at most once a second or after this process
// made one. Deleting 100,000 files must not cost ten failed unlinks and an MD5 each when there
// is no thumbnail at all; a folder another program made within the last second is at worst
// seen late, and a thumbnail left behind is still refused by its modification-time key.
struct RemovalFolders {
  GMutex lock;
  bool valid = false;
  gint64 checked_at = 0;
  std::string roots[2];
  bool exists[2][kRemovalFolderCount] = {};
  bool any = false;
};

RemovalFolders &removal_folders()
{
  static RemovalFolders r;
  return r;
}

// Makes the next removal look at the folders again (this process just made one).
void forget_removal_folders()
{
  RemovalFolders &r = removal_folders();
  g_mutex_lock(&r.lock);
  r.valid = false;
  g_mutex_unlock(&r.lock);
}

// Copies the current view of the folders; returns false when none exists.
bool existing_removal_folders(bool exists[2][kRemovalFolderCount], std::string roots[2])
{
  RemovalFolders &r = removal_folders();
  g_mutex_lock(&r.lock);
  gint64 now = g_get_monotonic_time();
  CharPtr current(_folvan_vfs_thumb_root(FALSE));
  if (!r.valid || now - r.checked_at > G_USEC_PER_SEC || r.roots[0] != current.get()) {
    r.any = false;
    for (int legacy = 0; legacy < 2; legacy++) {
      CharPtr root(_folvan_vfs_thumb_root(legacy != 0));
      r.roots[legacy] = root.get();
      for (int f = 0; f < kRemovalFolderCount; f++) {
        std::string dir = r.roots[legacy] + "/" + kRemovalFolders[f];
        r.exists[legacy][f] = g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR) != FALSE;
        r.any = r.any || r.exists[legacy][f];
      }
    }
    r.checked_at = now;
    r.valid = true;
  }
  memcpy(exists, r.exists, sizeof r.exists);
  roots[0] = r.roots[0];
  roots[1] = r.roots[1];
  bool any = r.any;
  g_mutex_unlock(&r.lock);
  return any;
}

} // namespace

void folvan_vfs_thumbnail_remove_for_path(FolvanVfsPath *path)
{
  g_return_if_fail(path != NULL);
  bool exists[2][kRemovalFolderCount];
  std::string roots[2];
  if (!existing_removal_folders(exists, roots))
    return;
  CharPtr uri(folvan_vfs_path_dup_uri(path));
  const std::vector<std::string> names = _folvan_vfs_thumb_file_names(uri.get());
  for (int legacy = 0; legacy < 2; legacy++)
    for (int f = 0; f < kRemovalFolderCount; f++)
      if (exists[legacy][f])
        for (const auto &name : names)
          g_unlink((roots[legacy] + "/" + kRemovalFolders[f] + "/" + name).c_str());
}

gchar *folvan_vfs_get_thumb_path(gint width, gint height, gboolean failed, gboolean temporary,
                                 const FolvanVfsInfo *info, GError **error)
{
  g_return_val_if_fail(info != NULL, nullptr);
  CharPtr uri(folvan_vfs_path_dup_uri(info->path));
  return _folvan_vfs_get_thumb_path_for_uri(width, height, failed, temporary, uri.get(), error);
}

void _folvan_vfs_thumb_init(void)
{
  _folvan_vfs_io_set_thumbnail_remover(folvan_vfs_thumbnail_remove_for_path);
}

void _folvan_vfs_thumb_shutdown(void)
{
  _folvan_vfs_io_set_thumbnail_remover(nullptr);
}

gchar *folvan_vfs_thumb_get_root(gboolean legacy)
{
  return _folvan_vfs_thumb_root(legacy);
}
