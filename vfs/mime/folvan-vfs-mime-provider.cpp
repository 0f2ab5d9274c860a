// FolvanVfsMimeProvider: the abstract base of the two MIME data readers. The wrappers check
// their arguments once here so that the implementations can trust them.

#include "vfs/mime/folvan-vfs-mime-provider.h"
#include "vfs/mime/folvan-vfs-mime-provider-private.h"

// Forwards each lookup to the function that the object's concrete class put into its class
// structure, after turning away a wrong instance or argument with a GLib critical and a neutral
// NULL or 0. It keeps no state of its own, and class_init fills no slot. The eight database
// lookups are called without a test, so a subclass must set them all. The slots for aliases and
// suffix ties may stay NULL: the first then adds nothing, the second falls back on lookup_suffix.
G_DEFINE_ABSTRACT_TYPE(FolvanVfsMimeProvider, folvan_vfs_mime_provider, G_TYPE_OBJECT)

static void folvan_vfs_mime_provider_class_init(FolvanVfsMimeProviderClass *) {}

static void folvan_vfs_mime_provider_init(FolvanVfsMimeProvider *) {}

// Reads the class pointer out of the instance, so it may be used only after the type check has
// passed.
#define PROVIDER_CLASS(p) FOLVAN_VFS_MIME_PROVIDER_GET_CLASS(p)

const gchar *folvan_vfs_mime_provider_lookup_data(FolvanVfsMimeProvider *provider,
                                                  gconstpointer data, gsize length, gint *priority)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_PROVIDER(provider), NULL);
  // NULL data passes with a length of 0, so an implementation must look at length before it reads
  // a byte.
  g_return_val_if_fail(data != NULL || length == 0, NULL);
  // Gives implementations a place to write even when the caller does not want the priority. A call
  // turned away above leaves the caller's variable untouched.
  gint dummy;
  return PROVIDER_CLASS(provider)->lookup_data(provider, data, length,
                                               priority != nullptr ? priority : &dummy);
}

const gchar *folvan_vfs_mime_provider_lookup_literal(FolvanVfsMimeProvider *provider,
                                                     const gchar *filename)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_PROVIDER(provider), NULL);
  g_return_val_if_fail(filename != NULL, NULL);
  return PROVIDER_CLASS(provider)->lookup_literal(provider, filename);
}

const gchar *folvan_vfs_mime_provider_lookup_suffix(FolvanVfsMimeProvider *provider,
                                                    const gchar *suffix, gboolean ignore_case)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_PROVIDER(provider), NULL);
  g_return_val_if_fail(suffix != NULL, NULL);
  // File names on Unix can be any bytes, so a caller must make sure of valid UTF-8 first; the
  // literal and glob lookups take the name as it is.
  g_return_val_if_fail(g_utf8_validate(suffix, -1, NULL), NULL);
  return PROVIDER_CLASS(provider)->lookup_suffix(provider, suffix, ignore_case);
}

const gchar *folvan_vfs_mime_provider_lookup_glob(FolvanVfsMimeProvider *provider,
                                                  const gchar *filename)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_PROVIDER(provider), NULL);
  g_return_val_if_fail(filename != NULL, NULL);
  return PROVIDER_CLASS(provider)->lookup_glob(provider, filename);
}

const gchar *folvan_vfs_mime_provider_unalias(FolvanVfsMimeProvider *provider,
                                              const gchar *mime_type)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_PROVIDER(provider), NULL);
  g_return_val_if_fail(mime_type != NULL, NULL);
  return PROVIDER_CLASS(provider)->unalias(provider, mime_type);
}

guint folvan_vfs_mime_provider_get_parents(FolvanVfsMimeProvider *provider, const gchar *mime_type,
                                           const gchar **parents, guint max_parents)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_PROVIDER(provider), 0);
  g_return_val_if_fail(mime_type != NULL, 0);
  // A NULL array is accepted with max_parents 0, where there is no room to store anything. A
  // result of 0 can mean no parents or a rejected call.
  g_return_val_if_fail(parents != NULL || max_parents == 0, 0);
  return PROVIDER_CLASS(provider)->get_parents(provider, mime_type, parents, max_parents);
}

// The caller frees the list but not its elements, which are characters packed into pointers. NULL
// is also GLib's empty list.
GList *folvan_vfs_mime_provider_get_stop_characters(FolvanVfsMimeProvider *provider)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_PROVIDER(provider), NULL);
  return PROVIDER_CLASS(provider)->get_stop_characters(provider);
}

gsize folvan_vfs_mime_provider_get_max_buffer_extents(FolvanVfsMimeProvider *provider)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_PROVIDER(provider), 0);
  return PROVIDER_CLASS(provider)->get_max_buffer_extents(provider);
}

// Adds to what the array already holds, so one array can gather the aliases from several
// providers. The texts stay the provider's, so the array must not free them.
void _folvan_vfs_mime_provider_collect_aliases(FolvanVfsMimeProvider *provider,
                                               const gchar *mime_type, GPtrArray *aliases)
{
  g_return_if_fail(FOLVAN_VFS_IS_MIME_PROVIDER(provider));
  g_return_if_fail(mime_type != NULL && aliases != NULL);
  if (PROVIDER_CLASS(provider)->collect_aliases != nullptr)
    PROVIDER_CLASS(provider)->collect_aliases(provider, mime_type, aliases);
}

guint _folvan_vfs_mime_provider_lookup_suffix_ties(FolvanVfsMimeProvider *provider,
                                                   const gchar *suffix, gboolean ignore_case,
                                                   const gchar **types, guint max_types)
{
  g_return_val_if_fail(FOLVAN_VFS_IS_MIME_PROVIDER(provider), 0);
  g_return_val_if_fail(suffix != NULL && types != NULL, 0);
  // Must come before the fallback, which writes types[0] without looking at max_types.
  if (max_types == 0)
    return 0;
  if (PROVIDER_CLASS(provider)->lookup_suffix_ties != nullptr)
    return PROVIDER_CLASS(provider)->lookup_suffix_ties(provider, suffix, ignore_case, types,
                                                        max_types);
  // Without tie support the single best answer stands for the whole set: a hit is stored in
  // types[0] and gives 1, a miss stores NULL there and gives 0.
  types[0] = PROVIDER_CLASS(provider)->lookup_suffix(provider, suffix, ignore_case);
  return types[0] != nullptr ? 1 : 0;
}
