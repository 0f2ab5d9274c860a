// PexaTitledDialog: the dialog's own box moves below a heading and a separator; the heading
// copies the window's icon, icon name and title whenever they change.

#include "widgets/pexa-titled-dialog.h"

#include <gdk/gdkkeysyms.h>
#include <cstdarg>
#include <initializer_list>

#include "widgets/pexa-heading.h"

namespace
{

// Builds a GtkDialog whose heading mirrors the window's own properties. Instance setup rearranges
// the widgets, fills the heading once, then connects notify handlers, so later changes to icon,
// icon name or title reach it through the same update function. The subtitle takes another path:
// the dialog keeps its own string and pushes it to the heading from the setter, which the GObject
// property also uses. Closing is turned into a synthetic delete event.
enum { PROP_0, PROP_SUBTITLE };

} // namespace

// Also defines pexa_titled_dialog_parent_class, which finalize chains up through. GObject
// zero-fills new instances, so subtitle starts as NULL.
G_DEFINE_TYPE(PexaTitledDialog, pexa_titled_dialog, GTK_TYPE_DIALOG)

static void update_heading(PexaTitledDialog *dialog)
{
  GtkWindow *window = GTK_WINDOW(dialog);
  PexaHeading *heading = PEXA_HEADING(dialog->heading);
  pexa_heading_set_icon(heading, gtk_window_get_icon(window));
  pexa_heading_set_icon_name(heading, gtk_window_get_icon_name(window));
  pexa_heading_set_title(heading, gtk_window_get_title(window));
}

// Serves all three notify signals, so the property that changed is ignored and all three values
// are copied again.
static void window_changed(GObject *, GParamSpec *, PexaTitledDialog *dialog)
{
  update_heading(dialog);
}

