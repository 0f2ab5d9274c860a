// FolvanUcaEditor: the "Create Action"/"Edit Action" dialog: what an action runs and for which
// files it appears.

#include <glib/gi18n-lib.h>

#include <string>

#include "base/folvan-owned.h"
#include "widgets/qel-gdk-pixbuf.h"
#include "plugins/uca/folvan-uca-private.h"
#include "widgets/qel-icon-chooser-dialog.h"

using folvan::CharPtr;

namespace
{

// Edits one custom action in a two-page dialog: name, description, command and icon on the first
// page, file patterns and file types on the second. Init builds both pages with the defaults of a
// new action; for an existing one the caller then runs folvan_uca_editor_load, and after OK it
// calls folvan_uca_editor_save while the dialog still exists. Until then the edits live in the
// widgets alone. The icon has no entry of its own: set_icon keeps its name as data on the icon
// button, where the icon picker and the save read it.
constexpr gint kIconSize = 48;

// One entry per check box, in the same order as type_checks, whose size is taken from this table,
// so creating, loading and saving the boxes all follow from a line here. N_ merely marks the
// labels for extraction; conditions_page translates them. Text Files, with column 1 and row 0,
// stands at the top of the second column.
const struct {
  const char *label;
  guint bit;
  guint column, row;
} kTypeChecks[] = {
    {N_("_Directories"), FOLVAN_UCA_TYPE_DIRECTORIES, 0, 0},
    {N_("_Audio Files"), FOLVAN_UCA_TYPE_AUDIO_FILES, 0, 1},
    {N_("_Image Files"), FOLVAN_UCA_TYPE_IMAGE_FILES, 0, 2},
    {N_("_Text Files"), FOLVAN_UCA_TYPE_TEXT_FILES, 1, 0},
    {N_("_Video Files"), FOLVAN_UCA_TYPE_VIDEO_FILES, 1, 1},
    {N_("_Other Files"), FOLVAN_UCA_TYPE_OTHER_FILES, 1, 2},
};

} // namespace

// parent must stay first, as the instance is also used as a GtkDialog. The widgets belong to the
// dialog's container tree, so these pointers are borrowed and end with it.
struct FolvanUcaEditor {
  GtkDialog parent;
  GtkWidget *notebook;
  GtkWidget *name_entry, *description_entry, *command_entry, *icon_button;
  GtkWidget *patterns_entry;
  GtkWidget *type_checks[G_N_ELEMENTS(kTypeChecks)];
};

struct FolvanUcaEditorClass {
  GtkDialogClass parent_class;
};

FOLVAN_UCA_DEFINE_TYPE(FolvanUcaEditor, folvan_uca_editor, GTK_TYPE_DIALOG)

static void folvan_uca_editor_class_init(FolvanUcaEditorClass *) {}

// The cast is unchecked, so widget must have been created with folvan_uca_editor_get_type.
static FolvanUcaEditor *editor_of(GtkWidget *widget)
{
  return reinterpret_cast<FolvanUcaEditor *>(widget);
}

