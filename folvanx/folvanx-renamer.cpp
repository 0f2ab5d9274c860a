// The renamer base class. Its default save and load cover every property that a subclass
// declares, through the text conversions of the value system, so most renamers need no code
// to remember their settings.

#include "folvanx/folvanx-renamer.h"

#include <cstring>

#include "base/folvan-owned.h"

// Both texts start out NULL, because GObject zeroes instance memory, and are replaced only by the
// two setters below.
struct _FolvanxRenamerPrivate {
  gchar *help_url; /* owned */
  gchar *name;     /* owned */
};

// GObject reserves property id 0, so PROP_0 only holds that place and props[0] stays NULL.
enum { PROP_0, PROP_HELP_URL, PROP_NAME, N_PROPS };

enum { CHANGED, LAST_SIGNAL };

G_DEFINE_TYPE_WITH_PRIVATE(FolvanxRenamer, folvanx_renamer, GTK_TYPE_VBOX)

namespace
{

GParamSpec *props[N_PROPS];
guint renamer_signals[LAST_SIGNAL];

/* The properties of the renamer's own classes (not of the base or GTK's). */
template <typename F> void for_each_own_property(FolvanxRenamer *renamer, F &&f)
{
  // The listing includes inherited properties. The array is newly allocated and freed below, but
  // the specs in it stay owned by their classes, so f must not release them.
  guint n_specs = 0;
  GParamSpec **specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(renamer), &n_specs);
  for (guint i = 0; i < n_specs; i++) {
    GType owner = specs[i]->owner_type;
    // A property declared by a subclass passes. The base's "name" fails the first test, and a
    // GtkWidget property such as "visible" fails the second, since its owner does not derive from
    // the renamer.
    if (owner != FOLVANX_TYPE_RENAMER && g_type_is_a(owner, FOLVANX_TYPE_RENAMER))
      f(specs[i]);
  }
  g_free(specs);
}

// Returns a copy even though nothing changes, so the caller frees the result the same way for each
// renamer.
gchar *real_process(FolvanxRenamer *, FolvanxFileInfo *, const gchar *text, guint)
{
  return g_strdup(text);
}

// Walks the properties rather than the table: unknown keys in settings are ignored, and a property
// without an entry keeps its current value.
void real_load(FolvanxRenamer *renamer, GHashTable *settings)
{
  for_each_own_property(renamer, [&](GParamSpec *pspec) {
    // GObject refuses to set a construct-only property on a finished object, so those are passed
    // over along with the read-only ones.
    if ((pspec->flags & G_PARAM_WRITABLE) == 0 || (pspec->flags & G_PARAM_CONSTRUCT_ONLY) != 0)
      return;
    // GLib brings no conversion from text to numbers, booleans or enums. A property of such a type
    // is restored only if a transformation was registered before this runs; otherwise it is
    // skipped without a message.
    if (!g_value_type_transformable(G_TYPE_STRING, pspec->value_type))
      return;
    folvan::CharPtr key(_folvanx_renamer_property_key(pspec->name));
    auto *text = static_cast<const gchar *>(g_hash_table_lookup(settings, key.get()));
    if (text == nullptr)
      return;
    GValue src = G_VALUE_INIT;
    g_value_init(&src, G_TYPE_STRING);
    // The value borrows the table's text without copying it, so unsetting src leaves the table's
    // string alone.
    g_value_set_static_string(&src, text);
    GValue dst = G_VALUE_INIT;
    g_value_init(&dst, pspec->value_type);
    // A text that the conversion rejects leaves the property untouched.
    if (g_value_transform(&src, &dst)) {
      /* The settings file is outside data: keep its numbers inside the property's range. */
      g_param_value_validate(pspec, &dst);
      g_object_set_property(G_OBJECT(renamer), pspec->name, &dst);
    }
    g_value_unset(&dst);
    g_value_unset(&src);
  });
}

