// FolvanVfsInfo: construction from the file system (any thread), references, comparison, and
// the operations on one file that the GUI runs on the main thread (rename, custom icon,
// metadata, free space). Launchers (desktop entries) contribute icon, name and the
// executable flag; the writer of their keys replaces the file atomically.

#include "vfs/core/folvan-vfs-info.h"
#include "vfs/core/folvan-vfs-info-private.h"

#include <fcntl.h>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pexa/pexa-error.h"
#include "pexa/pexa-rc.h"
#include "vfs/core/folvan-vfs-error-private.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/io/folvan-vfs-io-local-private.h"
#include "vfs/mime/folvan-vfs-mime-database.h"
#include "vfs/mime/folvan-vfs-mime-database-private.h"
#include "vfs/core/folvan-vfs-path-private.h"

namespace {

using folvan::CharPtr;

constexpr const gchar *DESKTOP_GROUP = "Desktop Entry";
constexpr const gchar *SUSPECTED_MALWARE = "x-folvan/suspected-malware";

// The boxed copy function is folvan_vfs_info_ref, so a GValue that is copied shares the same
// record instead of duplicating it; a change made through one holder is seen by the others.
G_DEFINE_BOXED_TYPE(FolvanVfsInfo, folvan_vfs_info_boxed, folvan_vfs_info_ref,
                    folvan_vfs_info_unref)

/* MIME info -> whether it is an executable or script type or has one among its parents.
 * Infos live as long as the database, so the cache is keyed by the record itself. */
GMutex exec_cache_mutex;
GHashTable *exec_cache; /* guarded by exec_cache_mutex; FolvanVfsMimeInfo* -> 1 or 2 */

// Answers the two well-known types at once and the rest from the cache, walking the list of
// related infos only on a miss.
bool mime_is_executable_kind(FolvanVfsMimeDatabase *database, FolvanVfsMimeInfo *mime)
{
  if (mime == _folvan_vfs_mime_application_x_executable ||
      mime == _folvan_vfs_mime_application_x_shellscript)
    return true;
  g_mutex_lock(&exec_cache_mutex);
  if (exec_cache == nullptr)
    exec_cache = g_hash_table_new(g_direct_hash, g_direct_equal);
  // A missing key reads as 0, which is why the stored answers are 1 for yes and 2 for no.
  guint known = GPOINTER_TO_UINT(g_hash_table_lookup(exec_cache, mime));
  // The lock is not held during the database query. Two threads may then work out the same type at
  // once, and the later insert just replaces the earlier entry.
  g_mutex_unlock(&exec_cache_mutex);
  if (known != 0)
    return known == 1;

  folvan::MimeInfoListPtr infos(folvan_vfs_mime_database_get_infos_for_info(database, mime));
  bool executable = false;
  for (GList *l = infos.get(); l != nullptr && !executable; l = l->next)
    executable = l->data == _folvan_vfs_mime_application_x_executable ||
                 l->data == _folvan_vfs_mime_application_x_shellscript;
  g_mutex_lock(&exec_cache_mutex);
  g_hash_table_insert(exec_cache, mime, GUINT_TO_POINTER(executable ? 1u : 2u));
  g_mutex_unlock(&exec_cache_mutex);
  return executable;
}

bool is_plain_ascii(const gchar *name)
{
  for (const guchar *p = reinterpret_cast<const guchar *>(name); *p != '\0'; ++p)
    if (*p < 0x20 || *p > 0x7f)
      return false;
  return true;
}

// A leading dot or a trailing tilde hides a file: ".profile" and "notes.txt~" are hidden, while a
// lone "~" is not, because two bytes are required.
bool is_hidden_name(const gchar *name)
{
  gsize len = strlen(name);
  return len >= 2 && (name[0] == '.' || name[len - 1] == '~');
}

FolvanVfsMimeInfo *info_for_type_name(FolvanVfsMimeDatabase *database, const gchar *name)
{
  return folvan_vfs_mime_database_get_info(database, name);
}

// Takes ownership of owned_name. The old name is freed only if it is not the string inside
// info->path, so this must run while info->path is still the path that the old name may point
// into.
void set_display_name(FolvanVfsInfo *info, gchar *owned_name)
{
  if (info->display_name != folvan_vfs_path_get_name(info->path))
    g_free(info->display_name);
  info->display_name = owned_name;
}

/* The mode of a status as the record keeps it: type from the file-type bits. */
void take_status(FolvanVfsInfo *info, const struct stat &st)
{
  // For a regular file with mode 0100644 this gives type 8, and the next line gives mode 0644.
  info->type = (st.st_mode >> 12) & 0xF;
  info->mode = st.st_mode & 07777;
  info->uid = st.st_uid;
  info->gid = st.st_gid;
  info->size = st.st_size;
  info->atime = st.st_atime;
  info->mtime = st.st_mtime;
  info->ctime = st.st_ctime;
  info->device = st.st_dev;
}

/* The status a quick info stands in with, from the type that folder reading saw. */
void status_from_hint(struct stat &st, guint8 hint)
{
  memset(&st, 0, sizeof st);
  mode_t type;
  switch (hint) {
  case 1: type = S_IFIFO; break;
  case 2: type = S_IFCHR; break;
  case 6: type = S_IFBLK; break;
  case 8: type = S_IFREG; break;
  case 10: type = S_IFLNK; break;
  case 12: type = S_IFSOCK; break;
  // Any hint not listed counts as a folder, 4 (the folder's own number) among them.
  default: type = S_IFDIR; break;
  }
  // Full permissions, since the real ones are unknown; size, times and owner stay 0 from the
  // memset.
  st.st_mode = type | 0777;
  st.st_nlink = 1;
}

// Completes the info of a launcher. info->mime_info and info->display_name must be set already, as
// both may be replaced here.
void apply_desktop_entry(FolvanVfsInfo *info, FolvanVfsMimeDatabase *database,
                         const gchar *filename)
{
  FolvanVfsDesktopEntryFacts facts = {};
  if (!_folvan_vfs_desktop_entry_read_facts(filename, &facts))
    return; /* an unreadable launcher is a plain file */
  CharPtr icon(facts.custom_icon), name(facts.display_name);
  if (facts.executable)
    info->flags |= FOLVAN_VFS_FILE_FLAGS_EXECUTABLE;

  if (name && facts.executable) {
    /* a launcher whose Name looks like a document of another kind pretends to be one */
    folvan::MimeInfoPtr named(folvan_vfs_mime_database_get_info_for_name(database, name.get()));
    // A launcher with the Name "report.pdf" is caught when the database types that name as a PDF
    // document; a Name of unknown type gives octet-stream and passes.
    if (named.get() != _folvan_vfs_mime_application_octet_stream &&
        named.get() != _folvan_vfs_mime_application_x_desktop) {
      // The record's reference to the launcher type is given up before the replacement is stored.
      // Returning here leaves the file's own name on display and no custom icon, and CharPtr frees
      // both strings.
      folvan_vfs_mime_info_unref(info->mime_info);
      info->mime_info = info_for_type_name(database, SUSPECTED_MALWARE);
      info->flags &= ~FOLVAN_VFS_FILE_FLAGS_EXECUTABLE;
      return;
    }
  }
  // release hands the string over to the info, which frees it on its last unref.
  info->custom_icon = icon.release();
  if (name)
    set_display_name(info, name.release());
}

// Sets the MIME type first, since the executable flag and the launcher step both depend on it.
void type_regular_file(FolvanVfsInfo *info, FolvanVfsMimeDatabase *database, int dirfd,
                       const gchar *name, const gchar *filename, bool quick)
{
  info->mime_info = folvan_vfs_mime_database_get_info_for_file_po(database, filename,
                                                                  info->display_name, quick);
  // Being executable takes both a program or script type and permission to run. A quick info skips
  // the permission test and goes by the type. The cheap mode test comes first and spares
  // unreadable files the lookup.
  if ((info->mode & 0444) != 0 && mime_is_executable_kind(database, info->mime_info) &&
      (quick || faccessat(dirfd, name, X_OK, 0) == 0))
    info->flags |= FOLVAN_VFS_FILE_FLAGS_EXECUTABLE;

  // Reading a launcher means opening the file, so quick infos leave it out. A ".directory" file
  // keeps its own name and gets no icon from its contents.
  if (!quick && info->mime_info == _folvan_vfs_mime_application_x_desktop &&
      strcmp(folvan_vfs_path_get_name(info->path), ".directory") != 0)
    apply_desktop_entry(info, database, filename);
}

const gchar *inode_type_name(guint type)
{
  switch (type) {
  case FOLVAN_VFS_FILE_TYPE_FIFO: return "inode/fifo";
  case FOLVAN_VFS_FILE_TYPE_CHARDEV: return "inode/chardevice";
  case FOLVAN_VFS_FILE_TYPE_BLOCKDEV: return "inode/blockdevice";
  case FOLVAN_VFS_FILE_TYPE_SYMLINK: return "inode/symlink";
  case FOLVAN_VFS_FILE_TYPE_SOCKET: return "inode/socket";
  case FOLVAN_VFS_FILE_TYPE_DOOR: return "inode/door";
  case FOLVAN_VFS_FILE_TYPE_PORT: return "inode/port";
  default: return "application/octet-stream";
  }
}

/* Writes the file name of a local path into buffer; FALSE with error when too long. */
bool local_filename(const FolvanVfsPath *path, gchar (&buffer)[FOLVAN_VFS_PATH_MAXSTRLEN],
                    GError **error)
{
  return folvan_vfs_path_to_string(path, buffer, sizeof buffer, error) >= 0;
}

} // namespace

