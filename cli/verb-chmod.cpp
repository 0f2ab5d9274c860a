// Verbs "chmod" and "chown": mode, owner and group changes, recursive with -R. Links found
// inside a tree are never followed; the files named on the command line are.

#include <grp.h>
#include <pwd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "cli/cli-job.h"
#include "cli/quintrel-vfs-cli.h"
#include "vfs/jobs/folvan-vfs-io-jobs.h"

namespace {

// A mask holds the bits a change touches and the mode their new values. Each mode bit also lies in
// its mask, and bits outside the mask are not part of the change. Folders and files are kept apart
// because of "X".
struct ModeSpec {
  guint dir_mask = 0, dir_mode = 0, file_mask = 0, file_mode = 0;
};

/* One clause "[ugoa]*[+-=][rwxXst]*" applied to the mode. */
bool apply_clause(const char *clause, ModeSpec &spec)
{
  guint who = 0;
  const char *p = clause;
  // The end is tested first because strchr also finds the terminator. Each letter brings its
  // special bit along: "u" setuid, "g" setgid and "o" sticky, so "g+s" gives 06000 & 02070 =
  // 02000.
  for (; *p != '\0' && strchr("ugoa", *p) != nullptr; ++p)
    who |= *p == 'u' ? 04700u : *p == 'g' ? 02070u : *p == 'o' ? 01007u : 07777u;
  // Without letters the clause means everybody, and the umask plays no part.
  if (who == 0)
    who = 07777;
  char op = *p++;
  // A clause that ends here, an empty one included, gives op the terminator and is refused before
  // p, now past the end, is read again.
  if (op != '+' && op != '-' && op != '=')
    return false;
  guint bits = 0, dir_only = 0;
  for (; *p != '\0'; ++p) {
    switch (*p) {
    case 'r': bits |= 0444; break;
    case 'w': bits |= 0222; break;
    case 'x': bits |= 0111; break;
    case 'X': dir_only |= 0111; break; /* search permission for folders only */
    case 's': bits |= 06000; break;
    case 't': bits |= 01000; break;
    default: return false;
    }
  }
  // For "go-w", who is 03077 and b is 0222 & 03077 = 0022: both bits enter the mask and leave the
  // mode.
  auto apply = [&](guint &mask, guint &mode, guint b) {
    b &= who;
    if (op == '+') {
      mask |= b;
      mode |= b;
    } else if (op == '-') {
      mask |= b;
      mode &= ~b;
    } else {
      // "=" touches all bits of who, not just the named ones: "g=r" puts 02070 in the mask and
      // 0040 in the mode, which clears write, execute and setgid for the group.
      mask |= who;
      mode = (mode & ~who) | b;
    }
  };
  // "u+X" gives folders 0100 in mask and mode, while files get nothing to change.
  apply(spec.dir_mask, spec.dir_mode, bits | dir_only);
  apply(spec.file_mask, spec.file_mode, bits);
  return true;
}

bool parse_mode(const char *text, ModeSpec &spec)
{
  if (*text >= '0' && *text <= '7') {
    char *end = nullptr;
    unsigned long value = strtoul(text, &end, 8);
    // "758" leaves end at the "8" and is refused, as is a value with more than the twelve mode
    // bits.
    if (*end != '\0' || value > 07777)
      return false;
    // An octal mode covers all bits for folders and files alike, so "755" also clears setuid,
    // setgid and sticky.
    spec = ModeSpec{07777, (guint)value, 07777, (guint)value};
    return true;
  }
  // Clauses build on each other from left to right: "u=rw,u-w" first gives mode 0600 and then
  // 0400, with the mask at 04700. A bad clause leaves spec half changed, so the caller must drop
  // it.
  folvan::StrvPtr clauses(g_strsplit(text, ",", -1));
  for (gchar **c = clauses.get(); *c != nullptr; ++c)
    if (!apply_clause(*c, spec))
      return false;
  return true;
}

int verb_chmod(int argc, char **argv)
{
  cli::JobOptions options;
  gboolean recursive = FALSE;
  // The slots after the first are zero-filled, which leaves room for the job options and for the
  // empty entry that ends the table.
  GOptionEntry entries[8] = {
      {"recursive", 'R', 0, G_OPTION_ARG_NONE, &recursive, "Change everything below folders too",
       nullptr},
  };
  cli::add_job_option_entries(entries, G_N_ELEMENTS(entries), &options);
  if (!cli::parse_options("chmod", entries, &argc, &argv))
    return 2;
  if (argc < 3)
    return cli::usage("chmod", "give a mode and files");
  ModeSpec spec;
  if (!parse_mode(argv[1], spec))
    return cli::usage("chmod", "invalid mode \"%s\"", argv[1]);
  folvan::PathListPtr paths;
  if (!cli::parse_paths("chmod", argc - 2, argv + 2, paths.out()))
    return 1;

  int status = 0;
  // Each file gets a job of its own, and one that cannot start or fails sets the status without
  // stopping the rest.
  for (GList *l = paths.get(); l != nullptr; l = l->next) {
    folvan::ErrorPtr err;
    FolvanVfsJob *job = folvan_vfs_change_mode(
        static_cast<FolvanVfsPath *>(l->data), (FolvanVfsFileMode)spec.dir_mask,
        (FolvanVfsFileMode)spec.dir_mode, (FolvanVfsFileMode)spec.file_mask,
        (FolvanVfsFileMode)spec.file_mode, recursive, err.out());
    if (job == nullptr) {
      status = cli::fail("chmod", "%s", err ? err->message : "cannot start");
      continue;
    }
    cli::JobRunner runner("chmod", options);
    if (!runner.run(job))
      status = 1;
  }
  return status;
}

/* A user or group given by name or number; -1 when empty, -2 when unknown. */
gint parse_id(const std::string &text, bool group)
{
  if (text.empty())
    return -1;
  char *end = nullptr;
  unsigned long n = strtoul(text.c_str(), &end, 10);
  // A number is taken as an id before any name is looked up. The limit keeps the result from
  // turning into -1 or -2: larger values, and "-1", which wraps, go on to the name lookup.
  if (*end == '\0' && n <= G_MAXINT)
    return (gint)n;
  if (group) {
    struct group *gr = getgrnam(text.c_str());
    return gr != nullptr ? (gint)gr->gr_gid : -2;
  }
  struct passwd *pw = getpwnam(text.c_str());
  return pw != nullptr ? (gint)pw->pw_uid : -2;
}

int verb_chown(int argc, char **argv)
{
  cli::JobOptions options;
  gboolean recursive = FALSE;
  GOptionEntry entries[8] = {
      {"recursive", 'R', 0, G_OPTION_ARG_NONE, &recursive, "Change everything below folders too",
       nullptr},
  };
  cli::add_job_option_entries(entries, G_N_ELEMENTS(entries), &options);
  if (!cli::parse_options("chown", entries, &argc, &argv))
    return 2;
  if (argc < 3)
    return cli::usage("chown", "give USER[:GROUP] and files");
  std::string spec(argv[1]);
  auto colon = spec.find(':');
  // Without a colon the whole text is the user. "root:" changes the owner alone, ":wheel" the
  // group alone, and ":" leaves both at -1 and is refused below.
  gint uid = parse_id(spec.substr(0, colon), false);
  gint gid = colon == std::string::npos ? -1 : parse_id(spec.substr(colon + 1), true);
  if (uid == -2 || gid == -2 || (uid == -1 && gid == -1))
    return cli::usage("chown", "invalid owner \"%s\"", argv[1]);
  folvan::PathListPtr paths;
  if (!cli::parse_paths("chown", argc - 2, argv + 2, paths.out()))
    return 1;

  int status = 0;
  for (GList *l = paths.get(); l != nullptr; l = l->next) {
    auto *path = static_cast<FolvanVfsPath *>(l->data);
    /* the owner and the group are two operations of their own */
    for (int pass = 0; pass < 2; ++pass) {
      // Pass 0 is the owner and pass 1 the group; a side that was not given is still -1 and gets
      // no job.
      if ((pass == 0 && uid < 0) || (pass == 1 && gid < 0))
        continue;
      folvan::ErrorPtr err;
      FolvanVfsJob *job = pass == 0 ? folvan_vfs_change_owner(path, uid, recursive, err.out())
                                    : folvan_vfs_change_group(path, gid, recursive, err.out());
      if (job == nullptr) {
        status = cli::fail("chown", "%s", err ? err->message : "cannot start");
        // Goes on to the next pass, so the group is still tried when the owner job could not
        // start.
        continue;
      }
      cli::JobRunner runner("chown", options);
      if (!runner.run(job))
        status = 1;
    }
  }
  return status;
}

} // namespace

QUINTREL_VFS_VERB(chmod, "chmod", "[-R] MODE FILE…",
                  "Change modes (octal, or symbolic like u+x,go-w)", verb_chmod);
QUINTREL_VFS_VERB(chown, "chown", "[-R] USER[:GROUP] FILE…", "Change owners and groups",
                  verb_chown);
