// A page of the properties dialog: a bin that keeps a border (the container's and the
// style's thickness) around its child, and carries the widget for its tab.

#include "folvanx/folvanx-property-page.h"

// GObject property ids start at 1, so PROP_0 only holds the unused place and N_PROPS gives the
// size of props.
enum { PROP_0, PROP_LABEL, PROP_LABEL_WIDGET, N_PROPS };

G_DEFINE_TYPE(FolvanxPropertyPage, folvanx_property_page, GTK_TYPE_BIN)

namespace
{

// Filled in class_init and kept so that the label widget setter can notify by spec without a
// lookup by name. Entry 0 stays null.
GParamSpec *props[N_PROPS];

// There is no stored label text: "label" is read from the tab widget, which is the only state
// behind both properties.
void page_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  auto *page = FOLVANX_PROPERTY_PAGE(object);
  switch (prop_id) {
  case PROP_LABEL:
    g_value_set_string(value, folvanx_property_page_get_label(page));
    break;
  case PROP_LABEL_WIDGET:
    g_value_set_object(value, page->label_widget);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// Both properties end up in folvanx_property_page_set_label_widget, so the one set last wins.
void page_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  auto *page = FOLVANX_PROPERTY_PAGE(object);
  switch (prop_id) {
  case PROP_LABEL:
    folvanx_property_page_set_label(page, g_value_get_string(value));
    break;
  case PROP_LABEL_WIDGET:
    // The value only lends the widget; the setter takes its own reference. A null object passes
    // the cast and clears the tab widget.
    folvanx_property_page_set_label_widget(page, GTK_WIDGET(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// Dispose can run more than once, so the pointer is cleared after the reference is dropped and a
// second run skips it.
void page_dispose(GObject *object)
{
  auto *page = FOLVANX_PROPERTY_PAGE(object);
  if (page->label_widget != nullptr) {
    g_object_unref(page->label_widget);
    page->label_widget = nullptr;
  }
  G_OBJECT_CLASS(folvanx_property_page_parent_class)->dispose(object);
}

// Asks for the child's size plus the frame on both sides. With a border of 6, an xthickness of 2
// and a child 100 wide, the width is 2 * (6 + 2) + 100 = 116.
void page_size_request(GtkWidget *widget, GtkRequisition *requisition)
{
  GtkWidget *child = gtk_bin_get_child(GTK_BIN(widget));
  gint border = (gint)gtk_container_get_border_width(GTK_CONTAINER(widget));
  requisition->width = 2 * (border + widget->style->xthickness);
  requisition->height = 2 * (border + widget->style->ythickness);
  // A missing or hidden child takes no room, which leaves just the frame.
  if (child != nullptr && gtk_widget_get_visible(child)) {
    GtkRequisition child_requisition;
    gtk_widget_size_request(child, &child_requisition);
    requisition->width += child_requisition.width;
    requisition->height += child_requisition.height;
  }
}

// Mirrors page_size_request and must use the same frame. With border 6 and xthickness 2, an
// allocation at x 10 of width 200 puts the child at x 18 with width 184.
void page_size_allocate(GtkWidget *widget, GtkAllocation *allocation)
{
  // Stored before the early return, so the page knows its own place even without a visible child.
  widget->allocation = *allocation;
  GtkWidget *child = gtk_bin_get_child(GTK_BIN(widget));
  if (child == nullptr || !gtk_widget_get_visible(child))
    return;
  gint border = (gint)gtk_container_get_border_width(GTK_CONTAINER(widget));
  GtkAllocation child_allocation;
  child_allocation.x = allocation->x + border + widget->style->xthickness;
  child_allocation.y = allocation->y + border + widget->style->ythickness;
  // An allocation smaller than the frame would give a negative size: width 10 with a frame of 16
  // gives -6, which becomes 0.
  child_allocation.width = MAX(allocation->width - 2 * (border + widget->style->xthickness), 0);
  child_allocation.height = MAX(allocation->height - 2 * (border + widget->style->ythickness), 0);
  gtk_widget_size_allocate(child, &child_allocation);
}

} // namespace

static void folvanx_property_page_class_init(FolvanxPropertyPageClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = page_get_property;
  gobject_class->set_property = page_set_property;
  gobject_class->dispose = page_dispose;
  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->size_request = page_size_request;
  widget_class->size_allocate = page_size_allocate;

  props[PROP_LABEL] = g_param_spec_string("label", "Label", "Text of the page's label", nullptr,
                                          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  props[PROP_LABEL_WIDGET] = g_param_spec_object(
      "label-widget", "Label widget", "A widget to display in place of the usual page label",
      GTK_TYPE_WIDGET, GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  // Takes the array from index 1 on. The specs must be installed before an instance can notify
  // with them.
  g_object_class_install_properties(gobject_class, N_PROPS, props);
}

static void folvanx_property_page_init(FolvanxPropertyPage *) {}

// The label passes through the "label" property, so NULL gives a page without a tab widget. As
// with other new widgets, the returned reference is floating.
GtkWidget *folvanx_property_page_new(const gchar *label)
{
  return GTK_WIDGET(g_object_new(FOLVANX_TYPE_PROPERTY_PAGE, "label", label, nullptr));
}

// The page takes over label_widget if it is floating; otherwise the caller keeps its own
// reference.
GtkWidget *folvanx_property_page_new_with_label_widget(GtkWidget *label_widget)
{
  return GTK_WIDGET(
      g_object_new(FOLVANX_TYPE_PROPERTY_PAGE, "label-widget", label_widget, nullptr));
}

// The text belongs to the label widget and must not be freed; it is valid only until that widget
// changes its text or goes away. A tab widget of another kind, such as a box holding a label,
// gives NULL.
const gchar *folvanx_property_page_get_label(FolvanxPropertyPage *property_page)
{
  g_return_val_if_fail(FOLVANX_IS_PROPERTY_PAGE(property_page), NULL);
  if (property_page->label_widget != nullptr && GTK_IS_LABEL(property_page->label_widget))
    return gtk_label_get_text(GTK_LABEL(property_page->label_widget));
  return nullptr;
}

// Builds a new label each time and so replaces a custom tab widget as well; it does not edit the
// text of an existing label.
void folvanx_property_page_set_label(FolvanxPropertyPage *property_page, const gchar *label)
{
  g_return_if_fail(FOLVANX_IS_PROPERTY_PAGE(property_page));
  if (label == nullptr) {
    folvanx_property_page_set_label_widget(property_page, nullptr);
    return;
  }
  GtkWidget *widget = gtk_label_new(label);
  // GTK widgets start hidden, so without this the tab would show no text.
  gtk_widget_show(widget);
  folvanx_property_page_set_label_widget(property_page, widget);
}

// Borrowed: the page keeps its reference, so take one to hold the widget past the next change.
GtkWidget *folvanx_property_page_get_label_widget(FolvanxPropertyPage *property_page)
{
  g_return_val_if_fail(FOLVANX_IS_PROPERTY_PAGE(property_page), NULL);
  return property_page->label_widget;
}

// The single place where the tab widget changes. The widget must not sit in a container yet,
// because a GTK widget has one parent at most.
void folvanx_property_page_set_label_widget(FolvanxPropertyPage *property_page,
                                            GtkWidget *label_widget)
{
  g_return_if_fail(FOLVANX_IS_PROPERTY_PAGE(property_page));
  g_return_if_fail(label_widget == NULL || GTK_IS_WIDGET(label_widget));
  g_return_if_fail(label_widget == NULL || gtk_widget_get_parent(label_widget) == NULL);
  // Setting the same widget again must stop here: the unref below could destroy it before it is
  // referenced again.
  if (label_widget == property_page->label_widget)
    return;
  if (property_page->label_widget != nullptr)
    g_object_unref(property_page->label_widget);
  property_page->label_widget = label_widget;
  // Turns a floating reference into the page's own, or adds one to a widget that already has an
  // owner. Either way the page holds exactly one, which dispose or the next change drops.
  if (label_widget != nullptr)
    g_object_ref_sink(label_widget);
  // The label text is derived from the widget, so both properties change together. Freezing holds
  // both notifications back until the thaw.
  g_object_freeze_notify(G_OBJECT(property_page));
  g_object_notify_by_pspec(G_OBJECT(property_page), props[PROP_LABEL]);
  g_object_notify_by_pspec(G_OBJECT(property_page), props[PROP_LABEL_WIDGET]);
  g_object_thaw_notify(G_OBJECT(property_page));
}
