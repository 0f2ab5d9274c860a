// The file object and its process-wide cache. Signals are emitted on the main thread: "changed"
// and "renamed" (the extension interface's) and "destroy" once, when the file goes away.
//
// Folders are listed with placeholder records, which stand in for owner, size, times and the
// access flags without examining the file. A placeholder is completed the first time one of
// those attributes is asked for; completing it is not announced as a change (the attributes
// were unknown, not different), so that drawing or sorting a row never re-enters the models.

#include "gui/model/folvan-file.h"

#include <glib/gi18n-lib.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gui/model/folvan-date.h"
#include "gui/model/folvan-file-monitor.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/model/folvan-file-launch.h"
#include "gui/model/folvan-icon-theme.h"
#include "vfs/mime/folvan-vfs-mime-database.h"
#include "vfs/io/folvan-vfs-monitor.h"
#include "vfs/core/folvan-vfs-util.h"

namespace
{

/* The private bits of the flags byte, above the two of the thumbnail state. */
enum : guint {
  // The low two bits hold the thumbnail state. folvan_file_set_thumb_state replaces just these, so
  // the private bits have to stay above them.
  kThumbStateMask = 0x03,
  // Set in dispose and not cleared again; from then on watching, reloading and destroying the file
  // do nothing.
  kInDestruction = 1u << 2,
  // Says that this file owns one reference to shared_metafile, which finalize gives back.
  kHoldsMetafile = 1u << 3,
  // Says that the stored emblems were looked up, even when there were none, so that the metafile
  // is not asked again.
  kEmblemsCached = 1u << 4,
};

/* Tenths of a second after which a link's record is read again: its target may change without
 * an event for the link. */
constexpr guint32 kLinkRecordLifetime = 9;

/* How many sources the drop test examines. */
constexpr int kDropScanLimit = 100;

enum {
  DESTROY,
  N_SIGNALS,
};

enum {
  PROP_0,
  PROP_STRING_REPRESENTATION,
  N_PROPS,
};

guint signals[N_SIGNALS];
GParamSpec *props[N_PROPS];
guint changed_signal_id;
guint renamed_signal_id;

/* path (one reference per key) -> file (no reference) */
GHashTable *file_cache;
// Read once when the class is set up; a later change of the process's effective user is not
// noticed.
uid_t effective_uid;
FolvanVfsUserManager *user_manager; /* held for the process */
/* shared while at least one file is watched */
FolvanVfsMonitor *watch_monitor;
// Counts files with a watch handle, not calls to folvan_file_watch: three watches of one file add
// one here.
guint n_watched_files;
/* the metafile while files hold it (each holder one reference) */
FolvanMetafile *shared_metafile;
// Borrowed from the caller of _folvan_file_set_launch_ops; NULL until it is set, which
// folvan_file_launch allows for.
const FolvanFileLaunchOps *launch_ops;

// Keys of the data attached to a file on demand. The handle, the emblem names and the image data
// are set with destroy notifies, so replacing or clearing them frees the old value; the watch
// count is a plain number stored in the pointer.
GQuark q_watch_count;
GQuark q_watch_handle;
GQuark q_emblem_names;
GQuark q_image_meta_data;

// Microseconds divided down to tenths of a second and cut to 32 bits. The value wraps about every
// 13.6 years, so two stamps may be compared only by unsigned subtraction, as needs_reading does.
guint32 now_tenths()
{
  return (guint32)(g_get_real_time() / 100000);
}

// Takes over the caller's reference to info and drops the one to the old record, so pointers
// borrowed from the old record, its path included, may be invalid afterwards. Emits nothing: a
// caller that wants the change known calls folvan_file_changed itself.
void install_info(FolvanFile *file, FolvanVfsInfo *info)
{
  folvan_vfs_info_unref(std::exchange(file->info, info));
  file->load_time = now_tenths();
}

// Both signs are tested because a link's record may carry another type than SYMLINK and still have
// the flag.
bool is_link(const FolvanVfsInfo *info)
{
  return (info->flags & FOLVAN_VFS_FILE_FLAGS_SYMLINK) != 0 ||
         info->type == FOLVAN_VFS_FILE_TYPE_SYMLINK;
}

/* A placeholder, or a link whose record may be stale. */
bool needs_reading(const FolvanFile *file)
{
  if (folvan_file_is_placeholder(file))
    return true;
  // A record stamped 100 is kept at 109 (age 9) and read again at 110 (age 10). The unsigned
  // difference also holds across the wrap: 4294967290 to 4 is an age of 10. A clock set back gives
  // a huge age and so a new read.
  return is_link(file->info) && (guint32)(now_tenths() - file->load_time) > kLinkRecordLifetime;
}

/* Reads the record again when it needs reading; a failed read keeps the old one (the folder's
 * watch reports a file that went away). */
void make_fresh(FolvanFile *file)
{
  if (!needs_reading(file))
    return;
  FolvanVfsInfo *info = folvan_vfs_info_new_for_path(file->info->path, nullptr);
  // After a failed read load_time stays as it was, so the next call tries again.
  if (info != nullptr)
    install_info(file, info);
}

/* The record with the attributes a placeholder stands in for. */
FolvanVfsInfo *real_info(FolvanFile *file)
{
  _folvan_file_make_real(file);
  return file->info;
}

// Called from dispose, finalize and a rename, in each case while file->info still holds the path
// the file was cached under.
void cache_remove_self(FolvanFile *file)
{
  if (file_cache == nullptr)
    return;
  FolvanVfsPath *path = file->info->path;
  // Another file may have taken the slot for this path in the meantime, so the entry is removed
  // only when it is this very object.
  if (g_hash_table_lookup(file_cache, path) == file)
    g_hash_table_remove(file_cache, path);
}

void cache_insert(FolvanFile *file)
{
  // Replace, unlike insert, also swaps the key, so the table keeps the path reference passed in
  // here. A different file cached at the path is pushed out without notice, and cache_remove_self
  // then leaves the new entry alone.
  g_hash_table_replace(file_cache, folvan_vfs_path_ref(file->info->path), file);
}

// Takes over the reference to info and returns the object's first reference. The cache gets none,
// so the file lives only as long as its users hold it.
FolvanFile *new_file(FolvanVfsInfo *info)
{
  auto *file = FOLVAN_FILE(g_object_new(FOLVAN_TYPE_FILE, nullptr));
  file->info = info;
  file->load_time = now_tenths();
  cache_insert(file);
  return file;
}

/* ---- watching ---------------------------------------------------------------------------- */

void watch_event(FolvanVfsMonitor *, FolvanVfsMonitorHandle *, FolvanVfsMonitorEvent event,
                 FolvanVfsPath *, FolvanVfsPath *event_path, gpointer user_data)
{
  auto *file = FOLVAN_FILE(user_data);
  // The event may name another path than the watched one; such events are not about this file.
  if (!folvan_vfs_path_equal(event_path, file->info->path))
    return;
  // Destroying or reloading runs handlers that may drop the last outside reference while this
  // function still uses the file.
  folvan::FilePtr hold = folvan::ref_object(file);
  if (event == FOLVAN_VFS_MONITOR_EVENT_DELETED)
    folvan_file_destroy(file);
  else
    folvan_file_reload(file);
}

/* Drops the file's watch handle: the destroy notify of its data. */
void remove_watch_handle(gpointer handle)
{
  // Runs whenever the q_watch_handle data is cleared: by the last unwatch, by dispose or before a
  // rename. It must not touch the file, since it gets only the handle.
  if (watch_monitor == nullptr)
    return;
  folvan_vfs_monitor_remove(watch_monitor, static_cast<FolvanVfsMonitorHandle *>(handle));
  // The last handle gives the shared monitor back; the next watch fetches it anew.
  if (--n_watched_files == 0)
    g_clear_object(&watch_monitor);
}

void add_watch_handle(FolvanFile *file)
{
  // The count goes up before the handle is asked for, so the first file fetches the monitor, and
  // the failure path below has to take the count back.
  if (n_watched_files++ == 0)
    watch_monitor = folvan_vfs_monitor_get_default();
  // The file is passed without a reference. That holds because dispose removes the handle before
  // the object can go away.
  FolvanVfsMonitorHandle *handle =
      folvan_vfs_monitor_add_file(watch_monitor, file->info->path, watch_event, file);
  if (handle == nullptr) {
    /* paths the monitor never watches (below /proc and /dev) */
    if (--n_watched_files == 0)
      g_clear_object(&watch_monitor);
    // The file's own watch count stays raised, so folvan_file_unwatch remains balanced; clearing
    // the handle that was not set does nothing then.
    return;
  }
  g_object_set_qdata_full(G_OBJECT(file), q_watch_handle, handle, remove_watch_handle);
}

/* ---- emblems ----------------------------------------------------------------------------- */

void free_string_list(gpointer list)
{
  g_list_free_full(static_cast<GList *>(list), g_free);
}

// The first call for a file takes one reference and marks it in the flags; later calls only return
// the pointer. The result is borrowed by the caller and belongs to the file until finalize.
FolvanMetafile *file_metafile(FolvanFile *file)
{
  if ((file->flags & kHoldsMetafile) == 0) {
    if (shared_metafile == nullptr) {
      shared_metafile = folvan_metafile_get_default();
      // The weak pointer turns shared_metafile into NULL when the last holding file is gone, so
      // the next request asks for the metafile again.
      g_object_add_weak_pointer(G_OBJECT(shared_metafile),
                                reinterpret_cast<gpointer *>(&shared_metafile));
    } else {
      g_object_ref(shared_metafile);
    }
    file->flags |= kHoldsMetafile;
  }
  return shared_metafile;
}

// Returns the file's own list, to be neither changed nor freed. It is read from the metafile on
// the first call and kept until folvan_file_set_emblem_names replaces it.
GList *cached_user_emblems(FolvanFile *file)
{
  if ((file->flags & kEmblemsCached) == 0) {
    const gchar *stored = folvan_file_get_metadata(file, FOLVAN_METAFILE_KEY_EMBLEMS, "");
    if (*stored != '\0') {
      GList *names = nullptr;
      folvan::StrvPtr parts(g_strsplit(stored, ";", -1));
      // Empty parts are skipped: "a;;b;" yields a and b. Prepending turns the order round, and the
      // reverse below restores it.
      for (gchar **p = parts.get(); *p != nullptr; p++)
        if (**p != '\0')
          names = g_list_prepend(names, g_strdup(*p));
      g_object_set_qdata_full(G_OBJECT(file), q_emblem_names, g_list_reverse(names),
                              free_string_list);
    }
    // Set outside the test above, so a file without stored emblems is remembered as well.
    file->flags |= kEmblemsCached;
  }
  return static_cast<GList *>(g_object_get_qdata(G_OBJECT(file), q_emblem_names));
}

// folvan_file_set_emblem_names filters these names out before storing. The link, noread and
// nowrite emblems are worked out from the record by folvan_file_get_emblem_names, so a stored copy
// would outlive the state it shows.
bool is_automatic_emblem(const gchar *name)
{
  return strcmp(name, "emblem-symbolic-link") == 0 || strcmp(name, "emblem-noread") == 0 ||
         strcmp(name, "emblem-nowrite") == 0 || strcmp(name, "emblem-desktop") == 0;
}

/* TRUE when the effective user may enter the folder of info. */
bool may_search(const FolvanVfsInfo *info)
{
  if (effective_uid == 0)
    return true;
  // The first class that fits decides alone, as in the kernel's check of mode bits: an owner with
  // mode 0077 is refused although group and others may enter.
  if (info->uid == (guint32)effective_uid)
    return (info->mode & FOLVAN_VFS_FILE_MODE_USR_EXEC) != 0;
  folvan::ObjectPtr<FolvanVfsUser> me(
      folvan_vfs_user_manager_get_user_by_id(user_manager, (guint32)effective_uid));
  // A match of any of the user's groups settles it. With mode 0705 a member of the folder's group
  // is refused, while somebody outside it gets through on the last test.
  for (GList *l = folvan_vfs_user_get_groups(me.get()); l != nullptr; l = l->next)
    if (folvan_vfs_group_get_id(static_cast<FolvanVfsGroup *>(l->data)) == info->gid)
      return (info->mode & FOLVAN_VFS_FILE_MODE_GRP_EXEC) != 0;
  return (info->mode & FOLVAN_VFS_FILE_MODE_OTH_EXEC) != 0;
}

/* ---- name comparison --------------------------------------------------------------------- */

inline bool is_digit(guchar c)
{
  return c >= '0' && c <= '9';
}

// Bytes after the first of a UTF-8 character have the form 10xxxxxx. For é, stored as C3 A9, A9
// masks to 80 and counts, while the lead byte C3 masks to C0 and does not.
inline bool is_continuation(guchar c)
{
  return (c & 0xC0) == 0x80;
}

/* The ASCII letter a character is written on (é: e), or 0. */
gunichar base_letter(gunichar c)
{
  gunichar decomposition[G_UNICHAR_MAX_DECOMPOSITION_LENGTH];
  // Full canonical decomposition puts the base character first: é becomes e and a combining acute
  // accent, so e is returned. ß has no decomposition and gives 0. FALSE leaves compatibility forms
  // such as ligatures undivided.
  gsize n = g_unichar_fully_decompose(c, FALSE, decomposition, G_N_ELEMENTS(decomposition));
  if (n >= 1 && decomposition[0] < 0x80 && g_ascii_isalpha((gchar)decomposition[0]))
    return decomposition[0];
  return 0;
}

/* The place of the character at p in the order of names, and in next_return where the next
 * one starts. ASCII characters keep their code order; a non-ASCII letter sorts right after
 * the ASCII letter it is written on (é after e, before f); every other character after all
 * of ASCII, by code point; a byte that starts no valid character after those. Without case
 * sensitivity characters are compared in their lower-case forms. Every character has one
 * place, so the order of names built from them is a strict weak ordering. */
guint64 char_key(const guchar *p, const guchar **next_return, gboolean case_sensitive)
{
  if (*p < 0x80) {
    *next_return = p + 1;
    // The ASCII code goes into the upper 32 bits, which leaves the lower half free to sort
    // accented letters between two ASCII letters: e is 0x65 in the upper half and 0 in the lower.
    guchar c = case_sensitive ? *p : (guchar)g_ascii_tolower(*p);
    return (guint64)c << 32;
  }
  gunichar c = g_utf8_get_char_validated(reinterpret_cast<const gchar *>(p), -1);
  if (c == (gunichar)-1 || c == (gunichar)-2) {
    *next_return = p + 1;
    // The highest valid code point gives 0x80 + 0x10FFFF in the upper half, and the sum here is
    // larger for each possible byte, so broken names sort last. Only one byte is consumed, so
    // reading resumes at the next one.
    return (guint64)(0x80 + 0x110000 + *p) << 32;
  }
  *next_return = reinterpret_cast<const guchar *>(g_utf8_next_char(p));
  if (!case_sensitive) {
    // Lower case is taken before the base letter is looked up, so É and é get one key when case
    // does not matter.
    c = g_unichar_tolower(c);
    if (c < 0x80) /* KELVIN SIGN is k */
      return (guint64)c << 32;
  }
  gunichar base = base_letter(c);
  // é gives 0x65 in the upper half and 0xE9 in the lower, which is above plain e and below f at
  // 0x66. The code point in the lower half keeps é and è apart.
  if (base != 0)
    return ((guint64)base << 32) | c;
  // The added 0x80 keeps these keys above the whole ASCII range. ß, U+00DF, gives 0x15F in the
  // upper half.
  return (guint64)(0x80 + c) << 32;
}

/* Compares the digit runs at *a and *b as numbers, the one with fewer leading zeros first
 * when they are equal; moves both past their runs. */
gint compare_numbers(const guchar **a, const guchar **b)
{
  // The runs are compared as text and not converted, so no length of digits can overflow. Both
  // pointers must stand on a digit or at least inside a terminated string.
  const guchar *ea = *a, *eb = *b;
  while (is_digit(*ea))
    ea++;
  while (is_digit(*eb))
    eb++;
  const guchar *sa = *a, *sb = *b;
  // Leading zeros are left out of the first comparison. A run of zeros alone shrinks to nothing,
  // so "0" and "00" are equal in value and are told apart by the run length below.
  while (sa < ea && *sa == '0')
    sa++;
  while (sb < eb && *sb == '0')
    sb++;
  gint result = 0;
  // Without leading zeros the longer run is the larger number: 10 beats 9 by two digits to one. At
  // equal length the byte order of the digits is their numeric order, which memcmp gives.
  if (ea - sa != eb - sb)
    result = ea - sa < eb - sb ? -1 : 1;
  else if (int c = memcmp(sa, sb, (size_t)(ea - sa)); c != 0)
    result = c < 0 ? -1 : 1;
  else if (ea - *a != eb - *b)
    result = ea - *a < eb - *b ? -1 : 1; /* "1" before "01" */
  *a = ea;
  *b = eb;
  // 0 comes back only for runs that are the same digit for digit, so the caller can go on behind
  // them without losing a difference.
  return result;
}

} // namespace

