// The file-information interface: thin checked dispatch to the implementation.

#include "folvanx/folvanx-file-info.h"

// G_TYPE_OBJECT is the prerequisite: only GObject classes can implement the interface. The signal
// emission and the reference counting below depend on that.
G_DEFINE_INTERFACE(FolvanxFileInfo, folvanx_file_info, G_TYPE_OBJECT)

static void folvanx_file_info_default_init(FolvanxFileInfoIface *iface)
{
  // The offset makes the interface's changed slot the signal's class handler. With
  // G_SIGNAL_RUN_FIRST it runs before handlers connected by users, and an implementation may leave
  // it null. The signal carries no arguments, so handlers must ask the file for its new state.
  g_signal_new(g_intern_static_string("changed"), G_TYPE_FROM_INTERFACE(iface),
               GSignalFlags(G_SIGNAL_RUN_FIRST | G_SIGNAL_NO_HOOKS),
               G_STRUCT_OFFSET(FolvanxFileInfoIface, changed), nullptr, nullptr,
               g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
  // Set up in the same way, with the renamed slot as class handler.
  g_signal_new(g_intern_static_string("renamed"), G_TYPE_FROM_INTERFACE(iface),
               GSignalFlags(G_SIGNAL_RUN_FIRST | G_SIGNAL_NO_HOOKS),
               G_STRUCT_OFFSET(FolvanxFileInfoIface, renamed), nullptr, nullptr,
               g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

// Returns from the function that uses it, so nothing after it would run. It expects a parameter
// called file_info, and gives the fallback when the implementation left the slot null.
#define FOLVANX_FILE_INFO_DISPATCH(slot, fallback, ...)                                            \
  do {                                                                                             \
    FolvanxFileInfoIface *iface = FOLVANX_FILE_INFO_GET_IFACE(file_info);                          \
    return iface->slot != nullptr ? iface->slot(__VA_ARGS__) : (fallback);                         \
  } while (0)

// The getters share one pattern: an argument of the wrong type logs a critical message and gives
// NULL, while a null slot gives NULL silently. A caller therefore has to be ready for NULL in both
// cases.
gchar *folvanx_file_info_get_name(FolvanxFileInfo *file_info)
{
  g_return_val_if_fail(FOLVANX_IS_FILE_INFO(file_info), NULL);
  FOLVANX_FILE_INFO_DISPATCH(get_name, nullptr, file_info);
}

gchar *folvanx_file_info_get_uri(FolvanxFileInfo *file_info)
{
  g_return_val_if_fail(FOLVANX_IS_FILE_INFO(file_info), NULL);
  FOLVANX_FILE_INFO_DISPATCH(get_uri, nullptr, file_info);
}

gchar *folvanx_file_info_get_parent_uri(FolvanxFileInfo *file_info)
{
  g_return_val_if_fail(FOLVANX_IS_FILE_INFO(file_info), NULL);
  FOLVANX_FILE_INFO_DISPATCH(get_parent_uri, nullptr, file_info);
}

gchar *folvanx_file_info_get_uri_scheme(FolvanxFileInfo *file_info)
{
  g_return_val_if_fail(FOLVANX_IS_FILE_INFO(file_info), NULL);
  FOLVANX_FILE_INFO_DISPATCH(get_uri_scheme, nullptr, file_info);
}

gchar *folvanx_file_info_get_mime_type(FolvanxFileInfo *file_info)
{
  g_return_val_if_fail(FOLVANX_IS_FILE_INFO(file_info), NULL);
  FOLVANX_FILE_INFO_DISPATCH(get_mime_type, nullptr, file_info);
}

// Without an implementation of the slot the answer is FALSE for each type asked about; it is not
// worked out from get_mime_type.
gboolean folvanx_file_info_has_mime_type(FolvanxFileInfo *file_info, const gchar *mime_type)
{
  g_return_val_if_fail(FOLVANX_IS_FILE_INFO(file_info), FALSE);
  g_return_val_if_fail(mime_type != NULL, FALSE);
  FOLVANX_FILE_INFO_DISPATCH(has_mime_type, FALSE, file_info, mime_type);
}

// The menu provider functions use this as a precondition on their folder argument, so an
// implementation without this slot is never accepted as a folder there.
gboolean folvanx_file_info_is_directory(FolvanxFileInfo *file_info)
{
  g_return_val_if_fail(FOLVANX_IS_FILE_INFO(file_info), FALSE);
  FOLVANX_FILE_INFO_DISPATCH(is_directory, FALSE, file_info);
}

// NULL when the slot is null, so test the result before using or releasing it.
FolvanVfsInfo *folvanx_file_info_get_vfs_info(FolvanxFileInfo *file_info)
{
  g_return_val_if_fail(FOLVANX_IS_FILE_INFO(file_info), NULL);
  FOLVANX_FILE_INFO_DISPATCH(get_vfs_info, nullptr, file_info);
}

// Called to announce a change. The emission is synchronous: the changed slot and the connected
// handlers have run when this returns.
void folvanx_file_info_changed(FolvanxFileInfo *file_info)
{
  g_return_if_fail(FOLVANX_IS_FILE_INFO(file_info));
  g_signal_emit_by_name(file_info, "changed");
}

void folvanx_file_info_renamed(FolvanxFileInfo *file_info)
{
  g_return_if_fail(FOLVANX_IS_FILE_INFO(file_info));
  g_signal_emit_by_name(file_info, "renamed");
}

// Registers the boxed type on the first call and returns the stored id afterwards.
// g_once_init_enter lets one thread register while others wait, so the name is not registered
// twice.
GType folvanx_file_info_list_get_type(void)
{
  static GType type = 0;
  if (g_once_init_enter(&type)) {
    // The casts are needed because the list functions take GList pointers where the boxed type
    // expects untyped ones. GValue copies and frees lists through these two functions.
    GType id =
        g_boxed_type_register_static(g_intern_static_string("FolvanxFileInfoList"),
                                     reinterpret_cast<GBoxedCopyFunc>(folvanx_file_info_list_copy),
                                     reinterpret_cast<GBoxedFreeFunc>(folvanx_file_info_list_free));
    g_once_init_leave(&type, id);
  }
  return type;
}

// The lambda drops the user data argument that g_list_copy_deep passes and g_object_ref does not
// take. Elements are shared, not cloned, and an empty list (NULL) gives NULL.
GList *folvanx_file_info_list_copy(GList *file_infos)
{
  return g_list_copy_deep(
      file_infos,
      [](gconstpointer p, gpointer) -> gpointer { return g_object_ref(const_cast<gpointer>(p)); },
      nullptr);
}

// Counterpart of folvanx_file_info_list_copy. NULL is a valid empty list.
void folvanx_file_info_list_free(GList *file_infos)
{
  g_list_free_full(file_infos, g_object_unref);
}