// The generated function has internal linkage because the macro is expanded in the unnamed
// namespace; this is the name other units call.
GType folvan_vfs_info_get_type(void) { return folvan_vfs_info_boxed_get_type(); }

namespace
{
/* records and free-space figures this thread read from the file system */
thread_local guint64 n_examined;
} // namespace

// The count belongs to the calling thread, so a difference is meaningful only between two calls on
// the same thread.
guint64 folvan_vfs_info_get_n_examined(void)
{
  return n_examined;
}

// Works in order: status, name and hidden flag, link target, access flags, MIME type. Failure is
// possible only at the status, before the record is allocated, so no half-built info needs to be
// released. The caller owns the one reference returned.
FolvanVfsInfo *_folvan_vfs_info_new_internal(FolvanVfsPath *path, int dirfd, const gchar *name,
                                             const gchar *filename, gboolean quick,
                                             GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  g_return_val_if_fail(name != NULL && filename != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);

  struct stat lst;
  // Quick alone does not avoid the system call: with a hint of 0 the status is read after all. The
  // counter is raised before that call, so a failed attempt counts too.
  if (quick && path->type_hint != 0) {
    status_from_hint(lst, path->type_hint);
  } else if (n_examined++, fstatat(dirfd, name, &lst, AT_SYMLINK_NOFOLLOW) < 0) {
    pexa_set_error_from_errno(error, errno, nullptr);
    return nullptr;
  }

  auto *info = g_slice_new0(FolvanVfsInfo);
  info->ref_count = 1;
  info->path = folvan_vfs_path_ref(path);

  const gchar *node_name = folvan_vfs_path_get_name(path);
  // A plain ASCII name is borrowed from the path without a copy; other names get an allocated
  // display form. Code that frees display_name must therefore compare it with the path's name
  // first, and the reference to the path keeps the borrowed string alive.
  info->display_name = is_plain_ascii(node_name) ? const_cast<gchar *>(node_name)
                                                 : folvan_vfs_path_dup_display_name(path);
  if (is_hidden_name(node_name))
    info->flags |= FOLVAN_VFS_FILE_FLAGS_HIDDEN;

  // A quick info never follows a link: it keeps the symlink type, and its mode of 0 yields no
  // access flags below. A full info takes the target's type, size and times, so only the SYMLINK
  // flag tells that it is a link.
  if (quick || !S_ISLNK(lst.st_mode)) {
    take_status(info, lst);
    if (S_ISLNK(lst.st_mode))
      info->mode = 0;
  } else {
    info->flags |= FOLVAN_VFS_FILE_FLAGS_SYMLINK;
    struct stat st;
    /* a broken link describes itself */
    take_status(info, fstatat(dirfd, name, &st, 0) == 0 ? st : lst);
  }

  // The mode bits of owner, group and others are tested together as a filter. A file with no read
  // bit at all gets no READABLE flag, even for a user whom the system would let read it.
  bool may_read = (info->mode & 0444) != 0, may_write = (info->mode & 0222) != 0;
  if (!quick && may_read && may_write && faccessat(dirfd, name, R_OK | W_OK, 0) == 0) {
    /* one test answers both for the common file of one's own */
    info->flags |= FOLVAN_VFS_FILE_FLAGS_READABLE | FOLVAN_VFS_FILE_FLAGS_WRITABLE;
  } else {
    // Reached when one of the rights is missing or the info is quick. For a quick info the mode
    // bits decide alone, without regard to who owns the file.
    if (may_read && (quick || faccessat(dirfd, name, R_OK, 0) == 0))
      info->flags |= FOLVAN_VFS_FILE_FLAGS_READABLE;
    if (may_write && (quick || faccessat(dirfd, name, W_OK, 0) == 0))
      info->flags |= FOLVAN_VFS_FILE_FLAGS_WRITABLE;
  }
  // folvan_vfs_info_matches relies on this mark to avoid comparing fields that were never read.
  if (quick)
    info->flags |= FOLVAN_VFS_FILE_FLAGS_QUICK;

  folvan::MimeDatabasePtr database(folvan_vfs_mime_database_get_default());
  switch (info->type) {
  case FOLVAN_VFS_FILE_TYPE_DIRECTORY:
    info->mime_info = folvan_vfs_mime_info_ref(_folvan_vfs_mime_inode_directory);
    // The root folder has no file name worth showing, so it gets a fixed icon and a translated
    // label.
    if (folvan_vfs_path_is_root(path)) {
      info->custom_icon = g_strdup("gnome-dev-harddisk");
      set_display_name(info, g_strdup(_("File System")));
    }
    break;
  case FOLVAN_VFS_FILE_TYPE_REGULAR:
    type_regular_file(info, database.get(), dirfd, name, filename, quick);
    break;
  // Links get here only when quick or broken; other links carry their target's type. A type number
  // without a name of its own becomes application/octet-stream.
  default:
    info->mime_info = info_for_type_name(
        database.get(), inode_type_name(info->type));
    break;
  }
  return info;
}

