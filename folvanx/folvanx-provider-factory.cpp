// The provider factory. Modules are loaded once and stay (they are resident); each provider
// type gets one instance on first need, which the factory keeps for the process's life.

#include "folvanx/folvanx-provider-factory.h"

#include <vector>

// A provider type and its single instance. The type is recorded when its module is added, but the
// object is made only when a listing first matches the type, so a type that is not asked for is
// never instantiated.
struct ProviderSlot {
  GObject *instance; /* owned; NULL until first needed */
  GType type;
};

struct Builtin {
  const gchar *name;
  FolvanxExtensionInitialize initialize;
  FolvanxExtensionShutdown shutdown;
  FolvanxExtensionListTypes list_types;
};

// GObject hands out zeroed memory and runs no C++ constructors, so the vector is held by pointer:
// init allocates it and finalize deletes it.
struct _FolvanxProviderFactory {
  GObject parent;
  GList *modules;                       /* owned references, loaded */
  std::vector<ProviderSlot> *providers; /* owned */
  // Also the index of the next table entry to load. It only grows, so one factory does not load an
  // entry twice.
  gsize builtins_loaded;                /* how many recorded built-ins are in modules */
};

struct _FolvanxProviderFactoryClass {
  GObjectClass parent_class;
};

G_DEFINE_TYPE(FolvanxProviderFactory, folvanx_provider_factory, G_TYPE_OBJECT)

namespace
{

FolvanxProviderFactory *default_factory; /* the factory's own reference */
// The table is built at the first call, so recording works however early it happens.
std::vector<Builtin> &builtins()
{
  static std::vector<Builtin> table;
  return table;
}

void folvanx_provider_factory_finalize(GObject *object)
{
  auto *factory = FOLVANX_PROVIDER_FACTORY(object);
  // Provider objects go first, while the factory still holds the modules that supply their code.
  for (auto &slot : *factory->providers)
    if (slot.instance != nullptr)
      g_object_unref(slot.instance);
  delete factory->providers;
  /* The type system keeps the modules of registered types alive; we only drop ours. */
  g_list_free_full(factory->modules, g_object_unref);
  G_OBJECT_CLASS(folvanx_provider_factory_parent_class)->finalize(object);
}

void load_pending_builtins(FolvanxProviderFactory *factory)
{
  auto &table = builtins();
  // The index moves on before the module is added, so an entry is tried once even if loading
  // fails. With three recorded and two loaded, only table[2] is handled.
  while (factory->builtins_loaded < table.size()) {
    const Builtin &b = table[factory->builtins_loaded++];
    FolvanxProviderModule *module =
        folvanx_provider_module_new_builtin(b.name, b.initialize, b.shutdown, b.list_types);
    folvanx_provider_factory_add_module(factory, module);
    g_object_unref(module);
  }
}

} // namespace

static void folvanx_provider_factory_class_init(FolvanxProviderFactoryClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = folvanx_provider_factory_finalize;
}

static void folvanx_provider_factory_init(FolvanxProviderFactory *factory)
{
  factory->providers = new std::vector<ProviderSlot>();
}

void folvanx_provider_factory_register_builtin(const gchar *name,
                                               FolvanxExtensionInitialize initialize,
                                               FolvanxExtensionShutdown shutdown,
                                               FolvanxExtensionListTypes list_types)
{
  g_return_if_fail(name != NULL && *name != '\0');
  g_return_if_fail(initialize != NULL && shutdown != NULL && list_types != NULL);
  builtins().push_back({g_intern_string(name), initialize, shutdown, list_types});
}

FolvanxProviderFactory *folvanx_provider_factory_get_default(void)
{
  if (default_factory == nullptr)
    default_factory =
        FOLVANX_PROVIDER_FACTORY(g_object_new(FOLVANX_TYPE_PROVIDER_FACTORY, nullptr));
  // The first call creates the object with one reference, kept in default_factory, and this adds a
  // second for the caller.
  return FOLVANX_PROVIDER_FACTORY(g_object_ref(default_factory));
}

void folvanx_provider_factory_release_default(void)
{
  // The pointer is cleared before the unref. Other holders keep the object alive, and a later
  // get_default would make a new factory.
  if (default_factory != nullptr)
    g_object_unref(g_steal_pointer(&default_factory));
}

gboolean folvanx_provider_factory_add_module(FolvanxProviderFactory *factory,
                                             FolvanxProviderModule *module)
{
  g_return_val_if_fail(FOLVANX_IS_PROVIDER_FACTORY(factory), FALSE);
  g_return_val_if_fail(FOLVANX_IS_PROVIDER_MODULE(module), FALSE);
  // This use count is not given back, which keeps the module loaded.
  if (!g_type_module_use(G_TYPE_MODULE(module)))
    return FALSE;
  factory->modules = g_list_append(factory->modules, g_object_ref(module));
  const GType *types = nullptr;
  gint n_types = 0;
  folvanx_provider_module_list_types(module, &types, &n_types);
  for (gint i = 0; i < n_types; i++)
    factory->providers->push_back({nullptr, types[i]});
  return TRUE;
}

GList *folvanx_provider_factory_list_providers(FolvanxProviderFactory *factory, GType type)
{
  g_return_val_if_fail(FOLVANX_IS_PROVIDER_FACTORY(factory), NULL);
  load_pending_builtins(factory);
  GList *result = nullptr;
  for (auto &slot : *factory->providers) {
    // g_type_is_a accepts the type itself, its descendants and implementers of an interface, so
    // callers can pass a provider interface.
    if (!g_type_is_a(slot.type, type))
      continue;
    if (slot.instance == nullptr)
      slot.instance = G_OBJECT(g_object_new(slot.type, nullptr));
    result = g_list_prepend(result, g_object_ref(slot.instance));
  }
  // Prepending is constant time, so matches A then B gather as B, A and are reversed once to A, B.
  // No match gives NULL, the empty list.
  return g_list_reverse(result);
}
