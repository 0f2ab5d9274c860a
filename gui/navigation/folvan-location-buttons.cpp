/*
 * Shows the current folder and its ancestors as a row of buttons, and lets the user move between
 * them by click, shortcut or context menu. A directory set from outside either presses a button
 * already in the row or rebuilds the row by walking up the parents; a click updates the same state
 * first and then asks the navigator to change directory. Size allocation picks the run of buttons
 * that fits and records its bounds, and scrolling works from those bounds: it moves an anchor link
 * and queues a resize, so the effect shows at the next allocation. Children leave through the
 * container's remove handler, which keeps list and anchor consistent.
 */
#include "gui/navigation/folvan-location-buttons.h"

#include <glib/gi18n-lib.h>
#include <cstring>
#include <vector>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-file-info.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/dialogs/folvan-properties-dialog.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/navigation/folvan-location-button.h"
#include "gui/views/folvan-application.h"
#include "gui/views/folvan-clipboard-manager.h"

// The buttons are kept deepest first; the layout works on them root first. Going up keeps the
// deeper buttons, so that the way back down is one click; only a folder off the path rebuilds
// the row.

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::FilePtr;
using folvan::PathListPtr;
using folvan::PathPtr;

namespace
{

// The ids start after PROP_0 because GObject reserves property id 0.
enum { PROP_0, PROP_CURRENT_DIRECTORY, PROP_SELECTED_FILES, PROP_UI_MANAGER };

// Milliseconds between scroll steps while a slider is held down.
constexpr guint kScrollInterval = 200;
constexpr gint kDefaultSpacing = 3;
// Object data key under which each action keeps a reference to the folder the context menu was
// last opened for.
constexpr const char kFileKey[] = "folvan-location-buttons-file";

// The action names must match those in kActions. The accelerator stands outside the popup, so the
// shortcut belongs to the merged UI itself and does not depend on the menu having been opened.
const char kUi[] = "<ui>"
                   "<accelerator action=\"location-buttons-down-folder\"/>"
                   "<popup action=\"location-buttons-context-menu\">"
                   "<menuitem action=\"location-buttons-open\"/>"
                   "<menuitem action=\"location-buttons-open-in-new-window\"/>"
                   "<separator/>"
                   "<menuitem action=\"location-buttons-create-folder\"/>"
                   "<menuitem action=\"location-buttons-empty-trash\"/>"
                   "<separator/>"
                   "<menuitem action=\"location-buttons-paste-into-folder\"/>"
                   "<separator/>"
                   "<menuitem action=\"location-buttons-properties\"/>"
                   "</popup>"
                   "</ui>";

void navigator_init(FolvanNavigatorIface *iface);
void component_init(FolvanComponentIface *iface);
void location_bar_init(FolvanLocationBarIface *iface);

} // namespace

// The parent instance must stay the first member, since the GObject casts rely on it.
struct _FolvanLocationButtons {
  GtkContainer __parent__;

  FolvanFile *current_directory; /* owned, or NULL */
  GList *selected_files;         /* owned FolvanFile refs */
  GList *list;                   /* FolvanLocationButton children, deepest first */
  // Anchor of the layout: filling starts at this button, and NULL means start at the deepest one.
  // It points into list, so it has to be cleared whenever its link is freed.
  GList *first_scrolled_button;  /* a link of list, or NULL */
  // Computed in the size request from the button height; the layout and scroll_toward_deepest read
  // it, so a request must come before them.
  gint slider_width;
  GtkWidget *left_slider;  /* toward the root */
  GtkWidget *right_slider; /* toward the deepest folder */
  // Valid as of the last allocation of a non-empty row; both ends are inclusive.
  gint visible_lo, visible_hi; /* root-first indices of the buttons shown, from the layout */
  GtkActionGroup *action_group; /* owned */
  GtkUIManager *ui_manager;     /* owned, or NULL */
  // Zero while nothing is merged into a UI manager.
  guint ui_merge_id;
  // Zero while no timer runs; stop_scrolling depends on that.
  guint scroll_timeout_id;
  // Set when a slider is released, and used up by the click that the release causes.
  gboolean ignore_click;
};

struct _FolvanLocationButtonsClass {
  GtkContainerClass __parent__;
};

G_DEFINE_TYPE_WITH_CODE(FolvanLocationButtons, folvan_location_buttons, GTK_TYPE_CONTAINER,
                        G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_NAVIGATOR, navigator_init)
                            G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_COMPONENT, component_init)
                                G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_LOCATION_BAR,
                                                      location_bar_init))