FolvanVfsInfo *_folvan_vfs_info_new_for_path_any(FolvanVfsPath *path, gboolean quick,
                                                 GError **error)
{
  g_return_val_if_fail(path != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);

  if (folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH) {
    const FolvanVfsTrashOps *trash = _folvan_vfs_io_get_trash_ops();
    // The trash store is reached through a table of functions; without the table or this entry,
    // trash paths fail with "Operation not supported".
    if (trash == nullptr || trash->info_new == nullptr) {
      _folvan_vfs_set_g_error_not_supported(error);
      return nullptr;
    }
    return trash->info_new(path, quick, error);
  }
  gchar filename[FOLVAN_VFS_PATH_MAXSTRLEN];
  if (!local_filename(path, filename, error))
    return nullptr;
  // The absolute name serves both as the name to examine, for which AT_FDCWD has no effect, and as
  // the name for MIME typing.
  return _folvan_vfs_info_new_internal(path, AT_FDCWD, filename, filename, quick, error);
}

FolvanVfsInfo *folvan_vfs_info_new_for_path(FolvanVfsPath *path, GError **error)
{
  return _folvan_vfs_info_new_for_path_any(path, FALSE, error);
}

FolvanVfsInfo *folvan_vfs_info_new_for_path_quick(FolvanVfsPath *path, GError **error)
{
  return _folvan_vfs_info_new_for_path_any(path, TRUE, error);
}

