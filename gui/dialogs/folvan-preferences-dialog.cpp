// FolvanPreferencesDialog: there is no apply step; the bindings write each change into the
// shared preferences, which store it and tell every window.

#include "gui/dialogs/folvan-preferences-dialog.h"

#include <glib/gi18n-lib.h>

#include <cstring>

#include "base/folvan-owned.h"
#include "gui/dialogs/folvan-dialogs.h"
#include "gui/model/folvan-date.h"
#include "gui/model/folvan-enum-types.h"
#include "gui/model/folvan-preferences.h"
#include "vfs/core/folvan-vfs-internal-command.h"
#include "vfs/io/folvan-vfs-volume-manager.h"
#include "widgets/pexa-titled-dialog.h"
#include "widgets/qel-binding.h"

using folvan::CharPtr;

// Builds a notebook of settings pages whose controls are bound to properties of one preferences
// object. Instance initialisation takes the reference to that object first, hands it to the page
// builders, and finalisation drops it. Check boxes and radio buttons bind directly, while combo
// boxes go through a pair of converters that translate between a stored value and an item
// position, so the order of labels and the order of values must agree. The constructor function
// wraps object creation and places the dialog over its parent window without showing it.
struct _FolvanPreferencesDialog {
  PexaTitledDialog parent;
  // Reference taken in the instance init and released in dialog_finalize; the page builders borrow
  // it.
  FolvanPreferences *preferences;
};

struct _FolvanPreferencesDialogClass {
  PexaTitledDialogClass parent_class;
};

G_DEFINE_TYPE(FolvanPreferencesDialog, folvan_preferences_dialog, PEXA_TYPE_TITLED_DIALOG)