namespace
{

// Reads the style property installed in class_init, so a theme can change the gap.
gint spacing(FolvanLocationButtons *buttons)
{
  gint value = kDefaultSpacing;
  gtk_widget_style_get(GTK_WIDGET(buttons), "spacing", &value, nullptr);
  return value;
}

// Root first.
std::vector<GtkWidget *> root_first(FolvanLocationButtons *buttons)
{
  std::vector<GtkWidget *> out;
  for (GList *l = g_list_last(buttons->list); l != nullptr; l = l->prev)
    out.push_back(GTK_WIDGET(l->data));
  return out;
}

// Turns a link into its distance from the root. With four buttons the root's link is at position
// 3, giving 4 - 1 - 3 = 0, and the deepest at position 0 gives 3. The link must belong to the
// list.
gint root_first_index(FolvanLocationButtons *buttons, GList *link)
{
  return gint(g_list_length(buttons->list)) - 1 - g_list_position(buttons->list, link);
}

// Inverse of root_first_index; index must lie between 0 and the number of buttons minus one.
GList *link_of_root_first_index(FolvanLocationButtons *buttons, gint index)
{
  return g_list_nth(buttons->list, g_list_length(buttons->list) - 1 - guint(index));
}

// Compares pointers, not paths, so a folder is found only through the same FolvanFile object that
// its button holds.
FolvanLocationButton *button_for_file(FolvanLocationButtons *buttons, FolvanFile *file)
{
  for (GList *l = buttons->list; l != nullptr; l = l->next)
    if (folvan_location_button_get_file(FOLVAN_LOCATION_BUTTON(l->data)) == file)
      return FOLVAN_LOCATION_BUTTON(l->data);
  return nullptr;
}

// The new reference is taken before the old one is dropped, so passing the folder already held
// cannot free it in between. It sends no notification; that is left to the callers.
void take_current_directory(FolvanLocationButtons *buttons, FolvanFile *directory)
{
  if (directory != nullptr)
    g_object_ref(directory);
  if (buttons->current_directory != nullptr)
    g_object_unref(buttons->current_directory);
  buttons->current_directory = directory;
}

// Goes over the whole row rather than the two buttons that changed, so that at most the current
// folder's button stays pressed whatever the state was before.
void update_active(FolvanLocationButtons *buttons)
{
  for (GList *l = buttons->list; l != nullptr; l = l->next) {
    FolvanLocationButton *button = FOLVAN_LOCATION_BUTTON(l->data);
    folvan_location_button_set_active(
        button, folvan_location_button_get_file(button) == buttons->current_directory);
  }
}

// Makes button's folder the current one, showing the button and pressing it alone.
void select_button(FolvanLocationButtons *buttons, FolvanLocationButton *button)
{
  take_current_directory(buttons, folvan_location_button_get_file(button));
  // The layout clears the child-visible flag of buttons that do not fit. Anchoring at such a
  // button brings it into view, while a button already shown leaves the scroll position alone.
  if (!gtk_widget_get_child_visible(GTK_WIDGET(button))) {
    buttons->first_scrolled_button = g_list_find(buttons->list, button);
    gtk_widget_queue_resize(GTK_WIDGET(buttons));
  }
  update_active(buttons);
}

// The row is updated before the navigator is asked to change directory. If the listener answers by
// setting the same folder again, set_current_directory sees no difference and returns at once.
void button_clicked(FolvanLocationButton *button, FolvanLocationButtons *buttons)
{
  select_button(buttons, button);
  g_object_notify(G_OBJECT(buttons), "current-directory");
  // Tested again because handlers of the notification have run in between and may have changed the
  // directory.
  if (buttons->current_directory != nullptr)
    folvan_navigator_change_directory(FOLVAN_NAVIGATOR(buttons), buttons->current_directory);
}

// A folder that went away takes its button and every deeper one with it.
void button_gone(FolvanLocationButton *button, FolvanLocationButtons *buttons)
{
  // Destroying a child runs the container's remove handler, which unlinks it, so the head of the
  // list moves on by itself. With c, b, a in the list (a being the root) and b gone, c and b are
  // destroyed and a stays.
  while (buttons->list != nullptr) {
    GtkWidget *deepest = GTK_WIDGET(buttons->list->data);
    gtk_widget_destroy(deepest);
    // Only the addresses are compared here, since the widget has already been destroyed.
    if (deepest == GTK_WIDGET(button))
      break;
  }
}

// Declared early because make_button connects it, while its body needs kActions, whose entries in
// turn name handlers that use button_clicked.
void button_context_menu(FolvanLocationButton *button, GdkEventButton *event,
                         FolvanLocationButtons *buttons);

// All handlers get the row as their data, which lets the remove handler disconnect them in one
// call. The caller has to parent the button.
GtkWidget *make_button(FolvanLocationButtons *buttons, FolvanFile *file)
{
  GtkWidget *button = folvan_location_button_new();
  folvan_location_button_set_file(FOLVAN_LOCATION_BUTTON(button), file);
  g_signal_connect(button, "clicked", G_CALLBACK(button_clicked), buttons);
  g_signal_connect(button, "context-menu", G_CALLBACK(button_context_menu), buttons);
  g_signal_connect(button, "gone", G_CALLBACK(button_gone), buttons);
  return button;
}

// The loop ends because each destroy passes through the remove handler, which takes the head link
// off the list.
void remove_all_buttons(FolvanLocationButtons *buttons)
{
  while (buttons->list != nullptr)
    gtk_widget_destroy(GTK_WIDGET(buttons->list->data));
}

/* ---- scrolling --------------------------------------------------------------------------- */

void scroll_toward_root(FolvanLocationButtons *buttons)
{
  // Makes the first hidden button on the root side the new anchor. The layout fills toward the
  // deepest folder first, so that button becomes the first one shown: with 2 to 4 visible, the
  // anchor becomes 1 and the run starts there.
  if (buttons->visible_lo <= 0)
    return;
  buttons->first_scrolled_button = link_of_root_first_index(buttons, buttons->visible_lo - 1);
  gtk_widget_queue_resize(GTK_WIDGET(buttons));
}

// The window moves toward the deepest folder until the next deeper button fits in.
void scroll_toward_deepest(FolvanLocationButtons *buttons)
{
  const std::vector<GtkWidget *> all = root_first(buttons);
  const gint next = buttons->visible_hi + 1;
  // The deepest button is already shown.
  if (next >= gint(all.size()))
    return;
  const gint gap = spacing(buttons);
  // Must match the room the layout computes when it shows sliders, otherwise the anchor chosen
  // here could leave the next button outside the run.
  const gint room = GTK_WIDGET(buttons)->allocation.width -
                    2 * gint(gtk_container_get_border_width(GTK_CONTAINER(buttons))) -
                    2 * (buttons->slider_width + gap);
  gint lo = next;
  gint used = all[next]->requisition.width;
  // Walks back from the next button to find the earliest start that still shows it. The last
  // condition keeps the start beyond the old one, so the row moves by at least one button. With
  // widths of 50, gap 3, room 160 and 0 to 2 shown, next is 3; 50, 103 and 156 fit, so lo ends at
  // 1 and the layout then shows 1 to 3.
  while (lo > 0 && used + gap + all[lo - 1]->requisition.width <= room &&
         lo - 1 > buttons->visible_lo) {
    --lo;
    used += gap + all[lo]->requisition.width;
  }
  buttons->first_scrolled_button = link_of_root_first_index(buttons, lo);
  gtk_widget_queue_resize(GTK_WIDGET(buttons));
}

void scroll(FolvanLocationButtons *buttons, GtkWidget *slider)
{
  if (slider == buttons->left_slider)
    scroll_toward_root(buttons);
  else
    scroll_toward_deepest(buttons);
}

// Removing the source also frees its ScrollTimer through the destroy function given with the
// timeout. Calling this with no timer running does nothing.
void stop_scrolling(FolvanLocationButtons *buttons)
{
  if (buttons->scroll_timeout_id != 0) {
    g_source_remove(buttons->scroll_timeout_id);
    buttons->scroll_timeout_id = 0;
  }
}

// Data of one repeat timer, owned by its timeout source. The pointers are not references, so the
// timer has to be stopped before the row goes away; dispose does that.
struct ScrollTimer {
  FolvanLocationButtons *buttons;
  GtkWidget *slider;
};

gboolean scroll_timeout(gpointer data)
{
  // GLib runs plain timeouts without the GDK lock, so it is taken here around the GTK calls.
  gdk_threads_enter();
  auto *timer = static_cast<ScrollTimer *>(data);
  // The press gave the slider focus, so losing it counts as the end of the hold. The slider turns
  // insensitive when the layout reaches its end of the row.
  const gboolean again = gtk_widget_has_focus(timer->slider) &&
                         gtk_widget_is_sensitive(timer->slider);
  if (again)
    scroll(timer->buttons, timer->slider);
  else
    timer->buttons->scroll_timeout_id = 0;
  gdk_threads_leave();
  return again;
}

gboolean slider_pressed(GtkWidget *slider, GdkEventButton *event, FolvanLocationButtons *buttons)
{
  // Double and triple press events are ignored; GDK sends them in addition to the plain presses,
  // which would make a fast click scroll too often.
  if (event->type != GDK_BUTTON_PRESS || event->button != 1)
    return FALSE;
  // Needed for repeating, because the timer goes on only while the slider has focus.
  gtk_widget_grab_focus(slider);
  scroll(buttons, slider);
  // Drops a timer left from an earlier press before its id is overwritten; a lost id could not be
  // stopped any more.
  stop_scrolling(buttons);
  auto *timer = g_new(ScrollTimer, 1);
  *timer = {buttons, slider};
  buttons->scroll_timeout_id =
      g_timeout_add_full(G_PRIORITY_LOW, kScrollInterval, scroll_timeout, timer, g_free);
  // FALSE lets GtkButton handle the press as well, which it needs in order to emit the click
  // later.
  return FALSE;
}

gboolean slider_released(GtkWidget *, GdkEventButton *event, FolvanLocationButtons *buttons)
{
  if (event->type != GDK_BUTTON_RELEASE || event->button != 1)
    return FALSE;
  stop_scrolling(buttons);
  // Connected handlers run before GtkButton's own release handling, which emits the click, so the
  // flag is in place when slider_clicked looks at it.
  buttons->ignore_click = TRUE;
  return FALSE;
}

// A click the keyboard made scrolls; the one after a press was scrolled already.
void slider_clicked(GtkWidget *slider, FolvanLocationButtons *buttons)
{
  if (buttons->ignore_click) {
    buttons->ignore_click = FALSE;
    return;
  }
  scroll(buttons, slider);
}

void slider_grab_notify(GtkWidget *, gboolean was_grabbed, FolvanLocationButtons *buttons)
{
  // GTK passes FALSE when another widget's grab starts to shadow this one; the release may then
  // never arrive here, so the repeating is ended now.
  if (!was_grabbed)
    stop_scrolling(buttons);
}

// The layout makes a slider insensitive once there is nothing more to show on its side, and that
// change ends the repeating.
void slider_sensitivity(GObject *slider, GParamSpec *, FolvanLocationButtons *buttons)
{
  if (!gtk_widget_get_sensitive(GTK_WIDGET(slider)))
    stop_scrolling(buttons);
}

// Sliders are parented to the row but kept out of list, which is why forall, remove and the layout
// treat them separately.
GtkWidget *make_slider(FolvanLocationButtons *buttons, GtkArrowType arrow_type)
{
  GtkWidget *slider = gtk_button_new();
  GtkWidget *arrow = gtk_arrow_new(arrow_type, GTK_SHADOW_ETCHED_IN);
  gtk_container_add(GTK_CONTAINER(slider), arrow);
  gtk_widget_show(arrow);
  g_signal_connect(slider, "button-press-event", G_CALLBACK(slider_pressed), buttons);
  g_signal_connect(slider, "button-release-event", G_CALLBACK(slider_released), buttons);
  g_signal_connect(slider, "clicked", G_CALLBACK(slider_clicked), buttons);
  g_signal_connect(slider, "grab-notify", G_CALLBACK(slider_grab_notify), buttons);
  g_signal_connect(slider, "notify::sensitive", G_CALLBACK(slider_sensitivity), buttons);
  gtk_widget_set_parent(slider, GTK_WIDGET(buttons));
  gtk_widget_show(slider);
  return slider;
}

/* ---- actions ----------------------------------------------------------------------------- */

FolvanFile *action_file(GtkAction *action)
{
  // Borrowed from the action, and NULL until a context menu has been opened once.
  return FOLVAN_FILE(g_object_get_data(G_OBJECT(action), kFileKey));
}

// Presses the next deeper button, which is the previous link because the deepest comes first. With
// c, b, a in the list and b active, c is opened; with c active nothing happens. It works from the
// active button and not from the folder stored on the action.
void action_down_folder(GtkAction *, FolvanLocationButtons *buttons)
{
  for (GList *l = buttons->list; l != nullptr; l = l->next)
    if (folvan_location_button_get_active(FOLVAN_LOCATION_BUTTON(l->data))) {
      if (l->prev != nullptr)
        button_clicked(FOLVAN_LOCATION_BUTTON(l->prev->data), buttons);
      return;
    }
}

void action_open(GtkAction *action, FolvanLocationButtons *buttons)
{
  FolvanFile *file = action_file(action);
  if (file == nullptr || !folvan_file_is_directory(file))
    return;
  // A folder still in the row goes through button_clicked, so the pressed button and the
  // notification stay in step with the navigation. The row may have been rebuilt since the menu
  // opened, in which case only the navigator is asked.
  FolvanLocationButton *button = button_for_file(buttons, file);
  if (button != nullptr)
    button_clicked(button, buttons);
  else
    folvan_navigator_change_directory(FOLVAN_NAVIGATOR(buttons), file);
}

void action_open_in_new_window(GtkAction *action, FolvanLocationButtons *buttons)
{
  FolvanFile *file = action_file(action);
  if (file == nullptr)
    return;
  FolvanApplication *application = folvan_application_get();
  folvan_application_open_window(application, file, gtk_widget_get_screen(GTK_WIDGET(buttons)));
  g_object_unref(application);
}

void action_create_folder(GtkAction *action, FolvanLocationButtons *buttons)
{
  // Takes its own reference, since events handled while the dialog is up could replace the folder
  // stored on the action.
  FilePtr file = folvan::ref_object(action_file(action));
  if (!file)
    return;
  CharPtr name(folvan_dialogs_show_create(buttons, _("Create New Folder"), _("New Folder")));
  // A cancelled dialog gives NULL. A name with a slash would describe a path and not a single
  // child of the folder, so it is dropped, as is an empty one.
  if (!name || *name.get() == '\0' || strchr(name.get(), '/') != nullptr)
    return;
  PathPtr path(folvan_vfs_path_relative(folvan_file_get_path(file.get()), name.get()));
  PathListPtr list(folvan_vfs_path_list_append(nullptr, path.get()));
  FolvanApplication *application = folvan_application_get();
  folvan_application_mkdir(application, buttons, list.get(), nullptr);
  g_object_unref(application);
}

// Needs no folder from the action: the menu shows the item only for the root of the trash.
void action_empty_trash(GtkAction *, FolvanLocationButtons *buttons)
{
  FolvanApplication *application = folvan_application_get();
  folvan_application_empty_trash(application, buttons);
  g_object_unref(application);
}

void action_paste_into_folder(GtkAction *action, FolvanLocationButtons *buttons)
{
  FolvanFile *file = action_file(action);
  if (file == nullptr)
    return;
  // Uses the clipboard of the display this row is on, the same one button_context_menu asked
  // whether pasting is possible.
  FolvanClipboardManager *clipboard =
      folvan_clipboard_manager_get_for_display(gtk_widget_get_display(GTK_WIDGET(buttons)));
  folvan_clipboard_manager_paste_files(clipboard, folvan_file_get_path(file), GTK_WIDGET(buttons),
                                       nullptr, FALSE);
  g_object_unref(clipboard);
}

void action_properties(GtkAction *action, FolvanLocationButtons *buttons)
{
  FolvanFile *file = action_file(action);
  if (file != nullptr)
    folvan_show_properties_dialog(GTK_WIDGET(buttons), file);
}

// The names are shared with kUi and with the lookups in button_context_menu, so a rename has to be
// made in all of them. The context menu entry has no callback because it only stands for the popup
// itself.
const GtkActionEntry kActions[] = {
    {"location-buttons-down-folder", nullptr, N_("Down Folder"), "<alt>Down", nullptr,
     G_CALLBACK(action_down_folder)},
    {"location-buttons-context-menu", nullptr, N_("Context Menu"), nullptr, nullptr, nullptr},
    {"location-buttons-open", GTK_STOCK_OPEN, N_("_Open"), "", nullptr, G_CALLBACK(action_open)},
    {"location-buttons-open-in-new-window", nullptr, N_("Open in New Window"), "", nullptr,
     G_CALLBACK(action_open_in_new_window)},
    {"location-buttons-create-folder", nullptr, N_("Create _Folder..."), "", nullptr,
     G_CALLBACK(action_create_folder)},
    {"location-buttons-empty-trash", nullptr, N_("_Empty Trash"), "",
     N_("Delete all files and folders in the Trash"), G_CALLBACK(action_empty_trash)},
    {"location-buttons-paste-into-folder", GTK_STOCK_PASTE, N_("Paste Into Folder"), "", nullptr,
     G_CALLBACK(action_paste_into_folder)},
    {"location-buttons-properties", GTK_STOCK_PROPERTIES, N_("_Properties..."), "", nullptr,
     G_CALLBACK(action_properties)},
};

GtkAction *action(FolvanLocationButtons *buttons, const char *name)
{
  return gtk_action_group_get_action(buttons->action_group, name);
}

void button_context_menu(FolvanLocationButton *button, GdkEventButton *event,
                         FolvanLocationButtons *buttons)
{
  // The popup is built by the UI manager, so without one there is no menu to show.
  if (buttons->ui_manager == nullptr)
    return;
  FolvanFile *file = folvan_location_button_get_file(button);
  if (file == nullptr)
    return;
  const gchar *name = folvan_file_get_display_name(file);
  // The actions are shared by all buttons of the row, so they are pointed at this folder each time
  // the menu opens. Each holds its own reference, and storing a new one releases the folder from
  // the previous menu.
  for (const auto &entry : kActions)
    g_object_set_data_full(G_OBJECT(action(buttons, entry.name)), kFileKey, g_object_ref(file),
                           g_object_unref);

  GtkAction *open = action(buttons, "location-buttons-open");
  folvan_gtk_object_set_tooltip(G_OBJECT(open), _("Open \"%s\" in this window"), name);
  // Opening the folder that is already current would do nothing.
  gtk_action_set_sensitive(open, file != buttons->current_directory);
  folvan_gtk_object_set_tooltip(G_OBJECT(action(buttons, "location-buttons-open-in-new-window")),
                                _("Open \"%s\" in a new window"), name);
  GtkAction *create = action(buttons, "location-buttons-create-folder");
  folvan_gtk_object_set_tooltip(G_OBJECT(create), _("Create a new folder in \"%s\""), name);
  gtk_action_set_visible(create, !folvan_file_is_trashed(file));
  gtk_action_set_sensitive(create, folvan_file_is_writable(file));
  GtkAction *empty = action(buttons, "location-buttons-empty-trash");
  // True only for the top of the trash, not for folders inside it: those are trashed too, but
  // their path is not a root. The item is hidden elsewhere and greyed out while the size is zero.
  const gboolean trash_root =
      folvan_file_is_trashed(file) && folvan_vfs_path_is_root(folvan_file_get_path(file));
  gtk_action_set_visible(empty, trash_root);
  gtk_action_set_sensitive(empty, trash_root && folvan_file_get_size(file) > 0);
  GtkAction *paste = action(buttons, "location-buttons-paste-into-folder");
  folvan_gtk_object_set_tooltip(
      G_OBJECT(paste), _("Move or copy files previously selected by a Cut or Copy command into \"%s\""),
      name);
  FolvanClipboardManager *clipboard =
      folvan_clipboard_manager_get_for_display(gtk_widget_get_display(GTK_WIDGET(buttons)));
  gtk_action_set_sensitive(paste, folvan_clipboard_manager_get_can_paste(clipboard));
  g_object_unref(clipboard);
  GtkAction *properties = action(buttons, "location-buttons-properties");
  folvan_gtk_object_set_tooltip(G_OBJECT(properties), _("View the properties of the folder \"%s\""),
                                name);

  // The path is the popup's name in kUi. The widget belongs to the UI manager, so it is not
  // released here.
  GtkWidget *menu = gtk_ui_manager_get_widget(buttons->ui_manager, "/location-buttons-context-menu");
  if (menu == nullptr)
    return;
  // On a display with several screens the menu would otherwise stay on the screen where it was
  // last shown.
  gtk_menu_set_screen(GTK_MENU(menu), gtk_widget_get_screen(GTK_WIDGET(buttons)));
  gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, event->button, event->time);
}

