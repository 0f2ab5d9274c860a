// FolvanAprImagePage: an image's format and pixel size from its header. The image is also
// decoded once on a thread of its own (a large image would stall the dialog), so that a
// damaged or truncated file says why instead of showing dimensions it does not have.

#include <glib/gi18n-lib.h>

#include "base/folvan-owned.h"
#include "plugins/apr/folvan-apr-private.h"

// Shows what the image header claims, then checks that claim in the background. file_changed runs
// for the page's file, fills both labels from the header and hands a Decode to a new thread.
// decode_thread stores the outcome in it and queues decode_done, which returns to the main loop
// and replaces the size text if decoding failed. The page's generation links the two halves: a
// result counts only while its number is still the current one.
struct FolvanAprImagePage {
  FolvanAprAbstractPage parent;
  GtkWidget *type_label;
  GtkWidget *size_label;
  guint generation; /* bumped on every load, so that a late decode of an old file is ignored */
};

struct FolvanAprImagePageClass {
  FolvanAprAbstractPageClass parent_class;
};

namespace
{

// Has one owner at a time, so it needs no lock: file_changed fills it, decode_thread adds the
// message, decode_done reads and frees it.
struct Decode {
  GWeakRef page;
  guint generation;
  gchar *filename;
  gchar *message; /* the decoder's error, or NULL when the image is whole */
};

void decode_free(Decode *decode)
{
  // GObject remembers the address of a weak reference, so it must be cleared before the memory
  // around it goes.
  g_weak_ref_clear(&decode->page);
  g_free(decode->filename);
  g_free(decode->message);
  g_free(decode);
}

gboolean decode_done(gpointer data)
{
  auto *decode = static_cast<Decode *>(data);
  // Idle callbacks added with g_idle_add run without the GDK lock, which the label call below
  // needs.
  GDK_THREADS_ENTER();
  // Yields a strong reference, or NULL once the page is gone; the reference keeps the page alive
  // until the unref below.
  auto *page = static_cast<FolvanAprImagePage *>(g_weak_ref_get(&decode->page));
  if (page != nullptr) {
    // If file A loads as generation 1 and B follows as 2, A's late error finds 2 != 1 and is
    // dropped.
    if (page->generation == decode->generation && decode->message != nullptr)
      gtk_label_set_text(GTK_LABEL(page->size_label), decode->message);
    g_object_unref(page);
  }
  GDK_THREADS_LEAVE();
  decode_free(decode);
  return FALSE;
}

gpointer decode_thread(gpointer data)
{
  auto *decode = static_cast<Decode *>(data);
  folvan::ErrorPtr error;
  // Only success or failure matters here; the pixels are released at once.
  GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(decode->filename, error.out());
  if (pixbuf != nullptr)
    g_object_unref(pixbuf);
  else
    decode->message = g_strdup(error ? error->message : _("The image cannot be read"));
  // The main loop may free decode as soon as it is queued, so the thread must not touch it
  // afterwards.
  g_idle_add(decode_done, decode);
  return nullptr;
}

void file_changed(FolvanAprAbstractPage *abstract_page, FolvanxFileInfo *file)
{
  auto *page = reinterpret_cast<FolvanAprImagePage *>(abstract_page);
  folvan::CharPtr uri(folvanx_file_info_get_uri(file));
  gchar *filename = g_filename_from_uri(uri.get(), nullptr, nullptr);
  if (filename == nullptr)
    return;
  // Raised before the header check, so that a file with an unreadable header also cancels the
  // decode of the one before it.
  page->generation++;
  gint width = 0, height = 0;
  GdkPixbufFormat *format = gdk_pixbuf_get_file_info(filename, &width, &height);
  if (format == nullptr || width <= 0 || height <= 0) {
    gtk_label_set_text(GTK_LABEL(page->type_label), _("Unknown"));
    gtk_label_set_text(GTK_LABEL(page->size_label), _("Unknown"));
    g_free(filename);
    return;
  }
  folvan::CharPtr name(gdk_pixbuf_format_get_name(format));
  folvan::CharPtr description(gdk_pixbuf_format_get_description(format));
  folvan::CharPtr type(g_strdup_printf("%s (%s)", name.get(), description.get()));
  gtk_label_set_text(GTK_LABEL(page->type_label), type.get());
  folvan::CharPtr size(g_strdup_printf(
      ngettext("%dx%d pixel", "%dx%d pixels", width + height), width, height));
  gtk_label_set_text(GTK_LABEL(page->size_label), size.get());

  auto *decode = g_new0(Decode, 1);
  // Weak, so that a slow decode does not keep a closed page alive.
  g_weak_ref_init(&decode->page, page);
  decode->generation = page->generation;
  // Ownership of filename passes to decode, which is why only the early return above frees it.
  decode->filename = filename;
  g_thread_unref(g_thread_new("image-page", decode_thread, decode));
}

GtkWidget *add_row(GtkWidget *table, guint row, const gchar *text)
{
  GtkWidget *label = gtk_label_new(text);
  PangoAttrList *attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(GTK_LABEL(label), attrs);
  pango_attr_list_unref(attrs);
  gtk_misc_set_alignment(GTK_MISC(label), 1.0f, 0.5f);
  gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 3);
  GtkWidget *value = gtk_label_new(nullptr);
  gtk_label_set_selectable(GTK_LABEL(value), TRUE);
  // A decoder's message can be long; it is cut with an ellipsis instead of widening the dialog.
  gtk_label_set_ellipsize(GTK_LABEL(value), PANGO_ELLIPSIZE_END);
  gtk_misc_set_alignment(GTK_MISC(value), 0.0f, 0.5f);
  gtk_table_attach(GTK_TABLE(table), value, 1, 2, row, row + 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 3);
  return value;
}

} // namespace

FOLVAN_APR_DEFINE_TYPE(FolvanAprImagePage, folvan_apr_image_page, FOLVAN_APR_TYPE_ABSTRACT_PAGE,
                       GTypeFlags(0))

static void folvan_apr_image_page_init(FolvanAprImagePage *page)
{
  gtk_container_set_border_width(GTK_CONTAINER(page), 12);
  folvanx_property_page_set_label(FOLVANX_PROPERTY_PAGE(page), _("Image"));
  GtkWidget *table = gtk_table_new(2, 2, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 12);
  gtk_container_add(GTK_CONTAINER(page), table);
  page->type_label = add_row(table, 0, _("Image Type:"));
  page->size_label = add_row(table, 1, _("Image Size:"));
  gtk_widget_show_all(table);
}

static void folvan_apr_image_page_class_init(FolvanAprImagePageClass *klass)
{
  klass->parent_class.file_changed = file_changed;
}
