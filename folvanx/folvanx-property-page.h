#pragma once
// FolvanxPropertyPage: one page an extension adds to the properties dialog; the dialog shows
// its label (a text or any widget) on the page's tab.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVANX_TYPE_PROPERTY_PAGE (folvanx_property_page_get_type())
#define FOLVANX_PROPERTY_PAGE(obj)                                                                 \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVANX_TYPE_PROPERTY_PAGE, FolvanxPropertyPage))
#define FOLVANX_IS_PROPERTY_PAGE(obj)                                                              \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVANX_TYPE_PROPERTY_PAGE))
#define FOLVANX_PROPERTY_PAGE_CLASS(klass)                                                         \
  (G_TYPE_CHECK_CLASS_CAST((klass), FOLVANX_TYPE_PROPERTY_PAGE, FolvanxPropertyPageClass))

typedef struct _FolvanxPropertyPage FolvanxPropertyPage;
typedef struct _FolvanxPropertyPageClass FolvanxPropertyPageClass;

struct _FolvanxPropertyPage {
  GtkBin parent;
  GtkWidget *label_widget; /* owned reference, or NULL */
};

struct _FolvanxPropertyPageClass {
  GtkBinClass parent_class;
};

GType folvanx_property_page_get_type(void) G_GNUC_CONST;

/* New (floating) page labelled label. */
GtkWidget *folvanx_property_page_new(const gchar *label);
/* New (floating) page whose tab shows label_widget. */
GtkWidget *folvanx_property_page_new_with_label_widget(GtkWidget *label_widget);
/* Borrowed: the label's text when the label widget is a GtkLabel, else NULL. */
const gchar *folvanx_property_page_get_label(FolvanxPropertyPage *property_page);
/* Makes a new label widget for label, or removes the label widget for NULL. */
void folvanx_property_page_set_label(FolvanxPropertyPage *property_page, const gchar *label);
/* Borrowed: the label widget, or NULL. */
GtkWidget *folvanx_property_page_get_label_widget(FolvanxPropertyPage *property_page);
/* label_widget must not have a parent yet. */
void folvanx_property_page_set_label_widget(FolvanxPropertyPage *property_page,
                                            GtkWidget *label_widget);

G_END_DECLS
