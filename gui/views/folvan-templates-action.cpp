/*
 * Builds a menu from a folder of templates and reports the user's choice through two signals,
 * leaving the creation of the document to whoever connects to them. When the submenu is shown, the
 * old items are destroyed and the folder tree is read afresh, each non-empty folder becoming a
 * nested submenu. A template item carries only its path; the file is looked up again on activation
 * and handed out with the signal. The recursive fill returns how many items it added, which
 * decides whether a folder is kept and whether the placeholder is shown.
 */
#include "gui/views/folvan-templates-action.h"

#include <glib/gi18n-lib.h>
#include <sys/stat.h>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/model/folvan-icon-theme.h"
#include "vfs/core/folvan-vfs-info.h"
#include "vfs/core/folvan-vfs-path.h"
#include "vfs/mime/folvan-vfs-mime-info.h"

// The templates action of the views' "Create Document" item. Its submenu is refilled on every
// show so that templates added meanwhile appear without restarting.

namespace
{

// Deep enough for any real template tree; a bound in case a loop hides behind bind mounts.
constexpr int kMaxDepth = 8;

enum { CREATE_EMPTY_FILE, CREATE_TEMPLATE, LAST_SIGNAL };
// Filled in class_init, so the ids are valid before an instance can emit.
guint signals[LAST_SIGNAL];

// One directory entry, gathered before any widget is made so that the list can be sorted. The dev
// and ino pair identifies a folder whatever path or link led to it.
struct Entry {
  std::string path;
  std::string label;
  std::string collate_key;
  bool is_dir;
  dev_t dev;
  ino_t ino;
};

using Visited = std::vector<std::pair<dev_t, ino_t>>;

} // namespace

struct _FolvanTemplatesAction {
  GtkAction __parent__;
};

struct _FolvanTemplatesActionClass {
  GtkActionClass __parent__;
};

G_DEFINE_TYPE(FolvanTemplatesAction, folvan_templates_action, GTK_TYPE_ACTION)

static void item_activated(GtkWidget *item, FolvanTemplatesAction *action)
{
  const gchar *file = static_cast<const gchar *>(g_object_get_data(G_OBJECT(item), "template"));
  folvan::PathPtr path(folvan_vfs_path_new(file, nullptr));
  if (!path)
    return;
  // Looked up at activation, not at fill time: if no info comes back, for instance because the
  // template has gone, nothing is emitted.
  folvan::InfoPtr info(folvan_vfs_info_new_for_path(path.get(), nullptr));
  if (info)
    g_signal_emit(action, signals[CREATE_TEMPLATE], 0, info.get());
}

// Returns NULL when the path, its info, the MIME type or an icon name is lacking; the item then
// simply has no image.
static GtkWidget *image_for(const std::string &file, GtkWidget *menu)
{
  folvan::PathPtr path(folvan_vfs_path_new(file.c_str(), nullptr));
  if (!path)
    return nullptr;
  folvan::InfoPtr info(folvan_vfs_info_new_for_path(path.get(), nullptr));
  if (!info || info->mime_info == nullptr)
    return nullptr;
  GtkIconTheme *theme = gtk_icon_theme_get_for_screen(gtk_widget_get_screen(menu));
  const gchar *name =
      folvan_vfs_mime_info_lookup_icon_name(info->mime_info, folvan_icon_theme_has_icon, theme);
  return name != nullptr ? gtk_image_new_from_icon_name(name, GTK_ICON_SIZE_MENU) : nullptr;
}