/* ---- the class --------------------------------------------------------------------------- */

struct _FolvanFileClass {
  GObjectClass __parent__;
};

// Declared ahead because the type definition below names it, while its body needs the functions at
// the end.
static void folvan_file_info_init(FolvanxFileInfoIface *iface);

G_DEFINE_TYPE_WITH_CODE(FolvanFile, folvan_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(FOLVANX_TYPE_FILE_INFO, folvan_file_info_init))

static void folvan_file_get_property(GObject *object, guint prop_id, GValue *value,
                                     GParamSpec *pspec)
{
  auto *file = FOLVAN_FILE(object);
  switch (prop_id) {
  case PROP_STRING_REPRESENTATION:
    // The duplicated URI is handed over to the value, which frees it.
    g_value_take_string(value, folvan_vfs_path_dup_uri(file->info->path));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_file_dispose(GObject *object)
{
  auto *file = FOLVAN_FILE(object);
  // Dispose can run more than once, first through folvan_file_destroy and again with the last
  // reference. The flag lets the cleanup and "destroy" happen a single time, and is set first so
  // that a handler calling destroy again finds nothing to do.
  if ((file->flags & kInDestruction) == 0) {
    file->flags |= kInDestruction;
    /* a file that went away leaves the cache now: a new file at its path is a new object */
    cache_remove_self(file);
    // Clearing the data runs remove_watch_handle, so no further event reaches a file in
    // destruction.
    g_object_set_qdata(object, q_watch_handle, nullptr);
    g_object_set_qdata(object, q_watch_count, nullptr);
    // The record is released only in finalize, so handlers can still ask for the file's path and
    // name.
    g_signal_emit(object, signals[DESTROY], 0);
  }
  G_OBJECT_CLASS(folvan_file_parent_class)->dispose(object);
}

static void folvan_file_finalize(GObject *object)
{
  auto *file = FOLVAN_FILE(object);
  // The cache owns no reference, so an entry still leading to this object would point into freed
  // memory. This needs the path and so comes before the record is released.
  cache_remove_self(file);
  // Gives back the one reference taken in file_metafile; a file that never asked for metadata has
  // none.
  if ((file->flags & kHoldsMetafile) != 0 && shared_metafile != nullptr)
    g_object_unref(shared_metafile);
  folvan_vfs_info_unref(file->info);
  G_OBJECT_CLASS(folvan_file_parent_class)->finalize(object);
}

static void folvan_file_init(FolvanFile *) {}

static void folvan_file_class_init(FolvanFileClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_file_get_property;
  object_class->dispose = folvan_file_dispose;
  object_class->finalize = folvan_file_finalize;

  props[PROP_STRING_REPRESENTATION] =
      g_param_spec_string("string-representation", "string-representation", "The file's URI",
                          nullptr, GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_properties(object_class, N_PROPS, props);

  // Has no arguments and no class handler; NO_RECURSE and the destruction flag both keep it from
  // being emitted inside itself.
  signals[DESTROY] =
      g_signal_new("destroy", G_TYPE_FROM_CLASS(klass),
                   GSignalFlags(G_SIGNAL_RUN_CLEANUP | G_SIGNAL_NO_RECURSE | G_SIGNAL_NO_HOOKS), 0,
                   nullptr, nullptr, g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);

  // Keys are released by the table. The values have no destroy function, since the table does not
  // own the files.
  file_cache =
      g_hash_table_new_full(folvan_vfs_path_hash, folvan_vfs_path_equal,
                            reinterpret_cast<GDestroyNotify>(folvan_vfs_path_unref), nullptr);
  effective_uid = geteuid();
  user_manager = folvan_vfs_user_manager_get_default();
  q_watch_count = g_quark_from_static_string("folvan-file-watch-count");
  q_watch_handle = g_quark_from_static_string("folvan-file-watch-handle");
  q_emblem_names = g_quark_from_static_string("folvan-file-emblem-names");
  q_image_meta_data = g_quark_from_static_string("folvan-vfs-image-meta-data");
  /* the interface's signals exist once its default vtable does */
  g_type_default_interface_ref(FOLVANX_TYPE_FILE_INFO);
  // Both signals belong to the interface, so their ids are looked up instead of created, and this
  // works only after the interface reference above.
  changed_signal_id = g_signal_lookup("changed", FOLVANX_TYPE_FILE_INFO);
  renamed_signal_id = g_signal_lookup("renamed", FOLVANX_TYPE_FILE_INFO);
}

/* ---- obtaining files --------------------------------------------------------------------- */

FolvanFile *folvan_file_get_for_path(FolvanVfsPath *path, GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  // A cached file comes back without its record being read again, so it may be a placeholder or
  // somewhat old. The cache lends the pointer, hence the extra reference for the caller.
  if (FolvanFile *cached = folvan_file_cache_lookup(path))
    return FOLVAN_FILE(g_object_ref(cached));
  FolvanVfsInfo *info = folvan_vfs_info_new_for_path(path, error);
  if (info == nullptr)
    return nullptr;
  // The cache key is the path inside the new record, not the caller's path object.
  return new_file(info);
}

FolvanFile *folvan_file_get_for_uri(const gchar *uri, GError **error)
{
  g_return_val_if_fail(uri != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  // The path is needed only for the lookup and is released on return; a newly made file keeps the
  // one in its own record.
  folvan::PathPtr path(folvan_vfs_path_new(uri, error));
  if (!path)
    return nullptr;
  return folvan_file_get_for_path(path.get(), error);
}

// Returns a new reference, and the caller keeps its own on info. One path leads to one object, so
// a record for a cached file updates that object instead of making a second.
FolvanFile *folvan_file_get_for_info(FolvanVfsInfo *info)
{
  g_return_val_if_fail(info != NULL, NULL);
  if (FolvanFile *cached = folvan_file_cache_lookup(info->path)) {
    g_object_ref(cached);
    // The same or a matching record changes nothing and emits nothing, so listing a folder again
    // does not stir up its unchanged files.
    if (cached->info != info && !folvan_vfs_info_matches(cached->info, info)) {
      // The announcement follows the installation, so that handlers already see the new record.
      install_info(cached, folvan_vfs_info_ref(info));
      folvan_file_changed(cached);
    }
    return cached;
  }
  return new_file(folvan_vfs_info_ref(info));
}

// Returns a borrowed pointer or NULL and reads nothing from disk.
FolvanFile *folvan_file_cache_lookup(FolvanVfsPath *path)
{
  g_return_val_if_fail(path != NULL, NULL);
  // The table is made together with the class, so before the first file exists there is nothing to
  // find.
  if (file_cache == nullptr)
    return nullptr;
  return static_cast<FolvanFile *>(g_hash_table_lookup(file_cache, path));
}

FolvanFile *folvan_file_get_parent(FolvanFile *file, GError **error)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);
  // The parent path is borrowed from the file's path and is not released here.
  FolvanVfsPath *parent = folvan_vfs_path_get_parent(file->info->path);
  if (parent == nullptr) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_NOENT,
                        _("The root folder has no parent"));
    return nullptr;
  }
  return folvan_file_get_for_path(parent, error);
}

