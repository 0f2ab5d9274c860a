// The emblem page. Its buttons exist only while it is realized (they come from the icon
// theme of its screen); a toggle writes the names of all active buttons, in button order.

#include "gui/dialogs/folvan-emblem-chooser.h"
#include "widgets/qel-gdk-pixbuf.h"

#include <glib/gi18n-lib.h>
#include <string.h>

#include "widgets/qel-wrap-table.h"

struct _FolvanEmblemChooser {
  GtkScrolledWindow parent;
  FolvanFile *file;          /* owned, or NULL */
  GtkIconTheme *icon_theme;  /* borrowed while realized */
  GtkWidget *table;          /* borrowed */
  GtkSizeGroup *size_group;  /* owned */
  // Valid until destroy_buttons runs; the table is what keeps the widgets alive.
  GList *buttons;            /* borrowed widgets, in order */
  // TRUE while sync_buttons sets the buttons, so that button_toggled can tell those changes from
  // the user's.
  gboolean syncing;
};

struct _FolvanEmblemChooserClass {
  GtkScrolledWindowClass parent_class;
};

namespace
{

enum { PROP_0, PROP_FILE, N_PROPS };
GParamSpec *props[N_PROPS];

// Object data key under which each button keeps its emblem name. sync_buttons and button_toggled
// both identify a button by it.
constexpr const gchar *kKey = "folvan-emblem";
/* the emblems the program sets itself */
constexpr const gchar *kAutomatic[] = {"emblem-symbolic-link", "emblem-noread", "emblem-nowrite",
                                       "emblem-desktop"};

// Sets each button according to whether its name is among the file's emblem names. Without a file
// the list is empty and all buttons are switched off.
void sync_buttons(FolvanEmblemChooser *chooser)
{
  GList *names = chooser->file != nullptr ? folvan_file_get_emblem_names(chooser->file) : nullptr;
  // Changing a button emits "toggled". Without this guard the first change would write a
  // half-copied state back: for a file with emblems A and B and all buttons off, activating A
  // would store A alone.
  chooser->syncing = TRUE;
  for (GList *lp = chooser->buttons; lp != nullptr; lp = lp->next) {
    auto *name = static_cast<const gchar *>(g_object_get_data(G_OBJECT(lp->data), kKey));
    const bool active = g_list_find_custom(names, name, reinterpret_cast<GCompareFunc>(strcmp));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(lp->data), active);
  }
  chooser->syncing = FALSE;
  // Frees the list cells only; the strings are not this function's to free.
  g_list_free(names);
}

// Passes on the whole set of active names, not just the one that changed. The strings belong to
// the buttons, so only the list is freed afterwards.
void button_toggled(GtkToggleButton *, FolvanEmblemChooser *chooser)
{
  if (chooser->syncing || chooser->file == nullptr)
    return;
  GList *names = nullptr;
  for (GList *lp = chooser->buttons; lp != nullptr; lp = lp->next)
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(lp->data)))
      names = g_list_append(names, g_object_get_data(G_OBJECT(lp->data), kKey));
  folvan_file_set_emblem_names(chooser->file, names);
  g_list_free(names);
}

void destroy_buttons(FolvanEmblemChooser *chooser)
{
  for (GList *lp = chooser->buttons; lp != nullptr; lp = lp->next)
    gtk_widget_destroy(GTK_WIDGET(lp->data));
  g_list_free(chooser->buttons);
  // Reset so that a further call does nothing; both build and unrealize start by calling this.
  chooser->buttons = nullptr;
}

// Takes the theme's display name, else the name without its prefix, else the whole name. With no
// display name, "emblem-important" becomes "important". The result is a new string, copied before
// the icon info that owns the display name is freed.
gchar *label_for(GtkIconTheme *theme, const gchar *name)
{
  GtkIconInfo *info = gtk_icon_theme_lookup_icon(theme, name, 48, GtkIconLookupFlags(0));
  const gchar *display = info != nullptr ? gtk_icon_info_get_display_name(info) : nullptr;
  gchar *label = display != nullptr ? g_strdup(display)
                 : g_str_has_prefix(name, "emblem-") ? g_strdup(name + strlen("emblem-"))
                                                     : g_strdup(name);
  if (info != nullptr)
    gtk_icon_info_free(info);
  return label;
}