namespace
{

/* Combo items standing for values of an integer or enumeration preference, in item order. */
struct ValueTable {
  // Number of used entries at the front of values, at most 8. Both converters stop at n, so the
  // zero-filled slots behind it are not mistaken for real values.
  guint n;
  gint values[8];
};

// The order must match the sizes labels in side_pane_page, where seven labels stand for these
// seven values. Inserting a value here without a label at the same position would make the combos
// store the wrong size.
const ValueTable kIconSizes = {7,
                               {FOLVAN_ICON_SIZE_SMALLEST, FOLVAN_ICON_SIZE_SMALLER,
                                FOLVAN_ICON_SIZE_SMALL, FOLVAN_ICON_SIZE_NORMAL,
                                FOLVAN_ICON_SIZE_LARGE, FOLVAN_ICON_SIZE_LARGER,
                                FOLVAN_ICON_SIZE_LARGEST}};
// display_page makes its labels by formatting a date with these same entries, so order takes care
// of itself there, but its loop and arrays are fixed at four items and must grow along with this
// table.
const ValueTable kDateStyles = {4,
                                {FOLVAN_DATE_STYLE_SIMPLE, FOLVAN_DATE_STYLE_SHORT,
                                 FOLVAN_DATE_STYLE_LONG, FOLVAN_DATE_STYLE_ISO}};
// Matches the three labels in advanced_page by position: ask, folder only (NEVER), folder and
// contents (ALWAYS).
const ValueTable kRecursive = {3,
                               {FOLVAN_RECURSIVE_PERMISSIONS_ASK, FOLVAN_RECURSIVE_PERMISSIONS_NEVER,
                                FOLVAN_RECURSIVE_PERMISSIONS_ALWAYS}};

// Converts from preference to combo box by searching the table given as data. With kRecursive, the
// NEVER value is found at position 1, so the second item becomes active. A value missing from the
// table gives -1, which GTK takes as no active item.
gboolean value_to_index(const GValue *src, GValue *dst, gpointer data)
{
  const ValueTable *table = static_cast<const ValueTable *>(data);
  // One converter serves both enumeration and integer properties, and the GValue getters insist on
  // the matching type, so the held type is tested first.
  const gint value = G_VALUE_HOLDS_ENUM(src) ? g_value_get_enum(src) : g_value_get_int(src);
  gint index = -1;
  for (guint i = 0; i < table->n; ++i)
    if (table->values[i] == value)
      index = gint(i);
  g_value_set_int(dst, index);
  return TRUE;
}

// Converts from combo box to preference, the reverse of value_to_index. With kRecursive, index 2
// gives the ALWAYS value, while index 3 fails the test against n = 3.
gboolean index_to_value(const GValue *src, GValue *dst, gpointer data)
{
  const ValueTable *table = static_cast<const ValueTable *>(data);
  const gint index = g_value_get_int(src);
  // An index of -1 means nothing is selected. The negative test has to come before the cast to
  // guint, and returning FALSE reports that dst was not given a value.
  if (index < 0 || guint(index) >= table->n)
    return FALSE;
  if (G_VALUE_HOLDS_ENUM(dst))
    g_value_set_enum(dst, table->values[index]);
  else
    g_value_set_int(dst, table->values[index]);
  return TRUE;
}

// Strings stored in the default-view preference, in the order of the first three labels in
// display_page. The fourth label has no entry, and both view converters treat position 3
// specially.
const char *const kViewTypes[] = {"FolvanIconView", "FolvanDetailsView", "FolvanCompactView"};

gboolean view_to_index(const GValue *src, GValue *dst, gpointer)
{
  const gchar *name = g_value_get_string(src);
  // Starts at the fourth item, so a null string, "void" or a name not in kViewTypes shows as "Last
  // Active View"; a match in the loop replaces it.
  gint index = 3;
  for (guint i = 0; i < G_N_ELEMENTS(kViewTypes); ++i)
    if (name != nullptr && strcmp(name, kViewTypes[i]) == 0)
      index = gint(i);
  g_value_set_int(dst, index);
  return TRUE;
}

// Reverse of view_to_index: 0 to 2 pick a name from kViewTypes and a higher index stores "void",
// which view_to_index maps back to 3. No selection (-1) returns FALSE without setting dst.
gboolean index_to_view(const GValue *src, GValue *dst, gpointer)
{
  const gint index = g_value_get_int(src);
  if (index < 0)
    return FALSE;
  // The strings are literals or static array entries that live as long as the program, so the
  // GValue can point at them without a copy.
  g_value_set_static_string(dst, guint(index) < G_N_ELEMENTS(kViewTypes) ? kViewTypes[index]
                                                                         : "void");
  return TRUE;
}

// Appends a tab and returns its content box. The notebook owns the box, so callers just pack
// frames into it.
GtkWidget *page_new(GtkWidget *notebook, const gchar *title)
{
  GtkWidget *box = gtk_vbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), box, gtk_label_new(title));
  return box;
}

/* A frame with a bold title holding a table. */
GtkWidget *frame_new(GtkWidget *page, const gchar *title, guint rows, guint columns)
{
  GtkWidget *frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_NONE);
  GtkWidget *label = gtk_label_new(nullptr);
  // The title is translated text placed inside markup, so it is escaped; a bare "&" in a
  // translation would otherwise make the markup invalid.
  CharPtr markup(g_markup_printf_escaped("<b>%s</b>", title));
  gtk_label_set_markup(GTK_LABEL(label), markup.get());
  gtk_frame_set_label_widget(GTK_FRAME(frame), label);
  gtk_box_pack_start(GTK_BOX(page), frame, FALSE, TRUE, 0);
  GtkWidget *table = gtk_table_new(rows, columns, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 12);
  gtk_container_set_border_width(GTK_CONTAINER(table), 12);
  gtk_container_add(GTK_CONTAINER(frame), table);
  return table;
}