/* ---- attributes -------------------------------------------------------------------------- */

gboolean _folvan_file_make_real(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  // A real record counts as done even if it is an old one of a link; refreshing those is the work
  // of make_fresh.
  if (!folvan_file_is_placeholder(file))
    return TRUE;
  FolvanVfsInfo *info = folvan_vfs_info_new_for_path(file->info->path, nullptr);
  // The placeholder stays in place when the file cannot be examined, and a later call tries again.
  if (info == nullptr)
    return FALSE;
  install_info(file, info);
  return TRUE;
}

namespace
{

/* From this many files of one folder on, they are read relative to the open folder. */
constexpr gsize kFolderCompletion = 16;
/* Below this many files one thread completes them; above, the work is shared. */
constexpr gsize kParallelCompletion = 4096;
// The calling thread is one of these, so at most three helpers are started.
constexpr guint kMaxCompletionThreads = 4;

/* Reads the records of the paths [begin, end) of one local folder into records, relative to
 * the open folder dirfd as a listing does (no name resolved from the root per file). */
void read_records(int dirfd, const std::string &folder_name, FolvanVfsPath *const *paths,
                  gsize begin, gsize end, FolvanVfsInfo **records)
{
  // One string is reused for all names: it is cut back to the folder prefix and the next name
  // appended. With prefix "/a/" the names x and y give "/a/x" and "/a/y". Each thread has a string
  // of its own.
  std::string absolute = folder_name;
  const gsize prefix = absolute.size();
  for (gsize i = begin; i < end; i++) {
    const gchar *child = folvan_vfs_path_get_name(paths[i]);
    absolute.resize(prefix);
    absolute += child;
    // Writes only the slots from begin to end. The threads get ranges that do not overlap, so they
    // need no lock. An unreadable file leaves NULL in its slot.
    records[i] =
        folvan_vfs_info_new_at(paths[i], dirfd, child, absolute.c_str(), nullptr);
  }
}

/* Reads the records of n paths of one folder. A large folder is read on a few threads at
 * once, since most of the time goes into system calls. */
void read_in_folder(FolvanVfsPath *folder, FolvanVfsPath *const *paths, gsize n,
                    FolvanVfsInfo **records)
{
  gchar name[FOLVAN_VFS_PATH_MAXSTRLEN];
  int dirfd = -1;
  // O_PATH opens the folder merely as a starting point for names, which needs no read permission
  // on it. A folder of another scheme or with too long a name leaves dirfd at -1 and takes the
  // slower way below.
  if (folvan_vfs_path_get_scheme(folder) == FOLVAN_VFS_PATH_SCHEME_FILE &&
      folvan_vfs_path_to_string(folder, name, sizeof name, nullptr) > 0)
    dirfd = open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) {
    for (gsize i = 0; i < n; i++)
      records[i] = folvan_vfs_info_new_for_path(paths[i], nullptr);
    return;
  }
  std::string folder_name(name);
  // The root folder already ends in a slash and must not get a second one.
  if (folder_name.back() != '/')
    folder_name += '/';
  const guint threads =
      n < kParallelCompletion ? 1 : std::min(kMaxCompletionThreads, g_get_num_processors());
  std::vector<std::thread> helpers;
  // Rounded up so that the last range is the short one: 4097 files on 4 threads give chunks of
  // 1025, and the ranges start at 0, 1025, 2050 and 3075, the last ending at 4097.
  const gsize chunk = (n + threads - 1) / threads;
  for (guint t = 1; t < threads; t++)
    helpers.emplace_back(read_records, dirfd, std::cref(folder_name), paths, t * chunk,
                         std::min(n, (t + 1) * chunk), records);
  // The caller reads the first chunk itself while the helpers work on the rest.
  read_records(dirfd, folder_name, paths, 0, std::min(n, chunk), records);
  // The helpers use dirfd and refer to folder_name, so they have to end before the descriptor is
  // closed and the string goes out of scope.
  for (std::thread &helper : helpers)
    helper.join();
  close(dirfd);
}

} // namespace

