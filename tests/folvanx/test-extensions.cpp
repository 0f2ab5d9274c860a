// The extension framework: providers from compiled-in and plug-in modules through the
// factory, renamer settings, property pages and the file-information interface.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <map>
#include <string>

#include "base/folvan-owned.h"
#include "folvanx/folvanx-file-info.h"
#include "folvanx/folvanx-menu-provider.h"
#include "folvanx/folvanx-property-page.h"
#include "folvanx/folvanx-provider-factory.h"
#include "folvanx/folvanx-renamer-provider.h"
#include "folvanx/folvanx-renamer.h"
#include "gui/model/folvan-enum-types.h"
#include "gui/model/folvan-preferences.h"
#include "tests/support/quintrel-log-capture.h"
#include "tests/support/quintrel-test.h"

namespace
{

// -- a file-information implementation ------------------------------------------------------

struct TestFile {
  // The GObject part has to come first, because GObject code and the casts below treat a TestFile
  // pointer and a pointer to its parent as the same address.
  GObject parent;
  gboolean directory;
};
struct TestFileClass {
  // As in the instance struct, the parent's class comes first so that the class can be used as a
  // GObjectClass.
  GObjectClass parent_class;
};
// Fills in four operations and leaves the rest of the interface as it was.
// FileInfoListCopiesHoldReferences relies on that gap: get_uri is not set here, and the test
// expects a null result for it.
void test_file_info_init(FolvanxFileInfoIface *iface)
{
  // Both string getters return a fresh copy, so whoever asks must free it; the tests do so through
  // folvan::CharPtr.
  iface->get_name = [](FolvanxFileInfo *) { return g_strdup("report.txt"); };
  iface->get_mime_type = [](FolvanxFileInfo *) { return g_strdup("text/plain"); };
  iface->has_mime_type = [](FolvanxFileInfo *, const gchar *type) -> gboolean {
    return g_str_equal(type, "text/plain");
  };
  // An interface pointer is the address of the object itself, so it can be cast straight back to
  // TestFile to read the flag that new_file stored.
  iface->is_directory = [](FolvanxFileInfo *info) {
    return reinterpret_cast<TestFile *>(info)->directory;
  };
}
GType test_file_get_type();
G_DEFINE_TYPE_WITH_CODE(TestFile, test_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(FOLVANX_TYPE_FILE_INFO, test_file_info_init))
void test_file_class_init(TestFileClass *) {}
// Nothing to set: GObject hands out zeroed instance memory, so directory is FALSE until new_file
// writes it.
void test_file_init(TestFile *) {}

// Returns a new object whose single reference belongs to the caller. It has to be unreferenced, or
// handed to a list that is freed together with its references.
FolvanxFileInfo *new_file(gboolean directory)
{
  auto *f = static_cast<TestFile *>(g_object_new(test_file_get_type(), nullptr));
  f->directory = directory;
  return FOLVANX_FILE_INFO(f);
}

// -- a compiled-in extension with a menu provider without drop actions ----------------------

GType menu_provider_type;
// Builds a new one-element list with a new action on each call and ignores the window and the
// files. The caller owns the list and the action, which is why the tests free them with
// g_list_free_full.
GList *get_file_actions(FolvanxMenuProvider *, GtkWidget *, GList *)
{
  return g_list_append(nullptr, gtk_action_new("test-open", "Open", nullptr, nullptr));
}
// Sets get_file_actions and nothing else. The null results for drop actions in
// ActionsKeepTheirProviderAlive depend on the other slots staying as they are.
void menu_provider_iface_init(gpointer iface, gpointer)
{
  static_cast<FolvanxMenuProviderIface *>(iface)->get_file_actions = get_file_actions;
}
// Counts the calls of builtin_initialize, so that a second load of the module would show up as 2.
int builtin_initialized = 0;
// Registers the provider type with the plugin and keeps its id in menu_provider_type, which
// builtin_list_types hands out and ActionsKeepTheirProviderAlive instantiates directly.
void builtin_initialize(FolvanxProviderPlugin *plugin)
{
  builtin_initialized++;
  // Starts from all zeros, so there are no class or instance initializers. The two sizes equal
  // those of GObject because the type adds no data of its own.
  GTypeInfo info = {};
  info.class_size = sizeof(GObjectClass);
  info.instance_size = sizeof(GObject);
  menu_provider_type = folvanx_provider_plugin_register_type(
      plugin, G_TYPE_OBJECT, "TestMenuProvider", &info, GTypeFlags(0));
  static const GInterfaceInfo iface_info = {menu_provider_iface_init, nullptr, nullptr};
  // The interface can be added only once the type id exists, so this call has to follow the
  // registration.
  folvanx_provider_plugin_add_interface(plugin, menu_provider_type, FOLVANX_TYPE_MENU_PROVIDER,
                                        &iface_info);
}
void builtin_shutdown() {}
// Hands out the address of the global instead of a copy. The entry is a usable type id only after
// builtin_initialize has run.
void builtin_list_types(const GType **types, gint *n_types)
{
  *types = &menu_provider_type;
  *n_types = 1;
}

class ExtensionsTest : public testing::Test
{
protected:
  // Runs once before the first test of the suite. The built-in extension has to be registered
  // before the factory is asked for providers, and its type has to exist before a test creates a
  // provider with g_object_new.
  static void SetUpTestSuite()
  {
    folvan_preferences_register_transformations();
    folvanx_provider_factory_register_builtin("test-builtin", builtin_initialize, builtin_shutdown,
                                              builtin_list_types);
    // Loads the built-in extension, registering its types.
    folvan::ObjectPtr<FolvanxProviderFactory> factory(folvanx_provider_factory_get_default());
    // Every provider is a GObject, so G_TYPE_OBJECT does not narrow the request. The result is
    // dropped at once, list and references together, since loading the types is what counts here.
    g_list_free_full(folvanx_provider_factory_list_providers(factory.get(), G_TYPE_OBJECT),
                     g_object_unref);
  }
};

// Asks the same factory twice and compares the object pointers: equal pointers mean one shared
// provider instance, not two of the same type.
TEST_F(ExtensionsTest, FactorySharesOneInstancePerProviderType)
{
  folvan::ObjectPtr<FolvanxProviderFactory> factory(folvanx_provider_factory_get_default());
  // Each call gives a list of its own that holds its own references, so both lists are released
  // separately at the end.
  GList *first = folvanx_provider_factory_list_providers(factory.get(), FOLVANX_TYPE_MENU_PROVIDER);
  GList *second =
      folvanx_provider_factory_list_providers(factory.get(), FOLVANX_TYPE_MENU_PROVIDER);
  ASSERT_EQ(g_list_length(first), 1u);
  ASSERT_EQ(g_list_length(second), 1u);
  EXPECT_EQ(first->data, second->data);
  // Still 1 although providers have been listed in SetUpTestSuite and twice more in this test.
  EXPECT_EQ(builtin_initialized, 1) << "the built-in module is loaded once";
  // Holds while no module with a renamer provider has been added. The plug-in test adds one to the
  // default factory, so it stands further down and runs later in the default order.
  EXPECT_EQ(folvanx_provider_factory_list_providers(factory.get(), FOLVANX_TYPE_RENAMER_PROVIDER),
            nullptr);
  g_list_free_full(first, g_object_unref);
  g_list_free_full(second, g_object_unref);
}

// Follows the reference from an action to its provider: the provider must outlive the test's own
// reference and go away together with the last action.
TEST_F(ExtensionsTest, ActionsKeepTheirProviderAlive)
{
  // Created directly instead of through the factory, so that the test holds a reference it can
  // drop and no provider list keeps the object alive.
  GObject *provider = G_OBJECT(g_object_new(menu_provider_type, nullptr));
  FolvanxFileInfo *file = new_file(FALSE);
  GList *files = g_list_append(nullptr, file);
  GtkWidget *box = gtk_vbox_new(FALSE, 0);
  // New widgets start with a floating reference; sinking it gives the test a normal one to release
  // at the end.
  g_object_ref_sink(box);
  {
    // Not a window: refused with the condition.
    qtest::LogCapture log;
    EXPECT_EQ(folvanx_menu_provider_get_file_actions(FOLVANX_MENU_PROVIDER(provider), box, files),
              nullptr);
    EXPECT_TRUE(log.contains("GTK_IS_WINDOW"));
  }
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs the X server of scripts/run-tests";
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // With a real window the call goes through to get_file_actions above and returns its single
  // action.
  GList *actions =
      folvanx_menu_provider_get_file_actions(FOLVANX_MENU_PROVIDER(provider), window, files);
  ASSERT_EQ(g_list_length(actions), 1u);
  // The action carries the provider as object data under this key. That link is what the weak
  // reference checks below rely on.
  EXPECT_EQ(g_object_get_data(G_OBJECT(actions->data), "folvanx-object-list"), provider);
  // No drop actions: the provider contributes nothing to the drop menu.
  FolvanxFileInfo *folder = new_file(TRUE);
  // The folder is a directory and the window is valid, so the null result comes from the
  // provider's missing drop operation and not from a refused argument.
  EXPECT_EQ(
      folvanx_menu_provider_get_dnd_actions(FOLVANX_MENU_PROVIDER(provider), window, folder, files),
      nullptr);
  {
    qtest::LogCapture log;
    // The argument is a plain file, new_file(FALSE), where a directory is required. The call is
    // refused, and the log names the failed condition.
    EXPECT_EQ(
        folvanx_menu_provider_get_folder_actions(FOLVANX_MENU_PROVIDER(provider), window, file),
        nullptr);
    EXPECT_TRUE(log.contains("folvanx_file_info_is_directory"));
  }
  // Dropping our reference: the action still holds the provider.
  GWeakRef weak;
  // A weak reference lets the test ask whether the provider still exists without keeping it alive.
  g_weak_ref_init(&weak, provider);
  g_object_unref(provider);
  // g_weak_ref_get returns a strong reference when the object is alive. It must be given back, or
  // the provider would survive the freeing of the actions and the later check would fail.
  GObject *alive = G_OBJECT(g_weak_ref_get(&weak));
  EXPECT_NE(alive, nullptr);
  if (alive != nullptr)
    g_object_unref(alive);
  // Frees the last action and with it the last reference to the provider, so the weak reference
  // now has to yield null.
  g_list_free_full(actions, g_object_unref);
  EXPECT_EQ(g_weak_ref_get(&weak), nullptr);
  g_weak_ref_clear(&weak);
  gtk_widget_destroy(window);
  g_object_unref(box);
  g_object_unref(folder);
  // Releases just the list cells; the file in it is unreferenced on its own below.
  g_list_free(files);
  g_object_unref(file);
}

// Loads a real shared object by its full path, adds it to the default factory and follows its
// provider down to a renamer that processes a name.
TEST_F(ExtensionsTest, PluginFileModuleLoadsAndItsProvidersReachTheFactory)
{
  const std::string path = QUINTREL_TEST_BINARY_DIR "/modules/folvanx-test-extension.so";
  folvan::ObjectPtr<FolvanxProviderModule> module(folvanx_provider_module_new(path.c_str()));
  folvan::ObjectPtr<FolvanxProviderFactory> factory(folvanx_provider_factory_get_default());
  ASSERT_TRUE(folvanx_provider_factory_add_module(factory.get(), module.get()));
  // Starts as FALSE so that the check can pass only if the property was really read as true.
  gboolean resident = FALSE;
  g_object_get(module.get(), "resident", &resident, nullptr);
  EXPECT_TRUE(resident);
  // g_type_from_name gives 0 for a name that has not been registered.
  EXPECT_NE(g_type_from_name("TestExtensionMode"), 0u) << "enums register with the module";

  GList *providers =
      folvanx_provider_factory_list_providers(factory.get(), FOLVANX_TYPE_RENAMER_PROVIDER);
  ASSERT_EQ(g_list_length(providers), 1u);
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(providers->data), "TestRenamerProvider");
  GList *renamers =
      folvanx_renamer_provider_get_renamers(FOLVANX_RENAMER_PROVIDER(providers->data));
  ASSERT_EQ(g_list_length(renamers), 1u);
  auto *renamer = FOLVANX_RENAMER(renamers->data);
  // Takes a reference for the test itself, released separately from the ones the renamers list
  // carries.
  g_object_ref_sink(renamer);
  EXPECT_STREQ(folvanx_renamer_get_name(renamer), "Suffix renamer");
  FolvanxFileInfo *file = new_file(FALSE);
  folvan::CharPtr renamed(folvanx_renamer_process(renamer, file, "photo", 3));
  // The result joins the name, the module's suffix "-x" and the index: "photo", "-x" and 3 give
  // "photo-x3".
  EXPECT_STREQ(renamed.get(), "photo-x3") << "the module's own process";

