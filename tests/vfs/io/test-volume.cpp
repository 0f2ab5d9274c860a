// Volumes: icon names by kind in themes that lack some, the volume of a file, the manager's
// list and re-emitted signals around mount and unmount, the backend that finds none, and the
// mount-table backend following a real mount in a private mount namespace.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <set>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "tests/support/quintrel-test-loop.h"
#include "tests/support/quintrel-test-namespace.h"
#include "tests/support/quintrel-test.h"
#include "vfs/core/folvan-vfs.h"
#include "vfs/io/folvan-vfs-volume-mountinfo.h"
#include "vfs/io/folvan-vfs-volume-private.h"

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::ObjectPtr;
using folvan::PathPtr;

namespace
{

/* A volume whose answers the test sets, as a backend would give them. */
typedef struct {
  // The parent instance has to stay the first field: GObject lays out instances this way, and tv()
  // depends on it when it casts between the two pointer types.
  FolvanVfsVolume parent;
  FolvanVfsVolumeKind kind;
  FolvanVfsVolumeStatus status;
  // Owned by the volume and released in test_volume_finalize(); null stands for a volume with no
  // mount point.
  FolvanVfsPath *mount_point;
  gboolean fail; /* the backend refuses mount and unmount */
} TestVolume;
typedef FolvanVfsVolumeClass TestVolumeClass;
GType test_volume_get_type(void);
// The macro supplies test_volume_get_type() and the test_volume_parent_class pointer that the
// finalizer chains up through, and it expects test_volume_init() and test_volume_class_init()
// under exactly these names.
G_DEFINE_TYPE(TestVolume, test_volume, FOLVAN_VFS_TYPE_VOLUME)

TestVolume *tv(FolvanVfsVolume *v) { return reinterpret_cast<TestVolume *>(v); }
// One body serves mount, unmount and eject. It does not touch the status field, so a test volume
// reports the same status after a successful unmount as before it; the tests look at return values
// and signals instead. A caller may pass a null error, which g_set_error() ignores.
gboolean tv_op(FolvanVfsVolume *v, gpointer, GError **error)
{
  if (tv(v)->fail) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_AGAIN, "busy medium");
    return FALSE;
  }
  return TRUE;
}
void test_volume_finalize(GObject *o)
{
  if (tv(FOLVAN_VFS_VOLUME(o))->mount_point != nullptr)
    folvan_vfs_path_unref(tv(FOLVAN_VFS_VOLUME(o))->mount_point);
  // Chaining up comes last, because the parent finalizers end the object's life and the mount
  // point could not be read after them.
  G_OBJECT_CLASS(test_volume_parent_class)->finalize(o);
}
void test_volume_class_init(TestVolumeClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = test_volume_finalize;
  klass->get_kind = [](FolvanVfsVolume *v) { return tv(v)->kind; };
  klass->get_name = [](FolvanVfsVolume *) -> const gchar * { return "test"; };
  klass->get_status = [](FolvanVfsVolume *v) { return tv(v)->status; };
  // The path is handed out without a new reference, so callers must not release it and may use it
  // only as long as the volume lives.
  klass->get_mount_point = [](FolvanVfsVolume *v) { return tv(v)->mount_point; };
  klass->is_ejectable = [](FolvanVfsVolume *) -> gboolean { return FALSE; };
  klass->mount = tv_op;
  klass->unmount = tv_op;
  klass->eject = tv_op;
}
void test_volume_init(TestVolume *) {}

// Builds a volume that is mounted and present unless told otherwise. The status is an int because
// combining two enumerators with | yields an int in C++, and it is cast back when stored. The
// caller owns the returned reference, which the tests put in an ObjectPtr.
FolvanVfsVolume *test_volume_new(FolvanVfsVolumeKind kind, const std::string &mount_point = {},
                                 int status = FOLVAN_VFS_VOLUME_STATUS_MOUNTED
                                              | FOLVAN_VFS_VOLUME_STATUS_PRESENT)
{
  TestVolume *v = reinterpret_cast<TestVolume *>(g_object_new(test_volume_get_type(), nullptr));
  v->kind = kind;
  v->status = FolvanVfsVolumeStatus(status);
  // An empty string becomes a null mount point rather than a path made from "".
  v->mount_point = mount_point.empty() ? nullptr : folvan_vfs_path_new(mount_point.c_str(), nullptr);
  return FOLVAN_VFS_VOLUME(v);
}

