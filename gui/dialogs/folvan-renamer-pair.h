#pragma once
// FolvanRenamerPair: a file of the bulk renamer and the name it is to get (or, once renamed,
// the name it had).

#include <glib-object.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_RENAMER_PAIR (folvan_renamer_pair_get_type())

typedef struct _FolvanRenamerPair FolvanRenamerPair;

struct _FolvanRenamerPair {
  FolvanFile *file; /* owned reference */
  gchar *name;      /* owned, UTF-8 */
};

GType folvan_renamer_pair_get_type(void) G_GNUC_CONST;

/* New pair holding a reference on file and a copy of name. */
FolvanRenamerPair *folvan_renamer_pair_new(FolvanFile *file, const gchar *name);
void folvan_renamer_pair_free(FolvanRenamerPair *pair);
/* New list of new pairs: a deep copy. */
GList *folvan_renamer_pair_list_copy(GList *pairs);
void folvan_renamer_pair_list_free(GList *pairs);

G_END_DECLS