FolvanVfsInfo *folvan_vfs_info_new_at(FolvanVfsPath *path, int dirfd, const gchar *name,
                                      const gchar *filename, GError **error)
{
  return _folvan_vfs_info_new_internal(path, dirfd, name, filename, FALSE, error);
}

FolvanVfsInfo *folvan_vfs_info_ref(FolvanVfsInfo *info)
{
  g_return_val_if_fail(info != NULL, NULL);
  g_atomic_int_inc(&info->ref_count);
  return info;
}

// Only the thread that drops the count to 0 goes on to free the record.
void folvan_vfs_info_unref(FolvanVfsInfo *info)
{
  g_return_if_fail(info != NULL);
  if (!g_atomic_int_dec_and_test(&info->ref_count))
    return;
  // Must come before the path is released: the comparison reads the path, and a borrowed name lies
  // inside it.
  if (info->display_name != folvan_vfs_path_get_name(info->path))
    g_free(info->display_name);
  g_free(info->custom_icon);
  folvan_vfs_mime_info_unref(info->mime_info);
  folvan_vfs_path_unref(info->path);
  g_slice_free(FolvanVfsInfo, info);
}

// Gives a separate record with a count of 1, unlike folvan_vfs_info_ref, so changing the copy
// leaves the original alone.
FolvanVfsInfo *folvan_vfs_info_copy(const FolvanVfsInfo *info)
{
  g_return_val_if_fail(info != NULL, NULL);
  // Copies the plain fields and, for the moment, the pointers too; the lines below replace each
  // pointer with a reference or string of the copy's own.
  auto *copy = g_slice_new(FolvanVfsInfo);
  *copy = *info;
  copy->ref_count = 1;
  copy->mime_info = folvan_vfs_mime_info_ref(info->mime_info);
  copy->path = folvan_vfs_path_ref(info->path);
  copy->custom_icon = g_strdup(info->custom_icon);
  // Always duplicated, even if the original borrowed it from the path. The copy's pointer then
  // differs from the path's name, and the unref frees it.
  copy->display_name = g_strdup(info->display_name);
  return copy;
}