// Puts widget into one row, from column left up to but not including right. The defaults span both
// columns of a two-column table; callers with a one-column table pass 0 and 1, since GTK would
// otherwise enlarge the table. Extra width goes to the widget, extra height does not.
void attach_row(GtkWidget *table, guint row, GtkWidget *widget, guint left = 0, guint right = 2)
{
  gtk_table_attach(GTK_TABLE(table), widget, left, right, row, row + 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
}

GtkWidget *check_new(FolvanPreferences *preferences, const gchar *label, const gchar *property,
                     const gchar *tooltip = nullptr)
{
  GtkWidget *check = gtk_check_button_new_with_mnemonic(label);
  if (tooltip != nullptr)
    gtk_widget_set_tooltip_text(check, tooltip);
  // The binding works in both directions, so the check box also follows a change made to the
  // preference elsewhere.
  qel_mutual_binding_new(G_OBJECT(preferences), property, G_OBJECT(check), "active");
  return check;
}

/* A label and a combo box of items in one row of table. */
GtkWidget *combo_row(GtkWidget *table, guint row, const gchar *label_text,
                     const char *const *items, guint n_items)
{
  GtkWidget *combo = gtk_combo_box_new_text();
  // The append order fixes the index that the converters see, so items must be in the order of the
  // matching value table.
  for (guint i = 0; i < n_items; ++i)
    gtk_combo_box_append_text(GTK_COMBO_BOX(combo), items[i]);
  GtkWidget *label = gtk_label_new_with_mnemonic(label_text);
  // A combo box has no mnemonic of its own; this makes the underlined letter in the label move the
  // focus to it.
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), combo);
  gtk_misc_set_alignment(GTK_MISC(label), 1.0f, 0.5f);
  // The label column fills but does not expand, leaving the spare width to the combo box in column
  // 1.
  gtk_table_attach(GTK_TABLE(table), label, 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  attach_row(table, row, combo, 1, 2);
  return combo;
}

// Ties a combo box to an integer or enumeration preference through value_to_index and
// index_to_value. They receive the address of table as their data, so it must outlive the binding;
// the callers pass file-level constants. The const_cast is just for the untyped data argument, as
// the converters cast back to const and only read.
void bind_combo(FolvanPreferences *preferences, const gchar *property, GtkWidget *combo,
                const ValueTable *table)
{
  qel_mutual_binding_new_full(G_OBJECT(preferences), property, G_OBJECT(combo), "active",
                              value_to_index, index_to_value, nullptr,
                              const_cast<ValueTable *>(table));
}

void display_page(FolvanPreferences *preferences, GtkWidget *notebook)
{
  GtkWidget *page = page_new(notebook, _("Display"));
  GtkWidget *table = frame_new(page, _("Default View"), 3, 2);
  // The first three labels follow the order of kViewTypes, and the fourth stands for the "void"
  // value.
  const char *views[] = {_("Icon View"), _("Detailed List View"), _("Compact List View"),
                         _("Last Active View")};
  GtkWidget *combo = combo_row(table, 0, _("View _new folders using:"), views, G_N_ELEMENTS(views));
  // This preference holds a string rather than a number, so it needs the view converters and
  // cannot go through bind_combo.
  qel_mutual_binding_new_full(G_OBJECT(preferences), "default-view", G_OBJECT(combo), "active",
                              view_to_index, index_to_view, nullptr, nullptr);
  attach_row(table, 1,
             check_new(preferences, _("Sort _folders before files"), "misc-folders-first",
                       _("Select this option to list folders before files when you sort a folder.")));
  attach_row(table, 2,
             check_new(preferences, _("_Show thumbnails"), "misc-show-thumbnails",
                       _("Select this option to display previewable files within a folder as "
                         "automatically generated thumbnail icons.")));

  table = frame_new(page, _("Icon View"), 1, 2);
  attach_row(table, 0,
             check_new(preferences, _("_Text beside icons"), "misc-text-beside-icons",
                       _("Select this option to place the icon captions for items beside the "
                         "icon rather than below the icon.")));

  table = frame_new(page, _("Date"), 1, 2);
  // Microseconds divided down to whole seconds. The moment is taken once, so the four date labels
  // show the same time in different styles and do not advance while the dialog is open.
  const gint64 now = g_get_real_time() / G_USEC_PER_SEC;
  // Owns the formatted strings while items borrows their pointers. The combo box's list store
  // keeps its own copies, so the strings can be freed when this function returns.
  CharPtr dates[4];
  const char *items[4];
  for (guint i = 0; i < 4; ++i) {
    // Label i is built from value i of kDateStyles, the same table that is bound below, so what
    // the user picks is the style that was shown.
    dates[i].reset(folvan_date_to_string(now, FolvanDateStyle(kDateStyles.values[i])));
    items[i] = dates[i].get();
  }
  combo = combo_row(table, 0, _("_Format:"), items, 4);
  bind_combo(preferences, "misc-date-style", combo, &kDateStyles);
}

