// Registration of the VFS enumerations and flag sets with the type system.

#include "vfs/core/folvan-vfs-enum-types.h"

namespace {

// Registers an enumeration on the first call and returns its GType from then on. The array is a
// template argument, so it must have static storage duration, and GLib needs that too: it keeps
// the pointer to the entries instead of copying them. The caller supplies once, a slot that starts
// at 0 and belongs to one type.
template <const GEnumValue *Values> GType register_enum(const gchar *name, gsize *once)
{
  // g_once_init_enter lets one thread through and holds the others until g_once_init_leave stores
  // the nonzero type id, so threads that ask at the same moment cannot register the name twice.
  if (g_once_init_enter(once))
    g_once_init_leave(once, g_enum_register_static(name, Values));
  return *once;
}

// Same scheme as register_enum, for values that combine as bits. The GFlagsValue parameter makes
// the compiler reject an enumeration's array here.
template <const GFlagsValue *Values> GType register_flags(const gchar *name, gsize *once)
{
  // After the first registration this test is a cheap read of a slot that is already set, so
  // callers need not cache the result.
  if (g_once_init_enter(once))
    g_once_init_leave(once, g_flags_register_static(name, Values));
  return *once;
}

// The numbers follow the file-type bits of a mode and so have gaps: g_enum_get_value finds nothing
// for 3 or 5. The closing entry ends the table by its null name, here and in the tables below;
// without it GLib would read past the end of the array.
constexpr GEnumValue file_type_values[] = {
    {FOLVAN_VFS_FILE_TYPE_UNKNOWN, "FOLVAN_VFS_FILE_TYPE_UNKNOWN", "unknown"},
    {FOLVAN_VFS_FILE_TYPE_FIFO, "FOLVAN_VFS_FILE_TYPE_FIFO", "fifo"},
    {FOLVAN_VFS_FILE_TYPE_CHARDEV, "FOLVAN_VFS_FILE_TYPE_CHARDEV", "chardev"},
    {FOLVAN_VFS_FILE_TYPE_DIRECTORY, "FOLVAN_VFS_FILE_TYPE_DIRECTORY", "directory"},
    {FOLVAN_VFS_FILE_TYPE_BLOCKDEV, "FOLVAN_VFS_FILE_TYPE_BLOCKDEV", "blockdev"},
    {FOLVAN_VFS_FILE_TYPE_REGULAR, "FOLVAN_VFS_FILE_TYPE_REGULAR", "regular"},
    {FOLVAN_VFS_FILE_TYPE_SYMLINK, "FOLVAN_VFS_FILE_TYPE_SYMLINK", "symlink"},
    {FOLVAN_VFS_FILE_TYPE_SOCKET, "FOLVAN_VFS_FILE_TYPE_SOCKET", "socket"},
    {FOLVAN_VFS_FILE_TYPE_DOOR, "FOLVAN_VFS_FILE_TYPE_DOOR", "door"},
    {FOLVAN_VFS_FILE_TYPE_PORT, "FOLVAN_VFS_FILE_TYPE_PORT", "port"},
    {0, nullptr, nullptr},
};

// The combined masks stand before their single bits because g_flags_get_first_value returns the
// first entry whose bits are all set. For 0755 (0x1ED) it finds usr-all (0x1C0); the remaining
// 0x2D then gives grp-read, grp-exec, oth-read and oth-exec in turn. With usr-read listed earlier,
// usr-all would not be chosen.
constexpr GFlagsValue file_mode_values[] = {
    {FOLVAN_VFS_FILE_MODE_SUID, "FOLVAN_VFS_FILE_MODE_SUID", "suid"},
    {FOLVAN_VFS_FILE_MODE_SGID, "FOLVAN_VFS_FILE_MODE_SGID", "sgid"},
    {FOLVAN_VFS_FILE_MODE_STICKY, "FOLVAN_VFS_FILE_MODE_STICKY", "sticky"},
    {FOLVAN_VFS_FILE_MODE_USR_ALL, "FOLVAN_VFS_FILE_MODE_USR_ALL", "usr-all"},
    {FOLVAN_VFS_FILE_MODE_USR_READ, "FOLVAN_VFS_FILE_MODE_USR_READ", "usr-read"},
    {FOLVAN_VFS_FILE_MODE_USR_WRITE, "FOLVAN_VFS_FILE_MODE_USR_WRITE", "usr-write"},
    {FOLVAN_VFS_FILE_MODE_USR_EXEC, "FOLVAN_VFS_FILE_MODE_USR_EXEC", "usr-exec"},
    {FOLVAN_VFS_FILE_MODE_GRP_ALL, "FOLVAN_VFS_FILE_MODE_GRP_ALL", "grp-all"},
    {FOLVAN_VFS_FILE_MODE_GRP_READ, "FOLVAN_VFS_FILE_MODE_GRP_READ", "grp-read"},
    {FOLVAN_VFS_FILE_MODE_GRP_WRITE, "FOLVAN_VFS_FILE_MODE_GRP_WRITE", "grp-write"},
    {FOLVAN_VFS_FILE_MODE_GRP_EXEC, "FOLVAN_VFS_FILE_MODE_GRP_EXEC", "grp-exec"},
    {FOLVAN_VFS_FILE_MODE_OTH_ALL, "FOLVAN_VFS_FILE_MODE_OTH_ALL", "oth-all"},
    {FOLVAN_VFS_FILE_MODE_OTH_READ, "FOLVAN_VFS_FILE_MODE_OTH_READ", "oth-read"},
    {FOLVAN_VFS_FILE_MODE_OTH_WRITE, "FOLVAN_VFS_FILE_MODE_OTH_WRITE", "oth-write"},
    {FOLVAN_VFS_FILE_MODE_OTH_EXEC, "FOLVAN_VFS_FILE_MODE_OTH_EXEC", "oth-exec"},
    {0, nullptr, nullptr},
};

// The none entry matches only the value 0. The other bits add up to 0x1F, which becomes the mask
// of the flags class; a GParamSpecFlags property of this type clears bits outside it,
// FOLVAN_VFS_FILE_FLAGS_QUICK (0x20) among them.
constexpr GFlagsValue file_flags_values[] = {
    {FOLVAN_VFS_FILE_FLAGS_NONE, "FOLVAN_VFS_FILE_FLAGS_NONE", "none"},
    {FOLVAN_VFS_FILE_FLAGS_SYMLINK, "FOLVAN_VFS_FILE_FLAGS_SYMLINK", "symlink"},
    {FOLVAN_VFS_FILE_FLAGS_EXECUTABLE, "FOLVAN_VFS_FILE_FLAGS_EXECUTABLE", "executable"},
    {FOLVAN_VFS_FILE_FLAGS_HIDDEN, "FOLVAN_VFS_FILE_FLAGS_HIDDEN", "hidden"},
    {FOLVAN_VFS_FILE_FLAGS_READABLE, "FOLVAN_VFS_FILE_FLAGS_READABLE", "readable"},
    {FOLVAN_VFS_FILE_FLAGS_WRITABLE, "FOLVAN_VFS_FILE_FLAGS_WRITABLE", "writable"},
    {0, nullptr, nullptr},
};

// The kinds exclude each other, hence an enumeration and not flags. Nicks are what
// g_enum_get_value_by_nick compares, so changing one breaks text that uses the old nick.
constexpr GEnumValue volume_kind_values[] = {
    {FOLVAN_VFS_VOLUME_KIND_UNKNOWN, "FOLVAN_VFS_VOLUME_KIND_UNKNOWN", "unknown"},
    {FOLVAN_VFS_VOLUME_KIND_CDROM, "FOLVAN_VFS_VOLUME_KIND_CDROM", "cdrom"},
    {FOLVAN_VFS_VOLUME_KIND_CDR, "FOLVAN_VFS_VOLUME_KIND_CDR", "cdr"},
    {FOLVAN_VFS_VOLUME_KIND_CDRW, "FOLVAN_VFS_VOLUME_KIND_CDRW", "cdrw"},
    {FOLVAN_VFS_VOLUME_KIND_DVDROM, "FOLVAN_VFS_VOLUME_KIND_DVDROM", "dvdrom"},
    {FOLVAN_VFS_VOLUME_KIND_DVDRAM, "FOLVAN_VFS_VOLUME_KIND_DVDRAM", "dvdram"},
    {FOLVAN_VFS_VOLUME_KIND_DVDR, "FOLVAN_VFS_VOLUME_KIND_DVDR", "dvdr"},
    {FOLVAN_VFS_VOLUME_KIND_DVDRW, "FOLVAN_VFS_VOLUME_KIND_DVDRW", "dvdrw"},
    {FOLVAN_VFS_VOLUME_KIND_DVDPLUSR, "FOLVAN_VFS_VOLUME_KIND_DVDPLUSR", "dvdplusr"},
    {FOLVAN_VFS_VOLUME_KIND_DVDPLUSRW, "FOLVAN_VFS_VOLUME_KIND_DVDPLUSRW", "dvdplusrw"},
    {FOLVAN_VFS_VOLUME_KIND_FLOPPY, "FOLVAN_VFS_VOLUME_KIND_FLOPPY", "floppy"},
    {FOLVAN_VFS_VOLUME_KIND_HARDDISK, "FOLVAN_VFS_VOLUME_KIND_HARDDISK", "harddisk"},
    {FOLVAN_VFS_VOLUME_KIND_USBSTICK, "FOLVAN_VFS_VOLUME_KIND_USBSTICK", "usbstick"},
    {FOLVAN_VFS_VOLUME_KIND_AUDIO_PLAYER, "FOLVAN_VFS_VOLUME_KIND_AUDIO_PLAYER", "audio-player"},
    {FOLVAN_VFS_VOLUME_KIND_AUDIO_CD, "FOLVAN_VFS_VOLUME_KIND_AUDIO_CD", "audio-cd"},
    {FOLVAN_VFS_VOLUME_KIND_MEMORY_CARD, "FOLVAN_VFS_VOLUME_KIND_MEMORY_CARD", "memory-card"},
    {FOLVAN_VFS_VOLUME_KIND_REMOVABLE_DISK, "FOLVAN_VFS_VOLUME_KIND_REMOVABLE_DISK",
     "removable-disk"},
    {0, nullptr, nullptr},
};

// There is no entry for 0, so a volume with none of these bits set has a valid value but no name
// to look up.
constexpr GFlagsValue volume_status_values[] = {
    {FOLVAN_VFS_VOLUME_STATUS_MOUNTED, "FOLVAN_VFS_VOLUME_STATUS_MOUNTED", "mounted"},
    {FOLVAN_VFS_VOLUME_STATUS_PRESENT, "FOLVAN_VFS_VOLUME_STATUS_PRESENT", "present"},
    {FOLVAN_VFS_VOLUME_STATUS_MOUNTABLE, "FOLVAN_VFS_VOLUME_STATUS_MOUNTABLE", "mountable"},
    {0, nullptr, nullptr},
};

// The included header declares no constants for these events, so the numbers must be kept equal to
// FolvanVfsMonitorEvent by hand. "changed" has the value 0 just like the closing entry; GLib stops
// at the null name, not at the value.
constexpr GEnumValue monitor_event_values[] = {
    {0, "FOLVAN_VFS_MONITOR_EVENT_CHANGED", "changed"},
    {1, "FOLVAN_VFS_MONITOR_EVENT_CREATED", "created"},
    {2, "FOLVAN_VFS_MONITOR_EVENT_DELETED", "deleted"},
    {0, nullptr, nullptr},
};

// One bit per answer, so that several can be offered in one value: yes, no and cancel together are
// 0x01 | 0x04 | 0x08 = 0x0D.
constexpr GFlagsValue job_response_values[] = {
    {FOLVAN_VFS_JOB_RESPONSE_YES, "FOLVAN_VFS_JOB_RESPONSE_YES", "yes"},
    {FOLVAN_VFS_JOB_RESPONSE_YES_ALL, "FOLVAN_VFS_JOB_RESPONSE_YES_ALL", "yes-all"},
    {FOLVAN_VFS_JOB_RESPONSE_NO, "FOLVAN_VFS_JOB_RESPONSE_NO", "no"},
    {FOLVAN_VFS_JOB_RESPONSE_CANCEL, "FOLVAN_VFS_JOB_RESPONSE_CANCEL", "cancel"},
    {FOLVAN_VFS_JOB_RESPONSE_NO_ALL, "FOLVAN_VFS_JOB_RESPONSE_NO_ALL", "no-all"},
    {FOLVAN_VFS_JOB_RESPONSE_RETRY, "FOLVAN_VFS_JOB_RESPONSE_RETRY", "retry"},
    {0, nullptr, nullptr},
};

constexpr GFlagsValue deep_count_flags_values[] = {
    {FOLVAN_VFS_DEEP_COUNT_FLAGS_NONE, "FOLVAN_VFS_DEEP_COUNT_FLAGS_NONE", "none"},
    {FOLVAN_VFS_DEEP_COUNT_FLAGS_FOLLOW_SYMLINKS, "FOLVAN_VFS_DEEP_COUNT_FLAGS_FOLLOW_SYMLINKS",
     "follow-symlinks"},
    {0, nullptr, nullptr},
};

// Independent properties of a handler, combined freely. As with the volume status, the value 0 has
// no entry.
constexpr GFlagsValue mime_handler_flags_values[] = {
    {FOLVAN_VFS_MIME_HANDLER_HIDDEN, "FOLVAN_VFS_MIME_HANDLER_HIDDEN", "hidden"},
    {FOLVAN_VFS_MIME_HANDLER_REQUIRES_TERMINAL, "FOLVAN_VFS_MIME_HANDLER_REQUIRES_TERMINAL",
     "requires-terminal"},
    {FOLVAN_VFS_MIME_HANDLER_SUPPORTS_STARTUP_NOTIFY,
     "FOLVAN_VFS_MIME_HANDLER_SUPPORTS_STARTUP_NOTIFY", "supports-startup-notify"},
    {FOLVAN_VFS_MIME_HANDLER_SUPPORTS_MULTI, "FOLVAN_VFS_MIME_HANDLER_SUPPORTS_MULTI",
     "supports-multi"},
    {FOLVAN_VFS_MIME_HANDLER_SUPPORTS_URIS, "FOLVAN_VFS_MIME_HANDLER_SUPPORTS_URIS",
     "supports-uris"},
    {0, nullptr, nullptr},
};

constexpr GEnumValue thumb_size_values[] = {
    {FOLVAN_VFS_THUMB_SIZE_NORMAL, "FOLVAN_VFS_THUMB_SIZE_NORMAL", "normal"},
    {FOLVAN_VFS_THUMB_SIZE_LARGE, "FOLVAN_VFS_THUMB_SIZE_LARGE", "large"},
    {FOLVAN_VFS_THUMB_SIZE_LARGER, "FOLVAN_VFS_THUMB_SIZE_LARGER", "larger"},
    {0, nullptr, nullptr},
};

} // namespace