void folvan_vfs_info_list_free(GList *info_list)
{
  g_list_free_full(info_list, reinterpret_cast<GDestroyNotify>(folvan_vfs_info_unref));
}

gboolean folvan_vfs_info_matches(const FolvanVfsInfo *a, const FolvanVfsInfo *b)
{
  g_return_val_if_fail(a != NULL, FALSE);
  g_return_val_if_fail(b != NULL, FALSE);
  // A quick info may hold zeros for size and times, so comparing it with a full info of the same
  // unchanged file would fail; the path alone decides if either is quick.
  if (((a->flags | b->flags) & FOLVAN_VFS_FILE_FLAGS_QUICK) != 0)
    return folvan_vfs_path_equal(a->path, b->path);
  // The access time counts as well, so a read that updates it makes two infos of the same file
  // differ. MIME infos are compared by pointer.
  return a->type == b->type && a->mode == b->mode && a->flags == b->flags && a->uid == b->uid &&
         a->gid == b->gid && a->size == b->size && a->atime == b->atime &&
         a->mtime == b->mtime && a->ctime == b->ctime && a->device == b->device &&
         a->mime_info == b->mime_info && folvan_vfs_path_equal(a->path, b->path) &&
         strcmp(a->display_name, b->display_name) == 0;
}

// Reports the space open to ordinary users: f_bavail leaves out blocks reserved for the superuser.
// With a fragment size of 4096 and 1000 available blocks the result is 4096000 bytes. The casts
// make the product 64 bits wide. On FALSE the output is left untouched.
gboolean folvan_vfs_info_get_free_space(const FolvanVfsInfo *info, guint64 *free_space_return)
{
  g_return_val_if_fail(info != NULL, FALSE);
  g_return_val_if_fail(free_space_return != NULL, FALSE);
  folvan::PathPtr local(_folvan_vfs_path_translate(info->path, FOLVAN_VFS_PATH_SCHEME_FILE,
                                                   nullptr));
  if (!local)
    return FALSE;
  gchar filename[FOLVAN_VFS_PATH_MAXSTRLEN];
  if (!local_filename(local.get(), filename, nullptr))
    return FALSE;
  struct statvfs st;
  n_examined++;
  if (statvfs(filename, &st) < 0)
    return FALSE;
  *free_space_return = (guint64)st.f_frsize * (guint64)st.f_bavail;
  return TRUE;
}

