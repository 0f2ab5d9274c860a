#pragma once
// FolvanPermissionsChooser: the "Permissions" page of the properties dialog: owner, group
// and access of one file, changed on the spot (recursively for folders when asked).

#include <gtk/gtk.h>

#include "gui/model/folvan-file.h"

G_BEGIN_DECLS

#define FOLVAN_TYPE_PERMISSIONS_CHOOSER (folvan_permissions_chooser_get_type())
#define FOLVAN_PERMISSIONS_CHOOSER(obj)                                                            \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_PERMISSIONS_CHOOSER, FolvanPermissionsChooser))
#define FOLVAN_IS_PERMISSIONS_CHOOSER(obj)                                                         \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_PERMISSIONS_CHOOSER))

typedef struct _FolvanPermissionsChooser FolvanPermissionsChooser;
typedef struct _FolvanPermissionsChooserClass FolvanPermissionsChooserClass;

/* The three access selectors. */
typedef enum {
  FOLVAN_PERMISSIONS_OWNER,
  FOLVAN_PERMISSIONS_GROUP,
  FOLVAN_PERMISSIONS_OTHERS,
} FolvanPermissionsClass;

GType folvan_permissions_chooser_get_type(void) G_GNUC_CONST;

/* New floating chooser. */
GtkWidget *folvan_permissions_chooser_new(void);
/* Borrowed: the file shown, or NULL. */
FolvanFile *folvan_permissions_chooser_get_file(FolvanPermissionsChooser *chooser);
void folvan_permissions_chooser_set_file(FolvanPermissionsChooser *chooser, FolvanFile *file);
/* TRUE when a file is set and the user may change its permissions. */
gboolean folvan_permissions_chooser_get_mutable(FolvanPermissionsChooser *chooser);

/* Borrowed widgets, for the dialog's callers and tests. */
GtkWidget *_folvan_permissions_chooser_get_access_combo(FolvanPermissionsChooser *chooser,
                                                        FolvanPermissionsClass which);
GtkWidget *_folvan_permissions_chooser_get_group_combo(FolvanPermissionsChooser *chooser);
GtkWidget *_folvan_permissions_chooser_get_program_button(FolvanPermissionsChooser *chooser);
GtkWidget *_folvan_permissions_chooser_get_fixperm_button(FolvanPermissionsChooser *chooser);
const gchar *_folvan_permissions_chooser_get_owner_text(FolvanPermissionsChooser *chooser);
/* TRUE while a change job runs. */
gboolean _folvan_permissions_chooser_is_busy(FolvanPermissionsChooser *chooser);
/* New list of the group selector's rows as texts, "-" for a separator. */
GList *_folvan_permissions_chooser_list_groups(FolvanPermissionsChooser *chooser);

G_END_DECLS