/* Appends the items of folder to menu; the number of items added. */
static int fill_folder(FolvanTemplatesAction *action, GtkWidget *menu, const std::string &folder,
                       Visited &visited, int depth)
{
  // The top folder has depth 0, so folders down to depth 8 are read; one at depth 9 counts as
  // empty and its item is dropped.
  if (depth > kMaxDepth)
    return 0;
  GDir *dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (dir == nullptr)
    return 0;
  std::vector<Entry> entries;
  for (const gchar *name; (name = g_dir_read_name(dir)) != nullptr;) {
    if (name[0] == '.')
      continue;
    std::string path = folder + "/" + name;
    // stat follows symbolic links, so a link is classed and identified by its target; dangling
    // links, sockets and pipes are skipped.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
      continue;
    folvan::CharPtr display(g_filename_display_name(name));
    std::string label = display.get();
    if (S_ISREG(st.st_mode)) {
      // Only the last extension goes: "letter.odt" shows as "letter", "a.tar.gz" as "a.tar".
      // Folder names keep their dots.
      auto dot = label.rfind('.');
      if (dot != std::string::npos && dot > 0)
        label.erase(dot);
    }
    // The key comes from the full name, extension included, so files whose labels look alike still
    // sort by extension.
    folvan::CharPtr folded(g_utf8_casefold(display.get(), -1));
    folvan::CharPtr key(g_utf8_collate_key(folded.get(), -1));
    entries.push_back({path, label, key.get(), S_ISDIR(st.st_mode), st.st_dev, st.st_ino});
  }
  g_dir_close(dir);
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    if (a.is_dir != b.is_dir)
      return a.is_dir;
    return a.collate_key < b.collate_key;
  });

  int added = 0;
  for (const Entry &e : entries) {
    GtkWidget *item = gtk_image_menu_item_new_with_label(e.label.c_str());
    if (GtkWidget *image = image_for(e.path, menu))
      gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), image);
    if (e.is_dir) {
      // visited holds only the chain of folders from the top down to this one. A link to an
      // ancestor is dropped, while a folder linked from two siblings appears under both.
      const auto id = std::make_pair(e.dev, e.ino);
      if (std::find(visited.begin(), visited.end(), id) != visited.end()) {
        // The item was never put in a menu and its reference is still floating, so it is sunk
        // first and then released.
        gtk_widget_destroy(g_object_ref_sink(item));
        g_object_unref(item);
        continue; /* a link back up the tree */
      }
      visited.push_back(id);
      GtkWidget *submenu = gtk_menu_new();
      const int n = fill_folder(action, submenu, e.path, visited, depth + 1);
      // Popped before the empty check, so that every way out of this step leaves visited as it was
      // for the next sibling.
      visited.pop_back();
      // A folder with nothing to offer is left out, and this carries upwards: one holding only
      // empty folders returns 0 too.
      if (n == 0) {
        g_object_ref_sink(submenu);
        gtk_widget_destroy(submenu);
        g_object_unref(submenu);
        g_object_ref_sink(item);
        gtk_widget_destroy(item);
        g_object_unref(item);
        continue;
      }
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else {
      // The item needs its own copy of the path, since entries is gone when this function returns.
      g_object_set_data_full(G_OBJECT(item), "template", g_strdup(e.path.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(item_activated), action);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
    ++added;
  }
  return added;
}

void folvan_templates_action_fill_menu(FolvanTemplatesAction *action, GtkMenu *menu,
                                       const gchar *folder)
{
  g_return_if_fail(FOLVAN_IS_TEMPLATES_ACTION(action));
  g_return_if_fail(GTK_IS_MENU(menu));
  g_return_if_fail(folder != nullptr);

  // The returned list is a copy, so destroying children while walking it is fine; only the list
  // itself is freed afterwards.
  GList *children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList *l = children; l != nullptr; l = l->next)
    gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(children);

  // Seeded with the top folder, so that a link back to it is recognised at any depth.
  Visited visited;
  struct stat st;
  if (stat(folder, &st) == 0)
    visited.emplace_back(st.st_dev, st.st_ino);
  if (fill_folder(action, GTK_WIDGET(menu), folder, visited, 0) == 0) {
    GtkWidget *item = gtk_menu_item_new_with_label(_("No Templates installed"));
    gtk_widget_set_sensitive(item, FALSE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
  }
  GtkWidget *separator = gtk_separator_menu_item_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), separator);
  gtk_widget_show(separator);
  GtkWidget *item = gtk_image_menu_item_new_with_mnemonic(_("_Empty File"));
  gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item),
                                gtk_image_new_from_stock(GTK_STOCK_NEW, GTK_ICON_SIZE_MENU));
  // The unary plus turns the lambda into a plain function pointer that G_CALLBACK can cast; the
  // swapped connection passes action as its first argument.
  g_signal_connect_swapped(item, "activate", G_CALLBACK(+[](FolvanTemplatesAction *a) {
                             g_signal_emit(a, signals[CREATE_EMPTY_FILE], 0);
                           }),
                           action);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  gtk_widget_show(item);
}

static void submenu_show(GtkWidget *menu, FolvanTemplatesAction *action)
{
  folvan::CharPtr folder(g_build_filename(g_get_home_dir(), "Templates", nullptr));
  folvan_templates_action_fill_menu(action, GTK_MENU(menu), folder.get());
}

static GtkWidget *folvan_templates_action_create_menu_item(GtkAction *action)
{
  GtkWidget *item =
      GTK_ACTION_CLASS(folvan_templates_action_parent_class)->create_menu_item(action);
  // The menu starts empty and gets its first items from the show handler.
  GtkWidget *menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
  g_signal_connect(menu, "show", G_CALLBACK(submenu_show), action);
  return item;
}

static void folvan_templates_action_init(FolvanTemplatesAction *) {}

static void folvan_templates_action_class_init(FolvanTemplatesActionClass *klass)
{
  GTK_ACTION_CLASS(klass)->create_menu_item = folvan_templates_action_create_menu_item;
  signals[CREATE_EMPTY_FILE] =
      g_signal_new("create-empty-file", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                   nullptr, g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
  // The argument is a bare pointer, neither copied nor referenced by the signal, and
  // item_activated's holder goes out of scope after the emission.
  signals[CREATE_TEMPLATE] =
      g_signal_new("create-template", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                   nullptr, g_cclosure_marshal_VOID__POINTER, G_TYPE_NONE, 1, G_TYPE_POINTER);
}

GtkAction *folvan_templates_action_new(const gchar *name, const gchar *label)
{
  g_return_val_if_fail(name != nullptr, nullptr);
  // With hide-if-empty left at its default of TRUE, GTK would hide the item, because its submenu
  // has no children until it is shown.
  return GTK_ACTION(g_object_new(FOLVAN_TYPE_TEMPLATES_ACTION, "name", name, "label", label,
                                 "hide-if-empty", FALSE, nullptr));
}
