// FolvanVfsUser, FolvanVfsGroup and their manager: records of the system's user and group
// databases, created on first request and filled lazily. Main thread; the ten-minute flush
// runs on the main loop under the toolkit's global lock.

#include "vfs/core/folvan-vfs-user.h"
#include "vfs/core/folvan-vfs-user-private.h"
#include "vfs/core/folvan-vfs-private.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "base/folvan-owned.h"

namespace {
constexpr guint FLUSH_INTERVAL_MS = 10 * 60 * 1000;
constexpr gsize MAX_SUPPLEMENTARY_GROUPS = 65536;

uid_t effective_uid; /* recorded once, when the user type is first initialised */
// Holds no reference. The weak pointer registered in folvan_vfs_user_manager_get_default resets it
// to NULL when the last holder lets go, and the next request then builds a new manager.
FolvanVfsUserManager *default_manager; /* weak */
} // namespace

struct _FolvanVfsGroupClass {
  GObjectClass __parent__;
};

struct _FolvanVfsGroup {
  GObject __parent__;
  guint32 id;
  gchar *name; /* owned; NULL until requested */
};

struct _FolvanVfsUserClass {
  GObjectClass __parent__;
};

struct _FolvanVfsUser {
  GObject __parent__;
  guint32 id;
  // Tells whether the lookup was made, not whether it found an account: an unknown uid is marked
  // as loaded too and keeps its decimal name.
  gboolean loaded;
  gchar *name;                    /* owned */
  gchar *real_name;               /* owned, or NULL */
  FolvanVfsGroup *primary_group;  /* owned reference, or NULL */
  // Needed beside groups because an empty list is NULL as well and must not be built again on
  // every request.
  gboolean groups_loaded;
  GList *groups;                  /* owned references */
};

struct _FolvanVfsUserManagerClass {
  GObjectClass __parent__;
};

struct _FolvanVfsUserManager {
  GObject __parent__;
  GHashTable *groups; /* gid -> FolvanVfsGroup, owns one reference each */
  GHashTable *users;  /* uid -> FolvanVfsUser, owns one reference each */
  gint flush_timer_id; /* -1 when none */
};

G_DEFINE_TYPE(FolvanVfsGroup, folvan_vfs_group, G_TYPE_OBJECT)
G_DEFINE_TYPE(FolvanVfsUser, folvan_vfs_user, G_TYPE_OBJECT)
G_DEFINE_TYPE(FolvanVfsUserManager, folvan_vfs_user_manager, G_TYPE_OBJECT)

/* --- groups --- */

static void folvan_vfs_group_finalize(GObject *object)
{
  g_free(FOLVAN_VFS_GROUP(object)->name);
  G_OBJECT_CLASS(folvan_vfs_group_parent_class)->finalize(object);
}

// Nothing to set: g_object_new hands out zero-filled instances, so name starts as NULL, the state
// that folvan_vfs_group_get_name takes as not looked up yet.
static void folvan_vfs_group_init(FolvanVfsGroup *) {}

static void folvan_vfs_group_class_init(FolvanVfsGroupClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_group_finalize;
}

// Stores the id without asking the group database. folvan_vfs_user_manager_get_all_groups depends
// on this, since it gets here in the middle of its own walk through that database.
static FolvanVfsGroup *group_new(guint32 gid)
{
  auto *group = static_cast<FolvanVfsGroup *>(g_object_new(FOLVAN_VFS_TYPE_GROUP, nullptr));
  group->id = gid;
  return group;
}

guint32 folvan_vfs_group_get_id(FolvanVfsGroup *group)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_GROUP(group), 0);
  return group->id;
}

const gchar *folvan_vfs_group_get_name(FolvanVfsGroup *group)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_GROUP(group), NULL);
  if (group->name == nullptr) {
    struct group *gr = getgrgid(group->id);
    // getgrgid returns storage that later calls overwrite, hence the copy. A failed lookup is
    // cached as well: gid 1234 without an entry stays "1234" for as long as this record lives.
    group->name = gr != nullptr ? g_strdup(gr->gr_name) : g_strdup_printf("%u", group->id);
  }
  return group->name;
}

/* --- users --- */

static void folvan_vfs_user_finalize(GObject *object)
{
  FolvanVfsUser *user = FOLVAN_VFS_USER(object);
  g_list_free_full(user->groups, g_object_unref);
  if (user->primary_group != nullptr)
    g_object_unref(user->primary_group);
  g_free(user->real_name);
  g_free(user->name);
  G_OBJECT_CLASS(folvan_vfs_user_parent_class)->finalize(object);
}

static void folvan_vfs_user_init(FolvanVfsUser *) {}

static void folvan_vfs_user_class_init(FolvanVfsUserClass *klass)
{
  effective_uid = geteuid();
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_user_finalize;
}

static FolvanVfsUser *user_new(guint32 uid)
{
  auto *user = static_cast<FolvanVfsUser *>(g_object_new(FOLVAN_VFS_TYPE_USER, nullptr));
  user->id = uid;
  return user;
}