// Dispatches on the kind: a link target is read from the file system, the two trash kinds come
// from the trash store, and other combinations, such as a former path asked of a local file, end
// in "Operation not supported".
gchar *folvan_vfs_info_get_metadata(const FolvanVfsInfo *info, FolvanVfsMetadataKind kind,
                                    GError **error)
{
  g_return_val_if_fail(info != NULL, NULL);
  g_return_val_if_fail(error == NULL || *error == NULL, NULL);

  bool trash = folvan_vfs_path_get_scheme(info->path) == FOLVAN_VFS_PATH_SCHEME_TRASH;
  if (kind == FOLVAN_VFS_METADATA_LINK_TARGET) {
    // The path is translated to the file scheme first, so that a link inside the trash is read by
    // its local name too.
    CharPtr filename(
        _folvan_vfs_path_translate_dup_string(info->path, FOLVAN_VFS_PATH_SCHEME_FILE, error));
    if (!filename)
      return nullptr;
    gchar *target = g_file_read_link(filename.get(), nullptr);
    if (target == nullptr)
      pexa_set_error_from_errno(error, errno, nullptr);
    return target;
  }
  if (trash && (kind == FOLVAN_VFS_METADATA_TRASH_FORMER_PATH ||
                kind == FOLVAN_VFS_METADATA_TRASH_DELETION_DATE)) {
    const FolvanVfsTrashOps *ops = _folvan_vfs_io_get_trash_ops();
    if (ops == nullptr || ops->get_trash_info == nullptr) {
      _folvan_vfs_set_g_error_not_supported(error);
      return nullptr;
    }
    // Only the requested item is asked for; the output pointer of the other is null.
    gchar *value = nullptr;
    gboolean ok =
        kind == FOLVAN_VFS_METADATA_TRASH_FORMER_PATH
            ? ops->get_trash_info(info->path, &value, nullptr, error)
            : ops->get_trash_info(info->path, nullptr, &value, error);
    return ok ? value : nullptr;
  }
  _folvan_vfs_set_g_error_not_supported(error);
  return nullptr;
}

gchar *folvan_vfs_info_read_link(const FolvanVfsInfo *info, GError **error)
{
  return folvan_vfs_info_get_metadata(info, FOLVAN_VFS_METADATA_LINK_TARGET, error);
}