void side_pane_page(FolvanPreferences *preferences, GtkWidget *notebook)
{
  GtkWidget *page = page_new(notebook, _("Side Pane"));
  // Shared by both icon size combos below, and must stay in step with kIconSizes.
  const char *sizes[] = {_("Very Small"), _("Smaller"), _("Small"), _("Normal"),
                         _("Large"),      _("Larger"),  _("Very Large")};
  GtkWidget *table = frame_new(page, _("Shortcuts Pane"), 2, 2);
  GtkWidget *combo = combo_row(table, 0, _("_Icon Size:"), sizes, G_N_ELEMENTS(sizes));
  bind_combo(preferences, "shortcuts-icon-size", combo, &kIconSizes);
  attach_row(table, 1,
             check_new(preferences, _("Show Icon _Emblems"), "shortcuts-icon-emblems",
                       _("Select this option to display icon emblems in the shortcuts pane for "
                         "all folders for which emblems have been defined in the folders "
                         "properties dialog.")));
  table = frame_new(page, _("Tree Pane"), 2, 2);
  combo = combo_row(table, 0, _("Icon _Size:"), sizes, G_N_ELEMENTS(sizes));
  bind_combo(preferences, "tree-icon-size", combo, &kIconSizes);
  attach_row(table, 1,
             check_new(preferences, _("Show Icon E_mblems"), "tree-icon-emblems",
                       _("Select this option to display icon emblems in the tree pane for all "
                         "folders for which emblems have been defined in the folders properties "
                         "dialog.")));
}

// Makes a caption for the delay slider; xalign places the text at the left (0), the middle (0.5)
// or the right (1) of its cell. The text is escaped because it goes into markup.
GtkWidget *small_italic(const gchar *text, gfloat xalign)
{
  GtkWidget *label = gtk_label_new(nullptr);
  CharPtr markup(g_markup_printf_escaped("<small><i>%s</i></small>", text));
  gtk_label_set_markup(GTK_LABEL(label), markup.get());
  gtk_misc_set_alignment(GTK_MISC(label), xalign, 0.5f);
  return label;
}

