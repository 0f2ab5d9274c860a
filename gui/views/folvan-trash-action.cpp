/*
 * Ties the stock icon of a GtkAction to the size of the trash root. Init fetches the root's file
 * object, watches it and connects one handler to "changed"; that handler picks the icon name, full
 * for a size above zero and empty otherwise. Without a file object nothing is watched, and
 * finalize skips its release.
 */
#include "gui/views/folvan-trash-action.h"

#include <glib/gi18n-lib.h>

#include "gui/model/folvan-file.h"

// The action watches the trash root for as long as it lives, so the icon changes when
// another window or program trashes or empties.

struct _FolvanTrashAction {
  GtkAction __parent__;
  FolvanFile *trash_bin; /* owned, watched; NULL when the trash root has no file object */
};

struct _FolvanTrashActionClass {
  GtkActionClass __parent__;
};

G_DEFINE_TYPE(FolvanTrashAction, folvan_trash_action, GTK_TYPE_ACTION)

static void trash_bin_changed(FolvanFile *trash_bin, FolvanTrashAction *action)
{
  const gboolean full = folvan_file_get_size(trash_bin) > 0;
  g_object_set(action, "stock-id", full ? "folvan-trash-full" : "folvan-trash-empty", nullptr);
}

static void folvan_trash_action_finalize(GObject *object)
{
  FolvanTrashAction *action = FOLVAN_TRASH_ACTION(object);
  if (action->trash_bin != nullptr) {
    // The handler carries a bare pointer to the action, and the file object may outlive it, so the
    // connection must go before the action's memory does. The watch ends while the reference still
    // holds the file.
    g_signal_handlers_disconnect_by_func(action->trash_bin, (gpointer)trash_bin_changed, action);
    folvan_file_unwatch(action->trash_bin);
    g_object_unref(action->trash_bin);
  }
  G_OBJECT_CLASS(folvan_trash_action_parent_class)->finalize(object);
}

static void folvan_trash_action_init(FolvanTrashAction *action)
{
  FolvanVfsPath *trash_path = folvan_vfs_path_get_for_trash();
  action->trash_bin = folvan_file_get_for_path(trash_path, nullptr);
  folvan_vfs_path_unref(trash_path);
  if (action->trash_bin == nullptr)
    return;
  folvan_file_watch(action->trash_bin);
  g_signal_connect(action->trash_bin, "changed", G_CALLBACK(trash_bin_changed), action);
  trash_bin_changed(action->trash_bin, action);
}

static void folvan_trash_action_class_init(FolvanTrashActionClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvan_trash_action_finalize;
}

GtkAction *folvan_trash_action_new(void)
{
  return GTK_ACTION(g_object_new(FOLVAN_TYPE_TRASH_ACTION, "name", "open-trash", "label",
                                 _("T_rash"), "tooltip", _("Display the contents of the trash can"),
                                 "stock-id", "folvan-trash-full", nullptr));
}
