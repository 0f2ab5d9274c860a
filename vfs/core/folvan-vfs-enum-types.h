/*
 * Supplies the C constants together with one get_type function and one FOLVAN_VFS_TYPE_ macro for
 * each registered type. The numbers of a constant are compiled into callers and also stored in the
 * tables that the get_type functions register, so a constant added here needs an entry there as
 * well. A type is registered when its get_type function first runs. The monitor event has a
 * get_type function here but no constants.
 */
#pragma once
// The enumerations and flag sets of the VFS layer, with their registered GTypes, so that
// properties, signals and the GUI can carry them by value and nick.

#include <glib-object.h>

G_BEGIN_DECLS

/* File-type bits of a mode (mode >> 12 & 0xF). */
typedef enum {
  // Outside the mode bits proper: a status whose type bits are 0 lands here.
  FOLVAN_VFS_FILE_TYPE_UNKNOWN = 0,
  FOLVAN_VFS_FILE_TYPE_FIFO = 1,
  FOLVAN_VFS_FILE_TYPE_CHARDEV = 2,
  // For a folder with mode 040755, shifting right by 12 leaves 4.
  FOLVAN_VFS_FILE_TYPE_DIRECTORY = 4,
  FOLVAN_VFS_FILE_TYPE_BLOCKDEV = 6,
  FOLVAN_VFS_FILE_TYPE_REGULAR = 8,
  FOLVAN_VFS_FILE_TYPE_SYMLINK = 10,
  FOLVAN_VFS_FILE_TYPE_SOCKET = 12,
  FOLVAN_VFS_FILE_TYPE_DOOR = 13,
  FOLVAN_VFS_FILE_TYPE_PORT = 14,
} FolvanVfsFileType;

/* Permission bits, set-user-id, set-group-id and sticky (mode & 07777). */
typedef enum {
  // The hexadecimal values equal the octal mode bits: 0x800 is 04000, 0x400 is 02000 and 0x200 is
  // 01000.
  FOLVAN_VFS_FILE_MODE_SUID = 0x800,
  FOLVAN_VFS_FILE_MODE_SGID = 0x400,
  FOLVAN_VFS_FILE_MODE_STICKY = 0x200,
  // The three user bits together: 0x100 | 0x080 | 0x040 = 0x1C0, which is 0700. Testing it with a
  // bare & is true when any one of them is set.
  FOLVAN_VFS_FILE_MODE_USR_ALL = 0x1C0,
  FOLVAN_VFS_FILE_MODE_USR_READ = 0x100,
  FOLVAN_VFS_FILE_MODE_USR_WRITE = 0x080,
  FOLVAN_VFS_FILE_MODE_USR_EXEC = 0x040,
  FOLVAN_VFS_FILE_MODE_GRP_ALL = 0x038,
  FOLVAN_VFS_FILE_MODE_GRP_READ = 0x020,
  FOLVAN_VFS_FILE_MODE_GRP_WRITE = 0x010,
  FOLVAN_VFS_FILE_MODE_GRP_EXEC = 0x008,
  FOLVAN_VFS_FILE_MODE_OTH_ALL = 0x007,
  FOLVAN_VFS_FILE_MODE_OTH_READ = 0x004,
  FOLVAN_VFS_FILE_MODE_OTH_WRITE = 0x002,
  FOLVAN_VFS_FILE_MODE_OTH_EXEC = 0x001,
} FolvanVfsFileMode;

// Facts found out about a file beyond its mode. Each is a separate bit; 0x20 is taken by
// FOLVAN_VFS_FILE_FLAGS_QUICK, so a new flag must start at 0x40.
typedef enum {
  FOLVAN_VFS_FILE_FLAGS_NONE = 0x00,
  FOLVAN_VFS_FILE_FLAGS_SYMLINK = 0x01,
  FOLVAN_VFS_FILE_FLAGS_EXECUTABLE = 0x02,
  FOLVAN_VFS_FILE_FLAGS_HIDDEN = 0x04,
  FOLVAN_VFS_FILE_FLAGS_READABLE = 0x08,
  FOLVAN_VFS_FILE_FLAGS_WRITABLE = 0x10,
} FolvanVfsFileFlags;

/* Set on records built without system calls; not part of the registered flags type. */
#define FOLVAN_VFS_FILE_FLAGS_QUICK (0x20)

// Consecutive numbers, not bits: compare with ==, since AUDIO_CD (14) also contains the bits of
// CDR (2).
typedef enum {
  FOLVAN_VFS_VOLUME_KIND_UNKNOWN = 0,
  FOLVAN_VFS_VOLUME_KIND_CDROM = 1,
  FOLVAN_VFS_VOLUME_KIND_CDR = 2,
  FOLVAN_VFS_VOLUME_KIND_CDRW = 3,
  FOLVAN_VFS_VOLUME_KIND_DVDROM = 4,
  FOLVAN_VFS_VOLUME_KIND_DVDRAM = 5,
  FOLVAN_VFS_VOLUME_KIND_DVDR = 6,
  FOLVAN_VFS_VOLUME_KIND_DVDRW = 7,
  FOLVAN_VFS_VOLUME_KIND_DVDPLUSR = 8,
  FOLVAN_VFS_VOLUME_KIND_DVDPLUSRW = 9,
  FOLVAN_VFS_VOLUME_KIND_FLOPPY = 10,
  FOLVAN_VFS_VOLUME_KIND_HARDDISK = 11,
  FOLVAN_VFS_VOLUME_KIND_USBSTICK = 12,
  FOLVAN_VFS_VOLUME_KIND_AUDIO_PLAYER = 13,
  FOLVAN_VFS_VOLUME_KIND_AUDIO_CD = 14,
  FOLVAN_VFS_VOLUME_KIND_MEMORY_CARD = 15,
  FOLVAN_VFS_VOLUME_KIND_REMOVABLE_DISK = 16,
} FolvanVfsVolumeKind;