/* Shows icon_name (a theme name or an absolute file) on the button, or "No icon". */
static void set_icon(FolvanUcaEditor *editor, const gchar *icon_name)
{
  // A GtkBin holds a single child, so the old image or label has to go before the new one is
  // added.
  GtkWidget *child = gtk_bin_get_child(GTK_BIN(editor->icon_button));
  if (child != nullptr)
    gtk_widget_destroy(child);
  GdkPixbuf *icon = nullptr;
  if (icon_name != nullptr && *icon_name != '\0') {
    // Either loader returns null when it finds no usable icon; the error is not collected, and the
    // button then falls back to the label.
    if (g_path_is_absolute(icon_name))
      icon = gdk_pixbuf_new_from_file_at_size(icon_name, kIconSize, kIconSize, nullptr);
    else
      icon = qel_gdk_pixbuf_new_from_theme(
          gtk_icon_theme_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(editor))), icon_name,
          kIconSize, GtkIconLookupFlags(0), nullptr);
  }
  if (icon != nullptr) {
    const gint w = gdk_pixbuf_get_width(icon), h = gdk_pixbuf_get_height(icon);
    // A theme may return an icon larger than asked for. The smaller of the two ratios keeps the
    // proportions: 96 by 64 gives min(0.5, 0.75) = 0.5 and so 48 by 32. MAX keeps a very thin
    // picture at one pixel: 480 by 4 gives a scale of 0.1, and a height of 0.4 would be cut to 0.
    if (w > kIconSize || h > kIconSize) {
      const gdouble scale = MIN(gdouble(kIconSize) / w, gdouble(kIconSize) / h);
      GdkPixbuf *scaled = gdk_pixbuf_scale_simple(icon, MAX(1, gint(w * scale)),
                                                  MAX(1, gint(h * scale)), GDK_INTERP_BILINEAR);
      g_object_unref(icon);
      icon = scaled;
    }
    GtkWidget *image = gtk_image_new_from_pixbuf(icon);
    // The image widget holds its own reference, so the local one is dropped.
    g_object_unref(icon);
    gtk_container_add(GTK_CONTAINER(editor->icon_button), image);
    gtk_widget_show(image);
    // The name is stored only when a picture was loaded, as a private copy that the button frees.
    // This is the value folvan_uca_editor_save writes.
    g_object_set_data_full(G_OBJECT(editor->icon_button), "folvan-uca-icon-name",
                           g_strdup(icon_name), g_free);
  } else {
    // With the name cleared, a later save passes null as the icon, and the icon picker opens
    // without a preselection.
    g_object_set_data(G_OBJECT(editor->icon_button), "folvan-uca-icon-name", nullptr);
    GtkWidget *label = gtk_label_new(_("No icon"));
    gtk_container_add(GTK_CONTAINER(editor->icon_button), label);
    gtk_widget_show(label);
  }
}

static void icon_clicked(FolvanUcaEditor *editor)
{
  const gchar *name = gtk_entry_get_text(GTK_ENTRY(editor->name_entry));
  CharPtr title(g_strdup_printf(_("Select an Icon for \"%s\""),
                                (name != nullptr && *name != '\0') ? name : _("Unknown")));
  GtkWidget *chooser = qel_icon_chooser_dialog_new(title.get(), GTK_WINDOW(editor), GTK_STOCK_CANCEL,
                                                   GTK_RESPONSE_CANCEL, GTK_STOCK_OK,
                                                   GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  // Borrowed from the button: set_icon frees this string when it stores another name, so it must
  // not be used after that call.
  const gchar *current = static_cast<const gchar *>(
      g_object_get_data(G_OBJECT(editor->icon_button), "folvan-uca-icon-name"));
  if (current != nullptr)
    qel_icon_chooser_dialog_set_icon(QEL_ICON_CHOOSER_DIALOG(chooser), current);
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    CharPtr chosen(qel_icon_chooser_dialog_get_icon(QEL_ICON_CHOOSER_DIALOG(chooser)));
    set_icon(editor, chosen.get());
  }
  gtk_widget_destroy(chooser);
}

