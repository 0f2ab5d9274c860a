/*
 * Declares the interface through which an extension adds pages for a set of files. The extension
 * fills the get_pages slot, and callers use folvanx_property_page_provider_get_pages, which copes
 * with a null slot and attaches the provider to each page.
 */
#pragma once
// FolvanxPropertyPageProvider: extensions that add pages to the properties dialog.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVANX_TYPE_PROPERTY_PAGE_PROVIDER (folvanx_property_page_provider_get_type())
#define FOLVANX_PROPERTY_PAGE_PROVIDER(obj)                                                        \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVANX_TYPE_PROPERTY_PAGE_PROVIDER,                          \
                              FolvanxPropertyPageProvider))
#define FOLVANX_IS_PROPERTY_PAGE_PROVIDER(obj)                                                     \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVANX_TYPE_PROPERTY_PAGE_PROVIDER))
#define FOLVANX_PROPERTY_PAGE_PROVIDER_GET_IFACE(obj)                                              \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), FOLVANX_TYPE_PROPERTY_PAGE_PROVIDER,                       \
                                 FolvanxPropertyPageProviderIface))

typedef struct _FolvanxPropertyPageProvider FolvanxPropertyPageProvider;
// Unlike the other provider interfaces, its slot gets no window, so pages are built without
// knowing where they will be shown.
typedef struct _FolvanxPropertyPageProviderIface FolvanxPropertyPageProviderIface;
typedef FolvanxPropertyPageProviderIface
    FolvanxPropertyPageProviderInterface; /* the name G_DEFINE_INTERFACE expects */

struct _FolvanxPropertyPageProviderIface {
  // Must stay first, so that the struct can be used as a GTypeInterface.
  GTypeInterface g_iface;

  // May be null. The elements of the returned list must be GObjects, since the wrapper attaches
  // data to each of them.
  GList *(*get_pages)(FolvanxPropertyPageProvider *provider, GList *files);
};

// The type macros above call this each time they are used; the const mark lets the compiler drop
// repeats.
GType folvanx_property_page_provider_get_type(void) G_GNUC_CONST;

/* New list of FolvanxPropertyPage widgets (floating or new references, as created). */
GList *folvanx_property_page_provider_get_pages(FolvanxPropertyPageProvider *provider,
                                                GList *files);

G_END_DECLS
