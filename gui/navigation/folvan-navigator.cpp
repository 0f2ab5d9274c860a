/*
 * Registers the GObject interface through which a component shows a current folder and asks for
 * another one. The two accessors dispatch straight through the interface table, while the
 * change-directory and popup-folder-menu calls emit signals, so what follows from them lies with
 * the connected handlers. The signal ids are filled when the interface is initialised, before an
 * instance of an implementing type can pass the type checks.
 */
#include "gui/navigation/folvan-navigator.h"

namespace {

enum { CHANGE_DIRECTORY, POPUP_FOLDER_MENU, LAST_SIGNAL };
guint navigator_signals[LAST_SIGNAL];

} // namespace

G_DEFINE_INTERFACE(FolvanNavigator, folvan_navigator, G_TYPE_OBJECT)

static void folvan_navigator_default_init(FolvanNavigatorIface *iface)
{
  // An interface only declares the property; an implementing class has to override it and serve
  // its reads and writes.
  g_object_interface_install_property(
      iface, g_param_spec_object("current-directory", "current-directory", "current-directory",
                                 FOLVAN_TYPE_FILE,
                                 GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

  navigator_signals[CHANGE_DIRECTORY] = g_signal_new(
      "change-directory", G_TYPE_FROM_INTERFACE(iface), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET(FolvanNavigatorIface, change_directory), nullptr, nullptr,
      g_cclosure_marshal_VOID__OBJECT, G_TYPE_NONE, 1, FOLVAN_TYPE_FILE);
  navigator_signals[POPUP_FOLDER_MENU] = g_signal_new(
      "popup-folder-menu", G_TYPE_FROM_INTERFACE(iface), G_SIGNAL_RUN_LAST,
      G_STRUCT_OFFSET(FolvanNavigatorIface, popup_folder_menu), nullptr, nullptr,
      g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

FolvanFile *folvan_navigator_get_current_directory(FolvanNavigator *navigator)
{
  g_return_val_if_fail(FOLVAN_IS_NAVIGATOR(navigator), nullptr);
  // Both accessor slots are called unchecked, so an implementing type must fill them; the two
  // signal slots may stay NULL.
  return FOLVAN_NAVIGATOR_GET_IFACE(navigator)->get_current_directory(navigator);
}

void folvan_navigator_set_current_directory(FolvanNavigator *navigator,
                                            FolvanFile *current_directory)
{
  g_return_if_fail(FOLVAN_IS_NAVIGATOR(navigator));
  g_return_if_fail(current_directory == nullptr || FOLVAN_IS_FILE(current_directory));
  FOLVAN_NAVIGATOR_GET_IFACE(navigator)->set_current_directory(navigator, current_directory);
}

void folvan_navigator_change_directory(FolvanNavigator *navigator, FolvanFile *directory)
{
  g_return_if_fail(FOLVAN_IS_NAVIGATOR(navigator));
  // NULL is refused here, unlike in the setter: a request needs a destination.
  g_return_if_fail(FOLVAN_IS_FILE(directory));
  g_signal_emit(navigator, navigator_signals[CHANGE_DIRECTORY], 0, directory);
}

void folvan_navigator_popup_folder_menu(FolvanNavigator *navigator)
{
  g_return_if_fail(FOLVAN_IS_NAVIGATOR(navigator));
  g_signal_emit(navigator, navigator_signals[POPUP_FOLDER_MENU], 0);
}
