#pragma once
// Shared by the built-in property pages: type registration with the extension's module, the
// abstract page every page derives from, and the launcher writer.

#include <gtk/gtk.h>

#include "folvanx/folvanx-file-info.h"
#include "folvanx/folvanx-property-page.h"
#include "folvanx/folvanx-provider-plugin.h"

/* A type registered with the extension's module (see FOLVANX_DEFINE_PLUGIN_TYPE). */
#define FOLVAN_APR_DEFINE_TYPE(TypeName, type_name, PARENT_TYPE, FLAGS)                            \
  FOLVANX_DEFINE_PLUGIN_TYPE(TypeName, type_name, PARENT_TYPE, FLAGS)

/* FolvanAprAbstractPage: a page following one file ("file"), announcing "file-changed" when
 * it is set and on each of its changes. */
typedef struct _FolvanAprAbstractPage FolvanAprAbstractPage;
typedef struct _FolvanAprAbstractPageClass FolvanAprAbstractPageClass;

struct _FolvanAprAbstractPage {
  FolvanxPropertyPage parent;
  FolvanxFileInfo *file; /* owned, or NULL */
};

struct _FolvanAprAbstractPageClass {
  FolvanxPropertyPageClass parent_class;
  void (*file_changed)(FolvanAprAbstractPage *page, FolvanxFileInfo *file);
};

GType folvan_apr_abstract_page_get_type(void);
GType folvan_apr_desktop_page_get_type(void);
GType folvan_apr_image_page_get_type(void);
GType folvan_apr_provider_get_type(void);
void folvan_apr_abstract_page_register_type(FolvanxProviderPlugin *plugin);
void folvan_apr_desktop_page_register_type(FolvanxProviderPlugin *plugin);
void folvan_apr_image_page_register_type(FolvanxProviderPlugin *plugin);
void folvan_apr_provider_register_type(FolvanxProviderPlugin *plugin);

#define FOLVAN_APR_TYPE_ABSTRACT_PAGE (folvan_apr_abstract_page_get_type())
#define FOLVAN_APR_ABSTRACT_PAGE(obj)                                                              \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_APR_TYPE_ABSTRACT_PAGE, FolvanAprAbstractPage))
#define FOLVAN_APR_IS_ABSTRACT_PAGE(obj)                                                           \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_APR_TYPE_ABSTRACT_PAGE))

/* Borrowed: the page's file, or NULL. */
FolvanxFileInfo *folvan_apr_abstract_page_get_file(FolvanAprAbstractPage *page);
void folvan_apr_abstract_page_set_file(FolvanAprAbstractPage *page, FolvanxFileInfo *file);

/* Replaces the contents of the file filename (through its links) with data. Through a
 * temporary file in the same folder renamed over it, keeping its mode and owner; in place
 * only when the folder cannot take a new file, then with every write and the close checked.
 * FALSE with a file error; the old contents stay whole on every failure but a failed write
 * in place. */
gboolean _folvan_apr_replace_file_contents(const gchar *filename, const gchar *data, gsize length,
                                           GError **error);