  // The module's renamer property saves and loads by the default mechanism.
  GHashTable *settings = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  folvanx_renamer_save(renamer, settings);
  EXPECT_STREQ((const char *)g_hash_table_lookup(settings, "SuffixText"), "-x");
  // The table frees both keys and values with g_free, so both have to be heap copies; string
  // literals here would crash on release.
  g_hash_table_replace(settings, g_strdup("SuffixText"), g_strdup("_v"));
  folvanx_renamer_load(renamer, settings);
  // Proves that the loaded suffix is in use: "photo", "_v" and index 0 give "photo_v0".
  renamed.reset(folvanx_renamer_process(renamer, file, "photo", 0));
  EXPECT_STREQ(renamed.get(), "photo_v0");
  g_hash_table_unref(settings);
  g_object_unref(file);
  g_object_unref(renamer);
  g_list_free_full(renamers, g_object_unref);
  g_list_free_full(providers, g_object_unref);
}

// Two ways of failing to load, a file that does not exist and a module without the needed symbols.
// Each has its own log capture, so a message from one cannot satisfy the other.
TEST_F(ExtensionsTest, BrokenPluginsAreRefusedWithTheirReason)
{
  {
    qtest::LogCapture log;
    folvan::ObjectPtr<FolvanxProviderModule> module(folvanx_provider_module_new("no-such-plugin"));
    // g_type_module_use calls the module's load step and returns FALSE when that fails, so there
    // is no use count to give back afterwards.
    EXPECT_FALSE(g_type_module_use(G_TYPE_MODULE(module.get())));
    EXPECT_TRUE(log.contains("Failed to load plugin `no-such-plugin': ")) << log.messages()[0];
    EXPECT_TRUE(log.contains("no-such-plugin.so")) << "looked up in the extension folder";
  }
  {
    qtest::LogCapture log;
    const std::string path = QUINTREL_TEST_BINARY_DIR "/modules/folvanx-test-incomplete.so";
    folvan::ObjectPtr<FolvanxProviderModule> module(folvanx_provider_module_new(path.c_str()));
    EXPECT_FALSE(g_type_module_use(G_TYPE_MODULE(module.get())));
    EXPECT_TRUE(log.contains("Plugin `" + path + "' lacks required symbols."));
  }
}

