// The shared enumerations: value tables in declaration order, and the zoom-level mappings.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/folvan-owned.h"
#include "gui/model/folvan-enum-types.h"

namespace
{

// One expected entry of an enumeration. The strings are borrowed and must outlive the row.
struct Row {
  gint value;
  const char *name;
  const char *nick;
};

// Compares position by position, so an entry that is right but in the wrong place fails too.
void expect_table(GType type, const std::vector<Row> &rows)
{
  // The value table belongs to the class, so the reference is held until the comparison is done.
  auto *klass = static_cast<GEnumClass *>(g_type_class_ref(type));
  // A different count ends the helper here, before the loop could index past the end of rows; the
  // calling test goes on with its next table.
  ASSERT_EQ(klass->n_values, rows.size()) << g_type_name(type);
  for (guint i = 0; i < klass->n_values; i++) {
    SCOPED_TRACE(std::string(g_type_name(type)) + " row " + std::to_string(i));
    EXPECT_EQ(klass->values[i].value, rows[i].value);
    EXPECT_STREQ(klass->values[i].value_name, rows[i].name);
    EXPECT_STREQ(klass->values[i].value_nick, rows[i].nick);
  }
  g_type_class_unref(klass);
}

TEST(EnumTypes, TablesInDeclarationOrder)
{
  EXPECT_STREQ(g_type_name(FOLVAN_TYPE_COLUMN), "FolvanColumn");
  // The metadata column (12) is declared ninth, between size and type.
  expect_table(FOLVAN_TYPE_COLUMN, {{0, "FOLVAN_COLUMN_DATE_ACCESSED", "Date Accessed"},
                                    {1, "FOLVAN_COLUMN_DATE_MODIFIED", "Date Modified"},
                                    {2, "FOLVAN_COLUMN_GROUP", "Group"},
                                    {3, "FOLVAN_COLUMN_MIME_TYPE", "MIME Type"},
                                    {4, "FOLVAN_COLUMN_NAME", "Name"},
                                    {5, "FOLVAN_COLUMN_OWNER", "Owner"},
                                    {6, "FOLVAN_COLUMN_PERMISSIONS", "Permissions"},
                                    {7, "FOLVAN_COLUMN_SIZE", "Size"},
                                    {12, "FOLVAN_COLUMN_METAINFO", "MetaInfo"},
                                    {8, "FOLVAN_COLUMN_TYPE", "Type"},
                                    {9, "FOLVAN_COLUMN_NONE", "Natural Order"},
                                    {10, "FOLVAN_COLUMN_FILE", "File"},
                                    {11, "FOLVAN_COLUMN_FILE_NAME", "File Name"}});
  // The nicks here are readable text with capitals and spaces, as for the columns, while the
  // tables below use lower-case words.
  expect_table(FOLVAN_TYPE_RENAMER_MODE, {{0, "FOLVAN_RENAMER_MODE_NAME", "Name only"},
                                          {1, "FOLVAN_RENAMER_MODE_SUFFIX", "Suffix only"},
                                          {2, "FOLVAN_RENAMER_MODE_BOTH", "Name and Suffix"}});
  expect_table(FOLVAN_TYPE_DATE_STYLE, {{0, "FOLVAN_DATE_STYLE_SIMPLE", "simple"},
                                        {1, "FOLVAN_DATE_STYLE_SHORT", "short"},
                                        {2, "FOLVAN_DATE_STYLE_LONG", "long"},
                                        {3, "FOLVAN_DATE_STYLE_ISO", "iso"}});
  expect_table(FOLVAN_TYPE_RECURSIVE_PERMISSIONS,
               {{0, "FOLVAN_RECURSIVE_PERMISSIONS_ASK", "ask"},
                {1, "FOLVAN_RECURSIVE_PERMISSIONS_ALWAYS", "always"},
                {2, "FOLVAN_RECURSIVE_PERMISSIONS_NEVER", "never"}});

  // Zoom levels and icon sizes share their nicks position by position.
  const char *nicks[] = {"smallest", "smaller", "small", "normal", "large", "larger",
                         "largest",  "wav",     "wav2",  "wav3",   "wav4"};
  // Pixel sizes by zoom level. The steps are uneven, so they are listed: level 3, "normal", is 48
  // and level 7, "wav", is 256.
  const gint sizes[] = {16, 24, 36, 48, 64, 96, 128, 256, 384, 512, 1024};
  std::vector<Row> zoom, icon;
  // These own the built names, because a Row keeps just a pointer to its text.
  std::vector<std::string> zoom_names, icon_names;
  // All names are built before any pointer to them is taken, since a growing vector may move its
  // strings and leave earlier pointers dangling.
  for (int i = 0; i < 11; i++) {
    // The names are the prefix and the nick in capitals, so "wav2" gives FOLVAN_ZOOM_LEVEL_WAV2.
    // The conversion is ASCII only and does not depend on the locale.
    folvan::CharPtr upper(g_ascii_strup(nicks[i], -1));
    zoom_names.push_back(std::string("FOLVAN_ZOOM_LEVEL_") + upper.get());
    icon_names.push_back(std::string("FOLVAN_ICON_SIZE_") + upper.get());
  }
  for (int i = 0; i < 11; i++) {
    // The zoom value is the position itself, 0 to 10, while the icon value is the pixel size.
    zoom.push_back({i, zoom_names[i].c_str(), nicks[i]});
    icon.push_back({sizes[i], icon_names[i].c_str(), nicks[i]});
  }
  expect_table(FOLVAN_TYPE_ZOOM_LEVEL, zoom);
  expect_table(FOLVAN_TYPE_ICON_SIZE, icon);
}

// A size between two levels goes up to the next one: 17 gives the 24 pixel level and 129 the 256
// pixel one, while an exact 24 or 256 stays. Anything up to 16, negatives included, gives the
// smallest level, and anything above 1024 the largest.
TEST(EnumTypes, IconSizeToZoomLevel)
{
  const struct {
    gint size;
    FolvanZoomLevel level;
  } cases[] = {
      {-5, FOLVAN_ZOOM_LEVEL_SMALLEST}, {1, FOLVAN_ZOOM_LEVEL_SMALLEST},
      {16, FOLVAN_ZOOM_LEVEL_SMALLEST}, {17, FOLVAN_ZOOM_LEVEL_SMALLER},
      {24, FOLVAN_ZOOM_LEVEL_SMALLER},  {48, FOLVAN_ZOOM_LEVEL_NORMAL},
      {129, FOLVAN_ZOOM_LEVEL_WAV},     {256, FOLVAN_ZOOM_LEVEL_WAV},
      {513, FOLVAN_ZOOM_LEVEL_WAV4},    {1024, FOLVAN_ZOOM_LEVEL_WAV4},
      {1025, FOLVAN_ZOOM_LEVEL_WAV4},   {100000, FOLVAN_ZOOM_LEVEL_WAV4},
  };
  for (const auto &c : cases)
    EXPECT_EQ(folvan_icon_size_to_zoom_level(c.size), c.level) << "size " << c.size;
}

TEST(EnumTypes, EveryZoomLevelRoundTripsAndTransformsToItsIconSize)
{
  // GLib requires a GValue to be zeroed before g_value_init. The pair is typed once and reused for
  // each level.
  GValue zoom = G_VALUE_INIT, size = G_VALUE_INIT;
  g_value_init(&zoom, FOLVAN_TYPE_ZOOM_LEVEL);
  g_value_init(&size, FOLVAN_TYPE_ICON_SIZE);
  for (int level = 0; level < FOLVAN_ZOOM_N_LEVELS; level++) {
    auto icon_size = folvan_zoom_level_to_icon_size((FolvanZoomLevel)level);
    // Holds because an exact icon size maps to its own level and is not rounded up to the next.
    EXPECT_EQ(folvan_icon_size_to_zoom_level(icon_size), level);
    // The registered conversion lets a zoom-level property drive an icon-size property.
    g_value_set_enum(&zoom, level);
    ASSERT_TRUE(g_value_transform(&zoom, &size));
    // Success of the transform alone would not be enough: level 3 has to come out as 48, not as
    // the bare number 3.
    EXPECT_EQ(g_value_get_enum(&size), icon_size) << "level " << level;
  }
}

} // namespace