// Fills records[i] for paths[i], with NULL where the read failed; the caller owns the records. It
// works on paths alone and touches no file object or cache.
void _folvan_file_read_records(FolvanVfsPath *const *paths, gsize n, FolvanVfsInfo **records)
{
  g_return_if_fail(n == 0 || (paths != NULL && records != NULL));
  /* runs of paths with one parent folder, which a folder's files all are */
  gsize run_start = 0;
  FolvanVfsPath *run_parent = nullptr;
  // Handles the paths from run_start up to run_end and starts the next run there. An empty run, as
  // on the very first path, does nothing.
  auto flush = [&](gsize run_end) {
    const gsize length = run_end - run_start;
    // With 20 paths in one folder followed by 3 in another, the first run is read through the open
    // folder and the second path by path. Paths without a parent go one by one too.
    if (length >= kFolderCompletion && run_parent != nullptr) {
      read_in_folder(run_parent, paths + run_start, length, records + run_start);
    } else {
      for (gsize i = run_start; i < run_end; i++)
        records[i] = folvan_vfs_info_new_for_path(paths[i], nullptr);
    }
    run_start = run_end;
  };
  for (gsize i = 0; i < n; i++) {
    FolvanVfsPath *parent = folvan_vfs_path_get_parent(paths[i]);
    // The pointer comparison comes first because it is cheap; paths are compared in full only when
    // the parent objects differ.
    if (parent != run_parent && (run_parent == nullptr || parent == nullptr ||
                                 !folvan_vfs_path_equal(parent, run_parent))) {
      flush(i);
      run_parent = parent;
    }
  }
  // The last run has no following path that would end it.
  flush(n);
}

// Takes over the reference to info once the argument checks have passed, whether or not the record
// is used. Returns TRUE only when it was installed.
gboolean _folvan_file_complete(FolvanFile *file, FolvanVfsInfo *info)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  g_return_val_if_fail(info != NULL, FALSE);
  // Time may have passed since the record was read: the file may have become real or been renamed,
  // and then the record is dropped.
  if (!folvan_file_is_placeholder(file) || !folvan_vfs_path_equal(info->path, file->info->path)) {
    folvan_vfs_info_unref(info);
    return FALSE;
  }
  install_info(file, info);
  return TRUE;
}

// Completes many placeholders with one grouped read. Files that cannot be read stay placeholders,
// and nothing is announced.
void _folvan_file_make_real_all(FolvanFile *const *files, gsize n)
{
  std::vector<FolvanFile *> placeholders;
  std::vector<FolvanVfsPath *> paths;
  for (gsize i = 0; i < n; i++)
    if (folvan_file_is_placeholder(files[i])) {
      placeholders.push_back(files[i]);
      // The paths are borrowed from the placeholder records, which holds because no record is
      // installed before all reading is over.
      paths.push_back(files[i]->info->path);
    }
  std::vector<FolvanVfsInfo *> records(paths.size(), nullptr);
  _folvan_file_read_records(paths.data(), paths.size(), records.data());
  // A file that occurs twice is completed by its first record; _folvan_file_complete then releases
  // the second.
  for (gsize i = 0; i < records.size(); i++)
    if (records[i] != nullptr)
      _folvan_file_complete(placeholders[i], records[i]);
}

gboolean folvan_file_is_directory(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  guint type = file->info->type;
  // Other types are answered from the record at hand, even a placeholder's, without touching the
  // disk. Only an unknown type or a link may hide a folder.
  if (type == FOLVAN_VFS_FILE_TYPE_UNKNOWN || type == FOLVAN_VFS_FILE_TYPE_SYMLINK) {
    make_fresh(file);
    type = file->info->type;
  }
  return type == FOLVAN_VFS_FILE_TYPE_DIRECTORY;
}

gboolean folvan_file_is_executable(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  // The quick answer needs a record that is neither a placeholder nor an old link; otherwise the
  // flag is judged after a new read.
  if ((file->info->flags & FOLVAN_VFS_FILE_FLAGS_EXECUTABLE) != 0 && !needs_reading(file))
    return TRUE;
  switch (file->info->type) {
  case FOLVAN_VFS_FILE_TYPE_UNKNOWN:
  case FOLVAN_VFS_FILE_TYPE_REGULAR:
  case FOLVAN_VFS_FILE_TYPE_SYMLINK:
    // For these types a missing flag may only mean that the file was not examined yet, so the
    // record is brought up to date first.
    make_fresh(file);
    return (file->info->flags & FOLVAN_VFS_FILE_FLAGS_EXECUTABLE) != 0;
  default:
    return FALSE;
  }
}

gboolean folvan_file_is_readable(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  // The access flags are unknown in a placeholder, so this may read the disk; if that fails, the
  // placeholder's own flags decide.
  return (real_info(file)->flags & FOLVAN_VFS_FILE_FLAGS_READABLE) != 0;
}

gboolean folvan_file_is_writable(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  return (real_info(file)->flags & FOLVAN_VFS_FILE_FLAGS_WRITABLE) != 0;
}

gboolean folvan_file_is_symlink(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  return (real_info(file)->flags & FOLVAN_VFS_FILE_FLAGS_SYMLINK) != 0;
}

// The result is borrowed from the record. Take a reference to keep it past the next change of the
// record.
FolvanVfsMimeInfo *folvan_file_get_mime_info(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  make_fresh(file);
  return file->info->mime_info;
}

gboolean folvan_file_is_desktop_file(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  FolvanVfsMimeInfo *mime = folvan_file_get_mime_info(file);
  // A file named ".directory" is left out although its type is the same.
  return strcmp(folvan_vfs_mime_info_get_name(mime), "application/x-desktop") == 0 &&
         strcmp(folvan_file_get_name(file), ".directory") != 0;
}

gboolean folvan_file_is_home(const FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  return folvan_vfs_path_is_home(file->info->path);
}

gboolean folvan_file_is_desktop(const FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  FolvanVfsPath *parent = folvan_vfs_path_get_parent(file->info->path);
  // Goes by the display name "Desktop" directly inside the home folder.
  return parent != nullptr && folvan_vfs_path_is_home(parent) &&
         strcmp(file->info->display_name, "Desktop") == 0;
}

gboolean folvan_file_is_chmodable(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  if (folvan_file_is_trashed(file))
    return FALSE;
  // For the superuser the answer is ready without completing a placeholder; everybody else must
  // own the file.
  return effective_uid == 0 || real_info(file)->uid == (guint32)effective_uid;
}

gboolean folvan_file_is_parent_writable(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  // The root folder is ruled out before folvan_file_get_parent, which would fail for it.
  if (folvan_file_is_trashed(file) || folvan_vfs_path_is_root(file->info->path))
    return FALSE;
  folvan::FilePtr parent(folvan_file_get_parent(file, nullptr));
  // A parent that cannot be obtained counts as not writable.
  return parent && folvan_file_is_writable(parent.get());
}

gint64 folvan_file_get_size(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), 0);
  return real_info(file)->size;
}

gint64 folvan_file_get_date(FolvanFile *file, FolvanFileDateType date_type)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), -1);
  switch (date_type) {
  case FOLVAN_FILE_DATE_ACCESSED:
    return real_info(file)->atime;
  case FOLVAN_FILE_DATE_CHANGED:
    return real_info(file)->ctime;
  case FOLVAN_FILE_DATE_MODIFIED:
    return real_info(file)->mtime;
  }
  // Reached only with a value outside the enum.
  return -1;
}

gchar *folvan_file_get_date_string(FolvanFile *file, FolvanFileDateType date_type,
                                   FolvanDateStyle date_style)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  return folvan_date_to_string(folvan_file_get_date(file, date_type), date_style);
}

gchar *folvan_file_get_size_string(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  // With no buffer given the text is newly allocated, and the caller of this function frees it.
  return folvan_vfs_humanize_size(folvan_file_get_size(file), nullptr, 0);
}