// -- renamer settings -------------------------------------------------------------------------

struct SettingsRenamer {
  // A renamer with one property for each kind of value: string, enum, unsigned integer, boolean
  // and double. The save and load test checks how each is turned into text and back.
  FolvanxRenamer parent;
  gchar *text;
  gint mode;
  guint count;
  gboolean flag;
  gdouble ratio;
};
struct SettingsRenamerClass {
  FolvanxRenamerClass parent_class;
};
// GObject reserves property id 0, so P0 takes that value and the real properties start at 1.
enum { P0, P_TEXT, P_TEXT_MODE, P_COUNT, P_FLAG, P_RATIO };
GType settings_renamer_get_type();
G_DEFINE_TYPE(SettingsRenamer, settings_renamer, FOLVANX_TYPE_RENAMER)

void settings_renamer_set(GObject *o, guint id, const GValue *v, GParamSpec *)
{
  auto *r = reinterpret_cast<SettingsRenamer *>(o);
  switch (id) {
  case P_TEXT:
    // The old string is released before the new copy replaces it. The instance owns text from init
    // to finalize.
    g_free(r->text);
    r->text = g_value_dup_string(v);
    break;
  case P_TEXT_MODE:
    r->mode = g_value_get_enum(v);
    break;
  case P_COUNT:
    r->count = g_value_get_uint(v);
    break;
  case P_FLAG:
    r->flag = g_value_get_boolean(v);
    break;
  case P_RATIO:
    r->ratio = g_value_get_double(v);
    break;
  }
}
void settings_renamer_get(GObject *o, guint id, GValue *v, GParamSpec *)
{
  auto *r = reinterpret_cast<SettingsRenamer *>(o);
  switch (id) {
  case P_TEXT:
    // g_value_set_string copies, so the value handed out stays valid when text is replaced later.
    g_value_set_string(v, r->text);
    break;
  case P_TEXT_MODE:
    g_value_set_enum(v, r->mode);
    break;
  case P_COUNT:
    g_value_set_uint(v, r->count);
    break;
  case P_FLAG:
    g_value_set_boolean(v, r->flag);
    break;
  case P_RATIO:
    g_value_set_double(v, r->ratio);
    break;
  }
}
// Frees the instance's own string and then chains up; without the parent's finalize, the base
// classes would not release what they hold.
void settings_renamer_finalize(GObject *o)
{
  g_free(reinterpret_cast<SettingsRenamer *>(o)->text);
  G_OBJECT_CLASS(settings_renamer_parent_class)->finalize(o);
}
void settings_renamer_class_init(SettingsRenamerClass *klass)
{
  auto *oc = G_OBJECT_CLASS(klass);
  // The accessors must be in place before the properties are installed, since GObject refuses a
  // readable or writable property when the matching accessor is missing.
  oc->set_property = settings_renamer_set;
  oc->get_property = settings_renamer_get;
  oc->finalize = settings_renamer_finalize;
  auto rw = G_PARAM_READWRITE;
  g_object_class_install_property(oc, P_TEXT, g_param_spec_string("text", 0, 0, "abc", rw));
  g_object_class_install_property(
      oc, P_TEXT_MODE,
      g_param_spec_enum("text-mode", 0, 0, FOLVAN_TYPE_RENAMER_MODE, FOLVAN_RENAMER_MODE_NAME, rw));
  // The range 0 to 100 matters to the load test: a stored 5000 has to come out as 100.
  g_object_class_install_property(oc, P_COUNT, g_param_spec_uint("count", 0, 0, 0, 100, 1, rw));
  g_object_class_install_property(oc, P_FLAG, g_param_spec_boolean("flag", 0, 0, FALSE, rw));
  g_object_class_install_property(oc, P_RATIO, g_param_spec_double("ratio", 0, 0, 0, 10, 0.5, rw));
}
// The properties are not construct properties, so GObject does not apply their declared defaults.
// Text, count and ratio are therefore set here to the same values as in class_init.
void settings_renamer_init(SettingsRenamer *r)
{
  r->text = g_strdup("abc");
  r->count = 1;
  r->ratio = 0.5;
}

