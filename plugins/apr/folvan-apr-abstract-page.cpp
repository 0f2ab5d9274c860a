// FolvanAprAbstractPage: the base of the built-in pages; its subclasses refresh themselves
// from "file-changed".

#include <glib/gi18n-lib.h>

#include "plugins/apr/folvan-apr-private.h"

namespace
{

// Keeps one file for a property page and turns that file's "changed" signal into the page's own
// "file-changed". The property setter, dispose and outside callers all go through
// folvan_apr_abstract_page_set_file(), which holds the reference and the signal connection
// together. A subclass overrides the file_changed class slot and is called once when a file is set
// and again after each change.
enum { PROP_0, PROP_FILE, N_PROPS };
GParamSpec *props[N_PROPS];
enum { FILE_CHANGED, N_SIGNALS };
guint signals[N_SIGNALS];

// The file comes first because it emits "changed"; the page is the user data of the connection.
void file_changed(FolvanxFileInfo *file, FolvanAprAbstractPage *page)
{
  g_signal_emit(page, signals[FILE_CHANGED], 0, file);
}

} // namespace

FOLVAN_APR_DEFINE_TYPE(FolvanAprAbstractPage, folvan_apr_abstract_page, FOLVANX_TYPE_PROPERTY_PAGE,
                       G_TYPE_FLAG_ABSTRACT)

static void folvan_apr_abstract_page_get_property(GObject *object, guint prop_id, GValue *value,
                                                  GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_FILE:
    g_value_set_object(value, FOLVAN_APR_ABSTRACT_PAGE(object)->file);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_apr_abstract_page_set_property(GObject *object, guint prop_id,
                                                  const GValue *value, GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_FILE:
    folvan_apr_abstract_page_set_file(FOLVAN_APR_ABSTRACT_PAGE(object),
                                      static_cast<FolvanxFileInfo *>(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_apr_abstract_page_dispose(GObject *object)
{
  // Drops the reference and the handler, so that a file outliving the page cannot call into it.
  // Dispose may run more than once; the second time the file is already NULL and the setter
  // returns at once.
  folvan_apr_abstract_page_set_file(FOLVAN_APR_ABSTRACT_PAGE(object), nullptr);
  G_OBJECT_CLASS(folvan_apr_abstract_page_parent_class)->dispose(object);
}

static void folvan_apr_abstract_page_default_file_changed(FolvanAprAbstractPage *,
                                                          FolvanxFileInfo *)
{
}

static void folvan_apr_abstract_page_init(FolvanAprAbstractPage *) {}

static void folvan_apr_abstract_page_class_init(FolvanAprAbstractPageClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_apr_abstract_page_get_property;
  object_class->set_property = folvan_apr_abstract_page_set_property;
  object_class->dispose = folvan_apr_abstract_page_dispose;
  // A default that does nothing lets a subclass leave the slot alone, or override it without
  // chaining up.
  klass->file_changed = folvan_apr_abstract_page_default_file_changed;
  props[PROP_FILE] = g_param_spec_object("file", "file", "file", FOLVANX_TYPE_FILE_INFO,
                                         GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  // Slot 0 (PROP_0) is reserved by GObject and stays NULL; N_PROPS counts it.
  g_object_class_install_properties(object_class, N_PROPS, props);
  // The struct offset ties the signal to the class slot, so a subclass's override is found.
  // G_SIGNAL_RUN_FIRST runs that override before handlers connected with g_signal_connect().
  signals[FILE_CHANGED] = g_signal_new(
      "file-changed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_FIRST,
      G_STRUCT_OFFSET(FolvanAprAbstractPageClass, file_changed), nullptr, nullptr,
      g_cclosure_marshal_VOID__OBJECT, G_TYPE_NONE, 1, FOLVANX_TYPE_FILE_INFO);
}

FolvanxFileInfo *folvan_apr_abstract_page_get_file(FolvanAprAbstractPage *page)
{
  g_return_val_if_fail(FOLVAN_APR_IS_ABSTRACT_PAGE(page), NULL);
  // Borrowed, and NULL while no file is set; a caller that keeps it needs its own reference.
  return page->file;
}

void folvan_apr_abstract_page_set_file(FolvanAprAbstractPage *page, FolvanxFileInfo *file)
{
  g_return_if_fail(FOLVAN_APR_IS_ABSTRACT_PAGE(page));
  g_return_if_fail(file == NULL || FOLVANX_IS_FILE_INFO(file));
  // Setting the same file again neither refreshes the page nor notifies.
  if (page->file == file)
    return;
  if (page->file != nullptr) {
    // Must come before the unref, which may free the old file. Matching function and data leaves
    // other listeners of that file connected.
    g_signal_handlers_disconnect_by_func(page->file, (gpointer)file_changed, page);
    g_object_unref(page->file);
  }
  page->file = file != nullptr ? static_cast<FolvanxFileInfo *>(g_object_ref(file)) : nullptr;
  if (file != nullptr) {
    g_signal_connect(file, "changed", G_CALLBACK(file_changed), page);
    // The file has not emitted anything yet, so the first refresh is made by hand. page->file is
    // already set, so handlers that call folvan_apr_abstract_page_get_file() see the new file.
    // Clearing the file emits no "file-changed", just the property notification.
    file_changed(file, page);
  }
  g_object_notify_by_pspec(G_OBJECT(page), props[PROP_FILE]);
}