// Writes ten characters and the final zero, hence the size of 11: the type, then three each for
// owner, group and others. It reads only info, so a caller with a placeholder file has to pass a
// completed record.
void folvan_file_format_mode(const FolvanVfsInfo *info, gchar buffer[11])
{
  g_return_if_fail(info != NULL);
  switch (info->type) {
  case FOLVAN_VFS_FILE_TYPE_FIFO:
    buffer[0] = 'f';
    break;
  case FOLVAN_VFS_FILE_TYPE_CHARDEV:
    buffer[0] = 'c';
    break;
  case FOLVAN_VFS_FILE_TYPE_DIRECTORY:
    buffer[0] = 'd';
    break;
  case FOLVAN_VFS_FILE_TYPE_BLOCKDEV:
    buffer[0] = 'b';
    break;
  case FOLVAN_VFS_FILE_TYPE_REGULAR:
    buffer[0] = '-';
    break;
  case FOLVAN_VFS_FILE_TYPE_SYMLINK:
    buffer[0] = 'l';
    break;
  case FOLVAN_VFS_FILE_TYPE_SOCKET:
    buffer[0] = 's';
    break;
  case FOLVAN_VFS_FILE_TYPE_DOOR:
    buffer[0] = 'D';
    break;
  case FOLVAN_VFS_FILE_TYPE_PORT:
    buffer[0] = 'P';
    break;
  default:
    buffer[0] = ' ';
    break;
  }
  const guint mode = info->mode;
  const char rwx[] = "rwxrwxrwx";
  // 0400 is the owner's read bit, and each shift moves one place right, down to 0001 for others'
  // execute. Mode 0644 gives rw-r--r--.
  for (int i = 0; i < 9; i++)
    buffer[1 + i] = (mode & (0400u >> i)) != 0 ? rwx[i] : '-';
  /* the special bits show whether or not the execute bit under them is set */
  if ((mode & FOLVAN_VFS_FILE_MODE_SUID) != 0)
    buffer[3] = 's';
  // Places 3, 6 and 9 are the three execute columns. A regular file with mode 04755 first gives
  // -rwxr-xr-x and ends as -rwsr-xr-x.
  if ((mode & FOLVAN_VFS_FILE_MODE_SGID) != 0)
    buffer[6] = 's';
  if ((mode & FOLVAN_VFS_FILE_MODE_STICKY) != 0)
    buffer[9] = 't';
  buffer[10] = '\0';
}

gchar *folvan_file_get_mode_string(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  gchar buffer[11];
  folvan_file_format_mode(real_info(file), buffer);
  return g_strdup(buffer);
}

// The caller owns the returned reference, as may_search does with the user it asks for.
FolvanVfsUser *folvan_file_get_user(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  return folvan_vfs_user_manager_get_user_by_id(user_manager, real_info(file)->uid);
}

FolvanVfsGroup *folvan_file_get_group(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  return folvan_vfs_user_manager_get_group_by_id(user_manager, real_info(file)->gid);
}

// Returns a new path, or NULL when the file is not in the trash, has no former path recorded or
// the text does not parse.
FolvanVfsPath *folvan_file_get_original_path(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  if (!folvan_file_is_trashed(file))
    return nullptr;
  folvan::CharPtr text(
      folvan_vfs_info_get_metadata(file->info, FOLVAN_VFS_METADATA_TRASH_FORMER_PATH, nullptr));
  if (!text)
    return nullptr;
  return folvan_vfs_path_new(text.get(), nullptr);
}

gchar *folvan_file_get_deletion_date(FolvanFile *file, FolvanDateStyle date_style)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  if (!folvan_file_is_trashed(file))
    return nullptr;
  folvan::CharPtr text(
      folvan_vfs_info_get_metadata(file->info, FOLVAN_VFS_METADATA_TRASH_DELETION_DATE, nullptr));
  gint64 time;
  // The order matters: the text is parsed only when there is one, and time has a value only after
  // a successful parse.
  if (!text || !folvan_date_parse_iso_local(text.get(), &time))
    return nullptr;
  return folvan_date_to_string(time, date_style);
}

gchar *folvan_file_get_meta_info_string(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  std::string text;
  const FolvanFileImageMetaData *image = folvan_file_get_image_meta_data(file);
  if (image != nullptr) {
    if (image->valid && image->width > 0 && image->height > 0)
      text = std::to_string(image->width) + "x" + std::to_string(image->height);
    text += ' ';
  }
  // A placeholder is left as it is, so its size is missing from the text instead of causing a read
  // of the disk.
  if (!folvan_file_is_placeholder(file)) {
    folvan::CharPtr size(folvan_vfs_humanize_size(file->info->size, nullptr, 0));
    text += size.get();
  }
  return g_strdup(text.c_str());
}

/* ---- metadata, icons, emblems ------------------------------------------------------------ */

const gchar *folvan_file_get_metadata(FolvanFile *file, FolvanMetafileKey key,
                                      const gchar *default_value)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), default_value);
  // The first request of a file also makes it a holder of the shared metafile.
  return folvan_metafile_fetch(file_metafile(file), file->info->path, key, default_value);
}

void folvan_file_set_metadata(FolvanFile *file, FolvanMetafileKey key, const gchar *value,
                              const gchar *default_value, guint scopes)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  g_return_if_fail(value != NULL);
  // Only stores the value; a caller whose change should be seen calls folvan_file_changed, as
  // folvan_file_set_emblem_names does.
  folvan_metafile_store(file_metafile(file), file->info->path, key, value, default_value, scopes);
}

namespace
{
/* TRUE when the theme has the legacy icon name or one of the standard names the icon factory
 * tries in its place. */
gboolean theme_has_icon(GtkIconTheme *icon_theme, const gchar *legacy_name)
{
  if (gtk_icon_theme_has_icon(icon_theme, legacy_name))
    return TRUE;
  if (const gchar *const *names = _folvan_icon_factory_standard_names(legacy_name))
    for (; *names != nullptr; names++)
      if (gtk_icon_theme_has_icon(icon_theme, *names))
        return TRUE;
  return FALSE;
}

/* The legacy icon of a special file type, for themes the type's own lookup found nothing in. */
const gchar *inode_icon_name(const gchar *mime_type)
{
  static const struct {
    const char *type;
    const char *icon;
  } inode_icons[] = {
      {"inode/directory", "gnome-fs-directory"}, {"inode/blockdevice", "gnome-fs-blockdev"},
      {"inode/chardevice", "gnome-fs-chardev"},  {"inode/fifo", "gnome-fs-fifo"},
      {"inode/socket", "gnome-fs-socket"},
  };
  for (const auto &entry : inode_icons)
    if (strcmp(mime_type, entry.type) == 0)
      return entry.icon;
  return nullptr;
}
} // namespace

// The first rule that fits wins: home, desktop, the icon of a program's own name, then the file's
// type. The name is a literal or borrowed, partly from the file's record, so it must not be freed.
const gchar *folvan_file_get_icon_name(FolvanFile *file, FolvanFileIconState icon_state,
                                       GtkIconTheme *icon_theme)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  g_return_val_if_fail(GTK_IS_ICON_THEME(icon_theme), NULL);
  if (folvan_file_is_home(file) && theme_has_icon(icon_theme, "gnome-fs-home"))
    return "gnome-fs-home";
  if (folvan_file_is_desktop(file) && theme_has_icon(icon_theme, "gnome-fs-desktop"))
    return "gnome-fs-desktop";
  // A program gets an icon of its own when the theme has one under exactly the file's name.
  if (folvan_file_is_executable(file) &&
      gtk_icon_theme_has_icon(icon_theme, folvan_file_get_name(file)))
    return folvan_file_get_name(file);
  FolvanVfsMimeInfo *mime_info = folvan_file_get_mime_info(file);
  const gchar *icon_name =
      folvan_vfs_mime_info_lookup_icon_name(mime_info, folvan_icon_theme_has_icon, icon_theme);
  /* the type's lookup knows only the legacy names of special files */
  const gchar *inode_icon = inode_icon_name(folvan_vfs_mime_info_get_name(mime_info));
  // Applies when the lookup found nothing or settled on another icon than the one meant for this
  // kind of file. The theme is asked again, this time with the standard names included.
  if (inode_icon != nullptr && (icon_name == nullptr || strcmp(icon_name, inode_icon) != 0) &&
      theme_has_icon(icon_theme, inode_icon))
    icon_name = inode_icon;
  // Any state but the default picks the accepting folder, provided the theme has it. Home and
  // desktop have returned above and look the same in every state.
  if (icon_state != FOLVAN_FILE_ICON_STATE_DEFAULT && icon_name != nullptr &&
      strcmp(icon_name, "gnome-fs-directory") == 0 &&
      theme_has_icon(icon_theme, "gnome-fs-directory-accept"))
    return "gnome-fs-directory-accept";
  return icon_name;
}

