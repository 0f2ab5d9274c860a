/*
 * Builds a file manager window and keeps its parts on the same folder, zoom level and flags. A
 * change of folder goes through folvan_window_set_current_directory, which checks the folder,
 * swaps the watched file, chooses the view type and notifies "current-directory"; bindings link
 * that property to the view, history, launcher, location bars and side pane. Those parts ask for
 * another folder with "change-directory", which leads back to the same setter. Menu state lives in
 * the actions of one group, found by name. The view exists only from the first folder on, so much
 * of the code allows for a NULL view.
 */
#include "gui/views/folvan-window.h"

#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-preferences-provider.h"
#include "folvanx/folvanx-provider-factory.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/dialogs/folvan-preferences-dialog.h"
#include "gui/model/folvan-folder.h"
#include "gui/model/folvan-gtk-extensions.h"
#include "gui/model/folvan-icon-factory.h"
#include "gui/model/folvan-metafile.h"
#include "gui/model/folvan-preferences.h"
#include "gui/navigation/folvan-history.h"
#include "gui/navigation/folvan-location-bar.h"
#include "gui/navigation/folvan-location-buttons.h"
#include "gui/navigation/folvan-location-dialog.h"
#include "gui/navigation/folvan-location-entry.h"
#include "gui/navigation/folvan-navigator.h"
#include "gui/navigation/folvan-shortcuts-model.h"
#include "gui/navigation/folvan-shortcuts-pane.h"
#include "gui/navigation/folvan-tree-pane.h"
#include "vfs/io/folvan-vfs-volume-manager.h"
#include "gui/views/folvan-application.h"
#include "gui/views/folvan-clipboard-manager.h"
#include "gui/views/folvan-launcher.h"
#include "gui/views/folvan-statusbar.h"
#include "gui/views/folvan-throbber.h"
#include "gui/views/folvan-trash-action.h"
#include "gui/views/folvan-window-ui.h"
#include "pexa/pexa-util.h"
#include "widgets/qel-binding.h"

#include "gui/views/folvan-compact-view.h"
#include "gui/views/folvan-details-view.h"
#include "gui/views/folvan-icon-view.h"
#include "gui/views/folvan-thumbnails-view.h"
#include "gui/views/folvan-view.h"

using folvan::CharPtr;
using folvan::ErrorPtr;
using folvan::FilePtr;

namespace
{

// The default 3 is kShowIcon | kShowName (1 + 2); the thumbnail value 15 is all four bits of
// ViewFlag (1 + 2 + 4 + 8).
constexpr gint kDefaultViewFlags = 3;
constexpr gint kThumbnailViewFlags = 15;
// The delay is in milliseconds. The priority 300 lies behind GLib's default idle priority of 200,
// so saving the size waits for redrawing and ordinary idle work.
constexpr guint kGeometryDelay = 1000;
constexpr gint kGeometryPriority = 300;

// A one-shot request: folvan_window_request_desktop sets it, and the next folvan_window_init reads
// and clears it. It is a global because an instance init function takes no arguments of its own.
gboolean g_desktop_requested = FALSE;

// The bits equal the FOLVAN_VIEW_FLAG_* values of the view interface and go through the
// "view-flags" property unchanged, so the two lists must stay in step.
enum ViewFlag : gint { kShowIcon = 1, kShowName = 2, kShowMetadata = 4, kShowThumbnail = 8 };

// Links a radio action to the type name that is written to "last-view" and to a folder's metadata.
// The position in the table is the radio value, so the order here, in view_type_of and in
// kViewEntries must be the same.
struct ViewKind {
  const char *action;
  const char *type_name;
};

// The radio group's values are indices of this table: a type that is not linked in has no
// GType yet, so the value cannot be the type itself.
constexpr ViewKind kViewKinds[] = {
    {"view-as-icons", "FolvanIconView"},
    {"view-as-detailed-list", "FolvanDetailsView"},
    {"view-as-compact-list", "FolvanCompactView"},
    {"view-as-thumbnails", "FolvanThumbnailsView"},
};

// The name is both the directory below the home folder and the text that is translated for the
// menu label. Each action must also stand in kActionEntries, since setup_special_folders looks it
// up without a NULL check.
struct SpecialFolder {
  const char *action;
  const char *name;
};

// Downloads: one name for label, visibility and activation; "Downloads" is what the
// desktop's user-folder tools create.
constexpr SpecialFolder kSpecialFolders[] = {
    {"open-desktop", "Desktop"}, {"open-documents", "Documents"}, {"open-downloads", "Downloads"},
    {"open-music", "Music"},     {"open-pictures", "Pictures"},   {"open-public", "Public"},
    {"open-templates", "Templates"}, {"open-videos", "Videos"},
};

// A view that is not linked in has no type: its radio action stays insensitive and a folder
// that asks for it gets the icon view.
GType view_type_of(guint index)
{
  // The index comes from a radio value cast to unsigned, so a negative value becomes a large one
  // and ends in the default branch with G_TYPE_INVALID, as does anything above 3.
  switch (index) {
  case 0:
    return FOLVAN_TYPE_ICON_VIEW;
  case 1:
    return FOLVAN_TYPE_DETAILS_VIEW;
  case 2:
    return FOLVAN_TYPE_COMPACT_VIEW;
  case 3:
    return FOLVAN_TYPE_THUMBNAILS_VIEW;
  default:
    return G_TYPE_INVALID;
  }
}

gint view_index_of_name(const gchar *name)
{
  // Turns a saved type name into a table index: "FolvanCompactView" gives 2, while NULL, "void"
  // and unknown names give 0. A known name whose type is not available also falls through to 0.
  for (guint i = 0; i < G_N_ELEMENTS(kViewKinds); ++i)
    if (name != nullptr && strcmp(name, kViewKinds[i].type_name) == 0 &&
        view_type_of(i) != G_TYPE_INVALID)
      return gint(i);
  return 0; /* any other name is the icon view */
}

// strtol over the whole text, nothing else accepted.
gboolean parse_decimal(const gchar *text, glong *value)
{
  // On failure *value stays as it was, so the caller's preset default stands. "48" gives 48 and
  // "-1" gives -1; an empty text, "48px" and a number too large for a long are refused.
  if (text == nullptr || *text == '\0')
    return FALSE;
  gchar *end = nullptr;
  // strtol reports overflow only through errno and does not clear it on success, so an old error
  // would otherwise make a good number look bad.
  errno = 0;
  const glong v = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0')
    return FALSE;
  *value = v;
  return TRUE;
}

} // namespace

// The GtkWidget fields hold no references of their own: the containers or the UI manager keep the
// widgets alive. Whoever destroys a widget held here while the window lives must therefore also
// clear its field, because other methods test the fields for NULL.
struct _FolvanWindow {
  GtkWindow __parent__;

  FolvanPreferences *preferences;  /* owned */
  FolvanIconFactory *icon_factory; /* owned */
  FolvanClipboardManager *clipboard; /* owned while realized */
  GtkActionGroup *action_group;    /* owned */
  GtkUIManager *ui_manager;        /* owned */
  GtkWidget *table;
  GtkWidget *menubar;
  GtkWidget *throbber;
  GtkWidget *paned;
  GtkWidget *view_box;
  // NULL until the first folder is set, and again for a moment while switch_view replaces the old
  // view.
  GtkWidget *view;
  GtkWidget *statusbar;
  GtkWidget *location_toolbar;
  GtkWidget *location_bars[2]; /* the path buttons, the typed location; NULL when not shown */
  FolvanHistory *history; /* owned */
  FolvanLauncher *launcher; /* owned */
  FolvanFile *current_directory; /* owned */
  // Tied to the view's own zoom level in both directions; change it only through
  // folvan_window_set_zoom_level, which also updates the menu and notifies.
  FolvanZoomLevel zoom_level;
  guint geometry_timer_id;
  // Nonzero exactly while the idle is pending. The callback clears it on entry, and dispose
  // removes the source when it has not run yet.
  guint custom_preferences_idle_id;
  guint custom_preferences_merge_id;
  // Remembers, for each folder left, the first file that was visible. Keys are compared as
  // pointers, so a folder is found again only as the same FolvanFile object, which the key's
  // reference keeps alive.
  GHashTable *scroll_positions; /* folder → file, both owned */
  // Fixed at construction. A desktop window gets no menubar, location bars, statusbar, throbber or
  // side pane, so those fields stay NULL for its whole life.
  gboolean desktop;
  // Set as soon as one folder brings a stored view type, and not cleared afterwards; from then on
  // switch_view leaves "last-view" alone, so one folder's own setting does not become the general
  // one.
  gboolean view_type_from_folder;
  // TRUE only while the code itself moves the show-* toggles; action_show_flag then returns at
  // once instead of writing the flags back to the view.
  gboolean toggle_sync;
  // Turns TRUE with the first folder and stays so. It marks the one time when the view is created
  // directly and the folder's stored geometry may move the window.
  gboolean first_folder_done;
};

// The function pointers are the default handlers of the window's signals; class_init fills them
// and hands their offsets to g_signal_new. A handler returns TRUE when it has dealt with the
// request, which ends the emission.
struct _FolvanWindowClass {
  GtkWindowClass __parent__;

  gboolean (*back)(FolvanWindow *window);
  gboolean (*reload)(FolvanWindow *window);
  gboolean (*toggle_sidepane)(FolvanWindow *window);
  gboolean (*zoom_in)(FolvanWindow *window);
  gboolean (*zoom_out)(FolvanWindow *window);
  gboolean (*zoom_reset)(FolvanWindow *window);
  gboolean (*go_up)(FolvanWindow *window);
};

// GObject reserves property id 0, so the real ids start at 1 and serve as indices into props.
enum {
  PROP_0,
  PROP_CURRENT_DIRECTORY,
  PROP_SHOW_HIDDEN,
  PROP_UI_MANAGER,
  PROP_ZOOM_LEVEL,
  PROP_DESKTOP_WINDOW,
  N_PROPS,
};

// These values index both signals[] and the kSignals table in class_init, so the two orders must
// match.
enum {
  SIGNAL_BACK,
  SIGNAL_RELOAD,
  SIGNAL_TOGGLE_SIDEPANE,
  SIGNAL_ZOOM_IN,
  SIGNAL_ZOOM_OUT,
  SIGNAL_ZOOM_RESET,
  SIGNAL_GO_UP,
  N_SIGNALS,
};

static GParamSpec *props[N_PROPS];
static guint signals[N_SIGNALS];

G_DEFINE_TYPE(FolvanWindow, folvan_window, GTK_TYPE_WINDOW)

/* ---- the view ------------------------------------------------------------------------------ */

static FolvanFile *view_first_visible(FolvanWindow *window)
{
  // The file comes back as a new reference that the caller must drop or pass on. The interface
  // leaves the out value untouched when nothing is visible, so only a TRUE result makes it
  // meaningful.
  FolvanFile *file = nullptr;
  if (window->view != nullptr &&
      folvan_view_get_visible_range(FOLVAN_VIEW(window->view), &file, nullptr))
    return file;
  return nullptr;
}

static void view_scroll_to(GtkWidget *view, FolvanFile *file)
{
  // Alignment 0, 0 asks for the file at the top left without selecting it. The view keeps a
  // request made during loading, so this may be called right after a view or a folder has been
  // set.
  if (view != nullptr && file != nullptr)
    folvan_view_scroll_to_file(FOLVAN_VIEW(view), file, FALSE, TRUE, 0.0f, 0.0f);
}

static gint view_flags(FolvanWindow *window)
{
  // The property is looked up first because g_object_get warns about an unknown one. Without a
  // view, or without that property, the answer is 3: icons and names.
  gint flags = kDefaultViewFlags;
  if (window->view != nullptr &&
      g_object_class_find_property(G_OBJECT_GET_CLASS(window->view), "view-flags") != nullptr)
    g_object_get(window->view, "view-flags", &flags, nullptr);
  return flags;
}

static void sync_flag_toggles(FolvanWindow *window)
{
  static const struct {
    const char *action;
    gint bit;
  } toggles[] = {{"show-icon", kShowIcon},
                 {"show-name", kShowName},
                 {"show-metadata", kShowMetadata},
                 {"show-thumbnail", kShowThumbnail}};
  // Brings the four menu toggles in line with the view. With flags 3, show-icon and show-name end
  // up active and the other two inactive. It runs after each change of "view-flags" and once when
  // a view is created.
  const gint flags = view_flags(window);
  // gtk_toggle_action_set_active emits "toggled", whose handler would compute new flags from
  // toggles that are only half updated; the guard must enclose the whole loop.
  window->toggle_sync = TRUE;
  for (const auto &t : toggles) {
    GtkToggleAction *action =
        GTK_TOGGLE_ACTION(gtk_action_group_get_action(window->action_group, t.action));
    const gboolean on = (flags & t.bit) != 0;
    if (gtk_toggle_action_get_active(action) != on)
      gtk_toggle_action_set_active(action, on);
  }
  window->toggle_sync = FALSE;
}

static void view_notify_flags(GObject *, GParamSpec *, FolvanWindow *window)
{
  sync_flag_toggles(window);
}

static void view_notify_loading(GObject *view, GParamSpec *, FolvanWindow *window)
{
  gboolean loading = FALSE;
  g_object_get(view, "loading", &loading, nullptr);
  GdkWindow *gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // Before the window is realized there is no GdkWindow to carry a cursor, so a loading change
  // that early has no visible effect.
  if (gdk_window == nullptr)
    return;
  GdkCursor *cursor =
      loading ? gdk_cursor_new_for_display(gtk_widget_get_display(GTK_WIDGET(window)), GDK_WATCH)
              : nullptr;
  // A NULL cursor goes back to the one inherited from the parent window, which is how the busy
  // cursor ends. The GdkWindow holds on to what it needs, so the local reference is dropped just
  // after.
  gdk_window_set_cursor(gdk_window, cursor);
  if (cursor != nullptr)
    gdk_cursor_unref(cursor);
}

static void view_change_directory(GObject *, FolvanFile *directory, FolvanWindow *window)
{
  folvan_window_set_current_directory(window, directory);
}

static void side_pane_follow_view(FolvanWindow *window);
static void open_location(FolvanWindow *window, const gchar *initial_text);

static void view_start_open_location(GObject *, const gchar *text, FolvanWindow *window)
{
  open_location(window, text);
}

static void statusbar_follow_view(FolvanWindow *window)
{
  // Called both when a view and when a statusbar is created, since either may come last; with one
  // of the two missing there is nothing to bind yet.
  if (window->statusbar != nullptr && window->view != nullptr)
    qel_binding_new(G_OBJECT(window->view), "statusbar-text", G_OBJECT(window->statusbar), "text");
}

