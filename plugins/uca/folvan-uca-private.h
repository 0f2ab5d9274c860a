#pragma once
// Shared by the custom-actions extension: type registration with its module and the dialogs.

#include <gtk/gtk.h>

#include "folvanx/folvanx-provider-plugin.h"
#include "plugins/uca/folvan-uca-model.h"

/* Defines type_name_get_type and type_name_register_type (plugin) for a type registered with
 * the extension's module; the _WITH_CODE form runs its last argument (with plugin in scope)
 * after the registration. The file supplies type_name_init and type_name_class_init. */
#define FOLVAN_UCA_DEFINE_TYPE(TypeName, type_name, PARENT_TYPE)                                   \
  FOLVAN_UCA_DEFINE_TYPE_WITH_CODE(TypeName, type_name, PARENT_TYPE, {})
#define FOLVAN_UCA_DEFINE_TYPE_WITH_CODE(TypeName, type_name, PARENT_TYPE, ...)                 \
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
        folvanx_provider_plugin_register_type(plugin, PARENT_TYPE, #TypeName, &info, GTypeFlags(0)); \
    __VA_ARGS__;                                                                                      \
  }

void folvan_uca_model_register_type(FolvanxProviderPlugin *plugin);
void folvan_uca_chooser_register_type(FolvanxProviderPlugin *plugin);
void folvan_uca_editor_register_type(FolvanxProviderPlugin *plugin);
void folvan_uca_provider_register_type(FolvanxProviderPlugin *plugin);

#include "plugins/uca/folvan-uca-provider.h"
