// XDG resource folders: order, relative values, lookups and pattern matches.

#include <gtest/gtest.h>
#include <string>

#include "pexa/pexa-resource.h"
#include "base/folvan-owned.h"
#include "tests/support/quintrel-test.h"

namespace {

// Takes over the array and frees it, so a result can be passed in directly. A null array gives an
// empty vector.
std::vector<std::string> strv(gchar **v)
{
  std::vector<std::string> out;
  for (gchar **p = v; p != nullptr && *p != nullptr; p++)
    out.emplace_back(*p);
  g_strfreev(v);
  return out;
}

TEST(Resource, PerUserFirstAndRelativeValuesIgnored)
{
  std::string sys1 = qtest::make_temp_dir("sys1"), sys2 = qtest::make_temp_dir("sys2");
  // Kept to be put back at the end, since the variable is shared by the whole process.
  std::string old = g_getenv("XDG_DATA_DIRS");
  // Four entries go in and two survive: the relative one is dropped and the second sys1 is a
  // duplicate. With the per-user folder in front, that makes three.
  g_setenv("XDG_DATA_DIRS", (sys1 + ":relative/dir:" + sys2 + ":" + sys1).c_str(), TRUE);
  auto dirs = strv(pexa_resource_dirs(PEXA_RESOURCE_DATA));
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(dirs[0], g_getenv("XDG_DATA_HOME"));
  EXPECT_EQ(dirs[1], sys1);
  EXPECT_EQ(dirs[2], sys2);

  qtest::write_file(sys2 + "/applications/b.desktop", "x");
  qtest::write_file(sys1 + "/applications/a.desktop", "x");
  // a.desktop now exists in the per-user folder and in sys1, b.desktop only in sys2. The lookups
  // and match counts below rest on this layout.
  qtest::write_file(std::string(g_getenv("XDG_DATA_HOME")) + "/applications/a.desktop", "x");
  folvan::CharPtr hit(pexa_resource_lookup(PEXA_RESOURCE_DATA, "applications/a.desktop"));
  EXPECT_EQ(std::string(hit.get()), std::string(g_getenv("XDG_DATA_HOME")) + "/applications/a.desktop");
  EXPECT_EQ(strv(pexa_resource_lookup_all(PEXA_RESOURCE_DATA, "applications/a.desktop")).size(), 2u);
  // A trailing slash asks for a folder; without it the same name finds nothing, because only files
  // count.
  folvan::CharPtr folder(pexa_resource_lookup(PEXA_RESOURCE_DATA, "applications/"));
  EXPECT_NE(folder.get(), nullptr);
  EXPECT_EQ(pexa_resource_lookup(PEXA_RESOURCE_DATA, "applications"), nullptr); /* not a file */

  // Without the unique flag each folder's hit is listed: a.desktop twice and b.desktop once. With
  // it, one entry remains per relative path.
  auto all = strv(pexa_resource_match(PEXA_RESOURCE_DATA, "applications/*.desktop", FALSE));
  EXPECT_EQ(all.size(), 3u);
  auto uniq = strv(pexa_resource_match(PEXA_RESOURCE_DATA, "applications/*.desktop", TRUE));
  EXPECT_EQ(uniq, (std::vector<std::string>{"applications/a.desktop", "applications/b.desktop"}));
  // The slash rule holds for patterns too: applications exists in all three folders but is listed
  // once, with its slash.
  auto folders = strv(pexa_resource_match(PEXA_RESOURCE_DATA, "app*/", TRUE));
  EXPECT_EQ(folders, (std::vector<std::string>{"applications/"}));

  // A relative XDG_DATA_HOME is ignored in favour of ~/.local/share.
  std::string home_data = g_getenv("XDG_DATA_HOME");
  g_setenv("XDG_DATA_HOME", "not/absolute", TRUE);
  dirs = strv(pexa_resource_dirs(PEXA_RESOURCE_DATA));
  EXPECT_EQ(dirs[0], qtest::home() + "/.local/share");
  g_setenv("XDG_DATA_HOME", home_data.c_str(), TRUE);
  g_setenv("XDG_DATA_DIRS", old.c_str(), TRUE);
}

TEST(Resource, SaveLocationCreatesParents)
{
  // TRUE creates the folders leading to the file but not the file itself, so the caller still has
  // to write it.
  folvan::CharPtr loc(pexa_resource_save_location(PEXA_RESOURCE_CONFIG, "Folvan/deep/folvanrc", TRUE));
  EXPECT_EQ(std::string(loc.get()), std::string(g_getenv("XDG_CONFIG_HOME")) + "/Folvan/deep/folvanrc");
  EXPECT_TRUE(g_file_test((std::string(g_getenv("XDG_CONFIG_HOME")) + "/Folvan/deep").c_str(),
                          G_FILE_TEST_IS_DIR));
  EXPECT_FALSE(qtest::exists(loc.get()));
  auto cache = strv(pexa_resource_dirs(PEXA_RESOURCE_CACHE));
  // The cache has no system-wide folders, so the per-user one is the whole list.
  EXPECT_EQ(cache, (std::vector<std::string>{g_getenv("XDG_CACHE_HOME")}));
}

} // namespace