// Opens a file chooser, on the current program if it can be found, and replaces the whole command
// with the accepted file plus " %f". Arguments typed before are not carried over; Cancel keeps the
// text.
static void browse_clicked(FolvanUcaEditor *editor)
{
  GtkWidget *chooser = gtk_file_chooser_dialog_new(
      _("Select an Application"), GTK_WINDOW(editor), GTK_FILE_CHOOSER_ACTION_OPEN,
      GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL, GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  // gtk_file_chooser_get_filename returns null for a file without a local path, so only local
  // files are offered.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  // Both inner arrays end with a null pointer at which the loops below stop. The sizes 7 and 5
  // leave room for it: the longest lists have six types and four patterns, so a longer list needs
  // a larger size.
  const struct {
    const char *name;
    const char *mime_types[7];
    const char *patterns[5];
  } filters[] = {
      {N_("All Files"), {nullptr}, {"*", nullptr}},
      {N_("Executable Files"),
       {"application/x-csh", "application/x-executable", "application/x-perl",
        "application/x-python", "application/x-ruby", "application/x-shellscript", nullptr},
       {"*.pl", "*.py", "*.rb", "*.sh", nullptr}},
      {N_("Perl Scripts"), {"application/x-perl", nullptr}, {"*.pl", nullptr}},
      {N_("Python Scripts"), {"application/x-python", nullptr}, {"*.py", nullptr}},
      {N_("Ruby Scripts"), {"application/x-ruby", nullptr}, {"*.rb", nullptr}},
      {N_("Shell Scripts"),
       {"application/x-csh", "application/x-shellscript", nullptr},
       {"*.sh", nullptr}},
  };
  for (guint i = 0; i < G_N_ELEMENTS(filters); ++i) {
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, _(filters[i].name));
    for (const char *const *t = filters[i].mime_types; *t != nullptr; ++t)
      gtk_file_filter_add_mime_type(filter, *t);
    for (const char *const *p = filters[i].patterns; *p != nullptr; ++p)
      gtk_file_filter_add_pattern(filter, *p);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    // Entry 1, Executable Files, starts as the active filter; this index has to follow if the
    // table is reordered.
    if (i == 1)
      gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  // This folder is the starting point when the command is empty or its program is not found;
  // otherwise the file selected below decides.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), "/usr/bin");
  const std::string command = gtk_entry_get_text(GTK_ENTRY(editor->command_entry));
  if (!command.empty()) {
    // The program is the text up to the first space; without a space, find returns npos and substr
    // takes the whole command. For "gimp %f" this gives "gimp", which is looked up in PATH, and
    // the file found is preselected.
    const std::string program = command.substr(0, command.find(' '));
    CharPtr path(g_path_is_absolute(program.c_str()) ? g_strdup(program.c_str())
                                                     : g_find_program_in_path(program.c_str()));
    if (path && g_path_is_absolute(path.get()))
      gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), path.get());
  }
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    CharPtr filename(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
    gint argc = 0;
    gchar **argv = nullptr;
    // The name is split as shell words. One word, such as /usr/bin/gimp, is used bare; /opt/my
    // tool gives two words and becomes '/opt/my tool' with quotes. An unbalanced quote makes the
    // parse fail, which also leads to quoting; argv is then still null, which g_strfreev accepts.
    const bool one_word = g_shell_parse_argv(filename.get(), &argc, &argv, nullptr) && argc == 1;
    g_strfreev(argv);
    CharPtr word(one_word ? g_strdup(filename.get()) : g_shell_quote(filename.get()));
    /* a "%" of the program's own name must not become a field code */
    CharPtr escaped(g_strjoinv("%%", folvan::StrvPtr(g_strsplit(word.get(), "%", -1)).get()));
    // The field code is added after the escaping, so its own percent sign stays single:
    // /opt/50%off becomes /opt/50%%off %f.
    CharPtr text(g_strconcat(escaped.get(), " %f", nullptr));
    gtk_entry_set_text(GTK_ENTRY(editor->command_entry), text.get());
  }
  gtk_widget_destroy(chooser);
}

// A label takes no keyboard focus here, so its underlined letter is directed to widget, which must
// already exist.
static GtkWidget *mnemonic_label(const gchar *text, GtkWidget *widget)
{
  GtkWidget *label = gtk_label_new_with_mnemonic(text);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), widget);
  return label;
}

// Attaches only the label, in column 0. The returned entry is not yet in the table: the caller
// must attach it, since the number of columns it spans differs between rows. Enter in the entry
// triggers the dialog's default button.
static GtkWidget *entry_row(GtkWidget *table, guint row, const gchar *label, const gchar *tooltip)
{
  GtkWidget *entry = gtk_entry_new();
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_widget_set_tooltip_text(entry, tooltip);
  gtk_table_attach(GTK_TABLE(table), mnemonic_label(label, entry), 0, 1, row, row + 1, GTK_FILL,
                   GTK_FILL, 0, 0);
  return entry;
}

static GtkWidget *info_box(const gchar *text)
{
  GtkWidget *hbox = gtk_hbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(hbox), gtk_image_new_from_stock(GTK_STOCK_DIALOG_INFO, GTK_ICON_SIZE_DND),
                     FALSE, FALSE, 0);
  GtkWidget *label = gtk_label_new(text);
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  gtk_box_pack_start(GTK_BOX(hbox), label, TRUE, TRUE, 0);
  return hbox;
}