gchar *_folvan_vfs_user_real_name_from_gecos(const gchar *gecos, const gchar *login)
{
  g_return_val_if_fail(login != NULL, NULL);
  if (gecos == nullptr || *gecos == '\0')
    return nullptr;
  const gchar *comma = strchr(gecos, ',');
  // Only the text before the first comma counts. With "& Smith,Room 4" and the login "jo" this
  // keeps "& Smith"; a text such as ",Room 4" leaves nothing and gives NULL.
  folvan::CharPtr real(comma != nullptr ? g_strndup(gecos, comma - gecos) : g_strdup(gecos));
  if (*real.get() == '\0')
    return nullptr;
  if (strchr(real.get(), '&') == nullptr)
    return real.release();

  /* "&" stands for the login with its first letter in upper case */
  folvan::CharPtr capital(g_strdup(login));
  if (*capital.get() != '\0')
    capital.get()[0] = g_ascii_toupper(capital.get()[0]);
  // Splitting at "&" and joining with the capitalised login replaces every "&": "& Smith" splits
  // into "" and " Smith", which "Jo" joins to "Jo Smith".
  folvan::StrvPtr parts(g_strsplit(real.get(), "&", -1));
  return g_strjoinv(capital.get(), parts.get());
}

static void user_load(FolvanVfsUser *user)
{
  // A second load would overwrite the owned strings and the group reference without releasing
  // them, so callers test loaded first.
  g_return_if_fail(user->name == NULL);
  user->loaded = TRUE;
  struct passwd *pw = getpwuid(user->id);
  if (pw == nullptr) {
    user->name = g_strdup_printf("%u", user->id);
    return;
  }
  user->name = g_strdup(pw->pw_name);
  user->real_name = _folvan_vfs_user_real_name_from_gecos(pw->pw_gecos, pw->pw_name);
  // Everything needed from pw is taken before the manager is touched. The manager may exist only
  // for this call, and its finalizer then closes the user database with endpwent.
  gid_t gid = pw->pw_gid;
  folvan::ObjectPtr<FolvanVfsUserManager> manager(folvan_vfs_user_manager_get_default());
  // The returned reference becomes the user's own, so the group outlives both a flush of the cache
  // and the manager itself.
  user->primary_group = folvan_vfs_user_manager_get_group_by_id(manager.get(), gid);
}

guint32 folvan_vfs_user_get_id(FolvanVfsUser *user)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_USER(user), 0);
  return user->id;
}

const gchar *folvan_vfs_user_get_name(FolvanVfsUser *user)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_USER(user), NULL);
  if (!user->loaded)
    user_load(user);
  return user->name;
}

const gchar *folvan_vfs_user_get_real_name(FolvanVfsUser *user)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_USER(user), NULL);
  if (!user->loaded)
    user_load(user);
  return user->real_name;
}

FolvanVfsGroup *folvan_vfs_user_get_primary_group(FolvanVfsUser *user)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_USER(user), NULL);
  if (!user->loaded)
    user_load(user);
  return user->primary_group;
}

GList *folvan_vfs_user_get_groups(FolvanVfsUser *user)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_USER(user), NULL);
  if (user->groups_loaded)
    return user->groups;
  // From here on the result is final for this record. Membership changes show only in a new
  // record, made after the cache was flushed.
  user->groups_loaded = TRUE;

  FolvanVfsGroup *primary = folvan_vfs_user_get_primary_group(user);
  if (folvan_vfs_user_is_me(user)) {
    /* the database is not searched for other users' memberships: only our own are known */
    int n = getgroups(0, nullptr);
    std::vector<gid_t> gids(n > 0 ? MIN((gsize)n, MAX_SUPPLEMENTARY_GROUPS) : 0);
    // An empty array must not reach getgroups: with size 0 it returns the count without storing
    // anything, and the loop would read past the end. A failure gives -1, and the loop does not
    // run.
    n = gids.empty() ? 0 : getgroups((int)gids.size(), gids.data());
    folvan::ObjectPtr<FolvanVfsUserManager> manager(folvan_vfs_user_manager_get_default());
    for (int i = 0; i < n; ++i) {
      // The primary group is put in front below, and the system may report it here too. With
      // primary 100 and the ids 4, 100, 27 the list becomes 100, 4, 27.
      if (primary != nullptr && gids[i] == primary->id)
        continue;
      user->groups = g_list_append(user->groups,
                                   folvan_vfs_user_manager_get_group_by_id(manager.get(), gids[i]));
    }
  }
  // The list needs a reference of its own, because the finalizer releases primary_group and the
  // list entries separately. The entries appended above already arrived with one.
  if (primary != nullptr)
    user->groups = g_list_prepend(user->groups, g_object_ref(primary));
  return user->groups;
}

gboolean folvan_vfs_user_is_me(FolvanVfsUser *user)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_USER(user), FALSE);
  // Reading effective_uid here is valid because a user instance can exist only after the class
  // initialiser has stored it.
  return user->id == effective_uid;
}