// A key is the property name with each hyphen dropped and each word's first letter in upper case:
// "text-mode" becomes "TextMode", and "a-b-c" becomes "ABC".
TEST_F(ExtensionsTest, RenamerSettingsKeysFollowThePropertyNames)
{
  const struct {
    const char *name, *key;
  } cases[] = {{"text", "Text"},
               {"text-mode", "TextMode"},
               {"a-b-c", "ABC"},
               {"offset-mode", "OffsetMode"},
               {"x", "X"}};
  for (const auto &c : cases) {
    folvan::CharPtr key(_folvanx_renamer_property_key(c.name));
    EXPECT_STREQ(key.get(), c.key);
  }
}

// Saves one renamer into a hash table, alters some entries and loads them into a second one, which
// shows what is stored, clamped, skipped and left alone.
TEST_F(ExtensionsTest, RenamerSavesAndLoadsItsOwnProperties)
{
  // Gives the base class properties real values as well, so that they would turn up in the
  // settings if saving did not leave them out.
  auto *renamer = FOLVANX_RENAMER(g_object_new(settings_renamer_get_type(), "name", "Settings",
                                               "help-url", "http://example.invalid", nullptr));
  g_object_ref_sink(renamer);
  g_object_set(renamer, "text", "xyz", "text-mode", FOLVAN_RENAMER_MODE_BOTH, "count", 42, "flag",
               TRUE, nullptr);
  GHashTable *settings = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  folvanx_renamer_save(renamer, settings);
  std::map<std::string, std::string> saved;
  GHashTableIter it;
  gpointer k, v;
  g_hash_table_iter_init(&it, settings);
  while (g_hash_table_iter_next(&it, &k, &v))
    saved[(const char *)k] = (const char *)v;
  // Only the subclass's own properties: no Name, HelpUrl or the box's Spacing.
  EXPECT_EQ(saved.size(), 5u);
  // operator[] adds an empty entry for a missing key, so the size had to be checked before these
  // lookups.
  EXPECT_EQ(saved["Text"], "xyz");
  // An enum is stored by its value name, not by its number.
  EXPECT_EQ(saved["TextMode"], "FOLVAN_RENAMER_MODE_BOTH");
  EXPECT_EQ(saved["Count"], "42");
  EXPECT_EQ(saved["Flag"], "TRUE");
  EXPECT_EQ(saved.count("Ratio"), 1u) << "numbers with a fraction still save";

  // Starts from the values of settings_renamer_init, so a property that load skips can be
  // recognised by its default.
  auto *fresh = FOLVANX_RENAMER(g_object_new(settings_renamer_get_type(), nullptr));
  g_object_ref_sink(fresh);
  g_hash_table_replace(settings, g_strdup("Count"), g_strdup("5000")); // past the range
  // 9 lies inside the range 0 to 10, so the 0.5 found later cannot be the result of clamping; the
  // value was simply not loaded.
  g_hash_table_replace(settings, g_strdup("Ratio"), g_strdup("9"));    // no text conversion
  g_hash_table_replace(settings, g_strdup("Name"), g_strdup("Hijacked"));
  folvanx_renamer_load(fresh, settings);
  auto *r = reinterpret_cast<SettingsRenamer *>(fresh);
  EXPECT_STREQ(r->text, "xyz");
  EXPECT_EQ(r->mode, FOLVAN_RENAMER_MODE_BOTH);
  EXPECT_EQ(r->count, 100u) << "clamped to the property's range";
  EXPECT_TRUE(r->flag);
  EXPECT_EQ(r->ratio, 0.5) << "a type without a conversion from text is left alone";
  EXPECT_EQ(folvanx_renamer_get_name(fresh), nullptr) << "only the subclass's properties load";

  // The defaults of the base class: the text unchanged, no actions.
  FolvanxFileInfo *file = new_file(FALSE);
  folvan::CharPtr same(folvanx_renamer_process(fresh, file, "Ünïcode name", 7));
  EXPECT_STREQ(same.get(), "Ünïcode name");
  EXPECT_EQ(folvanx_renamer_get_actions(fresh, nullptr, nullptr), nullptr);
  {
    qtest::LogCapture log;
    // The byte 0xff cannot occur in valid UTF-8, so the call is refused with a null result instead
    // of passing the text through.
    EXPECT_EQ(folvanx_renamer_process(fresh, file, "bad \xff", 0), nullptr);
    EXPECT_TRUE(log.contains("g_utf8_validate"));
  }
  int changed = 0;
  // The plus sign turns the lambda into a plain function pointer, as G_CALLBACK needs, and the
  // swapped connection passes the counter as its first argument.
  g_signal_connect_swapped(fresh, "changed", G_CALLBACK(+[](int *n) { ++*n; }), &changed);
  folvanx_renamer_changed(fresh);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(fresh)), 12u);
  EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(fresh)), 6);

  g_object_unref(file);
  g_hash_table_unref(settings);
  g_object_unref(fresh);
  g_object_unref(renamer);
}

