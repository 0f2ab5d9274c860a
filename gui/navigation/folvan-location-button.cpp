/*
 * Implements a button for one folder: an alignment around a toggle that shows the folder's name
 * and, for some folders, an icon. Presses and the end of the folder become the signals "clicked",
 * "context-menu" and "gone", while a middle click opens the folder in a window. The look comes
 * from update(), which reads the file, the active flag and the drop verdict. The drag handlers
 * work as a small state machine: motion asks for the data, drag_data_received either keeps it for
 * later motions or performs the drop, and forget_drag clears what was kept.
 */
#include "gui/navigation/folvan-location-button.h"

#include <glib/gi18n-lib.h>
#include <cstring>
#include <string>

#include "base/folvan-owned.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/views/folvan-application.h"

// A drag over the button asks for its data on the first motion and answers later motions from
// it. The toolkit sends "drag-leave" before "drag-drop", so the drop asks for the data again
// and acts on that second copy.

using folvan::CharPtr;
using folvan::PathListPtr;

namespace
{

enum { PROP_0, PROP_ACTIVE, PROP_FILE, N_PROPS };
enum { CLICKED, CONTEXT_MENU, GONE, N_SIGNALS };

// Slot 0 stays null, as g_object_class_install_properties expects; the others let the setters
// notify without a lookup by name.
GParamSpec *props[N_PROPS];
guint signals[N_SIGNALS];

// Serves both the drag source and the drop site, so one button accepts what another offers. The
// cast is there because GtkTargetEntry declares its target as a non-const string.
const GtkTargetEntry kTargets[] = {{const_cast<gchar *>("text/uri-list"), 0, 0}};

} // namespace

struct _FolvanLocationButton {
  GtkAlignment __parent__;

  // The three child widgets are borrowed; the container tree holds them.
  GtkWidget *toggle;
  GtkWidget *image;
  GtkWidget *label;
  FolvanFile *file; /* owned, watched, or NULL */
  gboolean active;

  // Last verdict on the files being dragged over the button; it selects the icon state in
  // update().
  gboolean drop_possible;
  // TRUE once an answer has arrived for the current drag, even if it held no usable paths and
  // drop_paths is NULL.
  gboolean data_received;
  // Set by drag_drop, so that the next data to arrive is acted on instead of kept.
  gboolean drop_requested;
  FolvanVfsPathList *drop_paths; /* owned */
  // Pending hover timeout, or 0. It is cleared both when the timer fires and when it is removed.
  guint hover_timer_id;
};

struct _FolvanLocationButtonClass {
  GtkAlignmentClass __parent__;

  void (*clicked)(FolvanLocationButton *button);
  void (*context_menu)(FolvanLocationButton *button, GdkEventButton *event);
  void (*gone)(FolvanLocationButton *button);
};

G_DEFINE_TYPE(FolvanLocationButton, folvan_location_button, GTK_TYPE_ALIGNMENT)

