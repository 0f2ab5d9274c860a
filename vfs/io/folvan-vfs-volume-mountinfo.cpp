// The mount-table backend. Each mount the table lists and the rules below select becomes one
// volume, known by the kernel's mount identifier: a remount under the same identifier is the
// same volume, a new mount on the same folder a new one. The kernel marks the open table
// file readable with priority (POLLPRI) whenever the table changes; the whole table is then
// read again and compared.

#include "vfs/io/folvan-vfs-volume-mountinfo.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib/gi18n-lib.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "vfs/core/folvan-vfs-private.h"
#include "vfs/io/folvan-vfs-volume-private.h"

namespace {

/* One line of the mount table, as far as volumes need it. */
struct Mount {
  int id = 0;
  std::string device_number; /* "major:minor" */
  std::string mount_point;   /* unescaped */
  std::string fstype;
  std::string source;
};

/* The table's octal escapes (\040 for a space and so on) undone. */
std::string unescape(std::string_view field)
{
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3'
        && field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0'
        && field[i + 3] <= '7') {
      out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

/* The mounts of the table text; malformed lines are skipped. */
std::vector<Mount> parse_table(std::string_view text)
{
  std::vector<Mount> mounts;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
      const size_t space = line.find(' ', pos);
      const size_t stop = space == std::string_view::npos ? line.size() : space;
      if (stop > pos)
        fields.push_back(line.substr(pos, stop - pos));
      pos = stop + 1;
    }
    /* id parent major:minor root mount-point options [optional...] - fstype source super */
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-")
      ++dash;
    if (fields.size() < 6 || dash + 2 >= fields.size())
      continue;
    Mount m;
    m.id = atoi(std::string(fields[0]).c_str());
    m.device_number = fields[2];
    m.mount_point = unescape(fields[4]);
    m.fstype = unescape(fields[dash + 1]);
    m.source = unescape(fields[dash + 2]);
    mounts.push_back(std::move(m));
  }
  return mounts;
}

/* The sysfs folder of the whole disk that holds the block device "major:minor", or "". */
std::string disk_folder(const std::string &device_number)
{
  std::string link = "/sys/dev/block/" + device_number;
  char *real = realpath(link.c_str(), nullptr);
  if (real == nullptr)
    return {};
  std::string folder = real;
  free(real);
  /* a partition's folder lies inside its disk's */
  if (g_file_test((folder + "/partition").c_str(), G_FILE_TEST_EXISTS))
    folder = folder.substr(0, folder.rfind('/'));
  return folder;
}

bool disk_is_removable(const std::string &disk)
{
  if (disk.empty())
    return false;
  gchar *text = nullptr;
  if (!g_file_get_contents((disk + "/removable").c_str(), &text, nullptr, nullptr))
    return false;
  const bool removable = text[0] == '1';
  g_free(text);
  return removable;
}

/* The folders below which people and their desktops mount media. */
std::vector<std::string> media_roots()
{
  return {"/media", std::string("/run/media/") + g_get_user_name(), "/mnt"};
}

bool below_media_root(const std::string &mount_point)
{
  for (const std::string &root : media_roots())
    if (mount_point.size() > root.size() + 1 && mount_point.compare(0, root.size(), root) == 0
        && mount_point[root.size()] == '/')
      return true;
  return false;
}

FolvanVfsVolumeKind guess_kind(const Mount &m, const std::string &disk)
{
  const std::string name = disk.empty() ? std::string() : disk.substr(disk.rfind('/') + 1);
  if (m.fstype == "iso9660" || m.fstype == "udf" || g_str_has_prefix(name.c_str(), "sr"))
    return FOLVAN_VFS_VOLUME_KIND_CDROM;
  if (g_str_has_prefix(name.c_str(), "mmcblk"))
    return FOLVAN_VFS_VOLUME_KIND_MEMORY_CARD;
  if (g_str_has_prefix(name.c_str(), "fd"))
    return FOLVAN_VFS_VOLUME_KIND_FLOPPY;
  if (disk.find("/usb") != std::string::npos)
    return FOLVAN_VFS_VOLUME_KIND_USBSTICK;
  /* what a person mounted below a media folder counts as removable: it is shown like one */
  return FOLVAN_VFS_VOLUME_KIND_REMOVABLE_DISK;
}

/* Newly allocated full name of udisksctl, or NULL when it is not installed. */
gchar *find_udisksctl(void) { return g_find_program_in_path("udisksctl"); }

} // namespace

/* ---- the volume ---- */

typedef struct {
  FolvanVfsVolume parent;
  int mount_id;
  FolvanVfsVolumeKind kind;
  gchar *name;
  gchar *source;
  gchar *disk; /* sysfs folder of the whole disk, or NULL */
  FolvanVfsPath *mount_point;
  gboolean ejectable;
  gboolean releasable; /* udisksctl can unmount it */
} FolvanVfsVolumeMountinfo;
typedef FolvanVfsVolumeClass FolvanVfsVolumeMountinfoClass;