/* ---- interfaces -------------------------------------------------------------------------- */

FolvanFile *get_current_directory(FolvanNavigator *navigator)
{
  return FOLVAN_LOCATION_BUTTONS(navigator)->current_directory;
}

void set_current_directory(FolvanNavigator *navigator, FolvanFile *directory)
{
  FolvanLocationButtons *buttons = FOLVAN_LOCATION_BUTTONS(navigator);
  // Also breaks the circle when a listener sets the folder it has just been told about; no
  // notification is sent in this case.
  if (directory == buttons->current_directory)
    return;
  FolvanLocationButton *existing =
      directory != nullptr ? button_for_file(buttons, directory) : nullptr;
  // The row is kept: going from a/b/c to a/b only presses b, and c stays as the way back down.
  if (existing != nullptr) {
    select_button(buttons, existing);
  } else {
    remove_all_buttons(buttons);
    // NULL makes the new row start from its deepest button.
    buttons->first_scrolled_button = nullptr;
    take_current_directory(buttons, directory);
    FilePtr file = folvan::ref_object(directory);
    // Climbs from the folder to its root, appending each one, which gives the deepest-first order:
    // a/b/c adds c, then b, then a. A NULL directory skips the loop and leaves the row empty.
    while (file) {
      GtkWidget *button = make_button(buttons, file.get());
      buttons->list = g_list_append(buttons->list, button);
      gtk_widget_set_parent(button, GTK_WIDGET(buttons));
      gtk_widget_show(button);
      // A folder whose parent cannot be had ends the row there.
      file.reset(folvan_file_get_parent(file.get(), nullptr));
    }
    update_active(buttons);
  }
  gtk_widget_queue_resize(GTK_WIDGET(buttons));
  g_object_notify(G_OBJECT(buttons), "current-directory");
}

