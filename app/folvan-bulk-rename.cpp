// The stand-alone bulk renamer.

#include "app/folvan-bulk-rename.h"

#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include <cstring>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-renamer-dialog.h"

namespace
{

/* New reference: the file named by text (a URI or a file name), or NULL after a message. */
FolvanFile *file_for(const gchar *text, const gchar *working_directory)
{
  folvan::ErrorPtr err;
  FolvanFile *file = nullptr;
  if (strstr(text, "://") != nullptr) {
    file = folvan_file_get_for_uri(text, err.out());
  } else {
    folvan::CharPtr absolute(g_canonicalize_filename(text, working_directory));
    folvan::PathPtr path(folvan_vfs_path_new(absolute.get(), err.out()));
    if (path)
      file = folvan_file_get_for_path(path.get(), err.out());
  }
  if (file == nullptr)
    g_printerr(_("Folvan: Failed to open \"%s\": %s\n"), text, err->message);
  return file;
}

} // namespace

int folvan_bulk_rename_run(GList *files, const gchar *working_directory, gboolean standalone)
{
  /* every argument must name a file: a renamer that silently drops one could rename the
   * wrong set */
  GList *list = nullptr;
  FolvanFile *folder = file_for(working_directory, working_directory);
  bool all = folder != nullptr;
  for (GList *l = files; l != nullptr && all; l = l->next) {
    FolvanFile *file = file_for(static_cast<const gchar *>(l->data), working_directory);
    if (file != nullptr)
      list = g_list_append(list, file);
    all = file != nullptr;
  }
  if (all) {
    GtkWidget *dialog = folvan_show_renamer_dialog(nullptr, folder, list, standalone, FALSE);
    g_signal_connect(dialog, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_main();
  }
  if (folder != nullptr)
    g_object_unref(folder);
  g_list_free_full(list, g_object_unref);
  return all ? 0 : 1;
}