namespace
{

// A trashed file does not count as the root even if its path is one, so it keeps its label.
gboolean is_root(FolvanFile *file)
{
  return folvan_vfs_path_is_root(folvan_file_get_path(file)) && !folvan_file_is_trashed(file);
}

void update(FolvanLocationButton *button)
{
  if (button->file == nullptr)
    return;
  FolvanFile *file = button->file;
  const gchar *name = folvan_file_get_display_name(file);
  if (button->active) {
    // The name is escaped, as a folder called "R&D" would otherwise be invalid markup.
    CharPtr markup(g_markup_printf_escaped("<b>%s</b>", name));
    gtk_label_set_markup(GTK_LABEL(button->label), markup.get());
  } else {
    gtk_label_set_text(GTK_LABEL(button->label), name);
  }
  // The root is shown by its icon alone.
  gtk_widget_set_visible(button->label, !is_root(file));

  if (folvan_file_is_home(file) || folvan_file_is_desktop(file) || is_root(file)) {
    gint width = 16, height = 16;
    // The larger side of the menu icon size is used, so 16 by 22 gives 22; a failed lookup gives
    // 16.
    const gint size = gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &width, &height) ? MAX(width, height)
                                                                                : 16;
    FolvanIconFactory *factory = folvan_icon_factory_get_for_icon_theme(
        gtk_icon_theme_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(button))));
    // Both the factory and the icon are references owned here and released below; the image keeps
    // its own reference to the pixbuf. The drop state is visible just on folders that have an
    // icon.
    GdkPixbuf *icon = folvan_icon_factory_load_file_icon_at_size(
        factory, file,
        button->drop_possible ? FOLVAN_FILE_ICON_STATE_DROP : FOLVAN_FILE_ICON_STATE_DEFAULT, size);
    gtk_image_set_from_pixbuf(GTK_IMAGE(button->image), icon);
    g_object_unref(icon);
    g_object_unref(factory);
    gtk_widget_show(button->image);
  } else {
    gtk_widget_hide(button->image);
  }
}

// The label asks for room for its bold form, so that becoming active does not resize it.
void label_size_request(GtkWidget *label, GtkRequisition *requisition, FolvanLocationButton *)
{
  // Connected to run after the label's own sizing, so the requisition already fits the current
  // text and can only grow. If the plain text needs 44 pixels with padding, and the bold form
  // measures 46 with an xpad of 2, the request becomes 46 + 4 = 50.
  CharPtr markup(g_markup_printf_escaped("<b>%s</b>", gtk_label_get_text(GTK_LABEL(label))));
  PangoLayout *layout = gtk_widget_create_pango_layout(label, nullptr);
  pango_layout_set_markup(layout, markup.get(), -1);
  gint width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  // Pango measures the text alone, so the padding of both sides is added.
  const gint xpad = GTK_MISC(label)->xpad * 2, ypad = GTK_MISC(label)->ypad * 2;
  requisition->width = MAX(requisition->width, width + xpad);
  requisition->height = MAX(requisition->height, height + ypad);
}

void file_changed(FolvanFile *, FolvanLocationButton *button)
{
  update(button);
}

// Just reports the event: the button keeps its reference to the file until another is set or it is
// disposed.
void file_destroyed(FolvanFile *, FolvanLocationButton *button)
{
  g_signal_emit(button, signals[GONE], 0);
}

void toggle_clicked(GtkButton *, FolvanLocationButton *button)
{
  g_signal_emit(button, signals[CLICKED], 0);
}

gboolean toggle_pressed(GtkWidget *toggle, GdkEventButton *event, FolvanLocationButton *button)
{
  // GDK reports a double click with an extra event after the second plain press; such events are
  // left to the toggle.
  if (event->type != GDK_BUTTON_PRESS)
    return FALSE;
  if (event->button == 2) {
    // The inconsistent look marks the middle press until toggle_released clears it. Returning TRUE
    // keeps the toggle from handling the press itself.
    gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(toggle), TRUE);
    return TRUE;
  }
  if (event->button == 3) {
    g_signal_emit(button, signals[CONTEXT_MENU], 0, event);
    return TRUE;
  }
  // The left button goes on to the toggle, whose "clicked" then reaches toggle_clicked.
  return FALSE;
}

gboolean toggle_released(GtkWidget *toggle, GdkEventButton *event, FolvanLocationButton *button)
{
  if (event->button != 2)
    return FALSE;
  // Cleared before the file is looked at, so the mark goes away even on a button without a folder.
  gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(toggle), FALSE);
  if (button->file != nullptr) {
    FolvanApplication *application = folvan_application_get();
    folvan_application_open_window(application, button->file, gtk_widget_get_screen(toggle));
    g_object_unref(application);
  }
  return TRUE;
}

/* ---- dragging the folder ----------------------------------------------------------------- */