void behavior_page(FolvanPreferences *preferences, GtkWidget *notebook)
{
  GtkWidget *page = page_new(notebook, _("Behavior"));
  // Eight rows: two radio buttons and the indented delay block take rows 0 to 2, and the five
  // check boxes take rows 3 to 7.
  GtkWidget *table = frame_new(page, _("Navigation"), 8, 1);
  GtkWidget *single = gtk_radio_button_new_with_mnemonic(nullptr, _("_Single click to activate items"));
  qel_mutual_binding_new(G_OBJECT(preferences), "misc-single-click", G_OBJECT(single), "active");
  attach_row(table, 0, single, 0, 1);

  // Indents the delay controls by 18 pixels to show that they belong to the single click option.
  GtkWidget *indent = gtk_alignment_new(0.0f, 0.0f, 1.0f, 1.0f);
  gtk_alignment_set_padding(GTK_ALIGNMENT(indent), 0, 6, 18, 0);
  // Sensitivity passes down to the children, so this one binding greys out the label, slider and
  // captions together whenever single click is off.
  qel_binding_new(G_OBJECT(preferences), "misc-single-click", G_OBJECT(indent), "sensitive");
  attach_row(table, 1, indent, 0, 1);
  GtkWidget *vbox = gtk_vbox_new(FALSE, 6);
  gtk_container_add(GTK_CONTAINER(indent), vbox);
  GtkWidget *label = gtk_label_new_with_mnemonic(
      _("Specify the d_elay before an item gets selected\nwhen the mouse pointer is paused over it:"));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);
  // Runs from 0 to 2000 in steps of 100, with 0 at the left end turning the automatic selection
  // off. The number itself is hidden, and the captions below give the scale.
  GtkWidget *scale = gtk_hscale_new_with_range(0.0, 2000.0, 100.0);
  gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), scale);
  gtk_widget_set_tooltip_text(
      scale, _("When single-click activation is enabled, pausing the mouse pointer over an item "
               "will automatically select that item after the chosen delay. You can disable this "
               "behavior by moving the slider to the left-most position. This behavior may be "
               "useful when single clicks activate items, and you want only to select the item "
               "without activating it."));
  // A range keeps its value in its adjustment, so the binding is made to that object and not to
  // the scale widget.
  qel_mutual_binding_new(G_OBJECT(preferences), "misc-single-click-timeout",
                         G_OBJECT(gtk_range_get_adjustment(GTK_RANGE(scale))), "value");
  gtk_box_pack_start(GTK_BOX(vbox), scale, FALSE, FALSE, 0);
  // A homogeneous box gives the three captions equal thirds. Together with their alignments this
  // puts them under the start, the middle (about 1000) and the end of the slider.
  GtkWidget *marks = gtk_hbox_new(TRUE, 0);
  gtk_box_pack_start(GTK_BOX(marks), small_italic(_("Disabled"), 0.0f), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(marks), small_italic(_("Medium"), 0.5f), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(marks), small_italic(_("Long"), 1.0f), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(vbox), marks, FALSE, FALSE, 0);

  // Joins the group of the first radio button, so activating one deactivates the other.
  GtkWidget *dbl = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(single),
                                                                  _("_Double click to activate items"));
  // Both radio buttons reflect the same boolean, this one inverted: with misc-single-click TRUE
  // the first is active and this one is not. No separate property exists for double click.
  qel_mutual_binding_new_with_negation(G_OBJECT(preferences), "misc-single-click", G_OBJECT(dbl),
                                       "active");
  attach_row(table, 2, dbl, 0, 1);
  // N_ only marks the labels for translation; the lookup happens with _() in the loop. Adding an
  // entry takes one more table row, as entry i goes to row 3 + i.
  const struct {
    const char *label, *property;
  } checks[] = {
      {N_("Always open in _new window"), "always-new-window"},
      {N_("Open each window in a new _process"), "in-new-process"},
      {N_("Backspace behaves as in _ROX for URL bar"), "rox-backspace"},
      {N_("Only releasing right mouse button pops _up context menu"), "mouseup-menu"},
      {N_("CTRL+MOUSE WHEEL UP _zooms in rather than CTRL+MOUSE WHEEL DOWN"), "sane-wheel-zoom"},
  };
  for (guint i = 0; i < G_N_ELEMENTS(checks); ++i)
    attach_row(table, 3 + i, check_new(preferences, _(checks[i].label), checks[i].property), 0, 1);
}

// Handles a click on the "Configure" link by starting the volume manager's settings program.
gboolean volman_link(GtkLabel *label, const gchar *, gpointer)
{
  // The spawn interface wants a null-terminated array of non-const strings, hence the casts on the
  // literals.
  gchar *argv[] = {const_cast<gchar *>("quintrel-volman"), const_cast<gchar *>("--configure"),
                   nullptr};
  folvan::ErrorPtr error;
  // The spawn is asynchronous, so this branch covers a failure to start the program, not one that
  // happens later inside it. The message is attached to the window that contains the link.
  if (!folvan_vfs_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, error.out()))
    folvan_dialogs_show_error(gtk_widget_get_toplevel(GTK_WIDGET(label)), error.get(), "%s",
                              _("Failed to display the volume management settings"));
  // TRUE tells GTK that the link has been dealt with, even after an error. Otherwise its default
  // handler would try to open the "volman-config:" address itself.
  return TRUE;
}

