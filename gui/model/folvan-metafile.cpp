// The metafile database. Each record belongs to one path and one scope (the path itself, its
// children, its descendants) and packs a few tagged texts into 4-byte aligned entries:
//
//   key number (1 byte) | text (no NULs) | 0 | zero padding to the next 4-byte boundary
//
// An entry ends with the first 4-byte word, counted from its start, whose last byte is 0; the
// record has no header and no count. Several processes of the program share the database:
// tdb's locking keeps single operations consistent, and a store holds the record's chain lock
// from reading the old record to writing the new one, so concurrent stores of different keys
// of one record do not undo each other.
//
// A file in the database's place that is not a tdb database (another program's file, a header
// cut short) is renamed aside with a ".broken-<time>" suffix before a new database is made, so
// nothing is overwritten unseen. A database that can only be read (read-only file) is opened for
// reading; stores then fail and say so.

#include "gui/model/folvan-metafile.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <tdb.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "pexa/pexa-file.h"
#include "pexa/pexa-resource.h"

namespace
{

/* Room for a path's text with its NUL and the longest scope suffix. */
constexpr gsize kKeyBufferSize = 4102;

constexpr const gchar *kDefaults[FOLVAN_METAFILE_N_KEYS] = {"", "void", "32", "", "3"};

struct ScopeSuffix {
  FolvanMetafileScope scope;
  const gchar *suffix;
};
constexpr ScopeSuffix kScopes[] = {
    {FOLVAN_METAFILE_SCOPE_SELF, ""},
    {FOLVAN_METAFILE_SCOPE_CHILDREN, "/*/"},
    {FOLVAN_METAFILE_SCOPE_DESCENDANTS, "/**/"},
};

const gchar *suffix_of(FolvanMetafileScope scope)
{
  for (const auto &s : kScopes)
    if (s.scope == scope)
      return s.suffix;
  return "";
}

/* Offset just past the entry starting at offset, or length when it runs off the record. */
gsize entry_end(const guint8 *data, gsize length, gsize offset)
{
  for (gsize end = offset + 4; end <= length; end += 4)
    if (data[end - 1] == 0)
      return end;
  return length;
}

} // namespace

struct _FolvanMetafile {
  GObject parent;
  TDB_CONTEXT *database; /* owned; NULL when the database could not be opened */
  gchar *filename;       /* owned; the database file, NULL without a cache folder */
  GError *open_error;    /* owned; why there is no database, NULL when there is one */
  guint8 *record;        /* owned (malloc): the record read last */
  gsize record_length;
};

struct _FolvanMetafileClass {
  GObjectClass parent_class;
};

G_DEFINE_TYPE(FolvanMetafile, folvan_metafile, G_TYPE_OBJECT)

namespace
{

FolvanMetafile *default_metafile; /* weak pointer */

/* Builds the record key of path and scope into buffer; its length, or 0 when it does not fit. */
gsize build_key(FolvanVfsPath *path, FolvanMetafileScope scope, gchar (&buffer)[kKeyBufferSize])
{
  gint written = folvan_vfs_path_get_scheme(path) == FOLVAN_VFS_PATH_SCHEME_TRASH
                     ? folvan_vfs_path_to_uri(path, buffer, sizeof buffer, nullptr)
                     : folvan_vfs_path_to_string(path, buffer, sizeof buffer, nullptr);
  if (written <= 0)
    return 0;
  const gchar *suffix = suffix_of(scope);
  gsize suffix_length = strlen(suffix);
  if ((gsize)written + suffix_length > sizeof buffer)
    return 0;
  memcpy(buffer + written - 1, suffix, suffix_length + 1);
  return (gsize)written - 1 + suffix_length;
}

/* Borrowed: the text of key in path's record of scope, or NULL. Replaces the kept record. */
const gchar *read_entry(FolvanMetafile *metafile, FolvanVfsPath *path, guint key,
                        FolvanMetafileScope scope)
{
  if (metafile->database == nullptr)
    return nullptr;
  gchar buffer[kKeyBufferSize];
  gsize key_length = build_key(path, scope, buffer);
  if (key_length == 0)
    return nullptr;
  TDB_DATA tdb_key = {reinterpret_cast<unsigned char *>(buffer), key_length};
  TDB_DATA data = tdb_fetch(metafile->database, tdb_key);
  free(metafile->record);
  metafile->record = nullptr;
  metafile->record_length = 0;
  if (data.dptr == nullptr)
    return nullptr;
  if (!_folvan_metafile_record_is_valid(data.dptr, data.dsize)) {
    free(data.dptr);
    return nullptr;
  }
  metafile->record = data.dptr;
  metafile->record_length = data.dsize;
  return _folvan_metafile_record_lookup(data.dptr, data.dsize, key);
}

/* Stores value in path's record of scope; FALSE with error when the database refused it. */
gboolean store_scope(FolvanMetafile *metafile, FolvanVfsPath *path, guint key, const gchar *value,
                     const gchar *default_value, FolvanMetafileScope scope, GError **error)
{
  if (metafile->database == nullptr) {
    if (error != nullptr)
      *error = g_error_copy(metafile->open_error);
    return FALSE;
  }
  gchar buffer[kKeyBufferSize];
  gsize key_length = build_key(path, scope, buffer);
  if (key_length == 0)
    return TRUE; /* a path too long for a key has no metadata, by definition */
  TDB_DATA tdb_key = {reinterpret_cast<unsigned char *>(buffer), key_length};
  auto failed = [&] {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_IO, "Failed to store metadata in %s: %s",
                metafile->filename, tdb_errorstr(metafile->database));
    return FALSE;
  };
  if (tdb_chainlock(metafile->database, tdb_key) != 0)
    return failed();
  TDB_DATA old = tdb_fetch(metafile->database, tdb_key);
  gsize new_length = 0;
  guint8 *record =
      _folvan_metafile_record_replace(old.dptr, old.dsize, key, value, default_value, &new_length);
  free(old.dptr);
  int rc = 0;
  if (record == nullptr) {
    /* Deleting what is not there is no failure. */
    if (tdb_delete(metafile->database, tdb_key) != 0 &&
        tdb_error(metafile->database) != TDB_ERR_NOEXIST)
      rc = -1;
  } else {
    TDB_DATA tdb_data = {record, new_length};
    rc = tdb_store(metafile->database, tdb_key, tdb_data, TDB_REPLACE);
  }
  g_free(record);
  gboolean ok = rc == 0 ? TRUE : failed();
  tdb_chainunlock(metafile->database, tdb_key);
  return ok;
}

