#include "gui/views/folvan-statusbar.h"

// The text lives in a context of its own so that a menu tooltip pushed by the window in
// another context covers it for a moment and pops back to it.

struct _FolvanStatusbar {
  GtkStatusbar __parent__;
  guint context_id;
};

struct _FolvanStatusbarClass {
  GtkStatusbarClass __parent__;
};

enum {
  PROP_0,
  PROP_TEXT,
  N_PROPS,
};

G_DEFINE_TYPE(FolvanStatusbar, folvan_statusbar, GTK_TYPE_STATUSBAR)

static void folvan_statusbar_set_property(GObject *object, guint prop_id, const GValue *value,
                                          GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_TEXT:
    folvan_statusbar_set_text(FOLVAN_STATUSBAR(object), g_value_get_string(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_statusbar_init(FolvanStatusbar *statusbar)
{
  statusbar->context_id = gtk_statusbar_get_context_id(GTK_STATUSBAR(statusbar), "Main text");
  gtk_statusbar_set_has_resize_grip(GTK_STATUSBAR(statusbar), TRUE);
}

static void folvan_statusbar_class_init(FolvanStatusbarClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->set_property = folvan_statusbar_set_property;
  g_object_class_install_property(
      gobject_class, PROP_TEXT,
      g_param_spec_string("text", "text", "text", nullptr,
                          GParamFlags(G_PARAM_WRITABLE | G_PARAM_STATIC_STRINGS)));
}

GtkWidget *folvan_statusbar_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_STATUSBAR, nullptr));
}

void folvan_statusbar_set_text(FolvanStatusbar *statusbar, const gchar *text)
{
  g_return_if_fail(FOLVAN_IS_STATUSBAR(statusbar));
  gtk_statusbar_pop(GTK_STATUSBAR(statusbar), statusbar->context_id);
  gtk_statusbar_push(GTK_STATUSBAR(statusbar), statusbar->context_id, text != nullptr ? text : "");
}