// The radio group's "changed": replace the view by one of the active type.
static void switch_view(FolvanWindow *window)
{
  // Each member of a radio group can report the value of the active one, so asking the first
  // action is enough.
  GtkRadioAction *radio =
      GTK_RADIO_ACTION(gtk_action_group_get_action(window->action_group, kViewKinds[0].action));
  const guint index = guint(gtk_radio_action_get_current_value(radio));
  const GType type = view_type_of(index);

  FilePtr first_visible;
  /* the folder outlives the old view's model: the new view takes it as it stands instead of
   * reading 100,000 files again */
  folvan::FolderPtr shown;
  if (window->view != nullptr && window->current_directory != nullptr)
    shown.reset(folvan_folder_get_for_file(window->current_directory));
  if (window->view != nullptr) {
    // Must be read before the old view is destroyed; the file is the only trace of the scroll
    // position and is handed to the new view at the end.
    first_visible.reset(view_first_visible(window));
    gtk_widget_destroy(window->view);
    window->view = nullptr;
    // GTK would apply pending menu changes in a later idle. Forcing them now settles what the old
    // view left behind before the new view receives the same UI manager.
    gtk_ui_manager_ensure_update(window->ui_manager);
  }
  if (type == G_TYPE_INVALID)
    return;

  window->view = GTK_WIDGET(g_object_new(type, "ui-manager", window->ui_manager, nullptr));
  g_signal_connect(window->view, "notify::loading", G_CALLBACK(view_notify_loading), window);
  g_signal_connect(window->view, "change-directory", G_CALLBACK(view_change_directory), window);
  g_signal_connect(window->view, "notify::view-flags", G_CALLBACK(view_notify_flags), window);
  // Not every view type need have this signal, and connecting to an unknown one makes GLib warn,
  // so it is looked up on the type first.
  if (g_signal_lookup("start-open-location", type) != 0)
    g_signal_connect(window->view, "start-open-location", G_CALLBACK(view_start_open_location),
                     window);

  // A thumbnails view starts with 15 and the others with 3. A value stored for the folder takes
  // precedence: "7" gives icons, names and metadata, while unreadable text such as "abc" gives 3
  // whatever the view type.
  gint flags = g_type_is_a(type, view_type_of(3)) && view_type_of(3) != G_TYPE_INVALID
                   ? kThumbnailViewFlags
                   : kDefaultViewFlags;
  if (window->current_directory != nullptr) {
    const gchar *stored = folvan_file_get_metadata(
        window->current_directory, FOLVAN_METAFILE_KEY_VIEW_FLAGS, nullptr);
    if (stored != nullptr)
      flags = _folvan_window_parse_view_flags(stored, kDefaultViewFlags);
  }
  g_object_set(window->view, "view-flags", flags, nullptr);
  // Called directly because setting a value that the view already has need not cause a
  // notification, and the toggles may still show the flags of the previous view.
  sync_flag_toggles(window);

  // Folder and hidden-files state run from the window to the view; selection and loading state run
  // from the view to the launcher and the throbber. The launcher must therefore exist before the
  // first view, which init sees to.
  qel_binding_new(G_OBJECT(window), "current-directory", G_OBJECT(window->view),
                  "current-directory");
  qel_binding_new(G_OBJECT(window), "show-hidden", G_OBJECT(window->view), "show-hidden");
  qel_binding_new(G_OBJECT(window->view), "selected-files", G_OBJECT(window->launcher),
                  "selected-files");
  if (window->throbber != nullptr)
    qel_binding_new(G_OBJECT(window->view), "loading", G_OBJECT(window->throbber), "animated");
  // Bound both ways because the level can change on either side: through the window's zoom actions
  // or inside the view, as with folvan_view_reset_zoom.
  qel_mutual_binding_new(G_OBJECT(window->view), "zoom-level", G_OBJECT(window), "zoom-level");

  // The view is packed from the end of the box and the location bars from its start, so the bars
  // stay above the view whichever is created first.
  gtk_box_pack_end(GTK_BOX(window->view_box), window->view, TRUE, TRUE, 0);
  gtk_widget_grab_focus(window->view);
  gtk_widget_show(window->view);
  statusbar_follow_view(window);
  side_pane_follow_view(window);
  view_scroll_to(window->view, first_visible.get());

  // The desktop's view, and one that a folder's own setting has led to, must not replace the type
  // that ordinary windows start with.
  if (!window->desktop && !window->view_type_from_folder)
    g_object_set(window->preferences, "last-view", kViewKinds[index].type_name, nullptr);
}

/* ---- titles, zoom and geometry ------------------------------------------------------------- */

static void update_title_and_icon(FolvanWindow *window)
{
  // Needs a current folder: the setter calls this after storing one, and the "changed" handler is
  // connected only while a folder is held. For a folder displayed as Music the untranslated title
  // is "Music - File Manager".
  FolvanFile *dir = window->current_directory;
  CharPtr title(g_strdup_printf("%s - %s", folvan_file_get_display_name(dir), _("File Manager")));
  gtk_window_set_title(GTK_WINDOW(window), title.get());
  GdkPixbuf *icon =
      folvan_icon_factory_load_file_icon_at_size(window->icon_factory, dir,
                                                 FOLVAN_FILE_ICON_STATE_DEFAULT, 48);
  // The window takes its own reference to the icon. NULL is allowed and removes the custom icon,
  // so only the release needs a check.
  gtk_window_set_icon(GTK_WINDOW(window), icon);
  if (icon != nullptr)
    g_object_unref(icon);

  // The trash can's own action: shown in the trash, usable while it holds anything.
  FolvanVfsPath *trash = folvan_vfs_path_get_for_trash();
  const gboolean in_trash = folvan_vfs_path_equal(folvan_file_get_path(dir), trash);
  folvan_vfs_path_unref(trash);
  GtkAction *empty = gtk_action_group_get_action(window->action_group, "empty-trash");
  gtk_action_set_visible(empty, in_trash);
  // Since "changed" on the current folder runs this method again, the entry turns insensitive once
  // the trash reports size zero while it is on display.
  gtk_action_set_sensitive(empty, in_trash && folvan_file_get_size(dir) > 0);
}

static void restore_geometry(FolvanWindow *window)
{
  // Runs twice for an ordinary window: from init, where no folder is known and the preferences
  // give the size, and from the setter for the first folder, whose stored geometry then takes
  // over.
  gint x = 0, y = 0, width = 0, height = 0;
  gboolean from_folder = FALSE;
  if (window->current_directory != nullptr) {
    const gchar *stored =
        folvan_file_get_metadata(window->current_directory, FOLVAN_METAFILE_KEY_GEOMETRY, "");
    from_folder = _folvan_window_parse_geometry(stored, &x, &y, &width, &height);
  }
  if (!from_folder)
    g_object_get(window->preferences, "last-window-width", &width, "last-window-height", &height,
                 nullptr);
  // gtk_window_resize accepts only positive sizes, so a zero from the preferences becomes 1.
  gtk_window_resize(GTK_WINDOW(window), MAX(width, 1), MAX(height, 1));
  // Only a folder's geometry carries a position. With the general size the placement is left to
  // the window manager.
  if (from_folder)
    gtk_window_move(GTK_WINDOW(window), x, y);
}

static gboolean geometry_timer(gpointer data)
{
  // GLib runs timeouts without the GDK lock, so the callback takes it before touching widgets and
  // releases it at the end.
  gdk_threads_enter();
  FolvanWindow *window = FOLVAN_WINDOW(data);
  // Cleared first because the source ends with this call; a stale id would make configure_event or
  // dispose remove a source that no longer exists.
  window->geometry_timer_id = 0;
  gboolean remember = FALSE;
  g_object_get(window->preferences, "misc-remember-geometry", &remember, nullptr);
  // A folder with a geometry of its own does not feed the general size; otherwise a window opened
  // at that special size would set the size of later ones.
  const gboolean folder_has_own =
      window->current_directory != nullptr &&
      *folvan_file_get_metadata(window->current_directory, FOLVAN_METAFILE_KEY_GEOMETRY, "") !=
          '\0';
  GdkWindow *gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // A maximized or fullscreen size is not one to restore as a normal window, and a hidden or
  // unrealized window has no size worth keeping.
  if (remember && !folder_has_own && gtk_widget_get_visible(GTK_WIDGET(window)) &&
      gdk_window != nullptr &&
      (gdk_window_get_state(gdk_window) &
       (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) == 0) {
    gint width, height;
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    g_object_set(window->preferences, "last-window-width", width, "last-window-height", height,
                 nullptr);
  }
  gdk_threads_leave();
  return G_SOURCE_REMOVE;
}

static gboolean folvan_window_configure_event(GtkWidget *widget, GdkEventConfigure *event)
{
  FolvanWindow *window = FOLVAN_WINDOW(widget);
  // The allocation still holds the old size here, so this must come before the parent's handler. A
  // mere move leaves both numbers equal and starts no timer.
  if (!window->desktop &&
      (widget->allocation.width != event->width || widget->allocation.height != event->height)) {
    // Each resize restarts the delay, so dragging a border through a hundred sizes leads to one
    // save, a second after the last of them.
    if (window->geometry_timer_id != 0)
      g_source_remove(window->geometry_timer_id);
    window->geometry_timer_id = 0;
    if (gtk_widget_get_visible(widget))
      window->geometry_timer_id =
          g_timeout_add_full(kGeometryPriority, kGeometryDelay, geometry_timer, window, nullptr);
  }
  return GTK_WIDGET_CLASS(folvan_window_parent_class)->configure_event(widget, event);
}

/* ---- opening folders ----------------------------------------------------------------------- */

// A folder opened from a menu: here, or in a window of its own with "always-new-window".
static void open_folder(FolvanWindow *window, FolvanFile *folder)
{
  if (folvan_preferences_get_boolean("always-new-window")) {
    FolvanApplication *application = folvan_application_get();
    folvan_application_open_window(application, folder, gtk_widget_get_screen(GTK_WIDGET(window)));
    g_object_unref(application);
  } else {
    folvan_window_set_current_directory(window, folder);
  }
}

static void open_parent(FolvanWindow *window, gboolean here)
{
  // With here set the parent replaces the folder in this window whatever the preference says;
  // otherwise open_folder decides. A missing current folder and a folder without a parent both end
  // in the same error dialog.
  ErrorPtr error;
  FilePtr parent;
  if (window->current_directory != nullptr)
    parent.reset(folvan_file_get_parent(window->current_directory, error.out()));
  if (!parent) {
    folvan_dialogs_show_error(window, error.get(), _("Failed to open parent folder"));
    return;
  }
  if (here)
    folvan_window_set_current_directory(window, parent.get());
  else
    open_folder(window, parent.get());
}

static void open_home(FolvanWindow *window)
{
  FolvanVfsPath *home = folvan_vfs_path_get_for_home();
  ErrorPtr error;
  FilePtr file(folvan_file_get_for_path(home, error.out()));
  folvan_vfs_path_unref(home);
  if (!file) {
    folvan_dialogs_show_error(window, error.get(), _("Failed to open the home folder"));
    return;
  }
  open_folder(window, file.get());
}

// The file object may be older than the disk (a folder from the history deleted since): a
// local folder is checked on disk before the window takes it.
static gboolean folder_is_usable(FolvanFile *folder)
{
  if (folvan_file_is_destroyed(folder) || !folvan_file_is_directory(folder))
    return FALSE;
  FolvanVfsPath *path = folvan_file_get_path(folder);
  // Paths of other schemes, such as the trash, are not tested with g_file_test; for them the
  // answer of the file object is final.
  if (folvan_vfs_path_get_scheme(path) != FOLVAN_VFS_PATH_SCHEME_FILE)
    return TRUE;
  CharPtr name(folvan_vfs_path_dup_string(path));
  return g_file_test(name.get(), G_FILE_TEST_IS_DIR);
}

// When the folder shown is deleted, the nearest ancestor that still is a folder takes over.
static void current_directory_destroyed(FolvanFile *directory, FolvanWindow *window)
{
  // An own reference is taken because the walk replaces and releases its file at each step. If
  // /a/b/c vanishes together with /a/b, the first parent fails the disk test and /a is shown.
  FilePtr ancestor(FOLVAN_FILE(g_object_ref(directory)));
  for (;;) {
    FilePtr parent(folvan_file_get_parent(ancestor.get(), nullptr));
    if (!parent)
      break;
    ancestor = std::move(parent);
    if (folder_is_usable(ancestor.get())) {
      folvan_window_set_current_directory(window, ancestor.get());
      return;
    }
  }
  // Reached when no ancestor is usable: the window then has no folder, and the actions that need
  // one turn insensitive.
  folvan_window_set_current_directory(window, nullptr);
}

static void current_directory_changed(FolvanFile *, FolvanWindow *window)
{
  update_title_and_icon(window);
}

static void history_change_directory(FolvanHistory *history, FolvanFile *directory,
                                     FolvanWindow *window)
{
  folvan_window_set_current_directory(window, directory);
  // A folder the window refused (deleted since) must not stay the history's current one.
  if (window->current_directory != nullptr &&
      folvan_navigator_get_current_directory(FOLVAN_NAVIGATOR(history)) != window->current_directory)
    folvan_navigator_set_current_directory(FOLVAN_NAVIGATOR(history), window->current_directory);
}

/* ---- actions ------------------------------------------------------------------------------- */

static void action_open_new_window(GtkAction *, FolvanWindow *window)
{
  if (window->current_directory == nullptr)
    return;
  FolvanApplication *application = folvan_application_get();
  GtkWidget *new_window = folvan_application_open_window(
      application, window->current_directory, gtk_widget_get_screen(GTK_WIDGET(window)));
  g_object_unref(application);
  // The new window starts at the same place as this one. Its view keeps the request while the
  // folder is still loading.
  FilePtr first(view_first_visible(window));
  if (new_window != nullptr && first)
    view_scroll_to(FOLVAN_WINDOW(new_window)->view, first.get());
}

static void action_empty_trash(GtkAction *, FolvanWindow *window)
{
  FolvanApplication *application = folvan_application_get();
  folvan_application_empty_trash(application, window);
  g_object_unref(application);
}

static void action_close_all_windows(GtkAction *, FolvanWindow *)
{
  FolvanApplication *application = folvan_application_get();
  GList *windows = folvan_application_get_folder_windows(application);
  for (GList *lp = windows; lp != nullptr; lp = lp->next)
    gtk_widget_destroy(GTK_WIDGET(lp->data));
  g_list_free(windows);
  g_object_unref(application);
}

static void action_close(GtkAction *, FolvanWindow *window)
{
  gtk_widget_destroy(GTK_WIDGET(window));
}

static gboolean emit_bool(FolvanWindow *window, guint signal)
{
  // Menu entries emit the same signals as the key bindings, so F5 and the Reload entry reach one
  // handler. FALSE stays as the result when nobody handled the signal.
  gboolean result = FALSE;
  g_signal_emit(window, signals[signal], 0, &result);
  return result;
}

static void action_reload(GtkAction *, FolvanWindow *window) { emit_bool(window, SIGNAL_RELOAD); }
static void action_zoom_in(GtkAction *, FolvanWindow *window) { emit_bool(window, SIGNAL_ZOOM_IN); }
static void action_zoom_out(GtkAction *, FolvanWindow *window) { emit_bool(window, SIGNAL_ZOOM_OUT); }
static void action_zoom_reset(GtkAction *, FolvanWindow *window)
{
  emit_bool(window, SIGNAL_ZOOM_RESET);
}
static void action_open_parent(GtkAction *, FolvanWindow *window) { emit_bool(window, SIGNAL_GO_UP); }
// Goes past the "go-up" signal, whose default handler honours "always-new-window", because this
// entry promises the same window.
static void action_open_parent_here(GtkAction *, FolvanWindow *window) { open_parent(window, TRUE); }
static void action_open_home(GtkAction *, FolvanWindow *window) { open_home(window); }

static void action_save_folder_settings(GtkAction *, FolvanWindow *window)
{
  folvan_window_save_folder_settings(window, FALSE);
}

static void action_save_folder_settings_recursively(GtkAction *, FolvanWindow *window)
{
  folvan_window_save_folder_settings(window, TRUE);
}

static const SpecialFolder *special_folder_of(GtkAction *action)
{
  // The action's name is the key into the table; that lets one handler serve all special folders
  // without data of its own on each action.
  for (const auto &s : kSpecialFolders)
    if (strcmp(gtk_action_get_name(action), s.action) == 0)
      return &s;
  return nullptr;
}

static void show_about_templates(FolvanWindow *window)
{
  GtkWidget *dialog = gtk_dialog_new_with_buttons(
      _("About Templates"), GTK_WINDOW(window),
      GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_NO_SEPARATOR),
      GTK_STOCK_OK, GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget *hbox = gtk_hbox_new(FALSE, 6);
  gtk_container_set_border_width(GTK_CONTAINER(hbox), 8);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), hbox, TRUE, TRUE, 0);
  GtkWidget *image = gtk_image_new_from_stock(GTK_STOCK_DIALOG_INFO, GTK_ICON_SIZE_DIALOG);
  gtk_misc_set_alignment(GTK_MISC(image), 0.5f, 0.0f);
  gtk_box_pack_start(GTK_BOX(hbox), image, FALSE, FALSE, 0);
  GtkWidget *vbox = gtk_vbox_new(FALSE, 18);
  gtk_box_pack_start(GTK_BOX(hbox), vbox, TRUE, TRUE, 0);

  GtkWidget *label = gtk_label_new(
      _("All files in this folder will appear in the \"Create Document\" menu."));
  PangoAttrList *attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  pango_attr_list_insert(attrs, pango_attr_scale_new(1.2));
  gtk_label_set_attributes(GTK_LABEL(label), attrs);
  pango_attr_list_unref(attrs);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);

  label = gtk_label_new(
      _("If you frequently create certain kinds  of documents, make a copy of one and put it in "
        "this folder. Folvan will add an entry for this document in the \"Create Document\" "
        "menu.\n\nYou can then select the entry from the \"Create Document\" menu and a copy of "
        "the document will be created in the directory you are viewing."));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_box_pack_start(GTK_BOX(vbox), label, TRUE, TRUE, 0);

  GtkWidget *button = gtk_check_button_new_with_mnemonic(_("Do _not display this message again"));
  // The negation makes a ticked box mean that the note is not shown. The preference follows the
  // box while the dialog is open, so no response code has to be examined afterwards.
  qel_mutual_binding_new_with_negation(G_OBJECT(window->preferences), "misc-show-about-templates",
                                       G_OBJECT(button), "active");
  gtk_box_pack_start(GTK_BOX(vbox), button, FALSE, FALSE, 0);
  gtk_widget_show_all(hbox);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

