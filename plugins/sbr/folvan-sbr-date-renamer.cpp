// Insert date or time: the current time or the file's access or modification time, formatted
// as strftime does in the user's locale, at a character position.

#include <glib/gi18n-lib.h>

#include <ctime>

#include "base/folvan-owned.h"
#include "plugins/sbr/folvan-sbr-private.h"
#include "vfs/core/folvan-vfs-info.h"

namespace
{

// Builds a new name by putting a formatted time into the old one. The panel's widgets are made for
// the object's properties, whose values lie in the values array under the PROP_ indices;
// date_process reads them from there on each call. It settles the position first, then the time,
// has format_time turn that into text, and joins the pieces. Whenever a step gives nothing usable,
// the result is a copy of the unchanged name, so the caller gets a new string in each case.
enum { PROP_0, PROP_MODE, PROP_FORMAT, PROP_OFFSET, PROP_OFFSET_MODE, N_PROPS };
GParamSpec *props[N_PROPS];

} // namespace

struct FolvanSbrDateRenamer {
  FolvanxRenamer parent;
  GValue values[N_PROPS];

};

struct FolvanSbrDateRenamerClass {
  FolvanxRenamerClass parent_class;
};

FOLVAN_SBR_DEFINE_TYPE(FolvanSbrDateRenamer, folvan_sbr_date_renamer, FOLVANX_TYPE_RENAMER)

FOLVAN_SBR_DEFINE_VALUE_HANDLERS(FolvanSbrDateRenamer, folvan_sbr_date_renamer)

namespace
{

/* New UTF-8 text of time in format, or NULL when it gives nothing. */
gchar *format_time(const gchar *format, time_t time)
{
  // strftime works in the locale's character set, so the format is converted on the way in and the
  // result on the way out. Either conversion can fail, and both failures end as NULL.
  folvan::CharPtr local_format(g_locale_from_utf8(format, -1, nullptr, nullptr, nullptr));
  if (!local_format)
    return nullptr;
  struct tm tm;
  if (localtime_r(&time, &tm) == nullptr)
    return nullptr;
  gchar buffer[1024];
  const gsize length = strftime(buffer, sizeof(buffer), local_format.get(), &tm);
  // strftime returns 0 both when the text does not fit into the buffer with its terminator and
  // when the format expands to nothing; the two cases are treated alike.
  if (length == 0)
    return nullptr;
  return g_locale_to_utf8(buffer, (gssize)length, nullptr, nullptr, nullptr);
}

gchar *date_process(FolvanxRenamer *renamer, FolvanxFileInfo *file, const gchar *text, guint)
{
  auto *r = reinterpret_cast<FolvanSbrDateRenamer *>(renamer);
  const gchar *format = g_value_get_string(&r->values[PROP_FORMAT]);
  if (format == nullptr || *format == '\0')
    return g_strdup(text);
  // Counted in characters, not bytes, as the offset is: "é1" has length 2 although it takes 3
  // bytes.
  const guint n = (guint)g_utf8_strlen(text, -1);
  const guint p = _folvan_sbr_position(n, g_value_get_uint(&r->values[PROP_OFFSET]),
                                       (FolvanSbrOffsetMode)g_value_get_enum(&r->values[PROP_OFFSET_MODE]));
  // The offset property goes up to G_MAXUINT, and g_utf8_offset_to_pointer must not be sent past
  // the end of the text. p == n is allowed and appends.
  if (p > n)
    return g_strdup(text);
  gint64 when = 0;
  const gint mode = g_value_get_enum(&r->values[PROP_MODE]);
  if (mode == FOLVAN_SBR_DATE_MODE_NOW) {
    // The clock is read anew for each name, so with seconds in the format the names of one run can
    // differ.
    when = (gint64)time(nullptr);
  } else if (file != nullptr) {
    FolvanVfsInfo *info = folvanx_file_info_get_vfs_info(file);
    if (info != nullptr) {
      // The time is copied out before the reference to info is dropped. Any mode other than NOW
      // and ATIME takes the modification time.
      when = mode == FOLVAN_SBR_DATE_MODE_ATIME ? info->atime : info->mtime;
      folvan_vfs_info_unref(info);
    }
  }
  // Zero means that no time was found: no file or no info. A file stamped exactly at the epoch
  // falls under this too.
  if (when == 0)
    return g_strdup(text);
  folvan::CharPtr stamp(format_time(format, (time_t)when));
  const gchar *at = g_utf8_offset_to_pointer(text, p);
  // With "photo.jpg", position 5 and the stamp "20240305", this takes "photo", then the stamp,
  // then ".jpg", giving "photo20240305.jpg". Without a stamp the two halves join to the old name
  // again.
  GString *result = g_string_new_len(text, at - text);
  if (stamp)
    g_string_append(result, stamp.get());
  g_string_append(result, at);
  return g_string_free(result, FALSE);
}

} // namespace