void advanced_page(FolvanPreferences *preferences, GtkWidget *notebook)
{
  GtkWidget *page = page_new(notebook, _("Advanced"));
  GtkWidget *table = frame_new(page, _("Folder Permissions"), 2, 1);
  GtkWidget *label = gtk_label_new(_("When changing the permissions of a folder, you\n"
                                     "can also apply the changes to the contents of the\n"
                                     "folder. Select the default behavior below:"));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  attach_row(table, 0, label, 0, 1);
  GtkWidget *combo = gtk_combo_box_new_text();
  // Same order as kRecursive. The combo box is built here instead of with combo_row because the
  // text above it takes the place of a label column.
  for (const char *item : {N_("Ask everytime"), N_("Apply to Folder Only"),
                           N_("Apply to Folder and Contents")})
    gtk_combo_box_append_text(GTK_COMBO_BOX(combo), _(item));
  bind_combo(preferences, "misc-recursive-permissions", combo, &kRecursive);
  attach_row(table, 1, combo, 0, 1);

  table = frame_new(page, _("Volume Management"), 2, 2);
  // Comes with a reference that is dropped below, and may be null, in which case the feature
  // counts as unsupported.
  FolvanVfsVolumeManager *manager = folvan_vfs_volume_manager_get_default();
  // Checks whether the manager's type has a "device-added" signal at all, since g_signal_lookup
  // returns 0 for an unknown name. The type is read from the instance, so this has to run before
  // the unref.
  const bool announces = manager != nullptr &&
                         g_signal_lookup("device-added", G_OBJECT_TYPE(manager)) != 0;
  if (manager != nullptr)
    g_object_unref(manager);
  const bool tool = folvan_vfs_internal_command_find("quintrel-volman") != nullptr;
  // The check box and link need both a manager that announces devices and the helper program; if
  // either is missing, an explanation takes their place.
  if (announces && tool) {
    GtkWidget *check = check_new(preferences, _("Enable _Volume Management"), "misc-volume-management");
    attach_row(table, 0, check);
    GtkWidget *link = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(link),
                         _("<a href=\"volman-config:\">Configure</a> the management of removable "
                           "drives\nand media (i.e. how cameras should be handled)."));
    gtk_misc_set_alignment(GTK_MISC(link), 0.0f, 0.5f);
    g_signal_connect(link, "activate-link", G_CALLBACK(volman_link), nullptr);
    // Follows the check box, so the link can be used only while volume management is switched on.
    qel_binding_new(G_OBJECT(check), "active", G_OBJECT(link), "sensitive");
    GtkWidget *indent = gtk_alignment_new(0.0f, 0.0f, 1.0f, 1.0f);
    gtk_alignment_set_padding(GTK_ALIGNMENT(indent), 0, 0, 18, 0);
    gtk_container_add(GTK_CONTAINER(indent), link);
    attach_row(table, 1, indent);
  } else {
    gtk_table_attach(GTK_TABLE(table),
                     gtk_image_new_from_stock(GTK_STOCK_DIALOG_INFO, GTK_ICON_SIZE_DND), 0, 1, 0, 1,
                     GTK_FILL, GTK_FILL, 0, 0);
    // With announces TRUE, reaching this branch means the helper program was not found, so the
    // advice is to install it. In the other case device support is what is lacking, and that is
    // reported even if the helper is missing too.
    label = gtk_label_new(announces
                              ? _("Install the \"quintrel-volman\" package to use\nthe volume "
                                  "management support in Quintrel.")
                              : _("Build quintrel-vfs with HAL support to use\nthe volume "
                                  "management support in Quintrel."));
    gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
    attach_row(table, 0, label, 1, 2);
    // Building the page is enough to switch the preference off here, without any user action. No
    // check box is shown in this branch, so a stored TRUE could not be cleared from the dialog.
    g_object_set(preferences, "misc-volume-management", FALSE, nullptr);
  }
}

} // namespace