// The caller frees the list but not the strings, which are literals or belong to the file's emblem
// cache, and so must not be kept past the next change of the emblems.
GList *folvan_file_get_emblem_names(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  // The copy is needed because the list is extended here and freed by the caller, while the cached
  // one stays with the file.
  GList *emblems = g_list_copy(cached_user_emblems(file));
  const FolvanVfsInfo *info = real_info(file);
  if ((info->flags & FOLVAN_VFS_FILE_FLAGS_SYMLINK) != 0)
    emblems = g_list_prepend(emblems, const_cast<gchar *>("emblem-symbolic-link"));
  // An unreadable file returns here, so it does not show the nowrite emblem as well.
  if ((info->flags & FOLVAN_VFS_FILE_FLAGS_READABLE) == 0)
    return g_list_prepend(emblems, const_cast<gchar *>("emblem-noread"));
  // A folder that may be read but not entered is marked as unreadable too.
  if (info->type == FOLVAN_VFS_FILE_TYPE_DIRECTORY && !may_search(info))
    return g_list_prepend(emblems, const_cast<gchar *>("emblem-noread"));
  // The missing write permission is shown only on the user's own files.
  if (info->uid == (guint32)effective_uid && (info->flags & FOLVAN_VFS_FILE_FLAGS_WRITABLE) == 0)
    emblems = g_list_prepend(emblems, const_cast<gchar *>("emblem-nowrite"));
  return emblems;
}

void folvan_file_set_emblem_names(FolvanFile *file, GList *emblem_names)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  GList *kept = nullptr;
  std::string joined;
  for (GList *l = emblem_names; l != nullptr; l = l->next) {
    auto *name = static_cast<const gchar *>(l->data);
    // From emblem-noread, work and home this keeps work and home and stores "work;home", the form
    // cached_user_emblems splits again.
    if (name == nullptr || is_automatic_emblem(name))
      continue;
    // Copied because the given names may be the very strings of the old cached list, which is
    // freed when the new one is set below.
    kept = g_list_prepend(kept, g_strdup(name));
    if (!joined.empty())
      joined += ';';
    joined += name;
  }
  g_object_set_qdata_full(G_OBJECT(file), q_emblem_names, g_list_reverse(kept), free_string_list);
  // The new list is now the valid one, even if empty, and must not be replaced by a lookup in the
  // metafile.
  file->flags |= kEmblemsCached;
  folvan_file_set_metadata(file, FOLVAN_METAFILE_KEY_EMBLEMS, joined.c_str(), "",
                           FOLVAN_METAFILE_SCOPE_SELF);
  folvan_file_changed(file);
}

FolvanFileThumbState folvan_file_get_thumb_state(const FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FOLVAN_FILE_THUMB_STATE_UNKNOWN);
  return (FolvanFileThumbState)(file->flags & kThumbStateMask);
}

void folvan_file_set_thumb_state(FolvanFile *file, FolvanFileThumbState thumb_state)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  // The masks on both sides keep the destruction, metafile and emblem bits untouched.
  file->flags = (file->flags & ~kThumbStateMask) | ((guint)thumb_state & kThumbStateMask);
}

const FolvanFileImageMetaData *folvan_file_get_image_meta_data(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  return static_cast<const FolvanFileImageMetaData *>(
      g_object_get_qdata(G_OBJECT(file), q_image_meta_data));
}

// Stores a copy, so data stays the caller's. NULL removes what was there, and the old copy is
// freed either way.
void folvan_file_set_image_meta_data(FolvanFile *file, const FolvanFileImageMetaData *data)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  g_object_set_qdata_full(G_OBJECT(file), q_image_meta_data,
                          data != nullptr ? g_memdup2(data, sizeof *data) : nullptr, g_free);
}

/* ---- actions ----------------------------------------------------------------------------- */

void _folvan_file_set_launch_ops(const FolvanFileLaunchOps *ops)
{
  // Only the pointer is kept, so the table has to stay valid for as long as it is set.
  launch_ops = ops;
}

gboolean folvan_file_launch(FolvanFile *file, gpointer parent, GError **error)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  g_return_val_if_fail(parent == NULL || GTK_IS_WIDGET(parent) || GDK_IS_SCREEN(parent), FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  GdkScreen *screen = nullptr;
  // The parent may be a widget, a screen or NULL; with NULL the screen stays NULL and is passed on
  // like that.
  if (parent != nullptr && GTK_IS_WIDGET(parent))
    screen = gtk_widget_get_screen(GTK_WIDGET(parent));
  else if (parent != nullptr)
    screen = GDK_SCREEN(parent);

  // Folders never reach the default application: they go to the registered operation or fail with
  // an error.
  if (folvan_file_is_directory(file)) {
    if (launch_ops == nullptr || launch_ops->open_folder == nullptr) {
      g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_NOSYS, _("Operation not supported"));
      return FALSE;
    }
    return launch_ops->open_folder(file, screen, error);
  }
  // folvan_file_is_directory reads the record only for unknown types and links, so a regular file
  // may still be a placeholder here.
  make_fresh(file);
  folvan::CharPtr uri(folvan_vfs_path_dup_uri(file->info->path));
  switch (_folvan_file_launch_default(uri.get(), file->info, screen, error)) {
  case FOLVAN_FILE_LAUNCH_STARTED:
    return TRUE;
  case FOLVAN_FILE_LAUNCH_NO_APPLICATION:
    if (launch_ops != nullptr && launch_ops->choose_application != nullptr) {
      launch_ops->choose_application(file, screen);
      // Handing over to the chooser counts as success, whatever is picked there.
      return TRUE;
    }
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_NOSYS, _("No application for \"%s\""),
                file->info->display_name);
    return FALSE;
  case FOLVAN_FILE_LAUNCH_FAILED:
    // The launcher has filled in error already.
    break;
  }
  return FALSE;
}

gboolean folvan_file_execute(FolvanFile *file, GdkScreen *screen, FolvanVfsPathList *path_list,
                             GError **error)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  make_fresh(file);
  return _folvan_file_launch_execute(file->info, screen, path_list, error);
}

gboolean folvan_file_rename(FolvanFile *file, const gchar *name, GError **error)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  g_return_val_if_fail(g_utf8_validate(name, -1, NULL), FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  /* the record changes in place; others may share it, so rename a copy of our own */
  make_fresh(file);
  folvan::InfoPtr renamed(folvan_vfs_info_copy(file->info));
  // On failure only the copy is dropped, and the file, its cache entry and its watch are as
  // before.
  if (!folvan_vfs_info_rename(renamed.get(), name, error))
    return FALSE;
  // The handlers of both signals below may release the file.
  folvan::FilePtr hold = folvan::ref_object(file);
  // Cache and watch depend on the path and are touched only if the rename changed it.
  const bool moved = !folvan_vfs_path_equal(renamed->path, file->info->path);
  const guint watch_count = GPOINTER_TO_UINT(g_object_get_qdata(G_OBJECT(file), q_watch_count));
  // Handle and cache entry are removed while the record still has the old path, because
  // cache_remove_self searches by it. They are set up again only after the new record is in place.
  if (moved) {
    if (watch_count > 0)
      g_object_set_qdata(G_OBJECT(file), q_watch_handle, nullptr);
    cache_remove_self(file);
  }
  install_info(file, renamed.release());
  if (moved) {
    cache_insert(file);
    // The watch count was left alone, so later calls to folvan_file_unwatch still match; only the
    // handle moves to the new path.
    if (watch_count > 0)
      add_watch_handle(file);
  }
  // "renamed" goes first, and both signals are sent when path, record and cache agree again.
  g_signal_emit(file, renamed_signal_id, 0);
  folvan_file_changed(file);
  return TRUE;
}

gboolean folvan_file_set_custom_icon(FolvanFile *file, const gchar *custom_icon, GError **error)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  g_return_val_if_fail(custom_icon != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  // As in a rename, a copy is changed because the record may be shared, and a failure leaves the
  // file untouched.
  folvan::InfoPtr changed(folvan_vfs_info_copy(file->info));
  if (!folvan_vfs_info_set_custom_icon(changed.get(), custom_icon, error))
    return FALSE;
  install_info(file, changed.release());
  folvan_file_changed(file);
  return TRUE;
}

void folvan_file_mark_as_directory(FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  const guint type = file->info->type;
  // Only a placeholder that does not know better is changed; a real record or a known type is more
  // reliable than the caller's hint.
  if (!folvan_file_is_placeholder(file) ||
      (type != FOLVAN_VFS_FILE_TYPE_UNKNOWN && type != FOLVAN_VFS_FILE_TYPE_SYMLINK))
    return;
  FolvanVfsInfo *info = folvan_vfs_info_copy(file->info);
  info->type = FOLVAN_VFS_FILE_TYPE_DIRECTORY;
  // Not done through install_info, because nothing was read and load_time must not claim so.
  folvan_vfs_info_unref(std::exchange(file->info, info));
}

/* ---- watching, reloading, destruction ---------------------------------------------------- */

void folvan_file_watch(FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  if (folvan_file_is_destroyed(file))
    return;
  // Watches nest: the count is kept with the file, and only the step from 0 to 1 asks the monitor
  // for a handle.
  guint count = GPOINTER_TO_UINT(g_object_get_qdata(G_OBJECT(file), q_watch_count));
  g_object_set_qdata(G_OBJECT(file), q_watch_count, GUINT_TO_POINTER(count + 1));
  if (count == 0)
    add_watch_handle(file);
}

