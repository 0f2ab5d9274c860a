#pragma once
// FolvanStatusbar: the window's statusbar, one message context for the view's text and the
// menu tooltips pushed above it by the window. Main thread only.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_STATUSBAR (folvan_statusbar_get_type())
#define FOLVAN_STATUSBAR(obj)                                                                      \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_STATUSBAR, FolvanStatusbar))
#define FOLVAN_IS_STATUSBAR(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_STATUSBAR))

typedef struct _FolvanStatusbar FolvanStatusbar;
typedef struct _FolvanStatusbarClass FolvanStatusbarClass;

GType folvan_statusbar_get_type(void) G_GNUC_CONST;

/* New floating statusbar with its resize grip. */
GtkWidget *folvan_statusbar_new(void);
/* Replaces the main text (NULL or "" leaves it empty). */
void folvan_statusbar_set_text(FolvanStatusbar *statusbar, const gchar *text);

G_END_DECLS
