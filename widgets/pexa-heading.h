#pragma once
// PexaHeading: the top area of a dialog: an icon, a bold title and an optional subtitle on
// the theme's base colour.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define PEXA_TYPE_HEADING (pexa_heading_get_type())
#define PEXA_HEADING(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), PEXA_TYPE_HEADING, PexaHeading))
#define PEXA_IS_HEADING(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), PEXA_TYPE_HEADING))

typedef struct _PexaHeading PexaHeading;
typedef struct _PexaHeadingClass PexaHeadingClass;

GType pexa_heading_get_type(void) G_GNUC_CONST;

GtkWidget *pexa_heading_new(void);

/* Borrowed values; each setter stores a copy (a reference for the icon). */
GdkPixbuf *pexa_heading_get_icon(PexaHeading *heading);
void pexa_heading_set_icon(PexaHeading *heading, GdkPixbuf *icon);
const gchar *pexa_heading_get_icon_name(PexaHeading *heading);
void pexa_heading_set_icon_name(PexaHeading *heading, const gchar *icon_name);
const gchar *pexa_heading_get_subtitle(PexaHeading *heading);
void pexa_heading_set_subtitle(PexaHeading *heading, const gchar *subtitle);
const gchar *pexa_heading_get_title(PexaHeading *heading);
void pexa_heading_set_title(PexaHeading *heading, const gchar *title);

G_END_DECLS
