// Verb "meta": read and write the metafile entries of a file, keys named by their nicks.

#include "cli/quintrel-vfs-cli.h"

#include <glib-object.h>
#include <cstdio>
#include <string>

#include "base/folvan-owned.h"
#include "gui/model/folvan-metafile.h"
#include "vfs/core/folvan-vfs-path.h"

namespace
{

// Relative names are below the working folder; anything with a scheme is a URI.
std::string identifier(const char *arg)
{
  // A scheme is letters, digits, "+", "-" or "." before a colon, so a relative file called
  // "old:notes" counts as a URI and has to be given as "./old:notes".
  folvan::CharPtr scheme(g_uri_parse_scheme(arg));
  if (scheme || g_str_has_prefix(arg, "trash:") || arg[0] == '/')
    return arg;
  // The join is plain text: "../a" in /home/u becomes "/home/u/../a", with the dots left for the
  // path code.
  folvan::CharPtr cwd(g_get_current_dir());
  return std::string(cwd.get()) + "/" + arg;
}

// Leaves *key untouched when the nick is unknown, so the caller has to look at the result first.
bool key_from_nick(const char *nick, FolvanMetafileKey *key)
{
  // The enum's table of values belongs to its class, which this reference keeps loaded during the
  // lookup.
  auto *klass = static_cast<GEnumClass *>(g_type_class_ref(FOLVAN_TYPE_METAFILE_KEY));
  GEnumValue *value = g_enum_get_value_by_nick(klass, nick);
  if (value != nullptr)
    *key = (FolvanMetafileKey)value->value;
  g_type_class_unref(klass);
  // By now the class reference is gone, so value is compared with null but no longer read.
  return value != nullptr;
}

// The number of arguments picks the action: FILE lists, FILE KEY prints or, with --unset, removes,
// and FILE KEY VALUE stores.
int verb_meta(int argc, char **argv)
{
  gboolean unset = FALSE, recursive = FALSE;
  GOptionEntry entries[] = {
      {"unset", 'u', 0, G_OPTION_ARG_NONE, &unset, "Remove the entry of KEY", nullptr},
      {"recursive", 'r', 0, G_OPTION_ARG_NONE, &recursive,
       "Store for the folder, its children and all its descendants", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr},
  };
  if (!cli::parse_options("meta", entries, &argc, &argv))
    return 2;
  if (argc < 2 || argc > 4)
    return cli::usage("meta", argc < 2 ? "no file given" : "too many arguments");
  // Exactly FILE and KEY also means that the store below does not need argv[3] when unset is on.
  if (unset && argc != 3)
    return cli::usage("meta", "--unset takes a FILE and a KEY");

  // A placeholder: with a KEY it is overwritten or the verb ends, and without one the listing
  // returns before key is used.
  FolvanMetafileKey key = FOLVAN_METAFILE_KEY_EMBLEMS;
  if (argc >= 3 && !key_from_nick(argv[2], &key))
    return cli::usage("meta",
                      "unknown key \"%s\" (emblems, view-type, icon-size, geometry, "
                      "view-flags)",
                      argv[2]);

  folvan::ErrorPtr err;
  folvan::PathPtr path(folvan_vfs_path_new(identifier(argv[1]).c_str(), err.out()));
  if (!path)
    return cli::fail("meta", "%s", err->message);
  folvan::ObjectPtr<FolvanMetafile> metafile(folvan_metafile_get_default());
  // The scopes matter to the store at the end; listing and printing do not look at them.
  guint scopes = recursive ? FOLVAN_METAFILE_SCOPE_SELF | FOLVAN_METAFILE_SCOPE_CHILDREN |
                                 FOLVAN_METAFILE_SCOPE_DESCENDANTS
                           : FOLVAN_METAFILE_SCOPE_SELF;

  if (argc == 2) {
    /* Every key with a value other than nothing-stored, inherited ones included. */
    auto *klass = static_cast<GEnumClass *>(g_type_class_ref(FOLVAN_TYPE_METAFILE_KEY));
    for (guint i = 0; i < klass->n_values; i++) {
      auto k = (FolvanMetafileKey)klass->values[i].value;
      // The default is passed to the fetch as its fallback and then compared with the result, so
      // equal means nothing to show. A stored value that equals the default is left out as well.
      const gchar *def = folvan_metafile_key_default(k);
      const gchar *value = folvan_metafile_fetch(metafile.get(), path.get(), k, def);
      if (g_strcmp0(value, def) != 0)
        printf("%s\t%s\n", klass->values[i].value_nick, cli::shown(value).c_str());
    }
    g_type_class_unref(klass);
    return 0;
  }
  const gchar *def = folvan_metafile_key_default(key);
  if (argc == 3 && !unset) {
    printf("%s\n", cli::shown(folvan_metafile_fetch(metafile.get(), path.get(), key, def)).c_str());
    return 0;
  }
  // Removing is done by storing the default: value and default are then the same pointer.
  if (!folvan_metafile_store_checked(metafile.get(), path.get(), key, unset ? def : argv[3], def,
                                     scopes, err.out()))
    return cli::fail("meta", "%s", err->message);
  return 0;
}

} // namespace

QUINTREL_VFS_VERB(meta, "meta", "[--unset] [--recursive] FILE [KEY [VALUE]]",
                  "Print or set the metafile entries of a file (emblems, view settings)",
                  verb_meta);