/* A manager the tests fill by hand, as a backend does. */
typedef FolvanVfsVolumeManager TestManager;
typedef FolvanVfsVolumeManagerClass TestManagerClass;
GType test_manager_get_type(void);
// The subclass adds no fields and overrides nothing, so the tests exercise the base manager's own
// list, lookup and signal forwarding.
G_DEFINE_TYPE(TestManager, test_manager, FOLVAN_VFS_TYPE_VOLUME_MANAGER)
void test_manager_class_init(TestManagerClass *) {}
void test_manager_init(TestManager *) {}

class Volumes : public testing::Test
{
protected:
  void SetUp() override { folvan_vfs_init(); }
  void TearDown() override { folvan_vfs_shutdown(); }
};

/* A theme with exactly the names of the set (passed as the opaque theme). */
gboolean theme_has(const gchar *name, gpointer theme)
{
  // The set is not copied: the pointer must refer to a std::set<std::string> that outlives the
  // lookup.
  return static_cast<std::set<std::string> *>(theme)->count(name) != 0;
}

// Each row gives a kind, the names its theme has and the name that must be found. With
// "gnome-dev-dvd" and "gnome-dev-cdrom" present, a DVDPLUSR volume must get "gnome-dev-dvd", the
// nearer name in its chain. A USB stick must not settle for "gnome-dev-removable", although a
// memory card does; it drops to "gnome-fs-blockdev", which is returned even when the theme lacks
// it.
TEST_F(Volumes, IconNamesFallBackAlongTheKindsChains)
{
  const struct {
    FolvanVfsVolumeKind kind;
    std::set<std::string> theme;
    const char *expected;
  } cases[] = {
      {FOLVAN_VFS_VOLUME_KIND_USBSTICK, {"gnome-dev-removable-usb", "gnome-dev-harddisk-usb"},
       "gnome-dev-removable-usb"},
      {FOLVAN_VFS_VOLUME_KIND_USBSTICK, {"gnome-dev-harddisk-usb"}, "gnome-dev-harddisk-usb"},
      {FOLVAN_VFS_VOLUME_KIND_USBSTICK, {"gnome-dev-removable"}, "gnome-fs-blockdev"},
      {FOLVAN_VFS_VOLUME_KIND_DVDPLUSR, {"gnome-dev-disc-dvdr", "gnome-dev-cdrom"},
       "gnome-dev-disc-dvdr"},
      {FOLVAN_VFS_VOLUME_KIND_DVDPLUSR, {"gnome-dev-dvd", "gnome-dev-cdrom"}, "gnome-dev-dvd"},
      {FOLVAN_VFS_VOLUME_KIND_DVDRAM, {"gnome-dev-cdrom"}, "gnome-dev-cdrom"},
      {FOLVAN_VFS_VOLUME_KIND_DVDPLUSRW, {"gnome-dev-disc-dvdrw"}, "gnome-dev-disc-dvdrw"},
      {FOLVAN_VFS_VOLUME_KIND_AUDIO_CD, {"gnome-dev-cdrom"}, "gnome-dev-cdrom"},
      {FOLVAN_VFS_VOLUME_KIND_MEMORY_CARD, {"gnome-dev-removable"}, "gnome-dev-removable"},
      {FOLVAN_VFS_VOLUME_KIND_HARDDISK, {}, "gnome-fs-blockdev"},
      {FOLVAN_VFS_VOLUME_KIND_UNKNOWN, {"gnome-dev-harddisk"}, "gnome-fs-blockdev"},
  };
  for (const auto &c : cases) {
    ObjectPtr<FolvanVfsVolume> volume(test_volume_new(c.kind));
    // The table is const while the opaque theme pointer is not, so each round passes a local copy.
    std::set<std::string> theme = c.theme;
    EXPECT_STREQ(folvan_vfs_volume_lookup_icon_name_with(volume.get(), theme_has, &theme),
                 c.expected)
        << "kind " << c.kind;
  }
}

