/*
 * Answers message dialogs that block inside the code under test: a 20 ms timer, run by the
 * dialog's own nested main loop, stores the text of each visible one and closes it.
 */
#include "tests/support/quintrel-test-dialog.h"

#include <gtk/gtk.h>

#include "base/folvan-owned.h"

namespace qtest
{

std::string answering_dialog(const std::function<void()> &call)
{
  std::string text;
  guint id = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        GList *toplevels = gtk_window_list_toplevels();
        for (GList *l = toplevels; l != nullptr; l = l->next)
          if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            folvan::CharPtr t;
            g_object_get(l->data, "text", t.out(), nullptr);
            *static_cast<std::string *>(data) = t.get() != nullptr ? t.get() : "";
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CLOSE);
          }
        g_list_free(toplevels);
        return G_SOURCE_CONTINUE;
      },
      &text);
  call();
  // The timer holds a pointer to text, so it must be gone before the return.
  g_source_remove(id);
  return text;
}

} // namespace qtest