G_DEFINE_TYPE(FolvanVfsVolumeMountinfo, folvan_vfs_volume_mountinfo, FOLVAN_VFS_TYPE_VOLUME)

#define MOUNTINFO_VOLUME(v) (reinterpret_cast<FolvanVfsVolumeMountinfo *>(v))

static FolvanVfsVolumeKind mi_get_kind(FolvanVfsVolume *v) { return MOUNTINFO_VOLUME(v)->kind; }
static const gchar *mi_get_name(FolvanVfsVolume *v) { return MOUNTINFO_VOLUME(v)->name; }
static FolvanVfsPath *mi_get_mount_point(FolvanVfsVolume *v)
{
  return MOUNTINFO_VOLUME(v)->mount_point;
}
static gboolean mi_is_ejectable(FolvanVfsVolume *v) { return MOUNTINFO_VOLUME(v)->ejectable; }

/* Listed means mounted; only block devices can be given back through udisksctl. */
static FolvanVfsVolumeStatus mi_get_status(FolvanVfsVolume *v)
{
  int status = FOLVAN_VFS_VOLUME_STATUS_MOUNTED | FOLVAN_VFS_VOLUME_STATUS_PRESENT;
  if (MOUNTINFO_VOLUME(v)->releasable)
    status |= FOLVAN_VFS_VOLUME_STATUS_MOUNTABLE;
  return FolvanVfsVolumeStatus(status);
}

static gboolean mi_mount(FolvanVfsVolume *, gpointer, GError **)
{
  /* a listed volume is mounted: the table lists nothing else */
  return TRUE;
}

/* Runs udisksctl with verb on device; FALSE with its message when it fails. */
static gboolean run_udisksctl(FolvanVfsVolumeMountinfo *volume, const gchar *verb,
                              const gchar *device, GError **error)
{
  folvan::CharPtr tool(find_udisksctl());
  if (!tool) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_NOSYS,
                _("Cannot release \"%s\": the udisksctl program is not installed"),
                volume->name);
    return FALSE;
  }
  if (!g_str_has_prefix(device, "/dev/")) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_PERM,
                _("Cannot release \"%s\": it is not on a storage device, only the one who "
                  "mounted it can unmount it"),
                volume->name);
    return FALSE;
  }
  const gchar *argv[] = {tool.get(), verb, "--no-user-interaction", "-b", device, nullptr};
  gchar *err_text = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, const_cast<gchar **>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL,
                    nullptr, nullptr, nullptr, &err_text, &status, error)) {
    g_free(err_text);
    return FALSE;
  }
  folvan::CharPtr message(err_text);
  if (!g_spawn_check_wait_status(status, nullptr)) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, _("Cannot release \"%s\": %s"),
                volume->name, g_strstrip(message.get()));
    return FALSE;
  }
  return TRUE;
}

static gboolean mi_unmount(FolvanVfsVolume *v, gpointer, GError **error)
{
  FolvanVfsVolumeMountinfo *volume = MOUNTINFO_VOLUME(v);
  return run_udisksctl(volume, "unmount", volume->source, error);
}

static gboolean mi_eject(FolvanVfsVolume *v, gpointer, GError **error)
{
  FolvanVfsVolumeMountinfo *volume = MOUNTINFO_VOLUME(v);
  if (!run_udisksctl(volume, "unmount", volume->source, error))
    return FALSE;
  if (volume->disk == nullptr)
    return TRUE;
  /* the whole disk goes, not just the partition */
  folvan::CharPtr base(g_path_get_basename(volume->disk));
  std::string device = std::string("/dev/") + base.get();
  return run_udisksctl(volume, "power-off", device.c_str(), error);
}

static void folvan_vfs_volume_mountinfo_finalize(GObject *object)
{
  FolvanVfsVolumeMountinfo *volume = MOUNTINFO_VOLUME(object);
  g_free(volume->name);
  g_free(volume->source);
  g_free(volume->disk);
  if (volume->mount_point != nullptr)
    folvan_vfs_path_unref(volume->mount_point);
  G_OBJECT_CLASS(folvan_vfs_volume_mountinfo_parent_class)->finalize(object);
}

static void folvan_vfs_volume_mountinfo_class_init(FolvanVfsVolumeMountinfoClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_volume_mountinfo_finalize;
  klass->get_kind = mi_get_kind;
  klass->get_name = mi_get_name;
  klass->get_status = mi_get_status;
  klass->get_mount_point = mi_get_mount_point;
  klass->is_ejectable = mi_is_ejectable;
  klass->mount = mi_mount;
  klass->unmount = mi_unmount;
  klass->eject = mi_eject;
}