// The mirror of real_load: an unsigned "offset" of 5 is stored as "Offset" with the text "5".
// Entries under other keys stay in the table.
void real_save(FolvanxRenamer *renamer, GHashTable *settings)
{
  for_each_own_property(renamer, [&](GParamSpec *pspec) {
    if ((pspec->flags & G_PARAM_READABLE) == 0 ||
        !g_value_type_transformable(pspec->value_type, G_TYPE_STRING))
      return;
    GValue value = G_VALUE_INIT;
    g_value_init(&value, pspec->value_type);
    g_object_get_property(G_OBJECT(renamer), pspec->name, &value);
    GValue text = G_VALUE_INIT;
    g_value_init(&text, G_TYPE_STRING);
    // A NULL text is not stored, and an entry already under that key stays as it was. The table
    // takes over both new strings, so it needs g_free as its key and value destroy functions.
    if (g_value_transform(&value, &text) && g_value_get_string(&text) != nullptr)
      g_hash_table_replace(settings, _folvanx_renamer_property_key(pspec->name),
                           g_value_dup_string(&text));
    g_value_unset(&text);
    g_value_unset(&value);
  });
}

GList *real_get_actions(FolvanxRenamer *, GtkWindow *, GList *)
{
  return nullptr;
}

void renamer_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
  auto *renamer = FOLVANX_RENAMER(object);
  switch (prop_id) {
  case PROP_HELP_URL:
    g_value_set_string(value, renamer->priv->help_url);
    break;
  case PROP_NAME:
    g_value_set_string(value, renamer->priv->name);
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// Goes through the public setters, so a change made with g_object_set gets the same comparison and
// copying as a direct call.
void renamer_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
  auto *renamer = FOLVANX_RENAMER(object);
  switch (prop_id) {
  case PROP_HELP_URL:
    folvanx_renamer_set_help_url(renamer, g_value_get_string(value));
    break;
  case PROP_NAME:
    folvanx_renamer_set_name(renamer, g_value_get_string(value));
    break;
  default:
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
    break;
  }
}

// Frees the texts before chaining up. The private struct is part of the instance's own memory and
// must not be freed here.
void renamer_finalize(GObject *object)
{
  auto *renamer = FOLVANX_RENAMER(object);
  g_free(renamer->priv->help_url);
  g_free(renamer->priv->name);
  G_OBJECT_CLASS(folvanx_renamer_parent_class)->finalize(object);
}

} // namespace