static void action_open_special_folder(GtkAction *action, FolvanWindow *window)
{
  const SpecialFolder *special = special_folder_of(action);
  if (special == nullptr)
    return;
  CharPtr folder(g_build_filename(g_get_home_dir(), special->name, nullptr));
  ErrorPtr error;
  // A missing folder is created with mode 0755, so others may enter and read it. Something that
  // exists but is no directory passes this test and is refused later, when a window is asked to
  // show it.
  if (!g_file_test(folder.get(), G_FILE_TEST_EXISTS) &&
      pexa_mkdirhier(folder.get(), 0755, error.out()) == FALSE) {
    folvan_dialogs_show_error(window, error.get(), _("Failed to open folder \"%s\""), special->name);
    return;
  }
  FolvanVfsPath *path = folvan_vfs_path_new(folder.get(), error.out());
  // One error holder serves both steps: if the path cannot be built, no file is asked for and the
  // dialog below shows the error of the first step.
  FilePtr file(path != nullptr ? folvan_file_get_for_path(path, error.out()) : nullptr);
  if (path != nullptr)
    folvan_vfs_path_unref(path);
  if (!file) {
    folvan_dialogs_show_error(window, error.get(), _("Failed to open folder \"%s\""), special->name);
    return;
  }
  open_folder(window, file.get());
  gboolean show_about = FALSE;
  g_object_get(window->preferences, "misc-show-about-templates", &show_about, nullptr);
  // The note comes after the folder has been opened, and returns each time until the preference is
  // switched off in the dialog.
  if (strcmp(special->name, "Templates") == 0 && show_about)
    show_about_templates(window);
}

static void action_open_trash(GtkAction *, FolvanWindow *window)
{
  FolvanVfsPath *trash = folvan_vfs_path_get_for_trash();
  ErrorPtr error;
  FilePtr file(folvan_file_get_for_path(trash, error.out()));
  folvan_vfs_path_unref(trash);
  if (!file) {
    folvan_dialogs_show_error(window, error.get(),
                              _("Failed to display the contents of the trash can"));
    return;
  }
  open_folder(window, file.get());
}

static void action_contents(GtkAction *, FolvanWindow *window)
{
  folvan_dialogs_show_help(window, nullptr, nullptr);
}

/* The dialog belongs to the application's windows, so it keeps the program running while the
 * window that opened it goes. */
static void action_preferences(GtkAction *, FolvanWindow *window)
{
  GtkWidget *dialog = folvan_preferences_dialog_new(GTK_WINDOW(window));
  gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window));
  folvan::ObjectPtr<FolvanApplication> application(folvan_application_get());
  folvan_application_take_window(application.get(), GTK_WINDOW(dialog));
  gtk_widget_show(dialog);
}

static void action_about(GtkAction *, FolvanWindow *window)
{
  folvan_dialogs_show_about(GTK_WINDOW(window), "Quintrel", "%s",
                            _("Quintrel is a fast and easy to use file manager\nforked from Folvan."));
}

static void action_show_hidden(GtkToggleAction *, FolvanWindow *window)
{
  // The toggle action is itself the store of the hidden-files state, and
  // folvan_window_get_show_hidden reads it. All that is left to do is tell the bindings, which
  // pass it to the view, the side pane and the preference.
  g_object_notify_by_pspec(G_OBJECT(window), props[PROP_SHOW_HIDDEN]);
}

static void action_view_statusbar(GtkToggleAction *action, FolvanWindow *window)
{
  const gboolean active = gtk_toggle_action_get_active(action);
  // Comparing with the field makes repeated calls harmless: a statusbar is created only when there
  // is none and destroyed only when there is one.
  if (active && window->statusbar == nullptr) {
    window->statusbar = folvan_statusbar_new();
    gtk_table_attach(GTK_TABLE(window->table), window->statusbar, 0, 1, 5, 6,
                     GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
    gtk_widget_show(window->statusbar);
    // Needed when a statusbar is opened over an existing view. During construction there is no
    // view yet, and switch_view makes the binding later.
    statusbar_follow_view(window);
  } else if (!active && window->statusbar != nullptr) {
    gtk_widget_destroy(window->statusbar);
    // The tooltip handlers and statusbar_follow_view rely on NULL meaning that there is no
    // statusbar.
    window->statusbar = nullptr;
  }
  g_object_set(window->preferences, "last-statusbar-visible", active, nullptr);
}

static void update_location_selectors(FolvanWindow *window);

static void action_view_toolbar(GtkToggleAction *action, FolvanWindow *window)
{
  // The preference has to be written first, since update_location_selectors reads it back instead
  // of taking the new state as an argument.
  folvan_preferences_set_boolean("show-toolbar", gtk_toggle_action_get_active(action));
  update_location_selectors(window);
}

static void action_show_flag(GtkToggleAction *action, FolvanWindow *window)
{
  if (window->toggle_sync)
    return;
  const gchar *name = gtk_action_get_name(GTK_ACTION(action));
  // One handler serves all four toggles; show-icon is the case that no comparison below catches.
  gint bit = kShowIcon;
  if (strcmp(name, "show-name") == 0)
    bit = kShowName;
  else if (strcmp(name, "show-metadata") == 0)
    bit = kShowMetadata;
  else if (strcmp(name, "show-thumbnail") == 0)
    bit = kShowThumbnail;
  // Starting from 3, switching names off gives 3 & ~2 = 1. Switching icons off as well would give
  // 0, so that click is undone and the flags stay at 1.
  const gint old_flags = view_flags(window);
  const gint flags = gtk_toggle_action_get_active(action) ? (old_flags | bit) : (old_flags & ~bit);
  // Icons and names cannot both go: the toggle that would hide the last one comes back on.
  if ((bit == kShowIcon || bit == kShowName) && (flags & (kShowIcon | kShowName)) == 0) {
    window->toggle_sync = TRUE;
    gtk_toggle_action_set_active(action, TRUE);
    window->toggle_sync = FALSE;
    return;
  }
  // The menu needs no update here: the view's notification runs sync_flag_toggles.
  if (flags != old_flags && window->view != nullptr)
    g_object_set(window->view, "view-flags", flags, nullptr);
}

static void view_radio_changed(GtkRadioAction *, GtkRadioAction *, FolvanWindow *window)
{
  switch_view(window);
}

#define CB(f) G_CALLBACK(f)

// Entries without a callback are either menu titles or get their handlers later, in
// setup_location_selectors and setup_side_panes. An accelerator of nullptr lets GTK use the one of
// the stock item, while an empty string means none at all; changing one into the other can bring a
// stock shortcut back. N_ only marks the texts, and the group's translation domain translates
// them.
static const GtkActionEntry kActionEntries[] = {
    {"file-menu", nullptr, N_("_File"), nullptr, nullptr, nullptr},
    {"open-new-window", nullptr, N_("Open New _Window"), "<control>N",
     N_("Open a new Folvan window for the displayed location"), CB(action_open_new_window)},
    {"sendto-menu", nullptr, N_("_Send To"), nullptr, nullptr, nullptr},
    {"empty-trash", nullptr, N_("_Empty Trash"), nullptr,
     N_("Delete all files and folders in the Trash"), CB(action_empty_trash)},
    {"close-all-windows", nullptr, N_("Close _All Windows"), "<control><shift>W",
     N_("Close all Folvan windows"), CB(action_close_all_windows)},
    {"close", GTK_STOCK_CLOSE, N_("_Close"), "", N_("Close this window"),
     CB(action_close)},
    {"edit-menu", nullptr, N_("_Edit"), nullptr, nullptr, nullptr},
    {"preferences", GTK_STOCK_PREFERENCES, N_("Pr_eferences..."), nullptr,
     N_("Edit Folvans Preferences"), CB(action_preferences)},
    {"view-menu", nullptr, N_("_View"), nullptr, nullptr, nullptr},
    {"reload", GTK_STOCK_REFRESH, N_("_Reload"), "<control>R", N_("Reload the current folder"),
     CB(action_reload)},
    {"save-folder-settings", GTK_STOCK_SAVE, N_("_Save folder settings"), "",
     N_("Save view mode settings bound to this folder URI"), CB(action_save_folder_settings)},
    {"save-folder-settings-recursively", GTK_STOCK_SAVE, N_("Save folder settings recursively"), "",
     N_("Save view mode settings bound to this folder URI and all sub-URIs"),
     CB(action_save_folder_settings_recursively)},
    {"view-location-selector-menu", nullptr, N_("_Location Selector"), nullptr, nullptr, nullptr},
    {"view-side-pane-menu", nullptr, N_("_Side Pane"), nullptr, nullptr, nullptr},
    {"zoom-in", GTK_STOCK_ZOOM_IN, N_("Zoom I_n"), "<control>plus",
     N_("Show the contents in more detail"), CB(action_zoom_in)},
    {"zoom-out", GTK_STOCK_ZOOM_OUT, N_("Zoom _Out"), "<control>minus",
     N_("Show the contents in less detail"), CB(action_zoom_out)},
    {"zoom-reset", GTK_STOCK_ZOOM_100, N_("Normal Si_ze"), "<control>equal",
     N_("Show the contents at the normal size"), CB(action_zoom_reset)},
    {"go-menu", nullptr, N_("_Go"), nullptr, nullptr, nullptr},
    {"open-parent", GTK_STOCK_GO_UP, N_("Open _Parent"), "<alt>Up", N_("Open the parent folder"),
     CB(action_open_parent)},
    {"open-parent-in-same-window", GTK_STOCK_GO_UP, N_("Open _parent in same window"), nullptr,
     nullptr, CB(action_open_parent_here)},
    {"open-home", "folvan-home", N_("_Home"), "<alt>Home", N_("Go to the home folder"),
     CB(action_open_home)},
    {"open-desktop", "folvan-desktop", N_("Desktop"), nullptr, N_("Go to the desktop folder"),
     CB(action_open_special_folder)},
    {"open-documents", "folvan-documents", N_("Documents"), nullptr,
     N_("Go to the documents folder"), CB(action_open_special_folder)},
    {"open-downloads", "folvan-downloads", N_("Downloads"), nullptr,
     N_("Go to the downloads folder"), CB(action_open_special_folder)},
    {"open-music", "folvan-music", N_("Music"), nullptr, N_("Go to the music folder"),
     CB(action_open_special_folder)},
    {"open-pictures", "folvan-pictures", N_("Pictures"), nullptr, N_("Go to the pictures folder"),
     CB(action_open_special_folder)},
    {"open-videos", "folvan-videos", N_("Videos"), nullptr, N_("Go to the videos folder"),
     CB(action_open_special_folder)},
    {"open-public", "folvan-public", N_("Public"), nullptr, N_("Go to the public folder"),
     CB(action_open_special_folder)},
    {"open-templates", "folvan-templates", N_("T_emplates"), nullptr,
     N_("Go to the templates folder"), CB(action_open_special_folder)},
    {"open-location", nullptr, N_("_Open Location..."), "<control>L",
     N_("Specify a location to open"), nullptr},
    {"add-bookmark", GTK_STOCK_ADD, N_("A_dd bookmark"), "<control>D",
     N_("Add current directory to bookmarks"), nullptr},
    {"bookmark-context-menu", nullptr, N_("Bookmark Context Menu"), nullptr, nullptr, nullptr},
    {"remove-this-bookmark", GTK_STOCK_REMOVE, N_("_Remove this bookmark"), "",
     N_("Remove the selected bookmark"), nullptr},
    {"rename-this-bookmark", GTK_STOCK_EDIT, N_("Re_name this bookmark"), "",
     N_("Rename the selected bookmark"), nullptr},
    {"help-menu", nullptr, N_("_Help"), nullptr, nullptr, nullptr},
    {"contents", GTK_STOCK_HELP, N_("_Contents"), "F1", N_("Display Folvan user manual"),
     CB(action_contents)},
    {"about", GTK_STOCK_ABOUT, N_("_About"), nullptr, N_("Display information about Folvan"),
     CB(action_about)},
};

// The entries with a missing callback get theirs during setup, just before their saved state is
// applied. The FALSE starting values matter: "toggled" is emitted only on a real change, and
// activating a saved entry is what builds the statusbar or side pane. Icons and names start
// active, in line with the default flags.
static const GtkToggleActionEntry kToggleEntries[] = {
    {"show-hidden", nullptr, N_("Show _Hidden Files"), "<control>H",
     N_("Toggles the display of hidden files in the current window"), CB(action_show_hidden),
     FALSE},
    {"view-location-selector-pathbar", nullptr, N_("_Pathbar Style"), nullptr,
     N_("Modern approach with buttons that correspond to folders"), nullptr, FALSE},
    {"view-location-selector-toolbar", nullptr, N_("_URL Style"), nullptr,
     N_("Traditional approach with location bar and navigation buttons"), nullptr, FALSE},
    {"view-side-pane-shortcuts", nullptr, N_("_Shortcuts"), "<control>B",
     N_("Toggles the visibility of the shortcuts pane"), nullptr, FALSE},
    {"view-side-pane-tree", nullptr, N_("_Tree"), "<control>T",
     N_("Toggles the visibility of the tree pane"), nullptr, FALSE},
    {"view-statusbar", nullptr, N_("St_atusbar"), nullptr,
     N_("Change the visibility of this window's statusbar"), CB(action_view_statusbar), FALSE},
    {"view-toolbar", nullptr, N_("_Toolbar"), nullptr, N_("Show the toolbar in this window"),
     CB(action_view_toolbar), FALSE},
    {"show-icon", nullptr, N_("Show icons"), nullptr, N_("Show icons in view"),
     CB(action_show_flag), TRUE},
    {"show-name", nullptr, N_("Show file names"), nullptr, N_("Show file names in view"),
     CB(action_show_flag), TRUE},
    {"show-thumbnail", nullptr, N_("Show image thumbnails"), nullptr,
     N_("Show file thumbnails in view"), CB(action_show_flag), FALSE},
    {"show-metadata", nullptr, N_("Show image metadata"), nullptr,
     N_("Show file and image sizes in view"), CB(action_show_flag), FALSE},
};

// The last number of each entry is its index in kViewKinds and the case in view_type_of. Init adds
// the entries one at a time to control sensitivity and accelerators.
static const GtkRadioActionEntry kViewEntries[] = {
    {"view-as-icons", nullptr, N_("View as _Icons"), "<control><alt>i",
     N_("Display folder content in an icon view"), 0},
    {"view-as-detailed-list", nullptr, N_("View as _Detailed List"), "<control><alt>d",
     N_("Display folder content in a detailed list view"), 1},
    {"view-as-compact-list", nullptr, N_("View as _Compact List"), "<control><alt>l",
     N_("Display folder content in a compact list view"), 2},
    {"view-as-thumbnails", nullptr, N_("View as _Thumbnails"), "<control><alt>t",
     N_("Display folder content with one thumbnail for each file"), 3},
};

/* ---- location selectors ------------------------------------------------------------------ */

static void location_bar_change_directory(GObject *, FolvanFile *directory, FolvanWindow *window)
{
  folvan_window_set_current_directory(window, directory);
}

// The folder's own menu, which only the views have.
static void location_bar_popup_folder_menu(GObject *, FolvanWindow *window)
{
  // Without a view, or with one that is no navigator, the request is dropped.
  if (window->view != nullptr && FOLVAN_IS_NAVIGATOR(window->view))
    folvan_navigator_popup_folder_menu(FOLVAN_NAVIGATOR(window->view));
}

static void location_bar_destroyed(GtkWidget *bar, FolvanWindow *window)
{
  // Clears the slot whatever caused the destruction, so open_location never offers text to a dead
  // bar. The loop variable is a reference to the pointer because the slot itself must change.
  for (GtkWidget *&slot : window->location_bars)
    if (slot == bar)
      slot = nullptr;
}

// Rebuilds the toolbar and both selectors from the three preferences: the typed location goes
// into the toolbar when it is shown, else the path buttons; a selector left over sits above
// the view.
static void update_location_selectors(FolvanWindow *window)
{
  // Everything is rebuilt from the preferences on each call, so several calls in a row, as during
  // construction, end in the same layout.
  const gboolean toolbar = folvan_preferences_get_boolean("show-toolbar");
  const gboolean wanted[2] = {folvan_preferences_get_boolean("show-buttons-location-bar"),
                              folvan_preferences_get_boolean("show-entry-location-bar")};
  // The slot that goes into the toolbar: 1 for the typed location, 0 for the path buttons, -1 for
  // neither. With the toolbar and both selectors wanted it is 1, and the buttons go above the
  // view.
  const gint in_toolbar = !toolbar ? -1 : wanted[1] ? 1 : wanted[0] ? 0 : -1;

  if (window->location_toolbar != nullptr) {
    // Only taken out of the table, not destroyed: the UI manager owns the toolbar and is asked for
    // it again below.
    gtk_container_remove(GTK_CONTAINER(window->table), window->location_toolbar);
    window->location_toolbar = nullptr;
  }
  // The "destroy" handler sets each slot to NULL as its bar goes, so no clearing is needed here.
  for (GtkWidget *bar : window->location_bars)
    if (bar != nullptr)
      gtk_widget_destroy(bar);
  if (toolbar)
    window->location_toolbar = gtk_ui_manager_get_widget(window->ui_manager, "/location-toolbar");

  const GType types[2] = {FOLVAN_TYPE_LOCATION_BUTTONS, FOLVAN_TYPE_LOCATION_ENTRY};
  for (gint i = 0; i < 2; ++i) {
    if (!wanted[i])
      continue;
    GtkWidget *bar = GTK_WIDGET(g_object_new(types[i], "ui-manager", window->ui_manager, nullptr));
    window->location_bars[i] = bar;
    g_signal_connect(bar, "destroy", G_CALLBACK(location_bar_destroyed), window);
    qel_binding_new(G_OBJECT(window), "current-directory", G_OBJECT(bar), "current-directory");
    g_signal_connect(bar, "change-directory", G_CALLBACK(location_bar_change_directory), window);
    g_signal_connect(bar, "popup-folder-menu", G_CALLBACK(location_bar_popup_folder_menu),
                     window);
    // Gives a bar created later the folder that is already on show, without waiting for the next
    // change. During construction there is none yet.
    if (window->current_directory != nullptr)
      folvan_navigator_set_current_directory(FOLVAN_NAVIGATOR(bar), window->current_directory);
    if (i == in_toolbar) {
      // in_toolbar is 0 or 1 only when the toolbar is wanted, so location_toolbar was fetched just
      // above.
      GtkToolbar *bar_toolbar = GTK_TOOLBAR(window->location_toolbar);
      GtkToolItem *separator = gtk_separator_tool_item_new();
      GtkToolItem *item = gtk_tool_item_new();
      gtk_tool_item_set_expand(item, TRUE);
      gtk_container_add(GTK_CONTAINER(item), bar);
      gtk_toolbar_insert(bar_toolbar, separator, -1);
      gtk_toolbar_insert(bar_toolbar, item, -1);
      // The toolbar outlives the bar, so the separator and the tool item must go together with it,
      // or each rebuild would leave another pair behind. Connecting through the object drops the
      // handler if the separator or item dies first.
      g_signal_connect_object(bar, "destroy", G_CALLBACK(gtk_widget_destroy), separator,
                              G_CONNECT_SWAPPED);
      g_signal_connect_object(bar, "destroy", G_CALLBACK(gtk_widget_destroy), item,
                              G_CONNECT_SWAPPED);
      gtk_widget_show_all(GTK_WIDGET(separator));
      gtk_widget_show(GTK_WIDGET(item));
    } else {
      gtk_box_pack_start(GTK_BOX(window->view_box), bar, FALSE, FALSE, 0);
    }
    gtk_widget_show(bar);
  }
  if (window->location_toolbar != nullptr) {
    // Row 1 lies between the menubar in row 0 and the paned area in row 4. The toolbar is attached
    // after it has been filled.
    gtk_table_attach(GTK_TABLE(window->table), window->location_toolbar, 0, 1, 1, 2,
                     GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
    gtk_widget_show(window->location_toolbar);
  }
}

static void action_location_selector(GtkToggleAction *action, FolvanWindow *window)
{
  // Both selector toggles share this handler, and the action's name tells which preference to
  // write. The write comes first because the rebuild reads the preferences.
  const gboolean buttons =
      strcmp(gtk_action_get_name(GTK_ACTION(action)), "view-location-selector-pathbar") == 0;
  folvan_preferences_set_boolean(buttons ? "show-buttons-location-bar" : "show-entry-location-bar",
                                 gtk_toggle_action_get_active(action));
  update_location_selectors(window);
}

// The path buttons, then the typed location, may take the text; else the dialog asks for it.
static void open_location(FolvanWindow *window, const gchar *initial_text)
{
  // The slots are tried in order, and the first bar that accepts the focus ends the search. NULL
  // text means a plain request to type a location.
  for (GtkWidget *bar : window->location_bars)
    if (bar != nullptr && folvan_location_bar_accept_focus(FOLVAN_LOCATION_BAR(bar), initial_text))
      return;
  GtkWidget *dialog = folvan_location_dialog_new();
  gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(window));
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  FolvanLocationDialog *location = FOLVAN_LOCATION_DIALOG(dialog);
  folvan_location_dialog_set_selected_file(location, window->current_directory);
  if (initial_text != nullptr) {
    GtkWidget *entry = folvan_location_dialog_get_entry(location);
    // Focusing an entry selects its content, so the text is set afterwards and the cursor placed
    // at its end; with initial text "/" the next key then continues the path instead of replacing
    // it.
    gtk_widget_show(dialog);
    gtk_widget_grab_focus(entry);
    gtk_entry_set_text(GTK_ENTRY(entry), initial_text);
    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
  }
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The reference keeps the chosen file alive through the folder change or the launch, whatever
    // happens to the dialog's own.
    FilePtr file = folvan::ref_object(folvan_location_dialog_get_selected_file(location));
    if (file && folvan_file_is_directory(file.get())) {
      folvan_window_set_current_directory(window, file.get());
    } else if (file) {
      // Takes the modal dialog off the screen before the file is launched and before an error
      // message may follow; it is destroyed at the end in either case.
      gtk_widget_hide(dialog);
      ErrorPtr error;
      if (!folvan_file_launch(file.get(), window, error.out()))
        folvan_dialogs_show_error(window, error.get(), _("Failed to launch \"%s\""),
                                  folvan_file_get_display_name(file.get()));
    }
  }
  gtk_widget_destroy(dialog);
}