void folvan_file_unwatch(FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  if (folvan_file_is_destroyed(file))
    return; /* destruction dropped every watch */
  guint count = GPOINTER_TO_UINT(g_object_get_qdata(G_OBJECT(file), q_watch_count));
  // An unwatch too many is reported and stops here, before the unsigned count could wrap.
  g_return_if_fail(count > 0);
  g_object_set_qdata(G_OBJECT(file), q_watch_count, GUINT_TO_POINTER(count - 1));
  // Clearing the handle runs remove_watch_handle, which also gives up the monitor after the last
  // watched file.
  if (count == 1)
    g_object_set_qdata(G_OBJECT(file), q_watch_handle, nullptr);
}

// Reads the record whatever its age and announces a change even if the new record equals the old
// one.
void folvan_file_reload(FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  if (folvan_file_is_destroyed(file))
    return;
  FolvanVfsInfo *info = folvan_vfs_info_new_for_path(file->info->path, nullptr);
  if (info == nullptr) {
    // A file that can no longer be examined is treated as gone.
    folvan_file_destroy(file);
    return;
  }
  install_info(file, info);
  folvan_file_changed(file);
}

void folvan_file_destroy(FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  if (folvan_file_is_destroyed(file))
    return;
  folvan::FilePtr hold = folvan::ref_object(file);
  // The monitor hears of it first, while the file is still cached and not yet marked as destroyed;
  // "destroy" follows from dispose.
  folvan_file_monitor_file_destroyed(file);
  // Runs dispose without waiting for the last reference. Other holders keep a valid object that
  // folvan_file_is_destroyed reports as gone.
  g_object_run_dispose(G_OBJECT(file));
}

gboolean folvan_file_is_destroyed(const FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), TRUE);
  return (file->flags & kInDestruction) != 0;
}

void folvan_file_changed(FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_FILE(file));
  g_signal_emit(file, changed_signal_id, 0);
}

/* ---- the two-step refresh ---------------------------------------------------------------- */

struct _FolvanFileRefresh {
  FolvanVfsPath *path; /* owned, NULL when nothing needs reading */
  FolvanVfsInfo *info; /* owned result of the load, or NULL */
};

FolvanFileRefresh *folvan_file_refresh_prepare(FolvanFile *file)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  auto *refresh = g_new0(FolvanFileRefresh, 1);
  // Without a path the later steps do nothing, so callers can go through all of them for a file
  // that is up to date.
  if (needs_reading(file))
    refresh->path = folvan_vfs_path_ref(file->info->path);
  return refresh;
}

void folvan_file_refresh_load(FolvanFileRefresh *refresh)
{
  g_return_if_fail(refresh != NULL);
  // Works on the refresh alone and not on the file, whose record may change in the meantime. A
  // second call after a successful load does nothing.
  if (refresh->path != nullptr && refresh->info == nullptr)
    refresh->info = folvan_vfs_info_new_for_path(refresh->path, nullptr);
}

// The record stays the property of the refresh; take a reference to keep it past finish or free.
FolvanVfsInfo *folvan_file_refresh_get_info(const FolvanFileRefresh *refresh)
{
  g_return_val_if_fail(refresh != NULL, NULL);
  return refresh->info;
}

void folvan_file_refresh_free(FolvanFileRefresh *refresh)
{
  if (refresh == nullptr)
    return;
  if (refresh->info != nullptr)
    folvan_vfs_info_unref(refresh->info);
  if (refresh->path != nullptr)
    folvan_vfs_path_unref(refresh->path);
  g_free(refresh);
}

// Uses up the refresh in both outcomes, so the caller must not free it afterwards. TRUE says that
// a new record is in place; no signal is sent for it.
gboolean folvan_file_refresh_finish(FolvanFile *file, FolvanFileRefresh *refresh)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), FALSE);
  g_return_val_if_fail(refresh != NULL, FALSE);
  gboolean installed = FALSE;
  // The file may have been destroyed or renamed since the path was taken, and a record for another
  // path must not be installed.
  if (refresh->info != nullptr && !folvan_file_is_destroyed(file) &&
      folvan_vfs_path_equal(refresh->info->path, file->info->path)) {
    // Taking the record out of the refresh keeps the free below from releasing it.
    install_info(file, std::exchange(refresh->info, nullptr));
    installed = TRUE;
  }
  folvan_file_refresh_free(refresh);
  return installed;
}

/* ---- drops ------------------------------------------------------------------------------- */

namespace
{

bool is_trash_path(FolvanVfsPath *path)
{
  return folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH;
}

/* TRUE when the drop of the sources onto the folder target cannot do anything. */
bool drop_is_pointless(FolvanVfsPath *target, GList *path_list)
{
  int n = 0;
  // One such source is enough to refuse the whole drop: /a/x and /b/y dropped on /a fail because x
  // is already there. Sources after the first hundred are not examined.
  for (GList *l = path_list; l != nullptr && n < kDropScanLimit; l = l->next, n++) {
    auto *source = static_cast<FolvanVfsPath *>(l->data);
    FolvanVfsPath *parent = folvan_vfs_path_get_parent(source);
    if (folvan_vfs_path_equal(source, target) ||
        (parent != nullptr && folvan_vfs_path_equal(parent, target)) ||
        (is_trash_path(source) && is_trash_path(target)))
      return true;
  }
  return false;
}

/* TRUE when moving is the better suggestion than copying the sources into target. */
bool drop_suggests_move(const FolvanVfsInfo *target, GList *path_list)
{
  int n = 0;
  for (GList *l = path_list; l != nullptr && n < kDropScanLimit; l = l->next, n++) {
    auto *source = static_cast<FolvanVfsPath *>(l->data);
    // A source in the trash settles it at once, without a look at the sources after it.
    if (is_trash_path(source))
      return true;
    FolvanFile *file = folvan_file_cache_lookup(source);
    // Only files already in the cache are judged. An unknown source is not read from disk and
    // leaves the suggestion as it was.
    if (file == nullptr)
      return false;
    const FolvanVfsInfo *info = real_info(file);
    // A move is suggested only within one device and for the user's own files.
    if (info->device != target->device || info->uid != (guint32)effective_uid)
      return false;
  }
  return true;
}

GdkDragAction first_allowed(GdkDragAction actions)
{
  for (GdkDragAction a : {GDK_ACTION_ASK, GDK_ACTION_COPY, GDK_ACTION_LINK, GDK_ACTION_MOVE})
    if ((actions & a) != 0)
      return a;
  // Also the result when no action is allowed at all, so a caller must look at the returned
  // actions before using the suggestion.
  return GDK_ACTION_PRIVATE;
}

} // namespace

// Returns the actions possible for this drop, 0 when it is refused. The suggestion is passed back
// separately and is optional.
GdkDragAction folvan_file_accepts_drop(FolvanFile *file, GList *path_list, GdkDragContext *context,
                                       GdkDragAction *suggested_action_return)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), (GdkDragAction)0);
  g_return_val_if_fail(GDK_IS_DRAG_CONTEXT(context), (GdkDragAction)0);
  guint actions = 0;
  GdkDragAction suggested = gdk_drag_context_get_suggested_action(context);
  const guint offered = gdk_drag_context_get_actions(context);
  if (path_list == nullptr) {
    actions = 0;
  } else if (folvan_file_is_directory(file) && folvan_file_is_writable(file)) {
    const bool into_trash = folvan_file_is_trashed(file);
    // Only what the source offers can remain. The trash takes neither copies nor links.
    actions = offered &
              (into_trash ? (GDK_ACTION_MOVE | GDK_ACTION_ASK)
                          : (GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_ASK));
    if (drop_is_pointless(file->info->path, path_list))
      actions = 0;
    else if ((actions & (GDK_ACTION_COPY | GDK_ACTION_MOVE)) != 0 && suggested == GDK_ACTION_COPY &&
             drop_suggests_move(file->info, path_list))
      suggested = GDK_ACTION_MOVE;
  } else if (folvan_file_is_executable(file)) {
    // An executable file takes a drop without the asking action.
    actions = offered & (GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK | GDK_ACTION_PRIVATE);
  }
  if (suggested_action_return != nullptr)
    *suggested_action_return =
        (actions & suggested) != 0 ? suggested : first_allowed((GdkDragAction)actions);
  return (GdkDragAction)actions;
}

/* ---- lists ------------------------------------------------------------------------------- */