// Help leaves the dialog open. Any other response destroys it, which covers the Close button as
// well as closing through the window manager. Nothing needs saving at this point.
static void dialog_response(GtkDialog *dialog, gint response)
{
  if (response == GTK_RESPONSE_HELP)
    folvan_dialogs_show_help(dialog, "preferences", nullptr);
  else
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Releases the reference taken in the instance init, then chains up last, because the parent
// classes go on to tear down the rest of the object.
static void dialog_finalize(GObject *object)
{
  g_object_unref(FOLVAN_PREFERENCES_DIALOG(object)->preferences);
  G_OBJECT_CLASS(folvan_preferences_dialog_parent_class)->finalize(object);
}

static void folvan_preferences_dialog_class_init(FolvanPreferencesDialogClass *klass)
{
  G_OBJECT_CLASS(klass)->finalize = dialog_finalize;
  // Overrides the class handler of the response signal, so no per-instance connection is needed.
  GTK_DIALOG_CLASS(klass)->response = dialog_response;
}

static void folvan_preferences_dialog_init(FolvanPreferencesDialog *dialog)
{
  // Must come before the page builders, which bind their widgets to this object.
  dialog->preferences = folvan_preferences_get();
  gtk_window_set_title(GTK_WINDOW(dialog), _("File Manager Preferences"));
  gtk_window_set_icon_name(GTK_WINDOW(dialog), "pexa-filemanager");
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_dialog_set_has_separator(GTK_DIALOG(dialog), FALSE);
  gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_HELP, GTK_RESPONSE_HELP);
  gtk_dialog_add_button(GTK_DIALOG(dialog), GTK_STOCK_CLOSE, GTK_RESPONSE_CLOSE);

  GtkWidget *notebook = gtk_notebook_new();
  gtk_container_set_border_width(GTK_CONTAINER(notebook), 6);
  gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), notebook, TRUE, TRUE, 0);
  // The order of these calls is the order of the tabs.
  display_page(dialog->preferences, notebook);
  side_pane_page(dialog->preferences, notebook);
  behavior_page(dialog->preferences, notebook);
  advanced_page(dialog->preferences, notebook);
  // Shows the notebook and its contents but not the dialog window, which stays hidden until the
  // caller shows it.
  gtk_widget_show_all(notebook);
}

// Creates the dialog and, when a parent is given, centres it over that window within the bounds of
// one monitor. Without a parent it returns early and leaves placement to the window manager. The
// dialog is returned hidden in both cases.
GtkWidget *folvan_preferences_dialog_new(GtkWindow *parent)
{
  GtkWidget *dialog = GTK_WIDGET(g_object_new(FOLVAN_TYPE_PREFERENCES_DIALOG, nullptr));
  if (parent == nullptr)
    return dialog;
  // Set before realizing, so that the underlying window is created on the parent's screen from the
  // start.
  gtk_window_set_screen(GTK_WINDOW(dialog), gtk_window_get_screen(parent));
  gtk_widget_realize(dialog);
  gint px = 0, py = 0, pw = 0, ph = 0;
  gtk_window_get_position(parent, &px, &py);
  gtk_window_get_size(parent, &pw, &ph);
  GtkRequisition requisition;
  // Asks for the size the dialog wants, as it has not been shown yet and has no final size to
  // centre with.
  gtk_widget_size_request(dialog, &requisition);
  GdkScreen *screen = gtk_window_get_screen(parent);
  GdkRectangle monitor;
  // The monitor is chosen by the parent's top-left corner, so a parent spanning two monitors gets
  // the dialog on the one holding that corner.
  gdk_screen_get_monitor_geometry(screen, gdk_screen_get_monitor_at_point(screen, px, py), &monitor);
  // Half of the width difference centres the dialog, then the result is kept inside the monitor.
  // On a monitor from 0 to 1280 with a dialog 400 wide, a parent at 100 with width 800 gives 100 +
  // 400 / 2 = 300. A parent at 1000 with width 200 gives 1000 - 200 / 2 = 900, which is pulled
  // back to 1280 - 400 = 880.
  const gint x = CLAMP(px + (pw - requisition.width) / 2, monitor.x,
                       monitor.x + monitor.width - requisition.width);
  const gint y = CLAMP(py + (ph - requisition.height) / 2, monitor.y,
                       monitor.y + monitor.height - requisition.height);
  gtk_window_move(GTK_WINDOW(dialog), x, y);
  return dialog;
}