static void action_open_location(GtkAction *, FolvanWindow *window)
{
  open_location(window, nullptr);
}

static void setup_location_selectors(FolvanWindow *window)
{
  GtkActionGroup *group = window->action_group;
  // The handlers are connected before the saved states are applied. Setting a toggle that starts
  // inactive to TRUE then runs action_location_selector, which builds the bars; a saved FALSE
  // changes nothing and runs nothing.
  g_signal_connect(gtk_action_group_get_action(group, "open-location"), "activate",
                   G_CALLBACK(action_open_location), window);
  static const struct {
    const char *action;
    const char *preference;
  } kSelectors[] = {{"view-location-selector-pathbar", "show-buttons-location-bar"},
                    {"view-location-selector-toolbar", "show-entry-location-bar"}};
  for (const auto &selector : kSelectors) {
    GtkAction *action = gtk_action_group_get_action(group, selector.action);
    g_signal_connect(action, "toggled", G_CALLBACK(action_location_selector), window);
    gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(action),
                                 folvan_preferences_get_boolean(selector.preference));
  }
}

/* ---- menu tooltips ------------------------------------------------------------------------- */

static void menu_item_selected(GtkWidget *item, FolvanWindow *window)
{
  GtkAction *action = gtk_activatable_get_related_action(GTK_ACTIVATABLE(item));
  // Items without an action have no tooltip to show, and a window without a statusbar has nowhere
  // to show it.
  if (action == nullptr || window->statusbar == nullptr)
    return;
  CharPtr tooltip;
  g_object_get(action, "tooltip", tooltip.out(), nullptr);
  if (!tooltip)
    return;
  GtkStatusbar *bar = GTK_STATUSBAR(window->statusbar);
  // The context id keeps menu tooltips apart from other statusbar messages. menu_item_deselected
  // has to use the same text to remove what is pushed here.
  gtk_statusbar_push(bar, gtk_statusbar_get_context_id(bar, "Menu tooltip"), tooltip.get());
}

static void menu_item_deselected(GtkWidget *, FolvanWindow *window)
{
  if (window->statusbar == nullptr)
    return;
  GtkStatusbar *bar = GTK_STATUSBAR(window->statusbar);
  // Popping a context that holds nothing has no effect, so an item that pushed nothing needs no
  // record of that.
  gtk_statusbar_pop(bar, gtk_statusbar_get_context_id(bar, "Menu tooltip"));
}

static void connect_proxy(GtkUIManager *, GtkAction *, GtkWidget *proxy, FolvanWindow *window)
{
  // The UI manager reports toolbar buttons here as well; only menu items have the "select" and
  // "deselect" signals.
  if (!GTK_IS_MENU_ITEM(proxy))
    return;
  g_signal_connect(proxy, "select", G_CALLBACK(menu_item_selected), window);
  g_signal_connect(proxy, "deselect", G_CALLBACK(menu_item_deselected), window);
}

static void disconnect_proxy(GtkUIManager *, GtkAction *, GtkWidget *proxy, FolvanWindow *window)
{
  if (!GTK_IS_MENU_ITEM(proxy))
    return;
  // The handlers hold a bare window pointer, so a menu item taken off its action must not keep
  // them.
  g_signal_handlers_disconnect_by_func(proxy, (gpointer)menu_item_selected, window);
  g_signal_handlers_disconnect_by_func(proxy, (gpointer)menu_item_deselected, window);
}

/* ---- class --------------------------------------------------------------------------------- */

static gboolean folvan_window_real_back(FolvanWindow *window)
{
  // The "back" action stands in none of the tables here; the history is given the action group. If
  // the lookup finds nothing, FALSE tells the emission that the request was not handled.
  GtkAction *back = gtk_action_group_get_action(window->action_group, "back");
  if (back == nullptr)
    return FALSE;
  gtk_action_activate(back);
  return TRUE;
}

static gboolean folvan_window_real_reload(FolvanWindow *window)
{
  if (window->view != nullptr) {
    folvan_view_reload(FOLVAN_VIEW(window->view));
    return TRUE;
  }
  return FALSE;
}

static gboolean toggle_side_pane(FolvanWindow *window);
static gboolean folvan_window_real_toggle_sidepane(FolvanWindow *window)
{
  return toggle_side_pane(window);
}

static gboolean folvan_window_real_zoom_in(FolvanWindow *window)
{
  // The key bindings emit "zoom-in" directly and pay no heed to the menu entry's sensitivity, so
  // the upper limit has to be checked here too.
  if (window->zoom_level >= FOLVAN_ZOOM_LEVEL_WAV4)
    return FALSE;
  folvan_window_set_zoom_level(window, FolvanZoomLevel(window->zoom_level + 1));
  return TRUE;
}

static gboolean folvan_window_real_zoom_out(FolvanWindow *window)
{
  // Keeps the subtraction below from leaving the range at its lower end, where the key binding
  // still arrives.
  if (window->zoom_level <= FOLVAN_ZOOM_LEVEL_SMALLEST)
    return FALSE;
  folvan_window_set_zoom_level(window, FolvanZoomLevel(window->zoom_level - 1));
  return TRUE;
}

static gboolean folvan_window_real_zoom_reset(FolvanWindow *window)
{
  if (window->view != nullptr) {
    // The view knows its default level; the two-way binding brings the result back to the window.
    folvan_view_reset_zoom(FOLVAN_VIEW(window->view));
    return TRUE;
  }
  return FALSE;
}

static gboolean folvan_window_real_go_up(FolvanWindow *window)
{
  // With "always-new-window" set the second argument is FALSE and open_folder opens another
  // window; otherwise the parent replaces the current folder. The request counts as handled even
  // when only an error dialog came of it.
  open_parent(window, !folvan_preferences_get_boolean("always-new-window"));
  return TRUE;
}

