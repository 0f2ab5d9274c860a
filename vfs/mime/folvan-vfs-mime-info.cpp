// FolvanVfsMimeInfo: one shared record per MIME type, with its comment and icon name worked
// out on first request. The comment may be asked for on any thread, so it is published with a
// compare-and-swap; the icon name is only touched on the main thread.

#include "vfs/mime/folvan-vfs-mime-info.h"
#include "vfs/mime/folvan-vfs-mime-info-private.h"

#include <cstring>
#include <glib/gi18n-lib.h>
#include <string>

#include "vfs/core/folvan-relocation.h"
#include "vfs/mime/folvan-vfs-mime-parser.h"

namespace
{

// Each record and its name share one allocation, and two pointers in it may refer to text the
// record does not own: the comment may be the name itself, and the icon name may be an entry of a
// constant table. Freeing therefore first tells borrowed text from allocated text. Comment and
// icon name stay null until asked for, are then computed once and kept, and the last unref
// releases what was allocated. Only the icon name can be dropped earlier, after which the next
// lookup asks the theme again.
constexpr const char *kOctetStreamIcon = "gnome-mime-application-octet-stream";

// Icon names handed out without a copy; everything else is owned by the record.
constexpr const char *kFixedIconNames[] = {
    "gnome-fs-blockdev", "gnome-fs-chardev", "gnome-fs-directory", "gnome-fs-fifo",
    "gnome-fs-socket",   "audio-x-generic",  "font-x-generic",     "image-x-generic",
    "package-x-generic", "text-x-generic",   "video-x-generic",    "gnome-fs-regular",
    kOctetStreamIcon,
};

// Compares addresses, not text: only a pointer taken from the table counts as fixed, while an
// allocated copy with the same letters does not.
bool is_fixed_icon_name(const gchar *name)
{
  for (const char *fixed : kFixedIconNames)
    if (name == fixed)
      return true;
  return false;
}

// Borrowed: the fixed name equal to name, or nullptr.
const char *find_fixed_icon_name(const gchar *name)
{
  for (const char *fixed : kFixedIconNames)
    if (strcmp(name, fixed) == 0)
      return fixed;
  return nullptr;
}

void free_icon_name(const gchar *icon_name)
{
  // Null means that the icon name was not computed yet or was invalidated.
  if (icon_name != nullptr && !is_fixed_icon_name(icon_name))
    g_free(const_cast<gchar *>(icon_name));
}

gchar *translate_extension_document(const gchar *extension)
{
  return g_strdup_printf(_("%s document"), extension);
}

// Newly allocated comment read from the type's XML file, or NULL.
gchar *read_comment(const gchar *name)
{
  // The slash of the type name becomes a folder: "text/plain" gives "mime/text/plain.xml".
  folvan::CharPtr relative(g_strdup_printf("mime/%s.xml", name));
  folvan::CharPtr filename(extra_resource_lookup(PEXA_RESOURCE_DATA, relative.get()));
  if (!filename)
    return nullptr;
  return folvan_vfs_mime_parser_parse_comment(filename.get(), nullptr);
}

// Newly allocated icon name, or a fixed one; the theme is asked in order of preference.
const gchar *compute_icon_name(const gchar *name, FolvanVfsIconTest has_icon, gpointer data)
{
  // "text/plain" splits into "text" and "plain". Without a slash both parts are the whole name, so
  // "foo" is first tried as "foo-foo".
  const gchar *slash = strchr(name, '/');
  std::string media = slash != nullptr ? std::string(name, (size_t)(slash - name)) : name;
  std::string subtype = slash != nullptr ? slash + 1 : name;

  if (media == "inode") {
    static const struct {
      const char *subtype;
      const char *icon;
    } inode_icons[] = {
        {"blockdevice", "gnome-fs-blockdev"}, {"chardevice", "gnome-fs-chardev"},
        {"directory", "gnome-fs-directory"},  {"fifo", "gnome-fs-fifo"},
        {"socket", "gnome-fs-socket"},
    };
    // The literals in this local table need not have the same addresses as those in
    // kFixedIconNames, so the result goes through find_fixed_icon_name(); otherwise
    // free_icon_name() could pass a literal to g_free().
    for (const auto &entry : inode_icons)
      if (subtype == entry.subtype && has_icon(entry.icon, data))
        return find_fixed_icon_name(entry.icon);
    // An inode type that is not listed, or whose icon the theme lacks, ends here and never reaches
    // the general candidates.
    return kOctetStreamIcon;
  }

  // For "text/plain" the order is "text-plain", "text-x-generic", "gnome-mime-text-plain",
  // "gnome-mime-text", "gnome-fs-regular".
  const std::string candidates[] = {
      media + "-" + subtype, media + "-x-generic", "gnome-mime-" + media + "-" + subtype,
      "gnome-mime-" + media, "gnome-fs-regular",
  };
  for (const auto &candidate : candidates) {
    if (!has_icon(candidate.c_str(), data))
      continue;
    // The candidate string dies with this call, so the result is either the table's own pointer or
    // a fresh copy that the record will own.
    if (const char *fixed = find_fixed_icon_name(candidate.c_str()))
      return fixed;
    return g_strdup(candidate.c_str());
  }
  // This pointer is itself an entry of the table, so it may be returned without asking the theme
  // and is not freed later.
  return kOctetStreamIcon;
}

} // namespace