void navigator_init(FolvanNavigatorIface *iface)
{
  iface->get_current_directory = get_current_directory;
  iface->set_current_directory = set_current_directory;
}

GList *get_selected_files(FolvanComponent *component)
{
  return FOLVAN_LOCATION_BUTTONS(component)->selected_files;
}

// The row only stores the selection for the component interface; its own actions do not use it.
void set_selected_files(FolvanComponent *component, GList *files)
{
  FolvanLocationButtons *buttons = FOLVAN_LOCATION_BUTTONS(component);
  // Copied before the old list is freed, because the caller may pass back the list it got from
  // get_selected_files.
  GList *copy = folvan_file_list_copy(files);
  folvan_file_list_free(buttons->selected_files);
  buttons->selected_files = copy;
  g_object_notify(G_OBJECT(buttons), "selected-files");
}

GtkUIManager *get_ui_manager(FolvanComponent *component)
{
  return FOLVAN_LOCATION_BUTTONS(component)->ui_manager;
}

// Also used by dispose, with NULL, to undo the merge. The old manager is left completely before
// the new one is entered, since the single merge id can describe only one of them.
void set_ui_manager(FolvanComponent *component, GtkUIManager *ui_manager)
{
  FolvanLocationButtons *buttons = FOLVAN_LOCATION_BUTTONS(component);
  if (buttons->ui_manager == ui_manager)
    return;
  if (buttons->ui_manager != nullptr) {
    // The UI and the action group are taken out while the row's reference still keeps the manager
    // alive.
    gtk_ui_manager_remove_ui(buttons->ui_manager, buttons->ui_merge_id);
    gtk_ui_manager_remove_action_group(buttons->ui_manager, buttons->action_group);
    g_object_unref(buttons->ui_manager);
    buttons->ui_manager = nullptr;
    buttons->ui_merge_id = 0;
  }
  if (ui_manager != nullptr) {
    buttons->ui_manager = GTK_UI_MANAGER(g_object_ref(ui_manager));
    // The action group goes in ahead of the UI text that refers to its actions.
    gtk_ui_manager_insert_action_group(ui_manager, buttons->action_group, -1);
    ErrorPtr error;
    buttons->ui_merge_id = gtk_ui_manager_add_ui_from_string(ui_manager, kUi, -1, error.out());
    // A merge id of 0 means the text could not be parsed. g_error ends the program, so nothing
    // continues with a half-merged menu.
    if (buttons->ui_merge_id == 0)
      g_error("Failed to merge FolvanLocationButtons menus: %s", error->message);
  }
  g_object_notify(G_OBJECT(buttons), "ui-manager");
}