static void folvan_window_get_property(GObject *object, guint prop_id, GValue *value,
                                       GParamSpec *pspec)
{
  FolvanWindow *window = FOLVAN_WINDOW(object);
  switch (prop_id) {
  case PROP_CURRENT_DIRECTORY:
    g_value_set_object(value, window->current_directory);
    break;
  case PROP_SHOW_HIDDEN:
    // Read from the toggle action, not from a field, so property and menu cannot disagree.
    g_value_set_boolean(value, folvan_window_get_show_hidden(window));
    break;
  case PROP_UI_MANAGER:
    g_value_set_object(value, window->ui_manager);
    break;
  case PROP_ZOOM_LEVEL:
    g_value_set_enum(value, window->zoom_level);
    break;
  case PROP_DESKTOP_WINDOW:
    g_value_set_boolean(value, window->desktop);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void folvan_window_set_property(GObject *object, guint prop_id, const GValue *value,
                                       GParamSpec *pspec)
{
  FolvanWindow *window = FOLVAN_WINDOW(object);
  // Only the two writable properties appear here. Both setters ignore an unchanged value and
  // notify by themselves.
  switch (prop_id) {
  case PROP_CURRENT_DIRECTORY:
    folvan_window_set_current_directory(window, FOLVAN_FILE(g_value_get_object(value)));
    break;
  case PROP_ZOOM_LEVEL:
    folvan_window_set_zoom_level(window, FolvanZoomLevel(g_value_get_enum(value)));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

static void clipboard_changed(FolvanClipboardManager *, FolvanWindow *window)
{
  gtk_widget_queue_draw(GTK_WIDGET(window));
}

static void folvan_window_realize(GtkWidget *widget)
{
  FolvanWindow *window = FOLVAN_WINDOW(widget);
  GTK_WIDGET_CLASS(folvan_window_parent_class)->realize(widget);
  // Cut files are drawn dimmed at once in every view of the window.
  window->clipboard = folvan_clipboard_manager_get_for_display(gtk_widget_get_display(widget));
  // The clipboard manager depends on the display, so it is held only between realize and
  // unrealize; the reference taken here is released there.
  g_signal_connect(window->clipboard, "changed", G_CALLBACK(clipboard_changed), window);
}

static void folvan_window_unrealize(GtkWidget *widget)
{
  FolvanWindow *window = FOLVAN_WINDOW(widget);
  if (window->clipboard != nullptr) {
    // Done before the parent unrealizes the widget. The field is cleared because a window can be
    // realized again and then fetches a manager anew.
    g_signal_handlers_disconnect_by_func(window->clipboard, (gpointer)clipboard_changed, window);
    g_object_unref(window->clipboard);
    window->clipboard = nullptr;
  }
  GTK_WIDGET_CLASS(folvan_window_parent_class)->unrealize(widget);
}

/* ---- the launcher ------------------------------------------------------------------------ */

static void launcher_change_directory(FolvanLauncher *, FolvanFile *directory, FolvanWindow *window)
{
  folvan_window_set_current_directory(window, directory);
}

// The launcher opens what the view selects and fills the launcher and send-to placeholders.
static void setup_launcher(FolvanWindow *window)
{
  // Called once the UI manager exists and before any view does, because switch_view binds the
  // view's selection to the launcher.
  window->launcher = folvan_launcher_new(window->desktop, nullptr);
  folvan_launcher_set_widget(window->launcher, GTK_WIDGET(window));
  folvan_component_set_ui_manager(FOLVAN_COMPONENT(window->launcher), window->ui_manager);
  qel_binding_new(G_OBJECT(window), "current-directory", G_OBJECT(window->launcher),
                  "current-directory");
  g_signal_connect(window->launcher, "change-directory", G_CALLBACK(launcher_change_directory),
                   window);
}

static void release_launcher(FolvanWindow *window)
{
  // Dispose can run more than once, and the NULL field turns a second call into nothing.
  if (window->launcher == nullptr)
    return;
  g_signal_handlers_disconnect_by_func(window->launcher, (gpointer)launcher_change_directory,
                                       window);
  // The launcher lets go of the UI manager now, while the window still holds it; finalize releases
  // the manager later, and the launcher itself may live on if someone else keeps a reference.
  folvan_component_set_ui_manager(FOLVAN_COMPONENT(window->launcher), nullptr);
  g_object_unref(window->launcher);
  window->launcher = nullptr;
}

static void folvan_window_dispose(GObject *object)
{
  FolvanWindow *window = FOLVAN_WINDOW(object);
  // GObject may dispose an object several times, so each step tests its field and clears it.
  // Pending sources go first, since their callbacks use the bare window pointer.
  if (window->custom_preferences_idle_id != 0) {
    g_source_remove(window->custom_preferences_idle_id);
    window->custom_preferences_idle_id = 0;
  }
  if (window->custom_preferences_merge_id != 0) {
    gtk_ui_manager_remove_ui(window->ui_manager, window->custom_preferences_merge_id);
    window->custom_preferences_merge_id = 0;
  }
  if (window->geometry_timer_id != 0) {
    g_source_remove(window->geometry_timer_id);
    window->geometry_timer_id = 0;
  }
  // Going through the setter removes the handlers and the watch from the file and notifies the
  // bindings. The parent's dispose, which destroys the children, comes only at the end, so the
  // view is still there when the setter asks for its scroll position.
  if (window->current_directory != nullptr)
    folvan_window_set_current_directory(window, nullptr);
  release_launcher(window);
  G_OBJECT_CLASS(folvan_window_parent_class)->dispose(object);
}

static void folvan_window_finalize(GObject *object)
{
  FolvanWindow *window = FOLVAN_WINDOW(object);
  // The history may outlive the window through other references, so the handler that carries the
  // window pointer is removed before the own reference is dropped. The same holds for the UI
  // manager's handlers below.
  g_signal_handlers_disconnect_by_func(window->history, (gpointer)history_change_directory, window);
  g_object_unref(window->history);
  g_signal_handlers_disconnect_by_func(window->ui_manager, (gpointer)connect_proxy, window);
  g_signal_handlers_disconnect_by_func(window->ui_manager, (gpointer)disconnect_proxy, window);
  g_object_unref(window->ui_manager);
  g_object_unref(window->action_group);
  g_object_unref(window->icon_factory);
  g_object_unref(window->preferences);
  g_hash_table_destroy(window->scroll_positions);
  // The parent chain also frees the data attached to the object, which is when pane_state_free
  // runs; that function must not use the window's fields, for they are released by then.
  G_OBJECT_CLASS(folvan_window_parent_class)->finalize(object);
}

static void add_actions(FolvanWindow *window)
{
  GtkActionGroup *group = window->action_group;
  if (!window->desktop) {
    gtk_action_group_add_actions(group, kActionEntries, G_N_ELEMENTS(kActionEntries), window);
    gtk_action_group_add_toggle_actions(group, kToggleEntries, G_N_ELEMENTS(kToggleEntries),
                                        window);
  } else {
    // The desktop carries no menus: the same actions, inert, for the views' lookups.
    for (const auto &e : kActionEntries) {
      // Unlike the entry tables, actions made by hand are not translated by the group, hence the
      // explicit _(). An absent tooltip must not be passed to gettext.
      GtkAction *a = gtk_action_new(e.name, _(e.label), e.tooltip ? _(e.tooltip) : nullptr,
                                    e.stock_id);
      gtk_action_group_add_action(group, a);
      // The group holds its own reference, so the one from creation is dropped.
      g_object_unref(a);
    }
    for (const auto &e : kToggleEntries) {
      GtkToggleAction *a = gtk_toggle_action_new(e.name, _(e.label),
                                                 e.tooltip ? _(e.tooltip) : nullptr, e.stock_id);
      // No handler is connected, so the initial states are only stored and trigger nothing.
      gtk_toggle_action_set_active(a, e.is_active);
      gtk_action_group_add_action(group, GTK_ACTION(a));
      g_object_unref(a);
    }
  }
  // Both ask for a folder, which the window gets after its construction.
  gtk_action_set_sensitive(gtk_action_group_get_action(group, "open-new-window"), FALSE);
  gtk_action_set_sensitive(gtk_action_group_get_action(group, "open-parent"), FALSE);
  gtk_action_set_visible(gtk_action_group_get_action(group, "open-parent-in-same-window"), FALSE);
}

static void setup_special_folders(FolvanWindow *window)
{
  const gchar *home = g_get_home_dir();
  for (const auto &s : kSpecialFolders) {
    GtkAction *action = gtk_action_group_get_action(window->action_group, s.action);
    CharPtr folder(g_build_filename(home, s.name, nullptr));
    // The test runs once, during construction: a folder created later gets its menu entry only in
    // a window opened after that.
    const gboolean usable = strcmp(folder.get(), home) != 0 &&
                            g_file_test(folder.get(), G_FILE_TEST_IS_DIR);
    gtk_action_set_visible(action, usable);
    if (usable)
      g_object_set(action, "label", _(s.name), nullptr);
  }
}

/* ---- side panes, bookmarks of the Go menu, volumes ----------------------------------------- */

namespace
{

// Holds what belongs to the side pane, the bookmarks of the Go menu and the volume watch. It hangs
// on the window as object data and is freed with it; desktop windows have none.
struct PaneState {
  FolvanWindow *window;
  // Weak: cleared by GObject when the pane dies, for instance together with the window's other
  // children.
  GtkWidget *side_pane;
  // The type that F9 brings back; G_TYPE_INVALID until toggle_side_pane needs it for the first
  // time.
  GType remembered;
  FolvanShortcutsModel *model;         /* owned */
  FolvanVfsVolumeManager *manager;     /* owned */
  // Identifies the bookmark items in the menus so that all can be removed in one call; 0 before
  // the first build.
  guint merge_id;
  // Nonzero while a rebuild is pending, which keeps further model changes from queueing another.
  guint rebuild_idle;
  GtkAccelGroup *keypad_group;         /* owned, added to the window */
  guint offset;                        /* model row of bookmark 1, plus one */
  FolvanFile *menu_file;               /* owned: the bookmark whose Go-menu item was clicked */
  gchar *menu_name;
};

GQuark pane_state_quark()
{
  return g_quark_from_static_string("folvan-window-pane-state");
}

PaneState *pane_state(FolvanWindow *window)
{
  // NULL for a desktop window and before setup_side_panes has run. Code that can be reached in
  // those cases, such as switch_view through side_pane_follow_view, must check the result.
  return static_cast<PaneState *>(g_object_get_qdata(G_OBJECT(window), pane_state_quark()));
}

} // namespace

static void pane_change_directory(GObject *, FolvanFile *directory, FolvanWindow *window)
{
  folvan_window_set_current_directory(window, directory);
}

static void side_pane_follow_view(FolvanWindow *window)
{
  PaneState *state = pane_state(window);
  // Called when either the view or the pane is new, and does nothing until both exist.
  if (state != nullptr && state->side_pane != nullptr && window->view != nullptr)
    qel_binding_new(G_OBJECT(window->view), "selected-files", G_OBJECT(state->side_pane),
                    "selected-files");
}

static void show_side_pane(FolvanWindow *window, GType type)
{
  PaneState *state = pane_state(window);
  // Asking for the pane already on show changes nothing, so it keeps its state. G_TYPE_NONE means
  // no pane.
  if (state->side_pane != nullptr && G_OBJECT_TYPE(state->side_pane) == type)
    return;
  if (state->side_pane != nullptr) {
    gtk_widget_destroy(state->side_pane);
    state->side_pane = nullptr;
  }
  if (type != G_TYPE_NONE) {
    state->side_pane = GTK_WIDGET(g_object_new(type, "ui-manager", window->ui_manager, nullptr));
    // Without the weak pointer the field would dangle once GTK destroys the pane along with its
    // container.
    g_object_add_weak_pointer(G_OBJECT(state->side_pane), reinterpret_cast<gpointer *>(&state->side_pane));
    qel_binding_new(G_OBJECT(window), "show-hidden", G_OBJECT(state->side_pane), "show-hidden");
    qel_binding_new(G_OBJECT(window), "current-directory", G_OBJECT(state->side_pane),
                    "current-directory");
    g_signal_connect(state->side_pane, "change-directory", G_CALLBACK(pane_change_directory), window);
    // The pane neither grows with the window nor shrinks below its requested width; the view box
    // on the other side takes up the change.
    gtk_paned_pack1(GTK_PANED(window->paned), state->side_pane, FALSE, FALSE);
    gtk_widget_show(state->side_pane);
    side_pane_follow_view(window);
  }
  // Written on every real change, including the closing, which is saved as "void".
  // setup_side_panes reads the name back for the next window.
  g_object_set(window->preferences, "last-side-pane",
               type != G_TYPE_NONE ? g_type_name(type) : "void", nullptr);
}

static void side_pane_toggled(GtkToggleAction *action, FolvanWindow *window)
{
  const gboolean tree = strcmp(gtk_action_get_name(GTK_ACTION(action)), "view-side-pane-tree") == 0;
  if (!gtk_toggle_action_get_active(action)) {
    PaneState *state = pane_state(window);
    const GType mine = tree ? FOLVAN_TYPE_TREE_PANE : FOLVAN_TYPE_SHORTCUTS_PANE;
    // Switching an entry off closes the pane only if it is of this entry's type; if the other type
    // is on show, it stays.
    if (state->side_pane != nullptr && G_OBJECT_TYPE(state->side_pane) == mine)
      show_side_pane(window, G_TYPE_NONE);
    return;
  }
  show_side_pane(window, tree ? FOLVAN_TYPE_TREE_PANE : FOLVAN_TYPE_SHORTCUTS_PANE);
  GtkAction *other = gtk_action_group_get_action(
      window->action_group, tree ? "view-side-pane-shortcuts" : "view-side-pane-tree");
  // Only one of the two entries may be active. The handler is blocked while the other is switched
  // off, so the pair changes as a single step.
  g_signal_handlers_block_by_func(other, (gpointer)side_pane_toggled, window);
  gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(other), FALSE);
  g_signal_handlers_unblock_by_func(other, (gpointer)side_pane_toggled, window);
}

static gboolean toggle_side_pane(FolvanWindow *window)
{
  PaneState *state = pane_state(window);
  if (state == nullptr)
    return TRUE;
  GtkAction *shortcuts = gtk_action_group_get_action(window->action_group, "view-side-pane-shortcuts");
  GtkAction *tree = gtk_action_group_get_action(window->action_group, "view-side-pane-tree");
  if (state->side_pane != nullptr) {
    // The type must be noted before the toggles go off, since their handler destroys the pane.
    // Only the active toggle emits anything; the other call has no effect.
    state->remembered = G_OBJECT_TYPE(state->side_pane);
    gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(shortcuts), FALSE);
    gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(tree), FALSE);
    return TRUE;
  }
  // Nothing has been hidden with F9 in this window yet, so the saved name decides:
  // "FolvanTreePane" gives the tree, and any other text, including "void", gives the shortcuts.
  if (state->remembered == G_TYPE_INVALID) {
    CharPtr last;
    g_object_get(window->preferences, "last-side-pane", last.out(), nullptr);
    state->remembered = g_strcmp0(last.get(), "FolvanTreePane") == 0 ? FOLVAN_TYPE_TREE_PANE
                                                                      : FOLVAN_TYPE_SHORTCUTS_PANE;
  }
  // Goes through the toggle and not straight to show_side_pane, so the check mark in the menu and
  // the pane always change together.
  gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(state->remembered == FOLVAN_TYPE_TREE_PANE ? tree : shortcuts),
                               TRUE);
  return TRUE;
}