TEST_F(Volumes, KindPredicates)
{
  // Walks the enum by value, so it depends on the kinds being contiguous between these two ends.
  for (int kind = FOLVAN_VFS_VOLUME_KIND_UNKNOWN; kind <= FOLVAN_VFS_VOLUME_KIND_REMOVABLE_DISK;
       ++kind) {
    ObjectPtr<FolvanVfsVolume> volume(test_volume_new(FolvanVfsVolumeKind(kind)));
    // The disc kinds are spelled as numbers, which means that renumbering the enum or inserting a
    // kind makes this test fail until the ranges are brought up to date.
    const bool disc = (kind >= 1 && kind <= 9) || kind == 14;
    const bool removable = kind != 0 && kind != FOLVAN_VFS_VOLUME_KIND_HARDDISK;
    EXPECT_EQ(bool(folvan_vfs_volume_is_disc(volume.get())), disc) << kind;
    EXPECT_EQ(bool(folvan_vfs_volume_is_removable(volume.get())), removable) << kind;
  }
}

TEST_F(Volumes, TheDeepestMountPointHoldingAFileWins)
{
  const std::string top = qtest::make_temp_dir("media");
  // Nothing is really mounted here. The test volumes merely claim these folders, so the lookup has
  // to decide from paths and claimed mount points.
  g_mkdir((top + "/disk").c_str(), 0755);
  qtest::write_file(top + "/disk/a", "x");
  qtest::write_file(top + "/b", "x");
  ObjectPtr<FolvanVfsVolumeManager> manager(
      FOLVAN_VFS_VOLUME_MANAGER(g_object_new(test_manager_get_type(), nullptr)));
  // "/" contains every file, which makes this volume the answer whenever no deeper one matches.
  ObjectPtr<FolvanVfsVolume> root(test_volume_new(FOLVAN_VFS_VOLUME_KIND_HARDDISK, "/"));
  ObjectPtr<FolvanVfsVolume> disk(test_volume_new(FOLVAN_VFS_VOLUME_KIND_USBSTICK, top + "/disk"));
  /* listed but not mounted: never an answer */
  ObjectPtr<FolvanVfsVolume> absent(
      test_volume_new(FOLVAN_VFS_VOLUME_KIND_CDROM, top + "/disk", FOLVAN_VFS_VOLUME_STATUS_PRESENT));
  folvan_vfs_volume_manager_add(manager.get(), absent.get());
  folvan_vfs_volume_manager_add(manager.get(), disk.get());
  folvan_vfs_volume_manager_add(manager.get(), root.get()); /* the list's front: the deepest must still win */
  // Looks a file up by name and returns the manager's volume as a borrowed pointer, good for
  // comparing while the ObjectPtrs above hold the volumes. The check inside is an EXPECT because
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  auto volume_of = [&](const std::string &name) {
    PathPtr path(folvan_vfs_path_new(name.c_str(), nullptr));
    FolvanVfsInfo *info = folvan_vfs_info_new_for_path(path.get(), nullptr);
    EXPECT_NE(info, nullptr) << name;
    FolvanVfsVolume *v = folvan_vfs_volume_manager_get_volume_by_info(manager.get(), info);
    folvan_vfs_info_unref(info);
    return v;
  };
  EXPECT_EQ(volume_of(top + "/disk/a"), disk.get());
  // The mount point itself belongs to the volume mounted on it, not to the one that holds its
  // parent folder.
  EXPECT_EQ(volume_of(top + "/disk"), disk.get());
  EXPECT_EQ(volume_of(top + "/b"), root.get());

  /* two volumes on one folder: the later one in the list */
  ObjectPtr<FolvanVfsVolume> stacked(test_volume_new(FOLVAN_VFS_VOLUME_KIND_USBSTICK, top + "/disk"));
  folvan_vfs_volume_manager_add(manager.get(), stacked.get());
  // Additions go to the front, so the list now reads stacked, root, disk, absent. Of the two
  // mounted volumes on the folder, disk stands later and wins; absent stands later still but is
  // passed over because it is not mounted.
  EXPECT_EQ(volume_of(top + "/disk/a"), disk.get());
}

