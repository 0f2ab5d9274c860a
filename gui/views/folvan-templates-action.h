#pragma once
// FolvanTemplatesAction: the "Create Document" action, whose menu item gets a submenu of the
// templates in ~/Templates, read again every time it is shown. Main thread only.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_TEMPLATES_ACTION (folvan_templates_action_get_type())
#define FOLVAN_TEMPLATES_ACTION(obj)                                                               \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_TEMPLATES_ACTION, FolvanTemplatesAction))
#define FOLVAN_IS_TEMPLATES_ACTION(obj)                                                            \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_TEMPLATES_ACTION))

typedef struct _FolvanTemplatesAction FolvanTemplatesAction;
typedef struct _FolvanTemplatesActionClass FolvanTemplatesActionClass;

GType folvan_templates_action_get_type(void) G_GNUC_CONST;

/* New action. Signals: "create-empty-file" (no arguments) and "create-template" (a borrowed
 * FolvanVfsInfo* of the chosen template file). */
GtkAction *folvan_templates_action_new(const gchar *name, const gchar *label);

/* Empties menu and fills it with the templates below folder (a local file name): folders
 * first, each folder a submenu left out when empty; symbolic links are followed, but never
 * into a folder already on the way down, and never deeper than a few levels, so a link loop
 * ends. Ends with "No Templates installed" when nothing was found, a separator and "_Empty
 * File". */
void folvan_templates_action_fill_menu(FolvanTemplatesAction *action, GtkMenu *menu,
                                       const gchar *folder);

G_END_DECLS
