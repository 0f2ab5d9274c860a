#pragma once
// FolvanTextRenderer: a line or paragraph of text with a rounded selection background,
// editable in place. One-line rows are sized from the font's metrics without laying the text
// out, so long lists size quickly. Main thread.

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define FOLVAN_TYPE_TEXT_RENDERER (folvan_text_renderer_get_type())
#define FOLVAN_TEXT_RENDERER(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVAN_TYPE_TEXT_RENDERER, FolvanTextRenderer))
#define FOLVAN_IS_TEXT_RENDERER(obj) (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVAN_TYPE_TEXT_RENDERER))
#define FOLVAN_TEXT_RENDERER_GET_CLASS(obj) \
  (G_TYPE_INSTANCE_GET_CLASS((obj), FOLVAN_TYPE_TEXT_RENDERER, FolvanTextRendererClass))

typedef struct _FolvanTextRenderer FolvanTextRenderer;
typedef struct _FolvanTextRendererClass FolvanTextRendererClass;

GType folvan_text_renderer_get_type(void) G_GNUC_CONST;

struct _FolvanTextRenderer {
  GtkCellRenderer __parent__;
};

struct _FolvanTextRendererClass {
  GtkCellRendererClass __parent__;
  /* "edited" */
  void (*edited)(FolvanTextRenderer *renderer, const gchar *path, const gchar *text);
};

/* New floating renderer. */
GtkCellRenderer *folvan_text_renderer_new(void);

/* Gives a wrapping renderer the fixed size of lines lines of font at its wrap width, as drawn
 * on widget, so that a view measures its items once for all; longer text ends in an ellipsis
 * on the last line. lines <= 0 lets the text take its natural size again. Call it after every
 * change of "wrap-width", which frees the size. */
void folvan_text_renderer_set_lines(FolvanTextRenderer *renderer, GtkWidget *widget,
                                    const PangoFontDescription *font, gint lines);

/* Borrowed: the entry being edited, or NULL (for the tests). */
GtkWidget *_folvan_text_renderer_get_entry(FolvanTextRenderer *renderer);

G_END_DECLS