// -- property pages ---------------------------------------------------------------------------

TEST_F(ExtensionsTest, PropertyPageLabels)
{
  GtkWidget *page = folvanx_property_page_new("Launcher");
  g_object_ref_sink(page);
  auto *p = FOLVANX_PROPERTY_PAGE(page);
  EXPECT_STREQ(folvanx_property_page_get_label(p), "Launcher");
  ASSERT_TRUE(GTK_IS_LABEL(folvanx_property_page_get_label_widget(p)));

  int label_notes = 0, widget_notes = 0;
  g_signal_connect_swapped(page, "notify::label", G_CALLBACK(+[](int *n) { ++*n; }), &label_notes);
  g_signal_connect_swapped(page, "notify::label-widget", G_CALLBACK(+[](int *n) { ++*n; }),
                           &widget_notes);
  GtkWidget *image = gtk_image_new();
  // Replacing the label widget changes both properties, because an image has no label text to
  // report. Each notification is therefore expected exactly once.
  folvanx_property_page_set_label_widget(p, image);
  EXPECT_EQ(folvanx_property_page_get_label_widget(p), image);
  EXPECT_EQ(folvanx_property_page_get_label(p), nullptr) << "not a label";
  EXPECT_EQ(label_notes, 1);
  EXPECT_EQ(widget_notes, 1);

  // A widget that already sits in a container is refused.
  GtkWidget *box = gtk_hbox_new(FALSE, 0);
  g_object_ref_sink(box);
  GtkWidget *taken = gtk_label_new("taken");
  gtk_container_add(GTK_CONTAINER(box), taken);
  {
    qtest::LogCapture log;
    folvanx_property_page_set_label_widget(p, taken);
    EXPECT_TRUE(log.contains("gtk_widget_get_parent"));
  }
  // The refused call must leave the previous widget in place.
  EXPECT_EQ(folvanx_property_page_get_label_widget(p), image);
  folvanx_property_page_set_label(p, nullptr);
  EXPECT_EQ(folvanx_property_page_get_label_widget(p), nullptr);

  // The page keeps its border and the style's thickness around its child.
  gtk_container_set_border_width(GTK_CONTAINER(page), 5);
  GtkWidget *child = gtk_label_new("child");
  gtk_widget_set_size_request(child, 100, 40);
  gtk_widget_show(child);
  gtk_container_add(GTK_CONTAINER(page), child);
  GtkRequisition req;
  gtk_widget_size_request(page, &req);
  // Border and thickness count on both sides: the width is 100 plus 10 for the border of 5, plus
  // twice the style's xthickness.
  EXPECT_EQ(req.width, 100 + 2 * (5 + page->style->xthickness));
  EXPECT_EQ(req.height, 40 + 2 * (5 + page->style->ythickness));

  g_object_unref(box);
  // Destroying the page breaks its ties to other widgets; the memory goes with the reference that
  // the test sank at the start.
  gtk_widget_destroy(page);
  g_object_unref(page);
}

