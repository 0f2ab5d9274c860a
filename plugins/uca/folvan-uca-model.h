#pragma once
// FolvanUcaModel: the user's custom actions ("Folvan/uca.xml") as a flat tree model shared by
// the whole program: matching against files, expanding a command, saving. GUI thread only.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVAN_UCA_TYPE_MODEL (folvan_uca_model_get_type())
#define FOLVAN_UCA_MODEL(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_UCA_TYPE_MODEL, FolvanUcaModel))
#define FOLVAN_UCA_IS_MODEL(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_UCA_TYPE_MODEL))

typedef struct _FolvanUcaModel FolvanUcaModel;
typedef struct _FolvanUcaModelClass FolvanUcaModelClass;

typedef enum {
  FOLVAN_UCA_MODEL_COLUMN_NAME,
  FOLVAN_UCA_MODEL_COLUMN_DESCRIPTION,
  FOLVAN_UCA_MODEL_COLUMN_ICON,
  FOLVAN_UCA_MODEL_COLUMN_COMMAND,
  FOLVAN_UCA_MODEL_COLUMN_PATTERNS,
  FOLVAN_UCA_MODEL_COLUMN_TYPES,
  FOLVAN_UCA_MODEL_COLUMN_STOCK_ID,
  FOLVAN_UCA_MODEL_COLUMN_MARKUP,
  FOLVAN_UCA_MODEL_N_COLUMNS,
} FolvanUcaModelColumn;

/* File classes an action accepts (bit set). */
typedef enum {
  FOLVAN_UCA_TYPE_DIRECTORIES = 1 << 0,
  FOLVAN_UCA_TYPE_AUDIO_FILES = 1 << 1,
  FOLVAN_UCA_TYPE_IMAGE_FILES = 1 << 2,
  FOLVAN_UCA_TYPE_OTHER_FILES = 1 << 3,
  FOLVAN_UCA_TYPE_TEXT_FILES = 1 << 4,
  FOLVAN_UCA_TYPE_VIDEO_FILES = 1 << 5,
} FolvanUcaTypes;

GType folvan_uca_model_get_type(void) G_GNUC_CONST;

/* New reference to the program's model, read from disk when it is created. Only after the
 * extension's types are registered (the provider factory's first request). */
FolvanUcaModel *folvan_uca_model_get_default(void);

/* Appends the actions of filename (absolute); FALSE with error when reading or parsing
 * failed (the actions read before stay). Unknown elements are skipped with a warning. */
gboolean folvan_uca_model_load_from_file(FolvanUcaModel *uca_model, const gchar *filename,
                                         GError **error);

void folvan_uca_model_append(FolvanUcaModel *uca_model, GtkTreeIter *iter);
/* patterns: ";"-separated; empty means "*". */
void folvan_uca_model_update(FolvanUcaModel *uca_model, GtkTreeIter *iter, const gchar *name,
                             const gchar *description, const gchar *icon, const gchar *command,
                             const gchar *patterns, guint types);
void folvan_uca_model_remove(FolvanUcaModel *uca_model, GtkTreeIter *iter);
void folvan_uca_model_exchange(FolvanUcaModel *uca_model, GtkTreeIter *iter_a,
                               GtkTreeIter *iter_b);

/* New list of new GtkTreePaths of the actions that apply to every FolvanxFileInfo of files,
 * in list order (gtk_tree_path_free each). */
GList *folvan_uca_model_match(FolvanUcaModel *uca_model, GList *files);

/* The action's command for files as "/bin/sh" "-c" LINE: every value quoted for the place
 * of its field code, so no file name adds or runs words of its own. */
gboolean folvan_uca_model_parse_argv(FolvanUcaModel *uca_model, GtkTreeIter *iter, GList *files,
                                     gint *argcp, gchar ***argvp, GError **error);

/* Writes the whole list to the per-user "Folvan/uca.xml" through a temporary file; after a
 * failed load the file that failed is kept as "uca.xml.bak" first. */
gboolean folvan_uca_model_save(FolvanUcaModel *uca_model, GError **error);

G_END_DECLS
