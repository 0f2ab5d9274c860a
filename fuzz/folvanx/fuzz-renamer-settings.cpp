// Any "Key=Value" lines as a renamer's saved settings: loading never fails or leaves a value
// outside its property's range, and what a renamer saves loads back to the same settings.

#include <cstdint>
#include <string>

#include <gtk/gtk.h>

#include "folvanx/folvanx-renamer.h"
#include "gui/model/folvan-enum-types.h"
#include "gui/model/folvan-preferences.h"

namespace
{

// The parent comes first so that a pointer to the instance can be cast either way. The values are
// indexed by property id, 1 to 6, and slot 0 stays unused.
struct FuzzRenamer {
  FolvanxRenamer parent;
  GValue values[7];
};
struct FuzzRenamerClass {
  FolvanxRenamerClass parent_class;
};

GType fuzz_renamer_get_type();
G_DEFINE_TYPE(FuzzRenamer, fuzz_renamer, FOLVANX_TYPE_RENAMER)

void fuzz_set(GObject *o, guint id, const GValue *v, GParamSpec *)
{
  // g_value_copy needs a destination already initialised with a fitting type, which
  // fuzz_renamer_init provides.
  g_value_copy(v, &reinterpret_cast<FuzzRenamer *>(o)->values[id]);
}
void fuzz_get(GObject *o, guint id, GValue *v, GParamSpec *)
{
  g_value_copy(&reinterpret_cast<FuzzRenamer *>(o)->values[id], v);
}
void fuzz_finalize(GObject *o)
{
  for (auto &v : reinterpret_cast<FuzzRenamer *>(o)->values)
    if (G_IS_VALUE(&v))
      g_value_unset(&v);
  G_OBJECT_CLASS(fuzz_renamer_parent_class)->finalize(o);
}

// Filled by class_init, which GObject runs before the first instance's init; both init and the
// range check below read it.
GParamSpec *specs[7];

void fuzz_renamer_class_init(FuzzRenamerClass *klass)
{
  auto *oc = G_OBJECT_CLASS(klass);
  oc->set_property = fuzz_set;
  oc->get_property = fuzz_get;
  oc->finalize = fuzz_finalize;
  auto rw = G_PARAM_READWRITE;
  specs[1] = g_param_spec_string("text", 0, 0, "", rw);
  specs[2] = g_param_spec_enum("mode", 0, 0, FOLVAN_TYPE_RENAMER_MODE, 0, rw);
  // The narrow ranges make clamping easy to reach: a loaded offset of 5000 becomes 1000, and a
  // start-number of -80 becomes -50.
  specs[3] = g_param_spec_uint("offset", 0, 0, 0, 1000, 1, rw);
  specs[4] = g_param_spec_int("start-number", 0, 0, -50, 50, 0, rw);
  specs[5] = g_param_spec_boolean("use-regexp", 0, 0, FALSE, rw);
  specs[6] = g_param_spec_enum("offset-mode", 0, 0, GTK_TYPE_SORT_TYPE, 0, rw);
  for (guint i = 1; i < 7; i++)
    g_object_class_install_property(oc, i, specs[i]);
}

void fuzz_renamer_init(FuzzRenamer *r)
{
  // The properties lack G_PARAM_CONSTRUCT, so GObject does not apply their defaults; they are
  // stored here by hand.
  for (guint i = 1; i < 7; i++) {
    g_value_init(&r->values[i], specs[i]->value_type);
    g_param_value_set_default(specs[i], &r->values[i]);
  }
}

GHashTable *new_settings()
{
  return g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
}

// Equal sizes plus a matching entry in b for each key of a are enough, since keys are unique
// within a table.
bool same(GHashTable *a, GHashTable *b)
{
  if (g_hash_table_size(a) != g_hash_table_size(b))
    return false;
  GHashTableIter it;
  gpointer k, v;
  g_hash_table_iter_init(&it, a);
  while (g_hash_table_iter_next(&it, &k, &v)) {
    auto *other = static_cast<const gchar *>(g_hash_table_lookup(b, k));
    if (other == nullptr || g_strcmp0(other, static_cast<const gchar *>(v)) != 0)
      return false;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  // Must come before the first load, which skips a property whose type has no conversion from
  // text.
  folvan_preferences_register_transformations();
  g_type_ensure(fuzz_renamer_get_type());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string input(reinterpret_cast<const char *>(data), size);
  GHashTable *settings = new_settings();
  size_t start = 0;
  // With <= the piece after the last newline is handled too, even when it is empty; start then
  // moves past the size and ends the loop.
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos)
      end = input.size();
    std::string line = input.substr(start, end - start);
    size_t eq = line.find('=');
    // Splits at the first '=', so "A=b=c" stores "b=c" under "A"; a repeated key keeps its last
    // value. Lines holding a NUL are left out because the C strings would be cut short there.
    if (eq != std::string::npos && line.find('\0') == std::string::npos)
      g_hash_table_replace(settings, g_strndup(line.data(), eq), g_strdup(line.c_str() + eq + 1));
    start = end + 1;
  }

  // A new widget has a floating reference; sinking it gives this function one of its own to
  // release at the end.
  auto *renamer =
      FOLVANX_RENAMER(g_object_ref_sink(g_object_new(fuzz_renamer_get_type(), nullptr)));
  folvanx_renamer_load(renamer, settings);
  auto *self = reinterpret_cast<FuzzRenamer *>(renamer);
  for (guint i = 1; i < 7; i++) {
    GValue copy = G_VALUE_INIT;
    g_value_init(&copy, specs[i]->value_type);
    g_value_copy(&self->values[i], &copy);
    // Validation returns TRUE when it had to alter the value. It works on a copy, so the renamer's
    // own values reach the save below unchanged.
    if (g_param_value_validate(specs[i], &copy)) // something out of range got in
      __builtin_trap();
    g_value_unset(&copy);
  }

  GHashTable *saved = new_settings();
  folvanx_renamer_save(renamer, saved);
  auto *again = FOLVANX_RENAMER(g_object_ref_sink(g_object_new(fuzz_renamer_get_type(), nullptr)));
  folvanx_renamer_load(again, saved);
  GHashTable *saved_again = new_settings();
  folvanx_renamer_save(again, saved_again);
  // The comparison is between two saves, not with the input, which may hold unknown keys or values
  // that loading adjusted.
  if (!same(saved, saved_again))
    __builtin_trap();

  g_hash_table_unref(saved_again);
  g_hash_table_unref(saved);
  g_object_unref(again);
  g_object_unref(renamer);
  g_hash_table_unref(settings);
  return 0;
}