static void folvan_vfs_volume_mountinfo_init(FolvanVfsVolumeMountinfo *) {}

/* New volume for a selected mount, or NULL when its folder cannot be named. */
static FolvanVfsVolume *volume_new(const Mount &m, const std::string &disk, bool removable)
{
  FolvanVfsPath *point = folvan_vfs_path_new(m.mount_point.c_str(), nullptr);
  if (point == nullptr)
    return nullptr;
  FolvanVfsVolumeMountinfo *volume =
      MOUNTINFO_VOLUME(g_object_new(FOLVAN_VFS_TYPE_VOLUME_MOUNTINFO, nullptr));
  volume->mount_id = m.id;
  volume->kind = guess_kind(m, disk);
  volume->mount_point = point;
  volume->name = folvan_vfs_path_dup_display_name(point);
  volume->source = g_strdup(m.source.c_str());
  volume->disk = disk.empty() ? nullptr : g_strdup(disk.c_str());
  volume->ejectable = removable;
  folvan::CharPtr tool(find_udisksctl());
  volume->releasable = tool && g_str_has_prefix(volume->source, "/dev/");
  return FOLVAN_VFS_VOLUME(volume);
}

/* ---- the manager ---- */

typedef struct {
  FolvanVfsVolumeManager parent;
  int table_fd;
  guint watch_id;
} FolvanVfsVolumeManagerMountinfo;
typedef FolvanVfsVolumeManagerClass FolvanVfsVolumeManagerMountinfoClass;

G_DEFINE_TYPE(FolvanVfsVolumeManagerMountinfo, folvan_vfs_volume_manager_mountinfo,
              FOLVAN_VFS_TYPE_VOLUME_MANAGER)

#define MOUNTINFO_MANAGER(m) (reinterpret_cast<FolvanVfsVolumeManagerMountinfo *>(m))

/* Brings the list in line with the table: gone mounts leave, new selected ones arrive. */
static void manager_update(FolvanVfsVolumeManagerMountinfo *self)
{
  FolvanVfsVolumeManager *manager = &self->parent;
  gchar *text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents("/proc/self/mountinfo", &text, &length, nullptr))
    return;
  const std::vector<Mount> mounts = parse_table(std::string_view(text, length));
  g_free(text);

  std::vector<FolvanVfsVolume *> gone;
  for (GList *l = manager->volumes; l != nullptr; l = l->next) {
    const int id = MOUNTINFO_VOLUME(l->data)->mount_id;
    bool listed = false;
    for (const Mount &m : mounts)
      listed = listed || m.id == id;
    if (!listed)
      gone.push_back(FOLVAN_VFS_VOLUME(l->data));
  }
  for (FolvanVfsVolume *volume : gone)
    folvan_vfs_volume_manager_remove(manager, volume);

  for (const Mount &m : mounts) {
    bool known = false;
    for (GList *l = manager->volumes; l != nullptr && !known; l = l->next)
      known = MOUNTINFO_VOLUME(l->data)->mount_id == m.id;
    if (known || m.fstype == "autofs")
      continue;
    const std::string disk = disk_folder(m.device_number);
    const bool removable = disk_is_removable(disk);
    if (!removable && !below_media_root(m.mount_point))
      continue;
    /* a system that runs from a removable disk does not list its own folders */
    if (!below_media_root(m.mount_point)
        && (m.mount_point == "/" || g_str_has_prefix(m.mount_point.c_str(), "/boot")))
      continue;
    FolvanVfsVolume *volume = volume_new(m, disk, removable);
    if (volume == nullptr)
      continue;
    folvan_vfs_volume_manager_add(manager, volume);
    g_object_unref(volume);
  }
}

static gboolean table_changed(gint, GIOCondition, gpointer data)
{
  folvan::MainLock lock;
  manager_update(MOUNTINFO_MANAGER(data));
  return G_SOURCE_CONTINUE;
}

static void folvan_vfs_volume_manager_mountinfo_finalize(GObject *object)
{
  FolvanVfsVolumeManagerMountinfo *self = MOUNTINFO_MANAGER(object);
  if (self->watch_id != 0)
    g_source_remove(self->watch_id);
  if (self->table_fd >= 0)
    close(self->table_fd);
  G_OBJECT_CLASS(folvan_vfs_volume_manager_mountinfo_parent_class)->finalize(object);
}

static void folvan_vfs_volume_manager_mountinfo_class_init(FolvanVfsVolumeManagerMountinfoClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_volume_manager_mountinfo_finalize;
}

static void folvan_vfs_volume_manager_mountinfo_init(FolvanVfsVolumeManagerMountinfo *self)
{
  self->table_fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (self->table_fd >= 0)
    self->watch_id = g_unix_fd_add(self->table_fd, GIOCondition(G_IO_PRI | G_IO_ERR),
                                   table_changed, self);
  manager_update(self);
}