void component_init(FolvanComponentIface *iface)
{
  iface->get_selected_files = get_selected_files;
  iface->set_selected_files = set_selected_files;
  iface->get_ui_manager = get_ui_manager;
  iface->set_ui_manager = set_ui_manager;
}

// The buttons take no typed text.
gboolean accept_focus(FolvanLocationBar *, const gchar *)
{
  return FALSE;
}

void location_bar_init(FolvanLocationBarIface *iface)
{
  iface->accept_focus = accept_focus;
}

} // namespace

/* ---- layout ------------------------------------------------------------------------------ */

static void folvan_location_buttons_size_request(GtkWidget *widget, GtkRequisition *requisition)
{
  FolvanLocationButtons *buttons = FOLVAN_LOCATION_BUTTONS(widget);
  // Asks for the widest button only, not the sum, so the window can become narrower than the full
  // path; the sliders reach the rest.
  requisition->width = requisition->height = 0;
  for (GList *l = buttons->list; l != nullptr; l = l->next) {
    GtkRequisition child;
    // This call also fills in each child's requisition, which the layout and scroll_toward_deepest
    // read later.
    gtk_widget_size_request(GTK_WIDGET(l->data), &child);
    requisition->width = MAX(requisition->width, child.width);
    requisition->height = MAX(requisition->height, child.height);
  }
  // Two thirds of the button height plus 5, but never wider than high: a height of 30 gives 25,
  // while 12 gives 13 and is cut to 12.
  buttons->slider_width = MIN(requisition->height * 2 / 3 + 5, requisition->height);
  // A single button has nothing to scroll to, so no slider space is requested for it. With a
  // widest button of 80, spacing 3 and sliders of 25, two or more buttons ask for 80 + 56 = 136.
  if (buttons->list != nullptr && buttons->list->next != nullptr)
    requisition->width += (spacing(buttons) + buttons->slider_width) * 2;
  GtkRequisition slider;
  // The results are not used, as slider_width sets the width, but GTK expects a widget's size to
  // be requested before it is allocated.
  gtk_widget_size_request(buttons->left_slider, &slider);
  gtk_widget_size_request(buttons->right_slider, &slider);
  const gint border = gint(gtk_container_get_border_width(GTK_CONTAINER(widget)));
  requisition->width += border * 2;
  requisition->height += border * 2;
}