// Bits that can hold at the same time, so test each with &.
typedef enum {
  FOLVAN_VFS_VOLUME_STATUS_MOUNTED = 0x1,
  FOLVAN_VFS_VOLUME_STATUS_PRESENT = 0x2,
  FOLVAN_VFS_VOLUME_STATUS_MOUNTABLE = 0x4,
} FolvanVfsVolumeStatus;

// Bits, so that a set of offered answers and the single answer chosen from it share one type.
typedef enum {
  FOLVAN_VFS_JOB_RESPONSE_YES = 0x01,
  FOLVAN_VFS_JOB_RESPONSE_YES_ALL = 0x02,
  FOLVAN_VFS_JOB_RESPONSE_NO = 0x04,
  FOLVAN_VFS_JOB_RESPONSE_CANCEL = 0x08,
  FOLVAN_VFS_JOB_RESPONSE_NO_ALL = 0x10,
  FOLVAN_VFS_JOB_RESPONSE_RETRY = 0x20,
} FolvanVfsJobResponse;

typedef enum {
  FOLVAN_VFS_DEEP_COUNT_FLAGS_NONE = 0,
  FOLVAN_VFS_DEEP_COUNT_FLAGS_FOLLOW_SYMLINKS = 0x1,
} FolvanVfsDeepCountFlags;

typedef enum {
  FOLVAN_VFS_MIME_HANDLER_HIDDEN = 0x01,
  FOLVAN_VFS_MIME_HANDLER_REQUIRES_TERMINAL = 0x02,
  FOLVAN_VFS_MIME_HANDLER_SUPPORTS_STARTUP_NOTIFY = 0x04,
  FOLVAN_VFS_MIME_HANDLER_SUPPORTS_MULTI = 0x08,
  FOLVAN_VFS_MIME_HANDLER_SUPPORTS_URIS = 0x10,
} FolvanVfsMimeHandlerFlags;

// An ordinal, with the larger sizes having the larger numbers.
typedef enum {
  FOLVAN_VFS_THUMB_SIZE_NORMAL = 0,
  FOLVAN_VFS_THUMB_SIZE_LARGE = 1,
  FOLVAN_VFS_THUMB_SIZE_LARGER = 2,
} FolvanVfsThumbSize;

// Each macro is a function call, not a constant, so it cannot be used as a case label or in a
// static initializer of C code.
#define FOLVAN_VFS_TYPE_VFS_FILE_TYPE (folvan_vfs_file_type_get_type())
#define FOLVAN_VFS_TYPE_VFS_FILE_MODE (folvan_vfs_file_mode_get_type())
#define FOLVAN_VFS_TYPE_VFS_FILE_FLAGS (folvan_vfs_file_flags_get_type())
#define FOLVAN_VFS_TYPE_VFS_VOLUME_KIND (folvan_vfs_volume_kind_get_type())
#define FOLVAN_VFS_TYPE_VFS_VOLUME_STATUS (folvan_vfs_volume_status_get_type())
#define FOLVAN_VFS_TYPE_VFS_MONITOR_EVENT (folvan_vfs_monitor_event_get_type())
#define FOLVAN_VFS_TYPE_VFS_JOB_RESPONSE (folvan_vfs_job_response_get_type())
#define FOLVAN_VFS_TYPE_VFS_DEEP_COUNT_FLAGS (folvan_vfs_deep_count_flags_get_type())
#define FOLVAN_VFS_TYPE_VFS_MIME_HANDLER_FLAGS (folvan_vfs_mime_handler_flags_get_type())
#define FOLVAN_VFS_TYPE_VFS_THUMB_SIZE (folvan_vfs_thumb_size_get_type())

// G_GNUC_CONST lets the compiler merge repeated calls and drop one whose result is unused, so a
// bare call is no reliable way to force the registration.
GType folvan_vfs_file_type_get_type(void) G_GNUC_CONST;
GType folvan_vfs_file_mode_get_type(void) G_GNUC_CONST;
GType folvan_vfs_file_flags_get_type(void) G_GNUC_CONST;
GType folvan_vfs_volume_kind_get_type(void) G_GNUC_CONST;
GType folvan_vfs_volume_status_get_type(void) G_GNUC_CONST;
/* The type of FolvanVfsMonitorEvent (its C enumeration lives with the monitor). */
GType folvan_vfs_monitor_event_get_type(void) G_GNUC_CONST;
GType folvan_vfs_job_response_get_type(void) G_GNUC_CONST;
GType folvan_vfs_deep_count_flags_get_type(void) G_GNUC_CONST;
GType folvan_vfs_mime_handler_flags_get_type(void) G_GNUC_CONST;
GType folvan_vfs_thumb_size_get_type(void) G_GNUC_CONST;

G_END_DECLS