gboolean folvan_vfs_info_set_custom_icon(FolvanVfsInfo *info, const gchar *custom_icon,
                                         GError **error)
{
  g_return_val_if_fail(info != NULL, FALSE);
  g_return_val_if_fail(custom_icon != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  CharPtr filename(
      _folvan_vfs_path_translate_dup_string(info->path, FOLVAN_VFS_PATH_SCHEME_FILE, error));
  // The file is written first, so a failure leaves the icon in the info as it was.
  if (!filename || !_folvan_vfs_desktop_file_set_value(filename.get(), "Icon", custom_icon, error))
    return FALSE;
  g_free(info->custom_icon);
  info->custom_icon = g_strdup(custom_icon);
  return TRUE;
}

namespace {

/* TRUE when two names differ only in case (a case-only rename). */
bool same_name_but_case(const gchar *a, const gchar *b)
{
  // The display form is valid UTF-8 whatever the bytes of the name, as g_utf8_casefold requires.
  // Only the last component is compared.
  CharPtr ua(g_filename_display_basename(a)), ub(g_filename_display_basename(b));
  CharPtr fa(g_utf8_casefold(ua.get(), -1)), fb(g_utf8_casefold(ub.get(), -1));
  return strcmp(fa.get(), fb.get()) == 0;
}

/* Renames from to to without ever replacing another file. A target that is the same file
 * under a name that differs only in case (a case-insensitive file system) is no other file;
 * a hard link under another name is. */
bool rename_no_replace(const gchar *from, const gchar *to, GError **error)
{
  // With RENAME_NOREPLACE the kernel checks the target and renames in one step, so a file created
  // in between cannot be overwritten.
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
    return true;
  int serrno = errno;
  // EEXIST may mean a case-only rename, EINVAL a file system without the flag and ENOSYS a kernel
  // without the call; these three go on to the checks below, and other errors are final.
  if (serrno != EEXIST && serrno != EINVAL && serrno != ENOSYS) {
    pexa_set_error_from_errno(error, serrno, nullptr);
    return false;
  }
  struct stat sfrom, sto;
  // Renaming "Readme" to "README" on a case-insensitive file system finds the target with the same
  // device, inode and folded name, and goes on to the plain rename. lstat is used so that a link
  // is compared as itself, not as its target.
  if (lstat(to, &sto) == 0) {
    bool same = lstat(from, &sfrom) == 0 && sfrom.st_dev == sto.st_dev &&
                sfrom.st_ino == sto.st_ino && same_name_but_case(from, to);
    if (!same) {
      pexa_set_error_from_errno(error, EEXIST, nullptr);
      return false;
    }
  } else if (serrno == EEXIST) {
    // The kernel reported an existing target but it cannot be examined, so the rename is refused.
    pexa_set_error_from_errno(error, EEXIST, nullptr);
    return false;
  }
  /* the file system cannot refuse to replace (or the target is this very file) */
  if (rename(from, to) < 0) {
    pexa_set_error_from_errno(error, errno, nullptr);
    return false;
  }
  return true;
}

} // namespace

// Renames the file, or for a launcher its Name entry, and then brings the info into line. The info
// changes only after the disk operation succeeded, so on FALSE it still describes the old state.
gboolean folvan_vfs_info_rename(FolvanVfsInfo *info, const gchar *name, GError **error)
{
  g_return_val_if_fail(info != NULL, FALSE);
  g_return_val_if_fail(g_utf8_validate(name, -1, NULL), FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  // A slash would move the file to another folder, and an empty name would denote the parent.
  if (*name == '\0' || strchr(name, '/') != nullptr) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_INVAL, _("Invalid file name"));
    return FALSE;
  }
  if (folvan_vfs_path_get_scheme(info->path) == FOLVAN_VFS_PATH_SCHEME_TRASH) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_INVAL,
                        _("Only local files may be renamed"));
    return FALSE;
  }
  gchar filename[FOLVAN_VFS_PATH_MAXSTRLEN];
  if (!local_filename(info->path, filename, error))
    return FALSE;

  /* a launcher is renamed by its Name; its file keeps its name */
  if (info->mime_info == _folvan_vfs_mime_application_x_desktop &&
      strcmp(folvan_vfs_path_get_name(info->path), ".directory") != 0) {
    if (!_folvan_vfs_desktop_file_set_value(filename, "Name", name, error))
      return FALSE;
    set_display_name(info, g_strdup(name));
    return TRUE;
  }

  // The name on disk may need another encoding than UTF-8; the display name below keeps the UTF-8
  // text.
  CharPtr fsname(g_filename_from_utf8(name, -1, nullptr, nullptr, error));
  if (!fsname)
    return FALSE;
  FolvanVfsPath *parent = folvan_vfs_path_get_parent(info->path);
  // A path without a parent is a root, which cannot be renamed.
  if (parent == nullptr) {
    pexa_set_error_from_errno(error, EINVAL, nullptr);
    return FALSE;
  }
  folvan::PathPtr new_path(folvan_vfs_path_relative(parent, fsname.get()));
  gchar new_filename[FOLVAN_VFS_PATH_MAXSTRLEN];
  if (!local_filename(new_path.get(), new_filename, error))
    return FALSE;
  if (!rename_no_replace(filename, new_filename, error))
    return FALSE;

  // Must precede the exchange of the path: the old display name may lie inside the old path, and
  // set_display_name recognises that only by comparing with it.
  set_display_name(info, g_strdup(name));
  if (is_hidden_name(name))
    info->flags |= FOLVAN_VFS_FILE_FLAGS_HIDDEN;
  else
    info->flags &= ~FOLVAN_VFS_FILE_FLAGS_HIDDEN;
  folvan_vfs_path_unref(std::exchange(info->path, new_path.release()));
  // A regular file's type can follow its name, as when "notes.txt" becomes "notes.html". The types
  // of folders and special files come from the file system and stay.
  if (info->type == FOLVAN_VFS_FILE_TYPE_REGULAR) {
    folvan::MimeDatabasePtr database(folvan_vfs_mime_database_get_default());
    FolvanVfsMimeInfo *mime =
        folvan_vfs_mime_database_get_info_for_file(database.get(), new_filename, name);
    folvan_vfs_mime_info_unref(std::exchange(info->mime_info, mime));
  }
  return TRUE;
}

/* --- launchers --- */

gchar *_folvan_vfs_desktop_entry_icon_name(const gchar *value)
{
  if (value == nullptr || *value == '\0')
    return nullptr;
  if (g_path_is_absolute(value))
    return g_strdup(value);
  /* only an image extension goes: "display-im6.q16" and reverse-DNS names keep their dots */
  static const gchar *const extensions[] = {".png", ".xpm", ".svg", ".svgz"};
  for (const gchar *ext : extensions) {
    // The length test keeps a value that is nothing but an extension: "editor.png" becomes
    // "editor", while ".png" stays whole.
    if (g_str_has_suffix(value, ext) && strlen(value) > strlen(ext))
      return g_strndup(value, strlen(value) - strlen(ext));
  }
  return g_strdup(value);
}