// Fills seven rows: name, description, command with its browse button, icon, a spacer, the hint
// and the parameter legend. It needs editor->notebook to exist and sets the entry and icon fields
// that the click handlers, load and save use.
static void basic_page(FolvanUcaEditor *editor)
{
  GtkWidget *table = gtk_table_new(7, 3, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 12);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 12);
  gtk_notebook_append_page(GTK_NOTEBOOK(editor->notebook), table, gtk_label_new(_("Basic")));

  const GtkAttachOptions fill = GtkAttachOptions(GTK_EXPAND | GTK_FILL);
  editor->name_entry =
      entry_row(table, 0, _("_Name:"), _("The name of the action that will be displayed in the context menu."));
  gtk_table_attach(GTK_TABLE(table), editor->name_entry, 1, 3, 0, 1, fill, GTK_FILL, 0, 0);
  editor->description_entry = entry_row(
      table, 1, _("_Description:"),
      _("The description of the action that will be displayed as tooltip in the statusbar when "
        "selecting the item from the context menu."));
  gtk_table_attach(GTK_TABLE(table), editor->description_entry, 1, 3, 1, 2, fill, GTK_FILL, 0, 0);
  editor->command_entry = entry_row(
      table, 2, _("_Command:"),
      _("The command (including the necessary parameters) to perform the action. See the command "
        "parameter legend below for a list of supported parameter variables, which will be "
        "substituted when launching the command. When upper-case letters (e.g. %F, %D, %N) are "
        "used, the action will be applicable even if more than one item is selected. Else the "
        "action will only be applicable if exactly one item is selected."));
  gtk_table_attach(GTK_TABLE(table), editor->command_entry, 1, 2, 2, 3, fill, GTK_FILL, 0, 0);
  GtkWidget *browse = gtk_button_new();
  gtk_widget_set_tooltip_text(browse, _("Browse the file system to select an application to use for this action."));
  gtk_container_add(GTK_CONTAINER(browse), gtk_image_new_from_stock(GTK_STOCK_OPEN, GTK_ICON_SIZE_BUTTON));
  g_signal_connect_swapped(browse, "clicked", G_CALLBACK(browse_clicked), editor);
  gtk_table_attach(GTK_TABLE(table), browse, 2, 3, 2, 3, GTK_FILL, GTK_FILL, 0, 0);

  editor->icon_button = gtk_button_new();
  gtk_widget_set_tooltip_text(editor->icon_button,
                              _("Click this button to select an icon file that will be displayed "
                                "in the context menu in addition to the action name chosen above."));
  g_signal_connect_swapped(editor->icon_button, "clicked", G_CALLBACK(icon_clicked), editor);
  gtk_table_attach(GTK_TABLE(table), mnemonic_label(_("_Icon:"), editor->icon_button), 0, 1, 3, 4,
                   GTK_FILL, GTK_FILL, 0, 0);
  // With zero scale the alignment keeps the button at its natural size instead of stretching it
  // over two columns.
  GtkWidget *align = gtk_alignment_new(0.0f, 0.5f, 0.0f, 0.0f);
  gtk_container_add(GTK_CONTAINER(align), editor->icon_button);
  gtk_table_attach(GTK_TABLE(table), align, 1, 3, 3, 4, GTK_FILL, GTK_FILL, 0, 0);
  // Gives the new button its "No icon" label, so icon_button must be set before this call.
  set_icon(editor, nullptr);

  // An empty alignment serves as a spacer: only the 6 pixels of padding above and below it take up
  // room.
  gtk_table_attach(GTK_TABLE(table), gtk_alignment_new(0, 0, 0, 0), 0, 3, 4, 5, GTK_FILL, GTK_FILL, 0, 6);
  gtk_table_attach(GTK_TABLE(table),
                   info_box(_("The following command parameters will be\n"
                              "substituted when launching the action:")),
                   0, 3, 5, 6, GTK_FILL, GTK_FILL, 0, 0);
  const char *legend[][2] = {
      {"%f", N_("the path to the first selected file")},
      {"%F", N_("the paths to all selected files")},
      {"%d", N_("directory containing the file that is passed in %f")},
      {"%D", N_("directories containing the files that are passed in %F")},
      {"%n", N_("the first selected filename (without path)")},
      {"%N", N_("the selected filenames (without paths)")},
  };
  GtkWidget *codes = gtk_table_new(G_N_ELEMENTS(legend), 2, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(codes), 6);
  gtk_table_set_row_spacings(GTK_TABLE(codes), 2);
  for (guint i = 0; i < G_N_ELEMENTS(legend); ++i) {
    CharPtr markup(g_markup_printf_escaped("<small><b>%s</b></small>", legend[i][0]));
    GtkWidget *code = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(code), markup.get());
    gtk_misc_set_alignment(GTK_MISC(code), 1.0f, 0.5f);
    gtk_table_attach(GTK_TABLE(codes), code, 0, 1, i, i + 1, GTK_FILL, GTK_FILL, 0, 0);
    // The reset frees the first string, which the code label has already copied. Escaping keeps a
    // & or < in a translation from breaking the markup.
    markup.reset(g_markup_printf_escaped("<small>%s</small>", _(legend[i][1])));
    GtkWidget *text = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(text), markup.get());
    gtk_misc_set_alignment(GTK_MISC(text), 0.0f, 0.5f);
    gtk_table_attach(GTK_TABLE(codes), text, 1, 2, i, i + 1, GTK_FILL, GTK_FILL, 0, 0);
  }
  GtkWidget *indent = gtk_alignment_new(0.0f, 0.0f, 1.0f, 1.0f);
  gtk_alignment_set_padding(GTK_ALIGNMENT(indent), 0, 0, 24, 0);
  gtk_container_add(GTK_CONTAINER(indent), codes);
  gtk_table_attach(GTK_TABLE(table), indent, 0, 3, 6, 7, GTK_FILL, GTK_FILL, 0, 0);
}