// Copying the boxed list copies the cells and adds a reference to each file, and freeing the copy
// takes those references back.
TEST_F(ExtensionsTest, FileInfoListCopiesHoldReferences)
{
  FolvanxFileInfo *a = new_file(FALSE), *b = new_file(TRUE);
  GList *list = g_list_append(g_list_append(nullptr, a), b);
  auto *copy = static_cast<GList *>(g_boxed_copy(FOLVANX_TYPE_FILE_INFO_LIST, list));
  // One reference from new_file and one from the copy make 2; once the copy is freed, 1 is left.
  EXPECT_EQ(G_OBJECT(a)->ref_count, 2u);
  EXPECT_EQ(copy->next->data, b);
  g_boxed_free(FOLVANX_TYPE_FILE_INFO_LIST, copy);
  EXPECT_EQ(G_OBJECT(a)->ref_count, 1u);

  EXPECT_TRUE(folvanx_file_info_has_mime_type(a, "text/plain"));
  EXPECT_TRUE(folvanx_file_info_is_directory(b));
  folvan::CharPtr name(folvanx_file_info_get_name(a));
  EXPECT_STREQ(name.get(), "report.txt");
  EXPECT_EQ(folvanx_file_info_get_uri(a), nullptr) << "an operation the object lacks";
  {
    qtest::LogCapture log;
    EXPECT_FALSE(folvanx_file_info_has_mime_type(a, nullptr));
    EXPECT_TRUE(log.contains("mime_type != NULL"));
  }
  int renamed = 0;
  g_signal_connect_swapped(a, "renamed", G_CALLBACK(+[](int *n) { ++*n; }), &renamed);
  folvanx_file_info_renamed(a);
  // A change is reported apart from a rename, so the counter must stay at 1 after this call.
  folvanx_file_info_changed(a);
  EXPECT_EQ(renamed, 1);
  // Releases the files along with the cells, which is why a and b are not unreferenced separately.
  folvanx_file_info_list_free(list);
}

} // namespace