void build(FolvanEmblemChooser *chooser)
{
  destroy_buttons(chooser);
  GList *names = gtk_icon_theme_list_icons(chooser->icon_theme, "Emblems");
  // This sort fixes the order of the buttons, and with it the order in which button_toggled writes
  // the names.
  names = g_list_sort(names, reinterpret_cast<GCompareFunc>(g_ascii_strcasecmp));
  for (GList *lp = names; lp != nullptr; lp = lp->next) {
    auto *name = static_cast<gchar *>(lp->data);
    bool automatic = false;
    for (const gchar *a : kAutomatic)
      automatic |= strcmp(a, name) == 0;
    // No button is made for these, so they cannot be switched by hand on this page.
    if (automatic)
      continue;
    GdkPixbuf *icon = qel_gdk_pixbuf_new_from_theme(chooser->icon_theme, name, 48,
                                                   GtkIconLookupFlags(0), nullptr);
    // An emblem whose picture cannot be loaded gets no button either.
    if (icon == nullptr)
      continue;
    GtkWidget *button = gtk_check_button_new();
    gtk_button_set_focus_on_click(GTK_BUTTON(button), FALSE);
    GtkWidget *vbox = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(vbox), gtk_image_new_from_pixbuf(icon), FALSE, FALSE, 0);
    // The image holds its own reference to the pixbuf.
    g_object_unref(icon);
    gchar *text = label_for(chooser->icon_theme, name);
    gtk_box_pack_start(GTK_BOX(vbox), gtk_label_new(text), FALSE, FALSE, 0);
    g_free(text);
    gtk_container_add(GTK_CONTAINER(button), vbox);
    // The button needs its own copy, since the list of names is freed at the end of this function
    // while the button lives on until the next rebuild.
    g_object_set_data_full(G_OBJECT(button), kKey, g_strdup(name), g_free);
    g_signal_connect(button, "toggled", G_CALLBACK(button_toggled), chooser);
    // The size group gives all buttons the same width and height, whatever the length of their
    // labels.
    gtk_size_group_add_widget(chooser->size_group, button);
    gtk_container_add(GTK_CONTAINER(chooser->table), button);
    gtk_widget_show_all(button);
    chooser->buttons = g_list_append(chooser->buttons, button);
  }
  g_list_free_full(names, g_free);
  // New check buttons start switched off, so the file's state has to be copied in after each
  // build.
  sync_buttons(chooser);
}

// Another theme may have other emblems as well as other pictures, so the buttons are made anew
// instead of being updated.
void theme_changed(GtkIconTheme *, FolvanEmblemChooser *chooser)
{
  build(chooser);
}

void file_changed(FolvanFile *, FolvanEmblemChooser *chooser)
{
  sync_buttons(chooser);
}

} // namespace

G_DEFINE_TYPE(FolvanEmblemChooser, folvan_emblem_chooser, GTK_TYPE_SCROLLED_WINDOW)