// The facts are cleared before the file is opened, so after FALSE both strings are null. On TRUE
// the caller owns them and must free them.
gboolean _folvan_vfs_desktop_entry_read_facts(const gchar *filename,
                                              FolvanVfsDesktopEntryFacts *facts)
{
  g_return_val_if_fail(filename != NULL && facts != NULL, FALSE);
  *facts = {};
  PexaRc *rc = pexa_rc_simple_open(filename, TRUE);
  if (rc == nullptr)
    return FALSE;
  pexa_rc_set_group(rc, DESKTOP_GROUP);

  facts->custom_icon =
      _folvan_vfs_desktop_entry_icon_name(pexa_rc_read_entry_untranslated(rc, "Icon", nullptr));
  // A launcher without a Type counts as an application.
  const gchar *type = pexa_rc_read_entry_untranslated(rc, "Type", "Application");
  // An application needs an Exec entry and a link needs a URL; only their presence is tested. Any
  // other Type, such as "Directory", is not executable.
  facts->executable = (strcmp(type, "Application") == 0 &&
                       pexa_rc_read_entry(rc, "Exec", nullptr) != nullptr) ||
                      (strcmp(type, "Link") == 0 && pexa_rc_read_entry(rc, "URL", nullptr) != nullptr);
  const gchar *name = pexa_rc_read_entry(rc, "Name", nullptr);
  // A Name that is empty, not UTF-8 or contains a slash is ignored, and the file's own name stays
  // on display.
  if (name != nullptr && *name != '\0' && g_utf8_validate(name, -1, nullptr) &&
      strchr(name, '/') == nullptr)
    facts->display_name = g_strdup(name);
  pexa_rc_close(rc);
  return TRUE;
}

gboolean _folvan_vfs_desktop_file_set_value(const gchar *filename, const gchar *key,
                                            const gchar *value, GError **error)
{
  g_return_val_if_fail(filename != NULL && key != NULL && value != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);

  /* a launcher reached through a link is changed where it lies, not replaced by a copy */
  CharPtr target(realpath(filename, nullptr));
  if (!target) {
    pexa_set_error_from_errno(error, errno, nullptr);
    return FALSE;
  }
  // The status supplies the permission bits for the final write, which puts a new file in the old
  // one's place.
  struct stat st;
  if (stat(target.get(), &st) < 0) {
    pexa_set_error_from_errno(error, errno, nullptr);
    return FALSE;
  }

  GKeyFile *key_file = g_key_file_new();
  auto free_key_file = [&] { g_key_file_free(key_file); };
  // The whole file is written back from memory. Without these flags its comments and the
  // translations for other languages would be lost.
  if (!g_key_file_load_from_file(key_file, target.get(),
                                 (GKeyFileFlags)(G_KEY_FILE_KEEP_COMMENTS |
                                                 G_KEY_FILE_KEEP_TRANSLATIONS),
                                 error)) {
    free_key_file();
    return FALSE;
  }
  // Setting a key would create the missing group, so a key file that is no launcher is refused
  // here before it is changed.
  if (!g_key_file_has_group(key_file, DESKTOP_GROUP)) {
    free_key_file();
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_INVAL, _("Invalid desktop file"));
    return FALSE;
  }

  bool localized = false;
  // With the languages de_DE, de and C and a file that has only "Name[de]" and "Name", "Name[de]"
  // is changed and "Name" stays. Changing only the plain key would have no visible effect for that
  // user, because the translation takes precedence on reading.
  for (const gchar *const *lang = g_get_language_names(); *lang != nullptr && !localized; ++lang) {
    CharPtr localized_key(g_strdup_printf("%s[%s]", key, *lang));
    if (g_key_file_has_key(key_file, DESKTOP_GROUP, localized_key.get(), nullptr)) {
      g_key_file_set_string(key_file, DESKTOP_GROUP, localized_key.get(), value);
      localized = true;
    }
  }
  if (!localized)
    g_key_file_set_string(key_file, DESKTOP_GROUP, key, value);

  gsize length = 0;
  // The text is a separate allocation, so the key file can be released before the write.
  CharPtr data(g_key_file_to_data(key_file, &length, nullptr));
  free_key_file();
  /* a temporary file in the same folder and a rename: a full disk or a crash leaves the old
   * launcher whole */
  return g_file_set_contents_full(target.get(), data.get(), (gssize)length,
                                  G_FILE_SET_CONTENTS_CONSISTENT, (int)(st.st_mode & 07777),
                                  error);
}