TEST_F(Volumes, TheManagerListsAndReemitsAroundMountAndUnmount)
{
  ObjectPtr<FolvanVfsVolumeManager> manager(
      FOLVAN_VFS_VOLUME_MANAGER(g_object_new(test_manager_get_type(), nullptr)));
  std::vector<std::string> log;
  /* every manager signal notes its own name */
  auto note_list = +[](FolvanVfsVolumeManager *m, GList *list, std::vector<std::string> *log) {
    EXPECT_EQ(g_list_length(list), 1u);
    // The invocation hint names the signal being emitted, which lets one handler serve several
    // signals. It is valid only during the emission.
    log->push_back(g_signal_name(g_signal_get_invocation_hint(m)->signal_id));
  };
  // The leading + turns the captureless lambda into a plain function pointer, the form G_CALLBACK
  // can cast; the log therefore travels as user data.
  auto note_volume = +[](FolvanVfsVolumeManager *m, FolvanVfsVolume *, std::vector<std::string> *log) {
    log->push_back(g_signal_name(g_signal_get_invocation_hint(m)->signal_id));
  };
  for (const char *signal : {"volumes-added", "volumes-removed"})
    g_signal_connect(manager.get(), signal, G_CALLBACK(note_list), &log);
  for (const char *signal : {"volume-mounted", "volume-pre-unmount", "volume-unmounted"})
    g_signal_connect(manager.get(), signal, G_CALLBACK(note_volume), &log);

  ObjectPtr<FolvanVfsVolume> volume(test_volume_new(FOLVAN_VFS_VOLUME_KIND_USBSTICK, "/"));
  // The handlers are connected before this call, so the log also catches the "volumes-added" it
  // emits.
  folvan_vfs_volume_manager_add(manager.get(), volume.get());
  EXPECT_EQ(g_list_length(folvan_vfs_volume_manager_get_volumes(manager.get())), 1u);

  /* the busy cursor frames each backend call on the window given */
  static std::vector<std::pair<gpointer, bool>> busy;
  // The vector is static because a hook that is a plain function pointer cannot capture a local.
  // Static data survives a repeated run of the test in the same process, hence the clearing.
  busy.clear();
  FolvanVfsVolumeHooks hooks = {nullptr, [](gpointer w, gboolean b) { busy.push_back({w, bool(b)}); }};
  folvan_vfs_volume_set_hooks(&hooks);
  // Only the address matters: it is an opaque token that must come back unchanged in the hook.
  int window = 0;
  EXPECT_TRUE(folvan_vfs_volume_mount(volume.get(), &window, nullptr));
  EXPECT_TRUE(folvan_vfs_volume_unmount(volume.get(), nullptr, nullptr));
  tv(volume.get())->fail = TRUE;
  ErrorPtr err;
  // From here the backend refuses. The eject must pass the backend's own error through, and the
  // mount after it must fail quietly when given no place for an error.
  EXPECT_FALSE(folvan_vfs_volume_eject(volume.get(), nullptr, err.out()));
  ASSERT_TRUE(err);
  EXPECT_TRUE(g_error_matches(err.get(), G_FILE_ERROR, G_FILE_ERROR_AGAIN));
  EXPECT_FALSE(folvan_vfs_volume_mount(volume.get(), nullptr, nullptr));
  // The hooks are global while the struct is a local, so they are taken down before the test ends.
  folvan_vfs_volume_set_hooks(nullptr);
  // Four operations ran, but only the first was given a window. One true and false pair is
  // therefore all that may be recorded; a null window must not reach the hook.
  const std::vector<std::pair<gpointer, bool>> framed = {{&window, true}, {&window, false}};
  EXPECT_EQ(busy, framed);

  /* a failed eject has announced "pre-unmount" and nothing after it */
  folvan_vfs_volume_manager_remove(manager.get(), volume.get());
  EXPECT_EQ(g_list_length(folvan_vfs_volume_manager_get_volumes(manager.get())), 0u);
  // In order: the add, the successful mount, two signals from the successful unmount, one from the
  // failed eject, and the removal. The failed mount contributes nothing.
  const std::vector<std::string> expected = {"volumes-added",      "volume-mounted",
                                             "volume-pre-unmount", "volume-unmounted",
                                             "volume-pre-unmount", "volumes-removed"};
  EXPECT_EQ(log, expected);
  /* a removed volume's signals no longer reach the manager */
  tv(volume.get())->fail = FALSE;
  EXPECT_TRUE(folvan_vfs_volume_mount(volume.get(), nullptr, nullptr));
  EXPECT_EQ(log.size(), expected.size());
}