void drag_data_get(GtkWidget *, GdkDragContext *, GtkSelectionData *data, guint, guint,
                   FolvanLocationButton *button)
{
  if (button->file == nullptr)
    return;
  // The one folder travels as a list of one, in the same text form that drag_data_received parses.
  PathListPtr list(folvan_vfs_path_list_append(nullptr, folvan_file_get_path(button->file)));
  CharPtr text(folvan_vfs_path_list_to_string(list.get()));
  // The 8 is the unit size in bits, and the length leaves out the terminating zero.
  gtk_selection_data_set(data, data->target, 8, reinterpret_cast<const guchar *>(text.get()),
                         gint(strlen(text.get())));
}

/* ---- dropping onto the folder ------------------------------------------------------------ */

void set_drop_possible(FolvanLocationButton *button, gboolean possible)
{
  // Motions arrive in quick succession, so an unchanged verdict returns before the icon is loaded
  // again.
  if (button->drop_possible == possible)
    return;
  button->drop_possible = possible;
  update(button);
}

// Called on leave, after a drop and from dispose, and may run repeatedly because each thing
// released is also reset. It leaves drop_requested alone: that flag belongs to the drop and is
// cleared by drag_data_received.
void forget_drag(FolvanLocationButton *button)
{
  set_drop_possible(button, FALSE);
  folvan_vfs_path_list_free(button->drop_paths);
  button->drop_paths = nullptr;
  button->data_received = FALSE;
  if (button->hover_timer_id != 0) {
    g_source_remove(button->hover_timer_id);
    button->hover_timer_id = 0;
  }
}

gboolean hover_timer(gpointer data)
{
  // GLib runs timeouts without the GDK lock, so it is taken around the emission.
  gdk_threads_enter();
  FolvanLocationButton *button = FOLVAN_LOCATION_BUTTON(data);
  // The source ends with this call. A kept id would make forget_drag remove a source that no
  // longer exists, and would stop drag_motion from starting another.
  button->hover_timer_id = 0;
  // Resting on the button with a drag counts as a click, so listeners need no separate path for
  // it.
  g_signal_emit(button, signals[CLICKED], 0);
  gdk_threads_leave();
  return G_SOURCE_REMOVE;
}

// Returns the mask of possible actions and stores the preferred one in suggested. That is written
// before any return, so callers may pass an uninitialised variable; without a folder or readable
// paths both are 0.
GdkDragAction drop_actions(FolvanLocationButton *button, FolvanVfsPathList *paths,
                           GdkDragContext *context, GdkDragAction *suggested)
{
  *suggested = GdkDragAction(0);
  if (button->file == nullptr || paths == nullptr)
    return GdkDragAction(0);
  return folvan_file_accepts_drop(button->file, paths, context, suggested);
}

gboolean drag_motion(GtkWidget *toggle, GdkDragContext *context, gint, gint, guint time,
                     FolvanLocationButton *button)
{
  // Motions do not restart a pending timer, so the delay runs from the motion that started it, not
  // from the last one.
  if (button->hover_timer_id == 0) {
    gint delay = 500;
    g_object_get(gtk_widget_get_settings(toggle), "gtk-menu-popdown-delay", &delay, nullptr);
    // A negative setting is raised to 0, since -1 cast to guint would mean a wait of about 49
    // days.
    button->hover_timer_id = g_timeout_add(guint(MAX(delay, 0)), hover_timer, button);
  }
  // No verdict is possible before the data is there, so the status is 0 for now and
  // drag_data_received sends one when the data comes. Motions in the meantime may ask again; the
  // extra answers are discarded there.
  if (!button->data_received) {
    GdkAtom target = gtk_drag_dest_find_target(toggle, context, nullptr);
    if (target != GDK_NONE)
      gtk_drag_get_data(toggle, context, target, time);
    gdk_drag_status(context, GdkDragAction(0), time);
    return TRUE;
  }
  GdkDragAction suggested;
  // Later motions are judged from the kept paths, without another transfer from the source.
  const GdkDragAction actions = drop_actions(button, button->drop_paths, context, &suggested);
  set_drop_possible(button, actions != 0);
  gdk_drag_status(context, suggested, time);
  return TRUE;
}