// Copying a boxed value takes a reference, so a copy is the same record and pointer comparison
// still works.
G_DEFINE_BOXED_TYPE(FolvanVfsMimeInfo, folvan_vfs_mime_info, folvan_vfs_mime_info_ref,
                    folvan_vfs_mime_info_unref)

FolvanVfsMimeInfo *_folvan_vfs_mime_info_new(const gchar *name, gssize length)
{
  g_return_val_if_fail(name != NULL, NULL);
  gsize n = length < 0 ? strlen(name) : (gsize)length;
  // The name goes directly behind the struct, where folvan_vfs_mime_info_get_name() looks for it.
  // "text/plain" with length -1 gives n = 10 and 11 extra bytes, the last for the terminator.
  auto *info = static_cast<FolvanVfsMimeInfo *>(g_malloc(sizeof(FolvanVfsMimeInfo) + n + 1));
  info->ref_count = 1;
  info->comment = nullptr;
  info->icon_name = nullptr;
  auto *text = reinterpret_cast<gchar *>(info + 1);
  memcpy(text, name, n);
  text[n] = '\0';
  return info;
}

FolvanVfsMimeInfo *folvan_vfs_mime_info_ref(FolvanVfsMimeInfo *info)
{
  g_return_val_if_fail(info != NULL, NULL);
  // A count of zero belongs to a record that is being freed; it is refused, not revived.
  g_return_val_if_fail(g_atomic_int_get(&info->ref_count) > 0, NULL);
  g_atomic_int_inc(&info->ref_count);
  return info;
}

void folvan_vfs_mime_info_unref(FolvanVfsMimeInfo *info)
{
  if (info == nullptr)
    return;
  // Only the caller that brings the count to zero goes on, so the fields below can be released
  // without a lock.
  if (!g_atomic_int_dec_and_test(&info->ref_count))
    return;
  // The fallback comment points into this very block, which the last g_free() releases as a whole.
  if (info->comment != folvan_vfs_mime_info_get_name(info))
    g_free(info->comment);
  free_icon_name(info->icon_name);
  g_free(info);
}

void folvan_vfs_mime_info_list_free(GList *info_list)
{
  g_list_free_full(info_list, [](gpointer info) {
    folvan_vfs_mime_info_unref(static_cast<FolvanVfsMimeInfo *>(info));
  });
}