static void action_add_bookmark(GtkAction *, FolvanWindow *window)
{
  PaneState *state = pane_state(window);
  const gint n = gtk_tree_model_iter_n_children(GTK_TREE_MODEL(state->model), nullptr);
  if (n == 0 || window->current_directory == nullptr)
    return;
  // Row n is one past the last, so the folder is appended: with rows 0 to 6 the path is 7. An
  // empty model or a window without a folder has made the method return already.
  GtkTreePath *path = gtk_tree_path_new_from_indices(n, -1);
  folvan_shortcuts_model_add(state->model, path, window->current_directory);
  gtk_tree_path_free(path);
}

/* The model row of the Go-menu bookmark that was clicked, by its file and name. */
static gboolean menu_bookmark_iter(PaneState *state, GtkTreeIter *iter)
{
  // The row is searched anew for each use because the model may have changed since the click, and
  // a stored position could then mean another bookmark. On TRUE the caller's iter points to the
  // row; on FALSE it must not be used.
  GtkTreeModel *model = GTK_TREE_MODEL(state->model);
  for (gboolean ok = gtk_tree_model_get_iter_first(model, iter); ok; ok = gtk_tree_model_iter_next(model, iter)) {
    FolvanFile *file = nullptr;
    gchar *name = nullptr;
    gboolean mutable_row = FALSE;
    gtk_tree_model_get(model, iter, FOLVAN_SHORTCUTS_MODEL_COLUMN_FILE, &file,
                       FOLVAN_SHORTCUTS_MODEL_COLUMN_NAME, &name, FOLVAN_SHORTCUTS_MODEL_COLUMN_MUTABLE,
                       &mutable_row, -1);
    // Only rows the user may edit count. The name is compared as well because two bookmarks can
    // lead to the same file; g_strcmp0 also treats two missing names as equal.
    const gboolean match = mutable_row && file == state->menu_file && g_strcmp0(name, state->menu_name) == 0;
    // gtk_tree_model_get hands out a reference and a copied string, which have to be released in
    // each round, match or not.
    if (file != nullptr)
      g_object_unref(file);
    g_free(name);
    if (match)
      return TRUE;
  }
  return FALSE;
}

static void action_remove_this_bookmark(GtkAction *, FolvanWindow *window)
{
  PaneState *state = pane_state(window);
  GtkTreeIter iter;
  if (state->menu_file == nullptr || !menu_bookmark_iter(state, &iter))
    return;
  // Closes the menubar's open menu first, since removing the row leads to a rebuild that takes
  // away the clicked item.
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(window->menubar));
  GtkTreePath *path = gtk_tree_model_get_path(GTK_TREE_MODEL(state->model), &iter);
  folvan_shortcuts_model_remove(state->model, path);
  gtk_tree_path_free(path);
}

static void action_rename_this_bookmark(GtkAction *, FolvanWindow *window)
{
  PaneState *state = pane_state(window);
  GtkTreeIter iter;
  if (state->menu_file == nullptr || !menu_bookmark_iter(state, &iter))
    return;
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(window->menubar));
  FilePtr file(FOLVAN_FILE(g_object_ref(state->menu_file)));
  CharPtr old_name(g_strdup(state->menu_name));
  // Returns NULL when no new name was given, and then the model is left as it is.
  CharPtr name(folvan_dialogs_show_rename(window, old_name.get(), file.get(), -1));
  /* the dialog ran the main loop: the row may have gone meanwhile */
  if (name && menu_bookmark_iter(state, &iter))
    folvan_shortcuts_model_rename(state->model, &iter, name.get());
}

/* Button 3 on a Go-menu bookmark offers to remove or rename it; on other items it does
 * nothing. */
static gboolean menu_item_button_release(GtkWidget *item, GdkEventButton *event, FolvanWindow *window)
{
  // Other buttons go on to GTK, which activates the item. Button 3 is consumed in every case, so a
  // right click never opens the folder.
  if (event->button != 3)
    return FALSE;
  PaneState *state = pane_state(window);
  FolvanFile *file = FOLVAN_FILE(g_object_get_data(G_OBJECT(item), "folvan-window-bookmark-file"));
  if (state == nullptr || file == nullptr)
    return TRUE;
  // Swaps the reference, also when the file is the same as before. File and name stay in the state
  // because the menu's actions run later and are given only the window.
  g_set_object(&state->menu_file, file);
  g_free(state->menu_name);
  state->menu_name = g_strdup(static_cast<const gchar *>(g_object_get_data(G_OBJECT(item), "folvan-window-bookmark-name")));
  GtkWidget *menu = gtk_ui_manager_get_widget(window->ui_manager, "/bookmark-context-menu");
  folvan_gtk_menu_run(GTK_MENU(menu), item, nullptr, nullptr, event->button, event->time);
  return TRUE;
}

static void bookmarks_connect_proxy(GtkUIManager *, GtkAction *, GtkWidget *proxy, FolvanWindow *window)
{
  // Connected for every menu item, since at this point it is not known which will be bookmarks;
  // the handler tells them apart by the data that rebuild_bookmarks attaches.
  if (GTK_IS_MENU_ITEM(proxy))
    g_signal_connect(proxy, "button-release-event", G_CALLBACK(menu_item_button_release), window);
}

static void bookmarks_disconnect_proxy(GtkUIManager *, GtkAction *, GtkWidget *proxy, FolvanWindow *window)
{
  if (GTK_IS_MENU_ITEM(proxy))
    g_signal_handlers_disconnect_by_func(proxy, (gpointer)menu_item_button_release, window);
}

static void open_bookmark(GtkAction *action, FolvanWindow *window)
{
  FolvanFile *file = FOLVAN_FILE(g_object_get_data(G_OBJECT(action), "folvan-window-bookmark-file"));
  if (file != nullptr)
    open_folder(window, file);
}

/* Control (1 to 10), Alt (11 to 20), Control+Alt (21 to 30) with the digit n modulo 10. */
static GdkModifierType bookmark_mods(guint n)
{
  // Must agree with the accelerator texts in rebuild_bookmarks and with the reverse calculation in
  // keypad_bookmark. Number 10 is Control+0, 11 is Alt+1, 20 is Alt+0 and 25 is Control+Alt+5.
  return n <= 10 ? GDK_CONTROL_MASK
         : n <= 20 ? GDK_MOD1_MASK
                   : GdkModifierType(GDK_CONTROL_MASK | GDK_MOD1_MASK);
}

static gboolean keypad_bookmark(GtkAccelGroup *, GObject *, guint key, GdkModifierType mods, gpointer data)
{
  FolvanWindow *window = FOLVAN_WINDOW(data);
  PaneState *state = pane_state(window);
  // The keypad digits have consecutive key values. Digit 0 stands for the tenth of its group: Alt
  // with 0 gives 10 + 10 = 20, and Control+Alt with 5 gives 5 + 20 = 25.
  const guint digit = key - GDK_KP_0;
  guint n = digit == 0 ? 10 : digit;
  if ((mods & GDK_MOD1_MASK) != 0)
    n += (mods & GDK_CONTROL_MASK) != 0 ? 20 : 10;
  GtkTreeIter iter;
  GtkTreeModel *model = GTK_TREE_MODEL(state->model);
  // With three rows before the separator the offset is 4, so number 1 leads to row 1 + 4 - 1 = 4,
  // the one right after the separator in row 3. Past the end FALSE leaves the key to others.
  if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, gint(n + state->offset - 1)))
    return FALSE;
  FolvanFile *file = nullptr;
  gtk_tree_model_get(model, &iter, FOLVAN_SHORTCUTS_MODEL_COLUMN_FILE, &file, -1);
  if (file == nullptr)
    return FALSE;
  open_folder(window, file);
  g_object_unref(file);
  return TRUE;
}

// Every bookmark is numbered, named or not: a bookmark just added with Control+D has no name
// of its own and must still open with its number.
static void rebuild_bookmarks(FolvanWindow *window)
{
  PaneState *state = pane_state(window);
  // The menu items go before their actions do, so none is left pointing at an action that the
  // group no longer has.
  if (state->merge_id != 0)
    gtk_ui_manager_remove_ui(window->ui_manager, state->merge_id);
  // The list is a copy made for the caller, which is why actions can be removed from the group
  // while walking it. The attached file marks an action as a bookmark.
  GList *actions = gtk_action_group_list_actions(window->action_group);
  for (GList *l = actions; l != nullptr; l = l->next)
    if (g_object_get_data(G_OBJECT(l->data), "folvan-window-bookmark-file") != nullptr)
      gtk_action_group_remove_action(window->action_group, GTK_ACTION(l->data));
  g_list_free(actions);
  if (state->keypad_group != nullptr) {
    gtk_window_remove_accel_group(GTK_WINDOW(window), state->keypad_group);
    g_object_unref(state->keypad_group);
  }
  // A new group replaces the old one as a whole, which spares disconnecting up to thirty keys
  // singly. It is separate from the UI manager's group because an action has only one accelerator
  // and the keypad digits are different keys from those of the main row.
  state->keypad_group = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), state->keypad_group);
  state->merge_id = gtk_ui_manager_new_merge_id(window->ui_manager);
  state->offset = 1;

  GtkTreeModel *model = GTK_TREE_MODEL(state->model);
  GtkTreeIter iter;
  guint n = 0;
  for (gboolean ok = gtk_tree_model_get_iter_first(model, &iter); ok; ok = gtk_tree_model_iter_next(model, &iter)) {
    gboolean separator = FALSE, mutable_row = FALSE;
    FolvanFile *file = nullptr;
    gchar *name = nullptr;
    gtk_tree_model_get(model, &iter, FOLVAN_SHORTCUTS_MODEL_COLUMN_SEPARATOR, &separator,
                       FOLVAN_SHORTCUTS_MODEL_COLUMN_MUTABLE, &mutable_row, FOLVAN_SHORTCUTS_MODEL_COLUMN_FILE,
                       &file, FOLVAN_SHORTCUTS_MODEL_COLUMN_NAME, &name, -1);
    FilePtr file_hold(file);
    CharPtr name_hold(name);
    // While n is 0 the loop is still in the part before the first separator, whose rows are only
    // counted for the offset. The separator starts the numbering at 1.
    if (n == 0) {
      if (separator)
        n = 1;
      else
        state->offset++;
      continue;
    }
    // A row without a file, or one the user may not edit, gets no menu item and uses up no number.
    if (file == nullptr || !mutable_row)
      continue;
    CharPtr action_name(g_strdup_printf("open-bookmark-%u", n));
    GString *label = g_string_new(nullptr);
    // GTK reads an underscore in a label as the mark of a mnemonic, so it is doubled: "my_files"
    // becomes "my__files" and shows as typed. A missing name gives an empty label.
    for (const gchar *p = name; p != nullptr && *p != '\0'; ++p) {
      if (*p == '_')
        g_string_append_c(label, '_');
      g_string_append_c(label, *p);
    }
    CharPtr uri(folvan_vfs_path_dup_uri(folvan_file_get_path(file)));
    CharPtr tooltip(g_strdup_printf(_("Open the \"%s\" directory"), uri.get()));
    GtkAction *action = gtk_action_new(action_name.get(), label->str, tooltip.get(), GTK_STOCK_DIRECTORY);
    g_string_free(label, TRUE);
    // Serves twice: open_bookmark takes the folder from here, and the next rebuild recognizes the
    // action by it. The reference is released together with the action.
    g_object_set_data_full(G_OBJECT(action), "folvan-window-bookmark-file", g_object_ref(file), g_object_unref);
    g_signal_connect(action, "activate", G_CALLBACK(open_bookmark), window);
    if (n <= 30) {
      // Number 7 gets "<control>7", 10 gets "<control>0", 11 gets "<alt>1" and 30 gets
      // "<control><alt>0". From 31 on the bookmarks appear in the menu without a key.
      CharPtr accel(g_strdup_printf("%s%u", n <= 10 ? "<control>" : n <= 20 ? "<alt>" : "<control><alt>", n % 10));
      gtk_action_group_add_action_with_accel(window->action_group, action, accel.get());
      // The closure starts out floating and the accelerator group takes it over, so it is not
      // released here.
      GClosure *closure = g_cclosure_new(G_CALLBACK(keypad_bookmark), window, nullptr);
      gtk_accel_group_connect(state->keypad_group, GDK_KP_0 + n % 10, bookmark_mods(n), GtkAccelFlags(0), closure);
    } else {
      gtk_action_group_add_action(window->action_group, action);
    }
    gtk_ui_manager_add_ui(window->ui_manager, state->merge_id, "/main-menu/go-menu/placeholder-bookmarks",
                          action_name.get(), action_name.get(), GTK_UI_MANAGER_MENUITEM, FALSE);
    // The menu item is normally created in an idle; the lookup just below needs it now.
    gtk_ui_manager_ensure_update(window->ui_manager);
    CharPtr item_path(g_strdup_printf("/main-menu/go-menu/placeholder-bookmarks/%s", action_name.get()));
    if (GtkWidget *item = gtk_ui_manager_get_widget(window->ui_manager, item_path.get())) {
      // The context menu starts from the clicked widget and not from the action, so the item
      // carries the file and the name as well, each freed with it.
      g_object_set_data_full(G_OBJECT(item), "folvan-window-bookmark-file", g_object_ref(file), g_object_unref);
      g_object_set_data_full(G_OBJECT(item), "folvan-window-bookmark-name", g_strdup(name), g_free);
    }
    g_object_unref(action);
    ++n;
  }
}

static gboolean rebuild_bookmarks_idle(gpointer data)
{
  gdk_threads_enter();
  FolvanWindow *window = FOLVAN_WINDOW(data);
  // Cleared before the rebuild, so a model change from here on can queue the next one.
  pane_state(window)->rebuild_idle = 0;
  rebuild_bookmarks(window);
  gdk_threads_leave();
  return G_SOURCE_REMOVE;
}

static void shortcuts_changed(FolvanWindow *window)
{
  PaneState *state = pane_state(window);
  // One change to the bookmarks can emit several row signals; they collapse into one rebuild,
  // which runs after the model has finished its change. The priority puts it ahead of GTK's
  // redraw.
  if (state->rebuild_idle == 0)
    state->rebuild_idle = g_idle_add_full(G_PRIORITY_HIGH_IDLE, rebuild_bookmarks_idle, window, nullptr);
}

/* A window on a medium that goes away moves to the home folder. */
static void leave_volume(FolvanWindow *window, FolvanVfsVolume *volume)
{
  FolvanVfsPath *point = folvan_vfs_volume_get_mount_point(volume);
  // Nothing to leave without a folder on show or without a mount point. For a volume mounted at
  // /media/disk, the mount point itself and folders below it count.
  if (window->current_directory == nullptr || point == nullptr)
    return;
  FolvanVfsPath *path = folvan_file_get_path(window->current_directory);
  if (folvan_vfs_path_equal(path, point) || folvan_vfs_path_is_ancestor(path, point))
    open_home(window);
}

static void volume_pre_unmount(FolvanVfsVolumeManager *, FolvanVfsVolume *volume, FolvanWindow *window)
{
  leave_volume(window, volume);
}

static void volumes_removed(FolvanVfsVolumeManager *, GList *volumes, FolvanWindow *window)
{
  // Several volumes may go at once. The current folder is read afresh for each, so a window that
  // has already moved is judged by its new folder.
  for (GList *l = volumes; l != nullptr; l = l->next)
    leave_volume(window, FOLVAN_VFS_VOLUME(l->data));
}

