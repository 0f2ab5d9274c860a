/*
 * Puts a tree view into a scrolled window and lets the rest of the program drive it through the
 * navigator, component and side-pane interfaces. State flows down: a setter stores the folder or
 * the hidden-files flag in the pane and notifies, and the bindings made at construction hand the
 * value to the tree view. Requests flow up: when the view emits change-directory, the pane repeats
 * it on its own navigator interface and leaves its stored folder alone until current-directory is
 * set on it. The component part is inert, as the pane has no selection or UI manager to offer.
 */
#include "gui/navigation/folvan-tree-pane.h"

#include "gui/navigation/folvan-side-pane.h"
#include "gui/navigation/folvan-tree-view.h"
#include "widgets/qel-binding.h"

namespace {
enum { PROP_0, PROP_CURRENT_DIRECTORY, PROP_SELECTED_FILES, PROP_UI_MANAGER, PROP_SHOW_HIDDEN };
}

struct _FolvanTreePane {
  GtkScrolledWindow parent;
  FolvanFile *current_directory; /* owned */
  gboolean show_hidden;
  // Borrowed: the scrolled window owns its child, so finalize does not release it.
  GtkWidget *view;
};

struct _FolvanTreePaneClass {
  GtkScrolledWindowClass parent_class;
};

static void navigator_init(FolvanNavigatorIface *iface);
static void component_init(FolvanComponentIface *iface);
static void side_pane_init(FolvanSidePaneIface *iface);

G_DEFINE_TYPE_WITH_CODE(FolvanTreePane, folvan_tree_pane, GTK_TYPE_SCROLLED_WINDOW,
                        G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_NAVIGATOR, navigator_init)
                            G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_COMPONENT, component_init)
                                G_IMPLEMENT_INTERFACE(FOLVAN_TYPE_SIDE_PANE, side_pane_init))

static FolvanFile *get_current_directory(FolvanNavigator *navigator)
{
  return FOLVAN_TREE_PANE(navigator)->current_directory;
}

static void set_current_directory(FolvanNavigator *navigator, FolvanFile *dir)
{
  FolvanTreePane *pane = FOLVAN_TREE_PANE(navigator);
  // Setting the folder already shown ends here, so it causes no notification and no new walk in
  // the tree. The comparison is by object, not by path.
  if (pane->current_directory == dir)
    return;
  if (pane->current_directory != nullptr)
    g_object_unref(pane->current_directory);
  pane->current_directory = dir != nullptr ? FOLVAN_FILE(g_object_ref(dir)) : nullptr;
  g_object_notify(G_OBJECT(pane), "current-directory");
}

static void navigator_init(FolvanNavigatorIface *iface)
{
  iface->get_current_directory = get_current_directory;
  iface->set_current_directory = set_current_directory;
}

// The component interface wants these four, but the pane has no file selection of its own and
// builds no menus from a UI manager. The getters answer NULL and the setters drop their argument.
static GList *get_selected_files(FolvanComponent *) { return nullptr; }
static void set_selected_files(FolvanComponent *, GList *) {}
static GtkUIManager *get_ui_manager(FolvanComponent *) { return nullptr; }
static void set_ui_manager(FolvanComponent *, GtkUIManager *) {}

static void component_init(FolvanComponentIface *iface)
{
  iface->get_selected_files = get_selected_files;
  iface->set_selected_files = set_selected_files;
  iface->get_ui_manager = get_ui_manager;
  iface->set_ui_manager = set_ui_manager;
}

static gboolean get_show_hidden(FolvanSidePane *side_pane) { return FOLVAN_TREE_PANE(side_pane)->show_hidden; }

static void set_show_hidden(FolvanSidePane *side_pane, gboolean show_hidden)
{
  FolvanTreePane *pane = FOLVAN_TREE_PANE(side_pane);
  // The !! turns every non-zero value into 1 before it is compared and stored. With 1 stored and 4
  // passed in, both sides are 1 and nothing happens; a plain comparison would see a change and
  // notify.
  if (pane->show_hidden == !!show_hidden)
    return;
  pane->show_hidden = !!show_hidden;
  g_object_notify(G_OBJECT(pane), "show-hidden");
}