/* Whether the regular file at filename starts like a tdb database; an empty one (that tdb
 * makes into a new database) counts as one. */
bool looks_like_tdb(const gchar *filename)
{
  static constexpr char kMagic[] = "TDB file\n";
  int fd = open(filename, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return true; /* nothing there, or not ours to judge: tdb_open reports it */
  struct stat st;
  char head[sizeof kMagic - 1];
  bool result = true;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    result = read(fd, head, sizeof head) == (ssize_t)sizeof head &&
             memcmp(head, kMagic, sizeof head) == 0;
  close(fd);
  return result;
}

/* Renames a file that is not a database aside; TRUE when the place is free now. */
bool keep_aside(const gchar *filename)
{
  folvan::CharPtr aside(
      g_strdup_printf("%s.broken-%" G_GINT64_FORMAT, filename, g_get_real_time() / G_USEC_PER_SEC));
  if (g_rename(filename, aside.get()) != 0) {
    int saved_errno = errno;
    g_warning("Failed to move the damaged metafile database %s aside: %s", filename,
              g_strerror(saved_errno));
    return false;
  }
  g_warning("The metafile database %s was damaged; it was kept as %s and a new one made.", filename,
            aside.get());
  return true;
}

TDB_CONTEXT *open_database(const gchar *filename, int *saved_errno)
{
  /* Locking stays on (no TDB_NOLOCK): other processes of the program share the file. The
   * descriptor must not leak into the programs we start. */
  errno = 0;
  TDB_CONTEXT *database = tdb_open(filename, 0, TDB_DEFAULT, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  *saved_errno = errno;
  if (database == nullptr && (*saved_errno == EACCES || *saved_errno == EROFS)) {
    /* Readable still: lookups work, and stores report the refusal. */
    database = tdb_open(filename, 0, TDB_DEFAULT, O_RDONLY | O_CLOEXEC, 0600);
    if (database == nullptr)
      errno = *saved_errno;
  }
  return database;
}

void folvan_metafile_finalize(GObject *object)
{
  auto *metafile = FOLVAN_METAFILE(object);
  if (metafile->database != nullptr)
    tdb_close(metafile->database);
  g_clear_error(&metafile->open_error);
  g_free(metafile->filename);
  free(metafile->record);
  G_OBJECT_CLASS(folvan_metafile_parent_class)->finalize(object);
}

} // namespace

static void folvan_metafile_class_init(FolvanMetafileClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_metafile_finalize;
}

static void folvan_metafile_init(FolvanMetafile *metafile)
{
  metafile->filename =
      pexa_resource_save_location(PEXA_RESOURCE_CACHE, "Folvan/metafile.tdb", TRUE);
  if (metafile->filename == nullptr) {
    folvan::CharPtr dir(pexa_resource_save_location(PEXA_RESOURCE_CACHE, "Folvan/", FALSE));
    g_warning("Failed to create the Folvan cache directory in %s", dir.get());
    g_set_error(&metafile->open_error, G_FILE_ERROR, G_FILE_ERROR_NOENT,
                "Failed to create the Folvan cache directory in %s", dir.get());
    return;
  }
  /* The database opens blocking and through links: a FIFO or a link planted in its place
   * would hang or redirect every process, so anything but a regular file (or none yet) is
   * skipped; the refusal has logged why, and stores report it. */
  GError *refused = nullptr;
  const int check = pexa_file_open_data(metafile->filename, G_MAXSIZE, PEXA_FILE_NOFOLLOW,
                                        nullptr, &refused);
  if (check >= 0) {
    close(check);
  } else if (g_error_matches(refused, G_FILE_ERROR, G_FILE_ERROR_INVAL)) {
    g_propagate_error(&metafile->open_error, refused);
    return;
  } else {
    g_error_free(refused);
  }
  if (!looks_like_tdb(metafile->filename))
    keep_aside(metafile->filename);
  int saved_errno = 0;
  metafile->database = open_database(metafile->filename, &saved_errno);
  /* tdb refuses a header it cannot use with EINVAL or EIO; the file is not a database. */
  if (metafile->database == nullptr && (saved_errno == EINVAL || saved_errno == EIO) &&
      keep_aside(metafile->filename))
    metafile->database = open_database(metafile->filename, &saved_errno);
  if (metafile->database == nullptr) {
    g_warning("Failed to open metafile database in %s: %s.", metafile->filename,
              g_strerror(saved_errno));
    g_set_error(&metafile->open_error, G_FILE_ERROR, g_file_error_from_errno(saved_errno),
                "Failed to open metafile database in %s: %s", metafile->filename,
                g_strerror(saved_errno));
  }
}

GType folvan_metafile_key_get_type(void)
{
  static GType type = 0;
  static const GEnumValue values[] = {
      {FOLVAN_METAFILE_KEY_EMBLEMS, "FOLVAN_METAFILE_KEY_EMBLEMS", "emblems"},
      {FOLVAN_METAFILE_KEY_VIEW_TYPE, "FOLVAN_METAFILE_KEY_VIEW_TYPE", "view-type"},
      {FOLVAN_METAFILE_KEY_ICON_SIZE, "FOLVAN_METAFILE_KEY_ICON_SIZE", "icon-size"},
      {FOLVAN_METAFILE_KEY_GEOMETRY, "FOLVAN_METAFILE_KEY_GEOMETRY", "geometry"},
      {FOLVAN_METAFILE_KEY_VIEW_FLAGS, "FOLVAN_METAFILE_KEY_VIEW_FLAGS", "view-flags"},
      {0, nullptr, nullptr},
  };
  if (g_once_init_enter(&type))
    g_once_init_leave(&type,
                      g_enum_register_static(g_intern_static_string("FolvanMetafileKey"), values));
  return type;
}

GType folvan_metafile_scope_get_type(void)
{
  static GType type = 0;
  static const GFlagsValue values[] = {
      {FOLVAN_METAFILE_SCOPE_SELF, "FOLVAN_METAFILE_SCOPE_SELF", "self"},
      {FOLVAN_METAFILE_SCOPE_CHILDREN, "FOLVAN_METAFILE_SCOPE_CHILDREN", "children"},
      {FOLVAN_METAFILE_SCOPE_DESCENDANTS, "FOLVAN_METAFILE_SCOPE_DESCENDANTS", "descendants"},
      {0, nullptr, nullptr},
  };
  if (g_once_init_enter(&type))
    g_once_init_leave(
        &type, g_flags_register_static(g_intern_static_string("FolvanMetafileScope"), values));
  return type;
}

FolvanMetafile *folvan_metafile_get_default(void)
{
  if (default_metafile != nullptr)
    return FOLVAN_METAFILE(g_object_ref(default_metafile));
  default_metafile = FOLVAN_METAFILE(g_object_new(FOLVAN_TYPE_METAFILE, nullptr));
  g_object_add_weak_pointer(G_OBJECT(default_metafile),
                            reinterpret_cast<gpointer *>(&default_metafile));
  return default_metafile;
}

const gchar *folvan_metafile_key_default(FolvanMetafileKey key)
{
  return (guint)key < FOLVAN_METAFILE_N_KEYS ? kDefaults[key] : "";
}

const gchar *folvan_metafile_fetch(FolvanMetafile *metafile, FolvanVfsPath *path,
                                   FolvanMetafileKey key, const gchar *default_value)
{
  g_return_val_if_fail(FOLVAN_IS_METAFILE(metafile), default_value);
  g_return_val_if_fail(path != NULL, default_value);
  g_return_val_if_fail((guint)key < FOLVAN_METAFILE_N_KEYS, default_value);

  const gchar *value = read_entry(metafile, path, key, FOLVAN_METAFILE_SCOPE_SELF);
  if (value != nullptr)
    return value;
  /* Emblems belong to the file alone. */
  if (key == FOLVAN_METAFILE_KEY_EMBLEMS)
    return default_value;
  FolvanVfsPath *parent = folvan_vfs_path_get_parent(path);
  if (parent == nullptr)
    return default_value;
  value = read_entry(metafile, parent, key, FOLVAN_METAFILE_SCOPE_CHILDREN);
  if (value != nullptr)
    return value;
  for (FolvanVfsPath *ancestor = folvan_vfs_path_get_parent(parent); ancestor != nullptr;
       ancestor = folvan_vfs_path_get_parent(ancestor)) {
    value = read_entry(metafile, ancestor, key, FOLVAN_METAFILE_SCOPE_DESCENDANTS);
    if (value != nullptr)
      return value;
  }
  return default_value;
}

void folvan_metafile_store(FolvanMetafile *metafile, FolvanVfsPath *path, FolvanMetafileKey key,
                           const gchar *value, const gchar *default_value, guint scopes)
{
  g_return_if_fail(FOLVAN_IS_METAFILE(metafile));
  g_return_if_fail(path != NULL);
  g_return_if_fail((guint)key < FOLVAN_METAFILE_N_KEYS);
  g_return_if_fail(value != NULL);
  g_return_if_fail(default_value != NULL);
  /* The window has nobody to tell but the log; without a database that was said at open. */
  folvan::ErrorPtr err;
  if (!folvan_metafile_store_checked(metafile, path, key, value, default_value, scopes,
                                     err.out()) &&
      metafile->database != nullptr)
    g_warning("%s", err->message);
}

gboolean folvan_metafile_store_checked(FolvanMetafile *metafile, FolvanVfsPath *path,
                                       FolvanMetafileKey key, const gchar *value,
                                       const gchar *default_value, guint scopes, GError **error)
{
  g_return_val_if_fail(FOLVAN_IS_METAFILE(metafile), FALSE);
  g_return_val_if_fail(path != NULL, FALSE);
  g_return_val_if_fail((guint)key < FOLVAN_METAFILE_N_KEYS, FALSE);
  g_return_val_if_fail(value != NULL, FALSE);
  g_return_val_if_fail(default_value != NULL, FALSE);
  g_return_val_if_fail(error == NULL || *error == NULL, FALSE);
  for (const auto &s : kScopes)
    if ((scopes & s.scope) != 0 &&
        !store_scope(metafile, path, key, value, default_value, s.scope, error))
      return FALSE;
  return TRUE;
}

gboolean _folvan_metafile_record_is_valid(const guint8 *data, gsize length)
{
  return data != nullptr && length >= 4 && length % 4 == 0 && data[length - 1] == 0;
}

const gchar *_folvan_metafile_record_lookup(const guint8 *data, gsize length, guint key)
{
  if (!_folvan_metafile_record_is_valid(data, length))
    return nullptr;
  for (gsize offset = 0; offset < length; offset = entry_end(data, length, offset))
    if (data[offset] == key)
      return reinterpret_cast<const gchar *>(data + offset + 1);
  return nullptr;
}

guint8 *_folvan_metafile_record_replace(const guint8 *data, gsize length, guint key,
                                        const gchar *value, const gchar *default_value,
                                        gsize *new_length)
{
  g_return_val_if_fail(key <= G_MAXUINT8, nullptr);
  g_return_val_if_fail(value != NULL && default_value != NULL && new_length != NULL, nullptr);
  if (!_folvan_metafile_record_is_valid(data, length))
    length = 0;

  gsize value_length = strlen(value);
  gboolean keep_value = strcmp(value, default_value) != 0;
  gsize capacity = length + (keep_value ? (value_length + 2 + 3) & ~(gsize)3 : 0);
  auto *record = static_cast<guint8 *>(g_malloc0(MAX(capacity, 1)));
  gsize used = 0;
  if (keep_value) {
    record[0] = (guint8)key;
    memcpy(record + 1, value, value_length);
    used = (value_length + 2 + 3) & ~(gsize)3;
  }
  for (gsize offset = 0; offset < length;) {
    gsize end = entry_end(data, length, offset);
    if (data[offset] != key) {
      memcpy(record + used, data + offset, end - offset);
      used += end - offset;
    }
    offset = end;
  }
  *new_length = used;
  if (used == 0) {
    g_free(record);
    return nullptr;
  }
  return record;
}
