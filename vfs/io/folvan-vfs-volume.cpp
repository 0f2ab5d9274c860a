// The abstract volume: queries through the backend's slots, and mount, unmount and eject
// framed by the busy cursor and the signals that tell the rest of the program.

#include "vfs/io/folvan-vfs-volume.h"

#include "vfs/io/folvan-vfs-volume-private.h"

namespace {

enum { CHANGED, MOUNTED, PRE_UNMOUNT, UNMOUNTED, LAST_SIGNAL };
// Filled in by class_init, which GObject runs before the first instance exists, so the ids are
// valid wherever a volume is at hand.
guint volume_signals[LAST_SIGNAL];

// Both hooks may be NULL at any time, so each use copes with that: the busy cursor is skipped, and
// an icon lookup takes the first name of its chain.
FolvanVfsVolumeHooks g_hooks = {nullptr, nullptr};

/* Fallback chains of icon names by kind, tried in order; kBlockdev is the last resort. */
constexpr const char *kBlockdev = "gnome-fs-blockdev";
// Expands to three initialisers, so each use takes three of the places in IconChain::names.
#define DVDROM "gnome-dev-disc-dvdrom", "gnome-dev-dvd", "gnome-dev-cdrom"
struct IconChain {
  FolvanVfsVolumeKind kind;
  // Places without an initialiser are zero, which ends the list. The longest chain, DVDPLUSR, has
  // 2 names of its own plus 3 from DVDROM, so 5 of 6 places are used; a sixth name would leave no
  // terminator and the lookup would run past the array.
  const char *names[6]; /* NULL-terminated */
};
// Names go from the most specific to the most general, since the first match wins. A kind without
// a row here gets kBlockdev.
constexpr IconChain kIconChains[] = {
    {FOLVAN_VFS_VOLUME_KIND_CDROM, {"gnome-dev-cdrom"}},
    {FOLVAN_VFS_VOLUME_KIND_CDR, {"gnome-dev-disc-cdr", "gnome-dev-cdrom"}},
    {FOLVAN_VFS_VOLUME_KIND_CDRW, {"gnome-dev-disc-cdrw", "gnome-dev-cdrom"}},
    {FOLVAN_VFS_VOLUME_KIND_DVDROM, {DVDROM}},
    {FOLVAN_VFS_VOLUME_KIND_DVDRAM, {"gnome-dev-disc-dvdram", DVDROM}},
    {FOLVAN_VFS_VOLUME_KIND_DVDR, {"gnome-dev-disc-dvdr", DVDROM}},
    {FOLVAN_VFS_VOLUME_KIND_DVDPLUSR, {"gnome-dev-disc-dvdr-plus", "gnome-dev-disc-dvdr", DVDROM}},
    {FOLVAN_VFS_VOLUME_KIND_DVDRW, {"gnome-dev-disc-dvdrw", DVDROM}},
    {FOLVAN_VFS_VOLUME_KIND_DVDPLUSRW, {"gnome-dev-disc-dvdrw", DVDROM}},
    {FOLVAN_VFS_VOLUME_KIND_FLOPPY, {"gnome-dev-floppy"}},
    {FOLVAN_VFS_VOLUME_KIND_HARDDISK, {"gnome-dev-harddisk"}},
    {FOLVAN_VFS_VOLUME_KIND_USBSTICK, {"gnome-dev-removable-usb", "gnome-dev-harddisk-usb"}},
    {FOLVAN_VFS_VOLUME_KIND_AUDIO_PLAYER, {"gnome-dev-ipod"}},
    {FOLVAN_VFS_VOLUME_KIND_AUDIO_CD, {"gnome-dev-cdrom-audio", "gnome-dev-cdrom"}},
    {FOLVAN_VFS_VOLUME_KIND_MEMORY_CARD, {"gnome-dev-removable"}},
    {FOLVAN_VFS_VOLUME_KIND_REMOVABLE_DISK, {"gnome-dev-removable"}},
};
#undef DVDROM

/* The watch cursor for the length of a backend call, when the display side can show it. */
class BusyCursor
{
public:
  explicit BusyCursor(gpointer window) : window_(window)
  {
    if (window_ != nullptr && g_hooks.set_busy != nullptr)
      g_hooks.set_busy(window_, TRUE);
  }
  // Runs on leaving the scope, so the cursor is taken back whether the backend call succeeded or
  // failed.
  ~BusyCursor()
  {
    if (window_ != nullptr && g_hooks.set_busy != nullptr)
      g_hooks.set_busy(window_, FALSE);
  }
  // A copy would remove the cursor a second time when it is destroyed, perhaps while the call is
  // still running.
  BusyCursor(const BusyCursor &) = delete;
  BusyCursor &operator=(const BusyCursor &) = delete;

private:
  gpointer window_;
};

} // namespace