static void folvan_location_buttons_size_allocate(GtkWidget *widget, GtkAllocation *allocation)
{
  FolvanLocationButtons *buttons = FOLVAN_LOCATION_BUTTONS(widget);
  widget->allocation = *allocation;
  const std::vector<GtkWidget *> all = root_first(buttons);
  // Both sliders start hidden and are shown again by place when the row turns out too long.
  gtk_widget_set_child_visible(buttons->left_slider, FALSE);
  gtk_widget_set_child_visible(buttons->right_slider, FALSE);
  if (all.empty())
    return;

  const gint border = gint(gtk_container_get_border_width(GTK_CONTAINER(widget)));
  const gint gap = spacing(buttons);
  const gint width = allocation->width - 2 * border;
  const gint height = allocation->height - 2 * border;
  const gint n = gint(all.size());
  auto request = [&](gint i) { return all[size_t(i)]->requisition.width; };

  // Full width of the row with a gap between neighbours but none at the ends. Sliders appear only
  // if this exceeds the space, and otherwise the anchor is ignored.
  gint total = 0;
  for (gint i = 0; i < n; ++i)
    total += request(i) + (i > 0 ? gap : 0);
  const gboolean sliders = total > width;
  gint lo = 0, hi = n - 1;
  if (sliders) {
    // Sets aside a slider and a gap on both sides, even at an end of the row. With width 200,
    // sliders of 25 and gap 3, 144 remain.
    const gint room = width - 2 * (buttons->slider_width + gap);
    const gint start = buttons->first_scrolled_button != nullptr
                           ? root_first_index(buttons, buttons->first_scrolled_button)
                           : n - 1;
    // The anchor is shown even when it alone is wider than the room.
    lo = hi = start;
    gint used = request(start);
    // Grows toward the deepest folder first and then uses what is left toward the root. With five
    // buttons of 45, gap 3, room 144 and anchor 1, the sums 93 and 141 take in 2 and 3, 189 is too
    // much, and 1 to 3 are shown. Without an anchor it starts at 4 and goes back to 2.
    while (hi + 1 < n && used + gap + request(hi + 1) <= room)
      used += gap + request(++hi);
    while (lo > 0 && used + gap + request(lo - 1) <= room)
      used += gap + request(--lo);
  }
  // Kept for the scroll functions, which continue from the run shown last.
  buttons->visible_lo = lo;
  buttons->visible_hi = hi;

  // Root at the leading edge: left for left-to-right text, right otherwise.
  const gboolean rtl = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
  // Takes x as the distance from the leading edge and mirrors it for right-to-left text: in an
  // allocation at 0 of width 200 without border, x 28 and width 45 land at 200 - 28 - 45 = 127.
  // The allocation's origin is added because the row has no window of its own.
  auto place = [&](GtkWidget *child, gint x, gint w) {
    GtkAllocation a = {rtl ? allocation->x + allocation->width - border - x - w
                           : allocation->x + border + x,
                       allocation->y + border, w, MAX(height, 1)};
    gtk_widget_set_child_visible(child, TRUE);
    gtk_widget_size_allocate(child, &a);
  };
  gint x = 0;
  if (sliders) {
    place(buttons->left_slider, 0, buttons->slider_width);
    x = buttons->slider_width + gap;
  }
  for (gint i = 0; i < n; ++i) {
    if (i < lo || i > hi) {
      // select_button reads this flag to tell whether a button has to be scrolled into view.
      gtk_widget_set_child_visible(all[size_t(i)], FALSE);
      continue;
    }
    place(all[size_t(i)], x, request(i));
    x += request(i) + gap;
  }
  if (sliders) {
    // Fixed to the trailing edge and not to the last button, so it does not move under the pointer
    // while the row scrolls.
    place(buttons->right_slider, width - buttons->slider_width, buttons->slider_width);
    // A slider that becomes insensitive here also stops its repeat timer, through
    // slider_sensitivity.
    gtk_widget_set_sensitive(buttons->left_slider, lo > 0);
    gtk_widget_set_sensitive(buttons->right_slider, hi < n - 1);
  }
}

