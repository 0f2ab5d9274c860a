// Verb "prefs": read and write the file manager's preferences, as the running program does.

#include "cli/quintrel-vfs-cli.h"

#include <glib-object.h>
#include <cstdio>

#include "base/folvan-owned.h"
#include "gui/model/folvan-preferences.h"

namespace
{

/* Newly allocated text form of a property of the store, or NULL when it has none. */
gchar *text_of(GObject *store, GParamSpec *pspec)
{
  GValue value = G_VALUE_INIT, text = G_VALUE_INIT;
  // The value must have the property's own type before it is read; turning it into text is a
  // second step.
  g_value_init(&value, pspec->value_type);
  g_object_get_property(store, pspec->name, &value);
  g_value_init(&text, G_TYPE_STRING);
  // The transform fails when no conversion to string is registered for the type. The text is
  // copied because unsetting the value below frees its own string.
  gchar *result = g_value_transform(&value, &text) ? g_value_dup_string(&text) : nullptr;
  g_value_unset(&text);
  g_value_unset(&value);
  return result;
}

// One argument lists all preferences, two print one and three set one and write the store out.
int verb_prefs(int argc, char **argv)
{
  if (!cli::parse_options("prefs", nullptr, &argc, &argv))
    return 2;
  if (argc > 3)
    return cli::usage("prefs", "too many arguments");
  // Has to come before the first g_value_transform, which can use just the conversions registered
  // by then.
  folvan_preferences_register_transformations();
  folvan::ObjectPtr<FolvanPreferences> store(folvan_preferences_get());
  GObject *object = G_OBJECT(store.get());

  if (argc == 1) {
    guint n = 0;
    GParamSpec **specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(object), &n);
    for (guint i = 0; i < n; i++) {
      folvan::CharPtr text(text_of(object, specs[i]));
      printf("%s\t%s\n", specs[i]->name, cli::shown(text ? text.get() : "").c_str());
    }
    // Frees the array alone; the specs in it belong to the class.
    g_free(specs);
    return 0;
  }
  GParamSpec *pspec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), argv[1]);
  if (pspec == nullptr)
    return cli::usage("prefs", "no preference \"%s\"", argv[1]);
  if (argc == 2) {
    folvan::CharPtr text(text_of(object, pspec));
    printf("%s\n", cli::shown(text ? text.get() : "").c_str());
    return 0;
  }

  /* The same conversion as reading the rc file. */
  GValue src = G_VALUE_INIT, dst = G_VALUE_INIT;
  g_value_init(&src, G_TYPE_STRING);
  // The string is borrowed from argv, which outlives src, so src holds nothing that needs to be
  // unset.
  g_value_set_static_string(&src, argv[2]);
  g_value_init(&dst, pspec->value_type);
  if (!g_value_transform(&src, &dst)) {
    g_value_unset(&dst);
    return cli::fail("prefs", "\"%s\" cannot be set from text", pspec->name);
  }
  // Changes dst in place to fit the limits of the property, without an error: for a number with a
  // maximum of 10, 25 becomes 10.
  g_param_value_validate(pspec, &dst);
  g_object_set_property(object, pspec->name, &dst);
  g_value_unset(&dst);
  folvan::ErrorPtr err;
  // The property is already set in the store when this fails; the error tells that the change was
  // not written out.
  if (!folvan_preferences_flush(store.get(), err.out()))
    return cli::fail("prefs", "%s", err->message);
  return 0;
}

} // namespace

QUINTREL_VFS_VERB(prefs, "prefs", "[NAME [VALUE]]",
                  "Print the preferences, or print or set one of them", verb_prefs);
