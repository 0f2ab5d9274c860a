// Data files that are not what they should be (fault table): a FIFO, a file far beyond any
// size the data can have (sparse, so it costs nothing here), or a link to a device, in each
// place the program reads data from. Every verb that reads that place must return within a
// second and go on without it.

#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <string>
#include <vector>

#include "tests/support/quintrel-test.h"

namespace
{

using Words = std::vector<std::string>;

struct Place {
  const char *file;  /* below the test's own home; the folder is made first */
  Words verb;        /* FILE stands for a plain file of the test */
};

const Place kPlaces[] = {
    {"data/mime/mime.cache", {"mime", "FILE"}},
    {"data/mime/globs", {"mime", "FILE"}},
    {"data/mime/aliases", {"mime", "FILE"}},
    {"data/mime/subclasses", {"mime", "FILE"}},
    {"data/mime/magic", {"mime", "FILE"}},
    {"data/mime/text/x-qtest.xml", {"mime", "--info", "text/x-qtest"}},
    {"data/applications/defaults.list", {"default", "text/x-qtest"}},
    {"data/applications/mimeinfo.cache", {"apps", "text/x-qtest"}},
    {"data/applications/mimeapps.list", {"apps", "text/x-qtest"}},
    {"config/mimeapps.list", {"default", "text/x-qtest"}},
    {"config/qtest-mimeapps.list", {"default", "text/x-qtest"}},
    {"data/applications/planted.desktop", {"apps", "text/x-qtest"}},
    {"data/Trash/info/planted.trashinfo", {"list", "trash:///"}},
    {"config/Folvan/folvanrc", {"prefs"}},
    {"cache/Folvan/metafile.tdb", {"meta", "FILE"}},
    /* the thumbnail of PIC, read whole when it is looked up */
    {"cache/thumbnails/normal/MD5.png", {"thumbnail", "PIC"}},
};

struct Kind {
  const char *name;
  const char *make; /* shell command that makes "$1" */
};

const Kind kKinds[] = {
    {"fifo", "mkfifo \"$1\""},
    {"huge", "truncate -s 300M \"$1\""},
    {"device", "ln -s /dev/zero \"$1\""},
};

TEST(DataFiles, EveryVerbReturnsQuicklyWhenItsDataIsNoRegularFile)
{
  for (const Kind &kind : kKinds) {
    for (const Place &place : kPlaces) {
      SCOPED_TRACE(std::string(kind.name) + " as " + place.file);
      const std::string home = qtest::make_temp_dir("home");
      // a folder of data as the program finds it: a valid text database beside the planted
      // file, so that the planted one is what is read
      qtest::write_file(home + "/data/mime/globs", "text/x-qtest:*.qtest\n");
      qtest::write_file(home + "/data/Trash/files/planted", "x");
      std::string planted = home + "/" + place.file;
      const std::string pic = home + "/pic.png";
      GdkPixbuf *image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
      gdk_pixbuf_fill(image, 0x336699ff);
      ASSERT_TRUE(gdk_pixbuf_save(image, pic.c_str(), "png", nullptr, nullptr));
      g_object_unref(image);
      if (size_t at = planted.find("MD5"); at != std::string::npos) {
        gchar *uri = g_filename_to_uri(pic.c_str(), nullptr, nullptr);
        gchar *md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri, -1);
        planted.replace(at, 3, md5);
        g_free(md5);
        g_free(uri);
      }
      qtest::run({"rm", "-f", planted});
      qtest::run({"mkdir", "-p", planted.substr(0, planted.rfind('/'))});
      qtest::write_file(home + "/doc.qtest", "text");

      Words argv = {"timeout", "10", qtest::stage_bin("quintrel-vfs")};
      for (const auto &w : place.verb)
        argv.push_back(w == "FILE" ? home + "/doc.qtest" : w == "PIC" ? pic : w);
      auto timed_run = [&](double &seconds) {
        const gint64 start = g_get_monotonic_time();
        qtest::Result result =
            qtest::run(argv, {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                              "XDG_DATA_DIRS=" + home + "/none",
                              "XDG_CONFIG_HOME=" + home + "/config",
                              "XDG_CONFIG_DIRS=" + home + "/none",
                              "XDG_CURRENT_DESKTOP=QTest",
                              "XDG_CACHE_HOME=" + home + "/cache"});
        seconds = (g_get_monotonic_time() - start) / 1e6;
        return result;
      };
      /* the same run without the planted file: a sanitizer build starts several times
       * slower, and the planted file may cost at most a second more than no file */
      double baseline = 0, seconds = 0;
      timed_run(baseline);
      qtest::run({"rm", "-f", planted}); /* the run may have written it */
      ASSERT_EQ(qtest::run({"sh", "-c", kind.make, "sh", planted}).status, 0);
      qtest::Result r = timed_run(seconds);
      EXPECT_LT(seconds, baseline + 1.0);
      EXPECT_NE(r.status, 124) << "hung";
      EXPECT_LT(r.status, 2) << r.err;
    }
  }
}

} // namespace