/* ---- container --------------------------------------------------------------------------- */

static void folvan_location_buttons_forall(GtkContainer *container, gboolean,
                                           GtkCallback callback, gpointer data)
{
  FolvanLocationButtons *buttons = FOLVAN_LOCATION_BUTTONS(container);
  for (GList *l = buttons->list; l != nullptr;) {
    GtkWidget *child = GTK_WIDGET(l->data);
    l = l->next; /* the callback may remove the child */
    callback(child, data);
  }
  // The sliders are reported whether or not internal children were asked for. Either may be NULL
  // once it has been removed.
  if (buttons->left_slider != nullptr)
    callback(buttons->left_slider, data);
  if (buttons->right_slider != nullptr)
    callback(buttons->right_slider, data);
}

static void folvan_location_buttons_remove(GtkContainer *container, GtkWidget *child)
{
  FolvanLocationButtons *buttons = FOLVAN_LOCATION_BUTTONS(container);
  // The pointer is cleared before unparenting, which may free the widget, so forall does not hand
  // out a dead slider afterwards.
  if (child == buttons->left_slider || child == buttons->right_slider) {
    (child == buttons->left_slider ? buttons->left_slider : buttons->right_slider) = nullptr;
    gtk_widget_unparent(child);
    return;
  }
  GList *link = g_list_find(buttons->list, child);
  if (link == nullptr)
    return;
  // The link is about to be freed, and the layout would follow the anchor into it.
  if (buttons->first_scrolled_button == link)
    buttons->first_scrolled_button = nullptr;
  // Disconnects the handlers from make_button, so a button that someone else still references
  // cannot call into the row any more.
  g_signal_handlers_disconnect_by_data(child, buttons);
  buttons->list = g_list_delete_link(buttons->list, link);
  gtk_widget_unparent(child);
  gtk_widget_queue_resize(GTK_WIDGET(container));
}

// The class sets no add handler: buttons enter the row only through set_current_directory.
static GType folvan_location_buttons_child_type(GtkContainer *)
{
  return FOLVAN_TYPE_LOCATION_BUTTON;
}

/* ---- class ------------------------------------------------------------------------------- */