static void pane_state_free(gpointer data)
{
  PaneState *state = static_cast<PaneState *>(data);
  // Runs while the window is being finalized: state->window may serve only as the key that finds
  // the handlers. The idle goes first because it would use both the window and this state.
  if (state->rebuild_idle != 0)
    g_source_remove(state->rebuild_idle);
  // The model and the volume manager are shared defaults that can outlive the window, so each
  // handler that holds its pointer must go before the reference does.
  g_signal_handlers_disconnect_by_data(state->model, state->window);
  g_object_unref(state->model);
  g_signal_handlers_disconnect_by_data(state->manager, state->window);
  g_object_unref(state->manager);
  if (state->keypad_group != nullptr)
    g_object_unref(state->keypad_group);
  if (state->menu_file != nullptr)
    g_object_unref(state->menu_file);
  g_free(state->menu_name);
  delete state;
}

static void setup_side_panes(FolvanWindow *window)
{
  // The empty braces zero every field, which the first rebuild_bookmarks relies on for merge_id
  // and keypad_group.
  PaneState *state = new PaneState{};
  state->window = window;
  state->remembered = G_TYPE_INVALID;
  // Attached before any signal is connected, since the handlers look the state up through the
  // window.
  g_object_set_qdata_full(G_OBJECT(window), pane_state_quark(), state, pane_state_free);

  state->model = folvan_shortcuts_model_get_default();
  // Connected swapped, so the window arrives as the first argument and one handler fits four
  // signals with different parameters.
  for (const char *signal : {"row-changed", "row-deleted", "row-inserted", "rows-reordered"})
    g_signal_connect_swapped(state->model, signal, G_CALLBACK(shortcuts_changed), window);
  state->manager = folvan_vfs_volume_manager_get_default();
  g_signal_connect(state->manager, "volume-pre-unmount", G_CALLBACK(volume_pre_unmount), window);
  g_signal_connect(state->manager, "volumes-removed", G_CALLBACK(volumes_removed), window);

  // Has to come before rebuild_bookmarks: the UI manager announces an item when it creates it, and
  // a bookmark item made earlier would get no right-click handler.
  g_signal_connect(window->ui_manager, "connect-proxy", G_CALLBACK(bookmarks_connect_proxy), window);
  g_signal_connect(window->ui_manager, "disconnect-proxy", G_CALLBACK(bookmarks_disconnect_proxy), window);
  rebuild_bookmarks(window);

  GtkActionGroup *group = window->action_group;
  g_signal_connect(gtk_action_group_get_action(group, "add-bookmark"), "activate",
                   G_CALLBACK(action_add_bookmark), window);
  g_signal_connect(gtk_action_group_get_action(group, "remove-this-bookmark"), "activate",
                   G_CALLBACK(action_remove_this_bookmark), window);
  g_signal_connect(gtk_action_group_get_action(group, "rename-this-bookmark"), "activate",
                   G_CALLBACK(action_rename_this_bookmark), window);
  GtkAction *shortcuts = gtk_action_group_get_action(group, "view-side-pane-shortcuts");
  GtkAction *tree = gtk_action_group_get_action(group, "view-side-pane-tree");
  // Connected before the saved pane is applied, because activating the entry is what opens the
  // pane. With "void" saved neither entry is activated and the window starts without one.
  g_signal_connect(shortcuts, "toggled", G_CALLBACK(side_pane_toggled), window);
  g_signal_connect(tree, "toggled", G_CALLBACK(side_pane_toggled), window);

  CharPtr last;
  g_object_get(window->preferences, "last-side-pane", last.out(), nullptr);
  if (g_strcmp0(last.get(), "FolvanShortcutsPane") == 0)
    gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(shortcuts), TRUE);
  else if (g_strcmp0(last.get(), "FolvanTreePane") == 0)
    gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(tree), TRUE);
}

static gboolean load_custom_preferences(gpointer data);

static void folvan_window_init(FolvanWindow *window)
{
  window->desktop = g_desktop_requested;
  // Cleared at once so that the request applies to this window alone.
  g_desktop_requested = FALSE;
  window->zoom_level = FOLVAN_ZOOM_LEVEL_NORMAL;
  window->preferences = folvan_preferences_get();
  window->icon_factory = folvan_icon_factory_get_default();
  window->scroll_positions = g_hash_table_new_full(g_direct_hash, g_direct_equal, g_object_unref,
                                                   g_object_unref);

  window->action_group = gtk_action_group_new("FolvanWindow");
  gtk_action_group_set_translation_domain(window->action_group, GETTEXT_PACKAGE);
  // Comes early because the history, the special folders, the menus and the saved states all look
  // actions up by name in this group.
  add_actions(window);

  gboolean last_show_hidden = FALSE;
  g_object_get(window->preferences, "last-show-hidden", &last_show_hidden, nullptr);
  // The saved state is applied before the binding to the preference is made, so that the binding
  // starts from the saved value and not from the inactive default.
  gtk_toggle_action_set_active(
      GTK_TOGGLE_ACTION(gtk_action_group_get_action(window->action_group, "show-hidden")),
      last_show_hidden);
  qel_binding_new(G_OBJECT(window), "show-hidden", G_OBJECT(window->preferences),
                  "last-show-hidden");

  window->history = folvan_history_new();
  folvan_history_set_action_group(window->history, window->action_group);
  g_signal_connect(window->history, "change-directory", G_CALLBACK(history_change_directory),
                   window);
  qel_binding_new(G_OBJECT(window), "current-directory", G_OBJECT(window->history),
                  "current-directory");

  setup_special_folders(window);
  GtkAction *trash = folvan_trash_action_new();
  // On the desktop the action exists for lookups but does nothing, like the others there.
  if (!window->desktop)
    g_signal_connect(trash, "activate", G_CALLBACK(action_open_trash), window);
  gtk_action_group_add_action(window->action_group, trash);
  g_object_unref(trash);

  GSList *radio_group = nullptr;
  for (const auto &e : kViewEntries) {
    GtkRadioAction *radio = gtk_radio_action_new(e.name, _(e.label), _(e.tooltip), nullptr, e.value);
    // Each action joins the list that the previous one returned, and the list is fetched again
    // because its head changes. No "changed" handler is connected yet: without a folder there is
    // no view to switch.
    gtk_radio_action_set_group(radio, radio_group);
    radio_group = gtk_radio_action_get_group(radio);
    gtk_action_set_sensitive(GTK_ACTION(radio), view_type_of(guint(e.value)) != G_TYPE_INVALID);
    gtk_action_group_add_action_with_accel(window->action_group, GTK_ACTION(radio),
                                           window->desktop ? nullptr : e.accelerator);
    g_object_unref(radio);
  }

  window->ui_manager = gtk_ui_manager_new();
  // Connected before the menu description is loaded, so that each item is seen when it is created.
  g_signal_connect(window->ui_manager, "connect-proxy", G_CALLBACK(connect_proxy), window);
  g_signal_connect(window->ui_manager, "disconnect-proxy", G_CALLBACK(disconnect_proxy), window);
  gtk_ui_manager_insert_action_group(window->ui_manager, window->action_group, 0);
  ErrorPtr error;
  // The function returns 0 on failure. The description is built into the program, so a failure is
  // a programming mistake, and g_error ends the process.
  if (gtk_ui_manager_add_ui_from_string(window->ui_manager, kFolvanWindowUi, -1, error.out()) == 0)
    g_error("Failed to merge the window's menus: %s", error->message);
  // Without the accelerator group the menu shortcuts do not work in a desktop window.
  if (!window->desktop)
    gtk_window_add_accel_group(GTK_WINDOW(window),
                               gtk_ui_manager_get_accel_group(window->ui_manager));
  setup_launcher(window);

  // Row 0 takes the menubar, row 1 the toolbar, row 4 the paned area and row 5 the statusbar. Only
  // the paned area expands vertically.
  window->table = gtk_table_new(6, 1, FALSE);
  gtk_container_add(GTK_CONTAINER(window), window->table);
  gtk_widget_show(window->table);

  window->paned = gtk_hpaned_new();
  gtk_container_set_border_width(GTK_CONTAINER(window->paned), 0);
  gtk_table_attach(GTK_TABLE(window->table), window->paned, 0, 1, 4, 5,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GtkAttachOptions(GTK_EXPAND | GTK_FILL),
                   0, 0);
  gtk_widget_show(window->paned);
  window->view_box = gtk_vbox_new(FALSE, 6);
  gtk_paned_pack2(GTK_PANED(window->paned), window->view_box, TRUE, FALSE);
  gtk_widget_show(window->view_box);

  window->custom_preferences_idle_id =
      g_idle_add_full(320, load_custom_preferences, window, nullptr);

  if (window->desktop) {
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DESKTOP);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GdkScreen *screen = gtk_window_get_screen(GTK_WINDOW(window));
    const gint width = gdk_screen_get_width(screen);
    if (width > 0) {
      GdkGeometry hints = {};
      // Equal minimum and maximum sizes pin the window to the size of the screen.
      hints.min_width = hints.max_width = hints.base_width = width;
      hints.min_height = hints.max_height = hints.base_height = gdk_screen_get_height(screen);
      gtk_window_set_geometry_hints(
          GTK_WINDOW(window), nullptr, &hints,
          GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE | GDK_HINT_BASE_SIZE));
    }
    // Nothing below applies to the desktop. GObject zeroes a new instance, so the fields not set
    // here are NULL, and the other methods test for that.
    return;
  }

  // There is no folder yet, so this applies the size from the preferences; the first folder may
  // replace it.
  restore_geometry(window);
  window->menubar = gtk_ui_manager_get_widget(window->ui_manager, "/main-menu");
  gtk_table_attach(GTK_TABLE(window->table), window->menubar, 0, 1, 0, 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  gtk_widget_show(window->menubar);
  GtkWidget *item = gtk_menu_item_new();
  // The item only gives the throbber a place at the right end of the menubar; being insensitive,
  // it cannot be opened like a menu.
  gtk_widget_set_sensitive(item, FALSE);
  gtk_menu_item_set_right_justified(GTK_MENU_ITEM(item), TRUE);
  gtk_menu_shell_append(GTK_MENU_SHELL(window->menubar), item);
  gtk_widget_show(item);
  window->throbber = folvan_throbber_new();
  gtk_container_add(GTK_CONTAINER(item), window->throbber);
  gtk_widget_show(window->throbber);

  gint position = 0;
  g_object_get(window->preferences, "last-separator-position", &position, nullptr);
  // The saved position is set before the binding is made, so that the paned widget's initial
  // position does not take its place in the preferences.
  gtk_paned_set_position(GTK_PANED(window->paned), position);
  qel_binding_new(G_OBJECT(window->paned), "position", G_OBJECT(window->preferences),
                  "last-separator-position");

  setup_location_selectors(window);
  gboolean statusbar = FALSE;
  g_object_get(window->preferences, "last-statusbar-visible", &statusbar, nullptr);
  // If the saved state is TRUE, the toggle's handler creates the statusbar; FALSE equals the
  // starting state and does nothing.
  gtk_toggle_action_set_active(
      GTK_TOGGLE_ACTION(gtk_action_group_get_action(window->action_group, "view-statusbar")),
      statusbar);
  gtk_toggle_action_set_active(
      GTK_TOGGLE_ACTION(gtk_action_group_get_action(window->action_group, "view-toolbar")),
      folvan_preferences_get_boolean("show-toolbar"));
  // Comes last because it needs the paned widget, the action group and the UI manager, and may
  // open a pane right away.
  setup_side_panes(window);
}

// Extensions add their preference items to the Edit menu once the window stands; loading
// them is not worth delaying the first folder for.
static gboolean load_custom_preferences(gpointer data)
{
  gdk_threads_enter();
  FolvanWindow *window = FOLVAN_WINDOW(data);
  // The source ends with this call, so dispose must not try to remove it.
  window->custom_preferences_idle_id = 0;
  FolvanxProviderFactory *factory = folvanx_provider_factory_get_default();
  GList *providers =
      folvanx_provider_factory_list_providers(factory, FOLVANX_TYPE_PREFERENCES_PROVIDER);
  // The merge id is taken only if there is something to merge; 0 tells dispose that there are no
  // items to remove.
  if (providers != nullptr)
    window->custom_preferences_merge_id = gtk_ui_manager_new_merge_id(window->ui_manager);
  for (GList *lp = providers; lp != nullptr; lp = lp->next) {
    GList *actions = folvanx_preferences_provider_get_actions(
        FOLVANX_PREFERENCES_PROVIDER(lp->data), GTK_WIDGET(window));
    for (GList *ap = actions; ap != nullptr; ap = ap->next) {
      GtkAction *action = GTK_ACTION(ap->data);
      // The group takes a reference of its own, so the one that came with the list is dropped at
      // the end of the round. The name links the menu item to the action.
      gtk_action_group_add_action(window->action_group, action);
      gtk_ui_manager_add_ui(window->ui_manager, window->custom_preferences_merge_id,
                            "/main-menu/edit-menu/placeholder-custom-preferences",
                            gtk_action_get_name(action), gtk_action_get_name(action),
                            GTK_UI_MANAGER_MENUITEM, FALSE);
      g_object_unref(action);
    }
    g_list_free(actions);
    g_object_unref(lp->data);
  }
  g_list_free(providers);
  g_object_unref(factory);
  gdk_threads_leave();
  return G_SOURCE_REMOVE;
}

static void add_binding(GtkBindingSet *set, guint key, GdkModifierType mods, const char *signal)
{
  // The final 0 is the number of signal arguments; the window's action signals take none.
  gtk_binding_entry_add_signal(set, key, mods, signal, 0);
}