static void folvan_emblem_chooser_get_property(GObject *object, guint prop_id, GValue *value,
                                               GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_FILE:
    g_value_set_object(value, FOLVAN_EMBLEM_CHOOSER(object)->file);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_emblem_chooser_set_property(GObject *object, guint prop_id, const GValue *value,
                                               GParamSpec *pspec)
{
  switch (prop_id) {
  case PROP_FILE:
    folvan_emblem_chooser_set_file(FOLVAN_EMBLEM_CHOOSER(object),
                                   FOLVAN_FILE(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// Dispose can run more than once, hence the check and reset of the size group. Clearing the file
// also disconnects file_changed, which would otherwise be called with a dead chooser.
static void folvan_emblem_chooser_dispose(GObject *object)
{
  auto *chooser = FOLVAN_EMBLEM_CHOOSER(object);
  folvan_emblem_chooser_set_file(chooser, nullptr);
  if (chooser->size_group != nullptr) {
    g_object_unref(chooser->size_group);
    chooser->size_group = nullptr;
  }
  G_OBJECT_CLASS(folvan_emblem_chooser_parent_class)->dispose(object);
}

static void folvan_emblem_chooser_realize(GtkWidget *widget)
{
  auto *chooser = FOLVAN_EMBLEM_CHOOSER(widget);
  // The parent goes first, so that the widget is realized by the time the buttons are added to it.
  GTK_WIDGET_CLASS(folvan_emblem_chooser_parent_class)->realize(widget);
  chooser->icon_theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(widget));
  g_signal_connect(chooser->icon_theme, "changed", G_CALLBACK(theme_changed), chooser);
  build(chooser);
}

// Undoes realize in reverse: buttons and theme handler go while the widget is still realized, and
// the parent's unrealize comes last. Realizing again builds a fresh set.
static void folvan_emblem_chooser_unrealize(GtkWidget *widget)
{
  auto *chooser = FOLVAN_EMBLEM_CHOOSER(widget);
  destroy_buttons(chooser);
  if (chooser->icon_theme != nullptr) {
    g_signal_handlers_disconnect_by_func(chooser->icon_theme, (gpointer)theme_changed, chooser);
    chooser->icon_theme = nullptr;
  }
  GTK_WIDGET_CLASS(folvan_emblem_chooser_parent_class)->unrealize(widget);
}

static void folvan_emblem_chooser_init(FolvanEmblemChooser *chooser)
{
  // Given NULL, GTK creates the adjustments itself.
  gtk_scrolled_window_set_hadjustment(GTK_SCROLLED_WINDOW(chooser), nullptr);
  gtk_scrolled_window_set_vadjustment(GTK_SCROLLED_WINDOW(chooser), nullptr);
  // The page never scrolls sideways, so the table has to wrap its buttons into the available
  // width; only the height can overflow into a scrollbar.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(chooser), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  chooser->size_group = gtk_size_group_new(GTK_SIZE_GROUP_BOTH);
  GtkWidget *viewport = gtk_viewport_new(nullptr, nullptr);
  gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
  gtk_container_add(GTK_CONTAINER(chooser), viewport);
  gtk_widget_show(viewport);
  chooser->table = qel_wrap_table_new(TRUE);
  gtk_container_set_border_width(GTK_CONTAINER(chooser->table), 6);
  gtk_container_add(GTK_CONTAINER(viewport), chooser->table);
  gtk_widget_show(chooser->table);
}

static void folvan_emblem_chooser_class_init(FolvanEmblemChooserClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_emblem_chooser_get_property;
  object_class->set_property = folvan_emblem_chooser_set_property;
  object_class->dispose = folvan_emblem_chooser_dispose;
  GTK_WIDGET_CLASS(klass)->realize = folvan_emblem_chooser_realize;
  GTK_WIDGET_CLASS(klass)->unrealize = folvan_emblem_chooser_unrealize;
  props[PROP_FILE] = g_param_spec_object("file", "file", "file", FOLVAN_TYPE_FILE,
                                         GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  g_object_class_install_properties(object_class, N_PROPS, props);
}

GtkWidget *folvan_emblem_chooser_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_EMBLEM_CHOOSER, NULL));
}

FolvanFile *folvan_emblem_chooser_get_file(FolvanEmblemChooser *chooser)
{
  g_return_val_if_fail(FOLVAN_IS_EMBLEM_CHOOSER(chooser), NULL);
  return chooser->file;
}

// Takes its own reference to file; setting the same file again neither reconnects nor notifies.
// Before the widget is realized there are no buttons, so the sync here does nothing and build
// makes up for it later.
void folvan_emblem_chooser_set_file(FolvanEmblemChooser *chooser, FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_EMBLEM_CHOOSER(chooser));
  g_return_if_fail(file == NULL || FOLVAN_IS_FILE(file));
  if (chooser->file == file)
    return;
  if (chooser->file != nullptr) {
    g_signal_handlers_disconnect_by_func(chooser->file, (gpointer)file_changed, chooser);
    g_object_unref(chooser->file);
  }
  chooser->file = file != nullptr ? FOLVAN_FILE(g_object_ref(file)) : nullptr;
  if (file != nullptr) {
    g_signal_connect(file, "changed", G_CALLBACK(file_changed), chooser);
    sync_buttons(chooser);
  }
  g_object_notify_by_pspec(G_OBJECT(chooser), props[PROP_FILE]);
}

// The caller frees the list, but the widgets in it last only until the next theme change or
// unrealize.
GList *_folvan_emblem_chooser_get_buttons(FolvanEmblemChooser *chooser)
{
  g_return_val_if_fail(FOLVAN_IS_EMBLEM_CHOOSER(chooser), NULL);
  return g_list_copy(chooser->buttons);
}