TEST_F(Volumes, TheNoneBackendListsNothing)
{
  g_setenv("QUINTREL_VOLUME_MANAGER", "none", TRUE);
  ObjectPtr<FolvanVfsVolumeManager> manager(folvan_vfs_volume_manager_get_default());
  // The variable is needed just while the manager is created, and clearing it at once keeps the
  // choice from leaking into other tests.
  g_unsetenv("QUINTREL_VOLUME_MANAGER");
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(manager.get()), "FolvanVfsVolumeManagerNone");
  EXPECT_EQ(folvan_vfs_volume_manager_get_volumes(manager.get()), nullptr);
  PathPtr home(folvan_vfs_path_get_for_home());
  FolvanVfsInfo *info = folvan_vfs_info_new_for_path(home.get(), nullptr);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(folvan_vfs_volume_manager_get_volume_by_info(manager.get(), info), nullptr);
  folvan_vfs_info_unref(info);
  /* one manager per process while it is referenced */
  ObjectPtr<FolvanVfsVolumeManager> again(folvan_vfs_volume_manager_get_default());
  // The variable is gone by now, so the same pointer shows that the living manager was handed out
  // again without a new choice of backend.
  EXPECT_EQ(again.get(), manager.get());
}

/* Mount points of the volumes a mount-table manager lists. */
std::set<std::string> listed(FolvanVfsVolumeManager *manager)
{
  // A set makes the result independent of list order. The mount point is borrowed from the volume,
  // while the duplicated string is ours and is freed by CharPtr.
  std::set<std::string> points;
  for (GList *l = folvan_vfs_volume_manager_get_volumes(manager); l != nullptr; l = l->next) {
    CharPtr s(folvan_vfs_path_dup_string(folvan_vfs_volume_get_mount_point(FOLVAN_VFS_VOLUME(l->data))));
    points.insert(s.get());
  }
  return points;
}