static void folvan_sbr_date_renamer_build_panel(GtkWidget *widget)
{
  auto *r = reinterpret_cast<FolvanSbrDateRenamer *>(widget);
  GObject *object = G_OBJECT(r);
  GtkWidget *table = gtk_table_new(3, 3, FALSE);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  gtk_table_set_col_spacings(GTK_TABLE(table), 12);
  gtk_box_pack_start(GTK_BOX(r), table, FALSE, FALSE, 0);
  _folvan_sbr_table_row(table, 0, _("Insert _time:"), _folvan_sbr_combo_new(object, "mode"));
  GtkWidget *format = _folvan_sbr_entry_new(object, "format");
  gtk_widget_set_tooltip_text(
      format, _("The format describes the date and time parts to insert into the file name. For "
                "example, %Y will be substituted with the year, %m with the month and %d with the "
                "day. See the documentation of the date utility for additional information."));
  _folvan_sbr_table_row(table, 1, _("_Format:"), format);
  _folvan_sbr_table_row(table, 2, _("_At position:"), _folvan_sbr_spin_new(object, "offset"),
                        _folvan_sbr_combo_new(object, "offset-mode"));
}

static void folvan_sbr_date_renamer_init(FolvanSbrDateRenamer *r)
{
  // Relies on props being filled, which holds because GObject runs class_init before the first
  // instance is initialised.
  _folvan_sbr_values_init(r->values, props, N_PROPS);
  _folvan_sbr_build_on_parent(GTK_WIDGET(r), folvan_sbr_date_renamer_build_panel);
}

static void folvan_sbr_date_renamer_class_init(FolvanSbrDateRenamerClass *klass)
{
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  object_class->get_property = folvan_sbr_date_renamer_get_property;
  object_class->set_property = folvan_sbr_date_renamer_set_property;
  object_class->finalize = folvan_sbr_date_renamer_finalize;
  FOLVANX_RENAMER_CLASS(klass)->process = date_process;
  const auto flags = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  props[PROP_MODE] = g_param_spec_enum("mode", "mode", "mode", FOLVAN_SBR_TYPE_DATE_MODE,
                                       FOLVAN_SBR_DATE_MODE_NOW, flags);
  // The default writes 5 March 2024 as 20240305, which sorts by date.
  props[PROP_FORMAT] = g_param_spec_string("format", "format", "format", "%Y%m%d", flags);
  props[PROP_OFFSET] = g_param_spec_uint("offset", "offset", "offset", 0, G_MAXUINT, 0, flags);
  props[PROP_OFFSET_MODE] = g_param_spec_enum("offset-mode", "offset-mode", "offset-mode",
                                              FOLVAN_SBR_TYPE_OFFSET_MODE,
                                              FOLVAN_SBR_OFFSET_MODE_LEFT, flags);
  // Index 0 stays NULL, as GObject reserves property id 0; the ids therefore start at PROP_MODE.
  g_object_class_install_properties(object_class, N_PROPS, props);
}