// The values set here, the pattern * and only Text Files ticked, are what a new action starts
// with; folvan_uca_editor_load overwrites both for an existing one.
static void conditions_page(FolvanUcaEditor *editor)
{
  GtkWidget *table = gtk_table_new(4, 2, FALSE);
  gtk_container_set_border_width(GTK_CONTAINER(table), 12);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 12);
  gtk_notebook_append_page(GTK_NOTEBOOK(editor->notebook), table,
                           gtk_label_new(_("Appearance Conditions")));
  editor->patterns_entry = entry_row(
      table, 0, _("_File Pattern:"),
      _("Enter a list of patterns that will be used to determine whether this action should be "
        "displayed for a selected file. If you specify more than one pattern here, the list "
        "items must be separated with semicolons (e.g. *.txt;*.doc)."));
  gtk_entry_set_text(GTK_ENTRY(editor->patterns_entry), "*");
  gtk_table_attach(GTK_TABLE(table), editor->patterns_entry, 1, 2, 0, 1,
                   GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  GtkWidget *label = gtk_label_new(_("Appears if selection contains:"));
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  gtk_table_attach(GTK_TABLE(table), label, 0, 2, 1, 2, GTK_FILL, GTK_FILL, 0, 0);
  GtkWidget *checks = gtk_table_new(3, 2, TRUE);
  gtk_table_set_col_spacings(GTK_TABLE(checks), 12);
  for (guint i = 0; i < G_N_ELEMENTS(kTypeChecks); ++i) {
    editor->type_checks[i] = gtk_check_button_new_with_mnemonic(_(kTypeChecks[i].label));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(editor->type_checks[i]),
                                 kTypeChecks[i].bit == FOLVAN_UCA_TYPE_TEXT_FILES);
    gtk_table_attach(GTK_TABLE(checks), editor->type_checks[i], kTypeChecks[i].column,
                     kTypeChecks[i].column + 1, kTypeChecks[i].row, kTypeChecks[i].row + 1,
                     GTK_FILL, GTK_FILL, 0, 0);
  }
  GtkWidget *indent = gtk_alignment_new(0.0f, 0.0f, 1.0f, 1.0f);
  gtk_alignment_set_padding(GTK_ALIGNMENT(indent), 0, 0, 12, 0);
  gtk_container_add(GTK_CONTAINER(indent), checks);
  gtk_table_attach(GTK_TABLE(table), indent, 0, 2, 2, 3, GTK_FILL, GTK_FILL, 0, 0);
  gtk_table_attach(
      GTK_TABLE(table),
      info_box(_("This page lists the conditions under which the\n"
                 "action will appear in the file managers context\n"
                 "menus. The file patterns are specified as a list\n"
                 "of simple file patterns separated by semicolons\n"
                 "(e.g. *.txt;*.doc). For an action to appear in the\n"
                 "context menu of a file or folder, atleast one of\n"
                 "these patterns must match the name of the file\n"
                 "or folder. Additionally, you can specify that the\n"
                 "action should only appear for certain kinds of\n"
                 "files.")),
      0, 2, 3, 4, GTK_FILL, GtkAttachOptions(GTK_EXPAND | GTK_FILL), 0, 12);
}