/* --- manager --- */

static gboolean manager_flush_timer(gpointer data)
{
  // GLib calls timeouts without the toolkit's lock, so it is taken here. Dropping the last
  // reference to a record runs its finalizer, which then also happens under the lock.
  _folvan_vfs_main_lock_enter();
  _folvan_vfs_user_manager_flush(FOLVAN_VFS_USER_MANAGER(data));
  _folvan_vfs_main_lock_leave();
  return G_SOURCE_CONTINUE;
}

static void folvan_vfs_user_manager_finalize(GObject *object)
{
  FolvanVfsUserManager *manager = FOLVAN_VFS_USER_MANAGER(object);
  // The timer holds a plain pointer to the manager and no reference, so it has to be gone before
  // the memory is; otherwise the next tick would use a freed object.
  if (manager->flush_timer_id >= 0)
    g_source_remove((guint)manager->flush_timer_id);
  g_hash_table_destroy(manager->groups);
  g_hash_table_destroy(manager->users);
  endgrent();
  endpwent();
  G_OBJECT_CLASS(folvan_vfs_user_manager_parent_class)->finalize(object);
}

static void folvan_vfs_user_manager_init(FolvanVfsUserManager *manager)
{
  // The ids themselves are the keys, packed into pointers. Id 0 becomes a NULL key, which is
  // harmless: the stored records are never NULL, so a NULL lookup result still means missing.
  manager->groups = g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr, g_object_unref);
  manager->users = g_hash_table_new_full(g_direct_hash, g_direct_equal, nullptr, g_object_unref);
  manager->flush_timer_id =
      (gint)g_timeout_add_full(G_PRIORITY_LOW, FLUSH_INTERVAL_MS, manager_flush_timer, manager,
                               nullptr);
}

static void folvan_vfs_user_manager_class_init(FolvanVfsUserManagerClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_vfs_user_manager_finalize;
}

FolvanVfsUserManager *folvan_vfs_user_manager_get_default(void)
{
  if (default_manager != nullptr)
    return FOLVAN_VFS_USER_MANAGER(g_object_ref(default_manager));
  default_manager =
      static_cast<FolvanVfsUserManager *>(g_object_new(FOLVAN_VFS_TYPE_USER_MANAGER, nullptr));
  g_object_add_weak_pointer(G_OBJECT(default_manager),
                            reinterpret_cast<gpointer *>(&default_manager));
  // The creation reference goes to this first caller, while later callers get an added one. Either
  // way the caller has one reference to release.
  return default_manager;
}

FolvanVfsUser *folvan_vfs_user_manager_get_user_by_id(FolvanVfsUserManager *manager, guint32 uid)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_USER_MANAGER(manager), NULL);
  auto *user = static_cast<FolvanVfsUser *>(
      g_hash_table_lookup(manager->users, GUINT_TO_POINTER(uid)));
  if (user == nullptr) {
    user = user_new(uid);
    // The table takes over the creation reference, and the caller gets another one below. A flush
    // can therefore drop the table's share while the caller goes on using the record.
    g_hash_table_insert(manager->users, GUINT_TO_POINTER(uid), user);
  }
  return FOLVAN_VFS_USER(g_object_ref(user));
}

FolvanVfsGroup *folvan_vfs_user_manager_get_group_by_id(FolvanVfsUserManager *manager,
                                                        guint32 gid)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_USER_MANAGER(manager), NULL);
  auto *group = static_cast<FolvanVfsGroup *>(
      g_hash_table_lookup(manager->groups, GUINT_TO_POINTER(gid)));
  if (group == nullptr) {
    group = group_new(gid);
    g_hash_table_insert(manager->groups, GUINT_TO_POINTER(gid), group);
  }
  return FOLVAN_VFS_GROUP(g_object_ref(group));
}

GList *folvan_vfs_user_manager_get_all_groups(FolvanVfsUserManager *manager)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_USER_MANAGER(manager), NULL);
  GList *groups = nullptr;
  // Rewinds first, so that the walk starts at the first entry even if an earlier one stopped
  // halfway. Two entries with the same gid yield the same record twice, with one reference each.
  setgrent();
  for (struct group *gr = getgrent(); gr != nullptr; gr = getgrent())
    groups = g_list_prepend(groups, folvan_vfs_user_manager_get_group_by_id(manager, gr->gr_gid));
  endgrent();
  return g_list_reverse(groups);
}

void _folvan_vfs_user_manager_flush(FolvanVfsUserManager *manager)
{
  g_return_if_fail(FOLVAN_VFS_IS_USER_MANAGER(manager));
  guint removed = g_hash_table_size(manager->groups) + g_hash_table_size(manager->users);
  // Only the cache's references go. Records still held elsewhere live on with their old values, so
  // after a flush two different objects can stand for the same id; compare ids, not pointers.
  g_hash_table_remove_all(manager->groups);
  g_hash_table_remove_all(manager->users);
  if (removed > 0) {
    endgrent();
    endpwent();
  }
}