G_DEFINE_ABSTRACT_TYPE(FolvanVfsVolume, folvan_vfs_volume, G_TYPE_OBJECT)

static void folvan_vfs_volume_class_init(FolvanVfsVolumeClass *klass)
{
  // Each offset ties a signal to the member of the class struct that a subclass may set; with
  // G_SIGNAL_RUN_FIRST that handler runs before the ones connected to the instance.
  const struct {
    int id;
    const char *name;
    glong offset;
  } signals[] = {
      {CHANGED, "changed", G_STRUCT_OFFSET(FolvanVfsVolumeClass, changed)},
      {MOUNTED, "mounted", G_STRUCT_OFFSET(FolvanVfsVolumeClass, mounted)},
      {PRE_UNMOUNT, "pre-unmount", G_STRUCT_OFFSET(FolvanVfsVolumeClass, pre_unmount)},
      {UNMOUNTED, "unmounted", G_STRUCT_OFFSET(FolvanVfsVolumeClass, unmounted)},
  };
  for (const auto &s : signals)
    volume_signals[s.id] =
        g_signal_new(s.name, G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_FIRST, s.offset, nullptr,
                     nullptr, g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

static void folvan_vfs_volume_init(FolvanVfsVolume *) {}

void folvan_vfs_volume_set_hooks(const FolvanVfsVolumeHooks *hooks)
{
  g_hooks = hooks != nullptr ? *hooks : FolvanVfsVolumeHooks{nullptr, nullptr};
}

FolvanVfsVolumeKind folvan_vfs_volume_get_kind(FolvanVfsVolume *volume)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), FOLVAN_VFS_VOLUME_KIND_UNKNOWN);
  return FOLVAN_VFS_VOLUME_GET_CLASS(volume)->get_kind(volume);
}

const gchar *folvan_vfs_volume_get_name(FolvanVfsVolume *volume)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), nullptr);
  return FOLVAN_VFS_VOLUME_GET_CLASS(volume)->get_name(volume);
}

FolvanVfsVolumeStatus folvan_vfs_volume_get_status(FolvanVfsVolume *volume)
{
  // Zero has no status bit set, so it reads as not mounted, not present and not mountable.
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), FolvanVfsVolumeStatus(0));
  return FOLVAN_VFS_VOLUME_GET_CLASS(volume)->get_status(volume);
}

FolvanVfsPath *folvan_vfs_volume_get_mount_point(FolvanVfsVolume *volume)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), nullptr);
  return FOLVAN_VFS_VOLUME_GET_CLASS(volume)->get_mount_point(volume);
}

gboolean folvan_vfs_volume_is_ejectable(FolvanVfsVolume *volume)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), FALSE);
  return FOLVAN_VFS_VOLUME_GET_CLASS(volume)->is_ejectable(volume);
}

gboolean folvan_vfs_volume_is_mounted(FolvanVfsVolume *volume)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), FALSE);
  // The status is a set of bits, so one is masked out and compared with zero to give a plain TRUE
  // or FALSE.
  return (folvan_vfs_volume_get_status(volume) & FOLVAN_VFS_VOLUME_STATUS_MOUNTED) != 0;
}

gboolean folvan_vfs_volume_is_present(FolvanVfsVolume *volume)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), FALSE);
  return (folvan_vfs_volume_get_status(volume) & FOLVAN_VFS_VOLUME_STATUS_PRESENT) != 0;
}

gboolean folvan_vfs_volume_is_mountable(FolvanVfsVolume *volume)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), FALSE);
  return (folvan_vfs_volume_get_status(volume) & FOLVAN_VFS_VOLUME_STATUS_MOUNTABLE) != 0;
}

gboolean folvan_vfs_volume_is_disc(FolvanVfsVolume *volume)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), FALSE);
  const FolvanVfsVolumeKind kind = folvan_vfs_volume_get_kind(volume);
  // Depends on the order of the enum: a disc kind added outside CDROM to DVDPLUSRW is missed
  // unless it is named here, as AUDIO_CD is.
  return (kind >= FOLVAN_VFS_VOLUME_KIND_CDROM && kind <= FOLVAN_VFS_VOLUME_KIND_DVDPLUSRW)
         || kind == FOLVAN_VFS_VOLUME_KIND_AUDIO_CD;
}