static void side_pane_init(FolvanSidePaneIface *iface)
{
  iface->get_show_hidden = get_show_hidden;
  iface->set_show_hidden = set_show_hidden;
}

static void view_change_directory(FolvanNavigator *, FolvanFile *dir, FolvanTreePane *pane)
{
  // The folder asked for in the tree is only passed on. The pane's current_directory changes when
  // somebody answers the request by setting the property.
  folvan_navigator_change_directory(FOLVAN_NAVIGATOR(pane), dir);
}

static void folvan_tree_pane_init(FolvanTreePane *pane)
{
  // NULL makes the scrolled window create its own adjustments. This has to come before the child
  // is added, because the tree view is given these adjustments at that moment and scrolls by them
  // itself, without a viewport.
  gtk_scrolled_window_set_hadjustment(GTK_SCROLLED_WINDOW(pane), nullptr);
  gtk_scrolled_window_set_vadjustment(GTK_SCROLLED_WINDOW(pane), nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(pane), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(pane), GTK_SHADOW_IN);
  pane->view = folvan_tree_view_new();
  gtk_container_add(GTK_CONTAINER(pane), pane->view);
  gtk_widget_show(pane->view);
  // Both bindings start at the pane, so the setters above must notify for the view to learn of a
  // change.
  qel_binding_new(G_OBJECT(pane), "show-hidden", G_OBJECT(pane->view), "show-hidden");
  qel_binding_new(G_OBJECT(pane), "current-directory", G_OBJECT(pane->view), "current-directory");
  g_signal_connect(pane->view, "change-directory", G_CALLBACK(view_change_directory), pane);
}

static void folvan_tree_pane_finalize(GObject *object)
{
  FolvanTreePane *pane = FOLVAN_TREE_PANE(object);
  if (pane->current_directory != nullptr)
    g_object_unref(pane->current_directory);
  G_OBJECT_CLASS(folvan_tree_pane_parent_class)->finalize(object);
}

static void folvan_tree_pane_get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  FolvanTreePane *pane = FOLVAN_TREE_PANE(object);
  switch (id) {
  case PROP_CURRENT_DIRECTORY:
    g_value_set_object(value, pane->current_directory);
    break;
  case PROP_SELECTED_FILES:
  case PROP_UI_MANAGER:
    // The value keeps its initial NULL, the same answer the two getters give.
    break;
  case PROP_SHOW_HIDDEN:
    g_value_set_boolean(value, pane->show_hidden);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void folvan_tree_pane_set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  FolvanTreePane *pane = FOLVAN_TREE_PANE(object);
  switch (id) {
  case PROP_CURRENT_DIRECTORY:
    set_current_directory(FOLVAN_NAVIGATOR(pane), FOLVAN_FILE(g_value_get_object(value)));
    break;
  case PROP_SELECTED_FILES:
  case PROP_UI_MANAGER:
    break;
  case PROP_SHOW_HIDDEN:
    set_show_hidden(FOLVAN_SIDE_PANE(pane), g_value_get_boolean(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

static void folvan_tree_pane_class_init(FolvanTreePaneClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->finalize = folvan_tree_pane_finalize;
  object_class->get_property = folvan_tree_pane_get_property;
  object_class->set_property = folvan_tree_pane_set_property;
  g_object_class_override_property(object_class, PROP_CURRENT_DIRECTORY, "current-directory");
  g_object_class_override_property(object_class, PROP_SELECTED_FILES, "selected-files");
  g_object_class_override_property(object_class, PROP_UI_MANAGER, "ui-manager");
  g_object_class_override_property(object_class, PROP_SHOW_HIDDEN, "show-hidden");
}

GtkWidget *folvan_tree_pane_get_view(FolvanTreePane *pane)
{
  g_return_val_if_fail(FOLVAN_IS_TREE_PANE(pane), nullptr);
  return pane->view;
}
