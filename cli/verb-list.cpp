// Verb "list": one line per entry of a folder, "NAME<TAB>TYPE<TAB>SIZE<TAB>MODE<TAB>MTIME<TAB>
// MIME-TYPE". The entries come from the listing job (or, with --quick, from quick infos built
// on the pool); hidden entries only with --all.

#include <cstdio>
#include <string>

#include "base/folvan-owned.h"
#include "cli/cli-job.h"
#include "cli/quintrel-vfs-cli.h"
#include "vfs/jobs/folvan-vfs-io-jobs.h"
#include "vfs/io/folvan-vfs-io-local.h"
#include "vfs/mime/folvan-vfs-mime-info.h"
#include "vfs/jobs/folvan-vfs-simple-job.h"

namespace {

// Lists one folder as tab-separated lines. verb_list chooses where the records come from,
// list_quick_func run by a simple job or the full listing job, and both deliver them through
// "infos-ready" to on_infos_ready, which filters, formats and writes them. The two switches are
// shared by the whole file: option parsing sets them before a job exists, and on_infos_ready reads
// show_all directly.
gboolean show_all = FALSE;
gboolean quick = FALSE;

gboolean list_quick_func(FolvanVfsJob *job, GValue *values, guint, GError **error)
{
  auto *path = static_cast<FolvanVfsPath *>(g_value_get_boxed(values + 0));
  GError *err = nullptr;
  // Success is judged by err and not by the list, because an empty GList is a null pointer and an
  // empty folder is no failure.
  GList *infos = folvan_vfs_io_list_infos_quick(path, &err);
  if (err != nullptr) {
    // Hands err over to the caller's error, so it must not be freed here.
    g_propagate_error(error, err);
    return FALSE;
  }
  // If no handler takes the list it is still owned here; on_infos_ready declines it by returning
  // FALSE.
  if (!folvan_vfs_job_infos_ready(job, infos))
    folvan_vfs_info_list_free(infos);
  return TRUE;
}

const char *type_nick(guint type)
{
  switch (type) {
  case FOLVAN_VFS_FILE_TYPE_FIFO: return "fifo";
  case FOLVAN_VFS_FILE_TYPE_CHARDEV: return "chardev";
  case FOLVAN_VFS_FILE_TYPE_DIRECTORY: return "directory";
  case FOLVAN_VFS_FILE_TYPE_BLOCKDEV: return "blockdev";
  case FOLVAN_VFS_FILE_TYPE_REGULAR: return "regular";
  case FOLVAN_VFS_FILE_TYPE_SYMLINK: return "symlink";
  case FOLVAN_VFS_FILE_TYPE_SOCKET: return "socket";
  case FOLVAN_VFS_FILE_TYPE_DOOR: return "door";
  case FOLVAN_VFS_FILE_TYPE_PORT: return "port";
  default: return "unknown";
  }
}

/* Appends a signed decimal number without the cost of a format parser. */
void append_number(std::string &out, gint64 value)
{
  // Room for the longest value, "-9223372036854775808" with 20 characters. No terminating zero is
  // needed, as the length is passed to append.
  char buf[24];
  char *p = buf + sizeof buf;
  // Negating the smallest gint64 directly would overflow. Adding 1 first gives 9223372036854775807
  // after the negation, and the last 1 is added in unsigned arithmetic, where 9223372036854775808
  // fits.
  guint64 v = value < 0 ? (guint64)(-(value + 1)) + 1 : (guint64)value;
  // Digits come out lowest first, so the buffer is filled from its end: 305 stores 5, 0, 3. The
  // test at the bottom makes 0 yield one digit.
  do {
    *--p = (char)('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0)
    *--p = '-';
  out.append(p, buf + sizeof buf - p);
}

void append_mode(std::string &out, guint mode)
{
  // Takes the low twelve bits, three per digit, and drops whatever lies above them: 0100644 gives
  // "0644" and 04755 gives "4755".
  char buf[4] = {(char)('0' + ((mode >> 9) & 7)), (char)('0' + ((mode >> 6) & 7)),
                 (char)('0' + ((mode >> 3) & 7)), (char)('0' + (mode & 7))};
  out.append(buf, 4);
}

gboolean on_infos_ready(FolvanVfsJob *, GList *infos, gpointer)
{
  std::string out;
  out.reserve(1 << 20);
  // Asked once for the whole list, not for each entry.
  const bool escape = cli::escapes(stdout);
  for (GList *l = infos; l != nullptr; l = l->next) {
    auto *info = static_cast<FolvanVfsInfo *>(l->data);
    if (!show_all && (info->flags & FOLVAN_VFS_FILE_FLAGS_HIDDEN))
      continue;
    if (escape)
      cli::append_escaped(out, folvan_vfs_path_get_name(info->path));
    else
      out += folvan_vfs_path_get_name(info->path);
    out += '\t';
    out += type_nick(info->type);
    out += '\t';
    append_number(out, info->size);
    out += '\t';
    append_mode(out, info->mode);
    out += '\t';
    append_number(out, info->mtime);
    out += '\t';
    out += folvan_vfs_mime_info_get_name(info->mime_info);
    out += '\n';
    // Written out at 8192 bytes short of the reserved 1 MiB, which leaves room for the next line
    // without growing the string. A longer line still works; the string then grows.
    if (out.size() > (1 << 20) - 8192) {
      fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  // Writes what is left since the last full block, which may be nothing.
  fwrite(out.data(), 1, out.size(), stdout);
  return FALSE;
}

int verb_list(int argc, char **argv)
{
  cli::JobOptions options;
  GOptionEntry entries[8] = {
      {"all", 'a', 0, G_OPTION_ARG_NONE, &show_all, "Also list hidden entries", nullptr},
      {"quick", 'q', 0, G_OPTION_ARG_NONE, &quick,
       "Quick information: types from the folder, no access tests, names only for MIME types",
       nullptr},
  };
  cli::add_job_option_entries(entries, G_N_ELEMENTS(entries), &options);
  if (!cli::parse_options("list", entries, &argc, &argv))
    return 2;
  if (argc != 2)
    return cli::usage("list", "give exactly one folder");

  folvan::ErrorPtr err;
  folvan::PathPtr path(folvan_vfs_path_new(cli::absolute_identifier(argv[1]).c_str(), err.out()));
  if (!path)
    return cli::fail("list", "%s", err->message);
  FolvanVfsJob *job = quick ? folvan_vfs_simple_job_launch(list_quick_func, 1,
                                                           FOLVAN_VFS_TYPE_PATH, path.get())
                            : folvan_vfs_listdir(path.get(), err.out());
  // The quick launch is not given err, so a null job can come without a message.
  if (job == nullptr)
    return cli::fail("list", "%s", err ? err->message : "cannot start the listing");
  g_signal_connect(job, "infos-ready", G_CALLBACK(on_infos_ready), nullptr);
  cli::JobRunner runner("list", options);
  return runner.run(job) ? 0 : 1;
}

} // namespace

QUINTREL_VFS_VERB(list, "list", "[--all] [--quick] DIR",
                  "List a folder: name, type, size, mode, mtime and MIME type per line",
                  verb_list);