static void folvan_uca_editor_init(FolvanUcaEditor *editor)
{
  GtkDialog *dialog = GTK_DIALOG(editor);
  gtk_dialog_add_button(dialog, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(dialog, GTK_STOCK_OK, GTK_RESPONSE_OK);
  // The entries activate the default response, so Enter in one of them acts as OK.
  gtk_dialog_set_default_response(dialog, GTK_RESPONSE_OK);
  gtk_dialog_set_alternative_button_order(dialog, GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, -1);
  gtk_dialog_set_has_separator(dialog, FALSE);
  gtk_window_set_resizable(GTK_WINDOW(editor), FALSE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(editor), TRUE);

  editor->notebook = gtk_notebook_new();
  gtk_container_set_border_width(GTK_CONTAINER(editor->notebook), 6);
  gtk_box_pack_start(GTK_BOX(dialog->vbox), editor->notebook, TRUE, TRUE, 0);
  // The pages append themselves to the notebook, so it has to exist first, and basic_page creates
  // the name entry that takes the focus at the end.
  basic_page(editor);
  conditions_page(editor);
  gtk_widget_show_all(editor->notebook);
  gtk_widget_grab_focus(editor->name_entry);
}

// Copies the row at iter into the widgets; iter must point at an existing row. The editor keeps
// neither the model nor iter, so the caller passes them again on saving.
void folvan_uca_editor_load(GtkWidget *widget, FolvanUcaModel *uca_model, GtkTreeIter *iter)
{
  FolvanUcaEditor *editor = editor_of(widget);
  CharPtr name, description, icon, command, patterns;
  guint types = 0;
  gtk_tree_model_get(GTK_TREE_MODEL(uca_model), iter, FOLVAN_UCA_MODEL_COLUMN_NAME, name.out(),
                     FOLVAN_UCA_MODEL_COLUMN_DESCRIPTION, description.out(),
                     FOLVAN_UCA_MODEL_COLUMN_ICON, icon.out(), FOLVAN_UCA_MODEL_COLUMN_COMMAND,
                     command.out(), FOLVAN_UCA_MODEL_COLUMN_PATTERNS, patterns.out(),
                     FOLVAN_UCA_MODEL_COLUMN_TYPES, &types, -1);
  // Each box is set on or off, so the Text Files default does not survive for an action without
  // that bit. The directory and text bits together tick boxes 0 and 3 and clear the others.
  for (guint i = 0; i < G_N_ELEMENTS(kTypeChecks); ++i)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(editor->type_checks[i]),
                                 (types & kTypeChecks[i].bit) != 0);
  set_icon(editor, icon.get());
  // gtk_entry_set_text does not accept null, so an unset column becomes an empty text. The result
  // points into the CharPtr and is valid only while that lives.
  auto text = [](const CharPtr &value) { return value ? value.get() : ""; };
  gtk_entry_set_text(GTK_ENTRY(editor->description_entry), text(description));
  gtk_entry_set_text(GTK_ENTRY(editor->patterns_entry), text(patterns));
  gtk_entry_set_text(GTK_ENTRY(editor->command_entry), text(command));
  gtk_entry_set_text(GTK_ENTRY(editor->name_entry), text(name));
}

// Writes the widgets' contents to the row at iter, which must exist: for a new action it is
// appended first. Only the model is updated here; the caller saves it to disk. Entries are passed
// on as they stand, empty ones as empty strings.
void folvan_uca_editor_save(GtkWidget *widget, FolvanUcaModel *uca_model, GtkTreeIter *iter)
{
  FolvanUcaEditor *editor = editor_of(widget);
  // Starting from 0, the mask holds just the bits of the ticked boxes, and none ticked gives 0.
  guint types = 0;
  for (guint i = 0; i < G_N_ELEMENTS(kTypeChecks); ++i)
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(editor->type_checks[i])))
      types |= kTypeChecks[i].bit;
  // The texts are borrowed from the widgets, so the editor must not be destroyed before this call
  // returns. The icon name is null when the button shows "No icon".
  folvan_uca_model_update(
      uca_model, iter, gtk_entry_get_text(GTK_ENTRY(editor->name_entry)),
      gtk_entry_get_text(GTK_ENTRY(editor->description_entry)),
      static_cast<const gchar *>(g_object_get_data(G_OBJECT(editor->icon_button), "folvan-uca-icon-name")),
      gtk_entry_get_text(GTK_ENTRY(editor->command_entry)),
      gtk_entry_get_text(GTK_ENTRY(editor->patterns_entry)), types);
}
