// The boxed pair of the bulk renamer.

#include "gui/dialogs/folvan-renamer-pair.h"

// Makes a file and a name into one value that owns both: single and list copies alike go through
// folvan_renamer_pair_new, which takes its own reference and its own string, so each copy must be
// freed separately.
static FolvanRenamerPair *folvan_renamer_pair_copy(FolvanRenamerPair *pair)
{
  return folvan_renamer_pair_new(pair->file, pair->name);
}

G_DEFINE_BOXED_TYPE(FolvanRenamerPair, folvan_renamer_pair, folvan_renamer_pair_copy,
                    folvan_renamer_pair_free)

FolvanRenamerPair *folvan_renamer_pair_new(FolvanFile *file, const gchar *name)
{
  g_return_val_if_fail(FOLVAN_IS_FILE(file), NULL);
  g_return_val_if_fail(name != NULL, NULL);
  auto *pair = g_slice_new(FolvanRenamerPair);
  pair->file = FOLVAN_FILE(g_object_ref(file));
  pair->name = g_strdup(name);
  return pair;
}

void folvan_renamer_pair_free(FolvanRenamerPair *pair)
{
  if (pair == nullptr)
    return;
  g_object_unref(pair->file);
  g_free(pair->name);
  g_slice_free(FolvanRenamerPair, pair);
}

GList *folvan_renamer_pair_list_copy(GList *pairs)
{
  GList *copy = nullptr;
  for (GList *l = pairs; l != nullptr; l = l->next) {
    auto *pair = static_cast<FolvanRenamerPair *>(l->data);
    // Prepending avoids a walk to the list's tail for each element; the reverse at the end
    // restores the caller's order.
    copy = g_list_prepend(copy, folvan_renamer_pair_new(pair->file, pair->name));
  }
  return g_list_reverse(copy);
}

void folvan_renamer_pair_list_free(GList *pairs)
{
  g_list_free_full(pairs, reinterpret_cast<GDestroyNotify>(folvan_renamer_pair_free));
}