static void folvan_window_class_init(FolvanWindowClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = folvan_window_get_property;
  gobject_class->set_property = folvan_window_set_property;
  gobject_class->dispose = folvan_window_dispose;
  gobject_class->finalize = folvan_window_finalize;
  GtkWidgetClass *widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->realize = folvan_window_realize;
  widget_class->unrealize = folvan_window_unrealize;
  widget_class->configure_event = folvan_window_configure_event;
  klass->back = folvan_window_real_back;
  klass->reload = folvan_window_real_reload;
  klass->toggle_sidepane = folvan_window_real_toggle_sidepane;
  klass->zoom_in = folvan_window_real_zoom_in;
  klass->zoom_out = folvan_window_real_zoom_out;
  klass->zoom_reset = folvan_window_real_zoom_reset;
  klass->go_up = folvan_window_real_go_up;

  // With G_PARAM_EXPLICIT_NOTIFY g_object_set does not notify by itself. The setters do so only
  // after a real change, so a refused folder or an unchanged zoom level stays silent.
  const auto rw = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | G_PARAM_EXPLICIT_NOTIFY);
  const auto ro = GParamFlags(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  props[PROP_CURRENT_DIRECTORY] = g_param_spec_object("current-directory", "current-directory",
                                                      "current-directory", FOLVAN_TYPE_FILE, rw);
  // Readable only: the value changes through the "show-hidden" toggle, whose handler sends the
  // notification.
  props[PROP_SHOW_HIDDEN] =
      g_param_spec_boolean("show-hidden", "show-hidden", "show-hidden", FALSE, ro);
  props[PROP_UI_MANAGER] = g_param_spec_object("ui-manager", "ui-manager", "ui-manager",
                                               GTK_TYPE_UI_MANAGER, ro);
  props[PROP_ZOOM_LEVEL] = g_param_spec_enum("zoom-level", "zoom-level", "zoom-level",
                                             FOLVAN_TYPE_ZOOM_LEVEL, FOLVAN_ZOOM_LEVEL_NORMAL, rw);
  props[PROP_DESKTOP_WINDOW] =
      g_param_spec_boolean("desktop-window", "desktop-window", "desktop-window", FALSE, ro);
  g_object_class_install_properties(gobject_class, N_PROPS, props);

  static const struct {
    const char *name;
    glong offset;
  } kSignals[N_SIGNALS] = {
      {"back", G_STRUCT_OFFSET(FolvanWindowClass, back)},
      {"reload", G_STRUCT_OFFSET(FolvanWindowClass, reload)},
      {"toggle-sidepane", G_STRUCT_OFFSET(FolvanWindowClass, toggle_sidepane)},
      {"zoom-in", G_STRUCT_OFFSET(FolvanWindowClass, zoom_in)},
      {"zoom-out", G_STRUCT_OFFSET(FolvanWindowClass, zoom_out)},
      {"zoom-reset", G_STRUCT_OFFSET(FolvanWindowClass, zoom_reset)},
      {"go-up", G_STRUCT_OFFSET(FolvanWindowClass, go_up)},
  };
  // The offset leads to the default handler in the class structure, and the action flag lets key
  // bindings emit the signal. The accumulator stops at the first handler that returns TRUE;
  // RUN_LAST puts the default one after ordinary handlers, which can thus take its place.
  for (guint i = 0; i < N_SIGNALS; ++i)
    signals[i] = g_signal_new(kSignals[i].name, G_TYPE_FROM_CLASS(klass),
                              GSignalFlags(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
                              guint(kSignals[i].offset), g_signal_accumulator_true_handled, nullptr,
                              nullptr, G_TYPE_BOOLEAN, 0);

  GtkBindingSet *set = gtk_binding_set_by_class(klass);
  add_binding(set, GDK_F5, GdkModifierType(0), "reload");
  add_binding(set, GDK_F9, GdkModifierType(0), "toggle-sidepane");
  add_binding(set, GDK_KP_Add, GDK_CONTROL_MASK, "zoom-in");
  add_binding(set, GDK_KP_Subtract, GDK_CONTROL_MASK, "zoom-out");
  // GtkWindow tries accelerators before key bindings, so a tenth bookmark, which takes Control
  // with the keypad 0, comes before this entry. KP_Insert is the same key without Num Lock.
  add_binding(set, GDK_KP_0, GDK_CONTROL_MASK, "zoom-reset");
  add_binding(set, GDK_KP_Insert, GDK_CONTROL_MASK, "zoom-reset");
  add_binding(set, GDK_BackSpace, GdkModifierType(0), "go-up");
}

/* ---- public -------------------------------------------------------------------------------- */

void folvan_window_request_desktop(void)
{
  g_desktop_requested = TRUE;
}

FolvanFile *folvan_window_get_current_directory(FolvanWindow *window)
{
  g_return_val_if_fail(FOLVAN_IS_WINDOW(window), nullptr);
  return window->current_directory;
}

void folvan_window_set_current_directory(FolvanWindow *window, FolvanFile *current_directory)
{
  g_return_if_fail(FOLVAN_IS_WINDOW(window));
  g_return_if_fail(current_directory == nullptr || FOLVAN_IS_FILE(current_directory));
  // Ends the circles: a part that reports back the folder it was just given arrives here and goes
  // no further. It also covers NULL on a window without a folder.
  if (window->current_directory == current_directory)
    return;
  // Checked before anything is changed, so after the error dialog a refused folder leaves the
  // window as it was.
  if (current_directory != nullptr && !folder_is_usable(current_directory)) {
    CharPtr uri(folvan_vfs_path_dup_uri(folvan_file_get_path(current_directory)));
    folvan_dialogs_show_error(window, nullptr, _("Failed to open folder \"%s\""), uri.get());
    return;
  }

  if (window->current_directory != nullptr) {
    // The table takes over both references, the new one on the folder and the one that
    // view_first_visible returned. An older entry for the folder is replaced and released; when
    // nothing is visible it stays.
    FolvanFile *first = view_first_visible(window);
    if (first != nullptr)
      g_hash_table_replace(window->scroll_positions, g_object_ref(window->current_directory),
                           first);
    // The handlers and the watch must go while the window still holds the file, and before another
    // folder takes its place.
    g_signal_handlers_disconnect_by_func(window->current_directory,
                                         (gpointer)current_directory_changed, window);
    g_signal_handlers_disconnect_by_func(window->current_directory,
                                         (gpointer)current_directory_destroyed, window);
    folvan_file_unwatch(window->current_directory);
    g_object_unref(window->current_directory);
    window->current_directory = nullptr;
  }
  const gboolean first_folder = !window->first_folder_done;
  // Without a folder the view stays in place and is only notified; the two actions that need a
  // folder turn insensitive. The first-folder mark is left as it is.
  if (current_directory == nullptr) {
    gtk_action_set_sensitive(
        gtk_action_group_get_action(window->action_group, "open-new-window"), FALSE);
    gtk_action_set_sensitive(gtk_action_group_get_action(window->action_group, "open-parent"),
                             FALSE);
    g_object_notify_by_pspec(G_OBJECT(window), props[PROP_CURRENT_DIRECTORY]);
    return;
  }
  // Stored before the view is chosen, because restore_geometry and switch_view read the folder's
  // metadata through this field.
  window->current_directory = FOLVAN_FILE(g_object_ref(current_directory));
  window->first_folder_done = TRUE;

  // The view type: the desktop's own, the folder's, the default, or the last one used.
  gint index = 0;
  if (!window->desktop) {
    const gchar *stored =
        folvan_file_get_metadata(current_directory, FOLVAN_METAFILE_KEY_VIEW_TYPE, nullptr);
    CharPtr name;
    if (stored != nullptr) {
      name.reset(g_strdup(stored));
      // Keeps switch_view from recording this folder's choice as the general "last-view".
      window->view_type_from_folder = TRUE;
    } else {
      g_object_get(window->preferences, "default-view", name.out(), nullptr);
    }
    // "void" as default view means the one used last: with default-view "void" and last-view
    // "FolvanDetailsView" the index becomes 1. A folder that stores "void" is treated the same
    // way.
    if (!name || strcmp(name.get(), "void") == 0)
      g_object_get(window->preferences, "last-view", name.out(), nullptr);
    index = view_index_of_name(name.get());
  }
  // Only the first folder may place the window; walking through folders later does not make it
  // jump or resize.
  if (first_folder && !window->desktop)
    restore_geometry(window);

  GtkRadioAction *radio =
      GTK_RADIO_ACTION(gtk_action_group_get_action(window->action_group, kViewKinds[index].action));
  // The first view is created by a direct call, since the wanted radio may already be active and
  // would emit nothing. The handler is connected only afterwards, so that one view is built and
  // not two. GTK emits "changed" on all members of the group, so connecting to this one is enough.
  if (first_folder) {
    gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(radio), TRUE);
    switch_view(window);
    g_signal_connect(radio, "changed", G_CALLBACK(view_radio_changed), window);
  } else {
    // If the folder wants another type, the "changed" handler replaces the view; if the type is
    // the same, nothing is emitted and the view stays.
    gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(radio), TRUE);
  }

  // Both a missing and a stored -1 mean that the folder has no size of its own, and the present
  // level stays. The level is set once the view exists, so that the binding has both its ends.
  glong size = -1;
  if (parse_decimal(folvan_file_get_metadata(current_directory, FOLVAN_METAFILE_KEY_ICON_SIZE,
                                             nullptr),
                    &size) &&
      size != -1)
    folvan_window_set_zoom_level(window, folvan_icon_size_to_zoom_level(gint(size)));

  // Connected for this folder only; the same two handlers are removed again when the window leaves
  // it.
  g_signal_connect(current_directory, "changed", G_CALLBACK(current_directory_changed), window);
  g_signal_connect(current_directory, "destroy", G_CALLBACK(current_directory_destroyed), window);
  // Watched, so that the window learns when the folder itself is deleted or renamed.
  folvan_file_watch(current_directory);
  update_title_and_icon(window);

  if (window->view != nullptr)
    gtk_widget_grab_focus(window->view);
  gtk_action_set_sensitive(gtk_action_group_get_action(window->action_group, "open-new-window"),
                           TRUE);
  // The topmost folder has no parent path, so the entry is insensitive there.
  gtk_action_set_sensitive(gtk_action_group_get_action(window->action_group, "open-parent"),
                           folvan_vfs_path_get_parent(folvan_file_get_path(current_directory)) !=
                               nullptr);
  // Sent after the title, the actions and the view are in place, because the bound parts react to
  // it at once and may read the window's state.
  g_object_notify_by_pspec(G_OBJECT(window), props[PROP_CURRENT_DIRECTORY]);

  FolvanFile *remembered =
      FOLVAN_FILE(g_hash_table_lookup(window->scroll_positions, current_directory));
  // Comes after the notification that gives the view its new folder, else the request would meet
  // the old one. For a folder not visited before the lookup gives NULL and nothing is scrolled.
  view_scroll_to(window->view, remembered);
}

FolvanZoomLevel folvan_window_get_zoom_level(FolvanWindow *window)
{
  g_return_val_if_fail(FOLVAN_IS_WINDOW(window), FOLVAN_ZOOM_LEVEL_NORMAL);
  return window->zoom_level;
}

void folvan_window_set_zoom_level(FolvanWindow *window, FolvanZoomLevel zoom_level)
{
  g_return_if_fail(FOLVAN_IS_WINDOW(window));
  g_return_if_fail(zoom_level >= FOLVAN_ZOOM_LEVEL_SMALLEST && zoom_level < FOLVAN_ZOOM_N_LEVELS);
  // Window and view are bound to each other, and this test ends the exchange when the view sends
  // the same level back.
  if (window->zoom_level == zoom_level)
    return;
  window->zoom_level = zoom_level;
  // The menu entries show the ends of the range; the signal handlers check the limits again for
  // the keyboard.
  gtk_action_set_sensitive(gtk_action_group_get_action(window->action_group, "zoom-in"),
                           zoom_level <= FOLVAN_ZOOM_LEVEL_WAV3);
  gtk_action_set_sensitive(gtk_action_group_get_action(window->action_group, "zoom-out"),
                           zoom_level > FOLVAN_ZOOM_LEVEL_SMALLEST);
  g_object_notify_by_pspec(G_OBJECT(window), props[PROP_ZOOM_LEVEL]);
}

gboolean folvan_window_get_show_hidden(FolvanWindow *window)
{
  g_return_val_if_fail(FOLVAN_IS_WINDOW(window), FALSE);
  // The action exists from the start of construction, so this works before there is a view or a
  // folder.
  GtkAction *action = gtk_action_group_get_action(window->action_group, "show-hidden");
  return gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(action));
}

gboolean folvan_window_is_desktop(FolvanWindow *window)
{
  g_return_val_if_fail(FOLVAN_IS_WINDOW(window), FALSE);
  return window->desktop;
}

GtkUIManager *folvan_window_get_ui_manager(FolvanWindow *window)
{
  g_return_val_if_fail(FOLVAN_IS_WINDOW(window), nullptr);
  return window->ui_manager;
}

GtkAction *folvan_window_get_action(FolvanWindow *window, const gchar *name)
{
  g_return_val_if_fail(FOLVAN_IS_WINDOW(window), nullptr);
  g_return_val_if_fail(name != nullptr, nullptr);
  // The action stays owned by the group; an unknown name gives NULL.
  return gtk_action_group_get_action(window->action_group, name);
}

GtkWidget *folvan_window_get_view(FolvanWindow *window)
{
  g_return_val_if_fail(FOLVAN_IS_WINDOW(window), nullptr);
  return window->view;
}

GtkWidget *folvan_window_get_statusbar(FolvanWindow *window)
{
  g_return_val_if_fail(FOLVAN_IS_WINDOW(window), nullptr);
  return window->statusbar;
}

GObject *folvan_window_get_history(FolvanWindow *window)
{
  g_return_val_if_fail(FOLVAN_IS_WINDOW(window), nullptr);
  // Borrowed: the window keeps the reference until it is finalized.
  return G_OBJECT(window->history);
}

void folvan_window_save_folder_settings(FolvanWindow *window, gboolean recursive)
{
  g_return_if_fail(FOLVAN_IS_WINDOW(window));
  FolvanFile *dir = window->current_directory;
  if (dir == nullptr)
    return;
  // The scopes are bits: the plain form marks only this folder, the recursive one its children and
  // deeper descendants as well.
  const guint scopes = recursive ? (FOLVAN_METAFILE_SCOPE_SELF | FOLVAN_METAFILE_SCOPE_CHILDREN |
                                    FOLVAN_METAFILE_SCOPE_DESCENDANTS)
                                 : FOLVAN_METAFILE_SCOPE_SELF;
  auto store = [dir, scopes](FolvanMetafileKey key, const gchar *value) {
    // The key's default goes along with each value, so every setting stored here is handed over in
    // the same way.
    folvan_file_set_metadata(dir, key, value, folvan_metafile_key_default(key), scopes);
  };
  // The class name is what view_index_of_name looks for when the folder is opened again. Without a
  // view "void" is stored, which leads to the last used view.
  const gchar *type_name = window->view != nullptr ? G_OBJECT_TYPE_NAME(window->view) : "void";
  store(FOLVAN_METAFILE_KEY_VIEW_TYPE, type_name);
  // Saved as an icon size and not as the number of the level; the setter turns it back with
  // folvan_icon_size_to_zoom_level.
  CharPtr size(g_strdup_printf("%d", gint(folvan_zoom_level_to_icon_size(window->zoom_level))));
  store(FOLVAN_METAFILE_KEY_ICON_SIZE, size.get());
  CharPtr flags(g_strdup_printf("%d", view_flags(window)));
  store(FOLVAN_METAFILE_KEY_VIEW_FLAGS, flags.get());
  // Position and size belong to this one folder, so a recursive save does not hand them down to
  // the folders below.
  if (!recursive) {
    gint x, y, width, height;
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    // Position first, then size: a window at 40, 30 that is 800 wide and 600 high gives
    // "40x30,800x600", the form that _folvan_window_parse_geometry reads.
    CharPtr geometry(g_strdup_printf("%dx%d,%dx%d", x, y, width, height));
    store(FOLVAN_METAFILE_KEY_GEOMETRY, geometry.get());
  }
}

gint _folvan_window_parse_view_flags(const gchar *text, gint fallback)
{
  glong value = 0;
  // Accepts 0 to 16, the range of the "view-flags" property. "7" gives 7, while "-1", "17", an
  // empty text and NULL give the fallback.
  if (!parse_decimal(text, &value) || value < 0 || value > 16)
    return fallback;
  return gint(value);
}

gboolean _folvan_window_parse_geometry(const gchar *text, gint *x, gint *y, gint *width,
                                       gint *height)
{
  if (text == nullptr || *text == '\0')
    return FALSE;
  // Values are read into a local array first, so a failure leaves the caller's variables untouched
  // and restore_geometry can fall back to the preferences.
  gint v[4];
  gint consumed = 0;
  // %n records how many characters were read and does not count towards the 4. "40x30,800x600"
  // stops at the end of the text and is accepted; with anything behind it the text is refused.
  // Width and height must be positive, whereas x and y may be negative.
  if (sscanf(text, "%dx%d,%dx%d%n", &v[0], &v[1], &v[2], &v[3], &consumed) != 4 ||
      text[consumed] != '\0' || v[2] <= 0 || v[3] <= 0)
    return FALSE;
  *x = v[0];
  *y = v[1];
  *width = v[2];
  *height = v[3];
  return TRUE;
}