gboolean folvan_vfs_volume_is_removable(FolvanVfsVolume *volume)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), FALSE);
  const FolvanVfsVolumeKind kind = folvan_vfs_volume_get_kind(volume);
  // Also bound to the enum order: the gap between FLOPPY and USBSTICK keeps HARDDISK out, and a
  // kind added in that gap or after REMOVABLE_DISK would count as fixed.
  return (kind >= FOLVAN_VFS_VOLUME_KIND_CDROM && kind <= FOLVAN_VFS_VOLUME_KIND_FLOPPY)
         || (kind >= FOLVAN_VFS_VOLUME_KIND_USBSTICK
             && kind <= FOLVAN_VFS_VOLUME_KIND_REMOVABLE_DISK);
}

const gchar *folvan_vfs_volume_lookup_icon_name_with(FolvanVfsVolume *volume,
                                                     FolvanVfsIconTest has_icon,
                                                     gpointer user_data)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), nullptr);
  FolvanVfsVolumeClass *klass = FOLVAN_VFS_VOLUME_GET_CLASS(volume);
  if (klass->lookup_icon_name != nullptr) {
    const gchar *name = klass->lookup_icon_name(volume, has_icon, user_data);
    // NULL from the backend means it has no icon of its own, and the chain for the kind decides. A
    // name it does return is used without asking has_icon again.
    if (name != nullptr)
      return name;
  }
  const FolvanVfsVolumeKind kind = folvan_vfs_volume_get_kind(volume);
  // For a DVDPLUSR volume and a theme that has only "gnome-dev-cdrom" of these names, four are
  // refused and the fifth is returned. With no test at all the result is
  // "gnome-dev-disc-dvdr-plus".
  for (const IconChain &chain : kIconChains)
    if (chain.kind == kind)
      for (const char *const *name = chain.names; *name != nullptr; ++name)
        if (has_icon == nullptr || has_icon(*name, user_data))
          return *name;
  // Returned without asking has_icon, so a valid volume always gets a name, though the theme may
  // lack it.
  return kBlockdev;
}

const gchar *folvan_vfs_volume_lookup_icon_name(FolvanVfsVolume *volume, gpointer icon_theme)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), nullptr);
  g_return_val_if_fail(icon_theme != nullptr, nullptr);
  return folvan_vfs_volume_lookup_icon_name_with(volume, g_hooks.has_icon, icon_theme);
}

gboolean folvan_vfs_volume_mount(FolvanVfsVolume *volume, gpointer window, GError **error)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), FALSE);
  // GError convention: an error already set must not be written over. A failed check here returns
  // FALSE without setting error, so callers cannot count on one being there.
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);
  gboolean ok;
  {
    // The inner block ends the busy cursor before "mounted" goes out, so handlers do not run under
    // it.
    BusyCursor busy(window);
    ok = FOLVAN_VFS_VOLUME_GET_CLASS(volume)->mount(volume, window, error);
  }
  if (ok)
    g_signal_emit(volume, volume_signals[MOUNTED], 0);
  return ok;
}

/* Unmount and eject: "pre-unmount" lets holders of the medium's files let go first. */
static gboolean release(FolvanVfsVolume *volume, gpointer window, GError **error,
                        gboolean (*FolvanVfsVolumeClass::*op)(FolvanVfsVolume *, gpointer,
                                                              GError **))
{
  // Emission is synchronous: all handlers have returned before the backend is called. If the
  // backend then fails, no further signal follows from here, so a handler must not take
  // "pre-unmount" as proof that the volume went away.
  g_signal_emit(volume, volume_signals[PRE_UNMOUNT], 0);
  gboolean ok;
  {
    BusyCursor busy(window);
    // op names a slot, not a function; the function is read from the class of this very volume, so
    // one body serves both operations for every backend.
    ok = (FOLVAN_VFS_VOLUME_GET_CLASS(volume)->*op)(volume, window, error);
  }
  // A successful eject also ends in "unmounted"; there is no separate signal for it.
  if (ok)
    g_signal_emit(volume, volume_signals[UNMOUNTED], 0);
  return ok;
}

gboolean folvan_vfs_volume_unmount(FolvanVfsVolume *volume, gpointer window, GError **error)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);
  return release(volume, window, error, &FolvanVfsVolumeClass::unmount);
}

gboolean folvan_vfs_volume_eject(FolvanVfsVolume *volume, gpointer window, GError **error)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_VOLUME(volume), FALSE);
  g_return_val_if_fail(error == nullptr || *error == nullptr, FALSE);
  // Does not consult is_ejectable; refusing a volume that cannot be ejected is left to the
  // backend, through its return value and error.
  return release(volume, window, error, &FolvanVfsVolumeClass::eject);
}

void _folvan_vfs_volume_changed(FolvanVfsVolume *volume)
{
  g_return_if_fail(FOLVAN_VFS_IS_VOLUME(volume));
  g_signal_emit(volume, volume_signals[CHANGED], 0);
}
