// Any bytes as the bookmarks file: the shortcuts model reads it without harm, and renaming
// its first bookmark rewrites at most that one line; every other line comes back byte for
// byte at its place.

#include <cstdint>
#include <string>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>

#include "gui/navigation/folvan-shortcuts-model.h"
#include "vfs/core/folvan-vfs.h"

namespace
{
// Path of the bookmarks file, set once at start-up and rewritten by each run.
std::string g_file;

// Keeps empty lines but adds none after a final newline: "a\n\nb" gives three entries, while "a\n"
// and "a" both give one.
std::vector<std::string> lines(const std::string &text)
{
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  gchar *home = g_dir_make_tmp("fuzz-bookmarks-XXXXXX", nullptr);
  // Set before folvan_vfs_init and the first model, so code that looks up HOME finds the temporary
  // folder.
  g_setenv("HOME", home, TRUE);
  g_setenv("QUINTREL_VOLUME_MANAGER", "none", TRUE);
  g_file = std::string(home) + "/.gtk-bookmarks";
  g_free(home);
  folvan_vfs_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  const std::string input(reinterpret_cast<const char *>(data), size);
  if (!g_file_set_contents(g_file.c_str(), input.data(), gssize(input.size()), nullptr))
    return 0;
  // Requested only after the input is on disk, and released before the file is read back.
  FolvanShortcutsModel *model = folvan_shortcuts_model_get_default();
  GtkTreeModel *tree = GTK_TREE_MODEL(model);
  GtkTreeIter iter;
  bool renamed = false;
  for (gboolean ok = gtk_tree_model_get_iter_first(tree, &iter); ok && !renamed;
       ok = gtk_tree_model_iter_next(tree, &iter)) {
    gboolean is_bookmark = FALSE;
    gtk_tree_model_get(tree, &iter, FOLVAN_SHORTCUTS_MODEL_COLUMN_MUTABLE, &is_bookmark, -1);
    if (is_bookmark) {
      // The newline is deliberate: written out raw it would break the bookmark's line in two. The
      // checks below expect a space in its place and an unchanged line count.
      folvan_shortcuts_model_rename(model, &iter, "renamed\nname");
      renamed = true;
    }
  }
  g_object_unref(model);
  gchar *text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(g_file.c_str(), &text, &length, nullptr))
    __builtin_trap();
  const std::string output(text, length);
  g_free(text);
  // Without a rename the file must match to the byte, final newline included.
  if (!renamed) {
    if (output != input)
      __builtin_trap();
    return 0;
  }
  const std::vector<std::string> before = lines(input), after = lines(output);
  if (before.size() != after.size())
    __builtin_trap();
  int changed = 0;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i] != after[i]) {
      ++changed;
      if (after[i].find("renamed name") == std::string::npos)
        __builtin_trap();
    }
  // Zero changes are accepted too, as the bookmark may already carry this very name.
  if (changed > 1)
    __builtin_trap();
  return 0;
}
