// Verbs "uri" and "path": the text forms of paths.

#include "cli/cli-job.h"
#include "cli/quintrel-vfs-cli.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "vfs/core/folvan-vfs-path.h"

namespace {

// A relative file name names a file below the working folder, as in any shell tool.
std::string absolute_name(const char *name)
{
  // Only the first character decides. In /home/u, "a/b" becomes "/home/u/a/b", and text that looks
  // like a URI is also taken as a relative file name.
  if (name[0] == '/')
    return name;
  folvan::CharPtr cwd(g_get_current_dir());
  return std::string(cwd.get()) + "/" + name;
}

// Goes through all arguments even when one fails: the bad one is reported, the others still get
// their line of output.
int verb_uri(int argc, char **argv)
{
  if (!cli::parse_options("uri", nullptr, &argc, &argv))
    return 2;
  if (argc < 2)
    return cli::usage("uri", "no file given");
  int status = 0;
  for (int i = 1; i < argc; i++) {
    folvan::ErrorPtr err;
    folvan::PathPtr path(folvan_vfs_path_new(absolute_name(argv[i]).c_str(), err.out()));
    if (!path) {
      // Later successes do not reset status, so one bad name is enough to make the verb's result a
      // failure.
      status = cli::fail("uri", "%s", err->message);
      continue;
    }
    folvan::CharPtr uri(folvan_vfs_path_dup_uri(path.get()));
    printf("%s\n", uri.get());
  }
  return status;
}

// Differs from verb_uri in how it reads an argument: cli::absolute_identifier accepts identifiers
// as well as file names, where absolute_name would put the working folder in front of a URI.
int verb_path(int argc, char **argv)
{
  if (!cli::parse_options("path", nullptr, &argc, &argv))
    return 2;
  if (argc < 2)
    return cli::usage("path", "no URI or file name given");
  int status = 0;
  for (int i = 1; i < argc; i++) {
    folvan::ErrorPtr err;
    folvan::PathPtr path(folvan_vfs_path_new(cli::absolute_identifier(argv[i]).c_str(), err.out()));
    if (!path) {
      status = cli::fail("path", "%s", err->message);
      continue;
    }
    folvan::CharPtr text(cli::dup_printable_path(path.get()));
    // The text goes through cli::shown before printing, which verb_uri does not do for its URIs.
    printf("%s\n", cli::shown(text.get()).c_str());
  }
  return status;
}

} // namespace

QUINTREL_VFS_VERB(uri, "uri", "FILE…", "Print the URI of each file name", verb_uri);
QUINTREL_VFS_VERB(path, "path", "URI-OR-NAME…",
                  "Print the canonical file name (or trash URI) each identifier names", verb_path);