GList *folvan_file_list_get_applications(GList *file_list)
{
  if (file_list == nullptr)
    return nullptr;
  folvan::MimeDatabasePtr database(folvan_vfs_mime_database_get_default());
  auto *first = FOLVAN_FILE(file_list->data);
  // Starts with the applications of the first file and then strikes out those that another type
  // lacks: A, B, C against B, C, D leaves B, C in the first type's order. The caller owns the list
  // and its references.
  FolvanVfsMimeInfo *previous = folvan_file_get_mime_info(first);
  GList *applications = folvan_vfs_mime_database_get_applications(database.get(), previous);
  // Stops early once nothing is left, since further types can only remove applications.
  for (GList *l = file_list->next; l != nullptr && applications != nullptr; l = l->next) {
    FolvanVfsMimeInfo *mime = folvan_file_get_mime_info(FOLVAN_FILE(l->data));
    // Neighbours of one type are skipped; a type that returns later in the list is looked up
    // again, with the same outcome.
    if (mime == previous)
      continue;
    previous = mime;
    /* the database hands out one object per application, so identity is equality */
    GList *theirs = folvan_vfs_mime_database_get_applications(database.get(), mime);
    for (GList *a = applications; a != nullptr;) {
      // The next node is fetched first, because the current one may be deleted.
      GList *next = a->next;
      if (g_list_find(theirs, a->data) == nullptr) {
        g_object_unref(a->data);
        applications = g_list_delete_link(applications, a);
      }
      a = next;
    }
    g_list_free_full(theirs, g_object_unref);
  }
  return applications;
}

FolvanVfsPathList *folvan_file_list_to_path_list(GList *file_list)
{
  FolvanVfsPathList *paths = nullptr;
  // Going from the end and prepending keeps the order of the files.
  for (GList *l = g_list_last(file_list); l != nullptr; l = l->prev)
    paths = folvan_vfs_path_list_prepend(paths, folvan_file_get_path(FOLVAN_FILE(l->data)));
  return paths;
}

/* The files of a long list lie all over the heap: each is asked for a few nodes ahead of its
 * turn, so that 100,000 of them wait for memory side by side instead of one by one. */
static void for_each_file(GList *file_list, void (*action)(gpointer))
{
  constexpr int kAhead = 8;
  GList *ahead = file_list;
  // Puts the second pointer eight nodes ahead, or at NULL in a list no longer than that, which
  // then gets no prefetching.
  for (int i = 0; i < kAhead && ahead != nullptr; i++)
    ahead = ahead->next;
  for (GList *l = file_list; l != nullptr; l = l->next) {
    if (ahead != nullptr) {
      // The 1 asks for the memory with intent to write, which fits because taking or dropping a
      // reference changes the object's count.
      __builtin_prefetch(ahead->data, 1);
      ahead = ahead->next;
    }
    action(l->data);
  }
}

void folvan_file_list_take_references(GList *file_list)
{
  for_each_file(file_list, [](gpointer file) { g_object_ref(file); });
}

GList *folvan_file_list_copy(GList *file_list)
{
  GList *copy = g_list_copy(file_list);
  // The copied nodes point to the same files, so each needs one more reference for
  // folvan_file_list_free to drop.
  folvan_file_list_take_references(copy);
  return copy;
}

void folvan_file_list_free(GList *file_list)
{
  // The nodes are freed only after the loop, which still follows them while files are being
  // released.
  for_each_file(file_list, g_object_unref);
  g_list_free(file_list);
}

/* ---- name comparison --------------------------------------------------------------------- */

gint folvan_file_compare_names(const gchar *name_a, const gchar *name_b, gboolean case_sensitive)
{
  g_return_val_if_fail(name_a != NULL && name_b != NULL, 0);
  auto *a = reinterpret_cast<const guchar *>(name_a);
  auto *b = reinterpret_cast<const guchar *>(name_b);

  /* Skip the common beginning byte by byte; then step back to where the character, and the
   * number, that the first difference falls into begins. */
  const guchar *start = a;
  if (case_sensitive) {
    while (*a != '\0' && *a == *b)
      a++, b++;
  } else {
    // Only ASCII letters are matched across case here; É against é stops the loop and is settled
    // by char_key further down.
    while (*a != '\0' &&
           (*a == *b || (*a < 0x80 && *b < 0x80 && g_ascii_tolower(*a) == g_ascii_tolower(*b))))
      a++, b++;
  }
  if (*a == '\0' && *b == '\0')
    return 0;
  // é and è share the byte C3 and differ in the second one, so both pointers go back to the C3.
  // They move together because the skipped parts have the same length.
  while (a > start && (is_continuation(*a) || is_continuation(*b)))
    a--, b--;
  // "x10" and "x1a" first differ at 0 and a, where 0 would sort first. From the 1 on, the numbers
  // 10 and 1 are compared instead, and "x1a" comes first.
  while (a > start && is_digit(a[-1]))
    a--, b--;

  for (;;) {
    // Numbers are compared only where both names have one; a digit against another character goes
    // by its key.
    if (is_digit(*a) && is_digit(*b)) {
      if (gint result = compare_numbers(&a, &b); result != 0)
        return result;
      continue;
    }
    if (*a == '\0' && *b == '\0')
      return 0;
    const guchar *next_a, *next_b;
    // The end of a name has key 0, below that of any character, so "ab" comes before "abc". When
    // just one name has ended the keys differ and the function returns, so next_a and next_b are
    // both set wherever they are used.
    guint64 ka = *a == '\0' ? 0 : char_key(a, &next_a, case_sensitive);
    guint64 kb = *b == '\0' ? 0 : char_key(b, &next_b, case_sensitive);
    if (ka != kb)
      return ka < kb ? -1 : 1;
    a = next_a;
    b = next_b;
  }
}

gint folvan_file_compare_by_name(const FolvanFile *file_a, const FolvanFile *file_b,
                                 gboolean case_sensitive)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file_a) && FOLVAN_IS_FILE(file_b), 0);
  // Works on the display names in the records and reads nothing, so sorting does not complete
  // placeholders.
  return folvan_file_compare_names(file_a->info->display_name, file_b->info->display_name,
                                   case_sensitive);
}

/* ---- the extension interface ------------------------------------------------------------- */

namespace
{

gchar *info_get_name(FolvanxFileInfo *file_info)
{
  return g_strdup(folvan_file_get_name(FOLVAN_FILE(file_info)));
}

gchar *info_get_uri(FolvanxFileInfo *file_info)
{
  return folvan_vfs_path_dup_uri(folvan_file_get_path(FOLVAN_FILE(file_info)));
}

gchar *info_get_parent_uri(FolvanxFileInfo *file_info)
{
  FolvanVfsPath *parent = folvan_vfs_path_get_parent(folvan_file_get_path(FOLVAN_FILE(file_info)));
  // The root folder has no parent and gives NULL; otherwise the caller frees the text.
  return parent != nullptr ? folvan_vfs_path_dup_uri(parent) : nullptr;
}

gchar *info_get_uri_scheme(FolvanxFileInfo *file_info)
{
  folvan::CharPtr uri(info_get_uri(file_info));
  const gchar *colon = strchr(uri.get(), ':');
  return colon != nullptr ? g_strndup(uri.get(), colon - uri.get()) : g_strdup(uri.get());
}

gchar *info_get_mime_type(FolvanxFileInfo *file_info)
{
  return g_strdup(folvan_vfs_mime_info_get_name(folvan_file_get_mime_info(FOLVAN_FILE(file_info))));
}

gboolean info_has_mime_type(FolvanxFileInfo *file_info, const gchar *mime_type)
{
  folvan::MimeDatabasePtr database(folvan_vfs_mime_database_get_default());
  folvan::MimeInfoListPtr infos(folvan_vfs_mime_database_get_infos_for_info(
      database.get(), folvan_file_get_mime_info(FOLVAN_FILE(file_info))));
  // Compares mime_type with each type the database lists for the file's own, by name.
  for (GList *l = infos.get(); l != nullptr; l = l->next)
    if (strcmp(folvan_vfs_mime_info_get_name(static_cast<FolvanVfsMimeInfo *>(l->data)),
               mime_type) == 0)
      return TRUE;
  return FALSE;
}

gboolean info_is_directory(FolvanxFileInfo *file_info)
{
  return folvan_file_is_directory(FOLVAN_FILE(file_info));
}

FolvanVfsInfo *info_get_vfs_info(FolvanxFileInfo *file_info)
{
  // Unlike folvan_file_get_info, whose result is borrowed, this hands the caller a reference.
  return folvan_vfs_info_ref(folvan_file_get_info(FOLVAN_FILE(file_info)));
}

void info_changed(FolvanxFileInfo *file_info)
{
  auto *file = FOLVAN_FILE(file_info);
  // The thumbnail state is reset before the report, so the monitor's handlers already find it
  // unknown.
  folvan_file_set_thumb_state(file, FOLVAN_FILE_THUMB_STATE_UNKNOWN);
  folvan_file_monitor_file_changed(file);
}

} // namespace

// Fills the interface's table with the adapters above, which cast to the file type and return
// copies or new references where the file's own functions lend theirs.
static void folvan_file_info_init(FolvanxFileInfoIface *iface)
{
  iface->get_name = info_get_name;
  iface->get_uri = info_get_uri;
  iface->get_parent_uri = info_get_parent_uri;
  iface->get_uri_scheme = info_get_uri_scheme;
  iface->get_mime_type = info_get_mime_type;
  iface->has_mime_type = info_has_mime_type;
  iface->is_directory = info_is_directory;
  iface->get_vfs_info = info_get_vfs_info;
  iface->changed = info_changed;
}