static void titled_dialog_close(GtkDialog *dialog)
{
  GtkWidget *widget = GTK_WIDGET(dialog);
  // The event needs a GdkWindow, which exists only once the widget is realized; before that,
  // closing does nothing.
  if (!GTK_WIDGET_REALIZED(widget))
    return;
  // as if the window manager had asked: the dialog's usual delete handling follows
  GdkEvent *event = gdk_event_new(GDK_DELETE);
  // gdk_event_free drops a reference on the event's window, so the event must hold one of its own.
  event->any.window = GDK_WINDOW(g_object_ref(widget->window));
  event->any.send_event = TRUE;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

static void titled_dialog_get_property(GObject *object, guint prop_id, GValue *value,
                                       GParamSpec *pspec)
{
  if (prop_id == PROP_SUBTITLE)
    g_value_set_string(value, PEXA_TITLED_DIALOG(object)->subtitle);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void titled_dialog_set_property(GObject *object, guint prop_id, const GValue *value,
                                       GParamSpec *pspec)
{
  if (prop_id == PROP_SUBTITLE)
    pexa_titled_dialog_set_subtitle(PEXA_TITLED_DIALOG(object), g_value_get_string(value));
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
}

static void titled_dialog_finalize(GObject *object)
{
  // Only the string is freed here; the heading is a child widget and goes with its container.
  g_free(PEXA_TITLED_DIALOG(object)->subtitle);
  G_OBJECT_CLASS(pexa_titled_dialog_parent_class)->finalize(object);
}

static void pexa_titled_dialog_class_init(PexaTitledDialogClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = titled_dialog_get_property;
  gobject_class->set_property = titled_dialog_set_property;
  gobject_class->finalize = titled_dialog_finalize;
  /* the dialog's own action signal "close" (Escape) closes it too */
  GTK_DIALOG_CLASS(klass)->close = titled_dialog_close;
  // Not a construct property, so it can only be set after instance init has created the heading
  // the setter writes to.
  g_object_class_install_property(
      gobject_class, PROP_SUBTITLE,
      g_param_spec_string("subtitle", "subtitle", "subtitle", nullptr,
                          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  GtkBindingSet *binding_set = gtk_binding_set_by_class(klass);
  gtk_binding_entry_add_signal(binding_set, GDK_w, GDK_CONTROL_MASK, "close", 0);
  gtk_binding_entry_add_signal(binding_set, GDK_W, GDK_CONTROL_MASK, "close", 0);
}

static void pexa_titled_dialog_init(PexaTitledDialog *dialog)
{
  gtk_dialog_set_has_separator(GTK_DIALOG(dialog), FALSE);
  GtkWidget *content = GTK_DIALOG(dialog)->vbox;
  // The dialog's reference goes with the removal, so this one keeps the content box alive until
  // the new box holds it. The removal must come first because a GtkWindow takes a single child.
  // GTK_DIALOG(dialog)->vbox still points to the same box afterwards.
  g_object_ref(content);
  gtk_container_remove(GTK_CONTAINER(dialog), content);
  GtkWidget *box = gtk_vbox_new(FALSE, 0);
  gtk_container_add(GTK_CONTAINER(dialog), box);
  gtk_widget_show(box);
  dialog->heading = pexa_heading_new();
  gtk_box_pack_start(GTK_BOX(box), dialog->heading, FALSE, FALSE, 0);
  gtk_widget_show(dialog->heading);
  GtkWidget *separator = gtk_hseparator_new();
  gtk_box_pack_start(GTK_BOX(box), separator, FALSE, FALSE, 0);
  gtk_widget_show(separator);
  gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);
  g_object_unref(content);
  update_heading(dialog);
  for (const char *signal : {"notify::icon", "notify::icon-name", "notify::title"})
    g_signal_connect(dialog, signal, G_CALLBACK(window_changed), dialog);
}

GtkWidget *pexa_titled_dialog_new_with_buttons(const gchar *title, GtkWindow *parent,
                                               GtkDialogFlags flags,
                                               const gchar *first_button_text, ...)
{
  // Instance init has run before the title is applied, so the title reaches the heading through
  // notify::title.
  GtkWidget *dialog = GTK_WIDGET(g_object_new(PEXA_TYPE_TITLED_DIALOG, "title", title,
                                              "destroy-with-parent",
                                              (flags & GTK_DIALOG_DESTROY_WITH_PARENT) != 0,
                                              "modal", (flags & GTK_DIALOG_MODAL) != 0, nullptr));
  if (parent != nullptr)
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  va_list args;
  va_start(args, first_button_text);
  // The first text is a named parameter, so args starts at its response. With "Cancel", 1, "OK",
  // 2, NULL the body reads 1, the step reads "OK", the body reads 2, and the step reads NULL and
  // stops. A NULL first text adds no buttons.
  for (const gchar *text = first_button_text; text != nullptr; text = va_arg(args, const gchar *))
    gtk_dialog_add_button(GTK_DIALOG(dialog), text, va_arg(args, gint));
  va_end(args);
  return dialog;
}

const gchar *pexa_titled_dialog_get_subtitle(PexaTitledDialog *titled_dialog)
{
  g_return_val_if_fail(PEXA_IS_TITLED_DIALOG(titled_dialog), nullptr);
  return titled_dialog->subtitle;
}

void pexa_titled_dialog_set_subtitle(PexaTitledDialog *titled_dialog, const gchar *subtitle)
{
  g_return_if_fail(PEXA_IS_TITLED_DIALOG(titled_dialog));
  // NULL clears the subtitle; invalid UTF-8 leaves the old one in place and emits no notification.
  g_return_if_fail(subtitle == NULL || g_utf8_validate(subtitle, -1, NULL));
  gchar *copy = g_strdup(subtitle);
  g_free(titled_dialog->subtitle);
  titled_dialog->subtitle = copy;
  pexa_heading_set_subtitle(PEXA_HEADING(titled_dialog->heading), subtitle);
  g_object_notify(G_OBJECT(titled_dialog), "subtitle");
}