void drag_leave(GtkWidget *, GdkDragContext *, guint, FolvanLocationButton *button)
{
  forget_drag(button);
}

gboolean drag_drop(GtkWidget *toggle, GdkDragContext *context, gint, gint, guint time,
                   FolvanLocationButton *button)
{
  GdkAtom target = gtk_drag_dest_find_target(toggle, context, nullptr);
  if (target == GDK_NONE)
    return FALSE;
  // This has to be set before the data arrives, or the answer would be kept as if for a motion and
  // the drop never finished.
  button->drop_requested = TRUE;
  gtk_drag_get_data(toggle, context, target, time);
  // TRUE accepts the drop and with it the duty to call gtk_drag_finish, which drag_data_received
  // does.
  return TRUE;
}

// The action picked from a small menu for an "ask" drop, or 0.
GdkDragAction ask_action(GtkWidget *widget, GdkDragAction actions)
{
  // N_ only marks the labels for translation in this static table; the lookup happens when each
  // item is made.
  static const struct {
    GdkDragAction action;
    const char *label;
  } items[] = {{GDK_ACTION_COPY, N_("_Copy Here")},
               {GDK_ACTION_MOVE, N_("_Move Here")},
               {GDK_ACTION_LINK, N_("_Link Here")}};
  // Stays 0 if the menu is dismissed or Cancel is picked, since just the action items write to it.
  GdkDragAction chosen = GdkDragAction(0);
  GtkWidget *menu = gtk_menu_new();
  for (const auto &it : items) {
    // Only permitted actions get an entry: a mask of copy and link shows two items and no move.
    if ((actions & it.action) == 0)
      continue;
    GtkWidget *item = gtk_menu_item_new_with_mnemonic(_(it.label));
    g_object_set_data(G_OBJECT(item), "folvan-drop-action", GINT_TO_POINTER(it.action));
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast. It
    // writes to a local variable by address, so the menu has to be finished before this function
    // returns.
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkWidget *w, GdkDragAction *out) {
                       *out = GdkDragAction(
                           GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "folvan-drop-action")));
                     }),
                     &chosen);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  gtk_menu_shell_append(GTK_MENU_SHELL(menu),
                        gtk_image_menu_item_new_from_stock(GTK_STOCK_CANCEL, nullptr));
  gtk_widget_show_all(menu);
  // Taking a real reference keeps the menu object valid through the run and the destroy, until the
  // unref below.
  g_object_ref_sink(menu);
  folvan_gtk_menu_run(GTK_MENU(menu), widget, nullptr, nullptr, 0, gtk_get_current_event_time());
  gtk_widget_destroy(menu);
  g_object_unref(menu);
  return chosen;
}

// Needs a button with a folder; the caller ensures it, because drop_actions yields 0 without one.
// TRUE means that one of the three requests was handed to the application, not that the files have
// arrived.
gboolean perform_drop(FolvanLocationButton *button, FolvanVfsPathList *paths, GdkDragAction action)
{
  FolvanApplication *application = folvan_application_get();
  FolvanVfsPath *target = folvan_file_get_path(button->file);
  gboolean ok = TRUE;
  switch (action) {
  case GDK_ACTION_COPY:
    folvan_application_copy_into(application, button, paths, target, nullptr);
    break;
  case GDK_ACTION_MOVE:
    folvan_application_move_into(application, button, paths, target, nullptr);
    break;
  case GDK_ACTION_LINK:
    folvan_application_link_into(application, button, paths, target, nullptr);
    break;
  // Zero, "ask" or several actions combined match no case and report failure.
  default:
    ok = FALSE;
    break;
  }
  g_object_unref(application);
  return ok;
}

