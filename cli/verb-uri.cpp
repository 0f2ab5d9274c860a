// Verbs "uri" and "path": the text forms of paths.

#include "cli/quintrel-vfs-cli.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "vfs/folvan-vfs-path.h"

namespace {

// A relative file name names a file below the working folder, as in any shell tool.
std::string absolute_name(const char *name)
{
  if (name[0] == '/')
    return name;
  folvan::CharPtr cwd(g_get_current_dir());
  return std::string(cwd.get()) + "/" + name;
}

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
      status = cli::fail("uri", "%s", err->message);
      continue;
    }
    folvan::CharPtr uri(folvan_vfs_path_dup_uri(path.get()));
    printf("%s\n", uri.get());
  }
  return status;
}

// An identifier is a URI when it has a scheme ("file:", "trash:"); anything else is a file
// name, relative ones below the working folder.
bool looks_like_uri(const char *s)
{
  folvan::CharPtr scheme(g_uri_parse_scheme(s));
  return scheme || g_str_has_prefix(s, "trash:");
}

int verb_path(int argc, char **argv)
{
  if (!cli::parse_options("path", nullptr, &argc, &argv))
    return 2;
  if (argc < 2)
    return cli::usage("path", "no URI or file name given");
  int status = 0;
  for (int i = 1; i < argc; i++) {
    std::string id = looks_like_uri(argv[i]) ? std::string(argv[i]) : absolute_name(argv[i]);
    folvan::ErrorPtr err;
    folvan::PathPtr path(folvan_vfs_path_new(id.c_str(), err.out()));
    if (!path) {
      status = cli::fail("path", "%s", err->message);
      continue;
    }
    // Trash paths have no file name of their own: they print as their URI.
    folvan::CharPtr text(folvan_vfs_path_get_scheme(path.get()) == FOLVAN_VFS_PATH_SCHEME_TRASH
                             ? folvan_vfs_path_dup_uri(path.get())
                             : folvan_vfs_path_dup_string(path.get()));
    printf("%s\n", text.get());
  }
  return status;
}

} // namespace

QUINTREL_VFS_VERB(uri, "uri", "FILE…", "Print the URI of each file name", verb_uri);
QUINTREL_VFS_VERB(path, "path", "URI-OR-NAME…",
                  "Print the canonical file name (or trash URI) each identifier names", verb_path);