static void folvan_location_buttons_get_property(GObject *object, guint prop_id, GValue *value,
                                                 GParamSpec *pspec)
{
  FolvanLocationButtons *buttons = FOLVAN_LOCATION_BUTTONS(object);
  switch (prop_id) {
  case PROP_CURRENT_DIRECTORY:
    g_value_set_object(value, buttons->current_directory);
    break;
  case PROP_SELECTED_FILES:
    g_value_set_boxed(value, buttons->selected_files);
    break;
  case PROP_UI_MANAGER:
    g_value_set_object(value, buttons->ui_manager);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_location_buttons_set_property(GObject *object, guint prop_id,
                                                 const GValue *value, GParamSpec *pspec)
{
  // Each setter goes through its interface, so a property write and a direct call take the same
  // path, notification included.
  switch (prop_id) {
  case PROP_CURRENT_DIRECTORY:
    folvan_navigator_set_current_directory(FOLVAN_NAVIGATOR(object),
                                           FOLVAN_FILE(g_value_get_object(value)));
    break;
  case PROP_SELECTED_FILES:
    folvan_component_set_selected_files(FOLVAN_COMPONENT(object),
                                        static_cast<GList *>(g_value_get_boxed(value)));
    break;
  case PROP_UI_MANAGER:
    folvan_component_set_ui_manager(FOLVAN_COMPONENT(object),
                                    GTK_UI_MANAGER(g_value_get_object(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// GObject may run dispose more than once, so each step leaves a state in which repeating it does
// nothing. The timer goes first because it holds a plain pointer to the row.
static void folvan_location_buttons_dispose(GObject *object)
{
  FolvanLocationButtons *buttons = FOLVAN_LOCATION_BUTTONS(object);
  stop_scrolling(buttons);
  if (buttons->ui_manager != nullptr)
    set_ui_manager(FOLVAN_COMPONENT(buttons), nullptr);
  // The children are destroyed by the parent class below, through the remove handler.
  take_current_directory(buttons, nullptr);
  G_OBJECT_CLASS(folvan_location_buttons_parent_class)->dispose(object);
}

static void folvan_location_buttons_finalize(GObject *object)
{
  FolvanLocationButtons *buttons = FOLVAN_LOCATION_BUTTONS(object);
  folvan_file_list_free(buttons->selected_files);
  // Released only here because set_ui_manager, called from dispose, still needs the group to take
  // it out of the manager.
  g_object_unref(buttons->action_group);
  G_OBJECT_CLASS(folvan_location_buttons_parent_class)->finalize(object);
}

static void folvan_location_buttons_init(FolvanLocationButtons *buttons)
{
  // The row draws on its parent's window, so children are placed in that window's coordinates.
  GTK_WIDGET_SET_FLAGS(buttons, GTK_NO_WINDOW);
  gtk_widget_set_redraw_on_allocate(GTK_WIDGET(buttons), FALSE);
  buttons->action_group = gtk_action_group_new("FolvanLocationButtons");
  // Must come before the actions are added, since GTK translates their labels and tooltips at that
  // moment.
  gtk_action_group_set_translation_domain(buttons->action_group, GETTEXT_PACKAGE);
  gtk_action_group_add_actions(buttons->action_group, kActions, G_N_ELEMENTS(kActions), buttons);
  // The sliders exist for an empty row too; the layout decides whether they are shown.
  buttons->left_slider = make_slider(buttons, GTK_ARROW_LEFT);
  buttons->right_slider = make_slider(buttons, GTK_ARROW_RIGHT);
}

static void folvan_location_buttons_class_init(FolvanLocationButtonsClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_location_buttons_get_property;
  object_class->set_property = folvan_location_buttons_set_property;
  object_class->dispose = folvan_location_buttons_dispose;
  object_class->finalize = folvan_location_buttons_finalize;
  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->size_request = folvan_location_buttons_size_request;
  widget_class->size_allocate = folvan_location_buttons_size_allocate;
  GtkContainerClass *container_class = GTK_CONTAINER_CLASS(klass);
  container_class->forall = folvan_location_buttons_forall;
  container_class->remove = folvan_location_buttons_remove;
  container_class->child_type = folvan_location_buttons_child_type;

  // The interfaces define these properties; overriding them ties each one to an id for the get and
  // set handlers above.
  g_object_class_override_property(object_class, PROP_CURRENT_DIRECTORY, "current-directory");
  g_object_class_override_property(object_class, PROP_SELECTED_FILES, "selected-files");
  g_object_class_override_property(object_class, PROP_UI_MANAGER, "ui-manager");

  gtk_widget_class_install_style_property(
      widget_class, g_param_spec_int("spacing", _("Spacing"),
                                     _("The amount of space between the path buttons"), 0,
                                     G_MAXINT, kDefaultSpacing,
                                     GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));
}

/* ---- public ------------------------------------------------------------------------------ */

GList *_folvan_location_buttons_get_buttons(FolvanLocationButtons *buttons)
{
  // Returns a new list, root first. The caller frees the list but not the buttons, which are
  // borrowed.
  g_return_val_if_fail(FOLVAN_IS_LOCATION_BUTTONS(buttons), nullptr);
  return g_list_reverse(g_list_copy(buttons->list));
}

GtkWidget *_folvan_location_buttons_get_scroll_button(FolvanLocationButtons *buttons,
                                                      gboolean toward_root)
{
  g_return_val_if_fail(FOLVAN_IS_LOCATION_BUTTONS(buttons), nullptr);
  // Borrowed, and NULL once the slider has been removed.
  return toward_root ? buttons->left_slider : buttons->right_slider;
}

GtkAction *_folvan_location_buttons_get_action(FolvanLocationButtons *buttons, const gchar *name)
{
  g_return_val_if_fail(FOLVAN_IS_LOCATION_BUTTONS(buttons), nullptr);
  // Borrowed from the action group, and NULL for a name that is not in kActions.
  return gtk_action_group_get_action(buttons->action_group, name);
}
