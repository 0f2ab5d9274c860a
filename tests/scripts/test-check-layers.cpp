// scripts/check-layers on a copy of the sources: it passes on them as they are and fails,
// naming the place and the rule, on each fault planted in them.

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>

#include "tests/support/quintrel-test.h"

namespace
{

class CheckLayers : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    tree_ = new std::string(qtest::make_temp_dir("tree"));
    // Only what the check reads: the headers and sources of every folder, and the build file.
    auto r = qtest::run({"/bin/sh", "-c",
                         "cd \"$0\" && cp CMakeLists.txt \"$1\" && find base pexa vfs folvanx gui "
                         "widgets thumbnailers tools app cli tests fuzz bench \\( -name '*.h' -o "
                         "-name '*.cpp' \\) -exec cp --parents -t \"$1\" {} +",
                         QUINTREL_SOURCE_DIR, *tree_});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static void TearDownTestSuite() { delete tree_; }

  static qtest::Result check()
  {
    return qtest::run({std::string(QUINTREL_SOURCE_DIR) + "/scripts/check-layers", *tree_});
  }

  static std::string *tree_;
};

std::string *CheckLayers::tree_ = nullptr;

TEST_F(CheckLayers, TheSourcesAsTheyArePass)
{
  auto r = check();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(CheckLayers, EachPlantedFaultFailsWithItsPlaceAndRule)
{
  const struct {
    const char *file;
    const char *from; /* replaced by to; NULL: to is appended */
    const char *to;
    const char *rule; /* what the fault line says after "FILE:LINE: " */
  } cases[] = {
      // a lower layer reaching up
      {"vfs/core/folvan-vfs-path.cpp", nullptr, "#include \"gui/model/folvan-file.h\"\n",
       "vfs includes gui/model/folvan-file.h of the higher layer gui/model"},
      {"gui/model/folvan-folder.cpp", nullptr, "#include \"widgets/qel-string.h\"\n",
       "of the higher layer widgets"},
      // another layer's private header, from its code or from the tests of another layer
      {"gui/model/folvan-folder.cpp", nullptr,
       "#include \"vfs/io/folvan-vfs-io-local-private.h\"\n",
       "private header vfs/io/folvan-vfs-io-local-private.h of another layer"},
      {"tests/cli/test-uri-path.cpp", nullptr, "#include \"vfs/core/folvan-vfs-path-private.h\"\n",
       "private header vfs/core/folvan-vfs-path-private.h of another layer"},
      // the toolkit where no toolkit is linked
      {"vfs/io/folvan-vfs-monitor.cpp", nullptr, "#include <gdk/gdk.h>\n",
       "toolkit header <gdk/gdk.h> in a toolkit-free part"},
      {"cli/verb-mime.cpp", nullptr, "#include <gtk/gtk.h>\n",
       "toolkit header <gtk/gtk.h> in a toolkit-free part"},
      // nothing uses the client
      {"app/folvan-main.cpp", nullptr, "#include \"cli/cli-job.h\"\n", "nothing uses cli/"},
      // link lines
      {"CMakeLists.txt", "PUBLIC quintrel_pexa PkgConfig::PIXBUF",
       "PUBLIC quintrel_pexa quintrel_gui_model PkgConfig::PIXBUF",
       "quintrel_vfs links quintrel_gui_model of a higher layer"},
      {"CMakeLists.txt", "PUBLIC quintrel_pexa PkgConfig::PIXBUF",
       "PUBLIC quintrel_pexa PkgConfig::PIXBUF PkgConfig::GTK",
       "toolkit-free quintrel_vfs links PkgConfig::GTK"},
      {"CMakeLists.txt", "PUBLIC quintrel_vfs PRIVATE PkgConfig::FREETYPE",
       "PUBLIC quintrel_vfs quintrel_app PRIVATE PkgConfig::FREETYPE",
       "quintrel_thumbnailers links quintrel_app of a higher layer"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.to);
    const std::string path = *tree_ + "/" + c.file;
    const std::string original = qtest::read_file(path);
    std::string planted = original;
    if (c.from == nullptr) {
      planted += c.to;
    } else {
      const size_t at = planted.find(c.from);
      ASSERT_NE(at, std::string::npos) << "the case no longer matches the sources";
      planted.replace(at, strlen(c.from), c.to);
    }
    qtest::write_file(path, planted);
    auto r = check();
    qtest::write_file(path, original);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(std::string("check-layers: ") + c.file + ":", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.rule), std::string::npos) << r.err;
    // one fault planted, one reported
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_EQ(check().status, 0) << "restoring the copy";
}

} // namespace