const gchar *folvan_vfs_mime_info_get_comment(FolvanVfsMimeInfo *info)
{
  g_return_val_if_fail(info != NULL, NULL);
  if (gchar *known = static_cast<gchar *>(g_atomic_pointer_get(&info->comment)))
    return known;

  const gchar *name = folvan_vfs_mime_info_get_name(info);
  gchar *comment = read_comment(name);
  static const char kExtensionPrefix[] = "application/x-extension-";
  // sizeof counts the terminator, hence the - 1: "application/x-extension-abc" passes "abc" on.
  if (comment == nullptr && g_str_has_prefix(name, kExtensionPrefix))
    comment = translate_extension_document(name + sizeof kExtensionPrefix - 1);
  // Storing the name as a last resort keeps the field non-null, so the file is not looked for
  // again on later calls.
  if (comment == nullptr)
    comment = const_cast<gchar *>(name);

  // Another thread may have been quicker; its text stays and ours goes.
  if (!g_atomic_pointer_compare_and_exchange(&info->comment, nullptr, comment)) {
    if (comment != name)
      g_free(comment);
  }
  // Read again instead of returning the local variable: after a lost race that text has been
  // freed, and each thread must get the published pointer.
  return static_cast<gchar *>(g_atomic_pointer_get(&info->comment));
}

gchar *folvan_vfs_mime_info_get_media(const FolvanVfsMimeInfo *info)
{
  g_return_val_if_fail(info != NULL, NULL);
  const gchar *name = folvan_vfs_mime_info_get_name(info);
  const gchar *slash = strchr(name, '/');
  // A name without a slash is returned whole, as the subtype is too.
  return slash != nullptr ? g_strndup(name, (gsize)(slash - name)) : g_strdup(name);
}

gchar *folvan_vfs_mime_info_get_subtype(const FolvanVfsMimeInfo *info)
{
  g_return_val_if_fail(info != NULL, NULL);
  const gchar *name = folvan_vfs_mime_info_get_name(info);
  const gchar *slash = strchr(name, '/');
  return g_strdup(slash != nullptr ? slash + 1 : name);
}

guint folvan_vfs_mime_info_hash(gconstpointer info)
{
  // The signed type makes bytes from 0x80 up hash alike whether or not plain char is signed. "ab"
  // gives 97 * 31 + 98 = 3105, and an empty name gives 0.
  const auto *p = reinterpret_cast<const signed char *>(
      folvan_vfs_mime_info_get_name(static_cast<const FolvanVfsMimeInfo *>(info)));
  guint32 h = (guint32)(gint32)*p;
  if (*p != '\0')
    for (++p; *p != '\0'; ++p)
      h = h * 31u + (guint32)(gint32)*p;
  return h;
}

gboolean folvan_vfs_mime_info_equal(gconstpointer a, gconstpointer b)
{
  if (a == b)
    return TRUE;
  // Comparing the text keeps equality in step with the hash, which also looks at the name only.
  return strcmp(folvan_vfs_mime_info_get_name(static_cast<const FolvanVfsMimeInfo *>(a)),
                folvan_vfs_mime_info_get_name(static_cast<const FolvanVfsMimeInfo *>(b))) == 0;
}

const gchar *folvan_vfs_mime_info_lookup_icon_name(FolvanVfsMimeInfo *info,
                                                   FolvanVfsIconTest has_icon, gpointer user_data)
{
  g_return_val_if_fail(info != NULL, NULL);
  g_return_val_if_fail(has_icon != NULL, NULL);
  // compute_icon_name() never returns null, so has_icon and user_data are used only while nothing
  // is cached.
  if (info->icon_name == nullptr)
    info->icon_name = compute_icon_name(folvan_vfs_mime_info_get_name(info), has_icon, user_data);
  return info->icon_name;
}

void _folvan_vfs_mime_info_invalidate_icon_name(FolvanVfsMimeInfo *info)
{
  g_return_if_fail(info != NULL);
  // An allocated icon name handed out earlier becomes invalid here, so callers must not keep it
  // across an invalidation.
  free_icon_name(info->icon_name);
  info->icon_name = nullptr;
}
