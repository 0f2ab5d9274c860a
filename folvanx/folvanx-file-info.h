#pragma once
// FolvanxFileInfo: how extensions see a file of the file manager (the file objects implement
// it). FolvanxFileInfoList is the boxed type of a GList of them.

#include <glib-object.h>

G_BEGIN_DECLS

typedef struct _FolvanVfsInfo FolvanVfsInfo;

#define FOLVANX_TYPE_FILE_INFO (folvanx_file_info_get_type())
#define FOLVANX_FILE_INFO(obj)                                                                     \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVANX_TYPE_FILE_INFO, FolvanxFileInfo))
#define FOLVANX_IS_FILE_INFO(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVANX_TYPE_FILE_INFO))
#define FOLVANX_FILE_INFO_GET_IFACE(obj)                                                           \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), FOLVANX_TYPE_FILE_INFO, FolvanxFileInfoIface))
#define FOLVANX_TYPE_FILE_INFO_LIST (folvanx_file_info_list_get_type())

typedef struct _FolvanxFileInfo FolvanxFileInfo;
typedef struct _FolvanxFileInfoIface FolvanxFileInfoIface;
typedef FolvanxFileInfoIface FolvanxFileInfoInterface; /* the name G_DEFINE_INTERFACE expects */

struct _FolvanxFileInfoIface {
  GTypeInterface g_iface;

  gchar *(*get_name)(FolvanxFileInfo *file_info);
  gchar *(*get_uri)(FolvanxFileInfo *file_info);
  gchar *(*get_parent_uri)(FolvanxFileInfo *file_info);
  gchar *(*get_uri_scheme)(FolvanxFileInfo *file_info);
  gchar *(*get_mime_type)(FolvanxFileInfo *file_info);
  gboolean (*has_mime_type)(FolvanxFileInfo *file_info, const gchar *mime_type);
  gboolean (*is_directory)(FolvanxFileInfo *file_info);
  FolvanVfsInfo *(*get_vfs_info)(FolvanxFileInfo *file_info);

  void (*changed)(FolvanxFileInfo *file_info);
  void (*renamed)(FolvanxFileInfo *file_info);
};

GType folvanx_file_info_get_type(void) G_GNUC_CONST;

/* Each returns a new string (g_free), or NULL when the implementation has none. */
gchar *folvanx_file_info_get_name(FolvanxFileInfo *file_info);
gchar *folvanx_file_info_get_uri(FolvanxFileInfo *file_info);
gchar *folvanx_file_info_get_parent_uri(FolvanxFileInfo *file_info);
gchar *folvanx_file_info_get_uri_scheme(FolvanxFileInfo *file_info);
gchar *folvanx_file_info_get_mime_type(FolvanxFileInfo *file_info);
/* TRUE when the file's type is mime_type or a subclass of it. */
gboolean folvanx_file_info_has_mime_type(FolvanxFileInfo *file_info, const gchar *mime_type);
gboolean folvanx_file_info_is_directory(FolvanxFileInfo *file_info);
/* New reference to the file's information record. */
FolvanVfsInfo *folvanx_file_info_get_vfs_info(FolvanxFileInfo *file_info);
/* Emit "changed" and "renamed". */
void folvanx_file_info_changed(FolvanxFileInfo *file_info);
void folvanx_file_info_renamed(FolvanxFileInfo *file_info);

GType folvanx_file_info_list_get_type(void) G_GNUC_CONST;
/* New list holding a new reference on each element. */
GList *folvanx_file_info_list_copy(GList *file_infos);
/* Releases every element and the list. */
void folvanx_file_info_list_free(GList *file_infos);

G_END_DECLS