void drag_data_received(GtkWidget *toggle, GdkDragContext *context, gint, gint,
                        GtkSelectionData *data, guint, guint time, FolvanLocationButton *button)
{
  FolvanVfsPathList *paths = nullptr;
  // GTK gives a negative length when the transfer failed. In that case, or with units other than
  // bytes, paths stays null and drop_actions refuses.
  if (data->format == 8 && data->length > 0) {
    std::string text(reinterpret_cast<const char *>(data->data), size_t(data->length));
    paths = folvan_vfs_path_list_from_string(text.c_str(), nullptr);
  }
  if (!button->drop_requested) {
    // The data for the motions: answer the one that asked at once, so that a drop without
    // further motion is not refused.
    if (!button->data_received) {
      button->data_received = TRUE;
      // The button takes over the list here, and forget_drag frees it.
      button->drop_paths = paths;
      GdkDragAction suggested;
      set_drop_possible(button, drop_actions(button, paths, context, &suggested) != 0);
      gdk_drag_status(context, suggested, time);
    } else {
      // A late answer to a repeated request; the first one is already in use.
      folvan_vfs_path_list_free(paths);
    }
    return;
  }
  // Cleared before the drop is handled, so data for a following drag is again treated as data for
  // its motions.
  button->drop_requested = FALSE;
  gboolean success = FALSE;
  GdkDragAction suggested;
  // The verdict is worked out anew from this copy, as the leave before the drop has thrown away
  // the kept paths.
  const GdkDragAction actions = drop_actions(button, paths, context, &suggested);
  // At least one real action has to be allowed; "ask" alone gives the menu nothing to offer.
  if ((actions & (GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK)) != 0) {
    // This is the action settled between source and target during the drag; "ask" is replaced by
    // the user's choice, and a dismissed menu leaves 0 and an unsuccessful drop.
    GdkDragAction action = gdk_drag_context_get_selected_action(context);
    if (action == GDK_ACTION_ASK)
      action = ask_action(toggle, actions);
    success = action != 0 && perform_drop(button, paths, action);
  }
  folvan_vfs_path_list_free(paths);
  // Reached for refused drops too, because the source waits for an end to the drag. The FALSE for
  // deletion tells it to remove nothing, as a move is carried out by the application.
  gtk_drag_finish(context, success, FALSE, time);
  forget_drag(button);
}

} // namespace

/* ---- class ------------------------------------------------------------------------------- */