// Defines a public get_type function. The static once inside the body gives every expansion its
// own slot; a slot shared by two types would make the second return the GType of the first.
#define FOLVAN_DEFINE_ENUM(func, name, values)                                                     \
  GType func(void)                                                                                 \
  {                                                                                                \
    static gsize once = 0;                                                                         \
    return register_enum<values>(name, &once);                                                     \
  }
// The flags counterpart. Both macros are expanded after the unnamed namespace closes, so the
// functions are visible to other units and match their declarations in the header.
#define FOLVAN_DEFINE_FLAGS(func, name, values)                                                    \
  GType func(void)                                                                                 \
  {                                                                                                \
    static gsize once = 0;                                                                         \
    return register_flags<values>(name, &once);                                                    \
  }

// The quoted type names are process-wide keys of the type system and must be unique in it. A new
// type needs its table above, a line here, and the declaration and macro in the header.
FOLVAN_DEFINE_ENUM(folvan_vfs_file_type_get_type, "FolvanVfsFileType", file_type_values)
FOLVAN_DEFINE_FLAGS(folvan_vfs_file_mode_get_type, "FolvanVfsFileMode", file_mode_values)
FOLVAN_DEFINE_FLAGS(folvan_vfs_file_flags_get_type, "FolvanVfsFileFlags", file_flags_values)
FOLVAN_DEFINE_ENUM(folvan_vfs_volume_kind_get_type, "FolvanVfsVolumeKind", volume_kind_values)
FOLVAN_DEFINE_FLAGS(folvan_vfs_volume_status_get_type, "FolvanVfsVolumeStatus",
                    volume_status_values)
FOLVAN_DEFINE_ENUM(folvan_vfs_monitor_event_get_type, "FolvanVfsMonitorEvent",
                   monitor_event_values)
FOLVAN_DEFINE_FLAGS(folvan_vfs_job_response_get_type, "FolvanVfsJobResponse", job_response_values)
FOLVAN_DEFINE_FLAGS(folvan_vfs_deep_count_flags_get_type, "FolvanVfsDeepCountFlags",
                    deep_count_flags_values)
FOLVAN_DEFINE_FLAGS(folvan_vfs_mime_handler_flags_get_type, "FolvanVfsMimeHandlerFlags",
                    mime_handler_flags_values)
FOLVAN_DEFINE_ENUM(folvan_vfs_thumb_size_get_type, "FolvanVfsThumbSize", thumb_size_values)
