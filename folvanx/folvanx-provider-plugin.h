/*
 * Declares the interface between an extension and the module that hosts it, with a macro pair that
 * writes the registration code for an extension's type. When a module loads, it passes itself as
 * the plugin to the extension's initialize function, which can then call the register functions
 * here; these go through the interface table back to the module. A type made by the macros has no
 * id until its register_type function has run with the plugin, so that call must come before any
 * use of its get_type.
 */
#pragma once
// FolvanxProviderPlugin: what an extension registers its types with, so that they belong to
// the extension's module.

#include <glib-object.h>

// Gives C linkage to the declarations up to G_END_DECLS, so C and C++ extensions link to the same
// names.
G_BEGIN_DECLS

#define FOLVANX_TYPE_PROVIDER_PLUGIN (folvanx_provider_plugin_get_type())
#define FOLVANX_PROVIDER_PLUGIN(obj)                                                               \
  (G_TYPE_CHECK_INSTANCE_CAST((obj), FOLVANX_TYPE_PROVIDER_PLUGIN, FolvanxProviderPlugin))
#define FOLVANX_IS_PROVIDER_PLUGIN(obj)                                                            \
  (G_TYPE_CHECK_INSTANCE_TYPE((obj), FOLVANX_TYPE_PROVIDER_PLUGIN))
#define FOLVANX_PROVIDER_PLUGIN_GET_IFACE(obj)                                                     \
  (G_TYPE_INSTANCE_GET_INTERFACE((obj), FOLVANX_TYPE_PROVIDER_PLUGIN, FolvanxProviderPluginIface))

typedef struct _FolvanxProviderPlugin FolvanxProviderPlugin;
typedef struct _FolvanxProviderPluginIface FolvanxProviderPluginIface;
typedef FolvanxProviderPluginIface
    FolvanxProviderPluginInterface; /* the name G_DEFINE_INTERFACE expects */

// The table an implementing type fills. The public functions of like name call these slots with no
// null test, so none may be left empty. Arguments arrive checked only as far as those functions
// check them.
struct _FolvanxProviderPluginIface {
  GTypeInterface g_iface;

  gboolean (*get_resident)(const FolvanxProviderPlugin *plugin);
  // An implementer may decline the change: the provider module stays resident when it is built in,
  // whatever is passed.
  void (*set_resident)(FolvanxProviderPlugin *plugin, gboolean resident);
  GType (*register_type)(FolvanxProviderPlugin *plugin, GType type_parent, const gchar *type_name,
                         const GTypeInfo *type_info, GTypeFlags type_flags);
  void (*add_interface)(FolvanxProviderPlugin *plugin, GType instance_type, GType interface_type,
                        const GInterfaceInfo *interface_info);
  // GObject keeps a pointer to const_static_values rather than a copy, so it has to be a lasting
  // array that ends with a zeroed entry.
  GType (*register_enum)(FolvanxProviderPlugin *plugin, const gchar *name,
                         const GEnumValue *const_static_values);
  GType (*register_flags)(FolvanxProviderPlugin *plugin, const gchar *name,
                          const GFlagsValue *const_static_values);
};

// G_GNUC_CONST lets the compiler merge calls or drop one whose result is unused. Use g_type_ensure
// where the registration itself is the aim.
GType folvanx_provider_plugin_get_type(void) G_GNUC_CONST;

/* TRUE when the plugin's code stays in memory once loaded. */
gboolean folvanx_provider_plugin_get_resident(const FolvanxProviderPlugin *plugin);
// For a plug-in file, set this before or during its initialize function, since the module reads
// the flag right after that call.
void folvanx_provider_plugin_set_resident(FolvanxProviderPlugin *plugin, gboolean resident);
/* The type registered (or re-registered on reload) with the plugin; 0 on failure. */
GType folvanx_provider_plugin_register_type(FolvanxProviderPlugin *plugin, GType type_parent,
                                            const gchar *type_name, const GTypeInfo *type_info,
                                            GTypeFlags type_flags);
// Call this after register_type, as it needs the id that returns. The last argument of the
// _WITH_CODE macro runs at that point.
void folvanx_provider_plugin_add_interface(FolvanxProviderPlugin *plugin, GType instance_type,
                                           GType interface_type,
                                           const GInterfaceInfo *interface_info);
GType folvanx_provider_plugin_register_enum(FolvanxProviderPlugin *plugin, const gchar *name,
                                            const GEnumValue *const_static_values);
GType folvanx_provider_plugin_register_flags(FolvanxProviderPlugin *plugin, const gchar *name,
                                             const GFlagsValue *const_static_values);

// The macros below sit outside the C block because they expand to C++, with static_cast and
// unnamed parameters. They fill a GTypeInfo with the class and instance sizes and two small
// wrappers, which convert GObject's untyped pointers before calling the type's own init functions.
// The info is static and constant, while the stored type id is written again on each registration.
G_END_DECLS

#ifdef __cplusplus
/* Defines type_name_get_type and type_name_register_type (plugin) for a type an extension
 * registers with its module, of the given flags; the _WITH_CODE form runs its last argument
 * (with plugin in scope) after the registration. The file supplies type_name_init and
 * type_name_class_init, and type_name_parent_class is set as G_DEFINE_TYPE sets it. */
#define FOLVANX_DEFINE_PLUGIN_TYPE(TypeName, type_name, PARENT_TYPE, FLAGS)                       \
  FOLVANX_DEFINE_PLUGIN_TYPE_WITH_CODE(TypeName, type_name, PARENT_TYPE, FLAGS, {})
#define FOLVANX_DEFINE_PLUGIN_TYPE_WITH_CODE(TypeName, type_name, PARENT_TYPE, FLAGS, ...)        \
  static void type_name##_init(TypeName *self);                                                    \
  static void type_name##_class_init(TypeName##Class *klass);                                     \
  static gpointer type_name##_parent_class;                                                        \
  static GType type_name##_type;                                                                   \
  GType type_name##_get_type(void) { return type_name##_type; }                                   \
  static void type_name##_class_intern_init(gpointer klass, gpointer)                              \
  {                                                                                                \
    type_name##_parent_class = g_type_class_peek_parent(klass);                                    \
    type_name##_class_init(static_cast<TypeName##Class *>(klass));                                 \
  }                                                                                                \
  static void type_name##_instance_intern_init(GTypeInstance *instance, gpointer)                  \
  {                                                                                                \
    type_name##_init(reinterpret_cast<TypeName *>(instance));                                      \
  }                                                                                                \
  void type_name##_register_type(FolvanxProviderPlugin *plugin)                                    \
  {                                                                                                \
    static const GTypeInfo info = {sizeof(TypeName##Class), nullptr, nullptr,                      \
                                   type_name##_class_intern_init, nullptr, nullptr,                \
                                   sizeof(TypeName), 0, type_name##_instance_intern_init,          \
                                   nullptr};                                                       \
    type_name##_type =                                                                             \
        folvanx_provider_plugin_register_type(plugin, PARENT_TYPE, #TypeName, &info, FLAGS);       \
    __VA_ARGS__;                                                                                   \
  }
#endif
