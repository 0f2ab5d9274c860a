#include "gui/views/folvan-statusbar.h"

#include <utility>

// The text lives in a context of its own so that a menu tooltip pushed by the window in
// another context covers it for a moment and pops back to it. Texts that follow each other
// within kSettleMs (a key held down over 100,000 files) are shown at that pace, the last one
// always: every text shown measures the label again.

struct _FolvanStatusbar {
  GtkStatusbar __parent__;
  guint context_id;
  gchar *shown;      /* the main text on display */
  gchar *pending;    /* the text to show when the timer fires */
  guint timer_id;
  gint64 shown_at;   /* monotonic time of the last change shown */
};

namespace {

constexpr gint kSettleMs = 40;

void show_text(FolvanStatusbar *statusbar, gchar *text)
{
  g_free(statusbar->shown);
  statusbar->shown = text;
  statusbar->shown_at = g_get_monotonic_time();
  gtk_statusbar_pop(GTK_STATUSBAR(statusbar), statusbar->context_id);
  gtk_statusbar_push(GTK_STATUSBAR(statusbar), statusbar->context_id, text);
}

gboolean show_pending(gpointer data)
{
  auto *statusbar = FOLVAN_STATUSBAR(data);
  statusbar->timer_id = 0;
  show_text(statusbar, std::exchange(statusbar->pending, nullptr));
  return G_SOURCE_REMOVE;
}

} // namespace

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

static void folvan_statusbar_dispose(GObject *object)
{
  auto *statusbar = FOLVAN_STATUSBAR(object);
  if (statusbar->timer_id != 0)
    g_source_remove(std::exchange(statusbar->timer_id, 0));
  G_OBJECT_CLASS(folvan_statusbar_parent_class)->dispose(object);
}

static void folvan_statusbar_finalize(GObject *object)
{
  auto *statusbar = FOLVAN_STATUSBAR(object);
  g_free(statusbar->shown);
  g_free(statusbar->pending);
  G_OBJECT_CLASS(folvan_statusbar_parent_class)->finalize(object);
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
  gobject_class->dispose = folvan_statusbar_dispose;
  gobject_class->finalize = folvan_statusbar_finalize;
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
  if (text == nullptr)
    text = "";
  if (statusbar->timer_id != 0) {
    g_free(statusbar->pending);
    statusbar->pending = g_strdup(text);
    return;
  }
  if (g_strcmp0(statusbar->shown, text) == 0)
    return;
  const gint64 since_ms = (g_get_monotonic_time() - statusbar->shown_at) / 1000;
  if (statusbar->shown == nullptr || since_ms >= kSettleMs) {
    show_text(statusbar, g_strdup(text));
    return;
  }
  statusbar->pending = g_strdup(text);
  statusbar->timer_id = g_timeout_add(guint(kSettleMs - since_ms), show_pending, statusbar);
}
