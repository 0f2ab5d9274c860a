// Verb "mime": the MIME type of files, as the file manager types them, or what the database
// knows about a type.

#include "cli/quintrel-vfs-cli.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include "base/folvan-owned.h"
#include "pexa/pexa-error.h"
#include "vfs/mime/folvan-vfs-mime-database.h"

namespace
{

// Prints the MIME type of files, or with --info what the database knows about types. verb_mime
// sends each argument to print_info, to type_folder for a folder under --list, or to type_one,
// which type_folder also calls for every entry it reads. The options are shared by the whole file
// and must be parsed before any of these run, as type_one reads opt_quick itself. A folder that
// cannot be read sets the exit status, and the remaining arguments are still handled.
gboolean opt_quick = FALSE;
gboolean opt_info = FALSE;
gboolean opt_list = FALSE;
// Stays null unless the option is given; verb_mime puts in "hicolor" at the point of use.
gchar *opt_icon_theme = nullptr;

GOptionEntry entries[] = {
    {"quick", 'q', 0, G_OPTION_ARG_NONE, &opt_quick, "Type by name only, never open a file",
     nullptr},
    {"list", 'l', 0, G_OPTION_ARG_NONE, &opt_list, "Type the entries of folder arguments", nullptr},
    {"info", 'i', 0, G_OPTION_ARG_NONE, &opt_info,
     "The arguments are types: print comment, icon, parents and aliases", nullptr},
    {"icon-theme", 0, 0, G_OPTION_ARG_STRING, &opt_icon_theme,
     "Icon theme for --info (default \"hicolor\")", "NAME"},
    {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
};

// Types the file system itself gives; the database types everything else.
const char *inode_type(mode_t mode)
{
  // A null result, as for a regular file, tells type_one to ask the database.
  if (S_ISDIR(mode))
    return "inode/directory";
  if (S_ISCHR(mode))
    return "inode/chardevice";
  if (S_ISBLK(mode))
    return "inode/blockdevice";
  if (S_ISFIFO(mode))
    return "inode/fifo";
  if (S_ISSOCK(mode))
    return "inode/socket";
  return nullptr;
}

std::string absolute_name(const char *name)
{
  // Only puts the current folder in front: "a/../b" in /home becomes "/home/a/../b", with the dots
  // kept.
  if (name[0] == '/')
    return name;
  folvan::CharPtr cwd(g_get_current_dir());
  return std::string(cwd.get()) + "/" + name;
}

// Prints "SHOWN<TAB>TYPE"; regular is true when the caller knows it is a regular file.
void type_one(FolvanVfsMimeDatabase *database, const std::string &shown, const std::string &path,
              bool regular)
{
  const char *type = nullptr;
  // Declared out here because type may point to a name held by info, which has to live until the
  // line is printed.
  folvan::MimeInfoPtr info;
  struct stat st;
  // stat follows links, so a link to a folder is typed as a folder. If stat fails, type stays null
  // and the database is asked with the path.
  if (!regular && stat(path.c_str(), &st) == 0)
    type = inode_type(st.st_mode);
  if (type == nullptr) {
    info.reset(
        folvan_vfs_mime_database_get_info_for_file_po(database, path.c_str(), nullptr, opt_quick));
    type = folvan_vfs_mime_info_get_name(info.get());
  }
  fputs(cli::shown(shown).c_str(), stdout);
  fputc('\t', stdout);
  fputs(type, stdout);
  fputc('\n', stdout);
}

// Types every entry of a folder; false when it cannot be read.
bool type_folder(FolvanVfsMimeDatabase *database, const char *shown, const std::string &folder,
                 GError **error)
{
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) {
    // errno is passed on right after opendir, before another call can change it.
    pexa_set_error_from_errno(error, errno, "cannot read folder \"%s\"", shown);
    return false;
  }
  // Two names are built for each entry: the printed one continues the argument as typed, the other
  // is absolute and used for access. With "docs" in /home, entry "a" is shown as "docs/a" and
  // opened as "/home/docs/a". The root is kept as it is so that its entries don't start with "//".
  std::string prefix = shown;
  if (prefix.empty() || prefix.back() != '/')
    prefix += '/';
  std::string base = folder == "/" ? folder : folder + "/";
  while (struct dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
      continue;
    // A regular file according to the folder needs no stat. Links and entries of unknown type give
    // false here and are looked at by type_one.
    type_one(database, prefix + entry->d_name, base + entry->d_name, entry->d_type == DT_REG);
  }
  closedir(dir);
  return true;
}

std::string join(gchar **items)
{
  std::string text;
  // A null array is accepted and gives an empty text, so the aliases line is printed even for a
  // type without any.
  for (gchar **p = items; p != nullptr && *p != nullptr; ++p) {
    if (!text.empty())
      text += ';';
    text += *p;
  }
  return text;
}

void print_info(FolvanVfsMimeDatabase *database, const char *theme, const char *type)
{
  folvan::MimeInfoPtr info(folvan_vfs_mime_database_get_info(database, type));
  printf("name\t%s\n", folvan_vfs_mime_info_get_name(info.get()));
  printf("comment\t%s\n", folvan_vfs_mime_info_get_comment(info.get()));
  printf("icon\t%s\n", cli::toolkit()->mime_icon_name(info.get(), theme));
  folvan::MimeInfoListPtr infos(folvan_vfs_mime_database_get_infos_for_info(database, info.get()));
  std::string parents;
  // Starts at the second element, as the first is not counted among the parents; a null list or a
  // single element leaves the field empty.
  for (GList *l = infos.get() != nullptr ? infos.get()->next : nullptr; l != nullptr; l = l->next) {
    if (!parents.empty())
      parents += ';';
    parents += folvan_vfs_mime_info_get_name(static_cast<FolvanVfsMimeInfo *>(l->data));
  }
  printf("parents\t%s\n", parents.c_str());
  folvan::StrvPtr aliases(folvan_vfs_mime_database_get_aliases(database, info.get()));
  printf("aliases\t%s\n", join(aliases.get()).c_str());
}

int verb_mime(int argc, char **argv)
{
  // The text test decodes content in the user's character set.
  setlocale(LC_ALL, "");
  if (!cli::parse_options("mime", entries, &argc, &argv))
    return 2;
  if (argc < 2)
    return cli::usage("mime", opt_info ? "no type given" : "no file given");
  // Icon names come from the toolkit's icon themes.
  if (opt_info && cli::toolkit() == nullptr)
    return cli::run_in_toolkit("mime");
  folvan::MimeDatabasePtr database(folvan_vfs_mime_database_get_default());
  // Static because stdout goes on using the buffer until the final flush at exit, after this
  // function has returned. setvbuf has to come before the first output to the stream.
  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

  if (opt_info) {
    for (int i = 1; i < argc; i++)
      print_info(database.get(), opt_icon_theme != nullptr ? opt_icon_theme : "hicolor", argv[i]);
    return 0;
  }

  int status = 0;
  for (int i = 1; i < argc; i++) {
    std::string path = absolute_name(argv[i]);
    struct stat st;
    // Only --list opens folders; without it a folder is typed like any other argument and gives
    // "inode/directory".
    if (opt_list && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      folvan::ErrorPtr err;
      if (!type_folder(database.get(), argv[i], path, err.out()))
        status = cli::fail("mime", "%s", err->message);
      continue;
    }
    type_one(database.get(), argv[i], path, false);
  }
  return status;
}

} // namespace

QUINTREL_VFS_VERB(mime, "mime", "[--quick] [--list] FILE… | --info TYPE…",
                  "Print the MIME type of files, or what is known about types", verb_mime);
