#pragma once
// FolvanxRenamer: one renaming method of the bulk renamer. The widget is its settings panel;
// process turns a file's name into the new one. Settings are saved and loaded as text under
// keys named after the subclass's properties ("text-mode" -> "TextMode").

#include <gtk/gtk.h>

#include "folvanx/folvanx-file-info.h"

G_BEGIN_DECLS

#define FOLVANX_TYPE_RENAMER (folvanx_renamer_get_type())
#define FOLVANX_RENAMER(obj)                                                                       \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVANX_TYPE_RENAMER, FolvanxRenamer))
#define FOLVANX_IS_RENAMER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVANX_TYPE_RENAMER))
#define FOLVANX_RENAMER_CLASS(klass)                                                               \
  (G_TYPE_CHECK_CLASS_CAST((klass), FOLVANX_TYPE_RENAMER, FolvanxRenamerClass))
#define FOLVANX_RENAMER_GET_CLASS(obj)                                                             \
  (G_TYPE_INSTANCE_GET_CLASS((obj), FOLVANX_TYPE_RENAMER, FolvanxRenamerClass))

typedef struct _FolvanxRenamer FolvanxRenamer;
typedef struct _FolvanxRenamerClass FolvanxRenamerClass;
typedef struct _FolvanxRenamerPrivate FolvanxRenamerPrivate;

struct _FolvanxRenamer {
  GtkVBox parent;
  FolvanxRenamerPrivate *priv;
};

struct _FolvanxRenamerClass {
  GtkVBoxClass parent_class;

  /* New text: the new name of file for text at position index of the list. */
  gchar *(*process)(FolvanxRenamer *renamer, FolvanxFileInfo *file, const gchar *text, guint index);
  /* settings: a table of g_free'd key and value texts. */
  void (*load)(FolvanxRenamer *renamer, GHashTable *settings);
  void (*save)(FolvanxRenamer *renamer, GHashTable *settings);
  /* New list of new GtkAction references. */
  GList *(*get_actions)(FolvanxRenamer *renamer, GtkWindow *window, GList *files);

  void (*changed)(FolvanxRenamer *renamer);
};

GType folvanx_renamer_get_type(void) G_GNUC_CONST;

/* Borrowed texts; NULL when unset. */
const gchar *folvanx_renamer_get_help_url(FolvanxRenamer *renamer);
void folvanx_renamer_set_help_url(FolvanxRenamer *renamer, const gchar *help_url);
const gchar *folvanx_renamer_get_name(FolvanxRenamer *renamer);
void folvanx_renamer_set_name(FolvanxRenamer *renamer, const gchar *name);

/* New text: the renamed text (text must be UTF-8). */
gchar *folvanx_renamer_process(FolvanxRenamer *renamer, FolvanxFileInfo *file, const gchar *text,
                               guint index);
/* Sets the renamer's properties from settings (a table of texts). */
void folvanx_renamer_load(FolvanxRenamer *renamer, GHashTable *settings);
/* Adds the renamer's properties to settings (a table with g_free'd keys and values). */
void folvanx_renamer_save(FolvanxRenamer *renamer, GHashTable *settings);
/* New list of new GtkAction references for the files. */
GList *folvanx_renamer_get_actions(FolvanxRenamer *renamer, GtkWindow *window, GList *files);
/* Emits "changed": the renamer's settings changed, so the new names must be recomputed. */
void folvanx_renamer_changed(FolvanxRenamer *renamer);

/* Newly allocated settings key of a property name: "text-mode" gives "TextMode". */
gchar *_folvanx_renamer_property_key(const gchar *property_name);

G_END_DECLS
