#pragma once
// Shared by the custom-actions extension: type registration with its module and the dialogs.

#include <gtk/gtk.h>

#include "folvanx/folvanx-provider-plugin.h"
#include "plugins/uca/folvan-uca-model.h"

/* A type registered with the extension's module (see FOLVANX_DEFINE_PLUGIN_TYPE). */
#define FOLVAN_UCA_DEFINE_TYPE(TypeName, type_name, PARENT_TYPE)                                   \
  FOLVANX_DEFINE_PLUGIN_TYPE(TypeName, type_name, PARENT_TYPE, GTypeFlags(0))
#define FOLVAN_UCA_DEFINE_TYPE_WITH_CODE(TypeName, type_name, PARENT_TYPE, ...)                   \
  FOLVANX_DEFINE_PLUGIN_TYPE_WITH_CODE(TypeName, type_name, PARENT_TYPE, GTypeFlags(0), __VA_ARGS__)

void folvan_uca_model_register_type(FolvanxProviderPlugin *plugin);
void folvan_uca_chooser_register_type(FolvanxProviderPlugin *plugin);
void folvan_uca_editor_register_type(FolvanxProviderPlugin *plugin);
void folvan_uca_provider_register_type(FolvanxProviderPlugin *plugin);

#include "plugins/uca/folvan-uca-provider.h"
