#pragma once
// FolvanThrobber: the small activity indicator in the menu bar, turning while the view
// loads its folder. Main thread only.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_THROBBER (folvan_throbber_get_type())
#define FOLVAN_THROBBER(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_THROBBER, FolvanThrobber))
#define FOLVAN_IS_THROBBER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_THROBBER))

typedef struct _FolvanThrobber FolvanThrobber;
typedef struct _FolvanThrobberClass FolvanThrobberClass;

GType folvan_throbber_get_type(void) G_GNUC_CONST;

/* New floating throbber at rest. */
GtkWidget *folvan_throbber_new(void);
gboolean folvan_throbber_get_animated(const FolvanThrobber *throbber);
void folvan_throbber_set_animated(FolvanThrobber *throbber, gboolean animated);
/* The frame drawn now: 0 at rest, never 0 while turning. For tests. */
guint _folvan_throbber_get_frame(const FolvanThrobber *throbber);

G_END_DECLS