TEST_F(Volumes, TheMountTableBackendFollowsAMediaMount)
{
  std::string reason;
  // Only kInside goes on to the mounts below. GTEST_SKIP() returns from the test, so the first
  // case does not fall through into the second.
  switch (qtest::in_private_mount_namespace(&reason)) {
  case qtest::MountNamespace::kUnavailable:
    GTEST_SKIP() << reason;
  case qtest::MountNamespace::kRan:
    return;
  case qtest::MountNamespace::kInside:
    break;
  }
  /* a fixture /media of our own, and a mount that no rule selects */
  const std::string elsewhere = qtest::make_temp_dir("elsewhere");
  // Both mounts are made before the manager exists, so they belong to the table it first reads and
  // not to the changes it announces later.
  for (const std::string &cmd : {std::string("mount -t tmpfs -o size=1m fixture /media"),
                                 "mount -t tmpfs -o size=1m other " + elsewhere})
    ASSERT_EQ(qtest::run({"sh", "-c", cmd}).status, 0) << cmd;
  // Created by type, not through the default manager, so the environment has no say in which
  // backend is tested.
  ObjectPtr<FolvanVfsVolumeManager> manager(FOLVAN_VFS_VOLUME_MANAGER(
      g_object_new(FOLVAN_VFS_TYPE_VOLUME_MANAGER_MOUNTINFO, nullptr)));
  EXPECT_EQ(listed(manager.get()).count("/media"), 0u) << "a media folder itself is no volume";
  std::vector<std::string> added, removed;
  auto record = +[](FolvanVfsVolumeManager *, GList *list, std::vector<std::string> *log) {
    for (GList *l = list; l != nullptr; l = l->next) {
      CharPtr s(folvan_vfs_path_dup_string(folvan_vfs_volume_get_mount_point(FOLVAN_VFS_VOLUME(l->data))));
      log->push_back(s.get());
    }
  };
  g_signal_connect(manager.get(), "volumes-added", G_CALLBACK(record), &added);
  g_signal_connect(manager.get(), "volumes-removed", G_CALLBACK(record), &removed);

  /* another program mounts a stick whose folder's name needs the table's escapes */
  const std::string stick = "/media/my stick";
  ASSERT_EQ(g_mkdir(stick.c_str(), 0755), 0);
  // The arguments go to mount without a shell, so the space in the folder's name needs no quoting.
  // The kernel's mount table writes that space as \040, and the backend must turn it back.
  ASSERT_EQ(qtest::run({"mount", "-t", "tmpfs", "-o", "size=1m", "stick", stick}).status, 0);
  // The change is noticed through the main loop, so the test has to run the loop until the signal
  // arrives.
  ASSERT_TRUE(qtest::spin_until([&] { return !added.empty(); }));
  // Comparing the whole vector also catches a volume that is announced twice.
  EXPECT_EQ(added, std::vector<std::string>{stick});
  EXPECT_EQ(listed(manager.get()).count(elsewhere), 0u);

  // Borrowed from the manager's list, so it is used only while the stick is still mounted. The
  // name check that follows confirms that the first entry is the stick.
  FolvanVfsVolume *volume = FOLVAN_VFS_VOLUME(folvan_vfs_volume_manager_get_volumes(manager.get())->data);
  EXPECT_STREQ(folvan_vfs_volume_get_name(volume), "my stick");
  EXPECT_TRUE(folvan_vfs_volume_is_mounted(volume));
  EXPECT_TRUE(folvan_vfs_volume_is_present(volume));
  EXPECT_TRUE(folvan_vfs_volume_is_removable(volume)) << "shown with the media";
  EXPECT_FALSE(folvan_vfs_volume_is_ejectable(volume)) << "no removable disk under it";
  EXPECT_FALSE(folvan_vfs_volume_is_mountable(volume)) << "not a device udisksctl can release";
  qtest::write_file(stick + "/file", "x");
  PathPtr file(folvan_vfs_path_new((stick + "/file").c_str(), nullptr));
  FolvanVfsInfo *info = folvan_vfs_info_new_for_path(file.get(), nullptr);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(folvan_vfs_volume_manager_get_volume_by_info(manager.get(), info), volume);
  folvan_vfs_info_unref(info);
  /* no device to hand to udisksctl (or no udisksctl): refused with a message, still listed */
  ErrorPtr err;
  EXPECT_FALSE(folvan_vfs_volume_unmount(volume, nullptr, err.out()));
  ASSERT_TRUE(err);
  EXPECT_NE(std::string(err->message).find("my stick"), std::string::npos) << err->message;

  // Unmounted from outside, as the mount was, so the removal must be found in the mount table and
  // not through the volume's own unmount.
  ASSERT_EQ(qtest::run({"umount", stick}).status, 0);
  ASSERT_TRUE(qtest::spin_until([&] { return !removed.empty(); }));
  EXPECT_EQ(removed, std::vector<std::string>{stick});
  EXPECT_EQ(listed(manager.get()).count(stick), 0u);
}

} // namespace