static void folvan_location_button_get_property(GObject *object, guint prop_id, GValue *value,
                                                GParamSpec *pspec)
{
  FolvanLocationButton *button = FOLVAN_LOCATION_BUTTON(object);
  switch (prop_id) {
  case PROP_ACTIVE:
    g_value_set_boolean(value, button->active);
    break;
  case PROP_FILE:
    g_value_set_object(value, button->file);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_location_button_set_property(GObject *object, guint prop_id,
                                                const GValue *value, GParamSpec *pspec)
{
  FolvanLocationButton *button = FOLVAN_LOCATION_BUTTON(object);
  switch (prop_id) {
  case PROP_ACTIVE:
    folvan_location_button_set_active(button, g_value_get_boolean(value));
    break;
  case PROP_FILE:
    folvan_location_button_set_file(button, FOLVAN_FILE(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// The icon's size and theme are looked up in update(), so a new style needs a fresh load.
static void folvan_location_button_style_set(GtkWidget *widget, GtkStyle *previous)
{
  GTK_WIDGET_CLASS(folvan_location_button_parent_class)->style_set(widget, previous);
  update(FOLVAN_LOCATION_BUTTON(widget));
}

// Both steps come before the parent's dispose because forget_drag may call update(), which needs
// the label and image. Clearing the file also disconnects handlers that hold a bare pointer to the
// button. A repeated dispose finds nothing left to do.
static void folvan_location_button_dispose(GObject *object)
{
  FolvanLocationButton *button = FOLVAN_LOCATION_BUTTON(object);
  forget_drag(button);
  folvan_location_button_set_file(button, nullptr);
  G_OBJECT_CLASS(folvan_location_button_parent_class)->dispose(object);
}

static void folvan_location_button_init(FolvanLocationButton *button)
{
  gtk_alignment_set(GTK_ALIGNMENT(button), 0.5f, 0.5f, 1.0f, 1.0f);
  button->toggle = gtk_toggle_button_new();
  gtk_button_set_focus_on_click(GTK_BUTTON(button->toggle), FALSE);
  gtk_container_add(GTK_CONTAINER(button), button->toggle);
  gtk_widget_show(button->toggle);
  g_signal_connect(button->toggle, "clicked", G_CALLBACK(toggle_clicked), button);
  g_signal_connect(button->toggle, "button-press-event", G_CALLBACK(toggle_pressed), button);
  g_signal_connect(button->toggle, "button-release-event", G_CALLBACK(toggle_released), button);

  GtkWidget *box = gtk_hbox_new(FALSE, 2);
  gtk_container_add(GTK_CONTAINER(button->toggle), box);
  gtk_widget_show(box);
  // Left hidden, unlike the label; update() shows it for the folders that have an icon.
  button->image = gtk_image_new();
  gtk_box_pack_start(GTK_BOX(box), button->image, TRUE, TRUE, 0);
  button->label = gtk_label_new(nullptr);
  g_signal_connect_after(button->label, "size-request", G_CALLBACK(label_size_request), button);
  gtk_box_pack_start(GTK_BOX(box), button->label, TRUE, TRUE, 0);
  gtk_widget_show(button->label);

  // Offers a link and nothing else, so dragging a button cannot ask a target to move or copy the
  // folder.
  gtk_drag_source_set(button->toggle, GDK_BUTTON1_MASK, kTargets, G_N_ELEMENTS(kTargets),
                      GDK_ACTION_LINK);
  g_signal_connect(button->toggle, "drag-data-get", G_CALLBACK(drag_data_get), button);
  // With no defaults set, GTK neither answers motions nor requests data nor finishes the drop by
  // itself; the handlers connected below do all three.
  gtk_drag_dest_set(button->toggle, GtkDestDefaults(0), kTargets, G_N_ELEMENTS(kTargets),
                    GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK |
                                  GDK_ACTION_ASK));
  g_signal_connect(button->toggle, "drag-motion", G_CALLBACK(drag_motion), button);
  g_signal_connect(button->toggle, "drag-leave", G_CALLBACK(drag_leave), button);
  g_signal_connect(button->toggle, "drag-drop", G_CALLBACK(drag_drop), button);
  g_signal_connect(button->toggle, "drag-data-received", G_CALLBACK(drag_data_received), button);
}

static void folvan_location_button_class_init(FolvanLocationButtonClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_location_button_get_property;
  object_class->set_property = folvan_location_button_set_property;
  object_class->dispose = folvan_location_button_dispose;
  GTK_WIDGET_CLASS(klass)->style_set = folvan_location_button_style_set;

  // With explicit notification, g_object_set emits nothing by itself and listeners hear just what
  // the setters report, which is a real change.
  const auto rw = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  props[PROP_ACTIVE] = g_param_spec_boolean("active", "active", "active", FALSE, rw);
  props[PROP_FILE] = g_param_spec_object("file", "file", "file", FOLVAN_TYPE_FILE, rw);
  g_object_class_install_properties(object_class, N_PROPS, props);

  signals[CLICKED] = g_signal_new("clicked", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST,
                                  G_STRUCT_OFFSET(FolvanLocationButtonClass, clicked), nullptr,
                                  nullptr, g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
  // Static scope passes the event without copying it, so handlers may use it during the emission
  // only.
  signals[CONTEXT_MENU] = g_signal_new(
      "context-menu", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET(FolvanLocationButtonClass, context_menu), nullptr, nullptr,
      g_cclosure_marshal_VOID__BOXED, G_TYPE_NONE, 1,
      GDK_TYPE_EVENT | G_SIGNAL_TYPE_STATIC_SCOPE);
  signals[GONE] = g_signal_new("gone", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST,
                               G_STRUCT_OFFSET(FolvanLocationButtonClass, gone), nullptr, nullptr,
                               g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

/* ---- public ------------------------------------------------------------------------------ */

GtkWidget *folvan_location_button_new(void)
{
  return GTK_WIDGET(g_object_new(FOLVAN_TYPE_LOCATION_BUTTON, nullptr));
}

gboolean folvan_location_button_get_active(FolvanLocationButton *button)
{
  g_return_val_if_fail(FOLVAN_IS_LOCATION_BUTTON(button), FALSE);
  return button->active;
}

void folvan_location_button_set_active(FolvanLocationButton *button, gboolean active)
{
  g_return_if_fail(FOLVAN_IS_LOCATION_BUTTON(button));
  // Any non-zero value becomes 1, so 4 and TRUE compare as equal below.
  active = active != FALSE;
  // The toggle follows without a click of its own.
  g_signal_handlers_block_by_func(button->toggle, (gpointer)toggle_clicked, button);
  // Done even if the stored flag is unchanged, because a user's click has already flipped the
  // toggle by itself and it must be brought back in line.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button->toggle), active);
  g_signal_handlers_unblock_by_func(button->toggle, (gpointer)toggle_clicked, button);
  if (button->active == active)
    return;
  button->active = active;
  update(button);
  g_object_notify_by_pspec(G_OBJECT(button), props[PROP_ACTIVE]);
}

FolvanFile *folvan_location_button_get_file(FolvanLocationButton *button)
{
  g_return_val_if_fail(FOLVAN_IS_LOCATION_BUTTON(button), nullptr);
  return button->file;
}

void folvan_location_button_set_file(FolvanLocationButton *button, FolvanFile *file)
{
  g_return_if_fail(FOLVAN_IS_LOCATION_BUTTON(button));
  g_return_if_fail(file == nullptr || FOLVAN_IS_FILE(file));
  // Setting the same file again leaves its handlers and watch as they are, and sends no
  // notification.
  if (button->file == file)
    return;
  if (button->file != nullptr) {
    g_signal_handlers_disconnect_by_func(button->file, (gpointer)file_changed, button);
    g_signal_handlers_disconnect_by_func(button->file, (gpointer)file_destroyed, button);
    // Each watch is matched by one unwatch, made while the button still holds its reference to the
    // file.
    folvan_file_unwatch(button->file);
    g_object_unref(button->file);
  }
  button->file = file != nullptr ? FOLVAN_FILE(g_object_ref(file)) : nullptr;
  if (file != nullptr) {
    g_signal_connect(file, "changed", G_CALLBACK(file_changed), button);
    g_signal_connect(file, "destroy", G_CALLBACK(file_destroyed), button);
    // The handlers are connected before the watch starts, so a change reported right away is not
    // missed.
    folvan_file_watch(file);
    update(button);
  }
  g_object_notify_by_pspec(G_OBJECT(button), props[PROP_FILE]);
}

GtkWidget *_folvan_location_button_get_toggle(FolvanLocationButton *button)
{
  g_return_val_if_fail(FOLVAN_IS_LOCATION_BUTTON(button), nullptr);
  return button->toggle;
}

GtkWidget *_folvan_location_button_get_label(FolvanLocationButton *button)
{
  g_return_val_if_fail(FOLVAN_IS_LOCATION_BUTTON(button), nullptr);
  return button->label;
}

// Reads TRUE from an accepting verdict until a refusing one, or until the drag leaves or ends.
gboolean _folvan_location_button_get_drop_possible(FolvanLocationButton *button)
{
  g_return_val_if_fail(FOLVAN_IS_LOCATION_BUTTON(button), FALSE);
  return button->drop_possible;
}
