// Verb "info": the file information record of each file, one "key: value" line per field and
// an empty line between files. The records are built by a job on the pool.

#include <cstdio>
#include <string>

#include "base/folvan-owned.h"
#include "cli/cli-job.h"
#include "cli/quintrel-vfs-cli.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/jobs/folvan-vfs-simple-job.h"
#include "vfs/core/folvan-vfs-user.h"

namespace {

/* Builds the info of every path and hands them over together; a path that fails is
 * reported and skipped. */
gboolean info_func(FolvanVfsJob *job, GValue *values, guint, GError **)
{
  // Borrowed from the GValue, which keeps ownership: the list is walked here but not freed.
  auto *paths = static_cast<FolvanVfsPathList *>(g_value_get_boxed(values + 0));
  GList *infos = nullptr;
  // Cancellation is looked at before each path; the records built up to then are still handed over
  // below.
  for (GList *l = paths; l != nullptr && !folvan_vfs_job_cancelled(job); l = l->next) {
    folvan::ErrorPtr err;
    FolvanVfsInfo *info = folvan_vfs_info_new_for_path(static_cast<FolvanVfsPath *>(l->data),
                                                       err.out());
    if (info == nullptr) {
      folvan::CharPtr name(folvan_vfs_path_dup_string(static_cast<FolvanVfsPath *>(l->data)));
      // Puts the file name in front of the message, as in "/tmp/a: reason", because one job serves
      // many paths. Domain and code are kept so that the error can still be told apart by them.
      folvan::ErrorPtr wrapped(g_error_new(err->domain, err->code, "%s: %s", name.get(),
                                           err->message));
      folvan_vfs_job_error(job, wrapped.get());
      continue;
    }
    // Prepending takes constant time while appending would walk the list each time; the reversal
    // after the loop restores the order of the arguments.
    infos = g_list_prepend(infos, info);
  }
  infos = g_list_reverse(infos);
  // A false result means that nobody took the list, so it is freed here. on_infos_ready returns
  // FALSE and relies on this.
  if (!folvan_vfs_job_infos_ready(job, infos))
    folvan_vfs_info_list_free(infos);
  // TRUE even if some paths failed, since each of those was already reported through
  // folvan_vfs_job_error.
  return TRUE;
}

// Joins the names of the set bits with commas, in the order of the table and not of the bit
// values: symlink and hidden together give "symlink,hidden". Bits missing from the table are
// passed over, and if nothing matches the text is "none", so the field is not left empty.
std::string flags_text(guint flags)
{
  static const struct {
    guint flag;
    const char *name;
  } names[] = {
      {FOLVAN_VFS_FILE_FLAGS_SYMLINK, "symlink"},       {FOLVAN_VFS_FILE_FLAGS_EXECUTABLE, "executable"},
      {FOLVAN_VFS_FILE_FLAGS_HIDDEN, "hidden"},         {FOLVAN_VFS_FILE_FLAGS_READABLE, "readable"},
      {FOLVAN_VFS_FILE_FLAGS_WRITABLE, "writable"},     {FOLVAN_VFS_FILE_FLAGS_QUICK, "quick"},
  };
  std::string s;
  for (const auto &n : names) {
    if (flags & n.flag) {
      if (!s.empty())
        s += ',';
      s += n.name;
    }
  }
  return s.empty() ? "none" : s;
}

// Looks the nick up in the registered enum, whose class must be referenced while it is searched; a
// value the enum doesn't define gives "unknown".
const char *type_nick(guint type)
{
  GEnumClass *klass = static_cast<GEnumClass *>(g_type_class_ref(FOLVAN_VFS_TYPE_VFS_FILE_TYPE));
  GEnumValue *value = g_enum_get_value(klass, (gint)type);
  const char *nick = value != nullptr ? value->value_nick : "unknown";
  g_type_class_unref(klass);
  return nick;
}

// Writes one record. Most keys appear every time, with an empty value where there is nothing to
// show, but link-target, the two trash keys and free-space depend on the file, so a reader of the
// output should go by key and not by line position.
void print_info(FolvanVfsInfo *info, FolvanVfsUserManager *users, bool first)
{
  folvan::CharPtr file(cli::dup_printable_path(info->path));
  folvan::ObjectPtr<FolvanVfsUser> owner(
      folvan_vfs_user_manager_get_user_by_id(users, info->uid));
  folvan::ObjectPtr<FolvanVfsGroup> group(
      folvan_vfs_user_manager_get_group_by_id(users, info->gid));
  if (!first)
    printf("\n");
  printf("file: %s\n", cli::shown(file.get()).c_str());
  printf("display-name: %s\n", cli::shown(info->display_name).c_str());
  printf("type: %s\n", type_nick(info->type));
  // Pads to at least four octal digits and cuts nothing off: 0644 prints as "0644", 04755 as
  // "4755".
  printf("mode: %04o\n", info->mode);
  printf("flags: %s\n", flags_text(info->flags).c_str());
  printf("uid: %u\n", info->uid);
  printf("owner: %s\n", cli::shown(folvan_vfs_user_get_name(owner.get())).c_str());
  printf("gid: %u\n", info->gid);
  printf("group: %s\n", cli::shown(folvan_vfs_group_get_name(group.get())).c_str());
  printf("size: %" G_GINT64_FORMAT "\n", info->size);
  printf("atime: %" G_GINT64_FORMAT "\n", info->atime);
  printf("mtime: %" G_GINT64_FORMAT "\n", info->mtime);
  printf("ctime: %" G_GINT64_FORMAT "\n", info->ctime);
  printf("device: %" G_GUINT64_FORMAT "\n", info->device);
  printf("mime-type: %s\n", folvan_vfs_mime_info_get_name(info->mime_info));
  printf("custom-icon: %s\n",
         cli::shown(info->custom_icon != nullptr ? info->custom_icon : "").c_str());
  // A link whose target cannot be read still gets its line, with an empty value.
  if (info->flags & FOLVAN_VFS_FILE_FLAGS_SYMLINK) {
    folvan::CharPtr target(folvan_vfs_info_read_link(info, nullptr));
    printf("link-target: %s\n", cli::shown(target ? target.get() : "").c_str());
  }
  // The trash root is left out because it is not itself a trashed item.
  if (folvan_vfs_path_get_scheme(info->path) == FOLVAN_VFS_PATH_SCHEME_TRASH &&
      !folvan_vfs_path_is_root(info->path)) {
    /* where a trashed item came from, and when it was trashed */
    folvan::CharPtr former(
        folvan_vfs_info_get_metadata(info, FOLVAN_VFS_METADATA_TRASH_FORMER_PATH, nullptr));
    folvan::CharPtr date(
        folvan_vfs_info_get_metadata(info, FOLVAN_VFS_METADATA_TRASH_DELETION_DATE, nullptr));
    printf("trash-former-path: %s\n", cli::shown(former ? former.get() : "").c_str());
    printf("trash-deletion-date: %s\n", cli::shown(date ? date.get() : "").c_str());
  }
  guint64 free_space = 0;
  if (folvan_vfs_info_get_free_space(info, &free_space))
    printf("free-space: %" G_GUINT64_FORMAT "\n", free_space);
}

gboolean on_infos_ready(FolvanVfsJob *, GList *infos, gpointer)
{
  // Fetched once and lent to print_info for every record. The comparison with the list head below
  // marks the first record, so empty lines come only between records.
  folvan::ObjectPtr<FolvanVfsUserManager> users(folvan_vfs_user_manager_get_default());
  for (GList *l = infos; l != nullptr; l = l->next)
    print_info(static_cast<FolvanVfsInfo *>(l->data), users.get(), l == infos);
  return FALSE; /* the job frees the list */
}

int verb_info(int argc, char **argv)
{
  cli::JobOptions options;
  GOptionEntry entries[8] = {};
  cli::add_job_option_entries(entries, G_N_ELEMENTS(entries), &options);
  if (!cli::parse_options("info", entries, &argc, &argv))
    return 2;
  if (argc < 2)
    return cli::usage("info", "no file given");

  folvan::PathListPtr paths;
  // Stops at the first argument that makes no path, before the job is started, so nothing is
  // printed for the arguments ahead of it either.
  for (int i = 1; i < argc; i++) {
    folvan::ErrorPtr err;
    folvan::PathPtr path(folvan_vfs_path_new(cli::absolute_identifier(argv[i]).c_str(), err.out()));
    if (!path)
      return cli::fail("info", "%s", err->message);
    // release gives the list up before reset takes the result of the append; with get instead,
    // reset would free the old list while the new head still refers to it.
    paths.reset(folvan_vfs_path_list_append(paths.release(), path.get()));
  }
  // The 1 is the number of type and value pairs that follow. The pair arrives as values + 0 in
  // info_func, which must read it as the same boxed type.
  FolvanVfsJob *job = folvan_vfs_simple_job_launch(info_func, 1, FOLVAN_VFS_TYPE_PATH_LIST,
                                                   paths.get());
  g_signal_connect(job, "infos-ready", G_CALLBACK(on_infos_ready), nullptr);
  cli::JobRunner runner("info", options);
  return runner.run(job) ? 0 : 1;
}

} // namespace

QUINTREL_VFS_VERB(info, "info", "FILE…", "Print the file information of each file", verb_info);