// The public wrappers call process, load, save and get_actions without testing for NULL, so each
// needs a default here. A subclass overrides just the ones it needs.
static void folvanx_renamer_class_init(FolvanxRenamerClass *klass)
{
  GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
  gobject_class->get_property = renamer_get_property;
  gobject_class->set_property = renamer_set_property;
  gobject_class->finalize = renamer_finalize;
  klass->process = real_process;
  klass->load = real_load;
  klass->save = real_save;
  klass->get_actions = real_get_actions;

  props[PROP_HELP_URL] =
      g_param_spec_string("help-url", "Help URL", "The URL to the documentation of the renamer",
                          nullptr, GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
  // Because of G_PARAM_CONSTRUCT the name is set while the object is being built, with NULL if the
  // creator gave none. That happens after folvanx_renamer_init, so priv is already in place when
  // the setter runs.
  props[PROP_NAME] = g_param_spec_string(
      "name", "Name", "The user visible name of the renamer", nullptr,
      GParamFlags(G_PARAM_READWRITE | G_PARAM_CONSTRUCT | G_PARAM_STATIC_STRINGS));
  // N_PROPS counts the unused entry 0 as well, which is what this call expects.
  g_object_class_install_properties(gobject_class, N_PROPS, props);

  // With G_SIGNAL_RUN_FIRST a subclass's changed method runs before the connected handlers. The
  // base leaves that slot NULL, which GSignal accepts.
  renamer_signals[CHANGED] =
      g_signal_new(g_intern_static_string("changed"), G_TYPE_FROM_CLASS(klass),
                   GSignalFlags(G_SIGNAL_RUN_FIRST | G_SIGNAL_NO_HOOKS),
                   G_STRUCT_OFFSET(FolvanxRenamerClass, changed), nullptr, nullptr,
                   g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

static void folvanx_renamer_init(FolvanxRenamer *renamer)
{
  renamer->priv =
      static_cast<FolvanxRenamerPrivate *>(folvanx_renamer_get_instance_private(renamer));
  gtk_container_set_border_width(GTK_CONTAINER(renamer), 12);
  gtk_box_set_spacing(GTK_BOX(renamer), 6);
  gtk_box_set_homogeneous(GTK_BOX(renamer), FALSE);
}

const gchar *folvanx_renamer_get_help_url(FolvanxRenamer *renamer)
{
  g_return_val_if_fail(FOLVANX_IS_RENAMER(renamer), NULL);
  return renamer->priv->help_url;
}

void folvanx_renamer_set_help_url(FolvanxRenamer *renamer, const gchar *help_url)
{
  g_return_if_fail(FOLVANX_IS_RENAMER(renamer));
  // g_strcmp0 treats two NULLs as equal, so clearing an unset URL does not notify. Passing the
  // stored pointer back also returns here, before the free.
  if (g_strcmp0(renamer->priv->help_url, help_url) == 0)
    return;
  g_free(renamer->priv->help_url);
  renamer->priv->help_url = g_strdup(help_url);
  g_object_notify_by_pspec(G_OBJECT(renamer), props[PROP_HELP_URL]);
}

// The pointer belongs to the renamer and is valid until the name changes or the renamer is
// finalized; copy it to keep it longer.
const gchar *folvanx_renamer_get_name(FolvanxRenamer *renamer)
{
  g_return_val_if_fail(FOLVANX_IS_RENAMER(renamer), NULL);
  return renamer->priv->name;
}

void folvanx_renamer_set_name(FolvanxRenamer *renamer, const gchar *name)
{
  g_return_if_fail(FOLVANX_IS_RENAMER(renamer));
  if (g_strcmp0(renamer->priv->name, name) == 0)
    return;
  g_free(renamer->priv->name);
  renamer->priv->name = g_strdup(name);
  g_object_notify_by_pspec(G_OBJECT(renamer), props[PROP_NAME]);
}

// The caller frees the result. A failed check, including a NULL text, gives NULL, so callers must
// allow for it.
gchar *folvanx_renamer_process(FolvanxRenamer *renamer, FolvanxFileInfo *file, const gchar *text,
                               guint index)
{
  g_return_val_if_fail(FOLVANX_IS_RENAMER(renamer), NULL);
  g_return_val_if_fail(FOLVANX_IS_FILE_INFO(file), NULL);
  g_return_val_if_fail(g_utf8_validate(text, -1, NULL), NULL);
  return FOLVANX_RENAMER_GET_CLASS(renamer)->process(renamer, file, text, index);
}

void folvanx_renamer_load(FolvanxRenamer *renamer, GHashTable *settings)
{
  g_return_if_fail(FOLVANX_IS_RENAMER(renamer));
  g_return_if_fail(settings != NULL);
  FOLVANX_RENAMER_GET_CLASS(renamer)->load(renamer, settings);
}

void folvanx_renamer_save(FolvanxRenamer *renamer, GHashTable *settings)
{
  g_return_if_fail(FOLVANX_IS_RENAMER(renamer));
  g_return_if_fail(settings != NULL);
  FOLVANX_RENAMER_GET_CLASS(renamer)->save(renamer, settings);
}

// The window may be NULL, so an override must cope with having none.
GList *folvanx_renamer_get_actions(FolvanxRenamer *renamer, GtkWindow *window, GList *files)
{
  g_return_val_if_fail(FOLVANX_IS_RENAMER(renamer), NULL);
  g_return_val_if_fail(window == NULL || GTK_IS_WINDOW(window), NULL);
  return FOLVANX_RENAMER_GET_CLASS(renamer)->get_actions(renamer, window, files);
}

void folvanx_renamer_changed(FolvanxRenamer *renamer)
{
  g_return_if_fail(FOLVANX_IS_RENAMER(renamer));
  g_signal_emit(renamer, renamer_signals[CHANGED], 0);
}

// Drops each '-' or '_' and raises the letter after it, as well as the first one: "start-number"
// gives "StartNumber". Names that differ only in these separators share one key. Saved settings
// depend on this mapping, so changing it would orphan their existing entries.
gchar *_folvanx_renamer_property_key(const gchar *property_name)
{
  g_return_val_if_fail(property_name != NULL, NULL);
  // The key is never longer than the name, since characters are only copied or dropped.
  GString *key = g_string_sized_new(strlen(property_name));
  gboolean upper = TRUE;
  for (const gchar *p = property_name; *p != '\0'; p++) {
    if (*p == '-' || *p == '_') {
      upper = TRUE;
      continue;
    }
    // The ASCII conversion ignores the locale, so a key is the same whatever language the user
    // runs.
    g_string_append_c(key, upper ? g_ascii_toupper(*p) : *p);
    upper = FALSE;
  }
  // FALSE frees just the GString wrapper and hands its buffer to the caller.
  return g_string_free(key, FALSE);
}
